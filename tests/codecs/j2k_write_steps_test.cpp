// The JPEG 2000 writer step by step: the smallest pictures in both forms,
// what it refuses before writing a byte, the sample depth it takes from the
// parameters, and a save cancelled from its progress.
#include <gtest/gtest.h>

#include "codecs/jp2/j2kfilt.h"
#include "tests/codecs/codec_kit.h"

namespace j2k_write_steps_test {

using codeckit::Bytes;
using codeckit::Progress;

Bytes WriteJ2K(TLKBitmap& B, TIOParamsVals& P, Integer Format, Progress& Pr) {
  TMemoryStream ms;
  J2KWriteStream(&ms, &B, P, Pr.rec, Format);
  return codeckit::BytesOf(ms);
}

bool ReadJ2K(const Bytes& File, TLKBitmap& B, TIOParamsVals& P) {
  Progress pr;
  auto s = codeckit::StreamOf(File);
  J2KReadStream(s.get(), &B, P, pr.rec, false);
  return !pr.Aborted();
}

// Pictures of a row or a column, or a single pixel, in both forms and in
// each colour space that writes colour: lossless at 8 bits.
TEST(J2KWriteSteps, TheSmallestPicturesRoundTrip) {
  const struct {
    Integer W, H;
  } sizes[] = {{1, 1}, {1, 5}, {5, 1}, {3, 2}, {40, 1}, {1, 40}};
  for (const auto& s : sizes)
    for (Integer format : {0, 1})
      for (TIOJ2000ColorSpace space : {ioJ2000_RGB, ioJ2000_YCbCr}) {
        SCOPED_TRACE(testing::Message() << s.W << " x " << s.H << ", form " << format << ", space " << Integer(space));
        TLKBitmap b;
        codeckit::MakePicture(b, s.W, s.H);
        TIOParamsVals p;
        p.BITSPERSAMPLE = 8;
        p.J2000_COLORSPACE = space;
        Progress pr;
        const Bytes file = WriteJ2K(b, p, format, pr);
        ASSERT_FALSE(pr.Aborted());
        TLKBitmap back;
        TIOParamsVals q;
        ASSERT_TRUE(ReadJ2K(file, back, q));
        ASSERT_EQ(back.GetWidth(), s.W);
        ASSERT_EQ(back.GetHeight(), s.H);
        EXPECT_EQ(codeckit::RGBAOf(back), codeckit::RGBAOf(b));
      }
}

// What the writer refuses sets the abort flag and writes nothing; what it
// takes for the depth, it keeps within 1 to 16 bits (8 when none is given).
TEST(J2KWriteSteps, RefusalsAndTheDepthWritten) {
  TLKBitmap empty;
  TLKBitmap grey(3, 3, lk8g);
  TLKBitmap rgb;
  codeckit::MakePicture(rgb, 6, 4);
  const struct {
    const char* Name;
    TLKBitmap* B;
    Integer Space;
  } refused[] = {{"no pixels", &empty, ioJ2000_RGB},
                 {"grey pixels", &grey, ioJ2000_RGB},
                 {"unknown colour space", &rgb, Integer(ioJ2000_YCbCr) + 1}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.Name);
    TIOParamsVals p;
    p.J2000_COLORSPACE = TIOJ2000ColorSpace(r.Space);
    Progress pr;
    EXPECT_TRUE(WriteJ2K(*r.B, p, 0, pr).empty());
    EXPECT_TRUE(pr.Aborted());
  }

  const struct {
    Integer Asked, Read;
  } depths[] = {{0, 8}, {-3, 8}, {12, 12}, {16, 16}, {20, 16}};
  for (const auto& d : depths) {
    SCOPED_TRACE(d.Asked);
    TIOParamsVals p;
    p.BITSPERSAMPLE = d.Asked;
    Progress pr;
    const Bytes file = WriteJ2K(rgb, p, 1, pr);
    ASSERT_FALSE(pr.Aborted());
    TLKBitmap back;
    TIOParamsVals q;
    ASSERT_TRUE(ReadJ2K(file, back, q));
    EXPECT_EQ(q.BITSPERSAMPLE, d.Read);
    EXPECT_EQ(codeckit::RGBAOf(back), codeckit::RGBAOf(rgb));
  }
}

// A save cancelled while the rows are taken writes nothing.
TEST(J2KWriteSteps, ACancelledSaveWritesNothing) {
  TLKBitmap b;
  codeckit::MakePicture(b, 20, 10);
  TIOParamsVals p;
  Progress pr;
  pr.rec.OnProgress = [&](TObject*, Integer v) {
    if (v >= 50) pr.abort = true;
  };
  EXPECT_TRUE(WriteJ2K(b, p, 0, pr).empty());
  EXPECT_TRUE(pr.Aborted());
}

}  // namespace j2k_write_steps_test
