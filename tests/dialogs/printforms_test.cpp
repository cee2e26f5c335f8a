// The print forms: their arithmetic (units, steppers, stored values, the
// layout handed to printing) and the two forms run through the I/O
// component with a scripted modal loop, printing to a PDF file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <QFont>
#include <QWidget>

#include "core/lkbitmap.h"
#include "io/lkiodialogs.h"
#include "dialogs/lkprintformlogic.h"
#include "dialogs/lkprintforms.h"
#include "io/lumerakio.h"
#include "platform/printers.h"
#include "platform/testhooks.h"
#include "common/print_kit.h"
#include "common/scratch_kit.h"

namespace lp = lkprintform;

TEST(PrintFormLogic, LoadShowsStoredValuesAndThePicturesOwnSize) {
  TIOPrintPreviewParams p;
  TLKPrintFormTexts t;
  // A stored width of -1 shows the picture's physical width: 3000 pixels at
  // 300 dpi are 10 inches or 25.4 cm.
  lp::Load(p, t, lkduInches, 3000, 1500, 300, 300, 72);
  EXPECT_EQ(t.Width, "10");
  EXPECT_EQ(t.Height, "5");
  EXPECT_EQ(t.Margin[0], "1");
  EXPECT_EQ(t.Position, ppCenter);
  EXPECT_EQ(t.SizeIndex, psFitToPage);
  lp::Load(p, t, lkduSelectableDefCm, 3000, 1500, 300, 300, 72);
  EXPECT_EQ(t.Width, "25.4");
  // Each side by its own resolution: 1500 rows at 150 dpi are 10 inches.
  lp::Load(p, t, lkduInches, 3000, 1500, 300, 150, 72);
  EXPECT_EQ(t.Width, "10");
  EXPECT_EQ(t.Height, "10");
  // Settings made without a resolution take the default one instead of
  // dividing by zero.
  lp::Load(p, t, lkduInches, 720, 72, 0, 0, 72);
  EXPECT_EQ(t.Width, "10");
  // A size outside the list selects nothing (the form shows fit to page).
  p.Size = static_cast<TIOPrintPreviewSize>(7);
  lp::Load(p, t, lkduInches, 10, 10, 72, 72, 72);
  EXPECT_EQ(t.SizeIndex, -1);
  EXPECT_EQ(lp::Layout(t, lkduInches).Size, lksFITTOPAGE);
  // Four significant digits.
  p.MarginTop = 1.0 / 3;
  lp::Load(p, t, lkduInches, 10, 10, 72, 72, 72);
  EXPECT_EQ(t.Margin[0], "0.3333");
}

TEST(PrintFormLogic, LoadTakesEachSidesResolutionOrTheDefault) {
  // A 720 x 144 picture; a resolution of 0 takes the default one, and with
  // no default 72. A stored size above 0 is shown as stored.
  struct Row {
    const char* What;
    Integer DpiX, DpiY, DefaultDpi;
    double Width, Height;  // stored; -1 shows the picture's own
    const char* ShownWidth;
    const char* ShownHeight;
  };
  const Row rows[] = {
      {"both from the default", 0, 0, 72, -1, -1, "10", "2"},
      {"no default either", 0, 0, 0, -1, -1, "10", "2"},
      {"a default of 1", 0, 0, 1, -1, -1, "720", "144"},
      {"a resolution of 1", 1, 1, 72, -1, -1, "720", "144"},
      {"each side its own", 72, 0, 36, -1, -1, "10", "4"},
      {"the other side its own", 0, 36, 72, -1, -1, "10", "4"},
      {"a stored width only", 72, 72, 72, 3, -1, "3", "2"},
      {"a stored height only", 72, 72, 72, -1, 0.5, "10", "0.5"},
      {"a stored width below 1", 72, 72, 72, 0.5, 0, "0.5", "2"},
      {"a stored width of 0", 72, 72, 72, 0, -1, "10", "2"},
  };
  for (const Row& r : rows) {
    TIOPrintPreviewParams p;
    p.Width = r.Width;
    p.Height = r.Height;
    TLKPrintFormTexts t;
    lp::Load(p, t, lkduInches, 720, 144, r.DpiX, r.DpiY, r.DefaultDpi);
    EXPECT_EQ(t.Width, r.ShownWidth) << r.What;
    EXPECT_EQ(t.Height, r.ShownHeight) << r.What;
  }
}

