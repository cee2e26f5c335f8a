// The JPEG 2000 reader step by step on our own files, some with a header
// field changed: the probes' bytes, the parameters of a read, signed
// samples, and the progress of a read and its stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "codecs/jp2/j2kfilt.h"
#include "tests/common/j2k_builder.h"
#include "core/lkabort.h"
#include "platform/byteorder.h"
#include "tests/codecs/codec_kit.h"

namespace jp2_read_steps_test {

using codeckit::Bytes;
using codeckit::Progress;

// Bitmap written losslessly at 8 bits, as a JP2 file (Format 0) or a code
// stream (1).
Bytes Written(TLKBitmap& Bitmap, TIOJ2000ColorSpace Space, Integer Format) {
  TIOParamsVals p;
  p.BITSPERSAMPLE = 8;
  p.J2000_COLORSPACE = Space;
  Progress pr;
  TMemoryStream m;
  J2KWriteStream(&m, &Bitmap, p, pr.rec, Format);
  EXPECT_FALSE(pr.Aborted());
  return codeckit::BytesOf(m);
}

// One read; the reason of a failure in Why.
struct TRead {
  TLKBitmap Bitmap;
  TIOParamsVals Params;
  Progress Pr;
  TLKAbortNote Note;
  bool Run(const Bytes& File, bool ParamsOnly = false) {
    Pr.rec.AbortNote = &Note;
    auto s = codeckit::StreamOf(File);
    J2KReadStream(s.get(), &Bitmap, Params, Pr.rec, ParamsOnly);
    return !Pr.Aborted();
  }
};

TEST(JPEG2000ReadSteps, TheProbesLookAtEveryByteOfTheirSignature) {
  TLKBitmap b;
  codeckit::MakePicture(b, 8, 6);
  const Bytes jp2 = Written(b, ioJ2000_RGB, 0), j2k = Written(b, ioJ2000_RGB, 1);
  struct Case {
    const Bytes* File;
    size_t Signature;  // its bytes
    bool (*Probe)(TStream*);
  };
  for (const Case& c : {Case{&jp2, 12, J2KTryStreamJP2}, Case{&j2k, 4, J2KTryStreamJ2K}}) {
    for (size_t k = 0; k <= c.Signature; ++k) {
      SCOPED_TRACE(::testing::Message() << (c.File == &jp2 ? "JP2" : "code stream") << ", byte " << k);
      // Held after two other bytes; the position is given back.
      Bytes held = {1, 2};
      held.insert(held.end(), c.File->begin(), c.File->end());
      if (k < c.Signature) held[2 + k] ^= 0x10;
      auto s = codeckit::StreamOf(held);
      s->SetPosition(2);
      EXPECT_EQ(c.Probe(s.get()), k == c.Signature);
      EXPECT_EQ(s->Position(), 2);
      // A changed signature is no JPEG 2000 picture at all.
      TRead r;
      EXPECT_EQ(r.Run(Bytes(held.begin() + 2, held.end())), k == c.Signature);
      if (k < c.Signature) EXPECT_EQ(r.Note.Get(), "JPEG 2000: no JP2 signature or code stream");
    }
    // The signature alone is enough.
    auto s = codeckit::StreamOf(Bytes(c.File->begin(), c.File->begin() + std::ptrdiff_t(c.Signature)));
    EXPECT_TRUE(c.Probe(s.get()));
  }
  EXPECT_FALSE(J2KTryStreamJP2(nullptr));
  EXPECT_FALSE(J2KTryStreamJ2K(nullptr));
}

// A read of the parameters alone gives what the whole read does and
// leaves the bitmap as it was.
TEST(JPEG2000ReadSteps, TheParametersOfARead) {
  TLKBitmap b;
  codeckit::MakePicture(b, 37, 23);
  for (const TIOJ2000ColorSpace space : {ioJ2000_GRAYLEV, ioJ2000_RGB}) {
    for (const Integer format : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "colour space " << Integer(space) << ", format " << format);
      const Bytes file = Written(b, space, format);
      for (const bool paramsOnly : {true, false}) {
        TRead r;
        r.Bitmap.Allocate(3, 2, lk8g);
        r.Params.DPIX = r.Params.DPIY = 7;
        r.Params.BITSPERSAMPLE = 3;
        ASSERT_TRUE(r.Run(file, paramsOnly)) << r.Note.Get();
        EXPECT_EQ(r.Params.WIDTH, 37);
        EXPECT_EQ(r.Params.HEIGHT, 23);
        EXPECT_EQ(r.Params.BITSPERSAMPLE, 8);
        EXPECT_EQ(r.Params.SAMPLESPERPIXEL, space == ioJ2000_GRAYLEV ? 1 : 3);
        EXPECT_EQ(r.Params.DPIX, gDefaultDPIX);
        EXPECT_EQ(r.Params.DPIY, gDefaultDPIY);
        // 23 rows take five resolutions: four halvings.
        EXPECT_EQ(r.Params.J2000_Levels, 4);
        EXPECT_EQ(r.Bitmap.GetWidth(), paramsOnly ? 3 : 37);
        EXPECT_EQ(r.Bitmap.GetHeight(), paramsOnly ? 2 : 23);
        EXPECT_EQ(r.Bitmap.GetPixelFormat(), paramsOnly ? lk8g : lk24RGB);
      }
    }
  }
}

