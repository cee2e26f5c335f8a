// Colour reduction of class-library bitmaps: the exact-colour count and its
// coarser recount, the fixed cubes' rounding, median cut boxes, the file
// written, and the refused requests.
#include "app/RxReduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "platform/forms.h"
#include "platform/testhooks.h"

namespace {

struct Reduced {
  TBitmap Bitmap;
  Cardinal ColorsUsed = 0;
  Integer Bits = 0;
  /// The palette as written (a reader keeps only the colours used).
  std::vector<TColor> Palette;
};

std::unique_ptr<Reduced> Reduce(TBitmap& Source, TPixelFormat Format, TReductionMethod Method) {
  auto s = ReduceBitmapToStream(&Source, Format, Method);
  auto out = std::make_unique<Reduced>();
  Reduced& r = *out;
  const Byte* p = static_cast<const Byte*>(s->GetMemory());
  EXPECT_EQ(p[0], 'B');
  EXPECT_EQ(p[1], 'M');
  r.Bits = p[28] | p[29] << 8;
  r.ColorsUsed = Cardinal(p[46] | p[47] << 8 | p[48] << 16 | p[49] << 24);
  for (int i = 0; r.Bits <= 8 && i < 1 << r.Bits; ++i) r.Palette.push_back(RGB(p[56 + 4 * i], p[55 + 4 * i], p[54 + 4 * i]));
  EXPECT_EQ(s->GetPosition(), 0);
  r.Bitmap.LoadFromStream(s.get());
  return out;
}

/// Count copies of colour i for i in 0..N-1 (colour i appearing Count(i) times).
template <class ColorOf, class CountOf>
std::unique_ptr<TBitmap> Picture(int N, ColorOf Color, CountOf Count) {
  int total = 0;
  for (int i = 0; i < N; ++i) total += Count(i);
  auto b = std::make_unique<TBitmap>(total, 1, pf24bit);
  int x = 0;
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < Count(i); ++k) b->GetCanvas()->SetPixel(x++, 0, Color(i));
  return b;
}

}  // namespace

TEST(RxReduceTest, ExactColorsKeepTheMostFrequent) {
  // 300 colours, colour i appearing i + 1 times: the 256 most frequent are
  // colours 44..299, each kept exactly; the others take their nearest.
  auto color = [](int i) { return RGB(Byte(i % 20 * 12), Byte(i / 20 * 16), 77); };
  auto picp = Picture(300, color, [](int i) { return i + 1; });
  TBitmap& pic = *picp;
  auto rp = Reduce(pic, pf8bit, rdExactColors);
  Reduced& r = *rp;
  ASSERT_EQ(r.Bitmap.GetPixelFormat(), pf8bit);
  EXPECT_EQ(r.ColorsUsed, 256u);
  const std::vector<TRGBQuad> table = r.Bitmap.GetColorTable();
  EXPECT_EQ(RGBQuadToColor(table[0]), color(299));
  std::set<TColor> kept_colors;
  for (int i = 44; i < 300; ++i) kept_colors.insert(color(i));
  Integer exact = 0;
  for (Integer x = 0; x < pic.GetWidth(); ++x) {
    const TColor want = pic.GetCanvas()->GetPixel(x, 0), got = r.Bitmap.GetCanvas()->GetPixel(x, 0);
    exact += want == got;
    EXPECT_TRUE(kept_colors.count(got)) << x;
  }
  int kept = 0;
  for (int i = 44; i < 300; ++i) kept += i + 1;
  EXPECT_EQ(exact, kept);

  // 3000 colours in pairs that differ only in blue's lowest bit: counted
  // again with blue's mask at 254, which leaves 1500.
  auto pair = [](int i) { return RGB(Byte(i / 2 % 40 * 6), Byte(i / 80 * 6), Byte(100 + i % 2)); };
  auto manyp = Picture(3000, pair, [](int) { return 1; });
  TBitmap& many = *manyp;
  auto mp = Reduce(many, pf8bit, rdExactColors);
  Reduced& m = *mp;
  for (const TRGBQuad& q : m.Bitmap.GetColorTable())
    if (!(q.rgbRed == 128 && q.rgbGreen == 128 && q.rgbBlue == 128)) EXPECT_EQ(q.rgbBlue, 100);
}

