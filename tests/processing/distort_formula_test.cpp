// The wave and the bump map pixel by pixel against their formulas, on
// pictures whose every pixel differs, so that a neighbour, a fraction or a
// coordinate taken wrongly shows in the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/lkprocutils.h"
#include "processing/lkdistort.h"
#include "testview.h"

namespace distort_formula_test {

// The wave read straight off its definition: y counts rows from the bottom,
// the sample is bilinear with neighbours outside the picture counting 0.
std::vector<TRGB> WaveByFormula(TLKBitmap& src, Integer amplitude, Integer wavelength, Integer phase,
                                bool reflective) {
  const Integer W = src.GetWidth(), H = src.GetHeight();
  auto at = [&](Integer x, Integer y, Integer c) -> double {
    if (x < 0 || x >= W || y < 0 || y >= H) return 0;
    const TRGB p = src.GetPixels(x, H - 1 - y);
    return c == 0 ? p.b : c == 1 ? p.g : p.r;
  };
  const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0, rx = W / 2.0, ry = H / 2.0;
  const double kx = rx < ry ? ry / rx : 1, ky = rx > ry ? rx / ry : 1;
  const double phi = phase * std::numbers::pi / 180, lambda = 2.0 * wavelength;
  std::vector<TRGB> out(static_cast<size_t>(W) * H);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      const double dx = (x - cx) * kx, dy = (y - cy) * ky, d = std::sqrt(dx * dx + dy * dy);
      const double t = std::sin(d / lambda * 2 * std::numbers::pi + phi);
      double sx, sy;
      if (reflective) {
        const double s = std::fabs(t) * amplitude;
        sx = cx + dx * s / kx;
        sy = cy + dy * s / ky;
      } else {
        const double s = t * amplitude;
        sx = (s + dx) / kx + cx;
        sy = (s + dy) / ky + cy;
      }
      // Limited with the low bound tested first (a one-pixel side gives -1
      // for any position past 0).
      const Integer ix = ilimit(static_cast<Integer>(std::trunc(sx)), 0, W - 2);
      const Integer iy = ilimit(static_cast<Integer>(std::trunc(sy)), 0, H - 2);
      double fx = sx - std::trunc(sx), fy = sy - std::trunc(sy);
      if (fx < 0) fx += 1;
      if (fy < 0) fy += 1;
      Byte ch[3];
      for (Integer c = 0; c < 3; ++c) {
        const double v = (1 - fy) * ((1 - fx) * at(ix, iy, c) + fx * at(ix + 1, iy, c)) +
                         fy * ((1 - fx) * at(ix, iy + 1, c) + fx * at(ix + 1, iy + 1, c));
        ch[c] = static_cast<Byte>(std::clamp(static_cast<Integer>(std::trunc(v)), 0, 255));
      }
      out[static_cast<size_t>(H - 1 - y) * W + x] = TRGB{ch[0], ch[1], ch[2]};
    }
  return out;
}

