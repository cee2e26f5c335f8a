// Colours, pens, brushes, fonts and bitmaps: layouts, tables, conversions.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFont>
#include <QImage>

#include <cstdio>
#include <functional>
#include <fstream>

#include "common/ani_kit.h"
#include "platform/graphics.h"
#include "platform/icon.h"
#include "platform/sysutils.h"

namespace {

// Pins how RGB packs channels and how ColorToRGB treats each kind of colour. Red sits in the low
// byte, so RGB(1, 2, 3) is 1 + 2*256 + 3*65536 = 197121, and each Get?Value call reads one byte
// back.
TEST(ColorTest, PlainAndSystemColours) {
  EXPECT_EQ(RGB(1, 2, 3), 197121);
  EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
  EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
  EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
  // Seen as unsigned, a system colour has its top bit set and its index in the low bits. Seen as
  // signed it is therefore negative, which the next check relies on.
  EXPECT_EQ(static_cast<Cardinal>(clBtnFace), 0x8000000Fu);
  EXPECT_LT(clWindow, 0);
  // Plain colours, clNone and palette codes pass unchanged; system colours resolve.
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  EXPECT_EQ(ColorToRGB(clNone), clNone);
  EXPECT_EQ(ColorToRGB(PALETTEINDEX(5)), 0x01000005);
  // Only window and window text get fixed expected colours. Button face and highlight must merely
  // resolve to a non-negative, plain colour, so their actual values may change without breaking
  // the test.
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_GE(ColorToRGB(clBtnFace), 0);
  EXPECT_GE(ColorToRGB(clHighlight), 0);
  // An index past the table is black, never a read past it.
  EXPECT_EQ(ColorToRGB(SystemColor(200)), clBlack);
  // The quad has named byte fields; checking each by name catches a red/blue swap that a packed
  // comparison might hide.
  const TRGBQuad q = ColorToRGBQuad(RGB(10, 20, 30));
  EXPECT_EQ(q.rgbRed, 10);
  EXPECT_EQ(q.rgbGreen, 20);
  EXPECT_EQ(q.rgbBlue, 30);
}

// Setters fire OnChange only when the stored value really changes, so counting events proves that
// redundant sets stay silent.
TEST(GraphicsObjectTest, ChangeEventsAndDefaults) {
  TPen pen;
  int changes = 0;
  pen.OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(pen.GetColor(), clBlack);
  EXPECT_EQ(pen.GetMode(), pmCopy);
  pen.SetColor(clRed);
  pen.SetColor(clRed);  // unchanged: no event
  pen.SetWidth(0);      // stored as 1: unchanged
  pen.SetMode(pmXor);
  // Only two events fire: the first SetColor(clRed) and SetMode(pmXor). The repeated colour adds
  // none, and width 0 is stored as 1, which the pen already had.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(pen.GetWidth(), 1);

  TBrush brush;
  brush.SetStyle(bsClear);
  brush.SetColor(clBlue);  // a colour makes a clear brush solid
  EXPECT_EQ(brush.GetStyle(), bsSolid);

  TFont font;
  // Height and size describe the same font. The default size 8 reads back as height -11, and size
  // 10 as -13; the negative sign marks a character height.
  EXPECT_EQ(font.GetHeight(), -11);
  EXPECT_EQ(font.GetSize(), 8);
  font.SetSize(10);
  EXPECT_EQ(font.GetHeight(), -13);
  font.SetStyle({fsBold, fsUnderline});
  EXPECT_TRUE(font.GetStyle().Contains(fsBold));
  EXPECT_FALSE(font.GetStyle().Contains(fsItalic));
  // The copy starts from defaults, so matching height and style after Assign shows that both were
  // taken from the source.
  TFont copy;
  copy.Assign(&font);
  EXPECT_EQ(copy.GetHeight(), -13);
  EXPECT_EQ(copy.GetStyle(), font.GetStyle());
}

// One expected padded row length for a pixel format at a given width, used by the row-length table
// below.
struct RowCase {
  TPixelFormat format;
  Integer width;
  Integer rowBytes;
};

TEST(GraphicsObjectTest, QtFontSizeFollowsTheHeight) {
  // Negative heights are character heights in pixels, 0 the default size;
  // heights from files may be anything, and beyond 2000 pixels glyphs would
  // cost gigabytes, so the size stops there.
  const struct {
    Integer Height;
    int Pixels;
  } cases[] = {{-12, 12}, {0, 16}, {-2000, 2000}, {-5000, 2000}, {INT32_MIN, 2000}};
  for (const auto& c : cases) {
    TFont f;
    // A fixed family name makes each case differ only in height.
    f.SetName("DejaVu Sans");
    f.SetHeight(c.Height);
    EXPECT_EQ(FontToQFont(f).pixelSize(), c.Pixels) << c.Height;
  }
  // A positive height is the cell: the character is smaller, and capped alike.
  TFont cell;
  cell.SetName("DejaVu Sans");
  cell.SetHeight(INT32_MAX);
  // The strict upper bound shows that the cap limits the cell and the smaller character height is
  // then taken from it. If the character height were capped instead, INT32_MAX would give exactly
  // 2000.
  const int big = FontToQFont(cell).pixelSize();
  EXPECT_GT(big, 1000);
  EXPECT_LT(big, 2000);
}

TEST(BitmapTest, RowLengthIsPaddedTo32Bits) {
  // Each row is rounded up to whole 32-bit words. For example, pf4bit at width 33 needs 132 bits,
  // which round to 160 bits or 20 bytes, and pf24bit at width 33 needs 99 bytes, rounded to 100.
  // pf15bit uses 16 bits a pixel, so width 3 gives 48 bits, or 8 bytes.
  const RowCase cases[] = {
      {pf1bit, 1, 4},   {pf1bit, 3, 4},    {pf1bit, 7, 4},   {pf1bit, 33, 8},   {pf4bit, 1, 4},
      {pf4bit, 3, 4},   {pf4bit, 7, 4},    {pf4bit, 33, 20}, {pf8bit, 1, 4},    {pf8bit, 3, 4},
      {pf8bit, 7, 8},   {pf8bit, 33, 36},  {pf15bit, 1, 4},  {pf15bit, 3, 8},   {pf15bit, 7, 16},
      {pf15bit, 33, 68}, {pf16bit, 3, 8},  {pf16bit, 33, 68}, {pf24bit, 1, 4},  {pf24bit, 3, 12},
      {pf24bit, 7, 24}, {pf24bit, 33, 100}, {pf32bit, 1, 4},  {pf32bit, 3, 12}, {pf32bit, 7, 28},
      {pf32bit, 33, 132}, {pfDevice, 3, 12},
  };
  for (const RowCase& c : cases) {
    TBitmap b(c.width, 2, c.format);
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " width " << c.width);
    // Three sources must agree: the bitmap's own row length, the free function computed from width
    // and bit count, and the distance between consecutive scan lines. A positive distance means
    // row 1 follows row 0 in memory.
    EXPECT_EQ(b.RowBytes(), c.rowBytes);
    EXPECT_EQ(BytesPerScanline(c.width, PixelFormatBits(c.format)), c.rowBytes);
    EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), c.rowBytes);  // top-down, contiguous
  }
  // pfDevice is stored as 32 bit, which is why its row case matches pf32bit.
  EXPECT_EQ(TBitmap(3, 3, pfDevice).GetPixelFormat(), pf32bit);
}

