// The edge map bit by bit against its definition (tiled margin, recursive
// smoothing, Laplacian sign, adaptive gradient, thresholds from the
// gradient histogram, walks and thinning), on small textured pictures; the
// Hough skew of small pages against its vote count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "core/lkbwconv.h"
#include "core/lkfilterresample.h"
#include "core/lkprocutils.h"
#include "core/lkresample.h"
#include "processing/lkrotate.h"
#include "processing/lkedges.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace edges_formula_test {

struct EdgeSettings {
  double ratio, smoothing;
  Integer window, thinning;
  bool hysteresis;
};

// Rows of the expected map, '#' black (edge) and '.' white.
std::vector<std::string> EdgeMapByDefinition(TLKBitmap& in, const EdgeSettings& s) {
  const Integer W = in.GetWidth(), H = in.GetHeight(), M = 27;
  const Integer R = H + 2 * M, C = W + 2 * M;
  auto at = [C](Integer r, Integer c) { return static_cast<size_t>(r) * C + c; };
  std::vector<float> raw(static_cast<size_t>(R) * C);
  for (Integer r = 0; r < R; ++r)
    for (Integer c = 0; c < C; ++c)
      raw[at(r, c)] = static_cast<float>(_RGBToGray(in.GetPixels(((c - M) % W + W) % W, ((r - M) % H + H) % H)));
  std::vector<float> sm = raw;
  const float b = static_cast<float>(s.smoothing), c1 = (1 - b) / (1 + b), c2 = b * c1;
  auto smoothLine = [&](Integer n, auto&& x) {
    std::vector<float> y1(static_cast<size_t>(n)), y2(static_cast<size_t>(n));
    y1[0] = c1 * x(0);
    for (Integer k = 1; k < n; ++k) y1[static_cast<size_t>(k)] = c1 * x(k) + b * y1[static_cast<size_t>(k - 1)];
    y2[static_cast<size_t>(n - 1)] = c2 * x(n - 1);
    for (Integer k = n - 2; k >= 0; --k) y2[static_cast<size_t>(k)] = c2 * x(k) + b * y2[static_cast<size_t>(k + 1)];
    for (Integer k = 0; k < n - 1; ++k) x(k) = y1[static_cast<size_t>(k)] + y2[static_cast<size_t>(k + 1)];
    x(n - 1) = y1[static_cast<size_t>(n - 1)];
  };
  for (Integer c = 0; c < C; ++c) smoothLine(R, [&](Integer k) -> float& { return sm[at(k, c)]; });
  for (Integer r = 0; r < R; ++r) smoothLine(C, [&](Integer k) -> float& { return sm[at(r, k)]; });
  const Integer lo = 25, rhi = R - 26, chi = C - 26;
  std::vector<Byte> lap(static_cast<size_t>(R) * C, 0);
  for (Integer r = lo; r <= rhi; ++r)
    for (Integer c = lo; c <= chi; ++c) lap[at(r, c)] = sm[at(r, c)] - raw[at(r, c)] > 0;
  std::vector<float> grad(static_cast<size_t>(R) * C, 0);
  const Integer h = s.window / 2;
  for (Integer r = lo; r <= rhi; ++r)
    for (Integer c = lo; c <= chi; ++c) {
      if (lap[at(r, c)] != 1) continue;
      const float dv = sm[at(r + 1, c)] - sm[at(r - 1, c)], dh = sm[at(r, c + 1)] - sm[at(r, c - 1)];
      bool candidate = false;
      if (lap[at(r + 1, c)] == 0) candidate = dv > 0;
      else if (lap[at(r, c + 1)] == 0) candidate = dh > 0;
      else if (lap[at(r - 1, c)] == 0) candidate = dv < 0;
      else if (lap[at(r, c - 1)] == 0) candidate = dh < 0;
      if (!candidate) continue;
      double sum[2] = {0, 0};
      Integer n[2] = {0, 0};
      for (Integer i = std::max(r - h, 0); i <= std::min(r + h, R - 1); ++i)
        for (Integer j = std::max(c - h, 0); j <= std::min(c + h, C - 1); ++j) {
          sum[lap[at(i, j)]] += sm[at(i, j)];
          ++n[lap[at(i, j)]];
        }
      const double m0 = n[0] > 0 && sum[0] != 0 ? sum[0] / n[0] : 0, m1 = n[1] > 0 && sum[1] != 0 ? sum[1] / n[1] : 0;
      grad[at(r, c)] = static_cast<float>(m0 - m1);
    }
  double gmin = 0, gmax = 0;
  for (Integer r = lo; r <= rhi; ++r)
    for (Integer c = lo; c <= chi; ++c) {
      gmin = std::min<double>(gmin, grad[at(r, c)]);
      gmax = std::max<double>(gmax, grad[at(r, c)]);
    }
  const double scale = 256 / (gmax - gmin + 1);
  Int64 hist[256] = {};
  for (Integer r = lo; r <= rhi; ++r)
    for (Integer c = lo; c <= chi; ++c)
      ++hist[std::clamp(static_cast<Integer>(std::trunc(scale * (grad[at(r, c)] - gmin))), 0, 255)];
  const Int64 target = static_cast<Int64>(std::trunc(R * s.ratio * C));
  Integer bin = 255;
  Int64 sum = hist[255];
  while (sum < target && bin >= 0) {
    --bin;
    if (bin >= 0) sum += hist[bin];
  }
  const double high = bin / scale + gmin, low = s.hysteresis ? high / 2 : high;
  std::vector<Byte> edge(static_cast<size_t>(R) * C, 0);
  const Integer dr[8] = {0, 0, 1, 1, 1, -1, -1, -1}, dc[8] = {1, -1, 1, 0, -1, -1, 0, 1};
  auto visitable = [&](Integer r, Integer c) {
    return r >= 0 && r < R && c >= 0 && c < C && edge[at(r, c)] == 0 && grad[at(r, c)] != 0;
  };
  for (Integer r = lo; r <= rhi; ++r)
    for (Integer c = lo; c <= chi; ++c) {
      if (!(grad[at(r, c)] > high) || !visitable(r, c)) continue;
      Integer pr = r, pc = c;
      for (Integer depth = 0;; ++depth) {
        edge[at(pr, pc)] = grad[at(pr, pc)] > low ? 1 : 255;
        Integer k = 0;
        while (k < 8 && !visitable(pr + dr[k], pc + dc[k])) ++k;
        if (k == 8) break;
        if (depth > 0 && s.thinning > 0 && depth % s.thinning != 0) edge[at(pr, pc)] = 255;
        pr += dr[k];
        pc += dc[k];
      }
    }
  std::vector<std::string> out(static_cast<size_t>(H), std::string(static_cast<size_t>(W), '.'));
  for (Integer y = 0; y < H - 1; ++y)
    for (Integer x = 1; x < W; ++x)
      if (edge[at(y + M, x + M)] == 1) out[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
  return out;
}

// A picture with a dark block, a bright disc, a ramp and a speck.
void EdgeScene(TLKBitmap* b, Integer w, Integer h, Integer seed) {
  b->Allocate(w, h, lk24RGB);
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x) {
      Integer v = 120 + (x * 3 + y * 2 + seed) % 23;
      if (x >= w / 4 && x < w / 2 && y >= h / 5 && y < h / 2) v = 30;
      const Integer dx = x - 3 * w / 4, dy = y - 2 * h / 3;
      if (dx * dx + dy * dy <= 9) v = 235;
      if (x == w / 3 && y == 4 * h / 5) v = 250;
      b->SetPixels_lk24RGB(x, y, TRGB{static_cast<Byte>(v), static_cast<Byte>(v - 10), static_cast<Byte>(v + 5)});
    }
}

