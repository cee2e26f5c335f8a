// When the single-image view paints, what part of the client image a paint
// copies from the back buffer, and the timer a pending countdown needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <QWidget>

#include "core/lkbitmap.h"
#include "platform/timer.h"
#include "views/view_fixture.h"

namespace {

/// The picture becomes W x H of the one colour (blue B, green G, red R).
void FillColour(TLKBitmap* Bitmap, Integer W, Integer H, TRGB C) {
  Bitmap->Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(Bitmap->GetScanLine(y));
    for (Integer x = 0; x < W; ++x) {
      row[x * 3] = C.b;
      row[x * 3 + 1] = C.g;
      row[x * 3 + 2] = C.r;
    }
  }
}

constexpr TRGB kRed{0, 0, 200}, kGreen{0, 180, 0};

/// A W x H grey checkerboard of single pixels, 0 and 255: any other value
/// in a render of it was made by a filter.
void FillChecker(TLKBitmap* Bitmap, Integer W, Integer H) {
  Bitmap->Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(Bitmap->GetScanLine(y));
    for (Integer x = 0; x < W; ++x) std::memset(row + x * 3, (x + y) % 2 ? 255 : 0, 3);
  }
}

}  // namespace

/// A view whose paint a test may call straight, as the window system does.
class TPaintView : public TLumerakView {
 public:
  using TLumerakView::Paint;
};

// No window, or no client area on either axis: a paint does nothing, not
// even its event; a one-pixel client area on either axis is painted.
TEST(ViewPaint, NeedsAWindowAndAClientAreaOfAPixel) {
  QWidget form;
  form.resize(300, 300);
  TPaintView view;
  view.SetParentWindow(&form);
  form.show();
  Integer paints = 0;
  view.OnPaint = [&](TObject*) { ++paints; };
  view.SetBounds(0, 0, 200, 200);
  view.SetScrollBars(ssNone);
  const Integer borderW = view.GetWidth() - view.GetClientWidth();
  const Integer borderH = view.GetHeight() - view.GetClientHeight();
  struct Row {
    const char* name;
    Integer clientW, clientH;
    bool painted;
  };
  const Row rows[] = {{"no width", 0, 40, false}, {"no height", 40, 0, false},
                      {"one column", 1, 40, true}, {"one row", 40, 1, true}};
  for (const Row& r : rows) {
    view.SetBounds(0, 0, r.clientW + borderW, r.clientH + borderH);
    ASSERT_EQ(view.GetClientWidth(), r.clientW) << r.name;
    ASSERT_EQ(view.GetClientHeight(), r.clientH) << r.name;
    FillColour(view.GetLKBitmap(), 60, 60, kRed);
    view.Update();
    view.PaintNow();
    FillColour(view.GetLKBitmap(), 60, 60, kGreen);
    view.Update();
    paints = 0;
    view.Paint();
    EXPECT_EQ(paints, r.painted ? 1 : 0) << r.name;
    if (r.painted) {
      const Byte* p = view.GetSurface()->ScanLine(0);
      EXPECT_EQ((TRGB{p[0], p[1], p[2]}), kGreen) << r.name;
    }
  }

  TPaintView alone;
  Integer alonePaints = 0;
  alone.OnPaint = [&](TObject*) { ++alonePaints; };
  alone.SetBounds(0, 0, 100, 100);
  FillColour(alone.GetLKBitmap(), 20, 20, kRed);
  alone.Paint();
  EXPECT_EQ(alonePaints, 0);
}

