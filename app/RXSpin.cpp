/*
 * Implements the numeric spin edit and its two kinds of spin control. TRxSpinEdit keeps its value
 * only as text. GetValue parses the text by value type, SetValue clamps the value and formats it,
 * and Step joins the two, silencing the edit's own change event with FChanging and firing it once
 * when the text really changes. BuildSpinControl creates either a TRxSpinButton or a TRxUpDown as
 * a child and wires its clicks to StepUp and StepDown. FitSpinControl then places the control and
 * narrows the text area whenever the size or look changes. The diagonal button tracks the pressed
 * half across mouse events and repeats clicks from a timer.
 */
#include "app/RXSpin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/sysutils.h"

namespace {

// Rounds half to even and keeps the result inside the 64-bit range (NaN
// gives 0).
Int64 RoundToInt64(long double V) {
  // NaN is caught first, since every comparison with NaN is false and casting it would be
  // undefined.
  if (std::isnan(V)) return 0;
  const long double r = std::nearbyintl(V);
  // The bound is 2^63, so values at or beyond it saturate instead of being cast out of range: 1e19
  // gives the Int64 maximum.
  if (r >= 9.2233720368547758e18L) return std::numeric_limits<Int64>::max();
  if (r <= -9.2233720368547758e18L) return std::numeric_limits<Int64>::min();
  return static_cast<Int64>(r);
}

// First repeat after the press, then the steady rate.
constexpr Cardinal kFirstRepeat = 400;
constexpr Cardinal kNextRepeat = 100;

// The default glyphs: 6 x 6 black arrows on white, the white left out.
std::unique_ptr<TBitmap> DefaultGlyph(bool Up) {
  static const char* const kUp[6] = {"......", "..##..", ".####.", "######", "......", "......"};
  static const char* const kDown[6] = {"......", "......", "######", ".####.", "..##..", "......"};
  const char* const* rows = Up ? kUp : kDown;
  // Only the '#' cells are painted. The bottom row is all '.', so the bottom-left pixel, which
  // serves as the transparent colour, is background in both glyphs.
  auto b = std::make_unique<TBitmap>(6, 6, pf1bit);
  for (Integer y = 0; y < 6; ++y)
    for (Integer x = 0; x < 6; ++x)
      if (rows[y][x] == '#') b->GetCanvas()->SetPixel(x, y, clBlack);
  return b;
}

// V in fixed-point text with Decimals places, from at most 15 significant
// digits: places past them read as zeros, however large V or Decimals are.
String SpinFixedText(long double V, Integer Decimals) {
  // Infinities and NaN are written as 0.
  if (!std::isfinite(V)) V = 0;
  char lead[64];
  // %.14Le prints 15 significant digits (one before the point, 14 after) and then the exponent.
  // For 1234.5 it gives 1.23450000000000e+03, so exp10 is 3.
  std::snprintf(lead, sizeof lead, "%.14Le", V);
  const char* e = std::strchr(lead, 'e');
  const long exp10 = e != nullptr ? std::strtol(e + 1, nullptr, 10) : 0;
  // Digits before the point plus the places wanted.
  const long kept = exp10 + 1 + Decimals;
  if (kept < 15) {
    // Fewer digits than 15: the usual rounding to the places is exact, and
    // the text stays short (at most 14 digits before the point).
    std::string text(static_cast<size_t>(Decimals) + 64, '\0');
    const int n = std::snprintf(text.data(), text.size(), "%.*Lf", static_cast<int>(Decimals), V);
    text.resize(static_cast<size_t>(std::max(0, n)));
    // A value that rounds to all zeros drops its sign: -0.001 with 2 places prints -0.00 and
    // becomes 0.00.
    if (text.find_first_of("123456789") == String::npos && !text.empty() && text[0] == '-') text.erase(0, 1);
    return text;
  }
  // The 15 significant digits, then zeros.
  String digits;
  // Collects the mantissa digits up to the 'e', skipping the sign and the point.
  for (const char* c = lead; c != e && *c != '\0'; ++c)
    if (*c >= '0' && *c <= '9') digits += *c;
  // Digit I sits at place before - I: places past the point count down.
  const long before = exp10 + 1;
  // Indices below 0 or past the 15 digits give '0'. For 0.001234 with 20 places, before is -2, so
  // indices -2 and -1 give the zeros in 0.001234 and the tail is zeros.
  auto digitAt = [&](long I) { return I >= 0 && I < static_cast<long>(digits.size()) ? digits[I] : '0'; };
  String text = V < 0 ? "-" : "";
  if (before <= 0) text += '0';
  for (long i = 0; i < before; ++i) text += digitAt(i);
  if (Decimals > 0) text += '.';
  for (long i = before; i < before + Decimals; ++i) text += digitAt(i);
  return text;
}

std::unique_ptr<TBitmap> CopyGlyph(TBitmap* Source) {
  auto b = std::make_unique<TBitmap>();
  b->Assign(Source);
  return b;
}

// Draws Glyph centred on (X, Y), its transparent colour left out.
void DrawGlyph(TCanvas* Canvas, TBitmap* Glyph, Integer X, Integer Y) {
  if (!Glyph || Glyph->GetEmpty()) return;
  const Integer w = Glyph->GetWidth(), h = Glyph->GetHeight();
  // Integer halving: a 6-wide glyph centred on X = 10 spans 7 to 13.
  const Integer left = X - w / 2, top = Y - h / 2;
  Canvas->CopyFromSurface(TRect{left, top, left + w, top + h}, Glyph, TRect{0, 0, w, h}, Glyph->GetTransparentColor());
}

}  // namespace

