// The animated GIF optimiser: later frames shrink to the box that changed,
// disposals are shifted onto the frame before, and the animation still
// plays as the source did.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "codecs/gif/giffilter.h"
#include "codecs/gif/giflzw.h"
#include "core/lkbitmap.h"
#include "io/lkmultipage.h"
#include "io/lumerakio.h"
#include "platform/testhooks.h"
#include "tests/codecs/codec_kit.h"
#include "tests/common/file_kit.h"
#include "views/lkoptimizegif.h"

namespace {

using filekit::Bytes;

constexpr Integer kW = 40, kH = 30;

// A kW x kH blue picture with an optional Size x Size white square at (X, Y).
void GifPicture(TLKBitmap* B, Integer X = -1, Integer Y = -1, Integer Size = 0) {
  B->Allocate(kW, kH, lk24RGB);
  for (Integer y = 0; y < kH; ++y) {
    TRGB* row = static_cast<TRGB*>(B->GetScanLine(y));
    for (Integer x = 0; x < kW; ++x) {
      const bool inside = x >= X && x < X + Size && y >= Y && y < Y + Size;
      row[x] = inside ? TRGB{255, 255, 255} : TRGB{255, 0, 0};
    }
  }
}

// Writes an animation whose frame i is drawn by Draw(bitmap, i).
template <typename F>
void WriteAnimation(const String& File, Integer Frames, F Draw, TLKGIFAction Disposal = ioGIF_None) {
  TLumerakIO io;
  for (Integer i = 0; i < Frames; ++i) {
    Draw(io.GetLKBitmap(), i);
    io.GetIOParams()->SetImageIndex(i);
    io.GetIOParams()->GIF_Disposal = Disposal;
    if (i == 0)
      io.SaveToFileGIF(File);
    else
      io.InsertToFileGIF(File);
    ASSERT_FALSE(io.GetAborted());
  }
}

// Frame Index as stored in the file (not composed): size, place, disposal.
struct StoredFrame {
  Integer Width = 0, Height = 0, X = 0, Y = 0;
  TLKGIFAction Disposal = ioGIF_None;
  Integer Bits = 0;
};
StoredFrame Stored(const String& File, Integer Index) {
  TLKBitmap b;
  TIOParamsVals p;
  p.GIF_IMAGEINDEX = Index;
  TProgressRec progress;
  Integer count = 0;
  TLKMask* mask = nullptr;
  ReadGIF(File, &b, count, p, progress, mask, true);
  return {b.GetWidth(), b.GetHeight(), p.GIF_XPOS, p.GIF_YPOS, p.GIF_Disposal, p.BITSPERSAMPLE};
}

// Frame Index as it shows while the animation plays.
bool SameFrame(const String& A, const String& B, Integer Index) {
  TLumerakIO a, b;
  a.GetIOParams()->SetImageIndex(Index);
  b.GetIOParams()->SetImageIndex(Index);
  a.LoadFromFileGIF(A);
  b.LoadFromFileGIF(B);
  TLKBitmap *pa = a.GetLKBitmap(), *pb = b.GetLKBitmap();
  if (a.GetAborted() || b.GetAborted() || pa->GetWidth() != pb->GetWidth() || pa->GetHeight() != pb->GetHeight())
    return false;
  pa->SetPixelFormat(lk24RGB);
  pb->SetPixelFormat(lk24RGB);
  // The GIF writer reduces colours, which may move a level or two.
  for (Integer y = 0; y < pa->GetHeight(); ++y) {
    const Byte* u = static_cast<const Byte*>(pa->GetScanLine(y));
    const Byte* v = static_cast<const Byte*>(pb->GetScanLine(y));
    for (Integer x = 0; x < pa->GetWidth() * 3; ++x)
      if (std::abs(u[x] - v[x]) > 2) return false;
  }
  return true;
}

TEST(OptimizeGIF, SecondFrameBecomesTheChangedSquare) {
  filekit::TempDir dir("lkoptgif");
  const String src = dir / "src.gif", dst = dir / "dst.gif";
  WriteAnimation(src, 2, [](TLKBitmap* B, Integer i) { i == 0 ? GifPicture(B) : GifPicture(B, 12, 8, 10); });
  LKOptimizeGIF(src, dst);
  ASSERT_EQ(EnumGIFIm(dst), 2);
  const StoredFrame first = Stored(dst, 0), second = Stored(dst, 1);
  EXPECT_EQ(first.Width, kW);
  EXPECT_EQ(first.Height, kH);
  EXPECT_EQ(first.Disposal, ioGIF_DontRemove);
  EXPECT_EQ(second.Width, 10);
  EXPECT_EQ(second.Height, 10);
  EXPECT_EQ(second.X, 12);
  EXPECT_EQ(second.Y, 8);
  EXPECT_TRUE(CheckAniGIF(dst));
  EXPECT_TRUE(SameFrame(src, dst, 0));
  EXPECT_TRUE(SameFrame(src, dst, 1));
}

// A change that reaches past the first column and row is boxed even when it
// touches them: only a box ending in column 0 or row 0 keeps the frame whole.
TEST(OptimizeGIF, AChangeByTheTopLeftEdgesIsBoxed) {
  struct Case {
    Integer X, Y;
  };
  for (const Case c : {Case{0, 8}, Case{12, 0}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    filekit::TempDir dir("lkoptgif");
    const String src = dir / "src.gif", dst = dir / "dst.gif";
    WriteAnimation(src, 2, [&](TLKBitmap* B, Integer i) { i == 0 ? GifPicture(B) : GifPicture(B, c.X, c.Y, 2); });
    String why;
    ASSERT_TRUE(LKOptimizeGIF(src, dst, &why)) << why;
    const StoredFrame second = Stored(dst, 1);
    EXPECT_EQ(second.Width, 2);
    EXPECT_EQ(second.Height, 2);
    EXPECT_EQ(second.X, c.X);
    EXPECT_EQ(second.Y, c.Y);
    EXPECT_TRUE(SameFrame(src, dst, 1));
  }
}

// A change in a single channel of one pixel is a change, and the frame
// shrinks to that pixel.
TEST(OptimizeGIF, AChangeInOneChannelIsBoxed) {
  const TRGB changed[] = {{200, 0, 0}, {255, 90, 0}, {255, 0, 90}};
  for (const TRGB& c : changed) {
    SCOPED_TRACE(testing::Message() << int(c.b) << " " << int(c.g) << " " << int(c.r));
    filekit::TempDir dir("lkoptgif");
    const String src = dir / "src.gif", dst = dir / "dst.gif";
    WriteAnimation(src, 2, [&](TLKBitmap* B, Integer i) {
      GifPicture(B);
      if (i == 1) static_cast<TRGB*>(B->GetScanLine(10))[20] = c;
    });
    String why;
    ASSERT_TRUE(LKOptimizeGIF(src, dst, &why)) << why;
    const StoredFrame second = Stored(dst, 1);
    EXPECT_EQ(second.Width, 1);
    EXPECT_EQ(second.Height, 1);
    EXPECT_EQ(second.X, 20);
    EXPECT_EQ(second.Y, 10);
  }
}

// N colours apart in every channel.
std::vector<TRGB> Ramp(Integer N) {
  std::vector<TRGB> c;
  for (Integer v = 0; v < N; ++v) c.push_back(TRGB{Byte(v), Byte(v >> 8 ? 255 : v / 2), Byte(v >> 8)});
  return c;
}

// A frame is written with the fewest bits that hold its colours apart,
// never fewer than 2 and never more than 8. Colours that differ in one
// channel alone, or whose levels would meet if a channel slid into the
// next, are apart; the first colour sits in the first column alone.
TEST(OptimizeGIF, BitsFollowTheFramesColourCount) {
  struct Case {
    std::vector<TRGB> Colours;
    Integer Bits;
  };
  const Case cases[] = {
      {Ramp(1), 2}, {Ramp(4), 2}, {Ramp(5), 3}, {Ramp(16), 4}, {Ramp(17), 5}, {Ramp(256), 8}, {Ramp(600), 8},
      {{{0, 0, 0}, {0, 40, 0}, {0, 80, 0}, {0, 120, 0}, {0, 160, 0}}, 3},
      {{{0, 0, 0}, {0, 0, 40}, {0, 0, 80}, {0, 0, 120}, {0, 0, 160}}, 3},
      {{{0, 0, 0}, {128, 0, 0}, {0, 1, 0}, {0, 128, 0}, {0, 0, 1}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Colours.size() << " colours, " << int(c.Colours.back().b) << " "
                                    << int(c.Colours.back().g) << " " << int(c.Colours.back().r) << " last");
    filekit::TempDir dir("lkoptgif");
    const String src = dir / "src.gif", dst = dir / "dst.gif";
    // Colour k at pixel k, the rest the last colour.
    const Integer n = Integer(c.Colours.size());
    WriteAnimation(src, 1, [&](TLKBitmap* B, Integer) {
      B->Allocate(kW, kH, lk24RGB);
      for (Integer k = 0; k < kW * kH; ++k)
        static_cast<TRGB*>(B->GetScanLine(k / kW))[k % kW] = c.Colours[size_t(std::min(k, n - 1))];
    });
    String why;
    ASSERT_TRUE(LKOptimizeGIF(src, dst, &why)) << why;
    EXPECT_EQ(Stored(dst, 0).Bits, c.Bits);
  }
}

// Frames without any change stay whole, and the frame before each is
// cleared to the background before it is drawn.
TEST(OptimizeGIF, IdenticalFramesStayWhole) {
  filekit::TempDir dir("lkoptgif");
  const String src = dir / "src.gif", dst = dir / "dst.gif";
  WriteAnimation(src, 3, [](TLKBitmap* B, Integer) { GifPicture(B, 5, 5, 4); });
  LKOptimizeGIF(src, dst);
  ASSERT_EQ(EnumGIFIm(dst), 3);
  for (Integer i = 0; i < 3; ++i) {
    const StoredFrame f = Stored(dst, i);
    EXPECT_EQ(f.Width, kW) << i;
    EXPECT_EQ(f.Height, kH) << i;
    EXPECT_EQ(f.X, 0) << i;
    if (i < 2) EXPECT_EQ(f.Disposal, ioGIF_DrawBackground) << i;
    EXPECT_TRUE(SameFrame(src, dst, i)) << i;
  }
}

// A pixel that turns transparent cannot be drawn over the frame before, so
// that frame is cleared and the new one is kept whole.
TEST(OptimizeGIF, PixelTurningTransparentKeepsTheFrameWhole) {
  filekit::TempDir dir("lkoptgif");
  const String src = dir / "src.gif", dst = dir / "dst.gif";
  auto draw = [](TLKBitmap* B, Integer i) {
    GifPicture(B, 12, 8, 10);
    if (i == 1) static_cast<Byte*>(B->GetAlphaChannel()->GetScanLine(20))[30] = 0;
  };
  WriteAnimation(src, 2, draw, ioGIF_DrawBackground);
  LKOptimizeGIF(src, dst);
  ASSERT_EQ(EnumGIFIm(dst), 2);
  EXPECT_EQ(Stored(dst, 0).Disposal, ioGIF_DrawBackground);
  EXPECT_EQ(Stored(dst, 1).Width, kW);
  EXPECT_EQ(Stored(dst, 1).Height, kH);
  EXPECT_TRUE(SameFrame(src, dst, 1));
}

// A source without frames writes nothing, not even an empty file, and an
// existing destination is left alone.
TEST(OptimizeGIF, SourceWithoutFramesWritesNothing) {
  filekit::TempDir dir("lkoptgif");
  const String text = dir / "text.gif", dst = dir / "dst.gif";
  {
    std::ofstream f(text);
    f << "not a picture at all";
  }
  for (const String& source : {text, String(dir / "missing.gif")}) {
    String why;
    EXPECT_FALSE(LKOptimizeGIF(source, dst, &why));
    EXPECT_NE(why.find("no frame"), String::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(dst)) << source;
  }
}

// The names in Folder.
std::vector<std::string> Names(const String& Folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A disk that fills at any write of the rewrite: the old destination stays
// whole, nothing is left beside it, and the system's words are the reason
// (it used to write the frames up to the failure over the destination and
// say nothing).
TEST(OptimizeGIF, AFullDiskAtAnyWriteKeepsTheDestinationAndSaysWhy) {
  filekit::TempDir dir("lkoptgif");
  const String src = dir / "src.gif", dst = dir / "dst.gif";
  WriteAnimation(src, 6, [](TLKBitmap* B, Integer i) { GifPicture(B, 3 * i, 2 * i, 8); });
  const std::string old = "the animation that was there";
  filekit::SaveFile(dst, Bytes(old.begin(), old.end()));
  const auto names = Names(dir.path.string());
  TestHooks::SetSaveWriteFault(0);
  ASSERT_TRUE(LKOptimizeGIF(src, dst));
  const Integer writes = TestHooks::SaveWritesCounted();
  TestHooks::SetSaveWriteFault(-1);
  ASSERT_EQ(EnumGIFIm(dst), 6);
  ASSERT_GT(writes, 0);
  for (Integer k = 1; k <= writes; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes));
    filekit::SaveFile(dst, Bytes(old.begin(), old.end()));
    String why;
    TestHooks::SetSaveWriteFault(k);
    const bool done = LKOptimizeGIF(src, dst, &why);
    TestHooks::SetSaveWriteFault(-1);
    EXPECT_FALSE(done);
    EXPECT_NE(why.find(std::strerror(ENOSPC)), String::npos) << why;
    const Bytes now = filekit::LoadFile(dst);
    ASSERT_EQ(std::string(now.begin(), now.end()), old);
    ASSERT_EQ(Names(dir.path.string()), names);
  }
}

// A source whose last frame cannot be read (its data cut off): the rewrite
// stops with the reader's reason and writes nothing (it used to write the
// frames before it, an animation shorter than the source, and say nothing).
TEST(OptimizeGIF, AFrameThatCannotBeReadFailsWithItsReason) {
  filekit::TempDir dir("lkoptgif");
  const String src = dir / "src.gif", dst = dir / "dst.gif";
  WriteAnimation(src, 4, [](TLKBitmap* B, Integer i) { GifPicture(B, 5 * i, 3 * i, 9); });
  Bytes data = filekit::LoadFile(src);
  data.resize(data.size() - 12);
  filekit::SaveFile(src, data);
  String why;
  EXPECT_FALSE(LKOptimizeGIF(src, dst, &why));
  EXPECT_NE(why.find("frame 4 of 4 of"), String::npos) << why;
  EXPECT_NE(why.find("cannot be read: GIF"), String::npos) << why;
  EXPECT_FALSE(std::filesystem::exists(dst));
}

// A small file whose frames would each be a whole large screen: together
// they pass what its data can paint, so the reader refuses them and the
// rewrite fails with that reason, leaving the old destination (it used to
// write nothing and say nothing).
TEST(OptimizeGIF, FramesPastTheFilesBudgetFailWithTheReason) {
  filekit::TempDir dir("lkoptgif");
  const String src = dir / "src.gif", dst = dir / "dst.gif";
  // A 2000 x 2000 screen and 40 frames of one pixel each.
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xD0, 0x07, 0xD0, 0x07, 0x00, 0, 0};
  for (int i = 0; i < 40; ++i)
    for (Byte b : {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 0, 0, 0, 255, 255, 255, 0x02, 0x02, 0x44, 0x01, 0x00})
      gif.push_back(b);
  gif.push_back(0x3B);
  filekit::SaveFile(src, gif);
  const std::string old = "the animation that was there";
  filekit::SaveFile(dst, Bytes(old.begin(), old.end()));
  String why;
  EXPECT_FALSE(LKOptimizeGIF(src, dst, &why));
  EXPECT_NE(why.find("can be read: GIF"), String::npos) << why;
  EXPECT_NE(why.find("more than such data can paint"), String::npos) << why;
  const Bytes now = filekit::LoadFile(dst);
  EXPECT_EQ(std::string(now.begin(), now.end()), old);
}

// Each frame is written with the colours it shows: a later frame that adds
// two colours to a picture of four shows six, which it used to be squeezed
// into the four of the source frame's palette. Every frame of the rewrite
// matches the peer's coalesced frames of the source exactly.
TEST(OptimizeGIF, FramesKeepTheSourceColoursExactly) {
  if (!filekit::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  filekit::TempDir dir("lkoptgif");
  const String src = dir / "src.gif", dst = dir / "dst.gif", peer = dir / "coalesced.gif";
  {
    // Four stripes at 2 bits, then two corners of new colours over them
    // (the rest of the frame transparent), again at 2 bits.
    TLumerakIO io;
    TLKBitmap* b = io.GetLKBitmap();
    const TRGB stripes[4] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {120, 120, 30}};
    b->Allocate(kW, kH, lk24RGB);
    for (Integer y = 0; y < kH; ++y)
      for (Integer x = 0; x < kW; ++x) *b->GetPPixels_lk24RGB(x, y) = stripes[x * 4 / kW];
    io.GetIOParams()->BITSPERSAMPLE = 2;
    io.SaveToFileGIF(src);
    ASSERT_FALSE(io.GetAborted());
    TLKBitmap* alpha = b->GetAlphaChannel();
    alpha->Fill(0);
    *b->GetPPixels_lk24RGB(0, 0) = TRGB{255, 255, 0};
    *b->GetPPixels_lk24RGB(kW - 1, kH - 1) = TRGB{0, 255, 255};
    alpha->SetPixels_lk8(0, 0, 255);
    alpha->SetPixels_lk8(kW - 1, kH - 1, 255);
    io.GetIOParams()->SetImageIndex(1);
    io.GetIOParams()->BITSPERSAMPLE = 2;
    io.GetIOParams()->GIF_Disposal = ioGIF_DontRemove;
    io.InsertToFileGIF(src);
    ASSERT_FALSE(io.GetAborted());
  }
  ASSERT_TRUE(filekit::RunTool(filekit::ImageMagick() + " +dither '" + src + "' -coalesce '" + peer + "'"));
  String why;
  ASSERT_TRUE(LKOptimizeGIF(src, dst, &why)) << why;
  ASSERT_EQ(EnumGIFIm(dst), 2);
  for (Integer i = 0; i < 2; ++i) {
    TLumerakIO io;
    io.GetIOParams()->SetImageIndex(i);
    io.LoadFromFileGIF(dst);
    ASSERT_FALSE(io.GetAborted());
    Integer w = 0, h = 0;
    const Bytes theirs = codeckit::PeerRGBA(peer, w, h, std::to_string(i));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(io.GetLKBitmap()->GetWidth(), kW);
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(*io.GetLKBitmap()), theirs, 0, false), 0) << "frame " << i;
  }
}

