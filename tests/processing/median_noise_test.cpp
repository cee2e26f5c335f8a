// Median and Wallis filters; isolated-pixel removal and kFill of 1-bit
// pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "processing/lkbwnoise.h"
#include "processing/lkmedian.h"
#include "core/lkcolorconv.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"
#include "color_fixtures.h"
#include "testview.h"

namespace {

class Median : public ::testing::TestWithParam<bool> {};

TEST_P(Median, KindsOnSmallPictures) {
  StorageScope storage(GetParam());
  // Threshold 0: every middle pixel becomes its nearest-to-mean neighbour;
  // a white speck in black goes.
  TLKBitmap b(9, 7, lk24RGB);
  b.Fill(0);
  b.SetPixels_lk24RGB(4, 3, TRGB{255, 255, 255});
  _LKMedianFilter(&b, 3, 3, 50, 0, 0, 0, mfMedianFilter, {}, nullptr);
  EXPECT_EQ(b.GetPixels(4, 3), (TRGB{0, 0, 0}));
  // A flat picture stays as it is, in every kind but edge extraction.
  for (TLKMedFilType kind : {mfMedianFilter, mfSharpen}) {
    TLKBitmap f(12, 10, lk24RGB);
    f.Fill(RGB2TColor(30, 120, 200));
    _LKMedianFilter(&f, 5, 3, 50, 0, 20, 40, kind, {}, nullptr);
    for (Integer y = 0; y < 10; ++y)
      for (Integer x = 0; x < 12; ++x) ASSERT_EQ(f.GetPixels(x, y), (TRGB{200, 120, 30})) << kind;
  }
  // Edge extraction: black and white only, the outer hh rows and hw columns
  // white.
  TLKBitmap e(16, 12, lk24RGB);
  FillDistinct(&e);
  _LKMedianFilter(&e, 5, 3, 50, 30, 0, 50, mfEdgeExtract, {}, nullptr);
  Integer black = 0;
  for (Integer y = 0; y < 12; ++y)
    for (Integer x = 0; x < 16; ++x) {
      const TRGB p = e.GetPixels(x, y);
      ASSERT_TRUE(p == (TRGB{0, 0, 0}) || p == (TRGB{255, 255, 255}));
      if (x < 2 || x >= 14 || y < 1 || y >= 11) ASSERT_EQ(p.r, 255) << x << "," << y;
      black += p.r == 0;
    }
  EXPECT_GT(black, 0);
}

TEST_P(Median, DegenerateSettingsLeaveThePicture) {
  StorageScope storage(GetParam());
  // A 1-pixel window has no neighbour; sharpness 109 makes the sharpening
  // divide by zero; a window as large as the picture has no middle, however
  // large (its pixel count past the integer range, or rows by the million).
  const struct {
    Integer ww, wh, sharpness;
    TLKMedFilType kind;
  } cases[] = {{1, 1, 0, mfMedianFilter},
               {1, 1, 0, mfEdgeExtract},
               {3, 3, 109, mfSharpen},
               {20, 20, 0, mfMedianFilter},
               {std::numeric_limits<Integer>::max(), std::numeric_limits<Integer>::max(), 0, mfMedianFilter},
               {3, 200000000, 20, mfSharpen}};
  for (const auto& c : cases) {
    TLKBitmap b(10, 8, lk24RGB);
    FillDistinct(&b);
    TLKBitmap before;
    before.Assign(&b);
    _LKMedianFilter(&b, c.ww, c.wh, 50, 10, c.sharpness, 0, c.kind, {}, nullptr);
    for (Integer y = 0; y < 8; ++y)
      for (Integer x = 0; x < 10; ++x) ASSERT_EQ(b.GetPixels(x, y), before.GetPixels(x, y));
  }
}

TEST_P(Median, ComponentFiltersTheWorkingBitmap) {
  StorageScope storage(GetParam());
  // A grey picture is converted to 24 bits first; the speck goes, and the
  // border rows report their progress (row 0: 1; row 6 of 7: 86), the middle
  // rows only at multiples of 10, then the finish reports 100.
  TLKBitmap b(9, 7, lk8g);
  b.Fill(0);
  static_cast<Byte*>(b.GetScanLine(3))[4] = 255;
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  color_test::Events ev;
  ev.Attach(proc);
  proc.MedianFilter(3, 3, 50, 0, 0, 0, mfMedianFilter);
  ASSERT_EQ(b.GetPixelFormat(), lk24RGB);
  EXPECT_EQ(b.GetPixels(4, 3), (TRGB{0, 0, 0}));
  EXPECT_EQ(proc.GetUndoCaptions(0), "MedianFilter");
  EXPECT_EQ(ev.progress, (std::vector<Integer>{1, 86, 100}));
  EXPECT_EQ(ev.finished, 1);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, Median, ::testing::Bool());

TEST(Median, EdgeExtractionFollowsTheWindowMedian) {
  // Small windows rank by sorting, larger ones by the sliding histogram:
  // both must give the median of the window's luminances.
  for (const auto& [ww, wh] : {std::pair{3, 3}, std::pair{7, 5}, std::pair{4, 6}}) {
    TLKBitmap b(23, 19, lk24RGB);
    FillDistinct(&b, 7);
    TLKBitmap src;
    src.Assign(&b);
    const Integer gain = 40, brightness = 60, threshold = 50;
    _LKMedianFilter(&b, ww, wh, brightness, gain, 0, threshold, mfEdgeExtract, {}, nullptr);
    const Integer n = ww * wh, hw = ww / 2, hh = wh / 2;
    const double p4 = gain * 0.5 / (n - 1), offset = (brightness - 50) * 5.1;
    for (Integer y = hh; y < 19 - hh; ++y)
      for (Integer x = hw; x < 23 - hw; ++x) {
        std::vector<Integer> l;
        for (Integer j = y - hh; j <= y + hh; ++j)
          for (Integer i = x - hw; i <= x + hw; ++i) {
            const TRGB c = src.GetPixels(i, j);
            l.push_back((c.r * 54 + c.g * 182 + c.b * 20) >> 8);
          }
        std::sort(l.begin(), l.end());
        const Integer med = l[static_cast<size_t>(n / 2 - 1)];
        const Integer v = std::clamp(LKTrunc((src.GetPixels(x, y).g * n - med * n) * p4 + offset), 0, 255);
        ASSERT_EQ(b.GetPixels(x, y).r, 255 - v >= LKTrunc(threshold * 2.56) ? 255 : 0) << ww << "x" << wh;
      }
  }
}

TEST(Wallis, FlatGreyBinarisedByTargetMean) {
  // Brightness weight 100: L' is the target mean, so 40 gives black and 60
  // white, the last column included.
  for (const auto& [mean, want] : {std::pair{40, Byte{0}}, std::pair{60, Byte{255}}}) {
    TLKBitmap b(30, 25, lk24RGB);
    b.Fill(RGB2TColor(128, 128, 128));
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.WallisFilter(0, 0, mean, 50, 1, 100, 50, true);
    EXPECT_EQ(proc.GetUndoCaptions(0), "WallisFilter");
    for (Integer y = 0; y < 25; ++y)
      for (Integer x = 0; x < 30; ++x) ASSERT_EQ(b.GetPixels(x, y).g, want) << mean << " " << x << "," << y;
  }
  // Without binarising a flat picture keeps its hue.
  TLKBitmap c(12, 10, lk24RGB);
  c.Fill(RGB2TColor(200, 100, 50));
  _LKWallisFilter(&c, 0, 0, 50, 50, 1, 0, 50, false, {}, nullptr);
  const TRGB p = c.GetPixels(5, 5);
  EXPECT_GT(p.r, p.g);
  EXPECT_GT(p.g, p.b);
}


// The filter, written the slow way: each picture pixel's window summed
// whole over the margin grid. Rows and columns of the grid that no window
// centre reaches stay (or turn white when binarised); Unreached marks them.
void WallisTheSlowWay(TLKBitmap& Src, TLKBitmap& out, Integer Wpct, Integer Hpct, Integer Mean, Integer Contrast,
                      Integer Gain, Integer Weight, Integer MaxDev, bool Binarize, std::vector<bool>& Unreached) {
  const Integer W = Src.GetWidth(), H = Src.GetHeight(), M = 15, GW = W + 30, GH = H + 30;
  const double S = std::min(W, H) + 29;
  const Integer winW = std::max(21, LKTrunc(Wpct / 100.0 * S)), winH = std::max(21, LKTrunc(Hpct / 100.0 * S));
  const Integer hw = (winW + 1) / 2, hh = (winH + 1) / 2;
  const auto lightness = [&](Integer c, Integer r) {
    double h, sat, l;
    RGB2HSL(Src.GetPixels(std::clamp(c - M, 0, W - 1), std::clamp(r - M, 0, H - 1)), h, sat, l);
    return l;
  };
  out.Allocate(W, H, lk24RGB);
  Unreached.assign(static_cast<size_t>(W) * H, false);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      const Integer r = y + M, c = x + M;
      TRGB px = Src.GetPixels(x, y);
      if (r < hh || r > GH - 1 - hh || c < hw || c > GW - 1 - hw) {
        Unreached[static_cast<size_t>(y) * W + x] = true;
        out.SetPixels_lk24RGB(x, y, Binarize ? TRGB{255, 255, 255} : px);
        continue;
      }
      long double sum = 0, sum2 = 0;
      for (Integer j = r - hh; j < r - hh + winH; ++j)
        for (Integer i = c - hw; i < c - hw + winW; ++i) {
          const long double l = lightness(i, j);
          sum += l;
          sum2 += l * l;
        }
      const double n = double(winW) * winH, m = double(sum / n);
      const double sigma = std::min(std::sqrt(std::max(double(sum2 / n) - m * m + 1, 0.0)), MaxDev * 6 / 100.0);
      const double sd = Contrast * 3 / 100.0, alpha = Weight / 100.0;
      const double G = Gain * sd / (Gain * sigma + sd + 0.00001);
      double h, sat, l;
      RGB2HSL(px, h, sat, l);
      const double l2 = std::clamp((l - m) * G + (1 - alpha) * m + alpha * Mean / 100.0, 0.0, 1.0);
      if (Binarize) {
        const Byte v = l2 > 0.5 ? 255 : 0;
        px = TRGB{v, v, v};
      } else {
        HSL2RGB(px, h, sat, l2);
      }
      out.SetPixels_lk24RGB(x, y, px);
    }
}

