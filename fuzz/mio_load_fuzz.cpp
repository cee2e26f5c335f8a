// Fuzz target for the multi-image component's page loads: every page of a
// GIF, TIFF, icon or DCX file into a thumbnail view, through the formats'
// page sources (an animation's frames composed one after another, a TIFF's
// directories walked once) and the bound on what the pages decode to
// together. The format is the one the content names; content of no page
// format is read as the one the last byte picks. Seeds: the corpora of
// gif_read, tiff_read, ico_read and pcx_dcx_read.
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/lkfilebuffer.h"
#include "core/lklists.h"
#include "io/lkparams.h"
#include "core/lkallocgate.h"
#include "fuzz/view_fuzz_kit.h"
#include "io/lkdetect.h"
#include "io/lkfileformats.h"
#include "io/lkmio.h"
#include "platform/classes.h"
#include "views/lumerakmview.h"

namespace {

TLumerakMView& FuzzMView() {
  FuzzApplication();
  static TLumerakMView* view = [] {
    // The view's pictures live in temporary files of a folder of its own.
    const auto dir = std::filesystem::temp_directory_path() / ("mio_load_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    DefTEMPPATH = dir.string() + "/";
    LKInstallDefaultLZW();
    static QWidget form;
    form.resize(300, 200);
    auto* v = new TLumerakMView();
    v->SetParentWindow(&form);
    v->SetBounds(0, 0, 280, 180);
    return v;
  }();
  return *view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LKSetAllocationLimit(Int64{1} << 24);
  TLumerakMView& view = FuzzMView();
  TLumerakMIO* mio = view.GetLumerakMIO();
  view.Clear();
  TLKMemStream s(data, Int64(size));
  Integer type = FindStreamFormat(s);
  s.SetPosition(0);
  if (type != 1 && type != 2 && type != 6 && type != 19) {
    static const Integer kTypes[] = {1, 2, 6, 19};
    type = kTypes[size ? data[size - 1] % 4 : 0];
  }
  switch (type) {
    case 1: mio->LoadFromStreamTIFF(&s); break;
    case 2: mio->LoadFromStreamGIF(&s); break;
    case 6: mio->LoadFromStreamICO(&s); break;
    default: mio->LoadFromStreamDCX(&s); break;
  }
  // What was stored reads back.
  for (Integer i = 0; i < view.GetImageCount() && i < 4; ++i) {
    TLKBitmap b;
    view.CopyToLKBitmap(i, &b);
  }
  view.Clear();
  return 0;
}
