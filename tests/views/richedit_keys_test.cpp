// The memo editor's editing keys: deleting either way, with and without a
// selection and at the text's ends, Ctrl with the caret keys, Enter, the
// insert mode, the size keys and the left-align shortcut; and the answers
// of the window messages it handles itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "views/richedit_fixture.h"

namespace richedit_keys_test {

class RichEditKeys : public RichEditControlTest {
 protected:
  void Set(const std::string& Text) {
    c_->Rich = TLKRichText{};
    c_->Rich.Text = Text;
    c_->Init();
  }
  void Press(Word Key, TShiftState Shift = {}) { c_->KeyDown(Key, Shift); }
  void Type(char Ch) { c_->KeyPress(Ch); }
};

TEST_F(RichEditKeys, EditingAndCaretKeys) {
  const struct {
    Integer Caret, SelStart, SelEnd;
    Word Key;
    bool Ctrl;
    const char* Text;
    Integer After;
  } cases[] = {
      {5, 0, 0, VK_HOME, true, "abc def", 0},   {1, 0, 0, VK_END, true, "abc def", 7},
      {0, 0, 0, VK_RIGHT, true, "abc def", 3},  {5, 0, 0, VK_LEFT, true, "abc def", 4},
      {6, 0, 0, VK_LEFT, true, "abc def", 4},
      {1, 0, 0, VK_DELETE, false, "ac def", 1}, {5, 1, 3, VK_DELETE, false, "a def", 1},
      {7, 0, 0, VK_DELETE, false, "abc def", 7},
      {0, 0, 0, VK_BACK, false, "abc def", 0},  {1, 0, 0, VK_BACK, false, "bc def", 0},
      {2, 0, 0, VK_BACK, false, "ac def", 1},   {5, 1, 3, VK_BACK, false, "a def", 1},
      {3, 0, 0, VK_RETURN, false, "abc\n def", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.Key << (c.Ctrl ? " with Ctrl" : "") << " at " << c.Caret);
    Set("abc def");
    c_->Rich.Caret = c.Caret;
    c_->Rich.SelStart = c.SelStart;
    c_->Rich.SelEnd = c.SelEnd;
    Press(c.Key, c.Ctrl ? TShiftState{ssCtrl} : TShiftState{});
    EXPECT_EQ(c_->Rich.Text, c.Text);
    EXPECT_EQ(c_->Rich.Caret, c.After);
    EXPECT_FALSE(c_->Rich.HasSelection());
  }
}

// Delete with Shift deletes and leaves the typing size alone.
TEST_F(RichEditKeys, ShiftDeleteOnlyDeletes) {
  Set("abc");
  c_->Rich.Caret = 1;
  Press(VK_DELETE, {ssShift});
  EXPECT_EQ(c_->Rich.Text, "ac");
  EXPECT_EQ(lkcharinfo::Height(c_->Rich.Current), -16);
}

// Insert switches to overwriting and back.
TEST_F(RichEditKeys, InsertTogglesOverwriting) {
  Set("abc");
  c_->Rich.Caret = 1;
  Press(VK_INSERT);
  Type('X');
  EXPECT_EQ(c_->Rich.Text, "aXc");
  Press(VK_INSERT);
  Type('Y');
  EXPECT_EQ(c_->Rich.Text, "aXYc");
}

// Shift+F1 and Shift+F2 step the typing size down and up; without Shift
// the keys change nothing.
TEST_F(RichEditKeys, SizeKeysNeedShift) {
  const struct {
    Word Key;
    bool Shift;
    Integer Height;
  } cases[] = {{VK_F1, true, -15}, {VK_F1 + 1, true, -17}, {VK_F1, false, -16}, {VK_F1 + 1, false, -16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "F" << c.Key - VK_F1 + 1 << (c.Shift ? " with Shift" : ""));
    Set("ab");
    Press(c.Key, c.Shift ? TShiftState{ssShift} : TShiftState{});
    EXPECT_EQ(lkcharinfo::Height(c_->Rich.Current), c.Height);
  }
}

// Ctrl+L aligns the caret's paragraph left again.
TEST_F(RichEditKeys, LeftAlignShortcut) {
  Set("ab");
  c_->Rich.Caret = 1;
  Press('R', {ssCtrl});
  ASSERT_EQ(lkcharinfo::Align(c_->Rich.CharInfo(0)), lkjRight);
  Press('L', {ssCtrl});
  EXPECT_EQ(lkcharinfo::Align(c_->Rich.CharInfo(0)), lkjLeft);
  EXPECT_EQ(lkcharinfo::Align(c_->Rich.Current), lkjLeft);
}

// A style key without a selection changes only the typing style: the
// next layout measures nothing again.
TEST_F(RichEditKeys, StyleKeyWithoutSelectionKeepsTheMeasurements) {
  Set(std::string(500, 'x'));
  c_->PaintTo(surface_.GetCanvas(), 0, 0, 300, 200);
  const Integer before = c_->GetMeasuredCount();
  c_->Rich.Caret = 250;
  Press('B', {ssCtrl});
  c_->PaintTo(surface_.GetCanvas(), 0, 0, 300, 200);
  EXPECT_EQ(c_->GetMeasuredCount(), before);
  EXPECT_TRUE(lkcharinfo::Styles(c_->Rich.Current).Contains(fsBold));
}

// The editor erases no background, answers a typed character as handled
// (a character the code page lacks too, adding nothing), and claims only
// Tab and the paging and caret keys.
TEST_F(RichEditKeys, MessagesItAnswers) {
  Set("");
  EXPECT_EQ(c_->Perform(WM_ERASEBKGND, 0, 0), 0);
  EXPECT_EQ(c_->Perform(WM_UNICHAR, 'x', 0), 1);
  EXPECT_EQ(c_->Perform(WM_UNICHAR, 0x416, 0), 1);
  EXPECT_EQ(c_->Rich.Text, "x");
  for (const WPARAM key : {WPARAM{VK_SPACE}, WPARAM{41}})
    EXPECT_EQ(c_->Perform(CM_WANTSPECIALKEY, key, 0), 0) << key;
}

// Edits that keep the text's length still measure again what they
// changed: a size key on a selection, and a character typed over a
// selection measures from the selection's start, wherever the caret was.
TEST_F(RichEditKeys, EditsMeasureWhatTheyChanged) {
  const auto lay = [&] { c_->PaintTo(surface_.GetCanvas(), 0, 0, 300, 200); };
  const auto x = [&](Integer I) { return c_->GetCharPos(I).X; };
  Set("abcd");
  lay();
  const Integer narrow = x(3) - x(1);
  c_->Rich.SelStart = 1;
  c_->Rich.SelEnd = 3;
  for (int k = 0; k < 6; ++k) Press(VK_F1 + 1, {ssShift});
  lay();
  EXPECT_GT(x(3) - x(1), narrow + 2);

  Set("iiWWW");
  lay();
  c_->Rich.Caret = 2;
  c_->Rich.SelStart = 0;
  c_->Rich.SelEnd = 2;
  Type('W');
  ASSERT_EQ(c_->Rich.Text, "WWWW");
  lay();
  EXPECT_EQ(x(1) - x(0), x(3) - x(2));
}

// A program's shortcut table may give two entries one key: the first acts.
TEST_F(RichEditKeys, TheFirstEntryOfAKeyActs) {
  struct TKeep {
    TShortCut Saved[12];
    TKeep() { std::copy(lkgMemoShortCuts, lkgMemoShortCuts + 12, Saved); }
    ~TKeep() { std::copy(Saved, Saved + 12, lkgMemoShortCuts); }
  } keep;
  lkgMemoShortCuts[lksITALIC] = lkgMemoShortCuts[lksBOLD];
  Set("ab");
  Press('B', {ssCtrl});
  EXPECT_TRUE(lkcharinfo::Styles(c_->Rich.Current) == TFontStyles{fsBold});
}

// The control's own key press event sees every typed character; a
// character the code page lacks, typed or pasted, beeps.
TEST_F(RichEditKeys, KeyPressEventsAndBeeps) {
  Set("");
  std::string seen;
  c_->OnKeyPress = [&](TObject*, char& Key) { seen.push_back(Key); };
  Type('a');
  Type('b');
  c_->OnKeyPress = nullptr;
  EXPECT_EQ(seen, "ab");
  Integer beeps = GetBeepCount();
  EXPECT_FALSE(c_->TypeCodePoint(U'\u0416'));
  EXPECT_EQ(GetBeepCount(), beeps + 1);
  ASSERT_TRUE(ClipboardAvailable());
  const struct {
    const char* Text;
    Integer Beeps;
  } pastes[] = {{"c\xD0\x96", 1}, {"d\xD0\x96\xD0\x96", 1}, {"e", 0}};
  for (const auto& p : pastes) {
    SCOPED_TRACE(p.Text);
    Clipboard()->SetAsText(p.Text);
    beeps = GetBeepCount();
    c_->PasteFromClipboard();
    EXPECT_EQ(GetBeepCount(), beeps + p.Beeps);
  }
  EXPECT_EQ(c_->Rich.Text, "abcde");
}

// Copying needs a selection: without one the clipboard keeps what it held;
// with one, the clipboard holds the two formats and nothing else.
TEST_F(RichEditKeys, CopyNeedsASelectionAndReplacesTheClipboard) {
  ASSERT_TRUE(ClipboardAvailable());
  const Word other = RegisterClipboardFormat("LUMERAK TEST OTHER");
  Clipboard()->Open();
  Clipboard()->Clear();
  Clipboard()->SetAsData(other, std::vector<Byte>{1, 2, 3});
  Clipboard()->SetAsText("kept");
  Clipboard()->Close();
  Set("abc");
  Press('C', {ssCtrl});
  EXPECT_EQ(Clipboard()->GetAsText(), "kept");
  EXPECT_TRUE(Clipboard()->HasFormat(other));
  c_->Rich.SelStart = 1;
  c_->Rich.SelEnd = 3;
  Press('C', {ssCtrl});
  EXPECT_EQ(Clipboard()->GetAsText(), "bc");
  EXPECT_TRUE(Clipboard()->HasFormat(LKTEXTMEMOCLIPFORMAT()));
  EXPECT_FALSE(Clipboard()->HasFormat(other));
  // Pasting over a selection replaces it.
  c_->Rich.SelStart = 0;
  c_->Rich.SelEnd = 1;
  Press('V', {ssCtrl});
  EXPECT_EQ(c_->Rich.Text, "bcbc");
}

}  // namespace richedit_keys_test
