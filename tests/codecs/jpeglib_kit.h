// The JPEG library's own decompressor over a file in memory, for tests that
// look at what the library reads beside what the codec reads.
#pragma once

#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "core/hylkdefs.h"

namespace jpegkit {

/// A decompressor with the library's standard error manager, its source the
/// bytes of Data (which must outlive it), its header read.
struct LibraryReader {
  jpeg_decompress_struct ci{};
  jpeg_error_mgr err{};
  explicit LibraryReader(const std::vector<Byte>& Data) {
    ci.err = jpeg_std_error(&err);
    jpeg_create_decompress(&ci);
    jpeg_mem_src(&ci, Data.data(), static_cast<unsigned long>(Data.size()));
    jpeg_read_header(&ci, TRUE);
  }
  ~LibraryReader() { jpeg_destroy_decompress(&ci); }
  LibraryReader(const LibraryReader&) = delete;
  LibraryReader& operator=(const LibraryReader&) = delete;
};

}  // namespace jpegkit
