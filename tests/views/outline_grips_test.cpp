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

}  // namespace outline_grips_test
