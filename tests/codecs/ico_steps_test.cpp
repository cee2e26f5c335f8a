// Icon and cursor codec, step by step on small files made here: the
// probes' directory checks, what the directory and the image header give
// the parameters, the decoding of every depth with its transparency, and
// the bytes the writer puts in its directory and headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "codecs/bmp/bmpfilt.h"
#include "codecs/codec_kit.h"
#include "codecs/ico/icofilt.h"
#include "codecs/lkcodecs_rows.h"
#include "codecs/lkcodecutil.h"
#include "codecs/png/pngfilt.h"
#include "core/lkallocgate.h"
#include "core/lkfilterresample.h"
#include "io/lkformatrow.h"

namespace ico_steps_test {

using codeckit::Bytes;
using codeckit::Progress;
using lkcodec::Le16;
using lkcodec::Le32;
using lkcodec::PutLe16;
using lkcodec::PutLe32;

// One image of a hand-made icon or cursor file: its directory entry, its
// info header, palette and rows (the colour rows, then the AND rows,
// bottom-up).
struct TPart {
  Byte W = 2, H = 2, Colours = 0, Reserved = 0;
  Word Planes = 1, Bits = 0;  // a cursor's hot spot
  Integer HeaderW = 2, HeaderH = 4;
  Word HeaderBits = 8;
  DWORD Used = 0, XPpm = 0, YPpm = 0;
  Bytes Palette;  // blue, green, red, 0 an entry
  Bytes Rows;
  bool Bare = false;  // Rows alone: an image stored as PNG data
};

Bytes FileOf(Word Type, const std::vector<TPart>& Parts) {
  Bytes f(6 + 16 * Parts.size(), 0);
  PutLe16(&f[2], Type);
  PutLe16(&f[4], Word(Parts.size()));
  for (size_t i = 0; i < Parts.size(); ++i) {
    const TPart& p = Parts[i];
    Bytes h(40, 0);
    PutLe32(&h[0], 40);
    PutLe32(&h[4], DWORD(p.HeaderW));
    PutLe32(&h[8], DWORD(p.HeaderH));
    PutLe16(&h[12], 1);
    PutLe16(&h[14], p.HeaderBits);
    PutLe32(&h[24], p.XPpm);
    PutLe32(&h[28], p.YPpm);
    PutLe32(&h[32], p.Used);
    Byte* e = &f[6 + 16 * i];
    e[0] = p.W, e[1] = p.H, e[2] = p.Colours, e[3] = p.Reserved;
    PutLe16(e + 4, p.Planes);
    PutLe16(e + 6, p.Bits);
    PutLe32(e + 8, DWORD((p.Bare ? 0 : 40 + p.Palette.size()) + p.Rows.size()));
    PutLe32(e + 12, DWORD(f.size()));
    if (!p.Bare) f.insert(f.end(), h.begin(), h.end());
    if (!p.Bare) f.insert(f.end(), p.Palette.begin(), p.Palette.end());
    f.insert(f.end(), p.Rows.begin(), p.Rows.end());
  }
  return f;
}

// A palette of N entries, entry k (blue k, green 100 + k, red 200 - k).
Bytes PaletteOf(Integer N) {
  Bytes p;
  for (Integer k = 0; k < N; ++k) p.insert(p.end(), {Byte(k), Byte(100 + k), Byte(200 - k), 0});
  return p;
}
TRGB EntryOf(Integer K) { return TRGB{Byte(K), Byte(100 + K), Byte(200 - K)}; }

// A gradient picture of W x H as Write (a writer of another format) writes
// it.
template <class F>
Bytes WrittenBy(Integer W, Integer H, F Write) {
  TLKBitmap pic;
  codeckit::MakePicture(pic, W, H);
  TIOParamsVals p;
  Progress pr;
  TMemoryStream m;
  Write(&m, &pic, p, pr.rec);
  EXPECT_FALSE(pr.Aborted());
  return codeckit::BytesOf(m);
}

// One read of an icon (or cursor) file.
struct TRead {
  TLKBitmap Bitmap;
  TIOParamsVals Params;
  TLKMask* Mask = nullptr;
  Progress Pr;
  TRead& Run(const Bytes& File, bool Cursor, bool ParamsOnly = false, bool IgnoreAlpha = false) {
    auto s = codeckit::StreamOf(File);
    (Cursor ? CURReadStream : ICOReadStream)(s.get(), &Bitmap, Params, ParamsOnly, Pr.rec, Mask, IgnoreAlpha);
    return *this;
  }
  ~TRead() { delete Mask; }
};

// ---- probes and the image count

TEST(IcoStepsTest, TheProbesCheckEveryDirectoryField) {
  // Two entries; the data offsets may be no lower than the end of the
  // entry that names them (22 and 38).
  TPart a, b;
  a.Rows = b.Rows = Bytes(16, 0);
  const Bytes sound = FileOf(1, {a, b});
  struct Case {
    const char* Name;
    size_t At;  // byte changed (past the end: none)
    DWORD Value;
    Integer Width;  // 1, 2 or 4 bytes
    bool Icon, Cursor;
  };
  const Case cases[] = {
      {"sound", 9999, 0, 1, true, false},
      {"a cursor", 2, 2, 2, false, true},
      {"type 0", 2, 0, 2, false, false},
      {"type 3", 2, 3, 2, false, false},
      {"reserved 1", 0, 1, 2, false, false},
      {"reserved 256", 0, 256, 2, false, false},
      {"no images", 4, 0, 2, false, false},
      {"the second entry's reserved byte", 22 + 3, 1, 1, false, false},
      {"the first entry's reserved byte", 6 + 3, 0x80, 1, false, false},
      {"the second entry's size 0", 22 + 8, 0, 4, false, false},
      {"the first entry's size 0", 6 + 8, 0, 4, false, false},
      {"the first entry's size 2^24", 6 + 8, 1u << 24, 4, true, false},
      {"the first entry's data at its end", 6 + 12, 22, 4, true, false},
      {"the first entry's data inside it", 6 + 12, 21, 4, false, false},
      {"the second entry's data at its end", 22 + 12, 38, 4, true, false},
      {"the second entry's data inside it", 22 + 12, 37, 4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes f = sound;
    if (c.At < f.size()) {
      if (c.Width == 1) f[c.At] = Byte(c.Value);
      else if (c.Width == 2) PutLe16(&f[c.At], Word(c.Value));
      else PutLe32(&f[c.At], c.Value);
    }
    // At a position past a few bytes of something else, restored after.
    Bytes held = {7, 7, 7};
    held.insert(held.end(), f.begin(), f.end());
    auto s = codeckit::StreamOf(held);
    s->SetPosition(3);
    EXPECT_EQ(ICOTryStream(s.get()), c.Icon);
    EXPECT_EQ(s->Position(), 3);
    EXPECT_EQ(CURTryStream(s.get()), c.Cursor);
    EXPECT_EQ(s->Position(), 3);
    const TLKFormatRow* row = LKFormatRowOf(lkftICO);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Pages->Count(*s), c.Icon || c.Cursor ? Integer(Le16(&f[4])) : 0);
    EXPECT_EQ(_EnumICOImStream(s.get()), Integer(Le16(&f[4])));
    EXPECT_EQ(s->Position(), 3);
  }
  // 23 bytes at least: a directory of one entry and one byte of data.
  Bytes one(22, 0);
  PutLe16(&one[2], 1);
  PutLe16(&one[4], 1);
  PutLe32(&one[6 + 8], 1);
  PutLe32(&one[6 + 12], 22);
  for (const size_t size : {size_t(22), size_t(23)}) {
    Bytes f = one;
    f.resize(size, 0);
    auto s = codeckit::StreamOf(f);
    EXPECT_EQ(ICOTryStream(s.get()), size == 23) << size;
  }
  // A count of 256 entries (its low byte 0).
  auto many = codeckit::StreamOf(FileOf(1, std::vector<TPart>(256, a)));
  EXPECT_TRUE(ICOTryStream(many.get()));
  EXPECT_EQ(_EnumICOImStream(many.get()), 256);
  // The count of a stream too short for a header is 0; no stream is no icon.
  auto five = codeckit::StreamOf(Bytes{0, 0, 1, 0, 4});
  EXPECT_EQ(_EnumICOImStream(five.get()), 0);
  EXPECT_EQ(five->Position(), 0);
  EXPECT_EQ(_EnumICOImStream(nullptr), 0);
  EXPECT_FALSE(ICOTryStream(nullptr));
  EXPECT_FALSE(CURTryStream(nullptr));
}

// ---- what the directory and the header say

TEST(IcoStepsTest, TheDirectoryAndTheHeaderGiveTheParameters) {
  struct Case {
    const char* Name;
    bool Cursor;
    Byte W, H, Colours;
    Word Bits;
    Integer HeaderW, HeaderH;
    Word HeaderBits;
    DWORD Used;
    Integer Width, Height, BitsPerSample, Samples, MapCount;
  };
  const Case cases[] = {
      {"4 bits from the header", false, 2, 2, 0, 0, 2, 4, 4, 0, 2, 2, 4, 1, 16},
      {"the header's bits before the entry's", false, 2, 2, 0, 1, 2, 4, 8, 0, 2, 2, 8, 1, 256},
      {"no bits in the header: the entry's", false, 2, 2, 0, 4, 2, 4, 0, 0, 2, 2, 4, 1, 16},
      {"nor in the entry: the colour count's", false, 2, 2, 2, 0, 2, 4, 0, 0, 2, 2, 1, 1, 2},
      {"a cursor's entry holds no bits", true, 2, 2, 16, 8, 2, 4, 0, 0, 2, 2, 4, 1, 16},
      {"24 bits", false, 2, 2, 0, 0, 2, 4, 24, 0, 2, 2, 8, 3, 0},
      {"32 bits", false, 2, 2, 0, 0, 2, 4, 32, 0, 2, 2, 8, 4, 0},
      {"a palette of the entries the header counts", false, 2, 2, 0, 0, 2, 4, 8, 5, 2, 2, 8, 1, 5},
      {"a count of the whole palette", false, 2, 2, 0, 0, 2, 4, 4, 16, 2, 2, 4, 1, 16},
      {"a count past the whole palette", false, 2, 2, 0, 0, 2, 4, 4, 300, 2, 2, 4, 1, 16},
      {"a count of one entry", false, 2, 2, 0, 0, 2, 4, 8, 1, 2, 2, 8, 1, 1},
      {"9 bits: no palette, 8 and 3", false, 2, 2, 0, 0, 2, 4, 9, 0, 2, 2, 8, 3, 0},
      {"width 0: the header's", false, 0, 2, 0, 0, 3, 4, 8, 0, 3, 2, 8, 1, 256},
      {"height 0: half the header's", false, 2, 0, 0, 0, 2, 10, 8, 0, 2, 5, 8, 1, 256},
      {"the header's width and height when the widths differ", false, 2, 2, 0, 0, 5, 6, 8, 0, 5, 3, 8, 1, 256},
      {"the same width: the entry's height", false, 2, 3, 0, 0, 2, 10, 8, 0, 2, 3, 8, 1, 256},
      {"a header width of 2047 is taken", false, 2, 2, 0, 0, 2047, 4, 8, 0, 2047, 2, 8, 1, 256},
      {"a header width of 2048 is not", false, 2, 2, 0, 0, 2048, 4, 8, 0, 2, 2, 8, 1, 256},
      {"a header height of 2047 is taken", false, 2, 2, 0, 0, 3, 2047, 8, 0, 3, 1023, 8, 1, 256},
      {"a header height of 2048 is not", false, 2, 2, 0, 0, 3, 2048, 8, 0, 2, 2, 8, 1, 256},
      {"nor one of height 0", false, 2, 2, 0, 0, 5, 0, 8, 0, 2, 2, 8, 1, 256},
      {"a header width of 1 is taken", false, 2, 2, 0, 0, 1, 6, 8, 0, 1, 3, 8, 1, 256},
      {"a header height of 1 is taken", false, 2, 2, 0, 0, 5, 1, 8, 0, 5, 0, 8, 1, 256},
      {"the entry's height 0 and the widths differ", false, 2, 0, 0, 0, 5, 6, 8, 0, 5, 3, 8, 1, 256},
      {"a cursor keeps its entry's size", true, 2, 2, 0, 0, 5, 6, 8, 0, 2, 2, 8, 1, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPart p;
    p.W = c.W, p.H = c.H, p.Colours = c.Colours, p.Bits = c.Bits;
    p.HeaderW = c.HeaderW, p.HeaderH = c.HeaderH, p.HeaderBits = c.HeaderBits, p.Used = c.Used;
    p.Palette = PaletteOf(c.MapCount);
    TRead r;
    r.Params.SetColorMapCount(5);  // an earlier file's palette goes
    r.Run(FileOf(c.Cursor ? 2 : 1, {p}), c.Cursor, true);
    ASSERT_FALSE(r.Pr.Aborted());
    EXPECT_EQ(r.Params.WIDTH, c.Width);
    EXPECT_EQ(r.Params.HEIGHT, c.Height);
    EXPECT_EQ(r.Params.BITSPERSAMPLE, c.BitsPerSample);
    EXPECT_EQ(r.Params.SAMPLESPERPIXEL, c.Samples);
    ASSERT_EQ(r.Params.COLORMAPCOUNT, c.MapCount);
    // The palette as the file holds it.
    for (Integer k = 0; k < c.MapCount; ++k) ASSERT_EQ(r.Params.ColorMap[size_t(k)], EntryOf(k)) << k;
    EXPECT_TRUE(r.Bitmap.IsEmpty());
  }
}

TEST(IcoStepsTest, ResolutionAndTheSizesAndDepthsOfTheDirectory) {
  // Pixels per metre: 3780 is 96 dots an inch, 11811 is 300; below 1 the
  // default; 1 is 0.
  struct Res {
    DWORD X, Y;
    Integer DpiX, DpiY;
  };
  for (const Res& c : {Res{3780, 11811, 96, 300}, Res{0, 3780, gDefaultDPIX, 96}, Res{11811, 0, 300, gDefaultDPIY},
                       Res{1, 1, 0, 0}}) {
    TPart p;
    p.XPpm = c.X, p.YPpm = c.Y;
    p.Palette = PaletteOf(256);
    TRead r;
    r.Run(FileOf(1, {p}), false, true);
    EXPECT_EQ(r.Params.DPIX, c.DpiX) << c.X;
    EXPECT_EQ(r.Params.DPIY, c.DpiY) << c.Y;
  }
  // The sizes and bit counts of the first 16 entries: the entry's bits, else
  // those of its colour count, else 24; what an earlier file left is
  // cleared.
  std::vector<TPart> parts(17);
  const struct {
    Byte W, H, Colours;
    Word Bits;
    Integer Depth;
  } entries[] = {{16, 16, 0, 4, 4}, {32, 24, 16, 0, 4}, {48, 48, 0, 0, 24}, {1, 2, 1, 0, 24}, {8, 9, 2, 0, 1},
                 {0, 0, 0, 32, 32}};
  for (size_t i = 0; i < std::size(entries); ++i) {
    parts[i].W = entries[i].W, parts[i].H = entries[i].H, parts[i].Colours = entries[i].Colours;
    parts[i].Bits = entries[i].Bits;
  }
  for (TPart& p : parts) p.Palette = PaletteOf(256);
  TRead r;
  r.Params.ICO_IMAGEINDEX = 16;
  r.Run(FileOf(1, parts), false, true);
  ASSERT_FALSE(r.Pr.Aborted());
  for (size_t i = 0; i < 16; ++i) {
    const bool given = i < std::size(entries);
    EXPECT_EQ(r.Params.ICO_PageSizes[i], given ? (TSize{entries[i].W, entries[i].H}) : (TSize{2, 2})) << i;
    EXPECT_EQ(r.Params.ICO_PageBitCounts[i], given ? entries[i].Depth : 24) << i;
  }
  TRead few;
  for (const size_t i : {size_t(3), size_t(15)}) {
    few.Params.ICO_PageSizes[i] = TSize{9, 9};
    few.Params.ICO_PageBitCounts[i] = 7;
  }
  few.Run(FileOf(1, {parts[0], parts[1]}), false, true);
  for (const size_t i : {size_t(3), size_t(15)}) {
    EXPECT_EQ(few.Params.ICO_PageSizes[i], (TSize{0, 0})) << i;
    EXPECT_EQ(few.Params.ICO_PageBitCounts[i], 0) << i;
  }
  EXPECT_EQ(few.Params.ICO_PageBitCounts[1], 4);
}

// An index outside the directory: a load fails, a read of the parameters
// quietly finds nothing. A cursor's index is its own.
TEST(IcoStepsTest, AnIndexOutsideTheDirectory) {
  TPart p;
  p.Palette = PaletteOf(256);
  p.Rows = Bytes(16, 0);
  for (const bool cursor : {false, true}) {
    const Bytes file = FileOf(cursor ? 2 : 1, {p, p});
    for (const Integer index : {-1, 2, 1000, 1, 0}) {
      for (const bool paramsOnly : {false, true}) {
        SCOPED_TRACE(::testing::Message() << (cursor ? "cursor " : "icon ") << index << (paramsOnly ? ", parameters" : ""));
        TRead r;
        // The other kind's index says nothing.
        (cursor ? r.Params.CUR_IMAGEINDEX : r.Params.ICO_IMAGEINDEX) = index;
        (cursor ? r.Params.ICO_IMAGEINDEX : r.Params.CUR_IMAGEINDEX) = 5;
        r.Params.WIDTH = -7;
        r.Run(file, cursor, paramsOnly);
        const bool inside = index == 0 || index == 1;
        EXPECT_EQ(r.Pr.Aborted(), !inside && !paramsOnly);
        EXPECT_EQ(r.Params.WIDTH, inside ? 2 : -7);
        EXPECT_EQ(r.Bitmap.IsEmpty(), !inside || paramsOnly);
      }
    }
  }
  // A directory that claims more entries than the file holds.
  Bytes cut = FileOf(1, {p});
  PutLe16(&cut[4], 3);
  cut.resize(6 + 16 * 2);
  TRead r;
  r.Params.ICO_IMAGEINDEX = 2;
  EXPECT_TRUE(r.Run(cut, false, true).Pr.Aborted());
  // Files that end in or just after their directory: an index outside it
  // still finds nothing quietly, one inside finds a damaged image, and a
  // directory of no entries is none.
  const Bytes one = FileOf(1, {p});
  struct Small {
    const char* Name;
    size_t Size;
    Word Count;
    Integer Index;
    bool Aborted;
  };
  const Small smalls[] = {{"the directory alone, index 1", 22, 1, 1, false},
                          {"the directory alone, index 0", 22, 1, 0, true},
                          {"8 bytes of data, index -1", 30, 1, -1, false},
                          {"8 bytes of data, index 1", 30, 1, 1, false},
                          {"no entries", 40, 0, 0, true},
                          {"an entry cut short", 20, 1, 0, true}};
  for (const Small& c : smalls) {
    SCOPED_TRACE(c.Name);
    Bytes f(one.begin(), one.begin() + std::ptrdiff_t(c.Size));
    PutLe16(&f[4], c.Count);
    TRead small;
    small.Params.ICO_IMAGEINDEX = c.Index;
    small.Params.WIDTH = -7;
    EXPECT_EQ(small.Run(f, false, true).Pr.Aborted(), c.Aborted);
    EXPECT_EQ(small.Params.WIDTH, -7);
  }
  // An image that gives no bit count fails a read of its parameters too.
  TPart none = p;
  none.HeaderBits = 0;
  TRead noBits;
  EXPECT_TRUE(noBits.Run(FileOf(1, {none}), false, true).Pr.Aborted());
}

// ---- decoding

// A 3 x 2 image of Bits: colour rows Rows (bottom-up, padded), the AND rows
// with the bottom-left and top-right pixels transparent (bits 0x80 of the
// first row and 0x20 of the second).
TPart DepthPart(Word Bits, const Bytes& Rows) {
  TPart p;
  p.W = 3, p.H = 2, p.HeaderW = 3, p.HeaderH = 4, p.HeaderBits = Bits;
  if (Bits <= 8) p.Palette = PaletteOf(1 << Bits);
  p.Rows = Rows;
  p.Rows.insert(p.Rows.end(), {0x80, 0, 0, 0, 0x20, 0, 0, 0});
  return p;
}

TEST(IcoStepsTest, EveryDepthDecodesWithItsTransparency) {
  const TRGB bg{9, 8, 7};
  struct Case {
    const char* Name;
    Word Bits;
    Bytes Rows;
    std::vector<TRGB> Top, Bottom;  // the pixels, left to right
    bool AndMask;                   // the AND rows say what is transparent
  };
  const TRGB e1 = EntryOf(1), e2 = EntryOf(2), e5 = EntryOf(5), e7 = EntryOf(7), e9 = EntryOf(9), e15 = EntryOf(15);
  // 32 bits: alpha 0, 128, 255 in the top row, 255 in the bottom one.
  const Bytes rows32 = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 11, 12, 13, 0, 14, 15, 16, 128, 17, 18, 19, 255};
  const std::vector<Case> cases = {
      {"4 bits, high nibble first", 4, {0x12, 0x50, 0, 0, 0x79, 0xF0, 0, 0}, {e7, e9, e15}, {e1, e2, e5}, true},
      {"8 bits", 8, {1, 2, 5, 0, 7, 9, 15, 0}, {e7, e9, e15}, {e1, e2, e5}, true},
      {"24 bits", 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0},
       {{11, 12, 13}, {14, 15, 16}, {17, 18, 19}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, true},
      {"32 bits: the alpha bytes, not the AND rows", 32, rows32, {{11, 12, 13}, {14, 15, 16}, {17, 18, 19}},
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, false},
  };
  for (const Case& c : cases) {
    for (const bool ignoreAlpha : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.Name << (ignoreAlpha ? ", alpha ignored" : ""));
      TRead r;
      r.Params.ICO_BACKGROUND = bg;
      r.Run(FileOf(1, {DepthPart(c.Bits, c.Rows)}), false, false, ignoreAlpha);
      ASSERT_FALSE(r.Pr.Aborted());
      ASSERT_EQ(r.Bitmap.GetWidth(), 3);
      ASSERT_EQ(r.Bitmap.GetHeight(), 2);
      EXPECT_EQ(r.Bitmap.GetPixelFormat(), lk24RGB);
      for (Integer x = 0; x < 3; ++x) {
        // Transparent: the top row's last pixel and the bottom row's first.
        const bool clearTop = c.AndMask && x == 2, clearBottom = c.AndMask && x == 0;
        EXPECT_EQ(r.Bitmap.GetPixels(x, 0), clearTop ? bg : c.Top[size_t(x)]) << x;
        EXPECT_EQ(r.Bitmap.GetPixels(x, 1), clearBottom ? bg : c.Bottom[size_t(x)]) << x;
      }
      if (ignoreAlpha) {
        EXPECT_EQ(r.Mask, nullptr);
        continue;
      }
      ASSERT_NE(r.Mask, nullptr);
      EXPECT_FALSE(r.Mask->IsEmpty());  // its box is that of the opaque pixels
      const Integer top32[] = {0, 128, 255};
      for (Integer x = 0; x < 3; ++x) {
        EXPECT_EQ(r.Mask->GetPixel(x, 0), c.AndMask ? (x == 2 ? 0 : 255) : top32[x]) << x;
        EXPECT_EQ(r.Mask->GetPixel(x, 1), c.AndMask && x == 0 ? 0 : 255) << x;
      }
    }
  }
  // AND rows of more than four bytes: 40 x 2, the top row's pixel 35
  // transparent.
  TPart wide;
  wide.W = 40, wide.HeaderW = 40, wide.HeaderBits = 8;
  wide.Palette = PaletteOf(256);
  wide.Rows = Bytes(40 * 2, 3);
  const Bytes andRows = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0};
  wide.Rows.insert(wide.Rows.end(), andRows.begin(), andRows.end());
  TRead w;
  w.Params.ICO_BACKGROUND = bg;
  w.Run(FileOf(1, {wide}), false);
  ASSERT_FALSE(w.Pr.Aborted());
  ASSERT_NE(w.Mask, nullptr);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 40; ++x) {
      const bool clear = x == 35 && y == 0;
      ASSERT_EQ(w.Mask->GetPixel(x, y), clear ? 0 : 255) << x << ", " << y;
      ASSERT_EQ(w.Bitmap.GetPixels(x, y), clear ? bg : EntryOf(3)) << x << ", " << y;
    }
  // Opaque everywhere: an icon gives no mask, a cursor one all 255.
  Bytes opaque = DepthPart(8, {1, 2, 5, 0, 7, 9, 15, 0}).Rows;
  std::fill(opaque.end() - 8, opaque.end(), 0);
  TPart clear = DepthPart(8, {});
  clear.Rows = opaque;
  for (const bool cursor : {false, true}) {
    TRead r;
    r.Run(FileOf(cursor ? 2 : 1, {clear}), cursor);
    ASSERT_FALSE(r.Pr.Aborted());
    ASSERT_EQ(r.Mask != nullptr, cursor);
    if (cursor)
      for (Integer y = 0; y < 2; ++y)
        for (Integer x = 0; x < 3; ++x) EXPECT_EQ(r.Mask->GetPixel(x, y), 255);
  }
  // A depth not drawn reads as a blank picture of the size, with its
  // transparency rows still held to the file.
  TPart sixteen = DepthPart(16, Bytes(16, 0x77));
  TRead blank;
  blank.Bitmap.Allocate(3, 2, lk24RGB);  // what it held before goes
  blank.Bitmap.Fill(double(0x777777));
  blank.Run(FileOf(1, {sixteen}), false);
  ASSERT_FALSE(blank.Pr.Aborted());
  ASSERT_EQ(blank.Bitmap.GetWidth(), 3);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 3; ++x) EXPECT_EQ(blank.Bitmap.GetPixels(x, y), (TRGB{0, 0, 0}));
}

