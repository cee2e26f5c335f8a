// GIF codec tests: the LZW coders, the reader and writer against peer tools,
// frame composition, frame editing and the hooks the registry depends on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <filesystem>

#include "codecs/gif/giffilter.h"
#include "codecs/gif/giflzw.h"
#include "common/file_kit.h"
#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "io/lkfileformats.h"
#include "io/lkformatrow.h"
#include "io/lkgifdecode.h"
#include "codecs/codec_kit.h"

namespace {

using codeckit::Bytes;
using codeckit::Progress;
using filekit::HaveTool;
using filekit::RunTool;

// Decodes the LZW data of Data (starting with the code size byte).
bool GifDecode(const Bytes& Data, Integer W, Integer H, bool Interlaced, Bytes& Out) {
  auto s = codeckit::StreamOf(Data);
  Out.assign(size_t(W) * H, 0xEE);
  GIFLZWDecompress(s.get(), H, W, Interlaced, Out.data());
  return s->Position() != 0;
}

Bytes GifEncode(TGIFLZWCompFunc F, const Bytes& Pixels, Integer W, Integer H, bool Interlaced, Integer Bits) {
  TMemoryStream m;
  F(&m, H, W, Interlaced, Pixels.data(), Bits);
  return codeckit::BytesOf(m);
}

// Reads the first frame of a GIF written to M back, from its start, with
// its transparency as the returned mask (null when opaque).
std::unique_ptr<TLKMask> ReadBack(TMemoryStream& M, TLKBitmap& Back, TIOParamsVals& Params, Integer& Frames,
                                  TProgressRec& Progress) {
  M.SetPosition(0);
  TLKMask* mask = nullptr;
  ReadGIFStream(&M, &Back, Frames, Params, Progress, false, mask, false);
  return std::unique_ptr<TLKMask>(mask);
}

// Writes Src as a GIF with P and reads its first frame back into Back with
// Q; Pr tells whether either failed.
void WriteAndReadBack(TLKBitmap& Src, TIOParamsVals& P, TLKBitmap& Back, TIOParamsVals& Q, Progress& Pr) {
  TMemoryStream m;
  WriteGIFStream(&m, &Src, P, Pr.rec);
  if (Pr.Aborted()) return;
  Integer frames = 0;
  ReadBack(m, Back, Q, frames, Pr.rec);
}

// Packs codes of the given widths into a data stream with sub-blocks.
Bytes Pack(Byte MinSize, const std::vector<std::pair<Integer, Integer>>& Codes) {
  Bytes data;
  DWORD acc = 0;
  Integer bits = 0;
  for (auto [code, width] : Codes) {
    acc |= DWORD(code) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(Byte(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) data.push_back(Byte(acc));
  Bytes out = {MinSize};
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(Byte(n));
    out.insert(out.end(), data.begin() + i, data.begin() + i + n);
  }
  out.push_back(0);
  return out;
}

TEST(GifLzwTest, BothEncodersRoundTripThroughTheDecoder) {
  struct Case {
    Integer w, h, bits;
    bool interlaced;
    Integer colours;
  } cases[] = {{1, 1, 1, false, 2}, {9, 3, 1, true, 2}, {64, 40, 8, false, 256}, {300, 50, 8, true, 7}, {17, 5, 4, false, 16},
               {500, 200, 8, false, 256}};  // the last fills the table several times
  for (const Case& c : cases) {
    Bytes px(size_t(c.w) * c.h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = Byte((i * 7 + i / 13) % c.colours);
    for (TGIFLZWCompFunc f : {&GIFLZWCompress, &GIFNONLZWCompress}) {
      const Bytes coded = GifEncode(f, px, c.w, c.h, c.interlaced, c.bits);
      Bytes out;
      ASSERT_TRUE(GifDecode(coded, c.w, c.h, c.interlaced, out)) << c.w << "x" << c.h;
      EXPECT_EQ(out, px) << c.w << "x" << c.h << " bits " << c.bits;
      EXPECT_EQ(coded[0], c.bits < 2 ? 2 : c.bits);
    }
  }
}

// Pictures of runs: the run coder sends them with the codes the decoder's
// table has just come to hold, so they must decode exactly and come out far
// smaller than a code per pixel.
TEST(GifLzwTest, RunCoderPacksRunsAndDecodesExactly) {
  struct Case {
    const char* name;
    Integer w, h, bits;
    bool interlaced;
    std::function<Byte(size_t)> pixel;
  } cases[] = {
      {"solid", 700, 500, 8, false, [](size_t) { return Byte(3); }},
      {"growing runs", 900, 300, 8, false, [](size_t i) { return Byte(size_t(std::sqrt(double(i))) % 5); }},
      {"runs then noise", 400, 300, 4, true,
       [](size_t i) { return i < 60000 ? Byte((i / 977) % 16) : Byte(((i * 2654435761u) >> 20) & 15); }},
      {"same pixel around a single", 300, 200, 8, false, [](size_t i) { return Byte(i % 1000 == 500 ? 9 : 1); }},
      // One pixel over what a table holds of a fresh run of two-bit codes.
      {"longer than a table", 4089 * 4090 / 2 / 2000 + 1, 2000, 2, false, [](size_t) { return Byte(2); }},
      {"bilevel runs", 333, 77, 1, false, [](size_t i) { return Byte((i / 200) & 1); }},
  };
  for (const Case& c : cases) {
    Bytes px(size_t(c.w) * c.h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = c.pixel(i);
    const Bytes coded = GifEncode(&GIFNONLZWCompress, px, c.w, c.h, c.interlaced, c.bits);
    Bytes out;
    ASSERT_TRUE(GifDecode(coded, c.w, c.h, c.interlaced, out)) << c.name;
    EXPECT_EQ(out, px) << c.name;
    // Plain codes would take at least bits + 1 bits a pixel.
    const size_t plain = px.size() * size_t(std::max<Integer>(c.bits, 2) + 1) / 8;
    if (std::string(c.name) != "runs then noise") {
      EXPECT_LT(coded.size(), plain / 4) << c.name;
    } else {
      EXPECT_LT(coded.size(), plain) << c.name;
    }
  }
}

TEST(GifLzwTest, InterlacedRowsOfAThreeRowImageComeAsZeroTwoOne) {
  // Plain literals 0, 1, 2 (one pixel a row) land in rows 0, 2, 1.
  const Bytes data = Pack(2, {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {5, 3}});
  Bytes out;
  ASSERT_TRUE(GifDecode(data, 1, 3, true, out));
  EXPECT_EQ(out, (Bytes{0, 2, 1}));
}

TEST(GifLzwTest, DecoderFailuresRestoreThePosition) {
  Bytes out;
  EXPECT_FALSE(GifDecode({1, 1, 0, 0}, 2, 2, false, out));   // code size 1
  EXPECT_FALSE(GifDecode({10, 1, 0, 0}, 2, 2, false, out));  // code size 10
  // A code beyond the next free entry.
  EXPECT_FALSE(GifDecode(Pack(2, {{4, 3}, {1, 3}, {7, 3}}), 4, 1, false, out));
}

TEST(GifLzwTest, DataEndingEarlyKeepsWhatWasDecodedAndSucceeds) {
  Bytes out;
  ASSERT_TRUE(GifDecode(Pack(8, {{256, 9}, {1, 9}, {2, 9}}), 4, 1, false, out));
  EXPECT_EQ(out, (Bytes{1, 2, 0xEE, 0xEE}));
}

TEST(GifLzwTest, CodeSizeNineGivesTheLowByteOfLiterals) {
  Bytes out;
  ASSERT_TRUE(GifDecode(Pack(9, {{512, 10}, {300, 10}, {513, 10}}), 1, 1, false, out));
  EXPECT_EQ(out[0], 300 & 255);
}

// A full table followed by more codes without a clear (a deferred clear):
// decoding goes on without new entries, as GIF decoders do.
TEST(GifLzwTest, DeferredClearAfterAFullTableKeepsDecoding) {
  std::vector<std::pair<Integer, Integer>> codes = {{256, 9}};
  Integer width = 9, next = 258, n = 0;
  Bytes expect;
  while (next < 4096) {
    codes.push_back({n % 256, width});
    expect.push_back(Byte(n % 256));
    if (n > 0) {
      ++next;
      if (next >= (1 << width) && width < 12) ++width;
    }
    ++n;
  }
  for (int i = 0; i < 10; ++i) {
    codes.push_back({i, 12});
    expect.push_back(Byte(i));
  }
  codes.push_back({257, 12});
  Bytes out;
  ASSERT_TRUE(GifDecode(Pack(8, codes), Integer(expect.size()), 1, false, out));
  EXPECT_EQ(out, expect);
}

// ---- reader and writer

struct GifFile {
  filekit::TempDir dir{"lkgif_"};
  std::string Path(const char* n) { return dir / n; }
};

TEST(GifCodecTest, WrittenFilesDecodeWithPeersAndOurReader) {
  struct Row {
    const char* name;
    Integer bits;
    bool interlaced, alpha;
    Integer colours;
  } rows[] = {{"8bit", 8, false, false, 200}, {"interlaced", 8, true, false, 50}, {"alpha", 8, false, true, 30},
              {"4bit", 4, false, false, 16},  {"1bit", 1, false, false, 2}};
  GifFile f;
  for (const Row& r : rows) {
    TLKBitmap src;
    codeckit::MakePicture(src, 37, 23, r.colours);
    if (r.colours == 2)
      for (Integer y = 0; y < 23; ++y)
        for (Integer x = 0; x < 37; ++x) src.SetPixels_lk24RGB(x, y, (x + y) & 1 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
    if (r.alpha)
      for (Integer y = 0; y < 23; ++y)
        for (Integer x = 0; x < 37; ++x) src.SetAlpha(x, y, x < 5 ? 0 : 255);
    TIOParamsVals p;
    p.BITSPERSAMPLE = r.bits;
    p.GIF_INTERLACED = r.interlaced;
    p.GIF_CommentLines.Add("made here");
    Progress pr;
    TMemoryStream m;
    WriteGIFStream(&m, &src, p, pr.rec);
    ASSERT_FALSE(pr.Aborted()) << r.name;
    EXPECT_EQ(p.GIF_TRANSPARENT, r.alpha);
    const Bytes want = codeckit::RGBAOf(src);
    // Ours.
    TIOParamsVals q;
    TLKBitmap back;
    Integer frames = 0;
    const std::unique_ptr<TLKMask> mask = ReadBack(m, back, q, frames, pr.rec);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(back, mask.get()), want, 0, true), 0) << r.name;
    EXPECT_EQ(q.GIF_CommentLines.Count(), 1);
    // Peers.
    if (!filekit::HaveImageMagick()) continue;
    filekit::SaveFile(f.Path("a.gif"), codeckit::BytesOf(m));
    Integer w = 0, h = 0;
    EXPECT_EQ(codeckit::Differences(codeckit::PeerRGBA(f.Path("a.gif"), w, h), want, 0, true), 0) << r.name;
    if (HaveTool("giftopnm")) {
      EXPECT_TRUE(RunTool("giftopnm " + f.Path("a.gif"))) << r.name;
    }
  }
}

// A first frame placed off the corner gets a screen that holds it, so no
// reader cuts its right or bottom edge; one at the corner keeps its size.
TEST(GifCodecTest, TheScreenHoldsAFirstFrameAtItsPlace) {
  struct Row {
    Integer x, y, screenW, screenH;
  } rows[] = {{0, 0, 30, 20}, {10, 0, 40, 20}, {0, 7, 30, 27}, {65505, 3, 65535, 23}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
    TLKBitmap src;
    codeckit::MakePicture(src, 30, 20, 40);
    TIOParamsVals p;
    p.GIF_XPOS = r.x;
    p.GIF_YPOS = r.y;
    Progress pr;
    TIOParamsVals q;
    TLKBitmap back;
    WriteAndReadBack(src, p, back, q, pr);
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(q.GIF_WINWIDTH, r.screenW);
    EXPECT_EQ(q.GIF_WINHEIGHT, r.screenH);
    EXPECT_EQ(q.GIF_XPOS, r.x);
    EXPECT_EQ(q.GIF_YPOS, r.y);
  }
}

// Positions and screens go into 16-bit fields: a frame placed outside
// 0..65535, one whose screen would have to reach past it, or a later
// frame's screen outside it, is refused with the abort flag and the reason,
// never written cut to 16 bits (-5 as 65531, 70000 as 4464).
TEST(GifCodecTest, PlacesAndScreensOutsideSixteenBitsAreRefused) {
  struct Row {
    Integer frame, x, y, screenW, screenH;
    const char* reason;  // empty: written
  } rows[] = {
      {0, -5, 0, 0, 0, "frame position -5, 0"},     {0, 0, 70000, 0, 0, "frame position 0, 70000"},
      {0, 65530, 0, 0, 0, "screen 65560 x 20"},     {1, 65535, 1, 0, 0, "screen 65565 x 21"},
      {1, 4, -1, 0, 0, "frame position 4, -1"},    {1, 0, 0, 70000, 10, "screen 70000 x 10"},
      {1, 0, 0, 10, -3, "screen 10 x -3"},          {1, 65505, 0, 0, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "frame " << r.frame << " at " << r.x << "," << r.y);
    TLKBitmap src;
    codeckit::MakePicture(src, 30, 20, 40);
    TMemoryStream m;
    Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    auto frames = LKWriteGIFFrames(m, 2);
    for (Integer i = 0; i < 2 && !pr.Aborted(); ++i) {
      TIOParamsVals p;
      if (i == r.frame) {
        p.GIF_XPOS = r.x;
        p.GIF_YPOS = r.y;
        p.GIF_WINWIDTH = r.screenW;
        p.GIF_WINHEIGHT = r.screenH;
      }
      TLKFormatJob job(*LKFormatRowOf(lkftGIF), m, &src, p, pr.rec, false);
      frames->AddPage(job);
    }
    frames->Finish(pr.rec);
    if (*r.reason == 0) {
      ASSERT_FALSE(pr.Aborted()) << note.Get();
      TIOParamsVals q;
      TLKBitmap back;
      Integer count = 0;
      m.SetPosition(0);
      TLKMask* mask = nullptr;
      ReadGIFStream(&m, &back, count, q, pr.rec, false, mask, false);
      delete mask;
      EXPECT_EQ(q.GIF_WINWIDTH, 65535);
      EXPECT_EQ(q.GIF_WINHEIGHT, 20);
      continue;
    }
    EXPECT_TRUE(pr.Aborted());
    EXPECT_NE(note.Get().find(r.reason), std::string::npos) << note.Get();
    EXPECT_NE(note.Get().find("outside 0..65535"), std::string::npos) << note.Get();
  }
}

// The second frame of the two-frame GIF in M as a load shows it, composed
// on the screen (whose size lands in Q); false when the load fails.
bool ShowSecondFrame(TMemoryStream& M, TIOParamsVals& Q, TLKBitmap& Shown) {
  M.SetPosition(0);
  Q.GIF_IMAGEINDEX = 1;
  Progress rd;
  return LKComposeGIFFrames(&M, &Shown, Q, rd.rec) == 2 && !rd.Aborted();
}

// Whether Shown holds every pixel of Frame with its corner at X, Y.
bool HoldsFrameAt(TLKBitmap& Shown, TLKBitmap& Frame, Integer X, Integer Y) {
  for (Integer y = 0; y < Frame.GetHeight(); ++y)
    for (Integer x = 0; x < Frame.GetWidth(); ++x) {
      const TRGB a = Shown.GetPixels(X + x, Y + y), b = Frame.GetPixels(x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) return false;
    }
  return true;
}

// Frames written far apart leave most of the screen background: any file
// may ask for a screen of 4096 x 4096, a larger one only as far as its data
// could paint it (bytes of the stream before the file paint nothing), and
// the writer refuses what the reader would.
TEST(GifCodecTest, FramesPlacedApartAreComposedUpToWhatTheFileCanFill) {
  struct Row {
    Integer x, y;
    bool refused;
    Integer lead = 0;  // bytes of the stream before the file
  } rows[] = {{2000, 2000, false}, {4000, 60, false},     {60000, 60000, true},
              {4066, 4076, false}, {4067, 4076, true},    {60000, 60000, true, 2 << 20}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " after " << r.lead);
    TLKBitmap a, b;
    codeckit::MakePicture(a, 30, 20, 40);
    codeckit::MakePicture(b, 30, 20, 7);
    TMemoryStream m;
    const Bytes lead(size_t(r.lead), 0);
    if (r.lead) m.Write(lead.data(), r.lead);
    Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    auto frames = LKWriteGIFFrames(m, 2);
    for (TLKBitmap* f : {&a, &b}) {
      TIOParamsVals p;
      if (f == &b) p.GIF_XPOS = r.x, p.GIF_YPOS = r.y;
      TLKFormatJob job(*LKFormatRowOf(lkftGIF), m, f, p, pr.rec, false);
      frames->AddPage(job);
    }
    frames->Finish(pr.rec);
    EXPECT_EQ(pr.Aborted(), r.refused) << note.Get();
    if (r.refused) {
      const std::string screen = std::to_string(r.x + 30) + " x " + std::to_string(r.y + 20);
      EXPECT_NE(note.Get().find("a screen of " + screen + " for 2 frames is more than their data can fill"),
                std::string::npos)
          << note.Get();
      continue;
    }
    TIOParamsVals q;
    TLKBitmap shown;
    ASSERT_TRUE(ShowSecondFrame(m, q, shown));
    ASSERT_EQ(shown.GetWidth(), r.x + 30);
    ASSERT_EQ(shown.GetHeight(), r.y + 20);
    EXPECT_TRUE(HoldsFrameAt(shown, b, r.x, r.y));
  }
}

TEST(GifCodecTest, RunCodedFilesDecodeWithPeers) {
  if (!filekit::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  TLKBitmap src;
  src.Allocate(300, 120, lk24RGB);
  for (Integer y = 0; y < 120; ++y)
    for (Integer x = 0; x < 300; ++x)
      src.SetPixels_lk24RGB(x, y, x < 150 ? TRGB{40, 200, 10} : (y * 300 + x) % 7 ? TRGB{0, 0, 255} : TRGB{255, 0, 0});
  for (bool interlaced : {false, true}) {
    TIOParamsVals p;
    p.BITSPERSAMPLE = 8;
    p.GIF_INTERLACED = interlaced;
    p.GIF_LZWCompressor = &GIFNONLZWCompress;
    Progress pr;
    TMemoryStream m;
    WriteGIFStream(&m, &src, p, pr.rec);
    ASSERT_FALSE(pr.Aborted());
    GifFile f;
    filekit::SaveFile(f.Path("r.gif"), codeckit::BytesOf(m));
    Integer w = 0, h = 0;
    EXPECT_EQ(codeckit::Differences(codeckit::PeerRGBA(f.Path("r.gif"), w, h), codeckit::RGBAOf(src), 0, true), 0)
        << interlaced;
    if (HaveTool("giftopnm")) {
      EXPECT_TRUE(RunTool("giftopnm " + f.Path("r.gif") + " >/dev/null")) << interlaced;
    }
  }
}

TEST(GifCodecTest, PeerMadeFilesReadLikeThePeersDecode) {
  if (!filekit::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  GifFile f;
  // Without dithering (set before the picture, so that it reaches the
  // writer's own colour reduction too) each file costs the peer a tenth of
  // a second instead of two.
  const char* makes[] = {
      "convert +dither -size 40x30 gradient:red-blue -colors 64 %s",
      "convert +dither -size 40x30 gradient:red-blue -colors 64 -interlace GIF %s",
      "convert +dither -size 33x17 pattern:checkerboard %s",  // two colours, black and white
      "convert +dither -size 20x10 xc:none -fill red -draw 'rectangle 5,2 12,7' %s",  // transparency
  };
  for (const char* make : makes) {
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, make, f.Path("p.gif").c_str());
    ASSERT_TRUE(RunTool(filekit::Magick(cmd))) << cmd;
    auto s = codeckit::StreamOf(filekit::LoadFile(f.Path("p.gif")));
    TLKBitmap b;
    TIOParamsVals p;
    TLKMask* mask = nullptr;
    Integer frames = 0;
    Progress pr;
    ReadGIFStream(s.get(), &b, frames, p, pr.rec, false, mask, false);
    ASSERT_FALSE(pr.Aborted()) << make;
    Integer w = 0, h = 0;
    const Bytes peer = codeckit::PeerRGBA(f.Path("p.gif"), w, h);
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(b, mask), peer, 0, true), 0) << make;
    delete mask;
  }
}

// Frame 1 is removed (background), frame 2 restores what was under it, and
// what a later frame draws there stays: composition against the coalesced
// frames of the peer.
TEST(GifCodecTest, CompositionFollowsDisposalLikeThePeer) {
  if (!filekit::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  GifFile f;
  const std::string gif = f.Path("anim.gif");
  ASSERT_TRUE(RunTool(filekit::ImageMagick() + " +dither -size 30x20 xc:none -page +0+0 -dispose none -size 30x20 xc:green "
                      "-page +5+5 -dispose background -size 10x8 xc:red "
                      "-page +12+4 -dispose previous -size 6x6 xc:blue "
                      "-page +2+2 -dispose none -size 4x4 xc:yellow "
                      "-page +13+5 -dispose none -size 3x3 xc:yellow "  // over what the blue one gave back
                      "-page +0+0 -dispose none -size 2x2 xc:black -loop 0 " + gif));
  ASSERT_TRUE(RunTool(filekit::ImageMagick() + " +dither " + gif + " -coalesce " + f.Path("c.gif")));
  for (Integer frame = 0; frame < 7; ++frame) {
    TLKBitmap b;
    TIOParamsVals p;
    p.GIF_IMAGEINDEX = frame;
    Progress pr;
    TFileStream s(gif, fmOpenRead);
    const Integer count = LKComposeGIFFrames(&s, &b, p, pr.rec);
    ASSERT_EQ(count, 7);  // the empty canvas is a frame of its own
    EXPECT_EQ(p.GIF_IMAGEINDEX, frame);
    Integer w = 0, h = 0;
    const Bytes peer = codeckit::PeerRGBA(f.Path("c.gif"), w, h, std::to_string(frame));
    ASSERT_EQ(b.GetWidth(), 30);
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(b), peer, 0, true), 0) << "frame " << frame;
  }
}

