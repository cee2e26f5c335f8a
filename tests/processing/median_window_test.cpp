// The median filter's three kinds against a direct computation of every
// window: ranks from the sorted luminances, the mean without the centre and
// the first nearest neighbour in reading order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "processing/lkmedian.h"
#include "core/lkprocutils.h"
#include "resample_fixtures.h"
#include "testview.h"

namespace median_window_test {

using resample_test::Pixels;

struct Settings {
  Integer ww, wh, brightness, gain, sharpness, threshold;
  TLKMedFilType kind;
};

// Every window worked out from scratch on the source pixels (blue, green,
// red bytes).
std::vector<Byte> Filtered(const std::vector<Byte>& src, Integer W, Integer H, const Settings& s) {
  const Integer hw = s.ww / 2, hh = s.wh / 2, n = s.ww * s.wh;
  const double offset = (s.brightness - 50) * 5.1;
  const Integer thr = LKTrunc(s.threshold * 2.56);
  Integer q1 = n / 4, q3 = 3 * (n / 4);
  const Integer m = n / 2;
  double P3 = n, P4 = s.gain * 0.5 / (n - 1);
  if (s.kind == mfMedianFilter) {
    const double l = (s.threshold - 50) * 0.02;
    q1 = (n / 4) - LKTrunc(l * (n / 4));
    q3 = LKTrunc(l * q1) + 3 * (n / 4);
  } else if (s.kind == mfSharpen) {
    P3 = (6.36 - (s.sharpness * 0.04 + 1)) * (n - 1) + 1;
    P4 = 1 / (P3 - n);
  }
  auto px = [&](Integer x, Integer y) { return &src[(static_cast<size_t>(y) * W + x) * 3]; };
  std::vector<Byte> out = src;
  const bool edge = s.kind == mfEdgeExtract;
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      Byte* o = &out[(static_cast<size_t>(y) * W + x) * 3];
      if (y < hh || y >= H - hh || x < hw || x >= W - hw) {
        if (edge) std::memset(o, 255, 3);
        continue;
      }
      std::vector<Integer> lumas;
      Int64 sum[3] = {0, 0, 0};
      for (Integer j = y - hh; j <= y + hh; ++j)
        for (Integer i = x - hw; i <= x + hw; ++i) {
          const Byte* p = px(i, j);
          lumas.push_back((p[2] * 54 + p[1] * 182 + p[0] * 20) >> 8);
          if (i != x || j != y)
            for (Integer c = 0; c < 3; ++c) sum[c] += p[c];
        }
      std::sort(lumas.begin(), lumas.end());
      auto bin = [&](Integer rank) { return lumas[static_cast<size_t>(std::clamp<Integer>(rank, 1, static_cast<Integer>(lumas.size())) - 1)]; };
      const Byte* p = px(x, y);
      const Integer bm = bin(m);
      if (edge) {
        const Integer v = std::clamp(LKTrunc((p[1] * n - bm * n) * P4 + offset), 0, 255);
        std::memset(o, 255 - v >= thr ? 255 : 0, 3);
        continue;
      }
      if (s.kind == mfMedianFilter) {
        const Integer spread = bin(q3) - bin(q1);
        if (thr != 0 && std::abs(p[1] - bm) < spread && std::abs(p[2] - bm) < spread && std::abs(p[0] - bm) < spread)
          continue;
      }
      Integer mean[3];
      for (Integer c = 0; c < 3; ++c) mean[c] = std::clamp(static_cast<Integer>(sum[c] / (n - 1)), 0, 255);
      const Byte* best = nullptr;
      Integer bestD = 1 << 30;
      for (Integer j = y - hh; j <= y + hh && bestD > 0; ++j)
        for (Integer i = x - hw; i <= x + hw && bestD > 0; ++i) {
          if (i == x && j == y) continue;
          const Byte* r = px(i, j);
          const Integer d = std::abs(r[0] - mean[0]) + std::abs(r[1] - mean[1]) + std::abs(r[2] - mean[2]);
          if (d < bestD) {
            bestD = d;
            best = r;
          }
        }
      for (Integer c = 0; c < 3; ++c)
        o[c] = s.kind == mfMedianFilter ? best[c]
                                        : static_cast<Byte>(std::clamp(LKTrunc((p[c] * P3 - best[c] * n) * P4 + offset), 0, 255));
    }
  return out;
}

// A textured picture with specks and one with channels 100 or 101 only,
// whose windows have neighbours at distance 1 before ones at distance 0.
void Textured(TLKBitmap* b, UInt64 seed) {
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const Integer r = static_cast<Integer>(seed >> 33);
      TRGB p{static_cast<Byte>(40 + x * 9 + (r & 15)), static_cast<Byte>(60 + y * 7 + ((r >> 4) & 31)),
             static_cast<Byte>(90 + (x + y) * 4 + ((r >> 9) & 7))};
      if ((r >> 12) % 9 == 0) p = TRGB{static_cast<Byte>(r >> 14), static_cast<Byte>(r >> 17), static_cast<Byte>(r >> 20)};
      b->SetPixels_lk24RGB(x, y, p);
    }
}

void NearlyFlat(TLKBitmap* b, UInt64 seed) {
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const Integer r = static_cast<Integer>(seed >> 40);
      b->SetPixels_lk24RGB(x, y, TRGB{static_cast<Byte>(100 + (r & 1)), static_cast<Byte>(100 + ((r >> 3) & 1)),
                                      static_cast<Byte>(100 + ((r >> 6) & 1))});
    }
}

