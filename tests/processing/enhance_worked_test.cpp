// Colour equalisation, its local lookup and the retinex against plain
// pixel-by-pixel versions of the same steps, on small pictures in several
// settings; and what each routine refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "color_fixtures.h"
#include "core/lkcolorspace.h"
#include "core/lkfilterresample.h"
#include "core/lkmath.h"
#include "core/lkprocutils.h"
#include "processing/lkenhance.h"

namespace enhance_worked_test {

using namespace color_test;

// Colours with repeats, 0 and 255 in every channel, and channels that differ.
TRGB Pattern(Integer x, Integer y) {
  return CreateRGB(Byte((x * 37 + y * 11) % 256), Byte(((x * x + 3 * y) * 23) % 256), Byte(((x + 2 * y) % 4) * 85));
}

Byte Clamp(Integer v) { return Byte(std::clamp<Integer>(v, 0, 255)); }
Byte Channel(const TRGB& c, int i) { return i == 0 ? c.b : i == 1 ? c.g : c.r; }
void SetChannel(TRGB& c, int i, Byte v) { (i == 0 ? c.b : i == 1 ? c.g : c.r) = v; }

using Picture = std::vector<std::vector<TRGB>>;  // [y][x]

Picture Read(TLKBitmap* b) {
  Picture p(size_t(b->GetHeight()), std::vector<TRGB>(size_t(b->GetWidth())));
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x) p[size_t(y)][size_t(x)] = b->GetPixels_lk24RGB(x, y);
  return p;
}

// The local lookup: for each pixel and channel the nearest reduced values
// at or above and at or below it in the window, interpolated between their
// enhanced values.
Picture Lookup(const Picture& reduced, const Picture& enhanced, Picture full, Integer radius) {
  const Integer rh = Integer(reduced.size()), rw = Integer(reduced[0].size());
  const Integer h = Integer(full.size()), w = Integer(full[0].size());
  // Rows are mapped with the same ratio as columns, from widths alone. For example, full width 8
  // over reduced width 4 gives s = 2, so pixel (5, 7) looks around reduced cell (2, 3).
  const double s = double(w) / rw;
  radius = std::max<Integer>(radius, 0);
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x) {
      // Only cx is clamped. A row whose cy lies two or more past the reduced copy's last row gets
      // an empty window, and its pixels then keep their own values.
      const Integer cy = LKTrunc(y / s), cx = std::min(LKTrunc(x / s), rw - 1);
      TRGB& px = full[size_t(y)][size_t(x)];
      for (int c = 0; c < 3; ++c) {
        const Integer v = Channel(px, c);
        // The distances start far above any byte difference, so the first candidate found always
        // wins. With no candidate above, the upper end is 255 mapped to 255. With none below, the
        // lower end is 0 mapped to 0, so an empty window maps v to v.
        Integer upD = 1 << 30, loD = 1 << 30, upR = 255, upE = 255, loR = 0, loE = 0;
        for (Integer ry = std::max<Integer>(cy - 1, 0); ry <= std::min(cy + 1, rh - 1); ++ry)
          for (Integer rx = std::max<Integer>(cx - radius, 0); rx <= std::min(cx + radius, rw - 1); ++rx) {
            const Integer r = Channel(reduced[size_t(ry)][size_t(rx)], c);
            const Integer e = Channel(enhanced[size_t(ry)][size_t(rx)], c);
            // The strict < keeps the first of equally near values in the scan order: rows top to
            // bottom, then left to right.
            if (r >= v && r - v < upD) upD = r - v, upR = r, upE = e;
            if (r <= v && v - r < loD) loD = v - r, loR = r, loE = e;
          }
        // Linear interpolation between the two ends. For example, loR 40 mapped to 100 and upR 100
        // mapped to 200, with v = 70, gives 100 · 30 / 60 + 100 = 150. An exact match makes upR =
        // loR, so the divisor becomes 1 and the result is loE.
        SetChannel(px, c,
                   Clamp(LKRound(static_cast<double>(upE - loE) * (v - loR) / std::max<Integer>(1, upR - loR) + loE)));
      }
    }
  return full;
}

