// A zlib inflate for readers of untrusted data: its output is bounded, and
// it tells how the stream ended instead of raising.
#pragma once

#include <functional>
#include <vector>

#include "platform/system.h"

/// How a bounded inflate ended.
enum class TZInflateEnd { StreamEnd, OutputFull, InputEnded, Damaged };

/// Inflates a zlib stream into Out (emptied first). Feed sets its argument
/// to the next input bytes and returns how many there are (0 at the end of
/// the input). Out grows to at most MaxOut bytes and, with PerInputByte
/// above 0, to at most that many bytes per input byte fed so far plus
/// 4 KiB. Left gets how many bytes of the last input were not used.
TZInflateEnd ZInflateBounded(const std::function<Integer(const Byte*& In)>& Feed, Int64 MaxOut, Int64 PerInputByte,
                             std::vector<Byte>& Out, Integer& Left);
