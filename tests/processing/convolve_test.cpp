// 3x3 convolution, its presets and filter file, and the colour offsets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/file_kit.h"
#include "processing/lkconvolve.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

// The convolution written out directly: edges repeat, magnitude, division
// toward zero, clamp.
Byte ConvolveReference(TLKBitmap* b, const TGraphFilter& f, Integer x, Integer y, Integer c) {
  // The nine neighbours are taken row by row: k % 3 gives the column offset and k / 3 the row
  // offset, so k = 0 reads (x-1, y-1) and k = 8 reads (x+1, y+1). Positions past an edge are
  // clamped back onto it. Each product is summed in 64 bits, so weights of 10^9 times 255 do not
  // overflow.
  Int64 s = 0;
  for (Integer k = 0; k < 9; ++k) {
    const Integer sx = std::clamp(x + k % 3 - 1, 0, b->GetWidth() - 1);
    const Integer sy = std::clamp(y + k / 3 - 1, 0, b->GetHeight() - 1);
    s += static_cast<Int64>(f.Values[k]) * PixelBytes(b, sx, sy)[static_cast<size_t>(c)];
  }
  // A divisor of 0 counts as 1. C++ division truncates toward zero, so s = -31 with divisor 3
  // gives 10. A negative divisor makes q zero or less, which the clamp turns into 0.
  const Int64 q = std::llabs(s) / (f.Divisor == 0 ? 1 : f.Divisor);
  return static_cast<Byte>(std::clamp<Int64>(q, 0, 255));
}

// Sets every byte of each row to v, covering width times bytes per pixel, so all channels of every
// pixel hold v. It returns the bitmap so the call can be nested.
TLKBitmap* ConvolveFlat(TLKBitmap* b, Byte v) {
  for (Integer y = 0; y < b->GetHeight(); ++y)
    std::memset(b->GetScanLine(y), v, static_cast<size_t>(b->GetWidth()) * (b->GetBitCount() / 8));
  return b;
}

TEST(ConvolvePresets, NamesAndWorkedValues) {
  // At least nine rather than exactly nine, because LKAddNewFilter further down can lengthen the
  // list.
  ASSERT_GE(LKGetFiltersCount(), 9);
  const char* names[] = {"None", "Blur", "Edges", "Emboss", "High Pass 1", "High Pass 2", "High Pass 3", "Low Pass 1",
                         "Low Pass 2"};
  for (Integer i = 0; i < 9; ++i) EXPECT_EQ(LKGetFilterName(i), names[i]);
  // Low Pass 1 and Blur share the same weights and differ only here: a flat 200 sums to 1800,
  // which Blur divides to 200 and Low Pass 1 to 180.
  EXPECT_EQ(LKGetFilter(7)->Divisor, 10);
  // Every preset's weights (row above, own row, row below) and divisor.
  const TGraphFilter kernels[] = {
      {{0, 0, 0, /**/ 0, 1, 0, /**/ 0, 0, 0}, 0},
      {{1, 1, 1, /**/ 1, 1, 1, /**/ 1, 1, 1}, 9},
      {{1, 1, 1, /**/ 1, -8, 1, /**/ 1, 1, 1}, 1},
      {{-1, 0, 1, /**/ -1, 1, 1, /**/ -1, 0, 1}, 1},
      {{0, -1, 0, /**/ -1, 5, -1, /**/ 0, -1, 0}, 1},
      {{-1, -1, -1, /**/ -1, 9, -1, /**/ -1, -1, -1}, 1},
      {{1, -2, 1, /**/ -2, 5, -2, /**/ 1, -2, 1}, 1},
      {{1, 1, 1, /**/ 1, 1, 1, /**/ 1, 1, 1}, 10},
      {{1, 2, 1, /**/ 2, 4, 2, /**/ 1, 2, 1}, 16},
  };
  for (Integer i = 0; i < 9; ++i) EXPECT_EQ(*LKGetFilter(i), kernels[i]) << names[i];
  EXPECT_THROW(LKGetFilter(-1), EListError);
  EXPECT_THROW(LKGetFilterName(LKGetFiltersCount()), EListError);

  // A flat 200: None and Blur keep it, Low Pass 1 darkens it to 180.
  struct Case {
    Integer preset;
    Byte expected;
  } cases[] = {{0, 200}, {1, 200}, {7, 180}, {8, 200}, {2, 0}};
  for (const Case& c : cases) {
    TLKBitmap b(5, 4, lk24RGB);
    ConvolveFlat(&b, 200);
    TProgressRec rec;
    _ApplyFilter(&b, *LKGetFilter(c.preset), 0, 0, 5, 4, rec);
    EXPECT_EQ(b.GetPixels(2, 2).g, c.expected) << LKGetFilterName(c.preset);
  }
  // Edges gives the magnitude: a light pixel among dark ones comes out 255.
  TLKBitmap b(3, 3, lk24RGB);
  // Centre 200 × -8 = -1600 plus eight neighbours of 10 = 80 gives -1520. Its magnitude, 1520,
  // divided by 1 is clamped to 255.
  ConvolveFlat(&b, 10);
  b.SetPixels_lk24RGB(1, 1, TRGB{200, 200, 200});
  TProgressRec rec;
  _ApplyFilter(&b, *LKGetFilter(2), 0, 0, 3, 3, rec);
  EXPECT_EQ(b.GetPixels(1, 1).r, 255);
}

