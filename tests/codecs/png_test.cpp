// PNG codec tests: the conformance suite decoded like a peer decodes it,
// corrupt files refused, our files read by peers, writer options.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "codecs/codec_kit.h"
#include "codecs/png/pngfilt.h"

namespace fs = std::filesystem;

namespace {

using codeckit::Bytes;
using codeckit::Progress;
using filekit::HaveTool;

bool ReadPng(const Bytes& Data, TLKBitmap& B, TIOParamsVals& P) {
  auto s = codeckit::StreamOf(Data);
  Progress pr;
  ReadPNGStream(s.get(), &B, P, false, pr.rec);
  return !pr.Aborted();
}

TEST(PngCodecTest, SuiteDecodesLikeThePeerAndCorruptFilesAbort) {
  const fs::path dir = fs::path(LUMERAK_TESTDATA_DIR) / "pngsuite";
  if (!fs::exists(dir) || !HaveTool("pngtopnm")) GTEST_SKIP() << "no PngSuite or pngtopnm";
  Integer compared = 0;
  std::vector<fs::path> files;
  for (const fs::path& d : {dir, dir / "interlaced"})
    for (const auto& e : fs::directory_iterator(d)) files.push_back(e.path());
  for (const fs::path& path : files) {
    const fs::directory_entry e(path);
    if (e.path().extension() != ".png") continue;
    const std::string name = e.path().filename().string();
    TLKBitmap b;
    TIOParamsVals p;
    const bool ok = ReadPng(filekit::LoadFile(e.path().string()), b, p);
    if (name[0] == 'x') {
      EXPECT_FALSE(ok) << name;
      continue;
    }
    ASSERT_TRUE(ok) << name;
    Integer w = 0, h = 0;
    Bytes peer = codeckit::PeerPNM("pngtopnm", "pngtopnm -alpha", e.path().string(), w, h);
    // pngtopnm leaves out the transparency chunks of RGB pictures (its
    // alpha is opaque throughout): their alpha is then ImageMagick's.
    bool opaque = true;
    for (size_t i = 3; i < peer.size(); i += 4) opaque = opaque && peer[i] == 255;
    if (opaque && b.GetHasAlphaChannel() && HaveTool("convert"))
      peer = codeckit::PeerPNM("pngtopnm", "sh -c 'convert \"$0\" -alpha extract -depth 8 pgm:-'",
                               e.path().string(), w, h);
    ASSERT_EQ(b.GetWidth(), w) << name;
    // Colour is compared where the peer shows the pixel; alpha where ours
    // carries it.
    Bytes ours = codeckit::RGBAOf(b);
    Bytes theirs = peer;
    for (size_t i = 3; i < theirs.size(); i += 4)
      if (!b.GetHasAlphaChannel()) theirs[i] = ours[i] = 255;
    EXPECT_EQ(codeckit::Differences(ours, theirs, 0, b.GetHasAlphaChannel()), 0) << name;
    ++compared;
  }
  EXPECT_GT(compared, 55);
}

TEST(PngCodecTest, ParametersOfTheFile) {
  const fs::path dir = fs::path(LUMERAK_TESTDATA_DIR) / "pngsuite";
  if (!fs::exists(dir)) GTEST_SKIP() << "no PngSuite";
  struct Row {
    const char* file;
    bool native;
    TLKPixelFormat fmt;
    Integer bits, samples;
    bool interlaced;
  } rows[] = {{"basn0g04.png", false, lk24RGB, 4, 1, false}, {"basn3p08.png", true, lk8p, 8, 1, false},
              {"basn3p04.png", true, lk24RGB, 4, 1, false},  {"basn0g01.png", false, lk1g, 1, 1, false},
              {"ibasn6a08.png", false, lk24RGB, 8, 4, true},  {"basn0g08.png", true, lk8g, 8, 1, false}};
  for (const Row& r : rows) {
    TLKBitmap b;
    TIOParamsVals p;
    p.ISNATIVEPIXELFORMAT = r.native;
    ASSERT_TRUE(ReadPng(filekit::LoadFile((dir / r.file).string()), b, p)) << r.file;
    EXPECT_EQ(b.GetPixelFormat(), r.fmt) << r.file;
    EXPECT_EQ(p.BITSPERSAMPLE, r.bits) << r.file;
    EXPECT_EQ(p.SAMPLESPERPIXEL, r.samples) << r.file;
    EXPECT_EQ(p.PNG_INTERLACED, r.interlaced) << r.file;
    EXPECT_EQ(p.DPIX, gDefaultDPIX) << r.file;
  }
  // The interlaced RGBA twin gives the same pixels.
  TLKBitmap a, b;
  TIOParamsVals p;
  ASSERT_TRUE(ReadPng(filekit::LoadFile((dir / "ibasn6a08.png").string()), a, p));
  ASSERT_TRUE(ReadPng(filekit::LoadFile((dir / "basn6a08.png").string()), b, p));
  EXPECT_EQ(codeckit::RGBAOf(a), codeckit::RGBAOf(b));
}

struct WriteCase {
  const char* name;
  Integer samples, bits;
  bool interlaced, mask, grey;
  int wantColourType;  // byte 25 of the file
  Integer wantDepth;   // byte 24
};

TEST(PngCodecTest, WriterKindsReadBackAndByPeers) {
  const WriteCase cases[] = {
      {"rgb", 3, 8, false, false, false, 2, 8},       {"rgb interlaced", 3, 8, true, false, false, 2, 8},
      {"rgba", 3, 8, false, true, false, 6, 8},       {"palette", 1, 8, false, false, false, 3, 8},
      {"palette 4 asked", 1, 4, false, false, false, 3, 8}, {"grey palette", 1, 8, false, false, true, 0, 8},
      {"palette with mask", 1, 8, false, true, false, 3, 8}, {"1-bit", 1, 1, false, false, false, 0, 1},
  };
  filekit::TempDir dir("lkpng_");
  for (const WriteCase& c : cases) {
    TLKBitmap src;
    codeckit::MakePicture(src, 21, 13, c.samples == 1 ? 6 : 0);
    if (c.grey)
      for (Integer y = 0; y < 13; ++y)
        for (Integer x = 0; x < 21; ++x) {
          const Byte g = Byte(x * 12);
          src.SetPixels_lk24RGB(x, y, TRGB{g, g, g});
        }
    if (c.bits == 1)
      for (Integer y = 0; y < 13; ++y)
        for (Integer x = 0; x < 21; ++x) src.SetPixels_lk24RGB(x, y, (x ^ y) & 1 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
    TLKMask mask;
    if (c.mask) {
      mask.AllocateBits(21, 13, 8);
      mask.Fill(255);
      for (Integer y = 0; y < 13; ++y) mask.SetPixel(y, y, c.samples == 1 ? 0 : 100);
      mask.SetFull(false);
    }
    TIOParamsVals p;
    p.SAMPLESPERPIXEL = c.samples;
    p.BITSPERSAMPLE = c.bits;
    p.PNG_INTERLACED = c.interlaced;
    p.DPIX = p.DPIY = 300;
    p.PNG_COMPRESSION = 5;
    p.PNG_TextKeywords.Add("Title");
    p.PNG_TextKeywords.Add("Author");
    p.PNG_TextKeywords.Add("Extra");
    p.PNG_TextStrings.Add("a picture");
    p.PNG_TextStrings.Add("us");
    Progress pr;
    TMemoryStream m;
    WritePNGStream(&m, &src, p, pr.rec, c.mask ? &mask : nullptr);
    ASSERT_FALSE(pr.Aborted()) << c.name;
    const Bytes data = codeckit::BytesOf(m);
    EXPECT_EQ(data[25], c.wantColourType) << c.name;
    EXPECT_EQ(data[24], c.wantDepth) << c.name;
    TLKBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(ReadPng(data, back, q)) << c.name;
    EXPECT_EQ(q.DPIX, 300) << c.name;
    EXPECT_EQ(q.PNG_TextKeywords.Count(), 2) << c.name;
    Bytes want = codeckit::RGBAOf(src, c.mask ? &mask : nullptr);
    if (c.mask && c.samples == 1)
      for (size_t i = 3; i < want.size(); i += 4) want[i] = want[i] == 255 ? 255 : 0;
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(back), want, 0, c.mask), 0) << c.name;
    if (!filekit::HaveImageMagick()) continue;
    filekit::SaveFile(dir / "w.png", data);
    Integer w = 0, h = 0;
    EXPECT_EQ(codeckit::Differences(codeckit::PeerRGBA(dir / "w.png", w, h), want, 0, c.mask), 0) << c.name;
    if (HaveTool("pngtopnm")) {
      Integer w2 = 0, h2 = 0;
      EXPECT_EQ(codeckit::Differences(codeckit::PeerPNM("pngtopnm", c.mask ? "pngtopnm -alpha" : "", dir / "w.png", w2, h2),
                                      want, 0, c.mask),
                0)
          << c.name;
    }
  }
}