// A palette of fewer entries than the depth holds: an index past its last
// entry reads black, at 4 and 8 bits alike.
TEST(IcoStepsTest, IndicesPastAShortPaletteReadBlack) {
  const TRGB black{0, 0, 0};
  // The depth and its colour rows.
  const std::vector<std::pair<Word, Bytes>> cases = {
      {4, {0x12, 0x30, 0, 0, 0x9F, 0x00, 0, 0}},
      {8, {1, 2, 3, 0, 9, 255, 0, 0}},
  };
  for (const auto& [bits, rows] : cases) {
    SCOPED_TRACE(bits);
    TPart p = DepthPart(bits, rows);
    p.Used = 3;
    p.Palette = PaletteOf(3);
    std::fill(p.Rows.end() - 8, p.Rows.end(), 0);  // every pixel opaque
    TRead r;
    r.Run(FileOf(1, {p}), false, false, true);
    ASSERT_FALSE(r.Pr.Aborted());
    ASSERT_EQ(r.Bitmap.GetWidth(), 3);
    // Top row (stored second): 9, 15 or 255, then 0; bottom row 1, 2, 3.
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0), black);
    EXPECT_EQ(r.Bitmap.GetPixels(1, 0), black);
    EXPECT_EQ(r.Bitmap.GetPixels(2, 0), EntryOf(0));
    EXPECT_EQ(r.Bitmap.GetPixels(0, 1), EntryOf(1));
    EXPECT_EQ(r.Bitmap.GetPixels(1, 1), EntryOf(2));
    EXPECT_EQ(r.Bitmap.GetPixels(2, 1), black);
  }
}