TEST(PrintFormLogic, NumbersInTheGeneralFormat) {
  // Four significant digits; exponents with no plus sign and no leading
  // zeros.
  const std::pair<double, const char*> rows[] = {
      {2.54, "2.54"},         {1.0 / 3, "0.3333"}, {0.000015, "1.5E-5"}, {1.5e-100, "1.5E-100"},
      {12345678, "1.235E7"}, {1e10, "1E10"},       {-2.5e-7, "-2.5E-7"}, {0, "0"},
  };
  for (const auto& [value, text] : rows) EXPECT_EQ(lp::NumberText(value), text) << value;
}

TEST(PrintFormLogic, SteppersAndUnitSwitch) {
  struct Row {
    const char* Text;
    bool Up;
    double Step;
    const char* Expected;
  };
  const Row rows[] = {
      {"0.005", false, 0.01, "0"},  // never below 0
      {"1", true, 0.01, "1.01"},
      {"abc", true, 0.01, "0.01"},  // not a number counts as 0
      {"0.05", false, 0.1, "0"},
      {"1", true, 0.1, "1.1"},
  };
  for (const Row& r : rows) EXPECT_EQ(lp::Stepped(r.Text, r.Up, r.Step), r.Expected) << r.Text;

  TLKPrintFormTexts t;
  for (String& m : t.Margin) m = "1";
  t.Gamma = "2";
  lp::ConvertUnits(t, lkduSelectableDefInches, lkduSelectableDefCm);
  EXPECT_EQ(t.Margin[2], "2.54");
  EXPECT_EQ(t.Gamma, "2");
  lp::ConvertUnits(t, lkduSelectableDefCm, lkduSelectableDefInches);
  EXPECT_EQ(t.Margin[2], "1");
  EXPECT_EQ(t.Width, "6");
}

TEST(PrintFormLogic, LayoutValuesForPrinting) {
  TLKPrintFormTexts t;
  t.Margin[0] = "2.54";
  t.Margin[1] = "x";
  t.Margin[2] = "5.08";
  t.Margin[3] = "0";
  t.Width = "0";
  t.Height = "y";
  t.Gamma = "z";
  t.Position = 6;  // bottom left
  t.SizeIndex = lksSPECIFIEDSIZE;
  const TLKPrintLayout l = lp::Layout(t, lkduCm);
  EXPECT_DOUBLE_EQ(l.MarginTop, 1);
  EXPECT_EQ(l.MarginLeft, 0);
  EXPECT_DOUBLE_EQ(l.MarginRight, 2);
  EXPECT_EQ(l.Width, 0.001);  // a width of 0 prints 0.001 wide
  EXPECT_DOUBLE_EQ(l.Height, 1 / 2.54) << "a height that is not a number is 1 cm";
  EXPECT_DOUBLE_EQ(lp::Layout(t, lkduInches).Height, 1) << "and 1 inch in inches";
  EXPECT_EQ(l.Gamma, 1);
  EXPECT_EQ(l.VerticalPos, lkvpBOTTOM);
  EXPECT_EQ(l.HorizontalPos, lkhpLEFT);
  // The grid: rows give the vertical place, columns the horizontal one.
  const TLKVerticalPos v[9] = {lkvpTOP, lkvpTOP, lkvpTOP, lkvpCENTER, lkvpCENTER, lkvpCENTER, lkvpBOTTOM, lkvpBOTTOM, lkvpBOTTOM};
  const TLKHorizontalPos h[9] = {lkhpLEFT, lkhpCENTER, lkhpRIGHT, lkhpLEFT, lkhpCENTER, lkhpRIGHT, lkhpLEFT, lkhpCENTER, lkhpRIGHT};
  for (int i = 0; i < 9; ++i) {
    t.Position = i;
    EXPECT_EQ(lp::Layout(t, lkduInches).VerticalPos, v[i]);
    EXPECT_EQ(lp::Layout(t, lkduInches).HorizontalPos, h[i]);
  }
  // The size mode is the item chosen, fit to page when none is; a height of
  // 0 prints 0.001 high whatever the width.
  const std::pair<Integer, TLKSize> sizes[] = {
      {-1, lksFITTOPAGE}, {lksNORMAL, lksNORMAL}, {lksSPECIFIEDSIZE, lksSPECIFIEDSIZE}, {lksSPECIFIEDSIZE + 1, lksFITTOPAGE}};
  for (auto [index, size] : sizes) {
    t.SizeIndex = index;
    EXPECT_EQ(lp::Layout(t, lkduInches).Size, size) << index;
  }
  t.Width = "3";
  t.Height = "0";
  EXPECT_DOUBLE_EQ(lp::Layout(t, lkduInches).Width, 3);
  EXPECT_EQ(lp::Layout(t, lkduInches).Height, 0.001);
  // The gamma typed is the gamma printed, whatever the height.
  t.Height = "2";
  t.Gamma = "2.2";
  EXPECT_DOUBLE_EQ(lp::Layout(t, lkduInches).Gamma, 2.2);
}

