#include "dialogs/lkiopreviews.h"
#include "views/lumerakview.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFont>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>

#include "common/file_kit.h"
#include "core/lkbitmap.h"
#include "dialogs/iopages/bmp_page.h"
#include "dialogs/iopages/gif_page.h"
#include "dialogs/iopages/j2000_page.h"
#include "dialogs/iopages/jpeg_page.h"
#include "dialogs/iopages/pcx_page.h"
#include "dialogs/iopages/png_page.h"
#include "dialogs/iopages/tga_page.h"
#include "dialogs/iopages/tiff_page.h"
#include "dialogs/lkiopreviewslogic.h"
#include "dialogs/lkopensavedlg.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/stdctrls.h"
#include "platform/comctrls.h"
#include "platform/forms.h"
#include "platform/testhooks.h"
#include "tests/dialogs/dialog_kit.h"

namespace {

namespace fs = std::filesystem;

Integer SizeOf(TLabel* L) { return StrToIntDef(L->GetCaption().substr(0, L->GetCaption().find(' ')), -1); }

class FormatOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    LKInstallLumerakDialogs();
    dialogkit::FillPicture(*io.GetLKBitmap(), 96, 64);
    io.GetIOParams()->FILETYPE = lkftJPEG;
    io.GetIOParams()->JPEG_QUALITY = 80;
    io.OnIOPreview = [this](TObject*, TObject* Form) { form = dynamic_cast<TfIOPreviews*>(Form); };
  }
  void TearDown() override {
    TestHooks::Reset();
    LKSetIODialogs(nullptr);
  }
  TLumerakIO io;
  TfIOPreviews* form = nullptr;
  // The pages of the form shown.
  TLKJpegOptionsPage* jpeg() const { return form->Page<TLKJpegOptionsPage>(); }
  TLKTiffOptionsPage* tiff() const { return form->Page<TLKTiffOptionsPage>(); }
  TLKPngOptionsPage* png() const { return form->Page<TLKPngOptionsPage>(); }
};

}  // namespace

TEST(FormatOptionsLogic, ColourListsAndTIFFCompressionList) {
  struct TRow {
    TLKColorList List;
    Integer Spp, Bps, Index, WriteBps, WriteSpp;
  };
  const TRow rows[] = {
      {lkclBMP, 1, 1, 0, 1, 1},  {lkclBMP, 1, 4, 1, 4, 1},   {lkclBMP, 1, 8, 2, 8, 1},
      {lkclBMP, 3, 5, 3, 8, 3},  {lkclPCX, 3, 16, 3, 8, 3},  {lkclPNG, 1, 1, 0, 1, 1},
      {lkclPNG, 1, 4, 1, 8, 1},  {lkclPNG, 4, 8, 2, 8, 3},   {lkclTIFF, 1, 3, 1, 4, 1},
      {lkclTIFF, 1, 16, 3, 16, 1}, {lkclTIFF, 3, 8, 4, 8, 3}, {lkclTIFFSimple, 3, 8, 3, 8, 3},
  };
  for (const TRow& r : rows) {
    EXPECT_EQ(LKColorIndex(r.List, r.Spp, r.Bps, -1), r.Index) << int(r.List) << " " << r.Spp << "x" << r.Bps;
    Integer bps = 0, spp = 0;
    ASSERT_TRUE(LKColorValues(r.List, r.Index, bps, spp));
    EXPECT_EQ(bps, r.WriteBps);
    EXPECT_EQ(spp, r.WriteSpp);
  }
  // "16M (32bit)" writes the same as "16M"; no entry matches 3 x 16 bits.
  Integer bps = 0, spp = 0;
  LKColorValues(lkclBMP, 4, bps, spp);
  EXPECT_EQ(bps * 10 + spp, 83);
  EXPECT_EQ(LKColorIndex(lkclTIFF, 3, 16, 7), 7);
  EXPECT_FALSE(LKColorValues(lkclPNG, 3, bps, spp));

  struct TComp {
    TIOTIFFCompression Comp;
    Integer WithLZW, WithoutLZW;
  };
  const TComp comps[] = {{ioTIFF_UNCOMPRESSED, 0, 0}, {ioTIFF_OLDJPEG, 0, 0}, {ioTIFF_CCITT1D, 1, 1},
                         {ioTIFF_G3FAX1D, 2, 2},      {ioTIFF_G3FAX2D, 3, 3}, {ioTIFF_G4FAX, 4, 4},
                         {ioTIFF_LZW, 5, 6},          {ioTIFF_JPEG, 6, 5},    {ioTIFF_PACKBITS, 7, 6}};
  for (const TComp& c : comps) {
    EXPECT_EQ(LKCompToCombo(c.Comp, true), c.WithLZW);
    EXPECT_EQ(LKCompToCombo(c.Comp, false), c.WithoutLZW);
  }
  EXPECT_EQ(LKComboToComp(5, false), ioTIFF_JPEG);
  EXPECT_EQ(LKComboToComp(7, false), ioTIFF_UNCOMPRESSED);
  EXPECT_EQ(LKComboToComp(7, true), ioTIFF_PACKBITS);
  EXPECT_EQ(LKComboToComp(99, true), ioTIFF_UNCOMPRESSED);
  EXPECT_EQ(LKPageOfFileType(13), PreviewPage(ppJ2000));
  EXPECT_EQ(LKPageOfFileType(6), 0);
}

