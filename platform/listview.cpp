/*
 * Backs TListView with a Qt table model and a tree view that draws the report style. TListModel
 * holds no data: each paint reads rows from the items, and with OwnerData the one scratch item is
 * refilled by OnData. Every change to the items or columns is wrapped in the model's begin/end
 * insert, remove or reset calls so the view's row and column counts stay in step. TReportView
 * keeps the fill column sized to the width the other columns leave and draws the grid lines.
 * Selection changes reported by Qt's selection model reach SelectionChanged, which turns them into
 * OnSelectItem calls.
 */
#include "platform/listview.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <set>

#include "platform/itemviews_qt.h"
#include "platform/shellicons_qt.h"

/// The rows and columns the Qt view shows, read from the items (or from
/// OnData) whenever it paints.
class TListModel : public QAbstractTableModel {
 public:
  explicit TListModel(TListView* View) : FView(View) {}
  int rowCount(const QModelIndex& Parent) const override {
    // A valid parent means a child level, and this flat list has none. The count comes from
    // GetCount, so with OwnerData it is the count set by SetCount.
    return Parent.isValid() ? 0 : FView->FItems.GetCount();
  }
  int columnCount(const QModelIndex& Parent) const override {
    // At least one column, so captions still show when no column was added.
    return Parent.isValid() ? 0 : std::max(1, FView->GetColumnCount());
  }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (!Index.isValid()) return QVariant();
    if (Role == Qt::DecorationRole && Index.column() == 0) {
      // With OwnerData each call runs OnData to fill the scratch item. Only the first column shows
      // the icon.
      const Integer image = FView->FItems.GetItem(Index.row())->GetImageIndex();
      return image >= 0 ? QVariant(LKShellIcon(image)) : QVariant();
    }
    if (Role != Qt::DisplayRole) return QVariant();
    TListItem* item = FView->FItems.GetItem(Index.row());
    if (Index.column() == 0) return QString::fromStdString(item->GetCaption());
    TStrings* sub = item->GetSubItems();
    // Sub-item n fills column n+1. A row with fewer sub-items than columns shows empty cells.
    return Index.column() - 1 < sub->GetCount() ? QString::fromStdString(sub->Get(Index.column() - 1)) : QString();
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    // Sections past the defined columns have no caption. This includes the single column the model
    // shows when none was added.
    if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || Section >= FView->GetColumnCount())
      return QVariant();
    return QString::fromStdString(FView->GetColumn(Section).Caption);
  }
  void BeginInsert(int Row) { beginInsertRows(QModelIndex(), Row, Row); }
  void EndInsert() { endInsertRows(); }
  void BeginRemove(int Row) { beginRemoveRows(QModelIndex(), Row, Row); }
  void EndRemove() { endRemoveRows(); }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void Changed(int First, int Last) {
    // Spans every column of rows First..Last. With no columns, columnCount still answers 1, so the
    // range ends at column 0.
    emit dataChanged(index(First, 0), index(Last, std::max(0, columnCount(QModelIndex()) - 1)));
  }

 private:
  TListView* FView;
};

namespace {

/// The report view as the desktop draws it: the last column takes the width
/// the others leave (so a list that holds its columns shows no horizontal
/// scroll bar), and grid lines, when asked for, run between the columns and
/// between rows down to the bottom of the view.
class TReportView : public TFocusSelectionView<QTreeView> {
 public:
  TReportView() { header()->setStretchLastSection(false); }
  void SetGridLines(bool Value) {
    FGridLines = Value;
    viewport()->update();
  }
  /// The column that takes the width the others leave: FFill, or the last.
  int FillColumn() const {
    const int n = header()->count();
    // Any FFill outside the header's sections, including the default -1, falls back to the last
    // one. With no sections the result is -1, which FitLastColumn never uses.
    return FFill >= 0 && FFill < n ? FFill : n - 1;
  }
  void SetFill(int Column) { FFill = Column; }
  void FitLastColumn() {
    QHeaderView* h = header();
    const int n = h->count();
    if (n < 1) return;
    const int fill = FillColumn();
    int others = 0;
    for (int i = 0; i < n; ++i)
      if (i != fill) others += h->sectionSize(i);
    // Example: viewport 400 wide, other columns 100 and 150, so the fill column gets 150. When the
    // others exceed the viewport, the header's minimum section size applies.
    const int want = std::max(h->minimumSectionSize(), viewport()->width() - others);
    // Resizing only on a difference keeps the sectionResized handler from being fed needless
    // resizes.
    if (h->sectionSize(fill) != want) h->resizeSection(fill, want);
  }

