// Memo layout without a window: the sizes it refuses, the usable box its
// margins leave, where the caret sits at the text's ends, what a zoom
// scales, the height it asks for when the text outgrows the box, and the
// backgrounds it fills between stretched or zoomed characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "views/lkmemolayout.h"

namespace memo_layout_test {

TLKCharInfo Look(Integer Height) {
  TFont f;
  f.SetName("DejaVu Sans");
  f.SetHeight(Height);
  f.SetColor(clBlack);
  return lkcharinfo::Make(f, clRed, bsSolid, lkjLeft);
}

// The layout with the height it asks for in view.
struct TProbe : TLKMemoLayout {
  using TLKMemoLayout::FGrowBy;
  using TLKMemoLayout::TextEdited;
};

class MemoLayout : public testing::Test {
 protected:
  void SetUp() override {
    m_.GetDefaultFont()->SetName("DejaVu Sans");
    m_.GetDefaultFont()->SetHeight(-16);
    m_.GetDefaultFont()->SetColor(clBlack);
    m_.GetControlBrush()->SetColor(clWhite);
    m_.GetBorderPen()->SetStyle(psClear);
    Clear();
  }
  void Set(const std::string& Text, TLKAlignment Align = lkjLeft) {
    m_.Rich = TLKRichText{};
    m_.Rich.Text = Text;
    m_.DefaultAlign = Align;
    m_.Init();
  }
  void Lay(Integer W, Integer H, Integer X = 0, Integer Y = 0) { m_.PaintTo(surface_.GetCanvas(), X, Y, W, H); }
  void Clear() {
    TCanvas* c = surface_.GetCanvas();
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 400, 300});
  }
  bool Red(Integer X, Integer Y) { return (surface_.GetCanvas()->GetPixel(X, Y) & 0xFFFFFF) == clRed; }
  TPoint Pos(Integer I) const { return m_.GetCharPos(I); }

  TProbe m_;
  TBitmap surface_{400, 300, pf24bit};
};

// Below two pixels either way nothing is laid out.
TEST_F(MemoLayout, NothingBelowTwoPixels) {
  const struct {
    Integer W, H;
    bool Laid;
  } cases[] = {{1, 100, false}, {100, 1, false}, {0, 100, false}, {1, 1, false}, {2, 100, true}, {100, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    Set("ab");
    Lay(c.W, c.H);
    EXPECT_EQ(Pos(0).X != -1, c.Laid);
  }
}

// The margins, in percent of the box, give the insets of the text and the
// usable width and height: the width shows in where right-aligned text
// ends, the height in how many one-pixel lines are drawn (those whose
// baseline lies above it).
TEST_F(MemoLayout, MarginsGiveTheUsableBox) {
  const struct {
    Integer W, H;
    double Left, Top, Right, Bottom;
    Integer LI, TI, UW, UH;
  } cases[] = {
      {200, 120, 0, 0, 0, 0, 1, 1, 198, 118},
      {400, 300, 30, 34, 35, 35, 121, 103, 138, 91},
      {300, 200, 10.5, 2.5, 4, 7.5, 32, 6, 254, 178},
  };
  std::string lines;
  for (int k = 0; k < 300; ++k) lines += "a\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    const double margins[4] = {c.Left, c.Top, c.Right, c.Bottom};
    std::copy(margins, margins + 4, m_.Margins);
    Set("a");
    Lay(c.W, c.H);
    EXPECT_EQ(Pos(0), (TPoint{c.LI, c.TI}));
    Set("a", lkjRight);
    Lay(c.W, c.H);
    EXPECT_EQ(Pos(1).X + 1, c.UW);  // right-aligned text ends one pixel short
    m_.FixedLineHeight = 1;
    m_.Collect = true;
    Set(lines);
    Lay(c.W, c.H, 0, 37);
    const std::string& drawn = m_.GetCollected();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 'a'), c.UH - 1);
    // Collecting starts afresh with every layout.
    Lay(c.W, c.H, 0, 37);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 'a'), c.UH - 1);
    m_.FixedLineHeight = 0;
    m_.Collect = false;
  }
}