// A row naming a page nobody wrote would offer a choice that shows nothing;
// a page whose own type's row does not name it would never open by itself,
// and one writing another type would save its options under that type.
TEST(FormatOptionsLogic, RowsAndPageClassesNameEachOther) {
  TfIOPreviews f;
  for (const TLKFormatRow& row : LKFormatRows())
    for (Integer kind = ppJPEG; kind <= ppJ2000; ++kind) {
      if (!(row.OptionPages & PreviewPage(TPreviewParam(kind)))) continue;
      bool made = false;
      for (const auto& page : f.OptionPages()) made |= page->Kind() == kind;
      EXPECT_TRUE(made) << row.Name << " names page " << kind;
    }
  ASSERT_EQ(f.OptionPages().size(), 8u);
  for (const auto& page : f.OptionPages()) {
    const TLKFormatRow* row = LKFormatRowOf(page->FileType());
    ASSERT_NE(row, nullptr) << page->FileType();
    EXPECT_TRUE(row->OptionPages & PreviewPage(page->Kind())) << row->Name;
    TIOParamsVals p;
    p.FILETYPE = lkftUnknown;
    page->Load(p);
    page->Write(p);
    EXPECT_EQ(p.FILETYPE, page->FileType()) << row->Name;
  }
}

TEST_F(FormatOptions, AutoPagesOfATypeWithoutPagesShowNothing) {
  TfIOPreviews f;
  TIOParamsVals p;
  p.FILETYPE = lkftICO;
  f.Params = &p;
  EXPECT_FALSE(f.SetPreviewParams(PreviewPage(ppAUTO)));
  EXPECT_TRUE(f.SetPreviewParams(0));
  p.FILETYPE = lkftJP2;
  EXPECT_TRUE(f.SetPreviewParams(PreviewPage(ppAUTO)));
}

