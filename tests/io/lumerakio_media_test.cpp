// Frames of media files through the media framework, on short files made
// at test time: each frame a grey level of its own, so a seek to the wrong
// frame shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lkmultipage.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "tests/io/io_kit.h"

using namespace iokit;

namespace {

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Frames (ten unless said) at Rate per second, frame k grey 20 k, coded
// with Codec.
bool MakeClip(const String& File, const char* Codec, const char* Rate, int Frames = 10) {
  const String cmd = "ffmpeg -v error -y -f lavfi -i \"nullsrc=s=32x24:r=" + String(Rate) +
                     ",geq=lum='N*20':cb=128:cr=128\" "
                     "-frames:v " + std::to_string(Frames) + " -c:v " + String(Codec) + " '" + File + "'";
  return std::system(cmd.c_str()) == 0;
}

int MeanGrey(TLKBitmap& B) {
  long long sum = 0;
  for (Integer y = 0; y < B.GetHeight(); ++y) {
    auto* row = static_cast<const Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < B.GetWidth() * 3; ++x) sum += row[x];
  }
  return int(sum / (B.GetWidth() * B.GetHeight() * 3));
}

TEST(Media, FramesCountsAndSeeks) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  struct Row {
    const char* Name;
    const char* Codec;
    const char* Rate;
    Integer Delay;
  };
  for (const Row& r : {Row{"clip.mkv", "mjpeg -q:v 2", "25", 40}, Row{"clip.mov", "mjpeg -q:v 2", "25", 40},
                       Row{"ntsc.mkv", "mjpeg -q:v 2", "30000/1001", 33}}) {
    SCOPED_TRACE(r.Name);
    const String file = dir.File(r.Name);
    ASSERT_TRUE(MakeClip(file, r.Codec, r.Rate));
    TLumerakIO io;
    ASSERT_EQ(io.OpenMediaFile(file), 10) << io.GetAbortReason();
    EXPECT_TRUE(io.IsOpenMediaFile());
    EXPECT_EQ(io.GetIOParams()->MEDIAFILE_FRAMECOUNT, 10);
    EXPECT_EQ(io.GetIOParams()->WIDTH, 32);
    EXPECT_EQ(io.GetIOParams()->HEIGHT, 24);
    // Out of order, as a thumbnail strip or a slider asks for them.
    for (int k : {7, 0, 9, 3, 4}) {
      io.LoadFromMediaFile(k);
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 32);
      // Video levels (16 to 235) come out as full-range RGB.
      EXPECT_NEAR(MeanGrey(*io.GetLKBitmap()), std::max(0, (20 * k - 16) * 255 / 219), 4) << k;
      EXPECT_EQ(io.GetIOParams()->IMAGEINDEX, k);
    }
    EXPECT_EQ(io.GetIOParams()->MEDIAFILE_FRAMEDELAYTIME, r.Delay);
    io.CloseMediaFile();
    EXPECT_FALSE(io.IsOpenMediaFile());
    EXPECT_EQ(LKGetFileFramesCount(file), 10);
  }
}

// Media files are a row: found by their container (whatever their name)
// or their extension, frame IMAGEINDEX on the file roads, and the video
// road of any row.
TEST(Media, TheFileRoadsReadTheIndexedFrame) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const String mkv = dir.File("clip.mkv");
  ASSERT_TRUE(MakeClip(mkv, "mjpeg -q:v 2", "25"));
  const String renamed = dir.File("clip.data");
  WriteAll(renamed, ReadAll(mkv));
  ASSERT_NE(LKFormatRowOfFile(renamed), nullptr);
  EXPECT_EQ(LKFormatRowOfFile(renamed)->Type, lkftMedia);
  EXPECT_EQ(LKPicturesOf(*LKFormatRowOfFile(renamed)), lkpFrames);
  for (const String& f : {mkv, renamed}) {
    SCOPED_TRACE(f);
    TLumerakIO io;
    io.GetIOParams()->IMAGEINDEX = 6;
    io.LoadFromFileAuto(f);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftMedia);
    EXPECT_NEAR(MeanGrey(*io.GetLKBitmap()), (20 * 6 - 16) * 255 / 219, 4);
    io.GetIOParams()->IMAGEINDEX = 10;
    io.LoadFromFileFormat(f, lkftMedia);
    EXPECT_TRUE(io.GetAborted());
    io.GetIOParams()->FILENAME.clear();
    ASSERT_EQ(io.OpenVideoFile(f), 10) << io.GetAbortReason();
    io.LoadFromVideo(3);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_NEAR(MeanGrey(*io.GetLKBitmap()), (20 * 3 - 16) * 255 / 219, 4);
    EXPECT_EQ(io.GetVideoFrameDelay(), 40);
    EXPECT_EQ(io.GetIOParams()->FILENAME, f);
  }
  // By extension alone the file loads through the row too.
  TLumerakIO io;
  io.GetIOParams()->IMAGEINDEX = 0;
  io.LoadFromFile(mkv);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 32);
}

