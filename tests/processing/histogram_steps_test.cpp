// Histograms, colour counts and density profiles of rectangles that reach
// past the picture, counted pixel by pixel beside the routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "color_fixtures.h"
#include "core/lkprocutils.h"
#include "processing/lkhistogram.h"

namespace histogram_steps_test {

using namespace color_test;

// One grey over the first four columns, a different colour at every pixel
// after them.
TRGB Textured(Integer x, Integer y) {
  // Each channel is reduced modulo 256 to fit a Byte; the grey band makes several pixels share one
  // colour, so the colour count is smaller than the pixel count.
  if (x < 4) return CreateRGB(9, 9, 9);
  return CreateRGB(Byte((x * 37 + y * 11) % 256), Byte((x * 13 + y * 59 + 100) % 256), Byte((x * y * 7 + 3) % 256));
}

// Half-open rectangle: x2 and y2 are the first column and row past it, as Inside shows.
struct Rect {
  Integer x1, y1, x2, y2;
};
// Inside, left, top, right and bottom overhangs; the picture is 9 x 7.
const Rect kRects[] = {{2, 1, 7, 4}, {-3, 2, 5, 6}, {1, -2, 6, 3}, {3, 2, 40, 5}, {1, 4, 4, 50}};

// Callers only pass pixels of the 9 x 7 picture, so testing the unclipped rectangle here gives the
// same result as clipping it first.
bool Inside(const Rect& r, Integer x, Integer y) { return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2; }

// Label for SCOPED_TRACE, so a failure names the rectangle that caused it.
std::string Name(const Rect& r) {
  return std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) + "," + std::to_string(r.y2);
}

// Every count starts from 0, whatever the histogram held, and 48-bit samples
// count by their high bytes.
TEST(HistogramSteps, CountsTheRectangleCutToThePicture) {
  TLKBitmap rgb(9, 7, lk24RGB), deep(9, 7, lk48RGB);
  Paint(&rgb, Textured);
  for (Integer y = 0; y < 7; ++y) {
    // A 48-bit row holds three Words per pixel. The high byte is the 24-bit channel, and the low
    // byte varies (255 - r, x, y), so a result that used low bytes or whole words would miss.
    // Example: grey 9 gives red 9 * 256 + 246 = 2550, high byte 9.
    Word* p = static_cast<Word*>(deep.GetScanLine(y));
    for (Integer x = 0; x < 9; ++x, p += 3) {
      const TRGB c = Textured(x, y);
      p[0] = static_cast<Word>(c.r * 256 + 255 - c.r), p[1] = static_cast<Word>(c.g * 256 + x),
      p[2] = static_cast<Word>(c.b * 256 + y);
    }
  }
  // Both bitmaps are checked against every rectangle.
  for (TLKBitmap* b : {&rgb, &deep})
    for (const Rect& r : kRects) {
      SCOPED_TRACE(std::string(b == &rgb ? "24-bit " : "48-bit ") + Name(r));
      THistogram want, got;
      for (Integer y = 0; y < 7; ++y)
        for (Integer x = 0; x < 9; ++x)
          if (Inside(r, x, y)) {
            const TRGB c = Textured(x, y);
            // Both bitmaps share one expectation, built from the 24-bit colour.
            ++want.Items[c.r].R, ++want.Items[c.g].G, ++want.Items[c.b].B;
            // Integer grey with weights 21, 71 and 8 out of 100. Example: (9, 9, 9) gives (189 +
            // 639 + 72) / 100 = 9.
            ++want.Items[(c.r * 21 + c.g * 71 + c.b * 8) / 100].Gray;
          }
      // The histogram is prefilled with 7 so a routine that added to old counts would fail.
      for (THistogramItem& i : got.Items) i = THistogramItem{7, 7, 7, 7};
      _GetHistogram(b, got, r.x1, r.y1, r.x2, r.y2, nullptr);
      for (Integer i = 0; i < 256; ++i) {
        ASSERT_EQ(got.Items[i].R, want.Items[i].R) << i;
        ASSERT_EQ(got.Items[i].G, want.Items[i].G) << i;
        ASSERT_EQ(got.Items[i].B, want.Items[i].B) << i;
        ASSERT_EQ(got.Items[i].Gray, want.Items[i].Gray) << i;
      }
    }
}

