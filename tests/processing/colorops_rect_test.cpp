// Negative, grey, colour range, transparency and merge over rectangles that
// sit inside, reach past the picture's edges or hold nothing, pixel by
// pixel in every format the negative knows; and the channel pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "color_fixtures.h"
#include "core/lkcolorconv.h"
#include "core/lkcolorspace.h"
#include "core/lkioglobals.h"
#include "core/lkprocutils.h"
#include "core/lkresample.h"
#include "platform/graphics.h"
#include "processing/lkcolorops.h"

namespace colorops_rect_test {

using namespace color_test;

constexpr Integer kW = 20, kH = 6;

struct Rect {
  Integer x1, y1, x2, y2;
};
// Inside (x and y ends differ), past every edge, empty, above the top, and
// cut at the right and bottom.
const Rect kRects[] = {{1, 2, 15, 4}, {-3, -1, 30, 9}, {5, 1, 5, 4}, {4, -2, 11, 3}, {12, 3, 30, 8}};

std::string Name(const Rect& r) {
  return std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) + "," + std::to_string(r.y2);
}

bool Inside(const Rect& r, Integer x, Integer y) { return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2; }

// The progress of a rectangle's rows after cutting it to the picture.
std::vector<Integer> RectProgressOf(const Rect& r) {
  const Integer y1 = std::max<Integer>(r.y1, 0), y2 = std::min(r.y2, kH);
  std::vector<Integer> v;
  if (std::max<Integer>(r.x1, 0) >= std::min(r.x2, kW) || y1 >= y2) return v;
  for (Integer y = y1; y < y2; ++y) v.push_back(LKTrunc((y - y1 + 1) * (100.0 / (y2 - 1 - y1 + 0.5))));
  return v;
}

std::vector<Byte> RowBytes(TLKBitmap* b, Integer y) {
  const Byte* p = static_cast<const Byte*>(b->GetScanLine(y));
  return std::vector<Byte>(p, p + b->GetRowLen());
}

void Scribble(TLKBitmap* b) {
  for (Integer y = 0; y < b->GetHeight(); ++y) {
    Byte* p = static_cast<Byte*>(b->GetScanLine(y));
    if (b->GetPixelFormat() == lk32f) {
      float* f = reinterpret_cast<float*>(p);
      for (Integer x = 0; x < b->GetWidth(); ++x) f[x] = float((x * 7 + y * 3) % 20) / 19;
    } else {
      for (Integer i = 0; i < b->GetRowLen(); ++i) p[i] = Byte(i * 37 + y * 11 + 5);
    }
  }
}

