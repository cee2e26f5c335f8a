// The layer list around the current layer: hit testing against the box a
// layer was painted in and the alpha under the point, the switch of the
// current layer (what it refuses, what it announces, which saved selection
// it touches) and the size synchronisation of layers that differ on one axis.
#include <gtest/gtest.h>

#include "core/lkbitmap.h"
#include "views/view_fixture.h"

namespace layers_find_test {

// The background layer's painted box, set far from the points asked about,
// so that a point no upper layer takes finds nothing.
void MoveBackgroundAway(TLumerakView* V) { V->GetLayer(0)->ClientRect = TRect{1000, 1000, 1000, 1000}; }

TEST_F(ViewTest, FindLayerAtTakesThePaintedBoxWithItsEdges) {
  Load(60, 50);
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  ASSERT_FALSE(l->Bitmap->GetHasAlphaChannel());
  MoveBackgroundAway(view_);
  l->ClientRect = TRect{10, 20, 30, 40};
  struct Row {
    Integer X, Y, Want;
  };
  const Row rows[] = {
      {10, 30, 1}, {30, 30, 1}, {20, 20, 1}, {20, 40, 1},     // on each edge
      {9, 30, -1}, {31, 30, -1}, {20, 19, -1}, {20, 41, -1},  // one past it
  };
  for (const Row& r : rows) EXPECT_EQ(view_->FindLayerAt(r.X, r.Y), r.Want) << r.X << ", " << r.Y;
  // A layer that is hidden, or cannot become current, is never found.
  l->Visible = false;
  EXPECT_EQ(view_->FindLayerAt(20, 30), -1);
  l->Visible = true;
  l->Selectable = false;
  EXPECT_EQ(view_->FindLayerAt(20, 30), -1);
}

TEST_F(ViewTest, FindLayerAtReadsTheAlphaUnderThePointKeptInsideTheBitmap) {
  Load(60, 50);
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  // 8 x 4, transparent but for the barest alpha (1) at the middle of each
  // side's first or last column or row.
  l->Bitmap->Allocate(8, 4, lk24RGB);
  l->Bitmap->GetAlphaChannel()->Fill(0);
  for (const TPoint p : {TPoint{0, 1}, TPoint{7, 1}, TPoint{1, 0}, TPoint{1, 3}}) l->Bitmap->SetAlpha(p.X, p.Y, 1);
  MoveBackgroundAway(view_);
  // A painted box larger than the bitmap: points beyond its pixels take the
  // nearest pixel inside.
  l->ClientRect = TRect{l->ConvXBmp2Scr(-3), l->ConvYBmp2Scr(-3), l->ConvXBmp2Scr(11), l->ConvYBmp2Scr(11)};
  struct Row {
    Integer X, Y;  // bitmap pixels of the layer
    Integer Want;
  };
  const Row rows[] = {
      {0, 1, 1},  {-2, 1, 1}, {7, 1, 1},  {10, 1, 1},  // left and right column
      {1, 0, 1},  {1, -2, 1}, {1, 3, 1},  {1, 10, 1},  // top and bottom row
      {2, 2, -1}, {1, 1, -1}, {6, 1, -1}, {1, 2, -1},  // transparent
  };
  for (const Row& r : rows)
    EXPECT_EQ(view_->FindLayerAt(l->ConvXBmp2Scr(r.X), l->ConvYBmp2Scr(r.Y)), r.Want) << r.X << ", " << r.Y;
  TLKSelectionOptions o = view_->GetSelectionOptions();
  o.Include(lksoSelectTranspLayers);
  view_->SetSelectionOptions(o);
  EXPECT_EQ(view_->FindLayerAt(l->ConvXBmp2Scr(2), l->ConvYBmp2Scr(2)), 1);
}

// Layers one pixel wide or high are read like any other; a layer without
// pixels but with an alpha channel has nothing to read and is found in its
// box.
TEST_F(ViewTest, FindLayerAtReadsTheAlphaOfThinAndEmptyLayers) {
  Load(60, 50);
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  MoveBackgroundAway(view_);
  struct Row {
    Integer W, H;
    Byte Alpha;
    Integer Want;
  };
  const Row rows[] = {
      {1, 4, 0, -1}, {4, 1, 0, -1}, {1, 1, 0, -1},  // transparent
      {1, 4, 9, 1},  {4, 1, 9, 1},  {1, 1, 9, 1},   // opaque enough
      {0, 0, 0, 1},                                 // nothing to read
  };
  for (const Row& r : rows) {
    if (r.W > 0) {
      l->Bitmap->Allocate(r.W, r.H, lk24RGB);
    } else {
      l->Bitmap->FreeImage();
    }
    l->Bitmap->GetAlphaChannel()->Fill(r.Alpha);
    ASSERT_TRUE(l->Bitmap->GetHasAlphaChannel());
    l->ClientRect = TRect{10, 20, 30, 40};
    for (const TPoint p : {TPoint{10, 20}, TPoint{20, 30}, TPoint{30, 40}})
      EXPECT_EQ(view_->FindLayerAt(p.X, p.Y), r.Want) << r.W << " x " << r.H << " at " << p.X << ", " << p.Y;
  }
}

TEST_F(ViewTest, SwitchingLayersRefusesIndexesOutsideAndAnnouncesARealSwitch) {
  Load(40, 30);
  const Integer top = view_->LayersAdd();
  view_->SetLayersCurrent(0);
  Integer changes = 0;
  // Removed before the end: the view outlives this frame's counter.
  const Integer handle = view_->RegisterBitmapChangeEvent([&](TObject*, bool) { ++changes; });
  for (const Integer i : {-1, top + 1, 0}) {
    view_->SetLayersCurrent(i);
    EXPECT_EQ(view_->GetLayersCurrent(), 0) << i;
    EXPECT_EQ(view_->GetLKBitmap(), view_->GetLayer(0)->Bitmap) << i;
  }
  EXPECT_EQ(changes, 0);
  view_->SetLayersCurrent(top);
  EXPECT_EQ(view_->GetLayersCurrent(), top);
  EXPECT_EQ(view_->GetLKBitmap(), view_->GetLayer(top)->Bitmap);
  EXPECT_EQ(changes, 1);
  view_->RemoveBitmapChangeEvent(handle);
}

TEST_F(ViewTest, SwitchingLayersWithoutASelectionLeavesTheSavedOnesAlone) {
  Load(40, 30);
  const Integer top = view_->LayersAdd();
  view_->SetLayersCurrent(0);
  // A selection saved by the caller, then given up.
  view_->Select(5, 5, 15, 12, lkspReplace);
  view_->SaveSelection();
  view_->DeSelect();
  view_->SetLayersCurrent(top);
  EXPECT_FALSE(view_->GetSelected());
  EXPECT_EQ(view_->GetSavedSelectionsCount(), 1);
}

TEST_F(ViewTest, LayersSyncGrowsLayersShortOnOneAxisOnly) {
  // A square layout, and upper layers that match it on one axis.
  Load(100, 100);
  view_->GetLayer(view_->LayersAdd())->Bitmap->Allocate(80, 100, lk24RGB);
  view_->GetLayer(view_->LayersAdd())->Bitmap->Allocate(100, 70, lk24RGB);
  view_->SetLayersSync(true);
  for (Integer k = 0; k < view_->GetLayersCount(); ++k) {
    TLKBitmap* b = view_->GetLayer(k)->Bitmap;
    EXPECT_EQ(b->GetWidth(), 100) << k;
    EXPECT_EQ(b->GetHeight(), 100) << k;
  }
  // A larger layer enlarges the layout as soon as the layers are
  // synchronised.
  view_->SetLayersSync(false);
  view_->GetLayer(view_->LayersAdd())->Bitmap->Allocate(130, 140, lk24RGB);
  view_->SetLayersSync(true);
  EXPECT_EQ(view_->GetGeometry().BmpW, 130);
  EXPECT_EQ(view_->GetGeometry().BmpH, 140);
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 130);
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetHeight(), 140);
}

}  // namespace layers_find_test
