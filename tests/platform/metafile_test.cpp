// The metafile player: text, bitmaps, clipping, transforms, curves and
// paths of both kinds, drawn from files written record by record, and
// records that lie about their contents.
#include <gtest/gtest.h>

#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "common/built_kit.h"
#include "common/metafile_kit.h"
#include "common/peak_kit.h"
#include "io/lkmetafile.h"
#include "common/scratch_kit.h"

using namespace mfkit;

namespace {

struct Colour {
  int R, G, B;
  bool operator==(const Colour&) const = default;
};
std::ostream& operator<<(std::ostream& O, const Colour& C) { return O << "(" << C.R << "," << C.G << "," << C.B << ")"; }

constexpr Colour kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// A metafile played at its own size onto white.
struct Picture {
  Integer W = 0, H = 0, Stride = 0;
  std::vector<Byte> Px;
  Colour At(int X, int Y) const {
    const Byte* p = Px.data() + size_t(Y) * size_t(Stride) + size_t(X) * 3;
    return {p[2], p[1], p[0]};
  }
  // The box of pixels of colour C (empty when none): left, top, right, bottom inclusive.
  struct Box {
    int L = 1 << 30, T = 1 << 30, R = -1, B = -1;
    bool Empty() const { return R < 0; }
    int Width() const { return R - L + 1; }
    int Height() const { return B - T + 1; }
  };
  Box Ink(Colour C) const {
    Box b;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (At(x, y) == C) b.L = std::min(b.L, x), b.T = std::min(b.T, y), b.R = std::max(b.R, x), b.B = std::max(b.B, y);
    return b;
  }
};

// Loads draw only the part of the picture the records reach, measured by
// a playback that draws nothing, into a buffer of that part alone: every
// picture the tests draw whole is drawn so too, and must agree pixel for
// pixel, with nothing changed outside the part and the same answer.
void ExpectSameInPart(const TMetafile& M, const Picture& Whole, bool Played) {
  TRect part;
  EXPECT_EQ(M.Reach(Whole.W, Whole.H, part), Played) << M.Error();
  int outside = 0;
  for (int y = 0; y < Whole.H; ++y)
    for (int x = 0; x < Whole.W; ++x)
      if (x < part.Left || x >= part.Right || y < part.Top || y >= part.Bottom) outside += Whole.At(x, y) != kWhite;
  EXPECT_EQ(outside, 0) << "pixels changed outside the part " << part.Left << "," << part.Top << " - " << part.Right
                        << "," << part.Bottom;
  if (part.Width() <= 0 || part.Height() <= 0) return;
  std::vector<Cardinal> px(size_t(part.Width()) * size_t(part.Height()), 0xFFFFFFFFu);
  EXPECT_EQ(M.Play32(px.data(), Whole.W, Whole.H, part), Played) << M.Error();
  int differ = 0;
  for (int y = part.Top; y < part.Bottom; ++y)
    for (int x = part.Left; x < part.Right; ++x) {
      const Cardinal c = px[size_t(y - part.Top) * size_t(part.Width()) + size_t(x - part.Left)];
      differ += Whole.At(x, y) != Colour{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
    }
  EXPECT_EQ(differ, 0) << "pixels drawn otherwise in the part " << part.Left << "," << part.Top << " - "
                       << part.Right << "," << part.Bottom;
}

// The playbacks Play makes of a file: the whole picture, the measure of
// the part and the part.
constexpr int kPlaybacks = 3;

// M loaded from Bytes and played whole (Played: its answer).
Picture PlayWhole(const std::string& Bytes, TMetafile& M, bool& Played) {
  Picture p;
  Played = false;
  if (!M.LoadFromBytes(std::vector<Byte>(Bytes.begin(), Bytes.end()))) {
    ADD_FAILURE() << M.Error();
    return p;
  }
  p.W = M.Width(), p.H = M.Height(), p.Stride = (p.W * 3 + 3) & ~3;
  p.Px.assign(size_t(p.Stride) * size_t(p.H), 0xFF);
  Played = M.Play(p.Px.data(), p.W, p.H, p.Stride);
  return p;
}

Picture Play(const std::string& Bytes) {
  TMetafile m;
  bool played = false;
  const Picture p = PlayWhole(Bytes, m, played);
  if (!p.Px.empty()) ExpectSameInPart(m, p, played);
  return p;
}

// Records that make a solid brush of colour C current and the pen null.
void EmfFill(Emf& E, Cardinal C, Cardinal Handle = 1) {
  E.Rec(39, {Handle, 0, C, 0});
  E.Rec(37, {Handle});
  E.Rec(37, {0x80000008u});  // the null pen
}
void WmfFill(Wmf& W, Cardinal C) {
  W.Rec(0x02FC, Le16({0}) + Le32({C}) + Le16({0}));
  W.Rec(0x012D, {0});
  W.Rec(0x02FA, {5, 0, 0, 0, 0});
  W.Rec(0x012D, {1});
}

// --- text ---------------------------------------------------------------------

// A 16-bit metafile of 200 x 100 units with a red font 20 units high.
Wmf RedTextWmf() {
  Wmf w;
  w.Rec(0x020B, {0, 0});
  w.Rec(0x020C, {100, 200});
  w.Rec(0x02FB, WmfFont(-20, 0, 400, "DejaVu Sans"));
  w.Rec(0x012D, {0});
  w.Rec(0x0209, Le32({Rgb(255, 0, 0)}));
  return w;
}

TEST(MetafileText, AlignmentPlacesTheInkAroundTheAnchor) {
  // Anchor (100, 50); "HHHH" in red, 20 pixels high, no background.
  struct Row {
    const char* Name;
    int Align;
    int (*X)(const Picture::Box&);  // the ink's edge or middle that should sit at x = 100
    int (*Y)(const Picture::Box&);  // the edge that should sit near y = 50
    int YSlack;
  };
  const Row rows[] = {
      {"left top", 0, [](const Picture::Box& b) { return b.L; }, [](const Picture::Box& b) { return b.T; }, 8},
      {"centre baseline", 6 | 24, [](const Picture::Box& b) { return (b.L + b.R) / 2; },
       [](const Picture::Box& b) { return b.B + 1; }, 1},
      {"right bottom", 2 | 8, [](const Picture::Box& b) { return b.R + 1; },
       [](const Picture::Box& b) { return b.B + 1; }, 8},
  };
  for (const Row& r : rows) {
    for (bool enhanced : {true, false}) {
      SCOPED_TRACE(std::string(r.Name) + (enhanced ? " emf" : " wmf"));
      std::string bytes;
      if (enhanced) {
        Emf e;
        e.Rec(82, EmfFont(1, -20, 0, 400, u"DejaVu Sans"));
        e.Rec(37, {1});
        e.Rec(24, {Rgb(255, 0, 0)});
        e.Rec(18, {1});
        e.Rec(22, {Cardinal(r.Align)});
        e.Rec(84, EmfText(100, 50, u"HHHH"));
        bytes = e.Bytes(200, 100);
      } else {
        Wmf w = RedTextWmf();
        w.Rec(0x0102, {1});
        w.Rec(0x012E, {r.Align});
        w.Rec(0x0521, Le16({4}) + "HHHH" + Le16({50, 100}));
        bytes = w.Bytes(200, 100);
      }
      const Picture p = Play(bytes);
      const Picture::Box ink = p.Ink(kRed);
      ASSERT_FALSE(ink.Empty());
      EXPECT_GT(ink.Width(), 30);
      EXPECT_GT(ink.Height(), 10);
      EXPECT_LE(ink.Height(), 20);
      EXPECT_NEAR(r.X(ink), 100, 4);
      EXPECT_GE(r.Y(ink), 50 - (r.Align & 8 ? r.YSlack : 0));
      EXPECT_LE(r.Y(ink), 50 + (r.Align & 8 ? 1 : r.YSlack));
      // Aliased, and no background behind transparent text.
      int other = 0;
      for (int y = 0; y < p.H; ++y)
        for (int x = 0; x < p.W; ++x) other += p.At(x, y) != kRed && p.At(x, y) != kWhite;
      EXPECT_EQ(other, 0);
    }
  }
}

TEST(MetafileText, EscapementAdvancesAndBackground) {
  // Turned a quarter counter-clockwise: the text climbs from the anchor.
  Emf e;
  e.Rec(82, EmfFont(1, -20, 900, 700, u"DejaVu Sans"));
  e.Rec(37, {1});
  e.Rec(24, {Rgb(255, 0, 0)});
  e.Rec(18, {1});
  e.Rec(84, EmfText(50, 150, u"HHHHH"));
  Picture p = Play(e.Bytes(100, 200));
  Picture::Box ink = p.Ink(kRed);
  ASSERT_FALSE(ink.Empty());
  EXPECT_GT(ink.Height(), 2 * ink.Width());
  EXPECT_LE(ink.B, 151);
  EXPECT_GE(ink.L, 49);

  // Given advances spread the characters; an opaque background fills
  // behind them in the background colour.
  Wmf w = RedTextWmf();
  w.Rec(0x0201, Le32({Rgb(0, 255, 0)}));
  w.Rec(0x0102, {2});
  w.Rec(0x0A32, Le16({20, 10, 2, 0}) + "II" + Le16({80, 80}));
  p = Play(w.Bytes(200, 100));
  ink = p.Ink(kRed);
  ASSERT_FALSE(ink.Empty());
  EXPECT_GE(ink.Width(), 80);
  const Picture::Box back = p.Ink(kGreen);
  EXPECT_GE(back.Width(), 150);
  EXPECT_LE(back.L, 11);
}

// --- bitmaps ------------------------------------------------------------------

TEST(MetafileBitmap, EveryBitmapRecordDrawsTheRightWayUp) {
  // A 20 x 20 bitmap: red top left, green top right, blue bottom left,
  // black bottom right; drawn at (10, 10) at its size or doubled.
  auto quad = [](int X, int Y) { return X < 10 ? (Y < 10 ? Rgb(255, 0, 0) : Rgb(0, 0, 255)) : (Y < 10 ? Rgb(0, 255, 0) : 0u); };
  const std::string dib24 = Dib(20, 20, quad);
  const std::string dib8 =
      Dib(20, 20, [&](int X, int Y) { return X < 10 ? (Y < 10 ? 0u : 2u) : (Y < 10 ? 1u : 3u); }, 8,
          {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), 0});
  const Cardinal info24 = 40;
  // The same quadrants run-coded at 8 and 4 bits: the left half of each row
  // as a repeated run, the right half as literal pixels, then end of line.
  auto rle = [](int Bits) {
    std::string d;
    for (int y = 19; y >= 0; --y) {
      const int left = y < 10 ? 0 : 2, right = y < 10 ? 1 : 3;
      d += char(10), d += char(Bits == 8 ? left : left << 4 | left);
      d += char(0), d += char(10);
      if (Bits == 8) d += std::string(10, char(right)) + std::string(1, '\0');
      else d += std::string(5, char(right << 4 | right)) + std::string(1, '\0');
      d += char(0), d += char(0);
    }
    d += char(0), d += char(1);
    std::string s = Le32({40, 20, 20}) + Le16({1, Bits}) + Le32({Cardinal(Bits == 8 ? 1 : 2), Cardinal(d.size()), 0, 0, 4, 0});
    for (Cardinal c : {Rgb(0, 0, 255), Rgb(0, 255, 0), Rgb(255, 0, 0), 0u}) s += Le32({c});  // stored blue first
    return s + d;
  };
  struct Row {
    const char* Name;
    std::string Bytes;
    int Scale;
    bool Mirrored = false;
  };
  std::vector<Row> rows;
  {
    Emf e;
    e.Rec(81, EmfStretchDib(10, 10, 40, 40, dib24, 20, 20));
    rows.push_back({"emf stretchdibits", e.Bytes(60, 60), 2});
  }
  {
    Emf e;
    e.Rec(81, EmfStretchDib(10, 10, 40, 40, dib8, 20, 20));
    rows.push_back({"emf stretchdibits, 8 bits", e.Bytes(60, 60), 2});
  }
  for (int bits : {8, 4}) {
    Emf e;
    e.Rec(81, EmfStretchDib(10, 10, 40, 40, rle(bits), 20, 20));
    rows.push_back({bits == 8 ? "emf stretchdibits, run-coded 8 bits" : "emf stretchdibits, run-coded 4 bits",
                    e.Bytes(60, 60), 2});
  }
  {
    Emf e;
    e.Rec(81, EmfStretchDib(50, 10, -40, 40, dib24, 20, 20));
    rows.push_back({"emf stretchdibits, mirrored", e.Bytes(60, 60), 2, true});
  }
  for (bool stretch : {false, true}) {
    Emf e;
    const Cardinal fixed = 8 + (stretch ? 100 : 92);
    std::string p = Le32({0, 0, 0, 0, 10, 10, 20, 20, 0x00CC0020, 0, 0}) + Le32({0x3F800000, 0, 0, 0x3F800000, 0, 0}) +
                    Le32({0, 0, fixed, info24, fixed + info24, Cardinal(dib24.size() - info24)});
    if (stretch) p += Le32({20, 20});
    e.Rec(stretch ? 77 : 76, p + dib24);
    rows.push_back({stretch ? "emf stretchblt" : "emf bitblt", e.Bytes(60, 60), 1});
  }
  {
    Emf e;
    const Cardinal fixed = 8 + 68;
    e.Rec(80, Le32({0, 0, 0, 0, 10, 10, 0, 0, 20, 20, fixed, info24, fixed + info24,
                    Cardinal(dib24.size() - info24), 0, 0, 20}) +
                  dib24);
    rows.push_back({"emf setdibitstodevice", e.Bytes(60, 60), 1});
  }
  auto wmf = [](Word Fn, const std::string& Params) {
    Wmf w;
    w.Rec(0x020B, {0, 0});
    w.Rec(0x020C, {60, 60});
    w.Rec(Fn, Params);
    return w.Bytes(60, 60);
  };
  const std::string rop = Le32({0x00CC0020});
  rows.push_back({"wmf dibstretchblt", wmf(0x0B41, rop + Le16({20, 20, 0, 0, 40, 40, 10, 10}) + dib24), 2});
  rows.push_back({"wmf stretchdib", wmf(0x0F43, rop + Le16({0, 20, 20, 0, 0, 40, 40, 10, 10}) + dib8), 2});
  rows.push_back({"wmf dibbitblt", wmf(0x0940, rop + Le16({0, 0, 20, 20, 10, 10}) + dib24), 1});
  rows.push_back({"wmf setdibtodev", wmf(0x0D33, Le16({0, 20, 0, 0, 0, 20, 20, 10, 10}) + dib24), 1});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const Picture p = Play(r.Bytes);
    const int q = 5 * r.Scale, o = 10;  // a quarter of the drawn side, and the offset
    const Colour left = r.Mirrored ? kGreen : kRed, right = r.Mirrored ? kRed : kGreen;
    EXPECT_EQ(p.At(o + q, o + q), left);
    EXPECT_EQ(p.At(o + 3 * q, o + q), right);
    EXPECT_EQ(p.At(o + q, o + 3 * q), r.Mirrored ? kBlack : kBlue);
    EXPECT_EQ(p.At(o + 3 * q, o + 3 * q), r.Mirrored ? kBlue : kBlack);
    EXPECT_EQ(p.At(o - 2, o - 2), kWhite);
    EXPECT_EQ(p.At(o + 4 * q + 1, o + 4 * q + 1), kWhite);
  }
}

