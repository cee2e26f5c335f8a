// The GIF reader over files built byte by byte: blocks it must pass over
// without taking their bytes for blocks, a stop asked for in the middle of
// the wanted frame, and the frame's parameters taken from the right graphic
// control and colour table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/codec_kit.h"
#include "common/file_kit.h"
#include "codecs/gif/giffilter.h"
#include "codecs/gif/giflzw.h"
#include "core/lkabort.h"
#include "io/lkformatrow.h"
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

// B written as a GIF with P; empty when the writer refused it.
Bytes Written(TLKBitmap& B, TIOParamsVals& P) {
  TMemoryStream m;
  Progress pr;
  WriteGIFStream(&m, &B, P, pr.rec);
  return pr.Aborted() ? Bytes() : codeckit::BytesOf(m);
}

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
    TIOParamsVals p;
    p.BITSPERSAMPLE = c.Asked;
    const Bytes gif = Written(b, p);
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

// A picture with transparency keeps every colour its table has room for
// beside the transparent entry (2^b - 1 of them), and every pixel whose
// alpha is below 255 becomes transparent, not only those of alpha 0. A
// palette picture written at 8 bits keeps its indexes and its palette.
TEST(GifFramesWriter, ColoursBesideTransparencyAndPaletteIndexesReadBack) {
  struct Case {
    const char* Name;
    TLKPixelFormat Format;
    Integer Bits, Colours;  // Colours: distinct opaque colours of the picture
    bool Alpha;
  } cases[] = {{"3 colours and transparency at 2 bits", lk24RGB, 2, 3, true},
               {"15 colours and transparency at 4 bits", lk24RGB, 4, 15, true},
               {"256-entry palette at 8 bits", lk8p, 8, 256, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Integer W = 16, H = 16;
    TLKBitmap b;
    b.Allocate(W, H, c.Format);
    auto colour = [](Integer k) { return TRGB{Byte(k * 37 % 256), Byte(k * 91 % 256), Byte(255 - k)}; };
    if (c.Format == lk8p)
      for (Integer k = 0; k < 256; ++k) b.SetPalette(k, colour(k));
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) {
        const Integer k = (y * W + x) % c.Colours;
        if (c.Format == lk8p) b.SetPixels_lk8(x, y, Byte(k));
        else b.SetPixels_lk24RGB(x, y, colour(k));
      }
    if (c.Alpha) {
      b.GetAlphaChannel()->Fill(255);
      const Byte seeThrough[] = {0, 1, 128, 254};
      for (Integer i = 0; i < 4; ++i) b.SetAlpha(3 + i, 5, seeThrough[i]);
    }
    Bytes want = codeckit::RGBAOf(b);
    for (size_t i = 3; i < want.size(); i += 4) want[i] = want[i] == 255 ? 255 : 0;
    TIOParamsVals p;
    p.BITSPERSAMPLE = c.Bits;
    const Bytes gif = Written(b, p);
    ASSERT_FALSE(gif.empty());
    EXPECT_EQ(p.GIF_TRANSPARENT, c.Alpha);
    Read r;
    r.Params.ISNATIVEPIXELFORMAT = c.Format == lk8p;
    r.Run(gif, 0);
    ASSERT_FALSE(r.Pr.Aborted());
    EXPECT_EQ(r.Params.BITSPERSAMPLE, c.Bits);
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(r.Bitmap, r.Mask), want, 0, true), 0);
    if (c.Format != lk8p) continue;
    ASSERT_EQ(r.Bitmap.GetPixelFormat(), lk8p);
    Integer moved = 0;
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) moved += r.Bitmap.GetPixels_lk8(x, y) != b.GetPixels_lk8(x, y);
    EXPECT_EQ(moved, 0);
  }
}

