#include "platform/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "platform/cursors.h"
#include "platform/graphics.h"
#include "platform/inputrouter.h"
#include "platform/menus.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"
#include "platform/threads.h"

namespace {

TCustomForm* gActiveForm = nullptr;
/// Forms showing modally, the innermost last.
std::vector<TCustomForm*> gModalForms;
/// Forms in the order they were made, for finding the one to activate.
std::vector<TCustomForm*>& AllForms() {
  static std::vector<TCustomForm*> list;
  return list;
}

/// Buttons inside Parent at any depth, in child order.
void CollectButtons(TWinControl* Parent, std::vector<TButton*>& Out) {
  for (Integer i = 0; i < Parent->GetControlCount(); ++i) {
    TControl* c = Parent->GetControl(i);
    if (auto* b = dynamic_cast<TButton*>(c)) Out.push_back(b);
    if (auto* w = dynamic_cast<TWinControl*>(c)) CollectButtons(w, Out);
  }
}

bool Usable(TControl* C) {
  for (TControl* p = C; p != nullptr; p = p->GetParent())
    if (!p->GetVisible() || !p->GetEnabled()) return false;
  return true;
}

}  // namespace

/// Watches a form's window for the close button and for activation by the
/// window system.
class TFormWindowFilter : public QObject {
 public:
  explicit TFormWindowFilter(TCustomForm* Form) : FForm(Form) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched != FForm->GetPeer()) return false;
    if (Event->type() == QEvent::Close) {
      Event->ignore();
      FForm->CloseButton();
      return true;
    }
    // The window manager (or the user dragging a frame corner) gave the
    // window a new size or place: the form follows, its controls align
    // again as they do on WM_SIZE.
    if (Event->type() == QEvent::Resize || Event->type() == QEvent::Move) FForm->WindowPlaced();
    // The window system reports activations late: a window hidden again
    // since, or one that a modal form now blocks, is not made active.
    if (Event->type() == QEvent::WindowActivate && FForm->GetVisible() && FForm->GetPeer()->isVisible() &&
        (gModalForms.empty() || gModalForms.back() == FForm))
      ActivateForm(FForm);
    return false;
  }

 private:
  TCustomForm* FForm;
};

// ---------------------------------------------------------------------------
// TCustomForm
// ---------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  SetVisible(false);
  SetControlStyle(GetControlStyle() + TControlStyle{csAcceptsControls});
  SetColor(clBtnFace);
  GetPeer()->setWindowFlag(Qt::Window, true);
  FFilter = new TFormWindowFilter(this);
  GetPeer()->installEventFilter(FFilter);
  AllForms().push_back(this);
}

TCustomForm::~TCustomForm() {
  if (OnDestroy) OnDestroy(this);
  auto& forms = AllForms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  if (gActiveForm == this) gActiveForm = nullptr;
  if (Application->GetMainForm() == this) Application->SetMainForm(nullptr);
  GetPeer()->removeEventFilter(FFilter);
  delete FFilter;
  FActiveControl = nullptr;
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FActiveControl) FActiveControl = nullptr;
  if (AComponent == FMenu) {
    // The menu is going: only its base is left, so it is not touched.
    FMenu = nullptr;
    MenuChanged();
    PlacePeer();
    RecreateWnd();
  }
}

Integer TCustomForm::MenuBarHeight() const { return FMenu != nullptr ? GetSystemMetrics(SM_CYMENU) : 0; }

TRect TCustomForm::GetNonClientInsets() {
  Integer fx = 0, fy = 0, caption = GetSystemMetrics(SM_CYCAPTION);
  switch (FBorderStyle) {
    case bsNone:
      caption = 0;
      break;
    case bsSizeable:
    case bsSizeToolWin:
      fx = GetSystemMetrics(SM_CXFRAME);
      fy = GetSystemMetrics(SM_CYFRAME);
      break;
    default:
      fx = GetSystemMetrics(SM_CXDLGFRAME);
      fy = GetSystemMetrics(SM_CYDLGFRAME);
      break;
  }
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) caption = GetSystemMetrics(SM_CYSMCAPTION);
  return TRect{fx, fy + caption + MenuBarHeight(), fx, fy};
}

TPoint TCustomForm::GetClientOffset() { return TPoint{0, MenuBarHeight()}; }

