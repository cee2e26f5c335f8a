// The view's arithmetic without a widget: paint coordinates, lookup tables
// and conversions, the largest origin, scroll steps.
#include "views/lkviewgeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A geometry with the tables built for the given state.
TLKViewGeometry Built(Integer BmpW, Integer BmpH, Integer CW, Integer CH, double Zoom, Integer ViewX = 0,
                      Integer ViewY = 0) {
  TLKViewGeometry g;
  g.BmpW = BmpW;
  g.BmpH = BmpH;
  g.CW = CW;
  g.CH = CH;
  g.W = CW + 4;
  g.H = CH + 4;
  g.SetZoomXFactors(Zoom);
  g.SetZoomYFactors(Zoom);
  g.UpdateLimits(false);
  g.CalcPaintCoords();
  g.CreateCoordConvLUT(BmpW, BmpH);
  // Origins within 0..maximum, as the view keeps them.
  Integer mx, my;
  g.GetMaxViewXY(mx, my);
  g.ViewX = std::min(ViewX, mx);
  g.ViewY = std::min(ViewY, my);
  g.CalcPaintCoords();
  g.CreateCoordConvLUT(BmpW, BmpH);
  // Quantised origins move the first drawn column: compute again as the
  // renderer does before each render.
  g.CalcPaintCoords();
  g.CreateCoordConvLUT(BmpW, BmpH);
  return g;
}

}  // namespace

TEST(ViewGeometry, CentredSmallPictureConvertsAtItsEdges) {
  const TLKViewGeometry g = Built(100, 50, 300, 200, 100);
  EXPECT_EQ(g.OffX, 100);
  EXPECT_EQ(g.OffY, 75);
  EXPECT_EQ(g.XScr2Bmp(100), 0);
  EXPECT_EQ(g.XScr2Bmp(99), -1);
  EXPECT_EQ(g.XScr2Bmp(199), 99);
  EXPECT_EQ(g.XBmp2Scr(0), 100);
}

// At design time the picture is laid out in the whole control, not its
// client area, and at the top-left corner; at run time it is centred in the
// client area.
TEST(ViewGeometry, DesignTimeLimitsTakeTheWholeControlUncentred) {
  struct Row {
    bool designing;
    Integer vw, vh, offX, offY;
  };
  for (const Row& r : {Row{true, 304, 150, 0, 0}, Row{false, 300, 150, 0, 25}}) {
    TLKViewGeometry g;
    g.BmpW = 310;
    g.BmpH = 150;
    g.CW = 300;
    g.CH = 200;
    g.W = 304;
    g.H = 204;
    g.SetZoomXFactors(100);
    g.SetZoomYFactors(100);
    g.UpdateLimits(r.designing);
    EXPECT_EQ((std::vector<Integer>{g.VW, g.VH, g.OffX, g.OffY}), (std::vector<Integer>{r.vw, r.vh, r.offX, r.offY}))
        << (r.designing ? "designing" : "running");
  }
}

// The part of the picture a render draws, on either axis: the first column
// and width in bitmap pixels and the drawn width, each row tried on X with
// Y at 100 % and then on Y with X at 100 %.
TEST(ViewGeometry, PaintCoordinatesOnEachAxis) {
  struct Row {
    Integer bmp;
    double zoom;
    Integer client, view, sx0, sw, dw;
  };
  const Row rows[] = {
      {1, 100, 10, 0, 0, 1, 1},    // a picture one pixel wide
      {7, 30, 1, 1, 4, 3, 1},      // rounding would read past the last column
      {10, 150, 8, 0, 0, 6, 9},    // a partly visible column is drawn whole
      {100, 101, 51, 0, 0, 51, 51},
      {200, 99, 49, 0, 0, 49, 49},  // at 100 % or less the drawn width is the visible one
  };
  const Row still{10, 100, 10, 0, 0, 10, 10};
  for (const Row& r : rows)
    for (const bool onX : {true, false}) {
      const Row& x = onX ? r : still;
      const Row& y = onX ? still : r;
      TLKViewGeometry g;
      g.BmpW = x.bmp;
      g.BmpH = y.bmp;
      g.CW = g.W = x.client;
      g.CH = g.H = y.client;
      g.SetZoomXFactors(x.zoom);
      g.SetZoomYFactors(y.zoom);
      g.UpdateLimits(false);
      Integer sx0, sy0, sw, sh, dw, dh;
      g.CalcPaintCoordsEx(sx0, sy0, sw, sh, dw, dh, x.view, y.view);
      EXPECT_EQ((std::vector<Integer>{sx0, sw, dw, sy0, sh, dh}),
                (std::vector<Integer>{x.sx0, x.sw, x.dw, y.sx0, y.sw, y.dw}))
          << r.bmp << " at " << r.zoom << " % on " << (onX ? "X" : "Y");
    }
}

