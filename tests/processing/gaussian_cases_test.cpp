// Blur sums at the rounding constant and across chunk ends, sharpening of
// rectangles away from the top-left corner, its progress, and the edge-led
// sharpening against a direct computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "processing/lkedges.h"
#include "processing/lkgaussian.h"
#include "core/lkprocutils.h"
#include "gauss_fixtures.h"
#include "resample_fixtures.h"
#include "testview.h"

namespace gaussian_cases_test {

using resample_test::Pixels;

void SetBytes(TLKBitmap* b, const std::vector<Byte>& v) {
  const size_t row = static_cast<size_t>(b->GetWidth()) * (b->GetBitCount() / 8);
  for (Integer y = 0; y < b->GetHeight(); ++y) std::memcpy(b->GetScanLine(y), &v[row * y], row);
}

using gauss_fixtures::GaussReference;

// Lines whose centre sum lies exactly at the rounding constant's edge (a
// remainder of 32768 or 32767 after the weights): a rounding constant one off
// moves that sample. A line one pixel across leaves the other pass alone, so
// each is given once as a row and once as a column. Radius 0.5 takes the
// wide-weight road, 2 the 16-bit one.
TEST(BlurSums, RoundingConstantDecidesTheEdgeSums) {
  std::vector<Byte> l2a(19, 198), l2b(19, 198);
  l2a[0] = 178;
  l2b[0] = 177;
  l2a[9] = l2b[9] = 0;
  const struct {
    double sigma;
    std::vector<Byte> line;
  } cases[] = {{0.5, {93, 22, 1, 22, 22}}, {0.5, {14, 129, 0, 129, 129}}, {2.0, l2a}, {2.0, l2b}};
  for (const auto& c : cases)
    for (bool row : {true, false}) {
      const Integer len = static_cast<Integer>(c.line.size());
      TLKBitmap b(row ? len : 1, row ? 1 : len, lk8g);
      SetBytes(&b, c.line);
      const std::vector<Byte> want = GaussReference(c.line, b.GetWidth(), b.GetHeight(), 1, c.sigma);
      _LKGBlur(&b, c.sigma, {}, nullptr);
      EXPECT_EQ(Pixels(b), want) << c.sigma << " row " << row << " centre " << int(c.line[c.line.size() / 2]);
    }
}

// Rows of more than 2048 bytes are summed in several chunks. At radius
// 0.797867 the centre weight is exactly 32768, one past what 16 bits hold.
TEST(BlurSums, RowsOfSeveralChunks) {
  for (TLKPixelFormat f : {lk8g, lk24RGB})
    for (double sigma : {0.5, 2.0, 0.797867}) {
      const Integer n = f == lk8g ? 1 : 3, w = 2100 / n + 5, h = 3;
      TLKBitmap b(w, h, f);
      std::vector<Byte> v(static_cast<size_t>(w) * h * n);
      for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<Byte>((i * 7919 >> 3) ^ (i / 41));
      SetBytes(&b, v);
      _LKGBlur(&b, sigma, {}, nullptr);
      ASSERT_EQ(Pixels(b), GaussReference(v, w, h, n, sigma)) << f << " " << sigma;
    }
}

TEST(BlurSums, RectangleBlurTakesOnlyGreyAndAPositiveRadius) {
  const struct {
    TLKPixelFormat f;
    double sigma;
    bool blurs;
  } cases[] = {{lk8g, 0.9, true}, {lk8g, 0.5, true}, {lk8g, 0.0, false}, {lk8g, -1.0, false}, {lk24RGB, 1.5, false}};
  for (const auto& c : cases) {
    TLKBitmap b(12, 10, c.f), part(6, 5, lk8g);
    FillDistinct(&b, 4);
    const std::vector<Byte> before = Pixels(b);
    _LKGBlurRect8(&b, 3, 2, 8, 6, c.sigma);
    if (!c.blurs) {
      EXPECT_EQ(Pixels(b), before) << c.f << " " << c.sigma;
      continue;
    }
    std::vector<Byte> inside;
    for (Integer y = 2; y <= 6; ++y)
      for (Integer x = 3; x <= 8; ++x) inside.push_back(before[static_cast<size_t>(y) * 12 + x]);
    const std::vector<Byte> want = GaussReference(inside, 6, 5, 1, c.sigma);
    for (Integer y = 2; y <= 6; ++y)
      for (Integer x = 3; x <= 8; ++x)
        ASSERT_EQ(PixelBytes(&b, x, y)[0], want[static_cast<size_t>(y - 2) * 6 + (x - 3)]) << c.sigma;
  }
}

// Sharpening written out: the mean of the window without the pixel's row and
// column (0 when that leaves nothing), c + (c - mean) x amount(x, y).
template <typename Amount>
std::vector<Byte> Sharpened(TLKBitmap* src, Integer x1, Integer y1, Integer x2, Integer y2, Integer h,
                            Amount&& amount) {
  const Integer W = src->GetWidth(), H = src->GetHeight();
  std::vector<Byte> out = Pixels(*src);
  for (Integer y = y1; y < std::min(y2, H); ++y)
    for (Integer x = x1; x < std::min(x2, W); ++x)
      for (Integer c = 0; c < 3; ++c) {
        const Integer t = std::max(0, y - h), b = std::min(H - 1, y + h), l = std::max(0, x - h),
                      r = std::min(W - 1, x + h);
        Integer sum = 0;
        for (Integer j = t; j <= b; ++j)
          for (Integer i = l; i <= r; ++i)
            if (i != x && j != y) sum += PixelBytes(src, i, j)[c];
        const Integer count = (r - l) * (b - t);
        const Integer mean = count > 0 ? sum / count : 0;
        const Integer v = PixelBytes(src, x, y)[c];
        out[(static_cast<size_t>(y) * W + x) * 3 + c] =
            static_cast<Byte>(std::clamp(LKTrunc((v - mean) * amount(x, y) + v), 0, 255));
      }
  return out;
}

TEST(SharpenCases, RectanglesAnywhereInThePicture) {
  const struct {
    Integer w, h, x1, y1, x2, y2, intensity, hood;
  } cases[] = {
      {11, 12, 2, 5, 9, 11, 12, 3},   // starts below the first window's rows
      {9, 8, 0, 0, 9, 8, 25, 2},      // corners whose window leaves one pixel
      {5, 13, 0, 0, 5, 13, 8, 5},     // taller than wide
      {14, 6, 6, 1, 14, 6, 30, 4},    // wider than tall, right part
  };
  for (const auto& c : cases) {
    TLKBitmap b(c.w, c.h, lk24RGB);
    FillDistinct(&b, c.w + c.h);
    const double amount = c.intensity / 10.0;
    const std::vector<Byte> want =
        Sharpened(&b, c.x1, c.y1, c.x2, c.y2, c.hood / 2, [&](Integer, Integer) { return amount; });
    _Sharpen(&b, c.x1, c.y1, c.x2, c.y2, c.intensity, c.hood, {}, nullptr);
    EXPECT_EQ(Pixels(b), want) << c.w << "x" << c.h << " at " << c.x1 << "," << c.y1;
  }
}

TEST(SharpenCases, RowProgressAndOtherFormats) {
  TLKBitmap b(10, 12, lk24RGB);
  FillDistinct(&b);
  std::vector<Integer> got;
  _Sharpen(&b, 1, 3, 7, 9, 10, 3, [&](TObject*, Integer p) { got.push_back(p); }, nullptr);
  // Rows 3..8: Trunc((y - 3 + 1) x 100 / (5 + 0.5)).
  EXPECT_EQ(got, (std::vector<Integer>{18, 36, 54, 72, 90, 109}));
  for (TLKPixelFormat f : {lk8g, lk48RGB}) {
    TLKBitmap other(10, 12, f);
    FillDistinct(&other);
    const std::vector<Byte> before = Pixels(other);
    _Sharpen(&other, 0, 0, 10, 12, 20, 3, {}, nullptr);
    _LKAutoSharp(&other, 50, 0.5, {}, nullptr);
    EXPECT_EQ(Pixels(other), before) << f;
  }
}

// The strength of each pixel comes from the blurred edge map: round((255 -
// edge) / 255 x intensity) / 10, the window reaching two pixels each way.
TEST(SharpenCases, EdgeLedSharpeningFollowsTheBlurredEdgeMap) {
  TLKBitmap b(26, 21, lk24RGB);
  FillDistinct(&b, 9);
  b.FillRect(6, 5, 17, 14, RGB2TColor(230, 210, 40));
  TLKBitmap src;
  src.Assign(&b);
  TLKBitmap edges;
  TProgressRec none;
  _LKEdgeDetect_ShenCastan(&src, &edges, 0.5, 0.9, 7, 0, true, none);
  edges.SetPixelFormat(lk8g);
  _LKGBlur(&edges, 4, {}, nullptr);
  bool varied = false;
  for (Integer x = 0; x < 26; ++x) varied = varied || PixelBytes(&edges, x, 10)[0] != PixelBytes(&edges, 0, 0)[0];
  ASSERT_TRUE(varied);  // the fixture has edges
  for (Integer intensity : {37, 200}) {
    TLKBitmap pic;
    pic.Assign(&src);
    const std::vector<Byte> want = Sharpened(&src, 0, 0, 26, 21, 2, [&](Integer x, Integer y) {
      return LKRound((255 - PixelBytes(&edges, x, y)[0]) / 255.0 * intensity) / 10.0;
    });
    std::vector<Integer> got;
    _LKAutoSharp(&pic, intensity, 0.5, [&](TObject*, Integer p) { got.push_back(p); }, nullptr);
    EXPECT_EQ(Pixels(pic), want) << intensity;
    std::vector<Integer> rows;
    for (Integer y = 0; y < 21; ++y) rows.push_back(LKTrunc(y / 21.0 * 100));
    EXPECT_EQ(got, rows);
  }
}

}  // namespace gaussian_cases_test
