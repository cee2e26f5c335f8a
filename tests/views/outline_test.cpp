// Animated polygons and the outline timer: dashes, phases, the adaptive
// period under an injected clock, and drawing only on the main thread.
#include <thread>

#include "interact_fixture.h"

namespace {

TColor ScreenColor(TLumerakView* V, Integer X, Integer Y) {
  const Byte* p = V->GetSurface()->ScanLine(Y) + X * 3;
  return RGB(p[2], p[1], p[0]);
}

}  // namespace

TEST_F(InteractTest, MaskBorderTimingStretchesTheTimerPeriod) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(20, 20, 120, 120, lkspReplace);
  view_->PaintNow();
  struct Row {
    Integer delay;
    DWORD drawMs;
    Cardinal interval;
  };
  // A delay of 0 neither sets the period nor stretches it.
  const Row rows[] = {{-20, 100, 500}, {-20, 10, 210}, {-50, 200, 400}, {300, 1000, 300}, {0, 100, 210}};
  for (const Row& r : rows) {
    view_->SetDelayTimer(r.delay);
    view_->GetOutlineTimer()->SetInterval(210);
    if (r.delay > 0) view_->SetDelayTimer(r.delay);
    DWORD now = 1000;
    bool start = true;
    view_->OutlineClock = [&] {
      const DWORD t = now;
      if (start) now += r.drawMs;
      start = !start;
      return t;
    };
    view_->AniPolyFunc(view_, false);
    EXPECT_EQ(view_->GetOutlineTimer()->GetInterval(), r.interval) << r.delay << " " << r.drawMs;
  }
}

TEST_F(InteractTest, PhasesMarchOnTimerTicksOnlyAndTheTimerStopsWithoutAnimation) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(20, 20, 120, 120, lkspReplace);
  TTimer* timer = view_->GetOutlineTimer();
  const TLKAnimPolygon* o = view_->GetSelectionOutline();
  const Integer phase = o->Phase, maskPhase = view_->GetMaskPhase();
  view_->AniPolyFunc(view_, false);
  EXPECT_EQ(o->Phase, phase);
  for (int i = 0; i < 12; ++i) timer->Timer();
  EXPECT_EQ(o->Phase, (phase + 12) % 10);
  EXPECT_EQ(view_->GetMaskPhase(), maskPhase + 12);  // never wrapped
  EXPECT_TRUE(timer->GetEnabled());

  view_->SetSelectionOptions({lksoSizeable, lksoMoveable});
  view_->AniPolyFunc(view_, false);
  EXPECT_FALSE(timer->GetEnabled());
}

TEST_F(InteractTest, RectangleOutlineDashesAndDrawEvents) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, true, false);
  for (TPoint q : {TPoint{10, 10}, TPoint{60, 10}, TPoint{60, 40}, TPoint{10, 40}})
    view_->AnimPolygonAddPtEx(p, q.X, q.Y);
  std::vector<Integer> points;
  view_->OnDrawPolygon = [&](TObject*, Integer Polygon, Integer Point, TCanvas*, Integer, Integer) {
    if (Polygon == 1) points.push_back(Point);
  };
  view_->PaintNow();
  EXPECT_EQ(points, (std::vector<Integer>{1, 2, 3, 0}));
  // Four pixels of each colour along the top edge, from phase 0 (the corner
  // itself is drawn again by the left edge).
  for (Integer x = 11; x < 26; ++x)
    EXPECT_EQ(ScreenColor(view_, x, 10), ((x - 10) % 8 < 4 ? clRed : clBlue)) << x;
}

