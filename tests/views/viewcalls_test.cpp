// The single-image view's public calls for scrolling, selection shapes and
// outline upkeep, the navigator, selection copies through class-library
// bitmaps and merging two layers: each called directly and checked by what
// it leaves in the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "platform/ctrltypes.h"
#include "views/interact_fixture.h"
#include "views/lkbackground.h"

namespace viewcalls_test {

std::vector<TPoint> OutlineOf(TLumerakView* V) {
  return std::vector<TPoint>(V->GetPolySelArray(), V->GetPolySelArray() + V->GetPolySelCount());
}

// A picture of two colours: red on the left half and in a block at the far
// right, blue elsewhere.
void TwoColourPicture(TLKBitmap* B) {
  B->Allocate(40, 20, lk24RGB);
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 40; ++x) {
      const bool red = x < 20 || (x >= 35 && y < 5);
      static_cast<TRGB*>(B->GetScanLine(y))[x] = red ? TRGB{0, 0, 255} : TRGB{255, 0, 0};
    }
}

// A view that says whether the workers it waits for are busy.
class TAskedView : public TLumerakView {
 public:
  using TLumerakView::PartnersBusy;
};

// A navigator beside the fixture's view, in the same form.
template <class TForm>
void PlaceNavigator(TLumerakView& N, TForm& Form) {
  N.SetParentWindow(&Form);
  N.SetBounds(500, 0, 200, 160);
}

void SetOption(TLumerakView* V, TLKSelectionOption Option, bool On) {
  TLKSelectionOptions o = V->GetSelectionOptions();
  if (On)
    o.Include(Option);
  else
    o.Exclude(Option);
  V->SetSelectionOptions(o);
}

// The allocation limit at 64 MB while it lives.
struct TSmallAllocationLimit {
  TSmallAllocationLimit() { LKSetAllocationLimit(64 << 20); }
  ~TSmallAllocationLimit() { LKSetAllocationLimit(0); }
};

}  // namespace viewcalls_test

using namespace viewcalls_test;

// ---------------------------------------------------------------------------
// Scrolling and the wheel

TEST_F(InteractTest, WheelRunsTheControlsEventsBeforeItsOwnZoom) {
  Load(1000, 800);
  std::vector<std::string> seen;
  view_->OnMouseWheel = [&](TObject* S, TShiftState, Integer Delta, TPoint, bool& Handled) {
    seen.push_back("wheel " + std::to_string(Delta) + (S == view_ ? "" : " ?"));
    Handled = true;  // does not stop the view's own zoom
  };
  view_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(120)), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"wheel 120"}));
  EXPECT_DOUBLE_EQ(view_->GetZoom(), 92);
  // Unhandled, a whole notch also fires the up or down event.
  view_->OnMouseWheel = nullptr;
  view_->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool&) { seen.push_back("down"); };
  view_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-120)), 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "down");
  EXPECT_DOUBLE_EQ(view_->GetZoom(), 92 + 7);  // 8 % of 92 rounds to 7
}

TEST_F(InteractTest, HorizontalScrollCommandsUseTheHorizontalBarsSteps) {
  Load(1000, 800);
  view_->SetZoom(250);  // one bitmap column is 2 screen pixels
  Integer mx, my;
  view_->GetMaxViewXY(mx, my);
  const double scale = view_->GetHScrollScale();
  const Integer cw = view_->GetClientWidth();
  struct Row {
    const char* name;
    Word code;
    Word pos;
    Integer lineStep, pageStep;
    Integer expected;  // from origin 500
  };
  const Row rows[] = {
      {"line right: one column", SB_LINERIGHT, 0, -1, -1, 502},
      {"line left, three columns a line", SB_LINELEFT, 0, 3, -1, 494},
      {"page right: one client width", SB_PAGERIGHT, 0, -1, -1, 500 + cw},
      {"page left, ten columns a page", SB_PAGELEFT, 0, -1, 10, 480},
      {"left end", SB_LEFT, 0, -1, -1, 0},
      {"right end", SB_RIGHT, 0, -1, -1, mx},
      {"thumb", SB_THUMBPOSITION, 2000, -1, -1, static_cast<Integer>(2000 * scale)},
  };
  const Integer vy = view_->GetViewY();
  for (const Row& r : rows) {
    view_->SetViewX(500);
    view_->HScrollBarParams.LineScrollStep = r.lineStep;
    view_->HScrollBarParams.PageScrollStep = r.pageStep;
    view_->Perform(WM_HSCROLL, MAKEWPARAM(r.code, r.pos), 0);
    EXPECT_EQ(view_->GetViewX(), r.expected) << r.name;
    EXPECT_EQ(view_->GetViewY(), vy) << r.name;
  }
  // The command itself clamps to the maximum.
  view_->DoHorizScroll(lkscPosition, mx + 1000);
  EXPECT_EQ(view_->GetViewX(), mx);
}

TEST_F(InteractTest, CentringAndBarsFollowTheNeedToScroll) {
  Load(1000, 800);
  EXPECT_TRUE(view_->RequiresScrollBars());
  view_->CenterImage();
  EXPECT_EQ(view_->GetViewX(), (1000 - view_->GetClientWidth()) / 2);
  EXPECT_EQ(view_->GetViewY(), (800 - view_->GetClientHeight()) / 2);
  view_->SetZoom(50);
  view_->CenterImage();
  EXPECT_EQ(view_->GetViewX(), (500 - view_->GetClientWidth()) / 2);

  // Hidden until the next layout shows what the picture needs.
  ASSERT_TRUE(view_->GetHScrollBarShown());
  view_->LockUpdate();
  view_->HideHorizScrollBar();
  EXPECT_FALSE(view_->GetHScrollBarShown());
  EXPECT_FALSE(view_->GetScrollBarState(SB_HORZ).Shown);
  EXPECT_TRUE(view_->GetScrollBarState(SB_VERT).Shown);
  view_->UnLockUpdate();
  EXPECT_TRUE(view_->GetHScrollBarShown());
  EXPECT_TRUE(view_->GetScrollBarState(SB_HORZ).Shown);

  Load(100, 80);
  EXPECT_FALSE(view_->RequiresScrollBars());
}

TEST_F(InteractTest, ZoomInHandlersMayChangeTheProposedZoom) {
  Load(1000, 800);
  view_->SetSelectionBase(lksbBitmap);
  std::vector<double> proposals;
  double answer = 150;
  view_->OnZoomIn = [&](TObject*, double& Z) {
    proposals.push_back(Z);
    EXPECT_EQ(view_->GetSelectionBase(), lksbBitmap);  // the user's setting
    Z = answer;
  };
  double outProposal = 0;
  view_->OnZoomOut = [&](TObject*, double& Z) { outProposal = Z; };
  view_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-120)), 0);
  EXPECT_EQ(proposals, (std::vector<double>{108}));
  EXPECT_DOUBLE_EQ(view_->GetZoom(), 150);
  EXPECT_EQ(outProposal, 0);
  // A handler that answers below the current zoom hands it on to the
  // zoom-out handler.
  answer = 60;
  view_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-120)), 0);
  EXPECT_DOUBLE_EQ(outProposal, 60);
  EXPECT_DOUBLE_EQ(view_->GetZoom(), 60);
  double z = 70;
  view_->DoZoomIn(z);
  EXPECT_DOUBLE_EQ(z, 60);
}

TEST(Background, GradientRunsAlongTheChosenAxis) {
  TBitmap b(40, 20, pf24bit);
  TCanvas* c = b.GetCanvas();
  struct Row {
    bool vertical;
    TPoint first, last, same;  // same: a pixel that must equal first
  };
  const Row rows[] = {{true, {5, 0}, {5, 19}, {39, 0}}, {false, {0, 5}, {39, 5}, {0, 19}}};
  for (const Row& r : rows) {
    EXPECT_TRUE(LKDrawGradient(TRect{0, 0, 40, 20}, c, clBlack, clWhite, r.vertical));
    EXPECT_EQ(c->GetPixel(r.first.X, r.first.Y), clBlack) << r.vertical;
    EXPECT_EQ(c->GetPixel(r.last.X, r.last.Y), clWhite) << r.vertical;
    EXPECT_EQ(c->GetPixel(r.same.X, r.same.Y), clBlack) << r.vertical;
    const TColor mid = c->GetPixel(r.vertical ? 5 : 20, r.vertical ? 10 : 5);
    EXPECT_GT(GetRValue(mid), 100) << r.vertical;
    EXPECT_LT(GetRValue(mid), 155) << r.vertical;
  }
}

// ---------------------------------------------------------------------------
// Selection shapes and the outline

TEST_F(InteractTest, RectangleOutlinesSquareKeepInsideAndFollowTheAspectRatio) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  struct Row {
    const char* name;
    double aspect;
    bool square, keepInside;
    TRect in;
    std::vector<TPoint> outline;
  };
  const Row rows[] = {
      {"square", -1, true, false, {10, 10, 30, 15}, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}},
      {"kept inside on the right", -1, false, true, {90, 10, 110, 20}, {{79, 10}, {99, 10}, {99, 20}, {79, 20}}},
      {"kept inside at the top", -1, false, true, {5, -5, 15, 5}, {{5, 0}, {15, 0}, {15, 10}, {5, 10}}},
      {"height half the width", 0.5, false, false, {10, 10, 50, 70}, {{10, 10}, {50, 10}, {50, 30}, {10, 30}}},
      {"aspect past the bottom", 2, false, false, {10, 60, 30, 61}, {{10, 60}, {20, 60}, {20, 80}, {10, 80}}},
  };
  for (const Row& r : rows) {
    view_->DeSelect();
    view_->SetSelectionAspectRatio(r.aspect);
    view_->SelectEx(r.in.Left, r.in.Top, r.in.Right, r.in.Bottom, lkspReplace, r.square, r.keepInside);
    EXPECT_EQ(OutlineOf(view_), r.outline) << r.name;
    EXPECT_TRUE(view_->GetSelected()) << r.name;
    EXPECT_TRUE(view_->GetSelectionMask()->IsEmpty()) << r.name << ": the outline is not rasterised yet";
  }
  view_->SetSelectionAspectRatio(-1);
  view_->EndSelect();
  EXPECT_EQ(MaskBox(), (TRect{10, 60, 19, 79}));
  // Equal coordinates add nothing.
  view_->SelectEx(5, 5, 5, 50, lkspReplace, false, false);
  EXPECT_EQ(view_->GetPolySelCount(), 4);
}

