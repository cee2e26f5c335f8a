// Videos frame by frame: what a format row whose files are videos offers
// beside its read job (TLKFormatRow::VideoOps), so that the components keep
// a video open between frames and write one frame at a time.
//
// The AVI row (codecs/avi/) and the media row (codecs/media/, over the
// system's media framework) give them. Nothing above io/ knows which row
// stands behind an open video.
//
// Threads: one object belongs to one thread at a time.
#pragma once

#include <memory>

#include "core/hylkdefs.h"
#include "platform/classes.h"

class TLKBitmap;
class TIOParamsVals;
struct TLKFormatJob;
struct TLKFormatRow;

/// A video open for reading frame by frame.
class TLKVideoSource {
 public:
  virtual ~TLKVideoSource() = default;
  /// Frames of the video (0 when it holds no complete frame).
  virtual Integer FrameCount() const = 0;
  /// The frame size the video states.
  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;
  /// A frame's duration in milliseconds (0 when the video states none).
  virtual Integer FrameDelay() const = 0;
  /// The frame whose picture frame Index shows: Index itself, or the frame
  /// a repeated frame repeats; -1 for an index out of range or a frame that
  /// has nothing to show. Callers keeping frames share one picture between
  /// frames with the same answer.
  virtual Integer PictureOf(Integer Index) const { return Index >= 0 && Index < FrameCount() ? Index : -1; }
  /// Fills what the video states of itself into the format's fields of
  /// Params (its frame count, its frame delay), as a read of the parameters
  /// alone gives them.
  virtual void StateParams(TIOParamsVals&) const {}
  /// Reads frame Index into Bitmap and fills what the frame says into
  /// Params (size, samples, the frame's duration in the format's delay
  /// field). Failures set the abort flag of Progress with a reason and
  /// leave the bitmap as it was.
  virtual void ReadFrame(Integer Index, TLKBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) = 0;
};

/// A video being written frame by frame.
class TLKVideoSink {
 public:
  virtual ~TLKVideoSink() = default;
  /// Appends Bitmap as the next frame (Params: the sample layout and the
  /// coding options). Failures set the abort flag of Progress with a reason
  /// and write nothing.
  virtual void AddFrame(TLKBitmap& Bitmap, const TIOParamsVals& Params, TProgressRec& Progress) = 0;
  /// Completes the file and puts it in place; raises as the atomic write's
  /// commit does.
  virtual void Finish() = 0;
};

/// The video operations of a row.
struct TLKVideoOps {
  /// Opens FileName for reading; null with Error set when it cannot be read
  /// as a video of the format.
  std::unique_ptr<TLKVideoSource> (*Open)(const String& FileName, String& Error) = nullptr;
  /// Starts a new file at FileName of Rate frames per second in the coding
  /// Codec (the format's own code; "" its default); the target is replaced
  /// only when Finish runs. Raises EStreamError when the file cannot be
  /// made. Null: the format is not written.
  std::unique_ptr<TLKVideoSink> (*Create)(const String& FileName, Integer Rate, const String& Codec) = nullptr;
};

/// Opens FileName as a video: through the row its content (else its
/// extension) names, then through the other video rows in table order (a
/// file one reader cannot decode may still play through another). Null with
/// Error set when none opens it.
std::unique_ptr<TLKVideoSource> LKOpenVideo(const String& FileName, String& Error);

/// The read job of a video row once the row has opened the video: the page
/// count, frame IMAGEINDEX checked against the frames (one out of range, or
/// one that shows nothing, fails with What naming the file's kind), the
/// video's size and stated parameters, then (unless ParamsOnly) the frame
/// read into the job's bitmap, which the source sizes through the allocation
/// gate.
void LKReadVideoFrame(TLKFormatJob& Job, TLKVideoSource& Video, const String& What);