// A paint after a change that asks for a full repaint copies the whole
// client area, whatever small part the paint message names; otherwise only
// the part named is copied.
TEST_F(ViewTest, PaintCopiesTheNamedPartUnlessAFullRepaintIsOwed) {
  FillColour(view_->GetLKBitmap(), 600, 500, kRed);
  view_->Update();
  view_->PaintNow();
  ASSERT_EQ(Screen(0, 0), kRed);
  ASSERT_EQ(view_->GetGeometry().OffX, 0);

  // Changed behind the view's back: only the named pixel is rendered and
  // painted anew.
  FillColour(view_->GetLKBitmap(), 600, 500, kGreen);
  view_->UpdateRect(TRect{0, 0, 1, 1});
  view_->TLKView::Update();
  EXPECT_EQ(Back(0, 0), kGreen);
  EXPECT_EQ(Back(1, 0), kRed);
  EXPECT_EQ(Back(0, 1), kRed);
  EXPECT_EQ(Screen(0, 0), kGreen);
  EXPECT_EQ(Screen(1, 0), kRed);
  EXPECT_EQ(Screen(0, 1), kRed);
  EXPECT_EQ(Screen(50, 40), kRed);

  // An update owes a full repaint: the same small paint shows it all.
  view_->UpdateNoPaint();
  view_->InvalidateRect(TRect{0, 0, 1, 1});
  view_->TLKView::Update();
  EXPECT_EQ(Screen(50, 40), kGreen);
  EXPECT_EQ(Screen(view_->GetClientWidth() - 1, view_->GetClientHeight() - 1), kGreen);

  // A rectangle with no area renders what is owed but copies nothing.
  FillColour(view_->GetLKBitmap(), 600, 500, kRed);
  view_->UpdateNoPaint();
  for (const TRect& r : {TRect{50, 50, 40, 60}, TRect{50, 50, 60, 40}}) view_->PaintRect(r);
  EXPECT_EQ(Screen(45, 55), kGreen);

  // A part away from the corner is copied to its own place, and no wider.
  view_->Update();
  view_->PaintNow();
  ASSERT_EQ(Screen(45, 55), kRed);
  FillColour(view_->GetLKBitmap(), 600, 500, kGreen);
  view_->UpdateRect(TRect{30, 20, 32, 21});
  view_->TLKView::Update();
  EXPECT_EQ(Screen(30, 20), kGreen);
  EXPECT_EQ(Screen(31, 20), kGreen);
  for (const TPoint p : {TPoint{29, 20}, TPoint{32, 20}, TPoint{30, 21}, TPoint{30, 19}, TPoint{10, 20}})
    EXPECT_EQ(Screen(p.X, p.Y), kRed) << p.X << "," << p.Y;
}

// A paint copies from the back buffer exactly the named part cut to the
// client area, on a client taller than wide as on one wider than tall; the
// client image keeps what it showed everywhere else.
TEST_F(ViewTest, PaintRectCopiesThePartNamedAndNothingBeside) {
  const struct {
    const char* Name;
    Integer W, H;  // the client area
    TRect Part;
  } rows[] = {
      {"the whole of a tall client", 120, 200, {0, 0, 120, 200}},
      {"the whole of a wide client", 200, 120, {0, 0, 200, 120}},
      {"a part away from the corner", 200, 120, {30, 20, 32, 21}},
      {"a part reaching past the far corner", 200, 120, {190, 110, 260, 150}},
  };
  constexpr TRGB kMark{1, 2, 3};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    ClientSize(r.W, r.H);
    Load(300, 300);
    view_->PaintNow();
    ASSERT_FALSE(view_->GetBackBufferDirty());
    for (Integer y = 0; y < r.H; ++y)
      for (Integer x = 0; x < r.W; ++x) std::memcpy(view_->GetSurface()->ScanLine(y) + x * 3, &kMark, 3);
    // Nothing is owed: the paint only copies.
    view_->PaintRect(r.Part);
    Integer wrong = 0;
    for (Integer y = 0; y < r.H; ++y)
      for (Integer x = 0; x < r.W; ++x) {
        const bool inside = x >= r.Part.Left && x < r.Part.Right && y >= r.Part.Top && y < r.Part.Bottom;
        if (Screen(x, y) != (inside ? Back(x, y) : kMark) && wrong++ < 4)
          ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " not copied" : " copied");
      }
    EXPECT_EQ(wrong, 0);
  }
}

// While designing, the background is drawn over the whole control and
// nothing is rendered.
TEST_F(ViewTest, DesigningPaintsOnlyTheBackground) {
  FillColour(view_->GetLKBitmap(), 600, 500, kRed);
  view_->Update();
  view_->PaintNow();
  ASSERT_EQ(Screen(100, 100), kRed);
  view_->SetBackGround(RGB(0, 0, 255));
  view_->SetDesigning(true);
  const Integer renders = view_->GetRenderCount();
  view_->PaintNow();
  EXPECT_EQ(Screen(100, 100), (TRGB{255, 0, 0}));
  EXPECT_EQ(view_->GetRenderCount(), renders);
  // Nor is anything rendered into an outside bitmap.
  TLKBitmap out;
  FillColour(&out, 30, 20, kGreen);
  view_->PaintToEx(&out, nullptr, nullptr, true, true);
  EXPECT_EQ(static_cast<const Byte*>(out.GetScanLine(10))[10 * 3 + 1], kGreen.g);
  view_->SetDesigning(false);
}

