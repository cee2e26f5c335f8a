// The dialogs that take a single-picture I/O component, run as well with a
// thumbnail view's multi-image component holding three pictures with
// options of their own, read on demand from files or held in memory. The
// user does the same in both (chooses PackBits on the TIFF page) and closes
// with OK, with Apply then Cancel, or with Cancel. What the single
// component ends with is what the record edited ends with; the other
// records keep their options or take the edited one's as the road says; the
// options form opens on the same page and previews the same picture; and
// the pages saved afterwards carry the records' options.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "common/file_kit.h"
#include "core/lkbitmap.h"
#include "dialogs/iopages/tiff_page.h"
#include "dialogs/lkiopreviews.h"
#include "dialogs/lkiopreviewslogic.h"
#include "dialogs/lkopensavedlg.h"
#include "io/lkformatrow.h"
#include "io/lkiodialogs.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/comctrls.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"
#include "tests/dialogs/dialog_kit.h"
#include "views/lumerakmview.h"

namespace {

namespace fs = std::filesystem;

// The installed dialogs, with the options form last made kept in sight.
struct MRDialogs : TLKIODialogs {
  TLKIODialogs* Real = nullptr;
  TfIOPreviews* Form = nullptr;
  std::unique_ptr<TLKFileDialog> CreateOpenDialog(TComponent* O) override { return Real->CreateOpenDialog(O); }
  std::unique_ptr<TLKFileDialog> CreateSaveDialog(TComponent* O) override { return Real->CreateSaveDialog(O); }
  std::unique_ptr<TLKPreviewsForm> CreatePreviewsForm(TComponent* O) override {
    std::unique_ptr<TLKPreviewsForm> f = Real->CreatePreviewsForm(O);
    Form = dynamic_cast<TfIOPreviews*>(f.get());
    return f;
  }
};

enum class MROutcome { Ok, ApplyThenCancel, Cancel };

// The options of a record: what it writes its picture with.
String MROptions(const TIOParamsVals* P) {
  TIOParamsVals options;
  options.AssignCompressionInfo(P);
  TMemoryStream s;
  options.SaveToStream(&s);
  return String(static_cast<const char*>(s.GetMemory()), size_t(s.GetSize()));
}

// Picture K's own options (K = 0, 1, 2).
void MRSetOptions(TIOParamsVals& P, Integer K) {
  const Integer quality[] = {75, 90, 50}, png[] = {2, 5, 9};
  const TIOTIFFCompression tiff[] = {ioTIFF_UNCOMPRESSED, ioTIFF_JPEG, ioTIFF_UNCOMPRESSED};
  P.JPEG_QUALITY = quality[K];
  P.PNG_COMPRESSION = png[K];
  P.TIFF_COMPRESSION = tiff[K];
}

bool MRSame(TLKBitmap& A, TLKBitmap& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight() || A.GetPixelFormat() != B.GetPixelFormat())
    return false;
  // The pixels' own bytes: the padding at a row's end holds what the
  // allocation left there.
  const size_t bytes = (size_t(A.GetWidth()) * size_t(A.GetBitCount()) + 7) / 8;
  for (Integer y = 0; y < A.GetHeight(); ++y)
    if (std::memcmp(A.GetScanLine(y), B.GetScanLine(y), bytes) != 0) return false;
  return true;
}

// What one run of a dialog showed.
struct MRSeen {
  String Page;
  TLKBitmap Preview;
  bool Shown = false;
};

class MIORoads : public ::testing::Test {
 protected:
  void SetUp() override {
    LKInstallLumerakDialogs();
    dialogs_.Real = LKGetIODialogs();
    LKSetIODialogs(&dialogs_);
    for (Integer k = 0; k < 3; ++k) {
      dialogkit::FillPicture(pictures_[k], 30 + k, 20 + k);
      files_[k] = (dir_.path / ("p" + std::to_string(k) + ".png")).string();
      TLumerakIO io;
      io.SetAttachedLKBitmap(&pictures_[k]);
      io.SaveToFile(files_[k]);
      ASSERT_FALSE(io.GetAborted());
      io.SetAttachedLKBitmap(nullptr);
      MRSetOptions(original_[k], k);
    }
  }
  void TearDown() override {
    TestHooks::Reset();
    LKSetIODialogs(nullptr);
  }

