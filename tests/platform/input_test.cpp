// Mouse, wheel and key input of the controls: the double-click order,
// wheel deltas of 120 a notch passed on to the parent when nobody takes
// them, virtual-key codes with the shift state, key preview and capture.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <string>
#include <utility>
#include <vector>

#include "window_kit.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/menus.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"

using namespace window_kit;

namespace {

/// A custom control that logs its mouse handlers.
class TMouseProbe : public TCustomControl {
 public:
  explicit TMouseProbe(bool DoubleClicks = true) : FDoubleClicks(DoubleClicks) {
    SetControlStyle(GetControlStyle() + TControlStyle{csAcceptsControls});
    OnClick = [this](TObject*) { Log.push_back("click"); };
    OnDblClick = [this](TObject*) { Log.push_back("dblclick"); };
  }
  std::vector<std::string> Log;

 protected:
  void CreateParams(TCreateParams& Params) override {
    TCustomControl::CreateParams(Params);
    if (!FDoubleClicks) Params.WindowClassStyle &= ~CS_DBLCLKS;
  }
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override {
    Log.push_back(std::string(Shift.Contains(ssDouble) ? "down2 " : "down ") + std::to_string(X) + "," +
                  std::to_string(Y));
    TCustomControl::MouseDown(Button, Shift, X, Y);
  }
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override {
    Log.push_back("up");
    TCustomControl::MouseUp(Button, Shift, X, Y);
  }
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override {
    Log.push_back("move " + std::to_string(X) + "," + std::to_string(Y));
  }

 private:
  bool FDoubleClicks;
};

}  // namespace

TEST(Input, DoubleClickOrderFollowsTheClassStyle) {
  struct TRow {
    bool DoubleClicks;
    std::vector<std::string> Expected;
  };
  const std::vector<TRow> rows = {
      {true, {"down 5,6", "click", "up", "dblclick", "down2 5,6", "up"}},
      {false, {"down 5,6", "click", "up", "down 5,6", "click", "up"}},
  };
  for (const TRow& r : rows) {
    TMouseProbe p(r.DoubleClicks);
    p.SetBounds(0, 0, 50, 50);
    DoubleClick(p.GetPeer(), QPoint(5, 6));
    EXPECT_EQ(p.Log, r.Expected) << "double clicks " << r.DoubleClicks;
  }
}

TEST(Input, MouseCoordinatesAreClientCoordinatesAndCaptureRedirects) {
  TMouseProbe parent;
  parent.SetBounds(0, 0, 200, 200);
  auto* framed = new TMouseProbe;
  framed->SetParent(&parent);
  framed->SetControlStyle(framed->GetControlStyle() + TControlStyle{csFramed});
  framed->SetBounds(10, 10, 50, 50);
  framed->HandleNeeded();
  auto* other = new TMouseProbe;
  other->SetParent(&parent);
  other->SetBounds(100, 100, 50, 50);

  // The sunken edge of 2 pixels lies outside the client area.
  Mouse(framed->GetPeer(), QEvent::MouseButtonPress, QPoint(2, 3));
  EXPECT_EQ(framed->Log.back(), "down 0,1");
  EXPECT_EQ(GetCaptureControl(), framed) << "a press captures the mouse";
  // While captured, moves over another control reach the captured one in
  // its own coordinates.
  Mouse(other->GetPeer(), QEvent::MouseMove, QPoint(5, 5));
  EXPECT_TRUE(other->Log.empty());
  EXPECT_EQ(framed->Log.back(), "move 93,93");
  Mouse(framed->GetPeer(), QEvent::MouseButtonRelease, QPoint(2, 3));
  EXPECT_EQ(GetCaptureControl(), nullptr);
  Mouse(other->GetPeer(), QEvent::MouseMove, QPoint(5, 5));
  EXPECT_EQ(other->Log.back(), "move 5,5");

  // A release outside the control is no click.
  framed->Log.clear();
  Mouse(framed->GetPeer(), QEvent::MouseButtonPress, QPoint(10, 10));
  Mouse(framed->GetPeer(), QEvent::MouseButtonRelease, QPoint(80, 10));
  EXPECT_EQ(framed->Log, (std::vector<std::string>{"down 8,8", "up"}));

  // A standard control's widget holds the pointer itself: its pop-up may
  // take the release, so a press leaves no capture behind.
  TButton button;
  Mouse(button.GetWidget(), QEvent::MouseButtonPress, QPoint(3, 3));
  EXPECT_EQ(GetCaptureControl(), nullptr);
  Mouse(button.GetWidget(), QEvent::MouseButtonRelease, QPoint(3, 3));
}

