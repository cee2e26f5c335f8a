// Input of the controls: Qt's mouse, wheel, key and focus events become
// window messages, and the message handlers turn them into the controls'
// virtual handlers and events.
//
// Order of a left double click on a control with CS_DBLCLKS:
//   MouseDown, Click, MouseUp, DblClick, MouseDown (ssDouble), MouseUp.
// Wheel turns arrive as WM_MOUSEWHEEL with the signed delta (120 a notch)
// in the high word of WParam and the screen position in LParam; a control
// that does not take the turn passes the message on to its parent.
// Keys arrive as virtual-key codes with the shift state: the top-level
// control sees them first when it previews keys, then the focused control,
// then Enter and Esc go to the top-level control as dialog keys.
#include <QApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>

#include "platform/cursors.h"
#include "platform/menus.h"
#include "platform/inputrouter.h"
#include "platform/testhooks.h"

namespace {

// The control that gets every mouse message, wherever the pointer is. SetCaptureControl sets it,
// and so does InputMessage on a press with csCaptureMouse. Route sends mouse events to it in place
// of the control under the pointer, with the point mapped from screen coordinates into its own
// peer.
TControl* gCaptureControl = nullptr;
/// Keyboard modifiers and mouse buttons of the input event being handled
/// (what GetKeyState answers for, as the desktop's queued key state does).
Qt::KeyboardModifiers gModifiers;
// Route sets both fields from each mouse and wheel event, but a key event sets only gModifiers.
// The button state read during key handling is therefore the one left by the last mouse or wheel
// event.
Qt::MouseButtons gButtons;
/// The key event TypeKeyText hands on to a standard control's widget with
/// the characters left of a key: the router lets it through.
const QEvent* gPassedOn = nullptr;

// MK flags have no Alt bit, so KeysToShiftState reads Alt back through GetKeyState(VK_MENU).
WPARAM MouseKeyFlags(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods) {
  WPARAM k = 0;
  if (Buttons & Qt::LeftButton) k |= MK_LBUTTON;
  if (Buttons & Qt::RightButton) k |= MK_RBUTTON;
  if (Buttons & Qt::MiddleButton) k |= MK_MBUTTON;
  if (Mods & Qt::ShiftModifier) k |= MK_SHIFT;
  if (Mods & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

// Shift, Ctrl and the buttons come from the packed flags. Alt comes from the modifiers of the
// event being handled, since the flags cannot carry it.
TShiftState KeysToShiftState(WPARAM Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState ModifiersToShiftState(Qt::KeyboardModifiers Mods) {
  TShiftState s;
  if (Mods & Qt::ShiftModifier) s.Include(ssShift);
  if (Mods & Qt::ControlModifier) s.Include(ssCtrl);
  if (Mods & Qt::AltModifier) s.Include(ssAlt);
  return s;
}

// Each coordinate is cut to a signed 16-bit word, so UnpackPoint gives negative values back. For
// example, -5 packs as the word 0xFFFB and unpacks as -5. Values outside -32768..32767 do not
// survive the round trip.
LPARAM PackPoint(Integer X, Integer Y) {
  return MAKELPARAM(static_cast<Word>(static_cast<SmallInt>(X)), static_cast<Word>(static_cast<SmallInt>(Y)));
}

// Going through an unsigned integer lets LOWORD and HIWORD take the raw bits. The SmallInt casts
// then restore the sign that PackPoint kept.
TPoint UnpackPoint(LPARAM L) {
  return TPoint{static_cast<SmallInt>(LOWORD(static_cast<std::uintptr_t>(L))),
                static_cast<SmallInt>(HIWORD(static_cast<std::uintptr_t>(L)))};
}

// Walks to the outermost parent. With no parent, the control itself is returned, cast to
// TWinControl, so the result is null for a parentless non-windowed control. KeyDownChain and the
// other chains compare the result with the control to skip previewing themselves.
TWinControl* TopLevelOf(TControl* Control) {
  TWinControl* top = dynamic_cast<TWinControl*>(Control);
  for (TWinControl* p = Control->GetParent(); p != nullptr; p = p->GetParent()) top = p;
  return top;
}

/// Where the control's client area starts in its peer's coordinates.
QPoint ClientOrigin(TControl* Control) {
  const TPoint off = Control->GetClientOffset();
  return QPoint(off.X, off.Y);
}

}  // namespace

// ---------------------------------------------------------------------------
// Key codes
// ---------------------------------------------------------------------------

Word KeyToVirtualKey(int QtKey, bool Keypad) {
  // Keypad digits and operators are tried first, so a keypad '+' gives VK_ADD and not VK_OEM_PLUS.
  // Other keypad keys fall through to the main table like any key. 0 means the key has no code,
  // and Route then lets only its text through.
  if (Keypad) {
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return static_cast<Word>(VK_NUMPAD0 + (QtKey - Qt::Key_0));
    switch (QtKey) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Period: return VK_DECIMAL;
      case Qt::Key_Slash: return VK_DIVIDE;
      default: break;
    }
  }
  // The Qt codes for letters, digits and F1..F24 run in the same order as the virtual-key codes,
  // so an offset from the first key of each range gives the code. For example, Key_C gives 'A' + 2
  // = 'C', whatever the shift state.
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return static_cast<Word>('A' + (QtKey - Qt::Key_A));
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return static_cast<Word>('0' + (QtKey - Qt::Key_0));
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return static_cast<Word>(VK_F1 + (QtKey - Qt::Key_F1));
  switch (QtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    // Both characters of one symbol key share its code, so Key_Plus and Key_Equal both give
    // VK_OEM_PLUS. The shift state tells them apart.
    case Qt::Key_Plus:
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: return 0;
  }
}

// A test hook override wins over everything else. Otherwise only Shift, Ctrl, Alt and the three
// mouse buttons are known, read from the event being handled, and any other key reads as up.
// "Down" is a negative value with the high bit set, which is why callers test < 0.
SmallInt GetKeyState(Integer VirtKey) {
  if (auto forced = TestHooks::KeyStateOverride(VirtKey)) return *forced ? SmallInt(-128) : SmallInt(0);
  bool down = false;
  switch (VirtKey) {
    case VK_SHIFT: down = (gModifiers & Qt::ShiftModifier) != 0; break;
    case VK_CONTROL: down = (gModifiers & Qt::ControlModifier) != 0; break;
    case VK_MENU: down = (gModifiers & Qt::AltModifier) != 0; break;
    case VK_LBUTTON: down = (gButtons & Qt::LeftButton) != 0; break;
    case VK_RBUTTON: down = (gButtons & Qt::RightButton) != 0; break;
    case VK_MBUTTON: down = (gButtons & Qt::MiddleButton) != 0; break;
    default: break;
  }
  return down ? SmallInt(-128) : SmallInt(0);
}

// Alt comes from the KF_ALTDOWN_DATA bit, which KeyDownChain and KeyUpChain put in LParam when the
// shift state holds ssAlt. Shift and Ctrl come from the current event's modifiers.
TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (KeyData & KF_ALTDOWN_DATA) s.Include(ssAlt);
  return s;
}

namespace {
// Counts every MessageBeep call so GetBeepCount can report them. The counter is atomic, so reads
// from other threads see whole values.
std::atomic<Integer> gBeeps{0};
}

void MessageBeep() {
  ++gBeeps;
  QApplication::beep();
}

Integer GetBeepCount() { return gBeeps.load(); }

// A test hook position wins over the real one. The result is in screen coordinates.
TPoint GetCursorPos() {
  if (auto p = TestHooks::PointerPosOverride()) return *p;
  const QPoint p = QCursor::pos();
  return TPoint{p.x(), p.y()};
}

TControl* GetCaptureControl() { return gCaptureControl; }

// Setting the control that already holds capture does nothing, not even a WM_CANCELMODE. The old
// holder loses any Qt grab and then gets WM_CANCELMODE, which clears its pending click.
// gCaptureControl changes first, so that handler already sees itself without capture. No Qt grab
// is taken while a button is held or the peer is hidden; Route still redirects by gCaptureControl
// in that case.
void SetCaptureControl(TControl* Control) {
  if (Control == gCaptureControl) return;
  TControl* old = gCaptureControl;
  gCaptureControl = Control;
  if (old != nullptr) {
    QWidget* w = old->GetPeer();
    if (QWidget::mouseGrabber() == w) w->releaseMouse();
    old->Perform(WM_CANCELMODE, 0, 0);
  }
  if (Control != nullptr && Control->GetPeer()->isVisible() && QApplication::mouseButtons() == Qt::NoButton)
    Control->GetPeer()->grabMouse();
}

// ---------------------------------------------------------------------------
// TControl: mouse
// ---------------------------------------------------------------------------

bool TControl::GetMouseCapture() const { return gCaptureControl == this; }

// Passing false releases capture only if this control holds it; it never clears another control's
// capture.
void TControl::SetMouseCapture(bool Value) {
  if (Value)
    SetCaptureControl(this);
  else if (gCaptureControl == this)
    SetCaptureControl(nullptr);
}

// Unlike SetCaptureControl(nullptr), this sends no WM_CANCELMODE. FClicked survives, so the button
// release that calls this can still produce Click.
void TControl::ReleaseInput() {
  if (gCaptureControl == this) {
    gCaptureControl = nullptr;
    if (QWidget::mouseGrabber() == GetPeer()) GetPeer()->releaseMouse();
  }
}

// Client coordinates start at the client offset inside the peer, so that offset is added before
// mapping to the screen. ScreenToClient takes it off after mapping back.
TPoint TControl::ClientToScreen(TPoint P) {
  const QPoint g = GetPeer()->mapToGlobal(ClientOrigin(this) + QPoint(P.X, P.Y));
  return TPoint{g.x(), g.y()};
}

TPoint TControl::ScreenToClient(TPoint P) {
  const QPoint c = GetPeer()->mapFromGlobal(QPoint(P.X, P.Y)) - ClientOrigin(this);
  return TPoint{c.x(), c.y()};
}

// InputMessage calls these virtuals; each one only fires its event when that event is set.
void TControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::CMMouseEnter(TMessage&) {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage&) {
  if (OnMouseLeave) OnMouseLeave(this);
}

// Returns true as soon as OnMouseWheel handles the turn, and then the accumulator is left alone.
// Otherwise the remainder is counted in whole notches. For example, two turns of 60 give false,
// then one DoMouseWheelUp with the accumulator back at 0. A turn of 240 gives two calls, and only
// the last call's answer is returned. A part notch returns false, so Route also offers the turn to
// the parent.
bool TControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  if (handled) return true;
  // Whole notches only: high-resolution wheels send parts of one.
  FWheelAccumulator += WheelDelta;
  while (FWheelAccumulator <= -WHEEL_DELTA || FWheelAccumulator >= WHEEL_DELTA) {
    const bool up = FWheelAccumulator > 0;
    // Stepping toward zero keeps the sign of the remainder. For example, 60 followed by -120
    // leaves -60, and no handler fires.
    FWheelAccumulator += up ? -WHEEL_DELTA : WHEEL_DELTA;
    handled = up ? DoMouseWheelUp(Shift, MousePos) : DoMouseWheelDown(Shift, MousePos);
  }
  return handled;
}

