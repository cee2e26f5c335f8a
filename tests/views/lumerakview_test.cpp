// The single-image view on a window: structure, zoom and fit, scroll bars,
// scroll messages, the wheel, synchronous painting and the render.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <thread>

#include "core/lkbitmap.h"
#include "core/lkdibbitmap.h"
#include "platform/cursors.h"
#include "platform/forms.h"
#include "processing/lkcolorreduce.h"
#include "processing/lumerakproc.h"
#include "views/lumerakmview.h"
#include "views/view_fixture.h"

TEST_F(ViewTest, StartsEmptyAndCountsTwoPixelPicturesAsPictures) {
  EXPECT_TRUE(view_->GetIsEmpty());
  EXPECT_EQ(view_->GetZoom(), 100);
  EXPECT_EQ(view_->GetLayersCount(), 1);
  EXPECT_FALSE(view_->GetLayer(0)->BoxVisible);
  EXPECT_TRUE(view_->GetLayer(0)->Locked);
  EXPECT_EQ(view_->GetDpiX(), 300);
  EXPECT_EQ(view_->GetCursor(), 1785);
  Load(1, 300);
  EXPECT_FALSE(view_->GetIsEmpty());
  Load(1, 1);
  EXPECT_TRUE(view_->GetIsEmpty());
}

TEST_F(ViewTest, FitUsesTheOuterSizeLessTheBorder) {
  struct Row {
    const char* name;
    TLKBackgroundStyle style;
    double fit;
  };
  const Row rows[] = {{"solid: edge 2", lkbsSolid, 50}, {"shadow: margins 5", lkbsCropShadow, 48.8}};
  for (const Row& r : rows) {
    view_->SetBounds(0, 0, 504, 254);
    view_->SetZoom(100);
    view_->SetBackgroundStyle(r.style);
    Load(1000, 500);
    EXPECT_DOUBLE_EQ(view_->GetFitValue(), r.fit) << r.name;
    view_->Fit();
    EXPECT_DOUBLE_EQ(view_->GetZoomX(), r.fit) << r.name;
    EXPECT_DOUBLE_EQ(view_->GetZoomY(), r.fit) << r.name;
    EXPECT_FALSE(view_->GetHScrollBarShown()) << r.name;
    EXPECT_FALSE(view_->GetVScrollBarShown()) << r.name;
    EXPECT_EQ(view_->GetClientWidth(), 500) << r.name;
  }
}

// Stretch fits each axis on its own, with no scroll bar; fitting to the
// width or the height fills the client width (height) that is left once the
// other axis's scroll bar came, and leaves a view with no picture alone.
TEST_F(ViewTest, StretchAndFitToOneSide) {
  struct Row {
    const char* name;
    Integer w, h;
    void (TLumerakView::*act)();
  };
  const Row rows[] = {{"stretch", 1000, 1000, &TLumerakView::Stretch},
                      {"to width", 1000, 1000, &TLumerakView::FitToWidth},
                      {"to height", 2000, 500, &TLumerakView::FitToHeight}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    view_->SetBounds(0, 0, 504, 254);
    view_->SetZoom(100);
    view_->GetLKBitmap()->FreeImage(true);
    view_->Update();
    (view_->*r.act)();
    EXPECT_EQ(view_->GetZoomX(), 100);
    EXPECT_EQ(view_->GetZoomY(), 100);
    Load(r.w, r.h);
    (view_->*r.act)();
    if (r.act == &TLumerakView::Stretch) {
      EXPECT_DOUBLE_EQ(view_->GetZoomX(), 50);
      EXPECT_DOUBLE_EQ(view_->GetZoomY(), 25);
      EXPECT_FALSE(view_->GetHScrollBarShown());
      EXPECT_FALSE(view_->GetVScrollBarShown());
    } else if (r.act == &TLumerakView::FitToWidth) {
      EXPECT_TRUE(view_->GetVScrollBarShown());
      EXPECT_DOUBLE_EQ(view_->GetZoom(), view_->GetClientWidth() / 10.0);
      EXPECT_EQ(view_->GetZoomY(), view_->GetZoomX());
    } else {
      EXPECT_TRUE(view_->GetHScrollBarShown());
      EXPECT_DOUBLE_EQ(view_->GetZoom(), view_->GetClientHeight() / 5.0);
      EXPECT_EQ(view_->GetZoomY(), view_->GetZoomX());
    }
    EXPECT_EQ(view_->GetPaintLock(), 0);
  }
}

// Fit leaves the zoom of a picture with no pixels alone, and fits a picture
// one pixel across on either axis.
TEST_F(ViewTest, FitSkipsOnlyAPictureWithNoPixels) {
  struct Row {
    Integer w, h;
    bool fits;
  };
  for (const Row& r : {Row{0, 0, false}, Row{7, 0, false}, Row{1, 300, true}, Row{300, 1, true}}) {
    SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
    view_->SetZoom(50);
    if (r.w == 0)
      view_->GetLKBitmap()->FreeImage(true);
    else
      FillTestPicture(view_->GetLKBitmap(), r.w, r.h);
    view_->Update();
    const double fit = view_->GetFitValue();
    ASSERT_NE(fit, 50);
    view_->Fit();
    EXPECT_DOUBLE_EQ(view_->GetZoom(), r.fits ? fit : 50);
  }
}

// The automatic fit's zoom: the fit value when the axis that limits (the one
// with the larger ratio of picture to room) may shrink to its room or
// stretch to it, else 100; 100 when any size is 0.
TEST_F(ViewTest, OptimalZoomFollowsTheLimitingAxis) {
  struct Row {
    Integer bw, bh, aw, ah;
    bool stretch, shrink, fit;
  };
  const Row rows[] = {
      {0, 10, 20, 20, true, true, false},   {10, 0, 20, 20, true, true, false},
      {10, 10, 0, 20, true, true, false},   {10, 10, 20, 0, true, true, false},
      {1, 10, 20, 20, true, true, true},    {10, 1, 20, 20, true, true, true},
      {10, 10, 1, 20, true, true, true},    {10, 10, 20, 1, true, true, true},
      {100, 50, 200, 40, false, true, true},  // the height limits: shrunk
      {100, 50, 200, 40, true, false, false},
      {100, 50, 100, 60, true, false, true},  // the width just fits: stretched
      {100, 50, 100, 60, false, true, false},
      {100, 50, 60, 400, false, true, true},  // the width limits: shrunk
      {100, 50, 60, 400, true, false, false},
  };
  Load(1000, 500);
  const double fit = view_->GetFitValue();
  ASSERT_NE(fit, 100);
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(view_->GetOptimalZoom(r.bw, r.bh, r.aw, r.ah, r.stretch, r.shrink), r.fit ? fit : 100)
        << r.bw << " x " << r.bh << " in " << r.aw << " x " << r.ah << ", stretch " << r.stretch << ", shrink "
        << r.shrink;
}

