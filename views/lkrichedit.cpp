// The memo editor control: drawing in its window, caret moves, keys, the
// mouse and the clipboard.
#include "views/lkrichedit.h"

#include <algorithm>
#include <cmath>

#include "platform/clipboard.h"
#include "platform/colordialog.h"
#include "platform/ctrltypes.h"
#include "views/lkvectgeom.h"
#include "views/lkviewgeometry.h"

// Indexed by TLKMemoShortCut values. KeyDown tries the entries in this order and acts on the first
// match only. WndProc turns WM_CUT, WM_COPY and WM_PASTE into the keystroke stored here, so
// changing an entry also changes what those messages do.
TShortCut lkgMemoShortCuts[12] = {
    scCtrl | 'L', scCtrl | 'E', scCtrl | 'R', scCtrl | 'J', scCtrl | 'C', scCtrl | 'X',
    scCtrl | 'V', scCtrl | 'F', scCtrl | 'B', scCtrl | 'I', scCtrl | 'U', scCtrl | 'G'};

Word LKTEXTMEMOCLIPFORMAT() {
  // Registered on the first call only; the function-local static then hands back the same id on
  // every later call.
  static const Word format = RegisterClipboardFormat(LKTEXTMEMOCLIPFORMAT_NAME);
  return format;
}

TLKTextControl::TLKTextControl(TComponent* AOwner)
    : TCustomControl(AOwner), FFontDialog(std::make_unique<TFontDialog>()) {
  SetCursor(crIBeam);
  SetTabStop(true);
}

TLKTextControl::~TLKTextControl() = default;

void TLKTextControl::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Without these class styles, a resize no longer repaints the whole client area by itself. The
  // growth branch of Paint invalidates explicitly instead.
  Params.WindowClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

// ---------------------------------------------------------------------------
// Drawing in the window
// ---------------------------------------------------------------------------

void TLKTextControl::ClearBitmap(TCanvas* C) {
  // When the brush is not solid, the part of BackgroundPicture under the control is copied in,
  // offset by the control's Left and Top. The control then shows what lies behind it, and a
  // hatched brush is drawn over that. A clear brush leaves the copy as it is.
  const TRect client = GetClientRect();
  TBrush* fill = GetControlBrush();
  if (fill->GetStyle() != bsSolid && BackgroundPicture != nullptr)
    C->CopyFromSurface(client, BackgroundPicture,
                       TRect{GetLeft(), GetTop(), GetLeft() + client.Right, GetTop() + client.Bottom});
  if (fill->GetStyle() != bsClear) {
    C->SetBrush(fill);
    C->FillRect(client);
  }
}

void TLKTextControl::Paint() {
  if (!GetVisible()) return;
  TCanvas* C = GetCanvas();
  C->ResetClipRect();
  ClearBitmap(C);
  // The layout is drawn in unzoomed units: a client 300 pixels wide at Zoom 1.5 is laid out 200
  // wide.
  PaintTo(C, 0, 0, LKTruncClamp(GetClientWidth() / Zoom), LKTruncClamp(GetClientHeight() / Zoom));
  // The caret is drawn in pmNot, which inverts the pixels under it. It shows only while focused
  // and while the caret height left by the layout is positive.
  if (Focused() && FCaretH > 0) {
    TPen* pen = C->GetPen();
    pen->SetMode(pmNot);
    pen->SetStyle(psSolid);
    pen->SetWidth(1);
    C->MoveTo(FCaretX, FCaretY);
    C->LineTo(FCaretX, FCaretY + FCaretH);
    // pmCopy is restored so that later drawing on this canvas does not invert.
    pen->SetMode(pmCopy);
  }
  if (FGrowBy > 0) {
    // Growing re-lays the text out; done after the paint, not inside it.
    const Integer by = FGrowBy;
    FGrowBy = 0;
    SetHeight(GetHeight() + by);
    Invalidate();
  }
}

