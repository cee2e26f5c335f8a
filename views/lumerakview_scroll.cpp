// View origin, scroll bars, scroll commands and the mouse wheel of the
// single-image view.
#include <algorithm>
#include <cmath>

#include "core/lkbitmap.h"
#include "views/lumerakview.h"

namespace {

// ssBoth passes both this test and HasVertical, so a view set to both bars sets up and moves each
// of them.
bool HasHorizontal(TScrollStyle S) { return S == ssHorizontal || S == ssBoth; }
bool HasVertical(TScrollStyle S) { return S == ssVertical || S == ssBoth; }

// The bars span 0..65535 whatever the picture size; the scale is zoomed
// pixels per bar unit.
constexpr Integer kBarUnits = 65536;

}  // namespace

// Geo() runs first, and the current client and outer sizes are then copied into FGeo. This way
// FGeo's maxima always follow the window as it is now, not as it was at the last layout.
void TLumerakView::GetMaxViewXY(Integer& MaxX, Integer& MaxY) {
  Geo();
  FGeo.CW = GetClientWidth();
  FGeo.CH = GetClientHeight();
  FGeo.W = GetWidth();
  FGeo.H = GetHeight();
  FGeo.GetMaxViewXY(MaxX, MaxY);
}

// A positive maximum on either axis means the origin can move that way. A maximum of zero or less
// on both axes means the whole picture fits and no bar is needed.
bool TLumerakView::RequiresScrollBars() {
  Integer mx, my;
  GetMaxViewXY(mx, my);
  return mx > 0 || my > 0;
}

// Each requested axis is clamped to 0..maximum; an axis not requested keeps its origin. For
// example, with maxX 300, X = -20 gives 0 and X = 500 gives 300. If neither origin changes,
// nothing is painted or fired.
void TLumerakView::MoveView(Integer X, Integer Y, bool DoX, bool DoY) {
  Integer maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  const Integer nx = DoX ? (X > maxX ? maxX : std::max(X, 0)) : FGeo.ViewX;
  const Integer ny = DoY ? (Y > maxY ? maxY : std::max(Y, 0)) : FGeo.ViewY;
  if (nx == FGeo.ViewX && ny == FGeo.ViewY) return;
  FGeo.ViewX = nx;
  FGeo.ViewY = ny;
  // Passes true only when either axis is zoomed away from 100 percent.
  DelayFilterAfterChange(FGeo.ZoomX != 100 || FGeo.ZoomY != 100);
  // Painted now, not at the next paint message.
  FBackBufferDirty = true;
  FFullRepaint = true;
  // The view is painted at once, then listeners and the navigator are told. Only then does the bar
  // thumb follow, and only on a moved axis with a bar in the style. The position is the origin
  // divided by the scale from SetupScrollBar: ViewX 1000 with FHScale 0.5 gives 2000.
  Paint();
  ViewChange(0);
  if (DoX && HasHorizontal(FScrollBars)) SetScrollPos(SB_HORZ, LKTruncClamp(FGeo.ViewX / FHScale), true);
  if (DoY && HasVertical(FScrollBars)) SetScrollPos(SB_VERT, LKTruncClamp(FGeo.ViewY / FVScale), true);
}

// This cheap equality test avoids computing the maxima in MoveView. A target out of range still
// goes on to be clamped there.
void TLumerakView::SetViewXY(Integer X, Integer Y) {
  if (X == FGeo.ViewX && Y == FGeo.ViewY) return;
  MoveView(X, Y, true, true);
}

void TLumerakView::SetViewX(Integer X) {
  if (X == FGeo.ViewX) return;
  // The 0 for Y is ignored because DoY is false.
  MoveView(X, 0, true, false);
}

void TLumerakView::SetViewY(Integer Y) {
  if (Y == FGeo.ViewY) return;
  MoveView(0, Y, false, true);
}

