// Metafile records played straight into 32-bit pixels: brush styles, the
// pattern brushes of both kinds, arcs of each kind, what a playback's
// bitmaps may cost on a target wider than high, and a whole-picture play
// reaching every edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "io/lkmetafile.h"
#include "tests/common/metafile_kit.h"

using namespace mfkit;

namespace metafile_records_test {

constexpr Cardinal kWhite = 0xFFFFFF, kRed = 0xFF0000;

// A metafile played whole onto white W x H pixels; colours as 0xRRGGBB.
struct Played {
  int W = 0, H = 0;
  bool Ok = false;
  String Error;
  std::vector<Cardinal> Px;
  Cardinal At(int X, int Y) const { return Px[size_t(Y) * size_t(W) + size_t(X)] & 0xFFFFFF; }
};

Played PlayInto(const std::string& Bytes, int W, int H) {
  Played p;
  p.W = W, p.H = H;
  p.Px.assign(size_t(W) * size_t(H), 0xFFFFFFFFu);
  TMetafile m;
  if (!m.LoadFromBytes(std::vector<Byte>(Bytes.begin(), Bytes.end()))) {
    ADD_FAILURE() << m.Error();
    return p;
  }
  p.Ok = m.Play32(p.Px.data(), W, H);
  p.Error = m.Error();
  return p;
}

// A 3 x 2 bitmap of six colours, each pixel's colour told by its place.
Cardinal Tile(int X, int Y) { return Cardinal(0x20 + 0x40 * X) << 16 | Cardinal(0x30 + 0x80 * Y) << 8 | 0x55; }

// COLORREF (red in the low byte) of a 0xRRGGBB colour.
Cardinal Ref(Cardinal C) { return Rgb(int(C >> 16), int(C >> 8 & 0xFF), int(C & 0xFF)); }

// Brushes of each style fill (or leave) a rectangle over the whole
// picture; a pattern brush of either kind repeats its bitmap from the
// picture's corner, each pixel where its place in the bitmap puts it.
TEST(MetafileRecords, BrushStylesAndPatternTiles) {
  const std::string dib = Dib(3, 2, [](int X, int Y) { return Ref(Tile(X, Y)); });
  auto emfBrush = [](Cardinal Style, Cardinal Hatch) {
    Emf e;
    e.Rec(39, {1, Style, Rgb(255, 0, 0), Hatch});
    e.Rec(37, {1});
    e.Rec(37, {0x80000008u});  // the null pen
    e.Rec(43, {0, 0, 30, 20});
    return e.Bytes(30, 20);
  };
  auto wmfBrush = [](Word Style) {
    Wmf w;
    w.Rec(0x020B, {0, 0});
    w.Rec(0x020C, {20, 30});
    w.Rec(0x02FC, Le16({Style}) + Le32({Rgb(255, 0, 0)}) + Le16({0}));
    w.Rec(0x012D, {0});
    w.Rec(0x02FA, {5, 0, 0, 0, 0});
    w.Rec(0x012D, {1});
    w.Rec(0x041B, {20, 30, 0, 0});
    return w.Bytes(30, 20);
  };
  auto emfPattern = [](const std::string& Dib) {
    Emf e;
    e.Rec(94, Le32({1, 0, 8 + 24, 40, 8 + 24 + 40, Cardinal(Dib.size() - 40)}) + Dib);
    e.Rec(37, {1});
    e.Rec(37, {0x80000008u});
    e.Rec(43, {0, 0, 30, 20});
    return e.Bytes(30, 20);
  };
  // The same six colours standing 2 wide and 3 high.
  const std::string tall = Dib(2, 3, [](int X, int Y) { return Ref(Tile(Y, X)); });
  Wmf pw;
  pw.Rec(0x020B, {0, 0});
  pw.Rec(0x020C, {20, 30});
  pw.Rec(0x0142, Le16({5, 0}) + dib);  // style, usage, the bitmap
  pw.Rec(0x012D, {0});
  pw.Rec(0x02FA, {5, 0, 0, 0, 0});
  pw.Rec(0x012D, {1});
  pw.Rec(0x041B, {20, 30, 0, 0});
  enum Fill { Solid, Hollow, Hatched, Pattern, TallPattern };
  struct Row {
    const char* Name;
    std::string Bytes;
    Fill Want;
  } rows[] = {
      {"emf solid", emfBrush(0, 0), Solid},
      {"emf hollow", emfBrush(1, 0), Hollow},
      {"emf hatched across", emfBrush(2, 0), Hatched},
      {"wmf solid", wmfBrush(0), Solid},
      {"wmf hollow", wmfBrush(1), Hollow},
      {"emf pattern", emfPattern(dib), Pattern},
      {"emf pattern, tall", emfPattern(tall), TallPattern},
      {"wmf pattern", pw.Bytes(30, 20), Pattern},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const Played p = PlayInto(r.Bytes, 30, 20);
    ASSERT_TRUE(p.Ok) << p.Error;
    int red = 0, white = 0, wrong = 0;
    for (int y = 1; y < 19; ++y)
      for (int x = 1; x < 29; ++x) {
        const Cardinal c = p.At(x, y);
        red += c == kRed, white += c == kWhite;
        if (r.Want == Pattern) wrong += c != Tile(x % 3, y % 2);
        if (r.Want == TallPattern) wrong += c != Tile(y % 3, x % 2);
      }
    switch (r.Want) {
      case Solid: EXPECT_EQ(red, 28 * 18); break;
      case Hollow: EXPECT_EQ(white, 28 * 18); break;
      case Hatched:
        EXPECT_GT(red, 0);
        EXPECT_GT(white, red);
        EXPECT_EQ(red + white, 28 * 18);
        break;
      case Pattern:
      case TallPattern: EXPECT_EQ(wrong, 0); break;
    }
  }
}

// Arcs of each kind over a red brush and a black pen, in the box (0, 0) -
// (40, 40) from its right (40, 20) to its top (20, 0): an arc and an
// arc-to are outlines, a chord fills the segment its string cuts off, a
// pie the whole quarter; an arc-to alone draws a line from the current
// position to its start and leaves that position at its end.
TEST(MetafileRecords, EachArcRecordDrawsItsKind) {
  struct Row {
    const char* Name;
    Cardinal Type;
    Cardinal Quarter, Segment;  // at (25, 15), inside the string, and (32, 8), outside it
  } rows[] = {
      {"arc", 45, kWhite, kWhite},
      {"chord", 46, kWhite, kRed},
      {"pie", 47, kRed, kRed},
      {"arc-to", 55, kWhite, kWhite},
  };
  auto inked = [](const Played& P, int X0, int X1, int Y0, int Y1) {
    for (int y = Y0; y <= Y1; ++y)
      for (int x = X0; x <= X1; ++x)
        if (P.At(x, y) == 0) return true;
    return false;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Emf e;
    e.Rec(39, {1, 0, Rgb(255, 0, 0), 0});
    e.Rec(37, {1});
    e.Rec(38, {2, 0, 1, 0, 0});  // a black pen a pixel wide
    e.Rec(37, {2});
    e.Rec(27, {0, 45});  // the current position
    e.Rec(r.Type, {0, 0, 40, 40, 40, 20, 20, 0});
    e.Rec(54, {49, 0});
    const Played p = PlayInto(e.Bytes(50, 50), 50, 50);
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_EQ(p.At(25, 15), r.Quarter);
    EXPECT_EQ(p.At(32, 8), r.Segment);
    const bool to = r.Type == 55;
    // The lead from (0, 45) to the start passes (20, 32.5).
    EXPECT_EQ(inked(p, 19, 21, 31, 34), to);
    // The last line runs from the arc's end along the top, or else from
    // (0, 45), passing (35, 12.9).
    EXPECT_EQ(inked(p, 30, 40, 0, 0), to);
    EXPECT_EQ(inked(p, 34, 36, 12, 14), !to);
  }
}

// A run-coded bitmap of W x H whose rows end at once: every pixel green.
std::string GreenRunDib(int W, int H) {
  return Le32({40, Cardinal(W), Cardinal(H)}) + Le16({1, 8}) + Le32({1, 2, 0, 0, 1, 0}) + Le32({0x00C000}) +
         std::string("\0\1", 2);
}

// The bitmaps of a playback may cost eight pixels for each of the target's
// (at least 2^23): on a target of 2000 x 600 that is 9.6 million, which
// nine bitmaps of a million pixels stay within and ten pass; on 40 x 30 it
// is 2^23, which eight stay within and nine pass. A bitmap of more than
// 2^20 pixels is sampled down to what it covers, and costs only that.
TEST(MetafileRecords, BitmapsMayCostEightPixelsForEachOfTheTarget) {
  const struct Row {
    int Side, Blits, TargetW, TargetH;  // bitmaps of Side x 1000
    bool Ok;
  } rows[] = {
      {1000, 9, 2000, 600, true}, {1000, 10, 2000, 600, false}, {1000, 8, 40, 30, true},
      {1000, 9, 40, 30, false},   {1500, 6, 40, 30, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Blits << " of " << r.Side << " x 1000 on " << r.TargetW << " x "
                                    << r.TargetH);
    Emf e;
    for (int i = 0; i < r.Blits; ++i)
      e.Rec(81, EmfStretchDib(4 * i, 0, 4, 4, GreenRunDib(r.Side, 1000), r.Side, 1000));
    const Played p = PlayInto(e.Bytes(40, 30), r.TargetW, r.TargetH);
    EXPECT_EQ(p.Ok, r.Ok) << p.Error;
    if (r.Ok) EXPECT_EQ(p.At(1, 1), 0x00C000u);
  }
}

// A bitmap may be 2^20 pixels wide or high and hold 2^26 pixels; one a
// pixel past either draws nothing.
TEST(MetafileRecords, BitmapsHaveALargestSideAndPixelCount) {
  const struct Row {
    int W, H;
    bool Drawn;
  } rows[] = {
      {1 << 20, 1, true}, {(1 << 20) + 1, 1, false}, {1, 1 << 20, true}, {1, (1 << 20) + 1, false},
      {8192, 8192, true}, {8192, 8193, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.W << " x " << r.H);
    Emf e;
    e.Rec(81, EmfStretchDib(0, 0, 8, 8, GreenRunDib(r.W, r.H), r.W, r.H));
    const Played p = PlayInto(e.Bytes(40, 30), 40, 30);
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_EQ(p.At(2, 2), r.Drawn ? 0x00C000u : kWhite);
  }
}

// A play of the whole picture draws its every edge, at the target's size:
// a rectangle over the top half of 40 x 30 reaches both top corners and
// ends half way down.
TEST(MetafileRecords, AWholePlayReachesEveryEdge) {
  Emf e;
  e.Rec(39, {1, 0, Rgb(255, 0, 0), 0});
  e.Rec(37, {1});
  e.Rec(37, {0x80000008u});
  e.Rec(43, {0, 0, 40, 15});
  const Played p = PlayInto(e.Bytes(40, 30), 40, 30);
  ASSERT_TRUE(p.Ok) << p.Error;
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 14}, {39, 14}}) EXPECT_EQ(p.At(x, y), kRed) << x << "," << y;
  for (auto [x, y] : {std::pair{0, 16}, {39, 16}, {0, 29}, {39, 29}}) EXPECT_EQ(p.At(x, y), kWhite) << x << "," << y;
}