TEST(BitmapTest, ColourTables) {
  // Indexed formats get 2^bits table entries and direct formats none.
  EXPECT_EQ(TBitmap(1, 1, pf1bit).GetColorTableCount(), 2);
  EXPECT_EQ(TBitmap(1, 1, pf4bit).GetColorTableCount(), 16);
  EXPECT_EQ(TBitmap(1, 1, pf8bit).GetColorTableCount(), 256);
  EXPECT_EQ(TBitmap(1, 1, pf24bit).GetColorTableCount(), 0);
  TBitmap b(1, 1, pf1bit);
  // A fresh 1-bit bitmap counts as monochrome. Rewriting its entry 1 below with a non-white colour
  // ends that, and SetMonochrome(true) brings it back.
  EXPECT_TRUE(b.GetMonochrome());
  const auto t8 = DefaultColorTable(pf8bit);
  // Entry 15 is white, and the last entry is a light grey. From index 16 red advances by 36
  // entries, so 16 + 36*5 holds full red with no green or blue.
  EXPECT_EQ(RGBQuadToColor(t8[15]), clWhite);
  EXPECT_EQ(RGBQuadToColor(t8[16 + 36 * 5]), clRed);  // cube entry red 255
  EXPECT_EQ(RGBQuadToColor(t8[255]), RGB(238, 238, 238));
  TRGBQuad e[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  // Writes and reads are cut to the table.
  EXPECT_EQ(b.SetColorTable(1, 3, e), 1);
  TRGBQuad out[2];
  // Reading 5 entries from index 0 yields only the 2 the table holds. Entry 1 is the one written
  // from e[0] just above.
  EXPECT_EQ(b.GetColorTable(0, 5, out), 2);
  EXPECT_EQ(out[1], e[0]);
  // A start index equal to the table length leaves nothing to read.
  EXPECT_EQ(b.GetColorTable(2, 1, out), 0);
  EXPECT_FALSE(b.GetMonochrome());
  b.SetMonochrome(true);
  EXPECT_TRUE(b.GetMonochrome());
}

// Pins the in-memory byte order of every format, which code working on scan lines and the stream
// writer depend on.
TEST(BitmapTest, PixelLayoutOfEachFormat) {
  // 24 bit: blue, green, red.
  TBitmap b24(2, 1, pf24bit);
  b24.GetCanvas()->SetPixel(1, 0, RGB(10, 20, 30));
  const Byte* r = b24.ScanLine(0);
  // At 24 bits, pixel 1 starts at byte 3, and its bytes run blue 30, green 20, red 10.
  EXPECT_EQ(r[3], 30);
  EXPECT_EQ(r[4], 20);
  EXPECT_EQ(r[5], 10);
  // 32 bit: blue, green, red, unused.
  TBitmap b32(1, 1, pf32bit);
  b32.GetCanvas()->SetPixel(0, 0, RGB(10, 20, 30));
  EXPECT_EQ(b32.ScanLine(0)[0], 30);
  EXPECT_EQ(b32.ScanLine(0)[2], 10);
  // 1 bit: most significant bit first.
  TBitmap b1(10, 1, pf1bit);
  // A black fill comes first so that only the two white pixels set bits; a new bitmap would
  // otherwise start white.
  b1.GetCanvas()->GetBrush()->SetColor(clBlack);
  b1.GetCanvas()->FillRect(Rect(0, 0, 10, 1));
  b1.GetCanvas()->SetPixel(1, 0, clWhite);
  b1.GetCanvas()->SetPixel(8, 0, clWhite);
  // Pixel 1 is bit 6 of byte 0, giving 0x40. Pixel 8 is the top bit of byte 1, giving 0x80, and
  // pixel 9 and the row padding remain clear.
  EXPECT_EQ(b1.ScanLine(0)[0], 0x40);
  EXPECT_EQ(b1.ScanLine(0)[1], 0x80);  // padding bits stay zero
  // 4 bit: even pixels in the high nibble.
  TBitmap b4(3, 1, pf4bit);
  b4.GetCanvas()->SetPixel(0, 0, clRed);   // index 9
  b4.GetCanvas()->SetPixel(1, 0, clNavy);  // index 4
  // Pixel 0 fills the high nibble of byte 0 and pixel 1 the low nibble, so indexes 9 and 4 make
  // 0x94.
  EXPECT_EQ(b4.ScanLine(0)[0], 0x94);
  // 15 bit x-5-5-5 and 16 bit 5-6-5, little-endian.
  TBitmap b15(1, 1, pf15bit);
  b15.GetCanvas()->SetPixel(0, 0, RGB(255, 0, 8));
  // Red 255 becomes 31 in bits 10 to 14, blue 8 becomes 8 >> 3 = 1 in bits 0 to 4, and green stays
  // 0. The low byte is stored first.
  EXPECT_EQ(b15.ScanLine(0)[0] | (b15.ScanLine(0)[1] << 8), (31 << 10) | 1);
  TBitmap b16(1, 1, pf16bit);
  b16.GetCanvas()->SetPixel(0, 0, RGB(0, 255, 0));
  // Full green becomes the 6-bit value 63 at bit 5.
  EXPECT_EQ(b16.ScanLine(0)[0] | (b16.ScanLine(0)[1] << 8), 63 << 5);
  // The read-back gives exactly 255 green, so a 6-bit channel is widened to the full byte range,
  // not left at 252.
  EXPECT_EQ(b16.GetCanvas()->GetPixel(0, 0), RGB(0, 255, 0));
  // Written bytes read back through the canvas.
  b16.ScanLine(0)[0] = 0xFF;
  b16.ScanLine(0)[1] = 0xFF;
  // With every bit set, each 5- and 6-bit channel reads back as 255.
  EXPECT_EQ(b16.GetCanvas()->GetPixel(0, 0), RGB(255, 255, 255));
  b15.ScanLine(0)[0] = 0xFF;
  b15.ScanLine(0)[1] = 0x7F;
  // The high byte 0x7F leaves the unused top bit of x-5-5-5 clear and still fills all three
  // channels.
  EXPECT_EQ(b15.GetCanvas()->GetPixel(0, 0), RGB(255, 255, 255));
}

TEST(BitmapTest, NewPixelsAreWhiteAndResizeKeepsTheOverlap) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    TBitmap b(3, 2, f);
    SCOPED_TRACE(int(f));
    // The 0xF8F8F8 mask drops the three low bits of each channel, so a 5-bit white still counts as
    // white.
    EXPECT_EQ(b.GetCanvas()->GetPixel(2, 1) & 0xF8F8F8, 0xF8F8F8);
    b.GetCanvas()->SetPixel(1, 1, clBlack);
    b.GetCanvas()->SetPixel(2, 0, clBlack);  // the last column is kept whole too
    b.SetSize(5, 4);
    EXPECT_EQ(b.GetCanvas()->GetPixel(1, 1), clBlack);
    EXPECT_EQ(b.GetCanvas()->GetPixel(2, 0), clBlack);
    // The bottom-right pixel lies in the area added by the resize and must come out white.
    EXPECT_EQ(b.GetCanvas()->GetPixel(4, 3) & 0xF8F8F8, 0xF8F8F8);
  }
}

