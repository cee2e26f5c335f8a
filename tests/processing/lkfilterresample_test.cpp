/*
 * Tests for the resample routines: kernel tables, worked pixel values, flat pictures of every size
 * and format, refused calls, extreme ratios, progress order, whole-bitmap resampling with alpha,
 * in-place resizing, threads and hash-pinned outputs. Most tests are parameterised by
 * FilterResample, so each runs twice, with memory storage and with file storage. The StorageGuard
 * is in place before the test body builds any bitmap. Destinations are often poisoned first, so a
 * pixel the resampler never writes shows up in the result. Results are read back through the
 * RedRow, At, At8 and Pixels fixtures.
 */
#include "core/lkfilterresample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkprocutils.h"
#include "core/lkresample.h"
#include "resample_fixtures.h"

using namespace resample_test;

namespace {

// Holds a StorageGuard for the whole test. SetUp builds it from the parameter, so every bitmap in
// the body is allocated under lkMemory or lkFile. The unique_ptr releases the guard when the
// fixture is destroyed.
class FilterResample : public ::testing::TestWithParam<TLKLocation> {
 protected:
  void SetUp() override { guard_ = std::make_unique<StorageGuard>(GetParam()); }
  std::unique_ptr<StorageGuard> guard_;
};

// Each TEST_P runs once per storage kind. The name generator labels the instances File and Memory,
// so a failure shows which storage was in use.
INSTANTIATE_TEST_SUITE_P(Storage, FilterResample, ::testing::Values(lkMemory, lkFile),
                         [](const auto& info) { return info.param == lkFile ? "File" : "Memory"; });

// Thirteen filters, with rfNone left out. The list includes the two projections, whose 24-bit
// results come back as lk1g, so loops over it need the IsProjection branch.
constexpr TResampleFilter kAllFilters[] = {rfTriangle, rfHermite,    rfBell,     rfBSpline,   rfLanczos3,
                                           rfMitchell, rfNearest,    rfLinear,   rfFastLinear, rfBilinear,
                                           rfBicubic,  rfProjectBW,  rfProjectWB};

// True for rfProjectBW and rfProjectWB. Callers use it to switch checks and destination formats,
// because these two filters give 1-bit output.
bool IsProjection(TResampleFilter f) { return f == rfProjectBW || f == rfProjectWB; }

// Sizes for the whole-table tests: enlarging, reducing, mixed, thin and
// single-pixel sources and destinations.
struct SizeCase {
  // Source width and height, then destination width and height.
  Integer w, h, w2, h2;
};
// Covers enlargement, reduction, one side up and one down, a single column, a single row, a single
// pixel, a reduction to one pixel and equal size.
constexpr SizeCase kSizes[] = {{6, 5, 13, 11}, {13, 11, 4, 3}, {7, 9, 15, 2}, {1, 9, 5, 4},
                               {9, 1, 3, 6},   {1, 1, 4, 3},   {40, 3, 1, 1}, {5, 5, 5, 5}};

// ---------------------------------------------------------------------------
// Kernels

TEST(ResampleKernels, ValuesAndSupports) {
  // Each row gives a filter's expected support radius and one kernel sample, value = Kernel(x).
  // For example, the triangle at 0.25 gives 1 - 0.25 = 0.75. Nearest gives 1 at +0.5 and 0 at
  // -0.5, so the half-open side is pinned.
  struct Case {
    TResampleFilter filter;
    double support;
    double x;
    double value;
  } cases[] = {
      {rfTriangle, 1.0, 0.25, 0.75},       {rfHermite, 1.0, 0.5, 0.5},
      {rfBell, 1.5, 0.5, 0.5},           {rfBell, 1.5, 0.0, 0.75},
      {rfBSpline, 2.0, 1.0, 1.0 / 6},      {rfBSpline, 2.0, 0.0, 2.0 / 3},
      {rfLanczos3, 3.0, 0.0, 1.0},         {rfLanczos3, 3.0, 3.0, 0.0},
      {rfMitchell, 2.0, 0.0, 16.0 / 18},   {rfMitchell, 2.0, 1.0, 1.0 / 18},
      {rfNearest, 1.0, 0.5, 1.0},          {rfNearest, 1.0, -0.5, 0.0},
      {rfLinear, 1.0, -1.0, 0.0},          {rfLinear, 1.0, -0.25, 0.75},
  };
  for (const auto& c : cases) {
    // The support is compared exactly and the kernel value to within 1e-12. The filter number is
    // streamed so a failing row can be identified.
    const TLKResampleKernel* k = LKResampleKernel(c.filter);
    ASSERT_NE(k, nullptr) << static_cast<int>(c.filter);
    EXPECT_EQ(k->Support, c.support);
    EXPECT_NEAR(k->Kernel(c.x), c.value, 1e-12) << static_cast<int>(c.filter) << " at " << c.x;
  }
  // rfNone, the fast linear, bilinear and bicubic filters and both projections have no kernel
  // entry.
  for (TResampleFilter f : {rfNone, rfFastLinear, rfBilinear, rfBicubic, rfProjectBW, rfProjectWB})
    EXPECT_EQ(LKResampleKernel(f), nullptr);
}

// ---------------------------------------------------------------------------
// Worked values of the kernel resampler

// Enlargements keep the kernel at its own width, also when the scale is
// below 2: 2 -> 4 is a scale of 3 (weights 256; 171, 85; 85, 171; 256),
// 3 -> 4 one of 1.5 (centres 0, 2/3, 4/3, 2: weights 256; 85, 171;
// 171, 85; 256), each sum divided by the weight sum, truncated.
TEST_P(FilterResample, TriangleEnlargesBlackWhite) {
  struct Case {
    std::vector<int> source, want;
  } cases[] = {{{0, 255}, {0, 84, 170, 255}}, {{0, 90, 255}, {0, 60, 144, 255}}};
  for (const Case& c : cases) {
    // One grey row built from the case values, with r, g and b equal, so checking RedRow alone is
    // enough.
    auto src = Make24(static_cast<Integer>(c.source.size()), 1, [&](Integer x, Integer) {
      const auto v = static_cast<Byte>(c.source[static_cast<std::size_t>(x)]);
      return Rgb(v, v, v);
    });
    TLKBitmap dst(static_cast<Integer>(c.want.size()), 1, lk24RGB);
    // Traced for 2 -> 4, pixel 1: (0 * 171 + 255 * 85) / 256 = 21675 / 256 = 84.7, truncated to
    // 84. Pixel 2: 255 * 171 / 256 = 170.3, truncated to 170.
    _ResampleEx(src.get(), &dst, rfTriangle);
    EXPECT_EQ(RedRow(dst, 0), c.want) << c.source.size() << " -> " << c.want.size();
  }
}

TEST_P(FilterResample, MirroringRepeatsTheRightEdgeOnly) {
  // B-spline at equal size: taps 43, 171, 43 (weight sum 257). Pixel 0 reads
  // column 1 for its tap at -1; pixel 2 reads itself for its tap at 3.
  auto src = Make24(3, 1, [](Integer x, Integer) { return x == 1 ? Rgb(255, 255, 255) : Rgb(0, 0, 0); });
  TLKBitmap dst(3, 1, lk24RGB);
  // Pixel 0 reads columns 1, 0, 1: 86 * 255 / 257 = 85.3, giving 85. Pixel 1: 171 * 255 / 257 =
  // 169.7, giving 169. Pixel 2 reads 255, 0 and itself (0): 43 * 255 / 257 = 42.7, giving 42. A
  // left edge that repeated itself would give 42 for pixel 0 instead.
  _ResampleEx(src.get(), &dst, rfBSpline);
  EXPECT_EQ(RedRow(dst, 0), (std::vector<int>{85, 169, 42}));
}

TEST_P(FilterResample, NegativeLobesAreClamped) {
  // A step 0, 0, 255, 255 enlarged to 7 with Lanczos: pixel 1 sums to
  // -23 * 255 / 254 (undershoot), pixel 5 to 283 * 255 / 254 (overshoot).
  auto src = Make24(4, 1, [](Integer x, Integer) { return x >= 2 ? Rgb(255, 255, 255) : Rgb(0, 0, 0); });
  TLKBitmap dst(7, 1, lk24RGB);
  _ResampleEx(src.get(), &dst, rfLanczos3);
  // Unclamped, pixel 1 would be about -23 and pixel 5 about 284. The checks pin that both saturate
  // at the byte limits instead of wrapping.
  const std::vector<int> row = RedRow(dst, 0);
  EXPECT_EQ(row[1], 0);
  EXPECT_EQ(row[5], 255);
}

TEST_P(FilterResample, NearestPicksOneSourcePixel) {
  // 3 to 5: centres 0, 0.5, 1, 1.5, 2; at +0.5 the lower neighbour is taken.
  auto src = Make24(3, 1, [](Integer x, Integer) { return Rgb(10 + x * 100, 0, 0); });
  TLKBitmap dst(5, 1, lk24RGB);
  // Pixels 1 and 3 sit exactly half way between two source pixels and take the lower one, 10 and
  // 110.
  _ResampleEx(src.get(), &dst, rfNearest);
  EXPECT_EQ(RedRow(dst, 0), (std::vector<int>{10, 10, 110, 110, 210}));
}

TEST_P(FilterResample, StrongReductionTakesTheNearestPixelWhenEveryWeightVanishes) {
  // 2000 to 2 with the triangle: every weight rounds to 0; the pixels come
  // from the nearest source pixels instead of black.
  auto src = Make24(2000, 1, [](Integer x, Integer) {
    // Only the two end columns differ from the 200 grey. A result of grey, black or a mix would
    // show that the fallback did not pick the end pixels.
    return x == 0 ? Rgb(10, 20, 30) : x == 1999 ? Rgb(40, 50, 60) : Rgb(200, 200, 200);
  });
  TLKBitmap dst(2, 1, lk24RGB);
  // With 1000 source pixels per destination pixel, the triangle's stretched weights each round to
  // zero, so there is no weighted sum to use.
  _ResampleEx(src.get(), &dst, rfTriangle);
  EXPECT_EQ(At(dst, 0, 0), Rgb(10, 20, 30));
  EXPECT_EQ(At(dst, 1, 0), Rgb(40, 50, 60));
}

TEST_P(FilterResample, TwoToOneReductionOfAKnownPattern) {
  // Columns 0, 60, 120, 180 reduced to 2: s = 1/3, f = 3.
  auto src = Make24(4, 2, [](Integer x, Integer) { return Rgb(x * 60, 0, 0); });
  struct Case {
    TResampleFilter filter;
    std::vector<int> expected;
  } cases[] = {
      // Triangle stretched 3 times: weights 85, 57, 28 at distances 0, 1, 2
      // (sum 255). Pixel 0 reads 120, 60, 0, 60, 120 (mirrored):
      // 13560 div 255; pixel 1 reads 60, 120, 180, 180, 120: 37440 div 255.
      {rfTriangle, {53, 146}},
      {rfFastLinear, {60, 120}},
      {rfBilinear, {30, 150}},
  };
  // The fast linear result equals columns 1 and 2 as they are, 60 and 120. The bilinear result
  // equals the pair averages (0 + 60) / 2 = 30 and (120 + 180) / 2 = 150.
  for (const auto& c : cases) {
    TLKBitmap dst(2, 1, lk24RGB);
    _ResampleEx(src.get(), &dst, c.filter);
    EXPECT_EQ(RedRow(dst, 0), c.expected) << static_cast<int>(c.filter);
  }
}

// ---------------------------------------------------------------------------
// Filters by formats

TEST_P(FilterResample, FlatPicturesStayFlat) {
  // Every filter over every size. A constant picture must come out constant through each of the
  // three pixel routines.
  for (TResampleFilter f : kAllFilters) {
    for (const SizeCase& s : kSizes) {
      SCOPED_TRACE(testing::Message() << "filter " << int(f) << " " << s.w << "x" << s.h << " -> " << s.w2 << "x"
                                      << s.h2);
      // 24-bit.
      auto c24 = Make24(s.w, s.h, [](Integer, Integer) { return Rgb(200, 31, 129); });
      TLKBitmap d24(s.w2, s.h2, lk24RGB);
      // Every byte is set to 1 first, so a row or column the resampler skips would not match the
      // expected colour.
      Poison(d24, 1);
      _ResampleEx(c24.get(), &d24, f);
      if (IsProjection(f)) {
        ASSERT_EQ(d24.GetPixelFormat(), lk1g);
        // Neither all below nor all above 128: white on white, black on black.
        for (Integer y = 0; y < s.h2; ++y)
          for (Integer x = 0; x < s.w2; ++x) ASSERT_EQ(d24.GetPixels_lk1g(x, y), f == rfProjectBW);
      } else {
        for (Integer y = 0; y < s.h2; ++y)
          for (Integer x = 0; x < s.w2; ++x) ASSERT_EQ(At(d24, x, y), Rgb(200, 31, 129)) << x << "," << y;
      }
      // 8-bit channel.
      auto c8 = Make8(s.w, s.h, [](Integer, Integer) { return 77; });
      TLKBitmap d8(s.w2, s.h2, lk8g);
      Poison(d8, 1);
      // The single 8-bit channel keeps the value 77 under every filter, the projections included.
      _ResampleAlphaEx(c8.get(), &d8, f);
      for (Integer y = 0; y < s.h2; ++y)
        for (Integer x = 0; x < s.w2; ++x) ASSERT_EQ(At8(d8, x, y), 77) << x << "," << y;
      // 1-bit, all white.
      auto c1 = Make1(s.w, s.h, [](Integer, Integer) { return true; });
      // A 1-bit source is written into 24-bit for the kernel filters and into 1-bit for the
      // projections. All-white input must give set bits or pure white.
      TLKBitmap d1(s.w2, s.h2, IsProjection(f) ? lk1g : lk24RGB);
      Poison(d1, 1);
      _Resample1bitEx(c1.get(), &d1, f);
      for (Integer y = 0; y < s.h2; ++y)
        for (Integer x = 0; x < s.w2; ++x) {
          // The format is read after the call, because the routine's result decides how each pixel
          // must be fetched.
          if (d1.GetPixelFormat() == lk1g)
            ASSERT_TRUE(d1.GetPixels_lk1g(x, y)) << x << "," << y;
          else
            ASSERT_EQ(At(d1, x, y), Rgb(255, 255, 255)) << x << "," << y;
        }
    }
  }
}

// Intermediate rasters of several MiB (held on huge pages) are sized and
// written whole: a flat picture stays flat in every row.
TEST_P(FilterResample, LargeIntermediateRastersStayFlat) {
  const TRGB colour = Rgb(17, 230, 96);
  // 1500 x 1100 to 1400 x 1250 makes both passes large. Two of the four filters have a kernel
  // entry and two have none.
  auto src = Make24(1500, 1100, [&](Integer, Integer) { return colour; });
  for (TResampleFilter f : {rfTriangle, rfLanczos3, rfFastLinear, rfBicubic}) {
    TLKBitmap dst(1400, 1250, lk24RGB);
    Poison(dst, 1);
    _ResampleEx(src.get(), &dst, f);
    const std::vector<TRGB> row(1400, colour);
    // Compares the first 1400 * sizeof(TRGB) bytes of each scan line, so the line must hold its
    // pixels as consecutive TRGB values.
    for (Integer y = 0; y < dst.GetHeight(); ++y)
      ASSERT_EQ(std::memcmp(dst.GetScanLine(y), row.data(), row.size() * sizeof(TRGB)), 0) << int(f) << " row " << y;
  }
}

TEST_P(FilterResample, EqualSizeCopiesForInterpolatingKernels) {
  // A varied 7 x 6 picture. Its bytes are copied once before the loop, so every filter is compared
  // against the same original.
  auto src = Make24(7, 6, [](Integer x, Integer y) { return Rgb((x * 71 + y * 13) & 255, (x * y * 29) & 255, y * 40); });
  const std::vector<Byte> pixels = Pixels(*src);
  // At scale 1 these filters reproduce the source byte for byte. A kernel that is 1 at distance 0
  // and 0 at every other whole distance leaves each pixel alone.
  for (TResampleFilter f : {rfTriangle, rfHermite, rfLanczos3, rfNearest, rfLinear, rfFastLinear, rfBilinear, rfBicubic}) {
    TLKBitmap dst(7, 6, lk24RGB);
    _ResampleEx(src.get(), &dst, f);
    EXPECT_EQ(Pixels(dst), pixels) << static_cast<int>(f);
  }
  // The smoothing kernels blur at equal size.
  for (TResampleFilter f : {rfBell, rfBSpline, rfMitchell}) {
    // The kernel value at 0 is below 1 for these filters (0.75, 2/3 and 16/18 in the kernel test),
    // so neighbours add weight and the varied picture changes.
    TLKBitmap dst(7, 6, lk24RGB);
    _ResampleEx(src.get(), &dst, f);
    EXPECT_NE(Pixels(dst), pixels) << static_cast<int>(f);
  }
}

TEST_P(FilterResample, NoFilterAndWrongFormatsLeaveTheDestination) {
  auto src = Make24(4, 4, [](Integer x, Integer) { return Rgb(x, x, x); });
  auto grey = Make8(4, 4, [](Integer x, Integer) { return x; });
  auto bits = Make1(4, 4, [](Integer x, Integer) { return x & 1; });
  // Each case pairs a call that must be refused with its destination's format. The refusals cover
  // no kernel, a source or destination of the wrong depth, and a routine given another routine's
  // format.
  struct Case {
    const char* name;
    std::function<void(TLKBitmap*)> call;
    TLKPixelFormat destFormat;
  } cases[] = {
      {"rfNone has no kernel", [&](TLKBitmap* d) { _ResampleEx(src.get(), d, rfNone); }, lk24RGB},
      {"8-bit source", [&](TLKBitmap* d) { _ResampleEx(grey.get(), d, rfLanczos3); }, lk24RGB},
      {"8-bit destination", [&](TLKBitmap* d) { _ResampleEx(src.get(), d, rfLanczos3); }, lk8g},
      {"1-bit as an alpha channel", [&](TLKBitmap* d) { _ResampleAlphaEx(bits.get(), d, rfTriangle); }, lk8g},
      {"24-bit as a 1-bit source", [&](TLKBitmap* d) { _Resample1bitEx(src.get(), d, rfTriangle); }, lk24RGB},
      {"1-bit into 8-bit", [&](TLKBitmap* d) { _Resample1bitEx(bits.get(), d, rfMitchell); }, lk8g},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLKBitmap dst(9, 9, c.destFormat);
    // Every byte of the 9 x 9 destination is set to 0xA5. After the refused call every byte must
    // still hold 0xA5, so even a partial write fails the test.
    Poison(dst, 0xA5);
    c.call(&dst);
    const std::vector<Byte> px = Pixels(dst);
    for (Byte b : px) ASSERT_EQ(b, 0xA5);
  }
}

// A missing bitmap, or a bitmap given as its own destination, is refused:
// nothing is read or written (a blurring filter would change a picture
// resampled onto itself).
TEST_P(FilterResample, MissingOrSharedBitmapsAreLeftAlone) {
  auto rgb = Make24(6, 5, [](Integer x, Integer y) { return Rgb(40 * x, 50 * y, 9 * x * y); });
  auto grey = Make8(6, 5, [](Integer x, Integer y) { return 40 * x + 7 * y; });
  auto bits = Make1(6, 5, [](Integer x, Integer y) { return (x + y) % 3 == 0; });
  const std::vector<Byte> rgbBefore = Pixels(*rgb), greyBefore = Pixels(*grey), bitsBefore = Pixels(*bits);
  // Each routine is called with the same bitmap as source and destination, then with a null
  // source, then with a null destination. The null-source 1-bit call writes into rgb, so the rgb
  // check below covers it too.
  _ResampleEx(rgb.get(), rgb.get(), rfBSpline);
  _ResampleEx(nullptr, rgb.get(), rfBSpline);
  _ResampleEx(rgb.get(), nullptr, rfBSpline);
  _ResampleAlphaEx(grey.get(), grey.get(), rfBSpline);
  _ResampleAlphaEx(nullptr, grey.get(), rfBSpline);
  _ResampleAlphaEx(grey.get(), nullptr, rfBSpline);
  _Resample1bitEx(bits.get(), bits.get(), rfBSpline);
  _Resample1bitEx(nullptr, rgb.get(), rfBSpline);
  _Resample1bitEx(bits.get(), nullptr, rfBSpline);
  _LKResampleLKBitmap(rgb.get(), rgb.get(), rfBSpline);
  _LKResampleLKBitmap(nullptr, rgb.get(), rfBSpline);
  _LKResampleLKBitmap(rgb.get(), nullptr, rfBSpline);
  EXPECT_EQ(Pixels(*rgb), rgbBefore);
  EXPECT_EQ(Pixels(*grey), greyBefore);
  EXPECT_EQ(Pixels(*bits), bitsBefore);
}

TEST_P(FilterResample, HugeReductionsAndThinSourcesStayInBounds) {
  // Lists far wider than the source mirror and clamp into it; the sanitizer
  // build checks every read.
  struct Case {
    Integer w, h, w2, h2;
  } cases[] = {{1000, 2, 1, 1}, {1, 1000, 3, 1}, {2, 1, 1, 700}, {3, 3, 1, 2}, {1, 2, 1, 1}};
  for (const auto& c : cases)
    for (TResampleFilter f : kAllFilters) {
      // Every source pixel has blue 90, so each filtered mix keeps it. The check reads the last
      // pixel, the one at the far end of the source.
      auto src = Make24(c.w, c.h, [](Integer x, Integer y) { return Rgb(x & 255, y & 255, 90); });
      TLKBitmap dst(c.w2, c.h2, lk24RGB);
      _ResampleEx(src.get(), &dst, f);
      if (!IsProjection(f)) {
        EXPECT_EQ(At(dst, c.w2 - 1, c.h2 - 1).b, 90) << int(f) << " " << c.w << "x" << c.h;
      }
    }
}

TEST_P(FilterResample, ProgressKeepsTheColumnOrderOfTheVerticalPass) {
  // 5 x 4 to 7 x 3 with Mitchell. The expected reports are four for the source rows, then seven
  // for the destination columns.
  auto src = Make24(5, 4, [](Integer x, Integer y) { return Rgb(x * 50, y * 60, 0); });
  TLKBitmap dst(7, 3, lk24RGB);
  std::vector<Integer> seen;
  _ResampleEx(src.get(), &dst, rfMitchell, [&](TObject*, Integer per) { seen.push_back(per); });
  // One report per source row, then one per destination column:
  // Trunc(k * 100 / (4 + 7 + 0.5)) for k = 1 .. 11.
  std::vector<Integer> expected;
  // Traced: k = 1 gives 100 / 11.5 = 8.7, truncated to 8. k = 4 gives 34. k = 11 gives 95, so the
  // last report stays below 100.
  for (Integer k = 1; k <= 11; ++k) expected.push_back(static_cast<Integer>(k * 100 / 11.5));
  EXPECT_EQ(seen, expected);
}

// ---------------------------------------------------------------------------
// Whole bitmaps

TEST_P(FilterResample, TransparentPixelsTurnGreyWithoutTouchingTheSource) {
  // An all-red 4 x 4 picture whose alpha is zero everywhere, with the channel's Full flag cleared.
  auto src = Make24(4, 4, [](Integer, Integer) { return Rgb(255, 0, 0); });
  TLKBitmap* alpha = src->GetAlphaChannel();
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 4; ++x) alpha->SetPixels_lk8(x, y, 0);
  alpha->SetFull(false);
  const std::vector<Byte> before = Pixels(*src);
  TLKBitmap dst(8, 6, lk24RGB);
  _LKResampleLKBitmap(src.get(), &dst, rfLanczos3);
  // The source's red bytes must be unchanged, even though the destination shows grey 128 where the
  // transparent pixels are.
  EXPECT_EQ(Pixels(*src), before);
  EXPECT_EQ(At(dst, 3, 3), Rgb(128, 128, 128));
  ASSERT_TRUE(dst.GetHasAlphaChannel());
  // The destination gets an alpha channel at its own 8 x 6 size. It is still 0 at the far corner
  // and not Full.
  EXPECT_EQ(dst.GetAlphaChannel()->GetWidth(), 8);
  EXPECT_EQ(At8(*dst.GetAlphaChannel(), 7, 5), 0);
  EXPECT_FALSE(dst.GetAlphaChannel()->GetFull());
}

