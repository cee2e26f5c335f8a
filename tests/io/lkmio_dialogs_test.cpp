// The multi-image component's dialogs, with scripted stand-ins for the real
// dialogs.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <vector>

#include "core/lkbitmap.h"
#include "io/lkiodialogs.h"
#include "io/lkmio.h"
#include "platform/graphics.h"
#include "platform/printers.h"
#include "views/lumerakmview.h"

namespace {

struct ScriptedFile : TLKFileDialog {
  TLKFileDialog* Seen = nullptr;  // where the settings are copied on Execute
  bool Confirm = true;
  bool Execute() override {
    static_cast<TLKFileDialog&>(*Seen) = *this;
    if (!Confirm) return false;
    FileName = "/tmp/pages.tif";
    return true;
  }
};

// What the options form was given when it was shown.
struct FormSettings {
  bool LockPreview = false, ApplyButton = false, Simplified = false;
  Integer PageControlHeight = 0, FormHeight = 0;
  TLKDitherMethod DitherMethod = lkThreshold;
  TFont* Font = nullptr;
  TIOParamsVals* Params = nullptr;
  TMsgLanguage Language = msSystem;
};

// The form writes Quality into the record it edits and paints the picture
// it was shown black.
struct ScriptedForm : TLKPreviewsForm {
  bool Accept = true, Ok = true;
  Integer Quality = 0;  // 0: the record is left as it was
  Integer* Shown = nullptr;
  Integer* ShownRed = nullptr;  // of the picture shown
  FormSettings* Seen = nullptr;
  TMsgLanguage Language = msSystem;
  TLKBitmap* Picture = nullptr;
  void SetLanguage(TMsgLanguage L) override { Language = L; }
  void ShowPicture(TLKBitmap* B) override { Picture = B; }
  void ReleasePicture() override { Picture = nullptr; }
  bool SetPreviewParams(TPreviewParams) override { return Accept; }
  bool ShowModal() override {
    ++*Shown;
    *Seen = FormSettings{LockPreview,      ApplyButtonVisible, Simplified, PageControlHeight, FormHeight,
                         DitherMethod,     Font,               Params,     Language};
    *ShownRed = Picture->GetPixels_lk24RGB(5, 5).r;
    if (Quality != 0) Params->JPEG_QUALITY = Quality;
    Picture->Fill(0);
    return Ok;
  }
};

struct Scripted : TLKIODialogs {
  bool Confirm = true, Accept = true, Ok = true;
  Integer Quality = 0, Shown = 0, ShownRed = -1;
  ScriptedFile Last;
  TLKPreviewsForm* LastForm = nullptr;
  FormSettings Form;
  std::unique_ptr<TLKFileDialog> File() {
    auto d = std::make_unique<ScriptedFile>();
    d->Seen = &Last;
    d->Confirm = Confirm;
    return d;
  }
  std::unique_ptr<TLKFileDialog> CreateOpenDialog(TComponent*) override { return File(); }
  std::unique_ptr<TLKFileDialog> CreateSaveDialog(TComponent*) override { return File(); }
  std::unique_ptr<TLKPreviewsForm> CreatePreviewsForm(TComponent*) override {
    auto f = std::make_unique<ScriptedForm>();
    f->Accept = Accept;
    f->Ok = Ok;
    f->Quality = Quality;
    f->Shown = &Shown;
    f->ShownRed = &ShownRed;
    f->Seen = &Form;
    LastForm = f.get();
    return f;
  }
};

class MIODialogs : public testing::Test {
 protected:
  void SetUp() override {
    LKSetIODialogs(&dialogs_);
    for (Integer i = 0; i < 3; ++i) {
      TLKBitmap b(10, 10, lk24RGB);
      b.Fill(0xFFFFFF);
      view_.SetLKBitmap(view_.AppendImage(), &b);
    }
    view_.Deselect();
    mio_ = view_.GetLumerakMIO();
    for (Integer i = 0; i < 3; ++i) mio_->GetParams(i)->JPEG_QUALITY = 50 + i;
  }
  void TearDown() override { LKSetIODialogs(nullptr); }
  std::vector<Integer> Qualities() {
    std::vector<Integer> q;
    for (Integer i = 0; i < mio_->GetParamsCount(); ++i) q.push_back(mio_->GetParams(i)->JPEG_QUALITY);
    return q;
  }
  Scripted dialogs_;
  TLumerakMView view_;
  TLumerakMIO* mio_ = nullptr;
};

TEST_F(MIODialogs, FileDialogsGetTheComponentsSettings) {
  mio_->MsgLanguage = static_cast<TMsgLanguage>(3);
  mio_->AutoAdjustDPI = true;
  EXPECT_EQ(mio_->ExecuteSaveDialog("/photos", "a.gif", true, 4, "Extra|*.ext"), "/tmp/pages.tif");
  const TLKFileDialog& seen = dialogs_.Last;
  EXPECT_EQ(seen.AttachedLumerakIO, mio_);
  EXPECT_EQ(seen.InitialDir, "/photos");
  EXPECT_EQ(seen.FileName, "a.gif");
  EXPECT_TRUE(seen.AlwaysAnimate);
  EXPECT_EQ(seen.FilterIndex, 4);
  EXPECT_EQ(seen.ExtendedFilters, "Extra|*.ext");
  EXPECT_EQ(seen.PreviewBorderStyle, lkpsCropShadow);
  EXPECT_FALSE(seen.EnableSizing);
  EXPECT_TRUE(seen.AutoAdjustDPI);
  EXPECT_FALSE(seen.FilteredAdjustDPI);
  EXPECT_EQ(seen.MsgLanguage, static_cast<TMsgLanguage>(3));

  mio_->FilteredAdjustDPI = true;
  EXPECT_EQ(mio_->ExecuteOpenDialog("", "", false, 1, ""), "/tmp/pages.tif");
  EXPECT_EQ(dialogs_.Last.AttachedLumerakIO, nullptr);
  EXPECT_TRUE(dialogs_.Last.FilteredAdjustDPI);
  dialogs_.Confirm = false;
  EXPECT_EQ(mio_->ExecuteOpenDialog("", "", false, 1, ""), "");
  EXPECT_EQ(mio_->ExecuteSaveDialog("", "", false, 1, ""), "");
  LKSetIODialogs(nullptr);
  EXPECT_EQ(mio_->ExecuteSaveDialog("", "", false, 1, ""), "");
}

TEST_F(MIODialogs, OptionsFormEditsOneRecordOrAll) {
  dialogs_.Quality = 90;
  // One entry: its record only; entry 0 is selected to show a picture.
  EXPECT_TRUE(mio_->DoPreviews(1, 0));
  EXPECT_EQ(view_.GetSelectedImage(), 0);
  EXPECT_EQ(Qualities(), (std::vector<Integer>{50, 90, 52}));
  // The form drew on its copy, not on the stored picture.
  TLKBitmap stored;
  view_.CopyToLKBitmap(0, &stored);
  EXPECT_EQ(stored.GetPixels_lk24RGB(5, 5).r, 255);
  // All entries: record 0 is edited and its choices go to every record.
  dialogs_.Quality = 30;
  EXPECT_TRUE(mio_->DoPreviews(-1, 0));
  EXPECT_EQ(Qualities(), (std::vector<Integer>{30, 30, 30}));
  EXPECT_EQ(dialogs_.Shown, 2);
}

// The form shows the entry's own picture (the selected one's for all
// entries) and refuses an entry past the end; the choices of all entries
// spread when confirmed or applied before a cancel, not after a plain
// cancel.
TEST_F(MIODialogs, OptionsFormShowsTheEntryAndSpreadsWhatWasApplied) {
  struct Case {
    const char* What;
    Integer Idx, Selected;
    bool Ok;
    Integer Quality;
    bool Result;
    Integer ShownRed;  // -1: not shown
    std::vector<Integer> Qualities;
  } cases[] = {
      {"entry 2, nothing selected", 2, -1, true, 90, true, 30, {50, 51, 90}},
      {"entry 1, selected", 1, 1, true, 90, true, 20, {50, 90, 52}},
      {"entry 0, entry 2 selected", 0, 2, true, 90, true, 10, {90, 51, 52}},
      {"all, entry 1 selected", -1, 1, true, 90, true, 20, {90, 90, 90}},
      {"all, applied then cancelled", -1, 2, false, 70, false, 30, {70, 70, 70}},
      {"all, cancelled", -1, 0, false, 0, false, 10, {50, 51, 52}},
      {"one, cancelled", 1, 0, false, 0, false, 20, {50, 51, 52}},
      {"past the end", 3, 0, true, 90, false, -1, {50, 51, 52}},
      {"far past the end", 9, 0, true, 90, false, -1, {50, 51, 52}},
  };
  for (Integer i = 0; i < 3; ++i) {
    TLKBitmap b(10, 10, lk24RGB);
    b.Fill(0x010101 * (10 * (i + 1)));
    view_.SetLKBitmap(i, &b);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    for (Integer i = 0; i < 3; ++i) mio_->GetParams(i)->JPEG_QUALITY = 50 + i;
    if (c.Selected < 0)
      view_.Deselect();
    else
      view_.SetSelectedItem(c.Selected);
    dialogs_.Ok = c.Ok;
    dialogs_.Quality = c.Quality;
    dialogs_.ShownRed = -1;
    EXPECT_EQ(mio_->DoPreviews(c.Idx, 0), c.Result);
    EXPECT_EQ(dialogs_.ShownRed, c.ShownRed);
    EXPECT_EQ(Qualities(), c.Qualities);
  }
  // A handler that leaves Handled as it came lets the form show.
  mio_->OnDoPreviews = [](TObject*, bool&) {};
  dialogs_.ShownRed = -1;
  EXPECT_TRUE(mio_->DoPreviews(2, 0));
  EXPECT_EQ(dialogs_.ShownRed, 30);
  mio_->OnDoPreviews = nullptr;
  // A view of one entry, nothing selected, shows that entry.
  TLumerakMView one;
  TLKBitmap b(10, 10, lk24RGB);
  b.Fill(0x2A2A2A);
  one.SetLKBitmap(one.AppendImage(), &b);
  one.Deselect();
  dialogs_.ShownRed = -1;
  EXPECT_TRUE(one.GetLumerakMIO()->DoPreviews(0, 0));
  EXPECT_EQ(dialogs_.ShownRed, 42);
}

// The options form gets the component's settings: the small form's
// heights (3.4375 inches for the form), its lock and apply options, the
// dither method, the language, the font and the record of the entry.
TEST_F(MIODialogs, OptionsFormGetsTheComponentsSettings) {
  struct Case {
    bool Simplified;
    TIOPreviewsParams Options;
    bool Lock, Apply;
  } cases[] = {{true, 0, false, false},
               {true, PreviewsOption(ioppDefaultLockPreview), true, false},
               {false, PreviewsOption(ioppApplyButton) | PreviewsOption(ioppDefaultLockPreview), true, true}};
  mio_->DefaultDitherMethod = lkOrdered;
  mio_->MsgLanguage = static_cast<TMsgLanguage>(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Options);
    mio_->SimplifiedParamsDialogs = c.Simplified;
    mio_->PreviewsParams = c.Options;
    dialogs_.Form = FormSettings();
    EXPECT_TRUE(mio_->DoPreviews(2, 0));
    const FormSettings& f = dialogs_.Form;
    EXPECT_EQ(f.LockPreview, c.Lock);
    EXPECT_EQ(f.ApplyButton, c.Apply);
    EXPECT_EQ(f.Simplified, c.Simplified);
    EXPECT_EQ(f.PageControlHeight, c.Simplified ? LKTrunc(ScreenPixelsPerInch * 61.0 / 48.0) : 0);
    EXPECT_EQ(f.FormHeight, c.Simplified ? LKTrunc(ScreenPixelsPerInch * 3.4375) : 0);
    EXPECT_EQ(f.DitherMethod, lkOrdered);
    EXPECT_EQ(f.Language, static_cast<TMsgLanguage>(4));
    EXPECT_NE(f.Font, nullptr);
    EXPECT_EQ(f.Font, mio_->GetPreviewFont());
    EXPECT_EQ(f.Params, mio_->GetParams(2));
  }
}

