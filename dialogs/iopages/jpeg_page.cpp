/*
 * Builds the JPEG page's full sheet and a simplified sheet with quality alone, both bound to the
 * working values in W. The DCT method is bound for display only. Load and Put copy it by hand so
 * that methods past the combo's list pass through untouched. Write and PreviewParams both go
 * through Put.
 */
#include "dialogs/iopages/jpeg_page.h"

#include "io/lkformatrow.h"
#include "platform/comctrls.h"
#include "platform/stdctrls.h"

extern constinit const TLKOptionsPageMaker LKPage_JPEG = LKMakeOptionsPage<TLKJpegOptionsPage>;

TLKJpegOptionsPage::TLKJpegOptionsPage(TLKOptionsHost& Host) : TLKOptionsPage(Host, ppJPEG, lkftJPEG) {}

void TLKJpegOptionsPage::Build(TLKPageKit& Kit) {
  TabSheetJPEG1 = Kit.NewPage("JPEG");
  Kit.Label(8, 8, "&Quality:", LKMSG_QUALITY);
  Edit22 = Kit.Edit(120, 8, 40);
  TrackBar13 = Kit.Track(170, 4, 100, 5);
  Kit.Group(38, 104, LKMSG_ADVANCED);
  Kit.Label(14, 58, "&DCT method:", LKMSG_DCTMETHOD);
  ComboBox1 = Kit.Combo(130, 58, 90, {"ISLOW", "IFAST", "FLOAT"});
  Kit.Label(240, 58, "&Smoothing factor:", LKMSG_SMOOTHINGFACTOR, true, 130);
  Edit23 = Kit.Edit(375, 58, 40);
  UpDown11 = Kit.UpDown(Edit23, 100);
  CheckBox2 = Kit.Check(14, 86, "&Optimal Huffman", LKMSG_OPTIMALHUFFMAN, false);
  CheckBox3 = Kit.Check(240, 86, "P&rogressive", LKMSG_PROGRESSIVE, false);
  Kit.Label(14, 112, "P&hotometric:", LKMSG_PHOTOMETRIC);
  ComboBox13 = Kit.Combo(130, 112, 90, {"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"});
  Kit.EndGroup();

  TabSheetJPEG2 = Kit.NewPage("JPEG");
  Kit.Label(8, 8, "&Quality:", LKMSG_QUALITY);
  Edit16 = Kit.Edit(120, 8, 40);
  TrackBar2 = Kit.Track(170, 4, 100, 5);

  using P = TIOParamsVals;
  Bind.OnSheet(TabSheetJPEG1);
  Bind.Linked(Edit22, TrackBar13, W.Quality, &P::JPEG_QUALITY, 50).Live();
  // The DCT method has no field here: Load and Put keep methods beyond
  // the list.
  Bind.Combo(ComboBox1, W.Dct).Live();
  // Typed smoothing is clamped, so 150 is read as 100.
  Bind.Edit(Edit23, W.Smooth, &P::JPEG_SMOOTH, 0, UpDown11).Range(0, 100).Live();
  Bind.Check(CheckBox2, W.OptimalHuffman, &P::JPEG_OPTIMALHUFFMAN).Live();
  Bind.Check(CheckBox3, W.Progressive, &P::JPEG_PROGRESSIVE).Live();
  Bind.Combo(ComboBox13, W.ColorSpace, &P::JPEG_COLORSPACE).Live();
  Bind.OnSheet(TabSheetJPEG2);
  // No field is given, since the full sheet's quality row already carries W.Quality to and from
  // JPEG_QUALITY.
  Bind.Linked(Edit16, TrackBar2, W.Quality, {}, 50).Live();
  Bind.Handle(TabSheetJPEG1);
  Bind.Handle(TabSheetJPEG2);
  SetSheets(TabSheetJPEG1, TabSheetJPEG2);
}

void TLKJpegOptionsPage::Load(const TIOParamsVals& P) {
  Bind.Load(P);
  // Methods beyond the list leave the working value as it was.
  if (P.JPEG_DCTMETHOD <= ioJPEG_FLOAT) W.Dct = P.JPEG_DCTMETHOD;
}

void TLKJpegOptionsPage::Show(TTabSheet* Sheet) { Bind.Show(Sheet); }

void TLKJpegOptionsPage::Put(TIOParamsVals& P) const {
  Bind.Put(P);
  // This mirrors Load: a method past the list leaves P's own value in place.
  if (W.Dct <= ioJPEG_FLOAT) P.JPEG_DCTMETHOD = W.Dct;
}

void TLKJpegOptionsPage::Write(TIOParamsVals& P) const {
  // Sharing Put keeps the hand-copied DCT method in both the written and the previewed parameters.
  Put(P);
  P.FILETYPE = lkftJPEG;
}

TLKPreviewResult TLKJpegOptionsPage::PreviewParams(TIOParamsVals& S, const TIOParamsVals*) const {
  // Put writes every row, not only live ones, so the preview encodes with all current settings.
  Put(S);
  return lkprRoundTrip;
}
