// Reads the program stops part way, and reads of damaged data: the rows a
// stopped read never reached are zero in every reader (whatever the bitmap
// held before), the stop gives its own reason, and a JPEG damaged before
// its picture data is refused with the library's reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "codecs/bmp/bmpfilt.h"
#include "codecs/codec_kit.h"
#include "codecs/jpeg/jpegfilt.h"
#include "codecs/png/pngfilt.h"
#include "codecs/pnm/pxmfilt.h"
#include "codecs/tga/tgafilt.h"
#include "core/lkabort.h"

namespace readstop_test {
namespace {

using codeckit::Bytes;

struct StopFormat {
  const char* Name;
  std::function<void(TStream&, TLKBitmap&, TIOParamsVals&, TProgressRec&)> Write, Read;
  Integer Tolerance;  // of the colours of the rows read (lossy codings)
};

std::vector<StopFormat> StopFormats() {
  std::vector<StopFormat> f;
  f.push_back({"BMP", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { BMPWriteStream(&S, &B, P, R, false); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) {
                 TLKMask* m = nullptr;
                 BMPReadStream(&S, &B, 0, P, R, false, false, m, true);
                 delete m;
               },
               0});
  f.push_back({"JPEG", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { WriteJPegStream(&S, &B, P, R); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) {
                 ReadJPegStream(&S, nullptr, &B, P, R, false, false, false, false, false, false, -1);
               },
               12});
  f.push_back({"TGA", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { WriteTGAStream(&S, &B, P, R, nullptr); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) {
                 TLKMask* m = nullptr;
                 ReadTGAStream(&S, &B, P, R, false, m, true);
                 delete m;
               },
               0});
  f.push_back({"PNM", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { PXMWriteStream(&S, &B, P, R); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { PXMReadStream(&S, &B, P, R, false); },
               0});
  f.push_back({"PNG", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { WritePNGStream(&S, &B, P, R, nullptr); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { ReadPNGStream(&S, &B, P, false, R); },
               0});
  return f;
}

TEST(ReadStop, RowsAStoppedReadNeverReachedAreZeroAndTheStopSaysSo) {
  const Integer w = 24, h = 64;
  const TRGB colour{100, 150, 200};
  TLKBitmap picture;
  picture.Allocate(w, h, lk24RGB);
  for (Integer y = 0; y < h; ++y) std::fill_n(static_cast<TRGB*>(picture.GetScanLine(y)), w, colour);
  for (const StopFormat& f : StopFormats()) {
    SCOPED_TRACE(f.Name);
    TMemoryStream file;
    {
      TIOParamsVals p;
      codeckit::Progress pr;
      f.Write(file, picture, p, pr.rec);
      ASSERT_FALSE(pr.Aborted());
    }
    // Into a bitmap of the picture's size that held another picture; the
    // program stops the read at its fourth report.
    TLKBitmap b;
    b.Allocate(w, h, lk24RGB);
    b.Fill(0x5A5A5A);
    TIOParamsVals p;
    codeckit::Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    pr.rec.OnProgress = [&pr](TObject*, Integer v) {
      pr.reports.push_back(v);
      if (pr.reports.size() == 4) pr.abort = true;
    };
    file.SetPosition(0);
    f.Read(file, b, p, pr.rec);
    EXPECT_TRUE(pr.Aborted());
    EXPECT_NE(note.Get().find("stopped"), String::npos) << note.Get();
    ASSERT_EQ(b.GetWidth(), w);
    ASSERT_EQ(b.GetHeight(), h);
    Integer read = 0, zero = 0, other = 0;
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) {
        const TRGB c = b.GetPixels(x, y);
        if (c == TRGB{0, 0, 0}) ++zero;
        else if (std::abs(c.r - colour.r) <= f.Tolerance && std::abs(c.g - colour.g) <= f.Tolerance &&
                 std::abs(c.b - colour.b) <= f.Tolerance)
          ++read;
        else
          ++other;
      }
    EXPECT_GT(read, 0);
    EXPECT_GT(zero, 0);
    EXPECT_EQ(other, 0);
  }
}

// A JPEG damaged before its picture data names what is wrong, as the other
// readers name their failures: no start-of-image marker, or the library's
// own message.
TEST(ReadStop, JpegDamagedBeforeItsPictureDataGivesTheReason) {
  TLKBitmap picture;
  codeckit::MakePicture(picture, 16, 16);
  TMemoryStream m;
  {
    TIOParamsVals p;
    codeckit::Progress pr;
    WriteJPegStream(&m, &picture, p, pr.rec);
    ASSERT_FALSE(pr.Aborted());
  }
  const Bytes whole = codeckit::BytesOf(m);
  // The quantisation tables' segment with a length of one.
  Bytes badLength = whole;
  size_t dqt = 2;
  while (dqt + 1 < badLength.size() && !(badLength[dqt] == 0xFF && badLength[dqt + 1] == 0xDB)) ++dqt;
  ASSERT_LT(dqt + 3, badLength.size());
  badLength[dqt + 2] = 0, badLength[dqt + 3] = 1;
  const struct {
    const char* Name;
    Bytes Data;
    const char* Reason;
  } cases[] = {{"no start-of-image marker", Bytes(200, 0x11), "JPEG: no start-of-image marker"},
               {"cut in its header", Bytes(whole.begin(), whole.begin() + 60), "JPEG: Premature end of JPEG file"},
               {"a segment length of one", badLength, "JPEG: Bogus marker length"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto s = codeckit::StreamOf(c.Data);
    TLKBitmap b;
    TIOParamsVals p;
    codeckit::Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    ReadJPegStream(s.get(), nullptr, &b, p, pr.rec, false, false, false, false, false, false, -1);
    EXPECT_TRUE(pr.Aborted());
    EXPECT_EQ(note.Get(), c.Reason);
  }
}

}  // namespace
}  // namespace readstop_test