TEST(RxReduceTest, FixedCubesInterleaveAndGrey) {
  struct Case {
    TReductionMethod Method;
    TColor In;
    TColor Out;
    Cardinal Used;
  };
  const Case cases[] = {
      // 64 lies half-way between 43 and 85 on the 7-level scale: the lower wins.
      {rdTruncate7R8G4B, RGB(64, 0, 0), RGB(43, 0, 0), 224},
      {rdTruncate7R8G4B, RGB(200, 100, 200), RGB(213, 109, 170), 224},
      {rdTruncate6R6G6B, RGB(30, 130, 250), RGB(51, 153, 255), 216},
      {rdGrayscale, RGB(255, 0, 0), RGB(76, 76, 76), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Method));
    TBitmap one(1, 1, pf24bit);
    one.GetCanvas()->SetPixel(0, 0, c.In);
    auto rp = Reduce(one, pf8bit, c.Method);
    Reduced& r = *rp;
    EXPECT_EQ(r.Bitmap.GetCanvas()->GetPixel(0, 0), c.Out);
    EXPECT_EQ(r.ColorsUsed, c.Used);
  }
  // Interleave: the pixel at (x, y) shows red, green or blue by (x + y) mod 3.
  TBitmap three(3, 1, pf24bit);
  for (Integer x = 0; x < 3; ++x) three.GetCanvas()->SetPixel(x, 0, RGB(200, 100, 40));
  auto rp = Reduce(three, pf8bit, rdChannelInterleave);
  Reduced& r = *rp;
  EXPECT_EQ(r.Bitmap.GetCanvas()->GetPixel(0, 0), RGB(200, 0, 0));
  EXPECT_EQ(r.Bitmap.GetCanvas()->GetPixel(1, 0), RGB(0, 100, 0));
  EXPECT_EQ(r.Bitmap.GetCanvas()->GetPixel(2, 0), RGB(0, 0, 40));
}

