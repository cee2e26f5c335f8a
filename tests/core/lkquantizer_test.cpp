#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkquantizer.h"
#include "platform/graphics.h"
#include "core/lkprocutils.h"
#include "tests/core/bitmap_fixtures.h"

namespace {

using namespace bitmap_test;

Integer L1(const TRGB& a, const TRGB& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

void SetRow(TLKBitmap& bmp, Integer y, const std::vector<TRGB>& row) {
  std::copy(row.begin(), row.end(), static_cast<TRGB*>(bmp.GetScanLine(y)));
}

// An lk24RGB picture whose pixel (x, y) is colour(x, y).
template <typename Fn>
std::unique_ptr<TLKBitmap> QuantPicture(Integer w, Integer h, Fn colour) {
  auto bmp = std::make_unique<TLKBitmap>(w, h, lk24RGB);
  std::vector<TRGB> row(w);
  for (Integer y = 0; y < h; ++y) {
    for (Integer x = 0; x < w; ++x) row[x] = colour(x, y);
    SetRow(*bmp, y, row);
  }
  bmp->FreeAllMaps();
  return bmp;
}

// Smooth colour gradients with seeded noise, like a small photograph.
std::unique_ptr<TLKBitmap> MakePhoto(Integer w, Integer h, unsigned seed = 7) {
  std::mt19937 rng(seed);
  return QuantPicture(w, h, [&](Integer x, Integer y) {
    const int n = static_cast<int>(rng() % 17) - 8;
    return Rgb(blimit(x * 255 / w + n), blimit(y * 255 / h - n), blimit((x + y) * 127 / (w + h) + 64 + n));
  });
}

std::vector<TRGB> QuantPixels(TLKBitmap& bmp) {
  std::vector<TRGB> out;
  for (Integer y = 0; y < bmp.GetHeight(); ++y) {
    const TRGB* p = static_cast<const TRGB*>(bmp.GetScanLine(y));
    out.insert(out.end(), p, p + bmp.GetWidth());
  }
  return out;
}

constexpr TRGB kUnwritten = {1, 2, 3};

// ---------------------------------------------------------------------------
// Grey and palette pictures

TEST(TLKQuantizer, GreyPictureGetsARamp) {
  auto bmp = QuantPicture(8, 4, [](Integer x, Integer y) { return Rgb(x * 30, x * 30, x * 30); });
  std::vector<TRGB> pal(256, kUnwritten);
  TLKQuantizer q(bmp.get(), pal.data(), 255, 16);
  EXPECT_TRUE(q.GetGrayScale());
  // From black to white: 0, 17, ..., 255.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pal[i], Rgb(17 * i, 17 * i, 17 * i)) << i;
  EXPECT_EQ(pal[16], kUnwritten);
  EXPECT_EQ(q.GetRGBIndex(Rgb(100, 100, 100)), 6);  // 102 is nearest
  EXPECT_EQ(q.GetRGBIndex(Rgb(8, 8, 8)), 0);
  EXPECT_EQ(q.GetRGBIndex(Rgb(9, 9, 9)), 1);
  EXPECT_EQ(q.GetRGBIndex(Rgb(255, 255, 255)), 15);

  // A ramp whose step is not whole rounds: 0, 128, 255.
  TLKQuantizer three(bmp.get(), pal.data(), 255, 3);
  EXPECT_EQ(pal[0], Rgb(0, 0, 0));
  EXPECT_EQ(pal[1], Rgb(128, 128, 128));
  EXPECT_EQ(pal[2], Rgb(255, 255, 255));
  EXPECT_EQ(three.GetRGBIndex(Rgb(63, 63, 63)), 0);
  EXPECT_EQ(three.GetRGBIndex(Rgb(64, 64, 64)), 1);
  EXPECT_EQ(three.GetRGBIndex(Rgb(191, 191, 191)), 1);
  EXPECT_EQ(three.GetRGBIndex(Rgb(192, 192, 192)), 2);

  // Steps of 255 / 7 and of 255 round to the nearest level.
  TLKQuantizer eight(bmp.get(), pal.data(), 255, 8);
  EXPECT_EQ(pal[1], Rgb(36, 36, 36));  // 36.43
  EXPECT_EQ(pal[2], Rgb(73, 73, 73));  // 72.86
  TLKQuantizer two(bmp.get(), pal.data(), 255, 2);
  EXPECT_EQ(pal[0], Rgb(0, 0, 0));
  EXPECT_EQ(pal[1], Rgb(255, 255, 255));

  // More colours than grey levels: one entry per level.
  std::vector<TRGB> big(1024, kUnwritten);
  TLKQuantizer levels(bmp.get(), big.data(), 1023, 1024);
  EXPECT_EQ(big[200], Rgb(200, 200, 200));
  EXPECT_EQ(big[255], Rgb(255, 255, 255));
  EXPECT_EQ(big[256], kUnwritten);
  EXPECT_EQ(levels.GetRGBIndex(Rgb(200, 200, 200)), 200);

  // One entry: black.
  TLKQuantizer one(bmp.get(), pal.data(), 255, 1);
  EXPECT_EQ(pal[0], Rgb(0, 0, 0));
  EXPECT_EQ(one.GetRGBIndex(Rgb(255, 255, 255)), 0);
}

TEST(TLKQuantizer, OtherGreyFormatsGetARamp) {
  TLKBitmap bmp(4, 4, lk16g);
  std::vector<TRGB> pal(4, kUnwritten);
  TLKQuantizer q(&bmp, pal.data(), 3, 4);
  EXPECT_TRUE(q.GetGrayScale());
  EXPECT_EQ(pal[1], Rgb(85, 85, 85));
  EXPECT_EQ(pal[3], Rgb(255, 255, 255));
  EXPECT_EQ(q.GetRGBIndex(Rgb(200, 0, 0)), 2);  // red only: 170 is nearest
  EXPECT_EQ(q.GetRGBIndex(Rgb(255, 0, 0)), 3);
}

TEST(TLKQuantizer, PalettePictureGivesItsOwnPalette) {
  TLKBitmap bmp(4, 4, lk8p);
  for (int i = 0; i < 256; ++i) bmp.SetPalette(i, Rgb(i, 255 - i, (i * 7) & 255));
  std::vector<TRGB> pal(256, kUnwritten);
  TLKQuantizer q(&bmp, pal.data(), 255, 256);
  EXPECT_FALSE(q.GetGrayScale());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(pal[i], bmp.GetPalette(i)) << i;
  EXPECT_EQ(q.GetRGBIndex(bmp.GetPalette(77)), 77);
  EXPECT_EQ(q.GetRGBIndex(bmp.GetPalette(0)), 0);
  EXPECT_EQ(q.GetRGBIndex(Rgb(1, 1, 1)), bmp.GetPaletteLen());  // absent

  // Fewer colours asked for: only that many entries are copied.
  std::vector<TRGB> few(256, kUnwritten);
  TLKQuantizer sixteen(&bmp, few.data(), 255, 16);
  EXPECT_EQ(few[15], bmp.GetPalette(15));
  EXPECT_EQ(few[16], kUnwritten);
  // Without a palette to fill nothing is prepared: every colour gives 0.
  TLKQuantizer none(&bmp, nullptr, 255, 256);
  EXPECT_EQ(none.GetRGBIndex(bmp.GetPalette(77)), 0);
}

// A grey lk8p palette that is not a ramp: colours are looked up in the
// palette that was handed out, not by the ramp rule, which would point at
// entries holding other colours.
TEST(TLKQuantizer, GreyPalettePictureIsLookedUpInItsPalette) {
  TLKBitmap bmp(4, 4, lk8p);
  for (int i = 0; i < 256; ++i) bmp.SetPalette(i, Rgb(255 - i, 255 - i, 255 - i));
  std::vector<TRGB> pal(256);
  TLKQuantizer q(&bmp, pal.data(), 255, 256);
  EXPECT_TRUE(q.GetGrayScale());
  for (int v : {0, 1, 100, 255}) {
    const Integer idx = q.GetRGBIndex(Rgb(v, v, v));
    ASSERT_GE(idx, 0);
    EXPECT_EQ(pal[idx], Rgb(v, v, v)) << v;
  }
}

// ---------------------------------------------------------------------------
// Exact colours

TEST(TLKQuantizer, ExactColoursInOrderOfFirstAppearance) {
  for (int n : {5, 127, 200, 256}) {
    SCOPED_TRACE(n);
    // Colour k first appears at pixel 3k; the picture repeats them backwards.
    auto colour = [](int k) { return Rgb(k, 255 - k, (k * 37) & 255); };
    const Integer w = 3 * n;
    auto bmp = QuantPicture(w, 3, [&](Integer x, Integer y) { return y == 0 ? colour(x / 3) : colour(n - 1 - x / 3); });
    std::vector<TRGB> pal(257, kUnwritten);
    TLKQuantizer q(bmp.get(), pal.data(), 256, n);
    ASSERT_TRUE(q.GetHasExactColors());
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(pal[k], colour(k));
      ASSERT_EQ(q.GetRGBIndex(colour(k)), k);
    }
    EXPECT_EQ(pal[n], kUnwritten);
    EXPECT_EQ(q.GetRGBIndex(Rgb(3, 3, 4)), -1);

    // A picture with fewer colours than asked for keeps the rest unchanged.
    std::vector<TRGB> big(256, kUnwritten);
    TLKQuantizer fewer(bmp.get(), big.data(), 255, 256);
    EXPECT_TRUE(fewer.GetHasExactColors());
    if (n < 256) {
      EXPECT_EQ(big[n], kUnwritten);
    }
  }
}

// Colours scattered over the cube, some pairs landing on the same slot of
// the lookup; black first, as the very first pixel.
TEST(TLKQuantizer, ExactColoursScatteredAndBlackFirst) {
  std::mt19937 rng(17);
  std::vector<TRGB> colours{Rgb(0, 0, 0)};
  std::set<DWORD> seen{0};
  while (colours.size() < 256) {
    const TRGB c = Rgb(rng() & 255, rng() & 255, rng() & 255);
    if (seen.insert(c.r << 16 | c.g << 8 | c.b).second) colours.push_back(c);
  }
  auto bmp = QuantPicture(16, 32, [&](Integer x, Integer y) { return colours[(y * 16 + x) % 256]; });
  std::vector<TRGB> pal(256, kUnwritten);
  TLKQuantizer q(bmp.get(), pal.data(), 255, 256);
  ASSERT_TRUE(q.GetHasExactColors());
  for (int k = 0; k < 256; ++k) {
    ASSERT_EQ(pal[k], colours[k]) << k;
    ASSERT_EQ(q.GetRGBIndex(colours[k]), k) << k;
  }
  for (int k = 0; k < 200; ++k) {
    const TRGB absent = Rgb(rng() & 255, rng() & 255, rng() & 255);
    if (!seen.count(absent.r << 16 | absent.g << 8 | absent.b)) ASSERT_EQ(q.GetRGBIndex(absent), -1);
  }
}

TEST(TLKQuantizer, OneColourTooManySwitchesToAReducedPalette) {
  // n + 1 distinct colours: median cut below 128 colours, NeuQuant above.
  for (int n : {16, 127, 128, 255}) {
    SCOPED_TRACE(n);
    auto bmp = QuantPicture(n + 1, 2, [](Integer x, Integer y) { return Rgb(x, 255 - x, 40 + y * 100); });
    std::vector<TRGB> pal(256);
    TLKQuantizer q(bmp.get(), pal.data(), 255, n);
    EXPECT_FALSE(q.GetHasExactColors());
    EXPECT_EQ(q.GetMethod(), n < 128 ? TLKQuantizer::qmMedianCut : TLKQuantizer::qmNeuQuant);
  }
}

// ---------------------------------------------------------------------------
// Argument limits

TEST(TLKQuantizer, ColourCountIsLimitedToThePaletteAnd1To256) {
  auto photo = MakePhoto(64, 48);
  struct Case {
    Integer n, high, expected;
  } cases[] = {{0, 255, 1},  {-5, 255, 1}, {1000, 255, 256}, {256, 15, 16},
               {17, 15, 16}, {16, 15, 16}, {15, 15, 15},     {256, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // The vector is exactly as long as the caller says; AddressSanitizer
    // catches any write past it.
    std::vector<TRGB> pal(static_cast<std::size_t>(c.high) + 1);
    TLKQuantizer q(photo.get(), pal.data(), c.high, c.n);
    EXPECT_EQ(q.GetColorCount(), c.expected);
    for (const TRGB& p : QuantPixels(*photo)) {
      const Integer idx = q.GetRGBIndex(p);
      ASSERT_GE(idx, 0);
      ASSERT_LT(idx, c.expected);
    }
  }
  TLKQuantizer none(photo.get(), nullptr, 255, 256);
  EXPECT_EQ(none.GetColorCount(), 0);
  EXPECT_EQ(none.GetRGBIndex(Rgb(1, 2, 3)), 0);
}

// A picture without pixels counts as grey and gets the ramp.
TEST(TLKQuantizer, EmptyPicture) {
  for (TLKPixelFormat f : {lknull, lk24RGB}) {
    TLKBitmap empty(0, 0, f);
    std::vector<TRGB> pal(256, kUnwritten);
    TLKQuantizer q(&empty, pal.data(), 255, 256);
    EXPECT_TRUE(q.GetGrayScale());
    EXPECT_EQ(pal[255], Rgb(255, 255, 255));
    EXPECT_EQ(q.GetRGBIndex(Rgb(1, 2, 3)), 1);
    TMedianCutState* st = CreateMedianCutQuantizer(&empty, pal.data(), 255, 16);
    EXPECT_EQ(st->BoxCount, 1);
    FreeMedianCutQuantizer(st);
  }
}

// ---------------------------------------------------------------------------
// Median cut

TEST(MedianCut, SingleColourMakesOneBox) {
  auto bmp = QuantPicture(10, 10, [](Integer, Integer) { return Rgb(100, 150, 203); });
  std::vector<TRGB> pal(256, kUnwritten);
  TMedianCutState* st = CreateMedianCutQuantizer(bmp.get(), pal.data(), 255, 64);
  EXPECT_EQ(st->BoxCount, 1);
  EXPECT_EQ(pal[0], Rgb(96, 144, 200));  // 5-bit means times 8
  EXPECT_EQ(pal[1], kUnwritten);
  EXPECT_EQ(MedianCutFindIndex(st, Rgb(100, 150, 203)), 0);
  FreeMedianCutQuantizer(st);

  // A picture of one pixel is counted like any other.
  auto one = QuantPicture(1, 1, [](Integer, Integer) { return Rgb(100, 150, 203); });
  TBitmap vcl(1, 1, pf24bit);
  std::copy_n(static_cast<const Byte*>(one->GetScanLine(0)), 3, vcl.ScanLine(0));
  for (bool classLibrary : {false, true}) {
    pal[0] = kUnwritten;
    TMedianCutState* s = classLibrary ? CreateMedianCutQuantizer(&vcl, pal.data(), 255, 64)
                                      : CreateMedianCutQuantizer(one.get(), pal.data(), 255, 64);
    EXPECT_EQ(s->BoxCount, 1);
    EXPECT_EQ(pal[0], Rgb(96, 144, 200)) << classLibrary;
    FreeMedianCutQuantizer(s);
  }
}

TEST(MedianCut, TwoColoursMakeTwoBoxes) {
  auto bmp = QuantPicture(10, 10, [](Integer x, Integer) { return x < 3 ? Rgb(16, 200, 40) : Rgb(240, 8, 40); });
  std::vector<TRGB> pal(256, kUnwritten);
  TMedianCutState* st = CreateMedianCutQuantizer(bmp.get(), pal.data(), 255, 8);
  ASSERT_EQ(st->BoxCount, 2);
  const Integer a = MedianCutFindIndex(st, Rgb(16, 200, 40)), b = MedianCutFindIndex(st, Rgb(240, 8, 40));
  EXPECT_NE(a, b);
  EXPECT_EQ(pal[a], Rgb(16, 200, 40));
  EXPECT_EQ(pal[b], Rgb(240, 8, 40));
  EXPECT_EQ(pal[2], kUnwritten);
  FreeMedianCutQuantizer(st);
}

// Boxes partition the colours of the picture: every pixel's cell lies in the
// bounds of the box it maps to, the boxes hold all pixels, and the palette
// entries are the boxes' means.
TEST(MedianCut, BoxesCoverThePicture) {
  auto photo = MakePhoto(120, 90);
  std::vector<TRGB> pal(256);
  TMedianCutState* st = CreateMedianCutQuantizer(photo.get(), pal.data(), 255, 64);
  ASSERT_EQ(st->BoxCount, 64);
  Int64 total = 0;
  for (Integer i = 0; i < st->BoxCount; ++i) total += st->Boxes[i].Count;
  EXPECT_EQ(total, 120 * 90);
  double error = 0;
  for (const TRGB& p : QuantPixels(*photo)) {
    const Integer i = MedianCutFindIndex(st, p);
    ASSERT_LT(i, st->BoxCount);
    const TMedianCutBox& box = st->Boxes[i];
    const Integer cell[3] = {p.r >> 3, p.g >> 3, p.b >> 3};
    for (int c = 0; c < 3; ++c) {
      ASSERT_GE(cell[c], box.Lower[c]);
      ASSERT_LT(cell[c], box.Upper[c]);
    }
    error += L1(p, pal[i]);
  }
  for (Integer i = 0; i < st->BoxCount; ++i) {
    EXPECT_EQ(pal[i].r % 8, 0);
    EXPECT_LE(pal[i].r, 248);
  }
  EXPECT_LT(error / (120 * 90), 30.0);  // a fair reduction of a noisy gradient
  FreeMedianCutQuantizer(st);
}

TEST(MedianCut, ClassLibraryBitmapGivesTheSameBoxes) {
  auto photo = MakePhoto(50, 40);
  TBitmap vcl(50, 40, pf24bit);
  for (Integer y = 0; y < 40; ++y)
    std::copy_n(static_cast<const Byte*>(photo->GetScanLine(y)), 150, vcl.ScanLine(y));
  std::vector<TRGB> a(256), b(256), c(256);
  TMedianCutState* sa = CreateMedianCutQuantizer(photo.get(), a.data(), 255, 32);
  TMedianCutState* sb = CreateMedianCutQuantizer(&vcl, b.data(), 255, 32);
  vcl.SetPixelFormat(pf32bit);  // read through a 24-bit copy
  TMedianCutState* sc = CreateMedianCutQuantizer(&vcl, c.data(), 255, 32);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(sa->BoxMap, sb->BoxMap);
  EXPECT_EQ(sa->BoxMap, sc->BoxMap);
  FreeMedianCutQuantizer(sa);
  FreeMedianCutQuantizer(sb);
  FreeMedianCutQuantizer(sc);
}

// Sizes above 65535 are kept whole (they once went through 16-bit fields).
TEST(MedianCut, WidePicture) {
  auto bmp = QuantPicture(70000, 1, [](Integer x, Integer) { return x < 50000 ? Rgb(0, 0, 0) : Rgb(255, 255, 255); });
  std::vector<TRGB> pal(256);
  TMedianCutState* st = CreateMedianCutQuantizer(bmp.get(), pal.data(), 255, 4);
  EXPECT_EQ(st->Width, 70000);
  EXPECT_EQ(st->TotalPixels, 70000);
  ASSERT_EQ(st->BoxCount, 2);
  EXPECT_EQ(st->Boxes[0].Count + st->Boxes[1].Count, 70000);
  FreeMedianCutQuantizer(st);
}

// Variance-based box splitting written out plainly, box by box, on a cube
// of counts: the palette and the cell-to-entry map the quantizer must give.
struct RefBox {
  Int64 count = 0;
  Integer lo[3] = {0, 0, 0}, hi[3] = {32, 32, 32};
  double mean[3] = {0, 0, 0}, variance = 0;
};

struct RefMedianCut {
  std::vector<Int64> cube = std::vector<Int64>(32768, 0);
  Int64 total = 0;

  Int64 Cell(Integer r, Integer g, Integer b) const { return cube[r * 1024 + g * 32 + b]; }
  // Marginal of channel c over the box.
  std::array<Int64, 32> Marginal(const RefBox& box, int c) const {
    std::array<Int64, 32> m{};
    for (Integer r = box.lo[0]; r < box.hi[0]; ++r)
      for (Integer g = box.lo[1]; g < box.hi[1]; ++g)
        for (Integer b = box.lo[2]; b < box.hi[2]; ++b) m[c == 0 ? r : c == 1 ? g : b] += Cell(r, g, b);
    return m;
  }
  void Shrink(RefBox& box) const {
    for (int c = 0; c < 3; ++c) {
      const auto m = Marginal(box, c);
      Integer first = 32, last = 0;
      for (Integer v = 0; v < 32; ++v)
        if (m[v]) {
          if (first == 32) first = v;
          last = v;
        }
      box.lo[c] = first;
      box.hi[c] = last + 1;
    }
  }
  void Statistics(RefBox& box) const {
    box.variance = 0;
    if (box.count == 0) return;
    for (int c = 0; c < 3; ++c) {
      const auto m = Marginal(box, c);
      double sum = 0, sum2 = 0;
      for (Integer v = box.lo[c]; v < box.hi[c]; ++v) {
        sum += v * static_cast<double>(m[v]);
        sum2 += static_cast<double>(v) * v * static_cast<double>(m[v]);
      }
      box.mean[c] = sum / static_cast<double>(box.count);
      box.variance += sum2 - box.mean[c] * box.mean[c] * static_cast<double>(box.count);
    }
    box.variance /= static_cast<double>(total);
  }
  // One try along channel c; false when the box cannot be cut there.
  bool Try(const RefBox& box, int c, RefBox& first, RefBox& second) const {
    const Integer lo = box.lo[c], hi = box.hi[c];
    if (hi == lo + 1) return false;
    const auto h = Marginal(box, c);
    const double n = static_cast<double>(box.count), m = box.mean[c];
    const Integer s = static_cast<Integer>(std::nearbyint((lo + m) / 2)), e = static_cast<Integer>(std::nearbyint((m + hi) / 2));
    Int64 below = 0;
    for (Integer v = lo; v < s; ++v) below += h[v];
    double t = 0, best = 0;
    Integer cut = s;
    Int64 cutBelow = box.count;
    for (Integer v = s; v <= e && v < 32; ++v) {
      below += h[v];
      if (below == box.count) break;
      t += static_cast<double>(h[v]) * v / n;
      const double crit = static_cast<double>(below) / static_cast<double>(box.count - below) * (m - t) * (m - t);
      if (crit > best) best = crit, cut = v, cutBelow = below;
    }
    if (cutBelow == 0 || cutBelow == box.count) return false;
    first = second = box;
    first.hi[c] = cut + 1;
    first.count = cutBelow;
    second.lo[c] = cut + 1;
    second.count = box.count - cutBelow;
    for (RefBox* half : {&first, &second}) {
      Shrink(*half);
      Statistics(*half);
    }
    return true;
  }

  std::vector<RefBox> Boxes(Integer n) const {
    std::vector<RefBox> boxes(1);
    boxes[0].count = total;
    Statistics(boxes[0]);
    while (static_cast<Integer>(boxes.size()) < n) {
      Integer pick = -1;
      for (Integer i = 0; i < static_cast<Integer>(boxes.size()); ++i)
        if (boxes[i].variance > 0 && (pick < 0 || boxes[i].variance > boxes[pick].variance)) pick = i;
      if (pick < 0) break;
      double bestSum = 17523.6;
      RefBox bestFirst, bestSecond, first, second;
      for (int c = 0; c < 3; ++c)
        if (Try(boxes[pick], c, first, second) && first.variance + second.variance < bestSum) {
          bestSum = first.variance + second.variance;
          bestFirst = first;
          bestSecond = second;
        }
      if (bestSum == 17523.6) {
        boxes[pick].variance = 0;
        continue;
      }
      boxes[pick] = bestFirst;
      boxes.push_back(bestSecond);
    }
    return boxes;
  }
};

// The palette, the box map and the quantizer's indexes follow the box
// splitting step for step: which box is cut, along which channel, where the
// cut falls and how the halves shrink. The pictures have few cells, some on
// a channel's edges, and clusters of unequal weight.
TEST(MedianCut, BoxesFollowTheSplittingRule) {
  std::mt19937 rng(21);
  auto clusters = [&](Integer x, Integer y) {
    // Four blobs of different size and spread; the last sits on the cube's top.
    const int k = (x * 7 + y * 3) % 10;
    const int j = static_cast<int>(rng() % 9) - 4;
    if (k < 4) return Rgb(blimit(40 + 6 * j), blimit(200 + j), 30);
    if (k < 7) return Rgb(blimit(180 + j), blimit(60 + 3 * j), blimit(90 - 2 * j));
    if (k < 9) return Rgb(blimit(100 + 12 * j), 100, blimit(220 + 5 * j));
    return Rgb(255, 255, blimit(250 + j));
  };
  struct Case {
    const char* name;
    std::unique_ptr<TLKBitmap> picture;
    Integer n;
  };
  std::vector<Case> cases;
  cases.push_back({"photo 16", MakePhoto(60, 45, 9), 16});
  cases.push_back({"photo 100", MakePhoto(60, 45, 9), 100});
  cases.push_back({"clusters 6", QuantPicture(50, 40, clusters), 6});
  cases.push_back({"clusters 40", QuantPicture(50, 40, clusters), 40});
  // Two cells side by side on red, and one pixel apart from both.
  cases.push_back({"neighbours", QuantPicture(9, 1, [](Integer x, Integer) {
                     return x < 5 ? Rgb(64, 8, 8) : x < 8 ? Rgb(72, 8, 8) : Rgb(0, 248, 8);
                   }), 3});
  // A lone dark pixel below a run of light ones, on blue 0: the first half
  // of the first cut holds one pixel.
  cases.push_back({"outlier", QuantPicture(12, 2, [](Integer x, Integer y) {
                     return x == 0 && y == 0 ? Rgb(0, 40, 0) : Rgb(static_cast<Byte>(120 + 8 * (x % 4)), 40, 0);
                   }), 4});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefMedianCut ref;
    for (const TRGB& p : QuantPixels(*c.picture)) ++ref.cube[(p.r >> 3) * 1024 + (p.g >> 3) * 32 + (p.b >> 3)];
    ref.total = c.picture->GetWidth() * c.picture->GetHeight();
    const std::vector<RefBox> boxes = ref.Boxes(c.n);

    std::vector<TRGB> pal(256, kUnwritten);
    // The last entry the caller has room for is written too.
    TMedianCutState* st = CreateMedianCutQuantizer(c.picture.get(), pal.data(), c.n - 1, c.n);
    ASSERT_EQ(st->BoxCount, static_cast<Integer>(boxes.size()));
    std::vector<Word> map(32768, 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const RefBox& b = boxes[i];
      EXPECT_EQ(st->Boxes[i].Count, b.count) << i;
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(st->Boxes[i].Lower[ch], b.lo[ch]) << i << " channel " << ch;
        EXPECT_EQ(st->Boxes[i].Upper[ch], b.hi[ch]) << i << " channel " << ch;
      }
      auto entry = [&](int ch) { return blimit(static_cast<Integer>(std::nearbyint(b.mean[ch])) * 8); };
      EXPECT_EQ(pal[i], Rgb(entry(0), entry(1), entry(2))) << i;
      for (Integer r = b.lo[0]; r < b.hi[0]; ++r)
        for (Integer g = b.lo[1]; g < b.hi[1]; ++g)
          for (Integer bl = b.lo[2]; bl < b.hi[2]; ++bl) map[r * 1024 + g * 32 + bl] = static_cast<Word>(i);
    }
    EXPECT_EQ(pal[boxes.size()], kUnwritten);
    EXPECT_TRUE(st->BoxMap == map);
    FreeMedianCutQuantizer(st);

    // The quantizer hands out the same palette and answers from the map.
    std::vector<TRGB> qpal(256, kUnwritten);
    TLKQuantizer q(c.picture.get(), qpal.data(), 255, c.n);
    if (q.GetHasExactColors()) continue;
    ASSERT_EQ(q.GetMethod(), TLKQuantizer::qmMedianCut);
    EXPECT_EQ(qpal, pal);
    for (const TRGB& p : QuantPixels(*c.picture))
      ASSERT_EQ(q.GetRGBIndex(p), map[(p.r >> 3) * 1024 + (p.g >> 3) * 32 + (p.b >> 3)]);
  }
}