TEST(PrintFormLogic, SaveKeepsWidthOnlyForSpecifiedSize) {
  TLKPrintFormTexts t;
  for (String& m : t.Margin) m = "bad";
  t.Width = "7";
  t.SizeIndex = lksFITTOPAGE;
  TIOPrintPreviewParams p;
  lp::Save(t, p);
  EXPECT_EQ(p.MarginTop, 1);
  EXPECT_EQ(p.Width, -1);
  t.SizeIndex = lksSPECIFIEDSIZE;
  t.Height = "?";
  lp::Save(t, p);
  EXPECT_EQ(p.Width, 7);
  EXPECT_EQ(p.Height, 4);
}

namespace {

class PrintForms : public ::testing::Test {
 protected:
  void SetUp() override {
    LKSetPrintForms(LKCreatePrintForm);
    io.GetLKBitmap()->Allocate(300, 200, lk24RGB);
    for (Integer y = 0; y < 200; ++y) std::memset(io.GetLKBitmap()->GetScanLine(y), 0, 900);
    io.GetIOParams()->DPIX = io.GetIOParams()->DPIY = 100;
    io.SetAutoResetPrinter(false);
    dir = scratchkit::NewFolder("lkprn-");
    pdf = dir + "/out.pdf";
    TPrinter* p = ResetPrinterObject();
    p->SetOutputFileName(pdf);
    p->SetResolution(50);
    io.OnIOPreview = [this](TObject*, TObject* Form) { form = dynamic_cast<TflkPrnFormBase*>(Form); };
  }
  void TearDown() override {
    TestHooks::Reset();
    LKSetPrintForms(nullptr);
    ResetPrinterObject();
    std::filesystem::remove_all(dir);
  }
  TLumerakIO io;
  TflkPrnFormBase* form = nullptr;
  String dir, pdf;
};

}  // namespace

