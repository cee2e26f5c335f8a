// The spin edit: value text per type, clamping, stepping, the characters it
// takes, and the diagonal button's repeat timing on the manual clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/RXSpin.h"
#include "platform/forms.h"
#include "platform/testhooks.h"

extern char** environ;

namespace {

struct SpinFixture : ::testing::Test {
  void TearDown() override { TestHooks::Reset(); }
  TForm form;
  TRxSpinEdit* MakeEdit() {
    auto* e = new TRxSpinEdit(&form);
    e->SetParent(&form);
    return e;
  }
};

// Mouse messages straight to the control, with the left button's state.
void Press(TControl* C, Integer X, Integer Y) {
  TestHooks::SetKeyState(VK_LBUTTON, true);
  C->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<Word>(X), static_cast<Word>(Y)));
}
void Move(TControl* C, Integer X, Integer Y) {
  C->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<Word>(X), static_cast<Word>(Y)));
}
void Release(TControl* C, Integer X, Integer Y) {
  TestHooks::SetKeyState(VK_LBUTTON, false);
  C->Perform(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<Word>(X), static_cast<Word>(Y)));
}

}  // namespace

TEST_F(SpinFixture, FloatStepsAndTexts) {
  TRxSpinEdit* e = MakeEdit();
  EXPECT_EQ(e->GetText(), "0");
  e->SetValueType(vtFloat);
  e->SetValue(1);
  EXPECT_EQ(e->GetText(), "1.00");
  e->SetIncrement(0.1L);
  int changes = 0, tops = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  e->OnTopClick = [&](TObject*) { ++tops; };
  e->StepUp();
  EXPECT_EQ(e->GetText(), "1.10");
  EXPECT_EQ(changes, 1) << "one change event per step";
  EXPECT_EQ(tops, 1);
  EXPECT_TRUE(e->GetModified());
  e->StepDown();
  e->StepDown();
  EXPECT_EQ(e->GetText(), "0.90");
  e->SetDecimal(3);
  EXPECT_EQ(e->GetText(), "0.900");

  // No range (MinValue = MaxValue = 0): negative values are allowed.
  e->SetValue(-5.25L);
  EXPECT_EQ(e->GetText(), "-5.250");
  // Text that is no number reads as MinValue.
  e->SetText("abc");
  EXPECT_EQ(e->GetValue(), 0);

  // Read-only: a beep and no change.
  e->SetText("2.000");
  e->SetReadOnly(true);
  const Integer beeps = GetBeepCount();
  e->StepUp();
  EXPECT_EQ(e->GetText(), "2.000");
  EXPECT_EQ(GetBeepCount(), beeps + 1);
}

