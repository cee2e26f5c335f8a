/*
 * Wraps real Qt widgets as the platform's standard controls and adds the control-side rules on top
 * of them. Each TWidgetControl places its widget inside its own peer and sizes it to the client
 * area on every resize. It installs a TWidgetFilter on that widget, so input goes through
 * TInputRouter to the control before the widget sees it. The widgets' own signals drive the
 * controls' events: clicked, stateChanged and toggled lead to Click, and textChanged stores the
 * caption and calls Change, so a setter in code and a user's action raise the same events.
 * TEditWidget and TEtchedGroupBox ask their control, through a pointer they do not own, whether to
 * paste and which colour to paint. TLabel places a plain-text QLabel in its peer without any input
 * filter.
 */
#include "platform/stdctrls.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "platform/forms.h"
#include "platform/inputrouter.h"

namespace {

/// Hands a wrapped widget's input to its control first.
class TWidgetFilter : public QObject {
 public:
  // Holds the control without owning it; one filter object serves the control's widget and every
  // inner widget later passed to WatchWidget.
  explicit TWidgetFilter(TControl* Control) : FControl(Control) {}
  // Returns true, which stops Qt from delivering the event to the widget, only when the router
  // reports the control consumed it; events sent to objects that are not widgets always pass on.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    auto* w = qobject_cast<QWidget*>(Watched);
    return w != nullptr && TInputRouter::Route(FControl, w, Event);
  }

 private:
  TControl* FControl;
};

// Converts a String to a QString, reading its bytes as UTF-8 as QString::fromStdString does.
QString Q(const String& S) { return QString::fromStdString(S); }

/// An edit's text widget: a middle-button paste of the selection and a
/// dropped text are pastes too, and reach the text only where the edit
/// takes a paste now.
class TEditWidget : public QLineEdit {
 public:
  // CanPaste is asked afresh on every event, so a change of ReadOnly or an override in a
  // descendant takes effect at once.
  explicit TEditWidget(const TEdit* Edit) : FEdit(Edit) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* Event) override {
    // A middle-button release is where the line edit pastes the selection; accepting it and
    // skipping the base handler drops that paste while the edit refuses pastes, and keeps the
    // event from going on to the parent.
    if (Event->button() == Qt::MiddleButton && !FEdit->CanPaste()) {
      Event->accept();
      return;
    }
    QLineEdit::mouseReleaseEvent(Event);
  }
  void dragEnterEvent(QDragEnterEvent* Event) override {
    // Ignoring the enter event refuses the drag, so no drop cursor shows over the edit.
    if (!FEdit->CanPaste()) return Event->ignore();
    QLineEdit::dragEnterEvent(Event);
  }
  void dragMoveEvent(QDragMoveEvent* Event) override {
    // Checked again on each move, so a drag that entered while pastes were allowed is refused from
    // the moment they stop.
    if (!FEdit->CanPaste()) return Event->ignore();
    QLineEdit::dragMoveEvent(Event);
  }
  void dropEvent(QDropEvent* Event) override {
    // A drop reaches QLineEdit, which inserts the text, only while CanPaste still holds.
    if (!FEdit->CanPaste()) return Event->ignore();
    QLineEdit::dropEvent(Event);
  }

 private:
  const TEdit* FEdit;
};

