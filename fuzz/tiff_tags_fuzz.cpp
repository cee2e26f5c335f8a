// Fuzz target for the TIFF tag editor's reader: arbitrary bytes must never
// crash, hang, read outside the input or allocate beyond what it holds. A
// file it takes is written again and read back, the pages of the input
// are inserted into it, and every tag is asked for its value.
#include <cstddef>
#include <cstdint>

#include "core/lkallocgate.h"
#include "io/lktiffhandler.h"
#include "platform/classes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LKSetAllocationLimit(Int64{1} << 26);
  TMemoryStream in;
  in.WriteBuffer(data, static_cast<Int64>(size));
  in.SetPosition(0);
  TLKTIFFHandler tags;
  if (!tags.ReadStream(&in)) return 0;
  try {
    for (Integer page = 0; page < tags.GetPagesCount() && page < 8; ++page)
      for (Integer tag = 0; tag < tags.GetTagsCount(page) && tag < 64; ++tag) {
        tags.GetTagDescription(page, tag);
        tags.GetTagLengthInBytes(page, tag);
        tags.GetValueRAW(page, tag, 0);
      }
    in.SetPosition(0);
    tags.InsertTIFFStream(&in, 0);
    TMemoryStream out;
    tags.WriteStream(&out);
    out.SetPosition(0);
    TLKTIFFHandler again;
    again.ReadStream(&out);
  } catch (const EListError&) {
  } catch (const EReadError&) {
  }
  return 0;
}
