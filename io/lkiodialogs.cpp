/*
 * Keeps the installed dialog maker in one file-level pointer and goes through it to run the
 * format-options form; LKFillFileDialog copies the settings both I/O components share into a file
 * dialog.
 */
#include "io/lkiodialogs.h"

#include "platform/graphics.h"

namespace {
// Null until LKSetIODialogs installs a maker; it is not owned here.
TLKIODialogs* gIODialogs = nullptr;
}

void LKSetIODialogs(TLKIODialogs* Dialogs) { gIODialogs = Dialogs; }

TLKIODialogs* LKGetIODialogs() { return gIODialogs; }

void LKFillFileDialog(TLKFileDialog& D, const String& InitialDir, const String& InitialFileName, bool AlwaysAnimate,
                      Integer FilterIndex, const String& ExtendedFilters, bool AutoAdjustDPI, bool FilteredAdjustDPI,
                      TMsgLanguage Language) {
  D.InitialDir = InitialDir;
  D.FileName = InitialFileName;
  D.AlwaysAnimate = AlwaysAnimate;
  // Always the cropped shadow preview, whatever the caller wants.
  D.PreviewBorderStyle = lkpsCropShadow;
  D.FilterIndex = FilterIndex;
  D.AutoAdjustDPI = AutoAdjustDPI;
  D.FilteredAdjustDPI = FilteredAdjustDPI;
  D.ExtendedFilters = ExtendedFilters;
  D.MsgLanguage = Language;
}

bool LKRunPreviewsForm(TComponent* Owner, const TLKPreviewsSetup& Setup, TLKBitmap* Picture, TPreviewParams Pages,
                       const std::function<void(TLKPreviewsForm*)>& BeforeModal) {
  if (gIODialogs == nullptr || Setup.Params == nullptr) return false;
  std::unique_ptr<TLKPreviewsForm> form = gIODialogs->CreatePreviewsForm(Owner);
  if (!form) return false;
  form->LockPreview = Setup.LockPreview;
  form->ApplyButtonVisible = Setup.ApplyButton;
  form->Params = Setup.Params;
  form->Simplified = Setup.Simplified;
  if (Setup.Simplified) {
    // Heights scale with screen dpi; at 96 dpi the page control gets LKTrunc(96 * 61 / 48) = 122
    // pixels.
    form->PageControlHeight = LKTrunc(ScreenPixelsPerInch * 61.0 / 48.0);
    form->FormHeight = LKTrunc(ScreenPixelsPerInch * Setup.SimplifiedHeight);
  }
  form->DitherMethod = Setup.DitherMethod;
  form->SetLanguage(Setup.Language);
  form->Font = Setup.Font;
  form->ShowPicture(Picture);
  bool result = false;
  // The form lets go of Picture on both paths, even when a call throws.
  try {
    // Refused pages return false without BeforeModal or showing the form.
    if (form->SetPreviewParams(Pages)) {
      if (BeforeModal) BeforeModal(form.get());
      result = form->ShowModal();
    }
  } catch (...) {
    form->ReleasePicture();
    throw;
  }
  form->ReleasePicture();
  return result;
}