QColor Q(TColor Color) {
  // System colours are first resolved to a plain RGB value; only then do the channel macros yield
  // real components.
  const TColor c = ColorToRGB(Color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

/// A group box drawn as the desktop's: its inside left in the box's own
/// colour, which its control fills in beneath (the style's frame would tint
/// it, and the controls placed on it, which fill with that colour, would
/// stand out as lighter patches), an etched frame from the middle of the
/// caption line down, and the caption over a gap in the frame's top edge.
class TEtchedGroupBox : public QGroupBox {
 public:
  // FBox is read on every paint, so a colour change of the control shows at the next repaint.
  explicit TEtchedGroupBox(const TControl* Box) : FBox(Box) {}

 protected:
  // Draws everything itself and never calls QGroupBox's painting, so the style draws neither frame
  // nor title.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor face = Q(FBox->GetColor());
    const QFontMetrics metrics(font());
    // The frame starts at half the caption line's height: with a 13-pixel line, top is 6, so the
    // caption's middle sits on the frame's top edge.
    const int top = metrics.height() / 2;
    // One pixel is held back at the right and bottom for the highlight outside the shadow; for a
    // 185 by 105 box the frame spans 0..183 across and 6..103 down.
    const QRect frame = rect().adjusted(0, top, -1, -1);
    p.setPen(Q(clBtnShadow));
    // The shadow rectangle, one pixel smaller again (0..182, 6..102), with highlight lines just
    // inside its top-left and just outside its bottom-right, gives the etched look.
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(Q(clBtnHighlight));
    p.drawLine(frame.left() + 1, frame.top() + 1, frame.right() - 2, frame.top() + 1);
    p.drawLine(frame.left() + 1, frame.top() + 1, frame.left() + 1, frame.bottom() - 2);
    p.drawLine(frame.left(), frame.bottom(), frame.right(), frame.bottom());
    p.drawLine(frame.right(), frame.top(), frame.right(), frame.bottom());
    // Without a title the frame's top edge stays unbroken.
    if (title().isEmpty()) return;
    // The caption box starts 8 pixels in and is 4 pixels wider than the text, leaving 2 pixels of
    // space on each side of the centred text.
    const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    // Filling with the box's own colour covers the frame lines beneath the caption, which opens
    // the gap in the top edge.
    p.fillRect(caption, face);
    // The text colour follows the enabled state through the palette's Disabled group.
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.setFont(font());
    p.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, title());
  }

 private:
  const TControl* FBox;
};

}  // namespace

// ---------------------------------------------------------------------------
// TWidgetControl
// ---------------------------------------------------------------------------

TWidgetControl::TWidgetControl(TComponent* AOwner, QWidget* Widget)
    : TWinControl(AOwner), FWidget(Widget), FFilter(new TWidgetFilter(this)) {
  // Clicks come from the widget's own signals, not from mouse messages;
  // the widget holds the pointer itself while a button is down (its pop-up
  // may take the release, so the control must not keep a capture).
  SetControlStyle(GetControlStyle() - TControlStyle{csClickEvents, csCaptureMouse});
  // The widget becomes a child of the control's peer, so it moves, shows and hides with the peer,
  // and Qt deletes it with the peer.
  FWidget->setParent(GetPeer());
  // Stacked below its sibling widgets in the peer.
  FWidget->lower();
  // Mouse tracking makes Qt send move events with no button held, so the filter can route hover
  // moves to the control too.
  FWidget->setMouseTracking(true);
  FWidget->show();
  // From here on the control sees the widget's input first; inner widgets of a composite widget
  // need a WatchWidget call of their own.
  WatchWidget(FWidget);
  HandleNeeded();
}

TWidgetControl::~TWidgetControl() {
  // The filter is taken off the widget and all its descendant widgets before it is deleted, so no
  // widget keeps a filter that no longer exists.
  FWidget->removeEventFilter(FFilter);
  for (QObject* child : FWidget->findChildren<QWidget*>()) child->removeEventFilter(FFilter);
  delete FFilter;
}

void TWidgetControl::WatchWidget(QWidget* Inner) { Inner->installEventFilter(FFilter); }

// The widget always fills the client area from its origin, in coordinates relative to the peer.
void TWidgetControl::ClientResized(Integer NewWidth, Integer NewHeight) {
  FWidget->setGeometry(0, 0, NewWidth, NewHeight);
}

// Mirrors Enabled onto the widget, which then greys itself and stops taking input.
void TWidgetControl::EnabledChanged() { FWidget->setEnabled(GetEnabled()); }

void TWidgetControl::TextChanged() {}

