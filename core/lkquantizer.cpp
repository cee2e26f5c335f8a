/*
 * Picks a palette of at most N colours for a TLKBitmap and maps any colour to an entry of it.
 * TLKQuantizer's constructor chooses the method once: a 24-bit colour picture keeps its own
 * colours when it has no more than the palette allows; otherwise it falls to median cut below 128
 * colours and to the NeuQuant network from 128 up. An lk8p picture copies its own palette, and a
 * grey one gets a black-to-white ramp. GetRGBIndex then answers lookups in that same order. The
 * caller constructs first, then looks up, and its palette must hold paletteHigh + 1 entries.
 */
#include "core/lkquantizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "core/lkprocutils.h"

namespace {

// Calls fn(row, width) for every row of the picture as 24-bit colours, top
// row first. lk24RGB rows are handed over as they are; other formats are
// converted a row at a time.
template <typename Fn>
void ForEachRGBRow(TLKBitmap* bitmap, Fn&& fn) {
  const Integer w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w <= 0 || h <= 0) return;
  // 24-bit rows are read in place with no copy. Every other format goes through one reused row
  // buffer, filled with GetPixels one pixel at a time.
  if (bitmap->GetPixelFormat() == lk24RGB) {
    for (Integer y = 0; y < h; ++y) fn(static_cast<const TRGB*>(bitmap->GetScanLine(y)), w);
    return;
  }
  std::vector<TRGB> row(w);
  for (Integer y = 0; y < h; ++y) {
    for (Integer x = 0; x < w; ++x) row[x] = bitmap->GetPixels(x, y);
    fn(row.data(), w);
  }
}

}  // namespace

// ===========================================================================
// Median cut
// ===========================================================================

