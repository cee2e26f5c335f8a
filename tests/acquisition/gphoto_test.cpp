// The real camera library with no camera attached: the list is empty and
// opening a camera that is not there fails with a reason; the system
// manager lists SANE's test scanners and no camera. A camera's
// configuration, as the library's widgets describe it, becomes device
// properties with their ranges, lists and flags, and writing them sets the
// widgets. The library's events become device events, and its own camera
// over a folder is driven from end to end.
#include <gtest/gtest.h>

#include <gphoto2/gphoto2-widget.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "acquisition/lkwia.h"
#include "acquisition/lkwiasystem.h"
#include "core/lkbitmap.h"
#include "platform/gphoto.h"
#include "tests/acquisition/pump_kit.h"
#include "tests/acquisition/wia_kit.h"
#include "common/scratch_kit.h"

TEST(GPhoto, WithoutACameraTheListIsEmptyAndOpeningFails) {
  LK_DRIVERS_KEEP_MEMORY;
  EXPECT_TRUE(GPhotoListCameras().empty());
  String Error;
  EXPECT_EQ(LKGPhotoCamera("No such camera", "usb:", Error), nullptr);
  EXPECT_FALSE(Error.empty());
}

TEST(GPhoto, TheSystemManagerListsScannersAndNoCamera) {
  LK_DRIVERS_KEEP_MEMORY;
  setenv("SANE_CONFIG_DIR", LUMERAK_TESTS_DIR "/acquisition/sane", 0);
  wiakit::TManagerScope Scope(LKWiaSystemManager());
  TLKWia W(nullptr);
  ASSERT_GT(W.GetDevicesInfoCount(), 0);
  for (Integer i = 0; i < W.GetDevicesInfoCount(); ++i) EXPECT_EQ(W.GetDevicesInfo(i)->DeviceType, lkwScanner);
}

namespace {

// A configuration tree as a camera driver builds it: a window with two
// sections, a button among the settings.
struct TWidgetTree {
  CameraWidget* Root = nullptr;
  TWidgetTree() {
    gp_widget_new(GP_WIDGET_WINDOW, "Camera and Driver Configuration", &Root);
    CameraWidget *Settings = nullptr, *Capture = nullptr, *W = nullptr;
    gp_widget_new(GP_WIDGET_SECTION, "Camera Settings", &Settings);
    gp_widget_append(Root, Settings);
    gp_widget_new(GP_WIDGET_SECTION, "Capture Settings", &Capture);
    gp_widget_append(Root, Capture);

    gp_widget_new(GP_WIDGET_TEXT, "Owner Name", &W);
    gp_widget_set_name(W, "ownername");
    gp_widget_set_value(W, "Velmoran");
    gp_widget_append(Settings, W);
    gp_widget_new(GP_WIDGET_DATE, "Camera Date and Time", &W);
    gp_widget_set_name(W, "datetime");
    int When = 1700000000;
    gp_widget_set_value(W, &When);
    gp_widget_set_readonly(W, 1);
    gp_widget_append(Settings, W);
    gp_widget_new(GP_WIDGET_BUTTON, "Autofocus", &W);
    gp_widget_append(Settings, W);

    gp_widget_new(GP_WIDGET_RANGE, "Zoom", &W);
    gp_widget_set_name(W, "zoom");
    gp_widget_set_range(W, 0, 100, 5);
    float Zoom = 35;
    gp_widget_set_value(W, &Zoom);
    gp_widget_append(Capture, W);
    gp_widget_new(GP_WIDGET_RANGE, "Exposure Compensation", &W);
    gp_widget_set_name(W, "exposurecompensation");
    gp_widget_set_range(W, -2, 2, 0.5f);
    float Comp = -1.5f;
    gp_widget_set_value(W, &Comp);
    gp_widget_append(Capture, W);
    gp_widget_new(GP_WIDGET_RADIO, "White Balance", &W);
    gp_widget_set_name(W, "whitebalance");
    for (const char* C : {"Auto", "Daylight", "Tungsten"}) gp_widget_add_choice(W, C);
    gp_widget_set_value(W, "Daylight");
    gp_widget_append(Capture, W);
    gp_widget_new(GP_WIDGET_MENU, "Image Format", &W);
    gp_widget_set_name(W, "imageformat");
    for (const char* C : {"JPEG Fine", "RAW"}) gp_widget_add_choice(W, C);
    gp_widget_set_value(W, "TIFF");  // a value the camera does not list
    gp_widget_append(Capture, W);
    gp_widget_new(GP_WIDGET_TOGGLE, "Flash", &W);
    gp_widget_set_name(W, "flash");
    int On = 1;
    gp_widget_set_value(W, &On);
    gp_widget_append(Capture, W);
  }
  ~TWidgetTree() { gp_widget_free(Root); }
};

}  // namespace

