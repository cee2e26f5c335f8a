// Drawing single vector objects and the composing layer, checked by the
// pixels they touch: wide pens, memos with pictures on the composing
// layer, what one object leaves behind for the next, arcs, the screen
// points of a polyline drawn oversampled, picture borders, the bands of a
// ruler and an angle being inserted, and an angle's grips.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "platform/graphics.h"
#include "views/vect_fixture.h"

namespace vect_objdraw_test {

class VectObjDraw : public VectTest {
 protected:
  // A white 24-bit picture of W x H.
  static std::unique_ptr<TLKBitmap> WhitePicture(Integer W, Integer H) {
    auto b = std::make_unique<TLKBitmap>(W, H, lk24RGB);
    b->Fill(RGB(255, 255, 255));
    return b;
  }
  static TRGB At(TLKBitmap& B, Integer X, Integer Y) { return B.GetPixels_lk24RGB(X, Y); }
  // A blue picture over Box with a red border PenWidth wide, drawn at
  // Opacity, directly or composed (Render), onto a white 100 x 80 picture.
  static std::unique_ptr<TLKBitmap> BorderedPicture(TRect Box, Integer PenWidth, Integer Opacity, bool Render) {
    TLKVectDrawing d;
    TLKVObject o = VectRecord(lkkBITMAP, Box, clRed);
    o.PenWidth = PenWidth;
    o.BitmapBorder = true;
    o.Transparency = Opacity;
    const Integer h = d.AddVObject(o);
    TLKBitmap blue(4, 4, lk24RGB);
    blue.Fill(RGB(0, 0, 255));
    d.SetObjBitmap(h, &blue);
    d.SetObjGraphicRender(Render);
    auto pic = WhitePicture(100, 80);
    d.DrawObjectsToBitmap(pic.get(), false);
    return pic;
  }
};

const TRGB kWhite{255, 255, 255};

TEST_F(VectObjDraw, WideLinePenIsSolidWhateverItsStyle) {
  Load(100, 80);
  for (const TPenStyle style : {psSolid, psDash, psClear}) {
    SCOPED_TRACE(int(style));
    TLKVectDrawing d;
    TLKVObject o = VectRecord(lkkLINE, {10, 40, 90, 40});
    o.PenStyle = style;
    o.PenWidth = 3;
    d.AddVObject(o);
    auto pic = WhitePicture(100, 80);
    d.DrawObjectsToBitmap(pic.get(), false);
    for (Integer x = 12; x < 88; ++x) ASSERT_EQ(At(*pic, x, 40), (TRGB{0, 0, 0})) << x;
    EXPECT_EQ(At(*pic, 50, 39), (TRGB{0, 0, 0}));  // three pixels wide
    EXPECT_EQ(At(*pic, 50, 41), (TRGB{0, 0, 0}));
  }
}


// On the composing layer a memo's picture shows through a clear brush as it
// does when drawn directly.
TEST_F(VectObjDraw, MemoPictureShowsOnTheComposingLayer) {
  for (const bool render : {false, true}) {
    SCOPED_TRACE(render);
    TLKVectDrawing d;
    TLKVObject o = VectRecord(lkkNONE, {20, 20, 59, 49});
    const Integer h = d.AddVObject(o);
    d.SetObjKind(h, lkkMEMO);
    TLKBitmap blue(4, 4, lk24RGB);
    blue.Fill(RGB(0, 0, 255));
    d.SetObjBitmap(h, &blue);
    d.SetObjMemoHasBitmap(h, true);
    d.SetObjBrushStyle(h, bsClear);
    d.SetObjGraphicRender(render);
    auto pic = WhitePicture(100, 80);
    d.DrawObjectsToBitmap(pic.get(), false);
    EXPECT_EQ(At(*pic, 40, 35), (TRGB{255, 0, 0}));
    EXPECT_EQ(At(*pic, 70, 35), kWhite);
  }
}

// What one object draws outside the area it reports must not reach the
// target with a later object: a ruler's big numbers reach past their
// reported place, and a hollow box drawn over that place afterwards leaves
// its inside as the ruler alone left it.
TEST_F(VectObjDraw, LaterObjectBringsBackNothingOfAnEarlierOne) {
  auto draw = [](bool WithBox) {
    TLKVectDrawing d;
    TLKVObject o = VectRecord(lkkNONE, {20, 100, 220, 100});
    const Integer ruler = d.AddVObject(o);
    d.SetObjKind(ruler, lkkRULER);
    d.SetObjRulerUnit(ruler, lkuPIXELS);
    d.SetObjRulerType(ruler, lkrtRULER);
    d.SetObjFontHeight(ruler, -40);
    if (WithBox) {
      o = VectRecord(lkkBOX, {160, 0, 300, 90});
      o.BrushStyle = bsClear;
      d.AddVObject(o);
    }
    d.SetObjGraphicRender(true);
    auto pic = WhitePicture(320, 160);
    d.DrawObjectsToBitmap(pic.get(), false);
    return pic;
  };
  auto alone = draw(false), both = draw(true);
  Integer differ = 0;
  for (Integer y = 1; y < 90; ++y)
    for (Integer x = 161; x < 300; ++x) differ += !(At(*alone, x, y) == At(*both, x, y));
  EXPECT_EQ(differ, 0);
}

// A hidden highlight box still has the picture under it copied into the
// layer; with antialiasing the layer is then filled with the next object's
// pen colour, which must not show where that object drew nothing.
TEST_F(VectObjDraw, HiddenHighlightLeavesNoOpacityBehind) {
  struct Case {
    TLKVObjectKind Kind;
    TRect Box;
    TPoint Untouched;  // a pixel of the next object's area that it leaves alone
  };
  const Case cases[] = {
      {lkkBOX, {10, 10, 70, 70}, {55, 20}},     // hollow: its inside
      {lkkBITMAP, {10, 10, 60, 60}, {62, 20}},  // beside the picture, within the pen margin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    TLKVectDrawing d;
    TLKVObject o = VectRecord(lkkBOX, {50, 10, 70, 30});
    o.BoxHighLight = true;
    o.BrushColor = clYellow;
    o.Style = TLKVStyle{lkvsSelectable};  // not visible
    d.AddVObject(o);
    o = VectRecord(c.Kind, c.Box);
    o.PenColor = clRed;
    o.PenWidth = 3;
    o.BrushStyle = bsClear;
    const Integer h = d.AddVObject(o);
    if (c.Kind == lkkBITMAP) {
      TLKBitmap blue(4, 4, lk24RGB);
      blue.Fill(RGB(0, 0, 255));
      d.SetObjBitmap(h, &blue);
    }
    auto pic = WhitePicture(100, 80);
    d.DrawObjectsToBitmap(pic.get(), true);
    EXPECT_EQ(At(*pic, c.Untouched.X, c.Untouched.Y), kWhite);
  }
}

// An arc runs counter-clockwise on the screen from its starting angle to
// its ending one (angles measured with y downward): from 0 to a quarter
// turn it covers the top and the left of its ellipse, not the lower right.
TEST_F(VectObjDraw, ArcRunsCounterClockwiseOnTheScreen) {
  TLKVectDrawing d;
  TLKVObject o = VectRecord(lkkARC, {20, 10, 80, 70});
  o.BrushStyle = bsClear;
  o.ArcStartingAngle = 0;
  o.ArcEndingAngle = M_PI / 2;
  d.AddVObject(o);
  auto pic = WhitePicture(100, 80);
  d.DrawObjectsToBitmap(pic.get(), false);
  auto inkNear = [&](Integer X, Integer Y) {
    for (Integer y = Y - 1; y <= Y + 1; ++y)
      for (Integer x = X - 1; x <= X + 1; ++x)
        if (At(*pic, x, y) == (TRGB{0, 0, 0})) return true;
    return false;
  };
  EXPECT_TRUE(inkNear(50, 10));   // top
  EXPECT_TRUE(inkNear(20, 40));   // left
  EXPECT_TRUE(inkNear(70, 19));   // upper right
  EXPECT_FALSE(inkNear(71, 61));  // lower right: outside the arc
}

// A quarter arc centred on each end of a wider than high ellipse touches
// that end's outermost pixel (the box's last column or row included) and
// none of the other three ends: its ends are taken on the ellipse along
// their own angles, x from the half width and y from the half height.
TEST_F(VectObjDraw, QuarterArcsReachOnlyTheirOwnEndOfTheEllipse) {
  const TRect box{20, 10, 80, 50};
  const Integer cx = 50, cy = 30;
  // The ends in y-down angle order: right, bottom, left, top, and the pixel
  // just past each.
  const TPoint ends[4] = {{box.Right, cy}, {cx, box.Bottom}, {box.Left, cy}, {cx, box.Top}};
  const TPoint past[4] = {{box.Right + 1, cy}, {cx, box.Bottom + 1}, {box.Left - 1, cy}, {cx, box.Top - 1}};
  for (Integer k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    TLKVectDrawing d;
    TLKVObject o = VectRecord(lkkARC, box);
    o.BrushStyle = bsClear;
    o.ArcStartingAngle = k * M_PI / 2 + M_PI / 4;
    o.ArcEndingAngle = k * M_PI / 2 - M_PI / 4;
    d.AddVObject(o);
    auto pic = WhitePicture(100, 80);
    d.DrawObjectsToBitmap(pic.get(), false);
    auto inkNear = [&](TPoint P) {
      for (Integer y = P.Y - 2; y <= P.Y + 2; ++y)
        for (Integer x = P.X - 2; x <= P.X + 2; ++x)
          if (At(*pic, x, y) == (TRGB{0, 0, 0})) return true;
      return false;
    };
    EXPECT_EQ(At(*pic, ends[k].X, ends[k].Y), (TRGB{0, 0, 0}));
    EXPECT_EQ(At(*pic, past[k].X, past[k].Y), kWhite);
    for (Integer j = 1; j < 4; ++j) EXPECT_FALSE(inkNear(ends[(k + j) % 4])) << (k + j) % 4;
  }
}

// Drawn oversampled (antialiased through the composing layer) a polyline
// keeps its screen points in client pixels: the point markers land on its
// points.
TEST_F(VectObjDraw, PolylineScreenPointsInClientPixelsWhenOversampled) {
  Load(300, 200);
  v_->SetZoom(150);
  const Integer h = Add(lkkPOLYLINE, {1000000, 1000000, -1000000, -1000000});
  v_->SetObjPolylinePoints(h, {{10, 10}, {50, 30}, {30, 60}});
  for (const bool oversampled : {false, true}) {
    SCOPED_TRACE(oversampled);
    v_->SetObjGraphicRender(oversampled);
    v_->SetObjAntialias(oversampled);
    Pixel(0, 0);
    const std::vector<TPoint>& s = v_->GetObj(h)->ScreenPoints;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1], (TPoint{v_->XBmp2Scr(50), v_->YBmp2Scr(30)}));
    EXPECT_EQ(s[2], (TPoint{v_->XBmp2Scr(30), v_->YBmp2Scr(60)}));
  }
}

