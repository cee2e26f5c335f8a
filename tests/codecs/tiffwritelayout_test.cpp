// The layout the TIFF writer gives a page: which compression, photometric
// interpretation, samples and sample sizes, predictor, extra sample and
// colour map each kind of picture and each request takes, read from the
// directory written, and the page reading back as the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codecs/tiff/tiffilt.h"
#include "common/tiff_builder.h"
#include "tiffwrite_kit.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"

namespace tiffwritelayout_test {

using tiffwritekit::Bytes;
using tiffwritekit::Entries;
using tiffwritekit::Entry;
using tiffwritekit::Le16;
using tiffwritekit::Le32;

// The values of a SHORT or LONG entry; none when the entry is missing.
std::vector<DWORD> Values(const Bytes& File, const std::map<Word, Entry>& E, Word Tag) {
  const auto it = E.find(Tag);
  if (it == E.end()) return {};
  const Entry& e = it->second;
  const size_t size = e.Type == 3 ? 2 : 4;
  const size_t at = e.Count * size > 4 ? Le32(File, e.ValueAt) : e.ValueAt;
  std::vector<DWORD> v;
  for (DWORD i = 0; i < e.Count; ++i) v.push_back(size == 2 ? Le16(File, at + 2 * i) : Le32(File, at + 4 * i));
  return v;
}

Bytes Save(TLKBitmap& B, TIOParamsVals& P, bool& Aborted) { return tiffwritekit::SaveTiff(B, P, Aborted); }

// Reads page Index and the number of pages the file holds.
bool LoadPage(const Bytes& File, Integer Index, TLKBitmap& B, Integer& Pages) {
  TIOParamsVals p(nullptr);
  p.TIFF_IMAGEINDEX = Index;
  return tiffwritekit::LoadTiff(File, B, p, Pages);
}

bool Load(const Bytes& File, TLKBitmap& B) {
  Integer pages = 0;
  return LoadPage(File, 0, B, pages);
}

// A picture of exactly N colours (N up to 256), each used, none of them
// grey; or, with Grey, N grey levels.
void Colours(TLKBitmap& B, Integer N, bool Grey, Integer W = 32, Integer H = 16) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      const Integer k = (x + y * W) % N;
      const Byte v = Byte(k * 255 / std::max<Integer>(N - 1, 1));
      static_cast<TRGB*>(B.GetScanLine(y))[x] =
          Grey ? TRGB{v, v, v} : TRGB{Byte(k * 53 + 1), Byte(k * 91 + 7), Byte(k * 37 + 3)};
    }
}

// Largest channel difference between two pictures seen as 24-bit colour.
int Difference(TLKBitmap& A, TLKBitmap& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight()) return 999;
  TLKBitmap a, b;
  a.Assign(&A);
  b.Assign(&B);
  if (a.GetPixelFormat() != lk24RGB) a.ConvertToPixelFormat(lk24RGB);
  if (b.GetPixelFormat() != lk24RGB) b.ConvertToPixelFormat(lk24RGB);
  int worst = 0;
  for (Integer y = 0; y < a.GetHeight(); ++y)
    for (Integer x = 0; x < a.GetWidth(); ++x) {
      const TRGB p = a.GetPixels(x, y), q = b.GetPixels(x, y);
      worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
  return worst;
}

enum Source { kColour, kColours16, kColours4, kColours256, kGrey, kAlpha, kPalette, kBilevel };

struct LayoutCase {
  const char* Name;
  Source Picture;
  TLKPixelFormat Pf;  // the format the picture is converted to
  TIOTIFFCompression Compression;
  Integer Bits, Samples;
  TIOTIFFPhotometInterpret Photometric;
  TIOJPEGColorspace JpegSpace;
  // The page as written:
  DWORD WantCompression, WantPhotometric;
  std::vector<DWORD> WantBits;
  DWORD WantSamples;
  bool WantPredictor, WantExtraSample;
  DWORD WantColourMap;  // ColorMap values, 0 for no entry
  int Tolerance;        // the page read back against the picture; -1 not compared
};

