/*
 * Draws bitmaps with one colour left out, and wraps a few C library memory calls. The rectangle
 * helper sizes its destination and calls the stretched helper, which settles the key colour and
 * calls DrawTransparentStretchDC. DrawTransparentStretchDC matches the key to the source's colour
 * table and does one masked copy. RegisterShellGraphics loads the two shell cursors and hands the
 * icon clipboard format to picture objects.
 */
#include "app/RxGraph.h"

#include <cstdlib>
#include <cstring>

#include "platform/clipboard.h"
#include "platform/cursors.h"
#include "platform/icon.h"

Word CF_ICON() {
  // The static local registers the format once, on the first call; later calls return the stored
  // number.
  static const Word format = RegisterClipboardFormat("Icon Image");
  return format;
}

void DrawTransparentStretchDC(TCanvas* Dest, const TRect& DestRect, TPixelSurface* Source, const TRect& SourceRect,
                              TColor TransparentColor) {
  if (!Dest || !Source) return;
  if (TransparentColor == clNone) {
    Dest->CopyFromSurface(DestRect, Source, SourceRect);
    return;
  }
  // The mask keeps only the red, green and blue bytes of the resolved colour.
  TColor key = ColorToRGB(TransparentColor) & 0xFFFFFF;
  const std::span<const TRGBQuad> table = Source->SurfacePalette();
  // A source with a table holds entries rather than colours, so the key becomes its nearest
  // entry's colour; a key of (250,0,0) on a table holding (255,0,0) leaves out every pixel of that
  // entry.
  if (!table.empty()) {
    // The nearest entry by distance in RGB, the first of equals.
    auto dist = [&](const TRGBQuad& q) {
      const int r = q.rgbRed - GetRValue(key), g = q.rgbGreen - GetGValue(key), b = q.rgbBlue - GetBValue(key);
      return r * r + g * g + b * b;
    };
    const TRGBQuad* best = &table[0];
    for (const TRGBQuad& q : table)
      if (dist(q) < dist(*best)) best = &q;
    key = RGBQuadToColor(*best);
  }
  // The copy mode is set to source copy only for the masked copy and then put back, so the
  // caller's canvas keeps its mode.
  const TCopyMode mode = Dest->GetCopyMode();
  Dest->SetCopyMode(cmSrcCopy);
  Dest->CopyFromSurface(DestRect, Source, SourceRect, key);
  Dest->SetCopyMode(mode);
}

void DrawBitmapTransparentStretched(TCanvas* Canvas, TBitmap* Bitmap, TColor TransparentColor, TRect DestRect,
                                    TRect SourceRect) {
  if (!Canvas || !Bitmap || Bitmap->GetEmpty()) return;
  const Integer bw = Bitmap->GetWidth(), bh = Bitmap->GetHeight();
  if (DestRect.Right - DestRect.Left < 1) DestRect.Right = DestRect.Left + bw;
  if (DestRect.Bottom - DestRect.Top < 1) DestRect.Bottom = DestRect.Top + bh;
  if (SourceRect.Right - SourceRect.Left < 1 || SourceRect.Bottom - SourceRect.Top < 1) SourceRect = TRect{0, 0, bw, bh};
  TColor key = TransparentColor;
  if (Bitmap->GetPixelFormat() == pf1bit) {
    key = clWhite;
  } else if (key == clDefault) {
    key = Bitmap->GetCanvas()->GetPixel(0, bh - 1);
  } else if (key != clNone) {
    key = ColorToRGB(key);
  }
  // The bitmap's canvas stays locked while the copy reads its surface.
  Bitmap->GetCanvas()->Lock();
  DrawTransparentStretchDC(Canvas, DestRect, Bitmap, SourceRect, key);
  Bitmap->GetCanvas()->Unlock();
}

void DrawBitmapRectTransparent(TCanvas* Canvas, Integer X, Integer Y, TColor TransparentColor, TBitmap* Bitmap,
                               TRect SourceRect) {
  // The destination takes the source rectangle's size, so the copy is one to one; an empty source
  // rectangle gives a destination side below 1, which the stretched helper widens to the whole
  // bitmap.
  const TRect dest{X, Y, X + (SourceRect.Right - SourceRect.Left), Y + (SourceRect.Bottom - SourceRect.Top)};
  DrawBitmapTransparentStretched(Canvas, Bitmap, TransparentColor, dest, SourceRect);
}

void RegisterShellGraphics() {
  LoadScreenCursor(crHand, "RX_HANDCUR");
  LoadScreenCursor(crDragHand, "RX_DRAGCUR");
  TPicture::RegisterClipboardFormat<TIcon>(CF_ICON());
}

void* AllocMemo(Int64 Size) {
  if (Size <= 0) return nullptr;
  return std::calloc(static_cast<std::size_t>(Size), 1);
}

void FreeMemo(void*& Block) {
  std::free(Block);
  Block = nullptr;
}

bool CompareMem(const void* P1, const void* P2, Integer Length) {
  return Length <= 0 || std::memcmp(P1, P2, static_cast<std::size_t>(Length)) == 0;
}

void HugeMove(void* Base, Int64 Dst, Int64 Src, Int64 Size) {
  if (Size <= 0) return;
  std::memmove(OffsetPointer(Base, Dst), OffsetPointer(Base, Src), static_cast<std::size_t>(Size));
}