TEST_P(FilterResample, FullyTransparentPixelsTakeTheGivenColour) {
  // Only alpha 0 counts; the alpha channel itself stays.
  auto src = Make24(3, 2, [](Integer x, Integer) { return Rgb(10 * (x + 1), 0, 0); });
  TLKBitmap* alpha = src->GetAlphaChannel();
  // Alpha by column is 0, 1 and 255. Only column 0 counts as transparent, so column 1 keeps its
  // red 20 although its alpha is 1.
  const Byte a[3] = {0, 1, 255};
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 3; ++x) alpha->SetPixels_lk8(x, y, a[x]);
  _LKSetAlpha0Color(src.get(), Rgb(1, 2, 3));
  for (Integer y = 0; y < 2; ++y) {
    EXPECT_EQ(At(*src, 0, y), Rgb(1, 2, 3));
    EXPECT_EQ(At(*src, 1, y), Rgb(20, 0, 0));
    EXPECT_EQ(At(*src, 2, y), Rgb(30, 0, 0));
    for (Integer x = 0; x < 3; ++x) EXPECT_EQ(At8(*alpha, x, y), a[x]);
  }
  // Without an alpha channel every pixel is opaque; another format is left.
  auto opaque = Make24(2, 2, [](Integer, Integer) { return Rgb(5, 6, 7); });
  _LKSetAlpha0Color(opaque.get(), Rgb(1, 2, 3));
  EXPECT_EQ(At(*opaque, 1, 1), Rgb(5, 6, 7));
  TLKBitmap grey(2, 1, lk8g);
  grey.Fill(9);
  // Pixel 0 of the grey picture is made transparent, yet its value 9 must survive the call.
  grey.GetAlphaChannel()->SetPixels_lk8(0, 0, 0);
  _LKSetAlpha0Color(&grey, Rgb(1, 2, 3));
  EXPECT_EQ(At8(grey, 0, 0), 9);
}

