/*
 * Turns pictures into 1-bit black and white, expands 1-bit rows to 24-bit colour, and measures a
 * picture's mean colour and luminance histogram. RowToRGB is the shared road: it brings a row of
 * any pixel format to 24-bit colours, so thresholding, averaging and the histogram each need one
 * formula. The threshold converter can pick its own threshold from the mean colour (-1) or by
 * maximum entropy over the histogram (-2). The converters working on buffers read and write inside
 * AccessScope objects and call FreeAllMaps on both bitmaps when done.
 */
#include "core/lkbwconv.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkbitmap_internal.h"
#include "core/lkcolorspace.h"
#include "core/lkioglobals.h"
#include "platform/graphics.h"
#include "core/lkprocutils.h"

namespace {

using lkinternal::AccessScope;

struct C1To24Table {
  // One entry per byte value: eight pixels of three bytes each, with the same level in all three
  // channels.
  Byte v[256][24];
};

constexpr C1To24Table MakeC1To24() {
  C1To24Table t{};
  for (int b = 0; b < 256; ++b)
    for (int bit = 0; bit < 8; ++bit) {
      // Most significant bit first: byte 0xA0 makes pixels 0 and 2 white, so bytes 0-2 and 6-8 of
      // its entry are 255.
      const Byte level = (b & (0x80 >> bit)) ? 255 : 0;
      for (int c = 0; c < 3; ++c) t.v[b][bit * 3 + c] = level;
    }
  return t;
}

// Built at compile time, so the table needs no start-up initialisation.
constexpr C1To24Table kC1To24 = MakeC1To24();

inline void ReportRow(TProgressRec& progress, Integer row, Integer height) {
  // The +0.5 keeps the figure under 100 even after the last row; row 9 of 10 gives 1000 / 10.5,
  // about 95.2.
  if (progress.OnProgress)
    progress.OnProgress(progress.Sender, LKTrunc((row + 1) * 100.0 / (height + 0.5)));
}

inline Integer GreyLevel(Integer r, Integer g, Integer b) {
  return (r * gRedToGrayCoef + g * gGreenToGrayCoef + b * gBlueToGrayCoef) / 100;
}

// The 256 palette entries of a buffer (black past its palette length).
void ReadPalette(TLKBaseBitmap* bitmap, TRGB* palette) {
  for (Integer i = 0; i < 256; ++i) palette[i] = bitmap->GetPalette(i);
}

// Low byte of trunc(v * scale), through 64 bits so that samples outside
// 0..1 (and NaN, which gives 0) wrap instead of overflowing.
inline Byte FloatByte(float v) { return static_cast<Byte>(LKTrunc64(static_cast<double>(v) * 255.0)); }

// Converts one row of any format to 24-bit colours: lk1g white or black,
// lk8p the palette colour, grey formats grey (lk16g the high byte, lk32f
// the low byte of trunc(v * 255)), lk48RGB the high bytes, lkCMYK and
// lkCIELab converted. lknull rows give black.
void RowToRGB(TLKPixelFormat format, const void* row, Integer width, const TRGB* palette, TRGB* out) {
  switch (format) {
    case lk1g: {
      const Byte* p = static_cast<const Byte*>(row);
      for (Integer x = 0; x < width; ++x) {
        const Byte v = _GetPixelbw(p, x) ? 255 : 0;
        out[x] = CreateRGB(v, v, v);
      }
      break;
    }
    case lk8p: {
      const Byte* p = static_cast<const Byte*>(row);
      for (Integer x = 0; x < width; ++x) out[x] = palette[p[x]];
      break;
    }
    case lk8g: {
      const Byte* p = static_cast<const Byte*>(row);
      for (Integer x = 0; x < width; ++x) out[x] = CreateRGB(p[x], p[x], p[x]);
      break;
    }
    case lk16g: {
      const Word* p = static_cast<const Word*>(row);
      for (Integer x = 0; x < width; ++x) {
        // Only the high byte is kept: 0x12FF gives 0x12.
        const Byte v = static_cast<Byte>(p[x] >> 8);
        out[x] = CreateRGB(v, v, v);
      }
      break;
    }
    case lk24RGB:
      // A 24-bit row already has the TRGB layout, so it is copied whole, three bytes per pixel.
      std::memcpy(out, row, static_cast<std::size_t>(width) * 3);
      break;
    case lk32f: {
      const float* p = static_cast<const float*>(row);
      for (Integer x = 0; x < width; ++x) {
        const Byte v = FloatByte(p[x]);
        out[x] = CreateRGB(v, v, v);
      }
      break;
    }
    case lkCMYK: {
      const TCMYK* p = static_cast<const TCMYK*>(row);
      for (Integer x = 0; x < width; ++x) out[x] = LKCMYK2RGB(p[x]);
      break;
    }
    case lk48RGB: {
      const TRGB48* p = static_cast<const TRGB48*>(row);
      for (Integer x = 0; x < width; ++x)
        out[x] = CreateRGB(static_cast<Byte>(p[x].r >> 8), static_cast<Byte>(p[x].g >> 8),
                           static_cast<Byte>(p[x].b >> 8));
      break;
    }
    case lkCIELab: {
      const TCIELab* p = static_cast<const TCIELab*>(row);
      for (Integer x = 0; x < width; ++x) out[x] = LKCIELAB2RGB(p[x]);
      break;
    }
    default:
      std::memset(out, 0, static_cast<std::size_t>(width) * 3);
      break;
  }
}

// Maximum-entropy threshold of a grey histogram; -2 when no level splits it
// with a positive score. The share below each level is counted in integers,
// so a level past the last occupied one is never taken for a split.
Integer MaxEntropyThreshold(const Integer* hist, Int64 pixels) {
  double p[256];
  double total = 0;
  for (int i = 0; i < 256; ++i) {
    // p holds each level's share and total the entropy of the whole histogram; pixels has to be
    // the histogram's sum for the shares to add up to 1.
    p[i] = static_cast<double>(hist[i]) / static_cast<double>(pixels);
    if (p[i] != 0) total -= p[i] * std::log(p[i]);
  }
  Integer threshold = -2;
  double best = 0, e = 0;
  Int64 below = 0;
  for (int t = 1; t < 256; ++t) {
    // below, P and e cover the levels under t.
    below += hist[t - 1];
    if (p[t - 1] > 0) e -= p[t - 1] * std::log(p[t - 1]);
    // Levels with every pixel on one side are skipped, so P stays strictly between 0 and 1, and
    // the log and both divisions are defined.
    if (below > 0 && below < pixels) {
      const double P = static_cast<double>(below) / static_cast<double>(pixels);
      // The score is the sum of the two classes' entropies, each normalised by its share: log P +
      // e / P for the levels below t, plus log(1 - P) + (total - e) / (1 - P) for the rest.
      const double score = std::log(P - P * P) + e / P + (total - e) / (1 - P);
      // The comparison is strict, so the lowest t with the top score wins, and a best of 0 means
      // no split scored above zero.
      if (score > best) {
        best = score;
        threshold = t;
      }
    }
  }
  return threshold;
}

}  // namespace

