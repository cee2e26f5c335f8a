// Mouse and key interaction of the single-image view: zoom clicks,
// scrolling by drag, selection drags (rectangle, circle, lasso, polygon,
// magic wand), moving and resizing the selection, moving and resizing
// layers, and auto-scrolling while the pointer is outside the picture.
#include <algorithm>
#include <cmath>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "core/lkmath.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "views/lumerakview.h"

namespace {

// Zoom percentages used by click zoom below 100 and 200. For example, at zoom 40 a left click goes
// to 50 and a right click goes to 33. At 100 or more, zoom in adds 100, so 100 becomes 200.
// Between 100 and 199, zoom out falls to the largest step below, so 150 becomes 100.
constexpr double kZoomSteps[] = {2, 5, 10, 25, 33, 50, 75, 100};
constexpr Integer kCursorHand = 1782, kCursorDiag1 = 1786, kCursorVert = 1787, kCursorDiag2 = 1788,
                  kCursorHorz = 1789, kCursorMove = 1790, kCursorCrossPlus = 1791, kCursorCross2 = 1793,
                  kCursorCross2Plus = 1794, kCursorHourglass = -11;

// Both corner pairs get the diagonal cursors and the left and right sides get the horizontal one.
// Every other value falls to the vertical cursor, including the top and bottom sides and any layer
// grip number not listed.
Integer GripCursor(Integer Grip) {
  switch (Grip) {
    case lkTopLeft:
    case lkBottomRight:
      return kCursorDiag1;
    case lkTopRight:
    case lkBottomLeft:
      return kCursorDiag2;
    case lkLeftSide:
    case lkRightSide:
      return kCursorHorz;
    default:
      return kCursorVert;
  }
}

// Holds the user's selection base aside while a handler runs.
class TBaseGuard {
 public:
  // The base is forced on construction and put back on destruction, so an early return or an
  // exception inside a handler still puts the user's base back.
  explicit TBaseGuard(TLumerakView* V) : v_(V) { v_->ForceSelectionBase(); }
  ~TBaseGuard() { v_->PutBackSelectionBase(); }

 private:
  TLumerakView* v_;
};

}  // namespace

// Keeps a screen point inside the current layer's client rectangle, with one pixel allowed past
// Right and Bottom. The max keeps the upper bound at or above the lower one when the rectangle is
// empty, as std::clamp requires. For example, with Left 10 and Right 49, X 100 becomes 50 and X -5
// becomes 10. With no current layer the point is returned unchanged.
TPoint TLumerakView::Clamped(Integer X, Integer Y) {
  TLKLayer* layer = GetCurrentLayer();
  if (layer == nullptr) return TPoint{X, Y};
  const TRect& r = layer->ClientRect;
  return TPoint{std::clamp(X, r.Left, std::max(r.Left, r.Right + 1)),
                std::clamp(Y, r.Top, std::max(r.Top, r.Bottom + 1))};
}

// ---------------------------------------------------------------------------
// Hit testing
// ---------------------------------------------------------------------------

TLKGrip TLumerakView::GetGripAt(Integer X, Integer Y) {
  TLKAnimPolygon* o = GetSelectionOutline();
  TLKLayer* layer = GetCurrentLayer();
  // Grips exist only for a shown, sizeable, rectangular outline on a current layer, and not while
  // a rectangle is still being drawn.
  if (!o->Shown || !o->Sizeable || !OutlineIsRect() || FRectDrawing || layer == nullptr) return lkNone;
  const Integer g = FGripStyle.Size;
  // Corners are tested first, so a point near both a corner and a side counts as the corner. A
  // corner is hit inside a square of half-size FGripStyle.Size around it, in screen pixels. The
  // result is the point's index plus 1, so the first four outline points must follow the grip
  // enumeration's order.
  for (Integer i = 0; i < 4; ++i) {
    const Integer px = layer->ConvXBmp2Scr(o->Points[i].X), py = layer->ConvYBmp2Scr(o->Points[i].Y);
    if (X >= px - g && X <= px + g && Y >= py - g && Y <= py + g) return static_cast<TLKGrip>(i + 1);
  }
  const Integer x1 = layer->ConvXBmp2Scr(o->X1), y1 = layer->ConvYBmp2Scr(o->Y1), x2 = layer->ConvXBmp2Scr(o->X2),
                y2 = layer->ConvYBmp2Scr(o->Y2);
  // Sides are hit within less than 3 screen pixels of the outline edge, tested left, right, top,
  // then bottom.
  if (_DistPoint2Seg(X, Y, x1, y1, x1, y2) < 3) return lkLeftSide;
  if (_DistPoint2Seg(X, Y, x2, y1, x2, y2) < 3) return lkRightSide;
  if (_DistPoint2Seg(X, Y, x1, y1, x2, y1) < 3) return lkTopSide;
  if (_DistPoint2Seg(X, Y, x1, y2, x2, y2) < 3) return lkBottomSide;
  return lkNone;
}