// An image is held to the bytes the file has for it: its colour rows (its
// transparency rows may be missing), or for a depth not drawn its
// transparency rows; and to a size of at least a pixel.
TEST(IcoStepsTest, AnImageMustHoldWhatItsHeaderClaims) {
  TPart colour = DepthPart(8, {1, 2, 5, 0, 7, 9, 15, 0});
  TPart unknown = DepthPart(16, {});
  TPart wide0 = colour, high0 = colour, dot = colour;
  wide0.W = 0, wide0.HeaderW = 0;
  high0.H = 0, high0.HeaderH = 1;
  dot.W = dot.H = 1, dot.HeaderW = 1, dot.HeaderH = 2;
  const auto cut = [](TPart P, size_t Bytes) {
    P.Rows.resize(Bytes);
    return P;
  };
  struct Case {
    const char* Name;
    TPart Part;
    bool Aborted;
  };
  const Case cases[] = {
      {"whole", colour, false},
      {"the colour rows alone", cut(colour, 8), false},
      {"a byte short of them", cut(colour, 7), true},
      {"a depth not drawn, its transparency rows alone", cut(unknown, 8), false},
      {"a byte short of them", cut(unknown, 7), true},
      {"no width", wide0, true},
      {"no height", high0, true},
      {"a pixel", dot, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRead r;
    r.Run(FileOf(1, {c.Part}), false);
    EXPECT_EQ(r.Pr.Aborted(), c.Aborted);
    EXPECT_EQ(r.Bitmap.IsEmpty(), c.Aborted);
  }
  TRead none;
  ICOReadStream(nullptr, &none.Bitmap, none.Params, false, none.Pr.rec, none.Mask, false);
  EXPECT_TRUE(none.Pr.Aborted());
}

// Transparent pixels of a bilevel image show the background through their
// colour bit: a white ground gives white for bit 0 (black) and black for
// bit 1 (white, the screen inverted); any other ground leaves the colour.
// Rows of 17 and 32 pixels, in black-white and white-black palettes.
TEST(IcoStepsTest, BilevelImagesAndTheirTransparentPixels) {
  const TRGB black{0, 0, 0}, white{255, 255, 255}, red{0, 0, 255};
  for (const Integer w : {17, 32}) {
    for (const Integer kind : {0, 1, 2}) {  // black-white, white-black, blue-green
      const bool whiteFirst = kind == 1, colour = kind == 2;
      for (const TRGB ground : {white, red}) {
        SCOPED_TRACE(::testing::Message() << w << " wide" << (whiteFirst ? ", white first" : colour ? ", blue-green" : "")
                                          << (ground == white ? ", white ground" : ", red ground"));
        // Colour bit of pixel x in row r (bottom-up): a pattern that differs
        // in every byte; transparent: every third pixel of the top row and
        // pixel 9 of the bottom one.
        const auto stored = [&](Integer x, Integer r) { return (x * 7 + x / 8 * 3 + r) % 5 < 2; };
        const auto clear = [&](Integer x, Integer r) { return r == 1 ? x % 3 == 0 : x == 9; };
        Bytes rows(8, 0), andRows(8, 0);
        for (Integer r = 0; r < 2; ++r)
          for (Integer x = 0; x < w; ++x) {
            if (stored(x, r)) rows[size_t(r * 4 + x / 8)] |= Byte(0x80 >> (x % 8));
            if (clear(x, r)) andRows[size_t(r * 4 + x / 8)] |= Byte(0x80 >> (x % 8));
          }
        TPart p;
        p.W = Byte(w), p.HeaderW = w, p.HeaderBits = 1;
        p.Palette = whiteFirst ? Bytes{255, 255, 255, 0, 0, 0, 0, 0}
                    : colour   ? Bytes{200, 10, 10, 0, 10, 200, 10, 0}
                               : Bytes{0, 0, 0, 0, 255, 255, 255, 0};
        p.Rows = rows;
        p.Rows.insert(p.Rows.end(), andRows.begin(), andRows.end());
        TRead rd;
        rd.Params.ICO_BACKGROUND = ground;
        rd.Run(FileOf(1, {p}), false);
        ASSERT_FALSE(rd.Pr.Aborted());
        ASSERT_EQ(rd.Bitmap.GetPixelFormat(), colour ? lk24RGB : lk1g);
        ASSERT_EQ(rd.Bitmap.GetWidth(), w);
        const TRGB blue{200, 10, 10}, green{10, 200, 10};
        for (Integer r = 0; r < 2; ++r)
          for (Integer x = 0; x < w; ++x) {
            const bool isWhite = stored(x, r) != whiteFirst;
            const bool want = clear(x, r) && ground == white ? !isWhite : isWhite;
            const TRGB expected = !colour ? (want ? white : black) : clear(x, r) ? ground : stored(x, r) ? green : blue;
            ASSERT_EQ(rd.Bitmap.GetPixels(x, 1 - r), expected) << x << ", row " << r;
            ASSERT_EQ(rd.Mask->GetPixel(x, 1 - r), clear(x, r) ? 0 : 255) << x << ", row " << r;
          }
      }
    }
  }
}

// A file that begins with "BM" read as an icon is read as the bitmap file
// it is; a cursor is not, nor a file that only nearly begins so.
TEST(IcoStepsTest, ABitmapFileReadsAsAnIcon) {
  TLKBitmap src;
  codeckit::MakePicture(src, 7, 5);
  const Bytes bmp = WrittenBy(7, 5, [](TStream* S, TLKBitmap* B, TIOParamsVals& P, TProgressRec& R) {
    BMPWriteStream(S, B, P, R, false);
  });
  ASSERT_EQ(bmp[0], 'B');
  ASSERT_EQ(bmp[1], 'M');
  TRead icon;
  icon.Run(bmp, false);
  ASSERT_FALSE(icon.Pr.Aborted());
  EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(src), codeckit::RGBAOf(icon.Bitmap), 0, false), 0);
  EXPECT_EQ(icon.Params.WIDTH, 7);
  TRead parameters;
  parameters.Run(bmp, false, true);
  EXPECT_FALSE(parameters.Pr.Aborted());
  EXPECT_EQ(parameters.Params.HEIGHT, 5);
  EXPECT_TRUE(parameters.Bitmap.IsEmpty());
  EXPECT_TRUE(TRead().Run(bmp, true).Pr.Aborted());
  for (const size_t k : {size_t(0), size_t(1)}) {
    Bytes near = bmp;
    near[k] ^= 0x20;
    EXPECT_TRUE(TRead().Run(near, false).Pr.Aborted()) << k;
  }
}