void TCustomForm::PlacePeer() {
  // The Qt window is what lies inside the frame and caption: the menu bar
  // and the client area.
  const TRect in = GetNonClientInsets();
  const Integer menu = MenuBarHeight();
  const Integer w = std::max(0, GetWidth() - in.Left - in.Right);
  const Integer h = std::max(0, GetHeight() - in.Top - in.Bottom + menu);
  if (FMinWidth > 0 || FMinHeight > 0)
    GetPeer()->setMinimumSize(std::max(0, FMinWidth - in.Left - in.Right),
                              std::max(0, FMinHeight - in.Top - in.Bottom + menu));
  // A size that came from the window itself is already on the screen.
  if (!FFollowingWindow) GetPeer()->setGeometry(GetLeft() + in.Left, GetTop() + in.Top - menu, w, h);
  if (FMenuBar != nullptr) FMenuBar->setGeometry(0, 0, w, menu);
}

void TCustomForm::WindowPlaced() {
  if (FFollowingWindow) return;
  const QRect g = GetPeer()->geometry();
  const TRect in = GetNonClientInsets();
  const Integer menu = MenuBarHeight();
  const Integer left = g.x() - in.Left, top = g.y() - in.Top + menu;
  const Integer width = g.width() + in.Left + in.Right, height = g.height() + in.Top + in.Bottom - menu;
  if (left == GetLeft() && top == GetTop() && width == GetWidth() && height == GetHeight()) return;
  if (width < FMinWidth || height < FMinHeight) {
    // Smaller than allowed (no window manager held it): back up to the
    // minimum, on the screen too. The bounds may be those the form has
    // already (the window shrank again), so the window is placed either way.
    SetBounds(left, top, std::max(width, FMinWidth), std::max(height, FMinHeight));
    PlacePeer();
    return;
  }
  FFollowingWindow = true;
  try {
    SetBounds(left, top, width, height);
  } catch (...) {
    FFollowingWindow = false;
    throw;
  }
  FFollowingWindow = false;
}

void TCustomForm::SyncPeerVisibility() {
  QWidget* peer = GetPeer();
  const bool show = GetVisible();
  if (show == peer->isVisible()) return;
  if (show) {
    DoShow();
    if (!GetVisible()) return;  // OnShow hid it again
    ApplyPosition();
    switch (FWindowState) {
      case wsMaximized: peer->showMaximized(); break;
      case wsMinimized: peer->showMinimized(); break;
      default: peer->show(); break;
    }
    if (FActiveControl != nullptr && FActiveControl->CanFocus()) FActiveControl->GetFocusWidget()->setFocus();
    ActivateForm(this);
  } else {
    peer->hide();
    DoHide();
    if (gActiveForm == this) {
      // The most recent other visible form takes over.
      gActiveForm = nullptr;
      Deactivate();
      auto& forms = AllForms();
      for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (*it != this && (*it)->GetVisible()) {
          ActivateForm(*it);
          break;
        }
    }
  }
}

void TCustomForm::ApplyPosition() {
  if (FPositioned) return;
  FPositioned = true;
  TRect area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* other = FPosition == poMainFormCenter ? Application->GetMainForm()
                                                         : dynamic_cast<TCustomForm*>(GetOwner());
      if (other == nullptr || other == this) other = Application->GetMainForm();
      if (other != nullptr && other != this) area = other->GetBoundsRect();
      break;
    }
    default:
      return;
  }
  if (area.Right <= area.Left || area.Bottom <= area.Top) return;
  SetBounds(area.Left + (area.Width() - GetWidth()) / 2, area.Top + (area.Height() - GetHeight()) / 2, GetWidth(),
            GetHeight());
}

void TCustomForm::Show() {
  SetVisible(true);
  if (GetVisible()) {
    GetPeer()->raise();
    ActivateForm(this);
  }
}

void TCustomForm::Hide() { SetVisible(false); }

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    case caFree:
      Hide();
      Release();
      break;
    default:
      return;
  }
  if (Application->GetMainForm() == this && action != caMinimize) Application->Terminate();
}

void TCustomForm::CloseButton() { Close(); }

void TCustomForm::Release() {
  PostWindowCall(GetHandle(), [](TControl* Control) { delete Control; });
}