void TWidgetControl::AsSetter(const std::function<void()>& Proc) {
  // Nested calls stack: the level counts the AsSetter calls still running, and InSetter holds
  // while any of them runs.
  ++FSetterLevel;
  try {
    Proc();
  } catch (...) {
    // On an exception the level is restored before rethrowing, so a failed setter cannot leave the
    // control stuck in setter mode.
    --FSetterLevel;
    throw;
  }
  --FSetterLevel;
}

// ---------------------------------------------------------------------------
// TButton
// ---------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TWidgetControl(AOwner, new QPushButton()) {
  auto* b = static_cast<QPushButton*>(GetWidget());
  // Without this, Qt would make the button the default one whenever it has the focus; here only
  // SetDefault decides.
  b->setAutoDefault(false);
  UseFaceColor();
  // Every click the widget reports, by mouse or by key, goes through Click, so the form's
  // ModalResult is set on the same path as a click in code.
  QObject::connect(b, &QPushButton::clicked, [this] { Click(); });
  SetTabStop(true);
  SetBounds(GetLeft(), GetTop(), 75, 25);
}

void TButton::SetDefault(bool Value) {
  FDefault = Value;
  // The widget draws the default button's emphasis; FDefault is what GetDefault reports.
  static_cast<QPushButton*>(GetWidget())->setDefault(Value);
}

void TButton::Click() {
  // Only a button inside a form touches ModalResult, and the form's value is set even when the
  // button's is 0, before the base Click runs.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TWidgetControl::Click();
}

void TButton::TextChanged() { static_cast<QPushButton*>(GetWidget())->setText(Q(GetCaption())); }

// ---------------------------------------------------------------------------
// TCheckBox
// ---------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner) : TWidgetControl(AOwner, new QCheckBox()) {
  auto* c = static_cast<QCheckBox*>(GetWidget());
  UseFaceColor();
  // stateChanged is the one place FState changes, both for the user's clicks and for SetState.
  QObject::connect(c, &QCheckBox::stateChanged, [this](int State) { WidgetStateChanged(State); });
  SetTabStop(true);
  SetBounds(GetLeft(), GetTop(), 97, 17);
}

void TCheckBox::WidgetStateChanged(int QtState) {
  // Maps Qt's three states onto TCheckBoxState; any value other than Checked or PartiallyChecked
  // counts as unchecked.
  const TCheckBoxState s = QtState == Qt::Checked ? cbChecked : QtState == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
  // A signal that leaves the stored state as it is fires no click, which keeps OnClick to real
  // changes.
  if (s == FState) return;
  FState = s;
  Click();
}