namespace {

// Sum of the two halves' variances that marks a channel as impossible to cut;
// larger than any real sum (at most 3 x 15.5^2 per pixel).
constexpr double kNoSplit = 17523.6;

// Packs three 5-bit channels into a cell number from 0 to 32767, with red in the highest bits. For
// example, (1, 2, 3) gives 1024 + 64 + 3 = 1091.
inline Integer CellIndex(Integer r5, Integer g5, Integer b5) { return (r5 << 10) | (g5 << 5) | b5; }

// Channel means and the weighted variance of a box from its marginals.
void BoxStatistics(TMedianCutBox& box, Int64 totalPixels) {
  // An empty box, or an empty picture, gets variance 0. BuildMedianCut never picks a box with
  // variance 0 for splitting.
  if (box.Count == 0 || totalPixels == 0) {
    box.Variance = 0;
    return;
  }
  const double n = static_cast<double>(box.Count);
  double variance = 0;
  for (int c = 0; c < 3; ++c) {
    double sum = 0, sum2 = 0;
    // The bounds are clipped to 0..31. An emptied channel (32..1 from ShrinkBox) adds nothing to
    // the sums.
    for (Integer v = std::max(box.Lower[c], 0); v < std::min(box.Upper[c], 32); ++v) {
      const double h = static_cast<double>(box.Hist[c][v]);
      sum += v * h;
      sum2 += static_cast<double>(v) * v * h;
    }
    const double mean = sum / n;
    box.Mean[c] = mean;
    // sum2 - mean² × n is the channel's sum of squared deviations. Dividing the total by the
    // picture's pixel count weights each box by its share of the picture.
    variance += sum2 - mean * mean * n;
  }
  box.Variance = variance / static_cast<double>(totalPixels);
}

// Shrinks every channel's bounds to its first and last non-empty slot; an
// empty channel gets 32 and 1.
void ShrinkBox(TMedianCutBox& box) {
  for (int c = 0; c < 3; ++c) {
    // When no slot is filled, first stays 32 and last stays 0, which gives the bounds 32 and 1.
    Integer first = 32, last = 0;
    for (Integer v = 0; v < 32; ++v) {
      if (box.Hist[c][v] != 0) {
        if (first == 32) first = v;
        last = v;
      }
    }
    box.Lower[c] = first;
    box.Upper[c] = last + 1;
  }
}

// Tries to cut `box` along channel c. On success fills both halves (bounds
// shrunk, statistics computed) and returns true.
bool TryCut(const TMedianCutState& st, const TMedianCutBox& box, int c, TMedianCutBox& first,
            TMedianCutBox& second) {
  const Integer lower = box.Lower[c], upper = box.Upper[c];
  // A channel that spans a single slot cannot be cut.
  if (upper <= lower + 1) return false;
  const Int64 n = box.Count;
  const double m = box.Mean[c];
  const Int64* h = box.Hist[c];
  // The candidate cuts lie between the midpoint of lower and the mean and the midpoint of the mean
  // and upper. With lower 0, upper 32 and mean 10, they run from slot 5 to slot 21.
  Integer s = LKRound((lower + m) / 2);
  Integer e = LKRound((m + upper) / 2);
  // Every pixel lies below upper, so the walk stops before passing it; the
  // clamps only keep the marginal reads inside the table.
  s = std::clamp<Integer>(s, lower, upper - 1);
  e = std::min<Integer>(e, upper - 1);

  Int64 below = 0;
  for (Integer v = lower; v < s; ++v) below += h[v];
  double t = 0, best = 0;
  Integer cut = s;
  Int64 cutCount = n;
  for (Integer v = s; v <= e; ++v) {
    below += h[v];
    // Once every pixel lies at or below v, the second half would be empty, so no later v can be
    // taken.
    if (below == n) break;
    t += static_cast<double>(h[v]) * v / static_cast<double>(n);
    const double d = m - t;
    const double criterion = static_cast<double>(below) / static_cast<double>(n - below) * d * d;
    // Only a strictly larger criterion moves the cut, so ties keep the lower slot. When no v ever
    // scores above 0, cutCount stays n and the cut fails.
    if (criterion > best) {
      best = criterion;
      cut = v;
      cutCount = below;
    }
  }
  if (cutCount <= 0 || cutCount >= n) return false;

  // Both halves start as copies of the box. The first half ends at the cut slot, and the second
  // begins just after it.
  first = box;
  second = box;
  first.Upper[c] = cut + 1;
  first.Count = cutCount;
  second.Lower[c] = cut + 1;
  second.Count = n - cutCount;

  // Marginals of the first half from the cube; the second half keeps the
  // rest of the box's marginals.
  std::memset(first.Hist, 0, sizeof first.Hist);
  for (Integer r = first.Lower[0]; r < first.Upper[0]; ++r)
    for (Integer g = first.Lower[1]; g < first.Upper[1]; ++g) {
      // Blue is the lowest five bits of the cell number, so this points at the 32 blue cells of
      // (r, g), and cell[b] indexes them directly.
      const Int64* cell = &st.Histogram[CellIndex(r, g, 0)];
      for (Integer b = first.Lower[2]; b < first.Upper[2]; ++b) {
        const Int64 k = cell[b];
        if (k == 0) continue;
        first.Hist[0][r] += k;
        first.Hist[1][g] += k;
        first.Hist[2][b] += k;
      }
    }
  for (int ch = 0; ch < 3; ++ch)
    for (int v = 0; v < 32; ++v) second.Hist[ch][v] -= first.Hist[ch][v];

  ShrinkBox(first);
  ShrinkBox(second);
  BoxStatistics(first, st.TotalPixels);
  BoxStatistics(second, st.TotalPixels);
  return true;
}

// Splits boxes until N exist or none can be split, then writes the palette
// and the box map.
void BuildMedianCut(TMedianCutState& st, TRGB* palette, Integer paletteHigh) {
  // The boxes are allocated up front to ColorCount. The loop runs only while BoxCount <
  // ColorCount, so the append at the end of a split stays inside the vector, and the `chosen`
  // reference never moves.
  st.Boxes.assign(static_cast<std::size_t>(st.ColorCount), TMedianCutBox{});
  TMedianCutBox& box0 = st.Boxes[0];
  box0.Count = st.TotalPixels;
  for (int c = 0; c < 3; ++c) {
    box0.Lower[c] = 0;
    box0.Upper[c] = 32;
  }
  // The first box covers the whole cube, so its marginals are sums over all 32768 cells.
  for (Integer r = 0; r < 32; ++r)
    for (Integer g = 0; g < 32; ++g)
      for (Integer b = 0; b < 32; ++b) {
        const Int64 k = st.Histogram[CellIndex(r, g, b)];
        box0.Hist[0][r] += k;
        box0.Hist[1][g] += k;
        box0.Hist[2][b] += k;
      }
  BoxStatistics(box0, st.TotalPixels);
  st.BoxCount = 1;

  TMedianCutBox first, second, bestFirst, bestSecond;
  while (st.BoxCount < st.ColorCount) {
    Integer pick = -1;
    double maxVariance = 0;
    // The strictly largest variance wins, and ties keep the lower index. When every variance is 0,
    // pick stays -1 and splitting ends with fewer boxes than ColorCount.
    for (Integer i = 0; i < st.BoxCount; ++i)
      if (st.Boxes[i].Variance > maxVariance) {
        maxVariance = st.Boxes[i].Variance;
        pick = i;
      }
    if (pick < 0) break;
    TMedianCutBox& chosen = st.Boxes[pick];
    double bestSum = kNoSplit;
    bool found = false;
    if (chosen.Count > 0) {
      for (int c = 0; c < 3; ++c) {
        if (!TryCut(st, chosen, c, first, second)) continue;
        const double sum = first.Variance + second.Variance;
        if (sum < bestSum) {
          bestSum = sum;
          bestFirst = first;
          bestSecond = second;
          found = true;
        }
      }
    }
    // A box that no channel can cut is zeroed so it is not picked again. Each pass either adds a
    // box or zeroes one, so the loop ends.
    if (!found) {
      chosen.Variance = 0;
      continue;
    }
    // The chosen box is replaced in place by its first half, and the second half is appended.
    chosen = bestFirst;
    st.Boxes[st.BoxCount++] = bestSecond;
  }

  for (Integer i = 0; i < st.BoxCount; ++i) {
    const TMedianCutBox& box = st.Boxes[i];
    if (palette && i <= paletteHigh) {
      // Means are in 5-bit units, so × 8 brings them back to 0..255. A mean of 31 gives 248.
      // Entries past paletteHigh are not written.
      palette[i] = CreateRGB(static_cast<Byte>(blimit(LKRound(box.Mean[0]) * 8)),
                             static_cast<Byte>(blimit(LKRound(box.Mean[1]) * 8)),
                             static_cast<Byte>(blimit(LKRound(box.Mean[2]) * 8)));
    }
    // Every cell inside a box's bounds maps to that box. A cell that lies in no box keeps index 0
    // from NewMedianCutState.
    for (Integer r = box.Lower[0]; r < std::min(box.Upper[0], 32); ++r)
      for (Integer g = box.Lower[1]; g < std::min(box.Upper[1], 32); ++g)
        for (Integer b = box.Lower[2]; b < std::min(box.Upper[2], 32); ++b)
          st.BoxMap[CellIndex(r, g, b)] = static_cast<Word>(i);
  }
}

// N is clamped to 1..kLKMaxQuantizerColors, and a negative size counts as 0. An empty picture
// therefore ends with its single box. The caller owns the result and releases it with
// FreeMedianCutQuantizer.
TMedianCutState* NewMedianCutState(Integer width, Integer height, Integer N) {
  auto st = std::make_unique<TMedianCutState>();
  st->Histogram.assign(32768, 0);
  st->BoxMap.assign(32768, 0);
  st->ColorCount = std::clamp<Integer>(N, 1, kLKMaxQuantizerColors);
  st->Width = std::max<Integer>(width, 0);
  st->Height = std::max<Integer>(height, 0);
  st->TotalPixels = Int64{st->Width} * st->Height;
  return st.release();
}

// Bytes are read in blue, green, red order, and each channel is cut to 5 bits. For example, red
// 200, green 100, blue 50 lands in cell (25, 12, 6).
inline void CountRow(std::vector<Int64>& hist, const Byte* p, Integer width) {
  Int64* hp = hist.data();
  for (Integer x = 0; x < width; ++x, p += 3)
    ++hp[CellIndex(p[2] >> 3, p[1] >> 3, p[0] >> 3)];
}

}  // namespace

