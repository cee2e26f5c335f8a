// Button glyphs: every kind shows a picture, from the icon theme or drawn,
// and the position glyphs mark the third of the page they stand for.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QPalette>
#include <QPixmap>

#include "window_kit.h"
#include "platform/forms.h"
#include "platform/glyphs.h"
#include "platform/stdctrls.h"

using namespace window_kit;

namespace {

QImage GlyphOf(TWidgetControl* C) {
  auto* b = qobject_cast<QAbstractButton*>(C->GetWidget());
  if (!b || b->icon().isNull()) return QImage();
  return b->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

int InkIn(const QImage& I, QRect R) {
  int n = 0;
  for (int y = R.top(); y <= R.bottom(); ++y)
    for (int x = R.left(); x <= R.right(); ++x) n += qAlpha(I.pixel(x, y));
  return n;
}

}  // namespace

TEST(Glyphs, EveryKindShowsAPictureAndNoneTakesItAway) {
  TForm f(nullptr);
  auto* b = Make<TButton>(f);
  b->SetCaption("Refresh");
  for (TLKGlyph g : {lkgRefresh, lkgPlay, lkgStop, lkgPosTopLeft, lkgPosBottomRight}) {
    SCOPED_TRACE(int(g));
    LKSetButtonGlyph(b, g);
    const QImage img = GlyphOf(b);
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(InkIn(img, img.rect()), 255 * 10);  // more than a speck
  }
  EXPECT_EQ(b->GetCaption(), "Refresh");  // the caption stays beside it
  LKSetButtonGlyph(b, lkgNone);
  EXPECT_TRUE(GlyphOf(b).isNull());

  auto* e = Make<TEdit>(f);  // no button: left alone
  LKSetButtonGlyph(e, lkgPlay);
  LKSetButtonGlyph(nullptr, lkgPlay);
}

TEST(Glyphs, PositionGlyphsMarkTheirPlaceOnThePage) {
  TForm f(nullptr);
  auto* r = Make<TRadioButton>(f);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    LKSetButtonGlyph(r, static_cast<TLKGlyph>(lkgPosTopLeft + i));
    const QImage img = GlyphOf(r);
    ASSERT_FALSE(img.isNull());
    // The inside of the page cut in thirds; the marked third holds the most ink.
    int best = -1, bestInk = -1;
    for (int c = 0; c < 9; ++c) {
      const QRect cell(3 + (c % 3) * 3.5, 2 + (c / 3) * 4, 3, 4);
      const int ink = InkIn(img, cell);
      if (ink > bestInk) best = c, bestInk = ink;
    }
    EXPECT_EQ(best, i);
  }
}

TEST(Glyphs, ARadioButtonWithoutCaptionIsItsGlyphAndShowsWhenItIsChecked) {
  TForm f(nullptr);
  auto* r = Make<TRadioButton>(f);
  r->SetBounds(0, 0, 20, 20);
  auto face = [&] { return r->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  const QRgb highlight = r->GetWidget()->palette().color(QPalette::Highlight).rgb();
  auto highlighted = [&](const QImage& I) {
    int n = 0;
    for (int y = 0; y < I.height(); ++y)
      for (int x = 0; x < I.width(); ++x) n += I.pixel(x, y) == highlight;
    return n;
  };
  const QImage plain = face();  // the indicator
  LKSetButtonGlyph(r, lkgPosCenter);
  const QImage off = face();
  EXPECT_NE(off, plain);
  EXPECT_EQ(highlighted(off), 0);
  r->SetChecked(true);
  const QImage on = face();
  EXPECT_GT(highlighted(on), 20 * 20 / 2);
  // Another glyph on the same button replaces the first.
  LKSetButtonGlyph(r, lkgPosTopLeft);
  EXPECT_NE(face(), on);
  LKSetButtonGlyph(r, lkgNone);  // back to the indicator
  r->SetChecked(false);
  EXPECT_EQ(face(), plain);
}
