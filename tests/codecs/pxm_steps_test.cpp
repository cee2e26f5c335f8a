// Portable formats and WBMP step by step on small files made here: the
// probe's token limits, header tokens, comments and parameters, the raster
// of every magic, the writer's headers and samples, and WBMP's multi-byte
// integers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/pnm/pxmfilt.h"

namespace pxm_steps_test {

using codeckit::Bytes;

Bytes Text(const std::string& S) { return Bytes(S.begin(), S.end()); }

// A file of a text header and raw raster bytes.
Bytes File(const std::string& Header, const Bytes& Raster) {
  Bytes b = Text(Header);
  b.insert(b.end(), Raster.begin(), Raster.end());
  return b;
}

struct TRead {
  TLKBitmap Bitmap;
  TIOParamsVals Params;
  bool Ok = false;
  std::vector<Integer> Reports;
  Int64 Position = 0;  // the stream's position afterwards
};

void Read(const Bytes& Data, TRead& R, bool ParamsOnly = false, bool Wbmp = false) {
  auto s = codeckit::StreamOf(Data);
  codeckit::Progress pr;
  if (Wbmp) WBMPReadStream(s.get(), &R.Bitmap, R.Params, pr.rec, ParamsOnly);
  else PXMReadStream(s.get(), &R.Bitmap, R.Params, pr.rec, ParamsOnly);
  R.Ok = !pr.Aborted();
  R.Reports = pr.reports;
  R.Position = s->Position();
}

std::string Comments(Integer N) {
  std::string s;
  for (Integer i = 0; i < N; ++i) s += "#c\n";
  return s;
}

// The probe reads at most 501 tokens for the magic and as many for the
// size, comments included, and puts the stream back.
TEST(PxmSteps, ProbeReadsAtMostItsTokens) {
  const struct {
    const char* What;
    std::string File;
    bool Is;
  } cases[] = {
      {"magic as token 501", Comments(500) + "P5 2 2 255\n", true},
      {"magic as token 502", Comments(501) + "P5 2 2 255\n", false},
      {"height as token 501 after the magic", "P5\n" + Comments(499) + "2 2 255\n", true},
      {"height as token 502 after the magic", "P5\n" + Comments(500) + "2 2 255\n", false},
      {"width 0", "P4 0 2\n", false},
      {"no height", "P4 3", false},
      {"P7", "P7 2 2 255\n", false},
  };
  for (const auto& c : cases) {
    auto s = codeckit::StreamOf(Text(c.File));
    s->SetPosition(1);
    const bool shifted = TryPXM(s.get());
    EXPECT_FALSE(shifted) << c.What;
    s->SetPosition(0);
    EXPECT_EQ(TryPXM(s.get()), c.Is) << c.What;
    EXPECT_EQ(s->Position(), 0) << c.What;
  }
}

// Header tokens between any run of separators and comments; the comments
// replace the list's lines; bits, samples, resolution and palette by magic;
// a read of the parameters alone leaves the stream at the raster.
TEST(PxmSteps, HeadersFillTheParameters) {
  const struct {
    const char* What;
    std::string Header;
    Integer W, H, Bits, Samples;
    std::vector<std::string> Comments;
  } cases[] = {
      {"P1", "P1 3 2\n", 3, 2, 1, 1, {}},
      {"P4 with comments", "P4 # one \n#two\n10 1\n", 10, 1, 1, 1, {"one", "two"}},
      {"P2 with runs of separators", "P2\n\n2  1\r\n\t255\n", 2, 1, 8, 1, {}},
      {"P3", "P3 2 1 # max\n100\n", 2, 1, 8, 3, {"max"}},
      {"P5", "P5 4 3 15\n", 4, 3, 8, 1, {}},
      {"P6", "P6 1 1 255\n", 1, 1, 8, 3, {}},
      {"P6 of 16 bits", "P6 1 1 256\n", 1, 1, 16, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TRead r;
    r.Params.PXM_CommentLines.Add("left from before");
    r.Params.SetColorMapCount(4);
    r.Params.DPIX = r.Params.DPIY = 1;
    Read(Text(c.Header + "0 1 2 3 4 5 6 7 8 9 10 11"), r, true);
    EXPECT_TRUE(r.Ok);
    EXPECT_TRUE(r.Bitmap.IsEmpty());
    EXPECT_EQ(r.Position, Int64(c.Header.size()));
    EXPECT_EQ(r.Params.WIDTH, c.W);
    EXPECT_EQ(r.Params.HEIGHT, c.H);
    EXPECT_EQ(r.Params.BITSPERSAMPLE, c.Bits);
    EXPECT_EQ(r.Params.SAMPLESPERPIXEL, c.Samples);
    EXPECT_EQ(r.Params.DPIX, gDefaultDPIX);
    EXPECT_EQ(r.Params.DPIY, gDefaultDPIY);
    EXPECT_EQ(r.Params.COLORMAPCOUNT, 0);
    std::vector<std::string> got;
    for (Integer i = 0; i < r.Params.PXM_CommentLines.Count(); ++i) got.push_back(r.Params.PXM_CommentLines.Strings(i));
    EXPECT_EQ(got, c.Comments);
  }
}

// The header's size and maximum at and just past their bounds: a size of
// at least 1 and at most 2^31 - 1 each way, a maximum of 1 to 65535.
TEST(PxmSteps, HeaderBoundsOfTheSizeAndTheMaximum) {
  const struct {
    const char* What;
    std::string Header;
    bool Ok;
  } cases[] = {
      {"width 0", "P5 0 1 255\n", false},
      {"height 0", "P5 1 0 255\n", false},
      {"width and height 0", "P5 0 0 255\n", false},
      {"width 2^31 - 1", "P5 2147483647 1 255\n", true},
      {"width 2^31", "P5 2147483648 1 255\n", false},
      {"height 2^31 - 1", "P5 1 2147483647 255\n", true},
      {"height 2^31", "P5 1 2147483648 255\n", false},
      {"maximum 1", "P2 1 1 1\n", true},
      {"maximum 0", "P2 1 1 0\n", false},
      {"maximum 65535", "P5 1 1 65535\n", true},
      {"maximum 65536", "P5 1 1 65536\n", false},
      {"bits with no height", "P4 3\n", false},
  };
  for (const auto& c : cases) {
    TRead r;
    Read(Text(c.Header), r, true);
    EXPECT_EQ(r.Ok, c.Ok) << c.What;
  }
}

// The raster of each magic: plain bits with other characters and comments,
// plain samples (a comment among them a sample of 0) scaled to the maximum,
// raw bits of rows longer than a byte, 16-bit grey and colour samples
// (kept whole in the native format), and progress after each row.
TEST(PxmSteps, RastersOfEveryMagic) {
  {
    TRead r;
    Read(Text("P1 4 2\n1x0# 1 1\n01\n0\r\n011"), r);
    ASSERT_TRUE(r.Ok);
    ASSERT_EQ(r.Bitmap.GetPixelFormat(), lk1g);
    const bool want[8] = {false, true, true, false, true, true, false, false};
    for (Integer i = 0; i < 8; ++i) EXPECT_EQ(r.Bitmap.GetPixels_lk1g(i % 4, i / 4), want[i]) << i;
    EXPECT_EQ(r.Reports, (std::vector<Integer>{50, 100}));
  }
  {
    TRead r;
    Read(Text("P2 3 1 255\n7 # c\n9"), r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{7, 7, 7}));
    EXPECT_EQ(r.Bitmap.GetPixels(1, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(r.Bitmap.GetPixels(2, 0), (TRGB{9, 9, 9}));
  }
  {
    TRead r;
    Read(Text("P3 2 1 100 100 50 0 0 0 200"), r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{0, 127, 255}));
    EXPECT_EQ(r.Bitmap.GetPixels(1, 0), (TRGB{255, 0, 0}));  // past the maximum: the maximum
  }
  {
    const Bytes f = File("P4 10 2\n", {0xA5, 0x40, 0xFF, 0xC0});
    TRead r;
    Read(f, r);
    ASSERT_TRUE(r.Ok);
    for (Integer x = 0; x < 10; ++x) {
      const bool black = ((x < 8 ? 0xA5 : 0x40) >> (7 - (x & 7))) & 1;
      EXPECT_EQ(r.Bitmap.GetPixels_lk1g(x, 0), !black) << x;
      EXPECT_FALSE(r.Bitmap.GetPixels_lk1g(x, 1)) << x;
    }
    EXPECT_EQ(r.Reports, (std::vector<Integer>{50, 100}));
  }
  {
    const Bytes f = File("P5 2 1 1000\n", {0x03, 0xE8, 0x01, 0xF4});
    TRead r;
    Read(f, r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(r.Bitmap.GetPixels(1, 0), (TRGB{127, 127, 127}));
  }
  for (const bool native : {false, true}) {
    SCOPED_TRACE(native ? "P6 16 bits, native" : "P6 16 bits");
    const Bytes f = File("P6 2 1 1023\n", {0x03, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x01, 0xFF, 0x04, 0x00});
    TRead r;
    r.Params.ISNATIVEPIXELFORMAT = native;
    Read(f, r);
    ASSERT_TRUE(r.Ok);
    if (native) {
      ASSERT_EQ(r.Bitmap.GetPixelFormat(), lk48RGB);
      const TRGB48* p = static_cast<const TRGB48*>(r.Bitmap.GetScanLine(0));
      EXPECT_EQ(p[0].r, 65535);
      EXPECT_EQ(p[0].g, 0);
      EXPECT_EQ(p[0].b, 512 * 65535 / 1023);
      EXPECT_EQ(p[1].g, 511 * 65535 / 1023);
      EXPECT_EQ(p[1].b, 65535);  // past the maximum: the maximum
    } else {
      ASSERT_EQ(r.Bitmap.GetPixelFormat(), lk24RGB);
      EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{Byte(512 * 255 / 1023), 0, 255}));
      EXPECT_EQ(r.Bitmap.GetPixels(1, 0), (TRGB{255, Byte(511 * 255 / 1023), 0}));
    }
  }
  {
    // Samples of 16 bits from a maximum of 256; 8-bit colour scaled.
    const Bytes f = File("P6 1 1 256\n", {0x01, 0x00, 0x00, 0x80, 0x00, 0x00});
    TRead r;
    Read(f, r);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{0, 127, 255}));
    const Bytes g = File("P6 2 1 15\n", {15, 0, 7, 0, 15, 0});
    TRead q;
    Read(g, q);
    ASSERT_TRUE(q.Ok);
    EXPECT_EQ(q.Bitmap.GetPixels(0, 0), (TRGB{119, 0, 255}));
    EXPECT_EQ(q.Bitmap.GetPixels(1, 0), (TRGB{0, 255, 0}));
  }
  {
    // Data ending inside a row, or where a row begins: what the data does
    // not reach is black, in every magic.
    struct Cut {
      const char* What;
      Bytes File;
      TRGB Missing[2];  // pixels (1, 0) and (0, 1)
    };
    const TRGB black{0, 0, 0}, grey1{1, 1, 1};
    const Cut cuts[] = {
        {"P2 inside the first row", File("P2 2 2 255\n", Text("1")), {black, black}},
        {"P3 inside the first row", File("P3 2 2 255\n", Text("1 1 1")), {black, black}},
        {"P5 inside the second row", File("P5 2 2 255\n", {1, 1, 1}), {grey1, grey1}},
        {"P5 at the second row", File("P5 2 2 255\n", {1, 1}), {grey1, black}},
        {"P6 at the second row", File("P6 2 2 255\n", {1, 1, 1, 1, 1, 1}), {grey1, black}},
    };
    for (const Cut& c : cuts) {
      SCOPED_TRACE(c.What);
      TRead r;
      Read(c.File, r);
      EXPECT_FALSE(r.Ok);
      ASSERT_EQ(r.Bitmap.GetHeight(), 2);
      EXPECT_EQ(r.Bitmap.GetPixels(1, 0), c.Missing[0]);
      EXPECT_EQ(r.Bitmap.GetPixels(0, 1), c.Missing[1]);
      EXPECT_EQ(r.Bitmap.GetPixels(1, 1), black);
    }
    for (const Bytes& raster : {Bytes{0x00}, Bytes{0x00, 0x00}}) {
      SCOPED_TRACE(raster.size());
      TRead r;
      Read(File("P4 16 2\n", raster), r);
      EXPECT_FALSE(r.Ok);
      ASSERT_EQ(r.Bitmap.GetHeight(), 2);
      EXPECT_TRUE(r.Bitmap.GetPixels_lk1g(0, 0));
      EXPECT_FALSE(r.Bitmap.GetPixels_lk1g(8, 0) && raster.size() == 1);
      EXPECT_FALSE(r.Bitmap.GetPixels_lk1g(0, 1));
    }
  }
  {
    // Raw colour at maximum 255 reads unscaled; the data ends in the
    // second of four rows: the rows begun are kept, the rest is zero.
    const Bytes f = File("P6 1 4 255\n", {10, 20, 30, 40});
    TRead r;
    Read(f, r);
    EXPECT_FALSE(r.Ok);
    ASSERT_EQ(r.Bitmap.GetHeight(), 4);
    EXPECT_EQ(r.Bitmap.GetPixels(0, 0), (TRGB{30, 20, 10}));
    EXPECT_EQ(r.Bitmap.GetPixels(0, 1), (TRGB{0, 0, 40}));
    EXPECT_EQ(r.Bitmap.GetPixels(0, 3), (TRGB{0, 0, 0}));
  }
}

