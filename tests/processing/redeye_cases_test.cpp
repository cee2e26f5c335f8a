// Red-eye damping at the ends of its formula, the pattern search's running
// threshold, growth steps, positions and marks, chain reduction, and whole
// outlines traced from small masks.
#include <gtest/gtest.h>

#include <vector>

#include "core/lkmask.h"
#include "processing/lkredeye.h"
#include "testview.h"

namespace redeye_cases_test {

TEST(RedEyeCases, SmallChannelsAtTheFormulasEnds) {
  const struct {
    TRGB in, out;  // blue, green, red
  } cases[] = {
      {TRGB{2, 2, 6}, TRGB{1, 2, 1}},  // green 2: t = blue / green = 1
      {TRGB{1, 0, 1}, TRGB{1, 0, 1}},  // green 0: t = blue = 1, ratio 1, red stays 1
      {TRGB{0, 1, 2}, TRGB{0, 1, 1}},  // green + blue 1: ratio 2 x 0.5
      {TRGB{0, 0, 2}, TRGB{0, 0, 1}},  // green + blue 0: divided by 1
      {TRGB{5, 2, 9}, TRGB{3, 2, 0}},
  };
  const Integer n = static_cast<Integer>(std::size(cases));
  TLKBitmap b(n, 1, lk24RGB);
  for (Integer x = 0; x < n; ++x) b.SetPixels_lk24RGB(x, 0, cases[x].in);
  _LKRemoveRedEyes(&b, 0, 0, n, 1, {}, nullptr);
  for (Integer x = 0; x < n; ++x) EXPECT_EQ(b.GetPixels_lk24RGB(x, 0), cases[x].out) << x;
}

TEST(RedEyeCases, RectanglesAwayFromTheDiagonalAndOtherFormats) {
  // A rectangle right of a short picture's height, and one below a narrow
  // picture's width: both are damped whole.
  const struct {
    Integer w, h, x1, y1, x2, y2;
  } cases[] = {{10, 4, 5, 0, 9, 4}, {4, 10, 0, 5, 4, 9}};
  for (const auto& c : cases) {
    TLKBitmap b(c.w, c.h, lk24RGB);
    b.Fill(RGB2TColor(255, 0, 0));
    _LKRemoveRedEyes(&b, c.x1, c.y1, c.x2, c.y2, {}, nullptr);
    for (Integer y = 0; y < c.h; ++y)
      for (Integer x = 0; x < c.w; ++x) {
        const bool inside = x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2;
        ASSERT_EQ(b.GetPixels_lk24RGB(x, y), (inside ? TRGB{0, 0, 0} : TRGB{0, 0, 255})) << x << "," << y;
      }
  }
  // Grey bytes that would read as pure red pixels stay.
  TLKBitmap grey(9, 3, lk8g);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 9; ++x) static_cast<Byte*>(grey.GetScanLine(y))[x] = x % 3 == 2 ? 255 : 0;
  _LKRemoveRedEyes(&grey, 0, 0, 3, 3, {}, nullptr);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 9; ++x) ASSERT_EQ(PixelBytes(&grey, x, y)[0], x % 3 == 2 ? 255 : 0) << x << "," << y;
}

// A black 8 x 8 picture and a 3 x 3 pattern, black but for one pixel.
bool SearchBlack(Integer at, Byte value, double quality) {
  TLKBitmap picture(8, 8, lk8g), pattern(3, 3, lk8g);
  picture.Fill(0);
  pattern.Fill(0);
  static_cast<Byte*>(pattern.GetScanLine(at / 3))[at % 3] = value;
  TRect r{};
  return LKPatternSearch(&picture, &pattern, r, quality, 0);
}

TEST(PatternSearchCases, RunningMeanGivesUpOnAPosition) {
  // The first pixel off by 255: the running mean 1 passes 1 - 0.5 at once,
  // although the whole pattern would score 8/9.
  EXPECT_FALSE(SearchBlack(0, 255, 0.5));
  // The second: a mean of exactly 0.5 does not pass it.
  EXPECT_TRUE(SearchBlack(1, 255, 0.5));
  // The last off by 51: quality 1 - 0.2 / 9 = 0.9778.
  EXPECT_TRUE(SearchBlack(8, 51, 0.975));
  EXPECT_FALSE(SearchBlack(8, 51, 0.98));
}

