// Pixel access, fills and whole-image tests of TLKBitmap. Everything goes
// through GetScanLine, so it works on every storage kind.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkbitmap_internal.h"
#include "core/lkcolorspace.h"
#include "core/lkioglobals.h"
#include "core/lkprocutils.h"

namespace {

using lkinternal::AccessScope;

constexpr TRGB kWhite{255, 255, 255};

// Advances in units of T, so x counts pixels rather than bytes; the byte offset is x * sizeof(T)
// from the row start. Callers must keep x within the row, because nothing here checks it.
template <typename T>
inline T* PixelAt(void* row, Integer x) {
  return static_cast<T*>(row) + x;
}

}  // namespace

// ---------------------------------------------------------------------------
// Per-format pixel access

bool TLKBitmap::GetPixels_lk1g(Integer x, Integer y) {
  FHeld.Enter();
  return _GetPixelbw(static_cast<const Byte*>(RowOf(y)), x) != 0;
}

// Clearing a bit means the picture can no longer be all ones, so Full drops. Setting a bit never
// raises Full, because the other pixels are unknown; SyncFull recomputes it.
void TLKBitmap::SetPixels_lk1g(Integer x, Integer y, bool value) {
  FHeld.Enter();
  _SetPixelbw(static_cast<Byte*>(RowOf(y)), x, value ? 1 : 0);
  if (!value) Full = false;
}

Byte TLKBitmap::GetPixels_lk8(Integer x, Integer y) {
  FHeld.Enter();
  return *PixelAt<Byte>(RowOf(y), x);
}

void TLKBitmap::SetPixels_lk8(Integer x, Integer y, Byte value) {
  FHeld.Enter();
  *PixelAt<Byte>(RowOf(y), x) = value;
  // 255 is the lk8 maximum, so any other value clears Full.
  if (value != 255) Full = false;
}

Word TLKBitmap::GetPixels_lk16g(Integer x, Integer y) {
  FHeld.Enter();
  return *PixelAt<Word>(RowOf(y), x);
}

void TLKBitmap::SetPixels_lk16g(Integer x, Integer y, Word value) {
  FHeld.Enter();
  *PixelAt<Word>(RowOf(y), x) = value;
  if (value != 65535) Full = false;
}

float TLKBitmap::GetPixels_lk32f(Integer x, Integer y) {
  FHeld.Enter();
  return *PixelAt<float>(RowOf(y), x);
}

void TLKBitmap::SetPixels_lk32f(Integer x, Integer y, float value) {
  FHeld.Enter();
  *PixelAt<float>(RowOf(y), x) = value;
  // Written as a negation so that NaN, which fails every comparison, also clears Full.
  if (!(value >= 1.0f)) Full = false;
}

TRGB TLKBitmap::GetPixels_lk24RGB(Integer x, Integer y) {
  FHeld.Enter();
  return *PixelAt<TRGB>(RowOf(y), x);
}

void TLKBitmap::SetPixels_lk24RGB(Integer x, Integer y, TRGB value) {
  FHeld.Enter();
  *PixelAt<TRGB>(RowOf(y), x) = value;
  if (!(value == kWhite)) Full = false;
}

TRGB48 TLKBitmap::GetPixels_lk48RGB(Integer x, Integer y) {
  FHeld.Enter();
  return *PixelAt<TRGB48>(RowOf(y), x);
}

void TLKBitmap::SetPixels_lk48RGB(Integer x, Integer y, const TRGB48& value) {
  FHeld.Enter();
  *PixelAt<TRGB48>(RowOf(y), x) = value;
  if (value.r != 65535 || value.g != 65535 || value.b != 65535) Full = false;
}

TCMYK TLKBitmap::GetPixels_lkCMYK(Integer x, Integer y) {
  FHeld.Enter();
  return *PixelAt<TCMYK>(RowOf(y), x);
}

void TLKBitmap::SetPixels_lkCMYK(Integer x, Integer y, TCMYK value) {
  FHeld.Enter();
  *PixelAt<TCMYK>(RowOf(y), x) = value;
}

