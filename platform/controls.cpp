/*
 * Provides the window layer under the controls: screen metrics with overridable values, handles
 * that reach a control through a shared state, the Qt peer widget, and the TControl, TWinControl
 * and TCustomControl basics. A handle holds only a weak pointer to the state, so posted calls and
 * coalesced messages from any thread run on the main thread only while the control lives. Painting
 * is deferred: InvalidateRect gathers one bounding invalid rectangle and lists the control as
 * pending, and ProcessPendingPaints, Update or the peer's paint event later sends WM_PAINT. For a
 * TCustomControl that paint erases and draws into an off-screen surface, which PaintPeer copies
 * inside the frame. Geometry flows from SetBounds through PlacePeer and UpdateClientSize, which
 * subtracts frame and scroll bar insets, resizes the surface and sends WM_SIZE.
 */
#include "platform/controls.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/inputrouter.h"
#include "platform/sysutils.h"
#include "platform/testhooks.h"
#include "platform/threads.h"

// ---------------------------------------------------------------------------
// Screen metrics
// ---------------------------------------------------------------------------

namespace {

// Serializes the override lookups in GetSystemMetrics against SetSystemMetricsOverride and
// ClearSystemMetricsOverrides.
std::mutex gMetricsLock;
// A function-local static, so the map exists at its first use whatever the order of static
// initialization.
std::map<Integer, Integer>& MetricOverrides() {
  static std::map<Integer, Integer> overrides;
  return overrides;
}

// Null when no QGuiApplication exists, including under a plain QCoreApplication, so callers return
// their fallbacks instead of asking Qt for a screen.
QScreen* PrimaryScreen() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  return QGuiApplication::primaryScreen();
}

}  // namespace

// An override for Index wins. Otherwise fixed frame, border, scroll bar and caption sizes are
// returned, the screen size comes from the primary screen (0 without one), and any other index
// gives 0. The lock covers only the lookup, so the screen query and IsRemoteSession run unlocked.
Integer GetSystemMetrics(Integer Index) {
  {
    std::lock_guard<std::mutex> lk(gMetricsLock);
    auto it = MetricOverrides().find(Index);
    if (it != MetricOverrides().end()) return it->second;
  }
  switch (Index) {
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 16;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return 19;
    case SM_CYSMCAPTION:
      return 15;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      QScreen* screen = PrimaryScreen();
      if (screen == nullptr) return 0;
      const QRect g = screen->geometry();
      return Index == SM_CXSCREEN ? g.width() : g.height();
    }
    case SM_REMOTESESSION:
      return IsRemoteSession() ? 1 : 0;
    default:
      return 0;
  }
}

// Replaces any earlier override for the same Index; it stays until ClearSystemMetricsOverrides and
// affects every later GetSystemMetrics call, FrameSize and the scroll bar insets included.
void SetSystemMetricsOverride(Integer Index, Integer Value) {
  std::lock_guard<std::mutex> lk(gMetricsLock);
  MetricOverrides()[Index] = Value;
}

void ClearSystemMetricsOverrides() {
  std::lock_guard<std::mutex> lk(gMetricsLock);
  MetricOverrides().clear();
}

