// Frames replayed onto the composite of an animated GIF: the area a frame
// larger than the logical screen adds is background, and opaque.
#include <gtest/gtest.h>

#include <vector>

#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lumerakio.h"

using namespace iokit;

namespace gifcomposite {

// A 2 x 1 screen whose background is colour 0 (10, 20, 30); frame 0 fills
// it with colour 0, frame 1 is a 1 x 2 column of colour 1 (white) at the
// top left, taller than the screen.
const std::vector<Byte> kGrowingGif = {
    'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen, 2-entry table
    10, 20, 30, 255, 255, 255,                               // colours 0 and 1
    0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x04, 0x0A, 0,    // frame 0: 0, 0
    0x2C, 0, 0, 0, 0, 1, 0, 2, 0, 0, 2, 2, 0x4C, 0x0A, 0,    // frame 1: 1, 1
    0x3B};

// A frame of a small animation: its place, disposal, and pixels as indexes
// of the screen's table (one character each, '0' to '3'); a code size other
// than 2 makes it damaged.
struct Frame {
  Integer X, Y, W, H;
  Byte Disposal;
  const char* Pixels;
  Byte CodeSize = 2;
};

// An animation on a W x H screen whose table is (10, 20, 30) (the
// background), white, (200, 0, 0) and (0, 0, 200). The pixel data is
// coded as 3-bit LZW codes with a clear code before each, so the code
// width never grows.
std::vector<Byte> Animation(Integer W, Integer H, const std::vector<Frame>& Frames) {
  std::vector<Byte> b = {'G', 'I', 'F', '8', '9', 'a', Byte(W), Byte(W >> 8), Byte(H), Byte(H >> 8), 0x81, 0, 0,
                         10, 20, 30, 255, 255, 255, 200, 0, 0, 0, 0, 200};
  for (const Frame& f : Frames) {
    b.insert(b.end(), {0x21, 0xF9, 4, Byte(f.Disposal << 2), 0, 0, 0, 0, 0x2C, Byte(f.X), Byte(f.X >> 8), Byte(f.Y),
                       Byte(f.Y >> 8), Byte(f.W), Byte(f.W >> 8), Byte(f.H), Byte(f.H >> 8), 0, f.CodeSize});
    std::vector<Integer> codes;
    for (Integer i = 0; i < f.W * f.H; ++i) {
      codes.push_back(4);
      codes.push_back(f.Pixels[i] - '0');
    }
    codes.push_back(5);
    std::vector<Byte> data;
    uint32_t acc = 0;
    Integer bits = 0;
    for (Integer c : codes) {
      acc |= uint32_t(c) << bits;
      for (bits += 3; bits >= 8; bits -= 8, acc >>= 8) data.push_back(Byte(acc));
    }
    if (bits) data.push_back(Byte(acc));
    b.push_back(Byte(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0);
  }
  b.push_back(0x3B);
  return b;
}

// A picture's pixels as "r,g,b/alpha" texts, row after row.
std::vector<std::string> Pixels(TLKBitmap* B) {
  std::vector<std::string> out;
  for (Integer y = 0; y < B->GetHeight(); ++y)
    for (Integer x = 0; x < B->GetWidth(); ++x) {
      const TRGB c = B->GetPixels(x, y);
      out.push_back(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "/" +
                    std::to_string(B->GetHasAlphaChannel() ? B->GetAlpha(x, y) : 255));
    }
  return out;
}

}  // namespace gifcomposite

TEST(GifComposite, TheAreaAFrameAddsBeyondTheScreenIsOpaqueBackground) {
  const std::vector<Byte>& gif = gifcomposite::kGrowingGif;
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

// The synchronous form composes on the caller's thread whatever the
// component's mode, and returns the file's frame count; without a working
// bitmap it returns 0 and still reports the finish.
TEST(GifComposite, TheSynchronousLoadComposesAtOnceAndCountsTheFrames) {
  const std::vector<Byte>& gif = gifcomposite::kGrowingGif;
  TMemoryStream s;
  s.Write(gif.data(), static_cast<Integer>(gif.size()));
  TLKBitmap outside;
  TLumerakIO io;
  io.SetAttachedLKBitmap(&outside);
  io.SetAsyncEnabled(true);
  Recorder rec(io);
  io.GetIOParams()->GIF_IMAGEINDEX = 1;
  s.SetPosition(0);
  EXPECT_EQ(io.SyncLoadFromStreamGIF(&s), 2);
  EXPECT_EQ(io.GetAsyncRunning(), 0);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(outside.GetWidth(), 2);
  EXPECT_EQ(outside.GetHeight(), 2);
  EXPECT_EQ(outside.GetPixels(0, 1).r, 255) << "frame 1 drawn over frame 0";
  EXPECT_EQ(rec.Finishes, 1);

  io.SetLKBitmap(nullptr);
  s.SetPosition(0);
  EXPECT_EQ(io.SyncLoadFromStreamGIF(&s), 0);
  EXPECT_EQ(rec.Finishes, 2);
}

// The composite a frame is shown on, case by case: the area a frame disposed
// to the background leaves is background again and transparent, however
// small; a screen that grows keeps what the frames before left in every
// row and column, transparency included; a frame below the screen draws
// nothing there.
TEST(GifComposite, EachFrameShowsWhatTheFramesBeforeItLeft) {
  using gifcomposite::Frame;
  const std::string bg = "10,20,30/0", opaqueBg = "10,20,30/255", red = "200,0,0/255", blue = "0,0,200/255";
  struct Case {
    const char* Name;
    Integer W, H;
    std::vector<Frame> Frames;
    Integer Index, ShownW, ShownH;
    std::vector<std::string> Shown;
  } const cases[] = {
      {"frame 0 over the background", 2, 1, {{0, 0, 1, 1, 2, "2"}, {1, 0, 1, 1, 0, "3"}}, 0, 2, 1, {red, bg}},
      {"a one-pixel frame disposed to the background", 2, 1, {{0, 0, 1, 1, 2, "2"}, {1, 0, 1, 1, 0, "3"}}, 1, 2, 1,
       {bg, blue}},
      {"a wide screen grown in height", 3, 1, {{0, 0, 1, 1, 1, "2"}, {2, 0, 1, 2, 1, "33"}}, 1, 3, 2,
       {red, bg, blue, opaqueBg, opaqueBg, blue}},
      {"a tall screen grown in width", 1, 3, {{0, 0, 1, 1, 1, "2"}, {0, 2, 2, 1, 1, "33"}}, 1, 2, 3,
       {red, opaqueBg, bg, opaqueBg, blue, blue}},
      {"a frame below the screen", 3, 1, {{0, 0, 3, 1, 1, "222"}, {0, 1, 1, 1, 1, "3"}}, 1, 3, 1, {red, red, red}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<Byte> gif = gifcomposite::Animation(c.W, c.H, c.Frames);
    TMemoryStream s;
    s.Write(gif.data(), static_cast<Integer>(gif.size()));
    s.SetPosition(0);
    TLumerakIO io;
    io.GetIOParams()->GIF_IMAGEINDEX = c.Index;
    EXPECT_EQ(io.LoadFromStreamGIF(&s), Integer(c.Frames.size()));
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    ASSERT_EQ(io.GetLKBitmap()->GetWidth(), c.ShownW);
    ASSERT_EQ(io.GetLKBitmap()->GetHeight(), c.ShownH);
    EXPECT_EQ(gifcomposite::Pixels(io.GetLKBitmap()), c.Shown);
  }
}

// A frame that cannot be decoded ends the replay: the picture is what the
// frames up to it left, with the flag, and no later frame is drawn.
TEST(GifComposite, AFrameThatCannotBeDecodedEndsTheReplay) {
  const std::vector<Byte> gif =
      gifcomposite::Animation(2, 1, {{0, 0, 1, 1, 1, "2"}, {0, 0, 1, 1, 1, "1", 12}, {1, 0, 1, 1, 1, "3"}});
  TMemoryStream s;
  s.Write(gif.data(), static_cast<Integer>(gif.size()));
  s.SetPosition(0);
  TLumerakIO io;
  io.GetIOParams()->GIF_IMAGEINDEX = 2;
  io.LoadFromStreamGIF(&s);
  EXPECT_TRUE(io.GetAborted());
  ASSERT_EQ(io.GetLKBitmap()->GetWidth(), 2);
  EXPECT_EQ(gifcomposite::Pixels(io.GetLKBitmap())[1], "10,20,30/0") << "frame 2 was drawn";
}
