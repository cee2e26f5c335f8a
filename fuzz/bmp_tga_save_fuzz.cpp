// Fuzz target for the BMP and TGA writers over their parameters (BMP
// version, compression and transparency; TGA compression, grey, positions,
// texts, background, gamma and aspect; bits and samples per pixel) and
// every pixel format; what they save is read back.
#include "save_fuzz_kit.h"

namespace {

const savefuzz::TTarget kTarget{{lkftBMP, lkftTGA}, {"BITSPERSAMPLE", "SAMPLESPERPIXEL", "BMP_", "TGA_", "DPI"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