// A picture's border is drawn in the pen colour, pen-width rings just
// inside the box, and stays opaque on the composing layer where the
// picture itself is half transparent.
TEST_F(VectObjDraw, PictureBorderIsOpaqueInsideTheBox) {
  for (const bool render : {false, true}) {
    SCOPED_TRACE(render);
    auto pic = BorderedPicture({20, 20, 59, 49}, 2, render ? 128 : 255, render);
    const TRGB red{0, 0, 255};
    for (const TPoint p : {TPoint{20, 30}, TPoint{21, 30}, TPoint{59, 30}, TPoint{58, 30}, TPoint{40, 20},
                           TPoint{40, 49}, TPoint{40, 48}})
      EXPECT_EQ(At(*pic, p.X, p.Y), red) << p.X << "," << p.Y;
    EXPECT_EQ(At(*pic, 19, 30), kWhite);
    // Two rows thick: the third row from the top and from the bottom is the
    // picture's.
    for (const Integer y : {22, 47}) EXPECT_NE(At(*pic, 40, y), red) << y;
    const TRGB inside = At(*pic, 40, 35);
    EXPECT_EQ(inside.b, 255);
    EXPECT_NEAR(inside.r, render ? 127 : 0, 2);
  }
}

// The bands of a ruler and an angle being inserted are drawn on the window
// from the anchor to the mouse: the ruler at the view's zoom (its ticks
// twice as long at 200 %), the angle's first arm once one point is set.
TEST_F(VectObjDraw, RulerAndAngleBandsOnTheWindow) {
  Load(300, 200);
  TBitmap* s = v_->GetSurface();
  const auto black = [&](Integer X, Integer Y) { return s->GetCanvas()->GetPixel(X, Y) == clBlack; };
  const TShiftState held{ssLeft};
  v_->SetMouseInteractVt(TLKMouseInteractVt{miPutRuler});
  for (const double zoom : {100.0, 200.0}) {
    SCOPED_TRACE(zoom);
    v_->SetZoom(zoom);
    v_->SetObjRulerType(LKVTemplate, lkrtRULER);
    v_->SetObjRulerUnit(LKVTemplate, lkuPIXELS);
    v_->MouseDown(mbLeft, held, 40, 100);
    v_->MouseMove(held, 140, 100);
    EXPECT_TRUE(black(90, 100));                    // the line
    EXPECT_TRUE(black(40, 111));                    // the long tick at the anchor
    EXPECT_EQ(black(40, 120), zoom == 200);         // 12 pixels at 100 %, 24 at 200 %
    EXPECT_FALSE(black(90, 130));
    v_->MouseUp(mbLeft, {}, 140, 100);
  }
  v_->RemoveAllObjects();
  v_->SetZoom(100);
  v_->SetMouseInteractVt(TLKMouseInteractVt{miPutAngle});
  v_->MouseDown(mbLeft, held, 100, 60);
  v_->MouseUp(mbLeft, {}, 100, 60);
  v_->MouseMove({}, 160, 60);
  EXPECT_TRUE(black(130, 60));
  EXPECT_FALSE(black(130, 70));
}