// Samples marked signed are read with half their range added: a signed
// picture of the same code reads as the unsigned one.
TEST(JPEG2000ReadSteps, SignedSamplesReadAsTheUnsignedOnes) {
  TLKBitmap b;
  codeckit::MakePicture(b, 21, 9);
  for (const TIOJ2000ColorSpace space : {ioJ2000_GRAYLEV, ioJ2000_RGB}) {
    SCOPED_TRACE(Integer(space));
    const Bytes plain = Written(b, space, 1);
    Bytes marked = plain;
    // The size marker: Ssiz of each component at 40 + 3 c.
    const size_t siz = 2;
    ASSERT_EQ(LKGetBE16(&marked[siz]), 0xFF51);
    const Integer comps = LKGetBE16(&marked[siz + 38]);
    for (Integer c = 0; c < comps; ++c) {
      ASSERT_EQ(marked[siz + 40 + 3 * c], 7);
      marked[siz + 40 + 3 * c] = 0x87;
    }
    TRead want, got;
    ASSERT_TRUE(want.Run(plain));
    ASSERT_TRUE(got.Run(marked)) << got.Note.Get();
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(want.Bitmap), codeckit::RGBAOf(got.Bitmap), 0, false), 0);
  }
}

// Progress is the row's share of the picture, truncated; a read stopped
// from it ends with the rows not reached cleared and the flag's reason.
TEST(JPEG2000ReadSteps, ProgressGoesByRowAndAStopClearsTheRest) {
  TLKBitmap b;
  b.Allocate(5, 8, lk24RGB);
  b.Fill(double(0x405060));
  const Bytes file = Written(b, ioJ2000_RGB, 1);
  TRead whole;
  ASSERT_TRUE(whole.Run(file));
  EXPECT_EQ(whole.Pr.reports, (std::vector<Integer>{0, 12, 25, 37, 50, 62, 75, 87}));
  // The rows not reached are cleared even where the bitmap held a picture
  // of the same size, which the read keeps.
  TRead stopped;
  stopped.Bitmap.Allocate(5, 8, lk24RGB);
  stopped.Bitmap.Fill(double(0xFFFFFF));
  stopped.Pr.rec.OnProgress = [&](TObject*, Integer v) {
    stopped.Pr.reports.push_back(v);
    if (v >= 25) stopped.Pr.abort = true;
  };
  EXPECT_FALSE(stopped.Run(file));
  EXPECT_EQ(stopped.Pr.reports, (std::vector<Integer>{0, 12, 25}));
  EXPECT_NE(stopped.Note.Get().find("stopped"), String::npos) << stopped.Note.Get();
  ASSERT_EQ(stopped.Bitmap.GetHeight(), 8);
  for (Integer y = 0; y < 8; ++y)
    EXPECT_EQ(stopped.Bitmap.GetPixels(2, y), (y < 3 ? b.GetPixels(2, y) : TRGB{0, 0, 0})) << y;
}

