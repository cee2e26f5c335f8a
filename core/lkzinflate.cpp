/*
 * Inflates a zlib stream pulled piece by piece from Feed into Out. Out's size is capped by MaxOut
 * and, optionally, by a ratio to the input fed so far. The function reports which of four outcomes
 * stopped it.
 */
#include "core/lkzinflate.h"

#include <zlib.h>

#include <algorithm>

TZInflateEnd ZInflateBounded(const std::function<Integer(const Byte*& In)>& Feed, Int64 MaxOut, Int64 PerInputByte,
                             std::vector<Byte>& Out, Integer& Left) {
  Out.clear();
  Left = 0;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return TZInflateEnd::Damaged;
  Int64 fed = 0;
  TZInflateEnd end = TZInflateEnd::StreamEnd;
  for (;;) {
    // New input is fetched only once zlib has consumed the previous piece.
    if (z.avail_in == 0) {
      const Byte* in = nullptr;
      const Integer got = Feed(in);
      if (got <= 0 || !in) {
        end = TZInflateEnd::InputEnded;
        break;
      }
      z.next_in = const_cast<Byte*>(in);
      z.avail_in = static_cast<uInt>(got);
      fed += got;
    }
    Int64 room = MaxOut;
    // For example, after 100 bytes fed with PerInputByte 10, room is min(MaxOut, 1000 + 4096 =
    // 5096).
    if (PerInputByte > 0) room = std::min(room, fed * PerInputByte + 4096);
    if (static_cast<Int64>(Out.size()) >= room) {
      end = TZInflateEnd::OutputFull;
      break;
    }
    // Each step adds at most 1 MiB, so the count fits the uInt avail_out.
    const std::size_t chunk = static_cast<std::size_t>(std::min<Int64>(room - static_cast<Int64>(Out.size()), 1 << 20));
    const std::size_t at = Out.size();
    Out.resize(at + chunk);
    z.next_out = Out.data() + at;
    z.avail_out = static_cast<uInt>(chunk);
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Shrinks Out back to the bytes zlib actually wrote.
    Out.resize(at + (chunk - z.avail_out));
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR only means no progress was possible with these buffers, so the loop goes on to
    // feed input or give more room.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      end = TZInflateEnd::Damaged;
      break;
    }
  }
  Left = static_cast<Integer>(z.avail_in);
  inflateEnd(&z);
  return end;
}
