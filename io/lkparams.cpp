/*
 * Implements the parameter record's resets, copies, linked setters and objects made on first use.
 * Work on all fields goes through LKForEachParamField and LKForEachParamFieldPair, which visit
 * each field in the field list. A field is picked by its Reset, Copy or Option tag, and the
 * ResetField and LKCopyParamField overloads act according to the field's type. The setters keep
 * duplicated fields in step and tell the owner about resolution changes. The process-wide LZW
 * hooks and default resolution are copied into a record only when it is reset, so later changes to
 * the globals reach it only at its next reset.
 */
#include "io/lkparams.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "io/lkfileformats.h"
#include "io/lkformatrow.h"

// Null until installed. A record reset before installation keeps null coders until
// SetDefaultParams runs again.
TGIFLZWDecompFunc DefGIF_LZWDECOMPFUNC = nullptr;
TGIFLZWCompFunc DefGIF_LZWCOMPFUNC = nullptr;
TTIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC = nullptr;
TTIFFLZWCompFunc DefTIFF_LZWCOMPFUNC = nullptr;
// Applied only to records that have an owner; a record without one keeps its reset DPI.
Integer gDefaultDPIX = 300;
Integer gDefaultDPIY = 300;
// When null, GetFileTypeStr leaves out the name and extension part.
TLKFileTypeLookup LKFileTypeLookup = nullptr;

namespace {

// An APP1 payload that holds an EXIF block starts with "Exif" and a zero byte.
bool IsEXIFPayload(const Byte* Data, Integer Length) {
  // The length test comes first so that both the 4-byte compare and Data[4] stay inside the
  // payload.
  return Data != nullptr && Length >= 5 && std::memcmp(Data, "Exif", 4) == 0 && Data[4] == 0;
}

// A field back to its default: plain values take it, lists and owned
// objects are emptied.
template <class T, class D>
void ResetField(T& Field, const D& Default) {
  // Fallback for plain values. The more specialised overloads below win when the default is
  // TLKEmpty, so arrays are zero-filled, owned objects are freed and lists are cleared.
  Field = Default;
}
template <class E, std::size_t N>
void ResetField(E (&Field)[N], TLKEmpty) {
  std::fill(std::begin(Field), std::end(Field), E{});
}
template <class T>
void ResetField(std::unique_ptr<T>& Field, TLKEmpty) {
  Field.reset();
}
template <class T>
void ResetField(std::vector<T>& Field, TLKEmpty) {
  Field.clear();
}
void ResetField(TStringList& Field, TLKEmpty) { Field.Clear(); }
void ResetField(TLKMarkerList& Field, TLKEmpty) { Field.Clear(); }
void ResetField(TLKIPTCInfoList& Field, TLKEmpty) { Field.Clear(); }
void ResetField(TLKTagsHandler& Field, TLKEmpty) { Field.Clear(); }

// Resets every field whose reset is one of Which.
template <class... R>
void ResetFields(TIOParamsVals& P, R... Which) {
  LKForEachParamField(P, [&](auto& Field, const TLKParamFieldInfo& Info, const auto& Default) {
    // The fold is true when Info.Reset matches any one of Which. For example, ResetFields(P,
    // lkrDefault, lkrInfo) resets fields tagged with either value, and fields with other tags are
    // left alone.
    if (((Info.Reset == Which) || ...)) ResetField(Field, Default);
  });
}

}  // namespace

TIOParamsVals::TIOParamsVals(TIOParamsOwner* Owner) : OwnerIO(Owner) { SetDefaultParams(); }

TIOParamsVals::~TIOParamsVals() = default;

