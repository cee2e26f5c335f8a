// The event rules of the common controls: changes in code fire OnChange on
// track bars only; combo boxes, list boxes, page controls and up-downs
// speak only for the user.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QProgressBar>
#include <QTabBar>
#include <functional>
#include <string>
#include <vector>

#include "window_kit.h"
#include "platform/comctrls.h"
#include "platform/forms.h"

using namespace window_kit;

// Each row pairs a description, a body that hooks handlers that bump n, and the count n should
// reach. In the combo-box row OnChange adds 10 and OnClick adds 1, so the expected 11 shows each
// fired exactly once.
TEST(ComCtrls, EventsFireByTheRulesOfEachControl) {
  RunEventRows({
      {"track bar: a position set in code fires OnChange once, after clamping",
       [](TForm& f, int& n) {
         auto* t = Make<TTrackBar>(f);
         t->SetMax(180);
         t->OnChange = [&](TObject*) { ++n; };
         // 500 is above the Max of 180, so the position is clamped to 180 first and OnChange then
         // fires once for the clamped value.
         t->SetPosition(500);
         EXPECT_EQ(t->GetPosition(), 180);
         // Setting the position it already holds is no change, so OnChange stays at one call and
         // the row expects 1.
         t->SetPosition(180);
       },
       1},
      {"track bar: lowering Max below the position moves it and tells",
       [](TForm& f, int& n) {
         auto* t = Make<TTrackBar>(f);
         // The handler is hooked only after this, so the move to 8 is not counted; only the move
         // caused by SetMax(5) below reaches n.
         t->SetPosition(8);
         t->OnChange = [&](TObject*) { ++n; };
         t->SetMax(5);
         EXPECT_EQ(t->GetPosition(), 5);
       },
       1},
      {"combo box: ItemIndex and Text set in code are silent",
       [](TForm& f, int& n) {
         auto* c = Make<TComboBox>(f);
         c->SetStyle(csDropDownList);
         // Three items at indexes 0 to 2, so index 1 is "50%" and "100%" is index 2.
         c->GetItems()->SetCommaText("25%,50%,100%");
         c->OnChange = [&](TObject*) { ++n; };
         c->OnClick = [&](TObject*) { ++n; };
         c->SetItemIndex(1);
         EXPECT_EQ(c->GetText(), "50%");
         // A text equal to an item's text selects that item, which is why GetItemIndex reads 2
         // afterwards.
         c->SetText("100%");
         EXPECT_EQ(c->GetItemIndex(), 2);
         // Deleting an item is also done in code, so it too must leave n at 0.
         c->GetItems()->Delete(0);
       },
       0},
      {"combo box: the user's choice fires OnClick and OnChange",
       [](TForm& f, int& n) {
         auto* c = Make<TComboBox>(f);
         c->SetStyle(csDropDownList);
         c->GetItems()->SetCommaText("a,b");
         // The two handlers add different amounts so one total of 11 tells which fired and how
         // often.
         c->OnChange = [&](TObject*) { n += 10; };
         c->OnClick = [&](TObject*) { n += 1; };
         auto* q = static_cast<QComboBox*>(c->GetWidget());
         q->setCurrentIndex(1);
         // Emitting activated by hand plays the user's pick after setCurrentIndex has moved the
         // selection on the Qt side.
         emit q->activated(1);
         EXPECT_EQ(c->GetText(), "b");
       },
       11},
      {"list box: ItemIndex in code is silent, the user's selection clicks",
       [](TForm& f, int& n) {
         auto* l = Make<TListBox>(f);
         l->GetItems()->SetCommaText("x,y,z");
         l->OnClick = [&](TObject*) { ++n; };
         l->SetItemIndex(2);
         EXPECT_EQ(l->GetItemIndex(), 2);
         // With OnClick counting, SetItemIndex(2) above added nothing, so the row's count of 1
         // comes from this Qt-side row change alone.
         static_cast<QListWidget*>(l->GetWidget())->setCurrentRow(0);  // as a click does
         EXPECT_EQ(l->GetItemIndex(), 0);
       },
       1},
      {"check list box: Checked in code is silent, the user's toggle is not",
       [](TForm& f, int& n) {
         auto* l = Make<TCheckListBox>(f);
         l->GetItems()->Add("sharpen");
         l->OnClickCheck = [&](TObject*) { ++n; };
         l->SetChecked(0, true);
         EXPECT_TRUE(l->GetChecked(0));
         // SetChecked at the top of this row was silent; this Qt-side change of the check state is
         // the one OnClickCheck call the row expects.
         static_cast<QListWidget*>(l->GetWidget())->item(0)->setCheckState(Qt::Unchecked);
         EXPECT_FALSE(l->GetChecked(0));
       },
       1},
  });
}

