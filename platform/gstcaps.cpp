// Source capabilities through the GStreamer module, loaded on first use.
#include "platform/gstcaps.h"

#include "platform/backends/gst_backend.h"

std::vector<TGstVideoCaps> GstSourceCaps(const String& Description, String& Error) {
  ILKGstBackend* B = LKGstBackend(Error);
  return B ? B->SourceCaps(Description, Error) : std::vector<TGstVideoCaps>();
}

Int64 GstFrameBytes(const String& Format, Integer Width, Integer Height) {
  String Error;
  ILKGstBackend* B = LKGstBackend(Error);
  return B ? B->FrameBytes(Format, Width, Height) : 0;
}
