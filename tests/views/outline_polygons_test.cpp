// Animated polygons: the outline timer a new view starts, the box points
// make, break points, removing points, moves at the picture's edges, and
// where the lines, draw events and grips of a polygon land at zooms that
// differ across and down.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "views/lkselection.h"
#include "interact_fixture.h"
#include "platform/timer.h"

namespace outline_polygons_test {

TColor ScreenColor(TLumerakView* V, Integer X, Integer Y) {
  const Byte* p = V->GetSurface()->ScanLine(Y) + X * 3;
  return RGB(p[2], p[1], p[0]);
}

// A draw event of one polygon: the point number and where it was told.
struct Event {
  Integer point, x, y;
  bool operator==(const Event&) const = default;
};

// Collects into Events the draw events of the polygon numbered Polygon.
void RecordEvents(TLumerakView* V, Integer Polygon, std::vector<Event>& Events) {
  V->OnDrawPolygon = [Polygon, &Events](TObject*, Integer P, Integer Point, TCanvas*, Integer X, Integer Y) {
    if (P == Polygon) Events.push_back(Event{Point, X, Y});
  };
}

// A new view starts the timer for its selection outline; a polygon added
// after the first does not start it again; deleting the last one stops it.
TEST(OutlinePolygons, TheTimerRunsFromTheFirstPolygonToTheLast) {
  TLumerakView view;
  TTimer* timer = view.GetOutlineTimer();
  EXPECT_TRUE(timer->GetEnabled());
  EXPECT_EQ(timer->GetInterval(), 210u);
  EXPECT_EQ(view.GetDelayTimer(), -20);
  // A delay of 0 sets no period; any positive one does.
  view.SetDelayTimer(0);
  EXPECT_EQ(timer->GetInterval(), 210u);
  view.SetDelayTimer(1);
  EXPECT_EQ(timer->GetInterval(), 1u);
  timer->SetEnabled(false);
  TLKAnimPolygon* p = view.AnimPolygonNew(clRed, clBlue, true, false);
  EXPECT_FALSE(timer->GetEnabled());
  view.AnimPolygonDel(nullptr);
  view.AnimPolygonDel(p);
  timer->SetEnabled(true);
  view.AnimPolygonDel(view.GetSelectionOutline());
  EXPECT_FALSE(timer->GetEnabled());
}

// The box of the points (right and bottom exclusive): the ordered box of
// the first two, then grown by every later point.
TEST_F(InteractTest, APolygonsBoxFollowsItsPoints) {
  TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, false, false);
  struct Step {
    TPoint add;
    TRect box;
  };
  const Step steps[] = {{{10, 50}, {0, 0, 0, 0}},
                        {{60, 20}, {10, 20, 60, 50}},
                        {{35, 10}, {10, 10, 60, 50}},
                        {{70, 60}, {10, 10, 70, 60}},
                        {{5, 55}, {5, 10, 70, 60}}};
  for (const Step& s : steps) {
    view_->AnimPolygonAddPtEx(p, s.add.X, s.add.Y);
    EXPECT_EQ((TRect{p->X1, p->Y1, p->X2, p->Y2}), s.box) << s.add;
  }
  view_->AnimPolygonDel(p);
}

// Break points are never doubled, also at the start; removing the last
// point also removes the break points it leaves last; removing the last
// polygon cuts at the last break point.
TEST_F(InteractTest, BreakPointsAndRemovals) {
  const TPoint brk{LKSelBreak, LKSelBreak};
  TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, false, false);
  view_->AnimPolygonAddBreak(p);
  view_->AnimPolygonAddBreak(p);
  EXPECT_EQ(p->Points, (std::vector<TPoint>{brk}));
  view_->AnimPolygonAddPtEx(p, 3, 4);
  view_->AnimPolygonRemoveLastPoint(p);
  EXPECT_TRUE(p->Points.empty());
  view_->AnimPolygonAddPtEx(p, 3, 4);
  view_->AnimPolygonRemoveLastPoint(p);
  EXPECT_TRUE(p->Points.empty());
  for (const TPoint q : {TPoint{1, 1}, TPoint{2, 2}, TPoint{3, 3}}) view_->AnimPolygonAddPtEx(p, q.X, q.Y);
  view_->AnimPolygonAddBreak(p);
  view_->AnimPolygonRemoveLast(p);
  EXPECT_EQ(p->Points, (std::vector<TPoint>{{1, 1}, {2, 2}, {3, 3}}));
  view_->AnimPolygonDel(p);
}