// ---------------------------------------------------------------------------
// TRxSpinButton
// ---------------------------------------------------------------------------

TRxSpinButton::TRxSpinButton(TComponent* AOwner) : TCustomControl(AOwner) {
  SetColor(clBtnFace);
  // The button starts as a 20 x 20 square at its current position.
  SetBounds(GetLeft(), GetTop(), 20, 20);
  FUpGlyph = DefaultGlyph(true);
  FDownGlyph = DefaultGlyph(false);
}

TRxSpinButton::~TRxSpinButton() {
  OnTopClick = nullptr;
  OnBottomClick = nullptr;
}

void TRxSpinButton::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // Clears the pointers to a focus control or timer that is being freed, so later presses do not
  // touch them. The timer is created with this button as its owner.
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
  if (Operation == opRemove && AComponent == FRepeatTimer) FRepeatTimer = nullptr;
}

void TRxSpinButton::SetFocusControl(TWinControl* Value) {
  // The old control's notification is removed, so only the current focus control reports its
  // freeing.
  if (FFocusControl != nullptr) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

TSpinButtonState TRxSpinButton::HalfAt(Integer W, Integer H, Integer X, Integer Y) {
  if (W <= 0) return sbTopDown;
  // The diagonal runs from (0, H) to (W, 0). In a 20 x 20 button, (15, 10) is in the bottom half
  // because 10 > 20 - 15, and (5, 10) is in the top half because 10 is not > 15. A width of 0 or
  // less counts as the top half.
  return static_cast<double>(Y) > H - static_cast<double>(H) / W * X ? sbBottomDown : sbTopDown;
}

void TRxSpinButton::SetDown(TSpinButtonState Value) {
  // The control repaints only when the state really changes.
  if (Value == FDown) return;
  FDown = Value;
  Invalidate();
}

void TRxSpinButton::FireClick(TSpinButtonState Half) {
  const TNotifyEvent& e = Half == sbTopDown ? OnTopClick : OnBottomClick;
  if (e) e(this);
}

void TRxSpinButton::EnabledChanged() {
  // Disabling the button releases any pressed half.
  if (!GetEnabled()) SetDown(sbNotDown);
  Invalidate();
}

void TRxSpinButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !GetEnabled()) return;
  if (FFocusControl != nullptr && FFocusControl->GetTabStop() && FFocusControl->CanFocus() &&
      !FFocusControl->Focused())
    FFocusControl->SetFocus();
  // A press that comes while a half still shows down skips the click and only restarts the timer.
  if (FDown == sbNotDown) {
    FDragDown = HalfAt(GetWidth(), GetHeight(), X, Y);
    SetDown(FDragDown);
    FireClick(FDragDown);
    // A click handler that took the press away (a dialog, say) ends it.
    if (GetKeyState(VK_LBUTTON) >= 0) {
      SetDown(sbNotDown);
      if (GetMouseCapture()) SetMouseCapture(false);
      return;
    }
  }
  // The timer is made at the first press and reused by every later press.
  if (FRepeatTimer == nullptr) {
    FRepeatTimer = new TTimer(this);
    FRepeatTimer->SetOnTimer([this](TObject* Sender) { TimerExpired(Sender); });
  }
  // Disabling and re-enabling restarts the countdown, so the first repeat comes a full 400 ms
  // after this press.
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetInterval(kFirstRepeat);
  FRepeatTimer->SetEnabled(true);
  FDragging = true;
}

