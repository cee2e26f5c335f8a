// Scripted press, move and release sequences for each mouse mode of the
// view, and the crop of a selection drawn with the mouse.
#include <stdexcept>
#include <vector>

#include <QApplication>

#include "interact_fixture.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "processing/lumerakproc.h"

TEST_F(InteractTest, ZoomClicksStepThroughTheTable) {
  Load(300, 300);
  view_->SetMouseInteract({miZoom});
  struct Row {
    double from;
    TMouseButton button;
    double to;
  };
  const Row rows[] = {{100, mbLeft, 200}, {100, mbRight, 75}, {33, mbLeft, 50},   {2, mbRight, 2},
                      {150, mbRight, 100}, {250, mbRight, 150}, {75, mbLeft, 100}, {300, mbLeft, 400},
                      // Every step of the table, up from each and down from each.
                      {1, mbLeft, 2}, {2, mbLeft, 5}, {5, mbLeft, 10}, {10, mbLeft, 25}, {25, mbLeft, 33},
                      {50, mbLeft, 75}, {75, mbRight, 50}, {50, mbRight, 33}, {33, mbRight, 25},
                      {25, mbRight, 10}, {10, mbRight, 5}, {5, mbRight, 2}};
  for (const Row& r : rows) {
    view_->SetZoom(r.from);
    Drag({{1, 1}}, {}, r.button);  // on the picture even at 1 %
    EXPECT_EQ(view_->GetZoomX(), r.to) << r.from << (r.button == mbLeft ? " left" : " right");
  }
  // A handler that puts the zoom back prevents it.
  view_->SetZoom(100);
  int asked = 0;
  view_->OnZoomIn = [&](TObject*, double& Z) {
    ++asked;
    Z = view_->GetZoomX();
  };
  Drag({{10, 10}});
  EXPECT_EQ(view_->GetZoomX(), 100);
  // The click still ends a lasso's polygon.
  view_->SetMouseInteract({miZoom, miSelectLasso});
  Drag({{10, 10}});
  EXPECT_EQ(view_->GetZoomX(), 100);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(view_->GetPolygonDrawing());
  view_->OnZoomIn = nullptr;
}

TEST_F(InteractTest, SelectModeDrawsKeepsMovesAndRemoves) {
  Load(300, 250);
  view_->SetMouseInteract({miSelect});
  int changes = 0, changing = 0;
  view_->OnSelectionChange = [&](TObject*) { ++changes; };
  view_->OnSelectionChanging = [&](TObject*) { ++changing; };

  Drag({{20, 30}, {60, 50}, {100, 90}});
  EXPECT_TRUE(view_->GetSelected());
  EXPECT_EQ(MaskBox(), (TRect{20, 30, 99, 89}));
  EXPECT_EQ(changes, 1);
  EXPECT_GT(changing, 2);

  // A click inside without a move keeps the selection.
  Drag({{50, 50}});
  EXPECT_TRUE(view_->GetSelected());
  EXPECT_EQ(MaskBox(), (TRect{20, 30, 99, 89}));

  // A drag inside moves it; the mask follows the outline at the release.
  Drag({{50, 50}, {55, 52}, {60, 60}});
  EXPECT_EQ(MaskBox(), (TRect{30, 40, 109, 99}));

  // Without cutting, a move stops at the picture's edge.
  Drag({{50, 50}, {0, 50}});
  EXPECT_EQ(MaskBox(), (TRect{0, 40, 79, 99}));

  // Shift on a grip starts a new rectangle added to the selection.
  Drag({{0, 40}, {200, 200}, {220, 210}}, {ssShift});
  EXPECT_EQ(view_->GetPolySelCount(), 9);
  EXPECT_TRUE(view_->IsPointInsideSelection(210, 205));
  EXPECT_TRUE(view_->IsPointInsideSelection(10, 50));

  // A click outside removes it and tells so.
  changes = 0;
  Drag({{280, 20}});
  EXPECT_FALSE(view_->GetSelected());
  EXPECT_EQ(changes, 1);
}