TEST(EdgeMapFormula, EveryPixelOfTheMap) {
  // Hysteresis on and off, thinning of every second and third pixel,
  // windows of 3, 5 and 7, pictures narrower than the margin (tiled several
  // times) and wider than it.
  struct Case {
    Integer w, h;
    EdgeSettings s;
  } cases[] = {
      {24, 18, {0.9, 0.9, 7, 0, true}},   {24, 18, {0.95, 0.8, 5, 2, false}}, {31, 12, {0.99, 0.7, 3, 3, true}},
      {13, 10, {0.97, 0.85, 5, 0, false}}, {31, 12, {0.985, 0.9, 7, 2, true}},
      // Small ratios: only the strongest gradients start walks, so the
      // histogram and the bin it stops at decide the map.
      {24, 18, {0.004, 0.9, 7, 0, true}}, {31, 12, {0.01, 0.8, 5, 2, true}}, {24, 18, {0.02, 0.85, 5, 0, false}},
      // Strong smoothing carries the ends of each line far into the
      // picture, and windows wider than the margin reach the map's first and
      // last rows and columns.
      {24, 18, {0.9, 0.97, 7, 0, true}}, {31, 12, {0.5, 0.98, 7, 3, true}}, {24, 18, {0.9, 0.6, 57, 0, true}},
      {31, 12, {0.99, 0.8, 53, 2, false}}, {13, 10, {0.02, 0.6, 51, 0, true}}, {24, 18, {0.9, 0.95, 53, 0, false}},
      // A ratio of 1 takes the histogram down to its first bin: the high
      // threshold is the least gradient itself.
      {24, 18, {1.0, 0.9, 7, 0, false}}, {31, 12, {1.0, 0.8, 5, 0, false}}, {13, 10, {1.0, 0.85, 3, 0, false}},
  };
  for (const Case& c : cases) {
    TLKBitmap in, out;
    EdgeScene(&in, c.w, c.h, c.s.window);
    const std::vector<std::string> want = EdgeMapByDefinition(in, c.s);
    TProgressRec rec;
    _LKEdgeDetect_ShenCastan(&in, &out, c.s.ratio, c.s.smoothing, c.s.window, c.s.thinning, c.s.hysteresis, rec);
    ASSERT_EQ(out.GetPixelFormat(), lk1g);
    EXPECT_EQ(BitsText(&out), want) << c.w << "x" << c.h << " window " << c.s.window << " thinning " << c.s.thinning;
    EXPECT_NE(std::count(want.begin(), want.end(), std::string(static_cast<size_t>(c.w), '.')), c.h);
  }
  // A picture that is not 24-bit, or an empty one, leaves the output alone.
  TLKBitmap grey(12, 9, lk8g), empty, out(5, 4, lk24RGB);
  FillDistinct(&grey);
  TProgressRec rec;
  for (TLKBitmap* in : {&grey, &empty, static_cast<TLKBitmap*>(nullptr)}) {
    _LKEdgeDetect_ShenCastan(in, &out, 0.9, 0.9, 7, 0, true, rec);
    EXPECT_EQ(out.GetPixelFormat(), lk24RGB);
    EXPECT_EQ(out.GetWidth(), 5);
  }
  // Nowhere to write the map: nothing happens.
  TLKBitmap colour;
  EdgeScene(&colour, 12, 9, 1);
  _LKEdgeDetect_ShenCastan(&colour, nullptr, 0.9, 0.9, 7, 0, true, rec);
  EXPECT_EQ(colour.GetPixelFormat(), lk24RGB);
}

