// Soft, rectangle, stamped and inner shadows from the alpha channel.
#include "processing/lkshadows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/lkbitmap.h"
#include "processing/lkgaussian.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"

namespace {

// An 8-bit plane (an alpha channel) held in memory, rows from the top.
struct Plane {
  // Width and height in pixels; px holds w * h bytes, one per pixel, with row y starting at index
  // y * w and no padding between rows.
  Integer w = 0, h = 0;
  std::vector<Byte> px;
  Plane(Integer width, Integer height, Byte fill) : w(width), h(height), px(static_cast<size_t>(w) * h, fill) {}
  // Unchecked access: x must lie in 0..w - 1 and y in 0..h - 1. The index is worked out in size_t
  // so that y * w cannot overflow Integer.
  Byte& at(Integer x, Integer y) { return px[static_cast<size_t>(y) * w + x]; }
  Byte at(Integer x, Integer y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// Copies w bytes from each scan line, so the bitmap must have one byte per pixel. The copy goes
// row by row because each scan line is fetched separately.
Plane ReadPlane(TLKBitmap* b) {
  Plane p(b->GetWidth(), b->GetHeight(), 0);
  for (Integer y = 0; y < p.h; ++y) std::memcpy(&p.at(0, y), b->GetScanLine(y), static_cast<size_t>(p.w));
  return p;
}

// The inverse of ReadPlane: p must have the bitmap's width and height, or rows are cut short or
// read past the plane.
void WritePlane(TLKBitmap* b, const Plane& p) {
  for (Integer y = 0; y < p.h; ++y)
    std::memcpy(b->GetScanLine(y), &p.px[static_cast<size_t>(y) * p.w], static_cast<size_t>(p.w));
}

// The alpha channel, made opaque when missing, marked as no longer full.
TLKBitmap* OpenAlpha(TLKBitmap* b) {
  // The pointer is the channel itself, so blurring or writing through it changes the picture's
  // alpha in place, as the routines below rely on.
  TLKBitmap* alpha = b->GetAlphaChannel();
  alpha->SetFull(false);
  return alpha;
}

// Shadow extent: room for the offsets and the blur.
Integer Extent(double radius, Integer ox, Integer oy) {
  // The larger offset counts twice and the blur counts five times its radius, truncated: radius 2
  // with offsets (3, -4) gives 2 * 4 + 10 = 18. The absolute values are taken in Int64 so the
  // lowest Integer cannot overflow. The result is held between 1 and 2^20.
  const Int64 g = 2 * static_cast<Int64>(std::max(std::abs(static_cast<Int64>(ox)), std::abs(static_cast<Int64>(oy)))) +
                  LKTrunc(radius * 5);
  return static_cast<Integer>(std::clamp<Int64>(g, 1, 1 << 20));
}

// 3 x 3 mean of columns x1..x2 - 1 and rows y1..y2 - 1, neighbours from the
// plane as it was (the picture's edges repeat).
void BoxBlur(Plane& p, Integer x1, Integer y1, Integer x2, Integer y2) {
  // The copy keeps every sum on unblurred values; without it, pixels already averaged above and to
  // the left would be averaged again. A lone 255 among zeros becomes 255 / 9 = 28, truncated.
  const Plane before = p;
  for (Integer y = std::max(y1, 0); y < std::min(y2, p.h); ++y)
    for (Integer x = std::max(x1, 0); x < std::min(x2, p.w); ++x) {
      Integer s = 0;
      for (Integer dy = -1; dy <= 1; ++dy)
        for (Integer dx = -1; dx <= 1; ++dx)
          s += before.at(std::clamp(x + dx, 0, p.w - 1), std::clamp(y + dy, 0, p.h - 1));
      p.at(x, y) = static_cast<Byte>(s / 9);
    }
}

// Moves the inclusive rectangle by (dx, dy): the rectangle is cleared to 0
// and the block laid back at its new place, clipped to the plane.
void MoveBlock(Plane& p, Integer x1, Integer y1, Integer x2, Integer y2, Integer dx, Integer dy) {
  // A zero move would only clear and refill the block, so it is skipped.
  if (dx == 0 && dy == 0) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, p.w - 1);
  y2 = std::min(y2, p.h - 1);
  if (x2 < x1 || y2 < y1) return;
  // The copy is the source, because the target may overlap the block; reading from p itself would
  // pick up pixels already cleared or moved.
  const Plane before = p;
  // Parts of the block that no moved pixel lands on stay 0. Pixels moved past the plane are
  // dropped, and those landing outside the block but inside the plane overwrite what was there.
  for (Integer y = y1; y <= y2; ++y) std::memset(&p.at(x1, y), 0, static_cast<size_t>(x2 - x1 + 1));
  for (Integer y = y1; y <= y2; ++y) {
    const Int64 ty = static_cast<Int64>(y) + dy;
    if (ty < 0 || ty >= p.h) continue;
    for (Integer x = x1; x <= x2; ++x) {
      const Int64 tx = static_cast<Int64>(x) + dx;
      if (tx >= 0 && tx < p.w) p.at(static_cast<Integer>(tx), static_cast<Integer>(ty)) = before.at(x, y);
    }
  }
}

// Where the picture was transparent and the shadow is not, the pixel takes
// the shadow (its alpha and colour); elsewhere the picture keeps its own
// alpha. Over columns x1..x2 and rows y1..y2 (inclusive).
void Compose(TLKBitmap* b, const Plane& own, Plane& shadow, TRGB colour, Integer x1, Integer y1, Integer x2,
             Integer y2) {
  const TLKPixelFormat f = b->GetPixelFormat();
  for (Integer y = y1; y <= y2; ++y) {
    // Only 24-bit and 1-bit rows get a colour; for other formats row stays null and only the
    // shadow plane changes.
    Byte* row = (f == lk24RGB || f == lk1g) ? static_cast<Byte*>(b->GetScanLine(y)) : nullptr;
    for (Integer x = x1; x <= x2; ++x) {
      const Byte a = own.at(x, y);
      Byte& s = shadow.at(x, y);
      // A picture pixel with any alpha wins over the shadow, and both being zero keeps 0. Only a
      // transparent pixel under a non-zero shadow keeps the shadow alpha in s and is painted.
      if (a != 0 || a == s) {
        s = a;
      } else if (f == lk24RGB) {
        reinterpret_cast<TRGB*>(row)[x] = colour;
      } else if (f == lk1g) {
        // For 1-bit pictures the colour argument is not used; the bit is set to 0.
        _SetPixelbw(row, x, 0);
      }
    }
  }
}

}  // namespace

void _LKAddSoftShadow(TLKBitmap* Bitmap, double Radius, Integer OffsetX, Integer OffsetY, bool AdaptSize,
                      TRGB Colour, const TLKProgressEvent& OnProgress, TObject* Sender) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  OpenAlpha(Bitmap);
  if (AdaptSize) {
    const Int64 g = Extent(Radius, OffsetX, OffsetY);
    // The canvas grows by the extent in width and height, capped at 2^30, with the picture
    // centred: for an extent of 18, a 100 x 80 picture becomes 118 x 98.
    Bitmap->Resize(static_cast<Integer>(std::min<Int64>(Bitmap->GetWidth() + g, 1 << 30)),
                   static_cast<Integer>(std::min<Int64>(Bitmap->GetHeight() + g, 1 << 30)), 0, 0, lkhCenter,
                   lkvCenter);
  }
  // The channel is fetched again after the resize, and every plane below takes its size from it.
  TLKBitmap* alpha = OpenAlpha(Bitmap);
  // Kept unblurred because Compose needs the picture's own alpha after the blur has overwritten
  // the channel.
  const Plane own = ReadPlane(alpha);
  // The alpha channel is blurred in place; it gets the composed shadow
  // below.
  _LKGBlur(alpha, Radius, OnProgress, Sender);
  Plane shadow = ReadPlane(alpha);
  MoveBlock(shadow, 0, 0, shadow.w - 1, shadow.h - 1, OffsetX, OffsetY);
  Compose(Bitmap, own, shadow, Colour, 0, 0, own.w - 1, own.h - 1);
  // Written back only after Compose has read both planes. The channel then holds picture alpha
  // where the picture has any and shadow alpha elsewhere.
  WritePlane(alpha, shadow);
  Bitmap->SetFull(false);
}

