// Update, zoom, fit and coordinate conversion of the single-image view.
#include <algorithm>
#include <cmath>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "views/lumerakview.h"
#include "platform/testhooks.h"

// Without a parent window the view reports a fixed 50-pixel client width, so aspect ratios, fits
// and zooms still get a nonzero area to work with.
Integer TLumerakView::GetClientWidth() { return HasParentWindow() ? TLKView::GetClientWidth() : 50; }
Integer TLumerakView::GetClientHeight() { return HasParentWindow() ? TLKView::GetClientHeight() : 50; }

// Updates are blocked while the lock count is positive, while designing without a parent window,
// and in any component state other than none, designing alone or free-notification alone.
bool TLumerakView::UpdateBlocked() const {
  if (FUpdateLock > 0) return true;
  const TComponentState state = GetComponentState();
  if (state == TComponentState{csDesigning} && !HasParentWindow()) return true;
  // Nothing happens while loading, reading or destroying.
  return !(state == TComponentState{} || state == TComponentState{csDesigning} ||
           state == TComponentState{csFreeNotification});
}

void TLumerakView::Update() {
  TestHooks::WidgetCall("TLumerakView::Update");
  if (UpdateBlocked()) return;
  // While an attached component's worker loads into the pictures or saves
  // from them, they are not read (a class-library picture rebuilds its row
  // table even when asked its size) nor resized to the other layers: the
  // update is made when the workers have finished.
  if (PartnersBusy()) {
    // The skipped update is recorded as owed, so it can be made once the workers finish.
    FUpdateOwed = true;
    return;
  }
  FUpdateOwed = false;
  // The outer flag is saved so that the nested call below restores it rather than clearing it.
  const bool wasInside = FInsideUpdate;
  FInsideUpdate = true;
  // The selection is dropped only at the end, after the flag is restored and outside the try,
  // because DeSelect may work on a partly updated view otherwise.
  bool dropSelection = false;
  try {
    DoLayersSync();
    FGeo.CW = GetClientWidth();
    FGeo.CH = GetClientHeight();
    FGeo.W = GetWidth();
    FGeo.H = GetHeight();

    // Automatic fit.
    if ((FAutoStretch || FAutoShrink || FAutoFit) && FGeo.BmpW != 0 && FGeo.BmpH != 0) {
      Integer ex, ey;
      // Example of the default edge: an outer width of 210 with a client width of 200 gives ex = 5
      // on each side.
      if (FBackgroundStyle == lkbsCropped) {
        ex = gEdgeX;
        ey = gEdgeY;
      } else if (FBackgroundStyle == lkbsCropShadow) {
        ex = ey = 5;
      } else {
        ex = (FGeo.W - FGeo.CW) / 2;
        ey = (FGeo.H - FGeo.CH) / 2;
      }
      double z = 100;
      // A 1x1 picture keeps 100 %, and the zoom is never let below 1 %.
      if (FGeo.BmpW >= 2 || FGeo.BmpH >= 2)
        z = GetOptimalZoom(FGeo.BmpW, FGeo.BmpH, FGeo.CW - 2 * ex, FGeo.CH - 2 * ey, FAutoStretch || FAutoFit,
                           FAutoShrink || FAutoFit);
      if (z < 1) z = 1;
      FGeo.SetZoomXFactors(z);
      FGeo.SetZoomYFactors(z);
      FGeo.UpdateLimits(Designing());
      CalcPaintCoords();
      CreateCoordConvLUT();
      ViewChange(1);
      // The countdowns are cleared so that an automatic fit shows the filtered picture and outline
      // at once.
      FFilterCountdown = 0;
      FOutlineCountdown = 0;
    }

    // The picture changed size: the selection mask and the alpha channel
    // follow it. A selection drawn on the old picture (a crop to it, a new
    // picture loaded) would be an outline off the new one: it goes. One
    // already placed on the new picture (carried over to another layer)
    // has its mask at the new size and stays.
    if (FCurrent->GetWidth() != FLastWidth || FCurrent->GetHeight() != FLastHeight) {
      FLastWidth = FCurrent->GetWidth();
      FLastHeight = FCurrent->GetHeight();
      if (FMask->GetWidth() != FLastWidth || FMask->GetHeight() != FLastHeight) {
        const TLKAnimPolygon* outline = GetSelectionOutline();
        dropSelection = FSelected || (outline != nullptr && !outline->Points.empty());
        // A picture of zero width or height frees the mask; otherwise the mask keeps its bit
        // depth, with at least 1 bit per pixel.
        if (FLastWidth > 0 && FLastHeight > 0)
          FMask->AllocateBits(FLastWidth, FLastHeight, std::max(FMask->GetBitsPerPixel(), 1));
        else
          FMask->FreeBits();
      }
      if (FCurrent->GetHasAlphaChannel()) {
        TLKBitmap* alpha = FCurrent->GetAlphaChannel();
        if (alpha->GetWidth() != FLastWidth || alpha->GetHeight() != FLastHeight) {
          // An alpha channel of the wrong size is reallocated as 8-bit grey and filled with 255,
          // so its old content is lost.
          alpha->Allocate(FLastWidth, FLastHeight, lk8g);
          alpha->Fill(255);
        }
      }
    }

    if (!Designing()) {
      const Integer cw = GetClientWidth(), ch = GetClientHeight();
      // The client size is remembered before SetupScrollBars so that a change caused by a scroll
      // bar appearing or going can be detected.
      FRememberedCW = cw;
      FRememberedCH = ch;
      FGeo.CW = cw;
      FGeo.CH = ch;
      Integer maxX, maxY;
      FGeo.GetMaxViewXY(maxX, maxY);
      bool lowered = false;
      // The view offset is clamped to the new maximum, and ViewChange is reported only when a
      // clamp actually happened.
      if (FGeo.ViewX > maxX) {
        FGeo.ViewX = maxX;
        lowered = true;
      }
      if (FGeo.ViewY > maxY) {
        FGeo.ViewY = maxY;
        lowered = true;
      }
      if (lowered) ViewChange(0);
      try {
        SetupScrollBars(maxX, maxY);
      } catch (...) {
      }
      // A scroll bar appeared or went: lay out again once for the new size.
      if ((GetClientWidth() != FRememberedCW || GetClientHeight() != FRememberedCH) && !FUpdateReentry) {
        // FUpdateReentry limits this to one nested Update; it is cleared on an exception before
        // rethrowing, so later updates are not blocked.
        FUpdateReentry = true;
        try {
          Update();
        } catch (...) {
          FUpdateReentry = false;
          throw;
        }
        FUpdateReentry = false;
      }
      // The client size is read again because the nested Update may have changed it.
      FGeo.CW = GetClientWidth();
      FGeo.CH = GetClientHeight();
    }
    UpdateLimits();
    // Repaint is only invalidated with a parent window and FNoPaintUpdate off, but the back buffer
    // is marked dirty either way.
    FBackBufferDirty = true;
    FFullRepaint = true;
    if (HasParentWindow() && !FNoPaintUpdate) Invalidate();
  } catch (...) {
    FInsideUpdate = wasInside;
    throw;
  }
  FInsideUpdate = wasInside;
  if (dropSelection) DeSelect();
}

