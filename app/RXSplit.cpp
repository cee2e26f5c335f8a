/*
 * A splitter bar control that sizes one of two sibling controls. From their alignments it works
 * out which control it sizes and along which axis, shows an inverted tracking line while the left
 * button drags it, and resizes that control when the button is released. MouseDown fixes the split
 * kind and starts the drag by hiding hints, capturing the mouse and watching for Esc. Each
 * MouseMove passes through OnPosChanging to DragStep and TrackLine. MouseUp or Esc reach
 * StopLineDrag, and FinishLineDrag restores the saved state. FDragging, FKind, FPress, FLimits and
 * FLinePos hold one drag's state across these calls.
 */
#include "app/RXSplit.h"

#include <algorithm>

#include "platform/forms.h"
#include "platform/trackline.h"

namespace {

// True for controls docked at the top or bottom edge, which the bar sizes by height.
bool TopOrBottom(const TControl* C) { return C->GetAlign() == alTop || C->GetAlign() == alBottom; }
// True for controls docked at the left or right edge, which the bar sizes by width.
bool LeftOrRight(const TControl* C) { return C->GetAlign() == alLeft || C->GetAlign() == alRight; }

// Draws Width rings inside R, each with its top and left sides in Top and
// its bottom and right sides in Bottom, and leaves R inside them.
void Frame3D(TCanvas* Canvas, TRect& R, TColor Top, TColor Bottom, Integer Width) {
  // The loop stops early once R has no width or height left, so a wide bevel on a thin bar draws
  // only the rings that fit; a 3-pixel-high R with Width 3 gets two rings, after which its height
  // is no longer positive.
  for (; Width > 0 && R.Right - R.Left > 0 && R.Bottom - R.Top > 0; --Width) {
    // Right and Bottom are exclusive, so r and b are the last column and row inside R.
    const Integer l = R.Left, t = R.Top, r = R.Right - 1, b = R.Bottom - 1;
    Canvas->GetPen()->SetColor(Top);
    Canvas->MoveTo(l, b);
    Canvas->LineTo(l, t);
    Canvas->LineTo(r, t);
    Canvas->GetPen()->SetColor(Bottom);
    Canvas->LineTo(r, b);
    Canvas->LineTo(l - 1, b);
    // Each ring moves R in by one pixel on every side, so the next ring nests inside it and the
    // caller is left the inner area.
    R = TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  }
}

}  // namespace

// The bar starts 185 wide and 3 high. Ctl3D starts off, so a single border is drawn as WS_BORDER
// until Ctl3D is switched on.
TRxSplitter::TRxSplitter(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
  SetBounds(GetLeft(), GetTop(), 185, 3);
  SetCtl3D(false);
  SetParentCtl3D(false);
  SetColor(clBtnFace);
}

TRxSplitter::~TRxSplitter() {
  // A bar destroyed mid-drag ends the drag without resizing, which deletes the tracking line,
  // releases capture and restores the program's hint setting.
  if (FDragging) StopLineDrag(0, 0, false);
}

void TRxSplitter::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // Only removals matter: a removed side control is forgotten and the cursor recomputed, because
  // the split kind may now be none.
  if (Operation != opRemove) return;
  if (AComponent == FControlFirst) {
    FControlFirst = nullptr;
    ApplySplitCursor();
  }
  // The two checks are separate, so one control set as both first and second is cleared from both.
  if (AComponent == FControlSecond) {
    FControlSecond = nullptr;
    ApplySplitCursor();
  }
  // A tracking line freed elsewhere is forgotten, so FinishLineDrag does not delete it a second
  // time.
  if (AComponent == FLine) FLine = nullptr;
}

void TRxSplitter::Loaded() {
  TCustomControl::Loaded();
  // The cursor is set once loading is done, when both side controls and their alignments have been
  // read.
  ApplySplitCursor();
}

TControl* TRxSplitter::Accept(TControl* Value) {
  // The bar cannot split against itself, and a form is never a control to size; both are stored as
  // null.
  if (Value == this || dynamic_cast<TCustomForm*>(Value) != nullptr) return nullptr;
  return Value;
}