namespace {

/// A page control of 289 x 193 on Form.
TPageControl* MakePages(TForm& Form) {
  // The form is made larger than the 289 x 193 page control so the control fits inside it.
  Form.SetBounds(0, 0, 400, 300);
  auto* pages = Make<TPageControl>(Form);
  pages->SetBounds(0, 0, 289, 193);
  return pages;
}

/// Sheets with these captions, added to Pages in order.
std::vector<TTabSheet*> AddSheets(TPageControl* Pages, std::initializer_list<const char*> Captions) {
  std::vector<TTabSheet*> sheets;
  for (const char* caption : Captions) {
    auto* s = new TTabSheet;
    s->SetCaption(caption);
    // Each sheet joins Pages in the order of Captions, so the returned vector's index matches the
    // sheet's page index.
    s->SetPageControl(Pages);
    sheets.push_back(s);
  }
  return sheets;
}

}  // namespace

TEST(ComCtrls, PageControlIsSilentInCodeAndLetsOnChangingVetoTheUser) {
  TForm form;
  auto* pages = MakePages(form);
  const std::vector<TTabSheet*> sheets = AddSheets(pages, {"JPEG", "TIFF", "GIF"});
  EXPECT_EQ(pages->GetActivePage(), sheets[0]) << "the first sheet shows";
  // Sheets added behind the active one stay hidden (they used to show on
  // top of it, the last one added winning).
  EXPECT_FALSE(sheets[1]->GetVisible());
  EXPECT_FALSE(sheets[2]->GetVisible());
  // TRect here is left, top, right, bottom: the sheet is inset 4 on the left, right and bottom,
  // 289 - 4 = 285 and 193 - 4 = 189, and starts at 24 below the tabs.
  EXPECT_EQ(sheets[0]->GetBoundsRect(), (TRect{4, 24, 285, 189})) << "sheets fill the area below the tabs";
  std::vector<std::string> log;
  bool allow = true;
  // The handler logs and copies the local allow into Allow, so flipping allow later turns the same
  // handler into a veto.
  pages->OnChanging = [&](TObject*, bool& Allow) {
    log.push_back("changing");
    Allow = allow;
  };
  pages->OnChange = [&](TObject*) { log.push_back("change " + std::to_string(pages->GetActivePageIndex())); };

  pages->SetActivePageIndex(2);
  EXPECT_TRUE(log.empty()) << "set in code: no events";
  EXPECT_TRUE(sheets[2]->GetVisible());
  EXPECT_FALSE(sheets[0]->GetVisible());

  auto* bar = pages->GetWidget()->findChild<QTabBar*>();
  // A left press at the middle of tab 1 is the user's choice, so unlike the code call above it
  // must run OnChanging and then OnChange.
  Mouse(bar, QEvent::MouseButtonPress, bar->tabRect(1).center());
  // OnChanging runs before the switch and OnChange after it, when GetActivePageIndex already reads
  // the new index 1.
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "change 1"}));
  allow = false;
  // With allow false the press logs "changing" only, so the log grows from 2 to 3 entries and no
  // "change" line is added.
  Mouse(bar, QEvent::MouseButtonPress, bar->tabRect(0).center());
  EXPECT_EQ(pages->GetActivePageIndex(), 1) << "vetoed";
  EXPECT_EQ(log.size(), 3u);

  // A sheet without a tab cannot be shown; hiding the active one moves on.
  sheets[0]->SetTabVisible(false);
  // sheets[0] has no tab now, so asking for it leaves the active index at 1.
  pages->SetActivePage(sheets[0]);
  EXPECT_EQ(pages->GetActivePageIndex(), 1);
  // Hiding the active sheet's tab moves on to a sheet that still has one; sheets[0] has none, so
  // sheets[2] becomes active.
  sheets[1]->SetTabVisible(false);
  EXPECT_FALSE(sheets[1]->GetVisible()) << "a sheet that loses its tab is hidden";
  EXPECT_EQ(pages->GetActivePage(), sheets[2]);
  // Freeing a sheet takes it out of its page control: 3 sheets become 2, and neither of the two
  // left has a tab, so no page is active.
  delete sheets[2];
  EXPECT_EQ(pages->GetPageCount(), 2);
  EXPECT_EQ(pages->GetActivePage(), nullptr) << "no sheet with a tab is left";
}