// ---------------------------------------------------------------------------
// NeuQuant

TEST(NeuQuant, SampleFactor) {
  struct Case {
    Int64 pixels;
    Integer quality, expected;
  } cases[] = {
      {1000 * 1000, -1, 30},  // 89.66 -> 90, limited to 30
      {200 * 200, -1, 5},     // 5.34
      {1999, -1, 1},          {2000, -1, 2},
      {19076, -1, 3},         {19077, -1, 4},  // 3.49992 and 3.50001
      {Int64{200000} * 1000, -1, 30},  // the product no longer fits 32 bits
      {500, 100, 1},          {500, 0, 30},
      {500, 50, 15},          {500, 97, 1},    {500, 250, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(NeuQuantSampleFactor(c.pixels, c.quality), c.expected) << c.pixels;
}

// The index search returns a palette colour at the smallest L1 distance, for
// every colour of the picture and for colours it does not contain.
TEST(NeuQuant, SearchIsTheNearestPaletteColour) {
  auto photo = MakePhoto(160, 120);
  std::vector<TRGB> pal(256);
  TLKQuantizer q(photo.get(), pal.data(), 255, 256);
  ASSERT_EQ(q.GetMethod(), TLKQuantizer::qmNeuQuant);
  std::set<DWORD> distinct;
  for (const TRGB& p : pal) distinct.insert(p.r << 16 | p.g << 8 | p.b);
  EXPECT_GT(distinct.size(), 200u);

  std::vector<TRGB> probes = QuantPixels(*photo);
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) probes.push_back(Rgb(rng() & 255, rng() & 255, rng() & 255));
  for (int v : {0, 255}) probes.push_back(Rgb(v, v, v));
  double error = 0;
  for (const TRGB& p : probes) {
    const Integer idx = q.GetRGBIndex(p);
    ASSERT_GE(idx, 0);
    ASSERT_LT(idx, 256);
    Integer best = 1 << 30;
    for (const TRGB& e : pal) best = std::min(best, L1(p, e));
    ASSERT_EQ(L1(p, pal[idx]), best) << int(p.r) << "," << int(p.g) << "," << int(p.b);
  }
  for (const TRGB& p : QuantPixels(*photo)) error += L1(p, pal[q.GetRGBIndex(p)]);
  EXPECT_LT(error / (160 * 120), 25.0);
}

// The learning walk written out plainly, one sample at a time, reading each
// pixel where the walk lands: the palette the quantizer must hand out.
std::vector<TRGB> ReferenceNeuQuantPalette(TLKBitmap& bmp, Integer n, Integer quality) {
  const Integer w = bmp.GetWidth(), h = bmp.GetHeight();
  const Int64 pixels = Int64{w} * h, lengthCount = pixels * 3;
  const Integer sampleFac = NeuQuantSampleFactor(pixels, quality);
  std::vector<std::array<Integer, 3>> net(n);
  std::vector<Integer> freq(n, 65536 / n), bias(n, 0);
  for (Integer i = 0; i < n; ++i) net[i][0] = net[i][1] = net[i][2] = i * 4096 / n;

  const Integer alphaDec = 30 + (sampleFac - 1) / 3;
  const Int64 samples = lengthCount / (3 * sampleFac);
  const Int64 delta = std::max<Int64>(samples / 100, 1);
  Integer alpha = 1024, radius = (n / 8) * 64, r = 0;
  std::vector<Integer> radPower(std::max<Integer>(n / 8, 1));
  auto setRadius = [&] {
    r = radius < 128 ? 0 : radius >> 6;
    for (Integer j = 0; j < r; ++j) radPower[j] = alpha * (((r * r - j * j) * 256) / (r * r));
  };
  setRadius();
  Int64 step = 503;
  for (Int64 prime : {499, 491, 487})
    if (lengthCount % prime != 0) {
      step = prime;
      break;
    }
  Int64 k = 0;
  for (Int64 s = 0; s < samples; ++s) {
    const TRGB& px = static_cast<const TRGB*>(bmp.GetScanLine(static_cast<Integer>(k / w % h)))[k % w];
    const Integer sample[3] = {px.b * 16, px.g * 16, px.r * 16};
    Integer bestD = INT32_MAX, bestBiasD = INT32_MAX, winner = 0, biased = 0;
    for (Integer i = 0; i < n; ++i) {
      Integer d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(net[i][c] - sample[c]);
      if (d < bestD) bestD = d, winner = i;
      if (d - (bias[i] >> 12) < bestBiasD) bestBiasD = d - (bias[i] >> 12), biased = i;
      const Integer betaFreq = freq[i] >> 10;
      freq[i] -= betaFreq;
      bias[i] += betaFreq << 10;
    }
    freq[winner] += 64;
    bias[winner] -= 65536;
    for (int c = 0; c < 3; ++c) net[biased][c] -= (net[biased][c] - sample[c]) * alpha / 1024;
    for (Integer d = 1; d < r; ++d)
      for (Integer i : {biased + d, biased - d})
        if (i >= 0 && i < n)
          for (int c = 0; c < 3; ++c) net[i][c] -= (net[i][c] - sample[c]) * radPower[d] / (1 << 18);
    if ((s + 1) % delta == 0) {
      alpha -= alpha / alphaDec;
      radius -= radius / 30;
      setRadius();
    }
    k = (k + step) % pixels;
  }
  std::vector<TRGB> pal(n);
  for (Integer i = 0; i < n; ++i) pal[i] = Rgb(net[i][2] >> 4, net[i][1] >> 4, net[i][0] >> 4);
  return pal;
}

// The index search written out: neurons sorted by green (first smallest
// first), a start position per green value, then a walk up and down from it
// that keeps the first strictly nearer neuron.
struct RefNeuQuantSearch {
  std::vector<std::array<Integer, 4>> net;  // blue, green, red, palette index
  Integer start[256] = {};

  explicit RefNeuQuantSearch(const std::vector<TRGB>& pal, Integer n) {
    for (Integer i = 0; i < n; ++i) net.push_back({pal[i].b, pal[i].g, pal[i].r, i});
    for (Integer i = 0; i < n; ++i) {
      Integer smallest = i;
      for (Integer j = i + 1; j < n; ++j)
        if (net[j][1] < net[smallest][1]) smallest = j;
      std::swap(net[i], net[smallest]);
    }
    // Runs of equal green: a present value starts at its run's midpoint
    // (the last one between its start and the last position), a value
    // between runs at the next run's start, values above the last at the end.
    Integer previous = 0, runStart = 0;
    for (Integer i = 0; i < n; ++i) {
      const Integer g = net[i][1];
      if (g == previous) continue;
      start[previous] = (runStart + i) / 2;
      for (Integer v = previous + 1; v < g; ++v) start[v] = i;
      previous = g;
      runStart = i;
    }
    start[previous] = (runStart + n - 1) / 2;
    for (Integer v = previous + 1; v < 256; ++v) start[v] = n - 1;
  }

  Integer Find(const TRGB& c) const {
    const Integer n = static_cast<Integer>(net.size());
    Integer best = 1000, found = -1;
    bool up = true, down = true;
    auto visit = [&](Integer k, bool& going) {
      if (std::abs(net[k][1] - c.g) >= best) {
        going = false;
        return;
      }
      const Integer d = std::abs(net[k][1] - c.g) + std::abs(net[k][0] - c.b) + std::abs(net[k][2] - c.r);
      if (d < best) best = d, found = net[k][3];
    };
    for (Integer step = 0; up || down; ++step) {
      const Integer i = start[c.g] + step, j = start[c.g] - 1 - step;
      up = up && i < n;
      down = down && j >= 0;
      if (up) visit(i, up);
      if (down) visit(j, down);
    }
    return found;
  }
};

// The palette is the network the published walk learns, step for step: the
// sampling, the biased contest, the neighbours' pull and the schedule of
// alpha and radius. Sizes pick each step prime; qualities pick the sample
// factor and with it the decay of alpha.
TEST(NeuQuant, PaletteIsTheLearnedNetwork) {
  struct Case {
    Integer w, h, n, quality;
  } cases[] = {
      {40, 30, 256, -1},    // 1200 pixels: every pixel, step 499
      {499, 3, 128, -1},    // the length count is a multiple of 499: step 491
      {120, 100, 200, -1},  // sample factor 3
      {90, 70, 256, 40},    // sample factor 18, slower decay of alpha
      {40, 30, 256, 0},     // 40 samples: alpha and radius fall after each
      {499, 491, 256, -1},  // a multiple of 499 and of 491: step 487
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " n " << c.n << " q " << c.quality);
    auto photo = MakePhoto(c.w, c.h, 5);
    std::vector<TRGB> pal(256, kUnwritten);
    TLKQuantizer q(photo.get(), pal.data(), 255, c.n, c.quality);
    ASSERT_EQ(q.GetMethod(), TLKQuantizer::qmNeuQuant);
    const std::vector<TRGB> want = ReferenceNeuQuantPalette(*photo, c.n, c.quality);
    for (Integer i = 0; i < c.n; ++i) ASSERT_EQ(pal[i], want[i]) << i;
    if (c.n < 256) EXPECT_EQ(pal[c.n], kUnwritten);

    // Each colour gets the entry the search meets first among the nearest.
    const RefNeuQuantSearch search(want, c.n);
    std::vector<TRGB> probes = QuantPixels(*photo);
    probes.resize(std::min<std::size_t>(probes.size(), 5000));
    std::mt19937 rng(c.w);
    for (int i = 0; i < 3000; ++i) probes.push_back(Rgb(rng() & 255, rng() & 255, rng() & 255));
    for (int v : {0, 255}) probes.push_back(Rgb(v, v, v));
    for (const TRGB& p : probes)
      ASSERT_EQ(q.GetRGBIndex(p), search.Find(p)) << int(p.r) << "," << int(p.g) << "," << int(p.b);
  }
}