// Moves of a box in a 200 x 100 picture (and one of no pixels): without cutting, a box that lies
// in no row or column of the picture stays; with cutting, the box and the
// points are clamped each to their own axis.
TEST_F(InteractTest, PolygonMovesAtThePicturesEdges) {
  struct Row {
    const char* name;
    TRect box;
    Integer dx, dy;
    bool cut;
    TRect moved;
    TPoint first;  // the first point, from the box's top left corner
    Integer w = 200, h = 100;  // the picture
  };
  const Row rows[] = {
      {"one column wide at the left edge, down", {0, 10, 1, 20}, 0, 5, false, {0, 15, 1, 25}, {0, 15}},
      {"one row high at the top edge, across", {10, 0, 20, 1}, 5, 0, false, {15, 0, 25, 1}, {15, 0}},
      {"empty at the right edge", {200, 10, 200, 20}, 0, 5, false, {200, 10, 200, 20}, {200, 10}},
      {"empty at the bottom edge", {10, 100, 20, 100}, 5, 0, false, {10, 100, 20, 100}, {10, 100}},
      {"across to x 150", {10, 20, 60, 50}, 140, 0, false, {150, 20, 200, 50}, {150, 20}},
      {"cut at the bottom", {10, 20, 60, 50}, 0, 70, true, {10, 90, 60, 100}, {10, 90}},
      {"cut at the right", {10, 20, 60, 50}, 170, 0, true, {180, 20, 200, 50}, {180, 20}},
      {"empty at the left edge", {0, 10, 0, 20}, 0, 5, false, {0, 10, 0, 20}, {0, 10}},
      {"empty at the top edge", {10, 0, 20, 0}, 5, 0, false, {10, 0, 20, 0}, {10, 0}},
      // With cutting, a box that would lie wholly beyond one side (its near
      // edge on the far side's line) is stopped there; one that still keeps
      // a column or row is cut.
      {"cut onto the right side's line", {10, 20, 60, 50}, 190, 0, true, {150, 20, 200, 50}, {150, 20}},
      {"cut onto the bottom side's line", {10, 20, 60, 50}, 0, 80, true, {10, 70, 60, 100}, {10, 70}},
      {"cut onto the left side's line", {10, 20, 60, 50}, -60, 0, true, {0, 20, 50, 50}, {0, 20}},
      {"cut onto the top side's line", {10, 20, 60, 50}, 0, -50, true, {10, 0, 60, 30}, {10, 0}},
      {"cut to one column at the left", {10, 20, 60, 50}, -59, 0, true, {0, 20, 1, 50}, {0, 20}},
      {"cut to one row at the top", {10, 20, 60, 50}, 0, -49, true, {10, 0, 60, 1}, {10, 0}},
      // A picture of no pixels holds everything at its origin.
      {"cut on a picture of no pixels", {10, 10, 30, 20}, -15, -15, true, {0, 0, 0, 0}, {0, 0}, 0, 0},
  };
  for (const Row& r : rows) {
    TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, false, false);
    view_->AnimPolygonAddPtEx(p, r.box.Left, r.box.Top);
    view_->AnimPolygonAddPtEx(p, r.box.Right, r.box.Bottom);
    view_->AnimPolygonMove(p, r.dx, r.dy, r.w, r.h, r.cut);
    EXPECT_EQ((TRect{p->X1, p->Y1, p->X2, p->Y2}), r.moved) << r.name;
    EXPECT_EQ(p->Points.front(), r.first) << r.name;
    EXPECT_EQ(p->Points.back(), (TPoint{r.moved.Right, r.moved.Bottom})) << r.name;
    view_->AnimPolygonDel(p);
  }
}

