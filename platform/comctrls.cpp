/*
 * Wraps Qt widgets as the program's common controls: a progress bar, a slider, up-down arrows,
 * combo and list boxes, a check list box, and tabbed pages. Each constructor builds its Qt widget
 * and hands it to TWidgetControl, and the methods reach it again by casting GetWidget(). Combo and
 * list boxes share TControlItems, which keeps the strings in the Qt widget and an object vector
 * beside them. Changes made from code block Qt's signals, so mostly user actions raise the events.
 * TTabSheet and TPageControl keep each other's links through SetPageControl, InsertPage and
 * RemovePage. UpdateTabs copies the page list onto the QTabBar, and the page control keeps only
 * its active sheet shown.
 */
#include "platform/comctrls.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <charconv>

namespace {

QString ComQ(const String& S) { return QString::fromStdString(S); }

}  // namespace

// ---------------------------------------------------------------------------
// TProgressBar
// ---------------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* AOwner) : TWidgetControl(AOwner, new QProgressBar()) {
  UseFaceColor();
  static_cast<QProgressBar*>(GetWidget())->setTextVisible(false);
  Sync();
  SetBounds(GetLeft(), GetTop(), 150, 16);
}

void TProgressBar::Sync() {
  auto* p = static_cast<QProgressBar*>(GetWidget());
  // When FMax is below FMin the widget's upper bound is raised to FMin, so Min 50 and Max 10 give
  // the range 50..50 rather than an inverted one. FMax itself is kept, so a later SetMin can bring
  // it back into use.
  p->setRange(FMin, std::max(FMin, FMax));
  p->setValue(FPosition);
}

void TProgressBar::SetMin(Integer Value) {
  FMin = Value;
  // Raising the minimum pulls the position up with it: position 5 with a new Min of 20 becomes 20.
  FPosition = std::max(FPosition, FMin);
  Sync();
}

void TProgressBar::SetMax(Integer Value) {
  FMax = Value;
  FPosition = std::min(FPosition, std::max(FMin, FMax));
  Sync();
}

void TProgressBar::SetPosition(Integer Value) {
  // std::clamp needs lo <= hi, which the max() guarantees even when FMax < FMin.
  FPosition = std::clamp(Value, FMin, std::max(FMin, FMax));
  Sync();
}

// ---------------------------------------------------------------------------
// TTrackBar
// ---------------------------------------------------------------------------

TTrackBar::TTrackBar(TComponent* AOwner) : TWidgetControl(AOwner, new QSlider(Qt::Horizontal)) {
  auto* s = static_cast<QSlider*>(GetWidget());
  // Defaults: range 0..10, a tick at every step, and a page step of 2.
  s->setRange(0, 10);
  UseFaceColor();
  s->setTickPosition(QSlider::TicksBelow);
  s->setTickInterval(1);
  s->setPageStep(2);
  // valueChanged is emitted for any change of value, including setValue, and for a setMinimum or
  // setMaximum that moves the value. So OnChange fires for changes made from code too.
  QObject::connect(s, &QSlider::valueChanged, [this](int) {
    if (OnChange) OnChange(this);
  });
  SetTabStop(true);
  SetBounds(GetLeft(), GetTop(), 150, 45);
}

// No copies are kept; Qt's QSlider adjusts the other bound and the value whenever a bound is set,
// so these reads always reflect a valid range.
Integer TTrackBar::GetMin() const { return static_cast<QSlider*>(GetWidget())->minimum(); }
Integer TTrackBar::GetMax() const { return static_cast<QSlider*>(GetWidget())->maximum(); }
Integer TTrackBar::GetPosition() const { return static_cast<QSlider*>(GetWidget())->value(); }
void TTrackBar::SetMin(Integer Value) { static_cast<QSlider*>(GetWidget())->setMinimum(Value); }
void TTrackBar::SetMax(Integer Value) { static_cast<QSlider*>(GetWidget())->setMaximum(Value); }
void TTrackBar::SetPosition(Integer Value) { static_cast<QSlider*>(GetWidget())->setValue(Value); }
void TTrackBar::SetFrequency(Integer Value) { static_cast<QSlider*>(GetWidget())->setTickInterval(Value); }
void TTrackBar::SetLineSize(Integer Value) { static_cast<QSlider*>(GetWidget())->setSingleStep(Value); }
void TTrackBar::SetPageSize(Integer Value) { static_cast<QSlider*>(GetWidget())->setPageStep(Value); }

