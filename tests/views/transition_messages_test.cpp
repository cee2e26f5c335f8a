// Transitions and window messages of the view at the edges: an empty
// client area, an empty rectangle, the keep-aspect flag turned on
// afterwards, a special-key handler that says nothing.
#include <gtest/gtest.h>

#include "platform/graphics.h"
#include "view_fixture.h"

namespace transition_messages_test {

using TransitionEdgeTest = ViewTest;

// No transition starts on a client area without width or height; one
// pixel on either axis is enough, and the aspect of an empty client area
// leaves a rectangle as it is.
TEST_F(TransitionEdgeTest, ClientAreaOfAPixelIsEnough) {
  Load(200, 200);
  struct Row {
    Integer w, h;
    bool runs;
  };
  for (const Row& r : {Row{0, 40, false}, Row{40, 0, false}, Row{1, 40, true}, Row{40, 1, true}}) {
    ClientSize(r.w, r.h);
    view_->PrepareTransition();
    view_->RunTransition(lkttCrossDissolve, 1000);
    EXPECT_EQ(view_->GetTransitionRunning(), r.runs) << r.w << " x " << r.h;
    if (r.runs) {
      EXPECT_EQ(view_->GetTransitionEngine()->FromBitmap->GetWidth(), r.w);
      EXPECT_EQ(view_->GetTransitionEngine()->ToBitmap->GetHeight(), r.h);
      // A client area of one pixel still has an aspect to follow.
      const TRect wide = r.w == 1 ? TRect{0, -1975, 100, 2025} : TRect{-950, 0, 1050, 50};
      EXPECT_EQ(view_->AdjustRectToAspectRatio({0, 0, 100, 50}), wide) << r.w << " x " << r.h;
    } else {
      EXPECT_EQ(view_->AdjustRectToAspectRatio({0, 0, 100, 50}), (TRect{0, 0, 100, 50}));
    }
    view_->AbortTransition();
  }
}

// An empty view or an empty rectangle: the rectangle is kept, and showing
// a rectangle without height leaves the zoom and origin.
TEST_F(TransitionEdgeTest, EmptyViewAndEmptyRectangle) {
  ClientSize(400, 400);
  EXPECT_EQ(view_->AdjustRectToAspectRatio({0, 0, 100, 50}), (TRect{0, 0, 100, 50}));
  Load(1000, 1000);
  view_->SetZoom(50);
  view_->DisplayImageRect({10, 10, 10, 10});
  EXPECT_EQ(view_->GetZoom(), 50);
  EXPECT_EQ(view_->GetViewX(), 0);
}

// The rectangle is clipped to the picture's width and height, each on its
// own axis, before it takes the client area's aspect.
TEST_F(TransitionEdgeTest, EachSideIsClippedToThePicturesOwnSide) {
  Load(300, 100);
  ClientSize(400, 400);
  EXPECT_EQ(view_->AdjustRectToAspectRatio({0, 0, 500, 50}), (TRect{0, -125, 300, 175}));
  EXPECT_EQ(view_->AdjustRectToAspectRatio({0, 0, 50, 500}), (TRect{-25, 0, 75, 100}));
}

// Turning the keep-aspect flag on when it is on already leaves the stored
// rectangles as they are, even one that a second adjustment would clip.
TEST_F(TransitionEdgeTest, KeepAspectTurnedOnAgainChangesNothing) {
  Load(1000, 1000);
  ClientSize(400, 400);
  view_->SetTransitionStartRect({0, 0, 100, 50});
  ASSERT_EQ(view_->GetTransitionStartRect(), (TRect{0, -25, 100, 75}));
  view_->SetTransitionRectMaintainAspectRatio(true);
  EXPECT_EQ(view_->GetTransitionStartRect(), (TRect{0, -25, 100, 75}));
}

// Turning the keep-aspect flag on adjusts both stored rectangles.
TEST_F(TransitionEdgeTest, KeepAspectTurnedOnAdjustsBothRectangles) {
  Load(1000, 1000);
  ClientSize(400, 400);
  view_->SetTransitionRectMaintainAspectRatio(false);
  view_->SetTransitionStartRect({0, 0, 100, 50});
  view_->SetTransitionEndRect({10, 0, 60, 100});
  view_->SetTransitionRectMaintainAspectRatio(true);
  EXPECT_EQ(view_->GetTransitionStartRect(), (TRect{0, -25, 100, 75}));
  EXPECT_EQ(view_->GetTransitionEndRect(), (TRect{-15, 0, 85, 100}));
}

// A special-key handler that leaves Handled alone does not take the key.
TEST_F(TransitionEdgeTest, SpecialKeyIsTakenOnlyWhenTheHandlerSaysSo) {
  bool seen = true;
  view_->OnSpecialKey = [&](TObject*, Word, TShiftState, bool& Handled) { seen = Handled; };
  EXPECT_EQ(view_->Perform(CM_WANTSPECIALKEY, VK_LEFT, 0), 0);
  EXPECT_FALSE(seen);
}

}  // namespace transition_messages_test
