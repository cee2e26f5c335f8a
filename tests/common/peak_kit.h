// The peak resident memory and the processor time a piece of work costs,
// for tests that hold a load to a memory or time bound.
#pragma once

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <time.h>

#include "platform/system.h"
#include "tests/common/sanitizer_kit.h"

namespace peakkit {

/// Whether the address sanitizer's run-time is in the program.
inline const bool kAddressSanitizer = sankit::AddressSanitizer();

/// Whether the thread sanitizer's run-time is in the program.
inline const bool kThreadSanitizer = sankit::ThreadSanitizer();

/// What a sanitizer keeps resident beside blocks of Bytes in all that a
/// piece of work allocates: the address sanitizer a byte of shadow for every
/// eight, which it writes as it marks them; the thread sanitizer four shadow
/// bytes and more of its own records for every byte the program touches (0
/// without either). A bound on the peak adds it.
inline Int64 SanitizerShadow(Int64 Bytes) {
  if (kThreadSanitizer) return Bytes * 5;
  return kAddressSanitizer ? Bytes / 8 : 0;
}

/// A fixed bound on a peak of hostile input's work, widened by the thread
/// sanitizer's shadow only: the address sanitizer's is small enough for it.
inline Int64 MemoryBound(Int64 Bytes) { return kThreadSanitizer ? Bytes + SanitizerShadow(Bytes) : Bytes; }

/// A processor-time bound for work done in the library, widened under the
/// sanitizers, whose checks make such work several times slower (the thread
/// sanitizer's, which watch every access, about twice the address
/// sanitizer's).
inline double TimeBound(double Seconds) {
  if (kThreadSanitizer) return Seconds * 10;
  return kAddressSanitizer ? Seconds * 5 : Seconds;
}

/// A "Field: value kB" line of /proc/self/status, in kB (0 when missing).
inline Int64 StatusKB(const char* Field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(Field);
  while (std::getline(f, line))
    if (line.compare(0, n, Field) == 0) return std::stoll(line.substr(n + 1));
  return 0;
}

/// Runs Work and returns the growth of the peak resident memory it caused,
/// in bytes: the peak is reset first where the kernel allows it.
inline Int64 PeakGrowth(const std::function<void()>& Work) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const Int64 before = std::max(StatusKB("VmRSS:"), StatusKB("VmHWM:"));
  Work();
  return (StatusKB("VmHWM:") - before) * 1024;
}

/// The processor time the calling thread has used, in seconds: work done on
/// this thread is timed by it the same on an idle and on a busy machine.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// The processor time the calling thread has spent in its own code, in
/// seconds, without the system's: the system time of a piece of work that
/// touches a large picture's pages for the first time varies several times
/// over with the machine's load, where a memory bound holds it instead.
inline double ThreadUserSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) * 1e-6;
}

}  // namespace peakkit
