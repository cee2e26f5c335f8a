// Metafiles drawn into the picture: hand-made files of both kinds with a
// filled rectangle, the size requests, the alpha pass, the merge, and cut
// or hostile records.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lkmetafile.h"
#include "io/lkmetafile_dib.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "tests/common/metafile_kit.h"
#include "tests/io/io_kit.h"

using namespace iokit;

namespace {

void MetaPut32(std::string& S, Cardinal V) {
  for (int i = 0; i < 4; ++i) S += char(V >> (8 * i));
}
void MetaPut16(std::string& S, Word V) {
  S += char(V);
  S += char(V >> 8);
}

// An enhanced metafile of 40 x 30 pixels: a red rectangle from (10, 5) to
// (30, 25) drawn with a red brush and no pen.
std::string MetaEmf() {
  std::string s;
  auto rec = [&](Cardinal Type, std::initializer_list<Cardinal> Params) {
    MetaPut32(s, Type);
    MetaPut32(s, Cardinal(8 + 4 * Params.size()));
    for (Cardinal p : Params) MetaPut32(s, p);
  };
  // Header: bounds, frame, signature, version, size, records, handles.
  rec(1, {0, 0, 39, 29, 0, 0, 1000, 750, 0x464D4520u, 0x10000, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0});
  rec(39, {1, 0, 0x0000FF, 0});  // brush 1: solid, red
  rec(37, {1});
  rec(38, {2, 5, 0, 0, 0});  // pen 2: none
  rec(37, {2});
  rec(43, {10, 5, 30, 25});
  rec(14, {0, 16, 20});
  return s;
}

// A placeable 16-bit metafile of 40 x 30 logical units at 96 per inch: a
// blue rectangle from (10, 5) to (30, 25).
std::string MetaWmf() {
  std::string s;
  MetaPut32(s, 0x9AC6CDD7u);
  MetaPut16(s, 0);
  for (Word v : {0, 0, 40, 30, 96}) MetaPut16(s, v);
  MetaPut32(s, 0);
  MetaPut16(s, 0);  // checksum (not checked)
  MetaPut16(s, 1);
  MetaPut16(s, 9);
  MetaPut16(s, 0x300);
  MetaPut32(s, 0);  // size in words (not used)
  MetaPut16(s, 2);
  MetaPut32(s, 0);
  MetaPut16(s, 0);
  auto rec = [&](Word Fn, std::initializer_list<Word> Params) {
    MetaPut32(s, Cardinal(3 + Params.size()));
    MetaPut16(s, Fn);
    for (Word p : Params) MetaPut16(s, p);
  };
  rec(0x020B, {0, 0});
  rec(0x020C, {30, 40});
  rec(0x02FC, {0, 0x0000, 0x00FF, 0});  // brush: solid, blue (colour 0x00FF0000)
  rec(0x012D, {0});
  rec(0x02FA, {5, 0, 0, 0, 0});  // pen: none
  rec(0x012D, {1});
  rec(0x041B, {25, 30, 5, 10});  // bottom, right, top, left
  rec(0, {});
  return s;
}

TRGB MetaAt(TLKBitmap& B, Integer X, Integer Y) { return static_cast<TRGB*>(B.GetScanLine(Y))[X]; }

// An enhanced metafile of W x H pixels with rectangles (left, top, right,
// bottom) filled in Colour (a COLORREF) and no pen.
std::string FilledEmf(Cardinal Colour, std::initializer_list<std::initializer_list<Cardinal>> Rects, int W, int H) {
  mfkit::Emf e;
  e.Rec(39, {1, 0, Colour, 0});
  e.Rec(37, {1});
  e.Rec(37, {0x80000008u});
  for (const auto& r : Rects) e.Rec(43, r);
  return e.Bytes(W, H);
}

struct Metafile : ::testing::Test {
  TempDir dir;
  TLumerakIO io;
};

TEST_F(Metafile, BothKindsDrawTheirRectangle) {
  struct Row {
    const char* Name;
    std::string Bytes;
    TRGB Fill;
    Integer Type;
  };
  for (const Row& r : {Row{"r.emf", MetaEmf(), TRGB{0, 0, 255}, lkftEMF}, Row{"b.wmf", MetaWmf(), TRGB{255, 0, 0}, lkftWMF}}) {
    SCOPED_TRACE(r.Name);
    const String file = dir.File(r.Name);
    WriteAll(file, r.Bytes);
    io.SetReBackground(0x00FFFFFF);
    Recorder rec(io);
    io.LoadFromFile(file);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    TLKBitmap& b = *io.GetLKBitmap();
    ASSERT_EQ(b.GetWidth(), 40);
    ASSERT_EQ(b.GetHeight(), 30);
    EXPECT_EQ(MetaAt(b, 20, 15), r.Fill);
    EXPECT_EQ(MetaAt(b, 11, 6), r.Fill);
    EXPECT_EQ(MetaAt(b, 2, 2), (TRGB{255, 255, 255}));
    EXPECT_EQ(MetaAt(b, 35, 27), (TRGB{255, 255, 255}));
    EXPECT_EQ(io.GetIOParams()->FILETYPE, r.Type);
    EXPECT_EQ(io.GetIOParams()->FILENAME, file);
    EXPECT_EQ(rec.Finishes, 1);
    io.OnProgress = nullptr;
    io.OnFinishWork = nullptr;
    // Drawn through the import, the parameters name the kind as well.
    io.GetIOParams()->FILETYPE = lkftPNG;
    io.ImportMetafile(file, -1, -1, false);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_EQ(io.GetIOParams()->FILETYPE, r.Type);
  }
}

// Sizes asked for, against a wide (40 x 30) and a tall (30 x 40)
// metafile: kept proportions by integer division, the 16000 limit on the
// longer side, at least a pixel a side once a size was found; a side that
// comes out 0, or a request of 0, draws nothing and fails.
TEST_F(Metafile, SizeRequestsAndAlpha) {
  const String file = dir.File("r.emf"), tall = dir.File("t.emf");
  WriteAll(file, MetaEmf());
  WriteAll(tall, mfkit::Emf().Bytes(30, 40));
  struct Row {
    const String* File;
    Integer W, H, OutW, OutH;  // 0 x 0: nothing drawn
  };
  const std::vector<Row> rows = {
      {&file, 80, -1, 80, 60},         {&file, -1, 15, 20, 15},       {&file, -1, -1, 40, 30},
      {&file, 32000, 100, 16000, 50},  {&file, 100, 32000, 50, 16000}, {&file, 16000, 3, 16000, 3},
      {&file, 1, 32000, 1, 16000},     {&file, 32000, 1, 16000, 1},   {&file, 1, 100, 1, 100},
      {&file, 100, 1, 100, 1},         {&file, -1, 1, 1, 1},          {&file, 1, -1, 0, 0},
      {&file, 0, 10, 0, 0},            {&file, 10, 0, 0, 0},          {&tall, -1, 1, 0, 0},
      {&tall, 1, -1, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(*r.File + " at " + std::to_string(r.W) + "," + std::to_string(r.H));
    io.GetLKBitmap()->Allocate(7, 7, lk24RGB);
    io.GetIOParams()->FILENAME = "before.png";
    io.ImportMetafile(*r.File, r.W, r.H, false);
    const bool drawn = r.OutW > 0;
    EXPECT_EQ(io.GetAborted(), !drawn) << io.GetAbortReason();
    // A size of 0 asked for reads nothing: the file is not named.
    EXPECT_EQ(io.GetIOParams()->FILENAME, r.W == 0 || r.H == 0 ? "before.png" : *r.File);
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), drawn ? r.OutW : 7);
    EXPECT_EQ(io.GetLKBitmap()->GetHeight(), drawn ? r.OutH : 7);
  }
  // A metafile with no picture in it has no size to keep or scale; a size
  // of 0 asked of one with a picture draws nothing either.
  TMetafile loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file));
  // A size of 0 is refused before the parameters' information is reset.
  struct Direct {
    const TMetafile* Meta;
    Integer W, H;
  };
  const TMetafile none;
  io.GetLKBitmap()->Allocate(7, 7, lk24RGB);
  for (const Direct& d : {Direct{&none, -1, 15}, Direct{&none, 15, -1}, Direct{&none, -1, -1}, Direct{&loaded, 0, 10},
                          Direct{&loaded, 10, 0}, Direct{&loaded, 0, -1}, Direct{&loaded, -1, 0}}) {
    SCOPED_TRACE(std::to_string(d.W) + "," + std::to_string(d.H));
    io.GetIOParams()->TIFF_DOCUMENTNAME = "the last file's";
    io.ImportMetaFile(*d.Meta, d.W, d.H, false);
    const bool zero = d.W == 0 || d.H == 0;
    EXPECT_TRUE(io.GetAborted());
    EXPECT_EQ(io.GetAbortReason(), zero ? "a metafile drawn at a size of 0 gives no picture" : "the metafile has no size");
    if (zero) EXPECT_EQ(io.GetIOParams()->TIFF_DOCUMENTNAME, "the last file's");
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 7);
  }
  // Nor without a bitmap to draw into.
  TLumerakIO bare;
  bare.SetLKBitmap(nullptr);
  bare.ImportMetaFile(loaded, -1, -1, false);
  EXPECT_EQ(bare.GetLKBitmap(), nullptr);
  // Blank parts come out transparent, the rectangle opaque.
  io.ImportMetafile(file, 80, 60, true);
  TLKBitmap* a = io.GetLKBitmap()->GetAlphaChannel();
  EXPECT_EQ(static_cast<Byte*>(a->GetScanLine(4))[4], 0);
  EXPECT_EQ(static_cast<Byte*>(a->GetScanLine(30))[40], 255);
  EXPECT_FALSE(a->GetFull());
  // A metafile that covers all of its picture is opaque throughout.
  WriteAll(file, FilledEmf(mfkit::Rgb(0, 255, 0), {{0, 0, 41, 31}}, 40, 30));
  io.ImportMetafile(file, -1, -1, true);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_TRUE(io.GetLKBitmap()->GetAlphaChannel()->GetFull());
}

