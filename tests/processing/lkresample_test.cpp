#include "core/lkresample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "core/lkprocutils.h"
#include "resample_fixtures.h"

using namespace resample_test;

namespace {

// Each test runs on pictures in memory and in temporary files (file storage
// hands out one row at a time, so routines that hold two source rows at once
// break there).
class Resample : public ::testing::TestWithParam<TLKLocation> {
 protected:
  void SetUp() override { guard_ = std::make_unique<StorageGuard>(GetParam()); }
  std::unique_ptr<StorageGuard> guard_;
};

INSTANTIATE_TEST_SUITE_P(Storage, Resample, ::testing::Values(lkMemory, lkFile),
                         [](const auto& info) { return info.param == lkFile ? "File" : "Memory"; });

std::unique_ptr<TLKBitmap> ResampleRow24(const std::vector<int>& reds) {
  return Make24(static_cast<Integer>(reds.size()), 1, [&](Integer x, Integer) {
    const int v = reds[static_cast<size_t>(x)];
    return Rgb(v, v, v);
  });
}

// ---------------------------------------------------------------------------
// Fast linear

TEST_P(Resample, LinearRowsFollowTheWorkedValues) {
  struct Case {
    const char* name;
    std::vector<int> source;
    Integer width;
    std::vector<int> expected;
  } cases[] = {
      // Reduction averages from a pixel's start up to the next one's start;
      // the last destination column takes its single start pixel.
      {"reduce 4 to 2", {10, 20, 60, 100}, 2, {30, 60}},
      {"enlarge 2 to 4", {100, 200}, 4, {100, 150, 200, 200}},
      {"enlarge 2 to 4 falling", {200, 100}, 4, {200, 150, 100, 100}},
      // 2 -> 3: fraction 2/3 of a falling step rounds toward the smaller
      // value: 200 + floor(-66.67) = 133.
      {"inexact fraction floors", {200, 100}, 3, {200, 133, 100}},
      {"one pixel to five", {77}, 5, {77, 77, 77, 77, 77}},
      {"five pixels to one", {9, 50, 50, 50, 50}, 1, {9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = ResampleRow24(c.source);
    TLKBitmap dst(c.width, 1, lk24RGB);
    _ResampleLinearEx(src.get(), &dst);
    EXPECT_EQ(RedRow(dst, 0), c.expected);
  }
}

TEST_P(Resample, LinearKeptWidthSoftensWhileHeightGrows) {
  // 4 x 4 to 4 x 8: each column averages itself and its right neighbour.
  auto src = Make24(4, 4, [](Integer x, Integer) { return Rgb(x * 40, 0, 0); });
  TLKBitmap dst(4, 8, lk24RGB);
  _ResampleLinearEx(src.get(), &dst);
  for (Integer y = 0; y < 8; ++y) EXPECT_EQ(RedRow(dst, y), (std::vector<int>{20, 60, 100, 120})) << y;
}

TEST_P(Resample, LinearVerticalFarRowStaysInsideThePicture) {
  // 1 x 2 to 1 x 4: row 2 starts on the last source row without being the
  // last destination row; its far neighbour is that row again.
  auto src = Make24(1, 2, [](Integer, Integer y) { return Rgb(y ? 200 : 100, 0, 0); });
  TLKBitmap dst(1, 4, lk24RGB);
  _ResampleLinearEx(src.get(), &dst);
  std::vector<int> column;
  for (Integer y = 0; y < 4; ++y) column.push_back(At(dst, 0, y).r);
  EXPECT_EQ(column, (std::vector<int>{100, 150, 200, 200}));
}

TEST_P(Resample, LinearRunsPastTheReciprocalsReachDivideExactly) {
  // 8200 pixels into 2: destination pixel 0 averages source pixels 0..4100,
  // a run longer than the exact reciprocals cover, on either axis; pixel 1
  // takes pixel 4100 alone. Odd pixels hold 200, 100, 50: 2050 of the 4101.
  constexpr Integer kLong = 8200;
  const auto colour = [](Integer i) { return i % 2 ? Rgb(200, 100, 50) : Rgb(0, 0, 0); };
  const TRGB mean = Rgb(2050 * 200 / 4101, 2050 * 100 / 4101, 2050 * 50 / 4101);  // 99, 49, 24
  auto row = Make24(kLong, 1, [&](Integer x, Integer) { return colour(x); });
  TLKBitmap narrow(2, 1, lk24RGB);
  _ResampleLinearEx(row.get(), &narrow);
  EXPECT_EQ(At(narrow, 0, 0), mean);
  EXPECT_EQ(At(narrow, 1, 0), Rgb(0, 0, 0));

  auto column = Make24(1, kLong, [&](Integer, Integer y) { return colour(y); });
  TLKBitmap low(1, 2, lk24RGB);
  _ResampleLinearEx(column.get(), &low);
  EXPECT_EQ(At(low, 0, 0), mean);
  EXPECT_EQ(At(low, 0, 1), Rgb(0, 0, 0));
}

TEST_P(Resample, LinearRunPastSixteenInTheFirstColumnOnly) {
  // 40 pixels into 2: pixel 0 averages pixels 0..20 (21 of them, more than
  // the eight-row vector road takes), pixel 1 takes pixel 20 alone.
  std::vector<int> source;
  for (int x = 0; x < 40; ++x) source.push_back(x * 5);
  auto src = ResampleRow24(source);
  TLKBitmap dst(2, 1, lk24RGB);
  _ResampleLinearEx(src.get(), &dst);
  EXPECT_EQ(RedRow(dst, 0), (std::vector<int>{50, 100}));
}

TEST_P(Resample, LinearProgressReportsEverySourceRowThenEveryDestinationRow) {
  // 9 x 7 into 4 x 13: Trunc(i x 100 / (7 + 13 + 0.5)) after each of the 7
  // rows of the horizontal pass, then after each of the 13 of the vertical.
  // All three linear forms alike.
  auto colour = Make24(9, 7, [](Integer x, Integer y) { return Rgb(x * 25, y * 30, 200); });
  auto grey = Make8(9, 7, [](Integer x, Integer y) { return x * 25 + y; });
  auto bits = Make1(9, 7, [](Integer x, Integer y) { return (x + y) % 2 == 0; });
  TLKBitmap d24(4, 13, lk24RGB), d8(4, 13, lk8g), d1(4, 13, lk24RGB);
  std::vector<Integer> expected;
  for (Integer i = 0; i < 7 + 13; ++i) expected.push_back(LKTrunc(i * 100.0 / 20.5));
  const std::pair<const char*, std::function<void(const TLKProgressEvent&)>> forms[] = {
      {"24-bit", [&](const TLKProgressEvent& p) { _ResampleLinearEx(colour.get(), &d24, p); }},
      {"alpha", [&](const TLKProgressEvent& p) { _ResampleLinearAlpha(grey.get(), &d8, p); }},
      {"1-bit", [&](const TLKProgressEvent& p) { _ResampleLinear1BitEx(bits.get(), &d1, p); }},
  };
  for (const auto& [name, run] : forms) {
    SCOPED_TRACE(name);
    std::vector<Integer> seen;
    run([&](TObject*, Integer per) { seen.push_back(per); });
    EXPECT_EQ(seen, expected);
  }
}

TEST_P(Resample, LinearEqualSizesCopy) {
  auto src = Make24(5, 3, [](Integer x, Integer y) { return Rgb(x * 50, y * 80, x * y * 7); });
  TLKBitmap dst(5, 3, lk24RGB);
  _ResampleLinearEx(src.get(), &dst);
  EXPECT_EQ(Pixels(dst), Pixels(*src));

  auto a = Make8(5, 3, [](Integer x, Integer y) { return x * 13 + y * 31; });
  TLKBitmap ad(5, 3, lk8g);
  _ResampleLinearAlpha(a.get(), &ad);
  EXPECT_EQ(Pixels(ad), Pixels(*a));

  // The 1-bit form leaves a 1-bit copy.
  auto b = Make1(11, 3, [](Integer x, Integer y) { return (x + y) % 3 == 0; });
  TLKBitmap bd(11, 3, lk24RGB);
  _ResampleLinear1BitEx(b.get(), &bd);
  EXPECT_EQ(bd.GetPixelFormat(), lk1g);
  EXPECT_EQ(Pixels(bd), Pixels(*b));
}

TEST_P(Resample, LinearAlphaMatchesTheColourForm) {
  auto grey = Make8(7, 5, [](Integer x, Integer y) { return (x * 37 + y * 11) & 255; });
  auto colour = Make24(7, 5, [](Integer x, Integer y) {
    const int v = (x * 37 + y * 11) & 255;
    return Rgb(v, v, v);
  });
  for (auto [w, h] : {std::pair{3, 9}, std::pair{13, 2}, std::pair{2, 2}}) {
    TLKBitmap g(w, h, lk8g), c(w, h, lk24RGB);
    _ResampleLinearAlpha(grey.get(), &g);
    _ResampleLinearEx(colour.get(), &c);
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) ASSERT_EQ(At8(g, x, y), At(c, x, y).r) << w << "x" << h << " " << x << "," << y;
  }
}

TEST_P(Resample, Linear1BitEnlargesByInterpolation) {
  // Black, white to 4 x 1: the same fractions as the colour form.
  auto src = Make1(2, 1, [](Integer x, Integer) { return x == 1; });
  TLKBitmap dst(4, 1, lk24RGB);
  _ResampleLinear1BitEx(src.get(), &dst);
  EXPECT_EQ(RedRow(dst, 0), (std::vector<int>{0, 127, 255, 255}));
  EXPECT_EQ(At(dst, 1, 0), Rgb(127, 127, 127));

  // Whatever the direction of either axis (unless both shrink), both passes
  // interpolate between a pixel and the next (itself on the last), with
  // 17-bit fractions: worked out here for every destination pixel.
  const auto bit = [](Integer x, Integer y) { return (x * 5 + y * 3) % 7 < 3 || x == y; };
  auto busy = Make1(9, 6, bit);
  const auto axis = [](Integer n, Integer m, Integer i, Integer& p0, Integer& p1, Integer& f) {
    const double pos = i / (static_cast<double>(m) / n);
    p0 = std::min(static_cast<Integer>(pos), n - 1);
    p1 = std::min(p0 + 1, n - 1);
    f = static_cast<Integer>((pos - p0) * 131072);
  };
  const auto lerp = [](Integer a, Integer b, Integer f) { return a + (((b - a) * f) >> 17); };
  for (auto [w2, h2] : {std::pair{20, 13}, std::pair{4, 11}, std::pair{23, 3}, std::pair{9, 14}, std::pair{17, 6},
                        std::pair{9, 3}, std::pair{4, 6}}) {
    TLKBitmap d(w2, h2, lk24RGB);
    _ResampleLinear1BitEx(busy.get(), &d);
    ASSERT_EQ(d.GetPixelFormat(), lk24RGB);
    for (Integer r = 0; r < h2; ++r)
      for (Integer i = 0; i < w2; ++i) {
        Integer x0, x1, fx, y0, y1, fy;
        axis(9, w2, i, x0, x1, fx);
        axis(6, h2, r, y0, y1, fy);
        const auto across = [&](Integer y) { return lerp(bit(x0, y) ? 255 : 0, bit(x1, y) ? 255 : 0, fx); };
        const int v = lerp(across(y0), across(y1), fy);
        ASSERT_EQ(At(d, i, r), Rgb(v, v, v)) << w2 << "x" << h2 << " at " << i << "," << r;
      }
  }
  // Both axes shrinking: the box reduction of the whole picture.
  TLKBitmap both(4, 3, lk24RGB), box(4, 3, lk24RGB);
  _ResampleLinear1BitEx(busy.get(), &both);
  _SubResample1bitFilteredEx(busy.get(), 0, 0, 8, 5, &box);
  EXPECT_EQ(Pixels(both), Pixels(box));
}

// ---------------------------------------------------------------------------
// Area resampling

TEST_P(Resample, AreaReductionIsTheTruncatedBlockMean) {
  const int v[4][4] = {{0, 1, 10, 20}, {2, 4, 30, 41}, {100, 100, 255, 255}, {101, 100, 255, 254}};
  auto src = Make24(4, 4, [&](Integer x, Integer y) { return Rgb(v[y][x], 255 - v[y][x], 7); });
  for (Integer mode : {0, 1}) {
    TLKBitmap dst(2, 2, lk24RGB);
    _LKQResample(src.get(), &dst, mode);
    EXPECT_EQ(RedRow(dst, 0), (std::vector<int>{1, 25})) << mode;       // 7/4, 101/4
    EXPECT_EQ(RedRow(dst, 1), (std::vector<int>{100, 254})) << mode;    // 401/4, 1019/4
    EXPECT_EQ(At(dst, 0, 0).g, 253) << mode;                            // 1013/4
  }
}

TEST_P(Resample, AreaKeepsFlatPicturesAndCopiesAtEqualSize) {
  auto flat = Make24(5, 4, [](Integer, Integer) { return Rgb(201, 3, 77); });
  auto busy = Make24(6, 5, [](Integer x, Integer y) { return Rgb(x * 40, y * 50, (x * y * 9) & 255); });
  for (Integer mode : {0, 1}) {
    for (auto [w, h] : {std::pair{17, 13}, std::pair{3, 2}, std::pair{9, 3}, std::pair{2, 11}, std::pair{1, 1}}) {
      TLKBitmap dst(w, h, lk24RGB);
      _LKQResample(flat.get(), &dst, mode);
      for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x) ASSERT_EQ(At(dst, x, y), Rgb(201, 3, 77)) << mode << " " << w << "x" << h;
    }
    TLKBitmap same(6, 5, lk24RGB);
    _LKQResample(busy.get(), &same, mode);
    EXPECT_EQ(Pixels(same), Pixels(*busy)) << mode;
  }
}

TEST_P(Resample, AreaTallerNotWiderFollowsEachSourcesOwnRows) {
  // Interpolating down the columns keeps copies of the rows it reads. Two
  // ramps in opposite directions, one after the other: each result starts
  // at its own first row and runs the ramp's way, whatever a copy buffer
  // held before.
  auto down = Make24(5, 6, [](Integer, Integer y) { return Rgb(100 + 20 * y, 100 + 20 * y, 100 + 20 * y); });
  auto up = Make24(5, 6, [](Integer, Integer y) { return Rgb(200 - 20 * y, 200 - 20 * y, 200 - 20 * y); });
  for (Integer mode : {0, 1}) {
    for (auto* src : {down.get(), up.get()}) {
      const bool rising = src == down.get();
      TLKBitmap dst(5, 13, lk24RGB);
      _LKQResample(src, &dst, mode);
      const int first = RedRow(dst, 0)[0], last = RedRow(dst, 12)[0];
      EXPECT_NEAR(first, rising ? 100 : 200, 10) << mode;
      EXPECT_NEAR(last, rising ? 200 : 100, 10) << mode;
      for (Integer y = 1; y < 13; ++y) {
        const int above = RedRow(dst, y - 1)[4], here = RedRow(dst, y)[4];
        // Bicubic may overshoot by a step or two at the ends.
        EXPECT_TRUE(rising ? here >= above - 3 : here <= above + 3) << mode << " row " << y << ": " << above << " " << here;
      }
    }
  }
}

TEST_P(Resample, AreaTallerNotWiderIsTheWiderRoadTurned) {
  // Enlarging down the columns and along the rows are the same sums; the
  // column road keeps copies of the rows it reads, the row road reads one
  // row at a time, so the turned result of one is the other's to the bit.
  const auto level = [](Integer x, Integer y) { return (x * 53 + y * y * 31 + (x ^ y) * 17) & 255; };
  auto tall = Make24(5, 7, [&](Integer x, Integer y) { return Rgb(level(x, y), 255 - level(x, y), level(y, x)); });
  auto wide = Make24(7, 5, [&](Integer x, Integer y) { return Rgb(level(y, x), 255 - level(y, x), level(x, y)); });
  for (Integer mode : {0, 1}) {
    TLKBitmap down(5, 16, lk24RGB), across(16, 5, lk24RGB);
    _LKQResample(tall.get(), &down, mode);
    _LKQResample(wide.get(), &across, mode);
    for (Integer y = 0; y < 16; ++y)
      for (Integer x = 0; x < 5; ++x) ASSERT_EQ(At(down, x, y), At(across, y, x)) << mode << " at " << x << "," << y;
  }
}

TEST_P(Resample, AreaAndFreeGivesTheSameResultAndFreesTheSource) {
  // Sources of several MB, so rows go back to the system along the way. The
  // wide ones hold whole 2 MiB pages in every row: a row given back before
  // its last reader shows in the result (only pictures in memory give rows
  // back, so file storage leaves them out).
  struct Case {
    const char* name;
    Integer w, h, w2, h2;
  };
  const Case cases[] = {{"both reduced", 1000, 3000, 900, 2700},
                        {"width enlarged", 1000, 3000, 1300, 2100},
                        {"wide rows reduced", 1400000, 10, 1260000, 8},
                        {"wide rows, height enlarged", 1400000, 5, 1100000, 13}};
  for (const Case& c : cases) {
    if (GetParam() == lkFile && c.h < 100) continue;
    // Filled a row at a time: through the fixtures' callbacks, a call or
    // four for each of these pictures' millions of pixels, making them took
    // most of the test's time.
    auto make = [&] {
      auto bmp = std::make_unique<TLKBitmap>(c.w, c.h, lk24RGB);
      for (Integer y = 0; y < c.h; ++y) {
        auto* row = static_cast<TRGB*>(bmp->GetScanLine(y));
        for (Integer x = 0; x < c.w; ++x)
          row[x] = TRGB{Byte((x * y) >> 5), Byte((x + y * 3) & 255), Byte((x * 7) ^ y)};
      }
      bmp->FreeAllMaps();
      return bmp;
    };
    auto keep = make();
    for (Integer mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (mode ? " bicubic" : " bilinear"));
      TLKBitmap want(c.w2, c.h2, lk24RGB), got(c.w2, c.h2, lk24RGB);
      _LKQResample(keep.get(), &want, mode);
      auto src = make();
      LKQResampleAndFree(src.get(), &got, mode);
      EXPECT_TRUE(src->IsEmpty());
      EXPECT_EQ(Pixels(got), Pixels(want));
    }
  }
}

