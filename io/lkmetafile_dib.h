// The packed bitmaps metafile records carry (blits, pattern brushes,
// masks), decoded for the player as far as they can show on the target.
//
// Uncompressed rows of 1, 4, 8, 16, 24 and 32 bits, with bit-field masks
// for 16 and 32; run-coded 4 and 8 bits; JPEG and PNG files through the
// picture decoder set (io/lkmetafile.h).
#pragma once

#include <cstddef>

#include "core/hylkdefs.h"
#include "platform/metafile_draw.h"

namespace metafile {

/// What the bitmaps of one playback may cost, in decoded pixels. Each
/// decode takes its pixels from it; a decode it cannot pay for is refused
/// and marks it spent (the playback then reports failure).
struct TDibBudget {
  Int64 Left = 0;
  bool Spent = false;
  bool Take(Int64 Pixels) {
    if (Pixels > Left) return !(Spent = true);
    Left -= Pixels;
    return true;
  }
};

/// A size or rectangle of whole bitmap pixels.
struct TDibSize {
  int Width = 0, Height = 0;
  bool Empty() const { return Width <= 0 || Height <= 0; }
};
struct TDibRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool Empty() const { return Width <= 0 || Height <= 0; }
};

/// Which part of a bitmap to decode: Part (bitmap pixels, top row first;
/// cut to the bitmap) at OutW x OutH pixels, each the part's pixel nearest
/// to its centre (OutW and OutH no larger than the part's own size).
struct TDibWindow {
  TDibRect Part;
  int OutW = 0, OutH = 0;
};

/// The size a packed bitmap's header states (rows counted positive);
/// empty when the header is not understood.
TDibSize DibSize(const Byte* Info, size_t InfoLen);

/// A packed bitmap: Info holds the header and colour table, Bits the rows
/// (Bits may point into Info's block). With Alpha the fourth byte of plain
/// 32-bit rows is premultiplied alpha; otherwise it is padding. A PNG keeps
/// its own transparency either way. Window (null: the whole bitmap) names
/// the part decoded and its size; Budget (null: none) pays for it. A null
/// image when the header is not understood, the rows are not all there or
/// the budget cannot pay.
TImage ReadDib(const Byte* Info, size_t InfoLen, const Byte* Bits, size_t BitsLen, bool Alpha = false,
               const TDibWindow* Window = nullptr, TDibBudget* Budget = nullptr);

/// The bytes of a packed bitmap's header and colour table (0 when the
/// header is not understood); its rows follow them.
size_t DibInfoSize(const Byte* Info, size_t InfoLen);

/// Bitmaps of more pixels than the ordinary ones metafiles carry: only
/// these are cut or sampled down to what shows; others are decoded whole,
/// pixel for pixel.
bool LargeDib(TDibSize Size);

/// The window of a blit's source: the part of a W x H bitmap under Source
/// (bitmap pixels), sampled down to about the size it covers on the target
/// (OnTarget, pixels) when it is far larger; Mapped gets Source in the
/// window's pixels. False when nothing of Source lies on the bitmap.
bool BlitWindow(TDibSize Bitmap, const TRectF& Source, TSizeF OnTarget, TDibWindow& Window, TRectF& Mapped);

}  // namespace metafile