// Two rectangles apart, blue on a ground of red 200, green 100, blue 50:
// what lies between them, inside the part the records change, keeps the
// ground and is transparent, as is all around them; the parameters
// describe a 24-bit picture at the default resolution, and the gate is
// asked for the picture and the byte a pixel the drawing takes beside it.
// A later import without alpha drops the channel.
TEST_F(Metafile, DrawingsWithGapsKeepTheirGroundAndTransparency) {
  const String file = dir.File("gaps.emf");
  WriteAll(file, FilledEmf(mfkit::Rgb(0, 0, 255), {{4, 4, 10, 10}, {20, 14, 30, 24}}, 40, 30));
  const Integer dpiX = gDefaultDPIX, dpiY = gDefaultDPIY;
  gDefaultDPIX = 101;
  gDefaultDPIY = 99;
  TIOParamsVals& p = *io.GetIOParams();
  p.BITSPERSAMPLE = 16;
  p.SAMPLESPERPIXEL = 4;
  p.SetColorMapCount(5);
  p.TIFF_DOCUMENTNAME = "the last file's";
  io.SetReBackground(0x003264C8);
  const Int64 allowed = LKAllowedBytes();
  io.ImportMetafile(file, -1, -1, true);
  const Int64 asked = LKAllowedBytes() - allowed;
  gDefaultDPIX = dpiX;
  gDefaultDPIY = dpiY;
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(asked, LKPictureBytes(40, 30, 24) + LKPictureBytes(40, 30, 8));
  EXPECT_EQ(p.BITSPERSAMPLE, 8);
  EXPECT_EQ(p.SAMPLESPERPIXEL, 3);
  EXPECT_EQ(p.WIDTH, 40);
  EXPECT_EQ(p.HEIGHT, 30);
  EXPECT_EQ(p.DPIX, 101);
  EXPECT_EQ(p.DPIY, 99);
  EXPECT_EQ(p.COLORMAPCOUNT, 0);
  EXPECT_EQ(p.TIFF_DOCUMENTNAME, "") << "the last file's information is gone";
  TLKBitmap& b = *io.GetLKBitmap();
  TLKBitmap& a = *b.GetAlphaChannel();
  const TRGB blue{255, 0, 0}, ground{50, 100, 200};
  struct Point {
    Integer X, Y;
    bool Ink;
  };
  for (const Point& q : {Point{6, 6, true}, Point{25, 20, true}, Point{5, 9, true}, Point{28, 15, true},
                         Point{25, 6, false}, Point{6, 20, false}, Point{2, 2, false}, Point{35, 27, false},
                         Point{30, 5, false}, Point{31, 5, false}, Point{33, 5, false}, Point{15, 25, false}}) {
    EXPECT_EQ(MetaAt(b, q.X, q.Y), q.Ink ? blue : ground) << q.X << "," << q.Y;
    EXPECT_EQ(static_cast<Byte*>(a.GetScanLine(q.Y))[q.X], q.Ink ? 255 : 0) << q.X << "," << q.Y;
  }
  io.ImportMetafile(file, -1, -1, false);
  EXPECT_FALSE(b.GetHasAlphaChannel());
}

