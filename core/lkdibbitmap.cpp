/*
 * Holds bottom-up 1- and 24-bit pixel blocks (TLKDibbitmap, with a canvas over its rows, and
 * TLKWorkBitmap, a plain work raster) and draws uncompressed device-independent pixel blocks onto
 * a canvas. Drawing wraps the header and bits in a DibSurface, which presents them top-origin, and
 * hands that to SourceCopy. When DrawDib shrinks a block, it first averages the pixels into a
 * HalftoneSurface. The DrawDib handle calls keep a session object that holds no state.
 * LKBitmapMapXCopy moves rows between a caller buffer and a class-library bitmap in either
 * direction, reversing row order.
 */
#include "core/lkdibbitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/lkbitmap_internal.h"
#include "core/lkfilebuffer.h"
#include "core/lkprocutils.h"

namespace {

// Largest pixel block a raster asks for.
constexpr Int64 kMaxRasterBytes = Int64{1} << 40;

// An uncompressed device-independent pixel block (header, optional colour
// table right after it, rows bottom-up for a positive height) seen as a
// pixel surface the canvas can copy from.
class DibSurface : public TPixelSurface {
 public:
  DibSurface(const TBitmapInfoHeader* header, const void* bits) {
    // Every early return leaves valid_ false; only uncompressed blocks (biCompression 0) with a
    // header at least as large as the struct are accepted.
    if (!header || !bits || header->biSize < sizeof(TBitmapInfoHeader) || header->biCompression != 0) return;
    const Integer bpp = header->biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return;
    // A negative height marks top-down rows; INT32_MIN is refused because std::abs of it
    // overflows.
    if (header->biWidth <= 0 || header->biHeight == 0 || header->biHeight == INT32_MIN) return;
    width_ = header->biWidth;
    height_ = std::abs(header->biHeight);
    bottomUp_ = header->biHeight > 0;
    // Reported as 15 bits so that DibPixelBgr decodes 5-5-5.
    bpp_ = bpp == 16 ? 15 : bpp;  // uncompressed 16-bit blocks are 5-5-5
    // Rows of a device-independent block are padded to a 32-bit boundary.
    stride_ = LKBitmapRowLen(width_, bpp, 32);
    bits_ = static_cast<Byte*>(const_cast<void*>(bits));
    if (bpp <= 8) {
      const DWORD maxEntries = DWORD{1} << bpp;
      // A biClrUsed of 0 means the full table; larger counts are capped at what bpp can index.
      // E.g. bpp 4: 0 gives 16 entries, 20 gives 16.
      const DWORD n = header->biClrUsed == 0 ? maxEntries : std::min(header->biClrUsed, maxEntries);
      // The table starts biSize bytes after the header, not sizeof bytes, so longer header
      // versions place it correctly.
      const auto* table = reinterpret_cast<const TRGBQuad*>(reinterpret_cast<const Byte*>(header) + header->biSize);
      palette_ = std::span<const TRGBQuad>(table, n);
    }
    valid_ = true;
  }
  bool Valid() const { return valid_; }
  Integer SurfaceWidth() const override { return width_; }
  Integer SurfaceHeight() const override { return height_; }
  Integer SurfaceBitsPerPixel() const override { return bpp_; }
  Byte* SurfaceRow(Integer y) override {
    // Maps a top-origin row to its stored row; e.g. height 10, bottom-up: y 0 is stored row 9.
    const Integer stored = bottomUp_ ? height_ - y - 1 : y;
    return bits_ + static_cast<std::ptrdiff_t>(stride_) * stored;
  }
  std::span<const TRGBQuad> SurfacePalette() const override { return palette_; }

