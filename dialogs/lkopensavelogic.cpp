/*
 * The logic behind the open and save dialogs, kept apart from any window. LKBuildDialogFilter
 * builds the "|"-separated filter from the format registry and the video rows, choosing formats
 * with LKFormatHasReader or LKFormatHasWriter and splitting the extra filters with LKSplitFilter.
 * The other functions map names, extensions and filter entries onto each other and compose the
 * information-label texts. LKAdvancedType and LKChoosePDFCompression look formats up by the
 * extension LKFileNameExt returns. The functions keep no state of their own and only read the
 * registry and the format rows.
 */
#include "dialogs/lkopensavelogic.h"

#include <algorithm>

#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "platform/sysutils.h"

namespace {

// Splits on ";", trimming and lowercasing each entry; it stops at the first empty entry, so " JPG
// ; jpeg" gives {"jpg","jpeg"} but "jpg;;png" gives only {"jpg"}.
std::vector<String> Extensions(const String& List) {
  std::vector<String> out;
  size_t start = 0;
  while (start <= List.size()) {
    size_t end = List.find(';', start);
    if (end == String::npos) end = List.size();
    String e = Trim(List.substr(start, end - start));
    if (e.empty()) break;
    out.push_back(LowerCase(e));
    start = end + 1;
  }
  return out;
}

}  // namespace

// A registered (not built-in) format only needs its write procedure; a built-in one also needs a
// format row with a Write.
bool LKFormatHasWriter(const TLKFileFormatInfo& Info) {
  if (Info.WriteProc == nullptr) return false;
  if (!Info.BuiltIn) return true;
  const TLKFormatRow* row = LKFormatRowOf(Info.FormatType);
  return row != nullptr && row->Write != nullptr;
}

bool LKFormatHasReader(const TLKFileFormatInfo& Info) {
  if (Info.ReadProc == nullptr) return false;
  if (!Info.BuiltIn) return true;
  const TLKFormatRow* row = LKFormatRowOf(Info.FormatType);
  return row != nullptr && row->Read != nullptr;
}

// With a JPEG row listing "jpg;jpeg", F gains "|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg" and A gains
// "*.jpg". The open filter puts the combined entry first and All files second, then F; the save
// filter is F alone.
String LKBuildDialogFilter(bool Save, const String& ExtraFilters, TMsgLanguage Language) {
  LKUpdateGIFStatus();
  String F, A;
  const Integer count = lkgFileFormats ? lkgFileFormats->Count() : 0;
  for (Integer i = 0; i < count; ++i) {
    const auto* info = static_cast<const TLKFileFormatInfo*>(lkgFileFormats->Items(i));
    if (Save ? !LKFormatHasWriter(*info) : !LKFormatHasReader(*info)) continue;
    std::vector<String> exts = Extensions(info->ExtensionList);
    // A format with no extensions gives no entry.
    if (exts.empty()) continue;
    // A save offers the extension the row names for it, first.
    if (const TLKFormatRow* row = Save ? LKFormatRowOf(info->FormatType) : nullptr;
        row != nullptr && *row->DialogSaveExtension != '\0') {
      const auto it = std::find_if(exts.begin(), exts.end(),
                                   [&](const String& E) { return SameText(E, row->DialogSaveExtension); });
      // The rotate moves the named extension to the front and keeps the others in order:
      // {"jpg","jpeg","jpe"} with "jpeg" becomes {"jpeg","jpg","jpe"}.
      if (it != exts.end()) std::rotate(exts.begin(), it, it + 1);
    }
    String P = "*." + exts[0];
    // Only built-in formats feed the combined entry, and only with their first extension.
    if (info->BuiltIn) {
      A += "*." + exts[0];
      if (i != count - 1) A += ";";
    }
    for (size_t e = 1; e < exts.size(); ++e) P += ";*." + exts[e];
    F += "|" + info->FormatName + " (" + P + ")|" + P;
  }
  // Videos are rows the registry does not list: each video row gives its
  // own entry. They are offered for saving only where the row's save
  // writes them: a type the save cannot write would only fail.
  for (const TLKFormatRow& r : LKFormatRows()) {
    if (r.Registered || LKPicturesOf(r) != lkpFrames || (Save ? !r.Write : !r.Read)) continue;
    const std::vector<String> exts = Extensions(r.Extensions);
    if (exts.empty()) continue;
    String P;
    for (const String& e : exts) P += (P.empty() ? "*." : ";*.") + e;
    // Unlike registry formats, a video row puts every one of its extensions in the combined entry.
    A += ";" + P;
    F += "|" + String(r.Name) + " (" + P + ")|" + P;
  }
  const String extra = Trim(ExtraFilters);
  if (!extra.empty()) {
    F += "|" + extra;
    String patterns;
    for (const TLKFilterEntry& e : LKSplitFilter(extra)) {
      if (e.Patterns.empty()) continue;
      if (!patterns.empty()) patterns += ";";
      patterns += e.Patterns;
    }
    A += ";" + Trim(patterns);
  }
  // For saving, the leading "|" of the first entry is dropped.
  if (Save) return F.empty() ? F : F.substr(1);
  const String combined = lkmsg(LKMSG_COMMONGRAPHICFILES, Language) + " (" + A + ")|" + A;
  return combined + "|" + lkmsg(LKMSG_ALLFILES, Language) + " (*.*)|*.*" + F;
}