TEST_F(ViewTest, AutoFitClampsAndKeepsTinyPicturesAt100) {
  view_->SetAutoFit(true);
  Load(1, 1);
  EXPECT_EQ(view_->GetZoom(), 100);
  Load(100000, 10);
  EXPECT_EQ(view_->GetZoom(), 1);  // below 1 becomes 1
}

// The automatic fit changes the zoom only as far as it is allowed to (shrink
// a larger picture, stretch a smaller one), judges "larger" against the room
// the background style leaves (the cropped style's edge, the shadow's 5
// pixels), and fits a picture that is 2 pixels on one axis and 1 on the other.
// A view without frame or bars: client and outer size 420 x 320.
TEST_F(ViewTest, AutomaticFitOnlyWhereAllowedAndRoomLeft) {
  struct Row {
    const char* name;
    bool stretch, shrink;
    TLKBackgroundStyle style;
    Integer w, h;
    double zoom;
  };
  const Row rows[] = {
      {"shrink: larger picture", false, true, lkbsSolid, 840, 100, 50},
      {"shrink: smaller picture stays", false, true, lkbsSolid, 210, 100, 100},
      {"stretch: smaller picture", true, false, lkbsSolid, 210, 100, 200},
      {"stretch: larger picture stays", true, false, lkbsSolid, 840, 100, 100},
      {"cropped: the edge takes room", false, true, lkbsCropped, 418, 100, 416 / 4.18},
      {"shadow: 5 pixels each side", false, true, lkbsCropShadow, 415, 100, 410 / 4.15},
      {"stretch: 2 x 1", true, false, lkbsSolid, 2, 1, 21000},
      {"stretch: 1 x 2", true, false, lkbsSolid, 1, 2, 16000},
      {"shrink: below 2 %", false, true, lkbsSolid, 30000, 10, 1.4},
  };
  view_->SetBorderStyle(bsNone);
  view_->SetScrollBars(ssNone);
  for (const Row& r : rows) {
    view_->SetAutoStretch(false);
    view_->SetAutoShrink(false);
    view_->SetZoom(100);
    view_->SetBackgroundStyle(r.style);
    view_->SetAutoStretch(r.stretch);
    view_->SetAutoShrink(r.shrink);
    ASSERT_EQ(view_->GetClientWidth(), 420) << r.name;
    Load(r.w, r.h);
    EXPECT_DOUBLE_EQ(view_->GetZoomX(), r.zoom) << r.name;
    EXPECT_DOUBLE_EQ(view_->GetZoomY(), r.zoom) << r.name;
    // The conversions follow the new zoom before anything is painted.
    if (r.w >= 100)
      EXPECT_EQ(view_->XBmp2Scr(20) - view_->XBmp2Scr(0), LKTruncClamp(20 * r.zoom / 100)) << r.name;
  }
}

// The selection mask follows a picture that changed size on either axis,
// also when the new picture is square and the old one was not.
TEST_F(ViewTest, SelectionMaskFollowsASizeChangeOnEitherAxis) {
  struct Row {
    const char* name;
    Integer fromW, fromH, w, h;
  };
  const Row rows[] = {{"wider", 50, 50, 60, 50},
                      {"higher", 50, 50, 50, 60},
                      {"both", 50, 50, 70, 40},
                      {"wider to square", 40, 60, 60, 60},
                      {"higher to square", 60, 40, 60, 60},
                      {"one pixel wide", 50, 50, 1, 7},
                      {"one pixel high", 50, 50, 7, 1}};
  for (const Row& r : rows) {
    Load(r.fromW, r.fromH);
    Load(r.w, r.h);
    EXPECT_EQ(view_->GetSelectionMask()->GetWidth(), r.w) << r.name;
    EXPECT_EQ(view_->GetSelectionMask()->GetHeight(), r.h) << r.name;
  }
}

// A picture with no pixels (emptied, or 0 across on one axis) leaves no
// mask behind, and an alpha channel left at another size than the
// picture's (wider or higher alone) is given the picture's size, opaque,
// when Update sees the new size.
TEST_F(ViewTest, UpdateFreesTheMaskOfAnEmptyPictureAndSizesTheAlpha) {
  struct Row {
    Integer w, h;  // 0 x 0: the picture is emptied
  };
  for (const Row& r : {Row{0, 0}, Row{7, 0}, Row{0, 7}, Row{30, 10}, Row{20, 14}}) {
    SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
    Load(20, 10);
    ASSERT_EQ(view_->GetSelectionMask()->GetWidth(), 20);
    TLKBitmap* b = view_->GetLKBitmap();
    const bool empty = r.w == 0 || r.h == 0;
    if (r.w == 0 && r.h == 0) {
      b->FreeImage(true);
    } else {
      b->Allocate(r.w, r.h, lk24RGB);
      if (!empty) {
        b->GetAlphaChannel()->Allocate(20, 10, lk8g);
        b->GetAlphaChannel()->Fill(0.0);
      }
    }
    view_->Update();
    EXPECT_EQ(view_->GetSelectionMask()->GetWidth(), empty ? 0 : r.w);
    EXPECT_EQ(view_->GetSelectionMask()->GetHeight(), empty ? 0 : r.h);
    if (empty) continue;
    TLKBitmap* alpha = b->GetAlphaChannel();
    ASSERT_EQ(alpha->GetWidth(), r.w);
    ASSERT_EQ(alpha->GetHeight(), r.h);
    EXPECT_EQ(alpha->GetPixels_lk8(r.w - 1, r.h - 1), 255);
    b->RemoveAlphaChannel();
  }
}

