// A video device's own switches beside the stream the media framework
// reads from it: its inputs (the connectors a capture card chooses
// between), the tuner of a television input and its controls (brightness,
// contrast, ... with their ranges and menus), read and set through the
// device's ioctls on a handle of its own. A device may be opened more than
// once; what it refuses while another handle streams (a change of input)
// is answered as refused.
//
// A path that is no video capture device (or none at all) opens nothing,
// and every question then answers as a device without that part does:
// no inputs, no tuner, no controls.
//
// Tests put a scripted device in place of the kernel's (V4L2SetBackend).
//
// Threads: one thread at a time per object; the back end is set before
// devices are opened.
#pragma once

#include <vector>

#include "platform/devicesetting.h"
#include "platform/system.h"

/// How the devices are reached: the kernel's calls, or a test's script.
class TV4L2Backend {
 public:
  virtual ~TV4L2Backend() = default;
  /// A handle of the device at Path; -1 when it cannot be opened.
  virtual int Open(const String& Path) = 0;
  /// One ioctl; -1 with errno set when the device refuses it.
  virtual int Ioctl(int Handle, unsigned long Request, void* Arg) = 0;
  virtual void Close(int Handle) = 0;
};

/// Replaces the back end (null: the kernel's again).
void V4L2SetBackend(TV4L2Backend* Backend);

class TV4L2Device {
 public:
  /// Opens the device at Path (nothing opens for a path that is no video
  /// capture device).
  explicit TV4L2Device(const String& Path);
  ~TV4L2Device();
  TV4L2Device(const TV4L2Device&) = delete;
  TV4L2Device& operator=(const TV4L2Device&) = delete;
  bool IsOpen() const { return FHandle >= 0; }
  /// The device's name for itself ("" when nothing is open).
  String Card() const { return FCard; }

  /// The names of the device's inputs, in its order.
  std::vector<String> Inputs();
  /// The input in use; -1 when the device does not tell.
  Integer Input();
  /// Switches to input Index; false when there is none such or the device
  /// refuses (while it streams, for one).
  bool SetInput(Integer Index);

  /// The analog video standards the input in use takes (the device's
  /// V4L2_STD_ flags); 0 when it names none (a camera).
  UInt64 Standards();

  /// Whether the input in use is a tuner's.
  bool HasTuner();
  /// The tuner's frequency in kHz; -1 without a tuner.
  Int64 FrequencyKHz();
  /// Tunes to Khz (held to the tuner's range); false without a tuner or
  /// when the device refuses.
  bool SetFrequencyKHz(Int64 Khz);
  /// The tuner's range in kHz; false without a tuner.
  bool FrequencyRangeKHz(Int64& Low, Int64& High);
  /// The strength of the signal the tuner receives (0 none, 65535 the
  /// strongest); -1 without a tuner.
  Integer Signal();

  /// The controls that can be set: numbers with their range and step,
  /// switches and menus, with their present values. Key is the control's
  /// number.
  std::vector<TDeviceSetting> Controls();
  /// Sets control Id (held to its range); false when the device refuses.
  bool SetControl(Cardinal Id, Int64 Value);

 private:
  bool CurrentTuner(Cardinal& Tuner);
  int FHandle = -1;
  String FCard;
};
