// The selection's shape calls at their edges: rectangle corners and the
// aspect rule at the picture's borders, the ellipse's size and point count,
// client coordinates at a zoom, the magic wand's seed bounds, and what
// replacing or adding does to a selection held in the mask alone.
#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "views/interact_fixture.h"

namespace selection_shapes_test {

std::vector<TPoint> OutlineOf(TLumerakView* V) {
  return std::vector<TPoint>(V->GetPolySelArray(), V->GetPolySelArray() + V->GetPolySelCount());
}

// A W x H picture of three upright bands: red left of W/3, green up to
// 2W/3, blue after.
void BandedPicture(TLKBitmap* B, Integer W, Integer H) {
  B->Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x)
      static_cast<TRGB*>(B->GetScanLine(y))[x] =
          x < W / 3 ? TRGB{0, 0, 255} : x < 2 * W / 3 ? TRGB{0, 255, 0} : TRGB{255, 0, 0};
}

// A selection held in the mask alone: the single pixel (X, Y), no outline.
void MaskOnlyPixel(TLumerakView* V, Integer X, Integer Y) {
  V->DeSelect();
  V->GetSelectionMask()->SetPixel(X, Y, 1);
  V->GetSelectionMask()->SyncRect();
  V->SelectCustom();
}

// Pixel (X, Y) of the view's rendered back buffer as blue, green, red.
TRGB OnScreen(TLumerakView* V, Integer X, Integer Y) {
  const Byte* p = static_cast<const Byte*>(V->GetBackBufferLK()->GetScanLine(Y)) + X * 3;
  return TRGB{p[0], p[1], p[2]};
}

TEST_F(InteractTest, RectangleCornersAtThePicturesEdgesAndTheAspectRule) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  struct Row {
    const char* name;
    double aspect;
    bool keepInside;
    TRect in;
    std::vector<TPoint> outline;
  };
  const Row rows[] = {
      {"first row equal to the last column", -1, false, {10, 20, 20, 40}, {{10, 20}, {20, 20}, {20, 40}, {10, 40}}},
      {"corners given the other way round", -1, false, {60, 50, 10, 10}, {{10, 10}, {60, 10}, {60, 50}, {10, 50}}},
      // Height = width reaches the bottom exactly: the width is cut to fit.
      {"aspect onto the bottom edge", 1, false, {10, 40, 50, 0}, {{10, 40}, {49, 40}, {49, 80}, {10, 80}}},
      // Dragged leftwards the height goes up past the top.
      {"aspect above the top", 1, false, {60, 20, 10, 5}, {{40, 0}, {60, 0}, {60, 20}, {40, 20}}},
      // Round(-11 x 0.3) + 3 is 0: on the top edge, not above it.
      {"aspect onto the top edge", 0.3, false, {60, 3, 49, 50}, {{49, 0}, {60, 0}, {60, 3}, {49, 3}}},
      {"kept inside at the left", -1, true, {-10, 5, 20, 25}, {{0, 5}, {30, 5}, {30, 25}, {0, 25}}},
      {"kept inside, right corner on the edge", -1, true, {80, 5, 100, 25}, {{79, 5}, {99, 5}, {99, 25}, {79, 25}}},
      {"kept inside, bottom corner on the edge", -1, true, {5, 60, 25, 80}, {{5, 59}, {25, 59}, {25, 79}, {5, 79}}},
  };
  for (const Row& r : rows) {
    view_->DeSelect();
    view_->SetSelectionAspectRatio(r.aspect);
    view_->SelectEx(r.in.Left, r.in.Top, r.in.Right, r.in.Bottom, lkspReplace, false, r.keepInside);
    EXPECT_EQ(OutlineOf(view_), r.outline) << r.name;
  }
}