// The area resampler worked out from its rules, slowly: each destination
// pixel sums, over every source pixel its block overlaps, the overlap's
// width times height times the value at the overlap's far corner, and
// divides by the block's area. A piece ends at its source pixel's far edge
// (fraction 1) or inside it, at the block's edge.
struct AreaPiece {
  double size;
  Integer src;
  double frac;
};
std::vector<std::vector<AreaPiece>> AreaPiecesOf(Integer n, Integer m) {
  const double b = static_cast<double>(n) / m;
  std::vector<std::vector<AreaPiece>> blocks(static_cast<size_t>(m));
  for (Integer k = 0; k < m; ++k) {
    const double d0 = b * k, d1 = b * (k + 1);
    for (Integer x = 0; x < n; ++x) {
      const double lo = std::max<double>(x, d0), hi = std::min<double>(x + 1, d1);
      if (hi - lo <= 1e-9) continue;
      blocks[static_cast<size_t>(k)].push_back({hi - lo, x, x + 1 <= d1 + 1e-9 ? 1.0 : d1 - x});
    }
  }
  return blocks;
}

std::vector<Byte> AreaTheSlowWay(TLKBitmap& src, Integer w2, Integer h2, Integer mode) {
  const Integer w = src.GetWidth(), h = src.GetHeight();
  const double bx = static_cast<double>(w) / w2, by = static_cast<double>(h) / h2;
  const bool ix = bx < 1, iy = by < 1;
  const auto s = [&](Integer x, Integer y, int c) {
    const TRGB p = At(src, std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
    return static_cast<double>(c == 0 ? p.b : c == 1 ? p.g : p.r);
  };
  // Neighbour i (-1 .. 2) of pixel x on an axis of n: the edge repeats, and
  // x + 2 is x + 1's own neighbour once x + 1 is the last pixel.
  const auto nb = [](Integer x, Integer i, Integer n) {
    if (i == -1) return x > 0 ? x - 1 : x;
    const Integer p1 = x < n - 1 ? x + 1 : x;
    if (i == 1) return p1;
    if (i == 2) return x + 1 < n - 1 ? x + 2 : p1;
    return x;
  };
  const auto cubic = [](double t, double pm1, double p0, double p1, double p2) {
    const double a = std::fabs(t + 1), b = std::fabs(t), e = std::fabs(t - 1), g = std::fabs(t - 2);
    const double v = pm1 * (-a * a * a + 5 * a * a - 8 * a + 4) + p0 * (b * b * b - 2 * b * b + 1) +
                     p1 * (e * e * e - 2 * e * e + 1) + p2 * (-g * g * g + 5 * g * g - 8 * g + 4);
    return std::clamp(v, 0.0, 255.0);
  };
  const auto value = [&](Integer x, Integer y, double L, double K, int c) {
    if (mode == 0) {
      const auto row = [&](Integer r) { return ix ? (1 - L) * s(x, r, c) + L * s(nb(x, 1, w), r, c) : s(x, r, c); };
      return iy ? (1 - K) * row(y) + K * row(nb(y, 1, h)) : row(y);
    }
    const auto row = [&](Integer r) {
      if (!ix) return s(x, r, c);
      const double v = cubic(L, s(nb(x, -1, w), r, c), s(x, r, c), s(nb(x, 1, w), r, c), s(nb(x, 2, w), r, c));
      return iy ? std::trunc(v) : v;
    };
    return iy ? cubic(K, row(nb(y, -1, h)), row(y), row(nb(y, 1, h)), row(nb(y, 2, h))) : row(y);
  };
  const auto xs = AreaPiecesOf(w, w2), ys = AreaPiecesOf(h, h2);
  std::vector<Byte> out;
  for (Integer r = 0; r < h2; ++r)
    for (Integer k = 0; k < w2; ++k)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (const AreaPiece& px : xs[static_cast<size_t>(k)])
          for (const AreaPiece& py : ys[static_cast<size_t>(r)])
            sum += px.size * py.size * value(px.src, py.src, px.frac, py.frac, c);
        out.push_back(static_cast<Byte>(std::clamp(LKTrunc(sum / (bx * by) + 1e-7), 0, 255)));
      }
  return out;
}

