#include "platform/fontdialog.h"

#include <QFontDialog>
#include <cmath>

#include "platform/stddialog.h"

TFontDialog::TFontDialog(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
  // The dialog lists sizes in points; the font's pixel size (a positive
  // height is a cell height and gives a smaller character) is converted.
  const QFont drawn = FontToQFont(*FFont);
  QFont start(drawn.family());
  start.setPointSizeF(drawn.pixelSize() * 72.0 / ScreenPixelsPerInch);
  start.setBold(drawn.bold());
  start.setItalic(drawn.italic());
  start.setUnderline(drawn.underline());
  start.setStrikeOut(drawn.strikeOut());
  QFontDialog d(start);
  d.setOption(QFontDialog::DontUseNativeDialog);
  if (!RunStdDialog(d)) return false;
  const QFont chosen = d.currentFont();
  const double points = chosen.pointSizeF();
  const Integer pixels =
      points > 0 ? static_cast<Integer>(std::lround(std::min(points, 10000.0) * ScreenPixelsPerInch / 72.0))
                 : chosen.pixelSize();
  if (pixels <= 0) return false;
  TFontStyles styles;
  if (chosen.bold()) styles.Include(fsBold);
  if (chosen.italic()) styles.Include(fsItalic);
  if (chosen.underline()) styles.Include(fsUnderline);
  if (chosen.strikeOut()) styles.Include(fsStrikeOut);
  FFont->SetName(chosen.family().toStdString());
  FFont->SetHeight(-pixels);
  FFont->SetStyle(styles);
  return true;
}
