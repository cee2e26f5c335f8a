// The figures the rubber bands draw on the window, whatever pen and brush
// the canvas held before (a thin solid inverting pen, no fill, and the pen
// given back), the first arm of an angle in progress, and the markers of a
// polyline's points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/graphics.h"
#include "views/vect_fixture.h"

namespace vect_bandshapes_test {

class VectBandShapes : public VectTest {
 protected:
  // The pixels a band changed on the window surface.
  std::vector<TPoint> Changed(const std::vector<Byte>& Before) {
    TBitmap* s = v_->GetSurface();
    std::vector<TPoint> r;
    for (Integer y = 0; y < 150; ++y)
      for (Integer x = 0; x < 200; ++x)
        if (std::memcmp(s->ScanLine(y) + x * 3, Before.data() + y * s->RowBytes() + x * 3, 3) != 0)
          r.push_back(TPoint{x, y});
    return r;
  }
  std::vector<Byte> Shot() {
    TBitmap* s = v_->GetSurface();
    return std::vector<Byte>(s->ScanLine(0), s->ScanLine(0) + s->RowBytes() * 150);
  }
};

TEST_F(VectBandShapes, EachBandDrawsItsOwnFigureWithAThinSolidPen) {
  Load(200, 150);
  // From (30, 20) to (90, 70): x and y of each end differ.
  const Integer ax = 30, ay = 20, ex = 90, ey = 70;
  struct Case {
    TLKMouseInteractVtItem Interact;
    std::function<bool(Integer X, Integer Y)> OnFigure;  // a pixel the figure must change
    std::function<bool(Integer X, Integer Y)> Near;      // where it may change pixels
    void (TLumerakVect::*Band)();
  };
  const auto onLine = [&](Integer X, Integer Y) {
    // Within half a pixel of the segment, between its ends.
    const double dx = ex - ax, dy = ey - ay;
    const double cross = std::abs((X - ax) * dy - (Y - ay) * dx) / std::hypot(dx, dy);
    return cross <= 0.75 && X >= ax && X <= ex;
  };
  const auto onBox = [&](Integer X, Integer Y) {
    const bool inX = X >= ax && X <= ex, inY = Y >= ay && Y <= ey;
    return (inX && (Y == ay || Y == ey)) || (inY && (X == ax || X == ex));
  };
  const auto lineColumn = [&](Integer X, Integer Y) {
    // The pixel nearest the segment in each of its columns (its end left
    // out), where that is one pixel.
    const double ideal = ay + (X - ax) * double(ey - ay) / (ex - ax);
    return X >= ax && X < ex && std::abs(Y - ideal) < 0.5;
  };
  const Case cases[] = {
      {miPutLine, lineColumn, onLine, &TLumerakVect::DrawLineInserting},
      {miPutBox, onBox, onBox, &TLumerakVect::DrawBoxInserting},
      {miPutEllipse,
       [&](Integer X, Integer Y) {
         // The four ends of the ellipse's axes within the ordered box.
         return (X == ax && Y == 45) || (X == ex && Y == 45) || (X == 60 && Y == ay) || (X == 60 && Y == ey);
       },
       [&](Integer X, Integer Y) {
         // The outline, between two ellipses a pixel inside and outside.
         const double uo = (X - 60.0) / 31.5, vo = (Y - 45.0) / 26.5, ui = (X - 60.0) / 28.5, vi = (Y - 45.0) / 23.5;
         return uo * uo + vo * vo <= 1 && ui * ui + vi * vi >= 1;
       },
       &TLumerakVect::DrawEllipseInserting},
  };
  // The box and the ellipse are the same figure dragged either way (the
  // line's last pixel is its end's, so it goes one way only).
  for (const Case& c : cases)
    for (const bool back : {false, true}) {
      if (back && c.Interact == miPutLine) continue;
      SCOPED_TRACE(testing::Message() << int(c.Interact) << (back ? " dragged back" : ""));
      v_->SetMouseInteractVt(TLKMouseInteractVt{c.Interact});
      v_->MarkBackBufferDirty();
      v_->PaintNow();
      // A canvas left with a wide dotted copying pen and a solid brush.
      TCanvas* canvas = v_->GetCanvas();
      canvas->GetPen()->SetWidth(5);
      canvas->GetPen()->SetStyle(psDot);
      canvas->GetPen()->SetMode(pmCopy);
      canvas->GetBrush()->SetStyle(bsSolid);
      canvas->GetBrush()->SetColor(clBlue);
      const std::vector<Byte> before = Shot();
      const TShiftState held{ssLeft};
      v_->MouseDown(mbLeft, held, back ? ex : ax, back ? ey : ay);
      v_->MouseMove(held, back ? ax : ex, back ? ay : ey);
      EXPECT_EQ(canvas->GetPen()->GetMode(), pmCopy);  // given back
      const std::vector<TPoint> changed = Changed(before);
      ASSERT_FALSE(changed.empty());
      Integer stray = 0;
      for (const TPoint& p : changed)
        if (!c.Near(p.X, p.Y) && ++stray <= 5) ADD_FAILURE() << "changed off the figure at " << p.X << "," << p.Y;
      // Every pixel the figure must have, inverted (white to black).
      Integer missing = 0;
      for (Integer y = 0; y < 150; ++y)
        for (Integer x = 0; x < 200; ++x)
          if (c.OnFigure(x, y) && v_->GetSurface()->GetCanvas()->GetPixel(x, y) != clBlack && ++missing <= 5)
            ADD_FAILURE() << "not inverted at " << x << "," << y;
      // Drawn again, the band is gone.
      (v_->*c.Band)();
      EXPECT_EQ(Shot(), before);
      v_->CancelInteracts();
    }
}

// While an angle is put, the band shows its arms up to the mouse: from the
// first point with one point set, from the second with two.
class VectAngleBand : public VectCentredTest {};

TEST_F(VectAngleBand, ArmsRunFromTheSetPointsToTheMouse) {
  TBitmap* s = v_->GetSurface();
  const auto black = [&](Integer X, Integer Y) { return s->GetCanvas()->GetPixel(X, Y) == clBlack; };
  const TLKViewGeometry& g = v_->GetGeometry();
  // Client points over the picture (100 x 50, centred).
  const TPoint p0{g.OffX + 20, g.OffY + 40}, p1{g.OffX + 80, g.OffY + 40}, mouse{g.OffX + 80, g.OffY + 10};
  // No angle in progress: no band (the template's angle is not one), no
  // fault.
  const std::vector<Byte> idle(s->ScanLine(0), s->ScanLine(0) + s->RowBytes() * s->GetHeight());
  v_->DrawAngleInserting();
  EXPECT_TRUE(std::equal(idle.begin(), idle.end(), s->ScanLine(0)));
  v_->SetMouseInteractVt(TLKMouseInteractVt{miPutAngle});
  v_->MouseDown(mbLeft, TShiftState{ssLeft}, p0.X, p0.Y);
  v_->MouseUp(mbLeft, {}, p0.X, p0.Y);
  const std::vector<Byte> before(s->ScanLine(0), s->ScanLine(0) + s->RowBytes() * s->GetHeight());
  v_->MouseMove({}, p1.X, p1.Y);
  EXPECT_TRUE(black(g.OffX + 50, g.OffY + 40));  // the first arm
  EXPECT_FALSE(black(g.OffX + 50, g.OffY + 30));
  // With one point set the mouse ends the first arm only: the band changes
  // nothing off that arm (no second arm, no value).
  Integer stray = 0;
  for (Integer y = 0; y < s->GetHeight(); ++y)
    for (Integer x = 0; x < s->GetWidth(); ++x)
      if (std::memcmp(s->ScanLine(y) + x * 3, before.data() + y * s->RowBytes() + x * 3, 3) != 0 &&
          (std::abs(y - p0.Y) > 2 || x < p0.X - 2 || x > p1.X + 2) && ++stray <= 5)
        ADD_FAILURE() << "changed off the first arm at " << x << "," << y;
  v_->MouseDown(mbLeft, TShiftState{ssLeft}, p1.X, p1.Y);
  v_->MouseUp(mbLeft, {}, p1.X, p1.Y);
  v_->MouseMove({}, mouse.X, mouse.Y);
  EXPECT_TRUE(black(g.OffX + 80, g.OffY + 25));  // the second arm, up to the mouse
  EXPECT_TRUE(black(g.OffX + 50, g.OffY + 40));
  v_->CancelInteracts();
}

// Point markers: a red circle with a black outline, 6 pixels across, on
// each point of the one selected polyline, whatever the canvas held.
TEST_F(VectBandShapes, PointMarkersOfTheOneSelectedPolyline) {
  Load(200, 150);
  TBitmap pic(200, 150, pf24bit);
  const auto clear = [&] {
    pic.GetCanvas()->GetPen()->SetMode(pmCopy);
    pic.GetCanvas()->GetBrush()->SetStyle(bsSolid);
    pic.GetCanvas()->GetBrush()->SetColor(clWhite);
    pic.GetCanvas()->FillRect(TRect{0, 0, 200, 150});
    // The canvas as some other drawing left it.
    pic.GetCanvas()->GetPen()->SetColor(clGreen);
    pic.GetCanvas()->GetPen()->SetWidth(4);
    pic.GetCanvas()->GetPen()->SetStyle(psClear);
    pic.GetCanvas()->GetPen()->SetMode(pmNot);
    pic.GetCanvas()->GetBrush()->SetStyle(bsClear);
    pic.GetCanvas()->GetBrush()->SetColor(clBlue);
  };
  const auto at = [&](Integer X, Integer Y) { return pic.GetCanvas()->GetPixel(X, Y); };
  const Integer h = Add(lkkPOLYLINE, {1000000, 1000000, -1000000, -1000000});
  v_->SetObjPolylinePoints(h, {{20, 20}, {120, 70}});
  const Integer other = Add(lkkPOLYLINE, {1000000, 1000000, -1000000, -1000000});
  v_->SetObjPolylinePoints(other, {{40, 100}, {150, 110}});
  v_->AddSelObject(h);
  v_->PaintNow();  // fills the screen point caches
  clear();
  v_->DrawPolylinePoints(pic.GetCanvas());
  for (const TPoint& p : {TPoint{20, 20}, TPoint{120, 70}}) {
    SCOPED_TRACE(testing::Message() << p.X << "," << p.Y);
    EXPECT_EQ(at(p.X, p.Y), clRed);
    EXPECT_EQ(at(p.X - 3, p.Y), clBlack);
    EXPECT_EQ(at(p.X, p.Y - 3), clBlack);
    EXPECT_EQ(at(p.X + 2, p.Y), clBlack);
    EXPECT_EQ(at(p.X, p.Y + 2), clBlack);
    EXPECT_EQ(at(p.X - 4, p.Y), clWhite);
    EXPECT_EQ(at(p.X, p.Y - 4), clWhite);
    EXPECT_EQ(at(p.X + 3, p.Y), clWhite);
    EXPECT_EQ(at(p.X, p.Y + 3), clWhite);
  }
  EXPECT_EQ(at(40, 100), clWhite);  // not selected
  // Two polylines selected, or a selected box: no markers.
  v_->AddSelObject(other);
  v_->PaintNow();
  clear();
  v_->DrawPolylinePoints(pic.GetCanvas());
  EXPECT_EQ(at(20, 20), clWhite);
  EXPECT_EQ(at(40, 100), clWhite);
}

}  // namespace vect_bandshapes_test
