// PCX reader on headers made byte by byte: the picture's window, the
// resolution's fallback, the fields it refuses, a file of a header alone,
// and a data length shorter than the stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/pcx/pcxfilt.h"
#include "core/lkabort.h"

namespace pcxheader_test {

using codeckit::Bytes;
using codeckit::Progress;

struct Header {
  Byte Maker = 10, Encoding = 0, Bits = 8, Planes = 3;
  Word XMin = 0, YMin = 0, W = 5, H = 3, DpiX = 150, DpiY = 75;
  Word Bpl = 6;  // bytes a plane line
};

void Le16(Bytes& F, size_t At, Word V) {
  F[At] = Byte(V & 255);
  F[At + 1] = Byte(V >> 8);
}

// Red, green and blue of pixel (X, Y) of the three-plane pictures.
Byte Sample(int X, int Y, int C) { return Byte(X * 40 + Y * 9 + C * 70); }

// A header and, unless HeaderOnly, the lines of a three-plane 8-bit
// picture, uncoded or as run-length literals.
Bytes MakePcx(const Header& H, bool HeaderOnly = false) {
  Bytes f(128, 0);
  f[0] = H.Maker, f[1] = 5, f[2] = H.Encoding, f[3] = H.Bits, f[65] = H.Planes;
  Le16(f, 4, H.XMin), Le16(f, 6, H.YMin);
  Le16(f, 8, Word(H.XMin + H.W - 1)), Le16(f, 10, Word(H.YMin + H.H - 1));
  Le16(f, 12, H.DpiX), Le16(f, 14, H.DpiY);
  Le16(f, 66, H.Bpl);
  if (HeaderOnly) return f;
  for (int y = 0; y < H.H; ++y)
    for (int c = 0; c < 3; ++c)
      for (int x = 0; x < H.Bpl; ++x) {
        const Byte v = x < H.W ? Sample(x, y, c) : 0;
        if (H.Encoding == 1 && v >= 192) f.push_back(0xC1);
        f.push_back(v);
      }
  return f;
}

struct Read {
  TLKBitmap B;
  TIOParamsVals P;
  bool Aborted = false;
  Read(const Bytes& F, bool ParamsOnly = false, Int64 Length = -1) {
    Progress pr;
    auto s = codeckit::StreamOf(F);
    ReadPcxStream(s.get(), &B, P, Length < 0 ? Int64(F.size()) : Length, pr.rec, ParamsOnly);
    Aborted = pr.Aborted();
  }
};

// The picture's size is its window, wherever the window starts; the
// header's resolution is taken unless either value is 0, which gives the
// defaults in both; a header alone gives its fields.
TEST(PcxHeaderTest, WindowAndResolutionOfTheHeader) {
  Header h;
  h.XMin = 3, h.YMin = 2;
  Read r(MakePcx(h));
  ASSERT_FALSE(r.Aborted);
  EXPECT_EQ(r.P.WIDTH, 5);
  EXPECT_EQ(r.P.HEIGHT, 3);
  ASSERT_EQ(r.B.GetWidth(), 5);
  ASSERT_EQ(r.B.GetHeight(), 3);
  Integer wrong = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) wrong += !(r.B.GetPixels(x, y) == TRGB{Sample(x, y, 2), Sample(x, y, 1), Sample(x, y, 0)});
  EXPECT_EQ(wrong, 0);

  struct Case {
    Word X, Y;
    Integer WantX, WantY;
  } cases[] = {{150, 75, 150, 75}, {1, 2, 1, 2}, {0, 300, gDefaultDPIX, gDefaultDPIY}, {300, 0, gDefaultDPIX, gDefaultDPIY}};
  for (const Case& c : cases) {
    Header d;
    d.DpiX = c.X, d.DpiY = c.Y;
    Read q(MakePcx(d), true);
    EXPECT_FALSE(q.Aborted);
    EXPECT_EQ(q.P.DPIX, c.WantX) << c.X << "," << c.Y;
    EXPECT_EQ(q.P.DPIY, c.WantY) << c.X << "," << c.Y;
  }

  Read alone(MakePcx(h, true), true);
  EXPECT_FALSE(alone.Aborted);
  EXPECT_EQ(alone.P.WIDTH, 5);
  EXPECT_EQ(alone.P.SAMPLESPERPIXEL, 3);
}

