// Printers of the platform layer: one process-wide printer object over Qt's
// print support, its printer set-up dialog, and device capabilities of
// canvases (printer pages and the screen).
//
// Design: a page is drawn on a raster of the printer's resolution (24-bit,
// white at the start of each page) through the ordinary TCanvas, so printer
// drawing follows the same desktop drawing rules as every other canvas
// (end points left out, pen modes on stored values). NewPage and EndDoc hand
// the raster to Qt's printer at one device pixel per raster pixel; only the
// part that holds something other than white is sent, so an empty page
// costs nothing and a picture keeps its place exactly. The raster is made
// when the canvas first touches a row, so a page drawn only in bands (see
// DrawBanded) never holds more than one band: a 600 dpi A4 page is 100 MB.
// A picture stretched onto the page goes to the device at its own size,
// placed and scaled by the page's transform (DrawStretched), so a small
// picture on a large page costs its own pixels.
// The printer prints to a queue that Qt's printer list names (CUPS on
// Linux), or to a PDF file when an output file name is set. A PDF file is
// written by Qt's PDF writer with the settings this object keeps itself:
// Qt's printer object, whose making loads the system's print support and
// asks the print server for its default queue, is made only when a queue is
// needed (the queue list or a queue chosen, a job without an output file,
// the set-up dialog, a setting asked while no output file is set); settings
// made before carry into it. Once made, it holds the settings on both roads.
// A PDF file is written as every save is (platform/atomicfile.h): into a new
// file beside it that takes its place at EndDoc only when the document is
// complete, so a full disk, a file-size limit or an abandoned job leaves the
// old file.
//
// Threading: main thread only, like the forms that print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes.h"
#include "platform/graphics.h"
#include "platform/system.h"

class QPageLayout;
class QPdfWriter;
class QPrinter;

enum TPrinterOrientation : Byte { poPortrait, poLandscape };

/// The printer: pages, their canvas, the chosen queue and its settings.
class TPrinter : public TObject {
 public:
  TPrinter();
  ~TPrinter() override;
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  /// Names of the print queues the system lists (may be empty).
  std::vector<String> GetPrinters() const;
  /// The chosen queue, -1 for the system's default one.
  Integer GetPrinterIndex() const { return FPrinterIndex; }
  /// Chooses a queue of GetPrinters (-1: the default); an index out of
  /// range raises EPrinter. Not while printing.
  void SetPrinterIndex(Integer Value);
  /// Name of the queue in use ("" when there is none and no output file).
  String GetPrinterName() const;

  /// Prints into this PDF file instead of a queue ("" : the queue).
  String GetOutputFileName() const { return FOutputFileName; }
  void SetOutputFileName(const String& Value);
  /// Device resolution in dots per inch (both directions); default 300
  /// for PDF output, the queue's own otherwise.
  Integer GetResolution() const;
  void SetResolution(Integer Dpi);
  /// Paper size in millimetres (portrait); default A4.
  void SetPaperSizeMM(double Width, double Height);

  Integer GetCopies() const;
  void SetCopies(Integer Value);
  TPrinterOrientation GetOrientation() const;
  void SetOrientation(TPrinterOrientation Value);
  /// Title of the print job.
  String Title;

  /// Page size in device pixels (the whole sheet).
  Integer GetPageWidth() const;
  Integer GetPageHeight() const;
  /// Device dots per inch.
  Integer GetXDpi() const { return GetResolution(); }
  Integer GetYDpi() const { return GetResolution(); }