TEST(ViewGeometry, ZoomAbove100SnapsTheOriginToWholePixels) {
  const TLKViewGeometry g = Built(100, 100, 50, 50, 400);
  EXPECT_EQ(g.QuantizeViewX(10), 8);
  EXPECT_EQ(g.QuantizeViewX(-5), 0);
  for (Integer x = 0; x < 4; ++x) EXPECT_EQ(g.XScr2Bmp(x), 0) << x;
  EXPECT_EQ(g.XScr2Bmp(4), 1);
}

// Every client pixel of the painted area and every visible bitmap column
// convert exactly into each other, at every zoom and for origins that are
// and are not on pixel boundaries.
TEST(ViewGeometry, ConversionsRoundTripExactly) {
  for (double zoom : {33.0, 50.0, 100.0, 250.0, 400.0}) {
    for (Integer view : {0, 7, 131}) {
      const TLKViewGeometry g = Built(997, 613, 200, 150, zoom, view, view);
      SCOPED_TRACE(testing::Message() << "zoom " << zoom << " origin " << view);
      ASSERT_GT(g.DW, 0);
      // Client -> bitmap -> client lands on the first client pixel of the
      // same column, which converts back to that column.
      for (Integer x = g.OffX; x < g.OffX + g.DW; ++x) {
        const Integer b = g.XScr2Bmp(x);
        const Integer back = g.XBmp2Scr(b);
        ASSERT_LE(back, x);
        ASSERT_EQ(g.XScr2Bmp(back), b) << "x " << x;
      }
      for (Integer y = g.OffY; y < g.OffY + g.DH; ++y) {
        const Integer b = g.YScr2Bmp(y);
        ASSERT_EQ(g.YScr2Bmp(g.YBmp2Scr(b)), b) << "y " << y;
      }
      // At 100 % and above each visible column has its own client pixels.
      if (zoom >= 100) {
        for (Integer b = g.XScr2Bmp(g.OffX); b <= g.XScr2Bmp(g.OffX + g.DW - 1); ++b)
          ASSERT_EQ(g.XScr2Bmp(g.XBmp2Scr(b)), b) << "column " << b;
      } else {
        // Below 100 % every client pixel maps back onto itself.
        for (Integer x = g.OffX; x < g.OffX + g.DW; ++x) ASSERT_EQ(g.XBmp2Scr(g.XScr2Bmp(x)), x) << "x " << x;
      }
    }
  }
}

