// Button glyphs: every kind shows a picture, from the icon theme or drawn,
// and the position glyphs mark the third of the page they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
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

namespace {

// The ink's extent: the smallest rectangle holding every pixel whose colour
// is more than a little off Background (alpha counts for the icons).
QRect InkBox(const QImage& I, QRgb Background) {
  QRect box;
  for (int y = 0; y < I.height(); ++y)
    for (int x = 0; x < I.width(); ++x) {
      const QRgb p = I.pixel(x, y);
      const int off = std::abs(qRed(p) - qRed(Background)) + std::abs(qGreen(p) - qGreen(Background)) +
                      std::abs(qBlue(p) - qBlue(Background)) + std::abs(qAlpha(p) - qAlpha(Background));
      if (off > 96) box |= QRect(x, y, 1, 1);
    }
  return box;
}

int MostAlpha(const QImage& I) {
  int most = 0;
  for (int y = 0; y < I.height(); ++y)
    for (int x = 0; x < I.width(); ++x) most = std::max(most, qAlpha(I.pixel(x, y)));
  return most;
}

}  // namespace

// A drawn glyph fills its square where its picture is, in both sizes of the
// icon (the larger twice the smaller), and the disabled face is the same
// picture, faint; the button shows it 16 pixels square.
TEST(Glyphs, DrawnGlyphsKeepTheirPlaceInBothSizesAndFaintWhenDisabled) {
  struct TRow {
    TLKGlyph Glyph;
    QRect Ink;  // at 16 x 16
    int Faint;  // the most alpha of the disabled face (where strokes overlap, more)
    bool Middle, Foot;  // ink at the middle (8, 8), at the foot (8, 15)
  };
  const TRow rows[] = {
      // A ring, open in the middle; the arrow head over the arc.
      {lkgRefresh, QRect(QPoint(1, 0), QPoint(14, 14)), 156, false, false},
      {lkgPlay, QRect(QPoint(4, 3), QPoint(11, 12)), 96, true, false},
      {lkgStop, QRect(QPoint(3, 3), QPoint(12, 12)), 96, true, false},
      // The page's outline down to its foot; the middle marked for the centre only.
      {lkgPosTopLeft, QRect(QPoint(1, 0), QPoint(14, 15)), 96, false, true},
      {lkgPosCenter, QRect(QPoint(1, 0), QPoint(14, 15)), 96, true, true},
      {lkgPosBottomRight, QRect(QPoint(1, 0), QPoint(14, 15)), 96, false, true},
  };
  TForm f(nullptr);
  auto* b = Make<TButton>(f);
  b->SetCaption("Go");
  auto* qb = qobject_cast<QAbstractButton*>(b->GetWidget());
  ASSERT_NE(qb, nullptr);
  for (const TRow& r : rows) {
    SCOPED_TRACE(int(r.Glyph));
    if (LKGlyphFromTheme(r.Glyph)) continue;  // the desktop's own picture
    qb->setIconSize(QSize(24, 24));
    LKSetButtonGlyph(b, r.Glyph);
    EXPECT_EQ(qb->iconSize(), QSize(16, 16));
    const QIcon icon = qb->icon();
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
      SCOPED_TRACE(int(mode));
      const QList<QSize> sizes = icon.availableSizes(mode);
      EXPECT_TRUE(sizes.contains(QSize(16, 16)));
      EXPECT_TRUE(sizes.contains(QSize(32, 32)));
      const QImage small = icon.pixmap(QSize(16, 16), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
      const QImage large = icon.pixmap(QSize(32, 32), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(small.size(), QSize(16, 16));
      ASSERT_EQ(large.size(), QSize(32, 32));
      EXPECT_EQ(MostAlpha(small), mode == QIcon::Normal ? 255 : r.Faint);
      EXPECT_EQ(MostAlpha(large), mode == QIcon::Normal ? 255 : r.Faint);
      if (mode != QIcon::Normal) continue;
      EXPECT_EQ(InkBox(small, qRgba(0, 0, 0, 0)), r.Ink);
      EXPECT_EQ(qAlpha(small.pixel(8, 8)) > 128, r.Middle);
      EXPECT_EQ(qAlpha(small.pixel(8, 15)) > 128, r.Foot);
      const QRect big = InkBox(large, qRgba(0, 0, 0, 0));
      // Twice the size, give or take the soft edges.
      EXPECT_LE(std::abs(big.left() - 2 * r.Ink.left()), 2);
      EXPECT_LE(std::abs(big.top() - 2 * r.Ink.top()), 2);
      EXPECT_LE(std::abs(big.right() - 2 * r.Ink.right() - 1), 2);
      EXPECT_LE(std::abs(big.bottom() - 2 * r.Ink.bottom() - 1), 2);
    }
  }
}

// A radio button without caption shows its glyph in the middle, whatever
// its size, faint while it is disabled, and framed while it has the focus.
TEST(Glyphs, TheGlyphOfARadioButtonStandsInTheMiddleAndFadesWhenDisabled) {
  struct TRow {
    int Width, Height;
    bool Checked, Enabled;
  };
  const TRow rows[] = {
      {20, 20, false, true}, {40, 30, false, true}, {31, 17, true, true}, {17, 40, false, true},
      {40, 30, false, false}, {40, 30, true, false},
  };
  TForm f(nullptr);
  auto* r = Make<TRadioButton>(f);
  LKSetButtonGlyph(r, lkgStop);
  QWidget* w = r->GetWidget();
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.Width << "x" << row.Height << " checked " << row.Checked << " enabled "
                                    << row.Enabled);
    r->SetBounds(0, 0, row.Width, row.Height);
    r->SetChecked(row.Checked);
    r->SetEnabled(row.Enabled);
    const QImage face = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(face.size(), QSize(row.Width, row.Height));
    const QRgb ground = face.pixel(0, 0);
    // The square of the stop glyph, at (3, 3)-(12, 12) of the glyph's 16 x 16.
    const QPoint at((row.Width - 16) / 2, (row.Height - 16) / 2);
    const QRect ink = InkBox(face, ground);
    const QColor want = w->palette().color(row.Checked ? QPalette::HighlightedText : QPalette::ButtonText);
    const QRgb middle = face.pixel(at + QPoint(8, 8));
    if (row.Enabled) {
      EXPECT_EQ(ink, QRect(at + QPoint(3, 3), at + QPoint(12, 12)));
      EXPECT_EQ(QColor(middle).rgb(), want.rgb());
    } else {
      // A faint ink: between the ground and the ink, nearer the ground.
      const int full = std::abs(want.red() - qRed(ground)) + std::abs(want.green() - qGreen(ground)) +
                       std::abs(want.blue() - qBlue(ground));
      const int shown = std::abs(qRed(middle) - qRed(ground)) + std::abs(qGreen(middle) - qGreen(ground)) +
                        std::abs(qBlue(middle) - qBlue(ground));
      EXPECT_GT(shown, full / 4);
      EXPECT_LT(shown, full / 2);
    }
  }
}