// Greys 100 and 101, every fifth pixel grey 100 but for a green of 101:
// its green lies exactly one from the median where the quartiles are one
// apart.
void GreysAndOneGreen(TLKBitmap* b, UInt64 seed) {
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const Byte v = static_cast<Byte>(100 + ((seed >> 40) & 1));
      b->SetPixels_lk24RGB(x, y, (x + y * 3) % 5 == 0 ? TRGB{100, 101, 100} : TRGB{v, v, v});
    }
}

// White on the left, black on the right, texture between: the window's
// ranks climb to the top bin and come down to the bottom one in a row.
void WhiteToBlack(TLKBitmap* b, UInt64 seed) {
  Textured(b, seed);
  const Integer w = b->GetWidth(), third = w / 3;
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < w; ++x)
      if (x < third || x >= w - third) b->SetPixels_lk24RGB(x, y, x < third ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
}

TEST(MedianWindow, EveryKindMatchesTheWindowWorkedOut) {
  const Settings settings[] = {
      {3, 3, 50, 0, 0, 0, mfMedianFilter},    {3, 3, 50, 0, 0, 40, mfMedianFilter},
      {5, 3, 50, 0, 0, 100, mfMedianFilter},  {3, 5, 50, 0, 0, 70, mfMedianFilter},
      {4, 4, 50, 0, 0, 30, mfMedianFilter},   {3, 1, 50, 0, 0, 60, mfMedianFilter},
      {1, 3, 50, 0, 0, 20, mfMedianFilter},   {2, 1, 50, 0, 0, 50, mfMedianFilter},
      {3, 3, 50, 0, 20, 0, mfSharpen},        {5, 3, 70, 0, 60, 0, mfSharpen},
      {4, 2, 35, 0, 5, 0, mfSharpen},         {3, 3, 50, 30, 0, 50, mfEdgeExtract},
      {5, 5, 60, 80, 0, 30, mfEdgeExtract},   {3, 1, 40, 50, 0, 70, mfEdgeExtract},
      {15, 15, 50, 0, 0, 50, mfMedianFilter},  // n div 4 = 56: the threshold's offset of 50 counts
      // A median one off the top or bottom bin moves 255 - v across these
      // thresholds on an even white or black window.
      {3, 3, 75, 100, 0, 45, mfEdgeExtract},  {3, 3, 75, 100, 0, 60, mfEdgeExtract},
  };
  for (Integer fixture : {0, 1, 2, 3})
    for (const auto& [w, h] : {std::pair{19, 15}, std::pair{3, 3}})
      for (const Settings& s : settings) {
        TLKBitmap b(w, h, lk24RGB);
        if (fixture == 0) Textured(&b, 11);
        if (fixture == 1) NearlyFlat(&b, 5);
        if (fixture == 2) GreysAndOneGreen(&b, 8);
        if (fixture == 3) WhiteToBlack(&b, 4);
        const std::vector<Byte> want = Filtered(Pixels(b), w, h, s);
        _LKMedianFilter(&b, s.ww, s.wh, s.brightness, s.gain, s.sharpness, s.threshold, s.kind, {}, nullptr);
        ASSERT_EQ(Pixels(b), want) << "window " << s.ww << "x" << s.wh << " kind " << int(s.kind) << " threshold "
                                    << s.threshold << " fixture " << fixture << " picture " << w << "x" << h;
      }
}

TEST(MedianWindow, ProgressOfBorderRowsAndEveryTenthMiddleRow) {
  TLKBitmap b(8, 25, lk24RGB);
  Textured(&b, 3);
  std::vector<Integer> got;
  _LKMedianFilter(&b, 3, 3, 50, 0, 0, 40, mfMedianFilter, [&](TObject*, Integer p) { got.push_back(p); }, nullptr);
  // Row 0 and row 24 (borders), rows 10 and 20: Trunc(row / 25 x 100) + 1.
  EXPECT_EQ(got, (std::vector<Integer>{1, 41, 81, 97}));
}

// Only 24-bit pictures are filtered, and only by windows of sides at least
// 1: one of a negative side leaves the picture.
TEST(MedianWindow, OtherFormatsAndNegativeWindowsLeaveThePicture) {
  TLKBitmap grey(9, 6, lk8g);
  FillDistinct(&grey);
  const std::vector<Byte> before = Pixels(grey);
  _LKMedianFilter(&grey, 3, 3, 50, 0, 0, 40, mfMedianFilter, {}, nullptr);
  EXPECT_EQ(Pixels(grey), before);
  for (const auto& [ww, wh] :
       {std::pair{-1, -3}, std::pair{-3, -1}, std::pair{-2, -2}, std::pair{-2, -1}, std::pair{-1, -2}})
    for (TLKMedFilType kind : {mfMedianFilter, mfSharpen, mfEdgeExtract}) {
      TLKBitmap b(9, 7, lk24RGB);
      Textured(&b, 4);
      const std::vector<Byte> was = Pixels(b);
      _LKMedianFilter(&b, ww, wh, 50, 20, 10, 40, kind, {}, nullptr);
      EXPECT_EQ(Pixels(b), was) << ww << "x" << wh << " kind " << int(kind);
    }
}

}  // namespace median_window_test
