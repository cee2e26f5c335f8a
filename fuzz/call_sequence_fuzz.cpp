// Fuzz target for call sequences over the thumbnail view, its multi-image
// component, two I/O components in both modes and a view with layers: the
// input is the sequence (tests/common/call_sequence_kit.h says what it may
// hold on to and how long). A report is something a component handed out
// being freed under its holder, or a worker using freed pictures. Seeds:
// fuzz/seeds/call_sequence/; found faults: fuzz/seeds/call_sequence-crashes/.
// Build and run: fuzz/run_call_sequence.sh.
#include <cstdint>
#include <cstdlib>

#include "common/call_sequence_kit.h"
#include "core/lkallocgate.h"
#include "fuzz/view_fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzApplication();
  LKSetAllocationLimit(Int64{1} << 26);
  callseq::RunSequence(data, size);
  return 0;
}

// A routine whose worker writes into a stream of the routine's stack after
// it returned is a fault this target looks for: stack frames that returned
// stay poisoned.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