namespace {

// Lays G out and paints it at a zoom of its own on each axis, origins kept
// within the maximum, tables built as before a render; whatever G held
// before stays unless the layout changes it.
void GeoLayOut(TLKViewGeometry& g, Integer BmpW, Integer BmpH, Integer CW, Integer CH, double ZoomX, double ZoomY,
               Integer ViewX, Integer ViewY, Integer CurW = -1, Integer CurH = -1) {
  g.BmpW = BmpW;
  g.BmpH = BmpH;
  g.CW = CW;
  g.CH = CH;
  g.W = CW + 4;
  g.H = CH + 4;
  g.SetZoomXFactors(ZoomX);
  g.SetZoomYFactors(ZoomY);
  g.UpdateLimits(false);
  Integer mx, my;
  g.GetMaxViewXY(mx, my);
  g.ViewX = std::min(ViewX, mx);
  g.ViewY = std::min(ViewY, my);
  for (int pass = 0; pass < 2; ++pass) {
    g.CalcPaintCoords();
    g.CreateCoordConvLUT(CurW < 0 ? BmpW : CurW, CurH < 0 ? BmpH : CurH);
  }
}

// A new geometry laid out as GeoLayOut does.
TLKViewGeometry GeoBuiltXY(Integer BmpW, Integer BmpH, Integer CW, Integer CH, double ZoomX, double ZoomY,
                           Integer ViewX, Integer ViewY, Integer CurW = -1, Integer CurH = -1) {
  TLKViewGeometry g;
  GeoLayOut(g, BmpW, BmpH, CW, CH, ZoomX, ZoomY, ViewX, ViewY, CurW, CurH);
  return g;
}

// The column a zoomed coordinate U shows: above 100 % the column U falls in;
// at 100 % and below the smallest column drawn at U. Never past the last.
Integer GeoColumnAt(Integer U, double Zoom, Integer Bmp) {
  Integer c = 0;
  if (Zoom > 100) {
    c = static_cast<Integer>(std::trunc(U * (100 / Zoom)));
  } else {
    c = std::max(static_cast<Integer>(std::trunc(U * (100 / Zoom))) - 2, 0);
    while (static_cast<Integer>(std::trunc(c * (Zoom / 100))) < U) ++c;
  }
  return std::min(c, std::max(Bmp - 1, 0));
}

// The first zoomed coordinate of column B: above 100 % the smallest one that
// falls in it; at 100 % and below where the column is drawn.
Integer GeoFirstZoomedOf(Integer B, double Zoom) {
  if (Zoom <= 100) return static_cast<Integer>(std::trunc(B * (Zoom / 100)));
  Integer u = std::max(static_cast<Integer>(std::trunc(B * (Zoom / 100))) - 2, 0);
  while (static_cast<Integer>(std::trunc(u * (100 / Zoom))) < B) ++u;
  return u;
}

}  // namespace

// Each client pixel of the painted area converts to the column drawn there,
// and each painted column to its first client pixel, on each axis by that
// axis's own zoom: just below and just above 100 % (where a column may be
// skipped or drawn twice), zooms that differ per axis, and origins scrolled
// as far as they go.
TEST(ViewGeometry, EachAxisConvertsByItsOwnZoom) {
  struct Row {
    double zoomX, zoomY;
    Integer viewX, viewY;
  };
  const Row rows[] = {{99.5, 100.5, 0, 0},   {100.5, 99.5, 37, 41},   {200, 50, 0, 0},       {50, 200, 0, 0},
                      {400, 75, 1000, 1000}, {75, 250, 1000, 1000},   {33, 101, 13, 9999},   {150, 100, 5, 5},
                      {400, 100, 14, 14}};
  for (const Row& r : rows) {
    const TLKViewGeometry g = GeoBuiltXY(397, 263, 180, 140, r.zoomX, r.zoomY, r.viewX, r.viewY);
    SCOPED_TRACE(testing::Message() << "zoom " << r.zoomX << " x " << r.zoomY << ", origin " << g.ViewX << ", "
                                    << g.ViewY);
    ASSERT_GT(g.TableLengthX(), 0);
    ASSERT_GT(g.TableLengthY(), 0);
    const Integer qx = g.QuantizeViewX(g.ViewX), qy = g.QuantizeViewY(g.ViewY);
    // A render starts at the column the first client pixel converts to.
    EXPECT_EQ(g.SX0, g.XScr2Bmp(g.OffX));
    EXPECT_EQ(g.SY0, g.YScr2Bmp(g.OffY));
    for (Integer x = g.OffX; x < g.OffX + g.DW; ++x)
      ASSERT_EQ(g.XScr2Bmp(x), GeoColumnAt(qx + x - g.OffX, r.zoomX, g.BmpW)) << "x " << x;
    for (Integer y = g.OffY; y < g.OffY + g.DH; ++y)
      ASSERT_EQ(g.YScr2Bmp(y), GeoColumnAt(qy + y - g.OffY, r.zoomY, g.BmpH)) << "y " << y;
    // The columns drawn from the first one on, in the first half of the
    // painted area.
    for (Integer b = g.SX0; b <= g.XScr2Bmp(g.OffX + g.DW / 2); ++b)
      ASSERT_EQ(g.XBmp2Scr(b), GeoFirstZoomedOf(b, r.zoomX) - qx + g.OffX) << "column " << b;
    for (Integer b = g.SY0; b <= g.YScr2Bmp(g.OffY + g.DH / 2); ++b)
      ASSERT_EQ(g.YBmp2Scr(b), GeoFirstZoomedOf(b, r.zoomY) - qy + g.OffY) << "row " << b;
    // Columns the tables do not reach (the one before the first drawn and
    // the first past the painted width) are computed from the origin.
    const auto computedX = [&](Integer b) { return LKRoundEven((LKRoundEven(-qx * g.ix) + b) * g.zx + g.OffX); };
    const auto computedY = [&](Integer b) { return LKRoundEven((LKRoundEven(-qy * g.iy) + b) * g.zy + g.OffY); };
    const Integer pastX = g.SX0 + LKTruncClamp(g.DW * g.ix), pastY = g.SY0 + LKTruncClamp(g.DH * g.iy);
    for (Integer b : {g.SX0 - 1, pastX}) EXPECT_EQ(g.XBmp2Scr(b), computedX(b)) << "column " << b;
    for (Integer b : {g.SY0 - 1, pastY}) EXPECT_EQ(g.YBmp2Scr(b), computedY(b)) << "row " << b;
    // An origin before the picture counts as 0; one at or past the zoomed
    // size is kept as it is.
    EXPECT_EQ(g.QuantizeViewX(-5), 0);
    EXPECT_EQ(g.QuantizeViewY(-5), 0);
    EXPECT_EQ(g.QuantizeViewX(g.ZW), g.ZW);
    EXPECT_EQ(g.QuantizeViewY(g.ZH), g.ZH);
  }
}