// A justified paragraph's last line keeps its letters' own widths, also
// the text's last line, which no line feed ends.
TEST_F(MemoLayout, TheTextsLastLineIsNotStretched) {
  const std::string text = "aa bb cc dd ee ff gg hh ii";
  Set(text);
  Lay(120, 200);
  std::vector<Integer> left;
  for (Integer i = 0; i <= m_.Rich.Length(); ++i) left.push_back(Pos(i).X);
  Set(text, lkjJustify);
  Lay(120, 200);
  const Integer n = m_.Rich.Length();
  ASSERT_GT(Pos(n - 1).Y, Pos(0).Y);  // wrapped
  Integer lastLine = n - 1;
  while (Pos(lastLine - 1).Y == Pos(n - 1).Y) --lastLine;
  ASSERT_LT(lastLine, n - 1);
  for (Integer i = lastLine; i < n; ++i) EXPECT_EQ(Pos(i).X, left[static_cast<std::size_t>(i)]) << i;
  EXPECT_GT(Pos(lastLine - 2).X, left[static_cast<std::size_t>(lastLine - 2)]);  // a full line stretches
}

// A line is as high as its own characters (and what the line feed before
// it carries), never the first character of the next line.
TEST_F(MemoLayout, TheNextLineDoesNotRaiseALine) {
  Set("a\nB");
  m_.Rich.SaveCharInfo(2, Look(-40));
  Lay(300, 200);
  Lay(300, 200);  // the tall letter is measured now
  EXPECT_LT(Pos(2).Y - Pos(0).Y, 30);
}

// At the end of the text the caret sits after the last character, or at
// the start of the next line after a line feed (with the line spacing);
// in an empty text at the insets, as high as the font. The text's end
// position agrees.
TEST_F(MemoLayout, CaretAtTheTextsEnd) {
  Set("ai");
  Lay(300, 200);
  const Integer lineH = m_.GetCaretHeight();  // caret at 0
  ASSERT_GT(lineH, 10);
  const struct {
    const char* Text;
    Integer LineSpace;
    double Left, Top;
    Integer Line;        // the caret's line
    bool AtLineStart;    // else after the last character
  } cases[] = {
      {"ai", 0, 0, 0, 0, false},    {"ai", 5, 0, 0, 0, false}, {"ai\n", 5, 0, 0, 1, true},
      {"a\ni\n", 3, 0, 0, 2, true}, {"", 0, 10, 20, 0, true},
      {"a\nai", 0, 0, 0, 1, false},  // after the last character of a lower line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.Text << "\" spacing " << c.LineSpace);
    TBitmap fresh(400, 300, pf24bit);  // a canvas in no font of the memo's yet
    m_.LineSpace = c.LineSpace;
    m_.Margins[0] = c.Left;
    m_.Margins[1] = c.Top;
    Set(c.Text);
    const Integer n = m_.Rich.Length();
    m_.Rich.Caret = n;
    m_.PaintTo(fresh.GetCanvas(), 0, 0, 300, 200);
    const Integer LI = static_cast<Integer>(300 * c.Left / 100) + 1, TI = static_cast<Integer>(200 * c.Top / 100) + 1;
    if (c.AtLineStart) {
      EXPECT_EQ(m_.GetCaretX(), LI);
    } else {
      // After "i", which is narrower than the "a" before it.
      const Integer i = Pos(n).X - Pos(n - 1).X, a = Pos(n - 1).X - Pos(n - 2).X;
      ASSERT_LT(i, a);
      EXPECT_EQ(m_.GetCaretX(), LI + a + i);
    }
    EXPECT_EQ(m_.GetCaretY(), TI + c.Line * (lineH + c.LineSpace));
    EXPECT_EQ(m_.GetCaretHeight(), lineH);
    EXPECT_EQ(Pos(n), (TPoint{m_.GetCaretX(), m_.GetCaretY()}));
  }
  // An emptied text's caret is as high as the font again, whatever came before.
  m_.LineSpace = 0;
  m_.Margins[0] = m_.Margins[1] = 0;
  Set("A");
  m_.Rich.SaveCharInfo(0, Look(-40));
  Lay(300, 200);
  ASSERT_GT(m_.GetCaretHeight(), lineH + 10);
  Set("");
  Lay(300, 200);
  EXPECT_EQ(m_.GetCaretHeight(), lineH);
}

