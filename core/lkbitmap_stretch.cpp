// TLKBitmap::StretchRectTo: a stretched copy of a rectangle, alpha included,
// into a 24-bit bitmap. The vector objects' composing layer and the preview
// dialog draw pictures through it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkfilterresample.h"
#include "core/lkresample.h"

namespace {

// StepTable multiplies by a step in this scale and shifts right by 14 to get back to whole pixels,
// so a step of kOne moves one source pixel per destination pixel.
constexpr Integer kOne = 16384;  // 1:1 in 14-bit fixed point

// Source index for each destination position from First to Last (inclusive).
std::vector<Integer> StepTable(Integer First, Integer Last, Integer DestOrigin, Integer SourceOrigin, Integer Step,
                               Integer SourceExtent) {
  // One entry per destination position, indexed from First. The callers here call it only once
  // Last >= First, and with First at or past DestOrigin, so the product below is never negative.
  std::vector<Integer> t(static_cast<std::size_t>(Last - First + 1));
  for (Integer i = First; i <= Last; ++i) {
    // Worked example: a 100-pixel source stretched to 200 gives Step 8192, so destination offset 5
    // maps to 5 * 8192 >> 14 = 2 pixels past SourceOrigin (2.5, truncated).
    const Int64 s = SourceOrigin + ((static_cast<Int64>(i - DestOrigin) * Step) >> 14);
    // Source positions stay inside the picture whatever the caller passed.
    t[static_cast<std::size_t>(i - First)] = static_cast<Integer>(std::clamp<Int64>(s, 0, SourceExtent - 1));
  }
  return t;
}

// The w x h rectangle at (x, y) of a picture, positions outside it read from
// its nearest edge: lk1g, lk8g (an alpha channel) and lk24RGB keep their
// format; other formats become lk24RGB.
std::unique_ptr<TLKBitmap> ClampedRect(TLKBitmap* source, Integer x, Integer y, Integer w, Integer h) {
  const TLKPixelFormat format = source->GetPixelFormat();
  const bool keep = format == lk1g || format == lk8g || format == lk24RGB;
  auto part = std::make_unique<TLKBitmap>(w, h, keep ? format : lk24RGB);
  const Integer W = source->GetWidth(), H = source->GetHeight();
  std::vector<Integer> cols(static_cast<std::size_t>(w));
  // The column map is computed once, clamping x + i in 64 bits; x = -2 makes the first three
  // columns all read source column 0.
  for (Integer i = 0; i < w; ++i) cols[static_cast<std::size_t>(i)] = static_cast<Integer>(std::clamp<Int64>(Int64{x} + i, 0, W - 1));
  const Integer bytes = format == lk24RGB ? 3 : 1;
  for (Integer r = 0; r < h; ++r) {
    const Integer sy = static_cast<Integer>(std::clamp<Int64>(Int64{y} + r, 0, H - 1));
    auto* d = static_cast<Byte*>(part->GetScanLine(r));
    if (!keep) {
      for (Integer i = 0; i < w; ++i) {
        const TRGB c = source->GetPixels(cols[static_cast<std::size_t>(i)], sy);
        std::memcpy(d + static_cast<std::size_t>(i) * 3, &c, 3);
      }
      continue;
    }
    const auto* s = static_cast<const Byte*>(source->GetScanLine(sy));
    if (format == lk1g) {
      for (Integer i = 0; i < w; ++i) {
        const Integer sx = cols[static_cast<std::size_t>(i)];
        // Bits are packed most significant first, so destination column 10 is bit 0x20 of byte 1.
        // Each bit is set or cleared explicitly, so nothing depends on what the new row held
        // before.
        const Byte bit = static_cast<Byte>(0x80 >> (i & 7));
        if (s[sx >> 3] & (0x80 >> (sx & 7)))
          d[i >> 3] |= bit;
        else
          d[i >> 3] &= static_cast<Byte>(~bit);
      }
    } else {
      for (Integer i = 0; i < w; ++i)
        std::memcpy(d + static_cast<std::size_t>(i) * bytes, s + static_cast<std::size_t>(cols[static_cast<std::size_t>(i)]) * bytes,
                    static_cast<std::size_t>(bytes));
    }
  }
  return part;
}

Integer FixedStep(Integer Source, Integer Dest) {
  // Source pixels per destination pixel in 14-bit fixed point, truncated by the cast; 3 source
  // over 2 destination pixels gives 24576. Dest is positive here because StretchRectTo returns
  // earlier on non-positive sizes.
  const double v = static_cast<double>(Source) / Dest * kOne;
  return static_cast<Integer>(std::clamp(v, -2147483647.0, 2147483647.0));
}

}  // namespace