TEST_F(FormatOptions, JpegQualityPreviewsLiveAndOkWritesIt) {
  io.SetSimplifiedParamsDialogs(true);
  std::vector<Integer> sizes;
  String typed;
  TestHooks::PushModalStep([&](TCustomForm*) {
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->PageControl1->GetActivePage(), jpeg()->TabSheetJPEG2);
    // The shorter form shows the sizes inside the page and the views whole.
    TLabel* size = form->CompressedSizeLabel(jpeg()->TabSheetJPEG2);
    EXPECT_LE(size->GetTop() + size->GetHeight(), jpeg()->TabSheetJPEG2->GetClientHeight());
    TWinControl* panel = form->Lumerak1->GetParent();
    EXPECT_GE(panel->GetTop(), form->PageControl1->GetTop() + form->PageControl1->GetHeight());
    EXPECT_LE(panel->GetTop() + panel->GetHeight(), form->GetForm()->GetClientHeight());
    EXPECT_LE(form->Lumerak1->GetTop() + form->Lumerak1->GetHeight(), panel->GetHeight());
    EXPECT_LE(form->Button3->GetTop() + form->Button3->GetHeight(), form->chkLockPreview->GetTop());
    EXPECT_LE(form->chkLockPreview->GetTop() + form->chkLockPreview->GetHeight(), form->GetForm()->GetClientHeight());
    // The first preview is computed whatever the lock state.
    sizes.push_back(SizeOf(form->CompressedSizeLabel(jpeg()->TabSheetJPEG2)));
    form->chkLockPreview->SetChecked(true);
    jpeg()->Edit16->SetText("10");
    sizes.push_back(SizeOf(form->CompressedSizeLabel(jpeg()->TabSheetJPEG2)));
    jpeg()->Edit16->SetText("95");
    sizes.push_back(SizeOf(form->CompressedSizeLabel(jpeg()->TabSheetJPEG2)));
    // Unlocked, a change waits for Preview, which is offered only then;
    // locking again previews it at once.
    form->chkLockPreview->SetChecked(false);
    EXPECT_TRUE(form->Button3->GetEnabled());
    jpeg()->Edit16->SetText("10");
    EXPECT_EQ(SizeOf(form->CompressedSizeLabel(jpeg()->TabSheetJPEG2)), sizes[2]);
    form->chkLockPreview->SetChecked(true);
    EXPECT_FALSE(form->Button3->GetEnabled());
    EXPECT_EQ(SizeOf(form->CompressedSizeLabel(jpeg()->TabSheetJPEG2)), sizes[1]);
    jpeg()->Edit16->SetText("95");
    // Out of range is clamped by the track bar; text that is no number
    // gives 50.
    jpeg()->Edit16->SetText("500");
    typed = jpeg()->Edit16->GetText();
    jpeg()->Edit16->SetText("x");
    EXPECT_EQ(jpeg()->Working().Quality, 50);
    jpeg()->Edit16->SetText("30");
    EXPECT_EQ(io.GetIOParams()->JPEG_QUALITY, 80);  // the preview leaves the caller's record alone
    form->Button1->Click();
  });
  EXPECT_TRUE(io.DoPreviews(PreviewPage(ppAUTO)));
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_GT(sizes[0], 0);
  EXPECT_LT(sizes[1], sizes[0]);
  EXPECT_GT(sizes[2], sizes[0]);
  EXPECT_EQ(typed, "100");
  EXPECT_EQ(io.GetIOParams()->JPEG_QUALITY, 30);
  EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftJPEG);
}

// A picture with transparent parts previews them as transparent in both
// views, not with the colours hidden under them.
TEST_F(FormatOptions, BothViewsShowTheAlphaChannel) {
  bool seen = false;
  TestHooks::PushModalStep([&](TCustomForm*) {
    ASSERT_NE(form, nullptr);
    seen = true;
    EXPECT_TRUE(form->Lumerak1->GetEnableAlphaChannel());
    EXPECT_TRUE(form->Lumerak2->GetEnableAlphaChannel());
    form->Button2->Click();
  });
  io.DoPreviews(PreviewPage(ppAUTO));
  EXPECT_TRUE(seen);
}

TEST_F(FormatOptions, CancelKeepsParametersAndApplyStays) {
  io.SetSimplifiedParamsDialogs(false);
  io.SetIOPreviewParams(PreviewsOption(ioppApplyButton));
  io.GetIOParams()->FILETYPE = lkftPNG;
  io.GetIOParams()->PNG_COMPRESSION = 3;
  TestHooks::PushModalStep([&](TCustomForm*) {
    ASSERT_EQ(form->PageControl1->GetActivePage(), png()->TabSheetPNG1);
    EXPECT_GT(SizeOf(form->CompressedSizeLabel(png()->TabSheetPNG1)), 0);
    png()->ComboBox12->SetItemIndex(9);
    png()->ComboBox12->OnChange(png()->ComboBox12);
    EXPECT_TRUE(form->Button4->GetEnabled());
    form->Button2->Click();
  });
  EXPECT_FALSE(io.DoPreviews(PreviewPage(ppAUTO)));
  EXPECT_EQ(io.GetIOParams()->PNG_COMPRESSION, 3);

  TestHooks::PushModalStep([&](TCustomForm*) {
    png()->ComboBox12->SetItemIndex(7);
    png()->ComboBox12->OnChange(png()->ComboBox12);
    form->Button4->Click();
    EXPECT_FALSE(form->Button4->GetEnabled());
    form->Button2->Click();
  });
  EXPECT_FALSE(io.DoPreviews(PreviewPage(ppAUTO)));
  EXPECT_EQ(io.GetIOParams()->PNG_COMPRESSION, 7);
}

