// The fast linear routines on whole pictures, checked pixel for pixel
// against the filter worked out from its rules: every kind of axis, runs
// on both sides of the length the vector path takes, 24-bit and 8-bit
// pictures, with and without progress reports, in memory and in files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/linear_reference.h"
#include "core/lkbitmap.h"
#include "core/lkresample.h"
#include "resample_fixtures.h"

using namespace resample_test;

namespace {

Byte Noise(Integer x, Integer y, Integer c) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u ^
                    static_cast<std::uint32_t>(c) * 97u;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return static_cast<Byte>(h);
}

struct Size {
  const char* name;
  Integer w, h, w2, h2;
};

const Size kLinearSizes[] = {
    {"reduced about 3.7 times", 203, 141, 55, 38},
    {"runs of 16 pixels", 150, 90, 10, 6},      // ratio 15: the longest runs of the vector path
    {"runs of 17 pixels", 160, 96, 10, 6},      // ratio 16: one pixel past it
    {"reduced about 30 times", 301, 211, 10, 7},
    {"enlarged", 23, 17, 61, 44},
    {"enlarged more across than down", 10, 12, 40, 20},
    {"reduced across, enlarged down", 97, 13, 31, 40},
    {"enlarged across, reduced down", 13, 97, 40, 31},
    {"width kept", 37, 50, 37, 20},
    {"one row", 80, 1, 21, 1},
    {"to one pixel", 40, 30, 1, 1},
    {"one source column", 1, 40, 3, 9},
    {"same size", 20, 10, 20, 10},
};

TEST(LinearResampleExact, WholePicturesMatchTheFilterInEveryStorageAndWithProgress) {
  for (const TLKLocation where : {lkMemory, lkFile}) {
    SCOPED_TRACE(where == lkFile ? "file" : "memory");
    const StorageGuard storage(where);
    for (const Size& s : kLinearSizes) {
      SCOPED_TRACE(s.name);
      for (const Integer channels : {3, 1}) {
        SCOPED_TRACE(channels);
        const std::vector<Byte> want = linear_reference::Filter(s.w, s.h, channels, s.w2, s.h2, Noise);
        auto src = Make(s.w, s.h, channels == 3 ? lk24RGB : lk8g,
                        [&](Integer x, Integer y, Byte* p) {
                          for (Integer c = 0; c < channels; ++c) p[c] = Noise(x, y, c);
                        });
        for (const bool withProgress : {false, true}) {
          SCOPED_TRACE(withProgress ? "progress" : "no progress");
          TLKBitmap dst(s.w2, s.h2, channels == 3 ? lk24RGB : lk8g);
          Poison(dst, 0xA5);
          Integer last = -1;
          bool rising = true;
          TLKProgressEvent progress;
          if (withProgress)
            progress = [&](TObject*, Integer p) {
              rising = rising && p >= last;
              last = p;
            };
          if (channels == 3)
            _ResampleLinearEx(src.get(), &dst, progress);
          else
            _ResampleLinearAlpha(src.get(), &dst, progress);
          EXPECT_EQ(Pixels(dst), want);
          EXPECT_TRUE(rising);
        }
      }
    }
  }
}

// Runs of up to 4096 pixels divide their sums by a multiply; at 4096 the
// sum 255 x 4096 - 1 is the one a product a little too large would round up
// to 255. Across and down, and one pixel longer (a plain division).
TEST(LinearResampleExact, LongRunsDivideTheirSumsExactly) {
  const Size sizes[] = {
      {"4096 columns a run", 8190, 1, 2, 1},
      {"4096 rows a run", 1, 8190, 1, 2},
      {"4097 columns a run", 8192, 1, 2, 1},
  };
  // 255 everywhere but at the first pixel, 254.
  const auto px = [](Integer x, Integer y, Integer) { return x == 0 && y == 0 ? 254 : 255; };
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.name);
    for (const Integer channels : {3, 1}) {
      SCOPED_TRACE(channels);
      const std::vector<Byte> want = linear_reference::Filter(s.w, s.h, channels, s.w2, s.h2, px);
      ASSERT_EQ(want[0], 254);
      auto src = Make(s.w, s.h, channels == 3 ? lk24RGB : lk8g, [&](Integer x, Integer y, Byte* p) {
        for (Integer c = 0; c < channels; ++c) p[c] = static_cast<Byte>(px(x, y, c));
      });
      TLKBitmap dst(s.w2, s.h2, channels == 3 ? lk24RGB : lk8g);
      Poison(dst, 0xA5);
      if (channels == 3)
        _ResampleLinearEx(src.get(), &dst);
      else
        _ResampleLinearAlpha(src.get(), &dst);
      EXPECT_EQ(Pixels(dst), want);
    }
  }
}

// The renderer asks for tiles of the result: each tile must hold exactly
// that block of the whole result, whichever axis grows faster (the rows a
// tile needs follow the vertical scale alone).
TEST(LinearResampleExact, TilesMatchTheWholePicture) {
  for (const Size& s : kLinearSizes) {
    SCOPED_TRACE(s.name);
    const std::vector<Byte> want = linear_reference::Filter(s.w, s.h, 3, s.w2, s.h2, Noise);
    auto src = Make(s.w, s.h, lk24RGB, [&](Integer x, Integer y, Byte* p) {
      for (Integer c = 0; c < 3; ++c) p[c] = Noise(x, y, c);
    });
    // Bands of rows ending a third of the way down, at the last row but one
    // and at the last; two columns of tiles.
    const Integer rows[] = {0, s.h2 / 3, s.h2 - 1, s.h2}, cols[] = {0, s.w2 / 2, s.w2};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) {
        if (rows[i + 1] <= rows[i] || cols[j + 1] <= cols[j]) continue;
        const TRect part{cols[j], rows[i], cols[j + 1], rows[i + 1]};
        const Integer left = part.Left, top = part.Top;
        const Integer cw = part.Right - part.Left;
        std::vector<Byte> tile(static_cast<size_t>(cw) * 3 * static_cast<size_t>(part.Bottom - part.Top), 0xA5);
        LKResampleLinearPart(src.get(), TRect{0, 0, s.w, s.h}, s.w2, s.h2, part,
                             [&](Integer k) { return tile.data() + static_cast<size_t>(k) * cw * 3; });
        for (Integer y = part.Top; y < part.Bottom; ++y)
          for (Integer x = part.Left; x < part.Right; ++x)
            for (Integer c = 0; c < 3; ++c)
              ASSERT_EQ(tile[(static_cast<size_t>(y - part.Top) * cw + (x - part.Left)) * 3 + c],
                        want[(static_cast<size_t>(y) * s.w2 + x) * 3 + c])
                  << "tile at " << left << "," << top << " pixel " << x << "," << y;
      }
  }
}

}  // namespace
