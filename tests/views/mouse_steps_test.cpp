// The mouse handlers' single steps, seen through a scrolled view (so that
// each axis maps differently between client and picture), a view with an
// owner (so that its cursors change) and the drag state the handlers keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "views/interact_fixture.h"

namespace mouse_steps_test {

// A 600 x 600 picture scrolled to (10, 30): client (x, y) is picture
// (x + 10, y + 30). The pointer rests inside the picture, so that a drag
// does not auto-scroll.
class MouseStepsTest : public InteractTest {
 protected:
  void LoadScrolled() {
    Load(600, 600);
    view_->SetViewXY(10, 30);
    view_->PaintNow();
    RestPointer();
  }
  void RestPointer() { TestHooks::SetPointerPos(view_->ClientToScreen(TPoint{200, 150})); }
  std::vector<Integer> PlaceOf(TLKLayer* L) { return {L->PosX, L->PosY, L->GetWidth(), L->GetHeight()}; }
};

// Corner squares reach the grip size either way, sides less than 3 pixels;
// a hidden, fixed, non-rectangular or still-being-drawn outline has none.
TEST_F(MouseStepsTest, GripsAndMovesAreFoundThroughTheScroll) {
  LoadScrolled();
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(100, 100, 160, 140, lkspReplace);
  view_->SetSelectionBase(lksbClientArea);
  struct Row {
    TPoint at;
    TLKGrip grip;
  };
  // The box is (90, 70) - (150, 110) on the client.
  const Row rows[] = {
      {{85, 65}, lkTopLeft},     {{95, 75}, lkTopLeft},      {{84, 70}, lkNone},      {{155, 65}, lkTopRight},
      {{155, 115}, lkBottomRight}, {{85, 115}, lkBottomLeft}, {{88, 90}, lkLeftSide},  {{92, 90}, lkLeftSide},
      {{87, 90}, lkNone},        {{152, 90}, lkRightSide},   {{153, 90}, lkNone},     {{120, 68}, lkTopSide},
      {{120, 67}, lkNone},       {{120, 112}, lkBottomSide}, {{120, 113}, lkNone},    {{120, 90}, lkNone},
  };
  for (const Row& r : rows) EXPECT_EQ(view_->GetGripAt(r.at.X, r.at.Y), r.grip) << r.at;
  EXPECT_EQ(view_->GetMovingGrip(140, 75, {}), 0);
  EXPECT_EQ(view_->GetMovingGrip(95, 80, {}), 0);
  EXPECT_EQ(view_->GetMovingGrip(140, 75, {ssShift}), -1);
  EXPECT_EQ(view_->GetMovingGrip(75, 140, {}), -1);
  // Hovering over the selection tells; elsewhere not.
  int inside = 0;
  view_->OnMouseInSel = [&](TObject*) { ++inside; };
  view_->MouseMove({}, 140, 75);
  EXPECT_EQ(inside, 1);
  view_->MouseMove({}, 75, 140);
  view_->MouseMove({}, 200, 200);
  EXPECT_EQ(inside, 1);
  view_->OnMouseInSel = nullptr;

  TLKAnimPolygon* o = view_->GetSelectionOutline();
  o->Shown = false;
  EXPECT_EQ(view_->GetGripAt(85, 65), lkNone) << "hidden";
  o->Shown = true;
  o->Sizeable = false;
  EXPECT_EQ(view_->GetGripAt(85, 65), lkNone) << "not sizeable";
  o->Sizeable = true;
  ASSERT_EQ(view_->GetGripAt(85, 65), lkTopLeft);
  // While a new rectangle is being drawn, neither grips nor moves.
  view_->SetMouseInteract({miSelect});
  view_->MouseDown(mbLeft, {ssLeft, ssShift}, 300, 250);
  EXPECT_EQ(view_->GetGripAt(85, 65), lkNone) << "drawing";
  EXPECT_EQ(view_->GetMovingGrip(140, 75, {}), -1) << "drawing";
  view_->MouseUp(mbLeft, {ssShift}, 300, 250);
  view_->SetSelectionBase(lksbBitmap);
  view_->SelectEllipse(130, 120, 60, 40, lkspReplace);
  view_->SetSelectionBase(lksbClientArea);
  EXPECT_EQ(view_->GetGripAt(90, 90), lkNone) << "ellipse";

  // A move drag goes the pointer's way in picture pixels.
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(100, 100, 160, 140, lkspReplace);
  view_->SetSelectionBase(lksbClientArea);
  Drag({{140, 75}, {150, 80}});
  EXPECT_EQ(MaskBox(), (TRect{110, 105, 169, 144}));
}

// A press outside the picture is limited to one past its last column and
// row: a drag from there takes the picture's last pixels.
TEST_F(MouseStepsTest, APressOutsideThePictureIsClampedToItsEdge) {
  Load(300, 250);
  view_->SetMouseInteract({miSelect});
  Drag({{380, 300}, {200, 150}, {100, 100}});
  EXPECT_EQ(MaskBox(), (TRect{100, 100, 299, 249}));
  Drag({{-20, -30}, {50, 50}, {60, 40}});
  EXPECT_EQ(MaskBox(), (TRect{0, 0, 59, 39}));
  // A lasso's point outside lands one past the picture.
  view_->SetMouseInteract({miSelectLasso});
  view_->MouseDown(mbLeft, {ssLeft}, 100, 100);
  view_->MouseMove({ssLeft}, 380, 300);
  EXPECT_EQ(view_->GetPolySel(1), (TPoint{301, 251}));
  view_->MouseUp(mbLeft, {}, 380, 300);
}

// Each grip of the current layer, dragged freely and with the proportions
// kept (Alt), and past the opposite edge (the size stops at 1 and that
// edge stays).
TEST_F(MouseStepsTest, LayerGripsResizeThroughTheScroll) {
  LoadScrolled();
  TLKLayer* L = AddUnlockedLayer(40, 20, 100, 100);
  view_->SetMouseInteract({miResizeLayers});
  // Client box (90, 70) - (130, 90); grips at its corners clockwise from
  // the top left, then the left, right, top and bottom sides' middles.
  const TPoint grip[9] = {{}, {90, 70}, {130, 70}, {130, 90}, {90, 90}, {90, 80}, {130, 80}, {110, 70}, {110, 90}};
  struct Row {
    Integer grip;
    TPoint to;
    bool aspect;
    std::vector<Integer> place;  // PosX, PosY, width, height
  };
  const Row rows[] = {
      {1, {80, 64}, true, {90, 95, 50, 25}},
      {1, {80, 64}, false, {90, 94, 50, 26}},   {2, {140, 64}, false, {100, 94, 50, 26}},
      {3, {140, 96}, false, {100, 100, 50, 26}}, {4, {80, 96}, false, {90, 100, 50, 26}},
      {5, {80, 84}, false, {90, 100, 50, 20}},   {6, {140, 84}, false, {100, 100, 50, 20}},
      {7, {114, 64}, false, {100, 94, 40, 26}},  {8, {114, 96}, false, {100, 100, 40, 26}},
      {1, {80, 64}, true, {90, 95, 50, 25}},     {2, {140, 64}, true, {100, 95, 50, 25}},
      {3, {140, 96}, true, {100, 100, 50, 25}},  {4, {80, 96}, true, {90, 100, 50, 25}},
      {5, {80, 84}, true, {90, 100, 50, 25}},    {6, {140, 84}, true, {100, 100, 50, 25}},
      {7, {114, 64}, true, {88, 94, 52, 26}},    {8, {114, 96}, true, {100, 100, 52, 26}},
      // Past the opposite edge on one axis, then on the other.
      {1, {200, 64}, false, {100, 94, 1, 26}},   {1, {80, 200}, false, {90, 100, 50, 1}},
      {2, {0, 64}, false, {100, 94, 1, 26}},     {2, {140, 200}, false, {100, 100, 50, 1}},
      {4, {200, 96}, false, {100, 100, 1, 26}},  {4, {80, 0}, false, {90, 100, 50, 1}},
      {5, {200, 84}, false, {100, 100, 1, 20}},  {7, {114, 200}, false, {100, 100, 40, 1}},
      {3, {0, 0}, false, {100, 100, 1, 1}},
      // Down to 2 pixels the moved edge still takes the pointer's place.
      {1, {128, 64}, false, {138, 94, 2, 26}},  {1, {80, 88}, false, {90, 118, 50, 2}},
      {2, {140, 88}, false, {100, 118, 50, 2}}, {4, {128, 96}, false, {138, 100, 2, 26}},
      {5, {128, 84}, false, {138, 100, 2, 20}}, {7, {114, 88}, false, {100, 118, 40, 2}},
  };
  // Each row runs with the layer 20 pixels lower (PosY 120), so that its
  // position, and the left side's grip, differ on the two axes.
  const Integer down = 20;
  std::vector<TLKLayerEvent> events;
  view_->OnLayerNotify = [&](TObject*, Integer Index, TLKLayerEvent E) {
    EXPECT_EQ(Index, 1);
    events.push_back(E);
  };
  for (const Row& r : rows) {
    L->PosX = 100;
    L->PosY = 100 + down;
    L->DisplayWidth = L->DisplayHeight = 0;
    view_->Update();
    view_->PaintNow();
    const TPoint p{grip[r.grip].X, grip[r.grip].Y + down}, to{r.to.X, r.to.Y + down};
    ASSERT_EQ(view_->FindLayerGrip(p.X, p.Y), r.grip);
    events.clear();
    const TShiftState held = r.aspect ? TShiftState{ssLeft, ssAlt} : TShiftState{ssLeft};
    view_->MouseDown(mbLeft, held, p.X, p.Y);
    view_->MouseMove(held, to.X, to.Y);
    std::vector<Integer> want = r.place;
    want[1] += down;
    EXPECT_EQ(PlaceOf(L), want) << "grip " << r.grip << " to " << r.to << (r.aspect ? " keeping the aspect" : "");
    view_->MouseUp(mbLeft, {}, to.X, to.Y);
    EXPECT_EQ(events, (std::vector<TLKLayerEvent>{lklResizing, lklResized})) << "grip " << r.grip;
  }
  // The left edge dragged past the right one and back a little, still past:
  // the layer stays one pixel wide where it was.
  L->PosX = 100;
  L->PosY = 100 + down;
  L->DisplayWidth = L->DisplayHeight = 0;
  view_->Update();
  view_->PaintNow();
  view_->MouseDown(mbLeft, {ssLeft}, grip[4].X, grip[4].Y + down);
  view_->MouseMove({ssLeft}, 200, 96 + down);
  view_->MouseMove({ssLeft}, 190, 96 + down);
  EXPECT_EQ(PlaceOf(L), (std::vector<Integer>{100, 100 + down, 1, 26}));
  view_->MouseUp(mbLeft, {}, 190, 96 + down);

  // After the release a drag in another mode leaves the layer alone.
  const std::vector<Integer> was = PlaceOf(L);
  events.clear();
  view_->SetMouseInteract({miZoom});
  Drag({{100, 80}, {150, 120}});
  EXPECT_EQ(PlaceOf(L), was);
  EXPECT_TRUE(events.empty());
  view_->OnLayerNotify = nullptr;
  // A move drag goes the pointer's way in picture pixels.
  view_->SetMouseInteract({miMoveLayers});
  const Integer x0 = L->PosX, y0 = L->PosY;
  Drag({{L->ClientRect.Left + 3, L->ClientRect.Top + 2}, {L->ClientRect.Left + 10, L->ClientRect.Top + 5}});
  EXPECT_EQ((TPoint{L->PosX, L->PosY}), (TPoint{x0 + 7, y0 + 3}));

  // A layer one pixel wide resizes too.
  TLKLayer* thin = AddUnlockedLayer(1, 20, 100, 100);  // client (90, 70) - (91, 90)
  view_->SetMouseInteract({miResizeLayers});
  ASSERT_EQ(view_->FindLayerGrip(91, 90), 3);
  Drag({{91, 90}, {130, 110}});
  EXPECT_EQ(PlaceOf(thin), (std::vector<Integer>{100, 100, 40, 40}));
}


// Records the auto-scroll's shifts of the drag coordinates.
class TShiftRecorder : public TInteractView {
 public:
  using TInteractView::SetAnchorPoint;
  std::vector<TPoint> Shifts;
  void SubMouseMoveScroll(Integer DX, Integer DY) override {
    Shifts.push_back(TPoint{DX, DY});
    TLumerakView::SubMouseMoveScroll(DX, DY);
  }
};

// The pointer's distance outside the picture is the step of every scroll,
// on each axis, until the picture's edge; the anchor follows the picture.
TEST_F(MouseStepsTest, AutoScrollStepsByThePointersDistanceOutside) {
  TShiftRecorder v;
  PlaceLoaded(v, 600, 500);
  ASSERT_EQ(v.GetClientWidth(), 400);
  ASSERT_EQ(v.GetClientHeight(), 300);
  struct Row {
    TPoint pointer;
    Integer steps;
    TPoint shift, view;
  };
  // From the view (100, 100); the farthest view is (201, 201), one picture
  // pixel past the client area's size.
  const Row rows[] = {
      {{-10, 50}, 10, {-10, 0}, {0, 100}},  {{409, 50}, 11, {10, 0}, {201, 100}},
      {{400, 50}, 101, {1, 0}, {201, 100}}, {{50, -7}, 15, {0, -7}, {100, 0}},
      {{50, 304}, 21, {0, 5}, {100, 201}},  {{-3, -4}, 34, {-3, -4}, {0, 0}},
      {{0, 0}, 0, {}, {100, 100}},          {{399, 299}, 0, {}, {100, 100}},
      {{50, 300}, 101, {0, 1}, {100, 201}},
  };
  for (const Row& r : rows) {
    v.SetViewXY(100, 100);
    v.SetAnchorPoint(TPoint{50, 60});
    v.Shifts.clear();
    TestHooks::SetPointerPos(v.ClientToScreen(r.pointer));
    EXPECT_EQ(v.MouseMoveScroll(), r.steps > 0) << r.pointer;
    EXPECT_EQ((TPoint{v.GetViewX(), v.GetViewY()}), r.view) << r.pointer;
    ASSERT_EQ(Integer(v.Shifts.size()), r.steps) << r.pointer;
    if (r.steps > 0) EXPECT_EQ(v.Shifts.front(), r.shift) << r.pointer;
    EXPECT_EQ(v.GetAnchorPoint(), (TPoint{50 + 100 - r.view.X, 60 + 100 - r.view.Y})) << r.pointer;
  }
  // A centred picture: the distance counts from its edges, not the
  // client's. Narrow and tall (centred across), then wide and flat.
  v.SetCenter(true);
  struct Centred {
    Integer w, h;
    TPoint view, pointer;  // pointer from the picture's top-left corner
  };
  for (const Centred& c : {Centred{300, 1000, {0, 100}, {-10, -5}}, Centred{1000, 200, {100, 0}, {-5, -10}}}) {
    FillTestPicture(v.GetLKBitmap(), c.w, c.h);
    v.Update();
    v.SetViewXY(c.view.X, c.view.Y);
    v.PaintNow();
    const TPoint corner{std::max((v.GetClientWidth() - c.w) / 2, 0), std::max((v.GetClientHeight() - c.h) / 2, 0)};
    ASSERT_GT(corner.X + corner.Y, 10) << c.w;
    v.Shifts.clear();
    TestHooks::SetPointerPos(v.ClientToScreen(TPoint{corner.X + c.pointer.X, corner.Y + c.pointer.Y}));
    EXPECT_TRUE(v.MouseMoveScroll()) << c.w;
    EXPECT_EQ((TPoint{v.GetViewX(), v.GetViewY()}), (TPoint{0, 0})) << c.w;
    ASSERT_FALSE(v.Shifts.empty()) << c.w;
    EXPECT_EQ(v.Shifts.front(), c.pointer) << c.w;
  }
}

// A shift of the drag coordinates moves the rubber-band point, the point a
// move measures from, and the raw point a layer drag measures from.
TEST_F(MouseStepsTest, AScrollShiftMovesEveryDragPoint) {
  Load(300, 250);
  RestPointer();
  view_->SetMouseInteract({miSelect});
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(20, 30, 80, 90, lkspReplace);
  view_->MouseDown(mbLeft, {ssLeft}, 50, 60);
  view_->SubMouseMoveScroll(5, 3);
  EXPECT_EQ(view_->GetRubberPoint(), (TPoint{45, 57}));
  view_->MouseMove({ssLeft}, 50, 60);
  EXPECT_EQ(view_->GetRubberPoint(), (TPoint{50, 60}));
  view_->MouseUp(mbLeft, {}, 50, 60);
  EXPECT_EQ(MaskBox(), (TRect{25, 33, 84, 92}));

  TLKLayer* L = AddUnlockedLayer(40, 20, 100, 100);
  view_->SetMouseInteract({miMoveLayers});
  view_->MouseDown(mbLeft, {ssLeft}, 120, 110);
  view_->SubMouseMoveScroll(7, 2);
  view_->MouseMove({ssLeft}, 120, 110);
  view_->MouseUp(mbLeft, {}, 120, 110);
  EXPECT_EQ((TPoint{L->PosX, L->PosY}), (TPoint{107, 102}));
}

// A view with an owner shows its temporary cursors.
class MouseCursorsTest : public MouseStepsTest {
 protected:
  void SetUp() override {
    MouseStepsTest::SetUp();
    delete view_;
    view_ = new TInteractView(&owner_);
    Place(*view_);
  }
  Integer Cursor() { return view_->GetCurrentCursor(); }
  TComponent owner_{nullptr};
};

TEST_F(MouseCursorsTest, HoverCursorsShowGripsMovesAndLayers) {
  LoadScrolled();
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(100, 100, 160, 140, lkspReplace);
  view_->SetSelectionBase(lksbClientArea);
  std::vector<TLKGrip> told;
  view_->OnMouseInResizingGrip = [&](TObject*, TLKGrip G) { told.push_back(G); };
  struct Row {
    TPoint at;
    TShiftState shift;
    TLKGrip grip;
    Integer cursor;
  };
  const Row rows[] = {
      {{85, 65}, {}, lkTopLeft, 1786},       {{155, 65}, {}, lkTopRight, 1788}, {{155, 115}, {}, lkBottomRight, 1786},
      {{85, 115}, {}, lkBottomLeft, 1788},   {{88, 90}, {}, lkLeftSide, 1789},  {{152, 90}, {}, lkRightSide, 1789},
      {{120, 68}, {}, lkTopSide, 1787},      {{120, 112}, {}, lkBottomSide, 1787}, {{140, 75}, {}, lkNone, 1790},
      {{300, 250}, {}, lkNone, LKCursorDefault}, {{85, 65}, {ssShift}, lkNone, LKCursorDefault},
  };
  for (TLKMouseInteractItem mode : {miSelect, miSelectCircle}) {
    view_->SetMouseInteract({mode});
    for (const Row& r : rows) {
      told.clear();
      view_->MouseMove(r.shift, r.at.X, r.at.Y);
      EXPECT_EQ(Cursor(), r.cursor) << r.at;
      EXPECT_EQ(told, std::vector<TLKGrip>{r.grip}) << r.at;
    }
  }
  view_->OnMouseInResizingGrip = nullptr;
  // The grips' cursor goes with the selection.
  view_->MouseMove({}, 85, 65);
  ASSERT_EQ(Cursor(), 1786);
  view_->DeSelect();
  EXPECT_EQ(Cursor(), LKCursorDefault);

  // The current layer: box (90, 70) - (130, 90) on the client.
  TLKLayer* L = AddUnlockedLayer(40, 20, 100, 100);
  struct LayerRow {
    TLKMouseInteract mode;
    bool locked, pictureLocked;
    TPoint at;
    Integer cursor;
  };
  const TLKMouseInteract both{miMoveLayers, miResizeLayers};
  const LayerRow layerRows[] = {
      {both, false, true, {90, 70}, 1786},   {both, false, true, {130, 70}, 1788},
      {both, false, true, {90, 80}, 1789},   {both, false, true, {110, 70}, 1787},
      {both, false, true, {100, 80}, 1790},  {both, false, true, {300, 250}, LKCursorDefault},
      {both, false, false, {300, 250}, 1790}, {both, true, true, {90, 70}, LKCursorDefault},
      {{miMoveLayers}, false, true, {90, 70}, 1790}, {{miResizeLayers}, false, true, {100, 80}, LKCursorDefault},
  };
  for (const LayerRow& r : layerRows) {
    view_->SetMouseInteract(r.mode);
    L->Locked = r.locked;
    view_->GetLayer(0)->Locked = r.pictureLocked;
    view_->SetTempCursor(1800);
    view_->MouseMove({}, r.at.X, r.at.Y);
    EXPECT_EQ(Cursor(), r.cursor) << r.at << (r.locked ? " locked" : "");
  }
  view_->GetLayer(0)->Locked = true;
  L->Locked = false;

  // A press on a movable layer shows the move cursor until the release.
  view_->SetMouseInteract({miMoveLayers});
  view_->MouseDown(mbLeft, {ssLeft}, 100, 80);
  EXPECT_EQ(Cursor(), 1790);
  view_->MouseUp(mbLeft, {}, 100, 80);
  EXPECT_EQ(Cursor(), LKCursorDefault);
  L->Locked = true;
  view_->MouseDown(mbLeft, {ssLeft}, 100, 80);
  EXPECT_EQ(Cursor(), LKCursorDefault);
  view_->MouseUp(mbLeft, {}, 100, 80);
}

TEST_F(MouseCursorsTest, PressKeyAndClickCursors) {
  LoadScrolled();
  // The hand while a scrollable picture is dragged; also a zoom click
  // puts the cursor back.
  for (TLKMouseInteract mode : {TLKMouseInteract{miScroll}, TLKMouseInteract{miScroll, miZoom}}) {
    view_->SetMouseInteract(mode);
    view_->MouseDown(mbLeft, {ssLeft}, 100, 80);
    EXPECT_EQ(Cursor(), 1782);
    view_->MouseUp(mbLeft, {}, 100, 80);
    EXPECT_EQ(Cursor(), LKCursorDefault);
    view_->SetZoom(100);
    view_->SetViewXY(10, 30);
  }
  // The wand's hourglass goes at the end of the click.
  view_->SetMouseInteract({miSelectMagicWand});
  view_->MouseDown(mbLeft, {ssLeft}, 100, 80);
  view_->MouseUp(mbLeft, {}, 100, 80);
  EXPECT_TRUE(view_->GetSelected());
  EXPECT_EQ(Cursor(), LKCursorDefault);
  // No hand for a picture that fits.
  Load(100, 80);
  view_->SetMouseInteract({miScroll});
  view_->MouseDown(mbLeft, {ssLeft}, 50, 40);
  EXPECT_EQ(Cursor(), LKCursorDefault);
  view_->MouseUp(mbLeft, {}, 50, 40);

  // Shift shows the adding cross instead of either cross; its release puts
  // the view's cursor back. The inherited key events fire too.
  std::vector<Word> keys;
  view_->OnKeyDown = [&](TObject*, Word& K, TShiftState) { keys.push_back(K); };
  view_->OnKeyUp = [&](TObject*, Word& K, TShiftState) { keys.push_back(Word(K + 1000)); };
  Word key = 16;
  view_->KeyDown(key, {ssShift});
  EXPECT_EQ(Cursor(), 1791);
  view_->KeyUp(key, {});
  EXPECT_EQ(Cursor(), LKCursorDefault);
  view_->SetCursor(1793);
  view_->KeyDown(key, {ssShift});
  EXPECT_EQ(Cursor(), 1794);
  view_->KeyUp(key, {ssShift});
  EXPECT_EQ(Cursor(), 1794) << "Shift still held";
  view_->KeyUp(key, {});
  EXPECT_EQ(Cursor(), 1793);
  Word other = 65;
  view_->KeyDown(other, {});
  EXPECT_EQ(Cursor(), 1793) << "no Shift";
  view_->ShiftAddsSelection = false;
  view_->KeyDown(key, {ssShift});
  EXPECT_EQ(Cursor(), 1793);
  view_->SetTempCursor(1790);
  view_->KeyUp(key, {});
  EXPECT_EQ(Cursor(), 1790);
  EXPECT_EQ(keys, (std::vector<Word>{16, 1016, 16, 1016, 1016, 65, 16, 1016}));
  view_->OnKeyDown = nullptr;
  view_->OnKeyUp = nullptr;
}


// What a press tells, per mode; the inherited mouse events; the zoom filter
// held off for the drag.
TEST_F(MouseStepsTest, PressesTellAndHoldOffTheZoomFilter) {
  Load(300, 250);
  RestPointer();
  int before = 0, changing = 0;
  view_->OnBeforeSelectionChange = [&](TObject*) { ++before; };
  view_->OnSelectionChanging = [&](TObject*) { ++changing; };
  struct Row {
    TLKMouseInteract mode;
    TMouseButton button;
    int before, changing;
  };
  const Row rows[] = {
      {{miSelectPolygon}, mbLeft, 1, 1}, {{miSelect}, mbLeft, 1, 1},       {{miSelectZoom}, mbLeft, 0, 1},
      {{miSelectCircle}, mbLeft, 1, 1},  {{miSelectMagicWand}, mbLeft, 1, 0}, {{miSelectLasso}, mbLeft, 1, 1},
      {{miZoom, miSelect}, mbRight, 0, 0},
  };
  for (const Row& r : rows) {
    view_->SetMouseInteract(r.mode);
    view_->DeSelect();
    before = changing = 0;
    view_->MouseDown(r.button, {r.button == mbLeft ? ssLeft : ssRight}, 100, 80);
    EXPECT_EQ(before, r.before) << "row " << (&r - rows);
    EXPECT_EQ(changing, r.changing) << "row " << (&r - rows);
    view_->MouseUp(r.button, {}, 100, 80);
    view_->SetZoom(100);
  }
  view_->OnBeforeSelectionChange = nullptr;
  view_->OnSelectionChanging = nullptr;

  std::vector<TPoint> downs, moves, ups;
  view_->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) { downs.push_back({X, Y}); };
  view_->OnMouseMove = [&](TObject*, TShiftState, Integer X, Integer Y) { moves.push_back({X, Y}); };
  view_->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) { ups.push_back({X, Y}); };
  view_->SetMouseInteract({miSelect});
  Drag({{30, 70}, {40, 90}, {50, 95}});
  EXPECT_EQ(downs, (std::vector<TPoint>{{30, 70}}));
  EXPECT_EQ(moves, (std::vector<TPoint>{{40, 90}, {50, 95}}));
  EXPECT_EQ(ups, (std::vector<TPoint>{{50, 95}}));
  view_->OnMouseDown = nullptr;
  view_->OnMouseMove = nullptr;
  view_->OnMouseUp = nullptr;

  struct FilterRow {
    TLKMouseInteract mode;
    bool delay;
    TMouseButton button;
    TShiftState shift;
    TResampleFilter pressed;
  };
  const FilterRow filterRows[] = {
      {{miSelect}, true, mbLeft, {ssLeft}, rfNone},
      {{miSelect}, false, mbLeft, {ssLeft}, rfTriangle},
      {{miSelect, miScroll}, true, mbLeft, {ssLeft}, rfTriangle},
      {{miSelect}, true, mbRight, {ssRight}, rfTriangle},
      {{miZoom}, true, mbRight, {ssRight}, rfNone},
      {{miZoom}, true, mbRight, {ssRight, ssLeft}, rfTriangle},
  };
  for (const FilterRow& r : filterRows) {
    view_->SetMouseInteract(r.mode);
    view_->SetDelayZoomFilter(false);
    view_->SetZoomFilter(rfTriangle);
    view_->SetDelayZoomFilter(r.delay);
    view_->MouseDown(r.button, r.shift, 20, 20);
    EXPECT_EQ(view_->GetZoomFilter(), r.pressed) << "row " << (&r - filterRows);
    view_->MouseMove(r.shift, 40, 30);
    view_->MouseUp(r.button, {}, 40, 30);
    EXPECT_EQ(view_->GetZoomFilter(), rfTriangle) << "row " << (&r - filterRows);
  }
  view_->SetDelayZoomFilter(false);
}