TEST_P(Resample, AreaMatchesThePiecesWorkedOutOnEveryAxisKind) {
  // A busy picture, so that every neighbour, fraction and piece shows; the
  // sizes give each interpolation case, blocks that do not meet source
  // edges, and enlargements past the second-last pixel (the edge rules).
  const auto level = [](Integer x, Integer y, Integer c) { return (x * 71 + y * 43 + c * 97 + x * y * 13) % 251; };
  auto busy = Make24(6, 5, [&](Integer x, Integer y) { return Rgb(level(x, y, 0), level(x, y, 1), level(x, y, 2)); });
  // Hard edges, where the cubic overshoots both ends.
  auto edges = Make24(6, 5, [](Integer x, Integer y) {
    const int v = (x + y / 2) % 3 ? 254 : 1;
    return Rgb(v, 255 - v, x == 2 ? 255 : 0);
  });
  for (TLKBitmap* src : {busy.get(), edges.get()})
  for (Integer mode : {0, 1})
    for (auto [w2, h2] : {std::pair{13, 11}, std::pair{14, 3}, std::pair{4, 12}, std::pair{4, 3}, std::pair{9, 5}}) {
      SCOPED_TRACE((src == edges.get() ? "edges " : "busy ") + std::string(mode ? "bicubic " : "bilinear ") +
                   std::to_string(w2) + "x" + std::to_string(h2));
      TLKBitmap dst(w2, h2, lk24RGB);
      _LKQResample(src, &dst, mode);
      const std::vector<Byte> want = AreaTheSlowWay(*src, w2, h2, mode);
      std::vector<Byte> got;
      for (Integer y = 0; y < h2; ++y) {
        const auto* row = static_cast<const Byte*>(dst.GetScanLine(y));
        got.insert(got.end(), row, row + w2 * 3);
      }
      Integer off = 0, apart = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        off += got[i] != want[i];
        apart += std::abs(got[i] - want[i]) > 1;
      }
      EXPECT_EQ(apart, 0);
      EXPECT_EQ(off, 0);
    }
}