// A selected angle shows a square grip at each of its points (not at the
// corners of its rectangle), and the centre diamond when the centre moves.
TEST_F(VectObjDraw, AngleGripsStandOnItsPoints) {
  Load(300, 200);
  const Integer h = Add(lkkANGLE, {40, 40, 160, 140});
  v_->SetObjAnglePoints(h, {40, 140}, {160, 140}, {160, 40});
  v_->SetObjPenColor(h, clWhite);  // the arms out of the way
  v_->AddSelObject(h);
  const TRGB black{0, 0, 0};
  for (const TPoint p : {TPoint{37, 137}, TPoint{157, 137}, TPoint{157, 37}})
    EXPECT_EQ(Pixel(p.X, p.Y), black) << p.X << "," << p.Y;
  EXPECT_EQ(Pixel(37, 37), kWhite);  // no grip at the free corner
  EXPECT_EQ(Pixel(100, 86), kWhite);
  v_->CenterGripMove = true;
  EXPECT_EQ(Pixel(100, 86), black);  // the diamond's top point (100, 90 - 4)
}

// A picture border is drawn only where it meets the target: an object
// reaching a billion pixels away (as a file may give) is drawn at once.
TEST_F(VectObjDraw, PictureBorderOfAHugeObjectStaysOnTheTarget) {
  for (const bool render : {false, true}) {
    SCOPED_TRACE(render);
    const auto start = std::chrono::steady_clock::now();
    auto pic = BorderedPicture({-1000000000, 20, 1000000000, 49}, 3, 255, render);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(At(*pic, 50, 20), (TRGB{0, 0, 255}));  // the top rows of the border
    EXPECT_EQ(At(*pic, 50, 22), (TRGB{0, 0, 255}));
    EXPECT_EQ(At(*pic, 50, 19), kWhite);
  }
}

