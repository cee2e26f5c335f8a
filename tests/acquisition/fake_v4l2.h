// A scripted video device at the kernel's interface, in place of a capture
// card: inputs (one of them a tuner's), the tuner's range, frequency and
// signal, controls with menus, and a busy flag under which a change of
// input is refused as a streaming device refuses it. It answers the ioctls
// the device layer makes the way the kernel does, holding to what the
// device would hold to (ranges, existing inputs and entries).
#pragma once

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/v4l2dev.h"

// Installs itself as the device layer's backend for as long as it lives, so a test builds one
// before the device layer opens anything; the public fields below are the script, set and read by
// tests directly.
struct TFakeV4L2 : TV4L2Backend {
  struct TInput {
    String Name;
    bool Tuner = false;
    UInt64 Standards = 0;  ///< V4L2_STD_ flags
  };
  struct TControl {
    Cardinal Id = 0, Type = V4L2_CTRL_TYPE_INTEGER;
    String Name;
    int Min = 0, Max = 0, Step = 1, Value = 0;
    Cardinal Flags = 0;
    std::vector<String> Menu;  ///< entries from index 0; "" is an entry the device lacks
  };

  String Path = "/dev/lumerak-fake-video";
  String Card = "Fake TV card";
  bool Capture = true;  ///< whether it captures video at all
  std::vector<TInput> Inputs;
  // Index into Inputs of the current input; the tuner and frequency requests check this input
  // through HasTuner.
  int Input = 0;
  // While set, a change of input fails with EBUSY before the index is even checked.
  bool Busy = false;
  Cardinal TunerCaps = 0;
  Cardinal RangeLow = 0, RangeHigh = 0, Frequency = 0;
  int SignalStrength = 0;
  std::vector<TControl> Controls;
  // How many times Open and Close have been called, so a test can compare the two counts.
  int Opens = 0, Closes = 0;

  TFakeV4L2() { V4L2SetBackend(this); }
  ~TFakeV4L2() override { V4L2SetBackend(nullptr); }

  int Open(const String& P) override {
    // Only the scripted path opens; any other fails with ENOENT. Each open gets the descriptor
    // 700, which Ioctl and Close ignore.
    if (P != Path) return errno = ENOENT, -1;
    ++Opens;
    return 700;
  }
  void Close(int) override { ++Closes; }

