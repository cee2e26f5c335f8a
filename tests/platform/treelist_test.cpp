// Tree view and list view: lazy branches through OnExpanding, selection
// events in code and by the user, deselections before selections, and
// owner-data lists filled on demand.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/listview.h"
#include "platform/shellicons.h"
#include "platform/shellicons_qt.h"
#include "platform/treeview.h"
#include "window_kit.h"

// The log records every expanding, expanded and change event in order, so the final comparison
// checks both which events fired and that a vetoed expand fires no OnExpanded.
TEST(TreeView, BranchesFillWhenOpenedAndSelectionEventsFire) {
  TTreeView tree;
  TTreeNode* root = tree.GetItems()->AddChild(nullptr, "/");
  // SetHasChildren gives the root an expand button while it has no child, which is what lets the
  // first Expand reach OnExpanding at all.
  root->SetHasChildren(true);
  EXPECT_TRUE(root->GetHasChildren()) << "an expand button before any child exists";
  std::vector<std::string> log;
  bool allowExpand = true;
  // Children are added only while N has none, so a branch is filled once; each new child is marked
  // as having children so it can be expanded in turn.
  tree.OnExpanding = [&](TObject*, TTreeNode* N, bool& Allow) {
    log.push_back("expanding " + N->GetText());
    Allow = allowExpand;
    if (Allow && N->GetCount() == 0)
      for (const char* name : {"home", "usr"}) tree.GetItems()->AddChild(N, name)->SetHasChildren(true);
  };
  tree.OnExpanded = [&](TObject*, TTreeNode* N) { log.push_back("expanded " + N->GetText()); };
  tree.OnChange = [&](TObject*, TTreeNode* N) { log.push_back("change " + (N ? N->GetText() : std::string("-"))); };

  // With Allow false the first Expand logs only "expanding /", adds nothing and leaves the root
  // closed.
  allowExpand = false;
  root->Expand();
  EXPECT_FALSE(root->GetExpanded()) << "vetoed";
  allowExpand = true;
  // This time the handler adds "home" and "usr" under the root before it opens, and OnExpanded
  // follows.
  root->Expand();
  ASSERT_EQ(root->GetCount(), 2);
  EXPECT_TRUE(root->GetExpanded());
  // The user's click on the branch goes the same way.
  TTreeNode* usr = root->GetItem(1);
  // Expanding the widget's item directly, as a click would, still goes through OnExpanding, which
  // fills usr with its own "home" and "usr"; usr is the root's second child, GetItem(1), matching
  // child(1) here.
  static_cast<QTreeWidget*>(tree.GetWidget())->expandItem(static_cast<QTreeWidget*>(tree.GetWidget())->topLevelItem(0)->child(1));
  EXPECT_EQ(usr->GetCount(), 2);
  EXPECT_EQ(usr->GetItem(0)->GetText(), "home");

  // The node selected is usr's child that is also named "usr", so the log's "change usr" names it
  // and not its parent.
  tree.SetSelected(usr->GetItem(1));  // in code: OnChange fires
  EXPECT_EQ(tree.GetSelected(), usr->GetItem(1));
  tree.OnChanging = [&](TObject*, TTreeNode*, bool& Allow) { Allow = false; };
  // The refused change logs nothing: the only change entries are for usr's child and for the later
  // deletion.
  tree.SetSelected(root);
  EXPECT_EQ(tree.GetSelected(), usr->GetItem(1)) << "OnChanging refused";
  tree.OnChanging = nullptr;
  // Deleting usr also takes its selected child, so the selection becomes null and OnChange logs
  // "-".
  usr->Delete();  // the selection was inside: it goes
  EXPECT_EQ(tree.GetSelected(), nullptr);
  EXPECT_EQ(root->GetCount(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"expanding /", "expanding /", "expanded /", "expanding usr", "expanded usr",
                                           "change usr", "change -"}));
}

TEST(ListView, SelectionEventsComeDeselectionsFirst) {
  TListView list;
  list.SetViewStyle(vsReport);
  list.AddColumn("File", 150);
  list.AddColumn("Size", 150, 1);
  list.SetMultiSelect(true);
  for (const char* name : {"a.crw", "b.nef", "c.cr2"}) {
    TListItem* item = list.GetItems()->Add();
    item->SetCaption(name);
    item->GetSubItems()->Add("1 KB");
  }
  std::vector<std::string> log;
  list.OnSelectItem = [&](TObject*, TListItem* Item, bool Selected) {
    log.push_back((Selected ? "+" : "-") + Item->GetCaption());
  };
  // Selecting items one at a time in a multi-select list adds to the selection, logging "+a.crw"
  // then "+b.nef".
  list.GetItems()->GetItem(0)->SetSelected(true);
  list.GetItems()->GetItem(1)->SetSelected(true);
  EXPECT_EQ(list.GetSelCount(), 2);
  // SetSelected on the list replaces the whole selection: a.crw and b.nef are deselected, in row
  // order, before c.cr2 is selected.
  list.SetSelected(list.GetItems()->GetItem(2));
  EXPECT_EQ(log, (std::vector<std::string>{"+a.crw", "+b.nef", "-a.crw", "-b.nef", "+c.cr2"}));
  EXPECT_EQ(list.GetSelected()->GetCaption(), "c.cr2");
  list.GetItems()->GetItem(0)->SetSelected(true);
  EXPECT_EQ(list.GetSelected()->GetCaption(), "a.crw") << "the first selected row, not the first selected";
  // The indexes come in row order, not in the order the rows were selected.
  EXPECT_EQ(list.GetSelectedIndexes(), (std::vector<Integer>{0, 2}));
  // A null item clears the selection altogether.
  list.SetSelected(nullptr);
  EXPECT_EQ(list.GetSelCount(), 0);
  EXPECT_EQ(list.GetSelected(), nullptr);
  // The list's widget is a QTreeView whose model shows each item's sub-items as the following
  // columns, so row 1, column 1 is b.nef's "1 KB".
  auto* model = static_cast<QTreeView*>(list.GetWidget())->model();
  EXPECT_EQ(model->data(model->index(1, 1)).toString(), "1 KB");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Size");
}

