// Edge maps, Hough skew, fine skew and page orientation.
#include <gtest/gtest.h>

#include "core/lkbwconv.h"
#include "processing/lkedges.h"
#include "core/lkprocutils.h"
#include "processing/lkrotate.h"
#include "processing/lumerakproc.h"
#include "color_fixtures.h"
#include "testview.h"

namespace {

// A white 1-bit page with black horizontal lines, `thick` pixels thick.
// (A Hough cell along a thick bar's diagonal can outvote the horizontal one,
// so the angle test uses thin lines.)
void Lines(TLKBitmap* b, Integer w, Integer h, Integer thick = 3) {
  b->Allocate(w, h, lk1g);
  b->Fill(1);
  for (Integer y = 20; y + 3 < h - 20; y += 25)
    for (Integer t = 0; t < thick; ++t)
      for (Integer x = 20; x < w - 20; ++x) b->SetPixels_lk1g(x, y + t, false);
}

// A 40 x 30 light picture with a dark 16 x 10 rectangle at (12, 10).
void DarkRectangle(TLKBitmap* b) {
  b->Allocate(40, 30, lk24RGB);
  b->Fill(RGB2TColor(230, 230, 230));
  for (Integer y = 10; y < 20; ++y)
    for (Integer x = 12; x < 28; ++x) b->SetPixels_lk24RGB(x, y, TRGB{20, 20, 20});
}

// A lined page (as Lines) turned by `degrees`.
void TurnedLines(TLKBitmap* b, Integer w, Integer h, double degrees) {
  Lines(b, w, h);
  TProgressRec r;
  _rotate1bitEx(b, degrees, 1, r);
}

TEST(EdgeMap, BlackEdgesOnWhite) {
  TLKBitmap b, out;
  DarkRectangle(&b);
  TProgressRec rec;
  std::vector<Integer> progress;
  rec.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
  _LKEdgeDetect_ShenCastan(&b, &out, 0.9, 0.9, 7, 0, true, rec);
  ASSERT_EQ(out.GetPixelFormat(), lk1g);
  ASSERT_EQ(out.GetWidth(), 40);
  EXPECT_EQ(progress, (std::vector<Integer>{16, 33, 50, 66, 83, 100}));
  Integer black = 0, far = 0;
  for (Integer y = 0; y < 30; ++y)
    for (Integer x = 0; x < 40; ++x) {
      if (out.GetPixels_lk1g(x, y)) continue;
      ++black;
      // Edges lie along the rectangle's border.
      const bool nearBorder = x >= 9 && x <= 30 && y >= 7 && y <= 22 && !(x >= 15 && x <= 24 && y >= 13 && y <= 16);
      far += !nearBorder;
    }
  EXPECT_GT(black, 20);
  EXPECT_EQ(far, 0);
  for (Integer y = 0; y < 30; ++y) EXPECT_TRUE(out.GetPixels_lk1g(0, y));
  for (Integer x = 0; x < 40; ++x) EXPECT_TRUE(out.GetPixels_lk1g(x, 29));
  // A flat picture, tiled around itself, has no edge; in place works too.
  TLKBitmap flat(10, 8, lk24RGB);
  flat.Fill(RGB2TColor(100, 100, 100));
  _LKEdgeDetect_ShenCastan(&flat, &flat, 0.9, 0.9, 7, 2, true, rec);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 10; ++x) ASSERT_TRUE(flat.GetPixels_lk1g(x, y));
}

TEST(Hough, SkewOfLinedPages) {
  TLKBitmap page;
  Lines(&page, 800, 200, 1);  // lines long enough to tell 0.1 degree apart
  TProgressRec rec;
  // Out-of-range parameters, and a page without ink, give no skew.
  EXPECT_EQ(_lkhough(&page, rec, 10, 0.05), 0);
  EXPECT_EQ(_lkhough(&page, rec, 10, 1.5), 0);
  EXPECT_EQ(_lkhough(&page, rec, 200, 0.1), 0);
  EXPECT_EQ(_lkhough(&page, rec, 0, 0.1), 0);
  TLKBitmap white(50, 40, lk1g);
  white.Fill(1);
  EXPECT_EQ(_lkhough(&white, rec, 10, 0.1), 0);
  TLKBitmap colour(10, 10, lk24RGB);
  EXPECT_EQ(_lkhough(&colour, rec, 10, 0.1), 0);

  EXPECT_NEAR(_lkhough(&page, rec, 10, 0.1), 0, 0.11);
  for (double turn : {2.0, -2.0}) {
    TLKBitmap t;
    t.Assign(&page);
    TProgressRec r;
    _rotate1bitEx(&t, turn, 1, r);
    EXPECT_NEAR(std::fabs(_lkhough(&t, rec, 10, 0.1)), 2, 0.15) << turn;
    // Precision 0.45 counts as 0.4: two bins per degree.
    const double coarse = _lkhough(&t, rec, 10, 0.45);
    EXPECT_DOUBLE_EQ(coarse * 2, std::round(coarse * 2));
  }
}

