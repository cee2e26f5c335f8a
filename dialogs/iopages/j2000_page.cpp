/*
 * Builds the single JPEG 2000 sheet and binds the rate and the colour space. The rate goes to a
 * linked edit and track bar scaled by 1000, and the colour space to a combo. The photometric label
 * and combo appear only in the full form.
 */
#include "dialogs/iopages/j2000_page.h"

#include "io/lkformatrow.h"
#include "platform/comctrls.h"
#include "platform/stdctrls.h"

extern constinit const TLKOptionsPageMaker LKPage_J2000 = LKMakeOptionsPage<TLKJ2000OptionsPage>;

TLKJ2000OptionsPage::TLKJ2000OptionsPage(TLKOptionsHost& Host) : TLKOptionsPage(Host, ppJ2000, lkftJ2K) {}

void TLKJ2000OptionsPage::Build(TLKPageKit& Kit) {
  TabSheetJ20001 = Kit.NewPage("JPEG2000");
  Kit.Label(8, 8, "&Rate:", LKMSG_RATE);
  Edit15 = Kit.Edit(120, 8, 50);
  TrackBar1 = Kit.Track(180, 4, 1000, 20);
  TLabel* photometric = Kit.Label(8, 40, "P&hotometric:", LKMSG_PHOTOMETRIC);
  ComboBox15 = Kit.Combo(120, 40, 110, {"GrayScale", "RGB", "YCbCr"});
  FullOnly({photometric, ComboBox15});

  using P = TIOParamsVals;
  Bind.OnSheet(TabSheetJ20001);
  // The rate is shown in thousandths.
  Bind.Linked(Edit15, TrackBar1, W.Rate, 1000, &P::J2000_RATE, 1000).Live();
  Bind.Combo(ComboBox15, W.ColorSpace, &P::J2000_COLORSPACE).Live();
  Bind.Handle(TabSheetJ20001);
  SetSheets(TabSheetJ20001);
}

void TLKJ2000OptionsPage::Load(const TIOParamsVals& P) { Bind.Load(P); }

// The page has one sheet, so the sheet argument is not used.
void TLKJ2000OptionsPage::Show(TTabSheet*) { Bind.Show(nullptr); }

void TLKJ2000OptionsPage::Write(TIOParamsVals& P) const {
  P.BITSPERSAMPLE = 8;
  // Grayscale writes one sample per pixel and every other colour space writes three. These are set
  // before Put so bound fields come after them.
  P.SAMPLESPERPIXEL = W.ColorSpace == ioJ2000_GRAYLEV ? 1 : 3;
  Bind.Put(P);
  P.FILETYPE = lkftJ2K;
}

TLKPreviewResult TLKJ2000OptionsPage::PreviewParams(TIOParamsVals& S, const TIOParamsVals*) const {
  Bind.PutLive(S);
  // The preview always encodes 8-bit, three-sample data and decodes it again.
  S.BITSPERSAMPLE = 8;
  S.SAMPLESPERPIXEL = 3;
  return lkprRoundTrip;
}
