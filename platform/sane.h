// Scanners through SANE: the device list, one open device with the few
// options a scan needs (mode, depth, resolution, scan area, source and the
// unknown-length mode), and the frame reads. A thin layer: names and values
// are SANE's own, nothing is converted.
//
// Threads: one device is used from one thread at a time. SANE is loaded
// (platform/backendload.h) and started on first use and stays started (its
// back ends keep process state); when it cannot be loaded, no devices are
// listed and none opens.
//
// Ending a frame: back ends commonly hand a frame over from a reader
// thread of their own, which they end with an asynchronous thread cancel
// as soon as the frame's last byte has been read, or in sane_cancel. A
// thread cancelled that way inside malloc or free leaves the allocator's
// lock taken for good, and the next allocation anywhere in the program
// waits forever. A reader that has written its last bytes is freeing its
// buffers. So while the threads that came with the frame live, Read never
// asks for the frame's last byte; it asks for it once they have ended or
// sleep in an input/output call (where a cancel takes no lock with it).
// Cancel in the middle of a frame reads the rest away for at most half a
// second, which ends a short frame the same way; a longer one is then
// cancelled while its reader waits on the device.
#pragma once

#include <memory>
#include <vector>

#include "platform/system.h"

/// One device SANE lists.
struct TSaneDeviceInfo {
  String Name, Vendor, Model, Type;
};

/// What the device will deliver for the frame started last. Lines is -1
/// while the length is not known.
struct TSaneParameters {
  Integer Format = 0;  ///< 0 grey, 1 RGB, 2-4 single red, green, blue frames
  bool LastFrame = true;
  Integer BytesPerLine = 0;
  Integer PixelsPerLine = 0;
  Integer Lines = 0;
  Integer Depth = 0;
};

/// A range or list of allowed numbers of an option (SANE fixed-point
/// options are given as doubles).
struct TSaneConstraint {
  bool IsRange = false;
  double Min = 0, Max = 0, Quant = 0;
  std::vector<double> Values;
  std::vector<String> Strings;
};

/// What kind of value an option holds (SANE's own types).
enum class TSaneType { Bool, Int, Fixed, String, Button, Group };
/// The unit of an option's value (SANE's own units).
enum class TSaneUnit { None, Pixel, Bit, Mm, Dpi, Percent, Microsecond };

/// One option of a device as the device describes it: its name, title and
/// help text, its group (the title of the group option before it), type,
/// unit, number of values, whether it can be set and is in force now, and
/// its range or lists.
struct TSaneOption {
  String Name, Title, Description, Group;
  TSaneType Type = TSaneType::Int;
  TSaneUnit Unit = TSaneUnit::None;
  Integer Count = 1;  ///< values it holds (numbers: size / word size)
  bool Active = false, Settable = false, Advanced = false, Automatic = false;
  bool HasConstraint = false;
  TSaneConstraint Constraint;
};

/// Result of a read: the bytes delivered, the end of the frame, or a fault
/// (its text in Error).
enum class TSaneRead { Data, EndOfFrame, NoDocuments, Jammed, Cancelled, Failed };

class TSaneDevice {
 public:
  ~TSaneDevice();
  TSaneDevice(const TSaneDevice&) = delete;
  TSaneDevice& operator=(const TSaneDevice&) = delete;

  /// Opens Name; null when it cannot be opened (Error tells why).
  static std::unique_ptr<TSaneDevice> Open(const String& Name, String& Error);
  /// A device over a handle of the caller's own (a stand-in device).
  static std::unique_ptr<TSaneDevice> Over(std::unique_ptr<class ILKSaneHandle> Handle);

  /// Every option of the device in the device's order (group options
  /// included, each naming the options after it).
  std::vector<TSaneOption> Options() const;
  /// Whether the device has an option of that name that can be set now.
  bool HasOption(const String& Name) const;
  /// The option's allowed values (false when it has no constraint).
  bool GetConstraint(const String& Name, TSaneConstraint& Out) const;
  /// Current value of a numeric option (fixed-point ones as doubles).
  bool GetNumber(const String& Name, double& Value) const;
  bool GetString(const String& Name, String& Value) const;
  /// Sets an option; false when the device refuses it, or when a number
  /// lies past what the option's word holds (32-bit whole numbers, fixed
  /// point below 32768), which would reach the device as another number.
  bool SetNumber(const String& Name, double Value);
  bool SetString(const String& Name, const String& Value);
  bool SetBool(const String& Name, bool Value);
  /// Every value of a numeric option that holds several (a gamma table),
  /// and all of them set at once; Values must have the option's count.
  bool GetNumbers(const String& Name, std::vector<double>& Values) const;
  bool SetNumbers(const String& Name, const std::vector<double>& Values);
  /// Presses a button option; false when the device refuses.
  bool Press(const String& Name);
  /// Whether a set or press since the last call changed the device's other
  /// options (one became settable or inactive, or got another range): the
  /// list of Options is then to be read again. Clears the mark.
  bool TakeOptionsChanged();

  /// Starts a frame; Status tells an empty feeder from other faults.
  TSaneRead Start(String& Error);
  bool GetParameters(TSaneParameters& Out) const;
  /// Reads up to Max bytes into Buffer; Got is what arrived.
  TSaneRead Read(Byte* Buffer, Integer Max, Integer& Got, String& Error);
  /// Ends the current scan (also one that is running).
  void Cancel();

 private:
  explicit TSaneDevice(class ILKSaneHandle* Handle);
  std::unique_ptr<ILKSaneHandle> FHandle;
  std::vector<long> FFrameThreads;  ///< threads that appeared during the frame's Start
  bool FInFrame = false;            ///< a frame is started and not yet read to its end
  Int64 FFrameLeft = -1;            ///< bytes still to come; -1 when the length is not known
};

/// The devices SANE finds (empty when SANE cannot start).
std::vector<TSaneDeviceInfo> SaneListDevices();

/// The kernel thread ids of this process's threads.
std::vector<long> SaneProcessThreads();
/// Waits up to TimeoutMs until each of Threads has ended or sleeps in an
/// input/output call; true when all of them got there in time.
bool SaneWaitThreadsAtRest(const std::vector<long>& Threads, Integer TimeoutMs);
