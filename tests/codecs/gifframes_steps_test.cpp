// The GIF reader over files built byte by byte: blocks it must pass over
// without taking their bytes for blocks, a stop asked for in the middle of
// the wanted frame, and the frame's parameters taken from the right graphic
// control and colour table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/gif/giffilter.h"
#include "codecs/gif/giflzw.h"
#include "io/lkparams.h"

namespace gifframes_steps_test {

using codeckit::Bytes;
using codeckit::Progress;

void Append(Bytes& To, const Bytes& What) { To.insert(To.end(), What.begin(), What.end()); }

// A header of a W x H screen with a global table of 2^Bits entries (none
// when Bits is 0), entry i being (i * 10, i * 20, i * 30) in file order.
Bytes Head(Integer W, Integer H, Integer Bits, Byte Background = 0) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', Byte(W), Byte(W >> 8), Byte(H), Byte(H >> 8),
             Byte(Bits ? 0x80 | (Bits - 1) : 0), Background, 0};
  for (Integer i = 0; Bits && i < (1 << Bits); ++i) Append(b, {Byte(i * 10), Byte(i * 20), Byte(i * 30)});
  return b;
}

// An image block: descriptor, a local table of 2^LocalBits entries (entry i
// = (200 - i, 100 + i, i)) when LocalBits > 0, and Pixels coded at 2 bits.
Bytes Image(Integer W, Integer H, const Bytes& Pixels, Integer LocalBits = 0, Integer Left = 0, Integer Top = 0) {
  Bytes b = {0x2C, Byte(Left), Byte(Left >> 8), Byte(Top), Byte(Top >> 8), Byte(W), Byte(W >> 8), Byte(H),
             Byte(H >> 8), Byte(LocalBits ? 0x80 | (LocalBits - 1) : 0)};
  for (Integer i = 0; LocalBits && i < (1 << LocalBits); ++i) Append(b, {Byte(200 - i), Byte(100 + i), Byte(i)});
  TMemoryStream coded;
  GIFLZWCompress(&coded, H, W, false, const_cast<Byte*>(Pixels.data()), 2);
  Append(b, codeckit::BytesOf(coded));
  return b;
}

Bytes Gce(Byte Packed, Word Delay, Byte Transparent) {
  return {0x21, 0xF9, 4, Packed, Byte(Delay), Byte(Delay >> 8), Transparent, 0};
}

struct Read {
  TLKBitmap Bitmap;
  TIOParamsVals Params;
  TLKMask* Mask = nullptr;
  Integer Frames = -1;
  Progress Pr;
  ~Read() { delete Mask; }
  void Run(const Bytes& Gif, Integer Index, bool ParamsOnly = false) {
    auto s = codeckit::StreamOf(Gif);
    Params.GIF_IMAGEINDEX = Index;
    ReadGIFStream(s.get(), &Bitmap, Frames, Params, Pr.rec, ParamsOnly, Mask, false);
  }
};

// The indexes of a 24-bit picture read from a frame whose colours are
// entry i = (i * 10, i * 20, i * 30) of the global table (-1: another).
std::vector<Integer> GlobalIndexes(TLKBitmap& B) {
  std::vector<Integer> out;
  for (Integer y = 0; y < B.GetHeight(); ++y)
    for (Integer x = 0; x < B.GetWidth(); ++x) {
      const TRGB c = B.GetPixels(x, y);
      const Integer i = c.r / 10;
      out.push_back(c == TRGB{Byte(i * 30), Byte(i * 20), Byte(i * 10)} ? i : -1);
    }
  return out;
}

