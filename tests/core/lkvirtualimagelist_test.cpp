#include "core/lkvirtualimagelist.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "tests/core/bitmap_fixtures.h"

namespace {

using namespace bitmap_test;

// A 24-bit picture whose every pixel tells its own position.
void ListFillPattern(TLKBitmap& b, Byte seed) {
  for (Integer y = 0; y < b.GetHeight(); ++y)
    for (Integer x = 0; x < b.GetWidth(); ++x)
      b.SetPixels_lk24RGB(x, y, TRGB{static_cast<Byte>(x + seed), static_cast<Byte>(y * 3), seed});
}

bool SamePixels(TLKBitmap& a, TLKBitmap& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  for (Integer y = 0; y < a.GetHeight(); ++y)
    for (Integer x = 0; x < a.GetWidth(); ++x) {
      TRGB p = a.GetPixels_lk24RGB(x, y), q = b.GetPixels_lk24RGB(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
    }
  return true;
}

TEST(VirtualImageList, RoundTripsPixelsAndAlphaPastTheMappedLimit) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  std::vector<TLKVirtualImageInfo*> images;
  for (Byte i = 0; i < 25; ++i) {
    TLKBitmap b(17 + i, 9, lk24RGB);
    ListFillPattern(b, i);
    if (i % 3 == 0) {
      TLKBitmap* a = b.GetAlphaChannel();
      a->Fill(0);
      a->SetAlpha(0, 0, 0);
      for (Integer x = 0; x < a->GetWidth(); ++x) a->SetPixels_lk8(x, 4, static_cast<Byte>(x * 7));
      a->SetFull(false);
    }
    images.push_back(list.AddLKBitmap(&b));
    EXPECT_LE(list.GetMappedCount(), 10);
  }
  // Every image comes back from the file (most were written back and dropped).
  for (Byte i = 0; i < 25; ++i) {
    TLKBitmap expect(17 + i, 9, lk24RGB);
    ListFillPattern(expect, i);
    TLKBitmap got;
    list.DirectCopyToBitmap(images[i], &got);
    EXPECT_TRUE(SamePixels(expect, got)) << int(i);
    EXPECT_EQ(got.GetHasAlphaChannel(), i % 3 == 0) << int(i);
    if (i % 3 == 0) EXPECT_EQ(got.GetAlphaChannel()->GetPixels_lk8(5, 4), 35);
    EXPECT_LE(list.GetMappedCount(), 10);
  }
}

TEST(VirtualImageList, LeastRecentlyUsedIsDroppedFirst) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  std::vector<TLKVirtualImageInfo*> images;
  for (int i = 0; i < 11; ++i) images.push_back(list.AddBlankImage(4, 4, 24, lk24RGB, false));
  for (int i = 0; i < 10; ++i) list.GetImageBits(images[i]);
  list.GetImageBits(images[1]);  // 1 becomes the most recent
  list.GetImageBits(images[10]);
  const auto& mapped = list.GetMapped();
  ASSERT_EQ(mapped.size(), 10u);
  EXPECT_EQ(images[0]->Data, nullptr);
  EXPECT_EQ(mapped.front(), images[2]);
  EXPECT_EQ(mapped[mapped.size() - 2], images[1]);
  EXPECT_EQ(mapped.back(), images[10]);
}