TEST_F(InteractTest, RemovingPolygonsAndPoints) {
  const TPoint brk{LKSelBreak, LKSelBreak};
  struct Row {
    std::vector<TPoint> in;
    bool lastPolygon;
    std::vector<TPoint> out;
  };
  const Row rows[] = {
      {{{0, 0}, {10, 0}, {10, 10}, brk, {20, 20}, {30, 20}, {30, 30}}, true, {{0, 0}, {10, 0}, {10, 10}}},
      {{{0, 0}, {10, 0}, {10, 10}}, true, {}},
      {{{1, 1}, {2, 2}, brk, {3, 3}}, false, {{1, 1}, {2, 2}}},
  };
  for (const Row& r : rows) {
    TLKAnimPolygon* p = view_->AnimPolygonNew(clBlack, clWhite, false, false);
    for (const TPoint& q : r.in) q == brk ? view_->AnimPolygonAddBreak(p) : view_->AnimPolygonAddPtEx(p, q.X, q.Y);
    if (r.lastPolygon)
      view_->AnimPolygonRemoveLast(p);
    else
      view_->AnimPolygonRemoveLastPoint(p);
    EXPECT_EQ(p->Points, r.out);
    view_->AnimPolygonDel(p);
  }
}

TEST_F(InteractTest, OutlineNeverDrawsFromAnotherThread) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, true, false);
  for (TPoint q : {TPoint{10, 10}, TPoint{60, 10}, TPoint{60, 40}, TPoint{10, 40}})
    view_->AnimPolygonAddPtEx(p, q.X, q.Y);
  const TColor before = ScreenColor(view_, 10, 10);
  std::thread([&] { view_->AniPolyFunc(view_->GetOutlineTimer(), true); }).join();
  EXPECT_EQ(ScreenColor(view_, 10, 10), before);
  EXPECT_EQ(p->Phase, 0);
}

// The list operations on an application's polygon: points added with a
// repaint, hidden and shown, moved within the picture, cleared keeping the
// box; each drawing fires the draw event through DoOnDrawPolygon.
TEST_F(InteractTest, ApplicationPolygonsAddHideMoveAndClear) {
  Load(200, 200);
  TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, false, false);
  for (TPoint q : {TPoint{10, 10}, TPoint{60, 10}, TPoint{35, 40}}) view_->AnimPolygonAddPt(p, q.X, q.Y);
  EXPECT_EQ((TRect{p->X1, p->Y1, p->X2, p->Y2}), (TRect{10, 10, 60, 40}));
  EXPECT_EQ(ScreenColor(view_, 26, 10), clRed) << "AnimPolygonAddPt repaints with the polygon";
  std::vector<Integer> points;
  view_->OnDrawPolygon = [&](TObject*, Integer Polygon, Integer Point, TCanvas*, Integer, Integer) {
    if (Polygon == 1) points.push_back(Point);
  };
  view_->AnimPolygonEnabled(p, false);
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  EXPECT_NE(ScreenColor(view_, 26, 10), clRed) << "hidden";
  EXPECT_TRUE(points.empty());
  view_->AnimPolygonEnabled(p, true);
  EXPECT_EQ(points, (std::vector<Integer>{0, 1, 2})) << "shown: drawn at once";
  points.clear();
  view_->DoOnDrawPolygon(1, 5, nullptr, 0, 0);
  EXPECT_EQ(points, (std::vector<Integer>{5}));
  // Without cutting, a move stops at the picture's edge.
  view_->AnimPolygonMove(p, -30, 500, 200, 200, false);
  EXPECT_EQ(p->Points.front(), (TPoint{0, 170}));
  EXPECT_EQ((TRect{p->X1, p->Y1, p->X2, p->Y2}), (TRect{0, 170, 50, 200}));
  view_->AnimPolygonClear(p);
  EXPECT_EQ(p->Count(), 0);
  EXPECT_EQ((TRect{p->X1, p->Y1, p->X2, p->Y2}), (TRect{0, 170, 50, 200})) << "the box keeps its values";
  // The timer's handler advances the phase of an animated polygon.
  TLKAnimPolygon* a = view_->AnimPolygonNew(clRed, clBlue, true, false);
  view_->AnimPolygonAddPtEx(a, 5, 5);
  const Integer phase = a->Phase;
  view_->TimerEvent(view_->GetOutlineTimer());
  EXPECT_EQ(a->Phase, (phase + 1) % 10);
}