TEST_P(Resample, OnePixelWideOrHighSourcesAreResampled) {
  // A flat source one pixel wide, one pixel high or a single pixel gives a
  // flat result of its colour in every road (the 1-bit ones: all set gives
  // white), the destination's former bytes all replaced.
  struct Road {
    const char* name;
    TLKPixelFormat from;
    std::function<void(TLKBitmap&, TLKBitmap&)> call;
  };
  const Road roads[] = {
      {"linear", lk24RGB, [](TLKBitmap& s, TLKBitmap& d) { _ResampleLinearEx(&s, &d); }},
      {"area bilinear", lk24RGB, [](TLKBitmap& s, TLKBitmap& d) { _LKQResample(&s, &d, 0); }},
      {"area bicubic", lk24RGB, [](TLKBitmap& s, TLKBitmap& d) { _LKQResample(&s, &d, 1); }},
      {"stretch", lk24RGB, [](TLKBitmap& s, TLKBitmap& d) { _LKBmpStretchEx(&s, &d); }},
      {"1-bit linear", lk1g, [](TLKBitmap& s, TLKBitmap& d) { _ResampleLinear1BitEx(&s, &d); }},
      {"1-bit box", lk1g, [](TLKBitmap& s, TLKBitmap& d) {
         _SubResample1bitFilteredEx(&s, 0, 0, s.GetWidth() - 1, s.GetHeight() - 1, &d);
       }},
  };
  for (const Road& road : roads)
    for (auto [w, h, w2, h2] : {std::array{1, 5, 3, 2}, std::array{5, 1, 2, 3}, std::array{1, 1, 2, 2},
                                std::array{1, 4, 1, 2}, std::array{4, 1, 2, 1}}) {
      SCOPED_TRACE(std::string(road.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " to " +
                   std::to_string(w2) + "x" + std::to_string(h2));
      auto src = road.from == lk1g ? Make1(w, h, [](Integer, Integer) { return true; })
                                   : Make24(w, h, [](Integer, Integer) { return Rgb(200, 100, 50); });
      TLKBitmap d(w2, h2, lk24RGB);
      Poison(d, 7);
      road.call(*src, d);
      const TRGB want = road.from == lk1g ? Rgb(255, 255, 255) : Rgb(200, 100, 50);
      for (Integer y = 0; y < h2; ++y)
        for (Integer x = 0; x < w2; ++x) ASSERT_EQ(At(d, x, y), want) << x << "," << y;
    }
}

TEST_P(Resample, AreaHandlesOnePixelSources) {
  auto row = Make24(1, 7, [](Integer, Integer y) { return Rgb(y * 30, 0, 0); });
  auto col = Make24(7, 1, [](Integer x, Integer) { return Rgb(x * 30, 0, 0); });
  for (Integer mode : {0, 1}) {
    TLKBitmap a(5, 20, lk24RGB), b(20, 5, lk24RGB), c(1, 1, lk24RGB);
    _LKQResample(row.get(), &a, mode);
    _LKQResample(col.get(), &b, mode);
    _LKQResample(row.get(), &c, mode);
    EXPECT_EQ(At(a, 0, 0).r, At(a, 4, 0).r);  // one source column: rows stay flat
    EXPECT_LE(At(b, 19, 4).r, 180);
    EXPECT_EQ(At(c, 0, 0).r, 90);  // mean of 0, 30, ..., 180
  }
}

// ---------------------------------------------------------------------------
// Projection

TEST_P(Resample, ProjectionDecidesOnStrictThresholds) {
  struct Case {
    const char* name;
    TRGB dark;  // pixel (0, 1) of the 2 x 2 block (its first column); the rest are (128, 128, 128)
    bool whiteOnBlack;
    bool expectSet;
  } cases[] = {
      {"127 darkens black on white", Rgb(127, 127, 127), false, false},
      {"128 alone stays white", Rgb(128, 128, 128), false, true},
      {"128 alone stays black", Rgb(128, 128, 128), true, false},
      {"129 lights white on black", Rgb(129, 129, 129), true, true},
      {"one channel at 128 decides nothing", Rgb(200, 128, 200), true, false},
      // Every channel is weighed, each strictly.
      {"red at 128 lights nothing", Rgb(128, 200, 200), true, false},
      {"blue at 128 lights nothing", Rgb(200, 200, 128), true, false},
      {"red at 128 darkens nothing", Rgb(128, 100, 100), false, true},
      {"green at 128 darkens nothing", Rgb(100, 128, 100), false, true},
      {"blue at 128 darkens nothing", Rgb(100, 100, 128), false, true},
      {"dark red alone darkens nothing", Rgb(100, 200, 200), false, true},
      {"dark blue alone darkens nothing", Rgb(200, 200, 100), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = Make24(2, 2, [&](Integer x, Integer y) { return x == 0 && y == 1 ? c.dark : Rgb(128, 128, 128); });
    TLKBitmap dst(1, 1, lk24RGB);
    _ResampleProject24Bit(src.get(), &dst, c.whiteOnBlack);
    ASSERT_EQ(dst.GetPixelFormat(), lk1g);
    EXPECT_EQ(dst.GetPixels_lk1g(0, 0), c.expectSet);
  }
}

TEST_P(Resample, ProjectionAndBoxReductionRefuseWhatTheyDoNotTake) {
  // A missing bitmap, the source as its own destination or a source of
  // another format leaves everything as it was.
  auto colour = Make24(4, 4, [](Integer x, Integer y) { return Rgb(x * 60, y * 60, 9); });
  auto grey = Make8(4, 4, [](Integer x, Integer y) { return x * 60 + y; });
  auto bits = Make1(4, 4, [](Integer x, Integer y) { return (x + y) % 2 == 0; });
  const std::vector<Byte> colourBefore = Pixels(*colour), bitsBefore = Pixels(*bits);
  TLKBitmap dst(2, 2, lk24RGB);
  Poison(dst, 7);
  _ResampleProject24Bit(nullptr, &dst, false);
  _ResampleProject24Bit(colour.get(), nullptr, false);
  _ResampleProject24Bit(colour.get(), colour.get(), true);
  _ResampleProject24Bit(grey.get(), &dst, false);
  _ResampleProject1Bit(nullptr, &dst, false);
  _ResampleProject1Bit(bits.get(), nullptr, false);
  _ResampleProject1Bit(bits.get(), bits.get(), true);
  _ResampleProject1Bit(grey.get(), &dst, false);
  _SubResample1bitFilteredEx(nullptr, 0, 0, 3, 3, &dst);
  _SubResample1bitFilteredEx(bits.get(), 0, 0, 3, 3, nullptr);
  _SubResample1bitFilteredEx(bits.get(), 0, 0, 3, 3, bits.get());
  _SubResample1bitFilteredEx(grey.get(), 0, 0, 3, 3, &dst);
  _SubResample1bitFilteredEx(colour.get(), 0, 0, 3, 3, &dst);
  ASSERT_EQ(dst.GetPixelFormat(), lk24RGB);
  EXPECT_EQ(At(dst, 1, 1), Rgb(7, 7, 7));
  EXPECT_EQ(Pixels(*colour), colourBefore);
  EXPECT_EQ(bits->GetPixelFormat(), lk1g);
  EXPECT_EQ(Pixels(*bits), bitsBefore);
}

TEST_P(Resample, LinearAreaAndStretchRefuseWhatTheyDoNotTake) {
  // A missing bitmap, the source as its own destination, a format a
  // routine does not take or an empty picture on either side: the call
  // returns with every bitmap as it was (and the part road writes nothing).
  auto colour = Make24(4, 3, [](Integer x, Integer y) { return Rgb(x * 60, y * 60, 9); });
  auto grey = Make8(4, 3, [](Integer x, Integer y) { return x * 60 + y; });
  auto bits = Make1(5, 3, [](Integer x, Integer y) { return (x + y) % 2 == 0; });
  TLKBitmap emptyColour(0, 0, lk24RGB), emptyBits(0, 0, lk1g), emptyGrey(0, 0, lk8g);
  TLKBitmap* c = colour.get();
  TLKBitmap* g = grey.get();
  TLKBitmap* b = bits.get();
  struct Row {
    const char* name;
    std::function<void(TLKBitmap& dst24, TLKBitmap& dst8)> call;
  };
  const Row rows[] = {
      {"linear, no source", [](TLKBitmap& d, TLKBitmap&) { _ResampleLinearEx(nullptr, &d); }},
      {"linear, no destination", [&](TLKBitmap&, TLKBitmap&) { _ResampleLinearEx(c, nullptr); }},
      {"linear, itself", [&](TLKBitmap&, TLKBitmap&) { _ResampleLinearEx(c, c); }},
      {"linear, grey source", [&](TLKBitmap& d, TLKBitmap&) { _ResampleLinearEx(g, &d); }},
      {"linear, grey destination", [&](TLKBitmap&, TLKBitmap& d8) { _ResampleLinearEx(c, &d8); }},
      {"linear, empty source", [&](TLKBitmap& d, TLKBitmap&) { _ResampleLinearEx(&emptyColour, &d); }},
      {"alpha, no source", [](TLKBitmap&, TLKBitmap& d8) { _ResampleLinearAlpha(nullptr, &d8); }},
      {"alpha, no destination", [&](TLKBitmap&, TLKBitmap&) { _ResampleLinearAlpha(g, nullptr); }},
      {"alpha, itself", [&](TLKBitmap&, TLKBitmap&) { _ResampleLinearAlpha(g, g); }},
      {"alpha, colour source", [&](TLKBitmap&, TLKBitmap& d8) { _ResampleLinearAlpha(c, &d8); }},
      {"alpha, colour destination", [&](TLKBitmap& d, TLKBitmap&) { _ResampleLinearAlpha(g, &d); }},
      {"alpha, empty source", [&](TLKBitmap&, TLKBitmap& d8) { _ResampleLinearAlpha(&emptyGrey, &d8); }},
      {"1-bit, no source", [](TLKBitmap& d, TLKBitmap&) { _ResampleLinear1BitEx(nullptr, &d); }},
      {"1-bit, no destination", [&](TLKBitmap&, TLKBitmap&) { _ResampleLinear1BitEx(b, nullptr); }},
      {"1-bit, itself", [&](TLKBitmap&, TLKBitmap&) { _ResampleLinear1BitEx(b, b); }},
      {"1-bit, grey source", [&](TLKBitmap& d, TLKBitmap&) { _ResampleLinear1BitEx(g, &d); }},
      {"1-bit, grey destination", [&](TLKBitmap&, TLKBitmap& d8) { _ResampleLinear1BitEx(b, &d8); }},
      {"1-bit, empty source", [&](TLKBitmap& d, TLKBitmap&) { _ResampleLinear1BitEx(&emptyBits, &d); }},
      {"area, no source", [](TLKBitmap& d, TLKBitmap&) { _LKQResample(nullptr, &d, 0); }},
      {"area, no destination", [&](TLKBitmap&, TLKBitmap&) { _LKQResample(c, nullptr, 0); }},
      {"area, itself", [&](TLKBitmap&, TLKBitmap&) { _LKQResample(c, c, 1); }},
      {"area, grey source", [&](TLKBitmap& d, TLKBitmap&) { _LKQResample(g, &d, 0); }},
      {"area, grey destination", [&](TLKBitmap&, TLKBitmap& d8) { _LKQResample(c, &d8, 0); }},
      {"area, empty source", [&](TLKBitmap& d, TLKBitmap&) { _LKQResample(&emptyColour, &d, 1); }},
      {"box, empty source", [&](TLKBitmap& d, TLKBitmap&) { _SubResample1bitFilteredEx(&emptyBits, 0, 0, 3, 3, &d); }},
      {"box, block outside", [&](TLKBitmap& d, TLKBitmap&) { _SubResample1bitFilteredEx(b, 6, 0, 9, 2, &d); }},
      {"box, rows outside", [&](TLKBitmap& d, TLKBitmap&) { _SubResample1bitFilteredEx(b, 0, 4, 4, 6, &d); }},
      {"stretch, no source", [](TLKBitmap& d, TLKBitmap&) { _LKBmpStretchEx(nullptr, &d); }},
      {"stretch, no destination", [&](TLKBitmap&, TLKBitmap&) { _LKBmpStretchEx(c, nullptr); }},
      {"stretch, itself", [&](TLKBitmap&, TLKBitmap&) { _LKBmpStretchEx(c, c); }},
      {"stretch, grey into colour", [&](TLKBitmap& d, TLKBitmap&) { _LKBmpStretchEx(g, &d); }},
      {"stretch, empty source", [&](TLKBitmap& d, TLKBitmap&) { _LKBmpStretchEx(&emptyColour, &d); }},
      {"part, empty picture", [&](TLKBitmap& d, TLKBitmap&) {
         LKResampleLinearPart(c, TRect{0, 0, 4, 3}, 0, 5, TRect{0, 0, 6, 5}, [&](Integer y) { return static_cast<Byte*>(d.GetScanLine(y)); });
         LKResampleLinearPart(c, TRect{0, 0, 4, 3}, 6, 0, TRect{0, 0, 6, 5}, [&](Integer y) { return static_cast<Byte*>(d.GetScanLine(y)); });
         LKResampleLinearPart(c, TRect{0, 0, 4, 3}, 6, 5, TRect{2, 0, 2, 5}, [&](Integer y) { return static_cast<Byte*>(d.GetScanLine(y)); });
         LKResampleLinearPart(c, TRect{0, 0, 4, 3}, 6, 5, TRect{0, 3, 6, 3}, [&](Integer y) { return static_cast<Byte*>(d.GetScanLine(y)); });
         LKResampleLinearPart(nullptr, TRect{0, 0, 4, 3}, 6, 5, TRect{0, 0, 6, 5}, [&](Integer y) { return static_cast<Byte*>(d.GetScanLine(y)); });
       }},
      {"part, source rectangle not inside the 4 x 3 picture", [&](TLKBitmap& d, TLKBitmap&) {
         for (const TRect& r : {TRect{-1, 0, 3, 3}, TRect{0, -1, 4, 2}, TRect{1, 0, 5, 3}, TRect{0, 1, 4, 4}})
           LKResampleLinearPart(c, r, 6, 5, TRect{0, 0, 6, 5}, [&](Integer y) { return static_cast<Byte*>(d.GetScanLine(y)); });
       }},
  };
  const std::vector<Byte> colourBefore = Pixels(*colour), greyBefore = Pixels(*grey), bitsBefore = Pixels(*bits);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TLKBitmap d24(6, 5, lk24RGB), d8(6, 5, lk8g);
    Poison(d24, 7);
    Poison(d8, 7);
    const std::vector<Byte> d24Before = Pixels(d24), d8Before = Pixels(d8);
    r.call(d24, d8);
    EXPECT_EQ(d24.GetPixelFormat(), lk24RGB);
    EXPECT_EQ(Pixels(d24), d24Before);
    EXPECT_EQ(Pixels(d8), d8Before);
    EXPECT_EQ(Pixels(*colour), colourBefore);
    EXPECT_EQ(Pixels(*grey), greyBefore);
    ASSERT_EQ(bits->GetPixelFormat(), lk1g);
    EXPECT_EQ(Pixels(*bits), bitsBefore);
  }
}

TEST_P(Resample, ProjectionKeepsThinLinesUpToTheLastRowAndColumn) {
  // A one-pixel black line in the last column and one in the last row of
  // an 8 x 8 page must survive a reduction to 2 x 2.
  auto src = Make1(8, 8, [](Integer x, Integer y) { return x != 7 && y != 7; });
  TLKBitmap dst(2, 2, lk1g);
  _ResampleProject1Bit(src.get(), &dst, false);
  EXPECT_TRUE(dst.GetPixels_lk1g(0, 0));
  EXPECT_FALSE(dst.GetPixels_lk1g(1, 0));
  EXPECT_FALSE(dst.GetPixels_lk1g(0, 1));
  EXPECT_FALSE(dst.GetPixels_lk1g(1, 1));

  // White on black: one white dot anywhere lights its block only.
  auto dots = Make1(9, 6, [](Integer x, Integer y) { return x == 8 && y == 0; });
  TLKBitmap d2(3, 3, lk1g);
  _ResampleProject1Bit(dots.get(), &d2, true);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 3; ++x) EXPECT_EQ(d2.GetPixels_lk1g(x, y), x == 2 && y == 0) << x << "," << y;
}

