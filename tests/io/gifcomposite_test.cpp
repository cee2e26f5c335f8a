// Frames replayed onto the composite of an animated GIF: the area a frame
// larger than the logical screen adds is background, and opaque.
#include <gtest/gtest.h>

#include <vector>

#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lumerakio.h"

using namespace iokit;

TEST(GifComposite, TheAreaAFrameAddsBeyondTheScreenIsOpaqueBackground) {
  // A 2 x 1 screen whose background is colour 0 (10, 20, 30); frame 0 fills
  // it with colour 0, frame 1 is a 1 x 2 column of colour 1 (white) at the
  // top left, taller than the screen.
  const std::vector<Byte> gif = {
      'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen, 2-entry table
      10, 20, 30, 255, 255, 255,                               // colours 0 and 1
      0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x04, 0x0A, 0,    // frame 0: 0, 0
      0x2C, 0, 0, 0, 0, 1, 0, 2, 0, 0, 2, 2, 0x4C, 0x0A, 0,    // frame 1: 1, 1
      0x3B};
  TempDir dir;
  const String name = dir.File("grow.gif");
  WriteAll(name, std::string(gif.begin(), gif.end()));
  TLumerakIO io;
  io.GetIOParams()->GIF_IMAGEINDEX = 1;
  io.LoadFromFileGIF(name);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  TLKBitmap* b = io.GetLKBitmap();
  ASSERT_EQ(b->GetWidth(), 2);
  ASSERT_EQ(b->GetHeight(), 2);
  ASSERT_TRUE(b->GetHasAlphaChannel());
  // Frame 1 drawn, frame 0 where frame 1 does not reach, the added corner
  // background: all opaque.
  EXPECT_EQ(b->GetPixels(0, 1).r, 255);
  EXPECT_EQ(b->GetPixels(1, 0).r, 10);
  EXPECT_EQ(b->GetPixels(1, 1).r, 10);
  EXPECT_EQ(b->GetPixels(1, 1).g, 20);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 2; ++x) EXPECT_EQ(b->GetAlpha(x, y), 255) << x << "," << y;
}
