// The JPEG 2000 bridge: probes, lossless round trips in both forms, the
// pictures OpenJPEG's own tools write (12-bit grey, subsampled, colour),
// what those tools decode from our files, rate and progression options,
// and damaged input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/jp2/j2kfilt.h"
#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "platform/byteorder.h"
#include "platform/pixelbits.h"
#include "tests/codecs/codec_kit.h"
#include "tests/common/j2k_builder.h"
#include "tests/common/peak_kit.h"

using namespace codeckit;

namespace {

Bytes Write(TLKBitmap& B, TIOParamsVals& P, Integer Format) {
  Progress pr;
  TMemoryStream ms;
  J2KWriteStream(&ms, &B, P, pr.rec, Format);
  EXPECT_FALSE(pr.Aborted());
  return BytesOf(ms);
}

bool Jp2Read(const Bytes& File, TLKBitmap& B, TIOParamsVals& P) {
  Progress pr;
  auto s = StreamOf(File);
  J2KReadStream(s.get(), &B, P, pr.rec, false);
  return !pr.Aborted();
}

// Lossless 8-bit samples.
void Lossless(TIOParamsVals& P) { P.BITSPERSAMPLE = 8; }

TEST(JPEG2000, ProbesTellFilesFromCodeStreams) {
  TLKBitmap b;
  MakePicture(b, 20, 10);
  TIOParamsVals p;
  Lossless(p);
  const Bytes jp2 = Write(b, p, 0), j2k = Write(b, p, 1);
  auto s1 = StreamOf(jp2), s2 = StreamOf(j2k);
  s1->SetPosition(0);
  EXPECT_TRUE(J2KTryStreamJP2(s1.get()));
  EXPECT_FALSE(J2KTryStreamJ2K(s1.get()));
  EXPECT_EQ(s1->Position(), 0);
  EXPECT_TRUE(J2KTryStreamJ2K(s2.get()));
  EXPECT_FALSE(J2KTryStreamJP2(s2.get()));
  auto s3 = StreamOf(Bytes{0xFF, 0x4F, 0xFF});
  EXPECT_FALSE(J2KTryStreamJ2K(s3.get()));
}

TEST(JPEG2000, BothFormsRoundTripLosslessly) {
  TLKBitmap b;
  MakePicture(b, 37, 23);
  for (Integer format : {0, 1}) {
    TIOParamsVals p;
  Lossless(p);
    const Bytes file = Write(b, p, format);
    TLKBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(Jp2Read(file, back, q)) << format;
    EXPECT_EQ(back.GetPixelFormat(), lk24RGB);
    EXPECT_EQ(q.BITSPERSAMPLE, 8);
    EXPECT_EQ(q.SAMPLESPERPIXEL, 3);
    EXPECT_EQ(q.WIDTH, 37);
    EXPECT_EQ(q.HEIGHT, 23);
    EXPECT_EQ(Differences(RGBAOf(b), RGBAOf(back), 0, false), 0) << format;
  }
}

TEST(JPEG2000, OneBitPicturesStayOneBitAndGreyUsesTheWeights) {
  TLKBitmap b;
  b.Allocate(19, 7, lk1g);
  for (Integer y = 0; y < 7; ++y)
    for (Integer x = 0; x < 19; ++x) b.SetPixels_lk1g(x, y, (x + y) % 3 == 0);
  TIOParamsVals p;
  p.BITSPERSAMPLE = 8;
  p.J2000_COLORSPACE = ioJ2000_RGB;
  const Bytes file = Write(b, p, 1);
  EXPECT_EQ(p.BITSPERSAMPLE, 1);
  EXPECT_EQ(p.J2000_COLORSPACE, ioJ2000_GRAYLEV);
  TLKBitmap back;
  TIOParamsVals q;
  ASSERT_TRUE(Jp2Read(file, back, q));
  EXPECT_EQ(back.GetPixelFormat(), lk1g);
  for (Integer y = 0; y < 7; ++y)
    for (Integer x = 0; x < 19; ++x) EXPECT_EQ(back.GetPixels_lk1g(x, y), (x + y) % 3 == 0);

  // A grey save of a colour picture: (R*21 + G*71 + B*8) / 100.
  TLKBitmap c;
  c.Allocate(2, 1, lk24RGB);
  auto* px = static_cast<Byte*>(c.GetScanLine(0));
  const Byte bgr[6] = {10, 200, 30, 255, 0, 0};
  std::copy(bgr, bgr + 6, px);
  TIOParamsVals g;
  Lossless(g);
  g.J2000_COLORSPACE = ioJ2000_GRAYLEV;
  TLKBitmap grey;
  TIOParamsVals gq;
  ASSERT_TRUE(Jp2Read(Write(c, g, 0), grey, gq));
  EXPECT_EQ(gq.SAMPLESPERPIXEL, 1);
  const auto* out = static_cast<const Byte*>(grey.GetScanLine(0));
  EXPECT_EQ(out[0], (30 * 21 + 200 * 71 + 10 * 8) / 100);
  EXPECT_EQ(out[3], (255 * 8) / 100);
}

TEST(JPEG2000, OptionsAndTables) {
  TIOParamsVals p;
  p.J2000_RATE = 0.05;
  p.J2000_SCALABLEBY = ioJ2000_Resolution;
  EXPECT_EQ(J2KOptionText(p), "rate=0.05 prg=rlcp");
  p.J2000_RATE = 1;
  p.J2000_SCALABLEBY = ioJ2000_Rate;
  EXPECT_EQ(J2KOptionText(p), "rate=1 prg=lrcp");
  const TJ2KYCbCrTables& t = J2KYCbCrTables();
  EXPECT_EQ(t.RedFromCr[255], 178);    // 1.402 * 127 = 178.05
  EXPECT_EQ(t.BlueFromCb[0], -227);    // 1.772 * -128 = -226.8
  EXPECT_EQ(t.GreenFromCr[128], 0);
  EXPECT_EQ(t.GreenFromCb[255], -44);  // 0.114 * 1.772 / 0.587 * 127 = 43.7
  EXPECT_EQ(t.GreenFromCr[0], 91);     // 0.299 * 1.402 / 0.587 * 128 = 91.4
}

TEST(JPEG2000, ALowerRateMakesASmallerLossyFile) {
  TLKBitmap b;
  MakePicture(b, 96, 64);
  TIOParamsVals full;
  Lossless(full);
  TIOParamsVals low;
  Lossless(low);
  low.J2000_RATE = 0.1;
  low.J2000_SCALABLEBY = ioJ2000_Resolution;
  const Bytes a = Write(b, full, 1), c = Write(b, low, 1);
  EXPECT_LT(c.size(), a.size() / 2);
  EXPECT_LT(c.size(), size_t(96 * 64 * 3 / 10 + 200));
  // COD: progression order byte after the marker, length and style.
  size_t cod = 0;
  while (cod + 5 < c.size() && !(c[cod] == 0xFF && c[cod + 1] == 0x52)) ++cod;
  ASSERT_LT(cod + 5, c.size());
  EXPECT_EQ(c[cod + 5], 1);  // RLCP
  TLKBitmap back;
  TIOParamsVals q;
  ASSERT_TRUE(Jp2Read(c, back, q));
  EXPECT_EQ(back.GetWidth(), 96);
}

// ---- peers

TEST(JPEG2000, OpenJPEGToolsAgreeWithUs) {
  if (!filekit::HaveTool("opj_compress") || !filekit::HaveTool("opj_decompress")) GTEST_SKIP() << "no OpenJPEG tools";
  filekit::TempDir dir("lkj2k");
  TLKBitmap b;
  MakePicture(b, 45, 31);
  // Our files, decoded by the peer.
  for (const char* ext : {"jp2", "j2k"}) {
    TIOParamsVals p;
  Lossless(p);
    filekit::SaveFile(dir / (std::string("ours.") + ext), Write(b, p, ext[1] == 'p' ? 0 : 1));
    ASSERT_TRUE(codeckit::Run("opj_decompress -i '" + dir / (std::string("ours.") + ext) + "' -o '" +
                              dir / (std::string("ours-") + ext + ".ppm") + "'"));
    Integer w = 0, h = 0;
    const Bytes got = ParsePNM(filekit::LoadFile(dir / (std::string("ours-") + ext + ".ppm")), w, h);
    EXPECT_EQ(w, 45);
    EXPECT_EQ(Differences(RGBAOf(b), got, 0, false), 0) << ext;
  }
  // The peer's files, read by us: colour as it was.
  filekit::SaveFile(dir / "in.ppm", filekit::LoadFile(dir / "ours-jp2.ppm"));
  ASSERT_TRUE(codeckit::Run("opj_compress -i '" + dir / "in.ppm" + "' -o '" + dir / "peer.jp2" + "' -p RLCP -n 4"));
  TLKBitmap back;
  TIOParamsVals q;
  ASSERT_TRUE(Jp2Read(filekit::LoadFile(dir / "peer.jp2"), back, q));
  EXPECT_EQ(Differences(RGBAOf(b), RGBAOf(back), 0, false), 0);

  // 12-bit grey: each pixel the sample's top 8 bits.
  std::string pgm = "P5\n7 3\n4095\n";
  for (int i = 0; i < 21; ++i) {
    const int v = i * 195;
    pgm += char(v >> 8);
    pgm += char(v & 255);
  }
  filekit::SaveFile(dir / "g12.pgm", Bytes(pgm.begin(), pgm.end()));
  ASSERT_TRUE(codeckit::Run("opj_compress -i '" + dir / "g12.pgm" + "' -o '" + dir / "g12.j2k" + "' -n 2"));
  TLKBitmap g;
  TIOParamsVals gq;
  ASSERT_TRUE(Jp2Read(filekit::LoadFile(dir / "g12.j2k"), g, gq));
  EXPECT_EQ(gq.BITSPERSAMPLE, 12);
  EXPECT_EQ(g.GetPixelFormat(), lk24RGB);
  for (int i = 0; i < 21; ++i) {
    const auto* row = static_cast<const Byte*>(g.GetScanLine(i / 7));
    EXPECT_EQ(row[3 * (i % 7)], (i * 195) >> 4) << i;
  }

  // Subsampled components (each sample covering 2 x 2 of the grid) are
  // read at the grid's size, every sample repeated.
  ASSERT_TRUE(codeckit::Run("opj_compress -i '" + dir / "in.ppm" + "' -o '" + dir / "sub.j2k" + "' -s 2,2 -n 2"));
  TLKBitmap s;
  TIOParamsVals sq;
  ASSERT_TRUE(Jp2Read(filekit::LoadFile(dir / "sub.j2k"), s, sq));
  ASSERT_EQ(s.GetWidth(), 89);
  ASSERT_EQ(s.GetHeight(), 61);
  for (Integer y = 0; y < 61; y += 7)
    for (Integer x = 0; x < 89; x += 5) {
      const TRGB got = s.GetPixels(x, y), want = b.GetPixels(x / 2, y / 2);
      EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << x << "," << y;
    }
}

// Samples of fewer than 8 bits widen by repeating their bits: the largest
// is white, as in every other reader of short samples, not 240 (4 bits) or
// 248 (5 bits). The writer is its inverse: every byte is written as the
// level whose widened byte is nearest (the lower of two as near), so a page
// of 230 stays white at 1 bit and no level is biased down. Grey and colour
// pictures of every byte value, 1 to 7 bits.
TEST(JPEG2000, ShortSamplesRoundToTheNearestLevel) {
  TLKBitmap b;
  b.Allocate(256, 2, lk24RGB);
  for (Integer y = 0; y < 2; ++y) {
    auto* px = static_cast<TRGB*>(b.GetScanLine(y));
    for (Integer x = 0; x < 256; ++x) px[x] = TRGB{Byte(x), Byte(x), Byte(x)};
  }
  for (Integer bits = 1; bits <= 7; ++bits)
    for (TIOJ2000ColorSpace space : {ioJ2000_GRAYLEV, ioJ2000_RGB}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, colour space " << Integer(space));
      TIOParamsVals p;
      p.BITSPERSAMPLE = bits;
      p.J2000_COLORSPACE = space;
      TLKBitmap back;
      TIOParamsVals q;
      ASSERT_TRUE(Jp2Read(Write(b, p, 1), back, q));
      EXPECT_EQ(q.BITSPERSAMPLE, bits);
      ASSERT_EQ(back.GetWidth(), 256);
      for (Integer v = 0; v < 256; ++v) {
        Integer want = 0;
        for (Cardinal k = 0; k < (1u << bits); ++k)
          if (std::abs(LKSampleTo8(k, int(bits)) - v) < std::abs(want - v)) want = LKSampleTo8(k, int(bits));
        for (Integer y = 0; y < 2; ++y) {
          const TRGB c = back.GetPixels(v, y);
          ASSERT_TRUE(c.r == want && c.g == want && c.b == want)
              << "byte " << v << " read back " << Integer(c.r) << "," << Integer(c.g) << "," << Integer(c.b)
              << ", nearest level " << want;
        }
      }
    }
}

// A grey picture of one level written as a code stream, its size marker
// then made to claim Side x Side in one tile. A level of 128 codes every
// packet empty, so the stream is a sound one of the claimed picture, a
// byte a packet whatever its size.
Bytes FlatGreyClaiming(Integer Side, Byte Level) {
  TLKBitmap b;
  b.Allocate(16, 16, lk24RGB);
  b.Fill(double(Level * 0x010101));
  TIOParamsVals p;
  Lossless(p);
  p.J2000_COLORSPACE = ioJ2000_GRAYLEV;
  Bytes file = Write(b, p, 1);
  // SIZ: FF 51, length, capabilities, Xsiz, Ysiz, the origin, XTsiz, YTsiz.
  for (size_t at : {6, 10, 22, 26}) LKPutBE32(&file[2 + at], Cardinal(Side));
  // Without the encoder's comment (FF 64) the stream is about 100 bytes.
  for (size_t i = 2; i + 4 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0x64) {
      file.erase(file.begin() + std::ptrdiff_t(i), file.begin() + std::ptrdiff_t(i + 2 + (file[i + 2] << 8 | file[i + 3])));
      break;
    }
  return file;
}

// An allocation limit for one test, the default again at its end.
struct J2KBoundsLimit {
  explicit J2KBoundsLimit(Int64 Bytes) { LKSetAllocationLimit(Bytes); }
  ~J2KBoundsLimit() { LKSetAllocationLimit(0); }
};

// Reads File where it should be refused: the reason, empty when it was
// read.
String J2KBoundsRefusal(const Bytes& File, TLKBitmap& Back) {
  TIOParamsVals q;
  Progress pr;
  TLKAbortNote note;
  pr.rec.AbortNote = &note;
  auto s = StreamOf(File);
  J2KReadStream(s.get(), &Back, q, pr.rec, false);
  return pr.Aborted() ? "refused: " + note.Get() : String();
}

// The code stream in a minimal JP2 file: our writer's file of a 16 x 16
// grey picture with Stream in place of its own, and Box (a whole box) put
// before the code stream's box.
Bytes J2KBoundsInJP2(const Bytes& Stream, const Bytes& Box) {
  TLKBitmap b;
  b.Allocate(16, 16, lk24RGB);
  TIOParamsVals p;
  Lossless(p);
  p.J2000_COLORSPACE = ioJ2000_GRAYLEV;
  Bytes file = Write(b, p, 0);
  size_t at = 8;
  while (at + 4 < file.size() && !(file[at] == 'j' && file[at + 1] == 'p' && file[at + 2] == '2' && file[at + 3] == 'c'))
    ++at;
  file.resize(at - 4);
  // The header box's height and width, as the stream's size marker says.
  for (size_t i = 8; i + 12 < file.size(); ++i)
    if (std::equal(file.begin() + std::ptrdiff_t(i), file.begin() + std::ptrdiff_t(i + 4), "ihdr")) {
      std::copy_n(Stream.begin() + 12, 4, file.begin() + std::ptrdiff_t(i + 4));
      std::copy_n(Stream.begin() + 8, 4, file.begin() + std::ptrdiff_t(i + 8));
    }
  file.insert(file.end(), Box.begin(), Box.end());
  Bytes head(8);
  LKPutBE32(&head[0], Cardinal(Stream.size() + 8));
  std::copy_n("jp2c", 4, head.begin() + 4);
  file.insert(file.end(), head.begin(), head.end());
  file.insert(file.end(), Stream.begin(), Stream.end());
  return file;
}

TEST(JPEG2000, ACodeStreamStandsForNoMorePixelsThanItsBytesCanHold) {
  // 20000 x 20000 in about 80 bytes is refused before anything is decoded,
  // with the bytes the file holds and those the picture needs. Only the
  // coded bytes of its tiles count: a comment, trailing bytes or other
  // boxes of a JP2 file do not make it any more honest. (Under a limit
  // that refuses the whole picture anyway, with its own reason, should
  // padding ever count again.)
  const J2KBoundsLimit limit(Int64{256} << 20);
  for (Integer side : {20000, 12000}) {
    const Bytes bare = FlatGreyClaiming(side, 128);
    ASSERT_LT(bare.size(), 120u);
    const size_t sot = [&] {
      for (size_t i = 2; i + 1 < bare.size(); ++i)
        if (bare[i] == 0xFF && bare[i + 1] == 0x90) return i;
      return size_t(0);
    }();
    ASSERT_GT(sot, 0u);
    Bytes comment = bare, trailing = bare, padded = bare;
    Bytes com = {0xFF, 0x64, 0x01, 0x44, 0x00, 0x01};  // 320 bytes of Latin text
    com.resize(326, 'x');
    comment.insert(comment.begin() + std::ptrdiff_t(sot), com.begin(), com.end());
    trailing.resize(trailing.size() + 320, 0);
    // The tile-part's length (Psot) made to cover 400 zero bytes after its
    // packets, before the end of the stream.
    ASSERT_TRUE(padded[padded.size() - 2] == 0xFF && padded[padded.size() - 1] == 0xD9);
    LKPutBE32(&padded[sot + 6], LKGetBE32(&padded[sot + 6]) + 400);
    padded.insert(padded.end() - 2, 400, 0);
    Bytes xml = {0x00, 0x00, 0x01, 0x48, 'x', 'm', 'l', ' '};
    xml.resize(328, ' ');
    const std::pair<const char*, Bytes> files[] = {{"bare", bare},
                                                   {"a 320-byte comment", comment},
                                                   {"320 zero bytes after the end", trailing},
                                                   {"400 zero bytes inside the tile-part", padded},
                                                   {"a JP2 file with a 328-byte box", J2KBoundsInJP2(bare, xml)}};
    for (const auto& [name, file] : files) {
      SCOPED_TRACE(::testing::Message() << side << ", " << name << ", " << file.size() << " bytes");
      TLKBitmap back;
      // The bytes counted are the tile's data, fewer than the bare stream's.
      const String why = J2KBoundsRefusal(file, back);
      size_t n = why.find("the input holds ");
      n = n != String::npos ? n + 16 : why.find(" claimed by ");
      ASSERT_NE(n, String::npos) << why;
      if (why[n] == ' ') n += 12;
      EXPECT_LT(std::stoll(why.substr(n)), Int64(bare.size())) << why;
      EXPECT_TRUE(back.IsEmpty());
    }
  }
  // Blank pictures as a writer codes them load: empty packets at a size
  // the bytes still cover, and a white page, whose lowest band carries data.
  struct Blank {
    Integer Side;
    Byte Level;
  };
  for (const Blank& c : {Blank{1024, 128}, Blank{2048, 255}}) {
    TLKBitmap b;
    b.Allocate(c.Side, c.Side, lk24RGB);
    b.Fill(double(c.Level * 0x010101));
    TIOParamsVals p;
    Lossless(p);
    p.J2000_COLORSPACE = ioJ2000_GRAYLEV;
    const Bytes file = Write(b, p, 1);
    TLKBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(Jp2Read(file, back, q)) << c.Side << " in " << file.size() << " bytes";
    ASSERT_EQ(back.GetWidth(), c.Side);
    EXPECT_EQ(back.GetPixels(c.Side - 1, c.Side / 2).g, c.Level);
  }
}

using j2kkit::J2KBoundsShape;
using j2kkit::J2KBoundsStream;

// Streams of a few bytes whose headers make the decoder set up millions of
// precincts or code-blocks, or a tile structure for each of thousands of
// components in thousands of tiles, are refused before it does, at a cost
// in proportion to their size.
TEST(JPEG2000, TheDecodersStructuresAreHeldToTheCodedBytes) {
  struct Case {
    const char* Name;
    J2KBoundsShape Shape;
    const char* Reason;
  };
  const Case cases[] = {
      {"1024 square, 2 x 2 precincts", {1024, 0, 1, 5, 4, 0x11, 8}, "packets"},
      {"4096 square, 2 x 2 precincts", {4096, 0, 1, 5, 4, 0x11, 8}, "packets"},
      {"2048 square, 4 x 4 code-blocks", {2048, 0, 1, 5, 0, -1, 8}, "code-blocks"},
      {"1024 components in 1024 tiles", {1024, 32, 1024, 0, 4, -1, 1}, "tile-components"},
      // 4,096 precincts of one layer pass; the tile-part's own COD gives
      // each of them 4,096 layers.
      {"4096 layers in the tile-part's COD", {128, 0, 1, 0, 4, 0x11, 8, 4096}, "packets"},
  };
  for (const Case& c : cases) {
    const Bytes file = J2KBoundsStream(c.Shape);
    SCOPED_TRACE(::testing::Message() << c.Name << ", " << file.size() << " bytes");
    TLKBitmap back;
    String why;
    const double t0 = peakkit::ThreadSeconds();
    const Int64 peak = peakkit::PeakGrowth([&] { why = J2KBoundsRefusal(file, back); });
    const double seconds = peakkit::ThreadSeconds() - t0;
    ASSERT_FALSE(why.empty());
    EXPECT_NE(why.find(String("JPEG 2000: ")), String::npos) << why;
    EXPECT_NE(why.find(c.Reason), String::npos) << why;
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_LT(peak, Int64{64} << 20);
    EXPECT_LT(seconds, peakkit::TimeBound(0.5));
  }
}

// The header walk looks through every box before a JP2 file's code stream,
// so a stream the structure bounds refuse bare is refused behind hundreds
// of boxes too, at a cost in proportion to its size, and an ordinary
// picture there is read. A file whose boxes break off before any code
// stream is refused before the decoder sees it: nothing would hold what the
// decoder sets up to the coded bytes.
TEST(JPEG2000, TheWalkReachesACodeStreamBehindAnyNumberOfBoxes) {
  Bytes frees;
  for (int i = 0; i < 300; ++i) {
    const Byte free[] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    frees.insert(frees.end(), std::begin(free), std::end(free));
  }
  J2KBoundsShape plain;
  const J2KBoundsShape many = {1024, 0, 1, 5, 4, 0x11, 8};  // 2 x 2 precincts: 350,000 of them
  {
    const Bytes file = J2KBoundsInJP2(J2KBoundsStream(many), frees);
    TLKBitmap back;
    String why;
    const double t0 = peakkit::ThreadSeconds();
    const Int64 peak = peakkit::PeakGrowth([&] { why = J2KBoundsRefusal(file, back); });
    EXPECT_NE(why.find("JPEG 2000: "), String::npos) << why;
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_LT(peak, peakkit::MemoryBound(Int64{64} << 20));
    EXPECT_LT(peakkit::ThreadSeconds() - t0, peakkit::TimeBound(0.5));
  }
  TLKBitmap back;
  EXPECT_EQ(J2KBoundsRefusal(J2KBoundsInJP2(J2KBoundsStream(plain), frees), back), "");
  EXPECT_EQ(back.GetWidth(), 64);
  // The code stream's box cut off by a box claiming more than the file
  // holds: no code stream is found.
  Bytes cut = frees;
  cut[8 * 299 + 2] = 0x10;  // the last free box claims 4 KB
  TLKBitmap none;
  EXPECT_EQ(J2KBoundsRefusal(J2KBoundsInJP2(J2KBoundsStream(plain), cut), none),
            "refused: JPEG 2000: the code stream's headers cannot be followed");
  EXPECT_TRUE(none.IsEmpty());
}

// The decoder sets up every component's precincts and code-blocks, those
// the picture uses or not: the allocation gate counts them. 16,384
// components of 64 x 64 in 147 KB of empty packets take a few hundred MB of
// them, for a picture of 12 KB.
TEST(JPEG2000, TheAllocationGateSeesTheDecodersStructures) {
  J2KBoundsShape many;
  many.Side = 64;
  many.Comps = 16384;
  many.Packets = 16384 * 6;
  const Bytes file = J2KBoundsStream(many);
  const J2KBoundsLimit limit(Int64{128} << 20);
  TLKBitmap back;
  const String why = J2KBoundsRefusal(file, back);
  EXPECT_NE(why.find("past the allocation limit"), String::npos) << why;
  // The same stream of three components reads under that limit.
  many.Comps = 3;
  many.Packets = 3 * 6;
  TLKBitmap three;
  TIOParamsVals q3;
  ASSERT_TRUE(Jp2Read(J2KBoundsStream(many), three, q3));
  EXPECT_EQ(three.GetWidth(), 64);
}

// A JP2 file of Stream whose header box (jp2h) holds a palette (pclr) of
// Entries entries of Columns 8-bit columns, entry i holding 255 - i in
// each, and a component mapping (cmap) taking every column from component 0.
Bytes J2KPaletteJP2(const Bytes& Stream, Word Entries, Byte Columns) {
  Bytes file = J2KBoundsInJP2(Stream, {});
  size_t jp2h = 0;
  for (size_t i = 8; i + 4 < file.size() && !jp2h; ++i)
    if (std::equal(file.begin() + std::ptrdiff_t(i), file.begin() + std::ptrdiff_t(i + 4), "jp2h")) jp2h = i - 4;
  const size_t jp2c = file.size() - Stream.size() - 8;
  Bytes boxes(8 + 3 + size_t(Columns) + size_t(Entries) * Columns);
  std::copy_n("pclr", 4, boxes.begin() + 4);
  LKPutBE16(&boxes[8], Entries);
  boxes[10] = Columns;
  for (size_t c = 0; c < Columns; ++c) boxes[11 + c] = 7;  // 8 bits, unsigned
  for (size_t e = 0; e < Entries; ++e)
    for (size_t c = 0; c < Columns; ++c) boxes[11 + Columns + e * Columns + c] = Byte(255 - e);
  LKPutBE32(&boxes[0], Cardinal(boxes.size()));
  const size_t cmap = boxes.size();
  boxes.resize(cmap + 8 + 4 * size_t(Columns));
  LKPutBE32(&boxes[cmap], Cardinal(boxes.size() - cmap));
  std::copy_n("cmap", 4, boxes.begin() + std::ptrdiff_t(cmap + 4));
  for (size_t c = 0; c < Columns; ++c) {
    boxes[cmap + 8 + 4 * c + 2] = 1;  // component 0, through the palette,
    boxes[cmap + 8 + 4 * c + 3] = Byte(c);  // column c
  }
  // The header box ends where the code stream's box starts.
  EXPECT_EQ(jp2h + LKGetBE32(&file[jp2h]), jp2c);
  LKPutBE32(&file[jp2h], Cardinal(LKGetBE32(&file[jp2h]) + boxes.size()));
  file.insert(file.begin() + std::ptrdiff_t(jp2c), boxes.begin(), boxes.end());
  return file;
}

// The decoder applies a palette by making a plane of 32-bit samples for
// each of its columns: 255 columns make 255 planes of the picture's size
// from a few hundred bytes, which the allocation gate sees. A palette of
// one column reads through it.
TEST(JPEG2000, APalettesPlanesPassTheAllocationGate) {
  const J2KBoundsLimit limit(Int64{128} << 20);
  J2KBoundsShape shape;
  shape.Side = 512;
  shape.Packets = 6;
  const Bytes wide = J2KPaletteJP2(J2KBoundsStream(shape), 1, 255);
  ASSERT_LT(wide.size(), 2000u);
  TLKBitmap back;
  String why;
  const double t0 = peakkit::ThreadSeconds();
  const Int64 peak = peakkit::PeakGrowth([&] { why = J2KBoundsRefusal(wide, back); });
  EXPECT_NE(why.find("past the allocation limit"), String::npos) << why;
  EXPECT_TRUE(back.IsEmpty());
  EXPECT_LT(peak, peakkit::MemoryBound(Int64{64} << 20));
  EXPECT_LT(peakkit::ThreadSeconds() - t0, peakkit::TimeBound(0.5));

  // Empty packets: every sample 128, entry 128 of the palette is 127.
  shape.Side = 64;
  TLKBitmap one;
  TIOParamsVals q;
  ASSERT_TRUE(Jp2Read(J2KPaletteJP2(J2KBoundsStream(shape), 256, 1), one, q));
  ASSERT_EQ(one.GetWidth(), 64);
  EXPECT_EQ(one.GetPixels(10, 20).g, 127);
}

// The allocation gate's steps for File read whole or, with a side asked
// (Ask > 0), as a thumbnail of Ask x Ask: the limit is
// raised to each refusal's bytes in turn until the read passes, each
// refusal named "W x H: bytes" (or its whole reason when it is not the
// limit), and what the read that passed was allowed.
struct TGateSteps {
  std::vector<std::string> Refusals;
  Int64 Allowed = 0;
};
TGateSteps J2KGateSteps(const Bytes& File, Integer Ask) {
  TGateSteps out;
  Int64 limit = 1;
  for (int i = 0; i < 6; ++i) {
    const J2KBoundsLimit set(limit);
    TLKBitmap back;
    TIOParamsVals q;
    if (Ask > 0) {
      q.JPEG_SCALE = ioJPEG_AUTOCALC;
      q.WIDTH = q.HEIGHT = Ask;
    }
    Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    auto s = StreamOf(File);
    const Int64 before = LKAllowedBytes();
    J2KReadStream(s.get(), &back, q, pr.rec, false);
    if (!pr.Aborted()) {
      out.Allowed = LKAllowedBytes() - before;
      break;
    }
    const String why = note.Get();
    const size_t of = why.find(" of "), past = why.find(" bytes are past");
    if (of == String::npos || past == String::npos || past < of) {
      out.Refusals.push_back(why);
      break;
    }
    out.Refusals.push_back(why.substr(of + 4, past - of - 4));
    limit = std::stoll(why.substr(why.rfind(' ', past - 1) + 1));
  }
  return out;
}

// The gate holds the picture at the size decoded, the whole picture too
// when a thumbnail is decoded, and the decoder's own memory: a 32-bit
// sample a pixel for each component used and each palette column, and its
// structures (8192 bytes a tile-component, 512 a precinct and a
// code-block). Each step refuses just below its bytes and passes at them.
// A stream of 64 x 64 at five levels has six precincts (one a resolution)
// and 16 code-blocks of 64 x 64 a component: 19,456 bytes of structures,
// 58,368 for three components.
TEST(JPEG2000, TheAllocationGateAsksForEachBufferExactly) {
  J2KBoundsShape grey;
  J2KBoundsShape three = grey;
  three.Comps = 3;
  three.Packets = 3 * 6;
  Bytes bilevel = J2KBoundsStream(grey);
  ASSERT_EQ(bilevel[2 + 40], 7);
  bilevel[2 + 40] = 0;  // one bit
  const Integer full = 0, half = 32, thumb = 16;  // thumbnails one and two levels down
  struct Case {
    const char* Name;
    Bytes File;
    Integer Ask;
    std::vector<std::string> Refusals;
    Int64 Allowed;
  };
  const Case cases[] = {
      {"grey", J2KBoundsStream(grey), full, {"64 x 64: 12288", "64 x 64: 35840"}, 12288 + 35840},
      {"grey, thumbnail", J2KBoundsStream(grey), thumb, {"64 x 64: 12288", "16 x 16: 20480"}, 12288 + 768 + 20480},
      {"grey, half size", J2KBoundsStream(grey), half, {"64 x 64: 12288", "32 x 32: 23552"}, 12288 + 3072 + 23552},
      {"one bit", bilevel, full, {"64 x 64: 512", "64 x 64: 35840"}, 512 + 35840},
      {"one bit, thumbnail", bilevel, thumb, {"64 x 64: 512", "16 x 16: 20480"}, 512 + 64 + 20480},
      {"three components", J2KBoundsStream(three), full, {"64 x 64: 12288", "64 x 64: 107520"}, 12288 + 107520},
      {"a palette of 255 columns", J2KPaletteJP2(J2KBoundsStream(grey), 1, 255), full,
       {"64 x 64: 12288", "64 x 64: 4213760"}, 12288 + 4213760},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TGateSteps got = J2KGateSteps(c.File, c.Ask);
    EXPECT_EQ(got.Refusals, c.Refusals);
    EXPECT_EQ(got.Allowed, c.Allowed);
  }
}

// A picture takes a coded byte for every 2^20 pixels or part of them: the
// bytes it needs, named in the refusal, at a whole multiple and one pixel
// past it. (One resolution and code-blocks of 64 x 64, so the structure
// bounds let such a picture through.)
TEST(JPEG2000, TheCodedBytesAPictureNeedsAreCountedUp) {
  struct Case {
    Cardinal W, H;
    const char* Needs;
  };
  for (const Case& c : {Case{10240, 10240, "needs 100"}, Case{8065, 8321, "needs 65"}}) {
    SCOPED_TRACE(::testing::Message() << c.W << " x " << c.H);
    J2KBoundsShape shape;
    shape.Levels = 0;
    Bytes file = J2KBoundsStream(shape);
    for (size_t at : {8, 24}) LKPutBE32(&file[at], c.W);
    for (size_t at : {12, 28}) LKPutBE32(&file[at], c.H);
    TLKBitmap back;
    const String why = J2KBoundsRefusal(file, back);
    EXPECT_NE(why.find("the input holds 1 bytes, such a picture " + std::string(c.Needs)), String::npos) << why;
    EXPECT_EQ(why.substr(why.size() - std::strlen(c.Needs)), c.Needs) << why;
  }
}

// What OpenJPEG's encoder writes with its usual options (levels, precincts,
// code-blocks, tiles) still reads, as our own files do.
TEST(JPEG2000, OrdinaryStreamsPassTheStructureBounds) {
  if (!filekit::HaveTool("opj_compress")) GTEST_SKIP() << "no OpenJPEG tools";
  filekit::TempDir dir("lkj2kbounds");
  TLKBitmap b;
  MakePicture(b, 160, 100);
  const Bytes rgba = RGBAOf(b);
  std::string ppm = "P6\n160 100\n255\n";
  for (size_t i = 0; i < rgba.size(); i += 4) ppm.append({char(rgba[i]), char(rgba[i + 1]), char(rgba[i + 2])});
  filekit::SaveFile(dir / "in.ppm", Bytes(ppm.begin(), ppm.end()));
  const char* options[] = {"-n 1", "-n 2", "-n 6", "-c [64,64],[32,32],[16,16]", "-c [4,4] -n 2",
                           "-b 4,4", "-b 64,16", "-t 32,32", "-t 16,16 -n 3 -b 4,4",
                           "-n 6 -b 4,4 -t 64,64"};
  for (const char* o : options) {
    SCOPED_TRACE(o);
    for (const char* ext : {"j2k", "jp2"}) {
      const std::string out = dir / (std::string("peer.") + ext);
      ASSERT_TRUE(codeckit::Run("opj_compress -i '" + dir / "in.ppm" + "' -o '" + out + "' " + o + " >/dev/null"));
      TLKBitmap back;
      TIOParamsVals q;
      ASSERT_TRUE(Jp2Read(filekit::LoadFile(out), back, q)) << ext;
      EXPECT_EQ(Differences(rgba, RGBAOf(back), 0, false), 0) << ext;
    }
  }
}

TEST(JPEG2000, AThumbnailIsDecodedAtALowerResolution) {
  // Left half red, right half blue.
  TLKBitmap b;
  b.Allocate(256, 200, lk24RGB);
  for (Integer y = 0; y < 200; ++y) {
    auto* row = static_cast<Byte*>(b.GetScanLine(y));
    for (Integer x = 0; x < 256; ++x) {
      row[3 * x] = x < 128 ? 0 : 255;
      row[3 * x + 1] = 0;
      row[3 * x + 2] = x < 128 ? 255 : 0;
    }
  }
  TIOParamsVals p;
  Lossless(p);
  const Bytes file = Write(b, p, 0);
  struct Case {
    Integer AskW, AskH, WantW, WantH;
  };
  // Halved while both sides still cover what is asked, each side on its
  // own; never below the levels the stream has (six resolutions: five
  // halvings at most). A side of 0 asks for no thumbnail.
  for (const Case& c : {Case{40, 30, 64, 50}, Case{128, 100, 128, 100}, Case{129, 10, 256, 200},
                        Case{1, 1, 8, 7}, Case{1, 100, 128, 100}, Case{1, 101, 256, 200}, Case{0, 10, 256, 200},
                        Case{10, 0, 256, 200}}) {
    TLKBitmap back;
    TIOParamsVals q;
    q.JPEG_SCALE = ioJPEG_AUTOCALC;
    q.WIDTH = c.AskW;
    q.HEIGHT = c.AskH;
    ASSERT_TRUE(Jp2Read(file, back, q)) << c.AskW;
    EXPECT_EQ(back.GetWidth(), c.WantW) << c.AskW;
    EXPECT_EQ(back.GetHeight(), c.WantH) << c.AskW;
    EXPECT_EQ(q.WIDTH, 256);
    EXPECT_EQ(q.HEIGHT, 200);
    const TRGB left = back.GetPixels(1, c.WantH / 2), right = back.GetPixels(c.WantW - 2, c.WantH / 2);
    EXPECT_TRUE(left.r > 200 && left.b < 55 && right.r < 55 && right.b > 200) << c.AskW;
  }
  // A full-size read takes no notice of the size asked.
  TLKBitmap full;
  TIOParamsVals q;
  q.WIDTH = 40;
  q.HEIGHT = 30;
  ASSERT_TRUE(Jp2Read(file, full, q));
  EXPECT_EQ(full.GetWidth(), 256);
}

// A tile-part's coding style may have fewer levels than the main header's:
// a thumbnail goes no lower than the fewest, or the decoder refuses that
// tile when it meets it. The full-size read is the same.
TEST(JPEG2000, AThumbnailGoesNoLowerThanAnyTilesLevels) {
  struct Case {
    const char* Name;
    Integer TileLevels;
    bool Coc;
    Integer Width;
  };
  for (const Case& c : {Case{"COD of one level", 1, false, 32}, Case{"COC of one level", 1, true, 32},
                        Case{"COD of no levels", 0, false, 64}}) {
    J2KBoundsShape shape;
    shape.Side = 64;
    shape.TileLevels = c.TileLevels;
    shape.TileCoc = c.Coc;
    shape.Packets = size_t(c.TileLevels) + 1;  // an empty packet a resolution
    const Bytes file = J2KBoundsStream(shape);
    for (const bool thumbnail : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.Name << (thumbnail ? ", thumbnail" : ", full size"));
      TLKBitmap back;
      TIOParamsVals q;
      if (thumbnail) {
        q.JPEG_SCALE = ioJPEG_AUTOCALC;
        q.WIDTH = q.HEIGHT = 1;
      }
      Progress pr;
      TLKAbortNote note;
      pr.rec.AbortNote = &note;
      auto st = StreamOf(file);
      J2KReadStream(st.get(), &back, q, pr.rec, false);
      ASSERT_FALSE(pr.Aborted()) << note.Get();
      EXPECT_EQ(back.GetWidth(), thumbnail ? c.Width : 64);
      EXPECT_EQ(back.GetHeight(), thumbnail ? c.Width : 64);
      EXPECT_EQ(q.J2000_Levels, c.TileLevels);
      EXPECT_EQ(back.GetPixels(back.GetWidth() - 1, 0).g, 128);  // empty packets: mid-grey
    }
  }
}

