// Scanners through SANE.
#include "platform/sane.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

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

// Value as the word of a number option of Type: a whole number rounded to
// the nearest, a fixed-point one in 1/65536ths. False when the word cannot
// hold it (it would come out as another number) or it is no number.
bool WordOf(SANE_Value_Type Type, double Value, SANE_Word& W) {
  const double X = Type == SANE_TYPE_FIXED ? Value * (1 << SANE_FIXED_SCALE_SHIFT) : std::round(Value);
  if (!(X >= -2147483648.0 && X < 2147483648.0)) return false;
  W = Type == SANE_TYPE_FIXED ? SANE_FIX(Value) : static_cast<SANE_Word>(X);
  return true;
}

bool SaneStarted() {
  static std::once_flag Once;
  static bool Ok = false;
  std::call_once(Once, [] {
    SANE_Int Version = 0;
    Ok = sane_init(&Version, nullptr) == SANE_STATUS_GOOD;
  });
  return Ok;
}

TSaneRead FromStatus(SANE_Status S) {
  switch (S) {
    case SANE_STATUS_GOOD: return TSaneRead::Data;
    case SANE_STATUS_EOF: return TSaneRead::EndOfFrame;
    case SANE_STATUS_NO_DOCS: return TSaneRead::NoDocuments;
    case SANE_STATUS_JAMMED: return TSaneRead::Jammed;
    case SANE_STATUS_CANCELLED: return TSaneRead::Cancelled;
    default: return TSaneRead::Failed;
  }
}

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

std::vector<TSaneDeviceInfo> SaneListDevices() {
  std::vector<TSaneDeviceInfo> List;
  if (!SaneStarted()) return List;
  const SANE_Device** Devices = nullptr;
  if (sane_get_devices(&Devices, SANE_TRUE) != SANE_STATUS_GOOD || !Devices) return List;
  for (int i = 0; Devices[i]; ++i) {
    auto S = [](const char* P) { return String(P ? P : ""); };
    List.push_back({S(Devices[i]->name), S(Devices[i]->vendor), S(Devices[i]->model), S(Devices[i]->type)});
  }
  return List;
}

std::unique_ptr<TSaneDevice> TSaneDevice::Open(const String& Name, String& Error) {
  if (!SaneStarted()) {
    Error = "SANE could not be started";
    return nullptr;
  }
  SANE_Handle H = nullptr;
  SANE_Status S = sane_open(Name.c_str(), &H);
  if (S != SANE_STATUS_GOOD || !H) {
    Error = sane_strstatus(S);
    return nullptr;
  }
  return std::unique_ptr<TSaneDevice>(new TSaneDevice(H));
}

TSaneDevice::~TSaneDevice() {
  if (FHandle) {
    Cancel();
    sane_close(FHandle);
  }
}

Integer TSaneDevice::FindOption(const String& Name) const {
  SANE_Int Count = 0;
  if (sane_control_option(FHandle, 0, SANE_ACTION_GET_VALUE, &Count, nullptr) != SANE_STATUS_GOOD) return -1;
  for (SANE_Int i = 1; i < Count; ++i) {
    const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
    if (D && D->name && Name == D->name) return i;
  }
  return -1;
}

std::vector<TSaneOption> TSaneDevice::Options() const {
  std::vector<TSaneOption> List;
  SANE_Int Count = 0;
  if (sane_control_option(FHandle, 0, SANE_ACTION_GET_VALUE, &Count, nullptr) != SANE_STATUS_GOOD) return List;
  // A device claiming more options than any device has is not believed.
  Count = std::min<SANE_Int>(Count, 4096);
  String Group;
  for (SANE_Int i = 1; i < Count; ++i) {
    const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
    if (!D) continue;
    TSaneOption O;
    O.Name = D->name ? D->name : "";
    O.Title = D->title ? D->title : "";
    O.Description = D->desc ? D->desc : "";
    switch (D->type) {
      case SANE_TYPE_BOOL: O.Type = TSaneType::Bool; break;
      case SANE_TYPE_INT: O.Type = TSaneType::Int; break;
      case SANE_TYPE_FIXED: O.Type = TSaneType::Fixed; break;
      case SANE_TYPE_STRING: O.Type = TSaneType::String; break;
      case SANE_TYPE_BUTTON: O.Type = TSaneType::Button; break;
      default: O.Type = TSaneType::Group; break;
    }
    switch (D->unit) {
      case SANE_UNIT_PIXEL: O.Unit = TSaneUnit::Pixel; break;
      case SANE_UNIT_BIT: O.Unit = TSaneUnit::Bit; break;
      case SANE_UNIT_MM: O.Unit = TSaneUnit::Mm; break;
      case SANE_UNIT_DPI: O.Unit = TSaneUnit::Dpi; break;
      case SANE_UNIT_PERCENT: O.Unit = TSaneUnit::Percent; break;
      case SANE_UNIT_MICROSECOND: O.Unit = TSaneUnit::Microsecond; break;
      default: O.Unit = TSaneUnit::None; break;
    }
    if (O.Type == TSaneType::Group) Group = O.Title;
    O.Group = Group;
    const bool Numeric = O.Type == TSaneType::Bool || O.Type == TSaneType::Int || O.Type == TSaneType::Fixed;
    O.Count = Numeric ? std::max<Integer>(1, D->size / static_cast<Integer>(sizeof(SANE_Word))) : 1;
    O.Active = SANE_OPTION_IS_ACTIVE(D->cap);
    O.Settable = SANE_OPTION_IS_SETTABLE(D->cap);
    O.Advanced = (D->cap & SANE_CAP_ADVANCED) != 0;
    O.Automatic = (D->cap & SANE_CAP_AUTOMATIC) != 0;
    if (!O.Name.empty() && O.Type != TSaneType::Group) O.HasConstraint = GetConstraint(O.Name, O.Constraint);
    List.push_back(std::move(O));
  }
  return List;
}

