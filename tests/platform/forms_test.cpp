// Forms: geometry from the metrics, the modal loop driven by a script,
// default and cancel buttons, the close button, activation after a modal
// form closes, message boxes, exceptions and the manual timer clock.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/built_kit.h"
#include "window_kit.h"
#include "platform/forms.h"
#include "platform/menus.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"

using namespace window_kit;

namespace {

struct THooks : ::testing::Test {
  void TearDown() override { TestHooks::Reset(); }
};
using Forms = THooks;

/// A dialog with an edit, OK (default, mrOk) and Cancel (cancel, mrCancel).
struct TDialog {
  TForm Form;
  TEdit* Edit = new TEdit;
  TButton* Ok = new TButton;
  TButton* Cancel = new TButton;
  TDialog() {
    Form.SetBounds(0, 0, 300, 200);
    for (TWinControl* c : {static_cast<TWinControl*>(Edit), static_cast<TWinControl*>(Ok),
                           static_cast<TWinControl*>(Cancel)})
      c->SetParent(&Form);
    Ok->SetDefault(true);
    Ok->SetModalResult(mrOk);
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
  }
};

}  // namespace

TEST_F(Forms, OuterSizeHoldsFrameCaptionAndMenu) {
  struct TRow {
    TFormBorderStyle Border;
    bool Menu;
    Integer ClientW, ClientH;
  };
  const std::vector<TRow> rows = {
      {bsSizeable, true, 857, 557}, {bsSizeable, false, 857, 576}, {bsDialog, false, 859, 578},
      {bsNone, false, 865, 603},    {bsToolWindow, false, 859, 582},
  };
  for (const TRow& r : rows) {
    TForm form;
    TMainMenu menu;
    auto* file = new TMenuItem;
    file->SetCaption("&File");
    menu.GetItems()->Add(file);
    form.SetBorderStyle(r.Border);
    if (r.Menu) form.SetMenu(&menu);
    form.SetBounds(10, 20, 865, 603);
    EXPECT_EQ(form.GetClientWidth(), r.ClientW) << "border " << int(r.Border);
    EXPECT_EQ(form.GetClientHeight(), r.ClientH) << "border " << int(r.Border);
    form.SetMenu(nullptr);
  }
  // The metrics are ours to change.
  SetSystemMetricsOverride(SM_CYCAPTION, 30);
  TForm form;
  form.SetBounds(0, 0, 100, 100);
  EXPECT_EQ(form.GetClientHeight(), 100 - 8 - 30);
  ClearSystemMetricsOverrides();
  TForm other;
  other.SetClientHeight(50);
  EXPECT_EQ(other.GetHeight(), 50 + 8 + 19);
}

TEST_F(Forms, ShowModalRunsUntilModalResultIsSet) {
  struct TRow {
    const char* Name;
    std::function<void(TDialog&)> Step;  // what the "user" does
    TModalResult Expected;
  };
  const std::vector<TRow> rows = {
      {"OK clicked", [](TDialog& d) { Click(d.Ok->GetWidget(), QPoint(3, 3)); }, mrOk},
      {"Enter in the edit clicks the default button", [](TDialog& d) { Key(d.Edit->GetWidget(), Qt::Key_Return); },
       mrOk},
      {"Esc clicks the cancel button", [](TDialog& d) { Key(d.Edit->GetWidget(), Qt::Key_Escape); }, mrCancel},
      {"the window's close button cancels",
       [](TDialog& d) {
         QCloseEvent e;
         QApplication::sendEvent(d.Form.GetPeer(), &e);
       },
       mrCancel},
      {"ModalResult set in code", [](TDialog& d) { d.Form.SetModalResult(mrRetry); }, mrRetry},
      {"a step that leaves the form open cancels it", [](TDialog&) {}, mrCancel},
      {"a disabled default button is not clicked",
       [](TDialog& d) {
         d.Ok->SetEnabled(false);
         Key(d.Edit->GetWidget(), Qt::Key_Return);
       },
       mrCancel},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    TDialog d;
    bool shownDuring = false;
    TestHooks::PushModalStep([&](TCustomForm* F) {
      shownDuring = F->GetVisible() && F->GetModal();
      r.Step(d);
    });
    EXPECT_EQ(d.Form.ShowModal(), r.Expected);
    EXPECT_TRUE(shownDuring);
    EXPECT_FALSE(d.Form.GetVisible()) << "hidden afterwards";
    EXPECT_FALSE(d.Form.GetModal());
    // The hidden form no longer blocks input to the other windows.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST_F(Forms, CloseQueryAndOnClickCanKeepAModalFormOpen) {
  TDialog d;
  int queries = 0;
  d.Form.OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = ++queries > 1; };
  d.Ok->OnClick = [&](TObject*) {
    if (d.Edit->GetText().empty()) d.Form.SetModalResult(mrNone);  // refuse without a name
  };
  std::vector<TModalResult> seen;
  TestHooks::PushModalStep([&](TCustomForm*) {
    d.Ok->Click();  // refused by OnClick
    seen.push_back(d.Form.GetModalResult());
  });
  TestHooks::PushModalStep([&](TCustomForm*) {
    d.Edit->SetText("name");
    d.Ok->Click();  // refused once by OnCloseQuery
  });
  TestHooks::PushModalStep([&](TCustomForm*) { d.Ok->Click(); });
  EXPECT_EQ(d.Form.ShowModal(), mrOk);
  EXPECT_EQ(seen, std::vector<TModalResult>{mrNone});
  EXPECT_EQ(queries, 2);
  EXPECT_THROW(
      {
        d.Form.Show();
        d.Form.ShowModal();
      },
      EInvalidOperation)
      << "a visible form cannot become modal";
}