TEST(ComCtrls, UpDownStepsItsEditWithoutThousandsSeparators) {
  TForm form;
  auto* edit = Make<TEdit>(form);
  edit->SetBounds(10, 10, 80, 21);
  auto* ud = Make<TUpDown>(form);
  // The Max is raised so that the position 1000 set below is not clamped.
  ud->SetMax(32767);
  int changes = 0, clicks = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  ud->OnClick = [&](TObject*, TUDBtnType) { ++clicks; };
  // Associating moves the up-down to the edit's right end and narrows the edit, so the two
  // together still span the edit's original 80.
  ud->SetAssociate(edit);
  EXPECT_EQ(ud->GetLeft(), edit->GetLeft() + edit->GetWidth()) << "placed at the edit's right end";
  EXPECT_EQ(edit->GetWidth() + ud->GetWidth(), 80);
  // Associating writes the current position 0 into the edit.
  EXPECT_EQ(edit->GetText(), "0");

  ud->SetPosition(1000);
  EXPECT_EQ(edit->GetText(), "1000");
  EXPECT_EQ(clicks, 0) << "a position set in code is no click";
  // The edit's OnChange was hooked before SetAssociate, so the "0" written by associating and the
  // "1000" written here make the two changes; "1000" also shows no thousands separator.
  EXPECT_EQ(changes, 2) << "but the edit's text changed twice";

  // ButtonClick starts from the number in the edit, not from the stored position 1000, so 41
  // stepped by one gives 42.
  edit->SetText("41");  // typed by the user
  ud->ButtonClick(btNext);
  EXPECT_EQ(ud->GetPosition(), 42);
  EXPECT_EQ(edit->GetText(), "42");
  EXPECT_EQ(clicks, 1);

  ud->SetWrap(true);
  // Starting at Max with wrap on, the next step goes past the top and lands on the bottom, 0.
  ud->SetPosition(32767);
  ud->ButtonClick(btNext);
  EXPECT_EQ(ud->GetPosition(), 0);
  ud->SetWrap(false);
  // Without wrap a step down from the bottom 0 stays at 0.
  ud->ButtonClick(btPrev);
  EXPECT_EQ(ud->GetPosition(), 0) << "clamped without wrap";
}

TEST(ComCtrls, ProgressBarClampsItsPosition) {
  TProgressBar bar;
  // 150 reads back as 100 and -5 as 0, so a new bar holds positions within 0 to 100.
  bar.SetPosition(150);
  EXPECT_EQ(bar.GetPosition(), 100);
  bar.SetPosition(-5);
  EXPECT_EQ(bar.GetPosition(), 0);
  // From 0 one StepIt reaches 10, so each step here adds 10.
  bar.StepIt();
  EXPECT_EQ(bar.GetPosition(), 10);
  // Lowering Max below the position 10 pulls the position down to the new Max 5.
  bar.SetMax(5);
  EXPECT_EQ(bar.GetPosition(), 5);
}

namespace {

/// Texts the Qt widget shows, row by row.
std::vector<std::string> ShownItems(QWidget* W) {
  // The texts are read from the Qt widget rather than from TStrings, so the tests check what is
  // actually shown; a widget that is neither combo box nor list widget gives an empty list.
  std::vector<std::string> out;
  if (auto* c = qobject_cast<QComboBox*>(W))
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
  if (auto* l = qobject_cast<QListWidget*>(W))
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
  return out;
}

}  // namespace