TEST(RxReduceTest, MedianCutSplitsByCount) {
  // Two colours far apart in red: two boxes, each the colour of its cell
  // of the top four bits (16 x value + 15 per channel).
  TBitmap pic(4, 1, pf24bit);
  for (Integer x = 0; x < 4; ++x) pic.GetCanvas()->SetPixel(x, 0, x < 2 ? RGB(20, 200, 90) : RGB(240, 200, 90));
  auto rp = Reduce(pic, pf8bit, rdMedianCut);
  Reduced& r = *rp;
  EXPECT_EQ(r.ColorsUsed, 2u);
  EXPECT_EQ(r.Bitmap.GetCanvas()->GetPixel(0, 0), RGB(31, 207, 95));
  EXPECT_EQ(r.Bitmap.GetCanvas()->GetPixel(3, 0), RGB(255, 207, 95));

  // Three cells: A (5, 10, 12) once, B (130, 70, 40) once, C (250, 230, 20)
  // twice. Box 0 spans 0 to 255 on every axis: it is cut across red, the
  // first axis, where half of its 4 pixels lie (A and B stay, C moves to
  // box 1); box 0 now spans red 0 to 128 only, so it is cut across green
  // next (B moves to box 2). A's cell gives (15, 15, 15), near black: black.
  // The entries after the three boxes are black too.
  TBitmap three(4, 1, pf24bit);
  const TColor in[] = {RGB(5, 10, 12), RGB(130, 70, 40), RGB(250, 230, 20), RGB(250, 230, 20)};
  for (Integer x = 0; x < 4; ++x) three.GetCanvas()->SetPixel(x, 0, in[x]);
  auto tp = Reduce(three, pf8bit, rdMedianCut);
  Reduced& t = *tp;
  EXPECT_EQ(t.ColorsUsed, 3u);
  std::vector<TColor> palette(256, RGB(0, 0, 0));
  palette[1] = RGB(255, 239, 31);
  palette[2] = RGB(143, 79, 47);
  EXPECT_EQ(t.Palette, palette);
  const Byte indices[] = {0, 2, 1, 1};
  for (Integer x = 0; x < 4; ++x) EXPECT_EQ(t.Bitmap.ScanLine(0)[x], indices[x]) << x;

  // Only a box low in all three channels is near black: one bright channel
  // keeps the colour, whichever channel it is.
  TBitmap pure(3, 1, pf24bit);
  const TColor pures[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};
  const TColor shown[] = {RGB(207, 15, 15), RGB(15, 207, 15), RGB(15, 15, 207)};
  for (Integer x = 0; x < 3; ++x) pure.GetCanvas()->SetPixel(x, 0, pures[x]);
  auto pp = Reduce(pure, pf8bit, rdMedianCut);
  for (Integer x = 0; x < 3; ++x) EXPECT_EQ(pp->Bitmap.GetCanvas()->GetPixel(x, 0), shown[x]) << x;

  // 257 cells of one pixel each along the grey diagonal and beside it: 256
  // boxes at most, so one box keeps two cells and takes their mean,
  // (16 x (sum of values) + 15) div 2 per channel.
  TBitmap many(257, 1, pf24bit);
  for (Integer x = 0; x < 257; ++x)
    many.GetCanvas()->SetPixel(x, 0, RGB(Byte(16 * (x % 16)), Byte(16 * (x / 16 % 16)), Byte(16 * (x / 256))));
  auto mp = Reduce(many, pf8bit, rdMedianCut);
  Reduced& m = *mp;
  EXPECT_EQ(m.ColorsUsed, 256u);
  std::vector<int> uses(256);
  for (Integer x = 0; x < 257; ++x) ++uses[m.Bitmap.ScanLine(0)[x]];
  const auto shared = std::find(uses.begin(), uses.end(), 2);
  ASSERT_NE(shared, uses.end());
  EXPECT_EQ(std::count(uses.begin(), uses.end(), 1), 255);
  std::vector<Integer> pair;
  for (Integer x = 0; x < 257; ++x)
    if (m.Bitmap.ScanLine(0)[x] == shared - uses.begin()) pair.push_back(x);
  ASSERT_EQ(pair.size(), 2u);
  auto mean = [&](int Channel) {
    int sum = 0;
    for (Integer x : pair) sum += Channel == 0 ? x % 16 : Channel == 1 ? x / 16 % 16 : x / 256;
    return (16 * sum + 15) / 2;
  };
  TColor want = RGB(Byte(mean(0)), Byte(mean(1)), Byte(mean(2)));
  if (mean(0) <= 16 && mean(1) <= 16 && mean(2) <= 16) want = RGB(0, 0, 0);
  EXPECT_EQ(m.Palette[std::size_t(shared - uses.begin())], want);
  // A smooth picture gets the full 256 boxes and stays close to itself.
  TBitmap smooth(64, 64, pf24bit);
  for (Integer y = 0; y < 64; ++y)
    for (Integer x = 0; x < 64; ++x) smooth.GetCanvas()->SetPixel(x, y, RGB(Byte(x * 4), Byte(y * 4), Byte(x + y)));
  auto sp = Reduce(smooth, pf8bit, rdMedianCut);
  Reduced& s = *sp;
  EXPECT_EQ(s.ColorsUsed, 256u);
  double err = 0;
  for (Integer y = 0; y < 64; ++y)
    for (Integer x = 0; x < 64; ++x) {
      const TColor a = smooth.GetCanvas()->GetPixel(x, y), b = s.Bitmap.GetCanvas()->GetPixel(x, y);
      err += std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b));
    }
  EXPECT_LT(err / (64 * 64), 24);
}