// ---------------------------------------------------------------------------
// Caret moves
// ---------------------------------------------------------------------------

void TLKTextControl::MoveHome() {
  // FY holds each character's row y. The loop steps back while the previous character lies on the
  // caret's row or below it. With FY {0,0,0,16,16}, caret 5 and FCaretY 16, it stops at 3, the
  // row's first character.
  Integer i = std::clamp(Rich.Caret, 0, Rich.Length());
  while (i > 0 && FY[static_cast<std::size_t>(i - 1)] >= FCaretY) --i;
  Rich.Caret = i;
}

void TLKTextControl::MoveEnd() {
  const Integer n = Rich.Length();
  // The loop walks past the caret's row, then steps back onto its last character. At the end of
  // the text it stays after the last character. With FY {0,0,0,16,16}, caret 1 and FCaretY 0, it
  // gives 2.
  Integer i = std::clamp(Rich.Caret, 0, n);
  while (i < n && FY[static_cast<std::size_t>(i)] == FCaretY) ++i;
  if (i < n) --i;
  Rich.Caret = std::max(i, 0);
}

void TLKTextControl::MoveUp() {
  const Integer c = std::clamp(Rich.Caret, 0, Rich.Length());
  // The first loop finds the y of the nearest row above the caret. The second picks the index on
  // that row whose x is closest to FCaretX; on a tie `<=` keeps the leftmost. With FY
  // {0,0,0,16,16}, FX {0,8,16,0,8}, caret 4 and FCaretX 8, the caret goes to 1.
  Integer lineY = -1;
  for (Integer k = c - 1; k >= 0; --k)
    if (FY[static_cast<std::size_t>(k)] < FCaretY) {
      lineY = FY[static_cast<std::size_t>(k)];
      break;
    }
  if (lineY < 0) return;
  Integer best = -1, bestD = 0;
  for (Integer k = c - 1; k >= 0 && FY[static_cast<std::size_t>(k)] >= lineY; --k) {
    if (FY[static_cast<std::size_t>(k)] != lineY) continue;
    const Integer d = std::abs(FX[static_cast<std::size_t>(k)] - FCaretX);
    if (best < 0 || d <= bestD) {
      best = k;
      bestD = d;
    }
  }
  if (best >= 0) Rich.Caret = best;
}

void TLKTextControl::MoveDown() {
  const Integer n = Rich.Length();
  const Integer c = std::clamp(Rich.Caret, 0, n);
  Integer lineY = -1;
  // k runs up to Length(), so FY must hold one entry past the last character, for the end
  // position. On a tie `<` keeps the first index found, the leftmost.
  for (Integer k = c + 1; k <= n; ++k)
    if (FY[static_cast<std::size_t>(k)] > FCaretY) {
      lineY = FY[static_cast<std::size_t>(k)];
      break;
    }
  if (lineY < 0) return;
  Integer best = -1, bestD = 0;
  for (Integer k = c + 1; k <= n && FY[static_cast<std::size_t>(k)] <= lineY; ++k) {
    if (FY[static_cast<std::size_t>(k)] != lineY) continue;
    const Integer d = std::abs(FX[static_cast<std::size_t>(k)] - FCaretX);
    if (best < 0 || d < bestD) {
      best = k;
      bestD = d;
    }
  }
  if (best >= 0) Rich.Caret = best;
}

