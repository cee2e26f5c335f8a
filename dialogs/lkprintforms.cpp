/*
 * Builds two print forms on a shared base: a fixed dialog (TflkPrnForm2) and a maximized window
 * with a toolbar and menu (TflkPrnForm1). The base reads the controls into TLKPrintFormTexts and
 * hands them to the lkprintform functions. On first activation the base loads the stored
 * parameters into the controls. After that, edit changes, grid clicks, size choices, resizes and
 * printer set-up all redraw through PrintPreview, which either renders into the pane's page bitmap
 * or prints one page. The FActivating flag holds previews back while the code itself fills the
 * controls. Callers reach the forms through LKCreatePrintForm, whose adapter copies the I/O
 * component, unit, parameters and options onto the form just before showing it modally.
 */
#include "dialogs/lkprintforms.h"

#include "core/lkmsg.h"
#include "io/lkimagingannot.h"
#include "io/lumerakio.h"
#include "platform/glyphs.h"
#include "platform/graphics.h"
#include "platform/printers.h"
#include "views/lkvectdrawing.h"

// The whole pane is filled gray first, so any area the page bitmap does not cover stays gray; the
// page is then drawn at the top-left corner.
void TLKPrintPreviewPane::Paint() {
  TCanvas* c = GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(clGray);
  c->FillRect(GetClientRect());
  c->Draw(0, 0, &Page);
}

namespace {

// The list index is read directly as the size value (see Texts and ComboBox1Change), so this order
// must match that enumeration.
const char* const kSizeItems[4] = {"Normal", "Fit to page", "Stretch to page", "Specified size"};
}  // namespace

// These are hints for the nine grid buttons in row order, matching the position numbers 0..8 that
// Layout reads.
const char* const lkprintformui::GridHints[9] = {"Top Left",     "Top Center",  "Top Right",
                                                 "Center Left",  "Center",      "Center Right",
                                                 "Bottom Left",  "Bottom Center", "Bottom Right"};
using lkprintformui::GridHints;

// ---------------------------------------------------------------------------
// Shared

TflkPrnFormBase::TflkPrnFormBase(TComponent* Owner) : TForm(Owner) {
  // Every activation calls FormActivate, which returns early once FActivated is set.
  OnActivate = [this](TObject*) { FormActivate(); };
}

// Position stays -1 when no grid button is checked; Layout turns that into the centre and Save
// turns it into ppCenter.
TLKPrintFormTexts TflkPrnFormBase::Texts() const {
  TLKPrintFormTexts t;
  for (int i = 0; i < 4; ++i) t.Margin[i] = Edit[i]->GetText();
  t.Width = Edit[4]->GetText();
  t.Height = Edit[5]->GetText();
  t.Gamma = Edit[6]->GetText();
  t.Position = -1;
  for (int i = 0; i < 9; ++i)
    if (Grid[i]->GetChecked()) {
      t.Position = i;
      break;
    }
  t.SizeIndex = ComboBox1->GetItemIndex();
  return t;
}

void TflkPrnFormBase::LoadParameters() {
  if (!Params || !IO) return;
  TLKPrintFormTexts t;
  TLKBitmap* bmp = IO->GetLKBitmap();
  // A missing bitmap gives a 0x0 picture, so a width or height computed from it is 0.
  lkprintform::Load(*Params, t, MeasureUnit, bmp ? bmp->GetWidth() : 0, bmp ? bmp->GetHeight() : 0,
                    IO->GetIOParams()->DPIX, IO->GetIOParams()->DPIY, gDefaultDPIX);
  for (int i = 0; i < 4; ++i) Edit[i]->SetText(t.Margin[i]);
  Edit[4]->SetText(t.Width);
  Edit[5]->SetText(t.Height);
  Edit[6]->SetText(t.Gamma);
  // Load only passes positions up to ppBottomRight and otherwise ppCenter, which is what makes
  // this index usable.
  Grid[t.Position]->SetChecked(true);
  ComboBox1->SetItemIndex(t.SizeIndex);
  // The width and height edits are shown only for a specified size.
  ShowSizeControls(t.SizeIndex == lksSPECIFIEDSIZE);
}

