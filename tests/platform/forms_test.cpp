// Forms: geometry from the metrics, the modal loop driven by a script,
// default and cancel buttons, the close button, activation after a modal
// form closes, message boxes, exceptions and the manual timer clock.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/built_kit.h"
#include "window_kit.h"
#include "platform/forms.h"
#include "platform/inputrouter.h"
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

/// Runs Ask, which shows a message box and waits for its answer; once the
/// box is shown, Answer reads and closes it. What Ask returned.
Integer AnswerMessageBox(const std::function<Integer()>& Ask, const std::function<void(QMessageBox*)>& Answer) {
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll.stop();
    Answer(box);
  });
  poll.start();
  return Ask();
}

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
      {"a call the step posts runs before the form closes",
       [](TDialog& d) {
         PostWindowCall(d.Form.GetHandle(), [](TControl* C) { static_cast<TCustomForm*>(C)->SetModalResult(mrYes); });
       },
       mrYes},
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
      shownDuring = F->GetVisible() && F->GetModal() && QApplication::activeModalWidget() == F->GetPeer();
      r.Step(d);
    });
    EXPECT_EQ(d.Form.ShowModal(), r.Expected);
    EXPECT_TRUE(shownDuring) << "shown, modal, blocking the other windows";
    EXPECT_FALSE(d.Form.GetVisible()) << "hidden afterwards";
    EXPECT_FALSE(d.Form.GetModal());
    // The hidden form no longer blocks input to the other windows.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    d.Form.Show();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "shown again without ShowModal, it blocks nothing";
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
    EXPECT_EQ((TSize{limited.GetMinWidth(), limited.GetMinHeight()}), l.minimum);
  }
  // A form smaller than a new minimum grows to it, on the side too small.
  struct Grow {
    TSize size, minimum, outer;
  };
  for (const Grow g : {Grow{{100, 100}, {300, 50}, {300, 100}}, Grow{{100, 100}, {50, 250}, {100, 250}},
                       Grow{{100, 100}, {100, 100}, {100, 100}}, Grow{{100, 100}, {-5, 300}, {100, 300}},
                       Grow{{100, 200}, {150, 50}, {150, 200}}, Grow{{200, 100}, {50, 150}, {200, 150}}}) {
    TForm small;
    small.SetBounds(0, 0, g.size.cx, g.size.cy);
    small.SetMinimumSize(g.minimum.cx, g.minimum.cy);
    EXPECT_EQ((TSize{small.GetWidth(), small.GetHeight()}), g.outer) << g.minimum.cx << "x" << g.minimum.cy;
    EXPECT_EQ(small.GetPeer()->size(), QSize(g.outer.cx - 8, g.outer.cy - 27));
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
  // OnException, when set, takes them first; with neither it nor the sink
  // an exception shows as an error box under the program's title.
  std::vector<std::string> handled;
  Application->OnException = [&](TObject*, const std::exception& E) { handled.push_back(E.what()); };
  Application->HandleException([] { throw EConvertError("first"); });
  Application->OnException = nullptr;
  TestHooks::SetExceptionSink(nullptr);
  Application->HandleException([] { throw EConvertError("second"); });
  EXPECT_EQ(handled, std::vector<std::string>{"first"});
  EXPECT_EQ(errors, std::vector<std::string>{"bad number"});
  EXPECT_EQ(boxes.back(), "Velmoran: second 16");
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
    const Integer answer = AnswerMessageBox(
        [&] { return Application->MessageBox(text, "Velmoran", MB_OK | MB_ICONERROR); },
        [&](QMessageBox* box) {
          if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
            format = label->textFormat();
            shown = label->text();
          }
          box->button(QMessageBox::Ok)->click();
        });
    EXPECT_EQ(answer, IDOK);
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

namespace {

/// Run clears the flag Terminate set and, with no main form, returns after
/// the first event: the other tests start with the program running.
void ClearTerminated() {
  Application->SetMainForm(nullptr);
  QTimer::singleShot(0, [] {});
  Application->Run();
}

}  // namespace

