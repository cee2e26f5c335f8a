// The multi-image print preview: every picture (or the selected ones, in
// the order they were selected) printed one per page into one job, through
// a PDF file and through the private print queue; the thumbnail column,
// its captions, zoom and languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <QFont>
#include <QWidget>

#include "core/lkbitmap.h"
#include "core/lkprocutils.h"
#include "dialogs/lkmprintform.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/printers.h"
#include "platform/testhooks.h"
#include "io/lkmio.h"
#include "views/lumerakmview.h"
#include "views/lumerakvect.h"
#include "common/print_kit.h"
#include "common/scratch_kit.h"

namespace {

using printkit::Output;

// The colour at the middle of page Page of a PDF, rendered at 10 dpi, as
// "r g b" rounded to dark (0) or light (1).
std::string MiddleColour(const String& Pdf, int Page) {
  const std::string ppm = Output("pdftoppm -r 10 -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " '" +
                                Pdf + "'");
  int w = 0, h = 0, maxval = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3) return "none";
  const size_t at = static_cast<size_t>(used) + 1 + (static_cast<size_t>(h / 2) * w + w / 2) * 3;
  if (ppm.size() < at + 3) return "none";
  std::string s;
  for (int c = 0; c < 3; ++c) s += (static_cast<unsigned char>(ppm[at + c]) > 127 ? "1" : "0");
  return s;
}

// The width and height (in pixels at 10 dpi) of what is drawn on page Page
// of a PDF: the box of its pixels that are not white.
std::pair<int, int> InkSize(const String& Pdf, int Page) {
  const std::string ppm = Output("pdftoppm -r 10 -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " '" +
                                Pdf + "'");
  int w = 0, h = 0, maxval = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3) return {0, 0};
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(used) + 1 + (static_cast<size_t>(y) * w + x) * 3;
      if (at + 3 > ppm.size()) return {0, 0};
      bool white = true;
      for (int c = 0; c < 3; ++c) white = white && static_cast<unsigned char>(ppm[at + c]) > 240;
      if (white) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  return x1 < 0 ? std::pair<int, int>{0, 0} : std::pair<int, int>{x1 - x0 + 1, y1 - y0 + 1};
}

class MultiPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    LKSetMultiPrintForm(LKCreateMultiPrintForm);
    // Red, green and blue pictures, 300 x 200 at 100 dpi.
    const Byte colours[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};  // stored blue, green, red
    for (const auto& c : colours) {
      TLKBitmap b;
      b.Allocate(300, 200, lk24RGB);
      for (Integer y = 0; y < 200; ++y) {
        auto* row = static_cast<Byte*>(b.GetScanLine(y));
        for (Integer x = 0; x < 300; ++x) std::memcpy(row + 3 * x, c, 3);
      }
      view.SetLKBitmap(view.AppendImage(), &b);
    }
    mio = view.GetLumerakMIO();
    mio->SetAutoResetPrinter(false);
    for (Integer i = 0; i < 3; ++i) mio->GetParams(i)->DPIX = mio->GetParams(i)->DPIY = 100;
    dir = scratchkit::NewFolder("lkmprn-");
    pdf = dir + "/out.pdf";
    TPrinter* p = ResetPrinterObject();
    p->SetOutputFileName(pdf);
    p->SetResolution(50);
  }
  void TearDown() override {
    TestHooks::Reset();
    LKSetMultiPrintForm(nullptr);
    ResetPrinterObject();
    std::filesystem::remove_all(dir);
  }
  // Runs the preview with Step acting on the form.
  bool Run(const std::function<void(TflkPrnForm3*)>& Step, TMsgLanguage Language = msEnglish,
           bool Annotations = false) {
    mio->MsgLanguage = Language;
    TestHooks::PushModalStep([&](TCustomForm* F) {
      auto* f = dynamic_cast<TflkPrnForm3*>(F);
      ASSERT_NE(f, nullptr);
      Step(f);
    });
    return mio->DoPrintPreviewDialog("Velmoran multi-page test", Annotations, "");
  }
  TLumerakMView view;
  TLumerakMIO* mio = nullptr;
  String dir, pdf;
};

}  // namespace