// A zoom scales every laid-out position and the caret, across lines too.
TEST_F(MemoLayout, ZoomScalesPositionsAndTheCaret) {
  Set("ab\ncd\nef");
  m_.Rich.Caret = 5;  // after "cd": its x and y differ
  Lay(300, 200);
  std::vector<TPoint> one;
  for (Integer i = 0; i <= m_.Rich.Length(); ++i) one.push_back(Pos(i));
  const TPoint caret{m_.GetCaretX(), m_.GetCaretY()};
  const Integer h = m_.GetCaretHeight();
  ASSERT_GT(caret.Y, 1);
  m_.Zoom = 2;
  m_.ResetLayout();
  Lay(300, 200);
  for (Integer i = 0; i <= m_.Rich.Length(); ++i) {
    EXPECT_NEAR(Pos(i).X, 2 * one[static_cast<std::size_t>(i)].X, 1) << i;
    EXPECT_NEAR(Pos(i).Y, 2 * one[static_cast<std::size_t>(i)].Y, 1) << i;
  }
  EXPECT_NEAR(m_.GetCaretX(), 2 * caret.X, 1);
  EXPECT_NEAR(m_.GetCaretY(), 2 * caret.Y, 1);
  EXPECT_NEAR(m_.GetCaretHeight(), 2 * h, 1);
}

// A growing memo asks for one more line when the caret's line passes the
// usable height, or for the height of the first character drawn below it
// (and draws no more); a memo that does not grow asks for nothing.
TEST_F(MemoLayout, GrowsByTheLineThatDoesNotFit) {
  // Lines of 10 pixels from y = 1; the usable height is the box's less 2.
  const struct {
    const char* Text;
    Integer Caret, H;
    bool Grows;
    Integer By;
  } cases[] = {
      {"a\nb\nc\n", 6, 43, true, 0},   // the caret's line ends at the usable height
      {"a\nb\nc\n", 6, 42, true, 10},  // one pixel more than there is
      {"a\nb\nc\n", 6, 42, false, 0},
      {"a\nb\nc\nd", 0, 42, true, 10},  // the fourth line's baseline is not above it
      {"a\nb\nc\nd", 0, 42, false, 0},
  };
  m_.FixedLineHeight = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Caret << " in " << c.H << (c.Grows ? " growing" : ""));
    m_.AutoGrow = c.Grows;
    Set(c.Text);
    m_.Rich.Caret = c.Caret;
    Lay(200, c.H);
    EXPECT_EQ(m_.FGrowBy, c.By);
  }
  // The first character below the box decides, not a taller one after it.
  m_.FixedLineHeight = 0;
  m_.AutoGrow = true;
  Set("a\nb\nc\nd\nE");
  m_.Rich.SaveCharInfo(8, Look(-60));
  Lay(200, 30);
  EXPECT_GT(m_.FGrowBy, 0);
  EXPECT_LT(m_.FGrowBy, 40);
}

