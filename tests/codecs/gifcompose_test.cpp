// An animation's frames read one at a time: every road that loads frame k
// (the compose routine over a memory or a file stream, the component's
// load, the page source in order and out of order) gives the picture a
// replay of frames 0 .. k leaves, whatever disposal, transparency and
// screen growth the frames before it used; and reading frame k costs the
// file once or twice, not once per frame before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/gif/giffilter.h"
#include "common/file_kit.h"
#include "common/peak_kit.h"
#include "core/lkabort.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/classes.h"

namespace gifcompose_test {

using codeckit::Bytes;
using codeckit::Progress;

// The colours of the fixture's tables, each shown as one letter.
struct ComposeColour {
  char Letter;
  TRGB Rgb;  // TRGB order: b, g, r
};
const ComposeColour kComposeColours[] = {
    {'C', {255, 255, 0}}, {'R', {0, 0, 255}},   {'G', {0, 255, 0}},    {'B', {255, 0, 0}},     {'Y', {0, 255, 255}},
    {'K', {0, 0, 0}},     {'M', {255, 0, 255}}, {'W', {255, 255, 255}}, {'O', {0, 128, 255}}, {'P', {128, 0, 128}},
};
// The global table: index 0 (the background) cyan, then the others; a
// local table puts orange and purple first.
const char kComposeGlobal[] = "CRGBYKMW";
const char kComposeLocal[] = "OPRGBYKM";

TRGB ComposeRgbOf(char Letter) {
  for (const ComposeColour& c : kComposeColours)
    if (c.Letter == Letter) return c.Rgb;
  return TRGB{1, 2, 3};
}

// One frame of the fixture: its place, disposal (the graphic control's
// three bits), transparent table index (-1: none), a local table, and its
// pixels as letters of its table, row after row.
struct ComposeFrame {
  Integer X, Y, W, H;
  Integer Disposal;
  Integer Transparent;
  bool Local;
  bool Interlaced;
  const char* Pixels;
};

// Table indexes coded as LZW data that never grows the code width: a clear
// code before every run the width holds.
void ComposeLzw(const std::vector<Byte>& Indexes, Byte MinSize, Bytes& Out) {
  const Integer clear = 1 << MinSize, end = clear + 1, width = MinSize + 1;
  const Integer perRun = (1 << width) - end - 2;
  std::vector<Integer> codes;
  for (size_t i = 0; i < Indexes.size(); ++i) {
    if (i % size_t(perRun) == 0) codes.push_back(clear);
    codes.push_back(Indexes[i]);
  }
  codes.push_back(end);
  Bytes data;
  DWORD acc = 0;
  Integer bits = 0;
  for (Integer c : codes) {
    acc |= DWORD(c) << bits;
    for (bits += width; bits >= 8; bits -= 8, acc >>= 8) data.push_back(Byte(acc));
  }
  if (bits) data.push_back(Byte(acc));
  Out.push_back(MinSize);
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    Out.push_back(Byte(n));
    Out.insert(Out.end(), data.begin() + long(at), data.begin() + long(at + n));
  }
  Out.push_back(0);
}

void ComposePut16(Bytes& B, Integer V) {
  B.push_back(Byte(V));
  B.push_back(Byte(V >> 8));
}

void ComposeTable(Bytes& B, const char* Letters) {
  for (const char* l = Letters; *l; ++l) {
    const TRGB c = ComposeRgbOf(*l);
    B.insert(B.end(), {c.r, c.g, c.b});
  }
}

