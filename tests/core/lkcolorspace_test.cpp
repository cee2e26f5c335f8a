/*
 * Tests the CIE Lab and YCbCr conversions and LKDraw3DRect. Each Lab conversion is checked value
 * for value against reference functions. These evaluate the sRGB transfer curve and the CIE Lab
 * formulas directly in long double. Lab is also checked at known colours, at clamping inputs and
 * through round trips. YCbCr is checked at known values, on every grey level and with out-of-range
 * inputs, and the last test reads a drawn 24-bit bitmap back byte by byte.
 */
#include "core/lkcolorspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/graphics.h"
#include "core/lkprocutils.h"

namespace {

// Wraps CreateRGB so every test builds colours with arguments in red, green, blue order.
TRGB SpaceRgb(Byte r, Byte g, Byte b) { return CreateRGB(r, g, b); }

// The conversions as plain formulas in extended precision, with a power per
// channel: the oracle for the table-driven versions.
long double RefLin(int v) {
  // Turns an 8-bit level into linear light: levels up to 0.03928 of full scale (levels 0 to 10)
  // use the straight segment, the rest the 2.4 power.
  const long double c = v / 255.0L;
  return c <= 0.03928L ? c / 12.92L : std::pow((c + 0.055L) / 1.055L, 2.4L);
}
// Lab's companding function: cube root above 0.008856 and a linear segment below it.
long double RefF(long double t) { return t > 0.008856L ? std::cbrt(t) : 7.787L * t + 16.0L / 116.0L; }
// Inverse of RefF, choosing the branch by the cube of f; 0.13793103448 is 16/116.
long double RefFInv(long double f) {
  return f * f * f > 0.008856L ? f * f * f : (f - 0.13793103448L) / 7.787L;
}
// Encodes linear light back to an 8-bit level with the sRGB curve, rounds, and clamps through
// blimit, so values above 1 or below 0 from out-of-gamut Lab become 255 or 0.
Byte RefByte(long double c) {
  c = c <= 0.0031308L ? 12.92L * c : 1.055L * std::pow(c, 1.0L / 2.4L) - 0.055L;
  return static_cast<Byte>(blimit(LKRound(static_cast<double>(c * 255.0L))));
}
TCIELab RefRGB2Lab(const TRGB& c) {
  const long double R = RefLin(c.r), G = RefLin(c.g), B = RefLin(c.b);
  const long double X = (0.412453L * R + 0.35758L * G + 0.180423L * B) / 0.95047L;
  const long double Y = 0.212671L * R + 0.71516L * G + 0.072169L * B;
  const long double Z = (0.019334L * R + 0.119193L * G + 0.950227L * B) / 1.088883L;
  const long double L = Y > 0.008856L ? 116 * RefF(Y) - 16 : 903.3L * Y;
  return TCIELab{static_cast<Byte>(LKTrunc(static_cast<double>(L * 2.55L))),
                 static_cast<ShortInt>(LKTrunc(static_cast<double>(500 * (RefF(X) - RefF(Y))))),
                 static_cast<ShortInt>(LKTrunc(static_cast<double>(200 * (RefF(Y) - RefF(Z)))))};
}
// Undoes the 2.55 scale on L (0.39215686275 is 100/255), rebuilds X, Y, Z with the same white
// point and maps them to linear sRGB before RefByte encodes each channel.
TRGB RefLab2RGB(const TCIELab& lab) {
  const long double fy = (lab.l * 0.39215686275L + 16) / 116;
  const long double X = RefFInv(fy + lab.a / 500.0L) * 0.95047L, Y = RefFInv(fy),
                    Z = RefFInv(fy - lab.b / 200.0L) * 1.08883L;
  return SpaceRgb(RefByte(3.2406L * X - 1.5372L * Y - 0.4986L * Z),
             RefByte(-0.9689L * X + 1.8758L * Y + 0.0415L * Z),
             RefByte(0.0557L * X - 0.204L * Y + 1.057L * Z));
}

// Steps of 3 and 5 give 86 x 52 x 52 samples. The same indices also serve as a raw Lab triple, so
// the reverse direction covers L in steps of 3 and a*, b* across their whole byte range,
// out-of-gamut combinations included.
TEST(ColorSpaceTest, CIELabMatchesExtendedPrecisionFormulas) {
  for (int i = 0; i < 256; i += 3)
    for (int j = 0; j < 256; j += 5)
      for (int k = 0; k < 256; k += 5) {
        const TRGB c = SpaceRgb(i, j, k);
        ASSERT_EQ(LKRGB2CIELAB(c), RefRGB2Lab(c)) << i << " " << j << " " << k;
        const TCIELab lab{static_cast<Byte>(i), static_cast<ShortInt>(j), static_cast<ShortInt>(k)};
        // Subtracting 256 above 127 makes the message show a* as a value in -128..127.
        ASSERT_EQ(LKCIELAB2RGB(lab), RefLab2RGB(lab)) << i << " " << j - 256 * (j > 127) << " " << k;
      }
}

TEST(ColorSpaceTest, CIELabKnownColours) {
  struct Case {
    const char* name;
    TRGB rgb;
    Integer l, a, b;
  };
  // Lightness is stored as L* x 2.55; a* and b* are truncated toward zero.
  const Case cases[] = {
      {"white", SpaceRgb(255, 255, 255), 255, 0, 0},
      {"black", SpaceRgb(0, 0, 0), 0, 0, 0},
      {"red", SpaceRgb(255, 0, 0), 135, 80, 67},
      {"green", SpaceRgb(0, 255, 0), 223, -86, 83},
      {"blue", SpaceRgb(0, 0, 255), 82, 79, -107},
      {"mid grey", SpaceRgb(128, 128, 128), 136, 0, 0},
  };
  for (const Case& c : cases) {
    const TCIELab lab = LKRGB2CIELAB(c.rgb);
    EXPECT_EQ(lab.l, c.l) << c.name;
    EXPECT_EQ(lab.a, c.a) << c.name;
    EXPECT_EQ(lab.b, c.b) << c.name;
  }
}

TEST(ColorSpaceTest, CIELabToRgbClampsAndScales) {
  // The ends of the L range with neutral a and b must give pure white and pure black exactly.
  EXPECT_EQ(LKCIELAB2RGB(TCIELab{255, 0, 0}), SpaceRgb(255, 255, 255));
  EXPECT_EQ(LKCIELAB2RGB(TCIELab{0, 0, 0}), SpaceRgb(0, 0, 0));
  const TRGB lightGrey = LKCIELAB2RGB(TCIELab{250, 0, 0});  // L* 98.04
  // Just below full lightness must neither reach white nor drop far below it.
  EXPECT_LT(lightGrey.g, 255);
  EXPECT_GT(lightGrey.g, 245);
  // Far out of gamut: every channel clamps instead of wrapping.
  const TRGB clamped = LKCIELAB2RGB(TCIELab{255, 127, -128});
  EXPECT_EQ(clamped.r, 255);
  EXPECT_EQ(clamped.b, 255);
  // Dark with strong positive a and b: green and blue must come out 0 rather than wrapping to high
  // values.
  const TRGB low = LKCIELAB2RGB(TCIELab{10, 127, 127});
  EXPECT_EQ(low.g, 0);
  EXPECT_EQ(low.b, 0);
}

TEST(ColorSpaceTest, CIELabRoundTrip) {
  // White and black are exact and greys stay grey.
  EXPECT_EQ(LKCIELAB2RGB(LKRGB2CIELAB(SpaceRgb(255, 255, 255))), SpaceRgb(255, 255, 255));
  EXPECT_EQ(LKCIELAB2RGB(LKRGB2CIELAB(SpaceRgb(0, 0, 0))), SpaceRgb(0, 0, 0));
  // Near black the transfer curve is steep, so RGB can move by tens of
  // levels; measured in Lab, where the quantisation happens, every colour
  // comes back within one step.
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 5) {
        const TCIELab lab = LKRGB2CIELAB(SpaceRgb(r, g, b));
        const TCIELab back = LKRGB2CIELAB(LKCIELAB2RGB(lab));
        ASSERT_LE(std::abs(lab.l - back.l), 1) << r << " " << g << " " << b;
        ASSERT_LE(std::abs(lab.a - back.a), 1) << r << " " << g << " " << b;
        ASSERT_LE(std::abs(lab.b - back.b), 1) << r << " " << g << " " << b;
      }
  // Every grey level, not just the sampled grid: neutral chroma must be exactly zero, and the
  // round trip may move the level by at most 2.
  for (int v = 0; v < 256; ++v) {
    const TCIELab lab = LKRGB2CIELAB(SpaceRgb(v, v, v));
    EXPECT_EQ(lab.a, 0) << v;
    EXPECT_EQ(lab.b, 0) << v;
    const TRGB out = LKCIELAB2RGB(lab);
    EXPECT_LE(std::abs(out.g - v), 2) << v;
  }
}