bool TSaneDevice::HasOption(const String& Name) const {
  Integer i = FindOption(Name);
  if (i < 0) return false;
  const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
  return D && SANE_OPTION_IS_ACTIVE(D->cap) && SANE_OPTION_IS_SETTABLE(D->cap);
}

bool TSaneDevice::GetConstraint(const String& Name, TSaneConstraint& Out) const {
  Integer i = FindOption(Name);
  if (i < 0) return false;
  const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
  if (!D) return false;
  Out = TSaneConstraint{};
  auto Num = [&](SANE_Word W) { return D->type == SANE_TYPE_FIXED ? SANE_UNFIX(W) : static_cast<double>(W); };
  switch (D->constraint_type) {
    case SANE_CONSTRAINT_RANGE:
      Out.IsRange = true;
      Out.Min = Num(D->constraint.range->min);
      Out.Max = Num(D->constraint.range->max);
      Out.Quant = Num(D->constraint.range->quant);
      return true;
    case SANE_CONSTRAINT_WORD_LIST:
      for (SANE_Word k = 1; k <= D->constraint.word_list[0]; ++k) Out.Values.push_back(Num(D->constraint.word_list[k]));
      return true;
    case SANE_CONSTRAINT_STRING_LIST:
      for (int k = 0; D->constraint.string_list[k]; ++k) Out.Strings.push_back(D->constraint.string_list[k]);
      return true;
    default:
      return false;
  }
}

bool TSaneDevice::GetNumber(const String& Name, double& Value) const {
  Integer i = FindOption(Name);
  if (i < 0) return false;
  const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
  if (!D || (D->type != SANE_TYPE_INT && D->type != SANE_TYPE_FIXED && D->type != SANE_TYPE_BOOL) ||
      D->size < static_cast<SANE_Int>(sizeof(SANE_Word)))
    return false;
  std::vector<SANE_Word> W(D->size / sizeof(SANE_Word) + 1);
  if (sane_control_option(FHandle, i, SANE_ACTION_GET_VALUE, W.data(), nullptr) != SANE_STATUS_GOOD) return false;
  Value = D->type == SANE_TYPE_FIXED ? SANE_UNFIX(W[0]) : static_cast<double>(W[0]);
  return true;
}

bool TSaneDevice::GetString(const String& Name, String& Value) const {
  Integer i = FindOption(Name);
  if (i < 0) return false;
  const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
  if (!D || D->type != SANE_TYPE_STRING || D->size <= 0) return false;
  std::vector<char> Buf(D->size + 1, 0);
  if (sane_control_option(FHandle, i, SANE_ACTION_GET_VALUE, Buf.data(), nullptr) != SANE_STATUS_GOOD) return false;
  Value = Buf.data();
  return true;
}

bool TSaneDevice::SetNumber(const String& Name, double Value) {
  Integer i = FindOption(Name);
  if (i < 0) return false;
  const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
  if (!D || !SANE_OPTION_IS_SETTABLE(D->cap)) return false;
  SANE_Word W;
  if ((D->type != SANE_TYPE_FIXED && D->type != SANE_TYPE_INT) || !WordOf(D->type, Value, W)) return false;
  return sane_control_option(FHandle, i, SANE_ACTION_SET_VALUE, &W, nullptr) == SANE_STATUS_GOOD;
}

bool TSaneDevice::SetString(const String& Name, const String& Value) {
  Integer i = FindOption(Name);
  if (i < 0) return false;
  const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
  if (!D || D->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(D->cap)) return false;
  std::vector<char> Buf(std::max<size_t>(D->size, Value.size() + 1), 0);
  std::memcpy(Buf.data(), Value.c_str(), Value.size());
  return sane_control_option(FHandle, i, SANE_ACTION_SET_VALUE, Buf.data(), nullptr) == SANE_STATUS_GOOD;
}

bool TSaneDevice::SetBool(const String& Name, bool Value) {
  Integer i = FindOption(Name);
  if (i < 0) return false;
  SANE_Bool B = Value ? SANE_TRUE : SANE_FALSE;
  return sane_control_option(FHandle, i, SANE_ACTION_SET_VALUE, &B, nullptr) == SANE_STATUS_GOOD;
}

