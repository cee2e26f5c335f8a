// Fuzz target for the neural network's stored form: arbitrary bytes must
// never crash or size layers the input cannot fill; a network it takes runs
// and is written again.
#include <cstddef>
#include <cstdint>

#include "platform/classes.h"
#include "processing/lkneurnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemoryStream in;
  in.WriteBuffer(data, static_cast<Int64>(size));
  in.SetPosition(0);
  TLKNeurNet net(1, 1, 1);
  try {
    net.LoadFromStream(&in);
  } catch (const EReadError&) {
    return 0;
  }
  net.Run();
  TMemoryStream out;
  net.SaveToStream(&out);
  return 0;
}