TEST_F(InteractTest, RoundedRectanglesRunClockwiseAndCutTheCorners) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  view_->SelectRoundRect(10, 10, 60, 40, 6, 6, lkspReplace);
  const std::vector<TPoint> o = OutlineOf(view_);
  ASSERT_EQ(o.size(), 4u * 36);
  EXPECT_EQ(o.front(), (TPoint{10, 16}));  // the top-left corner starts down the left edge
  EXPECT_EQ(o[35], (TPoint{16, 10}));      // and ends along the top
  EXPECT_EQ(o[36], (TPoint{54, 10}));      // the top-right corner, last point first
  EXPECT_TRUE(view_->GetSelected());
  EXPECT_FALSE(view_->IsPointInsideSelection(10, 10));  // cut corner
  EXPECT_TRUE(view_->IsPointInsideSelection(12, 20));
  EXPECT_TRUE(view_->IsPointInsideSelection(35, 25));
  // No radius: a plain rectangle of two points a corner.
  view_->SelectRoundRect(10, 10, 60, 40, 0, 0, lkspReplace);
  EXPECT_EQ(view_->GetPolySelCount(), 8);
  EXPECT_TRUE(view_->IsPointInsideSelection(10, 10));
  // Added to the first, after a break point.
  view_->SelectRoundRect(70, 50, 90, 70, 0, 0, lkspAdd);
  EXPECT_EQ(view_->GetPolySelCount(), 17);
  EXPECT_TRUE(view_->IsPointInsideSelection(75, 55));
  EXPECT_TRUE(view_->IsPointInsideSelection(15, 15));
}

TEST_F(InteractTest, PointsBreaksAndACallersMaskMakeTheSelection) {
  Load(100, 80);
  // Client coordinates are clamped to the picture's edges.
  view_->SetSelectionBase(lksbClientArea);
  view_->AddSelPoint(10, 10);
  EXPECT_TRUE(view_->GetSelected());
  view_->AddSelPoint(150, 10);
  view_->AddSelPointEx(150, 120);
  EXPECT_EQ(OutlineOf(view_), (std::vector<TPoint>{{10, 10}, {100, 10}, {100, 80}}));
  view_->AddSelBreak();
  view_->AddSelBreak();  // never two in a row
  EXPECT_EQ(view_->GetPolySelCount(), 4);
  view_->SetSelectionBase(lksbBitmap);
  for (const TPoint& p : {TPoint{0, 60}, TPoint{5, 60}, TPoint{5, 70}}) view_->AddSelPointEx(p.X, p.Y);
  view_->EndSelect();
  EXPECT_TRUE(view_->IsPointInsideSelection(90, 20));
  EXPECT_TRUE(view_->IsPointInsideSelection(1, 61));
  EXPECT_FALSE(view_->IsPointInsideSelection(20, 70));
  // A polygon with no area leaves nothing selected.
  view_->DeSelect();
  view_->AddSelPointEx(5, 5);
  view_->AddSelPointEx(50, 5);
  view_->EndSelect();
  EXPECT_FALSE(view_->GetSelected());
  EXPECT_EQ(view_->GetPolySelCount(), 0);

  // A mask filled by the caller.
  TLKMask* m = view_->GetSelectionMask();
  view_->SelectCustom();
  EXPECT_FALSE(view_->GetSelected());
  m->SetPixel(30, 40, 1);
  m->SyncRect();
  view_->SelectCustom();
  EXPECT_TRUE(view_->GetSelected());
  EXPECT_TRUE(view_->GetSelectionOutline()->Shown);
  EXPECT_EQ(MaskBox(), (TRect{30, 40, 30, 40}));
}

TEST_F(InteractTest, OutlineShowsHidesAndTakesItsColours) {
  Load(60, 40);
  TLKAnimPolygon* o = view_->GetSelectionOutline();
  view_->ShowSelectionEx(false);
  EXPECT_TRUE(o->Shown);
  view_->HideSelectionEx(true);
  EXPECT_FALSE(o->Shown);
  view_->SetSelColor1(clRed);
  view_->SetSelColor2(clLime);
  EXPECT_EQ(o->Color1, clRed);
  EXPECT_EQ(o->Color2, clLime);
  EXPECT_EQ(view_->GetSelColor1(), clRed);
  EXPECT_EQ(view_->GetSelColor2(), clLime);
  // The base swaps with the kept copy and back.
  view_->SetSelectionBase(lksbBitmap);
  view_->SwapSelectionBase();
  EXPECT_EQ(view_->GetSelectionBase(), lksbClientArea);
  view_->SwapSelectionBase();
  EXPECT_EQ(view_->GetSelectionBase(), lksbBitmap);
}

TEST_F(InteractTest, MagicWandModesSelectByOutlineRegionOrColour) {
  TwoColourPicture(view_->GetLKBitmap());
  view_->Update();
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  struct Row {
    const char* name;
    TLKMagicWandMode mode;
    bool outline, leftSelected, blockSelected, blueSelected;
  };
  const Row rows[] = {
      {"outline of the region", lkwInclusive, true, true, false, false},
      {"region in the mask", lkwExclusive, false, true, false, false},
      {"every pixel of that colour", lkwGlobal, false, true, true, false},
  };
  for (const Row& r : rows) {
    view_->DeSelect();
    view_->WandMode = r.mode;
    view_->SelectMagicWand(5, 5, lkspReplace);
    EXPECT_TRUE(view_->GetSelected()) << r.name;
    EXPECT_EQ(view_->GetPolySelCount() > 0, r.outline) << r.name;
    EXPECT_EQ(view_->IsPointInsideSelection(19, 19), r.leftSelected) << r.name;
    EXPECT_EQ(view_->IsPointInsideSelection(37, 2), r.blockSelected) << r.name;
    EXPECT_EQ(view_->IsPointInsideSelection(25, 10), r.blueSelected) << r.name;
  }
  // An outline-mode add after a mask-mode selection starts from an empty
  // mask.
  view_->WandMode = lkwInclusive;
  view_->SelectMagicWand(25, 10, lkspAdd);
  EXPECT_TRUE(view_->IsPointInsideSelection(25, 10));
  EXPECT_FALSE(view_->IsPointInsideSelection(37, 2));
  // A seed off the picture does nothing.
  view_->SelectMagicWand(40, 5, lkspReplace);
  EXPECT_TRUE(view_->IsPointInsideSelection(25, 10));
}

TEST_F(InteractTest, MovingShiftsTheOutlineOrTheMaskWithinThePicture) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(10, 10, 30, 20, lkspReplace);
  // A rectangle: the mask waits for the outline.
  EXPECT_EQ(view_->SelectMoveEx(7, 5, 3, false), 7);
  EXPECT_TRUE(view_->GetSelectionMask()->IsEmpty());
  EXPECT_EQ(OutlineOf(view_), (std::vector<TPoint>{{15, 13}, {35, 13}, {35, 23}, {15, 23}}));
  view_->EndSelect();
  // Without cutting, the box stops at the picture's edge.
  view_->SelectMoveEx(0, 500, 0, false);
  EXPECT_EQ(OutlineOf(view_), (std::vector<TPoint>{{80, 13}, {100, 13}, {100, 23}, {80, 23}}));
  view_->EndSelect();

  // Any other shape moves its mask with it.
  view_->SelectEllipse(50, 40, 20, 20, lkspReplace);
  ASSERT_TRUE(view_->IsPointInsideSelection(50, 40));
  view_->SelectMoveEx(0, -30, 0, false);
  EXPECT_TRUE(view_->IsPointInsideSelection(20, 40));
  EXPECT_FALSE(view_->IsPointInsideSelection(50, 40));
  EXPECT_LT(view_->GetSelectionOutline()->X1, 20);

  // A move by nothing does nothing more: a hidden outline stays hidden and
  // the view is not repainted.
  view_->HideSelectionEx(false);
  const Integer renders = view_->GetRenderCount();
  EXPECT_EQ(view_->SelectMoveEx(4, 0, 0, false), 4);
  EXPECT_FALSE(view_->GetSelectionOutline()->Shown);
  EXPECT_EQ(view_->GetRenderCount(), renders);
}

// A selection is laid out over the picture a worker's load running into
// it gives, and DeSelect lays the view out for a picture changed under
// it. A component standing for the worker is registered on the view: its
// wait ends the load.
TEST_F(InteractTest, SelectAndDeSelectTakeThePictureAsItIsNow) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  bool busy = true;
  const Integer h = view_->RegisterBitmapChangeEvent([](TObject*, bool) {});
  view_->SetBitmapWorkers(h, TLKViewWorkers{[&] { return busy; },
                                            [&] {
                                              if (!busy) return;
                                              busy = false;
                                              FillTestPicture(view_->GetLKBitmap(), 200, 160);
                                              view_->Update();
                                            }});
  view_->Select(10, 10, 150, 120, lkspReplace);
  EXPECT_FALSE(busy);
  EXPECT_EQ(OutlineOf(view_), (std::vector<TPoint>{{10, 10}, {150, 10}, {150, 120}, {10, 120}}));
  EXPECT_TRUE(view_->IsPointInsideSelection(149, 119));
  view_->RemoveBitmapChangeEvent(h);

  FillTestPicture(view_->GetLKBitmap(), 300, 250);
  view_->DeSelect();
  EXPECT_EQ(view_->GetSelectionMask()->GetWidth(), 300);
  EXPECT_EQ(view_->GetSelectionMask()->GetHeight(), 250);
}

