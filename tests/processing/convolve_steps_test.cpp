// Convolution and colour offsets step by step: kernels of divisor 1 and
// quotients of exactly 1, progress and abort in a rectangle away from the
// corner, the colour offsets on tall pictures and at the ends of their
// scale, other formats left alone, and the component methods doing the
// routines' work.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/file_kit.h"
#include "core/lkcolorconv.h"
#include "processing/lkconvolve.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace convolve_steps_test {

// The sum of the nine weighted neighbours (edges repeated), its magnitude
// divided toward zero and limited to a byte.
Byte Convolved(TLKBitmap* b, const TGraphFilter& f, Integer x, Integer y, Integer c) {
  Int64 s = 0;
  for (Integer k = 0; k < 9; ++k) {
    const Integer sx = std::clamp(x + k % 3 - 1, 0, b->GetWidth() - 1);
    const Integer sy = std::clamp(y + k / 3 - 1, 0, b->GetHeight() - 1);
    s += static_cast<Int64>(f.Values[k]) * PixelBytes(b, sx, sy)[static_cast<size_t>(c)];
  }
  return static_cast<Byte>(std::min<Int64>(std::llabs(s) / (f.Divisor == 0 ? 1 : f.Divisor), 255));
}

// Small levels, so that sums of nine stay near the divisor.
void FillSmall(TLKBitmap* b) {
  for (Integer y = 0; y < b->GetHeight(); ++y) {
    Byte* row = static_cast<Byte*>(b->GetScanLine(y));
    for (Integer i = 0; i < b->GetWidth() * 3; ++i) row[i] = static_cast<Byte>((i * 7 + y * 5) % 4);
  }
}

bool Inside(Integer x, Integer y, Integer x1, Integer y1, Integer x2, Integer y2) {
  return x >= x1 && x < x2 && y >= y1 && y < y2;
}