// The images read one by one through the file's page source, each from
// its own offset with the bytes it can reach, are those the whole-file
// reader gives, in any order; past the last there is none.
TEST(IcoStepsTest, ThePageSourceReadsEachImageAsTheFileReaderDoes) {
  TLKBitmap src;
  codeckit::MakePicture(src, 24, 24, 7);
  for (Integer x = 0; x < 24; ++x) src.SetAlpha(x, 3, Byte(x * 10));
  TIOParamsVals wp;
  Progress wpr;
  TMemoryStream m;
  ICOWriteStream(&m, &src, wp, wpr.rec, {TSize{16, 16}, TSize{24, 24}, TSize{20, 12}, TSize{17, 9}}, {4, 32, 8, 1});
  ASSERT_FALSE(wpr.Aborted());
  Bytes file = codeckit::BytesOf(m);
  // Images of our own after them: one of a depth not drawn, one whose
  // palette the header counts short (twice, sharing its data) and one
  // stored as PNG data.
  const size_t end = file.size();
  TPart blank = DepthPart(16, Bytes(16, 0x77)), shortPal = DepthPart(8, {1, 2, 0, 0, 4, 3, 0, 0});
  shortPal.Used = 5;
  shortPal.Palette = PaletteOf(5);
  TPart png;
  png.Rows = WrittenBy(20, 12, [](TStream* S, TLKBitmap* B, TIOParamsVals& P, TProgressRec& R) {
    WritePNGStream(S, B, P, R, nullptr);
  });
  png.Bare = true;
  png.W = 20, png.H = 12;
  const Bytes extra = FileOf(1, {blank, shortPal, png});
  const size_t extraDir = 6 + 16 * 3, added = 16 * 4;
  Bytes dir(file.begin(), file.begin() + 6 + 16 * 4);
  PutLe16(&dir[4], 8);
  for (const size_t k : {size_t(0), size_t(1), size_t(1), size_t(2)}) {
    Bytes e(extra.begin() + std::ptrdiff_t(6 + 16 * k), extra.begin() + std::ptrdiff_t(6 + 16 * k + 16));
    PutLe32(&e[12], DWORD(Le32(&e[12]) - extraDir + end + added));
    dir.insert(dir.end(), e.begin(), e.end());
  }
  // Every offset moves by the entries put in.
  for (size_t i = 0; i < 4; ++i) PutLe32(&dir[6 + 16 * i + 12], DWORD(Le32(&dir[6 + 16 * i + 12]) + added));
  Bytes whole = dir;
  whole.insert(whole.end(), file.begin() + 6 + 16 * 4, file.end());
  whole.insert(whole.end(), extra.begin() + std::ptrdiff_t(extraDir), extra.end());
  const Integer count = 8;
  auto stream = codeckit::StreamOf(whole);
  const TLKFormatRow* row = LKFormatRowOf(lkftICO);
  ASSERT_NE(row, nullptr);
  std::unique_ptr<TLKPageSource> pages = row->Pages->ReadPages(*stream);
  ASSERT_EQ(pages->Count(), count);
  for (const Integer i : {6, 0, 7, 3, 5, 1, 4, 2, 6}) {
    SCOPED_TRACE(i);
    TRead want;
    want.Params.ICO_IMAGEINDEX = i;
    want.Run(whole, false);
    ASSERT_FALSE(want.Pr.Aborted());
    TLKBitmap got;
    TIOParamsVals q;
    Progress pr;
    TLKFormatJob job(*row, *stream, &got, q, pr.rec, false);
    pages->Seek(i);
    pages->ReadNext(job);
    std::unique_ptr<TLKMask> mask(job.Mask);
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(job.PageCount, count);
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(got, mask.get()), codeckit::RGBAOf(want.Bitmap, want.Mask), 0, true),
              0);
    EXPECT_EQ(got.GetWidth(), want.Bitmap.GetWidth());
    EXPECT_EQ(got.GetHeight(), want.Bitmap.GetHeight());
    for (size_t k = 0; k < 16; ++k) {
      EXPECT_EQ(q.ICO_PageSizes[k], want.Params.ICO_PageSizes[k]) << k;
      EXPECT_EQ(q.ICO_PageBitCounts[k], want.Params.ICO_PageBitCounts[k]) << k;
    }
  }
  TLKBitmap none;
  TIOParamsVals q;
  Progress pr;
  TLKFormatJob job(*row, *stream, &none, q, pr.rec, false);
  pages->Seek(count);
  pages->ReadNext(job);
  EXPECT_TRUE(pr.Aborted());
  EXPECT_TRUE(none.IsEmpty());
}