TEST(RxReduceTest, FormatsAndRefusals) {
  TBitmap eight(5, 3, pf8bit);
  eight.GetCanvas()->SetPixel(1, 1, clRed);
  // Already 8 bits: the bitmap's own file.
  auto same = ReduceBitmapToStream(&eight, pf8bit, rdExactColors);
  TMemoryStream own;
  eight.SaveToStream(&own);
  ASSERT_EQ(same->GetSize(), own.GetSize());
  EXPECT_EQ(std::memcmp(same->GetMemory(), own.GetMemory(), std::size_t(own.GetSize())), 0);
  // Grey converts even so.
  auto greyp = Reduce(eight, pf8bit, rdGrayscale);
  Reduced& grey = *greyp;
  EXPECT_EQ(grey.Bitmap.GetCanvas()->GetPixel(1, 1), RGB(76, 76, 76));
  // 24 bits asked of an 8-bit bitmap: real 24-bit rows.
  auto deepp = Reduce(eight, pf24bit, rdExactColors);
  Reduced& deep = *deepp;
  EXPECT_EQ(deep.Bits, 24);
  EXPECT_EQ(deep.Bitmap.GetCanvas()->GetPixel(1, 1), clRed);
  EXPECT_EQ(deep.Bitmap.GetCanvas()->GetPixel(0, 0), eight.GetCanvas()->GetPixel(0, 0));
  // 1 and 4 bits, by colour count.
  TBitmap pic(7, 2, pf24bit);
  pic.GetCanvas()->SetPixel(3, 1, clBlack);
  auto two = ReduceBitmapColorsToStream(&pic, 2);
  TBitmap b;
  b.LoadFromStream(two.get());
  EXPECT_EQ(b.GetPixelFormat(), pf1bit);
  EXPECT_EQ(b.GetCanvas()->GetPixel(3, 1), clBlack);
  ReduceBitmapColors(&pic, 16);
  EXPECT_EQ(pic.GetPixelFormat(), pf4bit);

  EXPECT_THROW(ReduceBitmapToStream(nullptr, pf8bit, rdExactColors), EInvalidGraphic);
  TBitmap empty;
  EXPECT_THROW(ReduceBitmapToStream(&empty, pf8bit, rdExactColors), EInvalidGraphic);
  std::vector<String> shown;
  TestHooks::SetMessageBoxSink([&](const String& Text, const String&, Integer) {
    shown.push_back(Text);
    return IDOK;
  });
  EXPECT_THROW(ReduceBitmapToStream(&eight, pf15bit, rdExactColors), EAbort);
  TestHooks::SetMessageBoxSink(nullptr);
  EXPECT_EQ(shown, std::vector<String>{"Function not yet implemented"});
}

namespace rxreduce_test {

/// The 8-bit indices of a reduced bitmap, row by row.
std::vector<Byte> Indices(TBitmap& B) {
  std::vector<Byte> out;
  for (Integer y = 0; y < B.GetHeight(); ++y) out.insert(out.end(), B.ScanLine(y), B.ScanLine(y) + B.GetWidth());
  return out;
}

/// A picture of the given colours, Width pixels a row.
std::unique_ptr<TBitmap> Pixels(const std::vector<TColor>& Colours, Integer Width) {
  const Integer h = Integer(Colours.size()) / Width;
  auto b = std::make_unique<TBitmap>(Width, h, pf24bit);
  for (Integer i = 0; i < Integer(Colours.size()); ++i) b->GetCanvas()->SetPixel(i % Width, i / Width, Colours[std::size_t(i)]);
  return b;
}

}  // namespace rxreduce_test

