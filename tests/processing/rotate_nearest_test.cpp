// The rotation engines without interpolation at angles other than quarter
// turns, pixel by pixel; the formats and bitmaps each engine refuses; and
// which engine the component's Rotate picks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lkprocutils.h"
#include "platform/graphics.h"
#include "processing/lkrotate.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace rotate_nearest_test {

// A 5 x 4 grey picture of values 10 (x + 1) + y + 1, none of them 0.
void Grid(TLKBitmap* b, TLKPixelFormat f = lk8g) {
  b->Allocate(5, 4, f);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 5; ++x) b->SetPixels_lk8(x, y, Byte(10 * (x + 1) + y + 1));
}

std::vector<std::string> Rows(TLKBitmap* b) {
  std::vector<std::string> rows;
  for (Integer y = 0; y < b->GetHeight(); ++y) {
    std::string r;
    for (Integer x = 0; x < b->GetWidth(); ++x) r += (x ? " " : "") + std::to_string(b->GetPixels_lk8(x, y));
    rows.push_back(r);
  }
  return rows;
}

TEST(RotateNearest, WorkedTurnsPixelByPixel) {
  const struct {
    const char* Name;
    void (*Turn)(TLKBitmap*);
    std::vector<std::string> Want;
  } cases[] = {
      {"nearest by 30", [](TLKBitmap* b) { _rotate8bit(b, 30, 0); }, {"0 21 31 31 41 52", "0 21 31 31 41 52", "11 22 32 32 42 53", "0 13 23 23 33 44", "0 14 24 24 34 0"}},
      {"nearest by -50", [](TLKBitmap* b) { _rotate8bit(b, -50, 0); }, {"0 12 11 11 0 0", "0 12 11 11 0 0", "13 23 22 22 21 31", "23 33 32 32 31 41", "34 44 43 43 42 52", "0 0 44 44 43 53"}},
      // Angles are not reduced: 450 takes the general road.
      {"nearest by 450", [](TLKBitmap* b) { _rotate8bit(b, 450, 0); }, {"51 52 52 53", "41 42 42 43", "31 32 32 33", "21 22 22 23", "11 12 12 13"}},
      {"inverse by 30", [](TLKBitmap* b) { LKGRotate(b, 30, 0, {}, nullptr); }, {"0 0 0 0 51 0", "0 0 21 31 42 52", "0 11 22 32 43 53", "0 11 22 32 43 53", "0 12 23 33 44 54", "0 0 14 24 0 0"}},
      {"inverse by -50", [](TLKBitmap* b) { LKGRotate(b, -50, 0, {}, nullptr); }, {"0 12 11 21 0 0", "0 13 12 22 21 0", "14 23 22 32 31 0", "14 23 22 32 31 0", "24 33 32 42 41 0", "0 34 33 43 42 51"}},
  };
  for (const auto& c : cases) {
    TLKBitmap b;
    Grid(&b);
    c.Turn(&b);
    const auto rows = Rows(&b);
    EXPECT_EQ(rows, c.Want) << c.Name;
  }
  // A single pixel stays one pixel, even a hair past a quarter turn where
  // the truncated cosine is 0 and the sine just below 1.
  for (const double angle : {30.0, 90.00001}) {
    TLKBitmap dot(1, 1, lk8g);
    dot.SetPixels_lk8(0, 0, 77);
    _rotate8bit(&dot, angle, 0);
    ASSERT_EQ(dot.GetWidth(), 1) << angle;
    ASSERT_EQ(dot.GetHeight(), 1) << angle;
    EXPECT_EQ(dot.GetPixels_lk8(0, 0), 77) << angle;
  }
}