// The page source of a file that is none has no images; a cursor's has
// its own; the first read without a seek is of the first image; an image
// taller than wide gets all its rows, and one without a bit count fails.
TEST(IcoStepsTest, ThePageSourceOfOddFiles) {
  const TLKFormatRow* row = LKFormatRowOf(lkftICO);
  ASSERT_NE(row, nullptr);
  auto junk = codeckit::StreamOf(Bytes(64, 0x41));
  EXPECT_EQ(row->Pages->ReadPages(*junk)->Count(), 0);
  // A tall image whose top row is transparent, after a wide one.
  TPart tall = DepthPart(8, Bytes(4 * 9, 6)), wide = DepthPart(8, {1, 2, 5, 0, 7, 9, 15, 0});
  tall.W = 3, tall.H = 9, tall.HeaderW = 3, tall.HeaderH = 18;
  tall.Rows.resize(4 * 9);
  tall.Rows.resize(4 * 9 + 4 * 9, 0);
  tall.Rows[4 * 9 + 4 * 8] = 0xE0;  // the top row's three pixels
  TPart noBits = wide;
  noBits.HeaderBits = 0;
  for (const Word type : {Word(1), Word(2)}) {
    SCOPED_TRACE(type);
    const Bytes file = FileOf(type, {tall, wide, noBits});
    auto s = codeckit::StreamOf(file);
    std::unique_ptr<TLKPageSource> pages = row->Pages->ReadPages(*s);
    ASSERT_EQ(pages->Count(), 3);
    for (Integer i = 0; i < 3; ++i) {
      TLKBitmap got;
      TIOParamsVals q;
      Progress pr;
      TLKFormatJob job(*row, *s, &got, q, pr.rec, false);
      pages->ReadNext(job);
      std::unique_ptr<TLKMask> mask(job.Mask);
      ASSERT_EQ(pr.Aborted(), i == 2) << i;
      if (i == 0) {
        ASSERT_EQ(got.GetHeight(), 9);
        ASSERT_NE(mask, nullptr);
        for (Integer x = 0; x < 3; ++x) {
          EXPECT_EQ(mask->GetPixel(x, 0), 0) << x;
          EXPECT_EQ(mask->GetPixel(x, 8), 255) << x;
        }
      }
      if (i == 1) EXPECT_EQ(got.GetPixels(1, 1), EntryOf(2));
    }
  }
}

// ---- writing

// The directory entry, info header, palette and AND mask the writer puts
// down for each depth, a picture of 17 x 3 of four colours with four
// pixels not opaque; and what each image reads back as.
TEST(IcoStepsTest, TheWriterLaysOutItsDirectoryAndHeaders) {
  TLKBitmap src;
  codeckit::MakePicture(src, 17, 3, 4);
  struct Clear {
    Integer X, Y;
    Byte Alpha;
  };
  const Clear clear[] = {{0, 0, 254}, {9, 2, 0}, {14, 1, 100}, {16, 1, 0}};
  const auto alphaAt = [&](Integer x, Integer y) {
    for (const Clear& c : clear)
      if (c.X == x && c.Y == y) return c.Alpha;
    return Byte(255);
  };
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 17; ++x) src.SetAlpha(x, y, alphaAt(x, y));
  const std::vector<Integer> depths = {1, 4, 8, 24, 32};
  TIOParamsVals p;
  p.DPIX = 96;
  p.DPIY = 300;
  Progress pr;
  TMemoryStream m;
  ICOWriteStream(&m, &src, p, pr.rec, std::vector<TSize>(depths.size(), TSize{17, 3}), depths);
  ASSERT_FALSE(pr.Aborted());
  const Bytes f = codeckit::BytesOf(m);
  ASSERT_GE(f.size(), 6u + 16 * depths.size());
  EXPECT_EQ(Le16(&f[0]), 0);
  EXPECT_EQ(Le16(&f[2]), 1);
  EXPECT_EQ(Le16(&f[4]), Integer(depths.size()));
  // The AND rows, bottom-up: a bit for each pixel not opaque.
  Bytes andRows(12, 0);
  for (const Clear& c : clear) andRows[size_t((2 - c.Y) * 4 + c.X / 8)] |= Byte(0x80 >> (c.X % 8));
  const std::unique_ptr<TLKBitmap> bw = lkcodec::BlackAndWhite(src);
  size_t next = 6 + 16 * depths.size();
  for (size_t i = 0; i < depths.size(); ++i) {
    const Integer d = depths[i];
    SCOPED_TRACE(d);
    const Byte* e = &f[6 + 16 * i];
    EXPECT_EQ(e[0], 17);
    EXPECT_EQ(e[1], 3);
    EXPECT_EQ(e[2], d == 1 ? 2 : d == 4 ? 16 : d == 8 ? 255 : 0);
    EXPECT_EQ(e[3], 0);
    EXPECT_EQ(Le16(e + 4), d >= 24 ? 1 : 0);
    EXPECT_EQ(Le16(e + 6), d >= 24 ? d : 0);
    const size_t rowLen = size_t((17 * d + 31) / 32 * 4), entries = d <= 8 ? size_t(1) << d : 0;
    ASSERT_EQ(Le32(e + 12), next);
    ASSERT_EQ(Le32(e + 8), 40 + 4 * entries + 3 * rowLen + 3 * 4);
    const Byte* h = &f[next];
    next += Le32(e + 8);
    EXPECT_EQ(Le32(h), 40u);
    EXPECT_EQ(Le32(h + 4), 17u);
    EXPECT_EQ(Le32(h + 8), 6u);
    EXPECT_EQ(Le16(h + 12), 1);
    EXPECT_EQ(Le16(h + 14), d);
    EXPECT_EQ(Le32(h + 16), 0u);
    EXPECT_EQ(Le32(h + 20), d <= 8 ? DWORD(3 * rowLen + 17 * 3 / 8) : 0u);
    EXPECT_EQ(Le32(h + 24), 3780u);
    EXPECT_EQ(Le32(h + 28), 11811u);
    EXPECT_EQ(Le32(h + 32), 0u);
    EXPECT_EQ(Le32(h + 36), 0u);
    const Byte* pal = h + 40;
    if (d == 1) EXPECT_EQ(Bytes(pal, pal + 8), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
    // 4 and 8 bits keep entry 0, black, for the pixels not opaque.
    if (d == 4 || d == 8) {
      EXPECT_EQ(Bytes(pal, pal + 4), (Bytes{0, 0, 0, 0}));
      EXPECT_NE(Bytes(pal + 4, pal + 7), (Bytes{0, 0, 0}));  // the picture's colours follow
    }
    const Byte* rows = pal + 4 * entries;
    const Byte* topRow = rows + 2 * rowLen;  // bottom-up
    if (d == 4) {
      EXPECT_EQ(topRow[0] >> 4, 0);
      for (Integer x = 1; x < 17; ++x) EXPECT_NE((x & 1 ? topRow[x / 2] & 15 : topRow[x / 2] >> 4), 0) << x;
    }
    if (d == 8) {
      EXPECT_EQ(topRow[0], 0);
      for (Integer x = 1; x < 17; ++x) EXPECT_NE(topRow[x], 0) << x;
    }
    if (d == 24) EXPECT_EQ(Bytes(topRow, topRow + 3), (Bytes{0, 0, 0}));  // not opaque: black
    if (d == 32) {
      EXPECT_EQ(topRow[3], 254);
      EXPECT_EQ(topRow[7], 255);
      const TRGB c = src.GetPixels(1, 0);
      EXPECT_EQ(Bytes(topRow + 4, topRow + 7), (Bytes{c.b, c.g, c.r}));
    }
    const Byte* mask = rows + 3 * rowLen;
    EXPECT_EQ(Bytes(mask, mask + 12), andRows);
    // Read back: the opaque pixels as they were (1 bit: black and white as
    // the bilevel rule makes them), and the transparency; 32 bits keep the
    // alpha values themselves.
    TRead r;
    r.Params.ICO_IMAGEINDEX = Integer(i);
    r.Run(f, false);
    ASSERT_FALSE(r.Pr.Aborted());
    ASSERT_NE(r.Mask, nullptr);
    for (Integer y = 0; y < 3; ++y)
      for (Integer x = 0; x < 17; ++x) {
        const Byte a = alphaAt(x, y);
        EXPECT_EQ(r.Mask->GetPixel(x, y), d == 32 ? a : a < 255 ? 0 : 255) << x << ", " << y;
        if (a < 255 && (d != 32 || a == 0)) continue;  // a colour not seen
        EXPECT_EQ(r.Bitmap.GetPixels(x, y), d == 1 ? bw->GetPixels(x, y) : src.GetPixels(x, y)) << x << ", " << y;
      }
  }
  EXPECT_EQ(next, f.size());
  // Without an alpha channel every pixel is opaque: 255 at 32 bits, no AND
  // bit at any depth.
  TLKBitmap opaque;
  codeckit::MakePicture(opaque, 17, 3, 4);
  TMemoryStream o;
  ICOWriteStream(&o, &opaque, p, pr.rec, {TSize{17, 3}, TSize{17, 3}}, {32, 8});
  ASSERT_FALSE(pr.Aborted());
  const Bytes of = codeckit::BytesOf(o);
  const Byte* px = &of[Le32(&of[6 + 12]) + 40];
  for (Integer k = 0; k < 17 * 3; ++k) ASSERT_EQ(px[4 * k + 3], 255) << k;
  for (size_t i = 0; i < 2; ++i) {
    TRead r;
    r.Params.ICO_IMAGEINDEX = Integer(i);
    r.Run(of, false);
    ASSERT_FALSE(r.Pr.Aborted());
    EXPECT_EQ(r.Mask, nullptr) << i;
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(opaque), codeckit::RGBAOf(r.Bitmap), 0, false), 0) << i;
  }
}

