/*
 * Unit tests of the core definitions: pixel-format tables and sets, row lengths with saturation,
 * bit and byte helpers, 64-bit arithmetic on word pairs, stream writes that report short writes
 * through an abort flag, clamped float-to-integer conversions, start-up globals, CMYK conversion
 * and the print log. All tests run in one process and share its globals. StartUpValues expects
 * values that no earlier test may have changed. PrintLog and ThreadLockExistsAndIsReentrant put
 * back what they change before they end.
 */
#include "core/hylkdefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>

#include "core/lkioglobals.h"
#include "platform/classes.h"
#include "platform/graphics.h"
#include "platform/syncobjs.h"
#include "platform/sysutils.h"

namespace {

TEST(PixelFormatTables, BitsAndChannelsPerFormat) {
  struct Row {
    TLKPixelFormat f;
    Integer bits, channels;
  };
  // lk32f and lkCMYK both take 32 bits, but as one channel against four, so the two counts are
  // checked apart.
  const Row rows[] = {{lknull, 0, 0}, {lk1g, 1, 1},    {lk8p, 8, 1},    {lk8g, 8, 1},
                      {lk16g, 16, 1}, {lk24RGB, 24, 3}, {lk32f, 32, 1},  {lkCMYK, 32, 4},
                      {lk48RGB, 48, 3}, {lkCIELab, 24, 3}};
  for (const Row& r : rows) {
    EXPECT_EQ(LKPixelFormatBitCount(r.f), r.bits) << int(r.f);
    EXPECT_EQ(LKPixelFormatChannelCount(r.f), r.channels) << int(r.f);
  }
  // An ordinal past the table (as a corrupt stream could carry) reads as 0.
  EXPECT_EQ(LKPixelFormatBitCount(static_cast<TLKPixelFormat>(10)), 0);
  EXPECT_EQ(LKPixelFormatChannelCount(static_cast<TLKPixelFormat>(200)), 0);
}

TEST(PixelFormatTables, SetsAndAccess) {
  TLKPixelFormatSet s{lk1g, lk24RGB};
  EXPECT_TRUE(s.Contains(lk24RGB));
  EXPECT_FALSE(s.Contains(lk8g));
  s.Include(lk8g);
  s.Exclude(lk1g);
  EXPECT_EQ(s, (TLKPixelFormatSet{lk8g, lk24RGB}));
  TLKDataAccess rw{lkdRead, lkdWrite};
  EXPECT_EQ(rw - TLKDataAccess{lkdWrite}, TLKDataAccess{lkdRead});
  EXPECT_TRUE(TLKDataAccess{}.Empty());
}

TEST(RowLen, Table) {
  struct Row {
    Integer width, bits, align, expected;
  };
  // Rows are width, bits per pixel, alignment in bits and bytes expected: {33, 1, 32, 8} is 33
  // bits rounded up to 64, or 8 bytes; {3, 24, 16, 10} is 72 bits rounded up to 80, or 10 bytes;
  // {10, 24, 32, 32} is 240 bits rounded up to 256.
  const Row rows[] = {
      {1, 1, 32, 4},   {33, 1, 32, 8},   {3, 24, 32, 12}, {3, 24, 8, 9},  {3, 24, 16, 10},
      {0, 24, 32, 0},  {0, 1, 8, 0},     {100, 24, 32, 300}, {10, 24, 32, 32},
      {5, 48, 32, 32}, {7, 16, 16, 14},  {9, 1, 8, 2},    {9, 1, 16, 2},  {17, 1, 16, 4},
  };
  for (const Row& r : rows)
    EXPECT_EQ(LKBitmapRowLen(r.width, r.bits, r.align), r.expected)
        << r.width << "x" << r.bits << "/" << r.align;
}

TEST(RowLen, HugeWidthsSaturateInsteadOfWrapping) {
  // 2^28 pixels of 24 bits is 6 GiB of bits: a 32-bit product would wrap to
  // a short row and let callers write past their buffers.
  EXPECT_EQ(LKBitmapRowLen(1 << 28, 24, 32), 805306368);
  // A product too large for Integer gives Integer's maximum, and a negative width gives 0 rather
  // than a negative length.
  EXPECT_EQ(LKBitmapRowLen(std::numeric_limits<Integer>::max(), 48, 32),
            std::numeric_limits<Integer>::max());
  EXPECT_EQ(LKBitmapRowLen(-5, 24, 32), 0);
}

TEST(BitHelpers, GetBitCountAndColourBits) {
  EXPECT_EQ(_GetBitCount(0x0000F800u), 5);  // bits 11..15
  EXPECT_EQ(_GetBitCount(0xFF000000u), 8);  // bits 24..31
  EXPECT_EQ(_GetBitCount(0xFFFFFFFFu), 32);
  EXPECT_EQ(_GetBitCount(0), 0);
  // 0x0F0F0000 has two runs of four set bits, at bits 16..19 and 24..27; the count stops at the
  // end of the lowest run.
  EXPECT_EQ(_GetBitCount(0x0F0F0000u), 4);  // only the first run counts

  // Bits needed to index n colours: 257 colours need 9, one colour needs 0, and no colours give
  // -1.
  const std::pair<Integer, Integer> ncol[] = {{256, 8}, {257, 9}, {16, 4}, {17, 5}, {255, 8},
                                              {3, 2},   {2, 1},   {1, 0},  {0, -1}};
  for (auto [n, bits] : ncol) EXPECT_EQ(_NColToBitsPixel(n), bits) << n;
}

TEST(BitHelpers, ClassLibraryPixelFormats) {
  struct Row {
    TPixelFormat pf;
    Integer bits;
    TLKPixelFormat lk;
  };
  // pfDevice and pfCustom have no bit count, so the reverse mapping below skips them; 15, 16 and
  // 32 bits all map to lk24RGB.
  const Row rows[] = {{pfDevice, 0, lk24RGB}, {pf1bit, 1, lk1g},     {pf4bit, 4, lk8p},
                      {pf8bit, 8, lk8p},      {pf15bit, 15, lk24RGB}, {pf16bit, 16, lk24RGB},
                      {pf24bit, 24, lk24RGB}, {pf32bit, 32, lk24RGB}, {pfCustom, 0, lk24RGB}};
  for (const Row& r : rows) {
    EXPECT_EQ(_Pixelformat2BitCount(r.pf), r.bits) << int(r.pf);
    EXPECT_EQ(LKVCLPixelFormat2LumerakPixelFormat(r.pf), r.lk) << int(r.pf);
    if (r.bits != 0) {
      EXPECT_EQ(_Bitcount2Pixelformat(r.bits), r.pf);
    }
  }
  EXPECT_EQ(_Bitcount2Pixelformat(2), pfCustom);
  // Three pixels of 24 bits make 72 bits, yet the row takes 12 bytes, so rows are padded beyond
  // whole bytes.
  EXPECT_EQ(_PixelFormat2RowLen(3, pf24bit), 12);
  EXPECT_EQ(_PixelFormat2RowLen(5, pf15bit), 12);
}

TEST(BitHelpers, ByteSwaps) {
  EXPECT_EQ(LKSwapWord(0x1234), 0x3412);
  EXPECT_EQ(LKSwapDWord(0x12345678), 0x78563412);
  // A negative Integer is swapped as its bit pattern: 0x80000001 becomes 0x01000080.
  EXPECT_EQ(static_cast<DWORD>(LKSwapDWord(static_cast<Integer>(0x80000001u))), 0x01000080u);
  EXPECT_EQ(LKCSwapWord(0x1234, false), 0x1234);
  EXPECT_EQ(LKCSwapWord(0x1234, true), 0x3412);
  EXPECT_EQ(LKCSwapDWord(0xAABBCCDDu, true), 0xDDCCBBAAu);
  EXPECT_EQ(LKCSwapDWord(0xAABBCCDDu, false), 0xAABBCCDDu);
}

TEST(BitHelpers, SixtyFourBitArithmetic) {
  DWORD lo = 0, hi = 0;
  // Arguments run low word, high word of each operand, then the result: 0xFFFFFFFF + 1 in the low
  // words carries 1 into the high word.
  LKAdd64(0xFFFFFFFFu, 0, 1, 0, lo, hi);
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 1u);
  LKAdd64(0xFFFFFFFFu, 0xFFFFFFFFu, 2, 0, lo, hi);  // carry out of the top dropped
  EXPECT_EQ(lo, 1u);
  EXPECT_EQ(hi, 0u);

