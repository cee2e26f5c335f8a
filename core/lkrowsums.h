// Weighted sums of byte rows: the inner loop of the separable filters (the
// kernel resamplers' passes and the Gaussian blur). The sums are exact
// 32-bit integers whatever the order in which they are added, so every
// version of the loop gives the same numbers; on processors with AVX2 a
// version that multiplies two rows at once in 16-bit lanes is chosen at the
// first call (the choice is ours, not the loader's, so sanitizers that must
// start before any of our code runs still work).
//
// The routines keep no state and may run on any thread.
#pragma once

#include <cstdint>

#include "core/hylkdefs.h"

namespace lkrowsums {

/// sums[i] = bias + sum over k < taps of weights[k] * rows[k][i], for
/// i = 0 .. n - 1. Every weight must lie in -32768 .. 32767, and the caller
/// bounds |bias| + sum of |weights[k]| * 255 below 2^31. `sums` must not
/// overlap a row.
void WeightedRowSums(const Byte* const* rows, const std::int16_t* weights, Integer taps, Int64 n, Integer bias,
                     Integer* sums);

/// The same for a kernel symmetric about rows[reach]: rows[reach - d] and
/// rows[reach + d] both take weights[d], d = 0 .. reach (2 reach + 1 rows).
/// Every weight must lie in 0 .. 32767 and bias + 255 x the kernel's sum
/// stay below 2^31.
void SymmetricRowSums(const Byte* const* rows, const std::int16_t* weights, Integer reach, Int64 n, Integer bias,
                      Integer* sums);

/// out[i] = sums[i] / divisor, truncated toward zero, then limited to
/// 0 .. 255, for i = 0 .. n - 1. The divisor must lie in 1 .. 65535.
void DivideToBytes(const Integer* sums, Int64 n, Integer divisor, Byte* out);

}  // namespace lkrowsums