// Pictures one pixel wide or high are drawn (the part the records change
// is then one pixel across); a drawing against the picture's left edge
// leaves every pixel right of it with the ground, transparent.
TEST_F(Metafile, ThinPicturesAndDrawingsAtTheEdgeAreDrawn) {
  const String file = dir.File("edge.emf");
  const TRGB blue{255, 0, 0}, ground{50, 100, 200};
  struct Row {
    int W, H;
    Cardinal Left, Top, Right, Bottom;
    TPoint Ink;
  };
  for (const Row& r : {Row{1, 30, 0, 0, 2, 31, {0, 15}}, Row{30, 1, 0, 0, 31, 2, {15, 0}},
                       Row{40, 30, 0, 5, 10, 25, {5, 15}}}) {
    SCOPED_TRACE(std::to_string(r.W) + " x " + std::to_string(r.H));
    WriteAll(file, FilledEmf(mfkit::Rgb(0, 0, 255), {{r.Left, r.Top, r.Right, r.Bottom}}, r.W, r.H));
    io.SetReBackground(0x003264C8);
    io.ImportMetafile(file, -1, -1, true);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    TLKBitmap& b = *io.GetLKBitmap();
    TLKBitmap& a = *b.GetAlphaChannel();
    ASSERT_EQ(b.GetWidth(), r.W);
    EXPECT_EQ(MetaAt(b, r.Ink.X, r.Ink.Y), blue);
    EXPECT_EQ(static_cast<Byte*>(a.GetScanLine(r.Ink.Y))[r.Ink.X], 255);
    for (Integer x = Integer(r.Right) + 2; x < r.W; ++x) {
      EXPECT_EQ(MetaAt(b, x, r.Ink.Y), ground) << x;
      EXPECT_EQ(static_cast<Byte*>(a.GetScanLine(r.Ink.Y))[x], 0) << x;
    }
  }
}

