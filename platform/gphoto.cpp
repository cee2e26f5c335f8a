#include "platform/gphoto.h"

#include <gphoto2/gphoto2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

Camera* Cam(void* P) { return static_cast<Camera*>(P); }
GPContext* Ctx(void* P) { return static_cast<GPContext*>(P); }

// A list of names from one of libgphoto2's list calls.
std::vector<String> Names(CameraList* L) {
  std::vector<String> Out;
  const int n = gp_list_count(L);
  for (int i = 0; i < n; ++i) {
    const char* Name = nullptr;
    if (gp_list_get_name(L, i, &Name) >= GP_OK && Name) Out.emplace_back(Name);
  }
  return Out;
}

constexpr int kMaxChoices = 4096;
constexpr int kMaxDepth = 32;

void CollectSettings(CameraWidget* W, int Depth, std::vector<TGPhotoSetting>& Out,
                     std::vector<CameraWidget*>* Widgets = nullptr) {
  CameraWidgetType Type;
  if (W == nullptr || Depth > kMaxDepth || gp_widget_get_type(W, &Type) < GP_OK) return;
  if (Type == GP_WIDGET_WINDOW || Type == GP_WIDGET_SECTION) {
    const int n = gp_widget_count_children(W);
    for (int i = 0; i < n; ++i) {
      CameraWidget* C = nullptr;
      if (gp_widget_get_child(W, i, &C) >= GP_OK) CollectSettings(C, Depth + 1, Out, Widgets);
    }
    return;
  }
  if (Type == GP_WIDGET_BUTTON) return;
  TGPhotoSetting S;
  const char* Text = nullptr;
  if (gp_widget_get_name(W, &Text) >= GP_OK && Text) S.Name = Text;
  Text = nullptr;
  if (gp_widget_get_label(W, &Text) >= GP_OK && Text) S.Label = Text;
  int ReadOnly = 0;
  if (gp_widget_get_readonly(W, &ReadOnly) >= GP_OK) S.ReadOnly = ReadOnly != 0;
  switch (Type) {
    case GP_WIDGET_RANGE: {
      S.Kind = TGPhotoSetting::Range;
      float Min = 0, Max = 0, Step = 0, Value = 0;
      gp_widget_get_range(W, &Min, &Max, &Step);
      gp_widget_get_value(W, &Value);
      S.Min = Min, S.Max = Max, S.Step = Step, S.Number = Value;
      break;
    }
    case GP_WIDGET_TOGGLE:
    case GP_WIDGET_DATE: {
      S.Kind = Type == GP_WIDGET_TOGGLE ? TGPhotoSetting::Toggle : TGPhotoSetting::Date;
      int Value = 0;
      gp_widget_get_value(W, &Value);
      S.Number = Value;
      break;
    }
    case GP_WIDGET_RADIO:
    case GP_WIDGET_MENU: {
      S.Kind = TGPhotoSetting::Choice;
      const int n = std::min(gp_widget_count_choices(W), kMaxChoices);
      for (int i = 0; i < n; ++i) {
        const char* C = nullptr;
        if (gp_widget_get_choice(W, i, &C) >= GP_OK && C) S.Choices.emplace_back(C);
      }
      [[fallthrough]];
    }
    default: {
      if (S.Kind != TGPhotoSetting::Choice) S.Kind = TGPhotoSetting::Text;
      const char* Value = nullptr;
      if (gp_widget_get_value(W, &Value) >= GP_OK && Value) S.Value = Value;
      break;
    }
  }
  Out.push_back(std::move(S));
  if (Widgets) Widgets->push_back(W);
}

}  // namespace

std::vector<TGPhotoSetting> GPhotoSettingsOf(void* Widget) {
  std::vector<TGPhotoSetting> Out;
  CollectSettings(static_cast<CameraWidget*>(Widget), 0, Out);
  return Out;
}

std::vector<TGPhotoCameraInfo> GPhotoListCameras() {
  std::vector<TGPhotoCameraInfo> Out;
  GPContext* C = gp_context_new();
  CameraList* L = nullptr;
  if (C && gp_list_new(&L) >= GP_OK) {
    if (gp_camera_autodetect(L, C) >= GP_OK) {
      const int n = gp_list_count(L);
      for (int i = 0; i < n; ++i) {
        const char *Model = nullptr, *Port = nullptr;
        if (gp_list_get_name(L, i, &Model) >= GP_OK && gp_list_get_value(L, i, &Port) >= GP_OK && Model && Port)
          Out.push_back({Model, Port});
      }
    }
    gp_list_free(L);
  }
  if (C) gp_context_unref(C);
  return Out;
}

