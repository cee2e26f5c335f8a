// A window for trying the acquisition dialogs and the file operations under
// a virtual X server with real X input: "Source..." opens the scanner
// choice, "Scan" scans into the view through the scanner's own dialog, and
// the file list below shows FOLDER (the first argument), where "Delete"
// sends the selected names to the desktop's trash. Each step is told on
// standard error.
#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <cstdio>

#include "acquisition/lktwainparams.h"
#include "app/kfiledir.h"
#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "views/lumerakview.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const String folder = argc > 1 ? argv[1] : "/tmp";
  QWidget form;
  form.resize(760, 560);
  form.setWindowTitle("acquire demo");
  auto* source = new QPushButton("Source...", &form);
  source->setGeometry(10, 10, 100, 28);
  auto* scan = new QPushButton("Scan", &form);
  scan->setGeometry(120, 10, 100, 28);
  auto* del = new QPushButton("Delete", &form);
  del->setGeometry(230, 10, 100, 28);
  TLumerakView view;
  view.SetParentWindow(&form);
  view.SetBounds(10, 48, 420, 500);
  TFileListView list;
  list.SetParentWindow(&form);
  list.SetBounds(440, 48, 310, 500);
  list.SetMultiSelect(true);
  list.SetDirectory(folder);
  TLumerakIO io;
  io.SetAttachedLumerak(&view);
  QObject::connect(source, &QPushButton::clicked, [&] {
    const bool chosen = io.SelectAcquireSource(lkaTWain);
    auto* s = dynamic_cast<TLKTWainParams*>(io.GetTWainParams());
    std::fprintf(stderr, "source chosen=%d selected=%s\n", chosen,
                 s ? s->GetSourceName(s->GetSelectedSource()).c_str() : "");
  });
  QObject::connect(scan, &QPushButton::clicked, [&] {
    const bool ok = io.Acquire(lkaTWain);
    std::fprintf(stderr, "scan ok=%d size=%dx%d %s\n", ok, io.GetLKBitmap()->GetWidth(),
                 io.GetLKBitmap()->GetHeight(), io.GetAbortReason().c_str());
  });
  QObject::connect(del, &QPushButton::clicked, [&] {
    TStringList names;
    for (Integer i : list.GetSelectedIndexes()) names.Add(folder + "/" + list.GetEntryName(i));
    std::vector<String> failed;
    const bool ok = names.GetCount() > 0 && ShellFileOperation("", &names, "", FO_DELETE, &failed);
    std::fprintf(stderr, "delete %d names ok=%d failed=%zu\n", names.GetCount(), ok, failed.size());
    list.SetDirectory(folder);
  });
  form.show();
  return app.exec();
}