// Each field out of its range alone is refused: another maker, more than 8
// bits or none, an encoding other than none and run-length, no plane, and
// for the picture lines of no bytes.
TEST(PcxHeaderTest, FieldsOutOfRangeAreRefused) {
  struct Case {
    const char* Name;
    void (*Spoil)(Header&);
  } cases[] = {
      {"maker 11", [](Header& h) { h.Maker = 11; }},  {"9 bits", [](Header& h) { h.Bits = 9; }},
      {"no bits", [](Header& h) { h.Bits = 0; }},     {"encoding 2", [](Header& h) { h.Encoding = 2; }},
      {"no plane", [](Header& h) { h.Planes = 0; }},
  };
  for (const Case& c : cases)
    for (const bool paramsOnly : {true, false}) {
      Header h;
      c.Spoil(h);
      Read r(MakePcx(h), paramsOnly);
      EXPECT_TRUE(r.Aborted) << c.Name;
    }
  // Lines of no bytes give no picture; a picture of one pixel in a line of
  // one byte reads.
  Header none;
  none.Bpl = 0;
  EXPECT_TRUE(Read(MakePcx(none)).Aborted);
  Header one;
  one.W = one.H = one.Bpl = 1;
  Read r(MakePcx(one));
  EXPECT_FALSE(r.Aborted);
  ASSERT_EQ(r.B.GetWidth(), 1);
  EXPECT_EQ(r.B.GetPixels(0, 0), (TRGB{Sample(0, 0, 2), Sample(0, 0, 1), Sample(0, 0, 0)}));
}

// The data length bounds what is read: a picture whose lines need more
// than it gives is cut there, even when the stream goes on past it.
TEST(PcxHeaderTest, DataLengthBoundsTheRead) {
  Header h;
  h.Encoding = 1;
  const Bytes whole = MakePcx(h);
  Bytes twice = whole;
  twice.insert(twice.end(), whole.begin(), whole.end());
  Read r(twice, false, Int64(whole.size()) - 4);  // the end of the last line missing
  EXPECT_TRUE(r.Aborted);
  ASSERT_EQ(r.B.GetHeight(), 3);
  Integer wrong = 0;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) wrong += !(r.B.GetPixels(x, y) == TRGB{Sample(x, y, 2), Sample(x, y, 1), Sample(x, y, 0)});
  EXPECT_EQ(wrong, 0);
}

// The file's version, coding and palette come to the parameters: 256
// entries from the end of the data for 8 bits in one plane, 2, 4 or 16
// header entries for fewer bits, 16 for four planes of one bit (read as 4
// bits in one sample), none for three planes. Reading only the parameters
// leaves the bitmap as it was.
TEST(PcxHeaderTest, VersionCodingAndPaletteOfTheFile) {
  struct Case {
    const char* Name;
    Byte Version, Encoding, Bits, Planes;
    Integer WantBits, WantSamples, Entries;  // Entries 256: the palette at the end
  } cases[] = {
      {"8 bits", 5, 1, 8, 1, 8, 1, 256},      {"4 bits", 2, 1, 4, 1, 4, 1, 16},
      {"2 bits", 5, 0, 2, 1, 2, 1, 4},        {"1 bit", 3, 1, 1, 1, 1, 1, 2},
      {"four 1-bit planes", 5, 1, 1, 4, 4, 1, 16}, {"three 8-bit planes", 5, 0, 8, 3, 8, 3, 0},
  };
  auto entry = [](int I, int C) { return Byte(I * 3 + C * 50); };  // red, green, blue of entry I
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes f(128, 0);
    f[0] = 10, f[1] = c.Version, f[2] = c.Encoding, f[3] = c.Bits, f[65] = c.Planes;
    Le16(f, 8, 9), Le16(f, 10, 9), Le16(f, 66, 10);
    for (int i = 0; i < 16; ++i)
      for (int k = 0; k < 3; ++k) f[size_t(16 + i * 3 + k)] = entry(i, k);
    f.insert(f.end(), 40, 0);
    if (c.Entries == 256) {
      f.push_back(12);
      for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) f.push_back(entry(i, k));
    }
    TLKBitmap b;
    b.Allocate(2, 2, lk24RGB);
    Progress pr;
    TIOParamsVals p;
    auto st = codeckit::StreamOf(f);
    ReadPcxStream(st.get(), &b, p, Int64(f.size()), pr.rec, true);
    EXPECT_FALSE(pr.Aborted());
    EXPECT_EQ(b.GetWidth(), 2);
    EXPECT_EQ(p.PCX_VERSION, c.Version);
    EXPECT_EQ(p.PCX_COMPRESSION, c.Encoding ? ioPCX_RLE : ioPCX_UNCOMPRESSED);
    EXPECT_EQ(p.BITSPERSAMPLE, c.WantBits);
    EXPECT_EQ(p.SAMPLESPERPIXEL, c.WantSamples);
    ASSERT_EQ(p.COLORMAPCOUNT, c.Entries);
    for (int i = 0; i < c.Entries; ++i) EXPECT_EQ(p.ColorMap[size_t(i)], (TRGB{entry(i, 2), entry(i, 1), entry(i, 0)})) << i;
  }
}