TLKGrip TLumerakView::GetResizingGrip(Integer X, Integer Y, TShiftState Shift) {
  // Holding Shift turns off resizing, so a Shift press starts a new shape instead.
  return Shift.Contains(ssShift) ? lkNone : GetGripAt(X, Y);
}

Integer TLumerakView::GetMovingGrip(Integer X, Integer Y, TShiftState Shift) {
  // Returns 0 when a press at this point would move the selection and -1 otherwise. Shift, an
  // empty mask or any shape still being drawn rule out a move.
  if (Shift.Contains(ssShift) || FMask->IsEmpty() || FRectDrawing || FPolyDrawing || FCircleDrawing) return -1;
  if (TLKLayer* layer = GetCurrentLayer()) {
    // The mask is tested in the current layer's bitmap coordinates. Without a layer, the screen
    // coordinates are tested as they are.
    X = layer->ConvXScr2Bmp(X);
    Y = layer->ConvYScr2Bmp(Y);
  }
  if (!FMask->IsPointInside(X, Y)) return -1;
  return FSelectionOptions.Contains(lksoMoveable) ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Drag steps
// ---------------------------------------------------------------------------

void TLumerakView::MouseSelectRectangle(Integer X, Integer Y, TShiftState Shift) {
  // Auto-scrolling runs first, so the anchor is already shifted by any scroll before the rectangle
  // is built from it.
  MouseMoveScroll();
  // An aspect ratio of 0 means a fixed-size selection centred on the pointer, scaled by zoom. For
  // example, FixedSelWidth 100 at ZoomX 50 gives 50, so hw is 25. The anchor then sits 25 pixels
  // left of the pointer and the right end 24 to its right: 50 pixels inclusive.
  if (FAspectRatio == 0) {
    const Integer hw = LKRoundEven(FixedSelWidth * FGeo.ZoomX / 100) / 2;
    const Integer hh = LKRoundEven(FixedSelHeight * FGeo.ZoomY / 100) / 2;
    FAnchor = TPoint{X - hw, Y - hh};
    X = X + hw - 1;
    Y = Y + hh - 1;
  }
  // Alt or ForceConstrain makes the rectangle square. When the selection is not sizeable, it is
  // kept inside the picture.
  const bool square = Shift.Contains(ssAlt) || ForceConstrain;
  const bool keepInside = !FSelectionOptions.Contains(lksoSizeable);
  if (Shift.Contains(ssShift) && ShiftAddsSelection) {
    // During a Shift-add drag, the shape this drag added is removed before the new one goes in, so
    // each move replaces it rather than stacking copies. FCountAtPress is the outline's size at
    // the press.
    if (GetSelectionOutline()->Count() != FCountAtPress) AnimPolygonRemoveLast(GetSelectionOutline());
    SelectEx(FAnchor.X, FAnchor.Y, X, Y, lkspAdd, square, keepInside);
  } else {
    SelectEx(FAnchor.X, FAnchor.Y, X, Y, lkspReplace, square, keepInside);
  }
  DoSelectionChanging();
}

void TLumerakView::MouseSelectCircle(Integer X, Integer Y, TShiftState Shift) {
  MouseMoveScroll();
  // With a fixed size, the pointer is the centre and the fixed half-sizes are the radii.
  if (FAspectRatio == 0) {
    const Integer hw = LKRoundEven(FixedSelWidth * FGeo.ZoomX / 100) / 2;
    const Integer hh = LKRoundEven(FixedSelHeight * FGeo.ZoomY / 100) / 2;
    FAnchor = TPoint{X, Y};
    X += hw;
    Y += hh;
  }
  TLKAnimPolygon* o = GetSelectionOutline();
  if (Shift.Contains(ssShift) && ShiftAddsSelection) {
    if (o->Count() != FCountAtPress) AnimPolygonRemoveLast(o);
    // Adding keeps earlier shapes and separates the new circle from them with a break. Otherwise
    // the outline is cleared.
    AnimPolygonAddBreak(o);
  } else {
    AnimPolygonClear(o);
  }
  // The radii are screen distances from the anchor to the pointer.
  const Integer dx = std::abs(FAnchor.X - X), dy = std::abs(FAnchor.Y - Y);
  double rx = dx, ry = dy;
  // Alt or ForceConstrain gives a true circle only when the aspect ratio is -1 (free). A positive
  // ratio fixes the vertical radius instead. For example, dx 40, dy 10 and ratio 0.5 give rx 40
  // and ry 20.
  if ((Shift.Contains(ssAlt) || ForceConstrain) && FAspectRatio == -1) {
    rx = ry = std::max(dx, dy);
  } else if (FAspectRatio > 0) {
    rx = std::max(dx, dy);
    ry = LKRoundEven(rx * FAspectRatio);
  }
  // Converts the radii to bitmap pixels. For example, rx 40 at ZoomX 200 becomes 20.
  const Integer irx = static_cast<Integer>(rx * 100 / FGeo.ZoomX), iry = static_cast<Integer>(ry * 100 / FGeo.ZoomY);
  // Uses about one point per pixel of the smaller radius's circumference, with at least 50. For
  // example, radii 20 and 10 give 62 points.
  const Integer N = std::max(static_cast<Integer>(std::min(irx, iry) * 2 * M_PI), 50);
  TLKLayer* layer = GetCurrentLayer();
  // The centre is taken in the current layer's bitmap coordinates. Each point is clamped to
  // 0..width and 0..height of the bitmap.
  const Integer cx = layer ? layer->ConvXScr2Bmp(FAnchor.X) : FAnchor.X;
  const Integer cy = layer ? layer->ConvYScr2Bmp(FAnchor.Y) : FAnchor.Y;
  const Integer W = GetLKBitmap()->GetWidth(), H = GetLKBitmap()->GetHeight();
  for (Integer i = 0; i < N; ++i) {
    const double a = 2 * M_PI * i / N;
    AnimPolygonAddPtEx(o, std::clamp(LKRoundEven(cx + std::cos(a) * irx), 0, W),
                       std::clamp(LKRoundEven(cy + std::sin(a) * iry), 0, H));
  }
  ShowSelectionEx(true);
  DoSelectionChanging();
}

// Scrolls while the pointer lies outside the displayed picture area. Each pass scrolls by the
// distance past the edge: a pointer 10 pixels right of the last visible column scrolls 10. The
// loop stops once the pointer is inside or the view no longer moves at a scroll limit. It returns
// true if the view moved at least once.
bool TLumerakView::MouseMoveScroll() {
  bool result = false;
  FAutoScrolling = true;
  try {
    for (;;) {
      const TPoint p = ScreenToClient(GetCursorPos());
      const Integer ox = FGeo.OffX, oy = FGeo.OffY, ew = FGeo.DW, eh = FGeo.DH;
      const Integer dx = p.X < ox ? p.X - ox : p.X > ox + ew - 1 ? p.X - (ox + ew - 1) : 0;
      const Integer dy = p.Y < oy ? p.Y - oy : p.Y > oy + eh - 1 ? p.Y - (oy + eh - 1) : 0;
      if (dx == 0 && dy == 0) break;
      const Integer vx = FGeo.ViewX, vy = FGeo.ViewY;
      SetViewXY(vx + dx, vy + dy);
      if (FGeo.ViewX == vx && FGeo.ViewY == vy) break;
      result = true;
      // The anchor moves by the view's actual change, so it stays on the same picture point.
      FAnchor.X += vx - FGeo.ViewX;
      FAnchor.Y += vy - FGeo.ViewY;
      SubMouseMoveScroll(dx, dy);
    }
  } catch (...) {
    FAutoScrolling = false;
    throw;
  }
  FAutoScrolling = false;
  return result;
}

// Shifts the stored pointer positions against the scroll step, so the next move's deltas are not
// inflated by the scroll.
void TLumerakView::SubMouseMoveScroll(Integer DX, Integer DY) {
  FRubber.X -= DX;
  FRubber.Y -= DY;
  FPrev.X -= DX;
  FPrev.Y -= DY;
  FRaw.X -= DX;
  FRaw.Y -= DY;
}

// The grips are numbered as the cases treat them. 1 to 4 are the corners: top-left, top-right,
// bottom-right, bottom-left. 5 to 8 are the left, right, top and bottom sides.
void TLumerakView::MouseResizeLayer(Integer X, Integer Y, bool MaintainAspect) {
  TLKLayer* L = GetCurrentLayer();
  // A zero-width bitmap is skipped. This also keeps q below from dividing by zero.
  if (L == nullptr || L->Bitmap == nullptr || L->Bitmap->GetWidth() == 0) return;
  const Integer w0 = L->GetWidth(), h0 = L->GetHeight();
  Integer fx = XScr2Bmp(X), fy = YScr2Bmp(Y);
  // FRaw holds the previous move's raw pointer, so the left and bottom side cases grow by the step
  // since the last move.
  const Integer px = XScr2Bmp(FRaw.X), py = YScr2Bmp(FRaw.Y);
  const Integer x1 = FLayerRectAtPress.Left, y1 = FLayerRectAtPress.Top, x2 = FLayerRectAtPress.Right,
                y2 = FLayerRectAtPress.Bottom;
  // q is the bitmap's height over its width. For example, 200x100 gives 0.5.
  const double q = double(L->Bitmap->GetHeight()) / L->Bitmap->GetWidth();
  Integer grip = FLayerGrip;
  // Keeping the aspect ratio derives one coordinate from the other through q, measured from the
  // rectangle at press. Side grips become corner grips so both sizes change. For example, grip 6
  // with x1 10, y1 20, X 110 and q 0.5 gives fy from 70, handled as grip 3.
  if (MaintainAspect) {
    switch (grip) {
      case 1: fy = YScr2Bmp(static_cast<Integer>(q * (X - x1)) + y1); break;
      case 2: fy = YScr2Bmp(static_cast<Integer>(q * (x2 - X)) + y1); break;
      case 3: fy = YScr2Bmp(static_cast<Integer>(q * (X - x1)) + y1); break;
      case 4: fy = YScr2Bmp(static_cast<Integer>(q * (x1 - X)) + y2); break;
      case 5: fy = YScr2Bmp(static_cast<Integer>(q * (x1 - X)) + y2); grip = 4; break;
      case 6: fy = YScr2Bmp(static_cast<Integer>(q * (X - x1)) + y1); grip = 3; break;
      case 7: fx = XScr2Bmp(static_cast<Integer>((Y - y1) / q) + x1); grip = 1; break;
      case 8: fx = XScr2Bmp(static_cast<Integer>((Y - y1) / q) + x1); grip = 3; break;
      default: break;
    }
  }
  // Sizes never drop below 1. The position moves only while the size exceeds 1, so a collapsed
  // layer stops sliding. For example, with grip 1, PosX 10, w0 50 and fx 70, the width becomes 1
  // and PosX stays 10.
  auto atLeast1 = [](Integer V) { return std::max(V, 1); };
  switch (grip) {
    case 1:
      L->DisplayWidth = atLeast1(L->PosX + w0 - fx);
      L->DisplayHeight = atLeast1(L->PosY + h0 - fy);
      if (L->DisplayWidth > 1) L->PosX = fx;
      if (L->DisplayHeight > 1) L->PosY = fy;
      break;
    case 2:
      L->DisplayWidth = atLeast1(fx - L->PosX);
      L->DisplayHeight = atLeast1(L->PosY + h0 - fy);
      if (L->DisplayHeight > 1) L->PosY = fy;
      break;
    case 3:
      // The right and bottom edges are measured from the press rectangle's top-left, converted to
      // bitmap coordinates.
      L->DisplayWidth = atLeast1(fx - XScr2Bmp(x1));
      L->DisplayHeight = atLeast1(fy - YScr2Bmp(y1));
      break;
    case 4:
      L->DisplayWidth = atLeast1(L->PosX + w0 - fx);
      L->DisplayHeight = atLeast1(fy - YScr2Bmp(y1));
      if (L->DisplayWidth > 1) L->PosX = fx;
      break;
    case 5: {
      // For example, a 5-pixel step right with w0 50 gives width 45, and PosX grows by 5.
      const Integer d = fx - px;
      L->DisplayWidth = atLeast1(w0 - d);
      if (L->DisplayWidth > 1) L->PosX += d;
      break;
    }
    case 6: L->DisplayWidth = atLeast1(fx - XScr2Bmp(x1)); break;
    case 7:
      L->DisplayHeight = atLeast1(L->PosY + h0 - fy);
      if (L->DisplayHeight > 1) L->PosY = fy;
      break;
    case 8: L->DisplayHeight = atLeast1(h0 + fy - py); break;
    default: break;
  }
}

// Fits the selection box to the client area. A zoom percentage is the client size over the box
// size divided by 100: 800 pixels over a 200-pixel box gives 400. Boxes starting at negative
// coordinates or under 2 pixels in either size are ignored.
void TLumerakView::ZoomSelection(bool KeepAspect) {
  if (!FSelected) return;
  const Integer x1 = GetSelX1(), y1 = GetSelY1(), w = GetSelX2() - x1 + 1, h = GetSelY2() - y1 + 1;
  if (x1 < 0 || y1 < 0 || w < 2 || h < 2) return;
  DeSelect();
  const double W = GetClientWidth(), H = GetClientHeight();
  if (KeepAspect) {
    // Keeping the aspect ratio takes the smaller zoom, so the whole box fits.
    SetZoom(std::min(W / (w / 100.0), H / (h / 100.0)));
  } else {
    SetZoomX(W / (w / 100.0));
    SetZoomY(H / (h / 100.0));
  }
  // Sets the view so the box, scaled by FGeo.zx and zy, is centred in the client area.
  SetViewXY(static_cast<Integer>(x1 * FGeo.zx) - (GetClientWidth() - static_cast<Integer>(w * FGeo.zx)) / 2,
            static_cast<Integer>(y1 * FGeo.zy) - (GetClientHeight() - static_cast<Integer>(h * FGeo.zy)) / 2);
}

void TLumerakView::DoDoubleClickEx(TShiftState Shift) {
  // Only a polygon or lasso still being drawn is finished by a double click.
  if (!FPolyDrawing) return;
  TLKAnimPolygon* o = GetSelectionOutline();
  // The second press of the double click added a point of its own.
  AnimPolygonRemoveLastPoint(o);
  // Shift-add keeps the existing mask. Otherwise the mask is emptied before EndSelect.
  if (!(Shift.Contains(ssShift) && ShiftAddsSelection)) FMask->Empty();
  EndSelect();
  Update();
  FPolyDrawing = false;
  FLasso = false;
  DoSelectionChange();
}

// ---------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------

void TLumerakView::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TLKView::MouseDown(Button, Shift, X, Y);
  // A click gives the view the keyboard, so that Shift and the vector
  // view's keys reach it.
  if (TCustomForm* form = GetParentForm(this); form != nullptr && form->GetVisible() && CanFocus() && !Focused())
    SetFocus();
  FKeptZoomFilter = FZoomFilter;
  // A right press while the left button is held is ignored.
  if (Button == mbRight && Shift.Contains(ssLeft)) return;
  // Other buttons go on only when click zoom is on; MouseUp uses them to zoom out.
  if (Button != mbLeft && !FMouseInteract.Contains(miZoom)) return;
  if (!FMouseInteract.Contains(miScroll) && FDelayZoomFilter) FZoomFilter = rfNone;
  TBaseGuard guard(this);
  const TPoint c = Clamped(X, Y);
  // FRaw stays unclamped while the anchor and rubber points are clamped to the layer. The view
  // origin at press drives drag scrolling, and the outline count at press drives Shift-add
  // replacement.
  FRaw = TPoint{X, Y};
  FPrev = FAnchor = FRubber = c;
  FOriginAtPress = TPoint{FGeo.ViewX, FGeo.ViewY};
  FCountAtPress = GetSelectionOutline()->Count();
  if (Button != mbLeft) return;
  TLKAnimPolygon* o = GetSelectionOutline();
  // In polygon and lasso modes, a press inside the mask starts a move; otherwise it adds a point.
  // Alt snaps the new point against the last one in screen coordinates.
  if (FMouseInteract.Contains(miSelectPolygon) || FMouseInteract.Contains(miSelectLasso)) {
    DoBeforeSelectionChange();
    FMovingGrip = GetMovingGrip(c.X, c.Y, Shift);
    if (FMovingGrip == -1) {
      TPoint p = c;
      if ((Shift.Contains(ssAlt) || ForceConstrain) && o->Count() > 0 && !IsSelBreak(o->Points.back())) {
        if (TLKLayer* layer = GetCurrentLayer())
          _CastPolySelCC(layer->ConvXBmp2Scr(o->Points.back().X), layer->ConvYBmp2Scr(o->Points.back().Y), p.X,
                         p.Y);
      }
      // The first press of a new polygon either adds a break (Shift-add) or clears the selection.
      if (!FPolyDrawing) {
        if (Shift.Contains(ssShift) && ShiftAddsSelection)
          AddSelBreakEx();
        else
          DeSelect();
      }
      AddSelPointEx(p.X, p.Y);
      FPolyDrawing = true;
      FLasso = FMouseInteract.Contains(miSelectLasso);
      DoSelectionChanging();
    }
  } else if (FMouseInteract.Contains(miSelect)) {
    DoBeforeSelectionChange();
    // In rectangle mode, resize grips take priority over moving. A press on neither starts a
    // rectangle, which is drawn at once when its size is fixed.
    FResizingGrip = GetResizingGrip(X, Y, Shift);
    if (FResizingGrip == lkNone) FMovingGrip = GetMovingGrip(X, Y, Shift);
    if (FResizingGrip == lkNone && FMovingGrip < 0) {
      FRectDrawing = true;
      if (FAspectRatio == 0) MouseSelectRectangle(c.X, c.Y, Shift);
      DoSelectionChanging();
    }
    // Records the outline's box at the press.
    if (FResizingGrip != lkNone) FResizeOrigin = TRect{o->X1, o->Y1, o->X2, o->Y2};
  } else if (FMouseInteract.Contains(miSelectZoom)) {
    FRectDrawing = true;
    DoSelectionChanging();
    // Saves the current selection so MouseUp can restore it after zooming to the drawn box.
    SaveSelection();
  } else if (FMouseInteract.Contains(miSelectCircle)) {
    DoBeforeSelectionChange();
    FMovingGrip = GetMovingGrip(c.X, c.Y, Shift);
    if (FMovingGrip == -1) {
      FCircleDrawing = true;
      ShowSelectionEx(false);
      // A fixed-size circle is drawn immediately at the press.
      if (FAspectRatio == 0) MouseSelectCircle(c.X, c.Y, Shift);
      DoSelectionChanging();
    }
  } else if (FMouseInteract.Contains(miSelectMagicWand)) {
    DoBeforeSelectionChange();
    // The magic wand only records a possible move here; the wand itself runs on release.
    FMovingGrip = GetMovingGrip(c.X, c.Y, Shift);
  } else if (FMouseInteract.Contains(miMoveLayers) || FMouseInteract.Contains(miResizeLayers)) {
    // A layer grip, searched only in resize mode, wins over moving. Otherwise the topmost hit
    // layer becomes current and lklSelected is sent.
    FLayerGrip = FMouseInteract.Contains(miResizeLayers) ? FindLayerGrip(X, Y) : 0;
    if (FLayerGrip != 0 && GetCurrentLayer()) FLayerRectAtPress = GetCurrentLayer()->ClientRect;
    if (FLayerGrip == 0 && FMouseInteract.Contains(miMoveLayers)) {
      FMovedLayer = FindLayerAt(X, Y);
      if (FMovedLayer >= 0) {
        SetLayersCurrent(FMovedLayer);
        DoLayerNotify(FLayersCurrent, lklSelected);
        if (GetCurrentLayer() && !GetCurrentLayer()->Locked) SetTempCursor(kCursorMove);
      }
    }
  }
  // Shows the hand cursor when drag scrolling is possible.
  if (FMouseInteract.Contains(miScroll) && RequiresScrollBars()) SetTempCursor(kCursorHand);
  // The second press of a double click arrives with ssDouble.
  if (Shift.Contains(ssDouble)) DoDoubleClickEx(Shift);
}