// A scan line pointer must survive operations that keep both size and format: a same-size SetSize,
// a same SetPixelFormat, drawing, and Assign from a bitmap of the same shape. Rows outside 0 to
// height-1 throw.
TEST(BitmapTest, ScanLineAddressesStayWhileSizeAndFormatStay) {
  TBitmap a(20, 10, pf24bit), b(20, 10, pf24bit);
  Byte* row = a.ScanLine(5);
  a.SetSize(20, 10);
  a.SetPixelFormat(pf24bit);
  a.GetCanvas()->FillRect(Rect(0, 0, 20, 10));
  a.Assign(&b);
  EXPECT_EQ(a.ScanLine(5), row);
  EXPECT_THROW(a.ScanLine(10), EInvalidGraphic);
  EXPECT_THROW(a.ScanLine(-1), EInvalidGraphic);
}

TEST(BitmapTest, BadSizesAndFormatsRaise) {
  TBitmap b;
  // After each failure the bitmap stays empty, as the last check shows.
  EXPECT_THROW(b.SetSize(-1, 5), EInvalidGraphic);
  EXPECT_THROW(b.SetSize(100000, 100000), EOutOfMemory);
  EXPECT_THROW(b.SetSize(32768, 16385), EOutOfMemory);  // 32 bits a pixel: a row past 2 GiB
  EXPECT_THROW(b.SetPixelFormat(pfCustom), EInvalidGraphic);
  EXPECT_TRUE(b.GetEmpty());
}

TEST(BitmapTest, ChangeEventAndModified) {
  TBitmap b(4, 4, pf24bit);
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  // SetModified(false) clears the flag so the draw alone must set it again. Events are checked
  // with >= because one draw may fire more than one.
  b.SetModified(false);
  b.GetCanvas()->FillRect(Rect(0, 0, 2, 2));
  EXPECT_TRUE(b.GetModified());
  EXPECT_GE(changes, 1);
}

// Fills a bitmap with distinct colours the format can hold exactly.
void FillPattern(TBitmap& b) {
  // Indexed formats take entry (x*7 + y*3) mod table size, which always lands inside the table; at
  // 1 bit, x = 2 and y = 1 gives 17 mod 2 = 1. Direct formats build channels from the coordinates,
  // and the Byte cast wraps them at 256.
  const auto pal = b.GetColorTable();
  for (Integer y = 0; y < b.GetHeight(); ++y)
    for (Integer x = 0; x < b.GetWidth(); ++x) {
      TColor c;
      if (!pal.empty()) c = RGBQuadToColor(pal[(x * 7 + y * 3) % pal.size()]);
      else c = RGB(static_cast<Byte>(x * 40), static_cast<Byte>(y * 64), static_cast<Byte>((x + y) * 24));
      b.GetCanvas()->SetPixel(x, y, c);
    }
}

TEST(BitmapTest, PixelFormatConversionPreservesPixels) {
  struct Case {
    TPixelFormat from, to;
  };
  // Each target holds every colour of its source exactly.
  const Case cases[] = {{pf1bit, pf4bit}, {pf1bit, pf8bit}, {pf4bit, pf8bit}, {pf1bit, pf24bit},
                        {pf8bit, pf24bit}, {pf8bit, pf32bit}, {pf24bit, pf32bit}, {pf15bit, pf24bit},
                        {pf16bit, pf32bit}, {pf4bit, pf24bit}, {pf32bit, pf24bit}, {pf4bit, pf1bit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << int(c.to));
    TBitmap b(6, 4, c.from);
    // The 1-bit table holds only black and white, so this case draws a checkerboard of those two
    // instead of using 4-bit table colours.
    if (c.from == pf4bit && c.to == pf1bit) {
      for (Integer y = 0; y < 4; ++y)
        for (Integer x = 0; x < 6; ++x) b.GetCanvas()->SetPixel(x, y, ((x + y) & 1) ? clWhite : clBlack);
    } else {
      FillPattern(b);
    }
    TBitmap before;
    // Assign takes an unconverted copy, so each pixel is compared against the state before
    // SetPixelFormat.
    before.Assign(&b);
    b.SetPixelFormat(c.to);
    EXPECT_EQ(b.GetPixelFormat(), c.to);
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 6; ++x) EXPECT_EQ(b.GetCanvas()->GetPixel(x, y), before.GetCanvas()->GetPixel(x, y));
  }
  // Fewer bits: the nearest colour of the new table.
  TBitmap b(1, 1, pf24bit);
  b.GetCanvas()->SetPixel(0, 0, RGB(250, 10, 5));
  b.SetPixelFormat(pf4bit);
  // RGB(250, 10, 5) is closest to the red of the 16-colour table. Converting that exact red to 15
  // bits stores 31 and reads it back as 255.
  EXPECT_EQ(b.GetCanvas()->GetPixel(0, 0), clRed);
  b.SetPixelFormat(pf15bit);
  EXPECT_EQ(b.GetCanvas()->GetPixel(0, 0), RGB(255, 0, 0));
}