void TLumerakView::UpdateLimits() { FGeo.UpdateLimits(Designing()); }
void TLumerakView::CalcPaintCoords() { FGeo.CalcPaintCoords(); }
// Conversion tables are built for the current picture's size.
void TLumerakView::CreateCoordConvLUT() { FGeo.CreateCoordConvLUT(FCurrent->GetWidth(), FCurrent->GetHeight()); }

// ---------------------------------------------------------------------------
// Zoom
// ---------------------------------------------------------------------------

void TLumerakView::DelayFilterAfterChange(bool AnyAxisNot100) {
  // The filter delay is only started when it is enabled, a filter is set and a changed axis is at
  // a zoom other than 100 %; the outline delay of 2 always starts.
  if (FDelayZoomFilter && FZoomFilter != rfNone && AnyAxisNot100) FFilterCountdown = 4;
  FOutlineCountdown = 2;
}

void TLumerakView::ZoomAndPaint(double Zoom, bool DoX, bool DoY) {
  // The test reads the zoom before it changes.
  DelayFilterAfterChange((DoX && FGeo.ZoomX != 100) || (DoY && FGeo.ZoomY != 100));
  LockPaint();
  if (DoX && DoY)
    SetZoomNoUpdate(Zoom);
  else if (DoX)
    SetZoomXNoUpdate(Zoom);
  else
    SetZoomYNoUpdate(Zoom);
  // Twice: the first pass may show or hide scroll bars.
  Update();
  Update();
  CalcPaintCoords();
  CreateCoordConvLUT();
  // Painting is unlocked without a repaint, then painted once explicitly.
  NPUnLockPaint();
  Paint();
  ViewChange(1);
}

