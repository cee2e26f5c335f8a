// Loads that fail or load nothing: the abort flag says so with a reason,
// and nothing that follows a successful read (the resolution adjustment,
// the view's resolution, the file's name and type) happens after them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkviewlink.h"
#include "io/io_kit.h"
#include "io/lkacquirehooks.h"
#include "io/lumerakio.h"
#include "platform/classes.h"

using namespace iokit;

namespace {

// A 154-byte BMP whose header claims Width x Height at 300 x 150 dpi; the
// pixel data is 100 bytes, far short of what the header says.
std::string HugeBmp(uint32_t Width, uint32_t Height) {
  std::vector<Byte> b = {'B', 'M'};
  PutLE32(b, 154);
  PutLE32(b, 0);
  PutLE32(b, 54);
  PutLE32(b, 40);
  PutLE32(b, Width);
  PutLE32(b, Height);
  PutLE16(b, 1);
  PutLE16(b, 24);
  PutLE32(b, 0);
  PutLE32(b, 0);
  PutLE32(b, 11811);  // 300 dpi in pixels per metre
  PutLE32(b, 5906);   // 150 dpi
  PutLE32(b, 0);
  PutLE32(b, 0);
  b.resize(154, 0x80);
  return std::string(b.begin(), b.end());
}

}  // namespace

TEST(FailedLoads, ARefusedReadNeitherAdjustsTheResolutionNorTellsTheView) {
  TempDir dir;
  const String name = dir.File("huge.bmp");
  WriteAll(name, HugeBmp(30000, 30000));
  const std::vector<std::pair<const char*, std::function<void(TLumerakIO&)>>> roads = {
      {"LoadFromFile", [&](TLumerakIO& io) { io.LoadFromFile(name); }},
      {"LoadFromFileFormat", [&](TLumerakIO& io) { io.LoadFromFileFormat(name, lkftBMP); }},
      {"LoadFromFileAuto", [&](TLumerakIO& io) { io.LoadFromFileAuto(name); }},
      {"LoadFromStream",
       [&](TLumerakIO& io) {
         TFileStream s(name, fmOpenRead);
         io.LoadFromStream(&s);
       }},
      {"LoadFromStreamFormat",
       [&](TLumerakIO& io) {
         TFileStream s(name, fmOpenRead);
         io.LoadFromStreamFormat(&s, lkftBMP);
       }},
  };
  for (const auto& [road, load] : roads) {
    SCOPED_TRACE(road);
    StubView view(10, 10);
    TLumerakIO io;
    io.SetAttachedLumerak(&view);
    io.SetAutoAdjustDPI(true);
    load(io);
    EXPECT_TRUE(io.GetAborted());
    // The old 10 x 10 picture may be gone, but it is never stretched to the
    // failed file's resolution.
    EXPECT_LE(view.Picture.GetWidth(), 10);
    EXPECT_LE(view.Picture.GetHeight(), 10);
    EXPECT_EQ(view.DpiX, 72);
    EXPECT_EQ(view.DpiY, 72);
  }
}

TEST(FailedLoads, AFileWithoutAnEmbeddedJpegLeavesTheComponentAsItWas) {
  TempDir dir;
  const String name = dir.File("plain.crw");
  WriteAll(name, std::string(300, 'x'));
  TLumerakIO io;
  Recorder rec(io);
  io.GetLKBitmap()->Allocate(10, 10, lk24RGB);
  io.GetIOParams()->FILENAME = "earlier.png";
  io.GetIOParams()->FILETYPE = lkftPNG;
  io.LoadJpegFromFileCRW(name);
  EXPECT_TRUE(io.GetAborted());
  EXPECT_FALSE(io.GetAbortReason().empty());
  EXPECT_EQ(io.GetIOParams()->FILENAME, "earlier.png");
  EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftPNG);
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 10);
  EXPECT_EQ(rec.Finishes, 1);
}