TEST(PngCodecTest, PaletteOfSixteenBitsRaisesAndBadStreamsAbort) {
  TLKBitmap src;
  codeckit::MakePicture(src, 4, 4, 5);
  TIOParamsVals p;
  p.SAMPLESPERPIXEL = 1;
  p.BITSPERSAMPLE = 16;
  Progress pr;
  TMemoryStream m;
  EXPECT_THROW(WritePNGStream(&m, &src, p, pr.rec, nullptr), EInvalidGraphic);
  // Truncated header and a huge IHDR (65535 x 65535 from a few bytes).
  const Bytes sig = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes huge = sig;
  huge.insert(huge.end(), {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 8, 2, 0, 0, 0});
  TMemoryStream crc;
  for (const Bytes& bad : {Bytes{}, Bytes(sig.begin(), sig.begin() + 5), sig, huge}) {
    TLKBitmap b;
    TIOParamsVals q;
    EXPECT_FALSE(ReadPng(bad, b, q));
    EXPECT_TRUE(b.IsEmpty());
  }
}

// One bit per sample with three samples per pixel is what a PCX of three
// 1-bit planes or a TIFF of 1-bit RGB samples loads with; saving it as PNG
// writes the colours from a 24-bit source, reading no row past its end.
TEST(PngCodecTest, OneBitSamplesOfThreeWriteTheColours) {
  TLKBitmap src;
  codeckit::MakePicture(src, 37, 9, 8);
  for (const bool interlaced : {false, true}) {
    TIOParamsVals p;
    p.SAMPLESPERPIXEL = 3;
    p.BITSPERSAMPLE = 1;
    p.PNG_INTERLACED = interlaced;
    Progress pr;
    TMemoryStream m;
    WritePNGStream(&m, &src, p, pr.rec, nullptr);
    ASSERT_FALSE(pr.Aborted());
    const Bytes data = codeckit::BytesOf(m);
    EXPECT_EQ(data[25], 2);
    EXPECT_EQ(data[24], 8);
    TLKBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(ReadPng(data, back, q));
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(back), codeckit::RGBAOf(src), 0, false), 0);
  }
}