TEST_F(PrintForms, DialogOKPrintsAndStoresCancelDoesNeither) {
  // Cancel: nothing printed, settings as they were.
  TestHooks::PushModalStep([&](TCustomForm*) {
    ASSERT_NE(form, nullptr);
    form->Edit[0]->SetText("2");
    static_cast<TflkPrnForm2*>(form)->Button2->Click();
  });
  EXPECT_FALSE(io.DoPrintPreviewDialog(lkdtDialog, "job", false, "Print"));
  EXPECT_EQ(io.GetPrintPreviewParams()->MarginTop, 1);
  EXPECT_FALSE(std::filesystem::exists(pdf));

  // OK: the page is printed and the settings stored; the preview was drawn
  // at the pane's size.
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* f = static_cast<TflkPrnForm2*>(form);
    EXPECT_GT(f->Preview->Page.GetWidth(), 1);
    EXPECT_FALSE(f->Edit[4]->GetVisible());
    f->ComboBox1->SetItemIndex(lksSPECIFIEDSIZE);
    f->ComboBox1->OnChange(f->ComboBox1);
    EXPECT_TRUE(f->Edit[4]->GetVisible());
    f->Edit[0]->SetText("0.5");
    f->Grid[0]->SetChecked(true);
    f->UpDown[6]->OnClick(f->UpDown[6], btNext);
    f->Button1->Click();
  });
  EXPECT_TRUE(io.DoPrintPreviewDialog(lkdtDialog, "job", false, "Print"));
  EXPECT_EQ(io.GetPrintPreviewParams()->MarginTop, 0.5);
  EXPECT_EQ(io.GetPrintPreviewParams()->Position, ppTopLeft);
  EXPECT_EQ(io.GetPrintPreviewParams()->Size, psSpecifiedSize);
  EXPECT_EQ(io.GetPrintPreviewParams()->Width, 3);  // 300 pixels at 100 dpi
  EXPECT_DOUBLE_EQ(io.GetPrintPreviewParams()->Gamma, 1.1);
  EXPECT_TRUE(std::filesystem::exists(pdf));
}

TEST_F(PrintForms, DialogUnitChooserConvertsTheShownValues) {
  io.SetDialogsMeasureUnit(lkduSelectableDefInches);
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* f = static_cast<TflkPrnForm2*>(form);
    EXPECT_TRUE(f->GroupBox6->GetVisible());
    EXPECT_EQ(f->GroupBox1->GetCaption(), " Margins (inches) ");
    f->ComboBox2->SetItemIndex(1);
    f->ComboBox2->OnChange(f->ComboBox2);
    EXPECT_EQ(f->Edit[0]->GetText(), "2.54");
    EXPECT_EQ(f->GroupBox1->GetCaption(), " Margins (cm) ");
    f->Button2->Click();
  });
  EXPECT_FALSE(io.DoPrintPreviewDialog(lkdtDialog, "job", false, ""));
  // A fixed unit has no chooser.
  io.SetDialogsMeasureUnit(lkduCm);
  TestHooks::PushModalStep([&](TCustomForm*) {
    EXPECT_FALSE(static_cast<TflkPrnForm2*>(form)->GroupBox6->GetVisible());
    EXPECT_EQ(form->Edit[0]->GetText(), "1");  // stored values are shown as they are
    static_cast<TflkPrnForm2*>(form)->Button2->Click();
  });
  EXPECT_FALSE(io.DoPrintPreviewDialog(lkdtDialog, "job", false, ""));
}

TEST_F(PrintForms, FullWindowCloseStoresFileCloseDoesNot) {
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* f = static_cast<TflkPrnForm1*>(form);
    // The tool bar's edits are captioned from above.
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(f->EditLabel[i], nullptr);
      EXPECT_FALSE(f->EditLabel[i]->GetCaption().empty());
      EXPECT_LE(f->EditLabel[i]->GetTop() + f->EditLabel[i]->GetHeight(), f->Edit[i]->GetTop());
    }
    EXPECT_EQ(f->EditLabel[3]->GetCaption(), "Bottom");
    f->Edit[3]->SetText("0.25");
    f->Exit1->Click();
  });
  EXPECT_TRUE(io.DoPrintPreviewDialog(lkdtMaxi, "job", false, ""));
  EXPECT_EQ(io.GetPrintPreviewParams()->MarginBottom, 1);
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* f = static_cast<TflkPrnForm1*>(form);
    f->Edit[3]->SetText("0.25");
    f->SpeedButton12->Click();
  });
  EXPECT_TRUE(io.DoPrintPreviewDialog(lkdtMaxi, "job", false, ""));
  EXPECT_EQ(io.GetPrintPreviewParams()->MarginBottom, 0.25);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // Print from the menu prints one page.
  TestHooks::PushModalStep([&](TCustomForm*) {
    static_cast<TflkPrnForm1*>(form)->Print1->Click();
    EXPECT_EQ(form->PagesPrinted, 1);
    static_cast<TflkPrnForm1*>(form)->Exit1->Click();
  });
  EXPECT_TRUE(io.DoPrintPreviewDialog(lkdtMaxi, "job", false, ""));
  EXPECT_TRUE(std::filesystem::exists(pdf));
  EXPECT_FALSE(io.DoPrintPreviewDialog(static_cast<TLKDialogType>(5), "job", false, ""));
}