const Byte (&C1TO24)[256][24] = kC1To24.v;

// ---------------------------------------------------------------------------
// Black and white

void _ConvertToBWOrdered(TLKBitmap* bitmap, TProgressRec& progress) {
  if (!bitmap || bitmap->GetPixelFormat() != lk24RGB || bitmap->IsEmpty()) return;
  const Integer w = bitmap->GetWidth(), h = bitmap->GetHeight();
  TLKBitmap result(w, h, lk1g);
  {
    AccessScope readOnly(bitmap, TLKDataAccess{lkdRead});
    AccessScope writeOnly(&result, TLKDataAccess{lkdWrite});
    const Integer rowLen = result.GetRowLen();
    for (Integer y = 0; y < h; ++y) {
      const Byte* src = static_cast<const Byte*>(bitmap->GetScanLine(y));
      Byte* dst = static_cast<Byte*>(result.GetScanLine(y));
      // Each row is zeroed first because the loop below only ever sets bits.
      std::memset(dst, 0, static_cast<std::size_t>(rowLen));
      for (Integer x = 0; x < w; ++x, src += 3) {
        // Near-white pixels (every channel above 250) get the fixed level 64 instead of their grey
        // level >> 2. The bytes run blue, green, red, hence src[2] is passed as red.
        const Integer level =
            (src[0] > 250 && src[1] > 250 && src[2] > 250) ? 64 : GreyLevel(src[2], src[1], src[0]) >> 2;
        // A bit is set where the level exceeds the 8x8 pattern entry for x and y taken modulo 8.
        if (level > BWORDERPATTERN[x & 7][y & 7]) dst[x >> 3] |= lkbitmask1[x & 7];
      }
      ReportRow(progress, y, h);
    }
    result.FreeAllMaps();
    bitmap->FreeAllMaps();
  }
  // The braces close both access scopes before AssignImage replaces the picture with the 1-bit
  // result.
  bitmap->AssignImage(&result);
}