TEST(ListView, OwnerDataItemsAreFilledOnDemand) {
  TListView list;
  list.SetViewStyle(vsReport);
  list.AddColumn("File", 150);
  // Owner data is switched on before the count is set, so items come from OnData instead of being
  // held by the list.
  list.SetOwnerData(true);
  int asked = 0;
  list.OnData = [&](TObject*, TListItem* Item) {
    ++asked;
    Item->SetCaption("file" + std::to_string(Item->GetIndex()));
  };
  // A million rows are counted, and the check allows fewer than 1000 OnData calls for them.
  list.GetItems()->SetCount(1000000);
  EXPECT_EQ(list.GetItems()->GetCount(), 1000000);
  EXPECT_LT(asked, 1000) << "only what is asked for is filled";
  // Fetching an item by index runs OnData for that index, which names it after its index.
  EXPECT_EQ(list.GetItems()->GetItem(999999)->GetCaption(), "file999999");
  // An owner-data list takes its rows from SetCount only, so Add throws.
  EXPECT_THROW(list.GetItems()->Add(), EInvalidOperation);
  std::vector<Integer> selected;
  list.OnSelectItem = [&](TObject*, TListItem* Item, bool Selected) {
    if (Selected) selected.push_back(Item->GetIndex());
  };
  // Selecting an owner-data item fires OnSelectItem once, with the index of the row picked.
  list.SetSelected(list.GetItems()->GetItem(500000));
  EXPECT_EQ(selected, std::vector<Integer>{500000});
  EXPECT_EQ(list.GetSelected()->GetCaption(), "file500000");

  // OnData gets each item empty: what it leaves unset for one row does not
  // carry over from the row asked for before.
  static int tag;
  // The new handler fills only even rows and returns at once for odd ones.
  list.OnData = [](TObject*, TListItem* Item) {
    if (Item->GetIndex() % 2 != 0) return;
    Item->SetCaption("even");
    Item->GetSubItems()->Add("1 KB");
    Item->SetData(&tag);
    Item->SetImageIndex(0);
  };
  // Row 2 is even and gets image 0; asserting it first shows the handler ran on the row fetched
  // just before the odd one.
  ASSERT_EQ(list.GetItems()->GetItem(2)->GetImageIndex(), 0);
  TListItem* odd = list.GetItems()->GetItem(3);
  // Caption, sub-items, data and image are each compared with the value of an item nothing was set
  // on; -1 is the image index such an item reports.
  EXPECT_EQ(odd->GetCaption(), "");
  EXPECT_EQ(odd->GetSubItems()->GetCount(), 0);
  EXPECT_EQ(odd->GetData(), nullptr);
  EXPECT_EQ(odd->GetImageIndex(), -1);
}

// The report view's last column takes the width the others leave: no
// horizontal scroll bar while the columns fit, one only when the first
// columns alone are wider than the list. Grid lines run between columns and
// rows down to the bottom, in the face colour, and only when asked for.
TEST(ListView, LastColumnFillsTheWidthAndGridLinesAreDrawn) {
  QWidget window;  // a child resizes at once; a top-level window waits for the platform
  TListView list;
  list.SetViewStyle(vsReport);
  list.AddColumn("File", 150);
  list.AddColumn("Size", 150, 1);
  // Three rows, so a 237-high list has empty space below them for the grid-line checks.
  for (const char* name : {"a.crw", "b.nef", "c.mrw"}) list.GetItems()->Add()->SetCaption(name);
  // Row 1 gets the icon for a file path that does not exist, used below to check that an icon
  // leaves the row height alone.
  list.GetItems()->GetItem(1)->SetImageIndex(LKShellIconIndex("/no-such-folder/picture.txt"));
  auto* view = static_cast<QTreeView*>(list.GetWidget());
  view->setParent(&window);
  window.resize(600, 300);
  window.show();
  // 285 is less than the two 150 columns together, so column 1 is shown narrower than its set
  // width while column 0 keeps 150.
  view->resize(285, 237);
  QApplication::processEvents();
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "two 150 columns in a 285 list: nothing to scroll";
  EXPECT_EQ(view->header()->sectionSize(0), 150);
  // The second section gets the viewport width minus 150, so the two together meet the right edge
  // exactly.
  EXPECT_EQ(view->header()->sectionSize(0) + view->header()->sectionSize(1), view->viewport()->width());
  EXPECT_EQ(list.GetColumn(1).Width, 150) << "the column keeps its own width";

  // At 500 wide the same sum holds: the last column grows instead of leaving a gap.
  view->resize(500, 237);
  QApplication::processEvents();
  EXPECT_EQ(view->header()->sectionSize(0) + view->header()->sectionSize(1), view->viewport()->width());
  // At 120 the first column's 150 alone overflows the viewport, and only then does a scroll bar
  // appear.
  view->resize(120, 237);
  QApplication::processEvents();
  EXPECT_GT(view->horizontalScrollBar()->maximum(), 0) << "the first column alone is wider than the list " << view->header()->length() << " " << view->viewport()->width() << " " << view->width();

  // Back at 285, so the first column again ends at x 149 and the grid checks below can use fixed
  // points.
  view->resize(285, 237);
  QApplication::processEvents();
  // grid is the colour the lines are expected in; base is the view's background, which any point
  // off a line should show.
  const QColor grid(240, 240, 240), base = view->palette().color(QPalette::Base);
  // The first row's height is the row pitch used to place every point checked below.
  const int rowStep = view->visualRect(view->model()->index(0, 0)).height();
  for (int row : {1, 2})  // an icon makes no row taller: the lines keep to the rows
    EXPECT_EQ(view->visualRect(view->model()->index(row, 0)).height(), rowStep) << row;
  // With a row pitch of 20, for instance, this is y 110: halfway down the sixth row slot, while
  // the three items end at y 60.
  const int emptyY = rowStep * 5 + rowStep / 2;  // far below the last row
  QImage shot = view->viewport()->grab().toImage();
  // x 149 is the first column's last pixel, where its line would fall.
  EXPECT_EQ(shot.pixelColor(149, emptyY), base) << "no grid lines unless asked for";
  list.SetGridLines(true);
  QApplication::processEvents();
  shot = view->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(149, emptyY), grid) << "the line after the first column";
  // rowStep - 1 is the bottom pixel line of the first row.
  EXPECT_EQ(shot.pixelColor(60, rowStep - 1), grid) << "the line under the first row";
  // rowStep * 5 - 1 is the bottom of the fifth row slot, two slots past the third and last item.
  EXPECT_EQ(shot.pixelColor(60, rowStep * 5 - 1), grid) << "row lines run on past the last item";
  // Halfway between two row lines, the empty area shows the background.
  EXPECT_EQ(shot.pixelColor(60, emptyY), base);
  EXPECT_EQ(shot.pixelColor(149, 0), grid) << "column lines start at the top";
  EXPECT_EQ(shot.pixelColor(0, rowStep - 1), grid) << "row lines start at the left edge";
  EXPECT_FALSE(view->alternatingRowColors());

  // Row 2 is deleted before row 1 so that index 1 still names b.nef when it goes.
  list.GetItems()->Delete(2);
  list.GetItems()->Delete(1);
  QApplication::processEvents();
  shot = view->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(60, rowStep - 1), grid) << "a list of one row has its row lines";
  // The bottom of the second row slot, below the only row left, still has its line.
  EXPECT_EQ(shot.pixelColor(60, rowStep * 2 - 1), grid);

  // Switching the lines off on a shown list paints it again.
  struct TPaints : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* E) override {
      if (E->type() == QEvent::Paint) ++Count;
      return false;
    }
  } paints;
  view->viewport()->installEventFilter(&paints);
  // Events are processed until one whole pass brings no paint, at most 50 passes; the first pass
  // runs because passes starts at zero.
  for (int passes = 0; passes < 50 && (passes == 0 || paints.Count > 0); ++passes) {
    paints.Count = 0;
    QApplication::processEvents();
  }
  // A quiet view means any paint counted next comes from switching the lines off.
  ASSERT_EQ(paints.Count, 0) << "the view is quiet";
  list.SetGridLines(false);
  QApplication::processEvents();
  EXPECT_GT(paints.Count, 0);
}