TEST_F(FormatOptions, PagesOfFormatsWithoutCodecAreHidden) {
  io.SetSimplifiedParamsDialogs(false);
  std::vector<std::pair<TTabSheet*, Integer>> pages;
  TestHooks::PushModalStep([&](TCustomForm*) {
    pages = {{jpeg()->TabSheetJPEG1, lkftJPEG},
             {tiff()->TabSheetTIFF1, lkftTIFF},
             {form->Page<TLKBmpOptionsPage>()->TabSheet, lkftBMP},
             {form->Page<TLKPcxOptionsPage>()->TabSheet, lkftPCX},
             {png()->TabSheetPNG1, lkftPNG},
             {form->Page<TLKTgaOptionsPage>()->TabSheetTGA1, lkftTGA},
             {form->Page<TLKJ2000OptionsPage>()->TabSheetJ20001, lkftJ2K}};
    for (auto [page, type] : pages) {
      const TLKFormatRow* row = LKFormatRowOf(type);
      EXPECT_EQ(page->GetTabVisible(), row != nullptr && row->Write != nullptr) << page->GetCaption();
    }
    // The simplified variants are not shown in the full mode.
    EXPECT_FALSE(jpeg()->TabSheetJPEG2->GetTabVisible());
  });
  io.DoPreviews(PreviewPage(ppALL));
  EXPECT_EQ(pages.size(), 7u);
}

TEST_F(FormatOptions, TheFormAndItsControlsTakeThePreviewFont) {
  TFont font;
  font.SetName("DejaVu Serif");
  font.SetHeight(-17);
  io.SetPreviewFont(&font);
  bool looked = false;
  TestHooks::PushModalStep([&](TCustomForm* Form) {
    looked = true;
    EXPECT_EQ(Form->GetPeer()->font().family().toStdString(), "DejaVu Serif");
    EXPECT_EQ(Form->GetPeer()->font().pixelSize(), 17);
    EXPECT_EQ(form->Button2->GetPeer()->font().pixelSize(), 17);
    EXPECT_EQ(form->chkLockPreview->GetPeer()->font().family().toStdString(), "DejaVu Serif");
  });
  io.DoPreviews(PreviewPage(ppAUTO));
  EXPECT_TRUE(looked);
}

TEST_F(FormatOptions, CaptionsFollowTheLanguage) {
  for (TMsgLanguage lang : {msGerman, msJapanese, msEnglish}) {
    io.SetMsgLanguage(lang);
    TestHooks::PushModalStep([&](TCustomForm* Form) {
      EXPECT_EQ(Form->GetCaption(), lkmsg(LKMSG_PARAMETERSPREVIEW, lang));
      EXPECT_EQ(form->Button2->GetCaption(), lkmsg(LKMSG_CANCEL, lang));
      EXPECT_EQ(form->chkLockPreview->GetCaption(), lkmsg(LKMSG_LOCKPREVIEW, lang));
      // The TIFF page's group is titled with the word framed by blanks.
      auto* group = dynamic_cast<TGroupBox*>(tiff()->Edit2->GetParent());
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group->GetCaption(), " " + lkmsg(LKMSG_SCANNDEDDOCUMENTINFO, lang) + " ");
    });
    io.DoPreviews(PreviewPage(ppAUTO));
  }
}

TEST_F(FormatOptions, SaveAsAdvancedOptionsReachTheSavedFile) {
  filekit::TempDir dir("dlgopts");
  io.SetSimplifiedParamsDialogs(true);
  io.GetIOParams()->JPEG_QUALITY = 95;
  io.SaveToFile((dir.path / "q95.jpg").string());
  ASSERT_FALSE(io.GetAborted());
  TestHooks::PushModalStep([&](TCustomForm* Form) {
    auto* chooser = dynamic_cast<TFileChooser*>(Form->GetControl(0));
    ASSERT_NE(chooser, nullptr);
    // The program's save dialog asks before it replaces a file.
    EXPECT_FALSE(chooser->GetDialog()->testOption(QFileDialog::DontConfirmOverwrite));
    chooser->SetFileNameText("small");
    chooser->OnSelectionChange(chooser->GetFilePath());
    // Advanced, then the options dialog (the next step), then Save.
    for (Integer i = 0; i < Form->GetControlCount(); ++i)
      if (auto* panel = dynamic_cast<TPanel*>(Form->GetControl(i)))
        for (Integer j = 0; j < panel->GetControlCount(); ++j)
          if (auto* b = dynamic_cast<TButton*>(panel->GetControl(j)); b && b->GetCaption() == "Advanced...") b->Click();
    chooser->Accept();
  });
  TestHooks::PushModalStep([&](TCustomForm*) {
    jpeg()->Edit16->SetText("10");
    form->Button1->Click();
  });
  const String name = io.ExecuteSaveDialog(dir.path.string(), "", false, 3, "");
  ASSERT_EQ(name, (dir.path / "small.jpg").string());
  EXPECT_EQ(io.GetIOParams()->JPEG_QUALITY, 10);
  io.SaveToFile(name);
  ASSERT_FALSE(io.GetAborted());
  EXPECT_LT(fs::file_size(name), fs::file_size(dir.path / "q95.jpg"));
}

