// The selection's shape calls at their edges: rectangle corners and the
// aspect rule at the picture's borders, the ellipse's size and point count,
// client coordinates at a zoom, the magic wand's seed bounds, and what
// replacing or adding does to a selection held in the mask alone.
#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <span>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "core/lkmath.h"
#include "views/interact_fixture.h"

namespace selection_shapes_test {

std::vector<TPoint> OutlineOf(TLumerakView* V) {
  return std::vector<TPoint>(V->GetPolySelArray(), V->GetPolySelArray() + V->GetPolySelCount());
}

// A W x H picture of three upright bands: red left of W/3, green up to
// 2W/3, blue after.
void BandedPicture(TLKBitmap* B, Integer W, Integer H) {
  B->Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x)
      static_cast<TRGB*>(B->GetScanLine(y))[x] =
          x < W / 3 ? TRGB{0, 0, 255} : x < 2 * W / 3 ? TRGB{0, 255, 0} : TRGB{255, 0, 0};
}

// A selection held in the mask alone: the single pixel (X, Y), no outline.
void MaskOnlyPixel(TLumerakView* V, Integer X, Integer Y) {
  V->DeSelect();
  V->GetSelectionMask()->SetPixel(X, Y, 1);
  V->GetSelectionMask()->SyncRect();
  V->SelectCustom();
}

// Pixel (X, Y) of the view's rendered back buffer as blue, green, red.
TRGB OnScreen(TLumerakView* V, Integer X, Integer Y) {
  const Byte* p = static_cast<const Byte*>(V->GetBackBufferLK()->GetScanLine(Y)) + X * 3;
  return TRGB{p[0], p[1], p[2]};
}

TEST_F(InteractTest, RectangleCornersAtThePicturesEdgesAndTheAspectRule) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  struct Row {
    const char* name;
    double aspect;
    bool keepInside;
    TRect in;
    std::vector<TPoint> outline;
    bool square = false;
  };
  const Row rows[] = {
      {"first row equal to the last column", -1, false, {10, 20, 20, 40}, {{10, 20}, {20, 20}, {20, 40}, {10, 40}}},
      {"corners given the other way round", -1, false, {60, 50, 10, 10}, {{10, 10}, {60, 10}, {60, 50}, {10, 50}}},
      // Height = width reaches the bottom exactly: the width is cut to fit.
      {"aspect onto the bottom edge", 1, false, {10, 40, 50, 0}, {{10, 40}, {49, 40}, {49, 80}, {10, 80}}},
      // Dragged leftwards the height goes up past the top.
      {"aspect above the top", 1, false, {60, 20, 10, 5}, {{40, 0}, {60, 0}, {60, 20}, {40, 20}}},
      // Round(-11 x 0.3) + 3 is 0: on the top edge, not above it.
      {"aspect onto the top edge", 0.3, false, {60, 3, 49, 50}, {{49, 0}, {60, 0}, {60, 3}, {49, 3}}},
      {"kept inside at the left", -1, true, {-10, 5, 20, 25}, {{0, 5}, {30, 5}, {30, 25}, {0, 25}}},
      {"kept inside, right corner on the edge", -1, true, {80, 5, 100, 25}, {{79, 5}, {99, 5}, {99, 25}, {79, 25}}},
      {"kept inside, bottom corner on the edge", -1, true, {5, 60, 25, 80}, {{5, 59}, {25, 59}, {25, 79}, {5, 79}}},
      // Round(-50 x 0.5) + 20 is above the top: X2 := Round((60 x 0.5 - 20) / 0.5).
      {"half aspect above the top", 0.5, false, {60, 20, 10, 5}, {{20, 0}, {60, 0}, {60, 20}, {20, 20}}},
      {"square from its width", -1, false, {10, 20, 40, 70}, {{10, 20}, {40, 20}, {40, 50}, {10, 50}}, true},
      {"right of the picture", -1, false, {110, 10, 130, 30}, {{99, 10}, {100, 10}, {100, 30}, {99, 30}}},
      {"below the picture", -1, false, {10, 90, 30, 95}, {{10, 79}, {30, 79}, {30, 80}, {10, 80}}},
      {"left of the picture", -1, false, {-30, 10, -10, 30}, {{0, 10}, {0, 10}, {0, 30}, {0, 30}}},
      {"above the picture", -1, false, {10, -30, 30, -10}, {{10, 0}, {30, 0}, {30, 0}, {10, 0}}},
  };
  for (const Row& r : rows) {
    view_->DeSelect();
    view_->SetSelectionAspectRatio(r.aspect);
    view_->SelectEx(r.in.Left, r.in.Top, r.in.Right, r.in.Bottom, lkspReplace, r.square, r.keepInside);
    EXPECT_EQ(OutlineOf(view_), r.outline) << r.name;
  }
  // A picture one pixel wide or high: the first corner is clamped into its
  // one column or row, the second onto its far edge.
  struct ThinRow {
    Integer w, h;
    Row row;
  };
  const ThinRow thin[] = {
      {1, 40, {"one pixel wide", -1, false, {5, 10, 20, 30}, {{0, 10}, {1, 10}, {1, 30}, {0, 30}}}},
      {40, 1, {"one pixel high", -1, false, {10, 5, 30, 20}, {{10, 0}, {30, 0}, {30, 1}, {10, 1}}}},
  };
  for (const ThinRow& t : thin) {
    const Row& r = t.row;
    Load(t.w, t.h);
    view_->SelectEx(r.in.Left, r.in.Top, r.in.Right, r.in.Bottom, lkspReplace, r.square, r.keepInside);
    EXPECT_EQ(OutlineOf(view_), r.outline) << r.name;
  }
}

