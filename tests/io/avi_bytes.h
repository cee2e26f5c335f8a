// Hand-made AVI files for the tests of the AVI reader and of those who keep
// its frames: chunks and lists, a one-stream file of small frames, frames,
// palette changes and empty repeat chunks.
#pragma once

#include <cstdint>
#include <string>

namespace avibytes {

using Bytes = std::string;

inline void P32(Bytes& B, uint32_t V) {
  for (int s = 0; s < 32; s += 8) B += char(V >> s);
}
inline void Code(Bytes& B, const char* C) { B.append(C, 4); }

inline Bytes Chunk(const char* Id, const Bytes& Data, int64_t Stated = -1) {
  Bytes b;
  Code(b, Id);
  P32(b, uint32_t(Stated >= 0 ? Stated : int64_t(Data.size())));
  b += Data;
  if (Data.size() & 1) b += '\0';
  return b;
}
inline Bytes List(const char* Type, const Bytes& Body, int64_t Stated = -1) {
  Bytes d;
  Code(d, Type);
  d += Body;
  return Chunk("LIST", d, Stated);
}

constexpr int kSide = 4;

// An AVI file of Side x Side frames at Bits (8 or fewer: with a grey palette)
// whose movi list holds Movi (its size stated as MoviSize when given).
inline Bytes Avi(const Bytes& Movi, int Bits = 24, int64_t MoviSize = -1, int Side = kSide) {
  Bytes strh;
  Code(strh, "vids");
  Code(strh, "DIB ");
  strh += Bytes(12, '\0');
  P32(strh, 1);   // scale
  P32(strh, 10);  // rate
  strh += Bytes(56 - strh.size(), '\0');
  Bytes strf;
  P32(strf, 40);
  P32(strf, uint32_t(Side));
  P32(strf, uint32_t(Side));
  strf += char(1), strf += char(0), strf += char(Bits), strf += char(0);
  strf += Bytes(24, '\0');
  if (Bits >= 1 && Bits <= 8)
    for (int i = 0; i < 1 << Bits; ++i) {
      const char g = char(i * 255 / ((1 << Bits) - 1));
      strf += g, strf += g, strf += g, strf += char(0);
    }
  const Bytes hdrl = List("hdrl", Chunk("avih", Bytes(56, '\0')) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
  Bytes body;
  Code(body, "AVI ");
  body += hdrl + List("movi", Movi, MoviSize >= 0 ? MoviSize : -1);
  return Chunk("RIFF", body);
}

inline Bytes Frame(int Bits = 24, char Fill = 'x', int Side = kSide) {
  const int stride = (Side * Bits + 31) / 32 * 4;
  return Chunk("00db", Bytes(size_t(stride * Side), Fill));
}

inline Bytes PaletteChange() {
  Bytes d;
  d += char(7), d += char(1), d += char(0), d += char(0);  // entry 7, one entry
  d += char(200), d += char(100), d += char(50), d += char(0);
  return Chunk("00pc", d);
}

inline Bytes Repeat(int N) {
  Bytes b;
  for (int i = 0; i < N; ++i) b += Chunk("00db", "");
  return b;
}

}  // namespace avibytes