// A scroll drag moves the view from where it was at the press by the
// pointer's way times the ratio, with either button; the release's point
// counts too.
TEST_F(MouseStepsTest, ScrollDragsFollowThePointerByTheRatio) {
  LoadScrolled();
  view_->SetMouseInteract({miScroll});
  view_->MouseScrollRatio = 2;
  view_->MouseDown(mbLeft, {ssLeft}, 200, 150);
  view_->MouseMove({ssLeft}, 190, 146);
  EXPECT_EQ((TPoint{view_->GetViewX(), view_->GetViewY()}), (TPoint{30, 38}));
  view_->MouseUp(mbLeft, {}, 180, 141);
  EXPECT_EQ((TPoint{view_->GetViewX(), view_->GetViewY()}), (TPoint{50, 48}));

  view_->SetViewXY(10, 30);
  view_->SetMouseInteract({miScroll, miZoom});
  view_->MouseDown(mbRight, {ssRight}, 200, 150);
  view_->MouseMove({ssRight}, 195, 148);
  EXPECT_EQ((TPoint{view_->GetViewX(), view_->GetViewY()}), (TPoint{20, 34}));
  view_->MouseUp(mbRight, {}, 190, 146);
  EXPECT_EQ((TPoint{view_->GetViewX(), view_->GetViewY()}), (TPoint{20, 34})) << "only the left release scrolls";
  EXPECT_EQ(view_->GetZoomX(), 100);
}