void TRxSpinButton::TimerExpired(TObject*) {
  // Every tick sets the steady interval, so after the first tick the rest come 100 ms apart.
  FRepeatTimer->SetInterval(kNextRepeat);
  // The timer keeps ticking afterwards; its ticks do nothing while no half
  // is held.
  if (FDown == sbNotDown || !GetMouseCapture()) return;
  try {
    FireClick(FDown);
  } catch (...) {
    // A throwing handler stops the timer, so the error does not repeat on every tick.
    FRepeatTimer->SetEnabled(false);
    throw;
  }
}

void TRxSpinButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  const bool inside = X >= 0 && Y >= 0 && X < GetWidth() && Y < GetHeight();
  const bool onHalf = inside && HalfAt(GetWidth(), GetHeight(), X, Y) == FDragDown;
  // While dragging, the first-pressed half shows down only while the pointer is over it. Elsewhere
  // FDown becomes sbNotDown, and the timer ticks then fire nothing.
  SetDown(onHalf ? FDragDown : sbNotDown);
}

void TRxSpinButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FDragging = false;
  SetDown(sbNotDown);
}

// A disabled button paints as up, whatever FDown holds.
void TRxSpinButton::Paint() { PaintStateImage(GetEnabled() ? FDown : sbNotDown); }

void TRxSpinButton::PaintStateImage(TSpinButtonState State) {
  TCanvas* c = GetCanvas();
  const Integer w = GetClientWidth(), h = GetClientHeight();
  // A client area this small has no room for the frame and bevels.
  if (w <= 2 || h <= 2) return;
  c->GetBrush()->SetColor(clBtnFace);
  c->FillRect(TRect{0, 0, w, h});
  // Frame and the diagonal between the halves.
  c->GetPen()->SetColor(clWindowFrame);
  c->GetBrush()->SetStyle(bsClear);
  c->Rectangle(0, 0, w, h);
  // Starting and ending one pixel outside the client area makes the diagonal reach both corners.
  c->MoveTo(-1, h);
  c->LineTo(w, -1);
  // Bevels: raised, or sunk for the pressed half.
  const TColor topLight = State == sbTopDown ? clBtnShadow : clBtnHighlight;
  const TColor bottomDark = State == sbBottomDown ? clBtnHighlight : clBtnShadow;
  c->GetPen()->SetColor(topLight);
  c->MoveTo(1, h - 3);
  c->LineTo(1, 1);
  c->LineTo(w - 3, 1);
  c->GetPen()->SetColor(bottomDark);
  c->MoveTo(w - 2, 2);
  c->LineTo(w - 2, h - 2);
  c->LineTo(2, h - 2);
  // Each half's edge along the diagonal: the top half's lower one, the
  // bottom half's upper one.
  c->GetPen()->SetColor(State == sbTopDown ? clBtnHighlight : clBtnShadow);
  c->MoveTo(1, h - 3);
  c->LineTo(w - 2, 0);
  c->GetPen()->SetColor(State == sbBottomDown ? clBtnShadow : clBtnHighlight);
  c->MoveTo(2, h - 2);
  c->LineTo(w - 1, 1);
  if (State == sbBottomDown) {
    c->GetPen()->SetColor(clBtnShadow);
    c->MoveTo(3, h - 2);
    c->LineTo(w - 1, 2);
  }
  // The glyphs, centred a little inside each half; the up glyph moves with
  // its pressed half.
  const Integer shift = State == sbTopDown ? 1 : 0;
  DrawGlyph(c, FUpGlyph.get(), w / 4 + 1 + shift, h / 4 + 1 + shift);
  DrawGlyph(c, FDownGlyph.get(), 3 * w / 4 - 1, 3 * h / 4 - 1);
}

void TRxSpinButton::SetUpGlyph(TBitmap* Value) {
  // The bitmap is copied, so the caller's bitmap is not kept.
  FUpGlyph = Value && !Value->GetEmpty() ? CopyGlyph(Value) : DefaultGlyph(true);
  Invalidate();
}

