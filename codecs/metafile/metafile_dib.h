// The packed bitmaps metafile records carry (blits, pattern brushes,
// masks), decoded for the player.
//
// Uncompressed rows of 1, 4, 8, 16, 24 and 32 bits, with bit-field masks
// for 16 and 32; run-coded 4 and 8 bits; JPEG and PNG files through the
// picture decoder set (io/lkmetafile.h).
#pragma once

#include <QImage>

#include <cstddef>
#include <vector>

#include "core/hylkdefs.h"

namespace metafile {

/// The size a packed bitmap's header states (rows counted positive);
/// empty when the header is not understood.
QSize DibSize(const Byte* Info, size_t InfoLen);

/// A packed bitmap: Info holds the header and colour table, Bits the rows
/// (Bits may point into Info's block). With Alpha the fourth byte of plain
/// 32-bit rows is premultiplied alpha; otherwise it is padding. A PNG keeps
/// its own transparency either way. A null image when the header is not
/// understood or the rows are not all there.
QImage ReadDib(const Byte* Info, size_t InfoLen, const Byte* Bits, size_t BitsLen, bool Alpha = false);

/// The library's own decoder of the JPEG and PNG files bitmap records
/// carry (metafile_picture.cpp), the one set from the start.
bool DecodeLibraryPicture(const Byte* Data, size_t Length, bool Png, Int64 MaxPixels, Integer& Width,
                          Integer& Height, std::vector<Byte>& Pixels);

/// The bytes of a packed bitmap's header and colour table (0 when the
/// header is not understood); its rows follow them.
size_t DibInfoSize(const Byte* Info, size_t InfoLen);

}  // namespace metafile