// Close on a shown form: OnClose's action decides whether it hides, is
// freed (once the current event is handled), is minimised or stays; closing
// the main form ends the program, unless it was only minimised.
TEST_F(Forms, CloseActionsDecideWhatBecomesOfTheForm) {
  struct TRow {
    const char* Name;
    TCloseAction Action;
    bool Main;
    bool Visible;
    TFormWindowState State;
    bool Freed;
    bool Terminated;
  };
  const TRow rows[] = {
      {"hide", caHide, false, false, wsNormal, false, false},
      {"hide the main form", caHide, true, false, wsNormal, false, true},
      {"minimise the main form", caMinimize, true, true, wsMinimized, false, false},
      {"free", caFree, false, false, wsNormal, true, false},
      {"free the main form", caFree, true, false, wsNormal, true, true},
      {"nothing", caNone, true, true, wsNormal, false, false},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    auto* form = new TForm;
    bool freed = false;
    form->OnDestroy = [&](TObject*) { freed = true; };
    form->OnClose = [&](TObject*, TCloseAction& A) { A = r.Action; };
    int hides = 0;
    form->OnHide = [&](TObject*) { ++hides; };
    form->Show();
    if (r.Main) Application->SetMainForm(form);
    form->Close();
    EXPECT_EQ(Application->GetTerminated(), r.Terminated);
    EXPECT_FALSE(freed) << "freed only once the current event is handled";
    EXPECT_EQ(form->GetVisible(), r.Visible);
    EXPECT_EQ(hides, r.Visible ? 0 : 1);
    EXPECT_EQ(form->GetWindowState(), r.State);
    EXPECT_EQ(form->GetPeer()->isMinimized(), r.State == wsMinimized);
    QApplication::processEvents();
    EXPECT_EQ(freed, r.Freed);
    if (freed) EXPECT_EQ(Application->GetMainForm(), nullptr) << "a freed main form is no longer the main form";
    if (!freed) delete form;
    ClearTerminated();
  }
}

// Run shows the main form and handles events until the main form closes or
// is hidden, or the program terminates; each Run starts afresh.
TEST_F(Forms, RunLastsAsLongAsTheMainFormAndTheProgram) {
  TForm main;
  Application->SetMainForm(&main);
  bool shownInLoop = false;
  QTimer::singleShot(0, [&] {
    shownInLoop = main.GetVisible();
    main.Close();
  });
  Application->Run();
  EXPECT_TRUE(shownInLoop);
  EXPECT_FALSE(main.GetVisible());
  EXPECT_TRUE(Application->GetTerminated());

  bool ran = false;
  QTimer::singleShot(0, [&] {
    ran = true;
    Application->Terminate();
  });
  Application->Run();
  EXPECT_TRUE(ran) << "a program terminated before runs again";
  EXPECT_TRUE(main.GetVisible()) << "Terminate leaves the main form shown";

  QTimer::singleShot(0, [&] { main.Hide(); });
  Application->Run();
  EXPECT_FALSE(Application->GetTerminated());
  EXPECT_FALSE(main.GetVisible());
  Application->SetMainForm(nullptr);
  bool handled = false;
  QTimer::singleShot(0, [&] { handled = true; });
  Application->ProcessMessages();
  EXPECT_TRUE(handled) << "ProcessMessages handles what waits";
}

// Unscripted, a modal form waits for the user's answer; a program told to
// end cancels it.
TEST_F(Forms, AModalFormWaitsForTheUserUntilTheProgramEnds) {
  TDialog d;
  // The answer comes after other events were handled.
  QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { Click(d.Ok->GetWidget(), QPoint(3, 3)); }); });
  EXPECT_EQ(d.Form.ShowModal(), mrOk);
  QTimer::singleShot(0, [] { Application->Terminate(); });
  EXPECT_EQ(d.Form.ShowModal(), mrCancel);
  ClearTerminated();
}

