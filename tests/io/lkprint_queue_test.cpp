// Printing through the printer object to real output: a PDF file (pages
// counted and measured by qpdf and pdfinfo, the page rendered by pdftoppm
// and compared with the preview) and a print queue of the private print
// scheduler that scripts/test starts (scripts/print-queue).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include "common/built_kit.h"
#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "platform/printers.h"
#include "common/file_kit.h"
#include "common/print_kit.h"

namespace {

using printkit::Output;

// The box of dark pixels (below 128 in every channel) of a binary PPM.
TRect DarkBoxOfPPM(const std::string& Data, Integer& W, Integer& H) {
  Integer maxval = 0;
  int used = 0;
  W = H = 0;
  if (std::sscanf(Data.c_str(), "P6 %d %d %d%n", &W, &H, &maxval, &used) != 3) return TRect();
  const size_t start = static_cast<size_t>(used) + 1;
  TRect r{W, H, 0, 0};
  if (Data.size() < start + static_cast<size_t>(W) * H * 3) return TRect();
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(Data.data()) + start + (static_cast<size_t>(y) * W + x) * 3;
      if (p[0] < 128 && p[1] < 128 && p[2] < 128) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
    }
  return r;
}

// The box of dark pixels of a 24-bit bitmap within Inside.
TRect DarkBoxOfBitmap(TBitmap& B, const TRect& Inside) {
  TRect r{B.GetWidth(), B.GetHeight(), 0, 0};
  for (Integer y = Inside.Top; y < Inside.Bottom; ++y) {
    const Byte* row = B.ScanLine(y);
    for (Integer x = Inside.Left; x < Inside.Right; ++x)
      if (row[3 * x] < 128 && row[3 * x + 1] < 128 && row[3 * x + 2] < 128) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  }
  return r;
}

void QueueBlackPicture(TLumerakIO& io, Integer W, Integer H) {
  io.GetLKBitmap()->Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) std::memset(io.GetLKBitmap()->GetScanLine(y), 0, static_cast<size_t>(W) * 3);
  io.GetIOParams()->DPIX = 300;
  io.GetIOParams()->DPIY = 300;
}

void ExpectBoxesWithinOnePixel(const TRect& A, const TRect& B) {
  EXPECT_NEAR(A.Left, B.Left, 1);
  EXPECT_NEAR(A.Top, B.Top, 1);
  EXPECT_NEAR(A.Right, B.Right, 1);
  EXPECT_NEAR(A.Bottom, B.Bottom, 1);
}

// The layout both tests print: margins left 0.5, top 1, right 1.5, bottom
// 0.75 inches, a picture of 4 x 3 inches in the middle (clear of the
// margins, so that the preview's margin frame stays off it).
void PrintLayout(TLumerakIO& io, TCanvas* Canvas) {
  io.PrintImage(Canvas, 0.5, 1, 1.5, 0.75, lkvpCENTER, lkhpCENTER, lksSPECIFIEDSIZE, 4, 3, 1);
}

// The picture's box in the preview at the printer's full resolution (a box
// one page plus the preview's 5-pixel allowance), inside the margin frame.
TRect PreviewBox(TLumerakIO& io, TPrinter& P) {
  TBitmap preview;
  io.PreviewPrintImage(&preview, P.GetPageWidth() + 5, P.GetPageHeight() + 5, &P, 0.5, 1, 1.5, 0.75, lkvpCENTER,
                       lkhpCENTER, lksSPECIFIEDSIZE, 4, 3, 1);
  EXPECT_EQ(preview.GetWidth(), P.GetPageWidth());
  const Integer dpi = P.GetXDpi();
  // Three pixels clear of the dashed frame on every side.
  return DarkBoxOfBitmap(preview, TRect{dpi / 2 + 3, dpi + 3, P.GetPageWidth() - dpi * 3 / 2 - 3,
                                        P.GetPageHeight() - dpi * 3 / 4 - 3});
}

