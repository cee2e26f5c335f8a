// Fuzz target for the PostScript and PDF writers over their parameters
// (compression, paper size, texts, JPEG colour space and quality, bits and
// samples per pixel) and every pixel format.
#include "save_fuzz_kit.h"

namespace {

const savefuzz::TTarget kTarget{{lkftPS, lkftPDF},
                                {"BITSPERSAMPLE", "SAMPLESPERPIXEL", "PS_", "PDF_", "JPEG_COLORSPACE", "JPEG_QUALITY",
                                 "DPI"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
