// The row colour converter, step by step: a row of several pixels converts
// as each of its pixels does alone, within its own bytes, and the grey
// weights, settable as they are, still give a byte.
#include <gtest/gtest.h>

#include <vector>

#include "core/hylkdefs.h"
#include "core/lkioglobals.h"
#include "io/lkconvertcolor.h"

namespace convertcolor_steps_test {

// Every pair the converter knows, with the bytes of a pixel on each side.
TEST(ConvertColorSteps, ARowConvertsAsItsPixelsDoAloneWithinItsBytes) {
  const struct {
    const char* Name;
    TLKColorSpace In;
    size_t InBytes;
    TLKColorSpace Out;
    size_t OutBytes;
  } pairs[] = {
      {"RGB to BGR", lkcmsRGB, 3, lkcmsBGR, 3},          {"BGR to BGR", lkcmsBGR, 3, lkcmsBGR, 3},
      {"CMYK to BGR", lkcmsCMYK, 4, lkcmsBGR, 3},        {"CMYK6 to BGR", lkcmsCMYK6, 6, lkcmsBGR, 3},
      {"Lab to BGR", lkcmsCIELab, 3, lkcmsBGR, 3},       {"RGB48 to BGR", lkcmsRGB48, 6, lkcmsBGR, 3},
      {"RGB48 swapped to BGR", lkcmsRGB48_SE, 6, lkcmsBGR, 3}, {"YCbCr to BGR", lkcmsYCBCR, 3, lkcmsBGR, 3},
      {"BGR to CMYK", lkcmsBGR, 3, lkcmsCMYK, 4},        {"BGR to Lab", lkcmsBGR, 3, lkcmsCIELab, 3},
      {"BGR to grey", lkcmsBGR, 3, lkcmsGray8, 1},
  };
  constexpr size_t kPixels = 3, kGuard = 16;
  // Two guards: a converted input guard must not pass for an output one.
  const Byte inGuard = 0x5A, guard = 0xA5;
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.Name);
    // Input and output with guard bytes on both sides.
    std::vector<Byte> in(kGuard + kPixels * p.InBytes + kGuard, inGuard);
    for (size_t i = 0; i < kPixels * p.InBytes; ++i) in[kGuard + i] = Byte(37 + 53 * i);
    const std::vector<Byte> source = in;
    std::vector<Byte> out(kGuard + kPixels * p.OutBytes + kGuard, guard);
    LKDefaultConvertColorFunction(in.data() + kGuard, p.In, out.data() + kGuard, p.Out, Integer(kPixels), nullptr);
    for (size_t i = 0; i < kGuard; ++i) {
      EXPECT_EQ(out[i], guard) << "before the row, byte " << i;
      EXPECT_EQ(out[out.size() - 1 - i], guard) << "after the row, byte " << i;
    }
    for (size_t k = 0; k < kPixels; ++k) {
      std::vector<Byte> one(source.begin() + std::ptrdiff_t(kGuard + k * p.InBytes),
                            source.begin() + std::ptrdiff_t(kGuard + (k + 1) * p.InBytes));
      std::vector<Byte> alone(p.OutBytes, guard);
      LKDefaultConvertColorFunction(one.data(), p.In, alone.data(), p.Out, 1, nullptr);
      for (size_t b = 0; b < p.OutBytes; ++b)
        EXPECT_EQ(out[kGuard + k * p.OutBytes + b], alone[b]) << "pixel " << k << ", byte " << b;
    }
  }
}

// No input, no output or no pixels: nothing is read or written.
TEST(ConvertColorSteps, NothingToConvertTouchesNothing) {
  Byte in[6] = {1, 2, 3, 4, 5, 6}, out[6] = {9, 9, 9, 9, 9, 9};
  LKDefaultConvertColorFunction(nullptr, lkcmsCMYK, out, lkcmsBGR, 2, nullptr);
  LKDefaultConvertColorFunction(in, lkcmsCMYK, nullptr, lkcmsBGR, 2, nullptr);
  LKDefaultConvertColorFunction(in, lkcmsCMYK, out, lkcmsBGR, 0, nullptr);
  for (Byte b : out) EXPECT_EQ(b, 9);
}

// Grey is the weighted sum over 100, held to a byte whatever the weights.
TEST(ConvertColorSteps, GreyIsTheWeightedSumHeldToAByte) {
  const Integer r = gRedToGrayCoef, g = gGreenToGrayCoef, b = gBlueToGrayCoef;
  const struct {
    Integer R, G, B;  // weights
    Byte Red;         // of a pixel whose green and blue are 128 too
    Byte Grey;
  } rows[] = {
      {r, g, b, 255, 255},  // white stays white with the usual weights
      {r, g, b, 128, 128},
      {200, 0, 0, 128, 255},   // 256: held to 255
      {-100, 0, 0, 128, 0},    // below zero: 0
      {100, 0, 0, 200, 200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.R) + " " + std::to_string(row.G) + " " + std::to_string(row.B));
    gRedToGrayCoef = row.R;
    gGreenToGrayCoef = row.G;
    gBlueToGrayCoef = row.B;
    const Byte shade = row.Red == 255 ? 255 : 128;
    Byte bgr[3] = {shade, shade, row.Red};
    Byte grey = 7;
    LKDefaultConvertColorFunction(bgr, lkcmsBGR, &grey, lkcmsGray8, 1, nullptr);
    EXPECT_EQ(grey, row.Grey);
  }
  gRedToGrayCoef = r;
  gGreenToGrayCoef = g;
  gBlueToGrayCoef = b;
}

// The pixel converters, by hand: the largest of the three channels is the
// ink's key, whichever channel it is, and each channel back is its ink
// times the key over 255, truncated.
TEST(ConvertColorSteps, TheInkOfAPixelAndBack) {
  const struct {
    Byte R, G, B;
    TCMYK Ink;
  } toInk[] = {
      {255, 128, 0, {255, 128, 0, 255}},
      {0, 0, 0, {0, 0, 0, 1}},             // black: a key of 1
      {10, 200, 50, {12, 255, 63, 200}},   // green the largest
      {30, 60, 240, {31, 63, 255, 240}},   // blue the largest
  };
  for (const auto& r : toInk) {
    SCOPED_TRACE(std::to_string(r.R) + " " + std::to_string(r.G) + " " + std::to_string(r.B));
    TRGB c;
    c.r = r.R, c.g = r.G, c.b = r.B;
    const TCMYK ink = LKRGB2CMYK(c);
    EXPECT_EQ(ink.c, r.Ink.c);
    EXPECT_EQ(ink.m, r.Ink.m);
    EXPECT_EQ(ink.y, r.Ink.y);
    EXPECT_EQ(ink.k, r.Ink.k);
  }
  const struct {
    TCMYK Ink;
    Byte R, G, B;
  } toColour[] = {
      {{255, 128, 0, 255}, 255, 128, 0},
      {{255, 200, 100, 200}, 200, 156, 78},
      {{0, 255, 255, 255}, 0, 255, 255},
      {{100, 0, 0, 200}, 78, 0, 0},
  };
  for (const auto& r : toColour) {
    SCOPED_TRACE(std::to_string(r.Ink.c) + " " + std::to_string(r.Ink.m) + " " + std::to_string(r.Ink.y) + " " +
                 std::to_string(r.Ink.k));
    const TRGB c = LKCMYK2RGB(r.Ink);
    EXPECT_EQ(c.r, r.R);
    EXPECT_EQ(c.g, r.G);
    EXPECT_EQ(c.b, r.B);
  }
}

}  // namespace convertcolor_steps_test