// The background and transparent colours are written as the entries that
// hold them, so they read back as given (colours the picture lacks, as the
// nearest entries); at 1 bit the table is black and
// white whatever the picture's two colours, and white pixels become the
// transparent ones when white is the transparent colour.
TEST(GifFramesWriter, BackgroundAndTransparentColoursReadBackAsGiven) {
  const TRGB black{0, 0, 0}, white{255, 255, 255}, red{0, 0, 200}, teal{90, 160, 20};
  struct Case {
    const char* Name;
    Integer Bits;
    TRGB First, Second;  // the picture's two colours, in a checkerboard
    TRGB Background, Transparent;
    TRGB BackgroundRead, TransparentRead;
  } cases[] = {
      {"black and white at 1 bit", 1, black, white, white, white, white, white},
      {"black and white at 1 bit, black", 1, white, black, black, black, black, black},
      {"two colours at 1 bit", 1, red, teal, white, white, white, white},
      {"two colours at 2 bits", 2, red, teal, teal, red, teal, red},
      {"two colours at 2 bits, swapped", 2, red, teal, red, teal, red, teal},
      {"colours the picture lacks", 2, red, teal, TRGB{10, 10, 230}, TRGB{100, 150, 30}, red, teal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Integer W = 6, H = 3;
    TLKBitmap b;
    b.Allocate(W, H, lk24RGB);
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) b.SetPixels_lk24RGB(x, y, (x + y) & 1 ? c.Second : c.First);
    if (c.First == black && c.Second == white) b.SetPixelFormat(lk1g);
    TIOParamsVals p;
    p.BITSPERSAMPLE = c.Bits;
    p.GIF_BACKGROUND = c.Background;
    p.GIF_TRANSPCOLOR = c.Transparent;
    p.GIF_TRANSPARENT = true;
    const Bytes gif = Written(b, p);
    ASSERT_FALSE(gif.empty());
    Read r;
    r.Run(gif, 0);
    ASSERT_FALSE(r.Pr.Aborted());
    EXPECT_EQ(r.Params.GIF_BACKGROUND, c.BackgroundRead);
    EXPECT_EQ(r.Params.GIF_TRANSPCOLOR, c.TransparentRead);
    ASSERT_NE(r.Mask, nullptr);
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x)
        EXPECT_EQ(r.Mask->GetPixel(x, y) == 0, r.Bitmap.GetPixels(x, y) == c.TransparentRead) << x << "," << y;
  }
}

// Adds Pictures as the frames of one file written to M, each with its
// parameters, and finishes it.
void WriteFrames(TMemoryStream& M, const std::vector<std::pair<TLKBitmap*, TIOParamsVals*>>& Frames, Progress& Pr) {
  auto writer = LKWriteGIFFrames(M, Integer(Frames.size()));
  for (const auto& [picture, params] : Frames) {
    TLKFormatJob job(*LKFormatRowOf(lkftGIF), M, picture, *params, Pr.rec, false);
    writer->AddPage(job);
  }
  writer->Finish(Pr.rec);
}

// A file of two frames written after other bytes of the stream: the head
// (version 89a whatever was asked, the screen both frames need, patched at
// the head's own place, the global table of the first frame's depth), the
// loop block, each frame's graphic control and descriptor (the second with
// its local table), the data, the first frame's comments and the trailer,
// and the stream left at its end. Both pictures have more colours than the
// 1 bit asked: the first goes at 1 bit, the second at 8.
TEST(GifFramesWriter, AFileOfFramesHoldsItsBlocksInOrder) {
  TLKBitmap first, second;
  codeckit::MakePicture(first, 6, 12, 3);
  codeckit::MakePicture(second, 3, 9, 7);
  TIOParamsVals a, b;
  a.GIF_VERSION = "GIF87a";
  a.BITSPERSAMPLE = 1;
  a.GIF_CommentLines.Add("hi");
  b.BITSPERSAMPLE = 1;
  b.GIF_XPOS = 4;
  b.GIF_YPOS = 1;
  b.GIF_CommentLines.Add("not written");
  TMemoryStream m;
  const Bytes lead = {'x', 'y', 'z'};
  m.Write(lead.data(), Integer(lead.size()));
  Progress pr;
  WriteFrames(m, {{&first, &a}, {&second, &b}}, pr);
  ASSERT_FALSE(pr.Aborted());
  EXPECT_EQ(m.Position(), m.Size());
  const Bytes f = codeckit::BytesOf(m);
  size_t at = 0;
  const auto next = [&](size_t N) {
    const size_t from = std::min(at, f.size());
    at += N;
    return Bytes(f.begin() + long(from), f.begin() + long(std::min(at, f.size())));
  };
  // Code size byte and sub-blocks up to the zero one.
  const auto data = [&] {
    const Byte size = next(1).at(0);
    while (at < f.size() && f[at] != 0) at += f[at] + 1u;
    next(1);
    return size;
  };
  EXPECT_EQ(next(3), lead);
  EXPECT_EQ(next(10), (Bytes{'G', 'I', 'F', '8', '9', 'a', 7, 0, 12, 0}));  // 4 + 3 wide, 12 high
  EXPECT_EQ(next(1), Bytes{0x80});
  next(1);  // the background index
  EXPECT_EQ(next(1), Bytes{0});
  next(2 * 3);
  EXPECT_EQ(next(19), (Bytes{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0}));
  for (const Bytes& descriptor : {Bytes{0x2C, 0, 0, 0, 0, 6, 0, 12, 0, 0}, Bytes{0x2C, 4, 0, 1, 0, 3, 0, 9, 0, 0x87}}) {
    const Bytes control = next(8);
    ASSERT_EQ(control.size(), 8u);
    EXPECT_EQ(Bytes(control.begin(), control.begin() + 3), (Bytes{0x21, 0xF9, 4}));
    EXPECT_EQ(control[7], 0);
    EXPECT_EQ(next(10), descriptor);
    if (descriptor[9] & 0x80) next(256 * 3);
    EXPECT_EQ(data(), descriptor[9] & 0x80 ? 8 : 2);
  }
  EXPECT_EQ(next(7), (Bytes{0x21, 0xFE, 2, 'h', 'i', 0, 0x3B}));
  EXPECT_EQ(at, f.size());
}