TEST(WaveFormula, EveryPixelFollowsTheRipple) {
  // Wider than tall and taller than wide (the aspect factor on either
  // axis), odd and even sizes, both kinds, phases that make the shift
  // negative and positive, and a one-row picture whose lower neighbours lie
  // outside it.
  struct Case {
    Integer w, h, amplitude, wavelength, phase;
    bool reflective;
  } cases[] = {
      {17, 9, 3, 4, 30, false}, {17, 9, 2, 3, 200, true}, {8, 13, 4, 5, 100, false},
      {8, 13, 1, 2, 0, true},   {12, 12, 5, 3, 270, false}, {9, 1, 2, 3, 60, false}, {1, 7, 2, 3, 60, true},
      {1, 7, 2, 3, 60, false},
  };
  for (const Case& c : cases) {
    TLKBitmap b(c.w, c.h, lk24RGB);
    FillDistinct(&b, c.w + c.phase);
    TLKBitmap original;
    original.Assign(&b);
    const std::vector<TRGB> want = WaveByFormula(original, c.amplitude, c.wavelength, c.phase, c.reflective);
    std::vector<Integer> progress;
    TProgressRec rec;
    rec.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
    _wave(&b, c.amplitude, c.wavelength, c.phase, c.reflective, rec);
    Integer moved = 0;
    for (Integer y = 0; y < c.h; ++y)
      for (Integer x = 0; x < c.w; ++x) {
        const TRGB w = want[static_cast<size_t>(y) * c.w + x];
        ASSERT_EQ(b.GetPixels(x, y), w) << c.w << "x" << c.h << " phase " << c.phase << " at " << x << "," << y;
        moved += !(w == original.GetPixels(x, y));
      }
    EXPECT_GT(moved, 0) << c.w << "x" << c.h;
    // One report per row, Trunc(y x 100 / H) for y counted from 0.
    ASSERT_EQ(progress.size(), static_cast<size_t>(c.h));
    for (Integer y = 0; y < c.h; ++y) EXPECT_EQ(progress[static_cast<size_t>(y)], y * 100 / c.h);
  }
}

// The lens by its definition, with the area placed and clamped to the
// picture as the routine places it.
std::vector<TRGB> LensByFormula(TLKBitmap& src, Integer X, Integer Y, Integer width, Integer height, double n) {
  const Integer W = src.GetWidth(), H = src.GetHeight();
  std::vector<TRGB> out(static_cast<size_t>(W) * H);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) out[static_cast<size_t>(y) * W + x] = src.GetPixels(x, y);
  const Integer hw = width / 2, hh = height / 2;
  const Integer L = std::clamp(X - hw, 0, W - 1), T = std::clamp(Y - hh, 0, H - 1);
  const Integer R = std::clamp(X + hw, 0, W - 1), B = std::clamp(Y + hh, 0, H - 1);
  const double a = (R - L) / 2.0, b = (B - T) / 2.0;
  for (Integer k = 0; k < R - L; ++k)
    for (Integer i = 0; i < B - T; ++i) {
      const double U = k - a + 0.5, V = b - i - 0.5;
      if (!(b * b - b * b * U * U / (a * a) > V * V)) continue;
      const double z = std::min(a, b) * std::sqrt(1 - U * U / (a * a) - V * V / (b * b));
      const double ax = std::numbers::pi / 2 - std::cos(U / std::sqrt(U * U + z * z));
      const double dx = U - z * std::tan(ax - std::acos(std::sin(ax) / n));
      const double ay = std::numbers::pi / 2 - std::asin(V / std::sqrt(V * V + z * z));
      const double dy = V - z * std::tan(ay - std::acos(std::sin(ay) / n));
      // Any value past an end of its range, however large, takes that end.
      auto limited = [](double v, Integer hi) {
        return v <= 0 ? 0 : v >= hi ? hi : static_cast<Integer>(std::trunc(v));
      };
      out[static_cast<size_t>(T + i) * W + L + k] =
          src.GetPixels(L + limited(a + dx, W - 1 - L), T + limited(b - dy, H - 1 - T));
    }
  return out;
}