// At 200 % across and 300 % down: a rectangle's draw events come at its
// corners (the far ones one pixel in), its grips sit at the corners and
// the sides' middles in the grip style's colours; another shape's events
// come at its points and its closing line returns to its first point.
TEST_F(InteractTest, PolygonLinesEventsAndGripsAtUnequalZooms) {
  Load(200, 100);
  view_->SetZoomX(200);
  view_->SetZoomY(300);
  view_->SetSelectionBase(lksbBitmap);
  view_->SetSelectionGripStyle(clRed, clBlue, bsSolid, 3, true);
  view_->PaintNow();
  ASSERT_EQ(view_->GetGeometry().OffX, 0);
  std::vector<Event> events;
  RecordEvents(view_, 1, events);
  TLKAnimPolygon* p = view_->AnimPolygonNew(clLime, clYellow, false, true);
  for (const TPoint q : {TPoint{10, 20}, TPoint{60, 20}, TPoint{60, 50}, TPoint{10, 50}})
    view_->AnimPolygonAddPtEx(p, q.X, q.Y);
  view_->PaintNow();
  EXPECT_EQ(events, (std::vector<Event>{{1, 119, 60}, {2, 119, 149}, {3, 20, 149}, {0, 20, 60}}));
  // Corners (20, 60), (120, 60), (120, 150), (20, 150); middles at x 70
  // and y 105. Each grip: red outline from x - 3, blue inside.
  for (const TPoint c : {TPoint{20, 60}, TPoint{120, 60}, TPoint{120, 150}, TPoint{20, 150}, TPoint{70, 60},
                         TPoint{20, 105}, TPoint{120, 105}, TPoint{70, 150}}) {
    EXPECT_EQ(ScreenColor(view_, c.X + 1, c.Y + 1), clBlue) << c;
    EXPECT_EQ(ScreenColor(view_, c.X - 3, c.Y + 1), clRed) << c;
  }
  view_->AnimPolygonDel(p);

  // Not a rectangle: five points, the last line closing back up the left.
  events.clear();
  p = view_->AnimPolygonNew(clLime, clLime, false, false);
  for (const TPoint q : {TPoint{10, 20}, TPoint{60, 20}, TPoint{60, 50}, TPoint{30, 50}, TPoint{10, 50}})
    view_->AnimPolygonAddPtEx(p, q.X, q.Y);
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  EXPECT_EQ(events, (std::vector<Event>{{0, 20, 60}, {1, 120, 60}, {2, 120, 150}, {3, 60, 150}, {4, 20, 150}}));
  EXPECT_EQ(ScreenColor(view_, 20, 100), clLime);
  view_->AnimPolygonDel(p);
  view_->OnDrawPolygon = nullptr;
}

// A new polygon holds the colours and flags it was made with, is shown,
// has no points, phase 0 and an empty box.
TEST_F(InteractTest, ANewPolygonTakesItsColoursAndFlags) {
  for (const bool animated : {false, true})
    for (const bool sizeable : {false, true}) {
      TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, animated, sizeable);
      EXPECT_EQ(p->Color1, clRed);
      EXPECT_EQ(p->Color2, clBlue);
      EXPECT_EQ(p->Animated, animated);
      EXPECT_EQ(p->Sizeable, sizeable);
      EXPECT_TRUE(p->Shown);
      EXPECT_EQ(p->Phase, 0);
      EXPECT_TRUE(p->Points.empty());
      EXPECT_EQ((TRect{p->X1, p->Y1, p->X2, p->Y2}), (TRect{0, 0, 0, 0}));
      view_->AnimPolygonDel(p);
    }
}

