// Small writers of stored forms for the stored-forms sweep: PNG, TIFF, BMP
// and icon files of any depth, colour type, palette, transparency chunk,
// byte order and planar layout, written byte by byte so the sweep can make
// forms no peer tool writes on request. Each writes samples from one
// pattern (SweepSample), so a file's pixels are known without decoding it.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/hylkdefs.h"

namespace sweepkit {

using Bytes = std::vector<Byte>;

/// A sample of channel C at (X, Y) between 0 and Max, covering 0 and Max
/// within a few pixels.
inline uint32_t SweepSample(Integer X, Integer Y, Integer C, uint32_t Max) {
  if ((X + 2 * Y + C) % 7 == 0) return Max;
  if ((X + Y + 3 * C) % 5 == 1) return 0;
  return uint32_t((uint64_t(X) * 37 + uint64_t(Y) * 101 + uint64_t(C) * 59 + uint64_t(X) * Y * 13) %
                  (uint64_t(Max) + 1));
}

/// Writes values of N bits, most significant bit first, rows starting at a
/// byte boundary.
struct SweepBits {
  Bytes Out;
  uint32_t Acc = 0;
  Integer Used = 0;
  void Put(uint32_t V, Integer N) {
    for (Integer i = N - 1; i >= 0; --i) {
      Acc = (Acc << 1) | ((V >> i) & 1);
      if (++Used == 8) {
        Out.push_back(Byte(Acc));
        Acc = 0;
        Used = 0;
      }
    }
  }
  void EndRow() {
    if (Used) Put(0, 8 - Used);
  }
};

inline void SweepBE32(Bytes& B, uint32_t V) {
  for (int s : {24, 16, 8, 0}) B.push_back(Byte(V >> s));
}

// ---------------------------------------------------------------------------
// PNG

struct SweepPngSpec {
  Integer W = 13, H = 7;
  Integer ColourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  Integer Depth = 8;
  Integer PaletteSize = 0;  // entries of a palette picture (0: 2^depth)
  Integer TrnsLength = -1;  // palette: entries of alpha given (-1: no chunk)
  bool Trns = false;        // grey and RGB: a transparent colour
};

inline void SweepChunk(Bytes& F, const char* Type, const Bytes& Data) {
  SweepBE32(F, uint32_t(Data.size()));
  Bytes body(Type, Type + 4);
  body.insert(body.end(), Data.begin(), Data.end());
  F.insert(F.end(), body.begin(), body.end());
  SweepBE32(F, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

/// The palette entry I of a palette of N: distinct colours.
inline void SweepPaletteEntry(Integer I, Integer N, Byte& R, Byte& G, Byte& B) {
  R = Byte(I * 255 / (N > 1 ? N - 1 : 1));
  G = Byte((I * 97 + 40) & 255);
  B = Byte(255 - (I * 53 & 255));
}

/// The transparent grey or colour of a grey or RGB file with a tRNS chunk:
/// the pixel at (1, 0).
inline Bytes SweepPng(const SweepPngSpec& S) {
  const Integer channels = S.ColourType == 0 || S.ColourType == 3 ? 1
                           : S.ColourType == 4                    ? 2
                           : S.ColourType == 2                    ? 3
                                                                  : 4;
  const uint32_t max = (1u << S.Depth) - 1;
  const Integer pal = S.ColourType == 3 ? (S.PaletteSize ? S.PaletteSize : Integer(1) << S.Depth) : 0;
  auto sample = [&](Integer x, Integer y, Integer c) {
    return S.ColourType == 3 ? uint32_t((x + 3 * y) % pal) : SweepSample(x, y, c, max);
  };
  Bytes raw;
  for (Integer y = 0; y < S.H; ++y) {
    raw.push_back(0);
    SweepBits bits;
    for (Integer x = 0; x < S.W; ++x)
      for (Integer c = 0; c < channels; ++c) bits.Put(sample(x, y, c), S.Depth);
    bits.EndRow();
    raw.insert(raw.end(), bits.Out.begin(), bits.Out.end());
  }
  Bytes f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  SweepBE32(ihdr, uint32_t(S.W));
  SweepBE32(ihdr, uint32_t(S.H));
  ihdr.insert(ihdr.end(), {Byte(S.Depth), Byte(S.ColourType), 0, 0, 0});
  SweepChunk(f, "IHDR", ihdr);
  if (S.ColourType == 3) {
    Bytes plte;
    for (Integer i = 0; i < pal; ++i) {
      Byte r, g, b;
      SweepPaletteEntry(i, pal, r, g, b);
      plte.insert(plte.end(), {r, g, b});
    }
    SweepChunk(f, "PLTE", plte);
    if (S.TrnsLength >= 0) {
      Bytes trns;
      for (Integer i = 0; i < S.TrnsLength; ++i) trns.push_back(i % 3 == 0 ? 0 : i % 3 == 1 ? Byte(i * 40 + 7) : 255);
      SweepChunk(f, "tRNS", trns);
    }
  } else if (S.Trns) {
    Bytes trns;
    for (Integer c = 0; c < (S.ColourType == 0 ? 1 : 3); ++c) {
      const uint32_t v = sample(1, 0, c);
      trns.insert(trns.end(), {Byte(v >> 8), Byte(v)});
    }
    SweepChunk(f, "tRNS", trns);
  }
  uLongf len = compressBound(uLong(raw.size()));
  Bytes z(len);
  compress2(z.data(), &len, raw.data(), uLong(raw.size()), 6);
  z.resize(len);
  SweepChunk(f, "IDAT", z);
  SweepChunk(f, "IEND", {});
  return f;
}

// ---------------------------------------------------------------------------
// TIFF (uncompressed; peers compress it further)

struct SweepTiffSpec {
  bool BigEndian = false;
  Integer W = 13, H = 7;
  Integer Bits = 8;
  Integer Samples = 3;
  Integer Photometric = 2;  // 0 white is zero, 1 black is zero, 2 RGB, 3 palette, 5 CMYK, 6 YCbCr
  Integer Planar = 1;
  Integer Extra = -1;        // ExtraSamples value of the last sample (-1: none)
  bool BinaryAlpha = false;  // the extra sample only 0 or its maximum
};

inline Bytes SweepTiff(const SweepTiffSpec& S) {
  const bool be = S.BigEndian;
  Bytes f;
  auto u16 = [&](Bytes& B, uint32_t V) {
    if (be)
      B.insert(B.end(), {Byte(V >> 8), Byte(V)});
    else
      B.insert(B.end(), {Byte(V), Byte(V >> 8)});
  };
  auto u32 = [&](Bytes& B, uint32_t V) {
    if (be)
      B.insert(B.end(), {Byte(V >> 24), Byte(V >> 16), Byte(V >> 8), Byte(V)});
    else
      B.insert(B.end(), {Byte(V), Byte(V >> 8), Byte(V >> 16), Byte(V >> 24)});
  };
  const uint32_t max = S.Bits >= 32 ? 0xFFFFFFFFu : (1u << S.Bits) - 1;
  auto sample = [&](Integer x, Integer y, Integer c) -> uint32_t {
    if (S.Extra >= 0 && c == S.Samples - 1 && S.BinaryAlpha) return (x + y) % 3 == 0 ? 0 : max;
    if (S.Photometric == 6 && c > 0) return 128 + (SweepSample(x, y, c, 96) - 48);  // chroma near its middle
    if (S.Photometric == 3) return uint32_t((x + 3 * y) % (1 << S.Bits));
    return SweepSample(x, y, c, max);
  };
  // Planes: one strip each when planar, else one.
  std::vector<Bytes> strips;
  const Integer planes = S.Planar == 2 ? S.Samples : 1;
  for (Integer p = 0; p < planes; ++p) {
    Bytes data;
    for (Integer y = 0; y < S.H; ++y) {
      SweepBits bits;
      for (Integer x = 0; x < S.W; ++x)
        for (Integer c = S.Planar == 2 ? p : 0; c < (S.Planar == 2 ? p + 1 : S.Samples); ++c) {
          const uint32_t v = sample(x, y, c);
          if (S.Bits == 16) {
            Bytes two;
            u16(two, v);
            bits.Put(two[0], 8);
            bits.Put(two[1], 8);
          } else {
            bits.Put(v, S.Bits);
          }
        }
      bits.EndRow();
      data.insert(data.end(), bits.Out.begin(), bits.Out.end());
    }
    strips.push_back(data);
  }
  f = be ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
  u32(f, 0);  // the directory's offset, patched below
  // Out-of-line values after the header.
  auto place = [&](const Bytes& B) {
    const uint32_t at = uint32_t(f.size());
    f.insert(f.end(), B.begin(), B.end());
    if (f.size() & 1) f.push_back(0);
    return at;
  };
  std::vector<uint32_t> offsets, counts;
  for (const Bytes& s : strips) {
    offsets.push_back(place(s));
    counts.push_back(uint32_t(s.size()));
  }
  struct Entry {
    uint16_t Tag, Type;
    uint32_t Count;
    Bytes Value;  // in file order; 4 bytes or fewer go inline
  };
  std::vector<Entry> e;
  auto shorts = [&](uint16_t Tag, const std::vector<uint32_t>& V) {
    Bytes b;
    for (uint32_t v : V) u16(b, v);
    e.push_back({Tag, 3, uint32_t(V.size()), b});
  };
  auto longs = [&](uint16_t Tag, const std::vector<uint32_t>& V) {
    Bytes b;
    for (uint32_t v : V) u32(b, v);
    e.push_back({Tag, 4, uint32_t(V.size()), b});
  };
  longs(256, {uint32_t(S.W)});
  longs(257, {uint32_t(S.H)});
  shorts(258, std::vector<uint32_t>(size_t(S.Samples), uint32_t(S.Bits)));
  shorts(259, {1});
  shorts(262, {uint32_t(S.Photometric)});
  longs(273, offsets);
  shorts(277, {uint32_t(S.Samples)});
  longs(278, {uint32_t(S.H)});
  longs(279, counts);
  shorts(284, {uint32_t(S.Planar)});
  if (S.Photometric == 3) {
    std::vector<uint32_t> map(size_t(3) << S.Bits);
    const Integer n = Integer(1) << S.Bits;
    for (Integer i = 0; i < n; ++i) {
      Byte r, g, b;
      SweepPaletteEntry(i, n, r, g, b);
      map[size_t(i)] = r * 257u;
      map[size_t(n + i)] = g * 257u;
      map[size_t(2 * n + i)] = b * 257u;
    }
    shorts(320, map);
  }
  if (S.Extra >= 0) shorts(338, {uint32_t(S.Extra)});
  if (S.Photometric == 6) shorts(530, {1, 1});
  for (Entry& x : e)
    if (x.Value.size() > 4) {
      const uint32_t at = place(x.Value);
      x.Value.clear();
      u32(x.Value, at);
    }
  const uint32_t dir = uint32_t(f.size());
  Bytes d;
  u16(d, uint32_t(e.size()));
  for (const Entry& x : e) {
    u16(d, x.Tag);
    u16(d, x.Type);
    u32(d, x.Count);
    Bytes v = x.Value;
    v.resize(4, 0);
    d.insert(d.end(), v.begin(), v.end());
  }
  u32(d, 0);
  f.insert(f.end(), d.begin(), d.end());
  Bytes at;
  u32(at, dir);
  std::copy(at.begin(), at.end(), f.begin() + 4);
  return f;
}

// ---------------------------------------------------------------------------
// BMP and icons

struct SweepBmpSpec {
  Integer W = 13, H = 7;
  Integer Bits = 8;
  std::vector<std::array<Byte, 3>> Palette;  // red, green, blue
  bool TopDown = false;
  Integer Header = 40;               // 12, 40 or 108
  Integer Compression = 0;           // 0 or 3 (bit fields)
  uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha for bit fields
};

/// The pixel rows of a DIB (bottom-up unless TopDown), each padded to four
/// bytes: palette indices for 1-8 bits, else the masks' fields (16 and 32
/// bits with bit fields; 5-5-5 for 16 bits, blue-green-red(-alpha) for 24
/// and 32 bits otherwise).
inline Bytes SweepDibRows(const SweepBmpSpec& S) {
  Bytes out;
  for (Integer r = 0; r < S.H; ++r) {
    const Integer y = S.TopDown ? r : S.H - 1 - r;
    SweepBits bits;
    for (Integer x = 0; x < S.W; ++x) {
      if (S.Bits <= 8) {
        const Integer n = Integer(S.Palette.size());
        bits.Put(uint32_t((x + 3 * y) % (n ? n : 1)), S.Bits);
        continue;
      }
      uint32_t v = 0;
      if (S.Compression == 3) {
        for (Integer c = 0; c < 4; ++c) {
          const uint32_t m = S.Masks[c];
          if (!m) continue;
          Integer shift = 0;
          while (!((m >> shift) & 1)) ++shift;
          v |= (SweepSample(x, y, c, m >> shift) << shift) & m;
        }
      } else if (S.Bits == 16) {
        v = SweepSample(x, y, 2, 31) | SweepSample(x, y, 1, 31) << 5 | SweepSample(x, y, 0, 31) << 10;
      } else {
        v = SweepSample(x, y, 2, 255) | SweepSample(x, y, 1, 255) << 8 | SweepSample(x, y, 0, 255) << 16 |
            (S.Bits == 32 ? SweepSample(x, y, 3, 255) << 24 : 0);
      }
      for (Integer k = 0; k < S.Bits / 8; ++k) bits.Put((v >> (8 * k)) & 255, 8);  // little-endian
    }
    bits.EndRow();
    while (bits.Out.size() % 4) bits.Out.push_back(0);
    out.insert(out.end(), bits.Out.begin(), bits.Out.end());
  }
  return out;
}

inline void SweepLE(Bytes& B, uint32_t V, Integer N) {
  for (Integer i = 0; i < N; ++i) B.push_back(Byte(V >> (8 * i)));
}

/// The info header and palette of a DIB of S (height Height as stored).
inline Bytes SweepDibHead(const SweepBmpSpec& S, int32_t Height) {
  Bytes h;
  if (S.Header == 12) {
    SweepLE(h, 12, 4);
    SweepLE(h, uint32_t(S.W), 2);
    SweepLE(h, uint32_t(Height), 2);
    SweepLE(h, 1, 2);
    SweepLE(h, uint32_t(S.Bits), 2);
  } else {
    SweepLE(h, uint32_t(S.Header), 4);
    SweepLE(h, uint32_t(S.W), 4);
    SweepLE(h, uint32_t(Height), 4);
    SweepLE(h, 1, 2);
    SweepLE(h, uint32_t(S.Bits), 2);
    SweepLE(h, uint32_t(S.Compression), 4);
    SweepLE(h, 0, 4);
    SweepLE(h, 2835, 4);
    SweepLE(h, 2835, 4);
    SweepLE(h, uint32_t(S.Palette.size()), 4);
    SweepLE(h, 0, 4);
    if (S.Header >= 108) {
      for (uint32_t m : S.Masks) SweepLE(h, m, 4);
      SweepLE(h, 0x73524742, 4);  // sRGB
      h.resize(size_t(S.Header), 0);
    }
  }
  for (const auto& c : S.Palette) {
    h.insert(h.end(), {c[2], c[1], c[0]});
    if (S.Header != 12) h.push_back(0);
  }
  if (S.Header == 40 && S.Compression == 3)
    for (Integer c = 0; c < 3; ++c) SweepLE(h, S.Masks[c], 4);
  return h;
}

inline Bytes SweepBmp(const SweepBmpSpec& S) {
  const Bytes head = SweepDibHead(S, S.TopDown ? -S.H : S.H), rows = SweepDibRows(S);
  Bytes f = {'B', 'M'};
  SweepLE(f, uint32_t(14 + head.size() + rows.size()), 4);
  SweepLE(f, 0, 4);
  SweepLE(f, uint32_t(14 + head.size()), 4);
  f.insert(f.end(), head.begin(), head.end());
  f.insert(f.end(), rows.begin(), rows.end());
  return f;
}

/// An icon file of one image: the DIB of S (bottom-up, doubled height)
/// and an AND mask whose set bits (every fifth pixel) are transparent.
inline Bytes SweepIco(SweepBmpSpec S) {
  S.TopDown = false;
  const Bytes head = SweepDibHead(S, 2 * S.H), rows = SweepDibRows(S);
  Bytes mask;
  for (Integer r = 0; r < S.H; ++r) {
    const Integer y = S.H - 1 - r;
    SweepBits bits;
    for (Integer x = 0; x < S.W; ++x) bits.Put((x + y * S.W) % 5 == 0 ? 1 : 0, 1);
    bits.EndRow();
    while (bits.Out.size() % 4) bits.Out.push_back(0);
    mask.insert(mask.end(), bits.Out.begin(), bits.Out.end());
  }
  Bytes f;
  SweepLE(f, 0, 2);
  SweepLE(f, 1, 2);
  SweepLE(f, 1, 2);
  f.insert(f.end(), {Byte(S.W), Byte(S.H), Byte(S.Bits <= 8 ? S.Palette.size() & 255 : 0), 0});
  SweepLE(f, 1, 2);
  SweepLE(f, uint32_t(S.Bits), 2);
  SweepLE(f, uint32_t(head.size() + rows.size() + mask.size()), 4);
  SweepLE(f, 22, 4);
  f.insert(f.end(), head.begin(), head.end());
  f.insert(f.end(), rows.begin(), rows.end());
  f.insert(f.end(), mask.begin(), mask.end());
  return f;
}

}  // namespace sweepkit