// A narrow picture scrolled far along its long axis: the short axis still
// reads its own table, whose length the long axis's origin is far past.
TEST(ViewGeometry, ShortAxisConvertsWhereverTheLongAxisIsScrolled) {
  for (const bool wide : {false, true}) {
    const TLKViewGeometry g = wide ? GeoBuiltXY(2000, 100, 60, 60, 75, 75, 9999, 0)
                                   : GeoBuiltXY(100, 2000, 60, 60, 75, 75, 0, 9999);
    SCOPED_TRACE(wide ? "wide picture scrolled across" : "tall picture scrolled down");
    ASSERT_GT(wide ? g.ViewX : g.ViewY, 1000);
    if (wide) {
      for (Integer y = g.OffY; y < g.OffY + g.DH; ++y)
        ASSERT_EQ(g.YScr2Bmp(y), GeoColumnAt(g.QuantizeViewY(g.ViewY) + y - g.OffY, 75, g.BmpH)) << "y " << y;
    } else {
      for (Integer x = g.OffX; x < g.OffX + g.DW; ++x)
        ASSERT_EQ(g.XScr2Bmp(x), GeoColumnAt(g.QuantizeViewX(g.ViewX) + x - g.OffX, 75, g.BmpW)) << "x " << x;
    }
  }
}

