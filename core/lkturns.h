// Mirrors and exact quarter turns of a whole picture, every pixel format:
// what the processing component's Flip and rotations and the EXIF
// orientation of a loaded picture are made of.
#pragma once

#include "core/hylkdefs.h"

class TBitmap;
class TLKBitmap;

/// Direction of a mirror: fdHorizontal exchanges left and right, fdVertical
/// top and bottom.
enum TFlipDir : Byte { fdHorizontal = 0, fdVertical = 1 };

/// Mirrors Bitmap and, the same way, its alpha channel; every pixel format.
void _FlipEx(TLKBitmap* Bitmap, TFlipDir Direction);
/// Quarter turns into Dest (allocated H x W in Source's format), every pixel
/// format (palette copied). Clockwise: source (x, y) goes to (H - 1 - y, x);
/// counter-clockwise: to (y, W - 1 - x). Alpha channels are not turned.
void _Rot90oEx(TLKBitmap* Source, TLKBitmap* Dest);
void _Rot90Ex(TLKBitmap* Source, TLKBitmap* Dest);
/// The 1-byte-per-pixel names of the same turns (kept for their callers).
void _Rot90oEx8(TLKBitmap* Source, TLKBitmap* Dest);
void _Rot90Ex8(TLKBitmap* Source, TLKBitmap* Dest);
/// Quarter turns of a pf24bit class-library bitmap into Dest, which becomes
/// pf24bit of H x W; other source formats leave Dest unchanged.
void _Rot90o(TBitmap* Source, TBitmap* Dest);
void _Rot90(TBitmap* Source, TBitmap* Dest);