void TRxSpinButton::SetDownGlyph(TBitmap* Value) {
  FDownGlyph = Value && !Value->GetEmpty() ? CopyGlyph(Value) : DefaultGlyph(false);
  Invalidate();
}

// ---------------------------------------------------------------------------
// TRxUpDown
// ---------------------------------------------------------------------------

TRxUpDown::TRxUpDown(TComponent* AOwner) : TUpDown(AOwner) {
  SetOrientation(udVertical);
  // The range -1 to 1 with position 0 lets either arrow move the position by one, and
  // ThumbPosition reads its sign.
  SetMin(-1);
  SetMax(1);
  SetPosition(0);
  SetWidth(SpinWidth());
}

TRxUpDown::~TRxUpDown() { OnClick = nullptr; }

// The width is the smaller of the system scroll-bar width and 15.
Integer TRxUpDown::SpinWidth() { return std::min(GetSystemMetrics(SM_CXVSCROLL), 15); }

void TRxUpDown::ButtonClick(TUDBtnType Button) {
  if (!GetEnabled() || FInScroll) return;
  // The position is set to ±1 directly, then reported.
  SetPosition(Button == btNext ? 1 : -1);
  ThumbPosition(GetPosition());
}

void TRxUpDown::ThumbPosition(Integer Pos) {
  if (FInScroll) return;
  FInScroll = true;
  try {
    if (Pos > 0 && OnClick) OnClick(this, btNext);
    if (Pos < 0 && OnClick) OnClick(this, btPrev);
  } catch (...) {
    // The position goes back to 0 and the guard clears even when a handler throws, so the next
    // click again starts from 0.
    SetPosition(0);
    FInScroll = false;
    throw;
  }
  SetPosition(0);
  FInScroll = false;
}

void TRxUpDown::ClientResized(Integer NewWidth, Integer NewHeight) {
  TUpDown::ClientResized(NewWidth, NewHeight);
  // A resize to any other width snaps back, and the check skips the resize when the width is
  // already right.
  if (GetWidth() != SpinWidth()) SetWidth(SpinWidth());
}

// ---------------------------------------------------------------------------
// TRxSpinEdit
// ---------------------------------------------------------------------------

TRxSpinEdit::TRxSpinEdit(TComponent* AOwner) : TEdit(AOwner) {
  // FChanging is set around the initial text, so no change event fires for it.
  FChanging = true;
  SetText("0");
  FChanging = false;
  BuildSpinControl();
}

TRxSpinEdit::~TRxSpinEdit() {
  // No change event while the control goes.
  FChanging = true;
  FBuilding = true;
  OnChange = nullptr;
}

