// One vector object drawn on the view: the pen's width and style, the
// visible-area test, the highlighter at the back buffer's edges, pictures
// at a zoom that differs between the axes, pictures drawn straight (their
// own pixels, the rows beside them, their alpha), polylines with a flat box, the
// missing-picture cross and the drawn rectangle of a handled object.
#include <gtest/gtest.h>

#include <cstdlib>

#include "views/vect_fixture.h"

namespace vect_drawone_test {

using VectDrawOne = VectTest;

const TRGB White{255, 255, 255}, Black{0, 0, 0};

bool Dark(TRGB P) { return P.r < 100 && P.g < 100 && P.b < 100; }

// The pen widens with the smaller of the two zooms: a width of 2 at
// 200 % across and 400 % down (or the other way round) is 4 pixels thick,
// whichever way the line runs.
TEST_F(VectDrawOne, PenWidensWithTheSmallerZoom) {
  Load(100, 80);
  const Integer h = Add(lkkLINE, {10, 20, 60, 20});
  v_->SetObjPenWidth(h, 2);
  struct Case {
    double ZoomX, ZoomY;
  };
  for (const Case c : {Case{200, 400}, Case{400, 200}}) {
    SCOPED_TRACE(testing::Message() << c.ZoomX << " x " << c.ZoomY);
    v_->SetZoomX(c.ZoomX);
    v_->SetZoomY(c.ZoomY);
    ASSERT_EQ(v_->GetZoomX(), c.ZoomX);
    ASSERT_EQ(v_->GetZoomY(), c.ZoomY);
    const Integer x = v_->XBmp2Scr(30), y = v_->YBmp2Scr(20);
    Pixel(0, 0);
    Integer thick = 0;
    for (Integer dy = -12; dy <= 12; ++dy) thick += Dark(Pixel(x, y + dy)) ? 1 : 0;
    EXPECT_GE(thick, 3);
    EXPECT_LE(thick, 5);
  }
}

// A line keeps its pen's style one pixel wide (a clear pen draws nothing);
// from two pixels on it is a solid stroke.
TEST_F(VectDrawOne, PenStyleIsKeptOnlyOnePixelWide) {
  Load(300, 80);
  const Integer h = Add(lkkLINE, {10, 40, 290, 40});
  v_->SetObjPenStyle(h, psClear);
  struct Case {
    Integer Width;
    bool Drawn;
  };
  for (const Case c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.Width);
    v_->SetObjPenWidth(h, c.Width);
    Pixel(0, 0);
    Integer ink = 0;
    for (Integer x = 20; x < 280; ++x) ink += Dark(Pixel(x, 40)) ? 1 : 0;
    EXPECT_EQ(ink, c.Drawn ? 260 : 0);
  }
}

// Objects that are all hidden, or that lie outside the visible area, are
// not drawn and not counted.
TEST_F(VectDrawOne, HiddenAndOutOfSightObjectsAreNotDrawn) {
  Load(1000, 800);
  const Integer near = Add(lkkBOX, {10, 10, 30, 30});
  Add(lkkBOX, {900, 700, 950, 750});  // beyond the 420 x 320 window
  EXPECT_EQ(Pixel(10, 20), Black);
  EXPECT_EQ(v_->GetDrawnObjectCount(), 1);
  v_->SetAllObjectsHidden(true);
  EXPECT_EQ(Pixel(10, 20), White);
  EXPECT_EQ(v_->GetDrawnObjectCount(), 0);
  // Asked to draw one of them straight, the view refuses too.
  TBitmap target(50, 50, pf24bit);
  target.GetCanvas()->GetBrush()->SetColor(clWhite);
  target.GetCanvas()->FillRect(TRect{0, 0, 50, 50});
  EXPECT_FALSE(v_->DrawObject(*v_->GetObj(near), near, &target, false, false, nullptr, 1, false));
  EXPECT_EQ(target.GetCanvas()->GetPixel(10, 20), clWhite);
  v_->SetAllObjectsHidden(false);
  EXPECT_EQ(Pixel(10, 20), Black);
}

