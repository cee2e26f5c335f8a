// Packed DIB reader and writer, YUV frame converters, class-library bitmap
// rectangles and channel swaps.
#include "core/lkdibcopy.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "core/lkbitmap.h"
#include "core/lkbytereader.h"
#include "core/lkdibbitmap.h"
#include "core/lkioglobals.h"
#include "platform/graphics.h"
#include "platform/pixelbits.h"
#include "core/lkprocutils.h"
#include "core/lkcpu.h"

namespace {

// Compression codes of the header; Read treats any value above kBitFields as the four-character
// code of a YUV frame.
constexpr DWORD kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitFields = 3;
constexpr Int64 kHeaderSize = 40;

// Run-length pictures may claim far more pixels than their bytes can hold;
// beyond this many pixels a picture must offer at least one data byte per
// 256 pixels (a run pair covers at most 255).
constexpr Int64 kRleFreePixels = Int64{1} << 20;

// Packs four characters with the first in the lowest byte, so codes compare directly with the
// little-endian compression field; for "YUY2" the 'Y' lands in bits 0 to 7 and the '2' in bits 24
// to 31.
DWORD FourCC(const char* s) {
  return static_cast<DWORD>(static_cast<Byte>(s[0])) | (static_cast<DWORD>(static_cast<Byte>(s[1])) << 8) |
         (static_cast<DWORD>(static_cast<Byte>(s[2])) << 16) | (static_cast<DWORD>(static_cast<Byte>(s[3])) << 24);
}

DWORD ReadLE32(const Byte* p) { return LKGetLE32(p); }
Word ReadLE16(const Byte* p) { return LKGetLE16(p); }
void WriteLE32(Byte* p, DWORD v) { LKPutLE32(p, v); }

// Rows of a picture being read: bitmap row for source row `r`.
struct RowOrder {
  Integer height;
  bool topDown;
  // For a bottom-up picture of height 4, source row 0 goes to bitmap row 3 and row 3 to row 0; a
  // top-down picture keeps the index.
  Integer operator()(Integer r) const { return topDown ? r : height - 1 - r; }
};

struct DibHeader {
  Int64 headerSize = 0;
  Integer width = 0;
  Integer height = 0;  // absolute value
  bool topDown = false;
  Integer bitCount = 0;
  DWORD compression = 0;
  DWORD clrUsed = 0;
};

// Writes 24-bit pixels of a colour table lookup; an index past the table is
// black.
inline TRGB TableColor(const TRGB* table, Integer count, Integer index) {
  return index < count ? table[index] : TRGB{0, 0, 0};
}

// Frame layouts of the packed converters.
struct PackedLayout {
  Integer group;       // pixels per group
  Integer groupBytes;  // bytes per group
};

// Only 24-bit targets with a positive size are accepted; w and h are written before the size test,
// so they hold the bitmap's values even when false is returned.
bool FrameSize(TLKBaseBitmap* b, Integer& w, Integer& h) {
  if (!b || b->GetPixelFormat() != lk24RGB) return false;
  w = b->GetWidth();
  h = b->GetHeight();
  return w > 0 && h > 0;
}

// Converts a packed frame; `emit` fills the pixels of one group from its
// bytes (out holds `group` entries).
template <typename F>
bool CopyPacked(const Byte* data, size_t size, TLKBaseBitmap* bitmap, bool topDown, PackedLayout layout,
                F emit) {
  Integer w = 0, h = 0;
  if (!data || !FrameSize(bitmap, w, h)) return false;
  // Groups round up: a 5-pixel row in 2-pixel groups needs 3 groups (12 bytes at 4 per group), and
  // the min below drops the last group's second pixel.
  const Int64 groups = (static_cast<Int64>(w) + layout.group - 1) / layout.group;
  const Int64 rowBytes = groups * layout.groupBytes;
  // Dividing the size by the height, rather than multiplying rowBytes by it, keeps the test free
  // of overflow; rows follow each other with no padding.
  if (static_cast<Int64>(size) / h < rowBytes) return false;
  const RowOrder order{h, topDown};
  // Eight entries cover the widest group, the eight pixels of Y41P.
  TRGB px[8];
  for (Integer r = 0; r < h; ++r) {
    const Byte* src = data + rowBytes * r;
    TRGB* row = static_cast<TRGB*>(bitmap->GetScanLine(order(r)));
    for (Int64 g = 0; g < groups; ++g) {
      emit(src + g * layout.groupBytes, px);
      const Int64 x0 = g * layout.group;
      const Int64 n = std::min<Int64>(layout.group, w - x0);
      for (Int64 k = 0; k < n; ++k) row[x0 + k] = px[k];
    }
  }
  return true;
}

// Converts a planar frame: the luma plane, then two chroma planes of
// (w div block) x (h div block) samples; `uFirst` tells the plane order.
bool CopyPlanar(const Byte* data, size_t size, TLKBaseBitmap* bitmap, bool topDown, Integer block, bool uFirst) {
  Integer w = 0, h = 0;
  if (!data || !FrameSize(bitmap, w, h)) return false;
  // Chroma sizes round down: for w = 5, h = 3 and block 2 there are 2 x 1 chroma samples; a frame
  // narrower or shorter than one block is refused.
  const Int64 cw = w / block, ch = h / block;
  if (cw == 0 || ch == 0) return false;
  const Int64 luma = static_cast<Int64>(w) * h;
  const Int64 chroma = cw * ch;
  if (static_cast<Int64>(size) < luma + 2 * chroma) return false;
  const Byte* first = data + luma;
  const Byte* second = first + chroma;
  const Byte* uPlane = uFirst ? first : second;
  const Byte* vPlane = uFirst ? second : first;
  const RowOrder order{h, topDown};
  for (Integer r = 0; r < h; ++r) {
    // Clamping maps pixels past the last whole block onto the last chroma sample; in the example
    // above, x = 4 gives min(2, 1) = 1 and row 2 gives chroma row 0.
    const Int64 cr = std::min<Int64>(r / block, ch - 1);
    const Byte* y = data + static_cast<Int64>(w) * r;
    TRGB* row = static_cast<TRGB*>(bitmap->GetScanLine(order(r)));
    for (Integer x = 0; x < w; ++x) {
      const Int64 c = cr * cw + std::min<Int64>(x / block, cw - 1);
      YUV2RGB(y[x], uPlane[c], vPlane[c], row[x]);
    }
  }
  return true;
}

// Hands a finished picture to the caller's bitmap: a TLKBitmap takes it
// over, any other kind is allocated in its format and gets the rows.
void Deliver(TLKBitmap* picture, TLKBaseBitmap* target) {
  // A TLKBitmap target receives the picture through SwitchTo, with no row copy.
  if (auto* lk = dynamic_cast<TLKBitmap*>(target)) {
    picture->SwitchTo(lk);
    return;
  }
  const Integer w = picture->GetWidth(), h = picture->GetHeight();
  target->Allocate(w, h, picture->GetPixelFormat());
  // When Allocate did not give the picture's size, no rows are copied and the target stays as
  // Allocate left it.
  if (target->GetWidth() != w || target->GetHeight() != h) return;
  // The shorter row length bounds each copy, so neither buffer is read or written past its row.
  const Integer len = std::min(target->GetRowLen(), picture->GetRowLen());
  for (Integer y = 0; y < h; ++y)
    std::memcpy(target->GetScanLine(y), picture->GetScanLine(y), static_cast<size_t>(len));
}

// Reader of one packed DIB.
class DibReader {
 public:
  // With non-nil bits the pixels come from that separate buffer of bitsSize bytes, while header,
  // masks and table are still read from dib.
  DibReader(const Byte* dib, size_t size, const Byte* bits, size_t bitsSize)
      : dib_(dib), size_(static_cast<Int64>(size)), bits_(bits), bitsSize_(static_cast<Int64>(bitsSize)) {}