// Update lowers an origin past the largest one (after the view grew) to the
// largest of its own axis and tells of it by a view change with 0; an origin
// already at its largest stays, and nothing is told.
TEST_F(ViewTest, UpdateLowersAnOriginPastItsLargest) {
  struct Row {
    const char* name;
    Integer w, h;  // the view's new size
  };
  for (const Row& r : {Row{"wider", 700, 320}, Row{"higher", 420, 600}}) {
    SCOPED_TRACE(r.name);
    view_->SetBounds(0, 0, 420, 320);
    Load(1000, 1600);
    view_->SetViewXY(100000, 100000);
    Integer mx, my;
    view_->GetMaxViewXY(mx, my);
    ASSERT_EQ(view_->GetViewX(), mx);
    ASSERT_EQ(view_->GetViewY(), my);
    ASSERT_LT(mx, my);
    std::vector<Integer> changes;
    view_->OnViewChange = [&](TObject*, Integer c) { changes.push_back(c); };
    view_->Update();
    EXPECT_EQ(changes, std::vector<Integer>{}) << "nothing was lowered";
    view_->SetBounds(0, 0, r.w, r.h);
    Integer nx, ny;
    view_->GetMaxViewXY(nx, ny);
    ASSERT_TRUE(nx < mx || ny < my);
    EXPECT_EQ(view_->GetViewX(), std::min(mx, nx));
    EXPECT_EQ(view_->GetViewY(), std::min(my, ny));
    EXPECT_EQ(std::count(changes.begin(), changes.end(), 0), 1);
    view_->OnViewChange = nullptr;
  }
}

// The zoom setters: a zoom of 0 or below is ignored, and so is the zoom an
// axis (for SetZoom: both axes) already has; any other zoom is set on the
// named axes alone, painted at once and told by a view change with 1.
TEST_F(ViewTest, ZoomSettersIgnoreOnlyNonPositiveOrUnchangedZooms) {
  enum TSetter { kBoth, kX, kY };
  struct Row {
    const char* name;
    double fromX, fromY;
    TSetter setter;
    double zoom;
    double x, y;  // the zooms after the call; unchanged: ignored
  };
  const Row rows[] = {
      {"0", 100, 100, kBoth, 0, 100, 100},
      {"below 0", 100, 100, kBoth, -5, 100, 100},
      {"below 1", 100, 100, kBoth, 0.5, 0.5, 0.5},
      {"the same on both", 150, 150, kBoth, 150, 150, 150},
      {"X's already", 200, 100, kBoth, 200, 200, 200},
      {"Y's already", 100, 200, kBoth, 200, 200, 200},
      {"X: 0", 100, 100, kX, 0, 100, 100},
      {"X: below 1", 100, 100, kX, 0.5, 0.5, 100},
      {"X: its own", 200, 100, kX, 200, 200, 100},
      {"X: Y's", 100, 200, kX, 200, 200, 200},
      {"X alone", 100, 100, kX, 300, 300, 100},
      {"Y: 0", 100, 100, kY, 0, 100, 100},
      {"Y: below 1", 100, 100, kY, 0.5, 100, 0.5},
      {"Y: its own", 100, 200, kY, 200, 100, 200},
      {"Y: X's", 200, 100, kY, 200, 200, 200},
      {"Y alone", 100, 100, kY, 300, 100, 300},
  };
  Load(300, 200);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    view_->OnViewChange = nullptr;
    view_->SetZoomX(r.fromX);
    view_->SetZoomY(r.fromY);
    ASSERT_EQ(view_->GetZoomX(), r.fromX);
    ASSERT_EQ(view_->GetZoomY(), r.fromY);
    Integer changes = 0;
    view_->OnViewChange = [&](TObject*, Integer c) { changes += c == 1; };
    const Integer renders = view_->GetRenderCount();
    if (r.setter == kBoth) view_->SetZoom(r.zoom);
    if (r.setter == kX) view_->SetZoomX(r.zoom);
    if (r.setter == kY) view_->SetZoomY(r.zoom);
    EXPECT_EQ(view_->GetZoomX(), r.x);
    EXPECT_EQ(view_->GetZoomY(), r.y);
    const bool set = r.x != r.fromX || r.y != r.fromY;
    EXPECT_EQ(changes, set ? 1 : 0);
    EXPECT_EQ(view_->GetRenderCount(), renders + (set ? 1 : 0));
    EXPECT_EQ(view_->GetPaintLock(), 0);
  }
  view_->OnViewChange = nullptr;
}

// A zoom change delays the filter only when the delay is on, a filter is set
// and the zoom it leaves is not 100 % on the axes it changes.
TEST_F(ViewTest, ZoomChangeDelaysTheFilterOnlyWhenAllThreeHold) {
  struct Row {
    bool delay;
    TResampleFilter filter;
    double from;
    Integer countdown;
  };
  const Row rows[] = {{true, rfFastLinear, 50, 4},
                      {false, rfFastLinear, 50, 0},
                      {true, rfNone, 50, 0},
                      {true, rfFastLinear, 100, 0}};
  Load(400, 300);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "delay " << r.delay << ", filter " << int{r.filter} << ", from " << r.from);
    view_->SetDelayZoomFilter(false);
    view_->SetZoom(r.from);
    while (view_->GetFilterCountdown() > 0) view_->FilterTick();
    view_->SetZoomFilter(r.filter);
    view_->SetDelayZoomFilter(r.delay);
    view_->SetZoom(r.from * 2);
    EXPECT_EQ(view_->GetFilterCountdown(), r.countdown);
  }
}