  EXPECT_TRUE(LKGreater64(0, 1, 0xFFFFFFFFu, 0));  // high words decide first
  // Equal values give false, so the comparison is strict.
  EXPECT_FALSE(LKGreater64(5, 7, 5, 7));
  EXPECT_FALSE(LKGreater64(4, 7, 5, 7));

  // (2^32 - 1)^2 = 2^64 - 2^33 + 1, so the high word is 0xFFFFFFFE and the low word 1.
  LKMul64(0xFFFFFFFFu, 0xFFFFFFFFu, lo, hi);
  EXPECT_EQ(lo, 1u);
  EXPECT_EQ(hi, 0xFFFFFFFEu);
}

// A stream that takes at most two bytes per write, like a full disk.
class ShortStream : public TMemoryStream {
 public:
  // Accepts at most two bytes of each write and reports only those, so a five-byte write comes up
  // short.
  Integer Write(const void* buffer, Integer count) override {
    return TMemoryStream::Write(buffer, count > 2 ? 2 : count);
  }
};

// A complete write leaves the flag as it was, a short one sets it, and a set flag does not stop
// later writes.
TEST(SafeStreamWrite, SetsButNeverClearsTheAbortFlag) {
  const char data[5] = {1, 2, 3, 4, 5};
  TMemoryStream full;
  std::atomic<bool> flag{false};
  SafeStreamWrite(&full, &flag, data, 5);
  EXPECT_FALSE(flag);
  flag = true;
  SafeStreamWrite(&full, &flag, data, 5);
  EXPECT_TRUE(flag);
  // Both five-byte writes landed, including the one made while the flag was already set.
  EXPECT_EQ(full.GetSize(), 10);

  ShortStream shortStream;
  flag = false;
  SafeStreamWrite(&shortStream, &flag, data, 5);
  EXPECT_TRUE(flag);
  SafeStreamWrite(&shortStream, nullptr, data, 5);  // no flag to set: no crash
}

