// Shell graphics helpers: bitmaps drawn stretched with one colour left out,
// the icon clipboard format, and the shell's own screen cursors.
#pragma once

#include "platform/ctrltypes.h"
#include "platform/graphics.h"

/// Screen cursor numbers of the shell's hand and drag cursors.
constexpr TCursor crHand = 14000;
constexpr TCursor crDragHand = 14001;

/// The clipboard format for icons, registered on first use.
Word CF_ICON();
/// The start-up step: the hand and drag cursors become screen cursors
/// crHand and crDragHand, and the icon clipboard format is registered and
/// pasted into picture objects as TIcon.
void RegisterShellGraphics();

/// The drawing step under the bitmap helpers: Source's rectangle SourceRect
/// stretched by nearest pixel into DestRect of Dest, with the pixels of
/// TransparentColor left out (the destination shows through them). On a
/// source with a colour table the colour stands for its nearest table
/// entry, so every pixel of that entry is left out. clNone copies
/// everything with the canvas's copy mode; the masked copy ignores it.
void DrawTransparentStretchDC(TCanvas* Dest, const TRect& DestRect, TPixelSurface* Source, const TRect& SourceRect,
                              TColor TransparentColor);

/// Draws Source's rectangle SourceRect of Bitmap stretched into DestRect of
/// Canvas with TransparentColor left out. A destination side below 1 takes
/// the bitmap's; a source side below 1 the whole bitmap's. clNone copies
/// everything; clDefault takes the colour of the bitmap's bottom-left pixel;
/// a monochrome bitmap always leaves out white.
void DrawBitmapTransparentStretched(TCanvas* Canvas, TBitmap* Bitmap, TColor TransparentColor, TRect DestRect,
                                    TRect SourceRect);
/// The same at (X, Y), at the source rectangle's own size.
void DrawBitmapRectTransparent(TCanvas* Canvas, Integer X, Integer Y, TColor TransparentColor, TBitmap* Bitmap,
                               TRect SourceRect);

/// A zeroed block of Size bytes from the system's allocator (null for a
/// size of 0 or less, and when memory runs out); FreeMemo gives it back and
/// clears the pointer (a null pointer is left alone).
void* AllocMemo(Int64 Size);
void FreeMemo(void*& Block);
/// Whether the first Length bytes of P1 and P2 are equal (true for a
/// length of 0 or less).
bool CompareMem(const void* P1, const void* P2, Integer Length);
/// P moved by Amount bytes.
inline void* OffsetPointer(void* P, Int64 Amount) { return static_cast<Byte*>(P) + Amount; }
/// Moves Size bytes from offset Src to offset Dst of Base (the ranges may
/// overlap); nothing for a size of 0 or less.
void HugeMove(void* Base, Int64 Dst, Int64 Src, Int64 Size);
/// Value rounded up to the next even number.
constexpr Integer MakeEven(Integer Value) { return Value + (Value & 1); }
/// The larger and the smaller of two integers.
constexpr Integer Max(Integer A, Integer B) { return A > B ? A : B; }
constexpr Integer Min(Integer A, Integer B) { return A < B ? A : B; }
