// Printing of the I/O component on the process-wide printer: the page of
// the printer's canvas, its preview, and the print forms. Built into the
// library that has windows (lumerak), over the platform's printing part;
// the placement on any canvas (PrintImageEx, PrintImagePosEx) stays with
// the component in lumerak_core.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/lkbitmap.h"
#include "core/lkioglobals.h"
#include "io/lkprintparams.h"
#include "io/lumerakio.h"
#include "platform/controls.h"
#include "platform/graphics.h"
#include "platform/printers.h"

namespace {

TLKPrintFormMaker& PrintForms() {
  // A function-local static, made on first use; it starts as an empty std::function, which
  // DoPrintPreviewDialog tests before making a form.
  static TLKPrintFormMaker maker;
  return maker;
}

}  // namespace

// Passing an empty function removes the forms again, and the dialog then answers false.
void LKSetPrintForms(TLKPrintFormMaker Maker) { PrintForms() = std::move(Maker); }

void TLumerakIO::PrintImagePos(TCanvas* Canvas, double X, double Y, double Width, double Height, double Gamma) {
  // The canvas's own logical pixels per inch serve as the device resolution.
  PrintImagePosEx(Canvas, GetDeviceCaps(Canvas, LOGPIXELSX), GetDeviceCaps(Canvas, LOGPIXELSY), X, Y, Width,
                  Height, Gamma);
}

void TLumerakIO::PrintImage(TCanvas* Canvas, double MarginLeft, double MarginTop, double MarginRight,
                            double MarginBottom, TLKVerticalPos VerticalPos, TLKHorizontalPos HorizontalPos,
                            TLKSize Size, double SpecWidth, double SpecHeight, double Gamma) {
  LKPrintLogWrite("TLumerakIO.PrintImage: begin");
  // A null canvas means the process-wide printer's.
  if (!Canvas) Canvas = Printer()->GetCanvas();
  const double dpiX = GetDeviceCaps(Canvas, LOGPIXELSX), dpiY = GetDeviceCaps(Canvas, LOGPIXELSY);
  // The page size in inches is device pixels over resolution: 4960 pixels at 600 dpi is about
  // 8.27. A canvas reporting no resolution prints nothing.
  if (dpiX > 0 && dpiY > 0)
    PrintImageEx(Canvas, dpiX, dpiY, GetDeviceCaps(Canvas, HORZRES) / dpiX, GetDeviceCaps(Canvas, VERTRES) / dpiY,
                 MarginLeft, MarginTop, MarginRight, MarginBottom, VerticalPos, HorizontalPos, Size, SpecWidth,
                 SpecHeight, Gamma);
  LKPrintLogWrite("TLumerakIO.PrintImage: end");
}

void TLumerakIO::PreviewPrintImage(TBitmap* Target, Integer MaxWidth, Integer MaxHeight, TPrinter* APrinter,
                                   double MarginLeft, double MarginTop, double MarginRight, double MarginBottom,
                                   TLKVerticalPos VerticalPos, TLKHorizontalPos HorizontalPos, TLKSize Size,
                                   double SpecWidth, double SpecHeight, double Gamma) {
  if (!Target) return;
  if (!APrinter) APrinter = Printer();
  const double pageW = APrinter->GetPageWidth(), pageH = APrinter->GetPageHeight();
  // The target is made a valid 1-by-1 24-bit bitmap before any early return, so callers always get
  // something drawable.
  Target->SetSize(1, 1);
  Target->SetPixelFormat(pf24bit);
  // A printer without a page (or a box too small to hold one) gives a blank
  // preview instead of a division by zero.
  if (pageW <= 0 || pageH <= 0 || MaxWidth <= 5 || MaxHeight <= 5) {
    Target->GetCanvas()->GetBrush()->SetColor(clWhite);
    Target->GetCanvas()->FillRect(TRect{0, 0, 1, 1});
    return;
  }
  // Five pixels of the box are kept spare; zx and zy are box pixels per hundredth of the page.
  // With MaxWidth 505 and a 5000-pixel page width, zx = 500 / 50 = 10, and f becomes 0.1 when that
  // side is the tighter one.
  const double zx = (MaxWidth - 5) / (pageW / 100.0), zy = (MaxHeight - 5) / (pageH / 100.0);
  const double f = std::min(zx, zy) / 100.0;
  const Integer pw = static_cast<Integer>(std::trunc(pageW * f)), ph = static_cast<Integer>(std::trunc(pageH * f));
  // The preview's resolution is the printer's scaled by f and truncated: 600 dpi at f=0.1 gives
  // 60. Below 1 the preview stays a blank page.
  const Integer dpiX = static_cast<Integer>(std::trunc(APrinter->GetXDpi() * f));
  const Integer dpiY = static_cast<Integer>(std::trunc(APrinter->GetYDpi() * f));
  Target->SetSize(std::max(pw, 1), std::max(ph, 1));
  TCanvas* c = Target->GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, Target->GetWidth(), Target->GetHeight()});
  if (dpiX < 1 || dpiY < 1) return;
  // The preview page is given in inches from its own pixels and resolution, so the layout matches
  // what the printer would get.
  PrintImageEx(c, dpiX, dpiY, static_cast<double>(pw) / dpiX, static_cast<double>(ph) / dpiY, MarginLeft, MarginTop,
               MarginRight, MarginBottom, VerticalPos, HorizontalPos, Size, SpecWidth, SpecHeight, Gamma);
  c->GetBrush()->SetStyle(bsClear);
  c->GetPen()->SetStyle(psDash);
  c->GetPen()->SetColor(clBlack);
  c->GetPen()->SetWidth(1);
  // The dashed margin frame is drawn with pmNot so it shows over any picture; the pen and brush
  // are restored afterwards for later users of the canvas.
  c->GetPen()->SetMode(pmNot);
  c->Rectangle(LKPrintDevicePixels(dpiX, MarginLeft), LKPrintDevicePixels(dpiY, MarginTop),
               static_cast<Integer>(std::trunc(pw - dpiX * MarginRight)),
               static_cast<Integer>(std::trunc(ph - dpiY * MarginBottom)));
  c->GetPen()->SetMode(pmCopy);
  c->GetPen()->SetStyle(psSolid);
  c->GetBrush()->SetStyle(bsSolid);
}

bool TLumerakIO::DoPrintPreviewDialog(TLKDialogType DialogType, const String& TaskName, bool PrintAnnotations,
                                      const String& Caption) {
  if (FAutoResetPrinter) LKResetPrinter();
  if (!MakeConsistentBitmap({})) return false;
  TLKBitmap* bitmap = GetLKBitmap();
  // A picture of at most one pixel each way is not offered for printing.
  if (bitmap->GetWidth() <= 1 && bitmap->GetHeight() <= 1) return false;
  if (DialogType != lkdtDialog && DialogType != lkdtMaxi) return false;
  if (!PrintForms()) return false;
  // The maker may return null for a type it does not support; that also answers false.
  std::unique_ptr<TLKPrintForm> form = PrintForms()(DialogType, this);
  if (!form) return false;
  form->IO = this;
  form->MeasureUnit = FDialogsMeasureUnit;
  form->SetLanguage(GetMsgLanguage());
  form->Font = GetPreviewFont();
  form->TaskName = TaskName;
  // The form is handed the component's own settings object rather than a copy.
  form->Params = FPrintPreviewParams.get();
  form->PrintAnnotations = PrintAnnotations;
  form->Caption = Caption;
  // The event sees the form after all its fields are filled and before it is shown.
  if (OnIOPreview) OnIOPreview(this, form->FormObject());
  return form->ShowModal();
}