// A JP2 file whose colour box names YCbCr holds luma and two chroma
// differences; the read turns them into RGB, each channel held to 0..255.
// Our writer stores the channels of an RGB picture as they are, so the
// picture written holds Y in red, Cb in green and Cr in blue, and its
// colour box is changed to name YCbCr.
TEST(JPEG2000ReadSteps, YCbCrSamplesReadAsRGB) {
  struct Case {
    Byte Y, Cb, Cr;
    Byte R, G, B;
  };
  const Case cases[] = {
      {100, 150, 90, 47, 119, 139},   // no channel held
      {128, 128, 128, 128, 128, 128}, // no colour
      {0, 0, 0, 0, 135, 0},           // red and blue below 0
      {255, 255, 255, 255, 120, 255}, // red and blue past 255
      {0, 255, 255, 178, 0, 225},     // green below 0
      {255, 0, 0, 76, 255, 28},       // green past 255
      {60, 200, 40, 0, 98, 188},
      {200, 30, 220, 255, 168, 26},
  };
  const Integer n = Integer(std::size(cases));
  // Two rows, the second the first backwards.
  TLKBitmap b;
  b.Allocate(n, 2, lk24RGB);
  for (Integer x = 0; x < n; ++x) {
    const Case& c = cases[x];
    b.SetPixels_lk24RGB(x, 0, TRGB{c.Cr, c.Cb, c.Y});
    b.SetPixels_lk24RGB(n - 1 - x, 1, TRGB{c.Cr, c.Cb, c.Y});
  }
  Bytes file = Written(b, ioJ2000_RGB, 0);
  // The colour box: its type, method 1, precedence, approximation, then
  // the colour space (16 sRGB, 18 YCbCr).
  const Bytes colr = {'c', 'o', 'l', 'r'};
  const auto at = std::search(file.begin(), file.end(), colr.begin(), colr.end());
  ASSERT_NE(at, file.end());
  const size_t space = size_t(at - file.begin()) + 7;
  ASSERT_EQ(LKGetBE32(&file[space]), 16u);
  file[space + 3] = 18;
  TRead r;
  ASSERT_TRUE(r.Run(file)) << r.Note.Get();
  EXPECT_EQ(r.Params.SAMPLESPERPIXEL, 3);
  ASSERT_EQ(r.Bitmap.GetWidth(), n);
  ASSERT_EQ(r.Bitmap.GetHeight(), 2);
  for (Integer x = 0; x < n; ++x) {
    const Case& c = cases[x];
    SCOPED_TRACE(::testing::Message() << "Y " << Integer(c.Y) << ", Cb " << Integer(c.Cb) << ", Cr "
                                      << Integer(c.Cr));
    EXPECT_EQ(r.Bitmap.GetPixels(x, 0), (TRGB{c.B, c.G, c.R}));
    EXPECT_EQ(r.Bitmap.GetPixels(n - 1 - x, 1), (TRGB{c.B, c.G, c.R}));
  }
}