TEST(Skew, MeasuringChangesNothing) {
  TLKBitmap page;
  TurnedLines(&page, 200, 150, 3);
  TLKBitmap before;
  before.Assign(&page);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&page);
  const double hough = proc.SkewDetection(0, 10, 0.5, true);
  EXPECT_NEAR(std::fabs(hough), 3, 0.6);
  const double fine = proc.SkewDetectionFine(0, 0.5, 10, true);
  EXPECT_NEAR(std::fabs(fine), 3, 0.6);
  EXPECT_EQ(proc.SkewDetection(100, 10, 0.5, false), proc.SkewDetection(100, 10, 0.5, false));
  ASSERT_EQ(page.GetPixelFormat(), lk1g);
  ASSERT_EQ(page.GetWidth(), before.GetWidth());
  for (Integer y = 0; y < page.GetHeight(); ++y)
    for (Integer x = 0; x < page.GetWidth(); ++x) ASSERT_EQ(page.GetPixels_lk1g(x, y), before.GetPixels_lk1g(x, y));
  EXPECT_EQ(proc.GetUndoCount(), 0);
  // A step of 0 or a range of 0 tries the start angle alone.
  EXPECT_EQ(_LKSkewDetectionFine(&page, 1.5, 0, 10, false), 1.5);
  EXPECT_EQ(_LKSkewDetectionFine(&page, -1, 0.5, 0, false), -1);
}

// Each preparation road of the skew detector on a page turned by 3
// degrees: used as it is, expanded and edge-detected, stretched or resampled
// to another width, and a colour page; a resampled colour page without edge
// detection is not 1-bit and measures 0.
TEST(Skew, EveryPreparationFindsTheTurn) {
  TLKBitmap page;
  TurnedLines(&page, 240, 160, 3);
  TProgressRec r;
  TLKBitmap colour;
  _Conv1to24Ex(&page, &colour, r);
  struct Case {
    const char* name;
    TLKBitmap* source;
    Integer resampleWidth;
    bool edges;
    bool measures;
  } cases[] = {
      {"1-bit as it is", &page, 0, false, true},
      {"1-bit, same width, edges", &page, 240, true, true},
      {"1-bit stretched", &page, 200, false, true},
      {"1-bit resampled, edges", &page, 200, true, true},
      {"colour, edges", &colour, 0, true, true},
      {"colour resampled, edges", &colour, 200, true, true},
      {"colour resampled, no edges", &colour, 200, false, false},
  };
  for (const Case& c : cases) {
    TLKBitmap before;
    before.Assign(c.source);
    std::vector<Integer> progress;
    TObject sender;
    const double angle = _LKSkewDetection(c.source, c.resampleWidth, 10, 0.5, c.edges,
                                          [&](TObject* s, Integer p) {
                                            EXPECT_EQ(s, &sender);
                                            progress.push_back(p);
                                          },
                                          &sender);
    if (c.measures) {
      EXPECT_NEAR(std::fabs(angle), 3, 0.6) << c.name;
      ASSERT_FALSE(progress.empty()) << c.name;
      EXPECT_EQ(progress.front(), 0) << c.name;
      EXPECT_LT(progress.back(), 100) << c.name;
    } else {
      EXPECT_EQ(angle, 0) << c.name;
      EXPECT_TRUE(progress.empty()) << c.name;
    }
    // The source is never changed.
    ASSERT_EQ(c.source->GetPixelFormat(), before.GetPixelFormat()) << c.name;
    EXPECT_EQ(PixelBytes(c.source, 120, 80), PixelBytes(&before, 120, 80)) << c.name;
  }
}

