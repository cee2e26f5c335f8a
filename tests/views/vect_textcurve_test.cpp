// Text along curves: the curve shapes at a phase and in reverse, point by
// point, and characters laid along a vertical line and around an ellipse.
#include <gtest/gtest.h>

#include <cmath>

#include "views/vect_text_fixture.h"

namespace vect_textcurve_test {

using VectTextCurve = VectTextTest;

// One point a degree: the point 90 degrees on from the start, and where a
// phase moves the start.
TEST_F(VectTextCurve, ShapesPointByPoint) {
  const Integer h = Text({0, 0, 99, 99}, "x");
  struct Case {
    TLumerakVect::TLKCurve Shape;
    Integer Phase;
    bool Reverse;
    std::size_t At;
    TLKDPoint Point;
  };
  const Case cases[] = {
      {TLumerakVect::lkcEllipse, 0, false, 90, {1.0, 0.5}},
      {TLumerakVect::lkcEllipse, 0, true, 90, {0.0, 0.5}},
      {TLumerakVect::lkcEllipse, 90, false, 0, {1.0, 0.5}},
      {TLumerakVect::lkcEllipse, 90, false, 90, {0.5, 0.0}},
      {TLumerakVect::lkcArc, 0, false, 90, {0.5, 1.0}},
      {TLumerakVect::lkcArc, 0, true, 90, {0.5, 1.0}},
      {TLumerakVect::lkcArc, 0, true, 45, {0.5 + 0.5 * std::sin(0.25 * 3.14159265358979), 0.5 + 0.5 * std::cos(0.25 * 3.14159265358979)}},
      {TLumerakVect::lkcArc, 90, false, 0, {0.5, 1.0}},
      {TLumerakVect::lkcCosine, 0, false, 90, {91 / 360.0, 0.5}},
      {TLumerakVect::lkcCosine, 0, false, 180, {181 / 360.0, 0.0}},
      {TLumerakVect::lkcCosine, 90, false, 0, {1 / 360.0, 0.5}},
  };
  const Integer updates = v_->Updates;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Shape) << " phase " << c.Phase << (c.Reverse ? " reversed" : "")
                                    << " point " << c.At);
    v_->SetObjTextCurveShape(h, c.Shape, c.Phase, c.Reverse);
    const std::vector<TLKDPoint>& p = v_->GetObj(h)->CurvePoints;
    ASSERT_GT(p.size(), c.At);
    EXPECT_NEAR(p[c.At].X, c.Point.X, 1e-9);
    EXPECT_NEAR(p[c.At].Y, c.Point.Y, 1e-9);
  }
  EXPECT_GT(v_->Updates, updates);  // the view shows the new curve
}

// On a vertical curve drawn from the bottom up, the characters lie turned
// a quarter with their baseline centres on the line: their ink stands just
// left of it, evenly spaced from the bottom, none past the last.
TEST_F(VectTextCurve, CharactersClimbAVerticalCurveTurned) {
  Load(400, 300);
  const Integer h = Text({100, 50, 160, 150}, "IIIII");
  v_->SetObjTextCurveShape(h, TLumerakVect::lkcVertical, 0, false);
  const Integer cx = v_->XBmp2Scr(130), bottom = v_->YBmp2Scr(150);
  ASSERT_EQ(bottom - v_->YBmp2Scr(50), 100);
  // Turned, the "I"s are short horizontal bars: all of the ink lies within
  // a glyph's height left of the line and a few pixels right of it.
  EXPECT_GT(Ink({cx - 20, bottom - 100, cx + 2, bottom + 1}), 40);
  EXPECT_EQ(Ink({cx + 3, bottom - 110, cx + 40, bottom + 10}), 0);
  EXPECT_EQ(Ink({cx - 60, bottom - 110, cx - 21, bottom + 10}), 0);
  for (Integer k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const Integer at = bottom - 20 * k;
    EXPECT_GT(Ink({cx - 20, at - 4, cx + 2, at + 3}), 4);
    EXPECT_EQ(Ink({cx - 20, at - 16, cx + 2, at - 5}), 0);
  }
  EXPECT_EQ(Ink({cx - 20, bottom - 104, cx + 2, bottom - 95}), 0);
}

// Around an ellipse the characters follow the curve, a quarter of it apart
// from its start at the bottom: bottom, right, top and left.
TEST_F(VectTextCurve, CharactersGoRoundAnEllipse) {
  Load(400, 300);
  const Integer h = Text({50, 50, 250, 250}, "IIII");
  v_->SetObjTextCurveShape(h, TLumerakVect::lkcEllipse, 0, false);
  const Integer x0 = v_->XBmp2Scr(50), y0 = v_->YBmp2Scr(50);
  const TPoint places[] = {{100, 200}, {200, 100}, {100, 0}, {0, 100}};
  for (const TPoint p : places) {
    SCOPED_TRACE(testing::Message() << p.X << "," << p.Y);
    EXPECT_GT(Ink({x0 + p.X - 25, y0 + p.Y - 25, x0 + p.X + 25, y0 + p.Y + 25}), 4);
  }
  // Nothing in between.
  EXPECT_EQ(Ink({x0 + 160, y0 + 160, x0 + 200, y0 + 200}), 0);
  EXPECT_EQ(Ink({x0, y0, x0 + 40, y0 + 40}), 0);
}

}  // namespace vect_textcurve_test
