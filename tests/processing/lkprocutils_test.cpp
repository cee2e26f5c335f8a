/*
 * Tests for the low-level processing helpers: integer and real clamps, a saturating ceiling,
 * corner ordering and swaps, colour packing and grey weighting, one-bit pixel access, bit-run
 * copying checked against a bit-by-bit reference, system colour resolution and bitmap copying. The
 * tests share no state except the global grey coefficients, which GreyUsesCurrentWeights changes
 * and puts back before it asserts, so a failure there cannot leave other tests on the wrong
 * weights.
 */
#include "core/lkprocutils.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "platform/graphics.h"

namespace {

TEST(ProcUtilsTest, IntegerLimits) {
  struct Case {
    Integer v, lo, hi, expected;
  };
  // ilimit tests the low bound first, so an inverted range gives low for
  // v <= low and high for everything else.
  const Case cases[] = {
      {7, 0, 5, 5}, {-1, 0, 5, 0}, {0, 0, 5, 0}, {3, 0, 5, 3}, {5, 0, 5, 5},
      {9, 10, 2, 10}, {10, 10, 2, 10}, {11, 10, 2, 2}, {-4, 10, 2, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ilimit(c.v, c.lo, c.hi), c.expected) << c.v << " in " << c.lo << ".." << c.hi;

  EXPECT_EQ(imin(5, 5), 5);
  EXPECT_EQ(imax(5, 5), 5);
  EXPECT_EQ(imin(-3, 2), -3);
  EXPECT_EQ(imax(-3, 2), 2);
  // blimit clamps to the byte range: -3 gives 0, 300 gives 255, and values already in range pass
  // through.
  EXPECT_EQ(blimit(-3), 0);
  EXPECT_EQ(blimit(300), 255);
  EXPECT_EQ(blimit(255), 255);
  EXPECT_EQ(blimit(17), 17);
  EXPECT_EQ(dmin(1.5, -2.0), -2.0);
  EXPECT_EQ(dmax(1.5, -2.0), 1.5);
}

TEST(ProcUtilsTest, LKCeil) {
  // LKCeil rounds toward positive infinity, so -2.5 gives -2 and -0.5 gives 0; values beyond the
  // 32-bit range saturate at the Integer limits instead of wrapping.
  const std::pair<long double, Integer> cases[] = {
      {3.0L, 3}, {3.0001L, 4}, {-0.5L, 0}, {2.1L, 3}, {-2.5L, -2}, {0.0L, 0}, {-3.0L, -3},
      {1e300L, 2147483647}, {-1e300L, -2147483647 - 1},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(LKCeil(x), expected) << static_cast<double>(x);
}

TEST(ProcUtilsTest, OrdCorAndSwaps) {
  Integer x1 = 10, y1 = 20, x2 = 5, y2 = 30;
  // Each axis is ordered on its own: the x pair swaps to 5, 10 while y, already 20 < 30, stays.
  OrdCor(x1, y1, x2, y2);
  EXPECT_EQ(x1, 5);
  EXPECT_EQ(y1, 20);
  EXPECT_EQ(x2, 10);
  EXPECT_EQ(y2, 30);
  x1 = 1, y1 = 9, x2 = 2, y2 = -9;
  OrdCor(x1, y1, x2, y2);
  EXPECT_EQ(y1, -9);
  EXPECT_EQ(y2, 9);

  double a = 1.5, b = -2.5;
  lkdswap(a, b);
  EXPECT_EQ(a, -2.5);
  EXPECT_EQ(b, 1.5);
  // The other widths keep every bit, the extremes included.
  Integer i = std::numeric_limits<Integer>::min(), j = -1;
  iswap(i, j);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(j, std::numeric_limits<Integer>::min());
  DWORD u = 0xFFFFFFFFu, v = 7;
  dwswap(u, v);
  EXPECT_EQ(u, 7u);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  Byte c = 255, d = 0;
  bswap(c, d);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 255);
}

TEST(ProcUtilsTest, ColourHelpers) {
  // Red sits in the low byte: 3 * 65536 + 2 * 256 + 1 = 197121.
  EXPECT_EQ(TRGB2TColor(CreateRGB(1, 2, 3)), 197121);
  EXPECT_EQ(RGB2TColor(1, 2, 3), 197121);
  const TRGB c = TColor2TRGB(197121);
  EXPECT_EQ(c.r, 1);
  EXPECT_EQ(c.g, 2);
  EXPECT_EQ(c.b, 3);
  EXPECT_TRUE(EqualRGB(CreateRGB(4, 5, 6), CreateRGB(4, 5, 6)));
  EXPECT_FALSE(EqualRGB(CreateRGB(4, 5, 6), CreateRGB(4, 5, 7)));
}

TEST(ProcUtilsTest, GreyUsesCurrentWeights) {
  EXPECT_EQ(_RGBToGray(CreateRGB(255, 255, 255)), 255);
  // The results fit weights of 21, 71 and 8 out of 100, truncated: 255 * 21 / 100 = 53.55 gives
  // 53.
  EXPECT_EQ(_RGBToGray(CreateRGB(255, 0, 0)), 53);
  EXPECT_EQ(_RGBToGray(CreateRGB(0, 255, 0)), 181);
  EXPECT_EQ(_RGBToGray(CreateRGB(0, 0, 255)), 20);
  const Integer saved[3] = {gRedToGrayCoef, gGreenToGrayCoef, gBlueToGrayCoef};
  // With 30 for red, 255 * 30 / 100 = 76.5 truncates to 76.
  gRedToGrayCoef = 30, gGreenToGrayCoef = 59, gBlueToGrayCoef = 11;
  const Integer red = _RGBToGray(CreateRGB(255, 0, 0));
  gRedToGrayCoef = saved[0], gGreenToGrayCoef = saved[1], gBlueToGrayCoef = saved[2];
  EXPECT_EQ(red, 76);
}

TEST(ProcUtilsTest, OneBitPixels) {
  // Pixels run from the most significant bit, and _GetPixelbw returns the masked byte, 128, rather
  // than 1.
  Byte row[2] = {0x80, 0x00};
  EXPECT_EQ(_GetPixelbw(row, 0), 128u);
  EXPECT_EQ(_GetPixelbw(row, 1), 0u);
  _SetPixelbw(row, 9, 1);
  EXPECT_EQ(row[1], 0x40);
  _SetPixelbw(row, 0, 0);
  EXPECT_EQ(row[0], 0x00);
  // Any non-zero value sets the bit: pixel 15 is mask 0x01 in byte 1, which gives 0x41 next to the
  // 0x40 set earlier.
  _SetPixelbw(row, 15, -7);
  EXPECT_EQ(row[1], 0x41);
}

// Reference: copies bit by bit, reading only bits inside the source row.
void CopyBitsSlow(std::vector<Byte>& dst, const std::vector<Byte>& src, int dpos, int spos,
                  int count) {
  // The loop stops at the source's bit length, so the reference never reads past the row.
  for (int i = 0; i < count && spos + i < static_cast<int>(src.size()) * 8; ++i) {
    const bool bit = src[(spos + i) / 8] & (0x80 >> ((spos + i) % 8));
    Byte& d = dst[(dpos + i) / 8];
    const Byte m = static_cast<Byte>(0x80 >> ((dpos + i) % 8));
    d = bit ? (d | m) : (d & ~m);
  }
}

TEST(ProcUtilsTest, CopyBitsSpanningBytes) {
  // 3 bits from source bit 6 to destination bit 7: two bytes on each side,
  // and the other 13 destination bits stay as they were.
  const Byte src[2] = {0b00000010, 0b10000000};  // bits 6, 7, 8 = 1, 0, 1
  Byte dst[2] = {0x00, 0xFF};
  // The last argument is the source row length in bytes.
  _CopyBits(dst, src, 7, 6, 3, 2);
  EXPECT_EQ(dst[0], 0x01);
  EXPECT_EQ(dst[1], 0b01111111);
}

TEST(ProcUtilsTest, CopyBitsMatchesBitwiseCopy) {
  std::vector<Byte> src(9);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<Byte>(0x5A ^ (i * 37));
  // Offsets step by 3 and 5, not multiples of 8, so most starts are unaligned; with spos up to 18
  // and count up to 57, some runs reach past the 72 source bits and the truncation is compared
  // too.
  for (int spos = 0; spos < 20; spos += 3)
    for (int dpos = 0; dpos < 19; dpos += 5)
      for (int count = 1; count <= 60; count += 7) {
        // Both buffers start as 0xC3, a mix of set and clear bits, so a stray write outside the
        // run shows whichever way it goes.
        std::vector<Byte> want(12, 0xC3), got(12, 0xC3);
        CopyBitsSlow(want, src, dpos, spos, count);
        _CopyBits(got.data(), src.data(), dpos, spos, count, 9);
        ASSERT_EQ(got, want) << "spos " << spos << " dpos " << dpos << " count " << count;
      }
}

TEST(ProcUtilsTest, CopyBitsRefusesBadArgumentsAndStaysInTheRow) {
  const std::vector<Byte> src = {0xFF, 0xFF};
  std::vector<Byte> dst(4, 0);
  // A zero count or a negative position is refused, and nothing is written.
  _CopyBits(dst.data(), src.data(), 0, 0, 0, 2);
  _CopyBits(dst.data(), src.data(), -1, 0, 8, 2);
  _CopyBits(dst.data(), src.data(), 0, -1, 8, 2);
  EXPECT_EQ(dst, std::vector<Byte>(4, 0));
  // A run longer than the row stops at the row's end (ASan guards the read).
  _CopyBits(dst.data(), src.data(), 4, 3, 32, 2);
  // Source bits 3 to 15 are 13 bits, written from destination bit 4: the low nibble of byte 0, all
  // of byte 1 and the top bit of byte 2.
  EXPECT_EQ(dst, (std::vector<Byte>{0x0F, 0xFF, 0x80, 0x00}));
  // A start past the row's end copies nothing.
  _CopyBits(dst.data(), src.data(), 24, 16, 8, 2);
  EXPECT_EQ(dst[3], 0x00);
}

TEST(ProcUtilsTest, SystemColoursAreResolved) {
  const TColor window = ColorToRGB(clWindow);
  // A non-negative result means the system colour resolved to a plain RGB value; TColor2TRGB must
  // resolve it the same way for the round trip to match.
  ASSERT_GE(window, 0);
  EXPECT_EQ(TRGB2TColor(TColor2TRGB(clWindow)), window);
  EXPECT_EQ(TRGB2TColor(TColor2TRGB(clBtnFace)), ColorToRGB(clBtnFace));
}

TEST(ProcUtilsTest, CopyBitmap) {
  // An indexed picture with its own table: pixels and table both travel.
  TBitmap src(5, 3, pf8bit);
  std::vector<TRGBQuad> table(256);
  // Every entry differs, so a copy that fell back to a default palette would not compare equal.
  for (int i = 0; i < 256; ++i) table[i] = TRGBQuad{static_cast<Byte>(i), 0, static_cast<Byte>(255 - i), 0};
  src.SetColorTable(table);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 5; ++x) src.ScanLine(y)[x] = static_cast<Byte>(y * 5 + x);

  // The destination starts with another size and format, so the copy must replace both.
  TBitmap dest(9, 9, pf24bit);
  LKCopyBitmap(&src, &dest);
  EXPECT_EQ(dest.GetWidth(), 5);
  EXPECT_EQ(dest.GetHeight(), 3);
  EXPECT_EQ(dest.GetPixelFormat(), pf8bit);
  EXPECT_EQ(dest.GetColorTable(), table);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 5; ++x) ASSERT_EQ(dest.ScanLine(y)[x], y * 5 + x);

  std::unique_ptr<TBitmap> clone(LKCloneBitmap(&src));
  EXPECT_EQ(clone->GetPixelFormat(), pf8bit);
  EXPECT_EQ(clone->ScanLine(2)[4], 14);
  EXPECT_EQ(clone->GetColorTable(), table);

  // A source without pixels leaves the destination 1 x 1 in its format.
  TBitmap empty;
  empty.SetPixelFormat(pf1bit);
  LKCopyBitmap(&empty, &dest);
  EXPECT_EQ(dest.GetWidth(), 1);
  EXPECT_EQ(dest.GetHeight(), 1);
  EXPECT_EQ(dest.GetPixelFormat(), pf1bit);
}

}  // namespace
