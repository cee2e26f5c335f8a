#include "core/lkicc.h"

#include <lcms2.h>

#include <atomic>
#include <cstring>

#include "core/lkbitmap.h"
#include "core/lkcolorspace.h"
#include "core/lkloadedlib.h"

namespace {

// LittleCMS, loaded on the first use of a profile, so that a program that
// reads and writes pictures without colour management never maps it (nor
// the mathematics it binds when it loads). Without the library every
// profile fails to be made, as with a broken profile.
namespace lcms {

struct TLibrary {
  decltype(&::cmsSaveProfileToMem) SaveProfileToMem;
  decltype(&::cmsCreate_sRGBProfile) Create_sRGBProfile;
  decltype(&::cmsCreateLab2Profile) CreateLab2Profile;
  decltype(&::cmsWhitePointFromTemp) WhitePointFromTemp;
  decltype(&::cmsD50_xyY) D50_xyY;
  decltype(&::cmsCreateXYZProfile) CreateXYZProfile;
  decltype(&::cmsDeleteTransform) DeleteTransform;
  decltype(&::cmsOpenProfileFromMem) OpenProfileFromMem;
  decltype(&::cmsCloseProfile) CloseProfile;
  decltype(&::cmsCreateTransform) CreateTransform;
  decltype(&::cmsDoTransform) DoTransform;
};

/// The library's entry points; null when it cannot be loaded.
const TLibrary* Library() {
  static const TLibrary* const loaded = []() -> const TLibrary* {
    TLKLoadedLibrary so("liblcms2.so.2");
    static TLibrary lib{};
    so.Take(lib.SaveProfileToMem, "cmsSaveProfileToMem");
    so.Take(lib.Create_sRGBProfile, "cmsCreate_sRGBProfile");
    so.Take(lib.CreateLab2Profile, "cmsCreateLab2Profile");
    so.Take(lib.WhitePointFromTemp, "cmsWhitePointFromTemp");
    so.Take(lib.D50_xyY, "cmsD50_xyY");
    so.Take(lib.CreateXYZProfile, "cmsCreateXYZProfile");
    so.Take(lib.DeleteTransform, "cmsDeleteTransform");
    so.Take(lib.OpenProfileFromMem, "cmsOpenProfileFromMem");
    so.Take(lib.CloseProfile, "cmsCloseProfile");
    so.Take(lib.CreateTransform, "cmsCreateTransform");
    so.Take(lib.DoTransform, "cmsDoTransform");
    return so.All() ? &lib : nullptr;
  }();
  return loaded;
}

// The calls of this unit. Those that make a profile or a transform fail
// without the library; the others only ever get what those made.
cmsBool SaveProfileToMem(cmsHPROFILE Profile, void* Mem, cmsUInt32Number* Bytes) {
  return Library() ? Library()->SaveProfileToMem(Profile, Mem, Bytes) : FALSE;
}
cmsHPROFILE Create_sRGBProfile() { return Library() ? Library()->Create_sRGBProfile() : nullptr; }
cmsHPROFILE CreateLab2Profile(const cmsCIExyY* WhitePoint) {
  return Library() && WhitePoint ? Library()->CreateLab2Profile(WhitePoint) : nullptr;
}
cmsBool WhitePointFromTemp(cmsCIExyY* WhitePoint, cmsFloat64Number Temp) {
  return Library() ? Library()->WhitePointFromTemp(WhitePoint, Temp) : FALSE;
}
const cmsCIExyY* D50_xyY() { return Library() ? Library()->D50_xyY() : nullptr; }
cmsHPROFILE CreateXYZProfile() { return Library() ? Library()->CreateXYZProfile() : nullptr; }
void DeleteTransform(cmsHTRANSFORM Transform) { Library()->DeleteTransform(Transform); }
cmsHPROFILE OpenProfileFromMem(const void* Mem, cmsUInt32Number Bytes) {
  return Library() ? Library()->OpenProfileFromMem(Mem, Bytes) : nullptr;
}
cmsBool CloseProfile(cmsHPROFILE Profile) { return Library()->CloseProfile(Profile); }
cmsHTRANSFORM CreateTransform(cmsHPROFILE In, cmsUInt32Number InFormat, cmsHPROFILE Out, cmsUInt32Number OutFormat,
                              cmsUInt32Number Intent, cmsUInt32Number Flags) {
  return Library() ? Library()->CreateTransform(In, InFormat, Out, OutFormat, Intent, Flags) : nullptr;
}
void DoTransform(cmsHTRANSFORM Transform, const void* In, void* Out, cmsUInt32Number Size) {
  Library()->DoTransform(Transform, In, Out, Size);
}

}  // namespace lcms

std::atomic<std::uint64_t> gNextSerial{1};

// Row layouts as the colour-management library's pixel types. Inverted CMYK
// (255 = no ink) is the library's reversed flavour; CMYK6 carries two bytes
// that are skipped. CIELab rows are handed over as 8-bit Lab with a and b
// offset by 128 (see LabRow below). YCbCr rows are plain three-channel data
// become RGB before the transform.
cmsUInt32Number PixelType(TLKColorSpace Space) {
  switch (Space) {
    case lkcmsRGB: return TYPE_RGB_8;
    case lkcmsBGR: return TYPE_BGR_8;
    case lkcmsCMYK: return TYPE_CMYK_8_REV;
    case lkcmsCMYK6: return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(1) | EXTRA_SH(2);
    case lkcmsCIELab: return TYPE_Lab_8;
    case lkcmsGray8: return TYPE_GRAY_8;
    case lkcmsRGB48: return TYPE_RGB_16;
    case lkcmsRGB48_SE: return TYPE_RGB_16_SE;
    case lkcmsYCBCR: return TYPE_RGB_8;  // converted to RGB first
    case lkcmsGray16: return TYPE_GRAY_16;
  }
  return 0;
}

Integer PixelBytes(TLKColorSpace Space) {
  switch (Space) {
    case lkcmsCMYK: return 4;
    case lkcmsCMYK6:
    case lkcmsRGB48:
    case lkcmsRGB48_SE: return 6;
    case lkcmsGray8: return 1;
    case lkcmsGray16: return 2;
    default: return 3;
  }
}

// Our CIELab bytes keep a and b as signed bytes; the library's 8-bit Lab
// adds 128 to them. Flipping the top bit turns one into the other.
void LabRow(Byte* Row, Integer Count) {
  for (Integer i = 0; i < Count; ++i, Row += 3) Row[1] ^= 0x80, Row[2] ^= 0x80;
}

// A big-endian 32-bit value at Offset; the caller has checked the bounds.
std::uint32_t BE32(const std::vector<Byte>& B, std::size_t Offset) {
  return (std::uint32_t(B[Offset]) << 24) | (std::uint32_t(B[Offset + 1]) << 16) | (std::uint32_t(B[Offset + 2]) << 8) |
         B[Offset + 3];
}

}  // namespace