TCIELab TLKBitmap::GetPixels_lkCIELab(Integer x, Integer y) {
  FHeld.Enter();
  return *PixelAt<TCIELab>(RowOf(y), x);
}

void TLKBitmap::SetPixels_lkCIELab(Integer x, Integer y, TCIELab value) {
  FHeld.Enter();
  *PixelAt<TCIELab>(RowOf(y), x) = value;
}

// Returns a pointer into the storage itself. Writes through it leave Full unchanged.
TRGB* TLKBitmap::GetPPixels_lk24RGB(Integer x, Integer y) {
  FHeld.Enter();
  return PixelAt<TRGB>(RowOf(y), x);
}

TRGB48* TLKBitmap::GetPPixels_lk48RGB(Integer x, Integer y) {
  FHeld.Enter();
  return PixelAt<TRGB48>(RowOf(y), x);
}

// Converts the pixel of any format to 8-bit RGB, using the palette for lk8p and the high byte for
// 16-bit samples.
TRGB TLKBitmap::GetPixels(Integer x, Integer y) {
  FHeld.Enter();
  auto grey = [](Byte v) { return TRGB{v, v, v}; };
  switch (GetPixelFormat()) {
    case lk1g:
      return GetPixels_lk1g(x, y) ? kWhite : TRGB{0, 0, 0};
    case lk8p:
      return GetPalette(GetPixels_lk8(x, y));
    case lk8g:
      return grey(GetPixels_lk8(x, y));
    case lk16g:
      // Keeps the high byte, so 0xABCD becomes 0xAB.
      return grey(static_cast<Byte>(GetPixels_lk16g(x, y) >> 8));
    case lk24RGB:
      return GetPixels_lk24RGB(x, y);
    // For example, 0.5 * 255 = 127.5 truncates to 127, and 1.0 gives 255.
    case lk32f:
      // Samples are expected in 0..1; others wrap modulo 256.
      return grey(static_cast<Byte>(LKTrunc64(static_cast<double>(GetPixels_lk32f(x, y)) * 255.0) & 0xFF));
    case lkCMYK:
      return LKCMYK2RGB(GetPixels_lkCMYK(x, y));
    case lk48RGB: {
      const TRGB48 p = GetPixels_lk48RGB(x, y);
      return CreateRGB(static_cast<Byte>(p.r >> 8), static_cast<Byte>(p.g >> 8), static_cast<Byte>(p.b >> 8));
    }
    case lkCIELab:
      return LKCIELAB2RGB(GetPixels_lkCIELab(x, y));
    // lknull and any format not listed read as black.
    default:
      return TRGB{0, 0, 0};
  }
}

// ---------------------------------------------------------------------------
// Alpha

Byte TLKBitmap::GetAlpha(Integer x, Integer y) {
  FHeld.Enter();
  // IsAlphaChannel marks a bitmap that is itself an 8-bit alpha plane. Any other bitmap forwards
  // to the plane GetAlphaChannel returns.
  if (IsAlphaChannel) return GetPixels_lk8(x, y);
  return GetAlphaChannel()->GetPixels_lk8(x, y);
}

void TLKBitmap::SetAlpha(Integer x, Integer y, Byte value) {
  FHeld.Enter();
  if (IsAlphaChannel) {
    SetPixels_lk8(x, y, value);
    return;
  }
  GetAlphaChannel()->SetPixels_lk8(x, y, value);
  // The image's Full also tracks its alpha, so any alpha below 255 clears it.
  if (value < 255) Full = false;
}

// ---------------------------------------------------------------------------
// Fills