TEST(BitmapTest, AssignAndQImageRoundTrip) {
  TBitmap a(5, 3, pf8bit);
  FillPattern(a);
  TBitmap b;
  // Assign carries over the format, the table and the raw rows byte for byte, as the memcmp of
  // each row shows.
  b.Assign(&a);
  EXPECT_EQ(b.GetPixelFormat(), pf8bit);
  EXPECT_EQ(b.GetColorTable(), a.GetColorTable());
  for (Integer y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.RowBytes())), 0);
  const QImage img = a.ToQImage();
  // Only the low 24 bits are compared, so whatever alpha ToQImage gives is ignored.
  EXPECT_EQ(img.pixel(2, 1) & 0xFFFFFF, static_cast<QRgb>(qRgb(GetRValue(a.GetCanvas()->GetPixel(2, 1)),
                                                                GetGValue(a.GetCanvas()->GetPixel(2, 1)),
                                                                GetBValue(a.GetCanvas()->GetPixel(2, 1))) & 0xFFFFFF));
  TBitmap c;
  c.FromQImage(img);
  // A colour QImage comes back as 24 bit, so the 8-bit source's colours are compared as RGB, not
  // as indexes.
  EXPECT_EQ(c.GetPixelFormat(), pf24bit);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 5; ++x) EXPECT_EQ(c.GetCanvas()->GetPixel(x, y), a.GetCanvas()->GetPixel(x, y));
  QImage grey(3, 1, QImage::Format_Grayscale8);
  grey.fill(77);
  c.FromQImage(grey);
  EXPECT_EQ(c.GetPixelFormat(), pf8bit);
  // A grey image is stored as 8 bit with the grey level as the index. Index 77 maps to grey 77 in
  // the table.
  EXPECT_EQ(c.ScanLine(0)[2], 77);
  EXPECT_EQ(c.GetCanvas()->GetPixel(2, 0), RGB(77, 77, 77));
}

TEST(BitmapStreamTest, RoundTripOfEveryFormat) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(f));
    // Every format round-trips through a stream behind a 2-byte prefix. The loaded bitmap must
    // match format, table and raw rows, and Qt's BMP reader must decode the same bytes to within 8
    // per channel.
    TBitmap a(7, 5, f);
    FillPattern(a);
    if (f == pf8bit) {
      std::vector<TRGBQuad> t = a.GetColorTable();
      t[3] = TRGBQuad{1, 2, 3, 0};  // a table of its own survives
      a.SetColorTable(t);
    }
    TMemoryStream ms;
    ms.WriteBuffer("xy", 2);  // images are read and written at the stream's position
    a.SaveToStream(&ms);
    // The loader must stop exactly where the saver stopped, so reading too much or too little
    // fails the position check.
    const Int64 end = ms.GetPosition();
    ms.SetPosition(2);
    TBitmap b;
    b.LoadFromStream(&ms);
    EXPECT_EQ(ms.GetPosition(), end);
    EXPECT_EQ(b.GetPixelFormat(), f);
    EXPECT_EQ(b.GetColorTable(), a.GetColorTable());
    ASSERT_EQ(b.GetWidth(), 7);
    ASSERT_EQ(b.GetHeight(), 5);
    for (Integer y = 0; y < 5; ++y)
      EXPECT_EQ(std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.RowBytes())), 0);
    // Another reader takes the file as ours does: the headers and the
    // colour masks of the 16-bit kind are the format's own.
    const QImage peer = QImage::fromData(static_cast<const uchar*>(ms.Memory()) + 2, int(end - 2), "BMP");
    ASSERT_FALSE(peer.isNull());
    ASSERT_EQ(peer.size(), QSize(7, 5));
    for (Integer y = 0; y < 5; ++y)
      for (Integer x = 0; x < 7; ++x) {
        const TColor c = a.GetCanvas()->GetPixel(x, y);
        const QRgb q = peer.pixel(x, y);
        EXPECT_NEAR(qRed(q), GetRValue(c), 8) << x << "," << y;
        EXPECT_NEAR(qGreen(q), GetGValue(c), 8) << x << "," << y;
        EXPECT_NEAR(qBlue(q), GetBValue(c), 8) << x << "," << y;
      }
  }
}

// A hand-built 2x2 BMP with the given header fields.
std::vector<Byte> SmallBmp(Integer headerSize, Integer width, Integer height, Word bits, DWORD compression,
                           DWORD clrUsed, Integer dataBytes) {
  std::vector<Byte> v;
  // Writes the low n bytes of x, least significant first, as BMP fields are little-endian.
  auto put = [&](Int64 x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(static_cast<Byte>(x >> (8 * i)));
  };
  const Integer table = bits <= 8 ? (clrUsed ? clrUsed : (1 << bits)) * 4 : 0;
  // Written low byte first, this is the 'B','M' signature.
  put(0x4D42, 2);
  put(14 + headerSize + table + dataBytes, 4);
  put(0, 4);
  put(14 + headerSize + table, 4);
  put(headerSize, 4);
  put(width, 4);
  put(height, 4);
  put(1, 2);
  put(bits, 2);
  put(compression, 4);
  v.resize(v.size() + 12, 0);  // image size, resolution
  put(clrUsed, 4);
  put(0, 4);
  v.resize(v.size() + static_cast<std::size_t>(table + dataBytes), 0x55);
  return v;
}