// A paint starts the outline timer while either countdown is pending (1
// left of either), and leaves it off once both have run out (with no
// outline shown), also under the paint lock.
TEST_F(ViewTest, PaintStartsTheTimerOnlyForAPendingCountdown) {
  Load(800, 600);
  view_->SetZoomFilter(rfFastLinear);
  TTimer* timer = view_->GetOutlineTimer();
  struct Row {
    const char* name;
    bool delay;
    Integer ticks;
    bool running;
  };
  const Row rows[] = {
      {"filter countdown left, outline done", true, 3, true},
      {"outline countdown left, no filter delay", false, 1, true},
      {"both done", true, 5, false},
  };
  Integer step = 0;
  for (const Row& r : rows) {
    view_->SetDelayZoomFilter(r.delay);
    view_->SetZoom(200);
    view_->SetViewXY(10 + step, 10);
    step += 10;
    for (Integer i = 0; i < r.ticks; ++i) view_->FilterTick();
    // A tick keeps the timer for what is still pending and stops it after.
    EXPECT_EQ(timer->GetEnabled(), r.running) << r.name << " after the ticks";
    timer->SetEnabled(false);
    view_->PaintNow();
    EXPECT_EQ(timer->GetEnabled(), r.running) << r.name << ": filter " << view_->GetFilterCountdown();
    // Under the paint lock nothing draws the outline: the paint itself
    // starts the timer.
    timer->SetEnabled(false);
    view_->LockPaint();
    view_->PaintNow();
    EXPECT_EQ(timer->GetEnabled(), r.running) << r.name << " under the paint lock";
    view_->NPUnLockPaint();
  }
}

namespace {

/// Whether the picture area of the back buffer holds a value no pixel of
/// the checkerboard has.
bool RenderedFiltered(TLumerakView* View) {
  const TLKViewGeometry& g = View->GetGeometry();
  TLKBitmap* back = View->GetBackBufferLK();
  for (Integer y = g.OffY; y < g.OffY + g.DH; ++y) {
    const auto* row = static_cast<const Byte*>(back->GetScanLine(y));
    for (Integer x = g.OffX; x < g.OffX + g.DW; ++x)
      if (row[x * 3] != 0 && row[x * 3] != 255) return true;
  }
  return false;
}

}  // namespace

// The zoom filter is left out only for a picture with no display size at
// 100 % on both axes; anything else is resampled with it.
TEST_F(ViewTest, ZoomFilterIsLeftOutOnlyAtOneToOneOnBothAxes) {
  // Large enough that 1 % more or less changes the drawn size.
  FillChecker(view_->GetLKBitmap(), 400, 300);
  view_->Update();
  view_->SetZoomFilter(rfFastLinear);
  struct Row {
    double zoomX, zoomY;
    Integer displayW, displayH;
    bool filtered;
  };
  const Row rows[] = {{100, 100, 0, 0, false}, {200, 100, 0, 0, true}, {100, 200, 0, 0, true},
                      {101, 100, 0, 0, true},  {99, 100, 0, 0, true},  {100, 101, 0, 0, true},
                      {100, 99, 0, 0, true},   {100, 100, 600, 0, true}, {100, 100, 0, 450, true}};
  for (const Row& r : rows) {
    TLKLayer* l = view_->GetLayer(0);
    l->DisplayWidth = r.displayW;
    l->DisplayHeight = r.displayH;
    view_->SetZoomX(r.zoomX);
    view_->SetZoomY(r.zoomY);
    view_->Update();
    view_->PaintNow();
    EXPECT_EQ(RenderedFiltered(view_), r.filtered)
        << "zoom " << r.zoomX << " x " << r.zoomY << ", display " << r.displayW << " x " << r.displayH;
  }
}

