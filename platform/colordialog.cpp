/*
 * Shows Qt's colour dialog for TColorDialog, converting between TColor, with red in the low byte,
 * and QColor both ways.
 */
#include "platform/colordialog.h"

#include <QColorDialog>

#include "platform/stddialog.h"

bool TColorDialog::Execute() {
  const TColor c = ColorToRGB(FColor);
  // ColorToRGB resolves system colours first; bits 0–7 are red, 8–15 green and 16–23 blue.
  QColorDialog d(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
  d.setOption(QColorDialog::DontUseNativeDialog);
  if (!RunStdDialog(d)) return false;
  const QColor chosen = d.currentColor();
  if (!chosen.isValid()) return false;
  FColor = TColor(chosen.red()) | (TColor(chosen.green()) << 8) | (TColor(chosen.blue()) << 16);
  return true;
}

bool ExecuteColorDialog(TColor& Color) {
  TColorDialog d;
  d.SetColor(Color);
  if (!d.Execute()) return false;
  Color = d.GetColor();
  return true;
}
