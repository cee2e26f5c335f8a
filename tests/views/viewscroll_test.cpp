// The single-image view's origin against its largest value on each axis,
// the scroll bars it keeps in step, and which bars a scroll style allows.
#include <gtest/gtest.h>

#include "views/view_fixture.h"

// Each axis is clamped against its own largest origin, and both bars
// follow the new origin.
TEST_F(ViewTest, OriginClampsEachAxisAndMovesBothBars) {
  Load(1000, 800);
  Integer mx, my;
  view_->GetMaxViewXY(mx, my);
  ASSERT_EQ(mx, 601);
  ASSERT_EQ(my, 501);
  struct Row {
    Integer x, y, viewX, viewY;
  };
  for (const Row& r : {Row{600, 100, 600, 100}, Row{0, 550, 0, 501}, Row{700, -5, 601, 0}, Row{-3, 501, 0, 501}}) {
    view_->SetViewXY(r.x, r.y);
    EXPECT_EQ(view_->GetViewX(), r.viewX) << r.x << "," << r.y;
    EXPECT_EQ(view_->GetViewY(), r.viewY) << r.x << "," << r.y;
  }
  view_->SetViewXY(300, 200);
  EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Pos, 19641);
  EXPECT_EQ(view_->GetScrollBarState(SB_VERT).Pos, static_cast<Integer>(200 / view_->GetVScrollScale()));
  // A horizontal scroll code that names no command leaves the origin.
  view_->Perform(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  EXPECT_EQ(view_->GetViewX(), 300);
  EXPECT_EQ(view_->GetViewY(), 200);
}

// Scroll bars are needed as soon as either axis can move by one pixel.
TEST_F(ViewTest, ScrollBarsAreNeededWhenEitherAxisCanMove) {
  struct Row {
    Integer w, h;
    bool needed;
  };
  for (const Row& r : {Row{300, 200, false}, Row{1000, 200, true}, Row{300, 800, true}}) {
    Load(r.w, r.h);
    EXPECT_EQ(view_->RequiresScrollBars(), r.needed) << r.w << " x " << r.h;
  }
}

// A scroll style shows only the bars it names, however far the picture
// reaches on the other axis.
TEST_F(ViewTest, ScrollStyleShowsOnlyTheBarsItNames) {
  Load(1000, 800);
  struct Row {
    TScrollStyle style;
    bool horizontal, vertical;
  };
  for (const Row& r : {Row{ssVertical, false, true}, Row{ssHorizontal, true, false}, Row{ssNone, false, false},
                       Row{ssBoth, true, true}}) {
    view_->SetScrollBars(r.style);
    EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Shown, r.horizontal) << int{r.style};
    EXPECT_EQ(view_->GetScrollBarState(SB_VERT).Shown, r.vertical) << int{r.style};
  }
}

// The wheel's zoom steps: the direction of small turns, the step taken from
// the horizontal zoom and rounded, at least one point, and no zoom event
// for a step that changes nothing.
TEST_F(ViewTest, WheelZoomStepsAtTheEdges) {
  Load(1000, 800);
  view_->MouseWheelParams.Action = lkmwZoom;
  view_->MouseWheelParams.Variation = lkmwPercentage;
  struct Row {
    const char* name;
    double zoomX, zoomY;
    Integer delta;
    double zoom;
  };
  const Row rows[] = {
      {"a turn of 1 away", 100, 100, 1, 92},
      {"no turn counts as towards", 100, 100, 0, 108},
      {"step from the horizontal zoom", 200, 100, 120, 184},
      {"8 % of 1000 %", 1000, 1000, 120, 920},
      {"at least one point", 5, 5, 120, 4},
  };
  for (const Row& r : rows) {
    view_->SetZoomX(r.zoomX);
    view_->SetZoomY(r.zoomY);
    view_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(r.delta)), 0);
    EXPECT_DOUBLE_EQ(view_->GetZoom(), r.zoom) << r.name;
  }
  Integer events = 0;
  view_->OnZoomIn = [&](TObject*, double&) { ++events; };
  view_->OnZoomOut = [&](TObject*, double&) { ++events; };
  view_->MouseWheelParams.Variation = lkmwAbsolute;
  view_->MouseWheelParams.Value = 0;
  view_->SetZoom(100);
  view_->DoMouseWheelScroll(120, 0, 0, false);
  view_->DoMouseWheelScroll(-120, 0, 0, false);
  EXPECT_EQ(events, 0);
}

// Zooming with the wheel keeps the picture point under the client centre,
// or with the mouse position chosen, the one under the mouse.
TEST_F(ViewTest, WheelZoomKeepsTheCentreOrTheMousePoint) {
  Load(1000, 800);
  view_->MouseWheelParams.Action = lkmwZoom;
  view_->MouseWheelParams.Variation = lkmwPercentage;
  const Integer cx = view_->GetClientWidth() / 2, cy = view_->GetClientHeight() / 2;
  struct Row {
    TLKMouseWheelParamsZoomPosition position;
    Integer x, y;  // the client point that keeps its picture point
  };
  for (const Row& r : {Row{lkmwCenter, cx, cy}, Row{lkmwMouse, 0, 0}}) {
    view_->SetZoom(100);
    view_->SetViewXY(300, 300);
    view_->MouseWheelParams.ZoomPosition = r.position;
    const Integer bx = view_->XScr2Bmp(r.x), by = view_->YScr2Bmp(r.y);
    view_->DoMouseWheelScroll(-120, 0, 0, false);
    ASSERT_DOUBLE_EQ(view_->GetZoom(), 108);
    EXPECT_NEAR(view_->XScr2Bmp(r.x), bx, 1) << int{r.position};
    EXPECT_NEAR(view_->YScr2Bmp(r.y), by, 1) << int{r.position};
  }
}

// The wheel scrolls sideways when only the horizontal axis can move.
TEST_F(ViewTest, WheelScrollsSidewaysWhenOnlyThatAxisMoves) {
  Load(1000, 200);
  view_->MouseWheelParams.Action = lkmwVScroll;
  view_->MouseWheelParams.Variation = lkmwAbsolute;
  view_->SetViewXY(100, 0);
  view_->DoMouseWheelScroll(-120, 0, 0, false);
  EXPECT_EQ(view_->GetViewX(), 100 + view_->MouseWheelParams.Value);
  EXPECT_EQ(view_->GetViewY(), 0);
}
