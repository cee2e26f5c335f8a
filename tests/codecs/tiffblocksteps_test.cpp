// TIFF strips and tiles step by step: PackBits rows, one block decoded into
// its place (bilevel blocks on a byte, the other bit order, a picture in the
// non-native format) and bilevel tiles, which must start on a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "codecs/tiff/tiffilt.h"
#include "codecs/tiff/tiffvars.h"
#include "common/tiff_builder.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"

namespace tiffblocksteps {

using Bytes = std::vector<uint8_t>;

// PackBits: a count byte n of 0 to 127 copies n + 1 bytes, -127 to -1
// repeats the next byte 1 - n times and -128 is skipped; the row is never
// written past, and decoding stops once it is full or the data ends.
TEST(TiffBlockSteps, PackBitsRows) {
  struct Case {
    const char* Name;
    Bytes In;      // the coded bytes; a byte past them (0x00, then 'Z') is never read
    size_t Len;    // the row's length
    std::string Out;  // the row afterwards ('.' untouched)
    size_t Used;
    bool Full;
  } cases[] = {
      {"literal", {2, 'a', 'b', 'c'}, 3, "abc", 4, true},
      {"repeat", {0xFD, 'x'}, 4, "xxxx", 2, true},
      {"literals and repeats", {1, 'a', 'b', 0xFE, 'c', 0, 'd'}, 6, "abcccd", 7, true},
      {"a skipped count", {0x80, 0, 'q'}, 1, "q", 3, true},
      {"a repeat longer than the row", {0xFA, 'x', 0, 'y'}, 3, "xxx", 2, true},
      {"a literal longer than the row", {4, 'a', 'b', 'c', 'd', 'e'}, 3, "abc", 6, true},
      {"a literal longer than what is left of the row", {0, 'a', 5, 'b', 'c', 'd', 'e', 'f', 'g'}, 4, "abcd", 9, true},
      {"data ending in a repeat", {0xFE, 'x'}, 4, "xxx.", 2, false},
      {"data ending in a literal", {3, 'a', 'b'}, 4, "ab..", 3, false},
      {"a repeat without its byte", {0xFF}, 2, "..", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes in = c.In;
    in.insert(in.end(), {0x00, 'Z'});
    std::string out(c.Len + 2, '.');
    const Byte* src = in.data();
    const bool full = TIFFPackBitsDecode(src, in.data() + c.In.size(), reinterpret_cast<Byte*>(out.data()), c.Len);
    EXPECT_EQ(full, c.Full);
    EXPECT_EQ(out, c.Out + "..");
    EXPECT_EQ(size_t(src - in.data()), c.Used);
  }
}

struct BlockProgress {
  std::atomic<bool> Abort{false};
  TLKAbortNote Note;
  TProgressRec Rec;
  BlockProgress() {
    Rec.AbortFlag = &Abort;
    Rec.AbortNote = &Note;
  }
};

// A new black-is-zero page of W x H samples of Bits bits (the tag left out
// for 1 bit, its default) in T.
int GreyHead(tiffkit::Builder& T, uint16_t W, uint16_t H, uint16_t Bits) {
  const int d = T.AddIfd();
  T.Short(d, 256, {W});
  T.Short(d, 257, {H});
  if (Bits != 1) T.Short(d, 258, {Bits});
  T.Short(d, 262, {1});
  return d;
}

// The variables of a W x H page of 8-bit black-is-zero grey, and a black
// picture of it in format Pf.
TTIFFVars GreyVars(Integer W, Integer H) {
  TTIFFVars v;
  v.ImageWidth = W;
  v.ImageLength = H;
  v.BitsPerSample = 8;
  v.Photometric = 1;
  return v;
}

void BlackPicture(TLKBitmap& B, Integer W, Integer H, TLKPixelFormat Pf) {
  B.Allocate(W, H, Pf);
  B.Fill(0);
}

// A bilevel block starts on a byte of the row: column 8 takes it, column 4
// is refused. Its bits come in the order the fill order names, and a block
// of one byte is data like any other.
TEST(TiffBlockSteps, BilevelBlocksStartOnAByte) {
  struct Case {
    const char* Name;
    Integer Column, FillOrder;
    bool Refused;
    Byte Expected;
  } cases[] = {{"column 8", 8, 1, false, 0x3C},
               {"column 4", 4, 1, true, 0},
               {"column 0, bits reversed", 0, 2, false, 0x0F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTIFFVars v;
    v.ImageWidth = 16;
    v.ImageLength = 1;
    v.BitsPerSample = 1;
    v.Photometric = 1;
    v.FillOrder = c.FillOrder;
    TLKBitmap b;
    b.Allocate(16, 1, lk1g);
    b.Fill(0);
    const Byte data[1] = {c.FillOrder == 2 ? Byte(0xF0) : Byte(0x3C)};
    BlockProgress pr;
    TIFFReadBlock(v, &b, 0, c.Column, data, 1, 8, 1, pr.Rec);
    EXPECT_EQ(pr.Abort.load(), c.Refused) << pr.Note.Get();
    const Byte* row = static_cast<const Byte*>(b.GetScanLine(0));
    EXPECT_EQ(row[c.Column / 8], c.Refused ? 0 : c.Expected);
  }
}

// Fax rows stop where their data ends: a block asking for one row more
// than its bits code is refused at that row, which keeps what it held. One
// byte of ones codes two white rows of 7 pixels in modified Huffman (code
// 1111 each) and eight rows of 8 pixels in two-dimensional coding (each
// the same as the one above, code 1).
TEST(TiffBlockSteps, FaxRowsEndWithTheirData) {
  const struct {
    const char* Name;
    Integer Compression, Width, Rows;
  } cases[] = {{"one-dimensional", 3, 7, 2}, {"two-dimensional", 4, 8, 8}};
  for (const auto& c : cases) {
    for (const Integer asked : {c.Rows, c.Rows + 1}) {
      SCOPED_TRACE(::testing::Message() << c.Name << ", " << asked << " rows");
      TTIFFVars v;
      v.ImageWidth = c.Width;
      v.ImageLength = asked;
      v.BitsPerSample = 1;
      v.Photometric = 0;
      v.Compression = c.Compression;
      TLKBitmap b;
      BlackPicture(b, c.Width, asked, lk1g);
      const Byte data[1] = {0xFF};
      BlockProgress pr;
      TIFFReadBlock(v, &b, 0, 0, data, 1, c.Width, asked, pr.Rec);
      EXPECT_EQ(pr.Abort.load(), asked > c.Rows) << pr.Note.Get();
      const Byte white = Byte(0xFF << (8 - c.Width));
      for (Integer y = 0; y < asked; ++y) {
        const Byte got = *static_cast<const Byte*>(b.GetScanLine(y)) & white;
        EXPECT_EQ(got, y < c.Rows ? white : 0) << "row " << y;
      }
    }
  }
}

// A block decodes into the page's native format and into the format the
// page takes otherwise (grey samples into 24-bit pixels).
TEST(TiffBlockSteps, BlocksDecodeIntoEitherFormatOfThePage) {
  for (const TLKPixelFormat pf : {lk8g, lk24RGB}) {
    SCOPED_TRACE(pf);
    TTIFFVars v = GreyVars(3, 1);
    TLKBitmap b;
    BlackPicture(b, 3, 1, pf);
    const Byte data[3] = {10, 20, 30};
    BlockProgress pr;
    TIFFReadBlock(v, &b, 0, 0, data, 3, 3, 1, pr.Rec);
    ASSERT_FALSE(pr.Abort.load()) << pr.Note.Get();
    for (Integer x = 0; x < 3; ++x) EXPECT_EQ(b.GetPixels(x, 0).g, data[x]);
  }
}

// Tiles of a bilevel page start on a byte: a tile 16 pixels wide reads
// (clipped to the page), one 12 pixels wide is refused.
TEST(TiffBlockSteps, BilevelTilesMustBeWholeBytesWide) {
  for (const uint16_t tile : {uint16_t(16), uint16_t(12)}) {
    SCOPED_TRACE(tile);
    tiffkit::Builder t(true);
    const int d = GreyHead(t, 10, 4, 1);
    t.Short(d, 322, {tile});
    t.Short(d, 323, {4});
    const uint32_t bytes = (tile + 7) / 8 * 4u;
    t.BlobOffset(d, 324, t.AddBlob(Bytes(bytes, 0xFF)));
    t.Long(d, 325, {bytes});
    const Bytes file = t.Build();
    TMemoryStream s;
    s.Write(file.data(), static_cast<Integer>(file.size()));
    s.SetPosition(0);
    BlockProgress pr;
    TIOParamsVals p(nullptr);
    TLKBitmap b;
    Integer pages = 0;
    TIFFReadStream(&b, &s, pages, &p, pr.Rec, false, nullptr, false, true, false);
    EXPECT_EQ(pr.Abort.load(), tile % 8 != 0) << pr.Note.Get();
    if (tile % 8 == 0) {
      ASSERT_EQ(b.GetPixelFormat(), lk1g);
      ASSERT_EQ(b.GetWidth(), 10);
      EXPECT_EQ(b.GetPixels(0, 0).r, 255);  // black is zero: set bits are white
      EXPECT_EQ(b.GetPixels(9, 3).r, 255);
    }
  }
}

// A tiled page whose tiles are named by the strip tags reads them from
// there; a tiled page naming no blocks at all is refused.
TEST(TiffBlockSteps, TilesNamedByTheStripTags) {
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named);
    tiffkit::Builder t(true);
    const int d = GreyHead(t, 3, 2, 8);
    t.Short(d, 322, {16});
    t.Short(d, 323, {16});
    Bytes tile(16 * 16, 0);
    tile[0] = 11, tile[2] = 33, tile[16 + 1] = 55;
    if (named) {
      t.BlobOffset(d, 273, t.AddBlob(tile));
      t.Long(d, 279, {uint32_t(tile.size())});
    }
    const Bytes file = t.Build();
    TMemoryStream s;
    s.Write(file.data(), static_cast<Integer>(file.size()));
    s.SetPosition(0);
    BlockProgress pr;
    TIOParamsVals p(nullptr);
    p.ISNATIVEPIXELFORMAT = true;
    TLKBitmap b;
    Integer pages = 0;
    TIFFReadStream(&b, &s, pages, &p, pr.Rec, false, nullptr, false, true, false);
    EXPECT_EQ(pr.Abort.load(), !named) << pr.Note.Get();
    if (!named) continue;
    ASSERT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(b.GetPixels_lk8(0, 0), 11);
    EXPECT_EQ(b.GetPixels_lk8(2, 0), 33);
    EXPECT_EQ(b.GetPixels_lk8(1, 1), 55);
  }
}

// Reads File's first page with the picture's own pixel formats.
struct PageOf {
  BlockProgress Pr;
  TLKBitmap B;
  // Flag false: read with a progress record of no flag and no note.
  explicit PageOf(const Bytes& File, bool Flag = true) {
    TMemoryStream s;
    s.Write(File.data(), static_cast<Integer>(File.size()));
    s.SetPosition(0);
    TIOParamsVals p(nullptr);
    p.ISNATIVEPIXELFORMAT = true;
    Integer pages = 0;
    TProgressRec none;
    TIFFReadStream(&B, &s, pages, &p, Flag ? Pr.Rec : none, false, nullptr, false, true, false);
  }
};

// Builds T's page D with Blocks as its strips or tiles (OffsetTag and the
// byte counts' tag after it in the directory): the blocks are put at the
// file's end and their offsets patched in. With Outside the last block's
// offset lies past the file.
Bytes WithBlocks(tiffkit::Builder& T, int D, uint16_t OffsetTag, uint16_t CountTag, const std::vector<Bytes>& Blocks,
                 bool Outside = false) {
  std::vector<uint32_t> counts;
  for (const Bytes& b : Blocks) {
    counts.push_back(uint32_t(b.size()));
    T.AddBlob(b);
  }
  T.Long(D, OffsetTag, std::vector<uint32_t>(counts.size(), 0));
  T.Long(D, CountTag, counts);
  Bytes file = T.Build();
  size_t total = 0;
  for (uint32_t c : counts) total += c + (c & 1);
  std::vector<uint32_t> offsets;
  for (size_t i = 0, at = file.size() - total; i < counts.size(); at += counts[i] + (counts[i] & 1), ++i)
    offsets.push_back(uint32_t(at));
  if (Outside) offsets.back() = uint32_t(file.size() + 100);
  const uint8_t entry[4] = {uint8_t(OffsetTag), uint8_t(OffsetTag >> 8), 4, 0};
  for (size_t e = 8; e + 12 <= file.size(); ++e)
    if (std::equal(entry, entry + 4, file.begin() + std::ptrdiff_t(e))) {
      const uint32_t at = counts.size() == 1
                              ? uint32_t(e + 8)
                              : uint32_t(file[e + 8] | file[e + 9] << 8 | file[e + 10] << 16 | file[e + 11] << 24);
      for (size_t i = 0; i < offsets.size(); ++i) tiffkit::Patch32(file, at + 4 * i, offsets[i], true);
      break;
    }
  return file;
}

// The strips of a 3 x 5 grey page (value x * 16 + y) in every layout of
// rows per strip give the same picture: none stated (one strip), 2 (the
// last strip one row), more than the page, 0 (one strip); a last strip cut
// short leaves the rest of its row zero; a strip outside the file stops the
// page with a reason, keeping the rows before it.
TEST(TiffBlockSteps, StripLayoutsGiveThePicture) {
  struct Case {
    const char* Name;
    int RowsPerStrip;  // below 0: none stated
    size_t Cut;        // bytes taken off the last strip
    bool Outside;      // the last strip lies past the file
    uint16_t ZeroTag = 0;  // a tile size tag stating 0 (no tiles)
  } cases[] = {{"one strip", -1, 0, false}, {"strips of 2 rows", 2, 0, false}, {"strips of 7 rows", 7, 0, false},
               {"0 rows a strip", 0, 0, false}, {"the last strip cut", 2, 2, false},
               {"the last strip outside", 2, 0, true}, {"a tile width of 0", 2, 0, false, 322},
               {"a tile length of 0", 2, 0, false, 323}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int rps = c.RowsPerStrip > 0 && c.RowsPerStrip < 5 ? c.RowsPerStrip : 5;
    tiffkit::Builder t(true);
    const int d = GreyHead(t, 3, 5, 8);
    if (c.RowsPerStrip >= 0) t.Long(d, 278, {uint32_t(c.RowsPerStrip)});
    if (c.ZeroTag) t.Short(d, c.ZeroTag, {0});
    std::vector<Bytes> strips;
    for (int y0 = 0; y0 < 5; y0 += rps) {
      Bytes strip;
      for (int y = y0; y < std::min(5, y0 + rps); ++y)
        for (int x = 0; x < 3; ++x) strip.push_back(uint8_t(x * 16 + y));
      strips.push_back(strip);
    }
    strips.back().resize(strips.back().size() - c.Cut);
    const Bytes file = WithBlocks(t, d, 273, 279, strips, c.Outside);
    PageOf page(file);
    EXPECT_EQ(page.Pr.Abort.load(), c.Outside) << page.Pr.Note.Get();
    EXPECT_EQ(page.Pr.Note.Get().empty(), !c.Outside);
    ASSERT_EQ(page.B.GetPixelFormat(), lk8g);
    for (Integer y = 0; y < 5; ++y)
      for (Integer x = 0; x < 3; ++x) {
        const bool lost = (c.Cut && y == 4 && x >= 1) || (c.Outside && y == 4);
        EXPECT_EQ(page.B.GetPixels_lk8(x, y), lost ? 0 : x * 16 + y) << x << "," << y;
      }
  }
}

// A bilevel page whose bits come least significant first (fill order 2)
// reads as the same page in the usual order.
TEST(TiffBlockSteps, FillOrderTwoReversesTheBitsOfEveryByte) {
  auto page = [](uint16_t FillOrder, uint8_t Byte0) {
    tiffkit::Builder t(true);
    const int d = GreyHead(t, 8, 1, 1);
    t.Short(d, 266, {FillOrder});
    t.BlobOffset(d, 273, t.AddBlob({Byte0}));
    t.Long(d, 279, {1});
    return t.Build();
  };
  PageOf usual(page(1, 0x35)), reversed(page(2, 0xAC));
  ASSERT_FALSE(usual.Pr.Abort.load());
  ASSERT_FALSE(reversed.Pr.Abort.load());
  for (Integer x = 0; x < 8; ++x) EXPECT_EQ(reversed.B.GetPixels(x, 0).r, usual.B.GetPixels(x, 0).r) << x;
  EXPECT_EQ(usual.B.GetPixels(2, 0).r, 255);
  EXPECT_EQ(usual.B.GetPixels(0, 0).r, 0);
}

// A page of 2 x 2 tiles, the right-hand and lower ones reaching past the
// page, reads every tile into its place.
TEST(TiffBlockSteps, TilesGoToTheirPlaces) {
  auto value = [](Integer X, Integer Y) { return uint8_t((X * 7 + Y * 11) % 251); };
  tiffkit::Builder t(true);
  const int d = GreyHead(t, 20, 18, 8);
  t.Short(d, 322, {16});
  t.Short(d, 323, {16});
  std::vector<Bytes> tiles;
  for (Integer ty = 0; ty < 2; ++ty)
    for (Integer tx = 0; tx < 2; ++tx) {
      Bytes tile;
      for (Integer y = 0; y < 16; ++y)
        for (Integer x = 0; x < 16; ++x) tile.push_back(value(tx * 16 + x, ty * 16 + y));
      tiles.push_back(tile);
    }
  PageOf page(WithBlocks(t, d, 324, 325, tiles));
  ASSERT_FALSE(page.Pr.Abort.load()) << page.Pr.Note.Get();
  ASSERT_EQ(page.B.GetWidth(), 20);
  ASSERT_EQ(page.B.GetHeight(), 18);
  for (Integer y = 0; y < 18; ++y)
    for (Integer x = 0; x < 20; ++x) ASSERT_EQ(page.B.GetPixels_lk8(x, y), value(x, y)) << x << "," << y;
}

// What the block layout check lets through and what decoding then holds
// beside the picture: one block's coded bytes (no more than the stream
// holds; uncompressed rows exactly, other codings up to ten times the rows
// and some), eight rows of buffers and 8 KiB, and for JPEG blocks their
// picture and their bytes once more. Tiles of more than 2^26 pixels, rows
// of more than 2^30 bytes and a predictor on samples other than 8, 16 or
// 32 bits (or floating point) are refused; a page without pixels or with
// samples the gate cannot size is left to the gate, with nothing beside.
TEST(TiffBlockSteps, BlockLayoutsAndTheMemoryBesideThem) {
  struct Case {
    const char* Name;
    Integer W, H, Samples, Bits, Compression, TileWidth, TileLength, Predictor, SampleFormat;
    Int64 Stream;
    bool Allowed;
    Int64 Work;
  } cases[] = {
      {"RGB strip", 100, 20, 3, 8, 1, 0, 0, 1, 1, 1000000, true, 6000 + 8 * 300 + 8192},
      {"JPEG tiles", 64, 32, 3, 8, 7, 32, 16, 1, 1, 1000, true, 1000 + 8 * 96 + 8192 + 16 * 96 + 1000},
      {"one row", 4, 1, 1, 8, 1, 0, 0, 1, 1, 1000, true, 4 + 8 * 4 + 8192},
      {"bilevel", 16, 2, 1, 1, 1, 0, 0, 1, 1, 1000, true, 4 + 8 * 2 + 8192},
      {"64 samples", 4, 4, 64, 8, 1, 0, 0, 1, 1, 1000, true, 1000 + 8 * 256 + 8192},
      {"64-bit samples", 4, 4, 1, 64, 1, 0, 0, 1, 1, 1000, true, 128 + 8 * 32 + 8192},
      {"a tile of 2^26 pixels", 8192, 8192, 1, 8, 8, 8192, 8192, 1, 1, 1000, true, 1000 + 8 * 8192 + 8192},
      {"a tile of 2^26 + 8192 pixels", 8192, 8193, 1, 8, 8, 8192, 8193, 1, 1, 1000, false, 0},
      {"rows of 2^30 bytes", 1 << 30, 1, 1, 8, 1, 0, 0, 1, 1, 1000, true, 1000 + Int64{8} * (1 << 30) + 8192},
      {"rows of 2^30 + 1 bytes", (1 << 30) + 1, 1, 1, 8, 1, 0, 0, 1, 1, 1000, false, 0},
      {"predicted 9-bit samples", 4, 4, 1, 9, 5, 0, 0, 2, 1, 1000, false, 0},
      {"predicted 16-bit samples", 4, 4, 1, 16, 5, 0, 0, 2, 1, 1000, true, 1000 + 8 * 8 + 8192},
      {"predicted 24-bit floating point", 4, 4, 1, 24, 8, 0, 0, 2, 3, 1000, true, 1000 + 8 * 12 + 8192},
      {"no width", 0, 4, 1, 8, 1, 0, 0, 1, 1, 1000, true, 0},
      {"no rows", 4, 0, 1, 8, 1, 0, 0, 1, 1, 1000, true, 0},
      {"no samples", 4, 4, 0, 8, 1, 0, 0, 1, 1, 1000, true, 0},
      {"65 samples", 4, 4, 65, 8, 1, 0, 0, 1, 1, 1000, true, 0},
      {"samples of no bits", 4, 4, 1, 0, 1, 0, 0, 1, 1, 1000, true, 0},
      {"65-bit samples", 4, 4, 1, 65, 1, 0, 0, 1, 1, 1000, true, 0},
      {"tiles of no width", 16, 4, 1, 8, 1, 0, 16, 1, 1, 1000, false, 0},
      {"tiles of no length", 16, 4, 1, 8, 1, 16, 0, 1, 1, 1000, false, 0},
      // Tiles may decode four times the page's bytes and 2^26 more: a
      // column of 1024 rows in tiles 65540 wide decodes exactly that, one
      // column more 1024 bytes past it.
      {"tiles decoding 4 pages and 2^26 bytes", 1, 1024, 1, 8, 1, 65540, 1, 1, 1, 1000, true, 1000 + 8 * 65540 + 8192},
      {"tiles decoding 1024 bytes more", 1, 1024, 1, 8, 1, 65541, 1, 1, 1, 1000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTIFFVars v;
    v.ImageWidth = c.W;
    v.ImageLength = c.H;
    v.SamplesPerPixel = c.Samples;
    v.BitsPerSample = c.Bits;
    v.Compression = c.Compression;
    // Both sizes 0: a page of strips; one of them 0, tiles of no size.
    const bool tiles = c.TileWidth != 0 || c.TileLength != 0;
    v.TileWidth = tiles ? c.TileWidth : -1;
    v.TileLength = tiles ? c.TileLength : -1;
    v.RowsPerStrip = c.H;
    v.Predictor = c.Predictor;
    v.SampleFormat = c.SampleFormat;
    BlockProgress pr;
    Int64 work = -1;
    EXPECT_EQ(TIFFCheckBlocks(v, c.Stream, work, pr.Rec), c.Allowed) << pr.Note.Get();
    EXPECT_EQ(pr.Abort.load(), !c.Allowed);
    if (c.Allowed) EXPECT_EQ(work, c.Work);
    // The refusal of tiles that decode too much names the bytes they take.
    if (c.TileWidth == 65541)
      EXPECT_EQ(pr.Note.Get(),
                "TIFF page: tiles of 65541 x 1 pixels take 67113984 bytes of decoding for a page of 1 x 1024");
  }
  // Tiles of separate planes are refused; the same planes in strips are read.
  for (const bool tiled : {false, true}) {
    SCOPED_TRACE(tiled ? "planes in tiles" : "planes in strips");
    TTIFFVars v;
    v.ImageWidth = 32;
    v.ImageLength = 32;
    v.SamplesPerPixel = 3;
    v.BitsPerSample = 8;
    v.Photometric = 2;
    v.PlanarConfig = 2;
    v.RowsPerStrip = 32;
    v.TileWidth = v.TileLength = tiled ? 16 : -1;
    BlockProgress pr;
    Int64 work = -1;
    EXPECT_EQ(TIFFCheckBlocks(v, 100000, work, pr.Rec), !tiled) << pr.Note.Get();
  }
}

// The block readers check their arguments: a block of no columns or no
// rows is refused, one of a single column or row is read; the row decoder
// gives no row for missing data, samples of no bits, and the codings that
// decode whole blocks (JPEG, old-style JPEG and Deflate).
TEST(TiffBlockSteps, BlocksOfNoColumnsOrRowsAreRefused) {
  const Byte data[4] = {10, 20, 30, 40};
  struct Case {
    const char* Name;
    Integer Width, Rows;
    bool Refused;
  } cases[] = {
      {"no columns", 0, 1, true}, {"no rows", 2, 0, true}, {"one column", 1, 2, false}, {"one row", 2, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTIFFVars v = GreyVars(2, 2);
    TLKBitmap b;
    BlackPicture(b, 2, 2, lk8g);
    BlockProgress pr;
    TIFFReadBlock(v, &b, 0, 0, data, 4, c.Width, c.Rows, pr.Rec);
    EXPECT_EQ(pr.Abort.load(), c.Refused) << pr.Note.Get();
    EXPECT_EQ(b.GetPixels(0, 0).g, c.Refused ? 0 : 10);
  }
  // Rows past 2^30 bytes are refused before anything is allocated: of
  // samples of 2^30 bits, of three samples whose planes alone would stay
  // under, and of a bit count past 64 bits.
  for (const auto& [bits, samples, width] :
       {std::tuple{1 << 30, 4, (1 << 30) + 1}, std::tuple{8, 3, (1 << 30) / 3 + 1},
        std::tuple{0x7FFFFFFF, 4, 0x7FFFFFFF}}) {
    SCOPED_TRACE(bits);
    TTIFFVars v = GreyVars(2, 2);
    v.BitsPerSample = bits;
    v.SamplesPerPixel = samples;
    v.Photometric = 2;
    TLKBitmap b;
    BlackPicture(b, 2, 2, TIFFPixelFormat(v, false));
    BlockProgress pr;
    TIFFReadBlock(v, &b, 0, 0, data, 4, width, 1, pr.Rec);
    EXPECT_TRUE(pr.Abort.load());
  }
  struct Row {
    const char* Name;
    const Byte* Data;
    Integer Length, Width, Bits, Compression;
    bool Decoded;
  } rows[] = {{"a row of one pixel", data, 4, 1, 8, 1, true}, {"no data", nullptr, 4, 2, 8, 32773, false},
              {"no bytes of LZW", data, 0, 2, 8, 5, false},  {"samples of no bits", data, 4, 2, 0, 1, false},
              {"JPEG", data, 4, 2, 8, 7, false},              {"old-style JPEG", data, 4, 2, 8, 6, false},
              {"Deflate", data, 4, 2, 8, 8, false},
              {"no bytes of an unknown coding", data, 0, 2, 8, 99, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TTIFFVars v;
    v.BitsPerSample = r.Bits;
    v.Compression = r.Compression;
    v.Photometric = 1;
    v.LZW = TIFFLZWDecompress;
    TTIFFRowState state;
    const Byte* row = nullptr;
    EXPECT_EQ(TIFFDecodeRow(row, r.Data, r.Length, v, r.Width, state), r.Decoded);
    if (r.Decoded) EXPECT_EQ(row[0], 10);
  }
}

// A caller without an abort flag still gets its blocks decoded: the
// readers' own flag starts clear.
TEST(TiffBlockSteps, BlocksAreReadWithoutAnAbortFlag) {
  TTIFFVars v = GreyVars(2, 2);
  const Byte data[4] = {10, 20, 30, 40};
  TLKBitmap b;
  BlackPicture(b, 2, 2, lk8g);
  TProgressRec none;
  TIFFReadBlock(v, &b, 0, 0, data, 4, 2, 2, none);
  EXPECT_EQ(b.GetPixels(1, 1).g, 40);

  TTIFFVars planes = v;
  planes.SamplesPerPixel = 2;
  planes.PlanarConfig = 2;
  const Byte alpha[4] = {255, 255, 255, 255};
  const Byte* blocks[2] = {data, alpha};
  const Integer lengths[2] = {4, 4};
  TLKBitmap grey;
  BlackPicture(grey, 2, 2, TIFFPixelFormat(planes, true));
  TIFFReadPlanarBlock(planes, &grey, 0, blocks, lengths, 2, 2, none);
  EXPECT_EQ(grey.GetPixels(1, 1).g, 40);

  // Pages of strips and of tiles.
  for (const bool tiled : {false, true}) {
    SCOPED_TRACE(tiled ? "tiles" : "strips");
    tiffkit::Builder t(true);
    const int d = GreyHead(t, 16, 16, 8);
    Bytes pixels(256);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
    if (tiled) {
      t.Short(d, 322, {16});
      t.Short(d, 323, {16});
    }
    t.BlobOffset(d, tiled ? 324 : 273, t.AddBlob(pixels));
    t.Long(d, tiled ? 325 : 279, {256});
    PageOf page(t.Build(), false);
    EXPECT_EQ(page.B.GetPixels(15, 15).g, 255);
  }
}

}  // namespace tiffblocksteps
