/*
 * Shows a palette as a grid of swatches, 32 to a row and 16 pixels apart, in a fixed-size modal
 * dialog with a Cancel button. The swatch control forwards its painting, mouse moves and clicks to
 * the dialog, which holds the palette pointer, the swatch count and the highlighted index. Moving
 * over a swatch frames it in black; a click then takes its colour and closes with mrOk. SetPalette
 * belongs before Execute, and the dialog keeps only the pointer, so the palette's memory has to
 * outlast the showing.
 */
#include "dialogs/lkpalettedialog.h"

#include "platform/graphics.h"
#include "platform/stdctrls.h"
#include "core/lkprocutils.h"

/// The form's client area, where the swatches are painted and the mouse is
/// followed.
class TLKPaletteSwatches : public TCustomControl {
 public:
  // The control is parented to the dialog and keeps a pointer back to it, to which it hands each
  // event.
  TLKPaletteSwatches(TLumerakPaletteDialog* Dialog) : TCustomControl(Dialog), FDialog(Dialog) {}

 protected:
  void Paint() override { FDialog->FormPaint(GetCanvas()); }
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override {
    TCustomControl::MouseMove(Shift, X, Y);
    FDialog->FormMouseMove(X, Y);
  }
  void Click() override {
    TCustomControl::Click();
    FDialog->FormClick();
  }

 private:
  TLumerakPaletteDialog* FDialog;
};

TLumerakPaletteDialog::TLumerakPaletteDialog(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Palette");
  SetBorderStyle(bsDialog);
  SetBounds(0, 0, 520, 199);
  SetPosition(poScreenCenter);
  FSwatches = new TLKPaletteSwatches(this);
  FSwatches->SetParent(this);
  FSwatches->SetAlign(alClient);
  FCancel = new TButton(this);
  FCancel->SetParent(this);
  FCancel->SetBounds(4, 136, 75, 25);
  FCancel->SetCaption("&Cancel");
  FCancel->SetCancel(true);
  FCancel->SetModalResult(mrCancel);
}

void TLumerakPaletteDialog::SetPalette(const TRGB* Palette, Integer Count) {
  FPalette = Palette;
  // A null palette or a count of zero or less gives no swatches, so nothing is painted and no
  // click chooses. The highlight is cleared so that it never points past a shorter palette.
  FCount = Palette != nullptr && Count > 0 ? Count : 0;
  FCurrent = -1;
  FSwatches->Invalidate();
}

bool TLumerakPaletteDialog::Execute() { return ShowModal() == mrOk; }

// Index 33 gives row 1 and column 1, so the rectangle is (17, 17, 32, 32). Each cell starts one
// pixel in from its 16-pixel slot.
TRect TLumerakPaletteDialog::SwatchRect(Integer Index) {
  const Integer row = Index / 32, column = Index % 32;
  return TRect{column * 16 + 1, row * 16 + 1, column * 16 + 16, row * 16 + 16};
}

Integer TLumerakPaletteDialog::SwatchAt(Integer X, Integer Y) const {
  // Truncation toward zero: the row and column left of or above the first
  // swatch (x or y of 0) still count as 0.
  const Integer index = ((Y - 1) / 16) * 32 + (X - 1) / 16;
  return index >= 0 && index < FCount ? index : -1;
}

void TLumerakPaletteDialog::FormPaint(TCanvas* Canvas) {
  for (Integer i = 0; i < FCount; ++i) {
    const TRect r = SwatchRect(i);
    Canvas->GetBrush()->SetStyle(bsSolid);
    Canvas->GetBrush()->SetColor(TRGB2TColor(FPalette[i]));
    Canvas->FillRect(r);
    // The highlighted swatch gets a black frame; every other swatch gets a white one.
    Canvas->GetBrush()->SetColor(i == FCurrent ? clBlack : clWhite);
    Canvas->FrameRect(r);
  }
}

void TLumerakPaletteDialog::FormMouseMove(Integer X, Integer Y) {
  const Integer index = SwatchAt(X, Y);
  // Over empty space or the same swatch the highlight stays, and there is no repaint.
  if (index < 0 || index == FCurrent) return;
  FCurrent = index;
  FSwatches->Invalidate();
}

void TLumerakPaletteDialog::FormClick() {
  // A click before any swatch was under the mouse chooses nothing.
  if (FCurrent < 0 || FCurrent >= FCount) return;
  FSelectedColor = TRGB2TColor(FPalette[FCurrent]);
  SetModalResult(mrOk);
}