  // The user on the options form: PackBits, then the outcome's buttons.
  void ScriptForm(MROutcome Outcome, MRSeen& Seen) {
    TestHooks::PushModalStep([this, Outcome, &Seen](TCustomForm*) {
      TfIOPreviews* f = dialogs_.Form;
      ASSERT_NE(f, nullptr);
      Seen.Shown = true;
      if (TTabSheet* page = f->PageControl1->GetActivePage()) Seen.Page = page->GetCaption();
      if (TLKBitmap* shown = f->Lumerak1->GetLKBitmap()) Seen.Preview.Assign(shown);
      TLKTiffOptionsPage* tiff = f->Page<TLKTiffOptionsPage>();
      tiff->ComboBox2->SetItemIndex(LKCompToCombo(ioTIFF_PACKBITS, HasTIFFLZW()));
      tiff->ComboBox2->OnChange(tiff->ComboBox2);
      if (Outcome == MROutcome::Ok) return f->Button1->Click();
      if (Outcome == MROutcome::ApplyThenCancel) f->Button4->Click();
      f->Button2->Click();
    });
  }

  // The save dialog on Attached: a TIFF name, Advanced, the options form
  // as the outcome says, and the save dialog confirmed unless the outcome
  // is a cancel (the options form then closes with OK).
  bool RunSaveDialog(TObject* Attached, MROutcome Outcome, MRSeen& Seen) {
    TSaveLumerakDialog dlg;
    dlg.SetAttachedLumerakIO(Attached);
    dlg.SetInitialDir(dir_.path.string());
    dlg.ExOptions = TLKSaveDlgOpt{sdShowAdvanced};
    TestHooks::PushModalStep([&](TCustomForm*) {
      dlg.Chooser->SetFileNameText("pages.tif");
      ScriptForm(Outcome == MROutcome::Cancel ? MROutcome::Ok : Outcome, Seen);
      dlg.DoAdvanced();
      if (Outcome == MROutcome::Cancel)
        dlg.Chooser->Reject();
      else
        dlg.Chooser->Accept();
    });
    return dlg.Execute();
  }

  MRDialogs dialogs_;
  filekit::TempDir dir_{"mroads"};
  TLKBitmap pictures_[3];
  String files_[3];
  TIOParamsVals original_[3];
};

}  // namespace

