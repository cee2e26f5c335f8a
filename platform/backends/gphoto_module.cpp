// The libgphoto2 module: cameras, their files and settings, for
// platform/gphoto.cpp, which loads it on first use.
#include "platform/backends/gphoto_backend.h"

#include <gphoto2/gphoto2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A list of names from one of libgphoto2's list calls.
std::vector<String> Names(CameraList* L) {
  std::vector<String> Out;
  // A failed count is negative and gives no rounds, so the result is empty; an entry whose name
  // cannot be read, or is null, is skipped, so Out can be shorter than the count.
  const int n = gp_list_count(L);
  for (int i = 0; i < n; ++i) {
    const char* Name = nullptr;
    if (gp_list_get_name(L, i, &Name) >= GP_OK && Name) Out.emplace_back(Name);
  }
  return Out;
}

// kMaxChoices bounds the choices read from one radio or menu widget; kMaxDepth bounds the walk
// down nested sections, and widgets below that depth are left out of the list.
constexpr int kMaxChoices = 4096;
constexpr int kMaxDepth = 32;

// Flattens the widget tree depth first into Out. A setting's index is its place in this walk, and
// SetSetting finds the widget again by walking the same tree by the same rules and taking
// Widgets[Index]; Widgets, when given, gets one pointer per entry of Out.
void CollectSettings(CameraWidget* W, int Depth, std::vector<TGPhotoSetting>& Out,
                     std::vector<CameraWidget*>* Widgets = nullptr) {
  CameraWidgetType Type;
  if (W == nullptr || Depth > kMaxDepth || gp_widget_get_type(W, &Type) < GP_OK) return;
  // Windows and sections add no setting of their own, only their children's; a child that cannot
  // be fetched is skipped without ending the walk.
  if (Type == GP_WIDGET_WINDOW || Type == GP_WIDGET_SECTION) {
    const int n = gp_widget_count_children(W);
    for (int i = 0; i < n; ++i) {
      CameraWidget* C = nullptr;
      if (gp_widget_get_child(W, i, &C) >= GP_OK) CollectSettings(C, Depth + 1, Out, Widgets);
    }
    return;
  }
  // A button holds no value: it gets no entry and so takes no index.
  if (Type == GP_WIDGET_BUTTON) return;
  TGPhotoSetting S;
  const char* Text = nullptr;
  if (gp_widget_get_name(W, &Text) >= GP_OK && Text) S.Name = Text;
  Text = nullptr;
  if (gp_widget_get_label(W, &Text) >= GP_OK && Text) S.Label = Text;
  int ReadOnly = 0;
  // When the flag cannot be read, ReadOnly keeps the setting's default.
  if (gp_widget_get_readonly(W, &ReadOnly) >= GP_OK) S.ReadOnly = ReadOnly != 0;
  switch (Type) {
    case GP_WIDGET_RANGE: {
      S.Kind = TGPhotoSetting::Range;
      float Min = 0, Max = 0, Step = 0, Value = 0;
      // The results of these reads are not checked: a range whose bounds cannot be read keeps Min
      // = Max = Step = 0 and a value of 0.
      gp_widget_get_range(W, &Min, &Max, &Step);
      gp_widget_get_value(W, &Value);
      S.Min = Min, S.Max = Max, S.Step = Step, S.Number = Value;
      break;
    }
    case GP_WIDGET_TOGGLE:
    case GP_WIDGET_DATE: {
      // Both kinds are read as an int and kept in Number.
      S.Kind = Type == GP_WIDGET_TOGGLE ? TGPhotoSetting::Toggle : TGPhotoSetting::Date;
      int Value = 0;
      gp_widget_get_value(W, &Value);
      S.Number = Value;
      break;
    }
    case GP_WIDGET_RADIO:
    case GP_WIDGET_MENU: {
      S.Kind = TGPhotoSetting::Choice;
      // A failed count is negative and gives no rounds; a widget offering more than 4096 choices
      // shows only the first 4096.
      const int n = std::min(gp_widget_count_choices(W), kMaxChoices);
      for (int i = 0; i < n; ++i) {
        const char* C = nullptr;
        if (gp_widget_get_choice(W, i, &C) >= GP_OK && C) S.Choices.emplace_back(C);
      }
      // A choice falls through so that its current value is read as text, as a text widget's is.
      [[fallthrough]];
    }
    default: {
      // Any other widget type is listed as text.
      if (S.Kind != TGPhotoSetting::Choice) S.Kind = TGPhotoSetting::Text;
      const char* Value = nullptr;
      if (gp_widget_get_value(W, &Value) >= GP_OK && Value) S.Value = Value;
      break;
    }
  }
  // S and W are pushed together, so Widgets[i] is always the widget of Out[i].
  Out.push_back(std::move(S));
  if (Widgets) Widgets->push_back(W);
}