// A white picture knows it is white (Full); a transparent pixel given a
// colour other than white clears that, on a picture higher than wide whose
// only transparent pixel is in the last row and column.
TEST_P(FilterResample, TransparentPixelsGivenAColourClearTheWhiteFlag) {
  struct Case {
    TRGB colour;
    bool transparent, full;
  } cases[] = {{Rgb(255, 255, 255), true, true}, {Rgb(254, 255, 255), true, false},
               {Rgb(255, 254, 255), true, false}, {Rgb(255, 255, 254), true, false},
               {Rgb(128, 128, 128), false, true}};
  // Each case paints a white 3 x 5 picture marked Full and makes pixel 2, 4 transparent when the
  // case asks for it. A colour that differs from white by 1 in any channel must clear Full, and
  // white keeps it. Without a transparent pixel the grey is never written.
  for (const Case& c : cases) {
    auto src = Make24(3, 5, [](Integer, Integer) { return Rgb(255, 255, 255); });
    src->SetFull(true);
    if (c.transparent) src->GetAlphaChannel()->SetPixels_lk8(2, 4, 0);
    _LKSetAlpha0Color(src.get(), c.colour);
    EXPECT_EQ(src->GetFull(), c.full) << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
    EXPECT_EQ(At(*src, 2, 4), c.transparent ? c.colour : Rgb(255, 255, 255));
    // The neighbour in the same row stays white, so only the alpha-0 pixel is recoloured.
    EXPECT_EQ(At(*src, 1, 4), Rgb(255, 255, 255));
  }
}

