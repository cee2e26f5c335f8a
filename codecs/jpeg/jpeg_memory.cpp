// The JPEG library's large blocks come from our allocator.
//
// The library takes its large blocks (the coefficients of every block of a
// progressive or multi-scan picture: two bytes a sample, some 72 MB for a
// 24 MP photograph, and its row buffers) through jpeg_get_large and gives
// them back through jpeg_free_large, the two calls it leaves to the system
// it runs on. Its own pair takes them from the run-time heap on small pages:
// where each fresh page costs a fault of its own, touching them cost more
// than the decode. Defined here, in a library loaded before the JPEG
// library, they take the place of its pair (the library calls them through
// its linkage table), and the blocks come from LKAutoAlloc: from 1 MB on
// system memory, on huge pages where the kernel has them, and made present
// in one call (the library writes all of such a block: it clears the
// coefficients before the first scan). A process that
// loads the JPEG library before this one keeps the library's own pair,
// which differs in nothing but speed.
#include <cstddef>

#include "core/lkfilebuffer.h"

extern "C" {

struct jpeg_common_struct;

void* jpeg_get_large(jpeg_common_struct*, std::size_t Size) {
  try {
    void* block = LKAutoAlloc(Size);
    if (LKAutoAllocZeroed(block)) LKPopulatePages(block, Size);
    return block;
  } catch (...) {
    // The library reports its own "out of memory" for a nil block; nothing
    // may unwind through its frames.
    return nullptr;
  }
}

void jpeg_free_large(jpeg_common_struct*, void* Block, std::size_t) { LKAutoFree(Block); }

}  // extern "C"
