// Scanner settings: defaults, the source list, lazy capability reads and
// copies.
#include "acquisition/lktwainparams.h"

#include <cstring>
#include <fstream>

#include "acquisition/imscan.h"

// The log file name shared by all parameter objects; lkgTWainLogFile is true only when SetLogFile
// could create or empty that file.
String lkgTWainLogName;
bool lkgTWainLogFile = false;

// The twelve capability lists in a fixed order. SetDefaultParams clears them through this, and
// Assign relies on both objects returning the same order, so each list is paired with its
// counterpart.
std::vector<TLKList*> TLKTWSourceCaps::Lists() {
  return {&XResolution, &YResolution, &XScaling, &YScaling, &Contrast,    &Brightness,
          &Threshold,   &Rotation,    &PixelType, &BitDepth, &Orientation, &StandardSize};
}

// ProductName is a fixed-size array that need not end in a NUL. strnlen stops at the first NUL or
// at the array's end, so a full array gives all its characters without reading past it.
String LKTWProductName(const TW_IDENTITY& Id) {
  return String(Id.ProductName, strnlen(Id.ProductName, sizeof(Id.ProductName)));
}

// Case-insensitive prefix test that folds only ASCII letters. An empty prefix matches any text; a
// prefix longer than the text never matches. Example: "Scanner X" starts with "scan", but "Scan"
// does not start with "scanner".
bool LKTWNameStartsWith(const String& Text, const String& Prefix) {
  if (Prefix.size() > Text.size()) return false;
  for (size_t i = 0; i < Prefix.size(); ++i) {
    // Adds 32 to 'A'..'Z', e.g. 'S' (83) becomes 's' (115); other bytes, non-ASCII included, must
    // match exactly.
    auto Lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
    if (Lower(static_cast<unsigned char>(Text[i])) != Lower(static_cast<unsigned char>(Prefix[i]))) return false;
  }
  return true;
}

TLKTWainParams::TLKTWainParams(TComponent* Owner, bool MultiImageOwner) : FOwner(Owner), FMultiOwner(MultiImageOwner) {
  SetDefaultParams();
}

TLKTWainParams::~TLKTWainParams() {
  LKTW_FreeResources(FShared, nullptr);
  FShared = TLKTWainShared{};
}

void TLKTWainParams::SetDefaultParams() {
  FSources.clear();
  ShowSourceDialog = true;
  NoCapabilityNegotiation = false;
  FSelectedSource = 0;
  SourceListValid = false;
  CapabilitiesValid = false;
  for (TLKList* L : FCaps.Lists()) L->Clear();
  FCaps.Gamma = 2.2;
  FCaps.PhysicalHeight = FCaps.PhysicalWidth = 0;
  // The feeder, duplex and auto-feed defaults are on only for an owner that takes several images.
  FCaps.FeederEnabled = FMultiOwner;
  FCaps.Indicators = true;
  for (double& F : FCaps.AcquireFrame) F = 0;
  FCaps.BufferedTransfer = true;
  FCaps.UseMemoryHandle = true;
  FCaps.FileTransfer = false;
  FCaps.DuplexEnabled = FMultiOwner;
  FCaps.AcquireFrameEnabled = false;
  FCaps.UndefinedImageSize = false;
  FCaps.AutoFeed = FMultiOwner;
  FCaps.AutoDeskew = FCaps.AutoBorderDetection = FCaps.AutoBright = FCaps.AutoRotate = false;
  FCaps.Filter = lktwUndefined;
  FAppVersionInfo.clear();
  FAppManufacturer.clear();
  FAppProductFamily.clear();
  FAppProductName.clear();
  LastReturnCode = 0;
  LastErrorText.clear();
}

void TLKTWainParams::FreeResources() {
  LKTW_FreeResources(FShared, nullptr);
  FShared = TLKTWainShared{};
}

// The list is fetched once and kept until SourceListValid is cleared, for instance by
// SetDefaultParams.
void TLKTWainParams::FillSourceListData() {
  if (SourceListValid) return;
  FSources.clear();
  LKTW_GetSourceList(FSources, FShared, nullptr);
  SourceListValid = true;
}

Integer TLKTWainParams::GetSourceCount() {
  FillSourceListData();
  return static_cast<Integer>(FSources.size());
}

String TLKTWainParams::GetSourceName(Integer I) {
  FillSourceListData();
  if (I < 0 || I >= static_cast<Integer>(FSources.size())) return String();
  return LKTWProductName(FSources[I]);
}

const TW_IDENTITY* TLKTWainParams::GetSourceIdentity(Integer I) {
  FillSourceListData();
  if (I < 0 || I >= static_cast<Integer>(FSources.size())) return nullptr;
  return &FSources[I];
}

// Choosing the selected index again does nothing; any other index drops the cached capabilities
// and reads the new source's at once.
void TLKTWainParams::SetSelectedSource(Integer I) {
  if (I == FSelectedSource) return;
  FSelectedSource = I;
  CapabilitiesValid = false;
  FillCapabilities();
}

// The first source whose name starts with Name wins. With sources "Cam 2" and "Cam", the name
// "Cam" selects index 0; an empty Name selects the first source.
bool TLKTWainParams::SelectSourceByName(const String& Name) {
  FillSourceListData();
  for (size_t i = 0; i < FSources.size(); ++i) {
    if (LKTWNameStartsWith(LKTWProductName(FSources[i]), Name)) {
      if (static_cast<Integer>(i) != FSelectedSource) SetSelectedSource(static_cast<Integer>(i));
      return true;
    }
  }
  return false;
}

