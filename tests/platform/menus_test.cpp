// Menus: the menu bar of a form, item clicks, radio groups and shortcuts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <vector>

#include "platform/forms.h"
#include "platform/menus.h"
#include "platform/stdctrls.h"

namespace {

// Creates an item with the given caption, appends it to Parent's children and returns it so that
// callers can nest further items under it.
TMenuItem* AddItem(TMenuItem* Parent, const char* Caption) {
  auto* item = new TMenuItem;
  item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

/// The Qt action showing Caption in the form's menu bar, at any depth.
QAction* FindAction(TForm& Form, const QString& Caption) {
  // Walks every QAction below the form's peer widget, including those inside submenus, and returns
  // the first whose text equals Caption; it returns nullptr when none matches. Captions compare as
  // Qt shows them, so "&File" must be passed with its ampersand.
  for (QAction* a : Form.GetPeer()->findChildren<QAction*>())
    if (a->text() == Caption) return a;
  return nullptr;
}

}  // namespace

TEST(Menus, TheMenuBarRunsItemsAndShowsTheirState) {
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  TMainMenu menu;
  TMenuItem* file = AddItem(menu.GetItems(), "&File");
  TMenuItem* save = AddItem(file, "Save As ...");
  // The caption "-" makes the item a separator line.
  AddItem(file, "-");
  TMenuItem* image = AddItem(menu.GetItems(), "&Image");
  TMenuItem* fit = AddItem(image, "Fit");
  TMenuItem* full = AddItem(image, "100%");
  // Both items are radio items in group 1 with auto-check on, so checking one clears the other.
  for (TMenuItem* z : {fit, full}) {
    z->SetRadioItem(true);
    z->SetAutoCheck(true);
    z->SetGroupIndex(1);
  }
  auto* button = new TButton;
  button->SetParent(&form);
  form.SetMenu(&menu);
  // A child placed at client y 0 sits 19 pixels down in the peer, below the bar.
  EXPECT_EQ(button->GetPeer()->y(), 19) << "the client area starts below the menu bar";
  // The next test expects 200 - 8 - 19 with no menu, so the bar costs 19 pixels of client height.
  EXPECT_EQ(form.GetClientHeight(), 200 - 8 - 19 - 19);

  int saves = 0;
  save->OnClick = [&](TObject*) { ++saves; };
  // ShortCut('S', {ssCtrl}) reaches the action as the Qt sequence Ctrl+S.
  save->SetShortCut(ShortCut('S', {ssCtrl}));
  QAction* saveAction = FindAction(form, "Save As ...");
  ASSERT_NE(saveAction, nullptr);
  EXPECT_EQ(saveAction->shortcut(), QKeySequence("Ctrl+S"));
  // Triggering the Qt action runs the item's OnClick.
  saveAction->trigger();
  EXPECT_EQ(saves, 1);
  // Disabling the item disables its action, and Click on a disabled item skips OnClick.
  save->SetEnabled(false);
  EXPECT_FALSE(saveAction->isEnabled());
  save->Click();
  EXPECT_EQ(saves, 1) << "a disabled item does nothing";

  // Triggering 100% after Fit leaves only 100% checked. The item state and the action state must
  // agree.
  FindAction(form, "Fit")->trigger();
  FindAction(form, "100%")->trigger();
  EXPECT_FALSE(fit->GetChecked());
  EXPECT_TRUE(full->GetChecked());
  EXPECT_TRUE(FindAction(form, "100%")->isChecked());
  EXPECT_FALSE(FindAction(form, "Fit")->isChecked());

  // Adding an item builds the bar again with it.
  AddItem(file, "Close");
  // The new action appears without calling SetMenu again.
  EXPECT_NE(FindAction(form, "Close"), nullptr);
}

TEST(Menus, AFormOutlivesItsMenu) {
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  // The menu lives on the heap so that it can be destroyed while the form is still alive.
  auto menu = std::make_unique<TMainMenu>();
  AddItem(AddItem(menu->GetItems(), "&File"), "Open");
  form.SetMenu(menu.get());
  // Destroying the menu clears the form's reference to it, removes its actions and gives the 19
  // pixels back to the client area.
  menu.reset();
  EXPECT_EQ(form.GetMenu(), nullptr);
  EXPECT_EQ(FindAction(form, "Open"), nullptr);
  EXPECT_EQ(form.GetClientHeight(), 200 - 8 - 19);
}

namespace {

/// A key as the window system delivers it to the focused widget: first the
/// shortcut check, then the press (no shortcut is set), then the release. Alt on its own is pressed with the Alt modifier held and
/// released without it.
void SystemKey(int QtKey, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
  // Keys go to the focused widget unless a popup is open, because an open menu takes the keyboard.
  QWidget* target = QApplication::focusWidget();
  if (QApplication::activePopupWidget() != nullptr) target = QApplication::activePopupWidget();
  ASSERT_NE(target, nullptr);
  // Alt pressed alone is sent with the Alt modifier already held, as the window system reports it.
  const Qt::KeyboardModifiers held = QtKey == Qt::Key_Alt ? Qt::AltModifier : Mods;
  QKeyEvent check(QEvent::ShortcutOverride, QtKey, held);
  // The override event starts ignored, so the key counts as a shortcut only if a widget accepts
  // it.
  check.ignore();
  QApplication::sendEvent(target, &check);
  QKeyEvent down(QEvent::KeyPress, QtKey, held);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, QtKey, QtKey == Qt::Key_Alt ? Qt::NoModifier : Mods);
  // The release goes to whoever has focus now, since the press may have moved focus, as Escape
  // does back to the edit.
  QApplication::sendEvent(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : target, &up);
  // Processing events lets a popup open or close before the caller checks the state.
  QApplication::processEvents();
}

}  // namespace

