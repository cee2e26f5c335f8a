// The splitter: split kinds from the alignments, the drag clamped by the
// limits with an inverted line, Esc and refusals, the cap near the far
// edge, right-aligned controls, a control that goes away while set, the
// stored limit, and the main window's two bars.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

#include "app/RXSplit.h"
#include "app/formmain.h"
#include "io/lkfileformats.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"

namespace {

LPARAM At(Integer X, Integer Y) { return MAKELPARAM(static_cast<Word>(X), static_cast<Word>(Y)); }

void Drag(TControl* Bar, TPoint From, TPoint To) {
  Bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(From.X, From.Y));
  Bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(To.X, To.Y));
  Bar->Perform(WM_LBUTTONUP, 0, At(To.X, To.Y));
}

// A key pressed while the form's window has the keyboard.
void PressKey(TCustomForm& Form, int Key) {
  QKeyEvent e(QEvent::KeyPress, Key, Qt::NoModifier);
  QApplication::sendEvent(Form.GetPeer(), &e);
}
void PressEsc(TCustomForm& Form) { PressKey(Form, Qt::Key_Escape); }

// A 300 x 400 box holding the tree, the bar and the list of the program's
// left panel: tree at the top (154 high), an 8-high bar with a single
// border, the list filling the rest.
struct SplitFixture : ::testing::Test {
  SplitFixture() {
    form.SetBounds(0, 0, 600, 600);
    box = new TPanel(&form);
    box->SetParent(&form);
    box->SetBevelOuter(bvNone);
    box->SetBounds(0, 0, 300, 400);
    tree = new TPanel(&form);
    tree->SetParent(box);
    tree->SetBounds(0, 0, 300, 154);
    tree->SetAlign(alTop);
    bar = new TRxSplitter(&form);
    bar->SetParent(box);
    bar->SetTop(154);
    bar->SetAlign(alTop);
    bar->SetHeight(8);
    bar->SetBorderStyle(bsSingle);
    list = new TPanel(&form);
    list->SetParent(box);
    list->SetAlign(alClient);
    bar->SetControlFirst(tree);
    bar->SetControlSecond(list);
    bar->SetTopLeftLimit(10);
    bar->SetBottomRightLimit(10);
  }
  void DragBy(Integer Dy) { Drag(bar, {5, 3}, {5, 3 + Dy}); }
  TForm form;
  TPanel* box;
  TPanel* tree;
  TRxSplitter* bar;
  TPanel* list;
};

}  // namespace

TEST_F(SplitFixture, SplitKindsFromTheAlignments) {
  struct Case {
    TAlign First, Second;  // alNone for Second: no second control
    bool HasSecond;
    TAlign Bar;
    TSplitKind Kind;
  } cases[] = {
      {alTop, alClient, true, alTop, skHeightFirst},
      {alBottom, alNone, false, alBottom, skHeightFirst},
      {alClient, alTop, true, alTop, skHeightSecond},
      {alClient, alBottom, true, alBottom, skHeightSecond},
      {alLeft, alClient, true, alLeft, skWidthFirst},
      {alRight, alNone, false, alRight, skWidthFirst},
      {alClient, alLeft, true, alLeft, skWidthSecond},
      {alClient, alRight, true, alRight, skWidthSecond},
      {alTop, alClient, true, alLeft, skNone},    // the sized control at another edge than the bar
      {alClient, alTop, true, alBottom, skNone},
      {alTop, alLeft, true, alTop, skNone},       // the second neither client-aligned nor absent
      {alClient, alClient, true, alTop, skNone},
      {alClient, alNone, false, alTop, skNone},
      {alNone, alClient, true, alTop, skNone},
      {alLeft, alTop, true, alLeft, skNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.First << " " << c.Second << " " << c.Bar);
    tree->SetAlign(c.First);
    list->SetAlign(c.HasSecond ? c.Second : alNone);
    bar->SetAlign(c.Bar);
    bar->SetControlFirst(tree);
    bar->SetControlSecond(c.HasSecond ? list : nullptr);
    EXPECT_EQ(bar->SplitKind(), c.Kind);
    const TCursor want = c.Kind == skNone ? crDefault
                         : c.Kind == skHeightFirst || c.Kind == skHeightSecond ? crVSplit
                                                                               : crHSplit;
    EXPECT_EQ(bar->GetCursor(), want);
  }
  bar->SetControlFirst(nullptr);
  EXPECT_EQ(bar->SplitKind(), skNone) << "no first control";
  EXPECT_EQ(bar->GetCursor(), crDefault);
  bar->SetControlFirst(bar);
  EXPECT_EQ(bar->GetControlFirst(), nullptr) << "itself is refused";
  bar->SetControlSecond(&form);
  EXPECT_EQ(bar->GetControlSecond(), nullptr) << "a form is refused";
}

