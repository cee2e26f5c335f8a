#include "dialogs/lkopensavedlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "codecs/gif/giflzw.h"
#include "common/file_kit.h"
#include "core/lkbitmap.h"
#include "core/lkscreen.h"
#include "dialogs/lkiopreviewslogic.h"
#include "dialogs/lkopensavelogic.h"
#include "io/lkfiledialogrun.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "io/lkmio.h"
#include "views/lumerakmview.h"
#include "views/lumerakview.h"
#include "platform/comctrls.h"
#include "platform/forms.h"
#include "platform/testhooks.h"
#include "tests/dialogs/dialog_kit.h"

namespace {

namespace fs = std::filesystem;

class OpenSaveDialog : public dialogkit::InstalledDialogs {};

/// A 24-bit picture with distinct pixels.
void FillOpenSavePicture(TLKBitmap& B, Integer W, Integer H) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < W * 3; ++x) row[x] = Byte(x * 7 + y * 13);
  }
}

/// Dlg set to save the picture of Io in Folder, offering Name under filter
/// entry Index.
void SetUpSave(TSaveLumerakDialog& Dlg, TLumerakIO& Io, const fs::path& Folder, const String& Name, Integer Index) {
  Dlg.SetAttachedLumerakIO(&Io);
  Dlg.SetInitialDir(Folder.string());
  Dlg.FileName = Name;
  Dlg.FilterIndex = Index;
}

}  // namespace

TEST(OpenSaveLogic, SaveFilterListsWritableFormatsInRegistrationOrder) {
  const String filter = LKBuildDialogFilter(true, "", msEnglish);
  const std::vector<TLKFilterEntry> entries = LKSplitFilter(filter);
  ASSERT_GE(entries.size(), 4u);
  // No combined entry and no all-files entry; TIFF, GIF, JPEG first.
  EXPECT_EQ(entries[0].Patterns.substr(0, 13), "*.tif;*.tiff;");
  EXPECT_EQ(entries[1].Patterns, "*.gif");
  EXPECT_EQ(entries[2].Patterns.substr(0, 6), "*.jpg;");
  EXPECT_EQ(filter.find("*.*"), String::npos);
  // Every registry entry is listed exactly when it can be written now,
  // with the extension a save offers for it first.
  for (Integer i = 0; i < lkgFileFormats->Count(); ++i) {
    const auto* info = static_cast<const TLKFileFormatInfo*>(lkgFileFormats->Items(i));
    const TLKFormatRow* row = LKFormatRowOf(info->FormatType);
    const String offered = row != nullptr && *row->DialogSaveExtension != '\0'
                               ? String(row->DialogSaveExtension)
                               : info->ExtensionList.substr(0, info->ExtensionList.find(';'));
    const String first = "*." + LowerCase(offered);
    bool listed = false;
    for (const TLKFilterEntry& e : entries) listed |= e.Patterns.rfind(first, 0) == 0;
    EXPECT_EQ(listed, LKFormatHasWriter(*info)) << info->FormatName;
  }
  // Video has no writer: it is not offered, as no save of it could work.
  EXPECT_EQ(filter.find("*.avi"), String::npos);

  const std::vector<TLKFilterEntry> open = LKSplitFilter(LKBuildDialogFilter(false, "Mine|*.mine", msEnglish));
  EXPECT_EQ(open[0].Description.substr(0, 19), "Common Graphic File");
  EXPECT_NE(open[0].Patterns.find("*.jpg"), String::npos);
  EXPECT_NE(open[0].Patterns.find(";*.mine"), String::npos);
  EXPECT_EQ(open[1].Patterns, "*.*");
  EXPECT_EQ(open.back().Patterns, "*.mine");
  // Each video row offers its own entry, with the extensions it lists, and
  // the combined entry takes them in.
  for (const TLKFormatRow& r : LKFormatRows()) {
    if (LKPicturesOf(r) != lkpFrames) continue;
    const String first = "*." + LowerCase(String(r.Extensions).substr(0, String(r.Extensions).find(';')));
    bool listed = false;
    for (const TLKFilterEntry& e : open) listed |= e.Description.rfind(r.Name, 0) == 0 && e.Patterns.rfind(first, 0) == 0;
    EXPECT_TRUE(listed) << r.Name;
    EXPECT_NE(open[0].Patterns.find(first), String::npos) << r.Name;
  }
}

TEST(OpenSaveLogic, EveryEntryKeepsItsWholeNameAndItsPatternsStandApart) {
  // The combined entry of an open dialog: every pattern of the registry,
  // the videos and the caller's entries ("None" has no pattern), each
  // "*." and an extension, joined by one semicolon.
  const std::vector<TLKFilterEntry> open =
      LKSplitFilter(LKBuildDialogFilter(false, "Mine|*.mine|None||Yours|*.yours;*.ours", msEnglish));
  const String& all = open[0].Patterns;
  for (size_t at = 0, end; at <= all.size(); at = end + 1) {
    end = std::min(all.find(';', at), all.size());
    const String piece = all.substr(at, end - at);
    EXPECT_TRUE(piece.size() > 2 && piece.rfind("*.", 0) == 0 && piece.find('*', 1) == String::npos)
        << "\"" << piece << "\" in " << all;
  }
  const String tail = ";*.mine;*.yours;*.ours";
  ASSERT_GT(all.size(), tail.size());
  EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
  // A save dialog: each writable registry entry is its whole name with its
  // patterns, the offered extension first and the others in the row's order.
  const std::vector<TLKFilterEntry> save = LKSplitFilter(LKBuildDialogFilter(true, "", msEnglish));
  size_t k = 0;
  for (Integer i = 0; i < lkgFileFormats->Count(); ++i) {
    const auto* info = static_cast<const TLKFileFormatInfo*>(lkgFileFormats->Items(i));
    if (!LKFormatHasWriter(*info)) continue;
    std::vector<String> exts;
    for (size_t at = 0, end; at < info->ExtensionList.size(); at = end + 1) {
      end = std::min(info->ExtensionList.find(';', at), info->ExtensionList.size());
      exts.push_back(LowerCase(Trim(info->ExtensionList.substr(at, end - at))));
    }
    const TLKFormatRow* row = LKFormatRowOf(info->FormatType);
    const String offered = row != nullptr && *row->DialogSaveExtension != '\0' ? LowerCase(row->DialogSaveExtension) : exts[0];
    String patterns = "*." + offered;
    for (const String& e : exts)
      if (e != offered) patterns += ";*." + e;
    ASSERT_LT(k, save.size()) << info->FormatName;
    EXPECT_EQ(save[k].Description, info->FormatName + " (" + patterns + ")");
    EXPECT_EQ(save[k].Patterns, patterns) << info->FormatName;
    ++k;
  }
}

TEST(OpenSaveLogic, PagesOfFormatsWithoutWriterAreHidden) {
  struct TRow {
    TPreviewParam Page;
    Integer Type;
  };
  const TRow rows[] = {{ppJPEG, lkftJPEG}, {ppTIFF, lkftTIFF}, {ppBMP, lkftBMP}, {ppPCX, lkftPCX},
                       {ppPNG, lkftPNG},   {ppTGA, lkftTGA},   {ppJ2000, lkftJ2K}};
  for (const TRow& r : rows) {
    const TLKFormatRow* row = LKFormatRowOf(r.Type);
    const bool writes = row != nullptr && row->Write != nullptr;
    EXPECT_EQ(LKAvailableOptionPages(PreviewPage(r.Page)) != 0, writes) << r.Type;
  }
  // ppALL and ppAUTO always stay.
  EXPECT_EQ(LKAvailableOptionPages(PreviewPage(ppALL) | PreviewPage(ppAUTO)),
            PreviewPage(ppALL) | PreviewPage(ppAUTO));
}