// The menu bar is reached from the keyboard, also without mnemonics: F10 or
// Alt alone highlights the first menu, the arrow keys move along the bar,
// Enter opens a menu and runs an item, Esc leaves and gives the keyboard
// back to the control that had it.
TEST(Menus, TheMenuBarAnswersF10AndAlt) {
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  TMainMenu menu;
  TMenuItem* file = AddItem(menu.GetItems(), "File");
  TMenuItem* save = AddItem(file, "Save As ...");
  TMenuItem* image = AddItem(menu.GetItems(), "Image");
  AddItem(image, "Crop Selected");
  auto* edit = new TEdit;
  edit->SetParent(&form);
  form.SetMenu(&menu);
  int saves = 0;
  save->OnClick = [&](TObject*) { ++saves; };
  // The form must be shown and active for SetFocus to give the edit real keyboard focus.
  form.Show();
  form.GetPeer()->activateWindow();
  edit->SetFocus();
  QApplication::processEvents();
  QWidget* editWidget = QApplication::focusWidget();
  ASSERT_NE(editWidget, nullptr);
  auto* bar = form.GetPeer()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  // Returns the text of the bar's active action, or an empty string when nothing is highlighted.
  auto highlighted = [&] { return bar->activeAction() != nullptr ? bar->activeAction()->text() : QString(); };

  // The same walk runs once starting with F10 and once starting with Alt alone.
  for (const int enter : {int(Qt::Key_F10), int(Qt::Key_Alt)}) {
    SCOPED_TRACE(enter == Qt::Key_F10 ? "F10" : "Alt");
    SystemKey(enter);
    EXPECT_EQ(highlighted(), "File");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "highlighted, not opened";
    SystemKey(Qt::Key_Right);
    EXPECT_EQ(highlighted(), "Image");
    SystemKey(Qt::Key_Left);
    EXPECT_EQ(highlighted(), "File");
    SystemKey(Qt::Key_Escape);
    EXPECT_EQ(highlighted(), "");
    // Escape leaves the bar and hands focus back to the edit that had it.
    EXPECT_EQ(QApplication::focusWidget(), editWidget);
  }

  // F10, Enter opens "File", Enter runs its first item.
  SystemKey(Qt::Key_F10);
  // The first Return opens File's popup. The second runs its first item, Save As, and closes the
  // popup.
  SystemKey(Qt::Key_Return);
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  SystemKey(Qt::Key_Return);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // Detaches the menu from the form before the locals are destroyed.
  form.SetMenu(nullptr);
}