// Extensions of every kind pass over their sub-blocks whole, whatever
// bytes they hold (';' and ',' are the trailer and the image introducer),
// and bytes between blocks that introduce nothing are skipped.
TEST(GifFramesReader, PassesOverBlocksWithoutReadingTheirBytesAsBlocks) {
  const Bytes px = {0, 1, 2, 3, 3, 2};
  const Bytes tricky = {6, ';', ',', '!', ';', ',', 0x3B, 0};  // one sub-block of 6 bytes
  struct Case {
    const char* Name;
    Bytes Before;  // what comes between the global table and the frame
  } cases[] = {
      {"a plain text extension", [&] { Bytes b = {0x21, 0x01}; Append(b, tricky); return b; }()},
      {"an application extension", [&] { Bytes b = {0x21, 0xFF}; Append(b, tricky); return b; }()},
      {"stray bytes", {0x00, 0x07, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes gif = Head(3, 2, 2);
    Append(gif, c.Before);
    Append(gif, Image(3, 2, px));
    gif.push_back(0x3B);
    Read r;
    r.Run(gif, 0);
    ASSERT_FALSE(r.Pr.Aborted());
    EXPECT_EQ(r.Frames, 1);
    EXPECT_EQ(GlobalIndexes(r.Bitmap), std::vector<Integer>(px.begin(), px.end()));
  }
}

// A stop asked for inside the wanted frame ends the read there: only the
// frames before it count and nothing more is reported; stopped when the
// frame begins, the picture the bitmap held is gone (a read of the
// parameters alone leaves it as it was).
TEST(GifFramesReader, AStopInTheWantedFrameEndsTheRead) {
  const Bytes px = {0, 1, 2, 3, 3, 2};
  Bytes gif = Head(3, 2, 2);
  for (int i = 0; i < 3; ++i) Append(gif, Image(3, 2, px));
  gif.push_back(0x3B);
  struct Case {
    Integer StopAt;
    bool ParamsOnly;
  } cases[] = {{30, false}, {30, true}, {70, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.StopAt) + (c.ParamsOnly ? ", parameters only" : ""));
    Read r;
    r.Bitmap.Allocate(4, 4, lk24RGB);
    std::vector<Integer> reports;
    r.Pr.rec.OnProgress = [&](TObject*, Integer p) {
      reports.push_back(p);
      if (p == c.StopAt) r.Pr.abort = true;
    };
    r.Run(gif, 1, c.ParamsOnly);
    EXPECT_TRUE(r.Pr.Aborted());
    if (c.StopAt == 30) {
      EXPECT_EQ(r.Bitmap.IsEmpty(), !c.ParamsOnly);
    }
    EXPECT_EQ(r.Frames, 1);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), c.StopAt), 1);
    EXPECT_EQ(reports.back(), c.StopAt);
  }
}

// A read of the parameters alone passes over the data of the frame it
// describes without taking its bytes for blocks, and counts on.
TEST(GifFramesReader, AParametersOnlyReadCountsTheFramesAfterTheWantedOne) {
  Bytes gif = Head(3, 2, 2);
  Append(gif, {0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, 2, 4, ';', ',', '!', ';', 0});  // data never decoded
  Append(gif, Image(3, 2, {0, 1, 2, 3, 3, 2}));
  gif.push_back(0x3B);
  Read r;
  r.Run(gif, 0, true);
  EXPECT_FALSE(r.Pr.Aborted());
  EXPECT_EQ(r.Frames, 2);
  EXPECT_EQ(r.Params.WIDTH, 3);
}

