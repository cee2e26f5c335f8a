// Worked values of the colour-model conversions where a rounding constant,
// a range limit or the once-only hue wrap decides the result.
#include <gtest/gtest.h>

#include "core/lkbitmap.h"
#include "core/lkcolorconv.h"

namespace colorconv_worked_test {

// A model's three values and the red, green and blue they give.
struct Worked {
  Integer H, S, V;
  Byte R, G, B;
  TRGB Colour() const { return TRGB{B, G, R}; }
};

TEST(ColorConvWorked, HsvToRgbAtTheRoundingEdges) {
  const Worked cases[] = {
      {0, 1, 99, 255, 252, 252},   // saturation 1 is not grey
      {0, 1, 98, 252, 252, 252},   // p = 98 - 98 div 99, not div 98
      {2, 93, 98, 252, 26, 15},    // t = 98 - 98 x 93 x 58 div 5940
      {61, 60, 99, 252, 255, 100}, // q = 99 - 99 x 60 x 1 div 5940, exactly 1
      {77, 82, 98, 196, 252, 44},
  };
  for (const auto& c : cases) {
    TRGB out{};
    HSV2RGB(out, c.H, c.S, c.V);
    EXPECT_EQ(out, c.Colour()) << c.H << "," << c.S << "," << c.V;
  }
}

TEST(ColorConvWorked, HsbToRgbAtTheRoundingEdgesAndLimits) {
  const Worked cases[] = {  // hue, saturation, brightness
      {0, 1, 255, 255, 254, 254},   // saturation 1 is not grey
      {1, 188, 200, 200, 56, 53},   // t = 200 - 188 x 200 x 59 div 15300
      {61, 60, 255, 254, 255, 195}, // q = 255 - 60 x 255 x 1 div 15300, exactly 1
      {68, 128, 254, 238, 254, 127},
      {0, 0, 300, 255, 255, 255},   // brightness past a byte is a byte
      {0, 300, 255, 255, 0, 0},     // so is saturation
  };
  for (const auto& c : cases) {
    TRGB out{1, 1, 1};
    LKHSBtoRGB(Word(c.H), Word(c.S), Word(c.V), out.r, out.g, out.b);
    EXPECT_EQ(out, c.Colour()) << c.H << "," << c.S << "," << c.V;
  }
  // Pure red has hue 0, not 360.
  Word h = 7, s = 7, br = 7;
  LKRGBtoHSB(255, 0, 0, h, s, br);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 255);
  EXPECT_EQ(br, 255);
  LKRGBtoHSB(200, 10, 10, h, s, br);
  EXPECT_EQ(h, 0);
}

// A hue one below 0 or one above 1 is brought back once, before each
// channel brings its own hue back once; saturation is held to 0..1.
TEST(ColorConvWorked, HslHueWrapsOnceAndSaturationIsHeld) {
  const struct {
    double H, Same;
  } hues[] = {{-0.9, 0.1}, {1.9, 0.9}, {-0.3, 0.7}, {1.2, 0.2}};
  for (const auto& h : hues) {
    TRGB a{}, b{};
    HSL2RGB(a, h.H, 0.8, 0.4);
    HSL2RGB(b, h.Same, 0.8, 0.4);
    EXPECT_EQ(a, b) << h.H;
  }
  TRGB over{}, full{};
  HSL2RGB(over, 0.3, 1.5, 0.6);
  HSL2RGB(full, 0.3, 1.0, 0.6);
  EXPECT_EQ(over, full);
}

// New weights change every pixel, the first column too.
TEST(ColorConvWorked, YCbCrWeightsChangeEveryPixel) {
  TLKBitmap b(2, 2, lk24RGB);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 2; ++x) b.SetPixels_lk24RGB(x, y, TRGB{40, 160, 220});
  LKChangeYCbCrCoefficients(&b, 0.299, 0.587, 0.114, 0.2126, 0.7152, 0.0722);
  const TRGB first = b.GetPixels_lk24RGB(0, 0);
  EXPECT_NE(first, (TRGB{40, 160, 220}));
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 2; ++x) EXPECT_EQ(b.GetPixels_lk24RGB(x, y), first) << x << "," << y;
}

}  // namespace colorconv_worked_test