TEST(Wallis, MatchesTheWholeWindowSumsOnATexturedPicture) {
  // A picture with light and dark areas, so that the local deviation and
  // the window's place both show in every output pixel; a picture taller
  // than the window's reach leaves rows the filter never reaches.
  TLKBitmap src(40, 31, lk24RGB);
  for (Integer y = 0; y < 31; ++y)
    for (Integer x = 0; x < 40; ++x)
      src.SetPixels_lk24RGB(x, y, TRGB{Byte((x * 37 + y * 11) % 200 + (x > 20 ? 55 : 0)),
                                        Byte((x * 5 + y * 29) % 180), Byte((x * y * 7) % 160 + 40)});
  struct Case {
    Integer Wpct, Hpct, Mean, Contrast, Gain, Weight, MaxDev;
    bool Binarize;
  } cases[] = {
      {0, 0, 50, 60, 2, 40, 80, false},    // the 21 x 21 window, deviation under its bound
      {60, 45, 45, 30, 1, 60, 90, false},  // a window wider than tall, odd and even sizes
      {0, 70, 55, 70, 3, 20, 70, true},    // a window taller than the margin: unreached rows
      {70, 0, 50, 50, 2, 30, 80, true},    // wider than the margin: unreached columns
  };
  for (const Case& c : cases) {
    TLKBitmap b;
    b.Assign(&src);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.WallisFilter(c.Wpct, c.Hpct, c.Mean, c.Contrast, c.Gain, c.Weight, c.MaxDev, c.Binarize);
    TLKBitmap want;
    std::vector<bool> unreached;
    WallisTheSlowWay(src, want, c.Wpct, c.Hpct, c.Mean, c.Contrast, c.Gain, c.Weight, c.MaxDev, c.Binarize,
                     unreached);
    Integer off = 0, unreachedSeen = 0;
    for (Integer y = 0; y < 31; ++y)
      for (Integer x = 0; x < 40; ++x) {
        const TRGB g = b.GetPixels(x, y), w = want.GetPixels(x, y);
        // The running sums may round a level apart from the whole sums;
        // pixels no window reaches involve no sums and match exactly.
        const bool exact = unreached[static_cast<size_t>(y) * 40 + x];
        unreachedSeen += exact;
        const int tol = exact ? 0 : 1;
        if (std::abs(g.r - w.r) > tol || std::abs(g.g - w.g) > tol || std::abs(g.b - w.b) > tol) ++off;
      }
    EXPECT_EQ(off, 0) << c.Wpct << "% x " << c.Hpct << "%, binarize " << c.Binarize;
    EXPECT_EQ(unreachedSeen > 0, c.Wpct >= 60 || c.Hpct >= 60) << c.Wpct << "% x " << c.Hpct << "%";
  }
}

