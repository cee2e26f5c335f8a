// Tone adjustments step by step: every level through the contrast table and
// the two-level curve, the inclusive limits of the threshold, the stretch at
// the top level, and each routine held to its rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "color_fixtures.h"
#include "core/lkprocutils.h"
#include "processing/lktone.h"
#include "processing/lumerakproc.h"

namespace tone_steps_test {

using namespace color_test;

TRGB Textured(Integer x, Integer y) {
  return CreateRGB(Byte((x * 37 + y * 11) % 256), Byte((x * 13 + y * 59 + 100) % 256), Byte((x * y * 7 + 3) % 256));
}

Byte Clamped(Int64 v) { return static_cast<Byte>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Every level in red and blue, the levels from the top in green.
void PaintLevels(TLKBitmap* b) {
  Paint(b, [](Integer x, Integer) { return CreateRGB(Byte(x), Byte(255 - x), Byte(x)); });
}

// The contrast factor in 16.16 and each level moved from its centre, the
// division truncating toward zero.
TEST(ToneSteps, ContrastTableOfEveryLevel) {
  for (const Integer contrast : {3, 10, 37, -5, -7, -100}) {
    SCOPED_TRACE(contrast);
    TLKBitmap b(256, 1, lk24RGB);
    PaintLevels(&b);
    const Integer centre[3] = {0, 100, 255};  // red, green, blue
    _ContrastRGB(&b, contrast, centre[0], centre[1], centre[2], 0, 0, 256, 1, nullptr, nullptr);
    const Int64 f = contrast >= 0 ? static_cast<Int64>((1 + contrast / 10.0) * 65536)
                                  : static_cast<Int64>((1 - std::sqrt(-contrast) / 10.0) * 65536);
    const auto moved = [f](Int64 i, Int64 m) { return Clamped((i - m) * f / 65536 + m); };
    for (Integer i = 0; i < 256; ++i) {
      const TRGB p = b.GetPixels(i, 0);
      ASSERT_EQ(p.r, moved(i, centre[0])) << i;
      ASSERT_EQ(p.g, moved(255 - i, centre[1])) << i;
      ASSERT_EQ(p.b, moved(i, centre[2])) << i;
    }
  }
}

// Levels of 0 count as 1; the channels not chosen keep every level, the top
// one too.
TEST(ToneSteps, TwoLevelCurveOfEveryLevel) {
  const TPoint levels[] = {{0, 0}, {1, 1}, {2, 200}, {100, 50}, {255, 3}, {40, 0}};
  for (const TPoint l : levels) {
    SCOPED_TRACE(std::to_string(l.X) + "," + std::to_string(l.Y));
    ProcOnView s(256, 1);
    PaintLevels(s.view.GetLKBitmap());
    s.proc.Threshold2(l.X, l.Y, true, false, true);
    const Integer d = l.X == 0 ? 1 : l.X, u = l.Y == 0 ? 1 : l.Y;
    const double k1 = 255.0 / d, k2 = 255.0 / u;
    TLKBitmap* b = s.view.GetLKBitmap();
    for (Integer i = 0; i < 256; ++i) {
      const Integer v = Clamped(static_cast<Int64>((255 - i) / k1 + i));
      const Byte want = d < v ? static_cast<Byte>(static_cast<Int64>(v / k2)) : static_cast<Byte>(v);
      const TRGB p = b->GetPixels(i, 0);
      ASSERT_EQ(p.r, want) << i;
      ASSERT_EQ(p.b, want) << i;
      ASSERT_EQ(p.g, 255 - i) << i;
    }
  }
}

// A value equal to the low limit takes the low colour, one equal to the
// high limit stays; a low colour above the high limit ends as the high one.
TEST(ToneSteps, ThresholdLimitsAreInclusiveBelowAndExclusiveAbove) {
  TLKBitmap b(3, 1, lk24RGB);
  b.SetPixels_lk24RGB(0, 0, CreateRGB(100, 200, 201));
  b.SetPixels_lk24RGB(1, 0, CreateRGB(99, 101, 0));
  b.SetPixels_lk24RGB(2, 0, CreateRGB(150, 255, 100));
  _Threshold(&b, CreateRGB(100, 100, 100), CreateRGB(200, 200, 200), CreateRGB(230, 2, 3), CreateRGB(250, 251, 252),
             0, 0, 3, 1, nullptr, nullptr);
  EXPECT_EQ(b.GetPixels(0, 0), CreateRGB(250, 200, 252));
  EXPECT_EQ(b.GetPixels(1, 0), CreateRGB(250, 101, 3));
  EXPECT_EQ(b.GetPixels(2, 0), CreateRGB(150, 251, 3));
}

// The stretch of every level, with a low level of 255 and the top level.
TEST(ToneSteps, StretchOfEveryLevel) {
  const TRGB lows[] = {CreateRGB(0, 10, 255), CreateRGB(200, 0, 3)};
  const TRGB highs[] = {CreateRGB(128, 255, 255), CreateRGB(1, 0, 254)};
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    TLKBitmap b(256, 1, lk24RGB);
    PaintLevels(&b);
    _HistEqualize(&b, lows[k], highs[k], 0, 0, 256, 1, nullptr, nullptr);
    const auto level = [](Integer v, Integer l, Integer h) {
      h = h < 1 ? 1 : h;
      const double d = l == 255 ? 1 : 255 - l;
      const Byte first = Clamped(std::nearbyint((v - l) / d * 255));
      return Clamped(std::nearbyint(static_cast<double>(first) / h * 255));
    };
    for (Integer i = 0; i < 256; ++i) {
      const TRGB p = b.GetPixels(i, 0);
      ASSERT_EQ(p.r, level(i, lows[k].r, highs[k].r)) << i;
      ASSERT_EQ(p.g, level(255 - i, lows[k].g, highs[k].g)) << i;
      ASSERT_EQ(p.b, level(i, lows[k].b, highs[k].b)) << i;
    }
  }
}

// Columns X1..X2-1 of rows Y1..Y2-1 change as the whole picture does (the
// automatic equalisation measures the whole picture either way); no other
// pixel changes.
TEST(ToneSteps, EachRoutineKeepsToItsRectangle) {
  using Routine = std::function<void(TLKBitmap*, Integer, Integer, Integer, Integer)>;
  const std::pair<const char*, Routine> routines[] = {
      {"contrast", [](TLKBitmap* b, Integer x1, Integer y1, Integer x2, Integer y2) {
         _ContrastRGB(b, 20, 100, 110, 120, x1, y1, x2, y2, nullptr, nullptr);
       }},
      {"intensity", [](TLKBitmap* b, Integer x1, Integer y1, Integer x2, Integer y2) {
         _IntensityRGBall(b, 30, -40, 50, x1, y1, x2, y2, nullptr, nullptr);
       }},
      {"threshold", [](TLKBitmap* b, Integer x1, Integer y1, Integer x2, Integer y2) {
         _Threshold(b, CreateRGB(60, 60, 60), CreateRGB(180, 180, 180), CreateRGB(0, 0, 0),
                    CreateRGB(255, 255, 255), x1, y1, x2, y2, nullptr, nullptr);
       }},
      {"stretch", [](TLKBitmap* b, Integer x1, Integer y1, Integer x2, Integer y2) {
         _HistEqualize(b, CreateRGB(10, 20, 30), CreateRGB(200, 210, 220), x1, y1, x2, y2, nullptr, nullptr);
       }},
      {"automatic", [](TLKBitmap* b, Integer x1, Integer y1, Integer x2, Integer y2) {
         _HistAutoEqualize(b, x1, y1, x2, y2, nullptr, nullptr);
       }},
  };
  // Rectangles reaching past each side are cut to the picture first.
  struct Rect {
    Integer x1, y1, x2, y2;
  };
  const Rect rects[] = {{1, 3, 6, 5}, {-2, 3, 6, 50}, {1, -3, 40, 5}};
  for (const auto& [name, run] : routines)
    for (const Rect& r : rects) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(r.x1) + "," + std::to_string(r.y1) + "," +
                   std::to_string(r.x2) + "," + std::to_string(r.y2));
      TLKBitmap original(9, 7, lk24RGB), whole, part;
      Paint(&original, Textured);
      whole.Assign(&original);
      part.Assign(&original);
      run(&whole, 0, 0, 9, 7);
      run(&part, r.x1, r.y1, r.x2, r.y2);
      Integer changed = 0;
      for (Integer y = 0; y < 7; ++y)
        for (Integer x = 0; x < 9; ++x) {
          const bool inside = x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
          ASSERT_EQ(part.GetPixels(x, y), (inside ? whole : original).GetPixels(x, y)) << x << "," << y;
          changed += inside && !(part.GetPixels(x, y) == original.GetPixels(x, y));
        }
      EXPECT_GT(changed, 0);
    }
}