void TCheckBox::SetState(TCheckBoxState Value) {
  // Without AllowGrayed a grayed request becomes unchecked; SetState(cbGrayed) on an unchecked box
  // then does nothing at all.
  if (Value == cbGrayed && !FAllowGrayed) Value = cbUnchecked;
  // Equal states return before the widget is touched, so neither a signal nor a click follows.
  if (Value == FState) return;
  auto* c = static_cast<QCheckBox*>(GetWidget());
  // The widget takes PartiallyChecked only while tristate, so tristate is switched on here even
  // without SetAllowGrayed.
  if (Value == cbGrayed) c->setTristate(true);
  // The widget's signal stores the state and fires OnClick.
  c->setCheckState(Value == cbChecked ? Qt::Checked : Value == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

void TCheckBox::SetAllowGrayed(bool Value) {
  FAllowGrayed = Value;
  // While tristate the user's clicks also cycle through the grayed state.
  static_cast<QCheckBox*>(GetWidget())->setTristate(Value);
}

void TCheckBox::TextChanged() { static_cast<QCheckBox*>(GetWidget())->setText(Q(GetCaption())); }

// ---------------------------------------------------------------------------
// TRadioButton
// ---------------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* AOwner) : TWidgetControl(AOwner, new QRadioButton()) {
  auto* r = static_cast<QRadioButton*>(GetWidget());
  // Exclusive among the radio buttons of one parent control, whose widgets
  // sit in different peers: the control does it.
  r->setAutoExclusive(false);
  UseFaceColor();
  QObject::connect(r, &QRadioButton::toggled, [this](bool On) {
    // Only a button turning on acts; the others' own toggled(false) calls return here, so
    // unchecking them neither recurses nor clicks them.
    if (!On) return;
    // Siblings are found by walking the parent's controls; a button without a parent unchecks
    // nothing.
    if (TWinControl* parent = GetParent())
      for (Integer i = 0; i < parent->GetControlCount(); ++i)
        if (auto* other = dynamic_cast<TRadioButton*>(parent->GetControl(i)); other != nullptr && other != this)
          other->SetChecked(false);
    // Click comes after the siblings are cleared, so an OnClick handler already sees only this
    // button checked.
    Click();
  });
  SetBounds(GetLeft(), GetTop(), 113, 17);
}

// Read straight from the widget, so no separate field can disagree with what is shown.
bool TRadioButton::GetChecked() const { return static_cast<QRadioButton*>(GetWidget())->isChecked(); }

void TRadioButton::SetChecked(bool Value) {
  auto* r = static_cast<QRadioButton*>(GetWidget());
  // An unchanged value returns early, so checking an already checked button emits no toggled and
  // fires no OnClick.
  if (Value == r->isChecked()) return;
  r->setChecked(Value);
}

void TRadioButton::TextChanged() { static_cast<QRadioButton*>(GetWidget())->setText(Q(GetCaption())); }

// ---------------------------------------------------------------------------
// TEdit
// ---------------------------------------------------------------------------

TEdit::TEdit(TComponent* AOwner) : TWidgetControl(AOwner, new TEditWidget(this)) {
  auto* e = static_cast<QLineEdit*>(GetWidget());
  // textChanged fires for setText and for the user's typing alike, so the caption always follows
  // the widget and OnChange runs for both.
  QObject::connect(e, &QLineEdit::textChanged, [this](const QString& Text) {
    StoreCaption(Text.toStdString());
    Change();
  });
  // textEdited fires only for the user's edits, never for setText, so Modified follows the user
  // alone.
  QObject::connect(e, &QLineEdit::textEdited, [this](const QString&) { FModified = true; });
  // The edit's own menu pastes and cuts through the control's messages,
  // as the keys do; a control with a menu of its own shows only that one.
  e->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(e, &QWidget::customContextMenuRequested, [this, e](const QPoint& At) {
    // A control with its own popup menu gets no standard menu from this handler.
    if (GetPopupMenu() != nullptr) return;
    // The menu is built afresh for each request and deleted when the unique_ptr goes out of scope
    // after exec returns.
    std::unique_ptr<QMenu> menu(e->createStandardContextMenu());
    for (QAction* a : menu->actions()) {
      // Paste and cut are picked out by the object names Qt gives its standard actions; every
      // other action keeps its own behaviour.
      const Cardinal msg = a->objectName() == QLatin1String("edit-paste") ? WM_PASTE
                           : a->objectName() == QLatin1String("edit-cut") ? WM_CUT
                                                                           : 0;
      if (msg == 0) continue;
      // Dropping the action's own connections keeps it from pasting or cutting directly; the new
      // slot sends the message instead, with the line edit as context so the connection ends with
      // it.
      QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
      QObject::connect(a, &QAction::triggered, e, [this, msg] { Perform(msg, 0, 0); });
    }
    // exec blocks until the menu closes, so the rewired actions run while the menu still exists.
    menu->exec(e->mapToGlobal(At));
  });
  SetTabStop(true);
  SetBounds(GetLeft(), GetTop(), 121, 21);
}

void TEdit::TextChanged() {
  auto* e = static_cast<QLineEdit*>(GetWidget());
  const QString text = Q(GetCaption());
  // Only a differing text reaches the widget, and the widget's text is then read back: with
  // MaxLength 3, a caption of abcdef ends as abc in both.
  if (e->text() != text) e->setText(text);
  // The widget may refuse part of it (MaxLength).
  StoreCaption(e->text().toStdString());
}

void TEdit::Change() {
  if (OnChange) OnChange(this);
}

void TEdit::WndProc(TMessage& Message) {
  auto* e = static_cast<QLineEdit*>(GetWidget());
  // WM_PASTE and WM_CUT are answered here without the base handler; a descendant whose WndProc
  // does not pass them on refuses them.
  if (Message.Msg == WM_PASTE) {
    e->paste();
    // Result 1 reports the message as handled.
    Message.Result = 1;
    return;
  }
  if (Message.Msg == WM_CUT) {
    e->cut();
    Message.Result = 1;
    return;
  }
  TWidgetControl::WndProc(Message);
}

void TEdit::SetTextMargins(Integer Left, Integer Right) {
  // Negative margins become 0, and the top and bottom margins are always 0.
  static_cast<QLineEdit*>(GetWidget())->setTextMargins(std::max(0, Left), 0, std::max(0, Right), 0);
}

void TEdit::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  const Qt::Alignment h = Value == taRightJustify ? Qt::AlignRight : Value == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
  // Vertical centring is fixed; only the horizontal part follows Value, and taLeftJustify or any
  // other value gives left.
  static_cast<QLineEdit*>(GetWidget())->setAlignment(h | Qt::AlignVCenter);
}

