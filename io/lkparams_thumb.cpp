// The EXIF thumbnail of a parameter record, made from its owner's picture.
#include <algorithm>
#include <limits>

#include "core/lkbitmap.h"
#include "core/lkfilterresample.h"
#include "io/lkparams.h"

void TIOParamsVals::UpdateEXIFThumbnail() {
  TLKBitmap* source = OwnerIO ? OwnerIO->GetParamsBitmap() : nullptr;
  if (!source || source->IsEmpty()) return;
  TLKBitmap* thumb = GetEXIF_ThumbnailImage();
  if (!thumb || thumb == source) return;
  // 160 pixels wide, the height following the picture's aspect ratio (at
  // least 1 pixel), in the picture's format and palette.
  constexpr Integer kWidth = 160;
  const Int64 height = Int64{kWidth} * source->GetHeight() / source->GetWidth();
  thumb->Allocate(kWidth, static_cast<Integer>(std::clamp<Int64>(height, 1, std::numeric_limits<Integer>::max())),
                  source->GetPixelFormat());
  for (Integer i = 0; i < source->GetPaletteLen() && i < thumb->GetPaletteLen(); ++i)
    thumb->SetPalette(i, source->GetPalette(i));
  if (!source->GetHasAlphaChannel()) thumb->RemoveAlphaChannel();
  _LKResampleLKBitmap(source, thumb, rfTriangle);
}
