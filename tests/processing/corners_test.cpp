// Rounded corners, radial stretch and line-field morphing.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "core/lkmath.h"
#include "processing/lkcorners.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

std::vector<Integer> ClearColumns(TLKBitmap& b, Integer y) {
  std::vector<Integer> out;
  for (Integer x = 0; x < b.GetWidth(); ++x)
    if (b.GetAlpha(x, y) == 0) out.push_back(x);
  return out;
}

class Corners : public ::testing::TestWithParam<bool> {};

TEST_P(Corners, RoundImageClearsTheCorners) {
  StorageScope storage(GetParam());
  TLKBitmap b(10, 10, lk24RGB);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.RoundImage(1, 1);
  EXPECT_EQ(proc.GetUndoCaptions(0), "RoundImage");
  EXPECT_EQ(ClearColumns(b, 0), (std::vector<Integer>{0, 1, 8, 9}));
  EXPECT_TRUE(ClearColumns(b, 1).empty());
  EXPECT_TRUE(ClearColumns(b, 9).empty());  // the bottom curve lies below the last row
  EXPECT_FALSE(b.GetAlphaChannel()->GetFull());
  // Larger corners: both top and bottom rounded, the middle untouched.
  TLKBitmap c(40, 30, lk8g);
  _LKRoundImage(&c, 8, 8, {}, nullptr);
  EXPECT_EQ(c.GetAlpha(0, 0), 0);
  EXPECT_EQ(c.GetAlpha(39, 29), 0);
  EXPECT_EQ(c.GetAlpha(0, 29), 0);
  EXPECT_EQ(c.GetAlpha(20, 15), 255);
  EXPECT_EQ(c.GetAlpha(20, 0), 255);
  // Wider than the picture: whole top rows go.
  TLKBitmap d(5, 20, lk24RGB);
  _LKRoundImage(&d, 12, 4, {}, nullptr);
  EXPECT_EQ(ClearColumns(d, 0).size(), 5u);
  // A width or height of 0 does nothing, not even an alpha channel.
  for (const TPoint size : {TPoint{0, 3}, TPoint{3, 0}}) {
    TLKBitmap e(5, 5, lk24RGB);
    _LKRoundImage(&e, size.X, size.Y, {}, nullptr);
    EXPECT_FALSE(e.GetHasAlphaChannel()) << size.X << "," << size.Y;
  }
}

TEST_P(Corners, RadialStretchScalesEachChannel) {
  StorageScope storage(GetParam());
  TLKBitmap b(100, 50, lk24RGB);
  FillDistinct(&b);
  TLKBitmap original;
  original.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.RadialStretch(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1);
  EXPECT_EQ(proc.GetUndoCaptions(0), "RadialStretch");
  for (Integer y = 0; y < 50; y += 7)
    for (Integer x = 0; x < 100; x += 9) ASSERT_EQ(b.GetPixels(x, y), original.GetPixels(x, y));
  // d = 0.5 magnifies red twice about the centre (50, 25); green stays,
  // blue comes from 1.5 times the offset (0 outside the picture).
  proc.RadialStretch(0, 0, 0, 0.5, 0, 0, 0, 1, 0, 0, 0, 1.5);
  EXPECT_EQ(b.GetPixels(60, 25).r, original.GetPixels(55, 25).r);
  EXPECT_EQ(b.GetPixels(60, 25).g, original.GetPixels(60, 25).g);
  EXPECT_EQ(b.GetPixels(60, 25).b, original.GetPixels(65, 25).b);
  EXPECT_EQ(b.GetPixels(99, 0).b, 0);
  // The radius unit is half the shorter side: 25 pixels right of the
  // centre R = 1, so with a = 1, d = 0 the pixel samples the offset itself.
  b.Assign(&original);
  _LKRadialStretch(&b, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, {}, nullptr);
  EXPECT_EQ(b.GetPixels(75, 25), original.GetPixels(75, 25));
  EXPECT_EQ(b.GetPixels(50, 25), original.GetPixels(50, 25));
}

// With a selection the corners of its box are rounded, and the changed
// alpha channel comes back into the picture; outside the box nothing changes.
TEST_P(Corners, RoundImageRoundsTheSelectionBox) {
  StorageScope storage(GetParam());
  TTestView view(20, 16, lk24RGB);
  view.SelectRect(2, 2, 17, 13);
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  proc.RoundImage(4, 4);
  TLKBitmap* b = view.GetLKBitmap();
  ASSERT_TRUE(b->GetHasAlphaChannel());
  for (const TPoint p : {TPoint{2, 2}, TPoint{17, 2}, TPoint{2, 13}, TPoint{17, 13}, TPoint{3, 3}})
    EXPECT_EQ(b->GetAlpha(p.X, p.Y), 0) << p.X << "," << p.Y;
  for (const TPoint p : {TPoint{9, 2}, TPoint{9, 8}, TPoint{2, 8}, TPoint{0, 0}, TPoint{19, 15}, TPoint{1, 1}})
    EXPECT_EQ(b->GetAlpha(p.X, p.Y), 255) << p.X << "," << p.Y;
}

