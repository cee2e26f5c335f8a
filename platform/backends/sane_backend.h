// What the platform's scanner calls (platform/sane.h) ask of the SANE
// module, lkbackend_sane.so (sane_module.cpp): SANE's own calls on our
// types. The care for a back end's reader threads stays in sane.cpp. Both
// sides are built from this header; the version goes up when it changes.
#pragma once

#include <vector>

#include "platform/sane.h"

constexpr int kLKSaneBackendVersion = 3;
#define LK_SANE_BACKEND_FILE "lkbackend_sane.so"
#define LK_SANE_BACKEND_KIND "sane"

/// One open device; deleting it closes the device.
class ILKSaneHandle {
 public:
  virtual ~ILKSaneHandle() = default;
  virtual std::vector<TSaneOption> Options() = 0;
  virtual bool HasOption(const String& Name) = 0;
  virtual bool GetConstraint(const String& Name, TSaneConstraint& Out) = 0;
  virtual bool GetNumber(const String& Name, double& Value) = 0;
  virtual bool GetString(const String& Name, String& Value) = 0;
  virtual bool SetNumber(const String& Name, double Value) = 0;
  virtual bool SetString(const String& Name, const String& Value) = 0;
  virtual bool SetBool(const String& Name, bool Value) = 0;
  /// Every value of a numeric option holding several, and all set at once.
  virtual bool GetNumbers(const String& Name, std::vector<double>& Values) = 0;
  virtual bool SetNumbers(const String& Name, const std::vector<double>& Values) = 0;
  /// Presses a button option.
  virtual bool Press(const String& Name) = 0;
  /// Whether a set or press since the last call was told by the device
  /// that other options changed (became settable, inactive, or got another
  /// range); clears the mark.
  virtual bool TakeOptionsChanged() = 0;
  /// sane_start; FrameBytes is the frame's length, -1 when not known.
  virtual TSaneRead Start(String& Error, Int64& FrameBytes) = 0;
  virtual bool GetParameters(TSaneParameters& Out) = 0;
  /// sane_read of up to Max bytes; Got is 0 unless data came.
  virtual TSaneRead Read(Byte* Buffer, Integer Max, Integer& Got, String& Error) = 0;
  /// sane_cancel.
  virtual void Cancel() = 0;
};

class ILKSaneBackend {
 public:
  /// The devices SANE finds (empty when it cannot start).
  virtual std::vector<TSaneDeviceInfo> ListDevices() = 0;
  /// Opens Name; null with the reason in Error.
  virtual ILKSaneHandle* Open(const String& Name, String& Error) = 0;

 protected:
  ~ILKSaneBackend() = default;
};
