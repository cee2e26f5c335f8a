// Packed DIBs written and read back, hand-built DIBs of every bit count and
// compression, hostile blocks, YUV frames and the small pixel helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkdibbitmap.h"
#include "platform/graphics.h"
#include "core/lkdibcopy.h"
#include "core/lkprocutils.h"
#include "testview.h"

namespace {

void Put32(std::vector<Byte>& v, size_t at, DWORD x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<Byte>(x >> (8 * i));
}

// A packed DIB: 40-byte header, then `extra` (table or masks), then `rows`.
std::vector<Byte> Dib(Integer w, Integer h, Integer bc, DWORD compression, std::initializer_list<Byte> extra,
                      std::initializer_list<Byte> rows, DWORD clrUsed = 0) {
  std::vector<Byte> d(40, 0);
  Put32(d, 0, 40);
  Put32(d, 4, static_cast<DWORD>(w));
  Put32(d, 8, static_cast<DWORD>(h));
  d[12] = 1;
  d[14] = static_cast<Byte>(bc);
  Put32(d, 16, compression);
  Put32(d, 32, clrUsed);
  d.insert(d.end(), extra);
  d.insert(d.end(), rows);
  return d;
}

TRGB DibPx(TLKBitmap& b, Integer x, Integer y) { return b.GetPixels_lk24RGB(x, y); }

class DibWrite : public ::testing::TestWithParam<bool> {};

TEST_P(DibWrite, RoundTripEveryFormat) {
  StorageScope storage(GetParam());
  for (TLKPixelFormat f : {lk1g, lk8g, lk8p, lk24RGB}) {
    SCOPED_TRACE(static_cast<int>(f));
    TLKBitmap b(13, 7, f);
    if (f == lk8p)
      for (Integer i = 0; i < 256; ++i) b.SetPalette(i, TRGB{Byte(i), Byte(255 - i), Byte(i / 2)});
    FillDistinct(&b);
    std::vector<Byte> dib = _CopyBitmaptoDIBEx(&b, 0, 0, 0, 0);
    const Integer bc = f == lk1g ? 1 : f == lk24RGB ? 24 : 8;
    EXPECT_EQ(dib[14], bc);
    TLKBitmap back;
    ASSERT_EQ(_CopyDIB2BitmapEx(dib, &back), bc);
    ASSERT_EQ(back.GetPixelFormat(), f == lk1g ? lk1g : lk24RGB);
    ASSERT_EQ(back.GetWidth(), 13);
    for (Integer y = 0; y < 7; ++y)
      for (Integer x = 0; x < 13; ++x) {
        if (f == lk1g) ASSERT_EQ(back.GetPixels_lk1g(x, y), b.GetPixels_lk1g(x, y));
        else ASSERT_EQ(back.GetPixels(x, y), b.GetPixels(x, y)) << x << "," << y;
      }
  }
}

TEST_P(DibWrite, LayoutOfARectangle) {
  StorageScope storage(GetParam());
  TLKBitmap b(10, 10, lk24RGB);
  FillDistinct(&b);
  std::vector<Byte> dib = _CopyBitmaptoDIBEx(&b, 0, 0, 0, 0);
  EXPECT_EQ(dib.size(), 364u);  // 40 + 32 * 10 + 4
  // A rectangle: bottom row of the rectangle first, from column X1.
  dib = _CopyBitmaptoDIBEx(&b, 2, 3, 5, 7);
  ASSERT_EQ(dib.size(), 40u + 12 * 4 + 4);
  EXPECT_EQ(dib[4], 3);
  EXPECT_EQ(dib[8], 4);
  const TRGB* first = reinterpret_cast<const TRGB*>(dib.data() + 40);
  EXPECT_EQ(first[0], DibPx(b, 2, 6));
  // A right or bottom edge of 0 is the picture's own; each edge is
  // clamped to the picture on its own axis.
  struct Rect4 {
    Integer x1, y1, x2, y2;
    Byte width, height;
  } const rects[] = {
      {2, 3, 0, 7, 8, 4}, {2, 3, 5, 0, 3, 7}, {-2, 0, 4, 5, 4, 5}, {0, -3, 4, 5, 4, 5}, {3, 0, 20, 0, 7, 10},
  };
  for (const Rect4& r : rects) {
    dib = _CopyBitmaptoDIBEx(&b, r.x1, r.y1, r.x2, r.y2);
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(dib[4], r.width) << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2;
    EXPECT_EQ(dib[8], r.height) << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2;
  }
  // A 1-bit DIB has a black and white table; lk48RGB is written as 24 bits.
  TLKBitmap bw(9, 2, lk1g);
  dib = _CopyBitmaptoDIBEx(&bw, 0, 0, 0, 0);
  EXPECT_EQ((std::vector<Byte>(dib.begin() + 40, dib.begin() + 48)),
            (std::vector<Byte>{0, 0, 0, 0, 255, 255, 255, 255}));
  TLKBitmap deep(3, 3, lk48RGB);
  dib = _CopyBitmaptoDIBEx(&deep, 0, 0, 0, 0);
  EXPECT_EQ(dib[14], 24);
}

// A DIB written into a buffer that held another, longer one is byte for
// byte the DIB a new buffer gets: nothing of the old content survives in
// the rows' padding or the spare bytes at the end, which are zero.
TEST_P(DibWrite, ABufferUsedAgainHoldsExactlyTheNewDIB) {
  StorageScope storage(GetParam());
  struct Case {
    TLKPixelFormat Format;
    Integer X1, Y1, X2, Y2;
  } const cases[] = {{lk24RGB, 0, 0, 0, 0}, {lk24RGB, 2, 3, 11, 7}, {lk8p, 1, 1, 14, 6},
                     {lk1g, 3, 0, 16, 7},   {lk48RGB, 0, 2, 5, 4}};
  std::vector<Byte> reused(5000, 0xAA);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    TLKBitmap b(17, 7, c.Format);
    FillDistinct(&b);
    _CopyBitmaptoDIBInto(reused, &b, c.X1, c.Y1, c.X2, c.Y2);
    const std::vector<Byte> fresh = _CopyBitmaptoDIBEx(&b, c.X1, c.Y1, c.X2, c.Y2);
    EXPECT_EQ(reused, fresh);
    // Padding of each row and the four spare bytes.
    const Integer w = c.X2 ? c.X2 - c.X1 : 17, h = c.Y2 ? c.Y2 - c.Y1 : 7;
    const Integer bits = fresh[14], table = bits == 1 ? 8 : bits == 8 ? 1024 : 0;
    const Integer used = (w * bits + 7) / 8, rowLen = (w * bits + 31) / 32 * 4;
    ASSERT_EQ(fresh.size(), static_cast<size_t>(40 + table + rowLen * h + 4));
    for (Integer r = 0; r < h; ++r)
      for (Integer i = used; i < rowLen; ++i) EXPECT_EQ(fresh[40 + table + r * rowLen + i], 0) << r << "," << i;
    for (size_t i = fresh.size() - 4; i < fresh.size(); ++i) EXPECT_EQ(fresh[i], 0);
    // The buffer's last use is longer than this one for the next case.
    reused.resize(5000, 0xAA);
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, DibWrite, ::testing::Bool());

TEST(DibRead, EveryBitCountAndCompression) {
  const std::initializer_list<Byte> bw = {0, 0, 0, 0, 255, 255, 255, 0};
  const std::initializer_list<Byte> masks565 = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<Byte> dib;
    TRGB expect[3];  // pixels (0,0), (1,0), (2,0) of the top row
  } cases[] = {
      // 4 bits, width 3: two bytes per row, the low nibble of the second unused.
      {"4bit", Dib(3, 1, 4, 0, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, {0x01, 0x2F, 0, 0}, 3),
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {"8bit", Dib(3, 1, 8, 0, {10, 20, 30, 0, 40, 50, 60, 0}, {1, 0, 7, 0}, 2),
       {{40, 50, 60}, {10, 20, 30}, {0, 0, 0}}},
      {"565", Dib(3, 1, 16, 3, masks565, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0}),
       {{0, 0, 0xFF}, {0, 0xFF, 0}, {0xFF, 0, 0}}},
      {"555", Dib(3, 1, 16, 0, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}),
       {{0, 0, 0xFF}, {0, 0xFF, 0}, {0xFF, 0, 0}}},
      {"24bit", Dib(3, 1, 24, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {"32bit", Dib(3, 1, 32, 0, {}, {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99}), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      // 32-bit fields in another order: red in the low byte.
      {"32fields",
       Dib(3, 1, 32, 3, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0}, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}),
       {{3, 2, 1}, {6, 5, 4}, {9, 8, 7}}},
      // Run-length 8: a run of two index-1 pixels, a literal of one, end.
      {"rle8", Dib(3, 1, 8, 1, {10, 20, 30, 0, 40, 50, 60, 0}, {2, 1, 0, 3, 0, 1, 0, 0, 0, 1}, 2),
       {{40, 50, 60}, {40, 50, 60}, {10, 20, 30}}},
      // Run-length 4: a run of three pixels alternating 1 and 0.
      {"rle4", Dib(3, 1, 4, 2, {10, 20, 30, 0, 40, 50, 60, 0}, {3, 0x10, 0, 1}, 2),
       {{40, 50, 60}, {10, 20, 30}, {40, 50, 60}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLKBitmap b;
    ASSERT_NE(_CopyDIB2BitmapEx(c.dib, &b), 0);
    ASSERT_EQ(b.GetPixelFormat(), lk24RGB);
    ASSERT_EQ(b.GetWidth(), 3);
    for (Integer x = 0; x < 3; ++x) EXPECT_EQ(DibPx(b, x, 0), c.expect[x]) << x;
  }
  // 1 bit: bit 1 is white, unless the table puts the lighter colour first.
  TLKBitmap b;
  ASSERT_EQ(_CopyDIB2BitmapEx(Dib(2, 1, 1, 0, bw, {0x80, 0, 0, 0}), &b), 1);
  EXPECT_TRUE(b.GetPixels_lk1g(0, 0));
  EXPECT_FALSE(b.GetPixels_lk1g(1, 0));
  ASSERT_EQ(_CopyDIB2BitmapEx(Dib(2, 1, 1, 0, {255, 255, 255, 0, 0, 0, 0, 0}, {0x80, 0, 0, 0}), &b), 1);
  EXPECT_FALSE(b.GetPixels_lk1g(0, 0));
  EXPECT_TRUE(b.GetPixels_lk1g(1, 0));
}

// Run-length 8 with end-of-line codes, bottom row first: a row cut short
// by its end of line (the rest keeps index 0), a whole row of literals
// followed by one (no row is skipped), and a delta then a run; three table
// entries, so that no index can stand for another.
TEST(DibRead, RunLength8EndsOfLine) {
  const std::vector<Byte> dib = Dib(3, 3, 8, 1, {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0},
                                    {1, 1, 0, 0,                 // bottom row: one pixel of 1, end of line
                                     0, 3, 2, 1, 2, 0, 0, 0,     // three literals (padded), end of line
                                     0, 2, 1, 0, 2, 2, 0, 1},    // one column on, two of 2, end
                                    3);
  TLKBitmap b;
  ASSERT_NE(_CopyDIB2BitmapEx(dib, &b), 0);
  ASSERT_EQ(b.GetHeight(), 3);
  const TRGB c[3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  const Integer want[3][3] = {{0, 2, 2}, {2, 1, 2}, {1, 0, 0}};  // top row first
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 3; ++x) EXPECT_EQ(DibPx(b, x, y), c[want[y][x]]) << x << "," << y;
}

// Runs and literals longer than the row are cut at its end: the pixels past
// it are dropped, not carried into the next row (here left at index 0 by
// the end of the picture).
TEST(DibRead, RunLength8PixelsPastTheRowEndAreDropped) {
  const std::vector<Byte> runs[] = {
      Dib(2, 2, 8, 1, {10, 20, 30, 0, 40, 50, 60, 0}, {3, 1, 0, 0, 0, 1}, 2),                 // a run of three
      Dib(2, 2, 8, 1, {10, 20, 30, 0, 40, 50, 60, 0}, {0, 3, 1, 1, 1, 0, 0, 0, 0, 1}, 2),     // three literals
      Dib(2, 2, 8, 1, {10, 20, 30, 0, 40, 50, 60, 0}, {1, 1, 2, 1, 0, 0, 0, 1}, 2),           // a run after one
  };
  for (const std::vector<Byte>& dib : runs) {
    TLKBitmap b;
    ASSERT_NE(_CopyDIB2BitmapEx(dib, &b), 0);
    ASSERT_EQ(b.GetHeight(), 2);
    for (Integer x = 0; x < 2; ++x) {
      EXPECT_EQ(DibPx(b, x, 1), (TRGB{40, 50, 60})) << x;  // the bottom row
      EXPECT_EQ(DibPx(b, x, 0), (TRGB{10, 20, 30})) << x;  // the top row, never written
    }
  }
}

TEST(DibRead, BottomUpAndTopDown) {
  // Two rows: first in memory (1,2,3), then (4,5,6).
  const std::initializer_list<Byte> rows = {1, 2, 3, 0, 4, 5, 6, 0};
  TLKBitmap b;
  ASSERT_EQ(_CopyDIB2BitmapEx(Dib(1, 2, 24, 0, {}, rows), &b), 24);
  EXPECT_EQ(DibPx(b, 0, 0), (TRGB{4, 5, 6}));
  ASSERT_EQ(_CopyDIB2BitmapEx(Dib(1, -2, 24, 0, {}, rows), &b), 24);
  ASSERT_EQ(b.GetHeight(), 2);
  EXPECT_EQ(DibPx(b, 0, 0), (TRGB{1, 2, 3}));
  // Separate pixel data replaces what follows the header.
  const Byte bits[] = {9, 9, 9, 0};
  const std::vector<Byte> header = Dib(1, 1, 24, 0, {}, {});
  ASSERT_EQ(_CopyDIB2BitmapEx(header.data(), header.size(), &b, bits, sizeof bits), 24);
  EXPECT_EQ(DibPx(b, 0, 0), (TRGB{9, 9, 9}));
  // Into a DIB raster.
  TLKDibbitmap raster;
  ASSERT_EQ(_LKCopyDIB2Bitmap2Ex(header.data(), header.size(), &raster, bits, sizeof bits), 24);
  EXPECT_EQ(raster.GetBitCount(), 24);
  EXPECT_EQ(static_cast<Byte*>(raster.GetScanLine(0))[0], 9);
}

// Into a class-library bitmap: a 24-bit DIB gives a 24-bit picture, a
// 1-bit DIB a 1-bit one (the lighter table entry set), and a refused block
// leaves the bitmap as it was.
TEST(DibRead, IntoAClassLibraryBitmap) {
  TBitmap colour;
  const std::vector<Byte> rgb = Dib(2, 1, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0});
  ASSERT_EQ(_CopyDIB2Bitmap(rgb.data(), rgb.size(), &colour), 24);
  ASSERT_EQ(colour.GetPixelFormat(), pf24bit);
  ASSERT_EQ(colour.GetWidth(), 2);
  EXPECT_EQ((std::vector<Byte>(colour.ScanLine(0), colour.ScanLine(0) + 6)), (std::vector<Byte>{1, 2, 3, 4, 5, 6}));

  // Bottom-up: the second row in memory is the top one; white is entry 1.
  const std::vector<Byte> mono = Dib(3, 2, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0});
  TBitmap bw;
  ASSERT_EQ(_CopyDIB2Bitmap(mono.data(), mono.size(), &bw), 1);
  ASSERT_EQ(bw.GetPixelFormat(), pf1bit);
  ASSERT_EQ(bw.GetHeight(), 2);
  EXPECT_EQ(bw.ScanLine(0)[0] & 0xE0, 0x40);
  EXPECT_EQ(bw.ScanLine(1)[0] & 0xE0, 0xA0);