// Without a screen (or with a zero depth) it falls back to 24 bits and 96 dots per inch;
// resolution and unknown indexes give 0. Dots per inch are rounded to the nearest integer, half
// away from zero: 143.5 gives 144.
Integer GetScreenDeviceCaps(Integer Index) {
  QScreen* screen = PrimaryScreen();
  switch (Index) {
    case BITSPIXEL:
      return screen != nullptr && screen->depth() > 0 ? screen->depth() : 24;
    case LOGPIXELSX:
      return screen != nullptr ? static_cast<Integer>(std::lround(screen->logicalDotsPerInchX())) : 96;
    case LOGPIXELSY:
      return screen != nullptr ? static_cast<Integer>(std::lround(screen->logicalDotsPerInchY())) : 96;
    case HORZRES:
      return screen != nullptr ? screen->geometry().width() : 0;
    case VERTRES:
      return screen != nullptr ? screen->geometry().height() : 0;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Window handles and posted messages
// ---------------------------------------------------------------------------

/// What a handle refers to. Owned by the control; Control is cleared (on the
/// main thread) when the control goes, HasParent is readable anywhere.
struct TWindowState {
  // The live control, or null once its destructor has begun clearing the state; posted calls read
  // it on the main thread.
  TControl* Control = nullptr;
  // Written with release stores in SetParent, SetParentWindow, PeerDestroyed and the destructor,
  // so WindowHasParent can read it with acquire from another thread.
  std::atomic<bool> HasParent{false};
  /// Coalesced messages waiting on the main thread, by number.
  std::mutex CoalescedLock;
  // The latest parameters per message number; an entry exists from the first coalesced post until
  // its queued delivery takes it.
  std::map<Cardinal, std::pair<WPARAM, LPARAM>> Coalesced;
  /// The mark of the calls posted as program events (the state's own
  /// address marks the others).
  char EventMark = 0;
};

// Equality by ownership, not by address: owner_before compares control blocks, so two handles to
// one state stay equal after it expires, two empty handles are equal, and a handle to a dead state
// never equals one to a new state at the same address.
bool operator==(const TWindowHandle& A, const TWindowHandle& B) {
  return !A.FState.owner_before(B.FState) && !B.FState.owner_before(A.FState);
}

// True while the control still holds its state; the destructor resets FState, so any handle turns
// false from then on.
bool IsWindow(const TWindowHandle& Wnd) { return !Wnd.FState.expired(); }

bool WindowHasParent(const TWindowHandle& Wnd) {
  // The lock keeps the state alive for the read; a gone window reads as having no parent.
  std::shared_ptr<TWindowState> state = Wnd.FState.lock();
  return state != nullptr && state->HasParent.load(std::memory_order_acquire);
}

// Fails at once for a gone window. The queued lambda keeps only a weak pointer, so it does not
// keep the state alive, and it calls Proc only if the state still exists and still names a
// control. The tag given to PostToMainThread is the state's address for window calls and
// EventMark's address for program events, which keeps program events apart from the window's own
// calls.
bool PostWindowCall(const TWindowHandle& Wnd, std::function<void(TControl*)> Proc, bool ProgramEvent) {
  std::shared_ptr<TWindowState> target = Wnd.FState.lock();
  if (target == nullptr) return false;
  std::weak_ptr<TWindowState> weak = target;
  PostToMainThread(
      [weak, Proc = std::move(Proc)] {
        std::shared_ptr<TWindowState> state = weak.lock();
        if (state != nullptr && state->Control != nullptr) Proc(state->Control);
      },
      ProgramEvent ? static_cast<const void*>(&target->EventMark) : target.get());
  return true;
}

bool RunPostedWindowCalls(const TWindowHandle& Wnd) {
  // The state's address marks the window's calls. A call left by a window
  // gone before, whose state had the same address, finds its window gone
  // and does nothing, here as in its turn.
  const std::shared_ptr<TWindowState> state = Wnd.FState.lock();
  // False for a gone window; otherwise what RunQueuedCallsFor reports for the calls tagged with
  // this state's address, which excludes program events.
  return state != nullptr && RunQueuedCallsFor(state.get());
}

// While a delivery for Msg is queued, a new post only overwrites its parameters, so posts between
// pumps collapse into one Perform with the last values: posting (1,0) and then (2,0) gives a
// single Perform(Msg, 2, 0). A later post's ProgramEvent flag has no effect then; the first post's
// tag stays.
bool PostCoalescedMessage(const TWindowHandle& Wnd, Cardinal Msg, WPARAM WParam, LPARAM LParam, bool ProgramEvent) {
  std::shared_ptr<TWindowState> state = Wnd.FState.lock();
  if (state == nullptr) return false;
  {
    std::lock_guard<std::mutex> lk(state->CoalescedLock);
    auto it = state->Coalesced.find(Msg);
    if (it != state->Coalesced.end()) {
      it->second = {WParam, LParam};
      return true;
    }
    // The first post for Msg records its parameters, then queues one delivery after the lock is
    // released.
    state->Coalesced.emplace(Msg, std::make_pair(WParam, LParam));
  }
  std::weak_ptr<TWindowState> weak = state;
  PostToMainThread(
      [weak, Msg] {
        std::shared_ptr<TWindowState> s = weak.lock();
        if (s == nullptr) return;
        std::pair<WPARAM, LPARAM> params;
        {
          std::lock_guard<std::mutex> lk(s->CoalescedLock);
          auto it = s->Coalesced.find(Msg);
          if (it == s->Coalesced.end()) return;
          params = it->second;
          // The entry is taken out under the lock before Perform, so a post made during that
          // Perform queues a fresh delivery instead of being lost in this one.
          s->Coalesced.erase(it);
        }
        if (s->Control != nullptr) s->Control->Perform(Msg, params.first, params.second);
      },
      ProgramEvent ? static_cast<const void*>(&state->EventMark) : state.get());
  return true;
}

// Not coalesced: every post queues its own Perform with its own parameters, dropped if the control
// is gone when it runs.
bool PostMessage(const TWindowHandle& Wnd, Cardinal Msg, WPARAM WParam, LPARAM LParam, bool ProgramEvent) {
  return PostWindowCall(
      Wnd, [Msg, WParam, LParam](TControl* Control) { Control->Perform(Msg, WParam, LParam); }, ProgramEvent);
}

// ---------------------------------------------------------------------------
// The Qt peer
// ---------------------------------------------------------------------------

namespace {
// The control running its paint (WM_PAINT): its drawings are shown by the
// update the paint asks for at its end, not one each (main thread).
TControl* gPainting = nullptr;

// The control whose peer is in its paint event, and the region that event
// paints: a paint of the control run there and within that region is shown
// by the event itself (main thread).
struct TPeerPaint {
  TControl* Control = nullptr;
  QRegion Region;
};
// Saved and restored around each peer paint event, so a paint event nested in another leaves the
// outer one's control and region in place.
TPeerPaint gPeerPaint;
}  // namespace

/// The widget standing for a control: hands Qt's paint and pointer events to
/// the control while it exists.
class TControlPeer : public QWidget {
 public:
  // WA_OpaquePaintEvent spares Qt from clearing the background, since PaintPeer covers the widget.
  explicit TControlPeer(TControl* Control) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Every pointer move is a message, with or without a button down.
    setMouseTracking(true);
    // Stays hidden until SyncPeerVisibility finds the control visible and under a parent window.
    hide();
    // Events sent while the widget is set up go nowhere: the control is
    // still being built and does not know its peer yet.
    FControl = Control;
  }
  // The control's own destructor clears FControl before deleting the peer, so PeerDestroyed runs
  // only when something else deletes it.
  ~TControlPeer() override {
    // Deleted by a Qt window it was placed in, not by its control.
    if (FControl != nullptr) FControl->PeerDestroyed();
  }
  // Null while the control is being built and after the control is gone or has moved to a new
  // peer; every handler checks it first.
  TControl* FControl = nullptr;

 protected:
  bool event(QEvent* Event) override {
    // Mouse, wheel, key and focus events become the control's messages.
    if (FControl != nullptr && TInputRouter::Route(FControl, this, Event)) return true;
    // Events the router leaves go through Qt's usual dispatch to the handlers below.
    return QWidget::event(Event);
  }
  // Makes sure the handle exists, then runs any pending WM_PAINT with gPeerPaint naming this
  // control and the event's region, so a TCustomControl paint inside that region skips asking for
  // one more update. Only then is the peer drawn with PaintPeer, showing the fresh surface.
  void paintEvent(QPaintEvent* Event) override {
    if (FControl == nullptr) return;
    FControl->HandleNeeded();
    const TPeerPaint outer = gPeerPaint;
    gPeerPaint = {FControl, Event->region()};
    FControl->RunPendingPaint();
    gPeerPaint = outer;
    if (FControl == nullptr) return;  // the paint freed the control
    QPainter painter(this);
    FControl->PaintPeer(painter);
  }
  void enterEvent(QEnterEvent*) override {
    // Goes through Perform, so WndProc dispatches it to CMMouseEnter; leaveEvent does the same
    // with CMMouseLeave.
    if (FControl != nullptr) FControl->Perform(CM_MOUSEENTER, 0, 0);
  }
  void leaveEvent(QEvent*) override {
    if (FControl != nullptr) FControl->Perform(CM_MOUSELEAVE, 0, 0);
  }
  void wheelEvent(QWheelEvent* Event) override {
    if (FControl == nullptr) return;
    // Qt's vertical angle delta is 120 per notch, positive away from the
    // user, as the message wants it.
    const int delta = Event->angleDelta().y();
    // A purely horizontal wheel move has no vertical delta and produces no message.
    if (delta == 0) return;
    Word keys = 0;
    if (Event->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    if (Event->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    const QPoint global = Event->globalPosition().toPoint();
    // Keys go in the low word and the delta in the high word; delta and screen coordinates are cut
    // to signed 16 bits, so one notch toward the user, -120, becomes 0xFF88.
    FControl->Perform(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<Word>(static_cast<int16_t>(delta))),
                      MAKELPARAM(static_cast<Word>(static_cast<int16_t>(global.x())),
                                 static_cast<Word>(static_cast<int16_t>(global.y()))));
    Event->accept();
  }
};

namespace {

/// Controls with a pending paint, in the order their paints became pending.
/// Main thread only.
std::vector<TControl*>& PendingPaints() {
  // A control is listed at most once: SetPendingPaint adds it only when FPaintPending turns from
  // false to true.
  static std::vector<TControl*> list;
  return list;
}

QColor ToQColor(TColor Color) {
  // ColorToRGB resolves the colour to an RGB value before its channels are split.
  const TColor c = ColorToRGB(Color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Right and Bottom are exclusive: {0,0,10,10} with {5,5,20,20} gives {5,5,10,10}, while
// {0,0,10,10} with {10,0,20,10} only touches and gives the empty TRect{}.
TRect Intersect(const TRect& A, const TRect& B) {
  TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
          std::min(A.Bottom, B.Bottom)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return TRect{};
  return r;
}

// Zero or inverted width or height counts as empty.
bool IsEmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// An empty side is ignored, so Union(TRect{}, R) is R; otherwise it is the bounding box, which may
// cover pixels in neither rectangle.
TRect Union(const TRect& A, const TRect& B) {
  if (IsEmptyRect(A)) return B;
  if (IsEmptyRect(B)) return A;
  return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
               std::max(A.Bottom, B.Bottom)};
}

/// Frame width on each side from the window's styles.
TPoint FrameSize(const TCreateParams& P) {
  // Both frames add up: with a client edge and a border, each side is 2 + 1 = 3 by the default
  // metrics.
  TPoint f;
  if (P.ExStyle & WS_EX_CLIENTEDGE) {
    f.X += GetSystemMetrics(SM_CXEDGE);
    f.Y += GetSystemMetrics(SM_CYEDGE);
  }
  if (P.Style & WS_BORDER) {
    f.X += GetSystemMetrics(SM_CXBORDER);
    f.Y += GetSystemMetrics(SM_CYBORDER);
  }
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// TControl
// ---------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), FState(std::make_shared<TWindowState>()), FPeer(new TControlPeer(this)) {
  // The state points back at the control so handles and posted calls reach it until the destructor
  // clears this.
  FState->Control = this;
}

// Order matters. First the control leaves the pending-paint list and releases input, so nothing
// calls into it halfway through destruction. It then unlinks from its parent and clears the state,
// so queued calls find no control and handles read no parent. Last, the peer is detached before
// deletion so its destructor does not call PeerDestroyed.
TControl::~TControl() {
  SetPendingPaint(false);
  ReleaseInput();
  if (FParent != nullptr) {
    TWinControl* parent = FParent;
    auto& siblings = FParent->FControls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    FParent = nullptr;
    // The parent realigns only if the control took part in aligning (aligned and visible), and not
    // when the parent itself is being destroyed.
    if (FAlign != alNone && FVisible && !parent->GetComponentState().Contains(csDestroying)) parent->Realign();
  }
  FState->Control = nullptr;
  FState->HasParent.store(false, std::memory_order_release);
  FState.reset();
  FPeer->FControl = nullptr;
  delete FPeer;
  FPeer = nullptr;
}

QWidget* TControl::GetPeer() const { return FPeer; }

void TControl::PeerDestroyed() {
  // Only a parent window of the program's own deletes a peer behind the
  // control's back (it deletes its Qt children): the window is gone, so
  // forget it and go on with a new peer. The children's peers move over
  // before the old peer's own destructor would delete them.
  FPeer->FControl = nullptr;
  FParentWindow = nullptr;
  FState->HasParent.store(HasParentWindow(), std::memory_order_release);
  FPeer = new TControlPeer(this);
  // The new peer takes the old one's place under the parent control's peer and gets the control's
  // geometry and visibility.
  if (FParent != nullptr) FPeer->setParent(FParent->FPeer);
  PlacePeer();
  SyncPeerVisibility();
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    for (TControl* child : self->FControls) {
      child->FPeer->setParent(FPeer);
      child->PlacePeer();
      child->SyncPeerVisibility();
    }
  }
}

// Refuses the control itself and any of its descendants, either of which would make a cycle. The
// control moves to the end of the new parent's list, and its peer moves under the new parent's
// peer, or back to the parent window when Value is null. A control that inherits Ctl3D takes the
// new parent's value; PlacementChanged comes last, after everything is in place.
void TControl::SetParent(TWinControl* Value) {
  if (Value == FParent) return;
  if (Value == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (auto* self = dynamic_cast<TWinControl*>(this); self != nullptr && Value != nullptr && self->ContainsControl(Value))
    throw EInvalidOperation("A control cannot have one of its children as its parent");
  TWinControl* oldParent = FParent;
  if (FParent != nullptr) {
    auto& siblings = FParent->FControls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  FParent = Value;
  if (Value != nullptr) Value->FControls.push_back(this);
  FState->HasParent.store(HasParentWindow(), std::memory_order_release);
  FPeer->setParent(Value != nullptr ? static_cast<QWidget*>(Value->FPeer) : FParentWindow);
  PlacePeer();
  SyncPeerVisibility();
  if (auto* self = dynamic_cast<TWinControl*>(this); self != nullptr && Value != nullptr && self->FParentCtl3D)
    self->TakeParentCtl3D();
  // An aligned control leaves a gap in the old parent, which realigns.
  if (oldParent != nullptr && FAlign != alNone) oldParent->Realign();
  PlacementChanged();
}

// The window becomes the peer's parent only while the control has no parent control; otherwise it
// is kept until SetParent(nullptr) puts the peer back under it. HasParent is refreshed either way.
void TControl::SetParentWindow(QWidget* Value) {
  if (Value == FParentWindow) return;
  FParentWindow = Value;
  FState->HasParent.store(HasParentWindow(), std::memory_order_release);
  if (FParent == nullptr) {
    FPeer->setParent(Value);
    PlacePeer();
    SyncPeerVisibility();
  }
}

// The peer follows at once; an aligned child makes its parent realign, since the set of visible
// aligned children changed.
void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  SyncPeerVisibility();
  if (FAlign != alNone && FParent != nullptr) FParent->Realign();
}

// Visible only if every control up the chain is visible: a visible child of a hidden panel reads
// false.
bool TControl::GetShowing() const {
  if (!FVisible) return false;
  if (FParent != nullptr) return FParent->GetShowing();
  // A control without any parent shows only as a window of its own (a form).
  return FParentWindow != nullptr ? FParentWindow->isVisible() : FPeer->isVisible();
}

// A visible control shows only while HasParentWindow holds too; outside any window its peer stays
// hidden.
void TControl::SyncPeerVisibility() { FPeer->setVisible(FVisible && HasParentWindow()); }

// Left and Top are relative to the parent's client area, but the peer sits in the parent's peer,
// frame included, so the parent's client offset is added: a child at Left 10 in a parent with a
// client edge of 2 lands at peer x 12.
void TControl::PlacePeer() {
  TPoint off;
  if (FParent != nullptr) off = FParent->GetClientOffset();
  FPeer->setGeometry(off.X + FLeft, off.Y + FTop, FWidth, FHeight);
}

// Negative sizes become 0, and an unchanged rectangle returns before any placement, resize or
// notification. The peer moves first, then the client size is recomputed (which may invalidate and
// send WM_SIZE), then PlacementChanged.
void TControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TestHooks::WidgetCall("TControl::SetBounds");
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  PlacePeer();
  UpdateClientSize();
  PlacementChanged();
}

TRect TControl::GetClientRect() {
  // The client size is computed only once a handle exists, so the handle is created first.
  HandleNeeded();
  return TRect{0, 0, FClientWidth, FClientHeight};
}

TPoint TControl::GetClientOffset() {
  // Without a handle no frame is known, so the offset is zero.
  if (!HandleAllocated()) return TPoint{};
  const TRect insets = GetNonClientInsets();
  return TPoint{insets.Left, insets.Top};
}

void TControl::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Invalidate();
}

void TControl::HandleNeeded() {
  if (!HandleAllocated()) CreateWnd();
}

// Unlike HandleNeeded, this only rebuilds a window that already exists; it never creates one.
void TControl::RecreateWnd() {
  if (HandleAllocated()) CreateWnd();
}

// The base style is a visible-if-visible child that clips its siblings; the class style asks for a
// full redraw when width or height changes. Descendants add their frame styles on top.
void TControl::CreateParams(TCreateParams& Params) {
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS | (FVisible ? WS_VISIBLE : 0);
  Params.WindowClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  Params.Parent = FParent;
}

// Each call, from HandleNeeded or RecreateWnd, stores fresh parameters and bumps
// FHandleGeneration. It then re-places the children, since the frame may have moved the client
// area, recomputes the client size and invalidates the whole client.
void TControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  FWindowParams = params;
  ++FHandleGeneration;
  // The frame may have changed: children sit in the client area.
  if (auto* self = dynamic_cast<TWinControl*>(this))
    for (TControl* child : self->FControls) child->PlacePeer();
  UpdateClientSize();
  // A new window has nothing on the screen yet.
  Invalidate();
  FPeer->update();
}

// The frame is equally thick on opposite sides; TCustomControl adds its scroll bars to these
// insets.
TRect TControl::GetNonClientInsets() {
  const TPoint f = FrameSize(FWindowParams);
  return TRect{f.X, f.Y, f.X, f.Y};
}

// A 100x50 control with a client edge gets a 96x46 client area. An unchanged size returns before
// ClientResized, so no WM_SIZE is sent. ClientResized runs before any invalidation, so the
// rectangles are clipped to the new size and the surface is already resized when OnResize runs.
void TControl::UpdateClientSize() {
  if (!HandleAllocated()) return;
  const TRect insets = GetNonClientInsets();
  const Integer cw = std::max(0, FWidth - insets.Left - insets.Right);
  const Integer ch = std::max(0, FHeight - insets.Top - insets.Bottom);
  if (cw == FClientWidth && ch == FClientHeight) return;
  const Integer oldW = FClientWidth, oldH = FClientHeight;
  FClientWidth = cw;
  FClientHeight = ch;
  ClientResized(cw, ch);
  const DWORD cs = FWindowParams.WindowClassStyle;
  if (oldW < 0 || (cw != oldW && (cs & CS_HREDRAW)) || (ch != oldH && (cs & CS_VREDRAW))) {
    Invalidate();
  } else {
    // Without the redraw class styles only the uncovered strips need paint.
    if (cw > oldW) InvalidateRect(TRect{oldW, 0, cw, ch});
    if (ch > oldH) InvalidateRect(TRect{0, oldH, cw, ch});
  }
  // Each size is capped at 0xFFFF to fit its word in LParam.
  Perform(WM_SIZE, SIZE_RESTORED,
          MAKELPARAM(static_cast<Word>(std::min(cw, 0xFFFF)), static_cast<Word>(std::min(ch, 0xFFFF))));
}

void TControl::Invalidate() {
  TestHooks::WidgetCall("TControl::Invalidate");
  if (HandleAllocated()) InvalidateRect(TRect{0, 0, FClientWidth, FClientHeight});
}

// The rectangle is clipped to the client area, and an empty result leaves nothing pending.
// Otherwise it merges into the bounding box of earlier invalid parts, the control is listed as
// pending, and Qt is asked to repaint the peer, whose paint event then runs the WM_PAINT.
void TControl::InvalidateRect(const TRect& Rect) {
  TestHooks::WidgetCall("TControl::InvalidateRect");
  if (!HandleAllocated()) return;
  const TRect r = Intersect(Rect, TRect{0, 0, FClientWidth, FClientHeight});
  if (IsEmptyRect(r)) return;
  FInvalid = Union(FInvalid, r);
  SetPendingPaint(true);
  FPeer->update();
}

void TControl::Update() {
  // Paints now, synchronously, only if a paint is pending; otherwise it does nothing.
  TestHooks::WidgetCall("TControl::Update");
  RunPendingPaint();
}

// Makes the whole client invalid and paints it at once.
void TControl::Repaint() {
  Invalidate();
  Update();
}

// The flag and list membership change together, so a control keeps the position it had when it
// first became pending, however often it is invalidated again.
void TControl::SetPendingPaint(bool Pending) {
  if (Pending == FPaintPending) return;
  FPaintPending = Pending;
  auto& list = PendingPaints();
  if (Pending)
    list.push_back(this);
  else
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TControl::RunPendingPaint() {
  if (FPaintPending) Perform(WM_PAINT, 0, 0);
}

// Hands out and clears the collected rectangle and leaves the pending list; a paint handler calls
// it first so that invalidations during the paint make a new pending paint.
TRect TControl::TakeInvalidRect() {
  const TRect r = FInvalid;
  FInvalid = TRect{};
  SetPendingPaint(false);
  return r;
}

void ProcessPendingPaints() {
  // A paint that invalidates again waits for the next pump.
  std::vector<TControl*> snapshot = PendingPaints();
  for (TControl* control : snapshot) {
    auto& list = PendingPaints();
    // Controls no longer listed are skipped, among them destroyed ones, which their destructors
    // took off the list, so no stale pointer is called.
    if (std::find(list.begin(), list.end(), control) != list.end()) control->RunPendingPaint();
  }
}

LRESULT TControl::Perform(Cardinal Msg, WPARAM WParam, LPARAM LParam) {
  TestHooks::WidgetCall("TControl::Perform");
  // Result starts at 0 and is whatever the handlers leave in it; the call is synchronous.
  TMessage message{Msg, WParam, LParam, 0};
  WndProc(message);
  return message.Result;
}

void TControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      WMSize(Message);
      break;
    case WM_PAINT:
      WMPaint(Message);
      break;
    case CM_MOUSEENTER:
      CMMouseEnter(Message);
      break;
    case CM_MOUSELEAVE:
      CMMouseLeave(Message);
      break;
    default:
      // Messages not dispatched above go to InputMessage first; only those it does not handle
      // reach DefaultHandler.
      if (!InputMessage(Message)) DefaultHandler(Message);
  }
}

