#include "platform/printers.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "platform/atomicfile.h"
#include "platform/controls.h"
#include "platform/testhooks.h"

namespace {

std::unique_ptr<TPrinter>& PrinterSlot() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}

// Default resolution of PDF output: what a desktop printer driver reports.
constexpr int kDefaultPdfDpi = 300;

QPageLayout::Orientation QtOrientation(TPrinterOrientation Value) {
  return Value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// Whether the file a PDF job wrote is whole: it ends with the trailer's
// "startxref", the offset of a cross-reference table inside the file and
// "%%EOF". A write that failed part-way (a full disk, a file-size limit)
// leaves no trailer, or one that points nowhere.
bool PdfComplete(TStream* S) {
  const Int64 size = S->GetSize();
  if (size < 32) return false;
  const Int64 tail = std::min<Int64>(size, 1024);
  std::string t(static_cast<std::size_t>(tail), '\0');
  S->SetPosition(size - tail);
  if (S->Read(t.data(), static_cast<Integer>(tail)) != tail) return false;
  const std::size_t end = t.find_last_not_of(" \r\n");
  if (end == std::string::npos || end < 4 || t.compare(end - 4, 5, "%%EOF") != 0) return false;
  const std::size_t mark = t.rfind("startxref");
  if (mark == std::string::npos) return false;
  const char* p = t.c_str() + mark + 9;
  while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
  Int64 offset = 0;
  bool digits = false;
  for (; *p >= '0' && *p <= '9' && offset < size; ++p, digits = true) offset = offset * 10 + (*p - '0');
  if (!digits || offset + 4 > size) return false;
  char xref[4];
  S->SetPosition(offset);
  return S->Read(xref, 4) == 4 && std::memcmp(xref, "xref", 4) == 0;
}

// Largest band DrawBanded draws at once.
constexpr long long kBandBytes = 8LL << 20;
// Band heights are multiples of this many rows, counted from the top of the
// box that is sent: a device that codes images in blocks of up to 16 rows
// (JPEG in PDF output) then codes the same blocks as for one image.
constexpr Integer kBandGrid = 16;

// Box of what is not white in rows [First, Last) of a 24-bit raster (rows
// Stride bytes apart, Width pixels); empty (Left >= Right) when all white.
// Rows counts from the raster's first row; the box is in page rows.
TRect InkBox(const Byte* Rows, Integer Stride, Integer Width, Integer FirstPageRow, Integer Count) {
  const Integer rowBytes = Width * 3;
  TRect box{Width, 0, -1, 0};
  bool any = false;
  for (Integer y = 0; y < Count; ++y) {
    const Byte* row = Rows + static_cast<std::size_t>(y) * Stride;
    Integer first = 0;
    while (first < rowBytes && row[first] == 0xFF) ++first;
    if (first == rowBytes) continue;
    Integer last = rowBytes - 1;
    while (row[last] == 0xFF) --last;
    if (!any) box.Top = FirstPageRow + y;
    any = true;
    box.Bottom = FirstPageRow + y + 1;
    box.Left = std::min(box.Left, first / 3);
    box.Right = std::max(box.Right, last / 3 + 1);
  }
  return any ? box : TRect{};
}

}  // namespace

// The page's pixels: the whole raster, made white when a canvas first asks
// for a row, or while a band is drawn only the band's rows. Rows outside the
// band (which a band's clip keeps the canvas from touching) share one
// scratch row, so a stray write can never land on the band.
class TPrinterPage : public TPixelSurface {
 public:
  void Reset(Integer Width, Integer Height) {
    FWidth = std::max<Integer>(Width, 0);
    FHeight = std::max<Integer>(Height, 0);
    FStride = BytesPerScanline(FWidth, 24);
    FRaster = {};
    FBand = {};
    FBandRows = 0;
    FScratch.assign(static_cast<std::size_t>(FStride), 0xFF);
  }
  Integer SurfaceWidth() const override { return FWidth; }
  Integer SurfaceHeight() const override { return FHeight; }
  Integer SurfaceBitsPerPixel() const override { return 24; }
  std::span<const TRGBQuad> SurfacePalette() const override { return {}; }
  Byte* SurfaceRow(Integer y) override {
    if (FBandRows > 0) {
      if (y < FBandTop || y >= FBandTop + FBandRows) return FScratch.data();
      return FBand.data() + static_cast<std::size_t>(y - FBandTop) * FStride;
    }
    if (FRaster.empty()) FRaster.assign(static_cast<std::size_t>(FStride) * FHeight, 0xFF);
    return FRaster.data() + static_cast<std::size_t>(y) * FStride;
  }