// Both video rows read a file alike: the parameters alone give the size
// and the frame count in the format's own field, a frame past the last is
// refused with the index and the count, and the last frame loads.
TEST(Media, VideoRowsReadTheirFilesAlike) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  struct Row {
    const char* Name;
    Integer Type;
    Integer TIOParamsVals::*Count;
    const char* Kind;
  };
  for (const Row& r : {Row{"clip.avi", lkftAVI, &TIOParamsVals::AVI_FrameCount, "AVI"},
                       Row{"clip.mkv", lkftMedia, &TIOParamsVals::MEDIAFILE_FRAMECOUNT, "media file"}}) {
    SCOPED_TRACE(r.Name);
    const String file = dir.File(r.Name);
    ASSERT_TRUE(MakeClip(file, "mjpeg -q:v 2", "25"));
    TLumerakIO io;
    io.ParamsFromFileFormat(file, r.Type);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_EQ(io.GetIOParams()->FILETYPE, r.Type);
    EXPECT_EQ(io.GetIOParams()->WIDTH, 32);
    EXPECT_EQ(io.GetIOParams()->HEIGHT, 24);
    EXPECT_EQ(io.GetIOParams()->*r.Count, 10);
    io.GetIOParams()->IMAGEINDEX = 10;
    io.LoadFromFile(file);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_NE(io.GetAbortReason().find(String(r.Kind) + ": frame 10 asked of a file of 10"), String::npos)
        << io.GetAbortReason();
    io.GetIOParams()->IMAGEINDEX = 9;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 32);
  }
}

// An open closes the file open before, also when the new one cannot be
// played; a clip of one frame opens.
TEST(Media, AnOpenClosesTheFileOpenBefore) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const String clip = dir.File("clip.mkv");
  ASSERT_TRUE(MakeClip(clip, "mjpeg -q:v 2", "25"));
  TLumerakIO io;
  ASSERT_EQ(io.OpenMediaFile(clip), 10) << io.GetAbortReason();
  EXPECT_EQ(io.OpenMediaFile(dir.File("missing.mkv")), 0);
  EXPECT_FALSE(io.IsOpenMediaFile());
  // A clip of a single frame is a media file too.
  const String still = dir.File("still.mkv");
  ASSERT_TRUE(MakeClip(still, "mjpeg -q:v 2", "25", 1));
  EXPECT_EQ(io.OpenMediaFile(still), 1) << io.GetAbortReason();
  EXPECT_EQ(io.OpenMediaFile(dir.File("missing.mkv")), 0);
  EXPECT_FALSE(io.IsOpenMediaFile());
  io.LoadFromMediaFile(0);
  EXPECT_TRUE(io.GetAborted());
}

// Each failed open says why it failed, whatever an earlier one said; a
// missing file is told as such.
TEST(Media, EachFailedOpenNamesItsOwnFile) {
  TempDir dir;
  TLumerakIO io;
  using Open = Integer (TLumerakIO::*)(const String&);
  for (Open open : {&TLumerakIO::OpenMediaFile, &TLumerakIO::OpenVideoFile}) {
    for (const char* name : {"first.mkv", "second.mkv"}) {
      EXPECT_EQ((io.*open)(dir.File(name)), 0);
      EXPECT_TRUE(io.GetAborted());
      EXPECT_NE(io.GetAbortReason().find(name), String::npos) << io.GetAbortReason();
      EXPECT_NE(io.GetAbortReason().find("No such file"), String::npos) << io.GetAbortReason();
    }
  }
}