void TflkPrnFormBase::SaveParameters() {
  // Params is left unchanged when none is set.
  if (Params) lkprintform::Save(Texts(), *Params);
}

void TflkPrnFormBase::ShowSizeControls(bool Show) {
  // Indices 4 and 5 are the width and height. EditLabel entries are filled only by AddEditLabels,
  // which only TflkPrnForm1 calls, hence the null check.
  for (int i = 4; i < 6; ++i) {
    Edit[i]->SetEnabled(Show);
    Edit[i]->SetVisible(Show);
    UpDown[i]->SetEnabled(Show);
    UpDown[i]->SetVisible(Show);
    if (EditLabel[i]) EditLabel[i]->SetVisible(Show);
  }
}

void TflkPrnFormBase::FormActivate() {
  // Once per showing: a child dialog closing (printer set-up) activates the
  // form again and must not bring back the stored values over the edits.
  if (FActivated) return;
  FActivated = true;
  // FActivating keeps each edit's OnChange from previewing while it is filled, and a single
  // preview follows at the end.
  FActivating = true;
  LoadParameters();
  // A form with no size selected after loading shows fit to page.
  if (ComboBox1->GetItemIndex() < 0) ComboBox1->SetItemIndex(lksFITTOPAGE);
  FActivating = false;
  PrintPreview(false);
}

void TflkPrnFormBase::PrintPreview(bool Print) {
  // Nothing happens while controls are being filled or when no I/O component is set.
  if (FActivating || !IO) return;
  // CanPreview holds back only previews; printing goes ahead regardless.
  if (!Print && !CanPreview()) return;
  const TLKPrintLayout l = lkprintform::Layout(Texts(), MeasureUnit);
  // With annotations printed, a copy of the picture with them burnt in is
  // printed by an I/O component of its own with the source's resolution and
  // printing filter.
  TLumerakIO* src = IO;
  std::unique_ptr<TLumerakIO> burnt;
  // burnt owns the annotated copy and frees it when the method returns, after the print or preview
  // is done.
  if (PrintAnnotations && IO->GetIOParams()->GetImagingAnnot()->GetObjectsCount() > 0) {
    burnt = std::make_unique<TLumerakIO>(nullptr);
    burnt->GetLKBitmap()->Assign(IO->GetLKBitmap());
    // If burning fails, the original picture is used and the copy is still freed.
    if (lkprintformui::BurnAnnotations(burnt->GetLKBitmap(), IO->GetIOParams())) {
      burnt->GetIOParams()->DPIX = IO->GetIOParams()->DPIX;
      burnt->GetIOParams()->DPIY = IO->GetIOParams()->DPIY;
      burnt->SetPrintingFilter(IO->GetPrintingFilter());
      src = burnt.get();
    }
  }
  if (Print) {
    TPrinter* p = Printer();
    p->Title = TaskName;
    // On failure, Abort ends the document and the error is rethrown to the caller. EndDoc and the
    // page count run only on success.
    p->BeginDoc();
    try {
      src->PrintImage(nullptr, l.MarginLeft, l.MarginTop, l.MarginRight, l.MarginBottom, l.VerticalPos,
                      l.HorizontalPos, l.Size, l.Width, l.Height, l.Gamma);
    } catch (...) {
      p->Abort();
      throw;
    }
    p->EndDoc();
    ++PagesPrinted;
    return;
  }
  // The preview renders into the pane's page bitmap at the pane's current size, and Invalidate
  // then lets Paint draw it.
  src->PreviewPrintImage(&Preview->Page, Preview->GetWidth(), Preview->GetHeight(), nullptr, l.MarginLeft,
                         l.MarginTop, l.MarginRight, l.MarginBottom, l.VerticalPos, l.HorizontalPos, l.Size, l.Width,
                         l.Height, l.Gamma);
  Preview->Invalidate();
}

void TflkPrnFormBase::PrinterSetup() {
  TPrinterSetupDialog dialog;
  dialog.Execute();
  // The preview is refreshed whatever the dialog returns, since the printer page may have changed.
  PrintPreview(false);
}

void TflkPrnFormBase::ComboBox1Change(TObject*) {
  ShowSizeControls(ComboBox1->GetItemIndex() == lksSPECIFIEDSIZE);
  PrintPreview(false);
}

