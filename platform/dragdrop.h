// Dragging out of a control: a drag operation carries file names and, when
// given, a picture to other windows (and other programs) through the
// system's drag and drop.
//
// Design
// - A drag is armed on a press (Begin with Immediate false) and starts once
//   the pointer has moved Threshold pixels from where it was armed (Move),
//   or at once (Immediate true). Running it blocks until the payload is
//   dropped or the drag is cancelled, as the system's drag loop does.
// - The operation knows nothing of what the control shows: the caller
//   fills the payload before the drag starts.
// - Tests replace the system's drag loop by a sink (SetDragSink).
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/system.h"

class TControl;
class TBitmap;

/// Whether a control starts drags by itself when the mouse drags it.
enum TDragMode : Byte { dmManual, dmAutomatic };

/// What a drag carries.
struct TDragPayload {
  std::vector<String> FileNames;
  /// Copied when the drag starts; nil carries none.
  TBitmap* Image = nullptr;
};

class TDragOperation {
 public:
  explicit TDragOperation(TControl* Source) : FSource(Source) {}
  TDragPayload Payload;
  /// Arms a drag at the pointer position Origin (client coordinates).
  /// Immediate runs it now; else Move runs it once the pointer is Threshold
  /// pixels away (negative: the system's drag distance). Returns whether a
  /// drag is armed or was run; false when the payload is empty.
  bool Begin(bool Immediate, Integer Threshold, TPoint Origin);
  /// The pointer moved to P while the button is held: runs an armed drag
  /// when P is far enough from the origin. Returns true when it ran.
  bool Move(TPoint P);
  /// Disarms (a drag that runs has already ended when this is called).
  void End();
  bool Armed() const { return FArmed; }
  /// Whether the last drag that ran was dropped on a target.
  bool Dropped() const { return FDropped; }

  /// Receives drags instead of the system's drag loop (null: the system's
  /// loop again); returns whether the payload was dropped.
  using TDragSink = std::function<bool(const TDragPayload& Payload)>;
  static void SetDragSink(TDragSink Sink);

 private:
  void Run();
  TControl* FSource;
  bool FArmed = false;
  bool FDropped = false;
  Integer FThreshold = 0;
  TPoint FOrigin{};
};