// The selection of a list or tree without the focus is drawn weaker than
// that of the one the user is typing into, as the desktop draws it.
TEST(ItemViews, TheSelectionWithoutTheFocusIsDrawnWeaker) {
  QWidget window;
  TListView list;
  list.SetViewStyle(vsReport);
  list.AddColumn("File", 150);
  for (const char* name : {"a.crw", "b.nef"}) list.GetItems()->Add()->SetCaption(name);
  TTreeView tree;
  tree.GetItems()->AddChild(nullptr, "home");
  // The line edit is a third widget in the same window, there to take the focus away from each
  // view.
  QLineEdit other(&window);
  auto* listView = static_cast<QTreeView*>(list.GetWidget());
  auto* treeView = static_cast<QTreeView*>(tree.GetWidget());
  listView->setParent(&window);
  treeView->setParent(&window);
  listView->setGeometry(0, 0, 200, 100);
  treeView->setGeometry(0, 110, 200, 100);
  other.setGeometry(0, 220, 200, 24);
  window.resize(300, 260);
  window.show();
  // The window is made active so that the setFocus calls below can give the keyboard focus.
  QApplication::setActiveWindow(&window);
  // Row 1 of the list and the tree's only node are selected before either view has the focus.
  list.GetItems()->GetItem(1)->SetSelected(true);
  tree.SetSelected(tree.GetItems()->GetFirstNode());
  QApplication::processEvents();
  struct Row {
    const char* name;
    QTreeView* view;
    QModelIndex index;
  };
  for (const Row& r : {Row{"list", listView, listView->model()->index(1, 0)},
                       Row{"tree", treeView, treeView->model()->index(0, 0)}}) {
    SCOPED_TRACE(r.name);
    const QRect cell = r.view->visualRect(r.index);
    ASSERT_FALSE(cell.isEmpty());
    // A point of the selection's background right of the text.
    const QPoint at(cell.right() - 3, cell.center().y());
    r.view->setFocus();
    QApplication::processEvents();
    // Without the focus the two colours cannot be compared, so the test is skipped instead of
    // failing.
    if (!r.view->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
    const QColor focused = r.view->viewport()->grab().toImage().pixelColor(at);
    other.setFocus();
    QApplication::processEvents();
    const QColor unfocused = r.view->viewport()->grab().toImage().pixelColor(at);
    const QColor base = r.view->palette().color(QPalette::Base);
    EXPECT_NE(focused, unfocused);
    // The sum of the three channel differences; black against white, for example, gives 255 * 3 =
    // 765.
    auto distance = [](const QColor& A, const QColor& B) {
      return std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) + std::abs(A.blue() - B.blue());
    };
    EXPECT_LT(distance(unfocused, base), distance(focused, base)) << "weaker: nearer the background";
    EXPECT_GT(distance(unfocused, base), 30) << "still seen";
  }
}

namespace {

/// The tree as its nodes hold it and as the Qt tree shows it, each written
/// "a b(b1 b2) c".
std::string TreeNodesText(TTreeNodes* Nodes) {
  // The std::function is captured by reference so the lambda can call itself; a node without
  // children is its bare text, one with children is followed by them in parentheses.
  std::function<std::string(TTreeNode*)> node = [&](TTreeNode* N) {
    std::string s = N->GetText();
    if (N->GetCount() == 0) return s;
    s += "(";
    // Children are separated by single spaces, so b with b1 and b2 gives "b(b1 b2)".
    for (Integer i = 0; i < N->GetCount(); ++i) s += (i ? " " : "") + node(N->GetItem(i));
    return s + ")";
  };
  std::string s;
  // The roots are joined the same way; a tree with no roots gives an empty string.
  for (Integer i = 0; i < Nodes->GetRootCount(); ++i) s += (i ? " " : "") + node(Nodes->GetRoot(i));
  return s;
}

std::string TreeShownText(TTreeView& Tree) {
  // The same format built from the widget's items, column 0 only, so comparing the two strings
  // checks the node list against what is shown.
  std::function<std::string(QTreeWidgetItem*)> item = [&](QTreeWidgetItem* I) {
    std::string s = I->text(0).toStdString();
    if (I->childCount() == 0) return s;
    s += "(";
    for (int i = 0; i < I->childCount(); ++i) s += (i ? " " : "") + item(I->child(i));
    return s + ")";
  };
  auto* w = static_cast<QTreeWidget*>(Tree.GetWidget());
  std::string s;
  for (int i = 0; i < w->topLevelItemCount(); ++i) s += (i ? " " : "") + item(w->topLevelItem(i));
  return s;
}

}  // namespace

