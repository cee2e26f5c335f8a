/*
 * Keeps a tree of TTreeNode objects alongside the QTreeWidget that shows them. Each node points at
 * its QTreeWidgetItem, and each item stores its node's address under kNodeRole so the widget's
 * signals can find the node again. TTreeNodes inserts and deletes on both sides together, so each
 * sibling list keeps the same order as the widget's children. Changes made from code run under
 * QSignalBlocker and do not re-enter the view's handlers. Expand, collapse, selection and edit
 * signals from the widget go through TTreeView, which asks the Changing, Expanding and Collapsing
 * handlers first and restores the widget when one refuses.
 */
#include "platform/treeview.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "platform/itemviews_qt.h"
#include "platform/shellicons_qt.h"
#include <algorithm>

namespace {

// The data role under which each item keeps its node's address as a quintptr. NodeOf reads it
// back.
constexpr int kNodeRole = Qt::UserRole + 1;

// The view's widget is the QTreeWidget passed in the constructor, so this cast holds.
QTreeWidget* Tree(const TTreeView* View) { return static_cast<QTreeWidget*>(View->GetWidget()); }

}  // namespace

// ---------------------------------------------------------------------------
// TTreeNode
// ---------------------------------------------------------------------------

void TTreeNode::SetText(const String& Value) {
  // FText is set before the item, so any itemChanged signal that still got through would find the
  // text unchanged and be ignored.
  FText = Value;
  const QSignalBlocker block(Tree(FView));
  FItem->setText(0, QString::fromStdString(Value));
}