TEST(Input, WheelTurnsComeIn120AndGoToTheParentWhenNotTaken) {
  struct TRow {
    std::vector<int> Deltas;  // what the window system sends
    bool ChildTakes;          // the child's OnMouseWheel sets Handled
    int ChildUps, ChildDowns, ParentWheels;
    bool ChildHasWheel = true;    // the child has an OnMouseWheel handler
    bool ChildHasNotches = true;  // and OnMouseWheelUp/Down handlers that take them
  };
  const std::vector<TRow> rows = {
      {{120}, false, 1, 0, 0},     {{-240}, false, 0, 2, 0},   {{60, 60}, false, 1, 0, 1},
      {{120}, true, 0, 0, 0},      {{-40, -40, -40}, false, 0, 1, 2},
      // Nobody takes the notch: it goes on to the parent.
      {{120}, false, 0, 0, 1, true, false},  {{-120}, false, 0, 0, 1, true, false},
      {{120}, false, 1, 0, 0, false, true},
  };
  for (const TRow& r : rows) {
    TMouseProbe parent;
    parent.SetBounds(0, 0, 100, 100);
    auto* child = new TMouseProbe;
    child->SetParent(&parent);
    child->SetBounds(0, 0, 50, 50);
    int ups = 0, downs = 0, parentWheels = 0;
    std::vector<int> seen;
    if (r.ChildHasWheel)
      child->OnMouseWheel = [&](TObject*, TShiftState, Integer Delta, TPoint, bool& Handled) {
        seen.push_back(Delta);
        Handled = r.ChildTakes;
      };
    if (r.ChildHasNotches) {
      child->OnMouseWheelUp = [&](TObject*, TShiftState, TPoint, bool& Handled) { ++ups, Handled = true; };
      child->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& Handled) { ++downs, Handled = true; };
    }
    parent.OnMouseWheel = [&](TObject*, TShiftState, Integer, TPoint, bool& Handled) {
      ++parentWheels;
      Handled = true;
    };
    for (int d : r.Deltas) Wheel(child->GetPeer(), QPoint(3, 4), d);
    EXPECT_EQ(seen, r.ChildHasWheel ? r.Deltas : std::vector<int>{}) << "the child sees every raw delta";
    EXPECT_EQ(ups, r.ChildUps);
    EXPECT_EQ(downs, r.ChildDowns);
    EXPECT_EQ(parentWheels, r.ParentWheels) << "parts of a notch go on to the parent";
  }
}

TEST(Input, WheelMessageCarriesTheSignedDeltaAndScreenPosition) {
  class TWheelProbe : public TCustomControl {
   public:
    TMessage Last;
    void WndProc(TMessage& M) override {
      if (M.Msg == WM_MOUSEWHEEL) Last = M;
      TCustomControl::WndProc(M);
    }
  } p;
  p.SetBounds(0, 0, 50, 50);
  Wheel(p.GetPeer(), QPoint(3, 4), -120, Qt::ControlModifier);
  EXPECT_EQ(static_cast<SmallInt>(HIWORD(p.Last.WParam)), -120);
  EXPECT_EQ(LOWORD(p.Last.WParam), MK_CONTROL);
  const QPoint g = p.GetPeer()->mapToGlobal(QPoint(3, 4));
  EXPECT_EQ(static_cast<SmallInt>(LOWORD(p.Last.LParam)), g.x());
  EXPECT_EQ(static_cast<SmallInt>(HIWORD(p.Last.LParam)), g.y());

  // The key state read while handling a turn is the turn's own.
  std::vector<bool> ctrl;
  p.OnMouseWheel = [&](TObject*, TShiftState, Integer, TPoint, bool&) { ctrl.push_back(GetKeyState(VK_CONTROL) < 0); };
  Wheel(p.GetPeer(), QPoint(3, 4), 120, Qt::ControlModifier);
  Wheel(p.GetPeer(), QPoint(3, 4), 120);
  EXPECT_EQ(ctrl, (std::vector<bool>{true, false}));
}

TEST(Input, KeysArriveAsVirtualKeyCodesWithTheShiftState) {
  struct TRow {
    int QtKey;
    Qt::KeyboardModifiers Mods;
    Word Vk;
    TShiftState Shift;
  };
  const std::vector<TRow> rows = {
      {Qt::Key_A, Qt::ShiftModifier, 'A', {ssShift}},
      {Qt::Key_Z, Qt::ControlModifier, 'Z', {ssCtrl}},
      {Qt::Key_7, Qt::NoModifier, '7', {}},
      {Qt::Key_5, Qt::KeypadModifier, static_cast<Word>(VK_NUMPAD0 + 5), {}},
      {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD, {}},
      {Qt::Key_Minus, Qt::NoModifier, VK_OEM_MINUS, {}},
      {Qt::Key_F5, Qt::AltModifier, static_cast<Word>(VK_F1 + 4), {ssAlt}},
      {Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier, VK_LEFT, {ssShift, ssCtrl}},
      {Qt::Key_PageDown, Qt::NoModifier, VK_NEXT, {}},
      {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN, {}},
      {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE, {}},
      {Qt::Key_Delete, Qt::NoModifier, VK_DELETE, {}},
  };
  TMouseProbe p;
  p.SetBounds(0, 0, 10, 10);
  Word key = 0, up = 0;
  TShiftState shift, upShift;
  p.OnKeyDown = [&](TObject*, Word& K, TShiftState S) { key = K, shift = S; };
  p.OnKeyUp = [&](TObject*, Word& K, TShiftState S) { up = K, upShift = S; };
  for (const TRow& r : rows) {
    key = up = 0;
    Key(p.GetPeer(), r.QtKey, r.Mods);
    EXPECT_EQ(key, r.Vk) << "Qt key " << r.QtKey;
    EXPECT_EQ(up, r.Vk);
    EXPECT_TRUE(shift == r.Shift) << "Qt key " << r.QtKey;
    EXPECT_TRUE(upShift == r.Shift) << "Qt key " << r.QtKey << " released";
  }
}

