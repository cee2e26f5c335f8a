// JPEG reader steps at their edges: where a read whose data ends early
// stops, the rows it hands back, and what it keeps of the markers and
// metadata on the way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/exif/lkexif.h"
#include "codecs/jpeg/jpegfilt.h"
#include "core/lkbitmap.h"
#include "core/lkioglobals.h"
#include "io/lkparams.h"

namespace jpegsteps_test {

using codeckit::Bytes;
using codeckit::Progress;

// A smooth colour picture written by the codec at its defaults (4:2:0, so
// bands of 16 rows).
Bytes Jpeg(Integer W, Integer H, TIOParamsVals* Options = nullptr) {
  TIOParamsVals defaults;
  TIOParamsVals& Params = Options ? *Options : defaults;
  TLKBitmap b;
  codeckit::MakePicture(b, W, H);
  TMemoryStream ms;
  Progress pr;
  WriteJPegStream(&ms, &b, Params, pr.rec);
  EXPECT_FALSE(pr.Aborted());
  return codeckit::BytesOf(ms);
}

struct Read {
  TLKBitmap bmp;
  TIOParamsVals params;
  bool aborted = false;
  std::vector<Integer> reports;
};

void ReadAll(const Bytes& D, Read& R, Integer MaxLines = -1) {
  auto ms = codeckit::StreamOf(D);
  Progress pr;
  ReadJPegStream(ms.get(), nullptr, &R.bmp, R.params, pr.rec, false, false, true, false, false, true, MaxLines);
  R.aborted = pr.Aborted();
  R.reports = pr.reports;
}

bool RowIsZero(TLKBitmap& B, Integer Y) {
  const auto* row = static_cast<const Byte*>(B.GetScanLine(Y));
  return std::all_of(row, row + B.GetWidth() * 3, [](Byte v) { return v == 0; });
}

// A picture whose header declares ten times the rows its data holds: the
// read goes on to the end of the band of rows it was handing out when the
// data ran out and leaves the rest at zero.
TEST(JpegReadSteps, DataEndingEarlyStopsAtTheEndOfItsBand) {
  struct Case {
    const char* name;
    TIOJPEGColorspace space;
    std::vector<Integer> filled, zero;
  } const cases[] = {
      // Colour (4:2:0): the library looks one band of 16 rows ahead (its
      // smooth upsampling needs the rows below), so the end of the data
      // shows while rows 32 to 47 are handed out; that band is finished.
      {"colour", ioJPEG_YCbCr, {33, 40, 47}, {48, 63, 64, 479}},
      // Grey: bands of 8 rows and no look-ahead; the end shows when row 48
      // is handed out, and rows 48 to 55 are finished.
      {"grey", ioJPEG_GRAYLEV, {47, 49, 55}, {56, 64, 479}},
  };
  for (const Case& c : cases) {
    TIOParamsVals wp;
    wp.JPEG_COLORSPACE = c.space;
    Bytes d = Jpeg(48, 48, &wp);
    // The frame header: the codec's tables hold no FF C0 before it.
    const Byte sofMarker[] = {0xFF, 0xC0};
    const size_t sof = size_t(std::search(d.begin(), d.end(), sofMarker, sofMarker + 2) - d.begin());
    ASSERT_LT(sof + 7, d.size()) << c.name;
    d[sof + 5] = Byte(480 >> 8);
    d[sof + 6] = Byte(480 & 0xFF);
    Read r;
    ReadAll(d, r);
    EXPECT_TRUE(r.aborted) << c.name;
    ASSERT_EQ(r.bmp.GetHeight(), 480) << c.name;
    for (Integer y : c.filled) EXPECT_FALSE(RowIsZero(r.bmp, y)) << c.name << " " << y;
    for (Integer y : c.zero) EXPECT_TRUE(RowIsZero(r.bmp, y)) << c.name << " " << y;
  }
}

// Asking for more rows than the picture has reads every row it has and
// says the data ended, without asking the library for a row past the last
// (which it would count as a warning).
TEST(JpegReadSteps, MoreRowsAskedThanThePictureHasReadsItsRowsOnly) {
  const Bytes d = Jpeg(40, 24);
  Read whole;
  ReadAll(d, whole);
  ASSERT_FALSE(whole.aborted);
  EXPECT_EQ(whole.params.JPEG_WARNINGTOT, 0);
  Read r;
  ReadAll(d, r, 24 + 8);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.params.JPEG_WARNINGTOT, 0);
  EXPECT_EQ(r.params.JPEG_WARNINGCODE, 0);
  ASSERT_EQ(r.bmp.GetHeight(), 24);
  for (Integer y = 0; y < 24; ++y)
    EXPECT_EQ(std::memcmp(r.bmp.GetScanLine(y), whole.bmp.GetScanLine(y), 40 * 3), 0) << y;
}

