// Bars and shredded transitions at the edges of their phases: bars that
// snap shut when less than the period is missing, the last bands of frames
// one row or column past a whole period, and the ragged bands of the
// shredded family held to their rows and to the jitter's amplitude (with a
// fixed seed, so every run draws the same bands).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics.h"
#include "processing/lktransitions.h"
#include "processing/lkxtratransitions.h"
#include "tests/processing/xtratransition_fixtures.h"

namespace xtratransition_bands_test {

using xtratransition_fixtures::kFromBlue;
using xtratransition_fixtures::kToBlue;
using xtratransition_fixtures::Drawn;
using xtratransition_fixtures::Solid;


bool IsTo(TBitmap* B, Integer X, Integer Y) { return B->ScanLine(Y)[X * 3] == kToBlue; }

// Bands 5 pixels wide every 10: k = 2 on all these frames. On 21 x 135 at
// 47 % the bars reach X = 20, less than k short of 21, and snap shut; on
// 22 x 135 at 45 % they reach 20, exactly k short, and stay. 200 x 101 and
// 201 x 100 at 70 % are in the second phase, one row or column past a whole
// period.
TEST(XtraTransitionBands, BarsSnapShutAndCoverTheLastBand) {
  const auto rowBand = [](Integer y) { return y % 10 < 5; };
  const auto colBand = [](Integer x) { return x % 10 < 5; };
  struct Case {
    Integer Type, W, H, Percent;
    std::function<bool(Integer, Integer)> Drawn;
  } cases[] = {
      {lkttBarsInFromLeft, 21, 135, 47, [=](Integer, Integer y) { return rowBand(y); }},
      {lkttBarsInFromLeft, 22, 135, 45, [=](Integer x, Integer y) { return rowBand(y) && x < 20; }},
      {lkttBarsFromTop, 135, 21, 47, [=](Integer x, Integer) { return colBand(x); }},
      {lkttBarsFromTop, 135, 22, 45, [=](Integer x, Integer y) { return colBand(x) && y < 20; }},
      // Second phase: X = 280 (rows), Y = 140 (columns).
      {lkttBarsInFromLeft, 200, 101, 70, [=](Integer x, Integer y) { return rowBand(y) || x < 80; }},
      {lkttBarsFromTop, 201, 100, 70, [=](Integer x, Integer y) { return colBand(x) || y < 40; }},
      {lkttBarsFromBottom, 201, 100, 70, [=](Integer x, Integer y) { return colBand(x) || y >= 60; }},
  };
  for (const Case& c : cases) {
    auto frame = Drawn(c.Type, c.W, c.H, c.Percent);
    Integer wrong = 0;
    for (Integer y = 0; y < c.H; ++y)
      for (Integer x = 0; x < c.W; ++x)
        if (IsTo(frame.get(), x, y) != c.Drawn(x, y) && wrong++ < 3)
          ADD_FAILURE() << LKTransitionList[c.Type - 1].Name << " at " << c.Percent << " % on " << c.W << "x" << c.H
                        << ": pixel " << x << "," << y << (c.Drawn(x, y) ? " not drawn" : " drawn");
  }
}

// Along each line across the bands (a row for the bands from the left or
// right, a column for those from the top or bottom), the drawn pixels run
// from the starting edge to the line's edge.
struct Lines {
  std::vector<Integer> Edge;  // drawn length of each line
  bool Contiguous = true;
};

Lines Measure(TBitmap* f, bool rows, bool fromStart) {
  Lines l;
  const Integer n = rows ? f->GetHeight() : f->GetWidth(), len = rows ? f->GetWidth() : f->GetHeight();
  for (Integer a = 0; a < n; ++a) {
    Integer count = 0;
    for (Integer b = 0; b < len; ++b) count += IsTo(f, rows ? b : a, rows ? a : b);
    for (Integer b = 0; b < len; ++b) {
      const Integer pos = fromStart ? b : len - 1 - b;
      if (IsTo(f, rows ? pos : a, rows ? a : pos) != (b < count)) l.Contiguous = false;
    }
    l.Edge.push_back(count);
  }
  return l;
}

// Bands start every 5 lines and are 5 + (lines mod 5) deep, so a line is
// covered by one or two bands; the line 4 past a band's start by that band
// alone. Each band's edge lies within the jitter (amplitude w div 7 or
// h div 7) of the nominal edge, on either side, and a line covered by two
// bands reaches the further of their edges.
TEST(XtraTransitionBands, ShreddedBandsStayWithinTheirJitter) {
  struct Case {
    Integer Type, W, H, Percent;
    bool Rows, FromStart;
  } cases[] = {
      {lkttShreddedFromLeft, 200, 104, 30, true, true},  {lkttShreddedFromRight, 200, 100, 40, true, false},
      {lkttShreddedFromTop, 104, 200, 30, false, true},  {lkttShreddedFromBottom, 100, 200, 40, false, false},
      {lkttShreddedFromTop, 200, 104, 30, false, true},
  };
  LKTransitionRandomSeed(20261215);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << LKTransitionList[c.Type - 1].Name << " " << c.W << "x" << c.H);
    Integer widest = 0;
    bool below = false, above = false;
    for (Integer call = 0; call < 16; ++call) {
      auto frame = Drawn(c.Type, c.W, c.H, c.Percent);
      const Lines l = Measure(frame.get(), c.Rows, c.FromStart);
      ASSERT_TRUE(l.Contiguous);
      const Integer across = c.Rows ? c.W : c.H, lines = c.Rows ? c.H : c.W;
      const Integer longer = std::max(c.W, c.H);
      const Integer d = static_cast<Integer>((static_cast<Int64>(longer) * c.Percent + 50) / 100);
      const Integer nominal = c.W >= c.H ? (c.Rows ? d : (d * c.H + c.W / 2) / c.W)
                                         : (c.Rows ? (d * c.W + c.H / 2) / c.H : d);
      const Integer amp = across / 7, deep = 5 + lines % 5;
      std::vector<Integer> band;
      for (Integer o = 0; o + 4 < lines; o += 5) band.push_back(l.Edge[static_cast<size_t>(o + 4)]);
      for (const Integer e : band) {
        ASSERT_LE(std::abs(e - nominal), amp - 1) << "band edge " << e << ", nominal " << nominal;
        widest = std::max(widest, std::abs(e - nominal) * 100 / amp);
        below |= e < nominal, above |= e > nominal;
      }
      for (Integer a = 0; a < lines; ++a) {
        Integer want = -1;
        bool known = true;
        for (Integer o = 0; o < lines; o += 5)
          if (a >= o && a < o + deep) {
            if (o / 5 >= static_cast<Integer>(band.size())) known = false;
            else want = std::max(want, band[static_cast<size_t>(o / 5)]);
          }
        if (known) ASSERT_EQ(l.Edge[static_cast<size_t>(a)], want) << "line " << a;
      }
    }
    // The jitter reaches both sides and nearly its full amplitude.
    EXPECT_TRUE(below && above);
    EXPECT_GE(widest, 86);
  }
}

// Shredded out from the centre stays in the middle: the edges of the frame
// are never drawn at 30 %.
TEST(XtraTransitionBands, ShreddedFromTheCentreLeavesTheEdges) {
  LKTransitionRandomSeed(7);
  for (const Integer type : {lkttShreddedOutFromVerticalCenter, lkttShreddedOutFromHorizon}) {
    SCOPED_TRACE(LKTransitionList[type - 1].Name);
    auto frame = Drawn(type, 200, 100, 30);
    Integer drawn = 0;
    for (Integer y = 0; y < 100; ++y)
      for (Integer x = 0; x < 200; ++x) {
        const bool edge = type == lkttShreddedOutFromVerticalCenter ? (x < 30 || x >= 170) : (y < 15 || y >= 85);
        if (edge) ASSERT_FALSE(IsTo(frame.get(), x, y)) << x << "," << y;
        drawn += IsTo(frame.get(), x, y);
      }
    EXPECT_GT(drawn, 0);
  }
}

}  // namespace xtratransition_bands_test
