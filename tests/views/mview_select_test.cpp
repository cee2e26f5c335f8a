// The thumbnail view's selection driven by keys, the mouse and the program,
// with the scrolling that brings the new selection into view.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"
#include "tests/views/mview_fixture.h"

namespace {

// Oblong cells (100 x 80) with unequal borders (4 across, 6 down) in eight
// columns: the grid is wider and taller than the client, so both axes
// scroll. Cell i lies at ((i % 8) * 104 + 4, (i / 8) * 86 + 6).
class MViewSelect : public ShownThumbView {
 protected:
  void SetUp() override {
    ShownThumbView::SetUp();
    SetGrid(100, 80, 4, 6, 8);
    AddLevels(40, 5);
    view_->Deselect();
    cw_ = view_->GetClientWidth();
    ch_ = view_->GetClientHeight();
  }
  void TearDown() override {
    TestHooks::SetKeyState(VK_SHIFT, std::nullopt);
    TestHooks::SetKeyState(VK_CONTROL, std::nullopt);
    ShownThumbView::TearDown();
  }

  static Integer X(Integer I) { return (I % 8) * 104 + 4; }
  static Integer Y(Integer I) { return (I / 8) * 86 + 6; }

  void Key(Word K) { view_->Perform(WM_KEYDOWN, K, 0); }

  std::vector<Integer> Listed() {
    std::vector<Integer> out;
    for (Integer i = 0; i < view_->MultiSelectedImagesCount(); ++i) out.push_back(view_->MultiSelectedImages(i));
    return out;
  }