// With the delayed filter, renders stay unfiltered while the countdown is
// 1 or more; the tick that brings it to 0 asks for the filtered render.
TEST_F(ViewTest, DelayedFilterWaitsForTheLastTick) {
  FillChecker(view_->GetLKBitmap(), 400, 400);
  view_->Update();
  view_->SetZoomFilter(rfFastLinear);
  view_->SetDelayZoomFilter(true);
  view_->SetZoom(200);
  view_->SetViewXY(21, 21);
  ASSERT_EQ(view_->GetFilterCountdown(), 4);
  EXPECT_FALSE(RenderedFiltered(view_));
  for (int i = 0; i < 3; ++i) view_->FilterTick();
  ASSERT_EQ(view_->GetFilterCountdown(), 1);
  view_->UpdateRect(TRect{0, 0, view_->GetClientWidth(), view_->GetClientHeight()});
  view_->TLKView::Update();
  EXPECT_FALSE(RenderedFiltered(view_));
  view_->FilterTick();
  view_->PaintNow();
  EXPECT_TRUE(RenderedFiltered(view_));
}

// A picture whose alpha channel has another size than the picture is not
// rendered at all until the alpha channel has the picture's size again.
TEST_F(ViewTest, AlphaOfTheWrongSizeHoldsTheRender) {
  struct Row {
    const char* name;
    Integer dw, dh;
  };
  for (const Row& r : {Row{"wider", 1, 0}, Row{"taller", 0, 1}}) {
    FillColour(view_->GetLKBitmap(), 600, 500, kRed);
    view_->Update();
    view_->PaintNow();
    FillColour(view_->GetLKBitmap(), 600, 500, kGreen);
    view_->GetLKBitmap()->GetAlphaChannel()->Allocate(600 + r.dw, 500 + r.dh, lk8g);
    view_->GetLKBitmap()->GetAlphaChannel()->Fill(255);
    view_->UpdateRect(TRect{0, 0, view_->GetClientWidth(), view_->GetClientHeight()});
    view_->TLKView::Update();
    EXPECT_EQ(Back(10, 10), kRed) << r.name;
    view_->GetLKBitmap()->GetAlphaChannel()->Allocate(600, 500, lk8g);
    view_->GetLKBitmap()->GetAlphaChannel()->Fill(255);
    view_->UpdateRect(TRect{0, 0, view_->GetClientWidth(), view_->GetClientHeight()});
    view_->TLKView::Update();
    EXPECT_EQ(Back(10, 10), kGreen) << r.name;
    view_->GetLKBitmap()->RemoveAlphaChannel();
  }
}

// The background is drawn first unless the first layer covers the whole
// buffer and is opaque (no alpha in use, or a fully opaque one, and full
// opacity); a drawn background runs the background event.
TEST_F(ViewTest, BackgroundUnderTheFirstLayerOnlyWhereItCanShow) {
  Integer drawn = 0;
  view_->OnDrawBackground = [&](TObject*, TCanvas*, TRect, bool& Handled) {
    ++drawn;
    Handled = true;
  };
  enum Alpha { kNone, kFull, kPartial };
  struct Row {
    const char* name;
    Integer w, h;
    bool enableAlpha;
    Alpha alpha;
    Integer opacity;
    bool drawn;
  };
  const Row rows[] = {
      {"covering, no alpha", 1000, 800, true, kNone, 255, false},
      {"covering, opaque alpha", 1000, 800, true, kFull, 255, false},
      {"covering, some transparency", 1000, 800, true, kPartial, 255, true},
      {"covering, alpha not in use", 1000, 800, false, kPartial, 255, false},
      {"covering, opacity 254", 1000, 800, true, kNone, 254, true},
      {"narrower than the client", 200, 800, true, kNone, 255, true},
      {"lower than the client", 1000, 200, true, kNone, 255, true},
  };
  for (const Row& r : rows) {
    FillColour(view_->GetLKBitmap(), r.w, r.h, kRed);
    if (r.alpha != kNone) {
      TLKBitmap* a = view_->GetLKBitmap()->GetAlphaChannel();
      a->Fill(255);
      if (r.alpha == kPartial) {
        static_cast<Byte*>(a->GetScanLine(r.h / 2))[r.w / 2] = 0;
        a->SetFull(false);
      }
    }
    view_->SetEnableAlphaChannel(r.enableAlpha);
    view_->GetLayer(0)->Opacity = r.opacity;
    view_->Update();
    drawn = 0;
    view_->PaintNow();
    EXPECT_EQ(drawn, r.drawn ? 1 : 0) << r.name;
    view_->GetLKBitmap()->RemoveAlphaChannel();
    view_->GetLayer(0)->Opacity = 255;
  }
}