// Close inside a modal form only cancels it: OnClose, asked by the loop,
// may keep it open. A script with no step left closes it whatever it
// answers; an exception from inside leaves it hidden and no longer modal.
TEST_F(Forms, TheModalLoopClosesThroughOnCloseAndSurvivesExceptions) {
  {
    TDialog d;
    int closes = 0;
    d.Form.OnClose = [&](TObject*, TCloseAction& A) {
      if (++closes == 1) A = caNone;
    };
    TestHooks::PushModalStep([](TCustomForm* F) { F->Close(); });
    TestHooks::PushModalStep([](TCustomForm* F) {
      EXPECT_TRUE(F->GetVisible());
      EXPECT_EQ(F->GetModalResult(), mrNone);
      F->Close();
    });
    EXPECT_EQ(d.Form.ShowModal(), mrCancel);
    EXPECT_EQ(closes, 2);
  }
  {
    TDialog d;
    int asked = 0;
    d.Form.OnCloseQuery = [&](TObject*, bool& CanClose) {
      ++asked;
      CanClose = false;
    };
    d.Form.OnClose = [](TObject*, TCloseAction& A) { A = caNone; };
    TestHooks::SetModalScripted(true);
    EXPECT_EQ(d.Form.ShowModal(), mrCancel);
    EXPECT_EQ(asked, 1);
    TestHooks::SetModalScripted(false);
  }
  {
    TForm main;
    main.SetBounds(0, 0, 300, 200);
    auto* held = Make<TPanel>(main);
    main.Show();
    SetCaptureControl(held);
    TDialog d;
    TestHooks::PushModalStep([](TCustomForm*) { throw EConvertError("bad number"); });
    EXPECT_THROW(d.Form.ShowModal(), EConvertError);
    EXPECT_EQ(GetCaptureControl(), nullptr) << "the modal form took the mouse from the control holding it";
    EXPECT_FALSE(d.Form.GetVisible());
    EXPECT_FALSE(d.Form.GetModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    d.Form.Show();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "shown again without ShowModal, it blocks nothing";
    d.Form.Hide();
    TestHooks::PushModalStep([](TCustomForm* F) { F->SetModalResult(mrOk); });
    EXPECT_EQ(d.Form.ShowModal(), mrOk) << "modal again after the exception";
  }
}

// The window system's close request asks the form, which may refuse: the
// window then stays; activation from the window system makes a shown form
// active unless a modal form blocks it.
TEST_F(Forms, TheWindowSystemsCloseAndActivationGoThroughTheForm) {
  TForm a, b, hidden;
  bool allow = false;
  a.OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = allow; };
  a.Show();
  b.Show();
  ASSERT_EQ(Screen->GetActiveForm(), &b);
  EXPECT_FALSE(a.GetPeer()->close());
  EXPECT_TRUE(a.GetVisible());
  EXPECT_TRUE(a.GetPeer()->isVisible());
  allow = true;
  a.GetPeer()->close();
  EXPECT_FALSE(a.GetVisible());
  a.Show();
  ActivateForm(&b);

  const auto activate = [](TCustomForm& F) {
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(F.GetPeer(), &e);
  };
  activate(hidden);
  EXPECT_EQ(Screen->GetActiveForm(), &b) << "a hidden form is not made active";
  activate(a);
  EXPECT_EQ(Screen->GetActiveForm(), &a);
  EXPECT_TRUE(a.GetActive());
  EXPECT_FALSE(b.GetActive());
  // The window's other events still reach the form.
  int presses = 0;
  a.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) { ++presses; };
  Mouse(a.GetPeer(), QEvent::MouseButtonPress, QPoint(5, 5));
  Mouse(a.GetPeer(), QEvent::MouseButtonRelease, QPoint(5, 5));
  EXPECT_EQ(presses, 1);
  // A form that gives the activation on as it loses it: the form passed
  // over is not told it is active.
  int bActivated = 0;
  b.OnActivate = [&](TObject*) { ++bActivated; };
  a.OnDeactivate = [&](TObject*) { ActivateForm(&hidden); };
  ActivateForm(&b);
  EXPECT_EQ(Screen->GetActiveForm(), &hidden);
  EXPECT_EQ(bActivated, 0);
  a.OnDeactivate = nullptr;
  b.OnActivate = nullptr;
  ActivateForm(&a);
  TDialog d;
  TestHooks::PushModalStep([&](TCustomForm* F) {
    activate(b);
    EXPECT_EQ(Screen->GetActiveForm(), F) << "the modal form blocks the others";
    ActivateForm(&b);
    activate(*F);
    EXPECT_EQ(Screen->GetActiveForm(), F);
  });
  d.Form.ShowModal();
  // WM_CLOSE sent to the form closes it as its close button does.
  b.Perform(WM_CLOSE, 0, 0);
  EXPECT_FALSE(b.GetVisible());
}