void _ConvertToBWThreshold(TLKBitmap* bitmap, Integer threshold, TProgressRec& progress) {
  if (!bitmap || bitmap->GetPixelFormat() != lk24RGB || bitmap->IsEmpty()) return;
  TLKBitmap result(bitmap->GetWidth(), bitmap->GetHeight(), lk1g);
  // The work goes into a fresh 1-bit picture, which then replaces this one.
  _ConvertToBWThresholdEx(bitmap, &result, threshold, progress);
  bitmap->AssignImage(&result);
}

void _ConvertToBWThresholdEx(TLKBitmap* source, TLKBitmap* dest, Integer threshold, TProgressRec& progress) {
  if (!source || !dest || source == dest || source->IsEmpty()) return;
  const TLKPixelFormat format = source->GetPixelFormat();
  // A 1-bit source is copied as it is, and the threshold is not used.
  if (format == lk1g) {
    dest->AssignImage(source);
    return;
  }
  const Integer w = source->GetWidth(), h = source->GetHeight();
  // dest is reallocated only when its format or size differs.
  if (dest->GetPixelFormat() != lk1g || dest->GetWidth() != w || dest->GetHeight() != h)
    dest->Allocate(w, h, lk1g);

  // -1 takes the grey level of the picture's mean colour and -2 the maximum-entropy level; any
  // other value is used as given.
  if (threshold == -1) {
    Integer r, g, b;
    _GetMediaContrastRGB(source, r, g, b);
    threshold = GreyLevel(r, g, b);
  } else if (threshold == -2) {
    Integer hist[256];
    _GetLuminanceHistogram(source, hist);
    // The pixel count is w * h in 64 bits, which equals the histogram's total because each pixel
    // is counted once.
    threshold = MaxEntropyThreshold(hist, Int64{w} * h);
  }

  TRGB palette[256];
  // The palette is read only for lk8p, the one format RowToRGB looks colours up for.
  if (format == lk8p) ReadPalette(source, palette);
  // 24-bit rows are read in place, so the buffer is empty for them; other formats convert into it
  // one row at a time.
  std::vector<TRGB> colours(format == lk24RGB ? 0 : static_cast<std::size_t>(w));
  AccessScope readOnly(source, TLKDataAccess{lkdRead});
  AccessScope writeOnly(dest, TLKDataAccess{lkdWrite});
  const Integer rowLen = dest->GetRowLen();
  for (Integer y = 0; y < h; ++y) {
    const void* srcRow = source->GetScanLine(y);
    const TRGB* c = static_cast<const TRGB*>(srcRow);
    if (format != lk24RGB) {
      RowToRGB(format, srcRow, w, palette, colours.data());
      c = colours.data();
    }
    Byte* dst = static_cast<Byte*>(dest->GetScanLine(y));
    std::memset(dst, 0, static_cast<std::size_t>(rowLen));
    // A pixel turns white (bit set) when its grey level reaches the threshold: with threshold 128,
    // grey 128 is white and grey 127 is black.
    for (Integer x = 0; x < w; ++x)
      if (GreyLevel(c[x].r, c[x].g, c[x].b) >= threshold) dst[x >> 3] |= lkbitmask1[x & 7];
    ReportRow(progress, y, h);
  }
  dest->FreeAllMaps();
  source->FreeAllMaps();
}