TMedianCutState* CreateMedianCutQuantizer(TLKBitmap* bitmap, TRGB* palette, Integer paletteHigh, Integer N) {
  // A null bitmap leaves the histogram empty, which still yields a state with one box.
  const Integer w = bitmap ? bitmap->GetWidth() : 0, h = bitmap ? bitmap->GetHeight() : 0;
  TMedianCutState* st = NewMedianCutState(w, h, N);
  if (bitmap && st->TotalPixels > 0) {
    ForEachRGBRow(bitmap, [st](const TRGB* row, Integer width) {
      CountRow(st->Histogram, reinterpret_cast<const Byte*>(row), width);
    });
  }
  BuildMedianCut(*st, palette, paletteHigh);
  return st;
}

TMedianCutState* CreateMedianCutQuantizer(TBitmap* bitmap, TRGB* palette, Integer paletteHigh, Integer N) {
  const Integer w = bitmap ? bitmap->GetWidth() : 0, h = bitmap ? bitmap->GetHeight() : 0;
  TMedianCutState* st = NewMedianCutState(w, h, N);
  if (bitmap && st->TotalPixels > 0) {
    std::unique_ptr<TBitmap> copy;
    TBitmap* src = bitmap;
    // A picture that is not 24-bit is read from a pf24bit copy, so each pixel is 3 bytes. The
    // caller's bitmap is left unchanged.
    if (bitmap->GetPixelFormat() != pf24bit) {
      copy = std::make_unique<TBitmap>();
      copy->Assign(bitmap);
      copy->SetPixelFormat(pf24bit);
      src = copy.get();
    }
    for (Integer y = 0; y < h; ++y) CountRow(st->Histogram, src->ScanLine(y), w);
  }
  BuildMedianCut(*st, palette, paletteHigh);
  return st;
}