TEST(VirtualImageList, BlocksAreReusedFirstFitAndGrowthForgetsThem) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  // 100 x 100 x 24 with alpha: 30,000 + 10,000 + 1 bytes.
  TLKVirtualImageInfo* a = list.AddBlankImage(100, 100, 24, lk24RGB, true);
  EXPECT_EQ(a->Size, 40001);
  TLKVirtualImageInfo* keep = list.AddBlankImage(100, 100, 32, lk24RGB, false);  // 40,000
  const Int64 aOffset = a->Offset;
  list.Delete(a);
  ASSERT_EQ(list.GetFreeBlockCount(), 1);
  TLKVirtualImageInfo* b = list.AddBlankImage(100, 100, 24, lk24RGB, false);  // 30,000
  EXPECT_EQ(b->Offset, aOffset);
  EXPECT_EQ(list.GetFreeBlockCount(), 0);
  const Int64 end = list.GetEndOfUsedSpace();
  list.Delete(b);
  EXPECT_EQ(list.GetFreeBlockSize(0), 30000);
  EXPECT_EQ(list.GetEndOfUsedSpace(), end);
  // A block of exactly the size asked for fits too.
  TLKVirtualImageInfo* exact = list.AddBlankImage(100, 100, 24, lk24RGB, false);
  EXPECT_EQ(exact->Offset, aOffset);
  list.Delete(exact);
  // An image too big for the file grows it and forgets the free blocks.
  const Int64 before = list.GetFileSize();
  TLKVirtualImageInfo* big = list.AddBlankImage(400, 400, 24, lk24RGB, false);
  EXPECT_GT(list.GetFileSize(), before);
  EXPECT_EQ(list.GetFreeBlockCount(), 0);
  EXPECT_GE(list.GetFileSize(), big->Offset + big->Size);
  list.Delete(keep);
  list.Delete(big);
  EXPECT_EQ(list.GetImageCount(), 0);
  EXPECT_EQ(list.GetEndOfUsedSpace(), 0);
  EXPECT_EQ(list.GetFileSize(), list.GetGrowthStep());
}

// The file grows by a step of at least the new block: the step becomes the
// last block's size and the new one's when a block outgrows it, and the
// file grows by that step whenever a block passes its end. 8-bit grey rows
// of a width that is a multiple of 4 make every block width x height bytes.
TEST(VirtualImageList, TheFileGrowsByAStepThatFollowsTheLastTwoBlocks) {
  TempFolder dir;
  struct Add {
    Integer w, h;
    Int64 growthStep, fileSize, end;
  };
  const std::vector<Add> sequences[] = {
      {
          {100, 300, 262144, 262144, 30000},               // fits the first step
          {1000, 900, 930000, 262144 + 930000, 930000},    // outgrows it: 30,000 + 900,000
          {1000, 300, 930000, 1192144 + 930000, 1230000},  // the step stays, the file grows by it
          {1000, 1000, 1300000, 2122144 + 1300000, 2230000},  // 300,000 + 1,000,000
      },
      {
          {100, 300, 262144, 262144, 30000},
          {1024, 256, 262144, 262144 * 2, 292144},  // exactly the step: the step stays
      },
      {
          {1024, 256, 262144, 262144, 262144},  // exactly fills the file: no growth
      },
  };
  for (const std::vector<Add>& adds : sequences) {
    TLKVirtualImageList list("ILIST");
    for (const Add& a : adds) {
      SCOPED_TRACE(testing::Message() << a.w << " x " << a.h << " after " << list.GetImageCount());
      list.AddBlankImage(a.w, a.h, 8, lk8g, false);
      EXPECT_EQ(list.GetGrowthStep(), a.growthStep);
      EXPECT_EQ(list.GetFileSize(), a.fileSize);
      EXPECT_EQ(list.GetEndOfUsedSpace(), a.end);
    }
  }
}

TEST(VirtualImageList, BlockSizesFollowRowsAlphaAndPalette) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  struct Case {
    Integer w, h, bits;
    TLKPixelFormat format;
    bool alpha;
    Int64 size;
  };
  const Case cases[] = {
      {1, 1, 24, lk24RGB, false, 4},   // one pixel still takes a 32-bit aligned row
      {7, 3, 8, lk8g, true, 8 * 3 + 8 * 3 + 1},
      {2, 2, 8, lk8p, false, 4 * 2 + 256 * 3},
      {0, 5, 24, lk24RGB, true, 0},  // no pixels: no block, and nothing mapped
      {5, 0, 8, lk8p, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " x " << c.bits);
    TLKVirtualImageInfo* image = list.AddBlankImage(c.w, c.h, c.bits, c.format, c.alpha);
    EXPECT_EQ(image->Size, c.size);
    EXPECT_EQ(image->Data != nullptr, c.size > 0);
    if (c.size > 0) continue;
    // An image without pixels lends no bitmap and gives no rows.
    EXPECT_EQ(list.GetBitmap(image), nullptr);
    EXPECT_FALSE(list.IsLent(image));
    EXPECT_EQ(list.GetImageBits(image), nullptr);
    EXPECT_EQ(list.GetAlphaBits(image), nullptr);
    TLKBitmap kept(3, 2, lk8g);
    list.CopyToLKBitmap(image, &kept);
    EXPECT_EQ(kept.GetWidth(), 3);
  }
}