// A shape made with lkspReplace drops a selection that lives in the mask
// alone; one made with lkspAdd keeps it beside the new shape (but for the
// outline-mode wand, whose add with no outline to add to starts afresh).
TEST_F(InteractTest, ReplaceDropsAndAddKeepsAMaskOnlySelection) {
  BandedPicture(view_->GetLKBitmap(), 60, 40);
  view_->Update();
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  struct Row {
    const char* name;
    std::function<void(TLKSelOp)> shape;
    TPoint inside;  // a pixel the new shape selects
    bool keptOnAdd;
  };
  const Row rows[] = {
      {"rectangle",
       [&](TLKSelOp Op) {
         view_->SelectEx(30, 5, 40, 15, Op, false, false);
         view_->EndSelect();
       },
       {35, 10},
       true},
      {"ellipse", [&](TLKSelOp Op) { view_->SelectEllipse(35, 10, 10, 10, Op); }, {35, 10}, true},
      {"rounded rectangle", [&](TLKSelOp Op) { view_->SelectRoundRect(30, 5, 40, 15, 2, 2, Op); }, {35, 10}, true},
      // An outline-mode add with no outline starts from an empty mask.
      {"wand region outline",
       [&](TLKSelOp Op) {
         view_->WandMode = lkwInclusive;
         view_->SelectMagicWand(30, 10, Op);
       },
       {30, 30},
       false},
      {"wand region mask",
       [&](TLKSelOp Op) {
         view_->WandMode = lkwExclusive;
         view_->SelectMagicWand(30, 10, Op);
       },
       {30, 30},
       true},
      {"wand colour mask",
       [&](TLKSelOp Op) {
         view_->WandMode = lkwGlobal;
         view_->SelectMagicWand(30, 10, Op);
       },
       {30, 30},
       true},
  };
  for (const Row& r : rows) {
    for (const TLKSelOp op : {lkspReplace, lkspAdd}) {
      MaskOnlyPixel(view_, 2, 2);
      ASSERT_TRUE(view_->IsPointInsideSelection(2, 2));
      r.shape(op);
      EXPECT_TRUE(view_->IsPointInsideSelection(r.inside.X, r.inside.Y)) << r.name << " " << int(op);
      EXPECT_EQ(view_->IsPointInsideSelection(2, 2), op == lkspAdd && r.keptOnAdd) << r.name << " " << int(op);
    }
  }
}

TEST_F(InteractTest, WandReplacesOrAddsToAnOutlineAndKeepsMaskPartsOnAdd) {
  BandedPicture(view_->GetLKBitmap(), 60, 40);
  view_->Update();
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  view_->WandMode = lkwInclusive;

  // Replace: the wand's region alone, no break point, the rectangle gone.
  view_->Select(2, 2, 8, 8, lkspReplace);
  view_->SelectMagicWand(30, 10, lkspReplace);
  const std::vector<TPoint> region = OutlineOf(view_);
  ASSERT_FALSE(region.empty());
  for (const TPoint& p : region) EXPECT_FALSE(IsSelBreak(p));
  EXPECT_FALSE(view_->IsPointInsideSelection(5, 5));

  // Add: the rectangle, a break point, then the region.
  view_->Select(2, 2, 8, 8, lkspReplace);
  view_->SelectMagicWand(30, 10, lkspAdd);
  ASSERT_EQ(view_->GetPolySelCount(), 4 + 1 + static_cast<Integer>(region.size()));
  EXPECT_TRUE(IsSelBreak(view_->GetPolySel(4)));
  EXPECT_TRUE(view_->IsPointInsideSelection(5, 5));
  EXPECT_TRUE(view_->IsPointInsideSelection(30, 30));

  // A mask-mode add leaves the outline as it was and puts the red band into
  // the mask beside it; an outline-mode add after it keeps that band.
  view_->Select(22, 2, 28, 8, lkspReplace);
  view_->WandMode = lkwExclusive;
  view_->SelectMagicWand(5, 30, lkspAdd);
  ASSERT_EQ(view_->GetPolySelCount(), 4);
  ASSERT_TRUE(view_->IsPointInsideSelection(5, 30));
  view_->WandMode = lkwInclusive;
  view_->SelectMagicWand(50, 30, lkspAdd);
  EXPECT_TRUE(view_->IsPointInsideSelection(5, 30));
  EXPECT_TRUE(view_->IsPointInsideSelection(25, 5));
  EXPECT_TRUE(view_->IsPointInsideSelection(50, 30));
}

// The seed must be a pixel of the picture; one off it leaves the selection
// as it was, even in a mask mode, which would otherwise empty it first.
TEST_F(InteractTest, WandSeedsOffThePictureChangeNothing) {
  BandedPicture(view_->GetLKBitmap(), 21, 40);  // taller than wide; the band at x 0..6 is red
  view_->Update();
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  view_->WandMode = lkwExclusive;
  struct Row {
    TPoint seed;
    bool onPicture;
  };
  const Row rows[] = {
      {{0, 0}, true},   {{20, 39}, true},  {{3, 30}, true},  // a row number past the width
      {{-1, 5}, false}, {{5, -1}, false}, {{21, 5}, false}, {{5, 40}, false},
  };
  for (const Row& r : rows) {
    view_->Select(10, 10, 12, 12, lkspReplace);
    view_->SelectMagicWand(r.seed.X, r.seed.Y, lkspReplace);
    EXPECT_EQ(view_->GetPolySelCount(), r.onPicture ? 0 : 4) << r.seed;  // the mask mode keeps no outline
    EXPECT_EQ(view_->IsPointInsideSelection(11, 11), !r.onPicture) << r.seed;
    EXPECT_EQ(view_->IsPointInsideSelection(r.seed.X, r.seed.Y), r.onPicture) << r.seed;
  }
}