// A layer is drawn when its bitmap is at least two pixels on either axis.
TEST_F(ViewTest, OnlyALayerOfOnePixelOnBothAxesIsSkipped) {
  FillColour(view_->GetLKBitmap(), 40, 30, TRGB{0, 0, 0});
  view_->Update();
  const Integer i = view_->LayersAdd();
  TLKLayer* l = view_->GetLayer(i);
  l->PosX = l->PosY = 5;
  struct Row {
    Integer w, h;
    bool drawn;
  };
  for (const Row& r : {Row{1, 1, false}, Row{2, 1, true}, Row{1, 2, true}, Row{5, 1, true}, Row{1, 5, true}}) {
    FillColour(l->Bitmap, r.w, r.h, TRGB{255, 255, 255});
    view_->Update();
    view_->PaintNow();
    const TLKViewGeometry& g = view_->GetGeometry();
    EXPECT_EQ(Back(g.OffX + 5, g.OffY + 5).r == 255, r.drawn) << r.w << " x " << r.h;
  }
}

// The background layer's box is the picture's place in the client area:
// its grips are found at the picture's corners.
TEST_F(ViewTest, BackgroundLayerGripsSitAtThePicturesCorners) {
  Load(100, 60);
  view_->PaintNow();
  const TLKViewGeometry& g = view_->GetGeometry();
  ASSERT_NE(g.OffX, g.OffY);
  EXPECT_EQ(view_->FindLayerGrip(g.OffX, g.OffY), 1);
  EXPECT_EQ(view_->FindLayerGrip(g.OffX + g.DW, g.OffY), 2);
  EXPECT_EQ(view_->FindLayerGrip(g.OffX + g.DW, g.OffY + g.DH), 3);
  EXPECT_EQ(view_->FindLayerGrip(g.OffX, g.OffY + g.DH), 4);
  EXPECT_EQ(view_->FindLayerGrip(g.OffX + g.DW / 2, g.OffY + g.DH / 2), 0);
}

// DrawTo copies the picture's part of the back buffer, every row and
// column of it.
TEST_F(ViewTest, DrawToCopiesThePictureArea) {
  Load(380, 60);
  view_->PaintNow();
  const TLKViewGeometry& g = view_->GetGeometry();
  ASSERT_GT(g.OffX, 0);
  ASSERT_GT(g.OffY, g.OffX);
  TBitmap out;
  out.SetPixelFormat(pf24bit);
  out.SetSize(380, 60);
  view_->DrawTo(out.GetCanvas());
  for (const TPoint p : {TPoint{0, 0}, TPoint{379, 0}, TPoint{0, 59}, TPoint{379, 59}, TPoint{200, 30}}) {
    const Byte* px = out.ScanLine(p.Y) + p.X * 3;
    EXPECT_EQ((TRGB{px[0], px[1], px[2]}), (TRGB{Byte(p.X), Byte(p.Y), Byte(p.X + p.Y)})) << p.X << "," << p.Y;
  }
  view_->DrawTo(nullptr);
}