TModalResult TCustomForm::ShowModal() {
  if (GetVisible() || FModal) throw EInvalidOperation("Cannot make a visible window modal");
  TCustomForm* before = gActiveForm;
  // The window and the control that had the keyboard before: they get it
  // back when this form closes, whoever owns them (a form of ours or a
  // dialog of the window system).
  const QPointer<QWidget> focusedBefore = QApplication::focusWidget();
  const QPointer<QWidget> windowBefore =
      focusedBefore != nullptr ? focusedBefore->window() : QApplication::activeWindow();
  if (GetCaptureControl() != nullptr) SetCaptureControl(nullptr);
  QWidget* peer = GetPeer();
  peer->setWindowModality(Qt::ApplicationModal);
  FModal = true;
  FModalResult = mrNone;
  gModalForms.push_back(this);
  struct TLeave {
    TCustomForm* Form;
    ~TLeave() { gModalForms.erase(std::remove(gModalForms.begin(), gModalForms.end(), Form), gModalForms.end()); }
  } leave{this};
  QPointer<QWidget> alive = peer;
  try {
    Show();
    // The window the user must answer takes the keyboard.
    if (!alive.isNull() && peer->isVisible()) peer->activateWindow();
    const bool scripted = TestHooks::ModalScripted();
    bool forced = false;
    for (;;) {
      if (FModalResult == mrNone) {
        if (scripted) {
          // Each step is one thing the user does; with no step left the
          // form closes as cancelled, whatever it answers.
          if (TestHooks::TModalStep step = TestHooks::TakeModalStep()) {
            step(this);
            Application->ProcessMessages();
          } else {
            FModalResult = mrCancel;
            forced = true;
          }
        } else {
          QApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
          if (Application->GetTerminated() && FModalResult == mrNone) FModalResult = mrCancel;
        }
      }
      if (FModalResult != mrNone) {
        if (CloseQuery() || forced) {
          TCloseAction action = caHide;
          if (OnClose) OnClose(this, action);
          if (action != caNone || forced) break;
        }
        FModalResult = mrNone;
      }
    }
  } catch (...) {
    FModal = false;
    if (!alive.isNull()) {
      Hide();
      peer->setWindowModality(Qt::NonModal);
    }
    throw;
  }
  FModal = false;
  const TModalResult result = FModalResult;
  // Hidden first: the window system ends a window's modal state when it is
  // hidden as a modal window. Turned non-modal while still shown, it would
  // stay on the modal stack and block every other window for good.
  Hide();
  peer->setWindowModality(Qt::NonModal);
  // The form that opened this one is active again, and is told so even
  // where the window system sends nothing.
  if (before != nullptr && before != this && before->GetVisible()) ActivateForm(before);
  if (windowBefore != nullptr && windowBefore != peer && windowBefore->isVisible()) {
    windowBefore->activateWindow();
    if (focusedBefore != nullptr && focusedBefore->isVisible() && focusedBefore->isEnabled())
      focusedBefore->setFocus(Qt::ActiveWindowFocusReason);
  }
  return result;
}

void TCustomForm::SetMinimumSize(Integer Width, Integer Height) {
  FMinWidth = std::max(0, Width);
  FMinHeight = std::max(0, Height);
  if (GetWidth() < FMinWidth || GetHeight() < FMinHeight)
    SetBounds(GetLeft(), GetTop(), std::max(GetWidth(), FMinWidth), std::max(GetHeight(), FMinHeight));
  else
    PlacePeer();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  QWidget* peer = GetPeer();
  const bool shown = peer->isVisible();
  // A shown window is hidden and shown again under its new flags, and
  // reports its old size meanwhile: measured with the new frame, that size
  // would shrink or grow the form. The form keeps its bounds instead.
  const bool following = FFollowingWindow;
  FFollowingWindow = true;
  peer->setWindowFlag(Qt::FramelessWindowHint, Value == bsNone);
  peer->setWindowFlag(Qt::Tool, Value == bsToolWindow || Value == bsSizeToolWin);
  if (shown) peer->show();
  FFollowingWindow = following;
  PlacePeer();
  UpdateClientSize();
}

