// Black-and-white conversions and measurements step by step: the ordered
// dither of a varied picture, maximum-entropy splits at the ends of the
// level range, destinations of every shape, row expansion of every width,
// and exact channel means and histograms (every pixel counted once) of the
// formats whose values need care.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkbwconv.h"
#include "core/lkprocutils.h"
#include "platform/graphics.h"
#include "tests/core/bitmap_fixtures.h"

namespace bwconv_steps_test {

using bitmap_test::Rgb;

// Integer grey level weighted 21, 71 and 8 out of 100, truncated; Rgb(255, 250, 255) gives 25145 /
// 100 = 251.
Integer Grey(const TRGB& c) { return (c.r * 21 + c.g * 71 + c.b * 8) / 100; }

// Colours around the "all above 250" rule first, then varied colours.
TRGB Varied(Integer x, Integer y) {
  // Row 0 starts with colours on both sides of the "every channel above 250" rule: only Rgb(251,
  // 251, 251) and white pass it, since 250 is not above 250.
  static const TRGB first[] = {Rgb(255, 250, 255), Rgb(250, 255, 255), Rgb(255, 255, 250), Rgb(251, 251, 251),
                               Rgb(251, 250, 251), Rgb(0, 0, 0),       Rgb(255, 255, 255)};
  if (y == 0 && x < 7) return first[x];
  // Each channel is reduced mod 256, so it stays in 0..255 while varying with both x and y.
  return Rgb((x * 37 + y * 11) % 256, (x * 13 + y * 29 + 7) % 256, (x * 5 + y * 53 + 100) % 256);
}

std::unique_ptr<TLKBitmap> Picture24(Integer w, Integer h, const std::function<TRGB(Integer, Integer)>& colour) {
  auto b = std::make_unique<TLKBitmap>(w, h, lk24RGB);
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x) b->SetPixels_lk24RGB(x, y, colour(x, y));
  b->FreeAllMaps();
  return b;
}

// A grey picture of the given levels, each repeated its count of times.
std::unique_ptr<TLKBitmap> GreyLevels(Integer w, const std::vector<std::pair<Integer, Integer>>& counts) {
  std::vector<Byte> levels;
  // Each level is repeated its count of times in the order given, so pixels are laid out level by
  // level.
  for (const auto& [level, n] : counts) levels.insert(levels.end(), static_cast<std::size_t>(n), static_cast<Byte>(level));
  // The height truncates, so counts whose total is not a multiple of the width would lose their
  // last levels; every case below divides exactly.
  const Integer h = static_cast<Integer>(levels.size()) / w;
  auto b = std::make_unique<TLKBitmap>(w, h, lk8g);
  // Pixel i goes to column i % w of row i / w, filling rows one after another.
  for (Integer i = 0; i < w * h; ++i) b->SetPixels_lk8(i % w, i / w, levels[static_cast<std::size_t>(i)]);
  b->FreeAllMaps();
  return b;
}

TEST(BWConvSteps, OrderedDitherOfEveryPixel) {
  auto b = Picture24(19, 11, Varied);
  // The picture is built a second time because the conversion replaces the first one with a 1-bit
  // picture.
  auto ref = Picture24(19, 11, Varied);
  std::vector<Integer> seen;
  TProgressRec rec;
  rec.OnProgress = [&](TObject*, Integer p) { seen.push_back(p); };
  _ConvertToBWOrdered(b.get(), rec);
  ASSERT_EQ(b->GetPixelFormat(), lk1g);
  for (Integer y = 0; y < 11; ++y)
    for (Integer x = 0; x < 19; ++x) {
      const TRGB c = ref->GetPixels_lk24RGB(x, y);
      // Colours above 250 in every channel get 64, which is one more than the highest quarter grey
      // level; the rest get grey / 4. Rgb(251, 250, 251) has grey 25029 / 100 = 250, which gives
      // 62.
      const Integer level = c.r > 250 && c.g > 250 && c.b > 250 ? 64 : Grey(c) >> 2;
      // A pixel is white only where its level is above the pattern cell; the pattern is indexed by
      // column first, then row, each taken mod 8.
      ASSERT_EQ(b->GetPixels_lk1g(x, y), level > BWORDERPATTERN[x % 8][y % 8]) << x << "," << y;
    }
  std::vector<Integer> rows;
  // One progress report is expected per row, at (y + 1) * 100 / 11.5 truncated: the first row
  // gives 8 and the eleventh gives 95.
  for (Integer y = 0; y < 11; ++y) rows.push_back(static_cast<Integer>((y + 1) * 100 / 11.5));
  // Comparing the whole vector also fixes the count and the order of the reports.
  EXPECT_EQ(seen, rows);
  // One channel at 250, the others above: the grey level's quarter (62 and
  // 63), black where the pattern holds as much or more.
  for (const TRGB c : {Rgb(255, 250, 255), Rgb(250, 255, 255)}) {
    // A uniform 8 x 8 tile meets every pattern cell exactly once, so the whole pattern is checked
    // against grey levels 62 and 63.
    auto tile = Picture24(8, 8, [c](Integer, Integer) { return c; });
    TProgressRec none;
    _ConvertToBWOrdered(tile.get(), none);
    for (Integer y = 0; y < 8; ++y)
      for (Integer x = 0; x < 8; ++x)
        ASSERT_EQ(tile->GetPixels_lk1g(x, y), (Grey(c) >> 2) > BWORDERPATTERN[x][y]) << x << "," << y;
  }
}