// The list operations that change what is drawn repaint the view, unless
// painting is locked; removing from an empty polygon and deleting nil or a
// polygon of no list repaint nothing.
TEST_F(InteractTest, PolygonOperationsRepaintUnlessPaintingIsLocked) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  const TPoint brk{LKSelBreak, LKSelBreak};
  const std::vector<TPoint> triangle{{10, 40}, {35, 10}, {60, 40}};
  TLKAnimPolygon foreign;
  struct Row {
    const char* name;
    std::vector<TPoint> points;
    std::function<void(TLKAnimPolygon*)> op;
    bool repaints, deletes;
  };
  const Row rows[] = {
      {"add a point", {{10, 10}, {60, 10}}, [&](TLKAnimPolygon* p) { view_->AnimPolygonAddPt(p, 35, 40); }, true,
       false},
      {"clear", triangle, [&](TLKAnimPolygon* p) { view_->AnimPolygonClear(p); }, true, false},
      {"remove the last of two polygons",
       {{10, 40}, {35, 10}, {60, 40}, brk, {100, 100}, {150, 110}, {120, 140}},
       [&](TLKAnimPolygon* p) { view_->AnimPolygonRemoveLast(p); }, true, false},
      {"remove the only polygon", triangle, [&](TLKAnimPolygon* p) { view_->AnimPolygonRemoveLast(p); }, true,
       false},
      {"remove from an empty polygon", {}, [&](TLKAnimPolygon* p) { view_->AnimPolygonRemoveLast(p); }, false,
       false},
      {"move", triangle, [&](TLKAnimPolygon* p) { view_->AnimPolygonMove(p, 5, 5, 200, 200, false); }, true, false},
      {"delete", triangle, [&](TLKAnimPolygon* p) { view_->AnimPolygonDel(p); }, true, true},
      {"delete nil", triangle, [&](TLKAnimPolygon*) { view_->AnimPolygonDel(nullptr); }, false, false},
      {"delete a polygon of no list", triangle, [&](TLKAnimPolygon*) { view_->AnimPolygonDel(&foreign); }, false,
       false},
      {"hide the selection, repainting", triangle, [&](TLKAnimPolygon*) { view_->HideSelectionEx(true); }, true,
       false},
      {"hide the selection only", triangle, [&](TLKAnimPolygon*) { view_->HideSelectionEx(false); }, false, false},
  };
  for (const Row& r : rows)
    for (const bool locked : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (locked ? ", locked" : ""));
      TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, false, false);
      for (const TPoint& q : r.points) q == brk ? view_->AnimPolygonAddBreak(p) : view_->AnimPolygonAddPtEx(p, q.X, q.Y);
      view_->PaintNow();
      ASSERT_FALSE(view_->GetBackBufferDirty());
      const Integer renders = view_->GetRenderCount();
      if (locked) view_->LockPaint();
      r.op(p);
      const bool repainted = view_->GetBackBufferDirty() || view_->GetRenderCount() != renders;
      if (locked) view_->NPUnLockPaint();
      EXPECT_EQ(repainted, r.repaints && !locked);
      EXPECT_EQ(view_->GetPaintLock(), 0);
      if (!r.deletes) view_->AnimPolygonDel(p);
    }
}