// Each picture and request gives the directory its layout says; the rows
// are coded to match, so the page reads back as the picture.
TEST(TiffWriteLayout, PicturesAndRequestsGiveTheirLayout) {
  const auto rgb = ioTIFF_RGB;
  const auto ycc = ioJPEG_YCbCr;
  const LayoutCase cases[] = {
      {"rgb lzw", kColour, lk24RGB, ioTIFF_LZW, 8, 3, rgb, ycc, 5, 2, {8, 8, 8}, 3, true, false, 0, 0},
      {"rgb packbits", kColour, lk24RGB, ioTIFF_PACKBITS, 8, 3, rgb, ycc, 32773, 2, {8, 8, 8}, 3, false, false, 0, 0},
      {"rgb with alpha lzw", kAlpha, lk24RGB, ioTIFF_LZW, 8, 3, rgb, ycc, 5, 2, {8, 8, 8, 8}, 4, false, true, 0, 0},
      {"rgb with alpha", kAlpha, lk24RGB, ioTIFF_UNCOMPRESSED, 8, 3, rgb, ycc, 1, 2, {8, 8, 8, 8}, 4, false, true, 0, 0},
      {"rgb with alpha packbits", kAlpha, lk24RGB, ioTIFF_PACKBITS, 8, 3, rgb, ycc, 32773, 2, {8, 8, 8, 8}, 4, false, true, 0, 0},
      {"rgb with alpha, jpeg in rgb", kAlpha, lk24RGB, ioTIFF_JPEG, 8, 3, rgb, ioJPEG_RGB, 7, 2, {8, 8, 8}, 3, false, false, 0, -1},
      {"rgb asked for g4", kColour, lk24RGB, ioTIFF_G4FAX, 8, 3, rgb, ycc, 1, 2, {8, 8, 8}, 3, false, false, 0, 0},
      {"cmyk asked, lzw", kColour, lk24RGB, ioTIFF_LZW, 8, 4, ioTIFF_CMYK, ycc, 5, 5, {8, 8, 8, 8}, 4, false, false, 0, 3},
      {"cielab asked, lzw", kColour, lk24RGB, ioTIFF_LZW, 8, 3, ioTIFF_CIELAB, ycc, 5, 8, {8, 8, 8}, 3, false, false, 0, 16},
      {"cmyk asked, jpeg", kColour, lk24RGB, ioTIFF_JPEG, 8, 4, ioTIFF_CMYK, ycc, 7, 6, {8, 8, 8}, 3, false, false, 0, -1},
      {"cmyk asked, old jpeg, grey", kColour, lk24RGB, ioTIFF_OLDJPEG, 8, 4, ioTIFF_CMYK, ioJPEG_GRAYLEV, 6, 1, {8}, 1, false, false, 0, -1},
      {"cmyk asked, old jpeg", kColour, lk24RGB, ioTIFF_OLDJPEG, 8, 4, ioTIFF_CMYK, ycc, 6, 6, {8, 8, 8}, 3, false, false, 0, -1},
      {"cmyk bitmap asked for one sample", kColour, lkCMYK, ioTIFF_UNCOMPRESSED, 8, 1, rgb, ycc, 1, 5, {8, 8, 8, 8}, 4, false, false, 0, 3},
      {"grey bitmap, jpeg", kGrey, lk8g, ioTIFF_JPEG, 8, 3, rgb, ycc, 7, 6, {8, 8, 8}, 3, false, false, 0, -1},
      {"48-bit bitmap, jpeg", kColour, lk48RGB, ioTIFF_JPEG, 8, 3, rgb, ycc, 7, 6, {8, 8, 8}, 3, false, false, 0, -1},
      {"48-bit bitmap, old jpeg", kColour, lk48RGB, ioTIFF_OLDJPEG, 8, 3, rgb, ycc, 6, 6, {8, 8, 8}, 3, false, false, 0, -1},
      {"grey bitmap, lzw", kGrey, lk8g, ioTIFF_LZW, 8, 3, rgb, ycc, 5, 1, {8}, 1, false, false, 0, 0},
      {"palette bitmap", kPalette, lk8p, ioTIFF_UNCOMPRESSED, 8, 3, rgb, ycc, 1, 3, {8}, 1, false, false, 768, 0},
      {"48-bit bitmap, lzw", kColour, lk48RGB, ioTIFF_LZW, 8, 3, rgb, ycc, 5, 2, {16, 16, 16}, 3, false, false, 0, 0},
      {"float bitmap", kColour, lk32f, ioTIFF_UNCOMPRESSED, 8, 3, rgb, ycc, 1, 2, {8, 8, 8}, 3, false, false, 0, 1},
      {"cielab bitmap", kColour, lkCIELab, ioTIFF_UNCOMPRESSED, 8, 3, rgb, ycc, 1, 2, {8, 8, 8}, 3, false, false, 0, 3},
      {"bilevel bitmap asked for rgb", kBilevel, lk1g, ioTIFF_UNCOMPRESSED, 8, 3, rgb, ycc, 1, 2, {8, 8, 8}, 3, false, false, 0, 0},
      {"colour asked for bilevel", kBilevel, lk24RGB, ioTIFF_UNCOMPRESSED, 1, 1, rgb, ycc, 1, 1, {1}, 1, false, false, 0, 0},
      {"16 colours, lzw", kColours16, lk24RGB, ioTIFF_LZW, 4, 1, rgb, ycc, 5, 3, {4}, 1, false, false, 48, 0},
      {"16 colours, packbits", kColours16, lk24RGB, ioTIFF_PACKBITS, 4, 1, rgb, ycc, 32773, 3, {4}, 1, false, false, 48, 0},
      {"16 colours, jpeg", kColours16, lk24RGB, ioTIFF_JPEG, 4, 1, rgb, ycc, 1, 3, {4}, 1, false, false, 48, 0},
      {"many colours in 16", kColour, lk24RGB, ioTIFF_UNCOMPRESSED, 4, 1, rgb, ycc, 1, 3, {4}, 1, false, false, 48, -1},
      {"4 colours", kColours4, lk24RGB, ioTIFF_UNCOMPRESSED, 2, 1, rgb, ycc, 1, 3, {2}, 1, false, false, 12, 0},
      {"256 colours", kColours256, lk24RGB, ioTIFF_LZW, 8, 1, rgb, ycc, 5, 3, {8}, 1, false, false, 768, 0},
      {"256 colours of 16 bits", kColours256, lk24RGB, ioTIFF_UNCOMPRESSED, 16, 1, rgb, ycc, 1, 3, {8}, 1, false, false, 768, 0},
      {"grey in 16 bits", kGrey, lk24RGB, ioTIFF_UNCOMPRESSED, 16, 1, rgb, ycc, 1, 1, {16}, 1, false, false, 0, 0},
      {"nine bits of one sample", kColour, lk24RGB, ioTIFF_UNCOMPRESSED, 9, 1, rgb, ycc, 1, 2, {8, 8, 8}, 3, false, false, 0, 0},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKBitmap src;
    switch (c.Picture) {
      case kColours16: Colours(src, 16, false); break;
      case kColours4: Colours(src, 4, false); break;
      case kColours256: Colours(src, 256, false); break;
      case kGrey: Colours(src, 32, true); break;
      case kBilevel: Colours(src, 2, true); break;
      default: Colours(src, 500, false); break;
    }
    if (c.Picture == kAlpha) {
      src.GetAlphaChannel()->Fill(255);
      for (Integer x = 0; x < 32; ++x) src.GetAlphaChannel()->SetPixels_lk8(x, 3, Byte(x * 8));
      src.GetAlphaChannel()->SetFull(false);
    }
    if (c.Picture == kPalette) {
      // The first and last entries are used and are neither black nor what
      // a fresh palette holds.
      src.Allocate(32, 16, lk8p);
      for (Integer i = 0; i < 256; ++i) src.SetPalette(i, TRGB{Byte(255 - i), Byte(i * 7 + 1), Byte(i * 3 + 2)});
      for (Integer y = 0; y < 16; ++y)
        for (Integer x = 0; x < 32; ++x) src.SetPixels_lk8(x, y, Byte(x % 2 ? 255 : (x * 8 + y)));
    }
    if (c.Pf != src.GetPixelFormat()) src.ConvertToPixelFormat(c.Pf);
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = c.Compression;
    p.BITSPERSAMPLE = c.Bits;
    p.SAMPLESPERPIXEL = c.Samples;
    p.TIFF_PHOTOMETINTEPRET = c.Photometric;
    p.TIFF_JPEGCOLORSPACE = c.JpegSpace;
    p.TIFF_JPEGQUALITY = 90;
    bool aborted = true;
    const Bytes file = Save(src, p, aborted);
    ASSERT_FALSE(aborted);
    const auto e = Entries(file);
    EXPECT_EQ(Values(file, e, 259), std::vector<DWORD>{c.WantCompression});
    EXPECT_EQ(Values(file, e, 262), std::vector<DWORD>{c.WantPhotometric});
    EXPECT_EQ(Values(file, e, 258), c.WantBits);
    EXPECT_EQ(Values(file, e, 277), std::vector<DWORD>{c.WantSamples});
    EXPECT_EQ(Values(file, e, 317), c.WantPredictor ? std::vector<DWORD>{2} : std::vector<DWORD>{});
    EXPECT_EQ(Values(file, e, 338), c.WantExtraSample ? std::vector<DWORD>{2} : std::vector<DWORD>{});
    EXPECT_EQ(e.count(320) ? e.at(320).Count : 0u, c.WantColourMap);
    EXPECT_EQ(e.at(273).Count, 1u) << "a small page is one strip";
    if (c.Tolerance < 0) continue;
    TLKBitmap back;
    TIOParamsVals q(nullptr);
    q.ISNATIVEPIXELFORMAT = true;
    Integer pages = 0;
    TLKMask* mask = nullptr;
    ASSERT_TRUE(tiffwritekit::LoadTiff(file, back, q, pages, &mask));
    const std::unique_ptr<TLKMask> owned(mask);
    if (c.Picture == kAlpha) {
      // The alpha sample reads back as the mask it came from.
      ASSERT_NE(mask, nullptr);
      for (Integer x = 0; x < 32; ++x) EXPECT_EQ(mask->GetScanLine(3)[x], Byte(x * 8)) << x;
    }
    if (back.GetPixelFormat() == lk16g) {
      // Grey levels of 16 bits hold each 8-bit level times 257.
      for (Integer x = 0; x < 32; ++x)
        EXPECT_EQ(static_cast<const Word*>(back.GetScanLine(0))[x], src.GetPixels(x, 0).r * 257) << x;
    }
    TLKBitmap ref;
    ref.Assign(&src);
    EXPECT_LE(Difference(back, ref), c.Tolerance);
  }
}