void TflkPrnFormBase::incdecmargins(TEdit* Target, TUDBtnType Button) {
  // Margins, width and height step by hundredths; btNext is the up arrow.
  Target->SetText(lkprintform::Stepped(Target->GetText(), Button == btNext, 0.01));
}

void TflkPrnFormBase::UpDown7Click(TObject*, TUDBtnType Button) {
  // Gamma steps by tenths.
  Edit[6]->SetText(lkprintform::Stepped(Edit[6]->GetText(), Button == btNext, 0.1));
}

// Control makers and the events both forms share: every edit previews on
// change, the margin, width and height steppers step by 0.01 and the gamma
// stepper by 0.1 (never below 0), every grid button previews.
namespace lkprintformui {

TEdit* NewEdit(TWinControl* Parent, TComponent* Owner, Integer X, Integer Y, Integer W, const String& Text) {
  auto* e = new TEdit(Owner);
  e->SetParent(Parent);
  e->SetBounds(X, Y, W, 21);
  e->SetText(Text);
  return e;
}

TUpDown* NewUpDown(TWinControl* Parent, TComponent* Owner, Integer X, Integer Y) {
  auto* u = new TUpDown(Owner);
  u->SetParent(Parent);
  u->SetBounds(X, Y, 16, 21);
  // The up-down is tied to no edit; its clicks reach Stepped through OnClick, and the wide range
  // keeps its own position from reaching a limit.
  u->SetMin(-32000);
  u->SetMax(32000);
  return u;
}

void WireControls(TflkPrnFormBase* F) {
  for (int i = 0; i < 7; ++i) {
    // Each of the first six steppers captures i by value, so each one steps its own edit through
    // incdecmargins.
    F->Edit[i]->OnChange = [F](TObject*) { F->PrintPreview(false); };
    if (i < 6) F->UpDown[i]->OnClick = [F, i](TObject*, TUDBtnType b) { F->incdecmargins(F->Edit[i], b); };
  }
  F->UpDown[6]->OnClick = [F](TObject* Sender, TUDBtnType b) { F->UpDown7Click(Sender, b); };
  for (int i = 0; i < 9; ++i) F->Grid[i]->OnClick = [F](TObject*) { F->PrintPreview(false); };
  // These are the English size items; TflkPrnForm2's SetLanguage replaces them with translated
  // ones.
  for (const char* s : kSizeItems) F->ComboBox1->GetItems()->Add(s);
  F->ComboBox1->OnChange = [F](TObject* Sender) { F->ComboBox1Change(Sender); };
  // Centre is checked as the starting position, and LoadParameters later checks the stored one.
  F->Grid[ppCenter]->SetChecked(true);
}

void SetToolBarTexts(TflkPrnFormBase* F, TButton* Setup, TButton* Print, TButton* Close, TMsgLanguage Value) {
  // The order follows the edit indices: four margins, then width, height and gamma.
  const TMsgLanguageWords edits[7] = {LKMSG_TOPMARGIN, LKMSG_LEFTMARGIN, LKMSG_RIGHTMARGIN, LKMSG_BOTTOMMARGIN,
                                      LKMSG_WIDTH,     LKMSG_HEIGHT,     LKMSG_GAMMACORRECTION};
  for (int i = 0; i < 7; ++i) F->Edit[i]->SetHint(lkmsg(edits[i], Value));
  // The captions say what each edit holds, shortly: the margins by their
  // side, then the size (the gamma's caption has no shorter text).
  const TMsgLanguageWords captions[6] = {LKMSG_TOP, LKMSG_LEFT, LKMSG_RIGHT, LKMSG_BOTTOM, LKMSG_WIDTH, LKMSG_HEIGHT};
  for (int i = 0; i < 6; ++i)
    if (F->EditLabel[i]) F->EditLabel[i]->SetCaption(lkmsg(captions[i], Value));
  F->ComboBox1->SetHint(lkmsg(LKMSG_LOCATIONSIZE, Value));
  // The nine grid hints are taken as consecutive message words starting at LKMSG_TOPLEFT, in grid
  // order.
  for (int i = 0; i < 9; ++i) F->Grid[i]->SetHint(lkmsg(static_cast<TMsgLanguageWords>(LKMSG_TOPLEFT + i), Value));
  Setup->SetHint(lkmsg(LKMSG_PRINTSETUP, Value));
  Print->SetHint(lkmsg(LKMSG_PRINT, Value));
  Close->SetCaption(lkmsg(LKMSG_CLOSE2, Value));
}

void AddEditLabels(TflkPrnFormBase* F, TWinControl* Parent) {
  const char* const captions[7] = {"Top", "Left", "Right", "Bottom", "Width", "Height", "Gamma"};
  for (int i = 0; i < 7; ++i) {
    auto* l = new TLabel(F);
    l->SetParent(Parent);
    l->SetCaption(captions[i]);
    // Each label sits 15 pixels above its edit, aligned with the edit's left edge.
    l->SetBounds(F->Edit[i]->GetLeft(), F->Edit[i]->GetTop() - 15, 60, 14);
    F->EditLabel[i] = l;
  }
}

bool BurnAnnotations(TLKBitmap* Bitmap, TIOParamsVals* Params) {
  TLKImagingAnnot* annot = Params != nullptr ? Params->GetImagingAnnot() : nullptr;
  // Returns false and leaves the bitmap as it was when there is nothing to draw.
  if (Bitmap == nullptr || annot == nullptr || annot->GetObjectsCount() == 0) return false;
  TLKVectDrawing drawing;
  LKAnnotToDrawing(*annot, drawing);
  // The bitmap is switched to 24-bit RGB before the annotation objects are drawn onto it.
  Bitmap->SetPixelFormat(lk24RGB);
  drawing.DrawObjectsToBitmap(Bitmap, false);
  return true;
}

}  // namespace lkprintformui
using lkprintformui::NewEdit;
using lkprintformui::NewUpDown;
using lkprintformui::WireControls;

