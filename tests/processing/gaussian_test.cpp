// Gaussian blur, sharpening against the window mean and edge-weighted
// sharpening.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "processing/lkgaussian.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"
#include "gauss_fixtures.h"
#include "testview.h"

namespace {

using gauss_fixtures::GaussReference;

std::vector<Byte> GaussBytes(TLKBitmap* b) {
  const size_t row = static_cast<size_t>(b->GetWidth()) * (b->GetBitCount() / 8);
  std::vector<Byte> v(row * b->GetHeight());
  for (Integer y = 0; y < b->GetHeight(); ++y) std::memcpy(&v[row * y], b->GetScanLine(y), row);
  return v;
}

TEST(GaussKernel, ReachAndWeights) {
  EXPECT_EQ(LKGaussKernel(0.1), (std::vector<DWORD>{0, 65536, 0}));
  for (double s : {0.7, 2.0, 10.0, 60.0}) {
    const std::vector<DWORD> k = LKGaussKernel(s);
    DWORD sum = 0;
    for (DWORD w : k) sum += w;
    EXPECT_NEAR(sum, 65536.0, 101.0) << s;
    EXPECT_NE(k.front(), 0u);
    EXPECT_EQ(k.front(), k.back());
  }
  EXPECT_EQ(LKGaussKernel(60).size(), 201u);  // reach capped at 100
}

class Blur : public ::testing::TestWithParam<bool> {};

TEST_P(Blur, MatchesSeparableSumInBothFormats) {
  StorageScope storage(GetParam());
  for (TLKPixelFormat f : {lk8g, lk24RGB})
    for (double sigma : {0.8, 2.0, 7.5}) {
      TLKBitmap b(23, 17, f);
      FillDistinct(&b, 5);
      const Integer n = f == lk8g ? 1 : 3;
      const std::vector<Byte> want = GaussReference(GaussBytes(&b), 23, 17, n, sigma);
      _LKGBlur(&b, sigma, {}, nullptr);
      ASSERT_EQ(GaussBytes(&b), want) << f << " " << sigma;
    }
}

TEST_P(Blur, WideRowsMatchTheSeparableSum) {
  // Rows long enough for the vector loops and their remainders, with hard
  // edges at full scale and the widest kernels of the benchmarks.
  StorageScope storage(GetParam());
  for (TLKPixelFormat f : {lk8g, lk24RGB})
    for (double sigma : {2.0, 10.0, 0.5}) {
      TLKBitmap b(77, 31, f);
      const Integer n = f == lk8g ? 1 : 3;
      for (Integer y = 0; y < 31; ++y) {
        auto* row = static_cast<Byte*>(b.GetScanLine(y));
        for (Integer i = 0; i < 77 * n; ++i)
          row[i] = ((i / 5 + y / 3) & 1) ? 255 : static_cast<Byte>((i * 37 + y * 11) & 255);
      }
      const std::vector<Byte> want = GaussReference(GaussBytes(&b), 77, 31, n, sigma);
      _LKGBlur(&b, sigma, {}, nullptr);
      ASSERT_EQ(GaussBytes(&b), want) << f << " " << sigma;
    }
}

TEST_P(Blur, RectangleBlursAsIfThePictureEndedThere) {
  StorageScope storage(GetParam());
  TLKBitmap b(20, 16, lk8g), part(9, 6, lk8g);
  FillDistinct(&b, 3);
  b.CopyRectTo(&part, 4, 5, 0, 0, 9, 6);
  const std::vector<Byte> before = GaussBytes(&b);
  const std::vector<Byte> want = GaussReference(GaussBytes(&part), 9, 6, 1, 1.5);
  _LKGBlurRect8(&b, 4, 5, 12, 10, 1.5);
  const std::vector<Byte> after = GaussBytes(&b);
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < 20; ++x) {
      const bool inside = x >= 4 && x <= 12 && y >= 5 && y <= 10;
      const Byte expected = inside ? want[static_cast<size_t>(y - 5) * 9 + (x - 4)] : before[static_cast<size_t>(y) * 20 + x];
      ASSERT_EQ(after[static_cast<size_t>(y) * 20 + x], expected) << x << "," << y;
    }
  // Corners at the end of the integer range are cut to the picture: the
  // whole picture is blurred.
  FillDistinct(&b, 3);
  _LKGBlurRect8(&b, 0, 0, std::numeric_limits<Integer>::max(), std::numeric_limits<Integer>::max(), 1.5);
  EXPECT_EQ(GaussBytes(&b), GaussReference(before, 20, 16, 1, 1.5));
}