TEST_F(InteractTest, IntensityRewritesAnEightBitMask) {
  Load(60, 40);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(5, 5, 15, 15, lkspReplace);
  const Integer bit = view_->GetSelectionMask()->GetPixel(6, 6);
  ASSERT_NE(bit, 0);
  view_->SetSelectionIntensity(100);  // a 1-bit mask keeps its bits
  EXPECT_EQ(view_->GetSelectionMask()->GetPixel(6, 6), bit);
  view_->SetSelectionMaskDepth(8);
  view_->Select(5, 5, 15, 15, lkspReplace);
  view_->SetSelectionIntensity(100);
  EXPECT_EQ(view_->GetSelectionMask()->GetPixel(6, 6), 100);
  EXPECT_EQ(view_->GetSelectionMask()->GetPixel(20, 20), 0);
  view_->Select(30, 5, 40, 15, lkspAdd);  // new shapes take the new value
  EXPECT_EQ(view_->GetSelectionMask()->GetPixel(31, 6), 100);
  // Boxes of (12, 4) to (49, 37) and of (4, 12) to (49, 37), drawn at
  // 100: the selected pixels take the new value from the box's first row
  // and column to its last; the unselected ones stay 0.
  const TLKMask* m = view_->GetSelectionMask();
  for (const TPoint first : {TPoint{12, 4}, TPoint{4, 12}}) {
    view_->SetSelectionIntensity(100);
    view_->Select(first.X, first.Y, 30, 20, lkspReplace);
    view_->Select(40, 25, 50, 38, lkspAdd);
    view_->SetSelectionIntensity(77);
    EXPECT_EQ(m->GetPixel(first.X, first.Y), 77) << first;
    EXPECT_EQ(m->GetPixel(49, 37), 77) << first;
    EXPECT_EQ(m->GetPixel(35, 22), 0) << first;
  }
}

TEST_F(InteractTest, ResizingKeepsTheProportionsOfThePressedRectangle) {
  Load(200, 200);
  view_->SetMouseInteract({miSelect});
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(20, 30, 60, 50, lkspReplace);  // 40 x 20
  // Press the bottom-right grip: the box is recorded there.
  view_->MouseDown(mbLeft, {ssLeft}, 60, 50);
  EXPECT_EQ(view_->SelectResizeEx(lkBottomRight, 100, 60, true), lkBottomRight);
  const TLKAnimPolygon* o = view_->GetSelectionOutline();
  EXPECT_EQ((TRect{o->X1, o->Y1, o->X2, o->Y2}), (TRect{20, 30, 101, 71}));
  // Free resize past the left edge turns the grip over.
  EXPECT_EQ(view_->SelectResizeEx(lkBottomRight, 5, 60, false), lkBottomLeft);
  EXPECT_EQ((TRect{o->X1, o->Y1, o->X2, o->Y2}), (TRect{6, 30, 20, 61}));
  view_->MouseUp(mbLeft, {}, 5, 60);
  // Not a rectangle: nothing changes.
  view_->SelectEllipse(100, 100, 40, 40, lkspReplace);
  const std::vector<TPoint> before = OutlineOf(view_);
  EXPECT_EQ(view_->SelectResizeEx(lkTopLeft, 0, 0, false), lkTopLeft);
  EXPECT_EQ(OutlineOf(view_), before);

  // A positive aspect ratio R keeps the proportions 1 : R (r = 1 / R = 4)
  // from the box pressed, (20, 30) to (60, 40); a side grip goes on as the
  // corner it leads to.
  view_->SetSelectionAspectRatio(0.25);
  struct Row {
    TLKGrip grip;
    TPoint at;
    TRect box;
  };
  const Row rows[] = {{lkBottomRight, {100, 60}, {20, 30, 101, 50}},
                      {lkRightSide, {100, 35}, {20, 30, 101, 50}},
                      {lkLeftSide, {0, 35}, {0, 26, 60, 40}},
                      {lkTopRight, {100, 10}, {20, 20, 101, 40}},
                      {lkBottomLeft, {0, 60}, {0, 30, 60, 47}},
                      // Stepped down from row 10 until the left edge is inside.
                      {lkTopSide, {40, 10}, {1, 26, 60, 40}},
                      {lkBottomSide, {40, 60}, {20, 30, 144, 61}}};
  for (const Row& r : rows) {
    view_->Select(20, 30, 60, 50, lkspReplace);
    view_->MouseDown(mbLeft, {ssLeft}, 60, 40);
    EXPECT_EQ(view_->SelectResizeEx(r.grip, r.at.X, r.at.Y, true), r.grip) << int(r.grip);
    EXPECT_EQ((TRect{o->X1, o->Y1, o->X2, o->Y2}), r.box) << int(r.grip);
    view_->MouseUp(mbLeft, {}, 60, 40);
  }
  view_->SetSelectionAspectRatio(-1);
}

// Grips dragged past the picture's edges in a 200 x 200 picture. Kept in
// proportion, a corner or side whose other edge would leave the picture is
// stepped back until it lies on the edge, and then one correction keeps
// the proportions of the box cut at the edge; dragged freely past the far
// edge, a box at the picture's edge is cut to no width or height.
TEST_F(InteractTest, ResizingPastThePicturesEdges) {
  Load(200, 200);
  view_->SetMouseInteract({miSelect});
  view_->SetSelectionBase(lksbBitmap);
  struct Row {
    const char* name;
    double aspect;
    TRect pressed;  // the rectangle selected, its height from the aspect
    TLKGrip grip;
    TPoint at;
    bool keep;
    TRect box;
    TLKGrip result;
  };
  const Row rows[] = {
      // Round((100 + 20 - X) / 2) comes to 0 at X = 121.
      {"top right corner above the top", 0.5, {21, 30, 61, 50}, lkTopRight, {300, 10}, true, {21, 0, 122, 50},
       lkTopRight},
      // Round(660 - 4 X) comes to the bottom edge at X = 115; the right edge
      // follows the box's height.
      {"bottom left corner below the bottom", 4, {150, 15, 160, 55}, lkBottomLeft, {100, 190}, true,
       {115, 15, 161, 200}, lkBottomLeft},
      // Round(4 Y - 104) comes to the left edge at Y = 26.
      {"top side onto the left edge", 0.25, {19, 30, 59, 40}, lkTopSide, {40, 10}, true, {0, 26, 59, 40},
       lkTopSide},
      // From below the bottom, Round(2 Y - 38) comes to the right edge at
      // Y = 119; the bottom follows the box's width: Round(179 / 2 + 30).
      {"bottom side past the right edge", 0.5, {21, 30, 61, 50}, lkBottomSide, {40, 230}, true,
       {21, 30, 200, 119}, lkBottomSide},
      // The box is cut at the left edge: its top is Round(40 - 60 / 4).
      {"top left corner past the left edge", 0.25, {20, 30, 60, 40}, lkTopLeft, {-10, 10}, true, {0, 25, 60, 40},
       lkTopLeft},
      {"right side past the left edge", -1, {0, 30, 40, 50}, lkRightSide, {-10, 40}, false, {0, 30, 0, 50},
       lkLeftSide},
      {"bottom side past the top edge", -1, {20, 0, 60, 40}, lkBottomSide, {40, -10}, false, {20, 0, 60, 0},
       lkTopSide},
  };
  const TLKAnimPolygon* o = view_->GetSelectionOutline();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    view_->SetSelectionAspectRatio(r.aspect);
    view_->Select(r.pressed.Left, r.pressed.Top, r.pressed.Right, r.pressed.Bottom, lkspReplace);
    ASSERT_EQ((TRect{o->X1, o->Y1, o->X2, o->Y2}), r.pressed);
    view_->MouseDown(mbLeft, {ssLeft}, r.pressed.Right, r.pressed.Bottom);
    EXPECT_EQ(view_->SelectResizeEx(r.grip, r.at.X, r.at.Y, r.keep), r.result);
    EXPECT_EQ((TRect{o->X1, o->Y1, o->X2, o->Y2}), r.box);
    view_->MouseUp(mbLeft, {}, r.pressed.Right, r.pressed.Bottom);
  }
  view_->SetSelectionAspectRatio(-1);
}

// ---------------------------------------------------------------------------
// Navigator

TEST_F(InteractTest, NavigatorRectangleFollowsTheViewAndMovesIt) {
  Load(1000, 800);
  TLumerakView nav;
  nav.SetParentWindow(&form_);
  nav.SetBounds(500, 0, 200, 160);
  view_->SetNavigator(&nav);
  std::vector<Integer> changes;
  view_->OnViewChange = [&](TObject*, Integer C) { changes.push_back(C); };
  view_->SetZoom(200);
  view_->ViewChange(5);
  EXPECT_EQ(changes.back(), 5);
  // At 200 % the visible part is half as many bitmap pixels.
  EXPECT_EQ(nav.GetSelX2() - nav.GetSelX1() + 1, view_->GetClientWidth() / 2);
  EXPECT_EQ(nav.FixedSelWidth, view_->GetClientWidth() / 2);
  view_->SetNavigatorRect();
  EXPECT_EQ(nav.GetSelX1(), view_->GetViewX() / 2);
  // Moving the navigator's rectangle scrolls the view by zoomed pixels.
  nav.Select(100, 40, 100 + view_->GetClientWidth() / 2, 40 + view_->GetClientHeight() / 2, lkspReplace);
  view_->NavigatorSelectionChanging(&nav);
  EXPECT_EQ(view_->GetViewX(), 200);
  EXPECT_EQ(view_->GetViewY(), 80);
  view_->SetNavigator(nullptr);
}