// The screen of a file of two frames, in its head: what the first frame
// needs at its place, grown on either side, or both, to hold the second at
// its place and to the screen the second frame's parameters ask for.
TEST(GifFramesWriter, TheScreenGrowsToWhatEveryFrameNeeds) {
  struct Case {
    Integer FirstW, FirstH, X, Y, W, H, AskedW, AskedH;
    Word ScreenW, ScreenH;
  } cases[] = {
      {6, 6, 0, 3, 3, 9, 0, 0, 6, 12},   // taller only
      {6, 6, 4, 0, 3, 3, 0, 0, 7, 6},    // wider only
      {6, 4, 0, 1, 3, 5, 0, 0, 6, 6},    // as tall as the first is wide
      {4, 7, 4, 0, 3, 7, 0, 0, 7, 7},    // as wide as the first is tall
      {6, 12, 4, 1, 3, 9, 0, 0, 7, 12},  // wider, and less tall than the first
      {6, 6, 0, 0, 3, 3, 20, 3, 20, 6},  // the screen asked
      {6, 6, 2, 2, 3, 3, 0, 0, 6, 6},    // within the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.FirstW << "x" << c.FirstH << ", " << c.W << "x" << c.H << " at " << c.X << ","
                                    << c.Y);
    TLKBitmap first, second;
    codeckit::MakePicture(first, c.FirstW, c.FirstH, 3);
    codeckit::MakePicture(second, c.W, c.H, 3);
    TIOParamsVals a, b;
    b.GIF_XPOS = c.X;
    b.GIF_YPOS = c.Y;
    b.GIF_WINWIDTH = c.AskedW;
    b.GIF_WINHEIGHT = c.AskedH;
    TMemoryStream m;
    Progress pr;
    WriteFrames(m, {{&first, &a}, {&second, &b}}, pr);
    ASSERT_FALSE(pr.Aborted());
    const Bytes gif = codeckit::BytesOf(m);
    EXPECT_EQ(Bytes(gif.begin() + 6, gif.begin() + 10),
              (Bytes{Byte(c.ScreenW), Byte(c.ScreenW >> 8), Byte(c.ScreenH), Byte(c.ScreenH >> 8)}));
  }
  // One frame far from the corner is written whatever its screen: only
  // frames composed on reading have their screen weighed against the data.
  TLKBitmap one;
  codeckit::MakePicture(one, 30, 20, 3);
  TIOParamsVals p;
  p.GIF_XPOS = 60000;
  p.GIF_YPOS = 60000;
  TMemoryStream m;
  Progress pr;
  WriteFrames(m, {{&one, &p}}, pr);
  EXPECT_FALSE(pr.Aborted());
  EXPECT_FALSE(Written(one, p).empty());
}

