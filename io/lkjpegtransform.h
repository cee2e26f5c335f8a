// Lossless JPEG transforms of streams and files, and the quality estimate
// of a JPEG stream or file.
#pragma once

#include <vector>

#include "core/hylkdefs.h"
#include "platform/classes.h"
#include "platform/system.h"

/// Lossless transforms by code; the codes travel as integers.
enum TLKJpegTransform : Integer {
  jtNone = 0,
  jtCut = 1,          ///< crop to a rectangle moved and grown to the MCU grid
  jtHorizFlip = 2,
  jtVertFlip = 3,
  jtTranspose = 4,    ///< mirror along the top-left to bottom-right diagonal
  jtTransverse = 5,   ///< mirror along the other diagonal
  jtRotate90 = 6,     ///< clockwise
  jtRotate180 = 7,
  jtRotate270 = 8,
};

/// Which of the source's markers a transform carries over.
enum TLKJpegCopyMarkers : Integer {
  jcCopyNone = 0,
  jcCopyComments = 1,  ///< COM markers
  jcCopyAll = 2,       ///< COM and APP0 .. APP15
};

class TIOParamsVals;
class TLKIPTCInfoList;

/// The JPEG row's operations on the compressed stream (TLKFormatRow::
/// Lossless); the functions below run them.
struct TLKJpegOps {
  /// Transforms the JPEG found at In's position (within its first 100
  /// bytes) into Out by moving its coefficient blocks. Every failure sets
  /// Progress's abort flag; nothing is raised.
  void (*Transform)(TStream* In, TStream* Out, TProgressRec& Progress, Integer Transform, bool Grayscale,
                    TLKJpegCopyMarkers CopyMarkers, const TRect& Crop) = nullptr;
  /// Copy the JPEG from In's position to Out with the IPTC records as its
  /// APP13 marker, or with one EXIF APP1 made from Params; false when the
  /// copy fails.
  bool (*InjectIPTC)(TStream* In, TStream* Out, const TLKIPTCInfoList& IPTC, TProgressRec& Progress) = nullptr;
  bool (*InjectEXIF)(TStream* In, TStream* Out, TIOParamsVals& Params, TProgressRec& Progress) = nullptr;
  /// The quality estimates of the quantisation tables into Result; returns
  /// how many (0 without such tables).
  Integer (*Quality)(TStream* Stream, std::vector<Integer>& Result) = nullptr;
};

/// Transforms the JPEG at In's position into Out (see
/// LKJpegLosslessTransform); Cut is the crop rectangle of jtCut with right
/// and bottom inside it. True on success; an input that is not a JPEG or
/// any failure of the transform gives false, and keeps its cause in Note
/// when one is given (core/lkabort.h).
bool JpegLosslessTransformStream(TStream* In, TStream* Out, TLKJpegTransform Transform, bool Grayscale,
                                 TLKJpegCopyMarkers CopyMarkers, const TRect& Cut, TLKAbortNote* Note = nullptr);

/// The same from file InFile to file OutFile. The result is written to a
/// new file beside OutFile and renamed over it only on success, so a failed
/// transform leaves whatever OutFile held (InFile and OutFile may be the
/// same file). False when InFile cannot be opened, the output cannot be
/// created or written whole, or the transform fails; the cause goes into
/// Note as for JpegLosslessTransformStream.
bool JpegLosslessTransform(const String& InFile, const String& OutFile, TLKJpegTransform Transform, bool Grayscale,
                           TLKJpegCopyMarkers CopyMarkers, const TRect& Cut, TLKAbortNote* Note = nullptr);

/// Transforms FileName in place; on failure the file is left exactly as it
/// was, the cause in Note.
bool JpegLosslessTransform2(const String& FileName, TLKJpegTransform Transform, bool Grayscale,
                            TLKJpegCopyMarkers CopyMarkers, const TRect& Cut, TLKAbortNote* Note = nullptr);

/// Mean of the quality estimates of the JPEG's quantisation tables
/// (integer division), 0 when the stream holds none.
Integer LKCalcJpegStreamQuality(TStream* Stream);

/// LKCalcJpegStreamQuality of a file; a file that cannot be opened raises
/// EFOpenError.
Integer LKCalcJpegFileQuality(const String& FileName);