TEST_F(InteractTest, FixedSizeRectangleAndCircleAreCentredOnThePress) {
  Load(300, 300);
  view_->SetMouseInteract({miSelect});
  view_->FixedSelWidth = 40;
  view_->FixedSelHeight = 20;
  view_->SetSelectionAspectRatio(0);
  view_->MouseDown(mbLeft, {ssLeft}, 100, 100);
  EXPECT_EQ(view_->GetSelX1(), 80);
  EXPECT_EQ(view_->GetSelY1(), 90);
  EXPECT_EQ(view_->GetSelX2(), 118);  // the far corner is (X + hw - 1) exclusive
  EXPECT_EQ(view_->GetSelY2(), 108);
  view_->MouseUp(mbLeft, {}, 100, 100);
  // Past the right edge the fixed rectangle keeps its size; its exclusive
  // right edge lands on W - 1.
  Drag({{290, 100}});
  EXPECT_EQ(MaskBox().Right, 298);
  EXPECT_EQ(MaskBox().Right - MaskBox().Left, 38);

  view_->SetSelectionAspectRatio(-1);
  view_->SetMouseInteract({miSelectCircle});
  Drag({{150, 150}, {170, 160}, {190, 170}});
  EXPECT_TRUE(view_->GetSelected());
  EXPECT_EQ(MaskBox(), (TRect{110, 130, 189, 169}));
}

TEST_F(InteractTest, LassoPolygonAndWand) {
  Load(200, 200);
  int changes = 0;
  view_->OnSelectionChange = [&](TObject*) { ++changes; };
  view_->SetMouseInteract({miSelectLasso});
  Drag({{10, 10}, {100, 10}, {100, 100}, {10, 100}});
  EXPECT_TRUE(view_->GetSelected());
  EXPECT_TRUE(view_->IsPointInsideSelection(50, 50));
  EXPECT_EQ(changes, 1);
  Drag({{150, 150}});  // a lasso click removes without telling
  EXPECT_FALSE(view_->GetSelected());
  EXPECT_EQ(changes, 1);

  // A polygon: one press per corner, a double click ends it.
  view_->SetMouseInteract({miSelectPolygon});
  for (TPoint p : {TPoint{20, 20}, TPoint{120, 20}, TPoint{120, 80}}) Drag({p});
  EXPECT_TRUE(view_->GetSelectionMask()->IsEmpty());
  view_->MouseDown(mbLeft, {ssLeft, ssDouble}, 120, 80);
  view_->MouseUp(mbLeft, {}, 120, 80);
  EXPECT_TRUE(view_->IsPointInsideSelection(100, 30));
  EXPECT_FALSE(view_->IsPointInsideSelection(30, 70));
  EXPECT_EQ(changes, 2);

  // The wand: the picture's left half is one colour.
  TLKBitmap* b = view_->GetLKBitmap();
  for (Integer y = 0; y < 200; ++y)
    for (Integer x = 0; x < 200; ++x)
      static_cast<TRGB*>(b->GetScanLine(y))[x] = x < 100 ? TRGB{0, 0, 200} : TRGB{255, 255, 255};
  view_->Update();
  view_->PaintNow();
  for (TLKMagicWandMode mode : {lkwInclusive, lkwExclusive, lkwGlobal}) {
    view_->DeSelect();
    view_->WandMode = mode;
    view_->SetMouseInteract({miSelectMagicWand});
    Drag({{30, 30}});
    EXPECT_EQ(MaskBox(), (TRect{0, 0, 99, 199})) << int(mode);
    // A press inside followed by a drag moves the selection.
    Drag({{30, 30}, {40, 40}});
    EXPECT_EQ(MaskBox().Left, 10) << int(mode);
  }
}