bool TControl::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, Shift, MousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, Shift, MousePos, handled);
  return handled;
}

// Disabling drops capture through SetCaptureControl, so the control gets WM_CANCELMODE and its
// pending click ends. Route also swallows mouse events aimed at a disabled target.
void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  GetPeer()->setEnabled(Value);
  if (!Value && gCaptureControl == this) SetCaptureControl(nullptr);
  EnabledChanged();
  Invalidate();
}

// TextChanged runs only when the caption really changes.
void TControl::SetCaption(const String& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  TextChanged();
}

// Both the hint setters reapply the tooltip every time, even when the value is unchanged.
void TControl::SetHint(const String& Value) {
  FHint = Value;
  ApplyHint();
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  ApplyHint();
}

void TControl::ApplyHint() {
  // Qt asks the widget under the pointer, then its parents: the peer's tip
  // serves a standard control's own widget too.
  // Qt takes a tip that looks like markup for rich text: the hint is shown
  // as it stands (a file name with "<h1>" in it draws no heading).
  const QString tip = QString::fromStdString(FHint);
  // An empty tip removes any tooltip while ShowHint is off.
  GetPeer()->setToolTip(!FShowHint ? QString() : Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip) : tip);
}

// FreeNotification makes Notification clear FPopupMenu when the menu is removed. A menu set
// earlier keeps its own registration.
void TControl::SetPopupMenu(TPopupMenu* Value) {
  FPopupMenu = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetCursor(TCursor Value) {
  FCursor = Value;
  ApplyCursor(GetPeer(), Value);
}

// Returns true for the mouse, key and focus messages handled here and false for anything else.
// Mouse messages are handled for any control; key and focus messages only for a TWinControl.
bool TControl::InputMessage(TMessage& Message) {
  const Cardinal msg = Message.Msg;
  // Relies on the right- and middle-button messages each forming a consecutive range (down, up,
  // double click). Anything outside those ranges counts as the left button. Only the down and
  // double-click cases use this helper.
  auto button = [msg]() {
    if (msg >= WM_RBUTTONDOWN && msg <= WM_RBUTTONDBLCLK) return mbRight;
    if (msg >= WM_MBUTTONDOWN && msg <= WM_MBUTTONDBLCLK) return mbMiddle;
    return mbLeft;
  };
  const TPoint pt = UnpackPoint(Message.LParam);
  switch (msg) {
    case WM_MOUSEMOVE:
      MouseMove(KeysToShiftState(Message.WParam), pt.X, pt.Y);
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // The press takes capture directly: no Qt grab, and the previous holder gets no
      // WM_CANCELMODE. Route then sends moves and the release here even after the pointer leaves.
      if (FControlStyle.Contains(csCaptureMouse)) gCaptureControl = this;
      // Only a left press on a control with csClickEvents arms Click. A left release or a
      // WM_CANCELMODE disarms it.
      if (msg == WM_LBUTTONDOWN && FControlStyle.Contains(csClickEvents)) FClicked = true;
      MouseDown(button(), KeysToShiftState(Message.WParam), pt.X, pt.Y);
      return true;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    // DblClick comes before a MouseDown that carries ssDouble. FClicked stays unset, so the
    // release that follows gives no second Click.
    case WM_MBUTTONDBLCLK: {
      if (FControlStyle.Contains(csCaptureMouse)) gCaptureControl = this;
      if (msg == WM_LBUTTONDBLCLK && FControlStyle.Contains(csClickEvents)) DblClick();
      TShiftState shift = KeysToShiftState(Message.WParam);
      shift.Include(ssDouble);
      MouseDown(button(), shift, pt.X, pt.Y);
      return true;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // The release ends the capture its press took (no WM_CANCELMODE: the
      // control lets go itself).
      if (FControlStyle.Contains(csCaptureMouse) && gCaptureControl == this) ReleaseInput();
      // Click needs the left release to land inside the client rectangle. For example, a press at
      // (5,5) released at (-3,10) gives MouseUp but no Click. When Click does fire, it comes
      // before MouseUp.
      const bool clicked = msg == WM_LBUTTONUP && FClicked;
      if (msg == WM_LBUTTONUP) FClicked = false;
      const TMouseButton b = msg == WM_LBUTTONUP ? mbLeft : msg == WM_RBUTTONUP ? mbRight : mbMiddle;
      const TRect client = GetClientRect();
      if (clicked && pt.X >= 0 && pt.Y >= 0 && pt.X < client.Right && pt.Y < client.Bottom) Click();
      MouseUp(b, KeysToShiftState(Message.WParam), pt.X, pt.Y);
      // The popup opens after MouseUp, at the screen point of the right-button release.
      if (msg == WM_RBUTTONUP && FPopupMenu != nullptr) {
        const TPoint at = ClientToScreen(pt);
        FPopupMenu->Popup(at.X, at.Y);
      }
      return true;
    }
    case WM_MOUSEWHEEL: {
      // WParam carries the signed delta in its high word and the MK flags in its low word. LParam
      // holds the screen position, not a client one, so MousePos reaches the handlers in screen
      // coordinates.
      const auto delta = static_cast<SmallInt>(HIWORD(Message.WParam));
      // A Result of 1 tells Route's parent walk to stop.
      Message.Result = DoMouseWheel(KeysToShiftState(LOWORD(Message.WParam)), delta, pt) ? 1 : 0;
      return true;
    }
    case WM_CANCELMODE:
      FClicked = false;
      return true;
    default:
      break;
  }
  auto* win = dynamic_cast<TWinControl*>(this);
  if (win == nullptr) return false;
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // The handler gets Key by reference and sets it to 0 to consume the key; Result 1 reports
      // that. For example, WParam VK_RETURN with OnKeyDown setting Key to 0 gives Result 1. A
      // WParam of 0 never counts as consumed.
      Word key = static_cast<Word>(Message.WParam);
      win->KeyDown(key, KeyDataToShiftState(Message.LParam));
      // Non-zero: a handler consumed the key.
      Message.Result = Message.WParam != 0 && key == 0 ? 1 : 0;
      return true;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      Word key = static_cast<Word>(Message.WParam);
      win->KeyUp(key, KeyDataToShiftState(Message.LParam));
      Message.Result = Message.WParam != 0 && key == 0 ? 1 : 0;
      return true;
    }
    case WM_CHAR: {
      // KeyPressChain sends the character as an unsigned byte, and this cast gets the same char
      // back.
      char key = static_cast<char>(Message.WParam);
      win->KeyPress(key);
      Message.Result = Message.WParam != 0 && key == '\0' ? 1 : 0;
      return true;
    }
    case WM_SETFOCUS:
      win->DoEnter();
      return true;
    case WM_KILLFOCUS:
      win->DoExit();
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// TWinControl: focus and keys
// ---------------------------------------------------------------------------

bool TWinControl::CanFocus() const {
  // The control and every parent must be visible and enabled. One hidden or disabled ancestor
  // makes the answer false.
  for (const TControl* c = this; c != nullptr; c = c->GetParent())
    if (!c->GetVisible() || !c->GetEnabled()) return false;
  return true;
}

bool TWinControl::Focused() const { return GetFocusWidget()->hasFocus(); }

// A window that is shown but not active is activated first, so the focus lands in the active
// window.
void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  QWidget* w = GetFocusWidget();
  if (QWidget* top = w->window(); top->isVisible() && !top->isActiveWindow()) top->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
}

