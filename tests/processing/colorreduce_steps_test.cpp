// Floyd-Steinberg diffusion, reduction to n colours, two-colour detection and
// row repacking, step by step against examples written out from their rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "color_fixtures.h"
#include "core/lkprocutils.h"
#include "core/lkquantizer.h"
#include "processing/lkcolorreduce.h"
#include "processing/lumerakproc.h"

namespace colorreduce_steps_test {

using namespace color_test;

// Grey levels that cross the threshold at every step, three channels apart.
TRGB Textured(Integer x, Integer y) {
  return CreateRGB(Byte((x * 37 + y * 11) % 256), Byte((x * 13 + y * 59 + 100) % 256), Byte((x * y * 7 + 3) % 256));
}

// A different colour at every pixel of a picture up to 64 x 42.
TRGB Distinct(Integer x, Integer y) { return CreateRGB(Byte(x * 4), Byte(y * 6), Byte((x + y) * 3)); }

// Serpentine error diffusion written out from its rules: 5/16 below, 7/16
// ahead, 1/16 ahead below and 3/16 behind below, the direction turning on
// every row.
std::vector<bool> DitherReference(TLKBitmap* b) {
  const Integer w = b->GetWidth(), h = b->GetHeight();
  std::vector<bool> white(static_cast<size_t>(w) * h);
  std::vector<double> cur(static_cast<size_t>(w), 0), next(static_cast<size_t>(w), 0);
  for (Integer y = 0; y < h; ++y) {
    const Integer d = y % 2 == 0 ? 1 : -1;
    std::fill(next.begin(), next.end(), 0.0);
    for (Integer i = 0; i < w; ++i) {
      const Integer c = d > 0 ? i : w - 1 - i;
      const TRGB p = b->GetPixels(c, y);
      const double v = (p.r * 21 + p.g * 71 + p.b * 8) / 100 + cur[static_cast<size_t>(c)];
      const Integer o = std::floor(v + 0.5) >= 128 ? 255 : 0;
      white[static_cast<size_t>(y) * w + c] = o == 255;
      const double err = v - o;
      next[static_cast<size_t>(c)] += err * 5 / 16;
      if (c + d >= 0 && c + d < w) {
        cur[static_cast<size_t>(c + d)] += err * 7 / 16;
        next[static_cast<size_t>(c + d)] += err / 16;
      }
      if (c - d >= 0 && c - d < w) next[static_cast<size_t>(c - d)] += err * 3 / 16;
    }
    std::swap(cur, next);
  }
  return white;
}

TEST(ColorReduceSteps, FloydSteinbergFollowsTheDiffusionRules) {
  // Grey 127 meets the rounding at the threshold on its first pixel.
  const std::function<TRGB(Integer, Integer)> grey127 = [](Integer, Integer) { return CreateRGB(127, 127, 127); };
  // On this 2x2 the lower-left pixel ends 0.08 under the threshold, with
  // 3/16 of the upper-right pixel's error the last share to reach it.
  const std::function<TRGB(Integer, Integer)> corner = [](Integer x, Integer y) {
    const Byte v = y == 0 ? (x == 0 ? 0 : 100) : (x == 0 ? 95 : 0);
    return CreateRGB(v, v, v);
  };
  for (const TPoint size : {TPoint{23, 9}, TPoint{2, 5}, TPoint{1, 4}, TPoint{5, 3}, TPoint{2, 2}}) {
    SCOPED_TRACE(std::to_string(size.X) + "x" + std::to_string(size.Y));
    TLKBitmap b(size.X, size.Y, lk24RGB);
    Paint(&b, size.X == 5 ? grey127 : size.Y == 2 ? corner : std::function<TRGB(Integer, Integer)>(Textured));
    const std::vector<bool> want = DitherReference(&b);
    _LKfsdither(&b, nullptr, nullptr);
    ASSERT_EQ(b.GetPixelFormat(), lk1g);
    for (Integer y = 0; y < size.Y; ++y)
      for (Integer x = 0; x < size.X; ++x)
        ASSERT_EQ(b.GetPixels_lk1g(x, y), want[static_cast<size_t>(y) * size.X + x]) << x << "," << y;
    if (size.Y == 2) EXPECT_FALSE(b.GetPixels_lk1g(0, 1));
  }
  // Only lk24RGB pictures are dithered.
  TLKBitmap grey(4, 4, lk8g);
  grey.Fill(200);
  _LKfsdither(&grey, nullptr, nullptr);
  EXPECT_EQ(grey.GetPixelFormat(), lk8g);
  EXPECT_EQ(grey.GetPixels_lk8(3, 3), 200);
}

// The colours a reduction gives are those of the quantiser built with no
// bound, n colours, the automatic quality and method 0; up to 1024 colours,
// at least one.
TEST(ColorReduceSteps, ReductionTakesTheQuantisersColours) {
  TLKBitmap b(40, 30, lk24RGB);
  Paint(&b, Textured);
  TLKBitmap copy;
  copy.Assign(&b);
  for (const Integer n : {200, 12}) {
    SCOPED_TRACE(n);
    b.Assign(&copy);
    std::vector<TRGB> palette(static_cast<size_t>(n)), want(static_cast<size_t>(n));
    TLKQuantizer q(&copy, want.data(), 134217727, n, -1, 0);
    std::vector<Integer> progress;
    _ConvertToEx(&b, n, palette.data(), [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
    EXPECT_EQ(palette, want);
    for (Integer y = 0; y < 30; ++y)
      for (Integer x = 0; x < 40; ++x)
        ASSERT_EQ(b.GetPixels(x, y), want[static_cast<size_t>(q.GetRGBIndex(copy.GetPixels(x, y)))]) << x << "," << y;
    ASSERT_EQ(progress.size(), 30u);
    EXPECT_EQ(progress[0], 3);  // Trunc(1 * 100 / 29.5)
    EXPECT_EQ(progress.back(), 101);
  }
  // One colour paints the whole picture with it.
  b.Assign(&copy);
  TRGB one{};
  _ConvertToEx(&b, 1, &one, nullptr, nullptr);
  std::set<TRGB> left;
  for (const TRGB& c : Pixels(&b)) left.insert(c);
  EXPECT_EQ(left, std::set<TRGB>{one});
  // The largest count still reduces; 0 and past the largest leave the picture.
  TLKBitmap wide(64, 40, lk24RGB);
  Paint(&wide, Distinct);
  TLKBitmap wideCopy;
  wideCopy.Assign(&wide);
  _ConvertToEx(&wide, kLKMaxQuantizerColors + 1, nullptr, nullptr, nullptr);
  _ConvertToEx(&wide, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(Pixels(&wide), Pixels(&wideCopy));
  _ConvertToEx(&wide, kLKMaxQuantizerColors, nullptr, nullptr, nullptr);
  left.clear();
  for (const TRGB& c : Pixels(&wide)) left.insert(c);
  EXPECT_LE(left.size(), size_t(kLKMaxQuantizerColors));
  EXPECT_NE(Pixels(&wide), Pixels(&wideCopy));
}

// The darker of the two colours becomes 0, by grey levels that differ in one
// weight's rounding; on equal grey the first colour stays 0.
TEST(ColorReduceSteps, TwoColoursOrderedByTheirGreyLevels) {
  struct Case {
    TRGB first, second;  // in the picture's order
    bool swapped;
  } cases[] = {
      {CreateRGB(0, 59, 184), CreateRGB(68, 45, 126), true},  // grey 57 then 56
      {CreateRGB(0, 0, 122), CreateRGB(38, 0, 22), false},   // both 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.first) + " " + ::testing::PrintToString(c.second));
    TLKBitmap b(3, 2, lk24RGB);
    Paint(&b, [&](Integer x, Integer y) { return (x + y) % 2 ? c.second : c.first; });
    TRGB first, second;
    std::unique_ptr<TLKBitmap> bw(_ConvertTo1bitEx(&b, first, second));
    ASSERT_TRUE(bw);
    EXPECT_EQ(first, c.swapped ? c.second : c.first);
    EXPECT_EQ(second, c.swapped ? c.first : c.second);
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 3; ++x) EXPECT_EQ(bw->GetPixels_lk1g(x, y), b.GetPixels(x, y) == second) << x << "," << y;
  }
  TRGB first, second;
  EXPECT_EQ(_ConvertTo1bitEx(nullptr, first, second), nullptr);
}

// Every pair writes its own bytes from the first pixel on and not one byte
// past the row.
TEST(ColorReduceSteps, RepackingWritesTheWholeRowAndNoMore) {
  const TRGB pal[16] = {CreateRGB(10, 20, 30), CreateRGB(40, 50, 60), CreateRGB(1, 2, 3), CreateRGB(4, 5, 6),
                        CreateRGB(7, 8, 9),    CreateRGB(11, 12, 13), CreateRGB(14, 15, 16), CreateRGB(17, 18, 19)};
  const Byte bits[] = {0x5A};                       // 0 1 0 1 1 0 1 0
  const Byte nibbles[] = {0x52, 0x71};              // 5 2 7 1
  const Byte bytes[] = {1, 0, 1, 1};
  const Byte index8[] = {7, 2, 5};
  const Byte px24[] = {1, 2, 3, 4, 5, 6};
  const Byte px32[] = {1, 2, 3, 99, 4, 5, 6, 99};
  struct Case {
    const char* name;
    const Byte* src;
    Integer sb, db;
    Word w;
    std::vector<Byte> expect;
  } cases[] = {
      {"24 -> 24", px24, 24, 24, 2, {1, 2, 3, 4, 5, 6}},
      {"32 -> 24", px32, 32, 24, 2, {1, 2, 3, 4, 5, 6}},
      {"8 -> 1", bytes, 8, 1, 4, {0xB0}},
      {"8 -> 8", index8, 8, 8, 3, {7, 2, 5}},
      {"8 -> 24", index8, 8, 24, 3, {19, 18, 17, 3, 2, 1, 13, 12, 11}},
      {"1 -> 1", bits, 1, 1, 8, {0x5A}},
      {"1 -> 4", bits, 1, 4, 3, {0x01, 0x00}},
      {"1 -> 8", bits, 1, 8, 3, {0, 1, 0}},
      {"1 -> 24", bits, 1, 24, 2, {30, 20, 10, 60, 50, 40}},
      {"4 -> 4", nibbles, 4, 4, 3, {0x52, 0x71}},
      {"4 -> 8", nibbles, 4, 8, 3, {5, 2, 7}},
      {"4 -> 24", nibbles, 4, 24, 2, {13, 12, 11, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<Byte> out(c.expect.size() + 4, 0);
    if (c.db != 4) std::fill(out.begin(), out.end(), Byte{0xEE});
    std::fill(out.begin() + static_cast<ptrdiff_t>(c.expect.size()), out.end(), Byte{0xEE});
    _ConvertXBitsToYBits(c.src, out.data(), c.sb, c.db, c.w, pal, nullptr);
    std::vector<Byte> want = c.expect;
    want.resize(want.size() + 4, 0xEE);
    EXPECT_EQ(out, want) << c.name;
  }
  // Through a quantiser of another row's colours, the first pixel's index
  // as well.
  TLKBitmap pic(3, 1, lk24RGB);
  const Byte quantised[] = {0, 0, 200, 0, 90, 0, 0, 0, 200};
  std::copy_n(quantised, 9, static_cast<Byte*>(pic.GetScanLine(0)));
  TRGB qp[4];
  TLKQuantizer q(&pic, qp, 3, 4);
  const Byte row[] = {0, 90, 0, 0, 0, 200, 0, 0, 200};
  std::vector<Byte> idx(3 + 2, 0xEE);
  _ConvertXBitsToYBits(row, idx.data(), 24, 8, 3, qp, &q);
  ASSERT_LT(idx[0], 4);
  ASSERT_LT(idx[1], 4);
  EXPECT_EQ(qp[idx[0]], CreateRGB(0, 90, 0));
  EXPECT_EQ(qp[idx[1]], CreateRGB(200, 0, 0));
  EXPECT_EQ(idx[3], 0xEE);
  std::vector<Byte> nib(2 + 2, 0);
  nib[2] = nib[3] = 0xEE;
  _ConvertXBitsToYBits(row, nib.data(), 24, 4, 3, qp, &q);
  EXPECT_EQ(nib[0], Byte(idx[0] << 4 | idx[1]));
  EXPECT_EQ(nib[2], 0xEE);
  // Without a quantiser every index is 0.
  std::vector<Byte> none(3, 0xEE);
  _ConvertXBitsToYBits(row, none.data(), 24, 8, 3, qp, nullptr);
  EXPECT_EQ(none, (std::vector<Byte>{0, 0, 0}));
}

// Fewer than three colours go to black and white (reporting per row through
// the component), three to 1024 to the quantiser's colours, more to nothing;
// the palette takes black and white where the caller gave room.
TEST(ColorReduceSteps, OperationsChooseTheirRoadByTheColourCount) {
  struct Case {
    Integer colours;
    TLKPixelFormat format;
    bool changed;
  } cases[] = {{2, lk1g, true}, {3, lk24RGB, true}, {1024, lk24RGB, true}, {1025, lk24RGB, false}};
  for (const Case& c : cases) {
    for (const bool palette : {false, true}) {
      SCOPED_TRACE(std::to_string(c.colours) + (palette ? " with a palette" : ""));
      ProcOnView s(40, 30);
      Paint(s.view.GetLKBitmap(), Distinct);
      s.before.Assign(s.view.GetLKBitmap());
      std::vector<TRGB> pal(static_cast<size_t>(c.colours) + 1, CreateRGB(7, 7, 7));
      if (palette)
        s.proc.ConvertToPalette(c.colours, pal.data(), lkThreshold);
      else
        s.proc.ConvertTo(c.colours, lkThreshold);
      TLKBitmap* b = s.view.GetLKBitmap();
      ASSERT_EQ(b->GetPixelFormat(), c.format);
      EXPECT_EQ(c.format == lk1g || Pixels(b) != Pixels(&s.before), c.changed);
      if (c.format == lk1g) {
        EXPECT_GT(std::count_if(s.ev.progress.begin(), s.ev.progress.end(), [](Integer p) { return p < 100; }), 20);
        if (palette) {
          EXPECT_EQ(pal[0], CreateRGB(0, 0, 0));
          EXPECT_EQ(pal[1], CreateRGB(255, 255, 255));
          EXPECT_EQ(pal[2], CreateRGB(7, 7, 7));
        }
      } else if (c.colours == 3) {
        std::set<TRGB> left;
        for (const TRGB& p : Pixels(b)) left.insert(p);
        EXPECT_EQ(left.size(), 3u);
      }
    }
  }
  // Black and white without a palette to fill.
  ProcOnView s(6, 4);
  s.proc.ConvertToPalette(2, nullptr, lkOrdered);
  EXPECT_EQ(s.view.GetLKBitmap()->GetPixelFormat(), lk1g);
}

// The black-and-white operations and the way back to 24 bits report every
// row, from the component.
TEST(ColorReduceSteps, BlackAndWhiteOperationsReportEachRow) {
  const std::function<void(TLumerakProc&)> operations[] = {
      [](TLumerakProc& p) { p.ConvertTo(2, lkThreshold); },
      [](TLumerakProc& p) { p.ConvertTo(1, lkOrdered); },
      [](TLumerakProc& p) { p.ConvertToBWThreshold(100); },
      [](TLumerakProc& p) { p.ConvertTo24Bit(); },  // of the picture made black and white first
  };
  for (size_t k = 0; k < std::size(operations); ++k) {
    SCOPED_TRACE(k);
    ProcOnView s(6, 12);
    if (k == 3) s.proc.ConvertToBWOrdered();
    Integer rows = 0;
    bool fromComponent = true;
    s.proc.OnProgress = [&](TObject* sender, Integer p) {
      rows += p < 100;
      fromComponent = fromComponent && sender == &s.proc;
    };
    operations[k](s.proc);
    EXPECT_GE(rows, 10);
    EXPECT_TRUE(fromComponent);
  }
}

// A system palette holds at most 256 entries, none without a colour table.
TEST(ColorReduceSteps, SystemPaletteBounds) {
  std::vector<TRGB> colours(257, CreateRGB(1, 2, 3));
  EXPECT_EQ(_CreateWinPalette(colours.data(), 257).Entries.size(), 256u);
  EXPECT_EQ(_CreateWinPalette(colours.data(), 255).Entries.size(), 255u);
  EXPECT_TRUE(_CreateWinPalette(nullptr, 5).Entries.empty());
}

}  // namespace colorreduce_steps_test