void TEdit::SetFont(const TFont* Value) {
  // A null font is ignored and the current one kept.
  if (Value == nullptr) return;
  // The edit keeps its own copy, created on first use, so GetFont stays null until the first
  // non-null SetFont.
  if (!FFont) FFont = std::make_unique<TFont>();
  FFont->Assign(Value);
  auto* e = static_cast<QLineEdit*>(GetWidget());
  // Smoothed as the desktop's controls are: the edit's text is for reading.
  QFont f = FontToQFont(*FFont);
  // Antialiasing and hinting are reset to the system defaults.
  f.setStyleStrategy(QFont::PreferDefault);
  f.setHintingPreference(QFont::PreferDefaultHinting);
  e->setFont(f);
  QPalette p = e->palette();
  // The font's colour becomes the palette's text role, as a QFont carries no colour of its own.
  p.setColor(QPalette::Text, Q(FFont->GetColor()));
  e->setPalette(p);
  // Descendants hear of the new look only after the widget already has it.
  LookChanged();
}

void TEdit::SetColor(TColor Value) {
  TWidgetControl::SetColor(Value);
  auto* e = static_cast<QLineEdit*>(GetWidget());
  QPalette p = e->palette();
  // Base is the role the line edit fills its text area with; the colour is read back through
  // GetColor after the base setter stored it.
  p.setColor(QPalette::Base, Q(GetColor()));
  e->setPalette(p);
}

void TEdit::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  // Any style other than bsNone shows the widget's frame.
  static_cast<QLineEdit*>(GetWidget())->setFrame(Value != bsNone);
  LookChanged();
}

// Measured from the widget's current font, so it follows SetFont.
Integer TEdit::TextLineHeight() const { return QFontMetrics(GetWidget()->font()).height(); }

bool TEdit::GetReadOnly() const { return static_cast<QLineEdit*>(GetWidget())->isReadOnly(); }
void TEdit::SetReadOnly(bool Value) { static_cast<QLineEdit*>(GetWidget())->setReadOnly(Value); }

