// Fuzz target for the JPEG 2000 writers (JP2 and code stream) over their
// parameters (colour space, rate, progression, bits and samples per pixel)
// and every pixel format; what they save is read back.
#include "save_fuzz_kit.h"

namespace {

const savefuzz::TTarget kTarget{{lkftJP2, lkftJ2K}, {"BITSPERSAMPLE", "SAMPLESPERPIXEL", "J2000_", "DPI"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