 private:
  bool valid_ = false;
  bool bottomUp_ = true;
  Integer width_ = 0, height_ = 0, bpp_ = 0, stride_ = 0;
  Byte* bits_ = nullptr;
  std::span<const TRGBQuad> palette_;
};

// Copies a surface's rectangle onto the canvas with plain copy, keeping the
// canvas's own copy mode.
void SourceCopy(TCanvas* dc, const TRect& dest, TPixelSurface* surface, const TRect& source) {
  const TCopyMode saved = dc->GetCopyMode();
  dc->SetCopyMode(cmSrcCopy);
  // The saved copy mode is put back both on return and when the copy throws.
  try {
    dc->CopyFromSurface(dest, surface, source);
  } catch (...) {
    dc->SetCopyMode(saved);
    throw;
  }
  dc->SetCopyMode(saved);
}

// Copies the top-origin source rectangle of a pixel block onto the canvas
// with plain copy; false when the block or the arguments cannot be drawn.
bool StretchBlock(TCanvas* dc, Integer dx, Integer dy, Integer dw, Integer dh, const TBitmapInfoHeader* header,
                  const void* bits, Integer sx, Integer sy, Integer sw, Integer sh) {
  // The source rectangle is in the surface's top-origin coordinates.
  if (!dc) return false;
  DibSurface surface(header, bits);
  if (!surface.Valid()) return false;
  SourceCopy(dc, Rect(dx, dy, dx + dw, dy + dh), &surface, Rect(sx, sy, sx + sw, sy + sh));
  return true;
}

// Blue, green and red of pixel x in a row of an uncompressed block surface;
// indexes past the colour table give black.
void DibPixelBgr(const TPixelSurface& s, const Byte* row, Integer x, unsigned bgr[3]) {
  const Integer bpp = s.SurfaceBitsPerPixel();
  if (bpp <= 8) {
    Integer index;
    // 1-bit rows hold the leftmost pixel in the most significant bit and 4-bit rows in the high
    // nibble; e.g. 1-bit x 3 reads byte 0 shifted right by 4.
    if (bpp == 1) index = (row[x >> 3] >> (7 - (x & 7))) & 1;
    else if (bpp == 4) index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    else index = row[x];
    const std::span<const TRGBQuad> table = s.SurfacePalette();
    if (index < static_cast<Integer>(table.size())) {
      bgr[0] = table[index].rgbBlue, bgr[1] = table[index].rgbGreen, bgr[2] = table[index].rgbRed;
    } else {
      bgr[0] = bgr[1] = bgr[2] = 0;
    }
  } else if (bpp == 15) {
    // Little-endian 5-5-5 with blue in the low five bits; *255/31 maps 31 to 255 and 16 to 131.
    const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
    bgr[0] = (v & 31) * 255 / 31, bgr[1] = ((v >> 5) & 31) * 255 / 31, bgr[2] = ((v >> 10) & 31) * 255 / 31;
  } else {
    // 24- and 32-bit pixels store blue, green, red first; a 32-bit pixel's fourth byte is skipped.
    const Byte* p = row + static_cast<std::ptrdiff_t>(x) * (bpp / 8);
    bgr[0] = p[0], bgr[1] = p[1], bgr[2] = p[2];
  }
}

// A 24-bit picture of the destination's size whose pixels are the averages
// of the source pixels each one covers: the halftone stretch of a block
// drawn smaller than it is. Source pixels outside the block read as black.
class HalftoneSurface : public TPixelSurface {
 public:
  HalftoneSurface(TPixelSurface& src, Integer dw, Integer dh, Integer sx, Integer sy, Integer sw, Integer sh)
      : w_(dw), h_(dh), pixels_(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 3) {
    const Integer srcW = src.SurfaceWidth(), srcH = src.SurfaceHeight();
    // Source span [first, last) of destination position i of n over a run of m.
    auto span = [](Integer i, Integer n, Integer start, Integer m, Int64& first, Int64& last) {
      // first is floor(i * m / n), last is ceil((i + 1) * m / n), and each span holds at least one
      // pixel. E.g. n 2, m 5, start 0: i 0 gives [0, 3) and i 1 gives [2, 5), so the middle pixel
      // counts for both.
      first = start + static_cast<Int64>(i) * m / n;
      last = start + (static_cast<Int64>(i + 1) * m + n - 1) / n;
      if (last <= first) last = first + 1;
    };
    std::vector<Int64> xFirst(static_cast<size_t>(dw)), xLast(static_cast<size_t>(dw));
    for (Integer i = 0; i < dw; ++i) span(i, dw, sx, sw, xFirst[i], xLast[i]);
    std::vector<unsigned long long> sums(static_cast<size_t>(dw) * 3);
    for (Integer j = 0; j < dh; ++j) {
      Int64 y0, y1;
      span(j, dh, sy, sh, y0, y1);
      std::fill(sums.begin(), sums.end(), 0ULL);
      // The sums take only source pixels inside the block, while n below counts the whole span, so
      // pixels outside it weigh in as black.
      for (Int64 y = std::max<Int64>(y0, 0); y < std::min<Int64>(y1, srcH); ++y) {
        const Byte* row = src.SurfaceRow(static_cast<Integer>(y));
        for (Integer i = 0; i < dw; ++i)
          for (Int64 x = std::max<Int64>(xFirst[i], 0); x < std::min<Int64>(xLast[i], srcW); ++x) {
            unsigned bgr[3];
            DibPixelBgr(src, row, static_cast<Integer>(x), bgr);
            for (Integer c = 0; c < 3; ++c) sums[static_cast<size_t>(i) * 3 + c] += bgr[c];
          }
      }
      Byte* out = SurfaceRow(j);
      for (Integer i = 0; i < dw; ++i) {
        // n is at least 1 because each span is; adding n / 2 rounds the average to nearest.
        const unsigned long long n =
            static_cast<unsigned long long>(xLast[i] - xFirst[i]) * static_cast<unsigned long long>(y1 - y0);
        for (Integer c = 0; c < 3; ++c)
          out[static_cast<size_t>(i) * 3 + c] = static_cast<Byte>((sums[static_cast<size_t>(i) * 3 + c] + n / 2) / n);
      }
    }
  }
  Integer SurfaceWidth() const override { return w_; }
  Integer SurfaceHeight() const override { return h_; }
  Integer SurfaceBitsPerPixel() const override { return 24; }
  Byte* SurfaceRow(Integer y) override { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(w_) * 3; }
  std::span<const TRGBQuad> SurfacePalette() const override { return {}; }

