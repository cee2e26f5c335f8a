// Worked examples of the radial stretch with every coefficient in play and
// of line-field morphing with two line pairs, pixel by pixel; and the
// pictures and arguments the morphing leaves alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "processing/lkcorners.h"

namespace corners_worked_test {

// A 7 x 5 picture whose red is 10 x + y + 1, green 100 + red and blue
// 200 - red.
void Grid(TLKBitmap& B) {
  B.Allocate(7, 5, lk24RGB);
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 7; ++x) {
      const Byte r = Byte(10 * x + y + 1);
      B.SetPixels_lk24RGB(x, y, TRGB{Byte(200 - r), Byte(100 + r), r});
    }
}

// One channel (0 blue, 1 green, 2 red) of every pixel, row by row.
std::vector<std::string> Rows(TLKBitmap& B, Integer Channel) {
  std::vector<std::string> rows;
  for (Integer y = 0; y < B.GetHeight(); ++y) {
    std::string r;
    for (Integer x = 0; x < B.GetWidth(); ++x) {
      const TRGB c = B.GetPixels_lk24RGB(x, y);
      r += (x ? " " : "") + std::to_string(Channel == 0 ? c.b : Channel == 1 ? c.g : c.r);
    }
    rows.push_back(r);
  }
  return rows;
}

TEST(CornersWorked, RadialStretchWithEveryCoefficient) {
  TLKBitmap b;
  Grid(b);
  // Centre (3, 2), radius unit 2.5. Red: S(R) = 0.2 R^3 + 0.3; green:
  // S = 0.5 R + 0.5; blue: S = 0.4 R^2 + 0.3.
  _LKRadialStretch(&b, 0.2, 0, 0, 0.3, 0, 0, 0.5, 0.5, 0, 0.4, 0, 0.3, {}, nullptr);
  const std::vector<std::string> red = {"1 22 32 32 32 42 61", "12 23 33 33 33 43 52", "13 23 33 33 33 43 53",
                                        "14 23 33 33 33 43 54", "5 24 34 34 34 44 65"};
  // Pixels whose source falls outside the picture are 0.
  const std::vector<std::string> green = {"0 111 121 131 141 151 0", "102 112 122 132 142 152 162",
                                          "103 113 123 133 143 153 163", "104 114 124 134 144 154 164",
                                          "0 115 125 135 145 155 0"};
  const std::vector<std::string> blue = {"199 189 178 168 158 149 139", "198 178 167 167 167 158 138",
                                         "197 177 167 167 167 157 137", "196 176 167 167 167 156 136",
                                         "195 185 176 166 156 145 135"};
  EXPECT_EQ(Rows(b, 2), red);
  EXPECT_EQ(Rows(b, 1), green);
  EXPECT_EQ(Rows(b, 0), blue);
  // Only 24-bit pictures are stretched.
  TLKBitmap grey(7, 5, lk8g), same(7, 5, lk8g);
  for (TLKBitmap* g : {&grey, &same})
    for (Integer y = 0; y < 5; ++y)
      for (Integer x = 0; x < 7; ++x) g->SetPixels_lk8(x, y, Byte(10 * x + y + 1));
  _LKRadialStretch(&grey, 0.2, 0, 0, 0.3, 0, 0, 0.5, 0.5, 0, 0.4, 0, 0.3, {}, nullptr);
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 7; ++x) ASSERT_EQ(grey.GetPixels_lk8(x, y), same.GetPixels_lk8(x, y));
  _LKRadialStretch(nullptr, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, {}, nullptr);
}

TEST(CornersWorked, FieldWarpWithTwoLinePairs) {
  TLKBitmap b;
  Grid(b);
  // A vertical line moved right and a slanted one turned.
  const TLKLine first[] = {{1, 0, 1, 4}, {4, 4, 6, 1}};
  const TLKLine second[] = {{3, 0, 3, 4}, {5, 4, 6, 0}};
  std::vector<std::unique_ptr<TLKBitmap>> frames;
  LKFields_warp(&b, first, second, 2, 3, frames);
  ASSERT_EQ(frames.size(), 2u);
  const std::vector<std::string> third = {"1 1 11 21 41 51 61", "2 2 12 22 42 52 62", "3 3 13 23 43 53 63",
                                          "4 4 14 34 44 54 64", "5 5 15 35 45 55 65"};
  const std::vector<std::string> twoThirds = {"1 1 11 21 31 51 62", "2 2 12 22 32 52 63", "3 3 13 23 33 53 64",
                                              "4 4 14 24 34 54 54", "5 5 15 25 35 45 55"};
  EXPECT_EQ(Rows(*frames[0], 2), third);
  EXPECT_EQ(Rows(*frames[1], 2), twoThirds);
  // Each frame pixel is a whole pixel of the picture.
  for (const auto& f : frames)
    for (Integer y = 0; y < 5; ++y)
      for (Integer x = 0; x < 7; ++x) {
        const TRGB c = f->GetPixels_lk24RGB(x, y);
        EXPECT_EQ(c.g, Byte(100 + c.r));
        EXPECT_EQ(c.b, Byte(200 - c.r));
      }
}

TEST(CornersWorked, FieldWarpLeavesWhatItDoesNotTake) {
  TLKBitmap b;
  Grid(b);
  const TLKLine a[] = {{1, 0, 1, 4}};
  std::vector<std::unique_ptr<TLKBitmap>> frames;
  TLKBitmap grey(7, 5, lk8g), empty;
  LKFields_warp(&grey, a, a, 1, 3, frames);
  LKFields_warp(&empty, a, a, 1, 3, frames);
  LKFields_warp(nullptr, a, a, 1, 3, frames);
  LKFields_warp(&b, nullptr, a, 1, 3, frames);
  LKFields_warp(&b, a, nullptr, 1, 3, frames);
  LKFields_warp(&b, a, a, 1, 1, frames);
  EXPECT_TRUE(frames.empty());
  // A pair with a line of no length beside a real pair is left out: the
  // frame is the real pair's alone.
  const TLKLine moved[] = {{3, 0, 3, 4}};
  const TLKLine withDot[] = {{1, 0, 1, 4}, {5, 2, 5, 2}}, movedWithDot[] = {{3, 0, 3, 4}, {6, 3, 6, 3}};
  LKFields_warp(&b, a, moved, 1, 2, frames);
  LKFields_warp(&b, withDot, movedWithDot, 2, 2, frames);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Rows(*frames[1], 2), Rows(*frames[0], 2));
  EXPECT_NE(Rows(*frames[0], 2), Rows(b, 2));
  // So is a pair whose first line alone has no length.
  const TLKLine dotFirst[] = {{1, 0, 1, 4}, {5, 2, 5, 2}}, realSecond[] = {{3, 0, 3, 4}, {5, 0, 5, 4}};
  LKFields_warp(&b, dotFirst, realSecond, 2, 2, frames);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(Rows(*frames[2], 2), Rows(*frames[0], 2));
  // Lines one pixel long are lines.
  const TLKLine shortFirst[] = {{1, 2, 2, 2}}, shortSecond[] = {{3, 2, 4, 2}};
  LKFields_warp(&b, shortFirst, shortSecond, 1, 2, frames);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_NE(Rows(*frames[3], 2), Rows(b, 2));
  frames.clear();
  // No lines at all: frames that copy the picture.
  LKFields_warp(&b, nullptr, nullptr, 0, 2, frames);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Rows(*frames[0], 2), Rows(b, 2));
}

}  // namespace corners_worked_test