void TControl::DefaultHandler(TMessage& Message) { Message.Result = 0; }

void TControl::WMSize(TMessage&) {
  // Runs for every client-size change that UpdateClientSize reports.
  if (OnResize) OnResize(this);
}

// A control without its own paint only drops the invalid rectangle and its pending state.
void TControl::WMPaint(TMessage&) { TakeInvalidRect(); }

void TControl::PaintPeer(QPainter& Painter) {
  // Rings of the frame from the outside in: the plain border, then the
  // sunken edge (shadow over dark shadow at the top and left, highlight over
  // light at the bottom and right).
  struct Ring {
    TColor TopLeft, BottomRight;
  };
  // Separate lists, since the horizontal and vertical metrics may differ.
  std::vector<Ring> ringsX, ringsY;
  auto add = [](std::vector<Ring>& rings, Integer count, Ring first, Ring rest) {
    for (Integer i = 0; i < count; ++i) rings.push_back(i == 0 ? first : rest);
  };
  const DWORD style = FWindowParams.Style, exStyle = FWindowParams.ExStyle;
  const Ring border{clWindowFrame, clWindowFrame};
  const Ring edgeOuter{clBtnShadow, clBtnHighlight}, edgeInner{cl3DDkShadow, cl3DLight};
  if (style & WS_BORDER) {
    add(ringsX, GetSystemMetrics(SM_CXBORDER), border, border);
    add(ringsY, GetSystemMetrics(SM_CYBORDER), border, border);
  }
  if (exStyle & WS_EX_CLIENTEDGE) {
    add(ringsX, GetSystemMetrics(SM_CXEDGE), edgeOuter, edgeInner);
    add(ringsY, GetSystemMetrics(SM_CYEDGE), edgeOuter, edgeInner);
  }
  // With a border and a client edge by default metrics, the rows from the top are clWindowFrame,
  // clBtnShadow, cl3DDkShadow, and from the bottom clWindowFrame, clBtnHighlight, cl3DLight.
  const Integer w = FWidth, h = FHeight;
  for (size_t i = 0; i < ringsY.size(); ++i) {
    const Integer k = static_cast<Integer>(i);
    Painter.fillRect(0, k, w, 1, ToQColor(ringsY[i].TopLeft));
    Painter.fillRect(0, h - 1 - k, w, 1, ToQColor(ringsY[i].BottomRight));
  }
  // Columns come after the rows and run from row k to row h-1-k, so at the corners the side
  // colours cover the ends of the inner rows.
  for (size_t i = 0; i < ringsX.size(); ++i) {
    const Integer k = static_cast<Integer>(i);
    Painter.fillRect(k, k, 1, h - 2 * k, ToQColor(ringsX[i].TopLeft));
    Painter.fillRect(w - 1 - k, k, 1, h - 2 * k, ToQColor(ringsX[i].BottomRight));
  }
}