// From 400 % on either axis the pixel grid inverts a line at every pixel
// boundary of the current layer, the first and last included; not below,
// not with the grid off or the current layer hidden, and not over a
// picture of one pixel.
TEST_F(ViewTest, GridLinesAtEveryPixelBoundaryFrom400Percent) {
  view_->SetBackGround(clBlack);
  struct Row {
    const char* name;
    Integer w, h;
    double zoomX, zoomY;
    bool grid, visible, drawn;
  };
  const Row rows[] = {
      {"400 % on both axes", 6, 3, 400, 400, true, true, true},
      {"400 % across only", 6, 3, 400, 100, true, true, true},
      {"400 % down only", 6, 3, 100, 400, true, true, true},
      {"399 %", 6, 3, 399, 399, true, true, false},
      {"grid off", 6, 3, 400, 400, false, true, false},
      {"current layer hidden", 6, 3, 400, 400, true, false, false},
      {"two pixels across", 2, 1, 400, 400, true, true, true},
      {"two pixels down", 1, 2, 400, 400, true, true, true},
      {"one pixel", 1, 1, 400, 400, true, true, false},
  };
  for (const Row& r : rows) {
    FillColour(view_->GetLKBitmap(), r.w, r.h, TRGB{0, 0, 0});
    view_->SetDisplayGrid(r.grid);
    view_->GetLayer(0)->Visible = r.visible;
    view_->SetZoomX(r.zoomX);
    view_->SetZoomY(r.zoomY);
    view_->Update();
    view_->PaintNow();
    const TLKPaintPlacement& p = view_->GetLayer(0)->Placement;
    if (!r.visible) {
      // Nothing of the layer is drawn: only the background.
      EXPECT_EQ(Back(p.DestX, p.DestY + 1), (TRGB{0, 0, 0})) << r.name;
      continue;
    }
    const double sx = static_cast<double>(p.DestWidth) / p.SourceWidth;
    const double sy = static_cast<double>(p.DestHeight) / p.SourceHeight;
    // Vertical lines, looked at half-way between two horizontal ones.
    const Integer midY = p.DestY + static_cast<Integer>(sy / 2);
    for (Integer g = 0; g <= p.SourceWidth; ++g) {
      const Integer x = std::min(p.DestX + static_cast<Integer>(std::lround(g * sx)), view_->GetClientWidth() - 1);
      if (sy < 2) break;  // no row clear of the horizontal lines
      EXPECT_EQ(Back(x, midY).r == 255, r.drawn) << r.name << ": vertical line " << g;
    }
    const Integer midX = p.DestX + static_cast<Integer>(sx / 2);
    for (Integer g = 0; g <= p.SourceHeight; ++g) {
      const Integer y = std::min(p.DestY + static_cast<Integer>(std::lround(g * sy)), view_->GetClientHeight() - 1);
      if (sx < 2) break;
      EXPECT_EQ(Back(midX, y).r == 255, r.drawn) << r.name << ": horizontal line " << g;
    }
    // Between the lines the picture is left as it is.
    if (sx >= 4 && sy >= 4) EXPECT_EQ(Back(midX, midY), (TRGB{0, 0, 0})) << r.name;
  }
  view_->GetLayer(0)->Visible = true;
}

// LayersDrawTo renders every layer at 100 % into a picture as large as the
// layers reach (cropped layers left out), whatever the view's zoom and
// origin, which it leaves as they were; a picture it is given keeps its
// old content at the top-left and gets the background colour elsewhere.
TEST_F(ViewTest, LayersDrawToRendersAtOneToOneOverTheLayersExtent) {
  FillTestPicture(view_->GetLKBitmap(), 30, 20);
  view_->SetBackGround(RGB(10, 20, 30));
  view_->Update();
  const Integer i = view_->LayersAdd();
  TLKLayer* l = view_->GetLayer(i);
  FillColour(l->Bitmap, 10, 6, kRed);
  l->PosX = 25;
  l->PosY = 18;
  const Integer c = view_->LayersAdd();
  TLKLayer* cropped = view_->GetLayer(c);
  FillColour(cropped->Bitmap, 10, 10, kGreen);
  cropped->PosX = cropped->PosY = 40;
  cropped->Cropped = true;
  view_->SetZoom(2000);
  view_->SetViewXY(7, 5);
  const Integer viewX = view_->GetViewX();
  ASSERT_GT(viewX, 0);

  TLKBitmap fresh;
  ASSERT_TRUE(view_->LayersDrawTo(&fresh));
  EXPECT_EQ(fresh.GetWidth(), 35);
  EXPECT_EQ(fresh.GetHeight(), 24);
  const auto at = [](TLKBitmap& B, Integer X, Integer Y) {
    const Byte* p = static_cast<const Byte*>(B.GetScanLine(Y)) + X * 3;
    return TRGB{p[0], p[1], p[2]};
  };
  for (const TPoint p : {TPoint{0, 0}, TPoint{29, 0}, TPoint{3, 19}, TPoint{17, 11}})
    EXPECT_EQ(at(fresh, p.X, p.Y), (TRGB{Byte(p.X), Byte(p.Y), Byte(p.X + p.Y)})) << p.X << "," << p.Y;
  EXPECT_EQ(at(fresh, 27, 19), kRed);
  EXPECT_EQ(at(fresh, 34, 23), kRed);
  EXPECT_EQ(at(fresh, 34, 0), (TRGB{30, 20, 10}));  // no layer there
  EXPECT_EQ(view_->GetZoom(), 2000);
  EXPECT_EQ(view_->GetViewX(), viewX);

  TLKBitmap given;
  FillColour(&given, 33, 22, kGreen);
  ASSERT_TRUE(view_->LayersDrawTo(&given));
  EXPECT_EQ(given.GetWidth(), 35);
  EXPECT_EQ(at(given, 31, 5), kGreen);
  EXPECT_EQ(at(given, 34, 5), (TRGB{30, 20, 10}));
  EXPECT_EQ(at(given, 5, 5), (TRGB{5, 5, 10}));
}