// A binary PPM's pixels (3 bytes each, rows top first), comment lines in
// its head skipped; empty when it is not one.
struct TQueuePPM {
  Integer W = 0, H = 0;
  std::string Bytes;
  const unsigned char* At(Integer x, Integer y) const {
    return reinterpret_cast<const unsigned char*>(Bytes.data()) + (static_cast<size_t>(y) * W + x) * 3;
  }
};
TQueuePPM QueueParsePPM(const std::string& Data) {
  TQueuePPM p;
  if (Data.compare(0, 2, "P6") != 0) return {};
  size_t at = 2;
  Integer numbers[3] = {};
  for (Integer& n : numbers) {
    while (at < Data.size() && (std::isspace(static_cast<unsigned char>(Data[at])) || Data[at] == '#'))
      if (Data[at] == '#') at = Data.find('\n', at);
      else ++at;
    if (at >= Data.size() || !std::isdigit(static_cast<unsigned char>(Data[at]))) return {};
    for (; at < Data.size() && std::isdigit(static_cast<unsigned char>(Data[at])); ++at) n = n * 10 + (Data[at] - '0');
  }
  p.W = numbers[0];
  p.H = numbers[1];
  const size_t start = at + 1;
  if (Data.size() < start + static_cast<size_t>(p.W) * p.H * 3) return {};
  p.Bytes = Data.substr(start, static_cast<size_t>(p.W) * p.H * 3);
  return p;
}

// The images a PDF holds: one line of pdfimages -list each.
std::vector<std::string> QueuePdfImages(const String& Pdf) {
  std::istringstream lines(Output("pdfimages -list '" + Pdf + "'"));
  std::vector<std::string> images;
  std::string line;
  for (Integer n = 0; std::getline(lines, line); ++n)
    if (n >= 2) images.push_back(line);
  return images;
}

}  // namespace

// A picture enlarged on the page reaches the device at its own size, with
// its place and size as the page's transform: a 16 x 12 picture fitted on a
// 600 dpi page makes a PDF image of 16 x 12 pixels, not of the thousand-odd
// device pixels it covers, and the page looks as the preview draws it
// (nearest pixels, no smoothing, no lossy coding): every rendered pixel is
// the preview's pixel there or at a neighbour (a renderer may round a
// pixel's edge the other way). Colour, palette and two-colour pictures, so
// that a wrong channel order or colour table shows.
TEST(PrintToPDF, AnEnlargedPictureIsSentAtItsOwnSizeAndLooksAsPreviewed) {
  if (std::system("command -v gs >/dev/null && command -v pdfimages >/dev/null") != 0)
    FAIL() << "gs and pdfimages are needed (scripts/setup installs ghostscript and poppler-utils)";
  iokit::TempDir dir;
  for (const TLKPixelFormat format : {lk24RGB, lk8p, lk1g}) {
    SCOPED_TRACE(static_cast<int>(format));
    TLumerakIO io;
    TLKBitmap* b = io.GetLKBitmap();
    b->Allocate(16, 12, format);
    if (format == lk8p)
      for (Integer i = 0; i < 256; ++i) b->SetPalette(i, TRGB{Byte(i), Byte(200 - i / 2), Byte(i / 3)});
    for (Integer y = 0; y < 12; ++y)
      for (Integer x = 0; x < 16; ++x) {
        if (format == lk24RGB) b->SetPixels_lk24RGB(x, y, TRGB{Byte(x * 15), Byte(y * 20), Byte(90 + x * y % 7)});
        else if (format == lk8p) static_cast<Byte*>(b->GetScanLine(y))[x] = static_cast<Byte>(x * 12 + y);
        else b->SetPixels_lk1g(x, y, (x + y * 3) % 5 < 2);
      }
    TPrinter* P = ResetPrinterObject();
    const String pdf = dir.File("enlarged" + IntToStr(static_cast<Integer>(format)) + ".pdf");
    P->SetOutputFileName(pdf);
    P->SetPaperSizeMM(60, 60);  // 1417 pixels square
    P->SetResolution(600);
    TBitmap preview;
    io.PreviewPrintImage(&preview, P->GetPageWidth() + 5, P->GetPageHeight() + 5, P, 0.2, 0.2, 0.2, 0.2, lkvpCENTER,
                         lkhpCENTER, lksFITTOPAGE, 0, 0, 1);
    ASSERT_EQ(preview.GetWidth(), P->GetPageWidth());
    P->BeginDoc();
    io.PrintImage(nullptr, 0.2, 0.2, 0.2, 0.2, lkvpCENTER, lkhpCENTER, lksFITTOPAGE, 0, 0, 1);
    P->EndDoc();
    ResetPrinterObject();

    const std::vector<std::string> images = QueuePdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    std::istringstream fields(images[0]);
    std::string page, num, type;
    Integer w = 0, h = 0;
    fields >> page >> num >> type >> w >> h;
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(images[0].find("jpeg"), std::string::npos) << images[0];
    const TQueuePPM page600 =
        QueueParsePPM(Output("gs -q -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r600 -o - '" + pdf + "'"));
    ASSERT_GE(page600.W, preview.GetWidth() - 1);
    ASSERT_GE(page600.H, preview.GetHeight() - 1);
    // Inside the dashed margin frame of the preview (0.2 inches, 120
    // pixels), three pixels clear of it.
    const Integer from = 123, toX = std::min(preview.GetWidth(), page600.W) - 123,
                  toY = std::min(preview.GetHeight(), page600.H) - 123;
    Integer wrong = 0, inked = 0;
    for (Integer y = from; y < toY; ++y)
      for (Integer x = from; x < toX; ++x) {
        const unsigned char* got = page600.At(x, y);  // red, green, blue
        inked += got[0] != 255 || got[1] != 255 || got[2] != 255;
        bool near = false;
        for (Integer dy = -1; dy <= 1 && !near; ++dy)
          for (Integer dx = -1; dx <= 1 && !near; ++dx) {
            const Byte* want = preview.ScanLine(y + dy) + 3 * (x + dx);  // blue, green, red
            near = got[0] == want[2] && got[1] == want[1] && got[2] == want[0];
          }
        wrong += !near;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inked, 200000);
  }
}

