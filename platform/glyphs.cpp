#include "platform/glyphs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPaintEvent>
#include <QPixmap>
#include <QRadioButton>

namespace {

const char* ThemeName(TLKGlyph Glyph) {
  switch (Glyph) {
    case lkgRefresh: return "view-refresh";
    case lkgPlay: return "media-playback-start";
    case lkgStop: return "media-playback-stop";
    default: return nullptr;
  }
}

void FillTriangle(QPainter& P, const QColor& Ink, QPointF A, QPointF B, QPointF C) {
  const QPointF corners[3] = {A, B, C};
  P.setPen(Qt::NoPen);
  P.setBrush(Ink);
  P.drawPolygon(corners, 3);
}

// The glyph drawn on a 16-unit square, scaled to Size pixels.
QPixmap DrawGlyph(TLKGlyph Glyph, int Size, const QColor& Ink) {
  QPixmap pm(Size, Size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(Size / 16.0, Size / 16.0);
  QPen pen(Ink, 1.0);
  switch (Glyph) {
    case lkgRefresh:
      // Three quarters of a circle, clockwise from the right to the top,
      // and an arrow head at the top pointing on.
      pen.setWidthF(2.0);
      p.setPen(pen);
      p.drawArc(QRectF(2.5, 2.5, 11, 11), 0, -270 * 16);
      FillTriangle(p, Ink, {7.5, 0.0}, {12.0, 2.5}, {7.5, 5.0});
      break;
    case lkgPlay:
      FillTriangle(p, Ink, {4.0, 2.5}, {13.0, 8.0}, {4.0, 13.5});
      break;
    case lkgStop:
      p.setPen(Qt::NoPen);
      p.setBrush(Ink);
      p.drawRect(QRectF(3.5, 3.5, 9, 9));
      break;
    default:
      if (Glyph >= lkgPosTopLeft && Glyph <= lkgPosBottomRight) {
        // The page's outline and, filled, the third where the picture goes.
        const int i = Glyph - lkgPosTopLeft;
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 0.5, 13, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(Ink);
        p.drawRect(QRectF(3 + (i % 3) * 3.5, 2.5 + (i / 3) * 4, 3, 3));
      }
      break;
  }
  return pm;
}

QIcon DrawnIcon(TLKGlyph Glyph, const QColor& Ink) {
  QIcon icon;
  QColor faint = Ink;
  faint.setAlpha(96);
  for (int size : {16, 32}) {
    icon.addPixmap(DrawGlyph(Glyph, size, Ink));
    icon.addPixmap(DrawGlyph(Glyph, size, faint), QIcon::Disabled);
  }
  return icon;
}

// Paints a radio button without caption as its glyph alone: on the
// highlight colour while it is checked, faint while it is disabled, with
// the focus frame while it has the focus.
class TGlyphFace : public QObject {
 public:
  TGlyphFace(QRadioButton* Button, TLKGlyph Glyph) : QObject(Button), FGlyph(Glyph) {}
  void SetGlyph(TLKGlyph Glyph) { FGlyph = Glyph; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Paint) return false;
    auto* b = static_cast<QRadioButton*>(Watched);
    QPainter p(b);
    const QPalette& pal = b->palette();
    const bool on = b->isChecked();
    if (on) p.fillRect(b->rect(), pal.color(QPalette::Highlight));
    QColor ink = pal.color(on ? QPalette::HighlightedText : QPalette::ButtonText);
    if (!b->isEnabled()) ink.setAlpha(96);
    const int dpr = b->devicePixelRatio() > 1 ? 2 : 1;
    QPixmap pm = DrawGlyph(FGlyph, 16 * dpr, ink);
    pm.setDevicePixelRatio(dpr);
    p.drawPixmap((b->width() - 16) / 2, (b->height() - 16) / 2, pm);
    if (b->hasFocus()) {
      p.setPen(QPen(ink, 1, Qt::DotLine));
      p.drawRect(b->rect().adjusted(0, 0, -1, -1));
    }
    return true;
  }

 private:
  TLKGlyph FGlyph;
};

}  // namespace

bool LKGlyphFromTheme(TLKGlyph Glyph) {
  const char* name = ThemeName(Glyph);
  return name && QIcon::hasThemeIcon(QString::fromLatin1(name));
}

void LKSetButtonGlyph(TWidgetControl* Button, TLKGlyph Glyph) {
  auto* b = Button ? qobject_cast<QAbstractButton*>(Button->GetWidget()) : nullptr;
  if (!b) return;
  auto* radio = qobject_cast<QRadioButton*>(b);
  TGlyphFace* face = radio ? radio->findChild<TGlyphFace*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (Glyph == lkgNone) {
    b->setIcon(QIcon());
    if (face) {
      b->removeEventFilter(face);
      delete face;
      b->update();
    }
    return;
  }
  if (radio && radio->text().isEmpty()) {
    if (face) {
      face->SetGlyph(Glyph);
    } else {
      face = new TGlyphFace(radio, Glyph);
      radio->installEventFilter(face);
    }
    radio->update();
  }
  b->setIconSize(QSize(16, 16));
  if (LKGlyphFromTheme(Glyph)) {
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(ThemeName(Glyph))));
    return;
  }
  // Drawn in the button's text colour, faint while it is disabled.
  b->setIcon(DrawnIcon(Glyph, b->palette().color(QPalette::ButtonText)));
}