void _LKAddInnerShadow(TLKBitmap* Bitmap, double Radius, Integer OffsetX, Integer OffsetY, TRGB Colour,
                       const TLKProgressEvent& OnProgress, TObject* Sender) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const Plane own = ReadPlane(OpenAlpha(Bitmap));
  // h is the margin on each side: with g = 18 the picture sits at (9, 9) inside a plane 18 pixels
  // wider and taller.
  const Integer g = Extent(Radius, OffsetX, OffsetY), h = g / 2;
  // The alpha centred on a transparent margin of the shadow extent, blurred.
  TLKBitmap margin;
  margin.SetMinFileSize(Bitmap->GetMinFileSize());
  // Allocated as 8-bit grey so one byte is one pixel for the copy and ReadPlane. The zero fill is
  // the transparent margin the blur draws in from, which makes the picture's edges fade.
  margin.Allocate(own.w + g, own.h + g, lk8g);
  margin.Fill(0);
  for (Integer y = 0; y < own.h; ++y)
    std::memcpy(static_cast<Byte*>(margin.GetScanLine(y + h)) + h, &own.px[static_cast<size_t>(y) * own.w],
                static_cast<size_t>(own.w));
  _LKGBlur(&margin, Radius, OnProgress, Sender);
  Plane c = ReadPlane(&margin);
  MoveBlock(c, 0, 0, own.w - 1, own.h - 1, OffsetX, OffsetY);
  // Only 24-bit pictures are tinted; other formats leave here with their pixels unchanged.
  if (Bitmap->GetPixelFormat() != lk24RGB) return;
  for (Integer y = 0; y < own.h; ++y) {
    TRGB* row = static_cast<TRGB*>(Bitmap->GetScanLine(y));
    for (Integer x = 0; x < own.w; ++x) {
      // The weight is 255 minus the blurred alpha at the pixel's place in the margin plane, times
      // 2^10, and is later divided by 2^18, so it is nearly (255 - c) / 256. Where c is 255 the
      // pixel stays. Where c is 128, u is 130048, and a channel at 0 with target 255 becomes 255 *
      // 130048 >> 18 = 126.
      const Integer u = (255 - c.at(x + h, y + h)) << 10;
      auto toward = [u](Byte v, Byte target) {
        return static_cast<Byte>(v + ((static_cast<Integer>(target) - v) * u >> 18));
      };
      TRGB& p = row[x];
      p = TRGB{toward(p.b, Colour.b), toward(p.g, Colour.g), toward(p.r, Colour.r)};
    }
  }
  Bitmap->SetFull(false);
}