// The navigator becomes a fitted, select-only view in picture pixels with
// a movable rectangle of fixed size and no aspect rule. Its rectangle is
// the part of the picture the view shows, taken per axis: at 200 % across
// and 300 % down a scrolled part, and all of a small centred picture;
// moving it scrolls the view per axis. A navigator set in the place of
// another lets go of the first.
TEST_F(InteractTest, NavigatorSetUpPerAxisAndReplaced) {
  TLumerakView nav, other;
  for (TLumerakView* n : {&nav, &other}) {
    n->SetParentWindow(&form_);
    n->SetBounds(500, 0, 200, 160);
  }
  Load(1000, 800);
  view_->SetNavigator(&nav);
  EXPECT_TRUE(nav.GetAutoFit());
  EXPECT_TRUE(nav.GetMouseInteract() == TLKMouseInteract{miSelect});
  EXPECT_EQ(nav.GetSelectionBase(), lksbBitmap);
  EXPECT_TRUE(nav.GetSelectionOptions() == (TLKSelectionOptions{lksoMoveable, lksoCanScroll}));
  EXPECT_EQ(nav.GetSelectionAspectRatio(), 0);
  view_->SetZoomX(200);
  view_->SetZoomY(300);
  view_->SetViewXY(100, 90);
  EXPECT_EQ(nav.GetSelX1(), 50);
  EXPECT_EQ(nav.GetSelY1(), 30);
  EXPECT_NEAR(nav.FixedSelWidth, view_->GetClientWidth() / 2.0, 1);
  EXPECT_NEAR(nav.FixedSelHeight, view_->GetClientHeight() / 3.0, 1);
  nav.Select(100, 40, 100 + nav.FixedSelWidth, 40 + nav.FixedSelHeight, lkspReplace);
  view_->NavigatorSelectionChanging(&nav);
  EXPECT_EQ(view_->GetViewX(), 200);
  EXPECT_EQ(view_->GetViewY(), 120);

  view_->SetZoomX(100);
  view_->SetZoomY(100);
  view_->SetCenter(true);
  Load(100, 50);
  view_->SetNavigator(&other);
  EXPECT_FALSE(nav.OnSelectionChanging);
  EXPECT_NE(nav.GetLKBitmap(), view_->GetLKBitmap());
  EXPECT_EQ(other.GetLKBitmap(), view_->GetLKBitmap());
  EXPECT_EQ(other.FixedSelWidth, 100);
  EXPECT_EQ(other.FixedSelHeight, 50);
  EXPECT_EQ((TRect{other.GetSelX1(), other.GetSelY1(), other.GetSelX2(), other.GetSelY2()}), (TRect{0, 0, 99, 49}));
  view_->SetNavigator(nullptr);
}

// The navigator shows the view's picture, so it waits for the workers of
// the view's components as for its own: it is busy while they are, its
// wait ends theirs, and once they are idle it lays out the picture they
// resized. The view lets them finish before it hands its picture over; a
// navigator replaced asks the view no longer. A component standing for the
// worker is registered on the view: busy until its wait is called.
TEST_F(InteractTest, NavigatorWaitsForTheViewsWorkers) {
  Load(200, 100);
  TAskedView nav, other;
  PlaceNavigator(nav, form_);
  PlaceNavigator(other, form_);
  bool busy = true;
  std::vector<std::string> ends;
  const Integer h = view_->RegisterBitmapChangeEvent([](TObject*, bool) {});
  view_->SetBitmapWorkers(h, TLKViewWorkers{[&] { return busy; },
                                            [&] {
                                              if (!busy) return;
                                              busy = false;
                                              ends.push_back(nav.GetLKBitmap() == view_->GetLKBitmap()
                                                                 ? "ended with the picture handed over"
                                                                 : "ended before the hand-over");
                                            }});
  view_->SetNavigator(&nav);
  EXPECT_EQ(ends, std::vector<std::string>{"ended before the hand-over"});

  busy = true;
  EXPECT_TRUE(nav.PartnersBusy());
  nav.FinishPartnerWork();
  EXPECT_FALSE(busy);
  EXPECT_FALSE(nav.PartnersBusy());

  // The worker's load gives a larger picture; the view and its navigator lay
  // it out when the worker tells the view it is idle.
  busy = true;
  FillTestPicture(view_->GetLKBitmap(), 300, 150);
  // Another component's worker ending meanwhile lays out neither the view
  // nor its navigator under this one.
  view_->Perform(LKM_WORKERSIDLE, 0, 0);
  EXPECT_TRUE(busy);
  EXPECT_EQ(nav.GetSelectionMask()->GetWidth(), 200);
  busy = false;
  view_->GetPost()->PostWorkersIdle();
  view_->FinishPartnerWork();
  EXPECT_EQ(nav.GetSelectionMask()->GetWidth(), 300);
  EXPECT_EQ(nav.GetSelectionMask()->GetHeight(), 150);

  view_->SetNavigator(&other);
  busy = true;
  EXPECT_FALSE(nav.PartnersBusy());
  EXPECT_TRUE(other.PartnersBusy());
  busy = false;
  view_->SetNavigator(nullptr);
  EXPECT_FALSE(other.PartnersBusy());
  view_->RemoveBitmapChangeEvent(h);
}

// Two views, each the other's navigator: asking either about the workers
// it waits for, or waiting for them, asks each view once and ends. The view
// handed its own picture back by its navigator still owns it, and frees it
// when it lets it go.
TEST_F(InteractTest, TwoViewsEachTheOthersNavigator) {
  Load(200, 100);
  TAskedView nav;
  PlaceNavigator(nav, form_);
  TLKBitmap* own = view_->GetLKBitmap();
  bool busy = false;
  const Integer h = view_->RegisterBitmapChangeEvent([](TObject*, bool) {});
  view_->SetBitmapWorkers(h, TLKViewWorkers{[&] { return busy; }, [&] { busy = false; }});
  view_->SetNavigator(&nav);
  nav.SetNavigator(view_);
  EXPECT_EQ(view_->GetLKBitmap(), own);
  EXPECT_EQ(nav.GetLKBitmap(), own);
  EXPECT_TRUE(view_->GetCurrentLayer()->OwnsBitmap);
  EXPECT_FALSE(nav.PartnersBusy());
  busy = true;
  EXPECT_TRUE(nav.PartnersBusy());
  nav.FinishPartnerWork();
  EXPECT_FALSE(busy);
  EXPECT_FALSE(nav.PartnersBusy());
  view_->SetNavigator(nullptr);
  nav.SetNavigator(nullptr);
  EXPECT_TRUE(view_->GetCurrentLayer()->OwnsBitmap);
  view_->RemoveBitmapChangeEvent(h);
}

// A view is no navigator of itself; calls that follow the navigator do
// nothing without one.
TEST_F(InteractTest, NavigatorCallsWithoutANavigator) {
  Load(1000, 800);
  view_->SetMouseInteract(TLKMouseInteract{miScroll});
  view_->SetNavigator(view_);
  EXPECT_EQ(view_->GetNavigator(), nullptr);
  EXPECT_TRUE(view_->GetMouseInteract() == TLKMouseInteract{miScroll});
  EXPECT_FALSE(view_->GetAutoFit());
  EXPECT_FALSE(view_->OnSelectionChanging);
  view_->SetViewXY(20, 10);
  view_->SetNavigatorRect();
  view_->NavigatorSelectionChanging(view_);
  EXPECT_EQ(view_->GetViewX(), 20);
  EXPECT_EQ(view_->GetViewY(), 10);
  EXPECT_FALSE(view_->GetSelected());
}

// The navigator's rectangle is read from the view's layout as the view
// paints it: a view made smaller since its last paint gives the navigator
// the part it shows now.
TEST_F(InteractTest, NavigatorRectangleTakesTheLayoutOfTheNextPaint) {
  Load(1000, 800);
  TLumerakView nav;
  PlaceNavigator(nav, form_);
  view_->SetNavigator(&nav);
  EXPECT_EQ(nav.FixedSelWidth, view_->GetClientWidth());
  view_->SetBounds(0, 0, 300, 200);
  view_->SetNavigatorRect();
  EXPECT_EQ(nav.FixedSelWidth, view_->GetClientWidth());
  EXPECT_EQ(nav.FixedSelHeight, view_->GetClientHeight());
  view_->SetNavigator(nullptr);
}

// A navigator and its view under one owner: a navigator the owner lets go
// of, whole, lets go of the view's picture as when it is replaced; another
// component leaving the owner, or the navigator coming into another
// owner's hands, changes nothing. The view passes what it hears on to the
// components it owns.
TEST_F(InteractTest, NavigatorLeavingTheOwnerOfItsView) {
  struct TListener : TComponent {
    using TComponent::TComponent;
    std::vector<TOperation> Heard;
    void Notification(TComponent* AComponent, TOperation Operation) override {
      TComponent::Notification(AComponent, Operation);
      Heard.push_back(Operation);
    }
  };
  TComponent owner;
  auto* view = new TLumerakView(&owner);
  Place(*view);
  FillTestPicture(view->GetLKBitmap(), 200, 100);
  view->Update();
  auto* listener = new TListener(view);
  auto* nav = new TLumerakView;
  view->SetNavigator(nav);
  ASSERT_EQ(nav->GetLKBitmap(), view->GetLKBitmap());

  owner.InsertComponent(nav);
  auto* passer = new TComponent(&owner);
  delete passer;
  EXPECT_EQ(view->GetNavigator(), nav);
  EXPECT_EQ(nav->GetLKBitmap(), view->GetLKBitmap());
  EXPECT_EQ(listener->Heard, (std::vector<TOperation>{opInsert, opInsert, opRemove}));

  owner.RemoveComponent(nav);
  EXPECT_EQ(view->GetNavigator(), nullptr);
  EXPECT_NE(nav->GetLKBitmap(), view->GetLKBitmap());
  EXPECT_FALSE(nav->OnSelectionChanging);
  delete nav;
}