TEST(IsolatedPixels, CountsOfTheColour) {
  const std::vector<std::string> in = {"#######", "#.##..#", "#######", "#######"};
  struct Case {
    Integer maximum;
    std::vector<std::string> out;
  } cases[] = {
      {0, in},
      {1, {"#######", "####..#", "#######", "#######"}},  // the pair survives 1
      {2, {"#######", "#######", "#######", "#######"}},
  };
  for (const Case& c : cases) {
    TLKBitmap b;
    DrawBits(&b, in);
    _LKRemoveIsolatedPixels1Bit(&b, 0, 0, 7, 4, 1, c.maximum);
    EXPECT_EQ(BitsText(&b), c.out) << c.maximum;
  }
}

TEST(KFill, SpecksAndHolesAndTheBorder) {
  const std::vector<std::string> in = {
      "..........", "..........", "...#......", "..........", "......###.", "......#.#.", "......###.", "#.........",
  };
  struct Case {
    Integer passes;
    std::vector<std::string> out;
  } cases[] = {
      // White is ON: pass 1 (OFF fills) clears the isolated white pixel of
      // the black ring, pass 2 (ON fills) removes the isolated black speck.
      {1, {"..........", "..........", "...#......", "..........", "......###.", "......###.", "......###.", "#........."}},
      {2, {"..........", "..........", "..........", "..........", "......###.", "......###.", "......###.", "#........."}},
  };
  for (const Case& c : cases) {
    TLKBitmap b;
    DrawBits(&b, in);
    _kf_kfill(&b, true, true, c.passes, 3, false);
    EXPECT_EQ(BitsText(&b), c.out) << c.passes;
  }
  // Inverted, black is ON: the black speck goes in pass 1, the hole in 2.
  TLKBitmap b;
  DrawBits(&b, in);
  _kf_kfill(&b, true, true, 1, 3, true);
  EXPECT_EQ(BitsText(&b)[2], "..........");
  EXPECT_EQ(BitsText(&b)[5], "......#.#.");
  // The corner pixel on the border is never changed; huge passes and
  // windows are limited rather than overflowing the markers and tables.
  DrawBits(&b, in);
  _kf_kfill(&b, true, true, 100000, 40, false);
  EXPECT_EQ(BitsText(&b)[7][0], '#');
}

