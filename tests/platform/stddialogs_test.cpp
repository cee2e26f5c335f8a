// The standard font and colour dialogs: what they start from, what a
// confirmed choice gives back, and that a cancelled or unanswered one
// changes nothing. The dialogs are answered through the test hook and
// never shown.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFontDialog>

#include "platform/colordialog.h"
#include "platform/fontdialog.h"
#include "platform/testhooks.h"

namespace {

class StdDialogs : public testing::Test {
 protected:
  void TearDown() override { TestHooks::Reset(); }
};

TEST_F(StdDialogs, FontDialogStartsFromTheFontAndReturnsTheChoice) {
  TFontDialog d;
  TFont* f = d.GetFont();
  f->SetName("DejaVu Sans");
  f->SetHeight(-16);
  f->SetStyle(TFontStyles{fsBold, fsItalic});
  f->SetColor(clRed);
  QFont seen;
  TestHooks::PushDialogStep([&](QDialog* Dialog) {
    auto* fd = qobject_cast<QFontDialog*>(Dialog);
    ASSERT_NE(fd, nullptr);
    seen = fd->currentFont();
    QFont pick("DejaVu Serif");
    pick.setPointSize(9);
    pick.setBold(true);
    pick.setUnderline(true);
    fd->setCurrentFont(pick);
    fd->accept();
  });
  ASSERT_TRUE(d.Execute());
  // 16 pixels at 96 per inch are 12 points.
  EXPECT_EQ(seen.family(), "DejaVu Sans");
  EXPECT_DOUBLE_EQ(seen.pointSizeF(), 12.0);
  EXPECT_TRUE(seen.bold());
  EXPECT_TRUE(seen.italic());
  EXPECT_EQ(f->GetName(), "DejaVu Serif");
  EXPECT_EQ(f->GetHeight(), -12);
  EXPECT_EQ(f->GetStyle(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(f->GetColor(), clRed);  // the dialog has no colour: kept
}

TEST_F(StdDialogs, FontDialogKeepsACellHeightsCharacterSize) {
  // A positive height is the whole cell; the dialog shows the smaller
  // character size, and confirming it unchanged gives that size back.
  TFontDialog d;
  d.GetFont()->SetName("DejaVu Sans");
  d.GetFont()->SetHeight(40);
  const Integer pixels = FontToQFont(*d.GetFont()).pixelSize();
  ASSERT_LT(pixels, 40);
  TestHooks::PushDialogStep([](QDialog* Dialog) { Dialog->accept(); });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.GetFont()->GetHeight(), -pixels);
}

TEST_F(StdDialogs, ColorDialogStartsFromTheColourAndReturnsTheChoice) {
  TColorDialog d;
  d.SetColor(RGB(200, 100, 50));
  QColor seen;
  TestHooks::PushDialogStep([&](QDialog* Dialog) {
    auto* cd = qobject_cast<QColorDialog*>(Dialog);
    ASSERT_NE(cd, nullptr);
    seen = cd->currentColor();
    cd->setCurrentColor(QColor(1, 2, 3));
    cd->accept();
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(seen, QColor(200, 100, 50));
  EXPECT_EQ(d.GetColor(), RGB(1, 2, 3));
  // The function form goes the same way.
  TColor c = clBlack;
  TestHooks::PushDialogStep([](QDialog* Dialog) {
    static_cast<QColorDialog*>(Dialog)->setCurrentColor(QColor(9, 8, 7));
    Dialog->accept();
  });
  EXPECT_TRUE(ExecuteColorDialog(c));
  EXPECT_EQ(c, RGB(9, 8, 7));
}

TEST_F(StdDialogs, CancelledOrUnansweredDialogsChangeNothing) {
  TFontDialog fd;
  fd.GetFont()->SetName("DejaVu Sans");
  fd.GetFont()->SetHeight(-16);
  TColorDialog cd;
  cd.SetColor(RGB(5, 6, 7));
  // A step that changes the choice and then cancels.
  TestHooks::PushDialogStep([](QDialog* Dialog) {
    static_cast<QFontDialog*>(Dialog)->setCurrentFont(QFont("DejaVu Serif", 30));
    Dialog->reject();
  });
  TestHooks::PushDialogStep([](QDialog* Dialog) {
    static_cast<QColorDialog*>(Dialog)->setCurrentColor(Qt::green);
  });  // left open: cancelled
  EXPECT_FALSE(fd.Execute());
  EXPECT_FALSE(cd.Execute());
  // Scripted forms and no step left: cancelled rather than waiting.
  TestHooks::SetModalScripted(true);
  EXPECT_FALSE(fd.Execute());
  EXPECT_FALSE(cd.Execute());
  EXPECT_EQ(fd.GetFont()->GetName(), "DejaVu Sans");
  EXPECT_EQ(fd.GetFont()->GetHeight(), -16);
  EXPECT_EQ(cd.GetColor(), RGB(5, 6, 7));
}

}  // namespace
