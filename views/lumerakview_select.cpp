// The selection of the single-image view: the outline (the first animated
// polygon) and the mask, the shape operations that build them, moving and
// resizing, and the polygon list with its outline timer.
#include <algorithm>
#include <cmath>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "core/lkmath.h"
#include "platform/threads.h"
#include "processing/lkmagicwand.h"
#include "views/lumerakview.h"

namespace {

// Default interval of the outline timer in milliseconds. It is also the lower limit of the
// interval that AniPolyFunc adapts when FDelayTimer is negative.
constexpr Integer kTimerInterval = 210;

Integer Clamp(Integer V, Integer Lo, Integer Hi) { return std::max(Lo, std::min(V, Hi)); }

Integer RoundEven(double V) { return static_cast<Integer>(std::nearbyint(V)); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and helpers
// ---------------------------------------------------------------------------

void TLumerakView::InitSelection() {
  // OutlineClock times each mask outline drawing. The polygon created here is the selection
  // outline, and it stays hidden except at design time.
  OutlineClock = [] { return GetTickCount(); };
  AnimPolygonNew(FSelColor1, FSelColor2, true, true);
  if (!Designing()) GetSelectionOutline()->Shown = false;
}

// The timer is created on first use, disabled. AnimPolygonNew enables it when the first polygon
// exists.
TTimer* TLumerakView::GetOutlineTimer() {
  if (FTimer == nullptr) {
    FTimer = std::make_unique<TTimer>();
    FTimer->SetEnabled(false);
    FTimer->SetInterval(kTimerInterval);
    FTimer->SetOnTimer([this](TObject* Sender) { TimerEvent(Sender); });
  }
  return FTimer.get();
}

void TLumerakView::SetDelayTimer(Integer Value) {
  FDelayTimer = Value;
  // A positive value fixes the interval. Zero or a negative value leaves the interval as it is; a
  // negative value makes AniPolyFunc adapt the interval to the drawing time.
  if (Value > 0) GetOutlineTimer()->SetInterval(static_cast<Cardinal>(Value));
}

void TLumerakView::RepaintSelection() {
  // The back buffer is marked dirty and the view painted at once, so the old outline is gone
  // before a new one is drawn.
  FBackBufferDirty = true;
  FFullRepaint = true;
  Paint();
}

// A new shape: selected, and a break point after what an add keeps, or an
// empty outline.
void TLumerakView::StartShape(TLKSelOp Op) {
  // AnimPolygonAddBreak does not add a second break when the outline already ends in one.
  TLKAnimPolygon* o = GetSelectionOutline();
  FSelected = true;
  if (Op == lkspAdd && o->Count() > 0)
    AnimPolygonAddBreak(o);
  else
    AnimPolygonClear(o);  // repaints: the outline drawn before goes from the window
}

void TLumerakView::ConvPoint(Integer& X, Integer& Y) {
  // Only with a client-area base are screen coordinates turned into picture coordinates, through
  // the current layer. Without a layer the coordinates pass through unchanged.
  if (FSelectionBase != lksbClientArea) return;
  if (TLKLayer* layer = GetCurrentLayer()) {
    X = layer->ConvXScr2Bmp(X);
    Y = layer->ConvYScr2Bmp(Y);
  }
}

bool TLumerakView::OutlineIsRect() {
  TLKAnimPolygon* o = GetSelectionOutline();
  return _IsRectangle(o->Points.data(), o->Count());
}

TPoint* TLumerakView::GetPolySelArray() { return GetSelectionOutline()->Points.data(); }
Integer TLumerakView::GetPolySelCount() { return GetSelectionOutline()->Count(); }

TPoint TLumerakView::GetPolySel(Integer Index) {
  TLKAnimPolygon* o = GetSelectionOutline();
  // An index out of range gives (0,0), which cannot be told apart from a real point at the origin.
  if (Index < 0 || Index >= o->Count()) return TPoint{0, 0};
  return o->Points[static_cast<std::size_t>(Index)];
}

// During a drag the box comes from the outline, whose right and bottom are exclusive edges, hence
// the minus 1. Otherwise it comes from the mask's bounds.
Integer TLumerakView::GetSelX1() { return DragInProgress() ? GetSelectionOutline()->X1 : FMask->GetX1(); }
Integer TLumerakView::GetSelY1() { return DragInProgress() ? GetSelectionOutline()->Y1 : FMask->GetY1(); }
Integer TLumerakView::GetSelX2() { return DragInProgress() ? GetSelectionOutline()->X2 - 1 : FMask->GetX2(); }
Integer TLumerakView::GetSelY2() { return DragInProgress() ? GetSelectionOutline()->Y2 - 1 : FMask->GetY2(); }

bool TLumerakView::IsPointInsideSelection(Integer X, Integer Y) {
  // The point is tested against the mask only, so a drag still in progress is not seen.
  ConvPoint(X, Y);
  return FMask->IsPointInside(X, Y);
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

void TLumerakView::ForceSelectionBase() {
  // The calls nest: only the first forcing swaps and sets the client-area base, and later ones
  // only count. PutBackSelectionBase swaps back when the count returns to zero, and ignores calls
  // while the count is zero.
  if (FSelectionBaseForced++ > 0) return;
  SwapSelectionBase();
  FSelectionBase = lksbClientArea;
}

void TLumerakView::PutBackSelectionBase() {
  if (FSelectionBaseForced == 0 || --FSelectionBaseForced > 0) return;
  SwapSelectionBase();
}

void TLumerakView::FireWithUserBase(const std::function<void()>& Call) {
  // Outside the handlers the user's value is already in force (a wheel
  // zoom, a programmatic selection): a swap would hide it.
  if (FSelectionBaseForced == 0) {
    Call();
    return;
  }
  // While the base is forced, this swap puts the user's base in force for the handler. The forced
  // base comes back afterwards, also before an exception is rethrown.
  SwapSelectionBase();
  try {
    Call();
  } catch (...) {
    SwapSelectionBase();
    throw;
  }
  SwapSelectionBase();
}

void TLumerakView::DoBeforeSelectionChange() {
  if (OnBeforeSelectionChange) FireWithUserBase([&] { OnBeforeSelectionChange(this); });
}
void TLumerakView::DoSelectionChanging() {
  if (OnSelectionChanging) FireWithUserBase([&] { OnSelectionChanging(this); });
}
void TLumerakView::DoSelectionChange() {
  // Called directly, without FireWithUserBase, so the handler sees whatever base is in force.
  if (OnSelectionChange) OnSelectionChange(this);
}
void TLumerakView::DoMouseInSel() {
  if (OnMouseInSel) FireWithUserBase([&] { OnMouseInSel(this); });
}
void TLumerakView::DoMouseInResizingGrip(TLKGrip Grip) {
  if (OnMouseInResizingGrip) FireWithUserBase([&] { OnMouseInResizingGrip(this, Grip); });
}

// ---------------------------------------------------------------------------
// Making and changing the selection
// ---------------------------------------------------------------------------

void TLumerakView::DeSelect() {
  // The outline is hidden with a repaint only if something was selected. The outline, the mask,
  // every drawing and drag flag and both grips are cleared in all cases (-1 means no moving grip).
  if (FSelected) {
    FSelected = false;
    HideSelectionEx(true);
  }
  GetSelectionOutline()->Points.clear();
  FMask->Empty();
  FPolyDrawing = FLasso = FRectDrawing = FCircleDrawing = FRectMoved = false;
  FResizingGrip = lkNone;
  FMovingGrip = -1;
  RestoreCursor();
  Update();
}

void TLumerakView::Select(Integer X1, Integer Y1, Integer X2, Integer Y2, TLKSelOp Op) {
  // A selection is laid out over the picture a running load gives.
  FinishPartnerWork();
  // SelectEx lays out the outline. EndSelect then draws it into the mask, and an empty result
  // leaves nothing selected.
  SelectEx(X1, Y1, X2, Y2, Op, false, false);
  if (Op == lkspReplace) FMask->Empty();
  EndSelect();
  RepaintSelection();
}

void TLumerakView::SelectEx(Integer X1, Integer Y1, Integer X2, Integer Y2, TLKSelOp Op, bool Square,
                            bool KeepInside) {
  // A box with zero width or height is ignored before any conversion, so the test is made in the
  // caller's coordinates.
  if (X1 == X2 || Y1 == Y2) return;
  ConvPoint(X1, Y1);
  ConvPoint(X2, Y2);
  TLKAnimPolygon* o = GetSelectionOutline();
  const Integer W = GetLKBitmap()->GetWidth(), H = GetLKBitmap()->GetHeight();
  StartShape(Op);
  if (Op == lkspReplace) FMask->Empty();
  const double R = FAspectRatio;
  // With Square and a ratio of -1 the height equals the width. With a positive ratio the height is
  // the width times the ratio, and a bottom past the picture shortens the width instead. For
  // example, (0,0)-(100,?) at R 0.5 gives Y2 50; with H 40, X2 becomes round(39/0.5) = 78.
  if (Square && R == -1) {
    Y2 = Y1 + (X2 - X1);
  } else if (R > 0) {
    Y2 = RoundEven((X2 - X1) * R) + Y1;
    if (Y2 >= H)
      X2 = RoundEven((H - 1 - Y1 + X1 * R) / R);
    else if (Y2 < 0)
      X2 = RoundEven((X1 * R - Y1) / R);
  }
  // KeepInside shifts the box without resizing it: X1 -10 and X2 90 become 0 and 100.
  if (KeepInside) {
    if (X1 < 0) { X2 -= X1; X1 = 0; }
    if (Y1 < 0) { Y2 -= Y1; Y1 = 0; }
    if (X2 >= W) { X1 += W - X2 - 1; X2 = W - 1; }
    if (Y2 >= H) { Y1 += H - Y2 - 1; Y2 = H - 1; }
  }
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  // The left and top are clamped to the last pixel, but X2 and Y2 to W and H, because they are
  // exclusive edges. The corners are added clockwise from the top left.
  X1 = Clamp(X1, 0, std::max(W - 1, 0));
  Y1 = Clamp(Y1, 0, std::max(H - 1, 0));
  X2 = Clamp(X2, 0, W);
  Y2 = Clamp(Y2, 0, H);
  AnimPolygonAddPtEx(o, X1, Y1);
  AnimPolygonAddPtEx(o, X2, Y1);
  AnimPolygonAddPtEx(o, X2, Y2);
  AnimPolygonAddPtEx(o, X1, Y2);
  ShowSelectionEx(true);
}

void TLumerakView::SelectEllipse(Integer CenterX, Integer CenterY, Integer Width, Integer Height, TLKSelOp Op) {
  // With a client-area base the centre is converted and the size scaled by 100/zoom: 200 screen
  // pixels at zoom 200 give 100 picture pixels. A size that scales to zero or less is ignored.
  if (FSelectionBase == lksbClientArea) {
    ConvPoint(CenterX, CenterY);
    Width = static_cast<Integer>(Width * 100.0 / FGeo.ZoomX);
    Height = static_cast<Integer>(Height * 100.0 / FGeo.ZoomY);
  }
  if (Width <= 0 || Height <= 0) return;
  TLKAnimPolygon* o = GetSelectionOutline();
  const Integer W = GetLKBitmap()->GetWidth(), H = GetLKBitmap()->GetHeight();
  StartShape(Op);
  const Integer rx = Width / 2, ry = Height / 2;
  // About a quarter of a point per pixel of the smaller circumference, at least 3. For example, rx
  // 50 and ry 30 give trunc(30 × 2π) = 188, so 47 points. The points are clamped to 0..W and 0..H.
  const Integer N = std::max(static_cast<Integer>(std::min(rx, ry) * 2 * M_PI) / 4, 3);
  for (Integer i = 0; i < N; ++i) {
    const double a = 2 * M_PI * i / N;
    AnimPolygonAddPtEx(o, Clamp(RoundEven(std::cos(a) * rx + CenterX), 0, W),
                       Clamp(RoundEven(std::sin(a) * ry + CenterY), 0, H));
  }
  if (Op == lkspReplace) FMask->Empty();
  EndSelect();
  RepaintSelection();
  ShowSelectionEx(true);
}

void TLumerakView::SelectRoundRect(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer RoundWidth,
                                   Integer RoundHeight, TLKSelOp Op) {
  Integer w = RoundWidth, h = RoundHeight;
  if (FSelectionBase == lksbClientArea) {
    ConvPoint(X1, Y1);
    ConvPoint(X2, Y2);
    w = static_cast<Integer>(RoundWidth * 100.0 / FGeo.ZoomX);
    h = static_cast<Integer>(RoundHeight * 100.0 / FGeo.ZoomY);
  }
  TLKAnimPolygon* o = GetSelectionOutline();
  const Integer W = GetLKBitmap()->GetWidth(), H = GetLKBitmap()->GetHeight();
  StartShape(Op);
  // A radius of 0 or less gives a plain corner; the points per corner are
  // bounded so that a large radius cannot ask for an unbounded outline.
  w = std::max(w, 0);
  h = std::max(h, 0);
  // The points per corner are w × h clamped to 2..4096. For example, 10 by 6 gives 60, and a zero
  // radius gives 2.
  const Integer n = std::clamp<Int64>(static_cast<Int64>(w) * h, 2, 4096);
  std::vector<TPoint> pts(static_cast<std::size_t>(n));
  // Each corner is a Bézier curve from one edge, pulled towards the corner point, to the other
  // edge, with the end point given twice as the fourth control.
  auto corner = [&](TPoint P0, TPoint P1, TPoint P2, bool Reverse) {
    LKBezier2D4Controls(P0, P1, P2, P2, pts.data(), n);
    for (Integer i = 0; i < n; ++i) {
      const TPoint& p = pts[static_cast<std::size_t>(Reverse ? n - 1 - i : i)];
      AnimPolygonAddPtEx(o, Clamp(p.X, 0, W), Clamp(p.Y, 0, H));
    }
  };
  // The corners run top-left, top-right, bottom-right, bottom-left. The second and fourth are
  // reversed, so all the points follow the outline clockwise.
  corner({X1, Y1 + h}, {X1, Y1}, {X1 + w, Y1}, false);
  corner({X2, Y1 + h}, {X2, Y1}, {X2 - w, Y1}, true);
  corner({X2, Y2 - h}, {X2, Y2}, {X2 - w, Y2}, false);
  corner({X1, Y2 - h}, {X1, Y2}, {X1 + w, Y2}, true);
  if (Op == lkspReplace) FMask->Empty();
  EndSelect();
  RepaintSelection();
  ShowSelectionEx(true);
}

void TLumerakView::SelectCustom() {
  // For a mask filled by the caller: the view is selected exactly when the mask has pixels. The
  // outline is left as it is.
  FSelected = !FMask->IsEmpty();
  ShowSelectionEx(true);
  RepaintSelection();
}

void TLumerakView::SelectMagicWand(Integer X, Integer Y, TLKSelOp Op) {
  ConvPoint(X, Y);
  TLKBitmap* bmp = GetLKBitmap();
  const Integer W = bmp->GetWidth(), H = bmp->GetHeight();
  // The seed must be a pixel of the picture: its right and bottom edges are
  // not.
  if (X < 0 || X >= W || Y < 0 || Y >= H) return;
  TLKAnimPolygon* o = GetSelectionOutline();
  // Inclusive mode turns the seed's region into outline points. With add they follow a break;
  // otherwise the outline and mask are cleared first. When no points come back, nothing changes
  // but the repaint.
  if (WandMode == lkwInclusive) {
    std::vector<TPoint> pts = _MakeMagicWandPoints(bmp, X, Y, WandMaxFilter, WandTolerance);
    if (!pts.empty()) {
      FSelected = true;
      if (Op == lkspAdd && o->Count() > 0) {
        AnimPolygonAddBreak(o);
      } else {
        o->Points.clear();
        FMask->Empty();
      }
      for (const TPoint& p : pts) AnimPolygonAddPtEx(o, Clamp(p.X, 0, W), Clamp(p.Y, 0, H));
      if (Op == lkspReplace) FMask->Empty();
      EndSelect();
      ShowSelectionEx(true);
    }
  } else {
    // The other modes fill the mask directly with FIntensity. The outline and mask are cleared
    // only for replace, so add merges into the mask.
    if (Op == lkspReplace) {
      o->Points.clear();
      FMask->Empty();
    }
    if (WandMode == lkwExclusive)
      _MakeMagicWandPointsEx(bmp, X, Y, WandMaxFilter, WandTolerance, FMask.get(), FIntensity);
    else
      _MakeMagicWandPointsEx2(bmp, X, Y, WandTolerance, FMask.get(), FIntensity);
    FSelected = !FMask->IsEmpty();
    ShowSelectionEx(true);
  }
  RepaintSelection();
}

void TLumerakView::AddSelPoint(Integer X, Integer Y) {
  AddSelPointEx(X, Y);
  RepaintSelection();
}

void TLumerakView::AddSelPointEx(Integer X, Integer Y) {
  // A client-area point is converted and clamped to 0..W and 0..H. A picture-base point is used as
  // given, unclamped.
  if (FSelectionBase == lksbClientArea) {
    ConvPoint(X, Y);
    X = Clamp(X, 0, GetLKBitmap()->GetWidth());
    Y = Clamp(Y, 0, GetLKBitmap()->GetHeight());
  }
  AnimPolygonAddPt(GetSelectionOutline(), X, Y);
  ShowSelectionEx(true);
}

void TLumerakView::AddSelBreakEx() {
  // A break is never added to an empty outline, so a shape cannot start with one.
  if (GetSelectionOutline()->Count() > 0) AnimPolygonAddBreak(GetSelectionOutline());
}

void TLumerakView::EndSelect() {
  TLKAnimPolygon* o = GetSelectionOutline();
  // The mask gets the outline drawn with FIntensity. EndSelect does not repaint; callers repaint
  // afterwards.
  FMask->DrawPolygon(FIntensity, o->Points.data(), o->Count());
  if (FMask->IsEmpty()) {
    FSelected = false;
    o->Points.clear();
  }
}

void TLumerakView::ShowSelectionEx(bool Draw) {
  GetSelectionOutline()->Shown = true;
  // This draws at once through AniPolyFunc. Because the sender is not the timer, the dash phase
  // does not advance.
  if (Draw) AniPolyFunc(this, false);
}

void TLumerakView::HideSelectionEx(bool Repaint) {
  GetSelectionOutline()->Shown = false;
  // Under a paint lock only the flag changes, and the view is not repainted.
  if (Repaint && FPaintLock == 0) RepaintSelection();
}

void TLumerakView::SetVisibleSelection(bool Value) {
  FVisibleSelection = Value;
  if (Value)
    ShowSelectionEx(true);
  else
    HideSelectionEx(true);
  Update();
}

void TLumerakView::SetSelectionOptions(TLKSelectionOptions Value) {
  FSelectionOptions = Value;
  // These options are copied onto the selection outline, which is what AniPolyFunc reads.
  GetSelectionOutline()->Animated = Value.Contains(lksoAnimated);
  GetSelectionOutline()->Sizeable = Value.Contains(lksoSizeable);
  Update();
}

void TLumerakView::SetSelColor1(TColor Value) { FSelColor1 = GetSelectionOutline()->Color1 = Value; }
void TLumerakView::SetSelColor2(TColor Value) { FSelColor2 = GetSelectionOutline()->Color2 = Value; }

void TLumerakView::SetSelectionAspectRatio(double Value) {
  if (Value == FAspectRatio) return;
  FAspectRatio = Value;
  TLKSelectionOptions o = FSelectionOptions;
  // Any non-zero ratio, including the -1 used for squares, makes the outline sizeable; zero
  // removes the grips.
  if (Value != 0)
    o.Include(lksoSizeable);
  else
    o.Exclude(lksoSizeable);
  SetSelectionOptions(o);
}

void TLumerakView::SetSelectionGripStyle(TColor PenColor, TColor BrushColor, TBrushStyle BrushStyle, Integer Size,
                                         bool SideGrips) {
  FGripStyle = TLKGripStyle{PenColor, BrushColor, BrushStyle, Size, SideGrips};
}

TLKGrip TLumerakView::SelectResizeEx(TLKGrip Grip, Integer X, Integer Y, bool MaintainAspect) {
  // Only a four-point rectangle outline can be resized. The point is always converted from the
  // screen through the layer, whatever the selection base.
  if (!OutlineIsRect()) return Grip;
  if (TLKLayer* layer = GetCurrentLayer()) {
    X = layer->ConvXScr2Bmp(X);
    Y = layer->ConvYScr2Bmp(Y);
  }
  const Integer W = GetLKBitmap()->GetWidth(), H = GetLKBitmap()->GetHeight();
  const Integer X1o = FResizeOrigin.Left, Y1o = FResizeOrigin.Top, X2o = FResizeOrigin.Right,
                Y2o = FResizeOrigin.Bottom;
  TLKGrip as = Grip;
  double r = 1;
  if (MaintainAspect) {
    const Integer h0 = Y2o - Y1o + 1;
    if (h0 == 0) return Grip;
    // r is width over height, taken from the aspect ratio or from the box at the drag's start
    // (FResizeOrigin). Side grips are treated as the neighbouring corner.
    r = FAspectRatio > 0 ? 1 / FAspectRatio : double(X2o - X1o + 1) / h0;
    // The stepping loops of the aspect rule are bounded by the picture: a
    // point further out than one picture size cannot come back inside.
    const Integer limit = 2 * (W + H) + 16;
    switch (Grip) {
      case lkTopLeft:
      case lkLeftSide:
        for (Integer i = 0; i < limit; ++i) {
          Y = RoundEven((Y2o * r + X - X2o - 1 + r) / r);
          if (Y >= 0) break;
          ++X;
        }
        as = lkTopLeft;
        break;
      case lkTopRight:
        for (Integer i = 0; i < limit; ++i) {
          Y = RoundEven((Y2o * r + X1o - X - 1) / r);
          if (Y >= 0) break;
          --X;
        }
        break;
      case lkBottomRight:
      case lkRightSide:
        // For example, an origin box at (0,0) with r 2 and X 100 gives Y = round(99/2) = 50, a box
        // twice as wide as it is tall.
        Y = RoundEven((Y1o * r + X - X1o + 1 - r) / r);
        as = lkBottomRight;
        break;
      case lkBottomLeft:
        for (Integer i = 0; i < limit; ++i) {
          Y = RoundEven((Y1o * r + X2o - X + 1 + r) / r);
          if (Y <= H) break;
          ++X;
        }
        break;
      case lkTopSide:
        for (Integer i = 0; i < limit; ++i) {
          X = RoundEven(Y * r - Y2o * r - r + X2o + 1);
          if (X >= 0) break;
          ++Y;
        }
        as = lkTopLeft;
        break;
      case lkBottomSide:
        for (Integer i = 0; i < limit; ++i) {
          X = RoundEven(Y * r - Y1o * r + r + X1o - 1);
          if (X <= W) break;
          --Y;
        }
        as = lkBottomRight;
        break;
      default:
        break;
    }
  }
  // The right and bottom grips set exclusive edges, so the pointer's pixel is included.
  if (as == lkTopRight || as == lkBottomRight || as == lkRightSide) ++X;
  if (as == lkBottomRight || as == lkBottomLeft || as == lkBottomSide) ++Y;
  TLKAnimPolygon* o = GetSelectionOutline();
  Integer x1 = o->X1, y1 = o->Y1, x2 = o->X2, y2 = o->Y2;
  // An edge dragged onto the opposite one is pushed one pixel away, so the box never has zero
  // width or height.
  if (as == lkTopLeft || as == lkBottomLeft || as == lkLeftSide) x1 = X - (X == x2 ? 1 : 0);
  if (as == lkTopRight || as == lkBottomRight || as == lkRightSide) x2 = X + (X == x1 ? 1 : 0);
  if (as == lkTopLeft || as == lkTopRight || as == lkTopSide) y1 = Y - (Y == y2 ? 1 : 0);
  if (as == lkBottomRight || as == lkBottomLeft || as == lkBottomSide) y2 = Y + (Y == y1 ? 1 : 0);
  TLKGrip result = Grip;
  // When the dragged edge crosses the opposite one, the grip returned is mirrored, so the caller
  // keeps dragging the same edge. For example, top-left dragged past the right edge returns
  // top-right.
  if (x1 > x2) {
    static const TLKGrip mirrorH[] = {lkNone,      lkTopRight,  lkTopLeft, lkBottomLeft, lkBottomRight,
                                      lkRightSide, lkLeftSide, lkTopSide, lkBottomSide};
    result = mirrorH[result];
  }
  if (y1 > y2) {
    static const TLKGrip mirrorV[] = {lkNone,     lkBottomLeft, lkBottomRight, lkTopRight,  lkTopLeft,
                                      lkLeftSide, lkRightSide,  lkBottomSide,  lkTopSide};
    result = mirrorV[result];
  }
  o->Points.clear();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // c is height over width. When one edge leaves the picture, the other dimension is recomputed so
  // the ratio still holds. Only the first edge found outside is corrected before clamping.
  if (MaintainAspect) {
    const double c = 1 / r;
    if (y2 >= H)
      x2 = RoundEven((x1 * c + H - 1 - y1) / c);
    else if (y1 < 0)
      x1 = RoundEven((x2 * c - y2) / c);
    else if (x2 >= W)
      y2 = RoundEven((W - 1 - x1) * c + y1);
    else if (x1 < 0)
      y1 = RoundEven(y2 - x2 * c);
  }
  x1 = Clamp(x1, 0, W);
  x2 = Clamp(x2, 0, W);
  y1 = Clamp(y1, 0, H);
  y2 = Clamp(y2, 0, H);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  AnimPolygonAddPtEx(o, x1, y1);
  AnimPolygonAddPtEx(o, x2, y1);
  AnimPolygonAddPtEx(o, x2, y2);
  AnimPolygonAddPtEx(o, x1, y2);
  ShowSelectionEx(true);
  return result;
}

Integer TLumerakView::SelectMoveEx(Integer MoveGrip, Integer DX, Integer DY, bool CutBorders) {
  // A rectangle's mask is emptied and FRectMoved set, so the mask is rebuilt from the outline
  // later. Other shapes move their mask bits with the outline.
  FRectMoved = OutlineIsRect();
  if (FRectMoved)
    FMask->Empty();
  else
    FMask->TranslateBitmap(DX, DY, CutBorders);
  // A zero move leaves the outline as it is. The grip is always returned unchanged.
  if (DX == 0 && DY == 0) return MoveGrip;
  AnimPolygonMove(GetSelectionOutline(), DX, DY, GetLKBitmap()->GetWidth(), GetLKBitmap()->GetHeight(),
                  CutBorders);
  ShowSelectionEx(true);
  return MoveGrip;
}

void TLumerakView::MoveSelection(Integer DX, Integer DY) {
  SelectMoveEx(0, DX, DY, FSelectionOptions.Contains(lksoCutBorders));
  // EndSelect rebuilds the mask from the moved outline.
  EndSelect();
  // The mask has been rebuilt from the moved outline: no drag is pending.
  FRectMoved = false;
}

void TLumerakView::InvertSelection() {
  FMask->SyncFull();
  // Inverting a full mask would leave nothing, so the view is deselected. Otherwise the outline is
  // dropped, and AniPolyFunc then draws the mask's own outline.
  if (FMask->GetFull()) {
    DeSelect();
    return;
  }
  GetSelectionOutline()->Points.clear();
  ShowSelectionEx(true);
  FMask->Negative(FIntensity);
  RepaintSelection();
}

void TLumerakView::SetSelectionMaskDepth(Integer Depth) {
  // Only depths 1 and 8 are accepted, and only when they differ from the current one. A selection
  // is dropped first because the bits are reallocated. The intensity becomes the largest value the
  // depth holds.
  if ((Depth != 1 && Depth != 8) || Depth == GetSelectionMaskDepth()) return;
  if (FSelected) DeSelect();
  FMask->AllocateBits(FMask->GetWidth(), FMask->GetHeight(), Depth);
  FIntensity = Depth == 1 ? 1 : 255;
}

void TLumerakView::SetSelectionIntensity(Integer Value) {
  FIntensity = Value;
  // FIntensity always takes the value. Only an existing 8-bit selection is also rewritten: every
  // non-zero mask pixel inside its bounds gets Value.
  if (!FSelected || FMask->GetBitsPerPixel() != 8 || FMask->IsEmpty()) return;
  for (Integer y = FMask->GetY1(); y <= FMask->GetY2(); ++y) {
    Byte* row = FMask->GetScanLine(y);
    for (Integer x = FMask->GetX1(); x <= FMask->GetX2(); ++x)
      if (row[x] != 0) row[x] = static_cast<Byte>(Value);
  }
}

// ---------------------------------------------------------------------------
// Animated polygons
// ---------------------------------------------------------------------------

TLKAnimPolygon* TLumerakView::AnimPolygonNew(TColor Color1, TColor Color2, bool Animated, bool Sizeable) {
  // FPolygons owns the polygon. The pointer returned stays valid until AnimPolygonDel removes it.
  auto p = std::make_unique<TLKAnimPolygon>();
  p->Color1 = Color1;
  p->Color2 = Color2;
  p->Animated = Animated;
  p->Sizeable = Sizeable;
  FPolygons.push_back(std::move(p));
  // The first polygon starts the outline timer, except at design time.
  if (FPolygons.size() == 1 && !Designing()) GetOutlineTimer()->SetEnabled(true);
  return FPolygons.back().get();
}

void TLumerakView::AnimPolygonDel(TLKAnimPolygon* Polygon) {
  if (Polygon == nullptr) return;
  auto it = std::find_if(FPolygons.begin(), FPolygons.end(), [&](const auto& P) { return P.get() == Polygon; });
  // A pointer that is not in the list is ignored. Removing the last polygon stops the timer.
  if (it == FPolygons.end()) return;
  FPolygons.erase(it);
  if (FPolygons.empty()) GetOutlineTimer()->SetEnabled(false);
  if (FPaintLock == 0) RepaintSelection();
}

void TLumerakView::AnimPolygonClear(TLKAnimPolygon* Polygon) {
  Polygon->Points.clear();
  if (FPaintLock == 0) RepaintSelection();
}

void TLumerakView::AnimPolygonAddPtEx(TLKAnimPolygon* P, Integer X, Integer Y) {
  P->Append(TPoint{X, Y});
  // The bounding box starts with the second point. With only one point, X1..Y2 keep their old
  // values.
  if (P->Count() == 2) {
    const TPoint& a = P->Points[0];
    P->X1 = std::min(a.X, X);
    P->Y1 = std::min(a.Y, Y);
    P->X2 = std::max(a.X, X);
    P->Y2 = std::max(a.Y, Y);
  } else if (P->Count() > 2) {
    P->X1 = std::min(P->X1, X);
    P->Y1 = std::min(P->Y1, Y);
    P->X2 = std::max(P->X2, X);
    P->Y2 = std::max(P->Y2, Y);
  }
  FSelected = true;
}

void TLumerakView::AnimPolygonAddPt(TLKAnimPolygon* Polygon, Integer X, Integer Y) {
  AnimPolygonAddPtEx(Polygon, X, Y);
  if (FPaintLock == 0) RepaintSelection();
}

void TLumerakView::AnimPolygonAddBreak(TLKAnimPolygon* P) {
  // Two breaks in a row are never stored; a break is added even to an empty polygon.
  if (P->Count() > 0 && IsSelBreak(P->Points.back())) return;
  P->Append(TPoint{LKSelBreak, LKSelBreak});
}

void TLumerakView::AnimPolygonRemoveLast(TLKAnimPolygon* P) {
  if (P->Count() == 0) return;
  // Cuts back to the last break and drops that break too. For example, a,b,break,c,d leaves a,b.
  // With no break the polygon is cleared, and a trailing break alone is removed.
  Integer i = P->Count() - 1;
  while (i >= 0 && !IsSelBreak(P->Points[static_cast<std::size_t>(i)])) --i;
  P->Points.resize(static_cast<std::size_t>(std::max(i, 0)));
  if (P->Count() == 0)
    AnimPolygonClear(P);
  else if (FPaintLock == 0)
    RepaintSelection();
}

void TLumerakView::AnimPolygonRemoveLastPoint(TLKAnimPolygon* P) {
  if (P->Count() == 0) return;
  // Trailing breaks go with the last point, so the polygon never ends in a break.
  P->Points.pop_back();
  while (P->Count() > 0 && IsSelBreak(P->Points.back())) P->Points.pop_back();
}

void TLumerakView::AnimPolygonEnabled(TLKAnimPolygon* Polygon, bool Enabled) {
  Polygon->Shown = Enabled;
  AniPolyFunc(this, false);
}

void TLumerakView::AnimPolygonMove(TLKAnimPolygon* P, Integer DX, Integer DY, Integer Width, Integer Height,
                                   bool CutBorders) {
  // The repaint comes before the move, so the old outline is erased.
  if (FPaintLock == 0) RepaintSelection();
  // Sums in 64 bits: a box read from a stream may lie anywhere.
  Int64 dx = DX, dy = DY;
  const Int64 x1 = P->X1, y1 = P->Y1, x2 = P->X2, y2 = P->Y2;
  auto limit = [&] {
    if (x1 + dx < 0) dx = -x1;
    if (x2 + dx > Width) dx = Width - x2;
    if (y1 + dy < 0) dy = -y1;
    if (y2 + dy > Height) dy = Height - y2;
  };
  // Without CutBorders the move is limited so the box stays inside. With CutBorders it is limited
  // only when the box would leave the picture entirely. For example, box 10..60 in width 100 with
  // dx 70 moves to 50..100 without cutting; with cutting, it goes to 80..130 clamped to 80..100.
  if (!CutBorders) {
    limit();
    // A box that still lies wholly outside the picture does not move.
    if (x2 + dx <= 0 || x1 + dx >= Width || y2 + dy <= 0 || y1 + dy >= Height) return;
  } else if (x1 + dx >= Width || y1 + dy >= Height || x2 + dx <= 0 || y2 + dy <= 0) {
    limit();
  }
  auto clampTo = [](Int64 V, Integer Hi) { return static_cast<Integer>(std::clamp<Int64>(V, 0, std::max(Hi, 0))); };
  P->X1 = clampTo(x1 + dx, Width);
  P->X2 = clampTo(x2 + dx, Width);
  P->Y1 = clampTo(y1 + dy, Height);
  P->Y2 = clampTo(y2 + dy, Height);
  for (TPoint& p : P->Points) {
    if (IsSelBreak(p)) continue;
    p.X = clampTo(p.X + dx, Width);
    p.Y = clampTo(p.Y + dy, Height);
  }
}

// ---------------------------------------------------------------------------
// Drawing and the outline timer
// ---------------------------------------------------------------------------

void TLumerakView::AniPolyFunc(TObject* Sender, bool Redraw) {
  // The outline draws on the window's canvas: never from another thread.
  if (!IsMainThread()) return;
  // Only a timer tick while no drag runs advances the dash phase, which cycles 0..9. Any call with
  // an animated, shown polygon keeps the timer wanted.
  const bool fromTimer = FTimer != nullptr && Sender == FTimer.get();
  bool keepTimer = false;
  TCanvas* C = GetCanvas();
  if (HasParentWindow() && FVisibleSelection && !Designing()) {
    for (std::size_t idx = 0; idx < FPolygons.size(); ++idx) {
      TLKAnimPolygon* P = FPolygons[idx].get();
      if (!P->Shown) continue;
      if (P->Animated) {
        keepTimer = true;
        if (fromTimer && !DragInProgress()) {
          P->Phase = (P->Phase + 1) % 10;
          ++FMaskPhase;
        }
      }
      const TRect clip = C->GetClipRect();
      // An empty clip rectangle, a paint lock, a locked canvas on a redraw or autoscrolling skip
      // the drawing of this polygon, but the timer state is still kept.
      if ((clip.Left == 0 && clip.Top == 0 && clip.Right == 0 && clip.Bottom == 0) || FPaintLock > 0 ||
          (Redraw && C->GetLockCount() > 0) || FAutoScrolling)
        continue;
      const bool rect = _IsRectangle(P->Points.data(), P->Count());
      if (P->Sizeable && rect && !FRectDrawing && FMovingGrip < 0 && !FRectMoved) DrawGrips(P, C);
      // A non-empty mask is drawn as its own outline, through the layer's placement, instead of
      // the polygon lines. This happens only for the selection outline and only when no shape is
      // being drawn, resized or moved.
      if (idx == 0 && !FMask->IsEmpty() && FResizingGrip == lkNone && !FRectDrawing && !FCircleDrawing &&
          !FPolyDrawing && !FRectMoved) {
        if (FCountdownGate && FOutlineCountdown > 0) continue;
        TLKLayer* layer = GetCurrentLayer();
        if (layer == nullptr) continue;
        const TLKPaintPlacement& pl = layer->Placement;
        const DWORD start = OutlineClock();
        FMask->DrawOutline(C, pl.DestX, pl.DestY, pl.DestWidth, pl.DestHeight, pl.SourceX, pl.SourceY,
                           pl.SourceWidth, pl.SourceHeight, FMaskPhase, P->Color1, P->Color2);
        const DWORD elapsed = OutlineClock() - start;
        // A negative FDelayTimer sets the interval so that the outline drawing takes at most
        // |FDelayTimer| percent of it, with 210 as the floor. For example, -10 with 50 ms of
        // drawing gives 500 ms.
        if (FDelayTimer < 0)
          GetOutlineTimer()->SetInterval(static_cast<Cardinal>(
              std::max<Int64>(kTimerInterval, static_cast<Int64>(elapsed) * 100 / -FDelayTimer)));
      } else {
        DrawPolygonLines(P, static_cast<Integer>(idx), C);
      }
    }
  }
  // The timer and its countdowns run whether or not anything was drawn, so
  // that the delayed zoom filter completes with the selection hidden. The
  // countdowns count timer ticks only: a paint between ticks does not
  // shorten them.
  FKeepTimer = keepTimer;
  // Timer ticks advance FilterTick; other calls go to TimerStep.
  if (fromTimer)
    FilterTick();
  else
    TimerStep();
}

void TLumerakView::DoOnDrawPolygon(Integer Polygon, Integer Point, TCanvas* Canvas, Integer X, Integer Y) {
  if (OnDrawPolygon) OnDrawPolygon(this, Polygon, Point, Canvas, X, Y);
}

void TLumerakView::DrawGrips(TLKAnimPolygon* P, TCanvas* C) {
  TLKLayer* layer = GetCurrentLayer();
  if (layer == nullptr) return;
  C->GetBrush()->SetStyle(FGripStyle.BrushStyle);
  C->GetBrush()->SetColor(FGripStyle.BrushColor);
  C->GetPen()->SetColor(FGripStyle.PenColor);
  const Integer g = FGripStyle.Size;
  // Sentinels for the box of the grips in screen coordinates. Each vertex gets a square reaching
  // Size pixels on each side.
  Integer minX = 10000000, minY = 10000000, maxX = -1000000, maxY = -1000000;
  for (const TPoint& p : P->Points) {
    if (IsSelBreak(p)) continue;
    const Integer x = layer->ConvXBmp2Scr(p.X), y = layer->ConvYBmp2Scr(p.Y);
    C->Rectangle(x - g, y - g, x + g, y + g);
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  // The side grips sit at the midpoints of the box's four edges.
  if (FGripStyle.SideGrips) {
    const Integer mx = (minX + maxX) / 2, my = (minY + maxY) / 2;
    C->Rectangle(mx - g, minY - g, mx + g, minY + g);
    C->Rectangle(minX - g, my - g, minX + g, my + g);
    C->Rectangle(maxX - g, my - g, maxX + g, my + g);
    C->Rectangle(mx - g, maxY - g, mx + g, maxY + g);
  }
}

void TLumerakView::DrawPolygonLines(TLKAnimPolygon* P, Integer Index, TCanvas* C) {
  TLKLayer* layer = GetCurrentLayer();
  if (layer == nullptr || P->Count() == 0) return;
  // The dash starts at the phase: counts 0..3 use Color1 and 4..7 use Color2, giving a period of 8
  // pixels. Phases 8 and 9 plot Color2 once and then wrap.
  P->DashCounter = P->Phase;
  auto plot = [&](Integer X, Integer Y) {
    C->SetPixel(X, Y, P->DashCounter < 4 ? P->Color1 : P->Color2);
    if (P->DashCounter >= 7) P->DashCounter = -1;
    ++P->DashCounter;
  };
  auto sx = [&](const TPoint& p) { return layer->ConvXBmp2Scr(p.X); };
  auto sy = [&](const TPoint& p) { return layer->ConvYBmp2Scr(p.Y); };
  auto fire = [&](Integer Point, Integer X, Integer Y) {
    DoOnDrawPolygon(Index, Point, C, X, Y);
  };
  const auto& pts = P->Points;
  if (_IsRectangle(pts.data(), P->Count())) {
    // Points 0 and 2 are the opposite corners. One is subtracted because the right and bottom are
    // exclusive edges. The selection outline restarts the dash on each side.
    const Integer x1 = sx(pts[0]), y1 = sy(pts[0]), x2 = sx(pts[2]) - 1, y2 = sy(pts[2]) - 1;
    const Integer lines[4][4] = {{x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y1, x1, y2}};
    const Integer ends[4][2] = {{x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    for (Integer k = 0; k < 4; ++k) {
      if (Index == 0) P->DashCounter = 0;
      LineDDA(lines[k][0], lines[k][1], lines[k][2], lines[k][3], plot);
      fire((k + 1) % 4, ends[k][0], ends[k][1]);
    }
    return;
  }
  std::size_t start = 0;
  const std::size_t n = pts.size();
  for (std::size_t i = 1; i < n; ++i) {
    // A break closes the current shape back to its first point. The next shape starts after the
    // break, and ++i keeps any line from being drawn out of the break.
    if (IsSelBreak(pts[i])) {
      LineDDA(sx(pts[i - 1]), sy(pts[i - 1]), sx(pts[start]), sy(pts[start]), plot);
      fire(static_cast<Integer>(i - 1), sx(pts[i - 1]), sy(pts[i - 1]));
      start = i + 1;
      ++i;
      continue;
    }
    LineDDA(sx(pts[i - 1]), sy(pts[i - 1]), sx(pts[i]), sy(pts[i]), plot);
    fire(static_cast<Integer>(i - 1), sx(pts[i - 1]), sy(pts[i - 1]));
  }
  // While a polygon is still being drawn, the last shape stays open.
  if (!FPolyDrawing && start < n) {
    LineDDA(sx(pts[n - 1]), sy(pts[n - 1]), sx(pts[start]), sy(pts[start]), plot);
    fire(static_cast<Integer>(n - 1), sx(pts[n - 1]), sy(pts[n - 1]));
  }
}

// ---------------------------------------------------------------------------
// Navigator
// ---------------------------------------------------------------------------

namespace {
// Sets a flag for its lifetime (exceptions included).
class TFlagGuard {
 public:
  explicit TFlagGuard(bool& Flag) : flag_(Flag) { flag_ = true; }
  ~TFlagGuard() { flag_ = false; }

 private:
  bool& flag_;
};
}  // namespace

void TLumerakView::SetNavigator(TLumerakView* View) {
  // The old navigator is detached completely before the new one is set up: its registration,
  // handler, picture and free notification are removed.
  if (View == this) return;
  // The picture handed over is the one a running load leaves.
  FinishPartnerWork();
  if (FNavigator != nullptr) {
    FNavigator->RemoveBitmapChangeEvent(FNavigatorHandle);
    FNavigatorHandle = -1;
    FNavigator->OnSelectionChanging = nullptr;
    FNavigator->SetExternalBitmap(nullptr);
    FNavigator->RemoveFreeNotification(this);
  }
  FNavigator = View;
  if (View == nullptr) return;
  View->SetAutoFit(true);
  View->SetMouseInteract(TLKMouseInteract{miSelect});
  View->SetSelectionBase(lksbBitmap);
  View->SetSelectionOptions(TLKSelectionOptions{lksoMoveable, lksoCanScroll});
  // The components attached here use the picture the navigator shows: it
  // waits for their workers as for its own (a navigator of a navigator of
  // this view is asked once).
  FNavigatorHandle = View->RegisterBitmapChangeEvent([this](TObject*, bool Destroying) {
    if (Destroying) FNavigatorHandle = -1;
  });
  TLKViewWorkers workers;
  workers.Busy = [this] {
    // FNavigatorAsking stops a chain of navigators from asking this view again while it is already
    // asking.
    if (FNavigatorAsking) return false;
    TFlagGuard asking(FNavigatorAsking);
    return PartnersBusy();
  };
  workers.Finish = [this] {
    if (FNavigatorAsking) return;
    TFlagGuard asking(FNavigatorAsking);
    if (PartnersBusy()) FinishPartnerWork();
  };
  View->SetBitmapWorkers(FNavigatorHandle, std::move(workers));
  View->SetExternalBitmap(FCurrent);
  View->OnSelectionChanging = [this](TObject* Sender) { NavigatorSelectionChanging(Sender); };
  View->FreeNotification(this);
  SetNavigatorRect();
}

void TLumerakView::NavigatorPartnersIdle() {
  // The navigator put off what it shows of the picture too.
  if (FNavigator == nullptr || FNavigatorAsking) return;
  TFlagGuard asking(FNavigatorAsking);
  FNavigator->PartnersIdle();
}

void TLumerakView::SetNavigatorRect() {
  // FNavigatorGuard breaks the loop in which Select fires NavigatorSelectionChanging, which would
  // call SetViewXY and come back here.
  if (FNavigator == nullptr || FNavigatorGuard) return;
  TFlagGuard guard(FNavigatorGuard);
  Paint();
  const Integer a = XScr2Bmp(FGeo.OffX), b = YScr2Bmp(FGeo.OffY);
  const Integer c = XScr2Bmp(FGeo.OffX + FGeo.DW), d = YScr2Bmp(FGeo.OffY + FGeo.DH);
  // The navigator's selection becomes the visible part of the picture in picture pixels. Ratio 0
  // takes away its resize grips.
  FNavigator->FixedSelWidth = c - a;
  FNavigator->FixedSelHeight = d - b;
  FNavigator->SetSelectionAspectRatio(0);
  FNavigator->Select(a, b, c, d, lkspReplace);
}

void TLumerakView::NavigatorSelectionChanging(TObject*) {
  if (FNavigator == nullptr || FNavigatorGuard) return;
  TFlagGuard guard(FNavigatorGuard);
  // The navigator's top-left in picture pixels is scaled to zoomed pixels: 150 at zoom 200 gives
  // origin 300.
  SetViewXY(RoundEven(FNavigator->GetSelX1() * FGeo.ZoomX / 100), RoundEven(FNavigator->GetSelY1() * FGeo.ZoomY / 100));
}

void TLumerakView::Notification(TComponent* AComponent, TOperation Operation) {
  TLKView::Notification(AComponent, Operation);
  if (Operation != opRemove || AComponent == nullptr || AComponent != FNavigator) return;
  // A navigator leaving its owner is whole (still registered here): it
  // lets go of the picture as when it is replaced. One being destroyed has
  // dropped the registration already.
  if (FNavigatorHandle >= 0)
    SetNavigator(nullptr);
  else
    FNavigator = nullptr;
}