// The ON table's tie: a black pixel with five white ring neighbours (t = 5
// for k = 3) in one run is filled only when exactly two of them are
// corners. A pixel sticking out of a black edge has T, TR, R, BR, B white
// (corners TR and BR): pass 2 fills it. The corner of a black block has TL,
// T, TR, R, BR white (three corners): it stays.
TEST(KFill, FiveOnNeighboursFillOnlyWithTwoCorners) {
  const std::vector<std::string> bump = {"..........", "..........", "..........", "###.......",
                                         "####......", "###.......", "..........", ".........."};
  const std::vector<std::string> block = {"..........", "..........", "..........", "..........",
                                          "####......", "####......", "####......", "####......"};
  struct Case {
    const char* name;
    std::vector<std::string> in, out;
  } cases[] = {
      {"bump", bump, {"..........", "..........", "..........", "###.......", "###.......", "###.......",
                      "..........", ".........."}},
      {"block corner", block, block},
  };
  for (const Case& c : cases) {
    TLKBitmap b;
    DrawBits(&b, c.in);
    _kf_kfill(&b, true, true, 2, 3, false);
    EXPECT_EQ(BitsText(&b), c.out) << c.name;
  }
}

// The kind of the next pass follows the pass before the last one. A white
// line of five on black, without the all-OFF rule: pass 1 (OFF) takes both
// ends (one white neighbour each), pass 2 (ON) fills nothing. Pass 1 filled,
// so pass 3 is OFF and takes the new ends, which it sees black now; it
// filled, pass 4 stays OFF and finds nothing (the last pixel's neighbours
// were filled in a pass of its own kind), pass 5 is ON and finds nothing,
// and the filter stops with the middle pixel left. Taking the kind from the
// last pass makes pass 3 ON and stops with three pixels; switching after
// every pass makes pass 5 OFF, which takes the middle pixel too.
TEST(KFill, KindOfTheNextPassFollowsThePassBeforeTheLast) {
  // '.' is white (ON), '#' black.
  const std::vector<std::string> in = {"#########", "#########", "#########", "##.....##",
                                       "#########", "#########", "#########"};
  const auto with = [](const char* row) {
    std::vector<std::string> out(7, "#########");
    out[3] = row;
    return out;
  };
  struct Case {
    Integer passes;
    std::vector<std::string> out;
  } cases[] = {
      {2, with("###...###")},
      {3, with("####.####")},
      {8, with("####.####")},
  };
  for (const Case& c : cases) {
    TLKBitmap b;
    DrawBits(&b, in);
    _kf_kfill(&b, true, false, c.passes, 3, false);
    EXPECT_EQ(BitsText(&b), c.out) << c.passes;
  }
}

