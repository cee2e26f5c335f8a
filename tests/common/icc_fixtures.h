// ICC profiles made in memory for tests: an RGB profile with wide
// primaries (the Adobe RGB 1998 ones), grey profiles (a gamma curve, a
// press's dot gain) and sRGB as bytes.
#pragma once

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/hylkdefs.h"

namespace icctest {

// The profile's header carries the moment it was made (bytes 24-35); a
// fixed moment makes two calls give the same bytes, whatever second each
// falls in.
inline std::vector<Byte> Save(cmsHPROFILE P) {
  std::vector<Byte> out;
  cmsUInt32Number n = 0;
  if (P && cmsSaveProfileToMem(P, nullptr, &n)) {
    out.resize(n);
    cmsSaveProfileToMem(P, out.data(), &n);
  }
  if (P) cmsCloseProfile(P);
  if (out.size() >= 36) {
    static const Byte kMoment[12] = {0x07, 0xE4, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2020-01-01 00:00:00
    std::copy(kMoment, kMoment + 12, out.begin() + 24);
  }
  return out;
}

inline std::vector<Byte> WideRGB(double Gamma = 2.2) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* g = cmsBuildGamma(nullptr, Gamma);
  cmsToneCurve* curves[3] = {g, g, g};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(g);
  return Save(p);
}

inline std::vector<Byte> Gray(double Gamma) {
  cmsToneCurve* g = cmsBuildGamma(nullptr, Gamma);
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), g);
  cmsFreeToneCurve(g);
  return Save(p);
}

// A grey profile of a press whose dots grow by Gain at mid-tone (0.2 for a
// dot gain of 20 %): ink k prints as k + 4 Gain k (1 - k).
inline std::vector<Byte> DotGainGray(double Gain) {
  std::vector<cmsUInt16Number> table(256);
  for (int i = 0; i < 256; ++i) {
    const double k = 1 - i / 255.0;
    table[size_t(i)] = cmsUInt16Number(std::lround((1 - (k + 4 * Gain * k * (1 - k))) * 65535));
  }
  cmsToneCurve* c = cmsBuildTabulatedToneCurve16(nullptr, 256, table.data());
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), c);
  cmsFreeToneCurve(c);
  return Save(p);
}

inline std::vector<Byte> SRGB() { return Save(cmsCreate_sRGBProfile()); }

}  // namespace icctest