  Integer cw_ = 0, ch_ = 0;
};

TEST_F(MViewSelect, KeysMoveTheSelectionAndBringItIntoView) {
  // The grid is as the fixture says, and larger than the client both ways.
  ASSERT_EQ(view_->GetImageX(30), X(30));
  ASSERT_EQ(view_->GetImageY(30), Y(30));
  ASSERT_LT(cw_, 8 * 104 + 4);
  ASSERT_LT(ch_, 5 * 86 + 6);
  // Three whole rows fit: a page is 24 images.
  const Integer page = 8 * ((ch_ - 6) / 86);
  ASSERT_EQ(page, 24);
  struct Case {
    const char* name;
    Integer from, vx, vy;
    Word key;
    Integer to, ex, ey;
  } cases[] = {
      // A cell left of the view: its borders show to its top left.
      {"left", 9, 300, 100, VK_LEFT, 8, X(8) - 4, Y(8) - 6},
      {"left, seen", 10, 0, 0, VK_LEFT, 9, 0, 0},
      {"left, in a middle column", 11, 400, 100, VK_LEFT, 10, X(10) - 4, Y(10) - 6},
      // From the first cell left has no cell to go to: the cell stays
      // selected and comes back into view.
      {"left at the first", 0, 300, 120, VK_LEFT, 0, 0, 0},
      // A cell right of the view: its borders show to its bottom right.
      {"right", 3, 0, 0, VK_RIGHT, 4, X(4) + 104 - cw_, 0},
      {"right, to a row below the view", 23, 400, 0, VK_RIGHT, 24, 0, Y(24) + 86 - ch_},
      // Up scrolls the rows first, then the columns when still hidden.
      {"up", 17, 0, 120, VK_UP, 9, 0, Y(9) - 6},
      {"up and across", 17, 400, 120, VK_UP, 9, X(9) - 4, Y(9) - 6},
      // From the first cell up stays there and brings it back into view.
      {"up at the first", 0, 0, 120, VK_UP, 0, 0, 0},
      // Down likewise, to the bottom right.
      {"down", 25, 0, 0, VK_DOWN, 33, 0, Y(33) + 86 - ch_},
      {"down and across", 29, 0, 0, VK_DOWN, 37, X(37) + 104 - cw_, Y(37) + 86 - ch_},
      {"page down", 2, 0, 0, VK_NEXT, 2 + page, 0, Y(2 + page) + 86 - ch_},
      {"page down at the end", 30, 0, 0, VK_NEXT, 39, X(39) + 104 - cw_, Y(39) + 86 - ch_},
      {"page up", 33, 0, 120, VK_PRIOR, 33 - page, 0, Y(33 - page) - 6},
      {"page up at the start", 5, 0, 0, VK_PRIOR, 0, 0, 0},
      {"page up at the first", 0, 0, 120, VK_PRIOR, 0, 0, 0},
      {"home", 20, 200, 100, VK_HOME, 0, 0, 0},
      {"end", 0, 0, 0, VK_END, 39, X(39) + 104 - cw_, Y(39) + 86 - ch_},
  };
  Integer changes = 0, nonzero = 0;
  view_->OnViewChange = [&](TObject*, Integer c) {
    ++changes;
    nonzero += c != 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->SetSelectedItem(c.from);
    view_->SetViewXY(c.vx, c.vy);
    changes = 0;
    Key(c.key);
    EXPECT_EQ(view_->GetSelectedImage(), c.to);
    EXPECT_EQ(view_->GetViewX(), c.ex);
    EXPECT_EQ(view_->GetViewY(), c.ey);
    EXPECT_EQ(view_->GetImageVisibility(c.to), 2);
    EXPECT_GE(changes, 1);
  }
  view_->OnViewChange = nullptr;
  EXPECT_EQ(nonzero, 0);
  // Other keys, a view that does not move the selection by keys, and
  // playing leave the selection alone.
  view_->SetSelectedItem(12);
  Key('A');
  EXPECT_EQ(view_->GetSelectedImage(), 12);
  view_->KeyInteract = TLKMKeyInteract{};
  Key(VK_RIGHT);
  EXPECT_EQ(view_->GetSelectedImage(), 12);
  view_->KeyInteract = TLKMKeyInteract{mkiMoveSelected};
  // With nothing selected, page down starts from the first page.
  view_->Deselect();
  view_->SetViewXY(0, 0);
  Key(VK_NEXT);
  EXPECT_EQ(view_->GetSelectedImage(), page - 1);
  view_->Deselect();
  Key(VK_PRIOR);
  EXPECT_EQ(view_->GetSelectedImage(), -1);
}

TEST_F(MViewSelect, ShiftOrCtrlWithKeysExtendsTheList) {
  view_->EnableMultiSelect = true;
  view_->SetSelectedItem(3);
  Integer keyEvents = 0;
  view_->OnKeyDown = [&](TObject*, Word&, TShiftState) { ++keyEvents; };
  TestHooks::SetKeyState(VK_SHIFT, true);
  Key(VK_RIGHT);
  TestHooks::SetKeyState(VK_SHIFT, std::nullopt);
  TestHooks::SetKeyState(VK_CONTROL, true);
  Key(VK_DOWN);
  TestHooks::SetKeyState(VK_CONTROL, std::nullopt);
  EXPECT_EQ(Listed(), (std::vector<Integer>{3, 4, 12}));
  EXPECT_EQ(view_->GetSelectedImage(), 12);
  // Back onto a listed image with Shift keeps it, as the last one.
  TestHooks::SetKeyState(VK_SHIFT, true);
  Key(VK_UP);
  TestHooks::SetKeyState(VK_SHIFT, std::nullopt);
  EXPECT_EQ(Listed(), (std::vector<Integer>{3, 12, 4}));
  EXPECT_EQ(view_->GetSelectedImage(), 4);
  // A plain key starts a new list.
  Key(VK_LEFT);
  EXPECT_EQ(Listed(), std::vector<Integer>{3});
  // Left from the first image has nowhere to go: the list stays as it is.
  Key(VK_HOME);
  TestHooks::SetKeyState(VK_SHIFT, true);
  Key(VK_RIGHT);
  Key(VK_LEFT);
  ASSERT_EQ(Listed(), (std::vector<Integer>{1, 0}));
  Key(VK_LEFT);
  TestHooks::SetKeyState(VK_SHIFT, std::nullopt);
  EXPECT_EQ(Listed(), (std::vector<Integer>{1, 0}));
  EXPECT_EQ(view_->GetSelectedImage(), 0);
  Key(VK_LEFT);
  EXPECT_EQ(Listed(), (std::vector<Integer>{1, 0}));
  EXPECT_EQ(view_->GetSelectedImage(), 0);
  // Without the multiple selection the keys move a single selection.
  view_->EnableMultiSelect = false;
  TestHooks::SetKeyState(VK_SHIFT, true);
  Key(VK_RIGHT);
  EXPECT_EQ(view_->GetSelectedImage(), 1);
  view_->OnKeyDown = nullptr;
  EXPECT_EQ(keyEvents, 10);
}

TEST_F(MViewSelect, CentringUsesEachAxisOfTheCellAndTheClient) {
  view_->SetSelectedItem(19);
  view_->CenterSelected();
  EXPECT_EQ(view_->GetViewX(), X(19) - (cw_ - 100) / 2);
  EXPECT_EQ(view_->GetViewY(), Y(19) - (ch_ - 80) / 2);
}

// A Shift-press extends from the anchor (the last plain press) to the
// pressed image; a double-click's second press neither selects nor scrolls.
TEST_F(MViewSelect, ShiftPressExtendsFromTheAnchorAndADoubleClickAddsNothing) {
  view_->EnableMultiSelect = true;
  auto at = [&](Integer I) { return MAKELPARAM(X(I) + 10, Y(I) + 10); };
  // Without an anchor the range starts at the first image.
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(3));
  view_->Perform(WM_LBUTTONUP, MK_SHIFT, at(3));
  EXPECT_EQ(Listed(), (std::vector<Integer>{0, 1, 2, 3}));
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(2));
  view_->Perform(WM_LBUTTONUP, 0, at(2));
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(5));
  view_->Perform(WM_LBUTTONUP, MK_SHIFT, at(5));
  EXPECT_EQ(Listed(), (std::vector<Integer>{2, 3, 4, 5}));
  EXPECT_EQ(view_->GetSelectedImage(), 5);
  // A second Shift-press from the same anchor replaces the range, and tells
  // of every image that left it.
  std::vector<Integer> deselects;
  view_->OnImageDeselect = [&](TObject*, Integer i) { deselects.push_back(i); };
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(1));
  view_->OnImageDeselect = nullptr;
  EXPECT_EQ(deselects, (std::vector<Integer>{2, 3, 4, 5}));
  view_->Perform(WM_LBUTTONUP, MK_SHIFT, at(1));
  EXPECT_EQ(Listed(), (std::vector<Integer>{2, 1}));
  EXPECT_EQ(view_->GetSelectedImage(), 1);
  // Double-click on image 4: the first press selects it, the second press
  // (the double-click) changes nothing.
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(4));
  view_->Perform(WM_LBUTTONUP, 0, at(4));
  view_->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, at(1));
  EXPECT_EQ(Listed(), std::vector<Integer>{4});
  view_->Perform(WM_LBUTTONUP, 0, at(1));
  EXPECT_EQ(Listed(), std::vector<Integer>{4});
  // The press after it selects again.
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(1));
  view_->Perform(WM_LBUTTONUP, 0, at(1));
  EXPECT_EQ(Listed(), std::vector<Integer>{1});
}

