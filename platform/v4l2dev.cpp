/*
 * Reads and sets a video capture device's inputs, tuner and controls, sending every open, ioctl
 * and close through gBackend, which defaults to the kernel's calls. The constructor keeps the
 * handle only when the device answers VIDIOC_QUERYCAP as a capture device; otherwise every method
 * meets a closed handle and gives its empty answer. The tuner methods first find the input in use
 * (G_INPUT, then ENUMINPUT for its tuner index), then read VIDIOC_G_TUNER for the tuner's unit.
 * They convert between tuner steps and kHz with UnitMilliHz.
 */
#include "platform/v4l2dev.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

class TKernelBackend : public TV4L2Backend {
 public:
  int Open(const String& Path) override { return ::open(Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
  // The call is repeated while a signal interrupts it (EINTR), so a caught signal is not reported
  // as a refusal.
  int Ioctl(int Handle, unsigned long Request, void* Arg) override {
    int r;
    do r = ::ioctl(Handle, Request, Arg);
    while (r < 0 && errno == EINTR);
    return r;
  }
  void Close(int Handle) override { ::close(Handle); }
};

TKernelBackend gKernel;
// Each device calls the back end current at the time of the call, the destructor included, so a
// device opened under one back end is closed through whichever is set when it dies.
TV4L2Backend* gBackend = &gKernel;

// A fixed-size name field of the device, which need not end in a zero.
String Name(const __u8* Field, size_t N) {
  const char* P = reinterpret_cast<const char*>(Field);
  // strnlen stops at N, so a name that fills the whole field without a zero is not read past the
  // field.
  return String(P, strnlen(P, N));
}

// Bounds on what a device's answers may make us walk through.
constexpr Cardinal kMaxInputs = 64;
constexpr Integer kMaxControls = 1024;
constexpr Int64 kMaxMenuEntries = 256;

// The tuner's unit in millihertz: 62.5 kHz, 62.5 Hz or 1 Hz.
Int64 UnitMilliHz(Cardinal Capability) {
  // The 1 Hz flag is tested first, so it wins when both flags are set. Example: a LOW tuner at
  // frequency 16000 gives 16000 * 62500 / 1000000 = 1000 kHz.
  if (Capability & V4L2_TUNER_CAP_1HZ) return 1000;
  if (Capability & V4L2_TUNER_CAP_LOW) return 62500;
  return 62500000;
}

}  // namespace

void V4L2SetBackend(TV4L2Backend* Backend) { gBackend = Backend ? Backend : &gKernel; }

TV4L2Device::TV4L2Device(const String& Path) {
  if (Path.empty()) return;
  FHandle = gBackend->Open(Path);
  if (FHandle < 0) return;
  v4l2_capability Cap{};
  // On a refused query Cap stays zeroed, so Caps comes out 0, but Ok is what decides.
  const bool Ok = gBackend->Ioctl(FHandle, VIDIOC_QUERYCAP, &Cap) == 0;
  // When DEVICE_CAPS is set, device_caps describes this node rather than the whole physical
  // device.
  const Cardinal Caps = (Cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? Cap.device_caps : Cap.capabilities;
  if (!Ok || !(Caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE))) {
    gBackend->Close(FHandle);
    FHandle = -1;
    return;
  }
  // FCard is set only here, so Card() stays empty for a device that did not open.
  FCard = Name(Cap.card, sizeof Cap.card);
}

TV4L2Device::~TV4L2Device() {
  if (FHandle >= 0) gBackend->Close(FHandle);
}

std::vector<String> TV4L2Device::Inputs() {
  std::vector<String> Out;
  // The walk ends at the first index the device refuses, and at once when nothing is open.
  for (Cardinal i = 0; IsOpen() && i < kMaxInputs; ++i) {
    v4l2_input In{};
    In.index = i;
    if (gBackend->Ioctl(FHandle, VIDIOC_ENUMINPUT, &In) != 0) break;
    Out.push_back(Name(In.name, sizeof In.name));
  }
  return Out;
}

Integer TV4L2Device::Input() {
  int I = -1;
  if (!IsOpen() || gBackend->Ioctl(FHandle, VIDIOC_G_INPUT, &I) != 0 || I < 0) return -1;
  return I;
}

bool TV4L2Device::SetInput(Integer Index) {
  if (!IsOpen() || Index < 0) return false;
  int I = Index;
  return gBackend->Ioctl(FHandle, VIDIOC_S_INPUT, &I) == 0;
}

UInt64 TV4L2Device::Standards() {
  const Integer I = Input();
  if (I < 0) return 0;
  v4l2_input In{};
  In.index = Cardinal(I);
  // The input in use is enumerated again only to read its standards mask.
  return gBackend->Ioctl(FHandle, VIDIOC_ENUMINPUT, &In) == 0 ? UInt64(In.std) : 0;
}

bool TV4L2Device::CurrentTuner(Cardinal& Tuner) {
  const Integer I = Input();
  if (I < 0) return false;
  v4l2_input In{};
  In.index = Cardinal(I);
  // An input that is not of tuner type answers false, so every tuner method treats it as having no
  // tuner.
  if (gBackend->Ioctl(FHandle, VIDIOC_ENUMINPUT, &In) != 0 || In.type != V4L2_INPUT_TYPE_TUNER) return false;
  Tuner = In.tuner;
  return true;
}

bool TV4L2Device::HasTuner() {
  Cardinal T = 0;
  return CurrentTuner(T);
}

Int64 TV4L2Device::FrequencyKHz() {
  Cardinal T = 0;
  if (!CurrentTuner(T)) return -1;
  v4l2_tuner Tu{};
  Tu.index = T;
  v4l2_frequency F{};
  F.tuner = T;
  if (gBackend->Ioctl(FHandle, VIDIOC_G_TUNER, &Tu) != 0 || gBackend->Ioctl(FHandle, VIDIOC_G_FREQUENCY, &F) != 0)
    return -1;
  // The product is taken in Int64 and divided last. Example: a 1 Hz tuner at 100000000 gives
  // 100000000 * 1000 / 1000000 = 100000 kHz.
  return Int64(F.frequency) * UnitMilliHz(Tu.capability) / 1000000;
}

bool TV4L2Device::FrequencyRangeKHz(Int64& Low, Int64& High) {
  Cardinal T = 0;
  if (!CurrentTuner(T)) return false;
  v4l2_tuner Tu{};
  Tu.index = T;
  if (gBackend->Ioctl(FHandle, VIDIOC_G_TUNER, &Tu) != 0) return false;
  const Int64 U = UnitMilliHz(Tu.capability);
  Low = Int64(Tu.rangelow) * U / 1000000;
  High = Int64(Tu.rangehigh) * U / 1000000;
  return true;
}

bool TV4L2Device::SetFrequencyKHz(Int64 Khz) {
  Cardinal T = 0;
  if (!CurrentTuner(T) || Khz < 0) return false;
  v4l2_tuner Tu{};
  Tu.index = T;
  if (gBackend->Ioctl(FHandle, VIDIOC_G_TUNER, &Tu) != 0) return false;
  const Int64 U = UnitMilliHz(Tu.capability);
  // The nearest step of the tuner, within its range.
  const Int64 K = std::min<Int64>(Khz, Int64(1) << 40);
  // K is capped at 2^40 so that K * 1000000 stays within Int64. Adding U / 2 rounds to the nearest
  // step. Example: 62.5 kHz steps, 100 kHz: (100000000 + 31250000) / 62500000 = 2 steps, that is
  // 125 kHz.
  const Int64 Steps = (K * 1000000 + U / 2) / U;
  v4l2_frequency F{};
  F.tuner = T;
  F.type = Tu.type;
  F.frequency = Cardinal(std::clamp<Int64>(Steps, Tu.rangelow, Tu.rangehigh));
  return gBackend->Ioctl(FHandle, VIDIOC_S_FREQUENCY, &F) == 0;
}

Integer TV4L2Device::Signal() {
  Cardinal T = 0;
  if (!CurrentTuner(T)) return -1;
  v4l2_tuner Tu{};
  Tu.index = T;
  if (gBackend->Ioctl(FHandle, VIDIOC_G_TUNER, &Tu) != 0) return -1;
  // Negative or oversized readings are held to 0..65535.
  return std::clamp<Integer>(Tu.signal, 0, 65535);
}

std::vector<TDeviceSetting> TV4L2Device::Controls() {
  std::vector<TDeviceSetting> Out;
  if (!IsOpen()) return Out;
  // With id 0, the NEXT_CTRL flag asks for the first control; each later query ORs the flag onto
  // the id last returned.
  Cardinal Next = V4L2_CTRL_FLAG_NEXT_CTRL;
  for (Integer n = 0; n < kMaxControls; ++n) {
    v4l2_queryctrl Q{};
    Q.id = Next;
    if (gBackend->Ioctl(FHandle, VIDIOC_QUERYCTRL, &Q) != 0) break;
    // Each answer must lie past the one before: a device that answers the
    // same control again, or an earlier one, has no more to give.
    if ((Q.id & ~V4L2_CTRL_FLAG_NEXT_CTRL) <= (Next & ~V4L2_CTRL_FLAG_NEXT_CTRL)) break;
    Next = Q.id | V4L2_CTRL_FLAG_NEXT_CTRL;
    // Each setting listed here must be read with G_CTRL and set with S_CTRL, so controls flagged
    // against either are left out.
    if (Q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY)) continue;
    TDeviceSetting S;
    // The key is the control id in decimal, the number SetControl takes.
    S.Key = std::to_string(Q.id);
    S.Label = Name(Q.name, sizeof Q.name);
    S.Min = Q.minimum;
    S.Max = Q.maximum;
    // A reported step of 0 or less becomes 1.
    S.Step = std::max<Integer>(1, Q.step);
    switch (Q.type) {
      case V4L2_CTRL_TYPE_INTEGER: S.Kind = TDeviceSetting::kInteger; break;
      case V4L2_CTRL_TYPE_BOOLEAN: S.Kind = TDeviceSetting::kBoolean; break;
      case V4L2_CTRL_TYPE_MENU:
      case V4L2_CTRL_TYPE_INTEGER_MENU:
        S.Kind = TDeviceSetting::kChoice;
        // Entries run from max(0, minimum) to maximum, with indices held below 256. Each choice
        // carries its menu index. An integer menu is labelled with the entry's value.
        for (Int64 i = std::max<Int64>(0, Q.minimum); i <= Q.maximum && i < kMaxMenuEntries; ++i) {
          v4l2_querymenu M{};
          M.id = Q.id;
          M.index = Cardinal(i);
          if (gBackend->Ioctl(FHandle, VIDIOC_QUERYMENU, &M) != 0) continue;  // entries may be missing
          S.Choices.emplace_back(Q.type == V4L2_CTRL_TYPE_MENU ? Name(M.name, sizeof M.name) : std::to_string(M.value), i);
        }
        if (S.Choices.empty()) continue;
        break;
      default: continue;  // buttons, 64-bit numbers, strings and compound values
    }
    v4l2_control C{};
    C.id = Q.id;
    // When the device will not read the value, the control's default stands in for it.
    S.Value = gBackend->Ioctl(FHandle, VIDIOC_G_CTRL, &C) == 0 ? C.value : Q.default_value;
    Out.push_back(std::move(S));
  }
  return Out;
}

bool TV4L2Device::SetControl(Cardinal Id, Int64 Value) {
  if (!IsOpen()) return false;
  v4l2_queryctrl Q{};
  Q.id = Id;
  // The id must come back unchanged; an id carrying NEXT_CTRL, for one, makes the driver answer
  // for the control after it.
  if (gBackend->Ioctl(FHandle, VIDIOC_QUERYCTRL, &Q) != 0 || Q.id != Id) return false;
  if (Q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) return false;
  v4l2_control C{};
  C.id = Id;
  // The control's minimum and maximum are 32-bit values, so the clamped value fits the 32-bit
  // field.
  C.value = std::int32_t(std::clamp<Int64>(Value, Q.minimum, Q.maximum));
  return gBackend->Ioctl(FHandle, VIDIOC_S_CTRL, &C) == 0;
}
