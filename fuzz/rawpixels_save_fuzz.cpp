// Fuzz target for the writer of headerless raw pixels over its parameters
// (channel order, planes, row alignment, header size) and every pixel
// format; what it saves is read back into a picture of the same size.
#include "save_fuzz_kit.h"

namespace {

void Layout(TIOParamsVals& P, savefuzz::TInput& In) {
  P.BMPRAW_ChannelOrder = TIOBMPRAWChannelOrder(In.Byte8() & 1);
  P.BMPRAW_Planes = TIOBMPRAWPlanes(In.Byte8() & 1);
  P.BMPRAW_RowAlignBits = In.Number();
  P.BMPRAW_SkipBytes = In.Number();
}

const savefuzz::TTarget kTarget{{lkftBMPRAW}, {"BITSPERSAMPLE", "SAMPLESPERPIXEL"}, Layout, true};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