// A palette depth of an opaque picture holds as many colours as it has
// entries, 16 or 256: pictures of exactly that many read back as they were
// (an alpha channel all opaque keeps no entry for transparency).
TEST(IcoStepsTest, APaletteDepthKeepsAllTheColoursItsEntriesHold) {
  struct Case {
    Integer Depth;
    bool Transparent;
  };
  for (const Case& c : {Case{4, false}, Case{8, false}}) {
    SCOPED_TRACE(::testing::Message() << c.Depth << " bits" << (c.Transparent ? ", one pixel transparent" : ""));
    const Integer colours = (1 << c.Depth) - (c.Transparent ? 1 : 0);
    // One pixel of each colour, the rest of the first; the alpha channel
    // is there all the same, opaque but for the last pixel when asked.
    TLKBitmap src;
    src.Allocate(16, 17, lk24RGB);
    for (Integer k = 0; k < 16 * 17; ++k) {
      const Integer n = k < colours ? k : 0;
      src.SetPixels_lk24RGB(k % 16, k / 16, TRGB{Byte(n * 7 % 256), Byte(255 - n), Byte(n * 13 % 256)});
      src.SetAlpha(k % 16, k / 16, 255);
    }
    if (c.Transparent) src.SetAlpha(15, 16, 0);
    TIOParamsVals p;
    Progress pr;
    TMemoryStream m;
    ICOWriteStream(&m, &src, p, pr.rec, {TSize{16, 17}}, {c.Depth});
    ASSERT_FALSE(pr.Aborted());
    TRead r;
    r.Run(codeckit::BytesOf(m), false);
    ASSERT_FALSE(r.Pr.Aborted());
    for (Integer k = 0; k < 16 * 17; ++k) {
      const Integer x = k % 16, y = k / 16;
      if (c.Transparent && x == 15 && y == 16) continue;
      ASSERT_EQ(r.Bitmap.GetPixels(x, y), src.GetPixels(x, y)) << x << ", " << y;
    }
    EXPECT_EQ(r.Mask != nullptr, c.Transparent);
  }
}

// Nothing to write from, or to: refused.
TEST(IcoStepsTest, TheWriterRefusesWhatItCannotWrite) {
  TLKBitmap src, empty;
  codeckit::MakePicture(src, 4, 4);
  TIOParamsVals p;
  TMemoryStream m;
  for (const int what : {0, 1, 2}) {
    Progress pr;
    ICOWriteStream(what == 0 ? nullptr : &m, what == 1 ? nullptr : what == 2 ? &empty : &src, p, pr.rec,
                   {TSize{4, 4}}, {24});
    EXPECT_TRUE(pr.Aborted()) << what;
    EXPECT_EQ(m.GetSize(), 0) << what;
  }
}

// The depth asked of each size: 8, 32, 4 and 1 as they are, 0 from the
// samples and bits, everything else 24 bits; a bit count missing for a
// size counts as 0.
TEST(IcoStepsTest, TheDepthOfEachSize) {
  TLKBitmap colour;
  codeckit::MakePicture(colour, 4, 4, 3);
  TLKBitmap two;
  codeckit::MakePicture(two, 17, 4, 2);
  two.SetPixelFormat(lk1g);
  struct Case {
    std::vector<Integer> Asked;  // empty: none given
    Integer Samples, Bits;
    TLKBitmap* Picture;
    Integer Depth;
  };
  const Case cases[] = {
      {{8}, 3, 8, &colour, 8},    {{32}, 3, 8, &colour, 32},  {{4}, 3, 8, &colour, 4},  {{1}, 3, 8, &colour, 1},
      {{24}, 1, 1, &colour, 24},  {{16}, 3, 8, &colour, 24},  {{5}, 3, 8, &colour, 24}, {{2}, 3, 8, &colour, 24},
      {{3}, 3, 8, &colour, 24},   {{-1}, 3, 8, &colour, 24},  {{0}, 3, 8, &colour, 24}, {{0}, 4, 8, &colour, 32},
      {{0}, 1, 1, &colour, 1},    {{0}, 1, 4, &colour, 4},    {{0}, 1, 8, &colour, 8},  {{0}, 3, 16, &colour, 8},
      {{0}, 4, 4, &colour, 8},    {{}, 4, 8, &colour, 32},    {{0}, 3, 8, &two, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.Asked.empty() ? -99 : c.Asked[0]) << " asked, " << c.Samples << " x "
                                      << c.Bits << (c.Picture == &two ? ", two-level" : ""));
    TIOParamsVals p;
    p.SAMPLESPERPIXEL = c.Samples;
    p.BITSPERSAMPLE = c.Bits;
    Progress pr;
    TMemoryStream m;
    const Integer w = c.Picture->GetWidth();
    ICOWriteStream(&m, c.Picture, p, pr.rec, {TSize{w, 4}}, c.Asked);
    ASSERT_FALSE(pr.Aborted());
    const Bytes f = codeckit::BytesOf(m);
    ASSERT_GT(f.size(), 22u + 40);
    EXPECT_EQ(Le16(&f[22 + 14]), c.Depth);
    if (c.Picture == &two) {
      EXPECT_EQ(p.SAMPLESPERPIXEL, 1);
      EXPECT_EQ(p.BITSPERSAMPLE, 1);
    }
    // And it reads back at that depth.
    TRead r;
    r.Run(f, false);
    ASSERT_FALSE(r.Pr.Aborted());
    EXPECT_EQ(r.Params.ICO_PageBitCounts[0], c.Depth);
    ASSERT_EQ(r.Bitmap.GetWidth(), w);
    // A two-level picture's rows are written as they are.
    if (c.Picture == &two)
      for (Integer y = 0; y < 4; ++y)
        for (Integer x = 0; x < w; ++x) ASSERT_EQ(r.Bitmap.GetPixels(x, y), two.GetPixels(x, y)) << x << ", " << y;
  }
}

// The picture an image makes passes the allocation gate: under a limit of
// 4 KB neither 64 x 64 at 24 bits nor 256 x 256 at 1 bit is made.
TEST(IcoStepsTest, ThePictureOfAnImagePassesTheAllocationGate) {
  struct Limit {
    ~Limit() { LKSetAllocationLimit(0); }
  } reset;
  struct Case {
    Integer Side;
    Word Bits;
  };
  for (const Case& c : {Case{64, 24}, Case{256, 1}}) {
    TPart p;
    p.W = Byte(c.Side), p.H = Byte(c.Side), p.HeaderW = c.Side, p.HeaderH = 2 * c.Side, p.HeaderBits = c.Bits;
    if (c.Bits == 1) p.Palette = {0, 0, 0, 0, 255, 255, 255, 0};
    p.Rows = Bytes(size_t((c.Side * c.Bits + 31) / 32 * 4 + c.Side / 8 + 4) * size_t(c.Side), 0x5A);
    const Bytes file = FileOf(1, {p});
    LKSetAllocationLimit(0);
    TRead fine;
    fine.Run(file, false);
    EXPECT_FALSE(fine.Pr.Aborted()) << c.Bits;
    LKSetAllocationLimit(4096);
    TRead refused;
    refused.Run(file, false);
    EXPECT_TRUE(refused.Pr.Aborted()) << c.Bits;
    EXPECT_TRUE(refused.Bitmap.IsEmpty()) << c.Bits;
  }
}