TEST(EdgeMapFormula, SeededRandomPicturesAndSettings) {
  // Grainy pictures of every size from one pixel up, with settings drawn
  // over their whole ranges: the hand-made scenes above leave the map's
  // edges, the histogram's top bins and the walks' turns mostly alone, and
  // these reach them.
  SeededDraws next(12345);
  Integer nonBlank = 0;
  for (Integer k = 0; k < 300; ++k) {
    const Integer w = 1 + next(k < 20 ? 6 : 34), h = 1 + next(k < 20 ? 6 : 26);
    // Every fourth window reaches past the margin into the map's first and
    // last rows and columns.
    const Integer window = k % 4 == 0 ? 45 + next(16) : 1 + next(15);
    const EdgeSettings s{(1 + next(999)) / 1000.0, (30 + next(70)) / 100.0, window, next(5), next(2) == 1};
    TLKBitmap in(w, h, lk24RGB);
    const Integer base = next(200), spread = 1 + next(k % 3 == 0 ? 8 : 120);
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) {
        const Integer v = base + next(spread);
        in.SetPixels_lk24RGB(x, y, TRGB{static_cast<Byte>(std::min(v, 255)), static_cast<Byte>(next(256)),
                                        static_cast<Byte>(std::min(v + 3, 255))});
      }
    const std::vector<std::string> want = EdgeMapByDefinition(in, s);
    TLKBitmap out;
    TProgressRec rec;
    _LKEdgeDetect_ShenCastan(&in, &out, s.ratio, s.smoothing, s.window, s.thinning, s.hysteresis, rec);
    EXPECT_EQ(BitsText(&out), want) << "case " << k << ": " << w << "x" << h << " ratio " << s.ratio << " smoothing "
                                    << s.smoothing << " window " << s.window << " thinning " << s.thinning;
    nonBlank += std::count(want.begin(), want.end(), std::string(static_cast<size_t>(w), '.')) != h;
  }
  EXPECT_GT(nonBlank, 200);  // most cases draw edges
}