TEST(Input, KeysWithoutAVirtualKeyStillTypeTheirCharacter) {
  // Shifted punctuation and letters of other layouts have no virtual key;
  // they used to be dropped before their character was looked at.
  class TTyped : public TCustomControl {
   public:
    std::vector<uint32_t> Got;

   protected:
    void KeyPress(char& Key) override { Got.push_back(static_cast<unsigned char>(Key)); }
    void WndProc(TMessage& M) override {
      if (M.Msg == WM_UNICHAR) {
        Got.push_back(static_cast<uint32_t>(M.WParam));
        M.Result = 1;
        return;
      }
      TCustomControl::WndProc(M);
    }
  };
  struct TRow {
    int QtKey;
    Qt::KeyboardModifiers Mods;
    QString Text;
    std::vector<uint32_t> Got;
  };
  const std::vector<TRow> rows = {
      {Qt::Key_Exclam, Qt::ShiftModifier, "!", {'!'}},
      {Qt::Key_ParenLeft, Qt::ShiftModifier, "(", {'('}},
      {Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"), {0xE9}},
      {0x416, Qt::NoModifier, QString::fromUtf8("\xD0\x96"), {0x416}},  // Cyrillic Zhe
      {Qt::Key_A, Qt::NoModifier, "a", {'a'}},
      {Qt::Key_Exclam, Qt::ControlModifier, "!", {}},  // Ctrl types nothing
      // A letter with a combining accent is the one letter it makes.
      {0, Qt::NoModifier, QString::fromUtf8("e\xCC\x81"), {0xE9}},
      // A key typing several characters hands on each: none is dropped
      // unseen (a memo refuses these two with a beep each).
      {0, Qt::NoModifier, QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), {0x1F44D, 0x1F3FD}},
      {0, Qt::NoModifier, QString::fromUtf8("a\xD0\x96"), {'a', 0x416}},
  };
  for (const TRow& r : rows) {
    TTyped t;
    t.SetBounds(0, 0, 10, 10);
    Key(t.GetPeer(), r.QtKey, r.Mods, r.Text);
    EXPECT_EQ(t.Got, r.Got) << r.Text.toStdString();
  }
}

