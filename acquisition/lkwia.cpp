/*
 * Wraps a device manager for scanners and cameras: it lists readable devices into info records,
 * connects to one by building a tree of items under its root, reads and writes item properties,
 * and transfers pictures through a banded-data callback that decodes each page into a bitmap. The
 * manager comes from a process-wide slot that is either set explicitly or filled lazily with the
 * system manager. Most public calls first run ConnectToDefault, so device 0 is opened on first
 * use, and the device list and item tree are filled lazily and rebuilt on reconnect or update.
 * Device events may arrive on another thread; they are stored in a shared atomic and forwarded to
 * the main thread. LKWiaMakeMemoryBitmap builds the header-less bitmap form that LKWiaDecodePage
 * accepts.
 */
#include "acquisition/lkwia.h"

#include "acquisition/lkwiasystem.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lklists.h"
#include "io/lumerakio.h"
#include "platform/atomicfile.h"
#include "platform/threads.h"
#include "platform/treeview.h"
#include "acquisition/lkwiasystem.h"

namespace {

// A device tree deeper than this, or with more items, is taken as broken
// (a device answering its own folder as its child would never end).
constexpr int kMaxTreeDepth = 64;
// Items are counted across one whole fill, not per level, so a wide shallow tree reaches this
// limit as surely as a deep one.
constexpr size_t kMaxTreeItems = 100000;
// Camera picture: synchronise requests while waiting for the new item.
constexpr int kSyncTries = 50;
// With these values the polling waits at most 50 pauses of 100 ms, about five seconds, plus the
// time the commands themselves take.
constexpr int kSyncPauseMs = 100;

// Compares all stored bytes at once, so two identifiers are equal only when every byte matches.
bool Equal(const TLKGuid& A, const TLKGuid& B) { return A.Bytes == B.Bytes; }

// FromText writes its output only on success, so an unparsable text yields a default-constructed
// identifier.
TLKGuid G(const char* Text) {
  TLKGuid g;
  TLKGuid::FromText(Text, g);
  return g;
}

// A text shaped like a braced identifier is written as one.
bool LooksLikeGuid(const String& T) {
  // Only the braces and the four dash positions are checked here, and longer texts pass; FromText
  // checks the hex digits and the exact length of 38.
  return T.size() > 37 && T[0] == '{' && T[37] == '}' && T[9] == '-' && T[14] == '-' && T[19] == '-' &&
         T[24] == '-';
}

}  // namespace

// Parsed once during static initialisation from their braced text.
const TLKGuid WiaImgFmt_MEMORYBMP = G("{B96B3CAA-0728-11D3-9D7B-0000F81EF32E}");
const TLKGuid WiaImgFmt_BMP = G("{B96B3CAB-0728-11D3-9D7B-0000F81EF32E}");
const TLKGuid WiaImgFmt_JPEG = G("{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}");
const TLKGuid WIA_CMD_SYNCHRONIZE = G("{9B26B7B2-ACAD-11D2-A093-00C04F72DC3C}");
const TLKGuid WIA_CMD_TAKE_PICTURE = G("{AF933CAC-ACAD-11D2-A093-00C04F72DC3C}");
const TLKGuid WIA_EVENT_ITEM_CREATED = G("{4C8F4EF5-E14F-11D2-B326-00C04F68CE61}");
const TLKGuid WIA_EVENT_ITEM_DELETED = G("{1D22A559-E14F-11D2-B326-00C04F68CE61}");
const TLKGuid WIA_EVENT_TREE_UPDATED = G("{C9859B91-4AB2-4CD6-A1FC-582EEC55E585}");

// Writes the 16 bytes in stored order, two uppercase hex digits each, with a dash before bytes 4,
// 6, 8 and 10, giving 8-4-4-4-12 digit groups inside braces, 38 characters in all.
String TLKGuid::ToText() const {
  static const char* kHex = "0123456789ABCDEF";
  String t = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) t += '-';
    t += kHex[Bytes[i] >> 4];
    t += kHex[Bytes[i] & 15];
  }
  return t + "}";
}

// Accepts upper- or lower-case digits and fills each byte high nibble first. For example, the
// digits "0A" make byte 0 equal to 0x0A. The text round-trips with ToText, and Out is left
// untouched on any failure.
bool TLKGuid::FromText(const String& Text, TLKGuid& Out) {
  if (Text.size() != 38 || !LooksLikeGuid(Text)) return false;
  TLKGuid g;
  int n = 0;
  for (size_t i = 1; i < 37; ++i) {
    if (Text[i] == '-') continue;
    const char c = Text[i];
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0 || n >= 32) return false;
    // An even n places the digit in the high half of byte n/2, and an odd n places it in the low
    // half.
    g.Bytes[n / 2] = Byte(g.Bytes[n / 2] | (n % 2 ? v : v << 4));
    ++n;
  }
  if (n != 32) return false;
  Out = g;
  return true;
}

