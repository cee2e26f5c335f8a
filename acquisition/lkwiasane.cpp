// Scanners for the picture-acquisition object: each SANE device is a
// device whose root item has one image item, "Scan". A transfer drives the
// library's own scanner source (acquisition/lktwsane.h) through its native
// transfers, which hand over memory bitmaps: one page, or with the feeder
// and a multi-page transfer every page the feeder holds (or the number of
// pages asked for).
#include <cstring>
#include <map>

#include "acquisition/imscan.h"
#include "acquisition/lktwsane.h"
#include "acquisition/lkwiadevice.h"
#include "acquisition/lkwiasystem.h"
#include "platform/sane.h"

namespace {

// Data bands handed to the receiver.
constexpr size_t kSaneBand = 64 * 1024;
// Event polls before an enabled source that never announces a picture
// counts as gone.
constexpr int kMaxPolls = 1000;

// Settings shared by a scanner's root and its image item.
struct TSaneWiaState {
  // The SANE name the device was opened by; a transfer copies it into the source identity's
  // product name to choose the scanner.
  String DeviceName;
  Integer Feeder = 0;     // document handling: 1 feeder
  Integer Pages = 1;      // 0: every page
  // WriteProperty accepts only TYMED_CALLBACK or TYMED_MULTIPAGE_CALLBACK here, and only the
  // multi-page value lets a transfer go past its first page.
  Integer Tymed = TYMED_CALLBACK;
  Integer Resolution = 0; // 0: the device's own
  Integer DataType = -1;  // 0 line art, 2 grey, 3 colour; -1 the device's own
  bool ShowDialog = false;  // the next transfer shows the scanner's own dialog first
  // Cleared at the start of each transfer and set by a failing one; a close request from the
  // source sets "cancelled", while a cancelled native transfer leaves it empty.
  String Error;
};

// Takes an integer as it is and a double through LKTrunc; any other kind returns false, so
// WriteProperty refuses texts and GUIDs for its numeric properties.
bool AsInt(const TLKWiaVariant& V, Integer& Out) {
  if (const auto* I = std::get_if<Integer>(&V)) return Out = *I, true;
  if (const auto* D = std::get_if<double>(&V)) return Out = LKTrunc(*D), true;
  return false;
}

// One call to the built-in manager and its sources.
struct TSaneSession {
  TW_IDENTITY App{}, Src{};
  // Each flag turns true only after its open or enable call succeeds, so the destructor undoes
  // exactly the steps taken, whichever early return ends the transfer.
  bool MgrOpen = false, SrcOpen = false, Enabled = false;
  TW_USERINTERFACE UI{};
  TW_UINT16 Call(TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data) {
    return LKSaneDSMEntry(&App, Dest, DG, DAT, MSG, Data);
  }
  // Reads the source's status and turns its condition code into text, which explains a failed
  // enable or transfer.
  String Condition() {
    TW_STATUS St{};
    Call(&Src, DG_CONTROL, DAT_STATUS, MSG_GET, &St);
    return LKTW_ConditionText(St.ConditionCode);
  }
  // The value goes into a global-memory container that is unlocked before the call and freed after
  // it. The result is false when the container cannot be locked or the source refuses the set.
  bool SetOne(TW_UINT16 Cap, TW_UINT16 Type, TW_UINT32 Item) {
    TW_CAPABILITY C{Cap, TWON_ONEVALUE, LKGlobalAlloc(sizeof(TW_ONEVALUE))};
    auto* V = static_cast<TW_ONEVALUE*>(LKGlobalLock(C.hContainer));
    if (!V) return false;
    V->ItemType = Type;
    V->Item = Item;
    LKGlobalUnlock(C.hContainer);
    const bool Ok = Call(&Src, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &C) == TWRC_SUCCESS;
    LKGlobalFree(C.hContainer);
    return Ok;
  }
  // Undoes setup in reverse: pending transfers are dropped and the source disabled, then the
  // source is closed, then the manager.
  ~TSaneSession() {
    TW_PENDINGXFERS P{};
    if (Enabled) {
      Call(&Src, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &P);
      Call(&Src, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &UI);
    }
    if (SrcOpen) Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &Src);
    void* Parent = nullptr;
    if (MgrOpen) Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &Parent);
  }
};

