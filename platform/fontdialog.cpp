#include "platform/fontdialog.h"

#include <QFontDialog>
#include <QFontInfo>
#include <cmath>

#include "platform/stddialog.h"

namespace {

// A family installed by two foundries is listed (and reported back) as
// "Family [foundry]"; the font's name is the family alone.
QString PlainFamily(const QString& Listed) {
  const qsizetype open = Listed.lastIndexOf(QLatin1String(" ["));
  if (open > 0 && Listed.endsWith(QLatin1Char(']'))) return Listed.left(open);
  return Listed;
}

// The dialog finds its starting face by the listed family name and a
// style name, and falls back to another family or face when either is
// missing: a family listed with its foundry, or one whose upright face is
// called "Book" or "Light" rather than "Regular". The start font names
// the face the font is actually drawn with, when that face is of the
// font's own family.
QFont DialogStart(const QFont& Wanted) {
  const QFontInfo drawn(Wanted);
  if (PlainFamily(drawn.family()).compare(Wanted.family(), Qt::CaseInsensitive) != 0 || drawn.styleName().isEmpty())
    return Wanted;
  QFont start(Wanted);
  start.setFamily(drawn.family());
  start.setStyleName(drawn.styleName());
  return start;
}

}  // namespace

TFontDialog::TFontDialog(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
  // The dialog lists sizes in points; the font's pixel size (a positive
  // height is a cell height and gives a smaller character) is converted.
  const QFont drawn = FontToQFont(*FFont);
  QFont wanted(drawn.family());
  wanted.setPointSizeF(drawn.pixelSize() * 72.0 / ScreenPixelsPerInch);
  wanted.setBold(drawn.bold());
  wanted.setItalic(drawn.italic());
  wanted.setUnderline(drawn.underline());
  wanted.setStrikeOut(drawn.strikeOut());
  QFontDialog d(DialogStart(wanted));
  d.setOption(QFontDialog::DontUseNativeDialog);
  // What the dialog shows before the user touches it may still differ
  // from the font (a family that is not installed, a style the family
  // lacks). Only what the user changed from that is taken, so confirming
  // the dialog untouched gives the font back as it was, height included.
  const QFont shown = d.currentFont();
  if (!RunStdDialog(d)) return false;
  const QFont chosen = d.currentFont();
  Integer height = FFont->GetHeight();
  if (chosen.pointSizeF() != shown.pointSizeF() || chosen.pixelSize() != shown.pixelSize()) {
    const double points = chosen.pointSizeF();
    const Integer pixels =
        points > 0 ? static_cast<Integer>(std::lround(std::min(points, 10000.0) * ScreenPixelsPerInch / 72.0))
                   : chosen.pixelSize();
    if (pixels <= 0) return false;
    height = -pixels;
  }
  std::string name = FFont->GetName();
  if (PlainFamily(chosen.family()) != PlainFamily(shown.family())) name = PlainFamily(chosen.family()).toStdString();
  // Weight and slant are one choice in the dialog (a face): a different
  // face is taken whole, the same face keeps the font's own.
  const TFontStyles given = FFont->GetStyle();
  const bool newFace = chosen.bold() != shown.bold() || chosen.italic() != shown.italic();
  const bool bold = newFace ? chosen.bold() : given.Contains(fsBold);
  const bool italic = newFace ? chosen.italic() : given.Contains(fsItalic);
  const bool underline = chosen.underline() != shown.underline() ? chosen.underline() : given.Contains(fsUnderline);
  const bool strikeOut = chosen.strikeOut() != shown.strikeOut() ? chosen.strikeOut() : given.Contains(fsStrikeOut);
  TFontStyles styles;
  if (bold) styles.Include(fsBold);
  if (italic) styles.Include(fsItalic);
  if (underline) styles.Include(fsUnderline);
  if (strikeOut) styles.Include(fsStrikeOut);
  FFont->SetName(name);
  FFont->SetHeight(height);
  FFont->SetStyle(styles);
  return true;
}