// A stream of one resolution has no lower level to decode a thumbnail at:
// it is decoded whole (the decoder refused every smaller factor).
TEST(JPEG2000, AThumbnailOfASingleResolutionStreamIsDecodedWhole) {
  if (!filekit::HaveTool("opj_compress")) GTEST_SKIP() << "no OpenJPEG tools";
  filekit::TempDir dir("lkj2k1");
  std::string ppm = "P6\n64 48\n255\n";
  for (int i = 0; i < 64 * 48; ++i) {
    ppm += char(200);
    ppm += char(i % 64 < 32 ? 30 : 220);
    ppm += char(90);
  }
  filekit::SaveFile(dir / "in.ppm", Bytes(ppm.begin(), ppm.end()));
  for (const char* ext : {"j2k", "jp2"}) {
    const std::string out = dir / (std::string("one.") + ext);
    ASSERT_TRUE(codeckit::Run("opj_compress -i '" + dir / "in.ppm" + "' -o '" + out + "' -n 1"));
    TLKBitmap back;
    TIOParamsVals q;
    q.JPEG_SCALE = ioJPEG_AUTOCALC;
    q.WIDTH = 16;
    q.HEIGHT = 12;
    ASSERT_TRUE(Jp2Read(filekit::LoadFile(out), back, q)) << ext;
    EXPECT_EQ(back.GetWidth(), 64) << ext;
    EXPECT_EQ(back.GetHeight(), 48) << ext;
    const TRGB left = back.GetPixels(4, 20), right = back.GetPixels(60, 20);
    EXPECT_EQ(left.r, 200) << ext;
    EXPECT_EQ(left.g, 30) << ext;
    EXPECT_EQ(right.g, 220) << ext;
  }
}

