// Hot loops compiled twice, for processors with AVX2 and for the others,
// the copy chosen on the first call. (The compiler's own function clones
// are chosen while the library loads, by a resolver placed beside each
// function: every program would then bring those pages of code in at its
// start, whether it resamples or filters anything or not.)
//
// A cloned function's body is a function named Name##Body marked
// LK_CLONE_BODY; LK_AVX2_DISPATCH(Return, Name, (Parameters), (Arguments))
// then defines Name with those parameters.
#pragma once

#include "core/lkcpu.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(LUMERAK_TSAN)

/// True when the processor runs AVX2 code (asked once).
inline bool LKHasAVX2() {
  static const bool has = lkcpu::HasAVX2();
  return has;
}

#define LK_CLONE_BODY [[gnu::always_inline]] static inline
#define LK_AVX2_DISPATCH(Return, Name, Parameters, Arguments)                     \
  __attribute__((target("avx2"))) static Return Name##AVX2 Parameters {          \
    return Name##Body Arguments;                                                  \
  }                                                                               \
  static Return Name##Plain Parameters { return Name##Body Arguments; }           \
  Return Name Parameters { return LKHasAVX2() ? Name##AVX2 Arguments : Name##Plain Arguments; }

#else

#define LK_CLONE_BODY static inline
#define LK_AVX2_DISPATCH(Return, Name, Parameters, Arguments) \
  Return Name Parameters { return Name##Body Arguments; }

#endif
