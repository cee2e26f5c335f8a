// Rotation engines: exact quarter turns, the sizes of turned pictures, the
// background of uncovered corners and the component's alpha handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/lkprocutils.h"
#include "platform/graphics.h"
#include "processing/lkrotate.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

// Where pixel (x, y) of a w x h picture lands after q counter-clockwise
// quarter turns.
TPoint Turned(Integer x, Integer y, Integer w, Integer h, Integer q) {
  switch (((q % 4) + 4) % 4) {
    case 1: return {y, w - 1 - x};
    case 2: return {w - 1 - x, h - 1 - y};
    case 3: return {h - 1 - y, x};
    default: return {x, y};
  }
}

using Engine = void (*)(TLKBitmap*, double);
struct EngineCase {
  const char* name;
  TLKPixelFormat format;
  Engine rotate;
};
const EngineCase kEngines[] = {
    {"RotateEx", lk24RGB, [](TLKBitmap* b, double a) { _RotateEx(b, a, true, TRGB{1, 2, 3}, {}, nullptr); }},
    {"RotateEx8", lk8g, [](TLKBitmap* b, double a) { _RotateEx8(b, a, true, 7, {}, nullptr); }},
    {"RotateEx on lk48RGB", lk48RGB, [](TLKBitmap* b, double a) { _RotateEx(b, a, false, TRGB{}, {}, nullptr); }},
    {"RotateEx on lk8p", lk8p, [](TLKBitmap* b, double a) { _RotateEx(b, a, false, TRGB{}, {}, nullptr); }},
    {"rotate8bit", lk8g, [](TLKBitmap* b, double a) { _rotate8bit(b, a, 0); }},
    {"rotate1bitEx", lk1g, [](TLKBitmap* b, double a) { TProgressRec r; _rotate1bitEx(b, a, 1, r); }},
    {"LKQRotate", lk24RGB, [](TLKBitmap* b, double a) { _LKQRotate(b, a, 0, lkrBilinear, {}, nullptr); }},
    {"LKQRotate8", lk8g, [](TLKBitmap* b, double a) { _LKQRotate8(b, a, 0, lkrBicubic); }},
    {"LKGRotate", lkCMYK, [](TLKBitmap* b, double a) { LKGRotate(b, a, 0, {}, nullptr); }},
};

// The class-library form of the 1-bit rotation turns the bitmap's own rows
// exactly as the library form turns the same picture.
TEST(Rotate1Bit, ClassLibraryBitmapTurnsLikeTheLibraryForm) {
  for (double angle : {90.0, 30.0, -12.5}) {
    TLKBitmap lib;
    DrawBits(&lib, {"#....#...#", "..##......", "....#.#...", "#........#", ".###......"});
    TBitmap cls(lib.GetWidth(), lib.GetHeight(), pf1bit);
    for (Integer y = 0; y < lib.GetHeight(); ++y)
      std::memcpy(cls.ScanLine(y), lib.GetScanLine(y), static_cast<size_t>((lib.GetWidth() + 7) / 8));
    TProgressRec r1, r2;
    _rotate1bit(&cls, angle, 1, r1);
    _rotate1bitEx(&lib, angle, 1, r2);
    ASSERT_EQ(cls.GetPixelFormat(), pf1bit) << angle;
    ASSERT_EQ(cls.GetWidth(), lib.GetWidth()) << angle;
    ASSERT_EQ(cls.GetHeight(), lib.GetHeight()) << angle;
    for (Integer y = 0; y < lib.GetHeight(); ++y)
      for (Integer x = 0; x < lib.GetWidth(); ++x)
        ASSERT_EQ((cls.ScanLine(y)[x >> 3] & (0x80 >> (x & 7))) != 0, lib.GetPixels_lk1g(x, y))
            << angle << " at " << x << "," << y;
  }
}

class RotateStorage : public ::testing::TestWithParam<bool> {};