void TRxSplitter::SetControlFirst(TControl* Value) {
  // The old control's free notification is dropped only when it is not also the second control,
  // which still needs it.
  if (FControlFirst != nullptr && FControlFirst != FControlSecond) FControlFirst->RemoveFreeNotification(this);
  FControlFirst = Accept(Value);
  if (FControlFirst != nullptr) FControlFirst->FreeNotification(this);
  ApplySplitCursor();
}

void TRxSplitter::SetControlSecond(TControl* Value) {
  if (FControlSecond != nullptr && FControlSecond != FControlFirst) FControlSecond->RemoveFreeNotification(this);
  FControlSecond = Accept(Value);
  if (FControlSecond != nullptr) FControlSecond->FreeNotification(this);
  ApplySplitCursor();
}

void TRxSplitter::ReadLimitOffset(Integer Value) {
  FTopLeftLimit = Value;
  FBottomRightLimit = Value;
}

void TRxSplitter::SetAlign(TAlign Value) {
  const TAlign old = GetAlign();
  // wasEdge tells whether the bar already had an edge thickness; only a move from a non-edge
  // alignment to an edge resets the thickness to 3.
  const bool wasEdge = old == alTop || old == alBottom || old == alLeft || old == alRight;
  TControl::SetAlign(Value);
  // While loading, the stored size is kept as it was.
  if (!wasEdge && !GetComponentState().Contains(csLoading)) {
    if (Value == alTop || Value == alBottom)
      SetHeight(3);
    else if (Value == alLeft || Value == alRight)
      SetWidth(3);
  }
  // For alClient or alNone, AdjacentControl gives null, so the first control stays null.
  if (FControlFirst == nullptr) SetControlFirst(AdjacentControl());
}

void TRxSplitter::SetBevelOuter(TPanelBevel Value) {
  FBevelOuter = Value;
  Invalidate();
}

void TRxSplitter::SetBevelInner(TPanelBevel Value) {
  FBevelInner = Value;
  Invalidate();
}

void TRxSplitter::SetBevelWidth(Integer Value) {
  // A width below 1 becomes 1, so each bevel other than bvNone draws at least one ring.
  FBevelWidth = std::max(1, Value);
  Invalidate();
}

void TRxSplitter::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // The border is part of the window style built in CreateParams, so the window is recreated to
  // apply it.
  RecreateWnd();
}

void TRxSplitter::SetCtl3D(bool Value) {
  const bool old = GetCtl3D();
  TCustomControl::SetCtl3D(Value);
  // Only a single border depends on Ctl3D (client edge versus WS_BORDER), so the window is
  // recreated only then, and only when the value really changed.
  if (old != GetCtl3D() && FBorderStyle == bsSingle) RecreateWnd();
}

void TRxSplitter::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) {
    if (NewStyleControls && GetCtl3D())
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      Params.Style |= WS_BORDER;
  }
}

// Four layouts are tried in this order: first control at top or bottom with no second control or a
// client second control; a client first control with the second at top or bottom; and the same two
// with left or right. For example, a first control at alLeft with a client second control gives
// skWidthFirst when the bar is alLeft, and skNone when the bar is alRight.
TSplitKind TRxSplitter::SplitKind() const {
  const TControl* f = FControlFirst;
  const TControl* s = FControlSecond;
  if (f == nullptr) return skNone;
  TSplitKind kind = skNone;
  const TControl* sized = nullptr;
  if (TopOrBottom(f) && (s == nullptr || s->GetAlign() == alClient)) {
    kind = skHeightFirst;
    sized = f;
  } else if (f->GetAlign() == alClient && s != nullptr && TopOrBottom(s)) {
    kind = skHeightSecond;
    sized = s;
  } else if (LeftOrRight(f) && (s == nullptr || s->GetAlign() == alClient)) {
    kind = skWidthFirst;
    sized = f;
  } else if (f->GetAlign() == alClient && s != nullptr && LeftOrRight(s)) {
    kind = skWidthSecond;
    sized = s;
  }
  // The bar must sit at the same edge as the control it sizes.
  if (sized == nullptr || sized->GetAlign() != GetAlign()) return skNone;
  return kind;
}