class TSaneWiaItem : public TLKWiaDeviceItem {
 public:
  TSaneWiaItem(std::shared_ptr<TSaneWiaState> State, bool Root) : FState(std::move(State)), FRoot(Root) {}

  bool GetItemType(Cardinal& Flags) override {
    Flags = FRoot ? (WiaItemTypeFolder | WiaItemTypeRoot | WiaItemTypeDevice) : (WiaItemTypeImage | WiaItemTypeFile);
    return true;
  }
  bool EnumChildItems(std::vector<std::shared_ptr<TLKWiaDeviceItem>>& Children) override {
    Children.clear();
    // Each call makes a new image item, but all of them share this root's state, so settings
    // written through any of them reach the next transfer.
    if (FRoot) Children.push_back(std::make_shared<TSaneWiaItem>(FState, false));
    return true;
  }
  bool ReadProperty(Cardinal Id, TLKWiaVariant& Value) override {
    // True only on the item that owns the property: the root owns device name, feeder and pages,
    // the image item owns transfer kind, format, resolution and data type. The item name exists on
    // both, and the root gives the device name.
    switch (Id) {
      case WIA_IPA_ITEM_NAME: Value = FRoot ? FState->DeviceName : String("Scan"); return true;
      case WIA_DIP_DEV_NAME: Value = FState->DeviceName; return FRoot;
      case WIA_DPS_DOCUMENT_HANDLING_SELECT: Value = FState->Feeder; return FRoot;
      case WIA_DPS_PAGES: Value = FState->Pages; return FRoot;
      case WIA_IPA_TYMED: Value = FState->Tymed; return !FRoot;
      case WIA_IPA_FORMAT: Value = WiaImgFmt_MEMORYBMP; return !FRoot;
      case WIA_IPS_XRES:
      // X and Y read the same Resolution, so writing either one changes both.
      case WIA_IPS_YRES: Value = FState->Resolution; return !FRoot;
      case WIA_IPA_DATATYPE: Value = FState->DataType; return !FRoot;
      default: return false;
    }
  }
  bool WriteProperty(Cardinal Id, const TLKWiaVariant& Value) override {
    Integer I = 0;
    // The format is fixed: only the memory bitmap GUID is accepted, and only on the image item.
    if (Id == WIA_IPA_FORMAT) return !FRoot && std::holds_alternative<TLKGuid>(Value) &&
                                      std::get<TLKGuid>(Value) == WiaImgFmt_MEMORYBMP;
    if (!AsInt(Value, I)) return false;
    switch (Id) {
      case WIA_DPS_DOCUMENT_HANDLING_SELECT: FState->Feeder = I; return FRoot;
      case WIA_DPS_PAGES: if (I < 0) return false; FState->Pages = I; return FRoot;
      case WIA_IPA_TYMED:
        if (FRoot || (I != TYMED_CALLBACK && I != TYMED_MULTIPAGE_CALLBACK)) return false;
        FState->Tymed = I;
        return true;
      case WIA_IPS_XRES:
      case WIA_IPS_YRES: if (FRoot || I <= 0 || I > 100000) return false; FState->Resolution = I; return true;
      case WIA_IPA_DATATYPE: if (FRoot || (I != 0 && I != 2 && I != 3)) return false; FState->DataType = I; return true;
      default: return false;
    }
  }
  bool GetPropertyAttributes(Cardinal Id, Cardinal& Flags, TLKWiaVariant& Values) override {
    if (!FRoot && Id == WIA_IPA_TYMED) {
      Flags = WIA_PROP_READ | WIA_PROP_WRITE | WIA_PROP_LIST;
      // Choice-list form: count 2, nominal TYMED_CALLBACK, then the two allowed values.
      Values = std::vector<Integer>{2, TYMED_CALLBACK, TYMED_CALLBACK, TYMED_MULTIPAGE_CALLBACK};
      return true;
    }
    return false;
  }
  // A scanner takes no pictures on command.
  bool DeviceCommand(const TLKGuid&, std::shared_ptr<TLKWiaDeviceItem>&) override { return false; }
  bool DeleteItem() override { return false; }
  bool CanTransfer() override { return !FRoot; }
  String GetErrorText() override { return FState->Error; }
  bool IsRoot() const { return FRoot; }
  TSaneWiaState& State() { return *FState; }

