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
  for (const Row& r : {Row{lkmwCenter, cx, cy}, Row{lkmwMouse, 0, 0}, Row{lkmwMouse, 40, 200}}) {
    view_->SetZoom(100);
    view_->SetViewXY(300, 300);
    view_->MouseWheelParams.ZoomPosition = r.position;
    const Integer bx = view_->XScr2Bmp(r.x), by = view_->YScr2Bmp(r.y);
    view_->DoMouseWheelScroll(-120, r.x, r.y, false);  // the centre ignores the mouse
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

// The wheel's scroll step: absolute steps are screen pixels of whole bitmap
// pixels (at least one), a percentage step at least one pixel; each axis
// moves from its own origin.
TEST_F(ViewTest, WheelScrollStepsFollowTheZoomAndTheClientSize) {
  Load(1000, 800);
  view_->MouseWheelParams.Action = lkmwVScroll;
  struct Row {
    const char* name;
    double zoom;
    TLKMouseWheelParamsVariation variation;
    Integer value;
    bool horizontal;
    Integer viewX, viewY;  // from origin (60, 20)
  };
  const Row rows[] = {
      {"absolute at 300 %: three pixels a unit", 300, lkmwAbsolute, 8, false, 60, 44},
      {"absolute at 50 %: one pixel a unit", 50, lkmwAbsolute, 8, false, 60, 28},
      {"absolute sideways at 300 %", 300, lkmwAbsolute, 8, true, 84, 20},
      {"percentage of nothing: one pixel", 100, lkmwPercentage, 0, false, 60, 21},
      {"percentage sideways", 100, lkmwPercentage, 10, true, 100, 20},
  };
  for (const Row& r : rows) {
    view_->SetZoom(r.zoom);
    view_->SetViewXY(60, 20);
    ASSERT_EQ(view_->GetViewX(), 60) << r.name;
    view_->MouseWheelParams.Variation = r.variation;
    view_->MouseWheelParams.Value = r.value;
    view_->DoMouseWheelScroll(-120, 0, 0, r.horizontal);
    EXPECT_EQ(view_->GetViewX(), r.viewX) << r.name;
    EXPECT_EQ(view_->GetViewY(), r.viewY) << r.name;
  }
}

// With no border a picture one pixel wider (taller) than the client area
// can move by that pixel: its bar shows, scroll bars are needed, and the
// wheel scrolls along the one axis that moves.
TEST_F(ViewTest, OnePixelToScrollIsEnough) {
  view_->SetBorderStyle(bsNone);
  view_->SetBounds(0, 0, 420, 320);
  ASSERT_EQ(view_->GetClientWidth(), 420);
  view_->MouseWheelParams.Action = lkmwVScroll;
  view_->MouseWheelParams.Variation = lkmwAbsolute;
  struct Row {
    Integer w, h, maxX, maxY;
  };
  for (const Row& r : {Row{421, 200, 1, 0}, Row{200, 321, 0, 1}}) {
    Load(r.w, r.h);
    view_->SetViewXY(0, 0);
    Integer mx, my;
    view_->GetMaxViewXY(mx, my);
    ASSERT_EQ(mx, r.maxX) << r.w << " x " << r.h;
    ASSERT_EQ(my, r.maxY) << r.w << " x " << r.h;
    EXPECT_TRUE(view_->RequiresScrollBars()) << r.w << " x " << r.h;
    EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Shown, r.maxX > 0) << r.w << " x " << r.h;
    EXPECT_EQ(view_->GetScrollBarState(SB_VERT).Shown, r.maxY > 0) << r.w << " x " << r.h;
    view_->DoMouseWheelScroll(-120, 0, 0, false);
    EXPECT_EQ(view_->GetViewX(), r.maxX) << r.w << " x " << r.h;
    EXPECT_EQ(view_->GetViewY(), r.maxY) << r.w << " x " << r.h;
  }
}