TEST_F(MIORoads, EveryDialogGivesTheMultiImageComponentWhatItGivesOnePicture) {
  enum Road { kAllPictures, kOneFrame, kSaveDialog };
  const char* roadNames[] = {"options form for every picture", "options form for picture 2",
                             "save dialog's Advanced"};
  const char* outcomeNames[] = {"OK", "Apply then Cancel", "Cancel"};
  for (const Road road : {kAllPictures, kOneFrame, kSaveDialog}) {
    for (const MROutcome outcome : {MROutcome::Ok, MROutcome::ApplyThenCancel, MROutcome::Cancel}) {
      for (const bool onDemand : {true, false}) {
        SCOPED_TRACE(std::string(roadNames[road]) + ", " + outcomeNames[int(outcome)] +
                     (onDemand ? ", read on demand" : ", in memory"));
        const Integer edited = road == kOneFrame ? 2 : 0;

        // One picture.
        TLumerakIO io;
        io.GetLKBitmap()->Assign(&pictures_[edited]);
        io.GetIOParams()->Assign(&original_[edited]);
        io.SetIOPreviewParams(PreviewsOption(ioppApplyButton));
        io.SetSimplifiedParamsDialogs(false);
        MRSeen single;
        if (road == kSaveDialog) {
          RunSaveDialog(&io, outcome, single);
        } else {
          io.GetIOParams()->FILETYPE = lkftTIFF;
          ScriptForm(outcome, single);
          io.DoPreviews(PreviewPage(ppAUTO));
        }
        ASSERT_TRUE(single.Shown);
        const String chosen = MROptions(io.GetIOParams());

        // Three pictures.
        TLumerakMView view;
        view.SetThreadPoolSize(0);
        TLumerakMIO* mio = view.GetLumerakMIO();
        for (Integer k = 0; k < 3; ++k) {
          const Integer at = view.AppendImage();
          if (onDemand)
            view.SetImageFileName(at, files_[k]);
          else
            view.SetLKBitmap(at, &pictures_[k]);
          MRSetOptions(*mio->GetParams(k), k);
        }
        // Nothing selected: the options form of every picture shows the
        // first.
        view.Deselect();
        mio->PreviewsParams = PreviewsOption(ioppApplyButton);
        mio->SimplifiedParamsDialogs = false;
        MRSeen multi;
        if (road == kSaveDialog) {
          RunSaveDialog(mio, outcome, multi);
        } else {
          mio->GetParams(edited)->FILETYPE = lkftTIFF;
          ScriptForm(outcome, multi);
          mio->DoPreviews(road == kOneFrame ? 2 : -1, PreviewPage(ppAUTO));
        }
        ASSERT_TRUE(multi.Shown);
        EXPECT_EQ(multi.Page, single.Page) << "the options form opens on the same page";
        EXPECT_FALSE(single.Page.empty());
        EXPECT_TRUE(MRSame(multi.Preview, single.Preview))
            << "the options form previews the same picture: " << multi.Preview.GetWidth() << " x "
            << multi.Preview.GetHeight() << " (" << int(multi.Preview.GetPixelFormat()) << ") against "
            << single.Preview.GetWidth() << " x " << single.Preview.GetHeight() << " ("
            << int(single.Preview.GetPixelFormat()) << ")";

        // The records: the edited one as the single component's; the
        // others take it where the choice goes to every picture and was
        // kept (OK, or Apply before a cancel of the options form), and
        // stay as they were otherwise.
        const bool spread = road != kOneFrame && outcome != MROutcome::Cancel;
        std::vector<String> expected;
        for (Integer k = 0; k < 3; ++k)
          expected.push_back(k == edited || spread ? chosen : MROptions(&original_[k]));
        const auto records = [&] {
          std::vector<String> got;
          for (Integer k = 0; k < 3; ++k) got.push_back(MROptions(mio->GetParams(k)));
          return got;
        };
        for (Integer k = 0; k < 3; ++k) EXPECT_EQ(records()[size_t(k)], expected[size_t(k)]) << "record " << k;

        // Saved: each page with its record's options, the records as they
        // were.
        const String pages = (dir_.path / "pages.tif").string();
        mio->SaveToFile(pages);
        ASSERT_FALSE(mio->GetAborted()) << mio->GetAbortReason();
        EXPECT_EQ(records(), expected) << "the save changed the records";
        const String one = (dir_.path / "one.tif").string();
        io.SaveToFile(one);
        ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
        TLumerakIO back;
        back.LoadFromFile(one);
        const TIOTIFFCompression singleSaved = back.GetIOParams()->TIFF_COMPRESSION;
        for (Integer k = 0; k < 3; ++k) {
          TIOParamsVals want;
          TMemoryStream s;
          s.WriteBuffer(expected[size_t(k)].data(), Integer(expected[size_t(k)].size()));
          s.SetPosition(0);
          want.LoadFromStream(&s);
          TLumerakIO page;
          page.GetIOParams()->SetImageIndex(k);
          page.LoadFromFile(pages);
          ASSERT_FALSE(page.GetAborted()) << page.GetAbortReason();
          EXPECT_EQ(page.GetIOParams()->TIFF_COMPRESSION, want.TIFF_COMPRESSION) << "page " << k;
          if (k == edited) EXPECT_EQ(page.GetIOParams()->TIFF_COMPRESSION, singleSaved) << "page " << k;
        }
      }
    }
  }
}

namespace {

// The write options and the type of a record: what the dialogs write.
String MRWriteOptions(const TIOParamsVals* P) {
  TIOParamsVals options;
  options.AssignWriteOptions(P);
  options.FILETYPE = P->FILETYPE;
  TMemoryStream s;
  options.SaveToStream(&s);
  return String(static_cast<const char*>(s.GetMemory()), size_t(s.GetSize()));
}

}  // namespace

