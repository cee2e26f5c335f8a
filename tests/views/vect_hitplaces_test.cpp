// Hit testing where client and picture positions part ways: a zoomed and
// scrolled view (only the visible part of the picture is searched), a
// centred picture (grips only for objects over it), and the distances,
// rectangles and interaction switches the searches rest on.
#include <gtest/gtest.h>

#include "views/vect_fixture.h"

namespace vect_hitplaces_test {

using VectHitPlaces = VectTest;
using Vt = TLKMouseInteractVt;

Integer AddFilled(TTestVect* V, TRect R) {
  const Integer h = V->AddVObject(VectRecord(lkkBOX, R));
  V->SetObjBrushStyle(h, bsSolid);
  return h;
}

TEST_F(VectHitPlaces, AZoomedScrolledViewSearchesOnlyWhatShows) {
  Load(400, 300);
  v_->SetZoom(200);
  v_->SetViewXY(60, 40);
  const TLKViewGeometry& g = v_->GetGeometry();
  ASSERT_EQ(g.ViewX, 60);
  ASSERT_EQ(g.ViewY, 40);
  // The visible part in picture pixels: x from 30, y from 20.
  const Integer right = Integer((g.ViewX + g.VW) * g.ix), bottom = Integer((g.ViewY + g.VH) * g.iy);
  ASSERT_GT(right, 120);
  ASSERT_GT(bottom, 90);
  const Integer edge = AddFilled(v_, {32, 24, 36, 28});                       // just inside the top left
  AddFilled(v_, {22, 60, 28, 66});                                            // left of the visible part
  AddFilled(v_, {60, 12, 64, 18});                                            // above it
  const Integer nearRight = AddFilled(v_, {right - 6, 50, right - 2, 54});    // just inside the right
  AddFilled(v_, {right + 4, 50, right + 8, 54});                              // right of it
  const Integer nearBottom = AddFilled(v_, {100, bottom - 6, 104, bottom - 2});
  AddFilled(v_, {100, bottom + 4, 104, bottom + 8});                          // below it
  struct Case {
    Integer X, Y, Found;
  };
  const Case cases[] = {
      {25, 63, edge},  {62, 15, edge},  {right + 6, 52, nearRight}, {102, bottom + 6, nearBottom},
  };
  double d;
  for (const Case& c : cases) EXPECT_EQ(v_->FindNearObj(c.X, c.Y, true, d), c.Found) << c.X << "," << c.Y;

  // A client position goes through the zoom and the scroll, and an
  // unselectable object is found only when asked for any.
  const Integer fixed = AddFilled(v_, {80, 40, 90, 46});
  v_->GetObj(fixed)->Style.Exclude(lkvsSelectable);
  const Integer cx = v_->XBmp2Scr(88), cy = v_->YBmp2Scr(43);
  ASSERT_LT(v_->YScr2Bmp(cx), 80);  // read on the wrong axis, the point misses the box
  EXPECT_EQ(v_->FindObjectAt(cx, cy, d), fixed);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(v_->FindNearObj(88, 43, false, d), fixed);
  EXPECT_NE(v_->FindNearObj(88, 43, true, d), fixed);
  EXPECT_EQ(v_->FindObjectAt(v_->XBmp2Scr(34), v_->YBmp2Scr(26), d), edge);

  // The distance limit is in client pixels: 4 of them are 2 picture
  // pixels at 200 %; a limit of 0 takes only a point on an object.
  v_->SelectDistanceLimit = 4;
  EXPECT_EQ(v_->FindNearObj(34, 31, true, d), LKVAll);  // 3 below the edge box
  EXPECT_EQ(v_->FindNearObj(34, 30, true, d), edge);
  v_->SelectDistanceLimit = 0;
  EXPECT_EQ(v_->FindNearObj(34, 29, true, d), LKVAll);
  EXPECT_EQ(v_->FindNearObj(34, 28, true, d), edge);
}

class VectCentredHits : public VectCentredTest {
 protected:
  Integer GripAt(Integer X, Integer Y) {
    Integer grip = -1;
    return v_->FindSelGrip(X, Y, grip) == LKVNone ? 0 : grip;
  }
};

TEST_F(VectCentredHits, GripsOnlyForObjectsOverThePicture) {
  const TLKViewGeometry& g = v_->GetGeometry();
  // Rectangles in picture pixels; the client rectangle of each is tested
  // against the picture's (OffX, OffY, OffX + VW, OffY + VH).
  const Integer gap = g.OffX - g.OffY;  // room between the two offsets
  struct Case {
    TRect R;
    bool Grips;
  };
  const Case cases[] = {
      {{-gap + 5, 10, -5, 20}, false},                   // left of the picture, right of OffY
      {{10, -gap + 5, 30, 20}, true},                    // reaches down into the picture
      {{g.VW - gap + 5, 10, g.VW - 5, 20}, true},        // inside, near the right edge
      {{10, g.VH + 5, 30, g.VH + gap - 5}, false},       // below the picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.R.Left << "," << c.R.Top << "," << c.R.Right << "," << c.R.Bottom);
    v_->UnSelAllObjects();
    const Integer h = Add(lkkBOX, c.R);
    v_->AddSelObject(h);
    Integer sx1, sy1, sx2, sy2;
    v_->ObjectClientRect(*v_->GetObj(h), sx1, sy1, sx2, sy2);
    EXPECT_EQ(GripAt(sx1, sy1), c.Grips ? 1 : 0);
    v_->RemoveObject(h);
  }
}

TEST_F(VectCentredHits, MoveGripOnTheOutlineAndAtTheCentre) {
  // A hollow box: its outline moves it (within a picture pixel), and so
  // does the centre square, whose half-open edges fix the centre exactly.
  for (const TRect& r : {TRect{10, 5, 50, 45}, TRect{10, 5, 51, 44}}) {
    SCOPED_TRACE(r.Right);
    v_->UnSelAllObjects();
    const Integer h = Add(lkkBOX, r);
    v_->AddSelObject(h);
    Integer sx1, sy1, sx2, sy2;
    v_->ObjectClientRect(*v_->GetObj(h), sx1, sy1, sx2, sy2);
    const Integer cx = sx1 + (sx2 - sx1 + 1) / 2, cy = sy1 + (sy2 - sy1 + 1) / 2, s = v_->GripSize;
    EXPECT_EQ(GripAt(v_->XBmp2Scr(10), v_->YBmp2Scr(12)), 3);  // on the left side
    EXPECT_EQ(GripAt(v_->XBmp2Scr(11), v_->YBmp2Scr(12)), 0);  // a pixel inside: d = 1
    for (const TPoint& p : {TPoint{cx - s, cy}, TPoint{cx + s - 1, cy}, TPoint{cx, cy - s}, TPoint{cx, cy + s - 1}})
      EXPECT_EQ(GripAt(p.X, p.Y), 3) << p.X - cx << "," << p.Y - cy;
    for (const TPoint& p : {TPoint{cx - s - 1, cy}, TPoint{cx + s, cy}, TPoint{cx, cy - s - 1}, TPoint{cx, cy + s}})
      EXPECT_EQ(GripAt(p.X, p.Y), 0) << p.X - cx << "," << p.Y - cy;
    v_->RemoveObject(h);
  }
  // Where the squares of a narrow box overlap, the first place in the
  // order 4 .. 9 wins: the top right corner before the top middle.
  v_->UnSelAllObjects();
  const Integer thin = Add(lkkBOX, {10, 10, 13, 40});
  v_->AddSelObject(thin);
  Integer sx1, sy1, sx2, sy2;
  v_->ObjectClientRect(*v_->GetObj(thin), sx1, sy1, sx2, sy2);
  EXPECT_EQ(GripAt(sx2, sy1), 4);
  EXPECT_EQ(GripAt((sx1 + sx2) / 2 + 1, sy1), 4);
}

TEST_F(VectCentredHits, HoveringAGripShowsItsSizingCursor) {
  // A view with an owner takes the hover cursors (one without keeps its own).
  TComponent owner(nullptr);
  delete v_;
  v_ = new TTestVect(&owner);
  v_->SetParentWindow(&form_);
  v_->SetBounds(0, 0, 420, 320);
  v_->SetCenter(true);
  Load(100, 50);
  v_->SetMouseInteractVt(Vt{miObjectSelect});
  const Integer h = Add(lkkBOX, {10, 5, 50, 45});
  v_->AddSelObject(h);
  Integer sx1, sy1, sx2, sy2;
  v_->ObjectClientRect(*v_->GetObj(h), sx1, sy1, sx2, sy2);
  const Integer mx = (sx1 + sx2) / 2, my = (sy1 + sy2) / 2;
  // The cursors' numbers: 1786 the box's own corners, 1788 the other two,
  // 1789 the side middles, 1787 the top and bottom middles.
  struct Case {
    TPoint P;
    Integer Grip, Cursor;
  };
  const Case cases[] = {{{sx1, sy1}, 1, 1786}, {{sx2, sy1}, 4, 1788}, {{sx1, my}, 6, 1789},
                        {{sx2, my}, 7, 1789},  {{mx, sy1}, 8, 1787},  {{mx, sy2}, 9, 1787}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Grip);
    ASSERT_EQ(GripAt(c.P.X, c.P.Y), c.Grip);
    v_->MouseMove(TShiftState{}, c.P.X, c.P.Y);
    EXPECT_EQ(v_->GetCursor(), c.Cursor);
  }
  delete v_;  // before its owner goes
  v_ = nullptr;
}

