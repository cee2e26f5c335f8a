// BMP reader and writer, step by step on small files made here: the
// run-length decoder's codes at the edges of rows and data, the header
// kinds and their fields, and the bytes the writer puts in its headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/bmp/bmpfilt.h"
#include "codecs/codec_kit.h"
#include "codecs/lkcodecutil.h"

namespace bmp_steps_test {

using codeckit::Bytes;

struct TRead {
  TLKBitmap Bitmap;
  TIOParamsVals Params;
  TLKMask* Mask = nullptr;
  bool Ok = false;
  std::vector<Integer> Reports;
  ~TRead() { delete Mask; }
};

// Reads Data (a file, or a bare info header when NoFileHeader).
void Read(const Bytes& Data, TRead& R, bool WantAlpha = false, bool NoFileHeader = false, Int64 DataSize = 0,
          bool ParamsOnly = false) {
  auto s = codeckit::StreamOf(Data);
  codeckit::Progress pr;
  BMPReadStream(s.get(), &R.Bitmap, DataSize, R.Params, pr.rec, ParamsOnly, NoFileHeader, R.Mask, !WantAlpha);
  R.Ok = !pr.Aborted();
  R.Reports = pr.reports;
}

// The fields of an info header a test sets.
struct THeader {
  DWORD Size = 40;
  Integer W = 2, H = 2, Bits = 8;
  DWORD Compression = 0;
  Integer Entries = 0;         // palette entries written (entry i: Entry(i))
  Int64 ColorsUsed = -1;       // the field; -1: Entries
  Integer XPpm = 0, YPpm = 0;  // pixels per metre
  Bytes Masks;                 // bytes after the header and palette
};

// A file of header H (without the 14-byte file header when Bare).
Bytes Make(const THeader& H, const Bytes& Pixels, bool Bare = false) {
  const bool core = H.Size == 12;
  // Fields past a short header's end are dropped with it.
  Bytes b(14 + std::max<DWORD>(H.Size, 40), 0);
  b[0] = 'B', b[1] = 'M';
  lkcodec::PutLe32(&b[14], H.Size);
  if (core) {
    lkcodec::PutLe16(&b[18], Word(H.W));
    lkcodec::PutLe16(&b[20], Word(H.H));
    b[22] = 1;
    b[24] = Byte(H.Bits);
  } else {
    lkcodec::PutLe32(&b[18], DWORD(H.W));
    lkcodec::PutLe32(&b[22], DWORD(H.H));
    b[26] = 1;
    b[28] = Byte(H.Bits);
    lkcodec::PutLe32(&b[30], H.Compression);
    lkcodec::PutLe32(&b[38], DWORD(H.XPpm));
    lkcodec::PutLe32(&b[42], DWORD(H.YPpm));
    lkcodec::PutLe32(&b[46], DWORD(H.ColorsUsed < 0 ? H.Entries : H.ColorsUsed));
  }
  b.resize(14 + H.Size);
  for (Integer i = 0; i < H.Entries; ++i) {
    b.insert(b.end(), {Byte(i), Byte(100 + i), Byte(200 - i)});
    if (!core) b.push_back(0);
  }
  b.insert(b.end(), H.Masks.begin(), H.Masks.end());
  lkcodec::PutLe32(&b[10], DWORD(b.size()));
  b.insert(b.end(), Pixels.begin(), Pixels.end());
  lkcodec::PutLe32(&b[2], DWORD(b.size()));
  if (Bare) b.erase(b.begin(), b.begin() + 14);
  return b;
}

// A file of the 40-byte header with Entries palette entries.
Bytes File(Integer W, Integer H, Integer Bits, DWORD Compression, const Bytes& Pixels, Integer Entries = 0) {
  THeader h;
  h.W = W, h.H = H, h.Bits = Bits, h.Compression = Compression, h.Entries = Entries;
  return Make(h, Pixels);
}

TRGB Entry(Integer I) { return TRGB{Byte(I), Byte(100 + I), Byte(200 - I)}; }

// The palette index of every pixel, top row first, of a picture read in
// 24 bits through File's palette (255 for a colour not in it).
std::vector<Integer> Indices(TLKBitmap& B) {
  std::vector<Integer> out;
  for (Integer y = 0; y < B.GetHeight(); ++y)
    for (Integer x = 0; x < B.GetWidth(); ++x) {
      const TRGB c = B.GetPixels(x, y);
      out.push_back(c == Entry(c.b) ? Integer(c.b) : 255);
    }
  return out;
}

// Run-length data at the edges: runs and absolute runs reaching past the
// row, data ending inside an absolute run, the last row's end of line with
// no end of bitmap, deltas, and RLE4's nibbles. Pixels the data never
// reaches are entry 0.
TEST(BmpSteps, RunLengthCodesAtTheEdgesOfRowsAndData) {
  struct Case {
    const char* What;
    Integer Bits, W, H;
    Bytes Data;
    bool Whole;
    std::vector<Integer> Want;  // top row first
  };
  const Case cases[] = {
      {"last row ends with end of line, no end of bitmap", 8, 2, 2, {2, 3, 0, 0, 2, 4, 0, 0}, true, {4, 4, 3, 3}},
      {"absolute run cut short past the row end", 8, 2, 2, {0, 4, 5, 6, 7}, false, {0, 0, 5, 6}},
      {"absolute run of RLE4 cut short", 4, 4, 2, {0, 5, 0x56, 0x78}, false, {0, 0, 0, 0, 5, 6, 7, 8}},
      {"absolute run cut before the row is full", 8, 4, 1, {0, 4, 5, 6}, false, {5, 6, 0, 0}},
      {"absolute run ending the data and the picture", 4, 4, 1, {0, 4, 0x12, 0x34}, true, {1, 2, 3, 4}},
      {"absolute run takes no pixel past its count", 8, 4, 1, {0, 3, 1, 2, 3, 9, 0, 1}, true, {1, 2, 3, 0}},
      {"RLE4 absolute run takes no nibble past its count", 4, 4, 1, {0, 3, 0x12, 0x39, 0, 1}, true, {1, 2, 3, 0}},
      {"RLE4 absolute runs of 4 and 5: 2 bytes, then 3 and a pad", 4, 9, 2,
       {0, 4, 0x12, 0x34, 0, 5, 0x56, 0x78, 0x90, 0, 0, 0, 9, 0xAB, 0, 1}, true,
       {10, 11, 10, 11, 10, 11, 10, 11, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"absolute runs padded to even bytes", 8, 3, 2, {0, 3, 1, 2, 3, 0, 0, 0, 0, 3, 4, 5, 6, 0, 0, 1}, true,
       {4, 5, 6, 1, 2, 3}},
      {"RLE4 absolute run of 3 takes 2 bytes and no pad", 4, 3, 2, {0, 3, 0x12, 0x30, 0, 0, 3, 0x45, 0, 1}, true,
       {4, 5, 4, 1, 2, 3}},
      {"RLE4 run alternates high and low nibble", 4, 5, 1, {5, 0x9A, 0, 1}, true, {9, 10, 9, 10, 9}},
      {"run past the row end is cut", 8, 3, 2, {9, 7, 0, 0, 1, 2, 0, 1}, true, {2, 0, 0, 7, 7, 7}},
      {"delta moves right and up", 8, 5, 3, {1, 5, 0, 2, 2, 1, 2, 6, 0, 1}, true,
       {0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 5, 0, 0, 0, 0}},
      {"delta as the last code", 8, 2, 2, {2, 7, 0, 2, 0, 1}, true, {0, 0, 7, 7}},
      {"delta cut after its first byte", 8, 2, 2, {2, 7, 0, 0, 2, 8, 0, 2, 1}, false, {8, 8, 7, 7}},
      {"end of bitmap ends early", 8, 2, 2, {2, 7, 0, 1, 2, 9}, true, {0, 0, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TRead r;
    Read(File(c.W, c.H, c.Bits, c.Bits == 8 ? 1 : 2, c.Data, 16), r);
    EXPECT_EQ(r.Ok, c.Whole);
    ASSERT_EQ(r.Bitmap.GetWidth(), c.W);
    EXPECT_EQ(Indices(r.Bitmap), c.Want);
    EXPECT_EQ(r.Params.BMP_COMPRESSION, ioBMP_RLE);
  }
}

// Each header kind and its fields: the version it reports, the resolution
// from pixels per metre (or the default), the palette (three bytes an entry
// in the 12-byte header, four in the others, after any header bytes past
// those the reader knows) and the colours-used count.
TEST(BmpSteps, HeaderKindsFillTheParameters) {
  struct Case {
    const char* What;
    THeader H;
    TIOBMPVersion Version;
    Integer DpiX, DpiY, Colours;
  };
  auto h = [](DWORD Size, Integer Entries, Int64 Used, Integer XPpm, Integer YPpm) {
    THeader r;
    r.Size = Size, r.Entries = Entries, r.ColorsUsed = Used, r.XPpm = XPpm, r.YPpm = YPpm;
    return r;
  };
  const Case cases[] = {
      {"12 bytes", h(12, 256, -1, 0, 0), ioBMP_BMOS2V1, gDefaultDPIX, gDefaultDPIY, 256},
      {"40 bytes", h(40, 3, -1, 3780, 5906), ioBMP_BM3, 96, 150, 3},
      {"64 bytes", h(64, 3, -1, 5906, 3780), ioBMP_BMOS2V2, 150, 96, 3},
      {"108 bytes", h(108, 4, -1, 2835, 2835), ioBMP_BM, 72, 72, 4},
      {"130 bytes: the bytes past 124 are skipped", h(130, 3, -1, 3780, 3780), ioBMP_BM, 96, 96, 3},
      {"no resolution", h(40, 3, -1, 0, 0), ioBMP_BM3, gDefaultDPIX, gDefaultDPIY, 3},
      {"colours used 0 means all", h(40, 256, 0, 3780, 3780), ioBMP_BM3, 96, 96, 256},
      {"colours used past 256 means all", h(40, 256, 257, 3780, 3780), ioBMP_BM3, 96, 96, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Two rows of two pixels, bottom-up, each row padded to four bytes.
    TRead r;
    Read(Make(c.H, {0, 1, 0, 0, 2, 0, 0, 0}), r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Params.BMP_VERSION, c.Version);
    EXPECT_EQ(r.Params.DPIX, c.DpiX);
    EXPECT_EQ(r.Params.DPIY, c.DpiY);
    ASSERT_EQ(r.Params.COLORMAPCOUNT, c.Colours);
    EXPECT_EQ(r.Params.ColorMap[size_t(c.Colours - 1)], Entry(c.Colours - 1));
    EXPECT_EQ(r.Params.WIDTH, 2);
    EXPECT_EQ(r.Params.HEIGHT, 2);
    EXPECT_EQ(Indices(r.Bitmap), (std::vector<Integer>{2, 0, 0, 1}));
  }
}

// Bits and samples for every bit count, read with the parameters alone
// (nothing allocated), and for a bare info header of a device transfer.
TEST(BmpSteps, BitCountsGiveBitsAndSamples) {
  const struct {
    Integer Bits, BitsPerSample, Samples;
  } rows[] = {{1, 1, 1}, {4, 4, 1}, {8, 8, 1}, {16, 5, 3}, {24, 8, 3}, {32, 8, 4}};
  for (const auto& row : rows)
    for (const bool bare : {false, true}) {
      SCOPED_TRACE(testing::Message() << row.Bits << " bits" << (bare ? ", bare" : ""));
      THeader h;
      h.W = 7, h.H = -3, h.Bits = row.Bits;
      TRead r;
      Read(Make(h, Bytes(64, 0), bare), r, false, bare, 0, true);
      EXPECT_TRUE(r.Ok);
      EXPECT_TRUE(r.Bitmap.IsEmpty());
      EXPECT_EQ(r.Params.BITSPERSAMPLE, row.BitsPerSample);
      EXPECT_EQ(r.Params.SAMPLESPERPIXEL, row.Samples);
      EXPECT_EQ(r.Params.WIDTH, 7);
      EXPECT_EQ(r.Params.HEIGHT, 3);
    }
}

// Pixels of the depths and layouts the reader draws: 4-bit nibbles high
// first, palette pictures kept as indices in the native format, 16-bit
// 5-5-5 by default and by masks after a 40-byte header, a bare info header
// with its pixels right after the palette.
TEST(BmpSteps, PixelsOfEachDepthAndLayout) {
  {
    SCOPED_TRACE("4 bits, 3 wide");
    TRead r;
    Read(File(3, 1, 4, 0, {0x12, 0x30, 0, 0}, 16), r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(Indices(r.Bitmap), (std::vector<Integer>{1, 2, 3}));
  }
  for (const Integer bits : {4, 8}) {
    SCOPED_TRACE(testing::Message() << bits << " bits, native");
    TRead r;
    r.Params.ISNATIVEPIXELFORMAT = true;
    Read(File(2, 1, bits, 0, bits == 4 ? Bytes{0x5A, 0, 0, 0} : Bytes{5, 10, 0, 0}, 16), r);
    ASSERT_TRUE(r.Ok);
    ASSERT_EQ(r.Bitmap.GetPixelFormat(), lk8p);
    const Byte* row = static_cast<const Byte*>(r.Bitmap.GetScanLine(0));
    EXPECT_EQ(row[0], 5);
    EXPECT_EQ(row[1], 10);
    EXPECT_EQ(r.Bitmap.GetPalette(10), Entry(10));
  }
  {
    SCOPED_TRACE("16 bits, 5-5-5");
    TRead r;
    // Red, green, blue in full, then a grey of 16 in every channel.
    Read(File(4, 1, 16, 0, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}), r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{0, 0, 255}));
    EXPECT_EQ(r.Bitmap.GetPixels(1, 0), (TRGB{0, 255, 0}));
    EXPECT_EQ(r.Bitmap.GetPixels(2, 0), (TRGB{255, 0, 0}));
    EXPECT_EQ(r.Bitmap.GetPixels(3, 0), (TRGB{132, 132, 132}));
  }
  {
    SCOPED_TRACE("16 bits, 5-6-5 masks after a 40-byte header");
    THeader h;
    h.W = 2, h.H = 1, h.Bits = 16, h.Compression = 3;
    h.Masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    TRead r;
    Read(Make(h, {0xE0, 0x07, 0x1F, 0xF8}), r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{0, 255, 0}));
    EXPECT_EQ(r.Bitmap.GetPixels(1, 0), (TRGB{255, 0, 255}));
  }
  {
    SCOPED_TRACE("bare info header");
    THeader h;
    h.W = 2, h.H = 2, h.Entries = 3;
    const Bytes dib = Make(h, {0, 1, 0, 0, 2, 0, 0, 0}, true);
    TRead r;
    Read(dib, r, false, true, Int64(dib.size()));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(Indices(r.Bitmap), (std::vector<Integer>{2, 0, 0, 1}));
  }
}

// A read stopped at an end of line decodes no further row.
TEST(BmpSteps, RunLengthDecodingStopsAtTheEndOfLineAfterAStop) {
  auto s = codeckit::StreamOf(File(2, 3, 8, 1, {2, 7, 0, 0, 2, 8, 0, 0, 2, 9, 0, 1}, 16));
  codeckit::Progress pr;
  pr.rec.OnProgress = [&pr](TObject*, Integer P) {
    pr.reports.push_back(P);
    pr.abort = true;
  };
  TLKBitmap b;
  TIOParamsVals p;
  TLKMask* mask = nullptr;
  BMPReadStream(s.get(), &b, 0, p, pr.rec, false, false, mask, true);
  EXPECT_TRUE(pr.Aborted());
  EXPECT_EQ(pr.reports, std::vector<Integer>{33});
  ASSERT_EQ(b.GetHeight(), 3);
  EXPECT_EQ(Indices(b), (std::vector<Integer>{0, 0, 0, 0, 7, 7}));
}

// Progress before each row of plain data, after each end of line of
// run-length data.
TEST(BmpSteps, ProgressFollowsTheRows) {
  TRead plain, rle;
  Read(File(1, 4, 8, 0, Bytes(16, 1), 2), plain);
  EXPECT_EQ(plain.Reports, (std::vector<Integer>{0, 25, 50, 75}));
  Read(File(1, 4, 8, 1, {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0}, 2), rle);
  EXPECT_EQ(rle.Reports, (std::vector<Integer>{25, 50, 75, 100}));
}

// What the file around the header says: the type, header sizes at the
// edges of those the reader knows, masks inside a 52-byte header and none
// taken from a header without bit fields, the pixel offset, the file size
// and the data size bounding the data, a bitmap that does not start the
// stream, compressions a depth cannot have, and a size the data cannot
// hold refused before anything is allocated.
TEST(BmpSteps, FileLayoutsAndTheirBounds) {
  struct Case {
    const char* What;
    Bytes File;
    bool Ok;
    std::vector<Integer> Want;  // palette indices, top row first (empty: not checked)
    Int64 Offset = 0;           // junk bytes before the bitmap in the stream
    Int64 DataSize = 0;
  };
  const Bytes pixels = {0, 1, 0, 0, 2, 0, 0, 0};
  auto make = [&](THeader H, const Bytes& Pixels) { return Make(H, Pixels); };
  THeader pal;
  pal.Entries = 3;
  std::vector<Case> cases;
  Bytes typeXM = Make(pal, pixels), typeBX = typeXM;
  typeXM[0] = 'X';
  typeBX[1] = 'X';
  cases.push_back({"type XM", typeXM, false, {}});
  cases.push_back({"type BX", typeBX, false, {}});
  THeader small = pal;
  small.Size = 15;
  cases.push_back({"15-byte header", make(small, pixels), false, {}});
  small.Size = 16;
  cases.push_back({"16-byte header", make(small, pixels), true, {2, 0, 0, 1}});
  THeader odd = pal;
  odd.Size = 125;
  cases.push_back({"125-byte header", make(odd, pixels), true, {2, 0, 0, 1}});
  // The pixels start past a gap after the palette.
  Bytes gap = Make(pal, {});
  gap.insert(gap.end(), {9, 9, 9, 9});
  lkcodec::PutLe32(&gap[10], DWORD(gap.size()));
  gap.insert(gap.end(), pixels.begin(), pixels.end());
  lkcodec::PutLe32(&gap[2], DWORD(gap.size()));
  cases.push_back({"pixels past a gap", gap, true, {2, 0, 0, 1}});
  // Run-length data of two rows, the second cut off: the file size field,
  // else the image size field, else the caller's data size says where the
  // data ends, so the bytes after it are not decoded.
  THeader rle = pal;
  rle.Compression = 1;
  const Bytes cut = {2, 1, 0, 0}, junk = {2, 2, 0, 1};
  Bytes rleFile = Make(rle, cut);
  const DWORD rleSize = DWORD(rleFile.size());
  rleFile.insert(rleFile.end(), junk.begin(), junk.end());
  cases.push_back({"file size bounds the data", rleFile, false, {0, 0, 1, 1}});
  Bytes noSize = rleFile;
  lkcodec::PutLe32(&noSize[2], 0);
  lkcodec::PutLe32(&noSize[34], DWORD(cut.size()));
  cases.push_back({"image size bounds the data", noSize, false, {0, 0, 1, 1}});
  cases.push_back({"data size below the file size", Make(rle, {2, 1, 0, 0, 2, 2, 0, 1}), false, {0, 0, 1, 1}, 0,
                   Int64(rleSize)});
  cases.push_back({"bitmap after other bytes", rleFile, false, {0, 0, 1, 1}, 5});
  THeader c8 = pal;
  c8.Compression = 3;
  cases.push_back({"bit fields at 8 bits", make(c8, pixels), false, {}});
  THeader c24;
  c24.Bits = 24, c24.Compression = 4;
  cases.push_back({"JPEG data", make(c24, Bytes(16, 0)), false, {}});
  // One row of four bytes claimed nine times: five bytes are more than an
  // eighth of the rows and read (cut short); four are refused unread.
  THeader tall;
  tall.W = 1, tall.H = 9, tall.Bits = 24;
  THeader flat = pal;
  flat.H = 0;
  cases.push_back({"height 0", make(flat, {}), true, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Bytes stream(size_t(c.Offset), 7);
    stream.insert(stream.end(), c.File.begin(), c.File.end());
    auto s = codeckit::StreamOf(stream);
    s->SetPosition(c.Offset);
    codeckit::Progress pr;
    TRead r;
    r.Params.BMP_COMPRESSION = ioBMP_RLE;
    BMPReadStream(s.get(), &r.Bitmap, c.DataSize, r.Params, pr.rec, false, false, r.Mask, true);
    EXPECT_EQ(!pr.Aborted(), c.Ok);
    if (!c.Want.empty()) EXPECT_EQ(Indices(r.Bitmap), c.Want);
  }
  // The size bound: refused before allocating, or read and cut short.
  TRead five, four;
  Read(make(tall, Bytes(5, 1)), five);
  Read(make(tall, Bytes(4, 1)), four);
  EXPECT_FALSE(five.Bitmap.IsEmpty());
  EXPECT_TRUE(four.Bitmap.IsEmpty());
  // Plain and bit-field files say so, whatever the parameters said before.
  for (const DWORD compression : {0u, 3u}) {
    THeader h;
    h.Bits = 16, h.Compression = compression;
    h.Masks = {0, 0x7C, 0, 0, 0xE0, 3, 0, 0, 0x1F, 0, 0, 0};
    TRead r;
    r.Params.BMP_COMPRESSION = ioBMP_RLE;
    Read(Make(h, Bytes(8, 0)), r);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Params.BMP_COMPRESSION, ioBMP_UNCOMPRESSED) << compression;
  }
  // A 4-bit picture keeps a palette of 256 entries.
  THeader wide;
  wide.Bits = 4, wide.Entries = 256;
  TRead r4;
  Read(Make(wide, pixels), r4);
  EXPECT_EQ(r4.Params.COLORMAPCOUNT, 256);
}

// The masks of a 52-byte header are inside it; a 108-byte header without
// bit-field compression keeps 5-5-5 whatever its mask fields hold.
TEST(BmpSteps, BitFieldMasksComeFromWhereTheHeaderSays) {
  const Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  for (const DWORD size : {52u, 108u}) {
    SCOPED_TRACE(size);
    THeader h;
    h.Size = size, h.W = 2, h.H = 1, h.Bits = 16, h.Compression = size == 52 ? 3 : 0;
    Bytes f = Make(h, {0xE0, 0x07, 0x00, 0x7C});
    std::copy(masks565.begin(), masks565.end(), f.begin() + 54);
    TRead r;
    Read(f, r);
    ASSERT_TRUE(r.Ok);
    if (size == 52) {
      EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{0, 255, 0}));
      EXPECT_EQ(r.Bitmap.GetPixels(1, 0), (TRGB{0, 130, 123}));
    } else {
      EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{0, 255, 8}));  // 5-5-5: green 31 and red 1 of 0x07E0
      EXPECT_EQ(r.Bitmap.GetPixels(1, 0), (TRGB{0, 0, 255}));
    }
  }
}