// A frame index past the last is refused with a reason, as TIFF pages and
// icon images are, and the picture stays as it was; a read at index 1 or
// more of an empty or cut file gives its reason as a read at index 0 does.
TEST(GifCodecTest, SingleFrameLoadsAsDecodedAndIndexPastTheEndIsRefused) {
  TLKBitmap src;
  codeckit::MakePicture(src, 7, 5, 9);
  TIOParamsVals p;
  Progress pr;
  TMemoryStream m;
  WriteGIFStream(&m, &src, p, pr.rec);
  const Bytes file = codeckit::BytesOf(m);
  // Frame Index of Data: the picture, whether the flag is set, the reason.
  auto load = [](const Bytes& Data, Integer Index, TLKBitmap& B, String& Reason) {
    auto s = codeckit::StreamOf(Data);
    TIOParamsVals q;
    q.GIF_IMAGEINDEX = Index;
    Progress r;
    TLKAbortNote note;
    r.rec.AbortNote = &note;
    const Integer count = LKComposeGIFFrames(s.get(), &B, q, r.rec);
    EXPECT_EQ(q.GIF_IMAGEINDEX, Index);
    Reason = note.Get();
    return std::make_pair(count, r.Aborted());
  };
  for (Integer index : {0, 1, 5}) {
    SCOPED_TRACE(index);
    TLKBitmap b;
    String reason;
    EXPECT_EQ(load(file, index, b, reason), std::make_pair(Integer(1), index > 0));
    if (index == 0) {
      EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(b), codeckit::RGBAOf(src), 0, false), 0);
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_TRUE(b.IsEmpty());
      EXPECT_NE(reason.find("no frame " + std::to_string(index)), String::npos) << reason;
    }
  }
  for (const size_t keep : {size_t(0), size_t(5), size_t(13), file.size() / 2})
    for (Integer index : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << keep << " bytes, index " << index);
      TLKBitmap b;
      String reason;
      EXPECT_TRUE(load(Bytes(file.begin(), file.begin() + ptrdiff_t(keep)), index, b, reason).second);
      EXPECT_NE(reason, "");
    }
}