TEST(Input, KeyPreviewAndConsumedKeysStopTheChain) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  auto* edit = new TEdit;
  edit->SetParent(&form);
  std::vector<std::string> log;
  form.OnKeyDown = [&](TObject*, Word& K, TShiftState) {
    log.push_back("form " + std::to_string(K));
    if (K == 'Q') K = 0;
  };
  edit->OnKeyDown = [&](TObject*, Word& K, TShiftState) { log.push_back("edit " + std::to_string(K)); };
  edit->OnKeyPress = [&](TObject*, char& C) {
    log.push_back(std::string("char ") + C);
    if (C == 'x') C = '\0';
  };

  Key(edit->GetWidget(), Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_EQ(log, (std::vector<std::string>{"edit 66", "char b"})) << "without preview the form sees nothing";
  EXPECT_EQ(edit->GetText(), "b") << "keys nobody consumed reach the Qt widget";

  form.SetKeyPreview(true);
  log.clear();
  Key(edit->GetWidget(), Qt::Key_Q, Qt::NoModifier, "q");
  EXPECT_EQ(log, (std::vector<std::string>{"form 81"})) << "the form consumed it first";
  log.clear();
  Key(edit->GetWidget(), Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_EQ(log, (std::vector<std::string>{"form 88", "edit 88", "char x"}));
  EXPECT_EQ(edit->GetText(), "b") << "a consumed character is not typed";

  TShiftState held;
  form.OnKeyDown = [&](TObject*, Word&, TShiftState S) { held = S; };
  Key(edit->GetWidget(), Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_TRUE(held == (TShiftState{ssShift, ssCtrl})) << "the form sees the keys held";
  Key(edit->GetWidget(), Qt::Key_Shift);  // the keys let go: no state left for the tests after
}

TEST(Input, KeyStateAndPointerPositionCanBeForced) {
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
  TestHooks::SetKeyState(VK_CONTROL, true);
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  TestHooks::SetPointerPos(TPoint{-20, 30});
  EXPECT_EQ(GetCursorPos(), (TPoint{-20, 30}));
  TestHooks::Reset();
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
}

// Every key the controls name has its virtual-key code; the keypad's digits
// and operators have codes of their own, its other keys are the main ones;
// a key with no code gives 0.
TEST(Input, QtKeysMapToTheirVirtualKeyCodes) {
  struct TRow {
    int QtKey;
    bool Keypad;
    Word Vk;
  };
  const std::vector<TRow> rows = {
      {Qt::Key_A, false, 'A'},
      {Qt::Key_C, false, 'C'},
      {Qt::Key_Z, false, 'Z'},
      {Qt::Key_At, false, 0},
      {Qt::Key_0, false, '0'},
      {Qt::Key_4, false, '4'},
      {Qt::Key_9, false, '9'},
      {Qt::Key_F1, false, VK_F1},
      {Qt::Key_F3, false, VK_F1 + 2},
      {Qt::Key_F24, false, VK_F1 + 23},
      {Qt::Key_F25, false, 0},
      {Qt::Key_0, true, VK_NUMPAD0},
      {Qt::Key_3, true, VK_NUMPAD0 + 3},
      {Qt::Key_9, true, VK_NUMPAD0 + 9},
      {Qt::Key_Asterisk, true, VK_MULTIPLY},
      {Qt::Key_Plus, true, VK_ADD},
      {Qt::Key_Minus, true, VK_SUBTRACT},
      {Qt::Key_Period, true, VK_DECIMAL},
      {Qt::Key_Slash, true, VK_DIVIDE},
      {Qt::Key_Enter, true, VK_RETURN},
      {Qt::Key_Home, true, VK_HOME},
      {Qt::Key_Asterisk, false, 0},
      {Qt::Key_Backspace, false, VK_BACK},
      {Qt::Key_Tab, false, VK_TAB},
      {Qt::Key_Backtab, false, VK_TAB},
      {Qt::Key_Return, false, VK_RETURN},
      {Qt::Key_Shift, false, VK_SHIFT},
      {Qt::Key_Control, false, VK_CONTROL},
      {Qt::Key_Alt, false, VK_MENU},
      {Qt::Key_Pause, false, VK_PAUSE},
      {Qt::Key_CapsLock, false, VK_CAPITAL},
      {Qt::Key_Escape, false, VK_ESCAPE},
      {Qt::Key_Space, false, VK_SPACE},
      {Qt::Key_PageUp, false, VK_PRIOR},
      {Qt::Key_PageDown, false, VK_NEXT},
      {Qt::Key_End, false, VK_END},
      {Qt::Key_Home, false, VK_HOME},
      {Qt::Key_Left, false, VK_LEFT},
      {Qt::Key_Up, false, VK_UP},
      {Qt::Key_Right, false, VK_RIGHT},
      {Qt::Key_Down, false, VK_DOWN},
      {Qt::Key_Print, false, VK_SNAPSHOT},
      {Qt::Key_Insert, false, VK_INSERT},
      {Qt::Key_Delete, false, VK_DELETE},
      {Qt::Key_Help, false, VK_HELP},
      {Qt::Key_NumLock, false, VK_NUMLOCK},
      {Qt::Key_ScrollLock, false, VK_SCROLL},
      {Qt::Key_Plus, false, VK_OEM_PLUS},
      {Qt::Key_Equal, false, VK_OEM_PLUS},
      {Qt::Key_Minus, false, VK_OEM_MINUS},
      {Qt::Key_Underscore, false, VK_OEM_MINUS},
      {Qt::Key_Comma, false, VK_OEM_COMMA},
      {Qt::Key_Less, false, VK_OEM_COMMA},
      {Qt::Key_Period, false, VK_OEM_PERIOD},
      {Qt::Key_Greater, false, VK_OEM_PERIOD},
      {Qt::Key_Semicolon, false, VK_OEM_1},
      {Qt::Key_Colon, false, VK_OEM_1},
      {Qt::Key_Slash, false, VK_OEM_2},
      {Qt::Key_Question, false, VK_OEM_2},
      {Qt::Key_QuoteLeft, false, VK_OEM_3},
      {Qt::Key_AsciiTilde, false, VK_OEM_3},
      {Qt::Key_BracketLeft, false, VK_OEM_4},
      {Qt::Key_BraceLeft, false, VK_OEM_4},
      {Qt::Key_Backslash, false, VK_OEM_5},
      {Qt::Key_Bar, false, VK_OEM_5},
      {Qt::Key_BracketRight, false, VK_OEM_6},
      {Qt::Key_BraceRight, false, VK_OEM_6},
      {Qt::Key_Apostrophe, false, VK_OEM_7},
      {Qt::Key_QuoteDbl, false, VK_OEM_7},
      {Qt::Key_Exclam, false, 0},
      {Qt::Key_Eacute, false, 0},
  };
  for (const TRow& r : rows)
    EXPECT_EQ(KeyToVirtualKey(r.QtKey, r.Keypad), r.Vk) << "Qt key 0x" << std::hex << r.QtKey << (r.Keypad ? " (keypad)" : "");
}

namespace {

/// "L" "R" "M" for the button, then the shift state as letters: s c a for
/// Shift Ctrl Alt, l r m for buttons held, 2 for a double click.
std::string MouseText(const char* What, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  std::string s = std::string(What) + " " + "LRM"[Button] + " ";
  const std::pair<TShiftStateItem, char> letters[] = {{ssShift, 's'}, {ssCtrl, 'c'}, {ssAlt, 'a'},   {ssLeft, 'l'},
                                                      {ssRight, 'r'}, {ssMiddle, 'm'}, {ssDouble, '2'}};
  for (const auto& [item, letter] : letters)
    if (Shift.Contains(item)) s += letter;
  return s + " " + std::to_string(X) + "," + std::to_string(Y);
}

}  // namespace

// Each button's press and release reach the handlers with the button, the
// keys and buttons held and the client position; only a left release inside
// the client area after a left press there is a click.
TEST(Input, EachButtonArrivesWithItsStateAndOnlyALeftReleaseInsideClicks) {
  struct TRow {
    Qt::MouseButton Button;
    Qt::KeyboardModifiers Mods;
    QPoint Press, Release;
    std::vector<std::string> Log;
  };
  // A control of 20 x 10.
  const std::vector<TRow> rows = {
      {Qt::LeftButton, Qt::ShiftModifier, {3, 4}, {5, 6}, {"down L sl 3,4", "click", "up L s 5,6"}},
      {Qt::RightButton, Qt::ControlModifier, {7, 2}, {7, 2}, {"down R cr 7,2", "up R c 7,2"}},
      {Qt::MiddleButton, Qt::AltModifier, {1, 8}, {2, 9}, {"down M am 1,8", "up M a 2,9"}},
      {Qt::LeftButton, Qt::NoModifier, {3, 4}, {0, 0}, {"down L l 3,4", "click", "up L  0,0"}},
      {Qt::LeftButton, Qt::NoModifier, {3, 4}, {19, 9}, {"down L l 3,4", "click", "up L  19,9"}},
      {Qt::LeftButton, Qt::NoModifier, {3, 4}, {-1, 5}, {"down L l 3,4", "up L  -1,5"}},
      {Qt::LeftButton, Qt::NoModifier, {3, 4}, {5, -1}, {"down L l 3,4", "up L  5,-1"}},
      {Qt::LeftButton, Qt::NoModifier, {3, 4}, {20, 5}, {"down L l 3,4", "up L  20,5"}},
      {Qt::LeftButton, Qt::NoModifier, {3, 4}, {5, 10}, {"down L l 3,4", "up L  5,10"}},
  };
  for (const TRow& r : rows) {
    TCustomControl c;
    c.SetBounds(0, 0, 20, 10);
    std::vector<std::string> log;
    c.OnMouseDown = [&](TObject*, TMouseButton B, TShiftState S, Integer X, Integer Y) {
      log.push_back(MouseText("down", B, S, X, Y));
    };
    c.OnMouseUp = [&](TObject*, TMouseButton B, TShiftState S, Integer X, Integer Y) {
      log.push_back(MouseText("up", B, S, X, Y));
    };
    c.OnClick = [&](TObject*) { log.push_back("click"); };
    Mouse(c.GetPeer(), QEvent::MouseButtonPress, r.Press, r.Button, r.Mods);
    Mouse(c.GetPeer(), QEvent::MouseButtonRelease, r.Release, r.Button, r.Mods);
    EXPECT_EQ(log, r.Log) << r.Log.front();
  }
}

// A right double click is the right button's, with no DblClick event; the
// right release opens the control's pop-up menu where the pointer is.
TEST(Input, RightDoubleClicksAndReleasesKeepToTheRightButton) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  auto* c = Make<TCustomControl>(form);
  c->SetBounds(10, 10, 40, 30);
  std::vector<std::string> log;
  c->OnMouseDown = [&](TObject*, TMouseButton B, TShiftState S, Integer X, Integer Y) {
    log.push_back(MouseText("down", B, S, X, Y));
  };
  c->OnDblClick = [&](TObject*) { log.push_back("dblclick"); };
  c->OnMouseMove = [&](TObject*, TShiftState S, Integer X, Integer Y) { log.push_back(MouseText("move", mbLeft, S, X, Y)); };
  Mouse(c->GetPeer(), QEvent::MouseMove, QPoint(5, 9), Qt::NoButton, Qt::ShiftModifier);
  Mouse(c->GetPeer(), QEvent::MouseButtonDblClick, QPoint(3, 4), Qt::RightButton);
  Mouse(c->GetPeer(), QEvent::MouseButtonDblClick, QPoint(3, 4), Qt::MiddleButton);
  EXPECT_EQ(log, (std::vector<std::string>{"move L s 5,9", "down R r2 3,4", "down M m2 3,4"}));

  TPopupMenu popup;
  auto* item = new TMenuItem;
  item->SetCaption("Rotate");
  popup.GetItems()->Add(item);
  int popups = 0;
  popup.OnPopup = [&](TObject*) { ++popups; };
  c->SetPopupMenu(&popup);
  Click(c->GetPeer(), QPoint(7, 2));
  EXPECT_EQ(popups, 0) << "the left button opens nothing";
  Mouse(c->GetPeer(), QEvent::MouseButtonPress, QPoint(7, 2), Qt::RightButton);
  Mouse(c->GetPeer(), QEvent::MouseButtonRelease, QPoint(7, 2), Qt::RightButton);
  EXPECT_EQ(popups, 1);
  QWidget* shown = QApplication::activePopupWidget();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->actions().size(), 1);
  EXPECT_EQ(shown->actions().front()->text(), "Rotate");
  const TPoint at = c->ClientToScreen(TPoint{7, 2});
  EXPECT_EQ(shown->pos(), QPoint(at.X, at.Y));
  shown->close();
  c->SetPopupMenu(nullptr);
}