TEST(VirtualImageList, ARewriteAfterAReadReachesTheFile) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  TLKBitmap first(6, 4, lk24RGB);
  ListFillPattern(first, 1);
  TLKVirtualImageInfo* image = list.AddLKBitmap(&first);
  std::vector<TLKVirtualImageInfo*> others;
  for (int i = 0; i < list.GetMappedLimit(); ++i) others.push_back(list.AddBlankImage(4, 4, 24, lk24RGB, false));
  ASSERT_EQ(image->Data, nullptr);
  // Read (mapped for reading only), then rewritten in place: the new pixels
  // must be written back when the image leaves memory again.
  TLKBitmap got;
  list.DirectCopyToBitmap(image, &got);
  TLKBitmap same(6, 4, lk24RGB);
  ListFillPattern(same, 40);
  list.CopyFromLKBitmap(image, &same);
  for (TLKVirtualImageInfo* other : others) list.GetImageBits(other);
  ASSERT_EQ(image->Data, nullptr);
  list.DirectCopyToBitmap(image, &got);
  EXPECT_TRUE(SamePixels(same, got));
}

// Room made ahead of a batch: as asked within the allocation limit, none
// for a batch past it (a video of 100,000 frames would ask for 92 GB).
TEST(VirtualImageList, RoomAheadStaysWithinTheAllocationLimit) {
  TempFolder dir;
  LKSetAllocationLimit(Int64{64} << 20);
  TLKVirtualImageList list("ILIST");
  const Int64 start = list.GetFileSize();
  list.PrepareSpaceFor(640, 480, 24, 100000);
  EXPECT_EQ(list.GetFileSize(), start);
  list.PrepareSpaceFor(100, 100, 24, 10);
  EXPECT_GE(list.GetFileSize(), start + 10 * 30000);
  LKSetAllocationLimit(0);
}

TEST(VirtualImageList, LentBitmapsAreCountedAndCopiedBack) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  TLKBitmap src(8, 6, lk24RGB);
  ListFillPattern(src, 1);
  TLKVirtualImageInfo* image = list.AddLKBitmap(&src);
  TLKBitmap* b1 = list.GetBitmap(image);
  TLKBitmap* b2 = list.GetBitmap(image);
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(b1, b2);
  EXPECT_TRUE(SamePixels(*b1, src));
  list.ReleaseBitmap(b1, false);
  EXPECT_TRUE(image->HandedOut);
  // The lent bitmap answers the size queries while it is out.
  b2->Allocate(20, 5, lk24RGB);
  ListFillPattern(*b2, 9);
  EXPECT_EQ(list.GetImageWidth(image), 20);
  list.ReleaseBitmap(b2, true);
  EXPECT_FALSE(image->HandedOut);
  EXPECT_EQ(list.GetImageWidth(image), 20);
  EXPECT_EQ(list.GetImageOriginalWidth(image), 20);
  TLKBitmap expect(20, 5, lk24RGB), got;
  ListFillPattern(expect, 9);
  list.CopyToLKBitmap(image, &got);
  EXPECT_TRUE(SamePixels(expect, got));
  // A bitmap the list never lent changes nothing.
  list.ReleaseBitmap(&got, true);
  list.ReleaseBitmap(nullptr, true);
  EXPECT_EQ(list.GetImageWidth(image), 20);
}

