#include "core/lkbitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/lkbitmappalette.h"
#include "core/lkioglobals.h"
#include "platform/graphics.h"
#include "tests/core/bitmap_fixtures.h"

namespace {

using namespace bitmap_test;

Byte PixelPattern(Integer x, Integer y) { return static_cast<Byte>(x * 7 + y * 31 + 1); }

void WritePattern(TLKBitmap& bmp) {
  const Integer h = bmp.GetHeight(), len = bmp.GetRowLen();
  for (Integer y = 0; y < h; ++y) {
    auto* row = static_cast<Byte*>(bmp.GetScanLine(y));
    for (Integer x = 0; x < len; ++x) row[x] = PixelPattern(x, y);
  }
}

// Compares every byte of every row with the pattern; returns the first bad
// row, or -1.
Integer CheckPattern(TLKBitmap& bmp) {
  const Integer h = bmp.GetHeight(), len = bmp.GetRowLen();
  for (Integer y = 0; y < h; ++y) {
    auto* row = static_cast<Byte*>(bmp.GetScanLine(y));
    for (Integer x = 0; x < len; ++x)
      if (row[x] != PixelPattern(x, y)) return y;
  }
  return -1;
}

struct StorageCase {
  const char* name;
  Integer minFileSize;
  TLKLocation expected;
};
const StorageCase kStorages[] = {{"memory", kAllInMemory, lkMemory}, {"file", kAllInFiles, lkFile}};

// A source and a destination in each pair of storages.
struct StoragePair {
  const char* name;
  Integer srcMin, dstMin;
};
const StoragePair kStoragePairs[] = {{"memory to memory", kAllInMemory, kAllInMemory},
                                     {"file to file", kAllInFiles, kAllInFiles},
                                     {"memory to file", kAllInMemory, kAllInFiles},
                                     {"file to memory", kAllInFiles, kAllInMemory}};

TEST(LKBitmap, EveryFormatAllocatesWithExactLayoutInBothStorages) {
  struct Layout {
    TLKPixelFormat f;
    Integer bits, channels, rowLen;  // row length at width 13
  };
  const Layout layouts[] = {{lk1g, 1, 1, 4},       {lk8p, 8, 1, 16},     {lk8g, 8, 1, 16},
                            {lk16g, 16, 1, 28},    {lk24RGB, 24, 3, 40}, {lk32f, 32, 1, 52},
                            {lkCMYK, 32, 4, 52},   {lk48RGB, 48, 3, 80}, {lkCIELab, 24, 3, 40}};
  for (const StorageCase& s : kStorages) {
    StorageSettings settings(s.minFileSize);
    for (const Layout& l : layouts) {
      SCOPED_TRACE(std::string(s.name) + " format " + std::to_string(l.f));
      TLKBitmap bmp(13, 5, l.f);
      EXPECT_EQ(bmp.GetLocation(), s.expected);
      EXPECT_EQ(bmp.GetWidth(), 13);
      EXPECT_EQ(bmp.GetHeight(), 5);
      EXPECT_EQ(bmp.GetPixelFormat(), l.f);
      EXPECT_EQ(bmp.GetBitCount(), l.bits);
      EXPECT_EQ(bmp.GetChannelCount(), l.channels);
      EXPECT_EQ(bmp.GetRowLen(), l.rowLen);
      EXPECT_EQ(bmp.GetPaletteLen(), l.f == lk8p ? 256 : 0);
      EXPECT_FALSE(bmp.IsEmpty());
      EXPECT_FALSE(bmp.GetFull());
      WritePattern(bmp);
      EXPECT_EQ(CheckPattern(bmp), -1);
    }
  }
}

TEST(LKBitmap, EmptyBuffers) {
  TLKBitmap bmp;
  EXPECT_TRUE(bmp.IsEmpty());
  EXPECT_EQ(bmp.GetPixelFormat(), lknull);
  EXPECT_EQ(bmp.GetLocation(), lkFile);  // the default request
  EXPECT_EQ(bmp.GetBitAlignment(), 32);
  EXPECT_EQ(bmp.GetDitherMethod(), lkThreshold);
  EXPECT_EQ(bmp.GetQuantizeColorCount(), 256);
  EXPECT_EQ(bmp.GetMemoryAllocator(), lkmaAuto);
  EXPECT_TRUE((bmp.Access == TLKDataAccess{lkdRead, lkdWrite}));
  const std::pair<Integer, Integer> sizes[] = {{0, 10}, {10, 0}, {-3, 10}, {10, -3}};
  // A size without pixels allocates nothing: no rows, no palette.
  for (const TLKPixelFormat f : {lk24RGB, lk8p})
    for (auto [w, h] : sizes) {
      bmp.Allocate(w, h, f);
      EXPECT_TRUE(bmp.IsEmpty()) << w << "x" << h;
      EXPECT_EQ(bmp.GetRowLen(), 0) << w << "x" << h;
      EXPECT_EQ(bmp.GetPaletteLen(), 0) << w << "x" << h;
    }
  bmp.Allocate(4, 4, lknull);
  EXPECT_TRUE(bmp.IsEmpty());
}

TEST(LKBitmap, SizeRuleChoosesStorage) {
  StorageSettings settings(1000);
  TLKBitmap big(100, 100, lk24RGB);  // 30,000 bytes
  EXPECT_EQ(big.GetMinFileSize(), 1000);
  EXPECT_EQ(big.GetLocation(), lkFile);
  EXPECT_EQ(settings.FileCount(), 1u);  // its temporary file

  TLKBitmap small(10, 10, lk24RGB);  // 32-byte rows: 320 bytes
  EXPECT_EQ(small.GetLocation(), lkMemory);
  TLKBitmap tiny(10, 5, lk8g);  // 60 bytes
  EXPECT_EQ(tiny.GetLocation(), lkMemory);
  // Exactly the threshold keeps what was requested: memory here...
  tiny.Allocate(100, 10, lk8g);
  EXPECT_EQ(tiny.GetLocation(), lkMemory);
  // ...and a file there.
  big.Allocate(100, 10, lk8g);
  EXPECT_EQ(big.GetLocation(), lkFile);
  // Below it, file storage turns into memory.
  big.Allocate(10, 10, lk8g);
  EXPECT_EQ(big.GetLocation(), lkMemory);
}

TEST(LKBitmap, ThresholdFromFreeMemoryWhenDefaultIsMinusOne) {
  StorageSettings settings(-1);
  TLKBitmap bmp;
  const Integer free = LKGetFreeMemory();
  EXPECT_EQ(bmp.GetMinFileSize(), free != 0 ? free / 2 : 33554432);
  EXPECT_GT(bmp.GetMinFileSize(), 0);
}

TEST(LKBitmap, MemoryRowsAreBottomUpInAnAlignedBlock) {
  StorageSettings settings(kAllInMemory);
  for (TLKMemoryAllocator a : {lkmaVCL, lkmaSystem, lkmaAuto}) {
    TLKBitmap bmp;
    bmp.SetMemoryAllocator(a);
    bmp.Allocate(7, 6, lk24RGB);
    ASSERT_EQ(bmp.GetLocation(), lkMemory);
    auto* mem = static_cast<Byte*>(bmp.GetMemory());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mem) % 32, 0u);
    EXPECT_EQ(bmp.GetScanLine(5), mem);
    EXPECT_EQ(bmp.GetScanLine(0), mem + 24 * 5);
    EXPECT_EQ(bmp.GetRow(2), bmp.GetScanLine(2));
    // Changing the allocator later frees the block with the one that gave it.
    bmp.SetMemoryAllocator(a == lkmaAuto ? lkmaVCL : lkmaAuto);
  }
}

