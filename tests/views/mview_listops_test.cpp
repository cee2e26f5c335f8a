// The thumbnail view's list operations: what the bitmap-change handlers are
// told of each, where the selection goes, the order a sort leaves, and the
// sizes a stored picture records.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

#include "core/lkbitmap.h"
#include "io/lkmio.h"
#include "tests/views/mview_fixture.h"
#include "views/lumerakmview.h"

namespace mview_listops_test {

using Op = std::tuple<Integer, Integer, Integer>;  // code, index, second index

class MViewListOps : public ShownThumbView {
 protected:
  // Appends entries holding pictures Widths[i] wide.
  void AddWidths(const std::vector<Integer>& Widths) {
    for (Integer w : Widths) {
      const Integer idx = view_->AppendImage();
      TLKBitmap b(w, 10, lk24RGB);
      view_->SetLKBitmap(idx, &b);
    }
  }
  std::vector<Integer> Widths() {
    std::vector<Integer> out;
    for (Integer i = 0; i < view_->GetImageCount(); ++i) out.push_back(view_->GetImageWidth(i));
    return out;
  }
};

// Each operation tells the handlers its code and indexes while they run and
// forgets them afterwards.
TEST_F(MViewListOps, HandlersAreToldTheOperationAndItsIndexes) {
  AddWidths({10, 11, 12});
  std::vector<Op> seen;
  const Integer handle = view_->RegisterBitmapChangeEvent([&](TObject*, bool) {
    if (view_->GetLastOp() != 0) seen.emplace_back(view_->GetLastOp(), view_->GetLastOpIdx(), view_->GetLastOpP1());
  });
  struct Case {
    const char* name;
    std::function<void()> run;
    Integer code, idx;
    Integer p1;  // -1: not checked
  } cases[] = {
      {"insert past the end appends", [&] { view_->InsertImageEx(10); }, 1, 3, -1},
      {"insert before an entry", [&] { view_->InsertImage(1); }, 1, 1, -1},
      {"delete", [&] { view_->DeleteImage(0); }, 2, 0, -1},
      {"move", [&] { view_->MoveImage(0, 2); }, 3, 0, 2},
      {"swap", [&] { view_->SwapImages(2, 1); }, 4, 2, 1},
  };
  for (const Case& c : cases) {
    seen.clear();
    c.run();
    ASSERT_FALSE(seen.empty()) << c.name;
    EXPECT_EQ(std::get<0>(seen[0]), c.code) << c.name;
    EXPECT_EQ(std::get<1>(seen[0]), c.idx) << c.name;
    if (c.p1 >= 0) EXPECT_EQ(std::get<2>(seen[0]), c.p1) << c.name;
    EXPECT_EQ(view_->GetLastOp(), 0) << c.name;
  }
  view_->RemoveBitmapChangeEvent(handle);
}

// Clearing deselects, tells the component of each entry going (the last
// first), and leaves an empty grid that no longer scrolls.
TEST_F(MViewListOps, ClearEmptiesTheListTheSelectionAndTheComponentsRecords) {
  AddWidths({10, 11, 12, 13, 14, 15});
  TLumerakMIO* mio = view_->GetLumerakMIO();
  ASSERT_EQ(mio->GetParamsCount(), 6);
  view_->SetEnableMultiSelect(true);
  view_->SelectAll();
  view_->SetViewXY(150, 0);
  ASSERT_EQ(view_->GetViewX(), 150);
  std::vector<Op> seen;
  const Integer handle = view_->RegisterBitmapChangeEvent([&](TObject*, bool) {
    if (view_->GetLastOp() != 0) seen.emplace_back(view_->GetLastOp(), view_->GetLastOpIdx(), view_->GetLastOpP1());
  });
  view_->Clear();
  view_->RemoveBitmapChangeEvent(handle);
  std::vector<Integer> deleted;
  for (const Op& op : seen) {
    EXPECT_EQ(std::get<0>(op), 2);
    deleted.push_back(std::get<1>(op));
  }
  EXPECT_EQ(deleted, (std::vector<Integer>{5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(mio->GetParamsCount(), 0);
  EXPECT_EQ(view_->GetImageCount(), 0);
  EXPECT_EQ(view_->GetSelectedImage(), -1);
  EXPECT_EQ(view_->MultiSelectedImagesCount(), 0);
  EXPECT_EQ(view_->GetViewX(), 0);
  view_->SetViewXY(150, 0);
  EXPECT_EQ(view_->GetViewX(), 0);
  // The list takes new entries as before.
  AddWidths({20});
  EXPECT_EQ(Widths(), std::vector<Integer>{20});
  EXPECT_EQ(mio->GetParamsCount(), 1);
}

TEST_F(MViewListOps, TheSelectionFollowsInsertsAndDeletes) {
  AddWidths({10, 11, 12, 13});
  // Inserting at the selected entry keeps that picture selected.
  view_->SetSelectedItem(1);
  view_->InsertImageEx(1);
  EXPECT_EQ(view_->GetSelectedImage(), 2);
  EXPECT_EQ(view_->GetImageWidth(2), 11);
  // InsertImage selects the new entry, wherever it went.
  view_->InsertImage(1);
  EXPECT_EQ(view_->GetSelectedImage(), 1);
  view_->InsertImage(99);
  EXPECT_EQ(view_->GetSelectedImage(), view_->GetImageCount() - 1);
  // Deleting after a selected first entry keeps it.
  view_->SetSelectedItem(0);
  view_->DeleteImage(2);
  EXPECT_EQ(view_->GetSelectedImage(), 0);
  EXPECT_EQ(view_->GetImageWidth(0), 10);
}

TEST_F(MViewListOps, SortLeavesTheWholeListInOrder) {
  const std::vector<std::vector<Integer>> lists = {
      {15, 14, 13, 12, 11, 10}, {12, 10, 15, 11, 14, 13}, {10, 11, 12, 13, 14, 15}, {11, 10}};
  for (const auto& list : lists) {
    view_->Clear();
    AddWidths(list);
    view_->Sort([&](Integer a, Integer b) { return view_->GetImageWidth(a) - view_->GetImageWidth(b); });
    std::vector<Integer> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Widths(), sorted);
  }
}

// A picture stored as a thumbnail is fitted into the cell on each axis and
// records the size it was handed in with; a missing picture stores nothing.
TEST_F(MViewListOps, StoredThumbnailsKeepTheirOriginalSize) {
  view_->StoreType = lktThumb;
  view_->SetThumbWidth(100);
  view_->SetThumbHeight(60);
  TLKBitmap wide(300, 30, lk24RGB), tall(90, 180, lk24RGB);
  view_->SetLKBitmap(view_->AppendImage(), &wide);
  view_->SetLKBitmap(view_->AppendImage(), &tall);
  struct Case {
    Integer idx, w, h, ow, oh;
  } cases[] = {{0, 100, 10, 300, 30}, {1, 30, 60, 90, 180}};
  for (const Case& c : cases) {
    EXPECT_EQ(view_->GetImageWidth(c.idx), c.w) << c.idx;
    EXPECT_EQ(view_->GetImageHeight(c.idx), c.h) << c.idx;
    EXPECT_EQ(view_->GetImageOriginalWidth(c.idx), c.ow) << c.idx;
    EXPECT_EQ(view_->GetImageOriginalHeight(c.idx), c.oh) << c.idx;
  }
  view_->SetLKBitmapEx(1, nullptr);
  EXPECT_EQ(view_->GetImageWidth(1), 30);
}

}  // namespace mview_listops_test