// ---------------------------------------------------------------------------
// 1-bit to 24-bit

void _ConvRow1To24(const Byte* source, Byte* dest, Integer width) {
  if (width <= 0) return;
  // Each whole byte copies 24 table bytes, and the remaining pixels take rest * 3 bytes of the
  // next byte's entry. For width 13 that is one 24-byte copy, then 15 bytes from source[1]'s
  // entry.
  const Integer full = width / 8;
  for (Integer i = 0; i < full; ++i, dest += 24) std::memcpy(dest, C1TO24[source[i]], 24);
  const Integer rest = width % 8;
  if (rest) std::memcpy(dest, C1TO24[source[full]], static_cast<std::size_t>(rest) * 3);
}

void _Conv1to24(TBitmap* source, TBitmap* dest, TProgressRec& progress) {
  // Only a 1-bit TBitmap is expanded; dest is set to 24-bit at 1x1 before it takes the full size,
  // as AllocateVclImage also does.
  if (!source || !dest || source == dest || source->GetPixelFormat() != pf1bit || source->GetEmpty()) return;
  dest->SetSize(1, 1);
  dest->SetPixelFormat(pf24bit);
  const Integer w = source->GetWidth(), h = source->GetHeight();
  dest->SetSize(w, h);
  for (Integer y = 0; y < h; ++y) {
    _ConvRow1To24(source->ScanLine(y), dest->ScanLine(y), w);
    if (progress.OnProgress) progress.OnProgress(progress.Sender, LKTrunc((y + 1) * 100.0 / (h + 0.5)));
  }
  dest->Modify();
}

void _Conv1to24Ex(TLKBitmap* source, TLKBitmap* dest, TProgressRec& progress) {
  if (!source || !dest || source == dest || source->GetPixelFormat() != lk1g || source->IsEmpty()) return;
  const Integer w = source->GetWidth(), h = source->GetHeight();
  // dest is reallocated every time, whatever it held.
  dest->Allocate(w, h, lk24RGB);
  AccessScope readOnly(source, TLKDataAccess{lkdRead});
  AccessScope writeOnly(dest, TLKDataAccess{lkdWrite});
  for (Integer y = 0; y < h; ++y) {
    const Byte* src = static_cast<const Byte*>(source->GetScanLine(y));
    _ConvRow1To24(src, static_cast<Byte*>(dest->GetScanLine(y)), w);
    ReportRow(progress, y, h);
  }
  dest->FreeAllMaps();
  source->FreeAllMaps();
}

// ---------------------------------------------------------------------------
// Measurements