TEST(GifCodecTest, ReaderParametersAndFramesWithoutTables) {
  // Header without global table, one 2x1 frame without local table and
  // without graphic control, a comment "AB\0C".
  const Bytes gif = {'G', 'I', 'F', '8', '7', 'a', 2, 0, 1, 0, 0, 0, 0, 0x21, 0xFE, 4, 'A', 'B', 0, 'C', 0,
                     0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x04, 0x0A, 0, 0x3B};
  auto s = codeckit::StreamOf(gif);
  TLKBitmap b;
  TIOParamsVals p;
  TLKMask* mask = nullptr;
  Integer frames = 0;
  Progress pr;
  ReadGIFStream(s.get(), &b, frames, p, pr.rec, false, mask, false);
  ASSERT_FALSE(pr.Aborted());
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(p.GIF_VERSION, String("GIF87a", 6) + '\0');
  EXPECT_EQ(p.GIF_CommentLines.Strings(0), "AB");
  EXPECT_FALSE(p.GIF_TRANSPARENT);
  EXPECT_EQ(mask, nullptr);
  // No table at all: a black-and-white ramp, so the frame is 1-bit.
  EXPECT_EQ(b.GetPixelFormat(), lk1g);
  // A wanted frame past the end loads nothing and says so; the bitmap is
  // untouched.
  s->SetPosition(0);
  TLKBitmap untouched;
  p.GIF_IMAGEINDEX = 3;
  ReadGIFStream(s.get(), &untouched, frames, p, pr.rec, false, mask, false);
  EXPECT_TRUE(pr.Aborted());
  EXPECT_TRUE(untouched.IsEmpty());
  EXPECT_EQ(p.GIF_IMAGECOUNT, 1);
}