// Flag bit n maps to kind n+1 for bits 0 to 17, so Flags 0x5 (bits 0 and 2) gives kinds 1 and 3.
// The removed and mask flags are mapped separately.
TLKWiaItemType WiaItemTypeToSet(Cardinal Flags) {
  TLKWiaItemType s;
  for (int n = 0; n <= 17; ++n)
    if (Flags & (1u << n)) s.Include(static_cast<TLKWiaItemKind>(n + 1));
  if (Flags & WiaItemTypeRemoved) s.Include(witRemoved);
  if (Flags & WiaItemTypeMask) s.Include(witMask);
  return s;
}

TLKWiaVariant TLKWiaValues::GetValues(Integer Index) const {
  // Count and the stored vector can disagree, so both bounds are checked; out of range gives an
  // empty variant.
  if (Index < 0 || Index >= Count || size_t(Index) >= Values.size()) return {};
  return Values[size_t(Index)];
}

// ---------------------------------------------------------------------------

TLKWia::TLKWia(TComponent* Owner)
    : FOwner(Owner),
      FManager(LKWiaGetManager()),
      FLatestEvent(std::make_shared<std::atomic<TLKWiaEvent>>(lkeNone)),
      FAlive(std::make_shared<std::atomic<bool>>(true)) {
  // Without a manager no events are registered, and later calls find no device.
  if (!FManager) return;
  // The sink may run on a device thread: it stores the event and posts the
  // tree-changed call to the main thread, where this object is checked
  // for life before it is used.
  auto Latest = FLatestEvent;
  // The shared pointers are captured by value, so the callback can still read them after this
  // object is gone; Self is dereferenced only after Alive has been checked on the main thread.
  auto Alive = FAlive;
  TLKWia* Self = this;
  auto Registration = FManager->RegisterEvents([Latest, Alive, Self](const TLKGuid& Event) {
    TLKWiaEvent e = Equal(Event, WIA_EVENT_TREE_UPDATED)   ? lkeTreeUpdated
                    : Equal(Event, WIA_EVENT_ITEM_CREATED) ? lkeItemCreated
                    : Equal(Event, WIA_EVENT_ITEM_DELETED) ? lkeItemDeleted
                                                           : lkeNone;
    // Events other than tree-updated, item-created and item-deleted are dropped, as are any that
    // arrive after destruction began.
    if (e == lkeNone || !Alive->load()) return;
    Latest->store(e);
    PostToMainThread([Alive, Self] {
      if (Alive->load()) Self->DoItemsTreeUpdated();
    });
  });
  // Keeping the registration is what keeps the callback subscribed; clearing it in the destructor
  // ends delivery.
  if (Registration) FRegistrations.push_back(std::move(Registration));
}

TLKWia::~TLKWia() {
  // Cleared first so that tree-changed calls already posted to the main thread skip this object;
  // the item tree is then released before the device list.
  FAlive->store(false);
  FRegistrations.clear();
  FRoot.reset();
  FDevices.clear();
}

void TLKWia::EmptyDeviceInfo() { FDevices.clear(); }

void TLKWia::FillDevices() {
  if (!FManager) return;
  std::vector<TLKWiaDeviceProperties> List;
  // The old list is replaced only when enumeration succeeds. Unreadable devices are skipped, so
  // device indexes count only readable ones.
  if (!FManager->EnumDevices(List)) return;
  EmptyDeviceInfo();
  for (const auto& D : List) {
    if (!D.Readable) continue;
    auto Info = std::make_unique<TLKWiaDeviceInfo>();
    Info->Name = D.Name;
    Info->DeviceID = D.Id;
    Info->DriverVersion = D.DriverVersion;
    Info->PortName = D.PortName;
    Info->ServerName = D.ServerName;
    Info->VendorDescription = D.VendorDescription;
    // The device type is taken from the high 16 bits. For example, 0x00020001 gives High 2 and a
    // camera; anything other than 2 or 3 counts as a scanner.
    const Cardinal High = Cardinal(D.Type) >> 16;
    Info->DeviceType = High == 2 ? lkwDigitalCamera : High == 3 ? lkwStreamingVideo : lkwScanner;
    FDevices.push_back(std::move(Info));
  }
}

TLKWiaDeviceInfo* TLKWia::GetDevicesInfo(Integer I) {
  // An empty list is enumerated again on every call, so with no devices each query asks the
  // manager anew.
  if (FDevices.empty()) FillDevices();
  return I >= 0 && size_t(I) < FDevices.size() ? FDevices[size_t(I)].get() : nullptr;
}

Integer TLKWia::GetDevicesInfoCount() {
  // Asking for the count also opens device 0 when nothing is connected.
  ConnectToDefault();
  if (FDevices.empty()) FillDevices();
  return Integer(FDevices.size());
}

bool TLKWia::HasDevice(Integer I) {
  if (FDevices.empty()) FillDevices();
  return I >= 0 && size_t(I) < FDevices.size();
}

bool TLKWia::ConnectTo(Integer I) {
  if (!FManager) return false;
  FRoot.reset();
  // The index is recorded even when the connection then fails, so GetDevicesInfo(FConnectedDevice)
  // can return null later.
  FConnectedDevice = I;
  if (!HasDevice(I)) return false;
  auto Device = FManager->CreateDevice(FDevices[size_t(I)]->DeviceID);
  if (!Device) return false;
  FRoot = std::make_unique<TLKWiaItem>();
  FRoot->ItemInterface = std::move(Device);
  // Reset on every connect from the device type: true for scanners and video devices, false for
  // cameras.
  CaptureOnTransfer = FDevices[size_t(I)]->DeviceType != lkwDigitalCamera;
  FillItemChildren(FRoot.get());
  return true;
}