TEST_F(Forms, OnActivateFiresAgainWhenAModalChildCloses) {
  std::vector<std::string> log;
  TForm main;
  main.SetBounds(0, 0, 400, 300);
  main.OnActivate = [&](TObject*) { log.push_back("main activate"); };
  main.OnDeactivate = [&](TObject*) { log.push_back("main deactivate"); };
  TForm child;
  child.SetBounds(0, 0, 200, 100);
  child.SetPosition(poMainFormCenter);
  child.OnShow = [&](TObject*) { log.push_back("child show"); };
  child.OnActivate = [&](TObject*) { log.push_back("child activate"); };
  child.OnDeactivate = [&](TObject*) { log.push_back("child deactivate"); };
  Application->SetMainForm(&main);
  main.Show();
  EXPECT_TRUE(main.GetActive());
  for (int i = 0; i < 2; ++i) {
    TestHooks::PushModalStep([&](TCustomForm* F) {
      log.push_back("step");
      EXPECT_TRUE(F->GetActive());
      F->SetModalResult(mrOk);
    });
    child.ShowModal();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"main activate", "child show", "main deactivate", "child activate", "step",
                                           "child deactivate", "main activate", "child show", "main deactivate",
                                           "child activate", "step", "child deactivate", "main activate"}));
  EXPECT_EQ(child.GetLeft(), 100) << "centred on the main form once";
  EXPECT_EQ(child.GetTop(), 100);
  EXPECT_EQ(Screen->GetActiveForm(), &main);
  Application->SetMainForm(nullptr);
}

// A 201 x 101 form set at (10, 20) is shown with each position on a
// 1000 x 800 screen; shown again, it stays where it was put.
TEST_F(Forms, APositionCentresTheFormOnTheScreenOrTheFormItNames) {
  struct Case {
    const char* name;
    TPosition position;
    bool owned;       // owned by a form at (300, 200), 300 x 200
    bool mainForm;    // a main form at MainBounds (Left, Top, Width, Height)
    TRect mainBounds;
    bool itselfMain;  // the form is the main form
    TPoint expected;
  };
  const TRect main{100, 50, 400, 300};
  const Case cases[] = {
      {"designed", poDesigned, false, true, main, false, {10, 20}},
      {"default", poDefault, false, true, main, false, {10, 20}},
      {"screen", poScreenCenter, false, true, main, false, {399, 349}},
      {"desktop", poDesktopCenter, false, true, main, false, {399, 349}},
      {"main form", poMainFormCenter, true, true, main, false, {199, 149}},
      {"owner form", poOwnerFormCenter, true, true, main, false, {349, 249}},
      {"owner no form: the main form", poOwnerFormCenter, false, true, main, false, {199, 149}},
      {"no main form: the screen", poMainFormCenter, false, false, main, false, {399, 349}},
      {"itself the main form: the screen", poMainFormCenter, false, false, main, true, {399, 349}},
      {"main form with no width", poMainFormCenter, false, true, {100, 50, 0, 300}, false, {10, 20}},
      {"main form with no height", poMainFormCenter, false, true, {100, 50, 400, 0}, false, {10, 20}},
  };
  SetSystemMetricsOverride(SM_CXSCREEN, 1000);
  SetSystemMetricsOverride(SM_CYSCREEN, 800);
  for (const Case& c : cases) {
    TForm mainForm, owner;
    mainForm.SetBounds(c.mainBounds.Left, c.mainBounds.Top, c.mainBounds.Right, c.mainBounds.Bottom);
    owner.SetBounds(300, 200, 300, 200);
    auto form = std::make_unique<TForm>(c.owned ? &owner : nullptr);
    form->SetBounds(10, 20, 201, 101);
    form->SetPosition(c.position);
    Application->SetMainForm(c.itselfMain ? form.get() : c.mainForm ? &mainForm : nullptr);
    form->Show();
    EXPECT_EQ((TPoint{form->GetLeft(), form->GetTop()}), c.expected) << c.name;
    EXPECT_EQ(form->GetWidth(), 201) << c.name;
    EXPECT_EQ(form->GetHeight(), 101) << c.name;
    form->Hide();
    form->SetBounds(10, 20, 201, 101);
    form->Show();
    EXPECT_EQ((TPoint{form->GetLeft(), form->GetTop()}), (TPoint{10, 20})) << c.name << ", shown again";
    form->Hide();
    Application->SetMainForm(nullptr);
  }
  ClearSystemMetricsOverrides();
}