// An animation on a ScreenW x ScreenH screen with an 8-entry global table
// (background index 0), a comment, a loop block and the frames, each with
// a delay of 10 + its number.
Bytes ComposeGif(Integer ScreenW, Integer ScreenH, const std::vector<ComposeFrame>& Frames) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  ComposePut16(b, ScreenW);
  ComposePut16(b, ScreenH);
  b.insert(b.end(), {Byte(0x80 | 0x20 | 2), 0, 0});
  ComposeTable(b, kComposeGlobal);
  const char loop[] = "NETSCAPE2.0";
  b.insert(b.end(), {0x21, 0xFF, 11});
  b.insert(b.end(), loop, loop + 11);
  b.insert(b.end(), {3, 1, 0, 0, 0});
  const char note[] = "frames for the replay";
  b.insert(b.end(), {0x21, 0xFE, Byte(sizeof note - 1)});
  b.insert(b.end(), note, note + sizeof note - 1);
  b.push_back(0);
  for (size_t i = 0; i < Frames.size(); ++i) {
    const ComposeFrame& f = Frames[i];
    b.insert(b.end(), {0x21, 0xF9, 4, Byte((f.Disposal << 2) | (f.Transparent >= 0 ? 1 : 0))});
    ComposePut16(b, Integer(10 + i));
    b.insert(b.end(), {Byte(std::max<Integer>(f.Transparent, 0)), 0});
    b.push_back(0x2C);
    for (Integer v : {f.X, f.Y, f.W, f.H}) ComposePut16(b, v);
    b.push_back(Byte((f.Local ? 0x82 : 0) | (f.Interlaced ? 0x40 : 0)));
    const char* table = f.Local ? kComposeLocal : kComposeGlobal;
    if (f.Local) ComposeTable(b, table);
    // Rows in the file's order: interlaced frames by pass.
    std::vector<Integer> order;
    if (f.Interlaced) {
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (Integer y = start; y < f.H; y += step) order.push_back(y);
    } else {
      for (Integer y = 0; y < f.H; ++y) order.push_back(y);
    }
    std::vector<Byte> indexes;
    for (Integer y : order)
      for (Integer x = 0; x < f.W; ++x) {
        const char l = f.Pixels[y * f.W + x];
        indexes.push_back(Byte(std::string(table).find(l)));
      }
    ComposeLzw(indexes, 3, b);
  }
  b.push_back(0x3B);
  return b;
}

// Every disposal (none, keep, background, previous, and an undefined value
// taken as previous), transparent indexes in the global and a local table,
// an interlaced frame, a frame that grows the screen, frames over the area
// a disposal cleared or put back.
const std::vector<ComposeFrame> kComposeFrames = {
    {0, 0, 10, 6, 0, 0, false, false,
     "GGGGGGGGGG"
     "GCCGGGGGGG"
     "GGGGGGGGGG"
     "GGGGGCCGGG"
     "GGGGGGGGGG"
     "GGGGGGGGGC"},
    {1, 1, 4, 3, 1, 7, false, false, "RRRRRWRRRRRR"},
    {5, 2, 3, 3, 2, -1, false, false, "BBBBKBBBB"},
    {6, 3, 3, 2, 3, -1, false, false, "YYYYMY"},
    {0, 3, 2, 3, 3, 1, true, true, "OPOOPO"},
    {8, 0, 2, 2, 2, 0, false, false, "KCKK"},
    {9, 5, 1, 1, 0, -1, false, false, "W"},
    {8, 5, 4, 2, 1, -1, false, false, "MMMMMMCM"},
    {0, 0, 3, 3, 7, -1, false, false, "GRGRGRGRG"},
    {3, 3, 2, 1, 0, 3, false, false, "YB"},
};

// A picture as letters, one string per row: an opaque pixel as its
// colour's letter, a transparent one in lower case.
std::string ComposeRows(TLKBitmap& B) {
  std::string s;
  TLKBitmap* a = B.GetHasAlphaChannel() ? B.GetAlphaChannel() : nullptr;
  for (Integer y = 0; y < B.GetHeight(); ++y) {
    for (Integer x = 0; x < B.GetWidth(); ++x) {
      const TRGB c = B.GetPixels(x, y);
      char l = '?';
      for (const ComposeColour& k : kComposeColours)
        if (k.Rgb == c) l = k.Letter;
      const Byte alpha = a ? a->GetPixels_lk8(x, y) : 255;
      s += alpha == 0 ? char(l - 'A' + 'a') : alpha == 255 ? l : '~';
    }
    s += '\n';
  }
  return s;
}