  Integer Read(TLKBaseBitmap* bitmap);

 private:
  bool ParseHeader();
  bool ReadFrame(TLKBaseBitmap* bitmap);
  bool LocateData(Int64 tableEntries, Int64 maskBytes);
  bool ReadTable(Int64 entries);
  bool Uncompressed(TLKBitmap* out);
  bool RunLength(TLKBitmap* out);

  const Byte* dib_;
  Int64 size_;
  const Byte* bits_;
  Int64 bitsSize_;
  DibHeader h_;
  const Byte* data_ = nullptr;  // pixel data
  Int64 dataSize_ = 0;
  std::vector<TRGB> table_;
  DWORD masks_[3] = {0, 0, 0};
};

// Reads the fields of the 40-byte core; a larger header size is accepted as long as it fits within
// the buffer.
bool DibReader::ParseHeader() {
  if (!dib_ || size_ < kHeaderSize) return false;
  const Int64 hs = ReadLE32(dib_);
  if (hs < kHeaderSize || hs > size_) return false;
  const Integer width = static_cast<Integer>(ReadLE32(dib_ + 4));
  const Integer height = static_cast<Integer>(ReadLE32(dib_ + 8));
  // A negative height marks a top-down picture; the minimum value is refused because negating it
  // below would overflow.
  if (width <= 0 || height == 0 || height == std::numeric_limits<Integer>::min()) return false;
  h_.headerSize = hs;
  h_.width = width;
  h_.topDown = height < 0;
  h_.height = height < 0 ? -height : height;
  h_.bitCount = ReadLE16(dib_ + 14);
  h_.compression = ReadLE32(dib_ + 16);
  h_.clrUsed = ReadLE32(dib_ + 32);
  return true;
}

// Finds the pixel data after the header, `maskBytes` of masks and
// `tableEntries` colour-table entries (or takes the caller's Bits).
bool DibReader::LocateData(Int64 tableEntries, Int64 maskBytes) {
  // Data starts after header, masks and 4-byte table entries; a 40-byte header with 256 entries
  // puts it at byte 1064.
  const Int64 start = h_.headerSize + maskBytes + tableEntries * 4;
  // With separate bits, header, masks and table must still fit inside the DIB buffer, though the
  // pixels are not taken from it.
  if (bits_) {
    if (start > size_) return false;
    data_ = bits_;
    dataSize_ = bitsSize_;
    return true;
  }
  if (start > size_) return false;
  data_ = dib_ + start;
  dataSize_ = size_ - start;
  return true;
}

bool DibReader::ReadTable(Int64 entries) {
  const Int64 offset = h_.headerSize;
  // The table lies right after the header; each entry is read as blue, green, red, and its fourth
  // byte is skipped.
  if (offset + entries * 4 > size_) return false;
  table_.resize(static_cast<size_t>(entries));
  for (Int64 i = 0; i < entries; ++i) {
    const Byte* q = dib_ + offset + i * 4;
    table_[static_cast<size_t>(i)] = TRGB{q[0], q[1], q[2]};
  }
  return true;
}

bool DibReader::Uncompressed(TLKBitmap* out) {
  const Integer w = h_.width, hgt = h_.height, bc = h_.bitCount;
  // Rows are padded to 32 bits: 5 pixels of 24 bits give (120 + 31) / 32 x 4 = 16 bytes, 10 pixels
  // of 1 bit give 4.
  const Int64 rowLen = ((static_cast<Int64>(bc) * w + 31) / 32) * 4;
  // Every row must be present; dividing avoids the overflow of rowLen times height.
  if (rowLen <= 0 || dataSize_ / rowLen < hgt) return false;
  // Only 1-bit pictures stay 1-bit; every other depth is expanded to 24-bit colour.
  out->Allocate(w, hgt, bc == 1 ? lk1g : lk24RGB);
  const RowOrder order{hgt, h_.topDown};
  const Integer n = static_cast<Integer>(table_.size());
  bool invert = false;
  // When table entry 0 is brighter than entry 1, every byte is inverted, so a white-then-black
  // table yields the same picture as black-then-white.
  if (bc == 1 && n >= 2) invert = _RGBToGray(table_[0]) > _RGBToGray(table_[1]);
  const TLKMaskField red(masks_[0]), green(masks_[1]), blue(masks_[2]);
  const Integer outRowLen = out->GetRowLen();
  for (Integer r = 0; r < hgt; ++r) {
    const Byte* src = data_ + rowLen * r;
    Byte* dst = static_cast<Byte*>(out->GetScanLine(order(r)));
    TRGB* px = reinterpret_cast<TRGB*>(dst);
    switch (bc) {
      case 1: {
        // Copying stops at the shorter of the two row lengths.
        const Integer bytes = std::min<Integer>(outRowLen, static_cast<Integer>(rowLen));
        for (Integer i = 0; i < bytes; ++i) dst[i] = invert ? static_cast<Byte>(~src[i]) : src[i];
        break;
      }
      case 4:
        for (Integer x = 0; x < w; ++x) {
          // Two pixels per byte, the high nibble for the even pixel.
          const Byte b = src[x >> 1];
          px[x] = TableColor(table_.data(), n, (x & 1) ? (b & 15) : (b >> 4));
        }
        break;
      case 8:
        for (Integer x = 0; x < w; ++x) px[x] = TableColor(table_.data(), n, src[x]);
        break;
      case 16:
        for (Integer x = 0; x < w; ++x) {
          // Each channel is pulled out through its mask field; masks come from the header for bit
          // fields, else from the defaults set in Read.
          const DWORD p = ReadLE16(src + 2 * x);
          px[x] = TRGB{blue.Get(p), green.Get(p), red.Get(p)};
        }
        break;
      case 24:
        // 24-bit source rows already have the bitmap's byte order, so the pixels of each row are
        // copied whole, without the padding.
        std::memcpy(dst, src, static_cast<size_t>(w) * 3);
        break;
      case 32:
        for (Integer x = 0; x < w; ++x) {
          const DWORD p = ReadLE32(src + 4 * x);
          px[x] = TRGB{blue.Get(p), green.Get(p), red.Get(p)};
        }
        break;
    }
  }
  return true;
}

// Run-length 8 and 4 bits: decoded into a zeroed index plane first (every
// run and literal checked against the data and the picture), then looked up
// in the table.
bool DibReader::RunLength(TLKBitmap* out) {
  const Integer w = h_.width, hgt = h_.height;
  const bool four = h_.compression == kRLE4;
  const Int64 pixels = static_cast<Int64>(w) * hgt;
  // Beyond 2^20 pixels the data must hold one byte per 256 pixels: a 4096 x 4096 picture needs at
  // least 65,536 bytes before the index plane is allocated.
  if (pixels > kRleFreePixels && pixels / 256 > dataSize_) return false;
  std::vector<Byte> index(static_cast<size_t>(pixels), 0);
  Int64 x = 0, y = 0, p = 0;
  const Byte* d = data_;
  const Int64 n = dataSize_;
  // Pixels outside the picture, reachable through long runs or deltas, advance x but are not
  // stored.
  auto put = [&](Byte v) {
    if (x < w && y < hgt) index[static_cast<size_t>(y * w + x)] = v;
    ++x;
  };
  // Each step reads a count and value pair; a count of 0 makes the value an escape code.
  while (p + 1 < n && y < hgt) {
    const Byte count = d[p], value = d[p + 1];
    p += 2;
    if (count > 0) {
      // For 4 bits a run alternates the high and low nibble of the value, high first.
      for (Integer i = 0; i < count; ++i) put(four ? ((i & 1) ? (value & 15) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      break;
    } else if (value == 2) {  // delta
      // A delta needs its two offset bytes; x and y may move past the picture, after which stores
      // are dropped.
      if (p + 1 >= n) return false;
      x += d[p];
      y += d[p + 1];
      p += 2;
    } else {  // literal run of `value` pixels, padded to 16 bits
      // An 8-bit literal of 3 pixels reads 3 bytes plus 1 pad byte; a 4-bit literal of 5 pixels
      // reads 3 bytes plus 1 pad byte.
      const Int64 bytes = four ? (value + 1) / 2 : value;
      if (p + bytes > n) return false;
      for (Integer i = 0; i < value; ++i) {
        const Byte b = d[p + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? (b & 15) : (b >> 4)) : b);
      }
      p += bytes + (bytes & 1);
    }
  }
  // Indices never written stay 0 and so take table entry 0; indices past the table become black.
  out->Allocate(w, hgt, lk24RGB);
  const Integer count = static_cast<Integer>(table_.size());
  for (Integer r = 0; r < hgt; ++r) {  // run-length pictures are always bottom-up
    // Index row 0 is the bottom row of the picture and goes to the last bitmap row.
    TRGB* px = static_cast<TRGB*>(out->GetScanLine(hgt - 1 - r));
    const Byte* src = index.data() + static_cast<Int64>(r) * w;
    for (Integer i = 0; i < w; ++i) px[i] = TableColor(table_.data(), count, src[i]);
  }
  return true;
}

bool DibReader::ReadFrame(TLKBaseBitmap* bitmap) {
  const DWORD c = h_.compression;
  // YUV frames start right after the header, with no masks or table, unless separate bits were
  // given.
  const Byte* data = bits_ ? bits_ : dib_ + h_.headerSize;
  const size_t size = static_cast<size_t>(bits_ ? bitsSize_ : size_ - h_.headerSize);
  // The converters' flag is the opposite of the header's top-down flag, except for Y41P and cyuv,
  // which get the header's flag as it stands.
  bool topDown = !h_.topDown;
  if (c == FourCC("Y41P") || c == FourCC("cyuv")) topDown = h_.topDown;
  using Converter = bool (*)(const Byte*, size_t, TLKBaseBitmap*, bool);
  Converter conv = nullptr;
  if (c == FourCC("I420") || c == FourCC("IYUV")) conv = _CopyI420ToBitmap;
  else if (c == FourCC("Y211")) conv = _CopyY211ToBitmap;
  else if (c == FourCC("IYU1")) conv = _CopyIYU1ToBitmap;
  else if (c == FourCC("IYU2")) conv = _CopyIYU2ToBitmap;
  else if (c == FourCC("CLJR")) conv = _CopyCLJRToBitmap;
  else if (c == FourCC("Y41P")) conv = _CopyY41PToBitmap;
  else if (c == FourCC("YVU9")) conv = _CopyYVU9ToBitmap;
  else if (c == FourCC("YV12")) conv = _CopyYV12ToBitmap;
  else if (c == FourCC("YUY2") || c == FourCC("YUYV") || c == FourCC("YUNV") || c == FourCC("V422"))
    conv = _CopyYUY2ToBitmap;
  else if (c == FourCC("YVYU")) conv = _CopyYVYUToBitmap;
  else if (c == FourCC("UYVY") || c == FourCC("UYNV") || c == FourCC("cyuv")) conv = _CopyUYVYToBitmap;
  if (!conv) return false;
  // Every layout needs at least one byte per pixel: nothing is allocated
  // for a frame whose bytes cannot be there.
  if (static_cast<Int64>(size) / h_.height < h_.width) return false;
  // Checked on a scratch bitmap first so that a short frame leaves the
  // caller's bitmap as it was.
  TLKBitmap frame;
  // The scratch frame takes the header's size in 24 bits; the converter fills it row by row.
  frame.Allocate(h_.width, h_.height, lk24RGB);
  if (!conv(data, size, &frame, topDown)) return false;
  Deliver(&frame, bitmap);
  return true;
}

Integer DibReader::Read(TLKBaseBitmap* bitmap) {
  if (!bitmap || !ParseHeader()) return 0;
  const Integer bc = h_.bitCount;
  const DWORD c = h_.compression;
  // The result is the header's bit count on success and 0 on any failure.
  if (c > kBitFields) return ReadFrame(bitmap) ? bc : 0;
  // Tables and masks.
  Int64 entries = 0, maskBytes = 0;
  if (bc == 1 || bc == 4 || bc == 8) {
    const Int64 full = Int64{1} << bc;
    // A zero colour count means the full table: 2, 16 or 256 entries for 1, 4 or 8 bits; more than
    // 256 is refused.
    entries = h_.clrUsed == 0 ? full : static_cast<Int64>(h_.clrUsed);
    if (entries > 256) return 0;
    // Bit fields are refused for indexed pixels, and each run-length mode needs its own depth.
    if (c == kBitFields || (c == kRLE8 && bc != 8) || (c == kRLE4 && bc != 4)) return 0;
    if (!ReadTable(entries)) return 0;
  } else if (bc == 16 || bc == 32) {
    if (c == kRLE8 || c == kRLE4) return 0;
    if (c == kBitFields) {
      // Masks sit inside headers of 52 bytes and more, else right after it.
      const Int64 at = h_.headerSize >= 52 ? 40 : h_.headerSize;
      // The three masks must lie within the buffer.
      if (at + 12 > size_) return 0;
      for (Integer i = 0; i < 3; ++i) masks_[i] = ReadLE32(dib_ + at + 4 * i);
      // Masks that follow the header push the pixel data 12 bytes further.
      if (h_.headerSize < 52) maskBytes = 12;
    } else if (bc == 16) {
      // Defaults without bit fields: 5-5-5 for 16 bits, 8-8-8 for 32 bits.
      masks_[0] = 0x7C00, masks_[1] = 0x03E0, masks_[2] = 0x001F;
    } else {
      masks_[0] = 0xFF0000, masks_[1] = 0xFF00, masks_[2] = 0xFF;
    }
    // A colour table of colours used may follow even where no index needs it.
    if (h_.clrUsed > 256) return 0;
    entries = h_.clrUsed;
  } else if (bc == 24) {
    if (c != kRGB || h_.clrUsed > 256) return 0;
    entries = h_.clrUsed;
  } else {
    return 0;
  }
  if (!LocateData(entries, maskBytes)) return 0;
  TLKBitmap picture;
  if (c == kRLE8 || c == kRLE4) {
    // Run-length pictures must be bottom-up.
    if (h_.topDown || !RunLength(&picture)) return 0;
  } else if (!Uncompressed(&picture)) {
    return 0;
  }
  // The caller's bitmap is touched only after decoding has succeeded.
  Deliver(&picture, bitmap);
  return bc;
}

}  // namespace

// Studio-range conversion: Y = 16 with U = V = 128 gives black, Y = 235 gives 1.164 x 219 = 254.9,
// rounded to 255; blimit clamps results outside 0 to 255.
void YUV2RGB(Integer Y, Integer U, Integer V, TRGB& RGB) {
  const double y = 1.164 * (Y - 16);
  RGB.b = static_cast<Byte>(blimit(LKRound(y + 2.018 * (U - 128))));
  RGB.g = static_cast<Byte>(blimit(LKRound(y - 0.813 * (V - 128) - 0.391 * (U - 128))));
  RGB.r = static_cast<Byte>(blimit(LKRound(y + 1.596 * (V - 128))));
}

// Returns the header's bit count on success, 0 otherwise; the reader decodes straight into Bitmap.
Integer _CopyDIB2BitmapEx(const void* DIB, size_t Size, TLKBaseBitmap* Bitmap, const void* Bits, size_t BitsSize) {
  DibReader reader(static_cast<const Byte*>(DIB), Size, static_cast<const Byte*>(Bits), BitsSize);
  return reader.Read(Bitmap);
}

Integer _CopyDIB2Bitmap(const void* DIB, size_t Size, TBitmap* Bitmap, const void* Bits, size_t BitsSize) {
  if (!Bitmap) return 0;
  // Decoding into a scratch TLKBitmap means Bitmap is written only on success.
  TLKBitmap picture;
  const Integer result = _CopyDIB2BitmapEx(DIB, Size, &picture, Bits, BitsSize);
  if (result != 0) picture.CopyToTBitmap(Bitmap);
  return result;
}

Integer _LKCopyDIB2Bitmap2Ex(const void* DIB, size_t Size, TLKDibbitmap* Dest, const void* Bits,
                             size_t BitsSize) {
  if (!Dest) return 0;
  TLKBitmap picture;
  const Integer result = _CopyDIB2BitmapEx(DIB, Size, &picture, Bits, BitsSize);
  if (result == 0) return 0;
  // The destination takes 1 bit for 1-bit pictures and 24 for everything else, the two formats the
  // reader produces.
  Dest->AllocateBits(picture.GetWidth(), picture.GetHeight(), picture.GetPixelFormat() == lk1g ? 1 : 24);
  picture.CopyToTDibBitmap(Dest, 0, 0, picture.GetWidth(), picture.GetHeight());
  return result;
}

void _CopyBitmaptoDIBInto(std::vector<Byte>& DIB, TLKBaseBitmap* Bitmap, Integer X1, Integer Y1, Integer X2,
                          Integer Y2) {
  // The buffer is emptied first, so a nil bitmap leaves it empty.
  DIB.clear();
  if (!Bitmap) return;
  LKPrintLogWrite("_CopyBitmaptoDIBEx: begin");
  const TLKPixelFormat f = Bitmap->GetPixelFormat();
  const bool empty = Bitmap->GetWidth() <= 0 || Bitmap->GetHeight() <= 0;
  // Only 1-bit, 8-bit palette or grey and 24-bit pictures are written directly; others are
  // converted to 24 bits and written by one recursive call.
  if (!empty && f != lk1g && f != lk8p && f != lk8g && f != lk24RGB) {
    LKPrintLogWrite("_CopyBitmaptoDIBEx: not supported pixel format, converting to 24bit and recurse");
    TLKBitmap copy;
    if (auto* lk = dynamic_cast<TLKBitmap*>(Bitmap)) {
      // A copy is converted: the conversion would take the source's alpha
      // channel over.
      copy.Assign(lk);
      copy.RemoveAlphaChannel();
      copy.SetPixelFormat(lk24RGB);
    } else {
      copy.Allocate(Bitmap->GetWidth(), Bitmap->GetHeight(), lk24RGB);
    }
    _CopyBitmaptoDIBInto(DIB, &copy, X1, Y1, X2, Y2);
    return;
  }
  const Integer W = std::max(Bitmap->GetWidth(), 0), H = std::max(Bitmap->GetHeight(), 0);
  // A zero right or bottom edge means the full width or height: X1 = -5 with X2 = 0 on a 100-wide
  // bitmap becomes 0 to 100, and X2 below X1 gives an empty width.
  if (X2 == 0) X2 = W;
  if (Y2 == 0) Y2 = H;
  X1 = std::clamp(X1, 0, W);
  Y1 = std::clamp(Y1, 0, H);
  X2 = std::clamp(X2, X1, W);
  Y2 = std::clamp(Y2, Y1, H);
  const Integer w = X2 - X1, h = Y2 - Y1;
  // An empty bitmap is written as a 24-bit header with no rows.
  const Integer bc = empty ? 24 : (f == lk1g ? 1 : (f == lk24RGB ? 24 : 8));
  const Integer tableBytes = bc == 1 ? 8 : (bc == 8 ? 1024 : 0);
  const Int64 rowLen = ((static_cast<Int64>(w) * bc + 31) / 32) * 4;
  // Header, table, padded rows and 4 trailing zero bytes: an 8-bit 10 x 2 rectangle gives 40 +
  // 1024 + 12 x 2 + 4 = 1092.
  const Int64 size = kHeaderSize + tableBytes + rowLen * h + 4;
  LKPrintLogWrite("_CopyBitmaptoDIBEx: allocate " + std::to_string(size) + " bytes");
  // Every byte is written once, in order: the rows are appended as they are
  // copied, so a strip of many megabytes is not cleared first, and a
  // buffer used again keeps its memory.
  DIB.reserve(static_cast<size_t>(size));
  // Zero-filled, so compression, colour counts and resolution stay 0, and an 8-bit table shorter
  // than 256 entries is padded with black.
  Byte head[kHeaderSize + 1024] = {};
  WriteLE32(head, 40);
  WriteLE32(head + 4, static_cast<DWORD>(w));
  // The height is positive, so the rows that follow are stored bottom-up.
  WriteLE32(head + 8, static_cast<DWORD>(h));
  head[12] = 1;
  head[14] = static_cast<Byte>(bc);
  Byte* table = head + kHeaderSize;
  if (bc == 1) {
    LKPrintLogWrite("_CopyBitmaptoDIBEx: lk1g");
    // Entry 0 stays black, entry 1 becomes white.
    std::memset(table + 4, 255, 4);
  } else if (bc == 8) {
    LKPrintLogWrite("_CopyBitmaptoDIBEx: lk8g or lk8p");
    // A palette picture gives at most 256 entries; a grey one gets the ramp with entry i = (i, i,
    // i).
    const Integer n = f == lk8p ? std::min(Bitmap->GetPaletteLen(), 256) : 256;
    for (Integer i = 0; i < n; ++i) {
      const TRGB c = f == lk8p ? Bitmap->GetPalette(i) : TRGB{Byte(i), Byte(i), Byte(i)};
      table[4 * i] = c.b;
      table[4 * i + 1] = c.g;
      table[4 * i + 2] = c.r;
    }
  } else {
    LKPrintLogWrite("_CopyBitmaptoDIBEx: lk24RGB");
  }
  DIB.insert(DIB.end(), head, head + kHeaderSize + tableBytes);
  const Integer srcRowLen = Bitmap->GetRowLen();
  const size_t pixelBytes = bc == 1 ? 0 : static_cast<size_t>(w) * (bc / 8);
  const size_t pad = static_cast<size_t>(rowLen) - pixelBytes;
  // The 1-bit row buffer holds one padded row and is cleared for each row, so its padding bits are
  // 0.
  std::vector<Byte> bits(bc == 1 ? static_cast<size_t>(rowLen) : 0);
  for (Integer k = 0; k < h; ++k) {
    // Rows are appended from the bottom of the rectangle up, to match the bottom-up header.
    const Byte* src = static_cast<const Byte*>(Bitmap->GetScanLine(Y2 - 1 - k));
    if (bc == 1) {
      std::fill(bits.begin(), bits.end(), Byte{0});
      // The w bits starting at bit X1 of the source row go to the start of the buffer.
      _CopyBits(bits.data(), src, 0, X1, w, srcRowLen);
      DIB.insert(DIB.end(), bits.begin(), bits.end());
      continue;
    }
    const Byte* from = src + static_cast<Int64>(X1) * (bc / 8);
    DIB.insert(DIB.end(), from, from + pixelBytes);
    // Each row is padded with zeros to its 32-bit length.
    DIB.insert(DIB.end(), pad, Byte{0});
  }
  // The 4 trailing zero bytes counted in the size.
  DIB.insert(DIB.end(), 4, Byte{0});
}

std::vector<Byte> _CopyBitmaptoDIBEx(TLKBaseBitmap* Bitmap, Integer X1, Integer Y1, Integer X2, Integer Y2) {
  std::vector<Byte> dib;
  _CopyBitmaptoDIBInto(dib, Bitmap, X1, Y1, X2, Y2);
  return dib;
}

void LKDIBGamma(std::vector<Byte>& DIB, double Gamma) {
  // Nothing happens for a buffer shorter than a header or a gamma that is not positive, NaN
  // included.
  if (DIB.size() < static_cast<size_t>(kHeaderSize) || !(Gamma > 0)) return;
  const Byte* p = DIB.data();
  const Int64 hs = ReadLE32(p);
  const Integer w = static_cast<Integer>(ReadLE32(p + 4)), h = static_cast<Integer>(ReadLE32(p + 8));
  // Only uncompressed 24-bit bottom-up pictures are adjusted; their pixels are taken to start
  // right after the header.
  if (hs < kHeaderSize || w <= 0 || h <= 0 || ReadLE16(p + 14) != 24 || ReadLE32(p + 16) != kRGB) return;
  const Int64 rowLen = ((static_cast<Int64>(w) * 24 + 31) / 32) * 4;
  // All rows must fit after the header.
  if (hs > static_cast<Int64>(DIB.size()) || (static_cast<Int64>(DIB.size()) - hs) / rowLen < h) return;
  Byte table[256];
  for (Integer i = 0; i < 256; ++i)
    table[i] = static_cast<Byte>(blimit(LKRound(std::pow(i / 255.0, 1.0 / Gamma) * 255)));
  for (Integer r = 0; r < h; ++r) {
    Byte* row = DIB.data() + hs + rowLen * r;
    // Only pixel bytes change; row padding is left as it was.
    for (Int64 i = 0; i < Int64{w} * 3; ++i) row[i] = table[row[i]];
  }
}

bool _CopyIYU1ToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  // Six bytes hold U, Y0, Y1, V, Y2, Y3: four pixels share one U and one V.
  return CopyPacked(Data, Size, Bitmap, TopDown, {4, 6}, [](const Byte* s, TRGB* px) {
    YUV2RGB(s[1], s[0], s[3], px[0]);
    YUV2RGB(s[2], s[0], s[3], px[1]);
    YUV2RGB(s[4], s[0], s[3], px[2]);
    YUV2RGB(s[5], s[0], s[3], px[3]);
  });
}