void TTrackBar::SetOrientation(TTrackBarOrientation Value) {
  FOrientation = Value;
  static_cast<QSlider*>(GetWidget())->setOrientation(Value == trVertical ? Qt::Vertical : Qt::Horizontal);
}

// ---------------------------------------------------------------------------
// TUpDown
// ---------------------------------------------------------------------------

namespace {

/// Two arrow buttons stacked (or side by side).
QWidget* MakeArrows() {
  auto* w = new QWidget();
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The container lays out its buttons in creation order, up first, then down.
  auto* up = new QToolButton(w);
  up->setArrowType(Qt::UpArrow);
  auto* down = new QToolButton(w);
  down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up, down}) {
    // With auto-repeat, holding a button down sends repeated clicked signals, so the position
    // keeps stepping.
    b->setAutoRepeat(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // NoFocus keeps the arrows from taking keyboard focus away from the associated edit.
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
  }
  return w;
}

}  // namespace

TUpDown::TUpDown(TComponent* AOwner) : TWidgetControl(AOwner, MakeArrows()) {
  // The first child button found is taken as the up arrow and the second as the down arrow.
  const QList<QToolButton*> buttons = GetWidget()->findChildren<QToolButton*>();
  QToolButton* up = buttons.at(0);
  QToolButton* down = buttons.at(1);
  WatchWidget(up);
  WatchWidget(down);
  UseFaceColor();
  QObject::connect(up, &QToolButton::clicked, [this] { ButtonClick(btNext); });
  QObject::connect(down, &QToolButton::clicked, [this] { ButtonClick(btPrev); });
  SetBounds(GetLeft(), GetTop(), 16, 24);
}

TUpDown::~TUpDown() = default;

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
  TWidgetControl::Notification(AComponent, Operation);
  // Drops the associate when it is destroyed, so UpdateAssociate and ButtonClick never touch a
  // freed control. The FreeNotification call in SetAssociate is what asks for this call.
  if (Operation == opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

void TUpDown::SetMin(Integer Value) {
  FMin = Value;
  SetPosition(FPosition);
}

void TUpDown::SetMax(Integer Value) {
  FMax = Value;
  SetPosition(FPosition);
}

void TUpDown::SetPosition(Integer Value) {
  // The bounds are ordered with min/max, so a Min above Max still clamps: with Min 10 and Max 0, a
  // value of 15 becomes 10. SetMin and SetMax come through here, so they too re-clamp the position
  // and rewrite the associate.
  FPosition = std::clamp(Value, std::min(FMin, FMax), std::max(FMin, FMax));
  UpdateAssociate();
}

void TUpDown::UpdateAssociate() {
  if (FAssociate == nullptr) return;
  // Plain digits: an edit limited to 5 characters must read 1000 back.
  FAssociate->SetText(std::to_string(FPosition));
}

void TUpDown::SetAssociate(TWinControl* Value) {
  // Setting the same associate again returns early, so its width is not taken a second time.
  if (Value == FAssociate) return;
  FAssociate = Value;
  if (Value == nullptr) return;
  Value->FreeNotification(this);
  // The up-down takes the right end of the edit's place.
  const Integer w = GetWidth();
  // The associate loses the up-down's width, and the up-down sits flush against its right edge
  // with the same top and height. For example, an edit at Left 8 that is 121 wide, with a 16-wide
  // up-down, becomes 105 wide, and the up-down goes to Left 113.
  Value->SetWidth(Value->GetWidth() - w);
  // Sharing a parent puts both controls' coordinates in the same frame, which the SetBounds below
  // relies on.
  if (GetParent() != Value->GetParent()) SetParent(Value->GetParent());
  SetBounds(Value->GetLeft() + Value->GetWidth(), Value->GetTop(), w, Value->GetHeight());
  UpdateAssociate();
}

void TUpDown::ButtonClick(TUDBtnType Button) {
  if (!GetEnabled()) return;
  bool allow = true;
  // OnChanging can veto the step by clearing allow before anything moves.
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  Integer pos = FPosition;
  if (FAssociate != nullptr) {
    // The user may have typed a number into the edit.
    const String text = FAssociate->GetText();
    Integer typed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), typed);
    // The typed value is used only when the whole text parses as a decimal integer; "12a", "", "
    // 5" or "+5" leave FPosition in use.
    if (ec == std::errc() && end == text.data() + text.size()) pos = typed;
  }
  const Integer lo = std::min(FMin, FMax), hi = std::max(FMin, FMax);
  // The sum is taken in Int64 so that pos plus the increment cannot overflow Integer before
  // wrapping or clamping.
  Int64 next = static_cast<Int64>(pos) + (Button == btNext ? FIncrement : -FIncrement);
  // For example, with range 0..10, an increment of 3 and pos 9, next is 12: with wrap it becomes
  // 0, without wrap the clamp gives 10. A typed 50 steps to 51, which wraps to 0 or clamps to 10.
  if (FWrap && next > hi) next = lo;
  if (FWrap && next < lo) next = hi;
  SetPosition(static_cast<Integer>(std::clamp<Int64>(next, lo, hi)));
  // OnClick runs after the position and the associate's text are updated.
  if (OnClick) OnClick(this, Button);
}