// Nodes land where each way of adding puts them, in the node list and on
// screen alike; deleting a node or a node's children takes them from both.
TEST(TreeView, NodesAreAddedInsertedAndDeletedInPlace) {
  TTreeView tree;
  TTreeNodes* nodes = tree.GetItems();
  TTreeNode* b = nodes->AddChild(nullptr, "b");
  // AddChildFirst with no parent puts a before b: "a b".
  TTreeNode* a = nodes->AddChildFirst(nullptr, "a");
  // Add puts d after the last sibling of b: "a b d".
  TTreeNode* d = nodes->Add(b, "d");
  // Insert puts c just before d: "a b c d".
  TTreeNode* c = nodes->Insert(d, "c");
  // Insert with no node adds e at the end of the roots: "a b c d e".
  nodes->Insert(nullptr, "e");
  TTreeNode* b2 = nodes->AddChild(b, "b2");
  // b2 is already b's child, and b1 goes in front of it: "b(b1 b2)".
  TTreeNode* b1 = nodes->AddChildFirst(b, "b1");
  // Add on b1 appends b4 after b's last child: "b(b1 b2 b4)".
  nodes->Add(b1, "b4");
  // b2a is added under b2, then b2- is inserted before it: "b2(b2- b2a)".
  nodes->Insert(nodes->AddChild(b2, "b2a"), "b2-");
  // GetItem(2) is b4 at this point, so b3 goes in front of it.
  TTreeNode* b3 = nodes->Insert(b->GetItem(2), "b3");
  const std::string all = "a b(b1 b2(b2- b2a) b3 b4) c d e";
  EXPECT_EQ(TreeNodesText(nodes), all);
  EXPECT_EQ(TreeShownText(tree), all);

  EXPECT_EQ(nodes->GetFirstNode(), a);
  EXPECT_EQ(b3->GetParent(), b);
  EXPECT_EQ(b3->GetIndex(), 2);
  // c sits after a and b among the roots, hence index 2.
  EXPECT_EQ(c->GetIndex(), 2);
  EXPECT_EQ(c->GetNextSibling(), d);
  EXPECT_EQ(b1->GetNextSibling(), b2);
  // GetRoot(4) is e, the last of the five roots.
  EXPECT_EQ(nodes->GetRoot(4)->GetNextSibling(), nullptr);
  EXPECT_EQ(b->GetFirstChild(), b1);
  EXPECT_EQ(a->GetFirstChild(), nullptr);
  EXPECT_TRUE(b->GetHasChildren());
  EXPECT_FALSE(a->GetHasChildren());
  // Five roots make 0 to 4 the valid range, and b's four children 0 to 3.
  EXPECT_THROW(nodes->GetRoot(5), EListError);
  EXPECT_THROW(nodes->GetRoot(-1), EListError);
  EXPECT_THROW(b->GetItem(4), EListError);

  // Deleting c takes it from the roots; DeleteChildren on b2 empties b2 but keeps b2 itself.
  c->Delete();
  b2->DeleteChildren();
  EXPECT_EQ(b2->GetCount(), 0);
  EXPECT_EQ(TreeNodesText(nodes), "a b(b1 b2 b3 b4) d e");
  EXPECT_EQ(TreeShownText(tree), "a b(b1 b2 b3 b4) d e");
  // Once b has no children GetHasChildren turns false, so it follows the children b actually has.
  b->DeleteChildren();
  EXPECT_FALSE(b->GetHasChildren());
  EXPECT_EQ(TreeShownText(tree), "a b d e");
  nodes->Clear();
  EXPECT_EQ(nodes->GetRootCount(), 0);
  EXPECT_EQ(TreeShownText(tree), "");
}