// One bit per pixel: a picture of two colours shows the darker black and
// the lighter white; one of a single colour keeps its brightness (an all
// white page stays white).
TEST(PngCodecTest, OneBitSavesKeepLightAndDark) {
  struct Case {
    TRGB a, b;
    bool whiteA, whiteB;
  };
  // Dark blue (blue, green, red) is darker than dark red.
  for (const Case& c : {Case{{120, 0, 0}, {0, 0, 100}, false, true}, Case{{255, 255, 255}, {255, 255, 255}, true, true},
                        Case{{10, 10, 10}, {10, 10, 10}, false, false}}) {
    TLKBitmap src;
    src.Allocate(9, 3, lk24RGB);
    for (Integer y = 0; y < 3; ++y)
      for (Integer x = 0; x < 9; ++x) src.SetPixels_lk24RGB(x, y, x < 4 ? c.a : c.b);
    TIOParamsVals p;
    p.SAMPLESPERPIXEL = 1;
    p.BITSPERSAMPLE = 1;
    Progress pr;
    TMemoryStream m;
    WritePNGStream(&m, &src, p, pr.rec, nullptr);
    ASSERT_FALSE(pr.Aborted());
    TLKBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(ReadPng(codeckit::BytesOf(m), back, q));
    EXPECT_EQ(back.GetPixels(0, 1).r, c.whiteA ? 255 : 0);
    EXPECT_EQ(back.GetPixels(8, 1).r, c.whiteB ? 255 : 0);
  }
}