// A palette image keeps its palette with its indices: stored, lent and
// given back changed, and when a grey image comes back as a palette one of
// the same depth (whose block needs room for the palette).
TEST(VirtualImageList, PaletteImagesKeepTheirPalette) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  TLKBitmap pal(7, 3, lk8p);
  for (Integer i = 0; i < 256; ++i) pal.SetPalette(i, TRGB{Byte(i), Byte(3 * i), Byte(255 - i)});
  for (Integer x = 0; x < 7; ++x) pal.SetPixels_lk8(x, 1, Byte(40 * x + 2));
  TLKBitmap grey(7, 3, lk8g);
  grey.Fill(0);
  TLKVirtualImageInfo* p = list.AddLKBitmap(&pal);
  TLKVirtualImageInfo* g = list.AddLKBitmap(&grey);
  TLKBitmap got;
  list.CopyToLKBitmap(p, &got);
  ASSERT_EQ(got.GetPixelFormat(), lk8p);
  EXPECT_EQ(got.GetPixels_lk8(6, 1), 242);
  EXPECT_EQ(got.GetPalette(242), pal.GetPalette(242));
  TLKBitmap* lent = list.GetBitmap(p);
  ASSERT_NE(lent, nullptr);
  EXPECT_EQ(lent->GetPalette(82), pal.GetPalette(82));
  lent->SetPalette(82, TRGB{1, 2, 3});
  list.ReleaseBitmap(lent, true);
  list.CopyToLKBitmap(p, &got);
  EXPECT_EQ(got.GetPalette(82), (TRGB{1, 2, 3}));
  EXPECT_EQ(got.GetPalette(2), pal.GetPalette(2));
  lent = list.GetBitmap(g);
  ASSERT_NE(lent, nullptr);
  lent->Assign(&pal);
  list.ReleaseBitmap(lent, true);
  list.CopyToLKBitmap(g, &got);
  ASSERT_EQ(got.GetPixelFormat(), lk8p);
  EXPECT_EQ(got.GetPixels_lk8(3, 1), 122);
  EXPECT_EQ(got.GetPalette(122), pal.GetPalette(122));
  // The image after it in the file is untouched.
  list.CopyToLKBitmap(p, &got);
  EXPECT_EQ(got.GetPalette(82), (TRGB{1, 2, 3}));
}

TEST(VirtualImageList, GreyAndOneBitImagesKeepTheirFormat) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  TLKBitmap grey(5, 3, lk8g);
  grey.SetPixels_lk8(4, 2, 77);
  TLKBitmap bw(9, 3, lk1g);
  bw.Fill(0);
  bw.SetPixels_lk1g(8, 1, true);
  TLKVirtualImageInfo* g = list.AddLKBitmap(&grey);
  TLKVirtualImageInfo* w = list.AddLKBitmap(&bw);
  TLKBitmap outG, outW;
  list.DirectCopyToBitmap(g, &outG);
  list.DirectCopyToBitmap(w, &outW);
  EXPECT_EQ(outG.GetPixelFormat(), lk8g);
  EXPECT_EQ(outG.GetPixels_lk8(4, 2), 77);
  EXPECT_EQ(outW.GetPixelFormat(), lk1g);
  EXPECT_TRUE(outW.GetPixels_lk1g(8, 1));
  EXPECT_FALSE(outW.GetPixels_lk1g(7, 1));
}

// A 24-bit class-library bitmap whose pixel (x, y) is blue x, green y, red 9.
TBitmap* PatternTBitmap(Integer w, Integer h) {
  auto* bmp = new TBitmap(w, h, pf24bit);
  for (Integer y = 0; y < h; ++y) {
    Byte* row = bmp->ScanLine(y);
    for (Integer x = 0; x < w; ++x) {
      row[3 * x] = static_cast<Byte>(x);
      row[3 * x + 1] = static_cast<Byte>(y);
      row[3 * x + 2] = 9;
    }
  }
  return bmp;
}

TEST(VirtualImageList, ClassLibraryBitmapsAndTheirRectanglesAreStored) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  std::unique_ptr<TBitmap> bmp(PatternTBitmap(7, 5));
  TLKVirtualImageInfo* whole = list.AddBitmap(bmp.get());
  TLKVirtualImageInfo* part = list.AddBitmapRect(bmp.get(), 2, 1, 3, 2);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(list.GetImageCount(), 2);
  EXPECT_EQ(list.GetImageBitCount(part), 24);
  EXPECT_EQ(list.GetImagePixelFormat(part), lk24RGB);
  struct Case {
    TLKVirtualImageInfo* Image;
    Integer W, H, X0, Y0;
  } const cases[] = {{whole, 7, 5, 0, 0}, {part, 3, 2, 2, 1}};
  for (const Case& c : cases) {
    TLKBitmap got;
    list.DirectCopyToBitmap(c.Image, &got);
    ASSERT_EQ(got.GetWidth(), c.W);
    ASSERT_EQ(got.GetHeight(), c.H);
    EXPECT_FALSE(got.GetHasAlphaChannel());
    for (Integer y = 0; y < c.H; ++y)
      for (Integer x = 0; x < c.W; ++x) {
        const TRGB p = got.GetPixels_lk24RGB(x, y);
        EXPECT_EQ(p.b, c.X0 + x) << c.W << " at " << x << "," << y;
        EXPECT_EQ(p.g, c.Y0 + y) << c.W << " at " << x << "," << y;
        EXPECT_EQ(p.r, 9);
      }
  }
}