// Entries are description and pattern pairs, so "A|*.a|B" gives {A,*.a} and {B,""}. An empty
// Filter gives no entries, although the split loop still yields one empty part.
std::vector<TLKFilterEntry> LKSplitFilter(const String& Filter) {
  std::vector<String> parts;
  size_t start = 0;
  while (start <= Filter.size()) {
    size_t end = Filter.find('|', start);
    if (end == String::npos) end = Filter.size();
    parts.push_back(Filter.substr(start, end - start));
    start = end + 1;
  }
  std::vector<TLKFilterEntry> out;
  if (Filter.empty()) return out;
  for (size_t i = 0; i < parts.size(); i += 2)
    out.push_back({Trim(parts[i]), i + 1 < parts.size() ? Trim(parts[i + 1]) : String()});
  return out;
}

// Searches the lowered Filter for the extension anywhere, descriptions included. Each entry adds
// two bars before it: in "All (*.*)|*.*|JPEG (*.jpg)|*.jpg", ".jpg" first occurs after 2 bars,
// giving 2/2+1 = 2. With no extension or no match the result is 1.
Integer LKFileName2FilterIndex(const String& Filter, const String& FileName) {
  const String ext = LowerCase(LKFileNameExt(FileName));
  if (ext.empty()) return 1;
  const size_t at = LowerCase(Filter).find(ext);
  if (at == String::npos) return 1;
  Integer bars = 0;
  for (size_t i = 0; i < at; ++i)
    if (Filter[i] == '|') ++bars;
  return bars / 2 + 1;
}

// Gives the text from the first dot to the next ";": "*.jpg;*.jpeg" gives ".jpg", while "*.*"
// gives "" because of the "*".
String LKFirstPatternExt(const String& Patterns) {
  const size_t dot = Patterns.find('.');
  if (dot == String::npos) return String();
  const size_t semi = Patterns.find(';', dot);
  String ext = Patterns.substr(dot, semi == String::npos ? String::npos : semi - dot);
  if (ext.find('*') != String::npos || ext == ".") return String();
  return Trim(ext);
}

// Matches whole patterns only, ignoring case and spaces: ".JPG" matches " *.jpg " but not
// "*.jpg2".
bool LKPatternsHaveExt(const String& Patterns, const String& Ext) {
  if (Ext.empty()) return false;
  const String want = "*" + LowerCase(Ext);
  size_t start = 0;
  while (start <= Patterns.size()) {
    size_t end = Patterns.find(';', start);
    if (end == String::npos) end = Patterns.size();
    if (LowerCase(Trim(Patterns.substr(start, end - start))) == want) return true;
    start = end + 1;
  }
  return false;
}