// A bilevel picture goes out white-is-zero and inverted under the fax
// codings, with its fill order, and black-is-zero as it is under the
// others; every coding reads back as the picture.
TEST(TiffWriteLayout, BilevelCodingsTakeTheirPhotometricAndFillOrder) {
  const struct {
    TIOTIFFCompression Coding;
    Integer FillOrder;
    DWORD WantCompression, WantPhotometric;
  } rows[] = {
      {ioTIFF_UNCOMPRESSED, 1, 1, 1}, {ioTIFF_CCITT1D, 2, 2, 0}, {ioTIFF_G3FAX1D, 1, 3, 0}, {ioTIFF_G3FAX2D, 2, 3, 0},
      {ioTIFF_G4FAX, 2, 4, 0},        {ioTIFF_G4FAX, 1, 4, 0},   {ioTIFF_LZW, 1, 5, 1},     {ioTIFF_PACKBITS, 1, 32773, 1},
  };
  TLKBitmap src;
  src.Allocate(45, 9, lk1g);
  for (Integer y = 0; y < 9; ++y)
    for (Integer x = 0; x < 45; ++x) src.SetPixels_lk1g(x, y, ((x / (1 + y)) + y) % 3 != 0);
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "coding " << int(r.Coding) << ", fill order " << r.FillOrder);
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = r.Coding;
    p.BITSPERSAMPLE = p.SAMPLESPERPIXEL = 1;
    p.TIFF_FILLORDER = r.FillOrder;
    bool aborted = true;
    const Bytes file = Save(src, p, aborted);
    ASSERT_FALSE(aborted);
    const auto e = Entries(file);
    const bool fax = r.WantCompression >= 2 && r.WantCompression <= 4;
    EXPECT_EQ(Values(file, e, 259), std::vector<DWORD>{r.WantCompression});
    EXPECT_EQ(Values(file, e, 262), std::vector<DWORD>{r.WantPhotometric});
    EXPECT_EQ(Values(file, e, 258), std::vector<DWORD>{1});
    EXPECT_EQ(Values(file, e, 266), fax ? std::vector<DWORD>{DWORD(r.FillOrder)} : std::vector<DWORD>{});
    EXPECT_EQ(Values(file, e, 327), fax ? std::vector<DWORD>{0} : std::vector<DWORD>{});
    const DWORD at = Values(file, e, 273).at(0), count = Values(file, e, 279).at(0);
    if (r.Coding == ioTIFF_G3FAX2D || r.Coding == ioTIFF_G4FAX) {
      // The strip closes with an end-of-line code (Group 4: two of them,
      // the end of the facsimile block) padded to its last byte.
      std::vector<int> bits;
      for (DWORD i = 0; i < count; ++i)
        for (int b = 0; b < 8; ++b) {
          const Byte v = file[at + i];
          bits.push_back(r.FillOrder == 2 ? (v >> b) & 1 : (v >> (7 - b)) & 1);
        }
      int last = int(bits.size()) - 1;
      while (last >= 0 && bits[size_t(last)] == 0) --last;
      ASSERT_GE(last, 24);
      EXPECT_LT(bits.size() - size_t(last), 9u);
      const int codes = r.Coding == ioTIFF_G4FAX ? 2 : 1;
      for (int k = 0; k < codes; ++k) {
        const int end = last - 12 * k;
        EXPECT_EQ(bits[size_t(end)], 1) << k;
        for (int z = end - 11; z < end; ++z) EXPECT_EQ(bits[size_t(z)], 0) << k << " " << z;
      }
    }
    if (r.WantCompression == 1) {
      // Uncompressed rows are the bitmap's own bytes, black-is-zero.
      for (Integer y = 0; y < 9; ++y)
        EXPECT_EQ(0, std::memcmp(&file[at + 6 * size_t(y)], src.GetScanLine(y), 6)) << y;
    }
    TLKBitmap back;
    ASSERT_TRUE(Load(file, back));
    ASSERT_EQ(back.GetPixelFormat(), lk1g);
    EXPECT_EQ(Difference(back, src), 0);
  }
}