std::string ComposeJoin(const std::vector<Integer>& V) {
  std::string s;
  for (Integer v : V) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

// What a read of one frame gave: the count, the flag, the picture and the
// parameters that describe it.
std::string ComposeFacts(Integer Count, const Progress& Pr, TLKBitmap& B, const TIOParamsVals& P,
                         bool Comments = true) {
  char head[512];
  std::snprintf(head, sizeof head,
                "count %d aborted %d %dx%d format %d index %d images %d pos %d,%d disposal %d delay %d transparent %d "
                "colour %d,%d,%d screen %dx%d bits %d comments %d reports %s\n",
                Count, int(Pr.Aborted()), B.GetWidth(), B.GetHeight(), int(B.GetPixelFormat()), P.GIF_IMAGEINDEX,
                P.GIF_IMAGECOUNT, P.GIF_XPOS, P.GIF_YPOS, int(P.GIF_Disposal), P.GIF_DELAYTIME,
                int(P.GIF_TRANSPARENT), P.GIF_TRANSPCOLOR.r, P.GIF_TRANSPCOLOR.g, P.GIF_TRANSPCOLOR.b, P.GIF_WINWIDTH,
                P.GIF_WINHEIGHT, P.BITSPERSAMPLE, Comments ? P.GIF_CommentLines.Count() : -1,
                ComposeJoin(Pr.reports).c_str());
  return head + ComposeRows(B);
}

// What a read of each frame on its own gives (as the replay gave it when
// every frame was read again from the file's start), except that the
// file's comment is listed once, not once for every frame replayed.
const char* const kComposeExpected[] = {
    "count 10 aborted 0 10x6 format 5 index 0 images 10 pos 0,0 disposal 2 delay 10 transparent 1 "
    "colour 0,255,255 screen 10x6 bits 3 comments 1 reports 0,30,70,100\n"
    "GGGGGGGGGG\n"
    "GccGGGGGGG\n"
    "GGGGGGGGGG\n"
    "GGGGGccGGG\n"
    "GGGGGGGGGG\n"
    "GGGGGGGGGc\n",
    "count 10 aborted 0 10x6 format 5 index 1 images 10 pos 0,0 disposal 2 delay 11 transparent 1 "
    "colour 255,255,255 screen 10x6 bits 3 comments 1 reports 0,10\n"
    "GGGGGGGGGG\n"
    "GRRRRGGGGG\n"
    "GRGRRGGGGG\n"
    "GRRRRccGGG\n"
    "GGGGGGGGGG\n"
    "GGGGGGGGGc\n",
    "count 10 aborted 0 10x6 format 5 index 2 images 10 pos 0,0 disposal 2 delay 12 transparent 0 "
    "colour 0,255,255 screen 10x6 bits 3 comments 1 reports 0,10,20\n"
    "GGGGGGGGGG\n"
    "GRRRRGGGGG\n"
    "GRGRRBBBGG\n"
    "GRRRRBKBGG\n"
    "GGGGGBBBGG\n"
    "GGGGGGGGGc\n",
    "count 10 aborted 0 10x6 format 5 index 3 images 10 pos 0,0 disposal 2 delay 13 transparent 0 "
    "colour 0,255,255 screen 10x6 bits 3 comments 1 reports 0,10,20,30\n"
    "GGGGGGGGGG\n"
    "GRRRRGGGGG\n"
    "GRGRRcccGG\n"
    "GRRRRcYYYG\n"
    "GGGGGcYMYG\n"
    "GGGGGGGGGc\n",
    "count 10 aborted 0 10x6 format 5 index 4 images 10 pos 0,0 disposal 2 delay 14 transparent 1 "
    "colour 128,0,128 screen 10x6 bits 3 comments 1 reports 0,10,20,30,40\n"
    "GGGGGGGGGG\n"
    "GRRRRGGGGG\n"
    "GRGRRcccGG\n"
    "ORRRRcccGG\n"
    "OOGGGcccGG\n"
    "GOGGGGGGGc\n",
    "count 10 aborted 0 10x6 format 5 index 5 images 10 pos 0,0 disposal 2 delay 15 transparent 1 "
    "colour 0,255,255 screen 10x6 bits 3 comments 1 reports 0,10,20,30,40,50\n"
    "GGGGGGGGKG\n"
    "GRRRRGGGKK\n"
    "GRGRRcccGG\n"
    "GRRRRcccGG\n"
    "GGGGGcccGG\n"
    "GGGGGGGGGc\n",
    "count 10 aborted 0 10x6 format 5 index 6 images 10 pos 0,0 disposal 2 delay 16 transparent 0 "
    "colour 0,255,255 screen 10x6 bits 3 comments 1 reports 0,10,20,30,40,50,60\n"
    "GGGGGGGGcc\n"
    "GRRRRGGGcc\n"
    "GRGRRcccGG\n"
    "GRRRRcccGG\n"
    "GGGGGcccGG\n"
    "GGGGGGGGGW\n",
    "count 10 aborted 0 10x6 format 5 index 7 images 10 pos 0,0 disposal 2 delay 17 transparent 0 "
    "colour 0,255,255 screen 10x6 bits 3 comments 1 reports 0,10,20,30,40,50,60,70\n"
    "GGGGGGGGcc\n"
    "GRRRRGGGcc\n"
    "GRGRRcccGG\n"
    "GRRRRcccGG\n"
    "GGGGGcccGG\n"
    "GGGGGGGGMM\n",
    "count 10 aborted 0 10x6 format 5 index 8 images 10 pos 0,0 disposal 2 delay 18 transparent 0 "
    "colour 0,255,255 screen 10x6 bits 3 comments 1 reports 0,10,20,30,40,50,60,70,80\n"
    "GRGGGGGGcc\n"
    "RGRRRGGGcc\n"
    "GRGRRcccGG\n"
    "GRRRRcccGG\n"
    "GGGGGcccGG\n"
    "GGGGGGGGMM\n",
    "count 10 aborted 0 10x6 format 5 index 9 images 10 pos 0,0 disposal 2 delay 19 transparent 1 "
    "colour 0,0,255 screen 10x6 bits 3 comments 1 reports 0,10,20,30,40,50,60,70,80,90\n"
    "GGGGGGGGcc\n"
    "GRRRRGGGcc\n"
    "GRGRRcccGG\n"
    "GRRYRcccGG\n"
    "GGGGGcccGG\n"
    "GGGGGGGGMM\n",
};

// A stream over memory that counts the bytes and the calls read from it.
class ComposeCountingStream final : public TMemoryStream {
 public:
  Integer Read(void* Buffer, Integer Count) override {
    const Integer n = TMemoryStream::Read(Buffer, Count);
    ++Calls;
    if (n > 0) BytesRead += n;
    return n;
  }
  Int64 BytesRead = 0;
  Int64 Calls = 0;
};

struct ComposeFile {
  filekit::TempDir dir{"lkgifcompose_"};
  std::string Path(const char* n) { return dir / n; }
};

TEST(GifComposeTest, EveryFrameReadOnItsOwnShowsWhatTheReplayLeaves) {
  const Bytes gif = ComposeGif(10, 6, kComposeFrames);
  const Integer frames = Integer(kComposeFrames.size());
  ComposeFile f;
  const std::string file = f.Path("replay.gif");
  filekit::SaveFile(file, gif);
  std::string got;
  std::vector<std::string> pictures;
  for (Integer k = 0; k < frames; ++k) {
    SCOPED_TRACE(k);
    // The compose routine over memory and over a file.
    TLKBitmap b;
    TIOParamsVals p;
    p.GIF_IMAGEINDEX = k;
    Progress pr;
    auto s = codeckit::StreamOf(gif);
    const Integer count = LKComposeGIFFrames(s.get(), &b, p, pr.rec);
    const std::string facts = ComposeFacts(count, pr, b, p);
    got += facts;
    pictures.push_back(ComposeRows(b));
    EXPECT_EQ(facts, kComposeExpected[k]);

    TLKBitmap fb;
    TIOParamsVals fp;
    fp.GIF_IMAGEINDEX = k;
    Progress fpr;
    TFileStream fs(file, fmOpenRead);
    const Integer fcount = LKComposeGIFFrames(&fs, &fb, fp, fpr.rec);
    EXPECT_EQ(ComposeFacts(fcount, fpr, fb, fp), facts);
    // A reader leaves the stream after what it read: the file's end.
    EXPECT_EQ(fs.Position(), Int64(gif.size()));

    // The component's load.
    TLumerakIO io;
    io.GetIOParams()->SetImageIndex(k);
    EXPECT_EQ(io.LoadFromFileGIF(file), frames);
    EXPECT_FALSE(io.GetAborted());
    EXPECT_EQ(ComposeRows(*io.GetLKBitmap()), pictures.back());
  }
  if (::testing::Test::HasFailure()) std::printf("%s", got.c_str());
  // The page source, in order and out of order.
  for (const std::vector<Integer>& order :
       {std::vector<Integer>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, std::vector<Integer>{9, 3, 0, 7, 8, 2, 5, 1, 6, 4}}) {
    SCOPED_TRACE(ComposeJoin(order));
    auto s = codeckit::StreamOf(gif);
    auto source = LKReadGIFPages(*s);
    ASSERT_EQ(source->Count(), frames);
    for (Integer k : order) {
      TLKBitmap b;
      TIOParamsVals p;
      Progress pr;
      TLKFormatJob job(*LKFormatRowOf(lkftGIF), *s, &b, p, pr.rec, false);
      source->Seek(k);
      source->ReadNext(job);
      EXPECT_FALSE(pr.Aborted()) << k;
      EXPECT_EQ(ComposeRows(b), pictures[size_t(k)]) << k;
    }
  }
}

// A file cut short, in the middle of a frame's data or between frames:
// each frame read on its own gives what the replay from the file's start
// gave (the picture of the frames that could be read, the count, the flag
// and its reason), whose digests are listed by cut and frame.
TEST(GifComposeTest, ACutFileGivesEachFrameAsTheReplayFromTheStartDid) {
  const Bytes gif = ComposeGif(10, 6, kComposeFrames);
  const size_t cuts[] = {gif.size() * 3 / 5, gif.size() * 17 / 20, gif.size() - 9, gif.size() - 1};
  const unsigned long long expected[std::size(cuts)][10] = {
      {0xca40d5ff911e4e5aULL, 0x011af1602d9e7eafULL, 0x243f8b851c586747ULL, 0x57efcf1e99da45adULL, 0x205dac4fd844b953ULL,
       0x180eff77c8611619ULL, 0xc4e1c42ff3711b97ULL, 0x6df04a767443a441ULL, 0x20256a3a18097433ULL, 0xa46a76613b229219ULL},
      {0x332173b71e36df32ULL, 0x1f95d32f3cb47de1ULL, 0xfba1df1b4de64e31ULL, 0xeef95e4ff079125dULL, 0xc315df0dffd2a7d5ULL,
       0xc4f2040155f6ffdfULL, 0x9e370fcbae6547b0ULL, 0xd66fec4784b3facaULL, 0x765e65ff80b19d2fULL, 0xe1210041de7ef96dULL},
      {0x5320a9ff0473baa4ULL, 0x5936a4b41ac67550ULL, 0x85064b92cedf69e9ULL, 0xb972523d7cc17d25ULL, 0x7a8d036230d3fdceULL,
       0x0b771fa073a20358ULL, 0x09d85d5b030c6b79ULL, 0x0794f04fadf1f785ULL, 0x1b693664ead84ff6ULL, 0x5a3404190054a286ULL},
      {0xe2c584761d2bf3aaULL, 0x7426eeb60210e2d5ULL, 0xef4fc3e0c4df42aeULL, 0x1209dee4c6f5cf49ULL, 0x5c4788359e0b8134ULL,
       0x60ea4d8fcbea3821ULL, 0x0d7ec6ec2d66222aULL, 0x6e22a685a9d2bf49ULL, 0x7febe9c9871e5224ULL, 0x9c542116b6cf9acaULL},
  };
  std::string table;
  for (size_t c = 0; c < std::size(cuts); ++c) {
    table += "{";
    for (Integer k = 0; k < 10; ++k) {
      SCOPED_TRACE(testing::Message() << cuts[c] << " bytes, frame " << k);
      TLKBitmap b;
      TIOParamsVals p;
      p.GIF_IMAGEINDEX = k;
      Progress pr;
      TLKAbortNote note;
      pr.rec.AbortNote = &note;
      auto s = codeckit::StreamOf(Bytes(gif.begin(), gif.begin() + long(cuts[c])));
      const Integer count = LKComposeGIFFrames(s.get(), &b, p, pr.rec);
      const std::string facts = ComposeFacts(count, pr, b, p, false) + note.Get();
      unsigned long long digest = 1469598103934665603ULL;
      for (char ch : facts) digest = (digest ^ Byte(ch)) * 1099511628211ULL;
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%016llxULL, ", digest);
      table += hex;
      EXPECT_EQ(digest, expected[c][size_t(k)]) << facts;
    }
    table += "},\n";
  }
  if (::testing::Test::HasFailure()) std::printf("%s", table.c_str());
}

// A long animation of small frames moving over a screen, with every
// disposal and transparency.
Bytes ComposeLongGif(Integer Frames) {
  std::vector<std::string> pixels(static_cast<size_t>(Frames));
  std::vector<ComposeFrame> frames;
  const char letters[] = "RGBYKMW";
  for (Integer i = 0; i < Frames; ++i) {
    std::string& p = pixels[size_t(i)];
    for (Integer k = 0; k < 24 * 24; ++k) p += letters[(k * 7 + k / 24 + i) % 7];
    frames.push_back({(i * 5) % 40, (i * 3) % 24, 24, 24, i % 4, i % 3 == 0 ? 5 : -1, false, i % 7 == 0, p.c_str()});
  }
  return ComposeGif(64, 48, frames);
}

// The last frame of a long animation reads the file about twice (the walk
// that counts the frames, then the frames in order), in buffered pieces,
// whatever the number of frames; it once read the file again for every
// frame before it, a few bytes at a time.
TEST(GifComposeTest, ALateFrameCostsAboutTheFileNotTheFileForEveryFrameBeforeIt) {
  const Integer frames = 400;
  const Bytes gif = ComposeLongGif(frames);
  const Int64 size = Int64(gif.size());
  ASSERT_GT(size, Int64(1) << 17);  // more than the reader's buffer holds
  ComposeCountingStream counted;
  counted.Write(gif.data(), Integer(gif.size()));
  counted.SetPosition(0);
  TLKBitmap late;
  TIOParamsVals p;
  p.GIF_IMAGEINDEX = frames - 1;
  Progress pr;
  EXPECT_EQ(LKComposeGIFFrames(&counted, &late, p, pr.rec), frames);
  EXPECT_FALSE(pr.Aborted());
  EXPECT_LE(counted.BytesRead, 4 * size) << size;
  EXPECT_LE(counted.Calls, size / 1024) << size;
  // The same picture as the page source's, which keeps the screen.
  auto s = codeckit::StreamOf(gif);
  auto source = LKReadGIFPages(*s);
  TLKBitmap kept;
  for (Integer k = 0; k < frames; ++k) {
    TIOParamsVals q;
    Progress qr;
    TLKFormatJob job(*LKFormatRowOf(lkftGIF), *s, &kept, q, qr.rec, false);
    source->ReadNext(job);
    ASSERT_FALSE(qr.Aborted()) << k;
  }
  EXPECT_EQ(ComposeRows(late), ComposeRows(kept));

  // The component's load of the last frame from a file, in processor time.
  ComposeFile f;
  const std::string file = f.Path("long.gif");
  filekit::SaveFile(file, gif);
  TLumerakIO io;
  io.GetIOParams()->SetImageIndex(frames - 1);
  const double before = peakkit::ThreadSeconds();
  EXPECT_EQ(io.LoadFromFileGIF(file), frames);
  const double spent = peakkit::ThreadSeconds() - before;
  EXPECT_FALSE(io.GetAborted());
  EXPECT_LT(spent, peakkit::TimeBound(0.5));
  EXPECT_EQ(ComposeRows(*io.GetLKBitmap()), ComposeRows(kept));
}

// Counting a file's frames, inserting one, and opening its page source
// read the blocks through a buffer, in a few large reads (an optimised
// animation is written a frame at a time, each an insert into the file so
// far): not a read for every block.
TEST(GifComposeTest, CountsInsertsAndPageSourcesReadTheFileInLargePieces) {
  const Integer frames = 400;
  const Bytes gif = ComposeLongGif(frames);
  const Int64 size = Int64(gif.size());
  TLKBitmap added;
  codeckit::MakePicture(added, 8, 8, 3);
  const std::pair<const char*, std::function<Integer(TStream&)>> roads[] = {
      {"count", [](TStream& S) { return _DeleteGIFImStream(&S, -1, false); }},
      {"page source", [](TStream& S) { return LKReadGIFPages(S)->Count(); }},
      {"insert",
       [&](TStream& S) {
         TIOParamsVals p;
         p.GIF_IMAGEINDEX = frames;
         Progress pr;
         return _InsertGIFImStream(&S, &added, p, pr.rec) - 1;
       }},
  };
  for (const auto& [name, road] : roads) {
    SCOPED_TRACE(name);
    ComposeCountingStream counted;
    counted.Write(gif.data(), Integer(gif.size()));
    counted.SetPosition(0);
    EXPECT_EQ(road(counted), frames);
    EXPECT_LE(counted.Calls, size / 4096 + 8);
    EXPECT_LE(counted.BytesRead, 2 * size);
  }
}

}  // namespace gifcompose_test