// Collapsing asks OnCollapsing, which may refuse; a rename in place reaches
// OnEdited, whose answer is what the node then holds and shows.
TEST(TreeView, CollapsingCanBeRefusedAndRenamesGoThroughOnEdited) {
  TTreeView tree;
  TTreeNode* root = tree.GetItems()->AddChild(nullptr, "root");
  TTreeNode* leaf = tree.GetItems()->AddChild(root, "leaf");
  root->Expand();
  root->Collapse();
  EXPECT_FALSE(root->GetExpanded()) << "nobody asked: it collapses";
  root->Expand();
  std::vector<std::string> log;
  bool allow = false;
  tree.OnCollapsing = [&](TObject*, TTreeNode* N, bool& Allow) {
    log.push_back("collapsing " + N->GetText());
    Allow = allow;
  };
  tree.OnCollapsed = [&](TObject*, TTreeNode* N) { log.push_back("collapsed " + N->GetText()); };
  // OnCollapsing refuses: the attempt is logged, but no OnCollapsed follows and the root stays
  // open.
  root->Collapse();
  EXPECT_TRUE(root->GetExpanded()) << "refused";
  allow = true;
  root->Collapse();
  EXPECT_FALSE(root->GetExpanded());
  EXPECT_EQ(log, (std::vector<std::string>{"collapsing root", "collapsing root", "collapsed root"}));

  auto* w = static_cast<QTreeWidget*>(tree.GetWidget());
  QTreeWidgetItem* item = w->topLevelItem(0)->child(0);
  // The widget shows one column without a header, and starts an edit on the edit key or a click on
  // an item already selected.
  EXPECT_TRUE(w->isHeaderHidden());
  EXPECT_EQ(w->columnCount(), 1);
  EXPECT_EQ(w->editTriggers(), QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  EXPECT_TRUE(item->flags() & Qt::ItemIsEditable);
  // Setting the Qt item's text stands in for the user's rename and reaches the node.
  item->setText(0, "first");
  EXPECT_EQ(leaf->GetText(), "first") << "renamed with no handler";
  std::vector<std::string> edits;
  tree.OnEdited = [&](TObject*, TTreeNode* N, String& S) {
    edits.push_back(S);
    if (S == "bad") S = "good";
  };
  item->setText(0, "renamed");
  EXPECT_EQ(leaf->GetText(), "renamed");
  // The same text again does not count as an edit: OnEdited sees "renamed" only once.
  item->setText(0, "renamed");
  // OnEdited turns "bad" into "good", which both the node and the widget item then hold.
  item->setText(0, "bad");
  EXPECT_EQ(leaf->GetText(), "good");
  EXPECT_EQ(item->text(0), "good");
  EXPECT_EQ(edits, (std::vector<std::string>{"renamed", "bad"}));
  leaf->SetText("quiet");
  EXPECT_EQ(item->text(0), "quiet");
  EXPECT_EQ(edits.size(), 2u) << "a rename in code is no edit";
  // Read-only takes every edit trigger away from the widget.
  tree.SetReadOnly(true);
  EXPECT_TRUE(tree.GetReadOnly());
  EXPECT_EQ(w->editTriggers(), QAbstractItemView::NoEditTriggers);
  // A negative indent is shown as no indentation at all.
  tree.SetIndent(-5);
  EXPECT_EQ(w->indentation(), 0);
  tree.SetIndent(12);
  EXPECT_EQ(w->indentation(), 12);
}

// The selection follows the user and the program alike; a refused change
// puts the tree's own selection back; the selected node shows its selected
// icon, the others their image; deleting a node elsewhere keeps the
// selection.
TEST(TreeView, SelectionAndIconsFollowEachOtherAndRefusalsRestore) {
  TTreeView tree;
  TTreeNodes* nodes = tree.GetItems();
  TTreeNode* a = nodes->AddChild(nullptr, "a");
  TTreeNode* b = nodes->AddChild(nullptr, "b");
  TTreeNode* c = nodes->AddChild(nullptr, "c");
  // One icon index for the root folder and one for a file path that does not exist; they must
  // differ for shows to tell them apart.
  const Integer folder = LKShellIconIndex("/"), file = LKShellIconIndex("/no-such-folder/picture.txt");
  ASSERT_GE(folder, 0);
  ASSERT_GE(file, 0);
  ASSERT_NE(folder, file);
  auto* w = static_cast<QTreeWidget*>(tree.GetWidget());
  // Tells which of the two icons a node's widget item shows by comparing icon cache keys; it looks
  // the node up by index among the top-level items, so it serves root nodes only.
  auto shows = [&](TTreeNode* N) {
    const qint64 key = w->topLevelItem(static_cast<int>(N->GetIndex()))->icon(0).cacheKey();
    return key == LKShellIcon(folder).cacheKey() ? "folder" : key == LKShellIcon(file).cacheKey() ? "file" : "none";
  };
  // a and b show the folder icon while selected; c is given no selected icon.
  for (TTreeNode* n : {a, b}) {
    n->SetImageIndex(file);
    n->SetSelectedIndex(folder);
  }
  c->SetImageIndex(file);
  EXPECT_STREQ(shows(a), "file");
  EXPECT_STREQ(shows(c), "file");
  std::vector<std::string> log;
  tree.OnChange = [&](TObject*, TTreeNode* N) { log.push_back(N ? N->GetText() : "-"); };

  // Setting the widget's current item stands in for the user's pick and fires OnChange with "a".
  w->setCurrentItem(w->topLevelItem(0));  // the user picks a
  EXPECT_EQ(tree.GetSelected(), a);
  EXPECT_TRUE(a->GetSelected());
  EXPECT_FALSE(b->GetSelected());
  EXPECT_STREQ(shows(a), "folder");
  EXPECT_STREQ(shows(b), "file");
  // A change made in code fires OnChange too, logging "b".
  tree.SetSelected(b);
  EXPECT_STREQ(shows(a), "file") << "the old selection shows its image again";
  EXPECT_STREQ(shows(b), "folder");
  // With a selected icon of -1 the selected node falls back to its image.
  b->SetSelectedIndex(-1);
  EXPECT_STREQ(shows(b), "file") << "a new selected icon shows at once";
  b->SetSelectedIndex(folder);
  tree.SetSelected(c);
  EXPECT_STREQ(shows(c), "file") << "no selected icon: its image";
  // Deleting the selected node clears the selection and logs "-".
  c->Delete();
  EXPECT_EQ(tree.GetSelected(), nullptr);
  tree.SetSelected(b);
  // Deleting an unselected node leaves the selection alone and fires no OnChange.
  a->Delete();
  EXPECT_EQ(tree.GetSelected(), b) << "deleted elsewhere";
  // b is still the first root afterwards, so d, added next, becomes top-level item 1.
  nodes->Delete(nullptr);

  bool allow = false;
  tree.OnChanging = [&](TObject*, TTreeNode*, bool& Allow) { Allow = allow; };
  TTreeNode* d = nodes->AddChild(nullptr, "d");
  // The refused pick leaves b selected and moves the widget's current item back to b.
  w->setCurrentItem(w->topLevelItem(1));  // the user picks d: refused
  EXPECT_EQ(tree.GetSelected(), b);
  EXPECT_EQ(w->currentItem(), w->topLevelItem(0));
  allow = true;
  // With changes allowed, clearing the selection logs "-" and leaves no widget item selected.
  tree.SetSelected(nullptr);
  EXPECT_EQ(tree.GetSelected(), nullptr);
  EXPECT_TRUE(w->selectedItems().isEmpty());
  allow = false;
  // Refused once more, now with nothing selected: the widget must not show d as selected either.
  w->setCurrentItem(w->topLevelItem(1));
  EXPECT_EQ(tree.GetSelected(), nullptr);
  EXPECT_TRUE(w->selectedItems().isEmpty()) << "refused with nothing selected: nothing shows selected";
  EXPECT_FALSE(d->GetSelected());
  // Refused changes add nothing to the log.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "-", "b", "-"}));
}

// The model shows each item's caption, sub-items (empty where an item has
// fewer) and icon in the first column only; deleting an item takes its row
// and renumbers the rest; an owner-data list counts one less; clearing
// empties the list.
TEST(ListView, RowsFollowTheItemsAddedChangedAndDeleted) {
  TListView list;
  list.SetViewStyle(vsReport);
  list.AddColumn("File", 100);
  list.AddColumn("Size", 60);
  list.AddColumn("Date", 60);
  const Integer icon = LKShellIconIndex("/no-such-folder/picture.txt");
  ASSERT_GE(icon, 0);
  for (const char* name : {"a.crw", "b.nef", "c.cr2", "d.orf"}) list.GetItems()->Add()->SetCaption(name);
  // Only a.crw gets a sub-item; the other rows leave Size and Date empty.
  list.GetItems()->GetItem(0)->GetSubItems()->Add("1 KB");
  list.GetItems()->GetItem(2)->SetImageIndex(icon);
  auto* model = static_cast<QTreeView*>(list.GetWidget())->model();
  // Each row's cells are joined by "|", so "b.nef||" is a caption followed by two empty columns.
  auto rows = [&] {
    std::vector<std::string> out;
    for (int r = 0; r < model->rowCount(); ++r) {
      std::string row;
      for (int c = 0; c < model->columnCount(); ++c)
        row += model->data(model->index(r, c)).toString().toStdString() + (c + 1 < model->columnCount() ? "|" : "");
      out.push_back(row);
    }
    return out;
  };
  EXPECT_EQ(model->columnCount(), 3);
  EXPECT_EQ(rows(), (std::vector<std::string>{"a.crw|1 KB|", "b.nef||", "c.cr2||", "d.orf||"}));
  // Row 2's icon appears in the decoration role of its first column.
  EXPECT_EQ(model->data(model->index(2, 0), Qt::DecorationRole).value<QIcon>().cacheKey(), LKShellIcon(icon).cacheKey());
  EXPECT_FALSE(model->data(model->index(2, 1), Qt::DecorationRole).isValid()) << "the icon is in the first column only";
  EXPECT_FALSE(model->data(model->index(1, 0), Qt::DecorationRole).isValid()) << "no image";
  // There are three columns, so column 3 has no heading, and rows have no vertical heading.
  EXPECT_FALSE(model->headerData(3, Qt::Horizontal).isValid());
  EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());

  std::vector<std::pair<int, int>> changed;
  // Each index is packed as row * 10 + column, so {30, 32} reads as row 3, columns 0 to 2; this
  // holds while there are fewer than ten columns.
  QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& From, const QModelIndex& To) {
    changed.push_back({From.row() * 10 + From.column(), To.row() * 10 + To.column()});
  });
  // A caption change and an image change each report one dataChanged from the first column to the
  // last.
  list.GetItems()->GetItem(3)->SetCaption("e.orf");
  list.GetItems()->GetItem(1)->SetImageIndex(icon);
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{30, 32}, {10, 12}})) << "the whole row is shown again";

  // Deleting b.nef moves the rows after it up, and e.orf's own index becomes 2.
  list.GetItems()->Delete(1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"a.crw|1 KB|", "c.cr2||", "e.orf||"}));
  EXPECT_EQ(list.GetItems()->GetItem(2)->GetIndex(), 2);
  EXPECT_EQ(list.GetItems()->GetItem(2)->GetCaption(), "e.orf");
  // Three items are left, so 3 and -1 are out of range.
  EXPECT_THROW(list.GetItems()->Delete(3), EListError);
  EXPECT_THROW(list.GetItems()->Delete(-1), EListError);
  EXPECT_THROW(list.GetItems()->GetItem(3), EListError);
  EXPECT_THROW(list.GetItems()->GetItem(-1), EListError);
  // A list that holds its items takes no count, only Add.
  EXPECT_THROW(list.GetItems()->SetCount(5), EInvalidOperation);
  list.GetItems()->Delete(0);
  EXPECT_EQ(rows(), (std::vector<std::string>{"c.cr2||", "e.orf||"}));
  list.SetOwnerData(false);  // already so: the items stay
  EXPECT_EQ(rows(), (std::vector<std::string>{"c.cr2||", "e.orf||"}));
  list.GetItems()->Clear();
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(list.GetItems()->GetCount(), 0);

  // An owner-data list with ten counted rows: deleting the last lowers the count to 9, which puts
  // index 9 out of range.
  TListView owner;
  owner.SetViewStyle(vsReport);
  owner.SetOwnerData(true);
  owner.GetItems()->SetCount(10);
  owner.GetItems()->Delete(9);
  EXPECT_EQ(owner.GetItems()->GetCount(), 9);
  EXPECT_THROW(owner.GetItems()->GetItem(9), EListError);
  EXPECT_THROW(owner.GetItems()->Delete(9), EListError);
  owner.GetItems()->Clear();
  EXPECT_EQ(owner.GetItems()->GetCount(), 0);
}

