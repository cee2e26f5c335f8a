// What a user meets in the open and save dialogs with ordinary input: a
// folder typed into the name box survives a change of the file type, a file
// that declares a huge picture in a few bytes is described without being
// decoded, a file that cannot be read says why, and the colour label counts
// the colours of deep pictures with alpha.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QComboBox>
#include <QFileDialog>
#include <QRegularExpression>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/file_kit.h"
#include "common/j2k_builder.h"
#include "common/peak_kit.h"
#include "common/tiff_builder.h"
#include "dialogs/lkopensavedlg.h"
#include "dialogs/lkopensavelogic.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/forms.h"
#include "platform/testhooks.h"
#include "tests/dialogs/dialog_kit.h"

namespace {

namespace tourfs = std::filesystem;

class OpenSaveTour : public dialogkit::InstalledDialogs {};

/// Chooses the type list's entry whose description starts with Name, as the
/// user does with the mouse.
void TourChooseType(TOpenLumerakDialog& Dlg, const char* Name) {
  QFileDialog* q = Dlg.Chooser->GetDialog();
  const int index = int(q->nameFilters().indexOf(QRegularExpression(QString("^") + Name + ".*")));
  ASSERT_GE(index, 0) << Name;
  auto* combo = q->findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(combo, nullptr);
  combo->setCurrentIndex(index);
  emit combo->activated(index);
  emit combo->textActivated(combo->currentText());
}

/// A bilevel TIFF of Side x Side white pixels coded as a fax page: each row
/// is one bit (the same as the row above), so 65,535 rows take 8 KB.
std::vector<uint8_t> TourWhiteFaxTiff(uint32_t Side, uint32_t Pages = 1) {
  std::vector<uint8_t> g4((Side + 24 + 7) / 8, 0);
  for (uint32_t i = 0; i < Side; ++i) g4[i / 8] |= uint8_t(0x80 >> (i % 8));
  // The end of the page: two end-of-line codes (eleven zeros and a one).
  for (uint32_t bit : {Side + 11, Side + 23}) g4[bit / 8] |= uint8_t(0x80 >> (bit % 8));
  tiffkit::Builder b;
  const int strip = b.AddBlob(g4);
  for (uint32_t p = 0; p < Pages; ++p) {
    const int ifd = b.AddIfd();
    b.Long(ifd, 256, {Side});
    b.Long(ifd, 257, {Side});
    b.Short(ifd, 258, {1});
    b.Short(ifd, 259, {4});
    b.Short(ifd, 262, {0});
    b.BlobOffset(ifd, 273, strip);
    b.Short(ifd, 277, {1});
    b.Long(ifd, 278, {Side});
    b.Long(ifd, 279, {uint32_t(g4.size())});
  }
  return b.Build();
}

/// A TIFF of Pages pages that each declare 5,000 x 5,000 RGB pixels (few
/// enough to preview) over 16 bytes, or 4 x 4 grey pixels whose strip lies
/// past the file's end, when Small: the reader refuses them, with its
/// reason. Pages that OnlyRefused leaves out (false) are 4 x 4 grey
/// pixels it reads.
std::vector<uint8_t> TourPagesTiff(const std::vector<bool>& OnlyRefused, bool Small) {
  tiffkit::Builder b;
  const int strip = b.AddBlob(std::vector<uint8_t>(16, 0x80));
  for (const bool refused : OnlyRefused) {
    const bool large = refused && !Small;
    const uint32_t side = large ? 5000 : 4;
    const int ifd = b.AddIfd();
    b.Long(ifd, 256, {side});
    b.Long(ifd, 257, {side});
    if (large)
      b.Short(ifd, 258, {8, 8, 8});
    else
      b.Short(ifd, 258, {8});
    b.Short(ifd, 259, {1});
    b.Short(ifd, 262, {uint16_t(large ? 2 : 1)});
    if (refused && Small)
      b.Long(ifd, 273, {1000000});
    else
      b.BlobOffset(ifd, 273, strip);
    b.Short(ifd, 277, {uint16_t(large ? 3 : 1)});
    b.Long(ifd, 278, {side});
    b.Long(ifd, 279, {16});
  }
  return b.Build();
}

std::vector<uint8_t> TourRefusedTiff(uint32_t Pages) { return TourPagesTiff(std::vector<bool>(Pages, true), false); }

/// Shows Name of Folder in the dialog's preview as a click in the list does.
void TourClick(TOpenLumerakDialog& Dlg, const tourfs::path& Folder, const char* Name) {
  Dlg.Chooser->SetFileNameText("");
  emit Dlg.Chooser->GetDialog()->currentChanged(QString::fromStdString((Folder / Name).string()));
}

String TourLabels(const TOpenLumerakDialog& Dlg) {
  return Dlg.PicLabel1->GetCaption() + "|" + Dlg.PicLabel2->GetCaption() + "|" + Dlg.PicLabel3->GetCaption() +
         "|" + Dlg.InfoLabel1->GetCaption() + "|" + Dlg.InfoLabel2->GetCaption();
}

}  // namespace