  bool HasRaster() const { return !FRaster.empty(); }
  const Byte* Raster() const { return FRaster.data(); }
  Integer Stride() const { return FStride; }
  /// Rows of a band of at most kBandBytes, a multiple of kBandGrid.
  Integer BandRows() const {
    const long long rows = kBandBytes / std::max<Integer>(FStride, 1) / kBandGrid * kBandGrid;
    return static_cast<Integer>(std::max<long long>(rows, kBandGrid));
  }
  void BeginBand(Integer Top, Integer Rows) {
    FBandTop = Top;
    FBandRows = Rows;
    FBand.assign(static_cast<std::size_t>(FStride) * Rows, 0xFF);
  }
  const Byte* Band() const { return FBand.data(); }
  void EndBand() {
    FBandRows = 0;
    FBand = {};
  }

 private:
  Integer FWidth = 0, FHeight = 0, FStride = 0;
  std::vector<Byte> FRaster;
  std::vector<Byte> FBand;
  Integer FBandTop = 0, FBandRows = 0;
  std::vector<Byte> FScratch;
};

TPrinter::TPrinter()
    : FPage(std::make_unique<TPrinterPage>()), FCanvas(std::make_unique<TCanvas>(FPage.get())) {}

TPrinter::~TPrinter() {
  if (FPrinting) Abort();
}

void TPrinter::MakeQtPrinter(const String& Name) const {
  FQt = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!Name.empty()) FQt->setPrinterName(QString::fromStdString(Name));
  if (!FOutputFileName.empty()) {
    FQt->setOutputFormat(QPrinter::PdfFormat);
    FQt->setOutputFileName(QString::fromStdString(FOutputFileName));
  }
  // The whole sheet is the page: coordinates start at the paper's corner,
  // and margins are the caller's business (as the picture layout has them).
  FQt->setFullPage(true);
  FQt->setPageSize(QPageSize(QSizeF(FPaperW, FPaperH), QPageSize::Millimeter));
  FQt->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  if (FResolution > 0)
    FQt->setResolution(FResolution);
  else if (FQt->outputFormat() == QPrinter::PdfFormat)
    FQt->setResolution(kDefaultPdfDpi);
}

QPrinter& TPrinter::QueuePrinter() const {
  if (!FQt) {
    MakeQtPrinter("");
    FQt->setCopyCount(FCopies);
    FQt->setPageOrientation(QtOrientation(FOrientation));
  }
  return *FQt;
}

QPrinter* TPrinter::QtPrinter() const { return &QueuePrinter(); }

bool TPrinter::OnQueuePrinter() const { return FQt || FOutputFileName.empty(); }

