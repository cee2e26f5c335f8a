// The pictures the bars and shredded transitions' tests run between: two
// flat colours that differ in blue only, so a drawn pixel shows which side
// it came from.
#pragma once

#include <memory>

#include "platform/graphics.h"
#include "processing/lktransitions.h"

namespace xtratransition_fixtures {

constexpr Byte kFromBlue = 10, kToBlue = 240;

/// A 24-bit picture of W x H pixels of blue Blue, green 20 and red 30.
inline std::unique_ptr<TBitmap> Solid(Integer W, Integer H, Byte Blue) {
  auto b = std::make_unique<TBitmap>(W, H, pf24bit);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      Byte* p = b->ScanLine(y) + x * 3;
      p[0] = Blue, p[1] = 20, p[2] = 30;
    }
  return b;
}

/// The frame after one call of the list transition Type's procedure at
/// Percent, from the flat picture of kFromBlue to that of kToBlue.
inline std::unique_ptr<TBitmap> Drawn(Integer Type, Integer W, Integer H, Integer Percent) {
  auto frame = Solid(W, H, kFromBlue);
  auto to = Solid(W, H, kToBlue);
  const TEffectProc proc = LKTransitionList[Type - 1].Proc;
  if (proc != nullptr) proc(frame->GetCanvas(), nullptr, to.get(), TRect{0, 0, W, H}, 1, Percent);
  return frame;
}

}  // namespace xtratransition_fixtures