TEST_F(InteractTest, EllipseSizesPointCountAndEdges) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  // Half sizes 20 and 10: Trunc(10 x 2 pi) div 4 = 15 points, starting at
  // angle 0 on the right.
  view_->Select(70, 60, 80, 70, lkspReplace);
  view_->SelectEllipse(50, 40, 40, 20, lkspReplace);
  std::vector<TPoint> o = OutlineOf(view_);
  ASSERT_EQ(o.size(), 15u);
  EXPECT_EQ(o[0], (TPoint{70, 40}));
  EXPECT_FALSE(view_->IsPointInsideSelection(75, 65));

  // Points past the picture are clamped to its edges.
  view_->SelectEllipse(5, 5, 40, 40, lkspReplace);
  o = OutlineOf(view_);
  Integer minX = 100, minY = 80;
  for (const TPoint& p : o) {
    minX = std::min(minX, p.X);
    minY = std::min(minY, p.Y);
  }
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(minY, 0);

  // No width or no height adds nothing; a width of 1 is a shape (with no
  // area) that replaces the selection.
  const struct {
    Integer w, h;
    bool kept;
  } sizes[] = {{0, 10, true}, {10, 0, true}, {-4, 10, true}, {1, 10, false}, {10, 1, false}};
  for (const auto& s : sizes) {
    view_->Select(70, 60, 80, 70, lkspReplace);
    view_->SelectEllipse(30, 30, s.w, s.h, lkspReplace);
    EXPECT_EQ(view_->IsPointInsideSelection(75, 65), s.kept) << s.w << " x " << s.h;
    EXPECT_EQ(view_->GetPolySelCount() == 4, s.kept) << s.w << " x " << s.h;
  }
}

// Client coordinates are taken through the layer's conversion and sizes
// scaled by 100 / zoom.
TEST_F(InteractTest, ShapesInClientPixelsAtTwiceTheSize) {
  Load(100, 80);
  view_->SetZoom(200);
  view_->PaintNow();
  view_->SetSelectionBase(lksbClientArea);
  view_->SelectEllipse(100, 80, 40, 20, lkspReplace);  // centre (50, 40), half sizes 10 and 5
  const std::vector<TPoint> e = OutlineOf(view_);
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0], (TPoint{60, 40}));

  view_->SelectRoundRect(20, 40, 100, 120, 8, 8, lkspReplace);  // (10, 20)-(50, 60), corners of 4
  const std::vector<TPoint> r = OutlineOf(view_);
  ASSERT_EQ(r.size(), 4u * 16);
  EXPECT_EQ(r.front(), (TPoint{10, 23}));  // the curve's first point is one step along
  EXPECT_EQ(r[15], (TPoint{14, 20}));
}

// A shape call renders at once: with the filled option the new shape's
// pixels show inverted in the view's render without another paint, and the
// shape it replaced shows plain again.
TEST_F(InteractTest, ShapeCallsRepaintTheFilledSelection) {
  BandedPicture(view_->GetLKBitmap(), 60, 40);
  view_->Update();
  view_->SetSelectionBase(lksbBitmap);
  TLKSelectionOptions o = view_->GetSelectionOptions();
  o.Include(lksoFilled);
  view_->SetSelectionOptions(o);
  view_->PaintNow();
  const TRGB red{0, 0, 255}, green{0, 255, 0};
  const TRGB invertedRed{255, 255, 0}, invertedGreen{255, 0, 255};
  struct Row {
    const char* name;
    std::function<void()> shape;  // selects around (30, 20)
  };
  const Row rows[] = {
      {"ellipse", [&] { view_->SelectEllipse(30, 20, 10, 10, lkspReplace); }},
      {"rounded rectangle", [&] { view_->SelectRoundRect(25, 15, 35, 25, 2, 2, lkspReplace); }},
      {"wand", [&] {
         view_->WandMode = lkwInclusive;
         view_->SelectMagicWand(30, 20, lkspReplace);
       }},
  };
  for (const Row& r : rows) {
    view_->Select(5, 5, 10, 10, lkspReplace);
    ASSERT_EQ(OnScreen(view_, 7, 7), invertedRed) << r.name;
    ASSERT_EQ(OnScreen(view_, 30, 20), green) << r.name;
    r.shape();
    EXPECT_EQ(OnScreen(view_, 30, 20), invertedGreen) << r.name;
    EXPECT_EQ(OnScreen(view_, 7, 7), red) << r.name;
  }
}

}  // namespace selection_shapes_test