// ---------------------------------------------------------------------------
// Copies through class-library bitmaps

TEST_F(InteractTest, SelectionCopyToABitmapTakesThePicturesFormat) {
  // The target ends in the picture's pixel format whatever it had.
  struct Row {
    TLKPixelFormat picture;
    TPixelFormat in, out;
  };
  for (const Row& r : {Row{lk24RGB, pf8bit, pf24bit}, Row{lk24RGB, pf32bit, pf24bit}, Row{lk1g, pf1bit, pf1bit},
                       Row{lk1g, pf8bit, pf1bit}}) {
    view_->DeSelect();
    view_->GetLKBitmap()->Allocate(60, 50, r.picture);
    view_->Update();
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(10, 20, 30, 25, lkspReplace);
    TBitmap b(3, 3, r.in);
    view_->CopySelectionToBitmap(&b);
    EXPECT_EQ(int(b.GetPixelFormat()), int(r.out)) << int(r.picture) << " " << int(r.in);
    EXPECT_EQ(b.GetWidth(), 20) << int(r.in);
    EXPECT_EQ(b.GetHeight(), 5) << int(r.in);
  }
  Load(60, 50);
  view_->Select(10, 20, 30, 25, lkspReplace);
  TBitmap colour(1, 1, pf24bit);
  view_->CopySelectionToBitmap(&colour);
  const TRGB p = view_->GetLKBitmap()->GetPixels_lk24RGB(12, 21);
  EXPECT_EQ(colour.GetCanvas()->GetPixel(2, 1), TColor(RGB(p.r, p.g, p.b)));
}

TEST_F(InteractTest, ADragInProgressIsRasterisedBeforeTheCopy) {
  Load(100, 80);
  view_->SetMouseInteract({miSelect});
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(10, 10, 30, 30, lkspReplace);
  // Dragging the bottom-right grip: the mask still holds the old box.
  view_->MouseDown(mbLeft, {ssLeft}, 30, 30);
  view_->MouseMove({ssLeft}, 50, 40);
  TLKBitmap cut;
  view_->CopySelectionToLKBitmap(&cut);
  EXPECT_EQ(cut.GetWidth(), 41);
  EXPECT_EQ(cut.GetHeight(), 31);
  view_->MouseUp(mbLeft, {}, 50, 40);
}

TEST_F(InteractTest, PolygonCopiesGoThroughTheViewsClassLibraryBitmap) {
  Load(60, 50);
  ASSERT_NE(view_->GetFBitmap(), nullptr);
  const TPoint tri[] = {{0, 0}, {10, 0}, {0, 10}};
  // Out: the view's pixels from (20, 15) into a triangle of the target.
  TBitmap out(12, 12, pf24bit);
  out.GetCanvas()->GetBrush()->SetColor(clBlack);
  out.GetCanvas()->FillRect(TRect{0, 0, 12, 12});
  view_->CopyToPolygon(&out, tri, 3, TPoint{20, 15});
  const TRGB inside = view_->GetLKBitmap()->GetPixels_lk24RGB(21, 16);
  EXPECT_EQ(out.GetCanvas()->GetPixel(1, 1), TColor(RGB(inside.r, inside.g, inside.b)));
  EXPECT_EQ(out.GetCanvas()->GetPixel(9, 9), clBlack);  // outside the triangle

  // In: a white triangle into the view at (40, 30).
  TBitmap white(10, 10, pf24bit);
  white.GetCanvas()->GetBrush()->SetColor(clWhite);
  white.GetCanvas()->FillRect(TRect{0, 0, 10, 10});
  const TRGB untouched = view_->GetLKBitmap()->GetPixels_lk24RGB(48, 38);
  view_->CopyFromPolygon(&white, tri, 3, TPoint{40, 30});
  EXPECT_EQ(view_->GetLKBitmap()->GetPixels_lk24RGB(41, 31), (TRGB{255, 255, 255}));
  EXPECT_EQ(view_->GetLKBitmap()->GetPixels_lk24RGB(48, 38), untouched);

  // Without class-library storage there is nothing to copy from or to.
  view_->SetLegacyBitmap(false);
  TBitmap none(4, 4, pf24bit);
  none.GetCanvas()->GetBrush()->SetColor(clBlack);
  none.GetCanvas()->FillRect(TRect{0, 0, 4, 4});
  view_->CopyToPolygon(&none, tri, 3, TPoint{20, 15});
  EXPECT_EQ(none.GetCanvas()->GetPixel(1, 1), clBlack);
  view_->CopyFromPolygon(&white, tri, 3, TPoint{0, 0});
  EXPECT_NE(view_->GetLKBitmap()->GetPixels_lk24RGB(1, 1), (TRGB{255, 255, 255}));
}

// ---------------------------------------------------------------------------
// Merging two layers of the view

TEST_F(InteractTest, LayersMergeToTakesTheMaskAboveAndCropsAboveTheBackground) {
  Load(30, 20);
  auto add = [&](Integer X, Integer Y, Integer W, Integer H, TRGB C) {
    const Integer i = view_->LayersAdd();
    TLKLayer* l = view_->GetLayer(i);
    TLKBitmap* b = view_->GetLKBitmap();
    b->Allocate(W, H, lk24RGB);
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) static_cast<TRGB*>(b->GetScanLine(y))[x] = C;
    l->PosX = X;
    l->PosY = Y;
    return l;
  };
  const TRGB green{0, 255, 0}, red{0, 0, 255};
  add(10, 10, 10, 10, green);
  add(14, 10, 10, 10, red);
  // Layers 1 and 2 (in either order), cropped to where they are: 14 x 10.
  TLKBitmap out;
  view_->LayersMergeTo(2, 1, &out);
  ASSERT_EQ(out.GetWidth(), 14);
  ASSERT_EQ(out.GetHeight(), 10);
  EXPECT_EQ(out.GetPixels_lk24RGB(0, 0), green);
  EXPECT_EQ(out.GetPixels_lk24RGB(13, 9), red);

  // With a mask layer above the upper one, its black part hides the upper
  // layer: the lower one shows there.
  const Integer mi = view_->LayersAdd();
  TLKLayer* mask = view_->GetLayer(mi);
  mask->IsMask = true;
  mask->PosX = 14;
  mask->PosY = 10;
  TLKBitmap* mb = view_->GetLKBitmap();
  mb->Allocate(2, 10, lk8g);
  mb->Fill(255);
  view_->LayersMergeTo(1, 2, &out);
  EXPECT_EQ(out.GetPixels_lk24RGB(4, 5), red);    // under the white mask
  EXPECT_EQ(out.GetPixels_lk24RGB(8, 5), green);  // beyond it
  // With the background layer the merge is not cropped: it starts at (0, 0).
  view_->LayersMergeTo(0, 1, &out);
  ASSERT_EQ(out.GetWidth(), 30);
  ASSERT_EQ(out.GetHeight(), 20);
  EXPECT_EQ(out.GetPixels_lk24RGB(12, 12), green);
  EXPECT_EQ(out.GetPixels_lk24RGB(3, 4), (TRGB{3, 4, 7}));
}

// ---------------------------------------------------------------------------
// Locks, cursor and geometry calls

namespace viewcalls_test {

// A view that counts the repaints asked of it.
class TInvalidationCounter : public TLumerakView {
 public:
  using TLumerakView::TLumerakView;
  Integer Invalidations = 0;
  void Invalidate() override {
    ++Invalidations;
    TLumerakView::Invalidate();
  }
};

}  // namespace viewcalls_test

TEST_F(InteractTest, UpdateLockDefersTheLayoutAndUpdateNoPaintAsksNoRepaint) {
  view_->LockUpdate();
  view_->LockUpdate();
  FillTestPicture(view_->GetLKBitmap(), 1000, 800);
  view_->Update();  // held
  EXPECT_FALSE(view_->GetHScrollBarShown());
  view_->UnLockUpdate();
  EXPECT_FALSE(view_->GetHScrollBarShown());
  view_->UnLockUpdate();  // the last one lays out
  EXPECT_TRUE(view_->GetHScrollBarShown());
  view_->UnLockUpdate();  // never below zero: the next lock holds again
  view_->LockUpdate();
  FillTestPicture(view_->GetLKBitmap(), 100, 80);
  view_->Update();
  EXPECT_TRUE(view_->GetHScrollBarShown());
  view_->UnLockUpdate();
  EXPECT_FALSE(view_->GetHScrollBarShown());

  TInvalidationCounter counted;
  counted.SetParentWindow(&form_);
  counted.SetBounds(0, 0, 200, 100);
  FillTestPicture(counted.GetLKBitmap(), 1000, 800);
  counted.Update();  // the bars come, and with them a resize
  counted.SetZoom(50);
  counted.Invalidations = 0;
  counted.UpdateNoPaint();
  EXPECT_EQ(counted.Invalidations, 0);
  counted.Update();
  EXPECT_GT(counted.Invalidations, 0);
}

TEST(ViewCursorCalls, RestoreCursorPutsBackTheDefaultCursor) {
  TComponent owner(nullptr);
  TLumerakView v(&owner);
  v.SetCursor(crCross);
  v.SetTempCursor(crHandPoint);
  EXPECT_EQ(v.GetCurrentCursor(), crHandPoint);
  v.RestoreCursor();
  EXPECT_EQ(v.GetCurrentCursor(), crCross);
  EXPECT_EQ(v.GetCursor(), crCross);
}