// The active control: one inside the form only, focused when the form
// shows; a control that takes the focus becomes it; one freed is forgotten.
TEST_F(Forms, TheActiveControlIsTheFocusedControlOfTheForm) {
  TForm form, other;
  form.SetBounds(0, 0, 300, 200);
  auto* first = Make<TEdit>(form);
  auto* second = Make<TEdit>(form);
  second->SetTop(40);
  auto* outside = Make<TEdit>(other);
  EXPECT_THROW(form.SetActiveControl(outside), EInvalidOperation);
  EXPECT_EQ(form.GetActiveControl(), nullptr);
  form.SetActiveControl(second);
  EXPECT_EQ(form.GetActiveControl(), second);
  EXPECT_FALSE(second->Focused()) << "a hidden form focuses nothing";
  form.Show();
  form.GetPeer()->activateWindow();
  QApplication::processEvents();
  EXPECT_TRUE(second->Focused()) << "shown, the form focuses its active control";
  form.SetActiveControl(first);
  EXPECT_TRUE(first->Focused());
  second->SetFocus();
  EXPECT_EQ(form.GetActiveControl(), second);
  form.Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(outside));
  form.Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(&form));
  EXPECT_EQ(form.GetActiveControl(), second) << "a control of another form, or the form itself, is not taken";
  auto* third = Make<TEdit>(form);
  third->SetFocus();
  EXPECT_EQ(form.GetActiveControl(), third);
  delete third;
  EXPECT_EQ(form.GetActiveControl(), nullptr);
  form.Hide();
  auto* fourth = Make<TEdit>(form);
  form.SetActiveControl(fourth);
  delete fourth;
  EXPECT_EQ(form.GetActiveControl(), nullptr);
}

// Window state, border style, caption and font reach the window.
TEST_F(Forms, StateBorderCaptionAndFontReachTheWindow) {
  struct TState {
    TFormWindowState State;
    Qt::WindowStates Window;
  };
  for (const TState s : {TState{wsMaximized, Qt::WindowMaximized}, TState{wsMinimized, Qt::WindowMinimized},
                         TState{wsNormal, Qt::WindowNoState}}) {
    TForm form;
    form.SetWindowState(wsMaximized);
    form.SetWindowState(s.State);
    EXPECT_EQ(form.GetPeer()->windowState(), Qt::WindowNoState) << "a hidden form keeps its state for showing";
    form.Show();
    EXPECT_EQ(form.GetPeer()->windowState(), s.Window) << "shown in state " << int(s.State);
    form.SetWindowState(wsNormal);
    form.SetWindowState(s.State);
    EXPECT_EQ(form.GetPeer()->windowState(), s.Window) << "state " << int(s.State) << " of a shown form";
  }
  struct TBorder {
    TFormBorderStyle Border;
    bool Frameless, Tool;
    QSize Client;
  };
  for (const TBorder b :
       {TBorder{bsNone, true, false, QSize(300, 200)}, TBorder{bsToolWindow, false, true, QSize(294, 179)},
        TBorder{bsSizeToolWin, false, true, QSize(292, 177)}, TBorder{bsDialog, false, false, QSize(294, 175)}}) {
   for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "shown" : "hidden");
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    if (show) form.Show();
    form.SetBorderStyle(b.Border);
    const Qt::WindowFlags flags = form.GetPeer()->windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), b.Frameless) << int(b.Border);
    EXPECT_EQ((flags & Qt::WindowType_Mask) == Qt::Tool, b.Tool) << int(b.Border);
    EXPECT_EQ(form.GetPeer()->isVisible(), show) << "a shown form stays shown";
    EXPECT_EQ(QSize(form.GetClientWidth(), form.GetClientHeight()), b.Client) << int(b.Border);
    EXPECT_EQ(form.GetPeer()->size(), b.Client) << int(b.Border);
    form.SetBounds(0, 0, 400, 300);
    EXPECT_EQ(form.GetPeer()->size(), b.Client + QSize(100, 100)) << int(b.Border);
   }
  }
  TForm form;
  EXPECT_EQ(form.GetColor(), clBtnFace);
  form.SetCaption("Develop <raw> & save");
  EXPECT_EQ(form.GetPeer()->windowTitle().toStdString(), "Develop <raw> & save");
  TFont font;
  font.SetName("Serif");
  font.SetSize(17);
  font.SetStyle(TFontStyles{fsBold});
  form.SetFont(&font);
  const QFont shown = form.GetPeer()->font();
  EXPECT_EQ(shown.pixelSize(), FontToQFont(font).pixelSize());
  EXPECT_EQ(shown.family(), FontToQFont(font).family());
  EXPECT_TRUE(shown.bold());
  EXPECT_EQ(shown.styleStrategy(), QFont::PreferDefault);
  EXPECT_EQ(shown.hintingPreference(), QFont::PreferDefaultHinting);
  form.SetFont(nullptr);
  EXPECT_EQ(form.GetPeer()->font().pixelSize(), shown.pixelSize()) << "no font keeps the one set";
}