// Takes the text after the last dot: "*.jpg;*.jpeg" gives ".jpeg".
String LKLastPatternExt(const String& Patterns) {
  const size_t dot = Patterns.rfind('.');
  if (dot == String::npos) return String();
  String ext = Patterns.substr(dot);
  if (ext.find('*') != String::npos || ext == ".") return String();
  return Trim(ext);
}

// The result keeps its dot. A dot at or before the start of the last path part gives "":
// "dir/.hidden" and "a.b/c" both give "".
String LKFileNameExt(const String& Name) {
  const size_t slash = Name.find_last_of('/');
  const size_t base = slash == String::npos ? 0 : slash + 1;
  const size_t dot = Name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == String::npos || dot <= base) return String();
  return Name.substr(dot);
}

// A name without an extension gets Ext appended.
String LKReplaceFileNameExt(const String& Name, const String& Ext) {
  const String old = LKFileNameExt(Name);
  return Name.substr(0, Name.size() - old.size()) + Ext;
}

// For 4 samples of 8 bits, 3*8 = 24 bits give "16777216". Above 32 bits the text is a power, so 48
// bits give "2^48".
String LKColorCountText(Integer SamplesPerPixel, Integer BitsPerSample) {
  // RGB with alpha and grey with alpha: the alpha sample adds no colour.
  const Integer colourSamples = SamplesPerPixel == 4 ? 3 : SamplesPerPixel == 2 ? 1 : SamplesPerPixel;
  const Int64 bits = Int64(colourSamples) * BitsPerSample;
  if (bits < 0 || bits > 32) return "2^" + IntToStr(bits);
  return IntToStr(Int64(1) << bits);
}

// Counts the pixels with each side divided as the switch shows, rounding up: a 4000 x 3000 JPEG
// counts 500*375 = 187500, and a JPEG 2000 divides each side by 2^Levels with Levels clamped to
// 0..31.
Int64 LKPreviewDecodedPixels(const TIOParamsVals& Params) {
  const TSize size = LKOriginalPictureSize(Params);
  Int64 w = std::max<Int64>(size.cx, 0), h = std::max<Int64>(size.cy, 0);
  switch (Params.FILETYPE) {
    case lkftJPEG:
      w = (w + 7) / 8;
      h = (h + 7) / 8;
      break;
    case lkftRAW:
      w = (w + 1) / 2;
      h = (h + 1) / 2;
      break;
    case lkftJP2:
    case lkftJ2K: {
      const Integer n = std::clamp<Integer>(Params.J2000_Levels, 0, 31);
      w = (w + (Int64{1} << n) - 1) >> n;
      h = (h + (Int64{1} << n) - 1) >> n;
      break;
    }
    default: break;
  }
  return w * h;
}

String LKNotReadableText(const String& Reason) {
  const String why = Trim(Reason);
  return why.empty() ? String("Not readable") : "Not readable: " + why;
}

String LKThumbnailOnlyText(const String& Reason) {
  return LKNotReadableText(Reason) + " (shown: the thumbnail the file carries)";
}

String LKTooLargeToPreviewText() { return "too large to preview"; }

// The " - " joins the two texts only when both are present: ("PNG","bad") gives "PNG - bad", and
// ("","bad") gives "bad".
TLKDialogInfoTexts LKDialogRefusedTexts(const String& FileType, const String& Why, Integer FrameCount) {
  TLKDialogInfoTexts t;
  t.Info1 = FileType.empty() || Why.empty() ? FileType + Why : FileType + " - " + Why;
  if (FrameCount > 1) t.Pic1 = IntToStr(FrameCount) + " frames";
  return t;
}

