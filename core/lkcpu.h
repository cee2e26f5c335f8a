// What the processor runs, asked of it directly with the cpuid instruction.
// (The compiler's own feature test links a start-up routine into the
// library that asks every question while the library loads, whether the
// program ever needs an answer or not.)
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace lkcpu {

#if defined(__x86_64__) || defined(__i386__)
/// Registers of cpuid leaf `Leaf`, sub-leaf `Sub`; false when the leaf is
/// beyond what the processor answers.
inline bool Leaf(unsigned Leaf, unsigned Sub, unsigned (&R)[4]) {
  return __get_cpuid_count(Leaf, Sub, &R[0], &R[1], &R[2], &R[3]) != 0;
}
#endif

/// MMX instructions.
inline bool HasMMX() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned r[4];
  return Leaf(1, 0, r) && (r[3] & bit_MMX);
#else
  return false;
#endif
}

/// SSSE3 instructions.
inline bool HasSSSE3() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned r[4];
  return Leaf(1, 0, r) && (r[2] & bit_SSSE3);
#else
  return false;
#endif
}

/// AVX2 instructions, with the system saving the 256-bit registers.
inline bool HasAVX2() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned r[4];
  if (!Leaf(1, 0, r) || !(r[2] & bit_OSXSAVE) || !(r[2] & bit_AVX)) return false;
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6) != 6) return false;  // the XMM and YMM states
  return Leaf(7, 0, r) && (r[1] & bit_AVX2);
#else
  return false;
#endif
}

}  // namespace lkcpu