bool _CopyIYU2ToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  // Three bytes per pixel, U, Y, V, so each pixel has its own chroma.
  return CopyPacked(Data, Size, Bitmap, TopDown, {1, 3},
                    [](const Byte* s, TRGB* px) { YUV2RGB(s[1], s[0], s[2], px[0]); });
}

bool _CopyUYVYToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  // Four bytes U, Y0, V, Y1 give two pixels sharing U and V.
  return CopyPacked(Data, Size, Bitmap, TopDown, {2, 4}, [](const Byte* s, TRGB* px) {
    YUV2RGB(s[1], s[0], s[2], px[0]);
    YUV2RGB(s[3], s[0], s[2], px[1]);
  });
}

bool _CopyYUY2ToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  // Four bytes Y0, U, Y1, V give two pixels sharing U and V.
  return CopyPacked(Data, Size, Bitmap, TopDown, {2, 4}, [](const Byte* s, TRGB* px) {
    YUV2RGB(s[0], s[1], s[3], px[0]);
    YUV2RGB(s[2], s[1], s[3], px[1]);
  });
}

bool _CopyYVYUToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  // Y0, V, Y1, U: the YUY2 layout with the chroma bytes exchanged.
  return CopyPacked(Data, Size, Bitmap, TopDown, {2, 4}, [](const Byte* s, TRGB* px) {
    YUV2RGB(s[0], s[3], s[1], px[0]);
    YUV2RGB(s[2], s[3], s[1], px[1]);
  });
}

