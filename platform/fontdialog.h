// The standard font dialog: Qt's own, non-native, shown modally.
//
// Qt's dialog offers face, size and style but no colour, so the font's
// colour, character set and pitch pass through a confirmed dialog
// unchanged. Sizes are shown in points at the screen's 96 pixels per inch;
// a size chosen there comes back as a negative height (the character
// height in pixels). Only what the user changed is taken: the family, the
// size, the face (weight and slant together), underline and strike-out
// each keep the font's own value when left as the dialog showed them, so
// confirming the dialog untouched gives the font back as it was. Tests
// answer the dialog through
// TestHooks::PushDialogStep instead of showing it. Main thread only.
#pragma once

#include <memory>

#include "platform/classes.h"
#include "platform/graphics.h"

class TFontDialog : public TComponent {
 public:
  explicit TFontDialog(TComponent* AOwner = nullptr);
  ~TFontDialog() override;

  /// The font the dialog starts from and, after a confirmed Execute, the
  /// font the user chose.
  TFont* GetFont() { return FFont.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }

  /// Shows the dialog modally; true (and the font set) when the user
  /// confirmed, false with the font unchanged when the dialog was cancelled.
  bool Execute();

 private:
  std::unique_ptr<TFont> FFont;
};