// Probes the pixel just outside the bar's aligned side and returns the first other child of the
// parent, in child order, whose bounds hold it; for alTop the probe is (Left, Top - 1).
TControl* TRxSplitter::AdjacentControl() const {
  TWinControl* parent = GetParent();
  if (parent == nullptr) return nullptr;
  TPoint p;
  switch (GetAlign()) {
    case alTop: p = TPoint{GetLeft(), GetTop() - 1}; break;
    case alBottom: p = TPoint{GetLeft(), GetTop() + GetHeight()}; break;
    case alLeft: p = TPoint{GetLeft() - 1, GetTop()}; break;
    case alRight: p = TPoint{GetLeft() + GetWidth(), GetTop()}; break;
    default: return nullptr;
  }
  for (Integer i = 0; i < parent->GetControlCount(); ++i) {
    TControl* c = parent->GetControl(i);
    if (c == this) continue;
    const TRect r = c->GetBoundsRect();
    // Right and Bottom are exclusive, so a control that ends exactly at the probe pixel does not
    // count.
    if (p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) return c;
  }
  return nullptr;
}

void TRxSplitter::ApplySplitCursor() {
  const TSplitKind kind = SplitKind();
  // Height splits move vertically and get crVSplit, width splits get crHSplit, and a bar with no
  // valid split keeps the default cursor.
  SetCursor(kind == skNone ? crDefault : Vertical(kind) ? crVSplit : crHSplit);
}

// Measured across the axis of the kind fixed at the press, not the current one.
Integer TRxSplitter::Thickness() const { return Vertical(FKind) ? GetHeight() : GetWidth(); }

void TRxSplitter::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // Other buttons, a press during a drag, a bar without a parent and design time all leave the
  // drag unstarted.
  if (Button != mbLeft || FDragging || GetParent() == nullptr || GetComponentState().Contains(csDesigning)) return;
  // The kind is found again at each press because alignments may have changed since the cursor was
  // set.
  FKind = SplitKind();
  if (FKind == skNone) return;
  FDragging = true;
  // No tips pop up over the line while it moves.
  FSavedShowHint = Application->GetShowHint();
  Application->SetShowHint(false);
  // Capture sends the following moves and the release to the bar even when the pointer leaves it.
  SetMouseCapture(true);
  // Esc, wherever the keyboard focus is, cancels the drag and goes no
  // further; every other key reaches its control as usual.
  FEscWatch = std::make_unique<TKeyWatch>([this](Word Key) {
    if (Key != VK_ESCAPE || !FDragging) return false;
    // The cursor goes through as client coordinates like a mouse event; with Apply false it sizes
    // nothing.
    const TPoint at = ScreenToClient(GetCursorPos());
    StopLineDrag(at.X, at.Y, false);
    return true;
  });
  // Every later pointer position is measured from this press point.
  FPress = TPoint{X, Y};
  StartLineDrag();
}

void TRxSplitter::StartLineDrag() {
  TWinControl* parent = GetParent();
  const TRect client = parent->GetClientRect();
  // FLimits is the parent's client area shrunk by both limits and shifted by the bar's place. With
  // a client height of 400, limits of 20 and a bar at Top 100, FLimits.Top is -80 and
  // FLimits.Bottom is 280.
  FLimits = TRect{client.Left + FTopLeftLimit - GetLeft(), client.Top + FTopLeftLimit - GetTop(),
                  client.Right - FBottomRightLimit - GetLeft(), client.Bottom - FBottomRightLimit - GetTop()};
  FNoDrop = false;
  // The line is a child of the parent. Its free notification lets Notification clear FLine if the
  // parent frees it first.
  FLine = new TInvertedLine(parent);
  FLine->FreeNotification(this);
  // No real line has this position, so TrackLine's unchanged check never skips the first
  // placement.
  FLinePos = TPoint{-1000000, -1000000};
  TrackLine(TPoint{GetLeft() + GetWidth() / 2, GetTop() + GetHeight() / 2});
}

