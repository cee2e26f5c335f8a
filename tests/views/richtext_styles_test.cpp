// Styles of the memo editor's text model: the list as Init leaves it, the
// counts that deleting lowers, characters typing refuses, the caret's
// style, sizes and paragraph alignment, and the clipboard blocks of a
// selection that starts inside the text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "views/lkrichtext.h"

namespace richtext_styles_test {

TLKCharInfo Look(Integer Height, TFontStyles S = {}) {
  TFont f;
  f.SetName("DejaVu Sans");
  f.SetHeight(Height);
  f.SetStyle(S);
  return lkcharinfo::Make(f, clWhite, bsClear, lkjLeft);
}

TLKRichText Typed(const std::string& S, Integer Height = -12) {
  TLKRichText r;
  r.Init(Look(Height));
  for (char c : S) r.AddChar(c);
  return r;
}

// Init adds a record of the defaults only to a text that has none, mends an
// index one past the list, and a text emptied by deleting still answers
// with the current style.
TEST(RichTextStyles, InitAndAnEmptiedText) {
  TLKRichText r;
  r.Text = "ab";
  TLKCharInfo bold = Look(-20, TFontStyles{fsBold});
  lkcharinfo::SetCount(bold, 2);
  r.Styles = {bold};
  r.StyleIndex = {0, 1};  // 1: one past the list
  r.Init(Look(-12));
  ASSERT_EQ(r.Styles.size(), 1u);
  EXPECT_EQ(r.StyleIndex, (std::vector<Integer>{0, 0}));
  EXPECT_EQ(lkcharinfo::Height(r.CharInfo(1)), -20);

  TLKRichText empty;
  empty.Init(Look(-12));
  EXPECT_TRUE(empty.Styles.empty());

  // Caret and selection start over; missing indexes point at the first
  // record; the typing style carries no count.
  TLKRichText used;
  used.Text = "abc";
  used.Styles = {Look(-12), Look(-20)};
  used.StyleIndex = {1};
  used.Caret = 2;
  used.SelStart = 1;
  used.SelEnd = 3;
  TLKCharInfo counted = Look(-12);
  lkcharinfo::SetCount(counted, 5);
  used.Init(counted);
  EXPECT_EQ(used.StyleIndex, (std::vector<Integer>{1, 0, 0}));
  EXPECT_EQ(used.Caret, 0);
  EXPECT_EQ(std::pair(used.SelStart, used.SelEnd), std::pair(0, 0));
  EXPECT_EQ(lkcharinfo::Count(used.Current), 0);

  TLKRichText gone = Typed("a");
  gone.DelChar(0);
  ASSERT_FALSE(gone.Styles.empty());
  gone.Current = Look(-30);
  EXPECT_EQ(lkcharinfo::Height(gone.CharInfo(0)), -30);
}

// Deleting lowers its style's count by one, never below 0, so a style
// still used survives the clean-up and one no longer used goes.
TEST(RichTextStyles, DeletingCountsDown) {
  TLKRichText r = Typed("aa");
  ASSERT_EQ(lkcharinfo::Count(r.Styles[0]), 2);
  r.DelChar(0);
  EXPECT_EQ(lkcharinfo::Count(r.Styles[0]), 1);
  r.RemoveUnreferenced();
  ASSERT_EQ(r.Styles.size(), 1u);
  EXPECT_EQ(lkcharinfo::Height(r.CharInfo(0)), -12);

  TLKRichText u;  // a count of 0 handed in stays 0
  u.Text = "x";
  TLKCharInfo s = Look(-12);
  lkcharinfo::SetCount(s, 0);
  u.Styles = {s};
  u.Init(Look(-12));
  u.DelChar(0);
  EXPECT_EQ(lkcharinfo::Count(u.Styles[0]), 0);
}

// Typing takes printable codes only.
TEST(RichTextStyles, TypingRefusesControlCodes) {
  struct Case {
    char Code;
    bool Typed;
  };
  for (const Case c : {Case{31, false}, Case{127, false}, Case{10, false}, Case{32, true}, Case{'~', true}}) {
    SCOPED_TRACE(int(c.Code));
    TLKRichText r = Typed("");
    EXPECT_EQ(r.TypeChar(c.Code), c.Typed);
    EXPECT_EQ(r.Length(), c.Typed ? 1 : 0);
  }
}

// The caret takes the style of the character before it.
TEST(RichTextStyles, CaretTakesTheStyleBeforeIt) {
  TLKRichText r = Typed("a", -20);
  r.Current = Look(-12);
  r.AddChar('b');
  struct Case {
    Integer Caret, Height;
  };
  for (const Case c : {Case{1, -20}, Case{2, -12}}) {
    SCOPED_TRACE(c.Caret);
    r.Caret = c.Caret;
    r.Current = Look(-40);
    r.StyleFromCaret();
    EXPECT_EQ(lkcharinfo::Height(r.Current), c.Height);
  }
}

// Switching a style of a selection turns it on and off again; switched off,
// the characters lose it even when it was their only style.
TEST(RichTextStyles, SwitchingAStyleTwiceTakesItAway) {
  TLKRichText r = Typed("abc");
  r.SelStart = 0;
  r.SelEnd = 2;
  r.SwitchFontStyle(fsBold);
  EXPECT_TRUE(lkcharinfo::Styles(r.CharInfo(0)).Contains(fsBold));
  EXPECT_TRUE(lkcharinfo::Styles(r.CharInfo(1)).Contains(fsBold));
  EXPECT_FALSE(lkcharinfo::Styles(r.CharInfo(2)).Contains(fsBold));
  r.SwitchFontStyle(fsBold);
  for (Integer i = 0; i < 3; ++i) EXPECT_TRUE(lkcharinfo::Styles(r.CharInfo(i)).Empty()) << i;
}

// A height of 0 steps like a positive one; its step to 0 becomes 1.
TEST(RichTextStyles, SizeStepsFromZero) {
  struct Case {
    Integer Height, Step, Result;
  };
  for (const Case c : {Case{0, +1, 1}, Case{0, -1, -1}, Case{-1, -1, 1}, Case{2, -1, 1}, Case{1, -1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.Height << (c.Step > 0 ? " up" : " down"));
    TLKRichText r;
    r.Init(Look(c.Height));
    c.Step > 0 ? r.IncFontSize() : r.DecFontSize();
    EXPECT_EQ(lkcharinfo::Height(r.Current), c.Result);
  }
}

// The caret at the very start of a text that opens with a line feed is in
// an empty first paragraph: aligning it changes no character.
TEST(RichTextStyles, AlignmentOfAnEmptyFirstParagraph) {
  TLKRichText r = Typed("\nab");
  r.Caret = 0;
  EXPECT_EQ(r.InsertAlign(lkjCenter), r.Length());
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(lkcharinfo::Align(r.CharInfo(i)), lkjLeft) << i;
  EXPECT_EQ(lkcharinfo::Align(r.Current), lkjCenter);
}

// The record's fields keep to their bytes: a font's colour and every brush
// style survive the round trip; a face is cut at 255 bytes, and a shorter
// face written over a longer one leaves the record as a fresh one would be
// (records compare by their bytes), the height beside it untouched; a face
// the code page lacks is refused and leaves the old one.
TEST(RichTextStyles, RecordFieldsKeepToTheirBytes) {
  TFont f;
  f.SetName("DejaVu Sans");
  f.SetColor(RGB(10, 20, 30));
  for (TBrushStyle b : {bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross}) {
    const TLKCharInfo r = lkcharinfo::Make(f, clRed, b, lkjRight);
    EXPECT_EQ(lkcharinfo::BrushStyle(r), b) << int(b);
    EXPECT_EQ(lkcharinfo::Color(r), RGB(10, 20, 30));
    EXPECT_EQ(lkcharinfo::BackColor(r), clRed);
  }

  TLKCharInfo r{};
  lkcharinfo::SetHeight(r, -1);  // all four bytes set
  lkcharinfo::SetFace(r, std::string(300, 'x'));
  EXPECT_EQ(lkcharinfo::Face(r), std::string(255, 'x'));
  EXPECT_EQ(lkcharinfo::Height(r), -1);
  lkcharinfo::SetFace(r, "ab");
  TLKCharInfo fresh{};
  lkcharinfo::SetHeight(fresh, -1);
  fresh[4] = 2;
  fresh[5] = 'a';
  fresh[6] = 'b';
  EXPECT_EQ(r, fresh);

  EXPECT_TRUE(lkcharinfo::SetFontFace(r, "Caf\xC3\xA9"));
  EXPECT_EQ(lkcharinfo::Face(r), "Caf\xE9");
  EXPECT_FALSE(lkcharinfo::SetFontFace(r, "\xD0\x96"));
  EXPECT_EQ(lkcharinfo::Face(r), "Caf\xE9");
}

// The clipboard blocks hold the selection only, also when it starts
// inside the text, and nothing without one; a block of one character
// pastes it, an empty block pastes nothing.
TEST(RichTextStyles, BlocksOfTheSelection) {
  struct Case {
    Integer Start, End;
    std::string Bytes;
    std::vector<Byte> Plain;
  };
  const Case cases[] = {{1, 3, "bc", {'b', 'c', 0}}, {0, 0, "", {0}}, {2, 2, "", {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Start << ".." << c.End);
    TLKRichText r = Typed("abcd");
    r.SelStart = c.Start;
    r.SelEnd = c.End;
    const std::vector<Byte> memo = r.SelectionMemoBlock();
    const std::size_t n = c.Bytes.size();
    EXPECT_EQ(memo.size(), n == 0 ? 0 : n * 281 + 1);
    if (n > 0) EXPECT_EQ(std::string(memo.begin(), memo.begin() + static_cast<std::ptrdiff_t>(n)), c.Bytes);
    EXPECT_EQ(r.SelectionPlainBlock(), c.Plain);
  }

  TLKRichText one = Typed("xy");
  TLKRichText target = Typed("");
  one.SelStart = 1;
  one.SelEnd = 2;
  target.PasteMemoBlock(one.SelectionMemoBlock());
  EXPECT_EQ(target.Text, "y");
  const TLKCharInfo before = target.Current;
  target.PasteMemoBlock({0});
  EXPECT_EQ(target.Text, "y");
  EXPECT_EQ(target.Current, before);
}

}  // namespace richtext_styles_test
