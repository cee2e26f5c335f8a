// Every shadow against its steps worked out on plain planes: the blurred
// alpha moved by the offsets and laid behind the picture, the box-blurred
// rectangle shadow, the stamp laid at every edge pixel, and the inner
// shadow's pull toward the shadow colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "processing/lkgaussian.h"
#include "core/lkprocutils.h"
#include "processing/lkshadows.h"
#include "testview.h"

namespace shadow_steps_test {

// An 8-bit plane, rows from the top.
struct Plane {
  Integer w = 0, h = 0;
  std::vector<Byte> px;
  Plane(Integer width, Integer height, Byte fill = 0) : w(width), h(height), px(static_cast<size_t>(w) * h, fill) {}
  Byte& at(Integer x, Integer y) { return px[static_cast<size_t>(y) * w + x]; }
  Byte at(Integer x, Integer y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Plane AlphaOf(TLKBitmap* b) {
  Plane p(b->GetWidth(), b->GetHeight());
  for (Integer y = 0; y < p.h; ++y)
    for (Integer x = 0; x < p.w; ++x) p.at(x, y) = static_cast<Byte>(b->GetAlpha(x, y));
  return p;
}

// The library's blur of a plane (tested on its own), over the whole plane
// or an inclusive rectangle.
Plane Blurred(const Plane& p, double radius, const TRect* rect = nullptr) {
  TLKBitmap g(p.w, p.h, lk8g);
  for (Integer y = 0; y < p.h; ++y) std::memcpy(g.GetScanLine(y), &p.px[static_cast<size_t>(y) * p.w], static_cast<size_t>(p.w));
  if (rect)
    _LKGBlurRect8(&g, rect->Left, rect->Top, rect->Right, rect->Bottom, radius);
  else
    _LKGBlur(&g, radius, {}, nullptr);
  Plane out(p.w, p.h);
  for (Integer y = 0; y < p.h; ++y) std::memcpy(&out.at(0, y), g.GetScanLine(y), static_cast<size_t>(p.w));
  return out;
}

// The inclusive block x1..x2, y1..y2 moved by (dx, dy), what it leaves 0.
Plane Moved(const Plane& p, Integer x1, Integer y1, Integer x2, Integer y2, Integer dx, Integer dy) {
  Plane out = p;
  for (Integer y = y1; y <= y2; ++y)
    for (Integer x = x1; x <= x2; ++x) out.at(x, y) = 0;
  for (Integer y = y1; y <= y2; ++y)
    for (Integer x = x1; x <= x2; ++x)
      if (x + dx >= 0 && x + dx < p.w && y + dy >= 0 && y + dy < p.h) out.at(x + dx, y + dy) = p.at(x, y);
  return out;
}

// Opaque blocks (with a few pixels of 254), some half-transparent pixels,
// the rest transparent, also in the first row and column.
Byte AlphaPattern(Integer x, Integer y) {
  if ((x / 4 + y / 3) % 3 == 0) return (x + y) % 11 == 0 ? 254 : 255;
  return (x + 2 * y) % 5 == 0 ? 100 : 0;
}

void Picture(TLKBitmap* b) {
  FillDistinct(b, 6);
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x) b->SetAlpha(x, y, AlphaPattern(x, y));
}

void ExpectSame(TLKBitmap* got, TLKBitmap* want, const Plane& alpha, const char* what) {
  ASSERT_EQ(got->GetWidth(), want->GetWidth()) << what;
  ASSERT_EQ(got->GetHeight(), want->GetHeight()) << what;
  for (Integer y = 0; y < want->GetHeight(); ++y)
    for (Integer x = 0; x < want->GetWidth(); ++x) {
      ASSERT_EQ(PixelBytes(got, x, y), PixelBytes(want, x, y)) << what << " at " << x << "," << y;
      ASSERT_EQ(got->GetAlpha(x, y), alpha.at(x, y)) << what << " alpha at " << x << "," << y;
    }
}

// Where the picture is transparent and the shadow is not, the pixel takes
// the shadow colour and keeps the shadow's alpha; elsewhere the picture's
// own alpha comes back. Over the inclusive rectangle.
void Compose(TLKBitmap* want, const Plane& own, Plane& shadow, TRGB colour, Integer x1, Integer y1, Integer x2,
             Integer y2) {
  for (Integer y = y1; y <= y2; ++y)
    for (Integer x = x1; x <= x2; ++x) {
      const Byte a = own.at(x, y);
      if (a != 0 || a == shadow.at(x, y))
        shadow.at(x, y) = a;
      else
        want->SetPixels_lk24RGB(x, y, colour);
    }
}

Integer Extent(double radius, Integer ox, Integer oy) {
  return std::max(2 * std::max(std::abs(ox), std::abs(oy)) + LKTrunc(radius * 5), 1);
}

TEST(ShadowSteps, ExtentOfOffsetsAndRadius) {
  const struct {
    double radius;
    Integer ox, oy, g;
  } cases[] = {{0, 0, 0, 10}, {0.1, 0, 0, 1}, {2, 3, -4, 18}, {1, -7, 2, 19}, {1, 300000, 0, 600005}};
  for (const auto& c : cases) {
    EXPECT_EQ(_LKAddSoftShadowRect(nullptr, c.radius, c.ox, c.oy, 0, 0, 5, 5), c.g) << c.radius << " " << c.ox;
    TLKBitmap empty;
    EXPECT_EQ(_LKAddSoftShadowRect(&empty, c.radius, c.ox, c.oy, 0, 0, 5, 5), c.g);
  }
  TLKBitmap empty;
  for (TLKBitmap* b : {static_cast<TLKBitmap*>(nullptr), &empty}) {
    _LKAddSoftShadow(b, 2, 1, 1, true, TRGB{}, {}, nullptr);
    _LKAddInnerShadow(b, 2, 1, 1, TRGB{}, {}, nullptr);
    _LKAddSoftShadowRect2(b, 5, 50, 1, 1, 0, 0, 5, 5);
  }
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(ShadowSteps, SoftShadowIsTheMovedBlurBehindThePicture) {
  const struct {
    Integer w, h;
    double radius;
    Integer ox, oy;
    bool adapt, alpha;
  } cases[] = {
      {23, 17, 2, 3, -2, false, true},  {23, 17, 1.5, 0, 4, true, false}, {15, 11, 0.1, 0, 0, true, true},
      {15, 11, 1, 5, 2, true, true},    {23, 17, 2, -4, 0, false, true}, {1, 9, 1, 0, 2, false, true},
      {9, 1, 1, 2, 0, false, true},     {23, 17, 1.5, 1, 0, false, true}, {23, 17, 1.5, 0, 1, false, true},
  };
  const TRGB colour{10, 20, 200};
  for (const auto& c : cases) {
    TLKBitmap b(c.w, c.h, lk24RGB);
    if (c.alpha)
      Picture(&b);
    else
      FillDistinct(&b, 6);
    // What it should become: the alpha (all opaque when missing), the
    // canvas grown by g with the picture centred and a transparent margin.
    TLKBitmap want;
    want.Assign(&b);
    want.GetAlphaChannel();
    if (c.adapt) {
      const Integer g = Extent(c.radius, c.ox, c.oy);
      want.Resize(c.w + g, c.h + g, 0, 0, lkhCenter, lkvCenter);
    }
    const Plane own = AlphaOf(&want);
    Plane shadow = Moved(Blurred(own, c.radius), 0, 0, own.w - 1, own.h - 1, c.ox, c.oy);
    Compose(&want, own, shadow, colour, 0, 0, own.w - 1, own.h - 1);
    _LKAddSoftShadow(&b, c.radius, c.ox, c.oy, c.adapt, colour, {}, nullptr);
    ExpectSame(&b, &want, shadow, "soft shadow");
  }
}

TEST(ShadowSteps, RectangleShadowBlursMovesAndComposesAroundTheRectangle) {
  const struct {
    TLKPixelFormat f;
    double radius;
    Integer ox, oy, x1, y1, x2, y2;
  } cases[] = {
      {lk24RGB, 0, 3, -2, 5, 12, 14, 20},   {lk24RGB, 1.5, 3, -2, 5, 12, 14, 20},
      {lk24RGB, 0, -2, 0, 30, 22, 39, 29},  {lk24RGB, 1, 0, 3, 0, 1, 6, 8},
      {lk24RGB, 0, 1, 1, 2, 3, 9, 6},       {lk8g, 0, 2, 2, 5, 12, 14, 20},
      {lk8g, 1.5, -3, 1, 20, 4, 27, 9},
      // Rectangles far from the diagonal: the composed area is not square.
      {lk24RGB, 1, 1, 0, 2, 20, 8, 28},     {lk24RGB, 1, 0, 1, 20, 2, 30, 8},
  };
  for (const auto& c : cases) {
    const Integer W = 40, H = 30;
    TLKBitmap b(W, H, c.f);
    Picture(&b);
    TLKBitmap want;
    want.Assign(&b);
    const double radius = c.radius == 0 ? 2 : c.radius;
    const Integer g = Extent(radius, c.ox, c.oy), h = g / 2;
    auto cx = [&](Integer v) { return std::clamp(v, 0, W - 1); };
    auto cy = [&](Integer v) { return std::clamp(v, 0, H - 1); };
    const TRect area{cx(c.x1 - h), cy(c.y1 - h), cx(c.x2 + h), cy(c.y2 + h)};
    const Plane own = AlphaOf(&b);
    Plane blurred = own;
    if (c.radius == 0) {
      // 3 x 3 means of columns and rows up to one before the area's end,
      // the picture's edges repeated.
      for (Integer y = area.Top; y < area.Bottom; ++y)
        for (Integer x = area.Left; x < area.Right; ++x) {
          Integer s = 0;
          for (Integer dy = -1; dy <= 1; ++dy)
            for (Integer dx = -1; dx <= 1; ++dx) s += own.at(cx(x + dx), cy(y + dy));
          blurred.at(x, y) = static_cast<Byte>(s / 9);
        }
    } else {
      blurred = Blurred(own, c.radius, &area);
    }
    Plane shadow = Moved(blurred, area.Left, area.Top, area.Right, area.Bottom, c.ox, c.oy);
    if (c.f == lk24RGB) Compose(&want, own, shadow, TRGB{0, 0, 0}, cx(c.x1 - g), cy(c.y1 - g), cx(c.x2 + g), cy(c.y2 + g));
    EXPECT_EQ(_LKAddSoftShadowRect(&b, c.radius, c.ox, c.oy, c.x1, c.y1, c.x2, c.y2), g);
    ExpectSame(&b, &want, shadow, "rectangle shadow");
  }
}

TEST(ShadowSteps, StampLaidAtEveryEdgePixel) {
  const struct {
    Integer size;
    double intensity;
    Integer ox, oy, x1, y1, x2, y2;
    bool hole = false;  // an opaque picture with one transparent pixel at (10, 10)
  } cases[] = {
      {7, 60, 2, 3, 8, 6, 19, 15}, {6, 100, -3, 0, 0, 0, 10, 8}, {1, 50, 0, 0, 5, 5, 12, 12},
      {9, 30, 1, -2, 20, 14, 29, 23}, {4, 80, 0, 2, 3, 9, 24, 12},
      // Right of, left of and above the picture, and corners the other way round.
      {5, 60, 0, 0, 31, 25, 35, 30}, {4, 60, 0, 0, -10, -10, -3, -3}, {4, 60, 0, 0, 12, 10, 5, 3},
      // Each neighbour of the hole is an edge pixel through that one pixel
      // alone; moved one way, each one's own stamp centre lands on the hole.
      {5, 60, 1, 0, 5, 5, 15, 15, true}, {5, 60, -1, 0, 5, 5, 15, 15, true},
      {5, 60, 0, 1, 5, 5, 15, 15, true}, {5, 60, 0, -1, 5, 5, 15, 15, true},
  };
  const Integer W = 30, H = 24;
  for (const auto& c : cases) {
    TLKBitmap b(W, H, lk24RGB);
    Picture(&b);
    if (c.hole)
      for (Integer y = 0; y < H; ++y)
        for (Integer x = 0; x < W; ++x) b.SetAlpha(x, y, x == 10 && y == 10 ? 0 : 255);
    TLKBitmap want;
    want.Assign(&b);
    const Plane alpha = AlphaOf(&b);
    const Integer half = c.size / 2;
    const double k = (100 - c.intensity) / 100;
    std::vector<double> p(static_cast<size_t>(c.size));
    for (Integer i = 0; i < c.size; ++i) {
      const double t = (i - half) / (c.size / 5.0);
      p[static_cast<size_t>(i)] = std::exp(-k - t * t / 2);
    }
    const Integer wx1 = std::clamp(c.x1 - half, 0, W - 1), wy1 = std::clamp(c.y1 - half, 0, H - 1);
    const Integer wx2 = std::clamp(c.x2 + half, 0, W - 1), wy2 = std::clamp(c.y2 + half, 0, H - 1);
    Plane out = alpha;
    for (Integer y = wy1; y <= wy2; ++y)
      for (Integer x = wx1; x <= wx2; ++x) out.at(x, y) = 0;
    for (Integer y = std::max(wy1, 1); y <= std::min(wy2, H - 2); ++y)
      for (Integer x = std::max(wx1, 1); x <= std::min(wx2, W - 2); ++x) {
        const Integer a = alpha.at(x, y);
        if (a == 0) continue;
        Integer around = 0;
        for (Integer dy = -1; dy <= 1; ++dy)
          for (Integer dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) around += alpha.at(x + dx, y + dy);
        if (around < 2040)
          for (Integer i = -half; i < half; ++i)
            for (Integer j = -half; j < half; ++j) {
              const Integer tx = x + c.ox + j, ty = y + c.oy + i;
              if (tx < wx1 || tx > wx2 || ty < wy1 || ty > wy2) continue;
              const Int64 stamp = LKTrunc64(p[static_cast<size_t>(i + half)] * p[static_cast<size_t>(j + half)] * 65536);
              out.at(tx, ty) = static_cast<Byte>(std::max<Int64>(out.at(tx, ty), std::min<Int64>(a * stamp / 65536, 255)));
            }
        out.at(x, y) = static_cast<Byte>(a);
      }
    for (Integer y = wy1; y <= wy2; ++y)
      for (Integer x = wx1; x <= wx2; ++x)
        if (alpha.at(x, y) == 0) want.SetPixels_lk24RGB(x, y, TRGB{0, 0, 0});
    _LKAddSoftShadowRect2(&b, c.size, c.intensity, c.ox, c.oy, c.x1, c.y1, c.x2, c.y2);
    ExpectSame(&b, &want, out, "stamped shadow");
  }
  // Only 24-bit pictures are stamped.
  TLKBitmap grey(12, 10, lk8g);
  Picture(&grey);
  TLKBitmap before;
  before.Assign(&grey);
  _LKAddSoftShadowRect2(&grey, 5, 60, 1, 1, 2, 2, 9, 7);
  ExpectSame(&grey, &before, AlphaOf(&before), "grey picture");
}

TEST(ShadowSteps, InnerShadowFollowsTheMovedBlurOfTheAlphaOnAMargin) {
  const struct {
    double radius;
    Integer ox, oy;
  } cases[] = {{2, 3, -1}, {1.5, 6, 1}, {2.5, 0, -4}};
  const TRGB colour{30, 200, 90};
  const Integer W = 21, H = 16;
  for (const auto& c : cases) {
    TLKBitmap b(W, H, lk24RGB);
    Picture(&b);
    TLKBitmap want;
    want.Assign(&b);
    const Plane own = AlphaOf(&b);
    const Integer g = Extent(c.radius, c.ox, c.oy), h = g / 2;
    Plane margin(W + g, H + g);
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) margin.at(x + h, y + h) = own.at(x, y);
    const Plane m = Moved(Blurred(margin, c.radius), 0, 0, W - 1, H - 1, c.ox, c.oy);
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) {
        const Integer u = (255 - m.at(x + h, y + h)) << 10;
        auto toward = [u](Byte v, Byte target) { return static_cast<Byte>(v + ((target - v) * u >> 18)); };
        const TRGB p = want.GetPixels(x, y);
        want.SetPixels_lk24RGB(x, y, TRGB{toward(p.b, colour.b), toward(p.g, colour.g), toward(p.r, colour.r)});
      }
    {
      // Leave a freed block of the margin's size full of 255 behind: the
      // margin must not take what its memory held.
      TLKBitmap stale(W + g, H + g, lk8g);
      stale.Fill(255);
    }
    _LKAddInnerShadow(&b, c.radius, c.ox, c.oy, colour, {}, nullptr);
    ExpectSame(&b, &want, own, "inner shadow");
  }
}

}  // namespace shadow_steps_test
