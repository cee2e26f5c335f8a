// Two helpers for dragging something across a window: an inverted line
// that follows the drag, and a watch over the program's key presses for
// the time of the drag.
//
// Threads: the main thread only.
#pragma once

#include <functional>

#include "platform/controls.h"

/// A control raised over its parent's others that shows what lies under
/// it inverted, as a white pen drawn in XOR would: it paints through, not
/// over, what is beneath, and takes no mouse input. When it goes, what it
/// covered is painted again, so it leaves no trace. Move it with SetBounds.
class TInvertedLine : public TWinControl {
 public:
  explicit TInvertedLine(TWinControl* Parent);

 protected:
  void PaintPeer(QPainter& Painter) override;
};

/// While it lives, every key pressed in the program, wherever the keyboard
/// focus is, is first offered to OnKey with its virtual key code; a key
/// OnKey takes (returns true for) goes no further, every other key reaches
/// its control as usual. OnKey may destroy the watch.
class TKeyWatch {
 public:
  explicit TKeyWatch(std::function<bool(Word Key)> OnKey);
  ~TKeyWatch();
  TKeyWatch(const TKeyWatch&) = delete;
  TKeyWatch& operator=(const TKeyWatch&) = delete;

 private:
  class TFilter;
  TFilter* FFilter;
};