// The parameters keep the layout of a colour page (CMYK and CIELab pages
// theirs); a grey, palette or JPEG page leaves the samples and photometric
// asked as they were.
TEST(TiffWriteLayout, ParametersChangeOnlyForColourPages) {
  const struct {
    const char* Name;
    TLKPixelFormat Pf;
    TIOTIFFCompression Coding;
    TIOJPEGColorspace Space;
    TIOTIFFPhotometInterpret Asked;
    Integer WantBits, WantSamples;
    TIOTIFFPhotometInterpret WantPhotometric;
  } rows[] = {
      {"16-bit grey", lk16g, ioTIFF_LZW, ioJPEG_YCbCr, ioTIFF_RGB, 8, 3, ioTIFF_RGB},
      {"palette", lk8p, ioTIFF_LZW, ioJPEG_YCbCr, ioTIFF_RGB, 8, 3, ioTIFF_RGB},
      {"old jpeg in grey", lk24RGB, ioTIFF_OLDJPEG, ioJPEG_GRAYLEV, ioTIFF_RGB, 8, 3, ioTIFF_RGB},
      {"48-bit colour", lk48RGB, ioTIFF_UNCOMPRESSED, ioJPEG_YCbCr, ioTIFF_RGB, 16, 3, ioTIFF_RGB},
      {"colour asked as cielab", lk24RGB, ioTIFF_UNCOMPRESSED, ioJPEG_YCbCr, ioTIFF_CIELAB, 8, 3, ioTIFF_CIELAB},
      {"colour asked as cmyk", lk24RGB, ioTIFF_LZW, ioJPEG_YCbCr, ioTIFF_CMYK, 8, 4, ioTIFF_CMYK},
      {"cmyk bitmap", lkCMYK, ioTIFF_UNCOMPRESSED, ioJPEG_YCbCr, ioTIFF_RGB, 8, 4, ioTIFF_CMYK},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TLKBitmap src;
    Colours(src, 40, r.Pf == lk16g);
    src.ConvertToPixelFormat(r.Pf);
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = r.Coding;
    p.TIFF_JPEGCOLORSPACE = r.Space;
    p.TIFF_PHOTOMETINTEPRET = r.Asked;
    bool aborted = true;
    Save(src, p, aborted);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(p.BITSPERSAMPLE, r.WantBits);
    EXPECT_EQ(p.SAMPLESPERPIXEL, r.WantSamples);
    EXPECT_EQ(p.TIFF_PHOTOMETINTEPRET, r.WantPhotometric);
    EXPECT_EQ(p.TIFF_COMPRESSION, r.Coding);
  }
}