// A picture drawn on a page in bands is drawn once: each band is drawn
// and sent once, not drawn a second time to find what to send; the colour
// arrives with its channels in their order.
TEST(PrintToPDF, APictureInBandsIsDrawnOncePerBandSent) {
  if (std::system("command -v gs >/dev/null && command -v pdfimages >/dev/null") != 0)
    FAIL() << "gs and pdfimages are needed (scripts/setup installs ghostscript and poppler-utils)";
  iokit::TempDir dir;
  const String pdf = dir.File("once.pdf");
  TPrinter* P = ResetPrinterObject();
  P->SetOutputFileName(pdf);
  P->SetPaperSizeMM(100, 100);  // 2362 pixels square: bands of at most 8 MiB
  P->SetResolution(600);
  P->BeginDoc();
  Integer draws = 0;
  TCanvas* c = P->GetCanvas();
  P->DrawBanded(TRect{100, 100, 2200, 2300}, [&] {
    ++draws;
    c->GetBrush()->SetColor(static_cast<TColor>(0x204060));
    c->FillRect(TRect{100, 100, 2200, 2300});
  });
  P->EndDoc();
  ResetPrinterObject();
  const size_t sent = QueuePdfImages(pdf).size();
  EXPECT_GE(sent, 2u);
  EXPECT_EQ(static_cast<size_t>(draws), sent);
  // At 60 dpi the page is 236 pixels square; its middle is the fill.
  const TQueuePPM page = QueueParsePPM(Output("gs -q -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r60 -o - '" + pdf + "'"));
  ASSERT_GT(page.W, 200);
  ASSERT_GT(page.H, 200);
  const unsigned char* middle = page.At(page.W / 2, page.H / 2);
  EXPECT_NEAR(middle[0], 0x60, 3);  // red
  EXPECT_NEAR(middle[1], 0x40, 3);
  EXPECT_NEAR(middle[2], 0x20, 3);
  EXPECT_EQ(page.At(5, 5)[0], 255);
}

// Two pages printed to PDF at 150 dpi on A4: qpdf counts them, pdfinfo
// gives the paper, and the rendered first page holds the picture where the
// preview puts it, to the device pixel.
TEST(PrintToPDF, PagesPaperAndPlaceMatchThePreview) {
  if (std::system("command -v pdftoppm >/dev/null && command -v qpdf >/dev/null && command -v pdfinfo >/dev/null") != 0)
    FAIL() << "pdftoppm, pdfinfo and qpdf are needed (scripts/setup installs poppler-utils and qpdf)";
  iokit::TempDir dir;
  const String pdf = dir.File("out.pdf");
  TPrinter* P = ResetPrinterObject();
  P->SetOutputFileName(pdf);
  P->SetResolution(150);
  ASSERT_EQ(P->GetPageWidth(), 1240);  // 210 mm
  ASSERT_EQ(P->GetPageHeight(), 1754);
  TLumerakIO io;
  QueueBlackPicture(io, 900, 600);
  const TRect expected = PreviewBox(io, *P);
  // 4 x 3 inches centred inside the margins: x = 0.5 + (6.27 - 4) / 2.
  EXPECT_EQ(expected.Right - expected.Left, 600);
  EXPECT_EQ(expected.Bottom - expected.Top, 450);
  P->Title = "two pages";
  P->BeginDoc();
  PrintLayout(io, nullptr);
  P->NewPage();
  io.PrintImage(nullptr, 0.5, 1, 1.5, 0.75, lkvpBOTTOM, lkhpLEFT, lksFITTOPAGE, 0, 0, 1);
  P->EndDoc();
  ResetPrinterObject();

  EXPECT_EQ(Output("qpdf --show-npages '" + pdf + "'"), "2\n");
  EXPECT_NE(Output("pdfinfo '" + pdf + "'").find(" x 842 pts (A4)"), std::string::npos);
  const std::string ppm = Output("pdftoppm -r 150 -f 1 -l 1 '" + pdf + "'");
  Integer w = 0, h = 0;
  const TRect printed = DarkBoxOfPPM(ppm, w, h);
  EXPECT_EQ(w, 1240);
  EXPECT_NEAR(h, 1754, 1);  // 841.89 points rounded by the renderer
  ExpectBoxesWithinOnePixel(printed, expected);
}