// Worked example: with FPress.Y 1, thickness 3 and limits from -80 to 280, a pointer at Y 400
// gives lead 399, which is cut to 277, so Y becomes 278. A pointer at Y -200 gives lead -201,
// which is raised to -80, so Y becomes -79.
TPoint TRxSplitter::ClampDragPoint(TPoint P) const {
  const Integer t = Thickness();
  // The leading edge moves by the pointer's distance from the press.
  if (Vertical(FKind)) {
    Integer lead = P.Y - FPress.Y;
    lead = std::min(lead, FLimits.Bottom - t);
    // The lower bound is applied last, so when the limits cross in a small parent, the top or left
    // limit wins.
    lead = std::max(lead, FLimits.Top);
    P.Y = lead + FPress.Y;
  } else {
    Integer lead = P.X - FPress.X;
    lead = std::min(lead, FLimits.Right - t);
    lead = std::max(lead, FLimits.Left);
    P.X = lead + FPress.X;
  }
  return P;
}

void TRxSplitter::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  // Moves are ignored when no drag is running or the capture has been lost.
  if (!FDragging || !GetMouseCapture()) return;
  bool allow = true;
  if (OnPosChanging) OnPosChanging(this, X, Y, allow);
  DragStep(X, Y, allow);
}

void TRxSplitter::DragStep(Integer X, Integer Y, bool AllowChange) {
  // A refused step leaves the line where it was and shows the no-drop cursor. FNoDrop records
  // this, so the next allowed step that is not clamped restores the split cursor.
  if (!AllowChange) {
    SetCursor(crNoDrop);
    FNoDrop = true;
    return;
  }
  const TPoint c = ClampDragPoint(TPoint{X, Y});
  // The cursor changes only when the clamped state flips, not on every step.
  const bool clamped = Vertical(FKind) ? c.Y != Y : c.X != X;
  if (clamped != FNoDrop) {
    FNoDrop = clamped;
    SetCursor(clamped ? crNoDrop : Vertical(FKind) ? crVSplit : crHSplit);
  }
  // The line runs through the bar's centre at the dragged position.
  TrackLine(TPoint{GetLeft() + c.X - FPress.X + GetWidth() / 2, GetTop() + c.Y - FPress.Y + GetHeight() / 2});
}

// The line is w thick: 2 for bars under 4 pixels, otherwise the bar's thickness less 2. It is
// centred on the position, so thickness 3 and centre 151 cover rows 150 and 151.
void TRxSplitter::TrackLine(TPoint P) {
  if (FLine == nullptr) return;
  const TRect client = GetParent()->GetClientRect();
  const Integer t = Thickness();
  const Integer w = t < 4 ? 2 : t - 2;
  TPoint pos;
  // The upper bound is kept no lower than the lower bound, because std::clamp needs lo <= hi, for
  // example with an empty client area.
  if (Vertical(FKind))
    pos = TPoint{GetLeft(), std::clamp(P.Y, client.Top, std::max(client.Top, client.Bottom - 1))};
  else
    pos = TPoint{std::clamp(P.X, client.Left, std::max(client.Left, client.Right - 1)), GetTop()};
  // An unchanged position moves nothing, and FLinePos keeps the line last shown, which
  // FinishLineDrag uses after a refused release.
  if (pos.X == FLinePos.X && pos.Y == FLinePos.Y) return;
  FLinePos = pos;
  if (Vertical(FKind))
    FLine->SetBounds(GetLeft(), pos.Y - w / 2, GetWidth(), w);
  else
    FLine->SetBounds(pos.X - w / 2, GetTop(), w, GetHeight());
}

void TRxSplitter::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  // Only the left button ends a drag; StopLineDrag does nothing when no drag is running.
  if (Button == mbLeft) StopLineDrag(X, Y, true);
}

