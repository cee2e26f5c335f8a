/*
 * Converts the edit's UTF-8 text to and from Windows-1252 bytes and refuses, with a beep, typed or
 * changed text that code page cannot hold.
 */
#include "views/lkedit.h"

#include "views/lkrichtext.h"
#include "views/lkvectgeom.h"

TLKEdit::TLKEdit(TComponent* AOwner) : TEdit(AOwner) {}

std::string TLKEdit::GetAnsiText() const {
  std::string bytes;
  LKUtf8ToAnsi(GetText(), bytes);
  return bytes;
}

void TLKEdit::SetAnsiText(const std::string& Bytes) { SetText(LKAnsiToUtf8(Bytes)); }

void TLKEdit::KeyPress(char& Key) {
  // Tab becomes 0 before the base handler sees it, so it inserts nothing.
  if (Key == '\t') Key = 0;
  TEdit::KeyPress(Key);
}

void TLKEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_WANTSPECIALKEY:
      // Result 1 claims Tab and the keys 33 through 40 for the edit; every other key gets 0.
      Message.Result = (Message.WParam == VK_TAB || (Message.WParam >= 33 && Message.WParam <= 40)) ? 1 : 0;
      return;
    case WM_UNICHAR: {
      // Answering 0 lets the edit insert the character itself.
      char b = 0;
      const bool held = LKUnicodeToAnsi(static_cast<char32_t>(Message.WParam), b);
      if (!held) MessageBeep();
      Message.Result = held ? 0 : 1;
      return;
    }
    default:
      TEdit::WndProc(Message);
  }
}

void TLKEdit::Change() {
  // SetText below raises Change again; this flag stops that nested call from re-checking and
  // overwriting FAccepted.
  if (FReverting) return;
  std::string bytes;
  if (LKUtf8ToAnsi(GetText(), bytes) > 0) {
    // Pasted or composed text the code page cannot hold: keep what was there.
    MessageBeep();
    FReverting = true;
    SetText(FAccepted);
    FReverting = false;
    return;
  }
  FAccepted = GetText();
  TEdit::Change();
}