  Integer GetBandedData(const TLKWiaBandedData& Receiver) override {
    // Cleared first, so a cancel or a stop by the receiver leaves no error text.
    FState->Error.clear();
    if (FRoot) return LK_E_FAIL;
    // On every return below, S's destructor closes whatever was opened.
    TSaneSession S;
    auto Fail = [&](const String& Why) {
      FState->Error = Why;
      return LK_E_FAIL;
    };
    void* Parent = nullptr;
    if (S.Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &Parent) != TWRC_SUCCESS)
      return Fail("the scanner layer cannot start");
    S.MgrOpen = true;
    // Src is zero-initialised and at most size - 1 bytes are copied, so the name always ends in a
    // zero; longer names are cut.
    std::strncpy(S.Src.ProductName, FState->DeviceName.c_str(), sizeof S.Src.ProductName - 1);
    if (S.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &S.Src) != TWRC_SUCCESS)
      return Fail("the scanner " + FState->DeviceName + " cannot be opened");
    S.SrcOpen = true;
    // Resolution and data type are sent only when set, and their results are not checked. A
    // missing feeder, by contrast, stops the transfer.
    if (FState->Resolution > 0) {
      S.SetOne(ICAP_XRESOLUTION, TWTY_FIX32, LKFix32Bits(FState->Resolution));
      S.SetOne(ICAP_YRESOLUTION, TWTY_FIX32, LKFix32Bits(FState->Resolution));
    }
    if (FState->DataType >= 0)
      S.SetOne(ICAP_PIXELTYPE, TWTY_UINT16, FState->DataType == 0 ? TWPT_BW : FState->DataType == 2 ? TWPT_GRAY : TWPT_RGB);
    if (FState->Feeder == FEEDER && !S.SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1))
      return Fail("the scanner has no document feeder");
    // The scanner's dialog, when the acquisition dialog asked for it: the
    // user's settings go to the device and it scans on accept.
    S.UI.ShowUI = FState->ShowDialog ? 1 : 0;
    S.UI.ModalUI = S.UI.ShowUI;
    // Cleared before enabling, so the dialog is shown for one transfer only, even when enabling
    // fails.
    FState->ShowDialog = false;
    if (S.Call(&S.Src, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &S.UI) != TWRC_SUCCESS)
      return Fail("the scanner cannot start: " + S.Condition());
    S.Enabled = true;
    bool Ready = false;
    // Every call counts as a poll, including calls that bring no source event. A close request,
    // such as the user closing the dialog, ends the transfer as a cancel with LK_S_FALSE.
    for (int k = 0; k < kMaxPolls && !Ready; ++k) {
      TW_EVENT E{nullptr, MSG_NULL};
      if (S.Call(&S.Src, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &E) != TWRC_DSEVENT) continue;
      if (E.TWMessage == MSG_XFERREADY) Ready = true;
      if (E.TWMessage == MSG_CLOSEDSREQ) {
        FState->Error = "cancelled";
        return LK_S_FALSE;
      }
    }
    if (!Ready) return Fail("the scanner announced no picture");
    // Without the multi-page kind, the first page ends the transfer even when the feeder holds
    // more.
    const bool Multi = FState->Tymed == TYMED_MULTIPAGE_CALLBACK;
    Integer Delivered = 0;
    for (;;) {
      TW_HANDLE H = nullptr;
      const TW_UINT16 Rc = S.Call(&S.Src, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &H);
      if (Rc == TWRC_CANCEL) return LK_S_FALSE;
      if (Rc != TWRC_XFERDONE || !H) {
        if (H) LKGlobalFree(H);
        // The text counts the pages already handed over, for example "after 2 pages" when the
        // third page fails.
        return Fail(Delivered == 0 ? "the scan failed: " + S.Condition()
                                   : "the scan failed after " + std::to_string(Delivered) + " pages: " + S.Condition());
      }
      const auto* Bytes = static_cast<const Byte*>(LKGlobalLock(H));
      const size_t Size = LKGlobalSize(H);
      TLKWiaDataHeader Header;
      Header.guidFormatID = WiaImgFmt_MEMORYBMP;
      // The header's size is capped at the largest 32-bit value, but the bands cover the full
      // size.
      Header.lBufferSize = static_cast<std::int32_t>(std::min<size_t>(Size, 0x7FFFFFFF));
      Header.lPageCount = Delivered + 1;
      Integer Answer = Receiver(IT_MSG_DATA_HEADER, 0, 0, 0, sizeof Header, reinterpret_cast<const Byte*>(&Header));
      for (size_t At = 0; Answer == LK_S_OK && At < Size; At += kSaneBand) {
        const size_t N = std::min(kSaneBand, Size - At);
        // Progress is the share sent once this band is done. For 150000 bytes the bands start at
        // 0, 65536 and 131072, with 65536, 65536 and 18928 bytes, reporting 43, 87 and 100.
        Answer = Receiver(IT_MSG_DATA, 0, Integer((At + N) * 100 / Size), Integer(At), Integer(N), Bytes + At);
      }
      LKGlobalUnlock(H);
      LKGlobalFree(H);
      // Any answer other than LK_S_OK from the receiver stops the transfer with LK_S_FALSE.
      if (Answer != LK_S_OK) return LK_S_FALSE;
      ++Delivered;
      TW_PENDINGXFERS P{};
      // Ending this page's transfer returns in P.Count how many transfers the source still holds.
      S.Call(&S.Src, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &P);
      // With Pages 2 and five sheets in the feeder, page 1 gives Delivered 1 < 2 and continues.
      // Page 2 gives Delivered 2 and ends, and the destructor drops the remaining transfers.
      const bool More = Multi && P.Count > 0 && (FState->Pages == 0 || Delivered < FState->Pages);
      if (Receiver(More ? IT_MSG_NEW_PAGE : IT_MSG_TERMINATION, 0, 100, 0, 0, nullptr) != LK_S_OK) return LK_S_FALSE;
      if (!More) break;
    }
    return LK_S_OK;
  }

 private:
  // Owned jointly with the root and every image item it enumerated.
  std::shared_ptr<TSaneWiaState> FState;
  bool FRoot;
};

}  // namespace

