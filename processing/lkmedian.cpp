/*
 * Two neighbourhood filters for 24-bit pictures; both stream the bitmap row by row and write each
 * result row back as soon as it is made. The median family slides a rectangular window along each
 * row. It keeps a 256-bin luminance histogram, with pointers on the quartile and median ranks, and
 * running channel sums for the window's mean; it then replaces, sharpens or edge-marks the centre
 * pixel. The Wallis filter moves a window over the HSL lightness of a grid that repeats the edge
 * pixels into a 15-pixel margin. It maps each pixel's lightness towards a target mean and
 * contrast, or to black or white.
 */
#include "processing/lkmedian.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkcolorconv.h"
#include "processing/lkfilterkit.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"

namespace {

// Luminance from blue, green, red bytes; the weights sum to 256, so white stays 255 after the
// shift.
inline Byte Luma(const Byte* p) { return static_cast<Byte>((p[2] * 54 + p[1] * 182 + p[0] * 20) >> 8); }

// A 256-bin histogram with the bin of one rank kept up to date as values
// come and go: the bin b where below(b) < rank <= below(b) + count(b).
struct RankPointer {
  // Rank counts from 1, and Below is the number of values in the bins under Bin.
  Integer Rank = 1, Bin = 0, Below = 0;
  // Moves Bin down while too many values lie below it, then up while too few reach it, staying
  // within 0..255. With 3 values in bin 10, 2 in bin 20 and rank 4, a pointer starting at bin 0
  // climbs to bin 20 with Below 3.
  void Settle(const Integer* hist) {
    while (Bin > 0 && Below >= Rank) Below -= hist[--Bin];
    while (Bin < 255 && Below + hist[Bin] < Rank) Below += hist[Bin++];
  }
};

}  // namespace