// Capture: a press takes it (a double click's second press too), the release
// of a control that captures on press gives it up, and taking it away from a
// control cancels that control's pending click. A control grabs the pointer
// while it holds the capture in code, and lets go when disabled.
TEST(Input, CaptureIsHeldUntilReleasedAndTakingItCancelsAPendingClick) {
  TForm form;
  form.SetBounds(0, 0, 200, 100);
  auto* a = Make<TMouseProbe>(form);
  a->SetBounds(0, 0, 50, 50);
  auto* b = Make<TMouseProbe>(form);
  b->SetBounds(100, 0, 50, 50);
  form.Show();

  b->SetMouseCapture(true);
  EXPECT_TRUE(b->GetMouseCapture());
  EXPECT_FALSE(a->GetMouseCapture());
  EXPECT_EQ(QWidget::mouseGrabber(), b->GetPeer());
  b->SetMouseCapture(false);
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

  // The release ends a capture taken in code too, and lets go of the grab.
  b->SetMouseCapture(true);
  Click(b->GetPeer(), QPoint(5, 5));
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

  a->Log.clear();
  Mouse(a->GetPeer(), QEvent::MouseButtonPress, QPoint(5, 5));
  b->SetMouseCapture(true);
  b->SetMouseCapture(false);
  Mouse(a->GetPeer(), QEvent::MouseButtonRelease, QPoint(5, 5));
  EXPECT_EQ(a->Log, (std::vector<std::string>{"down 5,5", "up"})) << "the capture taken away cancelled the click";

  Mouse(a->GetPeer(), QEvent::MouseButtonDblClick, QPoint(5, 5));
  EXPECT_EQ(GetCaptureControl(), a) << "the second press of a double click captures too";
  Mouse(a->GetPeer(), QEvent::MouseButtonRelease, QPoint(5, 5));
  EXPECT_EQ(GetCaptureControl(), nullptr);

  // A control that does not capture on press keeps a capture taken in code
  // over a click.
  a->SetControlStyle(a->GetControlStyle() - TControlStyle{csCaptureMouse});
  a->SetMouseCapture(true);
  Click(a->GetPeer(), QPoint(5, 5));
  EXPECT_TRUE(a->GetMouseCapture());
  a->SetMouseCapture(false);

  // A control that takes the capture again in its press handler still
  // clicks.
  b->Log.clear();
  b->OnMouseDown = [b](TObject*, TMouseButton, TShiftState, Integer, Integer) { b->SetMouseCapture(true); };
  Click(b->GetPeer(), QPoint(5, 5));
  EXPECT_EQ(b->Log, (std::vector<std::string>{"down 5,5", "click", "up"}));
  b->OnMouseDown = nullptr;

  b->SetMouseCapture(true);
  a->SetEnabled(false);
  EXPECT_EQ(GetCaptureControl(), b) << "disabling another control leaves the capture";
  a->SetEnabled(true);
  b->SetEnabled(false);
  EXPECT_FALSE(b->GetPeer()->isEnabled());
  EXPECT_EQ(GetCaptureControl(), nullptr) << "a disabled control holds no capture";
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// GetKeyState answers for the input being handled: the buttons of a press,
// and nothing for keys it does not track.
TEST(Input, KeyStateFollowsTheEventBeingHandled) {
  struct TRow {
    Qt::MouseButton Button;
    bool Left, Right, Middle;
  };
  const std::vector<TRow> rows = {
      {Qt::LeftButton, true, false, false},
      {Qt::RightButton, false, true, false},
      {Qt::MiddleButton, false, false, true},
  };
  for (const TRow& r : rows) {
    TCustomControl c;
    c.SetBounds(0, 0, 20, 20);
    bool left = false, right = false, middle = false, letter = true;
    c.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) {
      left = GetKeyState(VK_LBUTTON) < 0;
      right = GetKeyState(VK_RBUTTON) < 0;
      middle = GetKeyState(VK_MBUTTON) < 0;
      letter = GetKeyState('A') < 0;
    };
    Mouse(c.GetPeer(), QEvent::MouseButtonPress, QPoint(3, 3), r.Button, Qt::ShiftModifier);
    Mouse(c.GetPeer(), QEvent::MouseButtonRelease, QPoint(3, 3), r.Button);
    EXPECT_EQ(left, r.Left) << r.Button;
    EXPECT_EQ(right, r.Right) << r.Button;
    EXPECT_EQ(middle, r.Middle) << r.Button;
    EXPECT_FALSE(letter) << "a key nobody tracks is up";
  }
}