void TLumerakView::SetZoom(double Zoom) {
  // A NaN, zero or negative zoom fails the > 0 test and is ignored, as is a zoom equal to both
  // current axes.
  if (!(Zoom > 0) || (Zoom == FGeo.ZoomX && Zoom == FGeo.ZoomY)) return;
  ZoomAndPaint(Zoom, true, true);
}

void TLumerakView::SetZoomX(double Zoom) {
  if (!(Zoom > 0) || Zoom == FGeo.ZoomX) return;
  ZoomAndPaint(Zoom, true, false);
}

void TLumerakView::SetZoomY(double Zoom) {
  if (!(Zoom > 0) || Zoom == FGeo.ZoomY) return;
  ZoomAndPaint(Zoom, false, true);
}

// The client size is refreshed first, since the centre that is kept is taken from it.
void TLumerakView::SetZoomNoUpdate(double Zoom) {
  FGeo.CW = GetClientWidth();
  FGeo.CH = GetClientHeight();
  FGeo.ZoomKeepingCentre(Zoom, true, true);
}

void TLumerakView::SetZoomXNoUpdate(double Zoom) {
  FGeo.CW = GetClientWidth();
  FGeo.CH = GetClientHeight();
  FGeo.ZoomKeepingCentre(Zoom, true, false);
}

void TLumerakView::SetZoomYNoUpdate(double Zoom) {
  FGeo.CW = GetClientWidth();
  FGeo.CH = GetClientHeight();
  FGeo.ZoomKeepingCentre(Zoom, false, true);
}

void TLumerakView::ZoomAt(Integer X, Integer Y, double Zoom, bool Center) {
  LockPaint();
  // The picture point under the screen point is taken before the zoom changes.
  const Integer bx = XScr2Bmp(X), by = YScr2Bmp(Y);
  SetZoom(Zoom);
  // Only the horizontal zoom is used for both axes.
  const double z = FGeo.ZoomX / 100;
  const Integer cw = GetClientWidth(), ch = GetClientHeight();
  // Centred example: bx = 100 at 200 % with cw = 400 gives ViewX = 200 - 200 = 0. Otherwise, bx =
  // 50, z = 2 and X = 30 give ViewX = 100 - 30 + 2 = 72.
  if (Center)
    SetViewXY(LKTruncClamp(bx * z - cw / 2), LKTruncClamp(by * z - ch / 2));
  else
    SetViewXY(LKTruncClamp(bx * z - X + z), LKTruncClamp(by * z - Y + z));
  UnLockPaint();
  CalcPaintCoords();
  CreateCoordConvLUT();
  ViewChange(1);
}

double TLumerakView::GetIdealZoom() {
  if (Geo().BmpW == 0 || FGeo.BmpH == 0) return 100;
  // The whole outer size is fitted, not the client area. Example: a 400x300 picture in a 200x300
  // view gives min(100, 50) = 50 %.
  return std::min(GetHeight() / (FGeo.BmpH / 100.0), GetWidth() / (FGeo.BmpW / 100.0));
}

Integer TLumerakView::GetIdealComponentWidth() {
  // The width at the current zoom, plus 1, plus the outer-to-client difference when horizontal
  // scroll bars are enabled.
  Integer w = LKTruncClamp(Geo().BmpW / 100.0 * FGeo.ZoomX) + 1;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) w += GetWidth() - GetClientWidth();
  return w;
}

Integer TLumerakView::GetIdealComponentHeight() {
  Integer h = LKTruncClamp(Geo().BmpH / 100.0 * FGeo.ZoomY) + 1;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) h += GetHeight() - GetClientHeight();
  return h;
}

void TLumerakView::GetRenderRectangles(Integer& DstX, Integer& DstY, Integer& DstW, Integer& DstH, Integer& SrcX,
                                       Integer& SrcY, Integer& SrcW, Integer& SrcH) {
  // The layers are synced and the coordinates recomputed so that the rectangles returned match the
  // current layout.
  DoLayersSync();
  CalcPaintCoords();
  CreateCoordConvLUT();
  DstX = FGeo.OffX;
  DstY = FGeo.OffY;
  DstW = FGeo.DW;
  DstH = FGeo.DH;
  SrcX = FGeo.SX0;
  SrcY = FGeo.SY0;
  SrcW = FGeo.SW;
  SrcH = FGeo.SH;
}