TEST(GPhoto, ConfigurationWidgetsBecomePropertiesWithTheirAttributes) {
  TWidgetTree Tree;
  const std::vector<TGPhotoSetting> S = GPhotoSettingsOf(Tree.Root);
  ASSERT_EQ(S.size(), 7u);  // windows, sections and the button left out
  using V = std::vector<Integer>;
  const Cardinal RW = WIA_PROP_READ | WIA_PROP_WRITE;
  struct TCase {
    const char* Name;
    TGPhotoSetting::TKind Kind;
    Cardinal Flags;
    TLKWiaVariant Values, Value;
  } const Cases[] = {
      {"ownername", TGPhotoSetting::Text, RW | WIA_PROP_NONE, std::monostate{}, String("Velmoran")},
      {"datetime", TGPhotoSetting::Date, WIA_PROP_READ | WIA_PROP_NONE, std::monostate{}, Integer(1700000000)},
      {"zoom", TGPhotoSetting::Range, RW | WIA_PROP_RANGE, V{0, 35, 100, 5}, Integer(35)},
      // Fractional bounds and step: thousandths, the value as well.
      {"exposurecompensation", TGPhotoSetting::Range, RW | WIA_PROP_RANGE, V{-2000, -1500, 2000, 500}, Integer(-1500)},
      {"whitebalance", TGPhotoSetting::Choice, RW | WIA_PROP_LIST, V{3, 1, 0, 1, 2}, Integer(1)},
      {"imageformat", TGPhotoSetting::Choice, RW | WIA_PROP_LIST, V{2, -1, 0, 1}, Integer(-1)},
      {"flash", TGPhotoSetting::Toggle, RW | WIA_PROP_FLAG, V{1, 1}, Integer(1)},
  };
  for (size_t i = 0; i < S.size(); ++i) {
    SCOPED_TRACE(Cases[i].Name);
    EXPECT_EQ(S[i].Name, Cases[i].Name);
    EXPECT_EQ(S[i].Kind, Cases[i].Kind);
    Cardinal Flags = 0;
    TLKWiaVariant Values;
    ASSERT_TRUE(LKWiaSettingAttributes(S[i], Flags, Values));
    EXPECT_EQ(Flags, Cases[i].Flags);
    EXPECT_EQ(Values, Cases[i].Values);
    EXPECT_EQ(LKWiaSettingValue(S[i]), Cases[i].Value);
  }
  EXPECT_EQ(S[4].Choices, (std::vector<String>{"Auto", "Daylight", "Tungsten"}));
  EXPECT_EQ(S[1].Label, "Camera Date and Time");
  EXPECT_TRUE(GPhotoSettingsOf(nullptr).empty());
}