// A 4 x 4 pattern and a picture holding it at twice its size (each pixel
// doubled) at (3, 2): M = 8, so steps 2 try growths 0 and 4, and steps 8
// (= M) every growth from 0 to 7.
TEST(PatternSearchCases, GrowthStepsFindTheEnlargedCopy) {
  for (const auto& [w, h] : {std::pair{12, 16}, std::pair{16, 12}})
    for (Integer steps : {2, 8}) {
      TLKBitmap picture(w, h, lk8g), pattern(4, 4, lk8g);
      for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x) static_cast<Byte*>(picture.GetScanLine(y))[x] = static_cast<Byte>((x * 7 + y * 3) % 40);
      for (Integer y = 0; y < 4; ++y)
        for (Integer x = 0; x < 4; ++x) {
          const Byte v = static_cast<Byte>(100 + 9 * (y * 4 + x));
          static_cast<Byte*>(pattern.GetScanLine(y))[x] = v;
          for (Integer k = 0; k < 4; ++k) static_cast<Byte*>(picture.GetScanLine(2 + 2 * y + k / 2))[3 + 2 * x + k % 2] = v;
        }
      TRect r{};
      ASSERT_TRUE(LKPatternSearch(&picture, &pattern, r, -1, steps));
      // Growth 3 comes first among the whole matches: the pattern at 7 x 7
      // (pixels doubled but the last) is the doubled copy's top-left part.
      const Integer side = steps == 2 ? 8 : 7;
      EXPECT_EQ(r, (TRect{3, 2, 3 + side, 2 + side})) << w << "x" << h << " steps " << steps;
    }
}

TEST(PatternSearchCases, PositionsTiesAndMarks) {
  // Every position of a black pattern on white scores 0: with -1 the first
  // one stays, with 0 all four are kept and marked, the first one leading.
  for (double quality : {-1.0, 0.0}) {
    TLKBitmap white(7, 7, lk24RGB), black(5, 5, lk24RGB);
    white.Fill(RGB2TColor(255, 255, 255));
    black.Fill(0);
    TRect r{};
    ASSERT_TRUE(LKPatternSearch(&white, &black, r, quality, 0)) << quality;
    EXPECT_EQ(r, (TRect{0, 0, 5, 5})) << quality;
    EXPECT_EQ(white.GetPixels(4, 4), (TRGB{0, 0, 255}));
    EXPECT_EQ(white.GetPixels(5, 5), (quality < 0 ? TRGB{255, 255, 255} : TRGB{0, 0, 255})) << quality;
    EXPECT_EQ(white.GetPixels(2, 2), (TRGB{255, 255, 255}));
  }
  // Crops of a picture without repeats, at its first position, in its
  // middle, of one pixel less than the picture, and at its last corner,
  // which lies past the last position tried.
  TLKBitmap noise(20, 14, lk24RGB);
  UInt64 seed = 777;
  for (Integer y = 0; y < 14; ++y)
    for (Integer x = 0; x < 20; ++x) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const Byte v = static_cast<Byte>(seed >> 56);
      noise.SetPixels_lk24RGB(x, y, TRGB{v, v, v});
    }
  const struct {
    Integer x, y, w, h;
    double quality;
    bool found;
  } crops[] = {{0, 0, 6, 5, 0.999, true},   {7, 4, 6, 5, 0.0, true},    {0, 0, 19, 13, 0.999, true},
               {14, 9, 6, 5, 0.999, false}, {13, 8, 6, 5, 0.999, true}};
  for (const auto& c : crops) {
    TLKBitmap picture, pattern(c.w, c.h, lk24RGB);
    picture.Assign(&noise);
    noise.CopyRectTo(&pattern, c.x, c.y, 0, 0, c.w, c.h);
    TRect r{-5, -5, -5, -5};
    EXPECT_EQ(LKPatternSearch(&picture, &pattern, r, c.quality, 0), c.found) << c.x << "," << c.y;
    if (!c.found) continue;
    EXPECT_EQ(r, (TRect{c.x, c.y, c.x + c.w, c.y + c.h})) << c.x << "," << c.y;
    if (c.w > 2 && c.h > 2 && c.quality > 0)  // the inside is not filled
      EXPECT_EQ(picture.GetPixels(c.x + 1, c.y + 1), noise.GetPixels(c.x + 1, c.y + 1));
  }
}

TEST(PatternSearchCases, MissingOrEmptyPicturesFindNothing) {
  TLKBitmap picture(10, 10, lk24RGB), pattern(3, 3, lk24RGB), empty;
  picture.Fill(0);
  pattern.Fill(0);
  TRect r{1, 2, 3, 4};
  EXPECT_FALSE(LKPatternSearch(nullptr, &pattern, r, -1, 0));
  EXPECT_FALSE(LKPatternSearch(&picture, nullptr, r, -1, 0));
  EXPECT_FALSE(LKPatternSearch(&empty, &pattern, r, -1, 0));
  EXPECT_FALSE(LKPatternSearch(&picture, &empty, r, -1, 0));
  EXPECT_EQ(r, (TRect{1, 2, 3, 4}));
}

TEST(ChainCode, RunsOfFourBecomeOneAndRunsOfThreeGo) {
  const struct {
    const char *in, *out;
  } cases[] = {{"0100", "0100"}, {"0000", "0"},  {"00000", "00"},     {"000000", "000"},
               {"000", ""},      {"00", "00"},   {"0001112222", "2"}, {"76666000", "76"}};
  for (const auto& c : cases) {
    TLKChainCode chain;
    for (const char* p = c.in; *p; ++p) chain.Append(*p);
    EXPECT_EQ(chain.Reduced().Text(), c.out) << c.in;
  }
}