// Colour equalisation of a reduced copy: each pixel against every other,
// weighted by 1 / distance (the pixel itself at a million), then each
// channel stretched over 0..255.
Picture Equalise(const Picture& in, double slope, double limit) {
  // Every pixel is compared with every other pixel, so the cost grows with the square of the pixel
  // count. That is affordable only because it runs on the reduced copy.
  const Integer h = Integer(in.size()), w = Integer(in[0].size());
  Picture out = in;
  for (int c = 0; c < 3; ++c) {
    std::vector<float> res;
    double mn = 100000, mx = -100000;
    for (Integer py = 0; py < h; ++py)
      for (Integer px = 0; px < w; ++px) {
        double sum = 0, m = 0, weights = 0;
        for (Integer y = 0; y < h; ++y)
          for (Integer x = 0; x < w; ++x) {
            // The pixel's own difference is always 0, so its tiny weight of 1e-6 only adds to the
            // weight total.
            const float d = (x == px && y == py) ? 1000000.0f
                                                 : float(std::sqrt(double(x - px) * (x - px) + double(y - py) * (y - py)));
            const double weight = 1.0 / d;
            weights += weight;
            // The channel difference is scaled by the slope, then clamped to ±limit.
            const double r = std::clamp((double(Channel(in[size_t(py)][size_t(px)], c)) -
                                         double(Channel(in[size_t(y)][size_t(x)], c))) * slope,
                                        -limit, limit);
            sum += r * weight;
            m = std::max(m, std::fabs(r));
          }
        // The weighted sum is normalised by the largest |r| times the weight total. When every
        // difference is 0, m is 0 and v stays 0.
        const double total = m * weights;
        const double v = total != 0 ? sum / total : sum;
        res.push_back(float(v));
        mn = std::min(mn, v), mx = std::max(mx, v);
      }
    // On a flat channel mx equals mn, so every res − mn is 0 and the channel becomes 0 whatever
    // the scale.
    const double scale = mx == mn ? 255 : 255 / (mx - mn);
    for (Integer i = 0; i < w * h; ++i)
      SetChannel(out[size_t(i / w)][size_t(i % w)], c, Clamp(LKRound(scale * (res[size_t(i)] - mn))));
  }
  return out;
}

// One ACE setting: picture size, the reduction width passed to LKACE, slope angle in degrees, clip
// in percent, and the lookup radius.
struct AceCase {
  Integer w, h, reductionWidth;
  double angle, clip;
  Integer radius;
};

TEST(EnhanceWorked, AceMatchesThePixelByPixelSteps) {
  const AceCase cases[] = {
      {6, 5, 10, 30, 60, 1},   // a reduction width above the width: no reduction
      {12, 10, 6, 50, 40, 2},  // reduced by 2
      {8, 7, 4, 30, 100, 0},   // the last rows fall on the reduced copy's last row + 1
      {6, 5, 0, 30, 60, -3},   // no reduction; a negative radius is 0
      {10, 3, 5, 35, 70, 1},   // a reduced copy of one row
      {3, 10, 1, 35, 70, 1},   // a reduced copy of one column
      {6, 5, 1, 35, 70, 1},    // reduced to no row at all: nothing changes
      {260, 260, 13, 30, 60, 1},  // 67600 pixels reduced 20 times
  };
  for (const AceCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " reduced to width " +
                 std::to_string(c.reductionWidth));
    TLKBitmap b(c.w, c.h, lk24RGB);
    Paint(&b, Pattern);
    Picture want = Read(&b);
    // The reduction factor is the width divided by the reduction width, never below 1. A width of
    // 0, or one above the picture width, gives 1. For example, 12 / 6 gives 2, and 260 / 13 gives
    // 20.
    const Integer f = std::max<Integer>(c.reductionWidth > 0 ? c.w / c.reductionWidth : 1, 1);
    std::vector<Integer> progress, wantProgress;
    // When the factor leaves no whole reduced row or column, nothing is expected to change and no
    // progress is expected. For example, 6 x 5 with factor 6 gives 5 / 6 = 0 rows.
    if (c.w / f >= 1 && c.h / f >= 1) {
      TLKBitmap reduced(c.w / f, c.h / f, lk24RGB);
      _LKResampleLKBitmap(&b, &reduced, rfNone);
      const Picture small = Read(&reduced);
      // The limit is clip percent of slope · 255. For example, 30 degrees with clip 60 gives a
      // slope of about 0.577 and a limit of about 88.3.
      const double slope = std::tan(c.angle * M_PI / 180);
      want = Lookup(small, Equalise(small, slope, c.clip / 100 * slope * 255), want, c.radius);
      // Progress is expected once per reduced row, spanning 0..50, then once per full pixel, tied
      // to its row, spanning 50..100.
      for (Integer y = 0; y < c.h / f; ++y) wantProgress.push_back(LKTrunc(double(y) / (c.h / f) * 50));
      for (Integer y = 0; y < c.h; ++y)
        for (Integer x = 0; x < c.w; ++x) wantProgress.push_back(LKTrunc(50 + 50.0 * y / c.h));
    }
    // The 260 x 260 case passes an empty event and skips the progress check, so it avoids 67600
    // pushes.
    const bool big = c.w > 100;
    LKACE(&b, c.reductionWidth, c.angle, c.clip, c.radius,
          big ? TLKProgressEvent{} : TLKProgressEvent{[&](TObject*, Integer p) { progress.push_back(p); }}, nullptr);
    ASSERT_EQ(Read(&b), want);
    if (!big) EXPECT_EQ(progress, wantProgress);
  }
}

