// Whole frames of the engine's fades, wipes, slides, pushes and centre
// wipes at uneven steps on a picture of odd sides, each pixel worked out
// from where it should come from.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "core/lkprocutils.h"
#include "processing/lktransitions.h"
#include "testview.h"

namespace transition_frames_test {

using Px = std::array<Byte, 3>;  // blue, green, red

std::unique_ptr<TBitmap> Noise(Integer W, Integer H, UInt64 seed) {
  auto b = std::make_unique<TBitmap>(W, H, pf24bit);
  for (Integer y = 0; y < H; ++y)
    for (Integer i = 0; i < W * 3; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      b->ScanLine(y)[i] = static_cast<Byte>(seed >> 56);
    }
  return b;
}

// Fills a 24-bit picture byte by byte from the top byte of a 64-bit linear congruential step, so
// each seed gives its own fixed noise.
Px At(TBitmap* b, Integer x, Integer y) {
  const Byte* p = b->ScanLine(y) + x * 3;
  return Px{p[0], p[1], p[2]};
}

// The two random types are skipped, since no pixel of theirs can be worked out from its place.
TEST(TransitionFrames, EveryPixelFromItsPlaceAtUnevenSteps) {
  constexpr Integer W = 37, H = 23;
  auto from = Noise(W, H, 1), to = Noise(W, H, 2);
  const TRGB bgc = TColor2TRGB(clBtnFace);
  const Px bg{bgc.b, bgc.g, bgc.r}, red{0, 0, 255};
  // Blends two pixels with weight s out of 1024, truncating; for example a 100, b 200 and s 512
  // give (51200 + 102400) >> 10 = 150.
  auto mix = [](Px a, Px b, Integer s) {
    Px m;
    for (int c = 0; c < 3; ++c) m[c] = static_cast<Byte>((a[c] * (1024 - s) + b[c] * s) >> 10);
    return m;
  };
  TLKTransitionEffects e(nullptr);
  for (Integer type = lkttCrossDissolve; type <= lkttCenter2; ++type) {
    if (type == lkttRandomPoints || type == lkttRandomBoxes) continue;
    // The steps include the ends 1 and 1024 and both sides of the half-way point 512.
    for (Integer s : {1, 290, 333, 511, 512, 700, 734, 1023, 1024}) {
      e.Transition = static_cast<TLKTransitionType>(type);
      // Each step starts from a freshly prepared effect with step 0 drawn, so no step is checked
      // against the output of the previous one.
      e.PrepareBitmap(from.get(), to.get());
      e.DrawFrame(0);
      e.DrawFrame(s);
      // The truncated widths need not add up to the side: at s 333, sw is 12321 >> 10 = 12 and dw
      // is 25567 >> 10 = 24, one short of 37.
      const Integer d = 1024 - s, sw = (s * W) >> 10, sh = (s * H) >> 10, dw = (d * W) >> 10, dh = (d * H) >> 10;
      // The rounded forms do add up: at s 333, rx = round(24.97) = 25 and rw = round(12.03) = 12,
      // together 37.
      const Integer rx = LKRound(d * W / 1024.0), rw = LKRound(s * W / 1024.0), ry = LKRound(d * H / 1024.0),
                    rh = LKRound(s * H / 1024.0);
      for (Integer y = 0; y < H; ++y)
        for (Integer x = 0; x < W; ++x) {
          const Px f = At(from.get(), x, y), t = At(to.get(), x, y);
          auto T = [&](Integer tx, Integer ty) { return At(to.get(), tx, ty); };
          auto F = [&](Integer fx, Integer fy) { return At(from.get(), fx, fy); };
          // Shows the target picture moved by (cx, cy); any pixel it does not cover keeps the
          // source picture.
          auto slide = [&](Integer cx, Integer cy) {
            const Integer tx = x - cx, ty = y - cy;
            return tx >= 0 && tx < W && ty >= 0 && ty < H ? T(tx, ty) : f;
          };
          auto inside = [&](Integer l, Integer tp, Integer w, Integer h) {
            return x >= l && x < l + w && y >= tp && y < tp + h;
          };
          Px want = f;
          switch (type) {
            case lkttCrossDissolve: want = mix(f, t, s); break;
            case lkttFadeOut: want = mix(f, bg, s); break;
            case lkttFadeIn: want = mix(bg, t, s); break;
            // The first half fades to the background at double speed, and the second fades in from
            // it; at s 700 the weight is 2 * 700 - 1024 = 376.
            case lkttFadeOutIn: want = s < 512 ? mix(f, bg, 2 * s) : mix(bg, t, 2 * s - 1024); break;
            case lkttLeftRight1: case lkttLeftRight2:
              want = x < sw ? t : f;
              // The second variant of each wipe draws red along the moving edge.
              if (type == lkttLeftRight2 && x == sw) want = red;
              break;
            case lkttRightLeft1: case lkttRightLeft2:
              want = inside(rx, 0, rw, H) ? t : f;
              if (type == lkttRightLeft2 && x == rx) want = red;
              break;
            case lkttUpDown1: case lkttUpDown2:
              want = y < rh ? t : f;
              if (type == lkttUpDown2 && y == rh) want = red;
              break;
            case lkttDownUp1: case lkttDownUp2:
              want = inside(0, ry, W, rh) ? t : f;
              if (type == lkttDownUp2 && y == ry) want = red;
              break;
            case lkttFromUpLeft: want = slide(-dw, -dh); break;
            case lkttFromUpRight: want = slide(dw, -dh); break;
            case lkttFromBottomLeft: want = slide(-dw, dh); break;
            case lkttFromBottomRight: want = slide(dw, dh); break;
            case lkttMoveLeftRight1: want = x < sw ? T(W - sw + x, y) : F(x - sw, y); break;
            case lkttMoveLeftRight2: want = x < sw ? T(x, y) : F(x - sw, y); break;
            case lkttMoveRightLeft1: want = x < dw ? F(W - dw + x, y) : T(x - dw, y); break;
            case lkttMoveRightLeft2: want = x < dw ? F(x, y) : T(x - dw, y); break;
            case lkttMoveUpDown1: want = y < sh ? T(x, H - sh + y) : F(x, y - sh); break;
            case lkttMoveUpDown2: want = y < sh ? T(x, y) : F(x, y - sh); break;
            case lkttMoveDownUp1: want = y < dh ? F(x, H - dh + y) : T(x, y - dh); break;
            // Only the source picture moves here; the target stays where it is.
            case lkttMoveDownUp2: want = y < dh ? F(x, H - dh + y) : T(x, y); break;
            case lkttCenter1:
              // A target rectangle grows out from the centre; at s 512 its left edge is 18 - (9216
              // >> 10) = 9 and its width is sw = 18.
              want = inside(W / 2 - ((s * (W / 2)) >> 10), H / 2 - ((s * (H / 2)) >> 10), sw, sh) ? t : f;
              break;
            case lkttCenter2:
              // The source picture stays inside a rectangle that shrinks by the remaining weight
              // d.
              want = inside(W / 2 - ((d * (W / 2)) >> 10), H / 2 - ((d * (H / 2)) >> 10), dw, dh) ? f : t;
              break;
            default: break;
          }
          // The message names the type, step and pixel of the first mismatch.
          ASSERT_EQ(At(e.FrameBitmap.get(), x, y), want) << "type " << type << " step " << s << " at " << x << "," << y;
        }
    }
  }
}

}  // namespace transition_frames_test