// What a drawing call draws and what it lets march: nothing of either with
// the selection hidden; with a clip of no pixels at all (not one merely
// zero wide or high), painting locked, or a timer tick on a locked canvas
// nothing is drawn but the phase marches; a call from a paint draws on a
// locked canvas.
TEST_F(InteractTest, WhenADrawingCallDrawsAndMarches) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, true, false);
  for (TPoint q : {TPoint{10, 40}, TPoint{35, 10}, TPoint{60, 40}}) view_->AnimPolygonAddPtEx(p, q.X, q.Y);
  Integer drawn = 0;
  view_->OnDrawPolygon = [&](TObject*, Integer Polygon, Integer, TCanvas*, Integer, Integer) {
    if (Polygon == 1) ++drawn;
  };
  TCanvas* C = view_->GetCanvas();
  TTimer* timer = view_->GetOutlineTimer();
  auto nothing = [] {};
  enum TCall { Tick, FromPaint, Show, Enable };
  struct Row {
    const char* name;
    std::function<void()> set, undo;
    TCall call;
    bool draws, marches;
  };
  const Row rows[] = {
      {"a timer tick", nothing, nothing, Tick, true, true},
      {"a call from a paint", nothing, nothing, FromPaint, true, false},
      {"selection hidden", [&] { view_->SetVisibleSelection(false); }, [&] { view_->SetVisibleSelection(true); },
       Tick, false, false},
      {"clip of no pixels", [&] { C->SetClipRect(TRect{0, 0, 0, 0}); }, [&] { C->ResetClipRect(); }, Tick, false,
       true},
      {"clip zero wide", [&] { C->SetClipRect(TRect{0, 0, 0, 50}); }, [&] { C->ResetClipRect(); }, Tick, true, true},
      {"clip zero high", [&] { C->SetClipRect(TRect{0, 0, 50, 0}); }, [&] { C->ResetClipRect(); }, Tick, true, true},
      {"painting locked", [&] { view_->LockPaint(); }, [&] { view_->NPUnLockPaint(); }, Tick, false, true},
      {"canvas locked, a timer tick", [&] { C->Lock(); }, [&] { C->Unlock(); }, Tick, false, true},
      {"canvas locked, a call from a paint", [&] { C->Lock(); }, [&] { C->Unlock(); }, FromPaint, true, false},
      {"canvas locked, the selection shown", [&] { C->Lock(); }, [&] { C->Unlock(); }, Show, true, false},
      {"canvas locked, a polygon enabled", [&] { C->Lock(); }, [&] { C->Unlock(); }, Enable, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.set();
    drawn = 0;
    const Integer phase = p->Phase;
    switch (r.call) {
      case Tick: timer->Timer(); break;
      case FromPaint: view_->AniPolyFunc(view_, false); break;
      case Show: view_->ShowSelectionEx(true); break;
      case Enable: view_->AnimPolygonEnabled(p, true); break;
    }
    const bool wasDrawn = drawn > 0;
    const Integer phaseAfter = p->Phase;
    r.undo();
    EXPECT_EQ(wasDrawn, r.draws);
    EXPECT_EQ(phaseAfter, r.marches ? (phase + 1) % 10 : phase);
  }
  view_->OnDrawPolygon = nullptr;
  view_->AnimPolygonDel(p);
}

// After a zoom the mask border waits two timer ticks, then the third draws
// it; a paint between the ticks neither draws it nor counts.
TEST_F(InteractTest, TheMaskBorderWaitsTwoTicksAfterAZoom) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(20, 20, 120, 120, lkspReplace);
  view_->PaintNow();
  Integer clockReads = 0;
  view_->OutlineClock = [&] { return static_cast<DWORD>(++clockReads); };
  view_->SetZoom(200);
  view_->PaintNow();
  EXPECT_EQ(clockReads, 0) << "the paint right after the zoom";
  TTimer* timer = view_->GetOutlineTimer();
  timer->Timer();
  view_->PaintNow();
  EXPECT_EQ(clockReads, 0) << "after one tick";
  timer->Timer();
  EXPECT_EQ(clockReads, 0) << "after two ticks";
  timer->Timer();
  EXPECT_EQ(clockReads, 2) << "the third tick draws (timed: two clock reads)";
}