// Ctrl-clicks (press and release) add images to the list; one on a listed
// image takes it off and tells of it, leaving nothing selected, and the
// next one adds it back as the selected image.
TEST_F(MViewSelect, CtrlClicksAddAndTakeOffImages) {
  view_->EnableMultiSelect = true;
  std::vector<Integer> deselects;
  view_->OnImageDeselect = [&](TObject*, Integer i) { deselects.push_back(i); };
  struct Step {
    Integer image;
    WPARAM keys;
    std::vector<Integer> listed;
    Integer selected;
  } steps[] = {
      {2, 0, {2}, 2},
      {5, MK_CONTROL, {2, 5}, 5},
      {7, MK_CONTROL, {2, 5, 7}, 7},
      {5, MK_CONTROL, {2, 7}, -1},
      {5, MK_CONTROL, {2, 7, 5}, 5},
  };
  for (const Step& c : steps) {
    SCOPED_TRACE(c.image);
    const LPARAM at = MAKELPARAM(X(c.image) + 10, Y(c.image) + 10);
    view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON | c.keys, at);
    view_->Perform(WM_LBUTTONUP, c.keys, at);
    EXPECT_EQ(Listed(), c.listed);
    EXPECT_EQ(view_->GetSelectedImage(), c.selected);
  }
  view_->OnImageDeselect = nullptr;
  EXPECT_EQ(deselects, std::vector<Integer>{5});
}

