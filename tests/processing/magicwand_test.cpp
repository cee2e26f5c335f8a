// The magic wand's outline: its vertices for a lone pixel, and for hole-free
// regions an outline that fills back exactly to the connected fill's mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "processing/lkmagicwand.h"

namespace {

void WandPaint(TLKBitmap& B, Integer X, Integer Y, TRGB C) { static_cast<TRGB*>(B.GetScanLine(Y))[X] = C; }

}  // namespace

TEST(MagicWandOutline, LonePixelGivesEachCornerTwice) {
  TLKBitmap b(5, 4, lk24RGB);
  b.Fill(clWhite);
  WandPaint(b, 2, 1, TRGB{0, 0, 0});
  const std::vector<TPoint> v = _MakeMagicWandPoints(&b, 2, 1, false, 0);
  const std::vector<TPoint> want = {{2, 1}, {3, 1}, {3, 1}, {3, 2}, {3, 2}, {2, 2}, {2, 2}, {2, 1}};
  ASSERT_EQ(v.size(), want.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].X, want[i].X) << i;
    EXPECT_EQ(v[i].Y, want[i].Y) << i;
  }
  EXPECT_TRUE(_MakeMagicWandPoints(&b, 5, 1, false, 0).empty());  // seed outside
}

TEST(MagicWandOutline, OutlineOfAHoleFreeRegionFillsToTheRegion) {
  // Random walks of black pixels; pictures whose region encloses a hole
  // (white pixels the outside's fill cannot reach) are skipped, as only the
  // outer contour is traced.
  std::mt19937 rng(11);
  Integer checked = 0;
  for (Integer t = 0; t < 120; ++t) {
    const Integer w = 3 + rng() % 30, h = 3 + rng() % 30;
    TLKBitmap b(w, h, lk24RGB);
    b.Fill(clWhite);
    Integer x = rng() % w, y = rng() % h;
    const Integer sx = x, sy = y;
    for (Integer k = 0; k < w * h / 2; ++k) {
      WandPaint(b, x, y, TRGB{0, 0, 0});
      switch (rng() % 4) {
        case 0: x = std::min(x + 1, w - 1); break;
        case 1: x = std::max(x - 1, 0); break;
        case 2: y = std::min(y + 1, h - 1); break;
        default: y = std::max(y - 1, 0); break;
      }
    }
    TLKMask region, outside, filled;
    region.AllocateBits(w + 2, h + 2, 8);
    _MakeMagicWandPointsEx(&b, sx, sy, false, 0, &region, 255);
    // A hole shows as white pixels that the outside's fill does not reach.
    TLKBitmap framed(w + 2, h + 2, lk24RGB);
    framed.Fill(clWhite);
    for (Integer yy = 0; yy < h; ++yy)
      for (Integer xx = 0; xx < w; ++xx)
        if (region.GetPixel(xx, yy)) WandPaint(framed, xx + 1, yy + 1, TRGB{0, 0, 0});
    outside.AllocateBits(w + 2, h + 2, 8);
    _MakeMagicWandPointsEx(&framed, 0, 0, false, 0, &outside, 255);
    bool hole = false;
    for (Integer yy = 0; yy < h; ++yy)
      for (Integer xx = 0; xx < w; ++xx)
        if (!region.GetPixel(xx, yy) && !outside.GetPixel(xx + 1, yy + 1)) hole = true;
    if (hole) continue;
    const std::vector<TPoint> v = _MakeMagicWandPoints(&b, sx, sy, false, 0);
    filled.AllocateBits(w + 2, h + 2, 8);
    filled.DrawPolygon(255, v.data(), static_cast<Integer>(v.size()));
    for (Integer yy = 0; yy < h; ++yy)
      for (Integer xx = 0; xx < w; ++xx)
        ASSERT_EQ(filled.GetPixel(xx, yy) != 0, region.GetPixel(xx, yy) != 0) << t << " at " << xx << "," << yy;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

// MaxFilter grows the connected region by its 3 x 3 neighbourhood: the
// mask to the full block, cut only by the picture's edge (the diagonal
// (3, 3) included, the pixel apart not grown); the outline's raster grows
// only inside the fill's bounding box (0..2, 0..2), so (0, 2), which no
// region pixel touches, stays outside it.
TEST(MagicWandMaxFilter, GrowsTheMaskAndTheOutlineByOnePixel) {
  TLKBitmap b(8, 6, lk24RGB);
  b.Fill(clWhite);
  const std::vector<std::pair<Integer, Integer>> region = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
  for (auto [x, y] : region) WandPaint(b, x, y, TRGB{0, 0, 0});
  WandPaint(b, 6, 4, TRGB{0, 0, 0});  // not connected to the seed
  const auto grown = [&](Integer x, Integer y, bool inBox) {
    if (inBox && (x > 2 || y > 2)) return false;
    for (auto [rx, ry] : region)
      if (std::abs(rx - x) <= 1 && std::abs(ry - y) <= 1) return true;
    return false;
  };
  TLKMask mask;
  mask.AllocateBits(8, 6, 8);
  mask.Fill(0);
  _MakeMagicWandPointsEx(&b, 1, 0, true, 0, &mask, 99);
  TLKMask filled;
  filled.AllocateBits(8, 6, 8);
  const std::vector<TPoint> v = _MakeMagicWandPoints(&b, 1, 0, true, 0);
  filled.DrawPolygon(255, v.data(), static_cast<Integer>(v.size()));
  for (Integer y = 0; y < 6; ++y)
    for (Integer x = 0; x < 8; ++x) {
      EXPECT_EQ(mask.GetPixel(x, y), grown(x, y, false) ? 99 : 0) << x << "," << y;
      EXPECT_EQ(filled.GetPixel(x, y) != 0, grown(x, y, true)) << x << "," << y;
    }
  EXPECT_EQ(mask.GetPixel(3, 3), 99);
  EXPECT_EQ(filled.GetPixel(0, 2), 0);
}

// Two grey squares touching only at a corner, and a third apart, on white:
// the connected fill takes the seed's square alone; the global selection
// takes every similar pixel, wherever it lies, and leaves the rest of the
// mask as it was.
TEST(MagicWandGlobal, SelectsEverySimilarPixelConnectedOrNot) {
  TLKBitmap b(8, 6, lk24RGB);
  b.Fill(clWhite);
  const std::vector<std::pair<Integer, Integer>> grey = {{0, 0}, {1, 0}, {0, 1}, {1, 1},  // seed's square
                                                         {2, 2}, {3, 2}, {2, 3}, {3, 3},  // diagonal touch
                                                         {6, 5}};                         // apart
  for (auto [x, y] : grey) WandPaint(b, x, y, TRGB{100, 100, 100});
  WandPaint(b, 7, 0, TRGB{103, 97, 100});  // within a tolerance of 3 only
  auto isGrey = [&](Integer x, Integer y) {
    return std::find(grey.begin(), grey.end(), std::pair{x, y}) != grey.end();
  };
  TLKMask connected;
  connected.AllocateBits(8, 6, 8);
  connected.Fill(0);
  _MakeMagicWandPointsEx(&b, 0, 0, false, 0, &connected, 200);
  TLKMask global;
  global.AllocateBits(8, 6, 8);
  global.Fill(0);
  global.SetPixel(7, 5, 9);  // an earlier mark stays
  _MakeMagicWandPointsEx2(&b, 0, 0, 0, &global, 200);
  for (Integer y = 0; y < 6; ++y)
    for (Integer x = 0; x < 8; ++x) {
      EXPECT_EQ(connected.GetPixel(x, y), x < 2 && y < 2 ? 200 : 0) << x << "," << y;
      const Integer want = isGrey(x, y) ? 200 : (x == 7 && y == 5 ? 9 : 0);
      EXPECT_EQ(global.GetPixel(x, y), want) << x << "," << y;
    }
  // A tolerance reaches the near colour; a seed outside changes nothing.
  _MakeMagicWandPointsEx2(&b, 6, 5, 3, &global, 77);
  EXPECT_EQ(global.GetPixel(7, 0), 77);
  EXPECT_EQ(global.GetPixel(0, 0), 77);
  EXPECT_EQ(global.GetPixel(5, 5), 0);
  _MakeMagicWandPointsEx2(&b, 8, 0, 255, &global, 1);
  _MakeMagicWandPointsEx2(&b, 0, -1, 255, &global, 1);
  EXPECT_EQ(global.GetPixel(5, 5), 0);
}
