// Fuzz target for the GIF writer over its parameters (version, delay,
// transparency, interlace, background, comments, disposal, position and
// screen) and every pixel format, with a second frame inserted; what it
// saves is read back.
#include "save_fuzz_kit.h"

namespace {

void Frame(TIOParamsVals& P, savefuzz::TInput& In) {
  const uint8_t n = In.Byte8() % 3;
  for (uint8_t i = 0; i < n; ++i) P.GIF_CommentLines.Add(In.Text(300));
  P.GIF_Disposal = TLKGIFAction(In.Byte8() % 4);
}

// The frame's position and the screen size are set too: a frame placed
// past the screen must still read back, one outside 16 bits be refused.
const savefuzz::TTarget kTarget{{lkftGIF},
                                {"BITSPERSAMPLE", "SAMPLESPERPIXEL", "GIF_VERSION", "GIF_IMAGEINDEX", "GIF_DELAYTIME",
                                 "GIF_TRANSP", "GIF_INTERLACED", "GIF_BACKGROUND", "GIF_RATIO", "GIF_XPOS", "GIF_YPOS",
                                 "GIF_WINWIDTH", "GIF_WINHEIGHT"},
                                Frame};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