// True also for a node without children whose indicator was turned on by SetHasChildren.
bool TTreeNode::GetHasChildren() const {
  return !FChildren.empty() || FItem->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

void TTreeNode::SetHasChildren(bool Value) {
  FItem->setChildIndicatorPolicy(Value ? QTreeWidgetItem::ShowIndicator
                                       : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool TTreeNode::GetExpanded() const { return FItem->isExpanded(); }

void TTreeNode::SetExpanded(bool Value) {
  if (Value == FItem->isExpanded()) return;
  // The item's signal runs the events, as for the user's click.
  FItem->setExpanded(Value);
}

// Selection is read from the view's FSelected, which SelectionChanged keeps, not from the widget's
// own selection.
bool TTreeNode::GetSelected() const { return FView->FSelected == this; }

void TTreeNode::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  ShowIcon();
}

void TTreeNode::SetSelectedIndex(Integer Value) {
  FSelectedIndex = Value;
  ShowIcon();
}

void TTreeNode::ShowIcon() {
  const QSignalBlocker block(Tree(FView));
  // Example: image 3 and selected image 5 give 5 while the node is selected and 3 otherwise. A
  // selected image of -1 always gives 3.
  const Integer i = GetSelected() && FSelectedIndex >= 0 ? FSelectedIndex : FImageIndex;
  FItem->setIcon(0, LKShellIcon(i));
}

TTreeNode* TTreeNode::GetItem(Integer Index) const {
  // Only indexes from 0 to GetCount()-1 are accepted; any other goes to ListIndexError.
  if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
  return FChildren[static_cast<size_t>(Index)];
}

Integer TTreeNode::GetIndex() const {
  const auto& siblings = FView->FItems.SiblingsOf(FParent);
  // Found by a linear search of the parent's list, or of the roots for a top node. A node missing
  // from the list would give the list's size.
  return static_cast<Integer>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

TTreeNode* TTreeNode::GetNextSibling() const {
  const auto& siblings = FView->FItems.SiblingsOf(FParent);
  const size_t i = static_cast<size_t>(GetIndex()) + 1;
  return i < siblings.size() ? siblings[i] : nullptr;
}

// Deletes from the back. Each Delete takes the child out of this node's list, so the loop ends
// when the list is empty.
void TTreeNode::DeleteChildren() {
  while (!FChildren.empty()) FView->FItems.Delete(FChildren.back());
}

void TTreeNode::Delete() { FView->FItems.Delete(this); }

// ---------------------------------------------------------------------------
// TTreeNodes
// ---------------------------------------------------------------------------

TTreeNodes::~TTreeNodes() {
  // Frees the nodes without touching the widget. The view's destructor has already emptied the
  // roots through Clear.
  for (TTreeNode* n : FRoots) Free(n);
}

TTreeNode* TTreeNodes::GetRoot(Integer Index) const {
  if (Index < 0 || Index >= GetRootCount()) ListIndexError(Index);
  return FRoots[static_cast<size_t>(Index)];
}

// Index must lie from 0 to the number of siblings and is not checked here. The same Index places
// the item among the widget's children and the node in its sibling list.
TTreeNode* TTreeNodes::InsertAt(TTreeNode* Parent, Integer Index, const String& Text) {
  QTreeWidget* tree = Tree(FView);
  // Blocked so that adding the item sends no selection or change signals to the view's handlers.
  const QSignalBlocker block(tree);
  auto* node = new TTreeNode(FView, Parent);
  node->FText = Text;
  node->FItem = new QTreeWidgetItem(QStringList(QString::fromStdString(Text)));
  // This address is what NodeOf turns back into this node.
  node->FItem->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
  node->FItem->setFlags(node->FItem->flags() | Qt::ItemIsEditable);
  if (Parent != nullptr)
    Parent->FItem->insertChild(Index, node->FItem);
  else
    tree->insertTopLevelItem(Index, node->FItem);
  auto& siblings = SiblingsOf(Parent);
  siblings.insert(siblings.begin() + Index, node);
  return node;
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const String& Text) {
  return InsertAt(Parent, static_cast<Integer>(SiblingsOf(Parent).size()), Text);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const String& Text) { return InsertAt(Parent, 0, Text); }

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const String& Text) {
  // Adds at the end of Sibling's list. A null Sibling, or a root Sibling, adds a root.
  return AddChild(Sibling != nullptr ? Sibling->FParent : nullptr, Text);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const String& Text) {
  if (Sibling == nullptr) return AddChild(nullptr, Text);
  // The new node takes Sibling's place: inserting before the node at 2 puts the new one at 2 and
  // moves Sibling to 3.
  return InsertAt(Sibling->FParent, Sibling->GetIndex(), Text);
}

void TTreeNodes::Free(TTreeNode* Node) {
  for (TTreeNode* c : Node->FChildren) Free(c);
  // A node's children are freed before the node itself.
  delete Node;
}

void TTreeNodes::Delete(TTreeNode* Node) {
  if (Node == nullptr) return;
  // A selection inside the deleted branch moves off it first (telling).
  for (TTreeNode* s = FView->FSelected; s != nullptr; s = s->FParent)
    if (s == Node) {
      // Cleared before OnChange, so the handler sees no selected node.
      FView->FSelected = nullptr;
      if (FView->OnChange) FView->OnChange(FView, nullptr);
      break;
    }
  auto& siblings = SiblingsOf(Node->FParent);
  // Taken out of its parent's list first, so indexes and sibling walks no longer see it.
  siblings.erase(std::remove(siblings.begin(), siblings.end(), Node), siblings.end());
  {
    // Blocked so that deleting the items sends no selection change into SelectionChanged while the
    // nodes are being freed.
    const QSignalBlocker block(Tree(FView));
    delete Node->FItem;  // and the items of the children
  }
  // Each node's children are pushed onto the stack before the node is deleted, so the whole branch
  // is freed without recursion.
  std::vector<TTreeNode*> stack{Node};
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    stack.insert(stack.end(), n->FChildren.begin(), n->FChildren.end());
    delete n;
  }
}

// Deletes the last root each time until none is left.
void TTreeNodes::Clear() {
  while (!FRoots.empty()) Delete(FRoots.back());
}

// ---------------------------------------------------------------------------
// TTreeView
// ---------------------------------------------------------------------------

TTreeView::TTreeView(TComponent* AOwner)
    : TWidgetControl(AOwner, new TFocusSelectionView<QTreeWidget>()), FItems(this) {
  QTreeWidget* tree = Tree(this);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  // Editing starts with the edit key or a click on an already selected item. SetReadOnly switches
  // between these triggers and none.
  tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  WatchWidget(tree->viewport());
  QObject::connect(tree, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* I) { ItemExpanded(I); });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, [this](QTreeWidgetItem* I) { ItemCollapsed(I); });
  QObject::connect(tree, &QTreeWidget::itemSelectionChanged, [this] { SelectionChanged(); });
  QObject::connect(tree, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* I, int) {
    // A rename in place.
    TTreeNode* n = NodeOf(I);
    if (n == nullptr) return;
    String text = I->text(0).toStdString();
    // Any itemChanged that leaves the text equal to FText, such as a change to another role, is
    // ignored.
    if (text == n->FText) return;
    n->FText = text;
    if (OnEdited) {
      OnEdited(this, n, text);
      if (text != n->FText) n->SetText(text);
    }
  });
  SetTabStop(true);
  // The default size is 121 by 97, and the current position is kept.
  SetBounds(GetLeft(), GetTop(), 121, 97);
}