// The background layer's own position, across, down or both, widens the
// extent LayersDrawTo draws over, cropped or not, and the layer is drawn
// there; the area a given bitmap grows by shows the background colour,
// opaque.
TEST_F(ViewTest, LayersDrawToTakesTheBackgroundLayersPosition) {
  FillTestPicture(view_->GetLKBitmap(), 30, 20);
  view_->SetBackGround(RGB(10, 20, 30));
  TLKLayer* bg = view_->GetLayer(0);
  for (const TPoint at : {TPoint{6, 2}, TPoint{6, 0}, TPoint{0, 2}})
    for (const bool cropped : {false, true}) {
      SCOPED_TRACE(testing::Message() << at.X << "," << at.Y << (cropped ? " cropped" : ""));
      bg->PosX = at.X;
      bg->PosY = at.Y;
      bg->Cropped = cropped;
      view_->Update();
      TLKBitmap given;
      FillColour(&given, 2, 2, kGreen);
      given.GetAlphaChannel()->Fill(0);
      ASSERT_TRUE(view_->LayersDrawTo(&given));
      EXPECT_EQ(given.GetWidth(), 30 + at.X);
      EXPECT_EQ(given.GetHeight(), 20 + at.Y);
      EXPECT_EQ(given.GetPixels_lk24RGB(at.X, at.Y), (TRGB{0, 0, 0}));
      // Cropped, the layer is cut where the background's own width and
      // height end, counted from the extent's corner.
      if (!cropped) EXPECT_EQ(given.GetPixels_lk24RGB(29 + at.X, 19 + at.Y), (TRGB{29, 19, 48}));
      if (at.X > 0 && at.Y > 0) {
        EXPECT_EQ(given.GetPixels_lk24RGB(3, 1), (TRGB{30, 20, 10}));
        EXPECT_EQ(given.GetAlpha(3, 1), 255);
      }
    }
  bg->PosX = bg->PosY = 0;
  bg->Cropped = false;
}

/// A view whose render into an outside bitmap fails, as a derived view's
/// drawing of its own may.
class TFailingRenderView : public TLumerakView {
 public:
  void PaintToEx(TLKBitmap* Target, void** RowTable, const TRect* UpdateRect, bool DrawBackground,
                 bool DrawGadgets) override {
    if (UpdateRect == nullptr && !DrawBackground) throw std::runtime_error("render failed");
    TLumerakView::PaintToEx(Target, RowTable, UpdateRect, DrawBackground, DrawGadgets);
  }
};

// A render into an outside bitmap that fails passes the failure on and
// leaves the view as it was: its zoom and layout (made 100 % for that render)
// and its layers kept in step.
TEST(ViewPaint, AFailedRenderIntoAnOutsideBitmapLeavesTheViewAsItWas) {
  TFailingRenderView view;
  FillColour(view.GetLKBitmap(), 120, 90, kRed);
  view.Update();
  view.SetZoom(200);
  view.SetLayersSync(true);
  const Integer bx = view.XScr2Bmp(30), by = view.YScr2Bmp(20), sx = view.XBmp2Scr(50);
  TLKBitmap out;
  EXPECT_THROW(view.LayersDrawTo(&out), std::runtime_error);
  EXPECT_TRUE(view.GetLayersSync());
  EXPECT_EQ(view.GetZoomX(), 200);
  EXPECT_EQ(view.XScr2Bmp(30), bx);
  EXPECT_EQ(view.YScr2Bmp(20), by);
  EXPECT_EQ(view.XBmp2Scr(50), sx);
}

// A 24-bit picture given keeps its pixels where the layers are transparent,
// also one pixel wide or high; the background colour shows where it did not
// reach.
TEST_F(ViewTest, LayersDrawToKeepsTheGivenPixelsUnderTransparentLayers) {
  FillTestPicture(view_->GetLKBitmap(), 30, 20);
  TLKBitmap* alpha = view_->GetLKBitmap()->GetAlphaChannel();
  alpha->Allocate(30, 20, lk8g);
  alpha->Fill(0);
  view_->SetBackGround(RGB(10, 20, 30));
  view_->SetEnableAlphaChannel(true);
  view_->Update();
  for (const TPoint size : {TPoint{1, 4}, TPoint{4, 1}}) {
    SCOPED_TRACE(size.X == 1 ? "one pixel wide" : "one pixel high");
    TLKBitmap given;
    FillColour(&given, size.X, size.Y, kGreen);
    ASSERT_TRUE(view_->LayersDrawTo(&given));
    ASSERT_EQ(given.GetWidth(), 30);
    ASSERT_EQ(given.GetHeight(), 20);
    EXPECT_EQ(given.GetPixels_lk24RGB(0, 0), kGreen);
    EXPECT_EQ(given.GetPixels_lk24RGB(size.X - 1, size.Y - 1), kGreen);
    EXPECT_EQ(given.GetPixels_lk24RGB(5, 5), (TRGB{30, 20, 10}));
  }
}

