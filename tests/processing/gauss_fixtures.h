// The separable Gaussian blur written out directly, as the blur tests'
// reference.
#pragma once

#include <algorithm>
#include <vector>

#include "processing/lkgaussian.h"

namespace gauss_fixtures {

/// Rows, then columns, of bytes of `n` channels: (sum of weight x sample,
/// ends repeated, + 32768) shr 16.
inline std::vector<Byte> GaussReference(const std::vector<Byte>& in, Integer w, Integer h, Integer n, double sigma) {
  const std::vector<DWORD> k = LKGaussKernel(sigma);
  const Integer r = static_cast<Integer>(k.size() / 2);
  auto pass = [&](const std::vector<Byte>& src, bool rows) {
    std::vector<Byte> out(src.size());
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x)
        for (Integer c = 0; c < n; ++c) {
          DWORD s = 32768;
          for (Integer d = -r; d <= r; ++d) {
            const Integer sx = rows ? std::clamp(x + d, 0, w - 1) : x, sy = rows ? y : std::clamp(y + d, 0, h - 1);
            s += k[static_cast<size_t>(d + r)] * src[(static_cast<size_t>(sy) * w + sx) * n + c];
          }
          out[(static_cast<size_t>(y) * w + x) * n + c] = static_cast<Byte>(std::min<DWORD>(s >> 16, 255));
        }
    return out;
  };
  return pass(pass(in, true), false);
}

}  // namespace gauss_fixtures
