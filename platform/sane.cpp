// Scanners through the SANE module (platform/backends/sane_module.cpp),
// loaded on first use; the care for the back ends' reader threads is here.
#include "platform/sane.h"

#include "platform/backendload.h"
#include "platform/backends/sane_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Calls a reader thread sleeps in while it waits for its device, its pipe
// or its time: none of them is entered holding a user-space lock.
bool IsInputOutputCall(long Nr) {
  static const long kCalls[] = {
    SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_pread64, SYS_pwrite64, SYS_ioctl, SYS_ppoll, SYS_pselect6,
    SYS_epoll_pwait, SYS_clock_nanosleep, SYS_recvfrom, SYS_sendto, SYS_recvmsg, SYS_sendmsg,
#ifdef SYS_poll
    SYS_poll,
#endif
#ifdef SYS_select
    SYS_select,
#endif
#ifdef SYS_epoll_wait
    SYS_epoll_wait,
#endif
#ifdef SYS_nanosleep
    SYS_nanosleep,
#endif
  };
  return std::find(std::begin(kCalls), std::end(kCalls), Nr) != std::end(kCalls);
}

// Whether the thread has ended or sleeps in an input/output call. The
// kernel tells a sleeping thread's call in /proc; a running one, or one
// that cannot be looked at, is not at rest.
bool ThreadAtRest(long Tid) {
  char Path[64];
  std::snprintf(Path, sizeof Path, "/proc/self/task/%ld/syscall", Tid);
  int Fd = ::open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return errno == ENOENT;
  char Text[32] = {};
  ssize_t N = ::read(Fd, Text, sizeof Text - 1);
  ::close(Fd);
  if (N <= 0) return false;
  char* End = nullptr;
  long Nr = std::strtol(Text, &End, 10);
  return End != Text && IsInputOutputCall(Nr);
}

}  // namespace

std::vector<long> SaneProcessThreads() {
  std::vector<long> Tids;
  DIR* D = ::opendir("/proc/self/task");
  if (!D) return Tids;
  while (dirent* E = ::readdir(D)) {
    char* End = nullptr;
    long Tid = std::strtol(E->d_name, &End, 10);
    if (End != E->d_name && *End == 0) Tids.push_back(Tid);
  }
  ::closedir(D);
  std::sort(Tids.begin(), Tids.end());
  return Tids;
}

bool SaneWaitThreadsAtRest(const std::vector<long>& Threads, Integer TimeoutMs) {
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    if (std::all_of(Threads.begin(), Threads.end(), ThreadAtRest)) return true;
    if (std::chrono::steady_clock::now() >= Until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

namespace {

ILKSaneBackend* SaneBackend(String& Error) {
  String Why;
  auto* B = static_cast<ILKSaneBackend*>(LKBackendInterface(LK_SANE_BACKEND_FILE, LK_SANE_BACKEND_KIND, kLKSaneBackendVersion, Why));
  if (!B) Error = "SANE cannot be loaded: " + Why;
  return B;
}

}  // namespace

std::vector<TSaneDeviceInfo> SaneListDevices() {
  String Error;
  ILKSaneBackend* B = SaneBackend(Error);
  return B ? B->ListDevices() : std::vector<TSaneDeviceInfo>();
}

std::unique_ptr<TSaneDevice> TSaneDevice::Open(const String& Name, String& Error) {
  ILKSaneBackend* B = SaneBackend(Error);
  ILKSaneHandle* H = B ? B->Open(Name, Error) : nullptr;
  if (!H) return nullptr;
  return std::unique_ptr<TSaneDevice>(new TSaneDevice(H));
}

std::unique_ptr<TSaneDevice> TSaneDevice::Over(std::unique_ptr<ILKSaneHandle> Handle) {
  return Handle ? std::unique_ptr<TSaneDevice>(new TSaneDevice(Handle.release())) : nullptr;
}

TSaneDevice::TSaneDevice(ILKSaneHandle* Handle) : FHandle(Handle) {}

TSaneDevice::~TSaneDevice() {
  Cancel();
  FHandle.reset();
}

std::vector<TSaneOption> TSaneDevice::Options() const { return FHandle->Options(); }
bool TSaneDevice::HasOption(const String& Name) const { return FHandle->HasOption(Name); }
bool TSaneDevice::GetConstraint(const String& Name, TSaneConstraint& Out) const {
  return FHandle->GetConstraint(Name, Out);
}
bool TSaneDevice::GetNumber(const String& Name, double& Value) const { return FHandle->GetNumber(Name, Value); }
bool TSaneDevice::GetString(const String& Name, String& Value) const { return FHandle->GetString(Name, Value); }
bool TSaneDevice::SetNumber(const String& Name, double Value) { return FHandle->SetNumber(Name, Value); }
bool TSaneDevice::SetString(const String& Name, const String& Value) { return FHandle->SetString(Name, Value); }
bool TSaneDevice::SetBool(const String& Name, bool Value) { return FHandle->SetBool(Name, Value); }
bool TSaneDevice::GetParameters(TSaneParameters& Out) const { return FHandle->GetParameters(Out); }

TSaneRead TSaneDevice::Start(String& Error) {
  const std::vector<long> Before = SaneProcessThreads();
  Int64 FrameBytes = -1;
  const TSaneRead S = FHandle->Start(Error, FrameBytes);
  const std::vector<long> After = SaneProcessThreads();
  // Frames started without a cancel between them (several passes) add up.
  std::set_difference(After.begin(), After.end(), Before.begin(), Before.end(), std::back_inserter(FFrameThreads));
  if (S != TSaneRead::Data) return S;
  FInFrame = true;
  FFrameLeft = FrameBytes;
  return TSaneRead::Data;
}

TSaneRead TSaneDevice::Read(Byte* Buffer, Integer Max, Integer& Got, String& Error) {
  if (!FFrameThreads.empty()) {
    if (FFrameLeft > 1) Max = static_cast<Integer>(std::min<Int64>(Max, FFrameLeft - 1));
    else SaneWaitThreadsAtRest(FFrameThreads, 1000);
  }
  const TSaneRead S = FHandle->Read(Buffer, Max, Got, Error);
  if (S != TSaneRead::Data) FInFrame = false;
  else if (FFrameLeft >= 0) FFrameLeft = std::max<Int64>(0, FFrameLeft - Got);
  return S;
}

void TSaneDevice::Cancel() {
  // The back end's cancel may end its reader threads wherever they are: they
  // are first brought to rest, also after a failed read, when the frame is
  // over for us but a reader may still be producing it.
  if (!FFrameThreads.empty()) {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    std::vector<Byte> Scratch(64 * 1024);
    Integer Got = 0;
    String Error;
    while (FInFrame && std::chrono::steady_clock::now() < Until &&
           Read(Scratch.data(), static_cast<Integer>(Scratch.size()), Got, Error) == TSaneRead::Data) {
    }
    SaneWaitThreadsAtRest(FFrameThreads, 1000);
  }
  FFrameThreads.clear();
  FInFrame = false;
  FHandle->Cancel();
}

bool TSaneDevice::GetNumbers(const String& Name, std::vector<double>& Values) const {
  return FHandle->GetNumbers(Name, Values);
}
bool TSaneDevice::SetNumbers(const String& Name, const std::vector<double>& Values) {
  return FHandle->SetNumbers(Name, Values);
}
bool TSaneDevice::Press(const String& Name) { return FHandle->Press(Name); }
bool TSaneDevice::TakeOptionsChanged() { return FHandle->TakeOptionsChanged(); }
