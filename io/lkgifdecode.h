// GIF image data for the layers above the codecs: the decoder the I/O
// module installs, run for one image through the GIF row's DecodeImage.
#pragma once

#include "core/hylkdefs.h"
#include "platform/classes.h"

/// Decodes the image data at the stream's position (the minimum code size
/// byte to the zero-length sub-block) into Output, Width x Height index
/// bytes with interlaced rows put in place, through the process-wide
/// decoder (DefGIF_LZWDECOMPFUNC; the library's own when none is
/// installed). Returns how many pixels it filled, counted in the order they
/// arrive (rows in the file's order, the four interlace passes when
/// Interlaced): data that ends early leaves the pixels after them as they
/// were. -1 when the decoder refuses the data (the stream is then where it
/// started). A decoder other than the library's tells nothing of what it
/// filled: when it takes the data, every pixel counts as filled.
Int64 LKDecodeGIFImage(TStream& Stream, Integer Height, Integer Width, bool Interlaced, Byte* Output);