TEST_P(RotateStorage, QuarterTurnsAreExactInEveryEngine) {
  StorageScope storage(GetParam());
  // Angles and their counter-clockwise quarter turns; the nearest engines
  // take only the four exact angles.
  const struct {
    double angle;
    Integer quarters;
    bool all;
  } angles[] = {{90, 1, true}, {180, 2, true}, {-90, 3, true}, {270, 3, true}, {-180, 2, true}, {450, 1, false}};
  // A picture of a few pixels, and one of more than a tile of the turns
  // each way with odd remainders, so that tile edges and the last row and
  // column are crossed.
  const struct {
    Integer w, h;
  } sizes[] = {{3, 2}, {70, 37}};
  for (const auto& size : sizes)
    for (const EngineCase& e : kEngines)
      for (const auto& a : angles) {
        const bool nearest = std::string(e.name).rfind("rotate", 0) == 0;
        if (nearest && !a.all) continue;
        const Integer w = size.w, h = size.h;
        TLKBitmap b(w, h, e.format);
        FillDistinct(&b);
        TLKBitmap before;
        before.Assign(&b);
        e.rotate(&b, a.angle);
        const bool odd = a.quarters % 2 == 1;
        ASSERT_EQ(b.GetWidth(), odd ? h : w) << e.name << " " << a.angle;
        ASSERT_EQ(b.GetHeight(), odd ? w : h) << e.name << " " << a.angle;
        ASSERT_EQ(b.GetPixelFormat(), e.format);
        for (Integer y = 0; y < h; ++y)
          for (Integer x = 0; x < w; ++x) {
            const TPoint p = Turned(x, y, w, h, a.quarters);
            ASSERT_EQ(PixelBytes(&b, p.X, p.Y), PixelBytes(&before, x, y))
                << e.name << " " << a.angle << " " << w << "x" << h << " at " << x << "," << y;
          }
      }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, RotateStorage, ::testing::Bool());

TEST(Rotate, ShearSizesAndAngleReduction) {
  // 30 degrees of 100 x 50 by three shears: 112 x 94, either direction.
  // Progress comes after each of the 50 rows of the first shear, the 114
  // columns of the second and the 94 rows of the third: report i is
  // Trunc(i x 100 / 258).
  std::vector<Integer> want;
  for (Integer i = 0; i < 258; ++i) want.push_back(static_cast<Integer>(i * (100.0 / 258)));
  for (double a : {30.0, -30.0, 390.0}) {
    for (const bool antialias : {false, true}) {
      TLKBitmap b(100, 50, lk24RGB);
      std::vector<Integer> got;
      _RotateEx(&b, a, antialias, TRGB{}, [&](TObject*, Integer p) { got.push_back(p); }, nullptr);
      EXPECT_EQ(b.GetWidth(), 112) << a;
      EXPECT_EQ(b.GetHeight(), 94) << a;
      EXPECT_EQ(got, want) << a;
    }
  }
  // 370 turns as 10; -135 is one clockwise quarter turn, then -45.
  TLKBitmap p(40, 30, lk8g), q(40, 30, lk8g), r(40, 30, lk8g), s(40, 30, lk8g);
  FillDistinct(&p);
  q.Assign(&p);
  r.Assign(&p);
  s.Assign(&p);
  _RotateEx8(&p, 370, true, 0, {}, nullptr);
  _RotateEx8(&q, 10, true, 0, {}, nullptr);
  _RotateEx8(&r, -135, true, 0, {}, nullptr);
  _RotateEx8(&s, -90, true, 0, {}, nullptr);
  _RotateEx8(&s, -45, true, 0, {}, nullptr);
  ASSERT_EQ(p.GetWidth(), q.GetWidth());
  ASSERT_EQ(r.GetWidth(), s.GetWidth());
  for (Integer y = 0; y < p.GetHeight(); ++y)
    for (Integer x = 0; x < p.GetWidth(); ++x) ASSERT_EQ(p.GetPixels_lk8(x, y), q.GetPixels_lk8(x, y));
  for (Integer y = 0; y < r.GetHeight(); ++y)
    for (Integer x = 0; x < r.GetWidth(); ++x) ASSERT_EQ(r.GetPixels_lk8(x, y), s.GetPixels_lk8(x, y));
}

