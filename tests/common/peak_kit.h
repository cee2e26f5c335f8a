// The peak resident memory an action causes, for tests that bound what a
// hostile file may cost.
#pragma once

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "core/hylkdefs.h"

namespace peakkit {

// A "Field:" line of /proc/self/status, in kB.
inline Int64 StatusKB(const char* Field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(Field);
  while (std::getline(f, line))
    if (line.compare(0, n, Field) == 0) return std::stoll(line.substr(n + 1));
  return 0;
}

// Runs Run and returns the growth of the peak resident memory it caused,
// in bytes: the peak is reset first where the kernel allows it.
inline Int64 PeakGrowth(const std::function<void()>& Run) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const Int64 before = std::max(StatusKB("VmRSS:"), StatusKB("VmHWM:"));
  Run();
  return (StatusKB("VmHWM:") - before) * 1024;
}

}  // namespace peakkit
