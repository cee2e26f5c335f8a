// The memo editor's caret between laid-out lines: Home, End, Up and Down to
// the nearest character of the line, clicks beside and between lines, and
// the style the caret takes when it moves (and keeps when it does not).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "views/richedit_fixture.h"

namespace richedit_caretlines_test {

class RichEditCaretLines : public RichEditControlTest {
 protected:
  void SetUp() override {
    RichEditControlTest::SetUp();
    // Lines of one letter: "aaaaaa" 0..5 and its line feed 6, "aa" 7..8
    // and its line feed 9, "aaaaaaaa" 10..17.
    c_->Rich = TLKRichText{};
    c_->Rich.Text = "aaaaaa\naa\naaaaaaaa";
    c_->Init();
  }
  void Lay() { c_->PaintTo(surface_.GetCanvas(), 0, 0, 300, 200); }
};

TEST_F(RichEditCaretLines, KeysGoToTheNearestCharacterOfTheLine) {
  struct Case {
    Integer From;
    Word Key;
    Integer To;
  };
  const Case cases[] = {
      {0, VK_HOME, 0},  {5, VK_HOME, 0},  {8, VK_HOME, 7},  {17, VK_HOME, 10}, {18, VK_HOME, 10},
      {0, VK_END, 6},   {7, VK_END, 9},   {12, VK_END, 18},
      {7, VK_UP, 0},    {8, VK_UP, 1},    {9, VK_UP, 2},    {17, VK_UP, 9},    {10, VK_UP, 7},  {4, VK_UP, 4},
      {0, VK_DOWN, 7},  {1, VK_DOWN, 8},  {5, VK_DOWN, 9},  {7, VK_DOWN, 10},  {9, VK_DOWN, 12}, {14, VK_DOWN, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.From << " key " << c.Key);
    c_->Rich.Caret = c.From;
    Lay();
    Word key = c.Key;
    c_->KeyDown(key, {});
    EXPECT_EQ(c_->Rich.Caret, c.To);
  }
}

TEST_F(RichEditCaretLines, ClicksBesideAndBelowTheLines) {
  Lay();
  const TPoint a0 = c_->GetCharPos(0), a7 = c_->GetCharPos(7), a10 = c_->GetCharPos(10), a17 = c_->GetCharPos(17);
  const Integer line = a7.Y - a0.Y;
  ASSERT_GT(line, 0);
  struct Case {
    Integer X, Y, Caret;
  };
  const Case cases[] = {
      {0, a0.Y + 2, 0},                 // left of the first line
      {0, a7.Y + 2, 7},                 // left of the second
      {290, a7.Y + 2, 9},               // right of the short line: its end
      {a7.X + 1, a7.Y + 2, 7},          // on its first letter
      {0, a10.Y + 2, 10},               // left of the last line
      {a17.X + 1, a17.Y + 2, 17},       // on the last letter
      {290, a10.Y + line * 3, 18},      // below everything, far right: the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    c_->MoveTo(c.X, c.Y);
    EXPECT_EQ(c_->Rich.Caret, c.Caret);
  }
}

// A key that moves the caret gives it the style of the character before
// its new place; one that cannot move it keeps the style chosen there.
TEST_F(RichEditCaretLines, CaretStyleFollowsOnlyAMove) {
  c_->Rich.SelStart = 0;
  c_->Rich.SelEnd = 1;
  c_->Rich.SwitchFontStyle(fsBold);
  c_->Rich.ResetSelection();
  c_->Rich.Caret = 2;
  c_->Rich.StyleFromCaret();
  ASSERT_FALSE(lkcharinfo::Styles(c_->Rich.Current).Contains(fsBold));
  Lay();
  Word left = VK_LEFT;
  c_->KeyDown(left, {});
  EXPECT_EQ(c_->Rich.Caret, 1);
  EXPECT_TRUE(lkcharinfo::Styles(c_->Rich.Current).Contains(fsBold));
  // At the first line Up goes nowhere: a style just switched stays.
  c_->Rich.SwitchFontStyle(fsItalic);
  Lay();
  Word up = VK_UP;
  c_->KeyDown(up, {});
  EXPECT_EQ(c_->Rich.Caret, 1);
  EXPECT_TRUE(lkcharinfo::Styles(c_->Rich.Current).Contains(fsItalic));
}

}  // namespace richedit_caretlines_test

namespace richedit_caretlines_test {

// A Shift+click selects from the place last clicked (not from where keys
// took the caret since), and becomes the place the next one starts from.
// The control's mouse events get the points as they came.
TEST_F(RichEditCaretLines, AShiftClickSelectsFromThePlaceLastClicked) {
  Lay();
  const auto at = [&](Integer i) { return TPoint{c_->GetCharPos(i).X + 1, c_->GetCharPos(i).Y + 2}; };
  std::vector<std::string> events;
  const auto note = [&](const char* Kind, Integer X, Integer Y) {
    events.push_back(std::string(Kind) + " " + std::to_string(X) + "," + std::to_string(Y));
  };
  c_->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) { note("down", X, Y); };
  c_->OnMouseMove = [&](TObject*, TShiftState, Integer X, Integer Y) { note("move", X, Y); };
  c_->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) { note("up", X, Y); };
  const TPoint p13 = at(13), p4 = at(4), p16 = at(16);
  c_->MouseDown(mbLeft, {ssLeft}, p13.X, p13.Y);
  EXPECT_EQ(c_->Rich.Caret, 13);
  Word right = VK_RIGHT;
  c_->KeyDown(right, {});
  ASSERT_EQ(c_->Rich.Caret, 14);
  Lay();
  c_->MouseDown(mbLeft, {ssLeft, ssShift}, p4.X, p4.Y);
  EXPECT_EQ(std::pair(c_->Rich.SelStart, c_->Rich.SelEnd), std::pair(4, 13));
  EXPECT_EQ(c_->Rich.Caret, 4);
  c_->Rich.ResetSelection();
  c_->Rich.Caret = 0;
  c_->MouseDown(mbLeft, {ssLeft, ssShift}, p16.X, p16.Y);
  EXPECT_EQ(std::pair(c_->Rich.SelStart, c_->Rich.SelEnd), std::pair(4, 16));
  c_->MouseMove({}, p13.X, p13.Y);
  c_->MouseUp(mbLeft, {}, p4.X, p4.Y);
  const auto point = [](const char* Kind, const TPoint& P) {
    return std::string(Kind) + " " + std::to_string(P.X) + "," + std::to_string(P.Y);
  };
  EXPECT_EQ(events, (std::vector<std::string>{point("down", p13), point("down", p4), point("down", p16),
                                              point("move", p13), point("up", p4)}));
}

}  // namespace richedit_caretlines_test