// The writer's header and samples for each case, comments (a line holding
// a line break goes out as two), and progress after each row.
TEST(PxmSteps, WrittenHeadersAndSamples) {
  TLKBitmap colour(2, 2, lk24RGB);
  colour.SetPixels_lk24RGB(0, 0, TRGB{1, 2, 3});
  colour.SetPixels_lk24RGB(1, 0, TRGB{4, 5, 6});
  TLKBitmap deep(2, 2, lk48RGB);
  static_cast<TRGB48*>(deep.GetScanLine(0))[0] = TRGB48{0x1234, 0x5678, 0x9ABC};
  TLKBitmap bits(10, 2, lk1g), pair(10, 1, lk24RGB);
  static_cast<Byte*>(bits.GetScanLine(0))[0] = 0x5A;
  for (Integer x = 0; x < 10; ++x) pair.SetPixels_lk24RGB(x, 0, x % 2 ? TRGB{0, 0, 0} : TRGB{255, 255, 255});
  struct Case {
    const char* What;
    TLKBitmap* Bitmap;
    Integer Bits, Samples;
    std::string Header;
    Bytes First;  // the first raster bytes
  };
  const Case cases[] = {
      {"bilevel", &bits, 8, 3, "P4 \n# one\n\n# two\n\n# three\n10 2\n", {0xA5}},
      {"one bit asked", &pair, 1, 1, "P4 \n# one\n\n# two\n\n# three\n10 1\n", {0x55}},
      {"grey", &colour, 8, 1, "P5 \n# one\n\n# two\n\n# three\n2 2 255\n", {}},
      {"16-bit from 24", &colour, 16, 3, "P6 \n# one\n\n# two\n\n# three\n2 2 65535\n",
       {3, 3, 2, 2, 1, 1, 6, 6, 5, 5, 4, 4}},
      {"48-bit", &deep, 8, 3, "P6 \n# one\n\n# two\n\n# three\n2 2 65535\n", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
      {"24-bit", &colour, 8, 3, "P6 \n# one\n\n# two\n\n# three\n2 2 255\n", {3, 2, 1, 6, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TIOParamsVals p;
    p.BITSPERSAMPLE = c.Bits;
    p.SAMPLESPERPIXEL = c.Samples;
    p.PXM_CommentLines.Add("one");
    p.PXM_CommentLines.Add("two\nthree");
    codeckit::Progress pr;
    TMemoryStream m;
    PXMWriteStream(&m, c.Bitmap, p, pr.rec);
    ASSERT_FALSE(pr.Aborted());
    const Bytes out = codeckit::BytesOf(m);
    ASSERT_GE(out.size(), c.Header.size() + c.First.size());
    EXPECT_EQ(std::string(out.begin(), out.begin() + Int64(c.Header.size())), c.Header);
    EXPECT_EQ(Bytes(out.begin() + Int64(c.Header.size()), out.begin() + Int64(c.Header.size() + c.First.size())),
              c.First);
    const Integer h = c.Bitmap->GetHeight(), w = c.Bitmap->GetWidth();
    const Integer row = c.Header[1] == '4' ? (w + 7) / 8 : c.Header[1] == '5' ? w : c.Header.find("65535") != std::string::npos ? w * 6 : w * 3;
    EXPECT_EQ(out.size(), c.Header.size() + size_t(h * row));
    EXPECT_EQ(pr.reports, (h == 2 ? std::vector<Integer>{50, 100} : std::vector<Integer>{100}));
    // And the comments read back as three lines.
    TRead r;
    Read(out, r, true);
    EXPECT_EQ(r.Params.PXM_CommentLines.Count(), 3);
  }
}

// WBMP: multi-byte integers of up to four bytes, the header's parameters,
// rows and progress, cut data, and the writer's bytes (bits past the width
// cleared).
TEST(PxmSteps, WbmpIntegersRowsAndBytes) {
  {
    TRead r;
    r.Params.SetColorMapCount(2);
    Read({0, 0, 0x81, 0x80, 0x00, 0x02}, r, true, true);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Params.WIDTH, 16384);
    EXPECT_EQ(r.Params.HEIGHT, 2);
    EXPECT_EQ(r.Params.BITSPERSAMPLE, 1);
    EXPECT_EQ(r.Params.SAMPLESPERPIXEL, 1);
    EXPECT_EQ(r.Params.DPIX, gDefaultDPIX);
    EXPECT_EQ(r.Params.DPIY, gDefaultDPIY);
    EXPECT_EQ(r.Params.COLORMAPCOUNT, 0);
  }
  {
    // A width of four bytes, all marked as continued: the fifth byte is
    // the height.
    TRead r;
    Read({0, 0, 0x80, 0x80, 0x80, 0x89, 0x02, 0xA5, 0x40, 0xFF, 0xC0}, r, false, true);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Params.WIDTH, 9);
    EXPECT_EQ(r.Params.HEIGHT, 2);
    EXPECT_EQ(r.Reports, (std::vector<Integer>{0, 50}));
    for (Integer x = 0; x < 9; ++x) {
      const bool set = ((x < 8 ? 0xA5 : 0x40) >> (7 - (x & 7))) & 1;
      EXPECT_EQ(r.Bitmap.GetPixels_lk1g(x, 0), set) << x;
      EXPECT_TRUE(r.Bitmap.GetPixels_lk1g(x, 1)) << x;
    }
  }
  for (const Bytes& bad : {Bytes{1, 0, 2, 2}, Bytes{0, 1, 2, 2}, Bytes{0, 0, 0, 2}, Bytes{0, 0, 2, 0}}) {
    TRead r;
    Read(bad, r, true, true);
    EXPECT_FALSE(r.Ok);
  }
  {
    TRead r;
    Read({0, 0, 8, 3, 0xAA, 0x55}, r, false, true);
    EXPECT_FALSE(r.Ok);
    ASSERT_EQ(r.Bitmap.GetHeight(), 3);
    EXPECT_TRUE(r.Bitmap.GetPixels_lk1g(0, 0));
    EXPECT_TRUE(r.Bitmap.GetPixels_lk1g(1, 1));
    EXPECT_FALSE(r.Bitmap.GetPixels_lk1g(0, 2));
  }
  {
    TLKBitmap b(9, 2, lk1g);
    static_cast<Byte*>(b.GetScanLine(0))[0] = 0x81;
    static_cast<Byte*>(b.GetScanLine(0))[1] = 0xFF;
    static_cast<Byte*>(b.GetScanLine(1))[0] = 0x00;
    static_cast<Byte*>(b.GetScanLine(1))[1] = 0x7F;
    TIOParamsVals p;
    codeckit::Progress pr;
    TMemoryStream m;
    WBMPWriteStream(&m, &b, p, pr.rec);
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(codeckit::BytesOf(m), (Bytes{0, 0, 9, 2, 0x81, 0x80, 0x00, 0x00}));
    EXPECT_EQ(pr.reports, (std::vector<Integer>{0, 50}));
  }
  {
    // The longer side is brought to 255, the other in proportion.
    TLKBitmap b(300, 100, lk1g), tall(20, 600, lk1g), just(256, 10, lk1g), high(10, 256, lk1g);
    for (TLKBitmap* src : {&b, &tall, &just, &high}) {
      TIOParamsVals p;
      codeckit::Progress pr;
      TMemoryStream m;
      WBMPWriteStream(&m, src, p, pr.rec);
      TRead r;
      Read(codeckit::BytesOf(m), r, true, true);
      EXPECT_EQ(r.Params.WIDTH, src == &tall ? 8 : src == &high ? 9 : 255);
      EXPECT_EQ(r.Params.HEIGHT, src == &b ? 85 : src == &just ? 9 : 255);
    }
  }
}

}  // namespace pxm_steps_test