// LayersDrawTo places every layer at its own position even while the
// layers are kept in step (which otherwise draws them all as the
// background), and leaves that rule on; a background higher than wide is
// drawn down to its last row; a grey picture it is given is made 24-bit, in
// the background colour where no layer draws; the view renders afresh
// afterwards. LayersMergeAll then makes the drawn picture the view's own,
// and the view's layout follows its size.
TEST_F(ViewTest, LayersDrawnTogetherKeepTheirPlacesAndMergeIntoThePicture) {
  FillTestPicture(view_->GetLKBitmap(), 20, 30);
  view_->SetBackGround(RGB(10, 20, 30));
  view_->SetEnableAlphaChannel(true);
  view_->Update();
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  view_->SetLayersCurrent(0);
  FillColour(l->Bitmap, 10, 6, kRed);
  l->PosX = 5;
  l->PosY = 4;
  view_->SetLayersSync(true);
  view_->PaintNow();
  const auto at = [](TLKBitmap& B, Integer X, Integer Y) {
    const Byte* p = static_cast<const Byte*>(B.GetScanLine(Y)) + X * 3;
    return TRGB{p[0], p[1], p[2]};
  };
  const Integer renders = view_->GetRenderCount();
  EXPECT_FALSE(view_->LayersDrawTo(nullptr));
  TLKBitmap given;
  given.Allocate(7, 5, lk8g);
  given.Fill(9);
  ASSERT_TRUE(view_->LayersDrawTo(&given));
  EXPECT_EQ(given.GetPixelFormat(), lk24RGB);
  ASSERT_EQ(given.GetWidth(), 25);
  ASSERT_EQ(given.GetHeight(), 34);
  EXPECT_EQ(at(given, 0, 0), (TRGB{0, 0, 0}));
  // Blended through the alpha channel the layer got, red may come out 199.
  for (const TPoint p : {TPoint{5, 4}, TPoint{14, 9}}) {
    const TRGB c = at(given, p.X, p.Y);
    EXPECT_EQ(c.b + c.g, 0) << p.X << "," << p.Y;
    EXPECT_NEAR(c.r, kRed.r, 1) << p.X << "," << p.Y;
  }
  EXPECT_EQ(at(given, 15, 10), (TRGB{15, 10, 25}));
  EXPECT_EQ(at(given, 3, 29), (TRGB{3, 29, 32}));
  // Where no layer draws, the background colour, though the picture given
  // was made again.
  EXPECT_EQ(at(given, 24, 0), (TRGB{30, 20, 10}));
  EXPECT_TRUE(view_->GetLayersSync());
  view_->PaintNow();
  EXPECT_EQ(view_->GetRenderCount(), renders + 1);

  // Kept in step, the layer grew to the background's size: it is made
  // small again.
  view_->SetLayersSync(false);
  FillColour(l->Bitmap, 10, 6, kRed);
  l->Bitmap->RemoveAlphaChannel();
  l->PosX = 15;
  l->PosY = 26;
  view_->LayersMergeAll();
  EXPECT_EQ(view_->GetLayersCount(), 1);
  TLKBitmap* merged = view_->GetLKBitmap();
  ASSERT_EQ(merged->GetWidth(), 25);
  ASSERT_EQ(merged->GetHeight(), 32);
  EXPECT_EQ(at(*merged, 2, 3), (TRGB{2, 3, 5}));
  EXPECT_EQ(at(*merged, 24, 31), kRed);
  EXPECT_EQ(at(*merged, 24, 2), (TRGB{30, 20, 10}));
  EXPECT_EQ(view_->GetGeometry().BmpW, 25);
  EXPECT_EQ(view_->GetGeometry().BmpH, 32);
}