// An open clears the flag and names the file with no type; a frame that
// loads updates the attached view, one past the end leaves it alone; a
// component without a bitmap loads nothing.
TEST(Media, AnOpenSetsTheRecordAndALoadUpdatesTheView) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const String clip = dir.File("clip.mkv");
  ASSERT_TRUE(MakeClip(clip, "mjpeg -q:v 2", "25"));
  iokit::StubView view(3, 2);
  TLumerakIO io;
  io.SetAttachedLumerak(&view);
  TIOParamsVals& p = *io.GetIOParams();
  p.FILETYPE = 3;
  p.FILENAME = "earlier.png";
  io.SetAbortedWith("an earlier failure");
  ASSERT_EQ(io.OpenMediaFile(clip), 10) << io.GetAbortReason();
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(p.FILETYPE, 0);
  EXPECT_EQ(p.FILENAME, clip);
  for (const auto& [index, loads] : {std::pair{2, true}, std::pair{10, false}}) {
    SCOPED_TRACE(index);
    view.Calls.clear();
    io.LoadFromMediaFile(index);
    EXPECT_EQ(io.GetAborted(), !loads) << io.GetAbortReason();
    EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "Update"), loads ? 1 : 0);
  }
  io.SetAttachedLumerak(nullptr);

  TLumerakIO bare;
  ASSERT_EQ(bare.OpenMediaFile(clip), 10) << bare.GetAbortReason();
  bare.SetLKBitmap(nullptr);
  bare.LoadFromMediaFile(0);
  EXPECT_EQ(bare.GetLKBitmap(), nullptr);
}

TEST(Media, WhatCannotBePlayedOpensNothing) {
  TempDir dir;
  const String junk = dir.File("junk.mkv");
  WriteAll(junk, "this is no media file at all");
  TLumerakIO io;
  for (const String& f : {junk, dir.File("missing.mkv")}) {
    EXPECT_EQ(io.OpenMediaFile(f), 0) << f;
    EXPECT_TRUE(io.GetAborted());
    EXPECT_FALSE(io.IsOpenMediaFile());
    // Nothing open: nothing is loaded, and the flag says so.
    io.LoadFromMediaFile(0);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_FALSE(io.GetAbortReason().empty());
    EXPECT_EQ(LKGetFileFramesCount(f), 0);
  }
}

// A frame is held to the allocation limit at its own size and 24 bits a
// pixel before it is copied: one byte short of a 32 x 24 frame refuses it
// with the reason and leaves the picture alone; the exact size takes it.
TEST(Media, AFrameIsHeldToTheAllocationLimit) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const String file = dir.File("clip.mkv");
  ASSERT_TRUE(MakeClip(file, "mjpeg -q:v 2", "25"));
  struct Limit {
    Limit(Int64 Bytes) { LKSetAllocationLimit(Bytes); }
    ~Limit() { LKSetAllocationLimit(0); }
  };
  for (const Int64 bytes : {Int64(32 * 3 * 24 - 1), Int64(32 * 3 * 24)}) {
    SCOPED_TRACE(bytes);
    TLumerakIO io;
    ASSERT_EQ(io.OpenMediaFile(file), 10) << io.GetAbortReason();
    io.GetLKBitmap()->Allocate(1, 1, lk24RGB);
    {
      Limit limit(bytes);
      io.LoadFromMediaFile(4);
    }
    const bool fits = bytes == 32 * 3 * 24;
    EXPECT_EQ(io.GetAborted(), !fits) << io.GetAbortReason();
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), fits ? 32 : 1);
    if (!fits) EXPECT_NE(io.GetAbortReason().find("media frame"), String::npos) << io.GetAbortReason();
  }
}

// Files whose frames cannot be counted open nothing and say why, never
// "no frames" as a success: a clip whose frames come at uneven times (no
// frame rate) and bare JPEG pictures one after another (no length).
TEST(Media, FramesThatCannotBeCountedOpenNothing) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const String source =
      "ffmpeg -v error -y -f lavfi -i \"nullsrc=s=32x24:r=25,geq=lum='N*20':cb=128:cr=128\" -frames:v 10 ";
  const struct {
    const char* Name;
    const char* Options;
  } rows[] = {{"uneven.mp4", "-vf \"setpts='N*N*2/TB/100'\" -fps_mode vfr -c:v mjpeg"},
              {"bare.mjpeg", "-c:v mjpeg -f mjpeg"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    const String file = dir.File(r.Name);
    ASSERT_EQ(std::system((source + r.Options + " '" + file + "'").c_str()), 0);
    TLumerakIO io;
    EXPECT_EQ(io.OpenMediaFile(file), 0);
    EXPECT_TRUE(io.GetAborted());
    // The file's name and why.
    EXPECT_EQ(io.GetAbortReason().rfind(file + ": ", 0), 0u) << io.GetAbortReason();
    EXPECT_GT(io.GetAbortReason().size(), file.size() + 2) << io.GetAbortReason();
  }
}

}  // namespace
