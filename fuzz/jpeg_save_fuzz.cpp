// Fuzz target for the JPEG writer over its parameters (quality, colour
// space, DCT method, smoothing, progressive and optimal coding, EXIF data,
// markers of the record) and every pixel format; what it saves is read back.
#include "save_fuzz_kit.h"

namespace {

void Markers(TIOParamsVals& P, savefuzz::TInput& In) {
  savefuzz::Metadata(P, In);
  const uint8_t n = In.Byte8() % 3;
  for (uint8_t i = 0; i < n; ++i) {
    // The markers a record holds: application markers and comments.
    const Byte pick = In.Byte8();
    const Byte code = pick & 0x80 ? 0xFE : Byte(0xE0 + pick % 16);
    const String data = In.Text(60);
    P.JPEG_Markers.AddMarker(code, data.data(), Integer(data.size()));
  }
}

const savefuzz::TTarget kTarget{{lkftJPEG}, {"JPEG_", "DPI", "EXIF_"}, Markers};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