// Turns a libgphoto2 result into a bool; on failure Error is What, ": " and the library's text for
// the code, e.g. "the file cannot be read: " followed by that text.
bool Check(int Result, const char* What, String& Error) {
  if (Result >= GP_OK) return true;
  Error = String(What) + ": " + gp_result_as_string(Result);
  return false;
}

// Writes New into the tree Root only; the caller must send Root to the camera afterwards, as
// WriteSetting does. Index counts settings as CollectSettings lists them, so it holds only for a
// tree of the same shape the caller listed.
bool SetSetting(CameraWidget* Root, size_t Index, const TGPhotoSetting& New, String& Error) {
  std::vector<TGPhotoSetting> All;
  std::vector<CameraWidget*> Widgets;
  CollectSettings(Root, 0, All, &Widgets);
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
  // Each refusal returns before the widget is touched, so Root stays as it was.
  if (S.ReadOnly) return Refuse("is read only");
  int Rc = GP_OK;
  switch (S.Kind) {
    case TGPhotoSetting::Range: {
      // The bounds are floats in the widget: compare at that precision.
      const float V = float(New.Number);
      // The negated test refuses NaN as well. Example: Min 0, Max 100 takes 100 but refuses 100.5.
      if (!(V >= float(S.Min) && V <= float(S.Max))) return Refuse("takes no value outside its range");
      Rc = gp_widget_set_value(W, &V);
      break;
    }
    case TGPhotoSetting::Toggle:
    case TGPhotoSetting::Date: {
      // A toggle takes only 0 or 1; a date takes any number in int range.
      if (S.Kind == TGPhotoSetting::Toggle && New.Number != 0 && New.Number != 1)
        return Refuse("is either off or on");
      // The int conversion below is defined only inside these bounds; NaN fails the test too.
      if (!(New.Number >= -2147483648.0 && New.Number <= 2147483647.0)) return Refuse("takes no such date");
      const int V = int(New.Number);
      Rc = gp_widget_set_value(W, &V);
      break;
    }
    case TGPhotoSetting::Choice:
      // A choice must equal one of the listed choices exactly.
      if (std::find(S.Choices.begin(), S.Choices.end(), New.Value) == S.Choices.end())
        return Refuse("does not offer " + New.Value);
      [[fallthrough]];
    // Text, and a choice that passed, are handed over as a C string.
    default: Rc = gp_widget_set_value(W, New.Value.c_str()); break;
  }
  // The library's text for the failure code is put after the setting's name.
  if (Rc < GP_OK) return Refuse(String("cannot be set: ") + gp_result_as_string(Rc));
  return true;
}

// Turns a libgphoto2 event into a TGPhotoEvent. Data is released here on every path, so the caller
// must not use or free it afterwards; for file and folder events it is read as a CameraFilePath
// first.
TGPhotoEvent EventOf(int Type, void* Data) {
  TGPhotoEvent E;
  switch (Type) {
    // A timeout leaves E as TGPhotoEvent's defaults.
    case GP_EVENT_TIMEOUT: break;
    case GP_EVENT_FILE_ADDED:
    case GP_EVENT_FOLDER_ADDED:
    case GP_EVENT_FILE_CHANGED:
      E.Kind = Type == GP_EVENT_FILE_ADDED     ? TGPhotoEvent::FileAdded
               : Type == GP_EVENT_FOLDER_ADDED ? TGPhotoEvent::FolderAdded
                                               : TGPhotoEvent::FileChanged;
      if (const auto* Path = static_cast<const CameraFilePath*>(Data)) {
        // strnlen bounds each read to its array, so a name that fills the array with no terminator
        // is still copied within it.
        E.Folder.assign(Path->folder, strnlen(Path->folder, sizeof Path->folder));
        E.Name.assign(Path->name, strnlen(Path->name, sizeof Path->name));
      }
      break;
    case GP_EVENT_CAPTURE_COMPLETE: E.Kind = TGPhotoEvent::CaptureComplete; break;
    default: E.Kind = TGPhotoEvent::Other; break;
  }
  // Freed whatever the type, including the timeout case.
  std::free(Data);
  return E;
}

