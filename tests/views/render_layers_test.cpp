// How the single-image view composites positioned layers: a layer drawn
// through the mask layer above it, a cropped layer cut at the background's
// edges, and a magnifier's picture and shape.
#include <gtest/gtest.h>

#include <vector>

#include "core/lkbitmap.h"
#include "views/view_fixture.h"

namespace render_layers_test {

// Unfiltered, not centred and with alpha.
void Plain(TLumerakView* V) {
  V->SetCenter(false);
  V->SetZoomFilter(rfNone);
  V->SetEnableAlphaChannel(true);
}

// Plain, over a black 100 x 60 background.
void BlackBackground(TLumerakView* V) {
  Plain(V);
  TLKBitmap* bg = V->GetLKBitmap();
  bg->Allocate(100, 60, lk24RGB);
  bg->Fill(0);
  V->Update();
}

// Plain, with the 200 x 150 test picture and a new layer above it; the
// background layer stays current.
TLKLayer* LayerOverTestPicture(TLumerakView* V) {
  Plain(V);
  FillTestPicture(V->GetLKBitmap(), 200, 150);
  V->Update();
  TLKLayer* l = V->GetLayer(V->LayersAdd());
  V->SetLayersCurrent(0);
  return l;
}

// The client rectangle and paint placement the last render gave L.
void ExpectPlaced(const TLKLayer* L, const TRect& Client, const TLKPaintPlacement& Placed) {
  EXPECT_EQ(L->ClientRect, Client);
  const TLKPaintPlacement& p = L->Placement;
  EXPECT_EQ((TRect{p.DestX, p.DestY, p.DestWidth, p.DestHeight}),
            (TRect{Placed.DestX, Placed.DestY, Placed.DestWidth, Placed.DestHeight}));
  EXPECT_EQ((TRect{p.SourceX, p.SourceY, p.SourceWidth, p.SourceHeight}),
            (TRect{Placed.SourceX, Placed.SourceY, Placed.SourceWidth, Placed.SourceHeight}));
}

// Layer 1 is a white 20 x 10 bitmap shown at 60 x 20 from (5, 4) over a black
// background; its mask, a 10 x 5 grey bitmap whose pixel (c, r) is
// 20 + 20c + 5r, is shown at 20 x 15 from (7, 7) and is itself hidden. Layer
// pixel (x, y) then reads the mask at column Round((3x - 2) / 2) and row
// Round((2y - 3) / 3), halves to even, and 0 outside the mask.
TEST_F(ViewTest, ALayerIsDrawnThroughTheMaskLayerAboveIt) {
  BlackBackground(view_);
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  l->Bitmap->Allocate(20, 10, lk24RGB);
  l->Bitmap->Fill(RGB(255, 255, 255));
  l->DisplayWidth = 60;
  l->DisplayHeight = 20;
  l->PosX = 5;
  l->PosY = 4;
  TLKLayer* m = view_->GetLayer(view_->LayersAdd());
  m->IsMask = true;
  m->Visible = false;
  m->DisplayWidth = 20;
  m->DisplayHeight = 15;
  m->PosX = 7;
  m->PosY = 7;
  view_->SetLayersCurrent(0);
  const auto makeMask = [&](TLKPixelFormat Format) {
    m->Bitmap->Allocate(10, 5, Format);
    for (Integer r = 0; r < 5; ++r)
      for (Integer c = 0; c < 10; ++c) {
        const auto v = static_cast<Byte>(20 + 20 * c + 5 * r);
        if (Format == lk8g)
          m->Bitmap->SetPixels_lk8(c, r, v);
        else
          m->Bitmap->SetPixels_lk24RGB(c, r, TRGB{v, v, v});
      }
  };
  struct Point {
    Integer x, y;
    Byte shown;  // the alpha the layer is drawn with: white over black
  };
  const Point points[] = {
      {0, 4, 0},    // column -1: left of the mask
      {1, 1, 20},   // column 0.5 -> 0, row -1/3 -> 0
      {2, 4, 70},   // column 2, row 5/3 -> 2
      {3, 8, 120},  // column 3.5 -> 4, row 13/3 -> 4
      {5, 7, 160},  // column 6.5 -> 6, row 11/3 -> 4
      {6, 6, 195},  // column 8, row 3
      {7, 5, 0},    // column 9.5 -> 10: right of the mask
      {5, 0, 0},    // row -1: above the mask
      {5, 9, 0},    // row 5: below the mask
      {4, 3, 60},   // mask 125, the layer's own alpha 60
  };
  const auto check = [&](const char* Name, bool OwnAlpha) {
    SCOPED_TRACE(Name);
    if (OwnAlpha) {
      TLKBitmap* a = l->Bitmap->GetAlphaChannel();
      a->Fill(255);
      l->Bitmap->SetAlpha(4, 3, 60);
      a->SetFull(false);
    } else {
      l->Bitmap->RemoveAlphaChannel();
    }
    view_->Update();
    view_->PaintNow();
    for (const Point& p : points) {
      const Byte want = OwnAlpha || p.shown != 60 ? p.shown : 125;
      EXPECT_NEAR(Back(5 + 3 * p.x + 1, 4 + 2 * p.y).r, want, 1) << p.x << "," << p.y;
    }
    // The layer's own alpha is back after the render, its Full flag too.
    ASSERT_TRUE(l->Bitmap->GetHasAlphaChannel());
    EXPECT_EQ(l->Bitmap->GetAlpha(4, 3), OwnAlpha ? 60 : 255);
    EXPECT_EQ(l->Bitmap->GetAlpha(0, 4), 255);
    EXPECT_EQ(l->Bitmap->GetAlpha(5, 0), 255);  // row 0 lay above the mask
    EXPECT_EQ(l->Bitmap->GetAlpha(19, 9), 255);
    EXPECT_EQ(l->Bitmap->GetAlphaChannel()->GetFull(), !OwnAlpha);
  };
  makeMask(lk8g);
  check("grey mask, alpha of its own", true);
  check("grey mask, no alpha", false);
  // A colour mask is made grey first.
  makeMask(lk24RGB);
  check("colour mask", true);
  EXPECT_EQ(m->Bitmap->GetPixelFormat(), lk8g);
  // Outside the mask the layer leaves nothing at all: drawn black over a
  // white background, the background stays exactly white there.
  view_->GetLKBitmap()->Fill(RGB(255, 255, 255));
  l->Bitmap->Fill(0);
  l->Bitmap->RemoveAlphaChannel();
  view_->Update();
  view_->PaintNow();
  for (const Point& p : points)
    if (p.shown == 0) EXPECT_EQ(Back(5 + 3 * p.x + 1, 4 + 2 * p.y), (TRGB{255, 255, 255})) << p.x << "," << p.y;
}

// A mask one pixel across, shown three pixels across, and at its own scale
// on the other axis, placed at other positions across and down than the
// layer: white 3 x 8 over black at (10, 4), its mask 1 x 10 shown 3 x 10 at
// (11, 2), whose row r is 100 + 10r. Layer pixel (x, y) reads the mask at
// column Round((x - 1) / 3), 0 for each x, and row y + 2; the same turned a
// quarter.
TEST_F(ViewTest, AMaskOnePixelAcrossOrAtItsOwnScaleStillMasks) {
  BlackBackground(view_);
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  TLKLayer* m = view_->GetLayer(view_->LayersAdd());
  m->IsMask = true;
  m->Visible = false;
  view_->SetLayersCurrent(0);
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "upright");
    // (a, b): across and down upright, down and across turned.
    const auto size = [&](Integer A, Integer B) { return turned ? TPoint{B, A} : TPoint{A, B}; };
    const TPoint lb = size(3, 8), mb = size(1, 10), md = size(3, 0), lp = size(10, 4), mp = size(11, 2);
    l->Bitmap->Allocate(lb.X, lb.Y, lk24RGB);
    l->Bitmap->Fill(RGB(255, 255, 255));
    l->Bitmap->RemoveAlphaChannel();
    l->PosX = lp.X;
    l->PosY = lp.Y;
    m->Bitmap->Allocate(mb.X, mb.Y, lk8g);
    for (Integer r = 0; r < 10; ++r) {
      const TPoint at = size(0, r);
      m->Bitmap->SetPixels_lk8(at.X, at.Y, static_cast<Byte>(100 + 10 * r));
    }
    m->DisplayWidth = md.X;
    m->DisplayHeight = md.Y;
    m->PosX = mp.X;
    m->PosY = mp.Y;
    view_->Update();
    view_->PaintNow();
    for (Integer a = 0; a < 3; ++a)
      for (Integer b = 0; b < 8; ++b) {
        const TPoint p = size(a, b);
        EXPECT_NEAR(Back(lp.X + p.X, lp.Y + p.Y).r, 120 + 10 * b, 1) << a << "," << b;
      }
  }
}