// The wanted frame's parameters come from its own graphic control (not the
// one of the frame before it) and its own place; its transparent colour
// from its local table when it has one, else from the global table; a
// parameters-only read gives the same without touching the bitmap.
TEST(GifFramesReader, TheWantedFrameTakesItsOwnControlAndTable) {
  const Bytes px = {0, 1, 2, 3, 3, 2};
  struct Case {
    const char* Name;
    Integer LocalBits;
    Byte TransIndex;
    TRGB TransColour;  // its entry in the frame's table (entry 0 past the table)
  } cases[] = {{"global table", 0, 2, TRGB{60, 40, 20}},
               {"local table", 4, 2, TRGB{2, 102, 198}},
               {"an index just past the table", 0, 4, TRGB{0, 0, 0}}};
  for (const Case& c : cases) {
    for (bool paramsOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (paramsOnly ? ", parameters only" : ""));
      Bytes gif = Head(20, 10, 2);
      Append(gif, Gce(0x0D, 700, 1));  // transparent, disposal 3
      Append(gif, Image(3, 2, px));
      Append(gif, Gce(0x04 | 0x01, 0x1234, c.TransIndex));  // transparent, disposal 1
      Append(gif, Image(3, 2, px, c.LocalBits, 5, 7));
      gif.push_back(0x3B);
      Read r;
      r.Run(gif, 1, paramsOnly);
      ASSERT_FALSE(r.Pr.Aborted());
      EXPECT_EQ(r.Frames, 2);
      EXPECT_EQ(r.Params.GIF_DELAYTIME, 0x1234);
      EXPECT_TRUE(r.Params.GIF_TRANSPARENT);
      EXPECT_EQ(r.Params.GIF_Disposal, ioGIF_DontRemove);
      EXPECT_EQ(r.Params.GIF_TRANSPCOLOR, c.TransColour);
      EXPECT_EQ(r.Params.GIF_XPOS, 5);
      EXPECT_EQ(r.Params.GIF_YPOS, 7);
      EXPECT_EQ(r.Params.WIDTH, 3);
      EXPECT_EQ(r.Params.HEIGHT, 2);
      EXPECT_EQ(r.Params.GIF_WINWIDTH, 20);
      EXPECT_EQ(r.Params.GIF_WINHEIGHT, 10);
      EXPECT_EQ(r.Params.BITSPERSAMPLE, c.LocalBits ? c.LocalBits : 2);
      EXPECT_EQ(r.Params.ColorMap.size(), size_t(1) << (c.LocalBits ? c.LocalBits : 2));
      EXPECT_EQ(r.Params.ColorMap[c.TransIndex & 3], (c.TransIndex < 4 ? c.TransColour : TRGB{0, 0, 0}));
      if (paramsOnly) {
        EXPECT_TRUE(r.Bitmap.IsEmpty());
        EXPECT_EQ(r.Mask, nullptr);
        continue;
      }
      // The transparent index is clear in the mask, the others set; no
      // pixel transparent, no mask.
      if (c.TransIndex > 3) {
        EXPECT_EQ(r.Mask, nullptr);
        continue;
      }
      ASSERT_NE(r.Mask, nullptr);
      for (Integer i = 0; i < 6; ++i) EXPECT_EQ(r.Mask->GetPixel(i % 3, i / 3) != 0, px[size_t(i)] != c.TransIndex) << i;
    }
  }
}