// The tables describe only a picture that is painted: after the picture was
// emptied, or with no client extent on one axis, the conversions compute
// from the zoom instead of reading tables of the earlier state; a picture
// one pixel across on one axis still gets tables for the other.
TEST(ViewGeometry, TablesOnlyForAPaintedExtent) {
  // Emptied after being shown scrolled at 200 %.
  TLKViewGeometry g = GeoBuiltXY(100, 100, 60, 60, 200, 200, 40, 40);
  ASSERT_EQ(g.QuantizeViewX(g.ViewX), 40);
  g.BmpW = g.BmpH = 0;
  g.UpdateLimits(false);
  g.CalcPaintCoords();
  g.CreateCoordConvLUT(0, 0);
  EXPECT_EQ(g.TableLengthX(), 0);
  EXPECT_EQ(g.QuantizeViewX(g.ViewX), g.ViewX);
  EXPECT_EQ(g.XScr2Bmp(g.OffX + 10), 5);
  EXPECT_EQ(g.YScr2Bmp(g.OffY + 10), 5);

  // At 75 % the table holds the smallest column drawn at a pixel (2 at 1),
  // the computation the column the pixel falls in (1).
  struct Row {
    const char* name;
    Integer bmpW, bmpH, cw, ch;
    bool tables;
    Integer x1, y1;  // the columns converted from client pixel 1 after the offsets
  };
  const Row rows[] = {
      {"no client width", 100, 100, 0, 100, false, 1, 1},
      {"no client height", 100, 100, 100, 0, false, 1, 1},
      {"one row high", 100, 1, 100, 100, true, 2, 1},
      {"one column wide", 1, 100, 100, 100, true, 1, 2},
  };
  for (const Row& r : rows) {
    const TLKViewGeometry h = GeoBuiltXY(r.bmpW, r.bmpH, r.cw, r.ch, 75, 75, 0, 0);
    EXPECT_EQ(h.TableLengthX() > 0 && h.TableLengthY() > 0, r.tables) << r.name;
    EXPECT_EQ(h.XScr2Bmp(h.OffX + 1), r.x1) << r.name;
    EXPECT_EQ(h.YScr2Bmp(h.OffY + 1), r.y1) << r.name;
  }
  // A current picture with no width, whatever the layout's size.
  const TLKViewGeometry e = GeoBuiltXY(100, 100, 100, 100, 75, 75, 0, 0, 0, 100);
  EXPECT_EQ(e.TableLengthY(), 0);
  EXPECT_EQ(e.YScr2Bmp(e.OffY + 1), 1);
}

// A geometry laid out again keeps its tables only while neither axis's
// zoom, the drawn extent nor the picture's size changed: after any one of
// them changes it converts as a geometry laid out only at the new state.
// The zoom rows move one axis to the other axis's earlier zoom, or to the
// zoom the other axis keeps.
TEST(ViewGeometry, TablesAreBuiltAgainAfterEachChangeOfLayout) {
  struct State {
    Integer bmpW, bmpH, cw, ch;
    double zoomX, zoomY;
    Integer view;
  };
  struct Row {
    const char* name;
    State from, to;
  };
  const Row rows[] = {
      {"zoom across to the earlier zoom down", {400, 300, 120, 90, 200, 100, 50}, {400, 300, 120, 90, 100, 100, 50}},
      {"zoom across away from the zoom down", {400, 300, 120, 90, 100, 100, 50}, {400, 300, 120, 90, 200, 100, 50}},
      {"zoom down to the earlier zoom across", {400, 300, 120, 90, 200, 100, 50}, {400, 300, 120, 90, 200, 200, 50}},
      {"zoom down away from the zoom across", {400, 300, 120, 90, 100, 100, 50}, {400, 300, 120, 90, 100, 200, 50}},
      {"wider client", {400, 300, 100, 90, 75, 75, 50}, {400, 300, 120, 90, 75, 75, 50}},
      {"taller client", {400, 300, 120, 70, 75, 75, 50}, {400, 300, 120, 90, 75, 75, 50}},
      {"wider picture", {400, 300, 120, 90, 75, 75, 9999}, {600, 300, 120, 90, 75, 75, 9999}},
      {"taller picture", {400, 300, 120, 90, 75, 75, 9999}, {400, 500, 120, 90, 75, 75, 9999}},
  };
  for (const Row& r : rows) {
    const State& f = r.from;
    const State& t = r.to;
    TLKViewGeometry g;
    GeoLayOut(g, f.bmpW, f.bmpH, f.cw, f.ch, f.zoomX, f.zoomY, f.view, f.view);
    GeoLayOut(g, t.bmpW, t.bmpH, t.cw, t.ch, t.zoomX, t.zoomY, t.view, t.view);
    const TLKViewGeometry fresh = GeoBuiltXY(t.bmpW, t.bmpH, t.cw, t.ch, t.zoomX, t.zoomY, t.view, t.view);
    SCOPED_TRACE(r.name);
    ASSERT_EQ((std::vector<Integer>{g.ViewX, g.ViewY, g.SX0, g.SY0, g.DW, g.DH}),
              (std::vector<Integer>{fresh.ViewX, fresh.ViewY, fresh.SX0, fresh.SY0, fresh.DW, fresh.DH}));
    EXPECT_EQ(g.QuantizeViewX(g.ViewX), fresh.QuantizeViewX(fresh.ViewX));
    EXPECT_EQ(g.QuantizeViewY(g.ViewY), fresh.QuantizeViewY(fresh.ViewY));
    for (Integer x = g.OffX; x < g.OffX + g.DW; ++x) ASSERT_EQ(g.XScr2Bmp(x), fresh.XScr2Bmp(x)) << "x " << x;
    for (Integer y = g.OffY; y < g.OffY + g.DH; ++y) ASSERT_EQ(g.YScr2Bmp(y), fresh.YScr2Bmp(y)) << "y " << y;
    for (Integer b = g.SX0; b < g.SX0 + g.SW; ++b) ASSERT_EQ(g.XBmp2Scr(b), fresh.XBmp2Scr(b)) << "column " << b;
    for (Integer b = g.SY0; b < g.SY0 + g.SH; ++b) ASSERT_EQ(g.YBmp2Scr(b), fresh.YBmp2Scr(b)) << "row " << b;
  }
}