TEST(BitmapStreamTest, BadImagesRaiseAndLeaveTheBitmap) {
  struct Case {
    const char* fault;
    std::vector<Byte> bytes;
  };
  std::vector<Byte> badMagic = SmallBmp(40, 2, 2, 24, 0, 0, 16);
  badMagic[0] = 'X';
  std::vector<Byte> truncated = SmallBmp(40, 2, 2, 24, 0, 0, 16);
  // A 2x2 24-bit image needs two padded rows of 8 bytes, so dropping 3 of the 16 bytes leaves the
  // pixel data short.
  truncated.resize(truncated.size() - 3);
  // The 20-byte case ends inside the info header. The huge case claims 10^10 pixels backed by 16
  // bytes.
  const Case cases[] = {
      {"no BM signature", badMagic},
      {"pixel data cut short", truncated},
      {"header cut short", std::vector<Byte>(badMagic.begin(), badMagic.begin() + 20)},
      {"huge size claimed by a tiny file", SmallBmp(40, 100000, 100000, 24, 0, 0, 16)},
      // The row size times the height once overflowed 64 bits.
      {"size at the integer limits", SmallBmp(40, INT32_MAX, INT32_MIN, 32, 0, 0, 16)},
      {"width zero", SmallBmp(40, 0, 2, 24, 0, 0, 16)},
      {"colour table longer than the format allows", SmallBmp(40, 2, 2, 8, 0, 300, 8)},
      {"run-length compression", SmallBmp(40, 2, 2, 8, 1, 0, 8)},
      {"unknown bit count", SmallBmp(40, 2, 2, 7, 0, 0, 8)},
      {"unknown header size", SmallBmp(20, 2, 2, 24, 0, 0, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // A 3x3 8-bit bitmap is loaded over so each failure can be shown to leave its size and format
    // untouched.
    TBitmap b(3, 3, pf8bit);
    TMemoryStream ms;
    ms.WriteBuffer(c.bytes.data(), static_cast<Int64>(c.bytes.size()));
    ms.SetPosition(0);
    EXPECT_THROW(b.LoadFromStream(&ms), EInvalidGraphic);
    EXPECT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(b.GetPixelFormat(), pf8bit);
  }
  // A file claiming exactly the most pixels a bitmap may hold (2 GiB) is
  // refused for its missing data, not for its size.
  {
    // 32768 x 16384 at 4 bytes is exactly 2^31, the largest size allowed. The message must name
    // the missing data, which shows the size check let the file through.
    const std::vector<Byte> largest = SmallBmp(40, 32768, 16384, 32, 0, 0, 16);
    TMemoryStream ls;
    ls.WriteBuffer(largest.data(), static_cast<Int64>(largest.size()));
    ls.SetPosition(0);
    TBitmap b;
    try {
      b.LoadFromStream(&ls);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(e.Message().find("cut short"), String::npos) << e.Message();
    }
  }
  // A well-formed file of the same kind loads: top-down rows.
  const std::vector<Byte> good = SmallBmp(40, 2, -2, 24, 0, 0, 16);
  TMemoryStream ms;
  ms.WriteBuffer(good.data(), static_cast<Int64>(good.size()));
  ms.SetPosition(0);
  TBitmap b;
  b.LoadFromStream(&ms);
  EXPECT_EQ(b.GetHeight(), 2);
  EXPECT_EQ(b.GetCanvas()->GetPixel(1, 1), RGB(0x55, 0x55, 0x55));
}

// A minimal 1x1 graphic that does nothing, used to register a format and to give a picture a
// graphic that is not a bitmap.
class OtherGraphic : public TGraphic {
 public:
  Integer GetWidth() const override { return 1; }
  Integer GetHeight() const override { return 1; }
  void SetWidth(Integer) override {}
  void SetHeight(Integer) override {}
  bool GetEmpty() const override { return false; }
  void Draw(TCanvas*, const TRect&) override {}
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<OtherGraphic>(); }
  void LoadFromStream(TStream*) override {}
  void SaveToStream(TStream*) override {}
};

TEST(PictureTest, RegistryAndBitmapAccess) {
  // Lookup is by extension without the dot and ignores case, so ".XyZ" is later found as "xyz".
  EXPECT_TRUE(TPicture::FindFileFormat("BMP"));
  EXPECT_FALSE(TPicture::FindFileFormat("xyz"));
  TPicture::RegisterFileFormat<OtherGraphic>(".XyZ", "Other pictures");
  auto f = TPicture::FindFileFormat("xyz");
  ASSERT_TRUE(f);
  // The lookup returns a factory, and each call of it yields a new graphic of the registered
  // class.
  EXPECT_NE(dynamic_cast<OtherGraphic*>(f().get()), nullptr);
  TPicture::UnregisterGraphicClass<OtherGraphic>();
  EXPECT_FALSE(TPicture::FindFileFormat("xyz"));

  TPicture pic;
  int changes = 0;
  pic.OnChange = [&](TObject*) { ++changes; };
  OtherGraphic other;
  pic.SetGraphic(&other);
  EXPECT_NE(dynamic_cast<OtherGraphic*>(pic.GetGraphic()), nullptr);
  TBitmap* b = pic.GetBitmap();  // replaces the other graphic
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pic.GetGraphic(), b);
  b->SetSize(3, 2);
  EXPECT_EQ(pic.GetWidth(), 3);
  // Events come from SetGraphic, from GetBitmap replacing the graphic and from the bitmap's
  // resize, so at least three are seen.
  EXPECT_GE(changes, 3);
  TPicture copy;
  copy.Assign(&pic);
  EXPECT_EQ(copy.GetHeight(), 2);
  // The copy holds a graphic of its own, not the source's. Assigning null clears it, and assigning
  // a pen raises EConvertError.
  EXPECT_NE(copy.GetGraphic(), pic.GetGraphic());
  copy.Assign(static_cast<TPersistent*>(nullptr));
  EXPECT_EQ(copy.GetGraphic(), nullptr);
  TPen pen;
  EXPECT_THROW(copy.Assign(&pen), EConvertError);
}

// A graphic that tells its progress while it loads.
class TellingGraphic : public OtherGraphic {
 public:
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TellingGraphic>(); }
  void LoadFromStream(TStream*) override {
    Progress(this, psStarting, 0, false, TRect{0, 0, 0, 0}, "");
    Progress(this, psRunning, 50, true, TRect{0, 0, 1, 1}, "");
    Progress(this, psEnding, 100, false, TRect{0, 0, 1, 1}, "done");
  }
};