// A parameter read of a metafile describes it and leaves the picture.
TEST_F(Metafile, AParameterReadLeavesThePicture) {
  const String file = dir.File("r.emf");
  WriteAll(file, MetaEmf());
  TLKBitmap& b = *io.GetLKBitmap();
  b.Allocate(5, 4, lk24RGB);
  for (Integer y = 0; y < 4; ++y) std::memset(b.GetScanLine(y), 7, 15);
  io.ParamsFromFile(file);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftEMF);
  EXPECT_EQ(io.GetIOParams()->WIDTH, 40);
  EXPECT_EQ(io.GetIOParams()->HEIGHT, 30);
  ASSERT_EQ(b.GetWidth(), 5);
  ASSERT_EQ(b.GetHeight(), 4);
  EXPECT_EQ(MetaAt(b, 4, 3), (TRGB{7, 7, 7}));
}

// A drawing of more than a few MiB comes out whole: the playback buffer's
// pages are given back only behind the rows already made.
TEST_F(Metafile, LargeDrawingsComeOutWhole) {
  const String file = dir.File("large.emf");
  WriteAll(file, FilledEmf(mfkit::Rgb(0, 0, 255), {{0, 0, 700, 2200}}, 600, 2000));
  io.ImportMetafile(file, -1, -1, false);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  TLKBitmap& b = *io.GetLKBitmap();
  ASSERT_GE(b.GetWidth(), 599);
  ASSERT_GE(b.GetHeight(), 1999);
  Integer wrong = 0;
  for (Integer y = 0; y < b.GetHeight(); ++y)
    for (Integer x = 0; x < b.GetWidth(); ++x) wrong += !(MetaAt(b, x, y) == TRGB{255, 0, 0});
  EXPECT_EQ(wrong, 0);
}

// A metafile object drawn into an attached view's picture: no file name,
// the view shown at the default resolution.
TEST_F(Metafile, AnObjectDrawnIntoAView) {
  const String file = dir.File("r.emf");
  WriteAll(file, MetaEmf());
  TMetafile meta;
  ASSERT_TRUE(meta.LoadFromFile(file));
  iokit::StubView view(3, 2);
  view.DpiX = view.DpiY = 1;
  io.SetAttachedLumerak(&view);
  io.GetIOParams()->FILENAME = "before.png";
  io.ImportMetaFile(meta, -1, -1, false);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(view.Picture.GetWidth(), 40);
  EXPECT_EQ(io.GetIOParams()->FILENAME, "");
  EXPECT_EQ(view.DpiX, gDefaultDPIX);
  EXPECT_EQ(view.DpiY, gDefaultDPIY);
  EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "Update"), 1);
  io.SetAttachedLumerak(nullptr);
}

// A sliver drawn at its own size past the frame limit keeps a side of at
// least a pixel: it is a picture, not one without a size.
TEST_F(Metafile, SliversKeepAPixel) {
  const String file = dir.File("s.emf");
  for (const auto& [w, h] : {std::pair{1, 20000}, std::pair{20000, 1}}) {
    WriteAll(file, mfkit::Emf().Bytes(w, h));
    io.ImportMetafile(file, -1, -1, false);
    ASSERT_FALSE(io.GetAborted()) << w << "x" << h << ": " << io.GetAbortReason();
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), w == 1 ? 1 : LKMetafileFrameLimit());
    EXPECT_EQ(io.GetLKBitmap()->GetHeight(), h == 1 ? 1 : LKMetafileFrameLimit());
  }
}

