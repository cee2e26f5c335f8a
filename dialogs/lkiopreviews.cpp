/*
 * Builds and runs the modal format-options dialog: a page control of per-format option pages above
 * a source view and a result view, with OK, Cancel, Preview and Apply buttons and a Lock Preview
 * box. The whole form is built in the constructor. On first activation the visible pages are
 * picked from the requested pages and the writable formats, every page loads its working values
 * from the caller's Params, and one preview runs. A preview saves the source picture with the
 * active page's values into a memory or null stream, shows the byte count, and fills the result
 * view either by loading the saved bytes back or by reducing a copy of the source. FGuard is off
 * while values are pushed into controls and on afterwards; pages call back into the form through
 * the TLKOptionsHost methods.
 */
#include "dialogs/lkiopreviews.h"

#include <cmath>

#include "core/lkbitmap.h"
#include "core/lklists.h"
#include "core/lkmath.h"
#include "dialogs/lkiopreviewslogic.h"
#include "dialogs/lkpalettedialog.h"
#include "io/lumerakio.h"
#include "platform/comctrls.h"
#include "platform/forms.h"
#include "platform/sysutils.h"
#include "processing/lumerakproc.h"
#include "views/lumerakview.h"

namespace {

// The client size the form's outer bounds, the page control and the views panel are laid out from.
constexpr Integer kClientWidth = kLKOptionsClientWidth, kClientHeight = 471;
constexpr Integer kPageHeight = kLKOptionsPageHeight;

/// Restores the screen cursor when it leaves, also on an exception.
struct TCursorGuard {
  // The cursor seen when the guard was made; the destructor puts it back even when the guarded
  // code throws.
  TCursor Old;
  explicit TCursorGuard(TCursor C) : Old(Screen->GetCursor()) { Screen->SetCursor(C); }
  ~TCursorGuard() { Screen->SetCursor(Old); }
};

}  // namespace

// The owner is not used: the dialog's own TForm is made without one and held by FForm.
TfIOPreviews::TfIOPreviews(TComponent*) { BuildForm(); }

TfIOPreviews::~TfIOPreviews() {
  // Runs before the form is reset, so the source view still exists when it is told to drop the
  // caller's bitmap.
  ReleasePicture();
  FForm.reset();
}

// Linear search of the size-label records; null when no record names that sheet.
TLabel* TfIOPreviews::CompressedSizeLabel(TTabSheet* Page) const {
  for (const auto& l : FLabels)
    if (l->Page == Page) return l->Compressed;
  return nullptr;
}

TLabel* TfIOPreviews::OriginalSizeLabel(TTabSheet* Page) const {
  for (const auto& l : FLabels)
    if (l->Page == Page) return l->Original;
  return nullptr;
}