TEST_F(SplitFixture, ConstructionAndTheAdjacentControl) {
  TRxSplitter fresh;
  EXPECT_EQ(fresh.GetWidth(), 185);
  EXPECT_EQ(fresh.GetHeight(), 3);
  EXPECT_EQ(fresh.GetTopLeftLimit(), 20);
  EXPECT_EQ(fresh.GetBottomRightLimit(), 20);
  EXPECT_EQ(fresh.GetBevelOuter(), bvRaised);
  EXPECT_FALSE(fresh.GetCtl3D());
  EXPECT_FALSE(fresh.GetParentCtl3D());
  EXPECT_EQ(fresh.GetControlFirst(), nullptr);
  EXPECT_EQ(bar->AdjacentControl(), tree);
  EXPECT_EQ(bar->GetTop(), 154);
  EXPECT_EQ(bar->GetCursor(), crVSplit);
  // The stored single limit sets both; written back, it is the first.
  bar->ReadLimitOffset(33);
  EXPECT_EQ(bar->GetTopLeftLimit(), 33);
  EXPECT_EQ(bar->GetBottomRightLimit(), 33);
  bar->SetTopLeftLimit(12);
  EXPECT_EQ(bar->WriteLimitOffset(), 12);
}

// The control the bar touches on its aligned side, on each of the four
// sides, also when that control is a single pixel thick; nothing touches
// a bar of no alignment.
TEST(SplitAdjacent, TheControlTouchingTheBarOnItsSide) {
  const struct {
    TAlign Side;
    TRect Near, Bar;  // placed before they are aligned
  } rows[] = {
      {alTop, {0, 0, 100, 1}, {0, 1, 100, 6}},
      {alBottom, {0, 99, 100, 100}, {0, 94, 100, 99}},
      {alLeft, {0, 0, 1, 100}, {1, 0, 6, 100}},
      {alRight, {99, 0, 100, 100}, {94, 0, 99, 100}},
  };
  auto place = [](TControl* C, TWinControl* Parent, const TRect& R, TAlign Align) {
    C->SetParent(Parent);
    auto bounds = [&] { C->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); };
    bounds();
    C->SetAlign(Align);
    bounds();  // once aligned, the bar takes its own thickness until set again
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Side);
    TForm f;
    f.SetBounds(0, 0, 200, 200);
    auto* box = new TPanel(&f);
    box->SetBevelOuter(bvNone);
    place(box, &f, {0, 0, 100, 100}, alNone);
    auto* near = new TPanel(&f);
    place(near, box, r.Near, r.Side);
    auto* b = new TRxSplitter(&f);
    place(b, box, r.Bar, r.Side);
    auto* rest = new TPanel(&f);
    rest->SetParent(box);
    rest->SetAlign(alClient);
    ASSERT_EQ(near->GetBoundsRect(), r.Near);
    ASSERT_EQ(b->GetBoundsRect(), r.Bar);
    EXPECT_EQ(b->AdjacentControl(), near);
    b->SetAlign(alNone);
    EXPECT_EQ(b->AdjacentControl(), nullptr);
  }
}

TEST_F(SplitFixture, DragIsClampedByTheLimits) {
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 3));
  ASSERT_TRUE(bar->GetDragging());
  ASSERT_NE(bar->GetTrackLine(), nullptr);
  EXPECT_EQ(bar->GetTrackLine()->GetHeight(), 6) << "the bar's thickness less 2";
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, 1000));
  EXPECT_EQ(bar->GetCursor(), crNoDrop) << "held at the limit";
  // The line runs through the bar's centre at the lowest place it may take.
  const TRect line = bar->GetTrackLine()->GetBoundsRect();
  EXPECT_EQ((line.Top + line.Bottom) / 2, 390 - 4);
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, 50));
  EXPECT_EQ(bar->GetCursor(), crVSplit) << "free again";
  EXPECT_EQ(tree->GetHeight(), 154) << "nothing moves before the release";
  bar->Perform(WM_LBUTTONUP, 0, At(5, 1000));
  EXPECT_EQ(bar->GetTrackLine(), nullptr) << "no line after the drag";
  EXPECT_EQ(bar->GetTop() + bar->GetHeight(), 400 - 10) << "lower edge 10 above the bottom";
  EXPECT_EQ(tree->GetHeight(), 382);

  DragBy(-1000);
  EXPECT_EQ(bar->GetTop(), 10) << "upper edge 10 below the top";
  EXPECT_EQ(tree->GetHeight(), 10);

  DragBy(50);
  EXPECT_EQ(tree->GetHeight(), 60);
  EXPECT_EQ(bar->GetCursor(), crVSplit);
}

