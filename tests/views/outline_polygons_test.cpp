// Animated polygons: the outline timer a new view starts, the box points
// make, break points, removing points, moves at the picture's edges, and
// where the lines, draw events and grips of a polygon land at zooms that
// differ across and down.
#include <gtest/gtest.h>

#include <vector>

#include "views/lkselection.h"
#include "interact_fixture.h"
#include "platform/timer.h"

namespace outline_polygons_test {

TColor ScreenColor(TLumerakView* V, Integer X, Integer Y) {
  const Byte* p = V->GetSurface()->ScanLine(Y) + X * 3;
  return RGB(p[2], p[1], p[0]);
}

// A new view starts the timer for its selection outline; a polygon added
// after the first does not start it again; deleting the last one stops it.
TEST(OutlinePolygons, TheTimerRunsFromTheFirstPolygonToTheLast) {
  TLumerakView view;
  TTimer* timer = view.GetOutlineTimer();
  EXPECT_TRUE(timer->GetEnabled());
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

// Moves of a box in a 200 x 100 picture: without cutting, a box that lies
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
  };
  const Row rows[] = {
      {"one column wide at the left edge, down", {0, 10, 1, 20}, 0, 5, false, {0, 15, 1, 25}, {0, 15}},
      {"one row high at the top edge, across", {10, 0, 20, 1}, 5, 0, false, {15, 0, 25, 1}, {15, 0}},
      {"empty at the right edge", {200, 10, 200, 20}, 0, 5, false, {200, 10, 200, 20}, {200, 10}},
      {"empty at the bottom edge", {10, 100, 20, 100}, 5, 0, false, {10, 100, 20, 100}, {10, 100}},
      {"across to x 150", {10, 20, 60, 50}, 140, 0, false, {150, 20, 200, 50}, {150, 20}},
      {"cut at the bottom", {10, 20, 60, 50}, 0, 70, true, {10, 90, 60, 100}, {10, 90}},
      {"cut at the right", {10, 20, 60, 50}, 170, 0, true, {180, 20, 200, 50}, {180, 20}},
  };
  for (const Row& r : rows) {
    TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, false, false);
    view_->AnimPolygonAddPtEx(p, r.box.Left, r.box.Top);
    view_->AnimPolygonAddPtEx(p, r.box.Right, r.box.Bottom);
    view_->AnimPolygonMove(p, r.dx, r.dy, 200, 100, r.cut);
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
  struct Event {
    Integer point, x, y;
    bool operator==(const Event&) const = default;
  };
  std::vector<Event> events;
  view_->OnDrawPolygon = [&](TObject*, Integer Polygon, Integer Point, TCanvas*, Integer X, Integer Y) {
    if (Polygon == 1) events.push_back(Event{Point, X, Y});
  };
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

}  // namespace outline_polygons_test
