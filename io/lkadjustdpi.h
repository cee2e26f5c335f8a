// Resampling a picture whose horizontal and vertical resolutions differ, so
// that both agree and the picture keeps its physical proportions. This is
// the one resolution adjuster: the I/O component's AdjustDPI and the
// multi-image component's page loads both come here.
#pragma once

#include "core/hylkdefs.h"

class TLKBitmap;
class TIOParamsVals;

/// How LKAdjustDPI carries what the resample does not decide by itself.
struct TLKAdjustDPIOptions {
  /// Resample bilinearly into an lk24RGB bitmap instead of copying the
  /// nearest pixels into a bitmap of the source's format and palette.
  bool Filtered = false;
  /// Stretch the source's alpha channel (nearest pixels) onto the result;
  /// otherwise the result has none.
  bool KeepAlpha = false;
  /// Write the agreed resolution through SetDpiX/SetDpiY (which also set
  /// the EXIF resolution and tell the owning component); otherwise only
  /// DPIX or DPIY is written, and the EXIF resolution keeps what the file
  /// said.
  bool ThroughSetters = true;
};

/// Makes the resolutions of Params agree by resampling the shorter side of
/// Bitmap. With W and H the parameters' WIDTH and HEIGHT: when H < W the new
/// height is Trunc(H / DPIY * DPIX) and DPIY takes DPIX; otherwise the new
/// width is Trunc(W / DPIX * DPIY) and DPIX takes DPIY; WIDTH and HEIGHT
/// take the new size. A filtered resample works on a 24-bit copy: the
/// caller's bitmap is never changed.
/// Returns Bitmap itself when there is nothing to do (equal resolutions,
/// either one 0 or less, an empty bitmap, or a size that would come out
/// below one pixel); otherwise a new bitmap that the caller owns and frees.
TLKBitmap* LKAdjustDPI(TLKBitmap* Bitmap, TIOParamsVals* Params, const TLKAdjustDPIOptions& Options);

/// LKAdjustDPI with Filtered as given, no alpha channel carried over and the
/// resolution written through the setters.
TLKBitmap* LKAdjustDPI(TLKBitmap* Bitmap, TIOParamsVals* Params, bool Filtered);
