// Files for the tests: whole-file reads and writes, a scratch folder removed
// at the end of the test, and the command-line tools some tests compare with.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/scratch_kit.h"
#include "platform/system.h"

namespace filekit {

using Bytes = std::vector<Byte>;

/// True when the command-line tool Name can be run.
inline bool HaveTool(const char* Name) {
  return std::system((std::string("command -v ") + Name + " >/dev/null 2>&1").c_str()) == 0;
}

/// Runs a shell command quietly; true when it succeeded.
inline bool RunTool(const std::string& Cmd) { return std::system((Cmd + " >/dev/null 2>&1").c_str()) == 0; }

/// ImageMagick's own program as the search finds it now, never a bare
/// `convert` found first on the path (that name may be another program or
/// a wrapper that changes some calls): `magick` when installed, else the
/// distribution's convert by its full path, each taken only when its
/// version line names ImageMagick. Empty when none is there.
inline std::string FindImageMagick() {
  std::string magick;
  if (FILE* p = popen("command -v magick 2>/dev/null", "r")) {
    char line[4096] = {};
    if (std::fgets(line, sizeof line, p)) magick = line;
    pclose(p);
    while (!magick.empty() && (magick.back() == '\n' || magick.back() == '\r')) magick.pop_back();
  }
  for (const std::string& c : {magick, std::string("/usr/bin/convert-im6.q16"), std::string("/usr/bin/convert")}) {
    if (c.empty() || c.front() != '/' || ::access(c.c_str(), X_OK) != 0) continue;
    std::string version;
    if (FILE* p = popen(("'" + c + "' -version 2>/dev/null").c_str(), "r")) {
      char line[512] = {};
      if (std::fgets(line, sizeof line, p)) version = line;
      pclose(p);
    }
    if (version.find("ImageMagick") != std::string::npos) return c;
  }
  return {};
}

/// FindImageMagick's answer, looked up once per process.
inline const std::string& ImageMagick() {
  static const std::string found = FindImageMagick();
  return found;
}
inline bool HaveImageMagick() { return !ImageMagick().empty(); }

/// Command, written as a call of ImageMagick's `convert` (its first word),
/// with ImageMagick's own program in that word's place (`false` when there
/// is none, so that it fails); any other command as it is.
inline std::string Magick(const std::string& Command) {
  if (Command.rfind("convert ", 0) != 0) return Command;
  const std::string& im = ImageMagick();
  return (im.empty() ? std::string("false") : "'" + im + "'") + Command.substr(7);
}

/// The whole file as a byte container (Bytes, std::string, std::vector<char>),
/// empty when it cannot be read. Read in a few large blocks: the tests'
/// units are not optimised, and a byte-at-a-time read took seconds of a
/// test's time on the larger sample files.
template <typename Container>
inline Container ReadWhole(const std::string& Name) {
  Container out;
  std::ifstream f(Name, std::ios::binary);
  if (!f) return out;
  std::error_code error;
  const auto size = std::filesystem::file_size(Name, error);
  // One block past a known size, so the first read meets the end.
  std::size_t want = !error && size < (std::uintmax_t(1) << 40) ? std::size_t(size) + 1 : std::size_t(1) << 16;
  std::size_t have = 0;
  for (;;) {
    out.resize(have + want);
    f.read(reinterpret_cast<char*>(out.data()) + have, static_cast<std::streamsize>(want));
    have += static_cast<std::size_t>(f.gcount());
    if (!f) break;
    want = have;
  }
  out.resize(have);
  return out;
}

/// The whole file (empty when it cannot be read).
inline Bytes LoadFile(const std::string& Name) { return ReadWhole<Bytes>(Name); }

inline void SaveFile(const std::string& Name, const Bytes& Data) {
  std::ofstream f(Name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

/// A scratch folder named after Prefix, removed with everything in it.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& Prefix) {
    path = scratchkit::NewFolder(Prefix);
    if (path.empty()) throw std::runtime_error("no scratch folder for " + Prefix);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& Name) const { return (path / Name).string(); }
  /// Number of entries in the folder.
  std::size_t Files() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path), {}));
  }
};

/// Writes past Bytes fail with EFBIG while the guard lives (the signal the
/// kernel would send is ignored): a full disk, within one process.
struct FileSizeLimit {
  rlimit Old{};
  void (*OldHandler)(int);
  explicit FileSizeLimit(rlim_t Bytes) {
    getrlimit(RLIMIT_FSIZE, &Old);
    OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = Old;
    lower.rlim_cur = Bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

/// Whether thread Tid of this process sits in a system call on the named
/// pipe Fifo: opening it (which waits for a reader) or writing to it (which
/// waits for room), read from /proc/self/task/Tid/syscall.
inline bool WaitsOnFifo(long Tid, const std::string& Fifo) {
  std::ifstream f("/proc/self/task/" + std::to_string(Tid) + "/syscall");
  long number = -1;
  unsigned long args[3] = {};
  if (!(f >> number >> std::hex >> args[0] >> args[1] >> args[2])) return false;
  std::error_code ec;
  const auto same = [&](const std::filesystem::path& P) { return std::filesystem::equivalent(P, Fifo, ec); };
  switch (number) {
    case 2:    // open(path, ...)
    case 257:  // openat(dir, path, ...)
    {
      const char* path = reinterpret_cast<const char*>(number == 2 ? args[0] : args[1]);
      // The thread is blocked inside the call, so its path argument is still
      // the string it passed.
      return path != nullptr && same(path);
    }
    case 1:   // write(fd, ...)
    case 18:  // pwrite64
    case 20:  // writev
      return same("/proc/self/fd/" + std::to_string(args[0]));
    default:
      return false;
  }
}

/// Runs Road on a thread of its own and says whether it ended without ever
/// waiting on the named pipe Fifo (which nobody else opens); Error gets what
/// it raised. A road that waits there is let go (the pipe's other end opened
/// and drained until it ends) and the call answers false. The answer comes
/// from what the road's thread is doing, not from how long it takes, so a
/// loaded machine gives the same one; Seconds only bounds a road that neither
/// ends nor waits on the pipe, which then fails too.
inline bool EndsAtOnce(const std::string& Fifo, const std::function<void()>& Road, std::exception_ptr& Error,
                       double Seconds = 300) {
  std::atomic<bool> done{false};
  std::atomic<long> tid{0};
  Error = nullptr;
  std::thread worker([&] {
    tid = static_cast<long>(::gettid());
    try {
      Road();
    } catch (...) {
      Error = std::current_exception();
    }
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
  bool waits = false;
  while (!done && !waits && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    waits = tid != 0 && !done && WaitsOnFifo(tid, Fifo);
  }
  const bool quick = done && !waits;
  if (!done) {
    void (*pipeHandler)(int) = std::signal(SIGPIPE, SIG_IGN);
    const int fd = ::open(Fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    char sink[4096];
    while (!done) {
      while (fd >= 0 && ::read(fd, sink, sizeof sink) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd >= 0) ::close(fd);
    worker.join();
    std::signal(SIGPIPE, pipeHandler);
  } else {
    worker.join();
  }
  return quick;
}

}  // namespace filekit
