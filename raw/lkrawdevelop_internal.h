// Shared by the development stages of the camera RAW decoder.
#pragma once

#include <cstddef>

#include "raw/lkrawstate.h"

/// Number of cells the stages may work on: height × width when the image
/// array holds at least that many cells, else 0 (nothing is touched).
inline size_t develop_cells(const TRAWDecoderState& s) {
  if (s.height <= 0 || s.width <= 0) return 0;
  const UInt64 n = UInt64(s.height) * UInt64(s.width);
  return n <= s.image.size() ? static_cast<size_t>(n) : 0;
}

/// Stages of `foveon_interpolate` on their own, for checking their
/// arithmetic on small pictures: the red sharpening (channel 0 of rows and
/// columns 2..size - 3) and the chroma smoothing (all three channels of the
/// same cells), each doing nothing on a picture under 5 × 5 cells; and the
/// de-haze (the cells of whole 4 × 4 blocks).
void foveon_sharpen_red(TRAWDecoderState& s);
void foveon_smooth_chroma(TRAWDecoderState& s);
void foveon_dehaze(TRAWDecoderState& s);

/// The tone curves of `foveon_interpolate` at argument i: 0 and 1 are the
/// chroma smoothing's curves A and B, 2..4 the de-haze curves of channels
/// 0..2; any other number answers 0.
Int64 foveon_curve(int which, Int64 i);
