// Cameras as devices of the picture-acquisition object, and the system's
// device manager (SANE scanners and libgphoto2 cameras).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "acquisition/lkwiasystem.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lklists.h"
#include "core/lkmsg.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "dialogs/lkscandlg.h"
#include "platform/gphoto.h"
#include "platform/sane.h"
#include "platform/threads.h"
#include "views/lkmloader.h"

namespace {

// A camera listing more entries than this in one folder, or folders deeper
// than this, is taken as broken.
constexpr size_t kMaxEntries = 100000;
// Size of one band of a camera file's transfer: a 150000-byte file goes to the receiver as 65536,
// 65536 and 18928 bytes.
constexpr size_t kCameraBand = 64 * 1024;
// The side a preview made from a picture fits in.
constexpr Integer kPreviewSize = 160;

// How long one ask for the camera's events may hold the camera, and the
// pause between asks when nothing came.
constexpr int kEventWaitMs = 50;
// kEventWaitMs bounds how long the listener holds the adapter's turn, so a caller's call waits at
// most about that long; kEventPauseMs is waited only after an ask that brought no event.
constexpr int kEventPauseMs = 500;

// What the thread listening to the camera's own events needs, held by that
// thread as well as by the device: the device may go while an event is
// being delivered (a sink that drops it, or holds it through a weak
// reference whose last lock ends in the event), and then its last release
// runs on this very thread, which must find its state still there.
struct TListening {
  // Shared with the device, so the camera stays open while this thread still uses it, even after
  // the device's last item is gone.
  std::shared_ptr<TLKCamera> Camera;
  TLKWiaEventSink Notify;
  std::mutex StopLock;
  std::condition_variable StopWake;
  bool Stopping = false;

  // The flag is set under the lock and the wake comes after it, so a Listen blocked in wait_for
  // sees Stopping at once instead of after the full pause.
  void Stop() {
    {
      std::lock_guard<std::mutex> L(StopLock);
      Stopping = true;
    }
    StopWake.notify_all();
  }

  // Loops until the camera reports a failure, something throws, or Stop is called; each pass asks
  // for one event and maps it to a device event.
  void Listen() {
    for (;;) {
      TGPhotoEvent E;
      // Nothing may leave the thread: a failure ends the listening.
      try {
        if (!Camera->WaitForEvent(kEventWaitMs, E)) return;
        // Checked after the wait, so a Stop made while the camera was being asked delivers no
        // further event.
        if (Stopped()) return;
        // Only these three event kinds are delivered; any other kind is dropped and the loop goes
        // on without a pause.
        if (E.Kind == TGPhotoEvent::FileAdded) Notify(WIA_EVENT_ITEM_CREATED);
        else if (E.Kind == TGPhotoEvent::FolderAdded || E.Kind == TGPhotoEvent::FileChanged)
          Notify(WIA_EVENT_TREE_UPDATED);
      } catch (...) {
        return;
      }
      std::unique_lock<std::mutex> L(StopLock);
      // What the camera has queued is taken at once; then a pause.
      if (E.Kind == TGPhotoEvent::None)
        StopWake.wait_for(L, std::chrono::milliseconds(kEventPauseMs), [this] { return Stopping; });
      // Checked after a delivered event too, since that event may itself have stopped the
      // listening.
      if (Stopping) return;
    }
  }

 private:
  bool Stopped() {
    std::lock_guard<std::mutex> L(StopLock);
    return Stopping;
  }
};

// State common to every item of one camera device; each item holds a shared pointer to it, so it
// ends, and the listener is stopped, when the last item is released.
struct TCameraShared {
  std::shared_ptr<TLKCamera> Camera;
  String Name;
  TLKWiaEventSink Notify;
  std::mutex Lock;
  // Folder and name of each file deleted through this device; EnumChildItems skips them and
  // GetItemType flags them as deleted.
  std::vector<std::pair<String, String>> Deleted;
  // The text GetErrorText returns, written by whichever item failed last.
  String Error;

  // The thread that listens to the camera's own events; stopped when the
  // last item goes, and waited for unless that happens on the thread itself
  // (it then ends by itself once the event it delivers returns).
  std::shared_ptr<TListening> Listening;
  std::thread Listener;