// A shape made with lkspReplace drops a selection that lives in the mask
// alone; one made with lkspAdd keeps it beside the new shape (but for the
// outline-mode wand, whose add with no outline to add to starts afresh).
TEST_F(InteractTest, ReplaceDropsAndAddKeepsAMaskOnlySelection) {
  BandedPicture(view_->GetLKBitmap(), 60, 40);
  view_->Update();
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  struct Row {
    const char* name;
    std::function<void(TLKSelOp)> shape;
    TPoint inside;  // a pixel the new shape selects
    bool keptOnAdd;
  };
  const Row rows[] = {
      {"rectangle",
       [&](TLKSelOp Op) {
         view_->SelectEx(30, 5, 40, 15, Op, false, false);
         view_->EndSelect();
       },
       {35, 10},
       true},
      {"ellipse", [&](TLKSelOp Op) { view_->SelectEllipse(35, 10, 10, 10, Op); }, {35, 10}, true},
      {"rounded rectangle", [&](TLKSelOp Op) { view_->SelectRoundRect(30, 5, 40, 15, 2, 2, Op); }, {35, 10}, true},
      // An outline-mode add with no outline starts from an empty mask.
      {"wand region outline",
       [&](TLKSelOp Op) {
         view_->WandMode = lkwInclusive;
         view_->SelectMagicWand(30, 10, Op);
       },
       {30, 30},
       false},
      {"wand region mask",
       [&](TLKSelOp Op) {
         view_->WandMode = lkwExclusive;
         view_->SelectMagicWand(30, 10, Op);
       },
       {30, 30},
       true},
      {"wand colour mask",
       [&](TLKSelOp Op) {
         view_->WandMode = lkwGlobal;
         view_->SelectMagicWand(30, 10, Op);
       },
       {30, 30},
       true},
  };
  for (const Row& r : rows) {
    for (const TLKSelOp op : {lkspReplace, lkspAdd}) {
      MaskOnlyPixel(view_, 2, 2);
      ASSERT_TRUE(view_->IsPointInsideSelection(2, 2));
      r.shape(op);
      EXPECT_TRUE(view_->IsPointInsideSelection(r.inside.X, r.inside.Y)) << r.name << " " << int(op);
      EXPECT_EQ(view_->IsPointInsideSelection(2, 2), op == lkspAdd && r.keptOnAdd) << r.name << " " << int(op);
    }
  }
}

