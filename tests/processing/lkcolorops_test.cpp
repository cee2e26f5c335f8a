// Negatives in every format, grey, colour ranges, transparency, merging and
// channel pictures.
#include "processing/lkcolorops.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "color_fixtures.h"
#include "core/lkioglobals.h"
#include "core/lkcolorconv.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"

namespace {

using namespace color_test;

// Concatenates only the bytes each row actually uses, (width x bits + 7) / 8, so comparisons
// ignore any alignment bytes after a row. For example, 7 pixels at 1 bit give 1 byte and 7 pixels
// at 48 bits give 42.
std::vector<Byte> Rows(TLKBitmap* b) {
  std::vector<Byte> v;
  const Integer bytes = (b->GetWidth() * b->GetBitCount() + 7) / 8;
  for (Integer y = 0; y < b->GetHeight(); ++y) {
    const Byte* r = static_cast<const Byte*>(b->GetScanLine(y));
    v.insert(v.end(), r, r + bytes);
  }
  return v;
}

TEST(Negative, TwiceRestoresTheExactFormats) {
  // Each check runs once for each StorageScope setting, false and then true.
  for (bool file : {false, true}) {
    StorageScope storage(file);
    // Width 7 is not a multiple of 8, so the 1-bit rows end in a byte that is only partly used.
    for (TLKPixelFormat f : {lk1g, lk8g, lk16g, lk24RGB, lk48RGB}) {
      TLKBitmap b(7, 3, f);
      FillDistinct(&b);
      const std::vector<Byte> before = Rows(&b);
      // The inequality check matters: a negative that did nothing would still pass the round trip
      // to the original bytes.
      _Negative(&b, 0, 0, 7, 3, nullptr, nullptr);
      EXPECT_NE(Rows(&b), before) << int(f);
      _Negative(&b, 0, 0, 7, 3, nullptr, nullptr);
      EXPECT_EQ(Rows(&b), before) << int(f);
    }
  }
}

// Worked values: 16-bit 0 becomes 65535, and {1000, 0, 65535} becomes {64535, 65535, 0}. Float
// 0.25 becomes 0.75, which is 1 - v. CMYK is inverted through its RGB colour.
TEST(Negative, ValuesPerFormat) {
  TLKBitmap g16(2, 2, lk16g);
  g16.Fill(0);
  TLKBitmap g48(2, 2, lk48RGB);
  g48.SetPixels_lk48RGB(1, 1, TRGB48{1000, 0, 65535});
  TLKBitmap f32(2, 2, lk32f);
  f32.SetPixels_lk32f(1, 1, 0.25f);
  TLKBitmap cmyk(2, 2, lkCMYK);
  cmyk.SetPixels_lkCMYK(1, 1, LKRGB2CMYK(CreateRGB(200, 100, 0)));
  TLKBitmap* all[] = {&g16, &g48, &f32, &cmyk};
  for (TLKBitmap* b : all) _Negative(b, 0, 0, 2, 2, nullptr, nullptr);
  EXPECT_EQ(g16.GetPixels_lk16g(0, 0), 65535);
  EXPECT_EQ(g48.GetPixels_lk48RGB(1, 1), (TRGB48{64535, 65535, 0}));
  EXPECT_FLOAT_EQ(f32.GetPixels_lk32f(1, 1), 0.75f);
  // The expectation starts from the round-tripped RGB colour, not from 200, 100, 0. Each channel
  // is turned into 255 - c and then converted back to CMYK.
  const TRGB through = LKCMYK2RGB(LKRGB2CMYK(CreateRGB(200, 100, 0)));
  EXPECT_EQ(cmyk.GetPixels_lkCMYK(1, 1),
            LKRGB2CMYK(CreateRGB(Byte(255 - through.r), Byte(255 - through.g), Byte(255 - through.b))));

  // lk1g: only the bits of the rectangle, across a byte boundary.
  TLKBitmap bw(20, 1, lk1g);
  bw.Fill(0);
  // The rectangle runs from left 5 up to, but not including, right 18. It covers pixels 5..17,
  // which spread over bytes 0, 1 and 2, while pixels 0..4 and 18..19 keep their 0.
  _Negative(&bw, 5, 0, 18, 1, nullptr, nullptr);
  for (Integer x = 0; x < 20; ++x) EXPECT_EQ(bw.GetPixels_lk1g(x, 0), x >= 5 && x < 18) << x;
}

// On a palette picture the palette entries are inverted, for example (10, 20, 30) to (245, 235,
// 225), and the index bytes stay as they were.
TEST(Negative, PaletteChangesNotIndicesEvenWithASelection) {
  TTestView view(4, 4, lk8p);
  TLKBitmap* b = view.GetLKBitmap();
  b->SetPalette(0, CreateRGB(10, 20, 30));
  b->SetPalette(1, CreateRGB(200, 0, 255));
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 4; ++x) b->SetPixels_lk8(x, y, Byte((x + y) & 1));
  const std::vector<Byte> indices = Rows(b);
  // A selection is set, and still the whole palette changes and no index is touched.
  view.SelectRect(1, 1, 2, 2);
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  proc.Negative();
  EXPECT_EQ(b->GetPalette(0), CreateRGB(245, 235, 225));
  EXPECT_EQ(b->GetPalette(1), CreateRGB(55, 255, 0));
  EXPECT_EQ(Rows(b), indices);
  EXPECT_EQ(proc.GetUndoCaptions(0), "Negative");
}