  // Stop comes first so a listener in its pause wakes at once; a thread cannot join itself, so on
  // the listener's own thread it is detached and ends after the delivery returns.
  ~TCameraShared() {
    if (Listening) Listening->Stop();
    if (!Listener.joinable()) return;
    if (Listener.get_id() == std::this_thread::get_id()) Listener.detach();
    else Listener.join();
  }
};

// Join("/DCIM", "a.jpg") gives "/DCIM/a.jpg", Join("/", "a.jpg") gives "/a.jpg", and an empty
// folder gives the name alone.
String Join(const String& Folder, const String& Name) {
  return Folder.empty() || Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

// One node of the camera's tree: the root stands for "/", a folder for Join(FFolder, FName), and a
// file is addressed by its folder and name.
class TCameraItem : public TLKWiaDeviceItem {
 public:
  enum TKind { Root, Folder, File };
  TCameraItem(std::shared_ptr<TCameraShared> Shared, TKind Kind, String Folder, String Name)
      : FShared(std::move(Shared)), FKind(Kind), FFolder(std::move(Folder)), FName(std::move(Name)) {}

  bool GetItemType(Cardinal& Flags) override {
    switch (FKind) {
      case Root: Flags = WiaItemTypeFolder | WiaItemTypeRoot | WiaItemTypeDevice; break;
      case Folder: Flags = WiaItemTypeFolder; break;
      case File: Flags = WiaItemTypeImage | WiaItemTypeFile | (IsDeleted() ? WiaItemTypeDeleted : 0); break;
    }
    return true;
  }

  // Folders come before files; each child is given this item's path as its folder, so its own path
  // is built by one more Join.
  bool EnumChildItems(std::vector<std::shared_ptr<TLKWiaDeviceItem>>& Children) override {
    Children.clear();
    if (FKind == File) return true;
    const String Path = FKind == Root ? String("/") : Join(FFolder, FName);
    std::vector<String> Folders, Files;
    if (!FShared->Camera->ListFolders(Path, Folders) || !FShared->Camera->ListFiles(Path, Files)) {
      FShared->Error = FShared->Camera->Error();
      return false;
    }
    // Checked before any child is made, so a listing over the bound yields no children at all.
    if (Folders.size() + Files.size() > kMaxEntries) {
      FShared->Error = "the camera lists more entries than a folder may hold";
      return false;
    }
    for (const String& F : Folders) Children.push_back(std::make_shared<TCameraItem>(FShared, Folder, Path, F));
    for (const String& F : Files)
      if (!IsDeleted(Path, F)) Children.push_back(std::make_shared<TCameraItem>(FShared, File, Path, F));
    return true;
  }

  // Name and thumbnail answer per item kind; identifiers from WIA_PRIVATE_DEVPROP up reach the
  // camera's settings, which only the root answers.
  bool ReadProperty(Cardinal Id, TLKWiaVariant& Value) override {
    switch (Id) {
      case WIA_IPA_ITEM_NAME: Value = FKind == Root ? FShared->Name : FName; return true;
      // Value is filled even where false is returned, so a caller must go by the result.
      case WIA_DIP_DEV_NAME: Value = FShared->Name; return FKind == Root;
      case WIA_IPA_FORMAT: Value = WiaImgFmt_JPEG; return FKind == File;
      case WIA_IPA_TYMED: Value = TYMED_CALLBACK; return FKind == File;
      case WIA_IPC_THUMBNAIL:
      case WIA_IPC_THUMB_WIDTH:
      case WIA_IPC_THUMB_HEIGHT:
        // The thumbnail is loaded on the first of these three identifiers and reused for the
        // others.
        if (FKind != File || !LoadThumbnail()) return false;
        if (Id == WIA_IPC_THUMBNAIL) Value = FThumb;
        else Value = Id == WIA_IPC_THUMB_WIDTH ? FThumbW : FThumbH;
        return true;
      default: {
        TGPhotoSetting S;
        if (!Setting(Id, S)) return false;
        Value = LKWiaSettingValue(S);
        return true;
      }
    }
  }

  // The root writes camera settings; a folder accepts nothing; a file accepts only the transfer
  // type and format it already has.
  bool WriteProperty(Cardinal Id, const TLKWiaVariant& Value) override {
    if (FKind == Root) return WriteSetting(Id, Value);
    if (FKind != File) return false;
    // A camera hands over its files as they are: one page each, in the
    // file's own format.
    if (Id == WIA_IPA_TYMED) return std::holds_alternative<Integer>(Value) && std::get<Integer>(Value) == TYMED_CALLBACK;
    if (Id == WIA_IPA_FORMAT) return std::holds_alternative<TLKGuid>(Value) && std::get<TLKGuid>(Value) == WiaImgFmt_JPEG;
    return false;
  }

  bool GetPropertyAttributes(Cardinal Id, Cardinal& Flags, TLKWiaVariant& Values) override {
    TGPhotoSetting S;
    return Setting(Id, S) && LKWiaSettingAttributes(S, Flags, Values);
  }

  // Synchronize is accepted with nothing to do; a taken picture becomes a file item at the folder
  // and name the camera reports.
  bool DeviceCommand(const TLKGuid& Command, std::shared_ptr<TLKWiaDeviceItem>& NewItem) override {
    if (FKind != Root) return false;
    if (Command == WIA_CMD_SYNCHRONIZE) return true;
    if (!(Command == WIA_CMD_TAKE_PICTURE)) return false;
    String F, N;
    if (!FShared->Camera->Capture(F, N)) {
      FShared->Error = FShared->Camera->Error();
      return false;
    }
    NewItem = std::make_shared<TCameraItem>(FShared, File, F, N);
    if (FShared->Notify) FShared->Notify(WIA_EVENT_ITEM_CREATED);
    return true;
  }

  // A deleted file stays a valid item but is marked in the shared list, so it can't be deleted or
  // transferred again.
  bool DeleteItem() override {
    if (FKind != File || IsDeleted()) return false;
    if (!FShared->Camera->DeleteFile(FFolder, FName)) {
      FShared->Error = FShared->Camera->Error();
      return false;
    }
    {
      std::lock_guard<std::mutex> L(FShared->Lock);
      FShared->Deleted.emplace_back(FFolder, FName);
    }
    if (FShared->Notify) FShared->Notify(WIA_EVENT_ITEM_DELETED);
    return true;
  }

  bool CanTransfer() override { return FKind == File && !IsDeleted(); }
  String GetErrorText() override { return FShared->Error; }

  // The whole file is read into memory first, bounded by LKMemoryAllocationLimit, then sent as a
  // header, bands and a termination; any answer other than LK_S_OK from the receiver ends the
  // transfer with LK_S_FALSE.
  Integer GetBandedData(const TLKWiaBandedData& Receiver) override {
    FShared->Error.clear();
    std::vector<Byte> Data;
    if (!CanTransfer() || !FShared->Camera->GetFile(FFolder, FName, false, Data, LKMemoryAllocationLimit())) {
      // CanTransfer is asked again to tell a deleted or non-file item from a camera read failure.
      FShared->Error = CanTransfer() ? FShared->Camera->Error() : String("the item holds no picture");
      return LK_E_FAIL;
    }
    TLKWiaDataHeader Header;
    // The format is judged from the file's first bytes (the JPEG start marker or the BMP
    // signature), not from its name.
    if (Data.size() >= 3 && Data[0] == 0xFF && Data[1] == 0xD8 && Data[2] == 0xFF) {
      Header.guidFormatID = WiaImgFmt_JPEG;
    } else if (Data.size() >= 2 && Data[0] == 'B' && Data[1] == 'M') {
      Header.guidFormatID = WiaImgFmt_BMP;
    } else {
      FShared->Error = "the camera file " + FName + " is not a picture this program reads";
      return LK_E_FAIL;
    }
    // The header's size field is 32-bit, so larger data is announced as the largest value it
    // holds.
    Header.lBufferSize = std::int32_t(std::min<size_t>(Data.size(), 0x7FFFFFFF));
    Header.lPageCount = 1;
    if (Receiver(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof Header, reinterpret_cast<const Byte*>(&Header)) != LK_S_OK)
      return LK_S_FALSE;
    for (size_t At = 0; At < Data.size(); At += kCameraBand) {
      const size_t N = std::min(kCameraBand, Data.size() - At);
      // Percent counts bytes sent after the band: for 150000 bytes the bands report 43, 87 and
      // 100.
      if (Receiver(IT_MSG_DATA, 0, Integer((At + N) * 100 / Data.size()), Integer(At), Integer(N), Data.data() + At) !=
          LK_S_OK)
        return LK_S_FALSE;
    }
    return Receiver(IT_MSG_TERMINATION, 0, 100, 0, 0, nullptr) == LK_S_OK ? LK_S_OK : LK_S_FALSE;
  }

 private:
  // The root's property Id as a setting of the camera's configuration.
  bool Setting(Cardinal Id, TGPhotoSetting& Out) {
    // Settings are numbered by position: WIA_PRIVATE_DEVPROP + 2 is the third setting of the
    // camera's list, which is read again on each call.
    if (FKind != Root || Id < WIA_PRIVATE_DEVPROP) return false;
    std::vector<TGPhotoSetting> All;
    if (!FShared->Camera->Settings(All)) {
      FShared->Error = FShared->Camera->Error();
      return false;
    }
    const size_t k = Id - WIA_PRIVATE_DEVPROP;
    if (k >= All.size()) return false;
    Out = std::move(All[k]);
    return true;
  }

  // The root's property Id written as the camera's setting.
  bool WriteSetting(Cardinal Id, const TLKWiaVariant& Value) {
    TGPhotoSetting S;
    if (!Setting(Id, S)) return false;
    if (S.ReadOnly) {
      FShared->Error = "the camera setting " + S.Name + " is read only";
      return false;
    }
    if (!LKWiaSettingFromValue(Value, S, FShared->Error)) return false;
    // Written by the same index Setting used, so the camera's list must not change order between
    // the read and the write.
    if (!FShared->Camera->WriteSetting(Id - WIA_PRIVATE_DEVPROP, S)) {
      FShared->Error = FShared->Camera->Error();
      return false;
    }
    return true;
  }

  bool IsDeleted() const { return IsDeleted(FFolder, FName); }
  bool IsDeleted(const String& F, const String& N) const {
    std::lock_guard<std::mutex> L(FShared->Lock);
    return std::find(FShared->Deleted.begin(), FShared->Deleted.end(), std::make_pair(F, N)) != FShared->Deleted.end();
  }

  // The camera's preview, or where the camera has none (a folder of
  // pictures, a file without an embedded preview) one made from the
  // picture itself, kept as the rows a thumbnail array holds: bottom row
  // first, blue-green-red, rows padded to 4 bytes.
  bool LoadThumbnail() {
    // One attempt per item: a failed load is not retried, and later calls return false at once.
    if (FThumbTried) return !FThumb.empty();
    FThumbTried = true;
    TLKBitmap B;
    // The camera's own preview is tried first; the full picture is read only where there is none.
    if (!CameraPreview(B) && !PictureReduced(B)) return false;
    if (B.GetPixelFormat() != lk24RGB) B.SetPixelFormat(lk24RGB);
    // The conversion may fail, so the format is checked again before rows are copied as three
    // bytes per pixel.
    if (B.GetPixelFormat() != lk24RGB) return false;
    const Integer W = B.GetWidth(), H = B.GetHeight();
    // Rows are padded to a multiple of 4 bytes: a width of 101 gives 303 bytes and a stride of
    // 304.
    const size_t Stride = (size_t(W) * 3 + 3) & ~size_t(3);
    FThumb.assign(Stride * size_t(H), 0);
    for (Integer y = 0; y < H; ++y)
      std::memcpy(FThumb.data() + Stride * size_t(H - 1 - y), B.GetScanLine(y), size_t(W) * 3);
    FThumbW = W;
    FThumbH = H;
    return true;
  }

  // The preview the camera keeps of the file.
  bool CameraPreview(TLKBitmap& B) {
    std::vector<Byte> Jpeg;
    // The preview read is capped at 16 MiB (16 << 20 = 16777216 bytes).
    if (!FShared->Camera->GetFile(FFolder, FName, true, Jpeg, Int64(16) << 20)) return false;
    TIOParamsVals P;
    String Why;
    return LKWiaDecodePage(WiaImgFmt_JPEG, Jpeg.data(), Int64(Jpeg.size()), &B, P, Why) && B.GetWidth() > 0 &&
           B.GetHeight() > 0;
  }

  // The picture of the file read as the thumbnail view reads one (a format
  // any reader knows, its embedded thumbnail where it has one), reduced to
  // a preview's size.
  bool PictureReduced(TLKBitmap& B) {
    std::vector<Byte> Data;
    // Empty files and files above INT32_MAX bytes are refused before anything is copied.
    if (!FShared->Camera->GetFile(FFolder, FName, false, Data, LKMemoryAllocationLimit()) || Data.empty() ||
        Data.size() > size_t(INT32_MAX))
      return false;
    TMemoryStream Stream;
    Stream.WriteBuffer(Data.data(), Int64(Data.size()));
    // Assigning an empty vector frees the file's bytes, so only the stream's copy stays in memory
    // while decoding.
    Data = std::vector<Byte>();
    Stream.SetPosition(0);
    TLumerakIO IO;
    IO.SetAttachedLKBitmap(&B);
    LKMPrepareRead(*IO.GetIOParams(), true, kPreviewSize, kPreviewSize, true, true);
    IO.LoadFromStream(&Stream);
    IO.SetAttachedLKBitmap(nullptr);
    // An aborted or empty load counts as no preview.
    if (IO.GetAborted() || B.GetWidth() <= 0 || B.GetHeight() <= 0) return false;
    // Where reduction yields nothing, the picture is kept at the size it was loaded.
    if (std::unique_ptr<TLKBitmap> Small = LKMReduce(&B, kPreviewSize, kPreviewSize, false, rfFastLinear))
      B.Assign(Small.get());
    return true;
  }

  std::shared_ptr<TCameraShared> FShared;
  TKind FKind;
  String FFolder, FName;
  // Set by the first LoadThumbnail call; FThumb stays empty where that call failed.
  bool FThumbTried = false;
  std::vector<Byte> FThumb;
  Integer FThumbW = 0, FThumbH = 0;
};

// A libgphoto2 camera, used from one thread at a time: the caller's and
// the event listener's calls take turns. The error of a failed call is
// kept with its turn, so the listener's cannot pass for the caller's.
class TGPhotoAdapter : public TLKCamera {
 public:
  // Owns the opened libgphoto2 camera; every call goes through the FTurn mutex.
  explicit TGPhotoAdapter(std::unique_ptr<TGPhotoCamera> C) : FCamera(std::move(C)) {}
  bool ListFolders(const String& F, std::vector<String>& N) override {
    return Turn([&] { return FCamera->ListFolders(F, N); });
  }
  bool ListFiles(const String& F, std::vector<String>& N) override {
    return Turn([&] { return FCamera->ListFiles(F, N); });
  }
  bool GetFile(const String& F, const String& N, bool T, std::vector<Byte>& D, Int64 M) override {
    return Turn([&] { return FCamera->GetFile(F, N, T, D, M); });
  }
  bool Capture(String& F, String& N) override { return Turn([&] { return FCamera->Capture(F, N); }); }
  bool DeleteFile(const String& F, const String& N) override {
    return Turn([&] { return FCamera->DeleteFile(F, N); });
  }
  // Read under the turn lock, so it returns the error recorded by the last failed turn, not one
  // being written.
  String Error() const override {
    std::lock_guard<std::mutex> L(FTurn);
    return FError;
  }
  bool Settings(std::vector<TGPhotoSetting>& Out) override { return Turn([&] { return FCamera->Settings(Out); }); }
  bool WriteSetting(size_t Index, const TGPhotoSetting& New) override {
    return Turn([&] { return FCamera->WriteSetting(Index, New); });
  }
  // Holds the turn for up to the timeout but records no error, so a listener failure never
  // replaces the caller's error text.
  bool WaitForEvent(int TimeoutMs, TGPhotoEvent& Event) override {
    std::lock_guard<std::mutex> L(FTurn);
    return FCamera->WaitForEvent(TimeoutMs, Event);
  }

 private:
  // The camera's error is copied inside the same lock as the call, so no other thread's call can
  // change it in between.
  template <typename F>
  bool Turn(F Call) {
    std::lock_guard<std::mutex> L(FTurn);
    const bool Ok = Call();
    if (!Ok) FError = FCamera->Error();
    return Ok;
  }
  mutable std::mutex FTurn;
  std::unique_ptr<TGPhotoCamera> FCamera;
  String FError;
};

// The system's manager: SANE's scanners, then libgphoto2's cameras.
class TSystemManager : public TLKWiaManager, public std::enable_shared_from_this<TSystemManager> {
 public:
  // SANE devices come first; each camera gets the Id "gphoto:<port>|<model>" and type 2 in the
  // high word of Type, the camera type.
  bool EnumDevices(std::vector<TLKWiaDeviceProperties>& Devices) override {
    Devices.clear();
    LKWiaSaneDevices(Devices);
    for (const TGPhotoCameraInfo& C : GPhotoListCameras()) {
      TLKWiaDeviceProperties P;
      P.Id = "gphoto:" + C.Port + "|" + C.Model;
      P.Name = C.Model;
      P.Model = C.Model;
      P.PortName = C.Port;
      P.ServerName = "local";
      P.DriverVersion = "libgphoto2";
      P.Type = 0x00020000;
      Devices.push_back(std::move(P));
    }
    return true;
  }

  std::shared_ptr<TLKWiaDeviceItem> CreateDevice(const String& Id) override {
    if (Id.rfind("sane:", 0) == 0) return LKWiaSaneDevice(Id.substr(5));
    if (Id.rfind("gphoto:", 0) != 0) return nullptr;
    // The first bar after the seven-character prefix splits port from model: "gphoto:usb:1|X"
    // gives port "usb:1" and model "X".
    const size_t Bar = Id.find('|', 7);
    if (Bar == String::npos) return nullptr;
    String Error;
    auto Camera = LKGPhotoCamera(Id.substr(Bar + 1), Id.substr(7, Bar - 7), Error);
    if (!Camera) return nullptr;
    // A weak pointer, so an open device does not keep the manager alive; events reaching a gone
    // manager are dropped.
    std::weak_ptr<TSystemManager> Self = weak_from_this();
    return LKWiaCameraDevice(Camera, Id.substr(Bar + 1), [Self](const TLKGuid& Event) {
      if (auto M = Self.lock()) M->Broadcast(Event);
    });
  }

  bool SelectDevice(String& Id) override {
    std::vector<TLKWiaDeviceProperties> Devices;
    return EnumDevices(Devices) && LKWiaChooseDevice(Devices, Id);
  }

  bool DeviceDialog(TLKWiaDeviceItem& Root, bool, std::vector<std::shared_ptr<TLKWiaDeviceItem>>& Chosen) override {
    return LKWiaAcquireDialog(Root, Chosen);
  }

  // Sinks live in a std::list, whose iterators stay valid across other inserts and erases, so each
  // token's deleter removes exactly its own sink; the deleter runs even though the token holds a
  // null pointer.
  std::shared_ptr<void> RegisterEvents(TLKWiaEventSink Sink) override {
    std::lock_guard<std::mutex> L(FLock);
    auto It = FSinks.insert(FSinks.end(), std::move(Sink));
    std::weak_ptr<TSystemManager> Self = weak_from_this();
    return std::shared_ptr<void>(nullptr, [Self, It](void*) {
      if (auto M = Self.lock()) {
        std::lock_guard<std::mutex> L(M->FLock);
        M->FSinks.erase(It);
      }
    });
  }

  // The sinks are copied under the lock and called outside it, so a sink may register or release a
  // token during delivery without deadlocking on FLock.
  void Broadcast(const TLKGuid& Event) {
    std::vector<TLKWiaEventSink> Copy;
    {
      std::lock_guard<std::mutex> L(FLock);
      Copy.assign(FSinks.begin(), FSinks.end());
    }
    for (auto& S : Copy) S(Event);
  }

 private:
  std::mutex FLock;
  std::list<TLKWiaEventSink> FSinks;
};

}  // namespace

namespace {

// Whether a range must be given in thousandths to stay whole.
bool Fractional(const TGPhotoSetting& S) {
  // Min 0, Max 2, Step 0.5 is fractional, so that range is given as 0, 2000, 500 in thousandths.
  for (double v : {S.Min, S.Max, S.Step})
    if (v != std::trunc(v)) return true;
  return false;
}

// Rounds to the nearest whole number: 0.5 with thousandths gives 500, 2.4 without gives 2.
Integer WholeNumber(double V, bool Thousandths) { return LKRound(Thousandths ? V * 1000 : V); }

Integer ChoiceIndex(const TGPhotoSetting& S) {
  const auto It = std::find(S.Choices.begin(), S.Choices.end(), S.Value);
  // -1 where the current value is not among the choices.
  return It == S.Choices.end() ? -1 : Integer(It - S.Choices.begin());
}

}  // namespace

// A range lists min, current, max, step in one scale; a choice lists count, current index, then
// the indices 0 to count-1; a toggle lists its current value and 1.
bool LKWiaSettingAttributes(const TGPhotoSetting& S, Cardinal& Flags, TLKWiaVariant& Values) {
  Flags = WIA_PROP_READ | (S.ReadOnly ? 0 : WIA_PROP_WRITE);
  switch (S.Kind) {
    case TGPhotoSetting::Range: {
      const bool k = Fractional(S);
      Flags |= WIA_PROP_RANGE;
      Values = std::vector<Integer>{WholeNumber(S.Min, k), WholeNumber(S.Number, k), WholeNumber(S.Max, k),
                                    WholeNumber(S.Step, k)};
      break;
    }
    case TGPhotoSetting::Choice: {
      Flags |= WIA_PROP_LIST;
      std::vector<Integer> L{Integer(S.Choices.size()), ChoiceIndex(S)};
      for (size_t i = 0; i < S.Choices.size(); ++i) L.push_back(Integer(i));
      Values = std::move(L);
      break;
    }
    case TGPhotoSetting::Toggle:
      Flags |= WIA_PROP_FLAG;
      Values = std::vector<Integer>{WholeNumber(S.Number, false), 1};
      break;
    default:
      Flags |= WIA_PROP_NONE;
      Values = std::monostate{};
      break;
  }
  return true;
}

// Values use the scales of LKWiaSettingAttributes, so a range read here fits the bounds it
// reports; other kinds return the text value.
TLKWiaVariant LKWiaSettingValue(const TGPhotoSetting& S) {
  switch (S.Kind) {
    case TGPhotoSetting::Range: return WholeNumber(S.Number, Fractional(S));
    case TGPhotoSetting::Choice: return ChoiceIndex(S);
    case TGPhotoSetting::Toggle:
    case TGPhotoSetting::Date: return WholeNumber(S.Number, false);
    default: return S.Value;
  }
}

// The inverse of LKWiaSettingValue: a fractional range divides by 1000 (500 becomes 0.5) and a
// choice index selects the choice's text.
bool LKWiaSettingFromValue(const TLKWiaVariant& Value, TGPhotoSetting& S, String& Why) {
  if (S.Kind == TGPhotoSetting::Text) {
    if (!std::holds_alternative<String>(Value)) {
      Why = "the camera setting " + S.Name + " takes a text";
      return false;
    }
    S.Value = std::get<String>(Value);
    return true;
  }
  if (!std::holds_alternative<Integer>(Value)) {
    Why = "the camera setting " + S.Name + " takes a whole number";
    return false;
  }
  const Integer V = std::get<Integer>(Value);
  switch (S.Kind) {
    case TGPhotoSetting::Range: S.Number = Fractional(S) ? V / 1000.0 : V; break;
    case TGPhotoSetting::Choice:
      if (V < 0 || size_t(V) >= S.Choices.size()) {
        Why = "the camera setting " + S.Name + " has no choice " + std::to_string(V);
        return false;
      }
      S.Value = S.Choices[size_t(V)];
      break;
    default: S.Number = V; break;
  }
  return true;
}

// A null camera gives no device; the listener starts only where a sink is given.
std::shared_ptr<TLKWiaDeviceItem> LKWiaCameraDevice(std::shared_ptr<TLKCamera> Camera, const String& Name,
                                                    TLKWiaEventSink Notify) {
  if (!Camera) return nullptr;
  auto Shared = std::make_shared<TCameraShared>();
  Shared->Camera = std::move(Camera);
  Shared->Name = Name;
  Shared->Notify = std::move(Notify);
  // Without a thread to spare the device works, only without the camera's
  // own events.
  if (Shared->Notify) {
    auto L = std::make_shared<TListening>();
    L->Camera = Shared->Camera;
    L->Notify = Shared->Notify;
    try {
      // The lambda holds its own share of L, so the listening state outlives the device if the
      // device ends during a delivery.
      Shared->Listener = std::thread([L] { L->Listen(); });
      // Set only once the thread has started, so the destructor stops only a listener that runs.
      Shared->Listening = std::move(L);
    } catch (const std::system_error&) {
    }
  }
  // The root has an empty folder and name; its path is "/".
  return std::make_shared<TCameraItem>(Shared, TCameraItem::Root, String(), String());
}

std::shared_ptr<TLKCamera> LKGPhotoCamera(const String& Model, const String& Port, String& Error) {
  auto C = TGPhotoCamera::Open(Model, Port, Error);
  if (!C) return nullptr;
  // The adapter holds the camera alone, so all use of it passes through the adapter's turns.
  return std::make_shared<TGPhotoAdapter>(std::move(C));
}

std::shared_ptr<TLKWiaManager> LKWiaSystemManager() { return std::make_shared<TSystemManager>(); }

namespace {

// The picture items under Item, depth first, within the tree's bounds.
void ImageItems(TLKWiaDeviceItem& Item, int Depth, std::vector<std::shared_ptr<TLKWiaDeviceItem>>& Out) {
  // Stops at depth 16 and at 4096 items; a folder whose children can't be listed adds nothing.
  std::vector<std::shared_ptr<TLKWiaDeviceItem>> Children;
  if (Depth > 16 || !Item.EnumChildItems(Children)) return;
  for (auto& C : Children) {
    Cardinal Flags = 0;
    if (!C || Out.size() >= 4096 || !C->GetItemType(Flags)) continue;
    if (Flags & WiaItemTypeImage) Out.push_back(C);
    // An item flagged both image and folder is added and also searched.
    if (Flags & WiaItemTypeFolder) ImageItems(*C, Depth + 1, Out);
  }
}

}  // namespace

bool LKWiaChooseDevice(const std::vector<TLKWiaDeviceProperties>& Devices, String& Id) {
  if (Devices.empty()) return false;
  std::vector<TSaneDeviceInfo> Rows;
  std::vector<String> Keys;
  for (const TLKWiaDeviceProperties& D : Devices) {
    // The high word of Type: 0x00020000 gives 2, shown as a camera, and 3 as a video device; any
    // other value is shown as a scanner.
    const Integer Kind = D.Type >> 16;
    // Devices of one name (two of a model) are told apart by their port.
    const bool Twin = std::count_if(Devices.begin(), Devices.end(), [&](const TLKWiaDeviceProperties& O) {
                        return O.Name == D.Name;
                      }) > 1;
    // Two devices named "X" on ports "usb:1" and "usb:2" are shown as "X (usb:1)" and "X (usb:2)".
    Rows.push_back({Twin && !D.PortName.empty() ? D.Name + " (" + D.PortName + ")" : D.Name, D.VendorDescription,
                    D.Model,
                    lkmsg(Kind == 2 ? LKMSG_CAMERA : Kind == 3 ? LKMSG_VIDEODEVICE : LKMSG_SCANNER, msSystem)});
    Keys.push_back(D.Id);
  }
  String Choice;
  // The dialog runs on the main thread; Id passes in the current device and changes only when a
  // choice was made.
  TThread::Synchronize(nullptr, [&] {
    TLKScanSourceDialog Dialog;
    Dialog.SetDevices(Rows, Id, Keys);
    if (Dialog.Execute()) Choice = Dialog.GetChoice();
  });
  if (Choice.empty()) return false;
  Id = Choice;
  return true;
}

bool LKWiaAcquireDialog(TLKWiaDeviceItem& Root, std::vector<std::shared_ptr<TLKWiaDeviceItem>>& Chosen) {
  Chosen.clear();
  // Where the SANE dialog handles the root, its result stands; otherwise the camera's pictures are
  // offered.
  if (LKWiaSaneAskDialog(Root, Chosen)) return !Chosen.empty();
  std::vector<std::shared_ptr<TLKWiaDeviceItem>> Items;
  ImageItems(Root, 0, Items);
  if (Items.empty()) return false;
  std::vector<Integer> Picked;
  // Thumbnails and names are read inside the synchronized call, so the camera is accessed from the
  // main thread while the dialog is built.
  TThread::Synchronize(nullptr, [&] {
    TLKCameraPicturesDialog Dialog;
    for (auto& I : Items) {
      TLKWiaVariant Name;
      TLKBitmap Thumb;
      const bool HasThumb = LKWiaItemThumbnail(*I, &Thumb);
      I->ReadProperty(WIA_IPA_ITEM_NAME, Name);
      Dialog.AddPicture(std::holds_alternative<String>(Name) ? std::get<String>(Name) : String(),
                        HasThumb ? &Thumb : nullptr);
    }
    if (Dialog.Execute()) Picked = Dialog.GetChosen();
  });
  for (Integer i : Picked)
    if (i >= 0 && size_t(i) < Items.size()) Chosen.push_back(Items[size_t(i)]);
  return !Chosen.empty();
}