void TCustomForm::SetWindowState(TFormWindowState Value) {
  FWindowState = Value;
  if (!GetVisible()) return;
  switch (Value) {
    case wsMaximized: GetPeer()->showMaximized(); break;
    case wsMinimized: GetPeer()->showMinimized(); break;
    default: GetPeer()->showNormal(); break;
  }
}

void TCustomForm::SetActiveControl(TWinControl* Value) {
  if (Value != nullptr && !ContainsControl(Value))
    throw EInvalidOperation("The control is not inside this form");
  FActiveControl = Value;
  if (Value != nullptr) {
    Value->FreeNotification(this);
    if (GetVisible() && Value->CanFocus()) Value->SetFocus();
  }
}

bool TCustomForm::GetActive() const { return gActiveForm == this; }

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  if (FMenu != nullptr && FMenu->FForm == this) FMenu->FForm = nullptr;
  FMenu = Value;
  if (Value != nullptr) {
    Value->FreeNotification(this);
    Value->FForm = this;
  }
  MenuChanged();
  // The client area moves down (or up): a new window places the children
  // and sizes the client area again.
  PlacePeer();
  HandleNeeded();
  RecreateWnd();
}

void TCustomForm::MenuChanged() {
  delete FMenuBar;
  FMenuBar = nullptr;
  if (FMenu == nullptr) return;
  FMenuBar = FMenu->BuildMenuBar(GetPeer());
  const Integer menu = MenuBarHeight();
  FMenuBar->setGeometry(0, 0, GetPeer()->width(), menu);
  FMenuBar->show();
}

void TCustomForm::TextChanged() { GetPeer()->setWindowTitle(QString::fromStdString(GetCaption())); }

bool TCustomForm::DialogKey(Word Key, TShiftState Shift) {
  if (!Shift.Empty() && !(Shift == TShiftState{ssShift})) return false;
  std::vector<TButton*> buttons;
  CollectButtons(this, buttons);
  TButton* chosen = nullptr;
  if (Key == VK_RETURN) {
    if (auto* focused = dynamic_cast<TButton*>(FActiveControl); focused != nullptr && focused->Focused())
      chosen = focused;
    for (TButton* b : buttons)
      if (chosen == nullptr && b->GetDefault() && Usable(b)) chosen = b;
  } else if (Key == VK_ESCAPE) {
    for (TButton* b : buttons)
      if (chosen == nullptr && b->GetCancel() && Usable(b)) chosen = b;
  }
  if (chosen == nullptr) return false;
  chosen->Click();
  return true;
}

void TCustomForm::WndProc(TMessage& Message) {
  if (Message.Msg == CM_FOCUSCHANGED) {
    auto* control = reinterpret_cast<TWinControl*>(Message.LParam);
    if (control != this && ContainsControl(control)) {
      FActiveControl = control;
      control->FreeNotification(this);
    }
    return;
  }
  if (Message.Msg == WM_CLOSE) {
    Close();
    return;
  }
  TWinControl::WndProc(Message);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

TCustomForm* GetParentForm(TControl* Control) {
  TControl* c = Control;
  while (c != nullptr && c->GetParent() != nullptr) c = c->GetParent();
  return dynamic_cast<TCustomForm*>(c);
}

void ActivateForm(TCustomForm* Form) {
  if (Form == gActiveForm) return;
  TCustomForm* old = gActiveForm;
  gActiveForm = Form;
  if (old != nullptr) old->Deactivate();
  if (Form != nullptr && gActiveForm == Form) Form->Activate();
}

// ---------------------------------------------------------------------------
// TApplication and TScreen
// ---------------------------------------------------------------------------

namespace {

TApplication* MakeApplication() {
  static TApplication app;
  return &app;
}
TScreen* MakeScreen() {
  static TScreen screen;
  return &screen;
}
TApplication* gApplication = MakeApplication();
TScreen* gScreen = MakeScreen();

}  // namespace

TApplication* const& Application = gApplication;
TScreen* const& Screen = gScreen;

namespace {

// The forms and components the application and the screen own (the main
// form first of all) are freed while the window system is still up: when
// the QApplication is being destroyed, before its widgets go, last made
// first. Left to the end of the process they would be freed after the
// window system, whose timers and widgets they still use.
void DestroyApplicationComponents() {
  Application->DestroyComponents();
  Screen->DestroyComponents();
}

void WatchApplicationEnd() { qAddPostRoutine(&DestroyApplicationComponents); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchApplicationEnd)

namespace {

// Swallows the requests for tips while the program's hints are off.
class TFormsHintBlock : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* Event) override { return Event->type() == QEvent::ToolTip; }
};

}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}
TApplication::~TApplication() = default;