// One bit: a page of one colour keeps its lightness; a picture whose only
// pixel not opaque has alpha 254 still marks it, at every depth.
TEST(IcoStepsTest, OneBitPagesAndTheLeastTransparency) {
  for (const Byte level : {Byte(230), Byte(40)}) {
    TLKBitmap page;
    page.Allocate(9, 5, lk24RGB);
    page.Fill(double(level * 0x010101));
    TIOParamsVals p;
    Progress pr;
    TMemoryStream m;
    ICOWriteStream(&m, &page, p, pr.rec, {TSize{9, 5}}, {1});
    TRead r;
    r.Run(codeckit::BytesOf(m), false);
    ASSERT_FALSE(r.Pr.Aborted());
    const TRGB want = level > 128 ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
    EXPECT_EQ(r.Bitmap.GetPixels(4, 2), want) << Integer(level);
  }
  TLKBitmap src;
  codeckit::MakePicture(src, 6, 4, 3);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 6; ++x) src.SetAlpha(x, y, x == 4 && y == 3 ? 254 : 255);
  for (const Integer depth : {1, 4, 8, 24}) {
    TIOParamsVals p;
    Progress pr;
    TMemoryStream m;
    ICOWriteStream(&m, &src, p, pr.rec, {TSize{6, 4}}, {depth});
    TRead r;
    r.Run(codeckit::BytesOf(m), false);
    ASSERT_FALSE(r.Pr.Aborted());
    ASSERT_NE(r.Mask, nullptr) << depth;
    EXPECT_EQ(r.Mask->GetPixel(4, 3), 0) << depth;
    EXPECT_EQ(r.Mask->GetPixel(3, 3), 255) << depth;
  }
}

// Progress goes by image and band of rows; a cancelled save stops.
TEST(IcoStepsTest, TheWriterReportsProgressAndStops) {
  TLKBitmap src;
  codeckit::MakePicture(src, 32, 32);
  TIOParamsVals p;
  Progress pr;
  TMemoryStream m;
  ICOWriteStream(&m, &src, p, pr.rec, {TSize{32, 32}, TSize{32, 32}, TSize{32, 32}}, {24, 24, 24});
  EXPECT_EQ(pr.reports, (std::vector<Integer>{0, 16, 33, 50, 66, 83}));
  // Cancelled at the first report: nothing past the first image's start.
  Progress stop;
  stop.rec.OnProgress = [&](TObject*, Integer v) {
    stop.reports.push_back(v);
    stop.abort = true;
  };
  TMemoryStream s;
  ICOWriteStream(&s, &src, p, stop.rec, {TSize{32, 32}, TSize{32, 32}}, {24, 24});
  EXPECT_EQ(stop.reports, (std::vector<Integer>{0}));
  EXPECT_LT(s.GetSize(), 6 + 32 + 40 + 32 * 32 * 3);
}

// Both writers may start after other bytes of the stream: each entry's
// offset counts from the directory, and the stream is left after the last
// image.
TEST(IcoStepsTest, TheWritersStartWhereTheStreamIs) {
  TLKBitmap big, small;
  codeckit::MakePicture(big, 9, 5);
  codeckit::MakePicture(small, 4, 3);
  const Bytes before = {1, 2, 3, 4, 5};
  for (const bool fromViews : {false, true}) {
    SCOPED_TRACE(fromViews ? "several pictures" : "one picture");
    TMemoryStream m;
    m.Write(before.data(), Integer(before.size()));
    TIOParamsVals p;
    Progress pr;
    if (fromViews)
      ICOWriteStream2(&m, {TLKIconImage{&big, nullptr}, TLKIconImage{&small, nullptr}}, pr.rec);
    else
      ICOWriteStream(&m, &big, p, pr.rec, {TSize{9, 5}, TSize{4, 3}}, {24, 24});
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(m.Position(), m.GetSize());
    const Bytes all = codeckit::BytesOf(m);
    ASSERT_GT(all.size(), 6u + 32);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 5), before);
    const Bytes icon(all.begin() + 5, all.end());
    EXPECT_EQ(Le32(&icon[6 + 12]), 6u + 32);
    // Each entry's byte length reaches the next image, the last the end.
    EXPECT_EQ(Le32(&icon[6 + 8]), Le32(&icon[6 + 16 + 12]) - Le32(&icon[6 + 12]));
    EXPECT_EQ(Le32(&icon[6 + 16 + 8]), icon.size() - Le32(&icon[6 + 16 + 12]));
    for (const Integer i : {0, 1}) {
      TRead r;
      r.Params.ICO_IMAGEINDEX = i;
      r.Run(icon, false);
      ASSERT_FALSE(r.Pr.Aborted()) << i;
      EXPECT_EQ(icon[size_t(6 + 16 * i)], i == 0 ? 9 : 4) << i;
      EXPECT_EQ(icon[size_t(6 + 16 * i + 1)], i == 0 ? 5 : 3) << i;
      EXPECT_EQ(r.Bitmap.GetWidth(), i == 0 ? 9 : 4) << i;
      EXPECT_EQ(r.Bitmap.GetHeight(), i == 0 ? 5 : 3) << i;
      if (i == 0) EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(big), codeckit::RGBAOf(r.Bitmap), 0, false), 0);
    }
  }
}

// Pictures written without parameters take the depth of their pixel
// format: 1 bit for two levels, 8 for a palette, 32 with an alpha channel,
// else 24; a two-level picture with parameters is 1 bit whatever they
// said, and they say so after; an empty picture is left out; the file is
// an icon, not a cursor.
TEST(IcoStepsTest, PicturesWithoutParametersGoByTheirPixelFormat) {
  TLKBitmap bilevel, palette, alpha, plain;
  codeckit::MakePicture(bilevel, 10, 4, 2);
  bilevel.SetPixelFormat(lk1g);
  codeckit::MakePicture(palette, 10, 4, 9);
  palette.SetPixelFormat(lk8p);
  codeckit::MakePicture(alpha, 10, 4);
  alpha.SetAlpha(3, 2, 7);
  codeckit::MakePicture(plain, 10, 4);
  TLKBitmap empty;
  TIOParamsVals rgb;
  rgb.SAMPLESPERPIXEL = 3;
  rgb.BITSPERSAMPLE = 8;
  Progress pr;
  TMemoryStream m;
  ICOWriteStream2(&m,
                  {{&bilevel, nullptr}, {&empty, nullptr}, {&palette, nullptr}, {&alpha, nullptr}, {&plain, nullptr},
                   {&bilevel, &rgb}},
                  pr.rec);
  ASSERT_FALSE(pr.Aborted());
  EXPECT_EQ(rgb.SAMPLESPERPIXEL, 1);
  EXPECT_EQ(rgb.BITSPERSAMPLE, 1);
  m.SetPosition(0);
  EXPECT_TRUE(ICOTryStream(&m));
  EXPECT_FALSE(CURTryStream(&m));
  const Bytes f = codeckit::BytesOf(m);
  ASSERT_EQ(Le16(&f[4]), 5);
  const Integer depths[] = {1, 8, 32, 24, 1};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Le16(&f[Le32(&f[6 + 16 * i + 12]) + 14]), depths[i]) << i;
}

// The writer of several pictures keeps no palette entry for transparent
// pixels: a picture of one colour, half of it transparent, writes every
// pixel with the same index (at 4 and 8 bits), the AND mask alone telling
// the transparent ones.
TEST(IcoStepsTest, ThePicturesWriterKeepsTransparencyInTheMaskAlone) {
  for (const Integer bits : {4, 8}) {
    SCOPED_TRACE(bits);
    TLKBitmap pic(2, 1, lk24RGB);
    pic.Fill(double(0x3060C0));
    pic.SetAlpha(1, 0, 0);
    TIOParamsVals p;
    p.SAMPLESPERPIXEL = 1;
    p.BITSPERSAMPLE = bits;
    Progress pr;
    TMemoryStream m;
    ICOWriteStream2(&m, {{&pic, &p}}, pr.rec);
    ASSERT_FALSE(pr.Aborted());
    const Bytes f = codeckit::BytesOf(m);
    const size_t image = Le32(&f[6 + 12]);
    ASSERT_EQ(Le16(&f[image + 14]), bits);
    const size_t rows = image + 40 + (size_t(1) << bits) * 4;
    ASSERT_GE(f.size(), rows + 8);
    if (bits == 8) EXPECT_EQ(f[rows], f[rows + 1]);
    else EXPECT_EQ(f[rows] >> 4, f[rows] & 0x0F);
    EXPECT_EQ(f[rows + 4], 0x40) << "the AND mask's row";
  }
}

// A save cancelled before its first image writes the directory alone; the
// writer of several pictures refuses to write to no stream, the one of
// sizes to write none.
TEST(IcoStepsTest, ASaveCancelledBeforeItStartsWritesNoImage) {
  TLKBitmap src;
  codeckit::MakePicture(src, 6, 5);
  for (const bool fromViews : {false, true}) {
    Progress pr;
    pr.abort = true;
    TMemoryStream m;
    TIOParamsVals p;
    if (fromViews)
      ICOWriteStream2(&m, {{&src, nullptr}, {&src, nullptr}}, pr.rec);
    else
      ICOWriteStream(&m, &src, p, pr.rec, {TSize{6, 5}, TSize{6, 5}}, {24, 24});
    EXPECT_EQ(m.GetSize(), 6 + 2 * 16) << fromViews;
  }
  Progress none;
  ICOWriteStream2(nullptr, {{&src, nullptr}}, none.rec);
  EXPECT_TRUE(none.Aborted());
  // No sizes: no icon.
  Progress noSizes;
  TMemoryStream m;
  TIOParamsVals p;
  ICOWriteStream(&m, &src, p, noSizes.rec, {}, {});
  EXPECT_TRUE(noSizes.Aborted());
  EXPECT_EQ(m.GetSize(), 0);
}