// The three shears worked out from their rules, one pixel at a time: each
// shear places a line of pixels from an offset on a background line and,
// with antialias, blends each placed pixel with the one placed before it
// (the background before the first), then the pixel after the last with
// the background when its weight is above 0. The first shear truncates
// its weight, the others round it.
struct ShearPic {
  Integer W = 0, H = 0, N = 1;
  std::vector<Byte> px;
  Byte* At(Integer x, Integer y) { return px.data() + (static_cast<size_t>(y) * W + x) * N; }
};

void ShearLine(const std::vector<const Byte*>& in, const std::vector<Byte*>& out, Integer d, bool aa, Integer b,
               const Byte* bg, Integer n) {
  const auto blend = [&](const Byte* prev, const Byte* cur, Byte* to) {
    for (Integer c = 0; c < n; ++c)
      to[c] = static_cast<Byte>(std::clamp(LKRound((prev[c] * b + cur[c] * (4096 - b) + 2048) / 4096.0), 0, 255));
  };
  for (Byte* o : out) std::memcpy(o, bg, static_cast<size_t>(n));
  const Integer len = static_cast<Integer>(in.size()), dlen = static_cast<Integer>(out.size());
  const Byte* prev = bg;
  for (Integer i = 0; i < len; ++i) {
    if (i + d < 0 || i + d >= dlen) continue;
    if (aa)
      blend(prev, in[static_cast<size_t>(i)], out[static_cast<size_t>(i + d)]);
    else
      std::memcpy(out[static_cast<size_t>(i + d)], in[static_cast<size_t>(i)], static_cast<size_t>(n));
    prev = in[static_cast<size_t>(i)];
  }
  if (aa && b > 0 && len > 0 && d + len >= 0 && d + len < dlen) blend(in.back(), bg, out[static_cast<size_t>(d + len)]);
}

ShearPic ShearsTheSlowWay(TLKBitmap& src, double angle, bool aa, const std::vector<Byte>& bg) {
  const Integer n = static_cast<Integer>(bg.size());
  double a = static_cast<double>(LKTrunc64(angle * 1000) % 360000) / 1000;
  Integer q = 0;
  for (; a > 45; a -= 90) ++q;
  for (; a < -45; a += 90) --q;
  const Integer sw = src.GetWidth(), sh = src.GetHeight();
  ShearPic pic;
  pic.N = n;
  pic.W = q % 2 ? sh : sw;
  pic.H = q % 2 ? sw : sh;
  pic.px.resize(static_cast<size_t>(pic.W) * pic.H * n);
  for (Integer y = 0; y < sh; ++y)
    for (Integer x = 0; x < sw; ++x) {
      const TPoint p = Turned(x, y, sw, sh, q);
      std::memcpy(pic.At(p.X, p.Y), PixelBytes(&src, x, y).data(), static_cast<size_t>(n));
    }
  const Integer W = pic.W, H = pic.H;
  const double th = a * M_PI / 180, t = std::fabs(std::sin(th / 2) / std::cos(th / 2)), s = std::fabs(std::sin(th));
  const Integer W1 = LKRound(H * t + W + 1), g = LKRound((W1 - W) * s);
  Integer H2 = LKRound(W1 * s + H + 1);
  const Integer o = LKRound((H2 - H - g) * t);
  H2 -= 2 * g;
  const Integer W3 = LKRound(H2 * t + W1 + 1 - 2 * o);
  ShearPic one{W1, H, n, std::vector<Byte>(static_cast<size_t>(W1) * H * n)}, two = one, three = one;
  two.H = H2;
  two.px.resize(static_cast<size_t>(W1) * H2 * n);
  three.W = W3;
  three.H = H2;
  three.px.resize(static_cast<size_t>(W3) * H2 * n);
  const auto row = [](ShearPic& p, Integer y) {
    std::vector<Byte*> r;
    for (Integer x = 0; x < p.W; ++x) r.push_back(p.At(x, y));
    return r;
  };
  const auto column = [](ShearPic& p, Integer x) {
    std::vector<Byte*> c;
    for (Integer y = 0; y < p.H; ++y) c.push_back(p.At(x, y));
    return c;
  };
  const auto in = [](const std::vector<Byte*>& v) { return std::vector<const Byte*>(v.begin(), v.end()); };
  for (Integer y = 0; y < H; ++y) {
    const double skew = (th > 0 ? y : H - y) * t;
    const Integer m = LKRound(skew);
    ShearLine(in(row(pic, y)), row(one, y), m, aa, LKTrunc((skew - m) * 4096), bg.data(), n);
  }
  for (Integer x = 0; x < W1; ++x) {
    const double skew = (th > 0 ? W1 - x : x) * s;
    const Integer m = LKRound(skew);
    ShearLine(in(column(one, x)), column(two, x), m - g, aa, LKRound((skew - m) * 4096), bg.data(), n);
  }
  for (Integer y = 0; y < H2; ++y) {
    const double skew = (th > 0 ? y : H2 - y) * t;
    const Integer m = LKRound(skew);
    ShearLine(in(row(two, y)), row(three, y), m - o, aa, LKRound((skew - m) * 4096), bg.data(), n);
  }
  return three;
}

