// Stored selections read back: merged into the view's, the whole stored box
// up to its last row and column joins the mask (full when it covers the
// picture); read into a smaller picture, it is moved in or cut.
#include "core/lkmask.h"
#include "interact_fixture.h"
#include "platform/classes.h"

namespace selmerge_test {

TEST_F(InteractTest, MergeTakesTheStoredBoxToItsLastRowAndColumn) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  // Further right than low, so that rows and columns cannot be mixed up.
  view_->Select(30, 10, 60, 20, lkspReplace);
  TMemoryStream s;
  view_->SaveSelectionToStream(&s);
  view_->DeSelect();
  s.SetPosition(0);
  ASSERT_TRUE(view_->MergeSelectionFromStream(&s));
  EXPECT_TRUE(view_->GetSelected());
  for (const TPoint p : {TPoint{30, 10}, TPoint{59, 10}, TPoint{30, 19}, TPoint{59, 19}})
    EXPECT_TRUE(view_->IsPointInsideSelection(p.X, p.Y)) << p;
  for (const TPoint p : {TPoint{60, 19}, TPoint{59, 20}, TPoint{29, 10}, TPoint{30, 9}})
    EXPECT_FALSE(view_->IsPointInsideSelection(p.X, p.Y)) << p;
  EXPECT_FALSE(view_->GetSelectionMask()->GetFull());

  // A stored selection of the whole picture makes the mask full.
  view_->Select(0, 0, 100, 80, lkspReplace);
  TMemoryStream whole;
  view_->SaveSelectionToStream(&whole);
  view_->Select(5, 5, 10, 10, lkspReplace);
  whole.SetPosition(0);
  ASSERT_TRUE(view_->MergeSelectionFromStream(&whole));
  EXPECT_TRUE(view_->GetSelectionMask()->GetFull());
}

// A selection stored from a larger picture and read into a smaller one:
// with lkrsMoveToAdapt it is moved to end at the right and bottom edges;
// with lkrsNone it keeps its place and is cut off.
TEST_F(InteractTest, AStoredSelectionReadIntoASmallerPictureIsMovedInOrCut) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(70, 50, 90, 70, lkspReplace);
  TMemoryStream s;
  view_->SaveSelectionToStream(&s);
  Load(60, 50);
  s.SetPosition(0);
  ASSERT_TRUE(view_->LoadSelectionFromStream(&s, lkrsMoveToAdapt));
  EXPECT_EQ(MaskBox(), (TRect{40, 30, 59, 49}));
  EXPECT_EQ(view_->GetSelectionMask()->GetWidth(), 60);
  EXPECT_EQ(view_->GetSelectionMask()->GetHeight(), 50);
  s.SetPosition(0);
  ASSERT_TRUE(view_->LoadSelectionFromStream(&s, lkrsNone));
  EXPECT_FALSE(view_->GetSelected());
  EXPECT_EQ(view_->GetSelectionMask()->GetWidth(), 60);
}

}  // namespace selmerge_test
