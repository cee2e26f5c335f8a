// Hostile AVI files: each is refused with a reason or loaded, within a
// second and 100 MB, and a load that succeeds has a picture. Also what the
// reader keeps for floods of palette changes and repeated frames.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "codecs/avi/avi_file.h"
#include "common/peak_kit.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lkmultipage.h"
#include "io/lkvideo.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "tests/io/avi_bytes.h"
#include "tests/io/io_kit.h"

using namespace iokit;
using namespace avibytes;
using peakkit::PeakGrowth;
using peakkit::ThreadSeconds;

namespace {

Bytes Nested(int Depth, const Bytes& Inner) {
  Bytes b = Inner;
  for (int i = 0; i < Depth; ++i) b = List("rec ", b);
  return b;
}

TEST(AviHostile, RefusedWithAReasonOrLoadedCheaply) {
  LKSetAllocationLimit(0);
  TempDir dir;
  Bytes palettes;
  for (int i = 0; i < 150000; ++i) palettes += PaletteChange();
  const Bytes good = avibytes::Avi(Frame() + Frame(24, 'y') + Frame(24, 'z'));
  struct Case {
    const char* Name;
    Bytes File;
    Integer Index;  // the frame asked for
    bool Loads;
  };
  const Case cases[] = {
      {"headers only", avibytes::Avi(""), 0, false},
      {"a list whose size passes the file, holding a cut frame",
       avibytes::Avi(Frame().substr(0, 20), 24, 0x7FFFFFF0), 0, false},
      {"frames nested deeper than the reader goes", avibytes::Avi(Nested(12, Frame())), 0, false},
      {"frames nested as deep as the reader goes", avibytes::Avi(Nested(8, Frame())), 0, true},
      {"frames nested one level deeper", avibytes::Avi(Nested(9, Frame())), 0, false},
      {"a frame index past the last frame", good, 3, false},
      {"a negative frame index", good, -1, false},
      {"only an empty repeat chunk", avibytes::Avi(Repeat(1)), 0, false},
      {"the last of many repeats of one frame", avibytes::Avi(Frame() + Repeat(200000)), 200000, true},
      {"a flood of palette changes between two frames", avibytes::Avi(Frame(8) + palettes + Frame(8, 'q'), 8), 1, true},
      {"a frame at an odd size past the file", good.substr(0, good.size() - 3), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const String file = dir.File("h.avi");
    WriteAll(file, c.File);
    TLKBitmap b;
    TLumerakIO io(nullptr);
    io.SetAttachedLKBitmap(&b);
    io.GetIOParams()->IMAGEINDEX = c.Index;
    // The load runs on this thread: its processor time is the work the file
    // asked for, whatever else the machine is running.
    const double start = ThreadSeconds();
    const Int64 growth = PeakGrowth([&] { io.LoadFromFileAuto(file); });
    const double seconds = ThreadSeconds() - start;
    EXPECT_EQ(!io.GetAborted(), c.Loads) << io.GetAbortReason();
    if (c.Loads) {
      EXPECT_EQ(b.GetWidth(), kSide);
      EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftAVI);
    } else {
      EXPECT_FALSE(io.GetAbortReason().empty());
    }
    EXPECT_LT(seconds, 1.0);
    EXPECT_LT(growth, peakkit::MemoryBound(Int64{100} << 20));
  }
}

// Every cut of a file (plain rows, Motion-JPEG and PNG frames): the frame
// asked for loads whole, or the load fails with a reason; never an empty
// success.
TEST(AviHostile, CutFilesLoadAFrameOrSayWhy) {
  TempDir dir;
  for (const char* codec : {"", "MJPG", "MPNG"}) {
    SCOPED_TRACE(codec);
    TLumerakIO writer;
    writer.CreateAVIFile(dir.File("w.avi"), 10, codec);
    for (int f = 0; f < 3; ++f) {
      writer.GetLKBitmap()->Allocate(9, 7, lk24RGB);
      writer.GetLKBitmap()->Fill(RGB(30 * f, 90, 160));
      writer.SaveToAVI();
    }
    writer.CloseAVIFile();
    const Bytes whole = ReadAll(dir.File("w.avi"));
    for (size_t cut = 0; cut < whole.size(); cut += 5) {
      WriteAll(dir.File("c.avi"), whole.substr(0, cut));
      for (Integer index : {0, 2}) {
        TLKBitmap b;
        TLumerakIO io(nullptr);
        io.SetAttachedLKBitmap(&b);
        io.GetIOParams()->IMAGEINDEX = index;
        io.LoadFromFileAuto(dir.File("c.avi"));
        if (io.GetAborted())
          EXPECT_FALSE(io.GetAbortReason().empty()) << cut;
        else
          EXPECT_EQ(b.GetWidth(), 9) << cut << " " << index;
      }
    }
  }
}

// Why a file without a frame to show is refused: the reason names it.
TEST(AviHostile, ReasonsNameWhatIsMissing) {
  TempDir dir;
  struct Case {
    Bytes File;
    const char* Says;
  };
  const Case cases[] = {
      {avibytes::Avi(""), "holds no frame"},
      {avibytes::Avi(Nested(12, Frame())), "nested deeper"},
      {avibytes::Avi(Frame().substr(0, 30), 24, 0x7FFFFFF0), "cut"},
      {avibytes::Avi(Frame()), "asked of a file of 1"},
  };
  for (const Case& c : cases) {
    WriteAll(dir.File("r.avi"), c.File);
    TLumerakIO io;
    io.GetIOParams()->IMAGEINDEX = 1;
    io.LoadFromFile(dir.File("r.avi"));
    EXPECT_TRUE(io.GetAborted()) << c.Says;
    EXPECT_NE(io.GetAbortReason().find(c.Says), String::npos) << io.GetAbortReason();
    EXPECT_TRUE(io.GetLKBitmap()->IsEmpty() || io.GetLKBitmap()->GetWidth() <= 1) << c.Says;
  }
}

// Repeated frames name the frame they repeat, so that whoever keeps frames
// keeps one picture for them; palette changes apply to the frames after
// them and cost no copy of the format each.
TEST(AviHostile, RepeatsSharePicturesAndPaletteChangesApplyInOrder) {
  TempDir dir;
  Bytes movi = Repeat(2) + Frame(8, char(7)) + Repeat(3) + PaletteChange() + Frame(8, char(7)) + Repeat(1);
  const String file = dir.File("s.avi");
  WriteAll(file, avibytes::Avi(movi, 8));
  TAviReader avi;
  ASSERT_TRUE(avi.Open(file)) << avi.Error();
  ASSERT_EQ(avi.FrameCount(), 8);
  const Integer want[] = {-1, -1, 2, 2, 2, 2, 6, 6};
  for (Integer i = 0; i < 8; ++i) EXPECT_EQ(avi.PictureOf(i), want[i]) << i;
  EXPECT_EQ(avi.PictureOf(8), -1);
  std::vector<Byte> data, format;
  EXPECT_FALSE(avi.ReadFrame(1, data, format));
  // Entry 7 is grey before the change and (50, 100, 200) as blue, green,
  // red after it, in every frame that shows it, read in any order.
  for (Integer i : {7, 3, 6, 2, 5}) {
    ASSERT_TRUE(avi.ReadFrame(i, data, format)) << i;
    ASSERT_GE(format.size(), size_t(40 + 4 * 8));
    const Byte* e = format.data() + 40 + 4 * 7;
    if (i >= 6)
      EXPECT_EQ(std::vector<Byte>(e, e + 3), (std::vector<Byte>{50, 100, 200})) << i;
    else
      EXPECT_EQ(std::vector<Byte>(e, e + 3), (std::vector<Byte>{7, 7, 7})) << i;
  }
  // The same through the component's video road, which says which frames
  // share a picture.
  TLumerakIO io;
  ASSERT_EQ(io.OpenVideoFile(file), 8) << io.GetAbortReason();
  EXPECT_EQ(io.GetVideoPictureOf(4), 2);
  EXPECT_EQ(io.GetVideoPictureOf(7), 6);
  io.LoadFromVideo(7);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), kSide);
  EXPECT_EQ(io.GetVideoFrameDelay(), 100);
}