// With the bars always shown, a picture that fits the control's outer size
// on both axes needs no scrolling though it is larger than the client area;
// one that is taller than the outer height scrolls on both axes.
TEST_F(ViewTest, BarsAlwaysShownAndAPictureThatFitsTheOuterSize) {
  view_->SetScrollBarsAlwaysVisible(true);
  struct Row {
    Integer w, h, maxX, maxY;
  };
  for (const Row& r : {Row{410, 310, 0, 0}, Row{410, 330, 11, 31}}) {
    Load(r.w, r.h);
    ASSERT_EQ(view_->GetClientWidth(), 400);
    ASSERT_EQ(view_->GetClientHeight(), 300);
    Integer mx, my;
    view_->GetMaxViewXY(mx, my);
    EXPECT_EQ(mx, r.maxX) << r.w << " x " << r.h;
    EXPECT_EQ(my, r.maxY) << r.w << " x " << r.h;
    for (Integer bar : {SB_HORZ, SB_VERT}) {
      const TScrollBarState s = view_->GetScrollBarState(bar);
      EXPECT_TRUE(s.Shown) << r.w << " x " << r.h << ", bar " << bar;
      EXPECT_EQ(s.Enabled, (bar == SB_HORZ ? r.maxX : r.maxY) > 0) << r.w << " x " << r.h << ", bar " << bar;
    }
  }
}

// Laying out sets each bar to the full range, a page of the client size and
// the origin, both in bar units, and enables it again after a picture that
// fitted.
TEST_F(ViewTest, LayoutSetsTheBarsRangePageAndPosition) {
  view_->SetScrollBarsAlwaysVisible(true);
  Load(300, 200);
  ASSERT_FALSE(view_->GetScrollBarState(SB_HORZ).Enabled);
  Load(1000, 800);
  view_->SetViewXY(300, 200);
  view_->SetZoom(200);  // the origin and the scale change together
  ASSERT_NE(view_->GetViewX(), 300);
  struct Axis {
    Integer bar, client, origin;
    double scale;
  };
  for (const Axis& a : {Axis{SB_HORZ, view_->GetClientWidth(), view_->GetViewX(), view_->GetHScrollScale()},
                        Axis{SB_VERT, view_->GetClientHeight(), view_->GetViewY(), view_->GetVScrollScale()}}) {
    const TScrollBarState s = view_->GetScrollBarState(a.bar);
    EXPECT_EQ(s.Min, 0) << a.bar;
    EXPECT_EQ(s.Max, 65535) << a.bar;
    EXPECT_EQ(s.Page, static_cast<Integer>(a.client / a.scale)) << a.bar;
    EXPECT_EQ(s.Pos, static_cast<Integer>(a.origin / a.scale)) << a.bar;
    EXPECT_TRUE(s.Enabled) << a.bar;
  }
}

// Turning flat bars on gives both bars the full range at once, also while
// the picture needs none.
TEST_F(ViewTest, FlatBarsTakeTheFullRangeAtOnce) {
  Load(300, 200);
  view_->SetFlatScrollBars(true);
  for (Integer bar : {SB_HORZ, SB_VERT}) {
    EXPECT_EQ(view_->GetScrollBarState(bar).Min, 0) << bar;
    EXPECT_EQ(view_->GetScrollBarState(bar).Max, 65535) << bar;
  }
}

// Scrolling delays the zoom filter only away from 100 % on either axis.
TEST_F(ViewTest, ScrollingDelaysTheFilterOnlyAwayFromOneHundredPercent) {
  Load(1000, 800);
  view_->SetZoomFilter(rfFastLinear);
  view_->SetDelayZoomFilter(true);
  struct Row {
    double zoomX, zoomY;
    Integer countdown;
  };
  for (const Row& r : {Row{100, 100, 0}, Row{200, 200, 4}, Row{100, 200, 4}, Row{200, 100, 4}}) {
    view_->SetZoomX(r.zoomX);
    view_->SetZoomY(r.zoomY);
    while (view_->GetFilterCountdown() > 0) view_->FilterTick();
    view_->SetViewXY(view_->GetViewX() + 10, view_->GetViewY() + 10);
    EXPECT_EQ(view_->GetFilterCountdown(), r.countdown) << r.zoomX << " x " << r.zoomY;
  }
}

// Bottom on the vertical bar goes to the vertical largest origin, also with
// unequal zooms and a picture narrow enough to need no horizontal scrolling.
TEST_F(ViewTest, VerticalBottomReachesTheLargestOriginAtUnequalZooms) {
  Load(300, 800);
  view_->SetZoomY(150);
  Integer mx, my;
  view_->GetMaxViewXY(mx, my);
  ASSERT_EQ(mx, 0);
  ASSERT_GT(my, 0);
  view_->Perform(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  EXPECT_EQ(view_->GetViewY(), my);
}