// ---------------------------------------------------------------------------
// TWinControl
// ---------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Each child takes itself off the list as it goes.
  while (!FControls.empty()) delete FControls.back();
}

TControl* TWinControl::GetControl(Integer Index) const {
  // An index outside 0..count-1 is reported through ListIndexError.
  if (Index < 0 || Index >= GetControlCount()) ListIndexError(Index);
  return FControls[static_cast<size_t>(Index)];
}

// Walks up from Control through its parents; a control counts as containing itself.
bool TWinControl::ContainsControl(const TControl* Control) const {
  for (const TControl* c = Control; c != nullptr; c = c->GetParent())
    if (c == this) return true;
  return false;
}

// Setting the value stops inheriting it. A framed control is rebuilt, since its frame style
// depends on Ctl3D, and children that still inherit follow, each through its own SetCtl3D, down
// the tree.
void TWinControl::SetCtl3D(bool Value) {
  if (Value == FCtl3D) return;
  FCtl3D = Value;
  FParentCtl3D = false;
  if (GetControlStyle().Contains(csFramed)) RecreateWnd();
  for (TControl* child : FControls)
    if (auto* win = dynamic_cast<TWinControl*>(child); win != nullptr && win->FParentCtl3D) win->TakeParentCtl3D();
}

// Turning inheritance off keeps the current value.
void TWinControl::SetParentCtl3D(bool Value) {
  if (Value == FParentCtl3D) return;
  FParentCtl3D = Value;
  if (Value) TakeParentCtl3D();
}