TEST(ConvolveSteps, KernelsOfDivisorOneAndQuotientsOfOne) {
  struct Case {
    const char* name;
    TGraphFilter filter;
    bool small;
    Integer x1, y1, x2, y2;
  } cases[] = {
      {"edges, whole picture", {{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1}, false, 0, 0, 9, 7},
      {"edges, left of the last column", {{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1}, false, 2, 1, 6, 5},
      {"high pass, divisor 0", {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 0}, false, 1, 2, 8, 7},
      {"blur of small levels", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9}, true, 0, 0, 9, 7},
      {"low pass of small levels", {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16}, true, 0, 0, 9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLKBitmap b(9, 7, lk24RGB);
    if (c.small)
      FillSmall(&b);
    else
      FillDistinct(&b);
    TLKBitmap before;
    before.Assign(&b);
    TProgressRec rec;
    _ApplyFilter(&b, c.filter, c.x1, c.y1, c.x2, c.y2, rec);
    for (Integer y = 0; y < 7; ++y)
      for (Integer x = 0; x < 9; ++x)
        for (Integer ch = 0; ch < 3; ++ch) {
          const Byte want = Inside(x, y, c.x1, c.y1, c.x2, c.y2) ? Convolved(&before, c.filter, x, y, ch)
                                                                 : PixelBytes(&before, x, y)[static_cast<size_t>(ch)];
          ASSERT_EQ(PixelBytes(&b, x, y)[static_cast<size_t>(ch)], want) << x << "," << y << " channel " << ch;
        }
  }
}

// Weights so large that 255 times their sizes passes 2^31 - 1 are summed in
// 64 bits: a picture with white in it gives the exact quotients, each
// weight on its own row and column.
TEST(ConvolveSteps, LargeWeightsSumExactly) {
  constexpr Integer kBig = 1 << 24;
  constexpr Integer kPast = 8421505;  // 255 x 8421505 = 2^31 + 127
  const struct {
    const char* name;
    TGraphFilter filter;
  } cases[] = {
      {"middle row, left", {{0, 0, 0, kBig, 0, 0, 0, 0, 0}, kBig}},
      {"bottom row, left and middle", {{0, 0, 0, 0, 0, 0, kBig, -kBig, 0}, kBig}},
      {"centre just past the 32-bit range", {{0, 0, 0, 0, kPast, 0, 0, 0, 0}, kPast}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLKBitmap b(9, 7, lk24RGB);
    FillDistinct(&b);
    b.FillRect(2, 2, 5, 4, RGB2TColor(255, 255, 255));
    TLKBitmap before;
    before.Assign(&b);
    TProgressRec rec;
    _ApplyFilter(&b, c.filter, 0, 0, 9, 7, rec);
    for (Integer y = 0; y < 7; ++y)
      for (Integer x = 0; x < 9; ++x)
        for (Integer ch = 0; ch < 3; ++ch)
          ASSERT_EQ(PixelBytes(&b, x, y)[static_cast<size_t>(ch)], Convolved(&before, c.filter, x, y, ch))
              << x << "," << y << " channel " << ch;
  }
}

// Progress counts the rectangle's rows from its first; an abort raised in a
// report stops before the next row.
TEST(ConvolveSteps, ProgressAndAbortInARectangle) {
  const TGraphFilter edges{{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1};
  TLKBitmap b(9, 7, lk24RGB);
  FillDistinct(&b);
  TLKBitmap before;
  before.Assign(&b);
  TProgressRec rec;
  std::vector<Integer> seen;
  rec.OnProgress = [&](TObject*, Integer p) { seen.push_back(p); };
  _ApplyFilter(&b, edges, 3, 1, 8, 5, rec);  // rows 1..4
  EXPECT_DOUBLE_EQ(rec.Step, 100.0 / 3.5);
  EXPECT_EQ(seen, (std::vector<Integer>{28, 57, 85, 114}));

  b.Assign(&before);
  std::atomic<bool> abort{false};
  TProgressRec stop;
  stop.AbortFlag = &abort;
  stop.OnProgress = [&](TObject*, Integer) { abort = true; };
  _ApplyFilter(&b, edges, 3, 1, 8, 5, stop);
  EXPECT_EQ(PixelBytes(&b, 4, 1)[0], Convolved(&before, edges, 4, 1, 0));
  for (Integer y = 2; y < 7; ++y)
    for (Integer x = 0; x < 9; ++x) ASSERT_EQ(PixelBytes(&b, x, y), PixelBytes(&before, x, y)) << x << "," << y;
}

// Each pixel of the rectangle through the colour model and back with the
// offsets added; the rest unchanged. Tall pictures, a rectangle whose first
// column is not its first row, offsets at the ends of the scale.
TEST(ConvolveSteps, ColourOffsetsOfEachPixelOfTheRectangle) {
  struct Case {
    bool hsv;
    Integer hue, sat, val;
  } cases[] = {
      {true, 40, 99, 0}, {true, -20, -99, 99}, {true, 0, 30, -99}, {false, 30, 20, -10}, {false, -90, -50, 25},
  };
  const Integer x1 = 1, y1 = 3, x2 = 4, y2 = 11;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.hsv ? "HSV " : "HSL ") << c.hue << "," << c.sat << "," << c.val);
    TLKBitmap b(5, 12, lk24RGB);
    FillDistinct(&b);
    // A grey and a black pixel: saturation and value 0 before the offsets.
    b.SetPixels_lk24RGB(1, 3, TRGB{120, 120, 120});
    b.SetPixels_lk24RGB(2, 4, TRGB{0, 0, 0});
    TLKBitmap before;
    before.Assign(&b);
    std::vector<Integer> seen;
    const TLKProgressEvent record = [&](TObject*, Integer p) { seen.push_back(p); };
    if (c.hsv)
      _HSVvar(&b, c.hue, c.sat, c.val, x1, y1, x2, y2, record, nullptr);
    else
      _HSLvar(&b, c.hue, c.sat, c.val, x1, y1, x2, y2, record, nullptr);
    for (Integer y = 0; y < 12; ++y)
      for (Integer x = 0; x < 5; ++x) {
        TRGB want = before.GetPixels_lk24RGB(x, y);
        if (Inside(x, y, x1, y1, x2, y2)) {
          if (c.hsv) {
            Integer h, s, v;
            RGB2HSV(want, h, s, v);
            HSV2RGB(want, h + c.hue, s + c.sat, v + c.val);
          } else {
            double h, s, l;
            RGB2HSL(want, h, s, l);
            HSL2RGB(want, h + c.hue / 360.0, s + c.sat / 100.0, l + c.val / 100.0);
          }
        }
        ASSERT_EQ(b.GetPixels_lk24RGB(x, y), want) << x << "," << y;
      }
    std::vector<Integer> rows;
    for (Integer r = 1; r <= 8; ++r) rows.push_back(static_cast<Integer>(r * 100 / 7.5));
    EXPECT_EQ(seen, rows);
  }
  // The whole of a picture taller than wide.
  TLKBitmap tall(3, 8, lk24RGB), ref;
  FillDistinct(&tall);
  ref.Assign(&tall);
  _HSVvar(&tall, 50, 0, 0, 0, 0, 3, 8, {}, nullptr);
  for (Integer y = 0; y < 8; ++y) {
    TRGB want = ref.GetPixels_lk24RGB(2, y);
    Integer h, s, v;
    RGB2HSV(want, h, s, v);
    HSV2RGB(want, h + 50, s, v);
    EXPECT_EQ(tall.GetPixels_lk24RGB(2, y), want) << y;
  }
}

std::vector<std::vector<Byte>> AllBytes(TLKBitmap* b) {
  std::vector<std::vector<Byte>> v;
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x) v.push_back(PixelBytes(b, x, y));
  return v;
}

