/*
 * Holds shared helpers: bitmap row sizes, bit-mask runs, 64-bit arithmetic on pairs of 32-bit
 * halves, and stream writes that report a short write through a flag. It also holds process-wide
 * settings and a process-wide lock. The lock is created when this unit's static object is
 * constructed and freed when that object is destroyed.
 */
#include "core/hylkdefs.h"


#include "platform/classes.h"
#include "platform/syncobjs.h"

// Gives bytes per row, padded to a multiple of alignment bits. Width 10 at 24 bits is 240 bits,
// which with alignment 32 becomes 8 words, or 32 bytes. An alignment that is not a positive
// multiple of 8 becomes 32, and a length beyond Integer's range is capped.
Integer LKBitmapRowLen(Integer width, Integer bits, Integer alignment) {
  if (width <= 0 || bits <= 0) return 0;
  if (alignment <= 0 || alignment % 8 != 0) alignment = 32;
  const Int64 totalBits = static_cast<Int64>(width) * bits;
  const Int64 len = (totalBits + alignment - 1) / alignment * (alignment / 8);
  if (len > std::numeric_limits<Integer>::max()) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(len);
}

// Counts the run of set bits that starts at the lowest set bit, so 0x0000F800 gives 5. Set bits
// above a gap are not counted, and 0 gives 0.
Integer _GetBitCount(DWORD mask) {
  int bit = 0;
  while (bit < 32 && (mask & (DWORD{1} << bit)) == 0) ++bit;
  Integer count = 0;
  while (bit < 32 && (mask & (DWORD{1} << bit)) != 0) {
    ++count;
    ++bit;
  }
  return count;
}

// Gives the bits needed for colors entries, log2 rounded up: 256 gives 8, 257 gives 9 and 0 gives
// -1. The count is read as unsigned.
Integer _NColToBitsPixel(Integer colors) {
  const auto n = static_cast<DWORD>(colors);
  if (n == 0) return -1;
  int high = 31;
  while ((n & (DWORD{1} << high)) == 0) --high;
  return (n & (n - 1)) == 0 ? high : high + 1;
}

// These helpers join each pair of 32-bit halves into one unsigned 64-bit value, then split the
// result back into halves.
void LKAdd64(DWORD aLo, DWORD aHi, DWORD bLo, DWORD bHi, DWORD& outLo, DWORD& outHi) {
  const UInt64 a = (static_cast<UInt64>(aHi) << 32) | aLo;
  const UInt64 b = (static_cast<UInt64>(bHi) << 32) | bLo;
  const UInt64 s = a + b;  // unsigned: the carry out of bit 63 is dropped
  outLo = static_cast<DWORD>(s);
  outHi = static_cast<DWORD>(s >> 32);
}

bool LKGreater64(DWORD aLo, DWORD aHi, DWORD bLo, DWORD bHi) {
  const UInt64 a = (static_cast<UInt64>(aHi) << 32) | aLo;
  const UInt64 b = (static_cast<UInt64>(bHi) << 32) | bLo;
  return a > b;
}

// The product of two 32-bit values always fits in 64 bits, so the high half holds the whole
// overflow.
void LKMul64(DWORD a, DWORD b, DWORD& outLo, DWORD& outHi) {
  const UInt64 p = static_cast<UInt64>(a) * b;
  outLo = static_cast<DWORD>(p);
  outHi = static_cast<DWORD>(p >> 32);
}

// A short write sets the flag, when one is given, instead of throwing.
void SafeStreamWrite(TStream* stream, std::atomic<bool>* abortFlag, const void* buffer, Integer count) {
  if (stream->Write(buffer, count) < count && abortFlag) *abortFlag = true;
}

// Process-wide settings. Plain values are constant-initialised, so they hold
// their start-up values before any other unit's initialisation runs.
TCriticalSection* gThreadCS = nullptr;
// These three gray coefficients add up to 100.
Integer gRedToGrayCoef = 21;
Integer gGreenToGrayCoef = 71;
Integer gBlueToGrayCoef = 8;
bool gAVIFILEinit = false;
TLKDialogCenter LKDefDialogCenter;
Integer LKDefMinFileSize = -1;
// The blend table: round(64 - 64 cos(i pi / 255)), written out so that a
// program's start computes nothing and maps no mathematics code for it.
Integer lkCosineTable[256] = {
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   1,   1,   1,   1,
      1,   1,   2,   2,   2,   2,   2,   3,   3,   3,   3,   4,   4,   4,   4,   5,
      5,   5,   6,   6,   6,   7,   7,   7,   8,   8,   8,   9,   9,  10,  10,  10,
     11,  11,  12,  12,  13,  13,  14,  14,  15,  15,  16,  16,  17,  17,  18,  18,
     19,  19,  20,  21,  21,  22,  22,  23,  24,  24,  25,  25,  26,  27,  27,  28,
     29,  29,  30,  31,  31,  32,  33,  33,  34,  35,  35,  36,  37,  38,  38,  39,
     40,  41,  41,  42,  43,  43,  44,  45,  46,  46,  47,  48,  49,  50,  50,  51,
     52,  53,  53,  54,  55,  56,  57,  57,  58,  59,  60,  60,  61,  62,  63,  64,
     64,  65,  66,  67,  68,  68,  69,  70,  71,  71,  72,  73,  74,  75,  75,  76,
     77,  78,  78,  79,  80,  81,  82,  82,  83,  84,  85,  85,  86,  87,  87,  88,
     89,  90,  90,  91,  92,  93,  93,  94,  95,  95,  96,  97,  97,  98,  99,  99,
    100, 101, 101, 102, 103, 103, 104, 104, 105, 106, 106, 107, 107, 108, 109, 109,
    110, 110, 111, 111, 112, 112, 113, 113, 114, 114, 115, 115, 116, 116, 117, 117,
    118, 118, 118, 119, 119, 120, 120, 120, 121, 121, 121, 122, 122, 122, 123, 123,
    123, 124, 124, 124, 124, 125, 125, 125, 125, 126, 126, 126, 126, 126, 127, 127,
    127, 127, 127, 127, 127, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
};

namespace {

// Start-up and shut-down of the definitions unit: the process-wide lock is
// created first and deleted last.
struct HylkdefsUnit {
  // gThreadCS is set during this unit's dynamic initialisation and is nullptr until then.
  HylkdefsUnit() { gThreadCS = new TCriticalSection(); }
  ~HylkdefsUnit() { FreeAndNil(gThreadCS); }
};
const HylkdefsUnit hylkdefsUnit;

}  // namespace