// ---------------------------------------------------------------------------
// Items of combo boxes and list boxes
// ---------------------------------------------------------------------------

/// The strings of a combo box or list box, kept in the Qt widget (objects
/// beside them). Changes in code send no events.
class TControlItems : public TStrings {
 public:
  // Exactly one of Combo and List is non-null, and every method branches on FCombo to pick the
  // widget.
  TControlItems(QComboBox* Combo, QListWidget* List) : FCombo(Combo), FList(List) {}
  String Get(Integer Index) const override {
    Check(Index);
    // Check comes first because QListWidget::item gives null for a row out of range.
    return (FCombo != nullptr ? FCombo->itemText(Index) : FList->item(Index)->text()).toStdString();
  }
  Integer GetCount() const override { return FCombo != nullptr ? FCombo->count() : FList->count(); }
  TObject* GetObject(Integer Index) const override {
    Check(Index);
    // FObjects runs parallel to the widget's rows. Every insert, delete and clear here changes
    // both, which keeps the indexes in step.
    return FObjects[static_cast<size_t>(Index)];
  }
  void PutObject(Integer Index, TObject* AObject) override {
    Check(Index);
    FObjects[static_cast<size_t>(Index)] = AObject;
  }
  void Put(Integer Index, const String& S) override {
    Check(Index);
    // The blocker lasts for this call, so code changes raise no activated, itemChanged or
    // selection signals.
    const QSignalBlocker block(Widget());
    if (FCombo != nullptr)
      FCombo->setItemText(Index, ComQ(S));
    else
      FList->item(Index)->setText(ComQ(S));
  }
  void Insert(Integer Index, const String& S) override { InsertObject(Index, S, nullptr); }
  void InsertObject(Integer Index, const String& S, TObject* AObject) override {
    // Index may equal the count, which appends.
    if (Index < 0 || Index > GetCount()) ListIndexError(Index);
    const QSignalBlocker block(Widget());
    if (FCombo != nullptr) {
      FCombo->insertItem(Index, ComQ(S));
    } else {
      auto* item = new QListWidgetItem(ComQ(S));
      // Only items inserted after FCheckable is set get a check box, starting unchecked.
      if (FCheckable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
      }
      FList->insertItem(Index, item);
    }
    FObjects.insert(FObjects.begin() + Index, AObject);
  }
  void Delete(Integer Index) override {
    Check(Index);
    const QSignalBlocker block(Widget());
    if (FCombo != nullptr)
      FCombo->removeItem(Index);
    else
      delete FList->takeItem(Index);
    FObjects.erase(FObjects.begin() + Index);
  }
  void Clear() override {
    const QSignalBlocker block(Widget());
    if (FCombo != nullptr)
      FCombo->clear();
    else
      FList->clear();
    FObjects.clear();
  }
  // FCheckable is public so that TCheckListBox can switch it on after TListBox has built the
  // items.
  bool FCheckable = false;