// Columns can be removed (the model loses the column, the captions after it
// move up) and fitted to their widest text; a click on a column's heading
// names the column.
TEST(ListView, ColumnsAreDeletedFittedToTextAndClicked) {
  TListView list;
  list.SetViewStyle(vsReport);
  list.AddColumn("File", 100);
  list.AddColumn("Size", 60);
  list.AddColumn("Date", 70);
  TListItem* item = list.GetItems()->Add();
  item->SetCaption("a.crw");
  item->GetSubItems()->Add("1 KB");
  auto* view = static_cast<QTreeView*>(list.GetWidget());
  auto* model = view->model();

  // The first column is made the fill column so that Date keeps its set 70 after moving to index
  // 1.
  list.SetFillColumn(0);
  list.DeleteColumn(1);
  ASSERT_EQ(list.GetColumnCount(), 2);
  EXPECT_EQ(model->columnCount(), 2);
  EXPECT_EQ(view->header()->count(), 2) << "the header loses the column";
  EXPECT_EQ(view->header()->sectionSize(1), 70) << "the column after it keeps its width";
  // -1 makes the last column the fill column again; Date's own width stays 70, as GetColumn shows.
  list.SetFillColumn(-1);
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Date");
  EXPECT_EQ(list.GetColumn(1).Width, 70);
  // With two columns left, -1 and 2 are both out of range for deleting, fitting and reading.
  for (Integer bad : {-1, 2}) {
    EXPECT_THROW(list.DeleteColumn(bad), EListError) << bad;
    EXPECT_THROW(list.FitColumnToText(bad, "x"), EListError) << bad;
    EXPECT_THROW(list.GetColumn(bad), EListError) << bad;
  }
  EXPECT_EQ(list.GetColumnCount(), 2);

  const std::string widest = "a_rather_long_file_name.crw";
  // The fitted width is the text's advance plus twice the focus frame margin plus 8: a 180-pixel
  // text with a margin of 2 gives 192.
  list.FitColumnToText(0, widest);
  const int text = view->fontMetrics().horizontalAdvance(QString::fromStdString(widest));
  const int pad = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) * 2 + 8;
  EXPECT_EQ(list.GetColumn(0).Width, text + pad);
  EXPECT_EQ(view->header()->sectionSize(0), text + pad) << "the view takes the new width at once";

  std::vector<Integer> clicked;
  // A click with no handler is ignored, leaving the vector empty.
  emit view->header()->sectionClicked(1);  // nobody listens yet
  // The handler gets the list itself as Sender and the clicked column's index.
  list.OnColumnClick = [&](TObject* Sender, Integer Column) {
    EXPECT_EQ(Sender, &list);
    clicked.push_back(Column);
  };
  emit view->header()->sectionClicked(1);
  emit view->header()->sectionClicked(0);
  EXPECT_EQ(clicked, (std::vector<Integer>{1, 0}));
}