TEST(OpenSaveTourLogic, ColourLabelsCountTheColourSamples) {
  struct TRow {
    Integer Samples, Bits;
    const char* Label;
  } rows[] = {
      {1, 1, "2 Colors (1 bit)"},
      {1, 8, "256 Colors (8 bit)"},
      {1, 16, "65536 Colors (16 bit)"},
      {2, 8, "256 Colors (16 bit)"},          // grey and alpha
      {3, 8, "16777216 Colors (24 bit)"},
      {4, 8, "16777216 Colors (32 bit)"},     // RGB and alpha
      {3, 16, "2^48 Colors (48 bit)"},
      {4, 16, "2^48 Colors (64 bit)"},        // was 2^64: the alpha counted as colour
      {3, 32, "2^96 Colors (96 bit)"},
  };
  for (const TRow& r : rows) {
    TIOParamsVals p;
    p.FILETYPE = lkftTIFF;
    p.WIDTH = p.HEIGHT = 10;
    p.SAMPLESPERPIXEL = r.Samples;
    p.BITSPERSAMPLE = r.Bits;
    EXPECT_EQ(LKDialogInfoTexts(p, 0, 1, msEnglish).Pic2, r.Label) << r.Samples << " x " << r.Bits;
  }
}

TEST(OpenSaveTourLogic, ATypeChangeNeverMakesANameOutOfAFolderOrNothing) {
  struct TRow {
    const char* Name;
    bool Folder;
    const char* Expected;
  } rows[] = {
      {"photo.crw", false, "photo.png"},
      {"my.photo", false, "my.png"},
      {"/home/me/pictures/photo", false, "/home/me/pictures/photo.png"},
      {"/home/me/pictures/", false, "/home/me/pictures/"},  // was /home/me/pictures/.png
      {"pictures/", false, "pictures/"},
      {"pictures", true, "pictures"},                        // was pictures.png
      {"/home/me/old.versions", true, "/home/me/old.versions"},
      {".", false, "."},
      {"..", false, ".."},
      {"a/..", false, "a/.."},
      {"", false, ""},
  };
  for (const TRow& r : rows) EXPECT_EQ(LKNameForType(r.Name, ".png", r.Folder), r.Expected) << r.Name;
}