// ---------------------------------------------------------------------------
// Fit
// ---------------------------------------------------------------------------

void TLumerakView::CalcEdges(Integer& EX, Integer& EY, bool UseBorderX, bool UseBorderY) {
  // The sizes are refreshed in FGeo before LKCalcEdges reads them.
  FGeo.W = GetWidth();
  FGeo.H = GetHeight();
  FGeo.CW = GetClientWidth();
  FGeo.CH = GetClientHeight();
  TLKFitEdges e;
  e.Cropped = FBackgroundStyle == lkbsCropped;
  e.CropShadow = FBackgroundStyle == lkbsCropShadow;
  e.BorderNone = GetBorderStyle() == bsNone;
  e.Ctl3D = GetCtl3D();
  LKCalcEdges(FGeo, e, gEdgeX, gEdgeY, gBorderX, gBorderY, UseBorderX, UseBorderY, EX, EY);
}

void TLumerakView::GetFitValueXY(double& FX, double& FY) {
  Geo();
  Integer ex, ey;
  CalcEdges(ex, ey, true, true);
  // An empty layout fits at 100 %.
  FX = FGeo.BmpW != 0 ? (GetWidth() - 2.0 * ex) / (FGeo.BmpW / 100.0) : 100;
  FY = FGeo.BmpH != 0 ? (GetHeight() - 2.0 * ey) / (FGeo.BmpH / 100.0) : 100;
}

double TLumerakView::GetFitValue() {
  double fx, fy;
  GetFitValueXY(fx, fy);
  // The smaller factor keeps the whole picture visible on both axes.
  return std::min(fx, fy);
}

void TLumerakView::Fit() {
  DoLayersSync();
  if (FGeo.BmpW == 0 || FGeo.BmpH == 0) return;
  HideHorizScrollBar();
  HideVertScrollBar();
  SetZoom(GetFitValue());
}

void TLumerakView::Stretch() {
  DoLayersSync();
  if (FGeo.BmpW == 0 || FGeo.BmpH == 0) return;
  // The scroll bars are hidden again afterwards because the zoom updates set them up anew.
  HideHorizScrollBar();
  HideVertScrollBar();
  double fx, fy;
  GetFitValueXY(fx, fy);
  LockPaint();
  SetZoomX(fx);
  SetZoomY(fy);
  UnLockPaint();
  HideHorizScrollBar();
  HideVertScrollBar();
}

void TLumerakView::FitToWidth() {
  Integer ex, ey;
  CalcEdges(ex, ey, false, true);
  DoLayersSync();
  if (FGeo.BmpW == 0 || FGeo.BmpH == 0) return;
  LockPaint();
  // The first zoom uses the outer width minus the edges; the second uses the client width left
  // after that layout, and it wins when the two differ.
  SetZoom((GetWidth() - 2.0 * ex) / (FGeo.BmpW / 100.0));
  SetZoom(GetClientWidth() / (FGeo.BmpW / 100.0));
  UnLockPaint();
}

void TLumerakView::FitToHeight() {
  Integer ex, ey;
  CalcEdges(ex, ey, true, false);
  DoLayersSync();
  if (FGeo.BmpW == 0 || FGeo.BmpH == 0) return;
  LockPaint();
  SetZoom((GetHeight() - 2.0 * ey) / (FGeo.BmpH / 100.0));
  SetZoom(GetClientHeight() / (FGeo.BmpH / 100.0));
  UnLockPaint();
}

// The zoom returned is the view's own fit value; the sizes passed in only pick the limiting axis
// and decide whether that fit applies. Example: an 800x300 picture in 400x400 is limited by width
// (2 > 0.75) and gets the fit only if CanShrink, otherwise 100.
double TLumerakView::GetOptimalZoom(Integer BmpW, Integer BmpH, Integer AvailW, Integer AvailH, bool CanStretch,
                                    bool CanShrink) {
  if (BmpW == 0 || BmpH == 0 || AvailW == 0 || AvailH == 0) return 100;
  const double fit = GetFitValue();
  if (!std::isfinite(fit)) return 100;
  const bool widthLimits = static_cast<double>(BmpW) / AvailW > static_cast<double>(BmpH) / AvailH;
  const Integer avail = widthLimits ? AvailW : AvailH, size = widthLimits ? BmpW : BmpH;
  if ((avail < size && CanShrink) || (avail >= size && CanStretch)) return fit;
  return 100;
}