void _LKMedianFilter(TLKBitmap* Bitmap, Integer WindowWidth, Integer WindowHeight, Integer Brightness,
                     Integer EdgeGain, Integer Sharpness, Integer Threshold, TLKMedFilType Kind,
                     const TLKProgressEvent& OnProgress, TObject* Sender) {
  if (!Bitmap || Bitmap->GetPixelFormat() != lk24RGB || Bitmap->IsEmpty()) return;
  const Integer W = Bitmap->GetWidth(), H = Bitmap->GetHeight();
  const Int64 pixels = static_cast<Int64>(WindowWidth) * WindowHeight;
  // Without a neighbour there is nothing to compare with.
  if (pixels <= 1 || WindowWidth / 2 < 0 || WindowHeight / 2 < 0) return;
  // A window half as wide or high as the picture leaves no middle: only the
  // borders result. Limited to the picture, it keeps that meaning without
  // buffers for rows and columns the picture does not have.
  const Integer hw = std::min(WindowWidth / 2, W), hh = std::min(WindowHeight / 2, H);
  // The window's pixel count, capped at the largest Integer.
  const Integer n = static_cast<Integer>(std::min<Int64>(pixels, std::numeric_limits<Integer>::max()));
  // Brightness 50 adds nothing, and each step away shifts results by 5.1 levels, so 0 and 100 give
  // -255 and 255.
  const double offset = (Brightness - 50) * 5.1;
  const Integer thr = LKTrunc(Threshold * 2.56);
  // Ranks of the lower quartile, median and upper quartile within the window.
  Integer q1 = n / 4, q3 = 3 * (n / 4);
  const Integer mRank = n / 2;
  double P3 = 0, P4 = 0;
  if (Kind == mfMedianFilter) {
    // For the median filter, the threshold moves the quartile ranks. With a 3 by 3 window (n 9) at
    // threshold 50, q1 stays 2 and q3 stays 6; at threshold 100, l is 1, q1 becomes 0 and q3 stays
    // 6.
    const double l = (Threshold - 50) * 0.02;
    q1 = (n / 4) - LKTrunc(l * (n / 4));
    q3 = LKTrunc(l * q1) + 3 * (n / 4);
  } else if (Kind == mfSharpen) {
    // The output formula below equals p + (p - best) * n / (P3 - n). At Sharpness 0 and n 9, P3 is
    // 43.88, so the centre is pushed away from its chosen neighbour by about 0.26 of their
    // difference.
    P3 = (6.36 - (Sharpness * 0.04 + 1)) * (n - 1) + 1;
    // P4 is 0 when P3 equals n, and such rows are left as they are (see diverges).
    P4 = std::fabs(P3 - n) < 1e-6 ? 0 : 1 / (P3 - n);
  } else {
    P3 = n;
    // Edge response is the difference between the centre's green byte and the median luminance,
    // scaled by EdgeGain / 2 * n / (n - 1).
    P4 = EdgeGain * 0.5 / (n - 1);
  }
  const bool diverges = Kind == mfSharpen && P4 == 0;
  const bool white = Kind == mfEdgeExtract;
  const size_t bytes = static_cast<size_t>(W) * 3;
  // The window covers span rows and across columns, centred on row index hh and column offset hw.
  const Integer span = 2 * hh + 1, across = 2 * hw + 1;

  // Source rows and their luminances, held for the window's rows; each
  // result row is written back at once (see RowRing).
  lkfilter::RowRing rows(span, bytes), lumas(span, static_cast<size_t>(W));
  auto src = [&](Integer y) {
    return rows.Get(y, [&](Integer r, Byte* dst) { lkfilter::ReadRow(Bitmap, r, dst, bytes); });
  };
  auto lum = [&](Integer y) {
    const Byte* s = src(y);
    return lumas.Get(y, [&](Integer, Byte* dst) {
      for (Integer x = 0; x < W; ++x) dst[x] = Luma(s + 3 * x);
    });
  };
  std::vector<Byte> out(bytes);
  std::vector<const Byte*> win(static_cast<size_t>(span)), winL(static_cast<size_t>(span));
  std::vector<std::uint32_t> colSum(bytes);
  auto progress = [&](Integer y) { lkfilter::Report(OnProgress, Sender, LKTrunc(static_cast<double>(y) / H * 100) + 1); };

  for (Integer y = 0; y < H; ++y) {
    // Rows within hh of the top or bottom have no full window, so they keep their pixels, or turn
    // white in edge extraction.
    const bool middle = y >= hh && y < H - hh;
    if (!middle || y % 10 == 0) progress(y);
    if (!middle) {
      if (white) {
        lum(y);  // windows below still read this row as it was
        std::fill(out.begin(), out.end(), Byte{255});
        lkfilter::WriteRow(Bitmap, y, out.data(), bytes);
      }
      continue;
    }
    // The window's rows, top to bottom, with the centre row at index hh.
    for (Integer k = 0; k < span; ++k) {
      winL[static_cast<size_t>(k)] = lum(y - hh + k);
      win[static_cast<size_t>(k)] = src(y - hh + k);
    }
    const Byte* own = win[static_cast<size_t>(hh)];
    // The hw pixels at each end of the row have no full window and keep their source values, or
    // turn white for edge extraction.
    std::memcpy(out.data(), own, bytes);
    if (white) {
      std::memset(out.data(), 255, static_cast<size_t>(std::min(hw, W)) * 3);
      for (Integer x = std::max(W - hw, 0); x < W; ++x) std::memset(&out[static_cast<size_t>(x) * 3], 255, 3);
    }
    // A window wider than the picture, or a sharpen that diverges, leaves the row as copied.
    if (across <= W && !diverges) {
      std::fill(colSum.begin(), colSum.end(), 0u);
      // Edge extraction uses no means, so its column sums stay zero.
      if (Kind != mfEdgeExtract)
        for (Integer k = 0; k < span; ++k) {
          const Byte* r = win[static_cast<size_t>(k)];
          for (size_t i = 0; i < bytes; ++i) colSum[i] += r[i];
        }
      // The window's histogram, with the rank bins moved as it slides.
      Integer hist[256] = {};
      for (Integer k = 0; k < span; ++k)
        for (Integer x = 0; x < across; ++x) ++hist[winL[static_cast<size_t>(k)][x]];
      // Ranks below 1 are raised to 1, so each pointer lands on an occupied bin.
      RankPointer pq1{std::max(q1, 1)}, pm{std::max(mRank, 1)}, pq3{std::max(q3, 1)};
      for (RankPointer* p : {&pq1, &pm, &pq3}) p->Settle(hist);
      std::uint32_t sum[3] = {0, 0, 0};
      // Channel sums over the first window, which is centred on column hw.
      for (Integer x = 0; x < across; ++x)
        for (Integer c = 0; c < 3; ++c) sum[c] += colSum[static_cast<size_t>(x) * 3 + c];
      for (Integer x = hw; x < W - hw; ++x) {
        if (x > hw) {
          // Sliding one column to the right drops column x - hw - 1 and adds column x + hw.
          const Integer leave = x - hw - 1, enter = x + hw;
          // The bins stay put while the column moves, so each pointer's
          // count below it changes by the entering values below it less the
          // leaving ones (counted without branches).
          Integer d1 = 0, dm = 0, d3 = 0;
          for (Integer k = 0; k < span; ++k) {
            const Integer a = winL[static_cast<size_t>(k)][leave], b = winL[static_cast<size_t>(k)][enter];
            --hist[a];
            ++hist[b];
            d1 += static_cast<Integer>(b < pq1.Bin) - static_cast<Integer>(a < pq1.Bin);
            dm += static_cast<Integer>(b < pm.Bin) - static_cast<Integer>(a < pm.Bin);
            d3 += static_cast<Integer>(b < pq3.Bin) - static_cast<Integer>(a < pq3.Bin);
          }
          pq1.Below += d1;
          pm.Below += dm;
          pq3.Below += d3;
          for (RankPointer* p : {&pq1, &pm, &pq3}) p->Settle(hist);
          for (Integer c = 0; c < 3; ++c)
            sum[c] += colSum[static_cast<size_t>(enter) * 3 + c] - colSum[static_cast<size_t>(leave) * 3 + c];
        }
        const Byte* p = own + static_cast<size_t>(x) * 3;
        Byte* o = out.data() + static_cast<size_t>(x) * 3;
        const Integer bm = pm.Bin;
        if (Kind == mfEdgeExtract) {
          // The centre turns white when 255 minus its edge response reaches thr, and black
          // otherwise.
          const Integer v = blimit(LKTrunc((p[1] * n - bm * n) * P4 + offset));
          std::memset(o, 255 - v >= thr ? 255 : 0, 3);
          continue;
        }
        if (Kind == mfMedianFilter) {
          // With a nonzero threshold, the centre keeps its colour when all three of its channels
          // lie within the interquartile spread of the median.
          const Integer spread = pq3.Bin - pq1.Bin;
          if (thr != 0 && std::abs(p[1] - bm) < spread && std::abs(p[2] - bm) < spread && std::abs(p[0] - bm) < spread)
            continue;
        }
        // The neighbour nearest the mean of the window without its centre.
        Integer mean[3];
        // Subtracting the centre leaves the mean of the other n - 1 pixels, clamped to 0..255.
        for (Integer c = 0; c < 3; ++c)
          mean[c] = blimit(static_cast<Integer>((static_cast<Int64>(sum[c]) - p[c]) / (n - 1)));
        const Byte* best = nullptr;
        Integer bestD = 1 << 30;
        // Searches in row order by the sum of absolute channel differences. The first nearest
        // pixel wins ties, and an exact match ends the search. Any non-centre position sets best,
        // since no distance reaches 1 << 30.
        for (Integer k = 0; k < span && bestD > 0; ++k) {
          const Byte* r = win[static_cast<size_t>(k)] + static_cast<size_t>(x - hw) * 3;
          for (Integer j = 0; j < across; ++j, r += 3) {
            if (k == hh && j == hw) continue;
            const Integer d = std::abs(r[0] - mean[0]) + std::abs(r[1] - mean[1]) + std::abs(r[2] - mean[2]);
            if (d < bestD) {
              bestD = d;
              best = r;
              if (d == 0) break;
            }
          }
        }
        // The median filter copies that neighbour. Sharpening pushes the centre away from it by
        // the P3, P4 formula and adds the brightness offset.
        if (Kind == mfMedianFilter) {
          std::memcpy(o, best, 3);
        } else {
          for (Integer c = 0; c < 3; ++c) o[c] = static_cast<Byte>(blimit(LKTrunc((p[c] * P3 - best[c] * n) * P4 + offset)));
        }
      }
    }
    lkfilter::WriteRow(Bitmap, y, out.data(), bytes);
  }
}

