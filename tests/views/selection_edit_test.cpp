// Changing a selection that exists: resizing a rectangle by each grip,
// moving outlines and masks to the picture's edges, and feathering an
// 8-bit mask.
#include <gtest/gtest.h>

#include <vector>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "views/interact_fixture.h"

namespace selection_edit_test {

std::vector<TPoint> OutlineOf(TLumerakView* V) {
  return std::vector<TPoint>(V->GetPolySelArray(), V->GetPolySelArray() + V->GetPolySelCount());
}

TRect BoxOf(TLumerakView* V) {
  const TLKAnimPolygon* o = V->GetSelectionOutline();
  return TRect{o->X1, o->Y1, o->X2, o->Y2};
}

// Where a press takes each grip of the outline (20, 30)-(50, 60).
TPoint GripPoint(TLKGrip G) {
  switch (G) {
    case lkTopLeft: return {20, 30};
    case lkTopRight: return {50, 30};
    case lkBottomRight: return {50, 60};
    case lkBottomLeft: return {20, 60};
    case lkLeftSide: return {20, 45};
    case lkRightSide: return {50, 45};
    case lkTopSide: return {35, 30};
    default: return {35, 60};
  }
}

// Each grip moves its own edges; a right or bottom edge lands one past the
// pointer, and an edge dropped onto the opposite one keeps one pixel.
TEST_F(InteractTest, EveryGripMovesItsEdgesAndKeepsAPixelWhenEdgesMeet) {
  Load(200, 200);
  view_->SetMouseInteract({miSelect});
  struct Row {
    TLKGrip grip;
    TPoint to;
    TRect box;
    TLKGrip result;
  };
  const Row rows[] = {
      {lkTopLeft, {10, 15}, {10, 15, 50, 60}, lkTopLeft},
      {lkTopRight, {70, 15}, {20, 15, 71, 60}, lkTopRight},
      {lkBottomRight, {70, 80}, {20, 30, 71, 81}, lkBottomRight},
      {lkBottomLeft, {10, 80}, {10, 30, 50, 81}, lkBottomLeft},
      {lkLeftSide, {10, 99}, {10, 30, 50, 60}, lkLeftSide},
      {lkRightSide, {70, 99}, {20, 30, 71, 60}, lkRightSide},
      {lkTopSide, {99, 15}, {20, 15, 50, 60}, lkTopSide},
      {lkBottomSide, {99, 80}, {20, 30, 50, 81}, lkBottomSide},
      // Onto the opposite edge.
      {lkLeftSide, {50, 45}, {49, 30, 50, 60}, lkLeftSide},
      {lkRightSide, {19, 45}, {20, 30, 21, 60}, lkRightSide},
      {lkTopSide, {35, 60}, {20, 59, 50, 60}, lkTopSide},
      {lkBottomSide, {35, 29}, {20, 30, 50, 31}, lkBottomSide},
  };
  for (const Row& r : rows) {
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(20, 30, 50, 60, lkspReplace);
    const TPoint p = GripPoint(r.grip);
    ASSERT_EQ(view_->GetGripAt(p.X, p.Y), r.grip);
    view_->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    EXPECT_EQ(view_->SelectResizeEx(r.grip, r.to.X, r.to.Y, false), r.result) << int(r.grip) << " " << r.to;
    EXPECT_EQ(BoxOf(view_), r.box) << int(r.grip) << " " << r.to;
    view_->MouseUp(mbLeft, {}, r.to.X, r.to.Y);
  }
}

// With the proportions kept, a box that would pass an edge of the picture
// is cut back along the other axis so that it keeps them.
TEST_F(InteractTest, ProportionalResizeIsCutBackAtThePicturesEdges) {
  Load(300, 100);
  view_->SetMouseInteract({miSelect});
  struct Row {
    const char* name;
    TRect start;
    TLKGrip grip;  // pressed at the bottom-right or the top-left corner
    TPoint to;
    TRect box;
  };
  const Row rows[] = {
      // Square: the bottom reaches row 100 exactly, the right edge follows.
      {"square onto the bottom", {20, 30, 50, 60}, lkBottomRight, {89, 0}, {20, 30, 89, 100}},
      // Twice as wide as high (61 x 31).
      {"wide past the bottom", {20, 30, 80, 60}, lkBottomRight, {200, 0}, {20, 30, 156, 100}},
      {"wide past the right", {200, 10, 260, 40}, lkBottomRight, {320, 0}, {200, 10, 300, 60}},
      // Four times as high as wide (11 x 41), turned over the top.
      {"tall over the top", {100, 10, 110, 50}, lkBottomRight, {20, 0}, {97, 0, 100, 10}},
      {"square past the left", {20, 50, 40, 70}, lkTopLeft, {-20, 0}, {0, 30, 40, 70}},
      {"wide onto the right edge", {200, 10, 260, 40}, lkBottomRight, {299, 0}, {200, 10, 300, 60}},
      // The top-left corner walks right, one column a step, until the top
      // is back on the picture: 49 steps from the left edge.
      {"wide dragged far left", {50, 0, 100, 20}, lkTopLeft, {0, 0}, {49, 0, 100, 20}},
  };
  for (const Row& r : rows) {
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(r.start.Left, r.start.Top, r.start.Right, r.start.Bottom, lkspReplace);
    if (r.grip == lkTopLeft)
      view_->MouseDown(mbLeft, {ssLeft}, r.start.Left, r.start.Top);
    else
      view_->MouseDown(mbLeft, {ssLeft}, r.start.Right, r.start.Bottom);
    view_->SelectResizeEx(r.grip, r.to.X, r.to.Y, true);
    EXPECT_EQ(BoxOf(view_), r.box) << r.name;
    view_->MouseUp(mbLeft, {}, r.to.X, r.to.Y);
  }
}

TEST_F(InteractTest, MovesStopAtEachEdgeAndKeepBreakPoints) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  struct Row {
    const char* name;
    TPoint by;
    TRect box;
  };
  const Row rows[] = {
      {"down only", {0, 5}, {10, 15, 30, 25}},
      {"one right", {1, 0}, {11, 10, 31, 20}},
      {"one down", {0, 1}, {10, 11, 30, 21}},
      {"far up", {0, -500}, {10, 0, 30, 10}},
      {"far left", {-500, 0}, {0, 10, 20, 20}},
      // The picture is wider than high: each axis stops at its own edge.
      {"right past the height", {55, 0}, {65, 10, 85, 20}},
      {"down past the height", {0, 65}, {10, 70, 30, 80}},
  };
  for (const Row& r : rows) {
    view_->Select(10, 10, 30, 20, lkspReplace);
    view_->MoveSelection(r.by.X, r.by.Y);
    EXPECT_EQ(BoxOf(view_), r.box) << r.name;
    EXPECT_EQ(MaskBox(), (TRect{r.box.Left, r.box.Top, r.box.Right - 1, r.box.Bottom - 1})) << r.name;
  }
  // Two polygons stay two: the break point between them does not move.
  view_->Select(10, 10, 20, 20, lkspReplace);
  view_->Select(40, 40, 50, 50, lkspAdd);
  view_->MoveSelection(3, 4);
  ASSERT_EQ(view_->GetPolySelCount(), 9);
  EXPECT_TRUE(IsSelBreak(view_->GetPolySel(4)));
  EXPECT_EQ(view_->GetPolySel(5), (TPoint{43, 44}));
  EXPECT_TRUE(view_->IsPointInsideSelection(13, 14));
  EXPECT_TRUE(view_->IsPointInsideSelection(45, 45));
}