INSTANTIATE_TEST_SUITE_P(Storage, Corners, ::testing::Bool());

TEST(FieldWarp, FramesMoveFeaturesTowardTheSecondLines) {
  TLKBitmap b(60, 40, lk24RGB);
  b.Fill(0);
  for (Integer y = 0; y < 40; ++y) b.SetPixels_lk24RGB(20, y, TRGB{255, 255, 255});  // a white column
  std::vector<std::unique_ptr<TLKBitmap>> frames;
  const TLKLine a[] = {{20, 5, 20, 35}};
  const TLKLine shifted[] = {{30, 5, 30, 35}};
  LKFields_warp(&b, a, shifted, 1, 1, frames);
  EXPECT_TRUE(frames.empty());
  LKFields_warp(&b, a, a, 1, 4, frames);
  ASSERT_EQ(frames.size(), 3u);
  for (auto& f : frames) EXPECT_EQ(f->GetPixels(20, 20), (TRGB{255, 255, 255}));
  frames.clear();
  LKFields_warp(&b, a, shifted, 1, 2, frames);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->GetPixels(25, 20), (TRGB{255, 255, 255}));  // half way: 5 pixels right
  EXPECT_EQ(frames[0]->GetPixels(20, 20), (TRGB{0, 0, 0}));
  EXPECT_EQ(b.GetPixels(20, 20), (TRGB{255, 255, 255}));  // the picture stays
  // Zero-length lines are left out (a copy when none is left); more than
  // a hundred pairs are fine.
  frames.clear();
  const TLKLine dot[] = {{3, 3, 3, 3}};
  LKFields_warp(&b, dot, dot, 1, 2, frames);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->GetPixels(20, 7), (TRGB{255, 255, 255}));
  std::vector<TLKLine> many(150, TLKLine{20, 5, 20, 35});
  frames.clear();
  LKFields_warp(&b, many.data(), many.data(), 150, 2, frames);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->GetPixels(20, 30), (TRGB{255, 255, 255}));
}

// The corners written out from their description: every point of both
// curves clears the rectangle between it and its corner.
std::vector<Byte> CornersReferenceAlpha(Integer W, Integer H, Integer rw, Integer rh) {
  std::vector<Byte> alpha(static_cast<size_t>(W) * H, 255);
  const Integer n = rw + rh;
  std::vector<TPoint> pts(static_cast<size_t>(n));
  const auto clear = [&](Integer x, Integer y) {
    alpha[static_cast<size_t>(y) * W + x] = 0;
    alpha[static_cast<size_t>(y) * W + (W - 1 - x)] = 0;
  };
  LKBezier2D4Controls(TPoint{0, rh}, TPoint{0, 0}, TPoint{rw, 0}, TPoint{rw, 0}, pts.data(), n);
  for (const TPoint& p : pts)
    for (Integer y = 0; y <= std::min(p.Y, H - 1); ++y)
      for (Integer i = 0; i <= std::min(p.X, W - 1); ++i) clear(i, y);
  LKBezier2D4Controls(TPoint{W, H - rh}, TPoint{W, H}, TPoint{W - rw, H}, TPoint{W - rw, H}, pts.data(), n);
  for (const TPoint& p : pts)
    for (Integer y = H - 1; y >= std::max(p.Y, 0); --y)
      for (Integer i = W - 1; i >= std::max(p.X, 0); --i) clear(i, y);
  return alpha;
}