TEST(OpenSaveLogic, ExtensionRules) {
  struct TRow {
    const char* Name;
    const char* Ext;
    const char* Expected;
  };
  const TRow rows[] = {
      {"photo.crw", ".png", "photo.png"},
      {"my.photo", ".png", "my.png"},
      {"photo", ".jpg", "photo.jpg"},
      // Only the last extension of the file name is replaced.
      {"IMG.2024.05.crw", ".png", "IMG.2024.05.png"},
      // Dots in folder names and a leading dot are not extensions.
      {"../a.b/x", ".png", "../a.b/x.png"},
      {"/tmp/.hidden", ".png", "/tmp/.hidden.png"},
      {"/tmp/a.crw", ".png", "/tmp/a.png"},
  };
  for (const TRow& r : rows) EXPECT_EQ(LKReplaceFileNameExt(r.Name, r.Ext), r.Expected) << r.Name;

  EXPECT_EQ(LKFirstPatternExt("*.jpg;*.jpeg"), ".jpg");
  EXPECT_EQ(LKLastPatternExt("*.jpg;*.jpeg"), ".jpeg");
  // A name without extension and no default: the options of the filter's
  // last pattern.
  TPreviewParams pages;
  Integer type = -1;
  LKAdvancedType("photo", "", "*.tif;*.png", pages, type);
  EXPECT_EQ(type, lkftPNG);
  LKAdvancedType("photo", "", "*.*", pages, type);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(LKFirstPatternExt("*.*"), "");
  EXPECT_TRUE(LKPatternsHaveExt("*.jpg; *.JPEG", ".jpeg"));
  EXPECT_FALSE(LKPatternsHaveExt("*.jpg;*.jpeg", ".jp"));
  EXPECT_FALSE(LKPatternsHaveExt("*.jpg", ""));
  const String filter = "A (*.tif)|*.tif|B (*.png)|*.png|C (*.jpg)|*.jpg";
  EXPECT_EQ(LKFileName2FilterIndex(filter, "/x/Photo.PNG"), 2);
  EXPECT_EQ(LKFileName2FilterIndex(filter, "photo.jpg"), 3);
  EXPECT_EQ(LKFileName2FilterIndex(filter, "photo"), 1);
  // The entry is the one where the extension first shows, also when that
  // is in a pattern list; an extension the filter lacks gives the first.
  const struct {
    const char* Filter;
    const char* Name;
    Integer Index;
  } indices[] = {{"All (*.png;*.tif)|*.png;*.tif|Tiff|*.tif|Png|*.png", "a.png", 1},
                 {"Tiff|*.tif|Png|*.png", "a.png", 2},
                 {"Tiff|*.tif|Png|*.png", "a.xyz", 1}};
  for (const auto& r : indices) EXPECT_EQ(LKFileName2FilterIndex(r.Filter, r.Name), r.Index) << r.Filter << " " << r.Name;
  // Pattern lists that name no extension give none, from either end.
  const struct {
    const char* Patterns;
    const char* First;
    const char* Last;
  } patterns[] = {{"", "", ""}, {"*", "", ""}, {"*.*", "", ""}, {"*.", "", ""}, {"*.tif;*.tiff", ".tif", ".tiff"}};
  for (const auto& r : patterns) {
    EXPECT_EQ(LKFirstPatternExt(r.Patterns), r.First) << r.Patterns;
    EXPECT_EQ(LKLastPatternExt(r.Patterns), r.Last) << r.Patterns;
  }
  // An empty filter has no entries; a last description without patterns
  // gets an empty list.
  EXPECT_TRUE(LKSplitFilter("").empty());
  const std::vector<TLKFilterEntry> split = LKSplitFilter("A|*.a|B");
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[1].Description, "B");
  EXPECT_EQ(split[1].Patterns, "");
}

TEST(OpenSaveLogic, InformationLabels) {
  TIOParamsVals p;
  p.FILETYPE = lkftPNG;
  p.WIDTH = 640;
  p.HEIGHT = 480;
  p.DPIX = p.DPIY = 72;
  p.SAMPLESPERPIXEL = 3;
  p.BITSPERSAMPLE = 8;
  TLKDialogInfoTexts t = LKDialogInfoTexts(p, 2047, 1, msEnglish);
  EXPECT_EQ(t.Pic1, "640 x 480 pixel");
  EXPECT_EQ(t.Pic2, "16777216 Colors (24 bit)");
  EXPECT_EQ(t.Pic3, "72 x 72 dpi");
  EXPECT_EQ(t.Info2, "File: 1 KB   Mem: 900 KB");
  p.SAMPLESPERPIXEL = p.BITSPERSAMPLE = 1;
  t = LKDialogInfoTexts(p, 1023, 3, msEnglish);
  EXPECT_EQ(t.Pic1, "640 x 480 pixel , 3 frames");
  EXPECT_EQ(LKDialogInfoTexts(p, 1023, 2, msEnglish).Pic1, "640 x 480 pixel , 2 frames");
  EXPECT_EQ(t.Pic2, "2 Colors (1 bit)");
  EXPECT_EQ(t.Info2, "File: 1023 byte   Mem: 37 KB");
  // 64-bit pixels and pictures whose memory size passes 32 bits.
  p.SAMPLESPERPIXEL = 4;
  p.BITSPERSAMPLE = 16;
  p.WIDTH = p.HEIGHT = 100000;
  t = LKDialogInfoTexts(p, 0, 1, msEnglish);
  EXPECT_EQ(t.Pic2, "2^48 Colors (64 bit)");
  EXPECT_EQ(t.Info2, "File: 0 byte   Mem: 78125000 KB");
  // The picture's own bytes a pixel, in rows padded to whole 32-bit words:
  // widths whose rows need padding.
  struct TMemRow {
    Integer Samples, Bits, Width, Height;
    const char* Mem;
  };
  const TMemRow memRows[] = {
      {1, 1, 33, 1000, "Mem: 7 KB"},    // 8 bytes a row, not 5
      {3, 8, 3, 1000, "Mem: 11 KB"},    // 12 bytes a row, not 9
      {1, 8, 5, 1000, "Mem: 7 KB"},     // grey, a byte a pixel: 8 bytes a row, not 5 nor 15
      {1, 16, 3000, 1000, "Mem: 5859 KB"},  // 16-bit grey: 6000 bytes a row, not 9000
      {4, 8, 3, 1000, "Mem: 11 KB"},    // with alpha: 12 bytes a row
      {1, 1, 1, 100, "Mem: 400 byte"},  // 4 bytes a row, not 1
      {0, 8, 32, 1000, "Mem: 93 KB"},   // samples unknown: counted as 24 bits, 96 bytes a row
  };
  for (const TMemRow& r : memRows) {
    p.SAMPLESPERPIXEL = r.Samples;
    p.BITSPERSAMPLE = r.Bits;
    p.WIDTH = r.Width;
    p.HEIGHT = r.Height;
    const String info = LKDialogInfoTexts(p, 0, 1, msEnglish).Info2;
    EXPECT_NE(info.find(r.Mem), String::npos) << r.Width << " x " << r.Height << ": " << info;
  }
  EXPECT_EQ(LKColorCountText(3, 16), "2^48");
  EXPECT_EQ(LKColorCountText(4, 8), "16777216");
  // A reduced JPEG load names the size the file holds.
  TIOParamsVals j;
  j.FILETYPE = lkftJPEG;
  j.WIDTH = 100;
  j.HEIGHT = 75;
  j.JPEG_ORIGINALWIDTH = 800;
  j.JPEG_ORIGINALHEIGHT = 600;
  EXPECT_EQ(LKDialogInfoTexts(j, 0, 1, msEnglish).Pic1, "800 x 600 pixel");
}

TEST_F(OpenSaveDialog, SaveAsTypedNameGetsTheFilterExtensionAndSaves) {
  filekit::TempDir dir("dlgsave");
  TLumerakIO io;
  FillOpenSavePicture(*io.GetLKBitmap(), 40, 30);
  TSaveLumerakDialog dlg;
  SetUpSave(dlg, io, dir.path, "", 3);
  String advancedCaption;
  bool advancedEnabled = false;
  TestHooks::PushModalStep([&](TCustomForm*) {
    ASSERT_NE(dlg.Chooser, nullptr);
    EXPECT_EQ(dlg.Chooser->GetFilterIndex(), 3);
    EXPECT_EQ(dlg.Chooser->GetDirectory(), dir.path.string());
    dlg.Chooser->SetFileNameText("photo");
    dlg.EnableDisableAdvanced();
    advancedCaption = dlg.AdvancedButton->GetCaption();
    advancedEnabled = dlg.AdvancedButton->GetEnabled();
    dlg.Chooser->Accept();
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.FileName, (dir.path / "photo.jpg").string());
  EXPECT_EQ(dlg.FilterIndex, 3);
  EXPECT_EQ(advancedCaption, "Advanced...");
  EXPECT_TRUE(advancedEnabled);
  // The I/O component saves where the user said.
  io.GetIOParams()->JPEG_QUALITY = 90;
  io.SaveToFile(dlg.FileName);
  EXPECT_FALSE(io.GetAborted());
  TLumerakIO back;
  back.LoadFromFile(dlg.FileName);
  EXPECT_FALSE(back.GetAborted());
  EXPECT_EQ(back.GetLKBitmap()->GetWidth(), 40);
}

// Saving by keyboard alone: the dialog opens with the keyboard in the name
// box and its text selected, typing replaces the name and Enter saves under
// it. After the format-options dialog closes, by OK or by Esc, the keyboard
// is back in the name box (not on the Advanced button that opened it): what
// is typed goes there, Enter saves it and Esc cancels the save dialog. Esc
// with the keyboard on the dialog's own button cancels too.
TEST_F(OpenSaveDialog, TheKeyboardTypesTheNameAndEnterSavesIt) {
  struct Row {
    const char* what;
    TModalResult options;  // how the options dialog closes (mrNone: not opened)
    int key;               // the key that ends the save dialog
    bool onButton;         // pressed with the keyboard on Advanced
  } rows[] = {
      {"options OK, Enter", mrOk, Qt::Key_Return, false},
      {"options cancelled, Enter", mrCancel, Qt::Key_Return, false},
      {"options OK, Esc", mrOk, Qt::Key_Escape, false},
      {"options cancelled, Esc", mrCancel, Qt::Key_Escape, false},
      {"Esc on the button", mrNone, Qt::Key_Escape, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    filekit::TempDir dir("dlgsave");
    TLumerakIO io;
    FillOpenSavePicture(*io.GetLKBitmap(), 8, 8);
    TSaveLumerakDialog dlg;
    SetUpSave(dlg, io, dir.path, "photo.crw", 3);
    dlg.ExOptions = TLKSaveDlgOpt{sdShowPreview, sdShowAdvanced};
    const auto type = [](const QString& Text) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr) << "no control has the keyboard";
      for (const QChar c : Text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
      }
    };
    TestHooks::PushModalStep([&](TCustomForm*) {
      QApplication::processEvents();
      QLineEdit* edit = dlg.Chooser->GetNameEdit();
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(QApplication::focusWidget(), edit);
      EXPECT_EQ(edit->selectedText(), "photo.jpg");
      // The user reaches Advanced (the keyboard is on it) and presses it.
      dlg.AdvancedButton->SetFocus();
      QApplication::processEvents();
      ASSERT_EQ(QApplication::focusWidget(), dlg.AdvancedButton->GetFocusWidget());
      if (r.options != mrNone) {
        dlg.AdvancedButton->Click();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), edit) << "the keyboard stayed on Advanced";
        EXPECT_EQ(edit->selectedText(), edit->text());
        type("harbour");
      }
      QKeyEvent key(QEvent::KeyPress, r.key, Qt::NoModifier);
      QApplication::sendEvent(QApplication::focusWidget(), &key);
    });
    // The options dialog, closed as the row says.
    if (r.options != mrNone) TestHooks::PushModalStep([&](TCustomForm* Form) { Form->SetModalResult(r.options); });
    // A save dialog still open after its key closes as cancelled, and the
    // next step tells.
    bool stillOpen = false;
    TestHooks::PushModalStep([&](TCustomForm*) { stillOpen = true; });
    const bool saved = dlg.Execute();
    EXPECT_FALSE(stillOpen) << "the key did not end the dialog";
    TestHooks::Reset();
    if (r.key == Qt::Key_Return) {
      EXPECT_TRUE(saved);
      EXPECT_EQ(dlg.FileName, (dir.path / "harbour.jpg").string());
    } else {
      EXPECT_FALSE(saved);
    }
  }
}