TEST_P(FilterResample, WholeBitmapsOfEveryFormatAreWritten) {
  // Grey pictures are filtered; formats without a filtered path take the
  // nearest pixels instead of keeping an unwritten buffer.
  for (TLKPixelFormat f : {lk1g, lk8p, lk8g, lk16g, lk24RGB, lk32f, lkCMYK, lk48RGB, lkCIELab}) {
    SCOPED_TRACE(static_cast<int>(f));
    // Bytes per pixel come from the format's bit count, with lk1g counted as one byte. A 24-bit
    // format gets 0x40, 0x41 and 0x42.
    const Integer bytes = f == lk1g ? 1 : LKPixelFormatBitCount(f) / 8;
    // Every pixel gets the same bytes, so a filtered result and a nearest-pixel stretch agree, and
    // they can be compared byte for byte.
    auto src = Make(3, 3, f, [&](Integer, Integer, Byte* p) {
      for (Integer i = 0; i < bytes; ++i) p[i] = static_cast<Byte>(0x40 + i);
      if (f == lk1g) p[0] = 1;
    });
    for (TResampleFilter filter : {rfNone, rfBell, rfFastLinear, rfProjectWB}) {
      TLKBitmap dst(6, 5, f);
      Poison(dst, 0);
      _LKResampleLKBitmap(src.get(), &dst, filter);
      TLKBitmap expected(6, 5, dst.GetPixelFormat());
      // A 1-bit source that comes back 24-bit, with every bit set, must be pure white.
      if (dst.GetPixelFormat() == lk24RGB && f == lk1g) {
        for (Integer y = 0; y < 5; ++y)
          for (Integer x = 0; x < 6; ++x) ASSERT_EQ(At(dst, x, y), Rgb(255, 255, 255));
        continue;
      }
      if (f == lk24RGB && filter == rfProjectWB) {
        EXPECT_EQ(dst.GetPixelFormat(), lk1g);  // nothing above 128: all black
        EXPECT_TRUE(dst.IsAllBlack());
        continue;
      }
      ASSERT_EQ(dst.GetPixelFormat(), f) << int(filter);
      // Otherwise the format is kept, and the result must equal a nearest-pixel stretch of the
      // same source into a fresh bitmap of that format.
      _LKBmpStretchEx(src.get(), &expected);
      EXPECT_EQ(Pixels(dst), Pixels(expected)) << int(filter);
    }
  }
}