// A picture passes its graphic's progress on, with the graphic as sender:
// from a graphic it holds and from one it is loading from a file.
TEST(PictureTest, GraphicProgressReachesThePicture) {
  // Each record captures one call's arguments, and the defaulted == lets whole vectors be
  // compared. three(G) is the expected sequence with G as the sender.
  struct Told {
    TObject* Sender;
    TProgressStage Stage;
    int Percent;
    bool RedrawNow;
    TRect R;
    String Msg;
    bool operator==(const Told&) const = default;
  };
  std::vector<Told> told;
  auto record = [&](TObject* Sender, TProgressStage Stage, Byte Percent, bool RedrawNow, const TRect& R,
                    const String& Msg) { told.push_back(Told{Sender, Stage, Percent, RedrawNow, R, Msg}); };
  auto three = [](TObject* G) {
    return std::vector<Told>{{G, psStarting, 0, false, TRect{0, 0, 0, 0}, ""},
                             {G, psRunning, 50, true, TRect{0, 0, 1, 1}, ""},
                             {G, psEnding, 100, false, TRect{0, 0, 1, 1}, "done"}};
  };
  TMemoryStream none;
  TellingGraphic alone;
  alone.LoadFromStream(&none);  // no handler: nothing to tell
  alone.OnProgress = record;
  alone.LoadFromStream(&none);
  EXPECT_EQ(told, three(&alone));

  TPicture pic;
  pic.OnProgress = record;
  // Once held by the picture, the graphic's progress reaches pic.OnProgress with the held graphic,
  // not alone, as the sender.
  pic.SetGraphic(&alone);
  told.clear();
  pic.GetGraphic()->LoadFromStream(&none);
  EXPECT_EQ(told, three(pic.GetGraphic()));

  // The process id in the name keeps simultaneous runs from sharing a file. The file is left empty
  // because TellingGraphic never reads it, and the block closes it before loading.
  const String name = GetTempFolder() + "graphics_test_" + IntToStr(::getpid()) + ".tellme";
  {
    TFileStream f(name, fmCreate);
  }
  TPicture::RegisterFileFormat<TellingGraphic>("tellme", "Telling pictures");
  told.clear();
  pic.LoadFromFile(name);
  // The format is unregistered and the file deleted before the check, so neither outlives a
  // failing expectation.
  TPicture::UnregisterGraphicClass<TellingGraphic>();
  DeleteFile(name);
  EXPECT_EQ(told, three(pic.GetGraphic()));
}

// A graphic whose stream form fails half-way.
class FailingGraphic : public OtherGraphic {
 public:
  void SaveToStream(TStream* s) override {
    s->WriteBuffer("partial", 7);
    throw EWriteError("Stream write error");
  }
};

TEST(PictureTest, FilesByExtensionAndSafeSaves) {
  const String dir = GetTempFolder();
  const String name = dir + "graphics_test_" + IntToStr(::getpid()) + ".BMP";
  TBitmap b(4, 3, pf24bit);
  b.GetCanvas()->SetPixel(2, 1, clRed);
  b.SaveToFile(name);
  TPicture pic;
  // The file is saved with an upper-case ".BMP" but must still be found through the "BMP" entry.
  pic.LoadFromFile(name);  // class chosen by the extension, any case
  ASSERT_NE(dynamic_cast<TBitmap*>(pic.GetGraphic()), nullptr);
  EXPECT_EQ(pic.GetBitmap()->GetCanvas()->GetPixel(2, 1), clRed);
  // An unknown extension raises and leaves the picture's graphic in place; a missing file raises
  // EFOpenError instead.
  EXPECT_THROW(pic.LoadFromFile(dir + "picture.unknownext"), EInvalidGraphic);
  EXPECT_NE(pic.GetGraphic(), nullptr);
  EXPECT_THROW(pic.LoadFromFile(dir + "graphics_test_missing.bmp"), EFOpenError);
  // A failed save keeps the file that was there and leaves no temporary file.
  const Int64 size = FileSizeOf(name);
  FailingGraphic failing;
  EXPECT_THROW(failing.SaveToFile(name), EWriteError);
  EXPECT_EQ(FileSizeOf(name), size);
  TSearchRec sr;
  int found = 0;
  if (FindFirst(name + ".*", faAnyFile, sr) == 0) {
    do ++found;
    while (FindNext(sr) == 0);
    FindClose(sr);
  }
  EXPECT_EQ(found, 0);
  DeleteFile(name);
}

// An icon file of one W x H image stored as a bitmap of Bits: Pixel(x, y)
// gives the palette index (Bits <= 8) or 0xAARRGGBB; the mask rows, set
// where Clear says so, follow unless Masked is false.
std::string DibIcon(int W, int H, int Bits, const std::vector<Cardinal>& Palette,
                    const std::function<Cardinal(int, int)>& Pixel, const std::function<bool(int, int)>& Clear,
                    bool Masked = true) {
  using mfkit::Put16;
  using mfkit::Put32;
  // The file is a 6-byte header (reserved 0, type 1, one image), a 16-byte entry, and the image at
  // offset 22. The image is a 40-byte header, the palette with top bytes cleared, colour rows
  // bottom-up, then 1-bit mask rows bottom-up. At 4 bits and W = 33, stride = (132 + 31) / 32 * 4
  // = 20 and the mask stride is 8.
  std::string img;
  // The height is doubled because the image holds both the colour rows and the mask rows.
  for (Cardinal v : {40u, Cardinal(W), Cardinal(2 * H)}) Put32(img, v);
  Put16(img, 1);
  Put16(img, Word(Bits));
  // After the bit count come compression, image size, two resolutions, colours used (the palette
  // length) and colours important.
  for (Cardinal v : {0u, 0u, 0u, 0u, Cardinal(Palette.size()), 0u}) Put32(img, v);
  for (Cardinal c : Palette) Put32(img, c & 0xFFFFFF);
  const int stride = (W * Bits + 31) / 32 * 4, maskStride = (W + 31) / 32 * 4;
  for (int y = H - 1; y >= 0; --y) {
    std::string row(size_t(stride), '\0');
    for (int x = 0; x < W; ++x) {
      const Cardinal v = Pixel(x, y);
      // One-bit pixels are packed most significant bit first, and at 4 bits even pixels take the
      // high nibble. Wider pixels go low byte first, so 0xAARRGGBB is stored as blue, green, red,
      // then alpha.
      if (Bits == 1) row[size_t(x / 8)] = char(Byte(row[size_t(x / 8)]) | (v & 1) << (7 - x % 8));
      else if (Bits == 4) row[size_t(x / 2)] = char(Byte(row[size_t(x / 2)]) | (v & 15) << (x % 2 ? 0 : 4));
      else if (Bits == 8) row[size_t(x)] = char(v);
      else
        for (int k = 0; k < Bits / 8; ++k) row[size_t(x * (Bits / 8) + k)] = char(v >> (8 * k));
    }
    img += row;
  }
  for (int y = H - 1; Masked && y >= 0; --y) {
    std::string row(size_t(maskStride), '\0');
    for (int x = 0; x < W; ++x)
      if (Clear(x, y)) row[size_t(x / 8)] = char(Byte(row[size_t(x / 8)]) | 0x80 >> (x % 8));
    img += row;
  }
  std::string s;
  for (int v : {0, 1, 1}) Put16(s, Word(v));
  // In the entry, the width and height bytes are followed by a zero colour count and a reserved
  // byte. Planes, bits, image size and offset follow, which puts the size at byte 14 and the
  // offset at byte 18.
  s += char(W), s += char(H), s += std::string(2, '\0');
  Put16(s, 1);
  Put16(s, Word(Bits));
  Put32(s, Cardinal(img.size()));
  Put32(s, 22);
  return s + img;
}

