// Copies of what the X server shows: the whole screen, the foreground
// window or its client area, optionally with the arrow cursor drawn at the
// pointer. The foreground window is the session's active window, whichever
// program it belongs to, as the window manager names it; without a window
// manager that does, the program's own active window. Main thread only (it
// asks the window system).
#pragma once

#include <vector>

#include "platform/screenarea.h"
#include "platform/system.h"

/// Grabs Area into Pixels (top-down rows of Width x 3 bytes, blue, green,
/// red); false when there is nothing to grab (no active window, no screen).
bool LKGrabScreen(TLKScreenArea Area, bool WithCursor, Integer& Width, Integer& Height, std::vector<Byte>& Pixels);
