// Red-eye reduction, pattern search and mask outline tracing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/lkprocutils.h"
#include "processing/lkredeye.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

class RedEye : public ::testing::TestWithParam<bool> {};

TEST_P(RedEye, DampsRedPixelsOfTheSelectionOnly) {
  StorageScope storage(GetParam());
  TTestView view(6, 4, lk24RGB);
  TLKBitmap* b = view.GetLKBitmap();
  b->Fill(RGB2TColor(255, 0, 0));
  b->SetPixels_lk24RGB(2, 1, TRGB{100, 100, 100});
  b->SetPixels_lk24RGB(3, 1, TRGB{40, 60, 200});  // blue 40, green 60, red 200
  view.SelectRect(1, 1, 3, 2);
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  std::vector<Integer> progress;
  proc.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
  proc.RemoveRedEyes();
  EXPECT_EQ(b->GetPixels_lk24RGB(1, 1), (TRGB{0, 0, 0}));        // pure red: ratio 127.5, black
  EXPECT_EQ(b->GetPixels_lk24RGB(2, 1), (TRGB{100, 100, 100}));  // grey: ratio 0.5, unchanged
  EXPECT_EQ(b->GetPixels_lk24RGB(0, 1), (TRGB{0, 0, 255}));      // outside the selection
  // t = sqrt(40 / 60) = 0.816; ratio = 200 / 100 * 0.816 = 1.633;
  // l = 1.775 - 1.475 = 0.300; m = 0.090.
  const TRGB p = b->GetPixels_lk24RGB(3, 1);
  EXPECT_EQ(p.r, 18);
  EXPECT_EQ(p.b, 22);
  EXPECT_EQ(p.g, 46);
  EXPECT_EQ(proc.GetUndoCaptions(0), "RemoveRedEyes");
  EXPECT_EQ(progress.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(Storage, RedEye, ::testing::Bool());

// The damping worked out by hand from its formula, pixel by pixel (t from
// blue over green, clamped; ratio of red to green plus blue), on a
// rectangle whose other pixels stay.
TEST(RedEyeRoutine, DampsByTheRatioFormulaInsideTheRectangle) {
  struct Case {
    const char* name;
    TRGB in, out;
  } cases[] = {
      {"strong red: ratio 2, m = 0.025 squared", TRGB{50, 50, 200}, TRGB{25, 38, 0}},
      {"grey: ratio 0.5, unchanged", TRGB{100, 100, 100}, TRGB{100, 100, 100}},
      {"little blue: t clamped to 0.5, ratio 0.6, unchanged", TRGB{20, 80, 120}, TRGB{20, 80, 120}},
      {"no blue: t 0.5, ratio 0.75", TRGB{0, 100, 150}, TRGB{0, 98, 139}},
      {"green 1: t is blue, clamped to 1.5, m 0", TRGB{4, 1, 10}, TRGB{2, 1, 0}},
  };
  const Integer n = static_cast<Integer>(std::size(cases));
  TLKBitmap b(n + 1, 4, lk24RGB);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < n + 1; ++x) b.SetPixels_lk24RGB(x, y, cases[x < n ? x : 0].in);
  std::vector<Integer> progress;
  _LKRemoveRedEyes(&b, 0, 1, n, 3, [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
  for (Integer x = 0; x < n; ++x) {
    EXPECT_EQ(b.GetPixels_lk24RGB(x, 1), cases[x].out) << cases[x].name;
    EXPECT_EQ(b.GetPixels_lk24RGB(x, 2), cases[x].out) << cases[x].name;
    EXPECT_EQ(b.GetPixels_lk24RGB(x, 0), cases[x].in) << cases[x].name;  // above the rectangle
    EXPECT_EQ(b.GetPixels_lk24RGB(x, 3), cases[x].in) << cases[x].name;  // below it
  }
  EXPECT_EQ(b.GetPixels_lk24RGB(n, 1), cases[0].in);  // right of it
  EXPECT_EQ(progress, (std::vector<Integer>{66, 133}));
}

TEST(PatternSearch, FindsACropAndRefusesWhatCannotMatch) {
  TLKBitmap picture(40, 30, lk24RGB);
  UInt64 seed = 12345;  // a picture without repeats
  for (Integer y = 0; y < 30; ++y)
    for (Integer x = 0; x < 40; ++x) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const Byte v = static_cast<Byte>(seed >> 56);
      picture.SetPixels_lk24RGB(x, y, TRGB{v, v, v});
    }
  TLKBitmap pattern(8, 6, lk24RGB);
  picture.CopyRectTo(&pattern, 21, 11, 0, 0, 8, 6);
  TRect r{-1, -1, -1, -1};
  for (Integer steps : {0, 1000, -3}) {  // own size only, also for steps outside 1..M
    TLKBitmap copy;
    copy.Assign(&picture);
    ASSERT_TRUE(LKPatternSearch(&copy, &pattern, r, -1, steps));
    EXPECT_EQ(r, (TRect{21, 11, 29, 17}));
    EXPECT_EQ(copy.GetPixels(21, 11), (TRGB{0, 0, 255}));  // outlined in red
  }
  // Several sizes: the own size still wins.
  ASSERT_TRUE(LKPatternSearch(&picture, &pattern, r, -1, 4));
  EXPECT_EQ(r, (TRect{21, 11, 29, 17}));
  // Nothing above the quality asked for, or a pattern as large as the
  // picture: false, nothing drawn, the rectangle unchanged.
  TLKBitmap white(30, 30, lk24RGB), black(5, 5, lk24RGB);
  white.Fill(RGB2TColor(255, 255, 255));
  black.Fill(0);
  r = TRect{1, 2, 3, 4};
  EXPECT_FALSE(LKPatternSearch(&white, &black, r, 0.5, 0));
  EXPECT_FALSE(LKPatternSearch(&white, &white, r, -1, 0));
  EXPECT_EQ(r, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(white.GetLocation(), lkMemory);
}

Integer Separators(const std::vector<TPoint>& points) {
  return static_cast<Integer>(std::count_if(points.begin(), points.end(), [](const TPoint& p) {
    return p.X == LKVectorSeparator && p.Y == LKVectorSeparator;
  }));
}

TEST(Vectorize, OnePolygonPerOutline) {
  TLKMask mask;
  mask.AllocateBits(10, 8, 1);
  mask.Empty();
  EXPECT_TRUE(LKVectorize(&mask, 0, 0, 9, 7).empty());
  mask.SetPixel(3, 2, 1);
  std::vector<TPoint> one = LKVectorize(&mask, 0, 0, 9, 7);
  ASSERT_GE(one.size(), 2u);
  EXPECT_EQ(Separators(one), 1);
  EXPECT_EQ(one[0].X, LKVectorSeparator);
  for (size_t i = 1; i < one.size(); ++i) {
    EXPECT_GE(one[i].X, 2);
    EXPECT_LE(one[i].X, 4);
    EXPECT_GE(one[i].Y, 1);
    EXPECT_LE(one[i].Y, 3);
  }
  // Two blobs apart give two polygons; a rectangle limited to one of them
  // gives one.
  for (Integer y = 4; y <= 6; ++y)
    for (Integer x = 6; x <= 8; ++x) mask.SetPixel(x, y, 1);
  EXPECT_EQ(Separators(LKVectorize(&mask, 0, 0, 9, 7)), 2);
  const std::vector<TPoint> block = LKVectorize(&mask, 5, 3, 100, 100);
  ASSERT_EQ(Separators(block), 1);
  // The outline runs through the block's corner pixels.
  const std::vector<TPoint> corners(block.begin() + 1, block.end());
  for (TPoint c : {TPoint{6, 4}, TPoint{8, 4}, TPoint{8, 6}, TPoint{6, 6}})
    EXPECT_NE(std::find(corners.begin(), corners.end(), c), corners.end()) << c.X << "," << c.Y;
}

// The tracing grid (16 bytes per mask pixel) is asked of the allocation
// gate: a rectangle whose grid passes the limit traces nothing, a smaller
// one of the same mask still traces.
TEST(Vectorize, GridPastTheAllocationLimitTracesNothing) {
  TLKMask mask;
  mask.AllocateBits(300, 300, 1);
  mask.Fill(255);
  const AllocationLimitScope limit(1 << 20);
  EXPECT_TRUE(LKVectorize(&mask, 0, 0, 299, 299).empty());  // a grid of 1204 x 1204
  EXPECT_EQ(Separators(LKVectorize(&mask, 0, 0, 99, 99)), 1);
}

// Many small outlines: one polygon each, found without searching the grid
// from its start again for every outline.
TEST(Vectorize, ManyOutlinesInOnePass) {
  TLKMask mask;
  mask.AllocateBits(400, 400, 1);
  mask.Empty();
  for (Integer y = 0; y < 400; y += 2)
    for (Integer x = 0; x < 400; x += 2) mask.SetPixel(x, y, 1);
  mask.SyncRect();
  const auto started = std::chrono::steady_clock::now();
  const std::vector<TPoint> points = LKVectorize(&mask, 0, 0, 399, 399);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  EXPECT_EQ(Separators(points), 200 * 200);
  // The outlines come in row order of their first cells.
  ASSERT_GE(points.size(), 2u);
  EXPECT_EQ(points[1], (TPoint{0, 0}));
}

TEST(Vectorize, ChainReduction) {
  TLKChainCode c;
  for (char ch : std::string("0000666222711")) c.Append(ch);
  EXPECT_EQ(c.Reduced().Text(), "0711");
}

}  // namespace
