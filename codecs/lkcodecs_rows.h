// The format rows the codecs define, each in its codec's folder
// (codecs/<format>/<format>_row.cpp, the placeholders in
// codecs/lkcodecs_placeholders.cpp). The built-in table
// (raw/lkformat_table.cpp) lists them in registration order.
#pragma once

#include "io/lkformatrow.h"

extern const TLKFormatRow LKRow_TIFF;
extern const TLKFormatRow LKRow_GIF;
extern const TLKFormatRow LKRow_JPEG;
extern const TLKFormatRow LKRow_PCX;
extern const TLKFormatRow LKRow_BMP;
extern const TLKFormatRow LKRow_ICO;
extern const TLKFormatRow LKRow_CUR;
extern const TLKFormatRow LKRow_PNG;
extern const TLKFormatRow LKRow_WMF;
extern const TLKFormatRow LKRow_EMF;
extern const TLKFormatRow LKRow_TGA;
extern const TLKFormatRow LKRow_PXM;
extern const TLKFormatRow LKRow_WBMP;
extern const TLKFormatRow LKRow_JP2;
extern const TLKFormatRow LKRow_J2K;
extern const TLKFormatRow LKRow_PS;
extern const TLKFormatRow LKRow_PDF;
extern const TLKFormatRow LKRow_DCX;
extern const TLKFormatRow LKRow_PSD;
extern const TLKFormatRow LKRow_AVI;
extern const TLKFormatRow LKRow_Media;
extern const TLKFormatRow LKRow_BMPRAW;