 protected:
  bool viewportEvent(QEvent* Event) override {
    // Refits before Qt lays out the resized viewport.
    if (Event->type() == QEvent::Resize) FitLastColumn();
    return QTreeView::viewportEvent(Event);
  }
  void updateGeometries() override {
    FitLastColumn();
    QTreeView::updateGeometries();
  }

  // Grid lines are drawn after the rows, over the painted cells, in the button-face colour.
  void paintEvent(QPaintEvent* Event) override {
    QTreeView::paintEvent(Event);
    if (!FGridLines || model() == nullptr) return;
    QPainter p(viewport());
    const TColor line = ColorToRGB(clBtnFace);
    p.setPen(QColor(GetRValue(line), GetGValue(line), GetBValue(line)));
    const int width = viewport()->width(), height = viewport()->height();
    for (int i = 0; i < header()->count(); ++i) {
      // The right edge of each section, in scrolled viewport coordinates.
      const int x = header()->sectionViewportPosition(i) + header()->sectionSize(i) - 1;
      p.drawLine(x, 0, x, height);
    }
    if (model()->rowCount() == 0) return;
    const QModelIndex first = indexAt(QPoint(0, 0));
    const QModelIndex row = first.isValid() ? first : model()->index(0, 0);
    // One step serves every row because the constructor sets uniform row heights. Lines then
    // continue past the last item down to the bottom of the view.
    const int step = rowHeight(row);
    if (step <= 0) return;
    // Example: the top visible row starts at y = -5 with step 20, so lines fall at 14, 34, 54 and
    // so on.
    for (int y = visualRect(row).top() + step - 1; y < height; y += step) p.drawLine(0, y, width, y);
  }