// An 8-bit picture of one plane whose data does not end in a marked
// palette reads every row and says the palette is missing.
TEST(PcxHeaderTest, UnmarkedPaletteReadsTheRowsAndSaysSo) {
  Bytes f(128, 0);
  f[0] = 10, f[1] = 5, f[3] = 8, f[65] = 1;
  Le16(f, 8, 99), Le16(f, 10, 9), Le16(f, 66, 100);
  for (int i = 0; i < 1000; ++i) f.push_back(Byte(i % 7 + 1));
  TLKBitmap b;
  Progress pr;
  TLKAbortNote note;
  pr.rec.AbortNote = &note;
  TIOParamsVals p;
  auto st = codeckit::StreamOf(f);
  ReadPcxStream(st.get(), &b, p, Int64(f.size()), pr.rec, false);
  EXPECT_TRUE(pr.Aborted());
  EXPECT_NE(note.Get().find("palette"), String::npos) << note.Get();
  ASSERT_EQ(b.GetHeight(), 10);
}

// Two bits a pixel in one plane read through the header's first four
// entries; progress goes by rows, from 0.
TEST(PcxHeaderTest, TwoBitPixelsReadThroughTheHeaderPalette) {
  Bytes f(128, 0);
  f[0] = 10, f[1] = 5, f[3] = 2, f[65] = 1;
  Le16(f, 8, 6), Le16(f, 10, 3), Le16(f, 66, 2);  // 7 x 4 pixels, two bytes a line
  auto entry = [](int I) { return TRGB{Byte(I * 60 + 10), Byte(200 - I * 50), Byte(I * 20 + 5)}; };
  for (int i = 0; i < 4; ++i) {
    const TRGB e = entry(i);
    f[size_t(16 + i * 3)] = e.r, f[size_t(17 + i * 3)] = e.g, f[size_t(18 + i * 3)] = e.b;
  }
  auto index = [](int X, int Y) { return (X + Y * 3) % 4; };
  for (int y = 0; y < 4; ++y)
    for (int byte = 0; byte < 2; ++byte) {
      Byte v = 0;
      for (int k = 0; k < 4; ++k) v = Byte(v << 2 | (byte * 4 + k < 7 ? index(byte * 4 + k, y) : 0));
      f.push_back(v);
    }
  TLKBitmap b;
  Progress pr;
  TIOParamsVals p;
  auto st = codeckit::StreamOf(f);
  ReadPcxStream(st.get(), &b, p, Int64(f.size()), pr.rec, false);
  ASSERT_FALSE(pr.Aborted());
  ASSERT_EQ(b.GetWidth(), 7);
  Integer wrong = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) wrong += !(b.GetPixels(x, y) == entry(index(x, y)));
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pr.reports, (std::vector<Integer>{0, 25, 50, 75}));
}

// Lines shorter than the picture's width leave the pixels past them black,
// whatever the bitmap held before.
TEST(PcxHeaderTest, PixelsPastShortLinesAreBlack) {
  Header h;
  h.Bpl = 4;  // four of the five pixels
  TLKBitmap b;
  b.Allocate(5, 3, lk24RGB);
  b.Fill(0x5A5A5A);
  Progress pr;
  TIOParamsVals p;
  const Bytes f = MakePcx(h);
  auto st = codeckit::StreamOf(f);
  ReadPcxStream(st.get(), &b, p, Int64(f.size()), pr.rec, false);
  ASSERT_FALSE(pr.Aborted());
  ASSERT_EQ(b.GetWidth(), 5);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(b.GetPixels(3, y), (TRGB{Sample(3, y, 2), Sample(3, y, 1), Sample(3, y, 0)})) << y;
    EXPECT_EQ(b.GetPixels(4, y), (TRGB{0, 0, 0})) << y;
  }
}

// Uncoded lines that the data cannot hold are refused before anything is
// allocated.
TEST(PcxHeaderTest, UncodedDataTooShortIsRefusedUnallocated) {
  const Bytes whole = MakePcx(Header{});
  const Bytes cut(whole.begin(), whole.end() - 20);
  TLKBitmap b;
  Progress pr;
  TIOParamsVals p;
  auto st = codeckit::StreamOf(cut);
  ReadPcxStream(st.get(), &b, p, Int64(cut.size()), pr.rec, false);
  EXPECT_TRUE(pr.Aborted());
  EXPECT_TRUE(b.IsEmpty());
}

}  // namespace pcxheader_test