// The highlighter tints every channel by its brush, up to the back
// buffer's last row and column and from its first, and a box one pixel
// wide too.
TEST_F(VectDrawOne, HighlighterReachesTheBufferEdges) {
  Load(1000, 800);
  const TRGB tint{0x20, 0x40, 0x80};  // blue, green, red
  const TColor brush = RGB(0x80, 0x40, 0x20);
  struct Case {
    TRect Box;
    TPoint Tinted[2];
    TPoint Untouched;
  };
  Pixel(0, 0);
  const Integer lastX = v_->GetBackBufferLK()->GetWidth() - 1, lastY = v_->GetBackBufferLK()->GetHeight() - 1;
  const Case cases[] = {
      {{300, 200, 900, 700}, {{300, 200}, {lastX, lastY}}, {299, 250}},  // past the right and bottom edges
      {{-30, -30, 40, 40}, {{0, 0}, {40, 40}}, {41, 20}},            // before the left and top edges
      {{50, 60, 50, 90}, {{50, 60}, {50, 90}}, {51, 70}},            // one pixel wide
  };
  ASSERT_LT(lastX, 900);  // the box reaches past the buffer
  ASSERT_LT(lastY, 700);
  const Integer h = Add(lkkBOX, cases[0].Box);
  v_->SetObjBoxHighLight(h, true);
  v_->SetObjBrushColor(h, brush);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Box.Left << "," << c.Box.Top);
    v_->SetObjRect(h, c.Box);
    for (const TPoint p : c.Tinted) EXPECT_EQ(Pixel(p.X, p.Y), tint) << p.X << "," << p.Y;
    EXPECT_EQ(Pixel(c.Untouched.X, c.Untouched.Y), White);
  }
}

// A picture object at 200 % across and 300 % down covers its zoomed pixels
// exactly: no column or row more, none less.
TEST_F(VectDrawOne, PictureAtUnequalZoomCoversItsPixels) {
  Load(100, 80);
  const TRGB red{0, 0, 200};
  TLKBitmap pic(1, 1, lk24RGB);
  pic.SetPixels_lk24RGB(0, 0, red);
  const Integer h = Add(lkkBITMAP, {10, 10, 19, 14});
  v_->SetObjBitmap(h, &pic);
  v_->SetZoomX(200);
  v_->SetZoomY(300);
  ASSERT_EQ(v_->XBmp2Scr(10), 20);
  ASSERT_EQ(v_->YBmp2Scr(10), 30);
  EXPECT_EQ(Pixel(20, 30), red);
  EXPECT_EQ(Pixel(39, 44), red);
  EXPECT_EQ(Pixel(40, 40), White);
  EXPECT_EQ(Pixel(30, 45), White);
}

