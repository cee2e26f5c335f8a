// The thumbnail view's update and layout: the paint lock holds the layout
// until the last unlock, an update started from a bitmap-change handler does
// not run again inside itself, and captions raise only their own gap.
#include <gtest/gtest.h>

#include <QWidget>

#include "core/lkbitmap.h"
#include "platform/controls.h"
#include "tests/views/mview_fixture.h"
#include "views/lumerakmview.h"

namespace mview_layout_test {

class MViewLayout : public ShownThumbView {
 protected:
  void SetUp() override {
    ShownThumbView::SetUp();
    view_->SetGridWidth(0);
    AddLevels(3, 40);
  }
};

TEST_F(MViewLayout, PaintLockHoldsTheLayoutUntilTheLastUnlock) {
  ASSERT_EQ(view_->GetImageX(2), 2 * 104 + 4);
  view_->LockPaint();
  view_->LockPaint();
  view_->SetThumbWidth(50);
  EXPECT_EQ(view_->GetImageX(2), 2 * 104 + 4) << "laid out while locked";
  view_->UnLockPaint();
  EXPECT_EQ(view_->GetImageX(2), 2 * 104 + 4) << "laid out with one lock left";
  view_->UnLockPaint();
  EXPECT_EQ(view_->GetImageX(2), 2 * 54 + 4);
}

TEST_F(MViewLayout, AnUpdateFromABitmapChangeHandlerDoesNotRunAgainInside) {
  Integer calls = 0;
  const Integer handle = view_->RegisterBitmapChangeEvent([&](TObject*, bool) {
    // Bounded, so a view that re-enters its update ends the test rather
    // than the stack.
    if (++calls < 50) view_->Update();
  });
  view_->Update();
  EXPECT_EQ(calls, 1);
  view_->RemoveBitmapChangeEvent(handle);
}

// A grid that shrinks pulls the scroll position back to its new limit on the
// axis that shrank, and leaves the other axis where it was.
TEST_F(MViewLayout, AGridThatShrinksPullsTheViewBackOnItsOwnAxis) {
  view_->SetGridWidth(6);
  for (Integer i = 3; i < 30; ++i) view_->AppendImage();
  // Narrower: five columns, six rows.
  view_->SetViewXY(10000, 30);
  ASSERT_EQ(view_->GetViewY(), 30);
  view_->SetGridWidth(5);
  ASSERT_GT(view_->GetMaximumViewX(), 30);
  EXPECT_EQ(view_->GetViewX(), view_->GetMaximumViewX());
  EXPECT_EQ(view_->GetViewY(), 30);
  // Lower: four rows.
  view_->SetViewXY(30, 10000);
  ASSERT_EQ(view_->GetViewX(), 30);
  for (Integer i = 0; i < 12; ++i) view_->DeleteImage(view_->GetImageCount() - 1);
  ASSERT_GT(view_->GetMaximumViewY(), 30);
  EXPECT_EQ(view_->GetViewY(), view_->GetMaximumViewY());
  EXPECT_EQ(view_->GetViewX(), 30);
}

// With as many columns as fit, a vertical bar that appears narrows the client
// area: the cells are laid out again for the room that is left.
TEST_F(MViewLayout, AsManyColumnsAsFitInTheRoomTheScrollBarLeaves) {
  view_->SetBounds(0, 0, 425, 330);
  view_->SetGridWidth(-1);
  // One update lays out, shows the bar and lays out again.
  view_->LockPaint();
  for (Integer i = 3; i < 20; ++i) view_->AppendImage();
  view_->UnLockPaint();
  ASSERT_TRUE(view_->GetScrollBarState(SB_VERT).Shown);
  ASSERT_LT(view_->GetClientWidth(), 420) << "the bar leaves room for four columns";
  const Integer columns = (view_->GetClientWidth() - 4) / 104;
  EXPECT_EQ(view_->GetImageRow(columns), 1);
  EXPECT_EQ(view_->GetImageCol(columns), 0);
  EXPECT_EQ(view_->GetImageRow(columns - 1), 0);
}

// Both bars run over 0..65535: the page is the client's share of the grid
// and the position the view's, each on its own axis.
TEST_F(MViewLayout, ScrollBarsGiveEachAxisItsShareOfTheGrid) {
  view_->SetGridWidth(6);
  for (Integer i = 3; i < 30; ++i) view_->AppendImage();
  view_->SetViewXY(100, 200);
  view_->Update();  // the update sets the bars again from the view's position
  struct Axis {
    const char* name;
    Integer bar, client, max, view;
  } axes[] = {{"horizontal", SB_HORZ, view_->GetClientWidth(), view_->GetMaximumViewX(), 100},
              {"vertical", SB_VERT, view_->GetClientHeight(), view_->GetMaximumViewY(), 200}};
  ASSERT_NE(axes[0].client, axes[1].client);
  for (const Axis& a : axes) {
    ASSERT_GT(a.max, a.view) << a.name;
    const TScrollBarState st = view_->GetScrollBarState(a.bar);
    const double scale = (static_cast<double>(a.client) + a.max - 1) / 65536.0;
    EXPECT_TRUE(st.Shown) << a.name;
    EXPECT_TRUE(st.Enabled) << a.name;
    EXPECT_EQ(st.Min, 0) << a.name;
    EXPECT_EQ(st.Max, 65535) << a.name;
    EXPECT_EQ(st.Page, static_cast<Integer>(a.client / scale)) << a.name;
    EXPECT_EQ(st.Pos, static_cast<Integer>(a.view / scale)) << a.name;
  }
}

// The bar style hides at once the bars it leaves out.
TEST_F(MViewLayout, TheBarStyleHidesTheBarsItLeavesOut) {
  view_->SetGridWidth(6);
  for (Integer i = 3; i < 30; ++i) view_->AppendImage();
  struct Case {
    TScrollStyle style;
    bool horz, vert;
  } cases[] = {{ssBoth, true, true}, {ssVertical, false, true}, {ssBoth, true, true},
               {ssHorizontal, true, false}, {ssNone, false, false}};
  for (const Case& c : cases) {
    view_->SetScrollBars(c.style);
    EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Shown, c.horz) << static_cast<int>(c.style);
    EXPECT_EQ(view_->GetScrollBarState(SB_VERT).Shown, c.vert) << static_cast<int>(c.style);
  }
}