// The 1-bit engine maps pixels as the 8-bit one does; the inverse engine
// moves the whole pixel of a format of several bytes as it moves one byte.
TEST(RotateNearest, OtherFormatsFollowTheSameMapping) {
  const std::vector<std::string> bits = {"#..#.", ".##..", "#...#", "..###"};
  for (const double angle : {30.0, -50.0, 450.0}) {
    TLKBitmap one, grey(5, 4, lk8g);
    DrawBits(&one, bits);
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 5; ++x) grey.SetPixels_lk8(x, y, bits[size_t(y)][size_t(x)] == '.' ? 1 : 0);
    TProgressRec progress;
    _rotate1bitEx(&one, angle, 0, progress);
    _rotate8bit(&grey, angle, 0);
    ASSERT_EQ(one.GetPixelFormat(), lk1g);
    ASSERT_EQ(one.GetWidth(), grey.GetWidth()) << angle;
    ASSERT_EQ(one.GetHeight(), grey.GetHeight()) << angle;
    for (Integer y = 0; y < grey.GetHeight(); ++y)
      for (Integer x = 0; x < grey.GetWidth(); ++x)
        EXPECT_EQ(one.GetPixels_lk1g(x, y), grey.GetPixels_lk8(x, y) == 1) << angle << " at " << x << "," << y;
  }
  // The corners take the bytes Fill writes for the background in the format.
  TLKBitmap dot(1, 1, lkCMYK);
  dot.Fill(0);
  const std::vector<Byte> background = PixelBytes(&dot, 0, 0);
  for (const double angle : {30.0, -50.0}) {
    TLKBitmap grey, cmyk(5, 4, lkCMYK);
    Grid(&grey);
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 5; ++x) {
        const Byte v = grey.GetPixels_lk8(x, y);
        Byte* p = static_cast<Byte*>(cmyk.GetScanLine(y)) + 4 * x;
        p[0] = v, p[1] = Byte(255 - v), p[2] = Byte(v ^ 0x55), p[3] = 7;
      }
    LKGRotate(&grey, angle, 0, {}, nullptr);
    LKGRotate(&cmyk, angle, 0, {}, nullptr);
    ASSERT_EQ(cmyk.GetWidth(), grey.GetWidth());
    ASSERT_EQ(cmyk.GetHeight(), grey.GetHeight());
    for (Integer y = 0; y < grey.GetHeight(); ++y)
      for (Integer x = 0; x < grey.GetWidth(); ++x) {
        const Byte v = grey.GetPixels_lk8(x, y);
        const std::vector<Byte> want = v ? std::vector<Byte>{v, Byte(255 - v), Byte(v ^ 0x55), 7} : background;
        EXPECT_EQ(PixelBytes(&cmyk, x, y), want) << angle << " at " << x << "," << y;
      }
  }
}

// Angles that are whole multiples of 90 to the degree are exact turns for
// the inverse engine, however many turns; any fraction of a degree is not.
TEST(RotateNearest, OnlyWholeQuarterAnglesAreExactTurns) {
  const struct {
    double Angle;
    Integer W, H;  // the result's size, from 20 x 4
    bool Exact;
  } cases[] = {{360, 20, 4, true}, {-360, 20, 4, true}, {8010, 4, 20, true}, {90.5, 4, 20, false}};
  for (const auto& c : cases) {
    TLKBitmap b(20, 4, lk8g);
    FillDistinct(&b);
    TLKBitmap before;
    before.Assign(&b);
    LKGRotate(&b, c.Angle, 0, {}, nullptr);
    ASSERT_EQ(b.GetWidth(), c.W) << c.Angle;
    ASSERT_EQ(b.GetHeight(), c.H) << c.Angle;
    bool same = true;
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 20; ++x) {
        const Integer tx = c.W == 20 ? x : y, ty = c.W == 20 ? y : 19 - x;
        same = same && PixelBytes(&b, tx, ty) == PixelBytes(&before, x, y);
      }
    EXPECT_EQ(same, c.Exact) << c.Angle;
  }
}

TEST(RotateNearest, EnginesLeaveWhatTheyDoNotTake) {
  const struct {
    const char* Name;
    TLKPixelFormat Format;
    void (*Turn)(TLKBitmap*);
  } cases[] = {
      {"1-bit engine on 8 bits", lk8g, [](TLKBitmap* b) { TProgressRec r; _rotate1bitEx(b, 30, 1, r); }},
      {"8-bit engine on 24 bits", lk24RGB, [](TLKBitmap* b) { _rotate8bit(b, 30, 0); }},
      {"8-bit engine on 1 bit", lk1g, [](TLKBitmap* b) { _rotate8bit(b, 30, 0); }},
      {"interpolating engine on 8 bits", lk8g, [](TLKBitmap* b) { _LKQRotate(b, 30, 0, lkrBilinear, {}, nullptr); }},
      {"its 8-bit twin on 24 bits", lk24RGB, [](TLKBitmap* b) { _LKQRotate8(b, 30, 0, lkrBilinear); }},
      {"inverse engine on 1 bit", lk1g, [](TLKBitmap* b) { LKGRotate(b, 30, 0, {}, nullptr); }},
  };
  for (const auto& c : cases) {
    TLKBitmap b(6, 3, c.Format);
    FillDistinct(&b);
    TLKBitmap before;
    before.Assign(&b);
    c.Turn(&b);
    ASSERT_EQ(b.GetWidth(), 6) << c.Name;
    ASSERT_EQ(b.GetHeight(), 3) << c.Name;
    for (Integer y = 0; y < 3; ++y)
      for (Integer x = 0; x < 6; ++x) ASSERT_EQ(PixelBytes(&b, x, y), PixelBytes(&before, x, y)) << c.Name;
  }
  // No bitmap, or an empty one, is left as it is.
  TProgressRec r;
  _rotate1bitEx(nullptr, 30, 1, r);
  _rotate1bit(nullptr, 30, 1, r);
  _rotate8bit(nullptr, 30, 0);
  _LKQRotate(nullptr, 30, 0, lkrBilinear, {}, nullptr);
  _LKQRotate8(nullptr, 30, 0, lkrBilinear);
  LKGRotate(nullptr, 30, 0, {}, nullptr);
  TLKBitmap empty;
  empty.SetPixelFormat(lk8g);
  _rotate8bit(&empty, 30, 0);
  EXPECT_TRUE(empty.IsEmpty());
  // The class-library form takes only 1-bit bitmaps.
  TBitmap grey(6, 3, pf8bit);
  std::memset(grey.ScanLine(0), 9, 6);
  _rotate1bit(&grey, 30, 1, r);
  EXPECT_EQ(grey.GetWidth(), 6);
  EXPECT_EQ(grey.GetPixelFormat(), pf8bit);
  EXPECT_EQ(grey.ScanLine(0)[0], 9);
}

