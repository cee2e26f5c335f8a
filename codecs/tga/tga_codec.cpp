// TGA reader and writer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/lkcodecutil.h"
#include "codecs/tga/tgafilt.h"
#include "core/lkprocutils.h"
#include "core/lkquantizer.h"
#include "platform/pixelbits.h"

using lkcodec::Le16;
using lkcodec::Le32;
using lkcodec::PutLe16;
using lkcodec::PutLe32;

namespace {

// A TGA file here is an 18-byte header, a 495-byte extension area and a 26-byte footer, which
// holds the extension offset in its first four bytes and the 18-byte signature (its terminating
// zero included) at its end.
constexpr Integer kHeader = 18, kExtension = 495, kFooter = 26;
const char kSignature[] = "TRUEVISION-XFILE.";

// Types 1, 2 and 3 are colour-mapped, true-colour and grey; adding 8 gives their run-length forms,
// which is how the reader tells compression apart (type >= 9).
bool TypeOk(Byte t) { return t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11; }
// Depth 4 passes this check but the reader refuses it after the header parameters are filled.
bool DepthOk(Byte d) { return d == 1 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32; }

// Stops at the first zero byte or after n bytes, whichever comes first.
String FixedText(const Byte* p, size_t n) { return String(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n)); }

}  // namespace

// Steps back by the bytes actually read, so the position is restored even on a short stream; it
// also requires a map type of 0 or 1 and a non-zero width and height.
bool TryTGA(TStream* Stream) {
  if (!Stream) return false;
  Byte h[kHeader];
  const Int64 got = lkcodec::ReadFull(*Stream, h, kHeader);
  Stream->Seek(-got, soCurrent);
  return got == kHeader && TypeOk(h[2]) && DepthOk(h[16]) && h[1] <= 1 && Le16(h + 12) && Le16(h + 14);
}