TEST_F(InteractTest, LayersMoveAndResizeOnTheirGrips) {
  Load(300, 300);
  TLKLayer* L = AddUnlockedLayer(50, 40, 100, 100);
  const Integer i = view_->GetLayersCount() - 1;
  view_->SetMouseInteract({miMoveLayers, miResizeLayers});
  Drag({{120, 120}, {130, 125}});
  EXPECT_EQ(view_->GetLayersCurrent(), i);
  EXPECT_EQ(L->PosX, 110);
  EXPECT_EQ(L->PosY, 105);
  view_->PaintNow();
  // Grips 1..8: corners from the top left clockwise, then the sides; each
  // row drags one by (+10, +6) and gives position and display size.
  struct Row {
    Integer grip;
    TPoint at;
    Integer x, y, w, h;
  };
  const TRect r = L->ClientRect;
  const Row rows[] = {
      {1, {r.Left, r.Top}, 120, 111, 40, 34},
      {3, {r.Right, r.Bottom}, 110, 105, 60, 46},
      {6, {r.Right, (r.Top + r.Bottom) / 2}, 110, 105, 60, 40},
      {8, {(r.Left + r.Right) / 2, r.Bottom}, 110, 105, 50, 46},
  };
  for (const Row& w : rows) {
    L->PosX = 110;
    L->PosY = 105;
    L->DisplayWidth = L->DisplayHeight = 0;
    view_->Update();
    view_->PaintNow();
    EXPECT_EQ(view_->FindLayerGrip(w.at.X, w.at.Y), w.grip);
    Drag({w.at, {w.at.X + 10, w.at.Y + 6}});
    EXPECT_EQ((std::vector<Integer>{L->PosX, L->PosY, L->GetWidth(), L->GetHeight()}),
              (std::vector<Integer>{w.x, w.y, w.w, w.h}))
        << "grip " << w.grip;
  }
}

TEST_F(InteractTest, AutoScrollFollowsAnInjectedPointerUntilTheEdge) {
  Load(2000, 2000);
  view_->SetViewXY(300, 300);
  view_->SetMouseInteract({miSelect});
  view_->MouseDown(mbLeft, {ssLeft}, 50, 50);
  const Integer vx = view_->GetViewX();
  // The pointer 10 pixels left of the picture: the view scrolls left to 0.
  TestHooks::SetPointerPos(view_->ClientToScreen(TPoint{-10, 50}));
  view_->MouseMove({ssLeft}, -10, 50);
  EXPECT_EQ(view_->GetViewX(), 0);
  EXPECT_LT(view_->GetViewX(), vx);
  EXPECT_EQ(view_->GetViewY(), 300);
  // Back inside: nothing more moves.
  TestHooks::SetPointerPos(view_->ClientToScreen(TPoint{30, 90}));
  view_->MouseMove({ssLeft}, 30, 90);
  EXPECT_EQ(view_->GetViewX(), 0);
  view_->MouseUp(mbLeft, {}, 30, 90);
  // The anchor moved with the picture: the rectangle still starts at bitmap
  // x 350.
  EXPECT_EQ(MaskBox(), (TRect{30, 350, 349, 389}));
}

TEST_F(InteractTest, CropSelectedByMouse) {
  Load(300, 200);
  view_->SetMouseInteract({miSelect});
  Drag({{40, 30}, {140, 110}});
  // A click inside, then the double click that finishes the crop.
  Drag({{80, 60}});
  Drag({{80, 60}}, {ssDouble});
  ASSERT_TRUE(view_->GetSelected());
  view_->GetLumerakProc()->CropSel();
  EXPECT_EQ(view_->GetLKBitmap()->GetWidth(), 100);
  EXPECT_EQ(view_->GetLKBitmap()->GetHeight(), 80);
  const TRGB p = static_cast<TRGB*>(view_->GetLKBitmap()->GetScanLine(0))[0];
  EXPECT_EQ(p, (TRGB{40, 30, 70}));
}

// A rectangle being dragged is drawn anew at every move: the outline of the
// move before is gone from the window, not left behind as a trail.
TEST_F(InteractTest, ADraggedRectangleLeavesNoTrail) {
  Load(300, 250);
  view_->SetMouseInteract({miSelect});
  TCanvas* screen = view_->GetSurface()->GetCanvas();
  std::vector<TColor> before;
  for (Integer y = 35; y < 85; ++y) before.push_back(screen->GetPixel(199, y));
  const TShiftState held{ssLeft};
  view_->MouseDown(mbLeft, held, 20, 30);
  view_->MouseMove(held, 200, 150);
  Integer marked = 0;
  for (Integer y = 35; y < 85; ++y) marked += screen->GetPixel(199, y) != before[size_t(y - 35)];
  EXPECT_GT(marked, 10) << "the outline's right edge while the pointer is at x 200";
  view_->MouseMove(held, 100, 90);
  for (Integer y = 35; y < 85; ++y)
    EXPECT_EQ(screen->GetPixel(199, y), before[size_t(y - 35)]) << "the old right edge at y " << y;
  view_->MouseUp(mbLeft, {}, 100, 90);
  EXPECT_EQ(MaskBox(), (TRect{20, 30, 99, 89}));
}

