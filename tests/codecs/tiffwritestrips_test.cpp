// The TIFF writer's strips: about half a megabyte of bitmap rows each, the
// last strip holding what is left, a JPEG page in one strip; the strip
// offsets and byte counts tile the pixel data, and every strip of a coded
// page stands alone, so the page reads back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "codecs/tiff/tiffilt.h"
#include "codecs/tiff/tifwrite_exif.h"
#include "common/tiff_builder.h"
#include "tiffwrite_kit.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"

namespace tiffwritestrips_test {

using tiffwritekit::Bytes;
using tiffwritekit::Entries;
using tiffwritekit::Entry;
using tiffwritekit::Le16;
using tiffwritekit::Le32;
using tiffwritekit::SaveTiff;

// The values of a LONG entry: in the entry for one, else from its offset.
std::vector<DWORD> Longs(const Bytes& File, const Entry& E) {
  if (E.Count == 1) return {E.Value};
  std::vector<DWORD> v;
  for (DWORD i = 0; i < E.Count; ++i) v.push_back(Le32(File, E.Value + 4 * size_t(i)));
  return v;
}

// Reads the first page with the parameters P gives and gets.
bool LoadTiff(const Bytes& File, TLKBitmap& B, TIOParamsVals& P) {
  Integer pages = 0;
  return tiffwritekit::LoadTiff(File, B, P, pages);
}

bool LoadTiff(const Bytes& File, TLKBitmap& B) {
  TIOParamsVals p(nullptr);
  p.ISNATIVEPIXELFORMAT = true;
  return LoadTiff(File, B, p);
}

// A picture whose rows differ from one another and compress somewhat:
// stripes whose width and phase change with the row.
void Stripes(TLKBitmap& B, Integer W, Integer H, TLKPixelFormat Pf) {
  B.Allocate(W, H, Pf);
  for (Integer y = 0; y < H; ++y) {
    Byte* r = static_cast<Byte*>(B.GetScanLine(y));
    if (Pf == lk1g) {
      for (Integer x = 0; x < W; ++x)
        if (((x + y * 3) / (1 + y % 13)) & 1) r[x >> 3] |= Byte(0x80 >> (x & 7));
    } else {
      const Integer n = B.GetRowLen();
      for (Integer i = 0; i < n; ++i) r[i] = Byte(((i + y * 5) / (1 + y % 7)) * 37);
    }
  }
}

struct StripCase {
  const char* Name;
  TLKPixelFormat Pf;
  Integer W, H;
  TIOTIFFCompression Compression;
  Integer Bits, Samples;
  DWORD WantRows;    // RowsPerStrip
  size_t WantStrips;
};

// Rows per strip are the height divided by n = max(height x row length /
// 524288, 1), and a last, shorter strip takes the rows left over; a JPEG
// page is one strip. Each strip starts where the one before ends, the
// arrays come after the pixel data, and the page reads back as it was.
TEST(TiffWriteStrips, StripsOfHalfAMegabyteTileThePixelData) {
  const StripCase cases[] = {
      // 1000 rows of 4000 bytes: n = 7, seven strips of 142 rows and one of 6.
      {"grey 4000 bytes", lk8g, 4000, 1000, ioTIFF_UNCOMPRESSED, 8, 1, 142, 8},
      // 1000 rows of 3000 bytes: n = 5, five strips of 200 rows.
      {"grey 3000 bytes", lk8g, 3000, 1000, ioTIFF_UNCOMPRESSED, 8, 1, 200, 5},
      {"grey lzw", lk8g, 4000, 1000, ioTIFF_LZW, 8, 1, 142, 8},
      {"grey packbits", lk8g, 4000, 1000, ioTIFF_PACKBITS, 8, 1, 142, 8},
      // 700 rows of 2400 bytes: n = 3, three strips of 233 rows and one of 1.
      {"rgb lzw predictor", lk24RGB, 800, 700, ioTIFF_LZW, 8, 3, 233, 4},
      // 1300 rows of 1000 bytes: n = 2, two strips of 650 rows.
      {"bilevel g4", lk1g, 8000, 1300, ioTIFF_G4FAX, 1, 1, 650, 2},
      {"bilevel g3 2-d", lk1g, 8000, 1300, ioTIFF_G3FAX2D, 1, 1, 650, 2},
      {"bilevel g3 1-d", lk1g, 8000, 1300, ioTIFF_G3FAX1D, 1, 1, 650, 2},
      {"bilevel modified huffman", lk1g, 8000, 1300, ioTIFF_CCITT1D, 1, 1, 650, 2},
      {"bilevel lzw", lk1g, 8000, 1300, ioTIFF_LZW, 1, 1, 650, 2},
      // 300 rows of 2100 bytes would be two strips; JPEG takes one.
      {"rgb jpeg", lk24RGB, 700, 300, ioTIFF_JPEG, 8, 3, 300, 1},
  };
  for (const StripCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKBitmap src;
    Stripes(src, c.W, c.H, c.Pf);
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = c.Compression;
    p.BITSPERSAMPLE = c.Bits;
    p.SAMPLESPERPIXEL = c.Samples;
    bool aborted = true;
    const Bytes file = SaveTiff(src, p, aborted);
    ASSERT_FALSE(aborted);
    const std::map<Word, Entry> e = Entries(file);
    ASSERT_TRUE(e.count(273) && e.count(278) && e.count(279));
    EXPECT_EQ(e.at(278).Type, twLong);
    EXPECT_EQ(e.at(278).Value, c.WantRows);
    for (const Word tag : {Word(273), Word(279)}) {
      EXPECT_EQ(e.at(tag).Type, twLong) << tag;
      EXPECT_EQ(e.at(tag).Count, c.WantStrips) << tag;
    }
    const std::vector<DWORD> offsets = Longs(file, e.at(273)), counts = Longs(file, e.at(279));
    ASSERT_EQ(offsets.size(), c.WantStrips);
    ASSERT_EQ(counts.size(), c.WantStrips);
    for (size_t i = 0; i < offsets.size(); ++i) {
      EXPECT_GT(counts[i], 0u) << i;
      if (i > 0) EXPECT_EQ(offsets[i], offsets[i - 1] + counts[i - 1]) << i;
    }
    const DWORD end = offsets.back() + counts.back();
    ASSERT_LE(end, file.size());
    if (c.WantStrips > 1) {
      EXPECT_GE(e.at(273).Value, end);
      EXPECT_GE(e.at(279).Value, end);
    }
    if (c.Compression == ioTIFF_UNCOMPRESSED) {
      // Every strip but the last holds its rows exactly; the last the rest.
      const DWORD row = DWORD(c.W) * DWORD(c.Bits * c.Samples) / 8;
      for (size_t i = 0; i + 1 < counts.size(); ++i) EXPECT_EQ(counts[i], c.WantRows * row) << i;
      EXPECT_EQ(counts.back(), (DWORD(c.H) - c.WantRows * DWORD(c.WantStrips - 1)) * row);
    }
    if (c.Compression == ioTIFF_JPEG) {
      EXPECT_EQ(file[offsets[0]], 0xFF);
      EXPECT_EQ(file[offsets[0] + 1], 0xD8);
      EXPECT_EQ(file[end - 2], 0xFF);
      EXPECT_EQ(file[end - 1], 0xD9);
      continue;
    }
    TLKBitmap back;
    ASSERT_TRUE(LoadTiff(file, back));
    ASSERT_EQ(back.GetPixelFormat(), c.Pf);
    ASSERT_EQ(back.GetHeight(), c.H);
    Integer wrong = 0;
    for (Integer y = 0; y < c.H; ++y)
      if (std::memcmp(back.GetScanLine(y), src.GetScanLine(y), size_t(c.W) * LKPixelFormatBitCount(c.Pf) / 8) != 0)
        ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

// A strip of a single byte (one row of a few pixels) is written out like
// any other: the page reads back as it was.
TEST(TiffWriteStrips, StripsOfOneByteReadBack) {
  const struct {
    const char* Name;
    TLKPixelFormat Pf;
    Integer W;
    Byte Row;
  } cases[] = {{"bilevel, 8 pixels", lk1g, 8, 0xA5}, {"grey, 1 pixel", lk8g, 1, 0x5A}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKBitmap src;
    src.Allocate(c.W, 1, c.Pf);
    *static_cast<Byte*>(src.GetScanLine(0)) = c.Row;
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = ioTIFF_UNCOMPRESSED;
    p.BITSPERSAMPLE = c.Pf == lk1g ? 1 : 8;
    p.SAMPLESPERPIXEL = 1;
    bool aborted = true;
    const Bytes file = SaveTiff(src, p, aborted);
    ASSERT_FALSE(aborted);
    const auto e = Entries(file);
    ASSERT_EQ(e.count(279), 1u);
    EXPECT_EQ(e.at(279).Value, 1u);
    TLKBitmap back;
    ASSERT_TRUE(LoadTiff(file, back));
    ASSERT_EQ(back.GetPixelFormat(), c.Pf);
    EXPECT_EQ(*static_cast<const Byte*>(back.GetScanLine(0)), c.Row);
  }
}

// The writer reports before each row the share of rows done so far,
// rounded down: 7 rows report 0, 14, 28, 42, 57, 71 and 85 percent.
TEST(TiffWriteStrips, ProgressReportsTheRowsDone) {
  TLKBitmap b;
  Stripes(b, 5, 7, lk8g);
  TIOParamsVals p(nullptr);
  p.TIFF_COMPRESSION = ioTIFF_UNCOMPRESSED;
  TMemoryStream s;
  std::atomic<bool> abort{false};
  std::vector<Integer> reports;
  TProgressRec pr;
  pr.AbortFlag = &abort;
  pr.OnProgress = [&](TObject*, Integer Percent) { reports.push_back(Percent); };
  TIFFWriteStream(&s, false, &b, p, pr);
  ASSERT_FALSE(abort.load());
  EXPECT_EQ(reports, (std::vector<Integer>{0, 14, 28, 42, 57, 71, 85}));
}

// The page-number entry goes out when either the page number or the page
// count is known (the unknown one as 0), and only then.
TEST(TiffWriteTags, PageNumberWhenEitherIsKnown) {
  const struct {
    Integer Page, Count;
    bool Written;
    Word WantPage, WantCount;
  } rows[] = {{-1, -1, false, 0, 0}, {0, -1, true, 0, 0}, {-1, 0, true, 0, 0}, {-1, 3, true, 0, 3}, {2, 5, true, 2, 5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "page " << r.Page << ", count " << r.Count);
    TLKBitmap b;
    Stripes(b, 6, 3, lk24RGB);
    TIOParamsVals p(nullptr);
    p.TIFF_PAGENUMBER = r.Page;
    p.TIFF_PAGECOUNT = r.Count;
    bool aborted = false;
    const Bytes file = SaveTiff(b, p, aborted);
    ASSERT_FALSE(aborted);
    const auto e = Entries(file);
    ASSERT_EQ(e.count(297) == 1, r.Written);
    if (!r.Written) continue;
    EXPECT_EQ(e.at(297).Type, 3);
    EXPECT_EQ(e.at(297).Count, 2u);
    EXPECT_EQ(Word(e.at(297).Value), r.WantPage);
    EXPECT_EQ(Word(e.at(297).Value >> 16), r.WantCount);
  }
}

// The colour map holds each palette byte times 257, so that 255 is the
// full 65535 and 1 is 257: red values, then green, then blue.
TEST(TiffWriteTags, ColourMapScalesBytesToFullWords) {
  TLKBitmap b;
  b.Allocate(4, 2, lk8p);
  const TRGB colours[] = {{0, 0, 0}, {1, 128, 255}, {255, 2, 100}};
  for (Integer i = 0; i < 3; ++i) b.SetPalette(i, colours[i]);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 4; ++x) b.SetPixels_lk8(x, y, Byte((x + y) % 3));
  TIOParamsVals p(nullptr);
  bool aborted = false;
  const Bytes file = SaveTiff(b, p, aborted);
  ASSERT_FALSE(aborted);
  const auto e = Entries(file);
  ASSERT_EQ(e.count(320), 1u);
  ASSERT_EQ(e.at(320).Count, 768u);
  const size_t at = e.at(320).Value;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Le16(file, at + 2 * i), colours[i].r * 257) << i;
    EXPECT_EQ(Le16(file, at + 2 * (256 + i)), colours[i].g * 257) << i;
    EXPECT_EQ(Le16(file, at + 2 * (512 + i)), colours[i].b * 257) << i;
  }
}