void TEdit::SetMaxLength(Integer Value) {
  FMaxLength = std::max(0, Value);
  // 0 means no limit, and the widget then gets 32767, its own default maximum; a negative value is
  // stored as 0.
  static_cast<QLineEdit*>(GetWidget())->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TEdit::SetPasswordChar(char Value) {
  FPasswordChar = Value;
  // Only whether the character is '\0' matters here; the widget draws its own mask character.
  static_cast<QLineEdit*>(GetWidget())->setEchoMode(Value != '\0' ? QLineEdit::Password : QLineEdit::Normal);
}

Integer TEdit::GetSelStart() const {
  auto* e = static_cast<QLineEdit*>(GetWidget());
  // With a selection this is its left end, otherwise the cursor: for abc with the cursor after b
  // and nothing selected, 2.
  return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TEdit::SetSelStart(Integer Value) {
  // Negative values become 0.
  static_cast<QLineEdit*>(GetWidget())->setCursorPosition(std::max(0, Value));
}

Integer TEdit::GetSelLength() const { return static_cast<QLineEdit*>(GetWidget())->selectionLength(); }

void TEdit::SetSelLength(Integer Value) {
  auto* e = static_cast<QLineEdit*>(GetWidget());
  // The selection starts at the current SelStart and spans Value characters, so setting SelStart
  // and then SelLength selects from that start; negative lengths become 0.
  e->setSelection(GetSelStart(), std::max(0, Value));
}

String TEdit::GetSelText() const { return static_cast<QLineEdit*>(GetWidget())->selectedText().toStdString(); }

void TEdit::SelectAll() { static_cast<QLineEdit*>(GetWidget())->selectAll(); }

// ---------------------------------------------------------------------------
// TLabel
// ---------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner), FLabel(new QLabel()) {
  // A caption is text as it stands: a file name or a reason with markup in
  // it ("<h1>...") must not draw headings, links or pictures.
  static_cast<QLabel*>(FLabel)->setTextFormat(Qt::PlainText);
  // The Qt label lives in the peer like a wrapped widget but gets no input filter.
  FLabel->setParent(GetPeer());
  // Mouse events pass through the label to what lies beneath it, so the label itself never takes
  // clicks.
  FLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  FLabel->show();
  HandleNeeded();
  // Starts 0 wide and 13 high; with AutoSize the first caption sets the real size.
  SetBounds(GetLeft(), GetTop(), 0, 13);
}

void TLabel::Fit() {
  // Without AutoSize the size is left to SetBounds alone.
  if (!FAutoSize) return;
  auto* l = static_cast<QLabel*>(FLabel);
  const QSize hint = l->sizeHint();
  // A wrapped label keeps its width and takes only the hint's height; an unwrapped one takes both
  // from the hint.
  SetBounds(GetLeft(), GetTop(), FWordWrap ? GetWidth() : hint.width(), hint.height());
}

void TLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  // The caption is shown again first, since AutoSize switches elision off and on, and Fit then
  // measures the text actually shown.
  ShowCaption();
  Fit();
}

void TLabel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  const Qt::Alignment h = Value == taCenter ? Qt::AlignHCenter : Value == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
  // The text always hangs from the top edge.
  static_cast<QLabel*>(FLabel)->setAlignment(h | Qt::AlignTop);
}

void TLabel::SetWordWrap(bool Value) {
  FWordWrap = Value;
  // Wrapping changes the size hint, so the caption is shown again and the label refitted
  // afterwards.
  static_cast<QLabel*>(FLabel)->setWordWrap(Value);
  ShowCaption();
  Fit();
}

void TLabel::SetEllipsis(bool Value) {
  FEllipsis = Value;
  ShowCaption();
}

void TLabel::ShowCaption() {
  auto* l = static_cast<QLabel*>(FLabel);
  const QString text = Q(GetCaption());
  // Elision applies only to a fixed one-line label; in every other case the full caption goes in.
  if (!FEllipsis || FAutoSize || FWordWrap) {
    l->setText(text);
    return;
  }
  // Cut to the control's current width with an ellipsis at the end; a negative width counts as 0.
  l->setText(l->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, GetWidth())));
}

void TLabel::TextChanged() {
  ShowCaption();
  Fit();
}

void TLabel::ClientResized(Integer NewWidth, Integer NewHeight) {
  // The Qt label fills the control, and an eliding label is elided again because the width it may
  // use just changed.
  FLabel->setGeometry(0, 0, NewWidth, NewHeight);
  if (FEllipsis) ShowCaption();
}

void TLabel::EnabledChanged() { FLabel->setEnabled(GetEnabled()); }