// A press gives the view the keyboard focus, so that the keys that move the
// selection reach it after a click.
TEST(MViewFocus, APressTakesTheFocus) {
  TForm form;
  form.SetBounds(0, 0, 500, 300);
  auto* view = new TLumerakMView;
  view->SetParent(&form);
  view->SetBounds(0, 0, 300, 200);
  TLKBitmap b(20, 10, lk24RGB);
  b.Fill(40);
  view->SetLKBitmap(view->AppendImage(), &b);
  auto* edit = new TEdit;
  edit->SetParent(&form);
  edit->SetBounds(350, 10, 100, 20);
  form.Show();
  auto waitFor = [](auto Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Done() && std::chrono::steady_clock::now() < end) Application->ProcessMessages();
    return Done();
  };
  edit->SetFocus();
  ASSERT_TRUE(waitFor([&] { return edit->Focused(); }));
  view->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  view->Perform(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(waitFor([&] { return view->Focused(); }));
}

// Dragging with the scrolling interaction moves the view on both axes by
// the pointer's way, from the view where the press began; a view that
// cannot take the focus (disabled) still scrolls from its own press.
TEST_F(MViewSelect, DragScrollingFollowsThePointerOnBothAxes) {
  view_->MouseInteract = TLKMMouseInteract{mmiScroll};
  struct Case {
    const char* name;
    bool enabled;
    Integer px, py;
  } cases[] = {{"focusable", true, 200, 150}, {"disabled", false, 300, 220}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->SetEnabled(c.enabled);
    view_->SetViewXY(50, 40);
    std::vector<Integer> changes;
    view_->OnViewChange = [&](TObject*, Integer ch) { changes.push_back(ch); };
    view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.px, c.py));
    view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.px - 30, c.py - 10));
    EXPECT_EQ(view_->GetViewX(), 80);
    EXPECT_EQ(view_->GetViewY(), 50);
    view_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(c.px + 20, c.py - 30));
    EXPECT_EQ(view_->GetViewX(), 30);
    EXPECT_EQ(view_->GetViewY(), 70);
    EXPECT_EQ(view_->GetSelectedImage(), -1);
    view_->OnViewChange = nullptr;
    EXPECT_EQ(changes, (std::vector<Integer>{0, 0}));
  }
  view_->SetEnabled(true);
}