bool _CopyY41PToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  // U0, Y0, V0, Y1, U4, Y2, V4, Y3, Y4, Y5, Y6, Y7
  return CopyPacked(Data, Size, Bitmap, TopDown, {8, 12}, [](const Byte* s, TRGB* px) {
    // Pixels 0 to 3 use U0 and V0, pixels 4 to 7 use U4 and V4.
    const Byte y[8] = {s[1], s[3], s[5], s[7], s[8], s[9], s[10], s[11]};
    for (Integer i = 0; i < 4; ++i) YUV2RGB(y[i], s[0], s[2], px[i]);
    for (Integer i = 4; i < 8; ++i) YUV2RGB(y[i], s[4], s[6], px[i]);
  });
}

bool _CopyY211ToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  // Four bytes Y0, U, Y1, V give four pixels, each luma repeated for the pixel beside it.
  return CopyPacked(Data, Size, Bitmap, TopDown, {4, 4}, [](const Byte* s, TRGB* px) {
    YUV2RGB(s[0], s[1], s[3], px[0]);
    px[1] = px[0];
    YUV2RGB(s[2], s[1], s[3], px[2]);
    px[3] = px[2];
  });
}

bool _CopyCLJRToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  // The 5-bit luma and 6-bit chroma fields are widened to 8 bits by
  // repeating their top bits.
  return CopyPacked(Data, Size, Bitmap, TopDown, {4, 4}, [](const Byte* s, TRGB* px) {
    // Bits 0 to 5 hold V, bits 6 to 11 U, and from bit 12 four 5-bit luma values, pixel i at bit
    // 12 + 5i.
    const DWORD word = ReadLE32(s);
    const auto six = [](DWORD v) { return static_cast<Integer>(LKSampleTo8(v, 6)); };
    const auto five = [](DWORD v) { return static_cast<Integer>(LKSampleTo8(v, 5)); };
    const Integer v = six(word & 63), u = six((word >> 6) & 63);
    for (Integer i = 0; i < 4; ++i) YUV2RGB(five((word >> (12 + 5 * i)) & 31), u, v, px[i]);
  });
}

