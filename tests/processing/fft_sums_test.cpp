// The Fourier-transform image against the transform written out as sums:
// its coefficients, the spectrum picture and the picture made back from an
// edited spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "processing/lkfft.h"
#include "core/lkbitmap.h"
#include "core/lkprocutils.h"
#include "testview.h"

namespace fft_sums_test {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// A 5 x 7 picture in an 8 x 8 square at offsets (1, 0).
constexpr Integer kW = 5, kH = 7, kN = 8, kOX = 1, kOY = 0;

TRGB Colour(Integer x, Integer y) {
  return TRGB{static_cast<Byte>((x * 53 + y * 31) % 251), static_cast<Byte>(200 - x * 17 - y * 9),
              static_cast<Byte>((x * y * 29 + 40) % 256)};
}

// The square of one channel, the picture at the offsets and black around,
// divided by its largest value.
std::vector<double> Samples(Integer channel) {
  std::vector<double> s(kN * kN, 0);
  double largest = 1;
  for (Integer y = 0; y < kH; ++y)
    for (Integer x = 0; x < kW; ++x) {
      const TRGB c = Colour(x, y);
      const double v = channel == 3 ? (c.r * 21 + c.g * 71 + c.b * 8) / 100 : channel == 2 ? c.r : channel == 1 ? c.g : c.b;
      s[(y + kOY) * kN + x + kOX] = v;
      largest = std::max(largest, v);
    }
  for (double& v : s) v /= largest;
  return s;
}

// X(u, v) = 1/N sum over (x, y) of s(x, y) (-1)^(x + y) e^(sign 2 pi i (u x + v y) / N).
std::vector<Complex> Transform(const std::vector<Complex>& s, double sign) {
  std::vector<Complex> out(kN * kN);
  for (Integer v = 0; v < kN; ++v)
    for (Integer u = 0; u < kN; ++u) {
      Complex sum = 0;
      for (Integer y = 0; y < kN; ++y)
        for (Integer x = 0; x < kN; ++x)
          sum += s[y * kN + x] * std::polar(1.0, sign * 2 * kPi * (u * x + v * y) / kN);
      out[v * kN + u] = sum / static_cast<double>(kN);
    }
  return out;
}

std::vector<Complex> Forward(Integer channel) {
  const std::vector<double> s = Samples(channel);
  std::vector<Complex> c(kN * kN);
  for (Integer y = 0; y < kN; ++y)
    for (Integer x = 0; x < kN; ++x) c[y * kN + x] = ((x + y) & 1) ? -s[y * kN + x] : s[y * kN + x];
  return Transform(c, -1);
}

// Values stretched to 0..255 over the square, the least within 1e-5 of 0
// taken as 0 when asked.
std::vector<double> Stretched(const std::vector<double>& v, bool snap) {
  double lo = 1e20, hi = -1e20;
  for (double x : v) {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  if (snap && lo > -1e-5 && lo < 1e-5) lo = 0;
  const double scale = hi == lo ? 0 : 255 / (hi - lo);
  std::vector<double> out;
  for (double x : v) out.push_back((x - lo) * scale);
  return out;
}

// The transform of the picture.
std::unique_ptr<TLKFtImage> Built(TLKFtImageType type) {
  TLKBitmap picture(kW, kH, lk24RGB);
  for (Integer y = 0; y < kH; ++y)
    for (Integer x = 0; x < kW; ++x) picture.SetPixels_lk24RGB(x, y, Colour(x, y));
  auto ft = std::make_unique<TLKFtImage>();
  ft->BuildFT(&picture, type);
  return ft;
}

// Byte `byte` of each pixel of b against Trunc of the square's value at the
// pixel moved by (ox, oy), within 1 for the float sums.
void ExpectChannel(TLKBitmap* b, Integer byte, const std::vector<double>& want, Integer ox, Integer oy,
                   const char* what) {
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x)
      EXPECT_NEAR(PixelBytes(b, x, y)[byte], std::clamp(std::trunc(want[(y + oy) * kN + x + ox]), 0.0, 255.0), 1.0)
          << what << " byte " << byte << " at " << x << "," << y;
}

TEST(FtSums, CoefficientsAreTheCentredScaledSums) {
  for (TLKFtImageType type : {lkitRGB, lkitGrayscale}) {
    const auto built = Built(type);
    TLKFtImage& ft = *built;
    ASSERT_EQ(ft.GetSize(), kN);
    ASSERT_EQ(ft.GetOffsetX(), kOX);
    const std::vector<Integer> channels = type == lkitRGB ? std::vector<Integer>{2, 1, 0} : std::vector<Integer>{3};
    for (Integer ch : channels) {
      const std::vector<Complex> want = Forward(ch);
      for (Integer v = 0; v < kN; ++v)
        for (Integer u = 0; u < kN; ++u) {
          const TLKComplexPixel c = ft.GetComplexImage(u, v);
          float* re = ch == 2 ? c.RedRe : ch == 1 ? c.GreenRe : ch == 0 ? c.BlueRe : c.GrayRe;
          float* im = ch == 2 ? c.RedIm : ch == 1 ? c.GreenIm : ch == 0 ? c.BlueIm : c.GrayIm;
          ASSERT_TRUE(re && im) << ch << " at " << u << "," << v;
          EXPECT_NEAR(*re, want[v * kN + u].real(), 1e-4) << ch << " at " << u << "," << v;
          EXPECT_NEAR(*im, want[v * kN + u].imag(), 1e-4) << ch << " at " << u << "," << v;
        }
    }
    for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{kN, 0}, std::pair{0, kN}}) {
      const TLKComplexPixel c = ft.GetComplexImage(x, y);
      EXPECT_TRUE(!c.RedRe && !c.RedIm && !c.GreenRe && !c.GreenIm && !c.BlueRe && !c.BlueIm && !c.GrayRe &&
                  !c.GrayIm)
          << x << "," << y;
    }
  }
}