TEST_F(InteractTest, ZoomWithoutRepaintAtAPointAndOntoARectangle) {
  Load(1000, 800);
  std::vector<Integer> changes;
  view_->OnViewChange = [&](TObject*, Integer C) { changes.push_back(C); };
  const TRGB before = view_->GetLKBitmap()->GetPixels_lk24RGB(0, 0);
  auto shown = [&](Integer X, Integer Y) {
    const Byte* p = view_->GetSurface()->ScanLine(Y) + X * 3;
    return TRGB{p[0], p[1], p[2]};
  };
  // The client centre (200, 150) stays on the same bitmap point; nothing is
  // painted and no change reported.
  view_->SetZoomNoUpdate(200);
  EXPECT_DOUBLE_EQ(view_->GetZoom(), 200);
  EXPECT_EQ(view_->GetViewX(), 200);
  EXPECT_EQ(view_->GetViewY(), 150);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(shown(0, 0), before);
  view_->SetZoom(100);
  view_->SetViewXY(0, 0);

  // The bitmap point under (100, 50) stays there...
  changes.clear();
  view_->ZoomAt(100, 50, 200, false);
  EXPECT_DOUBLE_EQ(view_->GetZoom(), 200);
  EXPECT_EQ(view_->GetViewX(), 102);
  EXPECT_EQ(view_->GetViewY(), 52);
  EXPECT_EQ(changes.back(), 1);
  // ... or goes to the client centre.
  view_->SetZoom(100);
  view_->SetViewXY(0, 0);
  view_->ZoomAt(300, 250, 200, true);
  EXPECT_EQ(view_->GetViewX(), 600 - view_->GetClientWidth() / 2);
  EXPECT_EQ(view_->GetViewY(), 500 - view_->GetClientHeight() / 2);

  // A bitmap rectangle of the client's proportions fills the client height.
  view_->DisplayImageRect(TRect{100, 100, 300, 250});
  EXPECT_DOUBLE_EQ(view_->GetZoom(), 200);
  EXPECT_EQ(view_->GetViewX(), 200);
  EXPECT_EQ(view_->GetViewY(), 200);
  EXPECT_EQ(view_->GetPaintLock(), 0);
}

TEST_F(InteractTest, IdealSizesEdgesFitValuesAndRenderRectangles) {
  Load(1000, 800);
  EXPECT_DOUBLE_EQ(view_->GetIdealZoom(), std::min(320 / 8.0, 420 / 10.0));
  EXPECT_EQ(view_->GetIdealComponentWidth(), 1001 + view_->GetWidth() - view_->GetClientWidth());
  EXPECT_EQ(view_->GetIdealComponentHeight(), 801 + view_->GetHeight() - view_->GetClientHeight());
  view_->SetZoom(50);
  EXPECT_EQ(view_->GetIdealComponentWidth(), 501 + view_->GetWidth() - view_->GetClientWidth());

  struct Row {
    const char* name;
    TLKBackgroundStyle style;
    TBorderStyle border;
    bool useBorder;
    Integer ex, ey;  // -1: half of what the outer size exceeds the client by
  };
  const Row rows[] = {
      {"cropped", lkbsCropped, bsSingle, true, gEdgeX, gEdgeY},
      {"drop shadow", lkbsCropShadow, bsSingle, false, 5, 5},
      {"3-D edge", lkbsSolid, bsSingle, true, gEdgeX, gEdgeY},
      {"no border", lkbsSolid, bsNone, true, 0, 0},
      {"outer less client", lkbsSolid, bsSingle, false, -1, -1},
  };
  for (const Row& r : rows) {
    view_->SetBackgroundStyle(r.style);
    view_->SetBorderStyle(r.border);
    Integer ex = -1, ey = -1;
    view_->CalcEdges(ex, ey, r.useBorder, r.useBorder);
    EXPECT_EQ(ex, r.ex >= 0 ? r.ex : (view_->GetWidth() - view_->GetClientWidth()) / 2) << r.name;
    EXPECT_EQ(ey, r.ey >= 0 ? r.ey : (view_->GetHeight() - view_->GetClientHeight()) / 2) << r.name;
  }
  view_->SetBorderStyle(bsNone);
  view_->SetBackgroundStyle(lkbsSolid);
  double fx = 0, fy = 0;
  view_->GetFitValueXY(fx, fy);
  EXPECT_DOUBLE_EQ(fx, view_->GetWidth() / 10.0);
  EXPECT_DOUBLE_EQ(fy, view_->GetHeight() / 8.0);

  view_->SetZoom(200);
  view_->SetViewXY(100, 60);
  Integer dx, dy, dw, dh, sx, sy, sw, sh;
  view_->GetRenderRectangles(dx, dy, dw, dh, sx, sy, sw, sh);
  EXPECT_EQ((TRect{dx, dy, dw, dh}), (TRect{0, 0, view_->GetClientWidth(), view_->GetClientHeight()}));
  EXPECT_EQ(sx, 50);
  EXPECT_EQ(sy, 30);
  EXPECT_NEAR(sw, view_->GetClientWidth() / 2, 1);
  EXPECT_NEAR(sh, view_->GetClientHeight() / 2, 1);
}

// ---------------------------------------------------------------------------
// Rendering calls

TEST_F(InteractTest, BackBufferCopiesToCanvasAndPaintRectCopiesOnlyItsPart) {
  view_->SetCenter(true);
  Load(100, 80);
  const TLKViewGeometry& g = view_->GetGeometry();
  ASSERT_GT(g.OffX, 0);
  TBitmap* back = view_->GetBackBuffer();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetCanvas()->GetPixel(g.OffX + 3, g.OffY + 4), TColor(RGB(7, 4, 3)));
  // The picture area alone, at (0, 0) of the canvas.
  TBitmap out(100, 80, pf24bit);
  view_->DrawTo(out.GetCanvas());
  EXPECT_EQ(out.GetCanvas()->GetPixel(3, 4), TColor(RGB(7, 4, 3)));
  EXPECT_EQ(out.GetCanvas()->GetPixel(99, 79), TColor(RGB(Byte(99 + 79), 79, 99)));

  // A changed picture: PaintRect renders again but copies only its part.
  TLKBitmap* pic = view_->GetLKBitmap();
  pic->Fill(255);
  const TRGB filled = pic->GetPixels_lk24RGB(10, 10);
  ASSERT_NE(filled, (TRGB{10, 10, 20}));
  view_->MarkBackBufferDirty();
  const Integer split = g.OffX + 50;
  view_->PaintRect(TRect{0, 0, split, view_->GetClientHeight()});
  auto shown = [&](Integer X, Integer Y) {
    const Byte* p = view_->GetSurface()->ScanLine(Y) + X * 3;
    return TRGB{p[0], p[1], p[2]};
  };
  EXPECT_EQ(shown(g.OffX + 10, g.OffY + 10), filled);
  EXPECT_EQ(shown(g.OffX + 90, g.OffY + 10), (TRGB{90, 10, 100}));
  EXPECT_FALSE(view_->GetBackBufferDirty());
}

TEST_F(InteractTest, LayerBoxIsADottedInversionUnlessTheEventDrawsIt) {
  Load(100, 80);
  const Integer i = view_->LayersAdd();
  TLKLayer* L = view_->GetLayer(i);
  L->ClientRect = TRect{10, 10, 40, 30};
  TBitmap vcl(60, 50, pf24bit);
  vcl.GetCanvas()->GetBrush()->SetColor(clBlack);
  vcl.GetCanvas()->FillRect(TRect{0, 0, 60, 50});
  TLKBitmap target;
  target.EncapsulateTBitmap(&vcl, false);
  // A wide pen left on the canvas by what drew there before: the box is
  // still one pixel wide.
  vcl.GetCanvas()->GetPen()->SetWidth(3);
  view_->DrawLayerBox(&target, L);
  Integer inverted = 0;
  for (Integer x = 10; x < 40; ++x) inverted += vcl.GetCanvas()->GetPixel(x, 10) == clWhite;
  EXPECT_GT(inverted, 5);   // dots along the top edge
  EXPECT_LT(inverted, 30);  // with gaps
  EXPECT_EQ(vcl.GetCanvas()->GetPixel(20, 20), clBlack);  // inside: untouched
  for (Integer x = 12; x < 38; ++x) EXPECT_EQ(vcl.GetCanvas()->GetPixel(x, 11), clBlack) << x;

  TBitmap* seen = nullptr;
  TLKLayer* seenLayer = nullptr;
  view_->OnDrawLayerBox = [&](TObject*, TBitmap* B, TLKLayer* Ly) {
    seen = B;
    seenLayer = Ly;
  };
  vcl.GetCanvas()->FillRect(TRect{0, 0, 60, 50});
  view_->DrawLayerBox(&target, L);
  EXPECT_EQ(seen, &vcl);
  EXPECT_EQ(seenLayer, L);
  EXPECT_EQ(vcl.GetCanvas()->GetPixel(10, 10), clBlack);
  view_->OnDrawLayerBox = nullptr;
}

TEST_F(InteractTest, PaintSelectionInvertsOnlyWhenFilledAndShown) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(10, 10, 20, 20, lkspReplace);
  view_->PaintNow();  // places the layer
  struct Row {
    const char* name;
    bool filled, visible;
    bool inverted;
  };
  const Row rows[] = {
      {"filled", true, true, true},
      {"not filled", false, true, false},
      {"filled but hidden", true, false, false},
  };
  for (const Row& r : rows) {
    SetOption(view_, lksoFilled, r.filled);
    view_->SetVisibleSelection(r.visible);
    view_->GetSelectionOutline()->Shown = true;
    TBitmap vcl(100, 80, pf24bit);
    vcl.GetCanvas()->GetBrush()->SetColor(clBlack);
    vcl.GetCanvas()->FillRect(TRect{0, 0, 100, 80});
    TLKBitmap target;
    target.EncapsulateTBitmap(&vcl, false);
    view_->PaintSelection(&target);
    EXPECT_EQ(vcl.GetCanvas()->GetPixel(15, 15) == clWhite, r.inverted) << r.name;
    EXPECT_EQ(vcl.GetCanvas()->GetPixel(25, 15), clBlack) << r.name;
  }
}