void TWinControl::TakeParentCtl3D() {
  if (GetParent() == nullptr) return;
  // SetCtl3D clears the inherit flag, so it is set back after; without a parent nothing changes
  // and the flag keeps its value.
  SetCtl3D(GetParent()->GetCtl3D());
  FParentCtl3D = true;
}

void TWinControl::PaintPeer(QPainter& Painter) {
  // The background is filled first; the frame rings are drawn over its edges.
  Painter.fillRect(0, 0, GetWidth(), GetHeight(), ToQColor(GetColor()));
  TControl::PaintPeer(Painter);
}

void TWinControl::CreateParams(TCreateParams& Params) {
  TControl::CreateParams(Params);
  const TControlStyle style = GetControlStyle();
  if (style.Contains(csAcceptsControls)) Params.Style |= WS_CLIPCHILDREN;
  if (style.Contains(csFramed)) {
    // A framed control gets a sunken client edge when new-style controls and Ctl3D are on,
    // otherwise a plain border: a frame of 2 or 1 per side by the default metrics.
    if (NewStyleControls && GetCtl3D())
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      Params.Style |= WS_BORDER;
  }
}

// ---------------------------------------------------------------------------
// TCustomControl
// ---------------------------------------------------------------------------

namespace {

// The flat look of a control's own scroll bars: a plain track, and the
// thumb and arrow buttons as plain faces with a one-pixel outline. The base
// style keeps the geometry and the hit testing, so only the paint changes.
class FlatBarStyle : public QProxyStyle {
 public:
  void drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option, QPainter* Painter,
                          const QWidget* Widget) const override {
    // Anything other than a scroll bar with slider options is drawn by the base style.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(Option);
    if (Control != CC_ScrollBar || bar == nullptr) {
      QProxyStyle::drawComplexControl(Control, Option, Painter, Widget);
      return;
    }
    const bool enabled = (bar->state & State_Enabled) != 0;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    Painter->save();
    Painter->setRenderHint(QPainter::Antialiasing, false);
    // The track covers the whole bar, in clBtnFace when the bar is disabled.
    Painter->fillRect(bar->rect, ToQColor(enabled ? clScrollBar : clBtnFace));
    auto face = [&](SubControl Part) -> QRect {
      const QRect r = subControlRect(CC_ScrollBar, bar, Part, Widget);
      if (r.isEmpty()) return r;
      // A part looks pressed only when the bar is enabled, the part is the active one and the bar
      // is sunken.
      const bool down = enabled && (bar->activeSubControls & Part) && (bar->state & State_Sunken);
      Painter->fillRect(r, ToQColor(down ? clBtnShadow : clBtnFace));
      Painter->setPen(ToQColor(clBtnShadow));
      Painter->setBrush(Qt::NoBrush);
      // Shrunk by one pixel because a one-pixel outline is drawn one pixel past the rectangle's
      // right and bottom edges.
      Painter->drawRect(r.adjusted(0, 0, -1, -1));
      return r;
    };
    // Arrows: a filled triangle pointing away from the track's middle.
    for (const SubControl part : {SC_ScrollBarSubLine, SC_ScrollBarAddLine}) {
      const QRect r = face(part);
      if (r.isEmpty()) continue;
      // A quarter of the shorter side, at least 2: a 16x16 button gives s = 4, so the left arrow's
      // tip sits at (cx-2, cy) and its base at x = cx+2, from cy-4 to cy+4.
      const int s = std::max(2, std::min(r.width(), r.height()) / 4);
      const QPoint c = r.center();
      const int d = part == SC_ScrollBarSubLine ? -1 : 1;
      QPolygon tri;
      if (horizontal)
        tri << QPoint(c.x() + d * s / 2, c.y()) << QPoint(c.x() - d * s / 2, c.y() - s)
            << QPoint(c.x() - d * s / 2, c.y() + s);
      else
        tri << QPoint(c.x(), c.y() + d * s / 2) << QPoint(c.x() - s, c.y() - d * s / 2)
            << QPoint(c.x() + s, c.y() - d * s / 2);
      const QColor ink = ToQColor(enabled ? clBtnText : clGrayText);
      Painter->setPen(ink);
      Painter->setBrush(ink);
      Painter->drawPolygon(tri);
    }
    // The thumb is drawn only while the bar is enabled and has a range to scroll.
    if (enabled && bar->maximum > bar->minimum) face(SC_ScrollBarSlider);
    Painter->restore();
  }
};