// Lines and fills mix with what is under them by the binary raster
// operation; a red rectangle over white, once or twice.
TEST(MetafileBitmap, BinaryRasterOperationsOfFills) {
  struct Case {
    Cardinal Mode;
    int Times;
    Colour Want;
  };
  const Case cases[] = {{13, 1, kRed},   {7, 1, {0, 255, 255}}, {7, 2, kWhite},         {11, 1, kWhite},
                        {1, 1, kBlack},  {16, 1, kWhite},       {6, 1, kBlack},         {6, 2, kWhite},
                        {9, 1, kRed},    {4, 1, {0, 255, 255}}, {10, 1, kRed},          {15, 1, kWhite},
                        {99, 1, kRed}};  // an unknown mode leaves the copy
  for (const Case& c : cases) {
    for (bool enhanced : {true, false}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " x" << c.Times << (enhanced ? " emf" : " wmf"));
      std::string bytes;
      if (enhanced) {
        Emf e;
        EmfFill(e, Rgb(255, 0, 0));
        e.Rec(20, {c.Mode});
        for (int i = 0; i < c.Times; ++i) e.Rec(43, {10, 10, 30, 30});
        bytes = e.Bytes(40, 40);
      } else {
        Wmf w;
        w.Rec(0x020B, {0, 0});
        w.Rec(0x020C, {40, 40});
        WmfFill(w, Rgb(255, 0, 0));
        w.Rec(0x0104, {int(c.Mode)});
        for (int i = 0; i < c.Times; ++i) w.Rec(0x041B, {30, 30, 10, 10});
        bytes = w.Bytes(40, 40);
      }
      const Picture p = Play(bytes);
      EXPECT_EQ(p.At(20, 20), c.Want);
      EXPECT_EQ(p.At(5, 5), kWhite);
    }
  }
}

// --- blends, colour keys, masks, parallelograms --------------------------------

bool Near(const Colour& A, const Colour& B, int Slack = 2) {
  return std::abs(A.R - B.R) <= Slack && std::abs(A.G - B.G) <= Slack && std::abs(A.B - B.B) <= Slack;
}

// The parameters of a MASKBLT drawing Dib (24 bits) at (X, Y), W x H, from
// (0, 0), through the two-colour Mask (none when empty) from (0, 0).
std::string EmfMaskBlt(int X, int Y, int W, int H, Cardinal Rop4, const std::string& Dib, const std::string& Mask) {
  const Cardinal fixed = 8 + 120, src = fixed, mask = fixed + Cardinal(Dib.size());
  return Le32({0, 0, 0, 0, Cardinal(X), Cardinal(Y), Cardinal(W), Cardinal(H), Rop4, 0, 0}) +
         Le32({0x3F800000, 0, 0, 0x3F800000, 0, 0}) +
         Le32({0, 0, src, 40, src + 40, Cardinal(Dib.size() - 40), 0, 0, 0, Mask.empty() ? 0 : mask,
               Mask.empty() ? 0u : 48u, Mask.empty() ? 0 : mask + 48, Mask.empty() ? 0u : Cardinal(Mask.size() - 48)}) +
         Dib + Mask;
}

// The parameters of a PLGBLT drawing the W x H bitmap Dib (24 bits) onto the
// parallelogram of corners A (top left), B (top right), C (bottom left).
std::string EmfPlgBlt(QPoint A, QPoint B, QPoint C, int W, int H, const std::string& Dib, const std::string& Mask = "") {
  const Cardinal fixed = 8 + 132, mask = fixed + Cardinal(Dib.size());
  return Le32({0, 0, 0, 0, Cardinal(A.x()), Cardinal(A.y()), Cardinal(B.x()), Cardinal(B.y()), Cardinal(C.x()),
               Cardinal(C.y()), 0, 0, Cardinal(W), Cardinal(H)}) +
         Le32({0x3F800000, 0, 0, 0x3F800000, 0, 0}) +
         Le32({0, 0, fixed, 40, fixed + 40, Cardinal(Dib.size() - 40), 0, 0, 0, Mask.empty() ? 0 : mask,
               Mask.empty() ? 0u : 48u, Mask.empty() ? 0 : mask + 48, Mask.empty() ? 0u : Cardinal(Mask.size() - 48)}) +
         Dib + Mask;
}