// Polygon corners and the rubber band snap to the last corner's row or
// column with Alt or ForceConstrain; a real double click's second press
// adds no corner; Shift adds a polygon and keeps the selection.
TEST_F(MouseStepsTest, PolygonAndLassoPointsThroughTheScroll) {
  LoadScrolled();
  view_->SetMouseInteract({miSelectPolygon});
  Drag({{20, 21}}, {ssAlt});  // nothing to snap to
  EXPECT_EQ(view_->GetPolySel(0), (TPoint{30, 51}));
  view_->MouseMove({ssAlt}, 150, 27);
  EXPECT_EQ(view_->GetRubberPoint(), (TPoint{150, 21}));
  view_->MouseMove({ssAlt}, 26, 120);
  EXPECT_EQ(view_->GetRubberPoint(), (TPoint{20, 120}));
  view_->MouseMove({}, 150, 27);
  EXPECT_EQ(view_->GetRubberPoint(), (TPoint{150, 27}));
  Drag({{100, 26}}, {ssAlt});
  EXPECT_EQ(view_->GetPolySel(1), (TPoint{110, 51}));
  view_->ForceConstrain = true;
  Drag({{103, 90}});
  view_->ForceConstrain = false;
  EXPECT_EQ(view_->GetPolySel(2), (TPoint{110, 120}));
  EXPECT_NE(view_->GetCanvas()->GetPen()->GetMode(), pmNot);
  Drag({{20, 90}});
  Drag({{20, 90}}, {ssDouble});
  EXPECT_FALSE(view_->GetPolygonDrawing());
  EXPECT_EQ(view_->GetPolySelCount(), 4);
  EXPECT_TRUE(view_->IsPointInsideSelection(60, 80));

  // With Shift a new polygon starts after a break point, and the double
  // click keeps the old one.
  Drag({{300, 200}}, {ssShift});
  ASSERT_EQ(view_->GetPolySelCount(), 6);
  EXPECT_TRUE(IsSelBreak(view_->GetPolySel(4)));
  EXPECT_EQ(view_->GetMovingGrip(50, 50, {}), -1) << "no move while a polygon is drawn";
  Drag({{380, 200}}, {ssShift});
  Drag({{380, 260}}, {ssShift});
  Drag({{380, 260}}, {ssShift, ssDouble});
  EXPECT_TRUE(view_->IsPointInsideSelection(60, 80));
  EXPECT_TRUE(view_->IsPointInsideSelection(370, 215));

  // A lasso's points are the pointer's, through the scroll; Shift adds.
  int changes = 0;
  view_->OnSelectionChange = [&](TObject*) { ++changes; };
  view_->DeSelect();
  view_->SetMouseInteract({miSelectLasso});
  Drag({{200, 100}, {260, 100}, {260, 160}, {200, 160}});
  EXPECT_EQ(view_->GetPolySel(1), (TPoint{270, 130}));
  EXPECT_FALSE(view_->GetPolygonDrawing());
  EXPECT_EQ(changes, 1);
  Drag({{20, 20}, {60, 20}, {60, 60}}, {ssShift});
  EXPECT_TRUE(view_->IsPointInsideSelection(240, 140));
  EXPECT_TRUE(view_->IsPointInsideSelection(55, 30));
  view_->OnSelectionChange = nullptr;
}

