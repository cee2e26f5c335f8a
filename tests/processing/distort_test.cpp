// Bump mapping, lens and wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

#include "processing/lkdistort.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

bool Same(TLKBitmap& a, TLKBitmap& b) {
  for (Integer y = 0; y < a.GetHeight(); ++y)
    for (Integer x = 0; x < a.GetWidth(); ++x)
      if (!(a.GetPixels(x, y) == b.GetPixels(x, y))) return false;
  return true;
}

class Distort : public ::testing::TestWithParam<bool> {};

TEST_P(Distort, BumpMapLightSpot) {
  StorageScope storage(GetParam());
  TLKBitmap b(60, 20, lk24RGB);
  b.Fill(RGB2TColor(90, 90, 90));
  TLKBitmap flat;
  flat.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.BumpMapping(30, 10, 10, 10, 100, TRGB{255, 255, 255});
  EXPECT_TRUE(Same(b, flat));  // everything of the picture kept, no light
  EXPECT_EQ(proc.GetUndoCaptions(0), "BumpMapping");
  proc.BumpMapping(30, 10, 0, 10, 0, TRGB{255, 255, 255});
  EXPECT_TRUE(Same(b, flat));  // no radius
  proc.BumpMapping(30, 10, 10, 10, 0, TRGB{255, 255, 255});
  EXPECT_EQ(b.GetPixels(30, 10), (TRGB{255, 255, 255}));
  EXPECT_EQ(b.GetPixels(40, 10), (TRGB{0, 0, 0}));
  EXPECT_EQ(b.GetPixels(55, 10), (TRGB{0, 0, 0}));
  EXPECT_EQ(b.GetPixels(20, 10), (TRGB{2, 2, 2}));  // u clamped to 255: table entry 2
  EXPECT_EQ(b.GetPixels(5, 10), (TRGB{2, 2, 2}));
  // An abort flag set before the first row changes nothing.
  b.Assign(&flat);
  std::atomic<bool> abort{true};
  TProgressRec rec;
  rec.AbortFlag = &abort;
  _BumpMapping(&b, 30, 10, 10, 10, 0, TRGB{255, 255, 255}, 0, 0, 60, 20, rec);
  EXPECT_TRUE(Same(b, flat));
}

TEST_P(Distort, LensMagnifiesInsideItsEllipseOnly) {
  StorageScope storage(GetParam());
  TLKBitmap b(40, 30, lk24RGB);
  FillDistinct(&b);
  TLKBitmap original;
  original.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  for (double n : {0.5, 1.0}) {
    proc.Lens(20, 15, 20, 21, n);  // no refraction: nothing moves
    EXPECT_TRUE(Same(b, original));
  }
  proc.Lens(20, 15, 20, 21, 1.8);
  EXPECT_EQ(proc.GetUndoCaptions(0), "Lens");
  EXPECT_FALSE(Same(b, original));
  // Area columns 10..29, rows 5..24: its corners and everything outside
  // stay.
  for (auto [x, y] : {std::pair{10, 5}, std::pair{29, 5}, std::pair{10, 24}, std::pair{29, 24},
                      std::pair{9, 15}, std::pair{30, 15}, std::pair{20, 4}, std::pair{20, 25}})
    EXPECT_EQ(b.GetPixels(x, y), original.GetPixels(x, y)) << x << "," << y;
  // An ellipse past the right edge never changes the last column.
  b.Assign(&original);
  proc.Lens(36, 15, 20, 20, 1.5);
  for (Integer y = 0; y < 30; ++y) EXPECT_EQ(b.GetPixels(39, y), original.GetPixels(39, y));
  EXPECT_FALSE(Same(b, original));
}