long double TRxSpinEdit::ClampValue(long double Value) const {
  // Equal bounds, including the default 0 and 0, mean no limit. Otherwise the bounds may come in
  // either order: with Min 10 and Max 1, 15 clamps to 10.
  if (FMaxValue == FMinValue) return Value;
  return std::clamp(Value, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
}

long double TRxSpinEdit::TextValue(bool& Ok) const {
  const String text = Trim(GetText());
  Ok = false;
  switch (FValueType) {
    case vtFloat: {
      double v = 0;
      Ok = TryStrToFloat(text, v);
      return v;
    }
    case vtHex: {
      Int64 v = 0;
      // Hex is parsed by adding a '$' prefix, so 'ff' gives 255. Text that already starts with '$'
      // or a sign is refused.
      Ok = !text.empty() && text[0] != '$' && text[0] != '-' && text[0] != '+' && TryStrToInt64("$" + text, v);
      return static_cast<long double>(v);
    }
    case vtInt: {
      Int64 v = 0;
      // Refusing '$' and 'x' keeps hex forms such as '$10' or '0x10' from being read as integers.
      Ok = !text.empty() && text[0] != '$' && text.find_first_of("xX") == String::npos && TryStrToInt64(text, v);
      return static_cast<long double>(v);
    }
  }
  return 0;
}

long double TRxSpinEdit::GetValue() {
  bool ok;
  const long double v = TextValue(ok);
  if (ok) return v;
  // Unreadable text reads as MinValue, rounded for integer types: a MinValue of 2.5 gives 2 under
  // vtInt.
  return FValueType == vtFloat ? FMinValue : static_cast<long double>(RoundToInt64(FMinValue));
}

void TRxSpinEdit::SetValue(long double Value) {
  const long double v = ClampValue(Value);
  String text;
  switch (FValueType) {
    case vtFloat:
      text = SpinFixedText(v, FDecimal);
      break;
    case vtHex:
      // The hex is written without a '$', the form TextValue reads back: 255 becomes 'FF'.
      text = IntToHex(RoundToInt64(v), 1);
      break;
    case vtInt:
      text = IntToStr(RoundToInt64(v));
      break;
  }
  SetText(text);
}

void TRxSpinEdit::SetValueType(TValueType Value) {
  if (Value == FValueType) return;
  // The value is read under the old type and then rewritten under the new one, so '10' under vtInt
  // becomes 'A' under vtHex.
  const long double v = GetValue();
  FValueType = Value;
  SetValue(v);
  if (Value != vtFloat) {
    FIncrement = static_cast<long double>(RoundToInt64(FIncrement));
    // An increment that rounds to 0, such as 0.4, becomes 1, so an integer step is never zero.
    if (FIncrement == 0) FIncrement = 1;
  }
}

void TRxSpinEdit::SetDecimal(Byte Value) {
  if (Value == FDecimal) return;
  // The value is read with the old place count and rewritten with the new one: 1.5 with 3 places
  // becomes '1.500'.
  const long double v = GetValue();
  FDecimal = Value;
  SetValue(v);
}

void TRxSpinEdit::Change() {
  if (!FChanging) TEdit::Change();
}

void TRxSpinEdit::Step(long double Delta, const TNotifyEvent& Event) {
  if (GetReadOnly()) {
    MessageBeep();
    return;
  }
  // The change event and Modified follow only a real text change. Stepping up at MaxValue writes
  // the same text, so only Event fires. SameText ignores case, so a hex 'ff' rewritten as 'FF'
  // counts as unchanged.
  const String before = GetText();
  FChanging = true;
  try {
    SetValue(GetValue() + Delta);
  } catch (...) {
    // FChanging is reset on failure too, or every later edit would lose its change event.
    FChanging = false;
    throw;
  }
  FChanging = false;
  if (!SameText(before, GetText())) {
    SetModified(true);
    TEdit::Change();
  }
  if (Event) Event(this);
}

void TRxSpinEdit::StepUp() { Step(FIncrement, OnTopClick); }
void TRxSpinEdit::StepDown() { Step(-FIncrement, OnBottomClick); }

bool TRxSpinEdit::AcceptsChar(char C) {
  const unsigned char u = static_cast<unsigned char>(C);
  // With the editor disabled, only control characters other than backspace are taken, so typing
  // cannot change the text.
  if (!FEditorEnabled) return u < 32 && C != '\b';
  if (u < 32) return true;
  if (C == '+' || C == '-' || (C >= '0' && C <= '9')) return true;
  const String text = GetText();
  if (FValueType == vtFloat) {
    // At most one point and one exponent letter are allowed, checked against the whole text. Signs
    // and digits are not limited; parsing decides validity.
    if (C == '.' && text.find('.') == String::npos) return true;
    if ((C == 'E' || C == 'e') && UpperCase(text).find('E') == String::npos) return true;
  }
  // Hex letters are taken in either case. Under vtInt nothing beyond signs and digits is taken.
  if (FValueType == vtHex) return (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
  return false;
}

void TRxSpinEdit::KeyDown(Word& Key, TShiftState Shift) {
  if (FArrowKeys && (Key == VK_UP || Key == VK_DOWN)) {
    if (Key == VK_UP)
      StepUp();
    else
      StepDown();
    // Zeroing Key keeps the edit from handling the arrow key too.
    Key = 0;
    return;
  }
  TEdit::KeyDown(Key, Shift);
}

void TRxSpinEdit::KeyPress(char& Key) {
  if (Key != '\0' && !AcceptsChar(Key)) {
    // A refused character is zeroed before the edit sees it.
    Key = '\0';
    MessageBeep();
    return;
  }
  TEdit::KeyPress(Key);
}

void TRxSpinEdit::WndProc(TMessage& Message) {
  if ((Message.Msg == WM_PASTE || Message.Msg == WM_CUT) && !CanPaste()) {
    // Returning without passing the message on keeps the edit from pasting or cutting.
    Message.Result = 1;
    return;
  }
  if (Message.Msg == WM_UNICHAR) {
    MessageBeep();
    Message.Result = 1;
    return;
  }
  TEdit::WndProc(Message);
}

void TRxSpinEdit::DoEnter() {
  // Selection happens only when focus arrives without the left button held, so a click that
  // focuses the edit does not select everything.
  if (FAutoSelect && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
  TEdit::DoEnter();
}

void TRxSpinEdit::DoExit() {
  // A typed value leaves the edit clamped and written as the control
  // writes its values ("1.5" becomes "1.50").
  bool ok;
  const long double v = TextValue(ok);
  // Text that does not convert is left as typed.
  if (ok) SetValue(v);
  TEdit::DoExit();
}

void TRxSpinEdit::EnabledChanged() {
  TEdit::EnabledChanged();
  if (FButton != nullptr) FButton->SetEnabled(GetEnabled());
  if (FUpDown != nullptr) FUpDown->SetEnabled(GetEnabled());
}

void TRxSpinEdit::SetArrowKeys(bool Value) {
  FArrowKeys = Value;
  PlaceSpinControl();
}

void TRxSpinEdit::SetButtonKind(TSpinButtonKind Value) {
  const TSpinButtonKind old = FButtonKind;
  // Without NewStyleControls the kind is forced to diagonal. The control is rebuilt only when the
  // stored kind actually changes.
  FButtonKind = NewStyleControls ? Value : bkDiagonal;
  if (old != FButtonKind) BuildSpinControl();
}

void TRxSpinEdit::BuildSpinControl() {
  // FBuilding keeps FitSpinControl from acting while the children are freed and made. It is
  // cleared before the final placement.
  FBuilding = true;
  delete FButton;
  FButton = nullptr;
  delete FUpDown;
  FUpDown = nullptr;
  if (FButtonKind == bkStandard) {
    FUpDown = new TRxUpDown(this);
    FUpDown->SetParent(this);
    FUpDown->OnClick = [this](TObject*, TUDBtnType Button) {
      // A click on the up-down moves focus to the edit when the edit can take it.
      if (GetTabStop() && CanFocus() && !Focused()) SetFocus();
      if (Button == btNext)
        StepUp();
      else
        StepDown();
    };
  } else {
    FButton = new TRxSpinButton(this);
    FButton->SetParent(this);
    // A press on the button focuses the edit.
    FButton->SetFocusControl(this);
    FButton->OnTopClick = [this](TObject*) { StepUp(); };
    FButton->OnBottomClick = [this](TObject*) { StepDown(); };
  }
  FBuilding = false;
  PlaceSpinControl();
  LimitTextArea();
}

Integer TRxSpinEdit::MinimalHeight() const {
  // Borders above and below a line of text in the edit's font.
  return 4 * GetSystemMetrics(SM_CYBORDER) + TextLineHeight() + 1;
}

void TRxSpinEdit::PlaceSpinControl() {
  const Integer w = GetWidth(), h = GetHeight();
  if (FUpDown != nullptr) {
    const Integer uw = TRxUpDown::SpinWidth();
    // The up-down fills the full height at the right edge.
    FUpDown->SetBounds(w - uw, 0, uw, h);
  }
  if (FButton != nullptr) {
    if (GetBorderStyle() != bsNone) {
      // A square inside the edit's frame at its right edge.
      const Integer side = std::max(0, h - 4);
      FButton->SetBounds(w - side - 2, 2, side, side);
    } else {
      // Without a frame the square takes the edit's full height.
      FButton->SetBounds(w - h, 0, h, h);
    }
  }
}

void TRxSpinEdit::LimitTextArea() {
  const Integer spin = FUpDown != nullptr ? FUpDown->GetWidth() : FButton != nullptr ? FButton->GetWidth() : 0;
  // The right margin is the spin control's width plus 2, so text does not run under the control.
  SetTextMargins(0, spin + 2);
}

void TRxSpinEdit::LookChanged() { FitSpinControl(); }

void TRxSpinEdit::ClientResized(Integer NewWidth, Integer NewHeight) {
  TEdit::ClientResized(NewWidth, NewHeight);
  FitSpinControl();
}

void TRxSpinEdit::FitSpinControl() {
  if (FBuilding) return;
  // An edit that is too low is only raised in this call; the spin control is not placed here.
  if (GetHeight() < MinimalHeight()) {
    SetHeight(MinimalHeight());
    return;
  }
  PlaceSpinControl();
  LimitTextArea();
}