TEST(HistogramSteps, ColoursAndProfilesOfTheRectangleCutToThePicture) {
  TLKBitmap b(9, 7, lk24RGB);
  Paint(&b, Textured);
  for (const Rect& r : kRects) {
    SCOPED_TRACE(Name(r));
    std::set<TRGB> colours;
    // Manual clipping. Example: {-3, 2, 5, 6} becomes columns 0..4 and rows 2..5, and {3, 2, 40,
    // 5} becomes columns 3..8.
    const Integer x1 = std::max(r.x1, 0), y1 = std::max(r.y1, 0), x2 = std::min(r.x2, 9), y2 = std::min(r.y2, 7);
    // Sums are indexed from the clipped corner: rows by y - y1, columns by x - x1.
    std::vector<Int64> rows(static_cast<size_t>(y2 - y1)), cols(static_cast<size_t>(x2 - x1));
    for (Integer y = y1; y < y2; ++y)
      for (Integer x = x1; x < x2; ++x) {
        const TRGB c = Textured(x, y);
        colours.insert(c);
        const Integer g = (c.r * 21 + c.g * 71 + c.b * 8) / 100;
        rows[static_cast<size_t>(y - y1)] += g;
        cols[static_cast<size_t>(x - x1)] += g;
      }
    EXPECT_EQ(_GetImageNumColors(&b, r.x1, r.y1, r.x2, r.y2), Integer(colours.size()));
    // Two trailing -5 entries must survive, proving the routine writes exactly one entry per
    // clipped row or column.
    std::vector<Integer> vertical(rows.size() + 2, -5), horizontal(cols.size() + 2, -5);
    // The vertical profile is scaled so its largest row reaches 1000, and the horizontal one so
    // its largest column reaches 50.
    _CalcDensityHistogram(&b, r.x1, r.y1, r.x2, r.y2, nullptr, nullptr, vertical.data(), horizontal.data(), 1000, 50);
    const auto normalised = [](const std::vector<Int64>& v, Integer norm) {
      const Int64 m = *std::max_element(v.begin(), v.end());
      std::vector<Integer> out;
      // Each sum is divided by the largest and scaled, then truncated. Example: a sum of 300 with
      // a maximum of 600 and norm 1000 gives 500.
      for (Int64 e : v) out.push_back(static_cast<Integer>(static_cast<double>(e) / m * norm));
      out.push_back(-5), out.push_back(-5);
      return out;
    };
    EXPECT_EQ(vertical, normalised(rows, 1000));
    EXPECT_EQ(horizontal, normalised(cols, 50));

    // A black-and-white picture counts its white pixels.
    TLKBitmap bw(9, 7, lk1g);
    // Vectors are reused, so they are zeroed before the white pixels are counted.
    std::fill(rows.begin(), rows.end(), 0);
    std::fill(cols.begin(), cols.end(), 0);
    for (Integer y = 0; y < 7; ++y)
      for (Integer x = 0; x < 9; ++x) {
        const bool white = (x * y + x) % 3 == 0;
        bw.SetPixels_lk1g(x, y, white);
        // Inside keeps the indices within the clipped ranges used to size the vectors.
        if (white && Inside(r, x, y)) ++rows[static_cast<size_t>(y - y1)], ++cols[static_cast<size_t>(x - x1)];
      }
    _CalcDensityHistogram(&bw, r.x1, r.y1, r.x2, r.y2, nullptr, nullptr, vertical.data(), horizontal.data(), 1000, 50);
    EXPECT_EQ(vertical, normalised(rows, 1000));
    EXPECT_EQ(horizontal, normalised(cols, 50));
  }
  // Other formats, and a missing profile, leave the profiles as they were.
  TLKBitmap grey(9, 7, lk8g);
  // lk8g is neither a 24-bit nor a 1-bit picture, so both profiles must stay at -5.
  grey.Fill(100);
  std::vector<Integer> vertical(7, -5), horizontal(9, -5);
  _CalcDensityHistogram(&grey, 0, 0, 9, 7, nullptr, nullptr, vertical.data(), horizontal.data(), 10, 10);
  // With one profile null, the other is left untouched too.
  _CalcDensityHistogram(&b, 0, 0, 9, 7, nullptr, nullptr, nullptr, horizontal.data(), 10, 10);
  _CalcDensityHistogram(&b, 0, 0, 9, 7, nullptr, nullptr, vertical.data(), nullptr, 10, 10);
  EXPECT_EQ(vertical, std::vector<Integer>(7, -5));
  EXPECT_EQ(horizontal, std::vector<Integer>(9, -5));
}

}  // namespace histogram_steps_test
