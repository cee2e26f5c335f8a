/*
 * Resamples a bitmap so that its two resolutions agree. Only one side is stretched, and the agreed
 * resolution and new size are then written back into the parameters. The bool overload wraps
 * Filtered in default options.
 */
#include "io/lkadjustdpi.h"

#include <memory>

#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "core/lkfilterresample.h"
#include "core/lkresample.h"

TLKBitmap* LKAdjustDPI(TLKBitmap* Bitmap, TIOParamsVals* Params, const TLKAdjustDPIOptions& Options) {
  if (!Bitmap || !Params || Bitmap->IsEmpty()) return Bitmap;
  const Integer dpiX = Params->DPIX, dpiY = Params->DPIY;
  if (dpiX == dpiY || dpiX <= 0 || dpiY <= 0) return Bitmap;
  // The new size comes from the parameters' WIDTH and HEIGHT, not from the bitmap's own
  // dimensions.
  Integer w = Params->WIDTH, h = Params->HEIGHT;
  if (w <= 0 || h <= 0) return Bitmap;
  // Example: WIDTH 200, HEIGHT 100, DPIX 300, DPIY 150. Since h < w, h becomes Trunc(100 / 150 *
  // 300) = 200 and DPIY takes 300.
  const bool shrinkHeight = h < w;
  if (shrinkHeight)
    h = LKTrunc(static_cast<double>(h) / dpiY * dpiX);
  else
    w = LKTrunc(static_cast<double>(w) / dpiX * dpiY);
  if (w < 1 || h < 1) return Bitmap;

  auto result = std::make_unique<TLKBitmap>();
  if (Options.Filtered) {
    // The caller's bitmap is left as it is: a 24-bit copy is resampled.
    std::unique_ptr<TLKBitmap> copy;
    TLKBitmap* source = Bitmap;
    if (Bitmap->GetPixelFormat() != lk24RGB) {
      copy = std::make_unique<TLKBitmap>();
      copy->Assign(Bitmap);
      copy->RemoveAlphaChannel();
      copy->ConvertToPixelFormat(lk24RGB);
      source = copy.get();
    }
    result->Allocate(w, h, lk24RGB);
    _ResampleEx(source, result.get(), rfFastLinear);
  } else {
    result->Allocate(w, h, Bitmap->GetPixelFormat());
    _LKBmpStretchEx(Bitmap, result.get());
    // The palette is copied entry by entry so that an indexed result keeps the source's colours.
    for (Integer i = 0; i < Bitmap->GetPaletteLen(); ++i) result->SetPalette(i, Bitmap->GetPalette(i));
  }
  // Any alpha on the new bitmap is dropped first. The result then has alpha only when KeepAlpha
  // stretches the source's alpha onto it.
  result->RemoveAlphaChannel();
  if (Options.KeepAlpha && Bitmap->GetHasAlphaChannel())
    _LKBmpStretchEx(Bitmap->GetAlphaChannel(), result->GetAlphaChannel());

  if (shrinkHeight) {
    if (Options.ThroughSetters)
      Params->SetDpiY(dpiX);
    else
      Params->DPIY = dpiX;
    Params->HEIGHT = h;
  } else {
    if (Options.ThroughSetters)
      Params->SetDpiX(dpiY);
    else
      Params->DPIX = dpiY;
    Params->WIDTH = w;
  }
  // Ownership passes to the caller only here. Every early return hands back Bitmap itself, so a
  // caller frees the result only when it differs from Bitmap.
  return result.release();
}

TLKBitmap* LKAdjustDPI(TLKBitmap* Bitmap, TIOParamsVals* Params, bool Filtered) {
  TLKAdjustDPIOptions options;
  options.Filtered = Filtered;
  return LKAdjustDPI(Bitmap, Params, options);
}