// The background of justified characters runs across the gaps the stretch
// leaves between them, at the box's place; at a zoom the zoomed characters
// fill their own gaps, and nothing is filled at the unzoomed places nor
// from the end of one line to the start of the next.
TEST_F(MemoLayout, BackgroundsFillTheGapsBetweenCharacters) {
  m_.GetDefaultCharBrush()->SetColor(clRed);
  m_.GetDefaultCharBrush()->SetStyle(bsSolid);
  const Integer X = 13, Y = 7;
  const std::string text = "ab cd efghijklmnopq";
  Set(text);
  Lay(150, 120, X, Y);
  std::vector<Integer> width;
  for (Integer i = 0; i < m_.Rich.Length(); ++i) width.push_back(Pos(i + 1).X - Pos(i).X);
  for (double zoom : {1.0, 0.5, 2.0}) {
    SCOPED_TRACE(zoom);
    m_.Zoom = zoom;
    m_.ResetLayout();
    Clear();
    Set(text, lkjJustify);
    Lay(150, 120, X, Y);
    Integer stop = 1;  // the first line's breaking space
    while (Pos(stop).Y == Pos(0).Y) ++stop;
    ASSERT_LT(stop, m_.Rich.Length());
    // The middle of every gap the stretch left on the first line.
    const Integer y = Y + Pos(0).Y + m_.GetCaretHeight() / 2;
    Integer gaps = 0, unfilled = 0;
    for (Integer i = 0; i + 1 < stop - 1; ++i) {
      const Integer end = Pos(i).X + static_cast<Integer>(width[static_cast<std::size_t>(i)] * zoom) + 1;
      const Integer gap = Pos(i + 1).X - end;
      if (gap < 2) continue;
      ++gaps;
      unfilled += !Red(X + end + gap / 2, y);
    }
    EXPECT_GT(gaps, 3);
    EXPECT_EQ(unfilled, 0) << "row " << y;
    // Nothing red outside the zoomed box.
    const Integer right = X + static_cast<Integer>(150 * zoom), bottom = Y + static_cast<Integer>(120 * zoom);
    Integer outside = 0;
    for (Integer yy = 0; yy < 300; ++yy)
      for (Integer xx = 0; xx < 400; ++xx)
        if (xx >= right || yy >= bottom) outside += Red(xx, yy);
    EXPECT_EQ(outside, 0);
  }
  // Zoomed: a short left line before a right-aligned one.
  m_.Zoom = 2;
  m_.ResetLayout();
  Clear();
  Set("a\nb");
  m_.Rich.Caret = 2;
  m_.Rich.InsertAlign(lkjRight);
  Lay(150, 60, X, Y);
  const Integer y = Y + Pos(0).Y + m_.GetCaretHeight() / 2;
  Integer red = 0;
  for (Integer x = X + Pos(1).X + 4; x < X + Pos(2).X + 20; ++x) red += Red(x, y);
  EXPECT_EQ(red, 0);
}

// Control codes take the room of a space and draw nothing; a line feed
// draws nothing either, not even its background; places asked for outside
// the text are not known.
TEST_F(MemoLayout, ControlCodesAndLineFeeds) {
  m_.GetDefaultCharBrush()->SetColor(clRed);
  m_.GetDefaultCharBrush()->SetStyle(bsSolid);
  Set(" \x1e\x1f\x7f~");
  Lay(300, 100);
  const Integer space = Pos(1).X - Pos(0).X;
  for (Integer i : {1, 3}) EXPECT_EQ(Pos(i + 1).X - Pos(i).X, space) << i;
  for (Integer i : {2, 4}) EXPECT_NE(Pos(i + 1).X - Pos(i).X, space) << i;  // 31 and "~" have glyphs
  // Drawn: the codes taken as spaces show only their background.
  for (Integer i = 0; i < 5; ++i) {
    Integer ink = 0;
    for (Integer y = Pos(0).Y; y < Pos(0).Y + m_.GetCaretHeight(); ++y)
      for (Integer x = Pos(i).X; x < Pos(i + 1).X; ++x)
        ink += !Red(x, y) && (surface_.GetCanvas()->GetPixel(x, y) & 0xFFFFFF) != clWhite;
    EXPECT_EQ(ink > 0, i == 2 || i == 4) << i;
  }
  EXPECT_EQ(Pos(-1), (TPoint{-1, -1}));
  EXPECT_EQ(Pos(6), (TPoint{-1, -1}));
  EXPECT_EQ(Pos(60), (TPoint{-1, -1}));

  const Integer X = 13, Y = 7;
  Clear();
  Set("ab\ncd");
  Lay(300, 100, X, Y);
  const auto red = [&](Integer From, Integer To) {
    Integer count = 0;
    for (Integer y = Y + Pos(0).Y; y < Y + Pos(0).Y + m_.GetCaretHeight(); ++y)
      for (Integer x = X + From; x < X + To; ++x) count += Red(x, y);
    return count;
  };
  EXPECT_GT(red(Pos(1).X, Pos(2).X), 20);  // "b" on its background
  EXPECT_EQ(red(Pos(2).X, Pos(2).X + space), 0);  // the line feed after it
}