TEST(Rotate, ShearsMatchTheirWorkedSteps) {
  // Distinct pixels, so that every offset, weight and trailing pixel shows;
  // angles of both signs, past a quarter turn and with a fraction of a
  // degree, in colour and in grey.
  // Exactly 45 degrees takes no quarter turn, a hair more takes one; one
  // degree turns too, and a single row has a trailing pixel as well.
  for (const bool grey : {false, true})
    for (const double angle : {17.0, -23.0, 44.5, -38.25, 130.0, -200.0, 1.0, 45.0, -45.0, 45.5, -45.5, 280.0})
      for (const auto& [w, h] : {std::pair{13, 9}, std::pair{7, 1}})
      for (const bool aa : {false, true}) {
        SCOPED_TRACE(std::string(grey ? "grey " : "colour ") + std::to_string(angle) + " " + std::to_string(w) + "x" +
                     std::to_string(h) + (aa ? " antialiased" : ""));
        TLKBitmap b(w, h, grey ? lk8g : lk24RGB);
        FillDistinct(&b, 5);
        for (Integer y = 0; y < h; ++y)  // a few bright and dark pixels, so blends reach both ends
          for (Integer x = 0; x < w; x += 4) std::memset(static_cast<Byte*>(b.GetScanLine(y)) + x * (grey ? 1 : 3), (x + y) % 8 ? 0 : 255, grey ? 1 : 3);
        const std::vector<Byte> bg = grey ? std::vector<Byte>{90} : std::vector<Byte>{40, 150, 220};
        ShearPic want = ShearsTheSlowWay(b, angle, aa, bg);
        if (grey)
          _RotateEx8(&b, angle, aa, bg[0], {}, nullptr);
        else
          _RotateEx(&b, angle, aa, TRGB{bg[0], bg[1], bg[2]}, {}, nullptr);
        ASSERT_EQ(b.GetWidth(), want.W);
        ASSERT_EQ(b.GetHeight(), want.H);
        for (Integer y = 0; y < want.H; ++y)
          for (Integer x = 0; x < want.W; ++x) {
            const std::vector<Byte> w(want.At(x, y), want.At(x, y) + want.N);
            ASSERT_EQ(PixelBytes(&b, x, y), w) << "at " << x << "," << y;
          }
      }
}

TEST(Rotate, ShearEnginesPassProgressOnAndRefuseOtherFormats) {
  // A 1-bit picture goes to the nearest engine with the progress event and
  // the sender; the 8-bit shear leaves a colour picture and a missing one
  // alone.
  TLKBitmap bits(20, 12, lk1g);
  FillDistinct(&bits);
  TObject sender;
  std::vector<Integer> seen;
  _RotateEx(&bits, 30, false, TRGB{}, [&](TObject* s, Integer p) {
    EXPECT_EQ(s, &sender);
    seen.push_back(p);
  }, &sender);
  EXPECT_FALSE(seen.empty());
  EXPECT_NE(bits.GetWidth(), 20);
  TLKBitmap colour(6, 4, lk24RGB);
  FillDistinct(&colour);
  TLKBitmap before;
  before.Assign(&colour);
  _RotateEx8(&colour, 30, true, 0, {}, nullptr);
  _RotateEx8(nullptr, 30, true, 0, {}, nullptr);
  _RotateEx(nullptr, 30, true, TRGB{}, {}, nullptr);
  ASSERT_EQ(colour.GetWidth(), 6);
  ASSERT_EQ(colour.GetHeight(), 4);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 6; ++x) ASSERT_EQ(PixelBytes(&colour, x, y), PixelBytes(&before, x, y));
}

