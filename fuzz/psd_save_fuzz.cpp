// Fuzz target for the PSD writer over its parameters (resolution, IPTC and
// XMP data) and every pixel format with and without alpha; what it saves is
// read back.
#include "save_fuzz_kit.h"

namespace {

const savefuzz::TTarget kTarget{{lkftPSD}, {"PSD_", "DPI"}, savefuzz::Metadata};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