// Rotate picks the interpolating engine only for antialiased 24-bit
// pictures at angles that are not quarter turns, the shear engine for the
// other 1- and 24-bit pictures, and the inverse engine for the rest.
TEST(RotateNearest, ComponentPicksTheEngine) {
  const struct {
    const char* Name;
    TLKPixelFormat Format;
    double Angle;
    bool Antialias;
    TLKAntialiasMode Mode;
    void (*Same)(TLKBitmap*, double);
  } cases[] = {
      {"bilinear", lk24RGB, 25, true, lkrBilinear,
       [](TLKBitmap* b, double a) { _LKQRotate(b, a, 0, lkrBilinear, {}, nullptr); }},
      {"bicubic", lk24RGB, -25, true, lkrBicubic,
       [](TLKBitmap* b, double a) { _LKQRotate(b, a, 0, lkrBicubic, {}, nullptr); }},
      {"fast antialias", lk24RGB, 25, true, lkrFast,
       [](TLKBitmap* b, double a) { _RotateEx(b, a, true, TRGB{}, {}, nullptr); }},
      {"plain", lk24RGB, 25, false, lkrBilinear,
       [](TLKBitmap* b, double a) { _RotateEx(b, a, false, TRGB{}, {}, nullptr); }},
      {"quarter turn", lk24RGB, 270, true, lkrBilinear,
       [](TLKBitmap* b, double a) { _RotateEx(b, a, true, TRGB{}, {}, nullptr); }},
      {"1 bit", lk1g, 25, true, lkrBilinear,
       [](TLKBitmap* b, double a) { _RotateEx(b, a, true, TRGB{}, {}, nullptr); }},
      {"8 bits", lk8g, 25, true, lkrBilinear, [](TLKBitmap* b, double a) { LKGRotate(b, a, 0, {}, nullptr); }},
  };
  for (const auto& c : cases) {
    TLKBitmap b(13, 7, c.Format), want(13, 7, c.Format);
    FillDistinct(&b);
    FillDistinct(&want);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.Rotate(c.Angle, c.Antialias, c.Mode, 0);
    c.Same(&want, c.Angle);
    ASSERT_EQ(b.GetWidth(), want.GetWidth()) << c.Name;
    ASSERT_EQ(b.GetHeight(), want.GetHeight()) << c.Name;
    for (Integer y = 0; y < b.GetHeight(); ++y)
      for (Integer x = 0; x < b.GetWidth(); ++x)
        ASSERT_EQ(PixelBytes(&b, x, y), PixelBytes(&want, x, y)) << c.Name << " at " << x << "," << y;
  }
}

TEST(RotateNearest, ComponentBackgroundAndAngleZero) {
  // A background of -1 is the component's own.
  TLKBitmap b(10, 10, lk24RGB);
  b.Fill(RGB2TColor(200, 200, 200));
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.SetReBackground(RGB2TColor(10, 20, 30));
  Integer finished = 0;
  proc.OnFinishWork = [&](TObject*) { ++finished; };
  proc.Rotate(30, false, lkrFast, -1);
  EXPECT_EQ(b.GetPixels(0, 0), (TRGB{30, 20, 10}));
  EXPECT_EQ(finished, 1);
  // An angle of 0 does nothing at all: no undo entry, no finish.
  const Integer undo = proc.GetUndoCount();
  proc.Rotate(0, false, lkrFast, -1);
  EXPECT_EQ(proc.GetUndoCount(), undo);
  EXPECT_EQ(finished, 1);
}

}  // namespace rotate_nearest_test
