// The rows of the two metafile formats: found by content, read by drawing
// the records into a picture of the metafile's own size (within the frame
// limit of io/lkmetafile.h) over the component's background, the parts
// left blank transparent. Neither kind is written.
#include "codecs/rawpix/rawpixels.h"
#include "core/lkabort.h"
#include "io/lkformatrow.h"
#include "io/lkmetafile.h"
#include "io/lkparams.h"

namespace {

void Read(TLKFormatJob& J) {
  TMetafile meta;
  if (!meta.LoadFromStream(J.Stream)) return LKAbort(J.Progress, String(J.Row.Name) + ": " + meta.Error());
  LKDrawMetafile(meta, *J.Bitmap, J.Params, J.Progress, -1, -1, !J.IgnoreAlpha, J.Background, J.ParamsOnly);
}

bool ProbeWMF(TStream& S) { return LKWMFTryStream(&S); }
bool ProbeEMF(TStream& S) { return LKEMFTryStream(&S); }

constexpr TLKFormatRow MetafileRow(Integer Type, const char* Name, const char* Extensions) {
  TLKFormatRow r;
  r.Type = Type;
  r.Name = Name;
  r.Extensions = Extensions;
  r.CanRead = true;
  r.Read = Read;
  // Drawn at the default resolution, which an automatic adjustment leaves.
  r.Load.AdjustResolution = false;
  return r;
}

}  // namespace

extern constinit const TLKFormatRow LKRow_WMF = [] {
  TLKFormatRow r = MetafileRow(lkftWMF, "Windows Metafile", "WMF");
  r.Probes[0] = {kLKProbeWMF, ProbeWMF};
  return r;
}();

extern constinit const TLKFormatRow LKRow_EMF = [] {
  TLKFormatRow r = MetafileRow(lkftEMF, "Enhanced Windows Metafile", "EMF");
  r.Probes[0] = {kLKProbeEMF, ProbeEMF};
  return r;
}();