TLKICC::~TLKICC() { CloseProfileFromRaw(); }

void TLKICC::Assign(const TLKICC* Source) {
  if (Source == nullptr || Source == this) return;
  if (Source->FsRGB) {
    Assign_sRGBProfile();
    return;
  }
  LoadFromBuffer(Source->FRaw.data(), static_cast<Integer>(Source->FRaw.size()));
}

bool TLKICC::TakeMadeProfile(void* Profile) {
  Clear();
  if (Profile == nullptr) return false;
  cmsUInt32Number n = 0;
  if (lcms::SaveProfileToMem(Profile, nullptr, &n) && n > 0) {
    FRaw.resize(n);
    if (!lcms::SaveProfileToMem(Profile, FRaw.data(), &n)) FRaw.clear();
  }
  FProfile = Profile;
  FSerial = gNextSerial++;
  ExtractInfo();
  return true;
}

bool TLKICC::Assign_sRGBProfile() {
  Clear();
  FProfile = lcms::Create_sRGBProfile();
  if (FProfile == nullptr) return false;
  FsRGB = true;
  FSerial = gNextSerial++;
  return true;
}

bool TLKICC::Assign_LabProfile(double X, double Y, double Yl) {
  // A chromaticity outside the unit triangle, or a luminance of 0, is no
  // white point.
  if (!(X > 0 && Y > 0 && X + Y < 1 && Yl > 0)) {
    Clear();
    return false;
  }
  const cmsCIExyY wp{X, Y, Yl};
  return TakeMadeProfile(lcms::CreateLab2Profile(&wp));
}