class TGPhotoCameraImpl final : public ILKGPhotoCamera {
 public:
  // Takes the opened camera and its context; both are released once, in the destructor.
  TGPhotoCameraImpl(Camera* Camera, GPContext* Context) : FCamera(Camera), FContext(Context) {}
  ~TGPhotoCameraImpl() override {
    // The camera is closed with its context before the references are dropped.
    gp_camera_exit(FCamera, FContext);
    gp_camera_unref(FCamera);
    gp_context_unref(FContext);
  }

  bool ListFolders(const String& Folder, std::vector<String>& Out, String& Error) override {
    return List(gp_camera_folder_list_folders, Folder, Out, "the folders cannot be listed", Error);
  }

  bool ListFiles(const String& Folder, std::vector<String>& Out, String& Error) override {
    return List(gp_camera_folder_list_files, Folder, Out, "the files cannot be listed", Error);
  }

  // Reads a file or its preview into a CameraFile, checks its size against MaxBytes and copies it
  // out; Data changes only when true is returned.
  bool GetFile(const String& Folder, const String& Name, bool Thumbnail, std::vector<Byte>& Data, Int64 MaxBytes,
               String& Error) override {
    CameraFile* F = nullptr;
    if (!Check(gp_file_new(&F), "no memory for a file", Error)) return false;
    bool Ok = Check(gp_camera_file_get(FCamera, Folder.c_str(), Name.c_str(),
                                       Thumbnail ? GP_FILE_TYPE_PREVIEW : GP_FILE_TYPE_NORMAL, F, FContext),
                    "the file cannot be read", Error);
    const char* Bytes = nullptr;
    unsigned long Size = 0;
    if (Ok) Ok = Check(gp_file_get_data_and_size(F, &Bytes, &Size), "the file has no data", Error);
    // A size over MaxBytes is refused, as is a non-zero size with no data. Example: MaxBytes 10
    // 000 000 and a 12 000 000-byte file give false with Data untouched.
    if (Ok && (Int64(Size) > MaxBytes || (Size > 0 && !Bytes))) {
      Error = "the file is larger than a picture may be";
      Ok = false;
    }
    if (Ok) Data.assign(reinterpret_cast<const Byte*>(Bytes), reinterpret_cast<const Byte*>(Bytes) + Size);
    // F is released on every path once it has been made.
    gp_file_unref(F);
    return Ok;
  }

  bool Capture(String& Folder, String& Name, String& Error) override {
    // Zeroed, so that fields the camera leaves unset read as empty names.
    CameraFilePath Path{};
    if (!Check(gp_camera_capture(FCamera, GP_CAPTURE_IMAGE, &Path, FContext), "the camera took no picture", Error))
      return false;
    Folder.assign(Path.folder, strnlen(Path.folder, sizeof Path.folder));
    Name.assign(Path.name, strnlen(Path.name, sizeof Path.name));
    return true;
  }

  bool DeleteFile(const String& Folder, const String& Name, String& Error) override {
    return Check(gp_camera_file_delete(FCamera, Folder.c_str(), Name.c_str(), FContext),
                 "the file cannot be deleted", Error);
  }

  // Reads a fresh settings tree on each call, flattens it and frees it; the indexes in Out are the
  // ones WriteSetting takes.
  bool Settings(std::vector<TGPhotoSetting>& Out, String& Error) override {
    Out.clear();
    CameraWidget* Root = nullptr;
    if (!Check(gp_camera_get_config(FCamera, &Root, FContext), "reading the camera's settings", Error)) return false;
    CollectSettings(Root, 0, Out);
    gp_widget_free(Root);
    return true;
  }