// The Hough skew by its definition: fixed-point tables, products rounded
// to the nearest with halves away from zero, votes in bins
// cb - half..cb + half - 2, the first strictly best cell of bins
// cb - half..cb + half - 1.
double HoughByDefinition(TLKBitmap& page, Integer range, double precision) {
  const double p = std::trunc(precision * 10) / 10.0;
  const Integer d = static_cast<Integer>(std::nearbyint(1 / p)), bins = 180 * d;
  const double step = (1.0 / d) * 0.017453292519444445;
  const Integer W = page.GetWidth(), H = page.GetHeight(), cx = W / 2, cy = H / 2;
  const Integer rmax = static_cast<Integer>(std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H) / 2);
  const Integer cb = bins / 2, half = range * d / 2, span = 2 * rmax + 1;
  auto fixed = [](double v) { return static_cast<Int64>(std::trunc(v * 131072)); };
  auto round17 = [](Int64 v) {
    const Int64 q = (v < 0 ? -v : v) / 131072, rest = (v < 0 ? -v : v) % 131072;
    const Int64 m = q + (rest >= 65536);
    return v < 0 ? -m : m;
  };
  std::vector<std::vector<Integer>> acc(static_cast<size_t>(bins), std::vector<Integer>(static_cast<size_t>(span)));
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      if (page.GetPixels_lk1g(x, y)) continue;
      for (Integer j = cb - half; j <= cb + half - 2; ++j) {
        const Int64 rho =
            round17(fixed(std::cos(j * step)) * (x - cx)) + round17(fixed(std::sin(j * step)) * (y - cy)) + rmax;
        // A corner of an even-sized page may round one past the row.
        if (rho >= 0 && rho < span) ++acc[static_cast<size_t>(j)][static_cast<size_t>(rho)];
      }
    }
  Integer best = 0, bestCount = 0;
  for (Integer j = cb - half; j <= cb + half - 1; ++j)
    for (Integer r = 0; r < span; ++r)
      if (acc[static_cast<size_t>(j)][static_cast<size_t>(r)] > bestCount) {
        bestCount = acc[static_cast<size_t>(j)][static_cast<size_t>(r)];
        best = j;
      }
  return static_cast<double>(best) / d - 90;
}