 private:
  bool FGridLines = false;
  int FFill = -1;
};

// The constructor always passes a TReportView as the control's widget, so the cast holds.
TReportView* View(const TListView* V) { return static_cast<TReportView*>(V->GetWidget()); }

std::vector<Integer> Rows(const QItemSelection& Selection) {
  // A row selection lists one index per column; the set removes the duplicates and sorts the rows.
  std::set<Integer> rows;
  for (const QModelIndex& i : Selection.indexes()) rows.insert(i.row());
  return std::vector<Integer>(rows.begin(), rows.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// TListItem and TListItems
// ---------------------------------------------------------------------------

void TListItem::SetCaption(const String& Value) {
  FCaption = Value;
  // With OwnerData the item is the scratch copy, and the view reads the next OnData result
  // instead, so no change is signalled.
  if (!FView->FOwnerData) FView->FModel->Changed(FIndex, FIndex);
}

void TListItem::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  if (!FView->FOwnerData) FView->FModel->Changed(FIndex, FIndex);
}

bool TListItem::GetSelected() const {
  // The item's FIndex is its row in the model.
  return View(FView)->selectionModel()->isRowSelected(FIndex, QModelIndex());
}

void TListItem::SetSelected(bool Value) {
  const QModelIndex i = FView->FModel->index(FIndex, 0);
  View(FView)->selectionModel()->select(
      i, (Value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

TListItems::~TListItems() = default;

Integer TListItems::GetCount() const {
  return FView->FOwnerData ? FVirtualCount : static_cast<Integer>(FItems.size());
}

TListItem* TListItems::Add() {
  if (FView->FOwnerData) throw EInvalidOperation("Items of an owner-data list view are counted, not added");
  const Integer row = static_cast<Integer>(FItems.size());
  // Rows must be announced before the vector grows, so the count rowCount reports changes between
  // begin and end.
  FView->FModel->BeginInsert(row);
  FItems.push_back(std::unique_ptr<TListItem>(new TListItem(FView)));
  FItems.back()->FIndex = row;
  FView->FModel->EndInsert();
  return FItems.back().get();
}

void TListItems::Delete(Integer Index) {
  if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
  if (FView->FOwnerData) {
    // With OwnerData any index just lowers the count by one. Which row is gone is up to what
    // OnData answers afterwards.
    SetCount(FVirtualCount - 1);
    return;
  }
  FView->FModel->BeginRemove(Index);
  FItems.erase(FItems.begin() + Index);
  // Renumbers the items after the removed one so each FIndex matches its row again.
  for (size_t i = static_cast<size_t>(Index); i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<Integer>(i);
  FView->FModel->EndRemove();
}

void TListItems::Clear() {
  FView->FModel->BeginReset();
  FItems.clear();
  // Clears both the held items and the counted ones, whichever mode is set.
  FVirtualCount = 0;
  FView->FModel->EndReset();
}

void TListItems::SetCount(Integer Value) {
  if (!FView->FOwnerData) throw EInvalidOperation("Only an owner-data list view takes a count");
  QTreeView* v = View(FView);
  // The top row is read before the reset; it is -1 when nothing is shown. Example: top row 50, new
  // count 20, so the view scrolls to row 19 at the top.
  const int top = v->indexAt(QPoint(0, 0)).row();
  FView->FModel->BeginReset();
  FVirtualCount = std::max(0, Value);
  FView->FModel->EndReset();
  if (top > 0 && FVirtualCount > 0)
    v->scrollTo(FView->FModel->index(std::min(top, FVirtualCount - 1), 0), QAbstractItemView::PositionAtTop);
}

TListItem* TListItems::GetItem(Integer Index) {
  if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
  if (!FView->FOwnerData) return FItems[static_cast<size_t>(Index)].get();
  // One scratch item is made on first use and reused, so an earlier returned pointer now shows
  // this row. The fields are reset so OnData starts from an empty item.
  if (!FScratch) FScratch.reset(new TListItem(FView));
  TListItem* item = FScratch.get();
  item->FIndex = Index;
  item->FCaption.clear();
  item->FSubItems.Clear();
  item->FData = nullptr;
  item->FImageIndex = -1;
  if (FView->OnData) FView->OnData(FView, item);
  return item;
}

// ---------------------------------------------------------------------------
// TListView
// ---------------------------------------------------------------------------

TListView::TListView(TComponent* AOwner)
    : TWidgetControl(AOwner, new TReportView()), FItems(this), FModel(new TListModel(this)) {
  TReportView* v = View(this);
  // A flat, read-only table: no tree decoration, no expanding, whole-row selection, no editing.
  v->setRootIsDecorated(false);
  v->setUniformRowHeights(true);
  v->setItemsExpandable(false);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->setModel(FModel);
  // As a child of the view, the model is deleted with it.
  FModel->setParent(v);
  WatchWidget(v->viewport());
  QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged,
                   [this](const QItemSelection& Selected, const QItemSelection& Deselected) {
                     // Deselected rows go first, then selected ones, the order SelectionChanged
                     // keeps.
                     SelectionChanged(Rows(Deselected), Rows(Selected));
                   });
  QObject::connect(v, &QTreeView::doubleClicked, [this](const QModelIndex&) { DblClick(); });
  QObject::connect(v->header(), &QHeaderView::sectionResized, [v](int Section, int, int) {
    // FitLastColumn's own resize of the fill column also arrives here and is ignored, so it does
    // not refit itself again. A user dragging another column triggers a refit.
    if (Section != v->FillColumn()) v->FitLastColumn();
  });
  QObject::connect(v->header(), &QHeaderView::sectionClicked, [this](int Section) {
    if (OnColumnClick) OnColumnClick(this, Section);
  });
  SetMultiSelect(false);
  SetTabStop(true);
  SetBounds(GetLeft(), GetTop(), 250, 150);
}

TListView::~TListView() {
  // The Qt view may still ask for rows while it goes.
  View(this)->setModel(nullptr);
  // Handlers are cleared after the model is detached, so nothing calls back into a list view being
  // destroyed.
  OnData = nullptr;
  OnSelectItem = nullptr;
}

TListColumn& TListView::AddColumn(const String& Caption, Integer Width, Integer Tag) {
  // Adding a column changes the column count, which needs a model reset.
  FModel->BeginReset();
  FColumns.push_back(TListColumn{Caption, Width, Tag});
  FModel->EndReset();
  SetColumnWidths();
  return FColumns.back();
}

const TListColumn& TListView::GetColumn(Integer Index) const {
  if (Index < 0 || Index >= GetColumnCount()) ListIndexError(Index);
  return FColumns[static_cast<size_t>(Index)];
}

void TListView::DeleteColumn(Integer Index) {
  if (Index < 0 || Index >= GetColumnCount()) ListIndexError(Index);
  FModel->BeginReset();
  FColumns.erase(FColumns.begin() + Index);
  FModel->EndReset();
  SetColumnWidths();
}

void TListView::SetFillColumn(Integer Index) {
  View(this)->SetFill(Index);
  SetColumnWidths();
}

void TListView::FitColumnToText(Integer Index, const String& Widest) {
  if (Index < 0 || Index >= GetColumnCount()) ListIndexError(Index);
  TReportView* v = View(this);
  const int text = v->fontMetrics().horizontalAdvance(QString::fromStdString(Widest));
  // Example: text 100 pixels wide and a focus-frame margin of 2 give 100 + 2*2 + 8 = 112.
  const int pad = v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) * 2 + 8;
  FColumns[static_cast<size_t>(Index)].Width = text + pad;
  SetColumnWidths();
}

void TListView::SetColumnWidths() {
  // The stored widths are applied, then the fill column is resized on screen. Its width in
  // FColumns stays as stored.
  for (size_t i = 0; i < FColumns.size(); ++i) View(this)->setColumnWidth(static_cast<int>(i), FColumns[i].Width);
  View(this)->FitLastColumn();
}

void TListView::SetOwnerData(bool Value) {
  if (Value == FOwnerData) return;
  // Items held in the old mode are dropped before the mode flips.
  FItems.Clear();
  FOwnerData = Value;
}

void TListView::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  View(this)->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListView::SetGridLines(bool Value) { View(this)->SetGridLines(Value); }

void TListView::SetViewStyle(TViewStyle Value) {
  FViewStyle = Value;
  // Only the report style shows the header; the rows are drawn the same in every style.
  View(this)->setHeaderHidden(Value != vsReport);
}

TListItem* TListView::GetSelected() {
  const QModelIndexList rows = View(this)->selectionModel()->selectedRows();
  if (rows.isEmpty()) return nullptr;
  Integer first = rows.front().row();
  // selectedRows is in selection order, so the smallest row is searched for.
  for (const QModelIndex& i : rows) first = std::min(first, i.row());
  return FItems.GetItem(first);
}

void TListView::SetSelected(TListItem* Value) {
  QItemSelectionModel* sm = View(this)->selectionModel();
  if (Value == nullptr) {
    sm->clearSelection();
    return;
  }
  sm->select(FModel->index(Value->FIndex, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

Integer TListView::GetSelCount() const {
  // selectedRows counts rows whose columns are all selected, which whole-row selection ensures.
  return static_cast<Integer>(View(this)->selectionModel()->selectedRows().size());
}

std::vector<Integer> TListView::GetSelectedIndexes() const {
  std::vector<Integer> rows;
  for (const QModelIndex& i : View(this)->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TListView::MakeVisible(Integer Index) {
  if (Index < 0 || Index >= FItems.GetCount()) return;
  View(this)->scrollTo(FModel->index(Index, 0));
}

Integer TListView::GetItemFocused() const {
  const QModelIndex i = View(this)->selectionModel()->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TListView::SetItemFocused(Integer Index) {
  // NoUpdate moves the focus rectangle without touching the selection.
  View(this)->selectionModel()->setCurrentIndex(FModel->index(Index, 0), QItemSelectionModel::NoUpdate);
}

void TListView::UpdateItems(Integer First, Integer Last) {
  if (FItems.GetCount() == 0) return;
  // Example: First -3, Last 100 with 10 items gives rows 0..9.
  FModel->Changed(std::max(0, First), std::min(Last, FItems.GetCount() - 1));
}

void TListView::SelectionChanged(const std::vector<Integer>& Deselected, const std::vector<Integer>& Selected) {
  if (!OnSelectItem) return;
  for (Integer row : Deselected)
    if (row < FItems.GetCount()) OnSelectItem(this, FItems.GetItem(row), false);
  for (Integer row : Selected)
    if (row < FItems.GetCount()) OnSelectItem(this, FItems.GetItem(row), true);
}