TEST_F(MultiPrint, PrintsEveryPictureOrTheSelectedOnesOnePerPage) {
  struct Row {
    const char* Name;
    std::vector<Integer> Select;  // selected in this order; empty: print all
    std::vector<std::string> Pages;  // middle colour of each page
  };
  const Row rows[] = {
      {"all", {}, {"100", "010", "001"}},
      {"selected, in the order of selection", {2, 0}, {"001", "100"}},
  };
  for (const Row& r : rows) {
    std::filesystem::remove(pdf);
    EXPECT_TRUE(Run([&](TflkPrnForm3* f) {
      if (!r.Select.empty()) {
        f->ComboBox2->SetItemIndex(1);
        f->LumerakMView1->BeginSelectImages();
        for (Integer i : r.Select) f->LumerakMView1->SetSelectedItem(i);
        f->LumerakMView1->EndSelectImages();
      }
      f->SpeedButton11->Click();
      EXPECT_EQ(f->PagesPrinted, static_cast<Integer>(r.Pages.size()));
      f->SpeedButton12->Click();
    })) << r.Name;
    ASSERT_TRUE(std::filesystem::exists(pdf)) << r.Name;
    EXPECT_EQ(Output("qpdf --show-npages '" + pdf + "'"), std::to_string(r.Pages.size()) + "\n") << r.Name;
    for (size_t k = 0; k < r.Pages.size(); ++k)
      EXPECT_EQ(MiddleColour(pdf, static_cast<int>(k + 1)), r.Pages[k]) << r.Name << " page " << k + 1;
  }
}

// A JPEG whose EXIF orientation says it was taken turned (6: the stored
// landscape picture is shown turned a quarter clockwise) prints and
// previews turned wherever the thumbnail view turns it, and as stored where
// the view does not. Also a JPEG carrying a thumbnail of its own in its
// EXIF block, as cameras write them, which small cells are made from: the
// cell, the preview and the print keep the view's choice too (the
// embedded thumbnail used to come turned whatever the view asked).
TEST_F(MultiPrint, APictureIsPrintedTurnedAsTheViewShowsIt) {
  for (const bool embedded : {false, true}) {
  SCOPED_TRACE(embedded ? "a thumbnail in the file" : "no thumbnail in the file");
  const String jpeg = dir + (embedded ? "/camera.jpg" : "/turned.jpg");
  {
    TLumerakIO io;
    TLKBitmap* b = io.GetLKBitmap();
    b->Allocate(300, 200, lk24RGB);
    for (Integer y = 0; y < 200; ++y)
      for (Integer x = 0; x < 300; ++x) b->SetPixels_lk24RGB(x, y, CreateRGB(40, 40, Byte(x < 150 ? 200 : 40)));
    io.GetIOParams()->DPIX = io.GetIOParams()->DPIY = 100;
    io.GetIOParams()->EXIF_HASEXIF = true;
    io.GetIOParams()->EXIF_ORIENTATION = 6;
    io.GetIOParams()->TIFF_ORIENTATION = 6;  // the orientation a save writes
    // A thumbnail is made from the saved picture when the record has one.
    if (embedded) io.GetIOParams()->GetEXIF_ThumbnailImage()->Allocate(16, 16, lk24RGB);
    io.SaveToFile(jpeg);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    TLumerakIO probe;
    probe.ParamsFromFile(jpeg);
    ASSERT_EQ(probe.GetIOParams()->EXIF_ORIENTATION, 6);
    ASSERT_EQ(probe.GetIOParams()->GetEXIF_ThumbnailImage()->IsEmpty(), !embedded);
  }
  for (const bool onDemand : {false, true})
  for (const TLKStoreType store : {lktNormal, lktThumb})
  for (const bool adjust : {true, false}) {
    SCOPED_TRACE(adjust ? "the view turns" : "the view keeps the stored orientation");
    SCOPED_TRACE(store == lktThumb ? "thumbnails" : "whole pictures");
    SCOPED_TRACE(onDemand ? "read on demand" : "loaded by the component");
    TLumerakMView shown;
    shown.StoreType = store;
    shown.AdjustOrientation = adjust;
    TLumerakMIO* m = shown.GetLumerakMIO();
    m->SetAutoResetPrinter(false);
    if (onDemand)
      shown.LoadFromFileOnDemand(jpeg);
    else
      m->LoadFromFile(jpeg);
    ASSERT_EQ(shown.GetImageCount(), 1);
    shown.GetTLKBitmap(0);
    shown.ReleaseBitmap(0);
    const Integer viewW = shown.GetImageWidth(0), viewH = shown.GetImageHeight(0);
    ASSERT_GT(viewW, 0);
    EXPECT_EQ(viewW < viewH, adjust) << viewW << " x " << viewH;
    std::filesystem::remove(pdf);
    TestHooks::PushModalStep([&](TCustomForm* F) {
      auto* f = dynamic_cast<TflkPrnForm3*>(F);
      ASSERT_NE(f, nullptr);
      TLKBitmap* previewed = f->GetWorkView()->GetLKBitmap();
      const Integer pw = previewed->GetWidth(), ph = previewed->GetHeight();
      EXPECT_EQ(pw < ph, adjust) << pw << " x " << ph;
      // The blue half, stored on the left, is on top once turned.
      const bool blueOnTop = previewed->GetPixels(pw / 2, ph / 8).b > 120 &&
                             previewed->GetPixels(pw / 2, ph * 7 / 8).b < 80;
      const bool blueOnLeft = previewed->GetPixels(pw / 8, ph / 2).b > 120 &&
                              previewed->GetPixels(pw * 7 / 8, ph / 2).b < 80;
      EXPECT_TRUE(adjust ? blueOnTop : blueOnLeft);
      f->SpeedButton11->Click();
      f->SpeedButton12->Click();
    });
    EXPECT_TRUE(m->DoPrintPreviewDialog("Velmoran turned picture", false, ""));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const auto [w, h] = InkSize(pdf, 1);
    ASSERT_GT(w, 0);
    EXPECT_EQ(w < h, adjust) << "printed " << w << " x " << h;
  }
  }
}