TEST_F(InteractTest, WandReplacesOrAddsToAnOutlineAndKeepsMaskPartsOnAdd) {
  BandedPicture(view_->GetLKBitmap(), 60, 40);
  view_->Update();
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  view_->WandMode = lkwInclusive;

  // Replace: the wand's region alone, no break point, the rectangle gone.
  view_->Select(2, 2, 8, 8, lkspReplace);
  view_->SelectMagicWand(30, 10, lkspReplace);
  const std::vector<TPoint> region = OutlineOf(view_);
  ASSERT_FALSE(region.empty());
  for (const TPoint& p : region) EXPECT_FALSE(IsSelBreak(p));
  EXPECT_FALSE(view_->IsPointInsideSelection(5, 5));

  // Add: the rectangle, a break point, then the region.
  view_->Select(2, 2, 8, 8, lkspReplace);
  view_->SelectMagicWand(30, 10, lkspAdd);
  ASSERT_EQ(view_->GetPolySelCount(), 4 + 1 + static_cast<Integer>(region.size()));
  EXPECT_TRUE(IsSelBreak(view_->GetPolySel(4)));
  EXPECT_TRUE(view_->IsPointInsideSelection(5, 5));
  EXPECT_TRUE(view_->IsPointInsideSelection(30, 30));

  // A mask-mode add leaves the outline as it was and puts the red band into
  // the mask beside it; an outline-mode add after it keeps that band.
  view_->Select(22, 2, 28, 8, lkspReplace);
  view_->WandMode = lkwExclusive;
  view_->SelectMagicWand(5, 30, lkspAdd);
  ASSERT_EQ(view_->GetPolySelCount(), 4);
  ASSERT_TRUE(view_->IsPointInsideSelection(5, 30));
  view_->WandMode = lkwInclusive;
  view_->SelectMagicWand(50, 30, lkspAdd);
  EXPECT_TRUE(view_->IsPointInsideSelection(5, 30));
  EXPECT_TRUE(view_->IsPointInsideSelection(25, 5));
  EXPECT_TRUE(view_->IsPointInsideSelection(50, 30));
}

// The seed must be a pixel of the picture; one off it leaves the selection
// as it was, even in a mask mode, which would otherwise empty it first.
TEST_F(InteractTest, WandSeedsOffThePictureChangeNothing) {
  BandedPicture(view_->GetLKBitmap(), 21, 40);  // taller than wide; the band at x 0..6 is red
  view_->Update();
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  view_->WandMode = lkwExclusive;
  struct Row {
    TPoint seed;
    bool onPicture;
  };
  const Row rows[] = {
      {{0, 0}, true},   {{20, 39}, true},  {{3, 30}, true},  // a row number past the width
      {{-1, 5}, false}, {{5, -1}, false}, {{21, 5}, false}, {{5, 40}, false},
  };
  for (const Row& r : rows) {
    view_->Select(10, 10, 12, 12, lkspReplace);
    view_->SelectMagicWand(r.seed.X, r.seed.Y, lkspReplace);
    EXPECT_EQ(view_->GetPolySelCount(), r.onPicture ? 0 : 4) << r.seed;  // the mask mode keeps no outline
    EXPECT_EQ(view_->IsPointInsideSelection(11, 11), !r.onPicture) << r.seed;
    EXPECT_EQ(view_->IsPointInsideSelection(r.seed.X, r.seed.Y), r.onPicture) << r.seed;
  }
}

TEST_F(InteractTest, EllipseSizesPointCountAndEdges) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  // Half sizes 20 and 10: Trunc(10 x 2 pi) div 4 = 15 points, starting at
  // angle 0 on the right.
  view_->Select(70, 60, 80, 70, lkspReplace);
  view_->SelectEllipse(50, 40, 40, 20, lkspReplace);
  std::vector<TPoint> o = OutlineOf(view_);
  ASSERT_EQ(o.size(), 15u);
  EXPECT_EQ(o[0], (TPoint{70, 40}));
  EXPECT_FALSE(view_->IsPointInsideSelection(75, 65));

  // Points past the picture are clamped to its edges.
  view_->SelectEllipse(5, 5, 40, 40, lkspReplace);
  o = OutlineOf(view_);
  Integer minX = 100, minY = 80;
  for (const TPoint& p : o) {
    minX = std::min(minX, p.X);
    minY = std::min(minY, p.Y);
  }
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(minY, 0);

  // No width or no height adds nothing; a width of 1 is a shape (with no
  // area) that replaces the selection.
  const struct {
    Integer w, h;
    bool kept;
  } sizes[] = {{0, 10, true}, {10, 0, true}, {-4, 10, true}, {1, 10, false}, {10, 1, false}};
  for (const auto& s : sizes) {
    view_->Select(70, 60, 80, 70, lkspReplace);
    view_->SelectEllipse(30, 30, s.w, s.h, lkspReplace);
    EXPECT_EQ(view_->IsPointInsideSelection(75, 65), s.kept) << s.w << " x " << s.h;
    EXPECT_EQ(view_->GetPolySelCount() == 4, s.kept) << s.w << " x " << s.h;
  }
}