// An owner-data list keeps its top row when its count changes, redraws the
// rows asked for (clipped to the items), scrolls an item into view and moves
// the focus rectangle without selecting.
TEST(ListView, OwnerDataKeepsItsPlaceRedrawsRangesAndMovesTheFocus) {
  QWidget window;
  TListView list;
  list.SetViewStyle(vsReport);
  list.AddColumn("File", 150);
  list.SetOwnerData(true);
  list.OnData = [](TObject*, TListItem* Item) { Item->SetCaption("file" + std::to_string(Item->GetIndex())); };
  auto* view = static_cast<QTreeView*>(list.GetWidget());
  view->setParent(&window);
  window.resize(400, 300);
  window.show();
  view->resize(250, 150);
  auto* model = view->model();
  // The row at the viewport's top-left corner.
  auto topRow = [&] { return view->indexAt(QPoint(0, 0)).row(); };
  // True only when the row's whole rectangle lies inside the viewport.
  auto shown = [&](int Row) { return view->viewport()->rect().contains(view->visualRect(model->index(Row, 0))); };

  list.GetItems()->SetCount(1000);
  QApplication::processEvents();
  EXPECT_EQ(topRow(), 0);
  // Scrolls row 900 into view, taking row 0 out of it.
  list.MakeVisible(900);
  QApplication::processEvents();
  EXPECT_TRUE(shown(900));
  EXPECT_FALSE(shown(0));
  for (Integer outside : {-1, 1000}) list.MakeVisible(outside);  // nothing happens
  EXPECT_TRUE(shown(900));
  list.MakeVisible(0);
  QApplication::processEvents();
  EXPECT_TRUE(shown(0));

  // Row 500 is put at the top so the count changes below can be checked against it.
  view->scrollTo(model->index(500, 0), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  ASSERT_EQ(topRow(), 500);
  list.GetItems()->SetCount(2000);
  QApplication::processEvents();
  EXPECT_EQ(topRow(), 500) << "more items: the same row stays on top";
  // Only 300 items remain, fewer than the top row of 500, so the view scrolls back to show the
  // last rows.
  list.GetItems()->SetCount(300);
  QApplication::processEvents();
  EXPECT_TRUE(shown(299)) << "fewer items than the top row: the last ones show";

  std::vector<std::pair<int, int>> changed;
  QObject::connect(model, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& From, const QModelIndex& To) {
                     EXPECT_TRUE(To.isValid()) << "a one-column list redraws up to its only column";
                     changed.push_back({From.row(), To.row()});
                   });
  // A range inside the items is redrawn as asked; one past both ends is clipped to 0 through 299,
  // the 300 rows there are.
  list.UpdateItems(10, 20);
  list.UpdateItems(-5, 5000);
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{10, 20}, {0, 299}}));

  EXPECT_EQ(list.GetItemFocused(), -1);
  list.SetItemFocused(7);
  EXPECT_EQ(list.GetItemFocused(), 7);
  EXPECT_EQ(list.GetSelCount(), 0) << "the focus rectangle moves without selecting";

  // With a count of 0 the clipped range is empty and no redraw is signalled.
  list.GetItems()->SetCount(0);
  changed.clear();
  list.UpdateItems(0, 5);
  EXPECT_TRUE(changed.empty()) << "an empty list has nothing to redraw";
}

// The column named to fill takes the width the others leave while they keep
// their own; a column past the ends means the last; a list of one column
// fills with it.
TEST(ListView, TheFillColumnTakesTheWidthTheOthersLeave) {
  QWidget window;
  TListView list;
  list.SetViewStyle(vsReport);
  list.AddColumn("File", 100);
  list.AddColumn("Size", 60);
  list.AddColumn("Date", 70);
  auto* view = static_cast<QTreeView*>(list.GetWidget());
  view->setParent(&window);
  window.resize(500, 300);
  window.show();
  view->resize(400, 200);
  QApplication::processEvents();
  // The set widths of the three columns, by index.
  const int widths[] = {100, 60, 70};
  // Fill is the column named to SetFillColumn, Fills the one expected to fill: 3, past the end,
  // and -1 both mean column 2.
  struct Case {
    Integer Fill;
    int Fills;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{-1, 2}}) {
    list.SetFillColumn(c.Fill);
    // Each case is checked straight after SetFillColumn and again after pending events are
    // processed.
    for (const char* when : {"at once", "and later"}) {
      int others = 0;
      for (int i = 0; i < 3; ++i)
        if (i != c.Fills) {
          EXPECT_EQ(view->header()->sectionSize(i), widths[i]) << "fill " << c.Fill << ", column " << i << " " << when;
          others += widths[i];
        }
      // The fill column gets what the others leave: with fill 0, for example, the viewport width
      // minus 130, the sum of 60 and 70.
      EXPECT_EQ(view->header()->sectionSize(c.Fills), view->viewport()->width() - others) << "fill " << c.Fill << " " << when;
      QApplication::processEvents();
    }
  }

  // A column the user widens takes its width from the fill column.
  view->header()->resizeSection(0, 130);
  // The last case left column 2 filling; column 0 now takes 130 and column 1 60, so column 2 gets
  // the viewport width minus 190.
  EXPECT_EQ(view->header()->sectionSize(2), view->viewport()->width() - 190);

  // Deleting Date and then File leaves Size as the only column.
  list.DeleteColumn(2);
  list.DeleteColumn(0);
  QApplication::processEvents();
  EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Size");
  EXPECT_EQ(view->header()->sectionSize(0), view->viewport()->width()) << "the only column fills the list";

  // A fill column named before the columns exist holds for them.
  TListView early;
  early.SetFillColumn(0);
  early.AddColumn("File", 100);
  early.AddColumn("Size", 60);
  auto* earlyView = static_cast<QTreeView*>(early.GetWidget());
  // Size keeps its 60 and File takes the rest of the viewport, though this list is never shown.
  EXPECT_EQ(earlyView->header()->sectionSize(1), 60);
  EXPECT_EQ(earlyView->header()->sectionSize(0), earlyView->viewport()->width() - 60);
}

namespace {

/// The middle of the list's cell at Row, Column, in its viewport.
QPoint ListCell(TListView& List, int Row, int Column) {
  // The centre of the cell's visual rectangle, in viewport coordinates, used as the point to
  // click.
  auto* view = static_cast<QTreeView*>(List.GetWidget());
  return view->visualRect(view->model()->index(Row, Column)).center();
}

}  // namespace

