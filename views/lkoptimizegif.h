// Rewriting an animated GIF so that every frame after the first carries only
// the rectangle in which it differs from the frame shown before it.
#pragma once

#include "core/hylkdefs.h"

/// Loads every frame of Source as it shows while the animation plays, crops
/// each later frame to the box of pixels that changed since the frame
/// before, and writes the frames to Destination as a looping animation,
/// each with the colours it shows. A frame in which a pixel turns
/// transparent is kept whole, with the frame before it cleared to the
/// background. The frames go in one pass into a new file that replaces
/// Destination only once it is complete (the atomic write). False, with
/// Reason (when given) saying why, and Destination as it was, when a frame
/// cannot be loaded (a source that is missing or no GIF, damaged data, more
/// frames than the file may decode to) or the new file cannot be written.
/// Creates hidden views: main thread only.
bool LKOptimizeGIF(const String& Source, const String& Destination, String* Reason = nullptr);