Integer _LKAddSoftShadowRect(TLKBitmap* Bitmap, double Radius, Integer OffsetX, Integer OffsetY, Integer X1,
                             Integer Y1, Integer X2, Integer Y2) {
  // A radius of 0 selects the 3 x 3 box mean; the radius is then taken as 2 only to size the
  // extent, which gives 10 with zero offsets.
  const bool box = Radius == 0;
  if (box) Radius = 2;
  const Integer g = Extent(Radius, OffsetX, OffsetY);
  // The extent is returned even when there is nothing to draw, so callers can size the area the
  // shadow needs.
  if (!Bitmap || Bitmap->IsEmpty()) return g;
  const Integer h = g / 2, W = Bitmap->GetWidth(), H = Bitmap->GetHeight();
  TLKBitmap* alpha = OpenAlpha(Bitmap);
  const Plane own = ReadPlane(alpha);
  // Clamped in Int64 so that X1 - h or X2 + h cannot overflow before being held inside the
  // picture.
  auto cx = [&](Int64 v) { return static_cast<Integer>(std::clamp<Int64>(v, 0, W - 1)); };
  auto cy = [&](Int64 v) { return static_cast<Integer>(std::clamp<Int64>(v, 0, H - 1)); };
  const Integer bx1 = cx(static_cast<Int64>(X1) - h), by1 = cy(static_cast<Int64>(Y1) - h);
  const Integer bx2 = cx(static_cast<Int64>(X2) + h), by2 = cy(static_cast<Int64>(Y2) + h);
  // The Gaussian blurs the alpha channel in place; it gets the composed
  // shadow below.
  if (!box) _LKGBlurRect8(alpha, bx1, by1, bx2, by2, Radius);
  Plane shadow = ReadPlane(alpha);
  // In the box case the channel itself is not blurred; the mean is taken on this copy, and only
  // WritePlane puts it into the channel.
  if (box) BoxBlur(shadow, bx1, by1, bx2, by2);
  MoveBlock(shadow, bx1, by1, bx2, by2, OffsetX, OffsetY);
  const TLKPixelFormat f = Bitmap->GetPixelFormat();
  // Compose covers the rectangle widened by the full extent, with black as the shadow colour;
  // other formats skip it, so only their alpha changes.
  if (f == lk24RGB || f == lk1g)
    Compose(Bitmap, own, shadow, TRGB{0, 0, 0}, cx(static_cast<Int64>(X1) - g), cy(static_cast<Int64>(Y1) - g),
            cx(static_cast<Int64>(X2) + g), cy(static_cast<Int64>(Y2) + g));
  WritePlane(alpha, shadow);
  Bitmap->SetFull(false);
  return g;
}