TEST(ColorSpaceTest, YCbCrKnownValues) {
  struct Case {
    TRGB rgb;
    Integer y, cb, cr;
  };
  const Case cases[] = {
      {SpaceRgb(255, 0, 0), 76, 84, 255},  // Cr 255.5 truncated
      {SpaceRgb(0, 255, 0), 149, 43, 21},
      {SpaceRgb(0, 0, 255), 29, 255, 107},
      {SpaceRgb(255, 255, 255), 255, 128, 128},
      {SpaceRgb(0, 0, 0), 0, 128, 128},
  };
  for (const Case& c : cases) {
    Integer y, cb, cr;
    LKRGB2YCbCr(c.rgb, y, cb, cr);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(cb, c.cb);
    EXPECT_EQ(cr, c.cr);
  }
  TRGB out;
  // Feeding red's truncated triple back gives 254 rather than 255: the truncation on the way in
  // loses a level.
  LKYCbCr2RGB(out, 76, 84, 255);
  EXPECT_EQ(out, SpaceRgb(254, 0, 0));
}

TEST(ColorSpaceTest, YCbCrGreyIsExact) {
  // Every grey keeps its level and neutral chroma both ways.
  for (int v = 0; v < 256; ++v) {
    Integer y, cb, cr;
    LKRGB2YCbCr(SpaceRgb(v, v, v), y, cb, cr);
    EXPECT_EQ(y, v);
    EXPECT_EQ(cb, 128);
    EXPECT_EQ(cr, 128);
    TRGB out;
    LKYCbCr2RGB(out, v, 128, 128);
    EXPECT_EQ(out, SpaceRgb(v, v, v));
  }
}