TEST(ComCtrls, ItemsOfCombosAndListsKeepTextsObjectsAndBounds) {
  // Each kind says how to build the control and how to reach its TStrings, so one loop runs the
  // same checks on all three controls.
  struct TKind {
    const char* Name;
    std::function<TWinControl*(TForm&)> Make;
    std::function<TStrings*(TWinControl*)> Items;
    bool Checkable;
  };
  const std::vector<TKind> kinds = {
      {"combo box", [](TForm& f) -> TWinControl* { return Make<TComboBox>(f); },
       [](TWinControl* c) { return static_cast<TComboBox*>(c)->GetItems(); }, false},
      {"list box", [](TForm& f) -> TWinControl* { return Make<TListBox>(f); },
       [](TWinControl* c) { return static_cast<TListBox*>(c)->GetItems(); }, false},
      {"check list box", [](TForm& f) -> TWinControl* { return Make<TCheckListBox>(f); },
       [](TWinControl* c) { return static_cast<TListBox*>(c)->GetItems(); }, true},
  };
  // Only the addresses of these objects are compared; none of them is used otherwise.
  TObject o1, o2, o3;
  for (const TKind& k : kinds) {
    SCOPED_TRACE(k.Name);
    TForm form;
    TWinControl* c = k.Make(form);
    QWidget* w = static_cast<TWidgetControl*>(c)->GetWidget();
    TStrings* items = k.Items(c);
    items->AddObject("a", &o1);
    items->AddObject("b", &o2);
    items->AddObject("c", &o3);
    // Trace: after the three adds the list is a, b, c; Insert(0) makes it z, a, b, c; Insert(4) at
    // the count appends "end"; Put(1) then changes a's text to "A" while o1 stays with it.
    items->Insert(0, "z");
    items->Insert(4, "end");
    items->Put(1, "A");
    EXPECT_EQ(ShownItems(w), (std::vector<std::string>{"z", "A", "b", "c", "end"}));
    EXPECT_EQ(items->Get(1), "A");
    EXPECT_EQ(items->GetObject(0), nullptr);
    EXPECT_EQ(items->GetObject(1), &o1) << "a new text keeps the object";
    EXPECT_EQ(items->GetObject(3), &o3);
    items->PutObject(4, &o2);
    EXPECT_EQ(items->GetObject(4), &o2);
    // Deleting index 2 removes "b" with its object o2; "c" and "end" move up one, taking o3 and
    // the o2 put on "end" with them.
    items->Delete(2);
    EXPECT_EQ(ShownItems(w), (std::vector<std::string>{"z", "A", "c", "end"}));
    EXPECT_EQ(items->GetObject(2), &o3) << "objects move up with their texts";
    EXPECT_EQ(items->GetObject(3), &o2);
    // Only the list-widget kinds are checked here: each row of the check list box must carry a
    // check state, and the plain list box's rows none.
    if (auto* l = qobject_cast<QListWidget*>(w))
      for (int i = 0; i < l->count(); ++i)
        EXPECT_EQ(l->item(i)->data(Qt::CheckStateRole).isValid(), k.Checkable) << "a check box on row " << i;

    // Every index outside the list is refused, and the list stays as it was.
    const Integer n = items->GetCount();
    for (const Integer bad : {Integer{-1}, n}) {
      EXPECT_THROW(items->Get(bad), EListError) << bad;
      EXPECT_THROW(items->GetObject(bad), EListError) << bad;
      EXPECT_THROW(items->PutObject(bad, &o1), EListError) << bad;
      EXPECT_THROW(items->Put(bad, "x"), EListError) << bad;
      EXPECT_THROW(items->Delete(bad), EListError) << bad;
    }
    // Insert also takes the index equal to the count, as an append, so its first bad indexes are
    // -1 and n + 1.
    EXPECT_THROW(items->Insert(-1, "x"), EListError);
    EXPECT_THROW(items->Insert(n + 1, "x"), EListError);
    EXPECT_EQ(ShownItems(w), (std::vector<std::string>{"z", "A", "c", "end"}));

    // Clear must empty both the TStrings and the Qt widget.
    items->Clear();
    EXPECT_EQ(items->GetCount(), 0);
    EXPECT_TRUE(ShownItems(w).empty());
  }
}