// A grid that fits shows no bars, or disabled ones when they are to stay.
TEST_F(MViewLayout, BarsOfAGridThatFitsHideOrStayDisabled) {
  ASSERT_EQ(view_->GetMaximumViewX(), 0);
  ASSERT_EQ(view_->GetMaximumViewY(), 0);
  view_->SetScrollBarsAlwaysVisible(true);
  for (Integer bar : {SB_HORZ, SB_VERT}) {
    EXPECT_TRUE(view_->GetScrollBarState(bar).Shown) << bar;
    EXPECT_FALSE(view_->GetScrollBarState(bar).Enabled) << bar;
  }
  view_->SetScrollBarsAlwaysVisible(false);
  for (Integer bar : {SB_HORZ, SB_VERT}) EXPECT_FALSE(view_->GetScrollBarState(bar).Shown) << bar;
}

// Each of SetViewX and SetViewY moves its own axis and its own bar; a
// position below 0 is 0.
TEST_F(MViewLayout, EachAxisScrollsOnItsOwn) {
  view_->SetGridWidth(6);
  for (Integer i = 3; i < 30; ++i) view_->AppendImage();
  view_->SetViewXY(40, 40);
  const double hs = (static_cast<double>(view_->GetClientWidth()) + view_->GetMaximumViewX() - 1) / 65536.0;
  const double vs = (static_cast<double>(view_->GetClientHeight()) + view_->GetMaximumViewY() - 1) / 65536.0;
  view_->SetViewY(70);
  EXPECT_EQ(view_->GetViewX(), 40);
  EXPECT_EQ(view_->GetViewY(), 70);
  EXPECT_EQ(view_->GetScrollBarState(SB_VERT).Pos, static_cast<Integer>(70 / vs));
  EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Pos, static_cast<Integer>(40 / hs));
  view_->SetViewX(70);  // equal to the vertical position, not to its own
  EXPECT_EQ(view_->GetViewX(), 70);
  EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Pos, static_cast<Integer>(70 / hs));
  view_->SetViewY(70);
  view_->SetViewY(30);
  view_->SetViewX(30);  // equal to the vertical position now
  EXPECT_EQ(view_->GetViewX(), 30);
  view_->SetViewX(-5);
  view_->SetViewY(-5);
  EXPECT_EQ(view_->GetViewX(), 0);
  EXPECT_EQ(view_->GetViewY(), 0);
  view_->SetViewXY(50, 60);
  view_->SetViewXY(-5, -5);
  EXPECT_EQ(view_->GetViewX(), 0);
  EXPECT_EQ(view_->GetViewY(), 0);
  EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Pos, 0);
  EXPECT_EQ(view_->GetScrollBarState(SB_VERT).Pos, 0);
  view_->SetViewY(90);
  view_->SetViewX(120);
  EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Pos, static_cast<Integer>(120 / hs));
  view_->SetViewY(45);
  EXPECT_EQ(view_->GetScrollBarState(SB_VERT).Pos, static_cast<Integer>(45 / vs));
  view_->SetViewXY(0, 0);
  // Only one axis changed: both are set.
  view_->SetViewXY(0, 90);
  EXPECT_EQ(view_->GetViewY(), 90);
  view_->SetViewXY(80, 90);
  EXPECT_EQ(view_->GetViewX(), 80);
  EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Pos, static_cast<Integer>(80 / hs));
}