TEST(CheckedConversions, ClampAndRoundHalfToEven) {
  EXPECT_EQ(LKTrunc(2.9), 2);
  EXPECT_EQ(LKTrunc(-2.9), -2);
  EXPECT_EQ(LKTrunc(1e300), std::numeric_limits<Integer>::max());
  EXPECT_EQ(LKTrunc(-1e300), std::numeric_limits<Integer>::min());
  EXPECT_EQ(LKTrunc(std::nan("")), 0);
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Values out of
  // range clamp, 2147483647.6 included, and NaN gives 0.
  EXPECT_EQ(LKRound(2.5), 2);
  EXPECT_EQ(LKRound(3.5), 4);
  EXPECT_EQ(LKRound(-2.5), -2);
  EXPECT_EQ(LKRound(2147483647.6), std::numeric_limits<Integer>::max());
  EXPECT_EQ(LKTrunc64(1e30), std::numeric_limits<Int64>::max());
  EXPECT_EQ(LKRound64(4.5), 4);
}

TEST(Globals, StartUpValues) {
  // These hold only while no earlier test in this program has changed the globals.
  EXPECT_EQ(LKDefMinFileSize, -1);
  EXPECT_FALSE(LKDefDialogCenter);
  EXPECT_FALSE(gAVIFILEinit);
  EXPECT_EQ(gRedToGrayCoef + gGreenToGrayCoef + gBlueToGrayCoef, 100);
  // Grey level of full red, green and blue.
  EXPECT_EQ(255 * gRedToGrayCoef / 100, 53);
  EXPECT_EQ(255 * gGreenToGrayCoef / 100, 181);
  EXPECT_EQ(255 * gBlueToGrayCoef / 100, 20);
  EXPECT_EQ(LKTAGSIZE[5], 8);   // RATIONAL
  EXPECT_EQ(LKTAGSIZE[11], 4);  // FLOAT
  // Type numbers outside the table (0 and 13) give size 0; 12 gives 8.
  EXPECT_EQ(LKTagSize(0), 0);
  EXPECT_EQ(LKTagSize(13), 0);
  EXPECT_EQ(LKTagSize(12), 8);
  EXPECT_TRUE(DefTEMPPATH.empty());
}