  // Reads the tree again, so Index is matched against the camera's current settings; the tree is
  // sent back only when SetSetting accepted the value, and it is freed on every path.
  bool WriteSetting(size_t Index, const TGPhotoSetting& New, String& Error) override {
    CameraWidget* Root = nullptr;
    if (!Check(gp_camera_get_config(FCamera, &Root, FContext), "reading the camera's settings", Error)) return false;
    bool Ok = SetSetting(Root, Index, New, Error);
    if (Ok) Ok = Check(gp_camera_set_config(FCamera, Root, FContext), "writing the camera's settings", Error);
    gp_widget_free(Root);
    return Ok;
  }

  // Type starts as a timeout so that a call returning no type reads as one.
  bool WaitForEvent(int TimeoutMs, TGPhotoEvent& Event, String& Error) override {
    CameraEventType Type = GP_EVENT_TIMEOUT;
    void* Data = nullptr;
    const int Rc = gp_camera_wait_for_event(FCamera, TimeoutMs, &Type, &Data, FContext);
    // On failure Data is freed here; on success EventOf takes it over and frees it.
    if (!Check(Rc, "the camera reports no events", Error)) {
      std::free(Data);
      return false;
    }
    Event = EventOf(Type, Data);
    return true;
  }

 private:
  using TListCall = int (*)(Camera*, const char*, CameraList*, GPContext*);
  // The names one of libgphoto2's folder listings gives.
  bool List(TListCall Call, const String& Folder, std::vector<String>& Out, const char* What, String& Error) {
    // The list is freed on every path once made; Out changes only when the listing succeeded.
    CameraList* L = nullptr;
    if (!Check(gp_list_new(&L), "no memory for a list", Error)) return false;
    const bool Ok = Check(Call(FCamera, Folder.c_str(), L, FContext), What, Error);
    if (Ok) Out = Names(L);
    gp_list_free(L);
    return Ok;
  }

  Camera* FCamera;
  GPContext* FContext;
};

// Keeps no state; the one static instance in LKBackendEntry serves every caller.
class TGPhotoBackend final : public ILKGPhotoBackend {
 public:
  // Widget is a CameraWidget tree the caller holds; it is neither sent to a camera nor freed here.
  std::vector<TGPhotoSetting> SettingsOf(void* Widget) override {
    std::vector<TGPhotoSetting> Out;
    CollectSettings(static_cast<CameraWidget*>(Widget), 0, Out);
    return Out;
  }

  bool SetSetting(void* Widget, size_t Index, const TGPhotoSetting& New, String& Error) override {
    return ::SetSetting(static_cast<CameraWidget*>(Widget), Index, New, Error);
  }

  TGPhotoEvent EventOf(int Type, void* Data) override { return ::EventOf(Type, Data); }

  // Makes its own context for the call. Any failure gives an empty or shorter list rather than an
  // error, and a camera is listed only when both its model and its port could be read.
  std::vector<TGPhotoCameraInfo> ListCameras() override {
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

  // Opens a camera in steps: a context, a camera object, the driver for Model, the port at Port,
  // then init. Fail releases whatever was made up to that point; on success the driver and port
  // lists are freed and the camera and context pass to TGPhotoCameraImpl.
  ILKGPhotoCamera* Open(const String& Model, const String& Port, String& Error) override {
    GPContext* C = gp_context_new();
    Camera* Camera = nullptr;
    CameraAbilitiesList* Abilities = nullptr;
    GPPortInfoList* Ports = nullptr;
    auto Fail = [&](const String& Why) -> ILKGPhotoCamera* {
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
    // The driver and port are set on the camera before gp_camera_init, which uses them.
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
    return new TGPhotoCameraImpl(Camera, C);
  }
};

}  // namespace

// The loader reads this before calling LKBackendEntry, so a module of another kind is refused
// first.
extern "C" __attribute__((visibility("default"))) const char* LKBackendKind() { return LK_GPHOTO_BACKEND_KIND; }

// The backend is a function-local static, made on the first call; a caller built with another
// interface version gets null.
extern "C" __attribute__((visibility("default"))) void* LKBackendEntry(int Version) {
  static TGPhotoBackend Backend;
  return Version == kLKGPhotoBackendVersion ? static_cast<ILKGPhotoBackend*>(&Backend) : nullptr;
}