void TLumerakView::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TLKView::MouseMove(Shift, X, Y);
  TBaseGuard guard(this);
  TPoint c = Clamped(X, Y);
  TLKLayer* layer = GetCurrentLayer();
  // Any held button means a drag.
  const bool captured = Shift.Contains(ssLeft) || Shift.Contains(ssRight) || Shift.Contains(ssMiddle);
  if (captured) {
    if (FMouseInteract.Contains(miScroll)) {
      // The view follows the pointer's travel since the press, scaled by MouseScrollRatio. For
      // example, ratio 2 and 30 pixels right set ViewX to the press origin minus 60.
      SetViewXY(FOriginAtPress.X - static_cast<Integer>((X - FAnchor.X) * MouseScrollRatio),
                FOriginAtPress.Y - static_cast<Integer>((Y - FAnchor.Y) * MouseScrollRatio));
    } else if (FResizingGrip != lkNone) {
      MouseMoveScroll();
      // The returned grip is kept, since it can change during the drag. A positive aspect ratio
      // always constrains.
      FResizingGrip = SelectResizeEx(FResizingGrip, c.X, c.Y,
                                     Shift.Contains(ssAlt) || ForceConstrain || FAspectRatio > 0);
      DoSelectionChanging();
    } else if (FMovingGrip >= 0) {
      if (FSelectionOptions.Contains(lksoCanScroll)) MouseMoveScroll();
      // The move step is in bitmap pixels between the previous and current clamped points. It is 0
      // without a current layer.
      const Integer dx = layer ? layer->ConvXScr2Bmp(c.X) - layer->ConvXScr2Bmp(FPrev.X) : 0;
      const Integer dy = layer ? layer->ConvYScr2Bmp(c.Y) - layer->ConvYScr2Bmp(FPrev.Y) : 0;
      FMovingGrip = SelectMoveEx(FMovingGrip, dx, dy, FSelectionOptions.Contains(lksoCutBorders));
      DoSelectionChanging();
    } else if (FRectDrawing) {
      MouseSelectRectangle(c.X, c.Y, Shift);
    } else if (FPolyDrawing) {
      // Erases the rubber line, adds a point at the pointer, then redraws the animated outline.
      MouseMoveScroll();
      RepaintSelection();
      PolyDraw1();
      if (layer) AnimPolygonAddPtEx(GetSelectionOutline(), layer->ConvXScr2Bmp(c.X), layer->ConvYScr2Bmp(c.Y));
      AniPolyFunc(this, false);
      DoSelectionChanging();
    } else if (FCircleDrawing) {
      MouseSelectCircle(c.X, c.Y, Shift);
    } else if (FMovedLayer >= 0 && layer && !layer->Locked) {
      MouseMoveScroll();
      // The step since the last raw point is added, so a layer move builds up move by move.
      layer->PosX += XScr2Bmp(X) - XScr2Bmp(FRaw.X);
      layer->PosY += YScr2Bmp(Y) - YScr2Bmp(FRaw.Y);
      Update();
      DoLayerNotify(FLayersCurrent, lklMoving);
    } else if (FLayerGrip != 0 && layer && !layer->Locked) {
      MouseMoveScroll();
      MouseResizeLayer(X, Y, Shift.Contains(ssAlt) || ForceConstrain);
      Update();
      DoLayerNotify(FLayersCurrent, lklResizing);
    }
  } else {
    // With no button held, a polygon shows a rubber line from its last point. The old XOR line is
    // erased only if it is shown, then redrawn to the new point.
    if (FPolyDrawing && !FLasso) {
      if (FRubberShown) PolyDraw1();
      TLKAnimPolygon* o = GetSelectionOutline();
      if ((Shift.Contains(ssAlt) || ForceConstrain) && layer && o->Count() > 0 && !IsSelBreak(o->Points.back()))
        _CastPolySelCC(layer->ConvXBmp2Scr(o->Points.back().X), layer->ConvYBmp2Scr(o->Points.back().Y), c.X, c.Y);
      FRubber = c;
      PolyDraw1();
      DoSelectionChanging();
    } else if (FMouseInteract.Contains(miSelect) || FMouseInteract.Contains(miSelectPolygon) ||
               FMouseInteract.Contains(miSelectCircle) || FMouseInteract.Contains(miSelectMagicWand) ||
               FMouseInteract.Contains(miSelectLasso)) {
      // Hover cursors show whether a press would resize, move or start a new shape.
      const TLKGrip grip = GetResizingGrip(X, Y, Shift);
      DoMouseInResizingGrip(grip);
      if (grip == lkNone) {
        if (GetMovingGrip(X, Y, Shift) >= 0)
          SetTempCursor(kCursorMove);
        else
          RestoreCursor();
      } else {
        SetTempCursor(GripCursor(grip));
      }
    } else if (FMouseInteract.Contains(miResizeLayers) || FMouseInteract.Contains(miMoveLayers)) {
      // Layer grips are offered only on an unlocked current layer.
      const Integer g = FMouseInteract.Contains(miResizeLayers) && layer && !layer->Locked ? FindLayerGrip(X, Y) : 0;
      if (g == 0) {
        const Integer at = FindLayerAt(X, Y);
        TLKLayer* under = at >= 0 ? GetLayer(at) : nullptr;
        if (under && !under->Locked && FMouseInteract.Contains(miMoveLayers))
          SetTempCursor(kCursorMove);
        else
          RestoreCursor();
      } else {
        SetTempCursor(GripCursor(g));
      }
    }
  }
  if (layer && FMask->IsPointInside(layer->ConvXScr2Bmp(c.X), layer->ConvYScr2Bmp(c.Y))) DoMouseInSel();
  // Stores the pointer for the next move's deltas.
  FRubber = c;
  FPrev = c;
  FRaw = TPoint{X, Y};
}