// The lookup on its own: reduced values with many ties and enhanced values
// unlike them; the full picture is taller than the reduced copy reaches, so
// its last rows find no reduced row and keep their values.
TEST(EnhanceWorked, LookupMatchesThePixelByPixelSteps) {
  // The full picture has s = 8 / 4 = 2, so rows 8 to 10 map to cy 4 or 5. Those rows find no
  // reduced row within one of cy and keep their values.
  TLKBitmap reduced(4, 3, lk24RGB), enhanced(4, 3, lk24RGB), full(8, 11, lk24RGB);
  Paint(&reduced, [](Integer x, Integer y) {
    return CreateRGB(Byte(((x + y) % 3) * 60 + 40), Byte(((x * y) % 4) * 50 + 30), Byte(((x + 2 * y) % 5) * 40 + 20));
  });
  Paint(&enhanced, [](Integer x, Integer y) {
    return CreateRGB(Byte((x * 71 + y * 13) % 256), Byte((x * 29 + y * 97) % 256), Byte((x * 5 + y * 151) % 256));
  });
  Paint(&full, Pattern);
  for (Integer radius : {0, 1, 2}) {
    SCOPED_TRACE(radius);
    TLKBitmap b;
    b.Assign(&full);
    const Picture want = Lookup(Read(&reduced), Read(&enhanced), Read(&b), radius);
    std::vector<Integer> progress;
    // The last two arguments are the progress base and span. Each report is base + span · row /
    // height.
    LKLLLUT(&reduced, &enhanced, &b, radius, [&](TObject*, Integer p) { progress.push_back(p); }, nullptr, 10, 80);
    ASSERT_EQ(Read(&b), want);
    // There is one report per pixel (8 x 11 = 88). Index 8 is the first pixel of row 1: 10 + 80 /
    // 11 = 17. The last pixel is in row 10, giving 82.
    ASSERT_EQ(progress.size(), size_t(88));
    EXPECT_EQ(progress[8], 10 + 80 / 11);
    EXPECT_EQ(progress.back(), LKTrunc(10 + 80.0 * 10 / 11));
  }
}