TEST(OpenSaveTourLogic, APreviewCountsThePixelsItsReadDecodes) {
  TIOParamsVals p;
  p.WIDTH = p.HEIGHT = 65535;
  p.FILETYPE = lkftTIFF;
  EXPECT_EQ(LKPreviewDecodedPixels(p), Int64(65535) * 65535);
  EXPECT_GT(LKPreviewDecodedPixels(p), kLKPreviewMaxPixels);
  // A JPEG decodes at an eighth of each side.
  p.FILETYPE = lkftJPEG;
  p.WIDTH = p.JPEG_ORIGINALWIDTH = 16001;
  p.HEIGHT = p.JPEG_ORIGINALHEIGHT = 8000;
  EXPECT_EQ(LKPreviewDecodedPixels(p), Int64(2001) * 1000);
  // A JPEG 2000 picture is halved as often as its fewest levels allow: one
  // of 20,000 x 12,001 with five levels decodes at 625 x 376, one without
  // levels at its own size.
  for (const Integer type : {lkftJP2, lkftJ2K}) {
    p.FILETYPE = type;
    p.WIDTH = 20000;
    p.HEIGHT = 12001;
    p.J2000_Levels = 5;
    EXPECT_EQ(LKPreviewDecodedPixels(p), Int64(625) * 376) << type;
    p.J2000_Levels = 0;
    EXPECT_EQ(LKPreviewDecodedPixels(p), Int64(20000) * 12001) << type;
  }
  // A camera photograph's preview stays within the bound.
  p.FILETYPE = lkftTIFF;
  p.WIDTH = 9504;
  p.HEIGHT = 6336;
  EXPECT_LE(LKPreviewDecodedPixels(p), kLKPreviewMaxPixels);
}