// The head of a file of one frame: the version asked when it is one of
// "GIF", NUL or blanks after six characters left out or added, 89a for
// anything else; the screen is the frame's own size, however it is shaped.
TEST(GifFramesWriter, TheHeadTakesTheVersionAndTheFramesScreen) {
  struct Case {
    String Asked;
    const char* Written;
  } cases[] = {{"GIF87a", "GIF87a"},
               {"GIF89a", "GIF89a"},
               {String("GIF87a\0", 7), "GIF87a"},
               {"GIF8", "GIF8  "},
               {"GIX87a", "GIF89a"},
               {"XIF87a", "GIF89a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written);
    TLKBitmap tall;
    codeckit::MakePicture(tall, 3, 5, 4);
    TIOParamsVals p;
    p.GIF_VERSION = c.Asked;
    const Bytes gif = Written(tall, p);
    ASSERT_GT(gif.size(), 10u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), c.Written);
    EXPECT_EQ(Bytes(gif.begin() + 6, gif.begin() + 10), (Bytes{3, 0, 5, 0}));
  }
}

// The progress a frame reports, and what is written when the frame is
// refused or stopped: nothing before the head (a stop already asked, no
// picture, no coder, a stop at 30), the head and the frame's blocks but no
// data at a stop at 70, and the reason given for each refusal (none for a
// stop).
TEST(GifFramesWriter, ReportsAndWhatAStopLeaves) {
  struct Case {
    const char* Name;
    std::function<void(TLKBitmap&, TIOParamsVals&, Progress&)> Set;
    std::vector<Integer> Reports;
    size_t Size;  // bytes written; SIZE_MAX: a whole file
    const char* Reason;
  } cases[] = {
      {"whole", [](TLKBitmap&, TIOParamsVals&, Progress&) {}, {0, 30, 70, 100}, SIZE_MAX, ""},
      {"stopped before", [](TLKBitmap&, TIOParamsVals&, Progress& Pr) { Pr.abort = true; }, {0}, 0, ""},
      {"no picture", [](TLKBitmap& B, TIOParamsVals&, Progress&) { B.Allocate(0, 0, lk24RGB); }, {0}, 0,
       "damaged or unsupported"},
      {"no coder", [](TLKBitmap&, TIOParamsVals& P, Progress&) { P.GIF_LZWCompressor = nullptr; }, {0, 30}, 0,
       "damaged or unsupported"},
      {"stopped at 30",
       [](TLKBitmap&, TIOParamsVals&, Progress& Pr) {
         Pr.rec.OnProgress = [&Pr](TObject*, Integer P) { Pr.reports.push_back(P), Pr.abort = P == 30; };
       },
       {0, 30}, 0, ""},
      // Head, a table of 4 colours, graphic control and descriptor.
      {"stopped at 70",
       [](TLKBitmap&, TIOParamsVals&, Progress& Pr) {
         Pr.rec.OnProgress = [&Pr](TObject*, Integer P) { Pr.reports.push_back(P), Pr.abort = P == 70; };
       },
       {0, 30, 70}, 13 + 12 + 8 + 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TGIFLZWCompFunc saved = DefGIF_LZWCOMPFUNC;
    TLKBitmap b;
    codeckit::MakePicture(b, 5, 3, 4);
    TIOParamsVals p;
    p.BITSPERSAMPLE = 2;
    Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    c.Set(b, p, pr);
    if (!p.GIF_LZWCompressor) DefGIF_LZWCOMPFUNC = nullptr;
    TMemoryStream m;
    WriteGIFStream(&m, &b, p, pr.rec);
    DefGIF_LZWCOMPFUNC = saved;
    EXPECT_EQ(pr.reports, c.Reports);
    EXPECT_EQ(pr.Aborted(), c.Size != SIZE_MAX);
    if (*c.Reason) EXPECT_NE(note.Get().find(c.Reason), std::string::npos) << note.Get();
    if (!*c.Reason) EXPECT_EQ(note.Get(), "");  // a stop is no failure of the file
    const Bytes written = codeckit::BytesOf(m);
    if (c.Size != SIZE_MAX) EXPECT_EQ(written.size(), c.Size);
    if (c.Size == SIZE_MAX) EXPECT_EQ(written.back(), 0x3B);
    // The head of what was written gives the screen.
    if (written.size() > 10) EXPECT_EQ(Bytes(written.begin() + 6, written.begin() + 10), (Bytes{5, 0, 3, 0}));
  }
  // A picture that is missing, or no stream, is refused with the reason;
  // a file finished with no frame in it as well.
  TIOParamsVals p;
  for (const bool stream : {true, false}) {
    Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    TMemoryStream m;
    TLKBitmap b;
    codeckit::MakePicture(b, 2, 2, 2);
    WriteGIFStream(stream ? &m : nullptr, stream ? nullptr : &b, p, pr.rec);
    EXPECT_TRUE(pr.Aborted());
    EXPECT_EQ(pr.reports, std::vector<Integer>{0});
    EXPECT_NE(note.Get().find("damaged or unsupported"), std::string::npos) << note.Get();
    EXPECT_EQ(m.Size(), 0);
  }
  Progress pr;
  TLKAbortNote note;
  pr.rec.AbortNote = &note;
  TMemoryStream m;
  LKWriteGIFFrames(m, 1)->Finish(pr.rec);
  EXPECT_TRUE(pr.Aborted());
  EXPECT_NE(note.Get().find("no frame was written"), std::string::npos) << note.Get();
}

// ---- frame editing, spelled out block by block

Bytes Join(std::initializer_list<const Bytes*> Parts) {
  Bytes out;
  for (const Bytes* part : Parts) Append(out, *part);
  return out;
}

// A small animation in separate blocks, so that what an edit leaves can be
// written out: a version 87a head, a comment, frame 0 (graphic control and
// a local table), an application block, frame 1 (graphic control), frame 2
// (none).
struct Animation {
  Bytes Head87 = [] {
    Bytes h = Head(8, 6, 2);
    h[4] = '7';
    return h;
  }();
  Bytes Head89 = Head(8, 6, 2);
  Bytes Head00 = Head(0, 0, 0);
  Bytes Comment = {0x21, 0xFE, 3, 'a', 'b', 'c', 0};
  // Bytes that would end or start blocks if they were read as such: in frame
  // 0's graphic control (its delay), its local table and a sub-block after
  // its end code.
  Bytes Gce0 = Gce(0x04, 0x3B, 0);
  Bytes Image0 = [] {
    Bytes b = Image(3, 2, {0, 1, 2, 3, 3, 2}, 2);
    b[13] = 0x3B;
    b.back() = 3;
    Append(b, {0x3B, 0x2C, 0x21, 0});
    return b;
  }();
  Bytes App = {0x21, 0xFF, 11, 'O', 'T', 'H', 'E', 'R', 'A', 'P', 'P', '1', '.', '0', 2, 7, 8, 0};
  Bytes Gce1 = Gce(0x08, 20, 1);
  Bytes Image1 = Image(4, 1, {3, 2, 1, 0}, 0, 1, 1);
  Bytes Image2 = Image(2, 2, {1, 1, 2, 2}, 0, 2, 2);
  Bytes Trailer = {0x3B};
  Bytes File() const { return Join({&Head87, &Comment, &Gce0, &Image0, &App, &Gce1, &Image1, &Image2, &Trailer}); }
};

// A frame deleted takes its graphic control with it and nothing else; the
// other blocks are copied as they were, under a head of version 89a, and
// the count says how many frames were kept. Files the copy cannot pass
// whole (not a GIF, cut in a kept image) are left as they were, on the
// file road and the stream road alike.
TEST(GifFramesEditor, DeletingAFrameKeepsEveryOtherBlock) {
  const Animation a;
  const Bytes file = a.File();
  struct Case {
    const char* Name;
    Integer Index;
    Bytes Source;  // empty: the animation
    Integer Copied;
    Bytes After;  // empty: left as it was
  } cases[] = {
      {"frame 0", 0, {}, 2, Join({&a.Head89, &a.Comment, &a.App, &a.Gce1, &a.Image1, &a.Image2, &a.Trailer})},
      {"frame 1", 1, {}, 2, Join({&a.Head89, &a.Comment, &a.Gce0, &a.Image0, &a.App, &a.Image2, &a.Trailer})},
      {"frame 2", 2, {}, 2, Join({&a.Head89, &a.Comment, &a.Gce0, &a.Image0, &a.App, &a.Gce1, &a.Image1, &a.Trailer})},
      {"no frame", -1, {}, 3,
       Join({&a.Head89, &a.Comment, &a.Gce0, &a.Image0, &a.App, &a.Gce1, &a.Image1, &a.Image2, &a.Trailer})},
      {"not a GIF", 0, Bytes{'G', 'I', 'X', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, 0, {}},
      // A screen of 0 x 0 stays so: only the loop block grows a screen.
      {"a screen of nothing", -1, Join({&a.Head00, &a.Image2, &a.Trailer}), 1, {}},
      {"cut in a descriptor", 5, Bytes(file.begin(), file.end() - long(a.Image2.size()) + 4), 2, {}},
      {"cut in a local table", 5, Bytes(file.begin(), file.begin() + long(a.Head87.size() + a.Comment.size() + a.Gce0.size()) + 14), 1, {}},
      {"cut before the code size", 5,
       Bytes(file.begin(), file.begin() + long(a.Head87.size() + a.Comment.size() + a.Gce0.size()) + 22), 1, {}},
      {"cut in the data", 5, Bytes(file.begin(), file.end() - 4), 3, {}},
  };
  filekit::TempDir dir{"lkgifedit_"};
  const std::string path = dir / "d.gif";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes before = c.Source.empty() ? file : c.Source;
    const Bytes want = c.After.empty() ? before : c.After;
    filekit::SaveFile(path, before);
    EXPECT_EQ(_DeleteGIFIm(path, c.Index, false), c.Copied);
    EXPECT_EQ(filekit::LoadFile(path), before);
    EXPECT_EQ(_DeleteGIFIm(path, c.Index, true), c.Copied);
    EXPECT_EQ(filekit::LoadFile(path), want);
    for (const bool save : {false, true}) {
      auto s = codeckit::StreamOf(before);
      EXPECT_EQ(_DeleteGIFImStream(s.get(), c.Index, save), c.Copied);
      EXPECT_EQ(codeckit::BytesOf(*s), save ? want : before);
      EXPECT_EQ(s->Position(), 0);
    }
  }
  EXPECT_EQ(_DeleteGIFImStream(nullptr, 0, true), 0);
}

// Every editor writes the head as version 89a, whatever version the file's
// head held (a reader takes any head that starts with "GIF"), and the rest
// of the head as it was.
TEST(GifFramesEditor, EveryEditorWritesVersion89a) {
  const Animation a;
  for (const char* version : {"87a", "89a", "8?x"}) {
    SCOPED_TRACE(version);
    Bytes file = a.File();
    std::memcpy(file.data() + 3, version, 3);
    const Bytes head89(a.Head89.begin(), a.Head89.begin() + 13);
    auto head = [](TMemoryStream& S) {
      const Bytes b = codeckit::BytesOf(S);
      return Bytes(b.begin(), b.begin() + std::min<long>(13, long(b.size())));
    };
    auto s = codeckit::StreamOf(file);
    EXPECT_EQ(_DeleteGIFImStream(s.get(), -1, true), 3);
    EXPECT_EQ(head(*s), head89);
    s = codeckit::StreamOf(file);
    _GIFMakeAnimateStream(*s, 0, 0, 0);
    EXPECT_EQ(head(*s), head89);
    s = codeckit::StreamOf(file);
    TLKBitmap b;
    codeckit::MakePicture(b, 2, 2, 2);
    TIOParamsVals p;
    p.GIF_IMAGEINDEX = 3;
    Progress pr;
    EXPECT_EQ(_InsertGIFImStream(s.get(), &b, p, pr.rec), 4);
    EXPECT_EQ(head(*s), head89);
  }
}

// A frame inserted goes whole between the blocks its index names: before
// the graphic control of frame k, or straight after image k - 1 (ahead of
// the blocks that lead to image k), or before the trailer; the blocks
// around it stay as they were, the head becomes 89a with a screen that
// holds the new frame at its place. The new frame is its graphic control,
// its descriptor and a local table of its own depth, then its data, and it
// reads back as given. A picture of more than two colours asked at 1 bit
// goes in at 8 bits.
TEST(GifFramesEditor, AnInsertedFrameGoesWholeWhereItsIndexSays) {
  const Animation a;
  struct Case {
    const char* Name;
    Integer Index, X, Y;
    bool Interlaced, Alpha;
    Integer BitsAsked, Bits;
    std::vector<const Bytes*> Before, After;
    std::vector<Integer> Reports;
  } cases[] = {
      {"before frame 0's graphic control", 0, 2, 1, false, true, 2, 2,
       {&a.Comment}, {&a.Gce0, &a.Image0, &a.App, &a.Gce1, &a.Image1, &a.Image2}, {0, 30, 100}},
      {"after image 0", 1, 6, 5, true, true, 2, 2,
       {&a.Comment, &a.Gce0, &a.Image0}, {&a.App, &a.Gce1, &a.Image1, &a.Image2}, {0, 30, 70, 100}},
      {"before image 2, which has no graphic control", 2, 0, 0, false, false, 1, 8,
       {&a.Comment, &a.Gce0, &a.Image0, &a.App, &a.Gce1, &a.Image1}, {&a.Image2}, {0, 30, 70, 100}},
      {"after the last frame", 3, 1, 0, false, false, 4, 4,
       {&a.Comment, &a.Gce0, &a.Image0, &a.App, &a.Gce1, &a.Image1, &a.Image2}, {}, {0, 30, 70, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Integer W = 5, H = 3;
    TLKBitmap b;
    codeckit::MakePicture(b, W, H, c.Bits == 8 ? 9 : 3);
    if (c.Alpha) {
      b.GetAlphaChannel()->Fill(255);
      b.SetAlpha(1, 2, 0);
    }
    auto s = codeckit::StreamOf(a.File());
    TIOParamsVals p;
    p.GIF_IMAGEINDEX = c.Index;
    p.GIF_XPOS = c.X;
    p.GIF_YPOS = c.Y;
    p.GIF_INTERLACED = c.Interlaced;
    p.GIF_DELAYTIME = 0x0123;
    p.GIF_Disposal = ioGIF_RestorePrev;
    p.BITSPERSAMPLE = c.BitsAsked;
    p.GIF_WINWIDTH = 70000;  // the screen of a later frame: an insert does not use it
    Progress pr;
    ASSERT_EQ(_InsertGIFImStream(s.get(), &b, p, pr.rec), 4);
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(pr.reports, c.Reports);
    const Bytes got = codeckit::BytesOf(*s);
    Bytes head = a.Head89;
    head[6] = Byte(std::max(8, c.X + W));
    head[8] = Byte(std::max(6, c.Y + H));
    Bytes before = head, after;
    for (const Bytes* part : c.Before) Append(before, *part);
    for (const Bytes* part : c.After) Append(after, *part);
    after.push_back(0x3B);
    ASSERT_GT(got.size(), before.size() + after.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), got.begin()));
    EXPECT_TRUE(std::equal(after.rbegin(), after.rend(), got.rbegin()));
    const Bytes frame(got.begin() + long(before.size()), got.end() - long(after.size()));
    const Byte transparent = Byte(c.Alpha ? (1 << c.Bits) - 1 : frame[6]);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 8), Gce(Byte(0x0C | (c.Alpha ? 1 : 0)), 0x0123, transparent));
    const Bytes descriptor = {0x2C, Byte(c.X), 0, Byte(c.Y), 0, W, 0, H, 0,
                              Byte(0x80 | (c.Interlaced ? 0x40 : 0) | (c.Bits - 1))};
    EXPECT_EQ(Bytes(frame.begin() + 8, frame.begin() + 18), descriptor);
    // The table, the code size byte and sub-blocks that end with the frame.
    size_t at = 18 + 3 * (size_t(1) << c.Bits);
    ASSERT_LT(at, frame.size());
    EXPECT_EQ(frame[at], std::max(c.Bits, 2));
    for (++at; at < frame.size() && frame[at] != 0;) at += frame[at] + 1u;
    EXPECT_EQ(at + 1, frame.size());
    Read r;
    r.Run(got, c.Index);
    ASSERT_FALSE(r.Pr.Aborted());
    EXPECT_EQ(r.Frames, 4);
    EXPECT_EQ(r.Params.BITSPERSAMPLE, c.Bits);
    EXPECT_EQ(r.Params.GIF_DELAYTIME, 0x0123);
    EXPECT_EQ(r.Params.GIF_Disposal, ioGIF_RestorePrev);
    EXPECT_EQ(r.Params.GIF_XPOS, c.X);
    EXPECT_EQ(r.Params.GIF_INTERLACED, c.Interlaced);
    Bytes want = codeckit::RGBAOf(b);
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(r.Bitmap, r.Mask), want, 0, true), 0);
  }
}