TSaneRead TSaneDevice::Start(String& Error) {
  const std::vector<long> Before = SaneProcessThreads();
  SANE_Status S = sane_start(FHandle);
  const std::vector<long> After = SaneProcessThreads();
  // Frames started without a cancel between them (several passes) add up.
  std::set_difference(After.begin(), After.end(), Before.begin(), Before.end(), std::back_inserter(FFrameThreads));
  if (S != SANE_STATUS_GOOD) {
    Error = sane_strstatus(S);
    return FromStatus(S);
  }
  SANE_Parameters P{};
  FInFrame = true;
  FFrameLeft = sane_get_parameters(FHandle, &P) == SANE_STATUS_GOOD && P.lines >= 0 && P.bytes_per_line >= 0
                   ? Int64(P.bytes_per_line) * P.lines
                   : -1;
  return TSaneRead::Data;
}

bool TSaneDevice::GetParameters(TSaneParameters& Out) const {
  SANE_Parameters P{};
  if (sane_get_parameters(FHandle, &P) != SANE_STATUS_GOOD) return false;
  Out.Format = P.format;
  Out.LastFrame = P.last_frame;
  Out.BytesPerLine = P.bytes_per_line;
  Out.PixelsPerLine = P.pixels_per_line;
  Out.Lines = P.lines;
  Out.Depth = P.depth;
  return true;
}

TSaneRead TSaneDevice::Read(Byte* Buffer, Integer Max, Integer& Got, String& Error) {
  if (FInFrame && !FFrameThreads.empty()) {
    if (FFrameLeft > 1) Max = static_cast<Integer>(std::min<Int64>(Max, FFrameLeft - 1));
    else SaneWaitThreadsAtRest(FFrameThreads, 1000);
  }
  SANE_Int Len = 0;
  SANE_Status S = sane_read(FHandle, Buffer, Max, &Len);
  Got = (S == SANE_STATUS_GOOD) ? std::max<SANE_Int>(0, std::min<SANE_Int>(Len, Max)) : 0;
  if (S != SANE_STATUS_GOOD && S != SANE_STATUS_EOF) Error = sane_strstatus(S);
  if (S != SANE_STATUS_GOOD) FInFrame = false;
  else if (FFrameLeft >= 0) FFrameLeft = std::max<Int64>(0, FFrameLeft - Got);
  return FromStatus(S);
}

void TSaneDevice::Cancel() {
  if (FInFrame && !FFrameThreads.empty()) {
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
  sane_cancel(FHandle);
}

bool TSaneDevice::GetNumbers(const String& Name, std::vector<double>& Values) const {
  const Integer i = FindOption(Name);
  const SANE_Option_Descriptor* D = i < 0 ? nullptr : sane_get_option_descriptor(FHandle, i);
  if (!D || (D->type != SANE_TYPE_INT && D->type != SANE_TYPE_FIXED) || D->size < SANE_Int(sizeof(SANE_Word)))
    return false;
  std::vector<SANE_Word> W(D->size / sizeof(SANE_Word) + 1);
  if (sane_control_option(FHandle, i, SANE_ACTION_GET_VALUE, W.data(), nullptr) != SANE_STATUS_GOOD) return false;
  W.pop_back();
  Values.clear();
  for (SANE_Word w : W) Values.push_back(D->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w));
  return true;
}

bool TSaneDevice::SetNumbers(const String& Name, const std::vector<double>& Values) {
  const Integer i = FindOption(Name);
  const SANE_Option_Descriptor* D = i < 0 ? nullptr : sane_get_option_descriptor(FHandle, i);
  if (!D || !SANE_OPTION_IS_SETTABLE(D->cap) || (D->type != SANE_TYPE_INT && D->type != SANE_TYPE_FIXED) ||
      D->size < SANE_Int(sizeof(SANE_Word)) || Values.size() != size_t(D->size) / sizeof(SANE_Word))
    return false;
  std::vector<SANE_Word> W(Values.size());
  for (size_t k = 0; k < Values.size(); ++k)
    if (!WordOf(D->type, Values[k], W[k])) return false;
  return sane_control_option(FHandle, i, SANE_ACTION_SET_VALUE, W.data(), nullptr) == SANE_STATUS_GOOD;
}

bool TSaneDevice::Press(const String& Name) {
  const Integer i = FindOption(Name);
  const SANE_Option_Descriptor* D = i < 0 ? nullptr : sane_get_option_descriptor(FHandle, i);
  if (!D || D->type != SANE_TYPE_BUTTON || !SANE_OPTION_IS_ACTIVE(D->cap) || !SANE_OPTION_IS_SETTABLE(D->cap))
    return false;
  return sane_control_option(FHandle, i, SANE_ACTION_SET_VALUE, nullptr, nullptr) == SANE_STATUS_GOOD;
}