// 32-bit colours and alpha (a mask aligned with the pixels, its box and
// fullness known; none when alpha is ignored), 1-bit rows of more than a
// byte in both palette orders, a full palette kept in the native format, a
// bare 12-byte header, and data cut inside the rows.
TEST(BmpSteps, PixelsAlphaAndCutData) {
  // Only the bottom row's second pixel has alpha.
  const Bytes bgra = {1, 2, 3, 0, 5, 6, 7, 200, 9, 10, 11, 0, 0, 0, 0, 0};
  {
    TRead r;
    Read(File(2, 2, 32, 0, bgra), r, true);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 1), (TRGB{1, 2, 3}));
    EXPECT_EQ(r.Bitmap.GetPixels(1, 1), (TRGB{5, 6, 7}));
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{9, 10, 11}));
    ASSERT_NE(r.Mask, nullptr);
    EXPECT_EQ(r.Mask->GetPixel(0, 1), 0);
    EXPECT_EQ(r.Mask->GetPixel(1, 1), 200);
    EXPECT_EQ(r.Mask->GetPixel(0, 0), 0);
    EXPECT_FALSE(r.Mask->GetFull());
    EXPECT_EQ(r.Mask->GetX1(), 1);
    EXPECT_EQ(r.Mask->GetX2(), 1);
    EXPECT_EQ(r.Mask->GetY1(), r.Mask->GetY2());
    TRead ignored;
    Read(File(2, 2, 32, 0, bgra), ignored, false);
    EXPECT_EQ(ignored.Mask, nullptr);
  }
  for (const Integer w : {9, 10})
  for (const bool whiteFirst : {false, true}) {
    SCOPED_TRACE(testing::Message() << w << (whiteFirst ? " wide, white, black" : " wide, black, white"));
    THeader h;
    h.W = w, h.H = 1, h.Bits = 1, h.Entries = 0;
    Bytes f = Make(h, {0xA5, 0xC0, 0, 0});
    const Byte first = whiteFirst ? 255 : 0, second = whiteFirst ? 0 : 255;
    f.insert(f.begin() + 54, {first, first, first, 0, second, second, second, 0});
    lkcodec::PutLe32(&f[46], 2);
    lkcodec::PutLe32(&f[10], 62);
    lkcodec::PutLe32(&f[2], DWORD(f.size()));
    TRead r;
    Read(f, r);
    ASSERT_TRUE(r.Ok);
    ASSERT_EQ(r.Bitmap.GetPixelFormat(), lk1g);
    for (Integer x = 0; x < w; ++x) {
      const bool set = ((x < 8 ? 0xA5 : 0xC0) >> (7 - (x & 7))) & 1;
      EXPECT_EQ(r.Bitmap.GetPixels_lk1g(x, 0), set != whiteFirst) << x;
    }
  }
  {
    TRead r;
    r.Params.ISNATIVEPIXELFORMAT = true;
    Read(File(2, 1, 8, 0, {255, 0, 0, 0}, 256), r);
    ASSERT_EQ(r.Bitmap.GetPixelFormat(), lk8p);
    EXPECT_EQ(r.Bitmap.GetPalette(255), Entry(255));
  }
  {
    THeader h;
    h.Size = 12, h.W = 2, h.H = 1, h.Entries = 256;
    const Bytes dib = Make(h, {3, 4, 0, 0}, true);
    TRead r;
    Read(dib, r, false, true, Int64(dib.size()));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(Indices(r.Bitmap), (std::vector<Integer>{3, 4}));
  }
  {
    // Three rows bottom-up, the data ending inside the second: the rows
    // read are kept, the rest is black, and the flag says the data is cut.
    TRead r;
    Read(File(2, 3, 8, 0, {1, 2, 0, 0, 3}, 4), r);
    EXPECT_FALSE(r.Ok);
    ASSERT_EQ(r.Bitmap.GetHeight(), 3);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 2), Entry(1));
    EXPECT_EQ(r.Bitmap.GetPixels(1, 2), Entry(2));
    EXPECT_EQ(r.Bitmap.GetPixels(0, 1), Entry(3));
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(r.Bitmap.GetPixels(1, 0), (TRGB{0, 0, 0}));
  }
}

