// The single-image view's paint step by step: what a paint renders and what
// it only copies, its events and the paint lock, the clip rectangle it copies,
// the back buffer's size, DrawTo and the version text.
#include <gtest/gtest.h>

#include <QWidget>

#include "core/lkbitmap.h"
#include "views/view_fixture.h"

namespace paint_steps_test {

/// A view whose paint a test may call straight, as the window system does.
class TStepsView : public TLumerakView {
 public:
  using TLumerakView::Paint;
};

void Paint(TLKBitmap* B, Integer W, Integer H, TColor C) {
  B->Allocate(W, H, lk24RGB);
  B->Fill(C);
}

TRGB SurfaceAt(TLumerakView* V, Integer X, Integer Y) {
  const Byte* p = V->GetSurface()->ScanLine(Y) + X * 3;
  return TRGB{p[0], p[1], p[2]};
}

constexpr TRGB kRedRGB{0, 0, 255}, kGreenRGB{0, 255, 0};

/// Shows View in Form, W x H with no scroll bars.
void Show(QWidget& Form, TLumerakView& View, Integer W, Integer H) {
  Form.resize(300, 300);
  View.SetParentWindow(&Form);
  Form.show();
  View.SetBounds(0, 0, W, H);
  View.SetScrollBars(ssNone);
}

// A paint that finds the back buffer clean only copies it; one after
// UpdateRect renders once and fires OnDrawBackBuffer once. Every paint
// fires OnDrawCanvas with the whole client area, except under the paint
// lock, which holds the render, the copy and the event.
TEST_F(ViewTest, PaintsRenderOnlyWhatWasMarkedAndFireTheirEvents) {
  Load(100, 80);
  view_->PaintNow();
  Integer renders = 0, canvases = 0;
  TRect canvasRect{};
  view_->OnDrawBackBuffer = [&](TObject*) { ++renders; };
  view_->OnDrawCanvas = [&](TObject*, TCanvas*, TRect R) {
    ++canvases;
    canvasRect = R;
  };
  const Integer before = view_->GetRenderCount();
  const TRect whole{0, 0, view_->GetClientWidth(), view_->GetClientHeight()};
  view_->InvalidateRect(TRect{0, 0, 10, 10});
  view_->TLKView::Update();
  EXPECT_EQ(view_->GetRenderCount(), before) << "a clean buffer is only copied";
  EXPECT_EQ(renders, 0);
  EXPECT_EQ(canvases, 1);
  EXPECT_EQ(canvasRect, whole);

  view_->UpdateRect(TRect{0, 0, 10, 10});
  view_->TLKView::Update();
  EXPECT_EQ(view_->GetRenderCount(), before + 1);
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(canvases, 2);

  view_->LockPaint();
  view_->UpdateRect(TRect{0, 0, 10, 10});
  view_->TLKView::Update();
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(canvases, 2);
  view_->NPUnLockPaint();
  view_->OnDrawBackBuffer = nullptr;
  view_->OnDrawCanvas = nullptr;
}

// A clip rectangle whose right or bottom edge is 0 (none set by a paint
// message) paints the whole client area.
TEST(ViewPaintSteps, AClipWithoutARightOrBottomEdgePaintsEverything) {
  QWidget form;
  TStepsView view;
  Show(form, view, 200, 150);
  const Integer cw = view.GetClientWidth(), ch = view.GetClientHeight();
  for (const TRect clip : {TRect{0, 0, 0, 50}, TRect{0, 0, 60, 0}, TRect{0, 0, 0, 0}}) {
    Paint(view.GetLKBitmap(), 400, 300, clRed);
    view.Update();
    view.PaintNow();
    ASSERT_EQ(SurfaceAt(&view, cw - 1, ch - 1), kRedRGB);
    Paint(view.GetLKBitmap(), 400, 300, clLime);
    view.MarkBackBufferDirty();
    view.GetCanvas()->SetClipRect(clip);
    view.Paint();
    view.GetCanvas()->ResetClipRect();
    EXPECT_EQ(SurfaceAt(&view, cw - 1, ch - 1), kGreenRGB) << clip.Right << " x " << clip.Bottom;
    EXPECT_EQ(SurfaceAt(&view, 0, 0), kGreenRGB) << clip.Right << " x " << clip.Bottom;
  }
}

// PaintRect renders nothing without a window or without a client area on
// either axis; a client area one pixel wide or high is rendered and has a
// back buffer.
TEST(ViewPaintSteps, PaintRectNeedsAWindowAndAClientAreaOnBothAxes) {
  TLumerakView alone;
  alone.SetBounds(0, 0, 100, 100);
  Paint(alone.GetLKBitmap(), 50, 50, clRed);
  alone.MarkBackBufferDirty();
  alone.PaintRect(TRect{0, 0, 50, 50});
  EXPECT_EQ(alone.GetRenderCount(), 0);

  QWidget form;
  TLumerakView view;
  Show(form, view, 200, 200);
  const Integer borderW = view.GetWidth() - view.GetClientWidth();
  const Integer borderH = view.GetHeight() - view.GetClientHeight();
  struct Row {
    Integer w, h;
    bool rendered;
  };
  for (const Row& r : {Row{0, 40, false}, Row{40, 0, false}, Row{1, 40, true}, Row{40, 1, true}}) {
    view.SetBounds(0, 0, r.w + borderW, r.h + borderH);
    ASSERT_EQ(view.GetClientWidth(), r.w);
    ASSERT_EQ(view.GetClientHeight(), r.h);
    Paint(view.GetLKBitmap(), 30, 30, clRed);
    view.Update();
    view.MarkBackBufferDirty();
    const Integer renders = view.GetRenderCount();
    view.PaintRect(TRect{0, 0, 40, 40});
    EXPECT_EQ(view.GetRenderCount(), renders + (r.rendered ? 1 : 0)) << r.w << " x " << r.h;
    if (r.rendered) {
      ASSERT_NE(view.GetBackBuffer(), nullptr) << r.w << " x " << r.h;
      EXPECT_EQ(view.GetBackBuffer()->GetWidth(), r.w);
    }
  }
}

// A back buffer that no longer has the client's size is made again at that
// size and rendered before it is copied.
TEST_F(ViewTest, ABackBufferOfAnotherSizeIsMadeAgainAndRendered) {
  ClientSize(120, 90);
  Paint(view_->GetLKBitmap(), 300, 200, clRed);
  view_->Update();
  view_->PaintNow();
  ASSERT_FALSE(view_->GetBackBufferDirty());
  view_->GetBackBufferLK()->Allocate(10, 10, lk24RGB);
  view_->GetBackBufferLK()->Fill(0);
  view_->PaintRect(TRect{0, 0, 120, 90});
  EXPECT_EQ(view_->GetBackBufferLK()->GetWidth(), 120);
  EXPECT_EQ(view_->GetBackBufferLK()->GetHeight(), 90);
  EXPECT_EQ(Back(119, 89), kRedRGB);
  EXPECT_EQ(Screen(119, 89), kRedRGB);
}

// DrawTo copies every row and column of the picture area, also in a client
// higher than wide and for a picture one pixel wide.
TEST_F(ViewTest, DrawToCopiesEveryRowAndColumnOfThePictureArea) {
  struct Row {
    Integer clientW, clientH, w, h;
  };
  for (const Row& r : {Row{200, 400, 60, 380}, Row{420, 320, 1, 300}}) {
    ClientSize(r.clientW, r.clientH);
    Load(r.w, r.h);
    view_->PaintNow();
    ASSERT_EQ(view_->GetGeometry().DW, r.w);
    ASSERT_EQ(view_->GetGeometry().DH, r.h);
    TBitmap out;
    out.SetPixelFormat(pf24bit);
    out.SetSize(r.w, r.h);
    view_->DrawTo(out.GetCanvas());
    for (const TPoint p : {TPoint{0, 0}, TPoint{r.w - 1, r.h - 1}, TPoint{0, r.h - 1}, TPoint{r.w / 2, r.h / 2}}) {
      const Byte* px = out.ScanLine(p.Y) + p.X * 3;
      EXPECT_EQ((TRGB{px[0], px[1], px[2]}), (TRGB{Byte(p.X), Byte(p.Y), Byte(p.X + p.Y)}))
          << r.w << " x " << r.h << " at " << p.X << "," << p.Y;
    }
  }
}

// The version text is written in Arial, black on white at 13 pixels,
// whatever a handler left the canvas's font and brush at.
TEST_F(ViewTest, TheVersionTextKeepsItsOwnFontAndBrush) {
  ClientSize(400, 200);
  Load(400, 200);
  view_->OnDrawCanvas = [](TObject*, TCanvas* C, TRect R) {
    C->GetBrush()->SetStyle(bsSolid);
    C->GetBrush()->SetColor(clLime);
    C->FillRect(R);
    C->GetFont()->SetName("Courier New");
    C->GetFont()->SetColor(clRed);
    C->GetFont()->SetHeight(40);
  };
  view_->SetDrawVersion(true);
  view_->PaintNow();
  EXPECT_EQ(view_->GetCanvas()->GetFont()->GetName(), String("Arial"));
  EXPECT_EQ(view_->GetCanvas()->GetFont()->GetHeight(), 13);
  // Above the text the handler's green is left.
  EXPECT_EQ(Screen(398, 200 - 25), kGreenRGB);
  // The text's box: grey levels only, white among them, no green or red.
  Integer white = 0;
  for (Integer y = 200 - 12; y < 200; ++y)
    for (Integer x = 400 - 60; x < 400; ++x) {
      const TRGB c = Screen(x, y);
      ASSERT_TRUE(c.r == c.g && c.g == c.b) << x << "," << y << " " << c;
      if (c.r == 255) ++white;
    }
  EXPECT_GT(white, 0);
  view_->SetDrawVersion(false);
  view_->OnDrawCanvas = nullptr;
}

// With LayersSync on, a render takes the layers as they are at the paint:
// a layer that grew after the last Update (UpdateRect asks only for
// pixels) makes the others grow with it before they are drawn.
TEST_F(ViewTest, ARenderSynchronisesLayersThatChangedSinceTheUpdate) {
  ClientSize(200, 150);
  Load(20, 20);
  view_->SetLayersSync(true);
  TLKLayer* l = view_->GetLayer(view_->LayersAdd());
  view_->PaintNow();
  l->Bitmap->Allocate(50, 36, lk24RGB);
  l->Bitmap->Fill(0);
  view_->UpdateRect(TRect{0, 0, 200, 150});
  view_->TLKView::Update();
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetWidth(), 50);
  EXPECT_EQ(view_->GetLayer(0)->Bitmap->GetHeight(), 36);
  view_->SetLayersSync(false);
}

}  // namespace paint_steps_test