// Whether the storage a new picture got reads zero: system memory (which
// the automatic allocator takes from 1 MiB on) and a new temporary file do,
// the heap may hold older bytes, and an Allocate that keeps the picture
// gives nothing new. Clearing the unwritten rows then writes zeros over
// exactly the rows asked for.
TEST(LKBitmap, FreshZeroTellsStorageThatReadsZero) {
  struct Case {
    const char* name;
    Integer minFileSize;
    TLKMemoryAllocator allocator;
    Integer width;  // by 6 rows of lk24RGB
    bool fresh;
  };
  const Case cases[] = {{"heap", kAllInMemory, lkmaVCL, 9, false},
                        {"system memory", kAllInMemory, lkmaSystem, 9, true},
                        {"automatic, small: heap", kAllInMemory, lkmaAuto, 9, false},
                        {"automatic, large: system memory", kAllInMemory, lkmaAuto, 60000, true},
                        {"file", kAllInFiles, lkmaVCL, 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageSettings settings(c.minFileSize);
    TLKBitmap bmp;
    bmp.SetMemoryAllocator(c.allocator);
    bmp.Allocate(c.width, 6, lk24RGB);
    EXPECT_EQ(bmp.GetFreshZero(), c.fresh);
    WritePattern(bmp);
    bmp.Allocate(c.width, 6, lk24RGB);  // the same picture stays
    EXPECT_FALSE(bmp.GetFreshZero());
    bmp.ClearUnwrittenRows(4, 5);  // rows 4 and 5: clipped at the bottom
    for (Integer y = 0; y < 6; ++y) {
      const auto* row = static_cast<const Byte*>(bmp.GetScanLine(y));
      for (Integer x = 0; x < bmp.GetRowLen(); ++x) ASSERT_EQ(row[x], y < 4 ? PixelPattern(x, y) : 0) << x << "," << y;
    }
  }
}

TEST(LKBitmap, FileRowsWrittenThroughScanLineReachTheFile) {
  StorageSettings settings(kAllInFiles);
  TLKBitmap bmp(5, 4, lk24RGB);
  ASSERT_EQ(bmp.GetLocation(), lkFile);
  const Integer len = bmp.GetRowLen();
  auto* r0 = static_cast<Byte*>(bmp.GetScanLine(0));
  std::memset(r0, 0x10, static_cast<size_t>(len));
  auto* r1 = static_cast<Byte*>(bmp.GetScanLine(1));  // releases row 0, writing it
  std::memset(r1, 0x11, static_cast<size_t>(len));
  bmp.FreeAllMaps();

  // The file holds rows top-down.
  std::vector<Byte> file(static_cast<size_t>(len * 4));
  FILE* f = std::fopen(bmp.GetFileBuffer()->GetFileName().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fread(file.data(), 1, file.size(), f), file.size());
  std::fclose(f);
  EXPECT_EQ(file[0], 0x10);
  EXPECT_EQ(file[static_cast<size_t>(len) - 1], 0x10);
  EXPECT_EQ(file[static_cast<size_t>(len)], 0x11);
  EXPECT_EQ(file[static_cast<size_t>(len * 2)], 0);
}

TEST(LKBitmap, FileRowsHeldWithGetRowStayValidUntilFreed) {
  StorageSettings settings(kAllInFiles);
  TLKBitmap bmp(8, 6, lk8g);
  WritePattern(bmp);
  auto* held = static_cast<Byte*>(bmp.GetRow(2));
  auto* held2 = static_cast<Byte*>(bmp.GetRow(4));
  EXPECT_EQ(bmp.GetMappedRowCount(), 2);
  // Walking other rows with GetScanLine leaves the held rows alone.
  for (Integer y = 0; y < 6; ++y) bmp.GetScanLine(y);
  EXPECT_EQ(held[0], PixelPattern(0, 2));
  EXPECT_EQ(held2[3], PixelPattern(3, 4));
  held[0] = 0xEE;
  held2[0] = 0xDD;
  bmp.FreeRow(5);  // past the list: nothing
  EXPECT_EQ(bmp.GetMappedRowCount(), 2);
  bmp.FreeRow(0);  // the oldest held row: row 2, written back
  EXPECT_EQ(bmp.GetMappedRowCount(), 1);
  EXPECT_EQ(static_cast<Byte*>(bmp.GetScanLine(2))[0], 0xEE);
  bmp.FreeAllMaps();
  EXPECT_EQ(bmp.GetMappedRowCount(), 0);
  EXPECT_EQ(static_cast<Byte*>(bmp.GetScanLine(4))[0], 0xDD);
}

TEST(LKBitmap, FileRowHeldWithGetRowShowsWhatGetScanLineWroteThere) {
  StorageSettings settings(kAllInFiles);
  TLKBitmap bmp(8, 4, lk8g);
  WritePattern(bmp);
  auto* written = static_cast<Byte*>(bmp.GetScanLine(3));
  written[0] = 0x51;
  // The row is still mapped for GetScanLine when it is held: the held row
  // shows the write, and the address GetScanLine gave stays valid.
  auto* held = static_cast<Byte*>(bmp.GetRow(3));
  EXPECT_EQ(held[0], 0x51);
  EXPECT_EQ(held[1], PixelPattern(1, 3));
  written[2] = 0x52;
  held[1] = 0x53;
  // Mapping another row for GetScanLine leaves the held block alone: it is
  // the caller's until it is freed.
  static_cast<Byte*>(bmp.GetScanLine(1))[0] = 0x61;
  held[4] = 0x54;
  EXPECT_EQ(held[0], 0x51);
  // Another row held beside it reads the file as it is.
  auto* other = static_cast<Byte*>(bmp.GetRow(2));
  EXPECT_EQ(other[0], PixelPattern(0, 2));
  bmp.FreeAllMaps();
  const auto* row = static_cast<const Byte*>(bmp.GetScanLine(3));
  EXPECT_EQ(row[0], 0x51);
  EXPECT_EQ(row[1], 0x53);
  EXPECT_EQ(row[2], 0x52);
  EXPECT_EQ(row[3], PixelPattern(3, 3));
  EXPECT_EQ(row[4], 0x54);
  EXPECT_EQ(static_cast<const Byte*>(bmp.GetScanLine(1))[0], 0x61);
}

TEST(LKBitmap, FileRowAskedForAgainIsReusedUnlessTheFileMovedOn) {
  StorageSettings settings(kAllInFiles);
  TLKBitmap bmp(8, 4, lk8g);
  WritePattern(bmp);
  auto* row = static_cast<Byte*>(bmp.GetScanLine(3));
  row[0] = 0x42;
  EXPECT_EQ(bmp.GetScanLine(3), row);  // pixel-by-pixel access keeps its row
  EXPECT_EQ(static_cast<Byte*>(bmp.GetScanLine(3))[0], 0x42);

  // A narrower access maps the row afresh: what was written reached the file.
  bmp.Access = TLKDataAccess{lkdRead};
  auto* readOnly = static_cast<Byte*>(bmp.GetScanLine(3));
  EXPECT_EQ(readOnly[0], 0x42);
  // Asked for again with nothing changed in the file since (other rows were
  // mapped and written back before), the block is handed out as it is: not
  // read from the file again.
  readOnly[5] = 0x44;
  EXPECT_EQ(static_cast<Byte*>(bmp.GetScanLine(3))[5], 0x44);

  // The row changed in the file through a held copy while mapped read-only:
  // asking again must show the change, not the old mapping.
  bmp.Access = TLKDataAccess{lkdRead, lkdWrite};
  auto* held = static_cast<Byte*>(bmp.GetRow(3));
  held[1] = 0x43;
  bmp.FreeRow(0);
  bmp.Access = TLKDataAccess{lkdRead};
  EXPECT_EQ(static_cast<Byte*>(bmp.GetScanLine(3))[1], 0x43);
  bmp.Access = TLKDataAccess{lkdRead, lkdWrite};

  // A wider access maps the row afresh too: what is written to it then
  // reaches the file.
  bmp.Access = TLKDataAccess{lkdRead};
  bmp.GetScanLine(2);
  bmp.Access = TLKDataAccess{lkdRead, lkdWrite};
  static_cast<Byte*>(bmp.GetScanLine(2))[0] = 0x45;
  bmp.FreeAllMaps();
  EXPECT_EQ(static_cast<Byte*>(bmp.GetScanLine(2))[0], 0x45);
}

TEST(LKBitmap, FileRowsAreNotWrittenBackWithoutWriteAccess) {
  StorageSettings settings(kAllInFiles);
  TLKBitmap bmp(8, 3, lk8g);
  WritePattern(bmp);
  bmp.Access = TLKDataAccess{lkdRead};
  static_cast<Byte*>(bmp.GetScanLine(1))[0] = 0x99;
  bmp.GetScanLine(2);
  bmp.Access = TLKDataAccess{lkdRead, lkdWrite};
  EXPECT_EQ(static_cast<Byte*>(bmp.GetScanLine(1))[0], PixelPattern(0, 1));
}

TEST(LKBitmap, AllocateSameSizeKeepsPixelsUntilAReallocationIsPending) {
  for (const StorageCase& s : kStorages) {
    SCOPED_TRACE(s.name);
    StorageSettings settings(s.minFileSize);
    TLKBitmap bmp(9, 4, lk24RGB);
    WritePattern(bmp);
    bmp.Allocate(9, 4, lk24RGB);
    EXPECT_EQ(CheckPattern(bmp), -1);

    TLKBitmap other(9, 4, lk24RGB);
    WritePattern(other);
    bmp.Assign(&other);  // leaves a reallocation pending
    const std::string fileBefore = bmp.GetFileBuffer()->GetFileName();
    bmp.Allocate(9, 4, lk24RGB);
    EXPECT_FALSE(bmp.IsEmpty());
    if (s.expected == lkFile) {
      EXPECT_NE(bmp.GetFileBuffer()->GetFileName(), fileBefore);  // a new file
    }
  }
}

TEST(LKBitmap, AssignCopiesPixelsPaletteAlphaAndSettingsAcrossStorages) {
  for (const StoragePair& c : kStoragePairs) {
    for (TLKPixelFormat f : kFormats) {
      SCOPED_TRACE(std::string(c.name) + " format " + std::to_string(f));
      StorageSettings settings(c.srcMin);
      TLKBitmap src(11, 7, f);
      WritePattern(src);
      if (f == lk8p) src.SetPalette(3, TRGB{1, 2, 3});
      src.SetDitherMethod(lkOrdered);
      src.GetAlphaChannel();
      LKDefMinFileSize = c.dstMin;
      TLKBitmap dst(3, 3, lk8g);
      dst.Assign(&src);
      EXPECT_EQ(dst.GetWidth(), 11);
      EXPECT_EQ(dst.GetHeight(), 7);
      EXPECT_EQ(dst.GetPixelFormat(), f);
      EXPECT_EQ(CheckPattern(dst), -1);
      EXPECT_EQ(CheckPattern(src), -1);  // the source is unchanged
      EXPECT_EQ(dst.GetDitherMethod(), lkOrdered);
      ASSERT_TRUE(dst.GetHasAlphaChannel());
      EXPECT_EQ(static_cast<Byte*>(dst.GetAlphaChannel()->GetScanLine(6))[10], 255);
      EXPECT_TRUE(dst.GetAlphaChannel()->GetIsAlphaChannel());
      if (f == lk8p) {
        EXPECT_EQ(dst.GetPaletteLen(), 256);
        EXPECT_EQ(dst.GetPalette(3), (TRGB{1, 2, 3}));
      }
      EXPECT_TRUE((src.Access == TLKDataAccess{lkdRead, lkdWrite}));  // narrowing undone
      EXPECT_TRUE((dst.Access == TLKDataAccess{lkdRead, lkdWrite}));

      // A source without alpha channel removes the destination's.
      src.RemoveAlphaChannel();
      dst.Assign(&src);
      EXPECT_FALSE(dst.GetHasAlphaChannel());
    }
  }
}

TEST(LKBitmap, AssignOfOwnAlphaChannelOrSelfIsSafe) {
  StorageSettings settings(kAllInMemory);
  TLKBitmap bmp(4, 4, lk24RGB);
  WritePattern(bmp);
  bmp.Assign(&bmp);
  EXPECT_EQ(CheckPattern(bmp), -1);
  bmp.Assign(bmp.GetAlphaChannel());
  EXPECT_EQ(bmp.GetPixelFormat(), lk8g);
  EXPECT_FALSE(bmp.GetHasAlphaChannel());
  EXPECT_EQ(static_cast<Byte*>(bmp.GetScanLine(0))[0], 255);
  bmp.Assign(nullptr);  // any other object is ignored
  EXPECT_EQ(bmp.GetPixelFormat(), lk8g);
}

// Between every pair of storages, and into a picture whose own alignment
// gives rows of another length than the source's (two files of unlike rows
// cannot be copied whole).
TEST(LKBitmap, AssignImageKeepsOwnAlphaAndAlignment) {
  for (const StoragePair& c : kStoragePairs) {
    for (const Integer alignment : {32, 8}) {
      SCOPED_TRACE(std::string(c.name) + " aligned to " + std::to_string(alignment));
      StorageSettings settings(c.srcMin);
      TLKBitmap src(6, 5, lk24RGB);  // rows of 20 bytes
      WritePattern(src);
      src.SetDitherMethod(lkOrdered);
      LKDefMinFileSize = c.dstMin;
      TLKBitmap dst(6, 5, lk8g);
      dst.SetBitAlignment(alignment);
      TLKBitmap* alpha = dst.GetAlphaChannel();
      static_cast<Byte*>(alpha->GetScanLine(0))[0] = 7;
      dst.AssignImage(&src);
      EXPECT_EQ(src.GetLocation(), c.srcMin == kAllInFiles ? lkFile : lkMemory);
      EXPECT_EQ(dst.GetLocation(), c.dstMin == kAllInFiles ? lkFile : lkMemory);
      EXPECT_EQ(dst.GetPixelFormat(), lk24RGB);
      EXPECT_EQ(dst.GetBitAlignment(), alignment);
      EXPECT_EQ(dst.GetRowLen(), alignment == 8 ? 18 : 20);
      EXPECT_EQ(CheckPattern(dst), -1);
      EXPECT_EQ(CheckPattern(src), -1);
      EXPECT_EQ(dst.GetAlphaChannel(), alpha);
      EXPECT_EQ(static_cast<Byte*>(alpha->GetScanLine(0))[0], 7);
      EXPECT_EQ(dst.GetDitherMethod(), lkThreshold);
      EXPECT_FALSE(dst.GetFull());

      TLKBitmap empty;
      dst.AssignImage(&empty);  // an empty source changes nothing
      EXPECT_EQ(dst.GetPixelFormat(), lk24RGB);
    }
  }
}

TEST(LKBitmap, SwitchToMovesStorageWithoutCopying) {
  for (const StorageCase& s : kStorages) {
    SCOPED_TRACE(s.name);
    StorageSettings settings(s.minFileSize);
    TLKBitmap src(10, 3, lk8p);
    WritePattern(src);
    src.SetPalette(0, TRGB{9, 8, 7});
    src.GetAlphaChannel();
    src.SetContrast(12);
    const void* mem = src.GetMemory();
    const std::string file = src.GetFileBuffer()->GetFileName();

    TLKBitmap dst(4, 4, lk24RGB);
    dst.GetAlphaChannel();
    src.SwitchTo(&dst);
    EXPECT_EQ(dst.GetWidth(), 10);
    EXPECT_EQ(dst.GetPixelFormat(), lk8p);
    EXPECT_EQ(dst.GetLocation(), s.expected);
    EXPECT_EQ(dst.GetMemory(), mem);
    EXPECT_EQ(dst.GetFileBuffer()->GetFileName(), file);
    EXPECT_EQ(dst.GetPalette(0), (TRGB{9, 8, 7}));
    EXPECT_TRUE(dst.GetHasAlphaChannel());
    EXPECT_EQ(dst.GetAlphaChannel()->GetWidth(), 10);
    EXPECT_EQ(CheckPattern(dst), -1);

    EXPECT_TRUE(src.IsEmpty());
    EXPECT_EQ(src.GetPixelFormat(), lknull);
    EXPECT_EQ(src.GetLocation(), s.expected);  // the request stays
    EXPECT_EQ(src.GetContrast(), 12);           // display settings stay
    EXPECT_FALSE(src.GetHasAlphaChannel());
    EXPECT_EQ(src.GetPaletteLen(), 0);
    // The source is usable again.
    src.Allocate(2, 2, lk8g);
    EXPECT_FALSE(src.IsEmpty());
  }
}

TEST(LKBitmap, AlphaChannelIsCreatedOpaqueOnDemand) {
  for (const StorageCase& s : kStorages) {
    SCOPED_TRACE(s.name);
    StorageSettings settings(s.minFileSize);
    TLKBitmap bmp(5, 4, lk24RGB);
    EXPECT_FALSE(bmp.GetHasAlphaChannel());
    TLKBitmap* alpha = bmp.GetAlphaChannel();
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(bmp.GetHasAlphaChannel());
    EXPECT_EQ(alpha->GetPixelFormat(), lk8g);
    EXPECT_EQ(alpha->GetWidth(), 5);
    EXPECT_EQ(alpha->GetHeight(), 4);
    EXPECT_TRUE(alpha->GetFull());
    EXPECT_TRUE(alpha->GetIsAlphaChannel());
    EXPECT_EQ(alpha->GetLocation(), s.expected);
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 5; ++x) EXPECT_EQ(static_cast<Byte*>(alpha->GetScanLine(y))[x], 255);
    EXPECT_EQ(alpha->GetAlphaChannel(), nullptr);  // an alpha channel has none
    alpha->RemoveAlphaChannel();                    // and removing does nothing
    EXPECT_EQ(bmp.GetAlphaChannel(), alpha);
    bmp.RemoveAlphaChannel();
    EXPECT_FALSE(bmp.GetHasAlphaChannel());
  }
}