// The roads that load or save nothing at all: the flag with a reason; the
// finish only where the work had started.
TEST(FailedLoads, RoadsThatLoadNothingSetTheFlagWithAReason) {
  TempDir dir;
  const String meta = dir.File("missing.wmf");
  struct Case {
    const char* Name;
    std::function<void(TLumerakIO&)> Load;
    int Finishes;
  };
  const Case cases[] = {
      {"LoadFromFileBMPRAW of no name", [](TLumerakIO& io) { io.LoadFromFileBMPRAW(""); }, 0},
      {"LoadJpegFromFileCRW of no name", [](TLumerakIO& io) { io.LoadJpegFromFileCRW(""); }, 0},
      {"ImportMetafile at width 0", [&](TLumerakIO& io) { io.ImportMetafile(meta, 0, 10, false); }, 1},
      {"ImportMetafile at height 0", [&](TLumerakIO& io) { io.ImportMetafile(meta, 10, 0, false); }, 1},
      {"LoadFromAVI with no AVI file open", [](TLumerakIO& io) { io.LoadFromAVI(0); }, 1},
      {"LoadFromMediaFile with no media file open", [](TLumerakIO& io) { io.LoadFromMediaFile(0); }, 0},
      {"SaveToFileBMPRAW of no name", [](TLumerakIO& io) { io.SaveToFileBMPRAW(""); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLumerakIO io;
    Recorder rec(io);
    io.GetIOParams()->FILENAME = "earlier.png";
    c.Load(io);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_FALSE(io.GetAbortReason().empty());
    EXPECT_EQ(io.GetIOParams()->FILENAME, "earlier.png");
    EXPECT_EQ(rec.Finishes, c.Finishes);
  }
}

TEST(FailedLoads, AScreenCopyThatGetsNothingSetsTheFlag) {
  auto& grab = LKAcquireHooks().GrabScreen;
  const auto installed = grab;
  struct TPutBack {
    std::function<void()> Do;
    ~TPutBack() { Do(); }
  } putBack{[&] { grab = installed; }};
  TLumerakIO io;
  Recorder rec(io);
  grab = nullptr;
  io.CaptureFromScreen(lkcsScreen, -1);
  EXPECT_TRUE(io.GetAborted());
  EXPECT_FALSE(io.GetAbortReason().empty());
  grab = [](TLKScreenArea, bool, Integer& W, Integer& H, std::vector<Byte>& Pixels) {
    W = 2;
    H = 2;
    Pixels.assign(12, 0x30);
    return true;
  };
  io.CaptureFromScreen(lkcsScreen, -1);
  EXPECT_FALSE(io.GetAborted());
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 2);
  EXPECT_EQ(rec.Finishes, 2);
}

// A page inserted into a file that cannot be opened: the stream's error
// reaches the caller, but only after the flag and the finish; on a worker
// the finish arrives all the same.
TEST(FailedLoads, APageForAFileThatCannotBeOpenedEndsWithTheFlagAndTheFinish) {
  TempDir dir;
  const String missing = dir.File("none/missing");
  const std::vector<std::pair<const char*, std::function<void(TLumerakIO&)>>> inserts = {
      {"TIFF", [&](TLumerakIO& io) { io.InsertToFileTIFF(missing + ".tif"); }},
      {"GIF", [&](TLumerakIO& io) { io.InsertToFileGIF(missing + ".gif"); }},
      {"DCX", [&](TLumerakIO& io) { io.InsertToFileDCX(missing + ".dcx"); }},
  };
  for (const auto& [name, insert] : inserts) {
    SCOPED_TRACE(name);
    {
      TLumerakIO io;
      Recorder rec(io);
      io.GetLKBitmap()->Allocate(4, 4, lk24RGB);
      EXPECT_THROW(insert(io), EFOpenError);
      EXPECT_TRUE(io.GetAborted());
      EXPECT_EQ(rec.Finishes, 1);
    }
    {
      TLKBitmap picture(4, 4, lk24RGB);
      TLumerakIO io;
      Recorder rec(io);
      io.SetAttachedLKBitmap(&picture);
      io.SetAsyncEnabled(true);
      insert(io);
      io.WaitThreads(false);
      EXPECT_TRUE(io.GetAborted());
      EXPECT_EQ(rec.Finishes, 1);
    }
  }
}