// Fewer pixels than the walk's step: every sample index still lands inside
// the picture.
TEST(NeuQuant, TinyPictures) {
  for (Integer w : {1, 7, 21}) {
    auto bmp = QuantPicture(w, 20, [&](Integer x, Integer y) { return Rgb(x * 12, y * 13, (x * y) & 255); });
    std::vector<TRGB> pal(256);
    TLKQuantizer q(bmp.get(), pal.data(), 255, 128);
    if (w * 20 <= 128) {
      EXPECT_TRUE(q.GetHasExactColors());
      continue;
    }
    ASSERT_EQ(q.GetMethod(), TLKQuantizer::qmNeuQuant);
    for (const TRGB& p : QuantPixels(*bmp)) ASSERT_LT(q.GetRGBIndex(p), 128);
  }
}

TEST(NeuQuant, QualityChangesTheSampling) {
  auto photo = MakePhoto(100, 100);
  std::vector<TRGB> fine(256), coarse(256), again(256);
  TLKQuantizer a(photo.get(), fine.data(), 255, 256, 100);
  TLKQuantizer b(photo.get(), coarse.data(), 255, 256, 0);
  TLKQuantizer c(photo.get(), again.data(), 255, 256, 100);
  EXPECT_NE(fine, coarse);
  EXPECT_EQ(fine, again);  // deterministic
}