TEST(Negative, WholeRowsOfOneBitPictures) {
  // Rows of an odd byte count: every byte is inverted, the last one too.
  TLKBitmap bw(17, 2, lk1g);
  bw.SetBitAlignment(8);
  // Width 17 at 1 bit with 8-bit alignment needs ceil(17 / 8) = 3 bytes per row; pixel 16 lies
  // alone in the third byte.
  ASSERT_EQ(bw.GetRowLen(), 3);
  bw.Fill(0);
  _Negative1BitEx(&bw);
  // Row 1 is checked up to pixel 16, which shows that the second row's last, partly used byte was
  // inverted too.
  for (Integer x = 0; x < 17; ++x) EXPECT_TRUE(bw.GetPixels_lk1g(x, 1)) << x;
  Byte buf[3] = {0x0F, 0, 0xFF};
  // Every byte is complemented: 0x0F becomes 0xF0, 0 becomes 0xFF and 0xFF becomes 0.
  _NegativeBuffer(buf, 3);
  EXPECT_EQ((std::vector<Byte>(buf, buf + 3)), (std::vector<Byte>{0xF0, 0xFF, 0}));
}

TEST(ColorOps, GreyRangesAndTransparency) {
  auto b = std::make_unique<TLKBitmap>(3, 2, lk24RGB);
  Paint(b.get(), [](Integer x, Integer) { return x == 0 ? CreateRGB(10, 20, 30) : CreateRGB(10, 20, 31); });
  // Only column 0 is exactly (10, 20, 30), inside the range from that colour to itself, so it
  // becomes (1, 1, 1). The columns with blue 31 fall outside the range and stay.
  _CastColorRange(b.get(), CreateRGB(10, 20, 30), CreateRGB(10, 20, 30), CreateRGB(1, 1, 1), 0, 0, 3, 2, nullptr,
                  nullptr);
  EXPECT_EQ(b->GetPixels_lk24RGB(0, 1), CreateRGB(1, 1, 1));
  EXPECT_EQ(b->GetPixels_lk24RGB(1, 1), CreateRGB(10, 20, 31));
  // The rectangle starts at x = 1, so column 0 keeps its (1, 1, 1).
  _ConvertToGray(b.get(), 1, 0, 3, 2, nullptr, nullptr);
  // Weights 21, 71 and 8 with integer division: (210 + 1420 + 248) / 100 = 1878 / 100 = 18.
  const Byte g = Byte((10 * 21 + 20 * 71 + 31 * 8) / 100);
  EXPECT_EQ(b->GetPixels_lk24RGB(2, 0), CreateRGB(g, g, g));
  // With the range 0..5 on each channel, column 0 (1, 1, 1) gets alpha 40. Column 1, grey 18, is
  // out of range and keeps 255.
  _SetTransparentColors(b.get(), 0, 0, 3, 2, CreateRGB(0, 0, 0), CreateRGB(5, 5, 5), 40, nullptr, nullptr);
  EXPECT_EQ(b->GetAlpha(0, 0), 40);
  EXPECT_EQ(b->GetAlpha(1, 0), 255);
  EXPECT_FALSE(b->GetAlphaChannel()->GetFull());

  // lk1g: a lower red of 0 makes the black pixels transparent, whatever the
  // upper colour.
  TLKBitmap bw(4, 1, lk1g);
  bw.Fill(0);
  bw.SetPixels_lk1g(2, 0, true);
  // Pixel 2 is white and keeps alpha 255, while black pixels 0, 1 and 3 get alpha 0.
  _SetTransparentColors(&bw, 0, 0, 4, 1, CreateRGB(0, 9, 9), CreateRGB(0, 0, 0), 0, nullptr, nullptr);
  EXPECT_EQ(bw.GetAlpha(0, 0), 0);
  EXPECT_EQ(bw.GetAlpha(2, 0), 255);

  // ConvertToGray on lk8g: unchanged, but undo and the finishing event.
  TTestView grey(3, 3, lk8g);
  grey.GetLKBitmap()->Fill(9);
  TLumerakProc proc;
  proc.SetAttachedLumerak(&grey);
  Events ev;
  ev.Attach(proc);
  // The picture is already grey, so its format stays lk8g. An undo entry and exactly one finish
  // event are still recorded.
  proc.ConvertToGray();
  EXPECT_EQ(grey.GetLKBitmap()->GetPixelFormat(), lk8g);
  EXPECT_EQ(proc.GetUndoCaptions(0), "ConvertToGray");
  EXPECT_EQ(ev.finished, 1);
}