void _LKWallisFilter(TLKBitmap* Bitmap, Integer WindowWidthPercent, Integer WindowHeightPercent, Integer TargetMean,
                     Integer TargetContrast, Integer Gain, Integer BrightnessWeight, Integer MaxDeviation,
                     bool Binarize, const TLKProgressEvent& OnProgress, TObject* Sender) {
  if (!Bitmap || Bitmap->GetPixelFormat() != lk24RGB || Bitmap->IsEmpty()) return;
  constexpr Integer M = 15;  // margin of the grid
  const Integer W = Bitmap->GetWidth(), H = Bitmap->GetHeight();
  const Integer GW = W + 2 * M, GH = H + 2 * M;
  // Window sides are percentages of the shorter side plus 29, but at least 21 pixels. A 200 by 100
  // picture at 20 percent gives S 129 and a 25-pixel side.
  const double S = std::min(W, H) + 29;
  const Integer winW = std::max(21, LKTrunc(WindowWidthPercent / 100.0 * S));
  const Integer winH = std::max(21, LKTrunc(WindowHeightPercent / 100.0 * S));
  // With winW 25, hw is 13 and the window spans columns c - 13 to c + 11; rows follow the same
  // pattern.
  const Integer hw = (winW + 1) / 2, hh = (winH + 1) / 2;
  const double N = static_cast<double>(winW) * winH;
  // Targets are scaled to the 0..1 lightness range: TargetContrast 10 gives sd 0.3, and
  // MaxDeviation 10 gives smax 0.6.
  const double md = TargetMean / 100.0, sd = TargetContrast * 3 / 100.0, A = Gain,
               alpha = BrightnessWeight / 100.0, smax = MaxDeviation * 6 / 100.0;
  const size_t bytes = static_cast<size_t>(W) * 3;

  // Lightness of grid rows, from the picture as it was: a ring over the
  // window's rows, fed from picture rows read in order (the last one kept,
  // since the grid repeats the edge rows).
  std::vector<double> edgeL(static_cast<size_t>(W));
  Integer edgeRow = -1;
  std::vector<Byte> rgb(bytes);
  auto pictureL = [&](Integer y) -> const std::vector<double>& {
    // The row is read again only when a different row than last time is asked for.
    if (y != edgeRow) {
      lkfilter::ReadRow(Bitmap, y, rgb.data(), bytes);
      for (Integer x = 0; x < W; ++x) {
        double h, s, l;
        RGB2HSL(reinterpret_cast<const TRGB*>(rgb.data())[x], h, s, l);
        edgeL[static_cast<size_t>(x)] = l;
      }
      edgeRow = y;
    }
    return edgeL;
  };
  // One slot more than the window has rows, so an entering row never takes the slot of a row that
  // is still summed.
  const Integer slots = winH + 1;
  std::vector<double> ring(static_cast<size_t>(slots) * GW);
  std::vector<Integer> held(static_cast<size_t>(slots), -1);
  auto gridRow = [&](Integer g) -> const double* {
    double* row = ring.data() + static_cast<size_t>(g % slots) * GW;
    if (held[static_cast<size_t>(g % slots)] != g) {
      // Grid row g is picture row g - M clamped into the picture, and its columns repeat the edge
      // pixels the same way.
      const std::vector<double>& l = pictureL(std::clamp(g - M, 0, H - 1));
      for (Integer c = 0; c < GW; ++c) row[c] = l[static_cast<size_t>(std::clamp(c - M, 0, W - 1))];
      held[static_cast<size_t>(g % slots)] = g;
    }
    return row;
  };
  // Per grid column, the sum and the sum of squares of lightness over the window's rows, updated
  // as rows enter and leave.
  std::vector<long double> colS(static_cast<size_t>(GW), 0), colS2(static_cast<size_t>(GW), 0);
  std::vector<long double> pre(static_cast<size_t>(GW) + 1), pre2(static_cast<size_t>(GW) + 1);
  // Only grid rows whose whole window lies inside the grid are filtered.
  const Integer rFirst = hh, rLast = GH - 1 - hh;
  std::vector<Byte> out(bytes);
  Integer top = 0, bottom = -1;  // grid rows summed in colS
  for (Integer r = 0; r < GH; ++r) {
    lkfilter::Report(OnProgress, Sender, LKTrunc(static_cast<double>(r) / GH * 100) + 1);
    const Integer y = r - M;
    const bool inside = y >= 0 && y < H;
    if (r < rFirst || r > rLast) {
      // No window reaches this picture row: it stays (white when binarised).
      // A row above the first window is still read by the windows below
      // it, so it turns white only once they are done (after the loop).
      if (inside && Binarize && r > rLast) {
        std::fill(out.begin(), out.end(), Byte{255});
        lkfilter::WriteRow(Bitmap, y, out.data(), bytes);
      }
      continue;
    }
    const Integer t = r - hh, b = r - hh + winH - 1;
    // On the first filtered row the window starts empty at its top row.
    if (bottom < top) {
      top = t;
      bottom = t - 1;
    }
    // Rows are added at the bottom before rows are dropped at the top.
    while (bottom < b) {
      const double* g = gridRow(++bottom);
      for (Integer c = 0; c < GW; ++c) {
        colS[static_cast<size_t>(c)] += g[c];
        colS2[static_cast<size_t>(c)] += static_cast<long double>(g[c]) * g[c];
      }
    }
    while (top < t) {
      const double* g = gridRow(top++);
      for (Integer c = 0; c < GW; ++c) {
        colS[static_cast<size_t>(c)] -= g[c];
        colS2[static_cast<size_t>(c)] -= static_cast<long double>(g[c]) * g[c];
      }
    }
    if (!inside) continue;
    // Only grid positions inside the picture are written, so the margin's
    // pass-through positions never overwrite filtered edge pixels.
    for (Integer c = 0; c < GW; ++c) {
      // Prefix sums over the columns give any window's sum as the difference of two entries.
      pre[static_cast<size_t>(c) + 1] = pre[static_cast<size_t>(c)] + colS[static_cast<size_t>(c)];
      pre2[static_cast<size_t>(c) + 1] = pre2[static_cast<size_t>(c)] + colS2[static_cast<size_t>(c)];
    }
    // The row is read back from the bitmap, so the pixels this pass skips keep their colour.
    lkfilter::ReadRow(Bitmap, y, out.data(), bytes);
    for (Integer x = 0; x < W; ++x) {
      const Integer c = x + M;
      TRGB* px = reinterpret_cast<TRGB*>(out.data()) + x;
      if (c < hw || c > GW - 1 - hw) {
        if (Binarize) *px = TRGB{255, 255, 255};
        continue;
      }
      const size_t lo = static_cast<size_t>(c - hw), hi = static_cast<size_t>(c - hw + winW);
      // The window's mean lightness, and its variance plus 1.
      const double m = static_cast<double>((pre[hi] - pre[lo]) / N);
      const double var = static_cast<double>((pre2[hi] - pre2[lo]) / N) - m * m + 1;
      const double sigma = std::min(std::sqrt(std::max(var, 0.0)), smax);
      // Gain falls as the local deviation rises: with Gain 1, sd 0.3 and sigma 1, G is about 0.23.
      const double G = A * sd / (A * sigma + sd + 0.00001);
      double h, s, l;
      RGB2HSL(*px, h, s, l);
      // Lightness is scaled about the local mean by G, and the mean is moved towards md by alpha.
      // Hue and saturation are kept.
      const double l2 = std::clamp((l - m) * G + (1 - alpha) * m + alpha * md, 0.0, 1.0);
      if (Binarize) {
        const Byte v = l2 > 0.5 ? 255 : 0;
        *px = TRGB{v, v, v};
      } else {
        HSL2RGB(*px, h, s, l2);
      }
    }
    lkfilter::WriteRow(Bitmap, y, out.data(), bytes);
  }
  // The rows above the first filtered row turn white only now, after every window that read them
  // is done.
  if (Binarize) {
    std::fill(out.begin(), out.end(), Byte{255});
    for (Integer y = 0; y < std::min(H, rFirst - M); ++y) lkfilter::WriteRow(Bitmap, y, out.data(), bytes);
  }
}