// A page is drawn and sent in bands instead of as one raster: the page
// that arrives must look the same, pixel for pixel, as the page sent whole.
// The picture's pixels all differ, so a band drawn from the wrong rows, a
// lost or doubled row at a band's edge, or an image coder's smoothing
// across a band's edge shows. Ghostscript renders the pages at the device
// resolution, with no resampling of the images.
TEST(PrintToPDF, APageSentInBandsLooksLikeThePageSentWhole) {
  if (std::system("command -v gs >/dev/null && command -v pdfimages >/dev/null") != 0)
    FAIL() << "gs and pdfimages are needed (scripts/setup installs ghostscript and poppler-utils)";
  iokit::TempDir dir;
  // A picture shrunk (resampled first, then drawn in strips); one stretched
  // up is handed to the device at its own size (the test above).
  for (const Integer W : {3000}) {
    SCOPED_TRACE(W);
    TLumerakIO io;
    TLKBitmap* b = io.GetLKBitmap();
    const Integer H = W * 2 / 3;
    b->Allocate(W, H, lk24RGB);
    for (Integer y = 0; y < H; ++y) {
      Byte* row = static_cast<Byte*>(b->GetScanLine(y));
      for (Integer x = 0; x < W; ++x) {
        row[3 * x] = static_cast<Byte>(x * 7 + y);
        row[3 * x + 1] = static_cast<Byte>(y * 5 + (x >> 3));
        row[3 * x + 2] = static_cast<Byte>((x * y) >> 6);
      }
    }
    auto print = [&](const String& Name, bool Whole) {
      const String pdf = dir.File(Name + IntToStr(W) + ".pdf");
      TPrinter* P = ResetPrinterObject();
      P->SetOutputFileName(pdf);
      P->SetPaperSizeMM(100, 100);  // 2362 pixels square: two bands of at most 8 MiB
      P->SetResolution(600);
      P->BeginDoc();
      // A white pixel makes the page's raster, which then takes all drawing.
      if (Whole) P->GetCanvas()->FillRect(TRect{0, 0, 1, 1});
      io.PrintImage(nullptr, 0.1, 0.1, 0.1, 0.1, lkvpCENTER, lkhpCENTER, lksFITTOPAGE, 0, 0, 1);
      P->EndDoc();
      ResetPrinterObject();
      return pdf;
    };
    const String banded = print("banded", false), whole = print("whole", true);
    auto images = [](const String& Pdf) {
      const std::string list = Output("pdfimages -list '" + Pdf + "'");
      return std::count(list.begin(), list.end(), '\n') - 2;  // two heading lines
    };
    EXPECT_EQ(images(whole), 1);
    EXPECT_EQ(images(banded), 2);
    auto render = [](const String& Pdf) {
      return Output("gs -q -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r600 -o - '" + Pdf + "'");
    };
    const std::string a = render(banded), c = render(whole);
    ASSERT_GT(a.size(), 2300u * 2300u * 3u);  // the paper is given in whole points
    EXPECT_TRUE(a == c) << "the banded page differs from the whole one";
  }
}