// Each margin, size and gamma edit of the tool bar has its caption just
// above it; the size captions come and go with the size edits.
TEST_F(MultiPrint, EveryEditOfTheToolBarIsCaptioned) {
  EXPECT_TRUE(Run([&](TflkPrnForm3* f) {
    const char* const want[7] = {"Top", "Left", "Right", "Bottom", "Width", "Height", "Gamma"};
    for (int i = 0; i < 7; ++i) {
      SCOPED_TRACE(want[i]);
      TLabel* l = f->EditLabel[i];
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->GetCaption(), want[i]);
      EXPECT_EQ(l->GetParent(), f->Edit[i]->GetParent());
      EXPECT_EQ(l->GetLeft(), f->Edit[i]->GetLeft());
      EXPECT_LE(l->GetTop() + l->GetHeight(), f->Edit[i]->GetTop());
      EXPECT_GE(l->GetTop(), 0);
      EXPECT_EQ(l->GetVisible(), f->Edit[i]->GetVisible());
    }
    f->ComboBox1->SetItemIndex(lksSPECIFIEDSIZE);
    f->ComboBox1->OnChange(f->ComboBox1);
    EXPECT_TRUE(f->EditLabel[4]->GetVisible());
    EXPECT_TRUE(f->EditLabel[5]->GetVisible());
    f->SpeedButton12->Click();
  }));
}