// A missing or non-24-bit picture, or an enhanced copy of another size,
// leaves the picture alone.
TEST(EnhanceWorked, RefusedInputsChangeNothing) {
  TLKBitmap reduced(4, 3, lk24RGB), wider(5, 3, lk24RGB), grey(4, 3, lk8g), full(8, 6, lk24RGB);
  Paint(&reduced, Varied);
  Paint(&wider, Pattern);
  grey.Fill(90);
  Paint(&full, Pattern);
  const Picture before = Read(&full);
  // Each call breaks one condition: a grey reduced copy, a grey enhanced copy, an enhanced copy of
  // another width, and a null reduced copy.
  LKLLLUT(&grey, &reduced, &full, 1, {}, nullptr, 0, 100);
  LKLLLUT(&reduced, &grey, &full, 1, {}, nullptr, 0, 100);
  LKLLLUT(&reduced, &wider, &full, 1, {}, nullptr, 0, 100);
  LKLLLUT(nullptr, &reduced, &full, 1, {}, nullptr, 0, 100);
  LKACE(nullptr, 2, 30, 50, 1, {}, nullptr);
  LKRetinex(nullptr, 2, 0, 1, 5, false, {}, nullptr);
  EXPECT_EQ(Read(&full), before);
  TLKBitmap greyFull(8, 6, lk8g);
  for (Integer y = 0; y < 6; ++y)
    for (Integer i = 0; i < greyFull.GetRowLen(); ++i) static_cast<Byte*>(greyFull.GetScanLine(y))[i] = Byte(i * 9 + y);
  auto bytes = [&] {
    std::vector<Byte> v;
    for (Integer y = 0; y < 6; ++y) {
      const Byte* p = static_cast<const Byte*>(greyFull.GetScanLine(y));
      v.insert(v.end(), p, p + greyFull.GetRowLen());
    }
    return v;
  };
  const std::vector<Byte> greyBefore = bytes();
  LKLLLUT(&reduced, &reduced, &greyFull, 1, {}, nullptr, 0, 100);
  LKACE(&greyFull, 4, 30, 50, 1, {}, nullptr);
  LKRetinex(&greyFull, 2, 0, 1, 5, false, {}, nullptr);
  EXPECT_EQ(bytes(), greyBefore);
}

// --- Retinex ----------------------------------------------------------------

struct Gains {
  // B scales the input. b1 to b3 weight the three previous outputs of the recursion.
  float B, b1, b2, b3;
};

// Recursive smoothing coefficients from sigma. The helper q follows a different formula above 2.5,
// between 0.5 and 2.5, and a constant below 0.5. B is chosen so the four gains sum to 1, which
// keeps a flat line flat.
Gains YoungVanVliet(float sigma) {
  const float q = sigma >= 2.5f   ? 0.98711f * sigma - 0.96330f
                  : sigma >= 0.5f ? 3.97156f - 4.14554f * std::sqrt(1 - 0.26891f * sigma)
                                  : 0.1147705f;
  const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q * q + 0.422205f * q * q * q;
  Gains g;
  g.b1 = (2.44413f * q + 2.85619f * q * q + 1.26661f * q * q * q) / b0;
  g.b2 = -(1.4281f * q * q + 1.26661f * q * q * q) / b0;
  g.b3 = 0.422205f * q * q * q / b0;
  g.B = 1 - (g.b1 + g.b2 + g.b3);
  return g;
}

// One line filtered on its mirror, itself and its mirror again: a causal
// pass, then an anti-causal one, the middle third kept.
std::vector<float> SmoothLine(const std::vector<float>& x, const Gains& g) {
  // The line is padded as mirror, itself, mirror, 3n values in all. This lets the recursion settle
  // on reflected data before reaching the real ends.
  std::vector<float> seq(x.rbegin(), x.rend());
  seq.insert(seq.end(), x.begin(), x.end());
  seq.insert(seq.end(), x.rbegin(), x.rend());
  auto pass = [&g](float& w1, float& w2, float& w3, float in) {
    const float w = g.B * in + g.b1 * w1 + g.b2 * w2 + g.b3 * w3;
    w3 = w2, w2 = w1, w1 = w;
    return w;
  };
  float w1 = 0, w2 = 0, w3 = 0;
  for (float& v : seq) v = pass(w1, w2, w3, v);
  // The state is reset, and the anti-causal pass runs backwards over the causal result.
  w1 = w2 = w3 = 0;
  for (auto it = seq.rbegin(); it != seq.rend(); ++it) *it = pass(w1, w2, w3, *it);
  // Only the middle third, the original positions, is returned.
  return std::vector<float>(seq.begin() + long(x.size()), seq.begin() + long(2 * x.size()));
}

// One retinex setting: size, scale count, scale distribution, variance for the output range,
// largest scale, and whether only luma is processed.
struct RetinexCase {
  Integer w, h, scales, distribution;
  float variance;
  Integer largest;
  bool grey;
};