// ---------------------------------------------------------------------------
// The print dialog

TflkPrnForm2::TflkPrnForm2(TComponent* Owner) : TflkPrnFormBase(Owner) {
  SetCaption("Print");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(664);
  SetClientHeight(356);
  auto group = [this](Integer X, Integer Y, Integer W, Integer H, const String& Caption) {
    auto* g = new TGroupBox(this);
    g->SetParent(this);
    g->SetBounds(X, Y, W, H);
    g->SetCaption(Caption);
    return g;
  };
  auto label = [this](TWinControl* Parent, Integer X, Integer Y, const String& Caption) {
    auto* l = new TLabel(this);
    l->SetParent(Parent);
    l->SetBounds(X, Y + 3, 60, 13);
    l->SetCaption(Caption);
    return l;
  };
  // The dialog is laid out at fixed pixel positions, with the margin rows stacked 25 pixels apart.
  GroupBox1 = group(8, 8, 200, 126, " Margins (inches) ");
  const char* const marginNames[4] = {"Top", "Left", "Right", "Bottom"};
  for (int i = 0; i < 4; ++i) {
    Label[i] = label(GroupBox1, 10, 20 + i * 25, marginNames[i]);
    Edit[i] = NewEdit(GroupBox1, this, 80, 20 + i * 25, 80, "1");
    UpDown[i] = NewUpDown(GroupBox1, this, 160, 20 + i * 25);
  }
  GroupBox2 = group(8, 140, 200, 100, " Position ");
  for (int i = 0; i < 9; ++i) {
    Grid[i] = new TRadioButton(this);
    Grid[i]->SetParent(GroupBox2);
    Grid[i]->SetBounds(50 + (i % 3) * 40, 22 + (i / 3) * 24, 20, 20);
    Grid[i]->SetHint(GridHints[i]);
    LKSetButtonGlyph(Grid[i], static_cast<TLKGlyph>(lkgPosTopLeft + i));
    Grid[i]->SetShowHint(true);
  }
  GroupBox3 = group(8, 246, 200, 102, " Size ");
  ComboBox1 = new TComboBox(this);
  ComboBox1->SetParent(GroupBox3);
  ComboBox1->SetStyle(csDropDownList);
  ComboBox1->SetBounds(10, 20, 180, 21);
  // Label indices are: 0..3 the margins, 4 and 5 width and height, 6 and 7 their unit captions, 8
  // gamma and 9 units.
  Label[4] = label(GroupBox3, 10, 48, "Width");
  Label[5] = label(GroupBox3, 10, 74, "Height");
  Edit[4] = NewEdit(GroupBox3, this, 60, 48, 60, "6");
  Edit[5] = NewEdit(GroupBox3, this, 60, 74, 60, "4");
  UpDown[4] = NewUpDown(GroupBox3, this, 120, 48);
  UpDown[5] = NewUpDown(GroupBox3, this, 120, 74);
  Label[6] = label(GroupBox3, 140, 48, "inches");
  Label[7] = label(GroupBox3, 140, 74, "inches");
  GroupBox4 = group(216, 8, 140, 56, " Gamma correction ");
  Label[8] = label(GroupBox4, 10, 22, "Value");
  Edit[6] = NewEdit(GroupBox4, this, 60, 22, 50, "1");
  UpDown[6] = NewUpDown(GroupBox4, this, 110, 22);
  GroupBox6 = group(216, 70, 140, 56, " Measure units ");
  Label[9] = label(GroupBox6, 10, 22, "Units");
  ComboBox2 = new TComboBox(this);
  ComboBox2->SetParent(GroupBox6);
  ComboBox2->SetStyle(csDropDownList);
  ComboBox2->SetBounds(50, 22, 80, 21);
  ComboBox2->GetItems()->Add("Inches");
  ComboBox2->GetItems()->Add("cm");
  GroupBox5 = group(364, 8, 292, 300, " Preview ");
  Preview = new TLKPrintPreviewPane(this);
  Preview->SetParent(GroupBox5);
  Preview->SetAlign(alClient);
  Button4 = new TButton(this);
  Button4->SetParent(this);
  Button4->SetBounds(216, 140, 140, 25);
  Button4->SetCaption("Printer Setup");
  Button1 = new TButton(this);
  Button1->SetParent(this);
  Button1->SetBounds(500, 320, 75, 25);
  Button1->SetCaption("OK");
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  Button2 = new TButton(this);
  Button2->SetParent(this);
  Button2->SetBounds(581, 320, 75, 25);
  Button2->SetCaption("Cancel");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
  WireControls(this);
  ShowSizeControls(false);
  // The units group stays hidden until FormActivate finds a selectable unit.
  GroupBox6->SetVisible(false);

  // The dialog's edits and grid print-preview through printpreview, whose
  // sender decides between printing and previewing.
  for (int i = 0; i < 7; ++i) Edit[i]->OnChange = [this](TObject* Sender) { printpreview(Sender); };
  for (int i = 0; i < 9; ++i) Grid[i]->OnClick = [this](TObject* Sender) { printpreview(Sender); };
  ComboBox2->OnChange = [this](TObject* Sender) { ComboBox2Change(Sender); };
  Button4->OnClick = [this](TObject* Sender) { Button4Click(Sender); };
  Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
}