// ---------------------------------------------------------------------------
// Mouse helpers

namespace viewcalls_test {

// Records the auto-scroll's shifts of the drag coordinates.
class TScrollRecorder : public TLumerakView {
 public:
  std::vector<TPoint> Shifts;
  void SubMouseMoveScroll(Integer DX, Integer DY) override {
    Shifts.push_back(TPoint{DX, DY});
    TLumerakView::SubMouseMoveScroll(DX, DY);
  }
};

}  // namespace viewcalls_test

TEST_F(InteractTest, GripQueriesHonourShiftTheMaskAndTheMoveableOption) {
  Load(200, 150);
  view_->SetSelectionBase(lksbBitmap);
  EXPECT_EQ(view_->GetMovingGrip(30, 30, {}), -1);  // nothing selected
  view_->Select(20, 30, 50, 60, lkspReplace);
  struct Row {
    const char* name;
    TPoint at;
    TShiftState shift;
    bool moveable;
    TLKGrip resizing;
    Integer moving;
  };
  const Row rows[] = {
      {"corner grip, outside the mask", {50, 60}, {}, true, lkBottomRight, -1},
      {"inside", {35, 45}, {}, true, lkNone, 0},
      {"inside, not moveable", {35, 45}, {}, false, lkNone, -1},
      {"outside", {100, 100}, {}, true, lkNone, -1},
      {"Shift held", {50, 60}, {ssShift}, true, lkNone, -1},
  };
  for (const Row& r : rows) {
    SetOption(view_, lksoMoveable, r.moveable);
    EXPECT_EQ(view_->GetResizingGrip(r.at.X, r.at.Y, r.shift), r.resizing) << r.name;
    EXPECT_EQ(view_->GetMovingGrip(r.at.X, r.at.Y, r.shift), r.moving) << r.name;
  }
}

TEST_F(InteractTest, FixedSizeRectangleDragIsCentredAndKeptInside) {
  Load(200, 150);
  view_->SetMouseInteract({miSelect});
  view_->SetSelectionAspectRatio(0);  // fixed size, not sizeable: kept inside
  view_->FixedSelWidth = 40;
  view_->FixedSelHeight = 20;
  view_->MouseDown(mbLeft, {ssLeft}, 100, 100);
  std::vector<TPoint> want{{80, 90}, {119, 90}, {119, 109}, {80, 109}};
  EXPECT_EQ(OutlineOf(view_), want);
  Integer changing = 0;
  view_->OnSelectionChanging = [&](TObject*) { ++changing; };
  view_->MouseSelectRectangle(190, 140, {});
  want = {{160, 130}, {199, 130}, {199, 149}, {160, 149}};
  EXPECT_EQ(OutlineOf(view_), want);
  EXPECT_EQ(changing, 1);
  view_->MouseUp(mbLeft, {}, 190, 140);
  view_->OnSelectionChanging = nullptr;
  view_->SetSelectionAspectRatio(-1);
}

TEST_F(InteractTest, AutoScrollRunsToThePicturesEdgeAndShiftsTheDrag) {
  TScrollRecorder v;
  PlaceLoaded(v, 2000, 2000);
  v.SetViewXY(35, 300);
  TestHooks::SetPointerPos(v.ClientToScreen(TPoint{-10, 50}));
  EXPECT_TRUE(v.MouseMoveScroll());
  EXPECT_EQ(v.GetViewX(), 0);
  EXPECT_EQ(v.GetViewY(), 300);
  EXPECT_EQ(v.Shifts, (std::vector<TPoint>{{-10, 0}, {-10, 0}, {-10, 0}, {-10, 0}}));
  // At the edge, or with the pointer back inside, nothing scrolls.
  EXPECT_FALSE(v.MouseMoveScroll());
  TestHooks::SetPointerPos(v.ClientToScreen(TPoint{30, 50}));
  EXPECT_FALSE(v.MouseMoveScroll());
  EXPECT_EQ(v.Shifts.size(), 4u);
}

TEST_F(InteractTest, LayerResizeWithTheAspectKeptFollowsTheBitmapsProportions) {
  Load(300, 300);
  TLKLayer* L = AddUnlockedLayer(50, 25, 100, 100);
  view_->SetMouseInteract({miResizeLayers});
  const TRect r = L->ClientRect;
  // Press the bottom-right grip, then resize to x 170 keeping 2:1.
  view_->MouseDown(mbLeft, {ssLeft}, r.Right, r.Bottom);
  view_->MouseResizeLayer(170, 200, true);
  EXPECT_EQ(L->PosX, 100);
  EXPECT_EQ(L->PosY, 100);
  EXPECT_EQ(L->GetWidth(), 70);
  EXPECT_EQ(L->GetHeight(), 35);
  view_->MouseResizeLayer(170, 200, false);  // free: the pointer's height
  EXPECT_EQ(L->GetHeight(), 100);
  view_->MouseUp(mbLeft, {}, 170, 200);
}

// ---------------------------------------------------------------------------
// Layer calls

TEST_F(InteractTest, LayerNotifySyncAndDrawBoxCalls) {
  Load(60, 40);
  view_->SetSelectionBase(lksbBitmap);
  std::vector<std::pair<Integer, TLKLayerEvent>> seen;
  view_->OnLayerNotify = [&](TObject* S, Integer Layer, TLKLayerEvent E) {
    EXPECT_EQ(S, view_);
    EXPECT_EQ(view_->GetSelectionBase(), lksbBitmap);
    seen.emplace_back(Layer, E);
  };
  view_->DoLayerNotify(0, lklResizing);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, 0);
  EXPECT_EQ(seen[0].second, lklResizing);

  // Size synchronisation: the smaller layers grow to the largest size with
  // transparent new area.
  const Integer i = view_->LayersAdd();
  TLKLayer* L = view_->GetLayer(i);
  L->Bitmap->Allocate(80, 20, lk24RGB);
  L->Bitmap->Fill(9);
  view_->DoLayersSync();  // off: only the layout follows layer 0
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 60);
  view_->SetLayersSync(true);
  L->Bitmap->Allocate(90, 20, lk24RGB);
  view_->DoLayersSync();
  for (Integer k = 0; k < 2; ++k) {
    EXPECT_EQ(view_->GetLayer(k)->Bitmap->GetWidth(), 90) << k;
    EXPECT_EQ(view_->GetLayer(k)->Bitmap->GetHeight(), 40) << k;
  }
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetAlphaChannel()->GetPixels_lk8(70, 10), 0);
  view_->SetLayersSync(false);

  // The box around every layer, not only the current one.
  view_->SetLayersCurrent(0);
  L->PosX = 5;
  L->PosY = 5;
  L->Bitmap->Allocate(20, 10, lk24RGB);
  L->Bitmap->Fill(0);
  view_->Update();
  view_->PaintNow();
  const TRect box = L->ClientRect;
  auto edge = [&] {
    Integer white = 0;
    for (Integer x = box.Left + 1; x < box.Right - 1; ++x)
      white += view_->GetBackBufferLK()->GetPixels_lk24RGB(x, box.Top) == (TRGB{255, 255, 255});
    return white;
  };
  EXPECT_EQ(edge(), 0);
  view_->SetLayersDrawBox(true);
  EXPECT_TRUE(view_->GetLayersDrawBox());
  view_->PaintNow();
  EXPECT_GT(edge(), 0);
  view_->SetLayersDrawBox(false);
  view_->PaintNow();
  EXPECT_EQ(edge(), 0);
}

TEST(LayerObject, SetDefaultsResetsEveryFieldButNameAndFilter) {
  TLKLayer l(nullptr, nullptr, false);
  l.DisplayWidth = 7;
  l.Visible = false;
  l.BoxVisible = false;
  l.Opacity = 3;
  l.PosX = 4;
  l.Cropped = true;
  l.Locked = true;
  l.Selectable = false;
  l.Magnify.Enabled = true;
  l.Magnify.Rate = 5;
  l.Operation = lklAdd;
  l.IsMask = true;
  l.ResampleFilter = rfLanczos3;
  l.UseResampleFilter = true;
  l.Name = "kept";
  l.SetDefaults();
  EXPECT_EQ(l.DisplayWidth, 0);
  EXPECT_TRUE(l.Visible);
  EXPECT_TRUE(l.BoxVisible);
  EXPECT_EQ(l.Opacity, 255);
  EXPECT_EQ(l.PosX, 0);
  EXPECT_FALSE(l.Cropped);
  EXPECT_FALSE(l.Locked);
  EXPECT_TRUE(l.Selectable);
  EXPECT_FALSE(l.Magnify.Enabled);
  EXPECT_EQ(l.Magnify.Rate, 2.0);
  EXPECT_EQ(l.Operation, lklNormal);
  EXPECT_FALSE(l.IsMask);
  EXPECT_EQ(l.ResampleFilter, rfLanczos3);
  EXPECT_TRUE(l.UseResampleFilter);
  EXPECT_EQ(l.Name, "kept");
}