// Invert CMYK turns every ink of every pixel, the first and the last of a
// row included, before the conversion to colour; native CMYK rows are
// handed back as stored.
TEST(JpegReadSteps, InvertCmykTurnsEveryInkOfEveryPixel) {
  for (TIOJPEGColorspace space : {ioJPEG_CMYK, ioJPEG_YCbCrK}) {
    TIOParamsVals wp;
    wp.JPEG_COLORSPACE = space;
    const Bytes d = Jpeg(37, 9, &wp);
    auto ms = codeckit::StreamOf(d);
    TLKBitmap native, plain, inverted;
    TIOParamsVals pn, pp, pi;
    pn.ISNATIVEPIXELFORMAT = true;
    Progress pr;
    ReadJPegStream(ms.get(), nullptr, &native, pn, pr.rec, false, false, false, true, false, false, -1);
    ms->SetPosition(0);
    ReadJPegStream(ms.get(), nullptr, &plain, pp, pr.rec, false, false, false, false, false, false, -1);
    ms->SetPosition(0);
    ReadJPegStream(ms.get(), nullptr, &inverted, pi, pr.rec, false, false, false, true, false, false, -1);
    ASSERT_FALSE(pr.Aborted());
    ASSERT_EQ(native.GetPixelFormat(), lkCMYK);
    for (Integer y = 0; y < 9; ++y) {
      const auto* k = static_cast<const TCMYK*>(native.GetScanLine(y));
      const auto* a = static_cast<const TRGB*>(plain.GetScanLine(y));
      const auto* b = static_cast<const TRGB*>(inverted.GetScanLine(y));
      for (Integer x = 0; x < 37; ++x) {
        const TCMYK turned{Byte(255 - k[x].c), Byte(255 - k[x].m), Byte(255 - k[x].y), Byte(255 - k[x].k)};
        ASSERT_EQ(a[x], LKCMYK2RGB(k[x])) << space << " " << x << "," << y;
        ASSERT_EQ(b[x], LKCMYK2RGB(turned)) << space << " " << x << "," << y;
      }
    }
  }
}

// The walk for an embedded profile ends where the data ends, whatever
// marker it met last, finds no profile and puts the stream back.
TEST(JpegReadSteps, ProfileWalkEndsWhereTheDataEnds) {
  const Bytes cases[] = {
      {0xFF, 0xD8, 0x00, 0x01, 0x02},        // no marker after the start of image
      {0xFF, 0xD8, 0xFF, 0xD0, 0x10, 0x20},  // a restart marker, then data only
      {0xFF, 0xD8, 0xFF},                     // fill bytes only
      {0xFF, 0xD8, 0xFF, 0xE2, 0x00},         // a cut segment length
      {0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x20, 'I', 'C', 'C'},  // a cut profile segment
  };
  for (const Bytes& d : cases) {
    auto ms = codeckit::StreamOf(d);
    TIOParamsVals p;
    LKGetJpegICC(ms.get(), p);
    EXPECT_EQ(p.InputICC, nullptr) << d.size();
    EXPECT_EQ(ms->GetPosition(), 0) << d.size();
  }
}

// Stray bytes between segments are passed over up to the next marker: a
// profile segment behind them is still found.
TEST(JpegReadSteps, ProfileWalkPassesOverStrayBytes) {
  Bytes d = {0xFF, 0xD8, 0x41, 0xE1, 0x00, 0xFF, 0xFF, 0xE2, 0x00, 0x14};
  const char tag[] = "ICC_PROFILE";
  d.insert(d.end(), tag, tag + 12);
  d.insert(d.end(), {1, 1, 'a', 'b', 'c', 'd'});
  d.insert(d.end(), {0xFF, 0xD9});
  auto ms = codeckit::StreamOf(d);
  TIOParamsVals p;
  LKGetJpegICC(ms.get(), p);
  EXPECT_NE(p.InputICC, nullptr);
  EXPECT_EQ(ms->GetPosition(), 0);
}

