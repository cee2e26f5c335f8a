/*
 * Gives TGA its options page: one sheet with a colours list, a background panel, a compression
 * check, and edits for the image name and description. The simplified form hides the background
 * and both edits. Each control is bound once, and the colours are mapped by hand through the
 * lkclPNG list, whose entries match this sheet's three items.
 */
#include "dialogs/iopages/tga_page.h"

#include "dialogs/lkiopreviewslogic.h"
#include "io/lkformatrow.h"
#include "platform/comctrls.h"
#include "platform/stdctrls.h"

extern constinit const TLKOptionsPageMaker LKPage_TGA = LKMakeOptionsPage<TLKTgaOptionsPage>;

TLKTgaOptionsPage::TLKTgaOptionsPage(TLKOptionsHost& Host) : TLKOptionsPage(Host, ppTGA, lkftTGA) {}

void TLKTgaOptionsPage::Build(TLKPageKit& Kit) {
  TabSheetTGA1 = Kit.NewPage("TGA");
  Kit.Label(8, 8, "C&olors:", LKMSG_COLORS);
  ComboBox14 = Kit.Combo(120, 8, 110, {"B/W", "256", "16M"});
  TLabel* background = Kit.Label(250, 8, "&Background:", LKMSG_BACKGROUND);
  Panel5 = Kit.ColorPanel(350, 8);
  CheckBox1 = Kit.Check(8, 34, "Compression:", LKMSG_COMPRESSION, true);
  TLabel* name = Kit.Label(8, 60, "&Name:", LKMSG_NAME);
  Edit13 = Kit.Edit(120, 60, 200);
  TLabel* description = Kit.Label(8, 86, "&Description:", LKMSG_DESCRIPTION);
  Edit14 = Kit.Edit(120, 86, 200);
  FullOnly({background, Panel5, name, description, Edit13, Edit14});
  Panel5->OnClick = [this](TObject*) { Panel5Click(); };

  using P = TIOParamsVals;
  Bind.OnSheet(TabSheetTGA1);
  // The colours stand for two fields, samples and bits (Load and Write).
  Bind.Combo(ComboBox14, W.Colors, {}, kLKItemRaw).Live();
  Bind.Color(Panel5, W.Background, &P::TGA_BACKGROUND);
  // Only the colours and compression are live; name, description and background change what Write
  // stores but never the preview.
  Bind.Check(CheckBox1, W.Compressed, &P::TGA_COMPRESSED).Live();
  Bind.Text(Edit13, W.Name, &P::TGA_IMAGENAME);
  Bind.Text(Edit14, W.Descriptor, &P::TGA_DESCRIPTOR);
  // No Before or After: the page keeps no bits or samples of its own, so Write and PreviewParams
  // derive them from W.Colors each time.
  Bind.Handle(TabSheetTGA1);
  SetSheets(TabSheetTGA1);
}

void TLKTgaOptionsPage::Load(const TIOParamsVals& P) {
  Bind.Load(P);
  // On no match for the parameters' samples and bits, the previous W.Colors index is kept.
  W.Colors = LKColorIndex(lkclPNG, P.SAMPLESPERPIXEL, P.BITSPERSAMPLE, W.Colors);
}

void TLKTgaOptionsPage::Show(TTabSheet*) { Bind.Show(nullptr); }

void TLKTgaOptionsPage::Write(TIOParamsVals& P) const {
  LKColorValues(lkclPNG, W.Colors, P.BITSPERSAMPLE, P.SAMPLESPERPIXEL);
  Bind.Put(P);
  P.FILETYPE = lkftTGA;
}

TLKPreviewResult TLKTgaOptionsPage::PreviewParams(TIOParamsVals& S, const TIOParamsVals*) const {
  LKColorValues(lkclPNG, W.Colors, S.BITSPERSAMPLE, S.SAMPLESPERPIXEL);
  // Writes only TGA_COMPRESSED; the name, description and background in S stay as they were.
  Bind.PutLive(S);
  return lkprPalette;
}

void TLKTgaOptionsPage::Panel5Click() {
  W.Background = ChooseBackground(Panel5);
  // Only Apply is enabled; the background is not live, so the preview is not recomputed.
  Host.Changed();
}