TEST(ComCtrls, ItemIndexOutsideTheListSelectsNothing) {
  // Rows: the index asked for, the index that results, the combo's text.
  struct TRow {
    Integer Asked, Got;
    const char* Text;
  };
  // With three items, 3 and 7 are out of range and give index -1 and an empty text, like -1
  // itself; the in-range rows keep the index asked for.
  const TRow rows[] = {{0, 0, "x"}, {2, 2, "z"}, {-1, -1, ""}, {3, -1, ""}, {1, 1, "y"}, {7, -1, ""}};
  TForm form;
  auto* combo = Make<TComboBox>(form);
  combo->SetStyle(csDropDownList);
  combo->GetItems()->SetCommaText("x,y,z");
  auto* list = Make<TListBox>(form);
  list->SetMultiSelect(true);
  list->GetItems()->SetCommaText("x,y,z");
  for (const TRow& r : rows) {
    // Every row starts from item 1 selected, so an out-of-range row shows the selection being
    // cleared rather than simply left unset.
    combo->SetItemIndex(1);
    combo->SetItemIndex(r.Asked);
    EXPECT_EQ(combo->GetItemIndex(), r.Got) << r.Asked;
    EXPECT_EQ(combo->GetText(), r.Text) << r.Asked;
    list->SetItemIndex(1);
    // In the multi-select list item 2 is selected on top of item 1, so a selection count of 0
    // proves every selected row was cleared.
    list->SetSelected(2, true);
    list->SetItemIndex(r.Asked);
    EXPECT_EQ(list->GetItemIndex(), r.Got) << r.Asked;
    if (r.Got >= 0)
      EXPECT_TRUE(list->GetSelected(r.Got)) << r.Asked;
    else
      EXPECT_EQ(list->GetSelCount(), 0) << r.Asked << ": nothing stays selected";
  }
  EXPECT_TRUE(list->GetMultiSelect());
  EXPECT_FALSE(static_cast<QComboBox*>(combo->GetWidget())->isEditable()) << "a drop-down list takes no typing";
  // In a drop-down list a text that names no item selects nothing and leaves the text empty.
  combo->SetText("nope");
  EXPECT_EQ(combo->GetItemIndex(), -1);
  EXPECT_EQ(combo->GetText(), "") << "a drop-down list shows only its items";
  // Switching to csDropDown makes the Qt combo editable, and a free text is then kept and shown.
  combo->SetStyle(csDropDown);
  EXPECT_TRUE(static_cast<QComboBox*>(combo->GetWidget())->isEditable());
  combo->SetText("nope");
  EXPECT_EQ(combo->GetText(), "nope");
  EXPECT_EQ(static_cast<QComboBox*>(combo->GetWidget())->currentText().toStdString(), "nope") << "shown in its edit";
  auto* checks = Make<TCheckListBox>(form);
  checks->GetItems()->SetCommaText("a,b");
  // The list has three items, so 3 is the first bad index; the check list box below has two, so
  // its first is 2.
  for (const Integer bad : {Integer{-1}, Integer{3}}) {
    EXPECT_THROW(list->GetSelected(bad), EListError) << bad;
    EXPECT_THROW(list->SetSelected(bad, true), EListError) << bad;
  }
  for (const Integer bad : {Integer{-1}, Integer{2}}) {
    EXPECT_THROW(checks->GetChecked(bad), EListError) << bad;
    EXPECT_THROW(checks->SetChecked(bad, true), EListError) << bad;
  }
  list->SetSelected(0, true);
  EXPECT_TRUE(list->GetSelected(0));
  list->SetSelected(0, false);
  EXPECT_FALSE(list->GetSelected(0));
  checks->SetChecked(1, true);
  EXPECT_FALSE(checks->GetChecked(0));
  EXPECT_TRUE(checks->GetChecked(1));
}