// A configuration tree is read 32 levels deep, and a list setting keeps
// its first 4096 choices; deeper widgets and later choices are left out.
TEST(GPhoto, SettingsAreReadToTheirDepthAndChoiceCaps) {
  for (const auto& [depth, listed] : {std::pair{32, true}, std::pair{33, false}}) {
    SCOPED_TRACE(depth);
    CameraWidget *Root = nullptr, *Parent = nullptr, *W = nullptr;
    gp_widget_new(GP_WIDGET_WINDOW, "Camera", &Root);
    Parent = Root;
    for (int Level = 1; Level < depth; ++Level) {
      gp_widget_new(GP_WIDGET_SECTION, "Section", &W);
      gp_widget_append(Parent, W);
      Parent = W;
    }
    gp_widget_new(GP_WIDGET_TEXT, "Deep", &W);
    gp_widget_set_name(W, "deep");
    gp_widget_append(Parent, W);
    EXPECT_EQ(GPhotoSettingsOf(Root).size(), listed ? 1u : 0u);
    gp_widget_free(Root);
  }
  for (int Count : {4096, 4097}) {
    SCOPED_TRACE(Count);
    CameraWidget *Root = nullptr, *W = nullptr;
    gp_widget_new(GP_WIDGET_WINDOW, "Camera", &Root);
    gp_widget_new(GP_WIDGET_MENU, "Long list", &W);
    gp_widget_set_name(W, "longlist");
    for (int i = 0; i < Count; ++i) gp_widget_add_choice(W, std::to_string(i).c_str());
    gp_widget_append(Root, W);
    const std::vector<TGPhotoSetting> S = GPhotoSettingsOf(Root);
    ASSERT_EQ(S.size(), 1u);
    ASSERT_EQ(S[0].Choices.size(), 4096u);
    EXPECT_EQ(S[0].Choices.back(), "4095");
    gp_widget_free(Root);
  }
}

TEST(GPhoto, TheCameraRootReportsItsSettingsThroughTheAcquisitionObject) {
  wiakit::TCameraRig R;
  TWidgetTree Tree;
  R.Camera->Config = GPhotoSettingsOf(Tree.Root);
  wiakit::TManagerScope Scope(R.M);
  TLKWia W(nullptr);
  ASSERT_TRUE(W.ConnectTo(0));
  TLKWiaAttrib A;
  std::unique_ptr<TLKWiaValues> Vals;
  // The zoom: a range.
  W.GetItemPropertyAttrib(WIA_PRIVATE_DEVPROP + 2, W.GetRoot(), A, Vals);
  EXPECT_TRUE(A.Contains(lkwaRead) && A.Contains(lkwaWrite) && A.Contains(lkwaRange));
  EXPECT_EQ(Vals->RangeMin, TLKWiaVariant(Integer(0)));
  EXPECT_EQ(Vals->RangeMax, TLKWiaVariant(Integer(100)));
  EXPECT_EQ(Vals->RangeStep, TLKWiaVariant(Integer(5)));
  EXPECT_EQ(Vals->Nominal, TLKWiaVariant(Integer(35)));
  EXPECT_EQ(W.GetDeviceProperty(WIA_PRIVATE_DEVPROP + 2), TLKWiaVariant(Integer(35)));
  // The white balance: a list of three.
  W.GetItemPropertyAttrib(WIA_PRIVATE_DEVPROP + 4, W.GetRoot(), A, Vals);
  EXPECT_TRUE(A.Contains(lkwaList));
  ASSERT_EQ(Vals->Count, 3);
  EXPECT_EQ(Vals->GetValues(2), TLKWiaVariant(Integer(2)));
  EXPECT_EQ(Vals->Nominal, TLKWiaVariant(Integer(1)));
  // The date: read only, no values.
  W.GetItemPropertyAttrib(WIA_PRIVATE_DEVPROP + 1, W.GetRoot(), A, Vals);
  EXPECT_TRUE(A.Contains(lkwaRead) && A.Contains(lkwaNone));
  EXPECT_FALSE(A.Contains(lkwaWrite));
  // Past the last setting, below the first, or on a picture: nothing.
  for (auto [Id, Item] : {std::pair{WIA_PRIVATE_DEVPROP + 7, W.GetRoot()}, std::pair{WIA_IPA_ITEM_NAME, W.GetRoot()},
                          std::pair{WIA_PRIVATE_DEVPROP, W.GetRoot()->SubItems[0]->SubItems[0].get()}}) {
    W.GetItemPropertyAttrib(Id, Item, A, Vals);
    EXPECT_TRUE(A.Empty()) << Id;
    EXPECT_EQ(Vals->Count, 0);
  }
  EXPECT_TRUE(std::holds_alternative<std::monostate>(W.GetDeviceProperty(WIA_PRIVATE_DEVPROP + 7)));
  // A camera without a configuration reports none.
  R.Camera->Config.clear();
  W.GetItemPropertyAttrib(WIA_PRIVATE_DEVPROP, W.GetRoot(), A, Vals);
  EXPECT_TRUE(A.Empty());
}