// A client area one pixel across (down) still has tables, and scrolling it
// moves where they are read: at 150 % origin 10 is snapped to 9, the first
// zoomed coordinate of column 6, which the one client pixel shows.
TEST(ViewGeometry, OneClientPixelFollowsTheOrigin) {
  for (const bool onX : {true, false}) {
    TLKViewGeometry g;
    GeoLayOut(g, 400, 400, onX ? 1 : 90, onX ? 90 : 1, 150, 150, 0, 0);
    GeoLayOut(g, 400, 400, onX ? 1 : 90, onX ? 90 : 1, 150, 150, 10, 10);
    SCOPED_TRACE(onX ? "across" : "down");
    ASSERT_EQ(onX ? g.DW : g.DH, 1);
    ASSERT_EQ(onX ? g.ViewX : g.ViewY, 10);
    EXPECT_EQ(onX ? g.QuantizeViewX(10) : g.QuantizeViewY(10), 9);
    EXPECT_EQ(onX ? g.SX0 : g.SY0, 6);
    EXPECT_EQ(onX ? g.XScr2Bmp(g.OffX) : g.YScr2Bmp(g.OffY), 6);
    EXPECT_EQ(onX ? g.XBmp2Scr(6) : g.YBmp2Scr(6), onX ? g.OffX : g.OffY);
  }
}

namespace {

// The largest origins of G once its outer size is W x H.
void ExpectMaxOrigin(TLKViewGeometry G, Integer W, Integer H, Integer MaxX, Integer MaxY, const char* Name) {
  G.W = W;
  G.H = H;
  Integer mx, my;
  G.GetMaxViewXY(mx, my);
  EXPECT_EQ(mx, MaxX) << Name;
  EXPECT_EQ(my, MaxY) << Name;
}

}  // namespace

TEST(ViewGeometry, MaxOriginAllowsOneMorePixelForLargePictures) {
  struct Row {
    const char* name;
    Integer bmpW, bmpH, cw, ch, w, h;
    double zoom;
    Integer maxX, maxY;
  };
  const Row rows[] = {
      {"larger by more than 10: one more pixel", 1000, 800, 400, 300, 420, 320, 100, 601, 501},
      {"fits the client area", 300, 200, 400, 300, 420, 320, 100, 0, 0},
      {"fits the outer size (bar room)", 410, 310, 400, 300, 420, 320, 100, 0, 0},
      {"half size", 1000, 800, 400, 300, 420, 320, 50, 100, 100},
  };
  for (const Row& r : rows)
    ExpectMaxOrigin(Built(r.bmpW, r.bmpH, r.cw, r.ch, r.zoom), r.w, r.h, r.maxX, r.maxY, r.name);
}

