// The single-line editor the vector view places over a text object while
// the user edits its text: a standard edit that keeps Tab and the cursor
// keys for itself and holds only what Windows-1252 can store (the form
// object texts are kept in). Typed characters the code page lacks are
// refused with a beep; a paste that brings any is refused whole.
#pragma once

#include <string>

#include "platform/stdctrls.h"

class TLKEdit : public TEdit {
 public:
  explicit TLKEdit(TComponent* AOwner = nullptr);

  /// The text as Windows-1252 bytes.
  std::string GetAnsiText() const;
  /// Shows Windows-1252 bytes as the text.
  void SetAnsiText(const std::string& Bytes);

  /// Tab is swallowed; every other character goes on as usual.
  void KeyPress(char& Key) override;

 protected:
  void WndProc(TMessage& Message) override;
  void Change() override;

 private:
  /// The last text that the code page could hold (UTF-8).
  String FAccepted;
  bool FReverting = false;
};