 private:
  Integer w_, h_;
  std::vector<Byte> pixels_;
};

// Largest destination the halftone stretch averages into; bigger ones are
// drawn by nearest pixel.
constexpr Int64 kMaxHalftonePixels = Int64{1} << 24;

// Session object behind an HDRAWDIB; drawing keeps no state between calls.
struct DrawDibSession {};

}  // namespace

// ---------------------------------------------------------------------------
// TLKDibbitmap

TLKDibbitmap::TLKDibbitmap() = default;

TLKDibbitmap::~TLKDibbitmap() { FreeBits(); }

void TLKDibbitmap::AllocateBits(Integer width, Integer height, Integer bitCount) {
  // Bad arguments return before FreeBits, so the current block stays; only 1 and 24 bits are
  // accepted.
  if (width <= 0 || height <= 0 || (bitCount != 1 && bitCount != 24)) return;
  FreeBits();
  const Integer rowLen = LKBitmapRowLen(width, bitCount, 32);
  const Int64 size = static_cast<Int64>(rowLen) * height;
  // Oversized requests and failed allocations both surface as EOutOfMemory; the () in new
  // Byte[...]() zero-fills the rows.
  if (size > kMaxRasterBytes) throw EOutOfMemory("Out of memory");
  try {
    DIBSection.reset(new Byte[static_cast<size_t>(size)]());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
  Width = width;
  Height = height;
  BitCount = bitCount;
  RowLen = rowLen;
  Bits = DIBSection.get();
  // The header is kept in step with the block; a positive biHeight marks the bottom-up order
  // GetScanLine assumes. biSizeImage is capped at the 32-bit maximum.
  BitmapInfo.bmiHeader.biBitCount = static_cast<Word>(bitCount);
  BitmapInfo.bmiHeader.biWidth = width;
  BitmapInfo.bmiHeader.biHeight = height;
  BitmapInfo.bmiHeader.biSizeImage = static_cast<DWORD>(std::min<Int64>(size, 0xFFFFFFFFLL));
  // The canvas is made last, once Bits and the sizes describe the new block.
  DC = std::make_unique<TCanvas>(this);
}

void TLKDibbitmap::FreeBits() {
  // The canvas is released before the rows it was made over.
  DC.reset();
  DIBSection.reset();
  Bits = nullptr;
  Width = Height = BitCount = RowLen = 0;
}

// Row 0 is the top row, stored last; row must lie in 0..Height-1, since nothing checks it.
void* TLKDibbitmap::GetScanLine(Integer row) { return Bits + static_cast<std::ptrdiff_t>(RowLen) * (Height - row - 1); }

Byte* TLKDibbitmap::SurfaceRow(Integer y) { return static_cast<Byte*>(GetScanLine(y)); }

std::span<const TRGBQuad> TLKDibbitmap::SurfacePalette() const {
  // Only the 1-bit block has a table: the two entries of BitmapInfo.bmiColors.
  if (BitCount == 1) return std::span<const TRGBQuad>(BitmapInfo.bmiColors, 2);
  return {};
}

TLKPixelFormat TLKDibbitmap::GetPixelFormat() {
  if (BitCount == 1) return lk1g;
  if (BitCount == 24) return lk24RGB;
  return lknull;
}

void TLKDibbitmap::Allocate(Integer width, Integer height, TLKPixelFormat format) {
  if (format == lk1g) AllocateBits(width, height, 1);
  else if (format == lk24RGB) AllocateBits(width, height, 24);
}

void TLKDibbitmap::Assign(TObject* source) {
  auto* src = dynamic_cast<TLKDibbitmap*>(source);
  // Only another TLKDibbitmap is copied. An empty source makes AllocateBits return early, and the
  // row and height test then skips the copy.
  if (!src || src == this) return;
  AllocateBits(src->Width, src->Height, src->BitCount);
  if (Bits && src->Bits && RowLen == src->RowLen && Height == src->Height)
    std::memcpy(Bits, src->Bits, static_cast<size_t>(RowLen) * static_cast<size_t>(Height));
}

void TLKDibbitmap::CopyToTBitmap(TBitmap* bitmap) {
  if (!bitmap) return;
  bitmap->SetSize(1, 1);
  if (BitCount == 1) {
    bitmap->SetPixelFormat(pf1bit);
    bitmap->SetColorTable(0, 2, BitmapInfo.bmiColors);
  } else if (BitCount == 24) {
    bitmap->SetPixelFormat(pf24bit);
  }
  bitmap->SetSize(Width, Height);
  // Copies the shorter of the two row lengths, so neither row is overrun.
  const Integer len = std::min(RowLen, bitmap->RowBytes());
  for (Integer y = 0; y < Height && len > 0; ++y)
    std::memcpy(bitmap->ScanLine(y), GetScanLine(y), static_cast<size_t>(len));
  bitmap->Modify();
}

// ---------------------------------------------------------------------------
// TLKWorkBitmap

TLKWorkBitmap::TLKWorkBitmap(Integer width, Integer height, Integer bitsPerPixel) {
  if (width > 0 && height > 0) AllocateBits(width, height, bitsPerPixel);
}

TLKWorkBitmap::~TLKWorkBitmap() { FreeBits(); }

void TLKWorkBitmap::AllocateBits(Integer width, Integer height, Integer bitsPerPixel) {
  // The same size and depth keep the present data as it is, without clearing it.
  if (Data && width == Width && height == Height && bitsPerPixel == BitsPerPixel) return;
  FreeBits();
  // A non-positive size or depth leaves the raster freed and empty.
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return;
  const Integer rowLen = LKBitmapRowLen(width, bitsPerPixel, 32);
  const Int64 size = static_cast<Int64>(rowLen) * height;
  if (size > kMaxRasterBytes) throw EOutOfMemory("Out of memory");
  Data = static_cast<Byte*>(LKAutoAlloc(static_cast<size_t>(size)));
  Width = width;
  Height = height;
  BitsPerPixel = bitsPerPixel;
  RowLen = rowLen;
}

void TLKWorkBitmap::FreeBits() {
  if (Data) {
    void* p = Data;
    LKAutoFree(p);
  }
  Data = nullptr;
  Width = Height = BitsPerPixel = RowLen = 0;
}

// Takes the row first, then the column.
void TLKWorkBitmap::SetBit(Integer y, Integer x, bool value) { _SetPixelbw(GetScanline(y), x, value ? 1 : 0); }

// ---------------------------------------------------------------------------
// Drawing pixel blocks

HDRAWDIB LKDrawDibOpen() { return new DrawDibSession(); }

bool LKDrawDibClose(HDRAWDIB handle) {
  // A null handle reports failure and frees nothing.
  if (!handle) return false;
  delete static_cast<DrawDibSession*>(handle);
  return true;
}

// Does nothing and returns 0.
Integer LKDrawDibRealize(HDRAWDIB, TCanvas*, bool) { return 0; }

bool LKDrawDibDraw(HDRAWDIB handle, TCanvas* dc, Integer destX, Integer destY, Integer destWidth,
                   Integer destHeight, const TBitmapInfoHeader* header, const void* bits, Integer sourceX,
                   Integer sourceY, Integer sourceWidth, Integer sourceHeight, DWORD /*flags*/) {
  if (!handle || !header) return false;
  // -1 asks for the whole block (absolute height for a top-down block); a destination size of -1
  // takes the source size. Flags are ignored.
  if (sourceWidth == -1) sourceWidth = header->biWidth;
  if (sourceHeight == -1) sourceHeight = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (destWidth == -1) destWidth = sourceWidth;
  if (destHeight == -1) destHeight = sourceHeight;
  return StretchBlock(dc, destX, destY, destWidth, destHeight, header, bits, sourceX, sourceY, sourceWidth,
                      sourceHeight);
}

bool DrawDibDrawEmu(HDRAWDIB handle, TCanvas* dc, Integer destX, Integer destY, Integer destWidth,
                    Integer destHeight, const TBitmapInfoHeader* header, const void* bits, Integer sourceX,
                    Integer sourceY, Integer sourceWidth, Integer sourceHeight, DWORD flags) {
  if (!header) return false;
  bool opened = false;
  // Only a 24-bit block without a handle gets a temporary session, closed again after the draw.
  // Other blocks without a handle call StretchBlock directly, which skips the -1 defaults of
  // LKDrawDibDraw.
  if (header->biBitCount == 24 && !handle) {
    handle = LKDrawDibOpen();
    opened = true;
  }
  bool result;
  if (handle) {
    result = LKDrawDibDraw(handle, dc, destX, destY, destWidth, destHeight, header, bits, sourceX, sourceY,
                           sourceWidth, sourceHeight, flags);
  } else {
    // The plain stretching blit (nearest pixel), not the halftone one of DrawDib.
    result = StretchBlock(dc, destX, destY, destWidth, destHeight, header, bits, sourceX, sourceY, sourceWidth,
                          sourceHeight);
  }
  if (opened) LKDrawDibClose(handle);
  return result;
}

Integer DrawDib(TCanvas* dc, Integer destX, Integer destY, Integer destWidth, Integer destHeight,
                const TBitmapInfoHeader* header, const void* bits, Integer sourceX, Integer sourceY,
                Integer sourceWidth, Integer sourceHeight) {
  if (!header) return 0;
  const Int64 h = header->biHeight < 0 ? -static_cast<Int64>(header->biHeight) : header->biHeight;
  // sourceY counts from the bottom row; top converts it to the top origin. E.g. height 100,
  // sourceY 10, sourceHeight 20 gives top 70. A top outside the 32-bit range draws nothing.
  const Int64 top = h - sourceY - sourceHeight;
  if (top < INT32_MIN || top > INT32_MAX) return 0;
  // Halftone stretch: a block drawn smaller (without mirroring) shows the
  // average of the pixels each destination pixel covers; otherwise the
  // nearest pixel.
  const bool shrinks = destWidth > 0 && destHeight > 0 && sourceWidth > 0 && sourceHeight > 0 &&
                       (destWidth < sourceWidth || destHeight < sourceHeight) &&
                       static_cast<Int64>(destWidth) * destHeight <= kMaxHalftonePixels;
  // Averaging needs a canvas; without one the plain path below reports failure.
  if (shrinks && dc) {
    DibSurface surface(header, bits);
    if (!surface.Valid()) return 0;
    HalftoneSurface averaged(surface, destWidth, destHeight, sourceX, static_cast<Integer>(top), sourceWidth,
                             sourceHeight);
    SourceCopy(dc, Rect(destX, destY, destX + destWidth, destY + destHeight), &averaged,
               Rect(0, 0, destWidth, destHeight));
  } else if (!StretchBlock(dc, destX, destY, destWidth, destHeight, header, bits, sourceX,
                           static_cast<Integer>(top), sourceWidth, sourceHeight)) {
    return 0;
  }
  // Returns the number of rows drawn: sourceHeight without its sign.
  return sourceHeight < 0 ? -sourceHeight : sourceHeight;
}

void LKBitmapMapXCopy(void* buffer, Integer bufferRowStride, Integer bufferBitsPerPixel, TBitmap* bitmap,
                      Integer bufferX, Integer bufferY, Integer bitmapX, Integer bitmapY, Integer width,
                      Integer rowCount, Integer direction) {
  // Direction 0 writes buffer rows into the bitmap; direction 1 reads bitmap rows into the buffer.
  // Any other value, a non-positive size or an unhandled pixel format does nothing.
  if (!buffer || !bitmap || rowCount <= 0 || width <= 0 || bufferRowStride <= 0) return;
  if (direction != 0 && direction != 1) return;
  const TPixelFormat pf = bitmap->GetPixelFormat();
  Integer bitmapBits;
  if (pf == pf1bit) bitmapBits = 1;
  else if (pf == pf8bit) bitmapBits = 8;
  else if (pf == pf24bit) bitmapBits = 24;
  else return;
  // Only a 1-bit bitmap read into a 24-bit buffer is expanded, each bit becoming three bytes of
  // 255 or 0. Otherwise the buffer is taken to have the bitmap's depth, whatever
  // bufferBitsPerPixel says.
  const bool greyExpand = pf == pf1bit && direction == 1 && bufferBitsPerPixel == 24;
  const Integer bufferBits = greyExpand ? 24 : bitmapBits;

  // Keep the run inside the bitmap's columns and the block's row stride.
  Int64 bx = bufferX, tx = bitmapX, w = width;
  lkinternal::ClipNegativeOrigin(tx, bx, w);
  lkinternal::ClipNegativeOrigin(bx, tx, w);
  // The run is cut at the bitmap's last column and at the last whole pixel of the buffer's stride.
  // E.g. a 12-byte stride at 24 bits holds 4 pixels, so bx 1 limits w to 3.
  w = std::min<Int64>(w, static_cast<Int64>(bitmap->GetWidth()) - tx);
  w = std::min<Int64>(w, static_cast<Int64>(bufferRowStride) * 8 / bufferBits - bx);
  if (w <= 0) return;
  const Integer bmpRowLen = _PixelFormat2RowLen(bitmap->GetWidth(), pf);
  const Integer bitmapHeight = bitmap->GetHeight();
  auto* base = static_cast<Byte*>(buffer);
  for (Integer i = 0; i < rowCount; ++i) {
    // Rows pair in reverse: buffer row bufferY + i goes with bitmap row bitmapY + rowCount - 1 -
    // i; e.g. rowCount 3: i 0 pairs with bitmapY + 2. Bitmap rows outside the bitmap and negative
    // buffer rows are skipped.
    const Int64 bmpRow = static_cast<Int64>(bitmapY) + rowCount - 1 - i;
    const Int64 bufRow = static_cast<Int64>(bufferY) + i;
    if (bmpRow < 0 || bmpRow >= bitmapHeight || bufRow < 0) continue;
    Byte* brow = base + bufRow * bufferRowStride;
    Byte* trow = bitmap->ScanLine(static_cast<Integer>(bmpRow));
    if (direction == 0) {
      if (pf == pf1bit)
        _CopyBits(trow, brow, static_cast<Integer>(tx), static_cast<Integer>(bx), static_cast<Integer>(w),
                  bufferRowStride);
      else
        std::memcpy(trow + tx * (bitmapBits / 8), brow + bx * (bitmapBits / 8), static_cast<size_t>(w * (bitmapBits / 8)));
    } else {
      if (greyExpand) {
        for (Int64 k = 0; k < w; ++k) {
          const Byte v = _GetPixelbw(trow, static_cast<Integer>(tx + k)) != 0 ? 255 : 0;
          std::memset(brow + (bx + k) * 3, v, 3);
        }
      } else if (pf == pf1bit) {
        _CopyBits(brow, trow, static_cast<Integer>(bx), static_cast<Integer>(tx), static_cast<Integer>(w), bmpRowLen);
      } else {
        std::memcpy(brow + bx * (bitmapBits / 8), trow + tx * (bitmapBits / 8), static_cast<size_t>(w * (bitmapBits / 8)));
      }
    }
  }
  // Only writes into the bitmap mark it modified.
  if (direction == 0) bitmap->Modify();
}