TEST_P(Resample, ProjectionEnlargesEveryPixel) {
  auto src = Make1(3, 2, [](Integer x, Integer y) { return (x + y) % 2 == 0; });
  TLKBitmap dst(7, 5, lk1g);
  _ResampleProject1Bit(src.get(), &dst, false);
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 7; ++x)
      EXPECT_EQ(dst.GetPixels_lk1g(x, y), src->GetPixels_lk1g(x * 3 / 7, y * 2 / 5)) << x << "," << y;
}

// ---------------------------------------------------------------------------
// 1-bit box reduction

TEST_P(Resample, BoxReductionBlocks) {
  struct Case {
    const char* name;
    Integer setX, setY;
    Integer w, h;
    std::vector<int> expectedRow0;
  } cases[] = {
      // Into 1 x 1 only rows and columns 0..2 are counted.
      {"far corner not counted", 3, 3, 1, 1, {0}},
      {"near corner one of nine", 0, 0, 1, 1, {28}},
      // Into 2 x 2: rows (and columns) 0..1 and 1..3.
      {"shared pixel counted twice", 1, 0, 2, 2, {63, 42}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = Make1(4, 4, [&](Integer x, Integer y) { return x == c.setX && y == c.setY; });
    TLKBitmap dst(c.w, c.h, lk24RGB);
    _SubResample1bitFilteredEx(src.get(), 0, 0, 3, 3, &dst);
    EXPECT_EQ(RedRow(dst, 0), c.expectedRow0);
  }
}

TEST_P(Resample, BoxReductionOfARectangleMatchesItsWorkedBlocks) {
  // A rectangle away from the picture's corner, into sizes whose block
  // widths and heights have fractions (the row end takes half of the whole
  // part of the height, the column end half of the width itself), blocks
  // reaching past the rectangle's last row and column, and the whole
  // picture. Each pixel is 255 x the set pixels of its block div its size.
  const auto bit = [](Integer x, Integer y) { return (x * 7 + y * 5 + x * y) % 5 < 2; };
  auto src = Make1(15, 11, bit);
  struct Case {
    Integer x1, y1, x2, y2, w2, h2;
  } cases[] = {{2, 1, 12, 8, 4, 3}, {3, 2, 13, 9, 7, 2}, {1, 3, 9, 10, 3, 5}, {0, 0, 14, 10, 6, 4},
               {4, 2, 4, 8, 1, 3},  {1, 5, 9, 5, 3, 1},  // a single column, a single row
               {2, 6, 14, 10, 13, 5}};  // blocks of one pixel up to the last row and column
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " into " + std::to_string(c.w2) + "x" +
                 std::to_string(c.h2));
    TLKBitmap dst(c.w2, c.h2, lk24RGB);
    _SubResample1bitFilteredEx(src.get(), c.x1, c.y1, c.x2, c.y2, &dst);
    const double dx = (c.x2 - c.x1 + 1.0) / c.w2, dy = (c.y2 - c.y1 + 1.0) / c.h2;
    for (Integer i = 0; i < c.h2; ++i)
      for (Integer j = 0; j < c.w2; ++j) {
        const Integer ys = std::min(c.y1 + std::max(static_cast<Integer>(i * dy - dy / 2), 0), 10);
        const Integer ye = std::clamp(c.y1 + static_cast<Integer>(i * dy + std::trunc(dy) / 2), ys, 10);
        const Integer xs = std::min(c.x1 + std::max(static_cast<Integer>(j * dx - dx / 2), 0), 14);
        const Integer xe = std::clamp(c.x1 + static_cast<Integer>(j * dx + dx / 2), xs, 14);
        Integer set = 0;
        for (Integer y = ys; y <= ye; ++y)
          for (Integer x = xs; x <= xe; ++x) set += bit(x, y);
        const int v = 255 * set / ((ye - ys + 1) * (xe - xs + 1));
        ASSERT_EQ(At(dst, j, i), Rgb(v, v, v)) << "at " << j << "," << i;
      }
  }
}