template <typename T>
T As(const Byte* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

TRGB Inverted(TRGB c) { return CreateRGB(Byte(255 - c.r), Byte(255 - c.g), Byte(255 - c.b)); }

// The negative of one pixel's bytes.
std::vector<Byte> NegativeOf(TLKPixelFormat f, std::vector<Byte> px) {
  auto put = [&px](const auto& v) { std::memcpy(px.data(), &v, sizeof v); };
  switch (f) {
    case lk8g:
    case lk24RGB:
      for (Byte& b : px) b = Byte(255 - b);
      break;
    case lk16g:
    case lk48RGB:
      for (size_t i = 0; i < px.size(); i += 2) {
        const Word w = Word(65535 - As<Word>(&px[i]));
        std::memcpy(&px[i], &w, 2);
      }
      break;
    case lk32f: put(1.0f - As<float>(px.data())); break;
    case lkCMYK: put(LKRGB2CMYK(Inverted(LKCMYK2RGB(As<TCMYK>(px.data()))))); break;
    case lkCIELab: put(LKRGB2CIELAB(Inverted(LKCIELAB2RGB(As<TCIELab>(px.data()))))); break;
    default: break;
  }
  return px;
}

TEST(ColorOpsRect, NegativeChangesEveryFormatOnlyInsideTheRectangle) {
  for (TLKPixelFormat f : {lk1g, lk8g, lk16g, lk24RGB, lk32f, lkCMYK, lk48RGB, lkCIELab})
    for (const Rect& r : kRects) {
      SCOPED_TRACE("format " + std::to_string(int(f)) + " rectangle " + Name(r));
      TLKBitmap b(kW, kH, f);
      Scribble(&b);
      std::vector<std::vector<Byte>> before;
      for (Integer y = 0; y < kH; ++y) before.push_back(RowBytes(&b, y));
      std::vector<Integer> progress;
      _Negative(&b, r.x1, r.y1, r.x2, r.y2, [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
      EXPECT_EQ(progress, RectProgressOf(r));
      const size_t bpp = size_t(LKPixelFormatBitCount(f) / 8);
      for (Integer y = 0; y < kH; ++y) {
        const std::vector<Byte> row = RowBytes(&b, y);
        for (Integer x = 0; x < kW; ++x) {
          if (f == lk1g) {
            const Byte bit = Byte(0x80 >> (x & 7));
            const bool was = before[size_t(y)][size_t(x >> 3)] & bit, is = row[size_t(x >> 3)] & bit;
            ASSERT_EQ(is, Inside(r, x, y) ? !was : was) << x << "," << y;
            continue;
          }
          const std::vector<Byte> old(before[size_t(y)].begin() + long(x * bpp),
                                      before[size_t(y)].begin() + long((x + 1) * bpp));
          const std::vector<Byte> now(row.begin() + long(x * bpp), row.begin() + long((x + 1) * bpp));
          ASSERT_EQ(now, Inside(r, x, y) ? NegativeOf(f, old) : old) << x << "," << y;
        }
      }
    }
  // A missing picture is left alone.
  _Negative(nullptr, 0, 0, 5, 5, {}, nullptr);
}

// A routine on a 24-bit picture's rectangle, and the colour it should give
// a pixel inside (given the pixel's old colour and its place).
struct Routine24 {
  const char* name;
  std::function<void(TLKBitmap*, const Rect&, const TLKProgressEvent&)> run;
  std::function<TRGB(TRGB, Integer, Integer)> inside;
};

TEST(ColorOpsRect, GreyRangeAndMergeChangeOnlyTheRectangle) {
  const TRGB lo = CreateRGB(30, 40, 50), hi = CreateRGB(200, 220, 240), paint = CreateRGB(1, 2, 3);
  TLKBitmap other(7, 4, lk24RGB);
  Paint(&other, Varied);
  for (const Rect& r : kRects) {
    const Integer x1 = std::max<Integer>(r.x1, 0), y1 = std::max<Integer>(r.y1, 0);
    const Integer x2 = std::min(r.x2, kW), y2 = std::min(r.y2, kH);
    TLKBitmap stretched(std::max<Integer>(x2 - x1, 1), std::max<Integer>(y2 - y1, 1), lk24RGB);
    _LKBmpStretchEx(&other, &stretched);
    // (target x p + other x (100 - p)) / 100 to the nearest, halves to even.
    auto merged = [&](Integer p) {
      return [&, p](TRGB t, Integer x, Integer y) {
        const TRGB o = stretched.GetPixels_lk24RGB(x - x1, y - y1);
        auto mix = [p](Integer a, Integer b) {
          return Byte(std::clamp<Integer>(Integer(std::nearbyint((a * p + b * (100 - p)) / 100.0)), 0, 255));
        };
        return CreateRGB(mix(t.r, o.r), mix(t.g, o.g), mix(t.b, o.b));
      };
    };
    const Routine24 routines[] = {
        {"grey", [](TLKBitmap* b, const Rect& r, const TLKProgressEvent& e) { _ConvertToGray(b, r.x1, r.y1, r.x2, r.y2, e, nullptr); },
         [](TRGB c, Integer, Integer) {
           const Byte g = Byte((c.r * 21 + c.g * 71 + c.b * 8) / 100);
           return CreateRGB(g, g, g);
         }},
        {"colour range",
         [&](TLKBitmap* b, const Rect& r, const TLKProgressEvent& e) {
           _CastColorRange(b, lo, hi, paint, r.x1, r.y1, r.x2, r.y2, e, nullptr);
         },
         [&](TRGB c, Integer, Integer) {
           const bool in = c.r >= lo.r && c.r <= hi.r && c.g >= lo.g && c.g <= hi.g && c.b >= lo.b && c.b <= hi.b;
           return in ? paint : c;
         }},
        {"merge 30", [&](TLKBitmap* b, const Rect& r, const TLKProgressEvent& e) { _Merge(b, &other, 30, r.x1, r.y1, r.x2, r.y2, e, nullptr); },
         merged(30)},
        {"merge 150", [&](TLKBitmap* b, const Rect& r, const TLKProgressEvent& e) { _Merge(b, &other, 150, r.x1, r.y1, r.x2, r.y2, e, nullptr); },
         merged(150)},
        {"merge -20", [&](TLKBitmap* b, const Rect& r, const TLKProgressEvent& e) { _Merge(b, &other, -20, r.x1, r.y1, r.x2, r.y2, e, nullptr); },
         merged(-20)},
    };
    for (const Routine24& routine : routines) {
      SCOPED_TRACE(std::string(routine.name) + " rectangle " + Name(r));
      TLKBitmap b(kW, kH, lk24RGB);
      Scribble(&b);
      const std::vector<TRGB> before = Pixels(&b);
      std::vector<Integer> progress;
      routine.run(&b, r, [&](TObject*, Integer p) { progress.push_back(p); });
      EXPECT_EQ(progress, RectProgressOf(r));
      for (Integer y = 0; y < kH; ++y)
        for (Integer x = 0; x < kW; ++x) {
          const TRGB old = before[size_t(y * kW + x)];
          ASSERT_EQ(b.GetPixels_lk24RGB(x, y), Inside(r, x, y) ? routine.inside(old, x, y) : old) << x << "," << y;
        }
    }
  }
}

// The merge reads another format through a 24-bit copy; a missing or empty
// other picture, or a missing target, merges nothing.
TEST(ColorOpsRect, MergeOfAnotherFormatAndOfNothing) {
  TLKBitmap grey(5, 3, lk8g);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 5; ++x) static_cast<Byte*>(grey.GetScanLine(y))[x] = Byte(40 * x + 10 * y);
  TLKBitmap colour;
  colour.Assign(&grey);
  colour.SetPixelFormat(lk24RGB);
  TLKBitmap a(kW, kH, lk24RGB), b(kW, kH, lk24RGB);
  Scribble(&a);
  Scribble(&b);
  _Merge(&a, &grey, 40, 1, 2, 15, 4, {}, nullptr);
  _Merge(&b, &colour, 40, 1, 2, 15, 4, {}, nullptr);
  EXPECT_EQ(Pixels(&a), Pixels(&b));
  EXPECT_EQ(grey.GetPixelFormat(), lk8g);
  TLKBitmap c(kW, kH, lk24RGB), empty;
  Scribble(&c);
  const std::vector<TRGB> before = Pixels(&c);
  _Merge(&c, nullptr, 40, 0, 0, kW, kH, {}, nullptr);
  _Merge(&c, &empty, 40, 0, 0, kW, kH, {}, nullptr);
  _Merge(nullptr, &colour, 40, 0, 0, kW, kH, {}, nullptr);
  EXPECT_EQ(Pixels(&c), before);
}

// Transparency writes the alpha value inside the rectangle only: 24-bit
// pixels in the colour range; 1-bit pixels that are black when the lower
// colour's red is 0 and white when it is 1 or more. Other formats keep an
// opaque alpha channel.
TEST(ColorOpsRect, TransparencyOnlyInsideTheRectangle) {
  const TRGB lo = CreateRGB(30, 40, 50), hi = CreateRGB(200, 220, 240);
  for (const Rect& r : kRects)
    for (TLKPixelFormat f : {lk24RGB, lk1g, lk8g})
      for (Byte lowRed : {Byte(0), Byte(1)}) {
        SCOPED_TRACE("format " + std::to_string(int(f)) + " lower red " + std::to_string(lowRed) + " rectangle " + Name(r));
        TLKBitmap b(kW, kH, f);
        Scribble(&b);
        TLKBitmap before;
        before.Assign(&b);
        const TRGB lower = CreateRGB(f == lk24RGB ? lo.r : lowRed, lo.g, lo.b);
        std::vector<Integer> progress;
        _SetTransparentColors(&b, r.x1, r.y1, r.x2, r.y2, lower, hi, 77, [&](TObject*, Integer p) { progress.push_back(p); },
                              nullptr);
        EXPECT_EQ(progress, f == lk8g ? std::vector<Integer>{} : RectProgressOf(r));
        for (Integer y = 0; y < kH; ++y)
          for (Integer x = 0; x < kW; ++x) {
            bool hit = false;
            if (f == lk24RGB) {
              const TRGB c = before.GetPixels_lk24RGB(x, y);
              hit = c.r >= lower.r && c.r <= hi.r && c.g >= lo.g && c.g <= hi.g && c.b >= lo.b && c.b <= hi.b;
            } else if (f == lk1g) {
              hit = before.GetPixels_lk1g(x, y) == (lowRed > 0);
            }
            ASSERT_EQ(b.GetAlpha(x, y), hit && Inside(r, x, y) ? 77 : 255) << x << "," << y;
          }
        EXPECT_EQ(RowBytes(&b, 2), RowBytes(&before, 2));
      }
  _SetTransparentColors(nullptr, 0, 0, 5, 5, lo, hi, 9, {}, nullptr);
}

// Whole 1-bit rows are inverted once each: a class-library row of 32
// pixels fills its bytes exactly, so a byte more would reach the next row;
// a missing, empty or 8-bit picture is left alone.
TEST(ColorOpsRect, OneBitNegativesInvertEachRowOnce) {
  TBitmap bw;
  bw.SetPixelFormat(pf1bit);
  bw.SetSize(32, 3);
  for (Integer y = 0; y < 3; ++y)
    for (Integer i = 0; i < 4; ++i) static_cast<Byte*>(bw.ScanLine(y))[i] = Byte(0x11 * (y * 4 + i + 1));
  _Negative1Bit(&bw);
  for (Integer y = 0; y < 3; ++y)
    for (Integer i = 0; i < 4; ++i)
      EXPECT_EQ(static_cast<const Byte*>(bw.ScanLine(y))[i], Byte(~(0x11 * (y * 4 + i + 1)))) << y << "," << i;

  _Negative1BitEx(nullptr);
  TLKBitmap empty, grey(5, 3, lk8g);
  _Negative1BitEx(&empty);
  EXPECT_TRUE(empty.IsEmpty());
  grey.Fill(100);
  _Negative1BitEx(&grey);
  for (Integer y = 0; y < 3; ++y) EXPECT_EQ(static_cast<const Byte*>(grey.GetScanLine(y))[4], 100);
}

// Channel pictures hold exactly the channel in all three bytes: all three
// at once as one at a time; channel numbers above the range take red (RGB)
// or hue (HSV); other formats and missing pictures give nothing.
TEST(ColorOpsRect, ChannelPicturesHoldTheirChannelExactly) {
  TLKBitmap src(7, 4, lk24RGB);
  Paint(&src, [](Integer x, Integer y) { return CreateRGB(Byte(x * 36 + 3), Byte(y * 60 + x), Byte(250 - x * 30 - y)); });
  auto grey = [](TLKBitmap* b) {
    std::vector<Byte> v;
    for (Integer y = 0; y < b->GetHeight(); ++y)
      for (Integer x = 0; x < b->GetWidth(); ++x) {
        const TRGB c = b->GetPixels_lk24RGB(x, y);
        EXPECT_EQ(c.r, c.g);
        EXPECT_EQ(c.g, c.b);
        v.push_back(c.r);
      }
    return v;
  };
  std::vector<Byte> want[6];  // red, green, blue, hue, saturation, value
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 7; ++x) {
      const TRGB c = src.GetPixels_lk24RGB(x, y);
      Integer h, s, v;
      RGB2HSV(c, h, s, v);
      want[0].push_back(c.r), want[1].push_back(c.g), want[2].push_back(c.b);
      want[3].push_back(Byte(LKTrunc(h / 359.0 * 255)));
      want[4].push_back(Byte(LKTrunc(s / 99.0 * 255)));
      want[5].push_back(Byte(LKTrunc(v / 99.0 * 255)));
    }
  TLKBitmap p[6];
  _GetRGBChannelAll(&src, &p[0], &p[1], &p[2], {}, nullptr);
  _GetHSVChannelAll(&src, &p[3], &p[4], &p[5], {}, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(grey(&p[i]), want[i]) << i;
  const std::pair<Integer, int> single[] = {{0, 2}, {1, 1}, {2, 0}, {3, 0}, {7, 0}};  // channel, index of want
  for (const auto& [channel, i] : single) {
    std::unique_ptr<TLKBitmap> rgb(_GetRGBChannel(&src, channel, {}, nullptr));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(grey(rgb.get()), want[i]) << "RGB channel " << channel;
  }
  const std::pair<Integer, int> hsvChannels[] = {{0, 3}, {1, 4}, {2, 5}, {3, 3}};
  for (const auto& [channel, i] : hsvChannels) {
    std::unique_ptr<TLKBitmap> hsv(_GetHSVChannel(&src, channel, {}, nullptr));
    ASSERT_TRUE(hsv);
    EXPECT_EQ(grey(hsv.get()), want[i]) << "HSV channel " << channel;
  }
  TLKBitmap other(7, 4, lk8g);
  other.Fill(100);
  EXPECT_EQ(_GetHSVChannel(&other, 0, {}, nullptr), nullptr);
  EXPECT_EQ(_GetRGBChannel(&other, 0, {}, nullptr), nullptr);
  TLKBitmap q[3];
  _GetRGBChannelAll(&other, &q[0], &q[1], &q[2], {}, nullptr);
  _GetHSVChannelAll(&other, &q[0], &q[1], &q[2], {}, nullptr);
  for (int missing = 0; missing < 3; ++missing) {
    TLKBitmap* outs[3] = {&q[0], &q[1], &q[2]};
    outs[missing] = nullptr;
    _GetRGBChannelAll(&src, outs[0], outs[1], outs[2], {}, nullptr);
    _GetHSVChannelAll(&src, outs[0], outs[1], outs[2], {}, nullptr);
  }
  for (TLKBitmap& b : q) EXPECT_TRUE(b.IsEmpty());
}

}  // namespace colorops_rect_test