TEST(ComCtrls, PageControlTabsFollowItsSheetsAndOnlyAnotherTabIsTheUsersChoice) {
  TForm form;
  auto* pages = MakePages(form);
  const std::vector<TTabSheet*> sheets = AddSheets(pages, {"JPEG", "TIFF", "GIF", "PNG"});
  auto* bar = pages->GetWidget()->findChild<QTabBar*>();
  // The lambda writes each tab's text followed by a space, with "-" before a hidden tab and "*"
  // after the bar's current one.
  auto tabs = [&] {
    std::string out;
    for (int i = 0; i < bar->count(); ++i)
      out += (bar->isTabVisible(i) ? "" : "-") + bar->tabText(i).toStdString() + (i == bar->currentIndex() ? "*" : "") + " ";
    return out;
  };
  EXPECT_EQ(tabs(), "JPEG* TIFF GIF PNG ");
  EXPECT_TRUE(sheets[0]->GetVisible());
  // The tab bar takes the full width at the top, and the page frame fills the rest of the 193
  // height below it.
  EXPECT_EQ(bar->geometry(), QRect(0, 0, 289, TPageControl::TabHeight));
  EXPECT_EQ(pages->GetWidget()->findChild<QFrame*>("pageFrame")->geometry(),
            QRect(0, TPageControl::TabHeight, 289, 193 - TPageControl::TabHeight));

  // Index in code: out of range shows no sheet.
  const std::pair<Integer, Integer> indexRows[] = {{2, 2}, {0, 0}, {4, -1}, {3, 3}, {-1, -1}, {1, 1}};
  for (const auto& [asked, got] : indexRows) {
    pages->SetActivePageIndex(asked);
    EXPECT_EQ(pages->GetActivePageIndex(), got) << asked;
    for (Integer i = 0; i < 4; ++i) EXPECT_EQ(sheets[i]->GetVisible(), i == got) << asked << " sheet " << i;
    // The bar's current tab is checked only when a sheet is active.
    if (got >= 0) EXPECT_EQ(bar->currentIndex(), got) << asked;
  }
  EXPECT_EQ(tabs(), "JPEG TIFF* GIF PNG ");
  for (const Integer bad : {Integer{-1}, Integer{4}}) EXPECT_THROW(pages->GetPage(bad), EListError) << bad;
  EXPECT_EQ(pages->GetPage(3), sheets[3]);

  // A sheet put into its own page control again stays where it is; a
  // renamed sheet renames its tab.
  sheets[0]->SetPageControl(pages);
  EXPECT_EQ(sheets[0]->GetPageIndex(), 0);
  sheets[2]->SetCaption("GIF89a");
  EXPECT_EQ(tabs(), "JPEG TIFF* GIF89a PNG ");

  std::vector<std::string> log;
  pages->OnChanging = [&](TObject*, bool&) { log.push_back("changing"); };
  pages->OnChange = [&](TObject*) { log.push_back("change " + std::to_string(pages->GetActivePageIndex())); };
  // The user's clicks: the active tab, another button, outside the tabs, a
  // disabled control: nothing; another tab: it shows.
  Mouse(bar, QEvent::MouseButtonPress, bar->tabRect(1).center());
  Mouse(bar, QEvent::MouseButtonPress, bar->tabRect(3).center(), Qt::RightButton);
  // The point 2 pixels inside the bar's right edge, at mid height, is taken as a press outside
  // every tab.
  Mouse(bar, QEvent::MouseButtonPress, QPoint(bar->width() - 2, bar->height() / 2));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(pages->GetActivePageIndex(), 1);
  // SelectTabByUser refuses the sheet already active and returns false.
  EXPECT_FALSE(pages->SelectTabByUser(sheets[1]));
  pages->SetEnabled(false);
  // A disabled page control refuses the user's choice too, and the empty log below shows that
  // neither refusal raised an event.
  EXPECT_FALSE(pages->SelectTabByUser(sheets[3]));
  pages->SetEnabled(true);
  EXPECT_TRUE(log.empty());
  Mouse(bar, QEvent::MouseButtonPress, bar->tabRect(3).center());
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "change 3"}));
  // SelectTabByUser returns true when it switches, and the bar's current tab follows to JPEG.
  EXPECT_TRUE(pages->SelectTabByUser(sheets[0]));
  EXPECT_EQ(tabs(), "JPEG* TIFF GIF89a PNG ");
  pages->SetActivePage(sheets[0]);
  EXPECT_TRUE(sheets[0]->GetVisible()) << "the active sheet set again still shows";
  // A sheet without a tab is no choice, and says so.
  sheets[2]->SetTabVisible(false);
  EXPECT_EQ(tabs(), "JPEG* TIFF -GIF89a PNG ");
  // A sheet whose tab is hidden is refused, and the active index stays 0.
  EXPECT_FALSE(pages->SelectTabByUser(sheets[2]));
  EXPECT_EQ(pages->GetActivePageIndex(), 0);

  // This handler refuses every change, so both the call and the click below must leave JPEG
  // active.
  pages->OnChanging = [](TObject*, bool& Allow) { Allow = false; };
  EXPECT_FALSE(pages->SelectTabByUser(sheets[1])) << "refused";
  Mouse(bar, QEvent::MouseButtonPress, bar->tabRect(1).center());
  EXPECT_EQ(tabs(), "JPEG* TIFF -GIF89a PNG ") << "a refused click leaves the bar on the active tab";
  pages->OnChanging = nullptr;
  // Hiding another sheet's tab leaves the active one; hiding the active
  // sheet's tab moves to the first sheet that has one.
  pages->SetActivePage(sheets[1]);
  sheets[3]->SetTabVisible(false);
  EXPECT_EQ(pages->GetActivePage(), sheets[1]);
  sheets[3]->SetTabVisible(true);
  pages->SetActivePage(sheets[0]);
  // Hiding the active sheet's tab moves to the first sheet that has one, here sheets[1].
  sheets[0]->SetTabVisible(false);
  EXPECT_EQ(pages->GetActivePage(), sheets[1]);
  // sheets[2] gets its tab back here, so it can be the sheet chosen further on.
  sheets[2]->SetTabVisible(true);
  sheets[0]->SetTabVisible(true);
  EXPECT_EQ(pages->GetActivePage(), sheets[1]) << "a tab shown again takes nothing over";
  // Removing the active sheet shows the first left with a tab; tabs go with
  // the sheets.
  sheets[0]->SetTabVisible(false);
  // Taking the active sheet out gives it page index -1 and makes the first remaining sheet with a
  // tab active; sheets[0] is tabless, so sheets[2] is chosen and only three tabs remain.
  sheets[1]->SetPageControl(nullptr);
  EXPECT_EQ(sheets[1]->GetPageIndex(), -1);
  EXPECT_EQ(pages->GetActivePage(), sheets[2]);
  EXPECT_EQ(tabs(), "-JPEG GIF89a* PNG ");
  delete sheets[1];
  TTabSheet alone;
  // Outside a page control the flag is just stored, so it reads back false.
  alone.SetTabVisible(false);
  EXPECT_FALSE(alone.GetTabVisible()) << "a sheet outside a page control keeps the setting";
}