bool TLKICC::Assign_LabProfileFromTemp(Integer Temp) {
  cmsCIExyY wp{};
  if (Temp < 4000 || Temp > 25000 || !lcms::WhitePointFromTemp(&wp, Temp)) {
    Clear();
    return false;
  }
  return TakeMadeProfile(lcms::CreateLab2Profile(&wp));
}

bool TLKICC::Assign_LabProfileD50() { return TakeMadeProfile(lcms::CreateLab2Profile(lcms::D50_xyY())); }

bool TLKICC::Assign_XYZProfile() { return TakeMadeProfile(lcms::CreateXYZProfile()); }

void TLKICC::Clear() {
  CloseProfileFromRaw();
  FRaw.clear();
  FsRGB = false;
  FApplied = false;
  FCprt.clear();
  FDesc.clear();
}

void TLKICC::FreeTransform() {
  if (FTransform == nullptr) return;
  lcms::DeleteTransform(FTransform);
  FTransform = nullptr;
  FGreyTable.clear();
  FApplied = true;
}

void TLKICC::OpenProfileFromRaw() {
  if (FProfile != nullptr) CloseProfileFromRaw();
  FProfile = FRaw.empty() ? nullptr : lcms::OpenProfileFromMem(FRaw.data(), static_cast<cmsUInt32Number>(FRaw.size()));
  if (FProfile != nullptr) FSerial = gNextSerial++;
  ExtractInfo();
}

void TLKICC::CloseProfileFromRaw() {
  FreeTransform();
  FRefused = false;
  if (FProfile != nullptr) lcms::CloseProfile(FProfile);
  FProfile = nullptr;
  FSerial = 0;
  FKeyTarget = 0;
  FKeyIn = FKeyOut = lkcmsRGB;
  FKey1 = FKey2 = 0;
}

void TLKICC::LoadFromBuffer(const void* Buffer, Integer Count) {
  Clear();
  if (Buffer == nullptr || Count <= 0) return;
  const auto* p = static_cast<const Byte*>(Buffer);
  FRaw.assign(p, p + Count);
  OpenProfileFromRaw();
}

void TLKICC::LoadFromStream(TStream* Stream, bool Raw) {
  const Int64 left = Stream->GetSize() - Stream->GetPosition();
  Int64 count = left;
  if (!Raw) {
    Integer n = 0;
    if (left < 4) throw EReadError("Stream read error");
    Stream->ReadBuffer(&n, 4);
    if (n < 0 || n > left - 4) throw EReadError("ICC profile size " + std::to_string(n) + " exceeds the stream");
    count = n;
  }
  std::vector<Byte> bytes(static_cast<std::size_t>(count < 0 ? 0 : count));
  if (!bytes.empty()) Stream->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  Clear();
  FRaw = std::move(bytes);
  OpenProfileFromRaw();
}

void TLKICC::SaveToStream(TStream* Stream, bool Raw) const {
  if (!Raw) {
    const Integer n = static_cast<Integer>(FRaw.size());
    Stream->WriteBuffer(&n, 4);
  }
  if (!FRaw.empty()) Stream->WriteBuffer(FRaw.data(), static_cast<Int64>(FRaw.size()));
}