TEST_F(VectCentredHits, AClickSelectsTheSelectableObjectUnderIt) {
  const Integer low = AddFilled(v_, {10, 30, 40, 45});
  const Integer fixed = AddFilled(v_, {50, 5, 90, 25});
  v_->GetObj(fixed)->Style.Exclude(lkvsSelectable);
  v_->SetMouseInteractVt(Vt{miObjectSelect});
  Integer notices = 0;
  v_->OnSelectObject = [&](TObject*) { ++notices; };
  // Over the unselectable box, the selectable one is the nearest there is.
  Click(v_->XBmp2Scr(70), v_->YBmp2Scr(15));
  EXPECT_EQ(v_->GetSelObjectCount(), 1);
  EXPECT_TRUE(v_->IsSelObject(low));
  v_->UnSelAllObjects();
  // Within 2 pixels only, so that the click must land on the box.
  v_->SelectDistanceLimit = 2;
  const Integer updates = v_->Updates;
  Click(v_->XBmp2Scr(20), v_->YBmp2Scr(40));
  EXPECT_TRUE(v_->IsSelObject(low));
  EXPECT_GT(v_->Updates, updates);  // the grips are shown
  // Shift on empty ground changes nothing and says nothing.
  v_->RemoveObject(fixed);
  notices = 0;
  Click(v_->XBmp2Scr(80), v_->YBmp2Scr(10), TShiftState{ssShift});
  EXPECT_TRUE(v_->IsSelObject(low));
  EXPECT_EQ(notices, 0);
}