TEST(HoughFormula, BestBinOfSmallPages) {
  // Short strokes at a few slants, a lone dot and pages of odd and even
  // sizes (the centre's rounding), at several precisions and ranges; pages
  // whose width is not a multiple of eight, with white bytes to skip.
  struct Case {
    Integer w, h, range;
    double precision;
    std::vector<std::pair<Integer, Integer>> ink;
  } cases[] = {
      {61, 37, 10, 0.1, {{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 11}, {10, 11}, {30, 20}}},
      {64, 40, 20, 0.3, {{10, 5}, {12, 6}, {14, 7}, {16, 8}, {18, 9}, {40, 30}, {41, 30}}},
      {45, 33, 180, 1.0, {{2, 2}, {3, 5}, {4, 8}, {5, 11}, {6, 14}, {44, 32}}},
      {50, 50, 60, 0.5, {{49, 0}, {0, 49}, {25, 25}, {26, 27}, {27, 29}, {28, 31}}},
      {17, 9, 30, 0.2, {{16, 8}, {15, 8}, {14, 8}, {0, 0}}},
      // One or two dots: one dot wins its first bin with a vote, two dots
      // the first bin where they share a distance, so the rounding of each
      // fixed-point product and every distance at either end of the row
      // decides the angle. A corner of an even page at 45 degrees rounds one
      // below the row, of an odd page one past it; both lose their vote.
      {50, 50, 90, 1.0, {{0, 0}}},
      {11, 11, 90, 1.0, {{10, 10}}},
      {51, 51, 90, 1.0, {{50, 50}}},
      {2, 3, 180, 1.0, {{1, 0}, {0, 2}}},
      {33, 33, 180, 1.0, {{13, 19}, {7, 9}}},
      {50, 50, 90, 1.0, {{49, 49}, {25, 25}}},
      {50, 50, 180, 0.2, {{7, 14}, {40, 40}}},
      {51, 51, 180, 1.0, {{9, 31}, {26, 2}}},
      {48, 30, 180, 1.0, {{47, 29}, {24, 15}}},
      {31, 20, 180, 1.0, {{6, 16}, {15, 11}}},
      {20, 3, 180, 1.0, {{6, 2}, {8, 1}}},
      {40, 3, 180, 1.0, {{39, 0}, {37, 1}}},
      // A page of one row still reports its row.
      {9, 1, 180, 1.0, {{0, 0}, {5, 0}}},
  };
  for (const Case& c : cases) {
    TLKBitmap page(c.w, c.h, lk1g);
    page.Fill(1);
    for (auto [x, y] : c.ink) page.SetPixels_lk1g(x, y, false);
    std::vector<Integer> progress;
    TProgressRec rec;
    rec.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
    EXPECT_EQ(_lkhough(&page, rec, c.range, c.precision), HoughByDefinition(page, c.range, c.precision))
        << c.w << "x" << c.h << " range " << c.range << " precision " << c.precision;
    ASSERT_EQ(progress.size(), static_cast<size_t>(c.h));
    for (Integer y = 0; y < c.h; ++y) EXPECT_EQ(progress[static_cast<size_t>(y)], y * 100 / c.h);
  }
}

// Row or column density profile normalised to a largest entry of 1000, and
// the sum of its squared steps.
double SquaredStepsByDefinition(TLKBitmap& b, bool rows) {
  const Integer n = rows ? b.GetHeight() : b.GetWidth(), m = rows ? b.GetWidth() : b.GetHeight();
  std::vector<Int64> profile(static_cast<size_t>(n));
  for (Integer i = 0; i < n; ++i)
    for (Integer k = 0; k < m; ++k) {
      const Integer x = rows ? k : i, y = rows ? i : k;
      profile[static_cast<size_t>(i)] +=
          b.GetPixelFormat() == lk1g ? (b.GetPixels_lk1g(x, y) ? 1 : 0) : _RGBToGray(b.GetPixels(x, y));
    }
  const Int64 top = *std::max_element(profile.begin(), profile.end());
  double sum = 0;
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    const auto norm = [&](size_t k) {
      return top ? static_cast<Int64>(std::trunc(static_cast<double>(profile[k]) / top * 1000)) : 0;
    };
    sum += static_cast<double>(norm(i + 1) - norm(i)) * static_cast<double>(norm(i + 1) - norm(i));
  }
  return sum;
}