// Name starts as the selected source's name. After a successful choice, the selection follows Name
// as it stands after the call.
bool TLKTWainParams::ChooseSource(String& Name) {
  Name = GetSourceName(FSelectedSource);
  if (!LKTW_SelectImageSource(Name, FShared, nullptr)) return false;
  SelectSourceByName(Name);
  return true;
}

// A default name that matches no source gives index 0.
Integer TLKTWainParams::GetDefaultSource() {
  String Name = LKTW_GetDefaultSource(FShared, nullptr);
  FillSourceListData();
  for (size_t i = 0; i < FSources.size(); ++i)
    if (LKTWNameStartsWith(LKTWProductName(FSources[i]), Name)) return static_cast<Integer>(i);
  return 0;
}

void TLKTWainParams::FillCapabilities() {
  // A failed read still counts as valid, so later reads do not retry it; GetFromScanner and Update
  // read again each time.
  if (CapabilitiesValid) return;
  LKTW_GetCapabilities(*this, FCaps, false, FShared, nullptr);
  CapabilitiesValid = true;
}

bool TLKTWainParams::GetFromScanner() {
  bool Ok = LKTW_GetCapabilities(*this, FCaps, false, FShared, nullptr);
  CapabilitiesValid = true;
  return Ok;
}

bool TLKTWainParams::Update() {
  bool Ok = LKTW_GetCapabilities(*this, FCaps, true, FShared, nullptr);
  CapabilitiesValid = true;
  return Ok;
}

// Index 0 to 3 picks a frame edge; reading it first loads the capabilities, and any other index
// gives 0.
double TLKTWainParams::GetAcquireFrame(Integer I) {
  FillCapabilities();
  return (I >= 0 && I < 4) ? FCaps.AcquireFrame[I] : 0.0;
}

void TLKTWainParams::SetAcquireFrame(Integer I, double Value) {
  if (I >= 0 && I < 4) FCaps.AcquireFrame[I] = Value;
}

// Each application identity string keeps at most its first 32 bytes.
void TLKTWainParams::SetAppVersionInfo(const String& V) { FAppVersionInfo = V.substr(0, 32); }
void TLKTWainParams::SetAppManufacturer(const String& V) { FAppManufacturer = V.substr(0, 32); }
void TLKTWainParams::SetAppProductFamily(const String& V) { FAppProductFamily = V.substr(0, 32); }
void TLKTWainParams::SetAppProductName(const String& V) { FAppProductName = V.substr(0, 32); }

void TLKTWainParams::SetLogFile(const String& Name) {
  // The flag is cleared first, so an empty name or a file that cannot be opened leaves logging
  // off. Opening with trunc empties an existing log.
  lkgTWainLogFile = false;
  lkgTWainLogName = Name;
  if (!Name.empty()) {
    std::ofstream Out(Name, std::ios::trunc);
    lkgTWainLogFile = Out.good();
  }
}

void TLKTWainParams::Assign(const TLKTWainParams& Other) {
  // Copies the settings, the selection and the source list. CapabilitiesValid, the shared state
  // and the last error are not copied, nor is the multi-image flag.
  if (&Other == this) return;
  ShowSourceDialog = Other.ShowSourceDialog;
  NoCapabilityNegotiation = Other.NoCapabilityNegotiation;
  FSelectedSource = Other.FSelectedSource;
  SourceListValid = Other.SourceListValid;
  FSources = Other.FSources;
  auto Mine = FCaps.Lists();
  // Lists is not const, so it is called through a const_cast; the other object's lists are only
  // read.
  auto Theirs = const_cast<TLKTWSourceCaps&>(Other.FCaps).Lists();
  for (size_t i = 0; i < Mine.size(); ++i) Mine[i]->Assign(Theirs[i]);
  const TLKTWSourceCaps& O = Other.FCaps;
  FCaps.Gamma = O.Gamma;
  FCaps.PhysicalHeight = O.PhysicalHeight;
  FCaps.PhysicalWidth = O.PhysicalWidth;
  FCaps.FeederEnabled = O.FeederEnabled;
  FCaps.AutoFeed = O.AutoFeed;
  FCaps.AutoDeskew = O.AutoDeskew;
  FCaps.AutoBorderDetection = O.AutoBorderDetection;
  FCaps.AutoBright = O.AutoBright;
  FCaps.AutoRotate = O.AutoRotate;
  FCaps.Filter = O.Filter;
  FCaps.DuplexEnabled = O.DuplexEnabled;
  FCaps.AcquireFrameEnabled = O.AcquireFrameEnabled;
  FCaps.Indicators = O.Indicators;
  for (int i = 0; i < 4; ++i) FCaps.AcquireFrame[i] = O.AcquireFrame[i];
  FCaps.BufferedTransfer = O.BufferedTransfer;
  FCaps.UseMemoryHandle = O.UseMemoryHandle;
  FCaps.FileTransfer = O.FileTransfer;
  FCaps.UndefinedImageSize = O.UndefinedImageSize;
  FAppVersionInfo = Other.FAppVersionInfo;
  FAppManufacturer = Other.FAppManufacturer;
  FAppProductFamily = Other.FAppProductFamily;
  FAppProductName = Other.FAppProductName;
}
