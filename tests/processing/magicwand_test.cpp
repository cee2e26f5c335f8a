// The magic wand's outline: its vertices for a lone pixel, and for hole-free
// regions an outline that fills back exactly to the connected fill's mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "processing/lkmagicwand.h"

namespace {

void WandPaint(TLKBitmap& B, Integer X, Integer Y, TRGB C) { static_cast<TRGB*>(B.GetScanLine(Y))[X] = C; }

}  // namespace

TEST(MagicWandOutline, LonePixelGivesEachCornerTwice) {
  TLKBitmap b(5, 4, lk24RGB);
  b.Fill(clWhite);
  WandPaint(b, 2, 1, TRGB{0, 0, 0});
  const std::vector<TPoint> v = _MakeMagicWandPoints(&b, 2, 1, false, 0);
  const std::vector<TPoint> want = {{2, 1}, {3, 1}, {3, 1}, {3, 2}, {3, 2}, {2, 2}, {2, 2}, {2, 1}};
  ASSERT_EQ(v.size(), want.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].X, want[i].X) << i;
    EXPECT_EQ(v[i].Y, want[i].Y) << i;
  }
  EXPECT_TRUE(_MakeMagicWandPoints(&b, 5, 1, false, 0).empty());  // seed outside
}

TEST(MagicWandOutline, OutlineOfAHoleFreeRegionFillsToTheRegion) {
  // Random walks of black pixels; pictures whose region encloses a hole
  // (white pixels the outside's fill cannot reach) are skipped, as only the
  // outer contour is traced.
  std::mt19937 rng(11);
  Integer checked = 0;
  for (Integer t = 0; t < 120; ++t) {
    const Integer w = 3 + rng() % 30, h = 3 + rng() % 30;
    TLKBitmap b(w, h, lk24RGB);
    b.Fill(clWhite);
    Integer x = rng() % w, y = rng() % h;
    const Integer sx = x, sy = y;
    for (Integer k = 0; k < w * h / 2; ++k) {
      WandPaint(b, x, y, TRGB{0, 0, 0});
      switch (rng() % 4) {
        case 0: x = std::min(x + 1, w - 1); break;
        case 1: x = std::max(x - 1, 0); break;
        case 2: y = std::min(y + 1, h - 1); break;
        default: y = std::max(y - 1, 0); break;
      }
    }
    TLKMask region, outside, filled;
    region.AllocateBits(w + 2, h + 2, 8);
    _MakeMagicWandPointsEx(&b, sx, sy, false, 0, &region, 255);
    // A hole shows as white pixels that the outside's fill does not reach.
    TLKBitmap framed(w + 2, h + 2, lk24RGB);
    framed.Fill(clWhite);
    for (Integer yy = 0; yy < h; ++yy)
      for (Integer xx = 0; xx < w; ++xx)
        if (region.GetPixel(xx, yy)) WandPaint(framed, xx + 1, yy + 1, TRGB{0, 0, 0});
    outside.AllocateBits(w + 2, h + 2, 8);
    _MakeMagicWandPointsEx(&framed, 0, 0, false, 0, &outside, 255);
    bool hole = false;
    for (Integer yy = 0; yy < h; ++yy)
      for (Integer xx = 0; xx < w; ++xx)
        if (!region.GetPixel(xx, yy) && !outside.GetPixel(xx + 1, yy + 1)) hole = true;
    if (hole) continue;
    const std::vector<TPoint> v = _MakeMagicWandPoints(&b, sx, sy, false, 0);
    filled.AllocateBits(w + 2, h + 2, 8);
    filled.DrawPolygon(255, v.data(), static_cast<Integer>(v.size()));
    for (Integer yy = 0; yy < h; ++yy)
      for (Integer xx = 0; xx < w; ++xx)
        ASSERT_EQ(filled.GetPixel(xx, yy) != 0, region.GetPixel(xx, yy) != 0) << t << " at " << xx << "," << yy;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

// MaxFilter grows the connected region by its 3 x 3 neighbourhood: the
// mask to the full block, cut only by the picture's edge (the diagonal
// (3, 3) included, the pixel apart not grown); the outline's raster grows
// only inside the fill's bounding box (0..2, 0..2), so (0, 2), which no
// region pixel touches, stays outside it.
TEST(MagicWandMaxFilter, GrowsTheMaskAndTheOutlineByOnePixel) {
  TLKBitmap b(8, 6, lk24RGB);
  b.Fill(clWhite);
  const std::vector<std::pair<Integer, Integer>> region = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
  for (auto [x, y] : region) WandPaint(b, x, y, TRGB{0, 0, 0});
  WandPaint(b, 6, 4, TRGB{0, 0, 0});  // not connected to the seed
  const auto grown = [&](Integer x, Integer y, bool inBox) {
    if (inBox && (x > 2 || y > 2)) return false;
    for (auto [rx, ry] : region)
      if (std::abs(rx - x) <= 1 && std::abs(ry - y) <= 1) return true;
    return false;
  };
  TLKMask mask;
  mask.AllocateBits(8, 6, 8);
  mask.Fill(0);
  _MakeMagicWandPointsEx(&b, 1, 0, true, 0, &mask, 99);
  TLKMask filled;
  filled.AllocateBits(8, 6, 8);
  const std::vector<TPoint> v = _MakeMagicWandPoints(&b, 1, 0, true, 0);
  filled.DrawPolygon(255, v.data(), static_cast<Integer>(v.size()));
  for (Integer y = 0; y < 6; ++y)
    for (Integer x = 0; x < 8; ++x) {
      EXPECT_EQ(mask.GetPixel(x, y), grown(x, y, false) ? 99 : 0) << x << "," << y;
      EXPECT_EQ(filled.GetPixel(x, y) != 0, grown(x, y, true)) << x << "," << y;
    }
  EXPECT_EQ(mask.GetPixel(3, 3), 99);
  EXPECT_EQ(filled.GetPixel(0, 2), 0);
}

// Two grey squares touching only at a corner, and a third apart, on white:
// the connected fill takes the seed's square alone; the global selection
// takes every similar pixel, wherever it lies, and leaves the rest of the
// mask as it was.
TEST(MagicWandGlobal, SelectsEverySimilarPixelConnectedOrNot) {
  TLKBitmap b(8, 6, lk24RGB);
  b.Fill(clWhite);
  const std::vector<std::pair<Integer, Integer>> grey = {{0, 0}, {1, 0}, {0, 1}, {1, 1},  // seed's square
                                                         {2, 2}, {3, 2}, {2, 3}, {3, 3},  // diagonal touch
                                                         {6, 5}};                         // apart
  for (auto [x, y] : grey) WandPaint(b, x, y, TRGB{100, 100, 100});
  WandPaint(b, 7, 0, TRGB{103, 97, 100});  // within a tolerance of 3 only
  auto isGrey = [&](Integer x, Integer y) {
    return std::find(grey.begin(), grey.end(), std::pair{x, y}) != grey.end();
  };
  TLKMask connected;
  connected.AllocateBits(8, 6, 8);
  connected.Fill(0);
  _MakeMagicWandPointsEx(&b, 0, 0, false, 0, &connected, 200);
  TLKMask global;
  global.AllocateBits(8, 6, 8);
  global.Fill(0);
  global.SetPixel(7, 5, 9);  // an earlier mark stays
  _MakeMagicWandPointsEx2(&b, 0, 0, 0, &global, 200);
  for (Integer y = 0; y < 6; ++y)
    for (Integer x = 0; x < 8; ++x) {
      EXPECT_EQ(connected.GetPixel(x, y), x < 2 && y < 2 ? 200 : 0) << x << "," << y;
      const Integer want = isGrey(x, y) ? 200 : (x == 7 && y == 5 ? 9 : 0);
      EXPECT_EQ(global.GetPixel(x, y), want) << x << "," << y;
    }
  // A tolerance reaches the near colour; a seed outside changes nothing.
  _MakeMagicWandPointsEx2(&b, 6, 5, 3, &global, 77);
  EXPECT_EQ(global.GetPixel(7, 0), 77);
  EXPECT_EQ(global.GetPixel(0, 0), 77);
  EXPECT_EQ(global.GetPixel(5, 5), 0);
  _MakeMagicWandPointsEx2(&b, 8, 0, 255, &global, 1);
  _MakeMagicWandPointsEx2(&b, 0, -1, 255, &global, 1);
  EXPECT_EQ(global.GetPixel(5, 5), 0);
}

// The connected selection against a plain breadth-first fill of the same
// picture: random pictures whose similar pixels form ragged regions with
// bays opening up, down, left and right (the scan-line fill's leaks), pixels
// exactly at the tolerance and one past it, rows wider than one word of the
// filled-state bits, grey pixels read through the general pixel road, and
// seeds on every edge. The mask is pre-set: pixels outside the region keep
// their value. MaxFilter grows the region by its 3 x 3 neighbourhood, cut by
// the picture's edge; the global selection takes every similar pixel.
TEST(MagicWandFill, SelectsExactlyTheFourConnectedSimilarPixels) {
  struct Case {
    TLKPixelFormat format;
    Integer tolerance, maxSide;
  };
  const Case cases[] = {{lk24RGB, 0, 40}, {lk24RGB, 6, 40}, {lk8g, 3, 40}, {lk24RGB, 2, 150}};
  std::mt19937 rng(23);
  for (const Case& c : cases)
    for (Integer t = 0; t < 40; ++t) {
      const Integer w = 1 + rng() % c.maxSide, h = 1 + rng() % c.maxSide;
      TLKBitmap b(w, h, c.format);
      const Integer base = 120;
      std::vector<char> similar(static_cast<std::size_t>(w) * h);
      for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x) {
          // Each channel off the base by at most the tolerance (often by all
          // of it); a dissimilar pixel has one channel one step too far.
          Integer d[3];
          for (Integer& v : d) v = static_cast<Integer>(rng() % (2 * c.tolerance + 1)) - c.tolerance;
          if (rng() % 3 == 0) d[0] = rng() % 2 ? c.tolerance : -c.tolerance;
          const bool sim = rng() % 5 < 3;
          if (!sim) d[c.format == lk8g ? 0 : rng() % 3] = rng() % 2 ? c.tolerance + 1 : -c.tolerance - 1 - Integer(rng() % 40);
          if (c.format == lk8g) {
            d[1] = d[2] = d[0];
            static_cast<Byte*>(b.GetScanLine(y))[x] = static_cast<Byte>(base + d[0]);
          } else {
            WandPaint(b, x, y, TRGB{Byte(base + d[0]), Byte(base + d[1]), Byte(base + d[2])});
          }
          similar[static_cast<std::size_t>(y) * w + x] = sim;
        }
      // The seed's own colour is the base, so that similarity is as drawn.
      const Integer sx = t % 4 == 0 ? 0 : t % 4 == 1 ? w - 1 : Integer(rng() % w);
      const Integer sy = t % 4 == 2 ? 0 : t % 4 == 3 ? h - 1 : Integer(rng() % h);
      if (c.format == lk8g)
        static_cast<Byte*>(b.GetScanLine(sy))[sx] = base;
      else
        WandPaint(b, sx, sy, TRGB{base, base, base});
      similar[static_cast<std::size_t>(sy) * w + sx] = 1;
      std::vector<char> want(similar.size(), 0);
      std::vector<std::pair<Integer, Integer>> queue = {{sx, sy}};
      want[static_cast<std::size_t>(sy) * w + sx] = 1;
      for (std::size_t k = 0; k < queue.size(); ++k) {
        const auto [x, y] = queue[k];
        for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const std::size_t i = static_cast<std::size_t>(ny) * w + nx;
          if (!similar[i] || want[i]) continue;
          want[i] = 1;
          queue.push_back({nx, ny});
        }
      }
      const auto in = [&](const std::vector<char>& set, Integer x, Integer y) {
        return x >= 0 && y >= 0 && x < w && y < h && set[static_cast<std::size_t>(y) * w + x];
      };
      TLKMask plain, grown, global;
      // The masks reach one pixel past the picture: nothing is written there.
      for (TLKMask* m : {&plain, &grown, &global}) {
        m->AllocateBits(w + 1, h + 1, 8);
        m->Fill(7);
      }
      _MakeMagicWandPointsEx(&b, sx, sy, false, c.tolerance, &plain, 200);
      _MakeMagicWandPointsEx(&b, sx, sy, true, c.tolerance, &grown, 200);
      _MakeMagicWandPointsEx2(&b, sx, sy, c.tolerance, &global, 200);
      for (Integer y = 0; y <= h; ++y)
        for (Integer x = 0; x <= w; ++x) {
          bool near = false;
          for (Integer yy = y - 1; yy <= y + 1; ++yy)
            for (Integer xx = x - 1; xx <= x + 1; ++xx) near = near || in(want, xx, yy);
          near = near && x < w && y < h;
          ASSERT_EQ(plain.GetPixel(x, y), in(want, x, y) ? 200 : 7)
              << c.tolerance << " #" << t << " " << w << "x" << h << " at " << x << "," << y;
          ASSERT_EQ(grown.GetPixel(x, y), near ? 200 : 7) << c.tolerance << " #" << t << " at " << x << "," << y;
          ASSERT_EQ(global.GetPixel(x, y), in(similar, x, y) ? 200 : 7)
              << c.tolerance << " #" << t << " at " << x << "," << y;
        }
    }
}