// A palette picture saved with a mask keeps each opaque pixel's colour and
// writes only indices its palette holds, whatever sample size is asked.
TEST(PngCodecTest, PalettePicturesWithAMaskKeepTheirColours) {
  for (const Integer bits : {4, 8}) {
    TLKBitmap src;
    src.Allocate(40, 2, lk8p);
    for (Integer i = 0; i < 40; ++i) src.SetPalette(i, TRGB{Byte(i * 6), Byte(255 - i * 6), Byte(i * 3)});
    for (Integer x = 0; x < 40; ++x) {
      static_cast<Byte*>(src.GetScanLine(0))[x] = Byte(x);
      static_cast<Byte*>(src.GetScanLine(1))[x] = Byte(39 - x);
    }
    TLKMask mask;
    mask.AllocateBits(40, 2, 8);
    mask.Fill(255);
    mask.SetPixel(5, 0, 0);
    mask.SetFull(false);
    TIOParamsVals p;
    p.SAMPLESPERPIXEL = 1;
    p.BITSPERSAMPLE = bits;
    Progress pr;
    TMemoryStream m;
    WritePNGStream(&m, &src, p, pr.rec, &mask);
    ASSERT_FALSE(pr.Aborted()) << bits;
    TLKBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(ReadPng(codeckit::BytesOf(m), back, q)) << bits;
    ASSERT_EQ(back.GetWidth(), 40);
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 40; ++x) {
        if (y == 0 && x == 5) continue;
        const Integer i = y == 0 ? x : 39 - x;
        EXPECT_EQ(back.GetPixels(x, y), src.GetPalette(i)) << bits << " bits, pixel " << x << "," << y;
      }
  }
}

// A picture without alpha, read into a bitmap that holds an alpha channel
// from an earlier picture, leaves it without one: the old transparency must
// not hide the new picture. Colour, grey and palette files.
TEST(PngCodecTest, OpaquePicturesDropTheAlphaOfAReusedBitmap) {
  TLKBitmap src;
  codeckit::MakePicture(src, 7, 5, 6);
  TLKMask mask;
  mask.AllocateBits(7, 5, 8);
  mask.Fill(0);
  mask.SetFull(false);
  TIOParamsVals pa;
  Progress pra;
  TMemoryStream transparent;
  WritePNGStream(&transparent, &src, pa, pra.rec, &mask);
  ASSERT_FALSE(pra.Aborted());
  const struct {
    const char* Name;
    Integer Samples, Bits;
  } kinds[] = {{"colour", 3, 8}, {"palette", 1, 8}, {"black and white", 1, 1}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.Name);
    TIOParamsVals p;
    p.SAMPLESPERPIXEL = k.Samples;
    p.BITSPERSAMPLE = k.Bits;
    Progress pr;
    TMemoryStream opaque;
    WritePNGStream(&opaque, &src, p, pr.rec, nullptr);
    ASSERT_FALSE(pr.Aborted());
    TLKBitmap b;
    TIOParamsVals q;
    ASSERT_TRUE(ReadPng(codeckit::BytesOf(transparent), b, q));
    ASSERT_TRUE(b.GetHasAlphaChannel());
    ASSERT_EQ(b.GetAlpha(2, 2), 0);
    ASSERT_TRUE(ReadPng(codeckit::BytesOf(opaque), b, q));
    EXPECT_FALSE(b.GetHasAlphaChannel());
  }
}

// The resolution goes into the file in pixels per metre rounded to the
// nearest (72 dpi is 2834.6, 96 dpi 3779.5, 150 dpi 5905.5).
TEST(PngCodecTest, ResolutionIsWrittenInRoundedPixelsPerMetre) {
  const struct {
    Integer Dpi;
    DWORD Ppm;
  } rows[] = {{72, 2835}, {96, 3780}, {150, 5906}, {300, 11811}};
  auto be32 = [](const Byte* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; };
  for (const auto& r : rows) {
    TLKBitmap b;
    codeckit::MakePicture(b, 5, 3);
    TIOParamsVals p;
    p.DPIX = p.DPIY = r.Dpi;
    Progress pr;
    TMemoryStream m;
    WritePNGStream(&m, &b, p, pr.rec, nullptr);
    ASSERT_FALSE(pr.Aborted());
    const Bytes data = codeckit::BytesOf(m);
    const char tag[] = "pHYs";
    const auto at = std::search(data.begin(), data.end(), tag, tag + 4);
    ASSERT_NE(at, data.end()) << r.Dpi;
    const Byte* chunk = &*at + 4;
    EXPECT_EQ(be32(chunk), r.Ppm) << r.Dpi;
    EXPECT_EQ(be32(chunk + 4), r.Ppm) << r.Dpi;
    EXPECT_EQ(chunk[8], 1) << r.Dpi;
  }
}

}  // namespace