TEST_F(SplitFixture, TheSizeStopsShortOfTheFarEdge) {
  // Without a limit at the bottom the tree could take all but the bar;
  // it stops 3 pixels short of that.
  bar->SetBottomRightLimit(0);
  DragBy(1000);
  EXPECT_EQ(tree->GetHeight(), 400 - 8 - 3);
  // Sizes never go below 1.
  bar->SetTopLeftLimit(-1000);
  DragBy(-1000);
  EXPECT_EQ(tree->GetHeight(), 1);
}

TEST_F(SplitFixture, EscLeavesTheSizes) {
  int changed = 0;
  bar->OnPosChanged = [&](TObject*) { ++changed; };
  bool theirs = false;
  form.OnKeyDown = [&](TObject*, Word&, TShiftState) { theirs = true; };
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 3));
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, 60));
  PressKey(form, Qt::Key_A);
  EXPECT_TRUE(theirs) << "other keys reach the form's own handler";
  EXPECT_TRUE(bar->GetDragging());
  theirs = false;
  PressEsc(form);
  EXPECT_FALSE(theirs);
  EXPECT_FALSE(bar->GetDragging());
  EXPECT_EQ(bar->GetTrackLine(), nullptr);
  EXPECT_EQ(tree->GetHeight(), 154) << "Esc leaves the sizes";
  EXPECT_EQ(bar->GetTop(), 154);
  EXPECT_EQ(changed, 0);
  bar->Perform(WM_LBUTTONUP, 0, At(5, 60));
  EXPECT_EQ(tree->GetHeight(), 154) << "the release after Esc does nothing";
  PressEsc(form);
  EXPECT_TRUE(theirs) << "the handler is given back";
}

TEST_F(SplitFixture, RefusalsHoldTheLineAndAReleaseGoesWhereItWasShown) {
  int changed = 0;
  bar->OnPosChanged = [&](TObject*) { ++changed; };
  bool allow = true;
  std::vector<std::pair<Integer, Integer>> asked;
  bar->OnPosChanging = [&](TObject*, Integer X, Integer Y, bool& Allow) {
    asked.push_back({X, Y});
    Allow = allow;
  };
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 3));
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, 23));
  const TRect held = bar->GetTrackLine()->GetBoundsRect();
  allow = false;
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, 100));
  EXPECT_EQ(bar->GetCursor(), crNoDrop);
  EXPECT_EQ(bar->GetTrackLine()->GetBoundsRect().Top, held.Top) << "a refused step holds the line";
  bar->Perform(WM_LBUTTONUP, 0, At(5, 100));
  EXPECT_EQ(asked, (std::vector<std::pair<Integer, Integer>>{{5, 23}, {5, 100}, {5, 100}}))
      << "asked at each step and at the release";
  EXPECT_EQ(tree->GetHeight(), 174) << "a refused release applies the line last shown";
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(bar->GetTrackLine(), nullptr);
  EXPECT_EQ(bar->GetCursor(), crVSplit);

  // Refused from the first step on, the line never left the bar.
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 3));
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, 90));
  bar->Perform(WM_LBUTTONUP, 0, At(5, 90));
  EXPECT_EQ(tree->GetHeight(), 174);

  allow = true;
  DragBy(20);
  EXPECT_EQ(tree->GetHeight(), 194);
  EXPECT_EQ(changed, 3);
}