TEST(Rotate, InverseEnginesHoldTheBoundingBoxAtEveryAngle) {
  // The turned picture's bounding box, to within a pixel; a barely turned
  // picture keeps its size (no row or column is lost).
  for (double a = 0.01; a < 360; a += 6.7) {
    TLKBitmap b(61, 23, lk8g), c(61, 23, lk24RGB);
    _LKQRotate8(&b, a, 0, lkrBilinear);
    LKGRotate(&c, a, 0, {}, nullptr);
    const double r = a * M_PI / 180;
    const double w = 61 * std::fabs(std::cos(r)) + 23 * std::fabs(std::sin(r));
    const double h = 61 * std::fabs(std::sin(r)) + 23 * std::fabs(std::cos(r));
    for (TLKBitmap* x : {&b, &c}) {
      EXPECT_NEAR(x->GetWidth(), w, 1.0) << a;
      EXPECT_NEAR(x->GetHeight(), h, 1.0) << a;
    }
  }
  TLKBitmap b(100, 50, lk8g);
  LKGRotate(&b, 0.01, 0, {}, nullptr);
  EXPECT_EQ(b.GetWidth(), 100);
  EXPECT_EQ(b.GetHeight(), 50);
  // The nearest engine's worked size.
  TLKBitmap n(100, 50, lk8g);
  _rotate8bit(&n, 30, 0);
  EXPECT_EQ(n.GetWidth(), 111);
  EXPECT_EQ(n.GetHeight(), 93);
}

TEST(Rotate, BicubicUndershootIsClippedToBlack) {
  // A one-pixel white line on black: across it a row of the turned picture
  // is the cubic's main lobe (at most 3 pixels); its negative side lobes
  // must give 0, not their magnitude.
  TLKBitmap b(40, 40, lk8g);
  b.Fill(0);
  for (Integer y = 0; y < 40; ++y) b.SetPixels_lk8(20, y, 255);
  _LKQRotate8(&b, 10, 0, lkrBicubic);
  for (Integer y = b.GetHeight() / 3; y < 2 * b.GetHeight() / 3; ++y) {
    Integer lit = 0;
    for (Integer x = 0; x < b.GetWidth(); ++x) lit += b.GetPixels_lk8(x, y) != 0;
    EXPECT_LE(lit, 3) << "row " << y;
  }
}

// Inside an even area the bicubic weights of each row and column add up
// to one: every channel of the turned picture keeps its value there.
TEST(Rotate, BicubicKeepsAnEvenArea) {
  TLKBitmap rgb(30, 20, lk24RGB);
  rgb.Fill(RGB2TColor(200, 100, 50));
  _LKQRotate(&rgb, 10, RGB2TColor(0, 0, 0), lkrBicubic, {}, nullptr);
  TLKBitmap grey(30, 20, lk8g);
  grey.Fill(120);
  _LKQRotate8(&grey, 10, 0, lkrBicubic);
  for (Integer dy = -2; dy <= 2; ++dy)
    for (Integer dx = -2; dx <= 2; ++dx) {
      const TRGB p = rgb.GetPixels(rgb.GetWidth() / 2 + dx, rgb.GetHeight() / 2 + dy);
      EXPECT_NEAR(p.r, 200, 1) << dx << "," << dy;
      EXPECT_NEAR(p.g, 100, 1) << dx << "," << dy;
      EXPECT_NEAR(p.b, 50, 1) << dx << "," << dy;
      EXPECT_NEAR(grey.GetPixels_lk8(grey.GetWidth() / 2 + dx, grey.GetHeight() / 2 + dy), 120, 1) << dx << "," << dy;
    }
}