// PackBits literals hold at most 128 bytes each: a row of 300 bytes without
// a repeat goes out as literals of 128, 128 and 44 bytes.
TEST(TiffWriteCoding, PackBitsLiteralsHoldAtMost128Bytes) {
  Bytes row(300);
  for (size_t i = 0; i < row.size(); ++i) row[i] = Byte(i * 7 % 251);
  Bytes want;
  for (const auto& [from, n] : {std::pair<size_t, size_t>{0, 128}, {128, 128}, {256, 44}}) {
    want.push_back(Byte(n - 1));
    want.insert(want.end(), row.begin() + long(from), row.begin() + long(from + n));
  }
  bool aborted = true;
  const Bytes file = tiffwritekit::SavePackBitsRow(row, aborted);
  ASSERT_FALSE(aborted);
  const auto e = Entries(file);
  const DWORD at = Values(file, e, 273).at(0), count = Values(file, e, 279).at(0);
  EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + count), want);
}

// An old-style JPEG page stores the whole stream, its strip starting at the
// start of scan; a JPEG page's stream carries the page's resolution.
TEST(TiffWriteCoding, JpegPagesCarryTheirResolutionAndScan) {
  TLKBitmap src;
  Colours(src, 500, false);
  for (const TIOTIFFCompression coding : {ioTIFF_JPEG, ioTIFF_OLDJPEG}) {
    SCOPED_TRACE(int(coding));
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = coding;
    p.DPIX = 200;
    p.DPIY = 150;
    bool aborted = true;
    const Bytes file = Save(src, p, aborted);
    ASSERT_FALSE(aborted);
    const auto e = Entries(file);
    const DWORD strip = Values(file, e, 273).at(0), count = Values(file, e, 279).at(0);
    ASSERT_LE(size_t(strip) + count, file.size());
    DWORD jpeg = strip, length = count;
    if (coding == ioTIFF_OLDJPEG) {
      jpeg = Values(file, e, 513).at(0);
      length = Values(file, e, 514).at(0);
      ASSERT_LT(jpeg, strip);
      EXPECT_EQ(file[strip], 0xFF);
      EXPECT_EQ(file[strip + 1], 0xDA);
      // No start of scan before the strip's.
      for (DWORD i = jpeg; i + 1 < strip; ++i) ASSERT_FALSE(file[i] == 0xFF && file[i + 1] == 0xDA) << i;
      EXPECT_EQ(strip + count, jpeg + length);
      EXPECT_EQ(Values(file, e, 512), std::vector<DWORD>{1});
      EXPECT_EQ(Values(file, e, 530), (std::vector<DWORD>{2, 2}));
      EXPECT_EQ(Values(file, e, 278), std::vector<DWORD>{DWORD(src.GetHeight())});
    }
    EXPECT_EQ(file[jpeg], 0xFF);
    EXPECT_EQ(file[jpeg + 1], 0xD8);
    EXPECT_EQ(file[jpeg + length - 2], 0xFF);
    EXPECT_EQ(file[jpeg + length - 1], 0xD9);
    if (coding == ioTIFF_OLDJPEG) continue;
    // The JFIF header: units 1 (dots per inch), then X and Y density.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&file[jpeg + 6]), 4), "JFIF");
    EXPECT_EQ(file[jpeg + 13], 1);
    EXPECT_EQ(file[jpeg + 14] << 8 | file[jpeg + 15], 200);
    EXPECT_EQ(file[jpeg + 16] << 8 | file[jpeg + 17], 150);
  }
}