void _GetMediaContrastRGB(TLKBaseBitmap* bitmap, Integer& red, Integer& green, Integer& blue) {
  // The outputs stay 0 for a null, empty or lknull picture.
  red = green = blue = 0;
  if (!bitmap) return;
  const TLKPixelFormat format = bitmap->GetPixelFormat();
  const Integer w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w <= 0 || h <= 0 || format == lknull) return;
  TRGB palette[256];
  if (format == lk8p) ReadPalette(bitmap, palette);
  std::vector<TRGB> colours(static_cast<std::size_t>(w));
  AccessScope readOnly(bitmap, TLKDataAccess{lkdRead});
  Int64 tr = 0, tg = 0, tb = 0;
  for (Integer y = 0; y < h; ++y) {
    const void* row = bitmap->GetScanLine(y);
    Int64 sr = 0, sg = 0, sb = 0;
    switch (format) {
      case lk32f: {
        // The scaled sample itself, not wrapped into a byte.
        const float* p = static_cast<const float*>(row);
        for (Integer x = 0; x < w; ++x) sr += LKTrunc(static_cast<double>(p[x]) * 255.0);
        // A grey sample adds the same amount to all three channel sums.
        sg = sb = sr;
        break;
      }
      case lk48RGB: {
        const TRGB48* p = static_cast<const TRGB48*>(row);
        for (Integer x = 0; x < w; ++x) {
          // Scales 0..65535 to 0..255 with truncation: 32768 gives 127.
          sr += p[x].r * 255 / 65535;
          sg += p[x].g * 255 / 65535;
          sb += p[x].b * 255 / 65535;
        }
        break;
      }
      default: {
        RowToRGB(format, row, w, palette, colours.data());
        for (const TRGB& c : colours) {
          sr += c.r;
          sg += c.g;
          sb += c.b;
        }
        break;
      }
    }
    // Each row's mean is truncated before the rows are averaged, so truncation happens twice; a
    // 3-pixel row of 1, 1, 2 adds 1.
    tr += sr / w;
    tg += sg / w;
    tb += sb / w;
  }
  red = static_cast<Integer>(tr / h);
  green = static_cast<Integer>(tg / h);
  blue = static_cast<Integer>(tb / h);
}

void _GetLuminanceHistogram(TLKBaseBitmap* bitmap, Integer* histogram) {
  if (!histogram) return;
  // The histogram is zeroed before any check, so a null or empty picture yields all zeros.
  std::memset(histogram, 0, 256 * sizeof(Integer));
  if (!bitmap) return;
  const TLKPixelFormat format = bitmap->GetPixelFormat();
  const Integer w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w <= 0 || h <= 0 || format == lknull) return;
  TRGB palette[256];
  if (format == lk8p) ReadPalette(bitmap, palette);
  std::vector<TRGB> colours(static_cast<std::size_t>(w));
  AccessScope readOnly(bitmap, TLKDataAccess{lkdRead});
  for (Integer y = 0; y < h; ++y) {
    const void* row = bitmap->GetScanLine(y);
    switch (format) {
      case lk1g: {
        const Byte* p = static_cast<const Byte*>(row);
        // 1-bit pixels land only in bins 0 and 1, not in 0 and 255.
        for (Integer x = 0; x < w; ++x) ++histogram[_GetPixelbw(p, x) ? 1 : 0];
        break;
      }
      case lk8g: {
        const Byte* p = static_cast<const Byte*>(row);
        for (Integer x = 0; x < w; ++x) ++histogram[p[x]];
        break;
      }
      case lk16g: {
        const Word* p = static_cast<const Word*>(row);
        for (Integer x = 0; x < w; ++x) ++histogram[p[x] >> 8];
        break;
      }
      case lk32f: {
        const float* p = static_cast<const float*>(row);
        // Samples outside 0..1 wrap into a byte through FloatByte rather than being clamped.
        for (Integer x = 0; x < w; ++x) ++histogram[FloatByte(p[x])];
        break;
      }
      case lk24RGB: {
        const Byte* p = static_cast<const Byte*>(row);
        for (Integer x = 0; x < w; ++x, p += 3) ++histogram[blimit(GreyLevel(p[2], p[1], p[0]))];
        break;
      }
      default: {
        // lk8p, lkCMYK, lk48RGB (high bytes), lkCIELab: the grey level of
        // the colour.
        RowToRGB(format, row, w, palette, colours.data());
        for (const TRGB& c : colours) ++histogram[blimit(GreyLevel(c.r, c.g, c.b))];
        break;
      }
    }
  }
}