// A frame is filled row by row as its data decodes, straight into the
// picture: an interlaced frame whose data stops in the middle must still
// give every row decoded in its place, index 0 (here the transparent one)
// for every pixel never reached, in every pixel format the reader makes and
// through a decoder hook of the caller's that fills a whole buffer.
TEST(GifCodecTest, TruncatedInterlacedFrameFillsRowsLikeTheWholeBufferDecode) {
  constexpr Integer W = 13, H = 11;
  Bytes indexes(size_t(W) * H);
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = Byte((i * 7 + i / 5) % 16);
  const Bytes coded = GifEncode(GIFLZWCompress, indexes, W, H, true, 4);
  Bytes payload;  // the data bytes without their sub-block lengths
  for (size_t at = 1; at < coded.size() && coded[at] != 0; at += coded[at] + 1u)
    payload.insert(payload.end(), coded.begin() + long(at) + 1, coded.begin() + long(at) + 1 + coded[at]);
  // The data cut about half-way, where it stops inside a row.
  Bytes data, expected;
  for (size_t cut = payload.size() / 2; cut < payload.size(); ++cut) {
    data = {coded[0], Byte(cut)};
    data.insert(data.end(), payload.begin(), payload.begin() + long(cut));
    data.push_back(0);
    ASSERT_TRUE(GifDecode(data, W, H, true, expected));
    if (std::count(expected.begin(), expected.end(), 0xEE) % W != 0) break;
  }
  Bytes zeroed(expected.size(), 0);  // what the decoder wrote, on a zeroed buffer
  {
    auto s = codeckit::StreamOf(data);
    GIFLZWDecompress(s.get(), H, W, true, zeroed.data());
  }
  ASSERT_NE(std::count(expected.begin(), expected.end(), 0xEE) % W, 0);  // a row was left part-way

  // 16-entry global table, transparent index 0, interlaced W x H frame.
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', W, 0, H, 0, 0xF3, 0, 0};
  for (Integer i = 0; i < 16; ++i) gif.insert(gif.end(), {Byte(i * 16), Byte(255 - i * 16), Byte(i * 5)});
  gif.insert(gif.end(), {0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, W, 0, H, 0, 0x40});
  gif.insert(gif.end(), data.begin(), data.end());
  gif.push_back(0x3B);

  struct Case {
    const char* Name;
    bool Native;
    TGIFLZWDecompFunc Hook;
  };
  const Case cases[] = {{"24-bit", false, nullptr},
                        {"palette", true, nullptr},
                        {"caller's hook", false, [](TStream* S, Integer Ht, Integer Wd, bool I, Byte* Out) {
                           GIFLZWDecompress(S, Ht, Wd, I, Out);
                         }}};
  for (const Case& c : cases) {
    auto s = codeckit::StreamOf(gif);
    TLKBitmap b;
    TIOParamsVals p;
    p.ISNATIVEPIXELFORMAT = c.Native;
    p.GIF_LZWDecompressor = c.Hook;
    TLKMask* mask = nullptr;
    Integer frames = 0;
    Progress pr;
    ReadGIFStream(s.get(), &b, frames, p, pr.rec, false, mask, false);
    std::unique_ptr<TLKMask> maskHolder(mask);
    // The rows are kept and the flag says the picture is not whole (a
    // caller's decoder cannot tell how far its data went).
    ASSERT_EQ(pr.Aborted(), c.Hook == nullptr) << c.Name;
    ASSERT_NE(mask, nullptr) << c.Name;
    ASSERT_EQ(b.GetPixelFormat(), c.Native ? lk8p : lk24RGB) << c.Name;
    Integer wrong = 0;
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) {
        const Byte index = zeroed[size_t(y) * W + size_t(x)];
        const Byte* px = static_cast<const Byte*>(b.GetScanLine(y));
        const bool pixelOk =
            c.Native ? px[x] == index : static_cast<const TRGB*>(b.GetScanLine(y))[x] == p.ColorMap[index];
        const bool alphaOk = mask->GetScanLine(y)[x] == (index == 0 ? 0 : 255);
        wrong += !pixelOk || !alphaOk;
      }
    EXPECT_EQ(wrong, 0) << c.Name;
  }
}