TEST(OrientationFormula, FitnessAndQuarterTurnFromTheProfiles) {
  // Colour and 1-bit pictures whose rows and columns carry different
  // densities; the fitness is the rows' sum truncated, the orientation 90
  // exactly when the columns' sum is the larger; the component reports its
  // rows as it goes.
  TLKBitmap colour;
  EdgeScene(&colour, 23, 17, 4);
  TLKBitmap bits(21, 13, lk1g);
  bits.Fill(1);
  for (Integer y = 0; y < 13; ++y)
    for (Integer x = 0; x < 21; ++x)
      if ((x % 5 == 1 && y > 2) || (y % 4 == 0 && x < 2 * y) || x == y) bits.SetPixels_lk1g(x, y, false);
  TLKBitmap turned(13, 21, lk1g);
  for (Integer y = 0; y < 13; ++y)
    for (Integer x = 0; x < 21; ++x) turned.SetPixels_lk1g(y, x, bits.GetPixels_lk1g(x, y));
  for (TLKBitmap* b : {&colour, &bits, &turned}) {
    const double rows = SquaredStepsByDefinition(*b, true), cols = SquaredStepsByDefinition(*b, false);
    ASSERT_NE(rows, cols);
    EXPECT_EQ(_LKCalcVertOrientationFitness(b), static_cast<Integer>(rows)) << b->GetWidth();
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(b);
    std::vector<Integer> progress;
    proc.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
    EXPECT_EQ(proc.CalcOrientation(), cols > rows ? 90 : 0) << b->GetWidth();
    const Integer H = b->GetHeight();
    ASSERT_EQ(progress.size(), static_cast<size_t>(H + 1));  // the rows, then the finish's 100
    for (Integer y = 0; y < H; ++y)
      EXPECT_EQ(progress[static_cast<size_t>(y)], static_cast<Integer>((y + 1) * 100.0 / (H - 1 + 0.5)));
    EXPECT_EQ(progress.back(), 100);
  }
  // Profiles whose largest entry is 1 are still scaled to 1000.
  TLKBitmap dots(9, 6, lk1g);
  dots.Fill(0);
  dots.SetPixels_lk1g(2, 1, true);
  dots.SetPixels_lk1g(5, 4, true);
  EXPECT_EQ(_LKCalcVertOrientationFitness(&dots), 4000000);  // rows 0 1000 0 0 1000 0
  // A picture with no density at all has no steps; one that is neither
  // 24-bit nor 1-bit is not measured.
  TLKBitmap black(9, 6, lk24RGB);
  black.Fill(0);
  EXPECT_EQ(_LKCalcVertOrientationFitness(&black), 0);
  TLKBitmap grey(9, 6, lk8g);
  FillDistinct(&grey);
  EXPECT_EQ(_LKCalcVertOrientationFitness(&grey), 0);
}

// A small 1-bit page of thin slanted strokes and a few specks, and its
// colour copy.
void SlantedStrokes(TLKBitmap* page, Integer w, Integer h) {
  page->Allocate(w, h, lk1g);
  page->Fill(1);
  for (Integer y0 = 8; y0 < h - 8; y0 += 13)
    for (Integer x = 6; x < w - 6; ++x) page->SetPixels_lk1g(x, y0 + x * 3 / 50, false);
  for (Integer k = 0; k < 9; ++k) page->SetPixels_lk1g((k * 37) % w, (k * 23) % h, false);
}

// A 1-bit page of scattered specks and one short slanted stroke, whose
// Hough angle over the whole half turn hangs on single pixels.
void Specks(TLKBitmap* page, Integer w, Integer h, Integer seed) {
  page->Allocate(w, h, lk1g);
  page->Fill(1);
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x)
      if ((x * 7 + y * 13 + seed) % 23 == 0 || (x * y + seed) % 31 == 5) page->SetPixels_lk1g(x, y, false);
  for (Integer x = w / 4; x < w / 2 && h / 3 + x / 5 < h; ++x) page->SetPixels_lk1g(x, h / 3 + x / 5, false);
}