// Whole point lists of small masks: separators (S) and the corner points of
// each outline, in the tracer's order.
TEST(VectorizeCases, OutlinesOfSmallMasks) {
  const TPoint S{LKVectorSeparator, LKVectorSeparator};
  const std::vector<const char*> full(7, "########");
  const struct {
    const char* name;
    Integer w, h;
    std::vector<const char*> rows;
    Integer x1, y1, x2, y2;
    std::vector<TPoint> points;
  } cases[] = {
      {"L", 6, 6, {"......", ".#....", ".#....", ".###..", "......", "......"}, 0, 0, 5, 5,
       {S, {1, 1}, {1, 2}, {2, 3}, {3, 3}, {1, 3}, {1, 2}}},
      {"two blobs", 10, 8,
       {"..........", "..........", "...#......", "..........", "......###.", "......###.", "......###.",
        ".........."},
       0, 0, 9, 7, {S, {3, 2}, S, {6, 4}, {8, 4}, {8, 6}, {6, 6}, {6, 5}}},
      {"corners given the other way round, cut to the mask", 8, 7,
       {"####....", "####....", "####....", "........", "........", "......#.", "........"}, 5, 6, 2, -3,
       {S, {2, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}}},
      {"ring", 7, 6, {".......", ".#####.", ".##.##.", ".##.##.", ".#####.", "......."}, 0, 0, 6, 5,
       {S, {1, 1}, {5, 1}, {5, 4}, {1, 4}, {1, 2}, S, {3, 1}, {4, 2}, {4, 3}, {3, 4}, {2, 3}, {2, 2}}},
      {"at the mask's edges", 5, 4, {"###..", "###..", ".....", "....#"}, 0, 0, 4, 3,
       {S, {0, 0}, {2, 0}, {2, 1}, {0, 1}, S, {4, 3}}},
      {"ragged", 7, 6, {"##..##.", "..#.##.", ".#.##.#", ".#.#..#", "#.#####", "#...#.#"}, 0, 0, 6, 5,
       {S, {0, 0}, {1, 0}, S, {4, 0}, {5, 0}, {5, 1}, {3, 3}, {4, 4}, {5, 4}, {6, 3}, {6, 2}, {6, 5}, {5, 4},
        {4, 5}, {3, 4}, {2, 4}, {3, 3}, {3, 2}, {4, 1}, S, {2, 1}, S, {1, 2}, {1, 3}, S, {0, 4}, {0, 5}}},
      // Rectangles of a full mask: the outline of the rectangle.
      {"x corners the other way round", 8, 7, full, 6, 0, 1, 4, {S, {1, 0}, {6, 0}, {6, 4}, {1, 4}, {1, 1}}},
      {"wider than tall", 8, 7, full, 3, 0, 6, 2, {S, {3, 0}, {6, 0}, {6, 2}, {3, 2}, {3, 1}}},
      {"right of its height", 8, 7, full, 5, 0, 7, 3, {S, {5, 0}, {7, 0}, {7, 3}, {5, 3}, {5, 1}}},
      {"below its width", 8, 7, full, 0, 4, 2, 6, {S, {0, 4}, {2, 4}, {2, 6}, {0, 6}, {0, 5}}},
      {"one column", 8, 7, full, 2, 0, 2, 3, {S, {2, 0}, {2, 3}, {2, 1}}},
      {"right of the mask", 8, 7, full, 10, 0, 12, 3, {}},
      // Corners left of or above the mask are moved onto it.
      {"left of the mask", 8, 7, full, -3, 0, 4, 4, {S, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 1}}},
      {"above the mask", 8, 7, full, 3, -2, 6, 2, {S, {3, 0}, {6, 0}, {6, 2}, {3, 2}, {3, 1}}},
      {"taller than wide", 3, 7, {"...", "...", "...", "...", ".#.", ".##", "#.#"}, 0, 0, 2, 6,
       {S, {1, 4}, {2, 5}, {2, 6}, {1, 5}, S, {0, 6}}},
  };
  EXPECT_TRUE(LKVectorize(nullptr, 0, 0, 5, 5).empty());
  for (const auto& c : cases) {
    TLKMask mask;
    mask.AllocateBits(c.w, c.h, 1);
    mask.Empty();
    for (Integer y = 0; y < c.h; ++y)
      for (Integer x = 0; x < c.w; ++x)
        if (c.rows[static_cast<size_t>(y)][x] == '#') mask.SetPixel(x, y, 1);
    const std::vector<TPoint> got = LKVectorize(&mask, c.x1, c.y1, c.x2, c.y2);
    ASSERT_EQ(got.size(), c.points.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got[i].X == c.points[i].X && got[i].Y == c.points[i].Y)
          << c.name << " point " << i << ": " << got[i].X << "," << got[i].Y;
  }
}

}  // namespace redeye_cases_test
