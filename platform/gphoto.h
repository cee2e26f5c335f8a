// Cameras through libgphoto2: the cameras it detects, and one opened
// camera's folders, files, thumbnails, captures and deletions. A thin
// layer: folder paths and names are the camera's own.
//
// libgphoto2 is loaded (platform/backendload.h) on first use; when it
// cannot be, no cameras are detected and none opens.
//
// Threads: one camera is used from one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "platform/system.h"

/// One detected camera: its model and the port it sits on ("usb:001,004").
struct TGPhotoCameraInfo {
  String Model, Port;
};

/// The cameras libgphoto2 detects (empty when none or when it cannot start).
std::vector<TGPhotoCameraInfo> GPhotoListCameras();

/// One setting of a camera's configuration, as libgphoto2 describes it.
struct TGPhotoSetting {
  enum TKind { Text, Range, Toggle, Choice, Date };
  String Name, Label;
  TKind Kind = Text;
  bool ReadOnly = false;
  double Min = 0, Max = 0, Step = 0;  ///< Range: its bounds and increment
  std::vector<String> Choices;        ///< Choice: radio buttons and menus
  String Value;                       ///< Text and Choice: the current value
  double Number = 0;                  ///< Range; Toggle (0 off, 1 on, 2 unknown); Date (seconds since 1970)
};

/// The settings of a configuration tree (a libgphoto2 CameraWidget*),
/// depth first; windows and sections only group them and buttons hold no
/// value, so they are left out. A choice list is cut at 4096 entries and a
/// tree deeper than 32 levels is not followed further.
std::vector<TGPhotoSetting> GPhotoSettingsOf(void* Widget);

/// Gives setting Index of a configuration tree (counted as GPhotoSettingsOf
/// lists them) the value of New: Value for a text or a choice, Number for a
/// range, a toggle or a date. False, with Error telling why, when there is
/// no such setting, it is read only, or the value is not one it takes (a
/// number outside the range, a choice it does not list, a toggle other
/// than off or on).
bool GPhotoSetSetting(void* Widget, size_t Index, const TGPhotoSetting& New, String& Error);

struct TGPhotoEvent;

class TGPhotoCamera {
 public:
  ~TGPhotoCamera();
  TGPhotoCamera(const TGPhotoCamera&) = delete;
  TGPhotoCamera& operator=(const TGPhotoCamera&) = delete;

  /// Opens the camera Model on Port; null when it cannot (Error tells why).
  static std::unique_ptr<TGPhotoCamera> Open(const String& Model, const String& Port, String& Error);

  /// The sub-folders and the files of Folder ("/" is the top).
  bool ListFolders(const String& Folder, std::vector<String>& Names);
  bool ListFiles(const String& Folder, std::vector<String>& Names);
  /// A file's bytes (or its thumbnail's); a file larger than MaxBytes is
  /// refused.
  bool GetFile(const String& Folder, const String& Name, bool Thumbnail, std::vector<Byte>& Data, Int64 MaxBytes);
  /// Takes a picture; Folder and Name tell where it was stored.
  bool Capture(String& Folder, String& Name);
  bool DeleteFile(const String& Folder, const String& Name);
  /// The camera's configuration as it is now (GPhotoSettingsOf).
  bool Settings(std::vector<TGPhotoSetting>& Out);
  /// Writes setting Index of the camera's configuration (GPhotoSetSetting).
  bool WriteSetting(size_t Index, const TGPhotoSetting& New);
  /// Waits up to TimeoutMs for what the camera reports of itself (Event
  /// None when nothing came); false when the camera cannot report events.
  bool WaitForEvent(int TimeoutMs, TGPhotoEvent& Event);
  /// Why the last call failed.
  String Error() const { return FError; }

 private:
  explicit TGPhotoCamera(class ILKGPhotoCamera* Camera);
  std::unique_ptr<ILKGPhotoCamera> FCamera;
  String FError;
};

/// What a camera reports of itself: a file or a folder that appeared (a
/// picture taken on the camera), a file that changed, a capture that
/// completed, something else, or nothing.
struct TGPhotoEvent {
  enum TKind { None, FileAdded, FolderAdded, FileChanged, CaptureComplete, Other };
  TKind Kind = None;
  String Folder, Name;
};

/// One of libgphoto2's events (its CameraEventType and the data the event
/// carries) as a TGPhotoEvent; the data, which the library allocated for
/// the caller, is freed.
TGPhotoEvent GPhotoEventOf(int Type, void* Data);