// With one zoom for both axes, a picture larger than the client area on one
// axis gives both axes the extra pixel, and only a picture that fits the
// outer size on both axes loses both origins; with a zoom per axis each axis
// is judged by itself. An origin that would be negative, or that is still in
// the first column, is none.
TEST(ViewGeometry, MaxOriginJudgesTheAxesTogetherOnlyAtOneZoom) {
  struct Row {
    const char* name;
    double zoomX, zoomY;
    Integer bmpW, bmpH, cw, ch, w, h, maxX, maxY;
  };
  const Row rows[] = {
      {"one zoom: wide picture, extra row too", 100, 100, 1000, 305, 400, 300, 420, 320, 601, 6},
      {"one zoom: fits across only, both kept", 100, 100, 410, 1000, 400, 300, 420, 320, 11, 701},
      {"one zoom: narrow and tall, none across", 100, 100, 300, 1000, 400, 300, 420, 320, 0, 701},
      {"one zoom: wide and flat, none down", 100, 100, 1000, 200, 400, 300, 420, 320, 601, 0},
      {"zoom per axis: a little higher, no extra row", 200, 100, 500, 305, 400, 300, 404, 304, 602, 5},
      {"zoom per axis: the fitting height needs no origin", 200, 100, 500, 305, 400, 300, 420, 320, 602, 0},
      {"zoom per axis: the fitting width needs no origin", 100, 200, 410, 500, 400, 300, 420, 320, 0, 702},
      {"zoom per axis: one pixel wide, still scrolls down", 100, 200, 1, 1000, 400, 300, 420, 320, 0, 1702},
      {"zoom per axis: one pixel high, still scrolls across", 200, 100, 1000, 1, 400, 300, 420, 320, 1602, 0},
      {"zoom per axis: nothing across at 1 %, no origin at all", 1, 100, 50, 1000, 400, 300, 420, 320, 0, 0},
      {"zoom per axis: nothing down at 1 %, no origin at all", 100, 1, 1000, 50, 400, 300, 420, 320, 0, 0},
      {"zoom per axis: exactly as wide as the client, scrolls down", 100, 200, 400, 500, 400, 300, 420, 320, 0, 702},
      {"zoom per axis: as wide as the outer size, none across", 100, 200, 405, 500, 400, 300, 405, 320, 0, 702},
      {"zoom per axis: as high as the outer size, none down", 200, 100, 500, 305, 400, 300, 420, 305, 602, 0},
      {"one zoom: the outer size exactly, none at all", 100, 100, 405, 305, 400, 300, 405, 305, 0, 0},
      {"less than a column across is none", 400, 100, 101, 100, 401, 300, 401, 300, 0, 0},
      {"less than a row down is none", 100, 400, 100, 101, 400, 401, 420, 401, 0, 0},
      {"one zoom: wider by 10, no extra pixel", 100, 100, 410, 200, 400, 300, 404, 304, 10, 0},
      {"one zoom: wider by 11, one extra pixel", 100, 100, 411, 200, 400, 300, 404, 304, 12, 0},
      {"one zoom: taller by 10, no extra pixel", 100, 100, 200, 310, 400, 300, 404, 304, 0, 10},
      {"one zoom: taller by 11, one extra pixel", 100, 100, 200, 311, 400, 300, 404, 304, 0, 12},
  };
  for (const Row& r : rows)
    ExpectMaxOrigin(GeoBuiltXY(r.bmpW, r.bmpH, r.cw, r.ch, r.zoomX, r.zoomY, 0, 0), r.w, r.h, r.maxX, r.maxY,
                    r.name);
}

// A zoom keeps the bitmap point under the client centre there: for a picture
// centred in a larger client area the centring offsets are taken off first,
// each on its own axis.
TEST(ViewGeometry, ZoomKeepsThePointUnderTheClientCentre) {
  TLKViewGeometry g = Built(100, 100, 300, 200, 100);
  ASSERT_EQ(g.OffX, 100);
  ASSERT_EQ(g.OffY, 50);
  g.ZoomKeepingCentre(400, true, true);
  // Column and row 50 are under the centre (150, 100): at 400 % they start
  // at 200, so the origins are 200 - 150 and 200 - 100.
  EXPECT_EQ(g.ViewX, 50);
  EXPECT_EQ(g.ViewY, 100);
  EXPECT_EQ(g.ZoomX, 400);
  EXPECT_EQ(g.ZoomY, 400);
  // One axis alone leaves the other's origin and zoom.
  TLKViewGeometry h = Built(100, 100, 300, 200, 100);
  h.ZoomKeepingCentre(400, false, true);
  EXPECT_EQ(h.ViewX, 0);
  EXPECT_EQ(h.ViewY, 100);
  EXPECT_EQ(h.ZoomX, 100);
  // Zooming out so far that the centre's point would need an origin before
  // the picture starts it at 0.
  TLKViewGeometry k = Built(100, 100, 300, 200, 100);
  k.ZoomKeepingCentre(50, true, true);
  EXPECT_EQ(k.ViewX, 0);
  EXPECT_EQ(k.ViewY, 0);
}