std::string Name(const RetinexCase& c) {
  return std::to_string(c.w) + "x" + std::to_string(c.h) + " scales " + std::to_string(c.scales) + " distribution " +
         std::to_string(c.distribution) + " variance " + std::to_string(c.variance) + " largest " +
         std::to_string(c.largest) + (c.grey ? " grey" : " colour");
}

// Returns the expected picture and fills the expected progress.
Picture Retinex(const Picture& in, const RetinexCase& c, std::vector<Integer>& progress) {
  const Integer w = c.w, h = c.h, planes = c.grey ? 1 : 3;
  progress = {0, 10};
  // At least two entries are kept. With 1 or 2 scales, the scales are largest / 2 and largest.
  // With one scale, only largest / 2 is used.
  std::vector<float> scale(size_t(std::max<Integer>(c.scales, 2)), 0.0f);
  scale[0] = c.largest / 2.0f, scale[1] = float(c.largest);
  if (c.scales > 2) {
    // pw equals l raised to the power i / scales. For example, largest 8 with 3 scales gives l =
    // 6. Distribution 0 then gives scales of 3, about 3.82 and about 5.30. A distribution outside
    // 0..2 leaves the first two entries and 0 for the rest.
    const double l = std::max<Integer>(c.largest - 2, 1);
    for (Integer i = 0; i < c.scales; ++i) {
      const double pw = static_cast<double>(LKPower(10, std::log(l) / c.scales * i / std::log(10.0)));
      if (c.distribution == 0) scale[size_t(i)] = float(2 + pw);
      if (c.distribution == 1) scale[size_t(i)] = float(c.largest - pw);
      if (c.distribution == 2) scale[size_t(i)] = float(double(c.largest) / c.scales * i + 2);
    }
  }
  // One is added so the logarithm never sees 0. Grey mode works on Y from YCbCr and keeps the
  // chroma.
  auto input = [&](Integer x, Integer y, int p) {
    const TRGB px = in[size_t(y)][size_t(x)];
    if (!c.grey) return float(Channel(px, p) + 1);
    Integer Y, Cb, Cr;
    LKRGB2YCbCr(px, Y, Cb, Cr);
    return float(Y + 1);
  };
  std::vector<std::vector<float>> out(size_t(planes), std::vector<float>(size_t(w * h), 0));
  for (Integer i = 0; i < c.scales; ++i) {
    // Progress is reported once per scale, spanning 20..70.
    progress.push_back(LKTrunc(double(i) / c.scales * 50 + 20));
    const Gains g = YoungVanVliet(scale[size_t(i)]);
    // The smoothing is separable: each row is smoothed, then each column of that result.
    for (int p = 0; p < planes; ++p) {
      std::vector<float> smooth(size_t(w * h));
      for (Integer y = 0; y < h; ++y) {
        std::vector<float> line;
        for (Integer x = 0; x < w; ++x) line.push_back(input(x, y, p));
        const std::vector<float> s = SmoothLine(line, g);
        std::copy(s.begin(), s.end(), smooth.begin() + y * w);
      }
      for (Integer x = 0; x < w; ++x) {
        std::vector<float> line;
        for (Integer y = 0; y < h; ++y) line.push_back(smooth[size_t(y * w + x)]);
        const std::vector<float> s = SmoothLine(line, g);
        for (Integer y = 0; y < h; ++y) smooth[size_t(y * w + x)] = s[size_t(y)];
      }
      for (Integer k = 0; k < w * h; ++k)
        out[size_t(p)][size_t(k)] += (std::log(input(k % w, k / w, p)) - std::log(smooth[size_t(k)])) / c.scales;
    }
  }
  progress.push_back(80);
  for (Integer k = 0; k < w * h; ++k) {
    const TRGB px = in[size_t(k / w)][size_t(k % w)];
    if (c.grey) {
      out[0][size_t(k)] *= std::log(128.0f);  // ln(128 x input) - ln(input)
    } else {
      const float s = std::log(float(px.b + px.g + px.r + 3));
      // Colour mode weights each channel by log(128 · channel) − log(sum of the channels), each
      // taken with its +1.
      for (int p = 0; p < 3; ++p) out[size_t(p)][size_t(k)] *= std::log(128.0f * (Channel(px, p) + 1)) - s;
    }
  }
  // Mean and spread are pooled over every plane together. The variance is floored at 0 against
  // rounding.
  double sum = 0, sq = 0, count = 0;
  for (const auto& plane : out)
    for (float v : plane) sum += v, sq += double(v) * v, ++count;
  const float mean = float(sum / count), sd = float(std::sqrt(std::max(0.0, sq / count - (sum / count) * (sum / count))));
  // The output range is mean ± variance · sd. A variance of 0 makes the range 0, which is replaced
  // by 1, so values are stretched by 255 around the mean and then clamped.
  const float low = mean - c.variance * sd, high = mean + c.variance * sd;
  const float range = high - low == 0 ? 1 : high - low;
  progress.push_back(90);
  Picture result = in;
  for (Integer k = 0; k < w * h; ++k) {
    TRGB& px = result[size_t(k / w)][size_t(k % w)];
    if (c.grey) {
      Integer Y, Cb, Cr;
      LKRGB2YCbCr(px, Y, Cb, Cr);
      // Only the new Y is written. Cb and Cr are those of the original pixel.
      LKYCbCr2RGB(px, Clamp(LKTrunc((out[0][size_t(k)] - low) * 255 / range)), Cb, Cr);
    } else {
      for (int p = 0; p < 3; ++p) SetChannel(px, p, Clamp(LKTrunc((out[size_t(p)][size_t(k)] - low) * 255 / range)));
    }
  }
  progress.push_back(100);
  return result;
}