// The whole-bitmap resample of a picture that is not flat gives what its
// format's routine gives, not the nearest pixels: 24-bit and grey through
// the kernel, 1-bit to grey 24-bit, and 1-bit kept 1-bit by a projection.
TEST_P(FilterResample, WholeBitmapsTakeTheirFormatsFilteredRoad) {
  auto rgb = Make24(5, 4, [](Integer x, Integer y) { return Rgb(60 * x, 80 * y, 200 - 40 * x); });
  auto grey = Make8(5, 4, [](Integer x, Integer y) { return 60 * x + 5 * y; });
  auto bits = Make1(5, 4, [](Integer x, Integer y) { return (x + y) % 2 == 0; });
  // Each case gives the source, the filter, the format asked for, the format expected back and the
  // direct routine call the whole-bitmap resample must reproduce.
  struct Case {
    TLKBitmap* src;
    TResampleFilter filter;
    TLKPixelFormat destFormat, resultFormat;
    std::function<void(TLKBitmap*)> direct;
  } cases[] = {
      {rgb.get(), rfBSpline, lk24RGB, lk24RGB, [&](TLKBitmap* d) { _ResampleEx(rgb.get(), d, rfBSpline); }},
      {grey.get(), rfBSpline, lk8g, lk8g, [&](TLKBitmap* d) { _ResampleAlphaEx(grey.get(), d, rfBSpline); }},
      {bits.get(), rfBSpline, lk1g, lk24RGB, [&](TLKBitmap* d) { _Resample1bitEx(bits.get(), d, rfBSpline); }},
      {bits.get(), rfProjectBW, lk1g, lk1g, [&](TLKBitmap* d) { _Resample1bitEx(bits.get(), d, rfProjectBW); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.destFormat) * 100 + static_cast<int>(c.filter));
    TLKBitmap dst(11, 7, c.destFormat);
    _LKResampleLKBitmap(c.src, &dst, c.filter);
    ASSERT_EQ(dst.GetPixelFormat(), c.resultFormat);
    TLKBitmap direct(11, 7, c.resultFormat), nearest(11, 7, c.resultFormat);
    c.direct(&direct);
    EXPECT_EQ(Pixels(dst), Pixels(direct));
    _LKBmpStretchEx(c.src, &nearest);
    // Where the format is kept and no projection is used, the result must also differ from a
    // nearest stretch. This shows the filtered path was taken. The 1-bit to 24-bit and projection
    // cases skip this check.
    if (c.filter != rfProjectBW && c.resultFormat == c.src->GetPixelFormat())
      EXPECT_NE(Pixels(dst), Pixels(nearest));
  }
}

