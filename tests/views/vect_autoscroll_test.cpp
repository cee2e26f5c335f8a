// Dragging a selected object past the window's edge scrolls the vector view;
// the object keeps its place under the pointer on the picture.
#include <gtest/gtest.h>

#include "platform/testhooks.h"
#include "views/vect_fixture.h"

namespace vect_autoscroll_test {

using Vt = TLKMouseInteractVt;

class VectAutoScroll : public VectTest {};

TEST_F(VectAutoScroll, DraggedObjectStaysUnderThePointerWhenTheViewScrolls) {
  Load(1000, 800);
  const Integer box = Add(lkkBOX, {100, 100, 139, 139});
  v_->SetMouseInteractVt(Vt{miObjectSelect});
  v_->AddSelObject(box);
  ASSERT_EQ(v_->GetViewX(), 0);
  const TShiftState held{ssLeft};
  v_->MouseDown(mbLeft, held, 120, 120);
  // The pointer leaves the window on the right: the view scrolls as far as
  // the picture goes, and the box follows the point of the picture that is
  // now under the (clamped) pointer.
  const Integer outX = v_->GetClientWidth() + 20;
  TestHooks::SetPointerPos(v_->ClientToScreen(TPoint{outX, 120}));
  v_->MouseMove(held, outX, 120);
  const Integer scrolled = v_->GetViewX();
  ASSERT_GT(scrolled, 0);
  // The picture column under the last client column of the picture.
  const Integer edge = v_->GetGeometry().OffX + v_->GetGeometry().VW - 1;
  EXPECT_EQ(v_->GetObjRect(box).Left, 100 + (scrolled + edge - 120));
  // Back inside without scrolling: the box follows the pointer one to one.
  TestHooks::SetPointerPos(v_->ClientToScreen(TPoint{200, 120}));
  v_->MouseMove(held, 200, 120);
  EXPECT_EQ(v_->GetViewX(), scrolled);
  EXPECT_EQ(v_->GetObjRect(box).Left, 100 + (scrolled + 200 - 120));
  v_->MouseUp(mbLeft, {}, 200, 120);
  EXPECT_EQ(v_->GetObjRect(box).Left, 100 + (scrolled + 200 - 120));
}

// A rubber band dragged past the window's edge scrolls the view too, and
// every step tells the selection's listener.
TEST_F(VectAutoScroll, ARubberBandPastTheEdgeScrollsAndTellsOfTheSelection) {
  Load(1000, 800);
  const Integer box = Add(lkkBOX, {100, 100, 139, 139});
  v_->SetMouseInteractVt(Vt{miObjectSelect});
  Integer told = 0;
  v_->OnSelectObject = [&](TObject*) { ++told; };
  const TShiftState held{ssLeft};
  v_->MouseDown(mbLeft, held, 20, 20);
  const Integer atPress = told;
  TestHooks::SetPointerPos(v_->ClientToScreen(TPoint{200, 200}));
  v_->MouseMove(held, 200, 200);
  EXPECT_EQ(told, atPress + 1) << atPress;
  EXPECT_TRUE(v_->IsSelObject(box));
  EXPECT_EQ(v_->GetViewX(), 0);
  const Integer outX = v_->GetClientWidth() + 20;
  TestHooks::SetPointerPos(v_->ClientToScreen(TPoint{outX, 200}));
  v_->MouseMove(held, outX, 200);
  EXPECT_GT(v_->GetViewX(), 0);
  EXPECT_EQ(told, atPress + 2);
  v_->MouseUp(mbLeft, {}, outX, 200);
  v_->OnSelectObject = nullptr;
  EXPECT_TRUE(v_->IsSelObject(box));
}

}  // namespace vect_autoscroll_test
