/*
 * Checks how TLKBitmap exchanges pixels with the platform's TBitmap, with TLKDibbitmap and with
 * TLKMask. It also checks how CopyRectTo and MergeAlphaRectTo clip between two buffers, and how
 * masked cut-outs are made and pasted back. Most tests are value-parameterized on Storage and
 * instantiated at the end, so each runs twice and must give the same pixels either way. Expected
 * colours are written with ExchRgb in red, green, blue order, and canvas reads pass through
 * FromColor before comparison. Images are addressed with row 0 at the top, while DIB and
 * encapsulated memory rows lie bottom-up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkdibbitmap.h"
#include "core/lkmask.h"
#include "platform/graphics.h"
#include "tests/core/bitmap_fixtures.h"

namespace {

// Runs a test with every picture in memory (1 << 30) or in temporary files (1).
class Storage : public bitmap_test::MinFileSizeTest {};

// Takes red, green, blue but fills TRGB's fields blue first, the order of the braces; expected
// colours throughout are built with it.
TRGB ExchRgb(Byte r, Byte g, Byte b) { return TRGB{b, g, r}; }
// Reduces a TColor read from a canvas to a TRGB so it compares directly with an image's pixels.
TRGB FromColor(TColor c) { return ExchRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Raw bytes of a bitmap row filled so that neighbouring pixels differ.
void FillBitmap(TBitmap& bmp) {
  // Byte i of row y holds (53 y + 29 i + 7) mod 256, padding included: row 0 starts 7, 36, 65 and
  // row 1 starts 60, so adjacent bytes and rows differ.
  for (Integer y = 0; y < bmp.GetHeight(); ++y)
    for (Integer i = 0; i < bmp.RowBytes(); ++i) bmp.ScanLine(y)[i] = static_cast<Byte>(y * 53 + i * 29 + 7);
}

// One TBitmap format, whether its colour table should read as monochrome, and the TLKPixelFormat
// the import must pick.
struct ImportCase {
  const char* name;
  TPixelFormat pf;
  bool monochrome;
  TLKPixelFormat expected;
};

// Colour of pixel (x, y) of a TBitmap as the import must read it: what the
// platform's canvas reads (5- and 6-bit samples widened the same way).
TRGB ExpectedColor(TBitmap& bmp, Integer x, Integer y) { return FromColor(bmp.GetCanvas()->GetPixel(x, y)); }

// Width 13 leaves a partial byte or row padding in every format but 32-bit.
TEST_P(Storage, TBitmapImportAndExportRoundTripForEveryFormat) {
  const std::vector<ImportCase> cases = {
      {"pf1bit monochrome", pf1bit, true, lk1g}, {"pf1bit coloured", pf1bit, false, lk8p},
      {"pf4bit", pf4bit, false, lk8p},           {"pf8bit", pf8bit, false, lk8p},
      {"pf15bit", pf15bit, false, lk24RGB},      {"pf16bit", pf16bit, false, lk24RGB},
      {"pf24bit", pf24bit, false, lk24RGB},      {"pf32bit", pf32bit, false, lk24RGB},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap src(13, 5, c.pf);
    // Two non-grey table entries turn the 1-bit bitmap from monochrome to coloured, which the
    // import must read as an 8-bit palette.
    if (c.pf == pf1bit && !c.monochrome) {
      const TRGBQuad table[2] = {TRGBQuad{10, 20, 30, 0}, TRGBQuad{200, 150, 100, 0}};
      src.SetColorTable(0, 2, table);
    }
    FillBitmap(src);
    ASSERT_EQ(src.GetMonochrome(), c.monochrome);
    TLKBitmap img;
    img.CopyFromTBitmap(&src);
    ASSERT_EQ(img.GetPixelFormat(), c.expected);
    ASSERT_EQ(img.GetWidth(), 13);
    EXPECT_FALSE(img.GetFull());
    // The import must agree with the canvas at every pixel, so palette lookup and the widening of
    // 5- and 6-bit samples are checked together.
    for (Integer y = 0; y < 5; ++y)
      for (Integer x = 0; x < 13; ++x) ASSERT_EQ(img.GetPixels(x, y), ExpectedColor(src, x, y)) << x << "," << y;

    // The export is read back through the canvas too, so its pixel format is free to differ from
    // the source's.
    TBitmap out;
    img.CopyToTBitmap(&out);
    ASSERT_EQ(out.GetWidth(), 13);
    ASSERT_EQ(out.GetHeight(), 5);
    for (Integer y = 0; y < 5; ++y)
      for (Integer x = 0; x < 13; ++x)
        ASSERT_EQ(FromColor(out.GetCanvas()->GetPixel(x, y)), ExpectedColor(src, x, y)) << x << "," << y;
  }
}

TEST_P(Storage, FifteenAndSixteenBitWhiteUnpackExactly) {
  // Both pixels hold every 5- or 6-bit sample at its maximum, which must widen to 255, not the 248
  // or 252 a plain shift would give.
  TBitmap b16(1, 1, pf16bit), b15(1, 1, pf15bit);
  b16.ScanLine(0)[0] = 0xFF;
  b16.ScanLine(0)[1] = 0xFF;
  b15.ScanLine(0)[0] = 0xFF;
  b15.ScanLine(0)[1] = 0x7F;
  TLKBitmap img;
  img.Assign(&b16);  // a TBitmap source goes through the import
  EXPECT_EQ(img.GetPixels(0, 0), ExchRgb(255, 255, 255));
  img.CopyFromTBitmap(&b15);
  EXPECT_EQ(img.GetPixels(0, 0), ExchRgb(255, 255, 255));
}

TEST_P(Storage, ExportOfGreyFormatsAndRefusedFormats) {
  TLKBitmap g16(2, 1, lk16g);
  // The export keeps the high byte of a 16-bit grey: 171 * 256 + 205 gives 171 and 255 gives 0,
  // and the canvas shows 171 as a neutral grey.
  g16.SetPixels_lk16g(0, 0, 171 * 256 + 205);
  g16.SetPixels_lk16g(1, 0, 255);
  TBitmap out;
  g16.CopyToTBitmap(&out);
  EXPECT_EQ(out.GetPixelFormat(), pf8bit);
  EXPECT_EQ(out.ScanLine(0)[0], 171);
  EXPECT_EQ(out.ScanLine(0)[1], 0);
  EXPECT_EQ(out.GetCanvas()->GetPixel(0, 0), RGB(171, 171, 171));

  // Float grey 0.5 exports as 127 rather than 128, and 1.0 as full 255.
  TLKBitmap f(3, 1, lk32f);
  f.SetPixels_lk32f(0, 0, 0.5f);
  f.SetPixels_lk32f(1, 0, 1.0f);
  f.SetPixels_lk32f(2, 0, 1e30f);  // far out of range: wraps, never undefined
  f.CopyToTBitmap(&out);
  EXPECT_EQ(out.ScanLine(0)[0], 127);
  EXPECT_EQ(out.ScanLine(0)[1], 255);

  const struct {
    TLKPixelFormat f;
    const char* message;
  } refused[] = {{lkCMYK, "CMYK to TBitmap not supported"},
                 {lk48RGB, "RGB48 to TBitmap not supported"},
                 {lkCIELab, "CIELab to TBitmap not supported"}};
  // Each refused format must throw an Exception whose message names the format.
  for (const auto& r : refused) {
    TLKBitmap img(4, 4, r.f);
    TBitmap target(8, 8, pf24bit);
    try {
      img.CopyToTBitmap(&target);
      ADD_FAILURE() << r.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), r.message);
    }
    // Even when refused, the export leaves the 8 x 8 target at 1 x 1.
    EXPECT_EQ(target.GetWidth(), 1);
    EXPECT_EQ(target.GetHeight(), 1);
  }
}

TEST(LKExchangeWrap, EncapsulatedBitmapsAndMemoryAreSharedNotCopied) {
  TBitmap grey(4, 2, pf8bit), coloured(4, 2, pf8bit);
  std::vector<TRGBQuad> table(256);
  // Only grey receives a table whose entry i is (i, i, i), which is what separates lk8g from lk8p
  // for two otherwise equal 8-bit bitmaps.
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = TRGBQuad{Byte(i), Byte(i), Byte(i), 0};
  grey.SetColorTable(table);
  {
    TLKBitmap img(3, 3, lk24RGB);
    img.EncapsulateTBitmap(&coloured, true);
    // An 8-bit bitmap takes the format its colour table says, not the
    // buffer's previous one.
    EXPECT_EQ(img.GetPixelFormat(), lk8p);
    EXPECT_EQ(img.GetLocation(), lkTBitmap);
    EXPECT_TRUE(img.GetVclBitmapEncapsulated());
    img.EncapsulateTBitmap(&grey, true);
    EXPECT_EQ(img.GetPixelFormat(), lk8g);
    // Four 8-bit pixels fill a 4-byte row with no padding.
    EXPECT_EQ(img.GetRowLen(), 4);
    static_cast<Byte*>(img.GetScanLine(1))[2] = 77;
  }
  EXPECT_EQ(grey.ScanLine(1)[2], 77);  // written through, and not freed with the buffer

  // Two rows of 8 bytes: 2 pixels of 3 bytes, padded to the row length checked below.
  alignas(32) Byte block[2 * 8] = {};
  {
    TLKBitmap img;
    img.EncapsulateMemory(block, 2, 2, lk24RGB, true);
    EXPECT_EQ(img.GetRowLen(), 8);
    // Pixel (1, 0) starts at byte 3 of its row, and its blue field, 3, comes first.
    img.SetPixels_lk24RGB(1, 0, ExchRgb(1, 2, 3));
    img.EncapsulateMemory(nullptr, 2, 2, lk24RGB, false);  // nil: nothing
    // The earlier memory stays in place and is still marked as encapsulated.
    EXPECT_TRUE(img.GetMemoryEncapsulated());
  }
  EXPECT_EQ(block[8 + 3], 3);  // row 0 is the last row of the block
  EXPECT_EQ(block[8 + 5], 1);
}

struct RectCase {
  const char* name;
  // Source origin, destination origin and requested size, as passed to CopyRectTo.
  Integer sx, sy, dx, dy, w, h;
  // Expected source origin and size of the block that lands at the clipped
  // destination origin (edx, edy); w = 0 for nothing.
  Integer esx, esy, edx, edy, ew, eh;
};

TEST_P(Storage, CopyRectToClipsToBothBuffers) {
  // A destination at -3, -2 drops 3 columns and 2 rows, leaving 7 x 8 from source (3, 2). A source
  // from x 10 has 10 columns and a destination from 12 has 4, so 4 are copied. A source at -4
  // moves to 0 without shrinking the size, a destination past the 16 x 16 buffer is pulled to (15,
  // 15) with one pixel, and 2147483647 must clip to 16.
  const std::vector<RectCase> cases = {
      {"plain", 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6},
      {"negative destination", 0, 0, -3, -2, 10, 10, 3, 2, 0, 0, 7, 8},
      {"past the right edges", 10, 0, 12, 0, 50, 3, 10, 0, 12, 0, 4, 3},
      {"negative source clamped", -4, -4, 0, 0, 3, 3, 0, 0, 0, 0, 3, 3},
      {"destination beyond", 0, 0, 100, 100, 5, 5, 0, 0, 15, 15, 1, 1},
      {"huge size", 0, 0, 0, 0, 2147483647, 2147483647, 0, 0, 0, 0, 16, 16},
      {"nothing", 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0},
  };
  // 1-bit, 8-bit and 48-bit cover packed bits, single bytes and multi-byte pixels.
  for (TLKPixelFormat f : {lk1g, lk8g, lk48RGB}) {
    for (const RectCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " format " + std::to_string(f));
      TLKBitmap src(20, 20, f), dst(16, 16, f);
      // Both are cleared so destination pixels outside the expected block must read back as zero.
      src.Fill(0);
      dst.Fill(0);
      for (Integer y = 0; y < 20; ++y)
        for (Integer x = 0; x < 20; ++x) {
          // The 1-bit pattern sets one pixel in four along a row, so shifted bits show; the 8-bit
          // grey and 48-bit colour encode the coordinates.
          if (f == lk1g) src.SetPixels_lk1g(x, y, (x * 3 + y) % 4 == 0);
          else if (f == lk8g) src.SetPixels_lk8(x, y, static_cast<Byte>(1 + x + 20 * y));
          else src.SetPixels_lk48RGB(x, y, TRGB48{Word(x), Word(y), Word(1 + x * y)});
        }
      src.CopyRectTo(&dst, c.sx, c.sy, c.dx, c.dy, c.w, c.h);
      for (Integer y = 0; y < 16; ++y)
        for (Integer x = 0; x < 16; ++x) {
          // Maps each destination pixel back through the expected origins to the source pixel it
          // should hold.
          const bool inside = x >= c.edx && x < c.edx + c.ew && y >= c.edy && y < c.edy + c.eh;
          const Integer sx = x - c.edx + c.esx, sy = y - c.edy + c.esy;
          if (f == lk1g) {
            ASSERT_EQ(dst.GetPixels_lk1g(x, y), inside && src.GetPixels_lk1g(sx, sy)) << x << "," << y;
          } else if (f == lk8g) {
            ASSERT_EQ(dst.GetPixels_lk8(x, y), inside ? src.GetPixels_lk8(sx, sy) : 0) << x << "," << y;
          } else {
            ASSERT_EQ(dst.GetPixels_lk48RGB(x, y), inside ? src.GetPixels_lk48RGB(sx, sy) : (TRGB48{0, 0, 0}));
          }
        }
    }
  }
}

TEST_P(Storage, CopyRectToBetweenFormatsAndWithinOneBuffer) {
  TLKBitmap bw(4, 1, lk1g), rgb(4, 1, lk24RGB), grey(4, 1, lk8g);
  bw.Fill(0);
  bw.SetPixels_lk1g(1, 0, true);
  rgb.Fill(clRed);
  // Set bits arrive as white and clear bits as black; column 3 lies outside the 3-wide block and
  // keeps its red fill.
  bw.CopyRectTo(&rgb, 0, 0, 0, 0, 3, 1);
  EXPECT_EQ(rgb.GetPixels_lk24RGB(0, 0), ExchRgb(0, 0, 0));
  EXPECT_EQ(rgb.GetPixels_lk24RGB(1, 0), ExchRgb(255, 255, 255));
  EXPECT_EQ(rgb.GetPixels_lk24RGB(3, 0), ExchRgb(255, 0, 0));
  grey.Fill(9);
  grey.CopyRectTo(&rgb, 0, 0, 0, 0, 4, 1);  // different formats: nothing
  EXPECT_EQ(rgb.GetPixels_lk24RGB(3, 0), ExchRgb(255, 0, 0));

  // Overlapping moves inside one buffer, down and up.
  TLKBitmap one(3, 6, lk8g);
  for (Integer y = 0; y < 6; ++y)
    for (Integer x = 0; x < 3; ++x) one.SetPixels_lk8(x, y, static_cast<Byte>(10 * y + x));
  // Rows 0..2 move down onto 2..4, overlapping at row 2, so each must still read an original row:
  // row y holds 10 (y - 2) + x.
  one.CopyRectTo(&one, 0, 0, 0, 2, 3, 3);
  for (Integer y = 2; y < 5; ++y) EXPECT_EQ(one.GetPixels_lk8(1, y), 10 * (y - 2) + 1);
  // Rows 2..4, now holding the original 0..2, move up onto 1..3, so row 1 ends with the original
  // row 0.
  one.CopyRectTo(&one, 0, 2, 0, 1, 3, 3);
  for (Integer y = 1; y < 4; ++y) EXPECT_EQ(one.GetPixels_lk8(2, y), 10 * (y - 1) + 2);
}

TEST_P(Storage, MergeAlphaRectToTakesTheLargerAlpha) {
  TLKBitmap a(4, 4, lk24RGB), b(4, 4, lk24RGB);
  // Neither bitmap has alpha yet; the merge gives both an alpha channel that reads 255.
  a.MergeAlphaRectTo(&b, 0, 0, 0, 0, 4, 4);
  ASSERT_TRUE(a.GetHasAlphaChannel());
  ASSERT_TRUE(b.GetHasAlphaChannel());
  EXPECT_EQ(b.GetAlpha(3, 3), 255);
  a.GetAlphaChannel()->Fill(0);
  b.GetAlphaChannel()->Fill(0);
  a.SetAlpha(1, 1, 100);
  b.SetAlpha(3, 2, 50);
  // Source (1, 1) lands on destination (2, 2) and the 10 x 10 size is clipped. Each pixel takes
  // the larger alpha, so (2, 2) gets 100 and (3, 2) keeps 50. (1, 1) lies outside the block and
  // stays 0.
  a.MergeAlphaRectTo(&b, 1, 1, 2, 2, 10, 10);
  EXPECT_EQ(b.GetAlpha(2, 2), 100);
  EXPECT_EQ(b.GetAlpha(3, 2), 50);
  EXPECT_EQ(b.GetAlpha(1, 1), 0);
}

TEST_P(Storage, MasksRoundTripAndNilFillsWhite) {
  TLKBitmap bw(11, 3, lk1g);
  bw.Fill(0);
  bw.SetPixels_lk1g(10, 2, true);
  TLKMask m;
  bw.CopyToTLKMask(&m);
  EXPECT_EQ(m.GetBitsPerPixel(), 1);
  // The mask reports empty straight after the copy; SyncRect then finds the set pixel and puts the
  // box's corner at (10, 2).
  EXPECT_TRUE(m.IsEmpty());
  m.SyncRect();
  EXPECT_EQ(m.GetX1(), 10);
  EXPECT_EQ(m.GetY1(), 2);
  // A pixel set in the mask must come back set in the lk1g copy, alongside the original one.
  m.SetPixel(0, 0, 1);
  TLKBitmap back;
  back.CopyFromTLKMask(&m);
  EXPECT_EQ(back.GetPixelFormat(), lk1g);
  EXPECT_TRUE(back.GetPixels_lk1g(0, 0));
  EXPECT_TRUE(back.GetPixels_lk1g(10, 2));
  EXPECT_FALSE(back.GetPixels_lk1g(1, 0));

  TLKBitmap grey(3, 3, lk8g);
  grey.Fill(255);
  // An all-255 8-bit image gives an 8-bit mask that reports full.
  grey.CopyToTLKMask(&m);
  EXPECT_EQ(m.GetBitsPerPixel(), 8);
  EXPECT_TRUE(m.GetFull());
  TLKBitmap rgb(3, 3, lk24RGB);
  rgb.CopyToTLKMask(&m);  // other formats: nothing
  EXPECT_EQ(m.GetBitsPerPixel(), 8);

  TLKBitmap white(3, 2, lk8g);
  // With no mask the image is filled with 255 and reports full.
  white.CopyFromTLKMask(nullptr);
  EXPECT_EQ(white.GetPixels_lk8(2, 1), 255);
  EXPECT_TRUE(white.GetFull());
}

TEST_P(Storage, CutOutAndPasteBackThroughAMask) {
  TLKBitmap img(30, 30, lk24RGB);
  for (Integer y = 0; y < 30; ++y)
    for (Integer x = 0; x < 30; ++x) img.SetPixels_lk24RGB(x, y, ExchRgb(Byte(x), Byte(y), 7));
  // Alpha 90 at (12, 21) sits inside the polygon next to the hole at (11, 21), so the cut-out must
  // carry the image's alpha and give the hole its own.
  img.SetAlpha(12, 21, 90);
  TLKMask m;
  m.AllocateBits(30, 30, 1);
  const TPoint pts[] = {{10, 20}, {20, 20}, {20, 25}, {10, 25}};
  m.DrawPolygon(1, pts, 4);
  m.SetPixel(11, 21, 0);  // a hole
  // The polygon's far corners at 20 and 25 give a box ending at 19 and 24, so the cut-out is 10 x
  // 5.
  ASSERT_EQ(m.GetX2(), 19);
  ASSERT_EQ(m.GetY2(), 24);

  TLKBitmap cut;
  // CopyWithMask1 crops to the mask box and fills pixels the mask leaves out with the background
  // colour and alpha 0. The rest keep the image's alpha, 255 where none was set.
  img.CopyWithMask1(&cut, &m, clBlue);
  ASSERT_EQ(cut.GetWidth(), 10);
  ASSERT_EQ(cut.GetHeight(), 5);
  EXPECT_EQ(cut.GetPixels_lk24RGB(0, 0), ExchRgb(10, 20, 7));
  EXPECT_EQ(cut.GetPixels_lk24RGB(9, 4), ExchRgb(19, 24, 7));
  EXPECT_EQ(cut.GetPixels_lk24RGB(1, 1), ExchRgb(0, 0, 255));  // the hole shows the background
  EXPECT_EQ(cut.GetAlpha(1, 1), 0);
  EXPECT_EQ(cut.GetAlpha(2, 1), 90);
  EXPECT_EQ(cut.GetAlpha(0, 0), 255);

  TLKBitmap target(30, 30, lk24RGB);
  target.Fill(clBlack);
  // CopyWithMask2 pastes back at the mask box's position: the hole and everything outside stay
  // black. The hole keeps the target's alpha of 255 while (12, 21) gets 90, so the alpha channel
  // is no longer full.
  cut.CopyWithMask2(&target, &m);
  EXPECT_EQ(target.GetPixels_lk24RGB(10, 20), ExchRgb(10, 20, 7));
  EXPECT_EQ(target.GetPixels_lk24RGB(19, 24), ExchRgb(19, 24, 7));
  EXPECT_EQ(target.GetPixels_lk24RGB(11, 21), ExchRgb(0, 0, 0));
  EXPECT_EQ(target.GetPixels_lk24RGB(9, 20), ExchRgb(0, 0, 0));
  EXPECT_EQ(target.GetAlpha(12, 21), 90);
  EXPECT_EQ(target.GetAlpha(11, 21), 255);
  EXPECT_FALSE(target.GetAlphaChannel()->GetFull());

  // An indexed cut-out carries the palette its indexes refer to.
  TLKBitmap pal(30, 30, lk8p);
  pal.Fill(3);
  pal.SetPalette(3, ExchRgb(1, 2, 3));
  TLKBitmap palCut;
  pal.CopyWithMask1(&palCut, &m, 0);
  EXPECT_EQ(palCut.GetPixels(0, 0), ExchRgb(1, 2, 3));

  // An empty mask has nothing to cut, and the destination keeps its 2 x 2 size.
  TLKMask empty;
  empty.AllocateBits(30, 30, 1);
  TLKBitmap untouched(2, 2, lk8g);
  img.CopyWithMask1(&untouched, &empty, clBlue);
  EXPECT_EQ(untouched.GetWidth(), 2);
}

TEST_P(Storage, DibCopiesAreClippedAndFormatChecked) {
  TLKDibbitmap dib;
  dib.AllocateBits(5, 3, 24);
  // Blue holds x, green y and red 50, so a pixel's origin can be read from its colour.
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 5; ++x) {
      Byte* p = static_cast<Byte*>(dib.GetScanLine(y)) + 3 * x;
      p[0] = Byte(x);
      p[1] = Byte(y);
      p[2] = 50;
    }
  TLKBitmap img;
  img.CopyFromTDibBitmap(&dib);
  ASSERT_EQ(img.GetPixelFormat(), lk24RGB);
  EXPECT_EQ(img.GetPixels_lk24RGB(4, 2), ExchRgb(50, 2, 4));

  TLKBitmap big(6, 6, lk24RGB);
  big.Fill(clBlack);
  // DIB row 0 would land at y -1 and is dropped, rows 1 and 2 land at y 0 and 1, and columns 3 and
  // 4 fall beyond width 6. So big (3, 0) holds DIB (0, 1) and (3, 2) stays black.
  big.MergeFromTDibBitmap(&dib, 3, -1);  // rows and columns outside are dropped
  EXPECT_EQ(big.GetPixels_lk24RGB(3, 0), ExchRgb(50, 1, 0));
  EXPECT_EQ(big.GetPixels_lk24RGB(5, 1), ExchRgb(50, 2, 2));
  EXPECT_EQ(big.GetPixels_lk24RGB(2, 0), ExchRgb(0, 0, 0));
  EXPECT_EQ(big.GetPixels_lk24RGB(3, 2), ExchRgb(0, 0, 0));

  TLKDibbitmap out;
  out.AllocateBits(2, 2, 24);
  // The source rectangle starts at (4, -1) in big, so out (1, 1) comes from big (5, 0), which
  // holds DIB (2, 1): blue 2, green 1.
  big.CopyToTDibBitmap(&out, 4, -1, 5, 5);
  const Byte* p = static_cast<const Byte*>(out.GetScanLine(1)) + 3;  // from big (5, 0)
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[1], 1);
  // Only the rectangle asked for is copied: the DIB's pixels beside it stay.
  TLKDibbitmap wide;
  wide.AllocateBits(4, 1, 24);
  Byte* w = static_cast<Byte*>(wide.GetScanLine(0));
  std::fill(w, w + 12, Byte(7));
  // Only big (3, 0), itself DIB (0, 1), is written into the first 3 bytes, and the other 9 keep 7.
  big.CopyToTDibBitmap(&wide, 3, 0, 1, 1);
  const std::vector<Byte> got(w, w + 12);
  EXPECT_EQ(got, (std::vector<Byte>{0, 1, 50, 7, 7, 7, 7, 7, 7, 7, 7, 7}));

  TLKDibbitmap mono;
  mono.AllocateBits(10, 2, 1);
  // 0xA0 sets bits 7 and 5, which are pixels 0 and 2 with the most significant bit first; merged
  // at x 3 they land at 3 and 5.
  static_cast<Byte*>(mono.GetScanLine(0))[0] = 0xA0;
  TLKBitmap bw(12, 2, lk1g);
  bw.Fill(0);
  bw.MergeFromTDibBitmap(&mono, 3, 0);
  EXPECT_TRUE(bw.GetPixels_lk1g(3, 0));
  EXPECT_FALSE(bw.GetPixels_lk1g(4, 0));
  EXPECT_TRUE(bw.GetPixels_lk1g(5, 0));
  big.MergeFromTDibBitmap(&mono, 0, 0);  // formats differ: nothing
  EXPECT_EQ(big.GetPixels_lk24RGB(0, 0), ExchRgb(0, 0, 0));

  // TBitmap storage takes the DIB into the wrapped bitmap.
  TBitmap holder(1, 1, pf24bit);
  TLKBitmap wrapped;
  wrapped.EncapsulateTBitmap(&holder, true);
  wrapped.CopyFromTDibBitmap(&mono);
  EXPECT_EQ(wrapped.GetPixelFormat(), lk1g);
  EXPECT_EQ(holder.GetPixelFormat(), pf1bit);
  EXPECT_EQ(holder.GetWidth(), 10);
  EXPECT_EQ(holder.ScanLine(0)[0], 0xA0);
}

// Each parameterized test runs with 1 << 30 and with 1, and the name generator suffixes the runs
// with Memory and Files.
INSTANTIATE_TEST_SUITE_P(MemoryAndFiles, Storage, ::testing::Values(1 << 30, 1),
                         [](const ::testing::TestParamInfo<Integer>& i) {
                           return std::string(i.param == 1 ? "Files" : "Memory");
                         });

}  // namespace