TTreeView::~TTreeView() {
  // Signals are blocked and FSelected is cleared first, so deleting the nodes calls neither
  // SelectionChanged nor OnChange.
  const QSignalBlocker block(Tree(this));
  FSelected = nullptr;
  FItems.Clear();
}

TTreeNode* TTreeView::NodeOf(QTreeWidgetItem* Item) const {
  if (Item == nullptr) return nullptr;
  // Any item without the role gives a null pointer, because an empty QVariant converts to 0.
  return reinterpret_cast<TTreeNode*>(Item->data(0, kNodeRole).value<quintptr>());
}

void TTreeView::SetReadOnly(bool Value) {
  FReadOnly = Value;
  Tree(this)->setEditTriggers(Value ? QAbstractItemView::NoEditTriggers
                                    : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

// Negative values count as 0.
void TTreeView::SetIndent(Integer Value) { Tree(this)->setIndentation(std::max(0, Value)); }

void TTreeView::ItemExpanded(QTreeWidgetItem* Item) {
  TTreeNode* node = NodeOf(Item);
  if (node == nullptr) return;
  // A handler refuses by setting allow to false.
  bool allow = true;
  if (OnExpanding) OnExpanding(this, node, allow);
  // By now the widget has already expanded the item. It is collapsed again with signals blocked,
  // so no collapse events run and OnExpanded is skipped.
  if (!allow) {
    const QSignalBlocker block(Tree(this));
    Item->setExpanded(false);
    return;
  }
  if (OnExpanded) OnExpanded(this, node);
}

void TTreeView::ItemCollapsed(QTreeWidgetItem* Item) {
  TTreeNode* node = NodeOf(Item);
  if (node == nullptr) return;
  bool allow = true;
  if (OnCollapsing) OnCollapsing(this, node, allow);
  // Refused: the item is expanded again with signals blocked, and OnCollapsed is skipped.
  if (!allow) {
    const QSignalBlocker block(Tree(this));
    Item->setExpanded(true);
    return;
  }
  if (OnCollapsed) OnCollapsed(this, node);
}

TTreeNode* TTreeView::GetSelected() const { return FSelected; }

void TTreeView::SetSelected(TTreeNode* Value) {
  QTreeWidget* tree = Tree(this);
  if (Value == nullptr) {
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
  } else {
    tree->setCurrentItem(Value->FItem);
  }
  // Also runs when the widget's signal has already moved FSelected to Value; in that case it
  // returns at once.
  SelectionChanged();
}

void TTreeView::SelectionChanged() {
  QTreeWidget* tree = Tree(this);
  const QList<QTreeWidgetItem*> chosen = tree->selectedItems();
  // Only the first selected item counts.
  TTreeNode* node = chosen.isEmpty() ? nullptr : NodeOf(chosen.front());
  if (node == FSelected) return;
  bool allow = true;
  if (OnChanging) OnChanging(this, node, allow);
  // Refused: with signals blocked, the widget goes back to FSelected, or to no selection when
  // FSelected is null.
  if (!allow) {
    const QSignalBlocker block(tree);
    tree->setCurrentItem(FSelected != nullptr ? FSelected->FItem : nullptr);
    if (FSelected == nullptr) tree->clearSelection();
    return;
  }
  TTreeNode* old = FSelected;
  FSelected = node;
  // Both nodes redraw their icons after FSelected moves, because ShowIcon chooses the image
  // through GetSelected.
  if (old != nullptr) old->ShowIcon();
  if (node != nullptr) node->ShowIcon();
  if (OnChange) OnChange(this, node);
}