// Stream (a code stream of our writer, its components starting at the
// grid's origin) with its size marker changed to put the picture on the
// grid from (X0, Y0) to (X1, Y1) in one tile, every component sampled
// every DX columns and DY rows. The components' own size and origin are
// those of the first sample at or past X0 and Y0 in their steps; when
// that origin is a multiple of 256 (of four times the 64 of a code-block,
// for two levels), their sub-bands and code-blocks stay the same size, so
// the coded data read back the samples written.
Bytes OnGrid(Bytes Stream, Cardinal X0, Cardinal Y0, Cardinal X1, Cardinal Y1, Byte DX, Byte DY) {
  // The size marker: Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz,
  // Csiz, then depth and steps of each component.
  const size_t siz = 2;
  EXPECT_EQ(LKGetBE16(&Stream[siz]), 0xFF51);
  const Cardinal fields[] = {X1, Y1, X0, Y0, X1, Y1, 0, 0};
  for (size_t i = 0; i < std::size(fields); ++i) LKPutBE32(&Stream[siz + 6 + 4 * i], fields[i]);
  const Integer comps = LKGetBE16(&Stream[siz + 38]);
  for (Integer c = 0; c < comps; ++c) {
    Stream[siz + 41 + 3 * c] = DX;
    Stream[siz + 42 + 3 * c] = DY;
  }
  return Stream;
}

// A picture on a grid off the origin whose components take every second
// column and third row: a pixel reads the sample at or before its place
// in each direction, and a place before the component's first sample
// reads the component's first sample. The same at half size (a
// thumbnail), from the samples of the next lower resolution.
TEST(JPEG2000ReadSteps, ComponentsOffTheOriginAndSubsampled) {
  TLKBitmap b;
  codeckit::MakePicture(b, 8, 6);
  const Bytes plain = Written(b, ioJ2000_RGB, 1);
  // Components of 8 x 6 from (256, 256): the grid from (511, 766) to
  // (527, 785), 16 x 19 places. Column 0 (511) and rows 0 and 1 (766, 767)
  // lie before the first sample (512, 768).
  const Bytes moved = OnGrid(plain, 511, 766, 527, 785, 2, 3);
  // The sample each column and row of the picture reads, -1 before the
  // first; half size: the grid from (256, 383) to (264, 393), components
  // of 4 x 3 from (128, 128).
  struct Case {
    const char* Name;
    Integer AskW, AskH;  // 0: full size
    std::vector<Integer> Columns, Rows;
  };
  const Case cases[] = {
      {"full size", 0, 0, {-1, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7},
       {-1, -1, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5}},
      {"half size", 8, 10, {0, 0, 1, 1, 2, 2, 3, 3}, {-1, 0, 0, 0, 1, 1, 1, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The samples: at full size those written (the read is lossless), at
    // half size those of the same stream on the usual grid, read at half.
    TRead want;
    if (c.AskW > 0) {
      want.Params.JPEG_SCALE = ioJPEG_AUTOCALC;
      want.Params.WIDTH = 4;
      want.Params.HEIGHT = 3;
    }
    ASSERT_TRUE(want.Run(plain)) << want.Note.Get();
    ASSERT_EQ(want.Bitmap.GetWidth(), c.AskW > 0 ? 4 : 8);
    ASSERT_EQ(want.Bitmap.GetHeight(), c.AskW > 0 ? 3 : 6);
    TRead got;
    if (c.AskW > 0) {
      got.Params.JPEG_SCALE = ioJPEG_AUTOCALC;
      got.Params.WIDTH = c.AskW;
      got.Params.HEIGHT = c.AskH;
    }
    ASSERT_TRUE(got.Run(moved)) << got.Note.Get();
    EXPECT_EQ(got.Params.WIDTH, 16);
    EXPECT_EQ(got.Params.HEIGHT, 19);
    ASSERT_EQ(got.Bitmap.GetWidth(), Integer(c.Columns.size()));
    ASSERT_EQ(got.Bitmap.GetHeight(), Integer(c.Rows.size()));
    for (Integer y = 0; y < Integer(c.Rows.size()); ++y)
      for (Integer x = 0; x < Integer(c.Columns.size()); ++x) {
        const Integer sx = c.Columns[size_t(x)], sy = c.Rows[size_t(y)];
        const TRGB w = sx < 0 || sy < 0 ? want.Bitmap.GetPixels(0, 0) : want.Bitmap.GetPixels(sx, sy);
        EXPECT_EQ(got.Bitmap.GetPixels(x, y), w) << "at " << x << ", " << y;
      }
  }
}

// The decoder moves past a box of a JP2 file longer than its 64 KB buffer
// with the reader's own skip, and reads the picture behind it.
TEST(JPEG2000ReadSteps, TheDecoderSkipsALongBox) {
  TLKBitmap b;
  codeckit::MakePicture(b, 8, 6);
  Bytes file = Written(b, ioJ2000_RGB, 0);
  const Bytes jp2c = {'j', 'p', '2', 'c'};
  const auto at = std::search(file.begin(), file.end(), jp2c.begin(), jp2c.end());
  ASSERT_NE(at, file.end());
  Bytes xml(100000, ' ');
  LKPutBE32(&xml[0], Cardinal(xml.size()));
  std::copy_n("xml ", 4, xml.begin() + 4);
  file.insert(at - 4, xml.begin(), xml.end());
  TRead r;
  ASSERT_TRUE(r.Run(file)) << r.Note.Get();
  EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(b), codeckit::RGBAOf(r.Bitmap), 0, false), 0);
}