// Writes a page into Stream (after what it holds when Append) and says
// what the writer returned and whether it raised the abort flag.
Integer Write(TStream& S, bool Append, TLKBitmap* B, TIOParamsVals& P, bool& Aborted) {
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  const Integer result = TIFFWriteStream(&S, Append, B, P, pr);
  Aborted = abort.load();
  return result;
}

Bytes Contents(TMemoryStream& S) {
  const Byte* p = static_cast<const Byte*>(S.GetMemory());
  return Bytes(p, p + S.GetSize());
}

// A new file gives 1 and leaves the stream at its end; a page added gives
// the pages the file then holds, whatever the chain it joins: a file of a
// header alone, a chain that loops back to its first page, a directory of
// more than 255 entries. Streams that are no little-endian TIFF, and
// empty pictures, take nothing and give 0.
TEST(TiffWriteAppend, ResultsAndTheChainsPagesJoin) {
  TLKBitmap page;
  Colours(page, 7, false, 6, 4);
  {
    TMemoryStream s;
    TIOParamsVals p(nullptr);
    bool aborted = true;
    EXPECT_EQ(Write(s, false, &page, p, aborted), 1);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
  }
  auto twoPages = [&]() {
    TMemoryStream s;
    TIOParamsVals p(nullptr);
    bool aborted = true;
    Write(s, false, &page, p, aborted);
    Write(s, true, &page, p, aborted);
    EXPECT_FALSE(aborted);
    return Contents(s);
  };
  // The second page's next-directory pointer turned back to the first.
  Bytes loop = twoPages();
  {
    const DWORD first = Le32(loop, 4), second = Le32(loop, first + 2 + 12 * size_t(Le16(loop, first)));
    const size_t link = second + 2 + 12 * size_t(Le16(loop, second));
    ASSERT_EQ(Le32(loop, link), 0u);
    for (int k = 0; k < 4; ++k) loop[link + size_t(k)] = Byte(first >> (8 * k));
  }
  // A one-row page whose directory holds 300 entries.
  tiffkit::Builder wide;
  const int ifd = wide.AddIfd();
  wide.Long(ifd, 256, {1});
  wide.Long(ifd, 257, {1});
  wide.Short(ifd, 258, {8});
  wide.Short(ifd, 262, {1});
  wide.BlobOffset(ifd, 273, wide.AddBlob({200}));
  wide.Long(ifd, 278, {1});
  wide.Long(ifd, 279, {1});
  for (uint16_t t = 0; t < 293; ++t) wide.Short(ifd, uint16_t(40000 + t), {t});
  const struct {
    const char* Name;
    Bytes File;
    Integer Index, WantResult, WantPage;  // WantPage: where the new page reads
  } rows[] = {
      {"a header alone", {'I', 'I', 42, 0, 0, 0, 0, 0}, 0, 1, 0},
      {"a chain looping back, the page after the last", loop, 5, 3, 2},
      {"a directory of 300 entries", wide.Build(), 5, 2, 1},
      {"two pages, the new one first", twoPages(), 0, 3, 0},
      {"two pages, the new one between", twoPages(), 1, 3, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TMemoryStream s;
    s.Write(r.File.data(), static_cast<Integer>(r.File.size()));
    TIOParamsVals p(nullptr);
    p.TIFF_IMAGEINDEX = r.Index;
    bool aborted = true;
    EXPECT_EQ(Write(s, true, &page, p, aborted), r.WantResult);
    ASSERT_FALSE(aborted);
    TLKBitmap back;
    Integer pages = 0;
    ASSERT_TRUE(LoadPage(Contents(s), r.WantPage, back, pages));
    EXPECT_EQ(Difference(back, page), 0);
    if (r.Index == 0 || r.WantResult == 2) {
      EXPECT_EQ(pages, r.WantResult);
    }
  }
  const struct {
    const char* Name;
    Bytes File;
    bool Empty;
  } refused[] = {
      {"big-endian", {'M', 'M', 0, 42, 0, 0, 0, 0}, false},
      {"mixed order marks", {'M', 'I', 42, 0, 0, 0, 0, 0}, false},
      {"mixed order marks the other way", {'I', 'M', 42, 0, 0, 0, 0, 0}, false},
      {"shorter than a header", {'I', 'I', 42, 0, 0, 0, 0}, false},
      {"an empty picture", twoPages(), true},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.Name);
    TMemoryStream s;
    s.Write(r.File.data(), static_cast<Integer>(r.File.size()));
    TLKBitmap empty;
    TIOParamsVals p(nullptr);
    bool aborted = false;
    EXPECT_EQ(Write(s, true, r.Empty ? &empty : &page, p, aborted), 0);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(Contents(s), r.File);
  }
}