TEST(EnhanceWorked, RetinexMatchesThePixelByPixelSteps) {
  // The cases cover 1 to 4 scales, all three distributions plus an unknown one (7), grey and
  // colour, a zero variance, and a largest scale of 1.
  const RetinexCase cases[] = {
      {7, 5, 1, 0, 1.5f, 6, false},  {7, 5, 2, 0, 1.0f, 5, false},  {5, 7, 2, 1, 2.0f, 2, true},
      {7, 5, 3, 0, 1.2f, 8, false},  {7, 5, 3, 1, 1.2f, 10, false}, {6, 6, 4, 2, 0.8f, 8, true},
      {7, 5, 3, 7, 1.0f, 6, false},  {7, 5, 3, 0, 1.0f, 3, false},  {7, 5, 3, 1, 1.0f, 2, false},
      {3, 4, 2, 0, 1.0f, 4, false},  {4, 3, 2, 0, 1.0f, 4, true},   {7, 5, 2, 0, 0.0f, 4, false},
      {7, 5, 2, 0, 1.0f, 1, false},
  };
  for (const RetinexCase& c : cases) {
    SCOPED_TRACE(Name(c));
    TLKBitmap b(c.w, c.h, lk24RGB);
    Paint(&b, Pattern);
    std::vector<Integer> wantProgress, progress;
    const Picture want = Retinex(Read(&b), c, wantProgress);
    LKRetinex(&b, c.scales, c.distribution, c.variance, c.largest, c.grey,
              [&](TObject*, Integer p) { progress.push_back(p); }, nullptr);
    EXPECT_EQ(progress, wantProgress);
    const Picture got = Read(&b);
    for (size_t y = 0; y < want.size(); ++y)
      for (size_t x = 0; x < want[0].size(); ++x)
        for (int p = 0; p < 3; ++p)
          ASSERT_EQ(Channel(got[y][x], p), Channel(want[y][x], p)) << x << "," << y << " channel " << p;
  }
  // No scale, or a picture of two rows, changes nothing.
  const Integer unchanged[][3] = {{7, 5, 0}, {7, 2, 2}};  // width, height, scales
  // Zero scales, or a picture only two rows tall, leave every pixel unchanged.
  for (const auto& t : unchanged) {
    TLKBitmap b(t[0], t[1], lk24RGB);
    Paint(&b, Pattern);
    const Picture before = Read(&b);
    LKRetinex(&b, t[2], 0, 1, 5, false, {}, nullptr);
    EXPECT_EQ(Read(&b), before);
  }
}

}  // namespace enhance_worked_test