Integer gOptGifDecodes = 0;
void OptGifCountingDecode(TStream* S, Integer Height, Integer Width, bool Interlaced, Byte* Out) {
  ++gOptGifDecodes;
  GIFLZWDecompress(S, Height, Width, Interlaced, Out);
}

// Each frame of the source is decoded once: the frames are read in order,
// the screen kept between them (a load of frame i on its own replays the
// i frames before it, which made the optimiser's reads grow with the cube
// of the frames).
TEST(OptimizeGIF, EachFrameOfTheSourceIsDecodedOnce) {
  filekit::TempDir dir("lkoptgif");
  const String src = dir / "src.gif", dst = dir / "dst.gif";
  const Integer frames = 40;
  WriteAnimation(src, frames, [](TLKBitmap* B, Integer i) { GifPicture(B, i % 30, i % 20, 6); });
  const TGIFLZWDecompFunc saved = DefGIF_LZWDECOMPFUNC;
  DefGIF_LZWDECOMPFUNC = OptGifCountingDecode;
  gOptGifDecodes = 0;
  LKOptimizeGIF(src, dst);
  DefGIF_LZWDECOMPFUNC = saved;
  EXPECT_LE(gOptGifDecodes, frames + 2);
  ASSERT_EQ(EnumGIFIm(dst), frames);
  for (Integer i : {0, 1, 17, frames - 1}) {
    EXPECT_TRUE(SameFrame(src, dst, i)) << i;
    const StoredFrame f = Stored(dst, i);
    if (i > 0) EXPECT_EQ(f.Width, 7) << i;  // the square that left and the one that came, side by side
  }
}

}  // namespace