// The metafile's rectangle spans (10, 5) to (30, 25): placed past the
// picture's edges, or before its left and top ones, or drawn at twice its
// size, the part inside the picture is drawn (and only that part is asked
// of the allocation gate) and the rest of the picture kept. A grey picture
// becomes a 24-bit one. A merge wholly beside the picture changes nothing;
// one whose size comes out 0, or that the gate refuses, fails.
TEST_F(Metafile, MergeDrawsOverPartOfThePicture) {
  const String file = dir.File("r.emf");
  WriteAll(file, MetaEmf());
  const TRGB red{0, 0, 255};
  struct Point {
    Integer X, Y;
    bool Red;
  };
  struct Row {
    Integer X, Y, W, H;
    TLKPixelFormat Format;
    Int64 AllocLimit;   // 0: the default
    Int64 Region;       // pixels of the picture under the metafile; -1: the merge fails
    std::vector<Point> Points;
  };
  const std::vector<Row> rows = {
      {30, 20, -1, -1, lk24RGB, 0, 20 * 20,
       {{45, 30, true}, {49, 39, true}, {10, 10, false}, {31, 21, false}, {30, 30, false}, {5, 30, false}}},
      {-12, -7, -1, -1, lk24RGB, 0, 28 * 23,
       {{0, 0, true}, {17, 17, true}, {20, 5, false}, {5, 20, false}, {30, 30, false}}},
      {-12, 20, -1, -1, lk8g, 0, 28 * 20, {{0, 27, true}, {17, 37, true}, {0, 19, false}, {0, 22, false}, {20, 30, false}}},
      {20, -20, -1, -1, lk24RGB, 0, 30 * 10, {{35, 0, true}, {35, 3, true}, {25, 3, false}, {35, 12, false}}},
      {0, 0, 80, 60, lk24RGB, 0, 50 * 40, {{25, 15, true}, {45, 35, true}, {16, 15, false}, {25, 8, false}}},
      {50, 10, -1, -1, lk24RGB, 0, 0, {{45, 30, false}}},
      {10, 40, -1, -1, lk24RGB, 0, 0, {{20, 35, false}}},
      {0, 0, 1, -1, lk24RGB, 0, -1, {{20, 10, false}}},
      {0, 15, 50, 1, lk24RGB, 0, 50 * 1, {{25, 15, true}, {5, 15, false}, {25, 14, false}, {25, 16, false}}},
      {25, 0, 1, 40, lk24RGB, 0, 1 * 40, {{25, 20, true}, {25, 2, false}, {24, 20, false}, {26, 20, false}}},
      {30, 20, -1, -1, lk24RGB, 100, -1, {{45, 30, false}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.X) + "," + std::to_string(r.Y) + " at " + std::to_string(r.W) + "x" +
                 std::to_string(r.H));
    iokit::StubView view(50, 40);
    io.SetAttachedLumerak(&view);
    TLKBitmap* b = io.GetLKBitmap();
    b->Allocate(50, 40, r.Format);
    // Every pixel its own colour (no red), so that one taken from its
    // neighbour shows.
    for (Integer y = 0; y < 40; ++y)
      for (Integer i = 0; i < b->GetRowLen(); ++i) static_cast<Byte*>(b->GetScanLine(y))[i] = Byte(i + 2 * y);
    auto before = [&](Integer X, Integer Y) {
      return r.Format == lk8g ? TRGB{Byte(X + 2 * Y), Byte(X + 2 * Y), Byte(X + 2 * Y)}
                              : TRGB{Byte(3 * X + 2 * Y), Byte(3 * X + 1 + 2 * Y), Byte(3 * X + 2 + 2 * Y)};
    };
    io.GetIOParams()->FILETYPE = lkftPNG;
    io.SetAbortedWith("left from before");
    Recorder rec(io);
    LKSetAllocationLimit(r.AllocLimit);
    const Int64 allowed = LKAllowedBytes();
    io.MergeMetafile(file, r.X, r.Y, r.W, r.H);
    const Int64 asked = LKAllowedBytes() - allowed;
    LKSetAllocationLimit(0);
    EXPECT_EQ(io.GetAborted(), r.Region < 0) << io.GetAbortReason();
    EXPECT_EQ(rec.Finishes, 1);
    if (r.Region >= 0) {
      EXPECT_EQ(asked, r.Region * 4);
      EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "Update"), 1);
    }
    if (r.Region > 0) ASSERT_EQ(b->GetPixelFormat(), lk24RGB);
    EXPECT_EQ(b->GetWidth(), 50);
    EXPECT_EQ(b->GetHeight(), 40);
    if (b->GetPixelFormat() == lk24RGB)
      for (const Point& p : r.Points) EXPECT_EQ(MetaAt(*b, p.X, p.Y), p.Red ? red : before(p.X, p.Y)) << p.X << "," << p.Y;
    EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftPNG);
    io.OnProgress = nullptr;
    io.OnFinishWork = nullptr;
    io.SetAttachedLumerak(nullptr);
  }
  // A size of 0 asked for merges nothing and is no failure: the picture is
  // not even converted, and the merge finishes.
  for (const auto& [w, h] : {std::pair{0, -1}, std::pair{-1, 0}, std::pair{0, 0}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    TLKBitmap* b = io.GetLKBitmap();
    b->Allocate(50, 40, lk8g);
    io.SetAbortedWith("left from before");
    Recorder rec(io);
    io.MergeMetafile(file, 0, 0, w, h);
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_EQ(rec.Finishes, 1);
    EXPECT_EQ(b->GetPixelFormat(), lk8g);
    io.OnProgress = nullptr;
    io.OnFinishWork = nullptr;
  }
}

