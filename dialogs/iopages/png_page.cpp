/*
 * Gives PNG its options page: one sheet with a colours list, a background panel and a group
 * holding filter, interlacing and compression level, where the simplified form hides the
 * background and the group. Build declares each control once on the binding, and Load, Write and
 * PreviewParams go through it. The colours list has no parameter field, so the page maps it by
 * hand to the two fields it stands for, bits per sample and samples per pixel.
 */
#include "dialogs/iopages/png_page.h"

#include "dialogs/lkiopreviewslogic.h"
#include "io/lkformatrow.h"
#include "platform/comctrls.h"
#include "platform/stdctrls.h"

extern constinit const TLKOptionsPageMaker LKPage_PNG = LKMakeOptionsPage<TLKPngOptionsPage>;

TLKPngOptionsPage::TLKPngOptionsPage(TLKOptionsHost& Host) : TLKOptionsPage(Host, ppPNG, lkftPNG) {}

void TLKPngOptionsPage::Build(TLKPageKit& Kit) {
  TabSheetPNG1 = Kit.NewPage("PNG");
  Kit.Label(8, 8, "C&olors:", LKMSG_COLORS);
  ComboBox10 = Kit.Combo(120, 8, 110, {"B/W", "256", "16M"});
  TLabel* background = Kit.Label(250, 8, "&Background:", LKMSG_BACKGROUND);
  Panel1 = Kit.ColorPanel(350, 8);
  // The advanced settings: filter, interlacing and compression level.
  TGroupBox* advanced = Kit.Group(36, 80, LKMSG_ADVANCED);
  Kit.Label(14, 58, "&Filter", LKMSG_FILTER);
  ComboBox11 = Kit.Combo(130, 58, 110, {"None", "Sub", "Paeth"});
  CheckBox6 = Kit.Check(260, 58, "I&nterlaced:", LKMSG_INTERLACED, false);
  Kit.Label(14, 86, "Co&mpression", LKMSG_COMPRESSION);
  ComboBox12 = Kit.Combo(130, 86, 110, {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Max"});
  Kit.EndGroup();
  FullOnly({background, Panel1, advanced});
  Panel1->OnClick = [this](TObject*) { Panel1Click(); };

  using P = TIOParamsVals;
  Bind.OnSheet(TabSheetPNG1);
  // The colours stand for two fields, samples and bits (Load and Write).
  Bind.Combo(ComboBox10, W.Colors, {}, kLKItemRaw).Live();
  Bind.Color(Panel1, W.Background, &P::PNG_BACKGROUND);
  Bind.Combo(ComboBox11, W.Filter, &P::PNG_FILTER).Live();
  Bind.Check(CheckBox6, W.Interlaced, &P::PNG_INTERLACED).Live();
  Bind.Combo(ComboBox12, W.Compression, &P::PNG_COMPRESSION).Live();
  // After each change on the sheet, W.Bps and W.Spp are recomputed from the chosen colours index,
  // so they always follow the list.
  Bind.Handle(TabSheetPNG1, {}, [this](TObject*) {
    LKColorValues(lkclPNG, W.Colors, W.Bps, W.Spp);
    return false;
  });
  SetSheets(TabSheetPNG1);
}

void TLKPngOptionsPage::Load(const TIOParamsVals& P) {
  Bind.Load(P);
  W.Bps = P.BITSPERSAMPLE;
  W.Spp = P.SAMPLESPERPIXEL;
  // The colours row has no field, so Bind.Load left W.Colors at its previous index, and
  // LKColorIndex receives that index as its last argument.
  W.Colors = LKColorIndex(lkclPNG, W.Spp, W.Bps, W.Colors);
}

void TLKPngOptionsPage::Show(TTabSheet*) { Bind.Show(nullptr); }

void TLKPngOptionsPage::Write(TIOParamsVals& P) const {
  // Bits and samples come straight from W.Colors here, not from W.Bps and W.Spp.
  LKColorValues(lkclPNG, W.Colors, P.BITSPERSAMPLE, P.SAMPLESPERPIXEL);
  Bind.Put(P);
  P.FILETYPE = lkftPNG;
}

TLKPreviewResult TLKPngOptionsPage::PreviewParams(TIOParamsVals& S, const TIOParamsVals*) const {
  LKColorValues(lkclPNG, W.Colors, S.BITSPERSAMPLE, S.SAMPLESPERPIXEL);
  // Only the live rows are written: filter, interlacing and compression; the background in S stays
  // as it was.
  Bind.PutLive(S);
  return lkprPalette;
}

void TLKPngOptionsPage::Panel1Click() {
  // The background is not live, so the host is only told of a change and the preview is not
  // refreshed.
  W.Background = ChooseBackground(Panel1);
  Host.Changed();
}
