/*
 * Keeps the AVI compressor list and the installed codec chooser in function-local statics. The
 * list is built once: the library's three own writers, then each media framework encoder whose
 * code none of them already has, with the framework's reason text kept alongside. Lookups compare
 * upper-cased codes and search the own writers first, so those are found without building the full
 * list.
 */
#include "io/lkavicodec.h"

#include <algorithm>

#include "platform/sysutils.h"

namespace {

TLKAVICodecChooser& Chooser() {
  static TLKAVICodecChooser chooser;
  return chooser;
}

// The library's own writers.
const std::vector<TLKAVICompressor>& OwnCompressors() {
  static const std::vector<TLKAVICompressor> list = {
      {"DIB ", "Full Frames (Uncompressed)", {}},
      {"MJPG", "Motion JPEG", {}},
      {"MPNG", "PNG (lossless)", {}},
  };
  return list;
}

struct TListed {
  std::vector<TLKAVICompressor> All;
  String Missing;  // why the installed encoders are not there
};

// Asked of the media framework once, on first use.
const TListed& Listed() {
  static const TListed listed = [] {
    TListed l;
    l.All = OwnCompressors();
    // l.Missing receives whatever reason GstAviEncoders reports for the encoders it cannot list.
    for (TGstAviEncoder& e : GstAviEncoders(l.Missing)) {
      // An encoder whose code is already listed is skipped, so the first entry for a code wins. A
      // framework "MJPG" encoder never replaces the own Motion JPEG.
      const bool taken =
          std::any_of(l.All.begin(), l.All.end(), [&](const TLKAVICompressor& C) { return C.Code == e.Code; });
      if (!taken) l.All.push_back({e.Code, e.Name, e});
    }
    return l;
  }();
  return listed;
}

const TLKAVICompressor* Find(const std::vector<TLKAVICompressor>& List, const String& Code) {
  const String code = UpperCase(Code);
  for (const TLKAVICompressor& c : List) {
    const String own = UpperCase(c.Code);
    // A code ending in a blank also matches without it: "dib" upper-cases to "DIB", which equals
    // "DIB " less its last character.
    if (own == code || (own.back() == ' ' && own.substr(0, own.size() - 1) == code)) return &c;
  }
  return nullptr;
}

}  // namespace

const std::vector<TLKAVICompressor>& LKAVICompressors() { return Listed().All; }

const TLKAVICompressor* LKAVICompressorOf(const String& Code) {
  if (Code.empty()) return nullptr;
  if (const TLKAVICompressor* own = Find(OwnCompressors(), Code)) return own;
  return Find(LKAVICompressors(), Code);
}

String LKAVIEncodersMissing() { return Listed().Missing; }

void LKSetAVICodecChooser(TLKAVICodecChooser Value) { Chooser() = std::move(Value); }

bool LKAVICodecChooserInstalled() { return static_cast<bool>(Chooser()); }

String LKAVISelectCodec() {
  String code;
  // Asking the chooser passes the full list, which builds it, and loads the media framework on
  // first use.
  if (!Chooser() || !Chooser()(LKAVICompressors(), code)) return "";
  return code;
}