void TflkPrnForm2::FormActivate() {
  if (FActivated) return;
  // Only the two selectable units show the unit list; its item index 1 stands for centimetres.
  const bool selectable = MeasureUnit == lkduSelectableDefInches || MeasureUnit == lkduSelectableDefCm;
  GroupBox6->SetVisible(selectable);
  if (selectable) {
    // Held so that setting the unit list cannot trigger a preview before the parameters are
    // loaded.
    FActivating = true;
    ComboBox2->SetItemIndex(MeasureUnit == lkduSelectableDefCm ? 1 : 0);
    FActivating = false;
  }
  SetLanguage_units();
  // The unit captions are set first; the base then loads the parameters and previews once.
  TflkPrnFormBase::FormActivate();
}

void TflkPrnForm2::ComboBox2Change(TObject*) {
  // MeasureUnit is updated even when the factor stays the same, so Layout and SetLanguage_units
  // see the chosen unit.
  const TLKDialogsMeasureUnit to = ComboBox2->GetItemIndex() == 1 ? lkduSelectableDefCm : lkduSelectableDefInches;
  const TLKDialogsMeasureUnit from = MeasureUnit;
  MeasureUnit = to;
  if (lkprintform::XMult(from) == lkprintform::XMult(to)) return;
  TLKPrintFormTexts t = Texts();
  // For example, a top margin of 2.54 in inches becomes 6.452 in centimetres. Gamma is not
  // touched.
  lkprintform::ConvertUnits(t, from, to);
  // The previous flag is restored rather than cleared, so a switch made during activation leaves
  // previews held back.
  const bool was = FActivating;
  FActivating = true;
  for (int i = 0; i < 4; ++i) Edit[i]->SetText(t.Margin[i]);
  Edit[4]->SetText(t.Width);
  Edit[5]->SetText(t.Height);
  FActivating = was;
  SetLanguage_units();
  PrintPreview(false);
}