TEST(SkewFormula, EachPreparationIsMeasuredAsItsDefinitionSays) {
  // The angle of each road is exactly the Hough angle of the page prepared
  // as that road says: used as it is, expanded to colour and edge-detected,
  // stretched, resampled to colour and edge-detected; a colour page
  // edge-detected, resampled and edge-detected, or resampled alone (not
  // 1-bit: no angle). The edge detector of the roads: ratio 0.99,
  // smoothing 0.9, window 7, no thinning, hysteresis. A page of strokes
  // measured over 10 degrees, and a page of specks over the whole half turn,
  // where any other preparation moves the angle.
  TProgressRec quiet;
  TLKBitmap strokes, specks;
  SlantedStrokes(&strokes, 150, 90);
  Specks(&specks, 45, 31, 3);
  TLKBitmap strokesColour, specksColour;
  _Conv1to24Ex(&strokes, &strokesColour, quiet);
  _Conv1to24Ex(&specks, &specksColour, quiet);
  auto edges = [&](TLKBitmap* b) { _LKEdgeDetect_ShenCastan(b, b, 0.99, 0.9, 7, 0, true, quiet); };
  struct Case {
    TLKBitmap* source;
    Integer resampleWidth;
    bool edges;
    Integer range;
  } cases[] = {{&strokes, 0, false, 10},   {&strokes, 150, true, 10},   {&strokes, -3, true, 10},
               {&strokes, 110, false, 10}, {&strokes, 110, true, 10},   {&strokesColour, 0, true, 10},
               {&strokesColour, 150, false, 10}, {&strokesColour, 110, true, 10}, {&strokesColour, 110, false, 10},
               {&strokes, 400, false, 10},
               {&specks, 0, false, 180},   {&specks, 0, true, 180},     {&specks, 30, false, 180},
               {&specks, 30, true, 180},   {&specksColour, 0, true, 180}, {&specksColour, 30, true, 180},
               // One column: a page of one pixel (its height at least 1).
               {&specks, 1, false, 180},   {&specksColour, 1, true, 180}};
  for (const Case& c : cases) {
    TLKBitmap prepared;
    const Integer W = c.source->GetWidth(), H = c.source->GetHeight();
    const bool oneBit = c.source->GetPixelFormat() == lk1g;
    if (c.resampleWidth < 1 || c.resampleWidth == W) {
      if (oneBit && !c.edges) {
        prepared.Assign(c.source);
      } else if (oneBit) {
        _Conv1to24Ex(c.source, &prepared, quiet);
        edges(&prepared);
      } else {
        _LKEdgeDetect_ShenCastan(c.source, &prepared, 0.99, 0.9, 7, 0, true, quiet);
      }
    } else {
      const Integer h = std::max(1, H * c.resampleWidth / W);
      if (oneBit && c.edges) {
        prepared.Allocate(c.resampleWidth, h, lk24RGB);
        _Resample1bitEx(c.source, &prepared, rfFastLinear);
      } else if (oneBit) {
        prepared.Allocate(c.resampleWidth, h, lk1g);
        _LKBmpStretchEx(c.source, &prepared);
      } else {
        prepared.Allocate(c.resampleWidth, h, lk24RGB);
        _ResampleEx(c.source, &prepared, rfFastLinear);
      }
      if (c.edges) edges(&prepared);
    }
    TProgressRec rec;
    const double want = _lkhough(&prepared, rec, c.range, 0.1);
    EXPECT_EQ(_LKSkewDetection(c.source, c.resampleWidth, c.range, 0.1, c.edges, {}, nullptr), want)
        << (oneBit ? "1-bit " : "colour ") << W << " wide, width " << c.resampleWidth << " edges " << c.edges;
    if ((oneBit || c.edges) && c.resampleWidth != 1) EXPECT_NE(want, 0) << c.resampleWidth;
  }
  // Grainy colour pages measured in whole degrees, where the map's every
  // pixel can move the winning bin: the road's own edge settings give its
  // angle. Without hysteresis a page or two of these moves its angle.
  SeededDraws next(99);
  for (Integer k = 0; k < 120; ++k) {
    TLKBitmap grainy(8 + next(30), 8 + next(24), lk24RGB);
    for (Integer y = 0; y < grainy.GetHeight(); ++y)
      for (Integer x = 0; x < grainy.GetWidth(); ++x) {
        const Byte v = static_cast<Byte>(60 + next(140));
        grainy.SetPixels_lk24RGB(x, y, TRGB{v, v, v});
      }
    TLKBitmap map;
    _LKEdgeDetect_ShenCastan(&grainy, &map, 0.99, 0.9, 7, 0, true, quiet);
    TProgressRec rec;
    EXPECT_EQ(_LKSkewDetection(&grainy, 0, 180, 1.0, true, {}, nullptr), _lkhough(&map, rec, 180, 1.0))
        << "grainy page " << k;
  }
  // An empty picture measures nothing.
  TLKBitmap empty;
  EXPECT_EQ(_LKSkewDetection(&empty, 0, 10, 0.1, false, {}, nullptr), 0);
}