TEST(ComCtrls, UpDownClicksStepWrapAndClampByTheirRules) {
  // Rows: range, increment, wrap, start, what the edit says, the button,
  // whether OnChanging allows, whether enabled; the position after.
  struct TRow {
    const char* Name;
    Integer Min, Max, Inc;
    bool Wrap;
    Integer Start;
    const char* Typed;  // nullptr: the edit shows the position
    TUDBtnType Button;
    bool Allow, Enabled;
    Integer After;
  };
  // Worked rows: 98 + 5 = 103 clamps to 100; 99 + 1 lands on the top and does not wrap, while 100
  // + 1 wraps to 0; "41px" is not a whole number, so the step starts from the position 10 and
  // gives 11; an empty edit likewise starts from 10 and btPrev gives 9.
  const TRow rows[] = {
      {"up by the increment", 0, 100, 5, false, 10, nullptr, btNext, true, true, 15},
      {"down by the increment", 0, 100, 5, false, 10, nullptr, btPrev, true, true, 5},
      {"up to the top stays without wrap", 0, 100, 5, false, 98, nullptr, btNext, true, true, 100},
      {"up at the top stays without wrap", 0, 100, 1, false, 100, nullptr, btNext, true, true, 100},
      {"down at the bottom stays without wrap", 0, 100, 1, false, 0, nullptr, btPrev, true, true, 0},
      {"up onto the top does not wrap", 0, 100, 1, true, 99, nullptr, btNext, true, true, 100},
      {"up past the top wraps to the bottom", 0, 100, 1, true, 100, nullptr, btNext, true, true, 0},
      {"down past the bottom wraps to the top", 0, 100, 1, true, 0, nullptr, btPrev, true, true, 100},
      {"down onto the bottom does not wrap", 10, 100, 1, true, 11, nullptr, btPrev, true, true, 10},
      {"a number typed into the edit is the start", 0, 100, 1, false, 10, "41", btNext, true, true, 42},
      {"text that is not a whole number is not", 0, 100, 1, false, 10, "41px", btNext, true, true, 11},
      {"an empty edit is not", 0, 100, 1, false, 10, "", btPrev, true, true, 9},
      {"Min above Max: the range still holds", 100, 0, 1, false, 50, nullptr, btNext, true, true, 51},
      {"OnChanging refuses", 0, 100, 1, false, 10, nullptr, btNext, false, true, 10},
      {"a disabled up-down does nothing", 0, 100, 1, false, 10, nullptr, btNext, true, false, 10},
  };
  for (const TRow& r : rows) {
    TForm form;
    auto* edit = Make<TEdit>(form);
    auto* ud = Make<TUpDown>(form);
    // The associate is set before the range and position, so each position written below also
    // reaches the edit.
    ud->SetAssociate(edit);
    ud->SetMax(r.Max);
    ud->SetMin(r.Min);
    ud->SetIncrement(r.Inc);
    ud->SetWrap(r.Wrap);
    ud->SetPosition(r.Start);
    // Typed after the position is set, so the edit can disagree with the stored position when the
    // button is pressed.
    if (r.Typed != nullptr) edit->SetText(r.Typed);
    // Enabled is set last, after the position has been placed.
    ud->SetEnabled(r.Enabled);
    int changing = 0, clicks = 0;
    ud->OnChanging = [&](TObject*, bool& Allow) {
      ++changing;
      Allow = r.Allow;
    };
    ud->OnClick = [&](TObject*, TUDBtnType) { ++clicks; };
    ud->ButtonClick(r.Button);
    EXPECT_EQ(ud->GetPosition(), r.After) << r.Name;
    // The edit's text is compared unless the row typed a text and the position did not move.
    if (r.Typed == nullptr || r.After != r.Start) EXPECT_EQ(edit->GetText(), std::to_string(r.After)) << r.Name;
    // OnChanging is asked once on every enabled click, including the one it refuses; a disabled
    // up-down asks nothing.
    EXPECT_EQ(changing, r.Enabled ? 1 : 0) << r.Name;
    // OnClick follows only a click that is enabled and allowed.
    EXPECT_EQ(clicks, r.Enabled && r.Allow ? 1 : 0) << r.Name;
  }
}