// A shape pressed with Shift but ended without it replaces the selection:
// a mask-only selection (the wand's, over the whole one-coloured picture)
// is emptied before the shape goes in; ended with Shift, it stays beside
// the shape. A polygon ends at its double click.
TEST_F(MouseStepsTest, AShapeEndedWithoutShiftReplacesTheSelection) {
  Load(300, 250);
  RestPointer();
  view_->GetLKBitmap()->Fill(90);
  view_->Update();
  view_->PaintNow();
  struct Case {
    const char* name;
    TLKMouseInteractItem mode;
  } cases[] = {{"lasso", miSelectLasso}, {"circle", miSelectCircle}, {"polygon", miSelectPolygon}};
  for (const Case& c : cases) {
    for (bool shiftAtEnd : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shiftAtEnd ? ", Shift at the end" : ""));
      view_->DeSelect();
      view_->WandMode = lkwExclusive;
      view_->SelectMagicWand(250, 200, lkspReplace);
      ASSERT_TRUE(view_->IsPointInsideSelection(250, 200));
      ASSERT_EQ(view_->GetPolySelCount(), 0);
      view_->SetMouseInteract({c.mode});
      const TShiftState end = shiftAtEnd ? TShiftState{ssShift} : TShiftState{};
      if (c.mode == miSelectPolygon) {
        Drag({{20, 20}}, {ssShift});
        Drag({{80, 20}}, end);
        Drag({{80, 80}}, end);
        Drag({{80, 80}}, end + TShiftState{ssDouble});
      } else {
        // The lasso goes round a square, the circle's box is its diagonal.
        const std::vector<TPoint> way = c.mode == miSelectLasso ? std::vector<TPoint>{{80, 20}, {80, 80}, {20, 80}}
                                                                : std::vector<TPoint>{{50, 50}, {80, 80}};
        view_->MouseDown(mbLeft, {ssLeft, ssShift}, 20, 20);
        for (TPoint p : way) view_->MouseMove({ssLeft, ssShift}, p.X, p.Y);
        view_->MouseUp(mbLeft, end, way.back().X, way.back().Y);
      }
      EXPECT_FALSE(view_->GetPolygonDrawing());
      EXPECT_TRUE(view_->IsPointInsideSelection(60, 40));
      EXPECT_EQ(view_->IsPointInsideSelection(250, 200), shiftAtEnd);
    }
  }
}