// Each histogram's split, worked out by hand from the entropy score: at the
// first level (also with one pixel below it), just above level 200, at the
// last level, and between two low levels.
TEST(BWConvSteps, MaximumEntropySplitsAnywhereInTheRange) {
  struct Case {
    Integer width;
    std::vector<std::pair<Integer, Integer>> counts;  // level, pixels
    // The lowest level that must come out white; every level below it must come out black.
    Integer threshold;
  } cases[] = {
      {8, {{0, 8}, {1, 8}, {100, 8}}, 1},
      {8, {{0, 1}, {1, 6}, {255, 9}}, 1},
      {7, {{0, 1}, {50, 7}, {200, 7}, {254, 8}, {255, 5}}, 201},
      {11, {{0, 7}, {1, 9}, {2, 1}, {50, 1}, {150, 4}}, 2},
      {5, {{2, 4}, {254, 2}, {255, 4}}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    auto src = GreyLevels(c.width, c.counts);
    TLKBitmap dst;
    TProgressRec rec;
    // A threshold of -2 leaves the split to the histogram rule, and the result is written into a
    // separate destination.
    _ConvertToBWThresholdEx(src.get(), &dst, -2, rec);
    ASSERT_EQ(dst.GetPixelFormat(), lk1g);
    for (Integer y = 0; y < src->GetHeight(); ++y)
      for (Integer x = 0; x < c.width; ++x)
        ASSERT_EQ(dst.GetPixels_lk1g(x, y), src->GetPixels_lk8(x, y) >= c.threshold) << x << "," << y;
  }
}

TEST(BWConvSteps, DestinationOfAnyShapeAndCallsThatDoNothing) {
  auto src = Picture24(11, 4, Varied);
  // Whatever shape and format the destination had, it must end up 1-bit at the source's 11 x 4
  // size, split at the fixed level 100.
  const auto check = [&](TLKBitmap& dst) {
    ASSERT_EQ(dst.GetPixelFormat(), lk1g);
    ASSERT_EQ(dst.GetWidth(), 11);
    ASSERT_EQ(dst.GetHeight(), 4);
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 11; ++x)
        ASSERT_EQ(dst.GetPixels_lk1g(x, y), Grey(src->GetPixels_lk24RGB(x, y)) >= 100) << x << "," << y;
  };
  struct Shape {
    Integer w, h;
    TLKPixelFormat format;
  } shapes[] = {{11, 4, lk24RGB}, {11, 4, lk8g}, {11, 4, lk1g}, {16, 4, lk1g}, {11, 9, lk1g}, {4, 11, lk1g}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << " format " << int(s.format));
    TLKBitmap dst(s.w, s.h, s.format);
    TProgressRec rec;
    _ConvertToBWThresholdEx(src.get(), &dst, 100, rec);
    check(dst);
  }
  // A square source: a destination one side of which matches the other.
  auto square = Picture24(6, 6, Varied);
  // For a square source, one side of the destination already matches; the result must still be 6 x
  // 6.
  for (const Shape& s : {Shape{9, 6, lk1g}, Shape{6, 9, lk1g}}) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << " for a square source");
    TLKBitmap dst(s.w, s.h, s.format);
    TProgressRec rec;
    _ConvertToBWThresholdEx(square.get(), &dst, 100, rec);
    ASSERT_EQ(dst.GetWidth(), 6);
    ASSERT_EQ(dst.GetHeight(), 6);
    for (Integer y = 0; y < 6; ++y)
      for (Integer x = 0; x < 6; ++x)
        ASSERT_EQ(dst.GetPixels_lk1g(x, y), Grey(square->GetPixels_lk24RGB(x, y)) >= 100) << x << "," << y;
  }
  // No destination, the source itself, an empty source: nothing happens.
  TProgressRec rec;
  // With no destination, or the source as its own destination, the source keeps its format and
  // pixels, as the next two checks show.
  _ConvertToBWThresholdEx(src.get(), nullptr, 100, rec);
  _ConvertToBWThresholdEx(src.get(), src.get(), 100, rec);
  EXPECT_EQ(src->GetPixelFormat(), lk24RGB);
  EXPECT_EQ(src->GetPixels_lk24RGB(3, 2), Varied(3, 2));
  TLKBitmap empty, dst(3, 2, lk8g);
  dst.SetPixels_lk8(1, 1, 77);
  // An empty source leaves the destination's format and its pixel value 77 untouched.
  _ConvertToBWThresholdEx(&empty, &dst, 100, rec);
  EXPECT_EQ(dst.GetPixelFormat(), lk8g);
  EXPECT_EQ(dst.GetPixels_lk8(1, 1), 77);
  TLKBitmap one(9, 2, lk1g);
  // No result is checked here; the two 1-to-24 expansions only have to return when given no
  // destination.
  _Conv1to24Ex(&one, nullptr, rec);
  TBitmap classOne(9, 2, pf1bit);
  _Conv1to24(&classOne, nullptr, rec);
}