// Which markers the profile walk passes over, whose segments it skips and
// which end it: an ICC segment behind each is found only when the walk
// goes on.
TEST(JpegReadSteps, ProfileWalkPassesSkipsOrStopsByMarkerCode) {
  struct Case {
    Byte code;
    bool segment;  // followed by a length and a body
    bool found;
  } const cases[] = {
      {0x01, false, true}, {0xBF, false, true}, {0xD0, false, true}, {0xD7, false, true}, {0xD8, false, true},
      {0xC4, true, true},  {0xC8, true, true},  {0xCC, true, true},  {0xDA, true, true},  {0xDB, true, true},
      {0xE1, true, true},  {0xE3, true, true},  {0xFE, true, true},  {0xC0, true, false}, {0xC3, true, false},
      {0xC5, true, false}, {0xC9, true, false}, {0xCB, true, false}, {0xCD, true, false}, {0xCF, true, false},
      {0xD9, false, false},
  };
  const char tag[] = "ICC_PROFILE";
  for (const Case& c : cases) {
    Bytes d = {0xFF, 0xD8, 0xFF, c.code};
    if (c.segment) d.insert(d.end(), {0x00, 0x04, 0x12, 0x34});
    d.insert(d.end(), {0xFF, 0xE2, 0x00, 0x14});
    d.insert(d.end(), tag, tag + 12);
    d.insert(d.end(), {1, 1, 'a', 'b', 'c', 'd', 0xFF, 0xD9});
    auto ms = codeckit::StreamOf(d);
    TIOParamsVals p;
    LKGetJpegICC(ms.get(), p);
    EXPECT_EQ(p.InputICC != nullptr, c.found) << std::hex << int(c.code);
  }
  // Segment lengths: an empty segment is skipped; one below the two bytes
  // of its own length ends the walk.
  for (const auto& [length, found] : {std::pair<int, bool>{2, true}, {1, false}, {0, false}}) {
    Bytes d = {0xFF, 0xD8, 0xFF, 0xE3, 0x00, Byte(length), 0xFF, 0xE2, 0x00, 0x14};
    d.insert(d.end(), tag, tag + 12);
    d.insert(d.end(), {1, 1, 'a', 'b', 'c', 'd', 0xFF, 0xD9});
    auto ms = codeckit::StreamOf(d);
    TIOParamsVals p;
    LKGetJpegICC(ms.get(), p);
    EXPECT_EQ(p.InputICC != nullptr, found) << length;
  }
}

// No stream, or no bitmap for a read of the pixels: the flag, no read.
TEST(JpegReadSteps, AReadWithoutStreamOrBitmapIsRefused) {
  const Bytes d = Jpeg(16, 8);
  auto ms = codeckit::StreamOf(d);
  TLKBitmap b;
  TIOParamsVals p;
  Progress noBitmap, noStream, paramsOnly;
  ReadJPegStream(ms.get(), nullptr, nullptr, p, noBitmap.rec, false, false, true, false, false, true, -1);
  EXPECT_TRUE(noBitmap.Aborted());
  ReadJPegStream(nullptr, nullptr, &b, p, noStream.rec, false, false, true, false, false, true, -1);
  EXPECT_TRUE(noStream.Aborted());
  ms->SetPosition(0);
  ReadJPegStream(ms.get(), nullptr, nullptr, p, paramsOnly.rec, true, false, true, false, false, true, -1);
  EXPECT_FALSE(paramsOnly.Aborted());
  EXPECT_EQ(p.WIDTH, 16);
}

