// The multi-image component saving every entry of a thumbnail view as one
// file of pages, at 10, 80 and 500 pages of 320 x 240 pixels: a TIFF file
// (uncompressed 24-bit, so the pages' own coding takes little of the time
// and what grows with the page count shows) and an animated GIF (each frame
// reduced to its palette and coded).
// Run: lumerak_bench --benchmark_filter='MioSave'
// Reported: milliseconds per page (wall clock), one thread; a save whose
// cost grows only with its pages shows the same figure at every count.
#include <benchmark/benchmark.h>

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <memory>

#include "bench/bench_app.h"
#include "core/lkbitmap.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "views/lumerakmview.h"

namespace {

// A thumbnail view holding Pages entries, each a different picture.
struct MioRig {
  struct App {
    App() { EnsureBenchApplication(); }
  } app;  // before any widget
  QWidget form;
  std::unique_ptr<TLumerakMView> view;
  explicit MioRig(Integer Pages) {
    form.resize(500, 400);
    view = std::make_unique<TLumerakMView>();
    view->SetParentWindow(&form);
    view->SetBounds(0, 0, 440, 330);
    for (Integer i = 0; i < Pages; ++i) {
      TLKBitmap b(320, 240, lk24RGB);
      b.Fill(0x010203 * ((i * 7) % 80));
      view->SetLKBitmap(view->AppendImage(), &b);
    }
  }
};

void SaveAs(benchmark::State& State, const char* Name) {
  const Integer pages = static_cast<Integer>(State.range(0));
  MioRig rig(pages);
  TLumerakMIO* mio = rig.view->GetLumerakMIO();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumerak_mio_bench";
  std::filesystem::create_directories(dir);
  const String file = (dir / Name).string();
  double ms = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    mio->SaveToFile(file);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (mio->GetAborted()) {
      State.SkipWithError(mio->GetAbortReason().c_str());
      break;
    }
  }
  std::filesystem::remove_all(dir);
  if (State.iterations() > 0) State.counters["ms_per_page"] = ms / static_cast<double>(State.iterations() * pages);
}

void BM_MioSavePages(benchmark::State& State) { SaveAs(State, "pages.tif"); }
void BM_MioSaveFrames(benchmark::State& State) { SaveAs(State, "frames.gif"); }
BENCHMARK(BM_MioSavePages)->Arg(10)->Arg(80)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MioSaveFrames)->Arg(10)->Arg(80)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
