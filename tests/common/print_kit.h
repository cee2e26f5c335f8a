// Printing tests: a tool's output, and a private print scheduler's queue
// (scripts/print-queue): the one the environment names (scripts/test starts
// one around ctest), else one this process starts on first use and stops
// when it ends, so a printing test passes run on its own too.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "platform/printers.h"

namespace printkit {

/// Output of a shell command (empty when it fails).
inline std::string Output(const std::string& Command) {
  std::string out;
  if (FILE* p = ::popen(Command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

/// A print scheduler of this process's own, started through
/// scripts/print-queue in a fresh folder and stopped, folder and all, when
/// the process ends.
class PrivateQueue {
 public:
  /// Starts the scheduler once and points this process at it (CUPS_SERVER,
  /// LUMERAK_PRINT_QUEUE, LUMERAK_PRINT_OUTPUT); Why says what failed.
  bool Start(std::string& Why) {
    if (!Tried) {
      Tried = true;
      Started = Launch(Failure);
    }
    Why = Failure;
    return Started;
  }
  ~PrivateQueue() {
    if (!Dir.empty()) Output("sh '" + Script + "' stop '" + Dir + "' 2>&1");
  }

 private:
  bool Launch(std::string& Why) {
    std::string dir = (std::filesystem::temp_directory_path() / "lkprint-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
      Why = "no folder for a private print scheduler";
      return false;
    }
    Script = std::string(LUMERAK_TESTS_DIR) + "/../scripts/print-queue";
    Dir = dir;
    std::istringstream lines(Output("sh '" + Script + "' start '" + Dir + "' 2>&1"));
    // Each line the script prints reads NAME='VALUE'; export NAME.
    std::string line, said;
    while (std::getline(lines, line)) {
      const size_t eq = line.find("='"), end = line.find("';");
      if (eq == std::string::npos || end == std::string::npos || end < eq) {
        said += line + "\n";
        continue;
      }
      ::setenv(line.substr(0, eq).c_str(), line.substr(eq + 2, end - eq - 2).c_str(), 1);
    }
    const char* server = std::getenv("CUPS_SERVER");
    if (!std::getenv("LUMERAK_PRINT_QUEUE") || !server) {
      Why = "the private print scheduler did not start: " + said;
      return false;
    }
    // The printing library, when earlier tests of this process have
    // loaded it, keeps the server it first asked for: tell it the new one.
    if (void* cups = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
      using TSetServer = void (*)(const char*);
      if (auto set = reinterpret_cast<TSetServer>(::dlsym(cups, "cupsSetServer"))) set(server);
      ::dlclose(cups);
    }
    return true;
  }

  bool Tried = false, Started = false;
  std::string Script, Dir, Failure;
};

/// Points a fresh printer object at the private queue, starting one when
/// the environment names none; Why says what is missing when it cannot
/// (the scheduler did not start, the queue is not listed).
inline TPrinter* QueuePrinter(std::string& Why) {
  static PrivateQueue own;
  if (!std::getenv("LUMERAK_PRINT_QUEUE") || !std::getenv("LUMERAK_PRINT_OUTPUT"))
    if (!own.Start(Why)) return nullptr;
  const char* queue = std::getenv("LUMERAK_PRINT_QUEUE");
  TPrinter* P = ResetPrinterObject();
  const std::vector<String> names = P->GetPrinters();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == queue) {
      P->SetPrinterIndex(static_cast<Integer>(i));
      return P;
    }
  Why = std::string("the queue ") + queue + " is not in the printer list";
  return nullptr;
}

/// Where the queue keeps a job of this title (its letters, digits, "-" and
/// "_" kept, the rest "_"), so that tests printing side by side each find
/// their own document.
inline std::string JobFile(const std::string& Title) {
  std::string name;
  for (char c : Title) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  return (std::filesystem::path(std::getenv("LUMERAK_PRINT_OUTPUT")).parent_path() / ("title-" + name + ".pdf"))
      .string();
}

/// Waits for a file to appear, up to four minutes (a loaded machine's
/// scheduler may take its time to start a job); true when it did. The
/// queue's device renames each job into place, so a file that is there is
/// whole.
inline bool WaitForFile(const std::string& Name) {
  for (int i = 0; i < 2400 && !std::filesystem::exists(Name); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return std::filesystem::exists(Name);
}

}  // namespace printkit