QPageLayout TPrinter::PageLayout() const {
  if (OnQueuePrinter()) return QueuePrinter().pageLayout();
  // What Qt's printer would be given (MakeQtPrinter): the whole sheet.
  QPageLayout layout(QPageSize(QSizeF(FPaperW, FPaperH), QPageSize::Millimeter), QtOrientation(FOrientation),
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  layout.setMode(QPageLayout::FullPageMode);
  return layout;
}

std::vector<String> TPrinter::GetPrinters() const {
  std::vector<String> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
  return names;
}

void TPrinter::SetPrinterIndex(Integer Value) {
  if (FPrinting) throw EPrinter("Printing in progress");
  const std::vector<String> names = GetPrinters();
  if (Value < -1 || Value >= static_cast<Integer>(names.size())) throw EPrinter("Printer index out of range");
  FPrinterIndex = Value;
  // Qt's printer made for the default queue only to be replaced would ask
  // the print server twice.
  const TPrinterOrientation o = FQt ? GetOrientation() : FOrientation;
  const Integer copies = FQt ? GetCopies() : FCopies;
  MakeQtPrinter(Value < 0 ? String(QPrinterInfo::defaultPrinterName().toStdString()) : names[Value]);
  SetOrientation(o);
  SetCopies(copies);
}

String TPrinter::GetPrinterName() const {
  if (!OnQueuePrinter() || QueuePrinter().outputFormat() == QPrinter::PdfFormat) return FOutputFileName;
  return FQt->printerName().toStdString();
}

void TPrinter::SetOutputFileName(const String& Value) {
  if (FPrinting) throw EPrinter("Printing in progress");
  FOutputFileName = Value;
  // Without Qt's printer the settings stay here until it is made.
  if (!FQt) return;
  const TPrinterOrientation o = GetOrientation();
  const Integer copies = GetCopies();
  MakeQtPrinter(FQt->printerName().toStdString());
  SetOrientation(o);
  SetCopies(copies);
}

Integer TPrinter::GetResolution() const {
  if (!OnQueuePrinter()) return FResolution > 0 ? FResolution : kDefaultPdfDpi;
  return QueuePrinter().resolution();
}

void TPrinter::SetResolution(Integer Dpi) {
  if (FPrinting) throw EPrinter("Printing in progress");
  if (Dpi < 1) return;
  FResolution = Dpi;
  if (FQt) FQt->setResolution(Dpi);
}

void TPrinter::SetPaperSizeMM(double Width, double Height) {
  if (FPrinting) throw EPrinter("Printing in progress");
  if (!(Width > 0) || !(Height > 0)) return;
  FPaperW = Width;
  FPaperH = Height;
  if (FQt) FQt->setPageSize(QPageSize(QSizeF(Width, Height), QPageSize::Millimeter));
}

Integer TPrinter::GetCopies() const { return OnQueuePrinter() ? QueuePrinter().copyCount() : FCopies; }
void TPrinter::SetCopies(Integer Value) {
  FCopies = Value < 1 ? 1 : Value;
  if (FQt) FQt->setCopyCount(FCopies);
}

TPrinterOrientation TPrinter::GetOrientation() const {
  return PageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}
void TPrinter::SetOrientation(TPrinterOrientation Value) {
  FOrientation = Value;
  if (FQt) FQt->setPageOrientation(QtOrientation(Value));
}

Integer TPrinter::GetPageWidth() const { return PageLayout().fullRectPixels(GetResolution()).width(); }
Integer TPrinter::GetPageHeight() const { return PageLayout().fullRectPixels(GetResolution()).height(); }

void TPrinter::BeginDoc() {
  if (FPrinting) throw EPrinter("Printing in progress");
  QPagedPaintDevice* device = nullptr;
  if (!FOutputFileName.empty()) {
    // Refuses at once what a save refuses (a pipe would block the job).
    FOutput = std::make_unique<TAtomicFile>(FOutputFileName);
    // A file needs no queue: Qt's PDF writer takes the page as Qt's printer
    // would have it (one device pixel per dot, the whole sheet).
    FPdf = std::make_unique<QPdfWriter>(QString::fromStdString(FOutput->NewFileName()));
    FPdf->setResolution(GetResolution());
    FPdf->setPageLayout(PageLayout());
    FPdf->setTitle(QString::fromStdString(Title));
    FPdf->setCreator(QStringLiteral("Velmoran"));
    device = FPdf.get();
  } else {
    QPrinter& queue = QueuePrinter();
    if (queue.printerName().isEmpty()) throw EPrinter("There is no default printer currently selected");
    queue.setDocName(QString::fromStdString(Title));
    queue.setCreator(QStringLiteral("Velmoran"));
    device = &queue;
  }
  FPainter = std::make_unique<QPainter>();
  if (!FPainter->begin(device)) {
    FPainter.reset();
    EndOutput();
    throw EPrinter("Printer \"" + GetPrinterName() + "\" cannot be opened");
  }
  // Each job starts with a canvas of default pen, brush and font.
  FCanvas = std::make_unique<TCanvas>(FPage.get());
  FPage->Reset(GetPageWidth(), GetPageHeight());
  FPrinting = true;
  FPageNumber = 1;
}

void TPrinter::ClearPage() {
  FPage->Reset(GetPageWidth(), GetPageHeight());
  FCanvas->ResetClipRect();
}

void TPrinter::SendRows(const Byte* Rows, Integer Stride, const TRect& Box, Integer FirstRow) {
  // Rows holds page rows from FirstRow on; Box is in page pixels. The
  // device's image coder works on 32-bit pixels: they are made here in a
  // buffer the page's bands share, so no band costs new memory.
  const Integer w = Box.Right - Box.Left, h = Box.Bottom - Box.Top;
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (count > FSendCapacity) {
    FSend.reset();
    FSend = std::make_unique_for_overwrite<std::uint32_t[]>(count);
    FSendCapacity = count;
  }
  for (Integer y = 0; y < h; ++y) {
    const Byte* in = Rows + static_cast<std::size_t>(Box.Top - FirstRow + y) * Stride + static_cast<std::size_t>(Box.Left) * 3;
    std::uint32_t* out = FSend.get() + static_cast<std::size_t>(y) * w;
    for (Integer x = 0; x < w; ++x, in += 3)
      out[x] = 0xFF000000u | static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[1]) << 8 | in[0];
  }
  const QImage image(reinterpret_cast<const uchar*>(FSend.get()), w, h, static_cast<qsizetype>(w) * 4,
                     QImage::Format_RGB32);
  FPainter->drawImage(QPoint(Box.Left, Box.Top), image);
}