void TApplication::SetShowHint(bool Value) {
  if (Value == FShowHint) return;
  FShowHint = Value;
  if (Value) {
    FHintBlock.reset();
    return;
  }
  FHintBlock = std::make_unique<TFormsHintBlock>();
  if (qApp != nullptr) qApp->installEventFilter(FHintBlock.get());
  QToolTip::hideText();
}

void TApplication::ProcessMessages() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::processEvents();
}

namespace {

// Keeps the user's presses, keys, wheel turns and moves from every widget
// while a long operation lets the window system through: nothing the user
// does can start another operation inside it. Releases pass, so that a
// press made before the operation still ends. Through (may be null) still
// gets presses, moves and wheel turns over it and, while it has the focus,
// the keys that move in a list.
class TBusyInputFilter : public QObject {
 public:
  explicit TBusyInputFilter(QWidget* Through) : FThrough(Through) {}

  bool eventFilter(QObject* Receiver, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::Wheel:
        return !Inside(PointedAt(Receiver, static_cast<QSinglePointEvent*>(Event)));
      case QEvent::KeyPress:
        return !(MovesInAList(static_cast<QKeyEvent*>(Event)) && Inside(QApplication::focusWidget()));
      case QEvent::MouseButtonDblClick:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        return false;
    }
  }

 private:
  bool Inside(const QWidget* W) const {
    return FThrough != nullptr && W != nullptr && (W == FThrough || FThrough->isAncestorOf(W));
  }
  // The widget a mouse event is for: its receiver, or, while the event is
  // still at its window, the widget under the pointer there.
  static QWidget* PointedAt(QObject* Receiver, const QSinglePointEvent* Event) {
    if (auto* w = qobject_cast<QWidget*>(Receiver)) return w;
    auto* window = qobject_cast<QWindow*>(Receiver);
    if (window == nullptr) return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowHandle() != window) continue;
      QWidget* under = top->childAt(Event->position().toPoint());
      return under != nullptr ? under : top;
    }
    return nullptr;
  }
  static bool MovesInAList(const QKeyEvent* Key) {
    if ((Key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (Key->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
        return true;
      default:
        return false;
    }
  }

  QPointer<QWidget> FThrough;
};

}  // namespace

void TApplication::ProcessWindowRequests(TControl* Through) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  // The window system's close request counts as user input to Qt (a loop
  // that excludes input never sees it): everything is handled, the input
  // filtered out here.
  TBusyInputFilter filter(Through != nullptr ? Through->GetPeer() : nullptr);
  qApp->installEventFilter(&filter);
  QApplication::processEvents(QEventLoop::AllEvents);
  qApp->removeEventFilter(&filter);
}

void TApplication::Run() {
  FTerminated = false;
  if (FMainForm != nullptr) FMainForm->Show();
  while (!FTerminated) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    if (FMainForm == nullptr || !FMainForm->GetVisible()) break;
  }
}

Integer TApplication::MessageBox(const String& Text, const String& Caption, Integer Flags) {
  const String caption = Caption.empty() ? FTitle : Caption;
  if (const auto& sink = TestHooks::MessageBoxSink()) return sink(Text, caption, Flags);
  QMessageBox box;
  // A message is text: a folder or file name it quotes may hold '<' and
  // '&' and must show as written, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(Text));
  box.setWindowTitle(QString::fromStdString(caption));
  switch (Flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Choice {
    QMessageBox::StandardButton Button;
    Integer Id;
  };
  std::vector<Choice> choices;
  switch (Flags & 0xF) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& c : choices) buttons |= c.Button;
  box.setStandardButtons(buttons);
  const int answer = box.exec();
  for (const Choice& c : choices)
    if (answer == c.Button) return c.Id;
  // Closed without a choice: the cancel-like answer.
  return (Flags & 0xF) == MB_YESNO ? IDNO : (Flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
}

void TApplication::ShowException(const std::exception& E) {
  if (OnException) {
    OnException(this, E);
    return;
  }
  if (const auto& sink = TestHooks::ExceptionSink()) {
    sink(E.what());
    return;
  }
  MessageBox(E.what(), FTitle, MB_OK | MB_ICONERROR);
}

void TApplication::HandleException(const std::function<void()>& Proc) {
  try {
    Proc();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowException(e);
  }
}

Integer TScreen::GetWidth() const { return GetSystemMetrics(SM_CXSCREEN); }
Integer TScreen::GetHeight() const { return GetSystemMetrics(SM_CYSCREEN); }
TCustomForm* TScreen::GetActiveForm() const { return gActiveForm; }

void TScreen::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  SetOverrideCursor(Value);
}

