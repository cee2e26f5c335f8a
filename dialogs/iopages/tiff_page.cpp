/*
 * Builds and drives the TIFF options page: a full sheet and a simplified sheet, both bound through
 * Bind to one set of working values W. Load fills W from the parameters, Show puts W on the chosen
 * sheet, user edits flow back into W through the binding and the two change handlers, and Write or
 * PreviewParams put W into a parameter set. Compression, photometric, bits and samples are the
 * values the preview depends on. Store changes them together and reports whether any moved, so a
 * refresh is asked for only then. Prepare refills both compression lists to match whether the LZW
 * coder is present.
 */
#include "dialogs/iopages/tiff_page.h"

#include "dialogs/lkiopreviewslogic.h"
#include "io/lkformatrow.h"
#include "platform/comctrls.h"
#include "platform/stdctrls.h"

// Exported page maker, built from the page class by LKMakeOptionsPage; constinit requires it to be
// initialized at compile time, so it is ready before any dynamic initializer runs.
extern constinit const TLKOptionsPageMaker LKPage_TIFF = LKMakeOptionsPage<TLKTiffOptionsPage>;

namespace {
// Relies on the fax codings lying in one unbroken run from ioTIFF_CCITT1D to ioTIFF_G4FAX in the
// enum, the same four codings the compression lists show at items 1 to 4.
bool IsFax(TIOTIFFCompression C) { return C >= ioTIFF_CCITT1D && C <= ioTIFF_G4FAX; }
/// The compression lists hold "LZW" only while the LZW coder is installed.
const TLKComboItems kCompressionItems{
    [](Integer V) { return LKCompToCombo(TIOTIFFCompression(V), HasTIFFLZW()); },
    [](Integer I) { return Integer(LKComboToComp(I, HasTIFFLZW())); }};
}  // namespace

TLKTiffOptionsPage::TLKTiffOptionsPage(TLKOptionsHost& Host) : TLKOptionsPage(Host, ppTIFF, lkftTIFF) {}

