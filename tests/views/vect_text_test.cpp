// Text objects of the vector view: curve shapes, curves from polylines, and
// text drawn straight, turned and along a curve.
#include <gtest/gtest.h>

#include "core/lkmath.h"
#include "views/vect_text_fixture.h"

namespace {

using VectText = VectTextTest;

TEST_F(VectText, CurveShapes) {
  const Integer h = Text({0, 0, 99, 99}, "x");
  struct Case {
    TLumerakVect::TLKCurve Shape;
    bool Reverse;
    std::size_t Count;
    TLKDPoint First, Last;
  };
  const Case cases[] = {
      {TLumerakVect::lkcNone, false, 0, {}, {}},
      {TLumerakVect::lkcEllipse, false, 361, {0.5, 1.0}, {0.5, 1.0}},
      {TLumerakVect::lkcArc, false, 181, {0.0, 0.5}, {1.0, 0.5}},
      {TLumerakVect::lkcArc, true, 181, {1.0, 0.5}, {0.0, 0.5}},
      {TLumerakVect::lkcCosine, false, 361, {1 / 360.0, 1.0}, {361 / 360.0, 1.0}},
      {TLumerakVect::lkcVertical, false, 2, {0.5, 1}, {0.5, 0}},
      {TLumerakVect::lkcVertical, true, 2, {0.5, 0}, {0.5, 1}},
      {TLumerakVect::lkcHorizontal, false, 2, {1, 0.5}, {0, 0.5}},
      {TLumerakVect::lkcHorizontal, true, 2, {0, 0.5}, {1, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Shape) << (c.Reverse ? " reversed" : ""));
    v_->SetObjTextCurveShape(h, c.Shape, 0, c.Reverse);
    const std::vector<TLKDPoint>& p = v_->GetObj(h)->CurvePoints;
    ASSERT_EQ(p.size(), c.Count);
    if (p.empty()) continue;
    EXPECT_NEAR(p.front().X, c.First.X, 1e-9);
    EXPECT_NEAR(p.front().Y, c.First.Y, 1e-9);
    EXPECT_NEAR(p.back().X, c.Last.X, 1e-9);
    EXPECT_NEAR(p.back().Y, c.Last.Y, 1e-9);
  }
  v_->SetObjTextCurve(h, 0.25, 0.75);
  EXPECT_EQ(v_->GetObj(h)->CurvePoints.size(), 3u);
}

// The curve follows the polyline inside its point box; a straight polyline
// (a flat box) takes the middle on its flat axis instead of dividing by 0.
TEST_F(VectText, CurveFromPolyline) {
  const Integer t = Text({0, 0, 99, 99}, "x");
  const Integer p = Add(lkkPOLYLINE, {0, 0, 0, 0});
  v_->SetObjPolylinePoints(p, {{10, 20}, {30, 60}, {50, 20}});
  v_->SetObjTextCurveFromPolyline(t, p);
  const std::vector<TLKDPoint>& c = v_->GetObj(t)->CurvePoints;
  ASSERT_EQ(c.size(), 3u);
  EXPECT_DOUBLE_EQ(c[1].X, 0.5);
  EXPECT_DOUBLE_EQ(c[1].Y, 1.0);
  EXPECT_DOUBLE_EQ(c[2].X, 1.0);
  v_->SetObjPolylinePoints(p, {{10, 20}, {50, 20}});
  v_->SetObjTextCurveFromPolyline(t, p);
  EXPECT_DOUBLE_EQ(v_->GetObj(t)->CurvePoints[1].Y, 0.5);
}

TEST_F(VectText, StraightTurnedAndCurvedTextIsDrawn) {
  Load(400, 300);
  const Integer straight = Text({10, 10, 200, 50}, "Straight");
  EXPECT_GT(Ink({10, 10, 200, 50}), 50);
  EXPECT_EQ(Ink({10, 60, 200, 100}), 0);
  v_->RemoveObject(straight);

  // Turned a quarter: the ink stands in a tall narrow band.
  const Integer turned = Text({20, 20, 80, 250}, "Upright");
  v_->SetObjFontAngle(turned, 90);
  EXPECT_GT(Ink({20, 120, 80, 250}), 50);
  v_->RemoveObject(turned);

  // Along a horizontal curve from right to left: the characters spread
  // over the box, and the drawn area grows with them.
  const Integer curved = Text({50, 100, 350, 160}, "ABCDE");
  v_->SetObjTextCurveShape(curved, TLumerakVect::lkcHorizontal, 0, true);
  EXPECT_GT(Ink({50, 100, 120, 160}), 10);
  EXPECT_GT(Ink({230, 100, 300, 160}), 10);
  const TRect drawn = v_->GetObj(curved)->DrawnRect;
  EXPECT_LE(drawn.Left, 60);
  EXPECT_GE(drawn.Right, 280);

  // More characters than pixels of curve: drawn, never stuck.
  const Integer crowded = Text({10, 200, 12, 202}, std::string(500, 'i'));
  v_->SetObjTextCurveShape(crowded, TLumerakVect::lkcEllipse, 0, false);
  Pixel(0, 0);
  v_->SetObjTextCurveCharRot(crowded, 45);
  Pixel(0, 0);
}

// Straight text sits in its box by its alignment: at the left edge, at the
// right edge, or in the middle (justified too), and half-way down.
TEST_F(VectText, StraightTextIsPlacedByItsAlignment) {
  Load(400, 300);
  const Integer h = Text({50, 50, 250, 110}, "HHH");
  const Integer x0 = v_->XBmp2Scr(50), y0 = v_->YBmp2Scr(50);
  ASSERT_EQ(v_->XBmp2Scr(250) - x0, 200);
  // Columns and rows of the box that hold ink.
  const auto extent = [&] {
    Pixel(0, 0);
    TRect r{1 << 30, 1 << 30, -1, -1};
    for (Integer y = y0; y <= y0 + 60; ++y)
      for (Integer x = x0; x <= x0 + 200; ++x) {
        const Byte* p = static_cast<const Byte*>(v_->GetBackBufferLK()->GetScanLine(y)) + x * 3;
        if (p[0] < 100 && p[1] < 100 && p[2] < 100) LKSetplim(r, x - x0, y - y0);
      }
    return r;
  };
  struct Case {
    TLKAlignment Align;
    Integer MidX;  // where the ink's middle should be, from the box's left
  };
  TRect left{};
  for (const Case c : {Case{lkjLeft, -1}, Case{lkjRight, -1}, Case{lkjCenter, 100}, Case{lkjJustify, 100}}) {
    SCOPED_TRACE(int(c.Align));
    v_->SetObjTextAlign(h, c.Align);
    const TRect r = extent();
    ASSERT_GE(r.Right, r.Left);
    EXPECT_NEAR((r.Top + r.Bottom) / 2, 30, 3);
    if (c.Align == lkjLeft) {
      EXPECT_LE(r.Left, 4);
      left = r;
    } else if (c.Align == lkjRight) {
      EXPECT_GE(r.Right, 200 - 4);
      EXPECT_EQ(r.Right - r.Left, left.Right - left.Left);
    } else {
      EXPECT_NEAR((r.Left + r.Right) / 2, c.MidX, 2);
    }
  }
}

// Along a curve the characters stand evenly from its start, the curve's
// length over their number apart: five on a 100-pixel line at 0, 20, 40,
// 60 and 80, centred there, nothing half-way between.
TEST_F(VectText, CurvedCharactersStandEvenlyFromTheStart) {
  Load(400, 300);
  const Integer h = Text({100, 100, 200, 160}, "IIIII");
  v_->SetObjTextCurveShape(h, TLumerakVect::lkcHorizontal, 0, true);  // left to right at mid-height
  const Integer x0 = v_->XBmp2Scr(100), y0 = v_->YBmp2Scr(100);
  ASSERT_EQ(v_->XBmp2Scr(200) - x0, 100);
  for (Integer k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const Integer at = x0 + 20 * k;
    EXPECT_GT(Ink({at - 2, y0, at + 3, y0 + 60}), 10);
    EXPECT_EQ(Ink({at + 4, y0, at + 17, y0 + 60}), 0);
  }
}

}  // namespace