void TLKBitmap::StretchRectTo(TLKBitmap* dest, Integer destX, Integer destY, Integer destWidth, Integer destHeight,
                              Integer sourceX, Integer sourceY, Integer sourceWidth, Integer sourceHeight,
                              TResampleFilter filter, Integer transparency) {
  FHeld.Enter();
  if (dest == nullptr || dest == this || dest->GetPixelFormat() != lk24RGB || IsEmpty()) return;
  if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  // With no alpha channel, or a full one, the destination alpha becomes a flat fill of the
  // transparency limit rather than a per-pixel copy.
  const bool partialAlpha = GetHasAlphaChannel() && !AlphaChannel->GetFull();

  if (filter != rfNone && (destWidth != sourceWidth || destHeight != sourceHeight)) {
    // Resample the rectangle once at the destination size, then copy it 1:1.
    const TLKPixelFormat format = GetPixelFormat();
    std::unique_ptr<TLKBitmap> sized;
    // End coordinates are passed inclusive and summed in 64 bits before narrowing; sourceX 10 with
    // sourceWidth 4 gives 13.
    if (format == lk1g && !GetHasAlphaChannel() && destWidth <= sourceWidth) {
      // A 1-bit picture reduced across: the share of white pixels of each
      // block, whatever the filter.
      sized = std::make_unique<TLKBitmap>(destWidth, destHeight, lk24RGB);
      _SubResample1bitFilteredEx(this, sourceX, sourceY, static_cast<Integer>(Int64{sourceX} + sourceWidth - 1),
                                 static_cast<Integer>(Int64{sourceY} + sourceHeight - 1), sized.get());
    } else {
      // The edge-extended copy lets the resamplers work on a rectangle that reaches past this
      // picture's edges without reading outside it.
      const std::unique_ptr<TLKBitmap> part = ClampedRect(this, sourceX, sourceY, sourceWidth, sourceHeight);
      if (part->GetPixelFormat() == lk8g) part->SetPixelFormat(lk24RGB);
      const bool project = filter == rfProjectBW || filter == rfProjectWB;
      // Only a 1-bit source with a projection filter stays 1-bit. Every other case resamples into
      // 24-bit, including grey sources, which were turned to colour above.
      sized = std::make_unique<TLKBitmap>(destWidth, destHeight, format == lk1g && project ? lk1g : lk24RGB);
      if (format == lk1g)
        _Resample1bitEx(part.get(), sized.get(), filter);
      else
        _ResampleEx(part.get(), sized.get(), filter);
      if (GetHasAlphaChannel()) {
        const std::unique_ptr<TLKBitmap> alpha =
            ClampedRect(AlphaChannel, sourceX, sourceY, sourceWidth, sourceHeight);
        TLKBitmap* sizedAlpha = sized->GetAlphaChannel();
        // The alpha is resampled on its own with the same filter, from an equally clamped
        // rectangle. Its Full flag is copied so the recursive call makes the same flat-fill or
        // per-pixel choice.
        _ResampleAlphaEx(alpha.get(), sizedAlpha, filter);
        sizedAlpha->SetFull(AlphaChannel->GetFull());
      }
    }
    // The sizes now match and the filter is rfNone, so this call takes the nearest-pixel path with
    // a step of kOne: a 1:1 copy clipped to the destination.
    sized->StretchRectTo(dest, destX, destY, destWidth, destHeight, 0, 0, destWidth, destHeight, rfNone,
                         transparency);
    return;
  }

  const Integer W = dest->GetWidth(), H = dest->GetHeight();
  const Integer x1 = std::max(destX, 0);
  // The destination rectangle is clipped to dest. With destX -3, destWidth 10 and a 5-pixel-wide
  // dest, x1 is 0 and x2 is min(6, 4) = 4.
  const Integer x2 = static_cast<Integer>(std::min<Int64>(static_cast<Int64>(destX) + destWidth - 1, W - 1));
  const Integer y1 = std::max(destY, 0);
  const Integer y2 = static_cast<Integer>(std::min<Int64>(static_cast<Int64>(destY) + destHeight - 1, H - 1));
  const Integer xStep = FixedStep(sourceWidth, destWidth), yStep = FixedStep(sourceHeight, destHeight);
  TLKBitmap* da = dest->GetAlphaChannel();  // created opaque when missing
  if (x2 < x1 || y2 < y1) return;
  // Each entry holds the clamped source column or row for one visible destination position,
  // indexed with x - x1 or y - y1.
  const std::vector<Integer> cols = StepTable(x1, x2, destX, sourceX, xStep, GetWidth());
  const std::vector<Integer> rows = StepTable(y1, y2, destY, sourceY, yStep, GetHeight());
  // A transparency of 300 gives 255, and -5 gives 0.
  const Byte limit = static_cast<Byte>(std::clamp(transparency, 0, 255));

  if (partialAlpha) {
    for (Integer y = y1; y <= y2; ++y) {
      const auto* s = static_cast<const Byte*>(AlphaChannel->GetScanLine(rows[static_cast<std::size_t>(y - y1)]));
      auto* d = static_cast<Byte*>(da->GetScanLine(y));
      // Every written alpha is capped at limit: source alpha 200 with transparency 128 gives 128.
      for (Integer x = x1; x <= x2; ++x) d[x] = std::min(limit, s[cols[static_cast<std::size_t>(x - x1)]]);
    }
  } else {
    da->FillRect(x1, y1, x2, y2, limit);
  }
  da->SetFull(false);

  const TLKPixelFormat format = GetPixelFormat();
  for (Integer y = y1; y <= y2; ++y) {
    const Integer sy = rows[static_cast<std::size_t>(y - y1)];
    const auto* s = static_cast<const Byte*>(GetScanLine(sy));
    auto* d = static_cast<Byte*>(dest->GetScanLine(y));
    if (format != lk24RGB && format != lk1g) {
      // Any other format is read as 24-bit colour, as the filtered road
      // reads it (ClampedRect).
      for (Integer x = x1; x <= x2; ++x) {
        const TRGB c = GetPixels(cols[static_cast<std::size_t>(x - x1)], sy);
        std::memcpy(d + static_cast<std::size_t>(x) * 3, &c, 3);
      }
    } else if (format == lk24RGB) {
      // With a unit step the row is copied as one block starting at cols[0]. The length stops at
      // the source row's end: with a 100-pixel source and cols[0] 95, only 5 pixels are copied and
      // the rest of the destination row keeps its pixels.
      if (xStep == kOne) {
        const Integer sx = cols[0];
        std::memcpy(d + static_cast<std::size_t>(x1) * 3, s + static_cast<std::size_t>(sx) * 3,
                    static_cast<std::size_t>(std::min(x2 - x1 + 1, GetWidth() - sx)) * 3);
      } else {
        for (Integer x = x1; x <= x2; ++x) {
          const Integer sx = cols[static_cast<std::size_t>(x - x1)];
          std::memcpy(d + static_cast<std::size_t>(x) * 3, s + static_cast<std::size_t>(sx) * 3, 3);
        }
      }
    } else {
      for (Integer x = x1; x <= x2; ++x) {
        const Integer sx = cols[static_cast<std::size_t>(x - x1)];
        // A set bit becomes 255 in all three channels and a clear bit 0, with bits read most
        // significant first as in ClampedRect.
        const Byte v = (s[sx >> 3] & (0x80 >> (sx & 7))) ? 255 : 0;
        std::memset(d + static_cast<std::size_t>(x) * 3, v, 3);
      }
    }
  }
}