// The events and lines of shapes at 100 %: a rectangle drawn from a
// vertical edge takes its corners from points 0 and 2 alike; break points
// close each polygon on its own start and join nothing across; a lone
// point and a trailing break point; while a polygon is being drawn with
// the mouse no closing line is drawn.
TEST_F(InteractTest, PolygonLinesEventsPerShape) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  const TPoint brk{LKSelBreak, LKSelBreak};
  std::vector<Event> events;
  RecordEvents(view_, 1, events);
  struct Row {
    const char* name;
    std::vector<TPoint> points;
    bool mouseDrawing;
    std::vector<Event> events;
    std::vector<TPoint> drawn, notDrawn;
  };
  const Row rows[] = {
      {"rectangle from a vertical edge",
       {{10, 20}, {10, 50}, {60, 50}, {60, 20}},
       false,
       {{1, 59, 20}, {2, 59, 49}, {3, 10, 49}, {0, 10, 20}},
       {{30, 20}, {59, 30}, {30, 49}, {10, 30}},
       {{60, 30}, {30, 50}}},
      {"two triangles split by a break point",
       {{10, 40}, {35, 10}, {60, 40}, brk, {100, 100}, {150, 110}, {120, 140}},
       false,
       {{0, 10, 40}, {1, 35, 10}, {2, 60, 40}, {4, 100, 100}, {5, 150, 110}, {6, 120, 140}},
       {{20, 40}, {50, 40}, {110, 120}, {125, 105}},
       {{80, 70}, {120, 110}, {80, 40}}},
      {"a trailing break point",
       {{10, 40}, {35, 10}, {60, 40}, brk},
       false,
       {{0, 10, 40}, {1, 35, 10}, {2, 60, 40}},
       {{20, 40}},
       {}},
      // A line from a point to itself plots nothing: only the event tells.
      {"a lone point", {{50, 50}}, false, {{0, 50, 50}}, {}, {}},
      {"while the mouse draws a polygon",
       {{10, 40}, {35, 10}, {60, 40}},
       true,
       {{0, 10, 40}, {1, 35, 10}},
       {},
       {{20, 40}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.mouseDrawing) {
      view_->SetMouseInteract({miSelectPolygon});
      Drag({{150, 20}});
      ASSERT_TRUE(view_->GetPolygonDrawing());
    }
    TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, false, false);
    for (const TPoint& q : r.points) q == brk ? view_->AnimPolygonAddBreak(p) : view_->AnimPolygonAddPtEx(p, q.X, q.Y);
    events.clear();
    view_->MarkBackBufferDirty();
    view_->PaintNow();
    EXPECT_EQ(events, r.events);
    for (const TPoint& q : r.drawn) {
      const TColor c = ScreenColor(view_, q.X, q.Y);
      EXPECT_TRUE(c == clRed || c == clBlue) << q;
    }
    for (const TPoint& q : r.notDrawn) {
      const TColor c = ScreenColor(view_, q.X, q.Y);
      EXPECT_FALSE(c == clRed || c == clBlue) << q;
    }
    view_->AnimPolygonDel(p);
    if (r.mouseDrawing) {
      view_->DeSelect();
      EXPECT_FALSE(view_->GetPolygonDrawing());
      view_->SetMouseInteract({miSelect});
    }
  }
  view_->OnDrawPolygon = nullptr;
}

// A rectangle's dashes: the selection outline starts every side afresh, an
// application polygon carries the dash counter round the corners. The top
// side runs from x 10 to 58 (49 pixels), so the right side starts at count
// 0 or 1.
TEST_F(InteractTest, OnlyTheSelectionOutlineStartsEachSideAfresh) {
  struct Row {
    const char* name;
    bool selection;
    Integer start;
  };
  for (const Row& r : {Row{"selection outline", true, 0}, Row{"application polygon", false, 1}}) {
    SCOPED_TRACE(r.name);
    Load(200, 200);
    view_->SetSelectionBase(lksbBitmap);
    view_->SetSelColor1(clRed);
    view_->SetSelColor2(clBlue);
    TLKAnimPolygon* p = nullptr;
    if (r.selection) {
      // Points without EndSelect: no mask yet, so the outline's lines show.
      for (TPoint q : {TPoint{10, 10}, TPoint{60, 10}, TPoint{60, 40}, TPoint{10, 40}}) view_->AddSelPoint(q.X, q.Y);
      ASSERT_TRUE(view_->GetSelectionMask()->IsEmpty());
    } else {
      p = view_->AnimPolygonNew(clRed, clBlue, false, false);
      for (TPoint q : {TPoint{10, 10}, TPoint{60, 10}, TPoint{60, 40}, TPoint{10, 40}})
        view_->AnimPolygonAddPtEx(p, q.X, q.Y);
    }
    view_->MarkBackBufferDirty();
    view_->PaintNow();
    for (Integer k = 1; k < 12; ++k)
      EXPECT_EQ(ScreenColor(view_, 59, 10 + k), ((r.start + k) % 8 < 4 ? clRed : clBlue)) << k;
    if (p != nullptr) view_->AnimPolygonDel(p);
    view_->DeSelect();
  }
}

}  // namespace outline_polygons_test