TEST_F(SplitFixture, ControlsAtTheFarEdgeGrowTowardsTheMiddle) {
  TPanel* side = new TPanel(&form);
  side->SetParent(&form);
  side->SetBounds(500, 0, 100, 600);
  side->SetAlign(alRight);
  TRxSplitter* v = new TRxSplitter(&form);
  v->SetParent(&form);
  v->SetBounds(300, 0, 3, 600);
  v->SetAlign(alRight);
  EXPECT_EQ(v->GetWidth(), 3);
  EXPECT_EQ(v->GetControlFirst(), side) << "the adjacent control";
  EXPECT_EQ(v->SplitKind(), skWidthFirst);
  EXPECT_EQ(v->GetCursor(), crHSplit);
  Drag(v, {1, 5}, {-19, 5});
  EXPECT_EQ(side->GetWidth(), 120) << "dragged left by 20";
  Drag(v, {1, 5}, {31, 5});
  EXPECT_EQ(side->GetWidth(), 90);

  // The same at the bottom: the list at the bottom, the tree filling.
  list->SetAlign(alBottom);
  list->SetHeight(200);
  tree->SetAlign(alClient);
  bar->SetAlign(alBottom);
  bar->SetControlFirst(list);
  bar->SetControlSecond(tree);
  ASSERT_EQ(bar->SplitKind(), skHeightFirst);
  DragBy(-30);
  EXPECT_EQ(list->GetHeight(), 230);
}

TEST_F(SplitFixture, FreedControlIsForgotten) {
  delete tree;
  EXPECT_EQ(bar->GetControlFirst(), nullptr);
  EXPECT_EQ(bar->SplitKind(), skNone);
  EXPECT_EQ(bar->GetCursor(), crDefault);
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 3));
  EXPECT_FALSE(bar->GetDragging()) << "a press without a kind is ignored";
  EXPECT_EQ(bar->GetTrackLine(), nullptr);
  bar->Perform(WM_LBUTTONUP, 0, At(5, 3));
  delete list;
  EXPECT_EQ(bar->GetControlSecond(), nullptr);
}

// One control set as both sides keeps its free notice while either side
// still holds it.
TEST_F(SplitFixture, AControlOnBothSidesIsForgottenWhenFreed) {
  TPanel* a = new TPanel(nullptr);
  a->SetParent(box);
  TPanel* b = new TPanel(nullptr);
  b->SetParent(box);
  bar->SetControlFirst(a);
  bar->SetControlSecond(a);
  bar->SetControlFirst(b);
  delete a;
  EXPECT_EQ(bar->GetControlSecond(), nullptr);
  EXPECT_EQ(bar->GetControlFirst(), b);
  bar->SetControlSecond(b);
  bar->SetControlSecond(list);
  delete b;
  EXPECT_EQ(bar->GetControlFirst(), nullptr);
  EXPECT_EQ(bar->GetControlSecond(), list);
}

// The line shows what lies under it inverted, and leaves nothing behind.
TEST_F(SplitFixture, TheLineInvertsWhatItCovers) {
  list->SetColor(TColor(0x00204080));
  form.Show();
  QApplication::processEvents();
  QWidget* peer = box->GetPeer();
  const QImage before = peer->grab().toImage().convertToFormat(QImage::Format_RGB32);
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 3));
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, 103));
  const TRect line = bar->GetTrackLine()->GetBoundsRect();
  ASSERT_EQ(line.Top, 154 + 100 + 1);
  const QImage during = peer->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (const QPoint p : {QPoint(150, line.Top), QPoint(20, line.Bottom - 1), QPoint(299, line.Top + 2)}) {
    SCOPED_TRACE(::testing::Message() << p.x() << "," << p.y());
    EXPECT_EQ(during.pixel(p) & 0xFFFFFF, ~before.pixel(p) & 0xFFFFFF);
  }
  EXPECT_EQ(during.pixel(150, line.Top - 1), before.pixel(150, line.Top - 1)) << "only the line";
  EXPECT_EQ(during.pixel(150, line.Bottom), before.pixel(150, line.Bottom));
  PressEsc(form);
  const QImage after = peer->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(after, before) << "no trace after Esc";
}