// Goes through Holds rather than comparing one sheet, since a page may own a full and a simplified
// sheet.
TLKOptionsPage* TfIOPreviews::ActiveOptionsPage() const {
  TTabSheet* sheet = PageControl1->GetActivePage();
  for (const auto& p : FOptionPages)
    if (p->Holds(sheet)) return p.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Building

void TfIOPreviews::BuildForm() {
  // Every control below is created with this form as owner; FForm alone owns the form.
  FForm = std::make_unique<TForm>(nullptr);
  TForm* f = FForm.get();
  f->SetCaption("Parameters preview");
  f->SetBorderStyle(bsDialog);
  f->SetPosition(poScreenCenter);
  f->SetBounds(0, 0, kClientWidth + 8, kClientHeight + 27);
  PageControl1 = new TPageControl(f);
  PageControl1->SetParent(f);
  PageControl1->SetBounds(4, 4, kClientWidth - 8, kPageHeight);
  // FCaptions and FLabels are passed to the kit; SetLanguage and the size-label lookups read those
  // lists later.
  TLKPageKit kit(f, PageControl1, FCaptions, FLabels);
  // Each maker gets this form as host; the order of the makers becomes the tab order of
  // FOptionPages.
  for (TLKOptionsPageMaker make : LKOptionsPageMakers()) {
    FOptionPages.push_back(make(*this));
    FOptionPages.back()->Build(kit);
  }
  // Leaving a page switches the guard off; PageControl1Change switches it back on once the new
  // page is filled.
  PageControl1->OnChanging = [this](TObject*, bool&) { FGuard = false; };
  PageControl1->OnChange = [this](TObject*) { PageControl1Change(); };

  FViewsPanel = new TPanel(f);
  FViewsPanel->SetParent(f);
  FViewsPanel->SetBevelOuter(bvNone);
  FSourceLabel = new TLabel(f);
  FSourceLabel->SetParent(FViewsPanel);
  FSourceLabel->SetCaption("Source:");
  FCaptions.push_back({FSourceLabel, LKMSG_SOURCE, true});
  FResultLabel = new TLabel(f);
  FResultLabel->SetParent(FViewsPanel);
  FResultLabel->SetCaption("Result:");
  FCaptions.push_back({FResultLabel, LKMSG_RESULT, true});
  Lumerak1 = new TLumerakView(f);
  Lumerak1->SetParent(FViewsPanel);
  Lumerak1->SetBackGround(clWhite);
  Lumerak1->SetMouseInteract({miScroll, miZoom});
  Lumerak2 = new TLumerakView(f);
  Lumerak2->SetParent(FViewsPanel);
  Lumerak2->SetBackGround(clWhite);
  // Both views show the picture's transparency over the chessboard.
  Lumerak1->SetEnableAlphaChannel(true);
  Lumerak2->SetEnableAlphaChannel(true);
  ProgressBar1 = new TProgressBar(f);
  ProgressBar1->SetParent(FViewsPanel);
  LayoutViews(kPageHeight + 8, kClientHeight - 4);
  // Maps a stage's 0..100 into the bar: with FStages 2 the save reports 40 as 40/2+0 = 20, and the
  // load, with FOffset 50, reports 40 as 20+50 = 70. A zero stage count is treated as 1.
  auto progress = [this](TObject*, Integer per) {
    ProgressBar1->SetPosition(per / (FStages > 0 ? FStages : 1) + FOffset);
  };
  Lumerak1->SetOnProgress(progress);
  Lumerak2->SetOnProgress(progress);
  // Scrolling or zooming the source moves the result the same way, with painting locked between
  // the two settings.
  Lumerak1->OnViewChange = [this](TObject*, Integer) {
    Lumerak2->LockPaint();
    Lumerak2->SetZoom(Lumerak1->GetZoom());
    Lumerak2->SetViewXY(Lumerak1->GetViewX(), Lumerak1->GetViewY());
    Lumerak2->UnLockPaint();
  };

  // Stacks a button in the right-hand column and records its caption for translation without a
  // colon.
  auto button = [&](Integer Top, const char* Caption, TMsgLanguageWords Word) {
    auto* b = new TButton(f);
    b->SetParent(f);
    b->SetBounds(kClientWidth - 95, Top, 88, 25);
    b->SetCaption(Caption);
    FCaptions.push_back({b, Word, false});
    return b;
  };
  Button1 = button(kPageHeight + 12, "OK", LKMSG_OK);
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  // OK writes the active page's values into Params; the modal result then closes the form.
  Button1->OnClick = [this](TObject*) { Apply(); };
  Button2 = button(kPageHeight + 42, "Cancel", LKMSG_CANCEL);
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
  Button3 = button(kPageHeight + 72, "&Preview", LKMSG_PREVIEW);
  Button3->OnClick = [this](TObject*) { applyAct(); };
  Button4 = button(kPageHeight + 102, "&Apply", LKMSG_APPLY);
  Button4->SetEnabled(false);
  // Apply writes without closing and stays disabled until a page reports a change through Changed.
  Button4->OnClick = [this](TObject*) {
    Apply();
    Button4->SetEnabled(false);
  };
  chkLockPreview = new TCheckBox(f);
  chkLockPreview->SetParent(f);
  chkLockPreview->SetBounds(kClientWidth - 100, kPageHeight + 134, 98, 20);
  chkLockPreview->SetCaption("Lock Preview");
  chkLockPreview->SetHint("Automatically updates your preview with the changes you have selected");
  FCaptions.push_back({chkLockPreview, LKMSG_LOCKPREVIEW, false});
  // Before the first activation the box only toggles. Checking it previews at once, and while it
  // is checked Preview is disabled because Refresh previews after each change.
  chkLockPreview->OnClick = [this](TObject*) {
    if (!FActivationDone) return;
    if (chkLockPreview->GetChecked()) applyAct();
    Button3->SetEnabled(!chkLockPreview->GetChecked());
  };
  f->OnActivate = [this](TObject*) { FormActivate(); };
}

// ---------------------------------------------------------------------------
// Interface

void TfIOPreviews::SetLanguage(TMsgLanguage Language) {
  FForm->SetCaption(lkmsg(LKMSG_PARAMETERSPREVIEW, Language));
  for (const TLKOptionsCaption& c : FCaptions)
    c.Control->SetCaption(c.Framed ? " " + lkmsg(c.Word, Language) + " " : lkmsg(c.Word, Language) + (c.Colon ? ":" : ""));
  // The palette dialog's Cancel caption, with an accelerator in front.
  FPaletteCancelCaption = "&" + lkmsg(LKMSG_CANCEL, Language);
}

void TfIOPreviews::ShowPicture(TLKBitmap* Bitmap) {
  // The bitmap stays the caller's: the source view shows it as an external bitmap and
  // ReleasePicture detaches it. The result view is cleared until the next preview.
  FBitmap = Bitmap;
  Lumerak1->SetExternalBitmap(Bitmap);
  Lumerak1->Update();
  Lumerak2->Blank();
}

void TfIOPreviews::ReleasePicture() {
  if (FBitmap && Lumerak1) Lumerak1->SetExternalBitmap(nullptr);
  FBitmap = nullptr;
}

bool TfIOPreviews::SetPreviewParams(TPreviewParams Pages) {
  FPages = Pages;
  // ppAUTO adds the page of the parameters' file type. False when only ppAUTO is left, e.g. no
  // Params, or a type whose row has OptionPages 0.
  if ((FPages & PreviewPage(ppAUTO)) && Params) FPages |= LKPageOfFileType(Params->FILETYPE);
  return FPages != PreviewPage(ppAUTO);
}

void TfIOPreviews::LayoutViews(Integer Top, Integer Bottom) {
  // The panel is at least 60 high. Example: a height of 200 gives views 160 high at y 18, and the
  // bar at y 182.
  FViewsPanel->SetBounds(4, Top, kClientWidth - 110, std::max<Integer>(Bottom - Top, 60));
  const Integer vw = (FViewsPanel->GetWidth() - 12) / 2, vh = FViewsPanel->GetHeight() - 40;
  FSourceLabel->SetBounds(4, 0, vw, 16);
  FResultLabel->SetBounds(8 + vw, 0, vw, 16);
  Lumerak1->SetBounds(4, 18, vw, vh);
  Lumerak2->SetBounds(8 + vw, 18, vw, vh);
  ProgressBar1->SetBounds(4, vh + 22, FViewsPanel->GetWidth() - 8, 14);
}

bool TfIOPreviews::ShowModal() {
  // The simplified form uses the caller's PageControlHeight and FormHeight, and only when a form
  // height was given.
  if (Simplified && FormHeight > 0) {
    PageControl1->SetHeight(PageControlHeight);
    FForm->SetHeight(FormHeight);
    // The shorter form keeps the views whole: they and the buttons follow
    // the page control up, the views ending above the form's lower edge.
    // Lock Preview moves up with the form's lower edge.
    LayoutViews(PageControlHeight + 8, FForm->GetClientHeight() - 4);
    Integer top = PageControlHeight + 12;
    // Buttons sit 30 apart, starting 12 below the page control.
    for (TButton* b : {Button1, Button2, Button3, Button4}) {
      b->SetTop(top);
      top += 30;
    }
    // Scaled by screen resolution: 302 at 96 pixels per inch, 453 at 144.
    chkLockPreview->SetTop(LKTrunc(ScreenPixelsPerInch * 302.0 / 96.0));
  }
  // Apply is shown only when the caller asks for it; the flag is read on each showing.
  Button4->SetVisible(ApplyButtonVisible);
  // The caller's font for the form and every control on it.
  if (Font) FForm->SetFont(Font);
  return FForm->ShowModal() == mrOk;
}

// ---------------------------------------------------------------------------
// Activation, loading and showing

void TfIOPreviews::FormActivate() {
  // Closing a child dialog activates the form again: the set-up runs once,
  // so that values edited before are kept.
  if (FActivationDone) return;
  // Set before the controls change, so the check box handler may run the normal way while the
  // set-up proceeds.
  FActivationDone = true;
  // Guard on so the first page loads are taken as set-up rather than edits.
  FGuard = true;
  chkLockPreview->SetChecked(LockPreview);
  Button3->SetEnabled(!LockPreview);
  // Hidden while tabs are switched on and off, and shown again once every sheet is prepared.
  PageControl1->SetVisible(false);
  const TLKFileFormatInfo* info = Params ? LKFileFormatGetInfo(Params->FILETYPE) : nullptr;
  // Every tab is hidden first; the loop below shows only the usable ones.
  for (Integer i = 0; i < PageControl1->GetPageCount(); ++i) PageControl1->GetPage(i)->SetTabVisible(false);
  // A page shows only while its format can be written here; the last page
  // of the parameters' type becomes the active one.
  const TPreviewParams usable = LKAvailableOptionPages(
      (FPages & PreviewPage(ppALL)) ? TPreviewParams(0xFFFF) : FPages);
  TTabSheet* active = nullptr;
  for (const auto& page : FOptionPages) {
    // Sheet picks the simplified or the full variant of the page.
    TTabSheet* sheet = page->Sheet(Simplified);
    const bool visible = (usable & PreviewPage(page->Kind())) != 0;
    sheet->SetTabVisible(visible);
    if (visible && info && (info->OptionPages & PreviewPage(page->Kind()))) active = sheet;
  }
  if (active) PageControl1->SetActivePage(active);
  // The simplified pages are shorter: the settings beyond the essential ones
  // are hidden and the sizes move up below them, captions over values.
  for (const auto& page : FOptionPages) page->Prepare(Simplified);
  for (const auto& l : FLabels) {
    if (Simplified) {
      l->OriginalCaption->SetBounds(8, 61, 120, 16);
      l->Original->SetBounds(8, 77, 120, 16);
      l->CompressedCaption->SetBounds(200, 61, 120, 16);
      l->Compressed->SetBounds(200, 77, 120, 16);
    } else {
      l->OriginalCaption->SetBounds(8, kPageHeight - 66, 120, 16);
      l->Original->SetBounds(140, kPageHeight - 66, 120, 16);
      l->CompressedCaption->SetBounds(8, kPageHeight - 46, 120, 16);
      l->Compressed->SetBounds(140, kPageHeight - 46, 120, 16);
    }
  }
  Lumerak1->SetChessboardStyle(12, bsSolid);
  Lumerak2->SetChessboardStyle(12, bsSolid);
  PageControl1->SetVisible(true);
  // The order matters: load every page, show the active one, fit the source, then run the
  // page-change path. FActivated is set only after it, so the preview that path would start
  // returns at once and only the final applyAct previews, whether Lock Preview is on or not.
  ResetParameters();
  ApplyParameters();
  Lumerak1->Fit();
  PageControl1Change();
  FActivated = true;
  applyAct();
}

void TfIOPreviews::PageControl1Change() {
  FGuard = true;
  // Reloads every page from Params, so values edited on the page left are dropped; Apply is
  // disabled because the shown values now equal the caller's.
  ResetParameters();
  ApplyParameters();
  if (chkLockPreview->GetChecked()) applyAct();
  Button4->SetEnabled(false);
}

void TfIOPreviews::ResetParameters() {
  if (!Params) return;
  for (const auto& page : FOptionPages) page->Load(*Params);
}

void TfIOPreviews::ApplyParameters() {
  // Guard off while the page pushes its values into controls, so those updates are not taken as
  // edits.
  FGuard = false;
  TTabSheet* sheet = PageControl1->GetActivePage();
  // Row length times height, in 64 bits: 3000 rows of 3000 bytes give 9000000 bytes without
  // Integer overflow. Zero when no picture is shown.
  const Int64 original = FBitmap ? Int64(FBitmap->GetRowLen()) * FBitmap->GetHeight() : 0;
  if (TLabel* l = OriginalSizeLabel(sheet)) l->SetCaption(IntToStr(original) + " bytes");
  if (TLKOptionsPage* page = ActiveOptionsPage()) page->Show(sheet);
  FGuard = true;
}

// ---------------------------------------------------------------------------
// What the pages share

void TfIOPreviews::Refresh() {
  if (chkLockPreview->GetChecked()) applyAct();
}

void TfIOPreviews::Changed() { Button4->SetEnabled(true); }

// The result view's parameters: after a round trip, those the load read back.
const TIOParamsVals& TfIOPreviews::ResultParams() const { return *Lumerak2->GetLumerakIO()->GetIOParams(); }

// ---------------------------------------------------------------------------
// Preview

void TfIOPreviews::ShowSize(Int64 Size) {
  // Both variants of a page show the same size.
  const String text = IntToStr(Size) + " bytes";
  // Sheets without a size label are skipped.
  if (TLKOptionsPage* page = ActiveOptionsPage())
    for (TTabSheet* sheet : page->Sheets())
      if (TLabel* l = CompressedSizeLabel(sheet)) l->SetCaption(text);
}

void TfIOPreviews::applyAct() {
  // Nothing happens before activation, without a picture or without an active page.
  if (!FActivated || !FBitmap) return;
  TLKOptionsPage* page = ActiveOptionsPage();
  if (!page) return;
  TCursorGuard cursor(crHourGlass);
  TLumerakIO* src = Lumerak1->GetLumerakIO();
  TLumerakIO* dst = Lumerak2->GetLumerakIO();
  TIOParamsVals& sp = *src->GetIOParams();
  // The dithering the caller chose is used for the colour reductions of the save.
  src->SetDefaultDitherMethod(DitherMethod);
  FOffset = 0;
  // Resets the bar and offset on every way out, an exception included.
  struct TEnd {
    TfIOPreviews* Self;
    ~TEnd() {
      Self->ProgressBar1->SetPosition(0);
      Self->FOffset = 0;
    }
  } end{this};
  // The page writes its values into the source view's own parameters and says how the result is to
  // be shown.
  const TLKPreviewResult result = page->PreviewParams(sp, Params);
  // The streams below are this routine's: the saves and the load run here,
  // whatever the components' asynchronous mode says.
  TLKSyncScope sync;
  // Round trip: two stages, the save filling 0..50 of the bar and the load 50..100.
  if (result == lkprRoundTrip) {
    // Lossy formats: save, then load back what the file will show.
    FStages = 2;
    TMemoryStream memory;
    src->SaveToStream(&memory, page->FileType());
    ShowSize(memory.Size());
    // Rewound so the load reads the saved bytes from their start.
    memory.Seek(0, soBeginning);
    FOffset = 50;
    dst->LoadFromStreamFormat(&memory, page->FileType());
  } else {
    // The others only measure the save and imitate its colour reduction.
    FStages = 1;
    // The null stream keeps only the byte count of the save.
    TNulStream nul;
    src->SaveToStream(&nul, page->FileType());
    ShowSize(nul.Size());
    ShowReduced(result, sp);
  }
  // The result is shown at the source's zoom and scroll position.
  Lumerak2->LockPaint();
  Lumerak2->SetZoom(Lumerak1->GetZoom());
  Lumerak2->SetViewXY(Lumerak1->GetViewX(), Lumerak1->GetViewY());
  Lumerak2->UnLockPaint();
}

void TfIOPreviews::ShowReduced(TLKPreviewResult Result, TIOParamsVals& Source) {
  try {
    // When the copy fails the caption says so and the reduction below still runs on whatever the
    // result view holds.
    Lumerak2->Assign(Lumerak1);
  } catch (const std::exception&) {
    FForm->SetCaption("Result can not be shown but parameters may be entered");
  }
  TIOParamsVals& rp = *Lumerak2->GetLumerakIO()->GetIOParams();
  // The result takes the preview's parameters so its bits, samples and palette match what was
  // saved.
  rp.Assign(&Source);
  TLumerakProc* proc = Lumerak2->GetLumerakProc();
  // The colour count of the saved depth; reductions happen only for counts from 1 to 256.
  const Integer n = _GetNumCol(rp.BITSPERSAMPLE, rp.SAMPLESPERPIXEL);
  switch (Result) {
    case lkprGray:
      proc->ConvertToGray();
      rp.ColorMap.clear();
      rp.COLORMAPCOUNT = 0;
      break;
    case lkprConvert:
      if (n > 0 && n <= 256) proc->ConvertTo(n, DitherMethod);
      break;
    case lkprPalette:
      if (n > 256 || n <= 0) {
        rp.ColorMap.clear();
        rp.COLORMAPCOUNT = 0;
      } else {
        // The palette is sized to n black entries first, then filled by the reduction.
        rp.ColorMap.assign(size_t(n), TRGB{0, 0, 0});
        rp.COLORMAPCOUNT = n;
        proc->ConvertToPalette(n, rp.ColorMap.data(), DitherMethod);
      }
      break;
    case lkprKeep:
    case lkprRoundTrip:
      break;
  }
}

// ---------------------------------------------------------------------------
// OK and Apply

void TfIOPreviews::Apply() {
  // Without Params nothing is written; only the active page writes, so values edited on other
  // pages are not stored.
  if (!Params) return;
  if (TLKOptionsPage* page = ActiveOptionsPage()) page->Write(*Params);
}

// ---------------------------------------------------------------------------
// Colour panels

bool TfIOPreviews::ChooseFromResultPalette(Integer Count, TColor& Chosen) {
  const TIOParamsVals& rp = ResultParams();
  // The result's palette can be older and smaller than the colours now
  // chosen (Lock Preview off, colours raised): never show entries past its
  // end.
  const Integer available = Integer(rp.ColorMap.size()) < rp.COLORMAPCOUNT ? Integer(rp.ColorMap.size())
                                                                          : rp.COLORMAPCOUNT;
  // The smaller of the asked count, the map's length and its declared count: 16 asked with 8
  // entries shows 8. Zero or fewer: no dialog, false.
  const Integer n = Count < available ? Count : available;
  if (n <= 0) return false;
  // When set, OnPalette replaces the palette dialog and its answer is returned as it is.
  if (OnPalette) return OnPalette(rp.ColorMap.data(), n, FPaletteCancelCaption, Chosen);
  TLumerakPaletteDialog dialog(nullptr);
  dialog.SetPalette(rp.ColorMap.data(), n);
  dialog.GetCancelButton()->SetCaption(FPaletteCancelCaption);
  if (!dialog.Execute()) return false;
  Chosen = dialog.GetSelectedColor();
  return true;
}

std::unique_ptr<TLKPreviewsForm> LKCreatePreviewsForm(TComponent* Owner) {
  return std::make_unique<TfIOPreviews>(Owner);
}
