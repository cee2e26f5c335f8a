// Memo text laid out and drawn with no window: caches, layout and drawing.
#include "views/lkmemolayout.h"

#include <algorithm>
#include <cmath>

#include "views/lkvectgeom.h"
#include "views/lkviewgeometry.h"

namespace {

// Complement of a colour's red, green and blue.
TColor Inverted(TColor C) { return static_cast<TColor>(~static_cast<uint32_t>(ColorToRGB(C)) & 0xFFFFFF); }

}  // namespace

TLKMemoLayout::TLKMemoLayout()
    : FDefaultFont(std::make_unique<TFont>()),
      FCharBrush(std::make_unique<TBrush>()),
      FControlBrush(std::make_unique<TBrush>()),
      FBorderPen(std::make_unique<TPen>()) {
  Rich.Current = lkcharinfo::Make(*FDefaultFont, FCharBrush->GetColor(), FCharBrush->GetStyle(), DefaultAlign);
}

TLKMemoLayout::~TLKMemoLayout() = default;

void TLKMemoLayout::SetFontLocked(bool Value) {
  FFontLocked = Value;
  ResetLayout();
}

void TLKMemoLayout::Init() {
  Rich.Init(lkcharinfo::Make(*FDefaultFont, FCharBrush->GetColor(), FCharBrush->GetStyle(), DefaultAlign));
  FW.clear();
  EnsureCaches();
  FMetrics.clear();
}

// ---------------------------------------------------------------------------
// Caches
// ---------------------------------------------------------------------------

void TLKMemoLayout::EnsureCaches() {
  const std::size_t n = Rich.Text.size() + 1;
  if (FW.size() == n) return;
  for (auto* v : {&FW, &FH, &FL, &FA, &FX, &FY}) v->assign(n, -1);
}

void TLKMemoLayout::ResetCache(Integer Start, Integer Count) {
  EnsureCaches();
  const Integer n = static_cast<Integer>(FW.size());
  const Integer s = std::clamp(Start, 0, n);
  const Integer e = Count < 0 ? n : std::clamp(s + Count, s, n);
  for (auto* v : {&FW, &FH, &FL, &FA})
    std::fill(v->begin() + s, v->begin() + e, -1);
}

void TLKMemoLayout::TextEdited(Integer From) {
  const std::size_t n = Rich.Text.size() + 1;
  for (auto* v : {&FW, &FH, &FL, &FA, &FX, &FY}) v->resize(n, -1);
  ResetCache(From);
}

void TLKMemoLayout::ResetLayout() {
  FW.clear();
  FMetrics.clear();
  EnsureCaches();
  LayoutReset();
}

TLKFontMetrics TLKMemoLayout::MetricsOf(const TFont& Font) {
  const std::string key = Font.GetName() + '\x01' + std::to_string(Font.GetHeight()) + '\x01' +
                          std::to_string(static_cast<int>(Font.GetStyle().Contains(fsBold)) * 2 +
                                         static_cast<int>(Font.GetStyle().Contains(fsItalic)));
  auto it = FMetrics.find(key);
  if (it == FMetrics.end()) it = FMetrics.emplace(key, GetFontMetrics(Font)).first;
  return it->second;
}

void TLKMemoLayout::RestoreCharInfo(Integer Index, TCanvas* Canvas) {
  TFont* f = Canvas->GetFont();
  TBrush* b = Canvas->GetBrush();
  std::string face;
  Integer height;
  TFontStyles styles;
  TColor color, back;
  TBrushStyle backStyle;
  if (FFontLocked || Rich.Text.empty()) {
    face = FDefaultFont->GetName();
    height = FDefaultFont->GetHeight();
    styles = FDefaultFont->GetStyle();
    color = FDefaultFont->GetColor();
    back = FCharBrush->GetColor();
    backStyle = FCharBrush->GetStyle();
  } else {
    const TLKCharInfo r = Rich.CharInfo(Index);
    face = LKAnsiToUtf8(lkcharinfo::Face(r));
    height = lkcharinfo::Height(r);
    styles = lkcharinfo::Styles(r);
    color = lkcharinfo::Color(r);
    back = lkcharinfo::BackColor(r);
    backStyle = lkcharinfo::BrushStyle(r);
  }
  if (f->GetName() != face) f->SetName(face);
  if (f->GetHeight() != height) f->SetHeight(height);
  if (!(f->GetStyle() == styles)) f->SetStyle(styles);
  if (IgnoreColors) return;
  if (f->GetColor() != color) f->SetColor(color);
  if (b->GetColor() != back) b->SetColor(back);
  if (b->GetStyle() != backStyle) b->SetStyle(backStyle);
}

