// What a capture source can deliver, as GStreamer's caps of its source pad
// say once it is ready (a device is opened for that): one entry per raw
// video format with its size ranges and frame rates.
//
// Threads: any.
#pragma once

#include <vector>

#include "platform/system.h"

/// One raw video format a source offers.
struct TGstVideoCaps {
  String Format;                 ///< GStreamer's name ("BGR", "YUY2", ...)
  Integer MinWidth = 0, MaxWidth = 0, MinHeight = 0, MaxHeight = 0;
  Integer StepWidth = 1, StepHeight = 1;
  double MinRate = 0, MaxRate = 0;  ///< frames per second (0: not told)
};

/// The raw video formats of the source element Description (a pipeline
/// description of one element, as a device's); empty with the reason in
/// Error when it cannot be made ready.
std::vector<TGstVideoCaps> GstSourceCaps(const String& Description, String& Error);

/// The bytes of one raw frame of Format (GStreamer's name) at Width x
/// Height, laid out as GStreamer lays it out; 0 for a format it does not
/// know or an empty size.
Int64 GstFrameBytes(const String& Format, Integer Width, Integer Height);