// A null QImage means the decoder refused the file.
QImage DecodeIcon(const std::string& File) {
  return DecodeIconImage(reinterpret_cast<const Byte*>(File.data()), File.size());
}

// Each stored depth comes out as straight ARGB, rows the right way up; the
// mask clears pixels unless the 32-bit pixels carry an alpha of their own
// (one pixel's is enough); indexes past the colours a table lists are black.
TEST(IconTest, EveryDepthAndTheMask) {
  // Widths 31 and 32 fit one 4-byte mask word per row, while 33 needs 8 bytes, so mask padding is
  // exercised.
  constexpr int H = 3;
  auto rgb = [](int x, int y) { return Cardinal(0x102030 + 0x050000 * x + 0x2A * y); };
  std::vector<Cardinal> table16, table20;
  // table20 lists only 20 colours, so the 8-bit indexes 20 to 24 fall past it and are expected
  // opaque black.
  for (Cardinal i = 0; i < 16; ++i) table16.push_back(0x0F0D0B * i + 0x010203);
  for (Cardinal i = 0; i < 20; ++i) table20.push_back(0x0C0B0A * i + 0x030201);
  const std::vector<Cardinal> two = {0x102030, 0xA0B0C0};
  for (int W : {31, 32, 33}) {
    // The last column and pixel (2, 2) are masked in every case.
    auto clear = [W](int x, int y) { return x == W - 1 || (x == 2 && y == 2); };
    auto bit = [](int x, int y) { return Cardinal((x * x + y) % 3 == 0); };
    struct Case {
      const char* name;
      int bits;
      std::vector<Cardinal> table;
      std::function<Cardinal(int, int)> pixel;
      std::function<QRgb(int, int)> expected;  // before the mask
      bool masked = true, ownAlpha = false;
    };
    const Case cases[] = {
        {"1 bit", 1, two, bit, [&](int x, int y) { return 0xFF000000u | two[bit(x, y)]; }},
        {"4 bits", 4, table16, [](int x, int y) { return Cardinal(x + 3 * y) % 16; },
         [&](int x, int y) { return 0xFF000000u | table16[size_t(x + 3 * y) % 16]; }},
        {"8 bits, a short table", 8, table20, [](int x, int y) { return Cardinal(x + y) % 25; },
         [&](int x, int y) { return (x + y) % 25 < 20 ? 0xFF000000u | table20[size_t(x + y) % 25] : 0xFF000000u; }},
        {"24 bits", 24, {}, rgb, [&](int x, int y) { return 0xFF000000u | rgb(x, y); }},
        {"24 bits, no mask rows", 24, {}, rgb, [&](int x, int y) { return 0xFF000000u | rgb(x, y); }, false},
        {"32 bits, no alpha", 32, {}, rgb, [&](int x, int y) { return 0xFF000000u | rgb(x, y); }},
        {"32 bits with alpha", 32, {}, [&](int x, int y) { return Cardinal(5 * x + 5 * y + 1) << 24 | rgb(x, y); },
         [&](int x, int y) { return Cardinal(5 * x + 5 * y + 1) << 24 | rgb(x, y); }, true, true},
        {"32 bits, alpha in the bottom left pixel alone", 32, {},
         [&](int x, int y) { return (x == 0 && y == H - 1 ? 0x80000000u : 0u) | rgb(x, y); },
         [&](int x, int y) { return (x == 0 && y == H - 1 ? 0x80000000u : 0u) | rgb(x, y); }, true, true},
        {"32 bits, alpha in the top right pixel alone", 32, {},
         [&](int x, int y) { return (x == W - 1 && y == 0 ? 0x80000000u : 0u) | rgb(x, y); },
         [&](int x, int y) { return (x == W - 1 && y == 0 ? 0x80000000u : 0u) | rgb(x, y); }, true, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << W << " wide");
      const QImage img = DecodeIcon(DibIcon(W, H, c.bits, c.table, c.pixel, clear, c.masked));
      ASSERT_EQ(img.size(), QSize(W, H));
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const QRgb want = c.expected(x, y);
          // A cleared pixel keeps its colour with alpha 0, and with an alpha of their own the mask
          // is ignored.
          const bool cleared = c.masked && !c.ownAlpha && clear(x, y);
          EXPECT_EQ(img.pixel(x, y), cleared ? want & 0xFFFFFFu : want) << x << "," << y;
        }
    }
  }
  // Mask rows cut short are not used; a table said longer than the depth
  // allows is read at the depth's length.
  const std::string masked = DibIcon(9, H, 24, {}, rgb, [](int x, int) { return x == 5; });
  // Dropping 4 bytes removes the last stored mask row, that of y = 0. The entry's size at byte 14
  // is rewritten to match. Pixel (5, 2) still comes out opaque, though its own mask row is intact,
  // so the whole mask is dropped.
  std::string cut = masked.substr(0, masked.size() - 4);
  cut.replace(14, 4, mfkit::Le32({Cardinal(cut.size() - 22)}));
  const QImage uncut = DecodeIcon(masked), opaque = DecodeIcon(cut);
  ASSERT_FALSE(opaque.isNull());
  EXPECT_EQ(qAlpha(uncut.pixel(5, 2)), 0);
  EXPECT_EQ(opaque.pixel(5, 2), 0xFF000000u | rgb(5, 2));
  std::string longTable =
      DibIcon(9, H, 1, two, [](int x, int y) { return Cardinal(x + y) % 2; }, [](int, int) { return false; });
  // 22 + 32 is the colours-used field. 3 exceeds the two a 1-bit image allows, yet the pixels
  // still decode with the two stored colours.
  longTable.replace(22 + 32, 4, mfkit::Le32({3}));
  const QImage read = DecodeIcon(longTable);
  ASSERT_EQ(read.size(), QSize(9, H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(read.pixel(x, y), 0xFF000000u | two[size_t(x + y) % 2]) << x << "," << y;
}

// An icon's size is its first image's.
TEST(IconTest, SizeOfTheImage) {
  const std::string file = DibIcon(31, 3, 24, {}, [](int, int) { return 0x808080u; }, [](int, int) { return false; });
  TMemoryStream m;
  m.WriteBuffer(file.data(), Int64(file.size()));
  m.SetPosition(0);
  TIcon icon;
  // An icon with nothing loaded reports 0 x 0.
  EXPECT_EQ(icon.GetWidth(), 0);
  EXPECT_EQ(icon.GetHeight(), 0);
  icon.LoadFromStream(&m);
  EXPECT_EQ(icon.GetWidth(), 31);
  EXPECT_EQ(icon.GetHeight(), 3);
}

// Files that are no icon, and images that cannot be read, give no image.
TEST(IconTest, DamagedFilesGiveNoImage) {
  const std::string good = DibIcon(4, 2, 24, {}, [](int, int) { return 0x808080u; }, [](int, int) { return false; });
  const std::string good8 =
      DibIcon(4, 2, 8, {0x112233, 0x445566}, [](int x, int) { return Cardinal(x % 2); }, [](int, int) { return false; });
  ASSERT_FALSE(DecodeIcon(good).isNull());
  ASSERT_FALSE(DecodeIcon(good8).isNull());
  // with() overwrites bytes at a fixed offset. Inside the image, +4 is the width, +8 the height,
  // +14 the bit count, +16 compression and +32 colours used.
  auto with = [](std::string s, size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); };
  // A cursor file, and a file of 256 images, are read too.
  EXPECT_FALSE(DecodeIcon(with(good, 2, mfkit::Le16({2}))).isNull());
  EXPECT_FALSE(DecodeIcon(with(good, 4, mfkit::Le16({256}))).isNull());
  const size_t img = 22;  // where the image starts
  // The file cut to Size bytes, its image said to end there.
  auto cut = [&](size_t Size) { return with(good.substr(0, Size), 14, mfkit::Le32({Cardinal(Size - img)})); };
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"a reserved word set", with(good, 0, mfkit::Le16({1}))},
      {"neither icon nor cursor", with(good, 2, mfkit::Le16({3}))},
      {"no images", with(good, 4, mfkit::Le16({0}))},
      {"the image past the file", with(good, 18, mfkit::Le32({Cardinal(good.size()) + 1}))},
      {"the image longer than the file", with(good, 14, mfkit::Le32({Cardinal(good.size() - img) + 1}))},
      {"an image of 7 bytes", with(good, 14, mfkit::Le32({7}))},
      {"a header of 39 bytes", with(good, img, mfkit::Le32({39}))},
      {"a header longer than the image", with(good, img, mfkit::Le32({Cardinal(good.size() - img) + 1}))},
      {"compressed rows", with(good, img + 16, mfkit::Le32({1}))},
      {"no width", with(good, img + 4, mfkit::Le32({0}))},
      {"a height of one row for colours and mask", with(good, img + 8, mfkit::Le32({1}))},
      {"16 bits", with(good, img + 14, mfkit::Le16({16}))},
      {"colour rows cut", cut(good.size() - 8 - 1)},
      {"a table past the image", with(good8, img + 32, mfkit::Le32({0}))},
      {"a file of 21 bytes", good.substr(0, 21)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(DecodeIcon(c.file).isNull());
  }
}