void TPrinter::DropSendBuffer() {
  FSend.reset();
  FSendCapacity = 0;
}

void TPrinter::FlushPage() {
  // Only the box around what is not white goes to the device: one image at
  // its device-pixel place.
  if (!FPage->HasRaster()) return;
  const TRect box = InkBox(FPage->Raster(), FPage->Stride(), FPage->SurfaceWidth(), 0, FPage->SurfaceHeight());
  if (box.Left < box.Right) SendRows(FPage->Raster(), FPage->Stride(), box, 0);
  DropSendBuffer();
}

void TPrinter::DrawBanded(const TRect& Area, const std::function<void()>& Draw) {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  if (!Draw) return;
  if (FPage->HasRaster()) {
    Draw();
    return;
  }
  // What is sent is the drawing's own rectangle (Area) on the page and
  // inside the canvas's clip, in bands on a grid from its top, so the page
  // is drawn once and the device gets the same image rows as when the whole
  // page is sent at once. Each band's image reaches one grid step into its
  // neighbours and is clipped to the band: a JPEG decoder smooths colour
  // across an image's edge rows, and so no edge row of a band shows.
  const TRect before = FCanvas->GetClipRect();
  const TRect box{std::max({std::min(Area.Left, Area.Right), before.Left, 0}),
                  std::max({std::min(Area.Top, Area.Bottom), before.Top, 0}),
                  std::min({std::max(Area.Left, Area.Right), before.Right, FPage->SurfaceWidth()}),
                  std::min({std::max(Area.Top, Area.Bottom), before.Bottom, FPage->SurfaceHeight()})};
  if (box.Left >= box.Right || box.Top >= box.Bottom) return;
  const bool clipped = FCanvas->HasClipRect();
  struct TRestore {
    TPrinter* Printer;
    TPrinterPage* Page;
    TCanvas* Canvas;
    TRect Clip;
    bool Clipped;
    ~TRestore() {
      Printer->DropSendBuffer();
      Page->EndBand();
      if (Clipped) Canvas->SetClipRect(Clip);
      else Canvas->ResetClipRect();
    }
  } restore{this, FPage.get(), FCanvas.get(), before, clipped};
  const Integer rows = FPage->BandRows();
  FPainter->save();
  for (Integer y = box.Top; y < box.Bottom; y += rows) {
    const Integer to = std::min(y + rows, box.Bottom);
    const Integer from = std::max(y - kBandGrid, box.Top), until = std::min(to + kBandGrid, box.Bottom);
    FPage->BeginBand(from, until - from);
    FCanvas->SetClipRect(TRect{before.Left, from, before.Right, until});
    Draw();
    FPainter->setClipRect(QRect(box.Left, y, box.Right - box.Left, to - y));
    SendRows(FPage->Band(), FPage->Stride(), TRect{box.Left, from, box.Right, until}, from);
  }
  FPainter->restore();
}