// A size the window system gives below the form's minimum (one that does not
// hold the window to it) is pushed back up on the side that is too small;
// the frame is 8 wide and 27 high.
TEST_F(Forms, AWindowSmallerThanTheMinimumIsPushedBackOnThatSide) {
  struct Case {
    QSize window;
    TSize outer;
  };
  const Case cases[] = {
      {QSize(100, 400), {300, 427}},  // too narrow
      {QSize(242, 400), {300, 427}},  // narrower than the minimum width, wider than the minimum height
      {QSize(400, 100), {408, 200}},  // too low
      {QSize(400, 183), {408, 210}},
      {QSize(50, 50), {300, 200}},
  };
  // The window manager is told the minimum of the window inside the frame.
  struct Limit {
    TSize minimum;
    QSize window;
  };
  for (const Limit& l : {Limit{{300, 200}, QSize(292, 173)}, Limit{{300, 0}, QSize(292, 0)},
                         Limit{{0, 200}, QSize(0, 173)}, Limit{{5, 0}, QSize(0, 0)}}) {
    TForm limited;
    limited.SetBounds(0, 0, 500, 400);
    limited.SetMinimumSize(l.minimum.cx, l.minimum.cy);
    EXPECT_EQ(limited.GetPeer()->minimumSize(), l.window) << l.minimum.cx << "x" << l.minimum.cy;
  }

  TForm form;
  form.SetBounds(0, 0, 500, 400);
  form.SetMinimumSize(300, 200);
  form.Show();
  QApplication::processEvents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.width());
    form.GetPeer()->setMinimumSize(0, 0);
    form.GetPeer()->resize(c.window);
    QApplication::processEvents();
    EXPECT_EQ((TSize{form.GetWidth(), form.GetHeight()}), c.outer);
    EXPECT_EQ(form.GetPeer()->size(), QSize(c.outer.cx - 8, c.outer.cy - 27));
  }
  // A window moved along one axis only: the form follows on that axis.
  for (const QPoint by : {QPoint(30, 0), QPoint(0, 20)}) {
    const QPoint was(form.GetLeft(), form.GetTop());
    form.GetPeer()->move(form.GetPeer()->pos() + by);
    QApplication::processEvents();
    EXPECT_EQ(QPoint(form.GetLeft(), form.GetTop()), was + by);
  }
}

TEST_F(Forms, CloseOfAModelessFormAsksAndHides) {
  TForm form;
  TCloseAction action = caHide;
  bool allow = false;
  form.OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = allow; };
  form.OnClose = [&](TObject*, TCloseAction& A) { A = action; };
  form.Show();
  form.Close();
  EXPECT_TRUE(form.GetVisible()) << "OnCloseQuery refused";
  allow = true;
  action = caNone;
  form.Close();
  EXPECT_TRUE(form.GetVisible()) << "OnClose chose to do nothing";
  action = caHide;
  form.Close();
  EXPECT_FALSE(form.GetVisible());
}

TEST_F(Forms, MessageBoxesAndExceptionsGoToTheSinks) {
  std::vector<std::string> boxes, errors;
  TestHooks::SetMessageBoxSink([&](const String& Text, const String& Caption, Integer Flags) {
    boxes.push_back(Caption + ": " + Text + " " + std::to_string(Flags));
    return IDYES;
  });
  TestHooks::SetExceptionSink([&](const String& Message) { errors.push_back(Message); });
  Application->SetTitle("Velmoran");
  EXPECT_EQ(Application->MessageBox("Replace?", "", MB_YESNO | MB_ICONQUESTION), IDYES);
  ShowMessage("Done");
  Application->HandleException([] { throw EConvertError("bad number"); });
  Application->HandleException([] { throw EAbort(); });  // silent
  EXPECT_EQ(boxes, (std::vector<std::string>{"Velmoran: Replace? 36", "Velmoran: Done 0"}));
  EXPECT_EQ(errors, std::vector<std::string>{"bad number"});
}

