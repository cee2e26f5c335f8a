// Caret steps of the memo editor's text model: word by word back and
// forward, the selection that Shift extends or shrinks, and the word a
// double click selects.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "views/lkrichtext.h"

namespace richtext_steps_test {

TLKRichText Plain(const std::string& S) {
  TLKRichText r;
  r.Text = S;
  TFont f;
  f.SetHeight(-12);
  r.Init(lkcharinfo::Make(f, clWhite, bsClear, lkjLeft));
  return r;
}

// A word step goes over separators (codes up to 32) and then over a word
// ("!" is a word character); backwards it stops short of the text's first
// character while skipping separators, and lands on a word's first
// character or just after a separator.
TEST(RichTextSteps, WordSteps) {
  struct Case {
    const char* Text;
    Integer From;
    bool Forward;
    Integer To;
  };
  const Case cases[] = {
      {"", 0, false, 0},        {"", 0, true, 0},          {"a b", 1, false, 0},
      {"  ab", 2, false, 2},    {"a   b", 4, false, 2},    {"ab !", 4, false, 3},
      {"ab c!d", 6, false, 3},  {"!a", 1, false, 0},       {"a ! b", 0, true, 3},
      {"a b!c d", 0, true, 5},  {"ab cd", 0, true, 2},     {"ab cd", 3, true, 4},
      // a word at the start, a trailing space, an index past the end or
      // into an empty text
      {"abc", 3, false, 0},     {"a ", 2, false, 1},       {"ab cd", 10, false, 3},
      {"", 3, false, 0},        {"", 3, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.Text << "\" from " << c.From << (c.Forward ? " forward" : " back"));
    const TLKRichText r = Plain(c.Text);
    Integer i = c.From;
    c.Forward ? r.GoWordForwardIdx(i) : r.GoWordBackIdx(i);
    EXPECT_EQ(i, c.To);
  }
}

// Shift with a keyboard move: the end the caret left follows it, the
// selection never turns over, and without Shift it goes.
TEST(RichTextSteps, ShiftMovesTheSelectionsEnd) {
  struct Case {
    Integer SelStart, SelEnd, OldCaret, Caret;
    std::pair<Integer, Integer> Selection;
  };
  const Case cases[] = {
      {0, 0, 2, 3, {2, 3}},  // a new selection from the old caret
      {2, 3, 3, 4, {2, 4}},  // right from the end: the end follows
      {1, 4, 1, 2, {2, 4}},  // right from the start: the start follows
      {1, 4, 3, 4, {4, 4}},  // right onto the end: the start comes up to it
      {1, 4, 4, 0, {0, 4}},  // left past the start: the start follows
      {1, 4, 2, 1, {1, 1}},  // left onto the start: the end comes down to it
      {2, 4, 4, 3, {2, 3}},  // left from the end: the end follows
      {0, 3, 0, 0, {0, 0}},  // no move at the start: the end comes down to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.SelStart << ".." << c.SelEnd << " caret " << c.OldCaret << " to "
                                    << c.Caret);
    TLKRichText r = Plain("abcdef");
    r.SelStart = c.SelStart;
    r.SelEnd = c.SelEnd;
    r.Caret = c.Caret;
    r.SStop(c.OldCaret, true);
    EXPECT_EQ(std::pair(r.SelStart, r.SelEnd), c.Selection);
    r.SStop(c.Caret, false);
    EXPECT_FALSE(r.HasSelection());
  }
}

// A double click selects the word the caret is in or after, "!" included;
// between separators it selects nothing.
TEST(RichTextSteps, WordAtTheCaret) {
  struct Case {
    const char* Text;
    Integer Caret;
    std::pair<Integer, Integer> Selection;
  };
  const Case cases[] = {
      {"ab cd", 4, {3, 5}}, {"ab cd", 0, {0, 2}}, {"ab cd", 2, {0, 2}},
      {"a!b", 3, {0, 3}},   {" ab", 0, {0, 0}},   {"a  b", 2, {2, 2}},
      {"ab c de", 3, {3, 4}}, {"hi! yo", 1, {0, 3}},  // a one-letter word; a word ending in "!"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.Text << "\" at " << c.Caret);
    TLKRichText r = Plain(c.Text);
    r.Caret = c.Caret;
    r.SelectWordAtCaret();
    EXPECT_EQ(std::pair(r.SelStart, r.SelEnd), c.Selection);
    EXPECT_EQ(r.Caret, c.Selection.second);
  }
}

}  // namespace richtext_steps_test