void TRxSplitter::StopLineDrag(Integer X, Integer Y, bool Apply) {
  if (!FDragging) return;
  // Capture is released before the handler runs.
  if (GetMouseCapture()) SetMouseCapture(false);
  bool allow = Apply;
  // Only an applying release asks the handler. Esc passes Apply false, which also makes allow
  // false.
  if (Apply && OnPosChanging) OnPosChanging(this, X, Y, allow);
  FinishLineDrag(X, Y, Apply, allow);
}

void TRxSplitter::FinishLineDrag(Integer X, Integer Y, bool Apply, bool AllowChange) {
  delete FLine;
  FLine = nullptr;
  // Esc keeps the sizes as they were; a release the handler refuses goes
  // where the line was last shown (the line runs through the bar's centre).
  const bool resize = Apply;
  if (!AllowChange) {
    // These steps invert DragStep's centre formula, turning the line's shown centre back into a
    // pointer position. With Top 100, FPress.Y 1, Height 3 and the line at 151, Y is 151 - 100 + 1
    // - 1 = 51.
    X = FLinePos.X - GetLeft() + FPress.X - GetWidth() / 2;
    Y = FLinePos.Y - GetTop() + FPress.Y - GetHeight() / 2;
  }
  // First kinds size the first control and second kinds the second one.
  TControl* sized = FKind == skHeightFirst || FKind == skWidthFirst ? FControlFirst : FControlSecond;
  TWinControl* parent = GetParent();
  if (resize && sized != nullptr && parent != nullptr) {
    // The point is clamped again, so the applied move matches the limits the line respected.
    const TPoint c = ClampDragPoint(TPoint{X, Y});
    Integer dx = c.X - FPress.X, dy = c.Y - FPress.Y;
    // A control at the right or bottom edge grows as the bar moves away
    // from that edge.
    auto aligned = [this](TAlign A) {
      return (FControlFirst != nullptr && FControlFirst->GetAlign() == A) ||
             (FControlSecond != nullptr && FControlSecond->GetAlign() == A);
    };
    // A right-aligned control and a bar moved 30 pixels left give dx of -30, which becomes +30, so
    // that control grows by 30.
    if (aligned(alRight)) dx = -dx;
    if (aligned(alBottom)) dy = -dy;
    // The parent realigns only once, at EnableAlign, after the size has changed.
    parent->DisableAlign();
    if (Vertical(FKind)) {
      // The size is kept at least 1. A size that would fill the room left beside the bar is cut to
      // 3 below it: with a client height of 300 and a 3-pixel bar the room is 297, so a wished 310
      // becomes 294.
      Integer h = std::max(1, sized->GetHeight() + dy);
      const Integer room = parent->GetClientHeight() - GetHeight();
      if (h >= room) h = room - 3;
      // max again covers a room of 3 or less, where room - 3 is not positive.
      sized->SetHeight(std::max(1, h));
    } else {
      Integer w = std::max(1, sized->GetWidth() + dx);
      const Integer room = parent->GetClientWidth() - GetWidth();
      if (w >= room) w = room - 3;
      sized->SetWidth(std::max(1, w));
    }
    parent->EnableAlign();
  }
  // The drag state is cleared whether or not anything was sized.
  FDragging = false;
  Application->SetShowHint(FSavedShowHint);
  FEscWatch.reset();
  ApplySplitCursor();
  // This fires after every applying release, including one the handler refused, which was sized to
  // the line last shown.
  if (resize && OnPosChanged) OnPosChanged(this);
}

void TRxSplitter::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  // Each bevel draws its rings and shrinks r, so the inner bevel nests inside the outer one and
  // the fill covers what is left. Lowered bevels are shadowed at top and left; raised ones are the
  // reverse.
  auto bevel = [&](TPanelBevel Bevel) {
    if (Bevel == bvNone) return;
    const bool lowered = Bevel == bvLowered;
    Frame3D(canvas, r, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow, FBevelWidth);
  };
  bevel(FBevelOuter);
  bevel(FBevelInner);
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(r);
}