// An insert that meets an image cut short by the end of the stream stops
// there with the abort flag, and reports no finish.
TEST(GifFramesEditor, AnInsertPastACutImageStops) {
  const Animation a;
  const Bytes file = a.File();
  auto s = codeckit::StreamOf(Bytes(file.begin(), file.end() - 4));
  TLKBitmap b;
  codeckit::MakePicture(b, 4, 2, 3);
  TIOParamsVals p;
  p.GIF_IMAGEINDEX = 3;
  Progress pr;
  _InsertGIFImStream(s.get(), &b, p, pr.rec);
  EXPECT_TRUE(pr.Aborted());
  EXPECT_EQ(std::count(pr.reports.begin(), pr.reports.end(), 100), 0);
}

// A screen the file already had is no reason to refuse an insert, however
// large; only a screen the new frame makes larger is weighed against what
// the file's data can fill.
TEST(GifFramesEditor, AHugeScreenTheFileHadIsKept) {
  struct Case {
    Integer X;
    bool Ok;
  } cases[] = {{0, true}, {59998, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.X);
    Bytes gif = Head(60000, 50000, 2);
    Append(gif, Image(3, 2, {0, 1, 2, 3, 3, 2}));
    gif.push_back(0x3B);
    auto s = codeckit::StreamOf(gif);
    TLKBitmap b;
    codeckit::MakePicture(b, 6, 2, 3);
    TIOParamsVals p;
    p.GIF_IMAGEINDEX = 1;
    p.GIF_XPOS = c.X;
    Progress pr;
    EXPECT_EQ(_InsertGIFImStream(s.get(), &b, p, pr.rec), c.Ok ? 2 : 0);
    EXPECT_EQ(pr.Aborted(), !c.Ok);
    if (c.Ok) continue;
    EXPECT_EQ(s->Position(), 0);
    EXPECT_EQ(codeckit::BytesOf(*s), gif);
  }
}