void TflkPrnForm2::Button4Click(TObject*) { PrinterSetup(); }

void TflkPrnForm2::Button1Click(TObject*) {
  // The parameters are stored before printing, so they are kept even if printing then throws.
  SaveParameters();
  printpreview(Button1);
}

// Only Button1 prints. Every edit and grid button arrives here with itself as sender and so
// previews.
void TflkPrnForm2::printpreview(TObject* Sender) { PrintPreview(Sender == Button1); }

void TflkPrnForm2::ShowSizeControls(bool Show) {
  TflkPrnFormBase::ShowSizeControls(Show);
  // Labels 4 to 7 are the width and height captions and their unit captions.
  for (int i = 4; i < 8; ++i) {
    Label[i]->SetEnabled(Show);
    Label[i]->SetVisible(Show);
  }
}

void TflkPrnForm2::SetLanguage_units() {
  const bool cm = MeasureUnit == lkduCm || MeasureUnit == lkduSelectableDefCm;
  const String inches = lkmsg(LKMSG_INCHES, Language);
  // "cm" is fixed text, while the inch word is translated.
  GroupBox1->SetCaption(" " + lkmsg(LKMSG_MARGINS, Language) + (cm ? " (cm) " : " (" + inches + ") "));
  Label[6]->SetCaption(cm ? "cm" : inches);
  Label[7]->SetCaption(cm ? "cm" : inches);
}

void TflkPrnForm2::SetLanguage(TMsgLanguage Value) {
  Language = Value;
  SetCaption(lkmsg(LKMSG_PRINT, Value));
  SetLanguage_units();
  Label[0]->SetCaption(lkmsg(LKMSG_TOP, Value));
  Label[1]->SetCaption(lkmsg(LKMSG_LEFT, Value));
  Label[2]->SetCaption(lkmsg(LKMSG_RIGHT, Value));
  Label[3]->SetCaption(lkmsg(LKMSG_BOTTOM, Value));
  GroupBox2->SetCaption(" " + lkmsg(LKMSG_POSITION, Value) + " ");
  GroupBox5->SetCaption(" " + lkmsg(LKMSG_PREVIEW, Value) + " ");
  GroupBox3->SetCaption(" " + lkmsg(LKMSG_SIZE, Value) + " ");
  // The selection is saved and restored around refilling the list, which Clear would otherwise
  // lose.
  const Integer index = ComboBox1->GetItemIndex();
  ComboBox1->GetItems()->Clear();
  for (TMsgLanguageWords w : {LKMSG_NORMAL, LKMSG_FITTOPAGE, LKMSG_STRETCHTOPAGE, LKMSG_SPECIFIEDSIZE})
    ComboBox1->GetItems()->Add(lkmsg(w, Value));
  ComboBox1->SetItemIndex(index);
  Label[4]->SetCaption(lkmsg(LKMSG_WIDTH, Value));
  Label[5]->SetCaption(lkmsg(LKMSG_HEIGHT, Value));
  GroupBox4->SetCaption(" " + lkmsg(LKMSG_GAMMACORRECTION, Value) + " ");
  Label[8]->SetCaption(lkmsg(LKMSG_VALUE2, Value));
  Button1->SetCaption(lkmsg(LKMSG_OK, Value));
  Button2->SetCaption(lkmsg(LKMSG_CANCEL, Value));
  Button4->SetCaption(lkmsg(LKMSG_PRINTSETUP, Value) + "...");
  GroupBox6->SetCaption(lkmsg(LKMSG_MEASUREUNITS, Value));
  Label[9]->SetCaption(lkmsg(LKMSG_UNITS, Value));
  // Only the inches item is translated; "cm" stays as it is.
  ComboBox2->GetItems()->Put(0, lkmsg(LKMSG_INCHES, Value));
}