// The menu bar sits above the client area across the window; a menu freed
// while the form shows it takes its bar and its room away.
TEST_F(Forms, TheMenuBarFollowsTheMenu) {
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  auto* menu = new TMainMenu;
  auto* file = new TMenuItem;
  file->SetCaption("&File");
  menu->GetItems()->Add(file);
  form.SetMenu(menu);
  auto* bar = form.GetPeer()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->geometry(), QRect(0, 0, form.GetPeer()->width(), 19));
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(form.GetClientHeight(), 300 - 27 - 19);
  // Items added while the form shows: the bar is built again in its place.
  form.Show();
  auto* edit = new TMenuItem;
  edit->SetCaption("&Edit");
  menu->GetItems()->Add(edit);
  bar = form.GetPeer()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->actions().size(), 2);
  EXPECT_EQ(bar->geometry(), QRect(0, 0, form.GetPeer()->width(), 19));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(form.GetPeer()->findChildren<QMenuBar*>().size(), 1) << "the old bar is gone";
  delete menu;
  EXPECT_EQ(form.GetMenu(), nullptr);
  EXPECT_EQ(form.GetPeer()->findChild<QMenuBar*>(), nullptr);
  EXPECT_EQ(form.GetClientHeight(), 300 - 27);
}

// Enter clicks the focused button, else the first default button the user
// can reach; Esc the first such cancel button; Shift may be held, no other
// modifier. A key no button takes goes on to the control.
TEST_F(Forms, EnterAndEscClickTheButtonTheUserCanReach) {
  struct TRow {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Mods;
    std::function<void(TButton* Ok, TButton* Other, TPanel* Box)> Setup;
    const char* Clicked;
  };
  const std::vector<TRow> rows = {
      {"Enter", Qt::Key_Return, Qt::NoModifier, nullptr, "ok"},
      {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, nullptr, "ok"},
      {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, nullptr, ""},
      {"Shift+Ctrl+Enter", Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier, nullptr, ""},
      {"Esc", Qt::Key_Escape, Qt::NoModifier, nullptr, "cancel"},
      {"Esc, the cancel button disabled", Qt::Key_Escape, Qt::NoModifier,
       [](TButton*, TButton* Other, TPanel*) {
         for (Integer i = 0; i < Other->GetParent()->GetControlCount(); ++i)
           if (auto* b = dynamic_cast<TButton*>(Other->GetParent()->GetControl(i)); b != nullptr && b->GetCancel() &&
               b->GetEnabled()) {
             b->SetEnabled(false);
             break;
           }
       },
       "second"},
      {"Enter on a focused button", Qt::Key_Return, Qt::NoModifier,
       [](TButton*, TButton* Other, TPanel*) { Other->SetFocus(); }, "other"},
      {"Enter, the default button hidden", Qt::Key_Return, Qt::NoModifier,
       [](TButton* Ok, TButton*, TPanel*) { Ok->SetVisible(false); }, "second"},
      {"Enter, the default button's panel disabled", Qt::Key_Return, Qt::NoModifier,
       [](TButton*, TButton*, TPanel* Box) { Box->SetEnabled(false); }, "second"},
      {"another key", Qt::Key_Space, Qt::NoModifier, nullptr, ""},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    auto* box = Make<TPanel>(form);
    auto* edit = Make<TEdit>(form);
    std::string clicked;
    const auto button = [&](TWinControl* Parent, const char* Name) {
      auto* b = new TButton;
      b->SetParent(Parent);
      b->OnClick = [&clicked, Name](TObject*) { clicked += Name; };
      return b;
    };
    TButton* ok = button(box, "ok");
    TButton* other = button(&form, "other");
    TButton* cancel = button(&form, "cancel");
    TButton* second = button(&form, "second");
    ok->SetDefault(true);
    second->SetDefault(true);
    cancel->SetCancel(true);
    second->SetCancel(true);
    form.Show();
    form.GetPeer()->activateWindow();
    edit->SetFocus();
    QApplication::processEvents();
    if (r.Setup) r.Setup(ok, other, box);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    Key(focused, r.Key, r.Mods);
    EXPECT_EQ(clicked, r.Clicked);
  }
}