// The glyph face paints the button and nothing else: the button still takes
// clicks, and shows a frame while it has the focus.
TEST(Glyphs, TheGlyphFaceLeavesClicksToTheButtonAndFramesTheFocus) {
  TForm f(nullptr);
  f.SetBounds(0, 0, 200, 100);
  auto* other = Make<TEdit>(f);
  other->SetLeft(100);
  auto* r = Make<TRadioButton>(f);
  r->SetBounds(10, 10, 30, 24);
  LKSetButtonGlyph(r, lkgPlay);
  QWidget* w = r->GetWidget();
  Click(w, QPoint(15, 12));
  EXPECT_TRUE(r->GetChecked());
  r->SetChecked(false);

  f.SetActiveControl(other);
  f.Show();
  QApplication::processEvents();
  const QImage unfocused = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  r->SetFocus();
  QApplication::processEvents();
  if (!w->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
  const QImage focused = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb ground = unfocused.pixel(0, 0);
  // The dotted frame: a dot in every three pixels of each edge, the inside
  // as before.
  for (const QPoint edge : {QPoint(0, 11), QPoint(29, 11), QPoint(14, 0), QPoint(14, 23)}) {
    SCOPED_TRACE(testing::Message() << edge.x() << "," << edge.y());
    const QPoint along = edge.x() == 0 || edge.x() == 29 ? QPoint(0, 1) : QPoint(1, 0);
    EXPECT_TRUE(focused.pixel(edge) != ground || focused.pixel(edge + along) != ground ||
                focused.pixel(edge + 2 * along) != ground);
  }
  int gaps = 0;  // dotted, not solid
  for (int y = 1; y < 23; ++y) gaps += focused.pixel(0, y) == ground;
  EXPECT_GT(gaps, 5);
  EXPECT_EQ(focused.copy(1, 1, 28, 22), unfocused.copy(1, 1, 28, 22));
}
