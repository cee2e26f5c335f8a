// The 1-bit noise filters at the edges of what they accept: other formats,
// empty pictures, pass counts and window sizes out of range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processing/lkbwnoise.h"
#include "testview.h"

namespace bwnoise_limits_test {

std::vector<Byte> AllBytes(TLKBitmap* b) {
  std::vector<Byte> out;
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x)
      for (Byte v : PixelBytes(b, x, y)) out.push_back(v);
  return out;
}

// Scattered specks and holes, so any pass of either filter changes pixels.
std::vector<std::string> Specks() {
  return {"...........", ".#.....#...", "....#......", "..........#", "###.###.###",
          "###########", "####.######", "#######.###", "...........", "..#......#."};
}

TEST(NoiseFilterLimits, OtherFormatsAndEmptyPicturesAreLeftAlone) {
  for (const TLKPixelFormat f : {lk8g, lk24RGB}) {
    TLKBitmap b;
    b.Allocate(11, 9, f);
    FillDistinct(&b, 3);
    const std::vector<Byte> before = AllBytes(&b);
    _LKRemoveIsolatedPixels1Bit(&b, 0, 0, 11, 9, 1, 4);
    EXPECT_EQ(AllBytes(&b), before) << "isolated pixels, format " << f;
    _LKRemoveIsolatedPixels1Bit(&b, 0, 0, 11, 9, 0, 4);
    EXPECT_EQ(AllBytes(&b), before) << "isolated pixels of colour 0, format " << f;
    for (const bool invert : {false, true}) {
      _kf_kfill(&b, true, true, 4, 3, invert);
      EXPECT_EQ(AllBytes(&b), before) << "kFill, format " << f << " invert " << invert;
    }
  }
  TLKBitmap empty;
  empty.Allocate(0, 0, lk1g);
  _LKRemoveIsolatedPixels1Bit(&empty, 0, 0, 5, 5, 1, 2);
  _kf_kfill(&empty, true, true, 3, 3, false);
  EXPECT_TRUE(empty.IsEmpty());
  _LKRemoveIsolatedPixels1Bit(nullptr, 0, 0, 5, 5, 1, 2);
  _kf_kfill(nullptr, true, true, 3, 3, false);
}

TEST(NoiseFilterLimits, PassCountsAndWindowsOutOfRange) {
  // No pass at all, or fewer, leaves the picture as it was.
  for (const Integer passes : {0, -3}) {
    TLKBitmap b;
    DrawBits(&b, Specks());
    _kf_kfill(&b, true, true, passes, 3, false);
    EXPECT_EQ(BitsText(&b), Specks()) << passes << " passes";
  }
  // Windows below 3 are 3.
  TLKBitmap three;
  DrawBits(&three, Specks());
  _kf_kfill(&three, true, true, 4, 3, false);
  ASSERT_NE(BitsText(&three), Specks());
  for (const Integer window : {2, 0, -4}) {
    TLKBitmap b;
    DrawBits(&b, Specks());
    _kf_kfill(&b, true, true, 4, window, false);
    EXPECT_EQ(BitsText(&b), BitsText(&three)) << "window " << window;
  }
}

// With the connectivity check a black pixel whose white ring neighbours fall
// into two separate runs is kept: it joins two black parts. Without it the
// same pixels are filled white. A one-pixel line from the right border (only
// its free end goes), the joint of two lines meeting at a right angle (the
// white pixel inside the angle a run of its own), and a 2 x 2 block on a
// line, which only a 4 x 4 window sees whole.
TEST(NoiseFilterLimits, ConnectivityKeepsThinJoins) {
  const std::vector<std::string> line = {".........", ".........", ".........", "..#######",
                                         ".........", ".........", "........."};
  const std::vector<std::string> angle = {"....#....", "....#....", "....#....", "#####....",
                                          ".........", ".........", "........."};
  const std::vector<std::string> block = {".........", ".........", ".........", "...##....",
                                          "#########", ".........", "........."};
  std::vector<std::string> lineKept = line;
  lineKept[3] = "...######";
  struct Case {
    const char* name;
    Integer window;
    std::vector<std::string> in, kept;
  } cases[] = {
      {"line", 3, line, lineKept},
      {"right angle", 3, angle, angle},
      {"block on a line", 4, block, block},
  };
  for (const Case& c : cases) {
    TLKBitmap kept, filled;
    DrawBits(&kept, c.in);
    DrawBits(&filled, c.in);
    _kf_kfill(&kept, true, true, 6, c.window, false);
    _kf_kfill(&filled, false, true, 6, c.window, false);
    EXPECT_EQ(BitsText(&kept), c.kept) << c.name;
    EXPECT_NE(BitsText(&filled), c.kept) << c.name;  // only the check keeps it
  }
}

}  // namespace bwnoise_limits_test