// A job into a file needs no print queue: a program that prints only to
// PDF files loads none of the system's print support and asks no print
// server (here one out of reach), and writes the whole document as before:
// two landscape A4 pages with the job's title and creator, the picture on
// each where the preview puts it. The helper counts the print support's
// libraries it maps once the job is done, and again after asking for the
// printer list, which shows that the count sees them.
TEST(PrintToPDF, AFileJobLoadsNoPrintSupportAndAsksNoServer) {
#ifndef LK_PDF_PRINT_HELPER
  GTEST_SKIP() << "the helper program is not built";
#else
  if (std::system("command -v pdftoppm >/dev/null && command -v qpdf >/dev/null && command -v pdfinfo >/dev/null") != 0)
    FAIL() << "pdftoppm, pdfinfo and qpdf are needed (scripts/setup installs poppler-utils and qpdf)";
  iokit::TempDir dir;
  const String pdf = dir.File("noserver.pdf");
  const std::string said = Output("CUPS_SERVER='" + dir.File("absent/cups.sock") + "' '" + LK_PDF_PRINT_HELPER + "' '" +
                                  pdf + "' 2>/dev/null");
  // The same settings on a printer object of this process.
  TPrinter* P = ResetPrinterObject();
  P->SetOutputFileName(pdf);
  P->SetResolution(150);
  P->SetOrientation(poLandscape);
  P->SetCopies(2);
  TLumerakIO io;
  QueueBlackPicture(io, 90, 60);
  const TRect expected = PreviewBox(io, *P);
  std::ostringstream settings;
  settings << "settings " << P->GetPageWidth() << ' ' << P->GetPageHeight() << ' ' << P->GetResolution() << ' '
           << static_cast<int>(P->GetOrientation()) << ' ' << P->GetCopies() << ' ' << P->GetPrinterName() << '\n';
  ResetPrinterObject();
  EXPECT_EQ(settings.str(), "settings 1754 1240 150 1 2 " + pdf + "\n");
  EXPECT_NE(said.find(settings.str()), std::string::npos) << said;
  EXPECT_NE(said.find("\njob 0\n"), std::string::npos) << said;
  const size_t list = said.find("\nlist ");
  ASSERT_NE(list, std::string::npos) << said;
  EXPECT_GT(std::atoi(said.c_str() + list + 6), 0) << "the print support was not seen even after the printer list";

  EXPECT_EQ(Output("qpdf --show-npages '" + pdf + "'"), "2\n");
  const std::string info = Output("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("842 x 595"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           No print server\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         Velmoran\n"), std::string::npos) << info;
  for (const char* page : {"1", "2"}) {
    SCOPED_TRACE(page);
    Integer w = 0, h = 0;
    const TRect printed =
        DarkBoxOfPPM(Output(std::string("pdftoppm -r 150 -f ") + page + " -l " + page + " '" + pdf + "'"), w, h);
    EXPECT_NEAR(w, 1754, 1);  // 841.89 x 595.28 points rounded by the renderer
    EXPECT_NEAR(h, 1240, 1);
    ExpectBoxesWithinOnePixel(printed, expected);
  }
#endif
}

// The printer object keeps a file job's settings itself until a queue is
// needed: every setting reads the same before and after Qt's printer is
// made from them, whichever was set, and they carry into the queue's
// printer when the file name is taken away and back when one is named
// again.
TEST(PrintToPDF, SettingsReadTheSameBeforeAndAfterTheQueuePrinterIsMade) {
  iokit::TempDir dir;
  const String pdf = dir.File("settings.pdf");
  struct TSettings {
    double W, H;
    Integer Dpi;  // 0: the default
    TPrinterOrientation Orientation;
    Integer Copies;
  };
  using TRead = std::tuple<Integer, Integer, Integer, TPrinterOrientation, Integer, String>;
  const auto read = [](TPrinter* P) {
    return TRead{P->GetPageWidth(), P->GetPageHeight(), P->GetResolution(), P->GetOrientation(), P->GetCopies(),
                 P->GetPrinterName()};
  };
  for (const TSettings& s : {TSettings{0, 0, 0, poPortrait, 1}, TSettings{100, 150, 600, poLandscape, 3},
                             TSettings{215.9, 279.4, 72, poPortrait, 0}, TSettings{60, 60, 0, poLandscape, 2}}) {
    SCOPED_TRACE(std::to_string(s.W) + " x " + std::to_string(s.H));
    TPrinter* P = ResetPrinterObject();
    P->SetOutputFileName(pdf);
    if (s.W > 0) P->SetPaperSizeMM(s.W, s.H);
    P->SetResolution(s.Dpi);
    P->SetOrientation(s.Orientation);
    P->SetCopies(s.Copies);
    const TRead kept = read(P);
    ASSERT_NE(P->QtPrinter(), nullptr);
    EXPECT_EQ(read(P), kept);
    if (s.W == 0) {
      EXPECT_EQ(std::get<0>(kept), 2479);  // A4 at 300 dpi, as Qt rounds it
      EXPECT_EQ(std::get<1>(kept), 3508);
    }
  }

  TPrinter* P = ResetPrinterObject();
  P->SetOutputFileName(pdf);
  P->SetPaperSizeMM(100, 150);
  P->SetResolution(200);
  P->SetOrientation(poLandscape);
  P->SetCopies(3);
  P->SetOutputFileName("");
  EXPECT_EQ(P->GetCopies(), 3);
  EXPECT_EQ(P->GetOrientation(), poLandscape);
  EXPECT_EQ(P->GetResolution(), 200);
  EXPECT_EQ(P->GetPageWidth(), 1181);  // 150 mm
  EXPECT_EQ(P->GetPageHeight(), 786);
  P->SetCopies(4);
  P->SetOrientation(poPortrait);
  P->SetOutputFileName(pdf);
  EXPECT_EQ(read(P), (TRead{786, 1181, 200, poPortrait, 4, pdf}));
  ResetPrinterObject();
}