void TLKTextControl::MoveTo(Integer X, Integer Y) {
  // EnsureCaches comes first so that FX and FY match the current text. The first loop stops at the
  // first row below Y, and the step back lands on the row holding Y.
  EnsureCaches();
  const Integer n = Rich.Length();
  Integer i = 0;
  while (i < n && FY[static_cast<std::size_t>(i)] <= Y) ++i;
  if (i > 0 && FY[static_cast<std::size_t>(i)] > Y) --i;
  const Integer lineY = FY[static_cast<std::size_t>(i)];
  while (i > 0 && FY[static_cast<std::size_t>(i)] == lineY && X < FX[static_cast<std::size_t>(i)] - 1) --i;
  if (i < n && FY[static_cast<std::size_t>(i)] != lineY) ++i;
  Rich.Caret = std::max(i, 0);
  Rich.StyleFromCaret();
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

void TLKTextControl::Edited(Integer From) {
  // The layout is told the first index that changed; the whole control is then repainted.
  TextEdited(From);
  Invalidate();
}

void TLKTextControl::Moved(Integer OldCaret, TShiftState Shift) {
  // The typing style is reloaded only when the caret really moved. A style picked with nothing
  // selected, such as Ctrl+B, therefore survives keys that do not move the caret.
  if (Rich.Caret != OldCaret) Rich.StyleFromCaret();
  Rich.SStop(OldCaret, Shift.Contains(ssShift));
  Invalidate();
}

void TLKTextControl::KeyDown(Word& Key, TShiftState Shift) {
  // c is the caret before the key; Moved compares against it and uses it as the selection's other
  // end.
  const Integer c = Rich.Caret;
  const bool ctrl = Shift.Contains(ssCtrl);
  switch (Key) {
    case VK_BACK:
      if (Rich.HasSelection()) {
        const Integer s = Rich.SelStart;
        Rich.RemoveSelected();
        Edited(s);
      } else if (Rich.Caret > 0) {
        // Backspace deletes the character before the caret and leaves the caret where that
        // character was.
        Rich.DelChar(--Rich.Caret);
        Edited(Rich.Caret);
      }
      break;
    case VK_RETURN:
      // AddChar returns the index it inserted at, which is where the layout must restart.
      Edited(Rich.AddChar('\n'));
      break;
    case VK_END:
      if (ctrl) Rich.Caret = Rich.Length();
      else MoveEnd();
      Moved(c, Shift);
      break;
    case VK_HOME:
      if (ctrl) Rich.Caret = 0;
      else MoveHome();
      Moved(c, Shift);
      break;
    case VK_LEFT:
      if (ctrl) Rich.GoWordBackIdx(Rich.Caret);
      else Rich.GoBackIdx(Rich.Caret);
      Moved(c, Shift);
      break;
    case VK_UP:
      MoveUp();
      Moved(c, Shift);
      break;
    case VK_RIGHT:
      if (ctrl) Rich.GoWordForwardIdx(Rich.Caret);
      else Rich.GoForwardIdx(Rich.Caret);
      Moved(c, Shift);
      break;
    case VK_DOWN:
      MoveDown();
      Moved(c, Shift);
      break;
    case VK_INSERT:
      // The flag switches TypeChar between inserting and overwriting the character at the caret.
      Rich.InsertMode = !Rich.InsertMode;
      break;
    case VK_DELETE:
      if (Rich.HasSelection()) {
        const Integer s = Rich.SelStart;
        Rich.RemoveSelected();
        Edited(s);
      } else {
        // DelChar returns its index even at the end of the text, where it deletes nothing.
        Edited(Rich.DelChar(Rich.Caret));
      }
      break;
    case VK_F1:
      // VK_F1 + 1 is F2: Shift+F1 makes the font smaller and Shift+F2 makes it larger.
      if (Shift.Contains(ssShift)) Edited(Rich.DecFontSize());
      break;
    case VK_F1 + 1:
      if (Shift.Contains(ssShift)) Edited(Rich.IncFontSize());
      break;
    default:
      break;
  }
  // The same key is checked against the shortcut table after the switch above has run, so one key
  // may act both ways.
  const TShortCut sc = ShortCut(Key, Shift);
  for (int k = 0; k < 12; ++k) {
    if (lkgMemoShortCuts[k] != sc) continue;
    switch (static_cast<TLKMemoShortCut>(k)) {
      case lksLEFTALIGN: Edited(Rich.InsertAlign(lkjLeft)); break;
      case lksCENTERALIGN: Edited(Rich.InsertAlign(lkjCenter)); break;
      case lksRIGHTALIGN: Edited(Rich.InsertAlign(lkjRight)); break;
      case lksJUSTIFIED: Edited(Rich.InsertAlign(lkjJustify)); break;
      case lksCOPY: CopyToClipboard(); break;
      case lksCUT: {
        // With no selection, CopyToClipboard returns at once and RemoveSelected does nothing.
        CopyToClipboard();
        const Integer s = Rich.SelStart;
        Rich.RemoveSelected();
        Edited(s);
        break;
      }
      case lksPASTE: {
        // The paste goes in where the selection began, or at the caret; Edited restarts the layout
        // there.
        const Integer s = Rich.HasSelection() ? Rich.SelStart : Rich.Caret;
        Rich.RemoveSelected();
        PasteFromClipboard();
        Edited(s);
        break;
      }
      case lksFONTSELECT:
        // The font and background dialogs are skipped while the font is locked.
        if (!GetFontLocked()) SelectFont();
        break;
      case lksBOLD: Edited(Rich.SwitchFontStyle(fsBold)); break;
      case lksITALIC: Edited(Rich.SwitchFontStyle(fsItalic)); break;
      case lksUNDERLINE: Edited(Rich.SwitchFontStyle(fsUnderline)); break;
      case lksBACKCOLORSELECT:
        if (!GetFontLocked()) SelectBackColor();
        break;
    }
    break;
  }
  TCustomControl::KeyDown(Key, Shift);
}

void TLKTextControl::SelectFont() {
  // The dialog starts from Current, the style typing would use. The face is stored as code-page
  // bytes, so it is turned into UTF-8 first. Cancelling changes nothing.
  const TLKCharInfo start = Rich.Current;
  TFont* f = FFontDialog->GetFont();
  f->SetName(LKAnsiToUtf8(lkcharinfo::Face(start)));
  f->SetHeight(lkcharinfo::Height(start));
  f->SetStyle(lkcharinfo::Styles(start));
  f->SetColor(lkcharinfo::Color(start));
  if (!FFontDialog->Execute()) return;
  // A face the code page cannot hold leaves the faces as they were and
  // takes the rest of the choice.
  Edited(Rich.SetXFont(*f));
}

void TLKTextControl::SelectBackColor() {
  TColorDialog d;
  d.SetColor(lkcharinfo::BackColor(Rich.Current));
  if (d.Execute()) Edited(Rich.SetXBackColor(d.GetColor()));
}

void TLKTextControl::KeyPress(char& Key) {
  // TypeChar removes the selection before typing, so the change starts at the selection's lower
  // end.
  const Integer from = Rich.HasSelection() ? std::min(Rich.SelStart, Rich.Caret) : Rich.Caret;
  // Control bytes below 32 and 127 are refused by TypeChar, so they trigger no relayout.
  if (Rich.TypeChar(Key)) Edited(from);
  TCustomControl::KeyPress(Key);
  TControl::Update();
}

bool TLKTextControl::TypeCodePoint(char32_t CodePoint) {
  char b = 0;
  // A character is turned into a single code-page byte and then follows the same path as a typed
  // key: the selection is replaced, and overwrite mode applies.
  if (!LKUnicodeToAnsi(CodePoint, b)) {
    MessageBeep();
    return false;
  }
  KeyPress(b);
  return true;
}

void TLKTextControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      // Nothing is erased here; ClearBitmap in Paint fills the background instead.
      Message.Result = 0;
      return;
    case WM_UNICHAR:
      TypeCodePoint(static_cast<char32_t>(Message.WParam));
      Message.Result = 1;
      return;
    case CM_WANTSPECIALKEY:
      // The control claims Tab and virtual keys 33 to 40 (Page Up, Page Down, End, Home and the
      // arrows), so they reach KeyDown instead of moving focus.
      Message.Result = (Message.WParam == VK_TAB || (Message.WParam >= 33 && Message.WParam <= 40)) ? 1 : 0;
      return;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE: {
      // Each edit message becomes the keystroke now stored for its shortcut and runs through
      // KeyDown, so a remapped shortcut is followed.
      const TLKMemoShortCut k = Message.Msg == WM_CUT ? lksCUT : Message.Msg == WM_COPY ? lksCOPY : lksPASTE;
      const TShortCut sc = lkgMemoShortCuts[k];
      // The low 13 bits hold the key code; the scShift, scCtrl and scAlt flags sit above them.
      Word key = static_cast<Word>(sc & 0x1FFF);
      TShiftState shift;
      if (sc & scShift) shift.Include(ssShift);
      if (sc & scCtrl) shift.Include(ssCtrl);
      if (sc & scAlt) shift.Include(ssAlt);
      KeyDown(key, shift);
      return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TCustomControl::WndProc(Message);
      Invalidate();  // the caret shows only while focused
      return;
    default:
      TCustomControl::WndProc(Message);
  }
}