// The whole rest of the stream is read into memory and the position is put back to where it
// started, so later offsets (the extension area's included) count from that start.
void ReadTGAStream(TStream* Stream, TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                   bool ParamsOnly, TLKMask*& Mask, bool IgnoreAlpha) {
  if (!Stream) return LKAbort(Progress, "TGA: damaged or unsupported data");
  TStream& S = *Stream;
  const Int64 start = S.Position();
  const std::vector<Byte> d = lkcodec::ReadRest(S);
  S.Seek(start, soBeginning);
  TIOParamsVals& P = Params;
  // Each metadata value is reset first, so a file without an extension area reports these defaults
  // rather than values left over from an earlier read.
  P.TGA_AUTHOR.clear();
  P.TGA_IMAGENAME.clear();
  P.TGA_DATE = Now();
  P.TGA_BACKGROUND = TRGB{0, 0, 0};
  P.TGA_ASPECTRATIO = 1.0;
  P.TGA_GAMMA = 2.2;
  // The footer is trusted only when the last 18 bytes match the signature; its first four bytes
  // give the extension area's offset from the start of the data.
  if (d.size() >= kHeader + kFooter && std::memcmp(d.data() + d.size() - 18, kSignature, 18) == 0) {
    const DWORD ext = Le32(d.data() + d.size() - kFooter);
    // The offset must leave room for the whole 495-byte area inside the data; an offset of zero
    // means the file has none.
    if (ext != 0 && Int64(ext) + kExtension <= Int64(d.size())) {
      const Byte* e = d.data() + ext;
      P.TGA_AUTHOR = FixedText(e + 2, 41);
      const Word mo = Le16(e + 367), dy = Le16(e + 369), yr = Le16(e + 371), hr = Le16(e + 373), mi = Le16(e + 375),
                 se = Le16(e + 377);
      TDateTime date = 0;
      // A date is taken only when every field is in range and TryEncodeDate accepts the day, so a
      // date such as 30 February leaves the default of Now().
      if (yr >= 1 && yr <= 2499 && mo >= 1 && mo <= 12 && dy >= 1 && dy <= 31 && hr < 24 && mi < 60 && se < 60 &&
          TryEncodeDate(yr, mo, dy, date))
        P.TGA_DATE = date + EncodeTime(hr, mi, se, 0);
      P.TGA_IMAGENAME = FixedText(e + 379, 41);
      // The file holds red at 471 and blue at 473; TRGB is built blue first, as the writer lays
      // them out.
      P.TGA_BACKGROUND = TRGB{e[473], e[472], e[471]};
      const Word an = Le16(e + 474), ad = Le16(e + 476), gn = Le16(e + 478), gd = Le16(e + 480);
      // A ratio with a zero numerator or denominator keeps the default (1.0 aspect, 2.2 gamma).
      if (an && ad) P.TGA_ASPECTRATIO = double(an) / ad;
      if (gn && gd) P.TGA_GAMMA = double(gn) / gd;
    }
  }
  // The header is checked only after the footer, since the footer test already needs 44 bytes.
  if (d.size() < kHeader) return LKAbort(Progress, "TGA: damaged or unsupported data");
  const Byte* h = d.data();
  const Byte idLen = h[0], mapType = h[1], type = h[2], mapEntry = h[7], depth = h[16], desc = h[17];
  const Word mapFirst = Le16(h + 3), mapLen = Le16(h + 5);
  const Integer w = Le16(h + 12), ht = Le16(h + 14);
  P.TGA_XPOS = Le16(h + 8);
  P.TGA_YPOS = Le16(h + 10);
  if (!TypeOk(type) || !DepthOk(depth) || mapType > 1) return LKAbort(Progress, "TGA: damaged or unsupported data");
  size_t at = kHeader;
  // The image ID is cut to the bytes the data holds, but the position still advances by the whole
  // declared length.
  P.TGA_DESCRIPTOR = FixedText(h + at, std::min<size_t>(idLen, d.size() - at));
  at += idLen;
  TRGB pal[256];
  Byte palAlpha[256];
  std::fill(palAlpha, palAlpha + 256, 255);
  bool mapAlpha = false;
  // Default palette: index j*32+k*4+l gets red from j (8 levels), green from k (8) and blue from l
  // (4); index 0 is (28,28,60) in red, green, blue. It stays in any slot a colour map leaves
  // unset.
  for (Integer j = 0; j < 8; ++j)
    for (Integer k = 0; k < 8; ++k)
      for (Integer l = 0; l < 4; ++l) pal[j * 32 + k * 4 + l] = TRGB{Byte(64 * l + 60), Byte(32 * k + 28), Byte(32 * j + 28)};
  P.TGA_GRAYLEVEL = false;
  if (mapType == 1) {
    // Bytes per map entry, rounded up: 15 or 16 bits take 2, 24 take 3, 32 take 4.
    const Integer eb = (mapEntry + 7) / 8;
    // The position advances over every entry, skipped ones included, so the pixels start after the
    // whole map; a map cut short by the data stops here.
    for (Integer i = 0; i < mapLen; ++i, at += size_t(eb)) {
      const Integer slot = mapFirst + i;
      if (at + size_t(eb) > d.size()) break;
      if (slot > 255) continue;  // entries past the 256 the palette holds are skipped
      const Byte* e = d.data() + at;
      if (mapEntry == 15 || mapEntry == 16) {
        const Word v = Le16(e);
        // Five bits per sample, blue in the lowest bits; the top bit of a 16-bit entry is ignored.
        pal[slot] = TRGB{LKSampleTo8(v, 5), LKSampleTo8(v >> 5, 5), LKSampleTo8(v >> 10, 5)};
      } else if (mapEntry == 24 || mapEntry == 32) {
        pal[slot] = TRGB{e[0], e[1], e[2]};
        if (mapEntry == 32) {
          palAlpha[slot] = e[3];
          mapAlpha = true;
        }
      }
    }
    // The reported map counts from index 0 and holds at most 256 colours, whatever the first-entry
    // index was.
    const Integer n = std::min<Integer>(mapLen, 256);
    P.SetColorMapCount(n);
    std::copy(pal, pal + n, P.ColorMap.begin());
  } else if (depth == 8) {
    for (Integer i = 0; i < 256; ++i) pal[i] = TRGB{Byte(i), Byte(i), Byte(i)};
    P.TGA_GRAYLEVEL = true;
  } else if (depth == 1) {
    pal[0] = TRGB{0, 0, 0};
    pal[1] = TRGB{255, 255, 255};
  }
  // P.BITSPERSAMPLE and P.SAMPLESPERPIXEL are not touched for depth 4 (the default case below).
  const bool rle = type >= 9;
  P.TGA_COMPRESSED = rle;
  P.WIDTH = w;
  P.HEIGHT = ht;
  P.DPIX = gDefaultDPIX;
  P.DPIY = gDefaultDPIY;
  switch (depth) {
    case 1: P.BITSPERSAMPLE = 1; P.SAMPLESPERPIXEL = 1; break;
    case 8: P.BITSPERSAMPLE = 8; P.SAMPLESPERPIXEL = 1; break;
    case 16: P.BITSPERSAMPLE = 5; P.SAMPLESPERPIXEL = 3; break;
    case 24: P.BITSPERSAMPLE = 8; P.SAMPLESPERPIXEL = 3; break;
    case 32: P.BITSPERSAMPLE = 8; P.SAMPLESPERPIXEL = 4; break;
    default: break;
  }
  // A parameters-only read ends here, before any pixel data is checked or memory allocated.
  if (ParamsOnly) return;
  // 4-bit pixels and run-length 1-bit pictures are not decoded.
  if (depth == 4 || (depth == 1 && rle) || w == 0 || ht == 0) return LKAbort(Progress, "TGA: damaged or unsupported data");
  // A 1-bit row packs eight pixels per byte: a width of 10 takes 2 bytes.
  const Integer bpp = depth == 1 ? 0 : depth / 8;
  const Int64 rawRow = depth == 1 ? (w + 7) / 8 : Int64(w) * bpp;
  const Int64 left = Int64(d.size()) - Int64(at);
  // Run-length data gives at most 128 pixels per packet of 2 bytes and more.
  if ((!rle && rawRow * ht > left * 8) || (rle && Int64(w) * ht > (left + 1) * 64 * 128))
    return LKAbort(Progress, "TGA: damaged or unsupported data");
  // Every depth but 1 is decoded to 24-bit RGB, 8-bit indices through the palette; 1-bit rows are
  // copied as they are stored.
  const TLKPixelFormat fmt = depth == 1 ? lk1g : lk24RGB;
  // The allocation gate is asked before the bitmap or mask is allocated; when it refuses, the read
  // returns with nothing allocated.
  if (!LKAllowPicture(w, ht, depth == 1 ? 1 : 24, Progress, "TGA")) return;
  TLKBitmap& B = *Bitmap;
  B.Allocate(w, ht, fmt);
  // Alpha comes only from 32-bit pixels whose descriptor has alpha bit 3 set, or from 8-bit
  // indices into a 32-bit map; a caller's mask is reused and filled opaque first.
  const bool alpha = !IgnoreAlpha && ((depth == 32 && (desc & 8)) || (mapType == 1 && mapEntry == 32 && depth == 8));
  if (alpha) {
    if (!Mask) Mask = new TLKMask();
    Mask->AllocateBits(w, ht, 8);
    Mask->Fill(255);
    Mask->SetFull(false);
  }
  // Bit 5 alone says the rows are stored top-down; bit 4 is the order of the
  // pixels within a row, and a bottom-up file with it set is still bottom-up.
  const bool topDown = (desc & 0x20) != 0, rightToLeft = (desc & 0x10) != 0;
  // Alpha of the row being decoded, reset to opaque for each row so pixels the data never reaches
  // stay opaque.
  std::vector<Byte> arow(static_cast<size_t>(w), 255);
  // The packet state lives outside the row loop because a packet may go on into the next row.
  Integer runLeft = 0;
  bool runIsRepeat = false;
  Byte runPixel[4] = {};
  bool shortData = false;
  // One stored pixel to blue, green, red (and alpha).
  auto pixel = [&](const Byte* s, Byte* out, Byte& a) {
    // Depth 8 looks the index up in the palette (with map alpha when the map had it); depth 16
    // uses 5-bit fields with blue lowest; 24 and 32 are stored blue, green, red, and 32 carries
    // alpha in its fourth byte.
    switch (depth) {
      case 8:
        std::memcpy(out, &pal[s[0]], 3);
        a = mapAlpha ? palAlpha[s[0]] : 255;
        break;
      case 16: {
        const Word v = Le16(s);
        out[0] = LKSampleTo8(v, 5);
        out[1] = LKSampleTo8(v >> 5, 5);
        out[2] = LKSampleTo8(v >> 10, 5);
        a = 255;
        break;
      }
      case 24: std::memcpy(out, s, 3); a = 255; break;
      default: std::memcpy(out, s, 3); a = s[3]; break;
    }
  };
  // Rows begun (the last of them cut short when the data ends in it); the
  // pixels of a row the data does not reach are zero, as are the rows after.
  Integer rowsBegun = 0;
  bool stopped = false;
  for (Integer r = 0; r < ht && !shortData; ++r) {
    if (LKAborted(Progress)) {
      stopped = true;
      break;
    }
    rowsBegun = r + 1;
    // Rows are stored bottom-up unless the descriptor says otherwise: with a height of 100, file
    // row 0 lands in bitmap row 99.
    const Integer y = topDown ? r : ht - 1 - r;
    Byte* row = static_cast<Byte*>(B.GetScanLine(y));
    if (depth == 1) {
      // The copied length is clamped between zero and what remains, so a row cut short keeps its
      // leading bytes and the rest is zeroed.
      const Int64 n = std::max<Int64>(std::min<Int64>(rawRow, Int64(d.size()) - Int64(at)), 0);
      std::memcpy(row, d.data() + at, size_t(n));
      at += size_t(n);
      if (n < rawRow) {
        std::memset(row + n, 0, size_t(rawRow - n));
        shortData = true;
      }
    } else {
      // The row starts black, so pixels the data does not reach are zero.
      std::memset(row, 0, size_t(w) * 3);
      std::fill(arow.begin(), arow.end(), Byte(255));
      for (Integer x = 0; x < w;) {
        if (!rle) {
          if (at + size_t(bpp) > d.size()) {
            shortData = true;
            break;
          }
          pixel(d.data() + at, row + size_t(x) * 3, arow[size_t(x)]);
          at += size_t(bpp);
          ++x;
          continue;
        }
        if (runLeft == 0) {
          if (at >= d.size()) {
            shortData = true;
            break;
          }
          // Low seven bits are the pixel count minus one, the high bit marks a repeat: 0x83
          // repeats one pixel 4 times, 0x02 is followed by 3 literal pixels.
          const Byte head = d[at++];
          runLeft = (head & 0x7F) + 1;
          runIsRepeat = (head & 0x80) != 0;
          if (runIsRepeat) {
            if (at + size_t(bpp) > d.size()) {
              shortData = true;
              break;
            }
            std::memcpy(runPixel, d.data() + at, size_t(bpp));
            at += size_t(bpp);
          }
        }
        // A packet crossing the row's end goes on in the next row.
        while (runLeft > 0 && x < w) {
          if (runIsRepeat) {
            pixel(runPixel, row + size_t(x) * 3, arow[size_t(x)]);
          } else {
            if (at + size_t(bpp) > d.size()) {
              shortData = true;
              // Clearing the count keeps a cut-short literal packet from being continued.
              runLeft = 0;
              break;
            }
            pixel(d.data() + at, row + size_t(x) * 3, arow[size_t(x)]);
            at += size_t(bpp);
          }
          --runLeft;
          ++x;
        }
        if (shortData) break;
      }
      // Pixels and alpha are reversed together after decoding; 1-bit rows are never reversed.
      if (rightToLeft) {
        TRGB* px = reinterpret_cast<TRGB*>(row);
        std::reverse(px, px + w);
        std::reverse(arow.begin(), arow.end());
      }
      if (alpha) std::memcpy(Mask->GetScanLine(y), arow.data(), size_t(w));
    }
    if (Progress.OnProgress) lkcodec::Report(Progress, LKTrunc(r * 100.0 / ht));
  }
  // Rows never begun are cleared: those after the last begun one when the file is top-down, else
  // the top rows. When this fails the mask is deleted, Mask set to null and the read aborted.
  if (!lkcodec::ClearRowsNotReached(B, topDown ? rowsBegun : 0, ht - rowsBegun, shortData)) {
    delete Mask;
    Mask = nullptr;
    return LKAbort(Progress, "TGA: damaged or unsupported data");
  }
  B.FreeAllMaps();
  if (alpha) {
    // A mask that IsEmpty reports empty is deleted and Mask set to null, so the caller gets a mask
    // only when the picture has one.
    Mask->SyncRect();
    if (Mask->IsEmpty()) {
      delete Mask;
      Mask = nullptr;
    } else {
      Mask->SyncFull();
    }
  }
  // An abort or short data still leaves the bitmap with the rows that were read; only the flag
  // marks the failure.
  if (stopped) LKAbort(Progress, "TGA: the read was stopped before the last row");
  if (shortData) LKAbort(Progress, "TGA: damaged or unsupported data");
}

