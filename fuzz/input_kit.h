// The fuzzer's input handed to a reader as a stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/classes.h"

/// Runs Load and says true; false when it raised TError or one of TMore.
template <class TLoad>
bool LoadRefusing(TLoad&& Load) {
  Load();
  return true;
}
template <class TError, class... TMore, class TLoad>
bool LoadRefusing(TLoad&& Load) {
  try {
    return LoadRefusing<TMore...>(Load);
  } catch (const TError&) {
    return false;
  }
}

/// Hands the input to Load as a memory stream at its start; false when
/// Load refused it with one of TRefusals, the errors its reader raises for
/// damaged data.
template <class... TRefusals, class TLoad>
bool LoadInput(const std::uint8_t* Data, std::size_t Size, TLoad&& Load) {
  TMemoryStream m;
  if (Size) m.WriteBuffer(Data, Int64(Size));
  m.SetPosition(0);
  return LoadRefusing<TRefusals...>([&] { Load(&m); });
}
