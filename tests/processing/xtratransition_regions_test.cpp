// Where each list transition draws the to picture, at a few sizes and
// progress points worked out by hand: the frame starts in one flat colour,
// the to picture is another, so the drawn pixels are exactly those that
// changed colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "processing/lktransitionraster.h"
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
      {lkttBarsBottomThenTop, 200, 100, 30, {}, [=](Integer x, Integer y) { return colBand(x) && y >= 40; }},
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

// The stretched and unscaled copies, byte for byte: pictures of scattered
// values make any change of a source rectangle or of its destination show,
// and the expected frame is the listed copies made in order with the
// mirrored-copy helper (no mirroring), those of the frame itself (push and
// squeeze) from what it held before. Odd sides and odd extents reach every
// halving.
TEST(XtraTransitionRegions, StretchedCopiesTakeTheirTablesSourceAndDestination) {
  struct Copy {
    TRect S, D;  // an empty S: the whole picture
    bool Frame = false;  // from the frame as it was, not the to picture
  };
  struct Sized {
    Integer W, H, Percent, dx, dy;
  };
  // 61 x 41: dx = round(61p / 100), dy = round(dx * 41 / 61); 41 x 61 the
  // other way round.
  for (const Sized& z : {Sized{61, 41, 32, 20, 13}, Sized{61, 41, 70, 43, 29}, Sized{41, 61, 32, 13, 20}}) {
    const Integer w = z.W, h = z.H, dx = z.dx, dy = z.dy;
    const TRect all{};
    const auto at = [](const TRect& D) { return Copy{D, D}; };
    const struct {
      Integer Type;
      std::vector<Copy> Copies;
    } cases[] = {
        {lkttExpandFromLeft, {{all, {0, 0, dx, h}}}},
        {lkttExpandFromRight, {{all, {w - dx, 0, w, h}}}},
        {lkttExpandFromTop, {{all, {0, 0, w, dy}}}},
        {lkttExpandFromBottom, {{all, {0, h - dy, w, h}}}},
        {lkttExpandFromTopLeft, {{all, {0, 0, dx, dy}}}},
        {lkttExpandFromTopRight, {{all, {w - dx, 0, w, dy}}}},
        {lkttExpandFromBottomLeft, {{all, {0, h - dy, dx, h}}}},
        {lkttExpandFromBottomRight, {{all, {w - dx, h - dy, w, h}}}},
        {lkttExpandInFromLeft, {{{w - dx, 0, w, h}, {dx - w, 0, w, h}}}},
        {lkttExpandInFromRight, {{{0, 0, dx, h}, {0, 0, 2 * w - dx, h}}}},
        {lkttExpandInFromTop, {{{0, h - dy, w, h}, {0, dy - h, w, h}}}},
        {lkttExpandInFromBottom, {{{0, 0, w, dy}, {0, 0, w, 2 * h - dy}}}},
        {lkttExpandInToVerticalCenter, {{{(w - dx) / 2, 0, (w + dx) / 2, h}, {dx - w, 0, 2 * w - dx, h}}}},
        {lkttExpandInToHorizon, {{{0, (h - dy) / 2, w, (h + dy) / 2}, {0, dy - h, w, 2 * h - dy}}}},
        {lkttExpandInFromSides,
         {{{0, 0, w / 2 + 1, h}, {0, 0, dx / 2 + 1, h}}, {{w / 2, 0, w, h}, {w - dx / 2 - 1, 0, w, h}}}},
        {lkttExpandInFromTopAndBottom,
         {{{0, 0, w, h / 2 + 1}, {0, 0, w, dy / 2 + 1}}, {{0, h / 2, w, h}, {0, h - dy / 2 - 1, w, h}}}},
        {lkttExpandOutFromHorizon, {{all, {0, (h - dy) / 2, w, (h + dy) / 2}}}},
        {lkttExpandOutFromVerticalCenter, {{all, {(w - dx) / 2, 0, (w + dx) / 2, h}}}},
        {lkttWipeFromTopLeft, {at({0, 0, dx, dy})}},
        {lkttWipeFromTopRight, {at({w - dx, 0, w, dy})}},
        {lkttWipeFromBottomLeft, {at({0, h - dy, dx, h})}},
        {lkttWipeFromBottomRight, {at({w - dx, h - dy, w, h})}},
        {lkttWipeFromHorizon, {at({0, (h - dy) / 2, w, (h + dy) / 2})}},
        {lkttWipeInFromSides, {at({0, 0, dx / 2 + 1, h}), at({w - dx / 2 - 1, 0, w, h})}},
        {lkttWipeOutFromVerticalCenter, {at({(w - dx) / 2, 0, (w + dx) / 2, h})}},
        {lkttSlideInFromLeft, {{all, {dx - w, 0, dx, h}}}},
        {lkttSlideInFromRight, {{all, {w - dx, 0, 2 * w - dx, h}}}},
        {lkttSlideInFromTop, {{all, {0, dy - h, w, dy}}}},
        {lkttSlideInFromBottom, {{all, {0, h - dy, w, 2 * h - dy}}}},
        {lkttSlideInFromTopAndBottom, {at({0, 0, w, dy / 2 + 1}), at({0, h - dy / 2 - 1, w, h})}},
        {lkttShrinkToTopLeft, {{{0, 0, dx, dy}, {0, 0, 2 * w - dx, 2 * h - dy}}}},
        {lkttShrinkToTopRight, {{{w - dx, 0, w, dy}, {dx - w, 0, w, 2 * h - dy}}}},
        {lkttShrinkToBottomLeft, {{{0, h - dy, dx, h}, {0, dy - h, 2 * w - dx, h}}}},
        {lkttShrinkToBottomRight, {{{w - dx, h - dy, w, h}, {dx - w, dy - h, w, h}}}},
        {lkttShrinkToCenter,
         {{{(w - dx) / 2, (h - dy) / 2, (w + dx) / 2, (h + dy) / 2}, {dx - w, dy - h, 2 * w - dx, 2 * h - dy}}}},
        {lkttQuartersWipeInToCenter,
         {at({0, 0, dx / 2 + 1, dy / 2 + 1}), at({0, h - dy / 2 - 1, dx / 2 + 1, h}),
          at({w - dx / 2 - 1, h - dy / 2 - 1, w, h}), at({w - dx / 2 - 1, 0, w, dy / 2 + 1})}},
        {lkttQuartersExpandToCenter,
         {{{0, 0, w / 2 + 1, h / 2 + 1}, {0, 0, dx / 2 + 1, dy / 2 + 1}},
          {{0, h / 2 + 1, w / 2 + 1, h}, {0, h - dy / 2, dx / 2 + 1, h}},
          {{w / 2 + 1, h / 2 + 1, w, h}, {w - dx / 2, h - dy / 2, w, h}},
          {{w / 2 + 1, 0, w, h / 2 + 1}, {w - dx / 2, 0, w, dy / 2 + 1}}}},
        {lkttQuartersSlideInToCenter,
         {{{0, 0, w / 2 + 1, h / 2 + 1}, {(dx - w) / 2, 0, dx / 2 + 1, h / 2 + 1}},
          {{w / 2 - 1, 0, w, h / 2 + 1}, {w / 2 - 1, (dy - h) / 2, w, dy / 2 + 1}},
          {{w / 2 + 1, h / 2 - 1, w, h}, {w - dx / 2, h / 2 - 1, (w - dx) / 2 + w, h}},
          {{0, h / 2 + 1, w / 2 + 1, h}, {0, h - dy / 2, w / 2 + 1, (h - dy) / 2 + h}}}},
        {lkttPushLeftAndSlideOut, {{{dx, 0, w, h}, {0, 0, w - dx, h}, true}, {{0, 0, dx, h}, {w - dx, 0, w, h}}}},
        {lkttPushRightAndSlideOut, {{{0, 0, w - dx, h}, {dx, 0, w, h}, true}, {{w - dx, 0, w, h}, {0, 0, dx, h}}}},
        {lkttPushUpAndSlideOut, {{{0, dy, w, h}, {0, 0, w, h - dy}, true}, {{0, 0, w, dy}, {0, h - dy, w, h}}}},
        {lkttPushDownAndSlideOut, {{{0, 0, w, h - dy}, {0, dy, w, h}, true}, {{0, h - dy, w, h}, {0, 0, w, dy}}}},
        {lkttPushAndSqueezeLeft, {{all, {0, 0, w - dx, h}, true}, {{0, 0, dx, h}, {w - dx, 0, w, h}}}},
        {lkttPushAndSqueezeRight, {{all, {dx, 0, w, h}, true}, {{w - dx, 0, w, h}, {0, 0, dx, h}}}},
        {lkttPushAndSqueezeUp, {{all, {0, 0, w, h - dy}, true}, {{0, 0, w, dy}, {0, h - dy, w, h}}}},
        {lkttPushAndSqueezeDown, {{all, {0, dy, w, h}, true}, {{0, h - dy, w, h}, {0, 0, w, dy}}}},
    };
    const auto scattered = [&](Integer seed) {
      auto b = Solid(w, h, 0);
      for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x) {
          Byte* p = b->ScanLine(y) + x * 3;
          p[0] = static_cast<Byte>(x * x * 7 + y * 13 + x * y * 5 + seed);
          p[1] = static_cast<Byte>(x * 29 + y * y * 3 + seed * 3);
          p[2] = static_cast<Byte>((x ^ y) * 17 + seed * 7);
        }
      return b;
    };
    auto to = scattered(0);
    auto from = scattered(101);
    for (const auto& c : cases) {
      auto got = scattered(101);
      LKTransitionList[c.Type - 1].Proc(got->GetCanvas(), nullptr, to.get(), TRect{0, 0, w, h}, 1, z.Percent);
      auto want = scattered(101);
      for (const Copy& k : c.Copies)
        MirrorCopyRect(want->GetCanvas(), k.D, k.Frame ? from.get() : to.get(), k.S == all ? TRect{0, 0, w, h} : k.S,
                       false, false);
      Integer wrong = 0;
      for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x)
          if (std::memcmp(got->ScanLine(y) + x * 3, want->ScanLine(y) + x * 3, 3) != 0 && wrong++ < 3)
            ADD_FAILURE() << LKTransitionList[c.Type - 1].Name << " at " << z.Percent << " %: pixel " << x << ","
                          << y;
    }
  }
}