TEST(VirtualImageList, AlphaBitsFollowTheStoredFlagAndTheLentBitmap) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  TLKBitmap plain(4, 3, lk24RGB), opaque(4, 3, lk24RGB), shaped(4, 3, lk24RGB);
  opaque.GetAlphaChannel();  // present, every value 255
  TLKBitmap* a = shaped.GetAlphaChannel();
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 4; ++x) a->SetPixels_lk8(x, y, static_cast<Byte>(10 * y + x));
  a->SetFull(false);
  TLKVirtualImageInfo* p = list.AddLKBitmap(&plain);
  TLKVirtualImageInfo* o = list.AddLKBitmap(&opaque);
  TLKVirtualImageInfo* s = list.AddLKBitmap(&shaped);
  EXPECT_EQ(list.GetAlphaBits(p), nullptr);
  EXPECT_EQ(list.GetAlphaBits(o), nullptr);  // the stored flag says "all 255"
  const auto* bits = static_cast<const Byte*>(list.GetAlphaBits(s));
  ASSERT_NE(bits, nullptr);
  // Alpha rows are stored bottom-up, 4 bytes each: the first is the last row.
  EXPECT_EQ(bits[0], 20);
  EXPECT_EQ(bits[3], 23);
  EXPECT_EQ(bits[4], 10);

  // While lent, the bits are the lent bitmap's own alpha rows.
  TLKBitmap* lent = list.GetBitmap(s);
  ASSERT_NE(lent, nullptr);
  ASSERT_TRUE(lent->GetHasAlphaChannel());
  EXPECT_EQ(list.GetAlphaBits(s), lent->GetAlphaChannel()->GetScanLine(2));
  lent->GetAlphaChannel()->SetPixels_lk8(0, 2, 99);

  // Giving it back by its image writes the change into the file.
  list.ReleaseBitmapByImage(s, true);
  EXPECT_FALSE(s->HandedOut);
  bits = static_cast<const Byte*>(list.GetAlphaBits(s));
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits[0], 99);
  // Given back without copying, the file keeps what it had.
  list.GetBitmap(s)->GetAlphaChannel()->SetPixels_lk8(0, 2, 1);
  list.ReleaseBitmapByImage(s, false);
  EXPECT_EQ(static_cast<const Byte*>(list.GetAlphaBits(s))[0], 99);
  // An image with nothing lent: releasing by it changes nothing.
  list.ReleaseBitmapByImage(p, true);
  EXPECT_EQ(list.GetAlphaBits(p), nullptr);
}

TEST(VirtualImageList, LentBitsCoverTheWholeImageInEveryStorage) {
  for (Integer threshold : {kAllInMemory, kAllInFiles}) {
    StorageSettings settings(threshold);
    TLKVirtualImageList list("ILIST");
    TLKBitmap b(7, 5, lk24RGB);
    ListFillPattern(b, 4);
    TLKBitmap* a = b.GetAlphaChannel();
    for (Integer y = 0; y < 5; ++y)
      for (Integer x = 0; x < 7; ++x) a->SetPixels_lk8(x, y, static_cast<Byte>(10 * y + x));
    a->SetFull(false);
    TLKVirtualImageInfo* image = list.AddLKBitmap(&b);
    TLKBitmap* lent = list.GetBitmap(image);
    ASSERT_NE(lent, nullptr);
    lent->SetPixels_lk24RGB(6, 0, TRGB{1, 2, 3});  // the first picture row: the last stored one
    lent->GetAlphaChannel()->SetPixels_lk8(6, 0, 200);
    const auto* bits = static_cast<const Byte*>(list.GetImageBits(image));
    const auto* alpha = static_cast<const Byte*>(list.GetAlphaBits(image));
    ASSERT_NE(bits, nullptr);
    ASSERT_NE(alpha, nullptr);
    const size_t rowLen = 24, alphaLen = 8;  // 7 pixels, rows of whole 32-bit words
    for (Integer y = 0; y < 5; ++y) {
      const size_t stored = static_cast<size_t>(4 - y);
      for (Integer x = 0; x < 7; ++x) {
        const TRGB want = x == 6 && y == 0 ? TRGB{1, 2, 3} : TRGB{static_cast<Byte>(x + 4), static_cast<Byte>(y * 3), 4};
        const Byte* p = bits + stored * rowLen + 3 * static_cast<size_t>(x);
        EXPECT_EQ(p[0], want.b) << threshold << " " << x << "," << y;
        EXPECT_EQ(p[2], want.r) << threshold << " " << x << "," << y;
        EXPECT_EQ(alpha[stored * alphaLen + static_cast<size_t>(x)], x == 6 && y == 0 ? 200 : 10 * y + x)
            << threshold << " " << x << "," << y;
      }
    }
    list.ReleaseBitmap(lent, false);
  }
}

