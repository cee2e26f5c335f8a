// The resolution fix, step by step: which resolutions and sizes it leaves
// alone (the bitmap itself comes back) and which it resamples, down to the
// smallest of each.
#include <gtest/gtest.h>

#include <memory>

#include "core/lkbitmap.h"
#include "io/lkadjustdpi.h"
#include "io/lkparams.h"

namespace adjustdpi_steps_test {

TEST(AdjustDpiSteps, WhatIsLeftAloneAndWhatIsResampled) {
  const struct {
    const char* Name;
    Integer DpiX, DpiY, Width, Height;  // of the parameters
    Integer NewWidth, NewHeight;        // 0: the bitmap comes back as it is
  } rows[] = {
      {"no horizontal resolution", 0, 100, 40, 20, 0, 0},
      {"no horizontal resolution, taller than wide", 0, 100, 20, 40, 0, 0},
      {"no vertical resolution", 100, 0, 40, 20, 0, 0},
      {"a negative resolution", -100, 100, 40, 20, 0, 0},
      {"one dot per inch across", 1, 2, 40, 20, 40, 10},
      {"one dot per inch down", 2, 1, 20, 40, 10, 40},
      {"no width", 100, 200, 0, 20, 0, 0},
      {"no height", 100, 200, 40, 0, 0, 0},
      {"a width of one", 100, 150, 1, 2, 1, 2},
      {"a height of one", 150, 100, 2, 1, 2, 1},
      {"nothing left down", 1, 1000, 1000, 500, 0, 0},
      {"nothing left across", 1000, 1, 500, 1000, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TLKBitmap b(r.Width > 0 ? r.Width : 4, r.Height > 0 ? r.Height : 4, lk24RGB);
    TIOParamsVals p(nullptr);
    p.DPIX = r.DpiX;
    p.DPIY = r.DpiY;
    p.WIDTH = r.Width;
    p.HEIGHT = r.Height;
    for (const bool filtered : {false, true}) {
      TLKBitmap* got = LKAdjustDPI(&b, &p, filtered);
      std::unique_ptr<TLKBitmap> owned(got != &b ? got : nullptr);
      if (r.NewWidth == 0) {
        EXPECT_EQ(got, &b) << filtered;
        continue;
      }
      ASSERT_NE(got, &b) << filtered;
      EXPECT_EQ(got->GetWidth(), r.NewWidth) << filtered;
      EXPECT_EQ(got->GetHeight(), r.NewHeight) << filtered;
      // The resolutions agree now; the one changed is set through its
      // setter, which tells the EXIF record too.
      EXPECT_EQ(p.DPIX, p.DPIY) << filtered;
      EXPECT_EQ(r.Height < r.Width ? p.EXIF_YRESOLUTION : p.EXIF_XRESOLUTION, p.DPIX) << filtered;
      // Back to the parameters as they were for the other road.
      p.DPIX = r.DpiX;
      p.DPIY = r.DpiY;
      p.WIDTH = r.Width;
      p.HEIGHT = r.Height;
      p.EXIF_XRESOLUTION = p.EXIF_YRESOLUTION = 0;
    }
  }
}

// Pictures of other pixel formats keep their colours: resampled, a grey or
// palette picture comes back in 24 bits; stretched, in its own format with
// its whole palette, the first entry too.
TEST(AdjustDpiSteps, OtherPixelFormatsKeepTheirColours) {
  for (const TLKPixelFormat format : {lk8g, lk8p})
    for (const bool filtered : {false, true}) {
      SCOPED_TRACE(std::to_string(int(format)) + (filtered ? " resampled" : " stretched"));
      TLKBitmap b(8, 4, lk24RGB);
      for (Integer y = 0; y < 4; ++y)
        for (Integer x = 0; x < 8; ++x) {
          Byte* p = static_cast<Byte*>(b.GetScanLine(y)) + 3 * x;
          p[0] = format == lk8g ? 77 : 90, p[1] = format == lk8g ? 77 : 30, p[2] = format == lk8g ? 77 : 200;
        }
      b.ConvertToPixelFormat(format);
      const TRGB colour = b.GetPixels(0, 0);
      TIOParamsVals p(nullptr);
      p.DPIX = 100;
      p.DPIY = 200;
      p.WIDTH = 8;
      p.HEIGHT = 4;
      std::unique_ptr<TLKBitmap> got(LKAdjustDPI(&b, &p, filtered));
      ASSERT_NE(got.get(), &b);
      EXPECT_EQ(got->GetPixelFormat(), filtered ? lk24RGB : format);
      ASSERT_EQ(got->GetWidth(), 8);
      ASSERT_EQ(got->GetHeight(), 2);
      for (Integer y = 0; y < 2; ++y)
        for (Integer x = 0; x < 8; ++x) {
          const TRGB c = got->GetPixels(x, y);
          EXPECT_TRUE(c.r == colour.r && c.g == colour.g && c.b == colour.b)
              << x << "," << y << ": " << int(c.r) << " " << int(c.g) << " " << int(c.b);
        }
    }
}

}  // namespace adjustdpi_steps_test
