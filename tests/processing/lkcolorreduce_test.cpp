// Colour reduction, Floyd-Steinberg, two-colour detection, row repacking,
// logical palettes and the operations of the component.
#include "processing/lkcolorreduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <set>

#include "color_fixtures.h"
#include "core/lkquantizer.h"
#include "core/lkbwconv.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"

namespace {

using namespace color_test;

TEST(ColorReduce, FewColoursKeptAndPaletteFilled) {
  for (bool file : {false, true}) {
    // Each run uses one StorageScope setting, false and then true.
    StorageScope storage(file);
    auto b = std::make_unique<TLKBitmap>(7, 5, lk24RGB);
    const TRGB colours[3] = {CreateRGB(200, 0, 0), CreateRGB(0, 90, 0), CreateRGB(5, 5, 250)};
    // The three colours repeat along diagonals, (x + y) mod 3, so all of them appear.
    Paint(b.get(), [&](Integer x, Integer y) { return colours[(x + y) % 3]; });
    TLKBitmap before;
    before.Assign(b.get());
    TRGB palette[4] = {};
    // With only 3 colours and a limit of 4, the pixels stay exactly as they were. The first three
    // palette entries hold those three colours, and the fourth is not checked.
    _ConvertToEx(b.get(), 4, palette, nullptr, nullptr);
    EXPECT_EQ(Pixels(b.get()), Pixels(&before));
    EXPECT_EQ(std::set<TRGB>(palette, palette + 3), std::set<TRGB>(colours, colours + 3));

    // Many colours to 8: at most 8 remain.
    auto many = std::make_unique<TLKBitmap>(32, 16, lk24RGB);
    Paint(many.get(), Varied);
    // Varied fills the picture with many colours, and after the reduction at most 8 distinct ones
    // may remain.
    _ConvertToEx(many.get(), 8, nullptr, nullptr, nullptr);
    std::set<TRGB> left;
    for (const TRGB& c : Pixels(many.get())) left.insert(c);
    EXPECT_LE(left.size(), 8u);
  }
}

// A picture that stays 24-bit keeps up to 1024 colours: a 300-colour
// picture survives a reduction to 1000 and fills 300 palette entries, a
// 2000-colour one keeps more than 256 and at most 1000. Grey pictures keep
// their levels however many colours are asked for.
TEST(ColorReduce, MoreThan256ColoursStay24Bit) {
  const auto distinct = [](TLKBitmap* b) {
    const std::vector<TRGB> px = Pixels(b);
    return std::set<TRGB>(px.begin(), px.end());
  };
  // Colour k of a picture of n distinct colours, none of them grey.
  const auto paint = [](TLKBitmap* b, Integer n) {
    Paint(b, [b, n](Integer x, Integer y) {
      // k runs over the pixels in row order and wraps at n. Red is k mod 256 and green is k / 256
      // x 30 + 1, so the pair (red, green) is different for each k. Worked: k = 300 gives (44, 31,
      // 92).
      const Integer k = (y * b->GetWidth() + x) % n;
      return CreateRGB(Byte(k % 256), Byte(k / 256 * 30 + 1), Byte(k * 37 % 256));
    });
  };

  TTestView view(30, 10, lk24RGB);
  // 30 x 10 = 300 pixels, so each of the 300 colours appears once, in order.
  paint(view.GetLKBitmap(), 300);
  TLKBitmap before;
  before.Assign(view.GetLKBitmap());
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  Events ev;
  ev.Attach(proc);

  std::vector<TRGB> palette(300, CreateRGB(1, 2, 3));
  // Each colour appears once, in row order, so the filled palette must equal the pixel list
  // itself. This call raises no finish event.
  proc.CalcImagePalette(palette.data(), 300);
  const std::vector<TRGB> firstSeen = Pixels(&before);
  EXPECT_EQ(palette, firstSeen) << "the exact colours in order of first appearance";
  EXPECT_EQ(ev.finished, 0);

  // 300 colours are already within 1000, so the pixels and the 24-bit format stay, while undo and
  // one finish event are still recorded.
  proc.ConvertTo(1000, lkThreshold);
  EXPECT_EQ(Pixels(view.GetLKBitmap()), Pixels(&before));
  EXPECT_EQ(view.GetLKBitmap()->GetPixelFormat(), lk24RGB);
  EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertTo 1000");
  EXPECT_EQ(ev.finished, 1);

  std::fill(palette.begin(), palette.end(), CreateRGB(1, 2, 3));
  proc.ConvertToPalette(300, palette.data(), lkThreshold);
  EXPECT_EQ(Pixels(view.GetLKBitmap()), Pixels(&before));
  // Every one of the 300 entries is overwritten with a distinct colour, so none of the (1, 2, 3)
  // prefill survives.
  EXPECT_EQ(std::set<TRGB>(palette.begin(), palette.end()).size(), 300u);

  // 2000 colours: the network keeps far more than a palette picture could.
  TTestView many(50, 40, lk24RGB);
  // 50 x 40 = 2000 pixels, which gives each of the 2000 colours exactly once.
  paint(many.GetLKBitmap(), 2000);
  ASSERT_EQ(distinct(many.GetLKBitmap()).size(), 2000u);
  proc.SetAttachedLumerak(&many);
  proc.ConvertTo(1000, lkThreshold);
  const size_t kept = distinct(many.GetLKBitmap()).size();
  EXPECT_LE(kept, 1000u);
  // More than 256 colours kept shows that the result was not forced into a palette format.
  EXPECT_GT(kept, 256u);
  // Every entry the routine fills is written.
  TLKBitmap again;
  again.Allocate(50, 40, lk24RGB);
  paint(&again, 2000);
  // The (1, 2, 3) prefill shows which entries were written. Every colour left in the picture must
  // be found among the entries.
  std::vector<TRGB> big(1000, CreateRGB(1, 2, 3));
  _ConvertToEx(&again, 1000, big.data(), nullptr, nullptr);
  EXPECT_GT(std::set<TRGB>(big.begin(), big.end()).size(), 256u);
  for (const TRGB& c : distinct(&again)) EXPECT_TRUE(std::find(big.begin(), big.end(), c) != big.end()) << c;
  // More than the limit: nothing.
  TLKBitmap copy;
  copy.Assign(&again);
  // 1025 is over the 1024 limit, so the pixels stay unchanged.
  _ConvertToEx(&again, 1025, nullptr, nullptr, nullptr);
  EXPECT_EQ(Pixels(&again), Pixels(&copy));

  // 256 grey levels asked down to 1000 colours all stay.
  TLKBitmap grey(256, 1, lk24RGB);
  Paint(&grey, [](Integer x, Integer) { return CreateRGB(Byte(x), Byte(x), Byte(x)); });
  copy.Assign(&grey);
  // All 256 grey levels remain, even though 1000 colours were asked for.
  _ConvertToEx(&grey, 1000, nullptr, nullptr, nullptr);
  EXPECT_EQ(Pixels(&grey), Pixels(&copy));
}

TEST(ColorReduce, FloydSteinbergWorkedValues) {
  auto b = Uniform(4, 3, CreateRGB(128, 128, 128));
  std::vector<Integer> progress;
  // Three rows give progress 0, 33 and 66, and the result is a 1-bit picture.
  _LKfsdither(b.get(), [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
  ASSERT_EQ(b->GetPixelFormat(), lk1g);
  EXPECT_TRUE(b->GetPixels_lk1g(0, 0));   // 128 >= 128
  // The first pixel becomes white and leaves error 128 - 255 = -127. Seven sixteenths of it is
  // carried right, leaving 72.4375, which falls below 128 and turns black.
  EXPECT_FALSE(b->GetPixels_lk1g(1, 0));  // 128 - 127 * 7 / 16 = 72.4375
  EXPECT_EQ(progress, (std::vector<Integer>{0, 33, 66}));
  // Grey 128 keeps half the pixels white.
  auto big = Uniform(16, 16, CreateRGB(128, 128, 128));
  _LKfsdither(big.get(), nullptr, nullptr);
  Integer white = 0;
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < 16; ++x) white += big->GetPixels_lk1g(x, y);
  // Of 16 x 16 = 256 pixels, the white count must be within 3 of half.
  EXPECT_NEAR(white, 128, 3);
}

TEST(ColorReduce, TwoColourDetection) {
  auto b = std::make_unique<TLKBitmap>(5, 2, lk24RGB);
  Paint(b.get(), [](Integer x, Integer) { return x % 2 ? CreateRGB(0, 0, 0) : CreateRGB(255, 255, 255); });
  TRGB first, second;
  // White columns are the even x. After the swap the darker colour is `first`, and true bits mark
  // the `second` colour.
  std::unique_ptr<TLKBitmap> bw(_ConvertTo1bitEx(b.get(), first, second));
  ASSERT_TRUE(bw);
  EXPECT_EQ(first, CreateRGB(0, 0, 0));  // the darker is 0 after the swap
  EXPECT_EQ(second, CreateRGB(255, 255, 255));
  for (Integer x = 0; x < 5; ++x) EXPECT_EQ(bw->GetPixels_lk1g(x, 1), x % 2 == 0) << x;
  auto one = Uniform(3, 3, CreateRGB(9, 9, 9));
  // A picture of one colour, or of three colours after the pixel change below, gives a null
  // picture.
  EXPECT_EQ(_ConvertTo1bitEx(one.get(), first, second), nullptr);
  b->SetPixels_lk24RGB(4, 1, CreateRGB(1, 2, 3));
  EXPECT_EQ(_ConvertTo1bitEx(b.get(), first, second), nullptr);
  // Another format is read through its colours.
  TLKBitmap grey(3, 1, lk8g);
  // A grey picture works through its colours: level 10 is the darker `first`, and the 200 pixels
  // are true.
  grey.SetPixels_lk8(0, 0, 200), grey.SetPixels_lk8(1, 0, 10), grey.SetPixels_lk8(2, 0, 200);
  std::unique_ptr<TLKBitmap> g(_ConvertTo1bitEx(&grey, first, second));
  ASSERT_TRUE(g);
  EXPECT_EQ(first, CreateRGB(10, 10, 10));
  EXPECT_TRUE(g->GetPixels_lk1g(0, 0));
}

TEST(ColorReduce, RowRepacking) {
  const TRGB pal[4] = {CreateRGB(0, 0, 0), CreateRGB(255, 255, 255), CreateRGB(1, 2, 3), CreateRGB(4, 5, 6)};
  // Two bytes hold nine 1-bit pixels, most significant bit first.
  const Byte bits[] = {0xA5, 0x80};  // 1 0 1 0 0 1 0 1 | 1
  const Byte bytes[] = {0, 1, 1, 0, 1, 0, 1, 1};
  const Byte nibbles[] = {0x23, 0x10, 0x30};
  const Byte index8[] = {3, 2};
  const Byte px32[] = {1, 2, 3, 99, 4, 5, 6, 99};
  struct Case {
    const char* name;
    const Byte* src;
    Integer sb, db;
    Word w;
    std::vector<Byte> expect;
    Integer result;
  } cases[] = {
      {"1 -> 8", bits, 1, 8, 9, {1, 0, 1, 0, 0, 1, 0, 1, 1}, 9},
      {"1 -> 4", bits, 1, 4, 3, {0x10, 0x10}, 2},
      {"1 -> 1", bits, 1, 1, 9, {0xA5, 0x80}, 2},
      {"1 -> 24", bits, 1, 24, 2, {255, 255, 255, 0, 0, 0}, 6},
      {"8 -> 1", bytes, 8, 1, 5, {0x68}, 1},
      {"8 -> 1, whole byte", bytes, 8, 1, 8, {0x6B}, 1},
      {"8 -> 24", index8, 8, 24, 2, {6, 5, 4, 3, 2, 1}, 6},
      {"4 -> 8", nibbles, 4, 8, 5, {2, 3, 1, 0, 3}, 5},
      {"4 -> 24", nibbles, 4, 24, 2, {3, 2, 1, 6, 5, 4}, 6},
      {"4 -> 4", nibbles, 4, 4, 3, {0x23, 0x10}, 2},
      {"4 -> 4, even width", nibbles, 4, 4, 2, {0x23}, 1},
      {"32 -> 24", px32, 32, 24, 2, {1, 2, 3, 4, 5, 6}, 6},
      {"unknown pair", bits, 16, 8, 3, {0, 0, 0}, 3},
      {"unknown destination", bits, 1, 2, 3, {0}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Byte> out(c.expect.size(), 0);
    EXPECT_EQ(_ConvertXBitsToYBits(c.src, out.data(), c.sb, c.db, c.w, pal, nullptr), c.result) << c.name;
    EXPECT_EQ(out, c.expect) << c.name;
  }
  // 24 -> 8 and 24 -> 4 through a quantiser of the row's own colours.
  TLKBitmap pic(3, 1, lk24RGB);
  // Bytes are stored blue, green, red, so the row holds red 200, green 90 and red 200 again.
  const Byte row[] = {0, 0, 200, 0, 90, 0, 0, 0, 200};
  std::copy_n(row, 9, static_cast<Byte*>(pic.GetScanLine(0)));
  TRGB qp[4];
  TLKQuantizer q(&pic, qp, 3, 4);
  std::vector<Byte> idx(3), nib(2, 0);
  // Equal source colours map to equal indices.
  EXPECT_EQ(_ConvertXBitsToYBits(row, idx.data(), 24, 8, 3, qp, &q), 3);
  EXPECT_EQ(qp[idx[0]], CreateRGB(200, 0, 0));
  EXPECT_EQ(qp[idx[1]], CreateRGB(0, 90, 0));
  EXPECT_EQ(idx[2], idx[0]);
  // Two 4-bit indices go in each byte, the first in the high nibble, so 3 pixels fill 2 bytes and
  // the last low nibble stays 0.
  EXPECT_EQ(_ConvertXBitsToYBits(row, nib.data(), 24, 4, 3, qp, &q), 2);
  EXPECT_EQ(nib[0], Byte(idx[0] << 4 | idx[1]));
  EXPECT_EQ(nib[1], Byte(idx[2] << 4));
}

TEST(ColorReduce, LogicalPalette) {
  std::vector<TRGB> many(300, CreateRGB(1, 2, 3));
  const TLKLogPalette p = _CreateWinPalette(many.data(), 300);
  EXPECT_EQ(p.Version, 0x300);
  // 300 entries are cut to 256, and entry 255 still carries the colour.
  ASSERT_EQ(p.Entries.size(), 256u);
  EXPECT_EQ(p.Entries[255].Red, 1);
  EXPECT_EQ(p.Entries[255].Blue, 3);
  // A negative count gives no entries.
  EXPECT_TRUE(_CreateWinPalette(many.data(), -1).Entries.empty());
}

TEST(ColorReduce, Operations) {
  ProcOnView s(6, 4);
  auto& [view, before, proc, ev] = s;
  // 2000 is beyond 1024, so the pixels stay the same while undo and one finish event are still
  // recorded.
  proc.ConvertTo(2000, lkThreshold);  // beyond 1024: only undo and events
  EXPECT_EQ(Pixels(view.GetLKBitmap()), Pixels(&before));
  EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertTo 2000");
  EXPECT_EQ(ev.finished, 1);

  // Two colours by the mean threshold, as the routine gives it.
  TLKBitmap expected;
  TProgressRec none;
  // -1 asks the routine for its mean threshold, as the comment above says. The component's result
  // must match it pixel by pixel.
  _ConvertToBWThresholdEx(&before, &expected, -1, none);
  proc.ConvertTo(2, lkThreshold);
  ASSERT_EQ(view.GetLKBitmap()->GetPixelFormat(), lk1g);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 6; ++x)
      EXPECT_EQ(view.GetLKBitmap()->GetPixels_lk1g(x, y), expected.GetPixels_lk1g(x, y));

  // Back to 24 bits; nothing for a picture that is already 24-bit.
  proc.ConvertTo24Bit();
  EXPECT_EQ(view.GetLKBitmap()->GetPixelFormat(), lk24RGB);
  EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertTo24Bit");
  ev.finished = 0;
  // The second call finds a 24-bit picture and raises no finish event.
  proc.ConvertTo24Bit();
  EXPECT_EQ(ev.finished, 0);

  // One colour asked for: only the first palette entry is written.
  TRGB pal[2] = {CreateRGB(7, 7, 7), CreateRGB(8, 8, 8)};
  proc.ConvertToPalette(1, pal, lkOrdered);
  // Only entry 0 is written, and it becomes black; entry 1 keeps its (8, 8, 8). A count of 0
  // raises no finish event.
  EXPECT_EQ(pal[0], CreateRGB(0, 0, 0));
  EXPECT_EQ(pal[1], CreateRGB(8, 8, 8));
  EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertToPalette");
  ev.finished = 0;
  proc.ConvertToPalette(0, pal, lkOrdered);
  EXPECT_EQ(ev.finished, 0);

  proc.ConvertToBW_FloydSteinberg();
  EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertToBW_FloyedSteinberg");
  EXPECT_EQ(view.GetLKBitmap()->GetPixelFormat(), lk1g);
}

// The two black-and-white operations give what their routines give, each
// with its undo caption.
TEST(ColorReduce, BlackAndWhiteOperations) {
  struct Row {
    const char* Caption;
    std::function<void(TLumerakProc&)> Op;
    std::function<void(TLKBitmap*, TLKBitmap*)> Routine;
  } rows[] = {
      {"ConvertToBWOrdered", [](TLumerakProc& p) { p.ConvertToBWOrdered(); },
       [](TLKBitmap* b, TLKBitmap*) {
         TProgressRec none;
         _ConvertToBWOrdered(b, none);
       }},
      {"ConvertToBWThreshold 100", [](TLumerakProc& p) { p.ConvertToBWThreshold(100); },
       [](TLKBitmap* b, TLKBitmap*) {
         TProgressRec none;
         _ConvertToBWThreshold(b, 100, none);
       }},
  };
  for (const Row& r : rows) {
    ProcOnView s(9, 7);
    auto& [view, before, proc, ev] = s;
    TLKBitmap expected;
    expected.Assign(&before);
    // The routine runs on a copy of `before`, which gives the pixels the component must reproduce.
    r.Routine(&expected, nullptr);
    ASSERT_EQ(expected.GetPixelFormat(), lk1g);
    r.Op(proc);
    EXPECT_EQ(proc.GetUndoCaptions(0), r.Caption);
    EXPECT_EQ(ev.finished, 1) << r.Caption;
    ASSERT_EQ(view.GetLKBitmap()->GetPixelFormat(), lk1g) << r.Caption;
    for (Integer y = 0; y < 7; ++y)
      for (Integer x = 0; x < 9; ++x)
        EXPECT_EQ(view.GetLKBitmap()->GetPixels_lk1g(x, y), expected.GetPixels_lk1g(x, y)) << r.Caption;
  }
}

}  // namespace