std::unique_ptr<TGPhotoCamera> TGPhotoCamera::Open(const String& Model, const String& Port, String& Error) {
  GPContext* C = gp_context_new();
  Camera* Camera = nullptr;
  CameraAbilitiesList* Abilities = nullptr;
  GPPortInfoList* Ports = nullptr;
  auto Fail = [&](const String& Why) -> std::unique_ptr<TGPhotoCamera> {
    Error = Why;
    if (Camera) gp_camera_unref(Camera);
    if (Abilities) gp_abilities_list_free(Abilities);
    if (Ports) gp_port_info_list_free(Ports);
    if (C) gp_context_unref(C);
    return nullptr;
  };
  if (!C || gp_camera_new(&Camera) < GP_OK) return Fail("the camera library cannot start");
  if (gp_abilities_list_new(&Abilities) < GP_OK || gp_abilities_list_load(Abilities, C) < GP_OK)
    return Fail("the camera drivers cannot be loaded");
  const int Model_ = gp_abilities_list_lookup_model(Abilities, Model.c_str());
  CameraAbilities A;
  if (Model_ < GP_OK || gp_abilities_list_get_abilities(Abilities, Model_, &A) < GP_OK)
    return Fail("no driver knows the camera " + Model);
  gp_camera_set_abilities(Camera, A);
  if (gp_port_info_list_new(&Ports) < GP_OK || gp_port_info_list_load(Ports) < GP_OK)
    return Fail("the camera ports cannot be listed");
  const int P = gp_port_info_list_lookup_path(Ports, Port.c_str());
  GPPortInfo Info;
  if (P < GP_OK || gp_port_info_list_get_info(Ports, P, &Info) < GP_OK) return Fail("no such camera port: " + Port);
  gp_camera_set_port_info(Camera, Info);
  const int Rc = gp_camera_init(Camera, C);
  if (Rc < GP_OK) return Fail(String("the camera does not answer: ") + gp_result_as_string(Rc));
  gp_abilities_list_free(Abilities);
  gp_port_info_list_free(Ports);
  return std::unique_ptr<TGPhotoCamera>(new TGPhotoCamera(Camera, C));
}

TGPhotoCamera::~TGPhotoCamera() {
  gp_camera_exit(Cam(FCamera), Ctx(FContext));
  gp_camera_unref(Cam(FCamera));
  gp_context_unref(Ctx(FContext));
}

bool TGPhotoCamera::Check(int Result, const char* What) {
  if (Result >= GP_OK) return true;
  FError = String(What) + ": " + gp_result_as_string(Result);
  return false;
}

bool TGPhotoCamera::ListFolders(const String& Folder, std::vector<String>& Out) {
  CameraList* L = nullptr;
  if (!Check(gp_list_new(&L), "no memory for a list")) return false;
  const bool Ok = Check(gp_camera_folder_list_folders(Cam(FCamera), Folder.c_str(), L, Ctx(FContext)),
                        "the folders cannot be listed");
  if (Ok) Out = Names(L);
  gp_list_free(L);
  return Ok;
}

bool TGPhotoCamera::ListFiles(const String& Folder, std::vector<String>& Out) {
  CameraList* L = nullptr;
  if (!Check(gp_list_new(&L), "no memory for a list")) return false;
  const bool Ok = Check(gp_camera_folder_list_files(Cam(FCamera), Folder.c_str(), L, Ctx(FContext)),
                        "the files cannot be listed");
  if (Ok) Out = Names(L);
  gp_list_free(L);
  return Ok;
}

bool TGPhotoCamera::GetFile(const String& Folder, const String& Name, bool Thumbnail, std::vector<Byte>& Data,
                            Int64 MaxBytes) {
  CameraFile* F = nullptr;
  if (!Check(gp_file_new(&F), "no memory for a file")) return false;
  bool Ok = Check(gp_camera_file_get(Cam(FCamera), Folder.c_str(), Name.c_str(),
                                     Thumbnail ? GP_FILE_TYPE_PREVIEW : GP_FILE_TYPE_NORMAL, F, Ctx(FContext)),
                  "the file cannot be read");
  const char* Bytes = nullptr;
  unsigned long Size = 0;
  if (Ok) Ok = Check(gp_file_get_data_and_size(F, &Bytes, &Size), "the file has no data");
  if (Ok && (Int64(Size) > MaxBytes || (Size > 0 && !Bytes))) {
    FError = "the file is larger than a picture may be";
    Ok = false;
  }
  if (Ok) Data.assign(reinterpret_cast<const Byte*>(Bytes), reinterpret_cast<const Byte*>(Bytes) + Size);
  gp_file_unref(F);
  return Ok;
}

bool TGPhotoCamera::Capture(String& Folder, String& Name) {
  CameraFilePath Path{};
  if (!Check(gp_camera_capture(Cam(FCamera), GP_CAPTURE_IMAGE, &Path, Ctx(FContext)), "the camera took no picture"))
    return false;
  Folder.assign(Path.folder, strnlen(Path.folder, sizeof Path.folder));
  Name.assign(Path.name, strnlen(Path.name, sizeof Path.name));
  return true;
}