// ---------------------------------------------------------------------------
// The full-window preview

TflkPrnForm1::TflkPrnForm1(TComponent* Owner) : TflkPrnFormBase(Owner) {
  SetCaption("Print");
  SetBounds(0, 0, 900, 534);
  SetWindowState(wsMaximized);
  SetShowHint(true);
  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetAlign(alTop);
  Panel1->SetHeight(44);
  Panel1->SetShowHint(true);
  // next hands out x positions from left to right with a 2-pixel gap, e.g. next(18) first returns
  // 4 and moves x to 24.
  Integer x = 4;
  auto next = [&x](Integer W) {
    const Integer at = x;
    x += W + 2;
    return at;
  };
  for (int i = 0; i < 9; ++i) {
    Grid[i] = new TRadioButton(this);
    Grid[i]->SetParent(Panel1);
    Grid[i]->SetBounds(next(18), 20, 18, 20);
    Grid[i]->SetHint(GridHints[i]);
    LKSetButtonGlyph(Grid[i], static_cast<TLKGlyph>(lkgPosTopLeft + i));
  }
  const char* const hints[7] = {"Top Margin", "Left Margin", "Right Margin", "Bottom Margin", "Width", "Height",
                                "Gamma Correction"};
  const char* const texts[7] = {"1", "1", "1", "1", "6", "4", "1"};
  // Margins come first, then the size list, then width, height and gamma, so the toolbar reads in
  // that order.
  for (int i = 0; i < 4; ++i) {
    Edit[i] = NewEdit(Panel1, this, next(44), 19, 44, texts[i]);
    UpDown[i] = NewUpDown(Panel1, this, next(16), 19);
    Edit[i]->SetHint(hints[i]);
  }
  ComboBox1 = new TComboBox(this);
  ComboBox1->SetParent(Panel1);
  ComboBox1->SetStyle(csDropDownList);
  ComboBox1->SetBounds(next(110), 19, 110, 21);
  ComboBox1->SetHint("Location/size");
  for (int i = 4; i < 7; ++i) {
    Edit[i] = NewEdit(Panel1, this, next(44), 19, 44, texts[i]);
    UpDown[i] = NewUpDown(Panel1, this, next(16), 19);
    Edit[i]->SetHint(hints[i]);
  }
  // Labels are added after the edits exist, because they take their positions from them.
  lkprintformui::AddEditLabels(this, Panel1);
  auto button = [this, &next](const String& Caption, const String& Hint, Integer W) {
    auto* b = new TButton(this);
    b->SetParent(Panel1);
    b->SetBounds(next(W), 18, W, 24);
    b->SetCaption(Caption);
    b->SetHint(Hint);
    return b;
  };
  SpeedButton10 = button("Setup", "Print Setup", 50);
  SpeedButton11 = button("Print", "Print", 50);
  SpeedButton12 = button("&Close", "Close", 50);
  Preview = new TLKPrintPreviewPane(this);
  Preview->SetParent(this);
  Preview->SetAlign(alClient);
  WireControls(this);
  ShowSizeControls(false);

  MainMenu1 = new TMainMenu(this);
  auto item = [this](const String& Caption) {
    auto* m = new TMenuItem(this);
    m->SetCaption(Caption);
    return m;
  };
  File1 = item("&File");
  Print1 = item("&Print...");
  PrintSetup1 = item("P&rint Setup...");
  TMenuItem* n1 = item("-");
  Exit1 = item("&Close");
  File1->Add(Print1);
  File1->Add(PrintSetup1);
  File1->Add(n1);
  File1->Add(Exit1);
  MainMenu1->GetItems()->Add(File1);
  SetMenu(MainMenu1);

  SpeedButton10->OnClick = [this](TObject* Sender) { SpeedButton10Click(Sender); };
  PrintSetup1->OnClick = [this](TObject* Sender) { Button3Click(Sender); };
  SpeedButton11->OnClick = [this](TObject*) { PrintPreview(true); };
  Print1->OnClick = [this](TObject* Sender) { Print1Click(Sender); };
  SpeedButton12->OnClick = [this](TObject* Sender) { SpeedButton12Click(Sender); };
  Exit1->OnClick = [this](TObject* Sender) { Exit1Click(Sender); };
  // Resizing previews again at the new pane size; CanPreview skips this while the window is under
  // 100 pixels either way.
  OnResize = [this](TObject*) { PrintPreview(false); };
}

