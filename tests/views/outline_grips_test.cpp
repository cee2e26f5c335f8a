// The grips drawn with an outline: a sizeable rectangle shows them at its
// corners and the middles of its sides; an outline that cannot be sized, or
// is no rectangle, shows none.
#include <vector>

#include "interact_fixture.h"

namespace outline_grips_test {

TColor ScreenColor(TLumerakView* V, Integer X, Integer Y) {
  const Byte* p = V->GetSurface()->ScanLine(Y) + X * 3;
  return RGB(p[2], p[1], p[0]);
}

TEST_F(InteractTest, OnlyASizeableRectangleOutlineShowsItsGrips) {
  struct Row {
    const char* name;
    bool sizeable;
    std::vector<TPoint> points;
    bool grips;
  };
  const Row rows[] = {
      {"sizeable rectangle", true, {{10, 10}, {60, 10}, {60, 40}, {10, 40}}, true},
      {"rectangle that cannot be sized", false, {{10, 10}, {60, 10}, {60, 40}, {10, 40}}, false},
      {"sizeable triangle", true, {{10, 10}, {60, 10}, {60, 40}}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Load(200, 200);
    view_->SetSelectionBase(lksbBitmap);
    TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, false, r.sizeable);
    for (const TPoint& q : r.points) view_->AnimPolygonAddPtEx(p, q.X, q.Y);
    view_->PaintNow();
    // Inside the grip of the top left corner and of the top side's middle,
    // off the outline's lines; the picture there is not white.
    for (const TPoint at : {TPoint{12, 12}, TPoint{37, 13}})
      EXPECT_EQ(ScreenColor(view_, at.X, at.Y) == clWhite, r.grips) << at;
    view_->AnimPolygonDel(p);
  }
}

// A rectangle selection pressed for a move shows no grips until the
// button is released.
TEST_F(InteractTest, ASelectionPressedForAMoveShowsNoGrips) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  view_->SetMouseInteract({miSelect});
  view_->SetSelectionOptions({lksoAnimated, lksoSizeable, lksoMoveable});
  view_->Select(20, 20, 120, 120, lkspReplace);
  view_->PaintNow();
  // Inside the top left corner's grip, outside the selection.
  EXPECT_EQ(ScreenColor(view_, 17, 17), clWhite) << "before the press";
  view_->MouseDown(mbLeft, {ssLeft}, 70, 70);
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  EXPECT_NE(ScreenColor(view_, 17, 17), clWhite) << "pressed for a move";
  view_->MouseUp(mbLeft, {}, 70, 70);
  view_->PaintNow();
  EXPECT_EQ(ScreenColor(view_, 17, 17), clWhite) << "released";
}

// DeSelect ends a press on the selection: after a press for a move or on a
// grip, a new selection shows its grips and its mask's border again.
TEST_F(InteractTest, DeSelectEndsAPressOnTheSelection) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  view_->SetMouseInteract({miSelect});
  view_->SetSelectionOptions({lksoAnimated, lksoSizeable, lksoMoveable});
  Integer borders = 0;
  view_->OutlineClock = [&] { return static_cast<DWORD>(++borders); };
  struct Row {
    const char* name;
    TPoint press;
  };
  for (const Row& r : {Row{"pressed for a move", {70, 70}}, Row{"pressed on a grip", {20, 20}}}) {
    SCOPED_TRACE(r.name);
    view_->Select(20, 20, 120, 120, lkspReplace);
    view_->MouseDown(mbLeft, {ssLeft}, r.press.X, r.press.Y);
    view_->DeSelect();
    view_->Select(20, 20, 120, 120, lkspReplace);
    borders = 0;
    view_->MarkBackBufferDirty();
    view_->PaintNow();
    EXPECT_EQ(ScreenColor(view_, 17, 17), clWhite) << "the top left grip";
    EXPECT_GT(borders, 0) << "the mask's border";
    view_->MouseUp(mbLeft, {}, r.press.X, r.press.Y);
  }
}

// The eight grips of a rectangle given from any corner sit on its corners
// and the middles of its sides, each a square of its own (8 pixels from a
// grip's centre is outside it).
TEST_F(InteractTest, GripsSitOnTheCornersAndSideMiddlesFromAnyFirstCorner) {
  Load(200, 200);
  view_->SetSelectionBase(lksbBitmap);
  const std::vector<TPoint> orders[] = {{{10, 20}, {70, 20}, {70, 50}, {10, 50}},
                                        {{10, 50}, {10, 20}, {70, 20}, {70, 50}},
                                        {{70, 50}, {10, 50}, {10, 20}, {70, 20}}};
  for (const std::vector<TPoint>& points : orders) {
    SCOPED_TRACE(testing::PrintToString(points.front()));
    TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, false, true);
    for (const TPoint& q : points) view_->AnimPolygonAddPtEx(p, q.X, q.Y);
    view_->MarkBackBufferDirty();
    view_->PaintNow();
    for (const TPoint c : {TPoint{10, 20}, TPoint{40, 20}, TPoint{70, 20}, TPoint{10, 35}, TPoint{70, 35},
                           TPoint{10, 50}, TPoint{40, 50}, TPoint{70, 50}}) {
      EXPECT_EQ(ScreenColor(view_, c.X + 2, c.Y + 2), clWhite) << c;
      for (const TPoint d : {TPoint{0, -8}, TPoint{0, 8}, TPoint{-8, 0}, TPoint{8, 0}})
        EXPECT_NE(ScreenColor(view_, c.X + d.X, c.Y + d.Y), clWhite) << c << " + " << d;
    }
    view_->AnimPolygonDel(p);
  }
  // A hatched brush fills the squares with its lines only: inside the top
  // side's grip (off the outline's row) some pixels keep the picture.
  view_->SetSelectionGripStyle(clBlack, clWhite, bsHorizontal, 5, true);
  TLKAnimPolygon* p = view_->AnimPolygonNew(clRed, clBlue, false, true);
  for (const TPoint& q : orders[0]) view_->AnimPolygonAddPtEx(p, q.X, q.Y);
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  Integer white = 0, inside = 0;
  for (Integer y = 16; y < 24; ++y)
    for (Integer x = 36; x < 44; ++x)
      if (y != 20) {
        ++inside;
        white += ScreenColor(view_, x, y) == clWhite;
      }
  EXPECT_GT(white, 0);
  EXPECT_LT(white, inside);
  EXPECT_EQ(ScreenColor(view_, 35, 22), clBlack);
  view_->AnimPolygonDel(p);
}

}  // namespace outline_grips_test