// In place, a side of 1 is a size like any other; a side below 1 leaves
// the bitmap as it was.
TEST_P(FilterResample, InPlaceResampleTakesSidesOfOneAndRefusesLess) {
  struct Case {
    Integer w, h, outW, outH;
  } cases[] = {{1, 3, 1, 3}, {3, 1, 3, 1}, {0, 3, 4, 4}, {3, 0, 4, 4}, {-2, 3, 4, 4}, {3, -2, 4, 4}};
  for (const Case& c : cases) {
    auto b = Make24(4, 4, [](Integer x, Integer y) { return Rgb(50 * x, 50 * y, 0); });
    const std::vector<Byte> before = Pixels(*b);
    _LKResampleLKBitmap2(b.get(), rfTriangle, c.w, c.h);
    EXPECT_EQ(b->GetWidth(), c.outW) << c.w << "," << c.h;
    EXPECT_EQ(b->GetHeight(), c.outH) << c.w << "," << c.h;
    // Only the refused cases keep width 4, and only those compare bytes, since an accepted size
    // changes the picture.
    if (c.outW == 4) EXPECT_EQ(Pixels(*b), before) << c.w << "," << c.h;
  }
}

TEST_P(FilterResample, InPlaceResampleKeepsFormatPaletteAndAlpha) {
  // A 4 x 2 palette picture whose index is x. At double size, index 3 must fill the last column
  // and the alpha of 10 at 0, 0 must cover the block reaching 1, 1.
  auto bmp = Make(4, 2, lk8p, [](Integer x, Integer, Byte* p) { p[0] = static_cast<Byte>(x); });
  bmp->SetPalette(3, Rgb(1, 2, 3));
  bmp->GetAlphaChannel()->SetPixels_lk8(0, 0, 10);
  _LKResampleLKBitmap2(bmp.get(), rfNone, 8, 4);
  EXPECT_EQ(bmp->GetWidth(), 8);
  EXPECT_EQ(bmp->GetHeight(), 4);
  EXPECT_EQ(bmp->GetPixelFormat(), lk8p);
  EXPECT_EQ(bmp->GetPalette(3), Rgb(1, 2, 3));
  EXPECT_EQ(bmp->GetPixels_lk8(7, 3), 3);
  ASSERT_TRUE(bmp->GetHasAlphaChannel());
  EXPECT_EQ(bmp->GetAlphaChannel()->GetWidth(), 8);
  EXPECT_EQ(bmp->GetAlphaChannel()->GetPixels_lk8(1, 1), 10);

  _LKResampleLKBitmap2(bmp.get(), rfTriangle, 0, 4);  // refused
  EXPECT_EQ(bmp->GetWidth(), 8);
}