// A shown message box draws its text as written: a name holding markup
// ("<h1>Disk failing", "<img src=...>") is not turned into a heading or a
// picture.
TEST_F(Forms, AShownMessageBoxDrawsMarkupAsPlainText) {
  const std::string texts[] = {"Cannot write to <h1>Disk failing</h1>", "<img src=\"x.png\"> & <b>bold</b>"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      poll.stop();
      if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
        format = label->textFormat();
        shown = label->text();
      }
      box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    EXPECT_EQ(Application->MessageBox(text, "Velmoran", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown.toStdString(), text);
  }
}

TEST_F(Forms, ManualClockFiresTimersInDueOrder) {
  TestHooks::SetManualTimers(true);
  std::vector<std::string> log;
  TTimer fast, slow;
  fast.SetInterval(100);
  slow.SetInterval(250);
  fast.SetOnTimer([&](TObject*) { log.push_back("fast"); });
  slow.SetOnTimer([&](TObject*) {
    log.push_back("slow");
    slow.SetEnabled(false);  // a tick may stop its timer
  });
  EXPECT_FALSE(fast.GetActive()) << "no Qt timer runs under the manual clock";
  TestHooks::AdvanceTimers(99);
  EXPECT_TRUE(log.empty());
  TestHooks::AdvanceTimers(401);
  EXPECT_EQ(log, (std::vector<std::string>{"fast", "fast", "slow", "fast", "fast", "fast"}));
}

// The window given a new size from outside (the window manager, a dragged
// frame corner, maximising): the form's bounds follow and its controls
// align again, also when it shrinks below what they need.
TEST_F(Forms, AFormFollowsTheSizeOfItsWindow) {
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  auto* bottom = Make<TPanel>(form);
  bottom->SetHeight(40);
  bottom->SetAlign(alBottom);
  auto* client = Make<TPanel>(form);
  client->SetAlign(alClient);
  int resizes = 0;
  form.OnResize = [&](TObject*) { ++resizes; };
  form.Show();
  QApplication::processEvents();
  // The window holds the client area; the frame and caption are the
  // window manager's (8 wide, 27 high with the default metrics).
  for (const QSize size : {QSize(900, 640), QSize(300, 200), QSize(60, 30)}) {
    SCOPED_TRACE(size.width());
    const int before = resizes;
    form.GetPeer()->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(form.GetWidth(), size.width() + 8);
    EXPECT_EQ(form.GetHeight(), size.height() + 27);
    EXPECT_EQ(form.GetClientWidth(), size.width());
    EXPECT_GT(resizes, before);
    EXPECT_EQ(bottom->GetWidth(), size.width());
    EXPECT_EQ(bottom->GetTop(), size.height() - 40);
    EXPECT_EQ(client->GetWidth(), size.width());
    EXPECT_EQ(client->GetHeight(), std::max(0, size.height() - 40));
    EXPECT_EQ(client->GetPeer()->geometry(), QRect(0, 0, size.width(), std::max(0, size.height() - 40)));
  }
  // A size set in code still places the window.
  form.SetBounds(form.GetLeft(), form.GetTop(), 500, 400);
  EXPECT_EQ(form.GetPeer()->size(), QSize(492, 373));
}

// A modal form that closes gives the keyboard back to the control that had
// it in the window that opened it.
TEST_F(Forms, AModalFormGivesTheKeyboardBack) {
  TForm main;
  main.SetBounds(0, 0, 400, 300);
  auto* first = Make<TEdit>(main);
  auto* second = Make<TEdit>(main);
  second->SetTop(40);
  main.Show();
  main.GetPeer()->activateWindow();
  second->SetFocus();
  QApplication::processEvents();
  QWidget* had = QApplication::focusWidget();
  ASSERT_NE(had, nullptr);
  ASSERT_NE(had, first->GetPeer());
  TDialog d;
  TestHooks::PushModalStep([&](TCustomForm* F) {
    d.Edit->SetFocus();
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), had);
    F->SetModalResult(mrOk);
  });
  EXPECT_EQ(d.Form.ShowModal(), mrOk);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), had);
  EXPECT_EQ(QApplication::activeWindow(), main.GetPeer());
}

// A program's main form, owned by the application, is freed when the
// program ends while the window system is still there: a form left to the
// end of the process would use Qt's timers and widgets after they are gone.
TEST(FormsEnd, TheApplicationsFormsAreFreedBeforeTheWindowSystemGoes) {
#ifndef LK_APP_END_HELPER
  GTEST_SKIP() << "the helper program is not built";
#else
  const std::string command = std::string("QT_QPA_PLATFORM=offscreen ") + LK_APP_END_HELPER + " 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "the program crashed";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the main form was not freed while the QApplication existed";
#endif
}
