// The standard colour dialog: Qt's own, non-native, shown modally. Tests
// answer it through TestHooks::PushDialogStep instead of showing it. Main
// thread only.
#pragma once

#include "platform/classes.h"
#include "platform/graphics.h"

class TColorDialog : public TComponent {
 public:
  explicit TColorDialog(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

  /// The colour the dialog starts from (system colours are resolved) and,
  /// after a confirmed Execute, the colour the user chose.
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }

  /// Shows the dialog modally; true (and the colour set) when the user
  /// confirmed, false with the colour unchanged when it was cancelled.
  bool Execute();

 private:
  TColor FColor = clBlack;
};

/// Lets the user choose a colour starting from Color; true (and Color set)
/// when the user confirmed.
bool ExecuteColorDialog(TColor& Color);