// The focus policy changes only when the peer is the focus widget; a standard control's own widget
// keeps its policy. ClickFocus lets a click still focus a control that Tab skips.
void TWinControl::SetTabStop(bool Value) {
  FTabStop = Value;
  if (GetFocusWidget() == GetPeer()) GetPeer()->setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

QWidget* TWinControl::GetFocusWidget() const { return GetPeer(); }

// Keeps the known order of entries that are still children, drops children that are gone, and
// appends new windowed children in FControls order. For example, FTabList [B,A] with FControls
// [A,B,C] becomes [B,A,C].
void TWinControl::SyncTabList() {
  // Pointers of children gone are only compared, never followed.
  std::vector<TWinControl*> list;
  for (TWinControl* w : FTabList)
    if (std::find(FControls.begin(), FControls.end(), w) != FControls.end()) list.push_back(w);
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr && std::find(list.begin(), list.end(), w) == list.end())
      list.push_back(w);
  FTabList = std::move(list);
}

// A control without a parent has no tab order and answers -1. Otherwise the answer is its index in
// the parent's tab list after a sync.
Integer TWinControl::GetTabOrder() const {
  TWinControl* parent = GetParent();
  if (parent == nullptr) return -1;
  parent->SyncTabList();
  const auto& list = parent->FTabList;
  return static_cast<Integer>(std::find(list.begin(), list.end(), this) - list.begin());
}