// Hostile files: refused with the flag, or drawn as far as they are whole;
// records that stop before the end record draw what came before them and
// set the flag.
TEST_F(Metafile, CutAndHostileRecords) {
  const std::string emf = MetaEmf(), wmf = MetaWmf();
  auto with32 = [](std::string s, size_t at, Cardinal v) {
    std::memcpy(&s[at], &v, 4);
    return s;
  };
  // The records of the enhanced one before its end record (20 bytes), and
  // records of its own.
  const std::string body = emf.substr(0, emf.size() - 20);
  auto record = [](Cardinal Type, Cardinal Size, size_t Bytes) {
    std::string r;
    MetaPut32(r, Type);
    MetaPut32(r, Size);
    return r + std::string(Bytes - 8, '\0');
  };
  struct Row {
    const char* Fault;
    std::string Bytes;
    bool Refused;
  };
  const std::vector<Row> rows = {
      {"not a metafile", "hello", true},
      {"a record of eight bytes", emf.substr(0, 88) + record(33, 8, 8) + emf.substr(88), false},
      {"an end record of eight bytes, the last of the file", body + record(14, 8, 8), false},
      // Records come in steps of four bytes: one that says otherwise ends
      // the walk, though an end record lies where it points.
      {"a size off the four-byte step", body + record(0x7777, 10, 10) + emf.substr(emf.size() - 20), true},
      {"header cut", emf.substr(0, 60), true},
      {"no size", with32(emf, 16, 0xFFFFFFFFu), true},  // right edge left of the left one
      {"a huge size", with32(with32(emf, 16, 0x7FFFFFFF), 20, 0x7FFFFFFF), true},
      {"a record past the end", with32(emf, 88 + 4, 0x7FFFFFF0), true},
      {"a record of size 0", with32(emf, 88 + 4, 0), true},
      {"a brush handle past every table", with32(emf, 88 + 8, 0xFFFFFFFF), false},
      {"records cut", emf.substr(0, emf.size() - 30), true},
      {"a wmf record past the end", with32(wmf, 40, 0x7FFFFFFF), true},
      {"a wmf polygon count past its record", wmf.substr(0, 40) + std::string("\x05\0\0\0\x24\x03\xff\x7f\0\0", 10) +
                                                     std::string("\x03\0\0\0\0\0", 6),
       false},
      {"a wmf polygon count past its record, no end record",
       wmf.substr(0, 40) + std::string("\x05\0\0\0\x24\x03\xff\x7f\0\0", 10), true},
  };
  for (const Row& r : rows) {
    const String file = dir.File("h.emf");
    WriteAll(file, r.Bytes);
    io.ImportMetafile(file, -1, -1, true);
    EXPECT_EQ(io.GetAborted(), r.Refused) << r.Fault << ": " << io.GetAbortReason();
  }
}

// Bitmaps stored as JPEG or PNG files inside an enhanced metafile are
// decoded by the library's own codecs: copied, blended, and refused when
// they are not the size their header states.
TEST_F(Metafile, JpegAndPngBitmapsAreDrawn) {
  // A 16 x 16 picture: red left half, green right half; as PNG (written by
  // Qt, since our writer takes transparency from masks only) the bottom
  // half is clear.
  TLumerakIO w;
  TLKBitmap* b = w.GetLKBitmap();
  b->Allocate(16, 16, lk24RGB);
  QImage q(16, 16, QImage::Format_ARGB32);
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < 16; ++x) {
      static_cast<TRGB*>(b->GetScanLine(y))[x] = x < 8 ? TRGB{0, 0, 255} : TRGB{0, 255, 0};
      q.setPixel(x, y, qRgba(x < 8 ? 255 : 0, x < 8 ? 0 : 255, 0, y < 8 ? 255 : 0));
    }
  TMemoryStream ms;
  w.SaveToStream(&ms, lkftJPEG);
  const std::string jpeg(static_cast<const char*>(ms.GetMemory()), size_t(ms.GetSize()));
  QByteArray pngBytes;
  QBuffer buffer(&pngBytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(q.save(&buffer, "PNG"));
  const std::string png(pngBytes.constData(), size_t(pngBytes.size()));
  ASSERT_GT(png.size(), 8u);
  ASSERT_GT(jpeg.size(), 2u);
  // A PNG that says it is 5000 x 5000 behind a header of 16 x 16.
  std::string bigPng = png;
  bigPng.replace(16, 8, mfkit::Le32({0x88130000u, 0x88130000u}));
  auto scene = [](Cardinal Type, const std::string& Params) {
    mfkit::Emf e;
    e.Rec(Type, Params);
    return e.Bytes(40, 40);
  };
  auto stretch = [](const std::string& Dib) { return mfkit::EmfStretchDib(4, 4, 32, 32, Dib, 16, 16); };
  struct Row {
    const char* Name;
    std::string Bytes;
    TRGB Left, Right, BottomLeft;  // at (10, 10), (30, 10), (10, 30)
  };
  const TRGB red{0, 0, 255}, green{0, 255, 0}, white{255, 255, 255};
  const std::vector<Row> rows = {
      {"png", scene(81, stretch(mfkit::CodedDib(16, 16, true, png))), red, green, white},
      {"jpeg", scene(81, stretch(mfkit::CodedDib(16, 16, false, jpeg))), red, green, red},
      {"png, alpha-blended", scene(114, mfkit::EmfBlt(true, 4, 4, 32, 32, 255u << 16 | 1u << 24, 0, 0, 16, 16,
                                                       mfkit::CodedDib(16, 16, true, png))),
       red, green, white},
      {"png larger than its header", scene(81, stretch(mfkit::CodedDib(16, 16, true, bigPng))), white, white, white},
      {"jpeg cut short", scene(81, stretch(mfkit::CodedDib(16, 16, false, jpeg.substr(0, 40)))), white, white, white},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const String file = dir.File("p.emf");
    WriteAll(file, r.Bytes);
    io.SetReBackground(0x00FFFFFF);
    io.ImportMetafile(file, -1, -1, false);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    TLKBitmap& p = *io.GetLKBitmap();
    auto near = [](TRGB A, TRGB B) {
      return std::abs(A.r - B.r) <= 8 && std::abs(A.g - B.g) <= 8 && std::abs(A.b - B.b) <= 8;
    };
    EXPECT_TRUE(near(MetaAt(p, 10, 10), r.Left));
    EXPECT_TRUE(near(MetaAt(p, 30, 10), r.Right));
    EXPECT_TRUE(near(MetaAt(p, 10, 30), r.BottomLeft));
    EXPECT_EQ(MetaAt(p, 1, 1), white);
  }
}

}  // namespace