TEST(GPhoto, SettingsAreWrittenIntoTheConfigurationTree) {
  TWidgetTree Tree;
  auto With = [](TGPhotoSetting::TKind Kind, double Number, const char* Value = "") {
    TGPhotoSetting S;
    S.Kind = Kind;
    S.Number = Number;
    S.Value = Value;
    return S;
  };
  using K = TGPhotoSetting;
  struct TCase {
    size_t Index;
    TGPhotoSetting New;
    bool Taken;
  } const Cases[] = {
      {0, With(K::Text, 0, "Lumerak"), true},
      {1, With(K::Date, 1800000000), false},  // read only
      {2, With(K::Range, 100), true},
      {2, With(K::Range, 100.5), false},  // past the top
      {3, With(K::Range, -0.5), true},
      {3, With(K::Range, -2.5), false},
      {4, With(K::Choice, 0, "Tungsten"), true},
      {4, With(K::Choice, 0, "Fluorescent"), false},  // not offered
      {6, With(K::Toggle, 0), true},
      {6, With(K::Toggle, 2), false},
      {7, With(K::Text, 0, "x"), false},  // no such setting
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Index);
    const std::vector<TGPhotoSetting> Before = GPhotoSettingsOf(Tree.Root);
    String Error;
    EXPECT_EQ(GPhotoSetSetting(Tree.Root, C.Index, C.New, Error), C.Taken);
    EXPECT_EQ(Error.empty(), C.Taken) << Error;
    const std::vector<TGPhotoSetting> After = GPhotoSettingsOf(Tree.Root);
    ASSERT_EQ(After.size(), Before.size());
    for (size_t i = 0; i < After.size(); ++i) {
      const bool Changed = C.Taken && i == C.Index;
      EXPECT_EQ(After[i].Value, Changed ? C.New.Value : Before[i].Value) << i;
      if (After[i].Kind != K::Text && After[i].Kind != K::Choice)
        EXPECT_EQ(After[i].Number, Changed ? C.New.Number : Before[i].Number) << i;
    }
  }
}

namespace {

// A manager listing one camera, "cam", whose device Plug makes over a
// camera; its events go to whoever registered with the manager.
std::shared_ptr<wiakit::TFakeManager> OneCameraManager() {
  auto M = std::make_shared<wiakit::TFakeManager>();
  TLKWiaDeviceProperties D;
  D.Id = "cam";
  D.Type = 0x00020000;
  M->Devices.push_back(D);
  return M;
}

void Plug(wiakit::TFakeManager& M, std::shared_ptr<TLKCamera> Camera) {
  auto* Sink = &M.Sink;
  M.Roots["cam"] = LKWiaCameraDevice(std::move(Camera), "Camera", [Sink](const TLKGuid& E) {
    if (*Sink) (*Sink)(E);
  });
}

// A camera whose configuration is a libgphoto2 widget tree, read and
// written as a camera driver's would be.
class TWidgetCamera : public wiakit::TFakeCamera {
 public:
  TWidgetTree Tree;
  String Why;
  bool Settings(std::vector<TGPhotoSetting>& Out) override {
    Out = GPhotoSettingsOf(Tree.Root);
    return true;
  }
  bool WriteSetting(size_t Index, const TGPhotoSetting& New) override {
    return GPhotoSetSetting(Tree.Root, Index, New, Why);
  }
  String Error() const override { return Why; }
};

}  // namespace

