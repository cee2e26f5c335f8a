// Fuzz target for the PCX and DCX writers over their parameters (version,
// compression, bits and samples per pixel, page index) and every pixel
// format, a DCX page inserted into the file; what they save is read back.
#include "save_fuzz_kit.h"

namespace {

const savefuzz::TTarget kTarget{{lkftPCX, lkftDCX}, {"BITSPERSAMPLE", "SAMPLESPERPIXEL", "PCX_", "DCX_", "DPI"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
