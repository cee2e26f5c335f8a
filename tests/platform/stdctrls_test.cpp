// The event rules of the standard controls: which events fire for a change
// made in code and which only for the user's action.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "window_kit.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"

using namespace window_kit;

// Each row holds a case name, a body that gets a form and a counter, and the number the counter
// must hold afterwards; the bodies bump the counter in their handlers, so that number is how many
// events fired.
TEST(StdCtrls, EventsFireByTheRulesOfEachControl) {
  RunEventRows({
      {"edit: text set in code fires OnChange",
       [](TForm& f, int& n) {
         auto* e = Make<TEdit>(f);
         e->OnChange = [&](TObject*) { ++n; };
         e->SetText("12");
         e->SetText("12");  // no change, no event
       },
       1},
      {"edit: typing fires OnChange per character and sets Modified",
       [](TForm& f, int& n) {
         auto* e = Make<TEdit>(f);
         e->OnChange = [&](TObject*) { ++n; };
         // Key sends a key press with its text to the edit's widget. Each character is its own
         // change, so two keys give 2, where one SetText of "12" gives 1.
         Key(e->GetWidget(), Qt::Key_4, Qt::NoModifier, "4");
         Key(e->GetWidget(), Qt::Key_2, Qt::NoModifier, "2");
         EXPECT_EQ(e->GetText(), "42");
         EXPECT_TRUE(e->GetModified());
       },
       2},
      {"check box: Checked set in code fires OnClick on a real change only",
       [](TForm& f, int& n) {
         auto* c = Make<TCheckBox>(f);
         c->OnClick = [&](TObject*) { ++n; };
         c->SetChecked(true);
         // The second SetChecked(true) repeats the state and must not fire, so only the first and
         // third calls count, giving 2.
         c->SetChecked(true);
         c->SetChecked(false);
       },
       2},
      {"check box: the user's click fires OnClick and flips Checked",
       [](TForm& f, int& n) {
         auto* c = Make<TCheckBox>(f);
         c->OnClick = [&](TObject*) { ++n; };
         // Clicking the underlying button goes through the widget's own click path, the user's
         // route, not through SetChecked.
         static_cast<QAbstractButton*>(c->GetWidget())->click();
         EXPECT_TRUE(c->GetChecked());
       },
       1},
      {"check box: grayed needs AllowGrayed",
       [](TForm& f, int& n) {
         auto* c = Make<TCheckBox>(f);
         c->OnClick = [&](TObject*) { ++n; };
         // Without AllowGrayed the grayed state is refused and the box stays unchecked. Only one
         // of the two SetState(cbGrayed) calls may fire OnClick to give the row's 1.
         c->SetState(cbGrayed);
         EXPECT_EQ(c->GetState(), cbUnchecked);
         c->SetAllowGrayed(true);
         c->SetState(cbGrayed);
         EXPECT_EQ(c->GetState(), cbGrayed);
       },
       1},
      {"radio buttons: checking one in code fires its OnClick and unchecks the sibling silently",
       [](TForm& f, int& n) {
         auto* a = Make<TRadioButton>(f);
         auto* b = Make<TRadioButton>(f);
         // The handlers add 1 and 10 so the total shows which fired. A total of 11 means each
         // button's OnClick ran once, while the silent unchecking of a and the later
         // SetChecked(false) added nothing.
         a->OnClick = [&](TObject*) { n += 1; };
         b->OnClick = [&](TObject*) { n += 10; };
         a->SetChecked(true);
         b->SetChecked(true);
         EXPECT_FALSE(a->GetChecked());
         a->SetChecked(false);  // already unchecked
       },
       11},
      {"radio buttons in different parents do not exclude each other",
       [](TForm& f, int& n) {
         auto* a = Make<TRadioButton>(f);
         auto* box = Make<TGroupBox>(f);
         // b's parent is the group box, not the form. n is set to the number of checked buttons,
         // which is 2 only if neither unchecks the other.
         auto* b = new TRadioButton;
         b->SetParent(box);
         a->SetChecked(true);
         b->SetChecked(true);
         n = a->GetChecked() + b->GetChecked();
       },
       2},
      {"button: Click in code and the user's click both fire OnClick",
       [](TForm& f, int& n) {
         auto* b = Make<TButton>(f);
         b->OnClick = [&](TObject*) { ++n; };
         b->Click();
         // One click comes from code and one from a mouse click at (5, 5) inside the widget, for
         // 2.
         Click(b->GetWidget(), QPoint(5, 5));
       },
       2},
      {"button: a button on no form fires OnClick too",
       [](TForm&, int& n) {
         TButton b;
         // A modal result on a button outside any form must not stop Click from running OnClick.
         b.SetModalResult(mrOk);
         b.OnClick = [&](TObject*) { ++n; };
         b.Click();
       },
       1},
      {"panel: the user's click fires OnClick, a press released outside does not",
       [](TForm& f, int& n) {
         auto* p = Make<TPanel>(f);
         p->SetBounds(0, 0, 40, 21);
         p->OnClick = [&](TObject*) { ++n; };
         Click(p->GetWidget(), QPoint(5, 5));
         // The press is inside, but the release at x 80 is outside the 40-pixel-wide panel, so no
         // click results. Only the earlier Click counts.
         Mouse(p->GetWidget(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
         Mouse(p->GetWidget(), QEvent::MouseButtonRelease, QPoint(80, 5), Qt::LeftButton);
       },
       1},
      {"button: a disabled button ignores the user",
       [](TForm& f, int& n) {
         auto* b = Make<TButton>(f);
         b->OnClick = [&](TObject*) { ++n; };
         b->SetEnabled(false);
         // The mouse click reaches the disabled widget, but OnClick must not run, so the row
         // expects 0.
         Click(b->GetWidget(), QPoint(5, 5));
       },
       0},
  });
}

TEST(StdCtrls, EditLimitsAndSelection) {
  TEdit e;
  e.SetMaxLength(3);
  // MaxLength 3 is set before the text, so the widget cuts "12345" to "123", and GetText reads
  // what the widget holds.
  e.SetText("12345");
  EXPECT_EQ(e.GetText(), "123") << "the text follows what the widget holds";
  e.SetSelStart(1);
  // The selection starts at index 1 and takes 2 characters, which is "23" of "123".
  e.SetSelLength(2);
  EXPECT_EQ(e.GetSelText(), "23");
  e.SetReadOnly(true);
  // The read-only edit drops the typed key, so the text stays "123".
  Key(e.GetWidget(), Qt::Key_9, Qt::NoModifier, "9");
  EXPECT_EQ(e.GetText(), "123");
}

TEST(StdCtrls, LabelSizesToItsTextAndTakesNoFocus) {
  TForm form;
  auto* label = new TLabel;
  label->SetParent(&form);
  // The label resizes to each caption, so the width after the long caption must exceed the width
  // after "A".
  label->SetCaption("A longer caption");
  const Integer wide = label->GetWidth();
  label->SetCaption("A");
  EXPECT_GT(wide, label->GetWidth());
  EXPECT_GT(label->GetHeight(), 0);
  // The cast gives null because TLabel is a TControl that does not derive from TWinControl.
  EXPECT_EQ(dynamic_cast<TWinControl*>(static_cast<TControl*>(label)), nullptr);
  // Once AutoSize is off, a later caption change keeps the hand-set width of 200.
  label->SetAutoSize(false);
  label->SetBounds(0, 0, 200, 40);
  label->SetCaption("A longer caption");
  EXPECT_EQ(label->GetWidth(), 200);
}

// A group box's inside is its own colour all over, so the controls placed on
// it (which fill with that colour) show no patches; its frame is etched from
// the middle of the caption line down, broken where the caption sits.
TEST(StdCtrls, GroupBoxInsideMatchesTheControlsOnIt) {
  // The parent is a bare TWinControl placed in a plain QWidget window. That window is shown and
  // its events processed so the box can be grabbed as painted.
  TWinControl form;
  form.SetBounds(0, 0, 240, 120);
  QWidget window;
  form.SetParentWindow(&window);
  auto* box = new TGroupBox;
  box->SetParent(&form);
  box->SetBounds(10, 10, 220, 100);
  box->SetCaption("Settings");
  auto* check = new TCheckBox;
  check->SetParent(box);
  check->SetBounds(10, 30, 150, 17);
  check->SetCaption("Use Auto WB");
  window.resize(240, 120);
  window.show();
  QApplication::processEvents();

  // The grab renders the box's peer, so the coordinates below are in the box's own space.
  const QImage shot = box->GetPeer()->grab().toImage();
  // (200, 60) lies inside the box, right of the check box, which ends at 10 + 150 = 160. It
  // samples the box's fill.
  const QColor face = shot.pixelColor(200, 60);
  EXPECT_EQ(face, QColor(240, 240, 240)) << "the inside is the face colour, untinted";
  // (158, 38) lies inside the check box (x 10 to 160, y 30 to 47), near its right end where only
  // its fill shows.
  EXPECT_EQ(shot.pixelColor(10 + 148, 30 + 8), face) << "the check box's own fill, right of its text";
  EXPECT_EQ(shot.pixelColor(100, 95), face);
  // The top frame line sits at half the font height, which is the middle of the caption line.
  const int top = QFontMetrics(box->GetWidget()->font()).height() / 2;
  EXPECT_EQ(shot.pixelColor(200, top), QColor(160, 160, 160)) << "the frame's top edge, right of the caption";
  EXPECT_EQ(shot.pixelColor(200, top + 1), QColor(255, 255, 255)) << "etched: its highlight below";
  EXPECT_EQ(shot.pixelColor(0, 60), QColor(160, 160, 160)) << "the left edge";
  EXPECT_EQ(shot.pixelColor(7, top), QColor(160, 160, 160));
  // x 12 falls where the caption is drawn, so the frame colour is absent there, while x 7 lies
  // left of the caption.
  EXPECT_NE(shot.pixelColor(12, top), QColor(160, 160, 160)) << "the caption breaks the top edge";
}

TEST(StdCtrls, EditSettingsReachTheWidget) {
  TEdit e;
  // The edit's widget is a QLineEdit; the cast lets each setting be checked on the widget itself.
  auto* q = static_cast<QLineEdit*>(e.GetWidget());
  const std::pair<TAlignment, Qt::Alignment> aligns[] = {
      {taRightJustify, Qt::AlignRight}, {taCenter, Qt::AlignHCenter}, {taLeftJustify, Qt::AlignLeft}};
  for (const auto& [value, shown] : aligns) {
    e.SetAlignment(value);
    // Only the horizontal bits are compared, because the widget's alignment may carry vertical
    // bits too.
    EXPECT_EQ(q->alignment() & Qt::AlignHorizontal_Mask, shown) << value;
    EXPECT_EQ(e.GetAlignment(), value);
  }
  // Margins below zero are none; each side keeps its own.
  e.SetTextMargins(-3, 5);
  // The two values are the left and right margins: (-3, 5) becomes left 0 and right 5, and then
  // (4, -1) becomes left 4 and right 0.
  EXPECT_EQ(q->textMargins(), QMargins(0, 0, 5, 0));
  e.SetTextMargins(4, -1);
  EXPECT_EQ(q->textMargins(), QMargins(4, 0, 0, 0));
  e.SetPasswordChar('*');
  EXPECT_EQ(q->echoMode(), QLineEdit::Password);
  // A null character turns password echo off again.
  e.SetPasswordChar('\0');
  EXPECT_EQ(q->echoMode(), QLineEdit::Normal);
  e.SetBorderStyle(bsNone);
  EXPECT_FALSE(q->hasFrame());
  e.SetBorderStyle(bsSingle);
  EXPECT_TRUE(q->hasFrame());
  e.SetReadOnly(true);
  EXPECT_TRUE(e.GetReadOnly());
  e.SetReadOnly(false);
  EXPECT_FALSE(e.GetReadOnly());

  // No limit (0, or below it) lets the widget's longest text in.
  for (const Integer none : {Integer{0}, Integer{-5}}) {
    e.SetMaxLength(3);
    e.SetMaxLength(none);
    EXPECT_EQ(e.GetMaxLength(), 0) << none;
    // Having no limit maps to the widget's 32767, so all five characters fit.
    EXPECT_EQ(q->maxLength(), 32767) << none;
    e.SetText("12345");
    EXPECT_EQ(e.GetText(), "12345") << none;
  }
  // A start or length below zero is none.
  e.SetSelStart(-2);
  EXPECT_EQ(e.GetSelStart(), 0);
  e.SetSelLength(-1);
  EXPECT_EQ(e.GetSelLength(), 0);
  e.SetSelStart(2);
  e.SetSelLength(2);
  // The text is "12345" after the loop, so start 2 with length 2 gives "34".
  EXPECT_EQ(e.GetSelText(), "34");
}

TEST(StdCtrls, LabelShowsItsCaptionAlignedAndCutToItsWidth) {
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  auto* label = Make<TLabel>(form);
  // The label's peer holds a QLabel child that shows the text; alignment and text are read from
  // it.
  auto* q = label->GetPeer()->findChild<QLabel*>();
  ASSERT_NE(q, nullptr);
  const std::pair<TAlignment, Qt::Alignment> aligns[] = {
      {taRightJustify, Qt::AlignRight}, {taCenter, Qt::AlignHCenter}, {taLeftJustify, Qt::AlignLeft}};
  for (const auto& [value, shown] : aligns) {
    label->SetAlignment(value);
    EXPECT_EQ(q->alignment() & Qt::AlignHorizontal_Mask, shown) << value;
  }
  const std::string caption = "A caption far too long for a narrow label";
  label->SetCaption(caption);
  label->SetEllipsis(true);
  // The ellipsis has no effect while AutoSize keeps the label as wide as its text.
  EXPECT_EQ(q->text().toStdString(), caption) << "a label sized to its text is not cut";
  label->SetAutoSize(false);
  // With AutoSize off, the QLabel fills the 60 x 20 bounds, and the caption is cut to fit 60
  // pixels, ending in the ellipsis character U+2026.
  label->SetBounds(0, 0, 60, 20);
  EXPECT_EQ(q->geometry(), QRect(0, 0, 60, 20)) << "the text fills the label";
  const QString cut = q->text();
  EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
  EXPECT_LE(q->fontMetrics().horizontalAdvance(cut), 60);
  label->SetBounds(0, 0, 200, 20);
  EXPECT_GT(q->text().size(), cut.size()) << "a wider label shows more";
  label->SetEllipsis(false);
  EXPECT_EQ(q->text().toStdString(), caption);
  // Wrapped and sized: the width stays, the height takes the lines.
  label->SetBounds(0, 0, 60, 20);
  label->SetWordWrap(true);
  // Word wrap with AutoSize keeps the 60-pixel width and lets the height grow past two lines for
  // this caption.
  label->SetAutoSize(true);
  EXPECT_EQ(label->GetWidth(), 60);
  EXPECT_GT(label->GetHeight(), 2 * q->fontMetrics().height());
}

TEST(StdCtrls, PanelFrameAndInsideFollowItsBevels) {
  // Rows: outer, inner, width, border; the frame drawn and the inset of a
  // child aligned to the client area.
  struct TRow {
    TPanelBevel Outer, Inner;
    Integer BevelWidth, BorderWidth;
    QFrame::Shape Shape;
    QFrame::Shadow Shadow;
    Integer LineWidth, Inset;
  };
  // Inset is the border width plus the bevel width for each bevel that is not none. For
  // raised/lowered at width 2 with border 1, that is 2 + 2 + 1 = 5. bvSpace insets like a bevel
  // but draws no frame. In the last row, width 0 and border -4 come out as 1 and 0.
  const TRow rows[] = {
      {bvRaised, bvNone, 1, 0, QFrame::Panel, QFrame::Raised, 1, 1},
      {bvLowered, bvNone, 2, 0, QFrame::Panel, QFrame::Sunken, 2, 2},
      {bvNone, bvNone, 1, 3, QFrame::NoFrame, QFrame::Raised, 1, 3},
      {bvNone, bvLowered, 1, 0, QFrame::Panel, QFrame::Sunken, 1, 1},
      {bvSpace, bvNone, 1, 0, QFrame::NoFrame, QFrame::Raised, 1, 1},
      {bvRaised, bvLowered, 2, 1, QFrame::Panel, QFrame::Raised, 2, 5},
      {bvRaised, bvNone, 0, -4, QFrame::Panel, QFrame::Raised, 1, 1},
  };
  for (const TRow& r : rows) {
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    auto* panel = Make<TPanel>(form);
    panel->SetBounds(0, 0, 100, 50);
    auto* child = new TPanel;
    child->SetParent(panel);
    child->SetAlign(alClient);
    panel->SetBevelOuter(r.Outer);
    panel->SetBevelInner(r.Inner);
    panel->SetBevelWidth(r.BevelWidth);
    panel->SetBorderWidth(r.BorderWidth);
    // The panel's widget is a QLabel, whose QFrame shape, shadow and line width show the frame as
    // drawn.
    auto* q = static_cast<QLabel*>(panel->GetWidget());
    const std::string name = std::to_string(r.Outer) + "/" + std::to_string(r.Inner) + " width " +
                             std::to_string(r.BevelWidth) + " border " + std::to_string(r.BorderWidth);
    EXPECT_EQ(q->frameShape(), r.Shape) << name;
    // The shadow is checked only when a frame is drawn.
    if (r.Shape != QFrame::NoFrame) EXPECT_EQ(q->frameShadow(), r.Shadow) << name;
    EXPECT_EQ(q->lineWidth(), r.LineWidth) << name;
    // The client-aligned child fills the 100 x 50 panel less Inset on every side.
    EXPECT_EQ(child->GetBoundsRect(), (TRect{r.Inset, r.Inset, 100 - r.Inset, 50 - r.Inset})) << name;
  }
}