TEST(GifCodecTest, HostileInputSetsTheAbortFlag) {
  const Bytes header = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  Bytes huge = header;  // a 65535 x 65535 frame with four data bytes
  huge.insert(huge.end(), {0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x44, 0x01, 0, 0x3B});
  Bytes badCode = header;
  badCode.insert(badCode.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 11, 1, 0, 0, 0x3B});
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}}, {"not a GIF", {'G', 'I', 'X', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}},
      {"header only", header}, {"huge frame", huge}, {"bad code size", badCode}};
  for (const auto& [name, data] : cases) {
    auto s = codeckit::StreamOf(data);
    TLKBitmap b;
    TIOParamsVals p;
    TLKMask* mask = nullptr;
    Integer frames = 0;
    Progress pr;
    ReadGIFStream(s.get(), &b, frames, p, pr.rec, false, mask, false);
    EXPECT_TRUE(pr.Aborted()) << name;
    EXPECT_TRUE(b.IsEmpty()) << name;
    delete mask;
  }
}

// The gate is asked for what the frame really takes: a 24-bit picture and
// its 8-bit mask, not one byte a pixel.
TEST(GifCodecTest, GateCountsThePictureAndItsMask) {
  constexpr Integer W = 200, H = 200;
  const Bytes coded = GifEncode(GIFLZWCompress, Bytes(size_t(W) * H, 1), W, H, false, 1);
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', W, 0, H, 0, 0x80, 0, 0, 0, 0, 0, 200, 10, 10};
  gif.insert(gif.end(), {0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, W, 0, H, 0, 0});
  gif.insert(gif.end(), coded.begin(), coded.end());
  gif.push_back(0x3B);
  struct Case {
    Int64 Limit;
    bool Loads;
  };
  const Int64 picture = LKPictureBytes(W, H, 32);  // 24-bit rows and the mask
  for (const Case c : {Case{picture / 2, false}, Case{picture + 1024, true}}) {
    SCOPED_TRACE(c.Limit);
    LKSetAllocationLimit(c.Limit);
    auto s = codeckit::StreamOf(gif);
    TLKBitmap b;
    TIOParamsVals p;
    TLKMask* mask = nullptr;
    Integer frames = 0;
    Progress pr;
    ReadGIFStream(s.get(), &b, frames, p, pr.rec, false, mask, false);
    LKSetAllocationLimit(0);
    delete mask;
    EXPECT_EQ(pr.Aborted(), !c.Loads);
    EXPECT_EQ(b.IsEmpty(), !c.Loads);
  }
}