bool _CopyYVU9ToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  // One chroma sample per 4 x 4 block, V plane before U.
  return CopyPlanar(Data, Size, Bitmap, TopDown, 4, false);
}
bool _CopyYV12ToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  // One chroma sample per 2 x 2 block, V plane before U; I420 below is the same with U first.
  return CopyPlanar(Data, Size, Bitmap, TopDown, 2, false);
}
bool _CopyI420ToBitmap(const Byte* Data, size_t Size, TLKBaseBitmap* Bitmap, bool TopDown) {
  return CopyPlanar(Data, Size, Bitmap, TopDown, 2, true);
}

void _CopyBitmapRect(TBitmap* Source, TBitmap* Dest, Integer X1, Integer Y1, Integer X2, Integer Y2) {
  if (!Source || !Dest) return;
  const Integer W = Source->GetWidth(), H = Source->GetHeight();
  // A zero right or bottom edge means the full width or height.
  if (X2 == 0) X2 = W;
  if (Y2 == 0) Y2 = H;
  X2 = std::min(X2, W);
  Y2 = std::min(Y2, H);
  // X1 is clamped into 0 to X2 (0 when X2 is negative), so the width is never negative: X1 = 30
  // with X2 = 20 gives X1 = 20 and an empty width.
  X1 = std::clamp(X1, 0, X2 < 0 ? 0 : X2);
  Y1 = std::clamp(Y1, 0, Y2 < 0 ? 0 : Y2);
  const Integer w = std::max(X2 - X1, 0), h = std::max(Y2 - Y1, 0);
  // Dest takes the source's format and the rectangle's size even when nothing is copied.
  Dest->SetSize(1, 1);
  Dest->SetPixelFormat(Source->GetPixelFormat());
  Dest->SetSize(w, h);
  const TPixelFormat f = Source->GetPixelFormat();
  // Only 24-bit and 1-bit rows are copied; for other formats Dest keeps its new size and format
  // with its rows untouched.
  if (w == 0 || h == 0 || (f != pf24bit && f != pf1bit)) return;
  // The 1-bit copy takes the source's colour table, so the bits keep their meaning.
  if (f == pf1bit) Dest->SetColorTable(Source->GetColorTable());
  for (Integer k = 0; k < h; ++k) {
    // Source rows from Y1 downward are written from Dest row 0, keeping their order.
    const Byte* src = Source->ScanLine(Y1 + k);
    Byte* dst = Dest->ScanLine(k);
    if (f == pf24bit) std::memcpy(dst, src + static_cast<Int64>(X1) * 3, static_cast<size_t>(w) * 3);
    else _CopyBits(dst, src, 0, X1, w, Source->RowBytes());
  }
}