// A read stopped before the decoder read the header makes nothing: a
// whole read frees the bitmap, a read of the parameters leaves the bitmap
// as it was; neither fills the parameters.
TEST(JPEG2000ReadSteps, AStopBeforeTheHeaderMakesNothing) {
  TLKBitmap b;
  codeckit::MakePicture(b, 8, 6);
  const Bytes file = Written(b, ioJ2000_RGB, 1);
  for (const bool paramsOnly : {true, false}) {
    SCOPED_TRACE(paramsOnly ? "parameters" : "whole read");
    TRead r;
    r.Bitmap.Allocate(3, 2, lk8g);
    r.Params.WIDTH = 5;
    r.Pr.abort = true;
    EXPECT_FALSE(r.Run(file, paramsOnly));
    EXPECT_NE(r.Note.Get().find("stopped"), String::npos) << r.Note.Get();
    EXPECT_EQ(r.Params.WIDTH, 5);
    EXPECT_EQ(r.Bitmap.GetWidth(), paramsOnly ? 3 : 0);
    EXPECT_EQ(r.Bitmap.IsEmpty(), !paramsOnly);
  }
}

// A code stream cut before its end marker is refused with the decoder's
// own reason, its line end taken off.
TEST(JPEG2000ReadSteps, TheDecodersReasonComesWithoutItsLineEnd) {
  TLKBitmap b;
  codeckit::MakePicture(b, 8, 6);
  Bytes cut = Written(b, ioJ2000_RGB, 1);
  ASSERT_EQ(LKGetBE16(&cut[cut.size() - 2]), 0xFFD9);
  cut.resize(cut.size() - 2);
  // At the full size, and at half size (the decoder's reasons are heard
  // again once the lower resolution is chosen).
  for (const Integer side : {0, 4}) {
    SCOPED_TRACE(side);
    TRead r;
    r.Params.WIDTH = side;
    r.Params.HEIGHT = side ? 3 : 0;
    r.Params.JPEG_SCALE = ioJPEG_AUTOCALC;
    EXPECT_FALSE(r.Run(cut));
    const String why = r.Note.Get();
    ASSERT_GT(why.size(), String("JPEG 2000: ").size()) << why;
    EXPECT_EQ(why.rfind("JPEG 2000: ", 0), 0u) << why;
    EXPECT_EQ(why.find_first_of("\r\n"), String::npos) << why;
    EXPECT_EQ(why.find("cannot be decoded"), String::npos) << why;  // not the bridge's own
  }
}