// Literal pixels before a run, pieces of literals of every size, a row of
// 255 literals, and nothing read past the row.
TEST(BmpSteps, RunLengthCoderCodesLiteralsAndRuns) {
  struct Case {
    const char* What;
    Bytes Row;
    Integer Count;
    bool Four;
    Bytes Want;
  };
  Bytes alt255(255);
  for (size_t i = 0; i < alt255.size(); ++i) alt255[i] = Byte(i % 3);
  Bytes want255 = {0, 255};
  want255.insert(want255.end(), alt255.begin(), alt255.end());
  want255.insert(want255.end(), {0, 0, 0});
  const Case cases[] = {
      {"two literals before a run", {1, 2, 3, 3}, 4, false, {1, 1, 1, 2, 2, 3, 0, 0}},
      {"two literals before a run, RLE4", {1, 2, 3, 3}, 4, true, {2, 0x12, 2, 0x33, 0, 0}},
      {"three literals before a run", {1, 2, 3, 4, 4}, 5, false, {0, 3, 1, 2, 3, 0, 2, 4, 0, 0}},
      {"one literal before a run", {1, 2, 2}, 3, false, {1, 1, 2, 2, 0, 0}},
      {"a run of two ends the row", {1, 5, 5}, 3, false, {1, 1, 2, 5, 0, 0}},
      {"four literals, RLE4", {1, 2, 3, 4}, 4, true, {0, 4, 0x12, 0x34, 0, 0}},
      {"five literals, padded", {1, 2, 3, 4, 5}, 5, false, {0, 5, 1, 2, 3, 4, 5, 0, 0, 0}},
      {"255 literals", alt255, 255, false, want255},
      {"nothing past the count", {1, 2, 3, 3}, 3, false, {0, 3, 1, 2, 3, 0, 0, 0}},
      {"no run past the count", {4, 4, 4}, 2, false, {2, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    Bytes out;
    BMPEncodeRLERow(c.Row.data(), c.Count, c.Four, out);
    EXPECT_EQ(out, c.Want) << c.What;
  }
}

// The headers the writer completes: bit count, compression, image size,
// colours used and important, pixel offset and file size, for each depth,
// header kind and compression; run-length data closed by an end of
// bitmap, the 12-byte header's rows left uncompressed.
TEST(BmpSteps, WrittenHeadersDescribeTheirData) {
  struct Case {
    const char* What;
    Integer Bits, Samples;
    TIOBMPVersion Version;
    TIOBMPCompression Compression;
    bool Alpha;
    Integer Header, BitCount;
    DWORD Coding, Used, Important;
    Int64 Offset;
  };
  const Case cases[] = {
      {"24", 8, 3, ioBMP_BM3, ioBMP_RLE, false, 40, 24, 0, 0, 16777216, 54},
      {"32", 8, 3, ioBMP_BM, ioBMP_UNCOMPRESSED, true, 40, 32, 0, 0, 1, 54},
      {"8", 8, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false, 40, 8, 0, 256, 256, 54 + 1024},
      {"8 rle", 8, 1, ioBMP_BM3, ioBMP_RLE, false, 40, 8, 1, 256, 256, 54 + 1024},
      {"4", 4, 1, ioBMP_BM3, ioBMP_UNCOMPRESSED, false, 40, 4, 0, 16, 16, 54 + 64},
      {"4 rle", 4, 1, ioBMP_BMOS2V2, ioBMP_RLE, false, 64, 4, 2, 16, 16, 78 + 64},
      {"1", 1, 1, ioBMP_BM3, ioBMP_RLE, false, 40, 1, 0, 2, 2, 62},
      {"12-byte 8", 8, 1, ioBMP_BMOS2V1, ioBMP_RLE, false, 12, 8, 0, 0, 0, 26 + 768},
      {"12-byte 24", 8, 3, ioBMP_BMOS2V1, ioBMP_UNCOMPRESSED, false, 12, 24, 0, 0, 0, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TLKBitmap src;
    codeckit::MakePicture(src, 5, 3, 3);
    if (c.BitCount == 1)
      for (Integer y = 0; y < 3; ++y)
        for (Integer x = 0; x < 5; ++x) src.SetPixels_lk24RGB(x, y, (x + y) % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
    if (c.Alpha) src.SetAlpha(1, 1, 7);
    TIOParamsVals p;
    p.BITSPERSAMPLE = c.Bits;
    p.SAMPLESPERPIXEL = c.Samples;
    p.BMP_VERSION = c.Version;
    p.BMP_COMPRESSION = c.Compression;
    codeckit::Progress pr;
    TMemoryStream m;
    m.Write("xy", 2);  // the file starts where the stream stands
    BMPWriteStream(&m, &src, p, pr.rec, true);
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(m.Position(), m.Size());
    const Bytes all = codeckit::BytesOf(m);
    const Bytes f(all.begin() + 2, all.end());
    ASSERT_GT(f.size(), size_t(c.Offset));
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(size_t(lkcodec::Le32(&f[2])), f.size());
    EXPECT_EQ(lkcodec::Le32(&f[10]), DWORD(c.Offset));
    EXPECT_EQ(lkcodec::Le32(&f[14]), DWORD(c.Header));
    const bool rle = c.Coding != 0;
    if (c.Header == 12) {
      EXPECT_EQ(Integer(lkcodec::Le16(&f[18])), 5);
      EXPECT_EQ(Integer(lkcodec::Le16(&f[20])), 3);
      EXPECT_EQ(Integer(lkcodec::Le16(&f[22])), 1);
      EXPECT_EQ(Integer(lkcodec::Le16(&f[24])), c.BitCount);
      // Uncompressed rows of the depth, then the end of bitmap when asked.
      const Int64 row = (5 * c.BitCount + 31) / 32 * 4;
      EXPECT_EQ(Int64(f.size()), c.Offset + 3 * row + (c.Compression == ioBMP_RLE ? 2 : 0));
      if (c.Compression == ioBMP_RLE) EXPECT_EQ(Bytes(f.end() - 2, f.end()), (Bytes{0, 1}));
    } else {
      EXPECT_EQ(lkcodec::Le32(&f[18]), 5u);
      EXPECT_EQ(lkcodec::Le32(&f[22]), 3u);
      EXPECT_EQ(Integer(lkcodec::Le16(&f[26])), 1);
      EXPECT_EQ(Integer(lkcodec::Le16(&f[28])), c.BitCount);
      EXPECT_EQ(lkcodec::Le32(&f[30]), c.Coding);
      EXPECT_EQ(size_t(lkcodec::Le32(&f[34])), f.size() - size_t(c.Offset));
      EXPECT_EQ(lkcodec::Le32(&f[46]), c.Used);
      EXPECT_EQ(lkcodec::Le32(&f[50]), c.Important);
      if (!rle) EXPECT_EQ(Int64(f.size()), c.Offset + 3 * ((5 * c.BitCount + 31) / 32 * 4));
      if (rle) EXPECT_EQ(Bytes(f.end() - 4, f.end()), (Bytes{0, 0, 0, 1}));
    }
    // And it reads back as the picture (the 32-bit one with its alpha).
    auto s = codeckit::StreamOf(f);
    TLKBitmap back;
    TIOParamsVals q;
    TLKMask* mask = nullptr;
    codeckit::Progress pr2;
    BMPReadStream(s.get(), &back, 0, q, pr2.rec, false, false, mask, false);
    ASSERT_FALSE(pr2.Aborted());
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(back, mask), codeckit::RGBAOf(src), 0, true), 0);
    delete mask;
  }
  // The palette written is the parameters' palette afterwards.
  {
    TLKBitmap src;
    codeckit::MakePicture(src, 5, 3, 3);
    TIOParamsVals p;
    p.BITSPERSAMPLE = 4;
    p.SAMPLESPERPIXEL = 1;
    codeckit::Progress pr;
    TMemoryStream m;
    BMPWriteStream(&m, &src, p, pr.rec, false);
    const Bytes f = codeckit::BytesOf(m);
    ASSERT_EQ(p.COLORMAPCOUNT, 16);
    for (Integer i = 0; i < 16; ++i) {
      const TRGB c = p.ColorMap[size_t(i)];
      EXPECT_EQ((Bytes{f[54 + 4 * i], f[55 + 4 * i], f[56 + 4 * i]}), (Bytes{c.b, c.g, c.r})) << i;
    }
  }
  // 32 bits without the alpha asked for: every alpha byte 255; 1-bit rows
  // longer than a byte.
  {
    TLKBitmap src;
    codeckit::MakePicture(src, 5, 3, 3);
    src.SetAlpha(1, 1, 7);
    TIOParamsVals p;
    codeckit::Progress pr;
    TMemoryStream m;
    BMPWriteStream(&m, &src, p, pr.rec, false);
    const Bytes f = codeckit::BytesOf(m);
    ASSERT_EQ(Integer(lkcodec::Le16(&f[28])), 32);
    for (size_t i = 54 + 3; i < f.size(); i += 4) EXPECT_EQ(f[i], 255) << i;
    TLKBitmap bits(20, 2, lk1g), back;
    for (Integer x = 0; x < 20; ++x) bits.SetPixels_lk1g(x, 1, x % 3 == 0);
    p.BITSPERSAMPLE = 1;
    TMemoryStream m1;
    BMPWriteStream(&m1, &bits, p, pr.rec, false);
    TRead r;
    Read(codeckit::BytesOf(m1), r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(codeckit::RGBAOf(r.Bitmap), codeckit::RGBAOf(bits));
  }
  // A 12-byte header cannot hold a side past 65535; nothing is written
  // without a picture.
  TLKBitmap wide(70000, 1, lk24RGB), empty;
  for (TLKBitmap* b : {&wide, &empty}) {
    TIOParamsVals p;
    p.BMP_VERSION = ioBMP_BMOS2V1;
    codeckit::Progress pr;
    TMemoryStream m;
    BMPWriteStream(&m, b, p, pr.rec, false);
    EXPECT_TRUE(pr.Aborted());
    EXPECT_EQ(m.Size(), 0);
  }
}

}  // namespace bmp_steps_test
