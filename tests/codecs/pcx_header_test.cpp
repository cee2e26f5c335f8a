// PCX reader on headers made byte by byte: the picture's window, the
// resolution's fallback, the fields it refuses, a file of a header alone,
// and a data length shorter than the stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/pcx/pcxfilt.h"

namespace pcxheader_test {

using codeckit::Bytes;
using codeckit::Progress;

struct Header {
  Byte Maker = 10, Encoding = 0, Bits = 8, Planes = 3;
  Word XMin = 0, YMin = 0, W = 5, H = 3, DpiX = 150, DpiY = 75;
};

void Le16(Bytes& F, size_t At, Word V) {
  F[At] = Byte(V & 255);
  F[At + 1] = Byte(V >> 8);
}

// Red, green and blue of pixel (X, Y) of the three-plane pictures.
Byte Sample(int X, int Y, int C) { return Byte(X * 40 + Y * 9 + C * 70); }

// A header and, unless HeaderOnly, the lines of a three-plane 8-bit
// picture (6 bytes a plane line), uncoded or as run-length literals.
Bytes MakePcx(const Header& H, bool HeaderOnly = false) {
  Bytes f(128, 0);
  f[0] = H.Maker, f[1] = 5, f[2] = H.Encoding, f[3] = H.Bits, f[65] = H.Planes;
  Le16(f, 4, H.XMin), Le16(f, 6, H.YMin);
  Le16(f, 8, Word(H.XMin + H.W - 1)), Le16(f, 10, Word(H.YMin + H.H - 1));
  Le16(f, 12, H.DpiX), Le16(f, 14, H.DpiY);
  Le16(f, 66, 6);
  if (HeaderOnly) return f;
  for (int y = 0; y < H.H; ++y)
    for (int c = 0; c < 3; ++c)
      for (int x = 0; x < 6; ++x) {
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
// bits or none, an encoding other than none and run-length, no plane.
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

}  // namespace pcxheader_test
