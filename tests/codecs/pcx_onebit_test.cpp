// 1-bit PCX files whose header palette is not plain black and white: which
// pairs read in colour, and rows that fill their bitmap rows exactly.
#include <gtest/gtest.h>

#include <array>

#include "codecs/pcx/pcxfilt.h"
#include "tests/codecs/codec_kit.h"

using namespace codeckit;

namespace {

// An uncoded 1-bit PCX of Width x Height with the header's first two
// entries E0 and E1, whose byte I of row Y is RowByte(I, Y).
template <typename F>
Bytes OneBitPcx(int Width, int Height, TRGB E0, TRGB E1, F RowByte) {
  const int bpl = (Width + 7) / 8 + (Width + 7) / 8 % 2;  // even, as the format asks
  Bytes f(128, 0);
  f[0] = 10, f[1] = 5, f[2] = 0, f[3] = 1;
  f[8] = Byte(Width - 1), f[9] = Byte((Width - 1) >> 8);
  f[10] = Byte(Height - 1), f[11] = Byte((Height - 1) >> 8);
  f[65] = 1, f[66] = Byte(bpl), f[67] = Byte(bpl >> 8);
  f[16] = E0.r, f[17] = E0.g, f[18] = E0.b;
  f[19] = E1.r, f[20] = E1.g, f[21] = E1.b;
  for (int y = 0; y < Height; ++y)
    for (int i = 0; i < bpl; ++i) f.push_back(RowByte(i, y));
  return f;
}

// Reads File as a PCX into B; false when the read sets the abort flag.
bool ReadPcx(const Bytes& File, TLKBitmap& B) {
  auto s = StreamOf(File);
  TIOParamsVals q;
  Progress pr;
  ReadPcxStream(s.get(), &B, q, s->Size(), pr.rec, false);
  return !pr.Aborted();
}

}  // namespace

// Black with a colour, or a colour with white, is two colours, not a
// bilevel picture with one of its entries ignored; white first, its rows
// inverted, in pictures whose rows fill the bitmap's rows to the last byte
// (32 and 64 pixels) or leave padding (24): no row reaches into the next.
TEST(PCXOneBit, ColourPairsAndWhiteFirstRowsOfEveryFill) {
  const TRGB black{0, 0, 0}, white{255, 255, 255}, red{30, 20, 220}, blue{230, 40, 10};  // blue, green, red
  struct Case {
    TRGB E0, E1;
    int Width;
    TLKPixelFormat Fmt;
  };
  const Case cases[] = {
      {black, red, 16, lk24RGB}, {blue, white, 16, lk24RGB}, {white, red, 16, lk24RGB}, {red, black, 16, lk24RGB},
      {white, black, 32, lk1g},  {white, black, 64, lk1g},   {white, black, 24, lk1g},  {black, white, 32, lk1g},
  };
  // Each row its own pattern: byte i of row y is 0x0F shifted by the row and
  // column, so a byte written into a neighbour's row shows.
  auto rowByte = [](int I, int Y) { return Byte((0x0F << ((I + Y) % 5)) ^ (Y * 0x11)); };
  const int h = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "entries (red, blue) " << int(c.E0.r) << "," << int(c.E0.b) << " and "
                                    << int(c.E1.r) << "," << int(c.E1.b) << ", width " << c.Width);
    TLKBitmap back;
    ASSERT_TRUE(ReadPcx(OneBitPcx(c.Width, h, c.E0, c.E1, rowByte), back));
    EXPECT_EQ(back.GetPixelFormat(), c.Fmt);
    const Bytes px = RGBAOf(back);
    ASSERT_EQ(px.size(), size_t(c.Width * h * 4));
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < c.Width; ++x) {
        const bool one = (rowByte(x / 8, y) >> (7 - x % 8)) & 1;
        const TRGB& want = one ? c.E1 : c.E0;
        const Byte* p = &px[size_t(y * c.Width + x) * 4];
        if (std::array<int, 3>{p[0], p[1], p[2]} != std::array<int, 3>{want.r, want.g, want.b} && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " reads " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
      }
    EXPECT_EQ(wrong, 0);
  }
}