// A pen width from a file can be as large as a record holds: widened by
// the zoom it stays the largest width there is (the conversion would
// otherwise overflow), and a line drawn with it, composed, covers the
// picture.
TEST_F(VectObjDraw, HugePenWidthStaysInRange) {
  TLKVectDrawing d;
  TLKVObject o = VectRecord(lkkLINE, {10, 40, 90, 40});
  o.PenWidth = 2000000000;
  Integer x2 = 0, y2 = 0;
  EXPECT_EQ(d.AdjustCoords(o, x2, y2, 2.5, 2.5, true, 1), 2147483647);
  EXPECT_EQ(d.AdjustCoords(o, x2, y2, 0.5, 0.5, true, 1), 1000000000);
  d.AddVObject(o);
  d.SetObjGraphicRender(true);
  auto pic = WhitePicture(100, 80);
  d.DrawObjectsToBitmap(pic.get(), true);
  EXPECT_EQ(At(*pic, 0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(At(*pic, 99, 79), (TRGB{0, 0, 0}));
}

// A soft shadow's radius and offsets from a file may be anything a record
// holds: the object is still drawn, oversampled, at once.
TEST_F(VectObjDraw, SoftShadowOfAnySizeDrawsAtOnce) {
  struct Row {
    double Radius;
    Integer Offset;
  };
  const Row rows[] = {{3, 2}, {1e9, 2}, {1e300, 2}, {3, 2000000000}, {3, -2000000000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Radius << " " << r.Offset);
    TLKVectDrawing d;
    const Integer h = d.AddVObject(VectRecord(lkkBOX, {10, 10, 50, 50}));
    TLKVSoftShadow& s = *d.GetObjSoftShadow(h);
    s.Enabled = true;
    s.Radius = r.Radius;
    s.OffsetX = s.OffsetY = r.Offset;
    auto pic = WhitePicture(100, 80);
    const auto start = std::chrono::steady_clock::now();
    d.DrawObjectsToBitmap(pic.get(), true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_LT(At(*pic, 10, 30).g, 128);  // the box's left side, smoothed
  }
}

}  // namespace vect_objdraw_test