Integer TLKMemoLayout::Measure(Integer Index, TCanvas* Canvas) {
  const auto i = static_cast<std::size_t>(Index);
  if (FW[i] >= 0) return FW[i];
  ++FMeasured;
  RestoreCharInfo(Index, Canvas);
  const unsigned char c = static_cast<unsigned char>(Rich.Text[i]);
  // Control characters take the room of a space.
  const std::string s = c < 31 || c == 127 ? std::string(" ") : LKAnsiToUtf8(std::string(1, static_cast<char>(c)));
  FW[i] = Canvas->TextWidth(s);
  const TLKFontMetrics m = MetricsOf(*Canvas->GetFont());
  FH[i] = FixedLineHeight != 0 ? FixedLineHeight : m.Height;
  FL[i] = FixedLineHeight != 0 ? 0 : m.InternalLeading;
  FA[i] = m.Ascent;
  return FW[i];
}

TPoint TLKMemoLayout::GetCharPos(Integer Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= FX.size()) return TPoint{-1, -1};
  return TPoint{FX[static_cast<std::size_t>(Index)], FY[static_cast<std::size_t>(Index)]};
}

// ---------------------------------------------------------------------------
// Layout and drawing
// ---------------------------------------------------------------------------

TRect TLKMemoLayout::DrawChar(TCanvas* Canvas, Integer Index, Integer BaseX, Integer BaseY, double FontScale) {
  const auto i = static_cast<std::size_t>(Index);
  const unsigned char c = static_cast<unsigned char>(Rich.Text[i]);
  if (c == 10) return TRect{BaseX, BaseY, BaseX, BaseY};
  RestoreCharInfo(Index, Canvas);
  TFont* f = Canvas->GetFont();
  TBrush* b = Canvas->GetBrush();
  Integer ascent = FA[i];
  if (FontScale != 1.0) {
    f->SetHeight(LKTruncClamp(f->GetHeight() * FontScale));
    ascent = MetricsOf(*f).Ascent;
  }
  const bool selected = Index >= Rich.SelStart && Index < Rich.SelEnd;
  if (selected && !IgnoreColors) {
    f->SetColor(Inverted(f->GetColor()));
    b->SetColor(Inverted(b->GetColor()));
    b->SetStyle(bsSolid);
  }
  const std::string s = c < 31 || c == 127 ? std::string(" ") : LKAnsiToUtf8(std::string(1, static_cast<char>(c)));
  Canvas->TextOut(BaseX, BaseY - ascent, s);
  const TSize e = Canvas->TextExtent(s);
  return TRect{BaseX, BaseY - ascent, BaseX + e.cx, BaseY - ascent + e.cy};
}