TEST(ConvolveSteps, OtherFormatsAreLeftAlone) {
  const TGraphFilter edges{{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1};
  for (const TLKPixelFormat format : {lk8g, lk48RGB, lk24RGB}) {
    TLKBitmap b(6, 4, format);
    FillDistinct(&b);
    const auto before = AllBytes(&b);
    if (format == lk24RGB) {
      _ApplyFilter8(&b, edges, 0, 0, 6, 4);
    } else {
      TProgressRec rec;
      _ApplyFilter(&b, edges, 0, 0, 6, 4, rec);
      _HSLvar(&b, 30, 20, 10, 0, 0, 6, 4, {}, nullptr);
      _HSVvar(&b, 30, 20, 10, 0, 0, 6, 4, {}, nullptr);
    }
    EXPECT_EQ(AllBytes(&b), before) << int(format);
  }
}

// A file of the three leading bytes alone is a truncated filter file.
TEST(ConvolveSteps, FilterFileOfTheLeadingBytesOnly) {
  filekit::TempDir dir("lkfilterlead");
  filekit::SaveFile(dir / "lead.flt", filekit::Bytes{1, 3, 3});
  TGraphFilter f{{9, 9, 9, 9, 9, 9, 9, 9, 9}, 9};
  try {
    LoadFilterFromFile(dir / "lead.flt", f);
    ADD_FAILURE() << "accepted";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
  }
}

TEST(ConvolveSteps, MethodsDoTheRoutinesWorkAndReportThroughTheComponent) {
  const TGraphFilter emboss{{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1};
  struct Case {
    const char* name;
    std::function<void(TLumerakProc&)> method;
    std::function<void(TLKBitmap*)> routine;
  } cases[] = {
      {"ApplyFilter", [&](TLumerakProc& p) { p.ApplyFilter(emboss); },
       [&](TLKBitmap* b) {
         TProgressRec rec;
         _ApplyFilter(b, emboss, 0, 0, 7, 5, rec);
       }},
      {"HSLvar", [](TLumerakProc& p) { p.HSLvar(25, -10, 5); },
       [](TLKBitmap* b) { _HSLvar(b, 25, -10, 5, 0, 0, 7, 5, {}, nullptr); }},
      {"HSVvar", [](TLumerakProc& p) { p.HSVvar(-40, 15, -5); },
       [](TLKBitmap* b) { _HSVvar(b, -40, 15, -5, 0, 0, 7, 5, {}, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestView view(7, 5, lk24RGB);
    FillDistinct(view.GetLKBitmap());
    TLKBitmap want;
    want.Assign(view.GetLKBitmap());
    c.routine(&want);
    TLumerakProc proc;
    proc.SetAttachedLumerak(&view);
    std::vector<Integer> seen;
    proc.OnProgress = [&](TObject* sender, Integer p) {
      if (sender == &proc) seen.push_back(p);
    };
    c.method(proc);
    EXPECT_EQ(AllBytes(view.GetLKBitmap()), AllBytes(&want));
    const std::vector<Integer> rows{22, 44, 66, 88, 111};  // Trunc(row x 100 / 4.5)
    EXPECT_TRUE(std::search(seen.begin(), seen.end(), rows.begin(), rows.end()) != seen.end());
  }
}

}  // namespace convolve_steps_test
