#include "core/lkrowsums.h"
#include "core/lkcpu.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LK_ROWSUMS_AVX2 1
#endif

namespace lkrowsums {
namespace {

void WeightedPlain(const Byte* const* rows, const std::int16_t* weights, Integer taps, Int64 from, Int64 n,
                   Integer bias, Integer* sums) {
  for (Int64 i = from; i < n; ++i) sums[i] = bias;
  for (Integer k = 0; k < taps; ++k) {
    const Byte* row = rows[k];
    const Integer w = weights[k];
    for (Int64 i = from; i < n; ++i) sums[i] += w * static_cast<Integer>(row[i]);
  }
}

void SymmetricPlain(const Byte* const* rows, const std::int16_t* weights, Integer reach, Int64 from, Int64 n,
                    Integer bias, Integer* sums) {
  const Byte* centre = rows[reach];
  const Integer w0 = weights[0];
  for (Int64 i = from; i < n; ++i) sums[i] = bias + w0 * static_cast<Integer>(centre[i]);
  for (Integer d = 1; d <= reach; ++d) {
    const Byte* lo = rows[reach - d];
    const Byte* hi = rows[reach + d];
    const Integer w = weights[d];
    for (Int64 i = from; i < n; ++i) sums[i] += w * (static_cast<Integer>(lo[i]) + hi[i]);
  }
}

void DividePlain(const Integer* sums, Int64 from, Int64 n, Integer divisor, Byte* out) {
  for (Int64 i = from; i < n; ++i) {
    const Integer q = sums[i] / divisor;
    out[i] = static_cast<Byte>(q < 0 ? 0 : q > 255 ? 255 : q);
  }
}

#ifdef LK_ROWSUMS_AVX2

// Sums limited to 0 .. 256 d - 1 first give the same bytes, and those are
// exact single-precision numbers (below 2^24) whose correctly rounded
// quotient truncates to the integer quotient: it lies within 2^-16 of the
// true quotient, which is at least 1/d > 2^-16 away from the next integer
// when it is not one itself.
__attribute__((target("avx2"))) void DivideAVX2(const Integer* sums, Int64 n, Integer divisor, Byte* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi32(256 * divisor - 1);
  const __m256 d = _mm256_set1_ps(static_cast<float>(divisor));
  Int64 i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i q[4];
    for (int k = 0; k < 4; ++k) {
      __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i + 8 * k));
      a = _mm256_min_epi32(_mm256_max_epi32(a, zero), top);
      q[k] = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), d));
    }
    // The packs work within 128-bit halves: the permute puts the 32 bytes
    // back in order.
    const __m256i words = _mm256_packs_epi32(q[0], q[1]), words2 = _mm256_packs_epi32(q[2], q[3]);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words2),
                                                      _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
  }
  for (; i + 8 <= n; i += 8) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i));
    a = _mm256_min_epi32(_mm256_max_epi32(a, zero), top);
    const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), d));
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
  }
  if (i < n) DividePlain(sums, i, n, divisor, out);
}

// Two 16-bit weights side by side, the first in the low half: the factor
// of vpmaddwd for a pair of rows interleaved sample by sample.
__attribute__((target("avx2"))) inline __m256i WeightPair(std::int16_t a, std::int16_t b) {
  return _mm256_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(a) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) << 16)));
}

// 16 samples of a row as 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Load16(const Byte* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// acc[0] holds samples 0-3 and 8-11, acc[1] samples 4-7 and 12-15 (the
// interleaving works within 128-bit halves): a, b are 16 samples of two
// rows as 16-bit lanes, w their weight pair.
__attribute__((target("avx2"))) inline void MulAddPair(__m256i a, __m256i b, __m256i w, __m256i& lo, __m256i& hi) {
  lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
  hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
}

// Stores the 16 sums of MulAddPair's halves in sample order.
__attribute__((target("avx2"))) inline void Store16(Integer* out, __m256i lo, __m256i hi) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
}

__attribute__((target("avx2"))) void WeightedAVX2(const Byte* const* rows, const std::int16_t* weights, Integer taps,
                                                  Int64 n, Integer bias, Integer* sums) {
  const __m256i start = _mm256_set1_epi32(bias);
  const __m256i zero = _mm256_setzero_si256();
  Int64 i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i a0 = start, a1 = start, a2 = start, a3 = start;
    Integer k = 0;
    for (; k + 1 < taps; k += 2) {
      const __m256i w = WeightPair(weights[k], weights[k + 1]);
      const Byte* p = rows[k] + i;
      const Byte* q = rows[k + 1] + i;
      MulAddPair(Load16(p), Load16(q), w, a0, a1);
      MulAddPair(Load16(p + 16), Load16(q + 16), w, a2, a3);
    }
    if (k < taps) {
      const __m256i w = WeightPair(weights[k], 0);
      const Byte* p = rows[k] + i;
      MulAddPair(Load16(p), zero, w, a0, a1);
      MulAddPair(Load16(p + 16), zero, w, a2, a3);
    }
    Store16(sums + i, a0, a1);
    Store16(sums + i + 16, a2, a3);
  }
  for (; i + 16 <= n; i += 16) {
    __m256i a0 = start, a1 = start;
    Integer k = 0;
    for (; k + 1 < taps; k += 2)
      MulAddPair(Load16(rows[k] + i), Load16(rows[k + 1] + i), WeightPair(weights[k], weights[k + 1]), a0, a1);
    if (k < taps) MulAddPair(Load16(rows[k] + i), zero, WeightPair(weights[k], 0), a0, a1);
    Store16(sums + i, a0, a1);
  }
  if (i < n) WeightedPlain(rows, weights, taps, i, n, bias, sums);
}