TEST(Rotate, UncoveredCornersTakeTheBackground) {
  TLKBitmap b(40, 40, lk24RGB);
  b.Fill(RGB2TColor(200, 200, 200));
  _LKQRotate(&b, 45, RGB2TColor(10, 20, 30), lkrBilinear, {}, nullptr);
  EXPECT_EQ(b.GetPixels(0, 0), (TRGB{30, 20, 10}));
  const Integer c = b.GetWidth() / 2;
  EXPECT_EQ(b.GetPixels(c, c), (TRGB{200, 200, 200}));
  // 1-bit corners: white only when the background's channels are all set.
  for (const auto& [bg, white] : {std::pair{TRGB{5, 5, 5}, true}, std::pair{TRGB{0, 255, 255}, false}}) {
    TLKBitmap one(30, 30, lk1g);
    one.Fill(1);
    TLKBitmap ink(30, 30, lk1g);
    ink.Fill(0);
    _RotateEx(&one, 45, false, bg, {}, nullptr);
    _RotateEx(&ink, 45, false, bg, {}, nullptr);
    EXPECT_EQ(one.GetPixels_lk1g(0, 0), white);
    EXPECT_EQ(ink.GetPixels_lk1g(0, 0), white);
  }
}

TEST(Rotate, ComponentTurnsAlphaWithThePicture) {
  const struct {
    TLKPixelFormat format;
    bool antialias;
    TLKAntialiasMode mode;
  } cases[] = {{lk24RGB, true, lkrBilinear}, {lk24RGB, true, lkrFast}, {lk1g, false, lkrFast}, {lk16g, true, lkrBicubic}};
  for (const auto& c : cases) {
    TLKBitmap b(30, 20, c.format);
    FillDistinct(&b);
    b.GetAlphaChannel()->Fill(200);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.Rotate(25, c.antialias, c.mode, 0);
    ASSERT_TRUE(b.GetHasAlphaChannel());
    EXPECT_EQ(b.GetAlphaChannel()->GetWidth(), b.GetWidth());
    EXPECT_EQ(b.GetAlphaChannel()->GetHeight(), b.GetHeight());
    EXPECT_GT(b.GetWidth(), 30);
    EXPECT_EQ(b.GetAlpha(0, 0), 0);
    EXPECT_EQ(b.GetAlpha(b.GetWidth() / 2, b.GetHeight() / 2), 200);
    EXPECT_EQ(proc.GetUndoCaptions(0), "Rotate 25");
    proc.Rotate(0, true, lkrBilinear, 0);  // nothing, no entry
    EXPECT_EQ(proc.GetUndoCount(), 1);
  }
  // Exactly 90 with interpolation asked for is still the exact turn.
  TLKBitmap b(3, 2, lk24RGB);
  FillDistinct(&b);
  TLKBitmap before;
  before.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.Rotate(90, true, lkrBilinear, 0);
  ASSERT_EQ(b.GetWidth(), 2);
  EXPECT_EQ(PixelBytes(&b, 0, 2), PixelBytes(&before, 0, 0));
  proc.Rotate(2.5, false, lkrFast, 0);
  EXPECT_EQ(proc.GetUndoCaptions(0), "Rotate 2.5");
}

// The turn of the alpha copy reports its progress too, with the component
// as sender: the shear engine's run of 0..100 comes twice.
TEST(Rotate, AlphaTurnReportsProgress) {
  for (const bool antialias : {false, true}) {
    Integer runs[2] = {0, 0};
    for (const bool withAlpha : {false, true}) {
      TLKBitmap b(40, 30, lk24RGB);
      FillDistinct(&b);
      if (withAlpha) b.GetAlphaChannel()->Fill(200);
      TLumerakProc proc;
      proc.SetAttachedLKBitmap(&b);
      Integer last = 1000, starts = 0;
      proc.OnProgress = [&](TObject* Sender, Integer Per) {
        EXPECT_EQ(Sender, &proc);
        if (Per < last) ++starts;  // a run begins again from the bottom
        last = Per;
      };
      proc.Rotate(30, antialias, lkrFast, 0);
      runs[withAlpha] = starts;
    }
    EXPECT_EQ(runs[1], runs[0] + 1) << (antialias ? "antialiased" : "plain");
  }
}

}  // namespace