  int Ioctl(int, unsigned long Request, void* Arg) override {
    switch (Request) {
      case VIDIOC_QUERYCAP: {
        auto* C = static_cast<v4l2_capability*>(Arg);
        *C = {};
        Copy(C->card, sizeof C->card, Card);
        C->capabilities = V4L2_CAP_DEVICE_CAPS | V4L2_CAP_STREAMING | (Capture ? V4L2_CAP_VIDEO_CAPTURE : 0);
        // With Capture set this is STREAMING | VIDEO_CAPTURE; without it, only STREAMING.
        C->device_caps = C->capabilities & ~V4L2_CAP_DEVICE_CAPS;
        return 0;
      }
      case VIDIOC_ENUMINPUT: {
        auto* I = static_cast<v4l2_input*>(Arg);
        // An index past the last input ends the enumeration with EINVAL, as the kernel does.
        if (I->index >= Inputs.size()) return Fail(EINVAL);
        // The index is saved because the struct is cleared next.
        const Cardinal Index = I->index;
        *I = {};
        I->index = Index;
        Copy(I->name, sizeof I->name, Inputs[Index].Name);
        I->type = Inputs[Index].Tuner ? V4L2_INPUT_TYPE_TUNER : V4L2_INPUT_TYPE_CAMERA;
        I->std = Inputs[Index].Standards;
        return 0;
      }
      case VIDIOC_G_INPUT:
        // A device with no inputs answers that it does not know this request.
        if (Inputs.empty()) return Fail(ENOTTY);
        *static_cast<int*>(Arg) = Input;
        return 0;
      case VIDIOC_S_INPUT: {
        const int I = *static_cast<int*>(Arg);
        if (Busy) return Fail(EBUSY);
        if (I < 0 || size_t(I) >= Inputs.size()) return Fail(EINVAL);
        Input = I;
        return 0;
      }
      case VIDIOC_G_TUNER: {
        auto* T = static_cast<v4l2_tuner*>(Arg);
        // Only tuner 0 exists, and only while the current input is a tuner's, so switching to a
        // camera input makes tuner requests fail with EINVAL.
        if (T->index != 0 || !HasTuner()) return Fail(EINVAL);
        *T = {};
        T->type = V4L2_TUNER_ANALOG_TV;
        T->capability = TunerCaps;
        T->rangelow = RangeLow;
        T->rangehigh = RangeHigh;
        T->signal = SignalStrength;
        return 0;
      }
      case VIDIOC_G_FREQUENCY: {
        auto* F = static_cast<v4l2_frequency*>(Arg);
        if (F->tuner != 0 || !HasTuner()) return Fail(EINVAL);
        F->frequency = Frequency;
        return 0;
      }
      case VIDIOC_S_FREQUENCY: {
        auto* F = static_cast<v4l2_frequency*>(Arg);
        // Frequencies outside RangeLow..RangeHigh, both ends included, are refused and not
        // clamped: with a range of 100..200, 201 fails with EINVAL and Frequency keeps its value.
        if (F->tuner != 0 || !HasTuner() || F->frequency < RangeLow || F->frequency > RangeHigh) return Fail(EINVAL);
        Frequency = F->frequency;
        return 0;
      }
      case VIDIOC_QUERYCTRL: {
        auto* Q = static_cast<v4l2_queryctrl*>(Arg);
        const TControl* Found = nullptr;
        // With the flag set, the id is a lower bound, and the smallest id above it is taken,
        // whatever the order in Controls: with ids 9, 3 and 5 and a bound of 3, the answer is 5. A
        // bound of 0 gives the smallest id, and nothing above the bound gives EINVAL.
        if (Q->id & V4L2_CTRL_FLAG_NEXT_CTRL) {
          const Cardinal After = Q->id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
          for (const TControl& C : Controls)
            if (C.Id > After && (!Found || C.Id < Found->Id)) Found = &C;
        } else {
          Found = Find(Q->id);
        }
        if (!Found) return Fail(EINVAL);
        *Q = {};
        Q->id = Found->Id;
        Q->type = Found->Type;
        Copy(Q->name, sizeof Q->name, Found->Name);
        Q->minimum = Found->Min;
        Q->maximum = Found->Max;
        Q->step = Found->Step;
        // The default given is the minimum, not Value.
        Q->default_value = Found->Min;
        Q->flags = Found->Flags;
        return 0;
      }
      case VIDIOC_QUERYMENU: {
        auto* M = static_cast<v4l2_querymenu*>(Arg);
        const TControl* C = Find(M->id);
        // An index past the menu, or an entry left empty, fails with EINVAL, so a caller walking a
        // menu meets gaps in it and not only its end.
        if (!C || M->index >= C->Menu.size() || C->Menu[M->index].empty()) return Fail(EINVAL);
        Copy(M->name, sizeof M->name, C->Menu[M->index]);
        return 0;
      }
      case VIDIOC_G_CTRL: {
        auto* V = static_cast<v4l2_control*>(Arg);
        const TControl* C = Find(V->id);
        if (!C) return Fail(EINVAL);
        V->value = C->Value;
        return 0;
      }
      case VIDIOC_S_CTRL: {
        auto* V = static_cast<v4l2_control*>(Arg);
        TControl* C = const_cast<TControl*>(Find(V->id));
        // An unknown id gives EINVAL and a value outside Min..Max gives ERANGE; either way the
        // value stays as it was.
        if (!C || V->value < C->Min || V->value > C->Max) return Fail(C ? ERANGE : EINVAL);
        C->Value = V->value;
        return 0;
      }
      default: return Fail(ENOTTY);
    }
  }

  const TControl* Find(Cardinal Id) const {
    for (const TControl& C : Controls)
      if (C.Id == Id) return &C;
    return nullptr;
  }

 private:
  // A negative or out-of-range Input counts as no tuner.
  bool HasTuner() const { return Input >= 0 && size_t(Input) < Inputs.size() && Inputs[size_t(Input)].Tuner; }
  static int Fail(int E) { return errno = E, -1; }
  static void Copy(__u8* Field, size_t N, const String& S) {
    // Zeroing first ends shorter names with a zero; longer names are cut to N bytes.
    std::memset(Field, 0, N);
    std::memcpy(Field, S.data(), std::min(N, S.size()));  // a name that fills the field has no zero
  }
};