bool TPrinter::DrawStretched(const TRect& Dest, TPixelSurface* Source, const TRect& SourceRect) {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  // Drawing already on the page's raster is sent when the page ends, over
  // anything the device got before: the picture goes there too, so that
  // the page keeps its drawing order.
  if (FPage->HasRaster() || !Source || FCanvas->GetCopyMode() != cmSrcCopy || FCanvas->HasClipRegion())
    return false;
  const Integer bits = Source->SurfaceBitsPerPixel();
  if (bits != 1 && bits != 8 && bits != 24) return false;
  const Integer sw = SourceRect.Right - SourceRect.Left, sh = SourceRect.Bottom - SourceRect.Top;
  if (Dest.Right <= Dest.Left || Dest.Bottom <= Dest.Top || sw <= 0 || sh <= 0 || SourceRect.Left < 0 ||
      SourceRect.Top < 0 || SourceRect.Right > Source->SurfaceWidth() || SourceRect.Bottom > Source->SurfaceHeight())
    return false;
  const TRect clip = FCanvas->GetClipRect();
  if (std::max(Dest.Left, clip.Left) >= std::min(Dest.Right, clip.Right) ||
      std::max(Dest.Top, clip.Top) >= std::min(Dest.Bottom, clip.Bottom))
    return true;
  // The picture at its own size; the device's transform stretches it.
  // The device's image coder works on 32-bit pixels.
  QImage image(sw, sh, bits == 24 ? QImage::Format_RGB32 : QImage::Format_Indexed8);
  if (image.isNull()) return false;
  if (bits != 24) {
    const std::span<const TRGBQuad> palette = Source->SurfacePalette();
    QList<QRgb> table(bits == 1 ? 2 : 256, qRgb(0, 0, 0));
    for (std::size_t i = 0; i < palette.size() && i < static_cast<std::size_t>(table.size()); ++i)
      table[static_cast<qsizetype>(i)] = qRgb(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue);
    image.setColorTable(table);
  }
  for (Integer y = 0; y < sh; ++y) {
    const Byte* row = Source->SurfaceRow(SourceRect.Top + y);
    uchar* out = image.scanLine(y);
    if (bits == 24) {
      const Byte* in = row + static_cast<std::size_t>(SourceRect.Left) * 3;
      auto* px = reinterpret_cast<QRgb*>(out);
      for (Integer x = 0; x < sw; ++x, in += 3) px[x] = qRgb(in[2], in[1], in[0]);
    } else if (bits == 8) {
      std::memcpy(out, row + SourceRect.Left, static_cast<std::size_t>(sw));
    } else {
      for (Integer x = 0; x < sw; ++x) {
        const Integer b = SourceRect.Left + x;
        out[x] = (row[b >> 3] >> (7 - (b & 7))) & 1;
      }
    }
  }
  FPainter->save();
  if (FCanvas->HasClipRect()) FPainter->setClipRect(QRect(clip.Left, clip.Top, clip.Right - clip.Left, clip.Bottom - clip.Top));
  // Nearest pixels, as the canvas stretches. Where each pixel covers two
  // device pixels or more, the picture's own pixels are kept: a coder's
  // loss would be enlarged with them. Less enlarged, the device codes it
  // as it codes the page's bands (a lossless photograph would be four
  // times the size).
  const bool enlarged = Dest.Right - Dest.Left >= 2 * sw || Dest.Bottom - Dest.Top >= 2 * sh;
  FPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  FPainter->setRenderHint(QPainter::LosslessImageRendering, enlarged);
  FPainter->drawImage(QRectF(Dest.Left, Dest.Top, Dest.Right - Dest.Left, Dest.Bottom - Dest.Top), image);
  FPainter->restore();
  return true;
}

void TPrinter::NewPage() {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  FlushPage();
  if (FPdf) FPdf->newPage();
  else FQt->newPage();
  ClearPage();
  ++FPageNumber;
}

