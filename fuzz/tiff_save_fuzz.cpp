// Fuzz target for the TIFF writer over its parameters (compression,
// photometric, bits and samples per pixel, fill order, JPEG quality and
// colour space, texts, positions, page numbers, EXIF data) and every pixel
// format, with a second page inserted at the image index; what it saves is
// read back.
#include "save_fuzz_kit.h"

namespace {

const savefuzz::TTarget kTarget{{lkftTIFF},
                                {"BITSPERSAMPLE", "SAMPLESPERPIXEL", "TIFF_", "DPI", "EXIF_HASEXIF", "EXIF_ORIENTATION",
                                 "EXIF_XRESOLUTION", "EXIF_MAKE", "EXIF_USERCOMMENT", "EXIF_GPS", "EXIF_COLORSPACE"},
                                savefuzz::Metadata};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return savefuzz::Fuzz(kTarget, data, size); }
