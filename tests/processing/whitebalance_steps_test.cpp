// White balance, gain and offset, cast colour and colouring step by step:
// what each routine refuses, its progress, which pixels count as near
// white, which pixel is the white point, a 48-bit stretch applied once per
// sample and the edges of the cast region.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "color_fixtures.h"
#include "core/lkcolorconv.h"
#include "core/lkprocutils.h"
#include "processing/lkwhitebalance.h"

namespace whitebalance_steps_test {

using namespace color_test;

using Routine = std::function<void(TLKBitmap*, const TLKProgressEvent&)>;

struct NamedRoutine {
  const char* name;
  Routine run;
};

const NamedRoutine kRoutines[] = {
    {"coefficients",
     [](TLKBitmap* b, const TLKProgressEvent& e) {
       const double k[3] = {0.5, 1.5, 2};
       LKApplyCoefficients(b, k, e, nullptr);
     }},
    {"grey world", [](TLKBitmap* b, const TLKProgressEvent& e) { LKWhiteBalance_grayworld(b, e, nullptr); }},
    {"near white", [](TLKBitmap* b, const TLKProgressEvent& e) { LKWhiteBalance_2(b, e, nullptr); }},
    {"white point", [](TLKBitmap* b, const TLKProgressEvent& e) { LKWhiteBalance_3(b, 1, 0, e, nullptr); }},
    {"gain offset", [](TLKBitmap* b, const TLKProgressEvent& e) { LKAdjustGainOffset(b, e, nullptr); }},
    {"cast colour",
     [](TLKBitmap* b, const TLKProgressEvent& e) { LKCastColor(b, 1, 0, CreateRGB(1, 2, 3), 255, e, nullptr); }},
    {"cast alpha", [](TLKBitmap* b, const TLKProgressEvent& e) { LKCastAlpha(b, 1, 0, 9, 255, e, nullptr); }},
    {"colorize", [](TLKBitmap* b, const TLKProgressEvent& e) { LKColorize(b, 30, 50, 1, e, nullptr); }},
};

using color_test::Bytes;

// A missing picture, and one of another format, are left alone: no routine
// reads three bytes a pixel from an 8-bit row or writes into one.
TEST(WhiteBalanceSteps, RoutinesLeaveMissingAndOtherFormatPicturesAlone) {
  for (const NamedRoutine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    r.run(nullptr, {});
    TLKBitmap grey(5, 3, lk8g);
    for (Integer y = 0; y < 3; ++y)
      for (Integer i = 0; i < grey.GetRowLen(); ++i) static_cast<Byte*>(grey.GetScanLine(y))[i] = Byte(40 + 7 * i + y);
    const std::vector<Byte> before = Bytes(&grey);
    r.run(&grey, {});
    EXPECT_EQ(Bytes(&grey), before);
    EXPECT_FALSE(grey.GetHasAlphaChannel());
  }
  double avg[3] = {5, 5, 5};
  LKGetAverageValues(nullptr, avg);
  EXPECT_EQ((std::vector<double>{avg[0], avg[1], avg[2]}), std::vector<double>(3, 0));
  TLKBitmap grey(5, 3, lk8g);
  grey.Fill(200);
  avg[0] = avg[1] = avg[2] = 5;
  LKGetAverageValues(&grey, avg);
  EXPECT_EQ((std::vector<double>{avg[0], avg[1], avg[2]}), std::vector<double>(3, 0));
}

// Every whole-picture routine reports after each row the share of rows
// done, counted over the height (a wide picture shows a count over the
// width).
TEST(WhiteBalanceSteps, ProgressCountsRowsOverTheHeight) {
  for (const NamedRoutine& r : kRoutines) {
    if (std::string(r.name).rfind("cast", 0) == 0) continue;  // progress over the region's rows, below
    SCOPED_TRACE(r.name);
    TLKBitmap b(5, 2, lk24RGB);
    Paint(&b, Varied);
    std::vector<Integer> progress;
    r.run(&b, [&](TObject*, Integer p) { progress.push_back(p); });
    EXPECT_EQ(progress, (std::vector<Integer>{0, 50}));
  }
  TLKBitmap deep(5, 2, lk48RGB);
  for (Integer x = 0; x < 5; ++x) deep.SetPixels_lk48RGB(x, 1, TRGB48{Word(x * 1000), Word(x * 77), Word(x * 5)});
  std::vector<Integer> progress;
  LKAdjustGainOffset(&deep, [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
  EXPECT_EQ(progress, (std::vector<Integer>{0, 50}));
}

struct NearWhiteCase {
  const char* name;
  TRGB colour;
};

// Pictures with no pixel that counts as near white keep every value
// (255 / 255 for each channel, even for a 254).
const NearWhiteCase kNotNearWhite[] = {
    {"hue exactly 0.5", CreateRGB(158, 200, 200)},
    {"saturation exactly 0.3", CreateRGB(164, 164, 206)},
    {"lightness exactly 0.7", CreateRGB(156, 156, 201)},
    {"hue in 0.01..0.04", CreateRGB(240, 232, 230)},
    {"hue in 0.57..0.59", CreateRGB(230, 235, 240)},
    {"dark grey", CreateRGB(60, 60, 60)},
    {"light but saturated", CreateRGB(250, 250, 200)},
    {"no light pixel at all", CreateRGB(254, 3, 9)},
};

TEST(WhiteBalanceSteps, NearWhiteCountsOnlyLightGreyPixelsOutsideTheHueRanges) {
  for (const NearWhiteCase& c : kNotNearWhite) {
    SCOPED_TRACE(c.name);
    auto b = Uniform(2, 2, c.colour);
    LKWhiteBalance_2(b.get(), {}, nullptr);
    EXPECT_EQ(Pixels(b.get()), std::vector<TRGB>(4, c.colour));
  }
  // Two near-white pixels average to 245 in every channel: each value is
  // scaled by 255 / 245, through the component as well.
  TTestView view(3, 1, lk24RGB);
  const TRGB in[3] = {CreateRGB(240, 240, 240), CreateRGB(250, 250, 250), CreateRGB(100, 50, 200)};
  Paint(view.GetLKBitmap(), [&](Integer x, Integer) { return in[x]; });
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  proc.WhiteBalance_AutoWhite();
  EXPECT_EQ(Pixels(view.GetLKBitmap()),
            (std::vector<TRGB>{CreateRGB(249, 249, 249), CreateRGB(255, 255, 255), CreateRGB(104, 52, 208)}));
}

// The white point's pixel (red 1, green 0, blue 90) divides each channel's
// maximum (red 200, green 150, blue 180): green by 1, as a 0 is read as 1.
TRGB WhitePointPicture(Integer i) {
  const TRGB p[] = {CreateRGB(200, 1, 30),  CreateRGB(50, 150, 180), CreateRGB(0, 1, 20), CreateRGB(7, 9, 11),
                    CreateRGB(2, 3, 4),     CreateRGB(90, 20, 60),   CreateRGB(1, 2, 5),  CreateRGB(3, 4, 6),
                    CreateRGB(1, 0, 90),    CreateRGB(4, 5, 7)};
  return p[i];
}

TRGB WhitePointResult(TRGB c) {
  auto scale = [](Integer v, Integer k) { return Byte(std::min<Integer>(255, v * k)); };
  return CreateRGB(scale(c.r, 200), scale(c.g, 150), scale(c.b, 2));
}

TEST(WhiteBalanceSteps, WhitePointIsThePixelAtItsCoordinates) {
  struct Case {
    Integer w, h, x, y;
    bool inside;
  };
  // The white point is picture pixel 8 (row by row) in both layouts.
  const Case cases[] = {
      {5, 2, 3, 1, true},  {2, 5, 0, 4, true},  {5, 2, -1, 0, false}, {5, 2, 0, -1, false},
      {5, 2, 5, 0, false}, {5, 2, 0, 2, false}, {2, 5, 2, 0, false},  {2, 5, 0, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    TLKBitmap b(c.w, c.h, lk24RGB);
    Paint(&b, [&](Integer x, Integer y) { return WhitePointPicture(y * c.w + x); });
    const std::vector<TRGB> before = Pixels(&b);
    LKWhiteBalance_3(&b, c.x, c.y, {}, nullptr);
    std::vector<TRGB> want = before;
    if (c.inside) std::transform(want.begin(), want.end(), want.begin(), WhitePointResult);
    EXPECT_EQ(Pixels(&b), want);
  }
}

// Each channel of a 48-bit picture is stretched once: red 100..4469 by 15,
// green 7..13114 by 5, blue 50..21895 by 3; rows of two pixels fill their
// row length exactly.
TEST(WhiteBalanceSteps, GainOffsetStretchesEvery48BitSampleOnce) {
  TLKBitmap b(2, 3, lk48RGB);
  for (Integer i = 0; i < 6; ++i)
    b.SetPixels_lk48RGB(i % 2, i / 2,
                        i < 5 ? TRGB48{Word(100 + 1000 * i), Word(7 + 2000 * i), Word(50 + 3000 * i)}
                              : TRGB48{4469, 13114, 21895});
  LKAdjustGainOffset(&b, {}, nullptr);
  for (Integer i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.GetPixels_lk48RGB(i % 2, i / 2),
              i < 5 ? (TRGB48{Word(15000 * i), Word(10000 * i), Word(9000 * i)}) : (TRGB48{65535, 65535, 65535}));
  }
}

// The region of a cast: all three channels are compared (a column only
// bluer is left out), runs grow left to column 0 in colours whose bytes
// differ, a seed outside the picture casts nothing, and a negative
// tolerance is 0.
TEST(WhiteBalanceSteps, CastRegionFollowsTheSeedAndTheTolerance) {
  const TRGB paint = CreateRGB(1, 2, 3), base = CreateRGB(10, 200, 90);
  struct Case {
    const char* name;
    Integer w, h, x, y, tolerance;
    std::function<TRGB(Integer, Integer)> picture;
    std::function<bool(Integer, Integer)> painted;
  };
  auto uniform = [&](Integer, Integer) { return base; };
  auto all = [](Integer, Integer) { return true; };
  auto none = [](Integer, Integer) { return false; };
  const Case cases[] = {
      {"bluer column", 4, 3, 0, 0, 5,
       [](Integer x, Integer) { return x == 3 ? CreateRGB(100, 100, 110) : CreateRGB(100, 100, 100); },
       [](Integer x, Integer) { return x < 3; }},
      {"seed at the right end", 5, 3, 4, 1, 0, uniform, all},
      {"seed right of the height", 4, 3, 3, 0, 0, uniform, all},
      {"seed below the width", 3, 4, 0, 3, 0, uniform, all},
      {"seed at the width", 4, 3, 4, 1, 0, uniform, none},
      {"seed at the width of a tall picture", 4, 5, 4, 1, 0, uniform, none},
      {"seed at the height", 4, 3, 1, 3, 0, uniform, none},
      {"seed left of the picture", 4, 3, -1, 1, 0, uniform, none},
      {"seed above the picture", 4, 3, 1, -1, 0, uniform, none},
      // Two legs below the seed's row, joined only through it: each run of
      // the row below is reached.
      {"two legs", 5, 4, 0, 0, 0,
       [&](Integer x, Integer y) { return x == 2 && y > 0 ? CreateRGB(0, 0, 0) : base; },
       [](Integer x, Integer y) { return x != 2 || y == 0; }},
      {"negative tolerance", 4, 3, 0, 0, -5,
       [](Integer x, Integer) { return x == 3 ? CreateRGB(100, 101, 100) : CreateRGB(100, 100, 100); },
       [](Integer x, Integer) { return x < 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLKBitmap b(c.w, c.h, lk24RGB);
    Paint(&b, c.picture);
    LKCastColor(&b, c.x, c.y, paint, c.tolerance, {}, nullptr);
    for (Integer y = 0; y < c.h; ++y)
      for (Integer x = 0; x < c.w; ++x)
        ASSERT_EQ(b.GetPixels_lk24RGB(x, y), c.painted(x, y) ? paint : c.picture(x, y)) << x << "," << y;
  }
  // Progress runs over the region's rows (here 2 and 3).
  TLKBitmap b(3, 4, lk24RGB);
  Paint(&b, [](Integer, Integer y) { return y < 2 ? CreateRGB(0, 0, 0) : CreateRGB(90, 90, 90); });
  std::vector<Integer> progress;
  LKCastColor(&b, 0, 3, paint, 0, [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
  EXPECT_EQ(progress, (std::vector<Integer>{66, 133}));
  EXPECT_EQ(b.GetPixels_lk24RGB(2, 2), paint);
}

// Colouring takes the weighted sum of the channels shifted by 8 as the
// value: mid grey gives 50, (200, 100, 50) gives 45.
TEST(WhiteBalanceSteps, ColorizeTakesItsValueFromTheWeightedSum) {
  TLKBitmap b(2, 1, lk24RGB);
  Paint(&b, [](Integer x, Integer) { return x ? CreateRGB(200, 100, 50) : CreateRGB(128, 128, 128); });
  LKColorize(&b, 240, 80, 1, {}, nullptr);
  TRGB grey, colour;
  HSV2RGB(grey, 240, 80, 50);
  HSV2RGB(colour, 240, 80, 45);
  EXPECT_EQ(Pixels(&b), (std::vector<TRGB>{grey, colour}));
  EXPECT_NE(grey.g, 128);
}

}  // namespace whitebalance_steps_test