TEST_F(FormatOptions, ColourPanelsNeverShowEntriesPastTheResultPalette) {
  io.SetSimplifiedParamsDialogs(false);
  io.GetIOParams()->FILETYPE = lkftPNG;
  std::vector<Integer> counts;
  TRGB firstEntry{};
  TestHooks::PushModalStep([&](TCustomForm*) {
    form->OnPalette = [&](const TRGB* Palette, Integer Count, const String& Cancel, TColor& Chosen) {
      counts.push_back(Count);
      EXPECT_EQ(Cancel, "&Cancel");
      firstEntry = Palette[0];
      Chosen = 0x0000FF;  // red
      return true;
    };
    // Two colours previewed, then 256 chosen with Lock Preview off: the
    // result still holds the two-entry palette.
    form->chkLockPreview->SetChecked(true);
    png()->ComboBox10->SetItemIndex(0);
    png()->ComboBox10->OnChange(png()->ComboBox10);
    form->chkLockPreview->SetChecked(false);
    png()->ComboBox10->SetItemIndex(1);
    png()->ComboBox10->OnChange(png()->ComboBox10);
    EXPECT_EQ(png()->Working().Bps, 8);
    form->Page<TLKGifOptionsPage>()->Panel3Click();
    png()->Panel1Click();
    form->Button1->Click();
  });
  EXPECT_TRUE(io.DoPreviews(PreviewPage(ppAUTO)));
  EXPECT_EQ(counts, (std::vector<Integer>{2, 2}));
  EXPECT_EQ(io.GetIOParams()->PNG_BACKGROUND, (TRGB{0, 0, 255}));
}

// ResetParameters takes the caller's values again (dropping the working
// ones), ApplyParameters shows them; applyAct does nothing before the form
// is activated and afterwards computes the preview on demand.
TEST_F(FormatOptions, ResetParametersAndApplyActByName) {
  io.SetSimplifiedParamsDialogs(true);
  {
    // Not yet activated: no preview.
    TfIOPreviews idle;
    idle.Params = io.GetIOParams();
    idle.Simplified = true;
    idle.ShowPicture(io.GetLKBitmap());
    ASSERT_TRUE(idle.SetPreviewParams(PreviewPage(ppAUTO)));
    const Integer blank = idle.Lumerak2->GetLKBitmap()->GetWidth();
    ASSERT_NE(blank, 96);
    idle.applyAct();
    EXPECT_EQ(idle.Lumerak2->GetLKBitmap()->GetWidth(), blank);
    // Let go of, the caller's picture is no longer shown.
    ASSERT_EQ(idle.Lumerak1->GetLKBitmap(), io.GetLKBitmap());
    idle.ReleasePicture();
    EXPECT_NE(idle.Lumerak1->GetLKBitmap(), io.GetLKBitmap());
  }
  TestHooks::PushModalStep([&](TCustomForm*) {
    form->chkLockPreview->SetChecked(false);
    jpeg()->Edit16->SetText("20");
    EXPECT_EQ(jpeg()->Working().Quality, 20);
    io.GetIOParams()->JPEG_QUALITY = 65;
    form->ResetParameters();
    EXPECT_EQ(jpeg()->Working().Quality, 65);
    form->ApplyParameters();
    EXPECT_EQ(jpeg()->Edit16->GetText(), "65");
    // Unlocked, a change leaves the preview as it was; applyAct brings it
    // up to date.
    TLabel* size = form->CompressedSizeLabel(jpeg()->TabSheetJPEG2);
    const Integer shown = SizeOf(size);
    jpeg()->Edit16->SetText("5");
    EXPECT_EQ(SizeOf(size), shown);
    form->applyAct();
    EXPECT_LT(SizeOf(size), shown);
    EXPECT_FALSE(form->Lumerak2->GetLKBitmap()->IsEmpty());
    form->Button2->Click();
  });
  EXPECT_FALSE(io.DoPreviews(PreviewPage(ppAUTO)));
}