// A picture object drawn straight onto the view shows each of its pixels in
// place, whatever its width against its height; magnified, it leaves the
// rest of the rows it covers as they were; where its alpha channel is clear
// the view's picture shows through.
TEST_F(VectDrawOne, PicturesDrawnStraightKeepTheirPixelsAndWhatLiesBeside) {
  Load(100, 80);
  // Every row of the view's picture in a colour of its own.
  const auto stripe = [](Integer Y) {
    return TRGB{static_cast<Byte>(Y * 7), static_cast<Byte>(255 - Y * 3), static_cast<Byte>(60 + Y * 2)};
  };
  TLKBitmap* view = v_->GetLKBitmap();
  for (Integer y = 0; y < 80; ++y)
    for (Integer x = 0; x < 100; ++x) view->SetPixels_lk24RGB(x, y, stripe(y));
  v_->Update();
  // Four columns by two rows, no two pixels alike; the second picture's
  // last column is clear.
  const auto own = [](Integer X, Integer Y) {
    return TRGB{static_cast<Byte>(20 + 50 * X), static_cast<Byte>(10 + 100 * Y), 230};
  };
  TLKBitmap pic(4, 2, lk24RGB), seeThrough(4, 2, lk24RGB);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 4; ++x) {
      pic.SetPixels_lk24RGB(x, y, own(x, y));
      seeThrough.SetPixels_lk24RGB(x, y, own(x, y));
      seeThrough.SetAlpha(x, y, x == 3 ? 0 : 255);
    }
  struct Case {
    const char* What;
    TLKBitmap* Picture;
    TRect Box;
    Integer Scale;  // screen pixels per picture pixel
  };
  const Case cases[] = {
      {"as it is", &pic, {10, 10, 13, 11}, 1},
      {"three times as large", &pic, {10, 20, 21, 25}, 3},
      {"with a clear column", &seeThrough, {10, 40, 13, 41}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    v_->RemoveAllObjects();
    v_->SetObjBitmap(Add(lkkBITMAP, c.Box), c.Picture);
    Pixel(0, 0);
    const auto at = [&](Integer X, Integer Y) {
      const Byte* q = static_cast<const Byte*>(v_->GetBackBufferLK()->GetScanLine(Y)) + X * 3;
      return TRGB{q[0], q[1], q[2]};
    };
    Integer wrong = 0;
    for (Integer y = c.Box.Top - 1; y <= c.Box.Bottom + 1; ++y)
      for (Integer x = c.Box.Left - 3; x <= c.Box.Right + 3; ++x) {
        const Integer px = (x - c.Box.Left) / c.Scale, py = (y - c.Box.Top) / c.Scale;
        const bool inBox = x >= c.Box.Left && x <= c.Box.Right && y >= c.Box.Top && y <= c.Box.Bottom;
        const bool shown = inBox && !(c.Picture == &seeThrough && px == 3);
        const TRGB want = shown ? own(px, py) : stripe(y);
        const TRGB got = at(x, y);
        // Mixed by a full alpha a channel may come out one lower.
        const Integer slack = c.Picture == &seeThrough ? 1 : 0;
        const bool near = std::abs(got.r - want.r) <= slack && std::abs(got.g - want.g) <= slack &&
                          std::abs(got.b - want.b) <= slack;
        if (!near && ++wrong <= 5)
          ADD_FAILURE() << "at " << x << "," << y << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Polylines whose points lie on one row or one column are drawn; a closed
// one draws its closing side too.
TEST_F(VectDrawOne, FlatAndClosedPolylines) {
  Load(200, 150);
  const Integer flat = Add(lkkPOLYLINE, {0, 0, 0, 0});
  v_->SetObjPolylinePoints(flat, {{10, 50}, {90, 50}});
  EXPECT_EQ(Pixel(50, 50), Black);
  v_->SetObjPolylinePoints(flat, {{120, 10}, {120, 90}});
  EXPECT_EQ(Pixel(120, 50), Black);
  v_->SetObjPolylinePoints(flat, {{20, 100}, {60, 100}, {20, 140}});
  EXPECT_EQ(Pixel(20, 120), White);
  v_->SetObjPolylineClosed(flat, true);
  EXPECT_EQ(Pixel(20, 120), Black);
}

// A picture object without its picture is a box crossed by both
// diagonals; a memo with no picture of its own shows no cross.
TEST_F(VectDrawOne, MissingPictureCrossesOnlyPictureObjects) {
  Load(100, 80);
  const Integer h = Add(lkkBITMAP, {10, 10, 30, 30});
  EXPECT_EQ(Pixel(15, 15), Black);
  EXPECT_EQ(Pixel(25, 15), Black);
  EXPECT_EQ(Pixel(15, 25), Black);
  EXPECT_EQ(Pixel(25, 25), Black);
  v_->RemoveObject(h);
  const Integer m = Add(lkkMEMO, {10, 10, 30, 30});
  v_->SetObjKind(m, lkkMEMO);
  v_->SetObjBrushStyle(m, bsClear);
  EXPECT_EQ(Pixel(15, 15), White);
  EXPECT_EQ(Pixel(25, 15), White);
}

// An object a handler drew itself still reports its box as drawn.
TEST_F(VectDrawOne, HandledObjectReportsItsBoxAsDrawn) {
  Load(100, 80);
  const Integer h = Add(lkkBOX, {10, 12, 30, 40});
  v_->OnBeforeDrawObject = [](TObject*, Integer, TBitmap*, TRect, bool, bool& Handled) { Handled = true; };
  Pixel(0, 0);
  EXPECT_EQ(Pixel(10, 20), White);
  EXPECT_EQ(v_->GetObj(h)->DrawnRect, (TRect{10, 12, 30, 40}));
  v_->OnBeforeDrawObject = nullptr;
}

}  // namespace vect_drawone_test