void TLumerakView::CenterImage() {
  // The zoomed picture against the client area, at every zoom.
  UpdateLimits();
  // UpdateLimits runs first so that ZW and ZH match the current zoom. For example, ZW 1000 in a
  // 600-wide client gives 200. A picture smaller than the client gives a negative origin, which
  // MoveView clamps to 0.
  SetViewXY((FGeo.ZW - GetClientWidth()) / 2, (FGeo.ZH - GetClientHeight()) / 2);
}

void TLumerakView::DoHorizScroll(TLKScrollCommand Command, Integer Pos) {
  Integer maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  // LKScrollTarget turns the command, thumb position, current origin, maximum, zoom factor and
  // line and page steps into a new origin. SetViewX then clamps it and skips a move that changes
  // nothing.
  SetViewX(LKScrollTarget(Command, Pos, FGeo.ViewX, maxX, FGeo.zx, GetClientWidth(), HScrollBarParams.LineScrollStep,
                          HScrollBarParams.PageScrollStep));
}

void TLumerakView::DoVertScroll(TLKScrollCommand Command, Integer Pos) {
  Integer maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  SetViewY(LKScrollTarget(Command, Pos, FGeo.ViewY, maxY, FGeo.zy, GetClientHeight(), VScrollBarParams.LineScrollStep,
                          VScrollBarParams.PageScrollStep));
}

// The wheel does nothing while the picture is auto-fitted. A positive delta gives dir -1, which
// moves towards the origin or zooms out; InvertDirection swaps this.
void TLumerakView::DoMouseWheelScroll(Integer Delta, Integer X, Integer Y, bool Horizontal) {
  const TLKMouseWheelParams& p = MouseWheelParams;
  if (p.Action == lkmwNone || FAutoFit) return;
  Integer dir = Delta > 0 ? -1 : 1;
  if (p.InvertDirection) dir = -dir;
  if (p.Action == lkmwVScroll) {
    Integer maxX, maxY;
    GetMaxViewXY(maxX, maxY);
    // The wheel scrolls horizontally when the caller asks for it, or when only the horizontal axis
    // can move.
    const bool horz = Horizontal || (maxX > 0 && maxY == 0);
    Integer step;
    // In absolute mode the step is Value zoomed pixels of one picture pixel, at least 1: Value 3
    // at factor 2.5 gives 3 × 2 = 6. Otherwise it is Value percent of the client size: 10 percent
    // of 800 gives 80.
    if (p.Variation == lkmwAbsolute)
      step = p.Value * std::max(LKTruncClamp(horz ? FGeo.zx : FGeo.zy), 1);
    else
      step = std::max(LKRoundEven((horz ? GetClientWidth() : GetClientHeight()) * p.Value / 100.0), 1);
    if (horz)
      SetViewX(FGeo.ViewX + dir * step);
    else
      SetViewY(FGeo.ViewY + dir * step);
    return;
  }
  // Only ZoomX is read. In absolute mode the zoom moves by Value; otherwise it moves by Value
  // percent of itself, at least 1. For example, 10 percent at 200 gives 220 or 180. The zoom
  // handlers can change z before it is applied, either at the centre or at the mouse point.
  const double zoom = FGeo.ZoomX;
  double z = p.Variation == lkmwAbsolute ? zoom + dir * p.Value
                                         : zoom + dir * std::max(LKRoundEven(p.Value * zoom / 100), 1);
  if (z > zoom) DoZoomIn(z);
  if (z < zoom) DoZoomOut(z);
  if (p.ZoomPosition == lkmwCenter)
    SetZoom(z);
  else
    ZoomAt(X, Y, z, false);
}

void TLumerakView::DoZoomIn(double& NewZoom) {
  // NewZoom is passed by reference, so the handler can change the zoom. The handler sees the
  // user's selection base.
  if (OnZoomIn) FireWithUserBase([&] { OnZoomIn(this, NewZoom); });
}

void TLumerakView::DoZoomOut(double& NewZoom) {
  if (OnZoomOut) FireWithUserBase([&] { OnZoomOut(this, NewZoom); });
}

