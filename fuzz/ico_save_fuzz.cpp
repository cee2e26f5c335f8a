// Fuzz target for the icon writer over its parameters (the page sizes and
// bit counts, background, bits and samples per pixel) and every pixel
// format; what it saves is read back.
#include "save_fuzz_kit.h"

namespace {

void Pages(TIOParamsVals& P, savefuzz::TInput& In) {
  const uint8_t n = In.Byte8() % 17;
  for (uint8_t i = 0; i < 16; ++i) {
    const bool used = i < n;
    P.ICO_PageSizes[i] = used ? TSize{In.Number(), In.Number()} : TSize{0, 0};
    P.ICO_PageBitCounts[i] = used ? In.Number() : 0;
  }
}

const savefuzz::TTarget kTarget{{lkftICO}, {"BITSPERSAMPLE", "SAMPLESPERPIXEL", "ICO_", "DPI"}, Pages};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
