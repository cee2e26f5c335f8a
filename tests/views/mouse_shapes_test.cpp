// The mouse's zoom clicks on stretched and in-between zooms, and the
// ellipse and fixed-size rectangle drags with their radii, point counts and
// client-to-picture conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "views/interact_fixture.h"

namespace mouse_shapes_test {

std::vector<TPoint> OutlineOf(TLumerakView* V) {
  return std::vector<TPoint>(V->GetPolySelArray(), V->GetPolySelArray() + V->GetPolySelCount());
}

// A click steps each axis from its horizontal zoom; the zoom is applied when
// the new value differs from either axis.
TEST_F(InteractTest, ZoomClicksFromStretchedAndInBetweenZooms) {
  Load(300, 300);
  view_->SetMouseInteract({miZoom});
  struct Row {
    double fromX, fromY;
    TMouseButton button;
    double to;
  };
  const Row rows[] = {
      {99, 99, mbLeft, 100},    {199, 199, mbRight, 100}, {200.5, 200.5, mbRight, 100.5},
      {50, 150, mbLeft, 75},    {300, 150, mbRight, 200}, {150, 50, mbRight, 100},
      {100, 200, mbLeft, 200},  {2, 50, mbRight, 2},
  };
  for (const Row& r : rows) {
    view_->SetZoomX(r.fromX);
    view_->SetZoomY(r.fromY);
    ASSERT_EQ(view_->GetZoomY(), r.fromY);
    Drag({{2, 2}}, {}, r.button);  // on the picture even at 2 %
    EXPECT_EQ(view_->GetZoomX(), r.to) << r.fromX << " x " << r.fromY;
    EXPECT_EQ(view_->GetZoomY(), r.to) << r.fromX << " x " << r.fromY;
  }
}

// The clicked picture pixel stays under the pointer: at 200 % the view
// scrolls to 2 x - X + 2 on each axis.
TEST_F(InteractTest, ZoomClickKeepsTheClickedPixelUnderThePointer) {
  Load(300, 300);
  view_->SetMouseInteract({miZoom});
  Drag({{100, 20}});
  ASSERT_EQ(view_->GetZoomX(), 200);
  EXPECT_EQ(view_->GetViewX(), 102);
  EXPECT_EQ(view_->GetViewY(), 22);
}

TEST_F(InteractTest, EllipseDragRadiiPointsAndConversion) {
  Load(300, 300);
  view_->SetMouseInteract({miSelectCircle});
  struct Row {
    const char* name;
    double aspect, zoomX, zoomY;
    TShiftState shift;
    TPoint from, to;
    std::size_t count;
    std::vector<std::pair<std::size_t, TPoint>> points;  // index and place
  };
  const Row rows[] = {
      // Half sizes 40 and 10: Trunc(10 x 2 pi) = 62 points from angle 0.
      {"free", -1, 100, 100, {}, {150, 120}, {190, 130}, 62, {{0, {190, 120}}, {15, {152, 130}}, {31, {110, 120}}}},
      {"small", -1, 100, 100, {}, {150, 120}, {155, 125}, 50, {{0, {155, 120}}}},
      {"large", -1, 100, 100, {}, {150, 150}, {250, 250}, 628, {{0, {250, 150}}, {157, {150, 250}}}},
      {"round with Alt", -1, 100, 100, {ssAlt}, {150, 120}, {190, 130}, 251, {{0, {190, 120}}}},
      {"height from the aspect", 0.5, 100, 100, {}, {150, 120}, {190, 130}, 125, {{0, {190, 120}}}},
      // Twice as wide on the screen: half the radius across in the picture.
      {"stretched", -1, 200, 100, {}, {150, 120}, {190, 130}, 62, {{0, {95, 120}}, {31, {55, 120}}}},
  };
  for (const Row& r : rows) {
    view_->DeSelect();
    view_->SetSelectionAspectRatio(r.aspect);
    view_->SetZoomX(r.zoomX);
    view_->SetZoomY(r.zoomY);
    view_->SetViewXY(0, 0);
    view_->PaintNow();
    int changing = 0;
    view_->OnSelectionChanging = [&](TObject*) { ++changing; };
    view_->MouseDown(mbLeft, r.shift + TShiftState{ssLeft}, r.from.X, r.from.Y);
    changing = 0;
    view_->MouseMove(r.shift + TShiftState{ssLeft}, r.to.X, r.to.Y);
    EXPECT_EQ(changing, 1) << r.name;
    const std::vector<TPoint> o = OutlineOf(view_);
    ASSERT_EQ(o.size(), r.count) << r.name;
    for (const auto& [i, p] : r.points) EXPECT_EQ(o[i], p) << r.name << " point " << i;
    view_->MouseUp(mbLeft, r.shift, r.to.X, r.to.Y);
    view_->OnSelectionChanging = nullptr;
  }
  view_->SetSelectionAspectRatio(-1);
  view_->SetZoom(100);
  view_->SetViewXY(0, 0);
  view_->PaintNow();

  // Past the picture's top-left corner the points are clamped to its edges.
  view_->DeSelect();
  view_->MouseDown(mbLeft, {ssLeft}, 5, 5);
  view_->MouseMove({ssLeft}, 45, 45);
  Integer minX = 300, minY = 300;
  for (const TPoint& p : OutlineOf(view_)) {
    minX = std::min(minX, p.X);
    minY = std::min(minY, p.Y);
  }
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(minY, 0);
  view_->MouseUp(mbLeft, {}, 45, 45);

  // With Shift the ellipse is added after a break point.
  view_->Select(200, 200, 220, 220, lkspReplace);
  view_->MouseDown(mbLeft, {ssLeft, ssShift}, 100, 100);
  view_->MouseMove({ssLeft, ssShift}, 110, 110);
  view_->MouseMove({ssLeft, ssShift}, 120, 110);
  ASSERT_EQ(view_->GetPolySelCount(), 4 + 1 + 62);
  EXPECT_TRUE(IsSelBreak(view_->GetPolySel(4)));
  view_->MouseUp(mbLeft, {ssShift}, 120, 110);
  EXPECT_TRUE(view_->IsPointInsideSelection(210, 210));
  EXPECT_TRUE(view_->IsPointInsideSelection(100, 100));
}

// With the aspect ratio 0 the press alone places the fixed size, scaled by
// each axis's zoom: a rectangle centred on the pointer, an ellipse whose
// centre is the pointer.
TEST_F(InteractTest, FixedSizeShapesFollowEachAxissZoom) {
  Load(300, 300);
  view_->SetSelectionAspectRatio(0);
  view_->FixedSelWidth = 40;
  view_->FixedSelHeight = 20;
  view_->SetZoomX(200);
  view_->SetZoomY(100);
  view_->SetViewXY(0, 0);
  view_->PaintNow();
  // Screen half sizes 40 and 10.
  view_->SetMouseInteract({miSelect});
  view_->MouseDown(mbLeft, {ssLeft}, 100, 100);
  EXPECT_EQ(view_->GetSelX1(), 30);
  EXPECT_EQ(view_->GetSelY1(), 90);
  view_->MouseUp(mbLeft, {}, 100, 100);

  view_->SetMouseInteract({miSelectCircle});
  view_->DeSelect();
  view_->MouseDown(mbLeft, {ssLeft}, 100, 120);
  std::vector<TPoint> o = OutlineOf(view_);
  ASSERT_EQ(o.size(), 62u);
  EXPECT_EQ(o[0], (TPoint{70, 120}));
  view_->MouseUp(mbLeft, {}, 100, 120);

  // Alt makes a dragged rectangle a square.
  view_->SetSelectionAspectRatio(-1);
  view_->SetZoom(100);
  view_->SetViewXY(0, 0);
  view_->PaintNow();
  view_->SetMouseInteract({miSelect});
  view_->MouseDown(mbLeft, {ssLeft, ssAlt}, 20, 20);
  view_->MouseMove({ssLeft, ssAlt}, 60, 40);
  const TLKAnimPolygon* box = view_->GetSelectionOutline();
  EXPECT_EQ((TRect{box->X1, box->Y1, box->X2, box->Y2}), (TRect{20, 20, 60, 60}));
  view_->MouseUp(mbLeft, {ssAlt}, 60, 40);
  view_->SetSelectionAspectRatio(0);

  // Rounded to whole screen pixels before halving: 150 at 100 % is 75 a side.
  view_->SetZoom(100);
  view_->PaintNow();
  view_->FixedSelWidth = 150;
  view_->FixedSelHeight = 150;
  view_->SetMouseInteract({miSelect});
  view_->MouseDown(mbLeft, {ssLeft}, 150, 150);
  EXPECT_EQ(view_->GetSelX1(), 75);
  EXPECT_EQ(view_->GetSelY1(), 75);
  view_->MouseUp(mbLeft, {}, 150, 150);
}

}  // namespace mouse_shapes_test