TEST(LensFormula, AreaClampedAtEveryEdge) {
  // Lenses reaching past the left and top, past the right and bottom, a
  // narrow one on the last column, one off the picture, one of negative
  // width, and odd and even sizes: every pixel as the refracted reading of
  // the copy.
  struct Case {
    Integer x, y, width, height;
    double n;
  } cases[] = {
      {2, 1, 12, 10, 1.7},  {18, 14, 10, 9, 2.5}, {10, 8, 9, 7, 1.2},   {19, 8, 1, 9, 1.9},
      {10, 15, 11, 1, 1.9}, {-30, 5, 8, 8, 2.0},  {7, 6, 21, 17, 3.0},  {10, 8, -12, 9, 1.5},
      // One row high at the last and the first row: an empty area, which a
      // refraction near 1 would otherwise bend far.
      {10, 15, 11, 1, 1.01}, {10, 0, 11, 1, 1.01},
  };
  for (const Case& c : cases) {
    TLKBitmap b(20, 16, lk24RGB);
    FillDistinct(&b, c.x + 40);
    TLKBitmap original;
    original.Assign(&b);
    const std::vector<TRGB> want = LensByFormula(original, c.x, c.y, c.width, c.height, c.n);
    TProgressRec rec;
    _lens(&b, c.x, c.y, c.width, c.height, c.n, rec);
    for (Integer y = 0; y < 16; ++y)
      for (Integer x = 0; x < 20; ++x)
        ASSERT_EQ(b.GetPixels(x, y), want[static_cast<size_t>(y) * 20 + x])
            << "lens at " << c.x << "," << c.y << " pixel " << x << "," << y;
  }
}

TEST(DistortFormula, AbortAndOtherFormatsLeaveThePicture) {
  // An abort flag already set stops the lens and the wave before their
  // first column or row; a picture that is not 24-bit is not touched.
  TLKBitmap b(20, 16, lk24RGB);
  FillDistinct(&b, 3);
  TLKBitmap original;
  original.Assign(&b);
  std::atomic<bool> abort{true};
  TProgressRec rec;
  rec.AbortFlag = &abort;
  _lens(&b, 10, 8, 12, 10, 2.0, rec);
  _wave(&b, 3, 4, 30, false, rec);
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < 20; ++x) ASSERT_EQ(b.GetPixels(x, y), original.GetPixels(x, y)) << x << "," << y;
  TLKBitmap g(24, 12, lk8g);
  FillDistinct(&g, 9);
  TLKBitmap g0;
  g0.Assign(&g);
  TProgressRec plain;
  _lens(&g, 8, 6, 12, 10, 2.0, plain);
  _wave(&g, 3, 4, 30, false, plain);
  _BumpMapping(&g, 8, 6, 10, 10, 0, TRGB{255, 255, 255}, 0, 0, 24, 12, plain);
  for (Integer y = 0; y < 12; ++y)
    for (Integer x = 0; x < 24; ++x) ASSERT_EQ(PixelBytes(&g, x, y), PixelBytes(&g0, x, y)) << x << "," << y;
}

// The bump map's light of one pixel, by its definition.
Byte BumpChannel(Byte c, double ks, double light, double cl) {
  return static_cast<Byte>(std::clamp(static_cast<Integer>(std::nearbyint(c * ks + light * cl)), 0, 255));
}