namespace {

/// A widget counting the events it is given, by type.
class TEventCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int Count(QEvent::Type Type) const { return Got.count(Type) ? Got.at(Type) : 0; }

 protected:
  bool event(QEvent* E) override {
    ++Got[E->type()];
    return QWidget::event(E);
  }

 private:
  std::map<QEvent::Type, int> Got;
};

}  // namespace

// While a long operation handles the window system's requests, the user's
// presses, keys and moves are kept from every window but the control let
// through (keys that move in a list, while it has the focus); releases,
// timers and close requests still pass.
TEST_F(Forms, WindowRequestsPassWhileTheUsersInputIsKept) {
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  auto* through = Make<TPanel>(form);
  through->SetBounds(0, 0, 200, 200);
  auto* elsewhere = Make<TPanel>(form);
  elsewhere->SetBounds(200, 0, 200, 200);
  auto* in = new TEventCounter(through->GetPeer());
  auto* out = new TEventCounter(elsewhere->GetPeer());
  for (TEventCounter* w : {in, out}) {
    w->setGeometry(0, 0, 100, 100);
    w->setFocusPolicy(Qt::StrongFocus);
    w->show();
  }
  form.Show();
  form.GetPeer()->activateWindow();
  QApplication::processEvents();

  using TMakeEvent = std::function<QEvent*()>;
  const auto mouse = [](QEvent::Type Type) -> TMakeEvent {
    return [Type] {
      return new QMouseEvent(Type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                             Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    };
  };
  const auto key = [](int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) -> TMakeEvent {
    return [K, Mods] { return new QKeyEvent(QEvent::KeyPress, K, Mods); };
  };
  struct TRow {
    const char* Name;
    TMakeEvent Event;
    bool FocusIn;    // the focus is on the control let through
    bool Through;    // a control is let through
    bool InPasses, OutPasses;
  };
  const std::vector<TRow> rows = {
      {"press", mouse(QEvent::MouseButtonPress), true, true, true, false},
      {"press, nothing let through", mouse(QEvent::MouseButtonPress), true, false, false, false},
      {"move", mouse(QEvent::MouseMove), true, true, true, false},
      {"release", mouse(QEvent::MouseButtonRelease), true, true, true, true},
      {"double click", mouse(QEvent::MouseButtonDblClick), true, true, false, false},
      {"wheel",
       [] {
         return new QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                Qt::NoScrollPhase, false);
       },
       true, true, true, false},
      {"arrow down", key(Qt::Key_Down), true, true, true, true},
      {"page up on the keypad", key(Qt::Key_PageUp, Qt::KeypadModifier), true, true, true, true},
      {"end", key(Qt::Key_End), true, true, true, true},
      {"a letter", key(Qt::Key_A), true, true, false, false},
      {"Ctrl+arrow", key(Qt::Key_Down, Qt::ControlModifier), true, true, false, false},
      {"arrow, the focus elsewhere", key(Qt::Key_Up), false, true, false, false},
      {"key release", [] { return new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier); }, true, true, true,
       true},
      {"context menu", [] { return new QContextMenuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5)); }, true, true,
       false, false},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    (r.FocusIn ? in : out)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), r.FocusIn ? in : out);
    const QEvent::Type type = std::unique_ptr<QEvent>(r.Event())->type();
    const int inBefore = in->Count(type), outBefore = out->Count(type);
    QCoreApplication::postEvent(in, r.Event());
    QCoreApplication::postEvent(out, r.Event());
    Application->ProcessWindowRequests(r.Through ? through : nullptr);
    EXPECT_EQ(in->Count(type) - inBefore, r.InPasses ? 1 : 0);
    EXPECT_EQ(out->Count(type) - outBefore, r.OutPasses ? 1 : 0);
  }
  // A press still at its window goes by the widget under the pointer.
  for (const bool overThrough : {true, false}) {
    TEventCounter* w = overThrough ? in : out;
    const int before = w->Count(QEvent::MouseButtonPress);
    const QPointF at = QPointF(w->mapTo(form.GetPeer(), QPoint(5, 5)));
    QCoreApplication::postEvent(form.GetPeer()->windowHandle(),
                                new QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                                                Qt::NoModifier));
    Application->ProcessWindowRequests(through);
    EXPECT_EQ(w->Count(QEvent::MouseButtonPress) - before, overThrough ? 1 : 0) << overThrough;
    QCoreApplication::postEvent(form.GetPeer()->windowHandle(),
                                new QMouseEvent(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                                                Qt::NoModifier));
    QApplication::processEvents();
  }
  // Afterwards the user is heard again; timers and the close request pass.
  const int before = out->Count(QEvent::MouseButtonPress);
  QCoreApplication::postEvent(out, mouse(QEvent::MouseButtonPress)());
  QApplication::processEvents();
  EXPECT_EQ(out->Count(QEvent::MouseButtonPress) - before, 1);
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  QCoreApplication::postEvent(form.GetPeer(), new QCloseEvent);
  Application->ProcessWindowRequests(through);
  EXPECT_TRUE(fired);
  EXPECT_FALSE(form.GetVisible()) << "the close request reached the form";
}