// A picture saved as PDF through the dialog is compressed: a photograph
// with the JPEG coding (the fax codings the record holds by default cannot
// code colour and would leave it raw), a bilevel page with its own coding.
TEST_F(OpenSaveDialog, APdfSavedThroughTheDialogIsCompressed) {
  filekit::TempDir dir("dlgpdf");
  struct Row {
    const char* name;
    TLKPixelFormat format;
    TIOPDFCompression before, after;
  } rows[] = {
      {"photo.pdf", lk24RGB, ioPDF_G4FAX, ioPDF_JPEG},
      {"photo2.pdf", lk24RGB, ioPDF_RLE, ioPDF_JPEG},
      {"kept.pdf", lk24RGB, ioPDF_LZW, ioPDF_LZW},
      {"raw.pdf", lk24RGB, ioPDF_UNCOMPRESSED, ioPDF_UNCOMPRESSED},
      {"page.pdf", lk1g, ioPDF_G4FAX, ioPDF_G4FAX},
      {"photo.tif", lk24RGB, ioPDF_G4FAX, ioPDF_G4FAX},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TLumerakIO io;
    FillOpenSavePicture(*io.GetLKBitmap(), 600, 400);
    if (r.format != lk24RGB) io.GetLKBitmap()->SetPixelFormat(r.format);
    io.GetIOParams()->PDF_COMPRESSION = r.before;
    TSaveLumerakDialog dlg;
    dlg.SetAttachedLumerakIO(&io);
    dlg.SetInitialDir(dir.path.string());
    dlg.FileName = "";
    TestHooks::PushModalStep([&](TCustomForm*) {
      dlg.Chooser->SetFileNameText(r.name);
      dlg.Chooser->Accept();
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(io.GetIOParams()->PDF_COMPRESSION, r.after);
  }
  // The photograph's file is a fraction of its raw size.
  TLumerakIO io;
  FillOpenSavePicture(*io.GetLKBitmap(), 600, 400);
  io.GetIOParams()->PDF_COMPRESSION = ioPDF_G4FAX;
  const String pdf = (dir.path / "small.pdf").string();
  LKChoosePDFCompression(pdf, false, *io.GetIOParams());
  io.SaveToFile(pdf);
  ASSERT_FALSE(io.GetAborted());
  EXPECT_LT(fs::file_size(pdf), 600u * 400 * 3 / 4);
}

// The camera file offered under the JPEG entry's extension: the dialog
// answers the name it shows, not the camera file the offered name picked
// out in the list (which would be refused, or replaced after a prompt).
TEST_F(OpenSaveDialog, SaveAnswersTheShownNameNotTheFileSelectedBeforeIt) {
  filekit::TempDir dir("dlgsave");
  filekit::SaveFile((dir.path / "photo.crw").string(), filekit::Bytes(64, 7));
  TLumerakIO io;
  FillOpenSavePicture(*io.GetLKBitmap(), 8, 8);
  TSaveLumerakDialog dlg;
  dlg.SetAttachedLumerakIO(&io);
  dlg.FileName = (dir.path / "photo.crw").string();
  dlg.FilterIndex = 3;
  String shown;
  QStringList selected;
  TestHooks::PushModalStep([&](TCustomForm*) {
    shown = dlg.Chooser->GetFileNameText();
    selected = dlg.Chooser->GetDialog()->selectedFiles();
    // Accepting a wrong answer would stop at the dialog's overwrite prompt.
    if (selected == QStringList{QString::fromStdString((dir.path / "photo.jpg").string())})
      dlg.Chooser->Accept();
    else
      dlg.Chooser->Reject();
  });
  EXPECT_TRUE(dlg.Execute()) << selected.join(", ").toStdString();
  EXPECT_EQ(shown, "photo.jpg");
  EXPECT_EQ(dlg.FileName, (dir.path / "photo.jpg").string());
}

TEST_F(OpenSaveDialog, TypeChangeRewritesTheNameAndAdvancedFollowsTheName) {
  filekit::TempDir dir("dlgsave");
  TLumerakIO io;
  FillOpenSavePicture(*io.GetLKBitmap(), 8, 8);
  TSaveLumerakDialog dlg;
  dlg.SetAttachedLumerakIO(&io);
  dlg.SetInitialDir(dir.path.string());
  dlg.FileName = "photo.crw";
  dlg.FilterIndex = 3;
  TestHooks::SetManualTimers(true);
  std::vector<String> names;
  std::vector<bool> advanced;
  TestHooks::PushModalStep([&](TCustomForm*) {
    // The camera file's name is offered with the JPEG entry's extension.
    names.push_back(dlg.Chooser->GetFileNameText());
    QFileDialog* q = dlg.Chooser->GetDialog();
    const QStringList filters = q->nameFilters();
    const Integer png = Integer(filters.indexOf(QRegularExpression("^Portable Network Graphics.*"))) + 1;
    ASSERT_GT(png, 0);
    // The user picks the PNG entry.
    auto* combo = q->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(png - 1);
    emit combo->activated(png - 1);
    emit combo->textActivated(combo->currentText());
    names.push_back(dlg.Chooser->GetFileNameText());
    dlg.Chooser->SetFileNameText("my.photo");
    dlg.SetFileNameExt();
    names.push_back(dlg.Chooser->GetFileNameText());
    // Advanced follows a typed extension within one tick of the watch.
    advanced.push_back(dlg.AdvancedButton->GetEnabled());
    dlg.Chooser->SetFileNameText("x.ico");
    TestHooks::AdvanceTimers(100);
    advanced.push_back(dlg.AdvancedButton->GetEnabled());
    EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftICO);
    dlg.Chooser->SetFileNameText("x.bmp");
    TestHooks::AdvanceTimers(100);
    advanced.push_back(dlg.AdvancedButton->GetEnabled());
    // The portable types offer the extension such files carry.
    const Integer pnm = Integer(filters.indexOf(QRegularExpression("^Portable Pixmap.*"))) + 1;
    ASSERT_GT(pnm, 0);
    combo->setCurrentIndex(pnm - 1);
    emit combo->activated(pnm - 1);
    emit combo->textActivated(combo->currentText());
    names.push_back(dlg.Chooser->GetFileNameText());
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(names, (std::vector<String>{"photo.jpg", "photo.png", "my.png", "x.ppm"}));
  EXPECT_EQ(advanced, (std::vector<bool>{true, false, true}));
}

TEST_F(OpenSaveDialog, CancelRestoresTheParameters) {
  TLumerakIO io;
  FillOpenSavePicture(*io.GetLKBitmap(), 8, 8);
  io.GetIOParams()->JPEG_QUALITY = 75;
  io.GetIOParams()->PNG_COMPRESSION = 4;
  TSaveLumerakDialog dlg;
  dlg.SetAttachedLumerakIO(&io);
  TestHooks::PushModalStep([&](TCustomForm*) {
    // What the format-options dialog writes while the save dialog shows.
    io.GetIOParams()->JPEG_QUALITY = 20;
    io.GetIOParams()->PNG_COMPRESSION = 9;
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(io.GetIOParams()->JPEG_QUALITY, 75);
  EXPECT_EQ(io.GetIOParams()->PNG_COMPRESSION, 4);
}

TEST_F(OpenSaveDialog, SavingAThumbnailViewEditsTheFirstPicturesParametersForAll) {
  TLumerakMView view;
  TLumerakMIO* mio = view.GetLumerakMIO();
  Integer optionRuns = 0;
  mio->OnDoPreviews = [&](TObject*, bool& Handled) {
    ++optionRuns;
    Handled = true;
  };
  // Taken as the view or as its component: the same records.
  for (TObject* attached : {static_cast<TObject*>(&view), static_cast<TObject*>(mio)}) {
    TSaveLumerakDialog dlg;
    dlg.SetAttachedLumerakIO(attached);
    EXPECT_EQ(dlg.GetAttachedLumerakIO(), attached);
    // Without pictures there is nothing to save: the dialog does not show.
    if (view.GetImageCount() == 0) {
      EXPECT_FALSE(dlg.Execute());
      view.AppendImage2(8, 8, lk24RGB);
      view.AppendImage2(8, 8, lk24RGB);
    }
    mio->GetParams(0)->JPEG_QUALITY = 75;
    TestHooks::PushModalStep([&](TCustomForm*) {
      dlg.Chooser->SetFileNameText("pages.tif");
      dlg.DoAdvanced();  // the options of every page at once
      mio->GetParams(0)->JPEG_QUALITY = 20;
      dlg.Chooser->Reject();
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(mio->GetParams(0)->JPEG_QUALITY, 75);
  }
  EXPECT_EQ(optionRuns, 2);
}

TEST_F(OpenSaveDialog, PreviewShowsGoodFilesAndClearsDamagedOnes) {
  filekit::TempDir dir("dlgsave");
  TLumerakIO io;
  FillOpenSavePicture(*io.GetLKBitmap(), 64, 48);
  io.SaveToFile((dir.path / "good.png").string());
  ASSERT_FALSE(io.GetAborted());
  // A PNG signature followed by garbage, and a JPEG cut after its header.
  filekit::Bytes bad = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0xFF, 0xFF};
  filekit::SaveFile((dir.path / "bad.png").string(), bad);
  filekit::SaveFile((dir.path / "cut.jpg").string(), {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'});
  TOpenLumerakDialog dlg;
  dlg.SetInitialDir(dir.path.string());
  std::vector<String> seen;
  TestHooks::PushModalStep([&](TCustomForm*) {
    for (const char* name : {"good.png", "bad.png", "cut.jpg", "missing.png", "good.png"}) {
      // A click in the list reports the file before the name field shows it.
      dlg.Chooser->SetFileNameText("");
      emit dlg.Chooser->GetDialog()->currentChanged(QString::fromStdString((dir.path / name).string()));
      // A damaged file's labels say only that it cannot be read.
      const bool refused = dlg.InfoLabel1->GetCaption().find("Not readable") != String::npos;
      seen.push_back(dlg.PicLabel1->GetCaption() + "|" + dlg.PicLabel2->GetCaption() + "|" +
                     (refused ? String("Not readable") : dlg.InfoLabel1->GetCaption().substr(0, 8)));
    }
    EXPECT_TRUE(dlg.PreviewButton->GetEnabled());
    dlg.Chooser->SetFileNameText("good.png");
    dlg.Chooser->Accept();
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.FileName, (dir.path / "good.png").string());
  const String good = "64 x 48 pixel|16777216 Colors (24 bit)|Portable";
  EXPECT_EQ(seen, (std::vector<String>{good, "||Not readable", "||Not readable", "||", good}));
}

// A JPEG cut after its EXIF thumbnail: the thumbnail reads whole, the
// picture does not. The pane says the file cannot be read and that what it
// shows is the thumbnail, and does not offer Preview (which would show the
// thumbnail as the picture); the whole file previews as before. The line
// too long for the dialog ends in "…", the whole of it in its hint.
TEST_F(OpenSaveDialog, ACutJpegCarryingAThumbnailIsSaidToBeCut) {
  filekit::TempDir dir("dlgcut");
  TLumerakIO io;
  FillOpenSavePicture(*io.GetLKBitmap(), 640, 480);
  // As the program's saves carry one.
  io.GetIOParams()->EXIF_HASEXIF = true;
  io.GetIOParams()->UpdateEXIFThumbnail();
  const std::string whole = (dir.path / "whole.jpg").string(), cut = (dir.path / "cut.jpg").string();
  io.SaveToFile(whole);
  ASSERT_FALSE(io.GetAborted());
  filekit::Bytes bytes = filekit::LoadFile(whole);
  {
    TLumerakIO check;
    check.GetIOParams()->SetJPEG_GetExifThumbnail(true);
    check.LoadFromFile(whole);
    ASSERT_FALSE(check.GetAborted());
    ASSERT_TRUE(check.GetIOParams()->EXIF_ThumbnailImage && !check.GetIOParams()->EXIF_ThumbnailImage->IsEmpty())
        << "the saved JPEG carries no thumbnail";
  }
  bytes.resize(bytes.size() * 2 / 3);
  filekit::SaveFile(cut, bytes);
  TOpenLumerakDialog dlg;
  dlg.SetInitialDir(dir.path.string());
  struct Seen {
    String Info, Shown, Hint;
    bool Preview = false, Picture = false;
  };
  std::vector<Seen> seen;
  Integer lineWidth = 0, shownWidth = 0;
  TestHooks::PushModalStep([&](TCustomForm*) {
    for (const std::string& name : {whole, cut}) {
      dlg.Chooser->SetFileNameText("");
      emit dlg.Chooser->GetDialog()->currentChanged(QString::fromStdString(name));
      const QLabel* line = dlg.InfoLabel1->GetPeer()->findChild<QLabel*>();
      ASSERT_NE(line, nullptr);
      seen.push_back({dlg.InfoLabel1->GetCaption(), line->text().toStdString(), dlg.InfoLabel1->GetHint(),
                      dlg.PreviewButton->GetEnabled(), !dlg.LumerakView->GetIsEmpty()});
      lineWidth = dlg.InfoLabel1->GetWidth();
      shownWidth = line->fontMetrics().horizontalAdvance(line->text());
    }
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Info.find("Not readable"), String::npos) << seen[0].Info;
  EXPECT_TRUE(seen[0].Preview);
  EXPECT_TRUE(seen[0].Picture);
  EXPECT_NE(seen[1].Info.find("Not readable: JPEG: the data ends before the last row"), String::npos) << seen[1].Info;
  EXPECT_NE(seen[1].Info.find("thumbnail"), String::npos) << seen[1].Info;
  EXPECT_FALSE(seen[1].Preview) << "Preview would show the thumbnail as the picture";
  EXPECT_TRUE(seen[1].Picture) << "the thumbnail is still shown";
  // Longer than the line: cut with a sign, whole in the hint.
  EXPECT_EQ(seen[1].Hint, seen[1].Info);
  EXPECT_NE(seen[1].Shown, seen[1].Info);
  EXPECT_EQ(seen[1].Shown.substr(seen[1].Shown.size() - 3), "\u2026") << seen[1].Shown;
  EXPECT_LE(shownWidth, lineWidth);
}

// The pane names a TIFF's compression as the file has it, for a single
// picture and for a strip of pages.
TEST_F(OpenSaveDialog, ATiffIsLabelledWithItsOwnCompression) {
  filekit::TempDir dir("dlgtiff");
  struct Case {
    const char* Name;
    TIOTIFFCompression Compression;
    TLKPixelFormat Format;
    Integer Pages;
    const char* Label;
  } cases[] = {
      {"g4.tif", ioTIFF_G4FAX, lk1g, 1, "Group 4 Fax"},   {"lzw.tif", ioTIFF_LZW, lk24RGB, 1, "LZW"},
      {"g4two.tif", ioTIFF_G4FAX, lk1g, 2, "Group 4 Fax"}, {"lzwtwo.tif", ioTIFF_LZW, lk24RGB, 2, "LZW"},
  };
  for (const Case& c : cases) {
    TLumerakIO io;
    io.GetLKBitmap()->Allocate(96, 64, c.Format);
    io.GetLKBitmap()->Fill(0);
    io.GetIOParams()->TIFF_COMPRESSION = c.Compression;
    io.GetIOParams()->BITSPERSAMPLE = c.Format == lk1g ? 1 : 8;
    io.GetIOParams()->SAMPLESPERPIXEL = c.Format == lk1g ? 1 : 3;
    const std::string path = (dir.path / c.Name).string();
    io.SaveToFileTIFF(path);
    ASSERT_FALSE(io.GetAborted()) << c.Name;
    for (Integer page = 1; page < c.Pages; ++page) {
      io.GetIOParams()->TIFF_IMAGEINDEX = page;
      io.InsertToFileTIFF(path);
      ASSERT_FALSE(io.GetAborted()) << c.Name;
    }
  }
  TOpenLumerakDialog dlg;
  dlg.SetInitialDir(dir.path.string());
  std::vector<String> labels;
  TestHooks::PushModalStep([&](TCustomForm*) {
    for (const Case& c : cases) {
      dlg.Chooser->SetFileNameText("");
      emit dlg.Chooser->GetDialog()->currentChanged(QString::fromStdString((dir.path / c.Name).string()));
      labels.push_back(dlg.InfoLabel1->GetCaption());
    }
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  ASSERT_EQ(labels.size(), std::size(cases));
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_NE(labels[i].find(cases[i].Label), String::npos) << cases[i].Name << ": " << labels[i];
    EXPECT_EQ(labels[i].find("Uncompressed"), String::npos) << cases[i].Name << ": " << labels[i];
  }
}

TEST_F(OpenSaveDialog, FolderWithoutWritePermissionKeepsTheDialogOpen) {
  // The super-user writes anywhere except in pseudo file systems.
  filekit::TempDir dir("dlgsave");
  fs::path folder = dir.path / "locked";
  fs::create_directories(folder);
  filekit::SaveFile((folder / "old.png").string(), {1, 2, 3});
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() == 0) folder = "/proc";
  TLumerakIO io;
  FillOpenSavePicture(*io.GetLKBitmap(), 8, 8);
  std::vector<String> boxes;
  TestHooks::SetMessageBoxSink([&](const String& Text, const String&, Integer) {
    boxes.push_back(Text);
    return IDOK;
  });
  TSaveLumerakDialog dlg;
  dlg.SetAttachedLumerakIO(&io);
  dlg.SetInitialDir(folder.string());
  bool stillOpen = false;
  TestHooks::PushModalStep([&](TCustomForm* Form) {
    dlg.Chooser->SetFileNameText(::geteuid() == 0 ? "new.png" : "old.png");
    dlg.Chooser->Accept();
    stillOpen = Form->GetModalResult() == mrNone;
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(::geteuid() == 0 ? "new.png" : "old.png"), String::npos);
  // A save there fails and leaves the old file as it was.
  bool failed = false;
  try {
    io.SaveToFile((folder / (::geteuid() == 0 ? "new.png" : "old.png")).string());
    failed = io.GetAborted();
  } catch (const std::exception&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
  fs::permissions(dir.path / "locked", fs::perms::owner_all);
  EXPECT_EQ(filekit::LoadFile((dir.path / "locked" / "old.png").string()), (filekit::Bytes{1, 2, 3}));
}

TEST_F(OpenSaveDialog, ListingWithNamedPipesAndHiddenFiles) {
  // Naming file types by their content read the pipe and waited for a
  // writer that never came: the dialog froze.
  filekit::TempDir dir("dlgsave");
  ASSERT_EQ(::mkfifo((dir.path / "pipe.png").c_str(), 0600), 0);
  filekit::SaveFile((dir.path / "a.png").string(), {1});
  filekit::SaveFile((dir.path / ".hidden.png").string(), {1});
  for (bool hidden : {false, true}) {
    TOpenLumerakDialog dlg;
    dlg.SetInitialDir(dir.path.string());
    if (hidden) dlg.Options.Include(ofForceShowHidden);
    Integer listed = -1;
    TestHooks::PushModalStep([&](TCustomForm*) {
      auto* model = dlg.Chooser->GetDialog()->findChild<QFileSystemModel*>();
      ASSERT_NE(model, nullptr);
      QElapsedTimer clock;
      clock.start();
      const QModelIndex root = model->index(QString::fromStdString(dir.path.string()));
      // The pipe is not listed (special files are not), the hidden file
      // only with the option.
      const int want = hidden ? 2 : 1;
      while (model->rowCount(root) < want && clock.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
      for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
      listed = model->rowCount(root);
      // A typed path in another folder is taken as typed.
      dlg.Chooser->SetFileNameText((dir.path / "a.png").string());
      dlg.Chooser->Accept();
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(listed, hidden ? 2 : 1);
    EXPECT_EQ(dlg.FileName, (dir.path / "a.png").string());
  }
}

// The save dialog lists the files of the chosen type (and folders) only:
// the camera file whose name it offers is not among them, nor are files of
// other types; choosing another type lists that type's files.
TEST_F(OpenSaveDialog, SaveListsOnlyFilesOfTheChosenType) {
  filekit::TempDir dir("dlglist");
  for (const char* name : {"photo.nef", "old.jpg", "OLD2.JPEG", "b.png", "c.tif"})
    filekit::SaveFile((dir.path / name).string(), {1});
  fs::create_directory(dir.path / "sub");
  TLumerakIO io;
  FillOpenSavePicture(*io.GetLKBitmap(), 8, 8);
  TSaveLumerakDialog dlg;
  SetUpSave(dlg, io, dir.path, (dir.path / "photo.nef").string(), 3);
  std::vector<std::set<std::string>> seen;
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto* model = dlg.Chooser->GetDialog()->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const auto shown = [&] {
      const QModelIndex root = model->index(QString::fromStdString(dir.path.string()));
      QElapsedTimer clock;
      clock.start();
      while (model->rowCount(root) < 2 && clock.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 20);
      for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
      std::set<std::string> names;
      for (int i = 0; i < model->rowCount(root); ++i) {
        const QModelIndex row = model->index(i, 0, root);
        // A row shown greyed out is listed all the same.
        names.insert(model->fileName(row).toStdString() + ((model->flags(row) & Qt::ItemIsEnabled) ? "" : " (greyed)"));
      }
      return names;
    };
    seen.push_back(shown());
    // The user picks PNG in the list of types.
    QComboBox* types = dlg.Chooser->GetDialog()->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    const int png = types->findText("(*.png)", Qt::MatchEndsWith);
    ASSERT_GE(png, 0);
    types->setCurrentIndex(png);
    Q_EMIT types->activated(png);
    seen.push_back(shown());
  });
  EXPECT_FALSE(dlg.Execute());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::set<std::string>{"OLD2.JPEG", "old.jpg", "sub"}));
  EXPECT_EQ(seen[1], (std::set<std::string>{"b.png", "sub"}));
}

TEST_F(OpenSaveDialog, MultiPageFilesPreviewAsAStripOfFramesThatPlays) {
  filekit::TempDir dir("dlgstrip");
  LKInstallDefaultLZW();
  // A TIFF of three pages of different widths, and a plain PNG.
  const String tif = (dir.path / "pages.tif").string();
  for (Integer i = 0; i < 3; ++i) {
    TLumerakIO io;
    FillOpenSavePicture(*io.GetLKBitmap(), 30 + i * 10, 20);
    io.GetIOParams()->TIFF_IMAGEINDEX = i;
    if (i == 0)
      io.SaveToFile(tif);
    else
      io.InsertToFileTIFF(tif);
  }
  TLumerakIO png;
  FillOpenSavePicture(*png.GetLKBitmap(), 64, 48);
  png.SaveToFile((dir.path / "one.png").string());
  // An icon of two sizes, and a video of two frames.
  TLumerakIO ico;
  FillOpenSavePicture(*ico.GetLKBitmap(), 32, 32);
  ico.GetIOParams()->ICO_PageSizes[0] = TSize{16, 16};
  ico.GetIOParams()->ICO_PageSizes[1] = TSize{32, 32};
  ico.GetIOParams()->ICO_PageBitCounts[0] = ico.GetIOParams()->ICO_PageBitCounts[1] = 24;
  ico.SaveToFile((dir.path / "two.ico").string());
  {
    TLumerakMView frames;
    for (Integer i = 0; i < 2; ++i) {
      TLKBitmap b(40, 30, lk24RGB);
      b.Fill(0x202020 * (i + 1));
      frames.SetLKBitmap(frames.AppendImage(), &b);
    }
    frames.GetLumerakMIO()->SaveToFileAVI((dir.path / "clip.avi").string(), "DIB ");
    ASSERT_FALSE(frames.GetLumerakMIO()->GetAborted());
  }
  TOpenLumerakDialog dlg;
  dlg.SetInitialDir(dir.path.string());
  TestHooks::PushModalStep([&](TCustomForm*) {
    auto show = [&](const char* name) {
      dlg.Chooser->SetFileNameText("");
      emit dlg.Chooser->GetDialog()->currentChanged(QString::fromStdString((dir.path / name).string()));
    };
    // Both previews take the dialogs' preview background and show
    // transparency.
    EXPECT_EQ(dlg.LumerakView->GetBackgroundStyle(), lkgPreviewImageBackgroundStyle);
    EXPECT_TRUE(dlg.LumerakView->GetEnableAlphaChannel());
    EXPECT_TRUE(dlg.LumerakMView->EnableAlphaChannel);
    EXPECT_EQ(dlg.LumerakMView->BackgroundStyle, lkgPreviewImageBackgroundStyle);
    // The strip's read of its first frame moves the dialog's bar, shown over
    // the strip while it reads and hidden afterwards.
    std::vector<std::pair<bool, Integer>> bar;
    const TLKProgressEvent toBar = dlg.LumerakMView->OnIOProgress;
    ASSERT_TRUE(toBar);
    dlg.LumerakMView->OnIOProgress = [&](TObject* Sender, Integer Per) {
      toBar(Sender, Per);
      bar.emplace_back(dlg.ProgressBar->GetVisible(), dlg.ProgressBar->GetPosition());
    };
    dlg.ProgressBar->SetPosition(77);
    show("pages.tif");
    ASSERT_FALSE(bar.empty());
    for (const auto& [shown, position] : bar) EXPECT_TRUE(shown);
    EXPECT_EQ(bar.back().second, 100);
    EXPECT_FALSE(dlg.ProgressBar->GetVisible());
    dlg.LumerakMView->OnIOProgress = toBar;  // the recorder ends with this step
    EXPECT_TRUE(dlg.LumerakMView->GetVisible());
    EXPECT_FALSE(dlg.LumerakView->GetVisible());
    EXPECT_EQ(dlg.LumerakMView->GetImageCount(), 3);
    EXPECT_EQ(dlg.LumerakMView->GetSelectedImage(), 0);
    // The strip scrolls sideways when its frames do not fit.
    EXPECT_GT(dlg.LumerakMView->GetMaximumViewX(), 0);
    EXPECT_TRUE(dlg.LumerakMView->GetScrollBarState(SB_HORZ).Shown);
    EXPECT_EQ(dlg.PicLabel1->GetCaption(), "30 x 20 pixel , 3 frames");
    EXPECT_TRUE(dlg.PlayButton->GetEnabled());
    // Choosing a frame shows its parameters.
    dlg.LumerakMView->ObtainImageNow(2);
    dlg.OnMViewSelect(2);
    EXPECT_EQ(dlg.ChosenFrameIndex, 2);
    EXPECT_EQ(dlg.PicLabel1->GetCaption(), "50 x 20 pixel , 3 frames");
    // Play while the button is down (its glyph then says stop); the
    // preview button waits.
    auto glyph = [&] {
      // Its shape: the colour follows the palette the button has by then.
      return qobject_cast<QAbstractButton*>(dlg.PlayButton->GetWidget())
          ->icon()
          .pixmap(16, 16)
          .toImage()
          .convertToFormat(QImage::Format_Alpha8);
    };
    const QImage playGlyph = glyph();
    ASSERT_FALSE(playGlyph.isNull());
    dlg.PlayButton->Click();
    EXPECT_NE(glyph(), playGlyph);
    EXPECT_TRUE(dlg.LumerakMView->GetPlaying());
    EXPECT_FALSE(dlg.PreviewButton->GetEnabled());
    // Each frame fills the strip: the view's size less its edges, with no
    // scroll bar left.
    EXPECT_EQ(dlg.LumerakMView->GetThumbWidth(), dlg.LumerakMView->GetWidth() - 2 * gEdgeX);
    EXPECT_EQ(dlg.LumerakMView->GetThumbHeight(), dlg.LumerakMView->GetHeight() - 2 * gEdgeY);
    EXPECT_FALSE(dlg.LumerakMView->GetScrollBarState(SB_HORZ).Shown);
    dlg.PlayButton->Click();
    EXPECT_FALSE(dlg.LumerakMView->GetPlaying());
    EXPECT_EQ(glyph(), playGlyph);
    EXPECT_TRUE(dlg.PreviewButton->GetEnabled());
    // A one-frame file goes back to the single picture.
    show("one.png");
    EXPECT_FALSE(dlg.LumerakMView->GetVisible());
    EXPECT_TRUE(dlg.LumerakView->GetVisible());
    EXPECT_FALSE(dlg.PlayButton->GetEnabled());
    EXPECT_EQ(dlg.PicLabel1->GetCaption(), "64 x 48 pixel");
    // Icons of several sizes preview as one picture, their count of
    // sizes in the label; a video as a strip.
    show("two.ico");
    EXPECT_FALSE(dlg.LumerakMView->GetVisible());
    EXPECT_TRUE(dlg.LumerakView->GetVisible());
    EXPECT_NE(dlg.PicLabel1->GetCaption().find(" , 2 frames"), String::npos) << dlg.PicLabel1->GetCaption();
    show("clip.avi");
    EXPECT_TRUE(dlg.LumerakMView->GetVisible());
    EXPECT_EQ(dlg.LumerakMView->GetImageCount(), 2);
    EXPECT_TRUE(dlg.PlayButton->GetEnabled());
    // Unchecking "Preview" takes the strip away too: stopped, emptied,
    // white and hidden, the blank picture view in its place; checking it
    // again builds the strip anew.
    show("pages.tif");
    dlg.PlayButton->Click();
    ASSERT_TRUE(dlg.LumerakMView->GetPlaying());
    dlg.PreviewCheck->SetChecked(false);
    EXPECT_FALSE(dlg.LumerakMView->GetVisible());
    EXPECT_FALSE(dlg.LumerakMView->GetPlaying());
    EXPECT_EQ(dlg.LumerakMView->GetImageCount(), 0);
    EXPECT_EQ(dlg.LumerakMView->GetBackground(), clWhite);
    EXPECT_TRUE(dlg.LumerakView->GetVisible());
    EXPECT_TRUE(dlg.LumerakView->GetIsEmpty());
    EXPECT_FALSE(dlg.PlayButton->GetEnabled());
    EXPECT_EQ(dlg.PicLabel1->GetCaption(), "");
    dlg.PreviewCheck->SetChecked(true);
    EXPECT_TRUE(dlg.LumerakMView->GetVisible());
    EXPECT_EQ(dlg.LumerakMView->GetImageCount(), 3);
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  TRect r;
  dlg.GetStaticRect(r);
  EXPECT_EQ(r.Right - r.Left, 0);
}

namespace {

int gStripDecodes = 0;

void CountingStripDecode(TStream* S, Integer Height, Integer Width, bool Interlaced, Byte* Output) {
  ++gStripDecodes;
  GIFLZWDecompress(S, Height, Width, Interlaced, Output);
}

}  // namespace

// The strip plays a long animation at the file's own pace: each step shows
// the next frame after its own delay, decoding that frame alone (the
// screen the frames before it left is kept), so a click is answered at
// once. Composing every frame from the first decoded as many frames as the
// frame's number.
TEST_F(OpenSaveDialog, TheStripPlaysALongAnimationAFrameAtATime) {
  filekit::TempDir dir("dlgplay");
  LKInstallDefaultLZW();
  const String gif = (dir.path / "long.gif").string();
  constexpr Integer kFrames = 200;
  {
    TLumerakMView frames;
    for (Integer i = 0; i < kFrames; ++i) {
      TLKBitmap b(16, 16, lk24RGB);
      FillOpenSavePicture(b, 16, 16);
      static_cast<TRGB*>(b.GetScanLine(i % 16))[i / 16 % 16] = TRGB{255, 0, Byte(i)};
      const Integer idx = frames.AppendImage();
      frames.SetLKBitmap(idx, &b);
      frames.SetImageDelayTime(idx, i % 2 ? 50 : 80);
    }
    frames.GetLumerakMIO()->SaveToFile(gif);
    ASSERT_FALSE(frames.GetLumerakMIO()->GetAborted());
  }
  TOpenLumerakDialog dlg;
  dlg.SetInitialDir(dir.path.string());
  TestHooks::SetManualTimers(true);
  const TGIFLZWDecompFunc saved = DefGIF_LZWDECOMPFUNC;
  DefGIF_LZWDECOMPFUNC = CountingStripDecode;
  TestHooks::PushModalStep([&](TCustomForm*) {
    dlg.Chooser->SetFileNameText("");
    emit dlg.Chooser->GetDialog()->currentChanged(QString::fromStdString(gif));
    ASSERT_TRUE(dlg.LumerakMView->GetVisible());
    ASSERT_EQ(dlg.LumerakMView->GetImageCount(), kFrames);
    gStripDecodes = 0;
    dlg.PlayButton->Click();
    ASSERT_TRUE(dlg.LumerakMView->GetPlaying());
    constexpr Integer kPlayed = 120;
    for (Integer i = 1; i < kPlayed; ++i) {
      // The frame shown is painted (and read) before the next is due.
      QApplication::processEvents();
      TestHooks::AdvanceTimers(dlg.LumerakMView->GetPlayInterval());
      ASSERT_EQ(dlg.LumerakMView->GetVisibleFrame(), i + 1) << i;
    }
    QApplication::processEvents();
    EXPECT_GE(gStripDecodes, kPlayed - 1);
    EXPECT_LE(gStripDecodes, kPlayed + 8);
    // Each frame played shows for its own delay.
    for (Integer i = 0; i + 1 < kPlayed; ++i) EXPECT_EQ(dlg.LumerakMView->GetImageDelayTime(i), i % 2 ? 50 : 80) << i;
    dlg.PlayButton->Click();
    EXPECT_FALSE(dlg.LumerakMView->GetPlaying());
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  DefGIF_LZWDECOMPFUNC = saved;
}

// The open dialog's chooser completes a typed name with the default
// extension: DefaultExt, else the chosen type's first one, following the
// type as it changes; after the run ofExtensionDifferent says whether the
// chosen name has another.
TEST_F(OpenSaveDialog, ShowingFillsTheZoomListOnceAndTheShortDialogHidesTheFacts) {
  const std::vector<String> zooms = {"Fit", "25%", "50%", "75%", "100%", "125%", "150%", "175%", "200%", "300%", "400%"};
  for (bool extended : {true, false}) {
    TOpenLumerakDialog dlg;
    dlg.ExtendedDialog = extended;
    for (int run = 0; run < 2; ++run) {
      std::vector<String> items;
      std::vector<bool> shown;
      Integer index = -1;
      TColor background = clBlack;
      bool centred = false;
      std::vector<String> events;
      dlg.OnShow = [&](TObject*) { events.push_back("show"); };
      dlg.OnClose = [&](TObject*) { events.push_back("close"); };
      TestHooks::PushModalStep([&](TCustomForm*) {
        events.push_back("running");
        for (Integer i = 0; i < dlg.ZoomCombo->GetItems()->Count(); ++i) items.push_back(dlg.ZoomCombo->GetItems()->Strings(i));
        index = dlg.ZoomCombo->GetItemIndex();
        shown = {dlg.PicLabel1->GetVisible(), dlg.PicLabel2->GetVisible(), dlg.PicLabel3->GetVisible(),
                 dlg.ZoomCombo->GetVisible(), dlg.InfoPanel->GetVisible()};
        background = dlg.LumerakView->GetBackground();
        centred = dlg.LumerakView->GetCenter();
        dlg.Chooser->Reject();
      });
      EXPECT_FALSE(dlg.Execute());
      EXPECT_EQ(items, zooms) << extended << " run " << run;
      EXPECT_EQ(index, 0);
      EXPECT_EQ(shown, std::vector<bool>(5, extended)) << extended;
      EXPECT_EQ(background, clWhite);
      EXPECT_TRUE(centred);
      EXPECT_EQ(events, (std::vector<String>{"show", "running", "close"}));
    }
  }
}

// No type asked for: the suggested name's extension picks it. No folder
// given either: the name's own folder, else the current one.
TEST_F(OpenSaveDialog, TheSuggestedNamePicksTheTypeAndTheFolder) {
  filekit::TempDir dir("dlgsuggest");
  const String here = std::filesystem::current_path().string();
  const struct {
    String Name;
    Integer Type;
    String Folder;
  } rows[] = {
      {"photo.png", 2, here},
      {"photo.JPG", 1, here},
      {(dir.path / "photo.tif").string(), 3, dir.path.string()},
      {"photo", 1, here},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TOpenLumerakDialog dlg;
    dlg.AutoSetFilter = false;
    dlg.Filter = "JPEG|*.jpg;*.jpeg|PNG|*.png|TIFF|*.tif;*.tiff";
    dlg.FilterIndex = 0;
    dlg.FileName = r.Name;
    Integer shownType = -1;
    String shownFolder;
    TestHooks::PushModalStep([&](TCustomForm*) {
      shownType = dlg.Chooser->GetFilterIndex();
      shownFolder = dlg.Chooser->GetDirectory();
      dlg.Chooser->Reject();
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(shownType, r.Type);
    EXPECT_EQ(std::filesystem::path(shownFolder), std::filesystem::path(r.Folder));
  }
}

TEST_F(OpenSaveDialog, ARunTheUserCancelsLeavesNoFilesOfTheRunBefore) {
  filekit::TempDir dir("dlgcancel");
  TLumerakIO io;
  dialogkit::FillPicture(*io.GetLKBitmap(), 20, 10);
  io.SaveToFile((dir.path / "photo.png").string());
  TOpenLumerakDialog dlg;
  dlg.SetInitialDir(dir.path.string());
  TestHooks::PushModalStep([&](TCustomForm*) {
    dlg.Chooser->SetFileNameText("photo.png");
    dlg.Chooser->Accept();
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.GetFiles(), std::vector<String>{(dir.path / "photo.png").string()});
  TestHooks::PushModalStep([&](TCustomForm*) { dlg.Chooser->Reject(); });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(dlg.GetFiles().empty());
}

TEST_F(OpenSaveDialog, OpenCompletesATypedNameWithTheDefaultExtension) {
  filekit::TempDir dir("dlgdefext");
  TLumerakIO io;
  dialogkit::FillPicture(*io.GetLKBitmap(), 20, 10);
  for (const char* name : {"photo.png", "photo.jpg", "photo.tif"}) io.SaveToFile((dir.path / name).string());
  TOpenLumerakDialog probe;
  const std::vector<TLKFilterEntry> entries = LKSplitFilter(probe.BuildStrFilter());
  const auto indexOf = [&](const char* pattern) {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].Patterns.rfind(pattern, 0) == 0) return Integer(i + 1);
    return Integer(0);
  };
  const Integer png = indexOf("*.png"), jpeg = indexOf("*.jpg");
  ASSERT_GT(png, 0);
  ASSERT_GT(jpeg, 0);
  struct Row {
    String DefaultExt;
    Integer Index, SwitchTo;  // SwitchTo: the type the user picks (0: none)
    String Ext, Typed, Chosen;
    bool Different;
  } rows[] = {
      {"", png, 0, "png", "photo", "photo.png", false},
      {"", png, jpeg, "jpg", "photo", "photo.jpg", false},
      {"tif", png, 0, "tif", "photo", "photo.tif", false},
      {"", png, 0, "png", "photo.jpg", "photo.jpg", true},
  };
  for (const Row& r : rows) {
    TOpenLumerakDialog dlg;
    dlg.SetInitialDir(dir.path.string());
    dlg.DefaultExt = r.DefaultExt;
    dlg.FilterIndex = r.Index;
    dlg.Options.Include(ofExtensionDifferent);  // a stale flag the run replaces
    TestHooks::PushModalStep([&](TCustomForm*) {
      if (r.SwitchTo != 0) {
        dlg.Chooser->SetFilterIndex(r.SwitchTo);
        emit dlg.Chooser->GetDialog()->filterSelected(dlg.Chooser->GetDialog()->selectedNameFilter());
      }
      // Without the extension the chooser would refuse the missing file
      // "photo" with a message box of its own: stop here instead.
      EXPECT_EQ(dlg.Chooser->GetDefaultExt(), r.Ext);
      if (dlg.Chooser->GetDefaultExt() != r.Ext) {
        dlg.Chooser->Reject();
        return;
      }
      dlg.Chooser->SetFileNameText(r.Typed);
      dlg.Chooser->Accept();
    });
    ASSERT_TRUE(dlg.Execute()) << r.Typed;
    EXPECT_EQ(dlg.FileName, (dir.path / r.Chosen).string());
    EXPECT_EQ(dlg.Options.Contains(ofExtensionDifferent), r.Different) << r.Typed;
    // The type the user left the dialog at is the one kept.
    EXPECT_EQ(dlg.FilterIndex, r.SwitchTo != 0 ? r.SwitchTo : r.Index) << r.Typed;
  }
}

// The preview's controls: PlayButton only without AlwaysAnimate, the zoom
// filter kept by the preview view, scrolling in the pane's view, and the
// full-size window's view scrolling and zooming over the previews'
// background with transparency shown.
TEST_F(OpenSaveDialog, PreviewControlsAndTheFullSizeWindow) {
  filekit::TempDir dir("dlgpreviewwin");
  TLumerakIO io;
  dialogkit::FillPicture(*io.GetLKBitmap(), 40, 30);
  io.SaveToFile((dir.path / "one.png").string());
  // Larger than the pane and the screen: the pane decodes a JPEG reduced,
  // the window shows every format at the picture's own size.
  dialogkit::FillPicture(*io.GetLKBitmap(), 2000, 1400);
  io.SaveToFile((dir.path / "wide.jpg").string());
  io.SaveToFile((dir.path / "wide.png").string());
  dialogkit::FillPicture(*io.GetLKBitmap(), 300, 200);
  io.SaveToFile((dir.path / "mid.png").string());
  for (const bool animate : {false, true}) {
    TOpenLumerakDialog dlg;
    dlg.SetInitialDir(dir.path.string());
    dlg.SetAlwaysAnimate(animate);
    dlg.SetZoomFilter(rfTriangle);
    EXPECT_EQ(dlg.GetZoomFilter(), rfTriangle);
    TestHooks::PushModalStep([&](TCustomForm*) {
      EXPECT_EQ(dlg.PlayButton->GetVisible(), !animate);
      EXPECT_EQ(dlg.LumerakView->GetZoomFilter(), rfTriangle);
      dlg.SetZoomFilter(rfBSpline);
      EXPECT_EQ(dlg.LumerakView->GetZoomFilter(), rfBSpline);
      EXPECT_EQ(dlg.GetZoomFilter(), rfBSpline);
      EXPECT_EQ(dlg.LumerakView->GetMouseInteract(), TLKMouseInteract{miScroll});
      if (animate) {
        dlg.Chooser->Reject();
        return;
      }
      dlg.Chooser->SetFileNameText("");
      struct TFileRow {
        const char* Name;
        Integer Width, Height;
        Integer WindowWidth;  // the window's width; 0: its client area is the picture's width
        bool PaneReduced;     // the pane holds a reduced decode
        Integer WindowHeight;  // the same for the height
      };
      const TFileRow files[] = {{"one.png", 40, 30, 100, false, 100},
                                {"mid.png", 300, 200, 0, false, 0},
                                {"wide.jpg", 2000, 1400, Screen->GetWidth(), true, Screen->GetHeight()},
                                {"wide.png", 2000, 1400, Screen->GetWidth(), false, Screen->GetHeight()}};
      for (const TFileRow& f : files) {
        SCOPED_TRACE(f.Name);
        emit dlg.Chooser->GetDialog()->currentChanged(QString::fromStdString((dir.path / f.Name).string()));
        ASSERT_TRUE(dlg.PreviewButton->GetEnabled());
        if (f.PaneReduced) ASSERT_LT(dlg.LumerakView->GetLKBitmap()->GetWidth(), f.Width) << "the pane's decode";
        bool seen = false;
        TestHooks::PushModalStep([&](TCustomForm* Form) {
          TLumerakView* view = nullptr;
          for (Integer i = 0; i < Form->GetComponentCount(); ++i)
            if (auto* v = dynamic_cast<TLumerakView*>(Form->GetComponent(i))) view = v;
          ASSERT_NE(view, nullptr);
          seen = true;
          EXPECT_EQ(view->GetMouseInteract(), (TLKMouseInteract{miScroll, miZoom}));
          EXPECT_EQ(view->GetBackgroundStyle(), lkgPreviewImageBackgroundStyle);
          EXPECT_EQ(view->GetBackground(), lkgPreviewImageBackgroundColor);
          EXPECT_TRUE(view->GetEnableAlphaChannel());
          EXPECT_EQ(view->GetScrollBars(), ssBoth);
          EXPECT_EQ(view->GetLKBitmap()->GetWidth(), f.Width);
          EXPECT_EQ(view->GetLKBitmap()->GetHeight(), f.Height);
          if (f.WindowWidth > 0)
            EXPECT_EQ(Form->GetWidth(), f.WindowWidth);
          else
            EXPECT_EQ(Form->GetClientWidth(), f.Width);
          EXPECT_LE(Form->GetWidth(), Screen->GetWidth());
          if (f.WindowHeight > 0)
            EXPECT_EQ(Form->GetHeight(), f.WindowHeight);
          else
            EXPECT_EQ(Form->GetClientHeight(), f.Height);
          EXPECT_LE(Form->GetHeight(), Screen->GetHeight());
          Form->SetModalResult(mrCancel);
        });
        dlg.PreviewButton->Click();
        EXPECT_TRUE(seen);
      }
      dlg.Chooser->Reject();
    });
    EXPECT_FALSE(dlg.Execute());
  }
}

// Page operations lent to a one-picture format: its files count as three
// pages (each read as the file's one picture).
static Integer ThreePages(TStream&) { return 3; }
static void NoLoopMark(TStream&, Word, Integer, Integer) {}

TEST_F(OpenSaveDialog, AnyRowWithPagesPreviewsAsAStripFromItsBrowsingCount) {
  filekit::TempDir dir("dlgrowstrip");
  const String file = (dir.path / "three.png").string();
  TLumerakIO png;
  FillOpenSavePicture(*png.GetLKBitmap(), 40, 30);
  png.SaveToFile(file);
  TLKFormatRow* row = nullptr;
  for (TLKFormatRow& r : LKFormatRows())
    if (r.Type == lkftPNG) row = &r;
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->Pages, nullptr);
  struct TRestore {
    TLKFormatRow* Row;
    ~TRestore() { Row->Pages = nullptr; }
  } restore{row};
  struct TCase {
    Integer BrowseFrom;
    bool Animated;
    bool Strip;
  };
  const TCase cases[] = {{2, false, true}, {4, false, false}, {0, false, false}, {1, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.BrowseFrom);
    TLKPageOps ops{.Count = ThreePages, .BrowseFrom = c.BrowseFrom};
    if (c.Animated) ops.MakeAnimated = NoLoopMark;
    row->Pages = &ops;
    TOpenLumerakDialog dlg;
    dlg.SetInitialDir(dir.path.string());
    dlg.SetAlwaysAnimate(true);
    TestHooks::PushModalStep([&](TCustomForm*) {
      dlg.Chooser->SetFileNameText("");
      emit dlg.Chooser->GetDialog()->currentChanged(QString::fromStdString(file));
      EXPECT_EQ(dlg.LumerakMView->GetVisible(), c.Strip);
      EXPECT_EQ(dlg.LumerakView->GetVisible(), !c.Strip);
      if (c.Strip) {
        EXPECT_EQ(dlg.LumerakMView->GetImageCount(), 3);
        // Formats that animate play at once when asked to.
        EXPECT_EQ(dlg.LumerakMView->GetPlaying(), c.Animated);
      }
      dlg.Chooser->Reject();
    });
    EXPECT_FALSE(dlg.Execute());
  }
}

TEST(OpenSaveLogic, ASaveDialogStartsWithTheWritableFormatsOfTheRows) {
  // The list it keeps when it does not rebuild it on every Execute.
  TSaveLumerakDialog dlg;
  dlg.AutoSetFilter = false;
  const std::vector<TLKFilterEntry> entries = LKSplitFilter(dlg.Filter);
  for (const TLKFormatRow& r : LKFormatRows()) {
    if (!r.Registered || !r.CanWrite || r.Write == nullptr) continue;
    const String first = "*." + LowerCase(String(r.Extensions).substr(0, String(r.Extensions).find(';')));
    bool listed = false;
    for (const TLKFilterEntry& e : entries) listed |= e.Patterns.find(first) != String::npos;
    EXPECT_TRUE(listed) << r.Name;
  }
  EXPECT_EQ(dlg.Filter.find("*.avi"), String::npos);
}

namespace {

// The save dialog with its type-change handler reachable.
class TTypeChangeProbe : public TSaveLumerakDialog {
 public:
  using TSaveLumerakDialog::DoTypeChange;
  using TSaveLumerakDialog::TSaveLumerakDialog;
};

}  // namespace

// ShowIOParams fills and clears the five labels; GetAdvancedType looks the
// options up by the typed name, by the default extension, and by the live
// entry's last pattern; DoTypeChange rewrites the name, follows with
// Advanced and the parameters' type, and fires OnTypeChange.
TEST_F(OpenSaveDialog, ShowIOParamsGetAdvancedTypeAndDoTypeChange) {
  filekit::TempDir dir("dlgtype");
  TLumerakIO io;
  FillOpenSavePicture(*io.GetLKBitmap(), 8, 8);
  TTypeChangeProbe dlg;
  SetUpSave(dlg, io, dir.path, "photo.crw", 3);

  struct Row {
    const char* Name;
    const char* DefaultExt;
    Integer FileType;
  } rows[] = {
      {"x.png", "", lkftPNG},
      {"x", "bmp", lkftBMP},
      // An extension no format has: the live entry's (JPEG).
      {"x.zzz", "", lkftJPEG},
  };
  for (const Row& r : rows) {
    dlg.FileName = r.Name;
    dlg.DefaultExt = r.DefaultExt;
    TPreviewParams pages = 0;
    Integer type = -1;
    dlg.GetAdvancedType(pages, type);
    EXPECT_EQ(type, r.FileType) << r.Name;
    EXPECT_NE(pages, 0) << r.Name;
  }
  // No live entry to fall back on: nothing.
  dlg.FilterIndex = 0;
  TPreviewParams pages = 1;
  Integer type = -1;
  dlg.GetAdvancedType(pages, type);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(type, 0);
  dlg.FilterIndex = 3;
  dlg.FileName = "photo.crw";
  dlg.DefaultExt = "";

  Integer typeChanges = 0;
  dlg.OnTypeChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &dlg);
    ++typeChanges;
  };
  std::vector<String> labels;
  TestHooks::PushModalStep([&](TCustomForm*) {
    TIOParamsVals p;
    p.FILETYPE = lkftPNG;
    p.WIDTH = 64;
    p.HEIGHT = 48;
    p.DPIX = p.DPIY = 96;
    p.SAMPLESPERPIXEL = 3;
    p.BITSPERSAMPLE = 8;
    dlg.ShowIOParams(&p);
    labels = {dlg.PicLabel1->GetCaption(), dlg.PicLabel2->GetCaption(), dlg.PicLabel3->GetCaption(),
              dlg.InfoLabel1->GetCaption()};
    dlg.ShowIOParams(nullptr);
    for (TLabel* l : {dlg.PicLabel1, dlg.PicLabel2, dlg.PicLabel3, dlg.InfoLabel1, dlg.InfoLabel2})
      EXPECT_EQ(l->GetCaption(), "");

    // The PNG entry chosen: the name box, Advanced and the parameters'
    // type follow.
    QFileDialog* q = dlg.Chooser->GetDialog();
    const Integer png = Integer(q->nameFilters().indexOf(QRegularExpression("^Portable Network Graphics.*")));
    ASSERT_GE(png, 0);
    auto* combo = q->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(png);
    emit combo->activated(png);
    emit combo->textActivated(combo->currentText());
    EXPECT_EQ(typeChanges, 1) << "the chooser's type change reaches the handler";
    dlg.Chooser->SetFileNameText("photo.crw");
    typeChanges = 0;
    dlg.AdvancedButton->SetEnabled(false);
    io.GetIOParams()->FILETYPE = 0;
    dlg.DoTypeChange();
    EXPECT_EQ(dlg.Chooser->GetFileNameText(), "photo.png");
    EXPECT_TRUE(dlg.AdvancedButton->GetEnabled());
    EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftPNG);
    EXPECT_EQ(typeChanges, 1);
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0], "64 x 48 pixel");
  EXPECT_EQ(labels[1], "16777216 Colors (24 bit)");
  EXPECT_EQ(labels[2], "96 x 96 dpi");
  EXPECT_FALSE(labels[3].empty());
}

// The save dialog forgets the component it saves for when that component is
// freed first (of every kind it accepts), and the dialog then runs as one
// with nothing attached instead of reaching the freed parameters.
TEST_F(OpenSaveDialog, AFreedAttachedComponentIsForgotten) {
  std::vector<std::pair<const char*, std::function<TComponent*()>>> kinds = {
      {"I/O component", [] { return new TLumerakIO(); }},
      {"multi-picture I/O", [] { return new TLumerakMIO(); }},
      {"view", [] { return new TLumerakView(); }},
      {"thumbnail view", [] { return new TLumerakMView(); }},
  };
  for (auto& [name, make] : kinds) {
    SCOPED_TRACE(name);
    TSaveLumerakDialog dlg;
    TComponent* attached = make();
    dlg.SetAttachedLumerakIO(attached);
    ASSERT_EQ(dlg.GetAttachedLumerakIO(), attached);
    delete attached;
    EXPECT_EQ(dlg.GetAttachedLumerakIO(), nullptr);
  }
  // Another object of no kind it takes, or none, lets the one before go.
  TLumerakIO kept;
  TObject plain;
  for (TObject* other : {&plain, static_cast<TObject*>(nullptr)}) {
    TSaveLumerakDialog dlg;
    dlg.SetAttachedLumerakIO(&kept);
    dlg.SetAttachedLumerakIO(other);
    EXPECT_EQ(dlg.GetAttachedLumerakIO(), nullptr) << (other ? "other object" : "none");
  }
  // A component attached and then replaced no longer reaches the dialog.
  auto dlg = std::make_unique<TSaveLumerakDialog>();
  TLumerakIO first, second;
  dlg->SetAttachedLumerakIO(&first);
  dlg->SetAttachedLumerakIO(&second);
  dlg.reset();  // the components outlive the dialog without telling it
}

// The I/O component's sizing choice and the preview's cropped border with a
// shadow reach the installed dialog, each on its own.
TEST_F(OpenSaveDialog, TheComponentsSizingAndPreviewBorderReachTheDialog) {
  for (const bool sizing : {false, true}) {
    SCOPED_TRACE(sizing ? "sizing" : "fixed");
    bool shown = false;
    TestHooks::PushModalStep([&](TCustomForm* Form) {
      shown = true;
      EXPECT_EQ(Form->GetBorderStyle(), sizing ? bsSizeable : bsDialog);
      TLumerakView* view = nullptr;
      TFileChooser* chooser = nullptr;
      for (Integer i = 0; i < Form->GetComponentCount(); ++i) {
        if (auto* v = dynamic_cast<TLumerakView*>(Form->GetComponent(i))) view = v;
        if (auto* c = dynamic_cast<TFileChooser*>(Form->GetComponent(i))) chooser = c;
      }
      ASSERT_NE(chooser, nullptr);
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->GetBackgroundStyle(), lkbsCropShadow);
      chooser->Reject();
    });
    TLKFileDialogSetup setup;
    setup.EnableSizing = sizing;
    EXPECT_EQ(LKRunFileDialog(nullptr, false, setup, fs::temp_directory_path().string(), "", false, 1, ""), nullptr);
    EXPECT_TRUE(shown);
  }
}