// The triangle, grid and rotation regions pixel for pixel: the expected
// frame is the to picture drawn through a mask of the listed polygons and
// rectangles. On 400 x 120 k = 4, so the grids have g = 2 cells a side.
TEST(XtraTransitionRegions, PolygonRegionsAreTheirTablesPolygons) {
  using Poly = std::vector<TPoint>;
  struct Sized {
    Integer W, H, Percent, dx, dy, k;
  };
  for (const Sized& z : {Sized{61, 41, 32, 20, 13, 1}, Sized{61, 41, 70, 43, 29, 1}, Sized{400, 120, 32, 128, 38, 4}}) {
    const Integer w = z.W, h = z.H, dx = z.dx, dy = z.dy, k = z.k;
    const TPoint C{w / 2, h / 2};
    const Integer g = k > 1 ? k / 2 : k, cw = w / g, ch = h / g;
    Poly triangleGrid;  // every third point closes one triangle
    std::vector<TRect> rectGrid;
    for (Integer r = g; r >= 0; --r)
      for (Integer d = g; d >= 0; --d) {
        const Integer a = dx / g, b = dy / g;
        triangleGrid.insert(triangleGrid.end(),
                            {{d * cw - a, r * ch - b}, {d * cw + a, r * ch - b}, {d * cw - a, r * ch + b}});
        rectGrid.push_back({d * cw - dx / k, r * ch - dy / k, d * cw + dx / k, r * ch + dy / k});
      }
    // The turned shapes: the points turned by p * pi / 50 about the centre.
    const auto turned = [&](Poly pts) {
      RotatePoints(pts.data(), static_cast<Integer>(pts.size()), C.X, C.Y,
                   z.Percent * 3.14159265358979323846L / 50);
      return pts;
    };
    const Integer a = dx / 2, b = dy / 2;
    // The sweeps: the centre and p points of the arc from twelve o'clock in
    // steps of 3.6 degrees either way, the last one a step short of the end.
    const auto sweep = [&](double sign) {
      const Integer r = static_cast<Integer>(std::ceil(std::sqrt(double(C.X) * C.X + double(C.Y) * C.Y)));
      const double start = -std::numbers::pi / 2, end = sign * z.Percent * std::numbers::pi / 50 + start;
      const double step = (end - start) / z.Percent;
      Poly pts{C};
      for (Integer i = 0; i < z.Percent; ++i)
        pts.push_back({C.X + static_cast<Integer>(std::nearbyint(r * std::cos(start + i * step))),
                       C.Y + static_cast<Integer>(std::nearbyint(r * std::sin(start + i * step)))});
      return pts;
    };
    const struct {
      Integer Type;
      std::vector<Poly> Triangles;  // three points each, or one polygon
      std::vector<TRect> Rects;
    } cases[] = {
        {lkttWipeDiagonalFromTopLeft, {{{0, 0}, {2 * dx, 0}, {0, 2 * dy}}}, {}},
        {lkttWipeDiagonalFromTopRight, {{{w, 0}, {w - 2 * dx, 0}, {w, 2 * dy}}}, {}},
        {lkttWipeDiagonalFromBottomLeft, {{{0, h}, {2 * dx, h}, {0, h - 2 * dy}}}, {}},
        {lkttWipeDiagonalFromBottomRight, {{{w, h}, {w - 2 * dx, h}, {w, h - 2 * dy}}}, {}},
        {lkttDiagonalSweepClockwise, {{{w, 0}, {0, 0}, {w, dy}}, {{w, h}, {0, h}, {0, h - dy}}}, {}},
        {lkttDiagonalSweepCounterClockwise, {{{0, h}, {0, 0}, {dx, h}}, {{w, h}, {w, 0}, {w - dx, 0}}}, {}},
        {lkttStarburstClockwiseFromCenter,
         {{C, {0, h}, {0, h - dy}}, {{0, 0}, {dx, 0}, C}, {{w - dx, h}, C, {w, h}}, {C, {w, 0}, {w, dy}}},
         {}},
        {lkttTriangularShredToTopLeft, {triangleGrid}, {}},
        {lkttRectangularShred, {}, rectGrid},
        {lkttSweepClockwise, {sweep(1)}, {}},
        {lkttSweepCounterClockwise, {sweep(-1)}, {}},
        {lkttRotationalRectangle, {turned({{C.X - a, C.Y - b}, {C.X + a, C.Y - b}, {C.X + a, C.Y + b}, {C.X - a, C.Y + b}})},
         {}},
        {lkttRotationalStar,
         {turned({{C.X - 2 * dx, C.Y},
                  {C.X - dx / 2, C.Y - dy / 2},
                  {C.X, C.Y - 2 * dy},
                  {C.X + dx / 2, C.Y - dy / 2},
                  {C.X + 2 * dx, C.Y},
                  {C.X + dx / 2, C.Y + dy / 2},
                  {C.X, C.Y + 2 * dy},
                  {C.X - dx / 2, C.Y + dy / 2}})},
         {}},
    };
    auto to = Solid(w, h, kToBlue);
    std::vector<Byte*> toRows, wantRows;
    for (const auto& c : cases) {
      auto got = Drawn(c.Type, w, h, z.Percent);
      auto want = Solid(w, h, kFromBlue);
      TLKRegionMask m;
      m.Reset(w, h);
      const bool grid = c.Type == lkttTriangularShredToTopLeft;
      for (const Poly& t : c.Triangles)
        for (std::size_t i = 0; i < t.size(); i += grid ? 3 : t.size())
          m.AddPolygon(t.data() + i, grid ? 3 : static_cast<Integer>(t.size()));
      for (const TRect& r : c.Rects) m.AddRect(r.Left, r.Top, r.Right, r.Bottom);
      m.Blit(LKRowsOf(want.get(), wantRows), LKRowsOf(to.get(), toRows));
      Integer wrong = 0;
      for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x)
          if (IsTo(got.get(), x, y) != IsTo(want.get(), x, y) && wrong++ < 3)
            ADD_FAILURE() << LKTransitionList[c.Type - 1].Name << " at " << z.Percent << " % on " << w << "x" << h
                          << ": pixel " << x << "," << y << (IsTo(want.get(), x, y) ? " not drawn" : " drawn");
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