// While a lock lives the windows shown take no input; when it goes they
// do again and the keyboard goes back: to the control that had it, or to
// the window of the control named, where its keyboard was.
TEST_F(Forms, ATaskWindowsLockKeepsInputFromTheWindowsAndGivesTheKeyboardBack) {
  TForm main, tool, later, off;
  main.SetBounds(0, 0, 300, 200);
  tool.SetBounds(320, 0, 200, 100);
  auto* first = Make<TEdit>(main);
  auto* second = Make<TEdit>(main);
  second->SetTop(40);
  auto* toolEdit = Make<TEdit>(tool);
  main.Show();
  tool.Show();
  off.Show();
  off.GetPeer()->setEnabled(false);
  const auto focus = [](TForm& F, TEdit* E) {
    F.GetPeer()->activateWindow();
    ActivateForm(&F);
    E->SetFocus();
    QApplication::processEvents();
  };
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "the main form's control named" : "no control named");
    focus(main, second);
    if (named) focus(tool, toolEdit);
    QWidget* had = QApplication::focusWidget();
    {
      TTaskWindowsLock lock(named ? first : nullptr);
      EXPECT_FALSE(main.GetPeer()->isEnabled());
      EXPECT_FALSE(tool.GetPeer()->isEnabled());
      later.Show();
      focus(later, Make<TEdit>(later));
    }
    if (named) EXPECT_EQ(Screen->GetActiveForm(), &main) << "the form is told at once";
    EXPECT_TRUE(main.GetPeer()->isEnabled());
    EXPECT_TRUE(tool.GetPeer()->isEnabled());
    EXPECT_TRUE(later.GetPeer()->isEnabled());
    EXPECT_FALSE(off.GetPeer()->isEnabled()) << "a window disabled before stays so";
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), named ? main.GetPeer() : had->window());
    EXPECT_EQ(QApplication::focusWidget(), named ? second->GetFocusWidget() : had);
    EXPECT_EQ(Screen->GetActiveForm(), &main);
    later.Hide();
  }
  {
    // A window freed under the lock is skipped.
    auto* gone = new TForm;
    gone->Show();
    TTaskWindowsLock lock;
    delete gone;
  }
  // Off the main thread a lock leaves the windows alone.
  std::promise<void> made, done;
  std::thread worker([&] {
    TTaskWindowsLock lock;
    made.set_value();
    done.get_future().wait();
  });
  made.get_future().wait();
  EXPECT_TRUE(main.GetPeer()->isEnabled());
  done.set_value();
  worker.join();
  EXPECT_TRUE(main.GetPeer()->isEnabled());
}