// A view in no window paints nothing, yet after a zoom change or ZoomAt its
// conversions describe the new zoom and origin at once.
TEST(ViewInNoWindow, ConversionsFollowZoomAndZoomAtAtOnce) {
  TLumerakView view;
  FillTestPicture(view.GetLKBitmap(), 400, 300);
  view.Update();
  // Tables built at 100 % are of no use at 400 %.
  Integer dx, dy, dw, dh, sx, sy, sw, sh;
  view.GetRenderRectangles(dx, dy, dw, dh, sx, sy, sw, sh);
  ASSERT_EQ(view.XScr2Bmp(3), 3);
  view.SetZoom(400);
  ASSERT_EQ(view.GetClientWidth(), 50);
  // Column 25 was under the client centre: the new origin 75 snaps to the
  // first zoomed pixel of column 18.
  for (Integer x = 0; x < 4; ++x) EXPECT_EQ(view.XScr2Bmp(x), 18) << x;
  EXPECT_EQ(view.XScr2Bmp(4), 19);
  EXPECT_EQ(view.YScr2Bmp(0), 18);
  EXPECT_EQ(view.XScr2Bmp(-4), 17);
  // The bitmap point under client (10, 20) at 400 % stays near it at 200 %.
  const Integer bx = view.XScr2Bmp(10), by = view.YScr2Bmp(20);
  view.ZoomAt(10, 20, 200, false);
  EXPECT_NEAR(view.XScr2Bmp(10), bx, 1);
  EXPECT_NEAR(view.YScr2Bmp(20), by, 1);
  EXPECT_EQ(view.XScr2Bmp(12), view.XScr2Bmp(10) + 1);
  // Left of the client area the zoom formula counts from the first drawn
  // column at the new origin.
  EXPECT_EQ(view.XScr2Bmp(-4), view.XScr2Bmp(0) - 2);
  view.SetViewXY(100, 60);
  view.GetRenderRectangles(dx, dy, dw, dh, sx, sy, sw, sh);
  EXPECT_EQ((std::vector<Integer>{dx, dy, dw, dh, sx, sy, sw, sh}),
            (std::vector<Integer>{0, 0, 50, 50, 50, 30, 25, 25}));
  EXPECT_EQ(view.XScr2Bmp(0), 50);
  EXPECT_EQ(view.YScr2Bmp(0), 30);
}

// ZoomAt draws nothing on the way (no frame at the new zoom with the old
// origin); the view is painted afterwards at the new zoom and origin.
TEST_F(ViewTest, ZoomAtDrawsNothingOnTheWay) {
  Load(800, 600);
  view_->PaintNow();
  const Integer renders = view_->GetRenderCount();
  view_->ZoomAt(100, 80, 300, true);
  EXPECT_EQ(view_->GetRenderCount(), renders);
  EXPECT_EQ(view_->GetPaintLock(), 0);
  EXPECT_EQ(view_->GetZoom(), 300);
}

// The ideal zoom shows the picture whole in the control's outer size; the
// ideal component size holds the zoomed picture and, on the axis whose
// scroll bar is asked for, the room the frame and bars take.
TEST_F(ViewTest, IdealZoomAndComponentSize) {
  struct Row {
    Integer w, h;
    double zoom;
  };
  for (const Row& r :
       {Row{0, 0, 100}, Row{7, 0, 100}, Row{1, 2, 16000}, Row{2, 1, 21000}, Row{1000, 500, 42}}) {
    view_->SetBounds(0, 0, 420, 320);
    if (r.w == 0)
      view_->GetLKBitmap()->FreeImage(true);
    else
      FillTestPicture(view_->GetLKBitmap(), r.w, r.h);
    view_->Update();
    EXPECT_DOUBLE_EQ(view_->GetIdealZoom(), r.zoom) << r.w << " x " << r.h;
  }
  Load(300, 200);
  view_->SetZoomX(200);
  view_->SetZoomY(50);
  for (const TScrollStyle bars : {ssNone, ssHorizontal, ssVertical, ssBoth}) {
    view_->SetScrollBars(bars);
    view_->Update();
    const bool h = bars == ssHorizontal || bars == ssBoth, v = bars == ssVertical || bars == ssBoth;
    EXPECT_EQ(view_->GetIdealComponentWidth(), 601 + (h ? view_->GetWidth() - view_->GetClientWidth() : 0))
        << int{bars};
    EXPECT_EQ(view_->GetIdealComponentHeight(), 101 + (v ? view_->GetHeight() - view_->GetClientHeight() : 0))
        << int{bars};
  }
}

TEST_F(ViewTest, SetZoomPaintsAtOnceAndSameZoomDoesNothing) {
  Load(200, 100);
  Integer changes = 0;
  view_->OnViewChange = [&](TObject*, Integer c) { changes += c == 1; };
  const Integer renders = view_->GetRenderCount();
  view_->SetZoom(100);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(view_->GetRenderCount(), renders);
  view_->SetZoom(200);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(view_->GetRenderCount(), renders + 1);
  // The client image holds the picture without any paint message: at 200 %
  // the view is centred on the picture's centre, bitmap (100, 50).
  const Integer cx = view_->GetClientWidth() / 2, cy = view_->GetClientHeight() / 2;
  const Integer bx = view_->XScr2Bmp(cx), by = view_->YScr2Bmp(cy);
  EXPECT_NEAR(bx, 100, 1);
  EXPECT_NEAR(by, 50, 1);
  EXPECT_EQ(Screen(cx, cy), (TRGB{Byte(bx), Byte(by), Byte(bx + by)}));
}

TEST_F(ViewTest, ZoomStepsKeepThePictureUnderTheCentre) {
  Load(2000, 1500);
  view_->SetZoom(400);
  view_->SetViewXY(3000, 2000);
  const Integer cx = view_->GetClientWidth() / 2, cy = view_->GetClientHeight() / 2;
  const Integer bx = view_->XScr2Bmp(cx), by = view_->YScr2Bmp(cy);
  // Bars stay shown at every step, so the client centre stays put.
  for (double z : {250.0, 100.0, 50.0, 33.0, 50.0, 100.0, 400.0}) {
    view_->SetZoom(z);
    // Rounding at 33 % may move it by a few pixels over the round trip.
    EXPECT_NEAR(view_->XScr2Bmp(cx), bx, 4) << z;
    EXPECT_NEAR(view_->YScr2Bmp(cy), by, 4) << z;
  }
}