// What a frame's data must be to decode: a size of at least one pixel a
// side, and a minimum code size the decoder takes (2 to 9; at 9 the
// literal codes give their low 8 bits).
TEST(GifFramesReader, FrameAndCodeSizesADecodeTakes) {
  // Codes 10 bits wide after a code size of 9: clear 512, end 513.
  Bytes nine = {9, 10};
  {
    DWORD acc = 0;
    Integer bits = 0;
    for (Integer c : {512, 256 + 1, 2, 3, 3, 2, 0, 513}) {
      acc |= DWORD(c) << bits;
      for (bits += 10; bits >= 8; bits -= 8, acc >>= 8) nine.push_back(Byte(acc));
    }
    nine.push_back(Byte(acc));
    nine.push_back(0);
  }
  Bytes ten = nine, one = nine;
  ten[0] = 10;
  one[0] = 1;
  struct Case {
    const char* Name;
    Integer W, H;
    Bytes Data;
    bool Ok;
  } cases[] = {{"code size 9", 3, 2, nine, true},
               {"code size 10", 3, 2, ten, false},
               {"code size 1", 3, 2, one, false},
               {"no columns", 0, 2, nine, false},
               {"no rows", 3, 0, nine, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes gif = Head(3, 2, 2);
    Append(gif, {0x2C, 0, 0, 0, 0, Byte(c.W), 0, Byte(c.H), 0, 0});
    Append(gif, c.Data);
    gif.push_back(0x3B);
    Read r;
    r.Run(gif, 0);
    EXPECT_EQ(r.Pr.Aborted(), !c.Ok);
    if (c.Ok) {
      EXPECT_EQ(GlobalIndexes(r.Bitmap), (std::vector<Integer>{1, 2, 3, 3, 2, 0}));
    }
  }
}

// A colour frame wider or taller than 65000 pixels is refused when fewer
// than 2000 bytes follow its data; more bytes after it, or a black and
// white frame, read.
TEST(GifFramesReader, HugeColourFramesNeedDataAfterThem) {
  const Integer kLong = 65001;
  const Bytes zeros(size_t(kLong), 0);
  Bytes comment = {0x21, 0xFE};
  for (int i = 0; i < 9; ++i) {
    comment.push_back(250);
    comment.insert(comment.end(), 250, 'c');
  }
  comment.push_back(0);
  struct Case {
    const char* Name;
    Integer W, H;
    bool BlackWhite, BytesAfter, Ok;
  } cases[] = {{"colour, wide", kLong, 1, false, false, false},
               {"colour, tall", 1, kLong, false, false, false},
               {"colour, wide, bytes after", kLong, 1, false, true, true},
               {"black and white, wide", kLong, 1, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes gif = Head(c.W, c.H, 1);
    if (c.BlackWhite) std::fill(gif.end() - 3, gif.end(), Byte(255));
    Append(gif, Image(c.W, c.H, zeros));
    if (c.BytesAfter) Append(gif, comment);
    gif.push_back(0x3B);
    Read r;
    r.Run(gif, 0);
    EXPECT_EQ(r.Pr.Aborted(), !c.Ok);
    EXPECT_EQ(r.Bitmap.IsEmpty(), !c.Ok);
  }
}

// A depth asked for outside 1 to 8 writes at the nearest of them: a 1-bit
// picture at 0 bits as a two-entry table, a colour picture at 9 bits as a
// 256-entry one, each reading back as written.
TEST(GifFramesWriter, DepthsOutsideOneToEightTakeTheNearest) {
  struct Case {
    const char* Name;
    bool OneBit;
    Integer Asked;
    Byte Flags;  // the header's table flags
  } cases[] = {{"1-bit at 0", true, 0, 0x80}, {"colour at 9", false, 9, 0xF7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKBitmap b;
    codeckit::MakePicture(b, 7, 3, 4);
    if (c.OneBit) b.SetPixelFormat(lk1g);
    const Bytes before = codeckit::RGBAOf(b);
    TMemoryStream m;
    TIOParamsVals p;
    p.BITSPERSAMPLE = c.Asked;
    Progress pr;
    WriteGIFStream(&m, &b, p, pr.rec);
    ASSERT_FALSE(pr.Aborted());
    const Bytes gif = codeckit::BytesOf(m);
    ASSERT_GT(gif.size(), 13u);
    EXPECT_EQ(gif[10], c.Flags);
    Read r;
    r.Run(gif, 0);
    ASSERT_FALSE(r.Pr.Aborted());
    EXPECT_EQ(codeckit::RGBAOf(r.Bitmap), before);
  }
}

// Sides the header's 16-bit fields hold are written, longer ones refused;
// a picture with transparency asked for at 1 bit takes 2, its transparent
// pixels keeping their own index.
TEST(GifFramesWriter, SidesUpTo65535AndTransparencyAtOneBit) {
  struct Case {
    Integer W, H;
    bool Ok;
  } sides[] = {{65535, 1, true}, {65536, 1, false}, {1, 65536, false}};
  for (const Case& c : sides) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
    TLKBitmap b;
    b.Allocate(c.W, c.H, lk1g);
    TMemoryStream m;
    TIOParamsVals p;
    Progress pr;
    WriteGIFStream(&m, &b, p, pr.rec);
    EXPECT_EQ(pr.Aborted(), !c.Ok);
  }
  TLKBitmap b;
  b.Allocate(4, 2, lk1g);
  b.GetAlphaChannel()->Fill(255);
  static_cast<Byte*>(b.GetAlphaChannel()->GetScanLine(1))[2] = 0;
  TMemoryStream m;
  TIOParamsVals p;
  p.BITSPERSAMPLE = 1;
  Progress pr;
  WriteGIFStream(&m, &b, p, pr.rec);
  ASSERT_FALSE(pr.Aborted());
  const Bytes gif = codeckit::BytesOf(m);
  EXPECT_EQ(gif[10], 0x91);
  Read r;
  r.Run(gif, 0);
  ASSERT_FALSE(r.Pr.Aborted());
  ASSERT_NE(r.Mask, nullptr);
  for (Integer i = 0; i < 8; ++i) EXPECT_EQ(r.Mask->GetPixel(i % 4, i / 4) == 0, i == 6) << i;
}

}  // namespace gifframes_steps_test