// A key message's result says whether a handler consumed the key (set it to
// 0); an edit whose OnKeyDown consumes a key types nothing for it.
TEST(Input, KeyMessagesReportAConsumedKey) {
  struct TRow {
    Cardinal Msg;
    bool Consume;
    LRESULT Result;
  };
  const std::vector<TRow> rows = {
      {WM_KEYDOWN, false, 0}, {WM_KEYDOWN, true, 1}, {WM_SYSKEYDOWN, true, 1}, {WM_KEYUP, false, 0},
      {WM_KEYUP, true, 1},    {WM_SYSKEYUP, true, 1}, {WM_CHAR, false, 0},      {WM_CHAR, true, 1},
  };
  TCustomControl c;
  bool consume = false;
  c.OnKeyDown = [&](TObject*, Word& K, TShiftState) { K = consume ? 0 : K; };
  c.OnKeyUp = [&](TObject*, Word& K, TShiftState) { K = consume ? 0 : K; };
  c.OnKeyPress = [&](TObject*, char& C) { C = consume ? '\0' : C; };
  for (const TRow& r : rows) {
    consume = r.Consume;
    EXPECT_EQ(c.Perform(r.Msg, 'A', 0), r.Result) << "message " << r.Msg << (r.Consume ? " consumed" : "");
  }
  TLabel windowless;
  EXPECT_EQ(windowless.Perform(WM_KEYDOWN, 'A', 0), 0) << "a control with no window takes no keys";

  TForm form;
  auto* edit = Make<TEdit>(form);
  int presses = 0;
  edit->OnKeyDown = [&](TObject*, Word& K, TShiftState) { K = K == 'B' ? 0 : K; };
  edit->OnKeyPress = [&](TObject*, char&) { ++presses; };
  Key(edit->GetWidget(), Qt::Key_B, Qt::NoModifier, "b");
  Key(edit->GetWidget(), Qt::Key_C, Qt::NoModifier, "c");
  EXPECT_EQ(edit->GetText(), "c");
  EXPECT_EQ(presses, 1);
}

// What a control forgets or keeps of its popup menu, pointer entering and
// leaving, and a hint set while hints show.
TEST(Input, PopupMenuGoneHoverAndHintText) {
  TCustomControl c;
  c.SetBounds(0, 0, 20, 20);
  TPopupMenu kept;
  auto* gone = new TPopupMenu;
  c.SetPopupMenu(gone);
  c.SetPopupMenu(&kept);
  delete gone;
  EXPECT_EQ(c.GetPopupMenu(), &kept) << "another menu going leaves the control's";
  auto* own = new TPopupMenu;
  c.SetPopupMenu(own);
  delete own;
  EXPECT_EQ(c.GetPopupMenu(), nullptr);
  Mouse(c.GetPeer(), QEvent::MouseButtonPress, QPoint(3, 3), Qt::RightButton);
  Mouse(c.GetPeer(), QEvent::MouseButtonRelease, QPoint(3, 3), Qt::RightButton);

  std::vector<std::string> log;
  c.OnMouseEnter = [&](TObject*) { log.push_back("enter"); };
  c.OnMouseLeave = [&](TObject*) { log.push_back("leave"); };
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(c.GetPeer()->mapToGlobal(QPoint(3, 3))));
  QApplication::sendEvent(c.GetPeer(), &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(c.GetPeer(), &leave);
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave"}));

  c.SetShowHint(true);
  c.SetHint("Zoom");
  EXPECT_EQ(c.GetPeer()->toolTip(), "Zoom");

  const Integer beeps = GetBeepCount();
  MessageBeep();
  EXPECT_EQ(GetBeepCount(), beeps + 1);
}