// ---------------------------------------------------------------------------
// Storage

// Every method reads rows only; a picture in a temporary file gives the same
// palettes and indexes as one in memory.
TEST(TLKQuantizer, FileStorageGivesTheSameResult) {
  struct Case {
    const char* name;
    Integer n;
    Integer w, h;
  } cases[] = {{"exact", 256, 12, 10}, {"median cut", 50, 90, 70}, {"NeuQuant", 256, 90, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TLKBitmap> mem, file;
    {
      MinFileSizeGuard g(1 << 30);
      mem = MakePhoto(c.w, c.h, 11);
    }
    {
      MinFileSizeGuard g(1);
      file = MakePhoto(c.w, c.h, 11);
    }
    ASSERT_EQ(mem->GetLocation(), lkMemory);
    ASSERT_EQ(file->GetLocation(), lkFile);
    std::vector<TRGB> pm(256), pf(256);
    TLKQuantizer qm(mem.get(), pm.data(), 255, c.n);
    TLKQuantizer qf(file.get(), pf.data(), 255, c.n);
    EXPECT_EQ(qm.GetMethod(), qf.GetMethod());
    EXPECT_EQ(pm, pf);
    for (const TRGB& p : QuantPixels(*mem)) ASSERT_EQ(qm.GetRGBIndex(p), qf.GetRGBIndex(p));
  }
}

}  // namespace