TEST_F(MIODialogs, OptionsFormRefusalsAndTakeOver) {
  struct Case {
    const char* What;
    bool Accept;
    bool Installed;
    bool Handled;
    bool Expected;
  };
  const Case cases[] = {
      {"form without pages", false, true, false, false},
      {"no dialogs", true, false, false, false},
      {"taken over by the event", true, false, true, true},
  };
  for (const Case& c : cases) {
    dialogs_.Accept = c.Accept;
    LKSetIODialogs(c.Installed ? &dialogs_ : nullptr);
    mio_->OnDoPreviews = [&](TObject*, bool& Handled) { Handled = c.Handled; };
    EXPECT_EQ(mio_->DoPreviews(0, 0), c.Expected) << c.What;
  }
  EXPECT_EQ(dialogs_.Shown, 0);
  mio_->OnDoPreviews = nullptr;
  // Without a view, or with an empty one, there is no picture to show.
  TLumerakMIO alone;
  EXPECT_FALSE(alone.DoPreviews(0, 0));
  TLumerakMView empty;
  EXPECT_FALSE(empty.GetLumerakMIO()->DoPreviews(-1, 0));
}

// What the print preview was given when it was shown, and the printer's
// resolution then.
struct PrintFormSettings {
  TLumerakMIO* MIO = nullptr;
  TMsgLanguage Language = msSystem;
  TFont* Font = nullptr;
  String TaskName, Caption;
  TLKDialogsMeasureUnit MeasureUnit = lkduInches;
  bool PrintAnnotations = false;
  Integer PrinterDpi = -1;
};

