// The JPEG 2000 writer step by step: the smallest pictures in both forms,
// what it refuses before writing a byte, the sample depth it takes from the
// parameters, and a save cancelled from its progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codecs/jp2/j2kfilt.h"
#include "core/lkabort.h"
#include "platform/byteorder.h"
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

// File read back: the picture Want, the parameters in Q.
void ReadsBack(const Bytes& File, TLKBitmap& Want, TIOParamsVals& Q) {
  TLKBitmap back;
  ASSERT_TRUE(ReadJ2K(File, back, Q));
  EXPECT_EQ(codeckit::RGBAOf(back), codeckit::RGBAOf(Want));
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
    const char* Reason;
  } refused[] = {{"no pixels", &empty, ioJ2000_RGB, "JPEG 2000: the picture has no pixels"},
                 {"grey pixels", &grey, ioJ2000_RGB, "JPEG 2000: only 1-bit and 24-bit pictures are written"},
                 {"unknown colour space", &rgb, Integer(ioJ2000_YCbCr) + 1, "JPEG 2000: unknown colour space"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.Name);
    TIOParamsVals p;
    p.J2000_COLORSPACE = TIOJ2000ColorSpace(r.Space);
    Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    EXPECT_TRUE(WriteJ2K(*r.B, p, 0, pr).empty());
    EXPECT_TRUE(pr.Aborted());
    EXPECT_EQ(note.Get(), r.Reason);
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
    TIOParamsVals q;
    ReadsBack(file, rgb, q);
    EXPECT_EQ(q.BITSPERSAMPLE, d.Read);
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

// What the code stream holds: one component for grey and three for colour,
// as many levels as halvings keep a row and a column on the shorter side,
// five at most; the rows' progress; grey levels from black to white kept
// exactly; and lossless samples at the rates that ask for no loss (0 and
// from 1 on).
TEST(J2KWriteSteps, ComponentsLevelsProgressAndRatesWritten) {
  struct Case {
    Integer W, H;
    TIOJ2000ColorSpace Space;
    double Rate;
    Word Comps;
    Integer Levels;
  };
  const Case cases[] = {
      {20, 64, ioJ2000_GRAYLEV, 1, 1, 4}, {64, 20, ioJ2000_RGB, 1, 3, 4}, {64, 64, ioJ2000_RGB, 0, 3, 5},
      {200, 130, ioJ2000_GRAYLEV, 2, 1, 5}, {2, 3, ioJ2000_RGB, 1, 3, 1}, {5, 8, ioJ2000_GRAYLEV, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << ", space " << Integer(c.Space) << ", rate " << c.Rate);
    // Grey pixels, black and white among them; the grey weights keep a
    // grey pixel's level.
    TLKBitmap b;
    b.Allocate(c.W, c.H, lk24RGB);
    for (Integer y = 0; y < c.H; ++y)
      for (Integer x = 0; x < c.W; ++x) {
        const Byte v = Byte(std::min(255, (x * 37 + y * 11) % 300));
        b.SetPixels_lk24RGB(x, y, TRGB{v, v, v});
      }
    TIOParamsVals p;
    p.BITSPERSAMPLE = 8;
    p.J2000_COLORSPACE = c.Space;
    p.J2000_RATE = c.Rate;
    Progress pr;
    const Bytes file = WriteJ2K(b, p, 1, pr);
    ASSERT_FALSE(pr.Aborted());
    // The size marker's component count.
    ASSERT_EQ(LKGetBE16(&file[2]), 0xFF51);
    EXPECT_EQ(LKGetBE16(&file[2 + 38]), c.Comps);
    if (c.H == 8) EXPECT_EQ(pr.reports, (std::vector<Integer>{0, 12, 25, 37, 50, 62, 75, 87}));
    TIOParamsVals q;
    ReadsBack(file, b, q);
    EXPECT_EQ(q.J2000_Levels, c.Levels);
  }
}

// An output that takes fewer bytes than the file has: the save fails with
// the reason, however far the encoder got.
TEST(J2KWriteSteps, AShortWriteFailsTheSave) {
  TLKBitmap b;
  codeckit::MakePicture(b, 40, 30);
  for (const Integer format : {0, 1})
    for (const Integer limit : {0, 100}) {
      SCOPED_TRACE(testing::Message() << "form " << format << ", " << limit << " bytes");
      TIOParamsVals p;
      Progress pr;
      TLKAbortNote note;
      pr.rec.AbortNote = &note;
      codeckit::TCappedStream out(limit);
      J2KWriteStream(&out, &b, p, pr.rec, format);
      EXPECT_TRUE(pr.Aborted());
      EXPECT_NE(note.Get().find("JPEG 2000: "), String::npos) << note.Get();
    }
}

}  // namespace j2k_write_steps_test