class Convolve : public ::testing::TestWithParam<bool> {};

TEST_P(Convolve, MatchesDirectSumOnRectangleOnly) {
  // The whole test runs once for each value of the bool parameter.
  StorageScope storage(GetParam());
  const TGraphFilter kernels[] = {
      {{1, -2, 3, -4, 5, -6, 7, -8, 9}, 3},
      {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, -2},                                          // negative divisor: all 0
      {{1000000000, 0, 0, 0, 1000000000, 0, 0, 0, -1000000000}, 1000000000},         // sums past 32 bits
  };
  for (const TGraphFilter& f : kernels) {
    TLKBitmap b(9, 7, lk24RGB);
    FillDistinct(&b);
    TLKBitmap before;
    before.Assign(&b);
    TProgressRec rec;
    std::vector<Integer> progress;
    rec.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
    // Columns 2 to 6 and rows 1 to 4; x2 and y2 are exclusive, as the inside test below shows.
    _ApplyFilter(&b, f, 2, 1, 7, 5, rec);
    for (Integer y = 0; y < 7; ++y)
      for (Integer x = 0; x < 9; ++x)
        for (Integer c = 0; c < 3; ++c) {
          const bool inside = x >= 2 && x < 7 && y >= 1 && y < 5;
          const Byte want = inside ? ConvolveReference(&before, f, x, y, c) : PixelBytes(&before, x, y)[c];
          ASSERT_EQ(PixelBytes(&b, x, y)[c], want) << x << "," << y;
        }
    // One report per row of the rectangle, four rows in all, the last at or past 100.
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_GE(progress.back(), 100);
  }
  // The 8-bit twin is the same on one channel; empty rectangles do nothing.
  TLKBitmap g(6, 5, lk8g);
  FillDistinct(&g);
  TLKBitmap before;
  before.Assign(&g);
  // The rectangle reaches far past the 6×5 picture; the result matches the reference on every
  // pixel, so it is limited to the picture.
  _ApplyFilter8(&g, kernels[0], 0, 0, 100, 100);
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 6; ++x) ASSERT_EQ(PixelBytes(&g, x, y)[0], ConvolveReference(&before, kernels[0], x, y, 0));
  // Takes a new snapshot so the two calls below are compared against the already filtered picture.
  before.Assign(&g);
  // x1 equal to x2 gives zero width, and the next call's rectangle ends at 0,0; neither may change
  // any byte.
  _ApplyFilter8(&g, kernels[0], 4, 0, 4, 5);
  _ApplyFilter8(&g, kernels[0], -5, -5, 0, 0);
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 6; ++x) ASSERT_EQ(PixelBytes(&g, x, y), PixelBytes(&before, x, y));
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, Convolve, ::testing::Bool());