Integer MedianCutFindIndex(const TMedianCutState* state, const TRGB& colour) {
  if (!state) return 0;
  // The lookup uses the 5-bit cell, so colours that differ only in their low 3 bits share an
  // entry. A null state gives 0.
  return state->BoxMap[CellIndex(colour.r >> 3, colour.g >> 3, colour.b >> 3)];
}

void FreeMedianCutQuantizer(TMedianCutState* state) { delete state; }

// ===========================================================================
// NeuQuant
// ===========================================================================

namespace {

// While learning, colour values are × 16, so they range over 0..4080. They are shifted back after
// learning.
constexpr Integer kNetBiasShift = 4;    // colour values scaled by 16
constexpr Integer kIntBiasShift = 16;   // bias and frequency fixed point
constexpr Integer kIntBias = 1 << kIntBiasShift;
constexpr Integer kGammaShift = 10;
constexpr Integer kBetaShift = 10;
constexpr Integer kBeta = kIntBias >> kBetaShift;  // 64
constexpr Integer kBetaGamma = kIntBias << (kGammaShift - kBetaShift);  // 65536
constexpr Integer kRadiusBiasShift = 6;
constexpr Integer kRadiusDec = 30;
constexpr Integer kInitAlpha = 1 << 10;
constexpr Integer kRadBias = 1 << 8;
constexpr Integer kAlphaRadBias = 1 << 18;
constexpr Integer kCycles = 100;
constexpr Integer kPrimes[4] = {499, 491, 487, 503};

}  // namespace

/// State of the network quantiser.
struct TNeuQuantState {
  Integer NetSize = 0;
  Integer MaxNetPos = 0;
  Integer InitRad = 0;
  Integer InitRadius = 0;
  Integer AlphaDec = 0;
  Int64 LengthCount = 0;
  Integer SampleFac = 1;
  // During learning the first three fields hold blue, green and red × 16. After CreateNeuQuant
  // they hold plain 0..255 values, and the fourth field holds the palette index.
  std::vector<std::array<Integer, 4>> Network;  // blue, green, red, palette index
  // For each green value, the position in the green-sorted network where Search starts.
  Integer NetIndex[256] = {};
  std::vector<Integer> Bias;
  std::vector<Integer> Freq;
  std::vector<Integer> RadPower;
  Integer Width = 0;
  Integer Height = 0;

  void Learn(const std::vector<std::array<Integer, 3>>& samples);
  Integer Contest(Integer b, Integer g, Integer r);
  void AlterSingle(Integer alpha, Integer i, Integer b, Integer g, Integer r);
  void AlterNeighbours(Integer rad, Integer i, Integer b, Integer g, Integer r);
  void BuildIndex();
  Integer Search(Integer b, Integer g, Integer r) const;
};

// A quality of 0..100 maps to a step of 30 down to 1, and values above 100 count as 100. Quality
// 50 gives trunc(14.5) + 1 = 15. A negative quality picks the step by size: below 2000 pixels it
// is 1, and 150000 pixels give 13 + 2 = 15, limited to 30.
Integer NeuQuantSampleFactor(Int64 pixels, Integer quality) {
  if (quality >= 0) {
    const Integer q = std::min<Integer>(quality, 100);
    return LKTrunc((100 - q) / 100.0 * 29) + 1;
  }
  if (pixels < 2000) return 1;
  const double n = static_cast<double>(pixels - 2000) * 13.0 / 148000.0 + 2.0;
  return ilimit(LKRound(n), 1, 30);
}

// Distances are L1 over the three channels. Bias is shifted by 12 to match colour units × 16. Each
// call decays every neuron's frequency by 1/1024 and raises its bias. The plain nearest neuron is
// then rewarded, but the biased winner is the one returned and moved, so rarely winning neurons
// get a chance.
Integer TNeuQuantState::Contest(Integer b, Integer g, Integer r) {
  Integer bestd = 0x7FFFFFFF, bestbiasd = bestd, bestpos = -1, bestbiaspos = -1;
  for (Integer i = 0; i < NetSize; ++i) {
    const auto& n = Network[i];
    const Integer dist = std::abs(n[0] - b) + std::abs(n[1] - g) + std::abs(n[2] - r);
    if (dist < bestd) {
      bestd = dist;
      bestpos = i;
    }
    const Integer biasdist = dist - (Bias[i] >> (kIntBiasShift - kNetBiasShift));
    if (biasdist < bestbiasd) {
      bestbiasd = biasdist;
      bestbiaspos = i;
    }
    const Integer betafreq = Freq[i] >> kBetaShift;
    Freq[i] -= betafreq;
    Bias[i] += betafreq << kGammaShift;
  }
  Freq[bestpos] += kBeta;
  Bias[bestpos] -= kBetaGamma;
  return bestbiaspos;
}