void TLKTiffOptionsPage::Build(TLKPageKit& Kit) {
  TabSheetTIFF1 = Kit.NewPage("TIFF");
  Kit.Label(8, 8, "&Compression:", LKMSG_COMPRESSION);
  // The items are left empty here and Prepare fills them, because which items exist depends on
  // whether LZW is installed.
  ComboBox2 = Kit.Combo(120, 8, 110, {});
  Kit.Label(250, 8, "&Image index:", LKMSG_IMAGEINDEX);
  Edit1 = Kit.Edit(350, 8, 40);
  Kit.UpDown(Edit1, 1000);
  Kit.Label(8, 34, "P&hotometric:", LKMSG_PHOTOMETRIC);
  // The item order follows the TIOTIFFPhotometInterpret values, because MatchColors treats the
  // item index as the enum value; for example, item 2 is ioTIFF_RGB.
  ComboBox3 = Kit.Combo(120, 34, 110, {"WHITEISZERO/Gray", "BLACKISZERO/Gray", "RGB", "RGBPALETTE", "TRANSPMASK",
                                       "CMYK", "YCBCR", "CIELAB"});
  Kit.Label(250, 34, "C&olors:", LKMSG_COLORS);
  // Show and MatchColors set these indices directly: 0 for B/W, 2 for 256, 4 for 16M.
  ComboBox4 = Kit.Combo(350, 34, 80, {"B/W", "16", "256", "65536", "16M"});
  Kit.Group(62, 110, LKMSG_SCANNDEDDOCUMENTINFO);
  Kit.Label(14, 82, "H&oriz. Position (inch):", LKMSG_HORIZPOSITIONINCH, true, 140);
  Edit2 = Kit.Edit(160, 82, 40);
  Kit.Label(260, 82, "&Vert. Position (inch):", LKMSG_VERTPOSITIONINCH, true, 140);
  Edit3 = Kit.Edit(405, 82, 40);
  Kit.Label(14, 110, "&Name:", LKMSG_NAME);
  Edit4 = Kit.Edit(160, 110, 90);
  Kit.Label(260, 110, "&Description:", LKMSG_DESCRIPTION);
  Edit5 = Kit.Edit(405, 110, 90);
  Kit.Label(14, 138, "P&age name:", LKMSG_PAGENAME);
  Edit6 = Kit.Edit(160, 138, 90);
  Kit.Label(260, 138, "Page N&umber:", LKMSG_PAGENUMBER);
  Edit7 = Kit.Edit(405, 138, 30);
  Kit.Label(440, 138, "o&f", LKMSG_OF, false, 20);
  Edit8 = Kit.Edit(465, 138, 30);
  Kit.EndGroup();

  TabSheetTIFF2 = Kit.NewPage("TIFF");
  Kit.Label(8, 8, "&Compression:", LKMSG_COMPRESSION);
  ComboBox16 = Kit.Combo(120, 8, 110, {});
  Kit.Label(8, 34, "C&olors:", LKMSG_COLORS);
  ComboBox17 = Kit.Combo(120, 34, 110, {"2", "16", "256", "16777216"});

  using P = TIOParamsVals;
  Bind.OnSheet(TabSheetTIFF1);
  // Live marks the values the preview depends on: compression, photometric, bits and samples, the
  // same four that Store compares.
  Bind.Combo(ComboBox2, W.Compression, &P::TIFF_COMPRESSION, kCompressionItems).Live();
  // The image index is read from TIFF_IMAGEINDEX but written back through SetImageIndex.
  Bind.Edit(Edit1, W.ImageIndex, {&P::TIFF_IMAGEINDEX, &P::SetImageIndex});
  Bind.Combo(ComboBox3, W.Photometric, &P::TIFF_PHOTOMETINTEPRET).Live();
  // The colours list stands for the samples and bits, below.
  Bind.Trigger(ComboBox4);
  Bind.Edit(Edit2, W.XPos, &P::TIFF_XPOS);
  Bind.Edit(Edit3, W.YPos, &P::TIFF_YPOS);
  Bind.Text(Edit4, W.DocName, &P::TIFF_DOCUMENTNAME);
  Bind.Text(Edit5, W.Description, &P::TIFF_IMAGEDESCRIPTION);
  Bind.Text(Edit6, W.PageName, &P::TIFF_PAGENAME);
  Bind.Edit(Edit7, W.PageNumber, &P::TIFF_PAGENUMBER);
  Bind.Edit(Edit8, W.PageCount, &P::TIFF_PAGECOUNT);
  // Bits and samples have no control of their own. StoreColors or SimpleChange sets them from the
  // colours list, and the binding only carries them to and from the parameters.
  Bind.Value(W.Spp, &P::SAMPLESPERPIXEL).Live();
  Bind.Value(W.Bps, &P::BITSPERSAMPLE).Live();
  // On the full sheet, MatchColors runs before the sheet is read so that photometric and colours
  // agree. StoreColors runs after, turning the colours into bits and samples, and its result says
  // whether the preview values changed.
  Bind.Handle(
      TabSheetTIFF1, [this](TObject* S) { MatchColors(S); }, [this](TObject*) { return StoreColors(); });
  // The simplified sheet's two lists keep each other consistent: its
  // handler is the page's own.
  Bind.OnSheet(TabSheetTIFF2);
  // Shares W.Compression with ComboBox2 but names no parameter, so TIFF_COMPRESSION is read and
  // written only through the full sheet's binding, and both sheets show one compression.
  Bind.Combo(ComboBox16, W.Compression, {}, kCompressionItems);
  // These two lists bypass the binding's handlers: SimpleChange edits W itself and asks the host
  // to refresh.
  ComboBox16->OnChange = ComboBox17->OnChange = [this](TObject* S) { SimpleChange(S); };
  SetSheets(TabSheetTIFF1, TabSheetTIFF2);
}

