// The JPEG 2000 reader step by step on our own files, some with a header
// field changed: the probes' bytes, the parameters of a read, signed
// samples, and the progress of a read and its stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "codecs/jp2/j2kfilt.h"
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
    }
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
  TRead stopped;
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

}  // namespace jp2_read_steps_test
