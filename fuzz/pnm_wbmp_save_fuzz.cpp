// Fuzz target for the PNM and WBMP writers over their parameters (bits and
// samples per pixel, comment lines) and every pixel format; what they save
// is read back.
#include "save_fuzz_kit.h"

namespace {

void Comments(TIOParamsVals& P, savefuzz::TInput& In) {
  const uint8_t n = In.Byte8() % 3;
  for (uint8_t i = 0; i < n; ++i) P.PXM_CommentLines.Add(In.Text(80));
}

const savefuzz::TTarget kTarget{{lkftPXM, lkftWBMP}, {"BITSPERSAMPLE", "SAMPLESPERPIXEL", "DPI"}, Comments};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
