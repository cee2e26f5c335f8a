// Fixed-width values in little- and big-endian byte order, read from and
// written to a buffer the caller has already checked the length of. These
// are the project's one set of byte-order helpers: core/lkbytereader.h
// brings them to everything above the platform layer, and the platform's
// own parsers include this header directly.
#pragma once

#include "platform/system.h"

/// Reads a little- or big-endian value from P (the caller checked there are
/// enough bytes).
inline Word LKGetLE16(const Byte* P) { return static_cast<Word>(P[0] | (P[1] << 8)); }
inline Word LKGetBE16(const Byte* P) { return static_cast<Word>((P[0] << 8) | P[1]); }
inline Cardinal LKGetLE32(const Byte* P) {
  return Cardinal(P[0]) | (Cardinal(P[1]) << 8) | (Cardinal(P[2]) << 16) | (Cardinal(P[3]) << 24);
}
inline Cardinal LKGetBE32(const Byte* P) {
  return (Cardinal(P[0]) << 24) | (Cardinal(P[1]) << 16) | (Cardinal(P[2]) << 8) | Cardinal(P[3]);
}
/// Writes V little- or big-endian at P.
inline void LKPutLE16(Byte* P, Word V) {
  P[0] = Byte(V);
  P[1] = Byte(V >> 8);
}
inline void LKPutBE16(Byte* P, Word V) {
  P[0] = Byte(V >> 8);
  P[1] = Byte(V);
}
inline void LKPutLE32(Byte* P, Cardinal V) {
  P[0] = Byte(V);
  P[1] = Byte(V >> 8);
  P[2] = Byte(V >> 16);
  P[3] = Byte(V >> 24);
}
inline void LKPutBE32(Byte* P, Cardinal V) {
  P[0] = Byte(V >> 24);
  P[1] = Byte(V >> 16);
  P[2] = Byte(V >> 8);
  P[3] = Byte(V);
}
