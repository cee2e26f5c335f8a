// What the single-image view draws over its layers: the checker outside the
// current layer, layer grips, the pixel grid, the selection fill; and the
// layers drawn at 100 % into an outside bitmap.
#include <gtest/gtest.h>

#include <vector>

#include "core/lkbitmap.h"
#include "views/view_fixture.h"

namespace render_gadgets_test {

constexpr TRGB kBlack{0, 0, 0}, kGrey{97, 97, 97};

/// A black W x H picture on a black background, laid out.
void BlackPicture(TLumerakView* View, Integer W, Integer H) {
  View->SetBackGround(clBlack);
  View->GetLKBitmap()->Allocate(W, H, lk24RGB);
  View->GetLKBitmap()->Fill(0);
  View->Update();
}

/// Selects (X1, Y1)-(X2, Y2) of the current layer's bitmap, filled.
void FilledSelection(TLumerakView* View, Integer X1, Integer Y1, Integer X2, Integer Y2) {
  View->SetSelectionBase(lksbBitmap);
  View->SetSelectionOptions(View->GetSelectionOptions() + TLKSelectionOptions{lksoFilled});
  View->Select(X1, Y1, X2, Y2, lkspReplace);
}

// A 100 x 60 picture centred in the 420 x 320 client area sits at
// (160, 130)-(260, 190), edges included: outside it every pixel whose x and
// y are both even or both odd turns grey.
TEST_F(ViewTest, OutsideTheCurrentLayerEveryOtherPixelIsDimmed) {
  ClientSize(420, 320);
  BlackPicture(view_, 100, 60);
  view_->GetLayer(0)->DrawOuter = true;
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  ASSERT_EQ(view_->GetLayer(0)->ClientRect, (TRect{160, 130, 260, 190}));
  struct Point {
    Integer x, y;
    bool grey;
  };
  const Point points[] = {
      {158, 10, true},   {159, 10, false},  {158, 150, true},  {159, 150, false}, {160, 150, false},
      {260, 150, false}, {261, 150, false}, {262, 150, true},  {200, 128, true},  {200, 129, false},
      {200, 130, false}, {200, 190, false}, {200, 191, false}, {200, 192, true},  {0, 0, true},
      {419, 319, true},  {418, 319, false},
  };
  for (const Point& p : points) EXPECT_EQ(Back(p.x, p.y), p.grey ? kGrey : kBlack) << p.x << "," << p.y;
  // Not a layer that is not current, nor into an outside render without
  // decorations.
  const Integer i = view_->LayersAdd();
  view_->GetLayer(i)->Bitmap->Allocate(4, 4, lk24RGB);
  view_->GetLayer(i)->Bitmap->Fill(0);
  view_->SetLayersCurrent(i);
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  EXPECT_EQ(Back(158, 10), kBlack);
  view_->SetLayersCurrent(0);
  TLKBitmap out;
  ASSERT_TRUE(view_->LayersDrawTo(&out));
  ASSERT_EQ(out.GetWidth(), 100);
  EXPECT_EQ(out.GetPixels_lk24RGB(0, 0), kBlack);
  view_->GetLayer(0)->DrawOuter = false;
}

// The current layer's grips: found up to their edges, drawn with a black
// outline and a white inside whatever the box left the pen at, or handed to
// OnDrawLayerGrip once each, in order.
TEST_F(ViewTest, LayerGripsAreFoundToTheirEdgesAndDrawnInOrder) {
  ClientSize(420, 320);
  BlackPicture(view_, 100, 60);
  TLKLayer* l = view_->GetLayer(0);
  l->BoxVisible = true;
  l->Locked = false;
  view_->SetMouseInteract({miResizeLayers});
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  ASSERT_EQ(l->ClientRect, (TRect{160, 130, 260, 190}));
  struct Probe {
    Integer x, y, grip;
  };
  for (const Probe& p : {Probe{156, 130, 1}, Probe{164, 130, 1}, Probe{160, 126, 1}, Probe{160, 134, 1},
                         Probe{155, 130, 0}, Probe{165, 130, 0}, Probe{160, 125, 0}, Probe{160, 135, 0},
                         Probe{264, 194, 3}, Probe{210, 186, 8}})
    EXPECT_EQ(view_->FindLayerGrip(p.x, p.y), p.grip) << p.x << "," << p.y;
  // The top left grip: its outline black, its inside white.
  EXPECT_EQ(Back(156, 128), kBlack);
  EXPECT_EQ(Back(158, 126), kBlack);
  EXPECT_EQ(Back(158, 128), (TRGB{255, 255, 255}));
  EXPECT_EQ(Back(162, 132), (TRGB{255, 255, 255}));

  std::vector<Integer> grips;
  view_->OnDrawLayerGrip = [&](TObject*, TBitmap*, TLKLayer*, Integer Grip, const TRect&) { grips.push_back(Grip); };
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  EXPECT_EQ(grips, (std::vector<Integer>{0, 1, 2, 3, 4, 5, 6, 7}));
  view_->OnDrawLayerGrip = nullptr;
  view_->SetMouseInteract({});
}

// The grid's lines run over the current layer's painted area and no
// further: a 6 x 3 picture at 400 % centred at (198, 154), 24 x 12. They
// are one pixel wide also after a background handler left a wide pen on
// the back buffer's canvas.
TEST_F(ViewTest, GridLinesSpanThePaintedAreaOnly) {
  ClientSize(420, 320);
  BlackPicture(view_, 6, 3);
  view_->SetDisplayGrid(true);
  view_->SetZoom(400);
  for (const bool widePen : {false, true}) {
    SCOPED_TRACE(widePen ? "after a wide pen" : "plain");
    if (widePen) view_->OnDrawBackground = [](TObject*, TCanvas* C, TRect, bool&) { C->GetPen()->SetWidth(3); };
    view_->Update();
    view_->PaintNow();
    const TLKPaintPlacement& p = view_->GetLayer(0)->Placement;
    ASSERT_EQ((TRect{p.DestX, p.DestY, p.DestWidth, p.DestHeight}), (TRect{198, 154, 24, 12}));
    const TRGB white{255, 255, 255};
    struct Point {
      Integer x, y;
      bool line;
    };
    for (const Point& q : {Point{198, 160, true}, Point{222, 160, true}, Point{202, 160, true}, Point{216, 158, true},
                           Point{198, 171, false}, Point{198, 175, false}, Point{188, 154, false},
                           Point{210, 150, false}, Point{199, 161, false}, Point{197, 160, false},
                           Point{200, 157, false}})
      EXPECT_EQ(Back(q.x, q.y) == white, q.line) << q.x << "," << q.y;
  }
  view_->OnDrawBackground = nullptr;
  view_->SetDisplayGrid(false);
}

// The selection's fill is drawn while its outline is shown, and not once the
// outline is hidden.
TEST_F(ViewTest, TheSelectionFillFollowsTheOutlineBeingShown) {
  view_->SetCenter(false);
  BlackPicture(view_, 100, 60);
  view_->SetSelectionBase(lksbBitmap);
  view_->SetSelectionOptions(view_->GetSelectionOptions() + TLKSelectionOptions{lksoFilled});
  view_->Select(10, 10, 50, 40, lkspReplace);
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  EXPECT_NE(Back(20, 20), kBlack);
  EXPECT_EQ(Back(70, 20), kBlack);
  view_->AnimPolygonEnabled(view_->GetSelectionOutline(), false);
  view_->MarkBackBufferDirty();
  view_->PaintNow();
  EXPECT_EQ(Back(20, 20), kBlack);
  view_->AnimPolygonEnabled(view_->GetSelectionOutline(), true);
  // Hiding the selection renders at once; showing it renders at the next
  // paint.
  view_->SetVisibleSelection(false);
  EXPECT_EQ(Back(20, 20), kBlack);
  view_->SetVisibleSelection(true);
  view_->PaintNow();
  EXPECT_NE(Back(20, 20), kBlack);
  // Taking the fill out of the options renders the selection plain.
  view_->SetSelectionOptions(view_->GetSelectionOptions() - TLKSelectionOptions{lksoFilled});
  view_->PaintNow();
  EXPECT_EQ(Back(20, 20), kBlack);
}

// LayersDrawTo draws the whole background layer at 100 %, however much of
// it the client area shows, into a new bitmap, one of another format, or a
// 24-bit one with no width or no height.
TEST_F(ViewTest, LayersDrawToDrawsMoreThanTheClientAreaShows) {
  FillTestPicture(view_->GetLKBitmap(), 600, 500);
  view_->Update();
  view_->SetZoom(50);
  struct Given {
    const char* name;
    TLKPixelFormat format;
    Integer w, h;
  };
  for (const Given& given : {Given{"empty", lknull, 0, 0}, Given{"grey", lk8g, 30, 20},
                             Given{"24-bit, no width", lk24RGB, 0, 20}, Given{"24-bit, no height", lk24RGB, 30, 0}}) {
    SCOPED_TRACE(given.name);
    TLKBitmap out;
    if (given.format != lknull) out.Allocate(given.w, given.h, given.format);
    ASSERT_TRUE(view_->LayersDrawTo(&out));
    ASSERT_EQ(out.GetPixelFormat(), lk24RGB);
    ASSERT_EQ(out.GetWidth(), 600);
    ASSERT_EQ(out.GetHeight(), 500);
    for (const TPoint q : {TPoint{0, 0}, TPoint{599, 499}, TPoint{450, 17}, TPoint{13, 470}})
      EXPECT_EQ(out.GetPixels_lk24RGB(q.X, q.Y), (TRGB{Byte(q.X), Byte(q.Y), Byte(q.X + q.Y)})) << q.X << "," << q.Y;
  }
  EXPECT_EQ(view_->GetZoom(), 50);
}

// The selection's fill covers a picture one pixel wide or one pixel high
// as it covers any other.
TEST_F(ViewTest, TheSelectionFillCoversAPictureOnePixelAcross) {
  view_->SetCenter(false);
  view_->SetSelectionBase(lksbBitmap);
  view_->SetSelectionOptions(view_->GetSelectionOptions() + TLKSelectionOptions{lksoFilled});
  for (const TPoint size : {TPoint{1, 40}, TPoint{40, 1}}) {
    SCOPED_TRACE(size.X == 1 ? "one pixel wide" : "one pixel high");
    BlackPicture(view_, size.X, size.Y);
    view_->SetZoom(400);
    view_->Select(0, 0, size.X, size.Y, lkspReplace);
    view_->MarkBackBufferDirty();
    view_->PaintNow();
    EXPECT_NE(Back(1, 1), kBlack);
    EXPECT_NE(Back(size.X * 4 - 2, size.Y * 4 - 2), kBlack);
    EXPECT_EQ(Back(size.X * 4 + 2, size.Y * 4 + 2), kBlack);  // beside the picture
  }
}

// A zoomed picture repeats each of its rows; over a solid background the
// repeated row is copied whole from the one above, but a patterned
// background beside the picture keeps its own rows: there the view shows
// what it shows with the picture hidden. So also for a picture given a
// display size of its own, which is drawn as a positioned layer.
TEST_F(ViewTest, AZoomedPictureLeavesAPatternedBackgroundBesideItAsItIs) {
  view_->SetCenter(false);
  view_->SetZoomFilter(rfNone);
  view_->SetBackGround(RGB(200, 30, 40));
  for (const TLKBackgroundStyle style : {lkbsHorizontal, lkbsChessboard})
  for (const Integer shown : {0, 10}) {
    SCOPED_TRACE(style == lkbsHorizontal ? "lines" : "chessboard");
    SCOPED_TRACE(shown == 0 ? "no display size" : "a display size");
    view_->SetBackgroundStyle(style);
    view_->GetLayer(0)->DisplayWidth = view_->GetLayer(0)->DisplayHeight = shown;
    FillTestPicture(view_->GetLKBitmap(), 10, 10);
    view_->SetZoom(300);
    view_->GetLayer(0)->Visible = false;
    view_->Update();
    view_->PaintNow();
    std::vector<TRGB> beside;
    for (Integer y = 0; y < 30; ++y) beside.push_back(Back(50, y));
    view_->GetLayer(0)->Visible = true;
    view_->Update();
    view_->PaintNow();
    for (Integer y = 0; y < 30; ++y) {
      EXPECT_EQ(Back(50, y), beside[static_cast<std::size_t>(y)]) << "row " << y;
      EXPECT_EQ(Back(5, y), (TRGB{1, Byte(y / 3), Byte(1 + y / 3)})) << "row " << y;
    }
  }
}

// LayersDrawTo draws the layers alone: no layer box, grips or checker
// outside the current layer, and no selection fill, whatever the view
// shows over its layers. A white 10 x 10 layer at (5, 5) over a black
// 40 x 30 picture, current, boxed, gripped and dimmed outside, with a
// filled selection over its corner; the background layer boxed too.
TEST_F(ViewTest, LayersDrawToLeavesTheDecorationsOut) {
  view_->SetCenter(false);
  BlackPicture(view_, 40, 30);
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  l->Bitmap->Allocate(10, 10, lk24RGB);
  l->Bitmap->Fill(RGB(255, 255, 255));
  l->PosX = 5;
  l->PosY = 5;
  l->BoxVisible = true;
  l->Locked = false;
  l->DrawOuter = true;
  view_->GetLayer(0)->BoxVisible = true;
  view_->SetLayersDrawBox(true);
  view_->SetMouseInteract({miMoveLayers, miResizeLayers});
  view_->SetLayersCurrent(1);
  FilledSelection(view_, 0, 0, 5, 5);
  view_->Update();
  view_->PaintNow();
  // The view itself shows them: the checker left of the layer.
  ASSERT_EQ(Back(0, 10), kGrey);
  TLKBitmap out;
  ASSERT_TRUE(view_->LayersDrawTo(&out));
  ASSERT_EQ(out.GetWidth(), 40);
  ASSERT_EQ(out.GetHeight(), 30);
  Integer wrong = 0;
  for (Integer y = 0; y < 30; ++y)
    for (Integer x = 0; x < 40; ++x) {
      const bool inLayer = x >= 5 && x < 15 && y >= 5 && y < 15;
      const TRGB want = inLayer ? TRGB{255, 255, 255} : kBlack;
      if (out.GetPixels_lk24RGB(x, y) != want && wrong++ < 5)
        ADD_FAILURE() << x << "," << y << ": " << out.GetPixels_lk24RGB(x, y);
    }
  EXPECT_EQ(wrong, 0);
  view_->SetMouseInteract({});
}

// A render for part of the client area (a paint after UpdateRect of that
// part) draws the layers afresh in that part only, and the grid, the layer
// box and the selection fill, which invert what lies under them, only
// there too: the back buffer stays the one a render of the whole client
// area gives, beside the picture and over it. (A patterned background: over
// a solid one the renderer copies a repeated row whole from the row above.)
TEST_F(ViewTest, ARenderForPartOfTheClientKeepsTheDecorationsAroundIt) {
  ClientSize(420, 320);
  view_->SetBackgroundStyle(lkbsChessboard);
  FillTestPicture(view_->GetLKBitmap(), 20, 15);
  view_->SetZoomFilter(rfNone);
  view_->Update();
  view_->SetDisplayGrid(true);
  view_->SetZoom(400);
  view_->GetLayer(0)->BoxVisible = true;
  view_->SetMouseInteract({miMoveLayers});
  FilledSelection(view_, 2, 2, 12, 9);
  view_->Update();
  view_->PaintNow();
  const auto buffer = [&] {
    std::vector<TRGB> out;
    for (Integer y = 0; y < 320; ++y)
      for (Integer x = 0; x < 420; ++x) out.push_back(Back(x, y));
    return out;
  };
  const std::vector<TRGB> whole = buffer();
  for (const TRect part : {TRect{0, 0, 8, 8}, TRect{200, 150, 204, 153}}) {
    SCOPED_TRACE(testing::Message() << part.Left << "," << part.Top);
    view_->UpdateRect(part);
    view_->PaintRect(part);
    const std::vector<TRGB> now = buffer();
    Integer differ = 0;
    for (std::size_t i = 0; i < now.size(); ++i)
      if (now[i] != whole[i] && differ++ < 5) ADD_FAILURE() << i % 420 << "," << i / 420 << ": " << now[i] << ", not " << whole[i];
    EXPECT_EQ(differ, 0);
  }
  // Nor is the part left as the clip of a caller's bitmap rendered into,
  // with decorations or without: what the caller then draws covers it all.
  for (const bool decorations : {false, true}) {
    TLKBitmap out(60, 40, lk24RGB);
    out.Fill(0);
    const TRect part{0, 0, 8, 8};
    view_->PaintToEx(&out, nullptr, &part, true, decorations);
    out.GetCanvas()->GetBrush()->SetStyle(bsSolid);
    out.GetCanvas()->GetBrush()->SetColor(clWhite);
    out.GetCanvas()->FillRect(TRect{0, 0, 60, 40});
    EXPECT_EQ(out.GetPixels_lk24RGB(59, 39), (TRGB{255, 255, 255})) << decorations;
  }
  view_->SetDisplayGrid(false);
  view_->SetMouseInteract({});
}

// A current layer cut down to nothing (cropped, lying beyond the
// background's right or bottom edge) has no spacing to draw a grid by and
// no area to fill: the view draws neither, and stays black all over (a
// black 6 x 4 picture at 400 %, a black 4 x 4 layer, a black background).
TEST_F(ViewTest, ACurrentLayerCutToNothingHasNoGridOrSelectionFill) {
  ClientSize(420, 320);
  BlackPicture(view_, 6, 4);
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  l->Bitmap->Allocate(4, 4, lk24RGB);
  l->Bitmap->Fill(0);
  l->Cropped = true;
  view_->SetDisplayGrid(true);
  view_->SetZoom(400);
  struct Row {
    const char* name;
    Integer posX, posY;
  };
  for (const Row& r : {Row{"beyond the right edge", 8, 1}, Row{"beyond the bottom edge", 1, 6},
                       Row{"from the right edge", 6, 0}, Row{"from the bottom edge", 0, 4}}) {
    SCOPED_TRACE(r.name);
    l->PosX = r.posX;
    l->PosY = r.posY;
    view_->SetLayersCurrent(0);
    view_->SetLayersCurrent(1);
    FilledSelection(view_, 0, 0, 4, 4);
    view_->Update();
    view_->PaintNow();
    const TLKPaintPlacement& p = l->Placement;
    ASSERT_TRUE(p.SourceWidth <= 0 || p.SourceHeight <= 0);
    Integer lit = 0;
    for (Integer y = 0; y < 320; ++y)
      for (Integer x = 0; x < 420; ++x)
        if (Back(x, y) != kBlack && lit++ < 5) ADD_FAILURE() << x << "," << y << ": " << Back(x, y);
    EXPECT_EQ(lit, 0);
  }
  view_->SetDisplayGrid(false);
}

// The selection's fill and its outer marks sit on the selected pixels of
// the picture where the view shows it: centred (the picture starts further
// across than down) and scrolled (more across than down). Filled, every
// selected pixel changes and none around it; marked outside, no selected
// pixel turns grey and some around it do.
TEST_F(ViewTest, TheSelectionEffectsSitOnTheSelectedPixels) {
  ClientSize(420, 320);
  struct Row {
    const char* name;
    TLKSelectionOption option;
    bool centred;
    Integer w, h, viewX, viewY;
    TRect selected, shown;
  };
  const Row rows[] = {
      {"filled, centred", lksoFilled, true, 100, 60, 0, 0, {10, 20, 30, 25}, {170, 150, 190, 155}},
      {"filled, scrolled", lksoFilled, false, 600, 500, 40, 10, {60, 20, 80, 25}, {20, 10, 40, 15}},
      {"marked outside, centred", lksoMarkOuter, true, 100, 60, 0, 0, {10, 20, 30, 25}, {170, 150, 190, 155}},
      {"marked outside, scrolled", lksoMarkOuter, false, 600, 500, 40, 10, {60, 20, 80, 25}, {20, 10, 40, 15}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    view_->SetCenter(r.centred);
    BlackPicture(view_, r.w, r.h);
    view_->SetViewXY(r.viewX, r.viewY);
    view_->SetSelectionBase(lksbBitmap);
    view_->SetSelectionOptions(
        (view_->GetSelectionOptions() - TLKSelectionOptions{lksoFilled} - TLKSelectionOptions{lksoMarkOuter}) +
        TLKSelectionOptions{r.option});
    view_->Select(r.selected.Left, r.selected.Top, r.selected.Right, r.selected.Bottom, lkspReplace);
    view_->MarkBackBufferDirty();
    view_->PaintNow();
    const TRect s = r.shown;
    Integer inside = 0, around = 0;
    for (Integer y = s.Top - 4; y < s.Bottom + 4; ++y)
      for (Integer x = s.Left - 4; x < s.Right + 4; ++x) {
        const bool in = x >= s.Left && x < s.Right && y >= s.Top && y < s.Bottom;
        const bool marked = r.option == lksoFilled ? Back(x, y) != kBlack : Back(x, y) == kGrey;
        if (marked) ++(in ? inside : around);
      }
    if (r.option == lksoFilled) {
      EXPECT_EQ(inside, (s.Right - s.Left) * (s.Bottom - s.Top));
      EXPECT_EQ(around, 0);
    } else {
      EXPECT_EQ(inside, 0);
      EXPECT_GT(around, 0);
    }
  }
}

}  // namespace render_gadgets_test
