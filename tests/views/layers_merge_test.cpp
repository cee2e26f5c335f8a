// Merging two layers into one picture: what is refused, where a cropped
// merge starts, a target of the wrong size or format made again, the
// opacity and alpha of each part, and mask layers in colour or shown at
// another size than their bitmap.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/lkbitmap.h"
#include "views/view_fixture.h"

namespace layers_merge_test {

// A free layer (not in the view's list) of one colour.
std::unique_ptr<TLKLayer> Layer(TLumerakView* V, Integer X, Integer Y, Integer W, Integer H, Byte Grey,
                                Integer Opacity = 255, TLKPixelFormat Format = lk24RGB) {
  auto l = std::make_unique<TLKLayer>(V, nullptr, false);
  l->Bitmap->Allocate(W, H, Format);
  l->Bitmap->Fill(Format == lk8g ? Grey : RGB(Grey, Grey, Grey));
  l->PosX = X;
  l->PosY = Y;
  l->Opacity = Opacity;
  return l;
}

Byte GreyAt(TLKBitmap* B, Integer X, Integer Y) { return static_cast<const TRGB*>(B->GetScanLine(Y))[X].g; }
Byte AlphaAt(TLKBitmap* B, Integer X, Integer Y) {
  return B->GetHasAlphaChannel() ? B->GetAlphaChannel()->GetPixels_lk8(X, Y) : 255;
}

TEST_F(ViewTest, MergingRefusesAMissingLayerOrTarget) {
  auto a = Layer(view_, 0, 0, 4, 4, 10), b = Layer(view_, 0, 0, 4, 4, 20);
  TLKBitmap out;
  EXPECT_FALSE(LKLayersMerge(nullptr, b.get(), nullptr, &out, rfNone, clWhite, false));
  EXPECT_FALSE(LKLayersMerge(a.get(), nullptr, nullptr, &out, rfNone, clWhite, false));
  EXPECT_FALSE(LKLayersMerge(a.get(), b.get(), nullptr, nullptr, rfNone, clWhite, false));
  // The view's merge refuses indexes outside its list.
  Load(8, 8);
  view_->LayersAdd();
  EXPECT_FALSE(view_->LayersMergeTo(0, view_->GetLayersCount(), &out));
  EXPECT_FALSE(view_->LayersMergeTo(-1, 1, &out));
  EXPECT_TRUE(view_->LayersMergeTo(0, 1, &out));
}

TEST_F(ViewTest, ACroppedMergeStartsAtTheLayersNearestCorner) {
  // The lower layer lies further right than down, the upper one lower.
  auto a = Layer(view_, 10, 0, 10, 10, 10), b = Layer(view_, 20, 5, 10, 10, 20);
  TLKBitmap out;
  ASSERT_TRUE(LKLayersMerge(a.get(), b.get(), nullptr, &out, rfNone, clWhite, true));
  EXPECT_EQ(out.GetWidth(), 20);   // x 10 to 29
  EXPECT_EQ(out.GetHeight(), 15);  // y 0 to 14
  EXPECT_EQ(GreyAt(&out, 0, 0), 10);
  EXPECT_EQ(GreyAt(&out, 19, 14), 20);
}

TEST_F(ViewTest, MergingMakesATargetOfTheWrongSizeOrFormatAgain) {
  // The merge is 20 x 20.
  auto a = Layer(view_, 0, 0, 20, 20, 10), b = Layer(view_, 5, 5, 10, 10, 20);
  struct Row {
    const char* name;
    Integer W, H;
    TLKPixelFormat Format;
  };
  const Row rows[] = {
      {"too low", 20, 7, lk24RGB},
      {"too narrow", 7, 20, lk24RGB},
      {"grey", 20, 20, lk8g},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TLKBitmap out;
    out.Allocate(r.W, r.H, r.Format);
    ASSERT_TRUE(LKLayersMerge(a.get(), b.get(), nullptr, &out, rfNone, clWhite, false));
    EXPECT_EQ(out.GetWidth(), 20);
    EXPECT_EQ(out.GetHeight(), 20);
    ASSERT_EQ(out.GetPixelFormat(), lk24RGB);
    EXPECT_EQ(GreyAt(&out, 19, 19), 10);
    EXPECT_EQ(GreyAt(&out, 10, 10), 20);
  }
}

TEST_F(ViewTest, MergedAlphaFollowsEachLayersOpacity) {
  // Lower black at 100, upper grey 200 at 150, overlapping on x 5 to 9.
  auto a = Layer(view_, 0, 0, 10, 10, 0, 100), b = Layer(view_, 5, 0, 10, 10, 200, 150);
  TLKBitmap out;
  ASSERT_TRUE(LKLayersMerge(a.get(), b.get(), nullptr, &out, rfNone, clWhite, false));
  ASSERT_EQ(out.GetWidth(), 15);
  EXPECT_EQ(AlphaAt(&out, 2, 2), 100);   // the lower layer alone
  EXPECT_EQ(AlphaAt(&out, 12, 2), 150);  // the upper layer alone
  EXPECT_EQ(GreyAt(&out, 12, 2), 200);
  // Both: the upper covers 150 / 255, the lower 100 / 255 of the rest; the
  // colour is the upper's share of the whole.
  const double up = 150.0 / 255, low = (1 - up) * 100.0 / 255;
  EXPECT_NEAR(AlphaAt(&out, 7, 2), (up + low) * 255, 0.5);
  EXPECT_NEAR(GreyAt(&out, 7, 2), 200 * up / (up + low), 0.5);
}

TEST_F(ViewTest, AMaskLayerInColourOrShownLargerStillMasks) {
  // Lower black, upper grey 90, both 4 x 2; the mask decides where the
  // upper one shows.
  auto a = Layer(view_, 0, 0, 4, 2, 0), b = Layer(view_, 0, 0, 4, 2, 90);
  TLKBitmap out;
  // A colour mask, white on its left column only.
  auto colour = Layer(view_, 0, 0, 2, 2, 0);
  for (Integer y = 0; y < 2; ++y) colour->Bitmap->SetPixels_lk24RGB(0, y, TRGB{255, 255, 255});
  ASSERT_TRUE(LKLayersMerge(a.get(), b.get(), colour.get(), &out, rfNone, clWhite, false));
  for (Integer y = 0; y < 2; ++y) {
    EXPECT_EQ(GreyAt(&out, 0, y), 90) << y;
    EXPECT_EQ(GreyAt(&out, 1, y), 0) << y;
  }
  // Grey masks white on their top row only, shown at another size on one
  // axis or both: stretched to it, never copied into its corner.
  struct Row {
    Integer W, H;      // the mask's bitmap
    Integer DW, DH;    // shown at
    TPoint Shows;      // the upper layer shows here
    TPoint Hidden;     // and not here
  };
  const Row rows[] = {
      {2, 1, 4, 2, {3, 1}, {3, 1}},  // both axes: all white
      {4, 1, 4, 2, {0, 1}, {0, 1}},  // taller only: all white
      {2, 2, 4, 2, {3, 0}, {3, 1}},  // wider only
      {2, 1, 2, 2, {1, 1}, {2, 0}},  // taller only, square
      {1, 2, 2, 2, {1, 0}, {1, 1}},  // wider only, square
      {2, 2, 2, 4, {0, 1}, {2, 1}},  // taller only, the top half white
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.W << " x " << r.H << " shown at " << r.DW << " x " << r.DH);
    auto m = Layer(view_, 0, 0, r.W, r.H, 0, 255, lk8g);
    for (Integer x = 0; x < r.W; ++x) m->Bitmap->SetPixels_lk8(x, 0, 255);
    m->DisplayWidth = r.DW;
    m->DisplayHeight = r.DH;
    ASSERT_TRUE(LKLayersMerge(a.get(), b.get(), m.get(), &out, rfNone, clWhite, false));
    EXPECT_GT(GreyAt(&out, r.Shows.X, r.Shows.Y), 0);
    if (r.H > 1 || r.DW < 4) EXPECT_EQ(GreyAt(&out, r.Hidden.X, r.Hidden.Y), 0);
  }
}