Integer _GetSimilColor(const TRGB* Palette, Integer Count, TRGB Color) {
  // Distance is the sum of absolute channel differences; the strict comparison keeps the earliest
  // entry on ties, and a Count of 0 or less returns 0.
  Integer best = 0, bestDistance = std::numeric_limits<Integer>::max();
  for (Integer i = 0; i < Count; ++i) {
    const TRGB& p = Palette[i];
    const Integer d = std::abs(p.r - Color.r) + std::abs(p.g - Color.g) + std::abs(p.b - Color.b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

namespace {

void CopyBGR_RGBPlain(TRGB* Dest, const TRGB* Source, Integer Count) {
  // Each pixel is read whole before it is written, so a copy in place still exchanges red and
  // blue.
  for (Integer i = 0; i < Count; ++i) Dest[i] = TRGB{Source[i].r, Source[i].g, Source[i].b};
}

#if defined(__x86_64__) && defined(__GNUC__)
// Five pixels a step: sixteen bytes in, the first fifteen exchanged, the
// sixteenth (the next pixel's first byte) stored as it was read, so that a
// copy in place meets it unchanged in the next step. A step starts only
// where six pixels are left, so the store stays within the row.
__attribute__((target("ssse3"))) void CopyBGR_RGBSSSE3(TRGB* Dest, const TRGB* Source, Integer Count) {
  // The indices reverse the three bytes of each of the five pixels; index 15 keeps the sixteenth
  // byte in place.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  auto* d = reinterpret_cast<Byte*>(Dest);
  const auto* s = reinterpret_cast<const Byte*>(Source);
  Integer i = 0;
  // A row of 12 pixels takes steps at 0 and 5 (i + 6 <= 12), leaving pixels 10 and 11 to the plain
  // loop.
  for (; i + 6 <= Count; i += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * static_cast<size_t>(i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * static_cast<size_t>(i)), _mm_shuffle_epi8(v, order));
  }
  CopyBGR_RGBPlain(Dest + i, Source + i, Count - i);
}
#endif

}  // namespace

void _CopyBGR_RGB(TRGB* Dest, const TRGB* Source, Integer Count) {
  using TCopy = void (*)(TRGB*, const TRGB*, Integer);
  // The routine is picked once, on the first call, from the processor's SSSE3 support.
  static const TCopy chosen = [] {
#if defined(__x86_64__) && defined(__GNUC__)
    if (lkcpu::HasSSSE3()) return static_cast<TCopy>(CopyBGR_RGBSSSE3);
#endif
    return static_cast<TCopy>(CopyBGR_RGBPlain);
  }();
  // The wide steps hold for the same row or rows apart; rows that overlap
  // otherwise go pixel by pixel, as they always did.
  const auto* d = reinterpret_cast<const Byte*>(Dest);
  const auto* s = reinterpret_cast<const Byte*>(Source);
  const size_t bytes = 3 * static_cast<size_t>(std::max<Integer>(Count, 0));
  // A negative count gives 0 bytes, so the range test passes and the loops of either routine do
  // nothing.
  if (d == s || d + bytes <= s || s + bytes <= d) chosen(Dest, Source, Count);
  else CopyBGR_RGBPlain(Dest, Source, Count);
}
void _CopyBGR_RGB48(TRGB48* Dest, const TRGB48* Source, Integer Count) {
  for (Integer i = 0; i < Count; ++i) Dest[i] = TRGB48{Source[i].b, Source[i].g, Source[i].r};
}
void _BGR2RGB(TRGB* Pixels, Integer Count) {
  // Swaps in place; applying it twice restores the row.
  for (Integer i = 0; i < Count; ++i) std::swap(Pixels[i].b, Pixels[i].r);
}
// The exchange is its own inverse, so the same swap serves both directions.
void _RGB2BGR(TRGB* Row, Integer Count) { _BGR2RGB(Row, Count); }
void _BGR2RGB48(TRGB48* Pixels, Integer Count) {
  for (Integer i = 0; i < Count; ++i) std::swap(Pixels[i].r, Pixels[i].b);
}