// A folder, a name ending in "/", an empty Ext, "." and ".." all keep the name unchanged.
String LKNameForType(const String& Name, const String& Ext, bool IsFolder) {
  if (Name.empty() || Ext.empty() || IsFolder || Name.back() == '/') return Name;
  // "." and ".." name folders too.
  const size_t slash = Name.find_last_of('/');
  const String base = slash == String::npos ? Name : Name.substr(slash + 1);
  if (base == "." || base == "..") return Name;
  return LKReplaceFileNameExt(Name, Ext);
}

// Uses integer division: 1536 gives "1 KB", 1023 gives "1023 byte".
String LKByteSizeText(Int64 Size) {
  if (Size >= 1024) return IntToStr(Size / 1024) + " KB";
  return IntToStr(Size) + " byte";
}

TLKDialogInfoTexts LKDialogInfoTexts(const TIOParamsVals& P, Int64 FileSize, Integer FrameCount,
                                     TMsgLanguage Language) {
  TLKDialogInfoTexts t;
  const TSize size = LKOriginalPictureSize(P);
  t.Pic1 = IntToStr(size.cx) + " x " + IntToStr(size.cy) + " pixel";
  if (FrameCount > 1) t.Pic1 += " , " + IntToStr(FrameCount) + " frames";
  t.Pic3 = IntToStr(P.DPIX) + " x " + IntToStr(P.DPIY) + " dpi";
  const Int64 bits = Int64(P.SAMPLESPERPIXEL) * P.BITSPERSAMPLE;
  t.Pic2 = LKColorCountText(P.SAMPLESPERPIXEL, P.BITSPERSAMPLE) + " " + lkmsg(LKMSG_COLORS, Language) + " (" +
           IntToStr(bits) + " bit)";
  // The picture's own pixels, as many bits as the line above says, in rows
  // padded to whole 32-bit words: a grey picture counts a byte a pixel.
  const Int64 b = bits > 0 ? bits : 24;
  // For 100 x 10 at 24 bits, each row is (2400+31)/32*4 = 300 bytes, so mem is 3000. When bits is
  // 0, b falls back to 24.
  const Int64 mem = Int64(P.HEIGHT) * ((Int64(P.WIDTH) * b + 31) / 32 * 4);
  t.Info2 = lkmsg(LKMSG_FILE, Language) + ": " + LKByteSizeText(FileSize) + "   " + lkmsg(LKMSG_MEM, Language) +
            ": " + LKByteSizeText(mem);
  t.Info1 = P.GetFileTypeStr();
  return t;
}

// The type comes from the name's extension, then DefaultExt, then the last extension of the live
// patterns. Pages and FileType stay 0 when none of these is a known format.
void LKAdvancedType(const String& Name, const String& DefaultExt, const String& Patterns, TPreviewParams& Pages,
                    Integer& FileType) {
  Pages = 0;
  FileType = 0;
  String ext = LKFileNameExt(Name);
  if (ext.empty()) ext = DefaultExt;
  const TLKFileFormatInfo* info = ext.empty() ? nullptr : LKFileFormatGetInfo2(ext);
  if (info == nullptr && !Patterns.empty()) {
    const String last = LKLastPatternExt(Patterns);
    if (!last.empty()) info = LKFileFormatGetInfo2(last);
  }
  if (info == nullptr) return;
  Pages = info->OptionPages;
  FileType = info->FormatType;
}

// Only a PDF name that is not one-bit is changed, and only the three compressions in the switch
// become JPEG; every other compression is kept.
void LKChoosePDFCompression(const String& FileName, bool OneBit, TIOParamsVals& Params) {
  const PLKFileFormatInfo info = LKFileFormatGetInfo2(LKFileNameExt(FileName));
  if (info == nullptr || info->FormatType != lkftPDF || OneBit) return;
  switch (Params.PDF_COMPRESSION) {
    case ioPDF_RLE:
    case ioPDF_G4FAX:
    case ioPDF_G3FAX2D: Params.PDF_COMPRESSION = ioPDF_JPEG; break;
    default: break;
  }
}
