// Icon and cursor reader and icon writer.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "codecs/bmp/bmpfilt.h"
#include "codecs/ico/icofilt.h"
#include "codecs/lkcodecutil.h"
#include "codecs/png/pngfilt.h"
#include "core/lkallocgate.h"
#include "core/lklists.h"
#include "core/lkquantizer.h"
#include "core/lkfilterresample.h"
#include "io/lkformatrow.h"

using lkcodec::Le16;
using lkcodec::Le32;
using lkcodec::PutLe16;
using lkcodec::PutLe32;

namespace {

constexpr Integer kDirHeader = 6, kDirEntry = 16, kInfoHeader = 40;

bool TryDirectory(TStream* Stream, Word Type) {
  if (!Stream) return false;
  const Int64 pos = Stream->Position();
  bool ok = false;
  if (lkcodec::Remaining(*Stream) >= 23) {
    Byte h[kDirHeader];
    if (lkcodec::ReadFull(*Stream, h, kDirHeader) == kDirHeader && Le16(h) == 0 && Le16(h + 2) == Type && Le16(h + 4)) {
      ok = true;
      for (Integer i = 0; ok && i < Le16(h + 4); ++i) {
        Byte e[kDirEntry];
        ok = lkcodec::ReadFull(*Stream, e, kDirEntry) == kDirEntry && e[3] == 0 && Le32(e + 8) != 0 &&
             Int64(Le32(e + 12)) >= kDirHeader + Int64(i + 1) * kDirEntry;
      }
    }
  }
  Stream->Seek(pos, soBeginning);
  return ok;
}

Int64 RowBytes(Int64 Width, Integer Bits) { return ((Width * Bits + 31) / 32) * 4; }

// An icon whose every pixel is opaque returns no mask; a cursor always has one.
void FinishMask(TLKMask*& Mask, bool Cursor) {
  Mask->SyncFull();
  if (!Cursor && Mask->GetFull()) {
    delete Mask;
    Mask = nullptr;
  } else {
    Mask->SyncRect();
  }
}

// Bytes of a file as read: from its start (the directory), or from one
// image's offset on, as far as they were read (to the end of the file, or
// as far as the image can reach).
struct TIconBytes {
  const Byte* Data = nullptr;
  size_t Size = 0;
  Byte operator[](size_t I) const { return Data[I]; }
};

bool IsPNGImage(TIconBytes Image) {
  static const Byte sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return Image.Size >= sizeof sig && std::memcmp(Image.Data, sig, sizeof sig) == 0;
}

// An image stored as PNG data (Length bytes, cut to what Image holds): read
// by the PNG reader at its own size and depth, in 24-bit colour (or 1-bit
// grey), its transparency moved into Mask as for the other images.
void ReadPNGImage(TIconBytes Image, DWORD Length, bool Cursor, TLKBitmap* Bitmap, TIOParamsVals& P,
                  bool ParamsOnly, TProgressRec& Progress, TLKMask*& Mask, bool IgnoreAlpha) {
  const size_t size = std::min<size_t>(Length, Image.Size);
  TLKMemStream png(Image.Data, Int64(size));
  const bool native = P.ISNATIVEPIXELFORMAT;
  P.ISNATIVEPIXELFORMAT = false;
  ReadPNGStream(&png, ParamsOnly ? nullptr : Bitmap, P, ParamsOnly, Progress);
  P.ISNATIVEPIXELFORMAT = native;
  if (ParamsOnly || LKAborted(Progress)) return;
  TLKBitmap* alpha = Bitmap->GetHasAlphaChannel() ? Bitmap->GetAlphaChannel() : nullptr;
  if (!IgnoreAlpha) {
    const Integer w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    if (!Mask) Mask = new TLKMask();
    Mask->AllocateBits(w, h, 8);
    Mask->Fill(255);
    if (alpha)
      for (Integer y = 0; y < h; ++y) std::memcpy(Mask->GetScanLine(y), alpha->GetScanLine(y), size_t(w));
    FinishMask(Mask, Cursor);
  }
  if (alpha) Bitmap->RemoveAlphaChannel();
}

// What an image's directory entry E and info header H say of its layout.
struct TIconLayout {
  Integer Bits = 0;  // bits a pixel; 0 or less: the image's depth cannot be told
  Integer Width = 0, Height = 0;
  Integer PaletteEntries = 0;  // entries of four bytes after the info header
  bool Known = false;          // a depth the decoder draws (others are shown blank)
  Int64 ColourRow = 0, MaskRow = 0;
};

TIconLayout LayoutOf(const Byte* E, const Byte* H, bool Cursor) {
  TIconLayout l;
  const Integer hw = Integer(Le32(H + 4)), hh = Integer(Le32(H + 8));
  // The image's own header gives its depth; a cursor's entry holds its hot
  // spot where an icon's holds planes and bit count, and its colour count
  // is not always the palette's, so cursors decode by the icon rules.
  const Integer colours = E[2];
  Integer bits = Le16(H + 14);
  if (bits == 0 && !Cursor) bits = Le16(E + 6);
  if (bits == 0) bits = colours ? _NColToBitsPixel(colours) : 0;
  l.Bits = bits;
  if (bits <= 0) return l;
  l.Width = E[0] ? E[0] : hw;
  l.Height = E[1] ? E[1] : hh / 2;
  if (!Cursor && E[0] && hw && E[0] != hw && hw > 0 && hh > 0 && hw < 2048 && hh < 2048) {
    l.Width = hw;
    l.Height = hh / 2;
  }
  // The palette holds the entries the info header counts (a shorter one than
  // the depth allows is common), or all the depth allows.
  if (bits <= 8) {
    const Integer full = 1 << std::min(bits, 8);
    const DWORD used = Le32(H + 32);
    l.PaletteEntries = used > 0 && used < DWORD(full) ? Integer(used) : full;
  }
  l.Known = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
  l.ColourRow = RowBytes(l.Width, bits);
  l.MaskRow = RowBytes(l.Width, 1);
  return l;
}

// The bytes from an image's offset that its decoding may look at, E its
// directory entry and Head the first bytes there (as many as are, up to an
// info header). At most Available.
Int64 ImageExtent(const Byte* E, TIconBytes Head, bool Cursor, Int64 Available) {
  if (IsPNGImage(Head)) return std::min<Int64>(Le32(E + 8), Available);
  if (Head.Size < size_t(kInfoHeader)) return std::min<Int64>(kInfoHeader, Available);
  const TIconLayout l = LayoutOf(E, Head.Data, Cursor);
  const Int64 head = kInfoHeader + Int64(l.PaletteEntries) * 4;
  if (l.Bits <= 0 || l.Width <= 0 || l.Height <= 0 || head >= Available) return std::min(head, Available);
  // The colour rows (of a depth the decoder draws), then the transparency rows.
  const Int64 row = (l.Known ? l.ColourRow : 0) + l.MaskRow;
  if (row > (Available - head) / l.Height) return Available;
  return head + row * l.Height;
}

// Reads one image of an icon or cursor file: Dir holds the file from its
// start (its directory at least), Image the file from the chosen entry's
// offset on (null when that entry is not reached).
void ReadImage(TIconBytes Dir, const std::function<TIconBytes(Int64 Offset)>& ImageAt, bool Cursor,
               TLKBitmap* Bitmap, TIOParamsVals& P, bool ParamsOnly, TProgressRec& Progress, TLKMask*& Mask,
               bool IgnoreAlpha) {
  const Integer count = Le16(Dir.Data + 4);
  const Integer index = Cursor ? P.CUR_IMAGEINDEX : P.ICO_IMAGEINDEX;
  // A directory cut short, or (for a load) an index past it, loads nothing.
  const Integer entries = (index >= 0 && index < count ? index : 0) + 1;
  if (count <= 0 || Dir.Size < size_t(kDirHeader + entries * kDirEntry))
    return LKAbort(Progress, "ICO: the directory is cut short");
  if (index < 0 || index >= count) {
    if (!ParamsOnly) LKAbort(Progress, "ICO: the directory holds no image " + IntToStr(index));
    return;
  }
  if (!Cursor) {
    for (Integer i = 0; i < 16; ++i) {
      P.ICO_PageSizes[i] = TSize{};
      P.ICO_PageBitCounts[i] = 0;
    }
    for (Integer i = 0; i < std::min(count, 16); ++i) {
      const size_t at = size_t(kDirHeader + i * kDirEntry);
      if (at + kDirEntry > Dir.Size) break;
      const Byte* e = Dir.Data + at;
      P.ICO_PageSizes[i] = TSize{e[0], e[1]};
      Integer bits = Le16(e + 6);
      if (bits == 0) bits = std::max(_NColToBitsPixel(e[2]), 0);
      P.ICO_PageBitCounts[i] = bits ? bits : 24;
    }
  }
  const Byte* e = Dir.Data + kDirHeader + index * kDirEntry;
  if (Cursor) {
    P.CUR_XHOTSPOT = Le16(e + 4);
    P.CUR_YHOTSPOT = Le16(e + 6);
  }
  const TIconBytes image = ImageAt(Le32(e + 12));
  if (IsPNGImage(image))
    return ReadPNGImage(image, Le32(e + 8), Cursor, Bitmap, P, ParamsOnly, Progress, Mask, IgnoreAlpha);
  if (image.Size < size_t(kInfoHeader)) return LKAbort(Progress, "ICO: damaged or unsupported data");
  const Byte* h = image.Data;
  const Integer xppm = Integer(Le32(h + 24)), yppm = Integer(Le32(h + 28));
  P.DPIX = xppm < 1 ? gDefaultDPIX : lkcodec::PpmToDpi(xppm);
  P.DPIY = yppm < 1 ? gDefaultDPIY : lkcodec::PpmToDpi(yppm);
  const TIconLayout layout = LayoutOf(e, h, Cursor);
  const Integer bits = layout.Bits;
  if (bits <= 0) return LKAbort(Progress, "ICO: damaged or unsupported data");
  P.BITSPERSAMPLE = bits <= 8 ? bits : 8;
  P.SAMPLESPERPIXEL = bits <= 8 ? 1 : bits == 32 ? 4 : 3;
  const Integer w = layout.Width, ht = layout.Height;
  const bool palette = bits <= 8;
  size_t at = kInfoHeader;
  std::vector<TRGB> pal(256, TRGB{0, 0, 0});
  P.SetColorMapCount(0);
  if (palette) {
    const Integer n = layout.PaletteEntries;
    P.SetColorMapCount(n);
    for (Integer i = 0; i < n; ++i, at += 4) {
      if (at + 4 <= image.Size) pal[size_t(i)] = TRGB{image[at], image[at + 1], image[at + 2]};
      P.ColorMap[size_t(i)] = pal[size_t(i)];
    }
  }
  P.WIDTH = w;
  P.HEIGHT = ht;
  if (ParamsOnly) return;
  if (w <= 0 || ht <= 0) return LKAbort(Progress, "ICO: damaged or unsupported data");
  const bool known = layout.Known;
  const Int64 colourRow = layout.ColourRow, maskRow = layout.MaskRow;
  const Int64 left = Int64(image.Size) - Int64(at);
  // An image needs its colour rows; a header claiming more than the file
  // holds is refused before anything is allocated.
  if (known && colourRow > left / ht) return LKAbort(Progress, "ICO: damaged or unsupported data");
  // Every icon image carries its transparency rows, one bit a pixel; an image
  // of an unknown depth (shown blank) is held to them, so a few bytes cannot
  // claim a huge picture.
  if (!known && maskRow > left / ht) return LKAbort(Progress, "ICO: damaged or unsupported data");
  // A 1-bit image of black and white (in either order) is bilevel; one of
  // two other colours reads through its palette, as deeper ones do.
  const TRGB black{0, 0, 0}, white{255, 255, 255};
  const bool white0 = pal[0] == white && pal[1] == black;
  const bool bilevel = bits == 1 && ((pal[0] == black && pal[1] == white) || white0);
  const TLKPixelFormat fmt = bilevel ? lk1g : lk24RGB;
  // The least the image takes of the file (its colour rows, or its
  // transparency rows when its depth is unknown): the images of one file
  // read one by one are held to the file's bytes together.
  TLKPictureRequest request;
  request.Width = w;
  request.Height = ht;
  request.BitsPerPixel = bilevel ? 1 : 24;
  request.MinCodedBytes = (known ? colourRow : maskRow) * ht;
  if (!LKAllowPicture(request, Progress, "ICO")) return;
  Bitmap->Allocate(w, ht, fmt);
  const bool useMask = !IgnoreAlpha;
  if (useMask) {
    if (!Mask) Mask = new TLKMask();
    Mask->AllocateBits(w, ht, 8);
    Mask->Fill(255);
  }
  const TRGB bg = Cursor ? P.CUR_BACKGROUND : P.ICO_BACKGROUND;
  const bool whiteBg = bg == TRGB{255, 255, 255};
  if (!known) {
    for (Integer y = 0; y < ht; ++y) std::memset(Bitmap->GetScanLine(y), 0, size_t(Bitmap->GetRowLen()));
  } else {
    // Every depth but 32 bits (whose alpha is in its pixels) takes its
    // transparency from the AND mask.
    const size_t andStart = at + size_t(colourRow * ht);
    auto andBit = [&](Integer r, Integer x) {
      const size_t p = andStart + size_t(r * maskRow + x / 8);
      return bits != 32 && p < image.Size && (image[p] >> (7 - (x & 7))) & 1;
    };
    for (Integer r = 0; r < ht; ++r) {
      const Integer y = ht - 1 - r;
      const Byte* src = image.Data + at + size_t(r) * size_t(colourRow);
      Byte* row = static_cast<Byte*>(Bitmap->GetScanLine(y));
      Byte* m = useMask ? Mask->GetScanLine(y) : nullptr;
      TRGB* px = reinterpret_cast<TRGB*>(row);
      if (bilevel) {
        std::memcpy(row, src, size_t((w + 7) / 8));
        if (white0)
          for (Integer i = 0; i < (w + 7) / 8; ++i) row[i] = Byte(~row[i]);
      }
      for (Integer x = 0; x < w; ++x) {
        switch (bits) {
          case 1:
            if (!bilevel) px[x] = pal[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
          case 4: px[x] = pal[size_t(x & 1 ? src[x / 2] & 15 : src[x / 2] >> 4)]; break;
          case 8: px[x] = pal[src[x]]; break;
          case 24: px[x] = TRGB{src[x * 3], src[x * 3 + 1], src[x * 3 + 2]}; break;
          case 32:
            px[x] = TRGB{src[x * 4], src[x * 4 + 1], src[x * 4 + 2]};
            if (m) m[x] = src[x * 4 + 3];
            break;
          default: break;
        }
        if (andBit(r, x)) {
          if (m) m[x] = 0;
          if (bilevel) {
            // Transparent 1-bit pixels show the background: white on white.
            const bool bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            const bool on = whiteBg ? !bit : bit;
            if (on) row[x >> 3] |= Byte(0x80 >> (x & 7));
            else row[x >> 3] &= Byte(~(0x80 >> (x & 7)));
          } else {
            px[x] = bg;
          }
        }
      }
    }
  }
  Bitmap->FreeAllMaps();
  if (useMask) {
    FinishMask(Mask, Cursor);
  }
}

void ReadIconOrCursor(TStream* Stream, bool Cursor, TLKBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                      TProgressRec& Progress, TLKMask*& Mask, bool IgnoreAlpha) {
  if (!Stream) return LKAbort(Progress, "ICO: damaged or unsupported data");
  const Int64 start = Stream->Position();
  const std::vector<Byte> data = lkcodec::ReadRest(*Stream);
  Stream->Seek(start, soBeginning);
  if (!Cursor && data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
    return BMPReadStream(Stream, Bitmap, Int64(data.size()), Params, Progress, ParamsOnly, false, Mask, IgnoreAlpha);
  if (data.size() < kDirHeader) return LKAbort(Progress, "ICO: damaged or unsupported data");
  const TIconBytes whole{data.data(), data.size()};
  const auto imageAt = [&](Int64 Offset) {
    return Offset < Int64(data.size()) ? TIconBytes{data.data() + Offset, data.size() - size_t(Offset)} : TIconBytes{};
  };
  ReadImage(whole, imageAt, Cursor, Bitmap, Params, ParamsOnly, Progress, Mask, IgnoreAlpha);
}

// The images of an icon file read one after another (or in any order): the
// directory is read once, when the source is made, and each image from its
// own offset, only the bytes its decoding can reach. Each image read for
// the first time is charged to the file's budget, so the images together
// decode to no more than the file holds, however many entries point at
// the same data.
class TIconPages final : public TLKPageSource {
 public:
  TIconPages(TStream& S, bool Cursor) : FStream(S), FStart(S.Position()), FCursor(Cursor) {
    FFileBytes = lkcodec::Remaining(S);
    try {
      if (TryDirectory(&S, 1) || TryDirectory(&S, 2)) {
        FCount = _EnumICOImStream(&S);
        FDir = lkcodec::ReadRest(S, kDirHeader + Int64(FCount) * kDirEntry);
      }
    } catch (...) {
      FCount = 0;
    }
    FCharged.assign(size_t(FCount), false);
    S.Seek(FStart, soBeginning);
  }

  Integer Count() const override { return FCount; }

  void Seek(Integer Index) override { FNext = Index; }

  void ReadNext(TLKFormatJob& J) override {
    const Integer i = FNext++;
    J.PageCount = FCount;
    if (i < 0 || i >= FCount) return LKAbort(J.Progress, "ICO: the directory holds no image " + IntToStr(i));
    J.Params.SetImageIndex(i);
    std::vector<Byte> image;
    const auto imageAt = [&](Int64 Offset) {
      const Int64 available = FFileBytes - Offset;
      if (Offset < 0 || available <= 0) return TIconBytes{};
      FStream.Seek(FStart + Offset, soBeginning);
      image = lkcodec::ReadRest(FStream, std::min<Int64>(kInfoHeader, available));
      const Byte* e = FDir.data() + kDirHeader + i * kDirEntry;
      const Int64 extent = ImageExtent(e, TIconBytes{image.data(), image.size()}, FCursor, available);
      if (extent > Int64(image.size())) {
        std::vector<Byte> more = lkcodec::ReadRest(FStream, extent - Int64(image.size()));
        image.insert(image.end(), more.begin(), more.end());
      }
      return TIconBytes{image.data(), image.size()};
    };
    TLKMask* none = nullptr;
    TLKMask*& mask = J.IgnoreAlpha ? none : J.Mask;
    const bool first = !FCharged[size_t(i)];
    std::optional<TLKFileBudget> budget;
    if (first) budget.emplace(FFileBytes, FPictures, FCoded);
    ReadImage(TIconBytes{FDir.data(), FDir.size()}, imageAt, FCursor, J.Bitmap, J.Params, false, J.Progress, mask,
              J.IgnoreAlpha);
    if (budget && !LKAborted(J.Progress)) {
      FPictures = budget->PictureBytes();
      FCoded = budget->CodedBytes();
      FCharged[size_t(i)] = true;
    }
    FStream.Seek(FStart, soBeginning);
  }

 private:
  TStream& FStream;
  Int64 FStart;
  bool FCursor;
  Int64 FFileBytes = 0;
  Integer FCount = 0;
  Integer FNext = 0;
  std::vector<Byte> FDir;
  std::vector<bool> FCharged;
  Int64 FPictures = 0, FCoded = 0;
};

}  // namespace

bool ICOTryStream(TStream* Stream) { return TryDirectory(Stream, 1); }
std::unique_ptr<TLKPageSource> LKReadICOPages(TStream& Stream) { return std::make_unique<TIconPages>(Stream, false); }
bool CURTryStream(TStream* Stream) { return TryDirectory(Stream, 2); }

Integer _EnumICOImStream(TStream* Stream) {
  if (!Stream) return 0;
  const Int64 pos = Stream->Position();
  Byte h[kDirHeader] = {};
  const bool ok = lkcodec::ReadFull(*Stream, h, kDirHeader) == kDirHeader;
  Stream->Seek(pos, soBeginning);
  return ok ? Le16(h + 4) : 0;
}

void ICOReadStream(TStream* Stream, TLKBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   TProgressRec& Progress, TLKMask*& Mask, bool IgnoreAlpha) {
  ReadIconOrCursor(Stream, false, Bitmap, Params, ParamsOnly, Progress, Mask, IgnoreAlpha);
}

void CURReadStream(TStream* Stream, TLKBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   TProgressRec& Progress, TLKMask*& Mask, bool IgnoreAlpha) {
  ReadIconOrCursor(Stream, true, Bitmap, Params, ParamsOnly, Progress, Mask, IgnoreAlpha);
}

namespace {

// Writes one icon image of Work (lk1g for depth 1, lk24RGB otherwise) at
// Depth: the info header, palette, colour rows and AND mask, whose set bits
// are the pixels of alpha below 255 (at 32 bits too, for readers that know
// no alpha). With KeepZero and such pixels, palette entry 0 is kept for
// them and the quantiser's colours follow; otherwise transparency is only
// in the AND mask. Transparent pixels of 24 bits are written black, which
// the mask leaves unseen. Reports progress per band of rows as image Index
// of Count and stops when the save is cancelled. Returns the quantiser's
// colours.
std::vector<TRGB> WriteIconImage(TStream& S, TLKBitmap& Work, Integer Depth, bool KeepZero, Integer DpiX,
                                 Integer DpiY, TProgressRec& Progress, Integer Index, Integer Count) {
  std::atomic<bool>* Abort = Progress.AbortFlag;
  const Integer w = Work.GetWidth(), h = Work.GetHeight();
  const Integer rowLen = Integer(RowBytes(w, Depth)), maskRow = Integer(RowBytes(w, 1));
  Byte ih[kInfoHeader] = {};
  PutLe32(ih, kInfoHeader);
  PutLe32(ih + 4, DWORD(w));
  PutLe32(ih + 8, DWORD(h * 2));
  PutLe16(ih + 12, 1);
  PutLe16(ih + 14, Word(Depth));
  const DWORD imageSize = Depth == 1 ? DWORD(h * rowLen + w * h / 8) : Depth <= 8 ? DWORD(w * h / 8 + h * rowLen) : 0;
  PutLe32(ih + 20, imageSize);
  PutLe32(ih + 24, DWORD(lkcodec::DpiToPpm(DpiX)));
  PutLe32(ih + 28, DWORD(lkcodec::DpiToPpm(DpiY)));
  SafeStreamWrite(&S, Abort, ih, kInfoHeader);
  TLKBitmap* alpha = Work.GetHasAlphaChannel() ? Work.GetAlphaChannel() : nullptr;
  std::vector<TRGB> pal, colours;
  std::unique_ptr<TLKQuantizer> q;
  bool clear = false;
  for (Integer y = 0; alpha && !clear && y < h; ++y) {
    const Byte* a = static_cast<const Byte*>(alpha->GetScanLine(y));
    clear = std::any_of(a, a + w, [](Byte v) { return v < 255; });
  }
  const Integer first = KeepZero && clear ? 1 : 0;
  if (Depth == 1) {
    pal = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  } else if (Depth <= 8) {
    const Integer entries = 1 << Depth;
    colours.assign(size_t(entries - first), TRGB{0, 0, 0});
    q = std::make_unique<TLKQuantizer>(&Work, colours.data(), entries - first - 1, entries - first, -1, 0);
    pal.assign(size_t(first), TRGB{0, 0, 0});
    pal.insert(pal.end(), colours.begin(), colours.end());
  }
  if (!pal.empty()) {
    std::vector<Byte> pb(pal.size() * 4, 0);
    for (size_t k = 0; k < pal.size(); ++k) {
      pb[k * 4] = pal[k].b;
      pb[k * 4 + 1] = pal[k].g;
      pb[k * 4 + 2] = pal[k].r;
    }
    SafeStreamWrite(&S, Abort, pb.data(), Integer(pb.size()));
  }
  std::vector<Byte> row(static_cast<size_t>(rowLen));
  for (Integer r = 0; r < h; ++r) {
    if (r % 16 == 0) {
      if (Progress.OnProgress) lkcodec::Report(Progress, LKTrunc((Index + double(r) / h) * 100 / Count));
      if (LKAborted(Progress)) return colours;
    }
    const Integer y = h - 1 - r;
    std::fill(row.begin(), row.end(), 0);
    const Byte* s = static_cast<const Byte*>(Work.GetScanLine(y));
    const TRGB* px = reinterpret_cast<const TRGB*>(s);
    const Byte* a = alpha ? static_cast<const Byte*>(alpha->GetScanLine(y)) : nullptr;
    if (Depth == 1) std::memcpy(row.data(), s, size_t((w + 7) / 8));
    for (Integer x = 0; x < w && Depth != 1; ++x) {
      switch (Depth) {
        case 24:
          if (!a || a[x] == 255) std::memcpy(&row[size_t(x) * 3], &px[x], 3);
          break;
        case 32:
          std::memcpy(&row[size_t(x) * 4], &px[x], 3);
          row[size_t(x) * 4 + 3] = a ? a[x] : 255;
          break;
        default: {
          const Integer top = (1 << Depth) - 1 - first;
          const Integer idx = first && a[x] < 255 ? 0 : std::clamp(q->GetRGBIndex(px[x]), 0, top) + first;
          if (Depth == 8) row[size_t(x)] = Byte(idx);
          else row[size_t(x / 2)] |= Byte(x & 1 ? idx : idx << 4);
        }
      }
    }
    SafeStreamWrite(&S, Abort, row.data(), rowLen);
  }
  std::vector<Byte> mrow(static_cast<size_t>(maskRow));
  for (Integer r = 0; r < h; ++r) {
    std::fill(mrow.begin(), mrow.end(), 0);
    if (clear) {
      const Byte* a = static_cast<const Byte*>(alpha->GetScanLine(h - 1 - r));
      for (Integer x = 0; x < w; ++x)
        if (a[x] < 255) mrow[size_t(x / 8)] |= Byte(0x80 >> (x & 7));
    }
    SafeStreamWrite(&S, Abort, mrow.data(), maskRow);
  }
  return colours;
}

// Fills directory entry I (width and height bytes, colours, planes, bits,
// byte length, offset).
void PutEntry(std::vector<Byte>& Dir, Integer I, Integer W, Integer H, Integer Depth, Int64 Length, Int64 Offset) {
  Byte* e = &Dir[size_t(kDirHeader + I * kDirEntry)];
  e[0] = Byte(W);
  e[1] = Byte(H);
  if (Depth >= 24) {
    PutLe16(e + 4, 1);
    PutLe16(e + 6, Word(Depth));
  } else {
    e[2] = Byte(std::min(1 << Depth, 255));
  }
  PutLe32(e + 8, DWORD(Length));
  PutLe32(e + 12, DWORD(Offset));
}

// Depth for a bit count asked of an image: 8, 32, 4 and 1 as they are,
// 0 from the samples and bits, everything else 24.
Integer DepthFor(Integer Requested, Integer Samples, Integer Bits) {
  if (Requested == 8 || Requested == 32 || Requested == 4 || Requested == 1) return Requested;
  if (Requested != 0) return 24;
  return Samples == 3 && Bits == 8 ? 24 : Samples == 4 && Bits == 8 ? 32 : Samples == 1 && Bits == 1 ? 1
         : Samples == 1 && Bits == 4                                ? 4
                                                                    : 8;
}

void ToDepthFormat(TLKBitmap& Work, Integer Depth) {
  const TLKPixelFormat want = Depth == 1 ? lk1g : lk24RGB;
  if (Work.GetPixelFormat() == want) return;
  if (want != lk1g) return Work.SetPixelFormat(want);
  // One bit: the bilevel rule of the other writers (a page of one colour
  // keeps its lightness), the alpha channel kept for the mask.
  std::unique_ptr<TLKBitmap> bw = lkcodec::BlackAndWhite(Work);
  std::unique_ptr<TLKBitmap> alpha;
  if (Work.GetHasAlphaChannel()) {
    alpha = std::make_unique<TLKBitmap>();
    alpha->Assign(Work.GetAlphaChannel());
  }
  Work.Assign(bw.get());
  if (alpha) Work.GetAlphaChannel()->Assign(alpha.get());
}

}  // namespace

void ICOWriteStream(TStream* Stream, TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                    const std::vector<TSize>& Sizes, const std::vector<Integer>& BitCounts) {
  if (!Stream || !Bitmap || Bitmap->IsEmpty()) return LKAbort(Progress, "ICO: damaged or unsupported data");
  TStream& S = *Stream;
  std::atomic<bool>* abort = Progress.AbortFlag;
  const Integer n = Integer(std::min<size_t>(Sizes.size(), 65535));
  // An icon of no image is no icon: a save without sizes is refused.
  if (n == 0) return LKAbort(Progress, "ICO: no image sizes are given");
  const Int64 start = S.Position();
  std::vector<Byte> dir(size_t(kDirHeader + n * kDirEntry), 0);
  PutLe16(&dir[2], 1);
  PutLe16(&dir[4], Word(n));
  SafeStreamWrite(&S, abort, dir.data(), Integer(dir.size()));
  Params.SetColorMapCount(0);
  if (Bitmap->GetPixelFormat() != lk24RGB) Params.BITSPERSAMPLE = Params.SAMPLESPERPIXEL = 1;
  for (Integer i = 0; i < n; ++i) {
    if (LKAborted(Progress)) return;
    const Integer w = std::clamp(Sizes[size_t(i)].cx, 1, 256), h = std::clamp(Sizes[size_t(i)].cy, 1, 256);
    // The working copy: the picture resampled to the size.
    TLKBitmap work;
    work.Assign(Bitmap);
    _LKResampleLKBitmap2(&work, work.GetPixelFormat() == lk1g ? rfNone : rfFastLinear, w, h);
    const Integer depth =
        DepthFor(i < Integer(BitCounts.size()) ? BitCounts[size_t(i)] : 0, Params.SAMPLESPERPIXEL, Params.BITSPERSAMPLE);
    ToDepthFormat(work, depth);
    const Int64 imageStart = S.Position();
    const std::vector<TRGB> colours = WriteIconImage(S, work, depth, true, Params.DPIX, Params.DPIY, Progress, i, n);
    if (LKAborted(Progress)) return;
    if (!colours.empty()) {
      Params.SetColorMapCount(Integer(colours.size()));
      std::copy(colours.begin(), colours.end(), Params.ColorMap.begin());
    }
    // The entry names the size written: a size asked outside 1 to 256 is
    // written clamped, and an entry naming another would not read back.
    PutEntry(dir, i, w, h, depth, S.Position() - imageStart, imageStart - start);
  }
  const Int64 end = S.Position();
  S.Seek(start, soBeginning);
  SafeStreamWrite(&S, abort, dir.data(), Integer(dir.size()));
  S.Seek(end, soBeginning);
}

void ICOWriteStream2(TStream* Stream, const std::vector<TLKIconImage>& Images, TProgressRec& Progress) {
  if (!Stream) return LKAbort(Progress, "ICO: damaged or unsupported data");
  TStream& S = *Stream;
  std::atomic<bool>* abort = Progress.AbortFlag;
  std::vector<TLKIconImage> images;
  for (const TLKIconImage& im : Images)
    if (im.Bitmap && !im.Bitmap->IsEmpty()) images.push_back(im);
  const Integer n = Integer(std::min<size_t>(images.size(), 65535));
  if (n == 0) return LKAbort(Progress, "ICO: damaged or unsupported data");
  const Int64 start = S.Position();
  std::vector<Byte> dir(size_t(kDirHeader + n * kDirEntry), 0);
  PutLe16(&dir[2], 1);
  PutLe16(&dir[4], Word(n));
  SafeStreamWrite(&S, abort, dir.data(), Integer(dir.size()));
  for (Integer i = 0; i < n; ++i) {
    if (LKAborted(Progress)) return;
    TIOParamsVals* params = images[size_t(i)].Params;
    TLKBitmap work;
    work.Assign(images[size_t(i)].Bitmap);
    // Each image keeps its size. With parameters the depth follows their
    // samples and bits, a two-level picture being 1 bit; a palette or grey
    // picture keeps the depth its parameters give rather than being
    // thresholded to black and white. Without parameters the depth follows
    // the pixel format.
    const TLKPixelFormat f = work.GetPixelFormat();
    Integer depth;
    if (params) {
      if (f == lk1g) params->BITSPERSAMPLE = params->SAMPLESPERPIXEL = 1;
      depth = DepthFor(0, params->SAMPLESPERPIXEL, params->BITSPERSAMPLE);
    } else {
      depth = f == lk1g ? 1 : f == lk8p ? 8 : work.GetHasAlphaChannel() ? 32 : 24;
    }
    ToDepthFormat(work, depth);
    const Int64 imageStart = S.Position();
    WriteIconImage(S, work, depth, false, params ? params->DPIX : gDefaultDPIX, params ? params->DPIY : gDefaultDPIY,
                   Progress, i, n);
    if (LKAborted(Progress)) return;
    PutEntry(dir, i, work.GetWidth(), work.GetHeight(), depth, S.Position() - imageStart, imageStart - start);
  }
  const Int64 end = S.Position();
  S.Seek(start, soBeginning);
  SafeStreamWrite(&S, abort, dir.data(), Integer(dir.size()));
  S.Seek(end, soBeginning);
}