TEST_F(ViewTest, ScrollBarsTakeTheirRoomAndSendTheSizeAtOnce) {
  Integer resizes = 0;
  view_->OnResize = [&](TObject*) { ++resizes; };
  Load(1000, 800);
  EXPECT_TRUE(view_->GetHScrollBarShown());
  EXPECT_TRUE(view_->GetVScrollBarShown());
  EXPECT_EQ(view_->GetClientWidth(), 400);
  EXPECT_EQ(view_->GetClientHeight(), 300);
  EXPECT_GE(resizes, 1);
  Integer mx, my;
  view_->GetMaxViewXY(mx, my);
  EXPECT_EQ(mx, 601);
  EXPECT_EQ(my, 501);
  EXPECT_DOUBLE_EQ(view_->GetHScrollScale(), (400.0 + 601) / 65536);
  EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Page, 26188);
  view_->SetViewX(300);
  EXPECT_EQ(view_->GetScrollBarState(SB_HORZ).Pos, 19641);
  // A picture that fits: no bars, and moving the origin does nothing.
  Load(300, 200);
  EXPECT_FALSE(view_->GetHScrollBarShown());
  EXPECT_EQ(view_->GetClientWidth(), 416);
  Integer changes = 0;
  view_->OnViewChange = [&](TObject*, Integer) { ++changes; };
  view_->SetViewXY(50, 50);
  EXPECT_EQ(view_->GetViewX(), 0);
  EXPECT_EQ(changes, 0);
  view_->SetScrollBarsAlwaysVisible(true);
  EXPECT_TRUE(view_->GetHScrollBarShown());
  EXPECT_FALSE(view_->GetScrollBarState(SB_HORZ).Enabled);
  // Flat bars draw flat and take the same room once the view updates.
  Load(1000, 800);
  view_->SetFlatScrollBars(true);
  EXPECT_TRUE(view_->IsFlatSB());
  view_->Update();
  EXPECT_TRUE(view_->GetHScrollBarShown());
  EXPECT_EQ(view_->GetClientWidth(), 400);
  view_->SetFlatScrollBars(false);
  EXPECT_FALSE(view_->IsFlatSB());
}

TEST_F(ViewTest, ScrollMessagesMapToCommands) {
  Load(1000, 800);
  view_->SetZoom(250);
  struct Row {
    const char* name;
    Word code;
    Word pos;
    bool tracking;
    Integer expected;  // from origin 100
  };
  Integer mx, my;
  view_->GetMaxViewXY(mx, my);
  const double scale = view_->GetVScrollScale();
  const Row rows[] = {
      {"line down at 250 %: 2 pixels", SB_LINEDOWN, 0, true, 102},
      {"line up", SB_LINEUP, 0, true, 98},
      {"page down: one client height", SB_PAGEDOWN, 0, true, 100 + view_->GetClientHeight()},
      {"top", SB_TOP, 0, true, 0},
      {"bottom", SB_BOTTOM, 0, true, my},
      {"thumb track", SB_THUMBTRACK, 1000, true, static_cast<Integer>(1000 * scale)},
      {"thumb track without tracking stays", SB_THUMBTRACK, 1000, false, 100},
      {"thumb position", SB_THUMBPOSITION, 1000, false, static_cast<Integer>(1000 * scale)},
      {"end scroll changes nothing", SB_ENDSCROLL, 0, true, 100},
  };
  for (const Row& r : rows) {
    view_->SetViewY(100);
    view_->VScrollBarParams.ThumbTracking = r.tracking;
    view_->Perform(WM_VSCROLL, MAKEWPARAM(r.code, r.pos), 0);
    EXPECT_EQ(view_->GetViewY(), r.expected) << r.name;
  }
}

TEST_F(ViewTest, WheelZoomsOrScrolls) {
  Load(1000, 800);
  struct Row {
    const char* name;
    TLKMouseWheelParamsAction action;
    TLKMouseWheelParamsVariation variation;
    Integer delta;
    bool ctrl, invert;
    double zoom;
    Integer viewX, viewY;  // from origin (100, 100) at zoom 100
  };
  const Row rows[] = {
      {"notch away zooms out by 8 %", lkmwZoom, lkmwPercentage, 120, false, false, 92, -1, -1},
      {"notch towards zooms in by 8 %", lkmwZoom, lkmwPercentage, -120, false, false, 108, -1, -1},
      {"absolute zoom step", lkmwZoom, lkmwAbsolute, 120, false, false, 92, -1, -1},
      {"inverted", lkmwZoom, lkmwPercentage, 120, false, true, 108, -1, -1},
      {"scroll: 8 % of the client height", lkmwVScroll, lkmwPercentage, -120, false, false, 100, 100, 124},
      {"scroll with Ctrl goes sideways", lkmwVScroll, lkmwPercentage, 120, true, false, 100, 68, 100},
      {"absolute scroll", lkmwVScroll, lkmwAbsolute, -120, false, false, 100, 100, 108},
      {"no action", lkmwNone, lkmwPercentage, 120, false, false, 100, 100, 100},
  };
  for (const Row& r : rows) {
    view_->SetZoom(100);
    view_->SetViewXY(100, 100);
    view_->MouseWheelParams.Action = r.action;
    view_->MouseWheelParams.Variation = r.variation;
    view_->MouseWheelParams.InvertDirection = r.invert;
    double proposed = 0;
    view_->OnZoomOut = [&](TObject*, double& z) { proposed = z; };
    view_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(r.ctrl ? MK_CONTROL : 0, static_cast<Word>(r.delta)), 0);
    EXPECT_DOUBLE_EQ(view_->GetZoom(), r.zoom) << r.name;
    if (r.zoom < 100) EXPECT_DOUBLE_EQ(proposed, r.zoom) << r.name;
    if (r.viewX >= 0) {
      EXPECT_EQ(view_->GetViewX(), r.viewX) << r.name;
      EXPECT_EQ(view_->GetViewY(), r.viewY) << r.name;
    }
  }
  view_->MouseWheelParams.Action = lkmwZoom;
  view_->SetAutoFit(true);
  const double z = view_->GetZoom();
  view_->DoMouseWheelScroll(-120, 0, 0, false);
  EXPECT_EQ(view_->GetZoom(), z);
}