TEST(FilterFile, RoundTripAndDamagedFilesRefused) {
  filekit::TempDir dir("lkfilter");
  // The largest Integer weight and a negative divisor must both survive saving and loading
  // unchanged.
  const TGraphFilter f{{1, -2, 3, -4, 5, -6, 7, -8, 2147483647}, -9};
  SaveFilterToFile(dir / "a.flt", f);
  const filekit::Bytes bytes = filekit::LoadFile(dir / "a.flt");
  // Three leading bytes plus ten 4-byte integers (nine weights and the divisor): 3 + 36 + 4 = 43.
  ASSERT_EQ(bytes.size(), 43u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 3);
  EXPECT_EQ(bytes[2], 3);
  // Offset 7 is the first byte of the second weight, -2; little-endian puts its low byte, 0xFE,
  // first.
  EXPECT_EQ(bytes[3 + 4], 0xFE);  // -2 little-endian
  TGraphFilter g{};
  LoadFilterFromFile(dir / "a.flt", g);
  EXPECT_EQ(g, f);

  // Wrong magic, truncated, missing: a clear error, the record untouched.
  filekit::Bytes wrong = bytes;
  // Changes only the third leading byte. short.flt breaks off inside the weights, and tiny.flt
  // does not even hold the leading bytes.
  wrong[2] = 4;
  filekit::SaveFile(dir / "wrong.flt", wrong);
  filekit::SaveFile(dir / "short.flt", filekit::Bytes(bytes.begin(), bytes.begin() + 30));
  filekit::SaveFile(dir / "tiny.flt", filekit::Bytes{1, 3});
  const TGraphFilter keep{{9, 9, 9, 9, 9, 9, 9, 9, 9}, 9};
  for (const char* name : {"wrong.flt", "short.flt", "tiny.flt"}) {
    TGraphFilter h = keep;
    try {
      LoadFilterFromFile(dir / name, h);
      ADD_FAILURE() << name << " was accepted";
    } catch (const EReadError& e) {
      // The error message must name the file, and h must keep every value it had before the load.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    EXPECT_EQ(h, keep);
  }
  TGraphFilter h = keep;
  EXPECT_THROW(LoadFilterFromFile(dir / "missing.flt", h), EFOpenError);
  EXPECT_THROW(SaveFilterToFile(dir / "no/such/folder.flt", f), EFCreateError);
}

TEST(ColourOffsets, FullDesaturationGivesGrey) {
  TLKBitmap b(4, 3, lk24RGB);
  FillDistinct(&b);
  TLKBitmap hsv;
  hsv.Assign(&b);
  TLKBitmap before;
  before.Assign(&b);
  _HSLvar(&b, 0, -100, 0, 0, 0, 4, 3, {}, nullptr);
  // HSV uses -99 rather than -100, the end of its 0..99 scale. Only HSL is checked against an
  // exact grey level.
  _HSVvar(&hsv, 0, -99, 0, 0, 0, 4, 3, {}, nullptr);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 4; ++x) {
      const TRGB o = before.GetPixels(x, y), p = b.GetPixels(x, y), q = hsv.GetPixels(x, y);
      const Integer hi = std::max({o.r, o.g, o.b}), lo = std::min({o.r, o.g, o.b});
      // HSL lightness is the mean of the largest and smallest channel: for (200, 50, 100) that is
      // (200 + 50) / 2 = 125.
      EXPECT_EQ(p.r, LKRound((hi + lo) / 2.0));
      EXPECT_TRUE(p.r == p.g && p.g == p.b);
      EXPECT_TRUE(q.r == q.g && q.g == q.b);
    }
}