// A shortcut shows on its action as the key that, pressed, gives the item's
// virtual key: letters and digits, function keys up to F24, the keypad's
// digits and operators, the named keys; codes with no such key set none.
TEST(Menus, AShortcutIsShownAsTheKeyItNames) {
  // Each row pairs a virtual key and shift state with the Qt key and modifiers its action must
  // show.
  struct TRow {
    Word Vk;
    TShiftState Shift;
    int QtKey;  // 0: no shortcut
    Qt::KeyboardModifiers Mods;
  };
  const std::vector<TRow> rows = {
      {'A', {}, Qt::Key_A, Qt::NoModifier},
      {'S', {ssCtrl}, Qt::Key_S, Qt::ControlModifier},
      {'Z', {ssShift}, Qt::Key_Z, Qt::ShiftModifier},
      {'0', {ssAlt}, Qt::Key_0, Qt::AltModifier},
      {'9', {}, Qt::Key_9, Qt::NoModifier},
      {'@', {ssCtrl}, 0, Qt::NoModifier},
      {'Z' + 1, {}, 0, Qt::NoModifier},
      {'9' + 1, {}, 0, Qt::NoModifier},
      {VK_HELP, {}, 0, Qt::NoModifier},
      {VK_F1, {}, Qt::Key_F1, Qt::NoModifier},
      {VK_F1 + 4, {ssShift, ssAlt}, Qt::Key_F5, Qt::ShiftModifier | Qt::AltModifier},
      {VK_F1 + 23, {}, Qt::Key_F24, Qt::NoModifier},
      {VK_F1 + 24, {}, 0, Qt::NoModifier},
      {VK_NUMPAD0, {}, Qt::Key_0, Qt::NoModifier},
      {VK_NUMPAD0 + 9, {ssCtrl}, Qt::Key_9, Qt::ControlModifier},
      {VK_NUMPAD0 - 1, {}, 0, Qt::NoModifier},
      {VK_MULTIPLY, {}, Qt::Key_Asterisk, Qt::NoModifier},
      {VK_ADD, {}, Qt::Key_Plus, Qt::NoModifier},
      {VK_SUBTRACT, {}, Qt::Key_Minus, Qt::NoModifier},
      {VK_DIVIDE, {}, Qt::Key_Slash, Qt::NoModifier},
      {VK_OEM_PLUS, {ssCtrl}, Qt::Key_Plus, Qt::ControlModifier},
      {VK_OEM_MINUS, {ssCtrl}, Qt::Key_Minus, Qt::ControlModifier},
      {VK_BACK, {ssAlt}, Qt::Key_Backspace, Qt::AltModifier},
      {VK_TAB, {ssCtrl}, Qt::Key_Tab, Qt::ControlModifier},
      {VK_RETURN, {ssCtrl}, Qt::Key_Return, Qt::ControlModifier},
      {VK_ESCAPE, {}, Qt::Key_Escape, Qt::NoModifier},
      {VK_SPACE, {ssCtrl}, Qt::Key_Space, Qt::ControlModifier},
      {VK_PRIOR, {ssCtrl}, Qt::Key_PageUp, Qt::ControlModifier},
      {VK_NEXT, {ssCtrl}, Qt::Key_PageDown, Qt::ControlModifier},
      {VK_END, {}, Qt::Key_End, Qt::NoModifier},
      {VK_HOME, {}, Qt::Key_Home, Qt::NoModifier},
      {VK_LEFT, {ssCtrl, ssShift, ssAlt}, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier},
      {VK_UP, {ssAlt}, Qt::Key_Up, Qt::AltModifier},
      {VK_RIGHT, {ssAlt}, Qt::Key_Right, Qt::AltModifier},
      {VK_DOWN, {ssAlt}, Qt::Key_Down, Qt::AltModifier},
      {VK_INSERT, {ssShift}, Qt::Key_Insert, Qt::ShiftModifier},
      {VK_DELETE, {}, Qt::Key_Delete, Qt::NoModifier},
  };
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  TMainMenu menu;
  TMenuItem* item = AddItem(AddItem(menu.GetItems(), "File"), "Run");
  form.SetMenu(&menu);
  QAction* action = FindAction(form, "Run");
  ASSERT_NE(action, nullptr);
  for (const TRow& r : rows) {
    // The same item is reused for every row, so a row expecting no shortcut also shows that the
    // previous row's shortcut was cleared.
    item->SetShortCut(ShortCut(r.Vk, r.Shift));
    const QKeySequence expected =
        r.QtKey == 0 ? QKeySequence() : QKeySequence(QKeyCombination(r.Mods, static_cast<Qt::Key>(r.QtKey)));
    EXPECT_EQ(action->shortcut(), expected) << "virtual key " << r.Vk;
  }
  form.SetMenu(nullptr);
}

