/*
 * Shared GIF helpers: header parsing and storing, sub-block copying or skipping, building one
 * frame from a bitmap, place checks, and writers for the image descriptor, loop and graphic
 * control blocks. MakeFrame fixes a frame's depth, palette and index bytes. TableBytes,
 * WriteGraphicControl and WriteImageDescriptor then turn that frame into blocks, which the insert
 * editor writes in the order graphic control, descriptor, table, LZW data. PlaceProblem must pass
 * first, because the descriptor cuts positions to 16 bits.
 */
#include "codecs/gif/gif_pvt.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "codecs/lkcodecutil.h"
#include "core/lkquantizer.h"

namespace gifcodec {

using lkcodec::Le16;
using lkcodec::PutLe16;

// Only the "GIF" prefix is checked; the version bytes are copied unchecked. Raw must hold all 13
// bytes.
bool ParseHeader(const Byte* Raw, TGIFHeader& H) {
  if (std::memcmp(Raw, "GIF", 3) != 0) return false;
  std::memcpy(H.Signature, Raw, 6);
  H.ScreenWidth = Le16(Raw + 6);
  H.ScreenHeight = Le16(Raw + 8);
  H.Flags = Raw[10];
  H.Background = Raw[11];
  H.Aspect = Raw[12];
  return true;
}

void StoreHeader(const TGIFHeader& H, Byte* Raw) {
  std::memcpy(Raw, H.Signature, 6);
  PutLe16(Raw + 6, H.ScreenWidth);
  PutLe16(Raw + 8, H.ScreenHeight);
  Raw[10] = H.Flags;
  Raw[11] = H.Background;
  Raw[12] = H.Aspect;
}

bool GetByte(TStream& S, Byte& B) { return S.Read(&B, 1) == 1; }

// Each sub-block is a length byte and that many bytes, and a zero length ends the run. A stream
// that ends where a length byte should be counts as a normal end.
bool PassSubBlocks(TStream& S, TStream* Copy) {
  Byte buf[256];
  for (;;) {
    Byte len = 0;
    if (!GetByte(S, len)) return true;  // the end of the stream ends the blocks
    if (Copy) Copy->WriteBuffer(&len, 1);
    if (len == 0) return true;
    // When copying, the length byte is already written, so a short sub-block leaves a partial copy
    // behind.
    if (Copy) {
      const Int64 got = lkcodec::ReadFull(S, buf, len);
      if (got > 0) Copy->WriteBuffer(buf, got);
      if (got < len) return false;
    } else {
      // When skipping, the remaining size is checked so the seek never passes the end; a short
      // sub-block parks the position at the end.
      const Int64 left = lkcodec::Remaining(S);
      if (left < len) {
        S.Seek(0, soEnd);
        return false;
      }
      S.Seek(len, soCurrent);
    }
  }
}

bool MakeFrame(TLKBitmap& Bitmap, TIOParamsVals& Params, bool ForInsert, TGIFFrame& F) {
  // For example, BITSPERSAMPLE 12 becomes 8 and 0 becomes 1.
  Integer b = std::clamp<Integer>(Params.BITSPERSAMPLE, 1, 8);
  const bool alpha = Bitmap.GetHasAlphaChannel();
  F.Width = Bitmap.GetWidth();
  F.Height = Bitmap.GetHeight();
  // Sizes must fit the 16-bit descriptor fields.
  if (F.Width <= 0 || F.Height <= 0 || F.Width > 65535 || F.Height > 65535) return false;
  std::unique_ptr<TLKBitmap> oneBit, copy;
  TLKBitmap* src = &Bitmap;
  // At 1 bit the only index left for transparency would be white, so a
  // picture with an alpha channel gets 2 bits instead.
  if (b == 1 && alpha) b = 2;
  // The palette at 1 bit is black and white: two colours become black (the
  // darker) and white, one colour white or black by its brightness. More
  // colours take the bitmap's own conversion, or 8 bits in an inserted
  // frame.
  if (b == 1 && Bitmap.GetPixelFormat() != lk1g) {
    oneBit = lkcodec::BlackAndWhite(Bitmap, ForInsert);
    if (oneBit) src = oneBit.get();
    else b = 8;
  }
  if (b > 1) {
    // Sources other than lk24RGB (and lk8p pictures whose palette fits the
    // colour count) are read through a 24-bit copy.
    const bool palFits = Bitmap.GetPixelFormat() == lk8p && Bitmap.GetPaletteLen() <= (1 << b) - (alpha ? 1 : 0);
    src = lkcodec::WorkingCopy(Bitmap, copy, false, palFits);
  }
  F.Bits = b;
  F.HasAlpha = alpha && src->GetPixelFormat() != lk1g;
  // With alpha, one index is reserved: at b=4 there are 16 entries, 15 are filled and index 15 is
  // transparent.
  F.Colors = (1 << b) - (F.HasAlpha ? 1 : 0);
  F.Palette.assign(size_t(1) << b, TRGB{0, 0, 0});
  // One byte per pixel row by row, followed by 9 zero bytes.
  F.Indices.assign(size_t(F.Width) * size_t(F.Height) + 9, 0);
  const Integer w = F.Width, h = F.Height;
  if (src->GetPixelFormat() == lk1g) {
    F.Palette[1] = TRGB{255, 255, 255};
    for (Integer y = 0; y < h; ++y) {
      const Byte* row = static_cast<const Byte*>(src->GetScanLine(y));
      Byte* out = F.Indices.data() + size_t(y) * size_t(w);
      // Unpacks bits most significant first: x=10 reads byte 1, bit 5.
      for (Integer x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    const Integer n = 2;
    F.BackgroundIndex = lkcodec::NearestColor(F.Palette.data(), n, Params.GIF_BACKGROUND);
    F.TransparentIndex = lkcodec::NearestColor(F.Palette.data(), n, Params.GIF_TRANSPCOLOR);
    return true;
  }
  TLKQuantizer q(src, F.Palette.data(), 255, F.Colors, -1, 0);
  const Integer n = F.Colors;
  TLKBitmap* alphaCh = alpha ? Bitmap.GetAlphaChannel() : nullptr;
  // Keeps quantizer results in 0..n-1 so that index n stays free for transparency: with n=15, 15
  // becomes 14 and -1 becomes 0.
  auto clampIndex = [n](Integer i) { return Byte(i < 0 ? 0 : i >= n ? n - 1 : i); };
  for (Integer y = 0; y < h; ++y) {
    const Byte* row = static_cast<const Byte*>(src->GetRow(y));
    const Byte* arow = alphaCh ? static_cast<const Byte*>(alphaCh->GetScanLine(y)) : nullptr;
    Byte* out = F.Indices.data() + size_t(y) * size_t(w);
    if (src->GetPixelFormat() == lk8p) {
      for (Integer x = 0; x < w; ++x) out[x] = clampIndex(row[x]);
    } else {
      const TRGB* px = reinterpret_cast<const TRGB*>(row);
      for (Integer x = 0; x < w; ++x) out[x] = clampIndex(q.GetRGBIndex(px[x]));
    }
    // Any alpha below 255, even partial, becomes the fully transparent index n.
    if (arow)
      for (Integer x = 0; x < w; ++x)
        if (arow[x] < 255) out[x] = Byte(n);
    src->FreeAllMaps();
  }
  // For 24-bit sources this asks the quantizer and falls back to the nearest palette colour when
  // its index is out of range.
  auto indexOf = [&](const TRGB& c) {
    if (src->GetPixelFormat() == lk24RGB) {
      const Integer i = q.GetRGBIndex(c);
      if (i >= 0 && i < n) return i;
    }
    return lkcodec::NearestColor(F.Palette.data(), n, c);
  };
  F.BackgroundIndex = indexOf(Params.GIF_BACKGROUND);
  // GIF_TRANSPARENT is forced on so the graphic control flags index n.
  F.TransparentIndex = F.HasAlpha ? n : indexOf(Params.GIF_TRANSPCOLOR);
  if (F.HasAlpha) Params.GIF_TRANSPARENT = true;
  return true;
}

// Entries past the palette's end stay zero: Count 4 with 2 colours gives 6 colour bytes and 6
// zeros.
std::vector<Byte> TableBytes(const std::vector<TRGB>& Palette, Integer Count) {
  std::vector<Byte> out(size_t(Count) * 3, 0);
  for (Integer i = 0; i < Count && i < Integer(Palette.size()); ++i) {
    out[size_t(i) * 3] = Palette[size_t(i)].r;
    out[size_t(i) * 3 + 1] = Palette[size_t(i)].g;
    out[size_t(i) * 3 + 2] = Palette[size_t(i)].b;
  }
  return out;
}

namespace {
bool Fits16(Int64 Value) { return Value >= 0 && Value <= 65535; }
}  // namespace

Int64 ComposablePixels(Int64 DataBytes) {
  constexpr Int64 kFreeScreen = Int64{4096} * 4096;
  // With kMaxPixelsPerByte at 2731, 1000 data bytes allow 1001*2731 = 2,733,731 pixels, so the
  // 4096*4096 floor wins. Negative sizes count as 0.
  return std::max((std::max<Int64>(DataBytes, 0) + 1) * kMaxPixelsPerByte, kFreeScreen);
}

String PlaceProblem(const TIOParamsVals& Params, Integer Width, Integer Height, bool First) {
  const Int64 x = Params.GIF_XPOS, y = Params.GIF_YPOS;
  if (!Fits16(x) || !Fits16(y))
    return "GIF: frame position " + std::to_string(x) + ", " + std::to_string(y) + " outside 0..65535";
  if (!First && (!Fits16(Params.GIF_WINWIDTH) || !Fits16(Params.GIF_WINHEIGHT)))
    return "GIF: screen " + std::to_string(Params.GIF_WINWIDTH) + " x " + std::to_string(Params.GIF_WINHEIGHT) +
           " outside 0..65535";
  // For example, x=65000 with Width 600 needs 65600 and is refused.
  if (!Fits16(x + Width) || !Fits16(y + Height))
    return "GIF: screen " + std::to_string(x + Width) + " x " + std::to_string(y + Height) +
           " that the frame needs at its place outside 0..65535";
  return String();
}

void WriteImageDescriptor(TStream& S, TIOParamsVals& Params, const TGIFFrame& Frame, bool LocalTable,
                          std::atomic<bool>* Abort) {
  Byte d[10] = {kImage};
  PutLe16(d + 1, Word(Params.GIF_XPOS));
  PutLe16(d + 3, Word(Params.GIF_YPOS));
  PutLe16(d + 5, Word(Frame.Width));
  PutLe16(d + 7, Word(Frame.Height));
  // Bit 6 marks interlace, bit 7 a local table, and the low bits hold Bits-1: 8 bits with a local
  // table give 0x87.
  d[9] = Byte((Params.GIF_INTERLACED ? 0x40 : 0) | (LocalTable ? 0x80 | (Frame.Bits - 1) : 0));
  SafeStreamWrite(&S, Abort, d, 10);
}

void WriteLoopBlock(TStream& S, Word Loops, std::atomic<bool>* Abort) {
  // Introducer, label, 11-byte id, sub-block of length 3 (id 1, loop count little-endian at bytes
  // 16-17), then the zero terminator.
  Byte b[19] = {kExtension, kApplication, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  PutLe16(b + 16, Loops);
  SafeStreamWrite(&S, Abort, b, 19);
}

void WriteGraphicControl(TStream& S, TIOParamsVals& Params, const TGIFFrame& Frame, std::atomic<bool>* Abort) {
  Byte g[8] = {kExtension, kGraphicControl, 4, 0, 0, 0, 0, 0};
  // Bit 0 flags transparency and bits 2-4 hold the disposal, masked to 3 bits. The delay is cut to
  // 16 bits.
  g[3] = Byte((Params.GIF_TRANSPARENT ? 1 : 0) | ((Byte(Params.GIF_Disposal) & 7) << 2));
  PutLe16(g + 4, Word(Params.GIF_DELAYTIME));
  g[6] = Byte(Frame.TransparentIndex);
  SafeStreamWrite(&S, Abort, g, 8);
}

}  // namespace gifcodec
