#include "io/lkdetect.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/lkbytereader.h"
#include "io/lkfileformats.h"
#include "io/lkformatrow.h"
#include "platform/sysutils.h"

namespace {

// One probe of a row with its place in the order.
struct TOrderedProbe {
  Integer Order;
  Integer Type;
  TLKFormatProbe Probe;
};

// The rows' probes sorted by their place (rows in table order where two
// share one).
std::vector<TOrderedProbe> ProbesInOrder() {
  std::vector<TOrderedProbe> probes;
  for (const TLKFormatRow& row : LKFormatRows())
    for (const TLKRowProbe& p : row.Probes)
      if (p.Order != kLKProbeNone && p.Probe) probes.push_back({p.Order, row.Type, p.Probe});
  std::stable_sort(probes.begin(), probes.end(),
                   [](const TOrderedProbe& a, const TOrderedProbe& b) { return a.Order < b.Order; });
  return probes;
}

// Probes of registered formats (in practice external plug-ins: the built-in
// records' probes answer false).
Integer AskRegistry(TStream& Stream, Int64 Pos) {
  if (lkgFileFormats == nullptr) LKIOModuleStart();
  for (Integer i = 0; i < lkgFileFormats->GetCount(); ++i) {
    const auto* info = static_cast<const TLKFileFormatInfo*>(lkgFileFormats->Get(i));
    if (!info->ProbeProc) continue;
    Stream.Seek(Pos, soBeginning);
    if (info->ProbeProc(Stream, info->FormatType)) return info->FormatType;
  }
  return 0;
}

Integer DetectFrom(TStream& Stream, Int64 Pos) {
  bool registryAsked = false;
  for (const TOrderedProbe& p : ProbesInOrder()) {
    if (!registryAsked && p.Order >= kLKProbeExternal) {
      registryAsked = true;
      if (const Integer type = AskRegistry(Stream, Pos)) return type;
    }
    Stream.Seek(Pos, soBeginning);
    if (p.Probe(Stream)) return p.Type;
  }
  if (!registryAsked) return AskRegistry(Stream, Pos);
  return 0;
}

}  // namespace

bool LKIsAVIStream(TStream& Stream) {
  // The AVI row's own probe: the signature is written once, in its row.
  const TLKFormatRow* row = LKFormatRowOf(lkftAVI);
  return row && row->Probes[0].Probe && row->Probes[0].Probe(Stream);
}

Integer FindStreamFormat(TStream& Stream) {
  const Int64 pos = Stream.Position();
  Integer result = 0;
  try {
    result = DetectFrom(Stream, pos);
  } catch (...) {
    // A probe that raises on hostile data counts as "not recognised".
    result = 0;
  }
  Stream.Seek(pos, soBeginning);
  return result;
}

Integer FindFileFormat(const String& FileName, bool VerifyExtension) {
  if (FileName.empty()) return 0;
  Integer result = 0;
  try {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    result = FindStreamFormat(file);
  } catch (...) {
    return 0;
  }
  const PLKFileFormatInfo ext = LKFileFormatGetInfo2(ExtractFileExt(FileName));
  const TLKFormatRow* named = ext ? LKFormatRowOf(ext->FormatType) : nullptr;
  // Files of a format held inside another's (camera RAW in TIFF): the
  // extension tells them apart.
  if (named && named->Container != lkftUnknown && named->Container == result) result = named->Type;
  if (VerifyExtension && result != 0) {
    if (!ext) return 0;
    // Formats whose probes cannot tell their files apart (icons and
    // cursors): a file named as the other takes the type its name gives.
    const TLKFormatRow* found = LKFormatRowOf(result);
    const bool kin = found && found->NamedKin != lkftUnknown && found->NamedKin == ext->FormatType;
    if (kin)
      result = ext->FormatType;
    else if (ext->FormatType != result)
      result = 0;
  }
  return result;
}