// Icon images are read up to 256 pixels a side, stored as a bitmap or as a
// compressed image; a side past that is refused before pixels are made.
TEST(IconTest, SidesUpTo256AreRead) {
  // An entry with all 8 size and format bytes zero, followed by a PNG-compressed image at offset
  // 22.
  auto png = [](int W, int H) {
    QImage q(W, H, QImage::Format_ARGB32);
    q.fill(qRgb(200, 10, 10));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    q.save(&buffer, "PNG");
    std::string s;
    for (int v : {0, 1, 1}) mfkit::Put16(s, Word(v));
    s += std::string(8, '\0');
    mfkit::Put32(s, Cardinal(bytes.size()));
    mfkit::Put32(s, 22);
    return s + std::string(bytes.constData(), size_t(bytes.size()));
  };
  // Builds an icon of the given sides stored as a bitmap, in the same red that png fills.
  auto dib = [](int W, int H) { return anikit::Icon(W, H, [](int, int) { return 0xC80A0Au; }); };
  const struct {
    const char* name;
    std::string file;
    bool read;
  } cases[] = {
      {"bitmap 1 x 1", dib(1, 1), true}, {"bitmap 256 x 256", dib(256, 256), true},  {"bitmap 257 wide", dib(257, 4), false},
      {"bitmap 257 tall", dib(4, 257), false},    {"compressed 256 x 256", png(256, 256), true},
      {"compressed 257 wide", png(257, 4), false}, {"compressed 257 tall", png(256, 257), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage img = DecodeIconImage(reinterpret_cast<const Byte*>(c.file.data()), c.file.size());
    EXPECT_EQ(!img.isNull(), c.read);
    // The bottom-right pixel shows the image decoded at full size, and qRgb(200, 10, 10) equals
    // the 0xC80A0A that dib fills.
    if (c.read) EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1), qRgb(200, 10, 10));
  }
}

}  // namespace