bool TLKWia::ConnectToDefault() {
  // An existing connection is kept whichever device it is; only with no root is device 0 opened.
  if (FRoot) return true;
  return ConnectTo(0);
}

bool TLKWia::ConnectToUsingDialog() {
  // The current tree is dropped before the dialog, so a cancelled dialog leaves no connection.
  FRoot.reset();
  String Id;
  if (!FManager || !FManager->SelectDevice(Id)) return false;
  if (FDevices.empty()) FillDevices();
  for (size_t i = 0; i < FDevices.size(); ++i)
    if (FDevices[i]->DeviceID == Id) return ConnectTo(Integer(i));
  return false;
}

namespace {

// One instance carries the item counter through the whole recursion. Only children whose kinds
// include folder are descended into, and past kMaxTreeDepth an item keeps its own kinds but gets
// no children.
struct TTreeFill {
  size_t Items = 0;
  void Fill(TLKWiaItem* Item, int Depth) {
    Cardinal Flags = 0;
    if (Item->ItemInterface && Item->ItemInterface->GetItemType(Flags)) Item->Kinds = WiaItemTypeToSet(Flags);
    std::vector<std::shared_ptr<TLKWiaDeviceItem>> Children;
    if (!Item->ItemInterface || Depth >= kMaxTreeDepth || !Item->ItemInterface->EnumChildItems(Children)) return;
    for (auto& C : Children) {
      // A null child ends this level's listing. Once the count passes the limit, every further
      // child at every level is refused, so the fill stops.
      if (!C || ++Items > kMaxTreeItems) return;
      auto Sub = std::make_unique<TLKWiaItem>();
      Sub->ItemInterface = C;
      Cardinal F = 0;
      if (C->GetItemType(F)) Sub->Kinds = WiaItemTypeToSet(F);
      TLKWiaItem* Raw = Sub.get();
      Item->SubItems.push_back(std::move(Sub));
      if (Raw->Kinds.Contains(witFolder)) Fill(Raw, Depth + 1);
    }
  }
};

}  // namespace

// Replaces the root's children with the items the user chose. Each is filled from depth 1, and one
// counter is shared across all of them.
bool TLKWia::ShowAcquireDialog(bool CommonDialog) {
  if (!ConnectToDefault() || !FManager) return false;
  FRoot->SubItems.clear();
  std::vector<std::shared_ptr<TLKWiaDeviceItem>> Chosen;
  if (!FManager->DeviceDialog(*FRoot->ItemInterface, CommonDialog, Chosen)) return false;
  TTreeFill Fill;
  for (auto& C : Chosen) {
    if (!C) continue;
    auto Sub = std::make_unique<TLKWiaItem>();
    Sub->ItemInterface = C;
    Fill.Fill(Sub.get(), 1);
    FRoot->SubItems.push_back(std::move(Sub));
  }
  return true;
}

void TLKWia::FillItemChildren(TLKWiaItem* Item) {
  if (!Item) return;
  TTreeFill Fill;
  Fill.Fill(Item, 0);
}

void TLKWia::UpdateItems() {
  if (!FRoot) return;
  // Rebuilds from scratch: every TLKWiaItem pointer handed out before, including tree-node data,
  // is freed here.
  FRoot->SubItems.clear();
  FillItemChildren(FRoot.get());
}

// Searches depth first, descending only into folders. Last reverses the order at every level. For
// root children [folder(img1, img2), img3], false returns img1 and true returns img3.
TLKWiaItem* TLKWia::FindImageItem(TLKWiaItem* From, bool Last) {
  const size_t n = From->SubItems.size();
  for (size_t k = 0; k < n; ++k) {
    TLKWiaItem* S = From->SubItems[Last ? n - 1 - k : k].get();
    if (S->Kinds.Contains(witImage)) return S;
    if (S->Kinds.Contains(witFolder))
      if (TLKWiaItem* Found = FindImageItem(S, Last)) return Found;
  }
  return nullptr;
}

bool TLKWia::GetDefaultItem(TLKWiaItem*& Item, bool Last) {
  // An item the caller already gave is used as is; only a null Item triggers the search.
  if (Item) return true;
  if (!FRoot) return false;
  Item = FindImageItem(FRoot.get(), Last);
  return Item != nullptr;
}