TEST(LKBitmap, AlphaConstructorTurnsTBitmapStorageIntoMemory) {
  StorageSettings settings(kAllInMemory);
  TLKBitmap alpha(3, 3, lkTBitmap);
  EXPECT_EQ(alpha.GetLocation(), lkMemory);
  EXPECT_TRUE(alpha.GetIsAlphaChannel());
  EXPECT_TRUE(alpha.GetFull());
}

TEST(LKBitmap, TemporaryFilesAreRemovedWithTheirBuffers) {
  StorageSettings settings(kAllInFiles);
  {
    TLKBitmap a(20, 20, lk24RGB);
    a.GetAlphaChannel();
    TLKBitmap b;
    b.Assign(&a);
    EXPECT_EQ(settings.FileCount(), 4u);
    a.FreeImage(false);
    EXPECT_EQ(settings.FileCount(), 3u);  // a's alpha channel remains
    a.FreeImage(true);
    EXPECT_EQ(settings.FileCount(), 2u);
  }
  EXPECT_EQ(settings.FileCount(), 0u);
}

TEST(LKBitmap, UnusableTemporaryFolderFallsBackToMemory) {
  StorageSettings settings(kAllInFiles);
  DefTEMPPATH = settings.path() + "missing/";
  TLKBitmap bmp(20, 20, lk24RGB);
  EXPECT_EQ(bmp.GetLocation(), lkMemory);
  WritePattern(bmp);
  EXPECT_EQ(CheckPattern(bmp), -1);
  DefTEMPPATH = settings.path();
}