TEST_F(VectHitPlaces, DistancesByPenWidthAndByAnglePoints) {
  struct Case {
    TLKVObjectKind Kind;
    Integer Pen;
    TPoint P;
    double D;
  };
  // A line from (10, 10) to (110, 10); from width 2 on, half the pen is
  // taken off.
  const Case cases[] = {
      {lkkLINE, 1, {50, 15}, 5}, {lkkLINE, 2, {50, 15}, 4},  {lkkLINE, 3, {50, 15}, 3.5},
      {lkkLINE, 4, {50, 11}, 0}, {lkkRULER, 4, {50, 15}, 5}, {lkkLINELABEL, 2, {50, 13}, 2},
  };
  for (const Case& c : cases) {
    TLKVObject o = VectRecord(c.Kind, {10, 10, 110, 10});
    o.PenWidth = c.Pen;
    EXPECT_DOUBLE_EQ(v_->CalcDistPtObj(o, c.P.X, c.P.Y), c.D) << c.Kind << " pen " << c.Pen;
  }
  // An angle measures to its arms between set points; with one set point,
  // to that point.
  TLKVObject a = VectRecord(lkkANGLE, {0, 0, 100, 100});
  a.AnglePoints[0] = {10, 10};
  a.AnglePoints[1] = {60, 10};
  a.AnglePoints[2] = {60, 80};
  EXPECT_DOUBLE_EQ(v_->CalcDistPtObj(a, 30, 13), 3);  // the first arm
  EXPECT_DOUBLE_EQ(v_->CalcDistPtObj(a, 64, 40), 4);  // the second
  a.AnglePoints[1] = {LKAngleUnset, LKAngleUnset};
  a.AnglePoints[2] = {LKAngleUnset, LKAngleUnset};
  a.AnglePoints[0] = {10, 20};
  EXPECT_DOUBLE_EQ(v_->CalcDistPtObj(a, 13, 24), 5);
}