// The directory's count is 16 bits: of more images than it can name, both
// writers write the first 65,535, and the count says so.
TEST(IcoStepsTest, TheDirectoryHoldsAtMost65535Images) {
  TLKBitmap dot;
  dot.Allocate(1, 1, lk24RGB);
  dot.Fill(double(0x306090));
  constexpr size_t kMost = 65535;
  for (const bool fromViews : {false, true}) {
    SCOPED_TRACE(fromViews ? "several pictures" : "one picture");
    TMemoryStream m;
    TIOParamsVals p;
    Progress pr;
    if (fromViews)
      ICOWriteStream2(&m, std::vector<TLKIconImage>(kMost + 1, TLKIconImage{&dot, nullptr}), pr.rec);
    else
      ICOWriteStream(&m, &dot, p, pr.rec, std::vector<TSize>(kMost + 1, TSize{1, 1}), {});
    ASSERT_FALSE(pr.Aborted());
    const Bytes f = codeckit::BytesOf(m);
    ASSERT_GT(f.size(), 6 + 16 * kMost);
    EXPECT_EQ(Le16(&f[4]), kMost);
    // The first image follows the last entry, and the last image ends the
    // file.
    EXPECT_EQ(Le32(&f[6 + 12]), 6 + 16 * kMost);
    const Byte* last = &f[6 + 16 * (kMost - 1)];
    EXPECT_EQ(size_t(Le32(last + 12)) + Le32(last + 8), f.size());
  }
}

// Sizes outside 1 to 256 are written clamped to them; the picture is
// resampled to each size linearly, a two-level one by the nearest pixel;
// a palette depth leaves its palette in the parameters, a depth without
// one no palette.
TEST(IcoStepsTest, SizesFiltersAndThePaletteLeftInTheParameters) {
  TLKBitmap src;
  codeckit::MakePicture(src, 20, 12);
  TIOParamsVals p;
  Progress pr;
  TMemoryStream m;
  ICOWriteStream(&m, &src, p, pr.rec, {TSize{0, 300}, TSize{300, -4}, TSize{7, 5}}, {24, 24, 24});
  ASSERT_FALSE(pr.Aborted());
  const Bytes f = codeckit::BytesOf(m);
  struct Want {
    Byte EntryW, EntryH;
    Integer W, H;
  };
  const Want want[] = {{1, 0, 1, 256}, {0, 1, 256, 1}, {7, 5, 7, 5}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f[6 + 16 * i], want[i].EntryW);
    EXPECT_EQ(f[6 + 16 * i + 1], want[i].EntryH);
    TRead r;
    r.Params.ICO_IMAGEINDEX = Integer(i);
    r.Run(f, false);
    ASSERT_FALSE(r.Pr.Aborted());
    EXPECT_EQ(r.Bitmap.GetWidth(), want[i].W);
    EXPECT_EQ(r.Bitmap.GetHeight(), want[i].H);
  }
  // The 7 x 5 image is the picture resampled linearly.
  TLKBitmap linear;
  linear.Assign(&src);
  _LKResampleLKBitmap2(&linear, rfFastLinear, 7, 5);
  TRead third;
  third.Params.ICO_IMAGEINDEX = 2;
  third.Run(f, false);
  EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(linear), codeckit::RGBAOf(third.Bitmap), 0, false), 0);

  // A two-level checkerboard of 8 x 8 at 3 x 3: the nearest pixels.
  TLKBitmap board;
  board.Allocate(8, 8, lk1g);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 8; ++x) board.SetPixels_lk1g(x, y, (x + y) % 2 != 0);
  TLKBitmap nearest;
  nearest.Assign(&board);
  _LKResampleLKBitmap2(&nearest, rfNone, 3, 3);
  TIOParamsVals bp;
  TMemoryStream b;
  ICOWriteStream(&b, &board, bp, pr.rec, {TSize{3, 3}}, {1});
  TRead back;
  back.Run(codeckit::BytesOf(b), false);
  ASSERT_FALSE(back.Pr.Aborted());
  ASSERT_EQ(back.Bitmap.GetWidth(), 3);
  ASSERT_EQ(back.Bitmap.GetPixelFormat(), lk1g);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 3; ++x) EXPECT_EQ(back.Bitmap.GetPixels_lk1g(x, y), nearest.GetPixels_lk1g(x, y)) << x << ", " << y;

  // The parameters' palette: the 16 entries written at 4 bits, none after
  // a save at 24.
  TIOParamsVals pp;
  pp.SetColorMapCount(3);
  TMemoryStream q;
  ICOWriteStream(&q, &src, pp, pr.rec, {TSize{20, 12}}, {4});
  const Bytes qf = codeckit::BytesOf(q);
  ASSERT_EQ(pp.COLORMAPCOUNT, 16);
  ASSERT_EQ(pp.ColorMap.size(), 16u);
  const Byte* pal = &qf[Le32(&qf[6 + 12]) + 40];
  for (size_t k = 0; k < 16; ++k) EXPECT_EQ(pp.ColorMap[k], (TRGB{pal[4 * k], pal[4 * k + 1], pal[4 * k + 2]})) << k;
  TMemoryStream t;
  ICOWriteStream(&t, &src, pp, pr.rec, {TSize{20, 12}}, {24});
  EXPECT_EQ(pp.COLORMAPCOUNT, 0);
  EXPECT_TRUE(pp.ColorMap.empty());
}

// The rows of the format table: an icon save writes a size for each of the
// page sizes up to the first of width 0 (16 at most) at the bit count of
// the same index; a read leaves the transparency out when asked to, or
// when it reads the parameters alone; the probes tell icons from cursors
// and the page count is the directory's.
TEST(IcoStepsTest, TheIconAndCursorRows) {
  TLKBitmap src;
  codeckit::MakePicture(src, 16, 16);
  src.SetAlpha(2, 3, 0);
  struct Case {
    const char* Name;
    Integer Sizes;  // page sizes given before one of width 0 (16: all of them)
  };
  for (const Case& c : {Case{"two sizes, the second one pixel", 2}, Case{"sixteen sizes", 16}}) {
    SCOPED_TRACE(c.Name);
    TIOParamsVals p;
    for (Integer i = 0; i < 16; ++i) {
      p.ICO_PageSizes[i] = i < c.Sizes ? TSize{i == 1 ? 1 : 4 + i, 3 + i} : TSize{0, 5};
      p.ICO_PageBitCounts[i] = i % 2 ? 32 : 4;
    }
    if (c.Sizes < 16) p.ICO_PageSizes[c.Sizes + 1] = TSize{6, 6};  // past the first of width 0
    Progress pr;
    TMemoryStream m;
    TLKFormatJob write(LKRow_ICO, m, &src, p, pr.rec, false);
    LKRow_ICO.Write(write);
    ASSERT_FALSE(pr.Aborted());
    m.SetPosition(0);
    EXPECT_TRUE(LKRow_ICO.Probes[0].Probe(m));
    EXPECT_FALSE(LKRow_CUR.Probes[0].Probe(m));
    EXPECT_EQ(LKRow_ICO.Pages->Count(m), c.Sizes);
    const Bytes f = codeckit::BytesOf(m);
    ASSERT_EQ(Le16(&f[4]), c.Sizes);
    for (Integer i = 0; i < c.Sizes; ++i) {
      EXPECT_EQ(f[size_t(6 + 16 * i)], i == 1 ? 1 : 4 + i) << i;
      EXPECT_EQ(f[size_t(6 + 16 * i + 1)], 3 + i) << i;
      EXPECT_EQ(Le16(&f[Le32(&f[size_t(6 + 16 * i + 12)]) + 14]), i % 2 ? 32 : 4) << i;
    }
  }
  // Read back through the row: the 32-bit image (index 1 of 4 x 4) keeps
  // its transparent pixel unless the transparency is left out.
  TIOParamsVals p;
  p.ICO_PageSizes[0] = TSize{16, 16};
  p.ICO_PageBitCounts[0] = 32;
  p.ICO_PageSizes[1] = TSize{0, 0};
  Progress pr;
  TMemoryStream m;
  TLKFormatJob write(LKRow_ICO, m, &src, p, pr.rec, false);
  LKRow_ICO.Write(write);
  const Bytes icon = codeckit::BytesOf(m);
  Bytes cursor = icon;
  cursor[2] = 2;
  for (const TLKFormatRow* row : {&LKRow_ICO, &LKRow_CUR}) {
    for (const int how : {0, 1, 2}) {  // whole, transparency left out, parameters alone
      SCOPED_TRACE(::testing::Message() << row->Name << ", " << how);
      auto s = codeckit::StreamOf(row == &LKRow_ICO ? icon : cursor);
      EXPECT_TRUE(row->Probes[0].Probe(*s));
      auto other = codeckit::StreamOf(row == &LKRow_ICO ? cursor : icon);
      EXPECT_FALSE(row->Probes[0].Probe(*other));
      TLKBitmap back;
      TIOParamsVals q;
      Progress rp;
      TLKFormatJob read(*row, *s, &back, q, rp.rec, how == 2);
      read.IgnoreAlpha = how == 1;
      row->Read(read);
      ASSERT_FALSE(rp.Aborted());
      EXPECT_EQ(q.WIDTH, 16);
      // A cursor reads no 32-bit image: a blank picture, yet its mask.
      EXPECT_EQ(read.Mask != nullptr, how == 0);
      if (row == &LKRow_ICO && read.Mask) EXPECT_EQ(read.Mask->GetPixel(2, 3), 0);
      delete read.Mask;
    }
  }
}

}  // namespace ico_steps_test