void TIOParamsVals::SetDefaultParams() {
  // EXIF-tagged fields are left for ResetEXIF at the end, and fields with other reset tags keep
  // their values.
  ResetFields(*this, lkrDefault, lkrInfo);
  if (OwnerIO != nullptr) {
    Integer w = 0, h = 0;
    // Without an owner bitmap, WIDTH and HEIGHT keep their reset values.
    if (OwnerIO->GetParamsBitmapSize(w, h)) {
      WIDTH = w;
      HEIGHT = h;
    }
    // Goes through the setters so the EXIF resolutions follow and the owner is notified.
    SetDpiX(gDefaultDPIX);
    SetDpiY(gDefaultDPIY);
  }
  TIFF_LZWDecompressor = DefTIFF_LZWDECOMPFUNC;
  TIFF_LZWCompressor = DefTIFF_LZWCOMPFUNC;
  GIF_LZWDecompressor = DefGIF_LZWDECOMPFUNC;
  GIF_LZWCompressor = DefGIF_LZWCOMPFUNC;
  TGA_DATE = Date();
  for (auto& s : ICO_PageSizes) s = TSize{};
  for (auto& b : ICO_PageBitCounts) b = 0;
  // Only the first icon page gets a format (64x64 at 8 bits); all other pages are left at a zero
  // size and bit count.
  ICO_PageSizes[0] = TSize{64, 64};
  ICO_PageBitCounts[0] = 8;
  // After the resolution: the EXIF resolutions of a fresh record are 0.
  ResetEXIF();
}

void TIOParamsVals::ResetInfo() {
  // Options keep their values; only fields tagged lkrInfo and the EXIF group are reset.
  ResetFields(*this, lkrInfo);
  ResetEXIF();
}

void TIOParamsVals::ResetEXIF() {
  ResetFields(*this, lkrExif);
  // 0xE1 is the JPEG APP1 marker. The payload test spares APP1 markers that carry other data. Only
  // the first EXIF marker is deleted, and the break also avoids stepping past a shifted index.
  for (Integer i = 0; i < JPEG_Markers.GetCount(); ++i) {
    if (JPEG_Markers.GetMarkerType(i) == 0xE1 &&
        IsEXIFPayload(JPEG_Markers.GetMarkerData(i), JPEG_Markers.GetMarkerLength(i))) {
      JPEG_Markers.DeleteMarker(i);
      break;
    }
  }
}

void TIOParamsVals::Assign(const TIOParamsVals* S) {
  // Copying a record onto itself would empty its lists, because the string-list copy clears the
  // target before it reads the source.
  if (S == nullptr || S == this) return;
  // The setters first: the copies below then give the EXIF resolutions and
  // orientation the source's own values. GETTHUMBNAIL follows the source's
  // JPEG_GETEXIFTHUMBNAIL through its setter.
  SetDpiX(S->DPIX);
  SetDpiY(S->DPIY);
  SetTIFF_Orientation(S->TIFF_ORIENTATION);
  SetJPEG_GetExifThumbnail(S->JPEG_GETEXIFTHUMBNAIL);
  LKForEachParamFieldPair(*this, *S, [](auto& Target, const auto& Source, const TLKParamFieldInfo& Info) {
    // Fields marked with another Copy value are skipped; the owned objects below and the
    // setter-driven fields are handled separately.
    if (Info.Copy == lkcCopy || Info.Copy == lkcAssign) LKCopyParamField(Target, Source);
  });
  // Recounted from the copied palette so that the count always matches ColorMap.size().
  COLORMAPCOUNT = static_cast<Integer>(ColorMap.size());
  // A source without thumbnail leaves this record's own.
  if (S->EXIF_ThumbnailImage) GetEXIF_ThumbnailImage()->Assign(S->EXIF_ThumbnailImage.get());
  if (S->ImagingAnnot)
    GetImagingAnnot()->Assign(S->ImagingAnnot.get());
  else
    ImagingAnnot.reset();
  if (S->InputICC)
    GetInputICC()->Assign(S->InputICC.get());
  else
    InputICC.reset();
  if (S->OutputICC) {
    // Made directly rather than through GetOutputICC, which would first load sRGB only for it to
    // be overwritten.
    if (!OutputICC) OutputICC = std::make_unique<TLKICC>();
    OutputICC->Assign(S->OutputICC.get());
  } else {
    OutputICC.reset();
  }
  // The indexes go through the setter one after another, so all of them end
  // at the source's cursor index.
  SetImageIndex(S->TIFF_IMAGEINDEX);
  SetImageIndex(S->GIF_IMAGEINDEX);
  SetImageIndex(S->DCX_IMAGEINDEX);
  SetImageIndex(S->ICO_IMAGEINDEX);
  SetImageIndex(S->CUR_IMAGEINDEX);
}