namespace {

// The sample a fill value gives for a multi-byte format, as bytes, and
// whether it is the format's maximum.
struct FillSample {
  // Wide enough for the largest sample put here; Put's static_assert rejects anything larger at
  // compile time.
  Byte bytes[8];
  // A size of 0 means the format has no multi-byte sample. Fill then returns early, and FillRect's
  // copy loop writes nothing.
  Integer size = 0;
  bool full = false;
};

template <typename T>
void Put(FillSample& s, const T& v) {
  static_assert(sizeof(T) <= sizeof(s.bytes));
  std::memcpy(s.bytes, &v, sizeof(T));
  s.size = sizeof(T);
}

// value: the fill value; truncated: trunc(value). lk32f takes `f`.
FillSample SampleFor(TLKPixelFormat format, Integer truncated, float f) {
  // Formats outside the switch, including lk1g, lk8p and lk8g, come back with size 0.
  FillSample s;
  switch (format) {
    case lk16g: {
      // The unsigned cast wraps, so 65536 becomes 0 and 65537 becomes 1.
      const Word w = static_cast<Word>(truncated);
      Put(s, w);
      s.full = w == 65535;
      break;
    }
    case lk24RGB: {
      const TRGB c = TColor2TRGB(truncated);
      Put(s, c);
      s.full = c == kWhite;
      break;
    }
    case lk32f:
      Put(s, f);
      // Exact equality: 1.5 fills every pixel but leaves Full false.
      s.full = f == 1.0f;
      break;
    case lkCMYK: {
      const TRGB c = TColor2TRGB(truncated);
      Put(s, LKRGB2CMYK(c));
      s.full = c == kWhite;
      break;
    }
    case lk48RGB: {
      const TRGB c = TColor2TRGB(truncated);
      // Multiplying by 257 stretches 0..255 onto 0..65535, so 255 gives 65535 and 128 gives 32896.
      Put(s, TRGB48{static_cast<Word>(c.r * 257), static_cast<Word>(c.g * 257), static_cast<Word>(c.b * 257)});
      s.full = c == kWhite;
      break;
    }
    case lkCIELab: {
      const TRGB c = TColor2TRGB(truncated);
      Put(s, LKRGB2CIELAB(c));
      s.full = c == kWhite;
      break;
    }
    default:
      break;
  }
  return s;
}

}  // namespace

void TLKBitmap::Fill(double value) {
  FHeld.Enter();
  const TLKPixelFormat format = GetPixelFormat();
  if (format == lknull || IsEmpty()) return;
  const Integer v = LKTrunc(value);
  if (format == lk1g) {
    // Any nonzero value sets every bit of the storage, padding included; zero clears them all.
    FillAllBytes(v != 0 ? 255 : 0);
    Full = v != 0;
    return;
  }
  if (format == lk8p || format == lk8g) {
    // The byte cast wraps, so 256 fills with 0 and 300 with 44.
    const Byte b = static_cast<Byte>(v);
    FillAllBytes(b);
    Full = b == 255;
    return;
  }
  // One template row, copied into every row without reading the old one. The
  // padding after the last pixel is 255 for a white fill (so SyncFull agrees
  // with Full), else 0.
  const FillSample s = SampleFor(format, v, static_cast<float>(value));
  if (s.size == 0) return;
  // Sized to RowLen, not Width times the sample size, so one memcpy per row also sets the padding.
  std::vector<Byte> row(static_cast<size_t>(RowLen), s.full ? 255 : 0);
  for (Integer x = 0; x < Width; ++x) std::memcpy(row.data() + static_cast<size_t>(x) * s.size, s.bytes, s.size);
  {
    // The write-only scope covers only the row copies; Full is set after the scope closes.
    AccessScope writeOnly(this, TLKDataAccess{lkdWrite});
    for (Integer y = 0; y < Height; ++y) std::memcpy(GetScanLine(y), row.data(), row.size());
  }
  Full = s.full;
}