// The IPTC items go out as LONGs, the block padded to whole words; the XMP
// packet as bytes; each reads back; a page without them has neither.
TEST(TiffWriteAppend, IptcAndXmpBlocksGoWithThePage) {
  TLKBitmap page;
  Colours(page, 7, false, 6, 4);
  for (const bool with : {false, true}) {
    SCOPED_TRACE(with ? "with metadata" : "without");
    TIOParamsVals p(nullptr);
    if (with) {
      p.IPTC_Records.AddStringItem(2, 5, "Harbour");
      p.XMP_INFO = "<x:xmpmeta/>";
    }
    bool aborted = true;
    const Bytes file = Save(page, p, aborted);
    ASSERT_FALSE(aborted);
    const auto e = Entries(file);
    ASSERT_EQ(e.count(33723), with ? 1u : 0u);
    ASSERT_EQ(e.count(700), with ? 1u : 0u);
    if (!with) continue;
    const size_t iptc = p.IPTC_Records.SaveToStandardBuffer(false).size();
    EXPECT_EQ(e.at(33723).Type, 4);  // LONG
    EXPECT_EQ(e.at(33723).Count, (iptc + 3) / 4);
    EXPECT_EQ(e.at(700).Type, 1);  // BYTE
    EXPECT_EQ(e.at(700).Count, 12u);
    TIOParamsVals q(nullptr);
    TLKBitmap back;
    Integer pages = 0;
    ASSERT_TRUE(tiffwritekit::LoadTiff(file, back, q, pages));
    bool found = false;
    for (Integer i = 0; i < q.IPTC_Records.GetCount(); ++i) found = found || q.IPTC_Records.GetStrings(i) == "Harbour";
    EXPECT_TRUE(found);
    EXPECT_EQ(std::string(q.XMP_INFO.begin(), q.XMP_INFO.end()), "<x:xmpmeta/>");
  }
}