  /// Starts a job and its first page; raises EPrinter when already printing
  /// or when the queue cannot be opened, and EFCreateError (as a save does)
  /// when the output file cannot be replaced: a folder, a file nobody may
  /// write, a device or pipe, a folder that cannot take the new file.
  void BeginDoc();
  /// Sends the page drawn so far and starts a new, white one.
  void NewPage();
  /// Sends the last page and ends the job. An output file is replaced only
  /// now; when the document could not be written whole, the old file stays
  /// and EWriteError is raised (EFCreateError when the rename fails).
  void EndDoc();
  /// Drops the job (nothing more is sent).
  void Abort();
  bool GetPrinting() const { return FPrinting; }
  /// Pages begun in the current job (1 after BeginDoc).
  Integer GetPageNumber() const { return FPageNumber; }
  /// The page's canvas; drawing needs a started job.
  TCanvas* GetCanvas();
  /// Draws part of the page in horizontal bands, sending each band to the
  /// device as soon as it is drawn, so the whole page raster is never held.
  /// Draw is called once per band with the page canvas clipped to the band
  /// (it should skip work outside GetCanvas()->GetClipRect()). Area bounds
  /// what Draw draws: all of it inside the canvas's clip is sent, white
  /// included, in bands of whole rows. When the page's raster already holds
  /// drawing, Draw is called once on it instead, so the page keeps its
  /// drawing order. Drawing straight on the canvas after a banded drawing of
  /// the same page is sent over it when the page ends, white included.
  /// Raises EPrinter when not printing.
  void DrawBanded(const TRect& Area, const std::function<void()>& Draw);
  /// Hands the device Source's SourceRect at its own size, stretched by the
  /// device onto Dest (page pixels, nearest pixels as the canvas stretches,
  /// without a lossy coding where a pixel covers two device pixels or more),
  /// within the canvas's clip: a small picture on a large page costs its
  /// own pixels, not the page's. False (nothing drawn)
  /// when the page's raster already holds drawing (the caller draws on the
  /// canvas, which keeps the drawing order), when the canvas copies in
  /// another mode than cmSrcCopy or clips to a region, for a source of other
  /// than 1, 8 or 24 bits, and for rectangles that are empty, flipped or
  /// outside the source. Raises EPrinter when not printing.
  bool DrawStretched(const TRect& Dest, TPixelSurface* Source, const TRect& SourceRect);

  /// Chooses the same queue again with the driver's defaults for every
  /// setting but the copies, the orientation and the title.
  void ResetToDefaults();

  /// Qt's printer behind this object, for the dialogs of this layer; made
  /// now when it is not yet.
  QPrinter* QtPrinter() const;

 private:
  void MakeQtPrinter(const String& Name) const;
  /// Qt's printer, made with this object's settings on first need.
  QPrinter& QueuePrinter() const;
  /// Whether the settings are read from Qt's printer: once it is made, and
  /// on a queue (whose resolution is the driver's).
  bool OnQueuePrinter() const;
  QPageLayout PageLayout() const;
  void EndOutput();
  void FlushPage();
  void ClearPage();
  void SendRows(const Byte* Rows, Integer Stride, const TRect& Box, Integer FirstRow);
  void DropSendBuffer();

  mutable std::unique_ptr<QPrinter> FQt;  // made on first need (QueuePrinter)
  std::unique_ptr<class TAtomicFile> FOutput;  // the PDF file being written
  std::unique_ptr<QPdfWriter> FPdf;            // what writes it
  std::unique_ptr<class QPainter> FPainter;
  std::unique_ptr<class TPrinterPage> FPage;
  std::unique_ptr<TCanvas> FCanvas;
  std::unique_ptr<std::uint32_t[]> FSend;  // the pixels SendRows hands the device
  std::size_t FSendCapacity = 0;
  Integer FPrinterIndex = -1;
  String FOutputFileName;
  Integer FResolution = 0;  // 0: the device's own
  double FPaperW = 210.0, FPaperH = 297.0;
  Integer FCopies = 1;
  TPrinterOrientation FOrientation = poPortrait;
  bool FPrinting = false;
  Integer FPageNumber = 0;
};

/// The process-wide printer, made on first use.
TPrinter* Printer();
/// Replaces the process-wide printer with a new one with default settings
/// (tests); returns it.
TPrinter* ResetPrinterObject();

// PrintInBands (platform/graphics.h) draws in bands through
// TPrinter::DrawBanded, and PrintStretched through TPrinter::DrawStretched,
// on the page canvas of the process-wide printer's running job.

/// Raised for printer misuse and queues that cannot be opened.
class EPrinter : public Exception {
 public:
  using Exception::Exception;
};

/// Chooses the current printer again with no device settings, so that all
/// its settings return to the driver's defaults, keeping its copies,
/// orientation and print title.
void LKResetPrinter();

/// A device capability of a canvas (HORZRES, VERTRES, LOGPIXELSX,
/// LOGPIXELSY): the printer's for the printer's page canvas, the screen's
/// dots per inch and the surface's size for any other canvas; 0 for other
/// indexes or a null canvas.
Integer GetDeviceCaps(TCanvas* Canvas, Integer Index);

/// The printer set-up dialog: the queue and its paper, orientation and
/// copies. Behind the scripted modal runner of the test hooks: while modal
/// forms are scripted, no dialog shows; a queued step runs (with a null
/// form) and counts as OK, no step counts as Cancel.
class TPrinterSetupDialog : public TComponent {
 public:
  explicit TPrinterSetupDialog(TComponent* Owner = nullptr) : TComponent(Owner) {}
  /// Shows the dialog for Printer(); true when the user confirmed.
  bool Execute();
};
