// Fuzz target for the metafile reader and player: the header of either
// kind, then every record played into a small picture; then the format rows
// of both kinds as the I/O component runs them (the file read from a
// stream, drawn at its own size within a small frame limit with its alpha
// pass, and its parameters alone). Text needs the fonts of a Qt
// application, which runs on the offscreen platform.
#include <QGuiApplication>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lkmetafile.h"
#include "io/lkparams.h"

// The font stack keeps fontconfig's caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int argc = 1;
  static char name[] = "metafile_play_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  LKSetAllocationLimit(Int64{1} << 26);
  LKSetMetafileFrameLimit(96);
  TMetafile meta;
  if (meta.LoadFromBytes(std::vector<Byte>(data, data + size))) {
    // The picture's own size plays no part: the target stays small.
    const Integer w = 37, h = 23, stride = (w * 3 + 3) & ~3;
    std::vector<Byte> px(size_t(stride) * h, 0);
    meta.Play(px.data(), w, h, stride);
  }
  TMemoryStream ms;
  if (size > 0) ms.Write(data, static_cast<Integer>(size));
  for (Integer type : {lkftEMF, lkftWMF})
    for (bool paramsOnly : {false, true}) {
      std::atomic<bool> abort{false};
      TProgressRec progress;
      progress.AbortFlag = &abort;
      TIOParamsVals params;
      TLKBitmap picture;
      ms.SetPosition(0);
      TLKFormatJob job(*LKFormatRowOf(type), ms, &picture, params, progress, paramsOnly);
      LKRunRead(job);
    }
  return 0;
}