// The loop block's head: the screen grows to the size asked on each side
// on its own, never past 65535, and the version becomes 89a; the rest of
// the file follows the block whole, however short. A stream that holds no
// GIF is left as it was; the stream is left at the GIF's start.
TEST(GifFramesEditor, TheLoopBlockGrowsTheScreenSideBySide) {
  const Animation a;
  const Bytes file = a.File();
  const Bytes rest(file.begin() + long(a.Head87.size()), file.end());
  struct Case {
    Integer W, H;
    Word ScreenW, ScreenH;
    Bytes Rest;  // what follows the head and its table
  } cases[] = {{3, 4, 8, 6, rest},          {20, 2, 20, 6, rest},        {1, 9, 8, 9, rest},
               {7, 0, 8, 6, rest},          {0, 7, 8, 7, rest},
               {70000, 0, 65535, 6, rest},  {0, 65535, 8, 65535, rest},  {0, 100000, 8, 65535, rest},
               {0, 0, 8, 6, Bytes{0x3B}},   {0, 0, 8, 6, Bytes{}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << ", " << c.Rest.size() << " bytes after the head");
    Bytes want = a.Head89;
    want[6] = Byte(c.ScreenW), want[7] = Byte(c.ScreenW >> 8);
    want[8] = Byte(c.ScreenH), want[9] = Byte(c.ScreenH >> 8);
    Append(want, {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 3, 2, 0});
    Append(want, c.Rest);
    Bytes before = {'x', 'y'};
    Append(before, a.Head87);
    Append(before, c.Rest);
    auto s = codeckit::StreamOf(before);
    s->SetPosition(2);
    _GIFMakeAnimateStream(*s, 0x0203, c.W, c.H);
    EXPECT_EQ(s->Position(), 2);
    const Bytes got = codeckit::BytesOf(*s);
    EXPECT_EQ(Bytes(got.begin() + 2, got.end()), want);
  }
  filekit::TempDir dir{"lkgifloop_"};
  const std::string path = dir / "l.gif";
  filekit::SaveFile(path, file);
  _GIFMakeAnimate(path, 0x0203, 0, 11);
  EXPECT_TRUE(_CheckGIFAnimate(path));
  Read r;
  r.Run(filekit::LoadFile(path), 1);
  EXPECT_EQ(r.Params.GIF_WINWIDTH, 8);
  EXPECT_EQ(r.Params.GIF_WINHEIGHT, 11);
  EXPECT_EQ(r.Frames, 3);
  const Bytes notGif = {'G', 'I', 'X', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
  auto s = codeckit::StreamOf(notGif);
  _GIFMakeAnimateStream(*s, 1, 5, 5);
  EXPECT_EQ(codeckit::BytesOf(*s), notGif);
  EXPECT_EQ(s->Position(), 0);
}

}  // namespace gifframes_steps_test