TEST_P(Distort, LensPixelsFollowTheRefractionFormula) {
  StorageScope storage(GetParam());
  // Lens of 9 x 7 at (10, 8) on 20 x 16: area columns 6..13, rows 5..10,
  // a = 4, b = 3. Inside the ellipse each pixel reads the copy at the
  // refracted place; the rest of the area and the picture stay.
  TLKBitmap b(20, 16, lk24RGB);
  FillDistinct(&b);
  TLKBitmap original;
  original.Assign(&b);
  const double n = 1.6, a = 4, bb = 3;
  const Integer L = 6, T = 5, W = 20, H = 16;
  auto expected = [&](Integer k, Integer i) {
    const double U = k - a + 0.5, V = bb - i - 0.5;
    if (!(bb * bb - bb * bb * U * U / (a * a) > V * V)) return original.GetPixels(L + k, T + i);
    const double z = std::min(a, bb) * std::sqrt(1 - U * U / (a * a) - V * V / (bb * bb));
    const double ax = std::numbers::pi / 2 - std::cos(U / std::sqrt(U * U + z * z));
    const double dx = U - z * std::tan(ax - std::acos(std::sin(ax) / n));
    const double ay = std::numbers::pi / 2 - std::asin(V / std::sqrt(V * V + z * z));
    const double dy = V - z * std::tan(ay - std::acos(std::sin(ay) / n));
    const Integer sx = std::clamp(static_cast<Integer>(std::trunc(a + dx)), 0, W - 1 - L);
    const Integer sy = std::clamp(static_cast<Integer>(std::trunc(bb - dy)), 0, H - 1 - T);
    return original.GetPixels(L + sx, T + sy);
  };
  TProgressRec rec;
  std::vector<Integer> progress;
  rec.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
  _lens(&b, 10, 8, 9, 7, n, rec);
  Integer moved = 0;
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      const bool inArea = x >= L && x < 14 && y >= T && y < 11;
      const TRGB want = inArea ? expected(x - L, y - T) : original.GetPixels(x, y);
      EXPECT_EQ(b.GetPixels(x, y), want) << x << "," << y;
      moved += !(want == original.GetPixels(x, y));
    }
  EXPECT_GT(moved, 10);
  // One report per area column: Trunc((k + 1) x 100 / 8.5).
  EXPECT_EQ(progress, (std::vector<Integer>{11, 23, 35, 47, 58, 70, 82, 94}));
  // Another format is left alone.
  TLKBitmap g(8, 8, lk8g);
  g.Fill(3);
  _lens(&g, 4, 4, 6, 6, 2, rec);
  EXPECT_EQ(PixelBytes(&g, 4, 4), (std::vector<Byte>{3}));
}

TEST_P(Distort, WaveRipplesAboutTheCentre) {
  StorageScope storage(GetParam());
  TLKBitmap b(31, 21, lk24RGB);
  FillDistinct(&b);
  TLKBitmap original;
  original.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.Wave(0, 10, 0, false);
  proc.Wave(5, 0, 0, true);
  EXPECT_TRUE(Same(b, original));
  std::vector<Integer> progress;
  proc.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
  proc.Wave(3, 4, 45, true);
  EXPECT_EQ(proc.GetUndoCaptions(0), "Wave");
  EXPECT_EQ(b.GetPixels(15, 10), original.GetPixels(15, 10));  // the centre keeps its colour
  EXPECT_FALSE(Same(b, original));
  ASSERT_GE(progress.size(), 21u);
  EXPECT_EQ(progress[0], 0);
  EXPECT_LT(progress[20], 100);
  // A shift by a whole amplitude on a flat ring area stays in the picture:
  // a one-pixel-high picture reads no row outside it.
  TLKBitmap line(9, 1, lk24RGB);
  line.Fill(RGB2TColor(200, 200, 200));
  TProgressRec rec;
  _wave(&line, 2, 3, 0, false, rec);
  EXPECT_LE(line.GetPixels(4, 0).r, 200);
}

INSTANTIATE_TEST_SUITE_P(Storage, Distort, ::testing::Bool());

}  // namespace
