// Colour quantisers on a 12-megapixel photograph-like picture (4000 x 3000)
// reduced to 256 colours, palette built and every pixel mapped; and the
// black-and-white conversions and grey measurements on 24 megapixels
// (6000 x 4000). Reported in megapixels per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/quant_picture.h"
#include "core/lkbitmap.h"
#include "core/lkquantizer.h"
#include "core/lkbwconv.h"
#include "core/lkprocutils.h"

namespace {

// The quantiser pictures hold 4000 x 3000 = 12,000,000 pixels; the next line's black-and-white
// pictures hold 6000 x 4000 = 24,000,000.
constexpr Integer kQuantW = 4000, kQuantH = 3000;
constexpr Integer kBWW = 6000, kBWH = 4000;

// Keeps the test pictures in memory, whatever the free memory reads.
std::unique_ptr<TLKBitmap> NewMemoryBitmap(Integer w, Integer h, TLKPixelFormat f) {
  auto bmp = std::make_unique<TLKBitmap>();
  bmp->SetMinFileSize(0x7FFFFFFF);
  bmp->Allocate(w, h, f);
  return bmp;
}

// Each row is filled by quantbench::PhotoRow with seed 1, the same seed for every picture here, so
// the plain, posterised and grey pictures start from the same pixels.
std::unique_ptr<TLKBitmap> MakePhoto(Integer w, Integer h) {
  auto bmp = NewMemoryBitmap(w, h, lk24RGB);
  for (Integer y = 0; y < h; ++y) quantbench::PhotoRow(w, h, y, 1, static_cast<Byte*>(bmp->GetScanLine(y)));
  return bmp;
}

TLKBitmap& Photo12() {
  // The function-local static is built on the first call and shared afterwards; each benchmark
  // calls this before its timed loop, so building the picture is never timed.
  static std::unique_ptr<TLKBitmap> bmp = MakePhoto(kQuantW, kQuantH);
  return *bmp;
}

TLKBitmap& Photo24() {
  static std::unique_ptr<TLKBitmap> bmp = MakePhoto(kBWW, kBWH);
  return *bmp;
}

// The 12 MP photograph reduced to at most 256 exact colours (through median
// cut), and its grey version.
TLKBitmap& Posterised12() {
  static std::unique_ptr<TLKBitmap> bmp = [] {
    auto out = MakePhoto(kQuantW, kQuantH);
    TRGB pal[256];
    // The palette is built from the picture itself, and every pixel is then replaced by the
    // palette colour at its index. The result holds only colours from that palette, and the state
    // is freed once the mapping is done.
    TMedianCutState* st = CreateMedianCutQuantizer(out.get(), pal, 255, 256);
    for (Integer y = 0; y < kQuantH; ++y) {
      TRGB* p = static_cast<TRGB*>(out->GetScanLine(y));
      for (Integer x = 0; x < kQuantW; ++x) p[x] = pal[MedianCutFindIndex(st, p[x])];
    }
    FreeMedianCutQuantizer(st);
    return out;
  }();
  return *bmp;
}

TLKBitmap& Grey12() {
  static std::unique_ptr<TLKBitmap> bmp = [] {
    auto out = MakePhoto(kQuantW, kQuantH);
    for (Integer y = 0; y < kQuantH; ++y) {
      TRGB* p = static_cast<TRGB*>(out->GetScanLine(y));
      for (Integer x = 0; x < kQuantW; ++x) {
        // All three channels get the same grey value, so the picture holds at most 256 distinct
        // colours, all on the grey axis.
        const Byte v = static_cast<Byte>(_RGBToGray(p[x]));
        p[x] = CreateRGB(v, v, v);
      }
    }
    return out;
  }();
  return *bmp;
}

void ReportMegapixels(benchmark::State& state, Int64 pixels) {
  // The rate counter multiplies the value by the iteration count and divides by the elapsed time,
  // so only one iteration's pixels are passed. For example, 12,000,000 pixels at 40 ms per
  // iteration reports 12 / 0.04 = 300 MP/s.
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// Index of every pixel into an 8-bit buffer.
template <typename IndexOf>
void MapPixels(TLKBitmap& bmp, std::vector<Byte>& out, IndexOf indexOf) {
  const Integer w = bmp.GetWidth(), h = bmp.GetHeight();
  for (Integer y = 0; y < h; ++y) {
    const TRGB* p = static_cast<const TRGB*>(bmp.GetScanLine(y));
    // The caller's buffer must hold width x height bytes. Row y starts at byte y * w, computed in
    // std::size_t.
    Byte* o = out.data() + static_cast<std::size_t>(y) * w;
    for (Integer x = 0; x < w; ++x) o[x] = static_cast<Byte>(indexOf(p[x]));
  }
}

void QuantizeWith(benchmark::State& state, TLKBitmap& bmp) {
  std::vector<Byte> indexes(static_cast<std::size_t>(bmp.GetWidth()) * bmp.GetHeight());
  TRGB pal[256];
  for (auto _ : state) {
    // The quantiser is built inside the loop, so each iteration times both building the palette
    // and mapping every pixel.
    TLKQuantizer q(&bmp, pal, 255, 256);
    MapPixels(bmp, indexes, [&q](const TRGB& c) { return q.GetRGBIndex(c); });
    benchmark::DoNotOptimize(indexes.data());
  }
  ReportMegapixels(state, Int64{bmp.GetWidth()} * bmp.GetHeight());
}

void BM_Quantize12MP_MedianCut(benchmark::State& state) {
  TLKBitmap& bmp = Photo12();
  std::vector<Byte> indexes(static_cast<std::size_t>(kQuantW) * kQuantH);
  TRGB pal[256];
  for (auto _ : state) {
    // Creating, mapping and freeing all fall inside each timed iteration, so this is measured the
    // same way as QuantizeWith.
    TMedianCutState* st = CreateMedianCutQuantizer(&bmp, pal, 255, 256);
    MapPixels(bmp, indexes, [st](const TRGB& c) { return MedianCutFindIndex(st, c); });
    FreeMedianCutQuantizer(st);
    benchmark::DoNotOptimize(indexes.data());
  }
  ReportMegapixels(state, Int64{kQuantW} * kQuantH);
}

// All three benchmarks run the same quantiser on different inputs: the noisy photograph, a picture
// already reduced to at most 256 exact colours, and its grey version.
void BM_Quantize12MP_NeuQuant(benchmark::State& state) { QuantizeWith(state, Photo12()); }
void BM_Quantize12MP_ExactColors(benchmark::State& state) { QuantizeWith(state, Posterised12()); }
void BM_Quantize12MP_GreyRamp(benchmark::State& state) { QuantizeWith(state, Grey12()); }

void BM_BW24MP_Threshold(benchmark::State& state) {
  TLKBitmap& src = Photo24();
  auto dst = NewMemoryBitmap(kBWW, kBWH, lk1g);
  TProgressRec rec;
  const Integer threshold = static_cast<Integer>(state.range(0));
  for (auto _ : state) {
    _ConvertToBWThresholdEx(&src, dst.get(), threshold, rec);
    benchmark::DoNotOptimize(dst->GetScanLine(0));
  }
  ReportMegapixels(state, Int64{kBWW} * kBWH);
}

void BM_BW24MP_Ordered(benchmark::State& state) {
  TLKBitmap& src = Photo24();
  auto work = NewMemoryBitmap(kBWW, kBWH, lk24RGB);
  TProgressRec rec;
  for (auto _ : state) {
    // The conversion receives only work and changes it in place. Restoring it from src with timing
    // paused means every iteration converts the original colour picture rather than an already
    // converted one.
    state.PauseTiming();
    work->AssignImage(&src);
    state.ResumeTiming();
    _ConvertToBWOrdered(work.get(), rec);
    benchmark::DoNotOptimize(work->GetScanLine(0));
  }
  ReportMegapixels(state, Int64{kBWW} * kBWH);
}

void BM_Grey24MP_LuminanceHistogram(benchmark::State& state) {
  TLKBitmap& src = Photo24();
  Integer hist[256];
  for (auto _ : state) {
    // The call fills all 256 entries of hist from the 24-megapixel source. Passing hist to
    // DoNotOptimize keeps the call from being discarded.
    _GetLuminanceHistogram(&src, hist);
    benchmark::DoNotOptimize(hist);
  }
  ReportMegapixels(state, Int64{kBWW} * kBWH);
}

void BM_Grey24MP_ChannelMeans(benchmark::State& state) {
  TLKBitmap& src = Photo24();
  Integer r, g, b;
  for (auto _ : state) {
    _GetMediaContrastRGB(&src, r, g, b);
    // The three means come back through reference parameters, and using their sum keeps the call
    // live.
    benchmark::DoNotOptimize(r + g + b);
  }
  ReportMegapixels(state, Int64{kBWW} * kBWH);
}

}  // namespace

// None of these benchmarks call UseRealTime, so their times are CPU time on the calling thread.
BENCHMARK(BM_Quantize12MP_MedianCut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quantize12MP_NeuQuant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quantize12MP_ExactColors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quantize12MP_GreyRamp)->Unit(benchmark::kMillisecond);
// Fixed threshold, channel means (-1) and maximum entropy (-2).
BENCHMARK(BM_BW24MP_Threshold)->Arg(128)->Arg(-1)->Arg(-2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BW24MP_Ordered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grey24MP_LuminanceHistogram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grey24MP_ChannelMeans)->Unit(benchmark::kMillisecond);