TEST(Globals, ThreadLockExistsAndIsReentrant) {
  ASSERT_NE(gThreadCS, nullptr);
  gThreadCS->Enter();
  // Enter and TryEnter each take the lock, so two Leave calls are needed, or the lock stays held
  // for later tests.
  EXPECT_TRUE(gThreadCS->TryEnter());  // the same thread may take it again
  gThreadCS->Leave();
  gThreadCS->Leave();
}

TEST(Globals, CosineTable) {
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(lkCosineTable[i], 0) << i;
  // The curve rises from 0 to 128 over the table. The sum check below holds because the cosine
  // changes sign between i and 255 - i.
  EXPECT_EQ(lkCosineTable[11], 1);
  EXPECT_EQ(lkCosineTable[127], 64);
  EXPECT_EQ(lkCosineTable[128], 64);
  for (int i = 245; i <= 255; ++i) EXPECT_EQ(lkCosineTable[i], 128) << i;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(lkCosineTable[i] + lkCosineTable[255 - i], 128) << i;
  // Every entry is its formula's value.
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(lkCosineTable[i], LKRound(64.0 - 64.0 * std::cos(i * std::numbers::pi / 255.0))) << i;
}

TEST(CmykConversions, Table) {
  struct Row {
    TRGB rgb;
    TCMYK cmyk;
  };
  const Row rows[] = {
      {{0, 0, 0}, {0, 0, 0, 1}},            // black: m = 1
      {{255, 255, 255}, {255, 255, 255, 255}},  // white: no ink
      {{0, 0, 255}, {255, 0, 0, 255}},      // red (b, g, r order)
      {{50, 100, 200}, {255, 127, 63, 200}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(LKRGB2CMYK(r.rgb), r.cmyk);
  }
  EXPECT_EQ(LKCMYK2RGB(TCMYK{255, 127, 63, 200}), (TRGB{49, 99, 200}));
  EXPECT_EQ(LKCMYK2RGB(TCMYK{255, 255, 255, 255}), (TRGB{255, 255, 255}));
  // Round trip stays within one step of the original.
  for (int v = 0; v < 256; v += 5) {
    const TRGB in{Byte(v), Byte(255 - v), Byte(v / 2)};
    const TRGB out = LKCMYK2RGB(LKRGB2CMYK(in));
    EXPECT_NEAR(out.r, in.r, 1);
    EXPECT_NEAR(out.g, in.g, 1);
    EXPECT_NEAR(out.b, in.b, 1);
  }
}

TEST(PrintLog, WritesOnlyWhenNamed) {
  const std::string name = ::testing::TempDir() + "lkprintlog_test.txt";
  // Removed first, so lines left from an earlier run cannot count as written here.
  std::remove(name.c_str());
  lkgPrintLogFileName.clear();
  LKPrintLogWrite("not written");
  lkgPrintLogFileName = name;
  // A fixed clock makes the first line's timestamp exact.
  SetNowFunction([] { return EncodeDate(2026, 3, 4) + EncodeTime(5, 6, 7, 0); });
  LKPrintLogWrite("first");
  LKPrintLogWrite("second");
  // The clock and the file name are reset, so later tests log nothing.
  SetNowFunction({});
  lkgPrintLogFileName.clear();
  std::ifstream in(name);
  std::string l1, l2, l3;
  std::getline(in, l1);
  std::getline(in, l2);
  EXPECT_FALSE(std::getline(in, l3));
  EXPECT_EQ(l1, "2026-03-04 05:06:07 : first");
  EXPECT_EQ(l2.substr(l2.size() - 9), " : second");
  std::remove(name.c_str());

  lkgPrintLogFileName = "/nonexistent-dir/x/log.txt";
  // A path that cannot be opened throws rather than being passed over.
  EXPECT_THROW(LKPrintLogWrite("x"), EFOpenError);
  lkgPrintLogFileName.clear();
}

}  // namespace