// Switching the mode while a polygon is half drawn closes it with the points
// clicked so far, less the last: the view is never "selected" with an empty
// mask, and the next polygon starts afresh.
TEST_F(InteractTest, AModeChangeClosesAHalfDrawnPolygon) {
  Load(200, 200);
  view_->SetMouseInteract({miSelectPolygon});
  for (TPoint p : {TPoint{20, 20}, TPoint{120, 20}, TPoint{120, 80}, TPoint{20, 80}}) Drag({p});
  ASSERT_TRUE(view_->GetPolygonDrawing());
  view_->SetMouseInteract({miSelect});
  EXPECT_FALSE(view_->GetPolygonDrawing());
  EXPECT_EQ(view_->GetPolySelCount(), 3);
  EXPECT_TRUE(view_->GetSelected());
  EXPECT_TRUE(view_->IsPointInsideSelection(110, 30));
  EXPECT_FALSE(view_->IsPointInsideSelection(30, 70)) << "the last corner was dropped";
  // Back to polygons: a click outside the selection starts a new outline.
  view_->SetMouseInteract({miSelectPolygon});
  Drag({{30, 150}});
  EXPECT_EQ(view_->GetPolySelCount(), 1);
  // A mode change without a polygon being drawn leaves the selection alone.
  view_->DeSelect();
  view_->SetMouseInteract({miSelect});
  Drag({{20, 30}, {100, 90}});
  view_->SetMouseInteract({miSelectPolygon});
  EXPECT_EQ(MaskBox(), (TRect{20, 30, 99, 89}));
}

// A repaint while a polygon is being drawn brings its rubber band back.
TEST_F(InteractTest, ARepaintKeepsThePolygonsRubberBand) {
  Load(200, 200);
  view_->SetMouseInteract({miSelectPolygon});
  Drag({{20, 20}});
  view_->MouseMove({}, 120, 80);
  TCanvas* screen = view_->GetSurface()->GetCanvas();
  // Pixels of column 70 that differ from the picture: the band crosses it.
  auto banded = [&] {
    Integer n = 0;
    for (Integer y = 30; y < 70; ++y) {
      const TColor c = screen->GetPixel(70, y);
      n += c != RGB(static_cast<Byte>(70 + y), static_cast<Byte>(y), 70);
    }
    return n;
  };
  ASSERT_GT(banded(), 0) << "the band is drawn by the move";
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  EXPECT_GT(banded(), 0) << "a repaint draws it again";
  EXPECT_TRUE(view_->GetRubberBandShown());
  // The next move erases it where it was and draws it to the new point.
  view_->MouseMove({}, 20, 120);
  EXPECT_EQ(banded(), 0);
}

// The zoom click's and a layer drag's handlers see the SelectionBase the
// user set, as the wheel's do; the mouse handlers' own base is put back.
TEST_F(InteractTest, HandlersSeeTheUsersSelectionBase) {
  Load(300, 300);
  view_->SetSelectionBase(lksbBitmap);
  std::vector<TLKSelectionBase> seen;
  view_->OnZoomIn = [&](TObject*, double&) { seen.push_back(view_->GetSelectionBase()); };
  view_->OnZoomOut = [&](TObject*, double&) { seen.push_back(view_->GetSelectionBase()); };
  view_->OnLayerNotify = [&](TObject*, Integer, TLKLayerEvent) { seen.push_back(view_->GetSelectionBase()); };
  view_->SetMouseInteract({miZoom});
  Drag({{10, 10}});
  Drag({{10, 10}}, {}, mbRight);
  view_->MouseWheelParams.Action = lkmwZoom;
  view_->DoMouseWheelScroll(120, 10, 10, false);
  view_->DoMouseWheelScroll(-120, 10, 10, false);
  view_->SetZoom(100);
  const Integer i = view_->LayersAdd();
  TLKLayer* L = view_->GetLayer(i);
  L->Bitmap->Allocate(50, 40, lk24RGB);
  L->PosX = L->PosY = 100;
  L->Locked = false;
  view_->Update();
  view_->PaintNow();
  view_->SetMouseInteract({miMoveLayers});
  Drag({{120, 120}, {130, 125}});
  ASSERT_EQ(seen.size(), 7u) << "2 clicks, 2 wheel turns, selected, moving, moved";
  for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], lksbBitmap) << k;
  EXPECT_EQ(view_->GetSelectionBase(), lksbBitmap);
}

