// The rows of the two metafile formats: found by content, read by drawing
// the records into a picture of the metafile's own size (within the frame
// limit of io/lkmetafile.h) over the component's background, the parts
// left blank transparent. Neither kind is written.
#include "codecs/rawpix/rawpixels.h"
#include "core/lkabort.h"
#include "io/lkformatrow.h"
#include "io/lkmetafile.h"
#include "io/lkparams.h"

#include <vector>

namespace {

void Read(TLKFormatJob& J) {
  TMetafile meta;
  if (!meta.LoadFromStream(J.Stream)) return LKAbort(J.Progress, String(J.Row.Name) + ": " + meta.Error());
  LKDrawMetafile(meta, *J.Bitmap, J.Params, J.Progress, -1, -1, !J.IgnoreAlpha, J.Background, J.ParamsOnly);
}

void Put32(std::vector<Byte>& F, Cardinal V) {
  for (int i = 0; i < 4; ++i) F.push_back(Byte(V >> (8 * i)));
}
void Put16(std::vector<Byte>& F, Word V) {
  F.push_back(Byte(V));
  F.push_back(Byte(V >> 8));
}

// A header whose bounds claim Width x Height pixels, and no records.
void ClaimEMF(Integer Width, Integer Height, std::vector<Byte>& F) {
  F.clear();
  for (Cardinal v : {1u, 88u, 0u, 0u, Cardinal(Width - 1), Cardinal(Height - 1), 0u, 0u, 0u, 0u, 0x464D4520u,
                     0x10000u, 88u, 1u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
    Put32(F, v);
}

// A placeable header of Width x Height units at 96 per inch, the header,
// and no records.
void ClaimWMF(Integer Width, Integer Height, std::vector<Byte>& F) {
  F.clear();
  Put32(F, 0x9AC6CDD7u);
  for (Word v : {Word(0), Word(0), Word(0), Word(Width), Word(Height), Word(96)}) Put16(F, v);
  Put32(F, 0);
  Put16(F, 0);
  for (Word v : {Word(1), Word(9), Word(0x300)}) Put16(F, v);
  Put32(F, 9);
  Put16(F, 0);
  Put32(F, 3);
  Put16(F, 0);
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
  r.HeaderClaiming = ClaimWMF;
  return r;
}();

extern constinit const TLKFormatRow LKRow_EMF = [] {
  TLKFormatRow r = MetafileRow(lkftEMF, "Enhanced Windows Metafile", "EMF");
  r.Probes[0] = {kLKProbeEMF, ProbeEMF};
  r.HeaderClaiming = ClaimEMF;
  return r;
}();