  const std::vector<Byte> cut = Dib(2, 1, 24, 0, {}, {1, 2, 3});
  EXPECT_EQ(_CopyDIB2Bitmap(cut.data(), cut.size(), &colour), 0);
  EXPECT_EQ(colour.GetWidth(), 2);
  EXPECT_EQ(colour.ScanLine(0)[3], 4);
}

TEST(DibRead, HostileBlocksAreRefusedAndLeaveTheBitmap) {
  const std::vector<Byte> good = Dib(2, 2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 1, 2, 3, 0, 0});
  std::vector<std::vector<Byte>> bad;
  for (size_t n : {0u, 10u, 39u, 40u, 50u, static_cast<unsigned>(good.size() - 1)})
    bad.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  auto field = [&](size_t at, DWORD v) {
    std::vector<Byte> d = good;
    Put32(d, at, v);
    bad.push_back(d);
  };
  field(0, 12);            // header too short for its kind
  field(0, 4000);          // header longer than the block
  field(4, 0);             // no width
  field(4, 0x80000000u);   // negative width
  field(4, 0x40000000u);   // rows far past the block
  field(8, 0);             // no height
  field(8, 0x80000000u);   // a height with no positive counterpart
  field(8, 0x7FFFFFFFu);
  field(12, 0x00070001u);  // 7 bits per pixel
  field(16, 1);            // run-length 8 on 24 bits
  field(16, 9);            // unknown compression
  bad.push_back(Dib(2, 2, 16, 0x32595559u, {}, {1, 2, 3, 4, 5, 6, 7}));  // "YUY2" frame cut short
  // Tables and masks past the end, run-length data cut short.
  bad.push_back(Dib(2, 2, 8, 0, {1, 2, 3, 0}, {}, 300));
  bad.push_back(Dib(2, 2, 8, 0, {1, 2, 3, 0}, {}, 5));
  bad.push_back(Dib(2, 2, 16, 3, {0, 0xF8, 0}, {}));
  bad.push_back(Dib(2, 2, 8, 1, {1, 2, 3, 0}, {0, 4, 1}, 1));
  bad.push_back(Dib(2, -2, 8, 1, {1, 2, 3, 0}, {0, 1}, 1));  // top-down run-length
  // Past 2^20 pixels a run-length picture needs a data byte per 256 of them:
  // 1025 x 1024 in two bytes (the end code) is refused.
  bad.push_back(Dib(1025, 1024, 8, 1, {1, 2, 3, 0}, {0, 1}, 1));
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    TLKBitmap b(3, 3, lk8g);
    std::vector<Byte> exact(bad[i]);  // exactly sized, so ASan sees any over-read
    EXPECT_EQ(_CopyDIB2BitmapEx(exact, &b), 0);
    EXPECT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(b.GetPixelFormat(), lk8g);
  }
  // Up to 2^20 pixels it needs none: 1024 x 1024 in the end code alone is
  // read, every pixel index 0.
  TLKBitmap b;
  ASSERT_EQ(_CopyDIB2BitmapEx(Dib(1024, 1024, 8, 1, {1, 2, 3, 0}, {0, 1}, 1), &b), 8);
  ASSERT_EQ(b.GetHeight(), 1024);
  EXPECT_EQ(DibPx(b, 1023, 1023), (TRGB{1, 2, 3}));
  // Run-length data that runs past the picture is clipped, never written out.
  EXPECT_EQ(_CopyDIB2BitmapEx(Dib(2, 1, 8, 1, {1, 2, 3, 0}, {255, 0, 0, 2, 200, 200, 9, 0}, 1), &b), 8);
  EXPECT_EQ(DibPx(b, 1, 0), (TRGB{1, 2, 3}));
}