// A seed outside the picture on any side selects nothing and leaves the
// mask as it was.
TEST(MagicWandFill, SeedOutsideThePictureSelectsNothing) {
  TLKBitmap b(6, 4, lk24RGB);
  b.Fill(clWhite);
  for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {6, 0}, {0, 4}, {6, 4}}) {
    TLKMask m;
    m.AllocateBits(6, 4, 8);
    m.Fill(7);
    _MakeMagicWandPointsEx(&b, x, y, true, 255, &m, 200);
    _MakeMagicWandPointsEx2(&b, x, y, 255, &m, 200);
    for (Integer yy = 0; yy < 4; ++yy)
      for (Integer xx = 0; xx < 6; ++xx) EXPECT_EQ(m.GetPixel(xx, yy), 7) << x << "," << y;
    EXPECT_TRUE(_MakeMagicWandPoints(&b, x, y, false, 255).empty()) << x << "," << y;
  }
}

namespace {

// The outline as the tracer is described, on a stored grid: the region's
// raster in its box, the four-times grid with a margin of two cells, the
// contour cells (3) marked by four scans, the start nearest the contour
// box's top-left corner, the trace that tries the remembered direction
// first, the closing step and one vertex per change of direction.
std::vector<TPoint> WandOutlineByTheBook(const std::vector<char>& region, Integer w, Integer h, bool maxFilter) {
  Integer left = w, top = h, right = -1, bottom = -1;
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x)
      if (region[static_cast<std::size_t>(y) * w + x]) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  const Integer bw = right - left + 1, bh = bottom - top + 1;
  std::vector<char> raster(static_cast<std::size_t>(bw) * bh, 0);
  for (Integer y = 0; y < bh; ++y)
    for (Integer x = 0; x < bw; ++x) {
      if (!region[static_cast<std::size_t>(y + top) * w + x + left]) continue;
      const Integer g = maxFilter ? 1 : 0;
      for (Integer yy = std::max(y - g, 0); yy <= std::min(y + g, bh - 1); ++yy)
        for (Integer xx = std::max(x - g, 0); xx <= std::min(x + g, bw - 1); ++xx)
          raster[static_cast<std::size_t>(yy) * bw + xx] = 1;
    }
  const Integer gw = 4 * bw + 4, gh = 4 * bh + 4;
  std::vector<std::vector<Byte>> g(gh, std::vector<Byte>(gw, 0));
  for (Integer r = 0; r < bh; ++r)
    for (Integer c = 0; c < bw; ++c)
      if (raster[static_cast<std::size_t>(r) * bw + c])
        for (Integer k = 0; k < 16; ++k) g[4 * r + 2 + k / 4][4 * c + 2 + k % 4] = 1;
  for (Integer r = 1; r + 1 < gh; ++r)
    for (Integer c = 1; c + 1 < gw; ++c) {
      if (g[r][c] != 1) continue;
      for (const auto& [nc, nr] : {std::pair{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}})
        if (g[nr][nc] != 1) g[nr][nc] = 3;
    }
  Integer boxC = gw, boxR = gh;
  for (Integer r = 0; r < gh; ++r)
    for (Integer c = 0; c < gw; ++c)
      if (g[r][c] == 3) boxC = std::min(boxC, c), boxR = std::min(boxR, r);
  Int64 best = -1;
  Integer sc = 0, sr = 0;
  for (Integer r = 0; r < gh; ++r)
    for (Integer c = 0; c < gw; ++c) {
      const Int64 d = Int64(c - boxC) * (c - boxC) + Int64(r - boxR) * (r - boxR);
      if (g[r][c] == 3 && (best < 0 || d < best)) best = d, sc = c, sr = r;
    }
  static const Integer dx[8] = {1, 0, -1, 0, 1, -1, -1, 1}, dy[8] = {0, -1, 0, 1, -1, -1, 1, 1},
                       code[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  static const Integer mx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, my[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  const auto three = [&](Integer c, Integer r) { return c >= 0 && r >= 0 && c < gw && r < gh && g[r][c] == 3; };
  g[sr][sc] = 2;
  std::vector<Integer> codes;
  Integer cc = sc, cr = sr, dir = 4;
  for (bool moved = true; moved;) {
    if (three(cc + dx[dir], cr + dy[dir])) {
      cc += dx[dir], cr += dy[dir];
      g[cr][cc] = 2;
      codes.push_back(code[dir]);
    }
    moved = false;
    for (Integer k = 0; k < 8 && !moved; ++k)
      if (three(cc + dx[k], cr + dy[k])) {
        cc += dx[k], cr += dy[k];
        g[cr][cc] = 2;
        codes.push_back(code[k]);
        dir = k;
        moved = true;
      }
  }
  for (Integer k = 0; k < 8; ++k)
    if (cc + dx[k] == sc && cr + dy[k] == sr) codes.push_back(code[k]);
  std::vector<TPoint> v = {{sc + 4 * left - 1, sr + 4 * top - 1}};
  TPoint p = v[0];
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (i > 0 && codes[i] != codes[i - 1]) v.push_back(p);
    p.X += mx[codes[i]];
    p.Y += my[codes[i]];
  }
  for (TPoint& q : v) q = {q.X / 4, q.Y / 4};
  return v;
}

}  // namespace