TEST_F(SpinFixture, ClampingTypesAndIncrement) {
  TRxSpinEdit* e = MakeEdit();
  e->SetMinValue(0);
  e->SetMaxValue(10);
  e->SetValue(12);
  EXPECT_EQ(e->GetText(), "10");
  e->SetText("12");  // typed: kept until the edit is left
  EXPECT_EQ(e->GetText(), "12");
  e->Perform(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(e->GetText(), "10");
  e->SetText("-3");
  e->Perform(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(e->GetText(), "0");
  for (int i = 0; i < 12; ++i) e->StepUp();
  EXPECT_EQ(e->GetText(), "10");

  // ClampValue itself: within MinValue .. MaxValue; no range while they
  // are equal.
  const long double clamps[][2] = {{-1, 0}, {0, 0}, {7.5L, 7.5L}, {10, 10}, {11, 10}};
  for (const auto& c : clamps) EXPECT_EQ(e->ClampValue(c[0]), c[1]) << double(c[0]);
  e->SetMinValue(10);
  EXPECT_EQ(e->ClampValue(-40), -40) << "MinValue = MaxValue: no range";
  e->SetMinValue(0);

  e->SetValue(2.5L);
  EXPECT_EQ(e->GetText(), "2") << "half to even";
  e->SetValue(3.5L);
  EXPECT_EQ(e->GetText(), "4");

  e->SetMaxValue(0);
  e->SetValueType(vtFloat);
  e->SetIncrement(0.4L);
  e->SetValueType(vtInt);
  EXPECT_EQ(e->GetIncrement(), 1) << "an increment that rounds to 0 becomes 1";
  e->SetIncrement(2.6L);
  e->SetValueType(vtHex);
  EXPECT_EQ(e->GetIncrement(), 3);
  e->SetValue(255);
  EXPECT_EQ(e->GetText(), "FF");
  EXPECT_EQ(e->GetValue(), 255);
  e->SetText("$10");  // the "$" is ours to add, not the user's
  EXPECT_EQ(e->GetValue(), 0);
  e->SetValue(1e30L);  // far past 64 bits: clamped, never undefined
  EXPECT_FALSE(e->GetText().empty());
}

// What the user typed shows, once the edit is left, as the values the
// control writes itself do; text that is no number stays for the user to
// mend.
TEST_F(SpinFixture, ATypedValueIsWrittenInTheControlsFormOnLeaving) {
  TRxSpinEdit* e = MakeEdit();
  e->SetValueType(vtFloat);
  e->SetMinValue(0.1L);
  e->SetMaxValue(10);
  struct Row {
    const char* Typed;
    const char* Shown;
  };
  const Row rows[] = {{"1.5", "1.50"}, {"2", "2.00"}, {"-1", "0.10"}, {"0", "0.10"},
                      {"12", "10.00"}, {"1e0", "1.00"}, {"abc", "abc"}};
  std::vector<String> left;  // the text each OnExit saw, also when it is no number
  e->OnExit = [&](TObject*) { left.push_back(e->GetText()); };
  std::vector<String> shown;
  for (const Row& r : rows) {
    e->SetText(r.Typed);
    e->Perform(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(e->GetText(), r.Shown) << r.Typed;
    shown.push_back(r.Shown);
  }
  EXPECT_EQ(left, shown);
}

TEST_F(SpinFixture, AcceptedCharacters) {
  TRxSpinEdit* e = MakeEdit();
  struct Row {
    TValueType Type;
    const char* Text;
    char C;
    bool Accepted;
  };
  const Row rows[] = {
      {vtInt, "1", '5', true},   {vtInt, "1", '-', true},    {vtInt, "1", '.', false},
      {vtInt, "1", 'a', false},  {vtInt, "1", '\b', true},   {vtFloat, "1", '.', true},
      {vtFloat, "1.5", '.', false},  // a second separator
      {vtFloat, "1.5", 'e', true},   {vtFloat, "1.5E3", 'e', false},  // a second exponent
      {vtHex, "1", 'f', true},   {vtHex, "1", 'G', false},   {vtFloat, "1", 'E', true},
  };
  for (const Row& r : rows) {
    e->SetValueType(r.Type);
    e->SetText(r.Text);
    EXPECT_EQ(e->AcceptsChar(r.C), r.Accepted) << r.Text << " + " << r.C;
  }
  e->SetEditorEnabled(false);
  EXPECT_FALSE(e->AcceptsChar('5'));
  EXPECT_FALSE(e->AcceptsChar('\b'));
  EXPECT_TRUE(e->AcceptsChar('\r'));

  // Up and Down keys step; a refused character is dropped with a beep.
  e->SetEditorEnabled(true);
  e->SetValueType(vtInt);
  e->SetText("7");
  e->Perform(WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(e->GetText(), "8");
  e->Perform(WM_KEYDOWN, VK_DOWN, 0);
  e->Perform(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(e->GetText(), "6");
  const Integer beeps = GetBeepCount();
  EXPECT_NE(e->Perform(WM_CHAR, 'x', 0), 0) << "consumed";
  EXPECT_EQ(GetBeepCount(), beeps + 1);
  EXPECT_EQ(e->Perform(WM_CHAR, '4', 0), 0);
}

// Ctrl+V and Ctrl+X, as the user presses them on the edit's widget.
void ClipKey(TRxSpinEdit* E, int QtKey) {
  QKeyEvent down(QEvent::KeyPress, QtKey, Qt::ControlModifier);
  QApplication::sendEvent(E->GetWidget(), &down);
  QKeyEvent up(QEvent::KeyRelease, QtKey, Qt::ControlModifier);
  QApplication::sendEvent(E->GetWidget(), &up);
}

TEST_F(SpinFixture, PasteAndCutOnlyWhileTheEditorIsEnabledAndWritable) {
  struct Row {
    bool EditorEnabled, ReadOnly, Changes;
  };
  const Row rows[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
  for (const Row& r : rows) {
    TRxSpinEdit* e = MakeEdit();
    e->SetEditorEnabled(r.EditorEnabled);
    e->SetReadOnly(r.ReadOnly);
    const std::string what = std::string("editor ") + (r.EditorEnabled ? "on" : "off") + (r.ReadOnly ? ", read-only" : "");
    // Pasting by key, then by message, over the selected "0".
    QApplication::clipboard()->setText("77");
    e->SelectAll();
    ClipKey(e, Qt::Key_V);
    EXPECT_EQ(e->GetText(), r.Changes ? "77" : "0") << what;
    e->SetText("5");
    e->SelectAll();
    e->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(e->GetText(), r.Changes ? "77" : "5") << what;
    // Cutting the selected text by key, then by message.
    e->SetText("12");
    e->SelectAll();
    ClipKey(e, Qt::Key_X);
    EXPECT_EQ(e->GetText(), r.Changes ? "" : "12") << what;
    e->SetText("34");
    e->SelectAll();
    e->Perform(WM_CUT, 0, 0);
    EXPECT_EQ(e->GetText(), r.Changes ? "" : "34") << what;
    if (r.Changes) EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "34");
    delete e;
  }
}

// Text that arrives other than by a key: an input method's committed text
// is typed text, so each character passes AcceptsChar (nothing at all with
// the editor off); a dropped text and a middle-button paste of the
// selection are pastes, which the edit takes only while its editor is on.
TEST_F(SpinFixture, CommittedDroppedAndMiddlePastedTextGoThroughTheEditsRules) {
  struct Row {
    const char* Name;
    bool EditorEnabled;
    TValueType Type;
    QString Commit;
    const char* Typed;    // "5" with the commit typed at its end
    bool DropsAndPastes;  // "42" dropped or pasted reaches the text
  };
  const Row rows[] = {
      {"a letter among digits", true, vtInt, "x1", "51", true},
      {"full-width and plain digits", true, vtInt, QString::fromUtf8("\xEF\xBC\x91" "2"), "52", true},
      {"hex letters", true, vtHex, "fx", "5f", true},
      {"the editor off", false, vtInt, "12", "5", false},
  };
  const bool selection = QApplication::clipboard()->supportsSelection();
  form.Show();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TRxSpinEdit* e = MakeEdit();
    e->SetValueType(r.Type);
    e->SetEditorEnabled(r.EditorEnabled);
    auto* line = static_cast<QLineEdit*>(e->GetWidget());
    e->SetText("5");
    line->end(false);
    QInputMethodEvent commit;
    commit.setCommitString(r.Commit);
    QApplication::sendEvent(line, &commit);
    EXPECT_EQ(e->GetText(), r.Typed);

    e->SetText("5");
    QMimeData mime;
    mime.setText("42");
    const QPointF at(line->width() - 2, line->height() / 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &drop);
    EXPECT_EQ(e->GetText(), r.DropsAndPastes ? "542" : "5") << "dropped";

    // Only where the platform has a selection to paste (X11, not offscreen:
    // there the test below runs this one again on a virtual X display).
    if (!selection && std::getenv("LK_SPIN_ON_X")) ADD_FAILURE() << "no selection to paste on the X display";
    if (selection) {
      e->SetText("5");
      QApplication::clipboard()->setText("42", QClipboard::Selection);
      QMouseEvent press(QEvent::MouseButtonPress, at, line->mapToGlobal(at), Qt::MiddleButton, Qt::MiddleButton,
                        Qt::NoModifier);
      QApplication::sendEvent(line, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, line->mapToGlobal(at), Qt::MiddleButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(line, &release);
      EXPECT_EQ(e->GetText(), r.DropsAndPastes ? "542" : "5") << "middle-button paste";
    }
    delete e;
  }
}

// Offscreen there is no selection to paste: the test above runs again in a
// child of this program on Qt's X platform, under a virtual X server of its
// own, so that the middle-button row runs wherever Xvfb is installed.
TEST_F(SpinFixture, TheMiddleButtonPasteRowRunsOnAVirtualXDisplay) {
  if (QApplication::clipboard()->supportsSelection()) GTEST_SKIP() << "on a display: the row has run above";
  if (std::getenv("LK_SPIN_ON_X")) GTEST_SKIP() << "the child runs only the test above";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): the middle-button row is skipped";
  // The server picks a free display itself and names it on fd 3 once it
  // takes clients (as scripts/screenshot starts it).
  int Ready[2];
  ASSERT_EQ(pipe(Ready), 0);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Ready[1], 3);
  posix_spawn_file_actions_addclose(&Actions, Ready[0]);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  char* XArgs[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                   const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("640x480x24"),
                   const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
  pid_t Server = -1;
  const int Spawned = posix_spawnp(&Server, "Xvfb", &Actions, nullptr, XArgs, environ);
  posix_spawn_file_actions_destroy(&Actions);
  close(Ready[1]);
  ASSERT_EQ(Spawned, 0) << "Xvfb did not start";
  struct TSpinServerEnd {
    pid_t Pid;
    int Fd;
    ~TSpinServerEnd() {
      close(Fd);
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
  } ServerEnd{Server, Ready[0]};
  std::string Display;
  for (;;) {
    pollfd P{Ready[0], POLLIN, 0};
    ASSERT_GT(poll(&P, 1, 30000), 0) << "Xvfb named no display within 30 s";
    char C = 0;
    ASSERT_EQ(read(Ready[0], &C, 1), 1) << "Xvfb ended before it took clients";
    if (C == '\n') break;
    Display += C;
  }
  char Self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", Self, sizeof Self - 1), 0);
  // X and the toolkit keep caches that the leak check would report.
  const std::string Command = "DISPLAY=:" + Display + " QT_QPA_PLATFORM=xcb LK_SPIN_ON_X=1 ASAN_OPTIONS=detect_leaks=0 '" +
                              Self + "' --gtest_filter=SpinFixture." +
                              "CommittedDroppedAndMiddlePastedTextGoThroughTheEditsRules 2>&1";
  FILE* Child = popen(Command.c_str(), "r");
  ASSERT_NE(Child, nullptr);
  std::string Output;
  char Buf[4096];
  for (size_t N; (N = std::fread(Buf, 1, sizeof Buf, Child)) > 0;) Output.append(Buf, N);
  const int Status = pclose(Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Output;
  EXPECT_NE(Output.find("[  PASSED  ] 1 test"), std::string::npos) << Output;
}

TEST_F(SpinFixture, DiagonalHalves) {
  struct Row {
    Integer X, Y;
    TSpinButtonState Half;
  };
  const Row rows[] = {{2, 2, sbTopDown}, {17, 17, sbBottomDown}, {0, 19, sbTopDown}, {10, 10, sbTopDown},
                      {11, 10, sbBottomDown}, {19, 0, sbTopDown}};
  for (const Row& r : rows) EXPECT_EQ(TRxSpinButton::HalfAt(20, 20, r.X, r.Y), r.Half) << r.X << "," << r.Y;
  EXPECT_EQ(TRxSpinButton::HalfAt(0, 20, 3, 5), sbTopDown) << "a button of no width is all upper half";
}

TEST_F(SpinFixture, HeldHalfRepeatsAfter400ThenEvery100) {
  TestHooks::SetManualTimers(true);
  TRxSpinEdit* e = MakeEdit();
  e->SetBounds(10, 10, 65, 21);
  TRxSpinButton* b = e->GetSpinButton();
  ASSERT_NE(b, nullptr);
  int ups = 0, downs = 0;
  e->OnTopClick = [&](TObject*) { ++ups; };
  e->OnBottomClick = [&](TObject*) { ++downs; };

  Press(b, 1, 1);  // the upper-left half
  EXPECT_EQ(ups, 1) << "once at the press";
  EXPECT_EQ(b->GetDown(), sbTopDown);
  TestHooks::AdvanceTimers(399);
  EXPECT_EQ(ups, 1);
  TestHooks::AdvanceTimers(1);
  EXPECT_EQ(ups, 2) << "again after 400 ms";
  TestHooks::AdvanceTimers(99);
  EXPECT_EQ(ups, 2);
  TestHooks::AdvanceTimers(1);
  EXPECT_EQ(ups, 3);
  TestHooks::AdvanceTimers(200);
  EXPECT_EQ(ups, 5) << "then every 100 ms";
  Move(b, b->GetWidth() - 1, b->GetHeight() - 1);  // onto the other half
  EXPECT_EQ(b->GetDown(), sbNotDown);
  TestHooks::AdvanceTimers(500);
  EXPECT_EQ(ups, 5) << "paused off the half";
  EXPECT_EQ(downs, 0);
  Move(b, 1, 1);
  TestHooks::AdvanceTimers(100);
  EXPECT_EQ(ups, 6) << "back on it";
  Release(b, 1, 1);
  EXPECT_EQ(b->GetDown(), sbNotDown);
  TestHooks::AdvanceTimers(1000);
  EXPECT_EQ(ups, 6) << "released";
  EXPECT_EQ(e->GetText(), "6");

  Press(b, b->GetWidth() - 2, b->GetHeight() - 2);
  EXPECT_EQ(downs, 1);
  TestHooks::AdvanceTimers(400);
  EXPECT_EQ(downs, 2) << "each press starts at 400 again";
  Release(b, b->GetWidth() - 2, b->GetHeight() - 2);
  EXPECT_EQ(e->GetText(), "4");
}

TEST_F(SpinFixture, StandardKindAndDisabling) {
  TRxSpinEdit* e = MakeEdit();
  e->SetButtonKind(bkStandard);
  EXPECT_EQ(e->GetSpinButton(), nullptr);
  ASSERT_NE(e->GetUpDown(), nullptr);
  e->GetUpDown()->ButtonClick(btNext);
  e->GetUpDown()->ButtonClick(btNext);
  EXPECT_EQ(e->GetText(), "2");
  e->GetUpDown()->ButtonClick(btPrev);
  EXPECT_EQ(e->GetText(), "1");
  e->SetEnabled(false);
  EXPECT_FALSE(e->GetUpDown()->GetEnabled());
  e->SetButtonKind(bkDiagonal);
  ASSERT_NE(e->GetSpinButton(), nullptr);
  e->SetHeight(5);
  EXPECT_EQ(e->GetHeight(), e->MinimalHeight());
}

TEST_F(SpinFixture, GlyphsAreDrawnInTheirHalvesAndCanBeReplaced) {
  auto* b = new TRxSpinButton(&form);
  b->SetParent(&form);
  b->HandleNeeded();
  ASSERT_NE(b->GetUpGlyph(), nullptr);
  EXPECT_EQ(b->GetUpGlyph()->GetWidth(), 6);
  EXPECT_TRUE(b->GetUpGlyph()->GetMonochrome());
  auto pixel = [&](Integer X, Integer Y) {
    b->Repaint();
    return b->GetSurface()->GetCanvas()->GetPixel(X, Y);
  };
  // 20 x 20: the up arrow's base row lies at y = 6 from x = 3 to 8, the
  // down arrow's at y = 13 from x = 11 to 16; the white around them is left
  // out.
  const TColor face = ColorToRGB(clBtnFace);
  EXPECT_EQ(pixel(5, 6), clBlack);
  EXPECT_EQ(pixel(3, 4), face);
  EXPECT_EQ(pixel(13, 13), clBlack);
  EXPECT_EQ(pixel(11, 15), face);
  // The up arrow sinks one pixel down and right while its own half is held
  // (its base row at y = 7 from x = 4 to 9), and only then.
  struct Held {
    Integer X, Y;
    TSpinButtonState Half;
    TColor At3_6, At4_7;
  };
  for (const Held& r : {Held{2, 2, sbTopDown, face, clBlack}, Held{17, 17, sbBottomDown, clBlack, face}}) {
    Press(b, r.X, r.Y);
    ASSERT_EQ(b->GetDown(), r.Half);
    EXPECT_EQ(pixel(3, 6), r.At3_6) << r.Half;
    EXPECT_EQ(pixel(4, 7), r.At4_7) << r.Half;
    EXPECT_EQ(pixel(13, 13), clBlack) << "the down arrow stays";
    Release(b, r.X, r.Y);
  }

  // A glyph of the caller's: its bottom-left colour is left out.
  TBitmap mine(3, 3, pf24bit);
  mine.GetCanvas()->GetBrush()->SetColor(clBlue);
  mine.GetCanvas()->FillRect(TRect{0, 0, 3, 3});
  mine.GetCanvas()->SetPixel(1, 1, clRed);
  b->SetUpGlyph(&mine);
  mine.GetCanvas()->SetPixel(1, 1, clLime);  // copied, not shared
  EXPECT_EQ(pixel(6, 6), clRed);
  EXPECT_EQ(pixel(5, 5), face);
  b->SetUpGlyph(nullptr);
  EXPECT_EQ(b->GetUpGlyph()->GetWidth(), 6);
  EXPECT_EQ(pixel(5, 6), clBlack);
}

// The user's own keys and mouse, as Qt delivers them to the controls'
// widgets.
namespace rxspin_events {

void Key(QWidget* W, int QtKey, const QString& Text = QString()) {
  QKeyEvent down(QEvent::KeyPress, QtKey, Qt::NoModifier, Text);
  QApplication::sendEvent(W, &down);
  QKeyEvent up(QEvent::KeyRelease, QtKey, Qt::NoModifier, Text);
  QApplication::sendEvent(W, &up);
}

void Mouse(QWidget* W, QEvent::Type Type, QPoint At, Qt::MouseButtons Held) {
  const QPointF local(At);
  QMouseEvent e(Type, local, W->mapToGlobal(local), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Held,
                Qt::NoModifier);
  QApplication::sendEvent(W, &e);
}

}  // namespace rxspin_events

// Values past the 15 significant digits a number carries read as zeros,
// and no value is too large for its text.
TEST_F(SpinFixture, FloatTextCarries15SignificantDigits) {
  TRxSpinEdit* e = MakeEdit();
  e->SetValueType(vtFloat);
  struct Row {
    long double Value;
    Byte Decimal;
    const char* Text;
  };
  const Row rows[] = {
      {1.0L / 3, 20, "0.33333333333333300000"},
      {-2.0L / 3, 17, "-0.66666666666666700"},
      {123456789.123456789L, 9, "123456789.123457000"},
      {1e20L, 2, "100000000000000000000.00"},
      {1.0L / 3, 2, "0.33"},
      {-0.001L, 2, "0.00"},
      {0.0051L, 2, "0.01"},
      {0, 16, "0.0000000000000000"},
      {1e-30L, 40, "0.0000000000000000000000000000010000000000"},
      {1.05e18L, 0, "1050000000000000000"},  // zeros among the digits; no point
      {1.05e18L, 1, "1050000000000000000.0"},
  };
  for (const Row& r : rows) {
    e->SetDecimal(r.Decimal);
    EXPECT_EQ(e->GetDecimal(), r.Decimal);
    e->SetValue(r.Value);
    EXPECT_EQ(e->GetText(), r.Text) << double(r.Value) << " with " << int(r.Decimal);
  }
  // Past what any buffer of the old size held: the text is whole.
  e->SetDecimal(2);
  e->SetValue(1e600L);
  const String big = e->GetText();
  EXPECT_EQ(big.size(), 601u + 3u);
  EXPECT_EQ(big.substr(0, 2), "10");
  EXPECT_EQ(big.substr(big.size() - 3), ".00");
}

// The standard kind's up-down: at rest at 0 in -1 .. 1; each arrow the
// user clicks reports "next" or "previous" once and leaves it at 0; it
// keeps the scroll bar's width.
TEST_F(SpinFixture, StandardUpDownReportsEachArrowAndRestsAtZero) {
  TRxUpDown ud;
  EXPECT_EQ(ud.GetMin(), -1);
  EXPECT_EQ(ud.GetMax(), 1);
  EXPECT_EQ(ud.GetPosition(), 0);
  EXPECT_EQ(ud.GetOrientation(), udVertical);
  EXPECT_EQ(ud.GetWidth(), TRxUpDown::SpinWidth());
  EXPECT_LE(TRxUpDown::SpinWidth(), 15);
  ud.SetBounds(0, 0, 40, 30);
  EXPECT_EQ(ud.GetWidth(), TRxUpDown::SpinWidth()) << "the width follows the scroll bar's";
  EXPECT_EQ(ud.GetHeight(), 30);
  ud.SetBounds(0, 0, 40, TRxUpDown::SpinWidth());  // also when the height is that width
  EXPECT_EQ(ud.GetWidth(), TRxUpDown::SpinWidth());
  ud.SetBounds(0, 0, 40, 30);

  std::vector<TUDBtnType> clicks;
  ud.OnClick = [&](TObject*, TUDBtnType B) {
    clicks.push_back(B);
    ud.ThumbPosition(1);  // from within a click: nothing
  };
  ud.ThumbPosition(5);
  ud.ThumbPosition(-2);
  ud.ThumbPosition(0);
  EXPECT_EQ(clicks, (std::vector<TUDBtnType>{btNext, btPrev}));
  EXPECT_EQ(ud.GetPosition(), 0);

  // Through the edit, with the arrows' own buttons.
  TRxSpinEdit* e = MakeEdit();
  e->SetButtonKind(bkStandard);
  ASSERT_NE(e->GetUpDown(), nullptr);
  const QList<QToolButton*> arrows = e->GetUpDown()->GetWidget()->findChildren<QToolButton*>();
  ASSERT_EQ(arrows.size(), 2);
  arrows[0]->click();
  arrows[0]->click();
  arrows[0]->click();
  EXPECT_EQ(e->GetText(), "3") << "each click steps, however often";
  EXPECT_EQ(e->GetUpDown()->GetPosition(), 0);
  arrows[1]->click();
  EXPECT_EQ(e->GetText(), "2");
  e->SetBounds(0, 0, 90, 24);
  const TRect r = e->GetUpDown()->GetBoundsRect();
  EXPECT_EQ(r.Right, 90) << "at the right edge";
  EXPECT_EQ(r.Bottom - r.Top, 24) << "the edit's full height";
}

// The least height follows the font; without a frame the diagonal button
// takes the edit's full height at its right edge.
TEST_F(SpinFixture, HeightFollowsTheFontAndTheButtonTheFrame) {
  TRxSpinEdit* e = MakeEdit();
  e->SetBounds(0, 0, 90, 21);
  EXPECT_EQ(e->MinimalHeight(), 4 * GetSystemMetrics(SM_CYBORDER) + e->TextLineHeight() + 1);
  TFont big;
  big.SetHeight(-40);
  e->SetFont(&big);
  EXPECT_GE(e->TextLineHeight(), 40);
  EXPECT_EQ(e->GetHeight(), e->MinimalHeight()) << "a larger font raises the edit at once";
  e->SetHeight(10);
  EXPECT_EQ(e->GetHeight(), e->MinimalHeight());
  const Integer h = e->GetHeight() + 6;
  e->SetHeight(h);
  EXPECT_EQ(e->GetHeight(), h);

  e->SetBorderStyle(bsNone);
  TRect r = e->GetSpinButton()->GetBoundsRect();
  EXPECT_EQ(r.Left, 90 - h);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Right, 90);
  EXPECT_EQ(r.Bottom, h);
  e->SetBorderStyle(bsSingle);
  r = e->GetSpinButton()->GetBoundsRect();
  EXPECT_EQ(r.Right, 90 - 2) << "inside the frame";
  EXPECT_EQ(r.Bottom - r.Top, h - 4);
}

// Keys typed into the edit's widget: the arrows step (unless ArrowKeys is
// off), refused characters never reach the text, Enter and Esc press the
// form's default and cancel buttons.
TEST_F(SpinFixture, KeysTypedIntoTheEdit) {
  using rxspin_events::Key;
  TRxSpinEdit* e = MakeEdit();
  e->SetValueType(vtFloat);
  e->SetValue(1);
  int ok = 0, cancel = 0;
  auto* okButton = new TButton(&form);
  okButton->SetParent(&form);
  okButton->SetDefault(true);
  okButton->OnClick = [&](TObject*) { ++ok; };
  auto* cancelButton = new TButton(&form);
  cancelButton->SetParent(&form);
  cancelButton->SetCancel(true);
  cancelButton->OnClick = [&](TObject*) { ++cancel; };
  form.Show();
  QWidget* w = e->GetWidget();

  Key(w, Qt::Key_Up);
  EXPECT_EQ(e->GetText(), "2.00");
  Key(w, Qt::Key_Down);
  Key(w, Qt::Key_Down);
  EXPECT_EQ(e->GetText(), "0.00");
  e->SetArrowKeys(false);
  Key(w, Qt::Key_Up);
  EXPECT_EQ(e->GetText(), "0.00") << "ArrowKeys off";
  e->SetArrowKeys(true);

  e->SetText("1.5");
  static_cast<QLineEdit*>(w)->end(false);
  const Integer beeps = GetBeepCount();
  Key(w, Qt::Key_Period, ".");
  Key(w, Qt::Key_X, "x");
  EXPECT_EQ(e->GetText(), "1.5") << "a second separator and a letter are refused";
  EXPECT_EQ(GetBeepCount(), beeps + 2);
  Key(w, Qt::Key_E, "e");
  Key(w, Qt::Key_E, "E");
  Key(w, Qt::Key_2, "2");
  EXPECT_EQ(e->GetText(), "1.5e2") << "one exponent";

  Key(w, Qt::Key_Return, "\r");
  EXPECT_EQ(ok, 1) << "Enter presses the default button";
  EXPECT_EQ(e->GetText(), "1.5e2");
  Key(w, Qt::Key_Escape, "\x1b");
  EXPECT_EQ(cancel, 1) << "Esc presses the cancel button";
}

// The diagonal button under the user's mouse: a press on the upper-left
// half steps up at once and repeats while held; the lower-right half steps
// down.
TEST_F(SpinFixture, MouseOnTheDiagonalButton) {
  using rxspin_events::Mouse;
  TestHooks::SetManualTimers(true);
  TRxSpinEdit* e = MakeEdit();
  e->SetBounds(10, 10, 65, 24);
  auto* other = new TEdit(&form);  // has the keyboard before the press
  other->SetParent(&form);
  other->SetBounds(10, 50, 65, 24);
  form.Show();
  form.GetPeer()->activateWindow();
  QApplication::processEvents();
  other->SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(other->Focused());
  TRxSpinButton* b = e->GetSpinButton();
  EXPECT_EQ(b->GetFocusControl(), e);
  QWidget* w = b->GetPeer();
  const QPoint up(2, 2), down(b->GetWidth() - 3, b->GetHeight() - 3);

  Mouse(w, QEvent::MouseButtonPress, up, Qt::LeftButton);
  EXPECT_EQ(e->GetText(), "1");
  EXPECT_EQ(b->GetDown(), sbTopDown);
  EXPECT_TRUE(e->Focused()) << "the edit takes the focus";
  TestHooks::AdvanceTimers(400);
  EXPECT_EQ(e->GetText(), "2");
  Mouse(w, QEvent::MouseMove, QPoint(b->GetWidth() + 30, 2), Qt::LeftButton);
  EXPECT_EQ(b->GetDown(), sbNotDown) << "off the button";
  TestHooks::AdvanceTimers(300);
  EXPECT_EQ(e->GetText(), "2");
  Mouse(w, QEvent::MouseMove, up, Qt::LeftButton);
  TestHooks::AdvanceTimers(100);
  EXPECT_EQ(e->GetText(), "3");
  Mouse(w, QEvent::MouseButtonRelease, up, Qt::NoButton);
  EXPECT_EQ(b->GetDown(), sbNotDown);
  TestHooks::AdvanceTimers(1000);
  EXPECT_EQ(e->GetText(), "3");

  Mouse(w, QEvent::MouseButtonPress, down, Qt::LeftButton);
  EXPECT_EQ(b->GetDown(), sbBottomDown);
  Mouse(w, QEvent::MouseButtonRelease, down, Qt::NoButton);
  EXPECT_EQ(e->GetText(), "2");

  // Disabled with the edit: the mouse does nothing.
  e->SetEnabled(false);
  EXPECT_FALSE(b->GetEnabled());
  Mouse(w, QEvent::MouseButtonPress, up, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, up, Qt::NoButton);
  EXPECT_EQ(e->GetText(), "2");
}

// Entering the edit selects its text, unless the left button is down (a
// click places the caret where it lands); AutoSelect off leaves it.
TEST_F(SpinFixture, EnteringSelectsTheTextUnlessTheMouseIsDown) {
  TRxSpinEdit* e = MakeEdit();
  e->SetText("1234");
  struct Row {
    bool AutoSelect, ButtonDown;
    Integer Selected;
  };
  const Row rows[] = {{true, false, 4}, {true, true, 0}, {false, false, 0}};
  int enters = 0;
  e->OnEnter = [&](TObject*) { ++enters; };
  for (const Row& r : rows) {
    e->SetAutoSelect(r.AutoSelect);
    e->SetSelLength(0);
    TestHooks::SetKeyState(VK_LBUTTON, r.ButtonDown);
    e->Perform(WM_SETFOCUS, 0, 0);
    EXPECT_EQ(e->GetSelLength(), r.Selected) << r.AutoSelect << " " << r.ButtonDown;
    e->Perform(WM_KILLFOCUS, 0, 0);
  }
  EXPECT_EQ(enters, 3) << "OnEnter on every entry";
}

// A click handler that takes the press away (a dialog it opens gets the
// button's release) ends the press at once; one that fails while the
// half repeats stops the repetition and its failure reaches the caller.
TEST_F(SpinFixture, ClickHandlersThatEndThePressOrFail) {
  TestHooks::SetManualTimers(true);
  auto* b = new TRxSpinButton(&form);
  b->SetParent(&form);
  int ups = 0;
  b->OnTopClick = [&](TObject*) {
    ++ups;
    TestHooks::SetKeyState(VK_LBUTTON, false);
  };
  Press(b, 2, 2);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(b->GetDown(), sbNotDown) << "the press ended at once";
  EXPECT_FALSE(b->GetMouseCapture()) << "the mouse is free for what the handler opened";
  TestHooks::AdvanceTimers(1000);
  EXPECT_EQ(ups, 1) << "no repetition";
  Release(b, 2, 2);

  b->OnTopClick = [&](TObject*) {
    if (++ups == 3) throw Exception("no more");
  };
  Press(b, 2, 2);
  EXPECT_EQ(ups, 2);
  EXPECT_THROW(TestHooks::AdvanceTimers(400), Exception);
  EXPECT_EQ(ups, 3);
  ASSERT_NE(b->GetRepeatTimer(), nullptr);
  EXPECT_FALSE(b->GetRepeatTimer()->GetEnabled()) << "the failure stopped the timer";
  TestHooks::AdvanceTimers(1000);
  EXPECT_EQ(ups, 3);
  Release(b, 2, 2);
}

// Beside the diagonal each half has its own bevel edge: shadow under the
// raised top half, light over the raised bottom half, swapped for the half
// pressed.
// Dragging: the held half shows pressed only while the pointer is over
// that half of the button; only the left button's release ends the press.
TEST_F(SpinFixture, TheHeldHalfShowsPressedOnlyOverItself) {
  TestHooks::SetManualTimers(true);
  auto* b = new TRxSpinButton(&form);
  b->SetParent(&form);
  b->HandleNeeded();
  ASSERT_EQ(b->GetWidth(), 20);
  ASSERT_EQ(b->GetHeight(), 20);
  struct Step {
    Integer PressX, PressY, X, Y;
    TSpinButtonState Shown;
  };
  // The upper-left half held: off it across the diagonal, over it, past
  // the left and top edges and on them; then the lower-right half: past the
  // right and bottom edges, on the first pixel past them, over it.
  const Step steps[] = {{2, 2, 15, 6, sbNotDown},     {2, 2, 6, 15, sbNotDown},    {2, 2, 5, 5, sbTopDown},
                        {2, 2, -5, 2, sbNotDown},     {2, 2, 2, -5, sbNotDown},    {2, 2, 0, 5, sbTopDown},
                        {2, 2, 5, 0, sbTopDown},      {17, 17, 25, 10, sbNotDown}, {17, 17, 10, 25, sbNotDown},
                        {17, 17, 20, 10, sbNotDown},  {17, 17, 10, 20, sbNotDown}, {17, 17, 15, 15, sbBottomDown}};
  for (const Step& s : steps) {
    Press(b, s.PressX, s.PressY);
    Move(b, s.X, s.Y);
    EXPECT_EQ(b->GetDown(), s.Shown) << s.PressX << " to " << s.X << "," << s.Y;
    Release(b, s.X, s.Y);
    EXPECT_EQ(b->GetDown(), sbNotDown);
  }
  Move(b, 17, 17);
  EXPECT_EQ(b->GetDown(), sbNotDown) << "the pointer passing over a half presses nothing";
  Press(b, 2, 2);
  b->Perform(WM_RBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(b->GetDown(), sbTopDown) << "a right-button release ended the press";
  Release(b, 2, 2);
  EXPECT_EQ(b->GetDown(), sbNotDown);
  // Only the left button presses; disabling the button lets go of a half.
  int clicks = 0;
  b->OnTopClick = [&](TObject*) { ++clicks; };
  b->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ(b->GetDown(), sbNotDown) << "the right button pressed a half";
  EXPECT_EQ(clicks, 0) << "the right button clicked";
  b->Perform(WM_RBUTTONUP, 0, MAKELPARAM(2, 2));
  Press(b, 2, 2);
  b->SetEnabled(false);
  EXPECT_EQ(b->GetDown(), sbNotDown) << "a disabled button shows a half pressed";
  Release(b, 2, 2);
}

TEST_F(SpinFixture, EachHalfHasABevelAlongTheDiagonal) {
  TestHooks::SetManualTimers(true);
  auto* b = new TRxSpinButton(&form);
  b->SetParent(&form);
  b->HandleNeeded();
  auto pixel = [&](Integer X, Integer Y) {
    b->Repaint();
    return b->GetSurface()->GetCanvas()->GetPixel(X, Y);
  };
  const TColor light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow);
  // 20 x 20: the diagonal is x + y = 19; the top half's edge x + y = 18,
  // the bottom half's x + y = 20.
  EXPECT_EQ(pixel(10, 9), ColorToRGB(clWindowFrame));
  EXPECT_EQ(pixel(5, 13), dark);
  EXPECT_EQ(pixel(6, 14), light);
  Press(b, 2, 2);
  EXPECT_EQ(pixel(5, 13), light) << "top half pressed";
  EXPECT_EQ(pixel(6, 14), light);
  Release(b, 2, 2);
  Press(b, 17, 17);
  EXPECT_EQ(pixel(5, 13), dark) << "bottom half pressed";
  EXPECT_EQ(pixel(6, 14), dark);
  Release(b, 17, 17);

  // The outer bevels: the top-left edges (x = 1, y = 1) light and the
  // bottom-right ones (x = 18, y = 18) dark, each swapped while its half is
  // held; the held bottom half also gets a shadow along x + y = 21.
  const TColor face = ColorToRGB(clBtnFace);
  struct Look {
    Integer PressX, PressY;  // -1: nothing held
    TColor TopLeft, BottomRight, Shadow;
  };
  for (const Look& r : {Look{-1, -1, light, dark, face}, Look{2, 2, dark, dark, face}, Look{17, 17, light, light, dark}}) {
    if (r.PressX >= 0) Press(b, r.PressX, r.PressY);
    EXPECT_EQ(pixel(1, 10), r.TopLeft) << r.PressX;
    EXPECT_EQ(pixel(10, 1), r.TopLeft) << r.PressX;
    EXPECT_EQ(pixel(18, 10), r.BottomRight) << r.PressX;
    EXPECT_EQ(pixel(10, 18), r.BottomRight) << r.PressX;
    EXPECT_EQ(pixel(8, 13), r.Shadow) << r.PressX;
    if (r.PressX >= 0) Release(b, r.PressX, r.PressY);
  }
}