// An alpha-blended bitmap of 32-bit rows takes each channel from its own
// byte, premultiplied: an opaque pixel shows its colour, a half-clear one
// its colour plus what the white under it keeps.
TEST(MetafileRecords, AlphaBlendedRowsKeepEachChannel) {
  const Cardinal opaque = 0xFF2080C0u, half = 0x80402010u;  // alpha, red, green, blue
  const std::string dib = Dib32(2, 1, [&](int X, int) { return X == 0 ? opaque : half; });
  Emf e;
  e.Rec(114, EmfBlt(true, 0, 0, 20, 10, 255u << 16 | 1u << 24, 0, 0, 2, 1, dib));
  const Played p = PlayInto(e.Bytes(20, 10), 20, 10);
  ASSERT_TRUE(p.Ok) << p.Error;
  auto near = [](Cardinal A, Cardinal B) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int(A >> s & 0xFF) - int(B >> s & 0xFF)) > 2) return false;
    return true;
  };
  EXPECT_TRUE(near(p.At(4, 5), 0x2080C0)) << std::hex << p.At(4, 5);
  EXPECT_TRUE(near(p.At(15, 5), 0xBF9F8F)) << std::hex << p.At(15, 5);
}

// A stand-in for the picture decoder: "PNG", then the width and height as
// two 16-bit numbers; the picture has red, green, blue and black quarters
// (top left, top right, bottom left, bottom right).
bool QuarterDecoder(const Byte* Data, size_t Len, bool, Int64 MaxPixels, Integer& W, Integer& H,
                    std::vector<Byte>& Px) {
  if (Len < 7 || std::string(reinterpret_cast<const char*>(Data), 3) != "PNG") return false;
  W = Data[3] | Data[4] << 8, H = Data[5] | Data[6] << 8;
  if (Int64(W) * H > MaxPixels) return false;
  Px.assign(size_t(W) * size_t(H) * 4, 0);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      Byte* p = Px.data() + (size_t(y) * size_t(W) + size_t(x)) * 4;  // blue, green, red, alpha
      const bool right = x >= W / 2, bottom = y >= H / 2;
      p[0] = bottom && !right ? 255 : 0;
      p[1] = !bottom && right ? 255 : 0;
      p[2] = !bottom && !right ? 255 : 0;
      p[3] = 255;
    }
  return true;
}