TEST(FtSums, SpectrumPictureIsTheStretchedLogMagnitude) {
  for (TLKFtImageType type : {lkitRGB, lkitGrayscale}) {
    const auto built = Built(type);
    TLKFtImage& ft = *built;
    TLKBitmap shown;
    ft.GetFTImage(&shown);
    ASSERT_EQ(shown.GetWidth(), kN);
    ASSERT_EQ(shown.GetPixelFormat(), lk24RGB);
    // Bytes blue, green, red from the blue, green, red planes (grey in all).
    for (Integer byte = 0; byte < 3; ++byte) {
      const std::vector<Complex> c = Forward(type == lkitRGB ? byte : 3);
      std::vector<double> level;
      for (const Complex& z : c) {
        const double m = std::abs(z);
        level.push_back(m > 0 ? std::log(std::sqrt(m)) : 0);
      }
      const std::vector<double> want = Stretched(level, true);
      ExpectChannel(&shown, byte, want, 0, 0, "spectrum");
      // Away from a whole number the float sums cannot move a byte: there
      // the stretch to 255 is exact (a stretch to 254 or 256 moves the
      // upper half by half a level or more).
      Integer exact = 0;
      for (Integer y = 0; y < kN; ++y)
        for (Integer x = 0; x < kN; ++x) {
          const double w = want[y * kN + x];
          if (w < 1 || w > 254 || w - std::floor(w) < 0.02 || w - std::floor(w) > 0.98) continue;
          EXPECT_EQ(PixelBytes(&shown, x, y)[byte], std::floor(w)) << "spectrum byte " << byte << " at " << x << "," << y;
          exact += w > 128;
        }
      EXPECT_GT(exact, 4) << byte;
    }
  }
}

// Rows of one level each put the whole spectrum in the middle column (the
// rest is exactly zero, level 0): there the rows' values summed, turned by
// each frequency. These rows make the column's least magnitude lie just
// under 1: red's least level is -8.1e-6, within 1e-5 of 0 and so taken as
// 0, green's -3.7e-5, kept. Either way a byte of the column moves by one.
TEST(FtSums, ALeastLevelWithinAHairOfZeroStretchesFromZero) {
  constexpr Byte kRed[kN] = {255, 0, 147, 36, 79, 4, 13, 189};
  constexpr Byte kGreen[kN] = {255, 8, 153, 157, 105, 4, 2, 10};
  TLKBitmap picture(kN, kN, lk24RGB);
  for (Integer y = 0; y < kN; ++y)
    for (Integer x = 0; x < kN; ++x) picture.SetPixels_lk24RGB(x, y, TRGB{0, kGreen[y], kRed[y]});
  TLKFtImage ft;
  ft.BuildFT(&picture, lkitRGB);
  TLKBitmap shown;
  ft.GetFTImage(&shown);
  ASSERT_EQ(shown.GetWidth(), kN);
  const struct {
    const Byte* rows;
    Integer byte;
    double least;
  } channels[] = {{kRed, 2, -8.118e-6}, {kGreen, 1, -3.6921e-5}};
  for (const auto& ch : channels) {
    std::vector<Complex> c(kN * kN);
    for (Integer y = 0; y < kN; ++y)
      for (Integer x = 0; x < kN; ++x) c[y * kN + x] = (((x + y) & 1) ? -1.0 : 1.0) * ch.rows[y] / 255;
    std::vector<double> level;
    for (const Complex& z : Transform(c, -1)) {
      const double m = std::abs(z);  // the float sums give exact zeros
      level.push_back(m > 1e-9 ? std::log(std::sqrt(m)) : 0);
    }
    EXPECT_NEAR(*std::min_element(level.begin(), level.end()), ch.least, 1e-9) << ch.byte;
    const std::vector<double> want = Stretched(level, true);
    for (Integer y = 0; y < kN; ++y)
      for (Integer x = 0; x < kN; ++x) {
        const double w = want[y * kN + x];
        const Byte got = PixelBytes(&shown, x, y)[ch.byte];
        if (w > 254)
          EXPECT_GE(got, 254) << ch.byte << " at " << x << "," << y;
        else
          EXPECT_EQ(got, std::max(0.0, std::floor(w))) << ch.byte << " at " << x << "," << y;
      }
  }
}

TEST(FtSums, PictureBackFromAnEditedSpectrum) {
  const struct {
    Integer x1, y1, x2, y2;
    bool clears;
  } zones[] = {{1, 5, 2, 6, true},  {6, 0, 7, 2, true},  {4, 1, 4, 3, true},
               {1, 4, 3, 4, true},  {3, 2, 1, 4, false}, {1, 4, 3, 2, false}};
  for (const auto& z : zones) {
    const auto built = Built(lkitRGB);
    TLKFtImage& ft = *built;
    ft.ClearZone(z.x1, z.y1, z.x2, z.y2);
    TLKBitmap back;
    ft.BuildBitmap(&back);
    ASSERT_EQ(back.GetWidth(), kW);
    ASSERT_EQ(back.GetHeight(), kH);
    for (Integer byte = 0; byte < 3; ++byte) {
      std::vector<Complex> c = Forward(byte);
      if (z.clears)
        for (Integer v = z.y1; v <= z.y2; ++v)
          for (Integer u = z.x1; u <= z.x2; ++u) c[v * kN + u] = 0;
      std::vector<double> level;
      for (const Complex& s : Transform(c, 1)) level.push_back(std::abs(s.real()));
      ExpectChannel(&back, byte, Stretched(level, false), kOX, kOY, "inverse");
    }
  }
}

}  // namespace fft_sums_test