bool TLKICC::Transform(TLKICC* Target, TLKColorSpace InSpace, TLKColorSpace OutSpace, Integer Key1, Integer Key2,
                       const void* Source, void* Dest, Integer Count) {
  if (Target == nullptr || Source == nullptr || Dest == nullptr || Count <= 0) return false;
  if (FProfile == nullptr || Target->FProfile == nullptr) return false;
  if ((FTransform == nullptr && !FRefused) || FKeyTarget != Target->FSerial || FKeyIn != InSpace || FKeyOut != OutSpace ||
      FKey1 != Key1 || FKey2 != Key2) {
    if (FTransform != nullptr) lcms::DeleteTransform(FTransform);
    const bool grey = (InSpace == lkcmsGray8 || InSpace == lkcmsGray16) && T_EXTRA(PixelType(OutSpace)) == 0;
    // Perceptual intent; the high-resolution grid is the "best quality"
    // setting of the library. Grey input is not given to the grid: its
    // sampling of a steep curve (a linear grey into the shadows of sRGB)
    // loses several levels, and a grey row has so few values that each is
    // worked out exactly, once, into a table.
    FTransform = lcms::CreateTransform(FProfile, PixelType(InSpace), Target->FProfile, PixelType(OutSpace),
                                    INTENT_PERCEPTUAL, grey ? cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE : cmsFLAGS_HIGHRESPRECALC);
    FGreyTable.clear();
    if (FTransform != nullptr && grey) {
      const std::size_t values = InSpace == lkcmsGray8 ? 256 : 65536;
      std::vector<Byte> in(values * std::size_t(PixelBytes(InSpace)));
      for (std::size_t v = 0; v < values; ++v) {
        if (InSpace == lkcmsGray8) in[v] = Byte(v);
        else reinterpret_cast<std::uint16_t*>(in.data())[v] = std::uint16_t(v);
      }
      FGreyTable.assign(values * std::size_t(PixelBytes(OutSpace)), 0);
      lcms::DoTransform(FTransform, in.data(), FGreyTable.data(), cmsUInt32Number(values));
    }
    FRefused = FTransform == nullptr;
    FKeyTarget = Target->FSerial;
    FKeyIn = InSpace, FKeyOut = OutSpace, FKey1 = Key1, FKey2 = Key2;
  }
  if (FTransform == nullptr) return false;
  const auto n = static_cast<cmsUInt32Number>(Count);
  if (InSpace == lkcmsYCBCR) {
    // Profiles describe RGB: the row becomes RGB before the profile sees it.
    const Byte* in = static_cast<const Byte*>(Source);
    std::vector<Byte> tmp(std::size_t(n) * 3);
    for (std::size_t i = 0; i < n; ++i, in += 3) {
      TRGB c{};
      LKYCbCr2RGB(c, in[0], in[1], in[2]);
      tmp[3 * i] = c.r, tmp[3 * i + 1] = c.g, tmp[3 * i + 2] = c.b;
    }
    lcms::DoTransform(FTransform, tmp.data(), Dest, n);
  } else if (InSpace == lkcmsCIELab) {
    // The input row stays as it was: the offset form goes into a copy.
    std::vector<Byte> tmp(static_cast<const Byte*>(Source), static_cast<const Byte*>(Source) + std::size_t(n) * 3);
    LabRow(tmp.data(), Count);
    lcms::DoTransform(FTransform, tmp.data(), Dest, n);
  } else if (!FGreyTable.empty()) {
    const std::size_t out = std::size_t(PixelBytes(OutSpace));
    const Byte* in = static_cast<const Byte*>(Source);
    Byte* d = static_cast<Byte*>(Dest);
    for (std::size_t i = 0; i < n; ++i, d += out) {
      std::size_t v = in[i];
      if (InSpace == lkcmsGray16) {
        std::uint16_t w;
        std::memcpy(&w, in + 2 * i, 2);
        v = w;
      }
      std::memcpy(d, &FGreyTable[v * out], out);
    }
  } else {
    lcms::DoTransform(FTransform, Source, Dest, n);
  }
  if (OutSpace == lkcmsCIELab) LabRow(static_cast<Byte*>(Dest), Count);
  return true;
}

namespace {
// Bytes of one pixel of the format, or 0 for formats the transforms do not
// carry (palette, 1-bit, float).
Integer FormatPixelBytes(TLKPixelFormat F) {
  switch (F) {
    case lk8g: return 1;
    case lk24RGB:
    case lkCIELab: return 3;
    case lkCMYK: return 4;
    case lk48RGB: return 6;
    default: return 0;
  }
}
}  // namespace