namespace {

// Copies the fields whose option is one of Which; the orientation goes
// through its setter, which keeps the EXIF one in step.
template <class... O>
void CopyOptionFields(TIOParamsVals& T, const TIOParamsVals& S, O... Which) {
  LKForEachParamFieldPair(T, S, [&](auto& Target, const auto& Source, const TLKParamFieldInfo& Info) {
    // lkcCode fields are skipped because they need setters. Orientation is set after the loop so
    // the EXIF copy follows it.
    if (((Info.Option == Which) || ...) && Info.Copy != lkcCode) LKCopyParamField(Target, Source);
  });
  T.SetTIFF_Orientation(S.TIFF_ORIENTATION);
}

}  // namespace

void TIOParamsVals::AssignCompressionInfo(const TIOParamsVals* S) {
  if (S == nullptr || S == this) return;
  CopyOptionFields(*this, *S, lkoEncoding);
}

void TIOParamsVals::AssignWriteOptions(const TIOParamsVals* S) {
  if (S == nullptr || S == this) return;
  CopyOptionFields(*this, *S, lkoEncoding, lkoDocument);
}

// Writes both fields and notifies the owner on every call, even when the value is unchanged.
void TIOParamsVals::SetDpiX(Integer Value) {
  DPIX = Value;
  EXIF_XRESOLUTION = Value;
  if (OwnerIO != nullptr) OwnerIO->ParamsDPIXChanged(Value);
}

void TIOParamsVals::SetDpiY(Integer Value) {
  DPIY = Value;
  EXIF_YRESOLUTION = Value;
  if (OwnerIO != nullptr) OwnerIO->ParamsDPIYChanged(Value);
}

void TIOParamsVals::SetDpi(Integer Value) {
  SetDpiX(Value);
  SetDpiY(Value);
}

// A fractional resolution is cut down, for example 72.6 becomes 72 dpi.
void TIOParamsVals::SetEXIF_XResolution(double Value) { SetDpiX(LKTrunc(Value)); }
void TIOParamsVals::SetEXIF_YResolution(double Value) { SetDpiY(LKTrunc(Value)); }

void TIOParamsVals::SetImageIndex(Integer Value) {
  // A chained assignment, so all six indexes end with the same value.
  IMAGEINDEX = TIFF_IMAGEINDEX = DCX_IMAGEINDEX = GIF_IMAGEINDEX = ICO_IMAGEINDEX = CUR_IMAGEINDEX = Value;
}

void TIOParamsVals::SetImageCount(Integer Value) {
  IMAGECOUNT = TIFF_IMAGECOUNT = AVI_FrameCount = GIF_IMAGECOUNT = MEDIAFILE_FRAMECOUNT = Value;
}

void TIOParamsVals::SetGetThumbnail(bool Value) {
  // Writes GETTHUMBNAIL and both format flags.
  GETTHUMBNAIL = JPEG_GETEXIFTHUMBNAIL = RAW_GETEXIFTHUMBNAIL = Value;
}

// Unlike SetGetThumbnail, this leaves the RAW flag as it is.
void TIOParamsVals::SetJPEG_GetExifThumbnail(bool Value) { GETTHUMBNAIL = JPEG_GETEXIFTHUMBNAIL = Value; }
void TIOParamsVals::SetRAW_GetExifThumbnail(bool Value) { RAW_GETEXIFTHUMBNAIL = Value; }
void TIOParamsVals::SetTIFF_Orientation(Integer Value) { TIFF_ORIENTATION = EXIF_ORIENTATION = Value; }
void TIOParamsVals::SetEXIF_Orientation(Integer Value) { EXIF_ORIENTATION = TIFF_ORIENTATION = Value; }

void TIOParamsVals::SetColorMapCount(Integer Count) {
  // Negative counts are clamped, for example -3 gives an empty palette and COLORMAPCOUNT 0; every
  // entry starts black.
  ColorMap.assign(static_cast<std::size_t>(Count > 0 ? Count : 0), TRGB{0, 0, 0});
  COLORMAPCOUNT = Count > 0 ? Count : 0;
}

