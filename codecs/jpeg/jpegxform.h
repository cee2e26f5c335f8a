// Operations on an existing JPEG stream that never decode its pixels: the
// lossless transforms (crop, mirrors, transposes and rotations done by
// moving DCT coefficient blocks), the injection of IPTC and EXIF metadata by
// copying the stream marker by marker, and the estimate of the quality
// factor from the quantisation tables.
#pragma once

#include <vector>

#include "core/hylkdefs.h"
#include "io/lkjpegtransform.h"
#include "io/lkmarkers.h"
#include "io/lkparams.h"
#include "platform/classes.h"
#include "platform/system.h"

/// Number of quality values LKGetJpegQuality reports at most.
inline constexpr Integer LKJpegQualityMax = 15;

/// Transforms the JPEG found at In's position (within its first 100 bytes)
/// and writes the result to Out.
///  - Transform: a TLKJpegTransform code. Mirrors and rotations drop the
///    partial MCU at the edge they move (when the picture holds at least one
///    whole MCU there); transposing keeps every pixel.
///  - Grayscale: keeps only the luminance of a YCbCr or grey picture.
///  - CopyMarkers: markers carried over (a JFIF or Adobe marker the output
///    writes itself is not duplicated).
///  - Crop: for jtCut, the rectangle with right and bottom inside the crop.
///    The origin moves left and up to the MCU grid, the size covers the
///    MCUs the rectangle touches, never past the picture's edge.
/// Every failure sets Progress's abort flag (not a JPEG, a library error
/// such as "Unsupported color conversion request" for grey output of
/// another colour space, a crop whose left or top lies outside the picture
/// or is empty, a picture larger than its data can hold, an unknown code, a
/// short write); Out then holds what was written so far. No progress is
/// reported and nothing is raised.
void LKJpegLosslessTransform(TStream* In, TStream* Out, TProgressRec& Progress, Integer Transform, bool Grayscale,
                             TLKJpegCopyMarkers CopyMarkers, const TRect& Crop);

/// Copies the JPEG from In's position to Out with IPTC's items in place of
/// the IPTC resource of its first resource block (APP13), every other
/// resource kept (later resource blocks lose their IPTC resource; a block
/// left with no resource goes). A JPEG without a resource block gets one
/// APP13 marker right after an APP0 or right after the first APP1; an empty
/// list writes none. Other markers are kept. Progress reports percent of
/// the input read.
/// Returns false when the copy meets a byte after FF that starts no marker,
/// when the input has no place for the block, or when the block does not
/// fit in one marker (65533 bytes); Out then holds what was copied.
bool LKJpegInjectIPTC(TStream* In, TStream* Out, const TLKIPTCInfoList& IPTC, TProgressRec& Progress);

/// Copies the JPEG from In's position to Out with its EXIF APP1 replaced by
/// one built from Params (later EXIF APP1s dropped); a JPEG without one gets
/// it right after an APP0 or before the first APP1. Other APP1s (XMP) and
/// markers are kept. Returns false as LKJpegInjectIPTC does.
bool LKJpegInjectEXIF(TStream* In, TStream* Out, TIOParamsVals& Params, TProgressRec& Progress);

/// Estimates the quality factor of the JPEG at Stream's position from its
/// quantisation-table segments before the first scan: one value (1 .. 100 and above for very
/// coarse tables) per table 0 (luminance) and 1 (chrominance), compared with
/// the standard's example tables. Result is resized to LKJpegQualityMax
/// values (unused ones 0); returns the number of values stored (0 without
/// such tables). Reads up to the end of the stream at most; never fails.
Integer LKGetJpegQuality(TStream* Stream, std::vector<Integer>& Result);