// A program's frame limit holds from a pixel up; 0 or less brings back the
// default.
TEST(MetafileFrameLimit, SetAndReset) {
  const Integer initial = LKMetafileFrameLimit();
  struct Row {
    Integer Set, Limit;
  };
  for (const Row& r : {Row{1, 1}, Row{100, 100}, Row{0, initial}, Row{-5, initial}}) {
    LKSetMetafileFrameLimit(r.Set);
    EXPECT_EQ(LKMetafileFrameLimit(), r.Limit) << r.Set;
  }
  LKSetMetafileFrameLimit(0);
}

// The part of a bitmap a blit decodes: the source cut to the bitmap on each
// side, rounded out to whole pixels, and sampled down only for a bitmap far
// larger than what it covers on the target.
TEST(MetafileBlit, ABlitDecodesThePartOfTheBitmapUnderItsSource) {
  struct {
    const char* Case;
    metafile::TDibSize Bitmap;
    metafile::TRectF Source;
    metafile::TSizeF OnTarget;
    metafile::TDibRect Part;
    int OutW, OutH;
    metafile::TRectF Mapped;
  } Rows[] = {
      {"inside, rounded out", {10, 8}, {2.5, 1.5, 4, 3}, {4, 3}, {2, 1, 5, 4}, 5, 4, {0.5, 0.5, 4, 3}},
      {"over the top left corner", {10, 8}, {-3, -2, 6, 5}, {6, 5}, {0, 0, 3, 3}, 3, 3, {-3, -2, 6, 5}},
      {"over the right side", {10, 8}, {6, 0, 6, 2}, {6, 2}, {6, 0, 4, 2}, 4, 2, {0, 0, 6, 2}},
      {"over the bottom side", {8, 10}, {0, 6, 2, 6}, {2, 6}, {0, 6, 2, 4}, 2, 4, {0, 0, 2, 6}},
      {"mirrored", {10, 8}, {6, 0, -4, 2}, {4, 2}, {2, 0, 4, 2}, 4, 2, {4, 0, -4, 2}},
      {"upside down", {10, 8}, {0, 6, 2, -4}, {2, 4}, {0, 2, 2, 4}, 2, 4, {0, 4, 2, -4}},
      {"half a pixel wide", {10, 8}, {2.25, 1, 0.5, 2}, {1, 2}, {2, 1, 1, 2}, 1, 2, {0.25, 0, 0.5, 2}},
      {"half a pixel high", {10, 8}, {1, 3.5, 2, 0.5}, {2, 1}, {1, 3, 2, 1}, 2, 1, {0, 0.5, 2, 0.5}},
      {"large, shown small", {2048, 1024}, {0, 0, 2048, 1024}, {100.5, 50.2}, {0, 0, 2048, 1024}, 101, 51,
       {0, 0, 101, 51}},
      {"large, shown at its size", {2048, 1024}, {0, 0, 2048, 1024}, {2048, 1024}, {0, 0, 2048, 1024}, 2048, 1024,
       {0, 0, 2048, 1024}},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Case);
    metafile::TDibWindow W;
    metafile::TRectF M;
    ASSERT_TRUE(metafile::BlitWindow(R.Bitmap, R.Source, R.OnTarget, W, M));
    EXPECT_EQ(W.Part.X, R.Part.X);
    EXPECT_EQ(W.Part.Y, R.Part.Y);
    EXPECT_EQ(W.Part.Width, R.Part.Width);
    EXPECT_EQ(W.Part.Height, R.Part.Height);
    EXPECT_EQ(W.OutW, R.OutW);
    EXPECT_EQ(W.OutH, R.OutH);
    EXPECT_DOUBLE_EQ(M.X, R.Mapped.X);
    EXPECT_DOUBLE_EQ(M.Y, R.Mapped.Y);
    EXPECT_DOUBLE_EQ(M.Width, R.Mapped.Width);
    EXPECT_DOUBLE_EQ(M.Height, R.Mapped.Height);
  }
  // A source with nothing on the bitmap decodes nothing.
  metafile::TDibWindow W;
  metafile::TRectF M;
  EXPECT_FALSE(metafile::BlitWindow({10, 8}, {12, 0, 4, 4}, {4, 4}, W, M));
  EXPECT_FALSE(metafile::BlitWindow({10, 8}, {0, -6, 4, 4}, {4, 4}, W, M));
}