// PackBits codes runs of 4 or more equal bytes (up to 128) as repeats and
// keeps shorter ones, runs of 3 included, in the literal bytes around them.
TEST(TiffWriteTags, PackBitsRepeatsRunsOfFourOrMore) {
  Bytes row = {7, 7, 7, 1, 5, 5, 5, 5, 2, 9, 9, 9, 9, 9, 9, 3};
  row.insert(row.end(), 130, 4);
  const Bytes want = {3, 7, 7, 7, 1, 0xFD, 5, 0, 2, 0xFB, 9, 0, 3, 0x81, 4, 1, 4, 4};
  bool aborted = true;
  const Bytes file = tiffwritekit::SavePackBitsRow(row, aborted);
  ASSERT_FALSE(aborted);
  const auto e = Entries(file);
  ASSERT_EQ(e.at(259).Value, 32773u);
  ASSERT_EQ(e.at(258).Value, 8u);
  const std::vector<DWORD> offsets = Longs(file, e.at(273)), counts = Longs(file, e.at(279));
  ASSERT_EQ(offsets.size(), 1u);
  EXPECT_EQ(Bytes(file.begin() + offsets[0], file.begin() + offsets[0] + counts[0]), want);
}

// A TIFF's EXIF directory holds no pixel size of its own: reading one takes
// the page's size, so a save and load keeps it; a size the directory does
// hold is read as it is.
TEST(TiffWriteTags, ExifPixelSizeComesFromThePage) {
  TLKBitmap b;
  Stripes(b, 21, 13, lk24RGB);
  TIOParamsVals p(nullptr);
  p.EXIF_HASEXIF = true;
  p.EXIF_MAKE = "Maker";
  p.EXIF_EXIFIMAGEWIDTH = 3000;
  p.EXIF_EXIFIMAGEHEIGHT = 2000;
  bool aborted = false;
  const Bytes file = SaveTiff(b, p, aborted);
  ASSERT_FALSE(aborted);
  TLKBitmap page;
  TIOParamsVals q(nullptr);
  ASSERT_TRUE(LoadTiff(file, page, q));
  EXPECT_TRUE(q.EXIF_HASEXIF);
  EXPECT_EQ(q.EXIF_MAKE, "Maker");
  EXPECT_EQ(q.EXIF_EXIFIMAGEWIDTH, 21);
  EXPECT_EQ(q.EXIF_EXIFIMAGEHEIGHT, 13);

  // A directory that states the size keeps it.
  tiffkit::Builder tb;
  const int first = tb.AddIfd();
  const int exif = tb.AddIfd(false);
  tb.Long(first, 256, {2});
  tb.Long(first, 257, {1});
  tb.Short(first, 258, {8});
  tb.Short(first, 262, {1});
  tb.Long(first, 278, {1});
  tb.BlobOffset(first, 273, tb.AddBlob({10, 20}));
  tb.Long(first, 279, {2});
  tb.Pointer(first, 34665, exif);
  tb.Long(exif, 40962, {640});
  tb.Long(exif, 40963, {480});
  TIOParamsVals r(nullptr);
  ASSERT_TRUE(LoadTiff(tb.Build(), page, r));
  EXPECT_EQ(r.EXIF_EXIFIMAGEWIDTH, 640);
  EXPECT_EQ(r.EXIF_EXIFIMAGEHEIGHT, 480);
}

}  // namespace tiffwritestrips_test