// ---------------------------------------------------------------------------
// Scroll bars
// ---------------------------------------------------------------------------

void TLumerakView::SetScrollBars(TScrollStyle Value) {
  // Bars left out of the new style are hidden at once; Update then lays out the view with the new
  // style.
  FScrollBars = Value;
  if (!HasVertical(Value)) ShowScrollBar(SB_VERT, false);
  if (!HasHorizontal(Value)) ShowScrollBar(SB_HORZ, false);
  Update();
}

void TLumerakView::SetScrollBarsAlwaysVisible(bool Value) {
  FScrollBarsAlwaysVisible = Value;
  Update();
}

void TLumerakView::SetFlatScrollBars(bool Value) {
  // Turning flat bars on hides both bars until the next Update shows what
  // is needed.
  if (Value == FFlatScrollBars) return;
  FFlatScrollBars = Value;
  // Turning flat bars off uninitializes them; turning them on sets the full 0..65535 range on both
  // bars before InitializeFlatSB.
  if (!Value) UninitializeFlatSB();
  if (Value) {
    SetScrollRange(SB_HORZ, 0, kBarUnits - 1, false);
    SetScrollRange(SB_VERT, 0, kBarUnits - 1, false);
    InitializeFlatSB();
    ShowScrollBar(SB_HORZ, false);
    ShowScrollBar(SB_VERT, false);
  }
}

// FHBarShown makes repeated hides cost nothing; SetupScrollBar sets it back to true.
void TLumerakView::HideHorizScrollBar() {
  if (!FHBarShown) return;
  FHBarShown = false;
  ShowScrollBar(SB_HORZ, false);
}

void TLumerakView::HideVertScrollBar() {
  if (!FVBarShown) return;
  FVBarShown = false;
  ShowScrollBar(SB_VERT, false);
}

// The scale is in zoomed pixels per bar unit. Client 800 with Max 1200 gives 2000/65536 ≈ 0.0305,
// a page of 26214 units, and position 19660 for origin 600.
void TLumerakView::SetupScrollBar(Integer Bar, Integer Max, Integer Client, Integer Origin, double& Scale,
                                  bool& Shown) {
  if (Max > 0) {
    Shown = true;
    Scale = (static_cast<double>(Client) + Max) / kBarUnits;
    SetScrollRange(Bar, 0, kBarUnits - 1, false);
    SetScrollPage(Bar, LKTruncClamp(Client / Scale), true);
    SetScrollPos(Bar, LKTruncClamp(Origin / Scale), false);
    EnableScrollBar(Bar, true);
    ShowScrollBar(Bar, true);
  } else if (FScrollBarsAlwaysVisible) {
    Shown = true;
    EnableScrollBar(Bar, false);
    ShowScrollBar(Bar, true);
  } else if (Bar == SB_HORZ) {
    HideHorizScrollBar();
  } else {
    HideVertScrollBar();
  }
}

// Without a parent window there is nothing to set up.
void TLumerakView::SetupScrollBars(Integer MaxX, Integer MaxY) {
  if (!HasParentWindow()) return;
  // Both bars with the maxima and client size of the clamping step before:
  // Update lays out again when the bars changed the client size.
  const Integer cw = FRememberedCW, ch = FRememberedCH;
  if (HasHorizontal(FScrollBars)) SetupScrollBar(SB_HORZ, MaxX, cw, FGeo.ViewX, FHScale, FHBarShown);
  if (HasVertical(FScrollBars)) SetupScrollBar(SB_VERT, MaxY, ch, FGeo.ViewY, FVScale, FVBarShown);
}

// The handler is called with the Change code first. Then the navigator's selection is moved to
// match the newly visible part of the picture.
void TLumerakView::ViewChange(Integer Change) {
  if (OnViewChange) OnViewChange(this, Change);
  if (FNavigator != nullptr) SetNavigatorRect();
}
