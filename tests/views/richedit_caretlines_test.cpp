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
  const TPoint a0 = c_->GetCharPos(0), a7 = c_->GetCharPos(7), a10 = c_->GetCharPos(10), a13 = c_->GetCharPos(13),
               a17 = c_->GetCharPos(17);
  const Integer line = a7.Y - a0.Y;
  ASSERT_GT(line, 0);
  ASSERT_GT(a13.X - c_->GetCharPos(12).X, 2);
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
      // A line's rows run from its top row to the row above the next line.
      {290, a7.Y - 1, 6},
      {290, a7.Y, 9},
      {290, a10.Y, 18},                 // the last line's top row: the text's end
      // A character is hit from one pixel left of its place on.
      {a13.X - 1, a13.Y + 2, 13},
      {a13.X - 2, a13.Y + 2, 12},
      {-10, a7.Y + 2, 7},               // dragged out left of the control
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    c_->MoveTo(c.X, c.Y);
    EXPECT_EQ(c_->Rich.Caret, c.Caret);
  }
  // The caret placed by the mouse takes the style of the character before it.
  c_->Rich.SelStart = 12;
  c_->Rich.SelEnd = 13;
  c_->Rich.SwitchFontStyle(fsBold);
  c_->Rich.ResetSelection();
  c_->Rich.Current = c_->Rich.CharInfo(0);
  c_->MoveTo(a13.X + 1, a13.Y + 2);
  EXPECT_TRUE(lkcharinfo::Styles(c_->Rich.Current).Contains(fsBold));
}

// Every caret key with Shift selects what the caret passed over; Down
// leaves the insert mode alone.
TEST_F(RichEditCaretLines, ShiftWithACaretKeySelects) {
  struct Case {
    Integer From;
    Word Key;
    Integer Start, End;
  };
  const Case cases[] = {
      {5, VK_HOME, 0, 5}, {0, VK_END, 0, 6},   {8, VK_UP, 1, 8},     {1, VK_DOWN, 1, 8},
      {3, VK_RIGHT, 3, 4}, {3, VK_LEFT, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.From << " key " << c.Key);
    c_->Rich.ResetSelection();
    c_->Rich.Caret = c.From;
    Lay();
    Word key = c.Key;
    c_->KeyDown(key, {ssShift});
    EXPECT_EQ(std::pair(c_->Rich.SelStart, c_->Rich.SelEnd), std::pair(c.Start, c.End));
    EXPECT_TRUE(c_->Rich.InsertMode);
  }
}

// Empty lines: Home and End stay on them, Up and Down reach them and go
// on from them, a click on one lands on it.
TEST_F(RichEditCaretLines, EmptyLines) {
  struct Case {
    const char* Text;
    Integer From;
    Word Key;
    Integer To;
  };
  const Case cases[] = {
      {"\nab", 0, VK_END, 0},  {"\nab", 0, VK_HOME, 0}, {"\nab", 1, VK_UP, 0},   {"\na", 0, VK_DOWN, 1},
      {"ab\n", 1, VK_DOWN, 3}, {"a\n\nb", 1, VK_DOWN, 2}, {"aaaa\naa", 3, VK_DOWN, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Text << " from " << c.From << " key " << c.Key);
    c_->Rich = TLKRichText{};
    c_->Rich.Text = c.Text;
    c_->Init();
    c_->Rich.Caret = c.From;
    Lay();
    Word key = c.Key;
    c_->KeyDown(key, {});
    EXPECT_EQ(c_->Rich.Caret, c.To);
  }
  c_->Rich = TLKRichText{};
  c_->Rich.Text = "\nab";
  c_->Init();
  Lay();
  c_->MoveTo(c_->GetCharPos(0).X + 20, c_->GetCharPos(0).Y + 2);
  EXPECT_EQ(c_->Rich.Caret, 0);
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

namespace richedit_caretlines_test {

// Up and Down go to the character of the other line nearest the caret's x;
// of two equally near, to the left one. A centred line, laid out in boxes
// one pixel apart, puts the caret at every x over a line of equal letters.
TEST_F(RichEditCaretLines, UpAndDownTakeTheNearestCharacterAndTheLeftOfTwo) {
  // A letter of even width, so that an x lies halfway between two of them.
  const std::string letters = "aeonuhdbpqgkx";
  c_->Rich = TLKRichText{};
  c_->Rich.Text = letters;
  c_->Init();
  Lay();
  char letter = 0;
  Integer w = 0;
  for (std::size_t i = 0; i < letters.size() && letter == 0; ++i) {
    w = c_->GetCharPos(static_cast<Integer>(i) + 1).X - c_->GetCharPos(static_cast<Integer>(i)).X;
    if (w % 2 == 0) letter = letters[i];
  }
  ASSERT_NE(letter, 0);
  const std::string row(20, letter);
  const Integer k = 14;  // between the letters k and k + 1 of the row
  struct Case {
    bool Down;
    Integer Off;  // the caret's x less the point halfway
    Integer To;   // the letter of the row the caret goes to
  };
  const Case cases[] = {{false, -1, k}, {false, 0, k}, {false, 1, k + 1},
                        {true, -1, k},  {true, 0, k},  {true, 1, k + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Down ? "down" : "up") << " from " << c.Off);
    // Up: the row, then a centred "i"; down: a centred "i", then the row.
    c_->Rich = TLKRichText{};
    c_->Rich.Text = c.Down ? "i\n" + row : row + "\ni";
    c_->Init();
    const Integer i = c.Down ? 0 : 21, first = c.Down ? 2 : 0;
    c_->Rich.Caret = i;
    c_->Rich.InsertAlign(lkjCenter);
    const Integer target = 1 + k * w + w / 2 + c.Off;
    Integer width = 150;
    for (; width < 400; ++width) {
      c_->PaintTo(surface_.GetCanvas(), 0, 0, width, 200);
      if (c_->GetCharPos(i).X == target) break;
    }
    ASSERT_LT(width, 400);
    ASSERT_EQ(c_->GetCaretX(), target);
    ASSERT_EQ(c_->GetCharPos(first + k).X + w / 2, target - c.Off);
    Word key = c.Down ? VK_DOWN : VK_UP;
    c_->KeyDown(key, {});
    EXPECT_EQ(c_->Rich.Caret, first + c.To);
  }
}

}  // namespace richedit_caretlines_test