TEST(MetafileBlend, AlphaColourKeyMaskAndParallelogramBlits) {
  // Every row draws over white into (10, 10)-(30, 30) of a 40 x 40 picture
  // and names pixels with the colour they must have.
  const auto red = [](int, int) { return Rgb(255, 0, 0); };
  const std::string red24 = Dib(20, 20, red);
  // Left half opaque red, right half clear, the bottom quarter half-covered red.
  const std::string red32 = Dib32(20, 20, [](int X, int Y) -> Cardinal {
    if (Y >= 15) return 0x80800000u;
    return X < 10 ? 0xFFFF0000u : 0u;
  });
  const auto quad = [](int X, int Y) { return X < 10 ? (Y < 10 ? Rgb(255, 0, 0) : Rgb(0, 0, 255)) : (Y < 10 ? Rgb(0, 255, 0) : 0u); };
  const std::string quad24 = Dib(20, 20, quad);
  const std::string leftMask = Dib1(20, 20, [](int X, int) { return X < 10; });
  const Colour pink{255, 127, 127};
  struct Row {
    const char* Name;
    Cardinal Type;
    std::string Params;
    std::vector<std::pair<QPoint, Colour>> Want;
  };
  const Cardinal opaque = 255u << 16, half = 128u << 16, perPixel = 1u << 24;
  const std::vector<Row> rows = {
      {"constant alpha", 114, EmfBlt(true, 10, 10, 20, 20, half, 0, 0, 20, 20, red24),
       {{{15, 15}, pink}, {{25, 25}, pink}, {{5, 5}, kWhite}}},
      {"per-pixel alpha", 114, EmfBlt(true, 10, 10, 20, 20, opaque | perPixel, 0, 0, 20, 20, red32),
       {{{15, 15}, kRed}, {{25, 15}, kWhite}, {{15, 28}, pink}}},
      {"per-pixel and constant alpha", 114, EmfBlt(true, 10, 10, 20, 20, half | perPixel, 0, 0, 20, 20, red32),
       {{{15, 15}, pink}, {{25, 15}, kWhite}}},
      {"alpha bytes ignored without the flag", 114, EmfBlt(true, 10, 10, 20, 20, opaque, 0, 0, 20, 20, red32),
       {{{25, 15}, kBlack}, {{15, 15}, kRed}}},
      {"alpha, stretched from a quarter", 114, EmfBlt(true, 10, 10, 20, 20, opaque, 10, 0, 10, 10, quad24),
       {{{12, 12}, kGreen}, {{28, 28}, kGreen}}},
      {"colour key", 116,
       EmfBlt(true, 10, 10, 20, 20, Rgb(255, 0, 255), 0, 0, 20, 20,
              Dib(20, 20, [](int X, int) { return X < 10 ? Rgb(0, 255, 0) : Rgb(255, 0, 255); })),
       {{{15, 15}, kGreen}, {{25, 15}, kWhite}}},
      {"mask: source where set", 98, EmfMaskBlt(10, 10, 20, 20, 0xAACC0020u, red24, leftMask),
       {{{15, 15}, kRed}, {{25, 15}, kWhite}}},
      {"mask: source where clear", 98, EmfMaskBlt(10, 10, 20, 20, 0xCCAA0029u, red24, leftMask),
       {{{15, 15}, kWhite}, {{25, 15}, kRed}}},
      {"mask: AND where set", 98, EmfMaskBlt(10, 10, 20, 20, 0xAA8800C6u, red24, leftMask),
       {{{15, 15}, kRed}, {{25, 15}, kWhite}}},
      {"no mask: the foreground operation", 98, EmfMaskBlt(10, 10, 20, 20, 0xAACC0020u, red24, ""),
       {{{15, 15}, kRed}, {{25, 15}, kRed}}},
      {"parallelogram, upright", 79, EmfPlgBlt({10, 10}, {30, 10}, {10, 30}, 20, 20, quad24),
       {{{15, 15}, kRed}, {{25, 15}, kGreen}, {{15, 25}, kBlue}, {{25, 25}, kBlack}, {{5, 5}, kWhite}}},
      {"parallelogram, turned a quarter", 79, EmfPlgBlt({30, 10}, {30, 30}, {10, 10}, 20, 20, quad24),
       {{{25, 15}, kRed}, {{25, 25}, kGreen}, {{15, 15}, kBlue}, {{15, 25}, kBlack}}},
      {"parallelogram through a mask", 79, EmfPlgBlt({10, 10}, {30, 10}, {10, 30}, 20, 20, quad24, leftMask),
       {{{15, 15}, kRed}, {{25, 15}, kWhite}, {{15, 25}, kBlue}, {{25, 25}, kWhite}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Emf e;
    e.Rec(r.Type, r.Params);
    const Picture p = Play(e.Bytes(40, 40));
    for (const auto& [at, want] : r.Want)
      EXPECT_TRUE(Near(p.At(at.x(), at.y()), want)) << at.x() << "," << at.y() << ": " << p.At(at.x(), at.y());
  }
}

// A decoder standing in for the library's: "PNG" or "JPG" then width,
// height and the pixels (blue, green, red, alpha); it says what it saw.
struct FakeDecoder {
  static inline int Calls = 0;
  static inline bool LastPng = false;
  static bool Decode(const Byte* Data, size_t Len, bool Png, Int64 MaxPixels, Integer& W, Integer& H,
                     std::vector<Byte>& Px) {
    ++Calls;
    LastPng = Png;
    if (Len < 5 || std::memcmp(Data, Png ? "PNG" : "JPG", 3) != 0) return false;
    W = Data[3], H = Data[4];
    if (Int64(W) * H > MaxPixels || Len < 5 + size_t(W * H) * 4) return false;
    Px.assign(Data + 5, Data + 5 + W * H * 4);
    return true;
  }
};

TEST(MetafileBitmap, JpegAndPngRowsGoThroughTheDecoderSet) {
  // A 2 x 2 picture: red, green over blue, and a clear pixel (PNG) or black.
  auto file = [](bool Png, int W = 2, int H = 2) {
    std::string f = std::string(Png ? "PNG" : "JPG") + char(W) + char(H);
    f += Le32({0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, Png ? 0x00000000u : 0xFF000000u});
    return f;
  };
  auto scene = [](const std::string& Dib) {
    Emf e;
    e.Rec(81, Le32({0, 0, 0, 0, 10, 10, 0, 0, 2, 2, 80, 40, 120, Cardinal(Dib.size() - 40), 0, 0x00CC0020, 20, 20}) +
                  Dib);
    EmfFill(e, Rgb(0, 0, 255));
    e.Rec(43, {0, 0, 5, 5});  // drawn after, whatever the bitmap did
    return Play(e.Bytes(40, 40));
  };
  const TMetafilePictureDecoder before = MetafilePictureDecoder();
  // With no decoder set the record is skipped.
  SetMetafilePictureDecoder(nullptr);
  Picture p = scene(CodedDib(2, 2, true, file(true)));
  EXPECT_EQ(p.At(15, 15), kWhite);
  EXPECT_EQ(p.At(2, 2), kBlue);

  SetMetafilePictureDecoder(&FakeDecoder::Decode);
  struct Row {
    const char* Name;
    std::string Dib;
    bool Drawn;
    bool Png;
  };
  const std::vector<Row> rows = {
      {"png", CodedDib(2, 2, true, file(true)), true, true},
      {"jpeg", CodedDib(2, 2, false, file(false)), true, false},
      // The picture must be the size the header states, and the decoder is
      // told no bigger one will do.
      {"png larger than its header", CodedDib(2, 1, true, file(true)), false, true},
      {"png not decoded", CodedDib(2, 2, true, "PNG"), false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    FakeDecoder::Calls = 0;
    p = scene(r.Dib);
    EXPECT_EQ(FakeDecoder::Calls, kPlaybacks);  // once in each
    EXPECT_EQ(FakeDecoder::LastPng, r.Png);
    EXPECT_EQ(p.At(2, 2), kBlue);
    if (!r.Drawn) {
      EXPECT_EQ(p.At(15, 15), kWhite);
      continue;
    }
    EXPECT_EQ(p.At(15, 15), kRed);
    EXPECT_EQ(p.At(25, 15), kGreen);
    EXPECT_EQ(p.At(15, 25), kBlue);
    // A clear pixel of a PNG leaves what is under it.
    EXPECT_EQ(p.At(25, 25), r.Png ? kWhite : kBlack);
  }
  SetMetafilePictureDecoder(before);
}

// --- regions and point-typed lines ----------------------------------------------

TEST(MetafileRegion, RegionsOfBothKindsFillFrameInvertAndClip) {
  // An L-shaped region: (10, 10)-(30, 20) over (10, 20)-(20, 30).
  auto wmfRegion = [] {
    std::string r = Le16({0, 6}) + Le32({0}) + Le16({0, 2, 4, 10, 10, 30, 30});
    r += Le16({2, 10, 20, 10, 30, 2});
    r += Le16({2, 20, 30, 10, 20, 2});
    return r;
  };
  auto emfRegion = [] {
    return Le32({32, 1, 2, 32, 10, 10, 30, 30}) + Le32({10, 10, 30, 20, 10, 20, 20, 30});
  };
  const std::vector<QPoint> inside = {{11, 11}, {28, 11}, {11, 28}}, outside = {{25, 25}, {5, 5}, {35, 15}};
  struct Row {
    const char* Name;
    Word Fn;         // the 16-bit record, after the region (0: none)
    Cardinal Type;   // the enhanced record (0: none)
    Colour In, Out;  // inside and outside the region
    bool Frame = false;
  };
  const Row rows[] = {
      {"fill", 0x0228, 71, kRed, kWhite},
      {"paint with the selected brush", 0x012B, 74, kGreen, kWhite},
      {"invert", 0x012A, 73, kBlack, kWhite},
      {"frame 2 wide", 0x0429, 72, kRed, kWhite, true},
      {"clip a rectangle over all", 0x012C, 75, kGreen, kWhite},
  };
  for (const Row& r : rows) {
    for (bool enhanced : {false, true}) {
      SCOPED_TRACE(std::string(r.Name) + (enhanced ? " emf" : " wmf"));
      std::string bytes;
      if (enhanced) {
        Emf e;
        e.Rec(39, {1, 0, Rgb(255, 0, 0), 0});  // brush 1: red
        EmfFill(e, Rgb(0, 255, 0), 2);         // brush 2 (green) selected
        const std::string rgn = emfRegion();
        const Cardinal size = Cardinal(rgn.size());
        switch (r.Type) {
          case 71: e.Rec(71, Le32({0, 0, 0, 0, size, 1}) + rgn); break;
          case 72: e.Rec(72, Le32({0, 0, 0, 0, size, 1, 2, 2}) + rgn); break;
          case 73: case 74: e.Rec(r.Type, Le32({0, 0, 0, 0, size}) + rgn); break;
          case 75: e.Rec(75, Le32({size, 5}) + rgn); e.Rec(43, {0, 0, 40, 40}); break;
        }
        bytes = e.Bytes(40, 40);
      } else {
        Wmf w;
        w.Rec(0x020B, {0, 0});
        w.Rec(0x020C, {40, 40});
        w.Rec(0x02FC, Le16({0}) + Le32({Rgb(255, 0, 0)}) + Le16({0}));  // 0: red brush
        w.Rec(0x02FC, Le16({0}) + Le32({Rgb(0, 255, 0)}) + Le16({0}));  // 1: green brush, selected
        w.Rec(0x012D, {1});
        w.Rec(0x02FA, {5, 0, 0, 0, 0});  // 2: null pen, selected
        w.Rec(0x012D, {2});
        w.Rec(0x06FF, wmfRegion());  // 3
        if (r.Fn == 0x0228) w.Rec(r.Fn, {3, 0});
        else if (r.Fn == 0x0429) w.Rec(r.Fn, {3, 0, 2, 2});
        else w.Rec(r.Fn, {3});
        if (r.Fn == 0x012C) w.Rec(0x041B, {40, 40, 0, 0});
        bytes = w.Bytes(40, 40);
      }
      const Picture p = Play(bytes);
      for (QPoint pt : inside) EXPECT_EQ(p.At(pt.x(), pt.y()), r.In) << pt.x() << "," << pt.y();
      for (QPoint pt : outside) EXPECT_EQ(p.At(pt.x(), pt.y()), r.Out) << pt.x() << "," << pt.y();
      if (r.Frame) {
        // Two pixels of border along every edge of the L, the middle clear.
        EXPECT_EQ(p.At(11, 15), kRed);
        EXPECT_EQ(p.At(15, 11), kRed);
        EXPECT_EQ(p.At(25, 18), kRed);  // the inner corner's edges
        EXPECT_EQ(p.At(18, 25), kRed);
        EXPECT_EQ(p.At(15, 15), kWhite);
        EXPECT_EQ(p.At(15, 24), kWhite);
        EXPECT_EQ(p.At(25, 14), kWhite);
      }
    }
  }
}

// A region record whose data size runs one byte past the record, or
// stops short of the rectangles its region counts, is skipped whole; the
// same record sized right takes effect.
TEST(MetafileRegion, ARegionPastItsRecordIsSkipped) {
  const std::string rgn = Le32({32, 1, 1, 16, 10, 10, 30, 30}) + Le32({10, 10, 30, 30});
  struct Row {
    const char* Name;
    Cardinal Type;
    QPoint At;          // where the record shows
    Colour Shown, Not;  // there, drawn and skipped
  };
  const Row rows[] = {
      {"fill", 71, {15, 15}, kRed, kWhite},
      {"invert", 73, {15, 15}, kBlack, kWhite},
      {"paint", 74, {15, 15}, kGreen, kWhite},
      {"clip, then a rectangle over all", 75, {35, 35}, kWhite, kGreen},
  };
  for (const Row& r : rows) {
    for (int past : {0, 1, -16}) {
      SCOPED_TRACE(std::string(r.Name) + (past > 0 ? ", one byte past" : past ? ", a rectangle short" : ", sized right"));
      const Cardinal size = Cardinal(int(rgn.size()) + past);
      Emf e;
      e.Rec(39, {1, 0, Rgb(255, 0, 0), 0});  // brush 1: red
      EmfFill(e, Rgb(0, 255, 0), 2);         // brush 2 (green) selected
      if (r.Type == 71) e.Rec(71, Le32({0, 0, 0, 0, size, 1}) + rgn);
      else if (r.Type == 75) e.Rec(75, Le32({size, 5}) + rgn), e.Rec(43, {0, 0, 40, 40});
      else e.Rec(r.Type, Le32({0, 0, 0, 0, size}) + rgn);
      const Picture p = Play(e.Bytes(40, 40));
      EXPECT_EQ(p.At(r.At.x(), r.At.y()), past ? r.Not : r.Shown);
    }
  }
}

// The region records leave the clip as it was, the rectangle drawn after
// them shows whole, whatever their bounds read as; an empty region copied
// in as the clip clears the clip before it.
TEST(MetafileRegion, RegionRecordsLeaveTheClipAndAnEmptyCopyClearsIt) {
  const std::string rgn = Le32({32, 1, 1, 16, 0, 1, 20, 20}) + Le32({0, 1, 20, 20});
  const Cardinal size = Cardinal(rgn.size());
  struct Record {
    Cardinal Type;
    std::string Params;
  };
  struct Row {
    const char* Name;
    std::vector<Record> Records;
    bool Shown;  // whether the rectangle after them shows
  };
  const Record clip{30, Le32({0, 0, 10, 10})};
  const Row rows[] = {
      {"fill", {{71, Le32({0, 1, 20, 20, size, 2}) + rgn}}, true},
      {"invert", {{73, Le32({0, 1, 20, 20, size}) + rgn}}, true},
      {"paint", {{74, Le32({0, 1, 20, 20, size}) + rgn}}, true},
      {"paint, one byte past", {{74, Le32({0, 1, 20, 20, size + 1}) + rgn}}, true},
      {"a clip to the top left", {clip}, false},
      {"a clip to the top left, then an empty one copied in", {clip, {75, Le32({0, 5})}}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Emf e;
    e.Rec(39, {1, 0, Rgb(255, 0, 0), 0});  // brush 1: red
    EmfFill(e, Rgb(0, 255, 0), 2);         // brush 2 (green) selected
    for (const Record& rec : r.Records) e.Rec(rec.Type, rec.Params);
    e.Rec(37, {1});
    e.Rec(43, {25, 25, 40, 40});
    const Picture p = Play(e.Bytes(40, 40));
    EXPECT_EQ(p.At(35, 35), r.Shown ? kRed : kWhite);
  }
}

// A pixel set alone lands on its point in its colour, and moves with the
// viewport's origin.
TEST(MetafileState, APixelSetAloneMovesWithTheViewportOrigin) {
  for (Cardinal shift : {0u, 10u}) {
    SCOPED_TRACE(shift);
    Emf e;
    if (shift) e.Rec(12, {shift, shift});
    e.Rec(15, {5, 7, Rgb(255, 0, 0)});
    const Picture p = Play(e.Bytes(40, 40));
    EXPECT_EQ(p.At(int(5 + shift), int(7 + shift)), kRed);
    EXPECT_EQ(p.At(int(7 + shift), int(5 + shift)), kWhite);
    EXPECT_EQ(p.At(int(6 + shift), int(7 + shift)), kWhite);
  }
}

// In the 16-bit kind an offset adds to the window origin on each axis: a
// rectangle at (45, 35)-(65, 55) under the origin (5, 5) moved by (20, 10)
// lands at (20, 20)-(40, 40).
TEST(MetafileState, AWindowOriginOffsetAddsToTheOriginOnEachAxis) {
  Wmf w;
  w.Rec(0x020B, {5, 5});
  w.Rec(0x020C, {100, 100});
  w.Rec(0x020F, {10, 20});  // y, x
  WmfFill(w, Rgb(255, 0, 0));
  w.Rec(0x041B, {55, 65, 35, 45});  // bottom, right, top, left
  const Picture p = Play(w.Bytes(100, 100));
  const Picture::Box ink = p.Ink(kRed);
  EXPECT_EQ(ink.L, 20);
  EXPECT_EQ(ink.T, 20);
  EXPECT_NEAR(ink.R, 39, 1);
  EXPECT_NEAR(ink.B, 39, 1);
}

TEST(MetafileCurves, PolyDrawMovesLinesBeziersAndCloses) {
  // From (5, 5): a move to (10, 10), lines to (30, 10) and (30, 30) closing
  // back to (10, 10), a move to (5, 35) and a Bézier through to (35, 35).
  const std::vector<std::pair<int, int>> pts = {{10, 10}, {30, 10}, {30, 30}, {5, 35}, {15, 25}, {25, 25}, {35, 35}};
  const std::vector<Byte> types = {6, 2, 3, 6, 4, 4, 4};
  for (bool shortPoints : {false, true}) {
    SCOPED_TRACE(shortPoints ? "16-bit points" : "32-bit points");
    auto record = [&](const std::vector<Byte>& Types) {
      std::string p = Le32({0, 0, 0, 0, Cardinal(pts.size())});
      for (auto [x, y] : pts) p += shortPoints ? Le16({x, y}) : Le32({Cardinal(x), Cardinal(y)});
      p.append(Types.begin(), Types.end());
      return p;
    };
    Emf e;
    e.Rec(38, {1, 0, 1, 0, Rgb(255, 0, 0)});
    e.Rec(37, {1});
    e.Rec(27, {5, 5});
    e.Rec(shortPoints ? 92 : 56, record(types));
    e.Rec(54, {35, 5});  // on from where it ended
    const Picture p = Play(e.Bytes(40, 40));
    EXPECT_EQ(p.At(20, 10), kRed);   // first line
    EXPECT_EQ(p.At(30, 20), kRed);   // second
    EXPECT_EQ(p.At(20, 20), kRed);   // the closing diagonal
    EXPECT_EQ(p.At(7, 7), kWhite);   // no line from the start to the move
    EXPECT_EQ(p.At(35, 20), kRed);   // the line after, from (35, 35)
    EXPECT_EQ(p.At(5, 35), kRed);    // the curve's ends
    EXPECT_TRUE(p.At(20, 27) == kRed || p.At(20, 28) == kRed);  // and its middle, pulled up by its handles
    EXPECT_EQ(p.At(20, 35), kWhite);

    // A type of no meaning, or a Bézier short of its points, draws nothing.
    for (const std::vector<Byte>& bad : {std::vector<Byte>{6, 2, 3, 6, 4, 4, 8}, std::vector<Byte>{6, 2, 2, 2, 2, 4, 4}}) {
      Emf b;
      b.Rec(38, {1, 0, 1, 0, Rgb(255, 0, 0)});
      b.Rec(37, {1});
      b.Rec(shortPoints ? 92 : 56, record(bad));
      EXPECT_TRUE(Play(b.Bytes(40, 40)).Ink(kRed).Empty());
    }

    // Inside a path the figures join it: the closed square is filled.
    Emf f;
    EmfFill(f, Rgb(0, 0, 255));
    f.Rec(59, std::initializer_list<Cardinal>{});
    f.Rec(shortPoints ? 92 : 56, record(types));
    f.Rec(60, std::initializer_list<Cardinal>{});
    f.Rec(62, {0, 0, 0, 0});
    const Picture filled = Play(f.Bytes(40, 40));
    EXPECT_EQ(filled.At(26, 14), kBlue);  // inside the closed triangle (10, 10), (30, 10), (30, 30)
    EXPECT_EQ(filled.At(14, 26), kWhite);
  }
}

// --- clipping, saved states, transforms ---------------------------------------

TEST(MetafileState, ClippingSavedStatesAndTransforms) {
  // Each row sets something up, then a blue rectangle is drawn over
  // (0, 0)-(40, 40); the points say where blue must and must not land.
  struct Row {
    const char* Name;
    std::function<void(Emf&)> Setup;
    std::vector<std::pair<int, int>> Blue, White;
  };
  const float two = 2.0f;
  Cardinal twoBits;
  std::memcpy(&twoBits, &two, 4);
  const std::vector<Row> rows = {
      {"intersect", [](Emf& e) { e.Rec(30, {10, 10, 30, 30}); }, {{20, 20}, {11, 11}}, {{5, 5}, {35, 35}}},
      {"exclude", [](Emf& e) { e.Rec(29, {10, 10, 30, 30}); }, {{5, 5}, {35, 20}}, {{20, 20}}},
      {"saved and restored",
       [](Emf& e) {
         e.Rec(33, std::initializer_list<Cardinal>{});
         e.Rec(30, {10, 10, 30, 30});
         e.Rec(34, {Cardinal(-1)});
       },
       {{5, 5}, {20, 20}},
       {}},
      {"region",
       [](Emf& e) { e.Rec(75, Le32({64, 5}) + Le32({32, 1, 2, 32, 0, 0, 40, 40}) + Le32({0, 0, 10, 10, 30, 30, 40, 40})); },
       {{5, 5}, {35, 35}},
       {{20, 20}, {5, 35}}},
      {"path",
       [](Emf& e) {
         e.Rec(59, std::initializer_list<Cardinal>{});
         e.Rec(43, {20, 0, 40, 40});
         e.Rec(60, std::initializer_list<Cardinal>{});
         e.Rec(67, {1});
       },
       {{30, 20}},
       {{10, 20}}},
      {"world transform",
       [&](Emf& e) { e.Rec(35, {twoBits, 0, 0, twoBits, 0x41200000 /* 10 */, 0}); },  // x2, then 10 right
       {{15, 15}, {89, 79}},
       {{5, 5}, {95, 85}}},
      {"anisotropic mapping",
       [](Emf& e) {
         e.Rec(17, {8});
         e.Rec(9, {40, 40});
         e.Rec(11, {20, 80});  // half as wide, twice as high
       },
       {{5, 70}, {19, 79}},
       {{25, 10}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Emf e;
    r.Setup(e);
    EmfFill(e, Rgb(0, 0, 255));
    e.Rec(43, {0, 0, 40, 40});
    const Picture p = Play(e.Bytes(100, 90));
    for (auto [x, y] : r.Blue) EXPECT_EQ(p.At(x, y), kBlue) << x << "," << y;
    for (auto [x, y] : r.White) EXPECT_EQ(p.At(x, y), kWhite) << x << "," << y;
  }
}

// --- curves and paths ---------------------------------------------------------

TEST(MetafileCurves, ArcsPiesChordsBeziersAndPaths) {
  // Pies and chords of the box (0, 0)-(40, 40) from the right to the top.
  struct Row {
    const char* Name;
    std::string Bytes;
    std::vector<std::pair<int, int>> Red, White;
  };
  std::vector<Row> rows;
  for (Cardinal type : {47u, 46u}) {
    Emf e;
    EmfFill(e, Rgb(255, 0, 0));
    e.Rec(type, {0, 0, 40, 40, 40, 20, 20, 0});
    rows.push_back({type == 47 ? "emf pie" : "emf chord", e.Bytes(50, 50),
                    type == 47 ? std::vector<std::pair<int, int>>{{28, 12}, {22, 18}} : std::vector<std::pair<int, int>>{{33, 7}},
                    {{12, 28}, {12, 12}, {28, 28}}});
  }
  {
    Emf e;
    EmfFill(e, Rgb(255, 0, 0));
    e.Rec(57, {2});  // clockwise: all but the top right
    e.Rec(47, {0, 0, 40, 40, 40, 20, 20, 0});
    rows.push_back({"emf pie, clockwise", e.Bytes(50, 50), {{12, 28}, {12, 12}, {28, 28}}, {{30, 10}}});
  }
  {
    Wmf w;
    w.Rec(0x020B, {0, 0});
    w.Rec(0x020C, {50, 50});
    WmfFill(w, Rgb(255, 0, 0));
    w.Rec(0x081A, {0, 20, 20, 40, 40, 40, 0, 0});  // end, start, bottom, right, top, left
    rows.push_back({"wmf pie", w.Bytes(50, 50), {{28, 12}}, {{12, 28}, {12, 12}}});
  }
  {
    // A path of a triangle made of lines and closed, filled.
    Emf e;
    EmfFill(e, Rgb(255, 0, 0));
    e.Rec(59, std::initializer_list<Cardinal>{});
    e.Rec(27, {0, 0});
    e.Rec(54, {40, 0});
    e.Rec(54, {0, 40});
    e.Rec(61, std::initializer_list<Cardinal>{});
    e.Rec(60, std::initializer_list<Cardinal>{});
    e.Rec(62, {0, 0, 40, 40});
    rows.push_back({"filled path", e.Bytes(50, 50), {{5, 5}, {15, 15}}, {{30, 30}}});
  }
  {
    // Nothing drawn while the path is open; an aborted path draws nothing.
    Emf e;
    EmfFill(e, Rgb(255, 0, 0));
    e.Rec(59, std::initializer_list<Cardinal>{});
    e.Rec(43, {0, 0, 40, 40});
    e.Rec(68, std::initializer_list<Cardinal>{});
    rows.push_back({"aborted path", e.Bytes(50, 50), {}, {{20, 20}}});
  }
  {
    // A Bézier bulging upward from (0, 40) to (40, 40), drawn with a red pen
    // three pixels wide: it passes its ends and its top near y = 10.
    Emf e;
    e.Rec(38, {1, 0, 3, 0, Rgb(255, 0, 0)});
    e.Rec(37, {1});
    e.Rec(2, {0, 0, 0, 0, 4, 2, 40, 0, 0, 38, 0, 38, 40});
    rows.push_back({"bezier", e.Bytes(50, 50), {{2, 39}, {38, 39}, {20, 10}}, {{20, 25}, {20, 5}}});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const Picture p = Play(r.Bytes);
    for (auto [x, y] : r.Red) EXPECT_EQ(p.At(x, y), kRed) << x << "," << y;
    for (auto [x, y] : r.White) EXPECT_EQ(p.At(x, y), kWhite) << x << "," << y;
  }
}

// --- records that lie ---------------------------------------------------------

TEST(MetafileHostile, LyingRecordsAreSkippedAndTheRestStaysDrawn) {
  // Each row's record comes after a blue rectangle at (0, 0)-(10, 10) and
  // before a red one at (20, 20)-(30, 30): both must come out.
  const Cardinal nan = 0x7FC00000, huge = 0x7F000000;
  const std::string dib = Dib(2, 2, [](int, int) { return 0u; });
  std::string bigDib = dib;
  bigDib.replace(4, 8, Le32({30000, 30000}));  // 30000 x 30000 claimed on a few bytes
  struct Row {
    const char* Name;
    Cardinal Type;
    std::string Params;
    Cardinal Then = 0;  // a record after it (text, when it sets a font)
  };
  const std::vector<Row> rows = {
      {"text count past the record", 84, EmfText(5, 5, u"abc").replace(36, 4, Le32({0x7FFFFFFF}))},
      {"text offset past the record", 84, EmfText(5, 5, u"abc").replace(40, 4, Le32({0xFFFFFFF0}))},
      {"advances past the record", 84, EmfText(35, 35, u"abc", {1, 2, 3}).replace(64, 4, Le32({0x7FFFFFF0}))},
      {"a font of 2^31 pixels", 82, EmfFont(9, -0x7FFFFFFF, 0, 400, u"x"), 84},
      {"a font of 2^31 pixels, cell height", 82, EmfFont(9, 0x7FFFFFFF, 1234, 400, u"x"), 84},
      {"bitmap bigger than its bytes", 81, EmfStretchDib(0, 0, 10, 10, bigDib, 2, 2)},
      {"bitmap offsets past the record", 81, EmfStretchDib(0, 0, 10, 10, dib, 2, 2).replace(40, 4, Le32({0xFFFFFF00}))},
      {"bitmap source row at the end of the integers", 81,
       EmfStretchDib(0, 0, 10, 10, dib, 2, 2).replace(28, 4, Le32({0x80000000u}))},
      {"bitmap of 0 bits", 81, EmfStretchDib(0, 0, 10, 10, dib, 2, 2).replace(72 + 14, 2, Le16({0}))},
      {"not-a-number transform", 35, Le32({nan, 0, 0, nan, 0, 0})},
      {"huge transform", 36, Le32({huge, 0, 0, huge, huge, huge, 4})},
      {"singular transform", 35, Le32({0, 0, 0, 0, 0, 0})},
      {"region count past the record", 75, Le32({32, 5}) + Le32({32, 1, 0x7FFFFFFF, 32, 0, 0, 4, 4})},
      {"restore past every save", 34, Le32({Cardinal(-100)})},
      {"restore a later state", 34, Le32({100})},
      {"poly-polygon counts past the points", 91, Le32({0, 0, 0, 0, 2, 3, 0x7FFFFFFF, 2}) + Le16({1, 1, 2, 2, 3, 3})},
      {"arc of an empty box", 47, Le32({5, 5, 5, 5, 0, 0, 1, 1})},
      {"angle arc of not-a-number", 41, Le32({5, 5, 10, nan, nan})},
      {"fill of a path never begun", 62, Le32({0, 0, 0, 0})},
      {"point-typed count past the record", 56, Le32({0, 0, 0, 0, 0x7FFFFFFF, 1, 1, 2}) + "\x06\x02"},
      {"point-typed count past the record, 16-bit", 92, Le32({0, 0, 0, 0, 0x3FFFFFFF, 1}) + "\x06\x02"},
      {"blend bitmap offsets past the record", 114,
       EmfBlt(true, 0, 0, 10, 10, 255u << 16, 0, 0, 2, 2, dib).replace(76, 4, Le32({0xFFFFFF00}))},
      {"blend bitmap bigger than its bytes", 114, EmfBlt(true, 0, 0, 10, 10, 255u << 16 | 1u << 24, 0, 0, 2, 2, bigDib)},
      {"colour key of a source far outside the bitmap", 116,
       EmfBlt(true, 0, 0, 10, 10, 0, -0x7FFFFFFF, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, dib)},
      {"mask bigger than its bytes", 98, EmfMaskBlt(0, 0, 10, 10, 0xAACC0020u, dib, bigDib)},
      {"parallelogram of huge corners", 79,
       Le32({0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0x80000000u, 0, 0, 0x7FFFFFFF, 0, 0, 2, 2}) +
           Le32({0x3F800000, 0, 0, 0x3F800000, 0, 0}) + Le32({0, 0, 8 + 132, 40, 8 + 172, 16, 0, 0, 0, 0, 0, 0, 0}) + dib},
      {"frame of a huge width", 72,
       Le32({0, 0, 0, 0, 48, 1, 0x7FFFFFFF, 0x80000000u}) + Le32({32, 1, 1, 16, 0, 0, 9, 9, 0, 0, 9, 9})},
      {"region of a million rectangles claimed", 73, Le32({0, 0, 0, 0, 48}) + Le32({32, 1, 1000000, 16, 0, 0, 9, 9, 0, 0, 9, 9})},
      {"widening an open path", 66, Le32({0, 0, 0, 0})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Emf e;
    EmfFill(e, Rgb(0, 0, 255));
    e.Rec(43, {0, 0, 10, 10});
    e.Rec(33, std::initializer_list<Cardinal>{});
    e.Rec(r.Type, r.Params);
    if (r.Then) {
      // Sized and laid out, with nothing to see.
      e.Rec(37, {9});
      e.Rec(18, {1});
      e.Rec(r.Then, EmfText(5, 5, u"  "));
    }
    e.Rec(34, {Cardinal(-1)});
    EmfFill(e, Rgb(255, 0, 0), 2);
    e.Rec(43, {20, 20, 30, 30});
    const Picture p = Play(e.Bytes(40, 40));
    EXPECT_EQ(p.At(5, 5), kBlue);
    EXPECT_EQ(p.At(25, 25), kRed);
  }
  // Saved states without end, and as many objects as handles go.
  Emf e;
  for (int i = 0; i < 5000; ++i) e.Rec(33, std::initializer_list<Cardinal>{});
  for (Cardinal i = 0; i < 5000; ++i) e.Rec(39, {i, 0, Rgb(0, 0, 255), 0});
  e.Rec(37, {4000});
  e.Rec(37, {0x80000008u});
  e.Rec(43, {0, 0, 10, 10});
  EXPECT_EQ(Play(e.Bytes(20, 20)).At(5, 5), kBlue);

  // The 16-bit kind: cut text and bitmaps.
  struct WRow {
    const char* Name;
    Word Fn;
    std::string Params;
  };
  const std::vector<WRow> wrows = {
      {"text length past the record", 0x0521, Le16({0x7FFF}) + "ab" + Le16({5, 5})},
      {"extended text length past the record", 0x0A32, Le16({5, 5, 0x7FFF, 0}) + "ab"},
      {"extended text box cut", 0x0A32, Le16({5, 5, 2, 4, 0})},
      {"bitmap cut", 0x0B41, Le32({0x00CC0020}) + Le16({2, 2, 0, 0, 10, 10, 0, 0}) + dib.substr(0, 44)},
      {"bitmap bigger than its bytes", 0x0F43, Le32({0x00CC0020}) + Le16({0, 2, 2, 0, 0, 10, 10, 0, 0}) + bigDib},
      {"poly-polygon counts past the points", 0x0538, Le16({2, 3, 0x7FFF, 1, 1, 2, 2, 3, 3})},
      {"pattern brush of no bitmap", 0x0142, Le16({5, 0, 1, 2, 3})},
      {"region scan count past the record", 0x06FF, Le16({0, 6, 0, 0, 0, 0x7FFF, 4, 0, 0, 9, 9, 0x7FFF, 0, 9, 0, 9})},
      {"fill of a handle that is no region", 0x0228, Le16({0, 0})},
      {"frame of a handle past the table", 0x0429, Le16({0x7FFF, 0, 2, 2})},
      {"invert of a handle that is no region", 0x012A, Le16({1})},
  };
  for (const WRow& r : wrows) {
    SCOPED_TRACE(r.Name);
    Wmf w;
    w.Rec(0x020B, {0, 0});
    w.Rec(0x020C, {40, 40});
    WmfFill(w, Rgb(0, 0, 255));
    w.Rec(0x041B, {10, 10, 0, 0});
    w.Rec(r.Fn, r.Params);
    w.Rec(0x041B, {30, 30, 20, 20});
    const Picture p = Play(w.Bytes(40, 40));
    EXPECT_EQ(p.At(5, 5), kBlue);
    EXPECT_EQ(p.At(25, 25), kBlue);
  }
}

// The caps on what a file may grow: 4096 handles (0 to 4095), 1024 saved
// states, regions of 4096 rectangles, paths of 2^18 elements and clip
// outlines of 4096. The last within each cap takes effect, the first past
// it is dropped.
TEST(MetafileHostile, TheLastEntryWithinEachCapIsKept) {
  for (const auto& [handle, shown] : {std::pair{4095u, kRed}, std::pair{4096u, kWhite}}) {
    SCOPED_TRACE(testing::Message() << "handle " << handle);
    Emf e;
    EmfFill(e, Rgb(255, 0, 0), handle);
    e.Rec(43, {0, 0, 10, 10});
    EXPECT_EQ(Play(e.Bytes(20, 20)).At(5, 5), shown);
  }
  {
    SCOPED_TRACE("saved states");
    Emf e;
    EmfFill(e, Rgb(255, 0, 0), 1);
    for (int i = 1; i < 1024; ++i) e.Rec(33, std::initializer_list<Cardinal>{});
    EmfFill(e, Rgb(0, 255, 0), 2);
    e.Rec(33, std::initializer_list<Cardinal>{});  // the 1024th: kept
    EmfFill(e, Rgb(0, 0, 255), 3);
    e.Rec(33, std::initializer_list<Cardinal>{});  // past the cap
    e.Rec(34, {Cardinal(-1)});                     // takes back the 1024th
    e.Rec(43, {0, 0, 10, 10});
    EXPECT_EQ(Play(e.Bytes(20, 20)).At(5, 5), kGreen);
  }
  for (const auto& [count, shown] : {std::pair{4096u, kGreen}, std::pair{4097u, kWhite}}) {
    SCOPED_TRACE(testing::Message() << count << " rectangles painted");
    // One rectangle over the spot looked at, the others apart, off the picture.
    std::string rgn = Le32({32, 1, count, 16 * count, 0, 0, 10, 10}) + Le32({0, 0, 10, 10});
    for (Cardinal i = 1; i < count; ++i) rgn += Le32({100 + 2 * i, 0, 101 + 2 * i, 1});
    Emf e;
    EmfFill(e, Rgb(0, 255, 0));
    e.Rec(74, Le32({0, 0, 10, 10, Cardinal(rgn.size())}) + rgn);
    EXPECT_EQ(Play(e.Bytes(20, 20)).At(5, 5), shown);
  }
  // A path of 2^18 elements and a clip path of 4096: a 16-bit polyline
  // round (0, 0) - (10, 10) of that many points, the last repeated, made
  // the path after a red brush.
  auto square = [](Cardinal points) {
    Emf e;
    EmfFill(e, Rgb(255, 0, 0));
    std::string s = Le32({0, 0, 10, 10, points}) + Le16({0, 0, 10, 0, 10, 10});
    for (Cardinal i = 3; i < points; ++i) s += Le16({0, 10});
    e.Rec(59, std::initializer_list<Cardinal>{});
    e.Rec(87, s);
    e.Rec(60, std::initializer_list<Cardinal>{});
    return e;
  };
  for (const auto& [points, shown] : {std::pair{1u << 18, kRed}, std::pair{(1u << 18) + 1, kWhite}}) {
    SCOPED_TRACE(testing::Message() << "path of " << points);
    Emf e = square(points);
    e.Rec(62, {0, 0, 10, 10});
    EXPECT_EQ(Play(e.Bytes(20, 20)).At(5, 5), shown);
  }
  for (const auto& [points, outside] : {std::pair{4096u, kWhite}, std::pair{4097u, kRed}}) {
    SCOPED_TRACE(testing::Message() << "clip path of " << points);
    Emf e = square(points);
    e.Rec(67, {5});
    e.Rec(43, {0, 0, 20, 20});
    const Picture p = Play(e.Bytes(20, 20));
    EXPECT_EQ(p.At(5, 5), kRed);
    EXPECT_EQ(p.At(15, 15), outside);
  }
}

// Figures far larger than the target, stroked with geometric pens solid and
// dashed, 10 000 and 16.7 million units wide: files of 25 such records each
// (a kilobyte) took the painter up to half a second to draw at 40 x 40,
// dashing and clipping the whole figures. What shows stays as it was: a
// dashed line from far away draws the same dashes on the target as the
// part of it that lies there.
TEST(MetafileHostile, HugeFiguresAndPensDrawCheaply) {
  const Cardinal far = 0x7FFFFFF0u, nfar = 0x80000010u;
  struct Row {
    const char* Name;
    Cardinal Type;
    std::string Params;
  };
  const std::vector<Row> rows = {
      {"angle arc of radius 2^32", 41, Le32({20, 20, 0xFFFFFFFFu, 0, 0x45610000u})},
      {"angle arc through the target", 41, Le32({20, 0x80000000u, 0x80000014u, 0x42B40000u, 0xC1200000u})},
      {"arc", 45, Le32({1000, Cardinal(-100000), 8000000, nfar, 20, far, 300000000, 20})},
      {"chord", 46, Le32({300000000, far, Cardinal(-300000000), Cardinal(-300000000), 300000000, 1000, Cardinal(-8000000), 0})},
      {"pie", 47, Le32({1000, Cardinal(-100000), 8000000, nfar, 20, far, 300000000, 20})},
      {"arc-to", 55, Le32({nfar, nfar, far, far, far, 0, 0, far})},
      {"line", 54, Le32({far, nfar})},
      {"ellipse", 42, Le32({nfar, nfar, far, 40})},
  };
  for (const Cardinal style : {0x10000u, 0x10001u, 0x10002u, 0x10201u}) {  // solid, dash, dot, flat dash
    for (const Cardinal width : {10000u, 16700000u}) {
      for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Name) + ", pen style " + std::to_string(style) + ", width " + std::to_string(width));
        Emf e;
        EmfFill(e, Rgb(255, 0, 0), 2);
        e.Rec(43, {20, 20, 30, 30});
        e.Rec(95, Le32({7, 0, 0, 0, 0, style, width, 0, Rgb(0, 255, 0), 0}));
        e.Rec(37, {7});
        e.Rec(37, {0x80000005u});  // the null brush
        for (int i = 0; i < 25; ++i) {
          e.Rec(27, {nfar, far});
          e.Rec(r.Type, r.Params);
        }
        const std::string bytes = e.Bytes(40, 40);
        EXPECT_LT(bytes.size(), 2048u);
        TMetafile m;
        bool played = false;
        // A figure drawn whole at its size takes far longer; a
        // wide pen's ellipse clipped to the target takes some 0.3 s of a
        // loaded core under the address sanitizer.
        double start = peakkit::ThreadSeconds();
        const Picture p = PlayWhole(bytes, m, played);
        EXPECT_LT(peakkit::ThreadSeconds() - start, peakkit::TimeBound(0.15));
        ASSERT_EQ(p.W, 40);
        // Measuring what such figures reach is as cheap.
        TRect reach;
        start = peakkit::ThreadSeconds();
        m.Reach(p.W, p.H, reach);
        EXPECT_LT(peakkit::ThreadSeconds() - start, peakkit::TimeBound(0.15));
        ExpectSameInPart(m, p, played);
      }
    }
  }
  // A dashed pen 4 units wide (dashes of 16, gaps of 8): the line from far
  // left starts 10 000 whole periods before the short one.
  auto dashed = [](Cardinal FromX) {
    Emf e;
    e.Rec(95, Le32({7, 0, 0, 0, 0, 0x10201u, 4, 0, Rgb(0, 255, 0), 0}));
    e.Rec(37, {7});
    e.Rec(27, {FromX, 20});
    e.Rec(54, {48, 20});
    return Play(e.Bytes(40, 40));
  };
  const Picture whole = dashed(Cardinal(-8 - 24 * 10000)), part = dashed(Cardinal(-8));
  int green = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      EXPECT_EQ(whole.At(x, y), part.At(x, y)) << x << "," << y;
      green += part.At(x, y) == kGreen;
    }
  EXPECT_GT(green, 4 * 16);   // dashes
  EXPECT_LT(green, 4 * 32);   // and gaps
}

}  // namespace

namespace {

// --- against another player -----------------------------------------------------

// Runs Tool on the 16-bit metafile Bytes; the output file's path ("" when
// the tool failed). The caller removes it.
std::string RunPeer(const std::string& Bytes, const std::string& Tool, const std::string& Ext) {
  const std::string dir = scratchkit::NewFolder("lkmetafile");
  if (dir.empty()) return "";
  const std::string wmf = std::string(dir) + "/scene.wmf", out = std::string(dir) + "/scene" + Ext;
  FILE* f = std::fopen(wmf.c_str(), "wb");
  std::fwrite(Bytes.data(), 1, Bytes.size(), f);
  std::fclose(f);
  const bool ok = std::system((Tool + " -o " + out + " " + wmf + " >/dev/null 2>&1").c_str()) == 0;
  std::remove(wmf.c_str());
  return ok ? out : "";
}

void RemovePeer(const std::string& Out) {
  std::filesystem::remove_all(std::filesystem::path(Out).parent_path());
}

// Rows of at least a picture's row of bytes are drawn (packed rows too);
// shorter or negative ones are refused with the buffer left as it was,
// never written outside it.
TEST(MetafileTarget, RowsShorterThanThePictureAreRefusedUntouched) {
  Emf e;
  EmfFill(e, Rgb(255, 0, 0));
  e.Rec(43, {0, 0, 40, 30});
  const std::string bytes = e.Bytes(40, 30);
  TMetafile m;
  ASSERT_TRUE(m.LoadFromBytes(std::vector<Byte>(bytes.begin(), bytes.end()))) << m.Error();
  const struct {
    Integer Stride;
    bool Drawn;
  } cases[] = {{120, true}, {123, true}, {119, false}, {0, false}, {-120, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stride);
    const size_t rows = size_t(std::max(c.Stride, 120)) * 30;
    std::vector<Byte> px(rows + 4096, 0x55);
    // Room before the rows, so that a row written backwards shows.
    Byte* at = px.data() + 4096;
    EXPECT_EQ(m.Play(at, 40, 30, c.Stride), c.Drawn) << m.Error();
    if (c.Drawn) {
      EXPECT_EQ(at[size_t(c.Stride) * 29 + 39 * 3 + 2], 255);  // red in the last pixel
    } else {
      EXPECT_EQ(m.Error(), "no picture to play into");
      EXPECT_EQ(std::count(px.begin(), px.end(), Byte(0x55)), std::ptrdiff_t(px.size()));
    }
  }
}

TEST(MetafilePeer, GeometryAndSampledPixelsMatchLibwmf) {
  if (std::system("command -v wmf2gd >/dev/null && command -v wmf2svg >/dev/null") != 0)
    GTEST_SKIP() << "wmf2gd and wmf2svg are not installed";
  // One picture of 200 x 100 units with each kind of figure and a
  // stretched bitmap in its own colour.
  Wmf w;
  w.Rec(0x020B, {0, 0});
  w.Rec(0x020C, {100, 200});
  w.Rec(0x02FA, {5, 0, 0, 0, 0});  // pen 0: none
  w.Rec(0x012D, {0});
  const Cardinal colours[] = {Rgb(255, 0, 0), Rgb(0, 128, 0), Rgb(0, 0, 255), Rgb(255, 255, 0), Rgb(255, 0, 255)};
  for (Word i = 0; i < 5; ++i) w.Rec(0x02FC, Le16({0}) + Le32({colours[i]}) + Le16({0}));  // brushes 1-5
  w.Rec(0x012D, {1});
  w.Rec(0x041B, {40, 50, 10, 10});  // rectangle (10, 10)-(50, 40)
  w.Rec(0x012D, {2});
  w.Rec(0x0418, {50, 110, 10, 60});  // ellipse (60, 10)-(110, 50)
  w.Rec(0x012D, {3});
  w.Rec(0x0324, {3, 120, 10, 190, 10, 120, 60});  // triangle
  w.Rec(0x012D, {4});
  w.Rec(0x081A, {50, 35, 72, 60, 95, 60, 50, 10});  // pie: the top right quarter of (10, 50)-(60, 95)
  w.Rec(0x012D, {5});
  w.Rec(0x061C, {10, 10, 95, 120, 60, 70});  // rounded (70, 60)-(120, 95)
  const std::string dib = Dib(2, 2, [](int X, int Y) { return X == Y ? Rgb(0, 0, 0) : Rgb(0, 200, 200); });
  w.Rec(0x0B41, Le32({0x00CC0020}) + Le16({2, 2, 0, 0, 30, 60, 65, 130}) + dib);  // (130, 65)-(190, 95)
  const std::string bytes = w.Bytes(200, 100);
  const Picture ours = Play(bytes);
  ASSERT_EQ(ours.W, 200);

  // Geometry: the SVG player's shapes, mapped back to units (it spreads
  // what is drawn, from 9.5 to 190.5 across and 9.5 to 95.5 down, over its
  // 200 x 100 picture), against the boxes of our colours.
  const std::string svgFile = RunPeer(bytes, "wmf2svg", ".svg");
  ASSERT_FALSE(svgFile.empty());
  std::ifstream in(svgFile);
  const std::string svg((std::istreambuf_iterator<char>(in)), {});
  RemovePeer(svgFile);
  auto num = [&](const std::string& Element, const std::string& Attr) {
    const size_t at = svg.find("<" + Element);
    const size_t a = svg.find(" " + Attr + "=\"", at);
    return at == std::string::npos || a == std::string::npos ? -1e9 : std::stod(svg.substr(a + Attr.size() + 3));
  };
  auto ux = [](double X) { return X * 181 / 200 + 9.5; };
  auto uy = [](double Y) { return Y * 86 / 100 + 9.5; };
  struct Shape {
    const char* Name;
    Colour C;
    double L, T, R, B;
  };
  const Shape shapes[] = {
      {"rect", {255, 0, 0}, ux(num("rect", "x")), uy(num("rect", "y")), ux(num("rect", "x") + num("rect", "width")),
       uy(num("rect", "y") + num("rect", "height"))},
      {"ellipse", {0, 128, 0}, ux(num("ellipse", "cx") - num("ellipse", "rx")), uy(num("ellipse", "cy") - num("ellipse", "ry")),
       ux(num("ellipse", "cx") + num("ellipse", "rx")), uy(num("ellipse", "cy") + num("ellipse", "ry"))},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.Name);
    const Picture::Box b = ours.Ink(s.C);
    EXPECT_NEAR(b.L, s.L, 1.0);
    EXPECT_NEAR(b.T, s.T, 1.0);
    EXPECT_NEAR(b.R + 1, s.R, 1.0);
    EXPECT_NEAR(b.B + 1, s.B, 1.0);
  }

  // Pixels: the raster player spreads what is drawn (10 to 190 across, 10
  // to 95 down) over its picture and smooths stretched bitmaps, so the
  // bitmap is sampled near its corners. It leaves filled ellipses out.
  const std::string pngFile = RunPeer(bytes, "wmf2gd -t png", ".png");
  ASSERT_FALSE(pngFile.empty());
  const QImage peer(QString::fromStdString(pngFile));
  RemovePeer(pngFile);
  ASSERT_FALSE(peer.isNull());
  const std::pair<int, int> points[] = {{30, 25}, {12, 12}, {130, 20}, {150, 25}, {40, 60},  {25, 85},  {95, 78},
                                        {133, 68}, {187, 68}, {133, 92}, {187, 92}, {55, 45}, {165, 45}, {100, 55}};
  for (auto [x, y] : points) {
    const Colour a = ours.At(x, y);
    const QRgb b = peer.pixel((x - 10) * peer.width() / 180, (y - 10) * peer.height() / 85);
    EXPECT_NEAR(a.R, qRed(b), 40) << x << "," << y;
    EXPECT_NEAR(a.G, qGreen(b), 40) << x << "," << y;
    EXPECT_NEAR(a.B, qBlue(b), 40) << x << "," << y;
  }
}

TEST(MetafilePeer, RegionFillMatchesLibwmf) {
  if (std::system("command -v wmf2gd >/dev/null") != 0) GTEST_SKIP() << "wmf2gd is not installed";
  // An L-shaped region of two scans filled red on 100 x 100 units, with
  // marks in two corners so that the peer spreads nothing.
  Wmf w;
  w.Rec(0x020B, {0, 0});
  w.Rec(0x020C, {100, 100});
  w.Rec(0x02FA, {5, 0, 0, 0, 0});  // 0: no pen
  w.Rec(0x012D, {0});
  w.Rec(0x02FC, Le16({0}) + Le32({Rgb(255, 0, 0)}) + Le16({0}));  // 1: red
  w.Rec(0x02FC, Le16({0}) + Le32({Rgb(0, 255, 0)}) + Le16({0}));  // 2: green
  w.Rec(0x012D, {2});
  w.Rec(0x041B, {2, 2, 0, 0});
  w.Rec(0x041B, {100, 100, 98, 98});
  w.Rec(0x06FF, Le16({0, 6, 0, 0, 0, 2, 4, 10, 10, 60, 50, 2, 10, 30, 10, 60, 2, 2, 30, 50, 10, 30, 2}));  // 3
  w.Rec(0x0228, {3, 1});
  const std::string bytes = w.Bytes(100, 100);
  const Picture ours = Play(bytes);
  ASSERT_EQ(ours.W, 100);
  const std::string pngFile = RunPeer(bytes, "wmf2gd -t png", ".png");
  ASSERT_FALSE(pngFile.empty());
  const QImage peer(QString::fromStdString(pngFile));
  RemovePeer(pngFile);
  ASSERT_FALSE(peer.isNull());
  for (auto [x, y] : {std::pair{20, 20}, {55, 15}, {20, 45}, {45, 45}, {70, 20}, {5, 50}, {35, 35}, {25, 35}}) {
    const Colour a = ours.At(x, y);
    const QRgb b = peer.pixel(x * peer.width() / 100, y * peer.height() / 100);
    EXPECT_EQ(a, (Colour{qRed(b), qGreen(b), qBlue(b)})) << x << "," << y;
  }
}

TEST(MetafilePeer, FilesWrittenByLibEMFPlayInPlace) {
#ifndef LK_EMF_WRITER
  GTEST_SKIP() << "libEMF is not installed";
#else
  // The frame without and with margins: libEMF's reference device has 3.2
  // pixels per millimetre, so 10 mm and 5 mm of margin are 32 and 16 pixels.
  struct Case {
    const char* Args;
    int Dx, Dy, W, H;
  };
  for (const Case& c : {Case{"", 0, 0, 200, 100}, Case{" margin", 32, 16, 232, 116}}) {
    SCOPED_TRACE(c.Args);
    const std::string dir = scratchkit::NewFolder("lkemf");
    ASSERT_FALSE(dir.empty());
    const std::string file = std::string(dir) + "/w.emf";
    ASSERT_EQ(std::system((std::string(LK_EMF_WRITER) + " " + file + c.Args).c_str()), 0);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(dir);
    const Picture p = Play(bytes);
    ASSERT_EQ(p.W, c.W);
    ASSERT_EQ(p.H, c.H);
    const int dx = c.Dx, dy = c.Dy;
    const Picture::Box red = p.Ink(kRed), blue = p.Ink(kBlue), green = p.Ink({0, 128, 0}), black = p.Ink(kBlack);
    EXPECT_NEAR(red.L, dx + 10, 1);
    EXPECT_NEAR(red.T, dy + 10, 1);
    EXPECT_NEAR(red.R, dx + 49, 1);
    EXPECT_NEAR(red.B, dy + 39, 1);
    EXPECT_NEAR(blue.L, dx + 60, 1);  // the ellipse's left and the triangle's right
    EXPECT_NEAR(blue.R, dx + 189, 1);
    EXPECT_NEAR(blue.B, dy + 59, 1);
    EXPECT_EQ(p.At(dx + 85, dy + 30), kBlue);
    EXPECT_EQ(p.At(dx + 125, dy + 15), kBlue);
    EXPECT_EQ(p.At(dx + 170, dy + 50), kWhite);
    // The arc: counter-clockwise from the right to the top of its box.
    ASSERT_FALSE(black.Empty());
    EXPECT_GE(black.L, dx + 34);
    EXPECT_LE(black.T, dy + 51);
    EXPECT_LE(black.B, dy + 73);
    // The text: green, from (120, 65) down.
    ASSERT_FALSE(green.Empty());
    EXPECT_NEAR(green.L, dx + 121, 3);
    EXPECT_GE(green.T, dy + 65);
    EXPECT_LE(green.B, dy + 65 + 24);
  }
#endif
}

// The header's bounds hold only the ink; the frame around it, margins and
// all, is the picture. A file whose bounds are tighter than its frame keeps
// its size and its drawing stays where it was put.
TEST(MetafileFrame, ThePictureIsTheFrameNotTheInksBounds) {
  Emf e;
  EmfFill(e, Rgb(255, 0, 0));
  e.Rec(43, {30, 20, 60, 50});  // RECTANGLE
  std::string bytes = e.Bytes(100, 80);
  bytes.replace(8, 16, Le32({30, 20, 59, 49}));  // bounds: the rectangle only
  const Picture p = Play(bytes);
  ASSERT_EQ(p.W, 100);
  ASSERT_EQ(p.H, 80);
  const Picture::Box red = p.Ink(kRed);
  EXPECT_EQ(red.L, 30);
  EXPECT_EQ(red.T, 20);
  EXPECT_EQ(red.R, 59);
  EXPECT_EQ(red.B, 49);
  EXPECT_EQ(p.At(10, 10), kWhite);
  // An empty frame, or a reference device of no size, leaves the bounds.
  for (const size_t at : {size_t(24), size_t(72)}) {
    std::string b = bytes;
    b.replace(at, 16, Le32({0, 0, 0, 0}));
    const Picture q = Play(b);
    EXPECT_EQ(q.W, 30) << at;
    EXPECT_EQ(q.H, 30) << at;
    EXPECT_EQ(q.At(15, 15), kRed) << at;
  }
}

}  // namespace

namespace {

// A stream over Bytes that states Stated bytes as its size.
class StatedStream : public TStream {
 public:
  StatedStream(std::string Bytes, Int64 Stated) : FBytes(std::move(Bytes)), FStated(Stated) {}
  Integer Read(void* Buffer, Integer Count) override {
    const Int64 n = std::max<Int64>(0, std::min<Int64>(Int64(FBytes.size()) - FPos, Count));
    if (n == 0) return 0;
    std::memcpy(Buffer, FBytes.data() + FPos, size_t(n));
    FPos += n;
    return Integer(n);
  }
  Integer Write(const void*, Integer) override { return 0; }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    const Int64 to = Offset + (Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : FStated);
    if (to < 0) return -1;
    return FPos = to;
  }
  Int64 GetSize() override { return FStated; }

 private:
  std::string FBytes;
  Int64 FStated;
  Int64 FPos = 0;
};

std::string Patched(std::string S, size_t At, const std::string& With) { return S.replace(At, With.size(), With); }

}  // namespace