void TLabel::PaintPeer(QPainter& Painter) {
  // The background behind the text is the parent's colour, or clBtnFace without a parent.
  Painter.fillRect(0, 0, GetWidth(), GetHeight(), Q(GetParent() != nullptr ? GetParent()->GetColor() : clBtnFace));
}

// ---------------------------------------------------------------------------
// TPanel and TGroupBox
// ---------------------------------------------------------------------------

TPanel::TPanel(TComponent* AOwner) : TWidgetControl(AOwner, new QLabel()) {
  // The label under a panel has no click signal: a panel's clicks come from
  // its mouse messages, as those of any plain control do.
  SetControlStyle(GetControlStyle() + TControlStyle{csAcceptsControls, csClickEvents, csCaptureMouse});
  auto* l = static_cast<QLabel*>(GetWidget());
  // Plain text as in TLabel, so markup in a caption is shown as written.
  l->setTextFormat(Qt::PlainText);
  // The caption sits in the middle both ways.
  l->setAlignment(Qt::AlignCenter);
  UseFaceColor();
  UpdateFrame();
  SetBounds(GetLeft(), GetTop(), 185, 41);
}

void TPanel::UpdateFrame() {
  auto* l = static_cast<QLabel*>(GetWidget());
  // The Qt label draws a single frame: the outer bevel when there is one, else the inner, so with
  // outer raised and inner lowered only the raised frame shows.
  const TPanelBevel bevel = FBevelOuter != bvNone ? FBevelOuter : FBevelInner;
  // bvSpace draws no frame, yet AdjustClientRect still leaves its width free.
  l->setFrameShape(bevel == bvNone || bevel == bvSpace ? QFrame::NoFrame : QFrame::Panel);
  // Any bevel other than bvLowered looks raised.
  l->setFrameShadow(bevel == bvLowered ? QFrame::Sunken : QFrame::Raised);
  l->setLineWidth(FBevelWidth);
  // Frame changes move the client area, so the children are realigned.
  Realign();
}

void TPanel::SetBevelOuter(TPanelBevel Value) {
  FBevelOuter = Value;
  UpdateFrame();
}

void TPanel::SetBevelInner(TPanelBevel Value) {
  FBevelInner = Value;
  UpdateFrame();
}

void TPanel::SetBevelWidth(Integer Value) {
  // At least 1 pixel.
  FBevelWidth = std::max(1, Value);
  UpdateFrame();
}

void TPanel::SetBorderWidth(Integer Value) {
  // Negative widths become 0.
  FBorderWidth = std::max(0, Value);
  Realign();
}

void TPanel::AdjustClientRect(TRect& Rect) {
  // The inset is the border plus one bevel width per bevel that is not bvNone: border 2, outer
  // raised, inner lowered and width 1 give 4, so 0,0,185,41 becomes 4,4,181,37.
  Integer inset = FBorderWidth;
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  Rect = TRect{Rect.Left + inset, Rect.Top + inset, Rect.Right - inset, Rect.Bottom - inset};
}

void TPanel::TextChanged() { static_cast<QLabel*>(GetWidget())->setText(Q(GetCaption())); }

TGroupBox::TGroupBox(TComponent* AOwner) : TWidgetControl(AOwner, new TEtchedGroupBox(this)) {
  UseFaceColor();
  // Unlike the TWidgetControl default, a group box holds child controls.
  SetControlStyle(GetControlStyle() + TControlStyle{csAcceptsControls});
  SetBounds(GetLeft(), GetTop(), 185, 105);
}

void TGroupBox::AdjustClientRect(TRect& Rect) {
  // With the 13-pixel caption line, 0,0,185,105 becomes 2,15,183,103, keeping children below the
  // caption and inside the etched frame.
  Rect = TRect{Rect.Left + 2, Rect.Top + CaptionTextHeight + 2, Rect.Right - 2, Rect.Bottom - 2};
}

void TGroupBox::TextChanged() { static_cast<QGroupBox*>(GetWidget())->setTitle(Q(GetCaption())); }
