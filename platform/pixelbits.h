// Samples of fewer or more than 8 bits brought to a byte: the one place
// where 1- to 7-bit values (5-bit and 6-bit colour channels, bit-field
// masks) become 8-bit ones. A short sample is widened by repeating its
// bits, so that its largest value becomes 255 and its smallest 0 (31 of 5
// bits is 255, not 248); a wider one keeps its top 8 bits.
#pragma once

#include <bit>

#include "platform/system.h"

/// V, a sample of Bits bits (1 to 32; only its low Bits bits count), as a
/// byte.
constexpr Byte LKSampleTo8(Cardinal V, int Bits) {
  if (Bits <= 0) return 0;
  if (Bits >= 8) return static_cast<Byte>((Bits >= 32 ? V : V & ((Cardinal{1} << Bits) - 1)) >> (Bits - 8));
  V &= (Cardinal{1} << Bits) - 1;
  Cardinal r = 0;
  int filled = 0;
  while (filled < 8) {
    r = (r << Bits) | V;
    filled += Bits;
  }
  return static_cast<Byte>(r >> (filled - 8));
}

/// One channel of a pixel given by a bit mask (the bit-field masks of
/// packed pixels): the masked bits moved down and brought to a byte.
class TLKMaskField {
 public:
  constexpr explicit TLKMaskField(Cardinal Mask) : FMask(Mask) {
    if (Mask == 0) return;
    FShift = std::countr_zero(Mask);
    FBits = std::countr_one(Mask >> FShift);
  }
  constexpr Byte Get(Cardinal Pixel) const { return FBits ? LKSampleTo8((Pixel & FMask) >> FShift, FBits) : 0; }
  constexpr int Bits() const { return FBits; }

 private:
  Cardinal FMask = 0;
  int FShift = 0;
  int FBits = 0;
};

static_assert(LKSampleTo8(31, 5) == 255 && LKSampleTo8(0, 5) == 0 && LKSampleTo8(16, 5) == 132);
static_assert(LKSampleTo8(63, 6) == 255 && LKSampleTo8(1, 1) == 255 && LKSampleTo8(0x3FF, 10) == 255);
