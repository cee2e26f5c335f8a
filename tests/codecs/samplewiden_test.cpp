// 5- and 6-bit colour samples on every road that brings them to 8 bits:
// a full sample is 255 and the others the bits repeated, as every peer
// decodes them (31 of 5 bits is 255, not 248; 16 is 132).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "codecs/bmp/bmpfilt.h"
#include "codecs/codec_kit.h"
#include "codecs/tga/tgafilt.h"
#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "processing/lkdibcopy.h"

namespace {

using codeckit::Bytes;
using codeckit::Progress;

void Put16(Bytes& B, unsigned V) { B.insert(B.end(), {Byte(V), Byte(V >> 8)}); }
void Put32(Bytes& B, Cardinal V) { B.insert(B.end(), {Byte(V), Byte(V >> 8), Byte(V >> 16), Byte(V >> 24)}); }

// The two 16-bit pixels every road reads: white, and red 16 / green 8 /
// blue 1 (5-5-5) or red 16 / green 33 / blue 1 (5-6-5).
constexpr Word kWhite555 = 0x7FFF, kMid555 = (16 << 10) | (8 << 5) | 1;
constexpr Word kWhite565 = 0xFFFF, kMid565 = (16 << 11) | (33 << 5) | 1;

// A packed DIB of one row of two 16-bit pixels; with Masks, bit fields.
Bytes Dib16(Word A, Word B, const Cardinal* Masks) {
  Bytes d;
  Put32(d, 40);
  Put32(d, 2);
  Put32(d, 1);
  Put16(d, 1);
  Put16(d, 16);
  Put32(d, Masks ? 3 : 0);
  d.resize(40, 0);
  if (Masks)
    for (int i = 0; i < 3; ++i) Put32(d, Masks[i]);
  Put16(d, A);
  Put16(d, B);
  return d;
}

Bytes Bmp16(Word A, Word B, const Cardinal* Masks) {
  const Bytes dib = Dib16(A, B, Masks);
  Bytes f = {'B', 'M'};
  Put32(f, Cardinal(14 + dib.size()));
  Put32(f, 0);
  Put32(f, Cardinal(14 + dib.size() - 4));
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

Bytes Tga16(Word A, Word B) {
  Bytes t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(t, 2);
  Put16(t, 1);
  t.insert(t.end(), {16, 0x20});  // 16 bits, top row first
  Put16(t, A);
  Put16(t, B);
  return t;
}

}  // namespace

TEST(SampleWidening, FiveAndSixBitSamplesReachTheWholeRange) {
  const Cardinal masks565[3] = {0xF800, 0x07E0, 0x001F};
  const TRGB white{255, 255, 255};
  // Blue, green, red: 1 of 5 bits is 8, 8 is 66, 16 is 132, 33 of 6 bits is 134.
  const TRGB mid555{8, 66, 132}, mid565{8, 134, 132};
  struct Road {
    const char* Name;
    std::function<bool(TLKBitmap&)> Read;
    TRGB Mid;
  };
  const auto fromBmp = [](Bytes File) {
    return [File](TLKBitmap& B) {
      auto s = codeckit::StreamOf(File);
      TIOParamsVals p;
      Progress pr;
      TLKMask* m = nullptr;
      BMPReadStream(s.get(), &B, 0, p, pr.rec, false, false, m, true);
      delete m;
      return !pr.Aborted();
    };
  };
  const auto fromDib = [](Bytes Block) {
    return [Block](TLKBitmap& B) { return _CopyDIB2BitmapEx(Block.data(), Block.size(), &B) != 0; };
  };
  const auto fromTBitmap = [](TPixelFormat Format, Word A, Word W) {
    return [=](TLKBitmap& B) {
      TBitmap t(2, 1, Format);
      Byte* row = t.ScanLine(0);
      row[0] = Byte(A), row[1] = Byte(A >> 8), row[2] = Byte(W), row[3] = Byte(W >> 8);
      B.CopyFromTBitmap(&t);
      return true;
    };
  };
  const Road roads[] = {
      {"BMP file, 5-5-5", fromBmp(Bmp16(kMid555, kWhite555, nullptr)), mid555},
      {"BMP file, 5-6-5 bit fields", fromBmp(Bmp16(kMid565, kWhite565, masks565)), mid565},
      {"packed DIB, 5-5-5 (clipboard, AVI frames)", fromDib(Dib16(kMid555, kWhite555, nullptr)), mid555},
      {"packed DIB, 5-6-5 bit fields", fromDib(Dib16(kMid565, kWhite565, masks565)), mid565},
      {"TGA file, 16 bits",
       [](TLKBitmap& B) {
         auto s = codeckit::StreamOf(Tga16(kMid555, kWhite555));
         TIOParamsVals p;
         Progress pr;
         TLKMask* m = nullptr;
         ReadTGAStream(s.get(), &B, p, pr.rec, false, m, true);
         delete m;
         return !pr.Aborted();
       },
       mid555},
      {"platform bitmap, 15 bits", fromTBitmap(pf15bit, kMid555, kWhite555), mid555},
      {"platform bitmap, 16 bits", fromTBitmap(pf16bit, kMid565, kWhite565), mid565},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.Name);
    TLKBitmap b;
    ASSERT_TRUE(r.Read(b));
    ASSERT_EQ(b.GetWidth(), 2);
    b.SetPixelFormat(lk24RGB);
    const TRGB m = b.GetPixels_lk24RGB(0, 0), w = b.GetPixels_lk24RGB(1, 0);
    EXPECT_EQ((std::array{m.b, m.g, m.r}), (std::array{r.Mid.b, r.Mid.g, r.Mid.r}));
    EXPECT_EQ((std::array{w.b, w.g, w.r}), (std::array{white.b, white.g, white.r}));
  }
}