// The thumbnail pass: a file whose EXIF block holds a thumbnail gives the
// thumbnail while the size read is the whole picture's; a file without one
// is read whole, at the size asked for before the pass.
TEST(JpegReadSteps, ThumbnailPassGivesTheThumbnailOrReadsThePictureAsAsked) {
  TIOParamsVals exif;
  exif.EXIF_HASEXIF = true;
  TLKBitmap* thumb = exif.GetEXIF_ThumbnailImage();
  codeckit::MakePicture(*thumb, 20, 12);
  std::vector<Byte> block;
  SaveEXIFToStandardBuffer(exif, block);
  TIOParamsVals wp;
  wp.JPEG_Markers.AddMarker(0xE1, block.data(), Integer(block.size()));
  const Bytes withThumb = Jpeg(64, 48, &wp);
  const Bytes plain = Jpeg(64, 48);

  Read r;
  r.params.JPEG_GETEXIFTHUMBNAIL = true;
  ReadAll(withThumb, r);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.bmp.GetWidth(), 20);
  EXPECT_EQ(r.bmp.GetHeight(), 12);
  EXPECT_EQ(r.params.WIDTH, 64);
  EXPECT_EQ(r.params.HEIGHT, 48);
  EXPECT_TRUE(r.params.JPEG_GETEXIFTHUMBNAIL);

  // A turned file: the thumbnail comes as the file stores it, and upright
  // only when the read turns pictures, as the whole picture would.
  exif.TIFF_ORIENTATION = 6;
  block.clear();
  SaveEXIFToStandardBuffer(exif, block);
  TIOParamsVals tp;
  tp.JPEG_Markers.AddMarker(0xE1, block.data(), Integer(block.size()));
  const Bytes turnedFile = Jpeg(64, 48, &tp);
  Read stored, upright;
  stored.params.JPEG_GETEXIFTHUMBNAIL = upright.params.JPEG_GETEXIFTHUMBNAIL = true;
  upright.params.JPEG_ENABLEADJUSTORIENTATION = true;
  ReadAll(turnedFile, stored);
  ReadAll(turnedFile, upright);
  EXPECT_FALSE(stored.aborted || upright.aborted);
  // The record's 20 x 12 thumbnail is upright; the file stores it turned.
  EXPECT_EQ(stored.bmp.GetWidth(), 12);
  EXPECT_EQ(stored.bmp.GetHeight(), 20);
  EXPECT_EQ(upright.bmp.GetWidth(), 20);
  EXPECT_EQ(upright.bmp.GetHeight(), 12);

  // Without a thumbnail, a read asking for 16 x 12 by the automatic scale
  // decodes at a quarter, as it would without the pass.
  Read q;
  q.params.JPEG_GETEXIFTHUMBNAIL = true;
  q.params.JPEG_SCALE = ioJPEG_AUTOCALC;
  q.params.WIDTH = 16;
  q.params.HEIGHT = 12;
  ReadAll(plain, q);
  EXPECT_FALSE(q.aborted);
  EXPECT_EQ(q.bmp.GetWidth(), 16);
  EXPECT_EQ(q.bmp.GetHeight(), 12);
  EXPECT_EQ(q.params.JPEG_SCALE_USED, 4);
  EXPECT_TRUE(q.params.JPEG_GETEXIFTHUMBNAIL);
}

// Only APP2 segments that start with the zero-ended tag are profile
// chunks; the chunks are joined in their sequence order, and the walk ends
// once it met as many as the last chunk announced.
TEST(JpegReadSteps, ProfileChunksAreTaggedApp2SegmentsJoinedInOrder) {
  const std::string tag("ICC_PROFILE\0", 12);
  auto segment = [](Byte Code, const std::string& Body) {
    Bytes s = {0xFF, Code, Byte((Body.size() + 2) >> 8), Byte((Body.size() + 2) & 0xFF)};
    s.insert(s.end(), Body.begin(), Body.end());
    return s;
  };
  auto walk = [](const std::vector<Bytes>& Segments) {
    Bytes d = {0xFF, 0xD8};
    for (const Bytes& s : Segments) d.insert(d.end(), s.begin(), s.end());
    d.insert(d.end(), {0xFF, 0xD9});
    auto ms = codeckit::StreamOf(d);
    TIOParamsVals p;
    LKGetJpegICC(ms.get(), p);
    if (!p.InputICC) return std::string("none");
    TMemoryStream raw;
    p.InputICC->SaveToStream(&raw, true);
    const Bytes b = codeckit::BytesOf(raw);
    return std::string(b.begin(), b.end());
  };
  const std::string one("\x01\x01", 2), first("\x01\x02", 2), second("\x02\x02", 2);
  EXPECT_EQ(walk({segment(0xE3, tag + one + "abcdef")}), "none");                   // not APP2
  EXPECT_EQ(walk({segment(0xE2, "ICC_PROFILEX" + one + "abcdef")}), "none");        // tag not ended
  EXPECT_EQ(walk({segment(0xE2, "FPXR_PROFILE" + std::string(8, 'x'))}), "none");  // another tag
  EXPECT_EQ(walk({segment(0xE2, tag + second + "cdef"), segment(0xE2, tag + first + "ab")}), "abcdef");
  EXPECT_EQ(walk({segment(0xE2, tag + one + "abcd"), segment(0xE2, tag + one + "wxyz")}), "abcd");
  // A chunk without data still counts; a segment too short for the chunk
  // numbers is none.
  EXPECT_EQ(walk({segment(0xE2, tag + one), segment(0xE2, tag + one + "wxyz")}), "none");
  EXPECT_EQ(walk({segment(0xE2, tag + "\x01"), segment(0xE2, tag + one + "ab")}), "ab");
}

}  // namespace jpegsteps_test