TEST_P(Resample, BoxReductionStaysInsideTheSource) {
  // A rectangle reaching past the picture is clamped; blocks never read
  // outside it (the sanitizer build checks the reads).
  auto src = Make1(9, 5, [](Integer, Integer) { return true; });
  TLKBitmap dst(2, 2, lk24RGB);
  Poison(dst, 7);
  _SubResample1bitFilteredEx(src.get(), -5, -5, 100, 100, &dst);
  EXPECT_EQ(At(dst, 1, 1), Rgb(255, 255, 255));
  TLKBitmap untouched(2, 2, lk24RGB);
  Poison(untouched, 7);
  _SubResample1bitFilteredEx(src.get(), 20, 0, 30, 4, &untouched);
  EXPECT_EQ(At(untouched, 0, 0), Rgb(7, 7, 7));
}

// ---------------------------------------------------------------------------
// Nearest-neighbour copy

TEST_P(Resample, StretchCopiesWholePixelsOfEveryFormat) {
  for (TLKPixelFormat f : {lk1g, lk8p, lk8g, lk16g, lk24RGB, lk32f, lkCMYK, lk48RGB, lkCIELab}) {
    SCOPED_TRACE(static_cast<int>(f));
    const Integer bytes = f == lk1g ? 1 : LKPixelFormatBitCount(f) / 8;
    auto src = Make(3, 2, f, [&](Integer x, Integer y, Byte* p) {
      for (Integer i = 0; i < bytes; ++i) p[i] = static_cast<Byte>(1 + x * 10 + y * 100 + i);
      if (f == lk1g) p[0] = (x + y) & 1;
    });
    TLKBitmap dst(2, 3, f);
    _LKBmpStretchEx(src.get(), &dst);
    // Columns 0 and 1 (Trunc(1.5 * 1) = 1); rows 0, 0, 1.
    TLKBitmap expected(2, 3, f);
    const Integer srcRow[3] = {0, 0, 1};
    for (Integer y = 0; y < 3; ++y) {
      auto* e = static_cast<Byte*>(expected.GetScanLine(y));
      std::memset(e, 0, static_cast<size_t>(expected.GetRowLen()));
      const auto* s = static_cast<const Byte*>(src->GetScanLine(srcRow[y]));
      if (f == lk1g) {
        for (Integer x = 0; x < 2; ++x) _SetPixelbw(e, x, static_cast<Integer>(_GetPixelbw(s, x)));
      } else {
        std::memcpy(e, s, static_cast<size_t>(bytes) * 2);
      }
    }
    EXPECT_EQ(Pixels(dst), Pixels(expected));
  }
  // Into a single column and a single row: source columns (rows) Trunc(W /
  // W2 x j), and after each row the progress Trunc(r x 100 / (H2 + 0.5)).
  auto src = Make24(5, 4, [](Integer x, Integer y) { return Rgb(x * 40 + 1, y * 50 + 2, 9); });
  TLKBitmap column(1, 3, lk24RGB), row(8, 1, lk24RGB);
  std::vector<Integer> seen;
  _LKBmpStretchEx(src.get(), &column, [&](TObject*, Integer p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<Integer>{0, 28, 57}));
  for (Integer y = 0; y < 3; ++y) EXPECT_EQ(At(column, 0, y), At(*src, 0, y)) << y;
  _LKBmpStretchEx(src.get(), &row);
  for (Integer x = 0; x < 8; ++x) EXPECT_EQ(At(row, x, 0), At(*src, x * 5 / 8, 0)) << x;
}