// A handler that throws out of a mouse step leaves the user's selection
// base in place.
TEST_F(InteractTest, AHandlerThrowingLeavesTheUsersSelectionBase) {
  Load(300, 300);
  view_->SetSelectionBase(lksbBitmap);
  view_->OnZoomIn = [](TObject*, double&) { throw std::runtime_error("zoom refused"); };
  view_->SetMouseInteract({miZoom});
  EXPECT_THROW(Drag({{10, 10}}), std::runtime_error);
  view_->OnZoomIn = nullptr;
  EXPECT_EQ(view_->GetSelectionBase(), lksbBitmap);
}

// A handler fired inside a mouse step without the swap (the selection
// change of the double click that ends a polygon) may set the selection
// base: the view's later steps still read client pixels. At 200 % the
// rectangle dragged from client (200, 200) to (280, 240) is picture
// (100, 100) to (140, 120).
TEST_F(InteractTest, ABaseSetInsideAStepLeavesLaterStepsInClientPixels) {
  Load(300, 200);
  view_->SetZoom(200);
  view_->SetViewXY(0, 0);
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  view_->OnSelectionChange = [&](TObject*) { view_->SetSelectionBase(lksbBitmap); };
  view_->SetMouseInteract({miSelectPolygon});
  for (const TPoint p : {TPoint{20, 20}, TPoint{100, 20}, TPoint{100, 100}}) Drag({p});
  Drag({{100, 100}}, {ssDouble});
  view_->OnSelectionChange = nullptr;
  ASSERT_FALSE(view_->GetPolygonDrawing());
  EXPECT_EQ(view_->GetSelectionBase(), lksbBitmap);
  view_->SetMouseInteract({miSelect});
  Drag({{200, 200}, {280, 240}});
  EXPECT_EQ(MaskBox(), (TRect{100, 100, 139, 119}));
}

// A press gives the view the keyboard focus when its form is shown, so that
// keys (Shift's cursor, the vector view's Escape and F2) reach it after a
// click; in a hidden form the press takes nothing and raises nothing.
TEST(ViewFocus, APressTakesTheFocusInAShownForm) {
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  auto* view = new TInteractView;
  view->SetParent(&form);
  view->SetBounds(0, 0, 200, 150);
  auto* edit = new TEdit;
  edit->SetParent(&form);
  edit->SetBounds(250, 10, 100, 20);
  FillTestPicture(view->GetLKBitmap(), 50, 40);
  view->Update();
  view->MouseDown(mbLeft, {ssLeft}, 10, 10);
  view->MouseUp(mbLeft, {}, 10, 10);
  EXPECT_FALSE(view->Focused());
  form.Show();
  edit->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(edit->Focused());
  view->MouseDown(mbLeft, {ssLeft}, 10, 10);
  view->MouseUp(mbLeft, {}, 10, 10);
  Application->ProcessMessages();
  EXPECT_TRUE(view->Focused());
  EXPECT_EQ(QApplication::focusWidget(), view->GetFocusWidget());
}

// A zoom-selection drag fits the dragged rectangle to the client area (what
// is visible, not the control's outer size) and gives back the selection
// that was there before the drag.
TEST_F(InteractTest, ZoomSelectionFitsTheClientArea) {
  Load(300, 300);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(200, 200, 240, 240, lkspReplace);
  view_->SetSelectionBase(lksbClientArea);
  view_->SetMouseInteract({miSelectZoom});
  const double cw = view_->GetClientWidth(), ch = view_->GetClientHeight();
  ASSERT_LT(cw, view_->GetWidth());
  Drag({{0, 0}, {50, 20}, {100, 50}});
  EXPECT_DOUBLE_EQ(view_->GetZoomX(), std::min(cw / 1.0, ch / 0.5));
  EXPECT_EQ(view_->GetZoomX(), view_->GetZoomY());
  EXPECT_EQ(view_->GetSavedSelectionsCount(), 0);
  EXPECT_TRUE(view_->GetSelected());
  EXPECT_EQ(MaskBox(), (TRect{200, 200, 239, 239}));
}