// Gives one bar the flat look or takes it away; the style lives as the
// bar's child.
void ApplyBarLook(QScrollBar* Widget, bool Flat) {
  // A flat style owned directly by the bar marks the look as on; nothing is done when it already
  // matches.
  auto* flat = Widget->findChild<FlatBarStyle*>(QString(), Qt::FindDirectChildrenOnly);
  if (Flat == (flat != nullptr)) return;
  if (Flat) {
    flat = new FlatBarStyle();
    flat->setParent(Widget);
    Widget->setStyle(flat);
  } else {
    // The default style goes back before the flat one is deleted, so the bar never points to a
    // deleted style.
    Widget->setStyle(nullptr);
    delete flat;
  }
  Widget->update();
}

}  // namespace

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FSurface(0, 0, pf24bit), FCanvas(std::make_unique<TCanvas>(&FSurface)) {
  FCanvas->OnChange = [this](TObject*) {
    // Drawings outside a paint reach the screen at Qt's next repaint.
    if (IsMainThread()) {
      // During this control's own paint each drawing does not ask for an update; the paint asks
      // once at its end.
      if (gPainting != this) GetPeer()->update();
    } else {
      // Off the main thread the update is posted through the handle and dropped if the control is
      // gone by then.
      PostWindowCall(GetHandle(), [](TControl* Control) { Control->GetPeer()->update(); });
    }
  };
}