 private:
  QWidget* Widget() const { return FCombo != nullptr ? static_cast<QWidget*>(FCombo) : FList; }
  void Check(Integer Index) const {
    if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
  }
  QComboBox* FCombo;
  QListWidget* FList;
  std::vector<TObject*> FObjects;
};

// ---------------------------------------------------------------------------
// TComboBox
// ---------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* AOwner)
    : TWidgetControl(AOwner, new QComboBox()),
      FItems(std::make_unique<TControlItems>(static_cast<QComboBox*>(GetWidget()), nullptr)) {
  auto* c = static_cast<QComboBox*>(GetWidget());
  // SetStyle makes the combo editable and connects its line edit, so it has to run once the widget
  // exists.
  SetStyle(csDropDown);
  // NoInsert stops a typed entry from becoming a new item, which would put the widget's count out
  // of step with TControlItems' object vector.
  c->setInsertPolicy(QComboBox::NoInsert);
  // activated is emitted only for the user's choices, even when the same item is chosen again. The
  // caption is stored before Click and Change run, so their handlers see the new text.
  QObject::connect(c, &QComboBox::activated, [this, c](int) {
    StoreCaption(c->currentText().toStdString());
    Click();
    Change();
  });
  SetTabStop(true);
  SetBounds(GetLeft(), GetTop(), 145, 21);
}

TComboBox::~TComboBox() = default;

TStrings* TComboBox::GetItems() const { return FItems.get(); }

void TComboBox::SetStyle(TComboBoxStyle Value) {
  FStyle = Value;
  auto* c = static_cast<QComboBox*>(GetWidget());
  c->setEditable(Value != csDropDownList);
  if (QLineEdit* edit = c->lineEdit()) {
    WatchWidget(edit);
    // textEdited comes only from typing, not from setEditText in TextChanged, so setting the
    // caption from code raises no Change.
    QObject::connect(edit, &QLineEdit::textEdited, [this](const QString& Text) {
      StoreCaption(Text.toStdString());
      Change();
    });
  }
}

Integer TComboBox::GetItemIndex() const { return static_cast<QComboBox*>(GetWidget())->currentIndex(); }

void TComboBox::SetItemIndex(Integer Value) {
  auto* c = static_cast<QComboBox*>(GetWidget());
  const QSignalBlocker block(c);
  // An index out of range becomes -1, meaning no current item. The caption is then copied from
  // whatever text the combo shows.
  c->setCurrentIndex(Value >= 0 && Value < c->count() ? Value : -1);
  StoreCaption(c->currentText().toStdString());
}

Integer TComboBox::GetDropDownCount() const { return static_cast<QComboBox*>(GetWidget())->maxVisibleItems(); }
void TComboBox::SetDropDownCount(Integer Value) {
  // The drop-down always shows at least 1 row.
  static_cast<QComboBox*>(GetWidget())->setMaxVisibleItems(std::max(1, Value));
}

void TComboBox::TextChanged() {
  auto* c = static_cast<QComboBox*>(GetWidget());
  const QSignalBlocker block(c);
  // findText matches exactly and with case. In a drop-down list, a caption that no item has gives
  // -1, which clears the selection, and the caption is rewritten to the text actually shown.
  const Integer index = c->findText(ComQ(GetCaption()));
  if (FStyle == csDropDownList) {
    c->setCurrentIndex(index);
    StoreCaption(c->currentText().toStdString());
  } else {
    c->setEditText(ComQ(GetCaption()));
  }
}