// The user types a folder into the name box and then picks another type:
// the name stays the folder (it used to become ".../sub/.png", which Save
// wrote as a hidden ".png.png" the dialog did not list). Save with a folder,
// "/" or not, opens it; a folder that does not exist is refused with a word.
TEST_F(OpenSaveTour, AFolderInTheNameBoxSurvivesATypeChangeAndSaveOpensIt) {
  filekit::TempDir dir("dlgtour");
  tourfs::create_directories(dir.path / "sub");
  TLumerakIO io;
  dialogkit::FillPicture(*io.GetLKBitmap(), 8, 8);
  std::vector<String> boxes;
  TestHooks::SetMessageBoxSink([&](const String& Text, const String&, Integer) {
    boxes.push_back(Text);
    return IDOK;
  });
  TSaveLumerakDialog dlg;
  dlg.SetAttachedLumerakIO(&io);
  dlg.SetInitialDir(dir.path.string());
  dlg.FileName = "photo.crw";
  dlg.FilterIndex = 3;
  const String sub = (dir.path / "sub").string();
  std::vector<String> names;
  String afterMissing;
  std::vector<String> openedFolder;
  bool openAfterMissing = false;
  TestHooks::PushModalStep([&](TCustomForm* Form) {
    for (const String& typed : {sub + "/", String("sub/"), String("sub"), String("nosuch/")}) {
      dlg.Chooser->SetFileNameText(typed);
      TourChooseType(dlg, "Portable Network Graphics");
      names.push_back(dlg.Chooser->GetFileNameText());
      TourChooseType(dlg, "JPEG");
    }
    // Save with a folder that does not exist: refused, the dialog stays.
    dlg.Chooser->SetFileNameText("nosuch/");
    TourChooseType(dlg, "Portable Network Graphics");
    dlg.Chooser->Accept();
    openAfterMissing = Form->GetModalResult() == mrNone;
    afterMissing = dlg.Chooser->GetFileNameText();
    // Save with the folder, named with and without the "/": it is opened,
    // the dialog stays (without the "/" the chooser had made it "sub.png"
    // and the dialog saved that beside the folder).
    for (const String& typed : {String("sub"), sub + "/"}) {
      dlg.Chooser->SetDirectory(dir.path.string());
      dlg.Chooser->SetFileNameText(typed);
      dlg.Chooser->Accept();
      openedFolder.push_back(Form->GetModalResult() == mrNone ? dlg.Chooser->GetDirectory() : String("closed"));
    }
    dlg.Chooser->SetFileNameText("harbour");
    dlg.Chooser->Accept();
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(names, (std::vector<String>{sub + "/", "sub/", "sub", "nosuch/"}));
  EXPECT_TRUE(openAfterMissing);
  EXPECT_EQ(afterMissing, "nosuch/");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("nosuch"), String::npos);
  EXPECT_EQ(openedFolder, (std::vector<String>{sub, sub}));
  EXPECT_EQ(dlg.FileName, sub + "/harbour.png");
  io.SaveToFile(dlg.FileName);
  ASSERT_FALSE(io.GetAborted());
  // Nothing hidden was made anywhere.
  for (const auto& e : tourfs::recursive_directory_iterator(dir.path))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

// An 8 KB fax page declaring 65,535 x 65,535 pixels: the preview reads its
// header, says the picture is too large to preview and decodes nothing. It
// used to decode the whole page (512 MB, seconds of processor time per
// click) and then reduce it to the pane.
TEST_F(OpenSaveTour, AHugeDeclaredPictureIsDescribedNotDecoded) {
  filekit::TempDir dir("dlgtour");
  filekit::SaveFile((dir.path / "huge.tif").string(), TourWhiteFaxTiff(65535));
  filekit::SaveFile((dir.path / "page.tif").string(), TourWhiteFaxTiff(300));
  ASSERT_LT(tourfs::file_size(dir.path / "huge.tif"), 9000u);
  TOpenLumerakDialog dlg;
  dlg.SetInitialDir(dir.path.string());
  String huge, page;
  double seconds = 0;
  Int64 grown = 0;
  bool previewable = true;
  TestHooks::PushModalStep([&](TCustomForm*) {
    TourClick(dlg, dir.path, "page.tif");
    page = TourLabels(dlg);
    for (int click = 0; click < 3; ++click) {
      const double start = peakkit::ThreadSeconds();
      grown = std::max(grown, peakkit::PeakGrowth([&] { TourClick(dlg, dir.path, "huge.tif"); }));
      seconds = std::max(seconds, peakkit::ThreadSeconds() - start);
      huge = TourLabels(dlg);
      previewable = dlg.PreviewButton->GetEnabled();
      TourClick(dlg, dir.path, "page.tif");
    }
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(page, "300 x 300 pixel|2 Colors (1 bit)|300 x 300 dpi|TIFF Bitmap (TIF) Group 4 Fax|File: 164 byte   Mem: 11 KB");
  EXPECT_EQ(huge,
            "65535 x 65535 pixel|2 Colors (1 bit)|300 x 300 dpi|TIFF Bitmap (TIF) Group 4 Fax - too large to preview|"
            "File: 8 KB   Mem: 524280 KB");
  EXPECT_FALSE(previewable);
  EXPECT_LT(seconds, peakkit::TimeBound(0.3));
  EXPECT_LT(grown, peakkit::MemoryBound(Int64(64) << 20));
}

// A JPEG 2000 picture of more pixels than a preview decodes, whose five
// levels let it decode at a 32nd of each side: the preview reads it so
// instead of calling it too large (8,200 x 8,200 in 25 tiles of empty
// packets, 650 bytes).
TEST_F(OpenSaveTour, AJpeg2000PictureIsPreviewedAtTheSizeItsLevelsAllow) {
  filekit::TempDir dir("dlgtour");
  j2kkit::J2KBoundsShape shape;
  shape.Side = 8200;
  shape.Tile = 2048;
  shape.Packets = 6;  // an empty packet for each of the six resolutions
  filekit::SaveFile((dir.path / "large.j2k").string(), j2kkit::J2KBoundsStream(shape));
  ASSERT_GT(Int64(shape.Side) * shape.Side, kLKPreviewMaxPixels);
  TOpenLumerakDialog dlg;
  dlg.SetInitialDir(dir.path.string());
  String labels;
  double seconds = 0;
  Int64 grown = 0;
  bool previewable = false;
  TestHooks::PushModalStep([&](TCustomForm*) {
    const double start = peakkit::ThreadSeconds();
    grown = peakkit::PeakGrowth([&] { TourClick(dlg, dir.path, "large.j2k"); });
    seconds = peakkit::ThreadSeconds() - start;
    labels = TourLabels(dlg);
    previewable = dlg.PreviewButton->GetEnabled();
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(labels.substr(0, 18), "8200 x 8200 pixel|") << labels;
  EXPECT_EQ(labels.find(LKTooLargeToPreviewText()), String::npos) << labels;
  EXPECT_EQ(labels.find("Not readable"), String::npos) << labels;
  EXPECT_TRUE(previewable);
  EXPECT_LT(seconds, peakkit::TimeBound(1.0));
  EXPECT_LT(grown, peakkit::MemoryBound(Int64(64) << 20));
}

// Files the reader refuses: the labels say so and why, for a picture of
// one page and for a strip of pages (whose cells show a question mark),
// instead of "0 x 0 pixel" or nothing at all.
TEST_F(OpenSaveTour, AFileThePreviewCannotReadSaysWhy) {
  filekit::TempDir dir("dlgtour");
  filekit::SaveFile((dir.path / "one.tif").string(), TourRefusedTiff(1));
  filekit::SaveFile((dir.path / "two.tif").string(), TourRefusedTiff(2));
  filekit::SaveFile((dir.path / "cut.png").string(),
                    {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0xFF, 0xFF});
  // The reasons the reader gives on its own.
  TLumerakIO reader;
  reader.LoadFromFileAuto((dir.path / "one.tif").string());
  ASSERT_TRUE(reader.GetAborted());
  const String why = reader.GetAbortReason();
  ASSERT_FALSE(why.empty());
  TOpenLumerakDialog dlg;
  dlg.SetInitialDir(dir.path.string());
  std::vector<String> seen;
  TestHooks::PushModalStep([&](TCustomForm*) {
    for (const char* name : {"one.tif", "two.tif", "cut.png"}) {
      TourClick(dlg, dir.path, name);
      seen.push_back(TourLabels(dlg));
    }
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "|||TIFF Bitmap (TIF) Uncompressed - Not readable: " + why + "|");
  // The pages of a strip are refused together, by the page source.
  const String strip = "2 frames|||TIFF Bitmap (TIF) Uncompressed - Not readable: TIFF";
  EXPECT_EQ(seen[1].substr(0, strip.size()), strip) << seen[1];
  EXPECT_NE(seen[2].find("Not readable: "), String::npos) << seen[2];
  EXPECT_EQ(seen[2].substr(0, 3), "|||");
}

// The strip's labels follow each frame's own read: a frame not read yet is
// read when it is chosen and described (it used to read "Not readable"), a
// refused frame after the first gives the reader's reason (it used to be
// described by the size it declares), and coming back to a frame says the
// same again.
TEST_F(OpenSaveTour, EachFrameOfTheStripIsDescribedByItsOwnRead) {
  filekit::TempDir dir("dlgtour");
  filekit::SaveFile((dir.path / "mixed.tif").string(), TourPagesTiff({false, false, true, false}, true));
  TOpenLumerakDialog dlg;
  dlg.SetInitialDir(dir.path.string());
  std::vector<String> seen;
  TestHooks::PushModalStep([&](TCustomForm*) {
    TourClick(dlg, dir.path, "mixed.tif");
    seen.push_back(TourLabels(dlg));
    for (const Integer frame : {1, 2, 3, 2, 0}) {
      dlg.LumerakMView->OnImageSelect(dlg.LumerakMView, frame);
      seen.push_back(TourLabels(dlg));
    }
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  ASSERT_EQ(seen.size(), 6u);
  for (const size_t i : {0u, 1u, 3u, 5u}) {
    EXPECT_EQ(seen[i].find("Not readable"), String::npos) << i << ": " << seen[i];
    EXPECT_NE(seen[i].find("4 x 4"), String::npos) << i << ": " << seen[i];
  }
  for (const size_t i : {2u, 4u}) {
    EXPECT_NE(seen[i].find("Not readable: TIFF"), String::npos) << i << ": " << seen[i];
    EXPECT_EQ(seen[i].find(" pixel"), String::npos) << i << ": " << seen[i];
  }
}