// Text an input method commits goes through the control's key handling one
// character at a time; what the control refuses is not committed.
TEST(Input, CommittedTextIsTypedCharacterByCharacter) {
  TForm form;
  auto* edit = Make<TEdit>(form);
  std::vector<uint32_t> got;
  edit->OnKeyPress = [&](TObject*, char& C) {
    got.push_back(static_cast<unsigned char>(C));
    if (C == 'x') C = '\0';
  };
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("axb\xC3\xA9"));
  QApplication::sendEvent(edit->GetWidget(), &commit);
  EXPECT_EQ(got, (std::vector<uint32_t>{'a', 'x', 'b'}));
  EXPECT_EQ(edit->GetText(), "ab\xC3\xA9");

  // A preedit without a commit types nothing.
  got.clear();
  QInputMethodEvent preedit(QStringLiteral("e"), {});
  QApplication::sendEvent(edit->GetWidget(), &preedit);
  EXPECT_TRUE(got.empty());
}

// The paste and cut keys of an edit do their work once, through the
// control's messages: an edit that refuses them changes nothing.
TEST(Input, PasteAndCutKeysOfAnEditActOnceThroughItsMessages) {
  class TGuardedEdit : public TEdit {
   public:
    bool Refuse = false;
    std::vector<Cardinal> Clips;

   protected:
    void WndProc(TMessage& M) override {
      if (M.Msg == WM_PASTE || M.Msg == WM_CUT) {
        Clips.push_back(M.Msg);
        if (Refuse) {
          M.Result = 1;
          return;
        }
      }
      TEdit::WndProc(M);
    }
  };
  for (const bool refuse : {false, true}) {
    TForm form;
    auto* edit = Make<TGuardedEdit>(form);
    edit->Refuse = refuse;
    QApplication::clipboard()->setText("xy");
    Key(edit->GetWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->GetText(), refuse ? "" : "xy");
    edit->SetText("ab");
    static_cast<QLineEdit*>(edit->GetWidget())->selectAll();
    Key(edit->GetWidget(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->GetText(), refuse ? "ab" : "");
    EXPECT_EQ(QApplication::clipboard()->text(), refuse ? "xy" : "ab");
    EXPECT_EQ(edit->Clips, (std::vector<Cardinal>{WM_PASTE, WM_CUT})) << "refused " << refuse;
  }
}

// A form that previews keys sees the release and the typed character first
// too, and what it consumes goes no further.
TEST(Input, KeyPreviewCoversReleasesAndTypedCharacters) {
  TForm form;
  auto* edit = Make<TEdit>(form);
  std::vector<std::string> log;
  form.OnKeyUp = [&](TObject*, Word& K, TShiftState) {
    log.push_back("form up " + std::to_string(K));
    if (K == 'Q') K = 0;
  };
  form.OnKeyPress = [&](TObject*, char& C) {
    log.push_back(std::string("form char ") + C);
    if (C == 'q') C = '\0';
  };
  edit->OnKeyUp = [&](TObject*, Word& K, TShiftState) { log.push_back("edit up " + std::to_string(K)); };
  edit->OnKeyPress = [&](TObject*, char& C) { log.push_back(std::string("edit char ") + C); };
  Key(edit->GetWidget(), Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_EQ(log, (std::vector<std::string>{"edit char b", "edit up 66"})) << "without preview the form sees nothing";
  form.SetKeyPreview(true);
  log.clear();
  Key(edit->GetWidget(), Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_EQ(log, (std::vector<std::string>{"form char b", "edit char b", "form up 66", "edit up 66"}));
  log.clear();
  Key(edit->GetWidget(), Qt::Key_Q, Qt::NoModifier, "q");
  EXPECT_EQ(log, (std::vector<std::string>{"form char q", "form up 81"}));
  EXPECT_EQ(edit->GetText(), "bb");
}

// Enabling or disabling a control repaints it (it may draw itself greyed);
// setting the state it has already paints nothing.
TEST(Input, ChangingEnabledRepaintsTheControl) {
  class TPaintCount : public TCustomControl {
   public:
    int Paints = 0;

   protected:
    void Paint() override { ++Paints; }
  } p;
  p.SetBounds(0, 0, 20, 20);
  p.HandleNeeded();
  ProcessPendingPaints();
  const int first = p.Paints;
  p.SetEnabled(false);
  ProcessPendingPaints();
  EXPECT_EQ(p.Paints, first + 1);
  p.SetEnabled(false);
  ProcessPendingPaints();
  EXPECT_EQ(p.Paints, first + 1) << "no change, no paint";
  p.SetEnabled(true);
  ProcessPendingPaints();
  EXPECT_EQ(p.Paints, first + 2);
}

// Into an edit, a key typing a character with no key code of its own, or
// several characters, types them all; Ctrl with a letter is the edit's own
// command and types nothing.
TEST(Input, CharactersTypedIntoAnEditReachItsWidget) {
  struct TRow {
    QString Text;
    Qt::KeyboardModifiers Mods;
    const char* Expected;
    std::string Presses;
    char Refused = '\0';
  };
  const std::vector<TRow> rows = {
      {QString::fromUtf8("\xC3\xA9"), Qt::NoModifier, "\xC3\xA9", ""},
      {QString::fromUtf8("a\xD0\x96"), Qt::NoModifier, "a\xD0\x96", "a"},
      {QString::fromUtf8("bc"), Qt::NoModifier, "bc", "bc"},
      // A character the edit refuses is dropped, the others are typed.
      {QString::fromUtf8("a\xD0\x96"), Qt::NoModifier, "\xD0\x96", "a", 'a'},
      {QString::fromUtf8("bcb"), Qt::NoModifier, "c", "bcb", 'b'},
  };
  for (const TRow& r : rows) {
    TForm form;
    auto* edit = Make<TEdit>(form);
    std::string presses;
    edit->OnKeyPress = [&](TObject*, char& C) {
      presses += C;
      if (C == r.Refused) C = '\0';
    };
    Key(edit->GetWidget(), 0, r.Mods, r.Text);
    EXPECT_EQ(edit->GetText(), r.Expected) << r.Text.toStdString();
    EXPECT_EQ(presses, r.Presses) << r.Text.toStdString();
  }
  TForm form;
  auto* edit = Make<TEdit>(form);
  edit->SetText("ab");
  Key(edit->GetWidget(), Qt::Key_A, Qt::ControlModifier, "\x01");
  EXPECT_EQ(static_cast<QLineEdit*>(edit->GetWidget())->selectedText(), "ab") << "Ctrl+A selects all";
}

// What the router leaves alone: a standard control's own widget passing a
// press on, a sideways wheel turn, the releases of a held key's repeats, and
// Tab for a control that does not ask for it.
TEST(Input, RouterLeavesAloneWhatIsNotTheControlsInput) {
  TForm form;
  auto* panel = Make<TPanel>(form);
  int presses = 0;
  panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) { ++presses; };
  Mouse(panel->GetWidget(), QEvent::MouseButtonPress, QPoint(3, 3));
  Mouse(panel->GetWidget(), QEvent::MouseButtonRelease, QPoint(3, 3));
  EXPECT_EQ(presses, 1) << "one press, one MouseDown";

  TMouseProbe c;
  c.SetBounds(0, 0, 40, 40);
  int wheels = 0, downs = 0, ups = 0;
  c.OnMouseWheel = [&](TObject*, TShiftState, Integer, TPoint, bool&) { ++wheels; };
  QWheelEvent sideways(QPointF(3, 3), QPointF(c.GetPeer()->mapToGlobal(QPoint(3, 3))), QPoint(), QPoint(120, 0),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(c.GetPeer(), &sideways);
  EXPECT_EQ(wheels, 0);

  c.OnKeyDown = [&](TObject*, Word&, TShiftState) { ++downs; };
  c.OnKeyUp = [&](TObject*, Word&, TShiftState) { ++ups; };
  QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(c.GetPeer(), &repeatUp);
  EXPECT_EQ(ups, 0) << "a repeat's release is no release";
  Key(c.GetPeer(), Qt::Key_Tab);
  EXPECT_EQ(downs, 0) << "Tab moves the focus";

  // The back and forward buttons are no buttons of the control's.
  c.Log.clear();
  for (const Qt::MouseButton side : {Qt::BackButton, Qt::ForwardButton}) {
    Mouse(c.GetPeer(), QEvent::MouseButtonPress, QPoint(3, 3), side);
    Mouse(c.GetPeer(), QEvent::MouseButtonRelease, QPoint(3, 3), side);
  }
  EXPECT_TRUE(c.Log.empty()) << c.Log.front();
}

// A control that asks for Tab learns from the query which of Shift and Ctrl
// are held, as it does from the key itself: Shift+Tab is no plain Tab to it.
TEST(Input, TabAControlAsksForCarriesItsShiftState) {
  struct TTabTaker : TCustomControl {
    std::vector<std::string> Log;
    void WndProc(TMessage& Message) override {
      if (Message.Msg != CM_WANTSPECIALKEY) return TCustomControl::WndProc(Message);
      const TShiftState s = KeyDataToShiftState(Message.LParam);
      Log.push_back(std::string("asked") + (s.Contains(ssShift) ? " shift" : "") + (s.Contains(ssCtrl) ? " ctrl" : ""));
      Message.Result = 1;
    }
  } c;
  c.SetBounds(0, 0, 40, 40);
  c.OnKeyDown = [&](TObject*, Word& Key, TShiftState S) {
    if (Key == VK_TAB)
      c.Log.push_back(std::string("tab") + (S.Contains(ssShift) ? " shift" : "") + (S.Contains(ssCtrl) ? " ctrl" : ""));
  };
  Key(c.GetPeer(), Qt::Key_Tab);
  Key(c.GetPeer(), Qt::Key_Backtab, Qt::ShiftModifier);
  Key(c.GetPeer(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(c.Log, (std::vector<std::string>{"asked", "tab", "asked shift", "tab shift", "asked ctrl", "tab ctrl"}));
}

// Enter and Esc that click a dialog's default or cancel button are the
// dialog's: the focused edit does not get their character as well.
TEST(Input, KeysADialogTakesTypeNothingIntoTheFocusedControl) {
  TForm form;
  auto* edit = Make<TEdit>(form);
  auto* ok = Make<TButton>(form);
  auto* cancel = Make<TButton>(form);
  std::vector<std::string> log;
  ok->OnClick = [&](TObject*) { log.push_back("ok"); };
  cancel->OnClick = [&](TObject*) { log.push_back("cancel"); };
  edit->OnKeyPress = [&](TObject*, char& C) { log.push_back("char " + std::to_string(static_cast<int>(C))); };
  Key(edit->GetWidget(), Qt::Key_Return, Qt::NoModifier, "\r");
  Key(edit->GetWidget(), Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_EQ(log, (std::vector<std::string>{"char 13", "char 27"})) << "no default or cancel button";
  ok->SetDefault(true);
  cancel->SetCancel(true);
  form.Show();
  log.clear();
  Key(edit->GetWidget(), Qt::Key_Return, Qt::NoModifier, "\r");
  Key(edit->GetWidget(), Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_EQ(log, (std::vector<std::string>{"ok", "cancel"}));
}