TEST(ColorOps, Merge) {
  for (bool file : {false, true}) {
    StorageScope storage(file);
    TTestView view(4, 4, lk24RGB);
    Paint(view.GetLKBitmap(), [](Integer, Integer) { return CreateRGB(255, 255, 255); });
    // The white target is 4x4 24-bit, and the merged picture is a 2x2 grey one.
    TLKBitmap black(2, 2, lk8g);  // another format and size: converted and stretched
    black.Fill(0);
    TLumerakProc proc;
    proc.SetAttachedLumerak(&view);
    Events ev;
    ev.Attach(proc);
    proc.MergeLKBitmap(&black, 50);
    // 255 x 50 + 0 x 50 = 12750, and 12750 / 100 = 127.5, which rounds half to even and gives 128.
    EXPECT_EQ(view.GetLKBitmap()->GetPixels_lk24RGB(3, 3), CreateRGB(128, 128, 128));  // 127.5 to even
    EXPECT_EQ(proc.GetUndoCaptions(0), "Merge 50");
    // The merged source keeps its own format, so the conversion does not alter the caller's
    // bitmap.
    EXPECT_EQ(black.GetPixelFormat(), lk8g);
    // The percent is the target's weight, so 100 keeps the current 128 and 0 takes the black
    // source completely.
    proc.MergeLKBitmap(&black, 100);
    EXPECT_EQ(view.GetLKBitmap()->GetPixels_lk24RGB(0, 0), CreateRGB(128, 128, 128));
    proc.MergeLKBitmap(&black, 0);
    EXPECT_EQ(view.GetLKBitmap()->GetPixels_lk24RGB(0, 0), CreateRGB(0, 0, 0));
    // Merge of a class-library bitmap finishes twice.
    TBitmap other;
    other.SetPixelFormat(pf24bit);
    other.SetSize(1, 1);
    ev.finished = 0;
    // A TBitmap merge reports two finish events, so the counter is reset to 0 just before the
    // call.
    proc.Merge(&other, 100);
    EXPECT_EQ(ev.finished, 2);
  }
}

