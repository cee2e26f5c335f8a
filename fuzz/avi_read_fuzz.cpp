// Fuzz target for the AVI reader: the RIFF scan of every part, the stream
// headers, palette changes, repeated frames, and each frame's bytes,
// decoded as the AVI row decodes them (plain rows or Motion-JPEG), on the
// stream road and through the component's open file.
#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include "codecs/avi/avi_file.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lklists.h"
#include "fuzz/fuzz_file_kit.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"
#include "platform/classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LKSetAllocationLimit(Int64{1} << 26);
  // The reader proper, over memory.
  auto ms = std::make_unique<TMemoryStream>();
  if (size > 0) ms->Write(data, static_cast<Integer>(size));
  TAviReader reader;
  if (reader.Open(std::move(ms))) {
    std::vector<Byte> frame, format;
    reader.NoFrameReason();
    for (Integer i = reader.FrameCount() - 1; i >= 0 && i >= reader.FrameCount() - 8; --i) {
      reader.PictureOf(i);
      reader.ReadFrame(i, frame, format);
    }
  }
  // The row's read job on the stream road: the first and the last frame.
  for (Integer index : {0, 1 << 20}) {
    TLKMemStream s(data, Int64(size));
    TLumerakIO io;
    io.GetIOParams()->IMAGEINDEX = index;
    io.LoadFromStreamFormat(&s, lkftAVI);
  }
  // Through the component's open file, which decodes the frames.
  static const TFuzzFile file("avi_read_fuzz_", ".avi");
  if (file.Write(data, size)) {
    TLumerakIO io;
    const Integer n = io.OpenAVIFile(file.Name());
    for (Integer i = 0; i < n && i < 4; ++i) io.LoadFromAVI(i);
    io.CloseAVIFile();
  }
  return 0;
}
