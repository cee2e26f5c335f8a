// The memo editor: its text model (styles, typing, caret steps, style
// commands, clipboard blocks, the code page) and the control's layout,
// keys, mouse and clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"
#include "views/lkrichedit.h"
#include "views/richedit_fixture.h"
#include "views/lkvectgeom.h"

namespace {

TLKCharInfo Style(Integer Height, TFontStyles S = {}) {
  TFont f;
  f.SetName("DejaVu Sans");
  f.SetHeight(Height);
  f.SetStyle(S);
  f.SetColor(clBlack);
  return lkcharinfo::Make(f, clWhite, bsClear, lkjLeft);
}

TLKRichText Typed(const std::string& S) {
  TLKRichText r;
  r.Init(Style(-12));
  for (char c : S) c == '\n' ? (void)r.AddChar(c) : (void)r.TypeChar(c);
  return r;
}

TEST(RichText, TypingSharesStylesAndOverwrites) {
  TLKRichText r = Typed("ab");
  ASSERT_EQ(r.Styles.size(), 1u);
  EXPECT_EQ(lkcharinfo::Count(r.Styles[0]), 2);  // two characters, one record
  r.InsertMode = false;
  r.Caret = 0;
  r.TypeChar('X');  // overwrite in the middle replaces
  EXPECT_EQ(r.Text, "Xb");
  r.Caret = 2;
  r.TypeChar('Y');  // overwrite at the end appends
  EXPECT_EQ(r.Text, "XbY");
  EXPECT_FALSE(r.TypeChar('\x7F'));
  EXPECT_FALSE(r.TypeChar('\t'));
  EXPECT_EQ(r.Text, "XbY");
  // Deleting lowers counts; unreferenced records go and indexes follow.
  r.Current = Style(-20);
  r.Caret = 3;
  r.TypeChar('Z');
  ASSERT_EQ(r.Styles.size(), 2u);
  r.DelChar(0);
  r.DelChar(0);
  r.DelChar(0);
  EXPECT_EQ(lkcharinfo::Count(r.Styles[0]), 0);
  r.RemoveUnreferenced();
  ASSERT_EQ(r.Styles.size(), 1u);
  EXPECT_EQ(r.StyleIndex, std::vector<Integer>{0});
  EXPECT_EQ(lkcharinfo::Height(r.CharInfo(0)), -20);
}

TEST(RichText, InitRepairsHandedInData) {
  TLKRichText r;
  r.Text = "abc";
  r.StyleIndex = {0, 7};  // too short, and 7 names no record
  r.Init(Style(-12));
  EXPECT_EQ(r.StyleIndex, (std::vector<Integer>{0, 0, 0}));
  ASSERT_EQ(r.Styles.size(), 1u);
  EXPECT_EQ(lkcharinfo::Count(r.Styles[0]), 3);
}

TEST(RichText, CodePage) {
  struct Case {
    char32_t CodePoint;
    bool Stored;
    unsigned char Byte;
  };
  const Case cases[] = {
      {U'a', true, 'a'},      {U'\u00E9', true, 0xE9}, {U'\u20AC', true, 0x80}, {U'\u0153', true, 0x9C},
      {U'\u0416', false, 0},  // Cyrillic: not in the code page
      {U'\U0001F600', false, 0}, {U'\u0081', false, 0},  // an unused code of the 0x80 block
      // The ends of the ranges the code page keeps as they are, and the
      // last character of its 0x80 block.
      {U'\u0080', false, 0},  {U'\u00A0', true, 0xA0}, {U'\u00FF', true, 0xFF},
      {U'\u0178', true, 0x9F},
  };
  for (const Case& c : cases) {
    TLKRichText r = Typed("x");
    EXPECT_EQ(r.TypeCodePoint(c.CodePoint), c.Stored) << static_cast<uint32_t>(c.CodePoint);
    if (c.Stored) {
      ASSERT_EQ(r.Text.size(), 2u);
      EXPECT_EQ(static_cast<unsigned char>(r.Text[1]), c.Byte);
    } else {
      EXPECT_EQ(r.Text, "x");
      EXPECT_EQ(r.StyleIndex.size(), 1u);
    }
  }
  TLKRichText p = Typed("");
  EXPECT_EQ(p.PastePlainText("caf\xC3\xA9 \xD0\x96!\r\n"), 1);  // one Cyrillic letter left out
  EXPECT_EQ(p.Text, "caf\xE9 !\n");
  EXPECT_EQ(LKAnsiToUtf8(p.Text), "caf\xC3\xA9 !\n");
  // Face names chosen in the font dialog are stored as code-page bytes.
  std::string face;
  EXPECT_EQ(LKUtf8ToAnsi("Caf\xC3\xA9 \xE2\x82\xAC", face), 0);
  EXPECT_EQ(face, "Caf\xE9 \x80");
  EXPECT_EQ(LKUtf8ToAnsi("a\xD0\x96", face), 1);  // Cyrillic left out and counted
  EXPECT_EQ(face, "a");
  EXPECT_EQ(LKUtf8ToAnsi("a\xC3", face), 1);       // cut-short sequence
  // Sequences of every length, and bytes that start none, each counted once.
  const struct {
    const char* Utf8;
    const char* Ansi;
    Integer Lacked;
  } texts[] = {
      {"a\xF0\x9F\x98\x80" "b", "ab", 1},   // four bytes, not in the code page
      {"\xE2\x82\xAC\xC5\xB8", "\x80\x9F", 0},
      {"a\x80" "b", "ab", 1},                // a lone continuation byte
      {"a\xF8\x80" "b", "ab", 2},           // no lead byte of five
      {"a\xF0\x9F\x98", "a", 3},            // cut short: each byte on its own
  };
  for (const auto& t : texts) {
    EXPECT_EQ(LKUtf8ToAnsi(t.Utf8, face), t.Lacked) << t.Utf8;
    EXPECT_EQ(face, t.Ansi) << t.Utf8;
  }
}

TEST(RichText, CaretStepsAndSelection) {
  const TLKRichText r = Typed("ab  cd ef");
  struct Case {
    Integer From;
    bool Forward;
    Integer To;
  };
  const Case cases[] = {{9, false, 7}, {7, false, 4}, {5, false, 4}, {1, false, 0}, {0, false, 0},
                        {0, true, 2},  {2, true, 6},  {6, true, 8}};
  for (const Case& c : cases) {
    Integer i = c.From;
    c.Forward ? r.GoWordForwardIdx(i) : r.GoWordBackIdx(i);
    EXPECT_EQ(i, c.To) << c.From << (c.Forward ? " forward" : " back");
  }
  TLKRichText s = Typed("abcdef");
  s.Caret = 3;
  s.SStop(2, true);  // Shift+Right from 2
  EXPECT_EQ(std::pair(s.SelStart, s.SelEnd), std::pair(2, 3));
  s.Caret = 4;
  s.SStop(3, true);
  EXPECT_EQ(std::pair(s.SelStart, s.SelEnd), std::pair(2, 4));
  s.Caret = 1;
  s.SStop(4, true);  // back past the anchor: the start moves
  EXPECT_EQ(std::pair(s.SelStart, s.SelEnd), std::pair(1, 4));
  s.SStop(1, false);
  EXPECT_FALSE(s.HasSelection());
  s.Caret = 3;
  s.SelectWordAtCaret();
  EXPECT_EQ(std::pair(s.SelStart, s.SelEnd), std::pair(0, 6));
}

// The model's lookups and steps called by name: a style found by its bytes
// from the face on (the count aside), a character's style copied out
// (clamped; an empty text leaves the style alone), single steps that stop
// at the ends, and clearing or removing the selection.
TEST(RichText, LookupsStepsAndSelectionByName) {
  TLKRichText r = Typed("ab c");
  TLKCharInfo s = Style(-12);
  lkcharinfo::SetCount(s, 99);
  EXPECT_EQ(r.FindCharInfo(s), 0);
  EXPECT_EQ(r.FindCharInfo(Style(-30)), -1);
  r.SaveCharInfo(3, Style(-30));
  EXPECT_EQ(r.FindCharInfo(Style(-30)), 1);
  TLKCharInfo got = Style(-5);
  r.CopyCharInfoTo(99, got);
  EXPECT_EQ(lkcharinfo::Height(got), -30);
  r.CopyCharInfoTo(-4, got);
  EXPECT_EQ(lkcharinfo::Height(got), -12);
  TLKRichText empty;
  empty.Init(Style(-12));
  got = Style(-5);
  empty.CopyCharInfoTo(0, got);
  EXPECT_EQ(lkcharinfo::Height(got), -5);

  struct Step {
    Integer From;
    bool Back;
    Integer To;
    bool Moved;
  };
  for (const Step& c : {Step{0, true, 0, false}, Step{1, true, 0, true}, Step{4, false, 4, true},
                        Step{3, false, 4, true}}) {
    Integer i = c.From;
    if (c.Back) EXPECT_EQ(r.GoBackIdx(i), c.Moved) << c.From;
    else r.GoForwardIdx(i);
    EXPECT_EQ(i, c.To) << c.From << (c.Back ? " back" : " forward");
  }
  const char* p = r.Text.data() + 2;
  r.GoBack(p);
  EXPECT_EQ(p, r.Text.data() + 1);
  r.GoBack(p);
  r.GoBack(p);
  EXPECT_EQ(p, r.Text.data());

  r.SelStart = 1;
  r.SelEnd = 3;
  r.ResetSelection();
  EXPECT_FALSE(r.HasSelection());
  EXPECT_EQ(r.Text, "ab c");
  r.SelStart = 1;
  r.SelEnd = 3;
  r.Caret = 4;
  r.RemoveSelected();
  EXPECT_EQ(r.Text, "ac");
  EXPECT_EQ(r.Caret, 1);
  EXPECT_FALSE(r.HasSelection());
  EXPECT_EQ(lkcharinfo::Height(r.CharInfo(1)), -30);
}

TEST(RichText, StyleCommands) {
  // Bold on a selection whose first character is bold: all become plain
  // with the first character's other bits.
  TLKRichText r = Typed("");
  r.Current = Style(-12, {fsBold, fsUnderline});
  r.TypeChar('a');
  r.Current = Style(-12, {fsItalic});
  r.TypeChar('b');
  r.SelStart = 0;
  r.SelEnd = 2;
  r.SwitchFontStyle(fsBold);
  for (Integer i : {0, 1}) EXPECT_TRUE(lkcharinfo::Styles(r.CharInfo(i)) == TFontStyles{fsUnderline}) << i;

  struct Size {
    Integer Height;
    bool Grow;
    Integer Result;
  };
  // Pasted styles may hold heights at the ends of the range: they stay there.
  for (const Size& c : {Size{-12, false, -11}, Size{1, true, 2}, Size{1, false, 1}, Size{-12, true, -13},
                        Size{-1, false, 1}, Size{INT32_MIN, true, INT32_MIN}, Size{INT32_MAX, true, INT32_MAX},
                        Size{INT32_MIN, false, INT32_MIN + 1}}) {
    TLKRichText t = Typed("");
    lkcharinfo::SetHeight(t.Current, c.Height);
    c.Grow ? t.IncFontSize() : t.DecFontSize();
    EXPECT_EQ(lkcharinfo::Height(t.Current), c.Result) << c.Height;
  }

  TLKRichText p = Typed("ab\ncd\nef");
  p.Caret = 4;
  p.InsertAlign(lkjCenter);  // only the middle paragraph, not its line feed
  const TLKAlignment want[] = {lkjLeft, lkjLeft, lkjLeft, lkjCenter, lkjCenter, lkjLeft, lkjLeft, lkjLeft};
  for (Integer i = 0; i < 8; ++i) EXPECT_EQ(lkcharinfo::Align(p.CharInfo(i)), want[i]) << i;
  EXPECT_EQ(lkcharinfo::Align(p.Current), lkjCenter);
}

// A block pasted inside a text: its characters go in at the caret, each
// style shared with an equal one already there or earlier in the block,
// counted once per character, and the caret and the typing style follow
// the last character, as when the characters are typed one by one.
TEST(RichText, PastedBlockSharesStylesLikeTypedCharacters) {
  TLKRichText src = Typed("xy");
  src.Current = Style(-20);
  src.Caret = 2;
  src.TypeChar('z');
  src.SelStart = 0;
  src.SelEnd = 3;
  const std::vector<Byte> block = src.SelectionMemoBlock();

  TLKRichText t = Typed("ab");
  t.Caret = 1;
  ASSERT_EQ(t.PasteMemoBlock(block), 1);
  EXPECT_EQ(t.Text, "axyzb");
  EXPECT_EQ(t.Caret, 4);
  ASSERT_EQ(t.Styles.size(), 2u);  // the text's -12 style and the block's -20
  EXPECT_EQ(t.StyleIndex, (std::vector<Integer>{0, 0, 0, 1, 0}));
  EXPECT_EQ(lkcharinfo::Count(t.Styles[0]), 4);
  EXPECT_EQ(lkcharinfo::Count(t.Styles[1]), 1);
  EXPECT_EQ(lkcharinfo::Height(t.Current), -20);
}

TEST(RichText, ClipboardBlocks) {
  TLKRichText r = Typed("ab\nc");
  r.SelStart = 0;
  r.SelEnd = 4;
  const std::vector<Byte> memo = r.SelectionMemoBlock();
  ASSERT_EQ(memo.size(), 281u * 4 + 1);
  EXPECT_EQ(std::string(memo.begin(), memo.begin() + 5), std::string("ab\nc\0", 5));
  EXPECT_EQ(r.SelectionPlainBlock(), (std::vector<Byte>{'a', 'b', 13, 10, 'c', 0}));

  TLKRichText t = Typed("");
  t.PasteMemoBlock(memo);
  EXPECT_EQ(t.Text, "ab\nc");
  EXPECT_EQ(lkcharinfo::Count(t.Styles[t.StyleIndex[0]]), 4);
  // A block whose style records are cut short is refused whole.
  std::vector<Byte> cut(memo.begin(), memo.end() - 1);
  TLKRichText u = Typed("");
  u.PasteMemoBlock(cut);
  EXPECT_EQ(u.Text, "");
  u.PasteMemoBlock({});
  u.PasteMemoBlock({'a', 'b'});  // no terminating 0
  EXPECT_EQ(u.Text, "");
}

// ---------------------------------------------------------------------------
// The control
// ---------------------------------------------------------------------------

class RichEdit : public RichEditControlTest {
 protected:
  void Set(const std::string& Text, TLKAlignment Align = lkjLeft) {
    c_->Rich = TLKRichText{};
    c_->Rich.Text = Text;
    c_->DefaultAlign = Align;
    c_->Init();
  }
  void Lay(Integer W, Integer H = 200) { c_->PaintTo(surface_.GetCanvas(), 0, 0, W, H); }
  /// Indexes where a new line starts.
  std::vector<Integer> LineStarts() {
    std::vector<Integer> out{0};
    for (Integer i = 1; i < c_->Rich.Length(); ++i)
      if (c_->GetCharPos(i).Y != c_->GetCharPos(i - 1).Y) out.push_back(i);
    return out;
  }
};

TEST_F(RichEdit, WordWrap) {
  Set("aaa bbb ccc");
  Lay(400);
  EXPECT_EQ(LineStarts(), std::vector<Integer>{0});
  const Integer w = c_->GetCharPos(8).X + 4;  // room for "aaa bbb " and not one more character
  c_->ResetLayout();
  Lay(w);
  EXPECT_EQ(LineStarts(), (std::vector<Integer>{0, 8}));  // breaks after the last space that fits
  Set("abcdefghijkl");
  Lay(60);
  const std::vector<Integer> starts = LineStarts();
  ASSERT_GT(starts.size(), 1u);  // a word longer than the line breaks inside
  EXPECT_GT(starts[1], 1);
  Set("ab\ncd");
  Lay(400);
  EXPECT_EQ(LineStarts(), (std::vector<Integer>{0, 3}));
  c_->Collect = true;
  Lay(w);
  EXPECT_EQ(c_->GetCollected(), "ab\ncd\n");
}

TEST_F(RichEdit, AlignmentsAndMargins) {
  const Integer W = 300;
  Set("ab");
  Lay(W);
  const Integer left = c_->GetCharPos(0).X, width = c_->GetCharPos(2).X - left;
  EXPECT_EQ(left, 1);
  Set("ab", lkjRight);
  Lay(W);
  EXPECT_EQ(c_->GetCharPos(0).X, 1 + (W - 2) - (1 + width) - 1);
  Set("ab", lkjCenter);
  Lay(W);
  EXPECT_EQ(c_->GetCharPos(0).X, 1 + ((W - 2) - (1 + width)) / 2);
  // Justified: full lines fill the width, the paragraph's last line does not.
  Set("aa bb cc dd ee ff gg hh", lkjJustify);
  Lay(120);
  const std::vector<Integer> starts = LineStarts();
  ASSERT_GE(starts.size(), 2u);
  const Integer lastOfFirst = starts[1] - 2;  // before the breaking space
  EXPECT_GT(c_->GetCharPos(lastOfFirst).X, 120 / 2);
  const Integer lastLine = starts.back();
  EXPECT_EQ(c_->GetCharPos(lastLine).X, 1);
  // Margins in percent of the width and height.
  Set("ab");
  c_->Margins[0] = 10;
  c_->Margins[1] = 5;
  Lay(200, 100);
  EXPECT_EQ(c_->GetCharPos(0), (TPoint{21, 6}));
}

// An alignment shortcut aligns every line of the caret's paragraph, its
// last one too, though the line feed ending it keeps its style; the next
// paragraph stays as it was. (The last line took the line feed's alignment
// and so did not move.)
TEST_F(RichEdit, AlignmentShortcutAlignsTheWholeParagraph) {
  const Integer W = 300;
  Set("ab\ncd");
  Lay(W);
  const Integer width = c_->GetCharPos(2).X - c_->GetCharPos(0).X;
  c_->Rich.Caret = 1;
  Word key = 'R';
  c_->KeyDown(key, {ssCtrl});
  EXPECT_EQ(lkcharinfo::Align(c_->Rich.CharInfo(2)), lkjLeft);  // the line feed
  Lay(W);
  EXPECT_EQ(c_->GetCharPos(0).X, 1 + (W - 2) - (1 + width) - 1);
  EXPECT_EQ(c_->GetCharPos(3).X, 1);
  // A wrapped paragraph: centred on each of its lines.
  Set("aa bb cc dd ee ff gg hh\nleft");
  c_->Rich.Caret = 0;
  key = 'E';
  c_->KeyDown(key, {ssCtrl});
  Lay(120);
  const std::vector<Integer> starts = LineStarts();
  ASSERT_GE(starts.size(), 3u);
  for (std::size_t l = 0; l + 1 < starts.size(); ++l) EXPECT_GT(c_->GetCharPos(starts[l]).X, 1) << "line " << l;
  EXPECT_EQ(c_->GetCharPos(starts.back()).X, 1);
}

TEST_F(RichEdit, ZoomAndClicks) {
  Set("abc def");
  Lay(300);
  const TPoint p1 = c_->GetCharPos(4);
  c_->Rich.Caret = 4;
  Lay(300);
  const TPoint caret1{c_->GetCaretX(), c_->GetCaretY()};
  c_->Zoom = 2;
  c_->ResetLayout();
  Lay(300);
  EXPECT_NEAR(c_->GetCharPos(4).X, 2 * p1.X, 1);
  EXPECT_NEAR(c_->GetCaretX(), 2 * caret1.X, 1);
  // A click on a drawn character puts the caret before it.
  const TPoint d = c_->GetCharPos(5);
  c_->MoveTo(d.X + 1, d.Y + 2);
  EXPECT_EQ(c_->Rich.Caret, 5);
}

TEST_F(RichEdit, KeysAndShortcuts) {
  Set("");
  Lay(300);
  for (char ch : std::string("hello")) {
    char k = ch;
    c_->KeyPress(k);
  }
  Word key = VK_LEFT;
  c_->KeyDown(key, {ssShift});
  key = VK_LEFT;
  c_->KeyDown(key, {ssShift});
  EXPECT_EQ(std::pair(c_->Rich.SelStart, c_->Rich.SelEnd), std::pair(3, 5));
  key = 'B';
  c_->KeyDown(key, {ssCtrl});
  EXPECT_TRUE(lkcharinfo::Styles(c_->Rich.CharInfo(3)).Contains(fsBold));
  EXPECT_FALSE(lkcharinfo::Styles(c_->Rich.CharInfo(2)).Contains(fsBold));
  key = 'E';
  c_->KeyDown(key, {ssCtrl});
  EXPECT_EQ(lkcharinfo::Align(c_->Rich.CharInfo(0)), lkjCenter);
  key = VK_BACK;
  c_->KeyDown(key, {});
  EXPECT_EQ(c_->Rich.Text, "hel");
  key = VK_BACK;
  c_->KeyDown(key, {});
  EXPECT_EQ(c_->Rich.Text, "he");
  key = VK_HOME;
  c_->KeyDown(key, {ssCtrl});
  key = VK_DELETE;
  c_->KeyDown(key, {});
  EXPECT_EQ(c_->Rich.Text, "e");
  key = VK_F1;
  const Integer h = lkcharinfo::Height(c_->Rich.Current);
  c_->KeyDown(key, {ssShift});
  EXPECT_EQ(lkcharinfo::Height(c_->Rich.Current), h + 1);
  EXPECT_FALSE(c_->TypeCodePoint(U'\u0416'));
  EXPECT_EQ(c_->Rich.Text, "e");
  EXPECT_TRUE(c_->TypeCodePoint(U'\u00FC'));
  EXPECT_EQ(c_->Rich.Text, "\xFC" "e");
}

TEST_F(RichEdit, FontAndBackColourShortcutsAskTheirDialogs) {
  // Ctrl+F and Ctrl+G on "hello" with "el" selected: a confirmed dialog
  // restyles the selection and the current style, a cancelled one and a
  // locked font leave every style as it was.
  struct Case {
    const char* Name;
    Word Key;
    bool Locked;
    bool Confirm;
  };
  const Case cases[] = {
      {"font, confirmed", 'F', false, true}, {"font, cancelled", 'F', false, false},
      {"font, locked", 'F', true, true},     {"colour, confirmed", 'G', false, true},
      {"colour, cancelled", 'G', false, false}, {"colour, locked", 'G', true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    Set("hello");
    c_->Rich.Caret = 3;
    c_->Rich.SelStart = 1;
    c_->Rich.SelEnd = 3;
    c_->Rich.Current = c_->Rich.CharInfo(1);
    lkcharinfo::SetStyles(c_->Rich.Current, TFontStyles{fsItalic});
    c_->SetFontLocked(k.Locked);
    const std::vector<TLKCharInfo> styles = c_->Rich.Styles;
    const std::vector<Integer> indexes = c_->Rich.StyleIndex;
    bool asked = false;
    QFont presetFont;
    QColor presetColour;
    TestHooks::PushDialogStep([&](QDialog* Dialog) {
      asked = true;
      if (auto* fd = qobject_cast<QFontDialog*>(Dialog)) {
        presetFont = fd->currentFont();
        QFont pick("DejaVu Serif");
        pick.setPointSize(9);
        pick.setBold(true);
        fd->setCurrentFont(pick);
      } else if (auto* cd = qobject_cast<QColorDialog*>(Dialog)) {
        presetColour = cd->currentColor();
        cd->setCurrentColor(QColor(10, 20, 30));
      }
      if (k.Confirm) Dialog->accept();
      else Dialog->reject();
    });
    Word key = k.Key;
    c_->KeyDown(key, {ssCtrl});
    TestHooks::Reset();
    EXPECT_EQ(asked, !k.Locked);
    if (!k.Confirm || k.Locked) {
      EXPECT_EQ(c_->Rich.Styles, styles);
      EXPECT_EQ(c_->Rich.StyleIndex, indexes);
      continue;
    }
    for (const TLKCharInfo& r : {c_->Rich.CharInfo(1), c_->Rich.CharInfo(2), c_->Rich.Current}) {
      if (k.Key == 'F') {
        EXPECT_EQ(lkcharinfo::Face(r), "DejaVu Serif");
        EXPECT_EQ(lkcharinfo::Height(r), -12);
        EXPECT_EQ(lkcharinfo::Styles(r), TFontStyles{fsBold});
        EXPECT_EQ(lkcharinfo::Color(r), clBlack);
      } else {
        EXPECT_EQ(lkcharinfo::BackColor(r), RGB(10, 20, 30));
        EXPECT_EQ(lkcharinfo::Face(r), "DejaVu Sans");
      }
    }
    // Outside the selection nothing changed.
    EXPECT_EQ(lkcharinfo::Face(c_->Rich.CharInfo(0)), "DejaVu Sans");
    EXPECT_EQ(lkcharinfo::BackColor(c_->Rich.CharInfo(3)), lkcharinfo::BackColor(styles[0]));
    // The dialog started from the current style (16 pixels are 12 points).
    if (k.Key == 'F') {
      EXPECT_EQ(presetFont.family(), "DejaVu Sans");
      EXPECT_DOUBLE_EQ(presetFont.pointSizeF(), 12.0);
      EXPECT_FALSE(presetFont.bold());
      EXPECT_TRUE(presetFont.italic());
    } else {
      const TColor back = ColorToRGB(lkcharinfo::BackColor(styles[0]));
      EXPECT_EQ(presetColour, QColor(int(back & 0xFF), int((back >> 8) & 0xFF), int((back >> 16) & 0xFF)));
    }
  }
}

TEST_F(RichEdit, PastedStylesAtTheEndsOfTheRangeAreDrawn) {
  // A clipboard block may carry any bytes in its style records: heights at
  // the ends of the integer range (a negated INT32_MIN height overflowed
  // when the font was made), brush styles and alignments past their enums.
  std::vector<Byte> block = {'a', 'b', 'c', 0};
  for (Integer h : {INT32_MIN, INT32_MAX, 0}) {
    TLKCharInfo r = Style(h);
    r[276] = 200;  // brush style
    r[277] = 9;    // alignment
    block.insert(block.end(), r.begin(), r.end());
  }
  Set("");
  c_->Rich.PasteMemoBlock(block);
  ASSERT_EQ(c_->Rich.Text, "abc");
  Lay(300);
  EXPECT_EQ(c_->GetCharPos(0).X, 1);
  c_->Rich.SelStart = 0;
  c_->Rich.SelEnd = 3;
  Word key = VK_F1 + 1;
  c_->KeyDown(key, {ssShift});
  c_->Zoom = 2;
  c_->ResetLayout();
  Lay(300);
  EXPECT_EQ(lkcharinfo::Height(c_->Rich.CharInfo(1)), INT32_MAX);
}

TEST_F(RichEdit, CharactersTypedFromTheWindowReachTheText) {
  // Key events as the window system sends them: "!" and "é" have no virtual
  // key of their own, a Cyrillic letter has no byte in the code page.
  Set("");
  const struct {
    int QtKey;
    const char* Utf8;
  } keys[] = {{Qt::Key_Exclam, "!"}, {Qt::Key_Eacute, "\xC3\xA9"}, {0x416, "\xD0\x96"}, {Qt::Key_B, "b"}};
  for (const auto& k : keys) {
    QKeyEvent down(QEvent::KeyPress, k.QtKey, Qt::NoModifier, QString::fromUtf8(k.Utf8));
    QApplication::sendEvent(c_->GetPeer(), &down);
  }
  EXPECT_EQ(c_->Rich.Text, "!\xE9" "b");
}

TEST_F(RichEdit, TypingMeasuresOnlyWhatFollows) {
  Set(std::string(2000, 'x'));
  Lay(300, 200);
  const Integer first = c_->GetMeasuredCount();
  c_->Rich.Caret = 1990;
  char k = 'y';
  c_->KeyPress(k);
  Lay(300, 200);
  EXPECT_LE(c_->GetMeasuredCount() - first, 12);
}

TEST_F(RichEdit, ClipboardBetweenControls) {
  ASSERT_TRUE(ClipboardAvailable());
  Set("one two");
  c_->Rich.SelStart = 4;
  c_->Rich.SelEnd = 7;
  c_->Rich.SaveCharInfo(5, Style(-30));
  Word key = 'C';
  c_->KeyDown(key, {ssCtrl});
  EXPECT_EQ(Clipboard()->GetAsText(), "two");
  TLKTextControl other;
  other.Init();
  key = 'V';
  other.KeyDown(key, {ssCtrl});
  EXPECT_EQ(other.Rich.Text, "two");
  EXPECT_EQ(lkcharinfo::Height(other.Rich.CharInfo(1)), -30);  // the private format keeps styles
  // Plain text from elsewhere: line ends lose their CR, styles are the caret's.
  Clipboard()->SetAsText("a\r\nb");
  TLKTextControl plain;
  plain.Init();
  key = 'V';
  plain.KeyDown(key, {ssCtrl});
  EXPECT_EQ(plain.Rich.Text, "a\nb");
  // Cut takes the selection away.
  key = 'X';
  c_->KeyDown(key, {ssCtrl});
  EXPECT_EQ(c_->Rich.Text, "one ");
}

// The edit messages act as the shortcuts the table holds for them, also
// when a program has moved those shortcuts; the control claims Tab and the
// paging and arrow keys.
TEST_F(RichEdit, EditMessagesFollowTheShortcutTable) {
  ASSERT_TRUE(ClipboardAvailable());
  struct TKeep {
    TShortCut Saved[12];
    TKeep() { std::copy(lkgMemoShortCuts, lkgMemoShortCuts + 12, Saved); }
    ~TKeep() { std::copy(Saved, Saved + 12, lkgMemoShortCuts); }
  } keep;
  lkgMemoShortCuts[lksCOPY] = scCtrl | scShift | 'K';
  lkgMemoShortCuts[lksCUT] = scAlt | 'Q';
  Set("alpha beta");
  c_->Rich.SelStart = 6;
  c_->Rich.SelEnd = 10;
  c_->Perform(WM_COPY, 0, 0);
  EXPECT_EQ(Clipboard()->GetAsText(), "beta");
  c_->Rich.SelStart = 0;
  c_->Rich.SelEnd = 6;
  c_->Perform(WM_CUT, 0, 0);
  EXPECT_EQ(c_->Rich.Text, "beta");
  EXPECT_EQ(Clipboard()->GetAsText(), "alpha ");
  c_->Rich.Caret = c_->Rich.Length();
  c_->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(c_->Rich.Text, "betaalpha ");
  // The old Ctrl+C no longer copies.
  c_->Rich.SelStart = 0;
  c_->Rich.SelEnd = 4;
  Word key = 'C';
  c_->KeyDown(key, {ssCtrl});
  EXPECT_EQ(Clipboard()->GetAsText(), "alpha ");

  const struct {
    WPARAM Key;
    LRESULT Claimed;
  } keys[] = {{VK_TAB, 1}, {VK_PRIOR, 1}, {VK_NEXT, 1}, {VK_END, 1},   {VK_HOME, 1},
              {VK_LEFT, 1}, {VK_UP, 1},   {VK_RIGHT, 1}, {VK_DOWN, 1}, {VK_INSERT, 0},
              {VK_RETURN, 0}, {'A', 0}};
  for (const auto& k : keys) EXPECT_EQ(c_->Perform(CM_WANTSPECIALKEY, k.Key, 0), k.Claimed) << k.Key;
}

// Home, End, Up and Down move by the laid-out lines; the mouse places the
// caret, a drag selects from the press, Shift with a press extends the
// selection, a double click selects the word; each press and drag tells
// the cursor-moved event.
TEST_F(RichEdit, CaretKeysAndTheMouseFollowTheLines) {
  // Lines: "abcdef" 0..6 (its line feed 6), "ab" 7..9, "abcdefgh" 10..17.
  Set("abcdef\nab\nabcdefgh");
  Lay(300);
  struct Case {
    Integer From;
    Word Key;
    Integer To;
  };
  const Case cases[] = {
      {3, VK_HOME, 0},  {8, VK_HOME, 7},   {14, VK_HOME, 10}, {2, VK_END, 6},   {15, VK_END, 18},
      {12, VK_UP, 9},   {9, VK_UP, 2},     {3, VK_UP, 3},     {2, VK_DOWN, 9},  {8, VK_DOWN, 11},
      {15, VK_DOWN, 15},
  };
  for (const Case& c : cases) {
    c_->Rich.Caret = c.From;
    Lay(300);
    Word key = c.Key;
    c_->KeyDown(key, {});
    EXPECT_EQ(c_->Rich.Caret, c.To) << c.From << " key " << c.Key;
    EXPECT_FALSE(c_->Rich.HasSelection());
  }
  // The same moves called by name.
  using TMove = void (TLKTextControl::*)();
  const struct {
    Integer From;
    TMove Move;
    Integer To;
  } named[] = {{8, &TLKTextControl::MoveHome, 7}, {2, &TLKTextControl::MoveEnd, 6},
               {12, &TLKTextControl::MoveUp, 9},  {8, &TLKTextControl::MoveDown, 11}};
  for (const auto& c : named) {
    c_->Rich.Caret = c.From;
    Lay(300);
    (c_.get()->*c.Move)();
    EXPECT_EQ(c_->Rich.Caret, c.To) << c.From;
  }
  // Shift with a line key selects what the caret passed over.
  c_->Rich.Caret = 3;
  Lay(300);
  Word end = VK_END;
  c_->KeyDown(end, {ssShift});
  EXPECT_EQ(std::pair(c_->Rich.SelStart, c_->Rich.SelEnd), std::pair(3, 6));

  Integer moved = 0;
  c_->OnCursorMoved = [&](TObject*) { ++moved; };
  Lay(300);
  const auto at = [&](Integer i) { return TPoint{c_->GetCharPos(i).X + 1, c_->GetCharPos(i).Y + 2}; };
  const TPoint p4 = at(4), p13 = at(13), p16 = at(16), p12 = at(12);
  c_->MouseDown(mbLeft, {ssLeft}, p4.X, p4.Y);
  EXPECT_EQ(c_->Rich.Caret, 4);
  EXPECT_FALSE(c_->Rich.HasSelection());
  c_->MouseMove({ssLeft}, p13.X, p13.Y);
  EXPECT_EQ(std::pair(c_->Rich.SelStart, c_->Rich.SelEnd), std::pair(4, 13));
  c_->MouseUp(mbLeft, {}, p13.X, p13.Y);
  c_->MouseMove({}, p4.X, p4.Y);  // no button: nothing changes
  EXPECT_EQ(std::pair(c_->Rich.SelStart, c_->Rich.SelEnd), std::pair(4, 13));
  c_->MouseDown(mbLeft, {ssLeft, ssShift}, p16.X, p16.Y);
  EXPECT_EQ(std::pair(c_->Rich.SelStart, c_->Rich.SelEnd), std::pair(4, 16));
  EXPECT_EQ(moved, 3);
  c_->MouseDown(mbLeft, {ssLeft}, p12.X, p12.Y);
  c_->MouseDown(mbLeft, {ssLeft, ssDouble}, p12.X, p12.Y);
  EXPECT_EQ(std::pair(c_->Rich.SelStart, c_->Rich.SelEnd), std::pair(10, 18));
  EXPECT_EQ(c_->Rich.Caret, 18);
  EXPECT_EQ(moved, 5);
  c_->DoCursorMoved();
  EXPECT_EQ(moved, 6);
  // The selected word through the clipboard by name: copied, then pasted at
  // the text's start.
  ASSERT_TRUE(ClipboardAvailable());
  c_->CopyToClipboard();
  EXPECT_EQ(Clipboard()->GetAsText(), "abcdefgh");
  c_->Rich.ResetSelection();
  c_->Rich.Caret = 0;
  c_->PasteFromClipboard();
  EXPECT_EQ(c_->Rich.Text.substr(0, 10), "abcdefghab");
  EXPECT_EQ(c_->Rich.Caret, 8);
}

// A shown editor whose fill is not solid shows the picture under it (the
// view's back buffer) behind its text; a solid fill covers it.
TEST_F(RichEdit, TheViewShowsThroughAnUnfilledEditor) {
  QWidget form;
  form.resize(300, 200);
  TBitmap back(300, 200, pf24bit);
  for (Integer y = 0; y < 200; ++y)
    for (Integer x = 0; x < 300; ++x) back.GetCanvas()->SetPixel(x, y, RGB(x % 256, y, 90));
  c_->SetParentWindow(&form);
  c_->SetBounds(40, 30, 120, 60);
  c_->BackgroundPicture = &back;
  c_->GetControlBrush()->SetStyle(bsClear);
  c_->GetBorderPen()->SetStyle(psClear);
  Set("ab");
  form.show();
  c_->Show();
  c_->GetCanvas();  // makes the window
  c_->Repaint();
  TCanvas* shown = c_->GetSurface()->GetCanvas();
  EXPECT_EQ(shown->GetPixel(100, 50) & 0xFFFFFF, RGB(140, 80, 90));
  EXPECT_EQ(shown->GetPixel(5, 55) & 0xFFFFFF, RGB(45, 85, 90));
  c_->GetControlBrush()->SetStyle(bsSolid);
  c_->Repaint();
  EXPECT_EQ(shown->GetPixel(100, 50) & 0xFFFFFF, clWhite);
}

// A form showing the fixture's editor in Bounds beside a second control
// that can take the focus; the editor leaves the form before the form goes.
struct TShownEditor {
  TForm Form;
  TLKTextControl* C;
  TEdit* Other;
  TShownEditor(TLKTextControl* Editor, const TRect& Bounds) : C(Editor), Other(new TEdit) {
    Form.SetBounds(0, 0, 400, 300);
    C->SetParent(&Form);
    C->SetBounds(Bounds.Left, Bounds.Top, Bounds.Right - Bounds.Left, Bounds.Bottom - Bounds.Top);
    Other->SetParent(&Form);
    Other->SetBounds(250, 10, 100, 20);
  }
  ~TShownEditor() { C->SetParent(nullptr); }
  TShownEditor(const TShownEditor&) = delete;
  TShownEditor& operator=(const TShownEditor&) = delete;
};

// A shown editor lays its text out at its zoom in its client area, grows
// to the text after the paint when it may, shows the caret (inverting what
// is under it) only while it has the focus, and a click gives it the focus.
TEST_F(RichEdit, AShownEditorPaintsAtItsZoomWithTheCaretWhileFocused) {
  TShownEditor view(c_.get(), TRect{10, 10, 130, 40});
  TForm& form = view.Form;
  TEdit* other = view.Other;
  c_->GetControlBrush()->SetColor(clBlack);
  c_->GetDefaultFont()->SetColor(clWhite);
  Set("aaaa aaaa aaaa aaaa");
  c_->Zoom = 2;
  c_->AutoGrow = true;
  form.Show();
  other->SetFocus();
  Application->ProcessMessages();
  ASSERT_FALSE(c_->Focused());
  // Painted until it no longer grows: four lines of one word in a layout
  // of half the width, each as high as the zoom makes it.
  Integer height = c_->GetHeight();
  for (int pass = 0; pass < 20; ++pass) {
    c_->Repaint();
    if (c_->GetHeight() == height) break;
    EXPECT_GT(c_->GetHeight(), height);
    height = c_->GetHeight();
  }
  EXPECT_EQ(c_->GetWidth(), 120);
  EXPECT_EQ(LineStarts(), (std::vector<Integer>{0, 5, 10, 15}));
  const Integer step = c_->GetCharPos(5).Y - c_->GetCharPos(0).Y;
  ASSERT_GT(step, 0);
  EXPECT_GE(c_->GetClientHeight(), 4 * step);
  EXPECT_LT(c_->GetClientHeight(), 6 * step);
  // The caret at the text's start, drawn by inverting the column under it.
  c_->Rich.Caret = 0;
  c_->Repaint();
  ASSERT_GT(c_->GetCaretHeight(), 2);
  TCanvas* shown = c_->GetSurface()->GetCanvas();
  // The caret's column of pixels, from the top of the editor to just
  // below the caret.
  const auto column = [&] {
    std::vector<TColor> out;
    const Integer bottom = std::min(c_->GetClientHeight(), c_->GetCaretY() + c_->GetCaretHeight() + 2);
    for (Integer y = 0; y < bottom; ++y) out.push_back(shown->GetPixel(c_->GetCaretX(), y) & 0xFFFFFF);
    return out;
  };
  // Inverted over the caret's height only.
  const auto invert = [&](std::vector<TColor> Column) {
    for (Integer y = c_->GetCaretY(); y < c_->GetCaretY() + c_->GetCaretHeight(); ++y)
      Column[static_cast<std::size_t>(y)] ^= 0xFFFFFF;
    return Column;
  };
  std::vector<TColor> unfocused = column();
  ASSERT_NE(std::count(unfocused.begin(), unfocused.end(), clBlack), 0);
  const TPoint first = c_->GetCharPos(0);
  c_->MouseDown(mbLeft, {ssLeft}, first.X + 1, first.Y + 2);
  c_->MouseUp(mbLeft, {}, first.X + 1, first.Y + 2);
  Application->ProcessMessages();
  ASSERT_TRUE(c_->Focused());
  ASSERT_EQ(c_->Rich.Caret, 0);
  c_->Repaint();
  EXPECT_EQ(column(), invert(unfocused));
  // Far from the start, on a lower line: the caret's own column.
  c_->Rich.Caret = 13;
  other->SetFocus();
  Application->ProcessMessages();
  c_->Repaint();
  ASSERT_GT(c_->GetCaretY(), first.Y);
  ASSERT_NE(c_->GetCaretX(), c_->GetCaretY());
  unfocused = column();
  c_->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(c_->Focused());
  c_->Repaint();
  EXPECT_EQ(column(), invert(unfocused));
  other->SetFocus();
  Application->ProcessMessages();
  c_->Repaint();
  EXPECT_EQ(column(), unfocused);
}

// A shown editor: an I-beam tab stop whose window keeps its picture when
// resized and takes double clicks; what it shows is its memo drawn at its
// zoom into its client area; entering and leaving it tell its events, and
// everything that changes what it shows (the focus, a click, a drag, a
// caret key, growing) asks for a repaint.
TEST_F(RichEdit, AShownEditorShowsItsMemoAndAsksForRepaints) {
  TShownEditor view(c_.get(), TRect{10, 10, 210, 70});
  TForm& form = view.Form;
  TEdit* other = view.Other;
  Set("abc def ghi jkl mno pqr\nstu");
  c_->Zoom = 1.5;
  form.Show();
  other->SetFocus();
  Application->ProcessMessages();
  ASSERT_FALSE(c_->Focused());
  EXPECT_EQ(c_->GetCursor(), crIBeam);
  EXPECT_TRUE(c_->GetTabStop());
  const DWORD style = c_->GetWindowParams().WindowClassStyle;
  EXPECT_EQ(style & (CS_HREDRAW | CS_VREDRAW), 0u);
  EXPECT_NE(style & CS_DBLCLKS, 0u);

  c_->Repaint();
  const Integer cw = c_->GetClientWidth(), ch = c_->GetClientHeight();
  TBitmap drawn(cw, ch, pf24bit);
  TCanvas* d = drawn.GetCanvas();
  d->GetBrush()->SetStyle(bsSolid);
  d->GetBrush()->SetColor(clWhite);
  d->FillRect(TRect{0, 0, cw, ch});
  c_->PaintTo(d, 0, 0, static_cast<Integer>(cw / 1.5), static_cast<Integer>(ch / 1.5));
  TCanvas* shown = c_->GetSurface()->GetCanvas();
  Integer differ = 0;
  for (Integer y = 0; y < ch; ++y)
    for (Integer x = 0; x < cw; ++x) differ += (shown->GetPixel(x, y) & 0xFFFFFF) != (d->GetPixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(differ, 0);

  const auto waiting = [&] {
    const TRect r = c_->GetInvalidRect();
    return r.Right > r.Left && r.Bottom > r.Top;
  };
  const auto asksForRepaint = [&](const std::function<void()>& Act) {
    c_->Update();
    if (waiting()) return false;
    Act();
    return waiting();
  };
  Integer enters = 0, exits = 0;
  c_->OnEnter = [&](TObject*) { ++enters; };
  c_->OnExit = [&](TObject*) { ++exits; };
  EXPECT_TRUE(asksForRepaint([&] { c_->Perform(WM_SETFOCUS, 0, 0); }));
  EXPECT_TRUE(asksForRepaint([&] { c_->Perform(WM_KILLFOCUS, 0, 0); }));
  EXPECT_EQ(std::pair(enters, exits), std::pair(1, 1));
  c_->OnEnter = nullptr;
  c_->OnExit = nullptr;
  c_->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(c_->Focused());
  const TPoint p2 = c_->GetCharPos(2), p5 = c_->GetCharPos(5);
  EXPECT_TRUE(asksForRepaint([&] { c_->MouseDown(mbLeft, {ssLeft}, p2.X + 1, p2.Y + 2); }));
  EXPECT_TRUE(asksForRepaint([&] { c_->MouseMove({ssLeft}, p5.X + 1, p5.Y + 2); }));
  c_->MouseUp(mbLeft, {}, p5.X + 1, p5.Y + 2);
  // Caret keys and edits; a typed character is painted at once.
  const auto press = [&](Word Key, TShiftState Shift) { c_->KeyDown(Key, Shift); };
  const struct {
    Word Key;
    bool Select, Ctrl;
  } keys[] = {{VK_RIGHT, false, false}, {VK_BACK, true, false}, {VK_BACK, false, false}, {VK_DELETE, true, false},
              {VK_DELETE, false, false}, {'X', true, true},     {'V', false, true}};
  ASSERT_TRUE(ClipboardAvailable());
  for (const auto& k : keys) {
    SCOPED_TRACE(testing::Message() << "key " << k.Key << (k.Select ? " on a selection" : ""));
    c_->Rich.Caret = 3;
    c_->Rich.SelStart = k.Select ? 1 : 0;
    c_->Rich.SelEnd = k.Select ? 3 : 0;
    EXPECT_TRUE(asksForRepaint([&] { press(k.Key, k.Ctrl ? TShiftState{ssCtrl} : TShiftState{}); }));
  }
  c_->Update();
  char typed = 'x';
  c_->KeyPress(typed);
  EXPECT_FALSE(waiting());
  // A paint that grows the editor leaves the next one waiting.
  c_->Update();
  ASSERT_FALSE(waiting());
  c_->AutoGrow = true;
  const Integer height = c_->GetHeight();
  c_->Repaint();
  EXPECT_TRUE(waiting());
  EXPECT_GT(c_->GetHeight(), height);
}

// ResetCache forgets the measurements of the given range only: the next
// layout measures just those characters again.
TEST_F(RichEdit, ResetCacheForgetsOnlyTheGivenRange) {
  Set(std::string(100, 'x'));
  Lay(300, 200);
  Integer before = c_->GetMeasuredCount();
  c_->ResetCache(10, 5);
  Lay(300, 200);
  EXPECT_EQ(c_->GetMeasuredCount() - before, 5);
  before = c_->GetMeasuredCount();
  c_->ResetCache(90);  // to the end
  Lay(300, 200);
  EXPECT_EQ(c_->GetMeasuredCount() - before, 10);
}

// A space that does not fit stays at the end of its line: the break goes
// after it, so the word before it keeps its place. (The break went back to
// the space before, moving a word that fitted down a line.)
TEST_F(RichEdit, ASpaceThatDoesNotFitEndsItsLine) {
  Set("aaa bbb ccc");
  Lay(400);
  const Integer w = c_->GetCharPos(7).X + 4;  // room for "aaa bbb", not for the space after it
  ASSERT_LT(w, c_->GetCharPos(8).X + 2);
  c_->ResetLayout();
  Lay(w);
  EXPECT_EQ(LineStarts(), (std::vector<Integer>{0, 8}));
  Lay(w - 1);  // a pixel less: "bbb" no longer fits either
  EXPECT_EQ(LineStarts(), (std::vector<Integer>{0, 4, 8}));
  c_->Collect = true;
  Lay(w);
  EXPECT_EQ(c_->GetCollected(), "aaa bbb \nccc\n");
  // Such a space is not drawn: nothing of its background lies outside the box.
  c_->GetDefaultFont()->SetHeight(-24);
  c_->GetDefaultCharBrush()->SetColor(clRed);
  c_->GetDefaultCharBrush()->SetStyle(bsSolid);
  c_->GetBorderPen()->SetStyle(psClear);
  Set("aaa bbb ccc");
  Lay(400);
  const Integer space = c_->GetCharPos(8).X - c_->GetCharPos(7).X;
  ASSERT_GT(space, 5);
  const Integer tight = c_->GetCharPos(7).X - 1 + space;  // the space ends at the box's right edge
  TCanvas* cv = surface_.GetCanvas();
  cv->GetBrush()->SetStyle(bsSolid);
  cv->GetBrush()->SetColor(clWhite);
  cv->FillRect(TRect{0, 0, 400, 300});
  c_->ResetLayout();
  Lay(tight);
  ASSERT_EQ(LineStarts(), (std::vector<Integer>{0, 8}));
  Integer red = 0;
  for (Integer y = 0; y < 100; ++y)
    for (Integer x = tight; x < tight + 10; ++x) red += (cv->GetPixel(x, y) & 0xFFFFFF) == clRed;
  EXPECT_EQ(red, 0);
  // Two pixels more and the space ends just inside the usable width: drawn.
  cv->FillRect(TRect{0, 0, 400, 300});
  Lay(tight + 2);
  ASSERT_EQ(LineStarts(), (std::vector<Integer>{0, 8}));
  red = 0;
  for (Integer x = c_->GetCharPos(7).X; x < c_->GetCharPos(7).X + space; ++x)
    red += (cv->GetPixel(x, c_->GetCharPos(7).Y + 2) & 0xFFFFFF) == clRed;
  EXPECT_EQ(red, space);
}

// A line after a line feed is at least as high as the line feed's style:
// the empty line the Enter key makes, and the next line typed in a smaller
// font, keep the height of the paragraph before. A line that wraps starts
// from its own characters.
TEST_F(RichEdit, ALineAfterALineFeedKeepsItsHeight) {
  Set("A\nb\nc");
  c_->Rich.SaveCharInfo(0, Style(-40));
  c_->Rich.SaveCharInfo(1, Style(-40));
  c_->ResetLayout();
  c_->Rich.Caret = 0;
  Lay(300);
  const Integer tall = c_->GetCaretHeight();
  const Integer line1 = c_->GetCharPos(2).Y - c_->GetCharPos(0).Y;
  EXPECT_EQ(line1, tall);
  EXPECT_EQ(c_->GetCharPos(4).Y - c_->GetCharPos(2).Y, tall);  // the line of "b"
  c_->Rich.Caret = 2;
  Lay(300);
  EXPECT_EQ(c_->GetCaretHeight(), tall);
  // The third line starts from the small line feed before it.
  c_->Rich.Caret = 4;
  Lay(300);
  EXPECT_LT(c_->GetCaretHeight(), tall);
  // Also after a line feed that opens the text.
  Set("\nb");
  c_->Rich.SaveCharInfo(0, Style(-40));
  c_->ResetLayout();
  c_->Rich.Caret = 1;
  Lay(300);
  EXPECT_EQ(c_->GetCaretHeight(), tall);
  // Wrapped lines: the small word after a tall one takes its own height.
  Set("AAAA bb cc");
  for (Integer i = 0; i < 5; ++i) c_->Rich.SaveCharInfo(i, Style(-40));
  c_->ResetLayout();
  c_->Rich.Caret = 5;
  Lay(400);
  const Integer w = c_->GetCharPos(5).X + 4;  // "AAAA " on the first line
  c_->ResetLayout();
  Lay(w);
  ASSERT_EQ(LineStarts().at(1), 5);
  EXPECT_LT(c_->GetCaretHeight(), tall);
}

// A line's baseline lies as deep as its own characters and the line feed
// before it put it: a tall letter early on the line before does not raise
// it, and a tall line feed before it lowers it as a tall character on the
// line itself does.
TEST_F(RichEdit, ALinesBaselineFollowsItsOwnCharacters) {
  // The lowest row with ink of character I, from its line's top.
  const auto inkBottom = [&](Integer I) {
    TCanvas* cv = surface_.GetCanvas();
    cv->GetBrush()->SetStyle(bsSolid);
    cv->GetBrush()->SetColor(clWhite);
    cv->FillRect(TRect{0, 0, 400, 300});
    c_->ResetLayout();
    Lay(300);
    const TPoint p = c_->GetCharPos(I);
    Integer bottom = -1;
    for (Integer y = p.Y; y < p.Y + 80; ++y)
      for (Integer x = p.X; x < c_->GetCharPos(I + 1).X; ++x)
        if ((cv->GetPixel(x, y) & 0xFFFFFF) != clWhite) bottom = y;
    return bottom - p.Y;
  };
  Set("ab\nc");
  const Integer plain = inkBottom(3);
  ASSERT_GT(plain, 5);
  c_->Rich.SaveCharInfo(0, Style(-40));  // a tall "A" before
  EXPECT_EQ(inkBottom(3), plain);

  Set("\nb ");
  c_->Rich.SaveCharInfo(0, Style(-40));
  c_->Rich.SaveCharInfo(2, Style(-40));  // a tall space after "b"
  const Integer tall = inkBottom(1);
  EXPECT_GT(tall, plain + 5);
  Set("\nb");
  c_->Rich.SaveCharInfo(0, Style(-40));
  EXPECT_EQ(inkBottom(1), tall);
}

}  // namespace

namespace richedit_zoomgap_test {

// At a zoom other than 1 the characters are drawn at scaled places in a
// scaled font whose glyphs need not meet: the background of the
// characters runs on between two of them on the same line.
TEST_F(RichEdit, ZoomedCharactersLeaveNoGapInTheirBackground) {
  c_->GetDefaultCharBrush()->SetColor(clRed);
  c_->GetDefaultCharBrush()->SetStyle(bsSolid);
  Set("mmmmmmmmmmmm");
  for (double zoom : {1.37, 2.0, 0.77}) {
    SCOPED_TRACE(zoom);
    c_->Zoom = zoom;
    c_->ResetLayout();
    TCanvas* cv = surface_.GetCanvas();
    cv->GetBrush()->SetStyle(bsSolid);
    cv->GetBrush()->SetColor(clWhite);
    cv->FillRect(TRect{0, 0, 400, 300});
    Lay(300);
    const TPoint first = c_->GetCharPos(0), last = c_->GetCharPos(11);
    const Integer y = first.Y + c_->GetCaretHeight() / 2;
    Integer white = 0;
    for (Integer x = first.X; x < last.X; ++x)
      if ((cv->GetPixel(x, y) & 0xFFFFFF) == clWhite) ++white;
    EXPECT_EQ(white, 0) << "from " << first.X << " to " << last.X << " at " << y;
  }
}

}  // namespace richedit_zoomgap_test