// Items go in and out where they are put; the bar shows each item's state
// from the start and after every change: captions, lines, nested menus,
// checks kept by the item (auto-check toggles, a radio item stays on).
TEST(Menus, ItemsAndTheirStateReachTheBar) {
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  TMainMenu menu;
  TMenuItem* file = AddItem(menu.GetItems(), "File");
  TMenuItem* open = AddItem(file, "Open");
  AddItem(menu.GetItems(), "Help");
  // The disabled state and the shortcut are set before the bar exists, and are checked after
  // SetMenu builds it.
  open->SetEnabled(false);
  open->SetShortCut(ShortCut('O', {ssCtrl}));
  auto* recent = new TMenuItem;
  recent->SetCaption("Recent");
  // File now holds Recent, Open, the line, Grid and Mark: five children.
  file->Insert(0, recent);
  AddItem(recent, "a.jpg");
  TMenuItem* line = AddItem(file, "-");
  TMenuItem* grid = AddItem(file, "Grid");
  grid->SetAutoCheck(true);
  TMenuItem* mark = AddItem(file, "Mark");
  mark->SetChecked(true);
  ASSERT_EQ(file->GetCount(), 5);
  EXPECT_EQ(file->GetItem(0), recent);
  EXPECT_EQ(file->GetItem(2), line);
  // GetItem accepts 0 through 4, and Insert accepts 0 through 5. Indexes past either end throw
  // EListError.
  EXPECT_THROW(file->GetItem(5), EListError);
  EXPECT_THROW(file->GetItem(-1), EListError);
  EXPECT_THROW(file->Insert(6, new TMenuItem(&form)), EListError);
  EXPECT_THROW(file->Insert(-1, new TMenuItem(&form)), EListError);
  // open already belongs to File, and adding it under a second parent throws EInvalidOperation.
  EXPECT_THROW(menu.GetItems()->Add(open), EInvalidOperation) << "already inside a menu";
  // Adding a null item does nothing, and the count stays 5.
  file->Add(nullptr);
  EXPECT_EQ(file->GetCount(), 5);
  form.SetMenu(&menu);

  QAction* openAction = FindAction(form, "Open");
  ASSERT_NE(openAction, nullptr);
  EXPECT_FALSE(openAction->isEnabled()) << "state set before the bar was built";
  EXPECT_EQ(openAction->shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_O)));
  QAction* jpg = FindAction(form, "a.jpg");
  ASSERT_NE(jpg, nullptr) << "a menu inside a menu";
  ASSERT_NE(FindAction(form, "Recent"), nullptr);
  // Recent's submenu is the QMenu that holds the a.jpg action.
  EXPECT_EQ(FindAction(form, "Recent")->menu(), jpg->parent());
  EXPECT_TRUE(FindAction(form, "-")->isSeparator());
  EXPECT_EQ(FindAction(form, "Help")->menu(), nullptr) << "a command on the bar opens no menu";
  EXPECT_FALSE(FindAction(form, "Grid")->isSeparator());
  EXPECT_TRUE(FindAction(form, "Grid")->isCheckable()) << "auto-check alone makes it checkable";

  // A caption change reaches the already built bar.
  open->SetCaption("Open ...");
  EXPECT_NE(FindAction(form, "Open ..."), nullptr);
  open->SetVisible(false);
  EXPECT_FALSE(FindAction(form, "Open ...")->isVisible());
  // Renaming Grid to "-" turns it into a second separator. Renaming it back makes it a normal item
  // again.
  grid->SetCaption("-");
  EXPECT_EQ(FindAction(form, "Grid"), nullptr);
  int lines = 0;
  for (QAction* a : form.GetPeer()->findChildren<QAction*>()) lines += a->isSeparator() ? 1 : 0;
  EXPECT_EQ(lines, 2) << "the item became a line";
  grid->SetCaption("Grid");
  ASSERT_NE(FindAction(form, "Grid"), nullptr);
  EXPECT_FALSE(FindAction(form, "Grid")->isSeparator()) << "a line that is an item again";

  FindAction(form, "Grid")->trigger();
  EXPECT_TRUE(grid->GetChecked());
  FindAction(form, "Grid")->trigger();
  EXPECT_FALSE(grid->GetChecked()) << "auto-check toggles";
  EXPECT_FALSE(FindAction(form, "Grid")->isChecked());
  // Without auto-check, triggering leaves the item's check as it was.
  FindAction(form, "Mark")->trigger();
  EXPECT_TRUE(mark->GetChecked()) << "no auto-check: the item keeps its check";
  EXPECT_TRUE(FindAction(form, "Mark")->isChecked());
  mark->SetRadioItem(true);
  mark->SetAutoCheck(true);
  FindAction(form, "Mark")->trigger();
  EXPECT_TRUE(mark->GetChecked()) << "a radio item clicked again stays on";
  // A plain item is not checkable until it is made a radio item, even without auto-check.
  TMenuItem* plain = AddItem(file, "Plain");
  EXPECT_FALSE(FindAction(form, "Plain")->isCheckable());
  plain->SetRadioItem(true);
  EXPECT_TRUE(FindAction(form, "Plain")->isCheckable());

  // After removing the line, File holds Recent, Open, Grid, Mark and Plain.
  file->Remove(line);
  EXPECT_EQ(FindAction(form, "-"), nullptr) << "the bar is built again without it";
  EXPECT_EQ(file->GetCount(), 5);
  file->Add(line);
  EXPECT_EQ(file->GetItem(5), line);
  // Remove ignores an item that is not a direct child, here Recent's a.jpg.
  file->Remove(recent->GetItem(0));
  EXPECT_EQ(file->GetCount(), 6) << "not its child: nothing removed";
  // Deleting index 0 removes Recent together with its submenu, so Open moves to index 0.
  file->Delete(0);
  EXPECT_EQ(FindAction(form, "a.jpg"), nullptr);
  EXPECT_EQ(file->GetItem(0), open);
  file->Clear();
  EXPECT_EQ(file->GetCount(), 0);
  EXPECT_EQ(FindAction(form, "Plain"), nullptr);
  form.SetMenu(nullptr);
}

// With a menu bar the client area starts below it: client and screen
// positions convert over it both ways.
TEST(Menus, ClientPositionsOfAFormStartBelowItsMenuBar) {
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  TMainMenu menu;
  AddItem(AddItem(menu.GetItems(), "File"), "Open");
  form.SetMenu(&menu);
  // Client (5, 6) sits at peer (5, 25), 19 pixels below the top, under the bar.
  const QPoint g = form.GetPeer()->mapToGlobal(QPoint(5, 6 + 19));
  EXPECT_EQ(form.ClientToScreen(TPoint{5, 6}), (TPoint{g.x(), g.y()}));
  EXPECT_EQ(form.ScreenToClient(TPoint{g.x(), g.y()}), (TPoint{5, 6}));
  form.SetMenu(nullptr);
}