// 16 sums of the two rows at distance d from the centre (0 .. 510).
__attribute__((target("avx2"))) inline __m256i Both(const Byte* const* rows, Integer reach, Integer d, Int64 at) {
  return _mm256_add_epi16(Load16(rows[reach - d] + at), Load16(rows[reach + d] + at));
}

__attribute__((target("avx2"))) void SymmetricAVX2(const Byte* const* rows, const std::int16_t* weights, Integer reach,
                                                   Int64 n, Integer bias, Integer* sums) {
  const __m256i start = _mm256_set1_epi32(bias);
  const __m256i zero = _mm256_setzero_si256();
  const Byte* centre = rows[reach];
  // The centre row pairs with the sums of the rows at distance 1, then the
  // distances go two at a time.
  Int64 i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i a0 = start, a1 = start, a2 = start, a3 = start;
    Integer d = 1;
    {
      const __m256i w = WeightPair(weights[0], reach >= 1 ? weights[1] : 0);
      const __m256i b0 = reach >= 1 ? Both(rows, reach, 1, i) : zero;
      const __m256i b1 = reach >= 1 ? Both(rows, reach, 1, i + 16) : zero;
      MulAddPair(Load16(centre + i), b0, w, a0, a1);
      MulAddPair(Load16(centre + i + 16), b1, w, a2, a3);
      d = 2;
    }
    for (; d + 1 <= reach; d += 2) {
      const __m256i w = WeightPair(weights[d], weights[d + 1]);
      MulAddPair(Both(rows, reach, d, i), Both(rows, reach, d + 1, i), w, a0, a1);
      MulAddPair(Both(rows, reach, d, i + 16), Both(rows, reach, d + 1, i + 16), w, a2, a3);
    }
    if (d <= reach) {
      const __m256i w = WeightPair(weights[d], 0);
      MulAddPair(Both(rows, reach, d, i), zero, w, a0, a1);
      MulAddPair(Both(rows, reach, d, i + 16), zero, w, a2, a3);
    }
    Store16(sums + i, a0, a1);
    Store16(sums + i + 16, a2, a3);
  }
  if (i < n) SymmetricPlain(rows, weights, reach, i, n, bias, sums);
}

#endif

using TWeighted = void (*)(const Byte* const*, const std::int16_t*, Integer, Int64, Integer, Integer*);

void WeightedPlainAll(const Byte* const* rows, const std::int16_t* weights, Integer taps, Int64 n, Integer bias,
                      Integer* sums) {
  WeightedPlain(rows, weights, taps, 0, n, bias, sums);
}

void SymmetricPlainAll(const Byte* const* rows, const std::int16_t* weights, Integer reach, Int64 n, Integer bias,
                       Integer* sums) {
  SymmetricPlain(rows, weights, reach, 0, n, bias, sums);
}

void DividePlainAll(const Integer* sums, Int64 n, Integer divisor, Byte* out) { DividePlain(sums, 0, n, divisor, out); }

bool HasAVX2() {
#ifdef LK_ROWSUMS_AVX2
  return lkcpu::HasAVX2();
#else
  return false;
#endif
}

// The version of a loop for this processor, picked once by the caller's
// static.
#ifdef LK_ROWSUMS_AVX2
#define LK_ROWSUMS_PICK(plain, avx2) (HasAVX2() ? (avx2) : (plain))
#else
#define LK_ROWSUMS_PICK(plain, avx2) (plain)
#endif

}  // namespace

void WeightedRowSums(const Byte* const* rows, const std::int16_t* weights, Integer taps, Int64 n, Integer bias,
                     Integer* sums) {
  static const TWeighted chosen = LK_ROWSUMS_PICK(WeightedPlainAll, WeightedAVX2);
  chosen(rows, weights, taps, n, bias, sums);
}

void SymmetricRowSums(const Byte* const* rows, const std::int16_t* weights, Integer reach, Int64 n, Integer bias,
                      Integer* sums) {
  static const TWeighted chosen = LK_ROWSUMS_PICK(SymmetricPlainAll, SymmetricAVX2);
  chosen(rows, weights, reach, n, bias, sums);
}

void DivideToBytes(const Integer* sums, Int64 n, Integer divisor, Byte* out) {
  using TDivide = void (*)(const Integer*, Int64, Integer, Byte*);
  static const TDivide chosen = LK_ROWSUMS_PICK(DividePlainAll, DivideAVX2);
  chosen(sums, n, divisor, out);
}

}  // namespace lkrowsums

#undef LK_ROWSUMS_PICK
#undef LK_ROWSUMS_AVX2