TEST_F(ViewTest, RenderAt100IsExactAndFilteredOnlyWhenZoomed) {
  Load(64, 48);
  view_->SetZoomFilter(rfFastLinear);
  view_->PaintNow();
  const TLKViewGeometry& g = view_->GetGeometry();
  for (Integer y = 0; y < 48; y += 7)
    for (Integer x = 0; x < 64; x += 5)
      ASSERT_EQ(Back(g.OffX + x, g.OffY + y), (TRGB{Byte(x), Byte(y), Byte(x + y)})) << x << "," << y;
  // The area around the picture is the background colour.
  const TColor bg = ColorToRGB(clBtnFace);
  EXPECT_EQ(Back(0, 0), (TRGB{GetBValue(bg), GetGValue(bg), GetRValue(bg)}));
  // At 50 % the linear filter mixes neighbours: not a copy of any one pixel.
  view_->SetZoom(50);
  const TRGB mid = Back(g.OffX + 10, g.OffY + 10);
  EXPECT_NE(mid.b % 2, 0);
}

// Just off 100 %, where a column is drawn twice or skipped now and then,
// the column drawn under a client position is the one the position converts
// to: a click names what the user sees there. Unfiltered every pixel reads
// the view's table; a filtered render resamples from the first drawn column
// on, which must be the one under the first client pixel.
TEST_F(ViewTest, DrawnColumnIsTheOneUnderTheClientPixel) {
  Load(1000, 40);
  for (const double zoom : {100.5, 99.5})
    for (const TResampleFilter filter : {rfNone, rfFastLinear}) {
      view_->SetZoomFilter(filter);
      view_->SetZoom(zoom);
      view_->SetViewXY(37, 0);
      view_->PaintNow();
      const TLKViewGeometry& g = view_->GetGeometry();
      ASSERT_EQ(g.OffX, 0);
      ASSERT_EQ(view_->XScr2Bmp(0), zoom > 100 ? 36 : 38) << zoom;
      for (Integer x = 0; x < (filter == rfNone ? 8 : 1); ++x)
        EXPECT_EQ(Back(x, g.OffY + 10).b, view_->XScr2Bmp(x))
            << "x " << x << " at " << zoom << " %, filter " << int{filter};
    }
}

TEST_F(ViewTest, DelayedFilterRendersFilteredAfterFourTicks) {
  Load(400, 400);
  view_->SetZoomFilter(rfFastLinear);
  view_->SetDelayZoomFilter(true);
  view_->SetZoom(200);
  view_->SetViewXY(20, 20);
  EXPECT_EQ(view_->GetFilterCountdown(), 4);
  for (int i = 0; i < 3; ++i) view_->FilterTick();
  EXPECT_EQ(view_->GetFilterCountdown(), 1);
  const Integer renders = view_->GetRenderCount();
  view_->FilterTick();
  EXPECT_EQ(view_->GetFilterCountdown(), 0);
  view_->PaintNow();
  EXPECT_EQ(view_->GetRenderCount(), renders + 1);
}

TEST_F(ViewTest, PaintLockHoldsTheRenderAndUnlockRepaints) {
  Load(100, 100);
  view_->PaintNow();
  const Integer renders = view_->GetRenderCount();
  view_->LockPaint();
  view_->SetZoom(300);
  EXPECT_EQ(view_->GetRenderCount(), renders);
  view_->UnLockPaint();
  view_->PaintNow();
  EXPECT_EQ(view_->GetRenderCount(), renders + 1);
}

// The version text is written on white at the client area's bottom-right
// corner, also while the paint lock holds the render.
TEST_F(ViewTest, VersionTextIsDrawnUnderThePaintLock) {
  Load(10, 10);
  view_->SetBackGround(clBlack);
  view_->PaintNow();
  const Integer cw = view_->GetClientWidth(), ch = view_->GetClientHeight();
  const auto whiteInCorner = [&] {
    Integer n = 0;
    for (Integer y = ch - 12; y < ch; ++y)
      for (Integer x = cw - 60; x < cw; ++x) n += Screen(x, y) == TRGB{255, 255, 255};
    return n;
  };
  ASSERT_EQ(whiteInCorner(), 0);
  view_->LockPaint();
  const Integer renders = view_->GetRenderCount();
  view_->SetDrawVersion(true);
  view_->PaintNow();
  EXPECT_EQ(view_->GetRenderCount(), renders);
  EXPECT_GT(whiteInCorner(), 60 * 12 / 3);
  view_->UnLockPaint();
}

TEST_F(ViewTest, GridFrom400Percent) {
  Load(20, 20);
  view_->SetBackGround(clBlack);
  view_->GetLKBitmap()->Fill(0);
  view_->SetDisplayGrid(true);
  struct Row {
    double zoom;
    bool grid;
  };
  for (const Row& r : {Row{399, false}, Row{400, true}}) {
    view_->SetZoom(r.zoom);
    view_->PaintNow();
    const TLKPaintPlacement& p = view_->GetLayer(0)->Placement;
    // The grid inverts the line at the picture's left edge.
    EXPECT_EQ(Back(p.DestX, p.DestY + 1).r == 255, r.grid) << r.zoom;
  }
}

TEST_F(ViewTest, MouseInteractKeepsCompatibleModes) {
  struct Row {
    const char* name;
    TLKMouseInteract from, to, stored;
  };
  const Row rows[] = {
      {"select added to scroll and zoom", {miScroll, miZoom}, {miScroll, miZoom, miSelect}, {miZoom, miSelect}},
      {"move layers added to select", {miSelect}, {miSelect, miMoveLayers}, {miMoveLayers}},
      {"polygon alone", {miZoom}, {miZoom, miSelectPolygon}, {miSelectPolygon}},
      {"zoom added drops the wand", {miSelectMagicWand}, {miSelectMagicWand, miZoom}, {miZoom}},
  };
  for (const Row& r : rows) {
    view_->SetMouseInteract(r.from);
    view_->SetMouseInteract(r.to);
    EXPECT_TRUE(view_->GetMouseInteract() == r.stored) << r.name;
  }
}

