// Exchange of the image buffer with class-library bitmaps, DIB rasters and
// selection masks; wrapping of a caller's bitmap or memory; rectangle and
// alpha copies between buffers; cut-out and paste-back through a mask.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkbitmap_internal.h"
#include "core/lkbitmappalette.h"
#include "core/lkdibbitmap.h"
#include "core/lkmask.h"
#include "platform/graphics.h"
#include "platform/pixelbits.h"
#include "core/lkprocutils.h"

namespace {

using lkinternal::AccessScope;
using lkinternal::ClipNegativeOrigin;

// Access modes handed to AccessScope: kRead for a buffer whose rows are only read, kWrite for one
// whose rows are only written.
const TLKDataAccess kRead{lkdRead};
const TLKDataAccess kWrite{lkdWrite};

// Copies a class-library bitmap whole (size, format, colour table, pixels).
void CopyWholeBitmap(TBitmap* source, TBitmap* dest) {
  // A bitmap given as its own destination is left as it is rather than assigned to itself.
  if (source != dest) dest->Assign(source);
}

// Bytes per pixel of a byte-run copy between two buffers of one format; 0
// for lk1g (bits) and lknull.
Integer RunBytes(TLKPixelFormat f) {
  // Whole bytes per pixel, for example 24 bits give 3 and 8 bits give 1; 1 bit gives 0, which
  // CopyRectTo reads as no byte run.
  const Integer bits = LKPixelFormatBitCount(f);
  return bits >= 8 ? bits / 8 : 0;
}

// The rectangle of a copy after clipping to both buffers: a negative
// destination origin moves the source origin, then both origins are clamped
// into their buffers and the size is cut to what fits.
struct ClippedRect {
  // Source origin, destination origin and size in pixels; all zero means nothing to copy.
  Integer sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// Works in 64 bits so that an origin plus a size near the Integer limit cannot overflow. Example
// with positive origins: source width 100, destination width 50, sourceX 90, destX 40, width 30
// gives w = min(30, 100 - 90, 50 - 40) = 10.
ClippedRect ClipRect(Integer sourceW, Integer sourceH, Integer destW, Integer destH, Integer sourceX,
                     Integer sourceY, Integer destX, Integer destY, Integer width, Integer height) {
  ClippedRect r;
  // A buffer with no pixels on either side gives the empty rectangle.
  if (sourceW <= 0 || sourceH <= 0 || destW <= 0 || destH <= 0) return r;
  Int64 sx = sourceX, sy = sourceY, dx = destX, dy = destY, w = width, h = height;
  ClipNegativeOrigin(dx, sx, w);
  ClipNegativeOrigin(dy, sy, h);
  // Each origin is forced into 0 .. size - 1 of its own buffer before the size is cut.
  dx = std::clamp<Int64>(dx, 0, destW - 1);
  dy = std::clamp<Int64>(dy, 0, destH - 1);
  sx = std::clamp<Int64>(sx, 0, sourceW - 1);
  sy = std::clamp<Int64>(sy, 0, sourceH - 1);
  // The size is cut to the pixels left from each origin, so neither buffer is overrun.
  w = std::min<Int64>({w, sourceW - sx, destW - dx});
  h = std::min<Int64>({h, sourceH - sy, destH - dy});
  // A size cut to zero or below means nothing overlaps and the empty rectangle comes back.
  if (w <= 0 || h <= 0) return r;
  r.sx = static_cast<Integer>(sx);
  r.sy = static_cast<Integer>(sy);
  r.dx = static_cast<Integer>(dx);
  r.dy = static_cast<Integer>(dy);
  r.w = static_cast<Integer>(w);
  r.h = static_cast<Integer>(h);
  return r;
}

// Walks the rows of a clipped copy from `src` to `dst` (which may be the
// same buffer: the source row is then copied aside first, and rows run
// upwards when the copy moves down).
template <class RowCopy>
void CopyRows(TLKBitmap* src, TLKBitmap* dst, const ClippedRect& r, RowCopy&& copy) {
  // One row buffer, reused for every row, that is only filled when source and destination are the
  // same.
  std::vector<Byte> temp;
  const bool same = src == dst;
  // With one buffer, copying top-down while moving rows down would overwrite source rows before
  // they are read; walking bottom-up reads each one first. The saved row only guards overlap
  // within a row.
  const bool upwards = same && r.dy > r.sy;
  for (Integer k = 0; k < r.h; ++k) {
    const Integer i = upwards ? r.h - 1 - k : k;
    const Byte* srow = static_cast<const Byte*>(src->GetScanLine(r.sy + i));
    if (same) {
      // Copying the whole source row aside lets the row copy overlap itself sideways, since the
      // copy routines get separate pointers.
      temp.assign(srow, srow + src->GetRowLen());
      srow = temp.data();
    }
    // The copy callback receives whole rows and applies the column offsets itself.
    copy(static_cast<Byte*>(dst->GetScanLine(r.dy + i)), srow);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Wrapping without copying

void TLKBitmap::EncapsulateTBitmap(TBitmap* bitmap, bool freeFirst) {
  FHeld.Enter();
  // With freeFirst the buffer is freed even when the bitmap is null; without it a null argument
  // leaves everything unchanged.
  if (freeFirst) FreeImage(true);
  if (!bitmap) return;
  // A bitmap we own that becomes the wrapped one passes to the caller.
  if (bitmap == VclBitmap) VclBitmap = nullptr;
  // Clearing VclBitmap beforehand keeps this release from reaching the bitmap that is about to be
  // wrapped.
  if (!freeFirst) FreeImage(false);
  Location = lkTBitmap;
  VclBitmap = bitmap;
  VclBitmapEncapsulated = true;
  // The format is read from the bitmap as every later access reads it (an
  // 8-bit bitmap is lk8g or lk8p by its colour table).
  Width = Height = 0;
  PixelFormat = lknull;
  UpdateFromTBitmap();
  Full = false;
}

void TLKBitmap::EncapsulateMemory(void* address, Integer width, Integer height, TLKPixelFormat format,
                                  bool freeFirst) {
  FHeld.Enter();
  if (freeFirst) FreeImage(true);
  if (!address) return;
  if (!freeFirst) FreeImage(false);
  // An invalid size, or a format with no bits, returns with the buffer already freed and empty.
  if (width <= 0 || height <= 0 || LKPixelFormatBitCount(format) == 0) return;
  Width = width;
  Height = height;
  PixelFormat = format;
  BitCount = LKPixelFormatBitCount(format);
  ChannelCount = LKPixelFormatChannelCount(format);
  // RowLen follows BitAlignment, so the caller's block must use the same row padding and hold
  // RowLen * height bytes.
  RowLen = LKBitmapRowLen(width, BitCount, BitAlignment);
  // The caller's memory holds only indexes, so an lk8p buffer gets its own 256-entry palette, all
  // black.
  if (format == lk8p) {
    Palette = new TRGB[256]();
    PaletteLen = 256;
  }
  Location = lkMemory;
  MemoryEncapsulated = true;
  // Memory and MemoryBlock both point at the caller's block.
  Memory = static_cast<Byte*>(address);
  MemoryBlock = address;
  Full = false;
}

// ---------------------------------------------------------------------------
// Class-library bitmaps

void TLKBitmap::CopyToTBitmap(TBitmap* bitmap) {
  FHeld.Enter();
  if (!bitmap) return;
  const TLKPixelFormat format = GetPixelFormat();
  // The bitmap is shrunk before the format check, so a refused format leaves it 1x1 when the
  // exception is thrown.
  bitmap->SetSize(1, 1);
  switch (format) {
    case lkCMYK:
      throw Exception("CMYK to TBitmap not supported");
    case lk48RGB:
      throw Exception("RGB48 to TBitmap not supported");
    case lkCIELab:
      throw Exception("CIELab to TBitmap not supported");
    default:
      break;
  }
  AccessScope access(this, kRead);
  // A TBitmap has no 16-bit grey or float format; both become 8-bit with a grey colour table.
  if (format == lk16g || format == lk32f) {
    bitmap->SetPixelFormat(pf8bit);
    LKSetGrayPalette(bitmap);
    bitmap->SetSize(Width, Height);
    for (Integer y = 0; y < Height; ++y) {
      const auto* src = static_cast<const Byte*>(GetScanLine(y));
      Byte* dst = bitmap->ScanLine(y);
      if (format == lk16g) {
        // Takes the second byte of each 16-bit sample, its high byte on a little-endian machine;
        // for example 0x1234 gives 0x12.
        for (Integer x = 0; x < Width; ++x) dst[x] = src[2 * x + 1];
      } else {
        for (Integer x = 0; x < Width; ++x) {
          float v;
          // Copied out with memcpy because the row bytes need not be aligned for a float.
          std::memcpy(&v, src + 4 * x, 4);
          // Only the low byte is kept: 0.5 gives 127, 1.0 gives 255, 1.5 gives 382 and then 126.
          dst[x] = static_cast<Byte>(LKTrunc64(static_cast<double>(v) * 255.0) & 0xFF);
        }
      }
    }
    bitmap->Modify();
    return;
  }
  switch (format) {
    case lk1g: {
      bitmap->SetPixelFormat(pf1bit);
      // Index 0 is black and index 1 white, matching the bit values of lk1g.
      const TRGBQuad bw[2] = {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
      bitmap->SetColorTable(0, 2, bw);
      break;
    }
    case lk8p: {
      bitmap->SetPixelFormat(pf8bit);
      std::vector<TRGBQuad> table(256);
      for (Integer i = 0; i < 256 && i < PaletteLen; ++i)
        table[static_cast<size_t>(i)] = TRGBQuad{Palette[i].b, Palette[i].g, Palette[i].r, 0};
      bitmap->SetColorTable(0, 256, table.data());
      break;
    }
    case lk8g:
      bitmap->SetPixelFormat(pf8bit);
      LKSetGrayPalette(bitmap);
      break;
    case lk24RGB:
      bitmap->SetPixelFormat(pf24bit);
      break;
    default:
      break;
  }
  bitmap->SetSize(Width, Height);
  // Copies no more than the shorter of the two row lengths, so neither row is overrun.
  const Integer len = std::min(RowLen, _PixelFormat2RowLen(Width, bitmap->GetPixelFormat()));
  // An lknull buffer copies no rows, though the bitmap keeps its new size.
  for (Integer y = 0; y < Height && len > 0 && format != lknull; ++y)
    std::memcpy(bitmap->ScanLine(y), GetScanLine(y), static_cast<size_t>(len));
  bitmap->Modify();
}

void TLKBitmap::CopyFromTBitmap(TBitmap* bitmap) {
  FHeld.Enter();
  if (!bitmap) return;
  if (Location == lkTBitmap) {
    if (!VclBitmap) {
      // A bitmap created here belongs to this object, unlike a wrapped one.
      VclBitmap = new TBitmap();
      VclBitmapEncapsulated = false;
    }
    // The alpha channel goes with the old picture when the size or format
    // changes, as Allocate lets it go in the other storages.
    const Integer oldWidth = Width, oldHeight = Height;
    const TLKPixelFormat oldFormat = PixelFormat;
    const bool pending = ReallocPending;
    CopyWholeBitmap(bitmap, VclBitmap);
    // Zeroing the size makes UpdateFromTBitmap take size and format afresh from the copied bitmap.
    Width = Height = 0;
    // A 4-bit bitmap, or a 1-bit one with colours, becomes a palette
    // picture of its colour table (the entries past it black), and so does
    // an 8-bit bitmap whatever its table holds, as in the other storages.
    const TPixelFormat pf = VclBitmap->GetPixelFormat();
    // Example: a 4-bit bitmap with 16 colours becomes 8-bit, and entries 16 to 255 (240 of them)
    // are set to black.
    if (pf == pf4bit || (pf == pf1bit && !VclBitmap->GetMonochrome())) {
      const Integer n = VclBitmap->GetColorTableCount();
      VclBitmap->SetPixelFormat(pf8bit);
      const std::vector<TRGBQuad> black(static_cast<size_t>(256 - n), TRGBQuad{0, 0, 0, 0});
      VclBitmap->SetColorTable(n, 256 - n, black.data());
    }
    // For any depth other than 8 bits, UpdateFromTBitmap chooses the format.
    PixelFormat = lknull;
    if (VclBitmap->GetPixelFormat() == pf8bit) {
      PixelFormat = lk8p;
      if (!Palette) Palette = new TRGB[256]();
      PaletteLen = 256;
      std::vector<TRGBQuad> table(256);
      // Entries the bitmap's table does not reach are left black.
      const Integer n = VclBitmap->GetColorTable(0, 256, table.data());
      for (Integer i = 0; i < 256; ++i)
        Palette[i] = i < n ? TRGB{table[size_t(i)].rgbBlue, table[size_t(i)].rgbGreen, table[size_t(i)].rgbRed} : TRGB{};
    }
    UpdateFromTBitmap();
    // The alpha channel survives only when size and format are unchanged and no reallocation was
    // pending.
    if (pending || Width != oldWidth || Height != oldHeight || PixelFormat != oldFormat) RemoveAlphaChannel();
    ReallocPending = false;
    Full = false;
    return;
  }
  // In the other storages the buffer is reallocated in a format matching the bitmap, and the
  // pixels are converted row by row.
  const TPixelFormat pf = bitmap->GetPixelFormat();
  const Integer w = bitmap->GetWidth(), h = bitmap->GetHeight();
  std::vector<TRGBQuad> table = bitmap->GetColorTable();
  // Copies at most count entries and never more than the table holds; nothing is copied while
  // there is no palette.
  auto takeTable = [&](size_t count) {
    for (size_t i = 0; i < count && i < table.size() && Palette; ++i)
      Palette[i] = TRGB{table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed};
  };
  switch (pf) {
    case pf1bit:
      // A monochrome 1-bit bitmap stays bits; a 1-bit bitmap with colours becomes indexes into its
      // two-entry table.
      Allocate(w, h, bitmap->GetMonochrome() ? lk1g : lk8p);
      if (PixelFormat == lk8p) takeTable(2);
      break;
    case pf4bit:
      Allocate(w, h, lk8p);
      takeTable(16);
      break;
    case pf8bit:
      Allocate(w, h, lk8p);
      takeTable(256);
      break;
    case pf15bit:
    case pf16bit:
    case pf24bit:
    case pf32bit:
      Allocate(w, h, lk24RGB);
      break;
    // Any other bitmap format returns with the buffer unchanged.
    default:
      return;
  }
  AccessScope access(this, kWrite);
  // Copies no more rows than both sides hold.
  const Integer rows = std::min(h, Height);
  for (Integer y = 0; y < rows; ++y) {
    const Byte* src = bitmap->ScanLine(y);
    auto* dst = static_cast<Byte*>(GetScanLine(y));
    switch (pf) {
      case pf1bit:
        if (PixelFormat == lk1g) std::memcpy(dst, src, static_cast<size_t>(std::min(RowLen, bitmap->RowBytes())));
        else
          for (Integer x = 0; x < Width; ++x) dst[x] = _GetPixelbw(src, x) != 0 ? 1 : 0;
        break;
      case pf4bit:
        // The high nibble is the left pixel; for example x = 3 reads the low nibble of src[1].
        for (Integer x = 0; x < Width; ++x) dst[x] = (x & 1) == 0 ? src[x / 2] >> 4 : src[x / 2] & 15;
        break;
      case pf8bit:
      case pf24bit:
        std::memcpy(dst, src, static_cast<size_t>(std::min(RowLen, bitmap->RowBytes())));
        break;
      case pf15bit:
        for (Integer x = 0; x < Width; ++x) {
          // Pixels are two bytes, low byte first; 15-bit packs three 5-bit fields at bits 0, 5 and
          // 10, which fill bytes 0, 1 and 2 of the pixel.
          const Word v = static_cast<Word>(src[2 * x] | (src[2 * x + 1] << 8));
          dst[3 * x] = LKSampleTo8(v, 5);
          dst[3 * x + 1] = LKSampleTo8(v >> 5, 5);
          dst[3 * x + 2] = LKSampleTo8(v >> 10, 5);
        }
        break;
      case pf16bit:
        for (Integer x = 0; x < Width; ++x) {
          const Word v = static_cast<Word>(src[2 * x] | (src[2 * x + 1] << 8));
          dst[3 * x] = LKSampleTo8(v, 5);
          // 16-bit packs 5, 6 and 5 bits, so the middle field has 6 bits and the last one starts
          // at bit 11.
          dst[3 * x + 1] = LKSampleTo8(v >> 5, 6);
          dst[3 * x + 2] = LKSampleTo8(v >> 11, 5);
        }
        break;
      case pf32bit:
        // The first three bytes of each four-byte pixel are kept and the fourth is dropped.
        for (Integer x = 0; x < Width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
        break;
      default:
        break;
    }
  }
  Full = false;
}

// ---------------------------------------------------------------------------
// DIB rasters

void TLKBitmap::CopyFromTDibBitmap(TLKDibbitmap* dib) {
  FHeld.Enter();
  if (!dib || !dib->GetBits() || dib->GetWidth() <= 0 || dib->GetHeight() <= 0) return;
  const Integer bits = dib->GetBitCount();
  // Only 1-, 8- and 24-bit rasters are taken; others leave the buffer unchanged.
  if (bits != 1 && bits != 8 && bits != 24) return;
  if (Location == lkTBitmap) {
    if (bits == 8) return;  // TBitmap storage takes 1- and 24-bit rasters only
    if (!VclBitmap) {
      VclBitmap = new TBitmap();
      VclBitmapEncapsulated = false;
    }
    VclBitmap->SetSize(1, 1);
    VclBitmap->SetPixelFormat(bits == 1 ? pf1bit : pf24bit);
    // A 1-bit raster keeps its first two colours as the bitmap's colour table.
    if (bits == 1) VclBitmap->SetColorTable(0, 2, dib->GetBitmapInfo().bmiColors);
    VclBitmap->SetSize(dib->GetWidth(), dib->GetHeight());
    Width = Height = 0;
    PixelFormat = lknull;
    UpdateFromTBitmap();
  } else {
    // An 8-bit raster becomes lk8g; no colour table is taken.
    Allocate(dib->GetWidth(), dib->GetHeight(), bits == 1 ? lk1g : bits == 8 ? lk8g : lk24RGB);
  }
  AccessScope access(this, kWrite);
  // Row length and row count are the smaller of the two sides.
  const Integer len = std::min(RowLen, dib->GetRowLen());
  const Integer rows = std::min(Height, dib->GetHeight());
  for (Integer y = 0; y < rows; ++y) std::memcpy(GetScanLine(y), dib->GetScanLine(y), static_cast<size_t>(len));
  Full = false;
}

void TLKBitmap::MergeFromTDibBitmap(TLKDibbitmap* dib, Integer x, Integer y) {
  FHeld.Enter();
  if (!dib || !dib->GetBits()) return;
  const TLKPixelFormat f = GetPixelFormat();
  // Only lk1g and lk24RGB are merged, and both sides must share the format.
  if (f != dib->GetPixelFormat() || (f != lk1g && f != lk24RGB)) return;
  // Example: a 20x10 DIB placed at x = 90 in a 100-pixel-wide image keeps its first 10 columns.
  const ClippedRect r = ClipRect(dib->GetWidth(), dib->GetHeight(), Width, Height, 0, 0, x, y, dib->GetWidth(),
                                 dib->GetHeight());
  if (r.Empty()) return;
  for (Integer i = 0; i < r.h; ++i) {
    const auto* src = static_cast<const Byte*>(dib->GetScanLine(r.sy + i));
    auto* dst = static_cast<Byte*>(GetScanLine(r.dy + i));
    // Bit rows are copied with bit offsets, since r.dx and r.sx need not fall on byte boundaries.
    if (f == lk1g) _CopyBits(dst, src, r.dx, r.sx, r.w, dib->GetRowLen());
    else std::memcpy(dst + 3 * static_cast<size_t>(r.dx), src + 3 * static_cast<size_t>(r.sx), 3 * static_cast<size_t>(r.w));
  }
  Full = false;
}

void TLKBitmap::CopyToTDibBitmap(TLKDibbitmap* dib, Integer x, Integer y, Integer width, Integer height) {
  FHeld.Enter();
  if (!dib || !dib->GetBits()) return;
  const TLKPixelFormat f = GetPixelFormat();
  if (f != dib->GetPixelFormat() || (f != lk1g && f != lk24RGB)) return;
  // The rectangle's part inside this image goes to the same place relative
  // to the DIB's origin as it had relative to (x, y).
  const Int64 x0 = std::max<Int64>(x, 0), y0 = std::max<Int64>(y, 0);
  const Int64 x1 = std::min<Int64>({static_cast<Int64>(x) + width, Width, static_cast<Int64>(x) + dib->GetWidth()});
  const Int64 y1 = std::min<Int64>({static_cast<Int64>(y) + height, Height, static_cast<Int64>(y) + dib->GetHeight()});
  if (x1 <= x0 || y1 <= y0) return;
  AccessScope access(this, kRead);
  for (Int64 sy = y0; sy < y1; ++sy) {
    const auto* src = static_cast<const Byte*>(GetScanLine(static_cast<Integer>(sy)));
    // Image row sy goes to DIB row sy - y, keeping the offset from (x, y).
    auto* dst = static_cast<Byte*>(dib->GetScanLine(static_cast<Integer>(sy - y)));
    if (f == lk1g)
      _CopyBits(dst, src, static_cast<Integer>(x0 - x), static_cast<Integer>(x0), static_cast<Integer>(x1 - x0), RowLen);
    else
      std::memcpy(dst + 3 * (x0 - x), src + 3 * x0, static_cast<size_t>(3 * (x1 - x0)));
  }
}

// ---------------------------------------------------------------------------
// Masks

void TLKBitmap::CopyToTLKMask(TLKMask* mask) {
  FHeld.Enter();
  if (!mask) return;
  const TLKPixelFormat f = GetPixelFormat();
  // Only lk1g and lk8g have a mask layout, 1 or 8 bits per pixel; other formats leave the mask
  // unchanged.
  if (f != lk1g && f != lk8g) return;
  mask->AllocateBits(Width, Height, f == lk1g ? 1 : 8);
  AccessScope access(this, kRead);
  const Integer len = std::min(RowLen, mask->GetRowLen());
  for (Integer y = 0; y < std::min(Height, mask->GetHeight()); ++y)
    std::memcpy(mask->GetScanLine(y), GetScanLine(y), static_cast<size_t>(len));
  // The mask takes over this buffer's Full flag.
  mask->SetFull(Full);
}

void TLKBitmap::CopyFromTLKMask(TLKMask* mask) {
  FHeld.Enter();
  if (!mask) {
    // A null mask fills the current buffer with 255 and keeps its size.
    Fill(255);
    return;
  }
  const Integer bpp = mask->GetBitsPerPixel();
  // Masks of other depths leave the buffer unchanged.
  if (bpp != 1 && bpp != 8) return;
  Allocate(mask->GetWidth(), mask->GetHeight(), bpp == 1 ? lk1g : lk8g);
  AccessScope access(this, kWrite);
  const Integer len = std::min(RowLen, mask->GetRowLen());
  for (Integer y = 0; y < std::min(Height, mask->GetHeight()); ++y)
    std::memcpy(GetScanLine(y), mask->GetScanLine(y), static_cast<size_t>(len));
  Full = mask->GetFull();
}

// ---------------------------------------------------------------------------
// Rectangles between buffers

void TLKBitmap::CopyRectTo(TLKBitmap* dest, Integer sourceX, Integer sourceY, Integer destX, Integer destY,
                           Integer width, Integer height) {
  FHeld.Enter();
  if (!dest) return;
  const TLKPixelFormat sf = GetPixelFormat(), df = dest->GetPixelFormat();
  // Three cases copy anything: bits to bits, bits expanded to 24-bit colour, and byte runs between
  // equal formats; every other pair returns unchanged.
  const bool bits = sf == lk1g && df == lk1g;
  const bool expand = sf == lk1g && df == lk24RGB;
  const Integer bytes = sf == df ? RunBytes(sf) : 0;
  if (!bits && !expand && bytes == 0) return;
  const ClippedRect r = ClipRect(GetWidth(), GetHeight(), dest->GetWidth(), dest->GetHeight(), sourceX, sourceY,
                                 destX, destY, width, height);
  if (r.Empty()) return;
  // The source row length is read once, for the bit copies.
  const Integer srcRowLen = RowLen;
  if (dest != this) {
    AccessScope access(this, kRead);
    CopyRows(this, dest, r, [&](Byte* d, const Byte* s) {
      if (bits) {
        _CopyBits(d, s, r.dx, r.sx, r.w, srcRowLen);
      } else if (expand) {
        // Each bit becomes three bytes of 255 or 0, white or black.
        for (Integer k = 0; k < r.w; ++k) std::memset(d + 3 * (r.dx + k), _GetPixelbw(s, r.sx + k) != 0 ? 255 : 0, 3);
      } else {
        std::memcpy(d + static_cast<size_t>(r.dx) * bytes, s + static_cast<size_t>(r.sx) * bytes,
                    static_cast<size_t>(r.w) * bytes);
      }
    });
  } else {
    // Copying within one buffer: the formats are equal, so expansion cannot arise here.
    CopyRows(this, dest, r, [&](Byte* d, const Byte* s) {
      if (bits) _CopyBits(d, s, r.dx, r.sx, r.w, srcRowLen);
      else std::memcpy(d + static_cast<size_t>(r.dx) * bytes, s + static_cast<size_t>(r.sx) * bytes,
                       static_cast<size_t>(r.w) * bytes);
    });
  }
  dest->Full = false;
}

void TLKBitmap::MergeAlphaRectTo(TLKBitmap* dest, Integer sourceX, Integer sourceY, Integer destX, Integer destY,
                                 Integer width, Integer height) {
  FHeld.Enter();
  if (!dest) return;
  TLKBitmap* sa = GetAlphaChannel();
  TLKBitmap* da = dest->GetAlphaChannel();
  // Both images need an 8-bit grey alpha channel; otherwise nothing happens.
  if (!sa || !da || sa->GetPixelFormat() != lk8g || da->GetPixelFormat() != lk8g) return;
  const ClippedRect r = ClipRect(sa->GetWidth(), sa->GetHeight(), da->GetWidth(), da->GetHeight(), sourceX, sourceY,
                                 destX, destY, width, height);
  if (r.Empty()) return;
  CopyRows(sa, da, r, [&](Byte* d, const Byte* s) {
    // Each destination sample keeps the larger of the two; for example 100 and 180 give 180.
    for (Integer k = 0; k < r.w; ++k) d[r.dx + k] = std::max(d[r.dx + k], s[r.sx + k]);
  });
}

// ---------------------------------------------------------------------------
// Cut-out and paste-back through a mask

void TLKBitmap::CopyWithMask1(TLKBitmap* dest, TLKMask* mask, TColor colour) {
  FHeld.Enter();
  if (!dest || !mask || mask->IsEmpty() || dest == this) return;
  // The cut-out is the size of the mask's bounds, both ends counted; for example X1 = 10 and X2 =
  // 19 give width 10.
  dest->Allocate(mask->GetX2() - mask->GetX1() + 1, mask->GetY2() - mask->GetY1() + 1, GetPixelFormat());
  // The cut-out's indexes need the palette they index.
  dest->CopyPaletteFrom(this);
  // The fill colour shows wherever the mask leaves the cut-out uncovered.
  dest->Fill(colour);
  mask->CopyLKBitmap(dest, this, true, false, true);
}

void TLKBitmap::CopyWithMask2(TLKBitmap* dest, TLKMask* mask) {
  FHeld.Enter();
  // A missing or empty mask, or pasting into this same image, does nothing.
  if (!dest || !mask || mask->IsEmpty() || dest == this) return;
  mask->CopyLKBitmap(dest, this, false, true, false);
  if (AlphaChannel) {
    TLKBitmap* da = dest->GetAlphaChannel();
    // A destination without an alpha channel takes the pixels only; the source alpha is not
    // copied.
    if (!da) return;
    mask->CopyLKBitmap(da, AlphaChannel, false, true, false);
    da->Full = false;
  }
}