void TPrinter::EndDoc() {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  // The job ends whatever happens to its file.
  struct TEnd {
    TPrinter* P;
    ~TEnd() {
      P->FPainter.reset();
      P->FPage->Reset(0, 0);
      P->FPrinting = false;
      P->FPageNumber = 0;
      P->EndOutput();
    }
  } end{this};
  FlushPage();
  const bool ended = FPainter->end();
  if (FOutput) {
    if (!ended || FOutput->WriteFailed() || !PdfComplete(FOutput->Stream()))
      throw EWriteError("Cannot write file \"" + FOutputFileName + "\". The document could not be written whole");
    FOutput->Commit();
  }
}

void TPrinter::Abort() {
  if (!FPrinting) return;
  if (!FPdf) FQt->abort();
  FPainter->end();
  FPainter.reset();
  FPage->Reset(0, 0);
  FPrinting = false;
  FPageNumber = 0;
  EndOutput();
}

void TPrinter::EndOutput() {
  if (!FOutput) return;
  // The new file goes unless committed.
  FPdf.reset();
  FOutput.reset();
}

TCanvas* TPrinter::GetCanvas() {
  // Without a job the page has no pixels, and the canvas draws nothing.
  return FCanvas.get();
}

void TPrinter::ResetToDefaults() {
  if (FPrinting) return;
  FResolution = 0;
  FPaperW = 210.0;
  FPaperH = 297.0;
  // Without Qt's printer the defaults are these settings.
  if (!FQt) return;
  const Integer copies = GetCopies();
  const TPrinterOrientation o = GetOrientation();
  MakeQtPrinter(FQt->printerName().toStdString());
  SetCopies(copies);
  SetOrientation(o);
}

TPrinter* Printer() {
  auto& slot = PrinterSlot();
  if (!slot) slot = std::make_unique<TPrinter>();
  return slot.get();
}

TPrinter* ResetPrinterObject() {
  PrinterSlot() = std::make_unique<TPrinter>();
  return PrinterSlot().get();
}

void LKResetPrinter() {
  TPrinter* p = Printer();
  const String title = p->Title;
  p->ResetToDefaults();
  p->Title = title;
}

namespace {

// PrintInBands (platform/graphics.h) draws through this while the printing
// part is loaded.
bool DrawOnPrinterPage(TCanvas* Canvas, const TRect& Area, const std::function<void()>& Draw) {
  auto& slot = PrinterSlot();
  if (!Canvas || !slot || !slot->GetPrinting() || Canvas != slot->GetCanvas()) return false;
  slot->DrawBanded(Area, Draw);
  return true;
}

bool StretchOnPrinterPage(TCanvas* Canvas, const TRect& Dest, TPixelSurface* Source, const TRect& SourceRect) {
  auto& slot = PrinterSlot();
  if (!Canvas || !slot || !slot->GetPrinting() || Canvas != slot->GetCanvas()) return false;
  return slot->DrawStretched(Dest, Source, SourceRect);
}

const bool kBandsInstalled = [] {
  SetBandedDraw(DrawOnPrinterPage);
  SetDeviceStretch(StretchOnPrinterPage);
  return true;
}();

}  // namespace

Integer GetDeviceCaps(TCanvas* Canvas, Integer Index) {
  if (!Canvas) return 0;
  auto& slot = PrinterSlot();
  if (slot && slot->GetPrinting() && Canvas == slot->GetCanvas()) {
    switch (Index) {
      case HORZRES: return slot->GetPageWidth();
      case VERTRES: return slot->GetPageHeight();
      case LOGPIXELSX: return slot->GetXDpi();
      case LOGPIXELSY: return slot->GetYDpi();
      default: return 0;
    }
  }
  TPixelSurface* s = Canvas->GetSurface();
  switch (Index) {
    case HORZRES: return s ? s->SurfaceWidth() : 0;
    case VERTRES: return s ? s->SurfaceHeight() : 0;
    case LOGPIXELSX:
    case LOGPIXELSY: return ScreenPixelsPerInch;
    default: return 0;
  }
}

bool TPrinterSetupDialog::Execute() {
  if (TestHooks::ModalScripted()) {
    TestHooks::TModalStep step = TestHooks::TakeModalStep();
    if (!step) return false;
    step(nullptr);
    return true;
  }
  QPrintDialog dialog(Printer()->QtPrinter());
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  return dialog.exec() == QDialog::Accepted;
}