TEST_F(ViewTest, LayersLeftOfOrAboveTheOriginAreShiftedWithTheirMask) {
  // Lower grey 10, upper grey 20, both opaque, with their first pixels 30
  // and 40; a white mask 10 x 10 over the upper layer's first half lets it
  // show there only. The layer at a negative place is shifted to 0 and the
  // other layer and the mask with it.
  struct Probe {
    Integer X, Y;
    Byte Grey, Alpha;
  };
  struct Row {
    const char* name;
    TPoint lower, upper, mask;
    Integer W, H;  // each layer's size
    Integer OutW, OutH;
    std::vector<Probe> probes;
  };
  const Row rows[] = {
      {"lower left of 0", {-10, 0}, {0, 0}, {0, 0}, 20, 10, 30, 10,
       {{0, 0, 30, 255}, {5, 5, 10, 255}, {15, 5, 20, 255}, {25, 5, 20, 0}}},
      {"lower above 0", {0, -10}, {0, 0}, {0, 0}, 10, 20, 10, 30,
       {{0, 0, 30, 255}, {5, 5, 10, 255}, {5, 15, 20, 255}, {5, 25, 20, 0}}},
      {"upper left of 0", {0, 0}, {-10, 0}, {-10, 0}, 20, 10, 30, 10,
       {{0, 0, 40, 255}, {5, 5, 20, 255}, {15, 5, 10, 255}, {25, 5, 10, 255}}},
      {"upper above 0", {0, 0}, {0, -10}, {0, -10}, 10, 20, 10, 30,
       {{0, 0, 40, 255}, {5, 5, 20, 255}, {5, 15, 10, 255}, {5, 25, 10, 255}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto a = Layer(view_, r.lower.X, r.lower.Y, r.W, r.H, 10), b = Layer(view_, r.upper.X, r.upper.Y, r.W, r.H, 20);
    a->Bitmap->SetPixels_lk24RGB(0, 0, TRGB{30, 30, 30});
    b->Bitmap->SetPixels_lk24RGB(0, 0, TRGB{40, 40, 40});
    auto m = Layer(view_, r.mask.X, r.mask.Y, 10, 10, 255, 255, lk8g);
    TLKBitmap out;
    ASSERT_TRUE(LKLayersMerge(a.get(), b.get(), m.get(), &out, rfNone, clWhite, false));
    ASSERT_EQ(out.GetWidth(), r.OutW);
    ASSERT_EQ(out.GetHeight(), r.OutH);
    for (const Probe& p : r.probes) {
      EXPECT_EQ(GreyAt(&out, p.X, p.Y), p.Grey) << p.X << ", " << p.Y;
      EXPECT_EQ(AlphaAt(&out, p.X, p.Y), p.Alpha) << p.X << ", " << p.Y;
    }
  }
}

}  // namespace layers_merge_test