TEST_F(ViewTest, ExternalBitmapIsNeverFreedByTheView) {
  auto external = std::make_unique<TLKBitmap>(30, 20, lk24RGB);
  view_->SetExternalBitmap(external.get());
  EXPECT_EQ(view_->GetLKBitmap(), external.get());
  // The current layer shows it without owning it, and the view is laid out
  // for it at once.
  EXPECT_FALSE(view_->GetCurrentLayer()->OwnsBitmap);
  EXPECT_EQ(view_->GetGeometry().BmpW, 30);
  EXPECT_EQ(view_->GetGeometry().BmpH, 20);
  view_->SetExternalBitmap(nullptr);
  EXPECT_NE(view_->GetLKBitmap(), external.get());
  // The layer has a picture of its own again, which the view frees.
  EXPECT_TRUE(view_->GetCurrentLayer()->OwnsBitmap);
  delete view_;
  view_ = nullptr;
  EXPECT_EQ(external->GetWidth(), 30);
  view_ = new TLumerakView();
}

// A component attached to the view works on the picture the view shows: an
// outside bitmap while one is set, the view's own again once it is let go,
// and the outside bitmap is then left as it is.
TEST_F(ViewTest, AttachedComponentsFollowAnOutsideBitmapAndBack) {
  TLKBitmap outside;
  FillTestPicture(&outside, 30, 20);
  TLumerakProc proc(nullptr);
  proc.SetAttachedLumerak(view_);
  view_->SetExternalBitmap(&outside);
  EXPECT_EQ(proc.GetAttachedLKBitmap(), &outside);
  view_->SetExternalBitmap(nullptr);
  EXPECT_EQ(proc.GetAttachedLKBitmap(), view_->GetLKBitmap());
  Load(30, 20);
  proc.Fill(TRGB{1, 2, 3});
  EXPECT_EQ(view_->GetLKBitmap()->GetPixels_lk24RGB(5, 5), (TRGB{1, 2, 3}));
  EXPECT_EQ(outside.GetPixels_lk24RGB(5, 5), (TRGB{5, 5, 10}));
  proc.SetAttachedLumerak(nullptr);
}

TEST_F(ViewTest, WorkerProgressIsCoalescedToTheLatestValue) {
  std::vector<Integer> seen;
  view_->SetOnProgress([&](TObject*, Integer p) { seen.push_back(p); });
  std::thread worker([h = view_->GetHandle()] {
    for (Integer p = 0; p <= 100; ++p) PostCoalescedMessage(h, LKM_PROGRESS, static_cast<WPARAM>(p), 0);
  });
  worker.join();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  ASSERT_FALSE(seen.empty());
  EXPECT_LT(seen.size(), 5u);
  EXPECT_EQ(seen.back(), 100);
}

TEST(ViewCursors, ThirtyThreeNumberedCursorsWithTheirHotSpots) {
  // Resource name and hot spot of the monochrome image, cursors 1778 on.
  struct Row {
    const char* resource;
    Integer hotX, hotY;
  };
  const Row rows[] = {
      {"ZOOMMENO", 10, 10}, {"ZOOMPIU", 10, 10}, {"CROCE", 16, 15},   {"GOMMA", 10, 7},   {"MANO", 8, 7},
      {"PENNA", 2, 29},     {"CROCE1", 16, 15},  {"CROCE3", 16, 15},  {"MOVE2", 15, 15},  {"MOVEY", 15, 15},
      {"MOVE1", 15, 15},    {"MOVEX", 15, 15},   {"MOVE", 10, 10},    {"CROCE3+", 16, 15}, {"CROCE3-", 16, 15},
      {"CROCE2", 16, 15},   {"CROCE2+", 16, 15}, {"CROCE2-", 15, 16}, {"CROCE2-", 15, 16}, {"1795", 0, 15},
      {"1796", 1, 15},      {"1797", 13, 14},    {"1798", 8, 15},     {"1799", 8, 8},     {"1800", 3, 3},
      {"1801", 1, 1},       {"1802", 1, 1},      {"1803", 0, 0},      {"1803", 0, 0},     {"1805", 6, 7},
      {"1806", 1, 1},       {"1807", 7, 0},      {"1808", 11, 11},
  };
  static_assert(std::size(rows) == LKCursorLast - LKCursorFirst + 1);
  const TLKViewCursor* c = LKViewCursors();
  TLumerakView withoutOwner;
  for (Integer i = 0; i <= LKCursorLast - LKCursorFirst; ++i) {
    EXPECT_EQ(c[i].Number, LKCursorFirst + i);
    EXPECT_STREQ(c[i].Resource, rows[i].resource) << c[i].Number;
    EXPECT_EQ(c[i].HotX, rows[i].hotX) << c[i].Number;
    EXPECT_EQ(c[i].HotY, rows[i].hotY) << c[i].Number;
    // The view registered the screen cursor from that resource.
    const TCursorResource* screen = GetScreenCursor(LKCursorFirst + i);
    ASSERT_NE(screen, nullptr) << LKCursorFirst + i;
    EXPECT_EQ(screen->Monochrome.HotSpot.X, rows[i].hotX) << LKCursorFirst + i;
    EXPECT_EQ(screen->Monochrome.HotSpot.Y, rows[i].hotY) << LKCursorFirst + i;
  }
  withoutOwner.SetTempCursor(1790);
  EXPECT_EQ(withoutOwner.GetCurrentCursor(), 1785);
}

TEST_F(ViewTest, AssignFromBitmapsKeepsOneBitAndWidensTheRest) {
  struct Row {
    const char* name;
    TPixelFormat format;
    TLKPixelFormat expected;
  };
  const Row rows[] = {{"monochrome", pf1bit, lk1g}, {"palette", pf8bit, lk24RGB}, {"true colour", pf24bit, lk24RGB}};
  for (const Row& r : rows) {
    TBitmap b;
    b.SetPixelFormat(r.format);
    b.SetSize(12, 9);
    Integer changes = 0;
    view_->OnImageChange = [&](TObject*) { ++changes; };
    view_->Assign(&b);
    EXPECT_EQ(view_->GetLKBitmap()->GetPixelFormat(), r.expected) << r.name;
    EXPECT_EQ(view_->GetLKBitmap()->GetWidth(), 12) << r.name;
    EXPECT_EQ(changes, 1) << r.name;
  }
}