TEST_F(InteractTest, ZoomSelectionFitsAndCentresTheFormerSelection) {
  Load(1000, 800);
  view_->SetSelectionBase(lksbBitmap);
  const double cw = view_->GetClientWidth(), ch = view_->GetClientHeight();
  struct Row {
    TRect sel;
    bool keepAspect;
    double zx, zy;
  };
  // 100 x 50 fills the width and is centred vertically; 50 x 100 (with the
  // aspect kept) fills the height and is centred horizontally.
  const Row rows[] = {{{300, 200, 400, 250}, true, std::min(cw, ch * 2), std::min(cw, ch * 2)},
                      {{300, 200, 400, 250}, false, cw, ch * 2},
                      {{300, 200, 350, 300}, true, std::min(cw * 2, ch), std::min(cw * 2, ch)}};
  for (const Row& r : rows) {
    view_->SetZoom(100);
    view_->Select(r.sel.Left, r.sel.Top, r.sel.Right, r.sel.Bottom, lkspReplace);
    view_->ZoomSelection(r.keepAspect);
    EXPECT_FALSE(view_->GetSelected()) << r.sel;
    EXPECT_DOUBLE_EQ(view_->GetZoomX(), r.zx) << r.sel;
    EXPECT_DOUBLE_EQ(view_->GetZoomY(), r.zy) << r.sel;
    // The former selection's centre is at the client centre.
    EXPECT_NEAR(view_->XScr2Bmp(view_->GetClientWidth() / 2), (r.sel.Left + r.sel.Right) / 2, 1) << r.sel;
    EXPECT_NEAR(view_->YScr2Bmp(view_->GetClientHeight() / 2), (r.sel.Top + r.sel.Bottom) / 2, 1) << r.sel;
  }
  // Nothing selected, or a box under two pixels: nothing happens.
  view_->SetZoom(100);
  view_->ZoomSelection(true);
  EXPECT_DOUBLE_EQ(view_->GetZoom(), 100);
  view_->Select(10, 10, 11, 40, lkspReplace);
  view_->ZoomSelection(true);
  EXPECT_DOUBLE_EQ(view_->GetZoom(), 100);
  EXPECT_TRUE(view_->GetSelected());
}

TEST_F(InteractTest, DoubleClickMessageClosesThePolygonAddingWithShift) {
  Load(200, 200);
  Integer doubleClicks = 0;
  view_->OnDblClick = [&](TObject*) { ++doubleClicks; };
  struct Row {
    const char* name;
    Word keys;
    bool keepsRectangle;
  };
  const Row rows[] = {{"Shift adds", MK_LBUTTON | MK_SHIFT, true}, {"plain replaces", MK_LBUTTON, false}};
  for (const Row& r : rows) {
    view_->SetMouseInteract({miSelect});
    view_->SetSelectionBase(lksbBitmap);
    view_->Select(150, 150, 190, 190, lkspReplace);
    view_->SetMouseInteract({miSelectPolygon});
    const TShiftState shift = (r.keys & MK_SHIFT) ? TShiftState{ssShift} : TShiftState{};
    for (TPoint p : {TPoint{20, 20}, TPoint{120, 20}, TPoint{120, 80}}) Drag({p}, shift);
    ASSERT_TRUE(view_->GetPolygonDrawing()) << r.name;
    view_->Perform(WM_LBUTTONDBLCLK, r.keys, MAKELPARAM(120, 80));
    view_->MouseUp(mbLeft, shift, 120, 80);
    EXPECT_FALSE(view_->GetPolygonDrawing()) << r.name;
    EXPECT_TRUE(view_->IsPointInsideSelection(100, 30)) << r.name;
    EXPECT_FALSE(view_->IsPointInsideSelection(30, 70)) << r.name;
    EXPECT_EQ(view_->IsPointInsideSelection(160, 160), r.keepsRectangle) << r.name;
  }
  EXPECT_EQ(doubleClicks, 2);
}

TEST_F(InteractTest, APartialRepaintLeavesNoBackgroundInsideThePicture) {
  view_->SetCenter(true);
  view_->SetBackGround(clRed);
  Load(100, 80);
  const TLKViewGeometry& g = view_->GetGeometry();
  ASSERT_GT(g.OffX, 0);  // the background shows around the picture
  // Only the left part is rendered again: the background must stop where
  // the picture's rendering stops, or the rest of the buffer keeps a red
  // line across the picture.
  const Integer edge = g.OffX + 50;
  view_->MarkBackBufferDirty();
  view_->PaintRect(TRect{0, 0, edge, view_->GetClientHeight()});
  TLKBitmap* back = view_->GetBackBufferLK();
  for (Integer y : {g.OffY, g.OffY + 40, g.OffY + 79})
    EXPECT_EQ(back->GetPixels_lk24RGB(edge, y), view_->GetLKBitmap()->GetPixels_lk24RGB(50, y - g.OffY)) << y;
  // The background itself reaches the rectangle's last column and row.
  EXPECT_EQ(back->GetPixels_lk24RGB(g.OffX - 1, 5), (TRGB{0, 0, 255}));
}

TEST_F(InteractTest, MergingBringsLayersAndTheirMaskToTheirDisplaySizes) {
  Load(30, 20);
  const TRGB green{0, 255, 0}, red{0, 0, 255};
  auto solid = [&](Integer W, Integer H, TRGB C) {
    TLKLayer* l = view_->GetLayer(view_->LayersAdd());
    l->Bitmap->Allocate(W, H, lk24RGB);
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) static_cast<TRGB*>(l->Bitmap->GetScanLine(y))[x] = C;
    return l;
  };
  TLKLayer* lower = solid(5, 5, green);
  lower->DisplayWidth = lower->DisplayHeight = 10;  // shown twice as large
  TLKLayer* upper = solid(4, 4, red);
  upper->PosX = 20;
  TLKLayer mask(view_, nullptr, false);
  mask.Bitmap->Allocate(2, 2, lk8g);
  mask.Bitmap->Fill(0);
  static_cast<Byte*>(mask.Bitmap->GetScanLine(0))[0] = 255;
  mask.DisplayWidth = mask.DisplayHeight = 4;
  mask.PosX = 20;
  TLKBitmap out;
  LKLayersMerge(lower, upper, &mask, &out, rfNone, clWhite, false);
  ASSERT_EQ(out.GetWidth(), 24);
  ASSERT_EQ(out.GetHeight(), 10);
  EXPECT_EQ(out.GetPixels_lk24RGB(9, 9), green);
  EXPECT_EQ(out.GetPixels_lk24RGB(12, 2), (TRGB{255, 255, 255}));  // nobody's
  auto alpha = [&](Integer X, Integer Y) { return static_cast<const Byte*>(out.GetAlphaChannel()->GetScanLine(Y))[X]; };
  EXPECT_EQ(alpha(12, 2), 0);
  // The mask's one white pixel covers the upper layer's top-left 2 x 2.
  EXPECT_EQ(out.GetPixels_lk24RGB(21, 1), red);
  EXPECT_EQ(alpha(21, 1), 255);
  EXPECT_EQ(alpha(22, 1), 0);
  EXPECT_EQ(alpha(21, 2), 0);
  // The layers keep their own pixels.
  EXPECT_EQ(lower->Bitmap->GetWidth(), 5);
  EXPECT_EQ(mask.Bitmap->GetWidth(), 2);
}

TEST_F(InteractTest, AMergePastTheAllocationLimitChangesNothing) {
  Load(30, 20);
  TLKLayer* big = AddUnlockedLayer(4, 4, 0, 0);
  const TSmallAllocationLimit limit;
  struct Row {
    const char* name;
    Integer displaySize, posX;
  };
  // A display size, or a place, that makes a picture of gigabytes.
  const Row rows[] = {{"display size", 100000, 0}, {"place", 0, 1 << 30}};
  for (const Row& r : rows) {
    big->DisplayWidth = big->DisplayHeight = r.displaySize;
    big->PosX = r.posX;
    TLKBitmap out(3, 2, lk24RGB);
    EXPECT_FALSE(view_->LayersMergeTo(0, 1, &out)) << r.name;
    EXPECT_EQ(out.GetWidth(), 3) << r.name;
    view_->LayersMerge(0, 1, true);
    ASSERT_EQ(view_->GetLayersCount(), 2) << r.name;
    EXPECT_EQ(view_->GetLayer(1), big) << r.name;
    EXPECT_EQ(big->Bitmap->GetWidth(), 4) << r.name;
  }
  // Within the limit the merge is made.
  big->DisplayWidth = big->DisplayHeight = 0;
  big->PosX = 0;
  TLKBitmap out;
  EXPECT_TRUE(view_->LayersMergeTo(0, 1, &out));
  EXPECT_EQ(out.GetWidth(), 30);
}

TEST_F(InteractTest, LayersPastTheAllocationLimitAreNeitherMagnifiedNorDrawnTogether) {
  Load(30, 20);
  TLKLayer* big = AddUnlockedLayer(4, 4, 0, 0);
  const TSmallAllocationLimit limit;
  big->DisplayWidth = big->DisplayHeight = 100000;
  big->Magnify.Enabled = true;
  view_->Update();
  view_->PaintNow();
  EXPECT_EQ(big->Bitmap->GetWidth(), 4);  // not made a magnifier of 100000 x 100000
  TLKBitmap all(3, 2, lk24RGB);
  EXPECT_FALSE(view_->LayersDrawTo(&all));
  EXPECT_EQ(all.GetWidth(), 3);
  view_->LayersMergeAll();
  EXPECT_EQ(view_->GetLayersCount(), 2);
  // Within the limit the magnifier takes its display size and the layers
  // are drawn together.
  big->DisplayWidth = big->DisplayHeight = 8;
  view_->Update();
  view_->PaintNow();
  EXPECT_EQ(big->Bitmap->GetWidth(), 8);
  EXPECT_TRUE(view_->LayersDrawTo(&all));
  EXPECT_EQ(all.GetWidth(), 30);
  view_->LayersMergeAll();
  EXPECT_EQ(view_->GetLayersCount(), 1);
}