bool TGPhotoCamera::DeleteFile(const String& Folder, const String& Name) {
  return Check(gp_camera_file_delete(Cam(FCamera), Folder.c_str(), Name.c_str(), Ctx(FContext)),
               "the file cannot be deleted");
}

bool TGPhotoCamera::Settings(std::vector<TGPhotoSetting>& Out) {
  Out.clear();
  CameraWidget* Root = nullptr;
  if (!Check(gp_camera_get_config(Cam(FCamera), &Root, Ctx(FContext)), "reading the camera's settings")) return false;
  Out = GPhotoSettingsOf(Root);
  gp_widget_free(Root);
  return true;
}

bool GPhotoSetSetting(void* Widget, size_t Index, const TGPhotoSetting& New, String& Error) {
  std::vector<TGPhotoSetting> All;
  std::vector<CameraWidget*> Widgets;
  CollectSettings(static_cast<CameraWidget*>(Widget), 0, All, &Widgets);
  if (Index >= All.size()) {
    Error = "the camera has no such setting";
    return false;
  }
  const TGPhotoSetting& S = All[Index];
  CameraWidget* W = Widgets[Index];
  auto Refuse = [&](const String& Why) {
    Error = "the camera setting " + S.Name + " " + Why;
    return false;
  };
  if (S.ReadOnly) return Refuse("is read only");
  int Rc = GP_OK;
  switch (S.Kind) {
    case TGPhotoSetting::Range: {
      // The bounds are floats in the widget: compare at that precision.
      const float V = float(New.Number);
      if (!(V >= float(S.Min) && V <= float(S.Max))) return Refuse("takes no value outside its range");
      Rc = gp_widget_set_value(W, &V);
      break;
    }
    case TGPhotoSetting::Toggle:
    case TGPhotoSetting::Date: {
      if (S.Kind == TGPhotoSetting::Toggle && New.Number != 0 && New.Number != 1)
        return Refuse("is either off or on");
      if (!(New.Number >= -2147483648.0 && New.Number <= 2147483647.0)) return Refuse("takes no such date");
      const int V = int(New.Number);
      Rc = gp_widget_set_value(W, &V);
      break;
    }
    case TGPhotoSetting::Choice:
      if (std::find(S.Choices.begin(), S.Choices.end(), New.Value) == S.Choices.end())
        return Refuse("does not offer " + New.Value);
      [[fallthrough]];
    default: Rc = gp_widget_set_value(W, New.Value.c_str()); break;
  }
  if (Rc < GP_OK) return Refuse(String("cannot be set: ") + gp_result_as_string(Rc));
  return true;
}

bool TGPhotoCamera::WriteSetting(size_t Index, const TGPhotoSetting& New) {
  CameraWidget* Root = nullptr;
  if (!Check(gp_camera_get_config(Cam(FCamera), &Root, Ctx(FContext)), "reading the camera's settings")) return false;
  bool Ok = GPhotoSetSetting(Root, Index, New, FError);
  if (Ok) Ok = Check(gp_camera_set_config(Cam(FCamera), Root, Ctx(FContext)), "writing the camera's settings");
  gp_widget_free(Root);
  return Ok;
}

TGPhotoEvent GPhotoEventOf(int Type, void* Data) {
  TGPhotoEvent E;
  switch (Type) {
    case GP_EVENT_TIMEOUT: break;
    case GP_EVENT_FILE_ADDED:
    case GP_EVENT_FOLDER_ADDED:
    case GP_EVENT_FILE_CHANGED:
      E.Kind = Type == GP_EVENT_FILE_ADDED     ? TGPhotoEvent::FileAdded
               : Type == GP_EVENT_FOLDER_ADDED ? TGPhotoEvent::FolderAdded
                                               : TGPhotoEvent::FileChanged;
      if (const auto* Path = static_cast<const CameraFilePath*>(Data)) {
        E.Folder.assign(Path->folder, strnlen(Path->folder, sizeof Path->folder));
        E.Name.assign(Path->name, strnlen(Path->name, sizeof Path->name));
      }
      break;
    case GP_EVENT_CAPTURE_COMPLETE: E.Kind = TGPhotoEvent::CaptureComplete; break;
    default: E.Kind = TGPhotoEvent::Other; break;
  }
  std::free(Data);
  return E;
}

bool TGPhotoCamera::WaitForEvent(int TimeoutMs, TGPhotoEvent& Event) {
  CameraEventType Type = GP_EVENT_TIMEOUT;
  void* Data = nullptr;
  const int Rc = gp_camera_wait_for_event(Cam(FCamera), TimeoutMs, &Type, &Data, Ctx(FContext));
  if (!Check(Rc, "the camera reports no events")) {
    std::free(Data);
    return false;
  }
  Event = GPhotoEventOf(Type, Data);
  return true;
}