void LKWiaSaneDevices(std::vector<TLKWiaDeviceProperties>& Devices) {
  for (const TSaneDeviceInfo& D : SaneListDevices()) {
    TLKWiaDeviceProperties P;
    // The SANE name goes into both Id and PortName; LKWiaSaneDevice expects it without the "sane:"
    // prefix.
    P.Id = "sane:" + D.Name;
    // Falls back to the SANE name when no vendor is given; otherwise vendor and model are joined
    // by a space.
    P.Name = D.Vendor.empty() ? D.Name : D.Vendor + " " + D.Model;
    P.VendorDescription = D.Vendor;
    P.Model = D.Model;
    P.PortName = D.Name;
    P.ServerName = "local";
    P.DriverVersion = "SANE";
    P.Type = 0x00010000;
    Devices.push_back(std::move(P));
  }
}

std::shared_ptr<TLKWiaDeviceItem> LKWiaSaneDevice(const String& Name) {
  bool Known = false;
  // SANE is asked for its device list on each call; a name it does not list gives null.
  for (const TSaneDeviceInfo& D : SaneListDevices()) Known = Known || D.Name == Name;
  if (!Known) return nullptr;
  // Each opened device gets fresh state with the struct's defaults, shared by its root and image
  // items.
  auto State = std::make_shared<TSaneWiaState>();
  State->DeviceName = Name;
  return std::make_shared<TSaneWiaItem>(State, true);
}

bool LKWiaSaneAskDialog(TLKWiaDeviceItem& Root, std::vector<std::shared_ptr<TLKWiaDeviceItem>>& Chosen) {
  // Only a scanner's root qualifies; for any other item this returns false and changes nothing.
  auto* S = dynamic_cast<TSaneWiaItem*>(&Root);
  if (!S || !S->IsRoot()) return false;
  S->State().ShowDialog = true;
  Chosen.clear();
  S->EnumChildItems(Chosen);
  return true;
}