// The component's edge map: the whole picture becomes its 1-bit map under
// an undo entry; a picture the frame may not convert is left alone.
TEST(EdgeMap, ComponentTurnsThePictureIntoItsMap) {
  TLKBitmap b;
  DarkRectangle(&b);
  TLKBitmap expected;
  TProgressRec quiet;
  _LKEdgeDetect_ShenCastan(&b, &expected, 0.9, 0.9, 7, 0, true, quiet);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  color_test::Events ev;
  ev.Attach(proc);
  std::vector<TObject*> senders;
  proc.OnProgress = [&](TObject* sender, Integer p) {
    ev.progress.push_back(p);
    senders.push_back(sender);
  };
  proc.EdgeDetect_ShenCastan(0.9, 0.9, 7, 0, true);
  for (TObject* sender : senders) EXPECT_EQ(sender, &proc);
  EXPECT_EQ(proc.GetUndoCaptions(0), "EdgeDetect");
  ASSERT_EQ(b.GetPixelFormat(), lk1g);
  for (Integer y = 0; y < 30; ++y)
    for (Integer x = 0; x < 40; ++x) ASSERT_EQ(b.GetPixels_lk1g(x, y), expected.GetPixels_lk1g(x, y)) << x << "," << y;
  EXPECT_EQ(ev.progress, (std::vector<Integer>{16, 33, 50, 66, 83, 100, 100}));
  EXPECT_EQ(ev.finished, 1);
  proc.Undo();
  EXPECT_EQ(b.GetPixelFormat(), lk24RGB);

  TLKBitmap grey(8, 8, lk8g);
  grey.Fill(5);
  TLumerakProc refusing;
  refusing.SetAttachedLKBitmap(&grey);
  refusing.SetAutoConvertFormat(false);
  refusing.EdgeDetect_ShenCastan(0.9, 0.9, 7, 0, true);
  EXPECT_EQ(grey.GetPixelFormat(), lk8g);
  EXPECT_EQ(refusing.GetUndoCount(), 0);
}

TEST(Orientation, TextLinesAcrossOrDown) {
  TLKBitmap page;
  Lines(&page, 200, 160);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&page);
  EXPECT_EQ(proc.CalcOrientation(), 0);
  TProgressRec r;
  _rotate1bitEx(&page, 90, 1, r);
  EXPECT_EQ(proc.CalcOrientation(), 90);
  EXPECT_GT(_LKCalcVertOrientationFitness(&page), -1);
  TLKBitmap g(5, 5, lk16g);
  EXPECT_EQ(_LKCalcVertOrientationFitness(&g), 0);
}

// Rows and columns that tie are across (0), and so is a picture the
// profiles do not measure; a format the frame may not convert gives 0 for
// both skews, whatever the fine skew's start angle.
TEST(Orientation, TiesAndUnmeasuredPicturesAreAcross) {
  TLKBitmap blank(9, 6, lk1g), black(8, 8, lk24RGB), diagonal(7, 7, lk1g), grey(12, 9, lk8g);
  blank.Fill(1);
  black.Fill(0);
  diagonal.Fill(1);
  for (Integer i = 0; i < 7; ++i) diagonal.SetPixels_lk1g(i, i, false);
  FillDistinct(&grey);
  for (TLKBitmap* b : {&blank, &black, &diagonal, &grey}) {
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(b);
    EXPECT_EQ(proc.CalcOrientation(), 0) << b->GetWidth();
  }
  TLKBitmap kept(12, 9, lk8g);
  FillDistinct(&kept);
  TLumerakProc refusing;
  refusing.SetAttachedLKBitmap(&kept);
  refusing.SetAutoConvertFormat(false);
  EXPECT_EQ(refusing.SkewDetection(0, 10, 0.5, false), 0);
  EXPECT_EQ(refusing.SkewDetectionFine(3.5, 1, 4, false), 0);
  EXPECT_EQ(kept.GetPixelFormat(), lk8g);
  TLumerakProc detached;
  detached.SetAttachedLKBitmap(nullptr);
  EXPECT_EQ(detached.CalcOrientation(), 0);
}

}  // namespace
