// The parameter limits of the Hough skew, shown on a page whose skew is
// not 0 (an unturned page measures 0 either way), and the skew routines'
// answer without a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "processing/lkedges.h"
#include "processing/lkrotate.h"

namespace skew_guards_test {

// A white 1-bit page of thin black horizontal lines, turned by 2 degrees.
void TurnedPage(TLKBitmap* b) {
  b->Allocate(400, 120, lk1g);
  b->Fill(1);
  for (Integer y = 20; y < 100; y += 25)
    for (Integer x = 20; x < 380; ++x) b->SetPixels_lk1g(x, y, false);
  TProgressRec r;
  _rotate1bitEx(b, 2, 1, r);
}

TEST(SkewGuards, OutOfRangeParametersGiveNoSkewOnATurnedPage) {
  TLKBitmap page;
  TurnedPage(&page);
  TProgressRec rec;
  EXPECT_NEAR(std::fabs(_lkhough(&page, rec, 10, 0.1)), 2, 0.5);  // short lines: near 2
  struct Case {
    Integer range;
    double precision;
  };
  const Case refused[] = {{10, 0.05}, {10, 1.5}, {200, 0.1}, {181, 0.1}, {-10, 0.1}};
  for (const Case& c : refused)
    EXPECT_EQ(_lkhough(&page, rec, c.range, c.precision), 0)
        << "range " << c.range << " precision " << c.precision;
}

TEST(SkewGuards, NoPictureMeasuresNoSkew) {
  EXPECT_EQ(_LKSkewDetection(nullptr, 0, 10, 0.1, false, {}, nullptr), 0);
  EXPECT_EQ(_LKSkewDetectionFine(nullptr, 3.5, 1, 4, false), 3.5);
  TLKBitmap empty;
  EXPECT_EQ(_LKSkewDetection(&empty, 0, 10, 0.1, false, {}, nullptr), 0);
  EXPECT_EQ(_LKSkewDetectionFine(&empty, 3.5, 1, 4, false), 3.5);
}

}  // namespace skew_guards_test