// The rectangle is inclusive on both corners and clipped to the picture. Full is not touched here,
// so a white FillRect leaves it as it was.
void TLKBitmap::FillRect(Integer x1, Integer y1, Integer x2, Integer y2, double value) {
  FHeld.Enter();
  const TLKPixelFormat format = GetPixelFormat();
  if (format == lknull || IsEmpty()) return;
  x1 = imax(x1, 0);
  y1 = imax(y1, 0);
  x2 = imin(x2, Width - 1);
  y2 = imin(y2, Height - 1);
  if (x2 < x1 || y2 < y1) return;
  const Integer v = LKTrunc(value);
  const FillSample s = SampleFor(format, v, static_cast<float>(v));
  for (Integer y = y1; y <= y2; ++y) {
    Byte* row = static_cast<Byte*>(GetScanLine(y));
    switch (format) {
      case lk1g:
        for (Integer x = x1; x <= x2; ++x) _SetPixelbw(row, x, v);
        break;
      case lk8p:
      case lk8g:
        // lk8p and lk8g use one byte per pixel, so x1 is also the byte offset.
        std::memset(row + x1, static_cast<Byte>(v), static_cast<size_t>(x2 - x1 + 1));
        break;
      default:
        for (Integer x = x1; x <= x2; ++x)
          std::memcpy(row + static_cast<size_t>(x) * s.size, s.bytes, s.size);
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Whole-image tests

void TLKBitmap::SyncFull() {
  // Every byte of each row counts, padding included, which is why Fill pads white rows with 255.
  // The loop stops at the first row holding any other byte. A picture with no rows comes out Full.
  FHeld.Enter();
  const Integer h = GetHeight(), len = GetRowLen();
  bool full = true;
  for (Integer y = 0; y < h && full; ++y) {
    const Byte* row = static_cast<const Byte*>(GetScanLine(y));
    full = std::all_of(row, row + len, [](Byte b) { return b == 255; });
  }
  Full = full;
}

// Padding bytes must be 0 as well. A picture with no rows counts as all black, and for lk32f
// all-zero bytes are 0.0f.
bool TLKBitmap::IsAllBlack() {
  FHeld.Enter();
  const Integer h = GetHeight(), len = GetRowLen();
  for (Integer y = 0; y < h; ++y) {
    const Byte* row = static_cast<const Byte*>(GetScanLine(y));
    if (!std::all_of(row, row + len, [](Byte b) { return b == 0; })) return false;
  }
  return true;
}

// lk8p is judged by every palette entry up to PaletteLen, used or not. lk24RGB is judged by its
// pixels. Every other format, grey or colour, returns true.
bool TLKBitmap::IsGrayScale() {
  FHeld.Enter();
  const TLKPixelFormat format = GetPixelFormat();
  if (format == lk8p) {
    for (Integer i = 0; i < PaletteLen; ++i)
      if (Palette[i].r != Palette[i].g || Palette[i].g != Palette[i].b) return false;
    return true;
  }
  if (format == lk24RGB) {
    const Integer w = GetWidth(), h = GetHeight();
    for (Integer y = 0; y < h; ++y) {
      const TRGB* p = static_cast<const TRGB*>(GetScanLine(y));
      for (Integer x = 0; x < w; ++x)
        if (p[x].r != p[x].g || p[x].g != p[x].b) return false;
    }
  }
  return true;
}

namespace {

// Only widens lo and hi, never resets them, so callers must seed them before the call.
template <typename T>
void MinMaxRows(TLKBitmap* bmp, double& lo, double& hi) {
  const Integer w = bmp->GetWidth(), h = bmp->GetHeight();
  for (Integer y = 0; y < h; ++y) {
    const T* p = static_cast<const T*>(bmp->GetScanLine(y));
    for (Integer x = 0; x < w; ++x) {
      const double v = p[x];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
}

}  // namespace

// Seeds are inverted so the first sample moves both bounds; for lk8g pixels 10 and 200, BlackValue
// becomes 10 and WhiteValue 200. A picture with no pixels stores the seeds unchanged. Formats
// other than lk8g, lk16g and lk32f leave both values as they were.
void TLKBitmap::AutoCalcBWValues() {
  FHeld.Enter();
  double lo, hi;
  switch (GetPixelFormat()) {
    case lk8g:
      lo = 255, hi = -255;
      MinMaxRows<Byte>(this, lo, hi);
      break;
    case lk16g:
      lo = 65535, hi = -65535;
      MinMaxRows<Word>(this, lo, hi);
      break;
    case lk32f:
      lo = 100000000.0, hi = -100000000.0;
      MinMaxRows<float>(this, lo, hi);
      break;
    default:
      return;
  }
  BlackValue = lo;
  WhiteValue = hi;
}