TEST_F(PrintForms, FullWindowStopsPreviewingBelow100Pixels) {
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* f = static_cast<TflkPrnForm1*>(form);
    f->SetWindowState(wsNormal);
    f->SetBounds(0, 0, 90, 400);
    f->Preview->Page.SetSize(1, 1);
    f->Edit[0]->SetText("0.5");
    EXPECT_EQ(f->Preview->Page.GetWidth(), 1);
    f->SetBounds(0, 0, 600, 400);
    f->Edit[0]->SetText("0.6");
    EXPECT_GT(f->Preview->Page.GetWidth(), 1);
    f->Exit1->Click();
  });
  EXPECT_TRUE(io.DoPrintPreviewDialog(lkdtMaxi, "job", false, ""));
}

TEST_F(PrintForms, BothFormsTakeThePreviewFont) {
  TFont font;
  font.SetName("DejaVu Serif");
  font.SetHeight(-17);
  io.SetPreviewFont(&font);
  for (TLKDialogType type : {lkdtDialog, lkdtMaxi}) {
    TestHooks::PushModalStep([&](TCustomForm* F) {
      const QFont f = F->GetPeer()->font();
      EXPECT_EQ(f.family().toStdString(), "DejaVu Serif") << type;
      EXPECT_EQ(f.pixelSize(), 17) << type;
      // The controls on it inherit it.
      EXPECT_EQ(form->Edit[0]->GetPeer()->font().pixelSize(), 17) << type;
    });
    io.DoPrintPreviewDialog(type, "job", false, "");
  }
}

TEST_F(PrintForms, AnnotationsAreBurntInOnlyWhenPrinted) {
  // A white picture with a black filled box over its left half.
  for (Integer y = 0; y < 200; ++y) std::memset(io.GetLKBitmap()->GetScanLine(y), 0xFF, 900);
  TLKImagingObject& box = *io.GetIOParams()->GetImagingAnnot()->AddObject();
  box.Attributes.MarkType = lkmtFilledRect;
  box.Attributes.Right = 149;
  box.Attributes.Bottom = 199;
  auto dark = [](TBitmap& B) {
    Integer n = 0;
    for (Integer y = 0; y < B.GetHeight(); ++y)
      for (Integer x = 0; x < B.GetWidth(); ++x) n += B.ScanLine(y)[3 * x] < 128;
    return n;
  };
  Integer shown[2] = {};
  for (bool annotations : {false, true}) {
    TestHooks::PushModalStep([&](TCustomForm*) {
      shown[annotations] = dark(form->Preview->Page);
      static_cast<TflkPrnForm2*>(form)->Button1->Click();
    });
    EXPECT_TRUE(io.DoPrintPreviewDialog(lkdtDialog, "job", annotations, ""));
  }
  // Without them only the dashed margin frame is dark; with them the box's
  // area too. The picture itself keeps no mark.
  EXPECT_GT(shown[true], shown[false] + 500);
  EXPECT_EQ(static_cast<Byte*>(io.GetLKBitmap()->GetScanLine(100))[0], 0xFF);
  const std::string ppm = printkit::Output("pdftoppm -r 50 '" + pdf + "'");
  EXPECT_NE(ppm.find(std::string(30, '\0')), std::string::npos) << "the printed page holds the black box";
}

