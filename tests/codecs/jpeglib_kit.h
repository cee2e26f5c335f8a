// The JPEG library's own decompressor over a file in memory, for tests that
// look at what the library reads beside what the codec reads.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <random>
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

// A coding of a test picture written by the library itself.
struct Coding {
  const char* name;
  int components;  // 3 (YCbCr), 1 (grey) or 2 (an unknown colour space)
  int h, v;        // sampling of the first component; the others 1 x 1
  unsigned restart;
  bool optimize;
  bool progressive;
  int width, height;
  bool aside;     // decoded from the DC coefficients
};

// A picture with smooth areas and busy ones, so that short and long codes
// and every coefficient position turn up.
inline std::vector<Byte> EighthEncode(const Coding& c) {
  std::mt19937 rng(11);
  std::vector<Byte> px(static_cast<size_t>(c.width) * c.height * c.components);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      // Busy areas are grey noise over the colours, as in a photograph.
      const bool busy = ((x / 24) + (y / 16)) % 3 == 0;
      const int noise = busy ? static_cast<int>(rng() % 160) - 80 : 0;
      for (int k = 0; k < c.components; ++k) {
        const int base = (x * 255 / c.width + y * 128 / c.height + k * 70) % 256;
        px[(static_cast<size_t>(y) * c.width + x) * c.components + k] = Byte(std::clamp(base + noise, 0, 255));
      }
    }
  jpeg_compress_struct ci{};
  jpeg_error_mgr err{};
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &out, &size);
  ci.image_width = JDIMENSION(c.width);
  ci.image_height = JDIMENSION(c.height);
  ci.input_components = c.components;
  ci.in_color_space = c.components == 3 ? JCS_RGB : c.components == 1 ? JCS_GRAYSCALE : JCS_UNKNOWN;
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, 88, TRUE);
  ci.comp_info[0].h_samp_factor = c.h;
  ci.comp_info[0].v_samp_factor = c.v;
  ci.restart_interval = c.restart;
  ci.optimize_coding = c.optimize ? TRUE : FALSE;
  if (c.progressive) jpeg_simple_progression(&ci);
  jpeg_start_compress(&ci, TRUE);
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW row = &px[static_cast<size_t>(ci.next_scanline) * c.width * c.components];
    jpeg_write_scanlines(&ci, &row, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  std::vector<Byte> data(out, out + size);
  std::free(out);
  return data;
}

}  // namespace jpegkit