// A flood of palette changes: far more than the reader could afford as
// whole formats, each frame's format right, and the reader's memory that
// of the file.
TEST(AviHostile, PaletteFloodCostsWhatItHolds) {
  Bytes movi = Frame(8, char(7));
  for (int i = 0; i < 400000; ++i) movi += PaletteChange();
  movi += Frame(8, char(7));
  const Bytes file = avibytes::Avi(movi, 8);
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(file.data(), Int64(file.size()));
  TAviReader avi;
  std::vector<Byte> data, format;
  const Int64 growth = PeakGrowth([&] {
    ASSERT_TRUE(avi.Open(std::move(stream)));
    ASSERT_EQ(avi.FrameCount(), 2);
    ASSERT_TRUE(avi.ReadFrame(1, data, format));
  });
  EXPECT_LT(growth, peakkit::MemoryBound(Int64{100} << 20)) << "a whole format per change would be 430 MB";
  EXPECT_EQ(format[40 + 4 * 7 + 2], 200);
  ASSERT_TRUE(avi.ReadFrame(0, data, format));
  EXPECT_EQ(format[40 + 4 * 7 + 2], 7);
}

// Frame counts and the row query: an AVI file of frames counts them
// whatever its name, one with no frame counts none.
TEST(AviHostile, FrameCountsFollowTheContent) {
  TempDir dir;
  WriteAll(dir.File("clip.bin"), avibytes::Avi(Frame() + Repeat(4)));
  WriteAll(dir.File("none.avi"), avibytes::Avi(""));
  EXPECT_EQ(LKGetFileFramesCount(dir.File("clip.bin")), 5);
  EXPECT_EQ(LKGetFileFramesCount(dir.File("none.avi")), 0);
  const TLKFormatRow* row = LKFormatRowOfFile(dir.File("clip.bin"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Type, lkftAVI);
  EXPECT_EQ(LKPicturesOf(*row), lkpFrames);
}

// Plain rows of 1, 4, 8, 16, 24 and 32 bits are read by the library; rows
// of any other depth are refused on the stream road (the media framework
// reads files by name only) with a reason naming the depth.
TEST(AviHostile, PlainRowsOfEachDepthLoadAndOtherDepthsAreNamed) {
  // The depth a plain frame states sets the record's bits and samples.
  const std::map<int, std::pair<Integer, Integer>> stated = {{1, {1, 1}},  {4, {4, 1}},  {8, {8, 1}},
                                                             {16, {8, 3}}, {24, {8, 3}}, {32, {8, 3}}};
  for (const int bits : {1, 4, 8, 16, 24, 32, 0, 2, 3, 5, 7, 9, 15, 17, 23, 25, 31, 33}) {
    SCOPED_TRACE(bits);
    const bool plain = stated.count(bits) > 0;
    const Bytes file = avibytes::Avi(Frame(bits), bits);
    TMemoryStream s;
    s.WriteBuffer(file.data(), Int64(file.size()));
    s.Seek(0, soBeginning);
    TLKBitmap b;
    TLumerakIO io(nullptr);
    io.SetAttachedLKBitmap(&b);
    io.LoadFromStream(&s);
    EXPECT_EQ(!io.GetAborted(), plain) << io.GetAbortReason();
    if (plain) {
      EXPECT_EQ(b.GetWidth(), kSide);
      EXPECT_EQ(io.GetIOParams()->BITSPERSAMPLE, stated.at(bits).first);
      EXPECT_EQ(io.GetIOParams()->SAMPLESPERPIXEL, stated.at(bits).second);
    } else {
      EXPECT_NE(io.GetAbortReason().find("at " + std::to_string(bits) + " bits are not decoded"), String::npos)
          << io.GetAbortReason();
    }
  }
}

// Frames of a stream stated at 24 bits give 8 bits and three samples, also
// where the frame's own coding holds one grey sample (a grey picture saved
// as Motion-JPEG frames).
TEST(AviHostile, GreyMotionJpegFramesOfATwentyFourBitStreamGiveThreeSamples) {
  TempDir dir;
  TLumerakIO writer;
  writer.CreateAVIFile(dir.File("g.avi"), 10, "MJPG");
  writer.GetLKBitmap()->Allocate(9, 7, lk8g);
  writer.GetLKBitmap()->Fill(0x505050);
  writer.GetIOParams()->JPEG_COLORSPACE = ioJPEG_GRAYLEV;
  writer.SaveToAVI();
  writer.CloseAVIFile();
  TLKBitmap b;
  TLumerakIO io(nullptr);
  io.SetAttachedLKBitmap(&b);
  io.LoadFromFileAuto(dir.File("g.avi"));
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(io.GetIOParams()->BITSPERSAMPLE, 8);
  EXPECT_EQ(io.GetIOParams()->SAMPLESPERPIXEL, 3);
}

// A source that hands out at most Step bytes a read, as a pipe or a
// network share may.
class TDribbleStream : public TMemoryStream {
 public:
  explicit TDribbleStream(Integer Step) : FStep(Step) {}
  Integer Read(void* Buffer, Integer Count) override { return TMemoryStream::Read(Buffer, std::min(Count, FStep)); }

 private:
  Integer FStep;
};

// Frames larger than a quarter of the reader's window are read from the
// source directly: from a source that gives a few bytes at a time they
// still come whole and in order, read in any order.
TEST(AviHostile, LargeFramesComeWholeFromSourcesThatGiveLittleAtATime) {
  const int side = 96;  // 27648 bytes a frame at 24 bits
  std::vector<Bytes> rows(3);
  Bytes movi;
  for (size_t f = 0; f < rows.size(); ++f) {
    rows[f].resize(size_t(side) * side * 3);
    for (size_t i = 0; i < rows[f].size(); ++i) rows[f][i] = char((i * 7 + f * 13 + i / 251) % 256);
    movi += Chunk("00db", rows[f]);
  }
  const Bytes file = avibytes::Avi(movi, 24, -1, side);
  for (const Integer step : {1, 7, 5000, 1 << 20}) {
    SCOPED_TRACE(step);
    TDribbleStream s(step);
    s.WriteBuffer(file.data(), Int64(file.size()));
    s.Seek(0, soBeginning);
    TAviReader avi;
    ASSERT_TRUE(avi.Open(s)) << avi.Error();
    ASSERT_EQ(avi.FrameCount(), 3);
    std::vector<Byte> data, format;
    for (const Integer i : {1, 0, 2, 1}) {
      ASSERT_TRUE(avi.ReadFrame(i, data, format)) << i;
      EXPECT_TRUE(Bytes(data.begin(), data.end()) == rows[size_t(i)]) << "frame " << i;
    }
  }
}

}  // namespace