// Which releases remove, move or select, and that no drag state outlives
// the release.
TEST_F(MouseStepsTest, ReleasesEndEveryDrag) {
  Load(300, 250);
  RestPointer();
  int changes = 0;
  view_->OnSelectionChange = [&](TObject*) { ++changes; };
  auto selectBox = [&] {
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(20, 30, 80, 90, lkspReplace);
    view_->SetSelectionBase(lksbClientArea);
  };
  // A zoom-only drag afterwards must touch no selection.
  auto zoomDragKeeps = [&](const char* After) {
    const bool selected = view_->GetSelected();
    const TRect box = MaskBox();
    const Integer points = view_->GetPolySelCount();
    view_->SetMouseInteract({miZoom});
    Drag({{100, 100}, {150, 130}});
    EXPECT_EQ(view_->GetSelected(), selected) << After;
    EXPECT_EQ(view_->GetPolySelCount(), points) << After;
    if (selected) EXPECT_EQ(MaskBox(), box) << After;
  };

  // Clicks outside remove; a click inside a movable selection keeps it.
  struct ClickRow {
    TLKMouseInteractItem mode;
    TPoint at;
    bool kept;
  };
  const ClickRow clicks[] = {
      {miSelect, {200, 150}, false},       {miSelectCircle, {200, 150}, false}, {miSelectLasso, {200, 150}, false},
      {miSelectCircle, {28, 82}, true},    {miSelectLasso, {28, 82}, true},
  };
  for (const ClickRow& r : clicks) {
    selectBox();
    view_->SetMouseInteract({r.mode});
    Drag({r.at});
    EXPECT_EQ(view_->GetSelected(), r.kept) << int(r.mode) << " " << r.at;
    if (r.kept) EXPECT_EQ(MaskBox(), (TRect{20, 30, 79, 89})) << int(r.mode);
    zoomDragKeeps("a click");
  }
  // A fixed-size ellipse is placed by the click alone.
  view_->SetSelectionAspectRatio(0);
  view_->FixedSelWidth = 40;
  view_->FixedSelHeight = 20;
  view_->SetMouseInteract({miSelectCircle});
  Drag({{150, 120}});
  EXPECT_TRUE(view_->GetSelected());
  view_->SetSelectionAspectRatio(-1);

  // An ellipse drag tells once.
  view_->DeSelect();
  changes = 0;
  Drag({{150, 120}, {190, 130}});
  EXPECT_EQ(changes, 1);

  // A move moves the mask; in the polygon and wand modes it tells.
  for (auto [mode, told] : {std::pair{miSelectPolygon, 1}, {miSelectMagicWand, 1}, {miSelect, 0}}) {
    selectBox();
    view_->SetMouseInteract({mode});
    changes = 0;
    Drag({{28, 82}, {38, 87}});
    EXPECT_EQ(changes, told) << int(mode);
    EXPECT_EQ(MaskBox(), (TRect{30, 35, 89, 94})) << int(mode);
    zoomDragKeeps("a move");
  }

  // Shift adds a rectangle from the press to the pointer.
  selectBox();
  view_->SetMouseInteract({miSelect});
  Drag({{150, 100}, {180, 130}, {200, 160}}, {ssShift});
  EXPECT_TRUE(view_->IsPointInsideSelection(50, 60));
  EXPECT_TRUE(view_->IsPointInsideSelection(160, 110));
  EXPECT_FALSE(view_->IsPointInsideSelection(120, 130));
  EXPECT_FALSE(view_->IsPointInsideSelection(160, 180));

  // A double click inside a rectangle leaves it whole.
  selectBox();
  view_->SetMouseInteract({miSelect});
  Drag({{50, 60}});
  Drag({{50, 60}}, {ssDouble});
  EXPECT_EQ(view_->GetPolySelCount(), 4);
  EXPECT_EQ(MaskBox(), (TRect{20, 30, 79, 89}));

  // The wand selects the region under the release point.
  TLKBitmap* b = view_->GetLKBitmap();
  for (Integer y = 0; y < 250; ++y)
    for (Integer x = 0; x < 300; ++x)
      static_cast<TRGB*>(b->GetScanLine(y))[x] = x < 100 || y >= 140 ? TRGB{0, 0, 200} : TRGB{255, 255, 255};
  view_->Update();
  view_->PaintNow();
  view_->DeSelect();
  view_->SetMouseInteract({miSelectMagicWand});
  changes = 0;
  Drag({{150, 30}});
  EXPECT_EQ(MaskBox(), (TRect{100, 0, 299, 139}));
  EXPECT_EQ(changes, 1);

  // A zoom click ends a lasso's polygon.
  view_->DeSelect();
  view_->SetMouseInteract({miZoom, miSelectLasso});
  Drag({{40, 40}});
  EXPECT_EQ(view_->GetZoomX(), 200);
  EXPECT_FALSE(view_->GetPolygonDrawing());
  view_->SetZoom(100);
  view_->SetViewXY(0, 0);
  view_->PaintNow();
  view_->OnSelectionChange = nullptr;
}