TEST_F(ViewTest, ChangeResolutionResamplesToTheNewDensity) {
  Load(120, 60);
  view_->SetDPI(300, 300);
  view_->ChangeResolution(150, rfNone);
  EXPECT_EQ(view_->GetLKBitmap()->GetWidth(), 60);
  EXPECT_EQ(view_->GetLKBitmap()->GetHeight(), 30);
  EXPECT_EQ(view_->GetDpiX(), 150);
  EXPECT_EQ(view_->GetDpiY(), 150);
}

TEST_F(ViewTest, LegacyStorageDecidesWhetherAClassLibraryBitmapIsShown) {
  Load(10, 10);
  EXPECT_NE(view_->GetFBitmap(), nullptr);
  view_->SetLegacyBitmap(false);
  EXPECT_EQ(view_->GetFBitmap(), nullptr);
  EXPECT_EQ(view_->GetLKBitmap()->GetPixels_lk24RGB(3, 4), (TRGB{3, 4, 7}));
}

// The Qt widgets on screen reach the view as scroll and wheel messages.
TEST_F(ViewTest, QtScrollBarsAndWheelEventsReachTheView) {
  Load(1000, 800);
  QScrollBar* vertical = nullptr;
  for (QScrollBar* bar : view_->GetPeer()->findChildren<QScrollBar*>())
    if (bar->orientation() == Qt::Vertical && bar->isVisibleTo(view_->GetPeer())) vertical = bar;
  ASSERT_NE(vertical, nullptr);
  vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(view_->GetViewY(), 1);
  vertical->triggerAction(QAbstractSlider::SliderToMaximum);
  Integer mx, my;
  view_->GetMaxViewXY(mx, my);
  EXPECT_EQ(view_->GetViewY(), my);
  EXPECT_EQ(vertical->value(), view_->GetScrollBarState(SB_VERT).Pos);

  const QPointF at(50, 50);
  QWheelEvent away(at, view_->GetPeer()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(view_->GetPeer(), &away);
  EXPECT_DOUBLE_EQ(view_->GetZoom(), 92);
}

namespace {

// A view of kind V that counts the repaints asked of it.
template <class V>
class TCountingView : public V {
 public:
  Integer Invalidations = 0;
  void Invalidate() override {
    ++Invalidations;
    V::Invalidate();
  }
};

}  // namespace

TEST(ViewPalette, ATrueColourScreenRealisesNothingAndAsksNoRepaint) {
  auto check = [](auto& View, const char* Kind) {
    SCOPED_TRACE(Kind);
    TForm main;
    // With a main form: the realisation changes no colour, so no repaint,
    // through the call and through both messages.
    Application->SetMainForm(&main);
    EXPECT_EQ(LKDrawDibRealize(nullptr, nullptr, false), 0);
    EXPECT_TRUE(View.PaletteChanged(true));
    EXPECT_EQ(View.Perform(WM_QUERYNEWPALETTE, 0, 0), 1);
    View.Perform(WM_PALETTECHANGED, 0, 0);
    EXPECT_EQ(View.Invalidations, 0);
    // Without one the view simply repaints.
    Application->SetMainForm(nullptr);
    EXPECT_TRUE(View.PaletteChanged(false));
    EXPECT_EQ(View.Invalidations, 1);
  };
  TCountingView<TLumerakView> single;
  check(single, "single-image view");
  TCountingView<TLumerakMView> thumbnails;
  check(thumbnails, "thumbnail view");
}

TEST_F(ViewTest, CreatePaletteHoldsThePicturesColours) {
  // Three colours: the palette starts with them in order of appearance.
  TLKBitmap* b = view_->GetLKBitmap();
  b->Allocate(6, 2, lk24RGB);
  const TRGB colours[] = {TRGB{10, 20, 30}, TRGB{200, 0, 0}, TRGB{0, 0, 250}};
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 6; ++x) b->SetPixels_lk24RGB(x, y, colours[x / 2]);
  const TLKLogPalette p = view_->_CreatePalette();
  EXPECT_EQ(p.Version, 0x300);
  ASSERT_EQ(p.Entries.size(), 256u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p.Entries[i].Red, colours[i].r) << i;
    EXPECT_EQ(p.Entries[i].Green, colours[i].g) << i;
    EXPECT_EQ(p.Entries[i].Blue, colours[i].b) << i;
  }
  for (const TLKPaletteEntry& e : p.Entries) EXPECT_EQ(e.Flags, 0);
  // A picture of many colours fills all entries; one without pixels gives
  // black ones.
  Load(300, 200);
  const TLKLogPalette many = view_->_CreatePalette();
  ASSERT_EQ(many.Entries.size(), 256u);
  EXPECT_GT(std::count_if(many.Entries.begin(), many.Entries.end(),
                          [](const TLKPaletteEntry& e) { return e.Red || e.Green || e.Blue; }),
            200);
  b->Allocate(0, 0, lk24RGB);
  for (const TLKPaletteEntry& e : view_->_CreatePalette().Entries) EXPECT_EQ(e.Red | e.Green | e.Blue, 0);
}

// The back buffer covers the client area: an erase request erases nothing
// and answers 0; gaining or losing the focus repaints.
TEST(ViewMessages, EraseLeavesThePictureAndFocusChangesRepaint) {
  QWidget form;
  form.resize(400, 300);
  TCountingView<TLumerakView> v;
  v.SetParentWindow(&form);
  v.SetBounds(0, 0, 200, 150);
  form.show();
  FillTestPicture(v.GetLKBitmap(), 300, 200);
  v.Update();
  v.PaintNow();
  const Byte* row = v.GetSurface()->ScanLine(10);
  const std::vector<Byte> before(row, row + 3 * 100);
  EXPECT_EQ(v.Perform(WM_ERASEBKGND, 0, 0), 0);
  EXPECT_EQ(std::vector<Byte>(row, row + 3 * 100), before);
  v.Invalidations = 0;
  v.Perform(WM_SETFOCUS, 0, 0);
  v.Perform(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(v.Invalidations, 2);
}