String WiaItemCaption(TLKWiaItem* Item, bool WithKinds) {
  if (!Item || !Item->ItemInterface) return String();
  TLKWiaVariant V;
  String Name;
  // The name is used only when the device reports it as text; otherwise it stays empty.
  if (Item->ItemInterface->ReadProperty(WIA_IPA_ITEM_NAME, V) && std::holds_alternative<String>(V))
    Name = std::get<String>(V);
  if (!WithKinds) return Name;
  static const char* kWords[] = {" Free",          " Image",     " File",     " Folder",    " Root",
                                 " Analyze",       " Audio",     " Device",   " Deleted",   " Disconnected",
                                 " HPanorama",     " VPanorama", " Burst",    " Storage",   " Transfer",
                                 " Generated",     " HasAttachments", " Video"};
  // The name is followed by a word for each listed kind in the set, plus Removed, inside " ( " and
  // " )".
  String T = Name + " ( ";
  for (int k = 0; k < 18; ++k)
    if (Item->Kinds.Contains(static_cast<TLKWiaItemKind>(k))) T += kWords[k];
  if (Item->Kinds.Contains(witRemoved)) T += " Removed";
  return T + " )";
}

void TLKWia::FillTreeView(TTreeNodes* Nodes, bool WithKinds) {
  if (!Nodes) return;
  if (!FRoot) ConnectTo(0);
  if (!FRoot) return;
  // Node data holds a raw item pointer that stays valid only until the tree is rebuilt. Deleted
  // items are skipped with their whole subtree, and the device is asked once per item.
  std::function<void(TTreeNode*, TLKWiaItem*)> Add = [&](TTreeNode* Parent, TLKWiaItem* Item) {
    TTreeNode* Node = Nodes->AddChild(Parent, WiaItemCaption(Item, WithKinds));
    Node->SetData(Item);
    for (auto& S : Item->SubItems)
      if (!IsItemDeleted(S.get())) Add(Node, S.get());
  };
  Add(nullptr, FRoot.get());
}

bool TLKWia::GetItemThumbnail(TLKWiaItem* Item, TLKBitmap* Bitmap) {
  if (!Bitmap) return false;
  ConnectToDefault();
  if (!GetDefaultItem(Item, false) || !Item->ItemInterface) return false;
  return LKWiaItemThumbnail(*Item->ItemInterface, Bitmap);
}

// The device sends 3 bytes per pixel in rows padded to a multiple of 4. For example, Width 5 gives
// 15 bytes and a stride of 16. Rows are stored bottom-up, so device row y goes to scanline
// Height-1-y.
bool LKWiaItemThumbnail(TLKWiaDeviceItem& Item, TLKBitmap* Bitmap) {
  if (!Bitmap) return false;
  TLKWiaVariant Data, W, H;
  if (!Item.ReadProperty(WIA_IPC_THUMBNAIL, Data) || !Item.ReadProperty(WIA_IPC_THUMB_WIDTH, W) ||
      !Item.ReadProperty(WIA_IPC_THUMB_HEIGHT, H))
    return false;
  if (!std::holds_alternative<std::vector<Byte>>(Data) || !std::holds_alternative<Integer>(W) ||
      !std::holds_alternative<Integer>(H))
    return false;
  const Integer Width = std::get<Integer>(W), Height = std::get<Integer>(H);
  const auto& Bytes = std::get<std::vector<Byte>>(Data);
  if (Width <= 0 || Height <= 0) return false;
  TProgressRec Pr;
  const Int64 Stride = (Int64(Width) * 3 + 3) & ~Int64(3);
  // The device's sizes are checked against what it sent: only whole rows
  // that are there are copied.
  if (Int64(Bytes.size()) < Stride || !LKAllowPicture(Width, Height, 24, Pr, "thumbnail")) return false;
  Bitmap->Allocate(Width, Height, lk24RGB);
  // Rows the device did not send are filled with zeros.
  const Int64 Rows = std::min<Int64>(Height, Int64(Bytes.size()) / Stride);
  for (Integer y = 0; y < Height; ++y) {
    Byte* Dst = static_cast<Byte*>(Bitmap->GetScanLine(Height - 1 - y));
    if (y < Rows) std::memcpy(Dst, Bytes.data() + Stride * y, size_t(Width) * 3);
    else std::memset(Dst, 0, size_t(Width) * 3);
  }
  return true;
}

bool TLKWia::DeleteItem(TLKWiaItem* Item) { return Item && Item->ItemInterface && Item->ItemInterface->DeleteItem(); }

bool TLKWia::IsItemDeleted(TLKWiaItem* Item) {
  // The device is asked afresh each time; a failed query counts as not deleted.
  Cardinal Flags = 0;
  return Item && Item->ItemInterface && Item->ItemInterface->GetItemType(Flags) &&
         WiaItemTypeToSet(Flags).Contains(witDeleted);
}

// ---------------------------------------------------------------------------
// Properties

TLKWiaVariant TLKWia::GetItemProperty(Cardinal Id, TLKWiaItem* Item) {
  // Identifier values are returned as braced text, so callers see strings. A failed read gives an
  // empty variant.
  ConnectToDefault();
  if (!GetDefaultItem(Item, false) || !Item->ItemInterface) return {};
  TLKWiaVariant V;
  if (!Item->ItemInterface->ReadProperty(Id, V)) return {};
  if (std::holds_alternative<TLKGuid>(V)) return std::get<TLKGuid>(V).ToText();
  return V;
}

TLKWiaVariant TLKWia::GetDeviceProperty(Cardinal Id) {
  ConnectToDefault();
  if (!FRoot) return {};
  return GetItemProperty(Id, FRoot.get());
}