// A new list is 250 x 150, a tab stop, and selects one whole row at a time,
// by a click in any of its columns; its captions start at the left edge; a
// double click on a row fires OnDblClick, a press over the rows OnMouseDown.
// With MultiSelect a Ctrl+click adds a row.
TEST(ListView, ANewListSelectsWholeRowsOneAtATime) {
  // The defaults are read before any property of the list is set.
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  auto* list = window_kit::Make<TListView>(form);
  EXPECT_EQ(list->GetWidth(), 250);
  EXPECT_EQ(list->GetHeight(), 150);
  EXPECT_TRUE(list->GetTabStop());
  EXPECT_FALSE(list->GetMultiSelect());
  list->SetViewStyle(vsReport);
  list->AddColumn("File", 100);
  list->AddColumn("Size", 60);
  for (const char* name : {"a.crw", "b.nef", "c.cr2"}) list->GetItems()->Add()->SetCaption(name);
  form.Show();
  QApplication::processEvents();
  auto* view = static_cast<QTreeView*>(list->GetWidget());
  QWidget* rows = view->viewport();
  EXPECT_EQ(view->visualRect(view->model()->index(0, 0)).left(), 0) << "no branch space before the captions";

  int doubles = 0;
  std::vector<std::pair<Integer, Integer>> presses;
  list->OnDblClick = [&](TObject*) { ++doubles; };
  list->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) { presses.push_back({X, Y}); };
  window_kit::Click(rows, ListCell(*list, 1, 1));
  EXPECT_EQ(list->GetSelectedIndexes(), std::vector<Integer>{1}) << "a click in the second column selects the row";
  EXPECT_TRUE(list->GetItems()->GetItem(1)->GetSelected());
  EXPECT_FALSE(list->GetItems()->GetItem(0)->GetSelected());
  // OnMouseDown gets the press in the coordinates of the list's peer widget, so the viewport point
  // is mapped there before comparing.
  const QPoint at = rows->mapTo(list->GetPeer(), ListCell(*list, 1, 1));
  EXPECT_EQ(presses, (std::vector<std::pair<Integer, Integer>>{{at.x(), at.y()}}));
  // Without MultiSelect a Ctrl+click replaces the selection instead of adding to it.
  window_kit::Click(rows, ListCell(*list, 2, 0), Qt::ControlModifier);
  EXPECT_EQ(list->GetSelectedIndexes(), std::vector<Integer>{2}) << "one row at a time";
  EXPECT_EQ(doubles, 0);
  window_kit::DoubleClick(rows, ListCell(*list, 0, 0));
  EXPECT_EQ(doubles, 1);
  // The row is added after the list is shown; events are processed before it is clicked.
  list->GetItems()->Add()->SetCaption("d.orf");
  QApplication::processEvents();
  window_kit::Click(rows, ListCell(*list, 3, 0));
  EXPECT_EQ(list->GetSelectedIndexes(), std::vector<Integer>{3}) << "an item added to a shown list is there to click";

  list->SetMultiSelect(true);
  EXPECT_TRUE(list->GetMultiSelect());
  // With MultiSelect on, Ctrl+click adds row 1 to row 3, and the indexes come back in row order.
  window_kit::Click(rows, ListCell(*list, 1, 0), Qt::ControlModifier);
  EXPECT_EQ(list->GetSelectedIndexes(), (std::vector<Integer>{1, 3}));

  const QPoint first = ListCell(*list, 0, 0);
  list->GetItems()->Clear();
  QApplication::processEvents();
  EXPECT_FALSE(view->indexAt(first).isValid()) << "a cleared list shows no rows";
}

// The header shows in the report style only; a list without columns shows
// its captions all the same.
TEST(ListView, TheHeaderShowsInTheReportStyleOnlyAndCaptionsWithoutColumns) {
  QWidget window;
  TListView list;
  auto* view = static_cast<QTreeView*>(list.GetWidget());
  // vsReport comes twice so the header is seen shown again after vsList and vsIcon hid it.
  for (TViewStyle style : {vsReport, vsList, vsIcon, vsReport, vsSmallIcon}) {
    list.SetViewStyle(style);
    EXPECT_EQ(list.GetViewStyle(), style);
    EXPECT_EQ(view->isHeaderHidden(), style != vsReport) << style;
  }
  for (const char* name : {"a.crw", "b.nef"}) list.GetItems()->Add()->SetCaption(name);
  view->setParent(&window);
  window.resize(300, 200);
  window.show();
  view->resize(200, 100);
  QApplication::processEvents();
  // A point one and a half row heights down falls inside the second row, though no column was
  // added.
  const QModelIndex second = view->indexAt(QPoint(5, view->visualRect(view->model()->index(0, 0)).height() * 3 / 2));
  ASSERT_TRUE(second.isValid());
  EXPECT_EQ(second.row(), 1);
  EXPECT_EQ(second.data().toString(), "b.nef");
  EXPECT_EQ(view->header()->sectionSize(0), view->viewport()->width()) << "the one column fills the list";
}

// The selection stays with its item when rows before it go, and goes when
// the items go (cleared, counted anew, or switched between held and counted
// ones); switching keeps no items of the other kind. A list freed with a
// selection fires no events and leaves nothing behind.
TEST(ListView, TheSelectionStaysWithItsItemAndGoesWithTheItems) {
  TListView list;
  list.SetMultiSelect(true);
  list.AddColumn("File", 100);
  list.AddColumn("Size", 60);
  for (const char* name : {"a.crw", "b.nef", "c.cr2", "d.orf"}) list.GetItems()->Add()->SetCaption(name);
  // c.cr2 is selected at index 2, then a.crw before it is deleted.
  list.GetItems()->GetItem(2)->SetSelected(true);
  list.GetItems()->Delete(0);
  // The selection moves with c.cr2 to index 1.
  EXPECT_EQ(list.GetSelectedIndexes(), std::vector<Integer>{1});
  ASSERT_NE(list.GetSelected(), nullptr);
  EXPECT_EQ(list.GetSelected()->GetCaption(), "c.cr2");
  list.SetItemFocused(1);
  list.GetItems()->Clear();
  EXPECT_EQ(list.GetSelCount(), 0);
  EXPECT_EQ(list.GetSelected(), nullptr);
  EXPECT_EQ(list.GetItemFocused(), -1) << "the focus rectangle goes too";

  list.GetItems()->Add()->SetCaption("e.dng");
  list.GetItems()->GetItem(0)->SetSelected(true);
  // Switching to owner data drops e.dng along with its selection.
  list.SetOwnerData(true);
  EXPECT_EQ(list.GetItems()->GetCount(), 0) << "held items are not counted ones";
  EXPECT_EQ(list.GetSelCount(), 0);
  // Five counted rows; row 4 is selected before the count changes.
  list.GetItems()->SetCount(5);
  list.GetItems()->GetItem(4)->SetSelected(true);
  list.GetItems()->SetCount(6);
  EXPECT_EQ(list.GetSelCount(), 0) << "a new count drops the selection";
  list.GetItems()->GetItem(4)->SetSelected(true);
  list.SetOwnerData(false);
  EXPECT_EQ(list.GetItems()->GetCount(), 0);
  EXPECT_EQ(list.GetSelCount(), 0);
  list.SetOwnerData(true);
  EXPECT_EQ(list.GetItems()->GetCount(), 0) << "the old count went with the switch";

  // Made with new so it can be deleted while the test still watches its model.
  auto* freed = new TListView;
  freed->GetItems()->Add()->SetCaption("f.raf");
  freed->GetItems()->GetItem(0)->SetSelected(true);
  int events = 0;
  // The handler is set after the selection is made, so only an event fired during deletion would
  // be counted.
  freed->OnSelectItem = [&](TObject*, TListItem*, bool) { ++events; };
  // The QPointer turns null once the model object is destroyed.
  QPointer<QAbstractItemModel> model = static_cast<QTreeView*>(freed->GetWidget())->model();
  delete freed;
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(model.isNull()) << "the list's model goes with it";
}