// A stream of Size bytes that keeps only the bytes written to it (the rest
// read as zeros): a file near 4 GiB without the memory.
class TSparseStream final : public TStream {
 public:
  Int64 Size = 0;
  Integer Read(void* Buffer, Integer Count) override {
    auto* out = static_cast<Byte*>(Buffer);
    Integer n = 0;
    for (; n < Count && FPos < Size; ++n, ++FPos) {
      const auto it = FHeld.find(FPos);
      out[n] = it == FHeld.end() ? 0 : it->second;
    }
    return n;
  }
  Integer Write(const void* Buffer, Integer Count) override {
    const auto* in = static_cast<const Byte*>(Buffer);
    for (Integer i = 0; i < Count; ++i) FHeld[FPos++] = in[i];
    Size = std::max(Size, FPos);
    return std::max<Integer>(Count, 0);
  }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    FPos = (Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : Size) + Offset;
    return FPos;
  }
  Int64 GetSize() override { return Size; }

 private:
  Int64 FPos = 0;
  std::map<Int64, Byte> FHeld;
};

// Offsets are 32 bits: a page is added to a file of S bytes while S and
// twice the page's pixel bytes stay within 0xFFFFFFF0, and refused one byte
// past that, whether it joins a file read back or the pages of a sink (a
// sink's file counted from its header, after 16 other bytes).
TEST(TiffWriteAppend, PagesThatWouldPassFourGiBAreRefused) {
  TLKBitmap page;
  Colours(page, 40, false, 64, 32);
  const Int64 twice = Int64{page.GetRowLen()} * page.GetHeight() * 2;
  for (const bool sink : {false, true})
    for (const Int64 over : {Int64{0}, Int64{1}}) {
      SCOPED_TRACE(::testing::Message() << (sink ? "sink" : "file") << ", " << over << " byte over");
      TSparseStream s;
      std::atomic<bool> abort{false};
      TLKAbortNote note;
      TProgressRec pr;
      pr.AbortFlag = &abort;
      pr.AbortNote = sink ? &note : nullptr;  // the flag is set with a note or without
      TIOParamsVals p(nullptr);
      const Int64 base = sink ? 16 : 0;
      const Byte before[16] = {};
      s.Write(before, Integer(base));
      std::unique_ptr<TLKPageSink> pages = sink ? LKWriteTIFFPages(s, 2) : nullptr;
      auto add = [&](bool Append) {
        if (!sink) return TIFFWriteStream(&s, Append, &page, p, pr);
        TLKFormatJob job(*LKFormatRowOf(lkftTIFF), s, &page, p, pr, false);
        pages->AddPage(job);
        return Integer(0);
      };
      add(false);
      ASSERT_FALSE(abort.load()) << note.Get();
      s.Size = base + 0xFFFFFFF0LL - twice + over;
      add(true);
      EXPECT_EQ(abort.load(), over == 1) << note.Get();
      EXPECT_EQ(note.Get(), sink && over == 1 ? "TIFF: the file would grow past 4 GiB" : "");
    }
}

}  // namespace tiffwritelayout_test
