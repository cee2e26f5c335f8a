// The multi-image component loading a file of pages into a thumbnail view,
// at 10, 100 and 1000 pages: an animated GIF of 16 x 16 frames placed over
// a 64 x 64 screen with mixed disposals (so the frames are composed), and a
// TIFF of 16 x 16 uncompressed pages. The files are written once per count
// by the component itself.
// Run: lumerak_bench --benchmark_filter='MioLoad'
// BM_MioLoadNamed loads the file $LUMERAK_MIO_FILE once (skipped without
// it), for timing a file of one's own.
// Reported: milliseconds per page (wall clock), one thread; a load whose
// cost grows only with its pages shows the same figure at every count.
#include <benchmark/benchmark.h>

#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/bench_app.h"
#include "core/lkbitmap.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "views/lumerakmview.h"

namespace {

struct App {
  App() { EnsureBenchApplication(); }
};

// A view in a form (a widget needs its application first).
struct ViewRig {
  App app;
  QWidget form;
  std::unique_ptr<TLumerakMView> view;
  ViewRig() {
    form.resize(500, 400);
    view = std::make_unique<TLumerakMView>();
    view->SetParentWindow(&form);
    view->SetBounds(0, 0, 440, 330);
  }
};

// Writes a file of Pages pages named Name in the bench folder.
String MakeFile(const char* Name, Integer Pages) {
  ViewRig rig;
  TLumerakMIO* mio = rig.view->GetLumerakMIO();
  const bool gif = std::filesystem::path(Name).extension() == ".gif";
  for (Integer i = 0; i < Pages; ++i) {
    TLKBitmap b(16, 16, lk24RGB);
    b.Fill(0x010203 * ((i * 7) % 80));
    const Integer idx = rig.view->AppendImage();
    rig.view->SetLKBitmap(idx, &b);
    if (gif) {
      TIOParamsVals* p = mio->GetParams(idx);
      p->GIF_XPOS = (i * 5) % 48;
      p->GIF_YPOS = (i * 11) % 48;
      p->GIF_WINWIDTH = p->GIF_WINHEIGHT = 64;
      p->GIF_Disposal = TLKGIFAction(1 + i % 3);
      p->GIF_DELAYTIME = 4;
    }
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumerak_mio_load_bench";
  std::filesystem::create_directories(dir);
  const String file = (dir / (std::to_string(Pages) + Name)).string();
  mio->SaveToFile(file);
  return mio->GetAborted() ? String() : file;
}

void LoadFile(benchmark::State& State, const char* Name) {
  const Integer pages = static_cast<Integer>(State.range(0));
  const String file = MakeFile(Name, pages);
  if (file.empty()) {
    State.SkipWithError("the file could not be written");
    return;
  }
  ViewRig rig;
  TLumerakMIO* mio = rig.view->GetLumerakMIO();
  double ms = 0;
  for (auto _ : State) {
    rig.view->Clear();
    const auto start = std::chrono::steady_clock::now();
    mio->LoadFromFile(file);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (mio->GetAborted() || rig.view->GetImageCount() != pages) {
      State.SkipWithError(mio->GetAbortReason().c_str());
      break;
    }
  }
  std::filesystem::remove(file);
  if (State.iterations() > 0) State.counters["ms_per_page"] = ms / static_cast<double>(State.iterations() * pages);
}

void BM_MioLoadGIF(benchmark::State& State) { LoadFile(State, "frames.gif"); }
void BM_MioLoadTIFF(benchmark::State& State) { LoadFile(State, "pages.tif"); }
void BM_MioLoadNamed(benchmark::State& State) {
  const char* name = std::getenv("LUMERAK_MIO_FILE");
  if (name == nullptr) {
    State.SkipWithError("LUMERAK_MIO_FILE names no file");
    return;
  }
  ViewRig rig;
  TLumerakMIO* mio = rig.view->GetLumerakMIO();
  for (auto _ : State) {
    rig.view->Clear();
    mio->LoadFromFile(name);
  }
  State.counters["pages"] = rig.view->GetImageCount();
  State.counters["aborted"] = mio->GetAborted();
}

BENCHMARK(BM_MioLoadGIF)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MioLoadTIFF)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MioLoadNamed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