TEST(SkewFormula, FineSkewTriesItsOffsetsInOrder) {
  // The offsets 0, -step, -2 step, ... then step, 2 step, ... while within
  // half the range, each scored by the row profile of the working copy
  // turned by start + offset; the first strictly best wins. Precise works
  // on the picture itself, otherwise on a copy resampled to colour at
  // max(W div 8, 256) columns.
  TLKBitmap page;
  SlantedStrokes(&page, 150, 90);
  TProgressRec quiet;
  TLKBitmap colour;
  _Conv1to24Ex(&page, &colour, quiet);
  // Specks, in 1 bit and in grey (made 24-bit before it is resampled); a
  // page wider than 2048 (its copy W div 8 wide); a flat strip whose copy
  // is one row; a blank page, all of whose offsets tie; a black colour page,
  // all of whose offsets score 0; a step of exactly half the range (no
  // offset but 0).
  TLKBitmap specks, grey, wide, strip, blank(60, 40, lk1g), dark(60, 40, lk24RGB);
  dark.Fill(0);
  Specks(&specks, 90, 70, 5);
  _Conv1to24Ex(&specks, &grey, quiet);
  grey.SetPixelFormat(lk8g);
  Specks(&wide, 2100, 60, 1);
  Specks(&strip, 700, 2, 2);
  blank.Fill(1);
  struct Case {
    TLKBitmap* source;
    double start, step;
    Integer range;
    bool precise;
  } cases[] = {{&page, 0, 1, 9, true},    {&page, 1, 0.5, 5, true},   {&page, -2, 1.5, 12, true},
               {&page, 0, -1, 8, true},   {&page, 0.5, 1, 7, false},  {&colour, 0, 1, 9, false},
               {&colour, 7, 2, 12, true}, {&page, 2, 1, 1, true},     {&page, 3, 0.25, 1, true},
               {&specks, 1.3, 0.5, 6, true}, {&specks, 1, 0.5, 6, false}, {&grey, 0.7, 0.5, 6, false},
               {&wide, 1, 0.5, 6, false}, {&strip, 1, 1, 8, false},   {&blank, 1.5, 1, 6, true},
               {&dark, 1.5, 1, 6, true},  {&page, 0, 1, 2, true},     {&page, 2, 2, 4, false}};
  for (const Case& c : cases) {
    TLKBitmap work;
    if (c.precise) {
      work.Assign(c.source);
    } else {
      const Integer w = std::max(c.source->GetWidth() / 8, 256);
      work.Allocate(w,
                    std::max(1, static_cast<Integer>(static_cast<double>(c.source->GetHeight()) /
                                                     c.source->GetWidth() * w)),
                    lk24RGB);
      TLKBitmap source;
      source.Assign(c.source);
      if (source.GetPixelFormat() == lk1g) {
        _Resample1bitEx(&source, &work, rfFastLinear);
      } else {
        source.SetPixelFormat(lk24RGB);
        _ResampleEx(&source, &work, rfFastLinear);
      }
    }
    std::vector<double> offsets{0};
    const double s = std::fabs(c.step), half = c.range / 2.0;
    for (double o = -s; std::fabs(o) < half; o -= s) offsets.push_back(o);
    for (double o = s; std::fabs(o) < half; o += s) offsets.push_back(o);
    double bestOffset = 0;
    Integer best = 0;
    std::vector<Integer> scores;
    for (double o : offsets) {
      TLKBitmap trial;
      trial.Assign(&work);
      _RotateEx(&trial, c.start + o, false, TRGB{0, 0, 0}, {}, nullptr);
      scores.push_back(_LKCalcVertOrientationFitness(&trial));
      if (scores.back() > best) {
        best = scores.back();
        bestOffset = o;
      }
    }
    EXPECT_EQ(_LKSkewDetectionFine(c.source, c.start, c.step, c.range, c.precise), c.start + bestOffset)
        << "start " << c.start << " step " << c.step << " range " << c.range << " width " << c.source->GetWidth();
    // The fixture decides between offsets, but for the blank page.
    if (offsets.size() > 1 && c.source != &blank && c.source != &dark) EXPECT_NE(bestOffset, 0) << c.start << " " << c.source->GetWidth();
  }
}

}  // namespace edges_formula_test
