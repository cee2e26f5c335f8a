// The library's own source manager over SANE.
#include "acquisition/lktwsane.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "core/hylkdefs.h"
#include "core/lkbitmap.h"
#include "dialogs/lkscandlg.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/sane.h"
#include "platform/threads.h"
#include "core/lkdibcopy.h"

namespace {

// Option name and value pairs applied to every device opened after they are set.
std::vector<std::pair<String, String>> gExtraOptions;

// Pictures wider or longer than this are refused before anything is
// allocated (a device reporting absurd sizes must not exhaust memory).
constexpr Int64 kMaxSide = 1 << 17;
// A whole frame's raw bytes are also capped at 2^31. This is checked against the reported size and
// again while a native transfer grows its buffer.
constexpr Int64 kMaxBytes = Int64(1) << 31;

// One opened device and the state carried between protocol calls. The two pending flags are each
// reported once by the next event call.
struct TLKSaneSource {
  std::unique_ptr<TSaneDevice> Device;
  TW_IDENTITY Id{};
  bool XferReadyPending = false;
  bool CloseRequestPending = false;  // the user cancelled the source's dialog
  String Title;                      // vendor and model, the dialog's caption
  bool Scanning = false;       // a frame is started
  bool FrameDone = false;      // its data are all read
  // Valid only once EnsureFrame has accepted a frame.
  TSaneParameters Params;
  // Rows handed over in the current frame; it also gives the YOffset of the next memory block.
  Integer RowsDelivered = 0;
  Integer FinalLines = -1;     // known once an unknown-length frame ended
  // Failure code of the last call, reported and reset by DAT_STATUS.
  TW_UINT16 Condition = TWCC_SUCCESS;
  double Resolution = 0;       // of the frame started last
  // Only reported back by capability reads; which transfer runs depends on the operation the
  // caller sends.
  TW_UINT16 XferMech = TWSX_NATIVE;
  bool Indicators = true;
  bool HasFeeder = false;
  String FeederValue, FlatbedValue;
  std::vector<Byte> Carry;  // bytes read past the last whole row
  String FileName;            // of a file transfer ("" until the caller names one)
  TW_UINT16 FileFormat = TWFF_BMP;
};

// OpenCount counts manager opens. Devices is read at the first open. Next is the cursor of
// GETFIRST/GETNEXT. Sources maps identity Ids (device position plus one) to opened devices.
struct TLKSaneManager {
  Integer OpenCount = 0;
  std::vector<TSaneDeviceInfo> Devices;
  size_t Next = 0;
  String Default;  // the device chosen last (the first one until then)
  TW_UINT16 Condition = TWCC_SUCCESS;
  std::map<TW_UINT32, std::unique_ptr<TLKSaneSource>> Sources;
};

TLKSaneManager& Manager() {
  // One manager per process, built on first use and shared by every caller of the entry point.
  static TLKSaneManager M;
  return M;
}

// Id is the device's position plus one, so the first device is 1. Each name field is zeroed first
// and copied at most its size minus one, so it stays NUL-terminated and long names are cut.
// ProductName holds the device name that OpenSource matches against.
void FillIdentity(TW_IDENTITY& Id, size_t Index, const TSaneDeviceInfo& D) {
  std::memset(&Id, 0, sizeof Id);
  Id.Id = static_cast<TW_UINT32>(Index + 1);
  Id.Version.MajorNum = 1;
  Id.Version.Language = TWLG_USA;
  Id.Version.Country = TWCY_USA;
  Id.ProtocolMajor = 1;
  Id.ProtocolMinor = 9;
  Id.SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strncpy(Id.Manufacturer, D.Vendor.c_str(), sizeof Id.Manufacturer - 1);
  std::strncpy(Id.ProductFamily, D.Model.c_str(), sizeof Id.ProductFamily - 1);
  std::strncpy(Id.ProductName, D.Name.c_str(), sizeof Id.ProductName - 1);
}

// ---- containers

TW_HANDLE NewBlock(const void* Bytes, size_t Size) {
  // The caller owns the returned handle and must free it.
  TW_HANDLE H = LKGlobalAlloc(Size);
  std::memcpy(LKGlobalLock(H), Bytes, Size);
  LKGlobalUnlock(H);
  return H;
}

TW_HANDLE OneValueHandle(TW_UINT16 Type, TW_UINT32 Item) {
  TW_ONEVALUE O{Type, Item};
  return NewBlock(&O, sizeof O);
}

// Items are written at ItemSize bytes each, from the low bytes of each 32-bit value. Current is
// stored as given and the default is always the first item.
TW_HANDLE EnumerationHandle(TW_UINT16 Type, size_t ItemSize, const std::vector<TW_UINT32>& Items, size_t Current) {
  size_t Head = offsetof(TW_ENUMERATION, ItemList);
  std::vector<Byte> B(Head + ItemSize * Items.size());
  TW_ENUMERATION E{};
  E.ItemType = Type;
  E.NumItems = static_cast<TW_UINT32>(Items.size());
  E.CurrentIndex = static_cast<TW_UINT32>(Current);
  E.DefaultIndex = 0;
  std::memcpy(B.data(), &E, Head);
  for (size_t i = 0; i < Items.size(); ++i) std::memcpy(B.data() + Head + i * ItemSize, &Items[i], ItemSize);
  return NewBlock(B.data(), B.size());
}

// The value a caller sets: a one-value item or the current item of an
// enumeration, read within the block.
bool SetValue(const TW_CAPABILITY& Cap, TW_UINT32& Value) {
  // Enumeration items are 4 bytes for FIX32 and 2 otherwise. The current item must lie inside both
  // NumItems and the block: with 3 items, a CurrentIndex of 3 is refused. Range and array
  // containers are refused too, so SetCap reports them as bad values.
  size_t Size = LKGlobalSize(Cap.hContainer);
  auto* P = static_cast<const Byte*>(LKGlobalLock(Cap.hContainer));
  bool Ok = false;
  if (P && Cap.ConType == TWON_ONEVALUE && Size >= sizeof(TW_ONEVALUE)) {
    TW_ONEVALUE O;
    std::memcpy(&O, P, sizeof O);
    Value = O.Item;
    Ok = true;
  } else if (P && Cap.ConType == TWON_ENUMERATION && Size >= offsetof(TW_ENUMERATION, ItemList)) {
    TW_ENUMERATION E;
    std::memcpy(&E, P, offsetof(TW_ENUMERATION, ItemList));
    size_t ItemSize = E.ItemType == TWTY_FIX32 ? 4 : 2;
    size_t At = offsetof(TW_ENUMERATION, ItemList) + size_t(E.CurrentIndex) * ItemSize;
    if (E.CurrentIndex < E.NumItems && At + ItemSize <= Size) {
      Value = 0;
      std::memcpy(&Value, P + At, ItemSize);
      Ok = true;
    }
  }
  LKGlobalUnlock(Cap.hContainer);
  return Ok;
}

// ---- the device's state as capabilities

String Mode(TLKSaneSource& S) {
  // Empty when the device cannot report the option.
  String M;
  S.Device->GetString("mode", M);
  return M;
}

// Eight when the depth cannot be read.
Integer Depth(TLKSaneSource& S) {
  double D = 8;
  S.Device->GetNumber("depth", D);
  return static_cast<Integer>(D);
}

// A mode that is neither colour nor line-art counts as grey unless the depth is 1.
TW_UINT16 PixelType(TLKSaneSource& S) {
  String M = Mode(S);
  if (M == "Color") return TWPT_RGB;
  if (M == "Lineart" || Depth(S) == 1) return TWPT_BW;
  return TWPT_GRAY;
}

// Black-and-white prefers a Lineart mode and otherwise uses grey at depth 1. Grey and RGB raise a
// depth left at 1 back to 8. Any other type fails.
bool SetPixelType(TLKSaneSource& S, TW_UINT32 Type) {
  TSaneConstraint Modes;
  S.Device->GetConstraint("mode", Modes);
  auto Has = [&](const char* M) {
    for (const auto& X : Modes.Strings)
      if (X == M) return true;
    return false;
  };
  switch (Type) {
    case TWPT_BW:
      if (Has("Lineart")) return S.Device->SetString("mode", "Lineart");
      return S.Device->SetString("mode", "Gray") && S.Device->SetNumber("depth", 1);
    case TWPT_GRAY:
      if (!S.Device->SetString("mode", "Gray")) return false;
      if (Depth(S) == 1) S.Device->SetNumber("depth", 8);
      return true;
    case TWPT_RGB:
      if (!S.Device->SetString("mode", "Color")) return false;
      if (Depth(S) == 1) S.Device->SetNumber("depth", 8);
      return true;
    default:
      return false;
  }
}

double MmToInch(double Mm) { return Mm / 25.4; }

// Every successful answer is a freshly allocated container the caller must free. Unsupported
// capabilities, or options the device cannot read, end with CAPUNSUPPORTED and no container.
TW_UINT16 GetCap(TLKSaneSource& S, TW_CAPABILITY& Cap) {
  Cap.hContainer = nullptr;
  switch (Cap.Cap) {
    case ICAP_XFERMECH:
      Cap.ConType = TWON_ENUMERATION;
      // All three mechanisms are always offered. The current index is 2 for memory, 1 for file and
      // 0 otherwise.
      Cap.hContainer = EnumerationHandle(TWTY_UINT16, 2, {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY},
                                   S.XferMech == TWSX_MEMORY ? 2 : (S.XferMech == TWSX_FILE ? 1 : 0));
      return TWRC_SUCCESS;
    case ICAP_PIXELTYPE: {
      TSaneConstraint Modes;
      std::vector<TW_UINT32> Types;
      S.Device->GetConstraint("mode", Modes);
      bool Bw = false, Gray = false, Rgb = false;
      for (const auto& M : Modes.Strings) {
        if (M == "Lineart") Bw = true;
        if (M == "Gray") Gray = Bw = true;  // grey at one bit is line-art
        if (M == "Color") Rgb = true;
      }
      // Types come in the order black-and-white, grey, RGB. The current index stays 0 when the
      // device's present type is not among them.
      if (Bw) Types.push_back(TWPT_BW);
      if (Gray) Types.push_back(TWPT_GRAY);
      if (Rgb) Types.push_back(TWPT_RGB);
      TW_UINT16 Now = PixelType(S);
      size_t Cur = 0;
      for (size_t i = 0; i < Types.size(); ++i)
        if (Types[i] == Now) Cur = i;
      Cap.ConType = TWON_ENUMERATION;
      Cap.hContainer = EnumerationHandle(TWTY_UINT16, 2, Types, Cur);
      return TWRC_SUCCESS;
    }
    case ICAP_BITDEPTH: {
      TSaneConstraint Depths;
      std::vector<TW_UINT32> Items;
      size_t Cur = 0;
      // The current index is where a listed depth equals the device's depth. Without a list of
      // depths, the present depth is the only item.
      if (S.Device->GetConstraint("depth", Depths))
        for (double D : Depths.Values) {
          if (static_cast<Integer>(D) == Depth(S)) Cur = Items.size();
          Items.push_back(static_cast<TW_UINT32>(D));
        }
      if (Items.empty()) Items.push_back(static_cast<TW_UINT32>(Depth(S)));
      Cap.ConType = TWON_ENUMERATION;
      Cap.hContainer = EnumerationHandle(TWTY_UINT16, 2, Items, Cur);
      return TWRC_SUCCESS;
    }
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: {
      double Now = 0;
      TSaneConstraint R;
      // X and Y both read the single resolution option. A range constraint becomes a range whose
      // current and default are the present value, with a step of 1 when the device gives no
      // quantum. A value list becomes an enumeration whose current is an exact match. Otherwise a
      // one-value is returned.
      if (!S.Device->GetNumber("resolution", Now)) break;
      if (S.Device->GetConstraint("resolution", R) && R.IsRange) {
        TW_RANGE Range{TWTY_FIX32, LKFix32Bits(R.Min), LKFix32Bits(R.Max), LKFix32Bits(R.Quant > 0 ? R.Quant : 1),
                       LKFix32Bits(Now), LKFix32Bits(Now)};
        Cap.ConType = TWON_RANGE;
        Cap.hContainer = NewBlock(&Range, sizeof Range);
      } else if (!R.Values.empty()) {
        std::vector<TW_UINT32> Items;
        size_t Cur = 0;
        for (double V : R.Values) {
          if (V == Now) Cur = Items.size();
          Items.push_back(LKFix32Bits(V));
        }
        Cap.ConType = TWON_ENUMERATION;
        Cap.hContainer = EnumerationHandle(TWTY_FIX32, 4, Items, Cur);
      } else {
        Cap.ConType = TWON_ONEVALUE;
        Cap.hContainer = OneValueHandle(TWTY_FIX32, LKFix32Bits(Now));
      }
      return TWRC_SUCCESS;
    }
    case ICAP_UNITS:
      Cap.ConType = TWON_ONEVALUE;
      Cap.hContainer = OneValueHandle(TWTY_UINT16, TWUN_INCHES);
      return TWRC_SUCCESS;
    case ICAP_PIXELFLAVOR:
      Cap.ConType = TWON_ONEVALUE;
      Cap.hContainer = OneValueHandle(TWTY_UINT16, TWPF_CHOCOLATE);
      return TWRC_SUCCESS;
    case ICAP_PLANARCHUNKY:
      Cap.ConType = TWON_ONEVALUE;
      Cap.hContainer = OneValueHandle(TWTY_UINT16, TWPC_CHUNKY);
      return TWRC_SUCCESS;
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT: {
      TSaneConstraint R;
      // The physical size is the largest bottom-right coordinate, in millimetres, converted to
      // inches: 215.9 mm gives 8.5.
      if (!S.Device->GetConstraint(Cap.Cap == ICAP_PHYSICALWIDTH ? "br-x" : "br-y", R) || !R.IsRange) break;
      Cap.ConType = TWON_ONEVALUE;
      Cap.hContainer = OneValueHandle(TWTY_FIX32, LKFix32Bits(MmToInch(R.Max)));
      return TWRC_SUCCESS;
    }
    case CAP_FEEDERENABLED:
    case CAP_FEEDERLOADED: {
      if (!S.HasFeeder) break;
      String Now;
      S.Device->GetString("source", Now);
      Cap.ConType = TWON_ONEVALUE;
      // With a feeder, loaded is always reported true. Enabled is true when the present source
      // option equals the feeder's value.
      Cap.hContainer = OneValueHandle(TWTY_BOOL, Cap.Cap == CAP_FEEDERLOADED ? 1 : (Now == S.FeederValue ? 1 : 0));
      return TWRC_SUCCESS;
    }
    case CAP_INDICATORS:
      Cap.ConType = TWON_ONEVALUE;
      Cap.hContainer = OneValueHandle(TWTY_BOOL, S.Indicators ? 1 : 0);
      return TWRC_SUCCESS;
    case ICAP_UNDEFINEDIMAGESIZE: {
      double On = 0;
      if (!S.Device->GetNumber("hand-scanner", On)) break;
      Cap.ConType = TWON_ONEVALUE;
      Cap.hContainer = OneValueHandle(TWTY_BOOL, On != 0 ? 1 : 0);
      return TWRC_SUCCESS;
    }
    default:
      break;
  }
  S.Condition = TWCC_CAPUNSUPPORTED;
  return TWRC_FAILURE;
}

// Integer values use their low 16 bits. Units, flavour and chunky order accept only the single
// value GetCap reports. A non-zero feeder value selects the feeder option value and zero selects
// the flatbed one, failing when there is no feeder.
TW_UINT16 SetCap(TLKSaneSource& S, TW_CAPABILITY& Cap) {
  TW_UINT32 V = 0;
  if (!SetValue(Cap, V)) {
    S.Condition = TWCC_BADVALUE;
    return TWRC_FAILURE;
  }
  bool Ok = false;
  switch (Cap.Cap) {
    case ICAP_XFERMECH:
      Ok = (V & 0xFFFF) == TWSX_NATIVE || (V & 0xFFFF) == TWSX_FILE || (V & 0xFFFF) == TWSX_MEMORY;
      if (Ok) S.XferMech = static_cast<TW_UINT16>(V);
      break;
    case ICAP_PIXELTYPE: Ok = SetPixelType(S, V & 0xFFFF); break;
    case ICAP_BITDEPTH:
      Ok = S.Device->SetNumber("depth", V & 0xFFFF);
      break;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: Ok = S.Device->SetNumber("resolution", LKBitsFix32(V)); break;
    case ICAP_UNITS: Ok = (V & 0xFFFF) == TWUN_INCHES; break;
    case ICAP_PIXELFLAVOR: Ok = (V & 0xFFFF) == TWPF_CHOCOLATE; break;
    case ICAP_PLANARCHUNKY: Ok = (V & 0xFFFF) == TWPC_CHUNKY; break;
    case CAP_FEEDERENABLED:
      Ok = S.HasFeeder && S.Device->SetString("source", (V & 0xFFFF) ? S.FeederValue : S.FlatbedValue);
      break;
    case CAP_INDICATORS:
      S.Indicators = (V & 0xFFFF) != 0;
      Ok = true;
      break;
    case ICAP_UNDEFINEDIMAGESIZE: Ok = S.Device->SetBool("hand-scanner", (V & 0xFFFF) != 0); break;
    default:
      S.Condition = TWCC_CAPUNSUPPORTED;
      return TWRC_FAILURE;
  }
  if (!Ok) S.Condition = TWCC_BADVALUE;
  return Ok ? TWRC_SUCCESS : TWRC_FAILURE;
}

// ---- frames

TW_UINT16 Fault(TLKSaneSource& S, TSaneRead R) {
  // A jam maps to PAPERJAM, no documents to BUMMER and anything else to OPERATIONERROR. The device
  // is cancelled and the frame marked stopped. Only a cancelled read returns TWRC_CANCEL.
  S.Condition = R == TSaneRead::Jammed ? TWCC_PAPERJAM : (R == TSaneRead::NoDocuments ? TWCC_BUMMER : TWCC_OPERATIONERROR);
  S.Device->Cancel();
  S.Scanning = false;
  return R == TSaneRead::Cancelled ? TWRC_CANCEL : TWRC_FAILURE;
}

// Starts a frame when none is running; false (with the condition code)
// when the device fails or delivers a frame we do not take.
bool EnsureFrame(TLKSaneSource& S, TW_UINT16& Rc) {
  // While a frame is running this returns at once, so the callers can each call it freely before
  // reading.
  if (S.Scanning) return true;
  // Devices refuse option reads while they scan: the resolution is taken now.
  S.Resolution = 0;
  S.Device->GetNumber("resolution", S.Resolution);
  String Error;
  TSaneRead R = S.Device->Start(Error);
  if (R != TSaneRead::Data) {
    Rc = Fault(S, R);
    return false;
  }
  S.Scanning = true;
  S.FrameDone = false;
  S.RowsDelivered = 0;
  S.FinalLines = -1;
  S.Carry.clear();
  TSaneParameters P;
  // Negative Lines is allowed and stands for an unknown length. Such a frame counts one row in the
  // byte cap, while a length of 0 is refused.
  bool Ok = S.Device->GetParameters(P) && (P.Format == 0 || P.Format == 1) && P.PixelsPerLine > 0 &&
            P.PixelsPerLine <= kMaxSide && P.BytesPerLine > 0 && P.Lines <= kMaxSide && P.Lines != 0 &&
            (P.Depth == 1 || P.Depth == 8 || P.Depth == 16) &&
            Int64(P.BytesPerLine) * std::max<Int64>(P.Lines, 1) <= kMaxBytes;
  // A row must hold the pixels it claims.
  if (Ok) {
    // Example: 1000 RGB pixels at 16 bits need (1000*3*16+7)/8 = 6000 bytes, so a reported 5999 is
    // refused.
    Int64 Need = (Int64(P.PixelsPerLine) * (P.Format == 1 ? 3 : 1) * P.Depth + 7) / 8;
    Ok = P.BytesPerLine >= Need;
  }
  if (!Ok) {
    S.Condition = TWCC_OPERATIONERROR;
    S.Device->Cancel();
    S.Scanning = false;
    Rc = TWRC_FAILURE;
    return false;
  }
  S.Params = P;
  return true;
}

// Length is the reported line count, or the rows counted once an unknown-length frame ended (-1
// before then). Both resolutions are the one read at frame start.
void FillInfo(TLKSaneSource& S, TW_IMAGEINFO& Info) {
  std::memset(&Info, 0, sizeof Info);
  DoubleToFIX32(S.Resolution, Info.XResolution);
  Info.YResolution = Info.XResolution;
  const TSaneParameters& P = S.Params;
  Info.ImageWidth = P.PixelsPerLine;
  Info.ImageLength = P.Lines >= 0 ? P.Lines : S.FinalLines;
  Info.SamplesPerPixel = P.Format == 1 ? 3 : 1;
  for (int i = 0; i < Info.SamplesPerPixel; ++i) Info.BitsPerSample[i] = static_cast<TW_INT16>(P.Depth);
  Info.BitsPerPixel = static_cast<TW_INT16>(P.Depth * Info.SamplesPerPixel);
  Info.Planar = 0;
  Info.PixelType = P.Format == 1 ? TWPT_RGB : (P.Depth == 1 ? TWPT_BW : TWPT_GRAY);
  Info.Compression = TWCP_NONE;
}

// Reads whole rows into Dest (at most MaxRows); Rows gets how many. Ends
// the frame at the device's end of data.
TW_UINT16 ReadRows(TLKSaneSource& S, Byte* Dest, Int64 MaxRows, Int64& Rows) {
  // Carried bytes are used first, then 64 KiB reads continue until Want is filled or the frame
  // ends. Surplus bytes go to Carry for the next call. Example: Bpl 3000 and MaxRows 10 give Want
  // 30000; a read of 65536 takes 30000 and carries 35536. Rows counts only whole rows.
  const Int64 Bpl = S.Params.BytesPerLine;
  Int64 Want = MaxRows * Bpl;
  Int64 Have = 0;
  if (!S.Carry.empty()) {
    Have = std::min<Int64>(S.Carry.size(), Want);
    std::memcpy(Dest, S.Carry.data(), Have);
    S.Carry.erase(S.Carry.begin(), S.Carry.begin() + Have);
  }
  std::vector<Byte> Chunk(64 * 1024);
  while (Have < Want && !S.FrameDone) {
    Integer Got = 0;
    String Error;
    TSaneRead R = S.Device->Read(Chunk.data(), static_cast<Integer>(Chunk.size()), Got, Error);
    if (R == TSaneRead::EndOfFrame) {
      S.FrameDone = true;
      break;
    }
    if (R != TSaneRead::Data) return Fault(S, R);
    Int64 Take = std::min<Int64>(Got, Want - Have);
    std::memcpy(Dest + Have, Chunk.data(), Take);
    Have += Take;
    if (Take < Got) S.Carry.insert(S.Carry.end(), Chunk.begin() + Take, Chunk.begin() + Got);
  }
  Rows = Have / Bpl;
  // Line-art arrives with 1 as black; the protocol's default flavour has 0
  // as black.
  if (S.Params.Depth == 1)
    for (Int64 i = 0; i < Rows * Bpl; ++i) Dest[i] = static_cast<Byte>(~Dest[i]);
  return TWRC_SUCCESS;
}

// A known length is finished when all its rows are delivered. An unknown length is finished when
// the device has ended and nothing is carried.
bool FrameFinished(const TLKSaneSource& S) {
  if (S.Params.Lines >= 0) return S.RowsDelivered >= S.Params.Lines;
  return S.FrameDone && S.Carry.empty();
}

// The caller's buffer is either a handle (locked, its room bounded by its allocated size) or a
// plain pointer. Room for less than one row is a bad value. Example: 65536 bytes at Bpl 3000 give
// 21 rows, cut to 10 when 10 rows of a known frame remain. The last block returns XFERDONE.
TW_UINT16 MemXfer(TLKSaneSource& S, TW_IMAGEMEMXFER& M) {
  TW_UINT16 Rc = TWRC_SUCCESS;
  if (!EnsureFrame(S, Rc)) return Rc;
  const Int64 Bpl = S.Params.BytesPerLine;
  Byte* Dest = (M.Memory.Flags & TWMF_HANDLE) ? static_cast<Byte*>(LKGlobalLock(M.Memory.TheMem))
                                              : static_cast<Byte*>(M.Memory.TheMem);
  size_t Room = (M.Memory.Flags & TWMF_HANDLE) ? std::min<size_t>(M.Memory.Length, LKGlobalSize(M.Memory.TheMem))
                                               : M.Memory.Length;
  if (!Dest || Int64(Room) < Bpl) {
    if (M.Memory.Flags & TWMF_HANDLE) LKGlobalUnlock(M.Memory.TheMem);
    S.Condition = TWCC_BADVALUE;
    return TWRC_FAILURE;
  }
  Int64 MaxRows = Int64(Room) / Bpl;
  if (S.Params.Lines >= 0) MaxRows = std::min<Int64>(MaxRows, S.Params.Lines - S.RowsDelivered);
  Int64 Rows = 0;
  Rc = ReadRows(S, Dest, MaxRows, Rows);
  if (M.Memory.Flags & TWMF_HANDLE) LKGlobalUnlock(M.Memory.TheMem);
  if (Rc != TWRC_SUCCESS) return Rc;
  // A frame of known length that ends early is a fault of the device.
  if (S.Params.Lines >= 0 && Rows < MaxRows && S.FrameDone) {
    S.Condition = TWCC_OPERATIONERROR;
    S.Scanning = false;
    return TWRC_FAILURE;
  }
  M.Compression = TWCP_NONE;
  M.BytesPerRow = static_cast<TW_UINT32>(Bpl);
  M.Columns = static_cast<TW_UINT32>(S.Params.PixelsPerLine);
  M.Rows = static_cast<TW_UINT32>(Rows);
  M.XOffset = 0;
  // YOffset is the count of rows sent before this block.
  M.YOffset = static_cast<TW_UINT32>(S.RowsDelivered);
  M.BytesWritten = static_cast<TW_UINT32>(Rows * Bpl);
  S.RowsDelivered += static_cast<Integer>(Rows);
  if (FrameFinished(S)) {
    if (S.Params.Lines < 0) S.FinalLines = S.RowsDelivered;
    return TWRC_XFERDONE;
  }
  return TWRC_SUCCESS;
}

// The whole frame as a packed bottom-up device-independent bitmap: 1-bit
// with a black/white table, 8-bit grey with a grey table, 24-bit BGR;
// 16-bit samples keep their high bytes.
TW_UINT16 NativeXfer(TLKSaneSource& S, TW_HANDLE& Out) {
  // Rows are read in batches of about 1 MiB, at least one row each: Bpl 3000 gives 349 rows.
  // Reading stops at the known length or at a short batch. A short known-length frame, or one with
  // no rows at all, fails.
  TW_UINT16 Rc = TWRC_SUCCESS;
  if (!EnsureFrame(S, Rc)) return Rc;
  const TSaneParameters& P = S.Params;
  const Int64 Bpl = P.BytesPerLine;
  std::vector<Byte> Raw;
  Int64 Rows = 0;
  for (;;) {
    Int64 Chunk = std::max<Int64>(1, (1 << 20) / Bpl);
    if (P.Lines >= 0) Chunk = std::min<Int64>(Chunk, P.Lines - Rows);
    if (Chunk <= 0) break;
    if ((Rows + Chunk) * Bpl > kMaxBytes) return Fault(S, TSaneRead::Failed);
    Raw.resize((Rows + Chunk) * Bpl);
    Int64 Got = 0;
    Rc = ReadRows(S, Raw.data() + Rows * Bpl, Chunk, Got);
    if (Rc != TWRC_SUCCESS) return Rc;
    Rows += Got;
    if (Got < Chunk) break;
  }
  if ((P.Lines >= 0 && Rows < P.Lines) || Rows == 0) {
    S.Condition = TWCC_OPERATIONERROR;
    S.Scanning = false;
    return TWRC_FAILURE;
  }
  S.RowsDelivered = static_cast<Integer>(Rows);
  if (P.Lines < 0) S.FinalLines = S.RowsDelivered;
  const Integer W = P.PixelsPerLine;
  // Line-art stays at 1 bit, RGB becomes 24 bits, grey becomes 8 bits, and 16-bit samples are cut
  // to 8.
  const Integer OutBits = P.Depth == 1 ? 1 : (P.Format == 1 ? 24 : 8);
  // Rows are padded to 4 bytes: 1001 pixels at 24 bits need 3003 bytes, stored as 3004.
  const Int64 Stride = ((Int64(W) * OutBits + 31) / 32) * 4;
  const Integer Colors = OutBits == 1 ? 2 : (OutBits == 8 ? 256 : 0);
  // A 40-byte info header plus 4 bytes per palette entry: 8 for 1-bit, 1024 for grey, none for
  // RGB.
  const size_t Head = 40 + 4 * Colors;
  std::vector<Byte> Dib(Head + Stride * Rows, 0);
  auto Put32 = [&](size_t At, Int64 V) {
    for (int i = 0; i < 4; ++i) Dib[At + i] = static_cast<Byte>(V >> (8 * i));
  };
  // These are the standard bitmap info header fields. A positive height marks bottom-up rows, and
  // compression stays 0 through the zero fill.
  Put32(0, 40);
  Put32(4, W);
  Put32(8, Rows);
  Dib[12] = 1;
  Dib[14] = static_cast<Byte>(OutBits);
  Put32(20, Stride * Rows);
  // The resolution in pixels per metre, for readers of the bitmap that
  // take it from there.
  const Int64 PelsPerMeter = std::max<Int64>(0, LKRound64(S.Resolution / 0.0254));
  Put32(24, PelsPerMeter);
  Put32(28, PelsPerMeter);
  Put32(32, Colors);
  for (Integer c = 0; c < Colors; ++c) {
    // The 1-bit palette is black then white, matching the line-art inverted in ReadRows. Grey gets
    // a linear 0 to 255 ramp.
    Byte G = static_cast<Byte>(Colors == 2 ? c * 255 : c);
    Dib[40 + c * 4] = Dib[41 + c * 4] = Dib[42 + c * 4] = G;
  }
  const int Step = P.Depth == 16 ? 2 : 1;
  const int Hi = P.Depth == 16 ? 1 : 0;  // high byte of a little-endian sample
  for (Int64 y = 0; y < Rows; ++y) {
    const Byte* Src = Raw.data() + y * Bpl;
    // Source row y goes to position Rows-1-y, and RGB samples are stored as blue, green, red.
    Byte* Dst = Dib.data() + Head + (Rows - 1 - y) * Stride;
    if (OutBits == 1) std::memcpy(Dst, Src, (W + 7) / 8);
    else if (OutBits == 8)
      for (Integer x = 0; x < W; ++x) Dst[x] = Src[x * Step + Hi];
    else
      for (Integer x = 0; x < W; ++x) {
        Dst[x * 3 + 2] = Src[(x * 3 + 0) * Step + Hi];
        Dst[x * 3 + 1] = Src[(x * 3 + 1) * Step + Hi];
        Dst[x * 3 + 0] = Src[(x * 3 + 2) * Step + Hi];
      }
  }
  // The caller owns the returned handle.
  Out = NewBlock(Dib.data(), Dib.size());
  return TWRC_XFERDONE;
}

// The only formats DAT_SETUPFILEXFER accepts.
bool FileFormatWritten(TW_UINT16 Format) {
  return Format == TWFF_TIFF || Format == TWFF_BMP || Format == TWFF_JFIF || Format == TWFF_PNG;
}

// The frame written to the named file in the format set: the native
// transfer's picture saved through an I/O component of its own.
TW_UINT16 FileXfer(TLKSaneSource& S) {
  // A file transfer without a name set by DAT_SETUPFILEXFER is out of sequence.
  if (S.FileName.empty()) {
    S.Condition = TWCC_SEQERROR;
    return TWRC_FAILURE;
  }
  TW_HANDLE Dib = nullptr;
  TW_UINT16 Rc = NativeXfer(S, Dib);
  if (Rc != TWRC_XFERDONE) return Rc;
  TLKBitmap Picture;
  // A result of 0 means the bitmap could not be built, and then nothing is saved.
  const Integer Bits = _CopyDIB2BitmapEx(LKGlobalLock(Dib), LKGlobalSize(Dib), &Picture);
  LKGlobalUnlock(Dib);
  LKGlobalFree(Dib);
  TLumerakIO IO;
  IO.SetAttachedLKBitmap(&Picture);
  const Integer Dpi = static_cast<Integer>(LKRound64(S.Resolution));
  IO.GetIOParams()->SetDpiX(Dpi);
  IO.GetIOParams()->SetDpiY(Dpi);
  if (Bits != 0) {
    switch (S.FileFormat) {
      case TWFF_TIFF: IO.SaveToFileTIFF(S.FileName); break;
      case TWFF_JFIF: IO.SaveToFileJpeg(S.FileName); break;
      case TWFF_PNG: IO.SaveToFilePNG(S.FileName); break;
      default: IO.SaveToFileBMP(S.FileName); break;
    }
  }
  const bool Written = Bits != 0 && !IO.GetAborted();
  // The bitmap is detached before Picture goes out of scope.
  IO.SetAttachedLKBitmap(nullptr);
  if (!Written) {
    S.Condition = TWCC_OPERATIONERROR;
    return TWRC_FAILURE;
  }
  return TWRC_XFERDONE;
}

// End of a picture: with the feeder, the next page is started to learn
// whether there is one.
TW_UINT16 EndXfer(TLKSaneSource& S, TW_PENDINGXFERS& P, bool Reset) {
  // Count defaults to 0 and the running frame is cancelled. Unless this is a reset, and the source
  // option is the feeder, the next page is started. On success Count is 1 and that frame stays
  // open for the next transfer. On failure, such as an empty feeder, the condition is cleared so
  // the end of the batch is not reported as an error.
  P.Count = 0;
  P.EOJ = 0;
  S.Device->Cancel();
  S.Scanning = false;
  if (Reset) return TWRC_SUCCESS;
  String Now;
  if (S.HasFeeder && S.Device->GetString("source", Now) && Now == S.FeederValue) {
    TW_UINT16 Rc = 0;
    if (EnsureFrame(S, Rc)) P.Count = 1;
    S.Condition = TWCC_SUCCESS;
  }
  return TWRC_SUCCESS;
}

TW_UINT16 SourceCall(TLKSaneSource& S, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data) {
  // Only a file transfer may come without a data record.
  if (!Data && !(DG == DG_IMAGE && DAT == DAT_IMAGEFILEXFER)) {
    S.Condition = TWCC_BADVALUE;
    return TWRC_FAILURE;
  }
  if (DG == DG_CONTROL) {
    switch (DAT) {
      case DAT_CAPABILITY:
        // GETCURRENT is answered with the same full container as GET.
        if (MSG == MSG_GET || MSG == MSG_GETCURRENT) return GetCap(S, *static_cast<TW_CAPABILITY*>(Data));
        if (MSG == MSG_SET) return SetCap(S, *static_cast<TW_CAPABILITY*>(Data));
        break;
      case DAT_EVENT: {
        auto* E = static_cast<TW_EVENT*>(Data);
        if (MSG != MSG_PROCESSEVENT) break;
        // A close request wins over a pending transfer, and each is reported once.
        E->TWMessage = MSG_NULL;
        if (S.CloseRequestPending) {
          S.CloseRequestPending = false;
          E->TWMessage = MSG_CLOSEDSREQ;
          return TWRC_DSEVENT;
        }
        if (S.XferReadyPending) {
          S.XferReadyPending = false;
          E->TWMessage = MSG_XFERREADY;
          return TWRC_DSEVENT;
        }
        return TWRC_NOTDSEVENT;
      }
      case DAT_USERINTERFACE:
        if (MSG == MSG_ENABLEDS) {
          // With its dialog the source scans when the user accepts it and
          // asks to be closed when the user cancels; without, at once.
          const auto* UI = static_cast<TW_USERINTERFACE*>(Data);
          if (UI->ShowUI) {
            bool Accepted = false;
            // Forms live on the main thread; an acquisition on a worker waits there for the user.
            TThread::Synchronize(nullptr, [&] {
              TLKScanOptionsDialog Dialog(*S.Device, S.Title);
              Accepted = Dialog.Execute();
            });
            if (Accepted) S.XferReadyPending = true;
            else S.CloseRequestPending = true;
          } else {
            S.XferReadyPending = true;
          }
          return TWRC_SUCCESS;
        }
        // Clears anything still pending and stops the frame.
        if (MSG == MSG_DISABLEDS) {
          S.XferReadyPending = false;
          S.CloseRequestPending = false;
          S.Device->Cancel();
          S.Scanning = false;
          return TWRC_SUCCESS;
        }
        break;
      case DAT_PENDINGXFERS:
        if (MSG == MSG_ENDXFER || MSG == MSG_RESET)
          return EndXfer(S, *static_cast<TW_PENDINGXFERS*>(Data), MSG == MSG_RESET);
        if (MSG == MSG_GET) {
          static_cast<TW_PENDINGXFERS*>(Data)->Count = S.Scanning ? 1 : 0;
          return TWRC_SUCCESS;
        }
        break;
      case DAT_SETUPMEMXFER: {
        auto* M = static_cast<TW_SETUPMEMXFER*>(Data);
        TW_UINT16 Rc = 0;
        // The frame is started here to learn the row size. The minimum is one row and the maximum
        // is a row or 1 MiB, whichever is larger. The preferred size is the most whole rows within
        // 64 KiB, at least one: Bpl 3000 gives 63000.
        if (!EnsureFrame(S, Rc)) return Rc;
        TW_UINT32 Bpl = static_cast<TW_UINT32>(S.Params.BytesPerLine);
        M->MinBufSize = Bpl;
        M->MaxBufSize = std::max<TW_UINT32>(Bpl, 1 << 20);
        M->Preferred = std::max<TW_UINT32>(Bpl, (64 * 1024 / Bpl) * Bpl);
        return TWRC_SUCCESS;
      }
      case DAT_SETUPFILEXFER: {
        auto* F = static_cast<TW_SETUPFILEXFER*>(Data);
        if (MSG == MSG_GET || MSG == MSG_GETDEFAULT) {
          // GET returns the stored name, cut to fit with a NUL. GETDEFAULT returns an empty name
          // and BMP.
          std::memset(F->FileName, 0, sizeof F->FileName);
          if (MSG == MSG_GET)
            std::memcpy(F->FileName, S.FileName.data(), std::min(S.FileName.size(), sizeof F->FileName - 1));
          F->Format = MSG == MSG_GET ? S.FileFormat : TWFF_BMP;
          F->VRefNum = 0;
          return TWRC_SUCCESS;
        }
        if (MSG == MSG_SET) {
          if (!FileFormatWritten(F->Format)) {
            S.Condition = TWCC_BADVALUE;
            return TWRC_FAILURE;
          }
          // The name ends at its NUL or at the field's end.
          S.FileName.assign(F->FileName, strnlen(F->FileName, sizeof F->FileName));
          S.FileFormat = F->Format;
          return TWRC_SUCCESS;
        }
        break;
      }
      case DAT_STATUS: {
        auto* St = static_cast<TW_STATUS*>(Data);
        // The code is reported and reset in one call.
        St->ConditionCode = S.Condition;
        St->Reserved = 0;
        S.Condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
      }
      default:
        break;
    }
  } else if (DG == DG_IMAGE) {
    switch (DAT) {
      case DAT_IMAGEINFO: {
        TW_UINT16 Rc = 0;
        // Before a frame, one is started to learn its size. Once an unknown-length frame has
        // ended, the last parameters and counted length are reused instead.
        if (!S.Scanning && S.FinalLines < 0 && !EnsureFrame(S, Rc)) return Rc;
        FillInfo(S, *static_cast<TW_IMAGEINFO*>(Data));
        return TWRC_SUCCESS;
      }
      case DAT_IMAGELAYOUT: {
        auto* L = static_cast<TW_IMAGELAYOUT*>(Data);
        // Frame edges live in the device's top-left and bottom-right options, in millimetres.
        // Edges that cannot be read come back as 0 inches.
        const char* Names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
        TW_FIX32* F[4] = {&L->Frame.Left, &L->Frame.Top, &L->Frame.Right, &L->Frame.Bottom};
        if (MSG == MSG_GET) {
          for (int i = 0; i < 4; ++i) {
            double Mm = 0;
            S.Device->GetNumber(Names[i], Mm);
            DoubleToFIX32(MmToInch(Mm), *F[i]);
          }
          L->DocumentNumber = L->PageNumber = L->FrameNumber = 1;
          return TWRC_SUCCESS;
        }
        if (MSG == MSG_SET) {
          bool Ok = true;
          // The call comes before Ok in the condition, so every edge is attempted even after one
          // fails. A partial failure returns CHECKSTATUS.
          for (int i = 0; i < 4; ++i) Ok = S.Device->SetNumber(Names[i], LKFix32ToDouble(*F[i]) * 25.4) && Ok;
          if (!Ok) S.Condition = TWCC_BADVALUE;
          return Ok ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
        }
        break;
      }
      case DAT_IMAGEMEMXFER:
        if (MSG == MSG_GET) return MemXfer(S, *static_cast<TW_IMAGEMEMXFER*>(Data));
        break;
      case DAT_IMAGENATIVEXFER:
        if (MSG == MSG_GET) return NativeXfer(S, *static_cast<TW_HANDLE*>(Data));
        break;
      case DAT_IMAGEFILEXFER:
        if (MSG == MSG_GET) return FileXfer(S);
        break;
      default:
        break;
    }
  }
  // Any operation not handled above ends here as a protocol error.
  S.Condition = TWCC_BADPROTOCOL;
  return TWRC_FAILURE;
}

// Falls back to the first device when no choice was made yet or the chosen device is no longer
// listed.
size_t DefaultIndex(const TLKSaneManager& M) {
  for (size_t i = 0; i < M.Devices.size(); ++i)
    if (M.Devices[i].Name == M.Default) return i;
  return 0;
}

TW_UINT16 OpenSource(TLKSaneManager& M, TW_IDENTITY& Id) {
  if (M.Devices.empty()) {
    M.Condition = TWCC_NODS;
    return TWRC_FAILURE;
  }
  // Device names are compared cut to the field's size minus one, the same way FillIdentity stores
  // them.
  size_t Index = DefaultIndex(M);  // an empty identity opens the default device
  if (Id.ProductName[0]) {
    String Name(Id.ProductName, strnlen(Id.ProductName, sizeof Id.ProductName));
    size_t i = 0;
    while (i < M.Devices.size() && M.Devices[i].Name.substr(0, sizeof Id.ProductName - 1) != Name) ++i;
    if (i == M.Devices.size()) {
      M.Condition = TWCC_NODS;
      return TWRC_FAILURE;
    }
    Index = i;
  }
  String Error;
  auto Device = TSaneDevice::Open(M.Devices[Index].Name, Error);
  if (!Device) {
    M.Condition = TWCC_NODS;
    return TWRC_FAILURE;
  }
  auto S = std::make_unique<TLKSaneSource>();
  S->Device = std::move(Device);
  FillIdentity(S->Id, Index, M.Devices[Index]);
  const TSaneDeviceInfo& Info = M.Devices[Index];
  S->Title = Info.Vendor.empty() && Info.Model.empty() ? Info.Name : Info.Vendor + " " + Info.Model;
  // Each extra option is tried as a string first. A value that parses whole as a number is tried
  // as a number, then as a boolean. Other values are set as a boolean true only for "yes".
  // Failures are ignored.
  for (const auto& O : gExtraOptions)
    if (!S->Device->SetString(O.first, O.second)) {
      char* End = nullptr;
      double V = std::strtod(O.second.c_str(), &End);
      if (End && *End == 0) {
        if (!S->Device->SetNumber(O.first, V)) S->Device->SetBool(O.first, O.second != "0" && O.second != "no");
      } else {
        S->Device->SetBool(O.first, O.second == "yes");
      }
    }
  TSaneConstraint Sources;
  if (S->Device->GetConstraint("source", Sources))
    for (const auto& Name : Sources.Strings) {
      String Lower;
      for (char c : Name) Lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Matched without case. The last feeder-like value wins, and the first other value becomes
      // the flatbed.
      if (Lower.find("feeder") != String::npos || Lower.find("adf") != String::npos) {
        S->HasFeeder = true;
        S->FeederValue = Name;
      } else if (S->FlatbedValue.empty()) {
        S->FlatbedValue = Name;
      }
    }
  Id = S->Id;
  // The caller's identity gets the assigned Id. Opening the same device again replaces and
  // destroys the earlier entry.
  M.Sources[TW_UINT32{Id.Id}] = std::move(S);
  return TWRC_SUCCESS;
}

}  // namespace