TCustomControl::~TCustomControl() {
  // Cleared first, so canvas changes during teardown do not call back into the control.
  FCanvas->OnChange = nullptr;
  // The bars call back into this control: they go while it is whole.
  for (QScrollBar*& widget : FBarWidgets) {
    if (widget == nullptr) continue;
    // Disconnected first, so the destroyed signal's handler and any action do not run during the
    // delete.
    QObject::disconnect(widget, nullptr, nullptr, nullptr);
    delete widget;
    widget = nullptr;
  }
}

TCanvas* TCustomControl::GetCanvas() {
  // The surface gets its size only through ClientResized, which needs a handle, so the handle is
  // made first.
  HandleNeeded();
  return FCanvas.get();
}

void TCustomControl::ClientResized(Integer NewWidth, Integer NewHeight) {
  // The surface always matches the client area; the clip returns to the whole surface, and the
  // bars move to the new edges.
  FSurface.SetSize(NewWidth, NewHeight);
  FCanvas->ResetClipRect();
  SyncScrollBarWidgets();
}

void TCustomControl::SurfaceWritten() { GetPeer()->update(); }

TRect TCustomControl::GetNonClientInsets() {
  TRect insets = TWinControl::GetNonClientInsets();
  // The bars take their room from the client area: 100 wide with a client edge and a vertical bar
  // leaves 100 - 2 - 2 - 16 = 80.
  if (FBars[SB_VERT].Shown) insets.Right += GetSystemMetrics(SM_CXVSCROLL);
  if (FBars[SB_HORZ].Shown) insets.Bottom += GetSystemMetrics(SM_CYHSCROLL);
  return insets;
}

// Unknown bar numbers and unchanged states are ignored. The client size changes first, so WM_SIZE
// sees the new area, then the widgets are placed for it.
void TCustomControl::ShowScrollBar(Integer Bar, bool Show) {
  if (Bar != SB_HORZ && Bar != SB_VERT) return;
  if (FBars[Bar].Shown == Show) return;
  FBars[Bar].Shown = Show;
  // The client area changes now, and WM_SIZE with it.
  UpdateClientSize();
  SyncScrollBarWidgets();
  GetPeer()->update();
}

// A Max below Min is raised to Min; the page is kept within the span of Max - Min + 1, then the
// position is clamped again. With 0..99 and Page 10 the span is 100.
void TCustomControl::SetScrollRange(Integer Bar, Integer Min, Integer Max, bool Redraw) {
  if (Bar != SB_HORZ && Bar != SB_VERT) return;
  TScrollBarState& b = FBars[Bar];
  b.Min = Min;
  b.Max = std::max(Max, Min);
  const Integer span = b.Max - b.Min + 1;
  b.Page = std::clamp(b.Page, 0, span);
  SetScrollPos(Bar, b.Pos, Redraw);
}

void TCustomControl::SetScrollPage(Integer Bar, Integer Page, bool Redraw) {
  if (Bar != SB_HORZ && Bar != SB_VERT) return;
  TScrollBarState& b = FBars[Bar];
  b.Page = std::clamp(Page, 0, b.Max - b.Min + 1);
  SetScrollPos(Bar, b.Pos, Redraw);
}

void TCustomControl::SetScrollPos(Integer Bar, Integer Pos, bool Redraw) {
  if (Bar != SB_HORZ && Bar != SB_VERT) return;
  TScrollBarState& b = FBars[Bar];
  // The highest position leaves a full page visible: 0..99 with Page 10 allows 0..90, while Page 0
  // or 1 allows up to Max. Without Redraw the widgets keep the old state until the next sync.
  const Integer top = std::max(b.Min, b.Max - std::max(b.Page - 1, 0));
  b.Pos = std::clamp(Pos, b.Min, top);
  if (Redraw) SyncScrollBarWidgets();
}

void TCustomControl::EnableScrollBar(Integer Bar, bool Enable) {
  if (Bar != SB_HORZ && Bar != SB_VERT) return;
  FBars[Bar].Enabled = Enable;
  SyncScrollBarWidgets();
}

void TCustomControl::InitializeFlatSB() {
  // The flat look reaches every existing and new bar at the sync that follows here;
  // UninitializeFlatSB takes it away the same way.
  FFlatBars = true;
  SyncScrollBarWidgets();
}

void TCustomControl::UninitializeFlatSB() {
  FFlatBars = false;
  SyncScrollBarWidgets();
}

TScrollBarState TCustomControl::GetScrollBarState(Integer Bar) const {
  // A copy; any other bar number gives a default state.
  if (Bar != SB_HORZ && Bar != SB_VERT) return TScrollBarState{};
  return FBars[Bar];
}

TPoint TCustomControl::ScreenToClient(const TPoint& Point) {
  // The point becomes peer coordinates, then the client offset is taken off, so the result is
  // relative to the client area inside the frame.
  const QPoint p = GetPeer()->mapFromGlobal(QPoint(Point.X, Point.Y));
  const TPoint off = GetClientOffset();
  return TPoint{p.x() - off.X, p.y() - off.Y};
}