// One job through the private scheduler's queue, found in the system's
// printer list: the document that arrives is a one-page PDF with the
// picture in its place.
// Printing to a file replaces it as a save does: a target that may not be
// replaced (read-only, a pipe) is refused at once and stays; a document
// that could not be written whole (a file-size limit, as a full disk)
// raises and leaves the old file, and nothing is left beside it.
TEST(PrintToPDF, TheTargetIsReplacedOnlyByAWholeDocument) {
  iokit::TempDir dir;
  TLumerakIO io;
  QueueBlackPicture(io, 300, 200);
  const auto print = [&](const String& Name) {
    TPrinter* P = ResetPrinterObject();
    P->SetOutputFileName(Name);
    P->SetResolution(72);
    P->BeginDoc();
    PrintLayout(io, nullptr);
    P->EndDoc();
  };
  const auto text = [](const String& Name) {
    const filekit::Bytes b = filekit::LoadFile(Name);
    return std::string(b.begin(), b.end());
  };
  const String old = dir.File("old.pdf"), locked = dir.File("locked.pdf"), pipe = dir.File("pipe.pdf");
  filekit::SaveFile(old, {'o', 'l', 'd'});
  filekit::SaveFile(locked, {'k', 'e', 'e', 'p'});
  ::chmod(locked.c_str(), 0444);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  {
    filekit::FileSizeLimit limit(512);
    EXPECT_THROW(print(old), EWriteError);
  }
  EXPECT_EQ(text(old), "old");
  EXPECT_THROW(print(locked), EFCreateError);
  EXPECT_EQ(text(locked), "keep");
  std::exception_ptr error;
  EXPECT_TRUE(filekit::EndsAtOnce(pipe, [&] { print(pipe); }, error));
  EXPECT_TRUE(error != nullptr);
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dir.Names().size(), 3u);
  // A whole document takes the old file's place.
  print(old);
  const std::string pdf = text(old);
  EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
  EXPECT_EQ(dir.Names().size(), 3u);
  ResetPrinterObject();
}

TEST(PrintQueue, AJobArrivesThroughTheSchedulerQueue) {
  std::string why;
  TPrinter* P = printkit::QueuePrinter(why);
  ASSERT_NE(P, nullptr) << why;
  const std::string output = printkit::JobFile("Velmoran queue test");
  std::filesystem::remove(output);
  P->SetPaperSizeMM(210, 297);
  P->SetResolution(150);
  TLumerakIO io;
  QueueBlackPicture(io, 900, 600);
  const TRect expected = PreviewBox(io, *P);
  P->Title = "Velmoran queue test";
  P->BeginDoc();
  PrintLayout(io, nullptr);
  P->EndDoc();
  ResetPrinterObject();

  ASSERT_TRUE(printkit::WaitForFile(output)) << "no document arrived at " << output;
  const std::string doc = iokit::ReadAll(output);
  ASSERT_EQ(doc.compare(0, 5, "%PDF-"), 0);
  EXPECT_EQ(Output("qpdf --show-npages '" + output + "'"), "1\n");
  Integer w = 0, h = 0;
  const TRect printed = DarkBoxOfPPM(Output("pdftoppm -r 150 '" + output + "'"), w, h);
  EXPECT_EQ(w, 1240);
  ExpectBoxesWithinOnePixel(printed, expected);
}