// The dialog's and the full-window preview's event handlers, called by name
// as their controls call them.
TEST_F(PrintForms, HandlersOfBothFormsByName) {
  bool setupShown = false;
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* f = static_cast<TflkPrnForm2*>(form);
    // Steppers: margins, width and height by 0.01, gamma by 0.1, never
    // below 0.
    f->Edit[0]->SetText("0.005");
    f->incdecmargins(f->Edit[0], btPrev);
    EXPECT_EQ(f->Edit[0]->GetText(), "0");
    f->incdecmargins(f->Edit[4], btNext);
    EXPECT_EQ(f->Edit[4]->GetText(), "3.01");
    f->UpDown7Click(f->UpDown[6], btPrev);
    EXPECT_EQ(f->Edit[6]->GetText(), "0.9");
    // The size list shows the width and height with their captions.
    f->ComboBox1->SetItemIndex(lksSPECIFIEDSIZE);
    f->ComboBox1Change(f->ComboBox1);
    EXPECT_TRUE(f->Label[4]->GetVisible());
    EXPECT_TRUE(f->Edit[5]->GetVisible());
    // Any sender but OK previews; nothing is printed.
    f->Preview->Page.SetSize(1, 1);
    f->printpreview(f->Grid[0]);
    EXPECT_GT(f->Preview->Page.GetWidth(), 1);
    EXPECT_EQ(f->PagesPrinted, 0);
    // Printer Setup shows the set-up dialog, then previews.
    TestHooks::PushModalStep([&](TCustomForm*) { setupShown = true; });
    f->Preview->Page.SetSize(1, 1);
    f->Button4Click(f->Button4);
    EXPECT_TRUE(setupShown);
    EXPECT_GT(f->Preview->Page.GetWidth(), 1);
    // The unit chooser converts the shown values.
    f->ComboBox2->SetItemIndex(1);
    f->ComboBox2Change(f->ComboBox2);
    EXPECT_EQ(f->Edit[4]->GetText(), "7.645");
    EXPECT_EQ(f->Label[6]->GetCaption(), "cm");
    // OK stores and prints.
    f->Button1Click(f->Button1);
    EXPECT_EQ(f->PagesPrinted, 1);
    f->Button2->Click();
  });
  io.SetDialogsMeasureUnit(lkduSelectableDefInches);
  EXPECT_FALSE(io.DoPrintPreviewDialog(lkdtDialog, "job", false, ""));
  EXPECT_DOUBLE_EQ(io.GetPrintPreviewParams()->Width, 7.645);
  EXPECT_DOUBLE_EQ(io.GetPrintPreviewParams()->Gamma, 0.9);
  EXPECT_TRUE(std::filesystem::exists(pdf));
  std::filesystem::remove(pdf);

  setupShown = false;
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* f = static_cast<TflkPrnForm1*>(form);
    f->ComboBox1->SetItemIndex(lksSPECIFIEDSIZE);
    f->ComboBox1Change(f->ComboBox1);
    EXPECT_TRUE(f->UpDown[4]->GetVisible());
    for (auto setup : {&TflkPrnForm1::SpeedButton10Click, &TflkPrnForm1::Button3Click}) {
      setupShown = false;
      TestHooks::PushModalStep([&](TCustomForm*) { setupShown = true; });
      f->Preview->Page.SetSize(1, 1);
      (f->*setup)(nullptr);
      EXPECT_TRUE(setupShown);
      EXPECT_GT(f->Preview->Page.GetWidth(), 1);
    }
    f->Print1Click(f->Print1);
    EXPECT_EQ(f->PagesPrinted, 1);
    f->Edit[0]->SetText("0.75");
    f->Exit1Click(f->Exit1);
    EXPECT_EQ(f->GetModalResult(), mrOk);
    f->SpeedButton12Click(f->SpeedButton12);
  });
  EXPECT_TRUE(io.DoPrintPreviewDialog(lkdtMaxi, "job", false, ""));
  EXPECT_EQ(io.GetPrintPreviewParams()->MarginTop, 0.75);  // Close stored it
  EXPECT_TRUE(std::filesystem::exists(pdf));
}