TEST(LKBitmap, ImpossibleSizesFailCleanly) {
  StorageSettings settings(kAllInFiles);
  DefTEMPPATH = settings.path() + "missing/";  // no file: memory is the only way
  TLKBitmap bmp;
  // 2^20 x 2^20 pixels of 48 bits: 6 TiB, computed without overflow.
  EXPECT_THROW(bmp.Allocate(1 << 20, 1 << 20, lk48RGB), EOutOfMemory);
  EXPECT_TRUE(bmp.IsEmpty());  // no size without pixels
  EXPECT_EQ(bmp.GetWidth(), 0);
  bmp.Allocate(2, 2, lk8g);  // and still usable
  EXPECT_FALSE(bmp.IsEmpty());
  DefTEMPPATH = settings.path();
}

}  // namespace

// TBitmap storage is entered through storage changes and wrapping that live
// elsewhere; these tests set the location request directly.
class LKBitmapTestAccess {
 public:
  static void RequestLocation(TLKBitmap& b, TLKLocation l) { b.Location = l; }
  static TBitmap* Vcl(TLKBitmap& b) { return b.VclBitmap; }
  // The fields as they stand, without the accessors' synchronisation.
  static Integer RawWidth(const TLKBitmap& b) { return b.Width; }
  static TLKPixelFormat RawFormat(const TLKBitmap& b) { return b.PixelFormat; }
  static const std::vector<Byte*>& Rows(const TLKBitmap& b) { return b.BitmapScanlines; }
  static TRGB* RawPalette(TLKBitmap& b) { return b.Palette; }
  static void AllocateImage(TLKBitmap& b, Integer w, Integer h, TLKPixelFormat f) {
    b.Width = w;
    b.Height = h;
    b.PixelFormat = f;
    b.AllocateImage();
  }
};