// Affects only sources opened after the call.
void LKSaneSetExtraOptions(std::vector<std::pair<String, String>> Options) { gExtraOptions = std::move(Options); }

// Calls with a destination go to that source. Unknown Ids fail with BADDEST recorded on the
// manager. Calls without a destination must be control calls to the manager itself.
TW_UINT16 LKSaneDSMEntry(TW_IDENTITY* Origin, TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                         TW_MEMREF Data) {
  TLKSaneManager& M = Manager();
  if (!Origin) return TWRC_FAILURE;
  if (Dest) {
    auto It = M.Sources.find(TW_UINT32{Dest->Id});
    if (It == M.Sources.end()) {
      M.Condition = TWCC_BADDEST;
      return TWRC_FAILURE;
    }
    return SourceCall(*It->second, DG, DAT, MSG, Data);
  }
  if (DG != DG_CONTROL) {
    M.Condition = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
  }
  switch (DAT) {
    case DAT_PARENT:
      if (MSG == MSG_OPENDSM) {
        // The device list is read only at the first open. Closing only counts down and never
        // clears the list or opened sources.
        if (M.OpenCount++ == 0) M.Devices = SaneListDevices();
        return TWRC_SUCCESS;
      }
      if (MSG == MSG_CLOSEDSM) {
        if (M.OpenCount > 0) --M.OpenCount;
        return TWRC_SUCCESS;
      }
      break;
    case DAT_STATUS: {
      if (!Data) break;
      auto* St = static_cast<TW_STATUS*>(Data);
      St->ConditionCode = M.Condition;
      St->Reserved = 0;
      M.Condition = TWCC_SUCCESS;
      return TWRC_SUCCESS;
    }
    case DAT_IDENTITY: {
      // Every identity call requires the manager to be open.
      if (!Data || M.OpenCount == 0) {
        M.Condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
      }
      auto* Id = static_cast<TW_IDENTITY*>(Data);
      switch (MSG) {
        case MSG_GETFIRST:
          M.Next = 0;
          [[fallthrough]];
        case MSG_GETNEXT:
          // After the last device, GETNEXT keeps answering ENDOFLIST until GETFIRST rewinds.
          if (M.Next >= M.Devices.size()) return TWRC_ENDOFLIST;
          FillIdentity(*Id, M.Next, M.Devices[M.Next]);
          ++M.Next;
          return TWRC_SUCCESS;
        case MSG_GETDEFAULT:
          if (M.Devices.empty()) {
            M.Condition = TWCC_NODS;
            return TWRC_FAILURE;
          }
          FillIdentity(*Id, DefaultIndex(M), M.Devices[DefaultIndex(M)]);
          return TWRC_SUCCESS;
        case MSG_USERSELECT: {
          // The list of devices with the caller's source (else the default
          // one) selected; the choice becomes the default.
          if (M.Devices.empty()) {
            M.Condition = TWCC_NODS;
            return TWRC_CANCEL;
          }
          String Current(Id->ProductName, strnlen(Id->ProductName, sizeof Id->ProductName));
          if (Current.empty()) Current = M.Devices[DefaultIndex(M)].Name;
          String Choice;
          TThread::Synchronize(nullptr, [&] {
            TLKScanSourceDialog Dialog;
            Dialog.SetDevices(M.Devices, Current);
            if (Dialog.Execute()) Choice = Dialog.GetChoice();
          });
          // A cancelled dialog changes nothing. A choice becomes the default for later opens and
          // GETDEFAULT.
          if (Choice.empty()) return TWRC_CANCEL;
          M.Default = Choice;
          FillIdentity(*Id, DefaultIndex(M), M.Devices[DefaultIndex(M)]);
          return TWRC_SUCCESS;
        }
        case MSG_OPENDS:
          return OpenSource(M, *Id);
        case MSG_CLOSEDS:
          // Erasing destroys the source and closes its device.
          if (M.Sources.erase(TW_UINT32{Id->Id}) == 0) {
            M.Condition = TWCC_BADDEST;
            return TWRC_FAILURE;
          }
          return TWRC_SUCCESS;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  M.Condition = TWCC_BADPROTOCOL;
  return TWRC_FAILURE;
}