// Moving a mask-held shape renders at once: with the filled option the
// view's render shows it at its new place.
TEST_F(InteractTest, MovingRepaintsTheFilledSelectionAtItsNewPlace) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  TLKSelectionOptions o = view_->GetSelectionOptions();
  o.Include(lksoFilled);
  view_->SetSelectionOptions(o);
  view_->Select(5, 5, 10, 10, lkspReplace);  // shows the outline
  view_->SelectEllipse(60, 40, 20, 20, lkspReplace);
  auto screen = [&](Integer X, Integer Y) {
    const Byte* p = static_cast<const Byte*>(view_->GetBackBufferLK()->GetScanLine(Y)) + X * 3;
    return TRGB{p[0], p[1], p[2]};
  };
  auto picture = [](Integer X, Integer Y) { return TRGB{Byte(X), Byte(Y), Byte(X + Y)}; };
  auto inverted = [](TRGB C) { return TRGB{Byte(255 - C.b), Byte(255 - C.g), Byte(255 - C.r)}; };
  ASSERT_EQ(screen(60, 40), inverted(picture(60, 40)));
  view_->SelectMoveEx(0, -30, 0, false);
  EXPECT_EQ(screen(30, 40), inverted(picture(30, 40)));
  EXPECT_EQ(screen(60, 40), picture(60, 40));
}