// The header gives the picture's size; a header damaged at one place fails
// with its reason and leaves nothing of the picture before it. The rows
// load one after another into one metafile.
TEST(MetafileHeader, EachHeaderGivesItsSizeOrItsReason) {
  const char* const kNone = "no metafile";
  const char* const kNoSize = "the metafile states no size";
  const char* const kPast = "the metafile states a size past any picture";
  // Enhanced: framed 100 x 80 on the usual device; its bounds say 10 x 20.
  const std::string emf = [] {
    Emf e;
    e.Rec(43, {10, 5, 30, 25});
    return Patched(e.Bytes(100, 80), 8, Le32({0, 0, 9, 19}));
  }();
  auto frame = [&](std::initializer_list<Cardinal> Frame, std::initializer_list<Cardinal> Device) {
    return Patched(Patched(emf, 24, Le32(Frame)), 72, Le32(Device));
  };
  auto bounds = [&](Cardinal R, Cardinal B) { return Patched(frame({0, 0, 0, 0}, {0, 0, 0, 0}), 8, Le32({0, 0, R, B})); };
  const Cardinal kSide = 1u << 20;
  // 16-bit: a window extent of 40 x 30 after a window origin.
  auto wmf = [](std::initializer_list<std::pair<Word, std::string>> Recs, int Inch, int W = 40, int H = 30) {
    Wmf w;
    for (const auto& [fn, p] : Recs) w.Rec(fn, p);
    return w.Bytes(W, H, Inch);
  };
  const std::pair<Word, std::string> org{0x020B, Le16({0, 0})}, ext{0x020C, Le16({30, 40})};
  const std::string plain = wmf({org, ext}, 0);
  const std::string placeable = wmf({org, ext}, 96);
  auto cut = [](const std::string& S, size_t N) { return S.substr(0, N); };
  struct Row {
    const char* Name;
    std::string Bytes;
    int W, H;            // 0 x 0: refused
    const char* Error;   // the reason when refused
    bool Enhanced = false;
  };
  const Row rows[] = {
      {"enhanced, framed", emf, 100, 80, nullptr, true},
      {"16-bit, no placeable header", plain, 40, 30, nullptr},
      {"enhanced header alone", cut(emf, 88), 100, 80, nullptr, true},
      {"enhanced header cut by a byte", cut(emf, 87), 0, 0, kNone},
      {"frame off the origin", frame({1000, 500, 3640, 2610}, {1024, 768, 271, 203}), 100, 80, nullptr, true},
      {"a pixel per millimetre", frame({0, 0, 4000, 3000}, {1, 1, 1, 1}), 40, 30, nullptr, true},
      {"frame of half a pixel", frame({0, 0, 50, 50}, {1, 1, 1, 1}), 1, 1, nullptr, true},
      {"frame of the largest side", frame({0, 0, 100 * kSide, 100 * kSide}, {1, 1, 1, 1}), int(kSide), int(kSide),
       nullptr, true},
      {"frame a pixel past it: the bounds", frame({0, 0, 100 * kSide + 100, 50}, {1, 1, 1, 1}), 10, 20, nullptr,
       true},
      {"frame reversed, device negative", frame({2640, 2110, 0, 0}, {Cardinal(-1024), Cardinal(-768), 271, 203}),
       10, 20, nullptr, true},
      {"frame reversed, millimetres negative", frame({2640, 2110, 0, 0}, {1024, 768, Cardinal(-271), Cardinal(-203)}),
       10, 20, nullptr, true},
      {"frame reversed across, device negative across", frame({2640, 0, 0, 2110}, {Cardinal(-1024), 768, 271, 203}),
       10, 20, nullptr, true},
      {"device all negative", frame({0, 0, 2640, 2110}, {Cardinal(-1024), Cardinal(-768), Cardinal(-271),
                                                          Cardinal(-203)}),
       10, 20, nullptr, true},
      {"bounds of no width", bounds(Cardinal(-1), 19), 0, 0, kNoSize},
      {"bounds of the largest side", bounds(kSide - 1, 19), int(kSide), 20, nullptr, true},
      {"placeable", placeable, 40, 30, nullptr},
      {"bounds of no height", bounds(9, Cardinal(-1)), 0, 0, kNoSize},
      {"bounds past the largest side", bounds(kSide, 19), 0, 0, kPast},
      {"bounds past the largest height", bounds(9, kSide), 0, 0, kPast},
      {"enhanced record of another type", Patched(emf, 0, Le32({2})), 0, 0, kNone},
      {"enhanced signature off", Patched(emf, 40, Le32({0x464D4521u})), 0, 0, kNone},
      {"placeable at 192 per inch", wmf({org, ext}, 192, 80, 60), 40, 30, nullptr},
      {"placeable of no unit: 1440 per inch", Patched(wmf({org, ext}, 1440, 14390, 1440), 14, Le16({0})), 959, 96,
       nullptr},
      {"placeable bounds off the origin", Patched(placeable, 6, Le16({10, 5, 50, 35})), 40, 30, nullptr},
      {"placeable bounds reversed", Patched(placeable, 6, Le16({50, 5, 10, 35})), 0, 0, kNoSize},
      {"placeable headers alone", cut(placeable, 40), 40, 30, nullptr},
      {"placeable headers cut by a byte", cut(placeable, 39), 0, 0, kNone},
      {"16-bit header alone", cut(plain, 18), 0, 0, kNoSize},
      {"16-bit header cut by a byte", cut(plain, 17), 0, 0, kNone},
      {"16-bit of another type", Patched(plain, 0, Le16({2})), 0, 0, kNone},
      {"16-bit header of another size", Patched(plain, 2, Le16({10})), 0, 0, kNone},
      {"no window extent", wmf({org}, 0), 0, 0, kNoSize},
      {"extent after a record of three words", wmf({{0x001E, ""}, {0x020C, Le16({60, 80})}}, 0), 80, 60, nullptr},
      {"extent of one parameter is passed over", wmf({{0x020C, Le16({7})}, {0x020C, Le16({60, 80})}}, 0), 80, 60,
       nullptr},
      {"extent last, the end record cut", cut(plain, plain.size() - 6), 40, 30, nullptr},
      {"extent cut by a word", cut(plain, plain.size() - 8), 0, 0, kNoSize},
      {"extent claiming a word past the end", Patched(cut(plain, plain.size() - 6), 28, Le32({6})), 0, 0, kNoSize},
      {"the first window extent is the picture", wmf({org, ext, {0x020C, Le16({60, 80})}}, 0), 40, 30, nullptr},
      {"a record of two words ends the walk", std::string(plain).insert(18, Le32({2})), 0, 0, kNoSize},
      {"a record past the end ends the walk", Patched(plain, 18, Le32({40})), 0, 0, kNoSize},
      {"extent of a negative width", wmf({org, {0x020C, Le16({30, -40})}}, 0), 0, 0, kNoSize},
      {"nothing", "", 0, 0, kNone},
  };
  TMetafile m;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(m.LoadFromBytes(std::vector<Byte>(r.Bytes.begin(), r.Bytes.end())), r.Error == nullptr);
    EXPECT_EQ(m.Width(), r.W);
    EXPECT_EQ(m.Height(), r.H);
    EXPECT_EQ(m.Error(), String(r.Error ? r.Error : ""));
    TRect box{};
    if (r.Error) EXPECT_FALSE(m.Reach(10, 10, box)) << "the bytes of a refused picture stay";
    else EXPECT_EQ(m.Enhanced(), r.Enhanced);
  }

  // The stream's stated size bounds what is read (2 GiB), and a stream that
  // ends before it fails; neither keeps the picture loaded before.
  StatedStream longer(plain, Int64(1) << 40), justLonger(plain, (Int64(1) << 31) + 1),
      shorter(plain, Int64(plain.size()) + 10);
  const char* const kLonger = "the metafile is longer than any this reader takes";
  for (auto [stream, why] : {std::pair<TStream*, const char*>{&longer, kLonger},
                             {&justLonger, kLonger},
                             {&shorter, "the metafile cannot be read to its end"}}) {
    SCOPED_TRACE(why);
    StatedStream exact("xy" + plain, Int64(plain.size()) + 2);
    exact.Seek(2, soBeginning);
    ASSERT_TRUE(m.LoadFromStream(exact)) << m.Error();
    EXPECT_EQ(m.Width(), 40);
    EXPECT_FALSE(m.LoadFromStream(*stream));
    EXPECT_EQ(m.Error(), String(why));
    EXPECT_EQ(m.Width(), 0);
    EXPECT_EQ(m.Height(), 0);
    TRect box{};
    EXPECT_FALSE(m.Reach(10, 10, box));
  }
}