// Selected characters are drawn in the complement of their colours on a
// solid background, also when their own background is clear or hatched.
TEST_F(MemoLayout, SelectionDrawsInverted) {
  const Integer X = 13, Y = 7;
  for (TBrushStyle style : {bsSolid, bsClear, bsDiagCross}) {
    SCOPED_TRACE(int(style));
    m_.GetDefaultCharBrush()->SetColor(clRed);
    m_.GetDefaultCharBrush()->SetStyle(style);
    m_.GetControlBrush()->SetColor(clLime);
    Clear();
    Set("WWWW");
    m_.Rich.SelStart = 0;
    m_.Rich.SelEnd = 2;
    Lay(300, 100, X, Y);
    const Integer top = Y + Pos(0).Y, bottom = top + m_.GetCaretHeight();
    for (Integer i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      Integer aqua = 0, black = 0, white = 0, lime = 0;
      for (Integer yy = top; yy < bottom; ++yy)
        for (Integer xx = X + Pos(i).X; xx < X + Pos(i + 1).X; ++xx) {
          const TColor c = surface_.GetCanvas()->GetPixel(xx, yy) & 0xFFFFFF;
          aqua += c == clAqua;
          black += c == clBlack;
          white += c == clWhite;
          lime += c == clLime && yy > top && yy + 1 < bottom;
        }
      if (i < 2) {
        EXPECT_GT(aqua, 20);
        EXPECT_EQ(black, 0);  // white letters
        EXPECT_GT(white, 0);
        EXPECT_EQ(lime, 0);  // a solid background, whatever the character's own
      } else {
        EXPECT_EQ(aqua, 0);
        EXPECT_GT(black, 10);
      }
    }
  }
}

// Kept measurements follow the text: an edit at the start, a new text of
// the same length, locking the font and a forgotten layout each measure
// what changed again.
TEST_F(MemoLayout, MeasurementsFollowTheText) {
  const auto width = [&](Integer I) { return Pos(I + 1).X - Pos(I).X; };
  Set("ii");
  Lay(300, 100);
  const Integer narrow = width(0);
  m_.Rich.Caret = 0;
  m_.Rich.AddChar('W');
  m_.TextEdited(0);
  Lay(300, 100);
  const Integer wide = width(0);
  EXPECT_GT(wide, narrow + 5);
  m_.Rich.Text = "iiW";  // handed in anew, the same length
  m_.Rich.StyleIndex.clear();
  m_.Rich.Styles.clear();
  m_.Init();
  Lay(300, 100);
  EXPECT_EQ(width(2), wide);

  Set("ab");
  m_.Rich.SaveCharInfo(0, Look(-40));
  Lay(300, 100);
  const Integer big = width(0);
  m_.SetFontLocked(true);
  Lay(300, 100);
  const Integer locked = width(0);
  EXPECT_LT(locked, big);
  m_.GetDefaultFont()->SetHeight(-40);
  m_.ResetLayout();
  Lay(300, 100);
  EXPECT_EQ(width(0), big);
}

// The box is outlined in the border pen, one pixel wide, and filled with
// the control brush, whatever pen the canvas held before.
TEST_F(MemoLayout, TheBoxTakesItsOwnPen) {
  m_.GetBorderPen()->SetStyle(psSolid);
  m_.GetBorderPen()->SetColor(clRed);
  m_.GetControlBrush()->SetColor(clBlue);
  for (TPenMode mode : {pmCopy, pmNot, pmXor}) {
    SCOPED_TRACE(int(mode));
    Clear();
    TPen* pen = surface_.GetCanvas()->GetPen();
    pen->SetMode(mode);
    pen->SetWidth(3);
    pen->SetColor(clLime);
    Set("");
    Lay(100, 50, 13, 7);
    const auto at = [&](Integer X, Integer Y) { return surface_.GetCanvas()->GetPixel(X, Y) & 0xFFFFFF; };
    EXPECT_EQ(at(12, 30), clWhite);
    EXPECT_EQ(at(13, 30), clRed);
    EXPECT_EQ(at(14, 30), clBlue);
    EXPECT_EQ(at(60, 7), clRed);
    EXPECT_EQ(at(60, 8), clBlue);
  }
}