TEST_F(VectHitPlaces, OnlyAFilledEllipseIsHitInside) {
  // The centre of an ellipse box 100 x 50: inside a filled ellipse it is
  // on the object; a hollow ellipse and an arc, filled or not, are their
  // outline only.
  struct Case {
    TLKVObjectKind Kind;
    TBrushStyle Brush;
    bool Inside;
  };
  const Case cases[] = {
      {lkkELLIPSE, bsSolid, true}, {lkkELLIPSE, bsClear, false}, {lkkARC, bsSolid, false}, {lkkARC, bsClear, false}};
  for (const Case& c : cases) {
    TLKVObject o = VectRecord(c.Kind, {10, 10, 110, 60});
    o.BrushStyle = c.Brush;
    const double d = v_->CalcDistPtObj(o, 60, 35);
    if (c.Inside)
      EXPECT_EQ(d, 0) << c.Kind << " brush " << c.Brush;
    else
      EXPECT_GT(d, 20) << c.Kind << " brush " << c.Brush;
  }
}

TEST_F(VectHitPlaces, RectangleSelectionTakesWhollyInsideObjects) {
  // Objects given with their corners either way round; the rectangle
  // (20, 10) - (80, 50) is inclusive.
  struct Case {
    TLKVObjectKind Kind;
    TRect R;
    bool Taken;
  };
  const Case cases[] = {
      {lkkLINE, {80, 50, 20, 10}, true},   {lkkLINE, {20, 10, 80, 50}, true},  {lkkLINE, {19, 10, 80, 50}, false},
      {lkkLINE, {20, 9, 80, 50}, false},   {lkkLINE, {20, 10, 81, 50}, false}, {lkkLINE, {20, 10, 80, 51}, false},
      {lkkLINE, {70, 45, 25, 15}, true},   {lkkLINE, {30, 45, 40, 15}, true},  {lkkLINE, {30, 15, 40, 45}, true},
      {lkkLINE, {60, 20, 70, 30}, true},   {lkkLINE, {30, 20, 60, 40}, true},  {lkkLINE, {30, 20, 90, 40}, false},
      {lkkLINE, {90, 20, 30, 40}, false},  {lkkLINE, {30, 5, 40, 30}, false},  {lkkLINE, {30, 40, 40, 5}, false},
      {lkkBOX, {30, 60, 40, 12}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.R.Left << "," << c.R.Top << "," << c.R.Right << "," << c.R.Bottom);
    v_->UnSelAllObjects();
    const Integer h = Add(c.Kind, c.R);
    v_->SelInRect(h, 20, 10, 80, 50);
    EXPECT_EQ(v_->IsSelObject(h), c.Taken);
    v_->RemoveObject(h);
  }
}

