// Weighted sums of byte rows and their division into bytes, against the
// plain sums written out here: lengths around the vector widths, odd and
// even tap counts, negative weights, the 16-bit extremes and 0/255 rows.
#include "core/lkrowsums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Holds the test rows, each row its own byte vector, plus a pointer to each row in the form the
// row-sum functions take.
struct Rows {
  std::vector<std::vector<Byte>> data;
  std::vector<const Byte*> ptrs;
  // Builds count rows of n bytes, so n = 0 gives empty rows, and the seed makes every run
  // reproducible.
  Rows(Integer count, Integer n, std::uint32_t seed) {
    for (Integer k = 0; k < count; ++k) {
      std::vector<Byte> row(static_cast<size_t>(n));
      for (Integer i = 0; i < n; ++i) {
        // A linear congruential step; only its top byte becomes row data.
        seed = seed * 1664525u + 1013904223u;
        // Runs of 0 and 255 among noise.
        const Integer kind = (i / 7 + k) % 4;
        // For row 0, bytes 0–6 are 0, bytes 7–13 are 255 and bytes 14–27 are noise; each later row
        // shifts this pattern by one block of seven.
        row[static_cast<size_t>(i)] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<Byte>(seed >> 24);
      }
      data.push_back(std::move(row));
    }
    // The pointers are taken only after every row is in place.
    for (const auto& r : data) ptrs.push_back(r.data());
  }
};

// Lengths just under, at and over 8, 16, 32 and 64, plus 0 and a length that is not a multiple of
// any of them.
constexpr Int64 kLengths[] = {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 100};

TEST(RowSums, WeightedMatchesThePlainSum) {
  const std::vector<std::vector<std::int16_t>> kernels = {
      {256}, {-3, 200}, {12, -40, 160, -40, 12}, {32767, 32767, -32768, 1}, {-32768}, {5, 9, 77, 130, 77, 9, 5}};
  for (const auto& w : kernels)
    for (Int64 n : kLengths) {
      const Integer taps = static_cast<Integer>(w.size());
      Rows rows(taps, static_cast<Integer>(n), static_cast<std::uint32_t>(n * 31 + taps));
      // Slot n holds the sentinel -7, which must survive so that no write past n goes unnoticed.
      std::vector<Integer> got(static_cast<size_t>(n) + 1, -7);
      // The bias 1000 starts every expected sum.
      lkrowsums::WeightedRowSums(rows.ptrs.data(), w.data(), taps, n, 1000, got.data());
      for (Int64 i = 0; i < n; ++i) {
        Integer want = 1000;
        for (Integer k = 0; k < taps; ++k) want += w[static_cast<size_t>(k)] * rows.data[static_cast<size_t>(k)][static_cast<size_t>(i)];
        ASSERT_EQ(got[static_cast<size_t>(i)], want) << "taps " << taps << " n " << n << " at " << i;
      }
      EXPECT_EQ(got[static_cast<size_t>(n)], -7) << "wrote past the end, n " << n;
    }
}

TEST(RowSums, SymmetricMatchesThePlainSum) {
  const std::vector<std::vector<std::int16_t>> kernels = {{32767}, {13074, 11538, 7931}, {9000, 8000, 7000, 20, 1},
                                                          {32767, 32767, 32767, 32767, 32767}};
  for (const auto& w : kernels)
    for (Int64 n : kLengths) {
      // reach is the number of weights beyond the centre one, so the row count is 2 reach + 1.
      const Integer reach = static_cast<Integer>(w.size()) - 1;
      Rows rows(2 * reach + 1, static_cast<Integer>(n), static_cast<std::uint32_t>(n + 7 * reach));
      std::vector<Integer> got(static_cast<size_t>(n) + 1, -7);
      lkrowsums::SymmetricRowSums(rows.ptrs.data(), w.data(), reach, n, 32768, got.data());
      for (Int64 i = 0; i < n; ++i) {
        Integer want = 32768;
        for (Integer k = 0; k <= 2 * reach; ++k)
          want += w[static_cast<size_t>(k < reach ? reach - k : k - reach)] * rows.data[static_cast<size_t>(k)][static_cast<size_t>(i)];
        ASSERT_EQ(got[static_cast<size_t>(i)], want) << "reach " << reach << " n " << n << " at " << i;
      }
      EXPECT_EQ(got[static_cast<size_t>(n)], -7) << "wrote past the end, n " << n;
    }
}

TEST(RowSums, DivisionTruncatesAndLimits) {
  // Every divisor's hardest dividends: the multiples and their neighbours
  // up to 256 d, negative sums and sums far above the range.
  for (Integer d : {1, 2, 3, 7, 255, 256, 257, 1000, 4097, 65535}) {
    std::vector<Integer> sums;
    for (Integer q = 0; q <= 256; ++q)
      for (Integer e : {-1, 0, 1}) sums.push_back(q * d + e);
    // Values near both 32-bit limits, negative sums and sums well above 255 d.
    for (Integer v : {-2147483647, -65536 * 255, -d, 2147483647, 300 * d, 65535 * 255}) sums.push_back(v);
    std::vector<Byte> got(sums.size() + 1, 0xA5);
    lkrowsums::DivideToBytes(sums.data(), static_cast<Int64>(sums.size()), d, got.data());
    for (size_t i = 0; i < sums.size(); ++i) {
      // C++ division truncates toward zero, so -1 / 3 is 0, and the result is then limited to the
      // range 0–255.
      const Integer q = sums[i] / d;
      ASSERT_EQ(got[i], q < 0 ? 0 : q > 255 ? 255 : q) << sums[i] << " / " << d;
    }
    EXPECT_EQ(got[sums.size()], 0xA5);
  }
}

}  // namespace
