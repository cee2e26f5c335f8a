/*
 * Serves every format whose options are just a compression list and a colours list. The spec gives
 * the tab caption, the colours entries, the colours list that LKColorIndex and LKColorValues map,
 * and a getter and setter for the compression field. One class therefore builds each such page,
 * and only the spec differs between them.
 */
#include "dialogs/iopages/rlecolors_page.h"

#include "platform/comctrls.h"
#include "platform/stdctrls.h"

TLKRleColorsPage::TLKRleColorsPage(TLKOptionsHost& Host, const TLKRleColorsSpec& Spec)
    : TLKOptionsPage(Host, Spec.Kind, Spec.FileType), FSpec(Spec) {}

void TLKRleColorsPage::Build(TLKPageKit& Kit) {
  TabSheet = Kit.NewPage(FSpec.Caption);
  Kit.Label(8, 8, "&Compression:", LKMSG_COMPRESSION);
  CompressionList = Kit.Combo(120, 8, 110, {"UNCOMPRESSED", "RLE"});
  Kit.Label(8, 34, "C&olors:", LKMSG_COLORS);
  ColorsList = Kit.Combo(120, 34, 110, {});
  for (const char* c : FSpec.Colors) ColorsList->GetItems()->Add(c);
  Bind.OnSheet(TabSheet);
  // The compression field is reached only through the spec's getter and setter.
  Bind.Combo(CompressionList, W.Compression, {FSpec.GetCompression, FSpec.SetCompression}).Live();
  // The colours stand for two fields, samples and bits (Load and Write).
  Bind.Combo(ColorsList, W.Colors, {}, kLKItemRaw).Live();
  Bind.Handle(TabSheet);
  SetSheets(TabSheet);
}

void TLKRleColorsPage::Load(const TIOParamsVals& P) {
  Bind.Load(P);
  // When the parameters' samples and bits match no entry, the current W.Colors index is kept.
  W.Colors = LKColorIndex(FSpec.List, P.SAMPLESPERPIXEL, P.BITSPERSAMPLE, W.Colors);
}

void TLKRleColorsPage::Show(TTabSheet*) { Bind.Show(nullptr); }

void TLKRleColorsPage::Write(TIOParamsVals& P) const {
  Bind.Put(P);
  // Bits and samples are written after Bind.Put, and they are derived from the colours index
  // alone.
  LKColorValues(FSpec.List, W.Colors, P.BITSPERSAMPLE, P.SAMPLESPERPIXEL);
  P.FILETYPE = FileType();
}

TLKPreviewResult TLKRleColorsPage::PreviewParams(TIOParamsVals& S, const TIOParamsVals*) const {
  Bind.PutLive(S);
  // The colours are always written for the preview, because the colours row is live and has no
  // field PutLive could write.
  LKColorValues(FSpec.List, W.Colors, S.BITSPERSAMPLE, S.SAMPLESPERPIXEL);
  return lkprConvert;
}
