// TIFF strip and tile decoding: reads a page's strips or tiles one at a
// time, decompresses them row by row (none, CCITT, LZW, PackBits, Deflate,
// JPEG), undoes the predictors, spreads small samples to bytes, narrows wide
// and floating-point ones to 16 bits and converts each row by photometric
// interpretation into the bitmap.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "codecs/jpeg/jpegfilt.h"
#include "codecs/lkcodecutil.h"
#include "codecs/tiff/ccitt.h"
#include "codecs/tiff/tiffvars.h"
#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbytereader.h"
#include "core/lkicc.h"
#include "io/lkconvertcolor.h"

namespace {

// A tile may hold at most this many pixels: real files use tiles of a few
// hundred pixels a side, and a damaged tile size must not claim gigabytes.
constexpr Int64 kMaxTilePixels = Int64{1} << 26;

bool IsDeflate(Integer Compression) { return Compression == 8 || Compression == 32946; }

std::atomic<bool>& AbortOf(TProgressRec& P, std::atomic<bool>& Own) { return P.AbortFlag ? *P.AbortFlag : Own; }

// Ends the page with Why as the reason.
void Refuse(TProgressRec& P, std::atomic<bool>& Abort, const String& Why) {
  LKAbort(P, "TIFF page: " + Why);
  Abort = true;
}

String Place(const char* Kind, size_t I, Integer Row) {
  return String(Kind) + " " + std::to_string(I) + " (row " + std::to_string(Row) + ")";
}

// Reads Count bytes at Base + Offset; fewer when the stream ends first.
// Fill order 2 puts each byte's first bit in its least significant place;
// the fax decoders read that themselves, other codings get the bytes
// reversed back before decoding.
void UndoFillOrder(const TTIFFVars& V, std::vector<Byte>& Data) {
  if (V.FillOrder != 2 || (V.Compression >= 2 && V.Compression <= 4) || V.Compression == 6 || V.Compression == 7)
    return;
  for (Byte& b : Data) {
    b = Byte((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = Byte((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = Byte((b & 0xAA) >> 1 | (b & 0x55) << 1);
  }
}

// Into Out, whose room is kept from strip to strip: the strips of a page
// are mostly of one size, so only the first is paid for in fresh memory,
// and its bytes are read over as they are (only a larger strip's added
// room is cleared first).
void ReadBytes(const TTIFFEnv& E, Int64 Offset, Int64 Count, std::vector<Byte>& Out) {
  const Int64 size = E.Stream->GetSize();
  const Int64 pos = E.Base + Offset;
  if (Offset < 0 || pos < 0 || pos >= size || Count <= 0) {
    Out.clear();
    return;
  }
  Count = std::min(Count, size - pos);
  Out.resize(static_cast<size_t>(Count));
  E.Stream->SetPosition(pos);
  const Integer got = E.Stream->Read(Out.data(), static_cast<Integer>(Count));
  Out.resize(static_cast<size_t>(std::max(got, 0)));
}

// The next coded row of RowLen bytes and Width pixels of the Length bytes at
// Data, for the codings that keep no state beyond S (all but Deflate and
// JPEG), or nil when there is none.
const Byte* DecodeCodedRow(TTIFFRowState& S, const TTIFFVars& V, const Byte* Data, Integer Length, Integer Width,
                           Integer RowLen) {
  const size_t len = static_cast<size_t>(RowLen);
  switch (V.Compression) {
    case 1: {
      if (S.Pos >= Length) return nullptr;
      const Int64 left = Length - S.Pos;
      const Byte* src = Data + S.Pos;
      S.Pos += std::min<Int64>(left, RowLen);
      if (left >= RowLen && V.BitsPerSample >= 8) return src;  // used in place
      std::memset(S.Buffer.data(), 0, len);
      std::memcpy(S.Buffer.data(), src, static_cast<size_t>(std::min<Int64>(left, RowLen)));
      return S.Buffer.data();
    }
    case 2: {
      if (S.Pos >= Length) return nullptr;
      const Integer used = CCITTHuffmanGetLine(S.Buffer.data(), Data + S.Pos, static_cast<Integer>(Length - S.Pos),
                                               Width, V.FillOrder);
      if (used <= 0) return nullptr;
      S.Pos += used;
      return S.Buffer.data();
    }
    case 3:
    case 4: {
      if (S.Pos >= Int64{Length} * 8) return nullptr;
      if (V.Compression == 3 && !(V.T4Options & 1))
        S.Pos = _CCITTHuffmanGetLine(S.Buffer.data(), Data, Length, Width, S.Pos, V.FillOrder);
      else
        S.Pos = CCITT3_2D_GetLine(S.Buffer.data(), Data, Length, Width, S.Ref.data(), S.Pos, V.FillOrder,
                                  V.Compression == 3 || (V.T4Options & 4));
      return S.Buffer.data();
    }
    case 5: {
      if (!V.LZW) return nullptr;
      S.Hook = V.LZW;
      return V.LZW(Data, Length, RowLen, S.LZW);
    }
    case 32773: {
      if (S.Pos >= Length) return nullptr;
      const Byte* src = Data + S.Pos;
      TIFFPackBitsDecode(src, Data + Length, S.Buffer.data(), len);
      S.Pos = src - Data;
      return S.Buffer.data();
    }
    default:
      return S.Buffer.data();
  }
}

// Decoding state of one strip or tile (or one plane of it).
struct TRowDecoder : TTIFFRowState {
  const TTIFFVars* V = nullptr;
  const Byte* Data = nullptr;
  Integer Length = 0;
  // Deflate: the inflater over the whole block, nil once its data ended or
  // failed. Cut: the last row came short (the rest of it zero), so the
  // block is damaged even when that row was its last.
  std::unique_ptr<z_stream> Z;
  bool Cut = false;
  // The picture's rows made present ahead of the rows written, where the
  // rows come in order.
  lkcodec::TRowsAhead* Ahead = nullptr;

  ~TRowDecoder() { EndInflate(); }

  void EndInflate() {
    if (Z) inflateEnd(Z.get());
    Z.reset();
  }

  void Start(const Byte* D, Integer L, Integer RowLen, Integer Width) {
    EndLZW();
    EndInflate();
    Cut = false;
    if (IsDeflate(V->Compression)) {
      auto z = std::make_unique<z_stream>();
      z->next_in = const_cast<Bytef*>(D);
      z->avail_in = static_cast<uInt>(std::max(L, 0));
      if (inflateInit(z.get()) == Z_OK) Z = std::move(z);
    }
    Data = D;
    Length = L;
    Pos = 0;
    // Uncompressed and fax rows are written whole before they are used, and
    // LZW rows come from the coder's own buffer: the row buffer starts at
    // zero only for the codings that may leave some of it as it was.
    if (V->Compression >= 1 && V->Compression <= 5) Buffer.resize(static_cast<size_t>(RowLen));
    else Buffer.assign(static_cast<size_t>(RowLen), 0);
    Ref.assign(static_cast<size_t>((Width + 7) / 8), 0xFF);
  }

  // The next coded row of RowLen bytes and Width pixels, or nil.
  const Byte* Next(Integer Width, Integer RowLen) {
    if (!IsDeflate(V->Compression)) return DecodeCodedRow(*this, *V, Data, Length, Width, RowLen);
    // One row at a time: the inflater never writes past the row, so a
    // stream longer than the block it codes costs nothing.
    const size_t len = static_cast<size_t>(RowLen);
    if (!Z) return nullptr;
    Z->next_out = Buffer.data();
    Z->avail_out = static_cast<uInt>(len);
    int rc = Z_OK;
    while (Z->avail_out > 0 && rc == Z_OK) rc = inflate(Z.get(), Z_NO_FLUSH);
    const size_t got = len - Z->avail_out;
    if (rc != Z_OK) EndInflate();
    if (got == len) return Buffer.data();
    if (got == 0) return nullptr;
    std::memset(Buffer.data() + got, 0, len - got);
    Cut = true;
    return Buffer.data();
  }
};

// YCbCr pages subsampled 2 x 1 code each two pixels of a row as a group of
// two lumas and one chroma pair, Y0 Y1 Cb Cr (a row of one pixel too).
bool Subsampled21(const TTIFFVars& V) {
  return V.Photometric == 6 && V.SamplesPerPixel == 3 && V.YCbCrSubX == 2 && V.YCbCrSubY == 1 &&
         V.PlanarConfig != 2 && V.Compression != 7;
}

// Samples of one coded row of Width pixels (of one plane when Planar).
Int64 RowSamples(const TTIFFVars& V, Integer Width, bool Planar) {
  if (Planar) return Width;
  if (Subsampled21(V)) return (Int64{Width} + 1) / 2 * 4;
  return Int64{Width} * V.SamplesPerPixel;
}

Int64 RowBytes64(const TTIFFVars& V, Integer Width, bool Planar) {
  const Int64 n = RowSamples(V, Width, Planar), bits = V.BitsPerSample;
  if (n <= 0 || bits <= 0) return 0;
  if (n > (Int64{1} << 62) / bits) return Int64{1} << 59;  // past any row a page may have
  return (n * bits + 7) / 8;
}

// Longest coded row the decoders take; TIFFCheckBlocks refuses longer ones
// before anything is allocated, so the row lengths below fit.
constexpr Int64 kMaxRowBytes = Int64{1} << 30;

Integer RowBytes(const TTIFFVars& V, Integer Width, bool Planar) {
  return static_cast<Integer>(std::min(RowBytes64(V, Width, Planar), kMaxRowBytes));
}

// The most coded bytes a block of Rows rows of RowLen bytes is read with:
// uncompressed rows take exactly their length, and no coding of these
// pages takes ten times the rows it codes (with room for headers, tables
// and padding). Bytes a byte count claims past that are never decoded, so
// a count overstating its block costs no copying.
Int64 BlockCap(const TTIFFVars& V, Int64 RowLen, Int64 Rows) {
  constexpr Int64 kAll = Int64{1} << 60;  // more than any stream holds
  const Int64 raw = Rows > 0 && RowLen > kAll / Rows ? kAll : RowLen * Rows;
  return V.Compression == 1 || raw >= kAll / 16 ? raw : raw * 10 + 4096;
}

// Pages of several samples below 8 bits convert as 8-bit pages: their
// samples come to the conversion one a byte, spread over 0..255.
bool WidenedToBytes(const TTIFFVars& V) { return V.SamplesPerPixel > 1 && V.BitsPerSample < 8; }

// N samples of Bits bits, first bit first, into one byte each.
void SpreadSamples(const Byte* Row, Integer Bits, size_t N, Byte* Out) {
  Int64 bit = 0;
  for (size_t i = 0; i < N; ++i, bit += Bits) {
    DWORD v = 0;
    for (Integer b = 0; b < Bits; ++b) {
      const Int64 p = bit + b;
      v = (v << 1) | ((Row[p >> 3] >> (7 - (p & 7))) & 1);
    }
    Out[i] = static_cast<Byte>(v);
  }
}

// A sample of Bits bits (below 8) over the whole byte range; a palette
// index keeps its value.
Byte WidenSample(const TTIFFVars& V, Byte Value, bool Index) {
  return Index ? Value : Byte(Value * 255 / ((1 << V.BitsPerSample) - 1));
}

// Samples of 32 bits and floating-point samples come to the conversion as
// 16-bit samples in the file's byte order, and convert as a 16-bit page's.
// So do integer samples between 9 and 31 bits other than 16 (those of 9 to
// 15 bits keep their top bits, as 16-bit samples do), but for palette
// indexes, which are not scaled.
bool NarrowedToWords(const TTIFFVars& V) {
  const Integer b = V.BitsPerSample;
  if (V.SampleFormat == 3) return b == 16 || b == 24 || b == 32 || b == 64;
  return b == 32 || (b > 8 && b < 32 && b != 16 && V.Photometric != 3);
}

// The bits per sample of the rows the conversion gets.
Integer RowBits(const TTIFFVars& V) {
  return WidenedToBytes(V) ? 8 : NarrowedToWords(V) ? 16 : V.BitsPerSample;
}

bool Predicted(const TTIFFVars& V) { return V.Compression == 5 || IsDeflate(V.Compression); }

// A floating-point sample of Bits bits from its bit pattern: IEEE half,
// single and double precision, and the 24-bit form (sign, 7 exponent
// bits biased by 63, 16 fraction bits).
double FloatOf(uint64_t U, Integer Bits) {
  if (Bits == 32) {
    float f;
    const uint32_t u = static_cast<uint32_t>(U);
    std::memcpy(&f, &u, 4);
    return f;
  }
  if (Bits == 64) {
    double d;
    std::memcpy(&d, &U, 8);
    return d;
  }
  const int fracBits = Bits == 16 ? 10 : 16, expBits = Bits == 16 ? 5 : 7;
  const int bias = (1 << (expBits - 1)) - 1;
  const uint64_t frac = U & ((uint64_t{1} << fracBits) - 1);
  const int e = static_cast<int>((U >> fracBits) & ((1u << expBits) - 1));
  const double sign = (U >> (Bits - 1)) & 1 ? -1.0 : 1.0;
  if (e == (1 << expBits) - 1) return frac ? NAN : sign * INFINITY;
  if (e == 0) return sign * std::ldexp(static_cast<double>(frac), 1 - bias - fracBits);
  return sign * std::ldexp(static_cast<double>(frac | (uint64_t{1} << fracBits)), e - bias - fracBits);
}

// N samples of 9 to 32 bits or floating point into 16-bit samples: unsigned
// integers keep their top 16 bits (narrower ones have their bits repeated
// below, so the largest value stays the largest), signed ones are moved up
// by half the range first, and floats are taken between the page's minimum
// and maximum sample values (0 and 1 unless it gives them), clamped.
// Samples that are not whole bytes are packed first bit first whatever the
// file's byte order; whole bytes follow it.
const Byte* NarrowRow(TTIFFRowState& D, const TTIFFVars& V, const Byte* Row, size_t N, Integer Samples) {
  const Integer bits = V.BitsPerSample;
  const bool packed = bits % 8 != 0;
  const size_t k = static_cast<size_t>(bits / 8);
  const size_t stride = static_cast<size_t>(Samples);
  bool le = V.LittleEndian;
  Byte* r = const_cast<Byte*>(Row);
  if (V.Predictor == 3 && V.SampleFormat == 3 && Predicted(V)) {
    // The floating-point predictor: the row holds the samples' bytes most
    // significant first, one byte plane after the other, each byte coded
    // as the difference to the byte one pixel before.
    const size_t total = N * k;
    for (size_t i = stride; i < total; ++i) r[i] = Byte(r[i] + r[i - stride]);
    D.Spread.resize(total);
    for (size_t j = 0; j < N; ++j)
      for (size_t b = 0; b < k; ++b) D.Spread[j * k + b] = r[b * N + j];
    Row = D.Spread.data();
    le = false;
  } else if (V.Predictor == 2 && V.SampleFormat != 3 && bits == 32 && Predicted(V)) {
    for (size_t i = stride; i < N; ++i) {
      Byte* p = r + 4 * i;
      const Byte* q = r + 4 * (i - stride);
      const DWORD v = le ? LKGetLE32(p) + LKGetLE32(q) : LKGetBE32(p) + LKGetBE32(q);
      if (le) LKPutLE32(p, v);
      else LKPutBE32(p, v);
    }
  }
  const double lo = V.SampleMin, hi = V.SampleMax > V.SampleMin ? V.SampleMax : V.SampleMin + 1.0;
  D.Words.resize(N * 2);
  for (size_t j = 0; j < N; ++j) {
    const Byte* p = Row + j * k;
    uint64_t u = 0;
    if (packed) {
      const Int64 first = Int64(j) * bits;
      for (Integer b = 0; b < bits; ++b) {
        const Int64 q = first + b;
        u = (u << 1) | ((Row[q >> 3] >> (7 - (q & 7))) & 1);
      }
    } else {
      for (size_t b = 0; b < k; ++b) u = (u << 8) | p[le ? k - 1 - b : b];
    }
    Word w;
    if (V.SampleFormat == 3) {
      const double t = (FloatOf(u, V.BitsPerSample) - lo) / (hi - lo);
      w = t > 0.0 ? Word(std::min(t, 1.0) * 65535.0 + 0.5) : Word(0);  // NaN is 0 too
    } else {
      if (V.SampleFormat == 2) u ^= uint64_t{1} << (bits - 1);
      w = Word(bits >= 16 ? u >> (bits - 16) : u << (16 - bits) | u >> (2 * bits - 16));
    }
    if (V.LittleEndian) LKPutLE16(&D.Words[2 * j], w);
    else LKPutBE16(&D.Words[2 * j], w);
  }
  return D.Words.data();
}

// Spreads samples below 8 bits (other than bilevel) to one byte each,
// undoes the predictor and shifts 4-bit grey up; returns the row to convert.
const Byte* Prepare(TTIFFRowState& D, const TTIFFVars& V, const Byte* Row, Integer Width, Integer Samples) {
  const Integer bits = V.BitsPerSample;
  const size_t n = static_cast<size_t>(RowSamples(V, Width, false));
  const bool fax = V.Compression >= 2 && V.Compression <= 4;
  if (NarrowedToWords(V)) return NarrowRow(D, V, Row, n, Samples);
  if ((bits > 1 || WidenedToBytes(V)) && bits < 8 && !(fax && bits != 4)) {
    D.Spread.resize(n);
    SpreadSamples(Row, bits, n, D.Spread.data());
    Row = D.Spread.data();
    // The first sample of a palette pixel is its index.
    if (WidenedToBytes(V) && !(bits == 4 && (V.Photometric == 0 || V.Photometric == 1)))
      for (size_t i = 0; i < n; ++i)
        D.Spread[i] = WidenSample(V, D.Spread[i], V.Photometric == 3 && i % static_cast<size_t>(Samples) == 0);
  }
  if (V.Predictor == 2 && Predicted(V)) {
    Byte* r = const_cast<Byte*>(Row);
    if (bits == 8 && Samples == 3 && n >= 3) {
      // The pixel before stays in registers instead of being read back from
      // the row just written.
      Byte a = r[0], b = r[1], c = r[2];
      for (size_t i = 3; i + 2 < n; i += 3) {
        a = Byte(a + r[i]), b = Byte(b + r[i + 1]), c = Byte(c + r[i + 2]);
        r[i] = a, r[i + 1] = b, r[i + 2] = c;
      }
    } else if (bits == 8) {
      const size_t s = static_cast<size_t>(Samples);
      for (size_t i = s; i < n; ++i) r[i] = Byte(r[i] + r[i - s]);
    } else if (bits == 16) {
      const size_t st = static_cast<size_t>(Samples);
      for (size_t i = st; i < n; ++i) {
        Byte* p = r + 2 * i;
        const Byte* q = r + 2 * (i - st);
        if (V.LittleEndian) {
          const Word w = Word((p[0] | (p[1] << 8)) + (q[0] | (q[1] << 8)));
          p[0] = Byte(w);
          p[1] = Byte(w >> 8);
        } else {
          const Word w = Word(((p[0] << 8) | p[1]) + ((q[0] << 8) | q[1]));
          p[0] = Byte(w >> 8);
          p[1] = Byte(w);
        }
      }
    }
  }
  // 4-bit grey spreads over the whole range (15 is white, 255).
  if (bits == 4 && (V.Photometric == 0 || V.Photometric == 1) && Row == D.Spread.data())
    for (size_t i = 0; i < n; ++i) D.Spread[i] = Byte(D.Spread[i] * 17);
  return Row;
}

Word Word16(const Byte* p, bool LE) { return LE ? LKGetLE16(p) : LKGetBE16(p); }

// The page's profile may take part in converting its rows.
bool Managed(const TIOParamsVals* Params) { return lkgEnableCMS && Params && Params->InputICC; }

// Converts Width pixels of a prepared row into the bitmap's row Y from
// column X, clipped to the bitmap's width. False when no conversion reads
// the page's samples (nothing is written then).
bool PutRow(const TTIFFVars& V, const Byte* Row, Integer Width, TLKBitmap* B, Integer Y, Integer X,
            std::vector<Byte>& Tmp) {
  const Integer bw = B->GetWidth();
  if (Y < 0 || Y >= B->GetHeight() || X >= bw) return true;
  const Integer n = std::min(Width, bw - X);
  const TLKPixelFormat pf = B->GetPixelFormat();
  Byte* out = static_cast<Byte*>(B->GetScanLine(Y));
  const Integer ph = V.Photometric, spp = V.SamplesPerPixel, bits = RowBits(V);
  const bool le = V.LittleEndian;
  TLKMask* mask = V.IgnoreAlpha ? nullptr : V.AlphaMask;
  Byte* maskRow = mask && Y < mask->GetHeight() ? mask->GetScanLine(Y) : nullptr;
  const size_t s = static_cast<size_t>(spp);

  if (pf == lk1g) {
    // Bilevel: CCITT rows come as 1 = white; other codings as the file holds
    // them (photometric 0: 1 = black).
    const bool fax = V.Compression >= 2 && V.Compression <= 4;
    const bool invert = fax ? ph == 1 : ph == 0;
    Byte* o = out + X / 8;
    const size_t bytes = static_cast<size_t>((n + 7) / 8);
    for (size_t i = 0; i < bytes; ++i) o[i] = invert ? Byte(~Row[i]) : Row[i];
    return true;
  }
  if (pf == lk8g) {
    for (Integer x = 0; x < n; ++x) out[X + x] = ph == 0 ? Byte(255 - Row[x * s]) : Row[x * s];
    return true;
  }
  if (pf == lk8p) {
    for (Integer x = 0; x < n; ++x) out[X + x] = Row[x * s];
    return true;
  }
  if (pf == lk16g) {
    auto* o = reinterpret_cast<Byte*>(out) + 2 * X;
    for (Integer x = 0; x < n; ++x) {
      Word w = Word16(Row + 2 * x * s, le);
      if (ph == 0) w = Word(65535 - w);
      o[2 * x] = Byte(w);
      o[2 * x + 1] = Byte(w >> 8);
    }
    return true;
  }
  if (pf == lkCMYK) {
    Byte* o = out + 4 * X;
    for (Integer x = 0; x < n; ++x)
      for (Integer c = 0; c < 4; ++c)
        o[4 * x + c] = bits == 16 ? Byte(255 - Row[(x * s + c) * 2 + (le ? 1 : 0)]) : Byte(255 - Row[x * s + c]);
    return true;
  }
  if (pf == lk48RGB) {
    Byte* o = out + 6 * X;
    for (Integer x = 0; x < n; ++x)
      for (Integer c = 0; c < 3; ++c) {
        const Word w = Word16(Row + 2 * (x * s + c), le);
        o[6 * x + 2 * c] = Byte(w);
        o[6 * x + 2 * c + 1] = Byte(w >> 8);
      }
    return true;
  }
  // lk24RGB: blue, green, red.
  Byte* o = out + 3 * X;
  auto convert = [&](const Byte* in, TLKColorSpace space, size_t inStride) {
    Tmp.resize(static_cast<size_t>(n) * inStride);
    for (Integer x = 0; x < n; ++x) std::memcpy(&Tmp[x * inStride], in + x * s * (bits == 16 ? 2 : 1), inStride);
    LKConvertColorFunction(Tmp.data(), space, o, lkcmsBGR, n, V.Params);
  };
  if (ph == 2 && (spp == 3 || spp == 4) && bits == 8) {
    if (spp == 4 && maskRow) {
      for (Integer x = 0; x < n; ++x) {
        const Byte* p = Row + 4 * x;
        o[3 * x] = p[2];
        o[3 * x + 1] = p[1];
        o[3 * x + 2] = p[0];
        maskRow[X + x] = p[3];
      }
      mask->SetFull(false);
    } else if (spp == 3) {
      LKConvertColorFunction(const_cast<Byte*>(Row), lkcmsRGB, o, lkcmsBGR, n, V.Params);
    } else {
      convert(Row, lkcmsRGB, 3);
    }
  } else if (ph == 2 && (spp == 3 || spp == 4) && bits == 16) {
    convert(Row, le ? lkcmsRGB48 : lkcmsRGB48_SE, 6);
    if (spp == 4 && maskRow) {
      // The alpha's high byte, as for 8-bit samples whatever ExtraSamples says.
      for (Integer x = 0; x < n; ++x) maskRow[X + x] = Byte(Word16(Row + 2 * (x * s + 3), le) >> 8);
      mask->SetFull(false);
    }
  } else if (ph == 2 && spp == 1 && bits == 16) {
    for (Integer x = 0; x < n; ++x) {
      // Five bits a channel, spread over 0..255 (31 is white).
      const Word w = Word16(Row + 2 * x, le);
      o[3 * x] = Byte((w & 31) * 255 / 31);
      o[3 * x + 1] = Byte(((w >> 5) & 31) * 255 / 31);
      o[3 * x + 2] = Byte(((w >> 10) & 31) * 255 / 31);
    }
  } else if (ph == 5 && spp >= 4 && (bits == 8 || bits == 16)) {
    Tmp.resize(static_cast<size_t>(n) * 4);
    for (Integer x = 0; x < n; ++x)
      for (Integer c = 0; c < 4; ++c)
        Tmp[4 * x + c] = bits == 16 ? Byte(255 - Row[(x * s + c) * 2 + (le ? 1 : 0)]) : Byte(255 - Row[x * s + c]);
    LKConvertColorFunction(Tmp.data(), lkcmsCMYK, o, lkcmsBGR, n, V.Params);
  } else if (ph == 8 && spp >= 3 && bits == 8) {
    convert(Row, lkcmsCIELab, 3);
  } else if (ph == 6 && spp == 3 && bits == 8 && V.YCbCrSubX == 1 && V.YCbCrSubY == 1 && V.Compression != 7) {
    // YCbCr without subsampling: a pixel's three samples as they are.
    LKConvertColorFunction(const_cast<Byte*>(Row), lkcmsYCBCR, o, lkcmsBGR, n, V.Params);
  } else if (bits == 8 && Subsampled21(V)) {
    // The row holds (Width + 1) / 2 whole groups (see RowSamples).
    Tmp.resize(static_cast<size_t>(n) * 3 + 6);
    for (Integer x = 0; x + 1 < n + 1; x += 2) {
      const Byte* g = Row + 2 * x;  // Y0 Y1 Cb Cr
      Tmp[3 * x] = g[0];
      Tmp[3 * x + 1] = g[2];
      Tmp[3 * x + 2] = g[3];
      Tmp[3 * x + 3] = g[1];
      Tmp[3 * x + 4] = g[2];
      Tmp[3 * x + 5] = g[3];
    }
    LKConvertColorFunction(Tmp.data(), lkcmsYCBCR, o, lkcmsBGR, n, V.Params);
  } else if ((ph == 0 || ph == 1) && spp == 1 && bits == 16) {
    const int shift = V.Software.rfind("Look@Molli v1.1", 0) == 0 ? 4 : 8;
    for (Integer x = 0; x < n; ++x) {
      Word w = Word16(Row + 2 * x, le);
      if (ph == 0) w = Word(65535 - w);
      const Byte g = Byte(std::min(255, w >> shift));
      o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = g;
    }
    if (shift == 4) {
      TIFFProfileRow(V.Params, true, o, n, Tmp);
    } else if (Managed(V.Params)) {
      // The whole sample goes through the profile, not its high byte: the
      // curve of a grey profile is steep enough in the shadows for the cut
      // to show.
      Tmp.resize(static_cast<size_t>(n) * 2);
      Word* g = reinterpret_cast<Word*>(Tmp.data());
      for (Integer x = 0; x < n; ++x) {
        const Word w = Word16(Row + 2 * x, le);
        g[x] = ph == 0 ? Word(65535 - w) : w;
      }
      LKConvertColorFunction(Tmp.data(), lkcmsGray16, o, lkcmsBGR, n, V.Params);
    }
  } else if ((ph == 0 || ph == 1) && spp == 2 && bits == 8) {
    for (Integer x = 0; x < n; ++x) {
      const Byte g = ph == 0 ? Byte(255 - Row[2 * x]) : Row[2 * x];
      o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = g;
      if (maskRow) maskRow[X + x] = Row[2 * x + 1];
    }
    if (maskRow) mask->SetFull(false);
    TIFFProfileRow(V.Params, true, o, n, Tmp);
  } else if ((ph == 0 || ph == 1) && spp == 1 && (bits == 8 || bits == 4 || (bits > 1 && bits < 8))) {
    for (Integer x = 0; x < n; ++x) {
      Byte g = Row[x];
      if (bits < 8 && bits != 4) g = Byte(g * 255 / ((1 << bits) - 1));
      if (ph == 0) g = Byte(255 - g);
      o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = g;
    }
    TIFFProfileRow(V.Params, true, o, n, Tmp);
  } else if ((ph == 0 || ph == 1) && spp == 2 && bits == 16) {
    // Grey and alpha of 16 bits: the high byte of each.
    for (Integer x = 0; x < n; ++x) {
      const Word w = Word16(Row + 4 * x, le);
      const Byte g = Byte((ph == 0 ? 65535 - w : w) >> 8);
      o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = g;
      if (maskRow) maskRow[X + x] = Byte(Word16(Row + 4 * x + 2, le) >> 8);
    }
    if (maskRow) mask->SetFull(false);
    TIFFProfileRow(V.Params, true, o, n, Tmp);
  } else if (ph == 3 && bits == 16) {
    // Indices of 16 bits into the map; an alpha sample's high byte.
    for (Integer x = 0; x < n; ++x) {
      const Word i = Word16(Row + 2 * x * s, le);
      const TRGB c = i < V.ColorMap.size() ? V.ColorMap[i] : TRGB{};
      o[3 * x] = c.b;
      o[3 * x + 1] = c.g;
      o[3 * x + 2] = c.r;
      if (maskRow && spp == 2) maskRow[X + x] = Byte(Word16(Row + 2 * x * s + 2, le) >> 8);
    }
    if (maskRow && spp == 2) mask->SetFull(false);
  } else if (ph == 3 && spp == 2 && bits == 8) {
    for (Integer x = 0; x < n; ++x) {
      const TRGB c = Row[2 * x] < V.ColorMap.size() ? V.ColorMap[Row[2 * x]] : TRGB{};
      o[3 * x] = c.b;
      o[3 * x + 1] = c.g;
      o[3 * x + 2] = c.r;
      if (maskRow) maskRow[X + x] = Row[2 * x + 1];
    }
    if (maskRow) mask->SetFull(false);
  } else if (ph == 3 && bits <= 8) {
    for (Integer x = 0; x < n; ++x) {
      const Byte i = bits == 1 ? Byte((Row[x >> 3] >> (7 - (x & 7))) & 1) : Row[x * s];
      const TRGB c = i < V.ColorMap.size() ? V.ColorMap[i] : TRGB{};
      o[3 * x] = c.b;
      o[3 * x + 1] = c.g;
      o[3 * x + 2] = c.r;
    }
  } else {
    return false;
  }
  return true;
}

// Decodes a JPEG strip or tile (compression 7) and copies it to column X,
// row Y of the bitmap. False when the JPEG reader gave up.
bool ReadJpegBlock(const TTIFFVars& V, const Byte* Data, Integer Length, TLKBitmap* B, Integer Y, Integer X,
                   Integer Width, Integer Rows, TProgressRec& Progress, bool Single) {
  TMemoryStream data, tables;
  data.Write(Data, Length);
  data.SetPosition(0);
  if (!V.JPEGTables.empty()) {
    tables.Write(V.JPEGTables.data(), static_cast<Integer>(V.JPEGTables.size()));
    tables.SetPosition(0);
  }
  TIOParamsVals jp(nullptr);
  std::atomic<bool> aborted{false};
  TProgressRec p = TIFFJpegProgress(Progress, aborted, Single);
  const bool raw = V.Photometric == 2 && !V.JPEGTables.empty();
  TLKBitmap part;
  // The header alone first: abbreviated data may fail it without being
  // damaged, so its failure gives the page no reason.
  TProgressRec header = p;
  header.AbortNote = nullptr;
  ReadJPegStream(&data, nullptr, nullptr, jp, header, true, false, false, false, false, false, -1);
  if (aborted.load() || jp.WIDTH <= 0 || jp.HEIGHT <= 0 || jp.WIDTH > Width + 16 || jp.HEIGHT > Rows + 16) {
    // Abbreviated data needs the tables to read its header.
    if (V.JPEGTables.empty()) return false;
    aborted = false;
  }
  data.SetPosition(0);
  ReadJPegStream(&data, V.JPEGTables.empty() ? nullptr : &tables, &part, jp, p, false, raw, false, true, false, true,
                 Rows);
  // A stop the caller asked for is no failure of the data: the rows decoded
  // so far are kept.
  if (LKAborted(Progress)) {
    if (part.IsEmpty()) return true;
    aborted = false;
  }
  if (aborted.load() || part.IsEmpty() || part.GetWidth() > Width + 16 || part.GetHeight() > Rows + 16) return false;
  // Only data coded as YCbCr comes out of the raw read as it is stored.
  const bool swap = raw && jp.JPEG_COLORSPACE == ioJPEG_YCbCr;
  if (part.GetPixelFormat() != lk24RGB) part.ConvertToPixelFormat(lk24RGB);
  const Integer bw = B->GetWidth();
  std::vector<Byte> tmp;
  for (Integer y = 0; y < part.GetHeight() && y < Rows && Y + y < B->GetHeight(); ++y) {
    const Byte* src = static_cast<const Byte*>(part.GetScanLine(y));
    Byte* dst = static_cast<Byte*>(B->GetScanLine(Y + y));
    const Integer n = std::min({part.GetWidth(), Width, bw - X});
    if (n <= 0) continue;
    if (B->GetPixelFormat() == lk24RGB) {
      for (Integer x = 0; x < n; ++x) {
        const Byte* s = src + 3 * x;
        Byte* d = dst + 3 * (X + x);
        // RGB samples read raw come out red first.
        if (swap) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
        } else {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
        }
      }
      // The page's own profile describes the decoded colours, as it does
      // for the other codings.
      TIFFProfileRow(V.Params, V.Photometric == 0 || V.Photometric == 1, dst + 3 * X, n, tmp);
    }
  }
  return true;
}

// Bytes of pictures the row fillers have written, for TIFFFilledBytes.
std::atomic<Int64> gTIFFFilledBytes{0};

// Fills the rows of a bitmap with one value as they come, top to bottom:
// of a row the decoder converts, only the bytes the conversion leaves (the
// padding after the last pixel, pixels outside the block), so each byte of
// a large picture is written once; a row that is not converted after all
// whole, and the rows not reached at the end. The rows end as
// TLKBitmap::Fill would have left them before decoding, padding and Full
// included.
class TRowFiller {
 public:
  TRowFiller(TLKBitmap* B, Integer Value) : B_(B) {
    TLKBitmap one;
    one.SetBitAlignment(B->GetBitAlignment());
    one.Allocate(B->GetWidth(), 1, B->GetPixelFormat());
    one.Fill(Value);
    Full_ = one.GetFull();
    const Byte* r = static_cast<const Byte*>(one.GetScanLine(0));
    Row_.assign(r, r + one.GetRowLen());
    if (B->GetBitCount() % 8 == 0) PixelBytes_ = static_cast<size_t>(B->GetBitCount() / 8);
  }
  // False when the one-row picture was laid out otherwise (the caller then
  // fills the whole bitmap itself).
  bool Usable() const { return static_cast<Int64>(Row_.size()) == B_->GetRowLen(); }
  // Fills the rows before Y not filled yet, and of row Y what a conversion
  // of Count pixels from column X leaves (all of it for pixels of less
  // than a byte).
  void Around(Integer Y, Integer X, Integer Count) {
    Upto(Y - 1);
    if (Next_ != Y || Y >= B_->GetHeight()) return;
    ++Next_;
    size_t from = 0, to = 0;
    if (PixelBytes_ > 0 && X >= 0 && Count > 0) {
      from = std::min(Row_.size(), static_cast<size_t>(X) * PixelBytes_);
      to = std::min(Row_.size(), from + static_cast<size_t>(Count) * PixelBytes_);
    }
    Byte* row = static_cast<Byte*>(B_->GetScanLine(Y));
    Put(row, 0, from);
    Put(row, to, Row_.size());
  }
  // Fills row Y whole: Around prepared it, and it was not converted.
  void Again(Integer Y) {
    if (Y >= 0 && Y < Next_) Put(static_cast<Byte*>(B_->GetScanLine(Y)), 0, Row_.size());
  }
  // Fills the rows up to Y (inclusive) not filled yet.
  void Upto(Integer Y) {
    for (; Next_ <= Y && Next_ < B_->GetHeight(); ++Next_)
      Put(static_cast<Byte*>(B_->GetScanLine(Next_)), 0, Row_.size());
  }
  void Finish() {
    Upto(B_->GetHeight() - 1);
    B_->SetFull(Full_);
  }

 private:
  // Bytes From up to To of a row.
  void Put(Byte* Row, size_t From, size_t To) {
    if (To <= From) return;
    std::memcpy(Row + From, Row_.data() + From, To - From);
    gTIFFFilledBytes.fetch_add(static_cast<Int64>(To - From), std::memory_order_relaxed);
  }

  TLKBitmap* B_;
  std::vector<Byte> Row_;
  size_t PixelBytes_ = 0;
  bool Full_ = false;
  Integer Next_ = 0;
};

// What ReadBlock and ReadPlanes give for a page whose samples no conversion
// reads; the reason then names the samples (SamplesNotRead).
constexpr const char* kSamplesNotRead = "no conversion reads its samples";

String SamplesNotRead(const TTIFFVars& V) {
  String what = std::to_string(V.SamplesPerPixel) + " samples of " + std::to_string(V.BitsPerSample) +
                " bits a pixel in photometric interpretation " + std::to_string(V.Photometric);
  if (V.Photometric == 6)
    what += " subsampled " + std::to_string(V.YCbCrSubX) + " x " + std::to_string(V.YCbCrSubY);
  return what + " are not read";
}

// The reason for a block that failed (Where it is, Why it failed).
String BlockFailure(const TTIFFVars& V, const String& Where, const char* Why) {
  return Why == kSamplesNotRead ? SamplesNotRead(V) : Where + Why;
}

// Decodes one block (strip or tile) of Rows rows and Width pixels into the
// bitmap from row Y, column X. Nil, or what failed when a row could not be
// decoded. Fill, when given, fills each row before it is decoded into.
const char* ReadBlock(TTIFFVars& V, TRowDecoder& D, const std::vector<Byte>& Data, TLKBitmap* B, Integer Y,
                      Integer X, Integer Width, Integer Rows, TProgressRec& Progress, std::atomic<bool>& Abort,
                      bool Single, std::vector<Byte>& Tmp, TRowFiller* Fill = nullptr) {
  if (V.Compression == 7)
    return ReadJpegBlock(V, Data.data(), static_cast<Integer>(Data.size()), B, Y, X, Width, Rows, Progress, Single)
               ? nullptr
               : "its JPEG data cannot be decoded";
  const Integer rowLen = RowBytes(V, Width, false);
  D.Start(Data.data(), static_cast<Integer>(Data.size()), rowLen, Width);
  for (Integer r = 0; r < Rows && !Abort.load(); ++r) {
    if (Y + r >= B->GetHeight()) break;
    if (D.Ahead) D.Ahead->Before(Y + r);
    const Byte* row = D.Next(Width, rowLen);
    if (!row) return "its data ends or is damaged before the row";
    row = Prepare(D, V, row, Width, V.SamplesPerPixel);
    if (Fill) Fill->Around(Y + r, X, std::min(Width, B->GetWidth() - X));
    if (!PutRow(V, row, Width, B, Y + r, X, Tmp)) {
      if (Fill) Fill->Again(Y + r);
      return kSamplesNotRead;
    }
    ++Progress.Done;
    if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, LKTrunc(Progress.Done * Progress.Step));
    if (D.Cut) return "its data ends inside the row";
  }
  return nullptr;
}

// The bytes to read of block I: its byte count, or the rest of the stream
// when it has none or claims more than the stream; at most Cap.
Int64 ByteCountOf(const TTIFFEnv& E, const std::vector<Integer>& Counts, size_t I, Int64 Offset, Int64 Cap) {
  const Int64 size = E.Stream->GetSize();
  Int64 c = I < Counts.size() ? static_cast<DWORD>(Counts[I]) : 0;
  if (c == 0 || c > size) c = size - (E.Base + Offset);
  return std::min(c, Cap);
}

// Whether separate planes of this page can be combined: samples of up to
// 8 bits, or whole bytes, in at most 16 planes. Nil, or why not.
const char* PlanarRefusal(const TTIFFVars& V) {
  if (V.BitsPerSample > 8 && V.BitsPerSample % 8 != 0) return "separate planes of samples this wide are not read";
  if (V.SamplesPerPixel > 16) return "more than 16 separate planes are not read";
  return nullptr;
}

// Decodes Rows rows of Width pixels from the blocks of the planes side by
// side (Data[p] holds plane p's block) and interleaves them into chunky
// rows, which then convert as contiguous pages do, into the bitmap from row
// Y. Nil, or what failed, with FailPlane the plane whose data failed.
// Plane holds the page's vars with one sample per pixel (for the predictor,
// which works inside a plane); it outlives the decoders.
const char* ReadPlanes(const TTIFFVars& V, const TTIFFVars& Plane, std::vector<TRowDecoder>& Dec,
                       const std::vector<std::vector<Byte>>& Data, TLKBitmap* B, Integer Y, Integer Width,
                       Integer Rows, TProgressRec& Progress, std::atomic<bool>& Abort, size_t& FailPlane) {
  const Integer rowLen = RowBytes(V, Width, true);
  // Samples below 8 bits are widened to a byte each (see PutRow).
  const bool small = V.BitsPerSample < 8;
  const size_t bps = static_cast<size_t>(std::max(RowBits(V) / 8, 1));
  const size_t planes = Dec.size();
  std::vector<Byte> chunky(static_cast<size_t>(Width) * bps * planes), tmp;
  for (size_t p = 0; p < planes; ++p) {
    Dec[p].V = &Plane;
    Dec[p].Start(Data[p].data(), static_cast<Integer>(Data[p].size()), rowLen, Width);
  }
  for (Integer r = 0; r < Rows && !Abort.load(); ++r) {
    if (Y + r >= B->GetHeight()) break;
    for (size_t p = 0; p < planes; ++p) {
      const Byte* row = Dec[p].Next(Width, rowLen);
      if (!row) {
        FailPlane = p;
        return "ends or is damaged";
      }
      if (small) {
        Dec[p].Spread.resize(static_cast<size_t>(Width));
        SpreadSamples(row, V.BitsPerSample, static_cast<size_t>(Width), Dec[p].Spread.data());
        const bool index = V.Photometric == 3 && p == 0;
        const Byte* spread = Dec[p].Spread.data();
        for (Integer x = 0; x < Width; ++x)
          chunky[static_cast<size_t>(x) * planes + p] = WidenSample(V, spread[x], index);
        continue;
      }
      row = Prepare(Dec[p], Plane, row, Width, 1);
      for (Integer x = 0; x < Width; ++x)
        std::memcpy(&chunky[(static_cast<size_t>(x) * planes + p) * bps], row + static_cast<size_t>(x) * bps, bps);
    }
    if (!PutRow(V, chunky.data(), Width, B, Y + r, 0, tmp)) return kSamplesNotRead;
    ++Progress.Done;
    if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, LKTrunc(Progress.Done * Progress.Step));
    for (size_t p = 0; p < planes; ++p)
      if (Dec[p].Cut) {
        FailPlane = p;
        return "ends inside a row";
      }
  }
  return nullptr;
}

// Separate planes: strip i of plane p is strip p x (count / samples) + i.
void ReadPlanarStrips(const TTIFFEnv& E, TTIFFVars& V, TLKBitmap* B, TProgressRec& Progress,
                      std::atomic<bool>& Abort) {
  const Integer planes = V.SamplesPerPixel;
  const size_t count = V.StripOffsets.size() / static_cast<size_t>(planes);
  if (const char* why = PlanarRefusal(V)) {
    Refuse(Progress, Abort, why);
    return;
  }
  if (count == 0) {
    Refuse(Progress, Abort, "fewer strips than planes");
    return;
  }
  const Integer rps = V.RowsPerStrip;
  const Integer w = V.ImageWidth;
  const Integer rowLen = RowBytes(V, w, true);
  TTIFFVars plane = V;
  plane.SamplesPerPixel = 1;
  std::vector<TRowDecoder> dec(static_cast<size_t>(planes));
  std::vector<std::vector<Byte>> data(static_cast<size_t>(planes));
  Integer y = 0;
  for (size_t i = 0; i < count && y < V.ImageLength && !Abort.load(); ++i, y += rps) {
    for (size_t p = 0; p < dec.size(); ++p) {
      const size_t k = p * count + i;
      const Int64 off = static_cast<DWORD>(V.StripOffsets[k]);
      ReadBytes(E, off, ByteCountOf(E, V.StripByteCounts, k, off, BlockCap(V, rowLen, rps)), data[p]);
      UndoFillOrder(V, data[p]);
    }
    const Integer rows = std::min(rps, V.ImageLength - y);
    size_t failed = 0;
    if (const char* why = ReadPlanes(V, plane, dec, data, B, y, w, rows, Progress, Abort, failed)) {
      Refuse(Progress, Abort, BlockFailure(V, "the data of " + Place("strip", failed * count + i, y) + " ", why));
      return;
    }
  }
}

}  // namespace

bool TIFFPackBitsDecode(const Byte*& Src, const Byte* End, Byte* Dst, size_t Len) {
  size_t out = 0;
  while (out < Len && Src < End) {
    const int n = static_cast<signed char>(*Src++);
    if (n >= 0) {
      const size_t k = std::min<size_t>({static_cast<size_t>(n) + 1, Len - out, static_cast<size_t>(End - Src)});
      std::memcpy(Dst + out, Src, k);
      Src += std::min<size_t>(static_cast<size_t>(n) + 1, static_cast<size_t>(End - Src));
      out += k;
    } else if (n != -128) {
      if (Src >= End) break;
      const size_t k = std::min<size_t>(static_cast<size_t>(1 - n), Len - out);
      std::memset(Dst + out, *Src++, k);
      out += k;
    }
  }
  return out == Len;
}

void TIFFProfileRow(TIOParamsVals* Params, bool Grey, Byte* Row, Integer Count, std::vector<Byte>& Tmp) {
  if (!Managed(Params) || Count <= 0) return;
  const size_t n = static_cast<size_t>(Count);
  if (Grey) {
    Tmp.resize(n);
    for (size_t x = 0; x < n; ++x) Tmp[x] = Row[3 * x + 1];
    LKConvertColorFunction(Tmp.data(), lkcmsGray8, Row, lkcmsBGR, Count, Params);
  } else {
    Tmp.assign(Row, Row + 3 * n);
    LKConvertColorFunction(Tmp.data(), lkcmsBGR, Row, lkcmsBGR, Count, Params);
  }
}

TProgressRec TIFFJpegProgress(TProgressRec& Caller, std::atomic<bool>& Own, bool Reports) {
  TProgressRec p;
  if (Reports) p = Caller;
  p.AbortFlag = &Own;
  // The decoder reports after every row: the caller's flag is looked at
  // there, whether the caller listens to the reports or not.
  p.OnProgress = [&Caller, &Own, Reports](TObject* Sender, Integer Percent) {
    if (Reports && Caller.OnProgress) Caller.OnProgress(Sender, Percent);
    if (LKAborted(Caller)) Own.store(true);
  };
  return p;
}

TLKPixelFormat TIFFPixelFormat(const TTIFFVars& V, bool Native) {
  const Integer b = NarrowedToWords(V) ? 16 : V.BitsPerSample, s = V.SamplesPerPixel, p = V.Photometric;
  if (V.Compression == 7 || V.Compression == 6) return lk24RGB;
  if (b == 1 && s == 1 && p != 3) return lk1g;
  if (Native) {
    if (b == 8 && s == 1 && p == 3) return lk8p;
    if (b == 8 && s == 1 && (p == 0 || p == 1)) return lk8g;
    if (b == 16 && s == 1 && (p == 0 || p == 1)) return lk16g;
    if (b <= 8 && s > 3 && p == 5) return lkCMYK;
    if (b == 16 && s == 4 && p == 5) return lkCMYK;
    if (b == 16 && s == 3 && p == 2) return lk48RGB;
  }
  return lk24RGB;
}

bool TIFFCheckBlocks(const TTIFFVars& V, Int64 StreamSize, Int64& WorkBytes, TProgressRec& Progress,
                     Int64* Decoded) {
  std::atomic<bool> own{false};
  std::atomic<bool>& abort = AbortOf(Progress, own);
  const bool tiled = V.TileWidth > 0 || V.TileLength > 0;
  const bool planar = V.PlanarConfig == 2 && V.SamplesPerPixel > 1;
  const Integer tw = V.TileWidth, tl = V.TileLength;
  const Int64 w = V.ImageWidth, h = V.ImageLength;
  WorkBytes = 0;
  if (Decoded) *Decoded = 0;
  // The gate refuses a page without pixels, and samples it cannot size.
  if (w <= 0 || h <= 0 || V.SamplesPerPixel <= 0 || V.SamplesPerPixel > 64 || V.BitsPerSample <= 0 ||
      V.BitsPerSample > 64)
    return true;
  if (tiled && (planar || tw <= 0 || tl <= 0 || Int64{tw} * tl > kMaxTilePixels)) {
    Refuse(Progress, abort,
           planar ? "tiles of separate planes are not read"
                  : "tiles of " + std::to_string(tw) + " x " + std::to_string(tl) + " pixels");
    return false;
  }
  // The horizontal predictor works on whole samples of 8, 16 or 32 bits (and
  // on floating-point ones): a page predicted otherwise would read as noise.
  if (V.Predictor == 2 && Predicted(V) && V.SampleFormat != 3 && V.BitsPerSample > 8 && V.BitsPerSample != 16 &&
      V.BitsPerSample != 32) {
    Refuse(Progress, abort, "the predictor does not take samples of " + std::to_string(V.BitsPerSample) + " bits");
    return false;
  }
  // One block: its width, and the rows of it that are decoded (JPEG blocks
  // are decoded whole; other tiles stop at the page's last row).
  const Integer blockWidth = tiled ? tw : V.ImageWidth;
  const Int64 rows = tiled ? (V.Compression == 7 ? tl : std::min<Int64>(tl, h))
                           : (V.RowsPerStrip > 0 ? std::min<Int64>(V.RowsPerStrip, h) : h);
  const Int64 rowLen = RowBytes64(V, blockWidth, planar);
  if (rowLen > kMaxRowBytes) {
    Refuse(Progress, abort, "rows of " + std::to_string(rowLen) + " coded bytes");
    return false;
  }
  if (tiled) {
    // Every row of a tile is decoded whole, the columns past the page as
    // well: tiles may reach past a small page by a tile's usual size, but
    // not take far more decoding than the page's own rows.
    const Int64 across = (w + tw - 1) / tw, down = (h + tl - 1) / tl;
    const double decoded = double(across) * double(rowLen) * double(V.Compression == 7 ? down * tl : h);
    const double page = double(RowBytes64(V, V.ImageWidth, false)) * double(h);
    if (decoded > 4 * page + double(Int64{1} << 26)) {
      Refuse(Progress, abort,
             "tiles of " + std::to_string(tw) + " x " + std::to_string(tl) + " pixels take " +
                 std::to_string(static_cast<long long>(std::min(decoded, 9e18))) +
                 " bytes of decoding for a page of " + std::to_string(w) + " x " + std::to_string(h));
      return false;
    }
    if (Decoded) *Decoded = static_cast<Int64>(std::min(decoded, 9e18));
  }
  // Beside the picture: one block's coded bytes (one for each plane), the
  // row buffers and the LZW decoder's output, and the picture of a JPEG
  // block.
  const Int64 planes = planar ? V.SamplesPerPixel : 1;
  const Int64 block = std::min(BlockCap(V, rowLen, rows), StreamSize);
  WorkBytes = planes * (block + 8 * rowLen + 8192);
  if (V.Compression == 7) WorkBytes += LKPictureBytes(blockWidth, rows, 24) + block;
  return true;
}

void TIFFReadBlock(TTIFFVars& V, TLKBitmap* B, Integer FirstRow, Integer Column, const Byte* Data, Integer Length,
                   Integer Width, Integer Rows, TProgressRec& Progress) {
  std::atomic<bool> own{false};
  std::atomic<bool>& abort = AbortOf(Progress, own);
  // The rows convert into the page's own pixel format only, from a column
  // inside the picture (on a byte for bilevel pictures).
  const TLKPixelFormat pf = B ? B->GetPixelFormat() : lknull;
  if (!B || (pf != TIFFPixelFormat(V, true) && pf != TIFFPixelFormat(V, false)) || FirstRow < 0 || Column < 0 ||
      Column >= B->GetWidth() || (pf == lk1g && Column % 8 != 0) || Width <= 0 || Rows <= 0 ||
      RowBytes64(V, Width, false) > kMaxRowBytes) {
    Refuse(Progress, abort, "TIFF block: a block that does not fit the page");
    return;
  }
  if (!Data || Length <= 0) {
    Refuse(Progress, abort, "TIFF block: no data");
    return;
  }
  TRowDecoder dec;
  dec.V = &V;
  std::vector<Byte> data(Data, Data + Length), tmp;
  UndoFillOrder(V, data);
  if (const char* why = ReadBlock(V, dec, data, B, FirstRow, Column, Width, Rows, Progress, abort, true, tmp))
    Refuse(Progress, abort, BlockFailure(V, "TIFF block: ", why));
}

bool TIFFDecodeRow(const Byte*& Row, const Byte* Data, Integer Length, const TTIFFVars& Vars, Integer Width,
                   TTIFFRowState& State) {
  Row = nullptr;
  const Int64 rowLen = RowBytes64(Vars, Width, false);
  // Deflate keeps an inflater and JPEG decodes whole blocks: the block
  // readers take those codings.
  if (!Data || Length <= 0 || Width <= 0 || rowLen <= 0 || rowLen > kMaxRowBytes || IsDeflate(Vars.Compression) ||
      Vars.Compression == 6 || Vars.Compression == 7)
    return false;
  if (State.Buffer.size() != static_cast<size_t>(rowLen)) State.Buffer.assign(static_cast<size_t>(rowLen), 0);
  if (State.Ref.size() != static_cast<size_t>((Width + 7) / 8)) State.Ref.assign(static_cast<size_t>((Width + 7) / 8), 0xFF);
  const Byte* row = DecodeCodedRow(State, Vars, Data, Length, Width, static_cast<Integer>(rowLen));
  if (!row) return false;
  Row = Prepare(State, Vars, row, Width, Vars.SamplesPerPixel);
  return true;
}

void TIFFReadPlanarBlock(TTIFFVars& V, TLKBitmap* B, Integer FirstRow, const Byte* const* Data,
                         const Integer* Lengths, Integer Width, Integer Rows, TProgressRec& Progress) {
  std::atomic<bool> own{false};
  std::atomic<bool>& abort = AbortOf(Progress, own);
  const TLKPixelFormat pf = B ? B->GetPixelFormat() : lknull;
  if (!B || (pf != TIFFPixelFormat(V, true) && pf != TIFFPixelFormat(V, false)) || V.SamplesPerPixel < 2 ||
      FirstRow < 0 || FirstRow >= B->GetHeight() || Width <= 0 || Rows <= 0 ||
      RowBytes64(V, Width, true) > kMaxRowBytes || V.Compression == 7 || V.Compression == 6) {
    Refuse(Progress, abort, "TIFF planes: a block that does not fit the page");
    return;
  }
  if (const char* why = PlanarRefusal(V)) {
    Refuse(Progress, abort, String("TIFF planes: ") + why);
    return;
  }
  const size_t planes = static_cast<size_t>(V.SamplesPerPixel);
  std::vector<std::vector<Byte>> data(planes);
  for (size_t p = 0; p < planes; ++p) {
    if (!Data || !Lengths || !Data[p] || Lengths[p] <= 0) {
      Refuse(Progress, abort, "TIFF planes: no data for plane " + std::to_string(p));
      return;
    }
    data[p].assign(Data[p], Data[p] + Lengths[p]);
    UndoFillOrder(V, data[p]);
  }
  TTIFFVars plane = V;
  plane.SamplesPerPixel = 1;
  std::vector<TRowDecoder> dec(planes);
  size_t failed = 0;
  if (const char* why = ReadPlanes(V, plane, dec, data, B, FirstRow, Width, Rows, Progress, abort, failed))
    Refuse(Progress, abort, BlockFailure(V, "TIFF planes: the data of plane " + std::to_string(failed) + " ", why));
}

Int64 TIFFFilledBytes() { return gTIFFFilledBytes.load(std::memory_order_relaxed); }

void TIFFReadStrips(const TTIFFEnv& E, TTIFFVars& V, TLKBitmap* B, TProgressRec& Progress) {
  std::atomic<bool> own{false};
  std::atomic<bool>& abort = AbortOf(Progress, own);
  const Integer h = V.ImageLength;
  const Integer rps = V.RowsPerStrip > 0 ? std::min(V.RowsPerStrip, h) : h;
  V.RowsPerStrip = rps;
  Int64 work = 0;
  if (!TIFFCheckBlocks(V, E.Stream->GetSize(), work, Progress)) {
    abort = true;
    return;
  }
  Progress.Done = 0;
  Progress.Step = 100.0 / std::max(h, 1);
  std::unique_ptr<TRowFiller> fill;
  if (V.RowFill >= 0) {
    fill = std::make_unique<TRowFiller>(B, V.RowFill);
    // JPEG strips and separate planes write their rows in other ways: the
    // picture is filled whole first, as when the caller fills it.
    if (!fill->Usable() || V.Compression == 7 || (V.PlanarConfig == 2 && V.SamplesPerPixel > 1)) {
      fill->Finish();
      fill.reset();
    }
  }
  if (V.PlanarConfig == 2 && V.SamplesPerPixel > 1) {
    ReadPlanarStrips(E, V, B, Progress, abort);
    return;
  }
  lkcodec::TRowsAhead ahead(*B);
  TRowDecoder dec;
  dec.V = &V;
  dec.Ahead = &ahead;
  std::vector<Byte> tmp, data;
  const size_t strips = V.StripOffsets.size();
  const bool single = strips == 1;
  const Integer rowLen = RowBytes(V, V.ImageWidth, false);
  Integer y = 0;
  for (size_t i = 0; i < strips && y < h && !abort.load(); ++i, y += rps) {
    const Int64 off = static_cast<DWORD>(V.StripOffsets[i]);
    const Integer rows = std::min(rps, h - y);
    ReadBytes(E, off, ByteCountOf(E, V.StripByteCounts, i, off, BlockCap(V, rowLen, rows)), data);
    UndoFillOrder(V, data);
    if (data.empty()) {
      Refuse(Progress, abort, Place("strip", i, y) + " lies outside the file");
      break;
    }
    if (const char* why = ReadBlock(V, dec, data, B, y, 0, V.ImageWidth, rows, Progress, abort, single, tmp,
                                    fill.get())) {
      Refuse(Progress, abort, BlockFailure(V, Place("strip", i, y) + ": ", why));
      break;
    }
    if (V.Compression == 7 && Progress.OnProgress && !single)
      Progress.OnProgress(Progress.Sender, static_cast<Integer>((i + 1) * 100 / strips));
  }
  if (fill) fill->Finish();
}

void TIFFReadTiles(const TTIFFEnv& E, TTIFFVars& V, TLKBitmap* B, TProgressRec& Progress) {
  std::atomic<bool> own{false};
  std::atomic<bool>& abort = AbortOf(Progress, own);
  const Integer tw = V.TileWidth, tl = V.TileLength;
  const TLKPixelFormat pf = B->GetPixelFormat();
  Int64 work = 0;
  if (!TIFFCheckBlocks(V, E.Stream->GetSize(), work, Progress)) {
    abort = true;
    return;
  }
  if ((pf == lk1g && tw % 8 != 0) || pf == lk32f || pf == lkCIELab) {
    Refuse(Progress, abort, "tiles " + std::to_string(tw) + " pixels wide do not fit this page's pixel format");
    return;
  }
  const size_t tiles = V.TileOffsets.size();
  Progress.Done = 0;
  Progress.Step = 100.0 / std::max<Int64>(Int64{tl} * static_cast<Int64>(tiles), 1);
  TRowDecoder dec;
  dec.V = &V;
  std::vector<Byte> tmp, data;
  const Integer rowLen = RowBytes(V, tw, false);
  Integer col = 0, row = 0;
  for (size_t i = 0; i < tiles && row < V.ImageLength && !abort.load(); ++i) {
    const Int64 off = static_cast<DWORD>(V.TileOffsets[i]);
    // Rows past the page are not decoded, except in JPEG tiles.
    const Integer rows = V.Compression == 7 ? tl : std::min(tl, V.ImageLength - row);
    ReadBytes(E, off, ByteCountOf(E, V.TileByteCounts, i, off, BlockCap(V, rowLen, rows)), data);
    UndoFillOrder(V, data);
    if (data.empty()) {
      Refuse(Progress, abort, Place("tile", i, row) + " lies outside the file");
      return;
    }
    if (const char* why = ReadBlock(V, dec, data, B, row, col, tw, tl, Progress, abort, tiles == 1, tmp)) {
      Refuse(Progress, abort, BlockFailure(V, Place("tile", i, row) + ": ", why));
      return;
    }
    col += tw;
    if (col >= V.ImageWidth) {
      col = 0;
      row += tl;
    }
  }
}