TEST_P(Resample, StretchRefusesAnotherDestinationFormat) {
  // Copying 3-byte pixels into an 8-bit destination would overrun its rows.
  auto src = Make24(4, 4, [](Integer, Integer) { return Rgb(1, 2, 3); });
  TLKBitmap dst(16, 16, lk8g);
  Poison(dst, 9);
  _LKBmpStretchEx(src.get(), &dst);
  EXPECT_EQ(At8(dst, 15, 15), 9);
}

TEST(ResampleClassLibrary, StretchOfTBitmaps) {
  TBitmap src(3, 1, pf24bit);
  for (Integer x = 0; x < 3; ++x) src.ScanLine(0)[x * 3] = static_cast<Byte>(10 * (x + 1));
  TBitmap dst(6, 2, pf8bit);
  _LKBmpStretch(&src, &dst);
  ASSERT_EQ(dst.GetPixelFormat(), pf24bit);
  const Byte expected[6] = {10, 10, 20, 20, 30, 30};
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 6; ++x) EXPECT_EQ(dst.ScanLine(y)[x * 3], expected[x]);
}

TEST(ResampleClassLibrary, StretchOfTBitmapsTakesRowsAndColumnsOfEitherFormat) {
  // Destination pixel (j, r) is source pixel (Trunc(W / W2 x j), Trunc(H /
  // H2 x r)); a 1-bit destination gets the black and white colour table,
  // and the change is announced once the pixels are there.
  const auto set = [](Integer x, Integer y) { return (x * 3 + y) % 4 < 2; };
  for (const TPixelFormat f : {pf1bit, pf24bit}) {
    SCOPED_TRACE(f == pf1bit ? "1-bit" : "24-bit");
    TBitmap src(5, 3, f);
    for (Integer y = 0; y < 3; ++y)
      for (Integer x = 0; x < 5; ++x) {
        if (f == pf1bit)
          _SetPixelbw(src.ScanLine(y), x, set(x, y) ? 1 : 0);
        else
          std::memset(src.ScanLine(y) + x * 3, 10 + x * 20 + y * 100, 3);
      }
    const auto pixel = [f](TBitmap& b, Integer x, Integer y) {
      return f == pf1bit ? (_GetPixelbw(b.ScanLine(y), x) ? 1 : 0) : b.ScanLine(y)[x * 3 + 1];
    };
    TBitmap dst(8, 7, pf8bit);
    std::vector<int> seenAtChange;
    dst.OnChange = [&](TObject*) { seenAtChange.push_back(dst.GetPixelFormat() == f ? pixel(dst, 7, 6) : -1); };
    _LKBmpStretch(&src, &dst);
    ASSERT_EQ(dst.GetPixelFormat(), f);
    for (Integer r = 0; r < 7; ++r)
      for (Integer j = 0; j < 8; ++j) ASSERT_EQ(pixel(dst, j, r), pixel(src, j * 5 / 8, r * 3 / 7)) << j << "," << r;
    ASSERT_FALSE(seenAtChange.empty());
    EXPECT_EQ(seenAtChange.back(), pixel(src, 4, 2));
    if (f == pf1bit) {
      TRGBQuad table[2];
      ASSERT_EQ(dst.GetColorTable(0, 2, table), 2);
      EXPECT_EQ(table[0], (TRGBQuad{0, 0, 0, 0}));
      EXPECT_EQ(table[1], (TRGBQuad{255, 255, 255, 0}));
    }
  }
  // A missing bitmap, the source itself, another format or an empty source
  // leave the destination as it was.
  TBitmap grey(4, 4, pf8bit), wide(4, 4, pf24bit), empty(0, 0, pf24bit), dst(3, 3, pf24bit);
  std::memset(dst.ScanLine(1), 7, 9);
  _LKBmpStretch(nullptr, &dst);
  _LKBmpStretch(&wide, nullptr);
  _LKBmpStretch(&wide, &wide);
  _LKBmpStretch(&grey, &dst);
  _LKBmpStretch(&empty, &dst);
  EXPECT_EQ(dst.GetPixelFormat(), pf24bit);
  EXPECT_EQ(dst.ScanLine(1)[4], 7);
}

