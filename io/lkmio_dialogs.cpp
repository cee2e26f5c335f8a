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

namespace {

// The record's write options and type as the stream form writes them
// (through Options, the same record of defaults each time), to tell whether
// a form wrote them: a read stores only the picture's facts meanwhile.
String WriteOptionsBytes(const TIOParamsVals& Params, TIOParamsVals& Options) {
  Options.AssignWriteOptions(&Params);
  Options.FILETYPE = Params.FILETYPE;
  TMemoryStream s;
  Options.SaveToStream(&s);
  return String(static_cast<const char*>(s.GetMemory()), static_cast<size_t>(s.GetSize()));
}

}  // namespace

bool TLumerakMIO::DoPreviews(Integer Idx, TPreviewParams Pages) {
  if (OnDoPreviews) {
    bool handled = false;
    OnDoPreviews(this, handled);
    if (handled) return true;
  }
  if (FView == nullptr) return false;
  // The picture shown may be the selected one, into which a worker of
  // another component may still load.
  FAttachment.FinishOthers();
  if (Idx >= FView->GetImageCount()) return false;
  if (FView->GetImageCount() > 0 && FView->GetSelectedImage() < 0) FView->SetSelectedItem(0);
  TLKBitmap* selected = FView->GetViewLink().GetLKBitmap();
  if (selected == nullptr) return false;
  // The form works on a copy of the entry's picture (the selected one's
  // for all entries): the stored image stays as it is.
  TLKBitmap picture;
  if (Idx >= 0 && Idx != FView->GetSelectedImage())
    FView->CopyToLKBitmap(Idx, &picture);
  else
    picture.Assign(selected);
  TLKPreviewsSetup setup;
  setup.LockPreview = (PreviewsParams & PreviewsOption(ioppDefaultLockPreview)) != 0;
  setup.ApplyButton = (PreviewsParams & PreviewsOption(ioppApplyButton)) != 0;
  setup.Simplified = SimplifiedParamsDialogs;
  setup.SimplifiedHeight = 3.4375;
  setup.DitherMethod = DefaultDitherMethod;
  setup.Params = GetParams(std::max<Integer>(Idx, 0));
  setup.Language = MsgLanguage;
  setup.Font = GetPreviewFont();
  TIOParamsVals options;
  const String before = Idx < 0 && setup.Params != nullptr ? WriteOptionsBytes(*setup.Params, options) : String();
  const bool result = LKRunPreviewsDialog(this, setup, &picture, Pages);
  // Every record takes the choices confirmed, or applied before a cancel;
  // a plain cancel leaves them as they were.
  if (Idx < 0 && setup.Params != nullptr && (result || WriteOptionsBytes(*setup.Params, options) != before))
    DuplicateCompressionInfo();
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