// --- Component methods ---------------------------------------------------------

void TLumerakProc::MedianFilter(Integer WindowWidth, Integer WindowHeight, Integer Brightness, Integer EdgeGain,
                                Integer Sharpness, Integer Threshold, TLKMedFilType Kind) {
  // The rectangle arguments go unused, so the filter runs over the whole bitmap it is given.
  RunImageProcessing({lk24RGB}, "MedianFilter", [&](TLKBitmap* b, Integer, Integer, Integer, Integer) {
    _LKMedianFilter(b, WindowWidth, WindowHeight, Brightness, EdgeGain, Sharpness, Threshold, Kind, OnProgress, this);
  });
}

void TLumerakProc::WallisFilter(Integer WindowWidthPercent, Integer WindowHeightPercent, Integer TargetMean,
                                Integer TargetContrast, Integer Gain, Integer BrightnessWeight, Integer MaxDeviation,
                                bool Binarize) {
  RunImageProcessing({lk24RGB}, "WallisFilter", [&](TLKBitmap* b, Integer, Integer, Integer, Integer) {
    _LKWallisFilter(b, WindowWidthPercent, WindowHeightPercent, TargetMean, TargetContrast, Gain, BrightnessWeight,
                    MaxDeviation, Binarize, OnProgress, this);
  });
}
