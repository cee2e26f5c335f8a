// Fuzz target for the PNG writer over its parameters (bits and samples per
// pixel, interlace, filter, compression, background, texts) and every pixel
// format, the alpha channel going as a mask; what it saves is read back.
#include "save_fuzz_kit.h"

namespace {

void Texts(TIOParamsVals& P, savefuzz::TInput& In) {
  const uint8_t n = In.Byte8() % 4;
  for (uint8_t i = 0; i < n; ++i) {
    P.PNG_TextKeywords.Add(In.Text(90));
    if (In.Byte8() & 1) P.PNG_TextStrings.Add(In.Text(40));
  }
}

const savefuzz::TTarget kTarget{{lkftPNG}, {"BITSPERSAMPLE", "SAMPLESPERPIXEL", "PNG_", "DPI"}, Texts};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
