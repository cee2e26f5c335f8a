// Cameras through the libgphoto2 module (platform/backends/gphoto_module.cpp),
// loaded on first use.
#include "platform/gphoto.h"

#include "platform/backendload.h"
#include "platform/backends/gphoto_backend.h"

namespace {

// Asks LKBackendInterface for the camera backend by file, kind and version; when it gives null,
// Error gets the reason behind a fixed prefix and null is returned.
ILKGPhotoBackend* Backend(String& Error) {
  String Why;
  auto* B =
      static_cast<ILKGPhotoBackend*>(LKBackendInterface(LK_GPHOTO_BACKEND_FILE, LK_GPHOTO_BACKEND_KIND, kLKGPhotoBackendVersion, Why));
  if (!B) Error = "the camera library cannot be loaded: " + Why;
  return B;
}

}  // namespace

// The load error is dropped here, so a backend that cannot load yields an empty list, the same as
// a tree with no settings.
std::vector<TGPhotoSetting> GPhotoSettingsOf(void* Widget) {
  String Error;
  ILKGPhotoBackend* B = Backend(Error);
  return B ? B->SettingsOf(Widget) : std::vector<TGPhotoSetting>();
}

// Error carries either the load failure or the backend's own reason for refusing the value.
bool GPhotoSetSetting(void* Widget, size_t Index, const TGPhotoSetting& New, String& Error) {
  ILKGPhotoBackend* B = Backend(Error);
  return B && B->SetSetting(Widget, Index, New, Error);
}

// Without a backend the result is a default event, whose Kind is None.
TGPhotoEvent GPhotoEventOf(int Type, void* Data) {
  String Error;
  ILKGPhotoBackend* B = Backend(Error);
  return B ? B->EventOf(Type, Data) : TGPhotoEvent{};
}

std::vector<TGPhotoCameraInfo> GPhotoListCameras() {
  String Error;
  ILKGPhotoBackend* B = Backend(Error);
  return B ? B->ListCameras() : std::vector<TGPhotoCameraInfo>();
}

// The new TGPhotoCamera owns C through its unique_ptr; Error tells why when either the load or the
// open fails.
std::unique_ptr<TGPhotoCamera> TGPhotoCamera::Open(const String& Model, const String& Port, String& Error) {
  ILKGPhotoBackend* B = Backend(Error);
  ILKGPhotoCamera* C = B ? B->Open(Model, Port, Error) : nullptr;
  if (!C) return nullptr;
  return std::unique_ptr<TGPhotoCamera>(new TGPhotoCamera(C));
}

TGPhotoCamera::TGPhotoCamera(ILKGPhotoCamera* Camera) : FCamera(Camera) {}
TGPhotoCamera::~TGPhotoCamera() = default;

// Each camera call forwards to the backend camera and leaves the reason for a failure in FError,
// which Error() returns until the next call overwrites it.
bool TGPhotoCamera::ListFolders(const String& Folder, std::vector<String>& Names) {
  return FCamera->ListFolders(Folder, Names, FError);
}

bool TGPhotoCamera::ListFiles(const String& Folder, std::vector<String>& Names) {
  return FCamera->ListFiles(Folder, Names, FError);
}

bool TGPhotoCamera::GetFile(const String& Folder, const String& Name, bool Thumbnail, std::vector<Byte>& Data,
                            Int64 MaxBytes) {
  return FCamera->GetFile(Folder, Name, Thumbnail, Data, MaxBytes, FError);
}

bool TGPhotoCamera::Capture(String& Folder, String& Name) { return FCamera->Capture(Folder, Name, FError); }

bool TGPhotoCamera::DeleteFile(const String& Folder, const String& Name) {
  return FCamera->DeleteFile(Folder, Name, FError);
}

// Out is emptied first, so nothing from an earlier call stays in it.
bool TGPhotoCamera::Settings(std::vector<TGPhotoSetting>& Out) {
  Out.clear();
  return FCamera->Settings(Out, FError);
}

bool TGPhotoCamera::WriteSetting(size_t Index, const TGPhotoSetting& New) {
  return FCamera->WriteSetting(Index, New, FError);
}

bool TGPhotoCamera::WaitForEvent(int TimeoutMs, TGPhotoEvent& Event) {
  return FCamera->WaitForEvent(TimeoutMs, Event, FError);
}