// The margins a fit leaves: the cropped style's edge, the shadow's 5 pixels,
// otherwise the frame (none, 3-D edge or plain border) or, where the frame is
// not asked for, half what the frame and bars take from the outer size.
TEST(ViewGeometry, FitMarginsFollowTheStyleAndFrame) {
  struct Row {
    const char* name;
    bool cropped, shadow, borderNone, ctl3D, useX, useY;
    Integer ex, ey;
  };
  const Row rows[] = {
      {"cropped", true, false, false, false, true, true, 3, 4},
      {"shadow", false, true, false, false, true, true, 5, 5},
      {"no border", false, false, true, true, true, true, 0, 0},
      {"3-D edge", false, false, false, true, true, true, 3, 4},
      {"plain border", false, false, false, false, true, true, 1, 2},
      {"outer size across", false, false, false, true, false, true, 10, 4},
      {"outer size down", false, false, false, true, true, false, 3, 7},
  };
  TLKViewGeometry g;
  g.W = 320;
  g.CW = 300;
  g.H = 214;
  g.CH = 200;
  for (const Row& r : rows) {
    TLKFitEdges e;
    e.Cropped = r.cropped;
    e.CropShadow = r.shadow;
    e.BorderNone = r.borderNone;
    e.Ctl3D = r.ctl3D;
    Integer ex = -1, ey = -1;
    LKCalcEdges(g, e, 3, 4, 1, 2, r.useX, r.useY, ex, ey);
    EXPECT_EQ(ex, r.ex) << r.name;
    EXPECT_EQ(ey, r.ey) << r.name;
  }
}

TEST(ViewGeometry, ScrollCommandsMoveByLinesPagesAndEnds) {
  struct Row {
    const char* name;
    TLKScrollCommand cmd;
    double zoom;  // factor
    Integer lineStep, pageStep, expected;
  };
  // Origin 100, maximum 500, client 300.
  const Row rows[] = {
      {"line at 250 %: two pixels", lkscLineDown, 2.5, -1, -1, 102},
      {"line at 50 %: one pixel", lkscLineDown, 0.5, -1, -1, 101},
      {"line up with step 3 at 400 %", lkscLineUp, 4.0, 3, -1, 88},
      {"page: one client extent", lkscPageDown, 1.0, -1, -1, 400},
      {"page with step 10 at 200 %", lkscPageUp, 2.0, -1, 10, 80},
      {"top", lkscTop, 1.0, -1, -1, 0},
      {"bottom", lkscBottom, 1.0, -1, -1, 500},
      {"position", lkscPosition, 1.0, -1, -1, 42},
  };
  for (const Row& r : rows)
    EXPECT_EQ(LKScrollTarget(r.cmd, 42, 100, 500, r.zoom, 300, r.lineStep, r.pageStep), r.expected) << r.name;
}

TEST(ViewGeometry, ExtremeZoomLeavesTablesUnbuiltButConverts) {
  const TLKViewGeometry g = Built(6000, 4000, 800, 600, 1e7);
  EXPECT_EQ(g.TableLengthX(), 0);
  EXPECT_EQ(g.XScr2Bmp(g.OffX), 0);
}

TEST(ViewGeometry, RoundingIsHalfToEvenAndTruncClamps) {
  EXPECT_EQ(LKRoundEven(2.5), 2);
  EXPECT_EQ(LKRoundEven(3.5), 4);
  EXPECT_EQ(LKRoundEven(-2.5), -2);
  EXPECT_EQ(LKTruncClamp(-2.7), -2);
  EXPECT_EQ(LKTruncClamp(1e20), INT32_MAX);
}