// The view goes on reading its pictures while a dialog is open (its paint,
// the loader's results). A cancelled dialog takes back what it wrote (the
// records' write options and types) and nothing a read found: four PNG
// files of 72 dpi, read before the dialog, during it before and after the
// options form applied PackBits to every picture, and never.
TEST_F(MIORoads, ACancelledSaveDialogKeepsWhatTheReadsFoundMeanwhile) {
  String files[4];
  for (Integer k = 0; k < 4; ++k) {
    TLKBitmap b;
    dialogkit::FillPicture(b, 40 + 3 * k, 24 + k);
    files[k] = (dir_.path / ("dpi" + std::to_string(k) + ".png")).string();
    TLumerakIO io;
    io.SetAttachedLKBitmap(&b);
    io.GetIOParams()->SetDpi(72);
    io.SaveToFile(files[k]);
    ASSERT_FALSE(io.GetAborted());
    io.SetAttachedLKBitmap(nullptr);
  }
  TLumerakMView view;
  view.SetThreadPoolSize(0);
  view.StoreType = lktNormal;
  TLumerakMIO* mio = view.GetLumerakMIO();
  mio->PreviewsParams = PreviewsOption(ioppApplyButton);
  mio->SimplifiedParamsDialogs = false;
  for (Integer k = 0; k < 4; ++k) view.SetImageFileName(view.AppendImage(), files[k]);
  view.Deselect();
  // Entry 1 has options of the program's; entry 2 was read.
  mio->GetParams(1)->JPEG_QUALITY = 33;
  ASSERT_TRUE(view.ObtainImageNow(2));
  const String before1 = MRWriteOptions(mio->GetParams(1)), before2 = MRWriteOptions(mio->GetParams(2));

  // The options a read of entry 3 gives its record, from a view like this.
  String read3;
  {
    TLumerakMView other;
    other.SetThreadPoolSize(0);
    other.StoreType = lktNormal;
    other.SetImageFileName(other.AppendImage(), files[3]);
    ASSERT_TRUE(other.ObtainImageNow(0));
    read3 = MRWriteOptions(other.GetLumerakMIO()->GetParams(0));
  }

  TSaveLumerakDialog dlg;
  dlg.SetAttachedLumerakIO(mio);
  dlg.SetInitialDir(dir_.path.string());
  dlg.ExOptions = TLKSaveDlgOpt{sdShowAdvanced};
  MRSeen seen;
  TestHooks::PushModalStep([&](TCustomForm*) {
    dlg.Chooser->SetFileNameText("pages.tif");
    EXPECT_TRUE(view.ObtainImageNow(3));
    ScriptForm(MROutcome::ApplyThenCancel, seen);
    dlg.DoAdvanced();
    EXPECT_EQ(mio->GetParams(3)->TIFF_COMPRESSION, ioTIFF_PACKBITS) << "Apply reached every record";
    EXPECT_TRUE(view.ObtainImageNow(0));
    EXPECT_TRUE(view.ObtainImageNow(1));
    dlg.Chooser->Reject();
  });
  EXPECT_FALSE(dlg.Execute());
  ASSERT_TRUE(seen.Shown);

  const TIOParamsVals defaults;
  const String expected[] = {MRWriteOptions(&defaults), before1, before2, read3};
  for (Integer k = 0; k < 4; ++k) {
    SCOPED_TRACE("entry " + std::to_string(k));
    const TIOParamsVals* p = mio->GetParams(k);
    EXPECT_EQ(p->DPIX, 72);
    EXPECT_EQ(p->DPIY, 72);
    EXPECT_EQ(p->WIDTH, 40 + 3 * k);
    EXPECT_EQ(MRWriteOptions(p), expected[k]) << "the write options and type as before the dialog";
  }

  // Saved later, every page at the files' resolution.
  const String pages = (dir_.path / "pages.tif").string();
  mio->SaveToFile(pages);
  ASSERT_FALSE(mio->GetAborted()) << mio->GetAbortReason();
  for (Integer k = 0; k < 4; ++k) {
    TLumerakIO page;
    page.GetIOParams()->SetImageIndex(k);
    page.LoadFromFile(pages);
    ASSERT_FALSE(page.GetAborted()) << page.GetAbortReason();
    EXPECT_EQ(page.GetIOParams()->DPIX, 72) << "page " << k;
    EXPECT_NE(page.GetIOParams()->TIFF_COMPRESSION, ioTIFF_PACKBITS) << "page " << k;
  }
}

// The options form for every picture closed with a plain Cancel leaves the
// records as they were, even when a read stored new facts into the first
// one while it was open.
TEST_F(MIORoads, APlainCancelSpreadsNothingWhenAReadChangedTheFirstRecord) {
  TLumerakMView view;
  view.SetThreadPoolSize(0);
  TLumerakMIO* mio = view.GetLumerakMIO();
  for (Integer k = 0; k < 3; ++k) {
    view.SetLKBitmap(view.AppendImage(), &pictures_[k]);
    MRSetOptions(*mio->GetParams(k), k);
  }
  view.Deselect();
  mio->PreviewsParams = PreviewsOption(ioppApplyButton);
  mio->SimplifiedParamsDialogs = false;
  mio->GetParams(0)->FILETYPE = lkftTIFF;
  TestHooks::PushModalStep([&](TCustomForm*) {
    ASSERT_NE(dialogs_.Form, nullptr);
    // A read of the first picture, stored meanwhile.
    TIOParamsVals read;
    read.WIDTH = 30;
    read.HEIGHT = 20;
    read.SetDpi(150);
    read.FILETYPE = lkftPNG;
    mio->TakeReadParams(0, &read);
    dialogs_.Form->Button2->Click();
  });
  EXPECT_FALSE(mio->DoPreviews(-1, PreviewPage(ppAUTO)));
  for (Integer k = 0; k < 3; ++k) EXPECT_EQ(MROptions(mio->GetParams(k)), MROptions(&original_[k])) << "record " << k;
  EXPECT_EQ(mio->GetParams(0)->DPIX, 150) << "the read's facts";
}
