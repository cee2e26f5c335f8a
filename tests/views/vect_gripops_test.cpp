// The vector view's grip, move, resize and point-finding operations called
// one by one: grip squares, selection by a press, moving (angle points
// included), resizing with kept proportions, and the polyline point and
// segment searches on the drawn positions.
#include <gtest/gtest.h>

#include "views/vect_fixture.h"

namespace vect_gripops {

using VectGripOps = VectTest;

TEST_F(VectGripOps, GripSquareIsHalfOpen) {
  v_->GripSize = 4;
  struct Row {
    Integer x, y;
    bool in;
  } rows[] = {
      {100, 50, true},  {96, 46, true},   {103, 53, true},  // corners inside
      {95, 50, false},  {104, 50, false},                   // left and right just outside
      {100, 45, false}, {100, 54, false},                   // above and below
  };
  for (const Row& r : rows) EXPECT_EQ(v_->InGrip(100, 50, r.x, r.y), r.in) << r.x << "," << r.y;
  v_->GripSize = 1;
  EXPECT_TRUE(v_->InGrip(100, 50, 99, 49));
  EXPECT_FALSE(v_->InGrip(100, 50, 101, 50));
}

TEST_F(VectGripOps, PressSelection) {
  Load(300, 200);
  const Integer a = Add(lkkBOX, {20, 20, 60, 60});
  Add(lkkBOX, {100, 100, 140, 140});
  v_->SelectDistanceLimit = 5;
  auto selection = [&] {
    std::string s;
    for (Integer i = 0; i < v_->GetSelObjectCount(); ++i) s += v_->GetSelObjects(i) == a ? 'a' : 'b';
    return s;
  };
  // Plain press on an unselected object: it alone is selected.
  v_->MouseSelect({}, 30, 20, false);
  EXPECT_EQ(selection(), "a");
  // Shift adds, and Shift on a selected one takes it out.
  v_->MouseSelect(TShiftState{ssShift}, 110, 100, false);
  EXPECT_EQ(selection(), "ab");
  v_->MouseSelect(TShiftState{ssShift}, 30, 20, false);
  EXPECT_EQ(selection(), "b");
  v_->MouseSelect(TShiftState{ssShift}, 30, 20, false);
  EXPECT_EQ(selection(), "ba");
  // A press on a selected object defers when selecting on the press: the
  // group stays for a drag; the release then makes it the only one.
  v_->SelectOnMouseDown = true;
  v_->MouseSelect({}, 110, 100, true);
  EXPECT_EQ(selection(), "ba");
  v_->MouseSelect({}, 110, 100, false);
  EXPECT_EQ(selection(), "b");
  // Without deferring, the press itself decides.
  v_->MouseSelect(TShiftState{ssShift}, 30, 20, false);
  v_->SelectOnMouseDown = false;
  v_->MouseSelect({}, 30, 20, true);
  EXPECT_EQ(selection(), "a");
  // Empty space: the selection is emptied, unless Shift is held.
  v_->MouseSelect(TShiftState{ssShift}, 250, 20, false);
  EXPECT_EQ(selection(), "a");
  v_->MouseSelect({}, 250, 20, false);
  EXPECT_EQ(selection(), "");
}

// Each of a selected box's nine grips is found at its own place (corners
// that are not the first or second point included); an angle, or a box that
// may not be resized, turns every grip into the move grip 3.
TEST_F(VectGripOps, GripsByPlaceAndTheMoveGripOfFixedObjects) {
  Load(300, 200);
  const Integer box = Add(lkkBOX, {40, 30, 160, 110});
  Integer sx1, sy1, sx2, sy2;
  v_->ObjectClientRect(*v_->GetObj(box), sx1, sy1, sx2, sy2);
  const Integer mx = (sx1 + sx2) / 2, my = (sy1 + sy2) / 2;
  struct Place {
    Integer x, y, grip;
  };
  const Place places[] = {{sx1, sy1, 1}, {sx2, sy2, 2}, {mx, my, 3},  {sx2, sy1, 4}, {sx1, sy2, 5},
                          {sx1, my, 6},  {sx2, my, 7},  {mx, sy1, 8}, {mx, sy2, 9}};
  const auto gripAt = [&](const Place& P) {
    Integer grip = -1;
    const Integer found = v_->FindSelGrip(P.x, P.y, grip);
    return found == 0 ? grip : -found;
  };
  v_->AddSelObject(box);
  for (const Place& p : places) EXPECT_EQ(gripAt(p), p.grip) << p.x << "," << p.y;
  v_->GetObj(box)->Style.Exclude(lkvsSizeable);
  for (const Place& p : places) EXPECT_EQ(gripAt(p), 3) << "fixed box, grip " << p.grip;

  // An angle's box holds its three points; its corners are grips that move.
  v_->UnSelAllObjects();
  const Integer angle = Add(lkkANGLE, {40, 30, 160, 110});
  TLKVObject* o = v_->GetObj(angle);
  o->AnglePoints[0] = {40, 30};
  o->AnglePoints[1] = {40, 110};
  o->AnglePoints[2] = {160, 110};
  v_->AddSelObject(angle);
  for (const Place& p : {places[0], places[1], places[3], places[4]})
    EXPECT_EQ(gripAt(p), 3) << "angle, grip " << p.grip;
}

TEST_F(VectGripOps, TranslateMovesRectangleAndSetAnglePoints) {
  Load(300, 200);
  const Integer box = Add(lkkBOX, {20, 30, 60, 70});
  v_->TraslateObject(box, 5, -10);
  EXPECT_EQ(v_->GetObjRect(box), (TRect{25, 20, 65, 60}));
  // An angle with two of its three points set: only those two move.
  const Integer angle = Add(lkkANGLE, {10, 10, 50, 50});
  TLKVObject* o = v_->GetObj(angle);
  o->AnglePoints[0] = {10, 10};
  o->AnglePoints[1] = {40, 20};
  o->AnglePoints[2] = {LKAngleUnset, LKAngleUnset};
  v_->TraslateObject(angle, 3, 4);
  EXPECT_EQ(o->AnglePoints[0], (TPoint{13, 14}));
  EXPECT_EQ(o->AnglePoints[1], (TPoint{43, 24}));
  EXPECT_EQ(o->AnglePoints[2].X, LKAngleUnset);
  EXPECT_EQ(v_->GetObjRect(angle), (TRect{13, 14, 53, 54}));
}

TEST_F(VectGripOps, ChangeCoordinatesPerGripAndKeptProportions) {
  Load(300, 200);
  const Integer h = Add(lkkBOX, {0, 0, 0, 0});
  TLKVObject* o = v_->GetObj(h);
  struct Row {
    Integer grip, dx1, dy1, dx2, dy2;
    bool keep;
    TRect expected;
  } rows[] = {
      // Free: every delta lands on its own side.
      {2, 0, 0, 20, 10, false, {10, 10, 70, 60}},
      {1, -5, -5, 0, 0, false, {5, 5, 50, 50}},
      // Kept (drag started 40 x 40 at 1:1): the height follows the new width.
      {2, 0, 0, 20, 10, true, {10, 10, 70, 70}},   // Y2 = Y1 + 60
      {5, -10, 0, 0, 7, true, {0, 10, 50, 60}},    // Y2 = Y1 + 50
      {1, -10, -3, 0, 0, true, {0, 0, 50, 50}},    // Y1 = Y2 - 50
      {4, 0, 8, 10, 0, true, {10, 0, 60, 50}},     // Y1 = Y2 - 50
      {6, -10, 0, 0, 0, true, {0, 10, 50, 50}},    // side grips keep their result
      {9, 0, 0, 0, 15, true, {10, 10, 50, 65}},
  };
  for (const Row& r : rows) {
    o->X1 = 10, o->Y1 = 10, o->X2 = 50, o->Y2 = 50;
    o->DragRect = TRect{10, 10, 50, 50};
    v_->ChangeObjectCoor(h, r.dx1, r.dy1, r.dx2, r.dy2, r.keep, r.grip);
    EXPECT_EQ(v_->GetObjRect(h), r.expected) << "grip " << r.grip << (r.keep ? " kept" : "");
  }
  // A drag rectangle without width leaves the proportions alone.
  o->X1 = 10, o->Y1 = 10, o->X2 = 50, o->Y2 = 50;
  o->DragRect = TRect{10, 10, 10, 50};
  v_->ChangeObjectCoor(h, 0, 0, 20, 10, true, 2);
  EXPECT_EQ(v_->GetObjRect(h), (TRect{10, 10, 70, 60}));
}

TEST_F(VectGripOps, PolylinePointAndSegmentOnDrawnPositions) {
  Load(300, 200);
  const Integer h = Add(lkkPOLYLINE, {0, 0, 0, 0});
  v_->SetObjPolylinePoints(h, {{10, 10}, {100, 10}, {100, 100}});
  // Nothing selected: neither search looks at the polyline.
  v_->PaintNow();
  EXPECT_EQ(v_->FindPolylinePoint(10, 10), -1);
  EXPECT_EQ(v_->FindPolylineIntraPoint(50, 10), -1);
  v_->AddSelObject(h);
  v_->PaintNow();
  struct Row {
    Integer x, y, point, segment;
  } rows[] = {
      {10, 10, 0, 0},    {13, 13, 0, -1},  {14, 10, -1, 0},  // 3 pixels both ways, inclusive
      {103, 97, 2, -1},  {50, 11, -1, 0},  {50, 12, -1, -1},  // a segment within 1.5 pixels
      {101, 50, -1, 1},  {55, 55, -1, -1},                   // open: no closing segment
  };
  for (const Row& r : rows) {
    EXPECT_EQ(v_->FindPolylinePoint(r.x, r.y), r.point) << r.x << "," << r.y;
    EXPECT_EQ(v_->FindPolylineIntraPoint(r.x, r.y), r.segment) << r.x << "," << r.y;
  }
  // Closed, the segment from the last point back to the first counts.
  v_->GetObj(h)->PolylineClosed = true;
  v_->PaintNow();
  EXPECT_EQ(v_->FindPolylineIntraPoint(55, 55), 2);
  // Two objects selected: no point editing.
  const Integer other = Add(lkkBOX, {200, 150, 220, 170});
  v_->AddSelObject(other);
  EXPECT_EQ(v_->FindPolylinePoint(10, 10), -1);
  EXPECT_EQ(v_->FindPolylineIntraPoint(55, 55), -1);
}

}  // namespace vect_gripops