// A coded bitmap is decoded whole, then the window its blit shows is taken
// from it: a part below its top, and large ones sampled down across, down
// or both, each show their own quarters.
TEST(MetafileRecords, CodedBitmapsShowTheWindowTheirBlitAsks) {
  const TMetafilePictureDecoder before = MetafilePictureDecoder();
  SetMetafilePictureDecoder(&QuarterDecoder);
  auto coded = [](int W, int H) {
    return CodedDib(W, H, true, "PNG" + Le16({W, H}));
  };
  // STRETCHDIBITS of the bitmap's part (Sx, Sy, Sw, Sh), counted from its
  // bottom row, into (0, 0, Cx, Cy).
  auto blit = [](const std::string& Dib, int Sx, int Sy, int Sw, int Sh, int Cx, int Cy) {
    Emf e;
    e.Rec(81, Le32({0, 0, 0, 0, 0, 0, Cardinal(Sx), Cardinal(Sy), Cardinal(Sw), Cardinal(Sh), 80, 40, 120,
                    Cardinal(Dib.size() - 40), 0, 0x00CC0020, Cardinal(Cx), Cardinal(Cy)}) +
                  Dib);
    return e.Bytes(520, 520);
  };
  struct Row {
    const char* Name;
    std::string Bytes;
    int Cx, Cy;               // the size drawn
    bool TopHalf, BottomHalf;  // which halves of the bitmap show
  } rows[] = {
      {"the bottom half of a small one", blit(coded(16, 16), 0, 0, 16, 8, 40, 40), 40, 40, false, true},
      {"wide, shown narrow", blit(coded(4096, 512), 0, 0, 4096, 512, 40, 512), 40, 512, true, true},
      {"wide, shown square", blit(coded(4096, 512), 0, 0, 4096, 512, 512, 512), 512, 512, true, true},
      {"tall, shown short", blit(coded(512, 4096), 0, 0, 512, 4096, 512, 40), 512, 40, true, true},
      {"tall, shown square", blit(coded(512, 4096), 0, 0, 512, 4096, 512, 512), 512, 512, true, true},
  };
  constexpr Cardinal kGreen = 0x00FF00, kBlue = 0x0000FF;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const Played p = PlayInto(r.Bytes, 520, 520);
    ASSERT_TRUE(p.Ok) << p.Error;
    // Each quarter of what is drawn, at its middle.
    const int qx = r.Cx / 4, qy = r.Cy / 4;
    const Cardinal left = r.TopHalf ? kRed : kBlue, right = r.TopHalf ? kGreen : 0;
    EXPECT_EQ(p.At(qx, qy), left);
    EXPECT_EQ(p.At(3 * qx, qy), right);
    EXPECT_EQ(p.At(qx, 3 * qy), r.BottomHalf && r.TopHalf ? kBlue : left);
    EXPECT_EQ(p.At(3 * qx, 3 * qy), r.BottomHalf && r.TopHalf ? 0u : right);
  }
  SetMetafilePictureDecoder(before);
}