namespace {

TEST(LKBitmapTBitmap, FormatsThatFitLiveInTheClassLibraryBitmap) {
  struct Case {
    TLKPixelFormat asked, held;
    TPixelFormat vcl;
  };
  const Case cases[] = {{lk1g, lk1g, pf1bit},
                        {lk8p, lk8p, pf8bit},
                        {lk8g, lk8g, pf8bit},
                        {lk16g, lk8g, pf8bit},  // held as 8-bit grey
                        {lk24RGB, lk24RGB, pf24bit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked));
    TLKBitmap bmp;
    LKBitmapTestAccess::RequestLocation(bmp, lkTBitmap);
    bmp.Allocate(13, 6, c.asked);
    EXPECT_EQ(bmp.GetLocation(), lkTBitmap);
    EXPECT_EQ(bmp.GetPixelFormat(), c.held);
    EXPECT_EQ(bmp.GetBitCount(), LKPixelFormatBitCount(c.held));
    TBitmap* vcl = LKBitmapTestAccess::Vcl(bmp);
    ASSERT_NE(vcl, nullptr);
    EXPECT_EQ(vcl->GetPixelFormat(), c.vcl);
    EXPECT_EQ(vcl->GetWidth(), 13);
    EXPECT_EQ(vcl->GetHeight(), 6);
    EXPECT_EQ(bmp.GetScanLine(0), vcl->ScanLine(0));
    EXPECT_EQ(bmp.GetScanLine(5), vcl->ScanLine(5));
    EXPECT_LE(bmp.GetRowLen(), vcl->RowBytes());
    WritePattern(bmp);
    EXPECT_EQ(CheckPattern(bmp), -1);
    EXPECT_EQ(bmp.GetAlphaChannel()->GetLocation(), lkMemory);
    if (c.held == lk8p) {  // the colour table is the buffer's palette, black as in memory
      TRGBQuad table[256];
      ASSERT_EQ(vcl->GetColorTable(0, 256, table), 256);
      for (Integer i = 0; i < 256; ++i) {
        EXPECT_EQ(table[i], (TRGBQuad{0, 0, 0, 0})) << i;
        EXPECT_EQ(bmp.GetPalette(i), (TRGB{0, 0, 0})) << i;
      }
    }
  }
}

