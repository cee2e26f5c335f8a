// A JPEG file in memory for fixtures that need one inside another file.
#pragma once

#include <atomic>
#include <cstring>
#include <vector>

#include "codecs/jpeg/jpegfilt.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"

namespace jpegkit {

// A JPEG of W x H pixels of one colour (flat, so lossy coding keeps it
// exactly enough), at quality 95.
inline std::vector<uint8_t> FlatJpeg(Integer W, Integer H, TRGB Colour) {
  TLKBitmap b(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) b.SetPixels_lk24RGB(x, y, Colour);
  TIOParamsVals p(nullptr);
  p.JPEG_QUALITY = 95;
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TMemoryStream m;
  WriteJPegStream(&m, &b, p, pr);
  std::vector<uint8_t> out(static_cast<size_t>(m.GetSize()));
  std::memcpy(out.data(), m.GetMemory(), out.size());
  return out;
}

}  // namespace jpegkit