// Every (percent, target, other) case, percents a little past 0..100
// included (clamped), against the exact quotient (target x
// p + other x (100 - p)) / 100, halves to even: percent 1, target 32 and
// other 82 is exactly 81.5 and gives 82, where a sum of two rounded
// products gives 81.
TEST(ColorOps, MergeRoundsExactHalvesToEven) {
  // Target level equals x and other level equals y, so the 256x256 pixels cover every pair of
  // target and other levels once.
  TLKBitmap target(256, 256, lk24RGB), other(256, 256, lk24RGB);
  Paint(&target, [](Integer x, Integer) { return CreateRGB(Byte(x), Byte(x), Byte(x)); });
  Paint(&other, [](Integer, Integer y) { return CreateRGB(Byte(y), Byte(y), Byte(y)); });
  // Doubling the numerator keeps the half-way test in integers: twice / 200 is the floor, and the
  // remainder over 200 decides rounding. Worked: t 32, o 82, p 1 gives twice = 2 x (32 + 8118) =
  // 16300 and k = 81. Then over = 100, an exact half with k odd, so k becomes 82.
  const auto exact = [](Int64 t, Int64 o, Int64 p) -> Integer {
    const Int64 twice = 2 * (t * p + o * (100 - p));  // twice the quotient, times 100
    Int64 k = twice / 200;
    // C++ division truncates toward zero. When p is outside 0..100 the numerator can be negative,
    // for example t 255, o 0, p -20 gives -10200. This step moves k down to the floor.
    if (twice < k * 200) --k;
    const Int64 over = twice - k * 200;  // 0..199: above the half when > 100
    if (over > 100 || (over == 100 && k % 2 != 0)) ++k;
    // The result is clamped to the byte range that a channel can hold.
    return static_cast<Integer>(std::clamp<Int64>(k, 0, 255));
  };
  Integer mismatches = 0;
  for (Integer p = -20; p <= 120; ++p) {
    TLKBitmap work;
    // A fresh copy of the target is made for each percent, so merges do not pile up from one
    // percent to the next.
    work.Assign(&target);
    _Merge(&work, &other, p, 0, 0, 256, 256, nullptr, nullptr);
    for (Integer y = 0; y < 256; ++y) {
      const Byte* row = static_cast<const Byte*>(work.GetScanLine(y));
      for (Integer x = 0; x < 256; ++x)
        for (Integer c = 0; c < 3; ++c)
          if (row[x * 3 + c] != exact(x, y, p) && ++mismatches <= 5)
            ADD_FAILURE() << "percent " << p << ", target " << x << ", other " << y << ": "
                          << Integer(row[x * 3 + c]) << " instead of " << exact(x, y, p);
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(exact(32, 82, 1), 82);
}

// The routines called on a rectangle of their own: merge blends only the
// rectangle with the other picture stretched to it; the transparency method
// writes alpha only under the selection; the class-library negative inverts
// every pixel of a 1-bit row.
TEST(ColorOps, RectangleMergeSelectedTransparencyAndClassLibraryNegative) {
  TLKBitmap target(4, 4, lk24RGB);
  Paint(&target, [](Integer, Integer) { return CreateRGB(255, 255, 255); });
  TLKBitmap other(1, 1, lk24RGB);
  Paint(&other, [](Integer, Integer) { return CreateRGB(0, 100, 200); });
  std::vector<Integer> progress;
  // The 1x1 other picture is stretched over rectangle (1, 1)-(3, 3). That covers pixels 1..2 in
  // both x and y; the rest stays white.
  _Merge(&target, &other, 25, 1, 1, 3, 3, [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
  // 255 x 0.25 + other x 0.75, to the nearest: 63.75, 138.75, 213.75.
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(target.GetPixels_lk24RGB(x, y), inside ? CreateRGB(64, 139, 214) : CreateRGB(255, 255, 255))
          << x << "," << y;
    }
  // The progress callback receives exactly 66 and 133 for this two-row rectangle.
  EXPECT_EQ(progress, (std::vector<Integer>{66, 133}));
  // Left and right are both 3, so the rectangle has no columns and pixel (3, 3) stays white.
  _Merge(&target, &other, 50, 3, 3, 3, 4, nullptr, nullptr);  // empty rectangle
  EXPECT_EQ(target.GetPixels_lk24RGB(3, 3), CreateRGB(255, 255, 255));

  TTestView view(4, 3, lk24RGB);
  Paint(view.GetLKBitmap(), [](Integer x, Integer) { return x < 2 ? CreateRGB(10, 20, 30) : CreateRGB(90, 90, 90); });
  view.SelectRect(1, 0, 3, 1);
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  proc.SetTransparentColors(CreateRGB(0, 0, 0), CreateRGB(50, 50, 50), 7);
  EXPECT_EQ(proc.GetUndoCaptions(0), "SetTransparentColors");
  TLKBitmap* b = view.GetLKBitmap();
  ASSERT_TRUE(b->GetHasAlphaChannel());
  // Pixel (1, 0) is (10, 20, 30): it lies inside 0..50 on every channel and inside the selection,
  // so it gets alpha 7.
  EXPECT_EQ(b->GetAlpha(1, 0), 7);    // in range and selected
  EXPECT_EQ(b->GetAlpha(0, 0), 255);  // in range, not selected
  EXPECT_EQ(b->GetAlpha(1, 2), 255);  // in range, below the selection
  EXPECT_EQ(b->GetAlpha(2, 1), 255);  // selected, out of range
  EXPECT_FALSE(b->GetAlphaChannel()->GetFull());

  TBitmap bw;
  bw.SetPixelFormat(pf1bit);
  // Nine 1-bit pixels take two bytes per row, and the ninth pixel is the high bit of the second
  // byte.
  bw.SetSize(9, 2);
  for (Integer y = 0; y < 2; ++y) {
    Byte* row = static_cast<Byte*>(bw.ScanLine(y));
    row[0] = 0xF0;
    row[1] = 0x00;
  }
  // 0xF0 becomes 0x0F and 0x00 becomes 0xFF, which sets bit 0x80 for pixel 9.
  _Negative1Bit(&bw);
  for (Integer y = 0; y < 2; ++y) {
    const Byte* row = static_cast<const Byte*>(bw.ScanLine(y));
    EXPECT_EQ(row[0], 0x0F);
    EXPECT_EQ(row[1] & 0x80, 0x80);  // the ninth pixel too
  }
  TBitmap colour;
  colour.SetPixelFormat(pf24bit);
  colour.SetSize(1, 1);
  static_cast<Byte*>(colour.ScanLine(0))[0] = 5;
  _Negative1Bit(&colour);  // not 1-bit: untouched
  EXPECT_EQ(static_cast<const Byte*>(colour.ScanLine(0))[0], 5);
}

// The component's channel methods: the routine's pictures of the whole
// picture (a selection plays no part), no undo entry, progress per row
// with the component as sender, one finish event each.
TEST(ColorOps, ChannelPictureMethods) {
  // The structured binding unpacks the view, the `before` copy of the picture, the component and
  // the event counter from one fixture.
  ProcOnView s(5, 4);
  auto& [view, before, proc, ev] = s;
  // This selection is 2 pixels wide, so the width-5 check in `same` shows the output covers the
  // whole picture.
  view.SelectRect(1, 1, 3, 3);
  TObject* sender = nullptr;
  // The handler records the sender and every progress value, which lets the test check both after
  // each method.
  proc.OnProgress = [&sender, &ev = ev](TObject* from, Integer p) {
    sender = from;
    ev.progress.push_back(p);
  };
  // The wanted pictures come from the routines called directly on the untouched copy `before`.
  const auto same = [](TLKBitmap* a, TLKBitmap* b) {
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetWidth(), 5);
    EXPECT_EQ(Pixels(a), Pixels(b));
  };
  for (Integer method = 0; method < 4; ++method) {
    SCOPED_TRACE(method);
    ev.progress.clear();
    ev.finished = 0;
    sender = nullptr;
    switch (method) {
      case 0: {
        std::unique_ptr<TLKBitmap> got(proc.GetRGBChannel(1)), want(_GetRGBChannel(&before, 1, nullptr, nullptr));
        same(got.get(), want.get());
        break;
      }
      case 1: {
        std::unique_ptr<TLKBitmap> got(proc.GetHSVChannel(0)), want(_GetHSVChannel(&before, 0, nullptr, nullptr));
        same(got.get(), want.get());
        break;
      }
      case 2: {
        TLKBitmap r, g, b, wr, wg, wb;
        proc.GetRGBChannelAll(&r, &g, &b);
        _GetRGBChannelAll(&before, &wr, &wg, &wb, nullptr, nullptr);
        same(&r, &wr);
        same(&g, &wg);
        same(&b, &wb);
        break;
      }
      default: {
        TLKBitmap h, sat, v, wh, ws, wv;
        proc.GetHSVChannelAll(&h, &sat, &v);
        _GetHSVChannelAll(&before, &wh, &ws, &wv, nullptr, nullptr);
        same(&h, &wh);
        same(&sat, &ws);
        same(&v, &wv);
        break;
      }
    }
    // Four rows give 0, 25, 50 and 75, and the finish adds 100.
    EXPECT_EQ(ev.progress, (std::vector<Integer>{0, 25, 50, 75, 100}));  // the finish reports 100
    EXPECT_EQ(sender, &proc);
    EXPECT_EQ(ev.finished, 1);
    // These methods only read the picture: no undo entry is added, and the attached picture stays
    // equal to `before`.
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(Pixels(view.GetLKBitmap()), Pixels(&before));
  }
}

TEST(ColorOps, ChannelPictures) {
  auto b = std::make_unique<TLKBitmap>(3, 2, lk24RGB);
  Paint(b.get(), [](Integer x, Integer y) { return CreateRGB(Byte(200 + x), Byte(100 + y), Byte(x * 50)); });
  const struct {
    Integer channel;
    std::function<Byte(TRGB)> expect;
  } rgb[] = {{0, [](TRGB c) { return c.b; }}, {1, [](TRGB c) { return c.g; }}, {2, [](TRGB c) { return c.r; }},
             {7, [](TRGB c) { return c.r; }}};
  for (const auto& c : rgb) {
    std::unique_ptr<TLKBitmap> out(_GetRGBChannel(b.get(), c.channel, nullptr, nullptr));
    ASSERT_TRUE(out);
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 3; ++x) {
        const Byte v = c.expect(b->GetPixels_lk24RGB(x, y));
        // Each channel picture is 24-bit grey, with the chosen channel's value copied into all
        // three components.
        EXPECT_EQ(out->GetPixels_lk24RGB(x, y), CreateRGB(v, v, v)) << c.channel;
      }
  }
  TLKBitmap h, s, v, r, g, bl;
  _GetHSVChannelAll(b.get(), &h, &s, &v, nullptr, nullptr);
  _GetRGBChannelAll(b.get(), &r, &g, &bl, nullptr, nullptr);
  // Each single HSV channel must match the matching picture from the call that produces all three
  // at once.
  for (Integer ch = 0; ch < 3; ++ch) {
    std::unique_ptr<TLKBitmap> one(_GetHSVChannel(b.get(), ch, nullptr, nullptr));
    EXPECT_EQ(Pixels(one.get()), Pixels(ch == 0 ? &h : ch == 1 ? &s : &v)) << ch;
  }
  // The red picture from the all-channels call equals channel 2 from the single-channel call.
  EXPECT_EQ(Pixels(&r), Pixels(std::unique_ptr<TLKBitmap>(_GetRGBChannel(b.get(), 2, nullptr, nullptr)).get()));
  Integer H, S, V;
  // Pixel (2, 1) is (200 + 2, 100 + 1, 2 x 50) = (202, 101, 100).
  RGB2HSV(CreateRGB(202, 101, 100), H, S, V);
  // Hue is scaled from 0..359 to a byte, and saturation from 0..99.
  EXPECT_EQ(h.GetPixels_lk24RGB(2, 1).r, Byte(H * 255 / 359));
  EXPECT_EQ(s.GetPixels_lk24RGB(2, 1).r, Byte(S * 255 / 99));
  TLKBitmap grey(2, 2, lk8g);
  // A grey lk8g input gives a null picture.
  EXPECT_EQ(_GetRGBChannel(&grey, 0, nullptr, nullptr), nullptr);
}

}  // namespace