// The outline's vertices, start and order included, against the tracer as
// described, for random regions with holes, bays and diagonal steps, with
// and without MaxFilter.
TEST(MagicWandOutline, VerticesFollowTheTraceOfTheMagnifiedContour) {
  std::mt19937 rng(5);
  for (Integer t = 0; t < 150; ++t) {
    const Integer w = 1 + rng() % 12, h = 1 + rng() % 12;
    TLKBitmap b(w, h, lk24RGB);
    b.Fill(clWhite);
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x)
        if (rng() % 3) WandPaint(b, x, y, TRGB{0, 0, 0});
    const Integer sx = rng() % w, sy = rng() % h;
    WandPaint(b, sx, sy, TRGB{0, 0, 0});
    TLKMask mask;
    mask.AllocateBits(w, h, 8);
    mask.Fill(0);
    _MakeMagicWandPointsEx(&b, sx, sy, false, 0, &mask, 1);
    std::vector<char> region(static_cast<std::size_t>(w) * h);
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) region[static_cast<std::size_t>(y) * w + x] = mask.GetPixel(x, y) != 0;
    for (const bool maxFilter : {false, true}) {
      const std::vector<TPoint> got = _MakeMagicWandPoints(&b, sx, sy, maxFilter, 0);
      const std::vector<TPoint> want = WandOutlineByTheBook(region, w, h, maxFilter);
      ASSERT_EQ(got.size(), want.size()) << "#" << t << " " << maxFilter;
      for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(got[i].X == want[i].X && got[i].Y == want[i].Y) << "#" << t << " " << maxFilter << " vertex " << i;
    }
  }
}