TEST_F(MultiPrint, PrintSelectedWithNothingSelectedStartsNoJob) {
  // A job without pages would still put out a blank sheet.
  EXPECT_TRUE(Run([&](TflkPrnForm3* f) {
    f->ComboBox2->SetItemIndex(1);
    f->LumerakMView1->Deselect();
    f->SpeedButton11->Click();
    EXPECT_EQ(f->PagesPrinted, 0);
    EXPECT_FALSE(Printer()->GetPrinting());
    f->SpeedButton12->Click();
  }));
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(MultiPrint, ColumnCaptionsPreviewZoomLanguageAndFont) {
  TFont font;
  font.SetHeight(-15);
  mio->SetPreviewFont(&font);
  EXPECT_TRUE(Run(
      [&](TflkPrnForm3* f) {
        ASSERT_EQ(f->LumerakMView1->GetImageCount(), 3);
        for (Integer i = 0; i < 3; ++i)
          EXPECT_EQ(f->LumerakMView1->GetImageTopText(i)->GetCaption(), "Image " + std::to_string(i + 1));
        EXPECT_EQ(f->LumerakMView1->GetSelectedImage(), 0);
        EXPECT_EQ(f->ComboBox1->GetItemIndex(), lksFITTOPAGE);
        EXPECT_EQ(f->ComboBox2->GetItemIndex(), 0);
        EXPECT_FALSE(f->LumerakMView1->FillThumbnail);
        // The first picture is on the page preview; choosing the third
        // puts it there.
        EXPECT_GT(f->Preview->Page.GetWidth(), 1);
        EXPECT_EQ(static_cast<Byte*>(f->GetWorkView()->GetLKBitmap()->GetScanLine(0))[2], 255);
        f->LumerakMView1->SetSelectedItem(2);
        f->ImageSelect();
        EXPECT_EQ(static_cast<Byte*>(f->GetWorkView()->GetLKBitmap()->GetScanLine(0))[0], 255);
        // Zoom in then out leaves the thumbnails 40 pixels larger.
        f->Add1->Click();
        f->Delete1->Click();
        EXPECT_EQ(f->LumerakMView1->GetThumbWidth(), 190);
        EXPECT_EQ(f->LumerakMView1->GetThumbHeight(), 230);
        for (int i = 0; i < 30; ++i) f->Delete1->Click();
        EXPECT_GE(f->LumerakMView1->GetThumbWidth(), 10);
        // The choice of pages in the form's language.
        ASSERT_EQ(f->ComboBox2->GetItems()->GetCount(), 2);
        EXPECT_EQ(f->ComboBox2->GetItems()->Get(0), lkmsg(LKMSG_PRINTALL, msGerman));
        EXPECT_EQ(f->SpeedButton12->GetCaption(), lkmsg(LKMSG_CLOSE2, msGerman));
        // The component's preview font.
        EXPECT_EQ(f->GetPeer()->font().pixelSize(), 15);
        f->SpeedButton12->Click();
      },
      msGerman));
  // Nothing to print: refused before anything opens.
  TLumerakMIO lone;
  EXPECT_FALSE(lone.DoPrintPreviewDialog("job", false, ""));
  // Without the form installed.
  LKSetMultiPrintForm(nullptr);
  EXPECT_FALSE(mio->DoPrintPreviewDialog("job", false, ""));
}

// A single picture opens selected on the page; with the selection taken
// away the page is still drawn again (from the last picture shown).
TEST_F(MultiPrint, ALonePictureOpensSelectedAndThePageIsDrawnWithNoneSelected) {
  view.DeleteImage(2);
  view.DeleteImage(1);
  EXPECT_TRUE(Run([&](TflkPrnForm3* f) {
    ASSERT_EQ(f->LumerakMView1->GetImageCount(), 1);
    EXPECT_EQ(f->LumerakMView1->GetSelectedImage(), 0);
    EXPECT_EQ(f->GetWorkView()->GetLKBitmap()->GetWidth(), 300);
    EXPECT_EQ(static_cast<Byte*>(f->GetWorkView()->GetLKBitmap()->GetScanLine(0))[2], 255);
    f->LumerakMView1->Deselect();
    f->Preview->Page.SetSize(1, 1);
    f->ImageSelect();
    EXPECT_GT(f->Preview->Page.GetWidth(), 1);
    f->SpeedButton12->Click();
  }));
}

// Each page is laid out at its own picture's resolution, each side on its
// own; a side below 2 dpi takes the default.
TEST_F(MultiPrint, EachPageTakesItsPicturesResolutionOrTheDefault) {
  const struct {
    Integer DPIX, DPIY, WantX, WantY;
  } rows[] = {{2, 2, 2, 2}, {1, 150, gDefaultDPIX, 150}, {120, 1, 120, gDefaultDPIY}};
  for (Integer i = 0; i < 3; ++i) {
    mio->GetParams(i)->DPIX = rows[i].DPIX;
    mio->GetParams(i)->DPIY = rows[i].DPIY;
  }
  EXPECT_TRUE(Run([&](TflkPrnForm3* f) {
    for (Integer i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      f->LumerakMView1->SetSelectedItem(i);
      f->ImageSelect();
      EXPECT_EQ(f->IO->GetIOParams()->DPIX, rows[i].WantX);
      EXPECT_EQ(f->IO->GetIOParams()->DPIY, rows[i].WantY);
    }
    f->SpeedButton12->Click();
  }));
}

// A caption handed to the dialog names its window instead of the word of
// the language.
TEST_F(MultiPrint, ACaptionGivenNamesTheWindow) {
  String caption;
  TestHooks::PushModalStep([&](TCustomForm* F) {
    caption = F->GetCaption();
    auto* f = dynamic_cast<TflkPrnForm3*>(F);
    ASSERT_NE(f, nullptr);
    f->SpeedButton12->Click();
  });
  mio->DoPrintPreviewDialog("job", false, "Proof sheet");
  EXPECT_EQ(caption, "Proof sheet");
}

// Three pages through the private print scheduler's queue: one document of
// three pages arrives.
TEST_F(MultiPrint, ThreePagesArriveThroughTheSchedulerQueue) {
  std::string why;
  TPrinter* P = printkit::QueuePrinter(why);
  ASSERT_NE(P, nullptr) << why;
  const std::string arrived = printkit::JobFile("Velmoran multi-page test");
  std::filesystem::remove(arrived);
  P->SetResolution(75);
  EXPECT_TRUE(Run([&](TflkPrnForm3* f) {
    f->SpeedButton11->Click();
    f->SpeedButton12->Click();
  }));
  ResetPrinterObject();
  ASSERT_TRUE(printkit::WaitForFile(arrived)) << "no document arrived at " << arrived;
  EXPECT_EQ(Output("qpdf --show-npages '" + arrived + "'"), "3\n");
}

TEST_F(MultiPrint, AnnotationsOfEachPictureAreBurntInWhenPrinted) {
  // A black box over the whole of the second (green) picture.
  TLKImagingObject& box = *mio->GetParams(1)->GetImagingAnnot()->AddObject();
  box.Attributes.MarkType = lkmtFilledRect;
  box.Attributes.Right = 299;
  box.Attributes.Bottom = 199;
  for (bool annotations : {false, true}) {
    std::filesystem::remove(pdf);
    EXPECT_TRUE(Run(
        [&](TflkPrnForm3* f) {
          f->SpeedButton11->Click();
          f->SpeedButton12->Click();
        },
        msEnglish, annotations));
    EXPECT_EQ(MiddleColour(pdf, 1), "100");
    EXPECT_EQ(MiddleColour(pdf, 2), annotations ? "000" : "010");
  }
  // The pictures of the view keep no mark.
  TLKBitmap copy;
  view.CopyToLKBitmap(1, &copy);
  EXPECT_EQ(static_cast<Byte*>(copy.GetScanLine(100))[1], 255);
}

// The multi-image form's handlers by name: the thumbnail zoom, printer
// set-up (then a preview), the steppers, print and close.
TEST_F(MultiPrint, HandlersByName) {
  bool setupShown = false;
  EXPECT_TRUE(Run([&](TflkPrnForm3* f) {
    // A second activation adds no thumbnails.
    f->FormActivate();
    EXPECT_EQ(f->LumerakMView1->GetImageCount(), 3);
    f->Preview->Page.SetSize(1, 1);
    f->PrintPreview(false);
    EXPECT_GT(f->Preview->Page.GetWidth(), 1);
    EXPECT_EQ(f->PagesPrinted, 0);
    f->Add1Click(f->Add1);
    EXPECT_EQ(f->LumerakMView1->GetThumbWidth(), 200);
    f->Delete1Click(f->Delete1);
    EXPECT_EQ(f->LumerakMView1->GetThumbHeight(), 230);
    TestHooks::PushModalStep([&](TCustomForm*) { setupShown = true; });
    f->Preview->Page.SetSize(1, 1);
    f->SpeedButton10Click(f->SpeedButton10);
    EXPECT_TRUE(setupShown);
    EXPECT_GT(f->Preview->Page.GetWidth(), 1);
    f->Edit[3]->SetText("0.005");
    f->incdecmargins(f->Edit[3], btPrev);
    EXPECT_EQ(f->Edit[3]->GetText(), "0");
    f->UpDown7Click(f->UpDown[6], btNext);
    EXPECT_EQ(f->Edit[6]->GetText(), "1.1");
    f->SpeedButton11Click(f->SpeedButton11);
    EXPECT_EQ(f->PagesPrinted, 3);
    f->SpeedButton12Click(f->SpeedButton12);
    EXPECT_EQ(f->GetModalResult(), mrOk);
  }));
  EXPECT_EQ(Output("qpdf --show-npages '" + pdf + "'"), "3\n");
}