TEST(RxReduceTest, FixedMethodsWriteTheirWholePaletteAndIndices) {
  using namespace rxreduce_test;
  const int six[] = {0, 51, 102, 153, 204, 255};
  const int seven[] = {0, 43, 85, 128, 170, 213, 255};
  const int eight[] = {0, 36, 73, 109, 146, 182, 219, 255};
  const int four[] = {0, 85, 170, 255};
  std::vector<TColor> cube6(256, RGB(128, 128, 128)), cube784(256, RGB(128, 128, 128)), channels(256, RGB(0, 0, 0)),
      ramp(256);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) cube6[std::size_t(36 * r + 6 * g + b)] = RGB(six[r], six[g], six[b]);
  for (int r = 0; r < 7; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b) cube784[std::size_t(32 * r + 4 * g + b)] = RGB(seven[r], eight[g], four[b]);
  for (int i = 0; i < 64; ++i) {
    channels[std::size_t(i)] = RGB(4 * i, 0, 0);
    channels[std::size_t(64 + i)] = RGB(0, 4 * i, 0);
    channels[std::size_t(128 + i)] = RGB(0, 0, 4 * i);
  }
  for (int i = 0; i < 256; ++i) ramp[std::size_t(i)] = RGB(i, i, i);

  // Two rows of four: one colour, then pure green, pure blue, that colour
  // and white (every channel at the top of its scale).
  const TColor c = RGB(200, 100, 40);
  auto pic = Pixels({c, c, c, c, RGB(0, 255, 0), RGB(0, 0, 255), c, RGB(255, 255, 255)}, 4);
  struct Case {
    TReductionMethod Method;
    const std::vector<TColor>& Palette;
    std::vector<Byte> Index;
    Cardinal Used;
  };
  const Case cases[] = {
      {rdTruncate6R6G6B, cube6, {157, 157, 157, 157, 30, 5, 157, 215}, 216},
      {rdTruncate7R8G4B, cube784, {172, 172, 172, 172, 28, 3, 172, 223}, 224},
      // (x + y) mod 3 picks red, green, blue.
      {rdChannelInterleave, channels, {50, 89, 138, 50, 127, 191, 50, 127}, 0},
      {rdGrayscale, ramp, {123, 123, 123, 123, 149, 28, 123, 255}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.Method));
    auto rp = Reduce(*pic, pf8bit, k.Method);
    EXPECT_EQ(rp->Palette, k.Palette);
    EXPECT_EQ(Indices(rp->Bitmap), k.Index);
    EXPECT_EQ(rp->ColorsUsed, k.Used);
  }
  // The file: rows start after the headers and the 256 entries, and the
  // size counts two rows of four bytes.
  auto s = ReduceBitmapToStream(pic.get(), pf8bit, rdGrayscale);
  const Byte* p = static_cast<const Byte*>(s->GetMemory());
  EXPECT_EQ(p[2] | p[3] << 8 | p[4] << 16, 14 + 40 + 1024 + 8);
  EXPECT_EQ(p[10] | p[11] << 8 | p[12] << 16, 14 + 40 + 1024);
  EXPECT_EQ(s->GetSize(), 14 + 40 + 1024 + 8);
}