bool TLKICC::Apply(TLKBitmap* Source, TLKColorSpace InSpace, TLKBitmap* Dest, TLKColorSpace OutSpace, TLKICC* Target,
                   Integer Key1, Integer Key2) {
  if (Source == nullptr || Dest == nullptr || Source == Dest || Source->IsEmpty()) return false;
  TLKPixelFormat f = Dest->GetPixelFormat();
  if (f == lknull) f = lk24RGB;
  // A row of the wrong width would be read or written past its end.
  if (FormatPixelBytes(Source->GetPixelFormat()) != PixelBytes(InSpace) || FormatPixelBytes(f) != PixelBytes(OutSpace))
    return false;
  Dest->Allocate(Source->GetWidth(), Source->GetHeight(), f);
  bool ok = false;
  // Each pair of rows is held only for its own transform and released
  // straight after, so a file-backed destination has every row in its file
  // when this returns.
  for (Integer y = 0; y < Source->GetHeight(); ++y) {
    void* in = Source->GetRow(y);
    void* out = Dest->GetRow(y);
    try {
      ok = Transform(Target, InSpace, OutSpace, Key1, Key2, in, out, Source->GetWidth());
    } catch (...) {
      Dest->FreeRow(Dest->GetMappedRowCount() - 1);
      Source->FreeRow(Source->GetMappedRowCount() - 1);
      throw;
    }
    Dest->FreeRow(Dest->GetMappedRowCount() - 1);
    Source->FreeRow(Source->GetMappedRowCount() - 1);
    if (!ok) break;
  }
  return ok;
}

bool TLKICC::Apply2(TLKBitmap* Bitmap, TLKColorSpace InSpace, TLKColorSpace OutSpace, TLKICC* Target, Integer Key1,
                    Integer Key2) {
  if (Bitmap == nullptr || Bitmap->IsEmpty()) return false;
  const Integer bpp = FormatPixelBytes(Bitmap->GetPixelFormat());
  if (bpp == 0 || bpp != PixelBytes(InSpace) || bpp != PixelBytes(OutSpace)) return false;
  const Integer w = Bitmap->GetWidth();
  std::vector<Byte> row(static_cast<std::size_t>(w) * bpp);
  bool ok = false;
  for (Integer y = 0; y < Bitmap->GetHeight(); ++y) {
    Byte* line = static_cast<Byte*>(Bitmap->GetScanLine(y));
    std::memcpy(row.data(), line, row.size());
    ok = Transform(Target, InSpace, OutSpace, Key1, Key2, row.data(), line, w);
    if (!ok) break;
  }
  return ok;
}

void TLKICC::ExtractInfo() {
  FCprt.clear();
  FDesc.clear();
  const std::size_t len = FRaw.size();
  if (len < 132) return;
  const std::uint32_t count = BE32(FRaw, 128);
  if (count > 1000) return;
  // The zero-terminated text at Start, when it ends inside the profile and
  // is shorter than 1000 characters.
  auto text = [&](std::size_t Start, String& Out) {
    if (Start >= len) return;
    const Byte* p = FRaw.data() + Start;
    const void* z = std::memchr(p, 0, len - Start);
    if (z == nullptr) return;
    const std::size_t n = static_cast<const Byte*>(z) - p;
    if (n < 1000) Out.assign(reinterpret_cast<const char*>(p), n);
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = 132 + std::size_t(i) * 12;
    // A tag table longer than the profile ends the walk there.
    if (e + 12 > len) break;
    const std::uint32_t offset = BE32(FRaw, e + 4), size = BE32(FRaw, e + 8);
    if (offset > len || size > len || offset > 0x7fffffffu || size > 0x7fffffffu) break;
    if (size >= 1000) continue;
    if (std::memcmp(&FRaw[e], "cprt", 4) == 0) text(std::size_t(offset) + 8, FCprt);
    else if (std::memcmp(&FRaw[e], "desc", 4) == 0) text(std::size_t(offset) + 12, FDesc);
  }
}