// Visibility of a cell of 100 x 60 against the client area: 2 inside, 1 cut
// by an edge, 0 outside, on each of the four edges.
TEST_F(MViewLayout, CellVisibilityAtEachEdge) {
  view_->SetThumbWidth(100);
  view_->SetThumbHeight(60);
  view_->SetHorizBorder(6);
  view_->SetVertBorder(2);
  view_->SetGridWidth(6);
  for (Integer i = 3; i < 60; ++i) view_->AppendImage();
  const Integer cw = view_->GetClientWidth(), ch = view_->GetClientHeight();
  // Cell 0 lies at (6, 2), cell 5 at (536, 2), cell 54 at (6, 560).
  ASSERT_EQ(view_->GetImageX(5), 536);
  ASSERT_EQ(view_->GetImageY(54), 560);
  struct Case {
    const char* name;
    Integer idx, viewX, viewY, expect;
  } cases[] = {
      {"left edge at the client's", 0, 6, 0, 2},
      {"left column cut off", 0, 7, 0, 1},
      {"one column left", 0, 105, 0, 1},
      {"gone left", 0, 106, 0, 0},
      {"top edge at the client's", 0, 0, 2, 2},
      {"top row cut off", 0, 0, 3, 1},
      {"one row left", 0, 0, 61, 1},
      {"gone up", 0, 0, 62, 0},
      {"right edge at the client's", 5, 636 - cw, 0, 2},
      {"right column cut off", 5, 635 - cw, 0, 1},
      {"one column in", 5, 537 - cw, 0, 1},
      {"not yet in from the right", 5, 536 - cw, 0, 0},
      {"bottom edge at the client's", 54, 0, 620 - ch, 2},
      {"bottom row cut off", 54, 0, 619 - ch, 1},
      {"one row in", 54, 0, 561 - ch, 1},
      {"not yet in from below", 54, 0, 560 - ch, 0},
  };
  for (const Case& c : cases) {
    view_->SetViewXY(c.viewX, c.viewY);
    ASSERT_EQ(view_->GetViewX(), c.viewX) << c.name;
    ASSERT_EQ(view_->GetViewY(), c.viewY) << c.name;
    EXPECT_EQ(view_->GetImageVisibility(c.idx), c.expect) << c.name;
  }
  EXPECT_EQ(view_->GetImageVisibility(60), 0);
}

TEST_F(MViewLayout, CaptionsRaiseOnlyTheirOwnGap) {
  view_->Style = lkmsFlat;
  ASSERT_EQ(view_->GetUpperGap(), 0);
  ASSERT_EQ(view_->GetBottomGap(), 0);
  TLKMText* info = view_->GetImageInfoText(0);
  info->GetFont()->SetHeight(16);
  info->SetCaption("info");
  EXPECT_EQ(view_->GetUpperGap(), 0);
  EXPECT_EQ(view_->GetBottomGap(), 0);

  TLKMText* bottom = view_->GetImageBottomText(0);
  bottom->GetFont()->SetHeight(16);
  bottom->SetCaption("bottom");
  const Integer flatGap = view_->GetBottomGap();  // text height + 2
  EXPECT_GT(flatGap, 2);
  EXPECT_EQ(view_->GetUpperGap(), 0) << "a bottom caption raised the upper gap";

  // A gap that already holds the caption stays, whatever the style asks of
  // a gap that is raised.
  view_->Style = lkmsACD;
  bottom->SetCaption("bottom again");
  EXPECT_EQ(view_->GetBottomGap(), flatGap);

  TLKMText* top = view_->GetImageTopText(0);
  top->GetFont()->SetHeight(16);
  top->SetCaption("top");
  EXPECT_EQ(view_->GetUpperGap(), flatGap);
  EXPECT_EQ(view_->GetBottomGap(), flatGap);
}

}  // namespace mview_layout_test