void TComboBox::Change() {
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// TListBox and TCheckListBox
// ---------------------------------------------------------------------------

TListBox::TListBox(TComponent* AOwner)
    : TWidgetControl(AOwner, new QListWidget()),
      FItems(std::make_unique<TControlItems>(nullptr, static_cast<QListWidget*>(GetWidget()))) {
  auto* l = static_cast<QListWidget*>(GetWidget());
  WatchWidget(l->viewport());
  // Selection changes from the user call Click; SetItemIndex and SetSelected block signals, so
  // code changes do not.
  QObject::connect(l, &QListWidget::itemSelectionChanged, [this] { Click(); });
  QObject::connect(l, &QListWidget::itemDoubleClicked, [this](QListWidgetItem*) { DblClick(); });
  SetTabStop(true);
  SetBounds(GetLeft(), GetTop(), 121, 97);
}

TListBox::~TListBox() = default;

TStrings* TListBox::GetItems() const { return FItems.get(); }

Integer TListBox::GetItemIndex() const { return static_cast<QListWidget*>(GetWidget())->currentRow(); }

void TListBox::SetItemIndex(Integer Value) {
  auto* l = static_cast<QListWidget*>(GetWidget());
  const QSignalBlocker block(l);
  l->setCurrentRow(Value >= 0 && Value < l->count() ? Value : -1);
  // An out-of-range index also clears the selection, so no row stays highlighted.
  if (Value < 0 || Value >= l->count()) l->clearSelection();
}

void TListBox::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  static_cast<QListWidget*>(GetWidget())
      ->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TListBox::GetSelected(Integer Index) const {
  auto* l = static_cast<QListWidget*>(GetWidget());
  if (Index < 0 || Index >= l->count()) ListIndexError(Index);
  return l->item(Index)->isSelected();
}

void TListBox::SetSelected(Integer Index, bool Value) {
  auto* l = static_cast<QListWidget*>(GetWidget());
  if (Index < 0 || Index >= l->count()) ListIndexError(Index);
  const QSignalBlocker block(l);
  l->item(Index)->setSelected(Value);
}

Integer TListBox::GetSelCount() const {
  return static_cast<Integer>(static_cast<QListWidget*>(GetWidget())->selectedItems().size());
}

TCheckListBox::TCheckListBox(TComponent* AOwner) : TListBox(AOwner) {
  // The cast holds because TListBox always builds a TControlItems.
  static_cast<TControlItems*>(GetItems())->FCheckable = true;
  auto* l = static_cast<QListWidget*>(GetWidget());
  // itemChanged covers the user toggling a check box. SetChecked and Put block signals, so they do
  // not call OnClickCheck.
  QObject::connect(l, &QListWidget::itemChanged, [this](QListWidgetItem*) {
    if (OnClickCheck) OnClickCheck(this);
  });
}

bool TCheckListBox::GetChecked(Integer Index) const {
  auto* l = static_cast<QListWidget*>(GetWidget());
  if (Index < 0 || Index >= l->count()) ListIndexError(Index);
  return l->item(Index)->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(Integer Index, bool Value) {
  auto* l = static_cast<QListWidget*>(GetWidget());
  if (Index < 0 || Index >= l->count()) ListIndexError(Index);
  const QSignalBlocker block(l);
  l->item(Index)->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
}

// ---------------------------------------------------------------------------
// TTabSheet and TPageControl
// ---------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  // A sheet accepts child controls, starts hidden until it becomes active, and fills its page
  // control's client area.
  SetControlStyle(GetControlStyle() + TControlStyle{csAcceptsControls});
  SetColor(clBtnFace);
  SetVisible(false);
  SetAlign(alClient);
}

// Leaving the page control on destruction keeps the page list from holding a freed pointer.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* Value) {
  if (Value == FPageControl) return;
  // The order matters: the sheet leaves the old control first, and FPageControl is set before
  // InsertPage, because SetActivePage refuses a sheet whose FPageControl is not the caller.
  if (FPageControl != nullptr) FPageControl->RemovePage(this);
  FPageControl = Value;
  SetParent(Value);
  if (Value != nullptr) Value->InsertPage(this);
}