// Moving layers: the picture's own layer too, and the layer under the
// press becomes the current one; a layer drag selects nothing.
TEST_F(MouseStepsTest, LayerPressesPickTheLayerUnderThePointer) {
  Load(300, 250);
  RestPointer();
  TLKLayer* L = AddUnlockedLayer(40, 20, 100, 100);  // client (100, 100) - (140, 120)
  TLKLayer* base = view_->GetLayer(0);
  base->Locked = false;
  std::vector<std::pair<Integer, TLKLayerEvent>> events;
  view_->OnLayerNotify = [&](TObject*, Integer I, TLKLayerEvent E) { events.emplace_back(I, E); };
  view_->SetMouseInteract({miMoveLayers});
  const std::vector<std::pair<Integer, TLKLayerEvent>> moved0{
      {0, lklSelected}, {0, lklMoving}, {0, lklMoving}, {0, lklMoved}};
  for (TPoint at : {TPoint{200, 110}, TPoint{110, 200}}) {
    view_->SetLayersCurrent(1);
    base->PosX = base->PosY = 0;
    view_->Update();
    view_->PaintNow();
    events.clear();
    Drag({at, {at.X + 3, at.Y + 1}, {at.X + 7, at.Y + 3}});
    EXPECT_EQ(view_->GetLayersCurrent(), 0) << at;
    EXPECT_EQ((TPoint{base->PosX, base->PosY}), (TPoint{7, 3})) << at;
    EXPECT_EQ((TPoint{L->PosX, L->PosY}), (TPoint{100, 100})) << at;
    EXPECT_EQ(events, moved0) << at;
  }
  EXPECT_FALSE(view_->GetSelected());
  view_->OnLayerNotify = nullptr;
}