// Client coordinates are taken through the layer's conversion and sizes
// scaled by 100 / zoom, each by its own axis.
TEST_F(InteractTest, ShapesInClientPixelsAtTwiceTheSize) {
  Load(100, 80);
  view_->SetSelectionBase(lksbClientArea);
  struct Zoom {
    double x, y;
    Integer centreX, centreY, width, height;  // centre (50, 40), half sizes 10 and 5 in picture pixels
  };
  for (const Zoom z : {Zoom{200, 200, 100, 80, 40, 20}, Zoom{200, 300, 100, 120, 40, 30}}) {
    view_->SetZoomX(z.x);
    view_->SetZoomY(z.y);
    view_->PaintNow();
    view_->SelectEllipse(z.centreX, z.centreY, z.width, z.height, lkspReplace);
    const std::vector<TPoint> e = OutlineOf(view_);
    ASSERT_EQ(e.size(), 7u) << z.y;
    EXPECT_EQ(e[0], (TPoint{60, 40})) << z.y;
  }
  view_->SetZoom(200);
  view_->PaintNow();

  view_->SelectRoundRect(20, 40, 100, 120, 8, 8, lkspReplace);  // (10, 20)-(50, 60), corners of 4
  const std::vector<TPoint> r = OutlineOf(view_);
  ASSERT_EQ(r.size(), 4u * 16);
  EXPECT_EQ(r.front(), (TPoint{10, 23}));  // the curve's first point is one step along
  EXPECT_EQ(r[15], (TPoint{14, 20}));
}

// A shape call renders at once: with the filled option the new shape's
// pixels show inverted in the view's render without another paint, and the
// shape it replaced shows plain again.
TEST_F(InteractTest, ShapeCallsRepaintTheFilledSelection) {
  BandedPicture(view_->GetLKBitmap(), 60, 40);
  view_->Update();
  view_->SetSelectionBase(lksbBitmap);
  TLKSelectionOptions o = view_->GetSelectionOptions();
  o.Include(lksoFilled);
  view_->SetSelectionOptions(o);
  view_->PaintNow();
  const TRGB red{0, 0, 255}, green{0, 255, 0};
  const TRGB invertedRed{255, 255, 0}, invertedGreen{255, 0, 255};
  struct Row {
    const char* name;
    std::function<void()> shape;  // selects around (30, 20)
  };
  const Row rows[] = {
      {"ellipse", [&] { view_->SelectEllipse(30, 20, 10, 10, lkspReplace); }},
      {"rounded rectangle", [&] { view_->SelectRoundRect(25, 15, 35, 25, 2, 2, lkspReplace); }},
      {"wand", [&] {
         view_->WandMode = lkwInclusive;
         view_->SelectMagicWand(30, 20, lkspReplace);
       }},
      {"inversion", [&] { view_->InvertSelection(); }},
      {"custom mask", [&] {
         view_->GetSelectionMask()->Empty();
         view_->GetSelectionMask()->SetPixel(30, 20, 1);
         view_->GetSelectionMask()->SyncRect();
         view_->SelectCustom();
       }},
  };
  for (const Row& r : rows) {
    view_->Select(5, 5, 10, 10, lkspReplace);
    ASSERT_EQ(OnScreen(view_, 7, 7), invertedRed) << r.name;
    ASSERT_EQ(OnScreen(view_, 30, 20), green) << r.name;
    r.shape();
    EXPECT_EQ(OnScreen(view_, 30, 20), invertedGreen) << r.name;
    EXPECT_EQ(OnScreen(view_, 7, 7), red) << r.name;
  }
}