void TLumerakView::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TLKView::MouseUp(Button, Shift, X, Y);
  const TPoint c = Clamped(X, Y);
  bool changed = false;
  {
    TBaseGuard guard(this);
    // Raw coordinates are compared with the clamped anchor, so a press clamped to the layer edge
    // does not count as a click.
    const bool atAnchor = X == FAnchor.X && Y == FAnchor.Y;
    const bool addShift = Shift.Contains(ssShift) && ShiftAddsSelection;
    // A click zooms only when the pointer did not move, the picture is not empty and the middle
    // button was not used.
    if (FMouseInteract.Contains(miZoom) && atAnchor && !GetIsEmpty() && Button != mbMiddle) {
      double z = FGeo.ZoomX;
      if (Button == mbLeft) {
        if (FMouseInteract.Contains(miScroll)) RestoreCursor();
        z = FGeo.ZoomX + 100;
        if (FGeo.ZoomX < 100)
          for (double s : kZoomSteps)
            if (s > FGeo.ZoomX) {
              z = s;
              break;
            }
        DoZoomIn(z);
      } else {
        if (FGeo.ZoomX >= 200) {
          z = FGeo.ZoomX - 100;
        } else {
          z = 2;
          // Steps down from the largest; if none is below the current zoom, z stays 2.
          for (Integer i = 7; i >= 0; --i)
            if (kZoomSteps[i] < FGeo.ZoomX) {
              z = kZoomSteps[i];
              break;
            }
        }
        DoZoomOut(z);
      }
      // Zooms only if the new zoom differs from either axis.
      if (z != FGeo.ZoomX || z != FGeo.ZoomY) ZoomAt(X, Y, z, false);
      // A zoom click ends any polygon being drawn.
      FPolyDrawing = false;
    } else if (Button == mbLeft && FMouseInteract.Contains(miScroll) && RequiresScrollBars()) {
      SetViewXY(FOriginAtPress.X - static_cast<Integer>((X - FAnchor.X) * MouseScrollRatio),
                FOriginAtPress.Y - static_cast<Integer>((Y - FAnchor.Y) * MouseScrollRatio));
      RestoreCursor();
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelectZoom)) {
      // Zooms to the drawn box, then restores the selection saved at the press.
      ZoomSelection(SelectZoomAspect);
      FRectDrawing = false;
      RestoreSelection(true, lkrsMoveToAdapt);
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelect)) {
      // A click that moved nothing removes the selection, unless it was a
      // press inside the selection (which would start a move): then the
      // selection stays, so that a click inside it can be followed by a
      // double click that uses it.
      if (atAnchor && FResizingGrip == lkNone && FMovingGrip < 0) {
        DeSelect();
        changed = true;
      } else if (FRectDrawing || FResizingGrip != lkNone) {
        // Finishes a drawn rectangle or a resize; Shift-add keeps the existing mask.
        if (!addShift) FMask->Empty();
        EndSelect();
        FRectDrawing = false;
        FResizingGrip = lkNone;
        FMovingGrip = -1;
        changed = true;
        Update();
      }
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelectCircle)) {
      // A fixed-size circle already exists at a click, so only a free circle is removed by one.
      if (atAnchor && FMovingGrip < 0 && FAspectRatio != 0) {
        DeSelect();
      } else if (FCircleDrawing) {
        if (!addShift) FMask->Empty();
        EndSelect();
        FCircleDrawing = false;
        FMovingGrip = -1;
        changed = true;
        Update();
      }
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelectLasso)) {
      if (atAnchor && FMovingGrip < 0) {
        DeSelect();
      } else if (FLasso) {
        if (!addShift) FMask->Empty();
        EndSelect();
        FLasso = FPolyDrawing = false;
        FMovingGrip = -1;
        changed = true;
        Update();
      }
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelectPolygon)) {
      // Releasing ends only a move; the polygon itself continues until a double click.
      if (FMovingGrip >= 0) {
        FMovingGrip = -1;
        changed = true;
      }
      Update();
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelectMagicWand)) {
      if (FMovingGrip >= 0) {
        FMovingGrip = -1;
        changed = true;
      } else {
        SetTempCursor(kCursorHourglass);
        // The wand selects from the release point, adding under Shift-add.
        SelectMagicWand(X, Y, addShift ? lkspAdd : lkspReplace);
        RestoreCursor();
        changed = true;
      }
      Update();
    }
    // Left-release cleanup for every mode. FPolyDrawing is not reset here, so a polygon survives
    // between clicks.
    if (Button == mbLeft) {
      if (FRectMoved) {
        FRectMoved = false;
        FMask->Empty();
        EndSelect();
      }
      if (FMovedLayer >= 0) {
        FMovedLayer = -1;
        RestoreCursor();
        // Reports the end of a layer move as lklMoved; a resize is reported as lklResized below.
        DoLayerNotify(FLayersCurrent, lklMoved);
      }
      if (FLayerGrip != 0) {
        FLayerGrip = 0;
        DoLayerNotify(FLayersCurrent, lklResized);
        Update();
      }
      FMovingGrip = -1;
      FResizingGrip = lkNone;
      FRectDrawing = FCircleDrawing = FLasso = false;
    }
    (void)c;
  }
  // Runs after the guard is released, and the selection change is reported last.
  FZoomFilter = FKeptZoomFilter;
  if (changed) DoSelectionChange();
}