void TCustomControl::SyncScrollBarWidgets() {
  // Guards against re-entering the sync from inside its own calls.
  if (FSyncingBars) return;
  FSyncingBars = true;
  const TRect insets = GetNonClientInsets();
  const Integer cw = std::max(0, GetWidth() - insets.Left - insets.Right);
  const Integer ch = std::max(0, GetHeight() - insets.Top - insets.Bottom);
  for (Integer bar : {SB_HORZ, SB_VERT}) {
    const TScrollBarState& b = FBars[bar];
    QScrollBar*& widget = FBarWidgets[bar];
    // A bar whose parent is not the current peer, as after PeerDestroyed, is dropped and built
    // again on the new peer.
    if (widget != nullptr && widget->parentWidget() != GetPeer()) {
      delete widget;
      widget = nullptr;
    }
    if (widget != nullptr) ApplyBarLook(widget, FFlatBars);
    if (!b.Shown) {
      if (widget != nullptr) widget->hide();
      continue;
    }
    if (widget == nullptr) {
      widget = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, GetPeer());
      // Forgets the bar whenever Qt deletes it, for example together with its parent peer.
      QObject::connect(widget, &QObject::destroyed, [this, bar] { FBarWidgets[bar] = nullptr; });
      QObject::connect(widget, &QAbstractSlider::actionTriggered,
                       [this, bar](int action) { ScrollBarAction(bar, action); });
      QObject::connect(widget, &QAbstractSlider::sliderReleased,
                       [this, bar] { ScrollBarAction(bar, -1); });
      ApplyBarLook(widget, FFlatBars);
    }
    // The horizontal bar sits below the client area and the vertical one to its right; the corner
    // square between them is painted by PaintPeer.
    if (bar == SB_HORZ)
      widget->setGeometry(insets.Left, insets.Top + ch, cw, GetSystemMetrics(SM_CYHSCROLL));
    else
      widget->setGeometry(insets.Left + cw, insets.Top, GetSystemMetrics(SM_CXVSCROLL), ch);
    // No signal fires while the state is copied into the widget.
    const QSignalBlocker blocker(widget);
    // Qt's maximum is the highest position: range 0..99 with Page 10 gives 0..90 with a page step
    // of 10.
    widget->setRange(b.Min, std::max(b.Min, b.Max - std::max(b.Page - 1, 0)));
    widget->setPageStep(std::max(b.Page, 1));
    widget->setValue(b.Pos);
    widget->setEnabled(b.Enabled);
    widget->show();
  }
  FSyncingBars = false;
}

void TCustomControl::ScrollBarAction(Integer Bar, int Action) {
  QScrollBar* widget = FBarWidgets[Bar];
  if (widget == nullptr) return;
  Word code = SB_ENDSCROLL;
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    // -1 is the release of a dragged thumb, from sliderReleased; actions not listed send nothing.
    case -1: code = SB_THUMBPOSITION; break;
    default: return;
  }
  const Integer pos = widget->sliderPosition();
  // The thumb position rides in the high word, cut to 16 bits.
  Perform(Bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, static_cast<Word>(pos & 0xFFFF)), 0);
  // The control decides where the thumb goes; Qt then applies that value.
  if (FBarWidgets[Bar] != nullptr) FBarWidgets[Bar]->setSliderPosition(FBars[Bar].Pos);
}

void TCustomControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_ERASEBKGND) {
    // Erase within the paint's clip with the control's colour.
    TBrush* brush = FCanvas->GetBrush();
    const TColor color = brush->GetColor();
    const TBrushStyle style = brush->GetStyle();
    brush->SetColor(GetColor());
    brush->SetStyle(bsSolid);
    FCanvas->FillRect(TRect{0, 0, FSurface.GetWidth(), FSurface.GetHeight()});
    brush->SetColor(color);
    brush->SetStyle(style);
    // A result of 1 reports the background as erased.
    Message.Result = 1;
    return;
  }
  TWinControl::WndProc(Message);
}

// Nothing runs for an empty invalid rectangle. The canvas is locked, gPainting is set, and the
// clip is limited to the invalid part for the erase and Paint; on an exception the same state is
// put back before rethrowing.
void TCustomControl::WMPaint(TMessage&) {
  const TRect invalid = TakeInvalidRect();
  if (invalid.Right <= invalid.Left || invalid.Bottom <= invalid.Top) return;
  FCanvas->Lock();
  TControl* const outer = gPainting;
  gPainting = this;
  try {
    FCanvas->SetClipRect(invalid);
    Perform(WM_ERASEBKGND, 0, 0);
    Paint();
  } catch (...) {
    gPainting = outer;
    FCanvas->ResetClipRect();
    FCanvas->Unlock();
    throw;
  }
  gPainting = outer;
  FCanvas->ResetClipRect();
  FCanvas->Unlock();
  // Run by the peer's own paint event over the part painted, the surface is
  // shown by that event; otherwise Qt is asked for a repaint.
  const TPoint off = GetClientOffset();
  const QRect changed(off.X + invalid.Left, off.Y + invalid.Top, invalid.Right - invalid.Left,
                      invalid.Bottom - invalid.Top);
  // For example, a peer paint event whose region covers the changed rectangle needs no further
  // update; any part outside it does.
  if (gPeerPaint.Control != this || !(QRegion(changed) - gPeerPaint.Region).isEmpty()) GetPeer()->update();
}

void TCustomControl::PaintPeer(QPainter& Painter) {
  TControl::PaintPeer(Painter);
  const Integer w = FSurface.GetWidth(), h = FSurface.GetHeight();
  if (w <= 0 || h <= 0) return;
  const TPoint off = GetClientOffset();
  // The image reads the surface's rows in place, without a copy, as three 8-bit channels in blue,
  // green, red order.
  const QImage image(FSurface.SurfaceRow(0), w, h, FSurface.RowBytes(), QImage::Format_BGR888);
  Painter.drawImage(off.X, off.Y, image);
  // With both bars shown, the corner square between them is filled with clBtnFace.
  if (FBars[SB_HORZ].Shown && FBars[SB_VERT].Shown)
    Painter.fillRect(off.X + w, off.Y + h, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL),
                     ToQColor(clBtnFace));
}

// An unfocused view shows its selection halfway between highlight and base: highlight (0,120,215)
// over a white base gives (127,187,235), and the selected text keeps the normal text colour.
void SetWeakInactiveSelection(QWidget* View) {
  if (View == nullptr) return;
  QPalette p = View->palette();
  const QColor highlight = p.color(QPalette::Active, QPalette::Highlight);
  const QColor base = p.color(QPalette::Active, QPalette::Base);
  const QColor weak((highlight.red() + base.red()) / 2, (highlight.green() + base.green()) / 2,
                    (highlight.blue() + base.blue()) / 2);
  p.setColor(QPalette::Inactive, QPalette::Highlight, weak);
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Text));
  View->setPalette(p);
}