bool TLKWia::SetItemPropertyVariant(Cardinal Id, const TLKWiaVariant& Value, TLKWiaItem* Item) {
  ConnectToDefault();
  if (!GetDefaultItem(Item, false) || !Item->ItemInterface) return false;
  TLKGuid g;
  // Only the first 38 characters are parsed. A text that fails parsing is written as a plain
  // string.
  if (std::holds_alternative<String>(Value) && LooksLikeGuid(std::get<String>(Value)) &&
      TLKGuid::FromText(std::get<String>(Value).substr(0, 38), g))
    return Item->ItemInterface->WriteProperty(Id, g);
  return Item->ItemInterface->WriteProperty(Id, Value);
}

bool TLKWia::SetItemProperty(Cardinal Id, const TLKWiaVariant& Value, TLKWiaItem* Item) {
  return SetItemPropertyVariant(Id, Value, Item);
}

bool TLKWia::SetDevicePropertyVariant(Cardinal Id, const TLKWiaVariant& Value) {
  ConnectToDefault();
  return FRoot && SetItemPropertyVariant(Id, Value, FRoot.get());
}

bool TLKWia::SetDeviceProperty(Cardinal Id, const TLKWiaVariant& Value) { return SetDevicePropertyVariant(Id, Value); }

void TLKWia::GetItemPropertyAttrib(Cardinal Id, TLKWiaItem* Item, TLKWiaAttrib& Attributes,
                                   std::unique_ptr<TLKWiaValues>& Values) {
  // Fresh empty results are set before anything else, so every early return leaves empty values
  // and no attributes.
  Values = std::make_unique<TLKWiaValues>();
  Attributes = TLKWiaAttrib();
  ConnectToDefault();
  if (!GetDefaultItem(Item, false) || !Item->ItemInterface) return;
  Cardinal Flags = 0;
  TLKWiaVariant V;
  if (!Item->ItemInterface->GetPropertyAttributes(Id, Flags, V)) return;
  // Flag bits 0 to 6 map to attribute kinds 0 to 6; cacheable is taken from its own flag.
  for (int b = 0; b < 7; ++b)
    if (Flags & (1u << b)) Attributes.Include(static_cast<TLKWiaAttribKind>(b));
  if (Flags & WIA_PROP_CACHEABLE) Attributes.Include(lkwaCacheable);
  if (const auto* Ints = std::get_if<std::vector<Integer>>(&V)) {
    const auto& L = *Ints;
    if (Attributes.Contains(lkwaRange)) {
      // The range layout is min, nominal, max, step, and a shorter list fills only the leading
      // fields.
      if (L.size() > 0) Values->RangeMin = L[0];
      if (L.size() > 1) Values->Nominal = L[1];
      if (L.size() > 2) Values->RangeMax = L[2];
      if (L.size() > 3) Values->RangeStep = L[3];
    } else if (Attributes.Contains(lkwaList)) {
      if (L.size() > 1) Values->Nominal = L[1];
      // The count the device states is held to the values it sent.
      const Int64 Stated = L.empty() ? 0 : std::max<Int64>(0, L[0]);
      // The list layout is [count, nominal, values...]. For {5, 2, 1, 2, 3} the stated count is 5
      // but only 3 values follow, so Count is 3.
      const Int64 Count = std::min<Int64>(Stated, Int64(L.size()) - 2 < 0 ? 0 : Int64(L.size()) - 2);
      for (Int64 k = 0; k < Count; ++k) Values->Values.push_back(L[size_t(k + 2)]);
      Values->Count = Integer(Count);
    } else if (Attributes.Contains(lkwaFlag)) {
      if (!L.empty()) Values->Nominal = L[0];
    }
  } else if (const auto* Texts = std::get_if<std::vector<Byte>>(&V); Texts && Attributes.Contains(lkwaList)) {
    // A list of identifiers comes as 16 bytes each.
    const size_t n = Texts->size() / 16;
    for (size_t k = 0; k < n; ++k) {
      TLKGuid g;
      std::memcpy(g.Bytes.data(), Texts->data() + k * 16, 16);
      Values->Values.push_back(g.ToText());
    }
    Values->Count = Integer(n);
  }
}

// ---------------------------------------------------------------------------
// Transfer