// The position is clamped to the list. For example, in [A,B,C], B.SetTabOrder(10) removes B,
// clamps 10 to 2 and gives [A,C,B]; a negative value puts the control first. Qt's tab chain is
// then relinked over every pair of neighbours in the list.
void TWinControl::SetTabOrder(Integer Value) {
  TWinControl* parent = GetParent();
  if (parent == nullptr) return;
  parent->SyncTabList();
  auto& list = parent->FTabList;
  list.erase(std::find(list.begin(), list.end(), this));
  const size_t at = static_cast<size_t>(std::clamp<Integer>(Value, 0, static_cast<Integer>(list.size())));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
  for (size_t i = 1; i < list.size(); ++i) QWidget::setTabOrder(list[i - 1]->GetFocusWidget(), list[i]->GetFocusWidget());
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// ---------------------------------------------------------------------------
// Routing Qt events
// ---------------------------------------------------------------------------

bool TInputRouter::HasNativeWidget(const TControl* Control) {
  // True for a windowed control whose focus widget is not its peer, that is, a standard control
  // with its own Qt widget inside the peer. Route sends that widget's events through the control's
  // messages first and then lets the widget have them unless a handler consumed them.
  return dynamic_cast<const TWinControl*>(Control) != nullptr &&
         static_cast<const TWinControl*>(Control)->GetFocusWidget() != Control->GetPeer();
}

// The order is: preview by the top-level control, then the control's message, then the dialog key.
// Any step can end the chain, and the result is 0 once the key is consumed. The preview works on
// the local Key, so it can change the key the control sees; for example, turning VK_RETURN into
// VK_TAB sends VK_TAB. If a handler destroyed the peer, nothing more is touched.
Word TInputRouter::KeyDownChain(TWinControl* Control, Word Key, TShiftState Shift) {
  TWinControl* top = TopLevelOf(Control);
  if (top != Control && top->WantsKeyPreview()) top->KeyDown(Key, Shift);
  if (Key == 0) return 0;
  QPointer<QWidget> alive = Control->GetPeer();
  const LPARAM data = Shift.Contains(ssAlt) ? KF_ALTDOWN_DATA : 0;
  if (Control->Perform(Shift.Contains(ssAlt) ? WM_SYSKEYDOWN : WM_KEYDOWN, Key, data) != 0) return 0;
  if (alive.isNull()) return 0;
  // Only Enter and Esc that the control left unconsumed go to the top-level control, which may be
  // the control itself.
  if ((Key == VK_RETURN || Key == VK_ESCAPE) && top->DialogKey(Key, Shift)) return 0;
  return Key;
}

// Works like KeyDownChain, without dialog keys and without a check for a destroyed peer. Returns 0
// when the preview or the control consumed the key.
Word TInputRouter::KeyUpChain(TWinControl* Control, Word Key, TShiftState Shift) {
  TWinControl* top = TopLevelOf(Control);
  if (top != Control && top->WantsKeyPreview()) top->KeyUp(Key, Shift);
  if (Key == 0) return 0;
  const LPARAM data = Shift.Contains(ssAlt) ? KF_ALTDOWN_DATA : 0;
  return Control->Perform(Shift.Contains(ssAlt) ? WM_SYSKEYUP : WM_KEYUP, Key, data) != 0 ? 0 : Key;
}

// Returns true when the key's text has been dealt with and the event must not reach the widget.
// Ctrl combinations type nothing here. A single ASCII character goes through KeyPressChain, and
// true means a handler consumed it. A single character above ASCII goes out as WM_UNICHAR, where a
// non-zero Result means it was taken. Empty text falls through to the loop and returns false.
bool TInputRouter::TypeKeyText(TWinControl* Control, const QKeyEvent* Event) {
  if (Event->modifiers() & Qt::ControlModifier) return false;
  // A letter and its combining accent become the one character they make.
  const QString text = Event->text().normalized(QString::NormalizationForm_C);
  // A character outside the BMP is two UTF-16 units long, so it misses this test and reaches the
  // single-code-point WM_UNICHAR path below.
  if (text.size() == 1 && text[0].unicode() < 0x80)
    return KeyPressChain(Control, static_cast<char>(text[0].unicode())) == '\0';
  const QList<uint> points = text.toUcs4();
  if (points.size() == 1) return points[0] >= 0x80 && Control->Perform(WM_UNICHAR, points[0], 0) != 0;
  // A key that types several characters (an emoji with its modifier, a
  // composed sequence) hands each on as if typed alone, so that a control
  // refuses each one it cannot hold as it refuses any key, never dropping
  // the lot without a sign. A standard control's widget then types the
  // characters nobody refused.
  const QPointer<QWidget> alive = Control->GetPeer();
  QString kept;
  for (const uint point : points) {
    if (alive.isNull()) return true;
    const bool refused = point < 0x80 ? KeyPressChain(Control, static_cast<char>(point)) == '\0'
                                      : Control->Perform(WM_UNICHAR, point, 0) != 0;
    if (!refused) {
      const auto p = static_cast<char32_t>(point);
      kept += QString::fromUcs4(&p, 1);
    }
  }
  if (alive.isNull()) return true;
  // Nobody refused anything, so the original event reaches the widget as it is.
  if (kept == text) return false;
  // For example, with text "ab" where only 'a' was refused, a copy of the event carrying "b" goes
  // to the focus widget. gPassedOn marks that copy so Route lets it through untouched. For a
  // control without its own widget, WM_CHAR or WM_UNICHAR has already delivered each character.
  if (!kept.isEmpty() && HasNativeWidget(Control)) {
    QKeyEvent rest(Event->type(), Event->key(), Event->modifiers(), kept);
    const QScopedValueRollback<const QEvent*> passing(gPassedOn, &rest);
    QApplication::sendEvent(Control->GetFocusWidget(), &rest);
  }
  return true;
}

// The preview can change or clear the character before the control sees it. The result is '\0'
// when either one consumed it. The unsigned-char cast keeps WParam between 0 and 255.
char TInputRouter::KeyPressChain(TWinControl* Control, char Key) {
  TWinControl* top = TopLevelOf(Control);
  if (top != Control && top->WantsKeyPreview()) top->KeyPress(Key);
  if (Key == '\0') return '\0';
  return Control->Perform(WM_CHAR, static_cast<unsigned char>(Key), 0) != 0 ? '\0' : Key;
}

// Returns true to stop the event and false to let Qt deliver it on. The pattern for a standard
// control is this: mouse, wheel and key events arriving at its peer are stopped, input-method and
// focus events there pass unseen, and events from its own widget pass on to that widget after the
// messages unless a handler consumed them.
bool TInputRouter::Route(TControl* Control, QWidget* Source, QEvent* Event) {
  if (Event == gPassedOn) return false;
  const bool native = HasNativeWidget(Control);
  const bool onPeer = Source == Control->GetPeer();
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      // A standard control's widget passes on what it ignores: the control
      // already had its message.
      if (native && onPeer) return true;
      auto* me = static_cast<QMouseEvent*>(Event);
      gModifiers = me->modifiers();
      gButtons = me->buttons();
      TControl* target = Control;
      // Points are mapped from the widget that got the event into the peer. Under another
      // control's capture, the global position is mapped into the capturer's peer instead.
      QPoint local = Source->mapTo(Control->GetPeer(), me->position().toPoint());
      if (gCaptureControl != nullptr && gCaptureControl != Control) {
        target = gCaptureControl;
        local = target->GetPeer()->mapFromGlobal(me->globalPosition().toPoint());
      }
      local -= ClientOrigin(target);
      // Mouse input to a disabled target is swallowed without any message.
      if (!target->GetEnabled()) return true;
      Cardinal msg = WM_MOUSEMOVE;
      const Qt::MouseButton b = me->button();
      // Up and double-click messages are the down message plus 1 and plus 2. The control's window
      // handle is created before its class style is read, and without CS_DBLCLKS a double click
      // arrives as another down message.
      const Cardinal base = b == Qt::RightButton ? WM_RBUTTONDOWN : b == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
      if (Event->type() == QEvent::MouseButtonPress) msg = base;
      if (Event->type() == QEvent::MouseButtonRelease) msg = base + 1;
      if (Event->type() == QEvent::MouseButtonDblClick) {
        target->HandleNeeded();
        msg = (target->GetWindowParams().WindowClassStyle & CS_DBLCLKS) ? base + 2 : base;
      }
      // Buttons other than left, right and middle send no message, though their moves still do.
      if (msg != WM_MOUSEMOVE && b != Qt::LeftButton && b != Qt::RightButton && b != Qt::MiddleButton) return !native;
      // The release's key flags still hold the released button, as the
      // desktop's do not: take it out.
      Qt::MouseButtons buttons = me->buttons();
      // For example, a left release while the right button is held gives Left|Right from Qt, which
      // becomes MK_RBUTTON alone.
      if (Event->type() == QEvent::MouseButtonRelease) buttons &= ~b;
      target->Perform(msg, MouseKeyFlags(buttons, me->modifiers()), PackPoint(local.x(), local.y()));
      return !native;
    }
    case QEvent::Wheel: {
      if (native && onPeer) return true;
      auto* we = static_cast<QWheelEvent*>(Event);
      gModifiers = we->modifiers();
      gButtons = we->buttons();
      // Only vertical turns count; a purely horizontal turn has a delta of 0 and passes on.
      const Integer delta = we->angleDelta().y();
      if (delta == 0) return !native;
      const QPoint g = we->globalPosition().toPoint();
      // For example, a delta of -120 becomes the word 0xFF88 in the high half, above the MK flags.
      // InputMessage reads it back as a signed -120.
      const WPARAM wp = (static_cast<WPARAM>(static_cast<Word>(static_cast<SmallInt>(delta))) << 16) |
                        MouseKeyFlags(we->buttons(), we->modifiers());
      QPointer<QWidget> alive = Control->GetPeer();
      // The turn goes to the control first and then to each parent, until one sets a non-zero
      // Result. The walk also stops if a handler destroyed the starting control's peer.
      for (TControl* c = Control; c != nullptr; c = c->GetParent()) {
        if (c->Perform(WM_MOUSEWHEEL, wp, PackPoint(g.x(), g.y())) != 0) return true;
        if (alive.isNull()) return true;
      }
      return !native;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      if (native && onPeer) return true;
      auto* win = dynamic_cast<TWinControl*>(Control);
      if (win == nullptr) return false;
      auto* ke = static_cast<QKeyEvent*>(Event);
      gModifiers = ke->modifiers();
      // The keypad modifier selects the numpad codes, so keypad '5' gives VK_NUMPAD5 and not '5'.
      const Word vk = KeyToVirtualKey(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
      // A key without a key code of its own (an accented letter of a
      // national layout) still types its character.
      if (vk == 0 && (Event->type() == QEvent::KeyRelease || ke->text().isEmpty())) return !native;
      const TShiftState shift = ModifiersToShiftState(ke->modifiers());
      if (Event->type() == QEvent::KeyRelease) {
        // Auto-repeat releases are ignored, so KeyUp fires once, at the real release. Auto-repeat
        // presses still reach KeyDown each time.
        if (ke->isAutoRepeat()) return false;
        return KeyUpChain(win, vk, shift) == 0 || !native;
      }
      // Tab moves the focus unless the control asks for it.
      if (vk == VK_TAB && win->Perform(CM_WANTSPECIALKEY, vk, 0) == 0) return false;
      QPointer<QWidget> alive = Control->GetPeer();
      // A consumed key types nothing. For example, OnKeyDown setting Key to 0 for 'A' means no
      // KeyPress of 'a' follows.
      if (vk != 0 && KeyDownChain(win, vk, shift) == 0) return true;
      if (alive.isNull()) return true;
      // The paste and cut keys of a standard control's widget become the
      // control's messages; a control that takes them (Result 1) has done
      // or refused the paste, and the widget does not paste again.
      if (native) {
        const Cardinal clip = ke->matches(QKeySequence::Paste) ? WM_PASTE : ke->matches(QKeySequence::Cut) ? WM_CUT : 0;
        if (clip != 0 && win->Perform(clip, 0, 0) != 0) return true;
        if (alive.isNull()) return true;
      }
      if (TypeKeyText(win, ke)) return true;
      return !native;
    }
    case QEvent::InputMethod: {
      // Text an input method commits is typed text: each character goes
      // through the control's key handling as a key's would, and only
      // what the control takes is committed.
      if (native && onPeer) return false;
      auto* win = dynamic_cast<TWinControl*>(Control);
      if (win == nullptr) return false;
      auto* im = static_cast<QInputMethodEvent*>(Event);
      const QString commit = im->commitString();
      if (commit.isEmpty()) return false;
      const QPointer<QWidget> alive = Control->GetPeer();
      QString kept;
      for (const uint point : commit.toUcs4()) {
        if (alive.isNull()) return true;
        // ASCII goes through KeyPressChain, so the preview can replace it. For example, a commit
        // of "ab" with 'a' consumed is rewritten to "b", keeping the replacement range.
        if (point < 0x80) {
          const char c = KeyPressChain(win, static_cast<char>(point));
          if (c != '\0') kept += QChar(static_cast<ushort>(static_cast<unsigned char>(c)));
        } else if (win->Perform(WM_UNICHAR, point, 0) == 0) {
          const auto p = static_cast<char32_t>(point);
          kept += QString::fromUcs4(&p, 1);
        }
      }
      if (alive.isNull()) return true;
      if (kept != commit) im->setCommitString(kept, im->replacementStart(), im->replacementLength());
      return !native;
    }
    case QEvent::FocusIn: {
      if (native && onPeer) return false;
      auto* win = dynamic_cast<TWinControl*>(Control);
      if (win == nullptr) return false;
      // The top-level control learns which control gained focus through the pointer in LParam. Qt
      // still processes the focus event afterwards.
      win->Perform(WM_SETFOCUS, 0, 0);
      if (TWinControl* top = TopLevelOf(win)) top->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(win));
      return false;
    }
    case QEvent::FocusOut: {
      if (native && onPeer) return false;
      // Losing focus sends only WM_KILLFOCUS; the top-level control gets no CM_FOCUSCHANGED for
      // it.
      if (auto* win = dynamic_cast<TWinControl*>(Control)) win->Perform(WM_KILLFOCUS, 0, 0);
      return false;
    }
    default:
      return false;
  }
}
