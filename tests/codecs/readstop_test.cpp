// Reads the program stops part way, and reads of damaged data: the rows a
// stopped read never reached are zero in every reader that reports progress
// (whatever the bitmap held before), the stop gives its own reason, a read
// cut short costs what its data holds (not a fill of the declared size),
// and a JPEG damaged before its picture data is refused with the library's
// reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "codecs/bmp/bmpfilt.h"
#include "codecs/codec_kit.h"
#include "codecs/gif/giffilter.h"
#include "codecs/jp2/j2kfilt.h"
#include "codecs/jpeg/jpegfilt.h"
#include "codecs/pcx/pcxfilt.h"
#include "codecs/png/pngfilt.h"
#include "codecs/pnm/pxmfilt.h"
#include "codecs/psd/psdfilt.h"
#include "codecs/rawpix/rawpixels.h"
#include "codecs/tga/tgafilt.h"
#include "codecs/tiff/tiffilt.h"
#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "tests/common/peak_kit.h"

namespace readstop_test {
namespace {

using codeckit::Bytes;

struct StopFormat {
  const char* Name;
  std::function<void(TStream&, TLKBitmap&, TIOParamsVals&, TProgressRec&)> Write, Read;
  Integer Tolerance;  // of the colours of the rows read (lossy codings)
  // The report at which the program stops the read, and whether rows are
  // both read and not reached by then (a GIF frame is decoded whole between
  // two reports).
  size_t StopAt = 4;
  bool Partial = true;
};

// Every reader that reports progress, with the writer that makes its file.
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
               2});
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
  f.push_back({"JPEG 2000", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { J2KWriteStream(&S, &B, P, R, 1); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { J2KReadStream(&S, &B, P, R, false); },
               2});
  f.push_back({"GIF", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { WriteGIFStream(&S, &B, P, R); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) {
                 TLKMask* m = nullptr;
                 Integer frames = 0;
                 ReadGIFStream(&S, &B, frames, P, R, false, m, true);
                 delete m;
               },
               0, 3, false});
  f.push_back({"TIFF", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { TIFFWriteStream(&S, false, &B, P, R); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) {
                 Integer pages = 0;
                 TIFFReadStream(&B, &S, pages, &P, R, false, nullptr, false, true, false);
               },
               0});
  f.push_back({"PCX", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { WritePcxStream(&S, &B, P, R); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { ReadPcxStream(&S, &B, P, -1, R, false); },
               0});
  f.push_back({"PSD", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { LKWritePSD(&S, P, R, &B, nullptr); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { LKReadPSD(&S, &B, P, R, false, nullptr); },
               0});
  f.push_back({"WBMP", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { WBMPWriteStream(&S, &B, P, R); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { WBMPReadStream(&S, &B, P, R, false); },
               0});
  // Raw pixels are read into the bitmap as the caller sized it.
  f.push_back({"RAW", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { LKRealRAWWriteStream(&S, &B, P, R); },
               [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { LKRealRAWReadStream(&S, &B, P, R); },
               0});
  return f;
}

// The file the format's writer makes of Picture (empty when it fails).
Bytes Written(const StopFormat& F, TLKBitmap& Picture) {
  TMemoryStream file;
  TIOParamsVals p;
  codeckit::Progress pr;
  F.Write(file, Picture, p, pr.rec);
  return pr.Aborted() ? Bytes() : codeckit::BytesOf(file);
}

// A memory stream over Data that sets Flag once a read has passed half of
// it: the program stopping a read at any point of its data, as a stop from
// another thread does.
class StoppingStream : public TMemoryStream {
 public:
  StoppingStream(const Bytes& Data, std::atomic<bool>& Flag) : flag_(Flag) {
    if (!Data.empty()) Write(Data.data(), Integer(Data.size()));
    SetPosition(0);
  }
  Integer Read(void* Buffer, Integer Count) override {
    const Integer got = TMemoryStream::Read(Buffer, Count);
    if (GetPosition() * 2 >= GetSize()) flag_.store(true);
    return got;
  }

 private:
  std::atomic<bool>& flag_;
};

// Rows of B against the whole read Whole: read (each pixel within
// Tolerance), zero (black), or neither (left-over memory).
struct RowCount {
  Integer Read = 0, Zero = 0, Other = 0;
};
RowCount CountRows(TLKBitmap& B, TLKBitmap& Whole, Integer Tolerance) {
  RowCount n;
  for (Integer y = 0; y < B.GetHeight(); ++y) {
    bool read = true, zero = true;
    for (Integer x = 0; x < B.GetWidth(); ++x) {
      const TRGB c = B.GetPixels(x, y), w = Whole.GetPixels(x, y);
      zero &= c == TRGB{0, 0, 0};
      read &= std::abs(c.r - w.r) <= Tolerance && std::abs(c.g - w.g) <= Tolerance && std::abs(c.b - w.b) <= Tolerance;
    }
    (read ? n.Read : zero ? n.Zero : n.Other) += 1;
  }
  return n;
}

// Every reader that reports progress, stopped by the program at a report
// (from its progress event) and while its data is read (as a stop from
// another thread lands): the stop has its own reason, and into a bitmap
// that held another picture of the same size and format, every row is one
// the file gave or zero, none what the bitmap held (a read stopped before
// its picture's rows leaves no picture).
TEST(ReadStop, RowsAStoppedReadNeverReachedAreZeroAndTheStopSaysSo) {
  const Integer w = 24, h = 64;
  // Two colours, light on the left: every row keeps a light part in
  // black and white.
  TLKBitmap picture;
  picture.Allocate(w, h, lk24RGB);
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x)
      static_cast<TRGB*>(picture.GetScanLine(y))[x] = x < w / 2 ? TRGB{160, 180, 200} : TRGB{200, 150, 100};
  for (const StopFormat& f : StopFormats()) {
    SCOPED_TRACE(f.Name);
    const Bytes data = Written(f, picture);
    ASSERT_FALSE(data.empty());
    TLKBitmap whole;
    whole.Allocate(w, h, lk24RGB);
    {
      auto s = codeckit::StreamOf(data);
      TIOParamsVals p;
      codeckit::Progress pr;
      f.Read(*s, whole, p, pr.rec);
      ASSERT_FALSE(pr.Aborted());
      ASSERT_EQ(whole.GetHeight(), h);
    }
    for (const bool atReport : {true, false}) {
      SCOPED_TRACE(atReport ? "stopped at a report" : "stopped while its data is read");
      // A bitmap of the picture's size and format that held another
      // picture.
      TLKBitmap b;
      b.Allocate(w, h, whole.GetPixelFormat());
      for (Integer y = 0; y < h; ++y) std::memset(b.GetScanLine(y), 0x5A, size_t(b.GetRowLen()));
      TIOParamsVals p;
      codeckit::Progress pr;
      TLKAbortNote note;
      pr.rec.AbortNote = &note;
      pr.rec.OnProgress = [&pr, &f, atReport](TObject*, Integer v) {
        pr.reports.push_back(v);
        if (atReport && pr.reports.size() == f.StopAt) pr.abort = true;
      };
      std::atomic<bool> unused{false};
      StoppingStream s(data, atReport ? unused : pr.abort);
      f.Read(s, b, p, pr.rec);
      EXPECT_TRUE(pr.Aborted());
      EXPECT_NE(note.Get().find("was stopped"), String::npos) << note.Get();
      if (b.IsEmpty()) {
        EXPECT_FALSE(atReport && f.Partial) << "the rows read before the stop are kept";
        continue;
      }
      ASSERT_EQ(b.GetWidth(), w);
      ASSERT_EQ(b.GetHeight(), h);
      const RowCount n = CountRows(b, whole, f.Tolerance);
      EXPECT_EQ(n.Other, 0) << n.Read << " rows read, " << n.Zero << " zero";
      if (atReport && f.Partial) {
        EXPECT_GT(n.Read, 0);
        EXPECT_GT(n.Zero, 0);
      }
    }
  }
}

// The bytes of disk a picture's temporary file takes (0 for a picture in
// memory), once every row written reached the file.
Int64 TemporarySpace(TLKBitmap& B) {
  if (B.GetLocation() != lkFile || !B.GetFileBuffer()->IsAllocated()) return 0;
  B.FreeAllMaps();
  B.GetFileBuffer()->Flush();
  struct stat st {};
  if (stat(B.GetFileBuffer()->GetFileName().c_str(), &st) != 0) return -1;
  return Int64(st.st_blocks) * 512;
}

// A read whose data ends early into a new picture kept in a temporary file
// writes only the rows its data reached: the rest of the file reads zero
// without being written.
TEST(ReadStop, ACutReadIntoANewTemporaryFileWritesOnlyTheRowsItsDataReached) {
  const Integer w = 1024, h = 1024;
  TLKBitmap picture;
  codeckit::MakePicture(picture, w, h);
  for (const StopFormat& f : StopFormats()) {
    // The readers that keep the rows of data cut short (the others refuse
    // such a file, or fill nothing).
    if (!std::strstr("BMP JPEG TGA PNM PNG PCX", f.Name)) continue;
    SCOPED_TRACE(f.Name);
    Bytes cut = Written(f, picture);
    ASSERT_FALSE(cut.empty());
    cut.resize(cut.size() / 3);
    auto s = codeckit::StreamOf(cut);
    TLKBitmap b;
    b.SetMinFileSize(1 << 16);
    TIOParamsVals p;
    codeckit::Progress pr;
    f.Read(*s, b, p, pr.rec);
    EXPECT_TRUE(pr.Aborted());
    ASSERT_EQ(b.GetHeight(), h);
    ASSERT_EQ(b.GetLocation(), lkFile);
    const Int64 whole = Int64(b.GetRowLen()) * h;
    EXPECT_LT(TemporarySpace(b), whole * 3 / 4);
    // The rows never reached (at the top of a bottom-up picture) are black.
    const TRGB black{0, 0, 0};
    EXPECT_TRUE(b.GetPixels(w / 2, 0) == black || b.GetPixels(w / 2, h - 1) == black);
  }
}

// The hostile form: a run-length TGA of a few tens of kilobytes that
// declares 16384 x 16384 pixels (768 MB) and ends in its first rows. Into a
// new picture its temporary file stays near empty and the read is quick;
// into a bitmap that held a picture of that size (rows that may hold older
// memory), the read stops before a fill in proportion to the declared size
// and is refused, the picture freed.
TEST(ReadStop, ACutRunLengthTgaDeclaringAHugePictureCostsWhatItsDataHolds) {
  struct LimitGuard {
    LimitGuard() { LKSetAllocationLimit(Int64{2} << 30); }
    ~LimitGuard() { LKSetAllocationLimit(0); }
  } guard;
  const Integer side = 16384;
  Bytes tga(18, 0);
  tga[2] = 10;  // run-length true colour
  tga[12] = Byte(side), tga[13] = Byte(side >> 8), tga[14] = Byte(side), tga[15] = Byte(side >> 8);
  tga[16] = 24;
  for (int i = 0; i < 10000; ++i) tga.insert(tga.end(), {0xFF, 40, 80, 120});  // 128 pixels each
  const Integer rowsHeld = 10000 * 128 / side;

  // Reads the file into B; the reason and the processor time it took.
  auto read = [&tga](TLKBitmap& B, double& Seconds) {
    auto s = codeckit::StreamOf(tga);
    TIOParamsVals p;
    codeckit::Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    TLKMask* mask = nullptr;
    const double start = peakkit::ThreadSeconds();
    ReadTGAStream(s.get(), &B, p, pr.rec, false, mask, true);
    Seconds = peakkit::ThreadSeconds() - start;
    delete mask;
    EXPECT_TRUE(pr.Aborted());
    return note.Get();
  };
  TLKBitmap b;
  b.SetMinFileSize(1 << 20);
  double seconds = 0;
  EXPECT_EQ(read(b, seconds), "TGA: damaged or unsupported data");
  EXPECT_LT(seconds, peakkit::TimeBound(1.0));
  ASSERT_EQ(b.GetHeight(), side);
  ASSERT_EQ(b.GetLocation(), lkFile);
  EXPECT_LT(TemporarySpace(b), Int64(b.GetRowLen()) * (rowsHeld + 16));
  EXPECT_EQ(b.GetPixels(7, side - 1), (TRGB{40, 80, 120}));  // bottom-up: the first row is the last
  EXPECT_EQ(b.GetPixels(7, 0), (TRGB{0, 0, 0}));

  // The same bitmap again: its size is kept, and the rows of the last read
  // and a row written since are in it.
  std::fill_n(static_cast<TRGB*>(b.GetScanLine(0)), side, TRGB{1, 2, 3});
  b.FreeAllMaps();
  EXPECT_EQ(read(b, seconds), "TGA: damaged or unsupported data");
  EXPECT_LT(seconds, peakkit::TimeBound(1.0));
  EXPECT_TRUE(b.IsEmpty());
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