// At 1 bit a picture of one colour keeps its brightness: a light one reads
// back white, a dark one black, whether written alone, as a later frame of
// an animation, or inserted into a file after a two-colour frame. Light
// starts at a luminance of 128 (grey 128 is light, 127 dark).
TEST(GifCodecTest, OneColourAtOneBitKeepsItsBrightness) {
  const struct {
    TRGB Colour;
    Byte Shown;
  } colours[] = {{{255, 255, 255}, 255}, {{200, 220, 190}, 255}, {{128, 128, 128}, 255},
                 {{127, 127, 127}, 0},   {{60, 40, 30}, 0},     {{0, 0, 0}, 0}};
  TLKBitmap two;
  two.Allocate(9, 5, lk24RGB);
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 9; ++x) two.SetPixels_lk24RGB(x, y, x < 4 ? TRGB{0, 0, 0} : TRGB{255, 255, 255});
  for (const auto& c : colours)
    for (const char* road : {"writer", "frames", "insert"}) {
      SCOPED_TRACE(testing::Message() << road << ", colour " << Integer(c.Colour.r) << "," << Integer(c.Colour.g)
                                      << "," << Integer(c.Colour.b));
      TLKBitmap one;
      one.Allocate(9, 5, lk24RGB);
      for (Integer y = 0; y < 5; ++y)
        for (Integer x = 0; x < 9; ++x) one.SetPixels_lk24RGB(x, y, c.Colour);
      TMemoryStream m;
      Progress pr;
      Integer index = 1;
      if (std::string(road) == "writer") {
        TIOParamsVals p;
        p.BITSPERSAMPLE = 1;
        WriteGIFStream(&m, &one, p, pr.rec);
        index = 0;
      } else if (std::string(road) == "frames") {
        auto frames = LKWriteGIFFrames(m, 2);
        for (TLKBitmap* b : {&two, &one}) {
          TIOParamsVals p;
          p.BITSPERSAMPLE = 1;
          TLKFormatJob job(*LKFormatRowOf(lkftGIF), m, b, p, pr.rec, false);
          frames->AddPage(job);
        }
        frames->Finish(pr.rec);
      } else {
        TIOParamsVals p;
        p.BITSPERSAMPLE = 1;
        WriteGIFStream(&m, &two, p, pr.rec);
        m.SetPosition(0);
        p.GIF_IMAGEINDEX = 1;
        EXPECT_EQ(_InsertGIFImStream(&m, &one, p, pr.rec), 2);
      }
      ASSERT_FALSE(pr.Aborted());
      TIOParamsVals q;
      q.GIF_IMAGEINDEX = index;
      TLKBitmap back;
      Integer frames = 0;
      ReadBack(m, back, q, frames, pr.rec);
      ASSERT_FALSE(pr.Aborted());
      ASSERT_EQ(back.GetWidth(), 9);
      for (Integer y = 0; y < 5; ++y)
        for (Integer x = 0; x < 9; ++x) ASSERT_EQ(back.GetPixels(x, y).g, c.Shown) << x << "," << y;
    }
}

// A grey picture from black to white keeps pure black and pure white at
// every depth: the grey palette runs from 0 to 255 at 2 to 7 bits too, and
// the levels between come out in order. Grey in 24 bits and 8-bit grey,
// opaque and (from 2 bits up, one entry going to transparency) with an
// alpha channel whose pixels are all opaque but the middle one.
TEST(GifCodecTest, GreyFromBlackToWhiteKeepsBothEndsAtEveryDepth) {
  for (const TLKPixelFormat format : {lk24RGB, lk8g})
    for (const bool alpha : {false, true})
      for (Integer bits = 1; bits <= 8; ++bits) {
        SCOPED_TRACE(testing::Message() << bits << " bits" << (format == lk8g ? ", 8-bit grey" : ", grey in 24 bits")
                                        << (alpha ? ", with alpha" : ""));
        TLKBitmap ramp;
        ramp.Allocate(256, 2, format);
        for (Integer y = 0; y < 2; ++y)
          for (Integer x = 0; x < 256; ++x) {
            if (format == lk8g) ramp.SetPixels_lk8(x, y, Byte(x));
            else ramp.SetPixels_lk24RGB(x, y, TRGB{Byte(x), Byte(x), Byte(x)});
          }
        if (alpha) {
          ramp.GetAlphaChannel()->Fill(255);
          ramp.SetAlpha(128, 0, 0);
        }
        Progress pr;
        TIOParamsVals p, q;
        p.BITSPERSAMPLE = bits;
        TLKBitmap back;
        WriteAndReadBack(ramp, p, back, q, pr);
        ASSERT_FALSE(pr.Aborted());
        ASSERT_EQ(back.GetWidth(), 256);
        for (Integer y = 0; y < 2; ++y) {
          EXPECT_EQ(back.GetPixels(0, y), (TRGB{0, 0, 0})) << y;
          EXPECT_EQ(back.GetPixels(255, y), (TRGB{255, 255, 255})) << y;
          for (Integer x = 1; x < 256; ++x)
            if (!(alpha && y == 0 && (x == 128 || x == 129)))
              ASSERT_GE(back.GetPixels(x, y).g, back.GetPixels(x - 1, y).g) << x << "," << y;
        }
      }
}