// A bar between side-by-side controls: the line, as wide as the bar less
// 2, stands across the bar's height at its centre and follows the pointer
// sideways only; a limit holds it with the no-drop cursor; the release
// sizes the left control's width.
TEST(SplitSideBySide, LineFollowsSidewaysAndTheReleaseSizesTheWidth) {
  TForm form;
  form.SetBounds(0, 0, 600, 600);
  auto* box = new TPanel(&form);
  box->SetParent(&form);
  box->SetBevelOuter(bvNone);
  box->SetBounds(0, 0, 400, 300);
  auto* left = new TPanel(&form);
  left->SetParent(box);
  left->SetBounds(0, 0, 100, 300);
  left->SetAlign(alLeft);
  auto* bar = new TRxSplitter(&form);
  bar->SetParent(box);
  bar->SetLeft(100);
  bar->SetAlign(alLeft);
  bar->SetWidth(8);
  auto* right = new TPanel(&form);
  right->SetParent(box);
  right->SetAlign(alClient);
  bar->SetControlFirst(left);
  bar->SetControlSecond(right);
  bar->SetTopLeftLimit(10);
  bar->SetBottomRightLimit(10);
  ASSERT_EQ(bar->GetLeft(), 100);
  ASSERT_EQ(bar->GetHeight(), 300);
  auto line = [&] {
    const TRect r = bar->GetTrackLine()->GetBoundsRect();
    return std::vector<Integer>{r.Left, r.Top, r.Right, r.Bottom};
  };
  bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(3, 5));
  ASSERT_NE(bar->GetTrackLine(), nullptr);
  EXPECT_EQ(line(), (std::vector<Integer>{101, 0, 107, 300})) << "at the bar's centre";
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(23, 40));
  EXPECT_EQ(line(), (std::vector<Integer>{121, 0, 127, 300})) << "sideways only";
  EXPECT_EQ(bar->GetCursor(), crHSplit);
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(-200, 5));
  EXPECT_EQ(bar->GetCursor(), crNoDrop) << "held at the left limit";
  EXPECT_EQ(line(), (std::vector<Integer>{11, 0, 17, 300}));
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(23, 5));
  EXPECT_EQ(bar->GetCursor(), crHSplit);
  bar->Perform(WM_LBUTTONUP, 0, At(23, 5));
  EXPECT_EQ(left->GetWidth(), 120);
  EXPECT_EQ(bar->GetTrackLine(), nullptr);
  // Without a limit at the right the panel stops 3 pixels short of taking
  // all but the bar (392), also when dropped right there; never below 1.
  bar->SetBottomRightLimit(0);
  Drag(bar, {3, 5}, {3 + 392 - 120, 5});
  EXPECT_EQ(left->GetWidth(), 392 - 3);
  Drag(bar, {3, 5}, {1000, 5});
  EXPECT_EQ(left->GetWidth(), 392 - 3);
  bar->SetTopLeftLimit(-1000);
  Drag(bar, {3, 5}, {-1000, 5});
  EXPECT_EQ(left->GetWidth(), 1);
}

// The main window's bars: the tree over the list, and the left panel
// beside the picture, each stopping 10 pixels from the edges.
TEST(MainWindowSplitters, DragWithinTenPixelsOfTheEdges) {
  {
    TFormMain form;
    form.Show();
    TRxSplitter* s1 = form.RxSplitter1;
    TRxSplitter* s2 = form.RxSplitter2;
    EXPECT_EQ(s1->GetControlFirst(), form.DirectoryTreeView1);
    EXPECT_EQ(s1->GetControlSecond(), form.FileListView1);
    EXPECT_EQ(s1->GetAlign(), alTop);
    EXPECT_EQ(s1->GetHeight(), 8);
    EXPECT_EQ(s1->GetCursor(), crVSplit);
    EXPECT_EQ(s2->GetControlFirst(), form.Panel1);
    EXPECT_EQ(s2->GetControlSecond(), nullptr);
    EXPECT_EQ(s2->GetAlign(), alLeft);
    EXPECT_EQ(s2->GetWidth(), 8);
    EXPECT_EQ(s2->GetBevelWidth(), 8);
    EXPECT_EQ(s2->GetCursor(), crHSplit);
    for (TRxSplitter* s : {s1, s2}) {
      EXPECT_EQ(s->GetTopLeftLimit(), 10);
      EXPECT_EQ(s->GetBottomRightLimit(), 10);
      EXPECT_EQ(s->GetBevelOuter(), bvNone);
      EXPECT_EQ(s->GetBorderStyle(), bsSingle);
      EXPECT_EQ(s->GetColor(), clWindow);
    }

    const Integer treeHeight = form.DirectoryTreeView1->GetHeight();
    s1->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 3));
    s1->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, 43));
    PressEsc(form);
    EXPECT_EQ(form.DirectoryTreeView1->GetHeight(), treeHeight) << "Esc";
    Drag(s1, {5, 3}, {5, 3000});
    EXPECT_EQ(s1->GetTop() + s1->GetHeight(), form.Files->GetClientHeight() - 10);
    // Up, the bar's upper edge stops 10 below the top of the box's client
    // area, which holds its caption: there the tree keeps 1 pixel.
    s1->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 3));
    s1->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, -3000));
    const TRect line = s1->GetTrackLine()->GetBoundsRect();
    EXPECT_EQ((line.Top + line.Bottom) / 2, 10 + 4);
    s1->Perform(WM_LBUTTONUP, 0, At(5, -3000));
    EXPECT_EQ(form.DirectoryTreeView1->GetHeight(), 1);

    const Integer panelWidth = form.Panel1->GetWidth();
    s2->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(3, 50));
    s2->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(-97, 50));
    PressEsc(form);
    EXPECT_EQ(form.Panel1->GetWidth(), panelWidth) << "Esc";
    Drag(s2, {3, 50}, {3000, 50});
    EXPECT_EQ(s2->GetLeft() + s2->GetWidth(), form.GetClientWidth() - 10);
    Drag(s2, {3, 50}, {-3000, 50});
    EXPECT_EQ(s2->GetLeft(), 10);
  }
  LKIOModuleEnd();
}