struct ScriptedPrintForm : TLKMultiPrintForm {
  std::vector<PrintFormSettings>* Seen = nullptr;
  bool ShowModal() override {
    Seen->push_back({MIO, Language, Font, TaskName, Caption, MeasureUnit, PrintAnnotations, Printer()->GetResolution()});
    return true;
  }
};

// The print preview opens only with pictures to print and a form to show
// them in, and gets the component's settings and the caller's; the printer
// goes back to its defaults first unless the component is told not to.
TEST_F(MIODialogs, PrintPreviewGetsTheSettingsOrIsRefused) {
  std::vector<PrintFormSettings> seen;
  int made = 0;
  bool makeNone = false;
  LKSetMultiPrintForm([&](TComponent*) -> std::unique_ptr<TLKMultiPrintForm> {
    ++made;
    if (makeNone) return nullptr;
    auto f = std::make_unique<ScriptedPrintForm>();
    f->Seen = &seen;
    return f;
  });
  TFont font;
  font.SetHeight(-17);
  mio_->SetPreviewFont(&font);
  mio_->MsgLanguage = static_cast<TMsgLanguage>(4);
  mio_->DialogsMeasureUnit = lkduSelectableDefCm;
  struct Case {
    bool AutoReset, Annotations;
    const char *Task, *Caption;
  };
  for (const Case& c : {Case{false, true, "job one", "Pages"}, Case{true, false, "job two", ""}}) {
    SCOPED_TRACE(c.Task);
    mio_->SetAutoResetPrinter(c.AutoReset);
    Printer()->SetResolution(37);
    seen.clear();
    EXPECT_TRUE(mio_->DoPrintPreviewDialog(c.Task, c.Annotations, c.Caption));
    EXPECT_EQ(seen.size(), 1u);
    if (seen.size() != 1u) continue;  // the form stays installed until the end
    const PrintFormSettings& f = seen[0];
    EXPECT_EQ(f.MIO, mio_);
    EXPECT_EQ(f.Language, static_cast<TMsgLanguage>(4));
    EXPECT_EQ(f.Font, mio_->GetPreviewFont());
    EXPECT_EQ(f.TaskName, c.Task);
    EXPECT_EQ(f.Caption, c.Caption);
    EXPECT_EQ(f.MeasureUnit, lkduSelectableDefCm);
    EXPECT_EQ(f.PrintAnnotations, c.Annotations);
    EXPECT_EQ(f.PrinterDpi == 37, !c.AutoReset) << f.PrinterDpi;
  }
  // Refusals: no view, an empty one, no form made; a single picture opens.
  TLumerakMIO alone;
  TLumerakMView empty, one;
  TLKBitmap b(4, 4, lk24RGB);
  one.SetLKBitmap(one.AppendImage(), &b);
  struct Refusal {
    const char* What;
    TLumerakMIO* Mio;
    bool None;
    bool Opens;
    int Made;  // forms asked for
  };
  for (const Refusal& r : {Refusal{"no view", &alone, false, false, 0},
                           Refusal{"an empty view", empty.GetLumerakMIO(), false, false, 0},
                           Refusal{"no form made", mio_, true, false, 1},
                           Refusal{"one picture", one.GetLumerakMIO(), false, true, 1}}) {
    SCOPED_TRACE(r.What);
    seen.clear();
    made = 0;
    makeNone = r.None;
    r.Mio->SetAutoResetPrinter(false);
    EXPECT_EQ(r.Mio->DoPrintPreviewDialog("job", false, ""), r.Opens);
    EXPECT_EQ(int(seen.size()), r.Opens ? 1 : 0);
    EXPECT_EQ(made, r.Made);
  }
  LKSetMultiPrintForm(nullptr);
  ResetPrinterObject();
}

}  // namespace