void TLKTiffOptionsPage::Prepare(bool Simplified) {
  TLKOptionsPage::Prepare(Simplified);
  const bool lzw = HasTIFFLZW();
  // Both lists get the same items, in the order kCompressionItems expects, for the same HasTIFFLZW
  // answer; with LZW, JPEG is item 6, and without it, item 5. Clearing first keeps repeated calls
  // from duplicating items.
  for (TComboBox* c : {ComboBox2, ComboBox16}) {
    c->GetItems()->Clear();
    for (const char* i : {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX"}) c->GetItems()->Add(i);
    if (lzw) c->GetItems()->Add("LZW");
    c->GetItems()->Add("JPEG");
    c->GetItems()->Add("PACKBITS");
  }
}

void TLKTiffOptionsPage::Load(const TIOParamsVals& P) {
  // Loads every bound value into W first, so the check below sees the loaded compression. It maps
  // LZW to the list index it would have without LZW and back again, which gives the compression
  // that item stands for.
  Bind.Load(P);
  // Without the LZW coder the lists show such pictures as packbits: that is
  // then what the preview measures and what OK writes, not an LZW request
  // the writer would turn into an uncompressed file.
  if (W.Compression == ioTIFF_LZW && !HasTIFFLZW())
    W.Compression = LKComboToComp(LKCompToCombo(ioTIFF_LZW, false), false);
}

void TLKTiffOptionsPage::Show(TTabSheet* Sheet) {
  if (Sheet == TabSheetTIFF1) {
    Bind.Show(TabSheetTIFF1);
    // The colours follow the photometric where the two disagree.
    Integer colors = LKColorIndex(lkclTIFF, W.Spp, W.Bps, -1);
    // For example, photometric RGB with one sample of one bit gives index 0 from LKColorIndex and
    // is shown as 16M (4), while WHITEISZERO with 8 bits is shown as 256 (2). CMYK, YCBCR and
    // CIELAB all lie at or above ioTIFF_CMYK.
    if (W.Photometric >= ioTIFF_CMYK)
      colors = 4;
    else if (W.Photometric >= ioTIFF_RGB && colors == 0)
      colors = 4;
    else if (W.Photometric <= ioTIFF_BLACKISZERO)
      colors = W.Bps == 1 ? 0 : 2;
    ComboBox4->SetItemIndex(colors);
  } else {
    // Fax codings keep one bit, JPEG coding three samples of eight.
    if (IsFax(W.Compression)) W.Spp = W.Bps = 1;
    // These changes stay in W, so a later Write puts the forced bits and samples even if the user
    // touches nothing. They come before Bind.Show and the colours index so that both show the
    // forced values.
    if (W.Compression == ioTIFF_JPEG) W.Spp = 3, W.Bps = 8;
    Bind.Show(TabSheetTIFF2);
    ComboBox17->SetItemIndex(LKColorIndex(lkclTIFFSimple, W.Spp, W.Bps, -1));
  }
}

void TLKTiffOptionsPage::Write(TIOParamsVals& P) const {
  Bind.Put(P);
  P.FILETYPE = lkftTIFF;
}

TLKPreviewResult TLKTiffOptionsPage::PreviewParams(TIOParamsVals& S, const TIOParamsVals* Caller) const {
  // The preview encodes with the caller's LZW coder hooks, or with none when there is no caller.
  S.TIFF_LZWCompressor = Caller ? Caller->TIFF_LZWCompressor : nullptr;
  S.TIFF_LZWDecompressor = Caller ? Caller->TIFF_LZWDecompressor : nullptr;
  Bind.PutLive(S);
  // Only eight-bit single-sample gray is previewed as gray, and CMYK and later photometrics as
  // lkprKeep; every other case, RGB included, gives lkprPalette.
  if (W.Photometric <= ioTIFF_BLACKISZERO && W.Bps == 8 && W.Spp == 1) return lkprGray;
  if (W.Photometric >= ioTIFF_CMYK) return lkprKeep;
  return lkprPalette;
}

bool TLKTiffOptionsPage::Store(TIOTIFFCompression Compression, TIOTIFFPhotometInterpret Photometric, Integer Bps,
                               Integer Spp) {
  // Returning false when all four values match lets callers skip Host.Refresh.
  if (Compression == W.Compression && Photometric == W.Photometric && Bps == W.Bps && Spp == W.Spp) return false;
  W.Compression = Compression;
  W.Photometric = Photometric;
  W.Bps = Bps;
  W.Spp = Spp;
  return true;
}

void TLKTiffOptionsPage::MatchColors(TObject* Sender) {
  // The guard is off while the lists are set from code, so handlers that check it, as SimpleChange
  // does, ignore the changes this causes; it is turned back on at the end.
  Host.SetGuard(false);
  const Integer photometric = ComboBox3->GetItemIndex();
  if (Sender == ComboBox3) {
    // When photometric changes: gray with any colours other than B/W becomes 256, RGB and CMYK
    // onward become 16M, and a palette becomes 256. TRANSPMASK leaves the colours as they are.
    if (photometric <= ioTIFF_BLACKISZERO && ComboBox4->GetItemIndex() != 0) ComboBox4->SetItemIndex(2);
    if (photometric == ioTIFF_RGB || photometric >= ioTIFF_CMYK) ComboBox4->SetItemIndex(4);
    if (photometric == ioTIFF_RGBPALETTE) ComboBox4->SetItemIndex(2);
  } else if (Sender == ComboBox4) {
    switch (ComboBox4->GetItemIndex()) {
      case 0:
        // When colours change: B/W turns any non-gray photometric into BLACKISZERO, 16 turns it
        // into a palette, and 256 turns RGB or anything after the palette into a palette while
        // gray stays. 65536 and 16M change nothing.
        if (photometric > ioTIFF_BLACKISZERO) ComboBox3->SetItemIndex(ioTIFF_BLACKISZERO);
        break;
      case 1: ComboBox3->SetItemIndex(ioTIFF_RGBPALETTE); break;
      case 2:
        if (photometric == ioTIFF_RGB || photometric > ioTIFF_RGBPALETTE) ComboBox3->SetItemIndex(ioTIFF_RGBPALETTE);
        break;
      default: break;
    }
  }
  Host.SetGuard(true);
}

bool TLKTiffOptionsPage::StoreColors() {
  Integer bps = W.Bps, spp = W.Spp;
  // bps and spp start as the current values, and LKColorValues sets them from the list index. CMYK
  // then always takes four samples of eight bits, whatever the list says.
  LKColorValues(lkclTIFF, ComboBox4->GetItemIndex(), bps, spp);
  if (W.Photometric == ioTIFF_CMYK) bps = 8, spp = 4;
  return Store(W.Compression, W.Photometric, bps, spp);
}

void TLKTiffOptionsPage::SimpleChange(TObject* Sender) {
  // Ignores changes made from code while the guard is off, such as the SetItemIndex calls below.
  if (!Host.GuardOn()) return;
  // Uses the same HasTIFFLZW answer as Prepare, so the item index maps back to the compression
  // shown.
  TIOTIFFCompression comp = LKComboToComp(ComboBox16->GetItemIndex(), HasTIFFLZW());
  TIOTIFFPhotometInterpret phot = W.Photometric;
  Integer bps = W.Bps, spp = W.Spp;
  Host.SetGuard(false);
  if (Sender == ComboBox16) {
    // A fax coding forces the colours to 2 (one bit, one sample, BLACKISZERO), and JPEG forces
    // 16777216 (three samples of eight bits, YCBCR). Other codings keep the colours.
    if (IsFax(comp)) {
      ComboBox17->SetItemIndex(0);
      bps = spp = 1;
      phot = ioTIFF_BLACKISZERO;
    } else if (comp == ioTIFF_JPEG) {
      ComboBox17->SetItemIndex(3);
      bps = 8, spp = 3;
      phot = ioTIFF_YCBCR;
    }
  } else {
    LKColorValues(lkclTIFFSimple, ComboBox17->GetItemIndex(), bps, spp);
    // Picking colours the compression cannot carry falls back to uncompressed, for example any
    // colours of more than one bit while a fax coding is selected.
    if ((bps > 1 && IsFax(comp)) || (comp == ioTIFF_JPEG && bps != 8 && spp != 3)) {
      comp = ioTIFF_UNCOMPRESSED;
      ComboBox16->SetItemIndex(0);
    }
    if (bps == 16 && spp == 1) phot = ioTIFF_BLACKISZERO;
  }
  Host.SetGuard(true);
  // The guard is back on before the refresh, and Changed is reported even when Store found nothing
  // new.
  if (Store(comp, phot, bps, spp)) Host.Refresh();
  Host.Changed();
}