// The blur covers the mask's box grown by five radii and cut at the mask's
// edges, on all four sides.
TEST_F(InteractTest, FeatheringReachesEverySideAndThePicturesEdges) {
  Load(80, 80);
  view_->SetSelectionMaskDepth(8);
  view_->SetSelectionBase(lksbBitmap);
  TLKMask* m = view_->GetSelectionMask();
  struct Row {
    const char* name;
    TRect sel;
    std::vector<TPoint> blurredOut;  // outside the selection, within three pixels
    std::vector<TPoint> blurredIn;   // selected, on its border
  };
  const Row rows[] = {
      {"lower than left", {20, 40, 40, 60}, {{17, 50}, {30, 37}, {42, 50}, {30, 62}}, {{20, 50}}},
      {"further right than low", {40, 20, 60, 40}, {{37, 30}, {50, 17}, {62, 30}, {50, 42}}, {{40, 30}}},
      {"at the top left corner", {0, 0, 20, 20}, {{22, 10}, {10, 22}}, {{0, 19}, {19, 0}}},
      {"at the bottom right corner", {60, 60, 80, 80}, {{57, 70}, {70, 57}}, {{79, 60}, {60, 79}}},
  };
  for (const Row& r : rows) {
    view_->Select(r.sel.Left, r.sel.Top, r.sel.Right, r.sel.Bottom, lkspReplace);
    view_->MakeSelectionFeather(2.0);
    for (const TPoint& p : r.blurredOut) EXPECT_GT(m->GetPixel(p.X, p.Y), 0) << r.name << " " << p;
    for (const TPoint& p : r.blurredIn) EXPECT_LT(m->GetPixel(p.X, p.Y), 255) << r.name << " " << p;
  }
}

// Only a selected 8-bit mask is feathered: a 1-bit one keeps its outline
// and its bits.
TEST_F(InteractTest, FeatheringLeavesAOneBitMaskAlone) {
  Load(80, 60);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(20, 20, 40, 40, lkspReplace);
  const std::vector<TPoint> before = OutlineOf(view_);
  view_->MakeSelectionFeather(2.0);
  EXPECT_EQ(OutlineOf(view_), before);
  EXPECT_EQ(MaskBox(), (TRect{20, 20, 39, 39}));
  EXPECT_EQ(view_->GetSelectionMask()->GetPixel(18, 30), 0);
}

// Feathering renders at once: with the area outside the selection marked,
// the blurred border (no longer outside) changes the view's render without
// another paint.
TEST_F(InteractTest, FeatheringRepaintsTheMarkedSelection) {
  Load(80, 60);
  view_->SetSelectionMaskDepth(8);
  view_->SetSelectionBase(lksbBitmap);
  TLKSelectionOptions o = view_->GetSelectionOptions();
  o.Include(lksoMarkOuter);
  view_->SetSelectionOptions(o);
  view_->Select(20, 20, 40, 40, lkspReplace);
  TLKBitmap* back = view_->GetBackBufferLK();
  auto render = [&] {
    std::vector<Byte> pixels;
    for (Integer y = 0; y < back->GetHeight(); ++y) {
      const Byte* row = static_cast<const Byte*>(back->GetScanLine(y));
      pixels.insert(pixels.end(), row, row + back->GetWidth() * 3);
    }
    return pixels;
  };
  const std::vector<Byte> before = render();
  view_->MakeSelectionFeather(2.0);
  EXPECT_NE(render(), before);
}

}  // namespace selection_edit_test