// Batches, select-all and the out-of-range answers of the list.
TEST_F(MViewSelect, BatchesSelectAllAndTheList) {
  std::vector<Integer> selects;
  view_->OnImageSelect = [&](TObject*, Integer i) { selects.push_back(i); };
  // Without the multiple selection nothing is ever listed, not even by
  // select-all, and a selection outside the list is ignored.
  view_->SelectAll();
  EXPECT_EQ(view_->MultiSelectedImagesCount(), 0);
  EXPECT_FALSE(view_->IsSelected(0));
  view_->SetSelectedItem(7);
  view_->SetSelectedItem(40);
  view_->SetSelectedItem(-1);
  EXPECT_EQ(view_->GetSelectedImage(), 7);
  view_->UnSelectImage(40);
  EXPECT_EQ(view_->GetSelectedImage(), 7);
  view_->SelectAll();
  EXPECT_EQ(view_->GetSelectedImage(), 7);
  // A batch starts from an empty list.
  view_->EnableMultiSelect = true;
  view_->SetSelectedItem(4);
  view_->BeginSelectImages();
  for (Integer i : {6, 2, 9, 2}) view_->SetSelectedItem(i);
  EXPECT_EQ(view_->GetSelectedImage(), -1);
  view_->EndSelectImages();
  EXPECT_EQ(Listed(), (std::vector<Integer>{6, 2, 9}));
  EXPECT_EQ(view_->GetSelectedImage(), 9);
  // After the batch, selecting is single again.
  view_->SetSelectedItem(4);
  EXPECT_EQ(Listed(), std::vector<Integer>{4});
  for (Integer i : {-1, 1, 5}) EXPECT_EQ(view_->MultiSelectedImages(i), -1) << i;
  EXPECT_EQ(view_->MultiSelectedImages(0), 4);
  // Select-all from a selection lists every image once, in order.
  view_->SelectAll();
  std::vector<Integer> all(40);
  for (Integer i = 0; i < 40; ++i) all[static_cast<size_t>(i)] = i;
  EXPECT_EQ(Listed(), all);
  EXPECT_EQ(view_->GetSelectedImage(), 39);
  EXPECT_TRUE(selects.empty());
}

// A page is the rows that fit whole below the top border: with a client
// 262 high two rows of 86 fit (not three), with 268 three.
TEST_F(MViewSelect, APageIsTheRowsThatFitWhole) {
  struct Case {
    Integer client, page;
  } cases[] = {{262, 16}, {268, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client);
    view_->SetBounds(0, 0, 440, 330 - (ch_ - c.client));
    ASSERT_EQ(view_->GetClientHeight(), c.client);
    view_->SetSelectedItem(2);
    view_->SetViewXY(0, 0);
    Key(VK_NEXT);
    EXPECT_EQ(view_->GetSelectedImage(), 2 + c.page);
  }
}

// A move that leaves nothing selected (in a batch) scrolls nothing; a view
// of one image moves to it.
TEST_F(MViewSelect, MovesWithoutASelectionAfterwardsOrWithOneImage) {
  view_->EnableMultiSelect = true;
  view_->BeginSelectImages();
  view_->SelectSeek(iskLast);
  EXPECT_EQ(view_->GetSelectedImage(), -1);
  EXPECT_EQ(view_->GetViewX(), 0);
  EXPECT_EQ(view_->GetViewY(), 0);
  view_->EndSelectImages();
  EXPECT_EQ(view_->GetSelectedImage(), 39);
  view_->SetPlaying(true);
  ASSERT_TRUE(view_->GetPlaying());
  view_->Clear();
  EXPECT_FALSE(view_->GetPlaying());
  AddLevels(1, 5);
  view_->Deselect();
  Key(VK_RIGHT);
  EXPECT_EQ(view_->GetSelectedImage(), 0);
  // A key that keeps the selection where it is tells nobody.
  std::vector<Integer> selects;
  view_->OnImageSelect = [&](TObject*, Integer i) { selects.push_back(i); };
  Key(VK_HOME);
  view_->OnImageSelect = nullptr;
  EXPECT_TRUE(selects.empty());
  view_->Deselect();
  view_->SelectAll();
  EXPECT_EQ(Listed(), std::vector<Integer>{0});
  EXPECT_EQ(view_->GetSelectedImage(), 0);
}