// The frame's corner is the picture's corner: a frame, enhanced bounds or
// placeable bounds off the origin move the drawing by as much.
TEST(MetafileHeader, TheFramesCornerMovesTheDrawing) {
  Emf e;
  e.Rec(43, {30, 20, 60, 50});
  auto emf = [&](Cardinal L, Cardinal T) {
    return Patched(Patched(e.Bytes(100, 80), 24, Le32({L * 100, T * 100, L * 100 + 10000, T * 100 + 8000})), 72,
                   Le32({1, 1, 1, 1}));
  };
  // No window of its own: the placeable bounds are the picture.
  Wmf w;
  w.Rec(0x02FC, Le16({0}) + Le32({Rgb(0, 0, 255)}) + Le16({0}));
  w.Rec(0x012D, {0});
  w.Rec(0x041B, {25, 30, 5, 10});
  const std::string blue = w.Bytes(40, 30);
  // A 16-bit picture whose records take its window extent back: its frame
  // is the extent first stated, at the origin.
  Wmf z;
  z.Rec(0x020C, {30, 40});
  z.Rec(0x020C, {0, 0});
  z.Records += w.Records;
  struct Row {
    const char* Name;
    std::string Bytes;
    int W, H;
    size_t Anchor;  // the row whose drawing this one is, moved by Dx, Dy
    int Dx, Dy;
  };
  const Row rows[] = {
      {"placeable at the origin", blue, 40, 30, 0, 0, 0},
      {"enhanced at the origin", emf(0, 0), 100, 80, 1, 0, 0},
      {"enhanced frame at 10, 4", emf(10, 4), 100, 80, 1, -10, -4},
      {"16-bit, window taken back", z.Bytes(0, 0, 0), 40, 30, 0, 0, 0},
      {"placeable bounds at 4, 1", Patched(blue, 6, Le16({4, 1, 44, 31})), 40, 30, 0, -4, -1},
      {"enhanced bounds at 10, 4, no frame",
       Patched(Patched(emf(0, 0), 72, Le32({0, 0, 0, 0})), 8, Le32({10, 4, 109, 83})), 100, 80, 1, -10, -4},
  };
  TMetafile m;
  std::vector<TRect> boxes;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    ASSERT_TRUE(m.LoadFromBytes(std::vector<Byte>(r.Bytes.begin(), r.Bytes.end()))) << m.Error();
    EXPECT_EQ(m.Width(), r.W);
    EXPECT_EQ(m.Height(), r.H);
    TRect box{};
    ASSERT_TRUE(m.Reach(m.Width(), m.Height(), box)) << m.Error();
    ASSERT_GT(box.Width(), 0);
    boxes.push_back(box);
    const TRect a = boxes[r.Anchor];
    EXPECT_EQ(box, Rect(a.Left + r.Dx, a.Top + r.Dy, a.Right + r.Dx, a.Bottom + r.Dy));
  }
}