// Zooming onto the selection fits its width and height into the client
// area; a selection under two pixels on a side, or none, zooms nothing.
TEST_F(MouseStepsTest, ZoomOntoTheSelectionFitsEachSide) {
  Load(300, 250);
  const double cw = view_->GetClientWidth(), ch = view_->GetClientHeight();
  struct Row {
    TRect sel;
    bool keep;
    double zx, zy;
  };
  const Row rows[] = {
      {{50, 40, 100, 80}, true, std::min(cw / 0.5, ch / 0.4), std::min(cw / 0.5, ch / 0.4)},
      {{50, 40, 100, 80}, false, cw / 0.5, ch / 0.4},
      {{50, 40, 250, 140}, false, cw / 2, ch / 1},
      {{50, 40, 52, 80}, true, ch / 0.4, ch / 0.4},
      {{50, 40, 100, 42}, true, cw / 0.5, cw / 0.5},
      {{50, 40, 51, 80}, true, 100, 100},
      {{50, 40, 100, 41}, true, 100, 100},
  };
  for (const Row& r : rows) {
    view_->SetZoom(100);
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(r.sel.Left, r.sel.Top, r.sel.Right, r.sel.Bottom, lkspReplace);
    view_->ZoomSelection(r.keep);
    EXPECT_DOUBLE_EQ(view_->GetZoomX(), r.zx) << r.sel;
    EXPECT_DOUBLE_EQ(view_->GetZoomY(), r.zy) << r.sel;
  }
  view_->SetZoom(100);
  view_->DeSelect();
  view_->ZoomSelection(true);
  EXPECT_EQ(view_->GetZoomX(), 100);
}


// Ellipses: a fixed-size one is centred on the pointer at every move, a
// ratio takes the larger half size, the points stay on the picture, and
// the press shows the outline.
TEST_F(MouseStepsTest, EllipsePointsFollowThePointerThroughTheScroll) {
  LoadScrolled();
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(300, 300, 340, 340, lkspReplace);
  view_->SetSelectionBase(lksbClientArea);
  view_->SetMouseInteract({miSelectCircle});
  view_->HideSelectionEx(false);
  view_->MouseDown(mbLeft, {ssLeft}, 100, 120);
  EXPECT_TRUE(view_->GetSelectionOutline()->Shown);
  view_->MouseUp(mbLeft, {}, 100, 120);

  struct Row {
    double aspect;
    TPoint from, to;
    std::size_t count;
    TPoint first, half;  // points 0 and count / 2
  };
  const Row rows[] = {
      // Fixed 40 x 20: half sizes 20 and 10 around the last pointer place.
      {0, {100, 120}, {150, 130}, 62, {180, 160}, {140, 160}},
      // Ratio 0.5 of the larger half size (30, from the height).
      {0.5, {150, 120}, {160, 150}, 94, {190, 150}, {130, 150}},
  };
  view_->FixedSelWidth = 40;
  view_->FixedSelHeight = 20;
  for (const Row& r : rows) {
    view_->DeSelect();
    view_->SetSelectionAspectRatio(r.aspect);
    view_->MouseDown(mbLeft, {ssLeft}, r.from.X, r.from.Y);
    view_->MouseMove({ssLeft}, r.to.X, r.to.Y);
    ASSERT_EQ(std::size_t(view_->GetPolySelCount()), r.count) << r.aspect;
    EXPECT_EQ(view_->GetPolySel(0), r.first) << r.aspect;
    EXPECT_EQ(view_->GetPolySel(Integer(r.count / 2)), r.half) << r.aspect;
    view_->MouseUp(mbLeft, {}, r.to.X, r.to.Y);
  }
  // Fixed sizes are rounded on the screen before halving: 150 is 75 a side.
  view_->SetSelectionAspectRatio(0);
  view_->FixedSelWidth = view_->FixedSelHeight = 150;
  view_->DeSelect();
  view_->MouseDown(mbLeft, {ssLeft}, 200, 200);
  const Integer n = view_->GetPolySelCount();
  EXPECT_EQ(view_->GetPolySel(0), (TPoint{285, 230}));
  EXPECT_EQ(view_->GetPolySel(n / 4).Y, 305);
  view_->MouseUp(mbLeft, {}, 200, 200);
  view_->FixedSelWidth = 40;
  view_->FixedSelHeight = 20;

  // A fixed rectangle is centred on the press, each axis on its own.
  view_->SetSelectionAspectRatio(0);
  view_->SetMouseInteract({miSelect});
  view_->MouseDown(mbLeft, {ssLeft}, 100, 120);
  EXPECT_EQ((TPoint{view_->GetSelX1(), view_->GetSelY1()}), (TPoint{90, 140}));
  view_->MouseUp(mbLeft, {}, 100, 120);
  view_->SetSelectionAspectRatio(-1);

  // Near the picture's right and bottom edges the points stop at its width
  // and height.
  Load(300, 250);
  view_->SetMouseInteract({miSelectCircle});
  view_->DeSelect();
  view_->MouseDown(mbLeft, {ssLeft, ssAlt}, 280, 240);
  view_->MouseMove({ssLeft, ssAlt}, 300, 250);
  Integer maxX = 0, maxY = 0;
  for (Integer i = 0; i < view_->GetPolySelCount(); ++i) {
    maxX = std::max(maxX, view_->GetPolySel(i).X);
    maxY = std::max(maxY, view_->GetPolySel(i).Y);
  }
  EXPECT_EQ(maxX, 300);
  EXPECT_EQ(maxY, 250);
  view_->MouseUp(mbLeft, {ssAlt}, 300, 250);
}