// Samples of 1 to 31 bits: a stream of empty packets holds the middle
// level of its depth, which reads as 128, widened below 8 bits (170 at 2,
// 136 at 4), and as white at one bit, a two-level picture. The levels are
// those of the stream, at most 31.
TEST(JPEG2000ReadSteps, DepthsAndLevelsAtTheirEdges) {
  struct Depth {
    Byte Bits, Grey;
  };
  for (const Depth& d : {Depth{1, 255}, Depth{2, 170}, Depth{4, 136}, Depth{8, 128}, Depth{12, 128},
                         Depth{16, 128}, Depth{31, 128}}) {
    SCOPED_TRACE(::testing::Message() << Integer(d.Bits) << " bits");
    Bytes file = j2kkit::J2KBoundsStream({});
    ASSERT_EQ(file[2 + 40], 7);
    file[2 + 40] = Byte(d.Bits - 1);
    TRead r;
    ASSERT_TRUE(r.Run(file)) << r.Note.Get();
    EXPECT_EQ(r.Params.BITSPERSAMPLE, d.Bits);
    EXPECT_EQ(r.Bitmap.GetPixelFormat(), d.Bits == 1 ? lk1g : lk24RGB);
    EXPECT_EQ(r.Bitmap.GetPixels(63, 63), (TRGB{d.Grey, d.Grey, d.Grey}));
  }
  struct Levels {
    Byte Stream;
    Integer Read;
  };
  for (const Levels& l : {Levels{0, 0}, Levels{31, 31}, Levels{32, 31}}) {
    SCOPED_TRACE(::testing::Message() << Integer(l.Stream) << " levels");
    j2kkit::J2KBoundsShape shape;
    shape.Levels = l.Stream;
    shape.Packets = size_t(l.Stream) + 1;  // an empty packet a resolution
    TRead r;
    ASSERT_TRUE(r.Run(j2kkit::J2KBoundsStream(shape))) << r.Note.Get();
    EXPECT_EQ(r.Params.J2000_Levels, l.Read);
    EXPECT_EQ(r.Bitmap.GetPixels(10, 20).g, 128);
  }
}

// A stream naming no colour space is grey from its first component when
// it has fewer than three, else RGB from the first three; the others are
// not decoded.
TEST(JPEG2000ReadSteps, ComponentsUsedWithoutAColourSpace) {
  struct Case {
    Word Comps;
    Integer Samples;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 3}, Case{4, 3}}) {
    SCOPED_TRACE(c.Comps);
    j2kkit::J2KBoundsShape shape;
    shape.Comps = c.Comps;
    shape.Packets = 6 * size_t(c.Comps);  // an empty packet a resolution and component
    TRead r;
    ASSERT_TRUE(r.Run(j2kkit::J2KBoundsStream(shape))) << r.Note.Get();
    EXPECT_EQ(r.Params.SAMPLESPERPIXEL, c.Samples);
    EXPECT_EQ(r.Bitmap.GetPixels(5, 60), (TRGB{128, 128, 128}));
  }
}

// A stop is no cut file: stopped after its first row, a picture of 48 MB
// over an older one of the same size keeps that row and has the others
// cleared, where a file ending so early would be freed.
TEST(JPEG2000ReadSteps, AStopAfterTheFirstRowOfALargePictureKeepsIt) {
  j2kkit::J2KBoundsShape shape;
  shape.Side = 4096;
  shape.TileLayers = 16;
  shape.Packets = 6 * 16;  // an empty packet a resolution and layer: coded bytes for 16M pixels
  TRead r;
  r.Bitmap.Allocate(4096, 4096, lk24RGB);
  r.Bitmap.Fill(double(0xFFFFFF));
  r.Pr.rec.OnProgress = [&](TObject*, Integer) { r.Pr.abort = true; };
  EXPECT_FALSE(r.Run(j2kkit::J2KBoundsStream(shape)));
  EXPECT_NE(r.Note.Get().find("stopped"), String::npos) << r.Note.Get();
  ASSERT_EQ(r.Bitmap.GetHeight(), 4096);
  EXPECT_EQ(r.Bitmap.GetPixels(4095, 0), (TRGB{128, 128, 128}));
  EXPECT_EQ(r.Bitmap.GetPixels(0, 1), (TRGB{0, 0, 0}));
  EXPECT_EQ(r.Bitmap.GetPixels(4095, 4095), (TRGB{0, 0, 0}));
}

}  // namespace jp2_read_steps_test