// The bytes a packed bitmap's header and colour table take before its rows:
// the three masks of bit-field rows follow a header of 40 bytes only; a
// colour table holds what the header states when that is fewer than the
// depth allows, else the whole, and deeper rows carry the few colours
// stated (at most 256).
TEST(MetafileDib, TheHeaderAndColourTableSizeTheRowsStart) {
  auto info = [](Cardinal Size, int Bits, Cardinal Compression, Cardinal Used) {
    std::string s = mfkit::Le32({Size, 4, 4}) + mfkit::Le16({1, Bits}) + mfkit::Le32({Compression, 0, 0, 0, Used, 0});
    s.resize(Size, '\0');
    return s;
  };
  struct {
    const char* Case;
    std::string Info;
    size_t Size;
  } Rows[] = {
      {"8 bits, no colours stated", info(40, 8, 0, 0), 40 + 256 * 4},
      {"8 bits, three stated", info(40, 8, 0, 3), 40 + 3 * 4},
      {"4 bits, all sixteen stated", info(40, 4, 0, 16), 40 + 16 * 4},
      {"1 bit, no colours stated", info(40, 1, 0, 0), 40 + 2 * 4},
      {"1 bit, three stated", info(40, 1, 0, 3), 40 + 2 * 4},
      {"4 bits run-coded", info(40, 4, 2, 0), 40 + 16 * 4},
      {"24 bits, no colours", info(40, 24, 0, 0), 40},
      {"24 bits, five stated", info(40, 24, 0, 5), 40 + 5 * 4},
      {"24 bits, 256 stated", info(40, 24, 0, 256), 40 + 256 * 4},
      {"24 bits, 257 stated", info(40, 24, 0, 257), 40},
      {"16-bit fields", info(40, 16, 3, 0), 40 + 12},
      {"32-bit fields and two colours", info(40, 32, 3, 2), 40 + 12 + 2 * 4},
      {"16-bit fields in a larger header", info(56, 16, 3, 0), 56},
      {"core header, 8 bits", mfkit::Le32({12}) + mfkit::Le16({4, 4, 1, 8}), 12 + 256 * 3},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Case);
    EXPECT_EQ(metafile::DibInfoSize(reinterpret_cast<const Byte*>(R.Info.data()), R.Info.size()), R.Size);
  }
}

// Rows of 1 and 4 bits, stored either way up: each pixel takes its own bit
// (the first pixel in the high bit) or its own half byte (the first pixel
// in the high half) and the colour the table gives it.
TEST(MetafileDib, RowsOfOneAndFourBitsTakeEachPixelsOwnBits) {
  // Each entry of the table its own colour.
  auto colour = [](int I) { return Cardinal(0x10 * I) << 16 | Cardinal(0xF0 - 0x0E * I) << 8 | Cardinal(0x05 * I + 3); };
  for (const int bits : {1, 4})
    for (const bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (topDown ? " bits, top down" : " bits, bottom up"));
      constexpr int W = 11, H = 3;
      const int colours = 1 << bits;
      auto index = [&](int X, int Y) { return bits == 1 ? (X * 5 + Y * 3) % 7 % 2 : (X * 7 + Y * 5 + 1) % 16; };
      const int stride = (W * bits + 31) / 32 * 4;
      std::string info = mfkit::Le32({40, Cardinal(W), Cardinal(topDown ? -H : H)}) + mfkit::Le16({1, bits}) +
                         mfkit::Le32({0, Cardinal(stride * H), 0, 0, Cardinal(colours), 0});
      for (int i = 0; i < colours; ++i) mfkit::Put32(info, colour(i));
      std::string rows(size_t(stride * H), '\0');
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          char& b = rows[size_t((topDown ? y : H - 1 - y) * stride + x * bits / 8)];
          const int shift = bits == 1 ? 7 - x % 8 : x % 2 ? 0 : 4;
          b = char(Byte(b) | index(x, y) << shift);
        }
      const auto img = metafile::ReadDib(reinterpret_cast<const Byte*>(info.data()), info.size(),
                                         reinterpret_cast<const Byte*>(rows.data()), rows.size());
      ASSERT_EQ(img.Width, W);
      ASSERT_EQ(img.Height, H);
      int wrong = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (img.Row(y)[x] != (0xFF000000u | colour(index(x, y))) && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << img.Row(y)[x];
      EXPECT_EQ(wrong, 0);
    }
}