// Windows up to 7: a 5 x 5 hole is the core of a 7 x 7 window whose ring
// is all ON, and fills in the first ON pass; a 5 x 5 window has no core
// that large.
TEST(KFill, WindowsUpToSeven) {
  const std::vector<std::string> in = {
      "###########", "###########", "###########", "###.....###", "###.....###", "###.....###",
      "###.....###", "###.....###", "###########", "###########", "###########",
  };
  const std::vector<std::string> full(11, "###########");
  for (const Integer window : {5, 6, 7}) {
    TLKBitmap b;
    DrawBits(&b, in);
    _kf_kfill(&b, true, true, 2, window, false);
    if (window == 7)
      EXPECT_EQ(BitsText(&b), full);
    else
      EXPECT_NE(BitsText(&b), full) << window;
  }
}

TEST(KFill, ComponentNoiseRemoval) {
  TLKBitmap b(12, 10, lk1g);
  b.Fill(1);
  b.SetPixels_lk1g(5, 5, false);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.RemoveNoise(0, true);
  EXPECT_EQ(proc.GetUndoCount(), 0);
  EXPECT_FALSE(b.GetPixels_lk1g(5, 5));
  proc.RemoveNoise(2, true);
  EXPECT_EQ(proc.GetUndoCaptions(0), "RemoveNoise");
  EXPECT_TRUE(b.GetPixels_lk1g(5, 5));
  proc.RemoveIsolatedPixels(1, 0);
  EXPECT_EQ(proc.GetUndoCount(), 1);
  b.SetPixels_lk1g(3, 3, false);
  proc.RemoveIsolatedPixels(0, 1);
  EXPECT_EQ(proc.GetUndoCaptions(0), "RemoveIsolatedPixels");
  EXPECT_TRUE(b.GetPixels_lk1g(3, 3));
}

}  // namespace