namespace rxsplit_events {

void Mouse(QWidget* W, QEvent::Type Type, QPoint At, Qt::MouseButtons Held) {
  const QPointF local(At);
  QMouseEvent e(Type, local, W->mapToGlobal(local), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Held,
                Qt::NoModifier);
  QApplication::sendEvent(W, &e);
}

// Asks the control's widget for its tip, as resting the pointer does;
// returns the tip then shown.
QString TipShown(TControl* C) {
  QToolTip::hideText();
  QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), C->GetPeer()->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(C->GetPeer(), &e);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace rxsplit_events

// The user's mouse on the bar's widget: press, drag, release; no tips pop
// up while the bar moves, and the program's setting is back afterwards;
// pointer moves the bar no longer captures move nothing.
TEST_F(SplitFixture, MouseDragWithTipsHeldOff) {
  using rxsplit_events::Mouse;
  using rxsplit_events::TipShown;
  form.Show();
  QApplication::processEvents();
  list->SetHint("the files");
  list->SetShowHint(true);
  ASSERT_TRUE(Application->GetShowHint());
  EXPECT_EQ(TipShown(list).toStdString(), "the files");
  QWidget* w = bar->GetPeer();

  Mouse(w, QEvent::MouseButtonPress, QPoint(5, 3), Qt::LeftButton);
  ASSERT_TRUE(bar->GetDragging());
  EXPECT_FALSE(Application->GetShowHint()) << "tips off while dragging";
  EXPECT_TRUE(TipShown(list).isEmpty());
  Mouse(w, QEvent::MouseMove, QPoint(5, 53), Qt::LeftButton);
  const TRect line = bar->GetTrackLine()->GetBoundsRect();
  EXPECT_EQ((line.Top + line.Bottom) / 2, 154 + 50 + 4);
  Mouse(w, QEvent::MouseButtonRelease, QPoint(5, 53), Qt::NoButton);
  EXPECT_FALSE(bar->GetDragging());
  EXPECT_EQ(tree->GetHeight(), 204);
  EXPECT_EQ(bar->GetTop(), 204);
  EXPECT_TRUE(Application->GetShowHint()) << "the setting comes back";
  EXPECT_EQ(TipShown(list).toStdString(), "the files");

  // A program that had tips off keeps them off; Esc ends the drag too.
  Application->SetShowHint(false);
  Mouse(w, QEvent::MouseButtonPress, QPoint(5, 3), Qt::LeftButton);
  PressEsc(form);
  EXPECT_FALSE(Application->GetShowHint());
  Application->SetShowHint(true);

  // The bar lost the mouse to another control: moves do not reach the line.
  Mouse(w, QEvent::MouseButtonPress, QPoint(5, 3), Qt::LeftButton);
  const TRect held = bar->GetTrackLine()->GetBoundsRect();
  list->SetMouseCapture(true);
  bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, 80));
  EXPECT_EQ(bar->GetTrackLine()->GetBoundsRect().Top, held.Top);
  list->SetMouseCapture(false);
  PressEsc(form);
  EXPECT_EQ(tree->GetHeight(), 204);
  EXPECT_TRUE(Application->GetShowHint());
}