// A rounded rectangle is four corner curves of w x h points each (at least
// 2, at most 4096), clockwise from the top left: each forward corner ends
// on its end point, each reversed one starts on it, and each curve's first
// point lies on the vertical side within h of the corner. Corners and
// radii in client pixels are converted per axis; points are clamped to the
// picture, which is wider than high.
TEST_F(InteractTest, RoundedRectangleCornersPerAxis) {
  Load(200, 100);
  struct Row {
    const char* name;
    bool client;
    TRect in;
    Integer roundW, roundH;
    TRect box;  // the corners in picture pixels
    Integer w, h;
  };
  const Row rows[] = {
      {"picture pixels", false, {30, 20, 150, 80}, 12, 5, {30, 20, 150, 80}, 12, 5},
      {"client pixels at 200 % across and 300 % down", true, {60, 60, 300, 240}, 24, 15, {30, 20, 150, 80}, 12, 5},
      {"past the right and bottom edges", false, {150, 60, 230, 130}, 10, 4, {150, 60, 230, 130}, 10, 4},
      {"past the left and top edges", false, {-20, -10, 40, 30}, 6, 3, {-20, -10, 40, 30}, 6, 3},
      {"a negative radius is a plain corner", false, {30, 20, 150, 80}, -3, 4, {30, 20, 150, 80}, 0, 4},
      {"a negative height too", false, {30, 20, 150, 80}, 4, -2, {30, 20, 150, 80}, 4, 0},
      {"a negative height past an eighth of the corner", false, {30, 20, 150, 80}, 4, -8, {30, 20, 150, 80}, 4, 0},
      {"many points per corner", false, {30, 20, 150, 80}, 100, 100, {30, 20, 150, 80}, 100, 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    view_->SetZoomX(r.client ? 200 : 100);
    view_->SetZoomY(r.client ? 300 : 100);
    view_->PaintNow();
    view_->SetSelectionBase(r.client ? lksbClientArea : lksbBitmap);
    view_->SelectRoundRect(r.in.Left, r.in.Top, r.in.Right, r.in.Bottom, r.roundW, r.roundH, lkspReplace);
    const std::vector<TPoint> o = OutlineOf(view_);
    const std::size_t n = static_cast<std::size_t>(std::clamp(r.w * r.h, 2, 4096));
    ASSERT_EQ(o.size(), 4 * n);
    auto at = [](Integer X, Integer Y) { return TPoint{std::clamp(X, 0, 200), std::clamp(Y, 0, 100)}; };
    const TRect& b = r.box;
    EXPECT_EQ(o[n - 1], at(b.Left + r.w, b.Top)) << "top left";
    EXPECT_EQ(o[n], at(b.Right - r.w, b.Top)) << "top right";
    EXPECT_EQ(o[3 * n - 1], at(b.Right - r.w, b.Bottom)) << "bottom right";
    EXPECT_EQ(o[3 * n], at(b.Left + r.w, b.Bottom)) << "bottom left";
    struct Side {
      std::size_t index;
      Integer x, yNear, yFar;  // the side's x and the y range of the curve's first point
    };
    const Side sides[] = {{0, b.Left, b.Top, b.Top + r.h},
                          {2 * n - 1, b.Right, b.Top, b.Top + r.h},
                          {2 * n, b.Right, b.Bottom - r.h, b.Bottom},
                          {4 * n - 1, b.Left, b.Bottom - r.h, b.Bottom}};
    // With radii that fit the box every point lies in it: each corner's
    // curve bends inwards.
    const TPoint lo = at(b.Left, b.Top), hi = at(b.Right, b.Bottom);
    if (2 * r.w <= b.Right - b.Left && 2 * r.h <= b.Bottom - b.Top)
      EXPECT_EQ(std::count_if(o.begin(), o.end(),
                              [&](const TPoint& q) { return q.X < lo.X || q.X > hi.X || q.Y < lo.Y || q.Y > hi.Y; }),
                0);
    // A radius of 0 leaves the corner's curve on the corner's row or column.
    for (std::size_t i = 0; i < n; ++i) {
      if (r.h == 0) EXPECT_EQ(o[i].Y, at(b.Left, b.Top).Y) << i;
      if (r.w == 0) EXPECT_EQ(o[i].X, at(b.Left, b.Top).X) << i;
    }
    // With few points the first one may lie a pixel or two off the side.
    for (const Side& s : n >= 12 ? std::span<const Side>(sides) : std::span<const Side>()) {
      const TPoint lo = at(s.x, std::min(s.yNear, s.yFar)), hi = at(s.x, std::max(s.yNear, s.yFar));
      EXPECT_EQ(o[s.index].X, lo.X) << s.index;
      EXPECT_GE(o[s.index].Y, lo.Y) << s.index;
      EXPECT_LE(o[s.index].Y, hi.Y) << s.index;
    }
  }
}

// Each shape call shows the outline at once, also one hidden before, and
// the next paint draws it again (as the mask's border, timed by the clock,
// or as lines while the mask is still empty).
TEST_F(InteractTest, ShapeCallsShowTheOutlineAtOnce) {
  BandedPicture(view_->GetLKBitmap(), 60, 40);
  view_->Update();
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  Integer drawn = 0;
  view_->OutlineClock = [&] { return static_cast<DWORD>(++drawn); };
  view_->OnDrawPolygon = [&](TObject*, Integer Polygon, Integer, TCanvas*, Integer, Integer) {
    if (Polygon == 0) ++drawn;
  };
  struct Row {
    const char* name;
    std::function<void()> shape;
  };
  const Row rows[] = {
      {"ellipse", [&] { view_->SelectEllipse(30, 20, 10, 10, lkspReplace); }},
      {"rounded rectangle", [&] { view_->SelectRoundRect(25, 15, 35, 25, 2, 2, lkspReplace); }},
      {"wand region outline",
       [&] {
         view_->WandMode = lkwInclusive;
         view_->SelectMagicWand(30, 20, lkspReplace);
       }},
      {"wand region mask",
       [&] {
         view_->WandMode = lkwExclusive;
         view_->SelectMagicWand(30, 20, lkspReplace);
       }},
      {"custom mask",
       [&] {
         view_->GetSelectionMask()->SetPixel(30, 20, 1);
         view_->GetSelectionMask()->SyncRect();
         view_->SelectCustom();
       }},
      {"a point added", [&] { view_->AddSelPoint(30, 20); }},
      {"resized", [&] { view_->SelectResizeEx(lkBottomRight, 30, 30, false); }},
      {"moved", [&] { view_->MoveSelection(3, 4); }},
      {"inverted", [&] { view_->InvertSelection(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    view_->Select(5, 5, 10, 10, lkspReplace);
    if (std::string(r.name) == "custom mask" || std::string(r.name) == "a point added") view_->DeSelect();
    view_->HideSelectionEx(false);
    ASSERT_FALSE(view_->GetSelectionOutline()->Shown);
    drawn = 0;
    r.shape();
    EXPECT_TRUE(view_->GetSelectionOutline()->Shown);
    EXPECT_GT(drawn, 0) << "at once";
    drawn = 0;
    view_->MarkBackBufferDirty();
    view_->PaintNow();
    EXPECT_GT(drawn, 0) << "at the next paint";
  }
  view_->OnDrawPolygon = nullptr;
}

// An add with no outline starts without a break point; a break is added
// only after a point; a point given in client pixels left of and above the
// picture lands on its edges; the options set the outline's marching and
// grips.
TEST_F(InteractTest, OutlineBreaksClampsAndFlags) {
  Load(100, 80);
  view_->SetSelectionBase(lksbBitmap);
  view_->DeSelect();
  view_->SelectEx(10, 10, 20, 20, lkspAdd, false, false);
  EXPECT_EQ(OutlineOf(view_), (std::vector<TPoint>{{10, 10}, {20, 10}, {20, 20}, {10, 20}}));
  view_->DeSelect();
  view_->AddSelBreakEx();
  EXPECT_EQ(view_->GetPolySelCount(), 0);
  view_->AddSelPoint(5, 5);
  view_->AddSelBreakEx();
  EXPECT_EQ(OutlineOf(view_), (std::vector<TPoint>{{5, 5}, {LKSelBreak, LKSelBreak}}));
  view_->DeSelect();
  view_->SetSelectionBase(lksbClientArea);
  view_->AddSelPoint(-5, -7);
  EXPECT_EQ(OutlineOf(view_), (std::vector<TPoint>{{0, 0}}));
  view_->DeSelect();
  // An add onto an outline of a single point keeps the point, behind a
  // break.
  const std::pair<const char*, std::function<void()>> adds[] = {
      {"rectangle", [&] { view_->SelectEx(10, 10, 20, 20, lkspAdd, false, false); }},
      {"ellipse", [&] { view_->SelectEllipse(50, 40, 20, 20, lkspAdd); }},
      {"rounded rectangle", [&] { view_->SelectRoundRect(10, 10, 30, 30, 2, 2, lkspAdd); }},
      {"wand outline",
       [&] {
         view_->WandMode = lkwInclusive;
         view_->SelectMagicWand(50, 40, lkspAdd);
       }},
  };
  for (const auto& [name, add] : adds) {
    view_->DeSelect();
    view_->AddSelPoint(5, 5);
    add();
    ASSERT_GT(view_->GetPolySelCount(), 3) << name;
    EXPECT_EQ(view_->GetPolySel(0), (TPoint{5, 5})) << name;
    EXPECT_EQ(view_->GetPolySel(1), (TPoint{LKSelBreak, LKSelBreak})) << name;
  }
  view_->DeSelect();

  struct Row {
    TLKSelectionOptions options;
    bool animated, sizeable;
  };
  const Row rows[] = {{{lksoAnimated}, true, false}, {{lksoSizeable}, false, true}, {{}, false, false},
                      {{lksoAnimated, lksoSizeable}, true, true}};
  for (const Row& r : rows) {
    view_->SetSelectionOptions(r.options);
    EXPECT_EQ(view_->GetSelectionOutline()->Animated, r.animated) << r.animated << r.sizeable;
    EXPECT_EQ(view_->GetSelectionOutline()->Sizeable, r.sizeable) << r.animated << r.sizeable;
  }
}

// An ellipse's points are clamped to a picture wider than high on each
// axis.
TEST_F(InteractTest, EllipsePointsAreClampedPerAxis) {
  Load(200, 100);
  view_->SetSelectionBase(lksbBitmap);
  view_->SelectEllipse(190, 95, 40, 30, lkspReplace);
  const TLKAnimPolygon* o = view_->GetSelectionOutline();
  EXPECT_EQ(o->X2, 200);
  EXPECT_EQ(o->Y2, 100);
}

// The wand's seed: client pixels are converted per axis, and the mask
// modes start from the seed's own row as well as its column.
TEST_F(InteractTest, WandSeedsByRowAndColumn) {
  BandedPicture(view_->GetLKBitmap(), 60, 40);
  view_->Update();
  view_->SetZoom(200);
  view_->PaintNow();
  view_->SetSelectionBase(lksbClientArea);
  view_->WandMode = lkwInclusive;
  view_->SelectMagicWand(60, 20, lkspReplace);  // picture (30, 10): the green band
  TLKMask* m = view_->GetSelectionMask();
  EXPECT_TRUE(m->IsPointInside(30, 10));
  EXPECT_FALSE(m->IsPointInside(10, 10));

  // Red above row 20, blue from it: the seed (5, 30) is blue, (5, 5) red.
  TLKBitmap* b = view_->GetLKBitmap();
  b->Allocate(60, 40, lk24RGB);
  for (Integer y = 0; y < 40; ++y)
    for (Integer x = 0; x < 60; ++x) static_cast<TRGB*>(b->GetScanLine(y))[x] = y < 20 ? TRGB{0, 0, 255} : TRGB{255, 0, 0};
  view_->SetZoom(100);
  view_->Update();
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  for (const TLKMagicWandMode mode : {lkwExclusive, lkwGlobal}) {
    view_->WandMode = mode;
    view_->SelectMagicWand(5, 30, lkspReplace);
    EXPECT_TRUE(m->IsPointInside(50, 35)) << int(mode);
    EXPECT_FALSE(m->IsPointInside(50, 5)) << int(mode);
  }
}

// A grip's point is given in client pixels and taken through the layer per
// axis, whatever the selection base: at 200 % across and 300 % down the
// bottom right grip at (200, 150) puts the exclusive corner at (101, 51).
TEST_F(InteractTest, AGripsPointIsTakenPerAxis) {
  Load(200, 100);
  view_->SetZoomX(200);
  view_->SetZoomY(300);
  view_->PaintNow();
  view_->SetSelectionBase(lksbBitmap);
  view_->Select(10, 10, 50, 40, lkspReplace);
  view_->SelectResizeEx(lkBottomRight, 200, 150, false);
  EXPECT_EQ(OutlineOf(view_), (std::vector<TPoint>{{10, 10}, {101, 10}, {101, 51}, {10, 51}}));
}

// A new mask depth keeps the picture's size on both axes.
TEST_F(InteractTest, ANewMaskDepthKeepsThePicturesSize) {
  Load(100, 60);
  view_->SetSelectionMaskDepth(8);
  EXPECT_EQ(view_->GetSelectionMask()->GetWidth(), 100);
  EXPECT_EQ(view_->GetSelectionMask()->GetHeight(), 60);
}

}  // namespace selection_shapes_test