TEST(BWConvSteps, RowsOfEveryWidthExpandExactly) {
  const Byte src[3] = {0xA5, 0x3C, 0xC1};
  // The widths cover negative and zero (nothing written), part bytes (7, 10, 19) and whole bytes
  // (8, 16, 24).
  for (const Integer width : {-5, 0, 1, 7, 8, 10, 16, 19, 24}) {
    SCOPED_TRACE(width);
    Byte dst[80];
    // The 0x77 filler exposes any byte written past width * 3; the widest case writes 72 of the 80
    // bytes.
    std::memset(dst, 0x77, sizeof dst);
    _ConvRow1To24(src, dst, width);
    const Integer written = width > 0 ? width * 3 : 0;
    for (Integer i = 0; i < written; ++i) {
      const Integer x = i / 3;
      // Bits are read from the highest first: with 0xA5 = 10100101, pixel 0 is white and pixel 1
      // is black, and a white pixel fills all three bytes with 255.
      const bool white = (src[x / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(dst[i], white ? 255 : 0) << "byte " << i;
    }
    // Every byte past the written ones must still hold the filler.
    for (Integer i = written; i < 80; ++i) ASSERT_EQ(dst[i], 0x77) << "byte " << i;
  }
}

// The class-library expansion tells watchers of the destination once its
// rows are written.
TEST(BWConvSteps, ClassLibraryExpansionAnnouncesTheWrittenRows) {
  TBitmap src(11, 2, pf1bit);
  // RowBytes covers the whole stored row, so all 11 pixels of both rows are set white.
  std::memset(src.ScanLine(0), 0xFF, static_cast<std::size_t>(src.RowBytes()));
  std::memset(src.ScanLine(1), 0xFF, static_cast<std::size_t>(src.RowBytes()));
  // The destination starts with another size and format, so it has to be reshaped before it is
  // written.
  TBitmap dst(3, 3, pf8bit);
  Byte seen = 0;
  // Byte 30 of row 1 is the first byte of pixel 10, the last pixel of that row. Since seen keeps
  // the value from the final notice, that notice has to come after the destination is 11 wide and
  // its second row is filled.
  dst.OnChange = [&](TObject*) { seen = dst.GetWidth() == 11 ? dst.ScanLine(1)[30] : 0; };
  TProgressRec rec;
  _Conv1to24(&src, &dst, rec);
  EXPECT_EQ(seen, 255);
}

TEST(BWConvSteps, ChannelMeansWhereTheValuesNeedCare) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TLKBitmap>()> make;
    Integer r, g, b;
  } cases[] = {
      // One white pixel of eight, the first: 255 div 8 in every channel.
      {"lk1g",
       [] {
         auto b = std::make_unique<TLKBitmap>(8, 1, lk1g);
         // Only pixel 0 is white: 255 / 8 = 31.875, and the check expects the truncated 31.
         for (Integer x = 0; x < 8; ++x) b->SetPixels_lk1g(x, 0, x == 0);
         return b;
       },
       31, 31, 31},
      {"lk8p, last palette entry",
       [] {
         auto b = std::make_unique<TLKBitmap>(2, 1, lk8p);
         b->SetPalette(255, Rgb(200, 100, 51));
         b->SetPixels_lk8(0, 0, 255), b->SetPixels_lk8(1, 0, 255);
         return b;
       },
       200, 100, 51},
      // Trunc(sample x 255 / 65535): 65535 gives 255, 65534 gives 254.
      {"lk48RGB",
       [] {
         auto b = std::make_unique<TLKBitmap>(1, 1, lk48RGB);
         // 65534 * 255 / 65535 is just under 255, so it truncates to 254, while 65535 gives
         // exactly 255.
         b->SetPixels_lk48RGB(0, 0, TRGB48{65535, 65534, 65535});
         return b;
       },
       255, 254, 255},
      {"lk48RGB the other way",
       [] {
         auto b = std::make_unique<TLKBitmap>(1, 1, lk48RGB);
         b->SetPixels_lk48RGB(0, 0, TRGB48{65534, 65535, 65534});
         return b;
       },
       254, 255, 254},
      {"no columns", [] { return std::make_unique<TLKBitmap>(0, 3, lk24RGB); }, 0, 0, 0},
      {"no rows", [] { return std::make_unique<TLKBitmap>(3, 0, lk24RGB); }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bmp = c.make();
    // Starting at -1 shows that the empty cases really write 0 and do not just leave the outputs
    // alone.
    Integer r = -1, g = -1, b = -1;
    _GetMediaContrastRGB(bmp.get(), r, g, b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
}

TEST(BWConvSteps, HistogramCountsEveryPixelOnce) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TLKBitmap>()> make;
    std::vector<std::pair<Integer, Integer>> counts;  // level, pixels; every other level 0
  } cases[] = {
      {"lk8g",
       [] {
         auto b = std::make_unique<TLKBitmap>(3, 2, lk8g);
         const Byte v[6] = {0, 9, 255, 9, 9, 128};
         for (Integer i = 0; i < 6; ++i) b->SetPixels_lk8(i % 3, i / 3, v[i]);
         return b;
       },
       {{0, 1}, {9, 3}, {128, 1}, {255, 1}}},
      {"lk8g one column",
       [] {
         auto b = std::make_unique<TLKBitmap>(1, 3, lk8g);
         for (Integer y = 0; y < 3; ++y) b->SetPixels_lk8(0, y, static_cast<Byte>(40 + y));
         return b;
       },
       {{40, 1}, {41, 1}, {42, 1}}},
      {"lk16g",
       [] {
         auto b = std::make_unique<TLKBitmap>(3, 2, lk16g);
         // Only the high byte counts: 0x1234 and 0x1200 both give 0x12, and 0x00FF gives 0.
         const Word v[6] = {0x1234, 0xFFFF, 0x00FF, 0x1200, 0x8000, 0x7FFF};
         for (Integer i = 0; i < 6; ++i) b->SetPixels_lk16g(i % 3, i / 3, v[i]);
         return b;
       },
       {{0x12, 2}, {255, 1}, {0, 1}, {0x80, 1}, {0x7F, 1}}},
      {"lk32f",
       [] {
         auto b = std::make_unique<TLKBitmap>(3, 2, lk32f);
         // Each value is scaled by 255 and truncated: 0.5 gives 127, 0.25 gives 63, 0.1 gives 25,
         // and 1.0 gives 255.
         const float v[6] = {0.5f, 1.0f, 0.0f, 0.25f, 0.5f, 0.1f};
         for (Integer i = 0; i < 6; ++i) b->SetPixels_lk32f(i % 3, i / 3, v[i]);
         return b;
       },
       {{127, 2}, {255, 1}, {0, 1}, {63, 1}, {25, 1}}},
      {"lk8p, first and last palette entries",
       [] {
         auto b = std::make_unique<TLKBitmap>(3, 1, lk8p);
         b->SetPalette(255, Rgb(200, 100, 50));
         // Palette colours go through the same grey weights: Rgb(0, 0, 255) gives 2040 / 100 = 20,
         // and Rgb(200, 100, 50) gives 117.
         b->SetPalette(1, Rgb(0, 0, 255));
         b->SetPalette(0, Rgb(90, 180, 30));
         b->SetPixels_lk8(0, 0, 255), b->SetPixels_lk8(1, 0, 1), b->SetPixels_lk8(2, 0, 0);
         return b;
       },
       {{(200 * 21 + 100 * 71 + 50 * 8) / 100, 1}, {255 * 8 / 100, 1}, {(90 * 21 + 180 * 71 + 30 * 8) / 100, 1}}},
      {"no columns", [] { return std::make_unique<TLKBitmap>(0, 3, lk8g); }, {}},
      {"no rows", [] { return std::make_unique<TLKBitmap>(3, 0, lk8g); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bmp = c.make();
    // The array is left uninitialised, so the call must write all 256 entries, including zeros for
    // the empty pictures.
    Integer hist[256];
    _GetLuminanceHistogram(bmp.get(), hist);
    Integer want[256] = {};
    // Repeated levels in a case's list add up, because each count is added with +=.
    for (const auto& [level, n] : c.counts) want[level] += n;
    for (Integer i = 0; i < 256; ++i) EXPECT_EQ(hist[i], want[i]) << "level " << i;
  }
}

}  // namespace bwconv_steps_test