void _LKAddSoftShadowRect2(TLKBitmap* Bitmap, Integer Size, double Intensity, Integer OffsetX, Integer OffsetY,
                           Integer X1, Integer Y1, Integer X2, Integer Y2) {
  if (!Bitmap || Bitmap->GetPixelFormat() != lk24RGB || Bitmap->IsEmpty() || Size < 1 || Size > 4096) return;
  const Integer W = Bitmap->GetWidth(), H = Bitmap->GetHeight(), half = Size / 2;
  // Each entry is a Gaussian of sigma Size / 5 around half, scaled by e^-k. Intensity 100 gives k
  // = 0 and a peak of 1, while Intensity 0 gives a peak of e^-1, about 0.37.
  const double k = (100 - Intensity) / 100;
  std::vector<double> p(static_cast<size_t>(Size));
  for (Integer i = 0; i < Size; ++i) p[static_cast<size_t>(i)] = std::exp(-k - std::pow((i - half) / (Size / 5.0), 2) / 2);
  // Products of two entries in 16.16 fixed point, so the stamp's peak is e^-2k * 65536.
  std::vector<Int64> stamp(static_cast<size_t>(Size) * Size);
  for (Integer i = 0; i < Size; ++i)
    for (Integer j = 0; j < Size; ++j)
      stamp[static_cast<size_t>(i) * Size + j] = LKTrunc64(p[static_cast<size_t>(i)] * p[static_cast<size_t>(j)] * 65536);
  // The working window is the rectangle widened by half the stamp size and clamped to the picture.
  const Integer wx1 = std::clamp<Int64>(static_cast<Int64>(X1) - half, 0, W - 1);
  const Integer wy1 = std::clamp<Int64>(static_cast<Int64>(Y1) - half, 0, H - 1);
  const Integer wx2 = std::clamp<Int64>(static_cast<Int64>(X2) + half, 0, W - 1);
  const Integer wy2 = std::clamp<Int64>(static_cast<Int64>(Y2) + half, 0, H - 1);
  if (wx2 < wx1 || wy2 < wy1) return;
  TLKBitmap* alphaChannel = Bitmap->GetAlphaChannel();
  const Plane alpha = ReadPlane(alphaChannel);
  Plane t(wx2 - wx1 + 1, wy2 - wy1 + 1, 0);
  // The outer row and column of the picture are skipped, so all eight neighbours read below lie
  // inside it.
  for (Integer y = std::max(wy1, 1); y <= std::min(wy2, H - 2); ++y)
    for (Integer x = std::max(wx1, 1); x <= std::min(wx2, W - 2); ++x) {
      const Byte a = alpha.at(x, y);
      if (a == 0) continue;
      Integer around = 0;
      for (Integer dy = -1; dy <= 1; ++dy)
        for (Integer dx = -1; dx <= 1; ++dx)
          if (dx != 0 || dy != 0) around += alpha.at(x + dx, y + dy);
      // 2040 is 8 * 255, so only pixels with at least one neighbour that is not fully opaque stamp
      // a shadow.
      if (around < 2040) {
        const Int64 sx = static_cast<Int64>(x) + OffsetX, sy = static_cast<Int64>(y) + OffsetY;
        // The stamp is centred on the pixel moved by the offset. Each covered cell keeps the
        // larger of its value and alpha times the stamp, capped at 255, so overlapping stamps do
        // not add up. With a = 255 and a peak of 65536, the centre gets 255.
        for (Integer i = -half; i < half; ++i) {
          const Int64 ty = sy + i;
          if (ty < wy1 || ty > wy2) continue;
          for (Integer j = -half; j < half; ++j) {
            const Int64 tx = sx + j;
            if (tx < wx1 || tx > wx2) continue;
            Byte& cell = t.at(static_cast<Integer>(tx - wx1), static_cast<Integer>(ty - wy1));
            const Int64 v = a * stamp[static_cast<size_t>(i + half) * Size + (j + half)] / 65536;
            cell = static_cast<Byte>(std::max<Int64>(cell, std::min<Int64>(v, 255)));
          }
        }
      }
      // The pixel's own alpha replaces whatever earlier stamps put there; stamps from later pixels
      // can still raise it.
      t.at(x - wx1, y - wy1) = a;
    }
  // Pixels transparent in the picture become black, so the stamped alpha shows as a black shadow.
  for (Integer y = wy1; y <= wy2; ++y) {
    TRGB* row = static_cast<TRGB*>(Bitmap->GetScanLine(y));
    for (Integer x = wx1; x <= wx2; ++x)
      if (alpha.at(x, y) == 0) row[x] = TRGB{0, 0, 0};
  }
  // The new alpha is the old one outside the window and the stamped plane inside it.
  Plane out = alpha;
  for (Integer y = wy1; y <= wy2; ++y)
    std::memcpy(&out.at(wx1, y), &t.at(0, y - wy1), static_cast<size_t>(t.w));
  WritePlane(alphaChannel, out);
  alphaChannel->SetFull(false);
  Bitmap->SetFull(false);
}

void TLumerakProc::AddSoftShadow(double Radius, Integer OffsetX, Integer OffsetY, bool AdaptSize, TColor Color) {
  RunWholeImage({}, "AddSoftShadow", [&](TLKBitmap* b) {
    // The colour is converted to TRGB, and the component is passed as Sender for progress events.
    _LKAddSoftShadow(b, Radius, OffsetX, OffsetY, AdaptSize, TColor2TRGB(Color), OnProgress, this);
  });
}

void TLumerakProc::AddInnerShadow(double Radius, Integer OffsetX, Integer OffsetY, TColor Color) {
  RunWholeImage({}, "AddInnerShadow", [&](TLKBitmap* b) {
    _LKAddInnerShadow(b, Radius, OffsetX, OffsetY, TColor2TRGB(Color), OnProgress, this);
  });
}