TEST(RxReduceTest, ExactColorsNearestEntriesAndCoarserCountsInTurn) {
  using namespace rxreduce_test;
  // Three colours: the most frequent first, the rest of the palette grey.
  const TColor a = RGB(10, 20, 30), b = RGB(200, 0, 9), c = RGB(7, 255, 1);
  auto few = Pixels({b, a, b, c, b, a}, 6);
  auto fp = Reduce(*few, pf8bit, rdExactColors);
  std::vector<TColor> want(256, RGB(128, 128, 128));
  want[0] = b, want[1] = a, want[2] = c;
  EXPECT_EQ(fp->Palette, want);
  EXPECT_EQ(Indices(fp->Bitmap), (std::vector<Byte>{0, 1, 0, 2, 0, 1}));

  // 256 colours twice each take the palette in their order; 42 colours
  // seen once take the nearest entry by squared distance, the lower on a
  // tie ((24, 8, 8) lies half-way between entries 0 and 1).
  auto base = [](int i) { return RGB(i % 8 * 32 + 8, i / 8 % 8 * 32 + 8, i / 64 * 64 + 8); };
  std::vector<TColor> px, once;
  for (int i = 0; i < 256; ++i) px.push_back(base(i)), px.push_back(base(i));
  std::uint32_t seed = 12345;
  while (once.size() < 40) {
    seed = seed * 1103515245 + 12345;
    const TColor e = RGB(seed >> 8 & 255, seed >> 16 & 255, seed >> 24 & 255);
    bool known = e == RGB(24, 8, 8) || e == RGB(240, 240, 210) || std::find(once.begin(), once.end(), e) != once.end();
    for (int i = 0; i < 256; ++i) known = known || base(i) == e;
    if (!known) once.push_back(e);
  }
  once.push_back(RGB(240, 240, 210));  // nearest to the last entry
  once.push_back(RGB(24, 8, 8));
  px.insert(px.end(), once.begin(), once.end());
  auto mp = Reduce(*Pixels(px, Integer(px.size())), pf8bit, rdExactColors);
  const std::vector<Byte> got = Indices(mp->Bitmap);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(got[std::size_t(2 * i)], i);
  for (std::size_t k = 0; k < once.size(); ++k) {
    auto d = [&](int i) {
      const int dr = GetRValue(once[k]) - GetRValue(base(i)), dg = GetGValue(once[k]) - GetGValue(base(i)),
                db = GetBValue(once[k]) - GetBValue(base(i));
      return dr * dr + dg * dg + db * db;
    };
    int best = 0;
    for (int i = 1; i < 256; ++i)
      if (d(i) < d(best)) best = i;
    EXPECT_EQ(got[512 + k], best) << k;
  }

  // 3000 colours in pairs apart in blue's lowest bit, with odd red and
  // green: blue alone is counted coarser (102 and 103 become 102).
  std::vector<TColor> pairs;
  for (int i = 0; i < 3000; ++i) pairs.push_back(RGB(i / 2 % 40 * 2 + 1, i / 80 * 2 + 1, 102 + i % 2));
  auto pp = Reduce(*Pixels(pairs, 60), pf8bit, rdExactColors);
  for (const TColor q : pp->Palette)
    if (q != RGB(128, 128, 128)) {
      EXPECT_EQ(GetRValue(q) % 2, 1);
      EXPECT_EQ(GetGValue(q) % 2, 1);
      EXPECT_EQ(GetBValue(q), 102);
    }
  // 1100 colours in eight variants each, apart in the lowest bit of every
  // channel: blue, red and then green are counted coarser, which leaves
  // the 1100, eight pixels each, in their order.
  auto even = [](int k) { return RGB(2 * (k % 64), 2 * (k / 64), 100 + 2 * (k % 5)); };
  std::vector<TColor> variants;
  for (int k = 0; k < 1100; ++k)
    for (int v = 0; v < 8; ++v)
      variants.push_back(RGB(GetRValue(even(k)) + (v & 1), GetGValue(even(k)) + (v >> 1 & 1), GetBValue(even(k)) + (v >> 2)));
  auto vp = Reduce(*Pixels(variants, 88), pf8bit, rdExactColors);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(vp->Palette[std::size_t(k)], even(k)) << k;

  // The table holds 2049 colours: as many are counted exactly (their odd
  // blue stays); one more, and blue is counted coarser first. The first 256
  // are seen twice, so they take the palette.
  for (const auto& [n, exact] : {std::pair{2049, true}, std::pair{2050, false}}) {
    SCOPED_TRACE(n);
    auto colour = [](int k, int b) { return RGB(k % 64 * 4, k / 64 * 4, b); };
    std::vector<TColor> full;
    for (int k = 0; k < n; ++k) full.push_back(colour(k, 1));
    for (int k = 0; k < 256; ++k) full.push_back(colour(k, 1));
    auto np = Reduce(*Pixels(full, Integer(full.size())), pf8bit, rdExactColors);
    if (exact) {
      for (int k = 0; k < 256; ++k) EXPECT_EQ(np->Palette[std::size_t(k)], colour(k, 1)) << k;
    } else {
      for (const TColor q : np->Palette) EXPECT_EQ(GetBValue(q), 0);
    }
  }
}