// The deeper and grey formats take the gamma table of their own range,
// only on the chosen channels of a colour picture, reporting after each row;
// a gamma of 0 or below, or no channel, changes nothing.
TEST(ToneSteps, GammaOfEveryFormatAndChannel) {
  const double gamma = 2.2;
  const auto level8 = [gamma](Integer v) { return Clamped(static_cast<Int64>(std::nearbyint(std::pow(v / 255.0, 1 / gamma) * 255))); };
  const auto level16 = [gamma](Integer v) {
    return static_cast<Word>(std::clamp<double>(std::nearbyint(std::pow(v / 65535.0, 1 / gamma) * 65535), 0, 65535));
  };
  TLKBitmap grey(16, 4, lk8g);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 16; ++x) grey.SetPixels_lk8(x, y, Byte(x * 17 - y));
  TLKBitmap copy;
  copy.Assign(&grey);
  const auto levels = [](TLKBitmap& b) {
    std::vector<Byte> v;
    for (Integer y = 0; y < b.GetHeight(); ++y)
      for (Integer x = 0; x < b.GetWidth(); ++x) v.push_back(b.GetPixels_lk8(x, y));
    return v;
  };
  for (const double g : {0.0, -1.0}) {
    _LKGammaCorrect(&grey, g, {lkcRed, lkcGreen, lkcBlue}, nullptr, nullptr);
    EXPECT_EQ(levels(grey), levels(copy)) << g;
  }
  _LKGammaCorrect(&grey, gamma, {}, nullptr, nullptr);
  EXPECT_EQ(levels(grey), levels(copy));
  std::vector<Integer> progress;
  const TLKProgressEvent record = [&](TObject*, Integer p) { progress.push_back(p); };
  _LKGammaCorrect(&grey, gamma, {lkcRed}, record, nullptr);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 16; ++x) ASSERT_EQ(grey.GetPixels_lk8(x, y), level8(copy.GetPixels_lk8(x, y))) << x << "," << y;
  EXPECT_EQ(progress, (std::vector<Integer>{0, 25, 50, 75}));
  // A gamma below 1 brightens as well.
  grey.Assign(&copy);
  _LKGammaCorrect(&grey, 0.5, {lkcBlue}, nullptr, nullptr);
  EXPECT_EQ(grey.GetPixels_lk8(3, 1), Clamped(static_cast<Int64>(std::nearbyint(std::pow(50 / 255.0, 2) * 255))));

  // A palette picture corrects its colour table and keeps its indices.
  TLKBitmap indexed(16, 1, lk8p);
  for (Integer i = 0; i < 16; ++i) {
    indexed.SetPalette(i, CreateRGB(Byte(i * 16), Byte(i * 16 + 7), Byte(255 - i * 16)));
    indexed.SetPixels_lk8(i, 0, Byte(i));
  }
  _LKGammaCorrect(&indexed, gamma, {lkcGreen}, nullptr, nullptr);
  for (Integer i = 0; i < 16; ++i) {
    EXPECT_EQ(indexed.GetPalette(i), CreateRGB(Byte(i * 16), level8(i * 16 + 7), Byte(255 - i * 16))) << i;
    EXPECT_EQ(indexed.GetPixels_lk8(i, 0), i);
  }

  const Word samples[] = {0, 1, 300, 16384, 30000, 65534, 65535};
  TLKBitmap grey16(7, 2, lk16g), colour(7, 2, lk48RGB);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 7; ++x) {
      grey16.SetPixels_lk16g(x, y, samples[x]);
      colour.SetPixels_lk48RGB(x, y, TRGB48{samples[x], samples[6 - x], samples[(x + 3) % 7]});
    }
  progress.clear();
  _LKGammaCorrect(&grey16, gamma, {lkcGreen}, record, nullptr);
  EXPECT_EQ(progress, (std::vector<Integer>{0, 50}));
  _LKGammaCorrect(&colour, gamma, {lkcRed, lkcBlue}, nullptr, nullptr);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 7; ++x) {
      ASSERT_EQ(grey16.GetPixels_lk16g(x, y), level16(samples[x])) << x;
      const TRGB48 p = colour.GetPixels_lk48RGB(x, y);
      ASSERT_EQ(p.r, level16(samples[x])) << x;
      ASSERT_EQ(p.g, samples[6 - x]) << x;
      ASSERT_EQ(p.b, level16(samples[(x + 3) % 7])) << x;
    }
}

}  // namespace tone_steps_test
