// Layers at their edges: making a layer current with an index off the list
// or past unselectable layers, what a new layer and a cleared stack show, hit
// testing on a layer's border rows and
// columns, and merges that are refused or that take a mask layer with them.
#include <gtest/gtest.h>

#include "core/lkbitmap.h"
#include "platform/system.h"
#include "views/view_fixture.h"

namespace layers_edges_test {

TEST_F(ViewTest, MakingALayerCurrentOffTheListOrPastUnselectableOnes) {
  Load(40, 30);
  for (Integer i = 0; i < 3; ++i) view_->LayersAdd();
  view_->SetLayersCurrent(1);
  for (const Integer index : {-1, 4, 5}) {
    view_->SetLayersCurrent(index);
    EXPECT_EQ(view_->GetLayersCurrent(), 1) << index;
    EXPECT_EQ(view_->GetLKBitmap(), view_->GetLayer(1)->Bitmap) << index;
  }
  // Two unselectable layers in a row: the search goes down to the background.
  view_->GetLayer(1)->Selectable = false;
  view_->GetLayer(2)->Selectable = false;
  view_->SetLayersCurrent(3);
  view_->SetLayersCurrent(2);
  EXPECT_EQ(view_->GetLayersCurrent(), 0);
  // The search ends at the background even when it is unselectable too.
  view_->GetLayer(0)->Selectable = false;
  view_->SetLayersCurrent(3);
  view_->SetLayersCurrent(2);
  EXPECT_EQ(view_->GetLayersCurrent(), 0);
  EXPECT_EQ(view_->GetLKBitmap(), view_->GetLayer(0)->Bitmap);
  // Asking for a layer off the list raises the list's index error.
  for (const Integer index : {-1, 4}) EXPECT_THROW(view_->GetLayer(index), EListError) << index;
}

// A new layer, and the background of a stack cleared of its layers, show
// the view's background colour, not the picture they were made from.
TEST_F(ViewTest, AddedLayerAndClearedStackShowTheBackgroundColour) {
  Load(40, 30);
  view_->SetBackGround(RGB(1, 2, 3));
  const TRGB picture = view_->GetLayer(0)->Bitmap->GetPixels_lk24RGB(20, 10);
  ASSERT_NE(picture, (TRGB{3, 2, 1}));
  TLKLayer* added = view_->GetLayer(view_->LayersAdd());
  EXPECT_EQ(added->Bitmap->GetPixels_lk24RGB(20, 10), (TRGB{3, 2, 1}));
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetPixels_lk24RGB(20, 10), picture);
  view_->LayersClear();
  ASSERT_EQ(view_->GetLayersCount(), 1);
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetPixels_lk24RGB(20, 10), (TRGB{3, 2, 1}));
}

// A 10 x 40 layer at (5, 20) whose alpha is opaque only on its border rows
// and columns: it is hit on them, up to its last row and column, and the
// background is found through its transparent inside and next to it.
TEST_F(ViewTest, HitTestingReachesALayersBorderRowsAndColumns) {
  Load(80, 80);
  const Integer top = view_->LayersAdd();
  TLKLayer* l = view_->GetLayer(top);
  l->Bitmap->Allocate(10, 40, lk24RGB);
  l->Bitmap->Fill(7);
  l->Bitmap->GetAlphaChannel()->Fill(0);
  for (Integer y = 0; y < 40; ++y)
    for (Integer x = 0; x < 10; ++x)
      if (x == 0 || x == 9 || y == 0 || y == 39) l->Bitmap->SetAlpha(x, y, 255);
  l->Bitmap->SetAlpha(5, 20, 1);  // the least alpha that counts
  l->PosX = 5;
  l->PosY = 20;
  view_->Update();
  view_->PaintNow();
  const TRect r = l->ClientRect;
  ASSERT_EQ(l->ConvXScr2Bmp(r.Left), 0);
  ASSERT_EQ(l->ConvYScr2Bmp(r.Top), 0);
  const Integer mx = r.Left + 5, my = r.Top + 20;
  struct Row {
    TPoint at;
    Integer layer;
  };
  const Row rows[] = {
      {{r.Left, my}, top},       {{r.Right, my}, top},       {{mx, r.Top}, top},
      {{mx, r.Bottom}, top},     {{r.Left, r.Bottom}, top},  {{r.Right, r.Top}, top},
      {{mx, my}, top},           {{mx, my + 1}, 0},          {{r.Left - 1, my}, 0},
      {{r.Right + 1, my}, 0},    {{mx, r.Top - 1}, 0},       {{mx, r.Bottom + 1}, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(view_->FindLayerAt(row.at.X, row.at.Y), row.layer) << row.at.X << "," << row.at.Y;
  // A hidden or unselectable layer is looked through.
  l->Visible = false;
  EXPECT_EQ(view_->FindLayerAt(r.Left, my), 0);
  l->Visible = true;
  l->Selectable = false;
  EXPECT_EQ(view_->FindLayerAt(r.Left, my), 0);
}

TEST_F(ViewTest, MergesOfOneLayerOrOffTheListChangeNothing) {
  Load(40, 30);
  view_->LayersAdd();
  view_->LayersAdd();
  const TLKLayer* first = view_->GetLayer(1);
  for (const auto& [a, b] : {std::pair<Integer, Integer>{1, 1}, {1, 3}, {-1, 1}}) {
    view_->LayersMerge(a, b, true);
    EXPECT_EQ(view_->GetLayersCount(), 3) << a << "," << b;
    EXPECT_EQ(view_->GetLayer(1), first) << a << "," << b;
  }
}

// The merged layer takes the lower layer's flags; merged with the background
// it stays at the origin, and removing the upper layer takes its mask layer
// with it.
TEST_F(ViewTest, MergedLayerTakesTheLowerLayersFlagsAndTheUpperLayersMask) {
  Load(40, 30);
  for (Integer i = 0; i < 3; ++i) view_->LayersAdd();  // 1, 2 and the mask of 2 on top
  view_->GetLayer(3)->IsMask = true;
  view_->GetLayer(1)->BoxVisible = false;
  view_->GetLayer(1)->Selectable = false;
  view_->GetLayer(2)->BoxVisible = true;
  view_->GetLayer(2)->Selectable = true;
  view_->LayersMerge(1, 2, true);
  ASSERT_EQ(view_->GetLayersCount(), 2);
  EXPECT_FALSE(view_->GetLayer(1)->BoxVisible);
  EXPECT_FALSE(view_->GetLayer(1)->Selectable);

  view_->GetLayer(1)->PosX = -5;
  view_->GetLayer(1)->PosY = -3;
  view_->LayersMerge(0, 1, false);
  EXPECT_EQ(view_->GetLayer(0)->PosX, 0);
  EXPECT_EQ(view_->GetLayer(0)->PosY, 0);
}

}  // namespace layers_edges_test