TEST(JPEG2000, DamagedInputEndsInTheAbortFlag) {
  TLKBitmap b;
  MakePicture(b, 40, 30);
  TIOParamsVals p;
  Lossless(p);
  const Bytes jp2 = Write(b, p, 0), j2k = Write(b, p, 1);
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"signature only", Bytes(jp2.begin(), jp2.begin() + 12)},
      {"half a file", Bytes(jp2.begin(), jp2.begin() + std::ptrdiff_t(jp2.size() / 2))},
      {"code stream start only", Bytes(j2k.begin(), j2k.begin() + 4)},
      {"not JPEG 2000", Bytes(100, 0x55)},
  };
  // 76 bytes whose size marker claims a 327689 x 7 picture in 9 x 7 tiles
  // (36410 of them): refused before the decoder sets up every tile.
  const Byte tiles[] = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x29, 0x00, 0x00, 0x00, 0x05, 0x00, 0x09, 0x00, 0x00, 0x00,
                        0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00,
                        0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0B, 0x01, 0x01,
                        0xFF, 0x52, 0x00, 0x0C, 0x00, 0xCB, 0x00, 0x01, 0x00, 0x05, 0x00, 0x01, 0x04, 0x04, 0x00,
                        0x01, 'J', 'P', 'E', 'G', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n', 0xD9};
  cases.push_back({"many tiles in a few bytes", Bytes(std::begin(tiles), std::end(tiles))});
  Bytes garbled = j2k;
  for (size_t i = 60; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
  cases.push_back({"garbled code stream", garbled});
  for (const auto& [name, bytes] : cases) {
    TLKBitmap back;
    TIOParamsVals q;
    Progress pr;
    auto s = StreamOf(bytes);
    J2KReadStream(s.get(), &back, q, pr.rec, false);
    // A garbled stream may still decode to something; it must not crash.
    if (std::string(name) != "garbled code stream") {
      EXPECT_TRUE(pr.Aborted()) << name;
    }
  }
}

}  // namespace
