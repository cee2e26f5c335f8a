// Flip and canvas resize of the processing component (the mirrors and
// quarter turns themselves are in core/lkturns.h).
#include <string>

#include "core/lkbitmap.h"
#include "core/lkturns.h"
#include "processing/lkfilterkit.h"
#include "processing/lumerakproc.h"

void TLumerakProc::Flip(TFlipDir Direction) {
  RunWholeImage({}, "Flip", [&](TLKBitmap* b) { _FlipEx(b, Direction); });
}

void TLumerakProc::ImageResize(Integer NewWidth, Integer NewHeight, TLKHAlign HAlign, TLKVAlign VAlign) {
  // A canvas of no or negative size holds nothing: refused before any undo.
  if (NewWidth <= 0 || NewHeight <= 0 || !MakeConsistentBitmap({})) return;
  // So is one past the allocation limit: the old picture stays as it is.
  // (The alpha channel is resized too.)
  const Integer bits = FBitmap->GetBitCount() + (FBitmap->GetHasAlphaChannel() ? 8 : 0);
  if (!lkfilter::GateAllows(NewWidth, NewHeight, bits, "Resized canvas")) return;
  if (FAutoUndo)
    SaveUndoCaptioned("ImageResize " + std::to_string(NewWidth) + "," + std::to_string(NewHeight), lkuImage);
  if (FBitmap->GetWidth() < 2 && FBitmap->GetHeight() < 2) Clear();
  FBitmap->Resize(NewWidth, NewHeight, GetReBackground(), 255, HAlign, VAlign);
  Update();
  DoFinishWork();
}
