// Scrolling the thumbnail view by its scroll bars' messages and the wheel:
// line, page, thumb, top and bottom steps in pixels of the grid, the
// configurable steps, the bars' 16-bit scale, and view-change events only
// for the user's own scrolling.
#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "platform/controls.h"
#include "views/lumerakmview.h"
#include "tests/views/mview_fixture.h"

namespace mview_scroll_test {

class MViewScroll : public ShownThumbView {
 protected:
  void SetUp() override {
    ShownThumbView::SetUp();
    SetGrid(100, 80, 4, 4, 5);
    for (Integer i = 0; i < 200; ++i) view_->AppendImage();
    view_->Update();
  }
};

TEST_F(MViewScroll, ScrollBarMessagesMoveByRowsPagesAndThumb) {
  Integer mx = 0, my = 0;
  view_->GetMaxViewXY(mx, my);
  // 40 rows of 84 pixels with a border below.
  ASSERT_EQ(my, 40 * 84 + 4 - view_->GetClientHeight());
  const double scale = (view_->GetClientHeight() + my - 1) / 65536.0;
  struct Row {
    const char* Name;
    Word Code, Pos;
    Integer Line, Page;
    bool Tracking;
    Integer Expected;  // from 1000
  };
  const Row rows[] = {
      {"line down: one row", SB_LINEDOWN, 0, -1, -1, true, 1084},
      {"line up: one row", SB_LINEUP, 0, -1, -1, true, 916},
      {"line down by the set step", SB_LINEDOWN, 0, 10, -1, true, 1010},
      {"page down: one client height", SB_PAGEDOWN, 0, -1, -1, true, 1000 + view_->GetClientHeight()},
      {"page up by the set step", SB_PAGEUP, 0, -1, 30, true, 970},
      {"line up past the top stops at 0", SB_LINEUP, 0, 5000, -1, true, 0},
      {"top", SB_TOP, 0, -1, -1, true, 0},
      {"bottom", SB_BOTTOM, 0, -1, -1, true, my},
      {"thumb track", SB_THUMBTRACK, 20000, -1, -1, true, static_cast<Integer>(20000 * scale)},
      {"thumb track without tracking stays", SB_THUMBTRACK, 20000, -1, -1, false, 1000},
      {"thumb position", SB_THUMBPOSITION, 20000, -1, -1, false, static_cast<Integer>(20000 * scale)},
  };
  for (const Row& r : rows) {
    view_->SetViewY(1000);
    ASSERT_EQ(view_->GetViewY(), 1000);
    view_->VScrollBarParams.LineScrollStep = r.Line;
    view_->VScrollBarParams.PageScrollStep = r.Page;
    view_->VScrollBarParams.ThumbTracking = r.Tracking;
    view_->Perform(WM_VSCROLL, MAKEWPARAM(r.Code, r.Pos), 0);
    EXPECT_EQ(view_->GetViewY(), r.Expected) << r.Name;
  }
  // Horizontally a line is one column, limited to the grid's width.
  view_->GetMaxViewXY(mx, my);
  ASSERT_GT(mx, 0);
  view_->Perform(WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_EQ(view_->GetViewX(), std::min<Integer>(104, mx));
}

TEST_F(MViewScroll, WheelMovesARowAndOnlyTheUsersScrollingIsAnnounced) {
  std::vector<Integer> changes;
  view_->OnViewChange = [&](TObject*, Integer C) { changes.push_back(C); };
  view_->SetViewY(500);
  view_->SetViewXY(0, 600);
  EXPECT_TRUE(changes.empty());
  view_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-120)), 0);
  EXPECT_EQ(view_->GetViewY(), 684);
  view_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(120)), 0);
  EXPECT_EQ(view_->GetViewY(), 600);
  EXPECT_EQ(changes, (std::vector<Integer>{0, 0}));
  // Out of range positions are limited to the grid.
  view_->SetViewY(-50);
  EXPECT_EQ(view_->GetViewY(), 0);
  view_->SetViewXY(1 << 20, 1 << 20);
  EXPECT_EQ(view_->GetViewX(), view_->GetMaximumViewX());
  EXPECT_EQ(view_->GetViewY(), view_->GetMaximumViewY());
  EXPECT_EQ(changes.size(), 2u);
}

}  // namespace mview_scroll_test
