// The decoder of the JPEG and PNG bitmaps that enhanced metafiles carry in
// their bitmap records: the library's own readers, the metafile player's
// picture decoder from the start (io/lkmetafile.h).

#include <atomic>
#include <cstring>

#include "codecs/jpeg/jpegfilt.h"
#include "codecs/png/pngfilt.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lklists.h"
#include "io/lkmetafile.h"
#include "io/lkparams.h"

// Reads the picture twice: its size first, which must be at most MaxPixels
// and pass the allocation gate, then its pixels.
bool LKDecodeMetafilePicture(const Byte* Data, size_t Length, bool Png, Int64 MaxPixels, Integer& Width,
                             Integer& Height, std::vector<Byte>& Pixels) {
  Pixels.clear();
  Width = Height = 0;
  if (!Data || Length == 0 || Length > size_t(INT32_MAX)) return false;
  TLKMemStream mem(Data, Int64(Length));
  std::atomic<bool> aborted{false};
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  TIOParamsVals params(nullptr);
  TLKBitmap bitmap;
  auto read = [&](bool ParamsOnly) {
    mem.SetPosition(0);
    if (Png) {
      if (!IsPNGStream(&mem)) return false;
      ReadPNGStream(&mem, &bitmap, params, ParamsOnly, progress);
    } else {
      ReadJPegStream(&mem, nullptr, &bitmap, params, progress, ParamsOnly, false, false,
                     false, false, false, -1);
    }
    return !aborted.load();
  };
  if (!read(true) || params.WIDTH <= 0 || params.HEIGHT <= 0 || Int64(params.WIDTH) * params.HEIGHT > MaxPixels ||
      !LKAllowPicture(params.WIDTH, params.HEIGHT, 32, progress, "metafile bitmap"))
    return false;
  if (!read(false) || bitmap.GetWidth() != params.WIDTH || bitmap.GetHeight() != params.HEIGHT) return false;
  if (bitmap.GetPixelFormat() != lk24RGB) bitmap.ConvertToPixelFormat(lk24RGB);
  const Integer w = bitmap.GetWidth(), h = bitmap.GetHeight();
  TLKBitmap* alpha = bitmap.GetHasAlphaChannel() ? bitmap.GetAlphaChannel() : nullptr;
  Pixels.resize(size_t(w) * size_t(h) * 4);
  for (Integer y = 0; y < h; ++y) {
    const Byte* rgb = static_cast<const Byte*>(bitmap.GetScanLine(y));
    Byte* out = Pixels.data() + size_t(y) * size_t(w) * 4;
    for (Integer x = 0; x < w; ++x) std::memcpy(out + 4 * x, rgb + 3 * x, 3), out[4 * x + 3] = 255;
  }
  if (alpha)
    for (Integer y = 0; y < h; ++y) {
      const Byte* a = static_cast<const Byte*>(alpha->GetScanLine(y));
      Byte* out = Pixels.data() + size_t(y) * size_t(w) * 4;
      for (Integer x = 0; x < w; ++x) out[4 * x + 3] = a[x];
    }
  Width = w;
  Height = h;
  return true;
}