// Clicks through SelectAtPos: which images the user's click selects, in
// which order, with and without the multiple selection.
TEST_F(MViewSelect, ClicksSelectRangesAndRegionsInOrder) {
  std::vector<Integer> selects;
  view_->OnImageSelect = [&](TObject*, Integer i) { selects.push_back(i); };
  constexpr Integer kGap = -1;  // the border between the first two columns
  ASSERT_EQ(view_->ImageAtPos(X(1) - 2, Y(1) + 10), -1);
  auto click = [&](Integer I, TShiftState Shift) {
    view_->SetUserAction(true);
    if (I == kGap)
      view_->SelectAtPos(X(1) - 2, Y(1) + 10, Shift);
    else
      view_->SelectAtPos(X(I) + 10, Y(I) + 10, Shift);
    view_->SetUserAction(false);
  };
  // Without the multiple selection each image of a Shift range is selected
  // in turn, the clicked one last.
  struct Single {
    const char* name;
    Integer from, to;
    TShiftState shift;
    std::vector<Integer> events;
    Integer selected;
  } singles[] = {
      {"plain", 1, 4, {}, {4}, 4},
      {"first image", 4, 0, {}, {0}, 0},
      {"shift up", 1, 4, TShiftState{ssShift}, {2, 3, 4}, 4},
      {"shift down", 4, 1, TShiftState{ssShift}, {3, 2, 1}, 1},
      {"shift on the selected one", 4, 4, TShiftState{ssShift}, {4}, 4},
      {"shift on no image", 4, kGap, TShiftState{ssShift}, {}, 4},
  };
  for (const Single& c : singles) {
    SCOPED_TRACE(c.name);
    click(c.from, {});
    selects.clear();
    click(c.to, c.shift);
    EXPECT_EQ(selects, c.events);
    EXPECT_EQ(view_->GetSelectedImage(), c.selected);
  }
  // A region runs over the rows and columns of both corners, whichever
  // comes first; cell 3 is row 0, column 3, cell 17 row 2, column 1.
  view_->EnableMultiSelect = true;
  view_->MultiSelectionOptions = TLKMultiSelectionOptions{lkmoRegion};
  struct Region {
    Integer from, to;
    std::vector<Integer> listed;
  } regions[] = {
      {3, 17, {3, 1, 2, 9, 10, 11, 18, 19, 17}},
      {17, 3, {17, 1, 2, 9, 10, 11, 18, 19, 3}},
  };
  for (const Region& c : regions) {
    SCOPED_TRACE(c.from);
    view_->Deselect();
    click(c.from, {});
    click(c.to, TShiftState{ssShift});
    EXPECT_EQ(Listed(), c.listed);
    EXPECT_EQ(view_->GetSelectedImage(), c.to);
  }
  view_->OnImageSelect = nullptr;
}

// Every click tells the bitmap change listeners, whether the selection
// frames are drawn or not (when they are, the view is repainted); also a
// Ctrl- or Shift-click that takes the selected image off the list and
// leaves nothing selected.
TEST_F(MViewSelect, ClicksTellTheChangeListenersWithTheSelectionHidden) {
  view_->EnableMultiSelect = true;
  Integer changes = 0;
  const Integer handle = view_->RegisterBitmapChangeEvent([&](TObject*, bool) { ++changes; });
  struct Case {
    const char* name;
    Integer from, to;
    TShiftState shift;
    Integer selected;
  } cases[] = {
      {"plain", 1, 4, {}, 4},
      {"shift range", 1, 4, TShiftState{ssShift}, 4},
      {"ctrl on the selected image", 4, 4, TShiftState{ssCtrl}, -1},
      {"shift on the selected image", 4, 4, TShiftState{ssShift}, -1},
  };
  for (bool visible : {true, false}) {
    view_->VisibleSelection = visible;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (visible ? ", shown" : ", hidden"));
      view_->SetSelectedItem(c.from);
      changes = 0;
      RepaintAsked();
      view_->SetUserAction(true);
      view_->SelectAtPos(X(c.to) + 10, Y(c.to) + 10, c.shift);
      view_->SetUserAction(false);
      EXPECT_EQ(view_->GetSelectedImage(), c.selected);
      EXPECT_GE(changes, 1);
      // Shown frames are drawn anew.
      if (visible) EXPECT_TRUE(RepaintAsked());
    }
  }
  view_->RemoveBitmapChangeEvent(handle);
  view_->VisibleSelection = true;
}

