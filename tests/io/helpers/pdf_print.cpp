// Prints to a PDF file through a printer object made fresh in a process of
// its own, as a program that prints a file does, then reads its own memory
// map. The I/O tests start it with the print server out of reach: a job
// into a file needs no queue, so it must not load the system's print
// support (Qt's plug-in for it and the print server's client library).
//
//   pdf_print OUT.pdf
//
// Prints, one line each: the settings as the printer reads them before the
// job ("settings WIDTH HEIGHT DPI ORIENTATION COPIES NAME"), how many
// libraries of the print support the process maps after the job ("job N"),
// and how many once the printer list has been asked for ("list N"), which
// shows that the count sees them. Ends with 1 when the job raises.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "platform/printers.h"

namespace {

int MappedPrintSupport() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> names;
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (name.find("cups") != std::string::npos) names.insert(name);
  }
  return static_cast<int>(names.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pdf_print OUT.pdf\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(90, 60, lk24RGB);
  for (Integer y = 0; y < 60; ++y) std::memset(io.GetLKBitmap()->GetScanLine(y), 0, 90 * 3);
  TPrinter* P = Printer();
  P->SetOutputFileName(argv[1]);
  P->SetResolution(150);
  P->SetOrientation(poLandscape);
  P->SetCopies(2);
  P->Title = "No print server";
  std::printf("settings %d %d %d %d %d %s\n", P->GetPageWidth(), P->GetPageHeight(), P->GetResolution(),
              static_cast<int>(P->GetOrientation()), P->GetCopies(), P->GetPrinterName().c_str());
  try {
    P->BeginDoc();
    for (int page = 0; page < 2; ++page) {
      if (page > 0) P->NewPage();
      io.PrintImage(nullptr, 0.5, 1, 1.5, 0.75, lkvpCENTER, lkhpCENTER, lksSPECIFIEDSIZE, 4, 3, 1);
    }
    P->EndDoc();
  } catch (const Exception& e) {
    std::printf("raised %s\n", e.what());
    return 1;
  }
  std::printf("job %d\n", MappedPrintSupport());
  P->GetPrinters();
  P->QtPrinter();
  std::printf("list %d\n", MappedPrintSupport());
  // The printer's Qt objects go before the application does.
  ResetPrinterObject();
  return 0;
}