Integer TTabSheet::GetPageIndex() const {
  if (FPageControl == nullptr) return -1;
  auto& pages = FPageControl->FPages;
  return static_cast<Integer>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetTabVisible(bool Value) {
  if (Value == FTabVisible) return;
  FTabVisible = Value;
  if (FPageControl == nullptr) return;
  // By the time this loop runs the sheet's own FTabVisible is already false, so it is skipped, and
  // next is the first other sheet with a tab. FActivePage is cleared first, so if no such sheet
  // exists, SetActivePage(nullptr) returns early. That is why the explicit SetVisible(false) below
  // is needed.
  if (!Value && FPageControl->FActivePage == this) {
    // The next sheet with a tab takes over.
    TTabSheet* next = nullptr;
    for (TTabSheet* s : FPageControl->FPages)
      if (s->FTabVisible && next == nullptr) next = s;
    FPageControl->FActivePage = nullptr;
    FPageControl->SetActivePage(next);
    // The sheet that lost its tab must not stay on show behind (or
    // instead of) the next one.
    SetVisible(false);
  }
  FPageControl->UpdateTabs();
}

void TTabSheet::TextChanged() {
  // A caption change on the sheet becomes its tab text.
  if (FPageControl != nullptr) FPageControl->UpdateTabs();
}

namespace {

QWidget* MakeTabArea() {
  auto* w = new QWidget();
  auto* bar = new QTabBar(w);
  bar->setDrawBase(false);
  bar->setExpanding(false);
  auto* frame = new QFrame(w);
  frame->setFrameShape(QFrame::StyledPanel);
  // UpdateTabs finds the frame by this object name.
  frame->setObjectName("pageFrame");
  return w;
}

}  // namespace

/// Lets the page control decide on clicks at its tabs.
class TTabClickFilter : public QObject {
 public:
  TTabClickFilter(TPageControl* Control, QTabBar* Bar) : FControl(Control), FBar(Bar) {}
  // Every left press on the bar is swallowed, even off the tabs, so QTabBar never switches by
  // itself and the page control decides through SelectTabByUser. Other buttons and events pass
  // through to the bar.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() != QEvent::MouseButtonPress) return false;
    auto* me = static_cast<QMouseEvent*>(Event);
    if (me->button() != Qt::LeftButton) return false;
    const int tab = FBar->tabAt(me->position().toPoint());
    if (tab >= 0 && tab < FControl->GetPageCount()) FControl->SelectTabByUser(FControl->GetPage(tab));
    return true;
  }

 private:
  TPageControl* FControl;
  QTabBar* FBar;
};

TPageControl::TPageControl(TComponent* AOwner) : TWidgetControl(AOwner, MakeTabArea()) {
  SetControlStyle(GetControlStyle() + TControlStyle{csAcceptsControls});
  UseFaceColor();
  QTabBar* bar = GetWidget()->findChild<QTabBar*>();
  auto* filter = new TTabClickFilter(this, bar);
  // With the bar as its parent, the filter is deleted together with the bar.
  filter->setParent(bar);
  bar->installEventFilter(filter);
  WatchWidget(bar);
  SetTabStop(true);
  SetBounds(GetLeft(), GetTop(), 289, 193);
}