// A value changed and left unapplied goes when the user turns to another
// page: coming back shows the caller's value, Apply is off, and OK writes
// that value.
TEST_F(FormatOptions, SwitchingPagesDropsUnappliedChanges) {
  io.SetSimplifiedParamsDialogs(false);
  io.SetIOPreviewParams(PreviewsOption(ioppApplyButton));
  TestHooks::PushModalStep([&](TCustomForm*) {
    ASSERT_EQ(form->PageControl1->GetActivePage(), jpeg()->TabSheetJPEG1);
    jpeg()->Edit22->SetText("30");
    EXPECT_EQ(jpeg()->Working().Quality, 30);
    EXPECT_TRUE(form->Button4->GetEnabled());
    ASSERT_TRUE(form->PageControl1->SelectTabByUser(tiff()->TabSheetTIFF1));
    ASSERT_TRUE(form->PageControl1->SelectTabByUser(jpeg()->TabSheetJPEG1));
    EXPECT_EQ(jpeg()->Edit22->GetText(), "80");
    EXPECT_EQ(jpeg()->Working().Quality, 80);
    EXPECT_FALSE(form->Button4->GetEnabled());
    // With the preview locked, the page switched to is previewed at once.
    form->chkLockPreview->SetChecked(true);
    TLabel* tiffSize = form->CompressedSizeLabel(tiff()->TabSheetTIFF1);
    tiffSize->SetCaption("");
    ASSERT_TRUE(form->PageControl1->SelectTabByUser(tiff()->TabSheetTIFF1));
    EXPECT_GT(SizeOf(tiffSize), 0);
    ASSERT_TRUE(form->PageControl1->SelectTabByUser(jpeg()->TabSheetJPEG1));
    form->Button1->Click();
  });
  EXPECT_TRUE(io.DoPreviews(PreviewPage(ppALL)));
  EXPECT_EQ(io.GetIOParams()->JPEG_QUALITY, 80);
  EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftJPEG);
}

// The TIFF compression list offers "LZW" only while an LZW coder is
// installed; without one a picture set to LZW shows "PACKBITS", and OK
// writes packbits.
TEST_F(FormatOptions, TiffCompressionListFollowsTheLZWCoder) {
  io.SetSimplifiedParamsDialogs(false);
  io.GetIOParams()->FILETYPE = lkftTIFF;
  LKInstallDefaultLZW();
  const auto saved = DefTIFF_LZWCOMPFUNC;
  for (bool lzw : {true, false}) {
    SCOPED_TRACE(lzw);
    DefTIFF_LZWCOMPFUNC = lzw ? saved : nullptr;
    if (lzw) ASSERT_NE(saved, nullptr);
    EXPECT_EQ(HasTIFFLZW(), lzw);
    io.GetIOParams()->TIFF_COMPRESSION = ioTIFF_LZW;
    std::vector<String> items;
    String shown;
    TestHooks::PushModalStep([&](TCustomForm*) {
      ASSERT_EQ(form->PageControl1->GetActivePage(), tiff()->TabSheetTIFF1);
      TStrings* list = tiff()->ComboBox2->GetItems();
      for (Integer i = 0; i < list->GetCount(); ++i) items.push_back(list->Get(i));
      shown = list->Get(tiff()->ComboBox2->GetItemIndex());
      form->Button1->Click();
    });
    EXPECT_TRUE(io.DoPreviews(PreviewPage(ppAUTO)));
    EXPECT_EQ(std::count(items.begin(), items.end(), "LZW"), lzw ? 1 : 0);
    EXPECT_EQ(shown, lzw ? "LZW" : "PACKBITS");
    EXPECT_EQ(io.GetIOParams()->TIFF_COMPRESSION, lzw ? ioTIFF_LZW : ioTIFF_PACKBITS);
  }
  DefTIFF_LZWCOMPFUNC = saved;
}

namespace {

std::set<uint32_t> ColoursOf(TLKBitmap& B) {
  std::set<uint32_t> seen;
  for (Integer y = 0; y < B.GetHeight(); ++y)
    for (Integer x = 0; x < B.GetWidth(); ++x) {
      const TRGB c = B.GetPixels(x, y);
      seen.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
  return seen;
}

bool SamePixels(TLKBitmap& A, TLKBitmap& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight()) return false;
  for (Integer y = 0; y < A.GetHeight(); ++y)
    for (Integer x = 0; x < A.GetWidth(); ++x)
      if (!(A.GetPixels(x, y) == B.GetPixels(x, y))) return false;
  return true;
}

}  // namespace