void TLumerakView::PolyDraw1() {
  TLKAnimPolygon* o = GetSelectionOutline();
  TLKLayer* layer = GetCurrentLayer();
  // Draws nothing without a window, a current layer, any points, or when the last point is a
  // break.
  if (!HasParentWindow() || layer == nullptr || o->Count() == 0 || IsSelBreak(o->Points.back())) return;
  TCanvas* C = GetCanvas();
  TPen* pen = C->GetPen();
  const TPenMode mode = pen->GetMode();
  // The NOT pen mode makes a second identical stroke erase the first. FRubberShown tracks whether
  // the line is currently visible.
  pen->SetMode(pmNot);
  C->MoveTo(layer->ConvXBmp2Scr(o->Points.back().X), layer->ConvYBmp2Scr(o->Points.back().Y));
  C->LineTo(FRubber.X, FRubber.Y);
  pen->SetMode(mode);
  FRubberShown = !FRubberShown;
}

void TLumerakView::KeyDown(Word& Key, TShiftState Shift) {
  TLKView::KeyDown(Key, Shift);
  // Shows the plus variant only when the current cursor is the default one or the matching cross.
  if (Shift.Contains(ssShift) && ShiftAddsSelection) {
    if (FCursor == LKCursorDefault) SetTempCursor(kCursorCrossPlus);
    if (FCursor == kCursorCross2) SetTempCursor(kCursorCross2Plus);
  }
}

void TLumerakView::KeyUp(Word& Key, TShiftState Shift) {
  TLKView::KeyUp(Key, Shift);
  // Releasing Shift puts back the cursor changed by KeyDown.
  if (!Shift.Contains(ssShift) && ShiftAddsSelection) RestoreCursor();
}