TEST(ColorSpaceTest, YCbCrClampsOutOfRangeInput) {
  TRGB out;
  // Y 300 with Cb 0 and Cr 255 pushes red beyond the top, so it must clamp to 255, while blue
  // lands inside the range at 73.
  LKYCbCr2RGB(out, 300, 0, 255);
  EXPECT_EQ(out.r, 255);
  EXPECT_EQ(out.b, 73);
  // Luma below zero and one past white both clamp every channel when chroma is neutral.
  LKYCbCr2RGB(out, -50, 128, 128);
  EXPECT_EQ(out, SpaceRgb(0, 0, 0));
  LKYCbCr2RGB(out, 256, 128, 128);  // one past white
  EXPECT_EQ(out, SpaceRgb(255, 255, 255));
}

// The pen is set to xor and dotted beforehand, yet the expected picture has exact red and blue on
// white with no gaps, so the outcome does not depend on the pen's earlier mode or style.
TEST(ColorSpaceTest, Draw3DRectLeavesOutLineEnds) {
  TBitmap bmp(6, 5, pf24bit);  // new pixels are white
  TCanvas* canvas = bmp.GetCanvas();
  canvas->GetPen()->SetMode(pmXor);
  canvas->GetPen()->SetStyle(psDot);
  LKDraw3DRect(canvas, 1, 1, 4, 3, clRed, clBlue);
  // Red covers the top edge from x 1 to 3 and the left edge at y 1 and 2. Blue covers the right
  // edge only at (4, 2) and the whole bottom edge from x 1 to 4, so (4, 1) stays white.
  const char* want[5] = {
      "......",
      ".RRR..",
      ".R..B.",
      ".BBBB.",
      "......",
  };
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 6; ++x) {
      // 'R' therefore needs only the third byte at 255 and 'B' only the first; any other mix shows
      // as '?'.
      const Byte* p = bmp.ScanLine(y) + 3 * x;  // blue, green, red
      const char got = (p[0] == 255 && p[1] == 255 && p[2] == 255) ? '.'
                       : (p[0] == 0 && p[1] == 0 && p[2] == 255)   ? 'R'
                       : (p[0] == 255 && p[1] == 0 && p[2] == 0)   ? 'B'
                                                                   : '?';
      EXPECT_EQ(got, want[y][x]) << x << "," << y;
    }
  // The call leaves the pen in copy mode with a solid style, not the xor and dot set above.
  EXPECT_EQ(canvas->GetPen()->GetMode(), pmCopy);
  EXPECT_EQ(canvas->GetPen()->GetStyle(), psSolid);
}

}  // namespace