// A handler of OnDrawCanvas that covers the whole client area draws under
// the selection outline, animated or still: the outline is drawn after it.
TEST_F(InteractTest, TheOutlineIsDrawnOverWhatOnDrawCanvasPaints) {
  const TColor fill = RGB(0, 160, 0);
  view_->OnDrawCanvas = [&](TObject*, TCanvas* C, TRect R) {
    C->GetBrush()->SetStyle(bsSolid);
    C->GetBrush()->SetColor(fill);
    C->FillRect(R);
  };
  for (bool animated : {true, false}) {
    SCOPED_TRACE(animated ? "animated" : "still");
    view_->SetSelectionOptions(animated ? TLKSelectionOptions{lksoAnimated, lksoSizeable, lksoMoveable}
                                        : TLKSelectionOptions{lksoSizeable, lksoMoveable});
    Load(200, 200);
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(20, 20, 120, 120, lkspReplace);
    view_->PaintNow();
    // Everything not green is the outline (and its grips), on the border of
    // the 100 x 100 selection.
    Integer drawn = 0, onBorder = 0;
    for (Integer y = 0; y < view_->GetClientHeight(); ++y)
      for (Integer x = 0; x < view_->GetClientWidth(); ++x) {
        if (ScreenColor(view_, x, y) == fill) continue;
        ++drawn;
        if ((x == 20 || x == 119 || y == 20 || y == 119) && x >= 20 && x <= 119 && y >= 20 && y <= 119) ++onBorder;
      }
    EXPECT_GE(onBorder, 380) << drawn;
  }
}

// The mask's border is traced where the layer was last painted, per axis:
// for a small centred picture (placed further right than down, wider than
// high) and for a large one scrolled further across than down.
TEST_F(InteractTest, TheMaskBorderFollowsTheLayersPlacementPerAxis) {
  struct Row {
    const char* name;
    bool centred;
    TSize picture;
    TPoint scroll;
    TRect selection;   // in picture pixels
    TPoint topLeft;    // where the selection's top left corner shows
  };
  const Row rows[] = {
      {"small centred picture", true, {100, 50}, {0, 0}, {20, 10, 60, 40}, {0, 0}},
      {"large scrolled picture", false, {1000, 800}, {100, 30}, {150, 60, 250, 160}, {50, 30}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    view_->SetCenter(r.centred);
    Load(r.picture.cx, r.picture.cy);
    view_->SetViewXY(r.scroll.X, r.scroll.Y);
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(r.selection.Left, r.selection.Top, r.selection.Right, r.selection.Bottom, lkspReplace);
    while (view_->GetOutlineCountdown() > 0 || view_->GetFilterCountdown() > 0) view_->FilterTick();
    view_->MarkBackBufferDirty();
    view_->PaintNow();
    const TLKViewGeometry& g = view_->GetGeometry();
    const TPoint at = r.centred ? TPoint{g.OffX + r.selection.Left, g.OffY + r.selection.Top} : r.topLeft;
    ASSERT_NE(at.X, at.Y);
    auto dashed = [&](Integer X, Integer Y) {
      const TColor c = ScreenColor(view_, X, Y);
      return c == clBlack || c == clWhite;
    };
    // Each row a little below the corner has a dash within two pixels of
    // the left edge; each column right of it one near the top edge.
    for (Integer k = 4; k < 20; ++k) {
      bool left = false, top = false;
      for (Integer d = -2; d <= 2; ++d) {
        left = left || dashed(at.X + d, at.Y + k);
        top = top || dashed(at.X + k, at.Y + d);
      }
      EXPECT_TRUE(left) << "row " << at.Y + k;
      EXPECT_TRUE(top) << "column " << at.X + k;
    }
  }
}