// A comment longer than a sub-block holds is written whole, in consecutive
// sub-blocks of 255 bytes and the rest; it reads back as those pieces, in
// order, between the comments around it. An empty comment is left out.
TEST(GifCodecTest, LongCommentsAreWrittenWhole) {
  std::string longLine;
  for (Integer i = 0; i < 600; ++i) longLine += char('a' + i % 26);
  const std::string exact(255, 'x');
  TLKBitmap b;
  codeckit::MakePicture(b, 6, 4, 3);
  TIOParamsVals p;
  p.GIF_CommentLines.Add("first");
  p.GIF_CommentLines.Add("");  // a zero-length sub-block would end the list
  p.GIF_CommentLines.Add(longLine);
  p.GIF_CommentLines.Add(exact);
  Progress pr;
  TMemoryStream m;
  WriteGIFStream(&m, &b, p, pr.rec);
  ASSERT_FALSE(pr.Aborted());
  const Bytes data = codeckit::BytesOf(m);
  const Byte mark[] = {0x21, 0xFE};
  const auto at = std::find_end(data.begin(), data.end(), mark, mark + 2);
  ASSERT_NE(at, data.end());
  std::vector<Integer> lengths;
  for (size_t i = size_t(at - data.begin()) + 2; i < data.size() && data[i] != 0; i += data[i] + 1u)
    lengths.push_back(data[i]);
  EXPECT_EQ(lengths, (std::vector<Integer>{5, 255, 255, 90, 255}));
  TIOParamsVals q;
  TLKBitmap back;
  Integer frames = 0;
  ReadBack(m, back, q, frames, pr.rec);
  ASSERT_EQ(q.GIF_CommentLines.Count(), 5);
  EXPECT_EQ(q.GIF_CommentLines.Strings(0), "first");
  EXPECT_EQ(q.GIF_CommentLines.Strings(1) + q.GIF_CommentLines.Strings(2) + q.GIF_CommentLines.Strings(3), longLine);
  EXPECT_EQ(q.GIF_CommentLines.Strings(4), exact);
}

// ---- frame editing

TEST(GifEditTest, InsertDeleteCountAndLoopBlock) {
  GifFile f;
  const std::string gif = f.Path("e.gif");
  TLKBitmap a, b;
  codeckit::MakePicture(a, 8, 6, 5);
  codeckit::MakePicture(b, 8, 6, 3);
  {
    TIOParamsVals p;
    Progress pr;
    WriteGIF(gif, &a, p, pr.rec);
  }
  TIOParamsVals p;
  Progress pr;
  p.GIF_IMAGEINDEX = 1;  // append
  EXPECT_EQ(_InsertGIFIm(gif, &b, p, pr.rec), 2);
  p.GIF_IMAGEINDEX = 0;  // before the first frame's graphic control
  EXPECT_EQ(_InsertGIFIm(gif, &b, p, pr.rec), 3);
  p.GIF_IMAGEINDEX = 7;  // past the end: appended
  EXPECT_EQ(_InsertGIFIm(gif, &b, p, pr.rec), 4);
  EXPECT_EQ(_DeleteGIFIm(gif, -1, false), 4);
  EXPECT_FALSE(_CheckGIFAnimate(gif));
  _GIFMakeAnimate(gif, 5, 20, 4);
  _GIFMakeAnimate(gif, 0, 0, 0);
  EXPECT_TRUE(_CheckGIFAnimate(gif));
  const Bytes data = filekit::LoadFile(gif);
  Integer loops = 0;
  for (size_t i = 0; i + 11 <= data.size(); ++i) loops += std::memcmp(&data[i], "NETSCAPE2.0", 11) == 0;
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(data[6], 20);  // screen grown
  EXPECT_EQ(_DeleteGIFIm(gif, 0, true), 3);
  EXPECT_EQ(_DeleteGIFIm(gif, -1, false), 3);
  // The frames left, in file order: a, then b twice (appended).
  TLKBitmap r;
  TIOParamsVals q;
  TLKMask* mask = nullptr;
  Integer frames = 0;
  TFileStream s(gif, fmOpenRead);
  ReadGIFStream(&s, &r, frames, q, pr.rec, false, mask, true);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(r), codeckit::RGBAOf(a), 0, false), 0);
  if (filekit::HaveImageMagick()) {
    Integer w = 0, h = 0;
    EXPECT_FALSE(codeckit::PeerRGBA(gif, w, h, "1").empty());
  }
}

// A first image without graphic control still gets a frame inserted before
// it, and the count says so.
TEST(GifEditTest, InsertAtZeroBeforeAnImageWithoutGraphicControl) {
  const Bytes gif = {'G', 'I', 'F', '8', '7', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                     0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x04, 0x0A, 0, 0x3B};
  auto s = codeckit::StreamOf(gif);
  TLKBitmap b;
  codeckit::MakePicture(b, 3, 2, 4);
  TIOParamsVals p;
  Progress pr;
  EXPECT_EQ(_InsertGIFImStream(s.get(), &b, p, pr.rec), 2);
  s->SetPosition(0);
  TLKBitmap r;
  TLKMask* mask = nullptr;
  Integer frames = 0;
  TIOParamsVals q;
  ReadGIFStream(s.get(), &r, frames, q, pr.rec, false, mask, true);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(r.GetWidth(), 3);
}