bool LKWiaDecodePage(const TLKGuid& Format, const Byte* Data, Int64 Size, TLKBitmap* Bitmap, TIOParamsVals& Params,
                     String& Why) {
  const bool Memory = Format == WiaImgFmt_MEMORYBMP;
  std::vector<Byte> File;
  if (Memory) {
    // A memory bitmap is a BMP file without its 14-byte file header: the
    // header is put back, its pixel offset after the info header and the
    // palette the info header announces.
    if (Size < 40) {
      Why = "the memory bitmap is shorter than its header";
      return false;
    }
    // All header fields are read little-endian.
    auto U32 = [&](Int64 At) { return Cardinal(Data[At]) | Cardinal(Data[At + 1]) << 8 | Cardinal(Data[At + 2]) << 16 | Cardinal(Data[At + 3]) << 24; };
    const Cardinal HeaderSize = U32(0), Compression = U32(16), Used = U32(32);
    const Integer Bits = Data[14] | Data[15] << 8;
    if (HeaderSize < 40 || HeaderSize > Cardinal(Size)) {
      Why = "the memory bitmap has a broken header";
      return false;
    }
    // With no used-colour count, depths up to 8 bits imply 1 << Bits entries: 8 bits gives 256,
    // and deeper pixels have no palette.
    const Int64 Colours = Used ? Int64(Used) : (Bits <= 8 ? Int64(1) << Bits : 0);
    const Int64 Masks = HeaderSize == 40 && Compression == 3 ? 12 : 0;
    // For a 40-byte header at 8 bits with no stated count, the offset is 14 + 40 + 1024 = 1078; at
    // 24 bits it is 54. The +12 covers the three colour masks of a 40-byte header with compression
    // 3.
    const Int64 Offset = 14 + Int64(HeaderSize) + Masks + std::min<Int64>(Colours, 256) * 4;
    File.resize(size_t(14 + Size));
    File[0] = 'B';
    File[1] = 'M';
    for (int k = 0; k < 4; ++k) {
      // The file size field counts the restored 14-byte header plus the data.
      File[size_t(2 + k)] = Byte(Int64(File.size()) >> (8 * k));
      File[size_t(10 + k)] = Byte(Offset >> (8 * k));
    }
    std::memcpy(File.data() + 14, Data, size_t(Size));
  }
  TLKMemStream Stream(Memory ? File.data() : Data, Memory ? Int64(File.size()) : Size);
  TLumerakIO IO;
  IO.SetAttachedLKBitmap(Bitmap);
  if (Memory || Format == WiaImgFmt_BMP) IO.LoadFromStreamBMP(&Stream);
  else if (Format == WiaImgFmt_JPEG) IO.LoadFromStreamJpeg(&Stream);
  else IO.SetAbortedWith("the device sent a page in a format that cannot be read");
  const bool Ok = !IO.GetAborted();
  if (Ok) Params.Assign(IO.GetIOParams());
  else Why = IO.GetAbortReason();
  // The target bitmap is detached before IO goes out of scope.
  IO.SetAttachedLKBitmap(nullptr);
  return Ok;
}

bool TLKWia::GetPage(const TLKWiaDataHeader& Header, const Byte* Data, Int64 Size) {
  TLKBitmap Scratch;
  // Without TargetBitmap the decoded picture exists only during this call, so it reaches the
  // caller only through OnPage.
  TLKBitmap* Target = TargetBitmap ? TargetBitmap : &Scratch;
  TIOParamsVals Params;
  const bool Jpeg = Equal(Header.guidFormatID, WiaImgFmt_JPEG);
  String Why;
  const bool Decoded = LKWiaDecodePage(Header.guidFormatID, Data, Size, Target, Params, Why);
  // The raw page bytes are dumped before the decode result is checked, so undecodable pages are
  // dumped too.
  if (!DumpFileName.empty()) {
    // A dump that cannot be written whole leaves the last one as it was;
    // the page goes on all the same.
    try {
      WriteFileAtomically(DumpFileName, [&](TStream* Dump) {
        if (Size > 0) Dump->WriteBuffer(Data, Size);
      });
    } catch (const std::exception&) {
    }
  }
  // A page that could not be decoded is not handed on as if it were a
  // picture: the transfer reports the fault instead.
  if (!Decoded) {
    FLastError = "a page could not be read: " + Why;
    return false;
  }
  auto CopyInto = [&](TIOParamsVals* P) {
    if (!P) return;
    // For JPEG every decoded parameter is copied; for the others, only resolution, sample layout
    // and size.
    if (Jpeg) {
      P->Assign(&Params);
    } else {
      P->SetDpiX(Params.DPIX);
      P->SetDpiY(Params.DPIY);
      P->BITSPERSAMPLE = Params.BITSPERSAMPLE;
      P->SAMPLESPERPIXEL = Params.SAMPLESPERPIXEL;
      P->WIDTH = Params.WIDTH;
      P->HEIGHT = Params.HEIGHT;
    }
  };
  if (OnPage) {
    TObject* Out = nullptr;
    // OnPage may hand back a params object through Out; anything that is not TIOParamsVals is
    // ignored.
    OnPage(Target, Out);
    CopyInto(dynamic_cast<TIOParamsVals*>(Out));
  }
  PageInfo.DPIX = Params.DPIX;
  PageInfo.DPIY = Params.DPIY;
  // An owner that is an IO object gets the same parameters as the OnPage result.
  if (auto* IO = dynamic_cast<TLumerakIO*>(FOwner)) CopyInto(IO->GetIOParams());
  return true;
}