// Records that make brush 1, red, current and the pen null.
void RedBrushNoPen(Emf& E) {
  E.Rec(39, {1, 0, Rgb(255, 0, 0), 0});
  E.Rec(37, {1});
  E.Rec(37, {0x80000008u});
}

// Whether any pixel of the box (X0, Y0) - (X1, Y1) is black.
bool Inked(const Played& P, int X0, int Y0, int X1, int Y1) {
  for (int y = Y0; y <= Y1; ++y)
    for (int x = X0; x <= X1; ++x)
      if (P.At(x, y) == 0) return true;
  return false;
}

// The bits of a float as a record stores them.
Cardinal FloatBits(float F) {
  Cardinal c;
  std::memcpy(&c, &F, sizeof c);
  return c;
}

// An angle arc draws a line from the current position to where the arc
// starts, then the arc counterclockwise from its start angle over its
// sweep, and leaves the position at the arc's end; a record too short for
// all five values draws nothing.
TEST(MetafileRecords, AnAngleArcLeadsToItsStartAndSweepsItsAngle) {
  using Box = std::array<int, 4>;  // X0, Y0, X1, Y1
  struct Row {
    const char* Name;
    std::string Params;
    std::vector<Box> Inked, Blank;
  } rows[] = {
      // Centre (30, 30), radius 20, from 30 degrees over 120: from (47.3, 20)
      // over the top (30, 10) to (12.7, 20).
      {"from 30 degrees over 120",
       Le32({30, 30, 20, FloatBits(30), FloatBits(120)}),
       {{24, 36, 26, 38}, {29, 9, 31, 11}, {39, 12, 41, 14}, {19, 12, 21, 14}, {6, 10, 8, 12}},
       {{29, 49, 31, 51}, {49, 29, 51, 31}, {9, 29, 11, 31}, {44, 44, 46, 46}}},
      // From (50, 30) over a quarter to (30, 10).
      {"from 0 degrees over 90",
       Le32({30, 30, 20, 0, FloatBits(90)}),
       {{25, 41, 27, 43}, {43, 15, 45, 17}, {29, 9, 31, 11}, {15, 5, 17, 7}},
       {{19, 14, 21, 16}, {9, 29, 11, 31}, {29, 49, 31, 51}}},
      {"too short", Le32({10, 10, 40, 40}), {}, {{9, 24, 11, 26}, {24, 9, 26, 11}, {39, 24, 41, 26}, {24, 39, 26, 41}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Emf e;
    e.Rec(38, {2, 0, 1, 0, 0});  // a black pen a pixel wide
    e.Rec(37, {2});
    e.Rec(27, {2, 55});
    e.Rec(41, r.Params);
    e.Rec(54, {2, 2});
    const Played p = PlayInto(e.Bytes(60, 60), 60, 60);
    ASSERT_TRUE(p.Ok) << p.Error;
    for (const Box& b : r.Inked) EXPECT_TRUE(Inked(p, b[0], b[1], b[2], b[3])) << b[0] << "," << b[1];
    for (const Box& b : r.Blank) EXPECT_FALSE(Inked(p, b[0], b[1], b[2], b[3])) << b[0] << "," << b[1];
  }
}

// A play into part of the target needs pixels and a part of some size
// within the target; any other is refused and leaves the pixels alone.
TEST(MetafileRecords, APartOutsideTheTargetIsRefused) {
  Emf e;
  RedBrushNoPen(e);
  e.Rec(43, {0, 0, 8, 6});
  const std::string bytes = e.Bytes(8, 6);
  TMetafile m;
  ASSERT_TRUE(m.LoadFromBytes(std::vector<Byte>(bytes.begin(), bytes.end()))) << m.Error();
  struct Row {
    const char* Name;
    TRect Part;
    bool Ok;
  } rows[] = {
      {"the whole", {0, 0, 8, 6}, true},
      {"the bottom right pixel", {7, 5, 8, 6}, true},
      {"left of the target", {-1, 0, 4, 6}, false},
      {"above the target", {0, -1, 8, 3}, false},
      {"no width", {3, 0, 3, 6}, false},
      {"no height", {0, 2, 8, 2}, false},
      {"right and left swapped", {5, 0, 3, 6}, false},
      {"top and bottom swapped", {0, 4, 8, 2}, false},
      {"past the right side", {4, 0, 9, 6}, false},
      {"past the bottom", {0, 3, 8, 7}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    std::vector<Cardinal> px(64 * 64, 0x12345678u);  // room for more than any part
    EXPECT_EQ(m.Play32(px.data(), 8, 6, r.Part), r.Ok) << m.Error();
    const size_t area = size_t(r.Part.Width()) * size_t(r.Part.Height());
    if (r.Ok) {
      EXPECT_EQ(std::count(px.begin(), px.begin() + std::ptrdiff_t(area), 0x12345678u), 0);
      EXPECT_EQ(px[0] & 0xFFFFFF, kRed);
    } else {
      EXPECT_EQ(std::count(px.begin(), px.end(), 0x12345678u), std::ptrdiff_t(px.size()));
    }
  }
  std::vector<Cardinal> px(48);
  EXPECT_FALSE(m.Play32(nullptr, 8, 6, TRect{0, 0, 8, 6}));
  EXPECT_TRUE(m.Play32(px.data(), 8, 6, TRect{0, 0, 8, 6})) << m.Error();
}

// A 16-bit pattern fill covers its x, y, width and height with the brush.
TEST(MetafileRecords, A16BitPatternFillCoversItsRectangle) {
  Wmf w;
  w.Rec(0x020B, {0, 0});
  w.Rec(0x020C, {20, 30});
  w.Rec(0x02FC, Le16({0}) + Le32({Rgb(255, 0, 0)}) + Le16({0}));
  w.Rec(0x012D, {0});
  w.Rec(0x061D, {0x0021, 0x00F0, 6, 10, 4, 5});  // PATCOPY; height 6, width 10 at (5, 4)
  const Played p = PlayInto(w.Bytes(30, 20), 30, 20);
  ASSERT_TRUE(p.Ok) << p.Error;
  for (auto [x, y] : {std::pair{5, 4}, {14, 4}, {5, 9}, {14, 9}}) EXPECT_EQ(p.At(x, y), kRed) << x << "," << y;
  for (auto [x, y] : {std::pair{4, 6}, {15, 6}, {10, 3}, {10, 10}}) EXPECT_EQ(p.At(x, y), kWhite) << x << "," << y;
}

// The 16-bit bitmap records that count their source's rows from the
// bitmap's bottom show the part of the rows they name: rows 1 to 3 from
// the bottom of six are rows 2 to 4 from its top.
TEST(MetafileRecords, SourcesCountedFromTheBottomRowShowTheirPart) {
  // Each of 4 x 6 pixels a colour of its own.
  auto colour = [](int X, int Y) { return Cardinal(0x10 + 0x30 * X) << 16 | Cardinal(0x10 + 0x28 * Y) << 8 | 0x55; };
  const std::string dib = Dib(4, 6, [&](int X, int Y) { return Ref(colour(X, Y)); });
  auto file = [&](Word Fn, std::initializer_list<int> Params) {
    Wmf w;
    w.Rec(0x020B, {0, 0});
    w.Rec(0x020C, {3, 2});
    w.Rec(Fn, Le16(Params) + dib);
    return w.Bytes(2, 3);
  };
  struct Row {
    const char* Name;
    std::string Bytes;
  } rows[] = {
      // STRETCHDIB: operation, usage, source height, width, y, x, then the
      // size and place drawn; rows 1 to 3 from the bottom, columns 0 and 1.
      {"stretched", file(0x0F43, {0x0020, 0x00CC, 0, 3, 2, 1, 0, 3, 2, 0, 0})},
      // SETDIBTODEV: usage, scans, first scan, source y, x, height, width,
      // y, x: the same part at its own size. The picture is 2 x 3 units,
      // each shown as 10 x 10 pixels.
      {"at its size", file(0x0D33, {0, 6, 0, 1, 0, 3, 2, 0, 0})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const Played p = PlayInto(r.Bytes, 20, 30);
    ASSERT_TRUE(p.Ok) << p.Error;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(p.At(10 * x + 5, 10 * y + 5), colour(x, y + 2)) << x << "," << y;
  }
}

// A comment draws nothing, whatever its bytes would read as; one of EMF+
// drawing, even of its identifier alone, makes a page its plain records
// leave blank a failure, while a private comment on a blank page does not.
TEST(MetafileRecords, CommentsDrawNothingAndOnlyEmfPlusOnesAskForDrawing) {
  constexpr Cardinal kEmfPlus = 0x2B464D45u;
  struct Row {
    const char* Name;
    std::string Params;
    bool Ok;
  } rows[] = {
      {"EMF+, its identifier alone", Le32({4, kEmfPlus}), false},
      {"private", Le32({4, 0x12345678u}), true},
      // Read as a curve's record: bounds, four points across the page.
      {"private, shaped like a curve", Le32({48, 0, 0, 0, 4, 0, 0, 39, 29, 0, 29, 39, 0}), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Emf e;
    e.Rec(70, r.Params);
    Played p;
    p.W = 40, p.H = 30;
    p.Px.assign(40 * 30, 0xFFFFFFFFu);
    TMetafile m;
    const std::string bytes = e.Bytes(40, 30);
    ASSERT_TRUE(m.LoadFromBytes(std::vector<Byte>(bytes.begin(), bytes.end()))) << m.Error();
    EXPECT_EQ(m.Play32(p.Px.data(), 40, 30), r.Ok) << m.Error();
    EXPECT_EQ(std::count(p.Px.begin(), p.Px.end(), 0xFFFFFFFFu), 40 * 30);
  }
}

// A curve of 16-bit points draws as the same curve of 32-bit points: four
// points on one line, from (0, 0) to (40, 30).
TEST(MetafileRecords, CurvesOfEitherPointSizeDrawTheSame) {
  for (const Cardinal type : {2u, 85u}) {
    SCOPED_TRACE(type);
    const bool short16 = type == 85;
    std::string params = Le32({0, 0, 40, 30, 4});
    for (auto [x, y] : {std::pair{0, 0}, {12, 9}, {28, 21}, {40, 30}})
      params += short16 ? Le16({x, y}) : Le32({Cardinal(x), Cardinal(y)});
    Emf e;
    e.Rec(38, {2, 0, 1, 0, 0});
    e.Rec(37, {2});
    e.Rec(type, params);
    const Played p = PlayInto(e.Bytes(40, 30), 40, 30);
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_TRUE(Inked(p, 19, 14, 21, 16));
    EXPECT_TRUE(Inked(p, 31, 23, 33, 25));
    EXPECT_FALSE(Inked(p, 18, 4, 22, 8));
  }
}

// Pens keep their stated width (in the picture's units, here 4 pixels
// each) unless cosmetic, which are a pixel wide whatever they state; a
// hatched brush keeps its hatch and fills between its lines with the
// background colour set.
TEST(MetafileRecords, PenWidthsHatchesAndTheBackgroundColour) {
  auto scaled = [] {
    Emf e;
    e.Rec(17, {8});  // units stretched: 15 across 60 pixels
    e.Rec(9, {15, 15});
    e.Rec(11, {60, 60});
    return e;
  };
  // A line across at y = 7 units (28 pixels) in a pen made by Pen.
  auto line = [&](Cardinal Type, const std::string& Pen) {
    Emf e = scaled();
    e.Rec(Type, Pen);
    e.Rec(37, {2});
    e.Rec(27, {1, 7});
    e.Rec(54, {14, 7});
    return PlayInto(e.Bytes(60, 60), 60, 60);
  };
  struct PenRow {
    const char* Name;
    Cardinal Type;
    std::string Pen;
    bool At25, At26;  // inked 3 and 2 pixels above the line's middle
  } pens[] = {
      {"a pen 2 units wide", 38, Le32({2, 0, 2, 0, 0}), true, true},
      {"a pen a unit wide", 38, Le32({2, 0, 1, 0, 0}), false, true},
      // handle, bitmap (none), style, width, brush style, colour, hatch
      {"an extended pen 2 units wide", 95, Le32({2, 0, 0, 0, 0, 0x10000, 2, 0, 0, 0}), true, true},
      {"a cosmetic pen stating 2", 95, Le32({2, 0, 0, 0, 0, 0, 2, 0, 0, 0}), false, false},
  };
  for (const PenRow& r : pens) {
    SCOPED_TRACE(r.Name);
    const Played p = line(r.Type, r.Pen);
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_TRUE(Inked(p, 30, 27, 30, 29));
    EXPECT_EQ(Inked(p, 30, 25, 30, 25), r.At25);  // 2 units: rows 24 to 31
    EXPECT_EQ(Inked(p, 30, 26, 30, 26), r.At26);  // 1 unit: rows 26 to 29
    EXPECT_FALSE(Inked(p, 30, 20, 30, 22));
  }
  // Upright red lines on green.
  Emf e = scaled();
  e.Rec(18, {2});
  e.Rec(25, {Rgb(0, 255, 0)});
  e.Rec(39, {1, 2, Rgb(255, 0, 0), 1});
  e.Rec(37, {1});
  e.Rec(37, {0x80000008u});
  e.Rec(43, {0, 0, 15, 15});
  const Played p = PlayInto(e.Bytes(60, 60), 60, 60);
  ASSERT_TRUE(p.Ok) << p.Error;
  int red = 0, green = 0, redColumns = 0;
  for (int x = 1; x < 59; ++x) {
    int inColumn = 0;
    for (int y = 1; y < 59; ++y) {
      const Cardinal c = p.At(x, y);
      red += c == kRed, green += c == 0x00FF00, inColumn += c == kRed;
    }
    redColumns += inColumn == 58;
  }
  EXPECT_EQ(red + green, 58 * 58);
  EXPECT_GT(green, red);
  EXPECT_GT(redColumns, 0);
  EXPECT_EQ(red, 58 * redColumns);
}

// Path records: a stroke draws the outline alone, a fill the inside alone,
// a widened path fills the band the pen would draw, and an aborted path
// leaves nothing to fill.
TEST(MetafileRecords, PathsAreStrokedFilledWidenedOrAborted) {
  struct Row {
    const char* Name;
    std::vector<Cardinal> After;  // records after the path is ended
    Cardinal Edge, Inside;        // at (10, 20) on the left side, and (30, 20)
  } rows[] = {
      {"stroked", {64}, 0, kWhite},
      {"filled", {62}, kRed, kRed},
      {"stroked and filled", {63}, 0, kRed},
      {"widened, then filled", {66, 62}, kRed, kWhite},
      {"aborted, then filled", {68, 62}, kWhite, kWhite},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Emf e;
    e.Rec(39, {1, 0, Rgb(255, 0, 0), 0});
    e.Rec(37, {1});
    e.Rec(38, {2, 0, 6, 0, 0});  // black, 6 wide
    e.Rec(37, {2});
    e.Rec(59, std::string());
    e.Rec(43, {10, 10, 50, 30});
    e.Rec(60, std::string());
    // Fills and strokes carry the bounds they cover; widening and aborting
    // carry nothing.
    for (Cardinal type : r.After) e.Rec(type, type == 66 || type == 68 ? std::string() : Le32({0, 0, 59, 39}));
    const Played p = PlayInto(e.Bytes(60, 40), 60, 40);
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_EQ(p.At(10, 20), r.Edge);
    EXPECT_EQ(p.At(8, 20), r.Edge == kRed && r.After.size() == 1 ? kWhite : r.Edge);
    EXPECT_EQ(p.At(30, 20), r.Inside);
  }
}

// Only a whole brush is selected: a deleted one, one whose record is cut
// short (or a pen's cut short in its handle), or a 16-bit pattern brush
// whose bitmap cannot be read leave the brush before them, red, in use.
TEST(MetafileRecords, OnlyAWholeBrushIsSelected) {
  // Brush 1 red and selected, no pen; then Records, handle 2 selected and
  // the whole picture filled.
  auto emf = [](const std::vector<std::pair<Cardinal, std::string>>& Records) {
    Emf e;
    RedBrushNoPen(e);
    for (const auto& [type, params] : Records) e.Rec(type, params);
    e.Rec(37, {2});
    e.Rec(43, {0, 0, 30, 20});
    return e.Bytes(30, 20);
  };
  Wmf w;
  w.Rec(0x020B, {0, 0});
  w.Rec(0x020C, {20, 30});
  w.Rec(0x02FC, Le16({0}) + Le32({Rgb(255, 0, 0)}) + Le16({0}));
  w.Rec(0x012D, {0});
  w.Rec(0x0142, Le16({5, 0}) + Le32({7, 1, 1}));  // a header of no known size
  w.Rec(0x012D, {1});
  w.Rec(0x02FA, {5, 0, 0, 0, 0});  // no pen
  w.Rec(0x012D, {2});
  w.Rec(0x041B, {20, 30, 0, 0});
  const std::string green = Le32({2, 0, Rgb(0, 255, 0), 0});
  struct Row {
    const char* Name;
    std::string Bytes;
    Cardinal Fill;
  } rows[] = {
      {"a green brush", emf({{39, green}}), 0x00FF00},
      {"a green brush deleted", emf({{39, green}, {40, Le32({2})}}), kRed},
      // handle, style, colour: no hatch
      {"a brush cut short", emf({{39, Le32({2, 0, Rgb(0, 255, 0)})}}), kRed},
      {"a green brush, then a brush cut short of the same handle", emf({{39, green}, {39, Le32({2, 0, 0})}}),
       0x00FF00},
      // handle, style, width (across, down): no colour
      {"a pen cut short", emf({{38, Le32({2, 0, Rgb(0, 255, 0), 0})}}), kRed},
      {"a 16-bit pattern brush that cannot be read", w.Bytes(30, 20), kRed},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const Played p = PlayInto(r.Bytes, 30, 20);
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_EQ(p.At(15, 10), r.Fill);
  }
}

// A polygon that crosses itself fills its inner part only by the winding
// rule; the alternate rule, the first, leaves it.
TEST(MetafileRecords, TheFillModeDecidesTheInsideOfACrossingPolygon) {
  // A five-pointed star drawn in one stroke around (20, 20).
  const std::string star = Le32({0, 0, 40, 40, 5, 20, 2, 31, 36, 3, 14, 37, 14, 9, 36});
  for (const Cardinal mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    Emf e;
    RedBrushNoPen(e);
    if (mode) e.Rec(19, {mode});
    e.Rec(3, star);
    const Played p = PlayInto(e.Bytes(40, 40), 40, 40);
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_EQ(p.At(20, 20), mode == 2 ? kRed : kWhite);
    EXPECT_EQ(p.At(20, 8), kRed);  // a point of the star
  }
}

// A pattern brush of more than a million pixels is cut to what the target
// can show of it in the current mapping; every pixel of a fill still shows
// its own place in the tile, across and down, to the target's last pixel.
TEST(MetafileRecords, ALargePatternShowsItsTileWhereverTheTargetReaches) {
  constexpr int TW = 1100, TH = 1000;
  auto index = [](int X, int Y) { return (X + 3 * Y) % 256; };
  auto colour = [](int I) { return Cardinal(I) << 16 | Cardinal(255 - I) << 8 | Cardinal(I * 7 & 0xFF); };
  // The kit's 8-bit bitmap of the indexes, its palette put in afterwards.
  std::string dib = Dib(TW, TH, [&](int X, int Y) { return Cardinal(index(X, Y)); }, 8);
  std::string table;
  for (int i = 0; i < 256; ++i) table += Le32({colour(i)});  // blue, green, red, 0
  dib.replace(32, 4, Le32({256}));
  dib.insert(40, table);
  const Cardinal info = 40 + 256 * 4;
  struct Row {
    const char* Name;
    int W, H;    // the target
    int Sx, Sy;  // pixels a pattern pixel covers across and down
  } rows[] = {
      {"three by two pixels each, a part of one showing at the edges", 302, 201, 3, 2},
      {"a pixel each, wider than the pattern is high", 1060, 4, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Emf e;
    if (r.Sx != 1 || r.Sy != 1) e.Rec(35, {FloatBits(float(r.Sx)), 0, 0, FloatBits(float(r.Sy)), 0, 0});
    e.Rec(94, Le32({1, 0, 8 + 24, info, 8 + 24 + info, Cardinal(dib.size() - info)}) + dib);
    e.Rec(37, {1});
    e.Rec(37, {0x80000008u});
    e.Rec(43, {0, 0, Cardinal(r.W), Cardinal(r.H)});
    const Played p = PlayInto(e.Bytes(r.W, r.H), r.W, r.H);
    ASSERT_TRUE(p.Ok) << p.Error;
    int wrong = 0;
    for (int y = 0; y < r.H; ++y)
      for (int x = 0; x < r.W; ++x)
        if (p.At(x, y) != colour(index(x / r.Sx, y / r.Sy)) && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << p.At(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace metafile_records_test