// A cropped layer is cut where it leaves the background layer: on the left
// and top its source starts inside the bitmap, on the right and bottom its
// source is shortened in proportion. Zooms 200 % across and 300 % down; the
// background is 40 x 30 and the layer a 10 x 8 bitmap shown at 20 x 16.
TEST_F(ViewTest, ACroppedLayerIsCutAtTheBackgroundsEdges) {
  view_->SetCenter(false);
  view_->SetZoomFilter(rfNone);
  FillTestPicture(view_->GetLKBitmap(), 40, 30);
  view_->Update();
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  FillTestPicture(l->Bitmap, 10, 8);
  l->DisplayWidth = 20;
  l->DisplayHeight = 16;
  view_->SetZoomX(200);
  view_->SetZoomY(300);
  struct Row {
    const char* name;
    Integer posX, posY;
    bool cropped;
    TRect client;
    TLKPaintPlacement placed;
  };
  const Row rows[] = {
      {"over the top left corner", -5, -3, true, {-10, -9, 30, 39}, {0, 0, 30, 39, 2, 1, 8, 7}},
      {"over the left edge only", -5, 4, true, {-10, 12, 30, 60}, {0, 12, 30, 48, 2, 0, 8, 8}},
      {"over the bottom right corner", 31, 21, true, {62, 63, 102, 111}, {62, 63, 18, 27, 0, 0, 4, 4}},
      {"over the right edge only", 31, 2, true, {62, 6, 102, 54}, {62, 6, 18, 48, 0, 0, 4, 8}},
      {"not cropped", -5, 21, false, {-10, 63, 30, 111}, {-10, 63, 40, 48, 0, 0, 10, 8}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    l->PosX = r.posX;
    l->PosY = r.posY;
    l->Cropped = r.cropped;
    view_->Update();
    view_->PaintNow();
    ASSERT_EQ(view_->GetGeometry().OffX, 0);
    ASSERT_EQ(view_->GetGeometry().OffY, 0);
    ExpectPlaced(l, r.client, r.placed);
    // The first drawn pixel is the first source pixel: blue its column,
    // green its row.
    if (r.placed.DestX >= 0 && r.placed.DestY >= 0) {
      const TRGB c = Back(r.placed.DestX, r.placed.DestY);
      EXPECT_EQ(c.b, r.placed.SourceX);
      EXPECT_EQ(c.g, r.placed.SourceY);
    }
  }
}

// The cut where the picture does not start at the client's corner: centred
// across and scrolled down (a 40 x 300 background in a 200 x 100 client,
// scrolled 100 rows), and the same turned a quarter. A 10 x 10 layer
// crossing the background's left (top) edge starts drawing at the
// background's edge, 80 pixels into the client; one crossing its right
// (bottom) edge stops there.
TEST_F(ViewTest, ACroppedLayerIsCutWhereTheBackgroundLiesInTheClient) {
  FillTestPicture(view_->GetLKBitmap(), 40, 300);
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  FillTestPicture(l->Bitmap, 10, 10);
  l->Cropped = true;
  view_->SetLayersCurrent(0);
  view_->SetZoomFilter(rfNone);
  struct Row {
    const char* name;
    bool turned;
    Integer posX, posY;
    TRect client;
    TLKPaintPlacement placed;
  };
  const Row rows[] = {
      {"over the left edge", false, -5, 150, {75, 50, 85, 60}, {80, 50, 5, 10, 5, 0, 5, 10}},
      {"over the right edge", false, 35, 150, {115, 50, 125, 60}, {115, 50, 5, 10, 0, 0, 5, 10}},
      {"over the top edge", true, 150, -5, {50, 75, 60, 85}, {50, 80, 10, 5, 0, 5, 10, 5}},
      {"over the bottom edge", true, 150, 35, {50, 115, 60, 125}, {50, 115, 10, 5, 0, 0, 10, 5}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.turned) {
      FillTestPicture(view_->GetLKBitmap(), 300, 40);
      ClientSize(100, 200);
    } else {
      FillTestPicture(view_->GetLKBitmap(), 40, 300);
      ClientSize(200, 100);
    }
    view_->Update();
    view_->SetViewXY(r.turned ? 100 : 0, r.turned ? 0 : 100);
    l->PosX = r.posX;
    l->PosY = r.posY;
    view_->Update();
    view_->PaintNow();
    ASSERT_EQ(view_->GetGeometry().OffX, r.turned ? 0 : 80);
    ASSERT_EQ(view_->GetGeometry().OffY, r.turned ? 80 : 0);
    ExpectPlaced(l, r.client, r.placed);
    const TRGB c = Back(r.placed.DestX, r.placed.DestY);
    EXPECT_EQ(c.b, r.placed.SourceX);
    EXPECT_EQ(c.g, r.placed.SourceY);
  }
}

// A cropped layer one pixel across is cut where it leaves the background
// (40 x 30 at the client's corner) like any other, down to nothing when it
// lies wholly beyond the right or bottom edge; one stretched over both
// edges keeps its one source pixel, which ends exactly at the far edge; at
// 50 % a layer starting one background pixel inside the left or top edge,
// on the client pixel of the edge itself, is not cut at all.
TEST_F(ViewTest, ACroppedLayerOnePixelAcrossOrAtTheEdgesClientPixelIsCutRight) {
  Plain(view_);
  FillTestPicture(view_->GetLKBitmap(), 40, 30);
  view_->Update();
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  l->Cropped = true;
  view_->SetLayersCurrent(0);
  struct Row {
    const char* name;
    double zoom;
    Integer w, h, shownW, shownH, posX, posY;  // bitmap and display size
    TRect client;
    TLKPaintPlacement placed;
  };
  const Row rows[] = {
      {"one wide, over the top edge", 100, 1, 10, 0, 0, 5, -3, {5, -3, 6, 7}, {5, 0, 1, 7, 0, 3, 1, 7}},
      {"one high, over the left edge", 100, 10, 1, 0, 0, -3, 5, {-3, 5, 7, 6}, {0, 5, 7, 1, 3, 0, 7, 1}},
      {"one wide, beyond the right edge", 100, 1, 10, 0, 0, 40, 5, {40, 5, 41, 15}, {40, 5, 0, 10, 0, 0, 0, 10}},
      {"one high, beyond the bottom edge", 100, 10, 1, 0, 0, 5, 30, {5, 30, 15, 31}, {5, 30, 10, 0, 0, 0, 10, 0}},
      {"one wide shown 49 wide, over both edges", 100, 1, 10, 49, 10, -9, 5, {-9, 5, 40, 15},
       {0, 5, 40, 10, 0, 0, 1, 10}},
      {"one high shown 39 high, over both edges", 100, 10, 1, 10, 39, 5, -9, {5, -9, 15, 30},
       {5, 0, 10, 30, 0, 0, 10, 1}},
      {"at 50 %, one in from the left edge", 50, 10, 10, 0, 0, 1, 4, {0, 2, 5, 7}, {0, 2, 5, 5, 0, 0, 10, 10}},
      {"at 50 %, one in from the top edge", 50, 10, 10, 0, 0, 4, 1, {2, 0, 7, 5}, {2, 0, 5, 5, 0, 0, 10, 10}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FillTestPicture(l->Bitmap, r.w, r.h);
    l->DisplayWidth = r.shownW;
    l->DisplayHeight = r.shownH;
    l->PosX = r.posX;
    l->PosY = r.posY;
    view_->SetZoom(r.zoom);
    view_->Update();
    view_->PaintNow();
    ASSERT_EQ(view_->GetGeometry().OffX, 0);
    ASSERT_EQ(view_->GetGeometry().OffY, 0);
    ExpectPlaced(l, r.client, r.placed);
  }
}

// A magnifier layer (rate 4, a 40 x 30 bitmap at (60, 50), zooms 200 % and
// 300 %) shows the client area of 20 x 22 pixels centred on it,
// (150, 184)-(170, 206): from the background layer, its pixels
// (75, 61)-(85, 68) stretched over the whole bitmap; from the canvas, what
// the layers below drew there. An ellipse leaves the corners transparent, a
// rectangle none.
TEST_F(ViewTest, AMagnifierShowsTheAreaAroundItsCentreEnlarged) {
  TLKLayer* l = LayerOverTestPicture(view_);
  view_->SetZoomX(200);
  view_->SetZoomY(300);
  struct Pixel {
    Integer x, y;
    Byte b, g;  // the background pixel shown: blue its column, green its row
  };
  struct Row {
    const char* name;
    TLKMagnifySource source;
    std::vector<Pixel> pixels;
  };
  const Row rows[] = {
      {"background layer", lkmBackgroundLayer, {{0, 0, 75, 61}, {39, 29, 85, 68}, {20, 15, 80, 65}}},
      {"canvas", lkmCanvas, {{0, 0, 75, 61}, {39, 29, 84, 68}, {3, 0, 75, 61}, {4, 0, 76, 61}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    l->Bitmap->Allocate(40, 30, lk24RGB);
    l->Bitmap->Fill(RGB(1, 2, 3));
    l->PosX = 60;
    l->PosY = 50;
    l->Magnify = TLKLayerMagnification{true, 4, r.source, lkmEllipse};
    view_->Update();
    view_->PaintNow();
    ASSERT_EQ(view_->GetGeometry().OffX, 0);
    ASSERT_EQ(view_->GetGeometry().OffY, 0);
    for (const Pixel& p : r.pixels) {
      const TRGB c = l->Bitmap->GetPixels_lk24RGB(p.x, p.y);
      EXPECT_EQ(c.b, p.b) << p.x << "," << p.y;
      EXPECT_EQ(c.g, p.g) << p.x << "," << p.y;
      EXPECT_EQ(c.r, static_cast<Byte>(p.b + p.g)) << p.x << "," << p.y;
    }
    // The ellipse through the bitmap's edges (radii 19.5 and 14.5): the
    // pixels on its middle lines are inside up to one short of the edges.
    TLKBitmap* a = l->Bitmap->GetAlphaChannel();
    EXPECT_FALSE(a->GetFull());
    struct Alpha {
      Integer x, y;
      Byte value;
    };
    for (const Alpha& e : {Alpha{0, 0, 0}, Alpha{39, 29, 0}, Alpha{0, 14, 0}, Alpha{1, 14, 255}, Alpha{38, 14, 255},
                           Alpha{39, 14, 0}, Alpha{19, 0, 0}, Alpha{19, 1, 255}, Alpha{19, 28, 255},
                           Alpha{19, 29, 0}})
      EXPECT_EQ(a->GetPixels_lk8(e.x, e.y), e.value) << e.x << "," << e.y;
  }
  // A rectangle is opaque to its corners; a rate of 1 still magnifies.
  l->Magnify = TLKLayerMagnification{true, 1, lkmBackgroundLayer, lkmRectangle};
  l->Bitmap->Fill(RGB(1, 2, 3));
  view_->Update();
  view_->PaintNow();
  EXPECT_EQ(l->Bitmap->GetAlpha(0, 0), 255);
  EXPECT_EQ(l->Bitmap->GetAlpha(39, 29), 255);
  EXPECT_NE(l->Bitmap->GetPixels_lk24RGB(0, 0).b, 3);
}

// A magnifier from the canvas over the client's top-left corner (a 10 x 6
// bitmap at (-5, -3), rate 2, zoom 100 %) shows the client area from
// (-2, -1): its pixels that would show what lies left of or above the
// client keep what they held; pixel (4, 2) shows the client's first pixel.
TEST_F(ViewTest, ACanvasMagnifierOverTheClientsCornerKeepsWhatLiesOutside) {
  TLKLayer* l = LayerOverTestPicture(view_);
  l->Bitmap->Allocate(10, 6, lk24RGB);
  l->Bitmap->Fill(RGB(1, 2, 3));
  l->PosX = -5;
  l->PosY = -3;
  l->Magnify = TLKLayerMagnification{true, 2, lkmCanvas, lkmRectangle};
  view_->Update();
  view_->PaintNow();
  ASSERT_EQ(view_->GetGeometry().OffX, 0);
  ASSERT_EQ(view_->GetGeometry().OffY, 0);
  struct Pixel {
    Integer x, y;
    TRGB shown;
  };
  const TRGB kept{3, 2, 1};
  for (const Pixel& p : {Pixel{0, 0, kept}, Pixel{3, 3, kept}, Pixel{0, 4, kept}, Pixel{5, 1, kept},
                         Pixel{4, 2, TRGB{0, 0, 0}}, Pixel{9, 5, TRGB{2, 1, 3}}, Pixel{6, 4, TRGB{1, 1, 2}}})
    EXPECT_EQ(l->Bitmap->GetPixels_lk24RGB(p.x, p.y), p.shown) << p.x << "," << p.y;
}

// A magnifier from the canvas (rate 2 unless said, at (60, 50), zoom 100 %)
// takes its display size when both sides are given and is made 24-bit; a
// rate below 1 leaves it as it was. The smallest ones: one pixel across
// shows no client area, so it keeps its pixels, and is opaque along its
// length; two pixels across show one client pixel, and of their ellipse
// only the middle pixels, on its very edge, are inside.
TEST_F(ViewTest, AMagnifiersSizeFormatAndSmallestEllipses) {
  TLKLayer* l = LayerOverTestPicture(view_);
  l->PosX = 60;
  l->PosY = 50;
  struct Row {
    const char* name;
    Integer bw, bh;
    TLKPixelFormat format;
    Integer displayW, displayH;
    double rate;
    Integer w, h;           // the bitmap's size after the paint
    Integer fromX, fromY;   // the client pixel its pixel (0, 0) shows; -1: it keeps its own
    std::vector<Byte> alpha;  // row by row; empty: not checked
  };
  const Row rows[] = {
      {"display size wider", 10, 6, lk24RGB, 30, 6, 2, 30, 6, 68, 52, {}},
      {"display size higher", 10, 6, lk24RGB, 10, 20, 2, 10, 20, 63, 55, {}},
      {"display size on both axes", 10, 6, lk24RGB, 30, 20, 2, 30, 20, 68, 55, {}},
      {"display width only", 10, 6, lk24RGB, 30, 0, 2, 10, 6, 63, 52, {}},
      {"grey", 10, 6, lk8g, 0, 0, 2, 10, 6, 63, 52, {}},
      {"rate below 1", 10, 6, lk24RGB, 0, 0, 0.5, 10, 6, -1, -1, {}},
      {"one pixel wide", 1, 4, lk24RGB, 0, 0, 2, 1, 4, -1, -1, {255, 255, 255, 255}},
      {"one pixel high", 4, 1, lk24RGB, 0, 0, 2, 4, 1, -1, -1, {255, 255, 255, 255}},
      {"two pixels wide", 2, 5, lk24RGB, 0, 0, 2, 2, 5, 61, 51, {0, 0, 0, 0, 255, 255, 0, 0, 0, 0}},
      {"two pixels high", 5, 2, lk24RGB, 0, 0, 2, 5, 2, 61, 51, {0, 0, 255, 0, 0, 0, 0, 255, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    l->Bitmap->Allocate(r.bw, r.bh, r.format);
    l->Bitmap->Fill(r.format == lk8g ? 7 : RGB(1, 2, 3));
    l->DisplayWidth = r.displayW;
    l->DisplayHeight = r.displayH;
    l->Magnify = TLKLayerMagnification{true, r.rate, lkmCanvas, lkmEllipse};
    view_->Update();
    view_->PaintNow();
    ASSERT_EQ(view_->GetGeometry().OffX, 0);
    ASSERT_EQ(view_->GetGeometry().OffY, 0);
    TLKBitmap* b = l->Bitmap;
    EXPECT_EQ(b->GetWidth(), r.w);
    EXPECT_EQ(b->GetHeight(), r.h);
    if (r.format == lk8g) EXPECT_EQ(b->GetPixelFormat(), lk24RGB);
    if (b->GetPixelFormat() != lk24RGB) continue;
    const TRGB first = b->GetPixels_lk24RGB(0, 0);
    if (r.fromX < 0)
      EXPECT_EQ(first, (TRGB{3, 2, 1}));
    else
      EXPECT_EQ(first, (TRGB{Byte(r.fromX), Byte(r.fromY), Byte(r.fromX + r.fromY)}));
    if (r.alpha.empty()) continue;
    ASSERT_TRUE(b->GetHasAlphaChannel());
    for (Integer y = 0; y < r.h; ++y)
      for (Integer x = 0; x < r.w; ++x)
        EXPECT_EQ(b->GetAlpha(x, y), r.alpha[static_cast<std::size_t>(y * r.w + x)]) << x << "," << y;
  }
}

}  // namespace render_layers_test