// A frame inserted past the logical screen grows the screen to hold it, so
// that the composed picture shows it whole; a place outside 0..65535, or a
// screen far larger than the frames' data can fill, is refused with the
// stream left as it was, never written cut to 16 bits.
TEST(GifEditTest, InsertedFramesGrowTheScreenOrAreRefused) {
  struct Row {
    Integer x, y;
    Integer screenW, screenH;  // after the insert
    const char* reason;        // empty: inserted
  } rows[] = {{30, 12, 36, 16, ""},
              {2, 3, 20, 10, ""},
              {2000, 1000, 2006, 1004, ""},
              {-5, 0, 0, 0, "frame position -5, 0"},
              {65533, 0, 0, 0, "screen 65539 x 4"},
              {60000, 60000, 0, 0, "more than their data can fill"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
    TLKBitmap first, second;
    codeckit::MakePicture(first, 20, 10, 6);
    codeckit::MakePicture(second, 6, 4, 5);
    TMemoryStream m;
    {
      TIOParamsVals p;
      Progress pr;
      WriteGIFStream(&m, &first, p, pr.rec);
      ASSERT_FALSE(pr.Aborted());
    }
    const Bytes before = codeckit::BytesOf(m);
    m.SetPosition(0);
    TIOParamsVals p;
    p.GIF_IMAGEINDEX = 1;
    p.GIF_XPOS = r.x;
    p.GIF_YPOS = r.y;
    Progress pr;
    TLKAbortNote note;
    pr.rec.AbortNote = &note;
    const Integer frames = _InsertGIFImStream(&m, &second, p, pr.rec);
    if (*r.reason) {
      EXPECT_TRUE(pr.Aborted());
      EXPECT_EQ(frames, 0);
      EXPECT_NE(note.Get().find(r.reason), std::string::npos) << note.Get();
      EXPECT_EQ(codeckit::BytesOf(m), before);
      continue;
    }
    ASSERT_EQ(frames, 2);
    ASSERT_FALSE(pr.Aborted()) << note.Get();
    TIOParamsVals q;
    TLKBitmap shown;
    ASSERT_TRUE(ShowSecondFrame(m, q, shown));
    EXPECT_EQ(q.GIF_WINWIDTH, r.screenW);
    EXPECT_EQ(q.GIF_WINHEIGHT, r.screenH);
    ASSERT_EQ(shown.GetWidth(), r.screenW);
    ASSERT_EQ(shown.GetHeight(), r.screenH);
    EXPECT_TRUE(HoldsFrameAt(shown, second, r.x, r.y));
  }
}

// The decoder says how many pixels it filled, in the order they arrive:
// every one of a whole frame, those before the cut of a frame whose data
// ends early (interlaced too), none of data it refuses. The pixels are
// those of the plain decoder, and the entry point for the layers above the
// codecs gives the same count in one decode (-1 when refused); a caller's
// decoder in the hook is run once, its frame counted whole.
TEST(GifLzwTest, DecoderCountsThePixelsItFilled) {
  const Integer W = 13, H = 11;
  Bytes px(size_t(W) * H);
  for (size_t i = 0; i < px.size(); ++i) px[i] = Byte(i * 7 % 5 == 0 ? 0 : i % 4);
  // All zero: a cut frame looks like a whole one but for the count.
  const Bytes zeros(px.size(), 0);
  struct Case {
    const char* Name;
    const Bytes& Pixels;
    bool Interlaced;
    size_t Keep;  // bytes of the coded data kept; 0: all of it
  };
  const Case cases[] = {{"whole", px, false, 0},      {"whole interlaced", px, true, 0},
                        {"cut", px, false, 12},       {"cut interlaced", px, true, 12},
                        {"cut zeros", zeros, false, 4}, {"cut zeros interlaced", zeros, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes zip = GifEncode(GIFLZWCompress, c.Pixels, W, H, c.Interlaced, 2);
    if (c.Keep != 0) {
      ASSERT_LT(c.Keep + 2, zip.size());
      zip.resize(c.Keep);
      zip[1] = Byte(c.Keep - 2);  // one sub-block of what is left
    }
    Bytes plain;
    ASSERT_TRUE(GifDecode(zip, W, H, c.Interlaced, plain));
    Bytes counted(px.size(), 0xEE);
    auto s = codeckit::StreamOf(zip);
    const Int64 filled = GIFLZWDecompressCounted(s.get(), H, W, c.Interlaced, counted.data());
    EXPECT_EQ(counted, plain);
    if (c.Keep == 0) {
      EXPECT_EQ(filled, Int64(px.size()));
    } else {
      EXPECT_GT(filled, 0);
      EXPECT_LT(filled, Int64(px.size()));
      // What was not filled is left as it was.
      EXPECT_EQ(Int64(std::count(counted.begin(), counted.end(), 0xEE)), Int64(px.size()) - filled);
    }
    Bytes through(px.size(), 0);
    auto s2 = codeckit::StreamOf(zip);
    EXPECT_EQ(LKDecodeGIFImage(*s2, H, W, c.Interlaced, through.data()), filled);
  }
  // Refused data: a code size outside 2 to 9.
  Bytes out(px.size(), 0);
  auto bad = codeckit::StreamOf(Bytes{12, 1, 0x44, 0});
  EXPECT_EQ(LKDecodeGIFImage(*bad, H, W, false, out.data()), -1);
  EXPECT_EQ(bad->Position(), 0);

  static int calls = 0;
  const TGIFLZWDecompFunc saved = DefGIF_LZWDECOMPFUNC;
  DefGIF_LZWDECOMPFUNC = [](TStream* S, Integer Ht, Integer Wd, bool I, Byte* O) {
    ++calls;
    GIFLZWDecompress(S, Ht, Wd, I, O);
  };
  Bytes zip = GifEncode(GIFLZWCompress, px, W, H, false, 2);
  zip.resize(12);
  zip[1] = 10;
  auto s = codeckit::StreamOf(zip);
  EXPECT_EQ(LKDecodeGIFImage(*s, H, W, false, out.data()), Int64(px.size()));
  DefGIF_LZWDECOMPFUNC = saved;
  EXPECT_EQ(calls, 1);

  // A cut after the first pixel of a row counts that pixel; no buffer, no
  // pixels.
  // (Five 3-bit codes leave one bit of padding, too few for a code.)
  const Bytes oneMore = Pack(2, {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {1, 3}});
  Bytes four(4, 0xEE);
  auto s3 = codeckit::StreamOf(oneMore);
  EXPECT_EQ(GIFLZWDecompressCounted(s3.get(), 2, 2, false, four.data()), 3);
  EXPECT_EQ(four, (Bytes{1, 2, 1, 0xEE}));
  auto s4 = codeckit::StreamOf(oneMore);
  EXPECT_EQ(GIFLZWDecompressCounted(s4.get(), 2, 2, false, nullptr), 0);
}

// The coders sit in the GIF hooks from start-up: the registry keeps GIF
// readable and writable, and the third writable format stays JPEG.
TEST(GifHooksTest, InstalledAtStartUpSoGifStaysReadableAndWritable) {
  EXPECT_EQ(DefGIF_LZWDECOMPFUNC, &GIFLZWDecompress);
  EXPECT_EQ(DefGIF_LZWCOMPFUNC, &GIFLZWCompress);
  LKUpdateGIFStatus();
  const PLKFileFormatInfo gif = LKFileFormatGetInfo(2);
  ASSERT_NE(gif, nullptr);
  EXPECT_NE(gif->ReadProc, nullptr);
  EXPECT_NE(gif->WriteProc, nullptr);
  Integer index = 0, jpeg = 0;
  for (Integer i = 0; i < lkgFileFormats->GetCount(); ++i) {
    auto* info = static_cast<PLKFileFormatInfo>(lkgFileFormats->Get(i));
    if (!info->WriteProc) continue;
    ++index;
    if (info->FormatType == 3) jpeg = index;
  }
  EXPECT_EQ(jpeg, 3);
}

}  // namespace