TEST(ComCtrls, UpDownRangeAndAssociateHoldWhenChanged) {
  TForm form;
  auto* panel = Make<TPanel>(form);
  panel->SetBounds(0, 0, 200, 100);
  // The edit sits on a panel, not on the form, so the up-down must move to the edit's parent.
  auto* edit = new TEdit;
  edit->SetParent(panel);
  edit->SetBounds(10, 30, 80, 21);
  auto* ud = Make<TUpDown>(form);
  ud->SetAssociate(edit);
  ud->SetAssociate(edit);  // again: no second place taken
  EXPECT_EQ(ud->GetParent(), panel) << "the up-down goes beside the edit";
  // The edit narrows from 80 to 74 - 10 = 64 wide, and the up-down takes the 16 after it at the
  // edit's top and height.
  EXPECT_EQ(edit->GetBoundsRect(), (TRect{10, 30, 74, 51}));
  EXPECT_EQ(ud->GetBoundsRect(), (TRect{74, 30, 90, 51})) << "its own width, the edit's height";

  // Min and Max set in either order clamp the position into the range.
  ud->SetMax(10);
  ud->SetPosition(8);
  // Position 8 is below the new Min 9, so it rises to 9.
  ud->SetMin(9);
  EXPECT_EQ(ud->GetPosition(), 9);
  ud->SetMin(-5);
  // With Min -5, lowering Max to 3 pulls the position 9 down to 3, and the edit shows it.
  ud->SetMax(3);
  EXPECT_EQ(ud->GetPosition(), 3);
  EXPECT_EQ(edit->GetText(), "3");

  ud->SetAssociate(nullptr);
  EXPECT_EQ(ud->GetAssociate(), nullptr);
  ud->SetPosition(1);
  // After the associate is cleared, a new position no longer writes into the edit.
  EXPECT_EQ(edit->GetText(), "3") << "a former edit is left alone";
  ud->SetAssociate(edit);
  delete edit;
  EXPECT_EQ(ud->GetAssociate(), nullptr) << "a freed edit is let go";
  // The position was 1 from the call above, so one step up gives 2 with no edit to read from.
  ud->ButtonClick(btNext);
  EXPECT_EQ(ud->GetPosition(), 2);
}

TEST(ComCtrls, ProgressBarShowsItsRangeAndPosition) {
  TProgressBar bar;
  auto* q = static_cast<QProgressBar*>(bar.GetWidget());
  // The bar hides its text.
  EXPECT_FALSE(q->isTextVisible());
  bar.SetPosition(40);
  EXPECT_EQ(q->value(), 40);
  // Position 40 is below the new Min 50, so it rises to 50 on both the bar and the Qt widget.
  bar.SetMin(50);
  EXPECT_EQ(bar.GetPosition(), 50) << "a higher Min moves the position up";
  EXPECT_EQ(q->minimum(), 50);
  EXPECT_EQ(q->maximum(), 100);
  EXPECT_EQ(q->value(), 50);
  // Lowering Min leaves the position where it is.
  bar.SetMin(0);
  EXPECT_EQ(bar.GetPosition(), 50);
  bar.SetMax(70);
  EXPECT_EQ(q->maximum(), 70);
  // A Max of 20 below the position 50 pulls the position down to 20.
  bar.SetMax(20);
  EXPECT_EQ(bar.GetPosition(), 20);
  EXPECT_EQ(q->value(), 20);
  // A Min of 30 above the Max of 20 raises the Qt maximum to 30 as well, leaving 30 as the only
  // position.
  bar.SetMin(30);
  EXPECT_EQ(bar.GetPosition(), 30) << "Max below Min: the range is Min alone";
  EXPECT_EQ(q->maximum(), 30);
}