bool TLKWia::Transfer(TLKWiaItem* Item, bool Multi) {
  FLastError.clear();
  if (!FManager) {
    FLastError = "there is no picture-acquisition service";
    return false;
  }
  if (!ConnectToDefault()) {
    FLastError = "no scanner or camera could be opened";
    return false;
  }
  std::unique_ptr<TLKWiaItem> Made;  // an item the take-picture command returned
  // With CaptureOnTransfer a missing item is acceptable, because the capture below may provide
  // one.
  if (!GetDefaultItem(Item, false) && !CaptureOnTransfer) {
    FLastError = "the device has no picture to transfer";
    return false;
  }
  auto SetTymed = [&](TLKWiaItem* I) {
    if (!I || !I->ItemInterface) return;
    // The multipage mode is tried first when Multi is set; if its write fails, single-page
    // callback mode is set.
    if (!Multi || !I->ItemInterface->WriteProperty(WIA_IPA_TYMED, TYMED_MULTIPAGE_CALLBACK))
      I->ItemInterface->WriteProperty(WIA_IPA_TYMED, TYMED_CALLBACK);
  };
  SetTymed(Item);
  const bool Camera = GetDevicesInfo(FConnectedDevice) && GetDevicesInfo(FConnectedDevice)->DeviceType == lkwDigitalCamera;
  bool Captured = false;
  if (CaptureOnTransfer) {
    // Cleared before the command so that only events raised after it end the wait.
    FLatestEvent->store(lkeNone);
    std::shared_ptr<TLKWiaDeviceItem> NewItem;
    Captured = FRoot->ItemInterface->DeviceCommand(WIA_CMD_TAKE_PICTURE, NewItem);
    if (Camera) {
      // Each round asks the device to synchronise and stops as soon as any event is stored. The
      // newest image in the rebuilt tree is then taken.
      for (int k = 0; k < kSyncTries && FLatestEvent->load() == lkeNone; ++k) {
        std::shared_ptr<TLKWiaDeviceItem> Ignored;
        FRoot->ItemInterface->DeviceCommand(WIA_CMD_SYNCHRONIZE, Ignored);
        if (FLatestEvent->load() != lkeNone) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kSyncPauseMs));
      }
      UpdateItems();
      Item = FindImageItem(FRoot.get(), true);
    }
    // An item returned by the command overrides the one found by polling; Made owns it until this
    // call returns.
    if (NewItem) {
      Made = std::make_unique<TLKWiaItem>();
      Made->ItemInterface = NewItem;
      Cardinal F = 0;
      if (NewItem->GetItemType(F)) Made->Kinds = WiaItemTypeToSet(F);
      Item = Made.get();
    }
    SetTymed(Item);
  }
  if (!Item || !Item->ItemInterface) {
    const String Why = FRoot->ItemInterface->GetErrorText();
    FLastError = Why.empty() ? String("the device has no picture to transfer") : Why;
    return false;
  }
  // The format is written before CanTransfer is asked, so the check applies to the chosen format.
  if (ImageFormat == lktfBitmap) Item->ItemInterface->WriteProperty(WIA_IPA_FORMAT, WiaImgFmt_MEMORYBMP);
  else if (ImageFormat == lktfJpeg) Item->ItemInterface->WriteProperty(WIA_IPA_FORMAT, WiaImgFmt_JPEG);
  if (!Item->ItemInterface->CanTransfer()) {
    FLastError = "the item cannot transfer data";
    return false;
  }

  TLKWiaDataHeader Header;
  bool HaveHeader = false, Fault = false;
  Integer Pages = 0;
  std::vector<Byte> Data;
  const Int64 Limit = LKMemoryAllocationLimit();
  auto Fail = [&](const String& Why) {
    if (!Fault) FLastError = Why;
    Fault = true;
  };
  // Runs once per device message. The first fault is kept in FLastError, and every later call
  // answers S_FALSE so the device stops.
  TLKWiaBandedData Receiver = [&](Integer Message, Integer, Integer Percent, Integer, Integer Length,
                                  const Byte* Buffer) -> Integer {
    Integer Answer = LK_S_OK;
    if (Fault) return LK_S_FALSE;
    switch (Message) {
      case IT_MSG_DATA_HEADER:
        if (!Buffer || Length < Integer(sizeof Header)) {
          Fail("the device sent a short data header");
          break;
        }
        std::memcpy(&Header, Buffer, sizeof Header);
        HaveHeader = true;
        break;
      // Bands accumulate in Data until the page ends; the limit is applied to the running total.
      case IT_MSG_DATA:
        // Every band is checked against what the device can sensibly send
        // and what one page may take in memory.
        if (Length < 0 || (Length > 0 && !Buffer)) Fail("the device sent a band of impossible length");
        else if (Int64(Data.size()) + Length > Limit) Fail("the device sent more data than a picture may take");
        else Data.insert(Data.end(), Buffer, Buffer + Length);
        break;
      case IT_MSG_TERMINATION:
      case IT_MSG_NEW_PAGE:
        // A page end without a header drops the gathered bytes without decoding them. A decode
        // failure keeps GetPage's own message in FLastError.
        if (HaveHeader) {
          if (GetPage(Header, Data.data(), Int64(Data.size()))) ++Pages;
          else Fault = true;
        }
        HaveHeader = false;
        // Each page is decoded from its own data alone.
        Data.clear();
        break;
      default:
        break;
    }
    if (Fault) return LK_S_FALSE;
    // The progress callback can stop the transfer by returning false, which the device reports as
    // S_FALSE.
    if (OnTransferProgress) Answer = OnTransferProgress(Percent) ? LK_S_OK : LK_S_FALSE;
    return Answer;
  };
  const Integer Rc = Item->ItemInterface->GetBandedData(Receiver);
  // A captured picture is deleted even when the transfer failed.
  if (CaptureOnTransfer && DeleteCapturedPicture && Camera && Captured) Item->ItemInterface->DeleteItem();
  if (Fault) return false;
  if (Rc != LK_S_OK) {
    const String Why = Item->ItemInterface->GetErrorText();
    // S_FALSE, from the progress callback or a fault, reads as stopped; other codes use the
    // device's error text when it has one.
    FLastError = Rc == LK_S_FALSE ? String("the transfer was stopped")
                                  : Why.empty() ? String("the device failed during the transfer") : Why;
    return false;
  }
  if (Pages == 0) {
    FLastError = "the device delivered no picture";
    return false;
  }
  return true;
}