// ---------------------------------------------------------------------------
// Progress and the source

TEST_P(Resample, ProgressRisesAndSourcesStayUnchanged) {
  auto src = Make24(9, 7, [](Integer x, Integer y) { return Rgb(x * 25, y * 30, 200); });
  const std::vector<Byte> before = Pixels(*src);
  struct Run {
    const char* name;
    std::function<void(const TLKProgressEvent&)> call;
  };
  TLKBitmap d1(4, 13, lk24RGB), d2(13, 4, lk24RGB), d3(3, 3, lk24RGB), d4(20, 2, lk24RGB);
  const Run runs[] = {
      {"linear", [&](const TLKProgressEvent& p) { _ResampleLinearEx(src.get(), &d1, p); }},
      {"area", [&](const TLKProgressEvent& p) { _LKQResample(src.get(), &d2, 1, p); }},
      {"projection", [&](const TLKProgressEvent& p) { _ResampleProject24Bit(src.get(), &d3, false, p); }},
      {"stretch", [&](const TLKProgressEvent& p) { _LKBmpStretchEx(src.get(), &d4, p); }},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    std::vector<Integer> seen;
    run.call([&](TObject*, Integer per) { seen.push_back(per); });
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
    EXPECT_GE(seen.front(), 0);
    EXPECT_LE(seen.back(), 100);
    EXPECT_EQ(Pixels(*src), before);
  }
  EXPECT_TRUE(src->Access.Contains(lkdWrite));  // narrowed sets are given back
}

}  // namespace
