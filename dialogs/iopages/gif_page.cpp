/*
 * Builds the GIF page's full and simplified sheets and binds their controls to the working values
 * in W. Loading, showing, writing and previewing then all run through Bind's rows. Both sheets
 * edit W.Bps, each through its own combo. The two colour panels take no typed input: a click picks
 * a colour from the result palette, stores it in W and tells the host.
 */
#include "dialogs/iopages/gif_page.h"

#include "io/lkformatrow.h"
#include "platform/comctrls.h"
#include "platform/stdctrls.h"

extern constinit const TLKOptionsPageMaker LKPage_GIF = LKMakeOptionsPage<TLKGifOptionsPage>;

TLKGifOptionsPage::TLKGifOptionsPage(TLKOptionsHost& Host) : TLKOptionsPage(Host, ppGIF, lkftGIF) {}

void TLKGifOptionsPage::Build(TLKPageKit& Kit) {
  TabSheetGIF1 = Kit.NewPage("GIF");
  Kit.Label(8, 8, "&Image index:", LKMSG_IMAGEINDEX);
  Edit9 = Kit.Edit(120, 8, 40);
  Kit.UpDown(Edit9, 1000);
  Kit.Label(250, 8, "&Colors:", LKMSG_COLORS);
  ComboBox5 = Kit.Combo(350, 8, 80, {"B/W", "4", "8", "16", "32", "64", "128", "256"});
  CheckBox4 = Kit.Check(8, 34, "&Transparent:", LKMSG_TRANSPARENT, true);
  Kit.Label(170, 34, "T&ransparent color:", LKMSG_TRANSPARENTCOLOR);
  Panel3 = Kit.ColorPanel(290, 34);
  CheckBox5 = Kit.Check(8, 60, "I&nterlaced:", LKMSG_INTERLACED, true);
  Kit.Label(170, 60, "&Background:", LKMSG_BACKGROUND);
  Panel4 = Kit.ColorPanel(290, 60);
  Kit.Group(88, 56, LKMSG_ADVANCED);
  Kit.Label(14, 110, "&Delay time:", LKMSG_DELAYTIME, true, 75);
  Edit12 = Kit.Edit(92, 110, 40);
  Kit.FixedLabel(136, 113, 40, "1/100 s");
  Kit.Label(196, 110, "&Horiz. Position:", LKMSG_HORIZPOSITION, true, 92);
  Edit10 = Kit.Edit(290, 110, 40);
  Kit.Label(346, 110, "&Vert. Position:", LKMSG_VERTPOSITION, true, 92);
  Edit11 = Kit.Edit(440, 110, 40);
  Kit.EndGroup();
  Panel3->OnClick = [this](TObject*) { Panel3Click(); };
  Panel4->OnClick = [this](TObject*) { Panel4Click(); };

  TabSheetGIF2 = Kit.NewPage("GIF");
  Kit.Label(8, 8, "&Colors:", LKMSG_COLORS);
  ComboBox18 = Kit.Combo(120, 8, 80, {"B/W", "4", "8", "16", "32", "64", "128", "256"});

  using P = TIOParamsVals;
  Bind.OnSheet(TabSheetGIF1);
  // The field pair gives a getter and a separate setter for the image index.
  Bind.Edit(Edit9, W.ImageIndex, {&P::GIF_IMAGEINDEX, &P::SetImageIndex});
  // kLKItemFromOne maps combo index i to Bps i + 1, so "B/W" at index 0 is 1 bit and "256" at
  // index 7 is 8 bits.
  Bind.Combo(ComboBox5, W.Bps, &P::BITSPERSAMPLE, kLKItemFromOne).Live();
  Bind.Check(CheckBox4, W.Transparent, &P::GIF_TRANSPARENT);
  Bind.Color(Panel3, W.TranspColor, &P::GIF_TRANSPCOLOR);
  Bind.Check(CheckBox5, W.Interlaced, &P::GIF_INTERLACED).Live();
  Bind.Color(Panel4, W.Background, &P::GIF_BACKGROUND);
  Bind.Edit(Edit12, W.Delay, &P::GIF_DELAYTIME);
  Bind.Edit(Edit10, W.XPos, &P::GIF_XPOS);
  Bind.Edit(Edit11, W.YPos, &P::GIF_YPOS);
  Bind.OnSheet(TabSheetGIF2);
  // No field is given, because the full sheet's combo already ties W.Bps to BITSPERSAMPLE.
  Bind.Combo(ComboBox18, W.Bps, {}, kLKItemFromOne).Live();
  // The transparent colour is chosen only for a transparent picture.
  Bind.Handle(TabSheetGIF1, {}, [this](TObject*) {
    Panel3->SetEnabled(W.Transparent);
    // Returning false adds no preview refresh of its own; only a changed live row asks for one.
    return false;
  });
  Bind.Handle(TabSheetGIF2);
  SetSheets(TabSheetGIF1, TabSheetGIF2);
}

void TLKGifOptionsPage::Load(const TIOParamsVals& P) { Bind.Load(P); }

void TLKGifOptionsPage::Show(TTabSheet* Sheet) {
  Bind.Show(Sheet);
  // The panel's enabled state is set again on showing, since the handler above runs only when a
  // control changes.
  if (Sheet == TabSheetGIF1) Panel3->SetEnabled(W.Transparent);
}

void TLKGifOptionsPage::Write(TIOParamsVals& P) const {
  Bind.Put(P);
  // FILETYPE is set after Put, so no bound row can overwrite it.
  P.FILETYPE = lkftGIF;
}

TLKPreviewResult TLKGifOptionsPage::PreviewParams(TIOParamsVals& S, const TIOParamsVals*) const {
  Bind.PutLive(S);
  // The preview is computed as a one-sample palette picture, matching lkprPalette.
  S.SAMPLESPERPIXEL = 1;
  return lkprPalette;
}

TRGB TLKGifOptionsPage::PickFromPalette(TPanel* Panel) {
  // A result without a colour map gets a preview first, so there is a palette to choose from.
  if (Host.ResultParams().COLORMAPCOUNT == 0) Host.Preview();
  TColor c = Panel->GetColor();
  // The palette offered has 2^Bps entries for Bps 1 to 8 (Bps 4 gives 16), otherwise 256.
  if (Host.ChooseFromResultPalette(W.Bps >= 1 && W.Bps <= 8 ? 1 << W.Bps : 256, c)) Panel->SetColor(c);
  // The panel keeps its old colour when no choice is made, and that colour is what is returned.
  return LKColorToTRGB(Panel->GetColor());
}

void TLKGifOptionsPage::Panel3Click() {
  W.TranspColor = PickFromPalette(Panel3);
  Host.Changed();
}

void TLKGifOptionsPage::Panel4Click() {
  W.Background = PickFromPalette(Panel4);
  Host.Changed();
}
