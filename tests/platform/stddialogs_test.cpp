// The standard font and colour dialogs: what they start from, what a
// confirmed choice gives back, and that a cancelled or unanswered one
// changes nothing. The dialogs are answered through the test hook and
// never shown.
#include <gtest/gtest.h>

#include <functional>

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
  // character size, and confirming it unchanged keeps the cell height.
  TFontDialog d;
  d.GetFont()->SetName("DejaVu Sans");
  d.GetFont()->SetHeight(40);
  const Integer pixels = FontToQFont(*d.GetFont()).pixelSize();
  ASSERT_LT(pixels, 40);
  QFont seen;
  TestHooks::PushDialogStep([&](QDialog* Dialog) {
    seen = static_cast<QFontDialog*>(Dialog)->currentFont();
    Dialog->accept();
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_NEAR(seen.pointSizeF(), pixels * 72.0 / 96, 0.5);  // whole points
  EXPECT_EQ(d.GetFont()->GetHeight(), 40);
}

// The family the dialog shows, without the foundry it adds to a family
// installed twice.
QString ShownFamily(const QFont& Font) { return Font.family().section(QLatin1String(" ["), 0, 0); }

TEST_F(StdDialogs, FontDialogConfirmedUntouchedKeepsTheFont) {
  // The dialog picks its starting face by family and style name; families
  // without a "Regular" style (Book, Light, Demi) or listed under two
  // foundries made it start elsewhere (bold, italic, another family, a
  // foundry in the name), and OK on the untouched dialog changed the font.
  struct Row {
    const char* Name;
    Integer Height;
    TFontStyles Styles;
    bool Installed = true;
  };
  const Row rows[] = {
      {"DejaVu Sans", -16, {}},
      {"DejaVu Sans", -13, {fsItalic, fsUnderline}},
      {"DejaVu Sans", -16, {fsBold}},
      {"DejaVu Serif", -20, {}},
      {"URW Gothic", -16, {}},
      {"URW Gothic", -21, {fsBold, fsStrikeOut}},
      {"URW Bookman", -16, {}},
      {"URW Bookman", -12, {fsItalic}},
      {"Nimbus Sans", 24, {fsBold, fsItalic, fsUnderline, fsStrikeOut}},
      // Drawn with a stand-in face; the dialog cannot show the family.
      {"Arial", -16, {fsBold}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Name << " " << r.Height);
    TFontDialog d;
    d.GetFont()->SetName(r.Name);
    d.GetFont()->SetHeight(r.Height);
    d.GetFont()->SetStyle(r.Styles);
    QFont seen;
    TestHooks::PushDialogStep([&](QDialog* Dialog) {
      seen = static_cast<QFontDialog*>(Dialog)->currentFont();
      Dialog->accept();
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.GetFont()->GetName(), r.Name);
    EXPECT_EQ(d.GetFont()->GetHeight(), r.Height);
    EXPECT_EQ(d.GetFont()->GetStyle(), r.Styles);
    // It shows the face the font is drawn with, so picking what it shows
    // is no change.
    if (!r.Installed) continue;
    EXPECT_EQ(ShownFamily(seen), r.Name);
    EXPECT_EQ(seen.bold(), r.Styles.Contains(fsBold));
    EXPECT_EQ(seen.italic(), r.Styles.Contains(fsItalic));
  }
}

TEST_F(StdDialogs, FontDialogTakesWhatTheUserChanged) {
  // Each change is made from the face the dialog shows for a plain 16-pixel
  // "URW Gothic"; what was not changed keeps the font's own value.
  struct Row {
    const char* Case;
    std::function<void(QFont&)> Change;
    const char* Name;
    Integer Height;
    TFontStyles Styles;
  };
  const Row rows[] = {
      {"bold face", [](QFont& f) { f.setStyleName("Demi"); }, "URW Gothic", -16, {fsBold}},
      {"slanted bold face", [](QFont& f) { f.setStyleName("Demi Oblique"); }, "URW Gothic", -16, {fsBold, fsItalic}},
      {"size", [](QFont& f) { f.setPointSize(18); }, "URW Gothic", -24, {}},
      {"underline", [](QFont& f) { f.setUnderline(true); }, "URW Gothic", -16, {fsUnderline}},
      {"family of two foundries",
       [](QFont& f) {
         f.setFamily("URW Bookman [urw]");
         f.setStyleName("Light");
       },
       "URW Bookman", -16, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Case);
    TFontDialog d;
    d.GetFont()->SetName("URW Gothic");
    d.GetFont()->SetHeight(-16);
    TestHooks::PushDialogStep([&](QDialog* Dialog) {
      auto* fd = static_cast<QFontDialog*>(Dialog);
      QFont f = fd->currentFont();
      r.Change(f);
      fd->setCurrentFont(f);
      fd->accept();
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.GetFont()->GetName(), r.Name);
    EXPECT_EQ(d.GetFont()->GetHeight(), r.Height);
    EXPECT_EQ(d.GetFont()->GetStyle(), r.Styles);
  }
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