bool TScreen::LoadCursor(TCursor Id, const String& Name) { return LoadScreenCursor(Id, Name); }

void ShowMessage(const String& Text) { Application->MessageBox(Text, String(), MB_OK); }

struct TTaskWindowsLock::TImpl {
  std::vector<QPointer<QWidget>> Disabled;
  bool Active = false;
  QPointer<QWidget> Window;   ///< the window that gets the keyboard back
  QPointer<QWidget> Focused;  ///< the control that had it
  QPointer<QWidget> WindowFocus;  ///< the control of Window that had it last
  TCustomForm* Form = nullptr;  ///< the form of KeyboardTo, when it has one
  QPointer<QWidget> FormPeer;   ///< which tells whether that form is still there
};

TTaskWindowsLock::TTaskWindowsLock(TWinControl* KeyboardTo) : FImpl(new TImpl) {
  if (!qApp || !IsMainThread()) return;
  FImpl->Active = true;
  FImpl->Focused = QApplication::focusWidget();
  if (KeyboardTo != nullptr && KeyboardTo->HandleAllocated()) {
    FImpl->Window = KeyboardTo->GetPeer()->window();
    if (TCustomForm* F = GetParentForm(KeyboardTo); F != nullptr && F->GetPeer() == FImpl->Window) {
      FImpl->Form = F;
      FImpl->FormPeer = F->GetPeer();
    }
  }
  if (FImpl->Window == nullptr)
    FImpl->Window = FImpl->Focused != nullptr ? FImpl->Focused->window() : QApplication::activeWindow();
  // Disabled, a window forgets which control had its keyboard.
  if (FImpl->Window != nullptr) FImpl->WindowFocus = FImpl->Window->focusWidget();
  for (QWidget* W : QApplication::topLevelWidgets())
    if (W->isVisible() && W->isEnabled()) {
      W->setEnabled(false);
      FImpl->Disabled.emplace_back(W);
    }
}

TTaskWindowsLock::~TTaskWindowsLock() {
  // Made on the main thread, so also gone there.
  for (const QPointer<QWidget>& W : FImpl->Disabled)
    if (W) W->setEnabled(true);
  // A modal window closed while its opener could take no input gave the
  // keyboard to nobody: it goes back now that the opener takes it again.
  QWidget* Window = FImpl->Window;
  if (FImpl->Active && Window != nullptr && Window->isVisible() && Window->isEnabled()) {
    if (FImpl->Form != nullptr && FImpl->FormPeer != nullptr) ActivateForm(FImpl->Form);
    Window->activateWindow();
    QWidget* Focused = FImpl->Focused;
    const auto Usable = [Window](QWidget* W) {
      return W != nullptr && W->window() == Window && W->isVisible() && W->isEnabled();
    };
    if (!Usable(Focused)) Focused = FImpl->WindowFocus;
    if (!Usable(Focused)) Focused = Window->focusWidget();
    (Usable(Focused) ? Focused : Window)->setFocus(Qt::ActiveWindowFocusReason);
  }
  delete FImpl;
}

void TCustomForm::SetFont(const TFont* Value) {
  if (Value == nullptr) return;
  // The canvas's conversion, but with the desktop's smoothing: controls
  // draw their text for reading, not to exact pixels.
  QFont f = FontToQFont(*Value);
  f.setStyleStrategy(QFont::PreferDefault);
  f.setHintingPreference(QFont::PreferDefaultHinting);
  GetPeer()->setFont(f);
}