TEST(GPhoto, TheAcquisitionObjectWritesTheCameraSettings) {
  auto Camera = std::make_shared<TWidgetCamera>();
  Camera->Folders["/"] = {"store"};
  Camera->Files["/store"]["a.jpg"] = {wiakit::JpegOf(8, 4, 40, 300), {}};
  auto M = OneCameraManager();
  Plug(*M, Camera);
  wiakit::TManagerScope Scope(M);
  TLKWia W(nullptr);
  ASSERT_TRUE(W.ConnectTo(0));
  const Cardinal P = WIA_PRIVATE_DEVPROP;
  struct TCase {
    Cardinal Id;
    TLKWiaVariant Value;
    bool Taken;
    TLKWiaVariant ReadBack;  // what the property reads afterwards
  } const Cases[] = {
      {P + 0, String("Lumerak"), true, String("Lumerak")},
      {P + 0, Integer(3), false, String("Lumerak")},  // a text takes a text
      {P + 1, Integer(1800000000), false, Integer(1700000000)},  // read only
      {P + 2, Integer(60), true, Integer(60)},
      {P + 2, Integer(120), false, Integer(60)},
      {P + 2, String("60"), false, Integer(60)},
      {P + 3, Integer(500), true, Integer(500)},  // thousandths: +0.5
      {P + 3, Integer(-2500), false, Integer(500)},
      {P + 4, Integer(2), true, Integer(2)},
      {P + 4, Integer(3), false, Integer(2)},  // no fourth choice
      {P + 4, Integer(-1), false, Integer(2)},
      {P + 5, Integer(1), true, Integer(1)},  // a menu value it did not list becomes one it does
      {P + 6, Integer(0), true, Integer(0)},
      {P + 6, Integer(5), false, Integer(0)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Id - P << " " << C.Value.index());
    EXPECT_EQ(W.SetDeviceProperty(C.Id, C.Value), C.Taken);
    EXPECT_EQ(W.GetDeviceProperty(C.Id), C.ReadBack);
  }
  EXPECT_EQ(GPhotoSettingsOf(Camera->Tree.Root)[3].Number, 0.5);
  EXPECT_EQ(GPhotoSettingsOf(Camera->Tree.Root)[4].Value, "Tungsten");
  // A refusal says why.
  EXPECT_FALSE(W.SetDeviceProperty(P + 1, Integer(0)));
  EXPECT_NE(W.GetRoot()->ItemInterface->GetErrorText().find("read only"), String::npos);
  // Past the last setting, or on a picture: nothing is written.
  EXPECT_FALSE(W.SetDeviceProperty(P + 7, Integer(0)));
  EXPECT_FALSE(W.SetItemProperty(P + 2, Integer(10), W.GetRoot()->SubItems[0]->SubItems[0].get()));
  EXPECT_EQ(W.GetDeviceProperty(P + 2), TLKWiaVariant(Integer(60)));
}

TEST(GPhoto, TheLibrarysEventsAreTranslatedAndTheirDataFreed) {
  auto PathOf = [](const char* Folder, const char* Name) {
    auto* P = static_cast<CameraFilePath*>(std::malloc(sizeof(CameraFilePath)));
    std::memset(P, 0, sizeof *P);
    std::strncpy(P->folder, Folder, sizeof P->folder - 1);
    std::strncpy(P->name, Name, sizeof P->name - 1);
    return P;
  };
  struct TCase {
    int Type;
    void* Data;
    TGPhotoEvent::TKind Kind;
    const char *Folder, *Name;
  } const Cases[] = {
      {GP_EVENT_TIMEOUT, nullptr, TGPhotoEvent::None, "", ""},
      {GP_EVENT_FILE_ADDED, PathOf("/store_00010001/DCIM/100CANON", "IMG_0001.JPG"), TGPhotoEvent::FileAdded,
       "/store_00010001/DCIM/100CANON", "IMG_0001.JPG"},
      {GP_EVENT_FOLDER_ADDED, PathOf("/store", "101CANON"), TGPhotoEvent::FolderAdded, "/store", "101CANON"},
      {GP_EVENT_FILE_CHANGED, PathOf("/store", "a.jpg"), TGPhotoEvent::FileChanged, "/store", "a.jpg"},
      {GP_EVENT_FILE_ADDED, nullptr, TGPhotoEvent::FileAdded, "", ""},
      {GP_EVENT_CAPTURE_COMPLETE, nullptr, TGPhotoEvent::CaptureComplete, "", ""},
      {GP_EVENT_UNKNOWN, strdup("PTP Property d10a changed"), TGPhotoEvent::Other, "", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Type);
    const TGPhotoEvent E = GPhotoEventOf(C.Type, C.Data);  // the leak check sees the data freed
    EXPECT_EQ(E.Kind, C.Kind);
    EXPECT_EQ(E.Folder, C.Folder);
    EXPECT_EQ(E.Name, C.Name);
  }
  // A path the camera filled to the last byte is read no further.
  CameraFilePath* Full = PathOf("", "");
  std::memset(Full->folder, 'f', sizeof Full->folder);
  std::memset(Full->name, 'n', sizeof Full->name);
  const TGPhotoEvent E = GPhotoEventOf(GP_EVENT_FILE_ADDED, Full);
  EXPECT_EQ(E.Folder, String(sizeof Full->folder, 'f'));
  EXPECT_EQ(E.Name, String(sizeof Full->name, 'n'));
}