TEST(BumpFormula, ReliefAndRectangleShiftTheLight) {
  // A relief (every pixel a different grey) lit by a coloured light over a
  // rectangle of the picture: slopes are taken inside the rectangle only,
  // pixels outside it keep their colour, and each channel mixes the source
  // share with its own light channel. The rectangles reach past the
  // picture, are one column or one row, and lights sit so far above or
  // beside the rectangle that the table is read at its clamped ends.
  struct Case {
    Integer x1, y1, x2, y2, left, top, width, height, src;
    TRGB colour;  // b, g, r
  } cases[] = {
      {3, 2, 19, 12, 9, 6, 14, 8, 30, TRGB{200, 120, 40}},
      {-4, -3, 40, 30, 11, 14, 6, 5, 0, TRGB{255, 255, 255}},
      {5, 0, 6, 15, 5, 13, 3, 1, 10, TRGB{90, 255, 30}},
      {0, 7, 23, 8, 2, 7, 1, 4, 55, TRGB{10, 60, 250}},
  };
  for (const Case& c : cases) {
    const Integer W = 23, H = 15;
    TLKBitmap b(W, H, lk24RGB);
    FillDistinct(&b, 5 + c.left);
    TLKBitmap original;
    original.Assign(&b);
    auto grey = [&](Integer x, Integer y) { return static_cast<Integer>(_RGBToGray(original.GetPixels(x, y))); };
    const Integer x1 = std::max(c.x1, 0), y1 = std::max(c.y1, 0);
    const Integer xe = std::min(c.x2, W) - 1, ye = std::min(c.y2, H) - 1;
    const double ks = c.src / 100.0, kl = (100 - c.src) / 100.0;
    std::vector<Integer> progress;
    TProgressRec rec;
    rec.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
    _BumpMapping(&b, c.left, c.top, c.width, c.height, c.src, c.colour, c.x1, c.y1, c.x2, c.y2, rec);
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) {
        const TRGB p = original.GetPixels(x, y);
        if (x < x1 || x > xe || y < y1 || y > ye) {
          ASSERT_EQ(b.GetPixels(x, y), p) << x << "," << y;
          continue;
        }
        const Integer gx = grey(std::min(x + 1, xe), y) - grey(std::max(x - 1, x1), y);
        const Integer gy = grey(x, std::min(y + 1, ye)) - grey(x, std::max(y - 1, y1));
        const Integer u = std::clamp(
            gx + 128 - static_cast<Integer>(std::trunc((x - c.left) / static_cast<double>(c.width) * 128)), 0, 255);
        const Integer v = std::clamp(
            gy + 128 - static_cast<Integer>(std::trunc((y - c.top) / static_cast<double>(c.height) * 128)), 0, 255);
        const double du = (u - 128) / 128.0, dv = (v - 128) / 128.0;
        const double f = std::max(1 - std::sqrt(du * du + dv * dv), 0.0);
        const double light = std::min(255, static_cast<Integer>(std::trunc(f * 256))) * kl;
        const TRGB want{BumpChannel(p.b, ks, light, c.colour.b / 255.0),
                        BumpChannel(p.g, ks, light, c.colour.g / 255.0),
                        BumpChannel(p.r, ks, light, c.colour.r / 255.0)};
        ASSERT_EQ(b.GetPixels(x, y), want) << "light at " << c.left << "," << c.top << " pixel " << x << "," << y;
      }
    // One report per row of the rectangle: Trunc((y - y1 + 1) x 100 / (rows - 0.5)).
    std::vector<Integer> rows;
    for (Integer y = y1; y <= ye; ++y)
      rows.push_back(static_cast<Integer>(std::trunc((y - y1 + 1) * (100 / ((ye - y1) + 0.5)))));
    EXPECT_EQ(progress, rows) << c.left;
  }
  // A zero radius either way, or an empty or inverted rectangle, changes
  // nothing.
  TLKBitmap b(12, 9, lk24RGB);
  FillDistinct(&b, 2);
  TLKBitmap original;
  original.Assign(&b);
  TProgressRec rec;
  _BumpMapping(&b, 6, 4, 0, 5, 0, TRGB{255, 255, 255}, 0, 0, 12, 9, rec);
  _BumpMapping(&b, 6, 4, 5, 0, 0, TRGB{255, 255, 255}, 0, 0, 12, 9, rec);
  _BumpMapping(&b, 6, 4, 5, 5, 0, TRGB{255, 255, 255}, 5, 0, 5, 9, rec);
  _BumpMapping(&b, 6, 4, 5, 5, 0, TRGB{255, 255, 255}, 0, 4, 12, 4, rec);
  _BumpMapping(&b, 6, 4, 5, 5, 0, TRGB{255, 255, 255}, 7, 0, 3, 9, rec);
  _BumpMapping(&b, 6, 4, 5, 5, 0, TRGB{255, 255, 255}, 0, 6, 12, 2, rec);
  for (Integer y = 0; y < 9; ++y)
    for (Integer x = 0; x < 12; ++x) ASSERT_EQ(b.GetPixels(x, y), original.GetPixels(x, y)) << x << "," << y;
}

}  // namespace distort_formula_test
