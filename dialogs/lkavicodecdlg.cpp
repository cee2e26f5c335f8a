/*
 * A modal list from which the user picks one video compressor; LKInstallAVICodecDialog registers
 * it as the AVI codec chooser. SetCompressors fills the list, and Execute shows it and, on OK,
 * keeps the chosen compressor's Code for GetCode.
 */
#include "dialogs/lkavicodecdlg.h"

#include "core/lkmsg.h"
#include "platform/comctrls.h"
#include "platform/stdctrls.h"

// The chooser stands where the desktop's own compressor choice would, so it
// speaks the user's language.
TLKAVICodecDialog::TLKAVICodecDialog(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(lkmsg(LKMSG_VIDEOCOMPRESSION, msSystem));
  SetBorderStyle(bsDialog);
  SetBounds(0, 0, 320, 190);
  SetPosition(poScreenCenter);
  auto* label = new TLabel(this);
  label->SetParent(this);
  label->SetBounds(10, 10, 200, 16);
  label->SetCaption(lkmsg(LKMSG_COMPRESSOR, msSystem) + ":");
  FList = new TListBox(this);
  FList->SetParent(this);
  FList->SetBounds(10, 30, 200, 110);
  // A double click chooses, as OK does.
  FList->OnDblClick = [this](TObject*) {
    // A double click with nothing selected does not close the form.
    if (FList->GetItemIndex() >= 0) SetModalResult(mrOk);
  };
  FOk = new TButton(this);
  FOk->SetParent(this);
  FOk->SetBounds(225, 30, 80, 25);
  FOk->SetCaption(lkmsg(LKMSG_OK, msSystem));
  FOk->SetDefault(true);
  FOk->SetModalResult(mrOk);
  auto* cancel = new TButton(this);
  cancel->SetParent(this);
  cancel->SetBounds(225, 62, 80, 25);
  cancel->SetCaption(lkmsg(LKMSG_CANCEL, msSystem));
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
}

void TLKAVICodecDialog::SetCompressors(const std::vector<TLKAVICompressor>& Compressors) {
  FCompressors = Compressors;
  FList->GetItems()->Clear();
  for (const TLKAVICompressor& c : FCompressors) FList->GetItems()->Add(c.Name);
  // The first compressor is preselected so OK works at once; an empty list has no selection, and
  // Execute then returns false.
  FList->SetItemIndex(FCompressors.empty() ? -1 : 0);
}

bool TLKAVICodecDialog::Execute() {
  // Cleared first so that a cancelled or empty run leaves no earlier code behind.
  FCode.clear();
  if (ShowModal() != mrOk) return false;
  const Integer i = FList->GetItemIndex();
  if (i < 0 || size_t(i) >= FCompressors.size()) return false;
  FCode = FCompressors[size_t(i)].Code;
  return true;
}

void LKInstallAVICodecDialog() {
  LKSetAVICodecChooser([](const std::vector<TLKAVICompressor>& Compressors, String& Code) {
    // Each chooser call builds a fresh dialog and returns false, leaving Code untouched, when the
    // user picks nothing.
    TLKAVICodecDialog dialog;
    dialog.SetCompressors(Compressors);
    if (!dialog.Execute()) return false;
    Code = dialog.GetCode();
    return true;
  });
}
