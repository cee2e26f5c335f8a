// The colour tools step by step: every routine held against its arithmetic
// written out plainly, on pictures that hold black, white, pure colours and
// every level of each channel; the method arguments; pictures of other
// formats left alone; progress by rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "color_fixtures.h"
#include "core/lkcolorconv.h"
#include "core/lkmath.h"
#include "core/lkprocutils.h"
#include "processing/lkcolortools.h"
#include "processing/lumerakproc.h"

namespace colortools_steps_test {

using namespace color_test;

// Near rounds under the current floating rounding mode (to nearest, ties to even by default), so
// Near(2.5) is 2. Cut drops the fraction toward zero, so Cut(-1.7) is -1.
Integer Near(double v) { return static_cast<Integer>(std::nearbyint(v)); }
Integer Cut(double v) { return static_cast<Integer>(std::trunc(v)); }
// Pins a wide value into a byte: -5 becomes 0 and 300 becomes 255.
Byte Clamped(Int64 v) { return static_cast<Byte>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Black, white, greys and pure colours first, then varied colours.
TRGB Colourful(Integer x, Integer y) {
  // The first ten pixels in row order take these fixed colours, so black, white, pure colours, mid
  // grey and near-extremes are always tested.
  static const TRGB first[] = {CreateRGB(0, 0, 0),     CreateRGB(255, 255, 255), CreateRGB(255, 0, 0),
                               CreateRGB(0, 255, 0),   CreateRGB(0, 0, 255),     CreateRGB(128, 128, 128),
                               CreateRGB(255, 255, 0), CreateRGB(1, 254, 77),    CreateRGB(3, 3, 3),
                               CreateRGB(251, 252, 253)};
  // The index uses a stride of 16 whatever the picture's width. On a 5-wide picture only row 0's
  // five pixels (black, white, red, green, blue) come from the table.
  const Integer i = y * 16 + x;
  if (i < 10) return first[i];
  // The Byte casts wrap modulo 256, so larger coordinates still give every kind of mix.
  return CreateRGB(Byte(x * 37 + y * 11), Byte(x * 13 + y * 29 + 7), Byte(x * 5 + y * 53 + 100));
}

// The default 16 x 12 size is wide enough for all ten leading colours to appear in row 0.
std::unique_ptr<TLKBitmap> ColourfulPicture(Integer w = 16, Integer h = 12) {
  auto b = std::make_unique<TLKBitmap>(w, h, lk24RGB);
  Paint(b.get(), Colourful);
  return b;
}

// Every level in each channel: row 0 red rising, green falling; row 1 green
// rising, blue falling; the other channel scattered.
TRGB Levels(Integer x, Integer y) {
  // Meant for 256-wide pictures, where x is the level itself. Each of red, green and blue runs
  // through all 256 values, rising or falling, on one of the two rows.
  return y == 0 ? CreateRGB(Byte(x), Byte(255 - x), Byte((x * 7 + 3) % 256))
                : CreateRGB(Byte((x * 11) % 256), Byte(x), Byte(255 - x));
}

// Each pixel of `in` through f, which works on red, green, blue.
std::vector<TRGB> Mapped(const std::vector<TRGB>& in, const std::function<TRGB(const TRGB&)>& f) {
  // Output keeps the input's order, matching Pixels' row-by-row listing.
  std::vector<TRGB> out;
  for (const TRGB& c : in) out.push_back(f(c));
  return out;
}

// --- Brightness, contrast and saturation ---

std::vector<TRGB> BrightnessContrastSaturation(const std::vector<TRGB>& in, Int64 bf, Integer contrast, Int64 sf) {
  // Contrast 100 is replaced by 99 because cos(100·π/200) is 0, and the reciprocal below would
  // then be infinite.
  const Integer c = contrast == 100 ? 99 : contrast;
  // Positive contrast gives a factor above 1, for example 60 gives 1/cos(0.942) ≈ 1.70. Negative
  // contrast gives cos of about π/200 per step, for example -60 gives ≈ 0.588, which flattens
  // levels toward the pivot.
  const double k = c > 0 ? 1 / std::cos(c * M_PI / 200) : std::cos(c * 0.015708);
  Byte C[256], L[256];
  Int64 S[256];
  // Contrast table pivots on level 170. With k = 2, level 200 maps to 230 and level 100 to 30.
  for (Integer i = 0; i < 256; ++i) C[i] = Clamped(Near((i - 170) * k + 170));
  // Brightness is applied first as a factor in 256ths, then fed through the contrast table. With
  // bf 512, level 101 gives (100·512+256)/256 = 201, so L[101] = C[201].
  for (Integer j = 0; j < 256; ++j) L[j] = C[Clamped(((j - 1) * bf + 256) / 256)];
  // Saturation factor in 256ths with a +1 bias. sf 256 gives S[l] = l + 1, which leaves the pixel
  // unchanged once d is added; sf 0 gives all zeros, so every channel becomes the mean.
  for (Integer l = 0; l < 256; ++l) S[l] = (sf * (l + 1)) >> 8;
  return Mapped(in, [&](const TRGB& p) {
    const Integer t = p.r + p.g + p.b;
    // d is the mean minus its own scaled value, so each channel keeps the mean and scales only its
    // deviation. For (200,100,0) with sf 128: mean 100, S[100] = 50, d = 50, and the result is
    // (150,100,50).
    const Int64 d = t / 3 - S[t / 3];
    return CreateRGB(L[Clamped(d + S[p.r])], L[Clamped(d + S[p.g])], L[Clamped(d + S[p.b])]);
  });
}

// The cases cover contrast 100 (replaced by 99), ±1 and -100, saturation 0, and factors above 256.
TEST(ColorToolsSteps, BrightnessContrastSaturationOfEveryKind) {
  struct Case {
    Integer bf, contrast, sf;
  } cases[] = {
      {256, 0, 256},  {301, 37, 100}, {77, -60, 400}, {512, 100, 255}, {200, -1, 257},
      {333, 1, 0},    {255, -100, 128}, {1, 60, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bf << " " << c.contrast << " " << c.sf);
    auto b = ColourfulPicture();
    const auto want = BrightnessContrastSaturation(Pixels(b.get()), c.bf, c.contrast, c.sf);
    LKAdjustBrightnessContrastSaturation(b.get(), c.bf, c.contrast, c.sf, nullptr, nullptr);
    EXPECT_EQ(Pixels(b.get()), want);
  }
  // A negative saturation factor acts as 0: every channel the pixel's mean.
  auto neg = ColourfulPicture(), zero = ColourfulPicture();
  LKAdjustBrightnessContrastSaturation(neg.get(), 256, 0, -40, nullptr, nullptr);
  LKAdjustBrightnessContrastSaturation(zero.get(), 256, 0, 0, nullptr, nullptr);
  EXPECT_EQ(Pixels(neg.get()), Pixels(zero.get()));
  // Pixel (1,0) is white; its mean is 255, so removing saturation leaves it white.
  EXPECT_EQ(neg->GetPixels_lk24RGB(1, 0), CreateRGB(255, 255, 255));
}

// The method's percentages become factors of 256, truncated.
TEST(ColorToolsSteps, MethodsPassTheirArguments) {
  // Expected factors are 256 times (1 + percent/100), truncated. For example, brightness 21 gives
  // 309.76, so 309; brightness -40 gives 153.6, so 153; saturation -37 gives 161.28, so 161;
  // saturation 55 gives 396.8, so 396. AdjustSaturation adds the percent to 100.
  struct Case {
    const char* caption;
    std::function<void(TLumerakProc&)> method;
    std::function<void(TLKBitmap*)> routine;
  } cases[] = {
      {"AdjustBrightnessContrastSaturation", [](TLumerakProc& p) { p.AdjustBrightnessContrastSaturation(21, 30, -37); },
       [](TLKBitmap* b) { LKAdjustBrightnessContrastSaturation(b, 309, 30, 161, nullptr, nullptr); }},
      {"AdjustBrightnessContrastSaturation", [](TLumerakProc& p) { p.AdjustBrightnessContrastSaturation(-40, 0, 55); },
       [](TLKBitmap* b) { LKAdjustBrightnessContrastSaturation(b, 153, 0, 396, nullptr, nullptr); }},
      {"AdjustSaturation", [](TLumerakProc& p) { p.AdjustSaturation(-30); },
       [](TLKBitmap* b) { LKAdjustSaturation(b, 70, nullptr, nullptr); }},
      {"AdjustTint", [](TLumerakProc& p) { p.AdjustTint(75); },
       [](TLKBitmap* b) { LKAdjustTint(b, 75, nullptr, nullptr); }},
      {"Contrast2", [](TLumerakProc& p) { p.Contrast2(0.5); },
       [](TLKBitmap* b) { LKContrast2(b, 0.5f, nullptr, nullptr); }},
      {"AdjustLumSatHistogram", [](TLumerakProc& p) { p.AdjustLumSatHistogram(2, 0.25); },
       [](TLKBitmap* b) { LKAutoSBHist(b, 2, 0.25f, nullptr, nullptr); }},
      {"ShiftChannel", [](TLumerakProc& p) { p.ShiftChannel(1, -1, 0, 9); },
       [](TLKBitmap* b) { LKShift(b, 1, -1, 0, 9, nullptr, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The method works through an attached view, while the routine works on a separate bitmap
    // painted the same way; the two results are compared.
    TTestView view(16, 12, lk24RGB);
    Paint(view.GetLKBitmap(), Colourful);
    auto want = ColourfulPicture();
    c.routine(want.get());
    TLumerakProc proc;
    proc.SetAttachedLumerak(&view);
    c.method(proc);
    EXPECT_EQ(Pixels(view.GetLKBitmap()), Pixels(want.get()));
    // The undo caption at index 0 must name the method just run.
    EXPECT_EQ(proc.GetUndoCaptions(0), c.caption);
  }
}

// --- Brightness (and saturation) equalisation ---

void Cumulative(const Int64 hist[256], float e, float cum[256], float& total) {
  // Running sum of each level's count raised to e.
  total = 0;
  for (Integer i = 0; i < 256; ++i) {
    // Empty levels are skipped when e is negative, because 0 raised to a negative power would be
    // infinite.
    total += hist[i] == 0 && e < 0 ? 0.0f : static_cast<float>(LKPower(static_cast<long double>(hist[i]), e));
    cum[i] = total;
  }
  // !(total > 0) also catches NaN, and setting the total to 1 keeps 255/total finite.
  if (!(total > 0)) total = 1;
}

// Saturation and brightness levels are replaced by their cumulative share scaled to 255, while hue
// is kept. For counts 2 at level 10 and 6 at level 20 with e = 1: level 10 becomes trunc(255/8·2)
// = 63, and level 20 becomes 255.
std::vector<TRGB> Equalised(const std::vector<TRGB>& in, bool sat, float es, float eb) {
  Int64 hs[256] = {}, hb[256] = {};
  for (const TRGB& c : in) {
    Word H, S, B;
    LKRGBtoHSB(c.r, c.g, c.b, H, S, B);
    ++hs[S], ++hb[B];
  }
  float cs[256], cb[256], ts, tb;
  Cumulative(hs, es, cs, ts);
  Cumulative(hb, eb, cb, tb);
  return Mapped(in, [&](const TRGB& c) {
    Word H, S, B;
    LKRGBtoHSB(c.r, c.g, c.b, H, S, B);
    // Saturation is equalised only for LKAutoSBHist; LKContrast2 leaves it as it was.
    if (sat) S = static_cast<Word>(LKTrunc(255 / ts * cs[S]));
    B = static_cast<Word>(LKTrunc(255 / tb * cb[B]));
    TRGB out;
    LKHSBtoRGB(H, S, B, out.r, out.g, out.b);
    return out;
  });
}

TEST(ColorToolsSteps, EqualisationOfBrightnessAndSaturation) {
  // Exponent 0 gives every present level the same weight regardless of its count.
  for (const float e : {1.0f, 0.5f, 2.0f, 0.0f}) {
    SCOPED_TRACE(e);
    auto b = ColourfulPicture();
    const auto before = Pixels(b.get());
    LKContrast2(b.get(), e, nullptr, nullptr);
    EXPECT_EQ(Pixels(b.get()), Equalised(before, false, 1, e));
    for (const float es : {1.0f, 3.0f}) {
      auto s = ColourfulPicture();
      LKAutoSBHist(s.get(), es, e, nullptr, nullptr);
      EXPECT_EQ(Pixels(s.get()), Equalised(before, true, es, e)) << "saturation exponent " << es;
    }
  }
  // One level of weight below 1 (a count raised to a negative power): its
  // cumulative weight is the whole, the top brightness.
  auto one = Uniform(2, 2, CreateRGB(60, 90, 120));
  LKContrast2(one.get(), -1, nullptr, nullptr);
  Word H, S, B;
  LKRGBtoHSB(60, 90, 120, H, S, B);
  TRGB top;
  LKHSBtoRGB(H, S, 255, top.r, top.g, top.b);
  EXPECT_EQ(one->GetPixels_lk24RGB(1, 1), top);
}

// --- Saturation and tint ---

std::vector<TRGB> Saturated(const std::vector<TRGB>& in, double s) {
  // Luma uses weights 30/59/11. Each numerator is 100 times the channel minus Y, so the colour
  // differences are scaled by s/100 and added back. For example, s = 0 turns every pixel into its
  // grey Y.
  return Mapped(in, [s](const TRGB& p) {
    const Integer R = p.r, G = p.g, B = p.b;
    const Integer Y = Near((30 * R + 59 * G + 11 * B) / 100.0);
    return CreateRGB(Clamped(Y + Near(s * Near((70 * R - 59 * G - 11 * B) / 100.0) / 100)),
                     Clamped(Y + Near(s * Near((41 * G - 30 * R - 11 * B) / 100.0) / 100)),
                     Clamped(Y + Near(s * Near((89 * B - 30 * R - 59 * G) / 100.0) / 100)));
  });
}

// The (B−Y, R−Y) pair is rotated by the angle in 256ths. 3.14159 and the float casts match
// single-precision arithmetic, so roundings agree exactly.
std::vector<TRGB> Tinted(const std::vector<TRGB>& in, Integer angle) {
  const float a = static_cast<float>(angle * 3.14159 / 180);
  const float sn = static_cast<float>(std::sin(a) * 256), cs = static_cast<float>(std::cos(a) * 256);
  return Mapped(in, [sn, cs](const TRGB& p) {
    const Integer R = p.r, G = p.g, B = p.b;
    const Integer Y = Near((59 * G + 30 * R + 11 * B) / 100.0);
    const Integer u = Near((89 * B - 30 * R - 59 * G) / 100.0);
    const Integer v = Near((70 * R - 59 * G - 11 * B) / 100.0);
    const Integer v2 = Near((u * static_cast<double>(sn) + static_cast<double>(cs) * v) / 256);
    // Green comes from the rotated differences alone: -0.51 of v and -0.19 of u.
    const Integer u2 = Near((u * static_cast<double>(cs) - static_cast<double>(sn) * v) / 256);
    const Integer g2 = Near((-51.0 * v2 - 19.0 * u2) / 100);
    return CreateRGB(Clamped(Y + v2), Clamped(Y + g2), Clamped(Y + u2));
  });
}

TEST(ColorToolsSteps, SaturationAndTintOfEveryColour) {
  for (const Integer s : {0, 37, 100, 150, 250}) {
    SCOPED_TRACE(testing::Message() << "saturation " << s);
    auto b = ColourfulPicture();
    const auto want = Saturated(Pixels(b.get()), s);
    LKAdjustSaturation(b.get(), s, nullptr, nullptr);
    EXPECT_EQ(Pixels(b.get()), want);
  }
  // The angles include negative ones and ones past 180 degrees.
  for (const Integer angle : {0, 30, 90, -45, 200}) {
    SCOPED_TRACE(testing::Message() << "angle " << angle);
    auto b = ColourfulPicture();
    const auto want = Tinted(Pixels(b.get()), angle);
    LKAdjustTint(b.get(), angle, nullptr, nullptr);
    EXPECT_EQ(Pixels(b.get()), want);
  }
}

// --- Intensity bump and pivot contrast ---

struct Channels {
  bool red, green, blue;
};

std::vector<TRGB> Bumped(const std::vector<TRGB>& in, Integer lo, Integer hi, Integer a, bool average, Channels ch) {
  // Bands that leave the picture unchanged: starting at 255, ending at 0, empty, zero amount, or
  // narrower than two levels.
  if (lo == 255 || hi == 0 || lo >= hi || a == 0 || hi - lo < 2) return in;
  // The midpoint is truncated, for example 10..12 gives 11. The step is the amount spread over
  // lo..mid, here 30 per level.
  const Integer mid = Cut(lo + (hi - lo) / 2.0);
  const double step = static_cast<double>(a) / (mid - lo);
  Integer T[256], O[256];
  for (Integer i = 0; i < 256; ++i) T[i] = i, O[i] = 0;
  double offset = 0;
  // The offset climbs by step through mid, then falls. For 10..12 by 30 the offsets are 30, 60,
  // 30, so the table maps 10 to 40, 11 to 71 and 12 to 42. Levels outside 0..255 still move the
  // offset but are not stored.
  for (Integer i = lo; i <= hi; ++i) {
    offset += i <= mid ? step : -step;
    if (i >= 0 && i <= 255) T[i] = Cut(i + offset), O[i] = Cut(offset);
  }
  // The offset never changes sign, so each entry is clamped only on the side the amount pushes
  // toward.
  for (Integer& t : T) t = a < 0 ? std::max<Integer>(t, 0) : std::min<Integer>(t, 255);
  return Mapped(in, [&](const TRGB& p) {
    // In average mode one offset, looked up by the pixel's channel mean, is added to each chosen
    // channel. Otherwise each channel goes through the table by its own level.
    const Integer o = O[(p.r + p.g + p.b) / 3];
    auto one = [&](Byte v, bool on) { return !on ? v : average ? Clamped(v + o) : Clamped(T[v]); };
    return CreateRGB(one(p.r, ch.red), one(p.g, ch.green), one(p.b, ch.blue));
  });
}

std::vector<TRGB> PivotContrast(const std::vector<TRGB>& in, Integer amount, Integer offset, Channels ch) {
  if (amount == 0) return in;
  // The pivot d is the offset clamped to ±100 and shifted to 0..200.
  const Integer a = std::clamp(amount, -255, 255), d = std::clamp(offset, -100, 100) + 100;
  // Positive amounts stretch: 50 gives a factor of 2. Negative amounts shrink: -40 gives 1/(5−2.4)
  // ≈ 0.385, and -255 gives 1/11.2. Both branches reach 1 at amount 0.
  const double r = a > 0 ? a / 50.0 + 1 : 1 / (5 - (a + 100) / 25.0);
  return Mapped(in, [&](const TRGB& p) {
    // For example, level 200 around pivot 100 with factor 2 becomes 300, which is clamped to 255.
    auto one = [&](Byte v, bool on) { return on ? Clamped(Cut((v - d) * r + d)) : v; };
    return CreateRGB(one(p.r, ch.red), one(p.g, ch.green), one(p.b, ch.blue));
  });
}

TEST(ColorToolsSteps, IntensityBumpOverEveryLevel) {
  struct Case {
    Integer lo, hi, amount;
    bool average;
    Channels ch;
  } cases[] = {
      {10, 12, 30, false, {true, true, true}},     // the narrowest band that acts
      {100, 101, 50, false, {true, true, true}},   // narrower: nothing
      {255, 300, -40, false, {true, true, true}},  // starting at the top level: nothing
      {-10, 0, 50, false, {true, true, true}},     // ending at level 0: nothing
      {-3, 1, 10, false, {true, true, true}},      // ending at level 1: acts
      {254, 300, 46, false, {true, true, true}},   // above 255 the table goes on unseen
      {0, 4, 1, false, {true, true, true}},        // amount 1
      {200, 256, -56, false, {false, true, false}},
      {0, 10, -50, false, {true, false, true}},    // pushed below 0
      {240, 256, 50, false, {false, false, true}},  // pushed above 255
      {-4, 4, 10, true, {false, false, true}},
      {60, 90, -20, true, {false, true, false}},
      {30, 200, 25, true, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " by " << c.amount << (c.average ? " average" : ""));
    // Two rows of 256 so that every level of every channel passes through the band.
    TTestView view(256, 2, lk24RGB);
    TLKBitmap* b = view.GetLKBitmap();
    Paint(b, Levels);
    const auto want = Bumped(Pixels(b), c.lo, c.hi, c.amount, c.average, c.ch);
    TLumerakProc proc;
    proc.SetAttachedLumerak(&view);
    proc.Intensity(c.lo, c.hi, c.amount, c.average, c.ch.red, c.ch.green, c.ch.blue);
    EXPECT_EQ(Pixels(b), want);
  }
}

TEST(ColorToolsSteps, PivotContrastOverEveryLevel) {
  struct Case {
    Integer amount, offset;
    Channels ch;
  } cases[] = {
      {1, 0, {true, true, true}},       {1000, 0, {true, false, true}},  {-1000, 100, {false, true, true}},
      {-256, 30, {true, true, false}},  {-40, -30, {true, true, true}},  {60, 150, {true, true, true}},
      {-90, -150, {true, false, false}}, {254, 0, {false, true, false}}, {0, 20, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amount << " around " << c.offset);
    TTestView view(256, 2, lk24RGB);
    TLKBitmap* b = view.GetLKBitmap();
    Paint(b, Levels);
    const auto want = PivotContrast(Pixels(b), c.amount, c.offset, c.ch);
    TLumerakProc proc;
    proc.SetAttachedLumerak(&view);
    proc.Contrast3(c.amount, c.offset, c.ch.red, c.ch.green, c.ch.blue);
    EXPECT_EQ(Pixels(b), want);
  }
}

// --- Channel shift ---

std::vector<TRGB> Shifted(TLKBitmap* b, Integer dx, Integer dy, Integer channel, Integer fill) {
  // Reads the unchanged bitmap, so it must run before LKShift. Each pixel's chosen channel is
  // taken from the pixel (−dx, −dy) away.
  const Integer w = b->GetWidth(), h = b->GetHeight();
  std::vector<TRGB> out;
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x) {
      TRGB p = b->GetPixels_lk24RGB(x, y);
      Integer sx = x - dx, sy = y - dy;
      Byte v;
      if (fill < 0) {
        // A negative fill repeats the nearest edge pixel instead of filling.
        const TRGB s = b->GetPixels_lk24RGB(std::clamp(sx, 0, w - 1), std::clamp(sy, 0, h - 1));
        // Channel 0 is blue, 1 is green, 2 is red.
        v = channel == 0 ? s.b : channel == 1 ? s.g : s.r;
      } else if (sx < 0 || sx >= w || sy < 0 || sy >= h) {
        // Only the low byte of the fill is used, so 300 fills with 44.
        v = static_cast<Byte>(fill & 255);
      } else {
        const TRGB s = b->GetPixels_lk24RGB(sx, sy);
        v = channel == 0 ? s.b : channel == 1 ? s.g : s.r;
      }
      (channel == 0 ? p.b : channel == 1 ? p.g : p.r) = v;
      out.push_back(p);
    }
  return out;
}

TEST(ColorToolsSteps, ChannelShiftInEveryDirection) {
  struct Case {
    Integer dx, dy, channel, fill;
  } cases[] = {
      {1, 0, 2, -1}, {1, 0, 2, 0},  {0, 0, 1, 0},  {0, 1, 1, 0},   {0, -1, 0, -1}, {0, 2, 1, -1},
      {-1, 1, 0, 5}, {2, -1, 2, -1}, {-2, -2, 1, 300}, {3, 1, 0, -1}, {0, -1, 2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " channel " << c.channel << " fill " << c.fill);
    auto b = ColourfulPicture(5, 4);
    const auto want = Shifted(b.get(), c.dx, c.dy, c.channel, c.fill);
    LKShift(b.get(), c.dx, c.dy, c.channel, c.fill, nullptr, nullptr);
    EXPECT_EQ(Pixels(b.get()), want);
  }
  // No such channel: nothing changes.
  for (const Integer channel : {-1, 3}) {
    auto b = ColourfulPicture(5, 4);
    const auto before = Pixels(b.get());
    LKShift(b.get(), 1, 1, channel, 0, nullptr, nullptr);
    EXPECT_EQ(Pixels(b.get()), before) << channel;
  }
}

// --- Other formats, progress ---

using color_test::Bytes;

// Each routine with its arguments after the bitmap, and the progress event.
struct Routine {
  const char* name;
  std::function<void(TLKBitmap*, const TLKProgressEvent&)> run;
};

// The two brightness-and-contrast entries differ only in saturation factor 256. In the model of
// that routine, 256 leaves saturation unchanged.
const Routine kRoutines[] = {
    {"brightness, contrast, saturation",
     [](TLKBitmap* b, const TLKProgressEvent& e) { LKAdjustBrightnessContrastSaturation(b, 300, 20, 100, e, nullptr); }},
    {"brightness, contrast only",
     [](TLKBitmap* b, const TLKProgressEvent& e) { LKAdjustBrightnessContrastSaturation(b, 300, 20, 256, e, nullptr); }},
    {"brightness equalisation", [](TLKBitmap* b, const TLKProgressEvent& e) { LKContrast2(b, 1, e, nullptr); }},
    {"saturation and brightness equalisation",
     [](TLKBitmap* b, const TLKProgressEvent& e) { LKAutoSBHist(b, 1, 1, e, nullptr); }},
    {"saturation", [](TLKBitmap* b, const TLKProgressEvent& e) { LKAdjustSaturation(b, 150, e, nullptr); }},
    {"tint", [](TLKBitmap* b, const TLKProgressEvent& e) { LKAdjustTint(b, 60, e, nullptr); }},
    {"shift", [](TLKBitmap* b, const TLKProgressEvent& e) { LKShift(b, 1, 1, 1, 0, e, nullptr); }},
};

TEST(ColorToolsSteps, OtherFormatsAreLeftAlone) {
  for (const Routine& r : kRoutines) {
    // Grey and 48-bit pictures, filled byte by byte up to GetRowLen, must come back with every
    // byte, padding included, unchanged.
    for (const TLKPixelFormat format : {lk8g, lk48RGB}) {
      TLKBitmap b(6, 3, format);
      for (Integer y = 0; y < 3; ++y) {
        Byte* p = static_cast<Byte*>(b.GetScanLine(y));
        for (Integer i = 0; i < b.GetRowLen(); ++i) p[i] = static_cast<Byte>(i * 29 + y * 71);
      }
      const auto before = Bytes(&b);
      // A null progress event is passed; only the bytes are checked.
      r.run(&b, nullptr);
      EXPECT_EQ(Bytes(&b), before) << r.name << ", format " << int(format);
    }
  }
}

TEST(ColorToolsSteps, ProgressAfterEachRow) {
  for (const Routine& r : kRoutines) {
    auto b = ColourfulPicture(8, 5);
    std::vector<Integer> progress;
    r.run(b.get(), [&](TObject*, Integer p) { progress.push_back(p); });
    // Five rows give one report per row, each the row index times 100 over the height.
    EXPECT_EQ(progress, (std::vector<Integer>{0, 20, 40, 60, 80})) << r.name;
  }
  // Through the methods that run their own loops.
  const std::function<void(TLumerakProc&)> methods[] = {
      [](TLumerakProc& p) { p.DisposeChannels("RGB"); },
      [](TLumerakProc& p) { p.Intensity(20, 200, 30, false, true, true, true); },
      [](TLumerakProc& p) { p.Intensity(20, 200, 30, true, true, true, true); },
      [](TLumerakProc& p) { p.Contrast3(30, 0, true, false, true); },
  };
  // These methods loop over rows themselves, so the row reports are checked through the events
  // attached to the processor.
  for (const auto& method : methods) {
    TTestView view(8, 5, lk24RGB);
    Paint(view.GetLKBitmap(), Colourful);
    TLumerakProc proc;
    proc.SetAttachedLumerak(&view);
    Events ev;
    ev.Attach(proc);
    method(proc);
    const std::vector<Integer> rows{0, 20, 40, 60, 80};
    // std::search allows other progress reports before or after the five row reports.
    EXPECT_TRUE(std::search(ev.progress.begin(), ev.progress.end(), rows.begin(), rows.end()) != ev.progress.end())
        << proc.GetUndoCaptions(0);
  }
}

}  // namespace colortools_steps_test