// On a justified line the gap the stretch leaves before a character takes
// that character's background, over exactly the rows of its line (not the
// line spacing); a line aligned right has no background before its first
// character.
TEST_F(MemoLayout, AGapTakesTheNextCharactersBackgroundOverItsLine) {
  m_.GetDefaultCharBrush()->SetColor(clRed);
  m_.GetDefaultCharBrush()->SetStyle(bsSolid);
  m_.LineSpace = 4;
  const Integer X = 13, Y = 7;
  const std::string text = "a b c d e wwwwwww a b c d e wwwwwww z";
  Set(text);
  Lay(400, 200, X, Y);
  const Integer n = m_.Rich.Length();
  ASSERT_EQ(Pos(n - 1).Y, Pos(0).Y);
  std::vector<Integer> width;
  for (Integer i = 0; i < n; ++i) width.push_back(Pos(i + 1).X - Pos(i).X);
  const Integer lineH = m_.GetCaretHeight();

  Clear();
  Set(text, lkjJustify);
  for (Integer i = 0; i < n; ++i)
    if (text[static_cast<std::size_t>(i)] == ' ') {
      TLKCharInfo r = m_.Rich.CharInfo(i);
      lkcharinfo::SetBackColor(r, clBlue);
      m_.Rich.SaveCharInfo(i, r);
    }
  Lay(120, 200, X, Y);
  const auto at = [&](Integer Px, Integer Py) { return surface_.GetCanvas()->GetPixel(Px, Py) & 0xFFFFFF; };
  Integer gaps = 0;
  std::vector<Integer> lines;
  for (Integer i = 0; i + 1 < n; ++i) {
    if (Pos(i + 1).Y != Pos(i).Y || Pos(i).Y == Pos(n - 1).Y) continue;  // the last line is not stretched
    const Integer end = Pos(i).X + width[static_cast<std::size_t>(i)], gap = Pos(i + 1).X - end;
    if (gap < 3) continue;
    ++gaps;
    if (std::find(lines.begin(), lines.end(), Pos(i).Y) == lines.end()) lines.push_back(Pos(i).Y);
    const TColor want = text[static_cast<std::size_t>(i + 1)] == ' ' ? clBlue : clRed;
    const Integer x = X + end + gap / 2, top = Y + Pos(i).Y, bottom = top + lineH;
    // (The row right below a line may hold the foot of its own letters' cells.)
    for (Integer y = top - 2; y < bottom + 3; ++y)
      if (y != bottom)
        EXPECT_EQ(at(x, y), y >= top && y < bottom ? want : clWhite) << "gap before " << i + 1 << ", row " << y;
  }
  EXPECT_GT(gaps, 4);
  EXPECT_GE(lines.size(), 2u);

  m_.LineSpace = 0;
  Clear();
  Set("a\nb");
  m_.Rich.Caret = 2;
  m_.Rich.InsertAlign(lkjRight);
  Lay(150, 60, X, Y);
  ASSERT_GT(Pos(2).X, 100);
  Integer red = 0;
  for (Integer y = Y + Pos(2).Y + 1; y < Y + Pos(2).Y + lineH; ++y)
    for (Integer x = X; x < X + Pos(2).X; ++x) red += Red(x, y);
  EXPECT_EQ(red, 0);
}

// An empty line is aligned by its own line feed, not by the paragraph
// before it: the caret on it shows where typing starts.
TEST_F(MemoLayout, AnEmptyLineTakesItsLineFeedsAlignment) {
  Set("ab\n\ncd");
  TLKCharInfo r = m_.Rich.CharInfo(3);
  lkcharinfo::SetAlign(r, lkjRight);
  m_.Rich.SaveCharInfo(3, r);
  m_.Rich.Caret = 3;
  Lay(300, 200);
  EXPECT_EQ(Pos(0).X, 1);
  EXPECT_GT(m_.GetCaretX(), 250);
  EXPECT_EQ(Pos(4).X, 1);
}

}  // namespace memo_layout_test
