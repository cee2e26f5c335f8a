// Where each list transition draws the to picture, at a few sizes and
// progress points worked out by hand: the frame starts in one flat colour,
// the to picture is another, so the drawn pixels are exactly those that
// changed colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "processing/lktransitions.h"
#include "processing/lkxtratransitions.h"
#include "tests/processing/xtratransition_fixtures.h"

namespace xtratransition_regions_test {

using xtratransition_fixtures::kFromBlue;
using xtratransition_fixtures::kToBlue;
using xtratransition_fixtures::Drawn;
using xtratransition_fixtures::Solid;


bool IsTo(TBitmap* B, Integer X, Integer Y) { return B->ScanLine(Y)[X * 3] == kToBlue; }

bool InRects(const std::vector<TRect>& Rects, Integer X, Integer Y) {
  for (const TRect& r : Rects)
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return true;
  return false;
}

// Whole-frame cases: the drawn pixels are exactly the union of the listed
// rectangles, or those the predicate names.
struct ExactCase {
  Integer Type, W, H, Percent;
  std::vector<TRect> Rects;
  std::function<bool(Integer, Integer)> Pred;  // used when Rects is empty
};

// 200 x 100 frames: k = 2; at 30 % dx = 60, dy = 30; at 70 % dx = 140,
// dy = 70. 100 x 270 frames: k = 3; at 30 % dy = 81, dx = 30.
TEST(XtraTransitionRegions, RectangleFamiliesDrawTheirTablesRegions) {
  const auto rowBand = [](Integer y) { return y % 10 < 5; };
  const auto colBand = [](Integer x) { return x % 10 < 5; };
  const std::vector<ExactCase> cases = {
      // Wipes and in-place copies.
      {lkttWipeFromTopLeft, 200, 100, 30, {{0, 0, 60, 30}}, {}},
      {lkttWipeFromBottomRight, 200, 100, 30, {{140, 70, 200, 100}}, {}},
      {lkttWipeFromHorizon, 200, 100, 30, {{0, 35, 200, 65}}, {}},
      {lkttWipeInFromSides, 200, 100, 30, {{0, 0, 31, 100}, {169, 0, 200, 100}}, {}},
      {lkttWipeOutFromVerticalCenter, 200, 100, 30, {{70, 0, 130, 100}}, {}},
      {lkttSlideInFromTopAndBottom, 200, 100, 30, {{0, 0, 200, 16}, {0, 84, 200, 100}}, {}},
      {lkttQuartersWipeInToCenter, 200, 100, 30,
       {{0, 0, 31, 16}, {0, 84, 31, 100}, {169, 84, 200, 100}, {169, 0, 200, 16}}, {}},
      {lkttWipeInFromSides, 200, 100, 0, {{0, 0, 1, 100}, {199, 0, 200, 100}}, {}},
      // Stretched copies: the destination rectangles.
      {lkttExpandFromBottomLeft, 200, 100, 30, {{0, 70, 60, 100}}, {}},
      {lkttExpandOutFromHorizon, 200, 100, 30, {{0, 35, 200, 65}}, {}},
      {lkttExpandInFromSides, 200, 100, 30, {{0, 0, 31, 100}, {169, 0, 200, 100}}, {}},
      {lkttQuartersExpandToCenter, 200, 100, 30,
       {{0, 0, 31, 16}, {0, 85, 31, 100}, {170, 85, 200, 100}, {170, 0, 200, 16}}, {}},
      {lkttQuartersSlideInToCenter, 200, 100, 30,
       {{0, 0, 31, 51}, {99, 0, 200, 16}, {170, 49, 200, 100}, {0, 85, 101, 100}}, {}},
      {lkttSlideInFromRight, 200, 100, 30, {{140, 0, 200, 100}}, {}},
      {lkttSlideInFromTop, 200, 100, 30, {{0, 0, 200, 30}}, {}},
      // Build up: the revealed part and the strip stretched over the rest
      // cover the whole frame.
      {lkttBuildUpFromLeft, 200, 100, 30, {{0, 0, 200, 100}}, {}},
      // Blinds: periods h div k = 50 and w div k = 100; uneven ones take
      // dx = 60 (18 shown) or dy = 30 (9 shown).
      {lkttHorizontalBlinds, 200, 100, 30, {{0, 0, 200, 15}, {0, 50, 200, 65}}, {}},
      {lkttVerticalBlinds, 200, 100, 30, {{0, 0, 30, 100}, {100, 0, 130, 100}}, {}},
      {lkttHorizontalBlinds, 100, 270, 30, {{0, 0, 100, 27}, {0, 90, 100, 117}, {0, 180, 100, 207}}, {}},
      {lkttUnevenBlindsFromLeft, 200, 100, 30,
       {{0, 0, 18, 100}, {60, 0, 78, 100}, {120, 0, 138, 100}, {180, 0, 198, 100}}, {}},
      {lkttUnevenBlindsFromRight, 200, 100, 30,
       {{182, 0, 200, 100}, {122, 0, 140, 100}, {62, 0, 80, 100}, {2, 0, 20, 100}}, {}},
      {lkttUnevenBlindsFromTop, 200, 100, 30,
       {{0, 0, 200, 9}, {0, 30, 200, 39}, {0, 60, 200, 69}, {0, 90, 200, 99}}, {}},
      {lkttUnevenBlindsFromBottom, 200, 100, 30,
       {{0, 91, 200, 100}, {0, 61, 200, 70}, {0, 31, 200, 40}, {0, 1, 200, 10}}, {}},
      // Rectangles: centred stripes of period 50 (rows) or 100 (columns),
      // 15 or 30 wide, with the matching uneven blinds.
      {lkttRectanglesFromTheLeft, 200, 100, 30,
       {{0, 18, 200, 32}, {0, 68, 200, 82}, {0, 0, 18, 100}, {60, 0, 78, 100}, {120, 0, 138, 100},
        {180, 0, 198, 100}},
       {}},
      {lkttRectanglesFromTheBottom, 200, 100, 30,
       {{35, 0, 65, 100}, {135, 0, 165, 100}, {0, 91, 200, 100}, {0, 61, 200, 70}, {0, 31, 200, 40},
        {0, 1, 200, 10}},
       {}},
      // Push and squeeze: the previous frame moves or shrinks left, the to
      // picture's first 60 columns come in at the right.
      {lkttPushLeftAndSlideOut, 200, 100, 30, {{140, 0, 200, 100}}, {}},
      {lkttPushAndSqueezeDown, 200, 100, 30, {{0, 0, 200, 30}}, {}},
      // Rectangular shred: a = dx div k = 30, b = dy div k = 15, one cell
      // (k halved), rectangles at the four corners.
      {lkttRectangularShred, 200, 100, 30,
       {{0, 0, 30, 15}, {170, 0, 200, 15}, {0, 85, 30, 100}, {170, 85, 200, 100}}, {}},
      // Bars, first phase (X = 2dx = 120): every other band row from the
      // left; second phase (X = 280) the rows between from the left (kind
      // 2) or from the right (kind 4).
      {lkttBarsInFromLeft, 200, 100, 30, {}, [=](Integer x, Integer y) { return rowBand(y) && x < 120; }},
      {lkttBarsRightThenLeft, 200, 100, 30, {}, [=](Integer x, Integer y) { return rowBand(y) && x >= 80; }},
      {lkttBarsInFromLeft, 200, 100, 70, {}, [=](Integer x, Integer y) { return rowBand(y) || x < 80; }},
      {lkttBarsLeftThenRight, 200, 100, 70, {}, [=](Integer x, Integer y) { return rowBand(y) || x >= 120; }},
      {lkttBarsFromBottom, 200, 100, 30, {}, [=](Integer x, Integer y) { return colBand(x) && y >= 40; }},
      // Kind 3: X = dx, alternate rows from opposite sides.
      {lkttBarsFrombothSides, 200, 100, 30, {},
       [=](Integer x, Integer y) { return rowBand(y) ? x >= 140 : x < 60; }},
      {lkttCrisscrossWipeFromTopLeft, 200, 100, 30, {},
       [=](Integer x, Integer y) { return (rowBand(y) && x < 120) || (colBand(x) && y < 60); }},
      // The intersection of the bottom-right and top-left crisscrosses.
      {lkttCrisscrossWipeFromBottomLeftTopRight, 200, 100, 30, {},
       [=](Integer x, Integer y) {
         const bool a = (rowBand(y) && x >= 80) || (colBand(x) && y >= 40);
         const bool b = (rowBand(y) && x < 120) || (colBand(x) && y < 60);
         return a && b;
       }},
  };
  for (const ExactCase& c : cases) {
    auto frame = Drawn(c.Type, c.W, c.H, c.Percent);
    Integer wrong = 0;
    for (Integer y = 0; y < c.H; ++y)
      for (Integer x = 0; x < c.W; ++x) {
        const bool want = c.Rects.empty() ? c.Pred(x, y) : InRects(c.Rects, x, y);
        if (IsTo(frame.get(), x, y) != want && wrong++ < 3)
          ADD_FAILURE() << LKTransitionList[c.Type - 1].Name << " at " << c.Percent << " % on " << c.W << "x"
                        << c.H << ": pixel " << x << "," << y << (want ? " not drawn" : " drawn");
      }
  }
}

// Curved and polygonal regions: points well inside and well outside the
// shapes the table gives.
struct ProbeCase {
  Integer Type, W, H, Percent;
  std::vector<TPoint> In, Out;
};

TEST(XtraTransitionRegions, ShapedRegionsCoverTheirTablesShapes) {
  const std::vector<ProbeCase> cases = {
      // Round rectangle reaching x = 2dx = 120 at mid-height.
      {lkttCurvedWipeFromLeft, 200, 100, 30, {{110, 50}, {60, 50}}, {{125, 50}, {150, 5}}},
      // Ellipse round (100, 50) reaching 60 and 30 out.
      {lkttCircularWipeFromCenter, 200, 100, 30, {{100, 50}, {140, 50}}, {{100, 15}, {35, 50}, {5, 5}}},
      // The frame outside a round rectangle (20, 10)-(180, 90).
      {lkttCircularWipeToCenter, 200, 100, 60, {{5, 5}, {100, 5}, {190, 50}}, {{100, 50}, {100, 15}}},
      // Triangle (0, 0), (120, 0), (0, 60).
      {lkttWipeDiagonalFromTopLeft, 200, 100, 30, {{5, 5}, {100, 5}, {5, 55}}, {{110, 10}, {10, 58}, {150, 50}}},
      // Triangles (0, h), (0, 0), (60, h) and (w, h), (w, 0), (140, 0).
      {lkttDiagonalSweepCounterClockwise, 200, 100, 30, {{5, 50}, {195, 50}}, {{40, 50}, {160, 50}}},
      // The top-left triangle (0, 0), (60, 0), centre.
      {lkttStarburstClockwiseFromCenter, 200, 100, 30, {{55, 3}}, {{70, 3}}},
      // Triangles of one cell: (140, -30), (260, -30), (140, 30) and
      // (-60, 70), (60, 70), (-60, 130).
      {lkttTriangularShredToTopLeft, 200, 100, 30, {{150, 10}, {10, 75}}, {{190, 10}, {139, 5}, {50, 80}, {10, 65}}},
      // A quarter sweep from twelve o'clock stops one 3.6-degree step short
      // of three o'clock.
      {lkttSweepClockwise, 200, 100, 25, {{150, 10}, {190, 40}}, {{50, 10}, {150, 70}, {190, 47}}},
      {lkttSweepCounterClockwise, 200, 100, 25, {{50, 10}, {10, 40}}, {{150, 10}, {50, 70}, {10, 47}}},
      // A four-pointed star turned a quarter: arms up and down to x 88..112
      // at y 25 and 75, left and right to (50, 50) and (150, 50).
      {lkttRotationalStar, 200, 100, 25, {{100, 50}, {100, 5}, {140, 50}}, {{140, 40}, {60, 40}, {130, 5}}},
      // Unroll: the revealed 60 columns and a 20-column roll next to them.
      {lkttUnrollFromLeft, 200, 100, 30, {{30, 50}, {70, 50}}, {{100, 50}}},
      // The rectangle (75, 38)-(125, 62) turned a quarter about the centre:
      // x 88..112, y 25..75.
      {lkttRotationalRectangle, 200, 100, 25, {{100, 30}, {95, 70}}, {{80, 50}, {100, 20}}},
  };
  for (const ProbeCase& c : cases) {
    auto frame = Drawn(c.Type, c.W, c.H, c.Percent);
    for (const TPoint& p : c.In)
      EXPECT_TRUE(IsTo(frame.get(), p.X, p.Y))
          << LKTransitionList[c.Type - 1].Name << " at " << c.Percent << " %: " << p.X << "," << p.Y;
    for (const TPoint& p : c.Out)
      EXPECT_FALSE(IsTo(frame.get(), p.X, p.Y))
          << LKTransitionList[c.Type - 1].Name << " at " << c.Percent << " %: " << p.X << "," << p.Y;
  }
  // Shredded from the left at 30 % (X = 60, jitter below w div 7 = 28 each
  // way) and speckled from the left (solid to 60, speckles of 2 up to 20
  // beyond, the first always): whole columns always and never drawn.
  struct Ragged {
    Integer Type, AlwaysBelow, NeverFrom;
  };
  for (const Ragged& r : {Ragged{lkttShreddedFromLeft, 33, 88}, Ragged{lkttSpeckledWipeFromLeft, 62, 80}})
    for (std::uint64_t seed : {1u, 2u, 3u}) {
      LKTransitionRandomSeed(seed);
      auto frame = Drawn(r.Type, 200, 100, 30);
      for (Integer y = 0; y < 100; ++y) {
        for (Integer x = 0; x < r.AlwaysBelow; ++x)
          ASSERT_TRUE(IsTo(frame.get(), x, y)) << LKTransitionList[r.Type - 1].Name << " " << x << "," << y;
        for (Integer x = r.NeverFrom; x < 200; ++x)
          ASSERT_FALSE(IsTo(frame.get(), x, y)) << LKTransitionList[r.Type - 1].Name << " " << x << "," << y;
      }
    }
  // Nothing at 0 %.
  auto none = Drawn(lkttSweepClockwise, 200, 100, 0);
  for (Integer y = 0; y < 100; y += 7)
    for (Integer x = 0; x < 200; x += 7) EXPECT_FALSE(IsTo(none.get(), x, y)) << x << "," << y;
}

}  // namespace xtratransition_regions_test