void WriteTGAStream(TStream* Stream, TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                    TLKMask* Mask) {
  if (!Stream || !Bitmap || Bitmap->IsEmpty()) return LKAbort(Progress, "TGA: damaged or unsupported data");
  TIOParamsVals& P = Params;
  std::unique_ptr<TLKBitmap> copy;
  TLKBitmap* src = lkcodec::WorkingCopy(*Bitmap, copy, true, false);
  const Integer w = src->GetWidth(), h = src->GetHeight();
  // The header holds width and height in 16 bits.
  if (w > 65535 || h > 65535) return LKAbort(Progress, "TGA: damaged or unsupported data");
  // The depth follows the parameters: 1 bit per sample writes black and white, 4 or 8 bits write
  // 8-bit indices, and a usable 8-bit mask that is not full writes 32 bits with alpha; anything
  // else is 24-bit.
  Integer depth = 24;
  std::unique_ptr<TLKQuantizer> q;
  std::vector<TRGB> pal;
  if (P.SAMPLESPERPIXEL == 1 && P.BITSPERSAMPLE == 1) {
    if (src->GetPixelFormat() != lk1g) {
      copy = lkcodec::BlackAndWhite(*src);
      src = copy.get();
    }
    depth = 1;
    P.TGA_COMPRESSED = false;
  } else if (P.SAMPLESPERPIXEL == 1 && (P.BITSPERSAMPLE == 4 || P.BITSPERSAMPLE == 8)) {
    // 4-bit pictures are written with 8-bit indices into a 16-entry map:
    // TGA readers know no 4-bit pixels.
    const Integer n = P.BITSPERSAMPLE == 4 ? 16 : 256;
    // A 1-bit source is widened to 24 bits before quantizing.
    if (src->GetPixelFormat() == lk1g) src = lkcodec::WorkingCopy(*Bitmap, copy, false, false), src->SetPixelFormat(lk24RGB);
    pal.assign(size_t(n), TRGB{0, 0, 0});
    q = std::make_unique<TLKQuantizer>(src, pal.data(), n - 1, n, -1, 0);
    P.SetColorMapCount(n);
    std::copy(pal.begin(), pal.end(), P.ColorMap.begin());
    depth = 8;
    // Only 256-entry pictures may be run-length coded at depth 8.
    if (n == 16) P.TGA_COMPRESSED = false;
  } else if (Mask && !Mask->GetFull() && Mask->GetWidth() >= w && Mask->GetHeight() >= h &&
             Mask->GetBitsPerPixel() == 8) {
    depth = 32;
    P.TGA_COMPRESSED = false;
  }
  // A 1-bit picture written at 24 or 32 bits is widened first, since those rows are copied as
  // three bytes per pixel.
  if (src->GetPixelFormat() == lk1g && depth != 1) {
    src = lkcodec::WorkingCopy(*Bitmap, copy, false, false);
    if (src->GetPixelFormat() != lk24RGB) src->SetPixelFormat(lk24RGB);
  }
  // A 256-entry picture marked grey is written as grey levels (type 3) with no map; a 16-entry one
  // always gets a map.
  const bool grey = depth == 8 && P.TGA_GRAYLEVEL && pal.size() == 256;
  const bool mapped = depth == 8 && !grey;
  // Run-length coding is used only for 8- and 24-bit pixels; 1- and 32-bit rows are always raw.
  const bool rle = P.TGA_COMPRESSED && (depth == 8 || depth == 24);
  String id = P.TGA_DESCRIPTOR.substr(0, 254);
  std::vector<Byte> out(kHeader, 0);
  // The ID is written with a terminating zero, so its length byte counts one more: 254 characters
  // give 255.
  out[0] = Byte(id.size() + 1);
  out[1] = mapped ? 1 : 0;
  // Grey or 1-bit pictures are type 3, mapped ones 1, others 2, with 8 added for run-length: a
  // mapped run-length file is type 9.
  out[2] = Byte((depth == 1 || grey ? 3 : mapped ? 1 : 2) + (rle ? 8 : 0));
  if (mapped) {
    // The map starts at index 0 and holds 24-bit entries.
    PutLe16(&out[5], Word(pal.size()));
    out[7] = 24;
  }
  PutLe16(&out[8], Word(P.TGA_XPOS));
  PutLe16(&out[10], Word(P.TGA_YPOS));
  PutLe16(&out[12], Word(w));
  PutLe16(&out[14], Word(h));
  out[16] = Byte(depth);
  // Bit 5 marks the rows as top-down, which matches writing the bitmap's rows from the top; 8
  // alpha bits are declared only for 32-bit pixels.
  out[17] = Byte(0x20 | (depth == 32 ? 8 : 0));
  out.insert(out.end(), id.begin(), id.end());
  out.push_back(0);
  if (mapped)
    for (const TRGB& c : pal) out.insert(out.end(), {c.b, c.g, c.r});
  std::atomic<bool>* abort = Progress.AbortFlag;
  SafeStreamWrite(Stream, abort, out.data(), Integer(out.size()));
  // Bytes written so far; the footer records this as the extension area's offset.
  Int64 written = Int64(out.size());
  const Integer bpp = depth / 8;
  std::vector<Byte> row(static_cast<size_t>(w) * 4 + 8), packed;
  for (Integer y = 0; y < h; ++y) {
    const Byte* s = static_cast<const Byte*>(src->GetScanLine(y));
    const TRGB* px = reinterpret_cast<const TRGB*>(s);
    Integer len = 0;
    if (depth == 1) {
      len = (w + 7) / 8;
      std::memcpy(row.data(), s, size_t(len));
    } else if (depth == 8) {
      for (Integer x = 0; x < w; ++x) {
        // The quantizer's index is clamped to the palette; a grey picture stores the grey level of
        // the chosen colour, not the index.
        const Integer i = std::clamp(q->GetRGBIndex(px[x]), 0, Integer(pal.size()) - 1);
        const TRGB c = pal[size_t(i)];
        row[size_t(x)] = grey ? Byte(_RGBToGray(c)) : Byte(i);
      }
      len = w;
    } else if (depth == 24) {
      std::memcpy(row.data(), s, size_t(w) * 3);
      len = w * 3;
    } else {
      const Byte* m = Mask->GetScanLine(y);
      for (Integer x = 0; x < w; ++x) {
        std::memcpy(&row[size_t(x) * 4], &px[x], 3);
        row[size_t(x) * 4 + 3] = m[x];
      }
      len = w * 4;
    }
    if (rle) {
      packed.clear();
      Integer x = 0;
      auto same = [&](Integer a, Integer b) { return std::memcmp(&row[size_t(a) * bpp], &row[size_t(b) * bpp], size_t(bpp)) == 0; };
      while (x < w) {
        // Two or more equal pixels (at most 128) make a repeat packet: five equal pixels give
        // header 0x84 and one pixel. Packets never cross a row's end.
        Integer n = 1;
        while (x + n < w && n < 128 && same(x, x + n)) ++n;
        if (n >= 2) {
          packed.push_back(Byte(0x80 | (n - 1)));
          packed.insert(packed.end(), &row[size_t(x) * bpp], &row[size_t(x) * bpp] + bpp);
          x += n;
          continue;
        }
        // A literal packet grows until the next two pixels are equal, since those would start a
        // repeat packet.
        Integer m = 1;
        while (x + m < w && m < 128 && !(x + m + 1 < w && same(x + m, x + m + 1))) ++m;
        if (m == 128 && x + m < w) m = 127;
        packed.push_back(Byte(m - 1));
        packed.insert(packed.end(), &row[size_t(x) * bpp], &row[size_t(x + m) * bpp]);
        x += m;
      }
      SafeStreamWrite(Stream, abort, packed.data(), Integer(packed.size()));
      written += Int64(packed.size());
    } else {
      SafeStreamWrite(Stream, abort, row.data(), len);
      written += len;
    }
    if (Progress.OnProgress) lkcodec::Report(Progress, LKTrunc(y * 100.0 / h));
  }
  src->FreeAllMaps();
  std::vector<Byte> ext(kExtension, 0);
  // The extension area uses the same offsets the reader takes its fields from.
  PutLe16(&ext[0], kExtension);  // the area's size, which readers check before trusting it
  std::memcpy(&ext[2], P.TGA_AUTHOR.data(), std::min<size_t>(P.TGA_AUTHOR.size(), 40));
  Word yr = 0, mo = 0, dy = 0, hr = 0, mi = 0, se = 0, ms = 0;
  DecodeDate(P.TGA_DATE, yr, mo, dy);
  DecodeTime(P.TGA_DATE, hr, mi, se, ms);
  PutLe16(&ext[367], mo);
  PutLe16(&ext[369], dy);
  PutLe16(&ext[371], yr);
  PutLe16(&ext[373], hr);
  PutLe16(&ext[375], mi);
  PutLe16(&ext[377], se);
  std::memcpy(&ext[379], P.TGA_IMAGENAME.data(), std::min<size_t>(P.TGA_IMAGENAME.size(), 40));
  ext[471] = P.TGA_BACKGROUND.r;
  ext[472] = P.TGA_BACKGROUND.g;
  ext[473] = P.TGA_BACKGROUND.b;
  // Ratios as fractions over 10000, reduced so both fit 16 bits.
  auto ratio = [&](double v, Integer at) {
    Int64 num = std::clamp<Int64>(Int64(std::trunc(v * 10000)), 0, 65535 * 10000LL), den = 10000;
    while (num > 65535) {
      num /= 2;
      den /= 2;
    }
    // Halving the largest values fourteen times takes 10000 to zero, so 1 is written in its place.
    if (den == 0) den = 1;
    PutLe16(&ext[size_t(at)], Word(num));
    PutLe16(&ext[size_t(at) + 2], Word(den));
  };
  ratio(P.TGA_ASPECTRATIO, 474);
  ratio(P.TGA_GAMMA, 478);
  SafeStreamWrite(Stream, abort, ext.data(), kExtension);
  Byte foot[kFooter] = {};
  // The extension offset fills the first four bytes; the next four, the developer directory
  // offset, stay zero, and the signature follows with its zero byte.
  PutLe32(foot, DWORD(written));
  std::memcpy(foot + 8, kSignature, 18);
  SafeStreamWrite(Stream, abort, foot, kFooter);
}
