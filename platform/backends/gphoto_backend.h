// What the platform's camera calls (platform/gphoto.h) ask of the
// libgphoto2 module, lkbackend_gphoto.so (gphoto_module.cpp). Both sides
// are built from this header; the version goes up when it changes.
#pragma once

#include <vector>

#include "platform/gphoto.h"

constexpr int kLKGPhotoBackendVersion = 2;
#define LK_GPHOTO_BACKEND_FILE "lkbackend_gphoto.so"
#define LK_GPHOTO_BACKEND_KIND "gphoto"

/// One opened camera: the calls of TGPhotoCamera, the reason of a failure
/// put in Error. Deleting it lets the camera go.
class ILKGPhotoCamera {
 public:
  virtual ~ILKGPhotoCamera() = default;
  virtual bool ListFolders(const String& Folder, std::vector<String>& Names, String& Error) = 0;
  virtual bool ListFiles(const String& Folder, std::vector<String>& Names, String& Error) = 0;
  virtual bool GetFile(const String& Folder, const String& Name, bool Thumbnail, std::vector<Byte>& Data,
                       Int64 MaxBytes, String& Error) = 0;
  virtual bool Capture(String& Folder, String& Name, String& Error) = 0;
  virtual bool DeleteFile(const String& Folder, const String& Name, String& Error) = 0;
  virtual bool Settings(std::vector<TGPhotoSetting>& Out, String& Error) = 0;
  virtual bool WriteSetting(size_t Index, const TGPhotoSetting& New, String& Error) = 0;
  virtual bool WaitForEvent(int TimeoutMs, TGPhotoEvent& Event, String& Error) = 0;
};

class ILKGPhotoBackend {
 public:
  virtual std::vector<TGPhotoCameraInfo> ListCameras() = 0;
  /// Opens Model on Port; null with the reason in Error.
  virtual ILKGPhotoCamera* Open(const String& Model, const String& Port, String& Error) = 0;
  virtual std::vector<TGPhotoSetting> SettingsOf(void* Widget) = 0;
  virtual bool SetSetting(void* Widget, size_t Index, const TGPhotoSetting& New, String& Error) = 0;
  virtual TGPhotoEvent EventOf(int Type, void* Data) = 0;

 protected:
  ~ILKGPhotoBackend() = default;
};