// Activation, loading and storing, the unit factor and labels, and the
// preview or print of both forms, called by name.
TEST_F(PrintForms, ActivationLoadStoreUnitsAndPrintPreviewByName) {
  io.SetDialogsMeasureUnit(lkduSelectableDefCm);
  io.GetPrintPreviewParams()->MarginTop = 2;
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* f = static_cast<TflkPrnForm2*>(form);
    EXPECT_DOUBLE_EQ(f->XMult(), 2.54);
    EXPECT_TRUE(f->GroupBox6->GetVisible());
    EXPECT_EQ(f->ComboBox2->GetItemIndex(), 1);
    EXPECT_EQ(f->GroupBox1->GetCaption(), " Margins (cm) ");
    // A second activation (a child dialog closing) keeps what was typed;
    // loading brings the stored values back.
    f->Edit[0]->SetText("3");
    f->FormActivate();
    EXPECT_EQ(f->Edit[0]->GetText(), "3");
    f->LoadParameters();
    EXPECT_EQ(f->Edit[0]->GetText(), "2");
    // Each margin is stored from its own box: four different values, so a
    // margin read from a neighbour's box shows.
    const char* margins[4] = {"0.25", "0.5", "0.75", "1.5"};  // top, left, right, bottom
    for (int i = 0; i < 4; ++i) f->Edit[i]->SetText(margins[i]);
    f->SaveParameters();
    const TIOPrintPreviewParams* stored = io.GetPrintPreviewParams();
    EXPECT_EQ(stored->MarginTop, 0.25);
    EXPECT_EQ(stored->MarginLeft, 0.5);
    EXPECT_EQ(stored->MarginRight, 0.75);
    EXPECT_EQ(stored->MarginBottom, 1.5);
    f->MeasureUnit = lkduInches;
    EXPECT_DOUBLE_EQ(f->XMult(), 1);
    f->SetLanguage_units();
    EXPECT_EQ(f->GroupBox1->GetCaption(), " Margins (inches) ");
    EXPECT_EQ(f->Label[7]->GetCaption(), "inches");
    f->Button2->Click();
  });
  EXPECT_FALSE(io.DoPrintPreviewDialog(lkdtDialog, "job", false, ""));

  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* f = static_cast<TflkPrnForm1*>(form);
    f->Preview->Page.SetSize(1, 1);
    f->PrintPreview(false);
    EXPECT_GT(f->Preview->Page.GetWidth(), 1);
    EXPECT_EQ(f->PagesPrinted, 0);
    f->PrintPreview(true);
    EXPECT_EQ(f->PagesPrinted, 1);
    f->Exit1Click(f->Exit1);
  });
  EXPECT_TRUE(io.DoPrintPreviewDialog(lkdtMaxi, "job", false, ""));
  EXPECT_TRUE(std::filesystem::exists(pdf));
}

// The stored size opens chosen, the first ("normal") among them; only a
// value the list does not hold opens on fit to page. A caption handed over
// names the window; none leaves the form's own.
TEST_F(PrintForms, OpensOnTheStoredSizeOrFitToPageUnderTheCaptionGiven) {
  const struct {
    TIOPrintPreviewSize Stored;
    Integer Shown;
    const char* Caption;
  } rows[] = {{psNormal, lksNORMAL, "Proof"},
              {psStretchToPage, lksFITTOPAGESTRETCH, ""},
              {static_cast<TIOPrintPreviewSize>(9), lksFITTOPAGE, "Sheet"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.Stored));
    io.GetPrintPreviewParams()->Size = r.Stored;
    Integer shown = -2;
    String caption;
    TestHooks::PushModalStep([&](TCustomForm* F) {
      ASSERT_NE(form, nullptr);
      shown = form->ComboBox1->GetItemIndex();
      caption = F->GetCaption();
      static_cast<TflkPrnForm2*>(form)->Button2->Click();
    });
    EXPECT_FALSE(io.DoPrintPreviewDialog(lkdtDialog, "job", false, r.Caption));
    EXPECT_EQ(shown, r.Shown);
    if (*r.Caption != '\0')
      EXPECT_EQ(caption, r.Caption);
    else
      EXPECT_FALSE(caption.empty());
  }
}