TEST(DibFrames, YuvValuesAndLayouts) {
  TRGB c;
  YUV2RGB(16, 128, 128, c);
  EXPECT_EQ(c, (TRGB{0, 0, 0}));
  YUV2RGB(235, 128, 128, c);
  EXPECT_EQ(c, (TRGB{255, 255, 255}));
  YUV2RGB(81, 90, 240, c);
  EXPECT_GE(c.r, 250);
  EXPECT_LE(c.g, 5);
  EXPECT_LE(c.b, 5);
  // A 2 x 2 YUY2 frame: a black top row and a white bottom row in memory
  // order. With a positive height it fills from the top; Y41P from the bottom.
  auto frame = [](Integer w, Integer h, const char* code, std::vector<Byte> data) {
    std::vector<Byte> d = Dib(w, h, 16, 0, {}, {});
    std::memcpy(d.data() + 16, code, 4);
    d.insert(d.end(), data.begin(), data.end());
    return d;
  };
  TLKBitmap b;
  ASSERT_EQ(_CopyDIB2BitmapEx(frame(2, 2, "YUY2", {16, 128, 16, 128, 235, 128, 235, 128}), &b), 16);
  EXPECT_EQ(DibPx(b, 1, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(DibPx(b, 1, 1), (TRGB{255, 255, 255}));
  std::vector<Byte> y41p(24, 128);
  for (int i : {1, 3, 5, 7, 8, 9, 10, 11}) y41p[i] = 16;
  for (int i : {1, 3, 5, 7, 8, 9, 10, 11}) y41p[12 + i] = 235;
  ASSERT_EQ(_CopyDIB2BitmapEx(frame(8, 2, "Y41P", y41p), &b), 16);
  EXPECT_EQ(DibPx(b, 7, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(DibPx(b, 7, 1), (TRGB{0, 0, 0}));
  // I420 and YV12: planes U then V, or V then U; the chroma of each 2 x 2 block.
  std::vector<Byte> planar(4 * 4 + 2 * 4, 128);
  std::fill(planar.begin(), planar.begin() + 16, 81);
  planar[16] = 90;   // first plane, block (0, 0)
  planar[20] = 240;  // second plane, block (0, 0)
  ASSERT_EQ(_CopyDIB2BitmapEx(frame(4, 4, "I420", planar), &b), 16);
  EXPECT_GE(DibPx(b, 1, 1).r, 250);
  EXPECT_EQ(DibPx(b, 2, 2), DibPx(b, 3, 3));
  ASSERT_EQ(_CopyDIB2BitmapEx(frame(4, 4, "YV12", planar), &b), 16);
  EXPECT_LT(DibPx(b, 1, 1).r, 20);
  EXPECT_EQ(DibPx(b, 1, 1).b, 255);
  // A frame too narrow for its chroma blocks, or cut short, is refused.
  EXPECT_EQ(_CopyDIB2BitmapEx(frame(1, 4, "I420", planar), &b), 0);
  EXPECT_EQ(_CopyDIB2BitmapEx(frame(4, 4, "YVU9", std::vector<Byte>(17, 16)), &b), 0);
}

// The packed frame converters against the conversion formula itself:
// frames of 4 x 2 pixels whose every pixel has its own luma, read from the
// top and from the bottom.
TEST(DibFrames, PackedConvertersFollowTheFormula) {
  struct Yuv {
    Integer Y, U, V;
  };
  const auto expected = [](const Yuv& p) {
    const auto c = [](double x) { return static_cast<Byte>(std::clamp(std::nearbyint(x), 0.0, 255.0)); };
    TRGB t{};
    t.b = c(1.164 * (p.Y - 16) + 2.018 * (p.U - 128));
    t.g = c(1.164 * (p.Y - 16) - 0.813 * (p.V - 128) - 0.391 * (p.U - 128));
    t.r = c(1.164 * (p.Y - 16) + 1.596 * (p.V - 128));
    return t;
  };
  // The samples of pixel x of frame row r: chroma shared by the pixels of
  // a group (Group pixels wide).
  const auto sample = [](Integer x, Integer r, Integer group) {
    const Integer g = x / group;
    return Yuv{40 + 50 * x + 20 * r, 60 + 40 * g + 10 * r, 200 - 30 * g - 10 * r};
  };
  // CLJR keeps 5-bit luma and 6-bit chroma fields, widened by repeating
  // their top bits.
  const auto cljrField = [](Integer x, Integer r) { return Yuv{3 + 7 * x + 2 * r, 20 + 5 * r, 50 - 9 * r}; };
  const auto widen = [](Integer v, Integer bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
  using TConv = bool (*)(const Byte*, size_t, TLKBaseBitmap*, bool);
  struct Case {
    const char* Name;
    TConv Conv;
    Integer Group;  // pixels sharing one chroma pair
    std::function<std::vector<Byte>(Integer)> Row;
    std::function<Yuv(Integer, Integer)> Pixel;
  };
  const auto yuvAt = [&](Integer group) { return [&, group](Integer x, Integer r) { return sample(x, r, group); }; };
  const Case cases[] = {
      {"IYU1", _CopyIYU1ToBitmap, 4,
       [&](Integer r) {
         const auto p = [&](Integer x) { return sample(x, r, 4); };
         return std::vector<Byte>{Byte(p(0).U), Byte(p(0).Y), Byte(p(1).Y), Byte(p(0).V), Byte(p(2).Y), Byte(p(3).Y)};
       },
       yuvAt(4)},
      {"IYU2", _CopyIYU2ToBitmap, 1,
       [&](Integer r) {
         std::vector<Byte> v;
         for (Integer x = 0; x < 4; ++x) {
           const Yuv p = sample(x, r, 1);
           v.insert(v.end(), {Byte(p.U), Byte(p.Y), Byte(p.V)});
         }
         return v;
       },
       yuvAt(1)},
      {"UYVY", _CopyUYVYToBitmap, 2,
       [&](Integer r) {
         std::vector<Byte> v;
         for (Integer x = 0; x < 4; x += 2) {
           const Yuv a = sample(x, r, 2), b = sample(x + 1, r, 2);
           v.insert(v.end(), {Byte(a.U), Byte(a.Y), Byte(a.V), Byte(b.Y)});
         }
         return v;
       },
       yuvAt(2)},
      {"YVYU", _CopyYVYUToBitmap, 2,
       [&](Integer r) {
         std::vector<Byte> v;
         for (Integer x = 0; x < 4; x += 2) {
           const Yuv a = sample(x, r, 2), b = sample(x + 1, r, 2);
           v.insert(v.end(), {Byte(a.Y), Byte(a.V), Byte(b.Y), Byte(a.U)});
         }
         return v;
       },
       yuvAt(2)},
      {"Y211", _CopyY211ToBitmap, 4,
       [&](Integer r) {
         const Yuv a = sample(0, r, 4), c = sample(2, r, 4);
         return std::vector<Byte>{Byte(a.Y), Byte(a.U), Byte(c.Y), Byte(a.V)};
       },
       // Pixels 0 and 1 take the first luma, 2 and 3 the second.
       [&](Integer x, Integer r) { return sample(x / 2 * 2, r, 4); }},
      {"CLJR", _CopyCLJRToBitmap, 4,
       [&](Integer r) {
         DWORD w = DWORD(cljrField(0, r).V) | DWORD(cljrField(0, r).U) << 6;
         for (Integer x = 0; x < 4; ++x) w |= DWORD(cljrField(x, r).Y) << (12 + 5 * x);
         return std::vector<Byte>{Byte(w), Byte(w >> 8), Byte(w >> 16), Byte(w >> 24)};
       },
       [&](Integer x, Integer r) {
         const Yuv f = cljrField(x, r);
         return Yuv{widen(f.Y, 5), widen(f.U, 6), widen(f.V, 6)};
       }},
  };
  for (const Case& c : cases) {
    std::vector<Byte> data = c.Row(0);
    const std::vector<Byte> second = c.Row(1);
    data.insert(data.end(), second.begin(), second.end());
    for (const bool topDown : {true, false}) {
      TLKBitmap b(4, 2, lk24RGB);
      ASSERT_TRUE(c.Conv(data.data(), data.size(), &b, topDown)) << c.Name;
      for (Integer r = 0; r < 2; ++r)
        for (Integer x = 0; x < 4; ++x)
          EXPECT_EQ(DibPx(b, x, topDown ? r : 1 - r), expected(c.Pixel(x, r)))
              << c.Name << (topDown ? " top-down" : " bottom-up") << " pixel " << x << " of row " << r;
      // One byte short of the frame: refused, nothing written.
      TLKBitmap untouched(4, 2, lk24RGB);
      untouched.Fill(7);
      EXPECT_FALSE(c.Conv(data.data(), data.size() - 1, &untouched, topDown)) << c.Name;
      EXPECT_EQ(DibPx(untouched, 0, 0), DibPx(untouched, 3, 1));
    }
  }
}

TEST(DibHelpers, GammaNearestColourAndSwaps) {
  TLKBitmap b(2, 2, lk24RGB);
  b.Fill(RGB2TColor(64, 64, 64));
  std::vector<Byte> dib = _CopyBitmaptoDIBEx(&b, 0, 0, 0, 0);
  const std::vector<Byte> before = dib;
  LKDIBGamma(dib, 1);
  EXPECT_EQ(dib, before);
  LKDIBGamma(dib, 2);
  EXPECT_EQ(dib[40], 128);
  EXPECT_EQ(dib[40 + 5], 128);
  dib.resize(50);  // short: left alone
  LKDIBGamma(dib, 2);
  EXPECT_EQ(dib[45], 128);

  const TRGB pal[] = {{0, 0, 0}, {10, 10, 10}, {30, 30, 30}, {10, 10, 10}};
  EXPECT_EQ(_GetSimilColor(pal, 4, TRGB{20, 20, 20}), 1);
  EXPECT_EQ(_GetSimilColor(pal, 0, TRGB{20, 20, 20}), 0);
  TRGB px[2] = {{1, 2, 3}, {4, 5, 6}}, out[2];
  _CopyBGR_RGB(out, px, 2);
  EXPECT_EQ(out[1], (TRGB{6, 5, 4}));
  // The wide steps take five pixels at a time: counts around them, into
  // another row and in place, and nothing past the last pixel written.
  for (Integer n = 0; n <= 23; ++n)
    for (bool inPlace : {false, true}) {
      std::vector<TRGB> src(static_cast<size_t>(n) + 2), dst(static_cast<size_t>(n) + 2, TRGB{9, 9, 9});
      for (size_t i = 0; i < src.size(); ++i) src[i] = TRGB{Byte(3 * i), Byte(3 * i + 1), Byte(3 * i + 2)};
      std::vector<TRGB> want = inPlace ? src : dst;
      for (Integer i = 0; i < n; ++i) want[size_t(i)] = TRGB{src[size_t(i)].r, src[size_t(i)].g, src[size_t(i)].b};
      std::vector<TRGB>& into = inPlace ? src : dst;
      _CopyBGR_RGB(into.data(), src.data(), n);
      EXPECT_EQ(into, want) << n << (inPlace ? " in place" : "");
    }
  _BGR2RGB(px, 2);
  EXPECT_EQ(px[0], (TRGB{3, 2, 1}));
  TRGB48 deep{1, 2, 3};
  _BGR2RGB48(&deep, 1);
  EXPECT_EQ(deep, (TRGB48{3, 2, 1}));

  TBitmap src(10, 4, pf24bit), dst;
  src.ScanLine(2)[9] = 77;  // pixel (3, 2), blue
  _CopyBitmapRect(&src, &dst, 3, 1, 0, 0);
  EXPECT_EQ(dst.GetWidth(), 7);
  EXPECT_EQ(dst.GetHeight(), 3);
  EXPECT_EQ(dst.ScanLine(1)[0], 77);
  // The same edge rules for a class-library bitmap's rectangle.
  struct Rect4 {
    Integer x1, y1, x2, y2, width, height;
  } const rects[] = {{2, 1, 0, 3, 8, 2}, {2, 0, 25, 3, 8, 3}, {0, 1, 4, 0, 4, 3}, {0, 0, 4, 9, 4, 4}};
  for (const Rect4& r : rects) {
    TBitmap part;
    _CopyBitmapRect(&src, &part, r.x1, r.y1, r.x2, r.y2);
    EXPECT_EQ(part.GetWidth(), r.width) << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2;
    EXPECT_EQ(part.GetHeight(), r.height) << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2;
  }
}

}  // namespace