void TLKWia::DoItemsTreeUpdated() {
  // Reached only through the main-thread post made by the event callback, after the life check.
  if (OnTreeChanged) OnTreeChanged(this);
}

// ---------------------------------------------------------------------------

namespace {

std::mutex gManagerLock;
// Kept apart from gManager so that an explicitly set null manager is remembered and the system
// manager is never created.
bool gManagerSet = false;
std::shared_ptr<TLKWiaManager> gManager;

}  // namespace

std::shared_ptr<TLKWiaManager> LKWiaSetManager(std::shared_ptr<TLKWiaManager> Manager) {
  std::lock_guard<std::mutex> Lock(gManagerLock);
  // The previous manager is returned only if one was actually set; a never-set slot gives null.
  auto Old = gManagerSet ? gManager : nullptr;
  gManager = std::move(Manager);
  gManagerSet = true;
  return Old;
}

std::shared_ptr<TLKWiaManager> LKWiaGetManager() {
  {
    std::lock_guard<std::mutex> Lock(gManagerLock);
    if (gManagerSet) return gManager;
  }
  // Created outside the lock. If another thread set a manager in the meantime, that one wins and
  // this one is dropped.
  auto System = LKWiaSystemManager();
  std::lock_guard<std::mutex> Lock(gManagerLock);
  if (!gManagerSet) {
    gManager = System;
    gManagerSet = true;
  }
  return gManager;
}

std::vector<Byte> LKWiaMakeMemoryBitmap(Integer Width, Integer Height, Integer Channels, Integer Dpi,
                                        const std::vector<Byte>& Rows) {
  // Rows must hold at least Width*Height*Channels tightly packed bytes, top row first; anything
  // else gives an empty result.
  if (Width <= 0 || Height <= 0 || (Channels != 1 && Channels != 3) ||
      Int64(Rows.size()) < Int64(Width) * Height * Channels)
    return {};
  const Integer Bits = Channels * 8;
  // For example, Width 3 with 3 channels gives 9 bytes per row and a stride of 12; Height 2 then
  // takes 24 pixel bytes after the 40-byte header.
  const Int64 Stride = (Int64(Width) * Channels + 3) & ~Int64(3);
  const Integer Palette = Channels == 1 ? 256 * 4 : 0;
  std::vector<Byte> Out(size_t(40 + Palette + Stride * Height), 0);
  auto Put32 = [&](size_t At, Cardinal V) {
    for (int k = 0; k < 4; ++k) Out[At + size_t(k)] = Byte(V >> (8 * k));
  };
  // Converts inch resolution to pixels per metre with rounding: 300 dpi gives 11811.
  const Cardinal PelsPerMeter = Cardinal(std::max(0.0, Dpi * 39.3701 + 0.5));
  Put32(0, 40);
  Put32(4, Cardinal(Width));
  Put32(8, Cardinal(Height));
  Out[12] = 1;
  Out[14] = Byte(Bits);
  Put32(20, Cardinal(Stride * Height));
  Put32(24, PelsPerMeter);
  Put32(28, PelsPerMeter);
  if (Channels == 1) {
    // A single channel gets a 256-entry grey palette, each entry holding i in its three colour
    // bytes, and a used count of 256, so LKWiaDecodePage places the pixels at offset 1078.
    Put32(32, 256);
    for (int i = 0; i < 256; ++i) Out[size_t(40 + i * 4)] = Out[size_t(41 + i * 4)] = Out[size_t(42 + i * 4)] = Byte(i);
  }
  Byte* Pix = Out.data() + 40 + Palette;
  for (Integer y = 0; y < Height; ++y) {
    const Byte* Src = Rows.data() + size_t(y) * size_t(Width) * size_t(Channels);
    // Rows are stored bottom-up, and three-channel pixels are written with the first and third
    // bytes swapped.
    Byte* Dst = Pix + Stride * (Height - 1 - y);
    if (Channels == 1) {
      std::memcpy(Dst, Src, size_t(Width));
    } else {
      for (Integer x = 0; x < Width; ++x) {
        Dst[x * 3] = Src[x * 3 + 2];
        Dst[x * 3 + 1] = Src[x * 3 + 1];
        Dst[x * 3 + 2] = Src[x * 3];
      }
    }
  }
  return Out;
}