// With progress asked for, the blur reports after every row of the row
// pass and every column of the column pass, Trunc(y x f) then Trunc((H + x)
// x f) with f = 100 / (H + W), and blurs exactly as without.
TEST_P(Blur, ReportsEveryRowAndColumnOfBothPasses) {
  StorageScope storage(GetParam());
  for (const auto& [w, h] : {std::pair{20, 10}, std::pair{7, 33}}) {
    std::vector<Integer> want;
    const double f = 100.0 / (w + h);
    for (Integer y = 0; y < h; ++y) want.push_back(static_cast<Integer>(y * f));
    for (Integer x = 0; x < w; ++x) want.push_back(static_cast<Integer>((h + x) * f));
    for (TLKPixelFormat fmt : {lk8g, lk24RGB}) {
      TLKBitmap b(w, h, fmt);
      FillDistinct(&b, 7);
      const std::vector<Byte> pixels = GaussReference(GaussBytes(&b), w, h, fmt == lk8g ? 1 : 3, 2.0);
      std::vector<Integer> got;
      _LKGBlur(&b, 2.0, [&](TObject*, Integer p) { got.push_back(p); }, nullptr);
      EXPECT_EQ(got, want) << w << " x " << h;
      EXPECT_EQ(GaussBytes(&b), pixels) << w << " x " << h;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, Blur, ::testing::Bool());

TEST(Blur, NothingForNonPositiveRadiusOrOtherFormats) {
  for (const auto& [f, sigma] : {std::pair{lk24RGB, 0.0}, std::pair{lk24RGB, -2.0}, std::pair{lk24RGB, 0.1},
                                 std::pair{lk16g, 3.0}}) {
    TLKBitmap b(9, 8, f);
    FillDistinct(&b);
    const std::vector<Byte> before = GaussBytes(&b);
    _LKGBlur(&b, sigma, {}, nullptr);
    EXPECT_EQ(GaussBytes(&b), before);
  }
  TLKBitmap flat(30, 20, lk24RGB);
  flat.Fill(RGB2TColor(90, 150, 240));
  _LKGBlur(&flat, 12, {}, nullptr);
  for (Integer y = 0; y < 20; y += 3)
    for (Integer x = 0; x < 30; x += 3) ASSERT_EQ(flat.GetPixels(x, y), (TRGB{240, 150, 90}));
}

// The window mean without the pixel's row and column, written out.
TEST(Sharpen, WindowMeanWithoutOwnRowAndColumn) {
  for (bool file : {false, true}) {
    StorageScope storage(file);
    TLKBitmap b(11, 9, lk24RGB);
    FillDistinct(&b, 2);
    TLKBitmap src;
    src.Assign(&b);
    const Integer h = 2;
    const double amount = 1.5;
    _Sharpen(&b, 1, 2, 10, 8, 15, 5, {}, nullptr);
    for (Integer y = 0; y < 9; ++y)
      for (Integer x = 0; x < 11; ++x)
        for (Integer c = 0; c < 3; ++c) {
          Byte want = PixelBytes(&src, x, y)[c];
          if (x >= 1 && x < 10 && y >= 2 && y < 8) {
            Integer sum = 0, cols = 0, rows = 0;
            for (Integer j = std::max(0, y - h); j <= std::min(8, y + h); ++j, ++rows)
              for (Integer i = std::max(0, x - h); i <= std::min(10, x + h); ++i)
                if (i != x && j != y) sum += PixelBytes(&src, i, j)[c];
            cols = std::min(10, x + h) - std::max(0, x - h) + 1;
            const Integer mean = sum / ((cols - 1) * (rows - 1));
            want = static_cast<Byte>(std::clamp(LKTrunc((want - mean) * amount + want), 0, 255));
          }
          ASSERT_EQ(PixelBytes(&b, x, y)[c], want) << x << "," << y << " file " << file;
        }
  }
  // Neighbourhood 0 or 1: the mean is 0, every channel scaled by 1 + i/10.
  TLKBitmap b(4, 4, lk24RGB);
  b.Fill(RGB2TColor(20, 100, 200));
  _Sharpen(&b, 0, 0, 4, 4, 5, 1, {}, nullptr);
  EXPECT_EQ(b.GetPixels(2, 2), (TRGB{255, 150, 30}));
  // A neighbourhood wider than the picture takes the whole picture: the
  // widest one gives what one of twice the picture's size gives, with no
  // buffer for rows the picture does not have.
  TLKBitmap wide[2] = {TLKBitmap(11, 9, lk24RGB), TLKBitmap(11, 9, lk24RGB)};
  const Integer hoods[2] = {23, std::numeric_limits<Integer>::max()};
  for (int i = 0; i < 2; ++i) {
    FillDistinct(&wide[i], 3);
    _Sharpen(&wide[i], 0, 0, 11, 9, 4, hoods[i], {}, nullptr);
  }
  for (Integer y = 0; y < 9; ++y)
    for (Integer x = 0; x < 11; ++x) ASSERT_EQ(PixelBytes(&wide[1], x, y), PixelBytes(&wide[0], x, y)) << x << "," << y;
}

TEST(Sharpen, ComponentCaptionsAndAutoSharp) {
  TLKBitmap b(40, 30, lk8g);
  FillDistinct(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.SetUndoLimit(5);
  proc.Blur(2.5);
  EXPECT_EQ(proc.GetUndoCaptions(0), "Blur 2.5");
  EXPECT_EQ(b.GetPixelFormat(), lk8g);
  proc.AutoSharp(20, 0.5);
  EXPECT_EQ(proc.GetUndoCaptions(0), "AutoSharp");
  EXPECT_EQ(b.GetPixelFormat(), lk8g);  // sharpened through 24 bits and back
  proc.Sharpen(10, 3);
  EXPECT_EQ(proc.GetUndoCaptions(0), "Sharpen");
  EXPECT_EQ(b.GetPixelFormat(), lk24RGB);
  // A flat picture has no edges and nothing to sharpen.
  TLKBitmap flat(30, 30, lk24RGB);
  flat.Fill(RGB2TColor(70, 70, 70));
  _LKAutoSharp(&flat, 50, 0.9, {}, nullptr);
  EXPECT_EQ(flat.GetPixels(15, 15), (TRGB{70, 70, 70}));
}

// The component sharpens a 24-bit picture as the routine does, and any
// other format through 24 bits and back.
TEST(Sharpen, ComponentAutoSharpThroughTwentyFourBits) {
  for (TLKPixelFormat f : {lk24RGB, lk8g}) {
    TLKBitmap b(26, 21, f);
    FillDistinct(&b, 9);
    b.FillRect(6, 5, 17, 14, RGB2TColor(230, 210, 40));
    TLKBitmap want;
    want.Assign(&b);
    want.SetPixelFormat(lk24RGB);
    _LKAutoSharp(&want, 200, 0.5, {}, nullptr);
    want.SetPixelFormat(f);
    const std::vector<Byte> before = GaussBytes(&b);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.AutoSharp(200, 0.5);
    ASSERT_EQ(b.GetPixelFormat(), f);
    EXPECT_EQ(GaussBytes(&b), GaussBytes(&want)) << f;
    EXPECT_NE(GaussBytes(&b), before) << f;
  }
}

}  // namespace