// Offsets of whole turns and beyond the 0..99 scale act as the offset that
// is left of them: the hue by what remains after whole turns, saturation and
// value as far as the scale goes. Offsets near the integer range do not wrap.
TEST(ColourOffsets, LargeOffsetsActAsTheirReducedValues) {
  // Hue offsets reduce by whole turns of 360 with the remainder taken toward zero: 750 → 30, -1000
  // → -280, kMax = 5965232 × 360 + 127 → 127, kMin → -128. Saturation and value stop at ±99.
  constexpr Integer kMax = 2147483647, kMin = -2147483647 - 1;
  struct Case {
    bool hsv;
    Integer given[3], same[3];
  };
  const Case cases[] = {
      {false, {750, 0, 0}, {30, 0, 0}},
      {false, {-1000, 0, 0}, {-280, 0, 0}},
      {false, {kMax, 0, 0}, {127, 0, 0}},
      {false, {kMin, 0, 0}, {-128, 0, 0}},
      {true, {kMax, 0, 0}, {127, 0, 0}},
      {true, {kMin, 0, 0}, {-128, 0, 0}},
      {true, {-1000, 0, 0}, {-280, 0, 0}},
      {true, {0, kMax, 0}, {0, 99, 0}},
      {true, {0, kMin, 0}, {0, -99, 0}},
      {true, {0, 0, kMax}, {0, 0, 99}},
      {true, {0, 0, kMin}, {0, 0, -99}},
      {true, {kMax, kMax, kMin}, {127, 99, -99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hsv ? "HSV " : "HSL ") + std::to_string(c.given[0]) + "," +
                 std::to_string(c.given[1]) + "," + std::to_string(c.given[2]));
    TLKBitmap a(8, 4, lk24RGB), b;
    FillDistinct(&a);
    b.Assign(&a);
    // Both bitmaps go through the same routine over the whole 8×4 picture; only the offsets
    // differ.
    const auto apply = [&](TLKBitmap* t, const Integer* v) {
      if (c.hsv)
        _HSVvar(t, v[0], v[1], v[2], 0, 0, 8, 4, {}, nullptr);
      else
        _HSLvar(t, v[0], v[1], v[2], 0, 0, 8, 4, {}, nullptr);
    };
    apply(&a, c.given);
    apply(&b, c.same);
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 8; ++x) ASSERT_EQ(a.GetPixels(x, y), b.GetPixels(x, y)) << x << "," << y;
  }
}

TEST(ConvolveComponent, CaptionsAndSelection) {
  // An 8-bit grey view with a selection; the preset call still leaves a 24-bit picture.
  TTestView view(8, 6, lk8g);
  FillDistinct(view.GetLKBitmap());
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  view.SelectRect(2, 2, 4, 3);
  proc.ApplyFilterPreset(5);
  TLKBitmap* b = view.GetLKBitmap();
  EXPECT_EQ(b->GetPixelFormat(), lk24RGB);  // converted by the frame
  // Undo captions name the routine, and for the colour offsets they also list the three values
  // separated by commas.
  EXPECT_EQ(proc.GetUndoCaptions(0), "ApplyFilter");
  proc.HSLvar(10, -5, 0);
  EXPECT_EQ(proc.GetUndoCaptions(0), "HSLvar 10,-5,0");
  proc.HSVvar(-3, 0, 7);
  EXPECT_EQ(proc.GetUndoCaptions(0), "HSVvar -3,0,7");
  // The count is one past the last valid index, so it is refused like an index of -1.
  EXPECT_THROW(proc.ApplyFilterPreset(LKGetFiltersCount()), EListError);
  const TGraphFilter f{{0, 0, 0, 0, 2, 0, 0, 0, 0}, 1};
  // Returns the index of the new entry, which name and kernel lookups then resolve.
  const Integer added = LKAddNewFilter(f, "Double");
  EXPECT_EQ(LKGetFilterName(added), "Double");
  EXPECT_EQ(*LKGetFilter(added), f);
}

}  // namespace