// Corner sizes from small to far past the picture give what the curves'
// points clear, and sizes near the integer range take no table of points
// and no time to speak of.
TEST(CornersRound, FollowsEveryCurvePointAtAnySize) {
  struct Case {
    Integer w, h, rw, rh;
  };
  const Case cases[] = {{10, 10, 1, 1},   {40, 30, 8, 8},     {40, 30, 3, 25},   {5, 20, 12, 4},
                        {30, 12, 200, 7}, {12, 30, 5, 300},   {64, 48, 2000, 3000}, {7, 9, 4000, 1},
                        {9, 7, 1, 4000},  {1, 1, 3, 3},       {33, 1, 5, 2},     {1, 33, 2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " corners " + std::to_string(c.rw) + "," +
                 std::to_string(c.rh));
    TLKBitmap b(c.w, c.h, lk24RGB);
    _LKRoundImage(&b, c.rw, c.rh, {}, nullptr);
    const std::vector<Byte> want = CornersReferenceAlpha(c.w, c.h, c.rw, c.rh);
    for (Integer y = 0; y < c.h; ++y)
      for (Integer x = 0; x < c.w; ++x)
        ASSERT_EQ(b.GetAlpha(x, y), want[static_cast<size_t>(y) * c.w + x]) << x << "," << y;
  }
  // Every small picture height against corners from flat to steep: the
  // curves' points jump over rows where they are steep, and the rows they
  // skip take the reach of the rows beyond them.
  for (const Integer w : {1, 6, 13})
    for (Integer h = 1; h <= 16; ++h)
      for (const Integer rw : {1, 2, 3, 5, 9, 17, 40})
        for (const Integer rh : {1, 2, 3, 5, 9, 17, 40}) {
          TLKBitmap b(w, h, lk24RGB);
          _LKRoundImage(&b, rw, rh, {}, nullptr);
          const std::vector<Byte> want = CornersReferenceAlpha(w, h, rw, rh);
          for (Integer y = 0; y < h; ++y)
            for (Integer x = 0; x < w; ++x)
              ASSERT_EQ(b.GetAlpha(x, y), want[static_cast<size_t>(y) * w + x])
                  << w << "x" << h << " corners " << rw << "," << rh << " at " << x << "," << y;
        }
  // Processor time, not the wall clock: a busy machine stretches the one, not
  // the other.
  const std::clock_t started = std::clock();
  // Which pixels of a 16 x 16 picture stay opaque, by corner sizes near the
  // integer range: both far past the picture clear it wholly; a flat corner
  // (height 1) clears the top two rows and the last one; a narrow one
  // (width 1) the two columns at each side.
  constexpr Integer kMax = 2147483647;
  struct Huge {
    Integer rw, rh;
    bool (*opaque)(Integer x, Integer y);
  };
  const Huge huge[] = {
      {kMax, kMax, [](Integer, Integer) { return false; }},
      {1000000000, 1000000000, [](Integer, Integer) { return false; }},
      {kMax, 1, [](Integer, Integer y) { return y >= 2 && y <= 14; }},
      {1, kMax, [](Integer x, Integer) { return x >= 2 && x <= 13; }},
  };
  for (const Huge& c : huge) {
    SCOPED_TRACE(std::to_string(c.rw) + "," + std::to_string(c.rh));
    TLKBitmap b(16, 16, lk24RGB);
    _LKRoundImage(&b, c.rw, c.rh, {}, nullptr);
    for (Integer y = 0; y < 16; ++y)
      for (Integer x = 0; x < 16; ++x) ASSERT_EQ(b.GetAlpha(x, y), c.opaque(x, y) ? 255 : 0) << x << "," << y;
  }
  EXPECT_LT(static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC, 5.0);
}

// Lines far apart interpolate in reals, and frames past the allocation
// limit are not made at all.
TEST(FieldWarp, FarLinesAndFrameCountsPastTheLimit) {
  TLKBitmap b(60, 40, lk24RGB);
  for (Integer y = 0; y < 40; ++y)
    for (Integer x = 0; x < 60; ++x) b.SetPixels_lk24RGB(x, y, TRGB{static_cast<Byte>(x), 0, 0});
  // Half way the line stands at x = 0, matched by a line two milliard pixels
  // to the left: every pixel samples the first column.
  const TLKLine left[] = {{-2000000000, 0, -2000000000, 10}};
  const TLKLine right[] = {{2000000000, 0, 2000000000, 10}};
  std::vector<std::unique_ptr<TLKBitmap>> frames;
  LKFields_warp(&b, left, right, 1, 2, frames);
  ASSERT_EQ(frames.size(), 1u);
  for (Integer y = 0; y < 40; y += 13)
    for (Integer x = 0; x < 60; x += 7) ASSERT_EQ(frames[0]->GetPixels(x, y).b, 0) << x << "," << y;

  const AllocationLimitScope limit(1 << 20);
  const TLKLine a[] = {{20, 5, 20, 35}};
  frames.clear();
  LKFields_warp(&b, a, a, 1, 200, frames);  // 199 frames of 7 KiB each
  EXPECT_TRUE(frames.empty());
  LKFields_warp(&b, a, a, 1, 2147483647, frames);
  EXPECT_TRUE(frames.empty());
  LKFields_warp(&b, a, a, 1, 20, frames);  // within the limit
  EXPECT_EQ(frames.size(), 19u);
  // At the limit: the frames are weighed as one 24-bit picture of their
  // heights together, so as many as it holds are made and one more is not.
  Integer most = 1;
  while (LKPictureBytes(60, Int64{40} * (most + 1), 24) <= (1 << 20)) ++most;
  ASSERT_GT(most, 100);
  frames.clear();
  LKFields_warp(&b, a, a, 1, most + 1, frames);
  EXPECT_EQ(frames.size(), static_cast<size_t>(most));
  frames.clear();
  LKFields_warp(&b, a, a, 1, most + 2, frames);
  EXPECT_TRUE(frames.empty());
}

}  // namespace