TEST(LKBitmapTBitmap, FormatsThatDoNotFitRaiseAndLeaveTheBufferEmpty) {
  const std::pair<TLKPixelFormat, const char*> cases[] = {
      {lk32f, "lk32f pixel format not allowed when Location=lkTBitmap"},
      {lkCMYK, "lkCMYK pixel format not allowed when Location=lkTBitmap"},
      {lk48RGB, "lkRGB48 pixel format not allowed when Location=lkTBitmap"},
      {lkCIELab, "lkCIELab pixel format not allowed when Location=lkTBitmap"}};
  for (auto [format, message] : cases) {
    TLKBitmap bmp;
    LKBitmapTestAccess::RequestLocation(bmp, lkTBitmap);
    try {
      bmp.Allocate(4, 4, format);
      ADD_FAILURE() << "no exception for " << int(format);
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_TRUE(bmp.IsEmpty());

    // Assigning such a picture into TBitmap storage is refused the same way.
    StorageSettings settings(kAllInMemory);
    TLKBitmap src(4, 4, format);
    TLKBitmap dst;
    LKBitmapTestAccess::RequestLocation(dst, lkTBitmap);
    dst.Allocate(2, 2, lk24RGB);
    try {
      dst.Assign(&src);
      ADD_FAILURE() << "no exception for " << int(format);
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(LKBitmapTBitmap, ChangesMadeThroughTheClassLibraryArePickedUp) {
  TLKBitmap bmp;
  LKBitmapTestAccess::RequestLocation(bmp, lkTBitmap);
  bmp.Allocate(8, 4, lk24RGB);
  bmp.GetAlphaChannel();
  TBitmap* vcl = LKBitmapTestAccess::Vcl(bmp);
  vcl->SetSize(20, 10);
  EXPECT_EQ(bmp.GetWidth(), 20);
  EXPECT_EQ(bmp.GetHeight(), 10);
  EXPECT_EQ(bmp.GetRowLen(), 60);
  EXPECT_EQ(bmp.GetScanLine(9), vcl->ScanLine(9));  // rows rebuilt
  EXPECT_EQ(bmp.GetAlphaChannel()->GetWidth(), 20);  // alpha follows the size
  // ... on either axis alone, and into and out of a square.
  const std::pair<Integer, Integer> sizes[] = {{20, 6}, {12, 6}, {6, 6}, {6, 9}, {6, 6}};
  for (const auto& [w, h] : sizes) {
    vcl->SetSize(w, h);
    EXPECT_EQ(bmp.GetWidth(), w);
    bmp.GetScanLine(0);  // takes the change over
    EXPECT_EQ(bmp.GetAlphaChannel()->GetWidth(), w) << w << "x" << h;
    EXPECT_EQ(bmp.GetAlphaChannel()->GetHeight(), h) << w << "x" << h;
  }

  // A format without a buffer counterpart becomes 24-bit, so rows match
  // (once rows are asked for: a size or format query changes nothing).
  vcl->SetPixelFormat(pf32bit);
  EXPECT_EQ(bmp.GetPixelFormat(), lk24RGB);
  bmp.GetScanLine(0);
  EXPECT_EQ(vcl->GetPixelFormat(), pf24bit);

  vcl->SetPixelFormat(pf8bit);  // default colour table: not grey
  EXPECT_EQ(bmp.GetPixelFormat(), lk8p);
  EXPECT_EQ(bmp.GetPaletteLen(), 256);
  TRGBQuad q{1, 2, 3, 0};
  vcl->SetColorTable(7, 1, &q);
  bmp.GetWidth();
  EXPECT_EQ(bmp.GetPalette(7), (TRGB{1, 2, 3}));
  bmp.SetPalette(9, TRGB{4, 5, 6});  // pushed into the colour table
  TRGBQuad back;
  vcl->GetColorTable(9, 1, &back);
  EXPECT_EQ(back, (TRGBQuad{4, 5, 6, 0}));

  vcl->SetPixelFormat(pf1bit);
  EXPECT_EQ(bmp.GetPixelFormat(), lk1g);
  EXPECT_EQ(bmp.GetPaletteLen(), 0);
}

TEST(LKBitmapTBitmap, AssignIntoAndOutOfTBitmapStorage) {
  StorageSettings settings(kAllInMemory);
  TLKBitmap src(9, 5, lk8p);
  WritePattern(src);
  src.SetPalette(200, TRGB{10, 20, 30});
  TLKBitmap dst;
  LKBitmapTestAccess::RequestLocation(dst, lkTBitmap);
  TLKBitmap empty;
  dst.Assign(&empty);  // an empty source changes nothing
  EXPECT_TRUE(dst.IsEmpty());
  dst.Assign(&src);
  EXPECT_EQ(dst.GetLocation(), lkTBitmap);
  EXPECT_EQ(dst.GetPixelFormat(), lk8p);
  EXPECT_EQ(CheckPattern(dst), -1);
  TRGBQuad q;
  LKBitmapTestAccess::Vcl(dst)->GetColorTable(200, 1, &q);
  EXPECT_EQ(q, (TRGBQuad{10, 20, 30, 0}));

  TLKBitmap back;
  back.Assign(&dst);
  EXPECT_EQ(back.GetLocation(), lkMemory);
  EXPECT_EQ(back.GetPixelFormat(), lk8p);
  EXPECT_EQ(back.GetPalette(200), (TRGB{10, 20, 30}));
  EXPECT_EQ(CheckPattern(back), -1);

  // The row alignment and the Full flag come with the picture.
  for (const bool full : {true, false}) {
    TLKBitmap aligned(9, 5, lk24RGB);
    aligned.SetBitAlignment(full ? 8 : 16);
    aligned.SetFull(full);
    dst.Assign(&aligned);
    EXPECT_EQ(dst.GetBitAlignment(), full ? 8 : 16);
    EXPECT_EQ(dst.GetFull(), full);
  }

  // 16-bit grey arrives as its high bytes.
  TLKBitmap grey16(3, 2, lk16g);
  for (Integer y = 0; y < 2; ++y) {
    auto* row = static_cast<Word*>(grey16.GetScanLine(y));
    for (Integer x = 0; x < 3; ++x) row[x] = static_cast<Word>(0x1234 * (x + 1) + y);
  }
  dst.Assign(&grey16);
  EXPECT_EQ(dst.GetPixelFormat(), lk8g);
  EXPECT_EQ(static_cast<Byte*>(dst.GetScanLine(1))[2], 0x36);  // 0x369C + 1
}

TEST(LKBitmapTBitmap, SwitchToHandsTheClassLibraryBitmapOn) {
  TLKBitmap src;
  LKBitmapTestAccess::RequestLocation(src, lkTBitmap);
  src.Allocate(5, 5, lk24RGB);
  WritePattern(src);
  TBitmap* vcl = LKBitmapTestAccess::Vcl(src);
  TLKBitmap dst;
  src.SwitchTo(&dst);
  EXPECT_EQ(LKBitmapTestAccess::Vcl(dst), vcl);
  EXPECT_EQ(LKBitmapTestAccess::Vcl(src), nullptr);
  EXPECT_EQ(dst.GetLocation(), lkTBitmap);
  EXPECT_EQ(CheckPattern(dst), -1);
  EXPECT_EQ(src.GetLocation(), lkTBitmap);
  EXPECT_TRUE(src.IsEmpty());
}

TEST(LKBitmapTBitmap, ClassLibraryChangesAreTakenOverOnRequest) {
  TLKBitmap bmp;
  LKBitmapTestAccess::RequestLocation(bmp, lkTBitmap);
  bmp.Allocate(6, 3, lk8p);
  TBitmap* vcl = LKBitmapTestAccess::Vcl(bmp);
  ASSERT_NE(vcl, nullptr);

  // The row table is rebuilt from the class-library bitmap as it now is.
  vcl->SetSize(11, 7);
  EXPECT_EQ(LKBitmapTestAccess::Rows(bmp).size(), 3u);
  bmp.BuildBitmapScanlines();
  ASSERT_EQ(LKBitmapTestAccess::Rows(bmp).size(), 7u);
  for (Integer y = 0; y < 7; ++y) EXPECT_EQ(LKBitmapTestAccess::Rows(bmp)[size_t(y)], vcl->ScanLine(y)) << y;

  // Size and format follow the class-library bitmap: a grey colour table
  // makes the 8-bit picture grey, another one a palette picture that takes
  // the colour table over.
  LKSetGrayPalette(vcl);
  EXPECT_EQ(LKBitmapTestAccess::RawWidth(bmp), 6);
  bmp.UpdateFromTBitmap();
  EXPECT_EQ(LKBitmapTestAccess::RawWidth(bmp), 11);
  EXPECT_EQ(LKBitmapTestAccess::RawFormat(bmp), lk8g);
  TRGBQuad q{1, 2, 3, 0};
  vcl->SetColorTable(40, 1, &q);
  bmp.UpdateFromTBitmap();
  EXPECT_EQ(LKBitmapTestAccess::RawFormat(bmp), lk8p);
  ASSERT_NE(LKBitmapTestAccess::RawPalette(bmp), nullptr);
  EXPECT_EQ(LKBitmapTestAccess::RawPalette(bmp)[40], (TRGB{1, 2, 3}));
  EXPECT_EQ(LKBitmapTestAccess::RawPalette(bmp)[41], (TRGB{41, 41, 41}));

  // The palette, changed in place, is pushed into the colour table.
  LKBitmapTestAccess::RawPalette(bmp)[200] = TRGB{7, 8, 9};
  bmp.UpdateTBitmapPalette();
  vcl->GetColorTable(200, 1, &q);
  EXPECT_EQ(q, (TRGBQuad{7, 8, 9, 0}));

  // Without a class-library bitmap there is nothing to take over or build.
  TLKBitmap mem(4, 4, lk8p);
  mem.UpdateFromTBitmap();
  mem.BuildBitmapScanlines();
  mem.UpdateTBitmapPalette();
  EXPECT_EQ(mem.GetWidth(), 4);
  EXPECT_TRUE(LKBitmapTestAccess::Rows(mem).empty());
}

TEST(LKBitmap, AllocateImageDecidesStorageFromTheSizeItIsGiven) {
  TempFolder dir;
  MinFileSizeGuard threshold(1000);
  struct Case {
    const char* Name;
    Integer W, H;
    TLKPixelFormat Format;
    bool Pixels;
    TLKLocation Where;
    Integer PaletteLen;
  } const cases[] = {
      {"small palette picture", 10, 10, lk8p, true, lkMemory, 256},
      {"large picture", 100, 100, lk24RGB, true, lkFile, 0},
      {"no width", 0, 10, lk24RGB, false, lkFile, 0},
      {"no height", 10, -1, lk24RGB, false, lkFile, 0},
      {"no format", 10, 10, lknull, false, lkFile, 0},
  };
  for (const Case& c : cases) {
    TLKBitmap bmp;
    bmp.SetFull(true);
    LKBitmapTestAccess::AllocateImage(bmp, c.W, c.H, c.Format);
    EXPECT_EQ(!bmp.IsEmpty(), c.Pixels) << c.Name;
    EXPECT_EQ(bmp.GetLocation(), c.Where) << c.Name;
    EXPECT_EQ(bmp.GetPaletteLen(), c.PaletteLen) << c.Name;
    EXPECT_EQ(dir.FileCount(), c.Where == lkFile && c.Pixels ? 1u : 0u) << c.Name;
    if (!c.Pixels) continue;
    EXPECT_FALSE(bmp.GetFull()) << c.Name;
    EXPECT_EQ(bmp.GetRowLen(), LKBitmapRowLen(c.W, LKPixelFormatBitCount(c.Format), 32)) << c.Name;
    WritePattern(bmp);
    EXPECT_EQ(CheckPattern(bmp), -1) << c.Name;
    if (c.Where == lkMemory) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bmp.GetScanLine(c.H - 1)) % 32, 0u);
  }
}

}  // namespace

// Asking class-library storage its size or format reads the class-library
// bitmap as it is and changes nothing of the buffer (a worker may be
// walking its row table meanwhile); the rows asked for next take the
// changes over.
TEST(LKBitmapPureQueries, ASizeQueryOfClassLibraryStorageChangesNothing) {
  TLKBitmap bmp;
  LKBitmapTestAccess::RequestLocation(bmp, lkTBitmap);
  bmp.Allocate(6, 3, lk8g);
  TBitmap* vcl = LKBitmapTestAccess::Vcl(bmp);
  ASSERT_NE(vcl, nullptr);
  const Byte* oldRow = LKBitmapTestAccess::Rows(bmp)[0];
  vcl->SetSize(11, 7);
  TRGBQuad q{1, 2, 3, 0};
  vcl->SetColorTable(40, 1, &q);

  EXPECT_EQ(bmp.GetWidth(), 11);
  EXPECT_EQ(bmp.GetHeight(), 7);
  EXPECT_EQ(bmp.GetPixelFormat(), lk8p);
  EXPECT_EQ(bmp.GetBitCount(), 8);
  EXPECT_EQ(bmp.GetRowLen(), 12);
  EXPECT_EQ(bmp.GetChannelCount(), 1);
  EXPECT_FALSE(bmp.IsEmpty());
  EXPECT_EQ(LKBitmapTestAccess::RawWidth(bmp), 6);
  EXPECT_EQ(LKBitmapTestAccess::RawFormat(bmp), lk8g);
  ASSERT_EQ(LKBitmapTestAccess::Rows(bmp).size(), 3u);
  EXPECT_EQ(LKBitmapTestAccess::Rows(bmp)[0], oldRow);

  // Asking for a row takes the change over.
  EXPECT_EQ(bmp.GetScanLine(6), vcl->ScanLine(6));
  EXPECT_EQ(LKBitmapTestAccess::RawWidth(bmp), 11);
  EXPECT_EQ(LKBitmapTestAccess::RawFormat(bmp), lk8p);
  EXPECT_EQ(LKBitmapTestAccess::Rows(bmp).size(), 7u);
  EXPECT_EQ(bmp.GetPalette(40), (TRGB{1, 2, 3}));
}
