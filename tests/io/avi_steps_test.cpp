// AVI files frame by frame, step by step: what opening puts in the
// parameters, a file being written that is finished before another is
// opened, a frame index one past the last, and the slowest rate.
#include <gtest/gtest.h>

#include <cstring>

#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "tests/io/io_kit.h"

namespace avi_steps_test {

void Grey(TLKBitmap& B, Integer W, Integer H, Byte Value) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) std::memset(B.GetScanLine(y), Value, size_t(W) * 3);
}

TEST(AviSteps, OpeningFinishesAWriteAndSetsTheRecord) {
  iokit::TempDir dir;
  const String file = dir.File("two.avi");
  TLumerakIO io;
  io.CreateAVIFile(file, 5, "");
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  for (Byte v : {Byte(40), Byte(200)}) {
    Grey(*io.GetLKBitmap(), 8, 6, v);
    io.SaveToAVI();
  }
  // No close: the open finishes the file being written first.
  TIOParamsVals& p = *io.GetIOParams();
  p.FILETYPE = 3;
  p.AVI_FrameDelayTime = 55;
  ASSERT_EQ(io.OpenAVIFile(file), 2) << io.GetAbortReason();
  EXPECT_EQ(p.FILENAME, file);
  EXPECT_EQ(p.FILETYPE, 0);
  EXPECT_EQ(p.AVI_FrameCount, 2);
  EXPECT_EQ(p.AVI_FrameDelayTime, 0);

  // One past the last frame loads nothing and still finishes once.
  Grey(*io.GetLKBitmap(), 3, 3, 0);
  Integer finishes = 0;
  io.OnFinishWork = [&](TObject*) { ++finishes; };
  io.LoadFromAVI(2);
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 3);
  io.LoadFromAVI(1);
  EXPECT_EQ(finishes, 2);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 8);
  io.CloseAVIFile();

  // A file that cannot be opened: its name and no frames.
  const String missing = dir.File("missing.avi");
  p.AVI_FrameCount = 9;
  p.FILETYPE = 3;
  EXPECT_EQ(io.OpenAVIFile(missing), 0);
  EXPECT_TRUE(io.GetAborted());
  EXPECT_EQ(p.FILENAME, missing);
  EXPECT_EQ(p.FILETYPE, 0);
  EXPECT_EQ(p.AVI_FrameCount, 0);

  // One frame a second is a rate.
  io.CreateAVIFile(dir.File("slow.avi"), 1, "");
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  Grey(*io.GetLKBitmap(), 4, 4, 9);
  io.SaveToAVI();
  io.CloseAVIFile();
  EXPECT_EQ(io.OpenAVIFile(dir.File("slow.avi")), 1) << io.GetAbortReason();
}

}  // namespace avi_steps_test