TEST(VirtualImageList, LentBitsOfOneRowAndOfABitmapThatDroppedItsAlpha) {
  for (Integer threshold : {kAllInMemory, kAllInFiles}) {
    StorageSettings settings(threshold);
    TLKVirtualImageList list("ILIST");
    TLKBitmap row(3, 1, lk24RGB);
    ListFillPattern(row, 9);
    row.GetAlphaChannel()->SetPixels_lk8(1, 0, 77);
    row.GetAlphaChannel()->SetFull(false);
    TLKVirtualImageInfo* image = list.AddLKBitmap(&row);
    TLKBitmap* lent = list.GetBitmap(image);
    ASSERT_NE(lent, nullptr);
    // A picture of one row still has bits.
    const auto* bits = static_cast<const Byte*>(list.GetImageBits(image));
    ASSERT_NE(bits, nullptr) << threshold;
    EXPECT_EQ(bits[3], 1 + 9) << threshold;  // pixel 1, first sample
    const auto* alpha = static_cast<const Byte*>(list.GetAlphaBits(image));
    ASSERT_NE(alpha, nullptr) << threshold;
    EXPECT_EQ(alpha[1], 77) << threshold;
    // The lent bitmap's alpha went: there are no alpha bits to give, not a
    // made-up opaque channel.
    lent->RemoveAlphaChannel();
    EXPECT_EQ(list.GetAlphaBits(image), nullptr) << threshold;
    EXPECT_FALSE(lent->GetHasAlphaChannel()) << threshold;
    list.ReleaseBitmap(lent, false);
  }
}

TEST(VirtualImageList, CopyFromLKBitmapRewritesInPlaceOrInANewBlock) {
  TempFolder dir;
  TLKVirtualImageList list("ILIST");
  TLKBitmap first(6, 4, lk24RGB);
  ListFillPattern(first, 1);
  TLKVirtualImageInfo* image = list.AddLKBitmap(&first);
  TLKVirtualImageInfo* after = list.AddLKBitmap(&first);
  const Int64 offset = image->Offset;

  // Same size and depth: the block is rewritten where it is.
  TLKBitmap same(6, 4, lk24RGB);
  ListFillPattern(same, 40);
  list.CopyFromLKBitmap(image, &same);
  EXPECT_EQ(image->Offset, offset);
  TLKBitmap got;
  list.DirectCopyToBitmap(image, &got);
  EXPECT_TRUE(SamePixels(same, got));

  // A new size (and alpha) needs a new block; the neighbour is untouched.
  TLKBitmap bigger(9, 7, lk24RGB);
  ListFillPattern(bigger, 80);
  bigger.GetAlphaChannel()->SetPixels_lk8(3, 3, 5);
  bigger.GetAlphaChannel()->SetFull(false);
  list.CopyFromLKBitmap(image, &bigger);
  EXPECT_NE(image->Offset, offset);
  EXPECT_EQ(image->Size, 7 * LKBitmapRowLen(9, 24, 32) + 7 * LKBitmapRowLen(9, 8, 32) + 1);
  EXPECT_EQ(list.GetImageOriginalWidth(image), 9);
  EXPECT_EQ(list.GetImageOriginalHeight(image), 7);
  list.DirectCopyToBitmap(image, &got);
  EXPECT_TRUE(SamePixels(bigger, got));
  ASSERT_TRUE(got.GetHasAlphaChannel());
  EXPECT_EQ(got.GetAlphaChannel()->GetPixels_lk8(3, 3), 5);
  list.DirectCopyToBitmap(after, &got);
  EXPECT_TRUE(SamePixels(first, got));
}

}  // namespace