TEST(RxReduceTest, MedianCutSortsAndHalvesEachBox) {
  using namespace rxreduce_test;
  struct Case {
    const char* What;
    std::vector<TColor> In;
    std::vector<Byte> Index;
    Cardinal Used;
  };
  const Case cases[] = {
      // Cut across red (P, Q | R R), then P and Q across green, where Q
      // (green 8) comes before P (green 15).
      {"sorted on green", {RGB(0, 240, 0), RGB(16, 128, 0), RGB(32, 0, 0), RGB(32, 0, 0)}, {2, 0, 1, 1}, 3},
      // Three pixels: one stays, two move; then the two are cut.
      {"odd count", {RGB(0, 128, 128), RGB(128, 128, 128), RGB(240, 128, 128)}, {0, 1, 2}, 3},
      // Six cells in red: three stay. The three are halved by their own
      // count (one stays), later boxes are cut across green and blue.
      {"own count",
       {RGB(0, 128, 128), RGB(16, 128, 128), RGB(32, 128, 128), RGB(48, 128, 128), RGB(64, 128, 128), RGB(80, 128, 128)},
       {0, 2, 4, 1, 3, 5},
       6},
      // Sixteen cells, apart on every axis (red k, green 5k mod 16, blue 7k
      // mod 16): both halves of the first cut come to their green cut in
      // another order, eight cells each, and are sorted whole.
      {"sixteen cells", {}, {0, 3, 6, 2, 8, 14, 15, 13, 9, 7, 1, 5, 4, 11, 10, 12}, 16},
      // The last cell (white) counts as any other.
      {"white", {RGB(255, 255, 255), RGB(0, 0, 0), RGB(250, 245, 240)}, {1, 0, 1}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    std::vector<TColor> in = k.In;
    if (in.empty())
      for (int c = 0; c < 16; ++c) in.push_back(RGB(16 * c, 16 * (5 * c % 16), 16 * (7 * c % 16)));
    auto rp = Reduce(*Pixels(in, Integer(in.size())), pf8bit, rdMedianCut);
    EXPECT_EQ(Indices(rp->Bitmap), k.Index);
    EXPECT_EQ(rp->ColorsUsed, k.Used);
  }
}

TEST(RxReduceTest, TrueColourRowsColourCountsAndNothingToReduce) {
  using namespace rxreduce_test;
  const std::vector<TColor> in = {RGB(200, 100, 40), RGB(1, 2, 3), RGB(90, 250, 7), RGB(0, 255, 0),
                                  RGB(0, 0, 255), RGB(255, 0, 0), RGB(17, 34, 51), RGB(255, 255, 255)};
  auto pic = Pixels(in, 4);
  // 24 bits of a 32-bit bitmap: every pixel as it was, or its grey.
  TBitmap wide;
  wide.Assign(pic.get());
  wide.SetPixelFormat(pf32bit);
  for (const TReductionMethod m : {rdExactColors, rdGrayscale}) {
    SCOPED_TRACE(int(m));
    auto rp = Reduce(wide, pf24bit, m);
    ASSERT_EQ(rp->Bits, 24);
    for (Integer i = 0; i < 8; ++i) {
      const TColor c = in[std::size_t(i)];
      const int g = (77 * GetRValue(c) + 150 * GetGValue(c) + 29 * GetBValue(c)) >> 8;
      EXPECT_EQ(rp->Bitmap.GetCanvas()->GetPixel(i % 4, i / 4), m == rdGrayscale ? RGB(g, g, g) : c) << i;
    }
  }
  // The depth chosen for a colour count.
  const std::pair<Integer, int> counts[] = {{1, 1}, {2, 1}, {3, 4}, {16, 4}, {17, 8}, {256, 8}, {257, 24}};
  for (const auto& [colours, bits] : counts) {
    auto s = ReduceBitmapColorsToStream(pic.get(), colours);
    const Byte* p = static_cast<const Byte*>(s->GetMemory());
    EXPECT_EQ(p[28], bits) << colours;
  }
  // No bitmap, or no colours: nothing is done.
  ReduceBitmapColors(nullptr, 16);
  ReduceBitmapColors(pic.get(), 0);
  EXPECT_EQ(pic->GetPixelFormat(), pf24bit);
  ReduceBitmapColors(pic.get(), 1);
  EXPECT_EQ(pic->GetPixelFormat(), pf1bit);
}