TPageControl::~TPageControl() {
  // The sheets go with the children; they must not call back into a page
  // control that is half gone.
  for (TTabSheet* s : FPages) s->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

TTabSheet* TPageControl::GetPage(Integer Index) const {
  if (Index < 0 || Index >= GetPageCount()) ListIndexError(Index);
  return FPages[static_cast<size_t>(Index)];
}

Integer TPageControl::GetActivePageIndex() const { return FActivePage != nullptr ? FActivePage->GetPageIndex() : -1; }

void TPageControl::SetActivePageIndex(Integer Value) {
  // An index out of range selects no page.
  SetActivePage(Value >= 0 && Value < GetPageCount() ? FPages[static_cast<size_t>(Value)] : nullptr);
}

void TPageControl::SetActivePage(TTabSheet* Value) {
  // A sheet from another control, or one whose tab is hidden, is ignored; nullptr is allowed and
  // means no active page.
  if (Value != nullptr && (Value->FPageControl != this || !Value->FTabVisible)) return;
  if (Value == FActivePage) return;
  TTabSheet* old = FActivePage;
  FActivePage = Value;
  // The new sheet is shown before the old one is hidden.
  if (Value != nullptr) Value->SetVisible(true);
  if (old != nullptr) old->SetVisible(false);
  UpdateTabs();
}

bool TPageControl::SelectTabByUser(TTabSheet* Sheet) {
  // Clicking the active tab, or any tab while the control is disabled, raises no events.
  if (Sheet == FActivePage || !GetEnabled()) return false;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return false;
  SetActivePage(Sheet);
  // SetActivePage can refuse the sheet, for example one with a hidden tab. Then OnChanging has run
  // but OnChange does not.
  if (FActivePage != Sheet) return false;
  if (OnChange) OnChange(this);
  return true;
}

void TPageControl::InsertPage(TTabSheet* Sheet) {
  FPages.push_back(Sheet);
  // The first sheet added with a visible tab becomes active.
  if (FActivePage == nullptr && Sheet->FTabVisible) SetActivePage(Sheet);
  // Only the active sheet shows; a sheet added behind it waits its turn.
  if (Sheet != FActivePage) Sheet->SetVisible(false);
  UpdateTabs();
}

void TPageControl::RemovePage(TTabSheet* Sheet) {
  FPages.erase(std::remove(FPages.begin(), FPages.end(), Sheet), FPages.end());
  if (FActivePage == Sheet) {
    FActivePage = nullptr;
    // The first remaining sheet with a visible tab takes over as active.
    for (TTabSheet* s : FPages)
      if (s->FTabVisible && FActivePage == nullptr) SetActivePage(s);
  }
  UpdateTabs();
}

void TPageControl::UpdateTabs() {
  auto* bar = GetWidget()->findChild<QTabBar*>();
  const QSignalBlocker block(bar);
  while (bar->count() > GetPageCount()) bar->removeTab(bar->count() - 1);
  while (bar->count() < GetPageCount()) bar->addTab(QString());
  for (Integer i = 0; i < GetPageCount(); ++i) {
    bar->setTabText(i, ComQ(FPages[static_cast<size_t>(i)]->GetCaption()));
    // Only a change goes to the bar: setting a tab's visibility to what it
    // already is clears the bar's note that its layout is due, so tabs
    // hidden while the bar was not on show kept their room.
    const bool visible = FPages[static_cast<size_t>(i)]->FTabVisible;
    if (bar->isTabVisible(i) != visible) bar->setTabVisible(i, visible);
  }
  // With no active page, the bar's current index is left as it was.
  if (FActivePage != nullptr) bar->setCurrentIndex(FActivePage->GetPageIndex());
  const Integer w = GetWidth(), h = GetHeight();
  // The bar spans the top TabHeight pixels, and the frame fills the rest.
  bar->setGeometry(0, 0, w, TabHeight);
  if (auto* frame = GetWidget()->findChild<QFrame*>("pageFrame")) frame->setGeometry(0, TabHeight, w, h - TabHeight);
}

void TPageControl::AdjustClientRect(TRect& Rect) {
  UpdateTabs();
  // The tabs are refreshed first, then the rect is inset by 4 on each side plus TabHeight at the
  // top: 0,0,289,193 becomes 4, TabHeight+4, 285, 189.
  Rect = TRect{Rect.Left + 4, Rect.Top + TabHeight + 4, Rect.Right - 4, Rect.Bottom - 4};
}