TEST_F(VectHitPlaces, SwitchingInteractions) {
  Load(300, 200);
  // A view interaction drops the vector ones but measuring, and is kept.
  v_->SetMouseInteractVt(Vt{miPutBox});
  v_->SetMouseInteract(TLKMouseInteract{miZoom});
  EXPECT_TRUE(v_->GetMouseInteract().Contains(miZoom));
  EXPECT_TRUE(v_->GetMouseInteractVt().Empty());
  // Measuring leaves the view's interaction alone; anything else empties it.
  v_->SetMouseInteractVt(Vt{miArea});
  EXPECT_TRUE(v_->GetMouseInteract().Contains(miZoom));
  v_->SetMouseInteractVt(Vt{miArea, miPutBox});
  EXPECT_TRUE(v_->GetMouseInteract().Empty());
  // Only entering or leaving polyline editing repaints (its point marks);
  // setting the set it already has does nothing at all.
  struct Step {
    Vt Set;
    bool Repaints;
  };
  const Step steps[] = {{Vt{miPutLine}, false},     {Vt{miEditPolyline}, true}, {Vt{miEditPolyline}, false},
                        {Vt{miObjectSelect}, true}, {Vt{miObjectSelect}, false}};
  for (const Step& s : steps) {
    const Integer before = v_->Updates;
    v_->SetMouseInteractVt(s.Set);
    EXPECT_EQ(v_->Updates > before, s.Repaints);
  }
  // A polyline being clicked in is ended by a change of interaction, and
  // by a change of the view's own.
  for (bool viewOwn : {false, true}) {
    v_->SetMouseInteractVt(Vt{miPutPolyLine});
    Click(20, 20);
    Click(60, 30);
    const Integer n = v_->GetObjectCount();
    if (viewOwn) {
      v_->SetMouseInteract(TLKMouseInteract{});
    } else {
      v_->SetMouseInteractVt(Vt{miPutPolyLine, miUnStampMode});
      v_->SetMouseInteractVt(Vt{miPutPolyLine});
    }
    Click(100, 100);
    EXPECT_EQ(v_->GetObjectCount(), n + 1) << "a new polyline starts";
  }
}

TEST_F(VectHitPlaces, AClickedShapeEndedByASwitchKeepsItsUndoStep) {
  // The shape is the drawing's first object (handle 0), clicked in over
  // two presses, then ended by choosing another interaction.
  Load(300, 200);
  v_->ObjAutoUndo = true;
  for (TLKMouseInteractVtItem mode : {miPutPolyLine, miPutAngle}) {
    SCOPED_TRACE(static_cast<int>(mode));
    v_->RemoveAllObjects();
    v_->ObjClearAllUndo();
    v_->SetMouseInteractVt(Vt{mode});
    Click(20, 20);
    Click(60, 30);
    ASSERT_EQ(v_->GetObjectCount(), 1);
    v_->SetMouseInteractVt(Vt{miPutBox});
    EXPECT_EQ(v_->GetObjUndoCount(), 1);
    v_->ObjUndo();
    EXPECT_EQ(v_->GetObjectCount(), 0);
  }
}

TEST_F(VectHitPlaces, PolylinePointsWithinThreePixelsAndTheClosingSegment) {
  Load(300, 200);
  const Integer h = Add(lkkPOLYLINE, {0, 0, 0, 0});
  v_->SetObjPolylinePoints(h, {{10, 20}, {100, 20}, {100, 70}});
  v_->SetObjPolylineClosed(h, true);
  v_->AddSelObject(h);
  v_->PaintNow();
  struct Row {
    Integer x, y, point, segment;
  } rows[] = {
      {10, 24, -1, -1}, {6, 20, -1, -1}, {103, 73, 2, -1},  // 4 off is out
      {55, 45, -1, 2},  {40, 40, -1, -1},                   // the closing segment (100, 70) - (10, 20)
  };
  for (const Row& r : rows) {
    EXPECT_EQ(v_->FindPolylinePoint(r.x, r.y), r.point) << r.x << "," << r.y;
    EXPECT_EQ(v_->FindPolylineIntraPoint(r.x, r.y), r.segment) << r.x << "," << r.y;
  }
}

}  // namespace vect_hitplaces_test