// The special-key query asks for the paging and arrow keys (33 to 40)
// only; the wheel moves one row of cells and their vertical border.
TEST_F(MViewSelect, TheViewTakesPagingAndArrowKeysAndTheWheelMovesARow) {
  for (Word key = 30; key <= 43; ++key)
    EXPECT_EQ(view_->Perform(CM_WANTSPECIALKEY, key, 0), key >= 33 && key <= 40 ? 1 : 0) << key;
  view_->SetViewXY(0, 0);
  view_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-120)), 0);
  EXPECT_EQ(view_->GetViewY(), 86);
  view_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(1)), 0);
  EXPECT_EQ(view_->GetViewY(), 0);
  // The wheel is the user's only while it turns.
  std::vector<Integer> selects;
  view_->OnImageSelect = [&](TObject*, Integer i) { selects.push_back(i); };
  view_->SetSelectedItem(3);
  view_->OnImageSelect = nullptr;
  EXPECT_TRUE(selects.empty());
  // A new size lays the grid out again and keeps the display copies.
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  ASSERT_TRUE(view_->HasDisplayCopy(1));
  view_->SetBounds(0, 0, 400, 300);
  EXPECT_TRUE(view_->HasDisplayCopy(1));
}

// With the button held, moving over the cells selects the range from the
// pressed image (the first image when the press hit none) to the one under
// the pointer; the release keeps it. Selecting on release waits for the
// left button's release.
TEST_F(MViewSelect, DraggingSelectsTheRangeFromThePressedImage) {
  view_->EnableMultiSelect = true;
  auto at = [&](Integer I) { return MAKELPARAM(X(I) + 10, Y(I) + 10); };
  const LPARAM gap = MAKELPARAM(X(1) - 2, Y(1) + 10);
  std::vector<Integer> selects;
  view_->OnImageSelect = [&](TObject*, Integer i) { selects.push_back(i); };
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(2));
  EXPECT_EQ(selects, std::vector<Integer>{2});
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, at(5));
  EXPECT_EQ(Listed(), (std::vector<Integer>{2, 3, 4, 5}));
  EXPECT_EQ(selects.back(), 5);
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, at(3));
  EXPECT_EQ(Listed(), (std::vector<Integer>{2, 3}));
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, at(11));
  EXPECT_EQ(Listed(), (std::vector<Integer>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Back over a cell of the range, and between cells: the range shrinks,
  // and no image leaves it as it stands.
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, at(4));
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, gap);
  EXPECT_EQ(Listed(), (std::vector<Integer>{2, 3, 4}));
  selects.clear();
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, at(4));
  EXPECT_TRUE(selects.empty());
  view_->Perform(WM_LBUTTONUP, 0, at(4));
  EXPECT_EQ(Listed(), (std::vector<Integer>{2, 3, 4}));
  EXPECT_EQ(view_->GetSelectedImage(), 4);
  // Moving without the button changes nothing.
  view_->Perform(WM_MOUSEMOVE, 0, at(9));
  EXPECT_EQ(Listed(), (std::vector<Integer>{2, 3, 4}));
  // A press between cells: the range starts at the first image, also over
  // the image the last drag ended on.
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, gap);
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, at(4));
  view_->Perform(WM_LBUTTONUP, 0, at(4));
  EXPECT_EQ(Listed(), (std::vector<Integer>{0, 1, 2, 3, 4}));
  view_->OnImageSelect = nullptr;
  // A press on a listed image keeps the list until the release, which
  // leaves that image alone.
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(0));
  EXPECT_EQ(Listed(), (std::vector<Integer>{0, 1, 2, 3, 4}));
  view_->Perform(WM_LBUTTONUP, 0, at(0));
  EXPECT_EQ(Listed(), std::vector<Integer>{0});
  // Dragging that only scrolls selects nothing.
  view_->MouseInteract = TLKMMouseInteract{mmiScroll};
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(2));
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, at(3));
  view_->Perform(WM_LBUTTONUP, 0, at(3));
  EXPECT_EQ(Listed(), std::vector<Integer>{0});
  view_->MouseInteract = TLKMMouseInteract{mmiSelect};
  view_->SetViewXY(0, 0);

  view_->MultiSelectionOptions = TLKMultiSelectionOptions{lkmoSelectOnMouseUp};
  view_->Deselect();
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(6));
  EXPECT_EQ(view_->GetSelectedImage(), -1);
  view_->Perform(WM_LBUTTONUP, 0, at(6));
  EXPECT_EQ(view_->GetSelectedImage(), 6);
  view_->Perform(WM_RBUTTONDOWN, MK_RBUTTON, at(9));
  view_->Perform(WM_RBUTTONUP, 0, at(9));
  EXPECT_EQ(view_->GetSelectedImage(), 6);
  // A range dragged before the release is what the release leaves.
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(2));
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, at(4));
  view_->Perform(WM_LBUTTONUP, 0, at(4));
  EXPECT_EQ(Listed(), (std::vector<Integer>{2, 3, 4}));
}