namespace {
template <typename T, std::size_t N>
T GetAt(const T (&a)[N], Integer i) {
  // The sign test comes before the cast so a negative index cannot wrap to a huge size_t. An
  // out-of-range index yields T{}, which is 0 for these arrays.
  return i >= 0 && static_cast<std::size_t>(i) < N ? a[i] : T{};
}
template <typename T, std::size_t N>
void SetAt(T (&a)[N], Integer i, T v) {
  // An out-of-range index is ignored without any notice.
  if (i >= 0 && static_cast<std::size_t>(i) < N) a[i] = v;
}
}  // namespace

Integer TIOParamsVals::GetEXIF_ISOSpeedRatings(Integer I) const { return GetAt(EXIF_ISOSpeedRatings, I); }
void TIOParamsVals::SetEXIF_ISOSpeedRatings(Integer I, Integer V) { SetAt(EXIF_ISOSpeedRatings, I, V); }
double TIOParamsVals::GetEXIF_WhitePoint(Integer I) const { return GetAt(EXIF_WhitePoint, I); }
void TIOParamsVals::SetEXIF_WhitePoint(Integer I, double V) { SetAt(EXIF_WhitePoint, I, V); }
double TIOParamsVals::GetEXIF_PrimaryChromaticities(Integer I) const { return GetAt(EXIF_PrimaryChromaticities, I); }
void TIOParamsVals::SetEXIF_PrimaryChromaticities(Integer I, double V) { SetAt(EXIF_PrimaryChromaticities, I, V); }
double TIOParamsVals::GetEXIF_YCbCrCoefficients(Integer I) const { return GetAt(EXIF_YCbCrCoefficients, I); }
void TIOParamsVals::SetEXIF_YCbCrCoefficients(Integer I, double V) { SetAt(EXIF_YCbCrCoefficients, I, V); }
double TIOParamsVals::GetEXIF_ReferenceBlackWhite(Integer I) const { return GetAt(EXIF_ReferenceBlackWhite, I); }
void TIOParamsVals::SetEXIF_ReferenceBlackWhite(Integer I, double V) { SetAt(EXIF_ReferenceBlackWhite, I, V); }

TLKImagingAnnot* TIOParamsVals::GetImagingAnnot() {
  // The annotations are created with this record as their parent.
  if (!ImagingAnnot) ImagingAnnot = std::make_unique<TLKImagingAnnot>(this);
  return ImagingAnnot.get();
}

TLKICC* TIOParamsVals::GetInputICC() {
  if (!InputICC) InputICC = std::make_unique<TLKICC>();
  return InputICC.get();
}

TLKICC* TIOParamsVals::GetOutputICC() {
  if (!OutputICC) {
    OutputICC = std::make_unique<TLKICC>();
    // Unlike the input profile, a new output profile starts holding sRGB.
    OutputICC->Assign_sRGBProfile();
  }
  return OutputICC.get();
}

TLKBitmap* TIOParamsVals::GetEXIF_ThumbnailImage() {
  if (!EXIF_ThumbnailImage) EXIF_ThumbnailImage = std::make_unique<TLKBitmap>();
  return EXIF_ThumbnailImage.get();
}

String TIOParamsVals::GetFileTypeStr() const {
  String s;
  String name, ext;
  // The registry exists before any use, also when this text is the first
  // thing of the I/O component a program asks for.
  if (lkgFileFormats == nullptr) LKIOModuleStart();
  // If the lookup is missing or the type is unregistered, this part is skipped entirely.
  if (LKFileTypeLookup && LKFileTypeLookup(FILETYPE, name, ext)) {
    s = name + " (";
    // Caps the name plus " (" at 82 characters before the extension is added. A name of 81 or more
    // characters also loses some or all of " (".
    if (s.size() > 82) s.resize(82);
    s += UpperCase(ext) + ")";
  }
  // What the last read tells about the file's kind, in the format's own words.
  const TLKFormatRow* row = LKFormatRowOf(FILETYPE);
  // The detail is appended even when the lookup failed, so the result can be only the detail, or
  // empty.
  if (row && row->TypeDetail) s += row->TypeDetail(*this);
  return s;
}