// ---------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------

void TLKTextControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (CanFocus() && !Focused()) SetFocus();
  // A double click selects the word around the caret that the first click placed.
  if (Shift.Contains(ssDouble)) {
    Rich.SelectWordAtCaret();
  } else if (Shift.Contains(ssShift)) {
    // Moving to the stored anchor recovers the old caret, and SStop then extends from it. The
    // anchor then moves to this click, so the next Shift+click extends from here.
    MoveTo(FAnchorX, FAnchorY);
    const Integer old = Rich.Caret;
    MoveTo(X, Y);
    Rich.SStop(old, true);
    FAnchorX = X;
    FAnchorY = Y;
  } else {
    // A plain click records the anchor for later drags and Shift+clicks.
    FAnchorX = X;
    FAnchorY = Y;
    Rich.ResetSelection();
    MoveTo(X, Y);
  }
  Invalidate();
  DoCursorMoved();
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TLKTextControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (Shift.Contains(ssLeft)) {
    // While the left button is held, the selection spans the anchor and the pointer, ordered so
    // that SelStart is not above SelEnd.
    MoveTo(FAnchorX, FAnchorY);
    const Integer a = Rich.Caret;
    MoveTo(X, Y);
    Rich.SelStart = std::min(a, Rich.Caret);
    Rich.SelEnd = std::max(a, Rich.Caret);
    Invalidate();
    DoCursorMoved();
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TLKTextControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TLKTextControl::DoCursorMoved() {
  if (OnCursorMoved) OnCursorMoved(this);
}

// ---------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------

void TLKTextControl::CopyToClipboard() {
  if (!Rich.HasSelection() || !ClipboardAvailable()) return;
  std::vector<Byte> plain = Rich.SelectionPlainBlock();
  // SelectionPlainBlock always ends with a 0, so one pop_back removes exactly the terminator. Each
  // line feed in the block is already CR LF.
  plain.pop_back();  // the terminating 0
  TClipboard* cb = Clipboard();
  cb->Open();
  cb->Clear();
  // Both blocks are placed under one Open and Clear. Other programs read the plain text, and this
  // editor reads back the styled block.
  cb->SetAsData(LKTEXTMEMOCLIPFORMAT(), Rich.SelectionMemoBlock());
  cb->SetAsText(LKAnsiToUtf8(std::string(plain.begin(), plain.end())));
  cb->Close();
}

void TLKTextControl::PasteFromClipboard() {
  if (!ClipboardAvailable()) return;
  TClipboard* cb = Clipboard();
  // The private format is preferred, since it keeps the styles. Plain text is converted to the
  // code page, and a beep reports any characters that were dropped.
  if (cb->HasFormat(LKTEXTMEMOCLIPFORMAT())) {
    Rich.PasteMemoBlock(cb->GetAsData(LKTEXTMEMOCLIPFORMAT()));
    return;
  }
  if (Rich.PastePlainText(cb->GetAsText()) > 0) MessageBeep();
}