void TNeuQuantState::AlterSingle(Integer alpha, Integer i, Integer b, Integer g, Integer r) {
  auto& n = Network[i];
  // The neuron moves toward the sample by alpha/1024 of the gap. At alpha 1024 it lands on the
  // sample. Integer division truncates toward zero.
  n[0] -= (n[0] - b) * alpha / kInitAlpha;
  n[1] -= (n[1] - g) * alpha / kInitAlpha;
  n[2] -= (n[2] - r) * alpha / kInitAlpha;
}

void TNeuQuantState::AlterNeighbours(Integer rad, Integer i, Integer b, Integer g, Integer r) {
  // lo and hi are exclusive bounds, clamped to the ends of the network. Neighbours on both sides
  // move with weight RadPower[d], which falls with their distance d.
  const Integer lo = std::max(i - rad, -1);
  const Integer hi = std::min(i + rad, NetSize);
  Integer j = i + 1, k = i - 1, d = 1;
  while (j < hi || k > lo) {
    // Products stay below 2^31: |c - sample| <= 4095 and a <= 2^18.
    const Integer a = RadPower[d++];
    if (j < hi) {
      auto& p = Network[j++];
      p[0] -= (p[0] - b) * a / kAlphaRadBias;
      p[1] -= (p[1] - g) * a / kAlphaRadBias;
      p[2] -= (p[2] - r) * a / kAlphaRadBias;
    }
    if (k > lo) {
      auto& p = Network[k--];
      p[0] -= (p[0] - b) * a / kAlphaRadBias;
      p[1] -= (p[1] - g) * a / kAlphaRadBias;
      p[2] -= (p[2] - r) * a / kAlphaRadBias;
    }
  }
}

void TNeuQuantState::Learn(const std::vector<std::array<Integer, 3>>& samples) {
  const Int64 samplePixels = static_cast<Int64>(samples.size());
  Int64 delta = samplePixels / kCycles;
  if (delta == 0) delta = 1;
  Integer alpha = kInitAlpha;
  Integer radius = InitRadius;
  // A radius of 1 or less becomes 0, which switches neighbour moves off. RadPower[j] = alpha ×
  // ((rad² - j²) × 256 / rad²); with rad 4 and alpha 1024, j = 1 gives 240 × 1024 = 245760.
  auto setRadius = [&](Integer& rad) {
    rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    for (Integer j = 0; j < rad; ++j) RadPower[j] = alpha * (((rad * rad - j * j) * kRadBias) / (rad * rad));
  };
  Integer rad = 0;
  setRadius(rad);
  for (Int64 i = 0; i < samplePixels;) {
    const auto& s = samples[i];
    const Integer j = Contest(s[0], s[1], s[2]);
    AlterSingle(alpha, j, s[0], s[1], s[2]);
    if (rad) AlterNeighbours(rad, j, s[0], s[1], s[2]);
    ++i;
    // Every delta samples (about 1% of the walk), alpha decays by 1/AlphaDec and the radius by
    // 1/30, and the neighbour weights are recomputed.
    if (i % delta == 0) {
      alpha -= alpha / AlphaDec;
      radius -= radius / kRadiusDec;
      setRadius(rad);
    }
  }
}

// A selection sort orders the neurons by green, and the palette index in field 3 travels with each
// swap. NetIndex[g] gets the midpoint of the run of neurons with green g. Green values between
// runs point to the next run's start, and values above the last run point to MaxNetPos. Green
// values must be 0..255, hence the clamp beforehand.
void TNeuQuantState::BuildIndex() {
  Integer previouscol = 0, startpos = 0;
  for (Integer i = 0; i < NetSize; ++i) {
    Integer smallpos = i;
    Integer smallval = Network[i][1];
    for (Integer j = i + 1; j < NetSize; ++j)
      if (Network[j][1] < smallval) {
        smallpos = j;
        smallval = Network[j][1];
      }
    if (i != smallpos) std::swap(Network[i], Network[smallpos]);
    if (smallval != previouscol) {
      NetIndex[previouscol] = (startpos + i) >> 1;
      for (Integer j = previouscol + 1; j < smallval; ++j) NetIndex[j] = i;
      previouscol = smallval;
      startpos = i;
    }
  }
  NetIndex[previouscol] = (startpos + MaxNetPos) >> 1;
  for (Integer j = previouscol + 1; j < 256; ++j) NetIndex[j] = MaxNetPos;
}