// A message box shown on the screen: the buttons of its flags, its icon,
// the title as its caption when none is given, and the answer of the
// button pressed; closed without a choice, the cancel-like answer.
TEST_F(Forms, AShownMessageBoxAnswersWithTheButtonPressed) {
  using B = QMessageBox::StandardButton;
  struct TRow {
    Integer Flags;
    QMessageBox::StandardButtons Shown;
    B Press;  // NoButton: closed without a choice
    Integer Answer;
    QMessageBox::Icon Icon;
  };
  const TRow rows[] = {
      {MB_OK, B::Ok, B::NoButton, IDOK, QMessageBox::NoIcon},
      {MB_OKCANCEL | MB_ICONWARNING, B::Ok | B::Cancel, B::Ok, IDOK, QMessageBox::Warning},
      {MB_OKCANCEL, B::Ok | B::Cancel, B::NoButton, IDCANCEL, QMessageBox::NoIcon},
      {MB_ABORTRETRYIGNORE | MB_ICONERROR, B::Abort | B::Retry | B::Ignore, B::Abort, IDABORT, QMessageBox::Critical},
      {MB_ABORTRETRYIGNORE, B::Abort | B::Retry | B::Ignore, B::Retry, IDRETRY, QMessageBox::NoIcon},
      {MB_ABORTRETRYIGNORE, B::Abort | B::Retry | B::Ignore, B::Ignore, IDIGNORE, QMessageBox::NoIcon},
      {MB_YESNOCANCEL | MB_ICONQUESTION, B::Yes | B::No | B::Cancel, B::No, IDNO, QMessageBox::Question},
      {MB_YESNOCANCEL, B::Yes | B::No | B::Cancel, B::NoButton, IDCANCEL, QMessageBox::NoIcon},
      {MB_YESNO | MB_ICONINFORMATION, B::Yes | B::No, B::Yes, IDYES, QMessageBox::Information},
      {MB_YESNO, B::Yes | B::No, B::NoButton, IDNO, QMessageBox::NoIcon},
      {MB_RETRYCANCEL, B::Retry | B::Cancel, B::Cancel, IDCANCEL, QMessageBox::NoIcon},
      {MB_RETRYCANCEL, B::Retry | B::Cancel, B::Retry, IDRETRY, QMessageBox::NoIcon},
  };
  Application->SetTitle("Velmoran");
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Flags);
    QMessageBox::StandardButtons shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    const Integer answer = AnswerMessageBox([&] { return Application->MessageBox("Overwrite?", "", r.Flags); },
                                            [&](QMessageBox* box) {
                                              shown = box->standardButtons();
                                              icon = box->icon();
                                              title = box->windowTitle();
                                              if (r.Press == B::NoButton)
                                                box->done(-1);
                                              else
                                                box->button(r.Press)->click();
                                            });
    EXPECT_EQ(answer, r.Answer);
    EXPECT_EQ(shown, r.Shown);
    EXPECT_EQ(icon, r.Icon);
    EXPECT_EQ(title.toStdString(), "Velmoran");
  }
}

// The screen's size comes from the metrics; its cursor overrides every
// control's until it is the default again. With hints off no control is
// asked for its tip.
TEST_F(Forms, TheScreenAndTheApplicationsHints) {
  SetSystemMetricsOverride(SM_CXSCREEN, 1000);
  SetSystemMetricsOverride(SM_CYSCREEN, 800);
  EXPECT_EQ(Screen->GetWidth(), 1000);
  EXPECT_EQ(Screen->GetHeight(), 800);
  ClearSystemMetricsOverrides();
  Screen->SetCursor(crHourGlass);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  TEventCounter widget;
  const auto ask = [&] {
    QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&widget, &e);
    return widget.Count(QEvent::ToolTip);
  };
  EXPECT_EQ(ask(), 1);
  Application->SetShowHint(false);
  Application->SetShowHint(false);
  EXPECT_EQ(ask(), 1);
  EXPECT_FALSE(Application->GetShowHint());
  Application->SetShowHint(true);
  EXPECT_EQ(ask(), 2);
}

// A form freed is no longer the active form, the main form, or one to
// activate when another hides.
TEST_F(Forms, AFreedFormIsForgotten) {
  auto* first = new TForm;
  TForm second;
  bool destroyed = false;
  first->OnDestroy = [&](TObject*) { destroyed = true; };
  first->Show();
  second.Show();
  first->Show();
  Application->SetMainForm(first);
  ASSERT_EQ(Screen->GetActiveForm(), first);
  const void* stale = first;
  delete first;
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(Screen->GetActiveForm(), nullptr);
  EXPECT_EQ(Application->GetMainForm(), nullptr);
  TForm third;
  third.Show();
  second.Show();
  ActivateForm(&third);
  third.Hide();
  EXPECT_EQ(Screen->GetActiveForm(), &second) << "the most recent other form shown takes over";
  third.Show();
  third.Hide();
  ActivateForm(&second);
  second.Hide();
  EXPECT_NE(static_cast<const void*>(Screen->GetActiveForm()), stale);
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