void TLKMemoLayout::PaintTo(TCanvas* C, Integer X, Integer Y, Integer Width, Integer Height) {
  if (Width <= 1 || Height <= 1) return;
  FCollected.clear();
  EnsureCaches();
  FGrowBy = 0;
  const bool deferred = Zoom != 1.0;
  std::vector<TRecorded> recorded;

  TPen* pen = C->GetPen();
  pen->SetWidth(1);
  pen->SetMode(pmCopy);
  pen->SetStyle(FBorderPen->GetStyle());
  pen->SetColor(FBorderPen->GetColor());
  C->SetBrush(FControlBrush.get());
  C->Rectangle(X, Y, X + LKRoundEven(Width * Zoom), Y + LKRoundEven(Height * Zoom));

  const double ml = Margins[0], mt = Margins[1], mr = Margins[2], mb = Margins[3];
  const Integer UW = LKTruncClamp(Width - Width * mr / 100 - Width * ml / 100) - 2;
  const Integer UH = LKTruncClamp(Height - Height * mb / 100 - Height * mt / 100) - 2;
  const Integer LI = LKTruncClamp(Width * ml / 100) + 1;
  const Integer TI = LKTruncClamp(Height * mt / 100) + 1;

  const std::string& t = Rich.Text;
  const Integer n = Rich.Length();
  const Integer caret = std::clamp(Rich.Caret, 0, n);
  Integer lineTop = 0, LH = 0, LL = 0;
  // The character measured last for the line before (-1: none yet).
  Integer lastMeasured = -1;
  bool caretPlaced = false, stopped = false;
  Integer i = 0;
  while (i < n) {
    // Measuring pass: where the line ends.
    const Integer start = i;
    Integer rx = 0, j = i;
    bool paragraphEnd = false;
    // A line starts as high as the character measured last for the line
    // before: after a line feed, that one's height, so a line typed in a
    // smaller font after a paragraph keeps the paragraph's line height.
    const Integer carriedH = lastMeasured >= 0 ? FH[static_cast<std::size_t>(lastMeasured)] : 0;
    const Integer carriedL = lastMeasured >= 0 ? FL[static_cast<std::size_t>(lastMeasured)] : 0;
    while (j < n) {
      const Integer w = Measure(j, C);
      lastMeasured = j;
      FX[static_cast<std::size_t>(j)] = LI + rx;
      if (t[static_cast<std::size_t>(j)] == '\n') {
        ++j;
        paragraphEnd = true;
        break;
      }
      if (j > start && rx + w + 2 >= UW) {
        // Back from this character to the nearest space, the break after
        // it: a space that does not fit stays at the line's end. With no
        // space the break comes before this character; the line's first
        // character always stays, however wide.
        Integer k = j;
        while (k >= start && t[static_cast<std::size_t>(k)] != ' ') --k;
        if (k >= start) j = k + 1;
        break;
      }
      rx += w;
      ++j;
    }
    const Integer end = j;
    if (end >= n) paragraphEnd = true;
    // Line height and leading: the largest over the characters that stayed
    // on the line, at least those carried from the line before.
    LH = carriedH;
    LL = carriedL;
    for (Integer k = start; k < end; ++k) {
      LH = std::max(LH, FH[static_cast<std::size_t>(k)]);
      LL = std::max(LL, FL[static_cast<std::size_t>(k)]);
    }
    // Alignment of the line, from the style of its last character that
    // counts (a final line feed and one final space do not): a paragraph's
    // alignment lies on its characters, not on the line feed ending it.
    Integer e = end - 1;
    if (e > start && t[static_cast<std::size_t>(e)] == '\n') --e;
    if (e > start && t[static_cast<std::size_t>(e)] == ' ') --e;
    const TLKAlignment align = FFontLocked ? DefaultAlign : lkcharinfo::Align(Rich.CharInfo(e));
    const Integer ee = FX[static_cast<std::size_t>(e)] + FW[static_cast<std::size_t>(e)];
    Integer offset = 0;
    double stretch = 1.0;
    switch (align) {
      case lkjLeft: break;
      case lkjRight: offset = UW - ee - 1; break;
      case lkjCenter: offset = (UW - ee) / 2; break;
      case lkjJustify:
        if (!paragraphEnd && ee + 1 > 0) stretch = static_cast<double>(UW) / (ee + 1);
        break;
    }
    // Drawing pass.
    double runx = offset;
    Integer lastRight = LI + offset;
    for (Integer k = start; k < end; ++k) {
      const auto ks = static_cast<std::size_t>(k);
      const Integer cx = LI + LKTruncClamp(runx);
      FX[ks] = cx;
      FY[ks] = TI + lineTop;
      const Integer baseY = Y + TI + lineTop + LH - LL;
      if (!stopped) {
        if (baseY < Y + TI + UH) {
          // Fill the gap the stretch left after the character before; the
          // zoomed drawing fills its own gaps at the zoomed places.
          if (!deferred && cx > lastRight && FW[ks] > 0) {
            RestoreCharInfo(k, C);
            if (C->GetBrush()->GetStyle() == bsSolid && !IgnoreColors)
              C->FillRect(TRect{X + lastRight, Y + TI + lineTop, X + cx, Y + TI + lineTop + LH});
          }
          // A space ending a line it does not fit on is not drawn: its
          // background would reach past the usable width, even the box.
          const bool overhang = k == end - 1 && t[ks] == ' ' && cx + FW[ks] > LI + UW;
          if (!overhang && deferred) recorded.push_back({X + cx, baseY, k});
          else if (!overhang) DrawChar(C, k, X + cx, baseY, 1.0);
          if (Collect && t[ks] != '\n') FCollected.push_back(t[ks]);
        } else if (MayGrow()) {
          FGrowBy = FH[ks];
          stopped = true;
        }
      }
      runx += FW[ks] * stretch;
      lastRight = cx + FW[ks];
    }
    if (Collect) FCollected.push_back('\n');
    if (!caretPlaced && caret >= start && caret < end) {
      FCaretX = FX[static_cast<std::size_t>(caret)];
      FCaretY = TI + lineTop;
      FCaretH = LH;
      caretPlaced = true;
    }
    const Integer top = lineTop;
    lineTop += LH + LineSpace;
    if (!caretPlaced && caret == end && end == n) {
      if (paragraphEnd && t[static_cast<std::size_t>(end - 1)] == '\n') {
        FCaretX = LI;
        FCaretY = TI + lineTop;
      } else {
        FCaretX = FX[static_cast<std::size_t>(end - 1)] + FW[static_cast<std::size_t>(end - 1)];
        FCaretY = TI + top;
      }
      FCaretH = LH;
      caretPlaced = true;
    }
    i = end;
  }
  if (n == 0) {
    RestoreCharInfo(0, C);
    FCaretX = LI;
    FCaretY = TI;
    FCaretH = FixedLineHeight != 0 ? FixedLineHeight : MetricsOf(*C->GetFont()).Height;
  }
  // The end of the text sits after its last character.
  const auto ns = static_cast<std::size_t>(n);
  if (n == 0) {
    FX[ns] = LI;
    FY[ns] = TI;
  } else {
    const auto l = ns - 1;
    FX[ns] = t[l] == '\n' ? LI : FX[l] + FW[l];
    FY[ns] = t[l] == '\n' ? FY[l] + LH + LineSpace : FY[l];
  }

  if (deferred) {
    for (std::size_t k = 0; k < recorded.size(); ++k) {
      const TRecorded& r = recorded[k];
      const TRect cell =
          DrawChar(C, r.Index, X + LKTruncClamp((r.X - X) * Zoom), Y + LKTruncClamp((r.Y - Y) * Zoom), Zoom);
      // The scaled glyphs need not meet at the scaled places: the
      // character's background runs on up to the next one on its line.
      if (k + 1 < recorded.size() && recorded[k + 1].Y == r.Y) {
        const Integer next = X + LKTruncClamp((recorded[k + 1].X - X) * Zoom);
        if (next > cell.Right && C->GetBrush()->GetStyle() != bsClear)
          C->FillRect(TRect{cell.Right, cell.Top, next, cell.Bottom});
      }
    }
    for (std::size_t k = 0; k < FX.size(); ++k) {
      if (FX[k] >= 0) FX[k] = LKTruncClamp(FX[k] * Zoom);
      if (FY[k] >= 0) FY[k] = LKTruncClamp(FY[k] * Zoom);
    }
    FCaretX = LKTruncClamp(FCaretX * Zoom);
    FCaretY = LKTruncClamp(FCaretY * Zoom);
    FCaretH = LKTruncClamp(FCaretH * Zoom);
  }
  if (MayGrow() && FGrowBy == 0 && UH < FCaretY + FCaretH) FGrowBy = FCaretH;
}