// The first preview shows what the file will hold: lossy formats are saved
// and read back, the others have the save's colour reduction imitated on a
// copy of the source (grey, a palette of the chosen size, or the source
// unchanged); the result view takes the source view's zoom, which fits the
// picture.
TEST_F(FormatOptions, TheResultShowsWhatTheFileWillHold) {
  enum TKind { kGrey, kPalette, kKeep, kRoundTrip };
  struct TRow {
    const char* Name;
    Integer FileType;
    TIOTIFFPhotometInterpret Photometric;
    Integer Bps, Spp, Quality;
    TKind Kind;
    Integer Colours;  // palette entries of the result
  };
  const TRow rows[] = {
      {"TIFF grey", lkftTIFF, ioTIFF_BLACKISZERO, 8, 1, 80, kGrey, 0},
      {"TIFF black and white", lkftTIFF, ioTIFF_BLACKISZERO, 1, 1, 80, kPalette, 2},
      {"TIFF 16-colour palette", lkftTIFF, ioTIFF_RGBPALETTE, 4, 1, 80, kPalette, 16},
      {"TIFF RGB", lkftTIFF, ioTIFF_RGB, 8, 3, 80, kKeep, 0},
      {"TIFF CMYK", lkftTIFF, ioTIFF_CMYK, 8, 4, 80, kKeep, 0},
      {"PNG 256 colours", lkftPNG, ioTIFF_RGB, 8, 1, 80, kPalette, 256},
      {"JPEG", lkftJPEG, ioTIFF_RGB, 8, 3, 5, kRoundTrip, 0},
  };
  io.SetSimplifiedParamsDialogs(false);
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    TIOParamsVals& p = *io.GetIOParams();
    p.FILETYPE = r.FileType;
    p.TIFF_PHOTOMETINTEPRET = r.Photometric;
    p.BITSPERSAMPLE = r.Bps;
    p.SAMPLESPERPIXEL = r.Spp;
    p.JPEG_QUALITY = r.Quality;
    bool looked = false;
    TestHooks::PushModalStep([&](TCustomForm*) {
      looked = true;
      TLKBitmap& src = *form->Lumerak1->GetLKBitmap();
      TLKBitmap& res = *form->Lumerak2->GetLKBitmap();
      const TIOParamsVals& rp = *form->Lumerak2->GetLumerakIO()->GetIOParams();
      ASSERT_EQ(res.GetWidth(), 96);
      ASSERT_EQ(res.GetHeight(), 64);
      EXPECT_GT(SizeOf(form->CompressedSizeLabel(form->PageControl1->GetActivePage())), 0);
      const std::set<uint32_t> colours = ColoursOf(res);
      switch (r.Kind) {
        case kGrey:
          for (uint32_t c : colours) ASSERT_TRUE((c >> 16) == (c & 255) && ((c >> 8) & 255) == (c & 255)) << c;
          EXPECT_GT(colours.size(), 16u);
          EXPECT_EQ(rp.COLORMAPCOUNT, 0);
          break;
        case kPalette:
          EXPECT_EQ(rp.COLORMAPCOUNT, r.Colours);
          EXPECT_EQ(Integer(rp.ColorMap.size()), r.Colours);
          EXPECT_LE(colours.size(), size_t(r.Colours));
          EXPECT_GT(colours.size(), size_t(r.Colours / 8));
          break;
        case kKeep:
          EXPECT_TRUE(SamePixels(res, src));
          EXPECT_EQ(rp.COLORMAPCOUNT, 0);
          break;
        case kRoundTrip:
          EXPECT_FALSE(SamePixels(res, src));
          EXPECT_GT(colours.size(), 256u);
          break;
      }
      EXPECT_DOUBLE_EQ(form->Lumerak1->GetZoom(), form->Lumerak1->GetFitValue());
      EXPECT_NE(form->Lumerak1->GetZoom(), 100);
      EXPECT_DOUBLE_EQ(form->Lumerak2->GetZoom(), form->Lumerak1->GetZoom());
      EXPECT_EQ(form->Lumerak2->GetPaintLock(), 0) << "the result view paints again";
      form->Button2->Click();
    });
    io.DoPreviews(PreviewPage(ppAUTO));
    EXPECT_TRUE(looked);
  }
}

