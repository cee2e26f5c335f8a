// The dominant colour's choice among equal counts, the histogram of an
// empty picture and the channel differences of missing, empty, deep and
// other-format pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "color_fixtures.h"
#include "core/lkprocutils.h"
#include "processing/lkhistogram.h"

namespace histogram_measures_test {

using namespace color_test;

// Colours whose three channels all differ, and differ from every other
// colour's in each channel, so no misread byte makes one of them.
const std::map<char, TRGB> kColours = {
    {'A', CreateRGB(17, 201, 33)}, {'B', CreateRGB(90, 12, 160)},  {'C', CreateRGB(240, 66, 5)},
    {'D', CreateRGB(3, 130, 222)}, {'E', CreateRGB(150, 240, 77)}, {'F', CreateRGB(60, 99, 180)},
    {'G', CreateRGB(120, 1, 250)}, {'H', CreateRGB(201, 180, 44)}, {'I', CreateRGB(35, 55, 140)},
    {'J', CreateRGB(77, 222, 190)}, {'K', CreateRGB(250, 20, 120)}, {'L', CreateRGB(8, 160, 99)},
};

struct DominantCase {
  const char* name;
  std::vector<std::string> rows;  // one letter per pixel
  char colour;
  double share;
};

// Rows of four pixels (no padding in a row). The colour is the first pixel,
// in picture order, of the largest count: the other colour with that count
// sits where a scan starting at the second row or column, walking
// backwards or by the wrong step would meet it first.
const DominantCase kDominant[] = {
    {"every colour once", {"ABCD", "EFGH", "IJKL"}, 'A', 100.0 / 12},
    {"tie met at the first pixel", {"ACBD", "EBAF"}, 'A', 25},
    {"tie after the first pixel, other in the row below", {"CADB", "EFAB"}, 'A', 25},
    {"tie in the next pixel", {"CABD", "ABEF"}, 'A', 25},
    {"only in a later row", {"CDEF", "BAAG"}, 'A', 25},
    {"tie at the end of the first row", {"CDEA", "BBAF"}, 'A', 25},
};

TEST(HistogramMeasures, DominantColourIsTheFirstOfTheLargestCount) {
  for (bool file : {false, true}) {
    StorageScope storage(file);
    for (const DominantCase& c : kDominant) {
      SCOPED_TRACE(std::string(c.name) + (file ? " (file)" : ""));
      TTestView view(4, Integer(c.rows.size()), lk24RGB);
      Paint(view.GetLKBitmap(), [&](Integer x, Integer y) { return kColours.at(c.rows[size_t(y)][size_t(x)]); });
      TLumerakProc proc;
      proc.SetAttachedLumerak(&view);
      TRGB got = CreateRGB(1, 2, 3);
      EXPECT_NEAR(proc.GetDominantColor(got), c.share, 1e-9);
      EXPECT_EQ(got, kColours.at(c.colour));
    }
  }
}

// A component whose bitmap was taken away measures nothing and fires
// nothing.
TEST(HistogramMeasures, AComponentWithoutAPictureMeasuresNothing) {
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(nullptr);
  Events ev;
  ev.Attach(proc);
  TRGB c = CreateRGB(1, 2, 3);
  EXPECT_EQ(proc.GetDominantColor(c), -1);
  EXPECT_EQ(c, CreateRGB(1, 2, 3));
  EXPECT_EQ(proc.CalcImageNumColors(), 0);
  THistogram h;
  h.Items[5].G = 77;
  proc.GetHistogram(&h);
  EXPECT_EQ(h.Items[5].G, 77);
  std::vector<Integer> v(3, -5), hz(3, -5);
  proc.CalcDensityHistogram(v.data(), hz.data(), 10, 10);
  EXPECT_EQ(v, std::vector<Integer>(3, -5));
  EXPECT_EQ(ev.finished, 0);
}

// An empty picture has an all-zero histogram whatever its format: the
// caller never reads back what its histogram held before.
TEST(HistogramMeasures, AnEmptyPictureHasAnEmptyHistogram) {
  for (TLKPixelFormat f : {lk24RGB, lk48RGB, lk8g, lk1g, lkCMYK}) {
    SCOPED_TRACE(int(f));
    TTestView view(2, 2, f);
    view.GetLKBitmap()->Allocate(0, 0, f);
    TLumerakProc proc;
    proc.SetAttachedLumerak(&view);
    THistogram h;
    for (THistogramItem& i : h.Items) i = THistogramItem{7, 7, 7, 7};
    proc.GetHistogram(&h);
    for (const THistogramItem& i : h.Items)
      ASSERT_EQ((std::vector<Integer>{i.R, i.G, i.B, i.Gray}), std::vector<Integer>(4, 0));
  }
}

std::vector<Integer> Diff(TLKBitmap* a, TLKBitmap* b) {
  Integer r = 9, g = 9, bl = 9;
  LKGetLuminosityDiff(a, b, r, g, bl);
  return {r, g, bl};
}

// A missing or empty picture, or a format that is neither 24- nor 48-bit
// colour, gives three zeros without reading a pixel.
TEST(HistogramMeasures, LuminosityDifferenceOfNothingIsZero) {
  const std::vector<Integer> zero(3, 0);
  auto a = Uniform(3, 2, CreateRGB(100, 50, 20));
  EXPECT_EQ(Diff(nullptr, a.get()), zero);
  EXPECT_EQ(Diff(a.get(), nullptr), zero);
  EXPECT_EQ(Diff(nullptr, nullptr), zero);
  TLKBitmap e1(0, 0, lk24RGB), e2(0, 0, lk24RGB);
  EXPECT_EQ(Diff(&e1, &e2), zero);
  EXPECT_EQ(Diff(&e1, a.get()), zero);
  for (TLKPixelFormat f : {lkCMYK, lkCIELab, lk8g}) {
    SCOPED_TRACE(int(f));
    TLKBitmap x(5, 3, f), y(5, 3, f);
    for (Integer row = 0; row < 3; ++row) {
      std::memset(x.GetScanLine(row), 0xC8, size_t(x.GetRowLen()));
      std::memset(y.GetScanLine(row), 0x10, size_t(y.GetRowLen()));
    }
    EXPECT_EQ(Diff(&x, &y), zero);
  }
}

// 48-bit samples are summed channel by channel, each pixel three words on.
TEST(HistogramMeasures, LuminosityDifferenceOfDeepPicturesReadsEveryPixel) {
  TLKBitmap a(3, 2, lk48RGB), b(3, 2, lk48RGB);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 3; ++x) {
      const Word i = Word(y * 3 + x);
      a.SetPixels_lk48RGB(x, y, TRGB48{Word(1000 * i), Word(50000 - 300 * i), Word(7 * i * i)});
      b.SetPixels_lk48RGB(x, y, TRGB48{Word(10 * i), Word(100), Word(60000 - 1000 * i)});
    }
  // Means over i = 0..5, each truncated: red 2500 - 25, green 49250 - 100,
  // blue 64 - 57500.
  EXPECT_EQ(Diff(&a, &b), (std::vector<Integer>{2475, 49150, 64 - 57500}));
}

}  // namespace histogram_measures_test