// The control's own mouse events get the points as they came.
TEST_F(MViewSelect, MouseEventsGetThePointsAsTheyCame) {
  std::vector<TPoint> downs, ups, moves;
  view_->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer x, Integer y) { downs.push_back({x, y}); };
  view_->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, Integer x, Integer y) { ups.push_back({x, y}); };
  view_->OnMouseMove = [&](TObject*, TShiftState, Integer x, Integer y) { moves.push_back({x, y}); };
  view_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 60));
  view_->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(160, 70));
  view_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(170, 80));
  view_->OnMouseDown = nullptr;
  view_->OnMouseUp = nullptr;
  view_->OnMouseMove = nullptr;
  EXPECT_EQ(downs, (std::vector<TPoint>{TPoint{150, 60}}));
  EXPECT_EQ(moves, (std::vector<TPoint>{TPoint{160, 70}}));
  EXPECT_EQ(ups, (std::vector<TPoint>{TPoint{170, 80}}));
}

// Switched off, through the setter or by writing the field, the multiple
// selection lists nothing: no image counts as selected, deleting the
// selected images deletes none, and switching it on again does not bring
// the old list back.
TEST_F(MViewSelect, SwitchingTheMultipleSelectionOffEmptiesTheList) {
  struct Case {
    const char* name;
    bool setter;
  } cases[] = {{"setter", true}, {"field", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->SetEnableMultiSelect(true);
    view_->BeginSelectImages();
    for (Integer i : {2, 5, 9}) view_->SetSelectedItem(i);
    view_->EndSelectImages();
    ASSERT_EQ(Listed(), (std::vector<Integer>{2, 5, 9}));
    if (c.setter)
      view_->SetEnableMultiSelect(false);
    else
      view_->EnableMultiSelect = false;
    EXPECT_EQ(view_->MultiSelectedImagesCount(), 0);
    EXPECT_FALSE(view_->IsSelected(5));
    EXPECT_EQ(view_->MultiSelectedImages(0), -1);
    view_->SetSelectedItem(12);
    view_->DeleteSelectedImages();
    EXPECT_EQ(view_->GetImageCount(), 40);
    EXPECT_EQ(view_->GetSelectedImage(), 12);
    view_->SetEnableMultiSelect(true);
    EXPECT_EQ(view_->MultiSelectedImagesCount(), 0);
    EXPECT_FALSE(view_->IsSelected(9));
  }
}

// Selecting redraws the frames; it keeps every cell's display copy.
TEST_F(MViewSelect, SelectionChangesKeepTheDisplayCopies) {
  view_->EnableMultiSelect = true;
  TBitmap screen(440, 330, pf24bit);
  view_->PaintTo(&screen);
  ASSERT_TRUE(view_->HasDisplayCopy(1));
  view_->SetSelectedItem(2);
  view_->Deselect();
  view_->SelectAll();
  view_->UnSelectImage(3);
  view_->BeginSelectImages();
  view_->SetSelectedItem(2);
  view_->EndSelectImages();
  view_->SetUserAction(true);
  view_->SelectAtPos(X(2) + 10, Y(2) + 10, TShiftState{ssShift});
  view_->SetUserAction(false);
  Key(VK_RIGHT);
  view_->CenterSelected();
  EXPECT_TRUE(view_->HasDisplayCopy(1));
}

}  // namespace