// Six threads each run the whole filter and size sweep three times on their own copy of the
// source. Every result must equal a single-threaded reference, so state shared between calls would
// show as a mismatch.
TEST(FilterResampleThreads, ConcurrentCallsMatchOneThread) {
  StorageGuard memory(lkMemory);
  auto make = [] {
    return Make24(61, 37, [](Integer x, Integer y) { return Rgb((x * 7 + y * 3) & 255, (x * y) & 255, (x ^ y) * 4); });
  };
  // One size is narrower and taller than the 61 x 37 source, the other wider and shorter.
  const Integer sizes[][2] = {{23, 71}, {140, 11}};
  auto run = [&](TLKBitmap* src) {
    std::vector<std::vector<Byte>> out;
    for (TResampleFilter f : kAllFilters)
      for (const auto& s : sizes) {
        TLKBitmap dst(s[0], s[1], lk24RGB);
        _ResampleEx(src, &dst, f);
        out.push_back(Pixels(dst));
      }
    return out;
  };
  auto reference = make();
  const auto expected = run(reference.get());
  constexpr int kThreads = 6;
  std::vector<std::unique_ptr<TLKBitmap>> sources;
  for (int i = 0; i < kThreads; ++i) sources.push_back(make());
  std::vector<std::vector<std::vector<Byte>>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Each thread writes only its own slot of results, so no lock is needed. The last of the
      // three runs is the one compared.
      for (int rep = 0; rep < 3; ++rep) results[static_cast<size_t>(i)] = run(sources[static_cast<size_t>(i)].get());
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[static_cast<size_t>(i)], expected) << "thread " << i;
}

}  // namespace

