// Metafile records played straight into 32-bit pixels: brush styles, the
// pattern brushes of both kinds, arcs of each kind, what a playback's
// bitmaps may cost on a target wider than high, and a whole-picture play
// reaching every edge.
#include <gtest/gtest.h>

#include <cstdlib>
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

// The bitmaps of a playback may cost eight pixels for each of the target's
// (at least 2^23): on a target of 2000 x 600 that is 9.6 million, which
// nine bitmaps of a million pixels stay within and ten pass.
TEST(MetafileRecords, BitmapsMayCostEightPixelsForEachOfTheTarget) {
  // A run-coded bitmap of 1000 x 1000 whose rows end at once: every pixel
  // its first colour.
  const std::string dib = Le32({40, 1000, 1000}) + Le16({1, 8}) + Le32({1, 2, 0, 0, 1, 0}) + Le32({0x00C000}) +
                          std::string("\0\1", 2);
  for (const int blits : {9, 10}) {
    SCOPED_TRACE(blits);
    Emf e;
    for (int i = 0; i < blits; ++i) e.Rec(81, EmfStretchDib(4 * i, 0, 4, 4, dib, 1000, 1000));
    const Played p = PlayInto(e.Bytes(40, 30), 2000, 600);
    EXPECT_EQ(p.Ok, blits == 9) << p.Error;
    if (blits == 9) EXPECT_EQ(p.At(10, 10), 0x00C000u);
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

}  // namespace metafile_records_test