// Every drag that follows the pointer scrolls the view while the pointer is
// outside the picture (a selection move only when it may), and tells of
// the change at each move.
TEST_F(MouseStepsTest, DragsAutoScrollAndTellAtEachMove) {
  struct Row {
    const char* name;
    TLKMouseInteract mode;
    TPoint press;
    bool canScroll;
    Integer viewX;
  };
  // Selection (90, 70) - (150, 110) on the client, layer (300, 200) -
  // (340, 220).
  const Row rows[] = {
      {"selection grip", {miSelect}, {90, 70}, true, 0},
      {"selection move", {miSelect}, {140, 75}, true, 0},
      {"selection move, no scroll", {miSelect}, {140, 75}, false, 10},
      {"lasso", {miSelectLasso}, {250, 150}, true, 0},
      {"ellipse", {miSelectCircle}, {250, 150}, true, 0},
      {"layer move", {miMoveLayers}, {320, 210}, true, 0},
      {"layer grip", {miResizeLayers}, {340, 220}, true, 0},
  };
  LoadScrolled();
  TLKLayer* L = AddUnlockedLayer(40, 20, 310, 230);
  int changing = 0;
  view_->OnSelectionChanging = [&](TObject*) { ++changing; };
  for (const Row& r : rows) {
    view_->SetViewXY(10, 30);
    L->PosX = 310;
    L->PosY = 230;
    L->DisplayWidth = L->DisplayHeight = 0;
    view_->SetLayersCurrent(r.mode.Contains(miResizeLayers) ? 1 : 0);
    view_->Update();
    view_->PaintNow();
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(100, 100, 160, 140, lkspReplace);
    view_->SetSelectionBase(lksbClientArea);
    TLKSelectionOptions o = view_->GetSelectionOptions();
    if (r.canScroll)
      o.Include(lksoCanScroll);
    else
      o.Exclude(lksoCanScroll);
    view_->SetSelectionOptions(o);
    view_->SetMouseInteract(r.mode);
    RestPointer();
    view_->MouseDown(mbLeft, {ssLeft}, r.press.X, r.press.Y);
    changing = 0;
    view_->MouseMove({ssLeft}, r.press.X - 5, r.press.Y + 3);
    if (r.mode.Contains(miSelect) || r.mode.Contains(miSelectLasso) || r.mode.Contains(miSelectCircle))
      EXPECT_EQ(changing, 1) << r.name;
    TestHooks::SetPointerPos(view_->ClientToScreen(TPoint{-10, 150}));
    view_->MouseMove({ssLeft}, -10, 150);
    EXPECT_EQ(view_->GetViewX(), r.viewX) << r.name;
    RestPointer();
    view_->MouseUp(mbLeft, {}, 200, 150);
  }
  view_->SetSelectionOptions(view_->GetSelectionOptions() + TLKSelectionOptions{lksoCanScroll});
  view_->OnSelectionChanging = nullptr;
}

// Between a polygon's corners each move of the band tells.
TEST_F(MouseStepsTest, ThePolygonsBandTellsAtEachMove) {
  Load(300, 250);
  RestPointer();
  view_->SetMouseInteract({miSelectPolygon});
  Drag({{20, 20}});
  int changing = 0;
  view_->OnSelectionChanging = [&](TObject*) { ++changing; };
  view_->MouseMove({}, 100, 30);
  view_->MouseMove({}, 120, 60);
  EXPECT_EQ(changing, 2);
  view_->OnSelectionChanging = nullptr;
}

// Below the smallest step a zoom-out click goes to that step.
TEST_F(MouseStepsTest, AZoomOutClickUnderTheSmallestStepGoesToIt) {
  Load(300, 250);
  view_->SetMouseInteract({miZoom});
  view_->SetZoom(1);
  ASSERT_EQ(view_->GetZoomX(), 1);
  Drag({{1, 1}}, {}, mbRight);
  EXPECT_EQ(view_->GetZoomX(), 2);
}

// A grip drag keeps the pressed rectangle's proportions with Alt,
// ForceConstrain or a positive aspect ratio (1 keeps it square), and not
// otherwise, also not with the fixed-size ratio 0 made sizeable.
TEST_F(MouseStepsTest, GripDragsKeepTheProportionsOnlyWhenAsked) {
  LoadScrolled();
  view_->SetMouseInteract({miSelect});
  struct Row {
    const char* name;
    TShiftState held;
    bool force;
    double ratio;
    TRect box;
  };
  // The 40 x 20 box (100, 100) - (139, 119) on the picture; its bottom-right
  // grip is dragged to the picture's (180, 130).
  const Row rows[] = {
      {"free", {}, false, -1, {100, 100, 180, 130}},
      {"Alt", {ssAlt}, false, -1, {100, 100, 180, 140}},
      {"ForceConstrain", {}, true, -1, {100, 100, 180, 140}},
      {"ratio 1", {}, false, 1, {100, 100, 180, 180}},
      {"ratio 0", {}, false, 0, {100, 100, 180, 130}},
  };
  for (const Row& r : rows) {
    view_->SetSelectionAspectRatio(-1);
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(100, 100, 140, 120, lkspReplace);
    view_->SetSelectionBase(lksbClientArea);
    view_->SetSelectionAspectRatio(r.ratio);
    TLKSelectionOptions o = view_->GetSelectionOptions();
    o.Include(lksoSizeable);
    view_->SetSelectionOptions(o);
    view_->ForceConstrain = r.force;
    ASSERT_EQ(view_->GetGripAt(130, 90), lkBottomRight) << r.name;
    Drag({{130, 90}, {170, 100}}, r.held);
    EXPECT_EQ(MaskBox(), r.box) << r.name;
  }
  view_->ForceConstrain = false;
}

}  // namespace mouse_steps_test