namespace {

// FNV-1a over a sequence of byte vectors.
std::uint64_t Fnv(const std::vector<std::vector<Byte>>& parts) {
  // The bytes of all parts are hashed in order with no separator. Only the joined byte sequence
  // decides the value, not how it is split into parts.
  std::uint64_t h = 14695981039346656037ull;
  for (const auto& p : parts)
    for (Byte b : p) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Hard edges between 0 and 255 (which the negative lobes overshoot) over a
// scrambled texture.
int Level(Integer x, Integer y, int salt) {
  // Blocks of the 7 x 5 grid where x / 7 + y / 5 is a multiple of 4 get stripes three pixels wide,
  // alternating 0 and 255. Other pixels take the top byte of a multiplicative scramble of x, y and
  // salt, so each salt gives a different channel.
  if (((x / 7) + (y / 5)) % 4 == 0) return ((x / 3) & 1) ? 255 : 0;
  return static_cast<int>((static_cast<unsigned>(x * 73 + y * 151 + salt * 29) * 2654435761u) >> 24);
}

}  // namespace

TEST(FilterResamplePixels, KernelOutputsArePinned) {
  // Every kernel filter over reductions, enlargements and mixed sizes whose
  // widths and heights leave partial blocks, for 24-bit, 8-bit grey, 1-bit
  // and 24-bit-with-alpha pictures: the hashes pin the pixels, which faster
  // passes must leave exactly as they are.
  StorageGuard memory(lkMemory);
  struct Case {
    TResampleFilter filter;
    std::uint64_t hash;
  };
  // rfTriangle and rfLinear share a hash, so the two filters must give identical pixels in every
  // case.
  const Case cases[] = {
      {rfTriangle, 7303939749667288411ull},  {rfHermite, 8528608573650324035ull},
      {rfBell, 13840690723292256484ull},     {rfBSpline, 16598444623743526913ull},
      {rfLanczos3, 9993820055192314981ull},  {rfMitchell, 5296327638252591679ull},
      {rfNearest, 14758900486801365983ull},  {rfLinear, 7303939749667288411ull},
  };
  // Sides are odd, prime or uneven. The sizes cover a reduction, an enlargement, a mixed change,
  // equal size and a thin strip reduced strongly.
  const SizeCase sizes[] = {{97, 61, 23, 17}, {37, 29, 101, 83}, {64, 33, 17, 70}, {45, 45, 45, 45}, {203, 9, 50, 3}};
  for (const Case& c : cases) {
    std::vector<std::vector<Byte>> out;
    for (const SizeCase& s : sizes) {
      auto rgb = Make24(s.w, s.h, [](Integer x, Integer y) { return Rgb(Level(x, y, 1), Level(x, y, 2), Level(y, x, 3)); });
      TLKBitmap d24(s.w2, s.h2, lk24RGB);
      _ResampleEx(rgb.get(), &d24, c.filter);
      out.push_back(Pixels(d24));

      auto grey = Make8(s.w, s.h, [](Integer x, Integer y) { return Level(x, y, 4); });
      TLKBitmap d8(s.w2, s.h2, lk8g);
      _ResampleAlphaEx(grey.get(), &d8, c.filter);
      out.push_back(Pixels(d8));

      auto bits = Make1(s.w, s.h, [](Integer x, Integer y) { return Level(x, y, 5) > 127; });
      TLKBitmap d1(s.w2, s.h2, lk24RGB);
      _Resample1bitEx(bits.get(), &d1, c.filter);
      out.push_back(Pixels(d1));

      // Alpha in multiples of 16 is added to the 24-bit source after its plain resample. The last
      // two outputs then cover the whole-bitmap path with alpha.
      for (Integer y = 0; y < s.h; ++y)
        for (Integer x = 0; x < s.w; ++x) rgb->GetAlphaChannel()->SetPixels_lk8(x, y, static_cast<Byte>(Level(y, x, 6) & 0xF0));
      TLKBitmap da(s.w2, s.h2, lk24RGB);
      da.GetAlphaChannel();
      _LKResampleLKBitmap(rgb.get(), &da, c.filter);
      out.push_back(Pixels(da));
      out.push_back(Pixels(*da.GetAlphaChannel()));
    }
    // One hash per filter over 25 byte vectors: five sizes with five outputs each.
    EXPECT_EQ(Fnv(out), c.hash) << "filter " << static_cast<int>(c.filter);
  }
}