Integer TNeuQuantState::Search(Integer b, Integer g, Integer r) const {
  // The largest possible L1 distance is 3 × 255 = 765, so the first neuron examined always beats
  // the starting 1000.
  Integer bestd = 1000, best = -1;
  Integer i = NetIndex[g], j = i - 1;
  while (i < NetSize || j >= 0) {
    if (i < NetSize) {
      const auto& p = Network[i];
      Integer dist = p[1] - g;
      // The network is sorted by green, so once the green gap alone reaches bestd, every neuron
      // further up is farther away and this direction stops.
      if (dist >= bestd) {
        i = NetSize;
      } else {
        ++i;
        if (dist < 0) dist = -dist;
        dist += std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
    if (j >= 0) {
      const auto& p = Network[j];
      Integer dist = g - p[1];
      if (dist >= bestd) {
        j = -1;
      } else {
        --j;
        if (dist < 0) dist = -dist;
        dist += std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
  }
  return best;
}

namespace {

// Reads the pixels the learning walk visits, in walk order: sample i is
// pixel (i * step) mod P. The rows are read once each, top to bottom, so a
// file-backed picture is not re-read for every sample.
std::vector<std::array<Integer, 3>> GatherSamples(TLKBitmap* bitmap, Int64 pixels, Int64 count, Int64 step) {
  // Example: with width 4, 8 pixels, step 3 and 4 samples, the walk visits pixels 0, 3, 6 and 1.
  // Row 0 therefore supplies samples 0, 1 and 3, and row 1 supplies sample 2.
  std::vector<std::array<Integer, 3>> samples(static_cast<std::size_t>(count));
  if (count == 0) return samples;
  const Integer w = bitmap->GetWidth(), h = bitmap->GetHeight();
  // Bucket the sample numbers by row (counting sort).
  std::vector<Int64> start(static_cast<std::size_t>(h) + 1, 0);
  Int64 k = 0;
  for (Int64 i = 0; i < count; ++i) {
    // First pass: count the samples of each row. The prefix sums then give each row its range in
    // `order`.
    ++start[static_cast<std::size_t>(k / w) + 1];
    k = (k + step) % pixels;
  }
  for (Integer y = 0; y < h; ++y) start[y + 1] += start[y];
  std::vector<Int64> next(start.begin(), start.end() - 1);
  std::vector<Int64> order(static_cast<std::size_t>(count));
  k = 0;
  for (Int64 i = 0; i < count; ++i) {
    order[next[static_cast<std::size_t>(k / w)]++] = i;
    k = (k + step) % pixels;
  }
  for (Integer y = 0; y < h; ++y) {
    if (start[y] == start[y + 1]) continue;
    const TRGB* row = static_cast<const TRGB*>(bitmap->GetScanLine(y));
    for (Int64 o = start[y]; o < start[y + 1]; ++o) {
      const Int64 i = order[o];
      // The column is (i × step) mod P mod width. The sample is stored as blue, green, red × 16 to
      // match the network.
      const TRGB& p = row[(i * step) % pixels % w];
      samples[i] = {p.b << kNetBiasShift, p.g << kNetBiasShift, p.r << kNetBiasShift};
    }
  }
  return samples;
}

TNeuQuantState* CreateNeuQuant(TLKBitmap* bitmap, TRGB* palette, Integer N, Integer quality) {
  auto st = std::make_unique<TNeuQuantState>();
  st->Width = bitmap->GetWidth();
  st->Height = bitmap->GetHeight();
  const Int64 pixels = Int64{st->Width} * st->Height;
  st->NetSize = N;
  st->MaxNetPos = N - 1;
  // With N = 256, InitRad is 32 and InitRadius is 2048. The network starts as a grey ramp i × 4096
  // / N, so entry 255 of 256 is 4080.
  st->InitRad = N / 8;
  st->InitRadius = st->InitRad << kRadiusBiasShift;
  st->LengthCount = pixels * 3;
  st->SampleFac = NeuQuantSampleFactor(pixels, quality);
  st->AlphaDec = 30 + (st->SampleFac - 1) / 3;
  st->Network.resize(N);
  st->Bias.assign(N, 0);
  st->Freq.assign(N, kIntBias / N);
  st->RadPower.assign(std::max<Integer>(st->InitRad, 1), 0);
  for (Integer i = 0; i < N; ++i) {
    const Integer v = (i << (kNetBiasShift + 8)) / N;
    st->Network[i] = {v, v, v, 0};
  }

  if (pixels > 0) {
    // The walk step is the first of 499, 491 and 487 that does not divide LengthCount, and 503
    // otherwise. LengthCount is 3 × pixels, so count is pixels / SampleFac.
    Int64 step = kPrimes[3];
    for (int p = 0; p < 3; ++p)
      if (st->LengthCount % kPrimes[p] != 0) {
        step = kPrimes[p];
        break;
      }
    const Int64 count = st->LengthCount / (3 * Int64{st->SampleFac});
    st->Learn(GatherSamples(bitmap, pixels, count, step));
  }

  for (Integer i = 0; i < N; ++i) {
    auto& n = st->Network[i];
    // The values are scaled back to 0..255 and each neuron records its palette index. Red is taken
    // from field 2 and blue from field 0.
    n[0] >>= kNetBiasShift;
    n[1] >>= kNetBiasShift;
    n[2] >>= kNetBiasShift;
    n[3] = i;
    palette[i] = CreateRGB(static_cast<Byte>(blimit(n[2])), static_cast<Byte>(blimit(n[1])),
                           static_cast<Byte>(blimit(n[0])));
  }
  // Moves stay between the current value and a sample, so every component
  // is 0..255 already; the clamp keeps the green index safe regardless.
  for (auto& n : st->Network)
    for (int c = 0; c < 3; ++c) n[c] = blimit(n[c]);
  st->BuildIndex();
  return st.release();
}

}  // namespace

// ===========================================================================
// TLKQuantizer
// ===========================================================================

namespace {

// Exact colours are kept in an open-addressed table with linear probing.
constexpr Integer kExactBits = 12;  // 4096 slots for at most 1024 colours
constexpr DWORD kExactMask = (1u << kExactBits) - 1;

// The NeuQuant lookup cache has 2^18 direct-mapped slots.
constexpr Integer kCacheBits = 18;

// The + 1 keeps every key nonzero, because 0 marks an empty slot. Black gets key 1.
inline DWORD ColourKey(const TRGB& c) { return (DWORD{c.r} << 16 | DWORD{c.g} << 8 | c.b) + 1; }
// Multiplicative hashing: the top kExactBits bits of the product choose the slot.
inline DWORD ExactSlot(DWORD key) { return (key * 2654435761u) >> (32 - kExactBits); }

}  // namespace

TLKQuantizer::TLKQuantizer(TLKBitmap* bitmap, TRGB* palette, Integer paletteHigh, Integer N, Integer quality,
                           Integer method)
    : bitmap_(bitmap) {
  // Without a bitmap or palette, or with a negative paletteHigh, the constructor returns before
  // any method is set up.
  if (!bitmap || !palette || paletteHigh < 0) return;
  colorCount_ = std::clamp<Integer>(N, 1, kLKMaxQuantizerColors);
  // The palette limits the count. With paletteHigh 15 and N 256, 16 colours are used.
  if (static_cast<Int64>(paletteHigh) + 1 < colorCount_) colorCount_ = paletteHigh + 1;
  const Integer n = colorCount_;

  grayScale_ = bitmap->IsGrayScale();
  const TLKPixelFormat format = bitmap->GetPixelFormat();
  // Only a 24-bit colour picture is quantised, and its exact colours are tried first.
  if (format == lk24RGB && !grayScale_) {
    if (FindExactColors(palette)) return;
    if (n < 128) {
      method_ = qmMedianCut;
      medianCut_ = CreateMedianCutQuantizer(bitmap, palette, paletteHigh, n);
    } else {
      method_ = qmNeuQuant;
      neuQuant_ = CreateNeuQuant(bitmap, palette, n, quality);
    }
    return;
  }
  // A palette picture has at most 256 entries, and a grey one at most 256
  // levels: a ramp longer than that would merge levels it could keep.
  const Integer levels = std::min<Integer>(n, 256);
  // An lk8p picture, grey or not, copies its first `levels` palette entries. A colour picture in
  // any other format gets no palette entries written.
  if (format == lk8p) {
    for (Integer i = 0; i < levels; ++i) palette[i] = bitmap->GetPalette(i);
  } else if (grayScale_) {
    // The ramp runs from black to white whatever its length, so a picture
    // with pure white keeps it: entry i is i x 255 / (levels - 1), rounded.
    for (Integer i = 0; i < levels; ++i) {
      // With 4 levels the ramp is 0, 85, 170, 255, since (2 × 255 + 1) / 3 = 170. A single level
      // is black.
      const Byte v = levels > 1 ? static_cast<Byte>((i * 255 + (levels - 1) / 2) / (levels - 1)) : Byte(0);
      palette[i] = CreateRGB(v, v, v);
    }
  }
}

TLKQuantizer::~TLKQuantizer() {
  // Either pointer may be null, depending on the method that was chosen.
  delete neuQuant_;
  FreeMedianCutQuantizer(medianCut_);
}

// Walks the picture until it meets one colour more than colorCount_ allows, then gives up and
// clears the table. On success the picture's colours fill the palette in order of first
// appearance, and exactCount_ becomes their count, which is what GetRGBIndex tests.
bool TLKQuantizer::FindExactColors(TRGB* palette) {
  exactKeys_.assign(kExactMask + 1, 0);
  exactIndex_.assign(kExactMask + 1, 0);
  std::vector<TRGB> colours;
  colours.reserve(colorCount_);
  bool tooMany = false;
  // No colour key is 0, so the first pixel never matches this starting value.
  DWORD lastKey = 0;
  const Integer w = bitmap_->GetWidth(), h = bitmap_->GetHeight();
  for (Integer y = 0; y < h && !tooMany; ++y) {
    const TRGB* row = static_cast<const TRGB*>(bitmap_->GetScanLine(y));
    for (Integer x = 0; x < w; ++x) {
      const DWORD key = ColourKey(row[x]);
      if (key == lastKey) continue;  // runs of one colour are common
      lastKey = key;
      DWORD slot = ExactSlot(key);
      while (exactKeys_[slot] != 0 && exactKeys_[slot] != key) slot = (slot + 1) & kExactMask;
      if (exactKeys_[slot] == key) continue;
      if (static_cast<Integer>(colours.size()) == colorCount_) {
        tooMany = true;
        break;
      }
      exactKeys_[slot] = key;
      exactIndex_[slot] = static_cast<Word>(colours.size());
      colours.push_back(row[x]);
    }
  }
  if (tooMany) {
    exactKeys_.clear();
    exactIndex_.clear();
    return false;
  }
  std::copy(colours.begin(), colours.end(), palette);
  exactCount_ = static_cast<Integer>(colours.size());
  return true;
}

Integer TLKQuantizer::ExactIndex(const TRGB& colour) const {
  const DWORD key = ColourKey(colour);
  // The probe stops at the key or at an empty slot. A colour absent from the picture gives -1.
  for (DWORD slot = ExactSlot(key);; slot = (slot + 1) & kExactMask) {
    if (exactKeys_[slot] == key) return exactIndex_[slot];
    if (exactKeys_[slot] == 0) return -1;
  }
}

Integer TLKQuantizer::GetRGBIndex(const TRGB& colour) const {
  // The order of tests mirrors the constructor: exact colours, then the grey ramp, then NeuQuant,
  // then median cut, then an lk8p palette.
  if (exactCount_ >= 0) return ExactIndex(colour);
  if (!bitmap_ || colorCount_ == 0) return 0;
  // The ramp rule is for pictures given a ramp; a grey lk8p picture was
  // given its own palette, so it is looked up there below.
  if (grayScale_ && bitmap_->GetPixelFormat() != lk8p) {
    // The nearest entry of the ramp (red only).
    const Integer steps = std::min<Integer>(colorCount_, 256) - 1;
    // With 16 levels, steps is 15, so red 200 gives (3000 + 127) / 255 = 12, and ramp entry 12 is
    // 204.
    return (colour.r * steps + 127) / 255;
  }
  if (neuQuant_) {
    // The cache is allocated on the first NeuQuant lookup. A slot holds the last key stored there,
    // and a colliding colour overwrites it.
    if (cacheKeys_.empty()) {
      cacheKeys_.assign(std::size_t{1} << kCacheBits, 0);
      cacheIndex_.assign(std::size_t{1} << kCacheBits, 0);
    }
    const DWORD key = ColourKey(colour);
    const DWORD slot = (key * 2654435761u) >> (32 - kCacheBits);
    if (cacheKeys_[slot] != key) {
      cacheKeys_[slot] = key;
      cacheIndex_[slot] = static_cast<Word>(neuQuant_->Search(colour.b, colour.g, colour.r));
    }
    return cacheIndex_[slot];
  }
  if (medianCut_) return MedianCutFindIndex(medianCut_, colour);
  // Looks for an exact palette match. A colour not in the palette gives the palette length.
  if (bitmap_->GetPixelFormat() == lk8p) {
    const Integer len = bitmap_->GetPaletteLen();
    for (Integer i = 0; i < len; ++i)
      if (bitmap_->GetPalette(i) == colour) return i;
    return len;
  }
  // Any other format gives entry 0.
  return 0;
}
