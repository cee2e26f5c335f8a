// The multi-image I/O component's dialogs: open and save dialogs and the
// format-options form on one entry of the attached thumbnail view, reached
// through the dialogs' factory (io/lkfiledialogrun.h).
#include <algorithm>

#include "core/lkbitmap.h"
#include "io/lkfiledialogrun.h"
#include "io/lkmio.h"
#include "platform/graphics.h"

String TLumerakMIO::ExecuteOpenDialog(const String& InitialDir, const String& InitialFileName, bool AlwaysAnimate,
                                      Integer FilterIndex, const String& ExtendedFilters) {
  // Unlike the single-picture component's dialogs, these are not resizable.
  const TLKFileDialogSetup setup{AutoAdjustDPI, FilteredAdjustDPI, MsgLanguage, false, nullptr};
  return LKRunFileDialogName(this, false, setup, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex,
                             ExtendedFilters);
}

String TLumerakMIO::ExecuteSaveDialog(const String& InitialDir, const String& InitialFileName, bool AlwaysAnimate,
                                      Integer FilterIndex, const String& ExtendedFilters) {
  const TLKFileDialogSetup setup{AutoAdjustDPI, FilteredAdjustDPI, MsgLanguage, false, this};
  return LKRunFileDialogName(this, true, setup, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex,
                             ExtendedFilters);
}

bool TLumerakMIO::DoPreviews(Integer Idx, TPreviewParams Pages) {
  if (OnDoPreviews) {
    bool handled = false;
    OnDoPreviews(this, handled);
    if (handled) return true;
  }
  if (FView == nullptr) return false;
  if (FView->GetImageCount() > 0 && FView->GetSelectedImage() < 0) FView->SetSelectedItem(0);
  TLKBitmap* selected = FView->GetViewLink().GetLKBitmap();
  if (selected == nullptr) return false;
  TLKPreviewsSetup setup;
  setup.LockPreview = (PreviewsParams & PreviewsOption(ioppDefaultLockPreview)) != 0;
  setup.ApplyButton = (PreviewsParams & PreviewsOption(ioppApplyButton)) != 0;
  setup.Simplified = SimplifiedParamsDialogs;
  setup.SimplifiedHeight = 3.4375;
  setup.DitherMethod = DefaultDitherMethod;
  setup.Params = GetParams(std::max<Integer>(Idx, 0));
  setup.Language = MsgLanguage;
  setup.Font = GetPreviewFont();
  // The form works on a copy: the stored image stays as it is.
  TLKBitmap picture;
  picture.Assign(selected);
  const bool result = LKRunPreviewsDialog(this, setup, &picture, Pages);
  if (Idx < 0) DuplicateCompressionInfo();
  Update();
  return result;
}

TFont* TLumerakMIO::GetPreviewFont() const {
  if (!FPreviewFont) FPreviewFont = std::make_unique<TFont>();
  return FPreviewFont.get();
}

void TLumerakMIO::SetPreviewFont(const TFont* Value) {
  if (Value) GetPreviewFont()->Assign(Value);
}