// Activation shows the tabs of the page set in the form's variant only,
// takes the Lock Preview default, and runs once: activating again (a child
// dialog closed over the form) keeps what was edited.
TEST_F(FormatOptions, ActivationShowsThePageSetOnceInTheFormsVariant) {
  io.GetIOParams()->FILETYPE = lkftTIFF;
  io.SetIOPreviewParams(PreviewsOption(ioppDefaultLockPreview));
  for (bool simplified : {true, false}) {
    SCOPED_TRACE(simplified);
    io.SetSimplifiedParamsDialogs(simplified);
    bool looked = false;
    TestHooks::PushModalStep([&](TCustomForm*) {
      looked = true;
      TTabSheet* shown = simplified ? tiff()->TabSheetTIFF2 : tiff()->TabSheetTIFF1;
      EXPECT_EQ(form->PageControl1->GetActivePage(), shown);
      for (Integer i = 0; i < form->PageControl1->GetPageCount(); ++i) {
        TTabSheet* page = form->PageControl1->GetPage(i);
        EXPECT_EQ(page->GetTabVisible(), page == shown) << i;
      }
      EXPECT_TRUE(form->chkLockPreview->GetChecked());
      EXPECT_FALSE(form->Button3->GetEnabled());
      form->chkLockPreview->SetChecked(false);
      form->FormActivate();
      EXPECT_FALSE(form->chkLockPreview->GetChecked());
      form->Button2->Click();
    });
    io.DoPreviews(PreviewPage(ppTIFF));
    EXPECT_TRUE(looked);
  }
}

// The measured save takes the PNG page's values: no compression shows a
// larger size than the strongest.
TEST_F(FormatOptions, ThePngSizeFollowsTheCompression) {
  io.SetSimplifiedParamsDialogs(false);
  io.GetIOParams()->FILETYPE = lkftPNG;
  io.GetIOParams()->BITSPERSAMPLE = 8;
  io.GetIOParams()->SAMPLESPERPIXEL = 3;
  Integer sizes[2] = {};
  for (Integer level : {0, 9}) {
    io.GetIOParams()->PNG_COMPRESSION = level;
    TestHooks::PushModalStep([&](TCustomForm*) {
      sizes[level != 0] = SizeOf(form->CompressedSizeLabel(png()->TabSheetPNG1));
      form->Button2->Click();
    });
    io.DoPreviews(PreviewPage(ppAUTO));
  }
  EXPECT_GT(sizes[1], 0);
  EXPECT_GT(sizes[0], sizes[1] + 1000);
}

// The BMP page's colours reduce the result preview to as many colours as
// the choice holds, up to 256; a true-colour choice keeps it as it is.
TEST_F(FormatOptions, BmpColoursReduceTheResultUpTo256) {
  io.SetSimplifiedParamsDialogs(false);
  io.GetIOParams()->FILETYPE = lkftBMP;
  const struct {
    Integer Item;    // in the colours list
    size_t Most;     // colours the result may hold at most
    bool Reduced;    // else it keeps the picture's own colours
  } rows[] = {{0, 2, true}, {1, 16, true}, {2, 256, true}, {3, 0, false}};
  std::set<uint32_t> own;
  TLKBitmap* picture = io.GetLKBitmap();
  for (Integer y = 0; y < picture->GetHeight(); ++y)
    for (Integer x = 0; x < picture->GetWidth(); ++x) {
      const TRGB p = picture->GetPixels(x, y);
      own.insert(p.r << 16 | p.g << 8 | p.b);
    }
  ASSERT_GT(own.size(), 256u);
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* page = form->Page<TLKBmpOptionsPage>();
    ASSERT_EQ(form->PageControl1->GetActivePage(), page->TabSheet);
    form->chkLockPreview->SetChecked(true);
    for (const auto& r : rows) {
      SCOPED_TRACE(r.Item);
      page->ColorsList->SetItemIndex(r.Item);
      page->ColorsList->OnChange(page->ColorsList);
      std::set<uint32_t> seen;
      TLKBitmap* result = form->Lumerak2->GetLKBitmap();
      ASSERT_EQ(result->GetWidth(), picture->GetWidth());
      for (Integer y = 0; y < result->GetHeight(); ++y)
        for (Integer x = 0; x < result->GetWidth(); ++x) {
          const TRGB p = result->GetPixels(x, y);
          seen.insert(p.r << 16 | p.g << 8 | p.b);
        }
      if (r.Reduced)
        EXPECT_LE(seen.size(), r.Most);
      else
        EXPECT_EQ(seen, own);
    }
    form->Button2->Click();
  });
  io.DoPreviews(PreviewPage(ppAUTO));
}