namespace {

// A camera that reports what is put in its queue, as a camera reports a
// picture taken on it; it stops reporting when told to fail.
class TEventCamera : public wiakit::TFakeCamera {
 public:
  void Report(TGPhotoEvent E) {
    std::lock_guard<std::mutex> L(Lock);
    Queue.push_back(std::move(E));
  }
  void Fail() {
    std::lock_guard<std::mutex> L(Lock);
    Failing = true;
  }
  // How often the camera was asked since it began to fail.
  int FailedAsks() {
    std::lock_guard<std::mutex> L(Lock);
    return FailedAsked;
  }
  bool WaitForEvent(int, TGPhotoEvent& E) override {
    std::lock_guard<std::mutex> L(Lock);
    if (Failing) {
      ++FailedAsked;
      return false;
    }
    E = TGPhotoEvent();
    if (!Queue.empty()) {
      E = Queue.front();
      Queue.erase(Queue.begin());
    }
    return true;
  }

 private:
  std::mutex Lock;
  std::vector<TGPhotoEvent> Queue;
  bool Failing = false;
  int FailedAsked = 0;
};

}  // namespace

TEST(GPhoto, PicturesTakenOnTheCameraReachTheAcquisitionObject) {
  auto Camera = std::make_shared<TEventCamera>();
  Camera->Folders["/"] = {"store"};
  Camera->Files["/store"]["a.jpg"] = {wiakit::JpegOf(8, 4, 40, 300), {}};
  auto M = OneCameraManager();
  wiakit::TManagerScope Scope(M);
  TLKWia W(nullptr);
  std::vector<TLKWiaEvent> Seen;
  W.OnTreeChanged = [&](TObject*) { Seen.push_back(W.GetLatestEvent()); };
  Plug(*M, Camera);
  ASSERT_TRUE(W.ConnectTo(0));
  ASSERT_EQ(W.GetRoot()->SubItems.at(0)->SubItems.size(), 1u);

  // A picture taken on the camera: the item is created, and reading the
  // tree again finds it.
  Camera->Files["/store"]["b.jpg"] = {wiakit::JpegOf(8, 4, 90, 300), {}};
  Camera->Report({TGPhotoEvent::FileAdded, "/store", "b.jpg"});
  ASSERT_TRUE(PumpUntil([&] { return Seen.size() == 1; }));
  EXPECT_EQ(Seen[0], lkeItemCreated);
  W.UpdateItems();
  EXPECT_EQ(W.GetRoot()->SubItems.at(0)->SubItems.size(), 2u);
  // A new folder or a changed file updates the tree; what else the camera
  // says (a capture completed, its own messages) is no device event.
  Camera->Report({TGPhotoEvent::CaptureComplete, "", ""});
  Camera->Report({TGPhotoEvent::Other, "", ""});
  Camera->Report({TGPhotoEvent::FolderAdded, "/", "more"});
  Camera->Report({TGPhotoEvent::FileChanged, "/store", "a.jpg"});
  ASSERT_TRUE(PumpUntil([&] { return Seen.size() == 3; }));
  EXPECT_EQ(Seen[1], lkeTreeUpdated);
  EXPECT_EQ(Seen[2], lkeTreeUpdated);

  // A camera that stops reporting is no longer asked.
  // Once the listener has met the failure, a while longer brings no more
  // questions.
  Camera->Fail();
  ASSERT_TRUE(PumpUntil([&] { return Camera->FailedAsks() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(Camera->FailedAsks(), 1);
  // The device goes with its last item, its listener with it.
  M->Roots.clear();
  W.ConnectTo(5);  // drops the tree
  EXPECT_EQ(Camera.use_count(), 1);
}

// The device may go while its listener delivers an event: through a sink
// that holds it by a weak reference and whose lock is the last to be let go,
// or a sink that drops it outright. Its last release then runs on the
// listening thread itself: the process goes on, the listening ends and the
// camera is let go.
TEST(GPhoto, TheDeviceMayGoFromItsOwnEvent) {
  for (const bool Weak : {true, false}) {
    SCOPED_TRACE(Weak ? "weak reference" : "dropped in the event");
    auto Camera = std::make_shared<TEventCamera>();
    std::mutex Lock;
    std::condition_variable Wake;
    std::shared_ptr<TLKWiaDeviceItem> Held;
    std::weak_ptr<TLKWiaDeviceItem> Seen;
    bool Locked = false, Released = false, Delivered = false;
    auto Sink = [&](const TLKGuid&) {
      std::unique_lock<std::mutex> L(Lock);
      if (Weak) {
        std::shared_ptr<TLKWiaDeviceItem> Device = Seen.lock();
        Locked = true;
        Wake.notify_all();
        // The owner lets go meanwhile: this lock ends as the last reference.
        Wake.wait(L, [&] { return Released; });
        L.unlock();
        Device.reset();
        L.lock();
      } else {
        std::shared_ptr<TLKWiaDeviceItem> Device = std::move(Held);
        L.unlock();
        Device.reset();
        L.lock();
      }
      Delivered = true;
      Wake.notify_all();
    };
    Held = LKWiaCameraDevice(Camera, "Camera", Sink);
    Seen = Held;
    Camera->Report({TGPhotoEvent::FileAdded, "/store", "b.jpg"});
    std::unique_lock<std::mutex> L(Lock);
    if (Weak) {
      ASSERT_TRUE(Wake.wait_for(L, std::chrono::seconds(10), [&] { return Locked; }));
      Held.reset();
      Released = true;
      Wake.notify_all();
    }
    ASSERT_TRUE(Wake.wait_for(L, std::chrono::seconds(10), [&] { return Delivered; }));
    L.unlock();
    EXPECT_TRUE(Seen.expired());
    // The listener ends by itself and lets the camera go.
    for (int i = 0; i < 200 && Camera.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Camera.use_count(), 1);
  }
}

TEST(GPhoto, AFolderCameraOfTheLibraryIsListedReadAndListenedTo) {
  LK_DRIVERS_KEEP_MEMORY;
  // libgphoto2's own camera over a folder of pictures: it has neither a
  // configuration nor events, and its pictures transfer like any camera's.
  const String Dir = scratchkit::NewFolder("lkcam");
  ASSERT_FALSE(Dir.empty());
  const std::vector<Byte> Jpeg = wiakit::JpegOf(12, 6, 77, 150);
  const String File = String(Dir) + "/p.jpg";
  FILE* F = fopen(File.c_str(), "wb");
  ASSERT_NE(F, nullptr);
  fwrite(Jpeg.data(), 1, Jpeg.size(), F);
  fclose(F);
  String Error;
  auto Camera = LKGPhotoCamera("Directory Browse", "disk:" + String(Dir), Error);
  ASSERT_NE(Camera, nullptr) << Error;
  auto M = OneCameraManager();
  wiakit::TManagerScope Scope(M);
  {
    TLKWia W(nullptr);
    int Changes = 0;
    W.OnTreeChanged = [&](TObject*) { ++Changes; };
    Plug(*M, Camera);
    ASSERT_TRUE(W.ConnectTo(0));
    TLKBitmap B;
    W.TargetBitmap = &B;
    ASSERT_TRUE(W.Transfer(nullptr, false)) << W.GetLastError();
    EXPECT_EQ(B.GetWidth(), 12);
    // No configuration: nothing to read or write, and the refusal says why.
    EXPECT_FALSE(W.SetDeviceProperty(WIA_PRIVATE_DEVPROP, Integer(1)));
    EXPECT_FALSE(W.GetRoot()->ItemInterface->GetErrorText().empty());
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Changes, 0);
    M->Roots.clear();
  }
  unlink(File.c_str());
  rmdir(Dir.c_str());
}