// The menu goes before the components it is made of.
TflkPrnForm1::~TflkPrnForm1() { SetMenu(nullptr); }

void TflkPrnForm1::Print1Click(TObject*) { PrintPreview(true); }

void TflkPrnForm1::SpeedButton10Click(TObject*) { PrinterSetup(); }

void TflkPrnForm1::Button3Click(TObject* Sender) { SpeedButton10Click(Sender); }

// The Close button stores the parameters before closing.
void TflkPrnForm1::SpeedButton12Click(TObject*) {
  SaveParameters();
  SetModalResult(mrOk);
}

// Unlike the Close button, this closes without storing the parameters; both report mrOk.
void TflkPrnForm1::Exit1Click(TObject*) { SetModalResult(mrOk); }

bool TflkPrnForm1::CanPreview() const {
  // GetWidth and GetHeight are reached through a non-const pointer from this const method.
  auto* self = const_cast<TflkPrnForm1*>(this);
  return self->GetWidth() >= 100 && self->GetHeight() >= 100;
}

void TflkPrnForm1::SetLanguage(TMsgLanguage Value) {
  Language = Value;
  SetCaption(lkmsg(LKMSG_PRINT, Value));
  Print1->SetCaption(lkmsg(LKMSG_PRINT, Value));
  PrintSetup1->SetCaption(lkmsg(LKMSG_PRINTSETUP, Value) + "...");
  Exit1->SetCaption(lkmsg(LKMSG_CLOSE2, Value));
  lkprintformui::SetToolBarTexts(this, SpeedButton10, SpeedButton11, SpeedButton12, Value);
}

// ---------------------------------------------------------------------------
// The component's door

namespace {

// Puts either form behind TLKPrintForm; the adapter owns the form and deletes it with itself.
template <typename F>
class TPrintFormAdapter : public TLKPrintForm {
 public:
  explicit TPrintFormAdapter(TComponent* Owner) : FForm(new F(Owner)) {}
  ~TPrintFormAdapter() override { delete FForm; }
  void SetLanguage(TMsgLanguage Language) override { FForm->SetLanguage(Language); }
  TObject* FormObject() override { return FForm; }
  // Settings are copied on every showing, so changes to the adapter's fields between showings
  // reach the form.
  bool ShowModal() override {
    FForm->IO = IO;
    FForm->MeasureUnit = MeasureUnit;
    FForm->TaskName = TaskName;
    FForm->Params = Params;
    FForm->PrintAnnotations = PrintAnnotations;
    // An empty caption keeps the form's own caption.
    if (!Caption.empty()) FForm->SetCaption(Caption);
    FForm->SetFont(Font);
    // The full-window form is moved to the top-left corner at its current size.
    if constexpr (std::is_same_v<F, TflkPrnForm1>) FForm->SetBounds(0, 0, FForm->GetWidth(), FForm->GetHeight());
    // Returns true only when the form closes with mrOk, which the dialog's OK and both of the
    // window's close actions set.
    return FForm->ShowModal() == mrOk;
  }

 private:
  F* FForm;
};

}  // namespace

std::unique_ptr<TLKPrintForm> LKCreatePrintForm(TLKDialogType Type, TComponent* Owner) {
  // Any other dialog type yields no form.
  if (Type == lkdtDialog) return std::make_unique<TPrintFormAdapter<TflkPrnForm2>>(Owner);
  if (Type == lkdtMaxi) return std::make_unique<TPrintFormAdapter<TflkPrnForm1>>(Owner);
  return nullptr;
}
