// The shape of the save fuzz targets: the input chooses the format (of the
// few a target covers), the saving parameters and a small picture in one of
// the pixel formats; the picture is saved through the format row's writer,
// as the component's save frame runs it, and a save that succeeds is read
// back through the row's reader, which must take it.
//
// Input: format, pixel format, width, height and flags bytes; then a count
// of parameter settings, each a keyword (among those the target names) and
// a value; then what the target sets beyond keywords; the rest fills the
// pixels, the palette and the alpha channel (repeated as needed).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/jpeg/jpegfilt.h"
#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "io/lkformatrow.h"
#include "io/lkkeywords.h"
#include "io/lkparams.h"
#include "platform/classes.h"

namespace savefuzz {

/// The fuzzer's bytes, taken from the front; zeros once they run out.
class TInput {
 public:
  TInput(const uint8_t* Data, size_t Size) : data_(Data), size_(Size) {}
  uint8_t Byte8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word16() { return uint16_t(Byte8() | Byte8() << 8); }
  uint32_t Long32() { return uint32_t(Word16()) | uint32_t(Word16()) << 16; }
  /// A number the writers care about: mostly small, now and then any.
  Integer Number() {
    const uint8_t b = Byte8();
    if (b < 0xC0) return Integer(b) - 16;
    if (b < 0xF0) return Integer(int16_t(Word16()));
    return Integer(Long32());
  }
  String Text(size_t Longest) {
    const size_t n = Byte8() % (Longest + 1);
    String s;
    for (size_t i = 0; i < n; ++i) s.push_back(char(Byte8()));
    return s;
  }
  /// The bytes left (the pixel data), at least one.
  std::vector<uint8_t> Rest() const {
    if (at_ >= size_) return {0x5A};
    return std::vector<uint8_t>(data_ + at_, data_ + size_);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

/// What a target fuzzes.
struct TTarget {
  std::vector<Integer> Types;             ///< format rows, chosen by the input
  std::vector<const char*> Keywords;      ///< keyword prefixes the writers read
  void (*Beyond)(TIOParamsVals& P, TInput& In) = nullptr;  ///< fields without keywords
  /// The reader takes the picture's size and the saving parameters from
  /// its caller (headerless pixels) instead of the file.
  bool ReadAsSaved = false;
};

/// IPTC and XMP data, which the writers of metadata carry along.
inline void Metadata(TIOParamsVals& P, TInput& In) {
  if (In.Byte8() & 1) P.IPTC_Records.AddStringItem(2, In.Byte8(), In.Text(40));
  if (In.Byte8() & 1) P.XMP_INFO = In.Text(60);
}

inline std::vector<TLKKeywordInfo> KeywordsOf(const TTarget& T) {
  std::vector<TLKKeywordInfo> out;
  for (const TLKKeywordInfo& k : LKParamsKeywords()) {
    if (!k.Writable || k.Kind == lkkDate) continue;
    for (const char* prefix : T.Keywords)
      if (std::strncmp(k.Name, prefix, std::strlen(prefix)) == 0) {
        out.push_back(k);
        break;
      }
  }
  return out;
}

/// The settings of the run, for the report of a finding.
inline String& Settings() {
  static String s;
  return s;
}

inline void SetKeyword(TIOParamsVals& P, const TLKKeywordInfo& K, TInput& In) {
  String v;
  switch (K.Kind) {
    case lkkInteger: v = std::to_string(In.Number()); break;
    case lkkByte: v = std::to_string(In.Byte8()); break;
    case lkkBoolean: v = In.Byte8() & 1 ? "1" : "0"; break;
    case lkkReal: v = std::to_string(double(int16_t(In.Word16())) / 64.0); break;
    case lkkText: v = In.Text(12); break;
    case lkkColour:
      v = std::to_string(In.Byte8()) + "," + std::to_string(In.Byte8()) + "," + std::to_string(In.Byte8());
      break;
    default: return;
  }
  P.SetProperty(K.Name, v);
  Settings() += String(K.Name) + "=" + v + "; ";
}

/// A picture of W x H in format Pf whose samples come from Bytes (repeated);
/// floats stay within -2 .. 2 and are never NaN.
inline void MakePicture(TLKBitmap& B, TLKPixelFormat Pf, Integer W, Integer H, const std::vector<uint8_t>& Bytes,
                        bool Alpha) {
  B.Allocate(W, H, Pf);
  size_t at = 0;
  auto next = [&] { return Bytes[at++ % Bytes.size()]; };
  if (Pf == lk8p)
    for (Integer i = 0; i < 256; ++i) B.SetPalette(i, TRGB{next(), next(), next()});
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
    if (Pf == lk32f) {
      auto* f = reinterpret_cast<float*>(row);
      for (Integer x = 0; x < W; ++x) f[x] = float(int8_t(next())) / 64.0f;
      continue;
    }
    const size_t n = size_t(B.GetRowLen());
    for (size_t i = 0; i < n; ++i) row[i] = next();
  }
  if (Alpha) {
    TLKBitmap* a = B.GetAlphaChannel();
    for (Integer y = 0; y < H; ++y) {
      auto* row = static_cast<uint8_t*>(a->GetScanLine(y));
      for (Integer x = 0; x < W; ++x) row[x] = next();
    }
    a->SyncFull();
  }
  B.FreeAllMaps();
}

struct TProgress {
  std::atomic<bool> Abort{false};
  TLKAbortNote Note;
  TProgressRec Rec;
  TProgress() {
    Rec.AbortFlag = &Abort;
    Rec.AbortNote = &Note;
  }
};

/// Runs a write or read job; false when it raised one of the errors the
/// failure rule lets a codec raise (the library's JPEG and PNG errors).
template <class TJob>
bool Run(TJob&& Job) {
  try {
    Job();
    return true;
  } catch (const ELKJpegException&) {
    return false;
  } catch (const EInvalidGraphic&) {
    return false;
  }
}

/// The row's writer as the save frame runs it: the conversion the row asks
/// for, its step on the parameters, the alpha channel as a mask.
inline bool Save(const TLKFormatRow& Row, TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgress& Pr,
                 bool Insert = false) {
  if (Row.Save.Convert && B.GetPixelFormat() != lk24RGB && B.GetPixelFormat() != lk1g) B.SetPixelFormat(lk24RGB);
  if (Row.Save.BeforeWrite && !Row.Save.BeforeWrite(P)) return false;
  std::unique_ptr<TLKMask> mask;
  if (Row.Save.AlphaAsMask && B.GetHasAlphaChannel()) {
    mask = std::make_unique<TLKMask>();
    B.GetAlphaChannel()->CopyToTLKMask(mask.get());
  }
  TLKFormatJob job(Row, S, &B, P, Pr.Rec, false);
  job.Mask = mask.get();
  const bool ran = Run([&] {
    if (Insert && Row.Pages->Insert) Row.Pages->Insert(job);
    else LKRunWrite(job);
  });
  return ran && !Pr.Abort.load();
}

/// A save that succeeded must read back: a reader that refuses it is a
/// finding, reported with the reader's reason.
inline void ReadBack(const TTarget& T, const TLKFormatRow& Row, TMemoryStream& S, TIOParamsVals& Saved,
                     TLKBitmap& Picture) {
  if (!Row.Read || S.Size() == 0) return;
  S.SetPosition(0);
  TLKBitmap back;
  TIOParamsVals q;
  if (T.ReadAsSaved) {
    back.Allocate(Picture.GetWidth(), Picture.GetHeight(), Picture.GetPixelFormat());
    q.Assign(&Saved);
  }
  TProgress pr;
  TLKFormatJob job(Row, S, &back, q, pr.Rec, false);
  const bool ran = Run([&] { LKRunRead(job); });
  delete job.Mask;
  if (!ran || pr.Abort.load()) {
    std::fprintf(stderr, "save fuzz: %s saved a file its reader refuses: %s (%s; picture %d x %d, format %d)\n",
                 Row.Name, pr.Note.Get().c_str(), Settings().c_str(), Picture.GetWidth(), Picture.GetHeight(),
                 int(Picture.GetPixelFormat()));
    std::abort();
  }
}

inline int Fuzz(const TTarget& T, const uint8_t* Data, size_t Size) {
  LKSetAllocationLimit(Int64{1} << 26);
  static const std::vector<TLKKeywordInfo> keywords = KeywordsOf(T);
  TInput in(Data, Size);
  const Integer type = T.Types[in.Byte8() % T.Types.size()];
  const TLKFormatRow* row = LKFormatRowOf(type);
  if (!row || !row->Write) return 0;
  static constexpr TLKPixelFormat kFormats[] = {lk1g, lk8p, lk8g, lk16g, lk24RGB, lk32f, lkCMYK, lk48RGB, lkCIELab};
  const TLKPixelFormat pf = kFormats[in.Byte8() % std::size(kFormats)];
  const Integer w = 1 + in.Byte8() % 40, h = 1 + in.Byte8() % 40;
  const uint8_t flags = in.Byte8();
  TIOParamsVals p;
  Settings().clear();
  const Integer settings = in.Byte8() % 16;
  for (Integer i = 0; i < settings && !keywords.empty(); ++i)
    SetKeyword(p, keywords[in.Byte8() % keywords.size()], in);
  if (T.Beyond) T.Beyond(p, in);
  TLKBitmap b;
  MakePicture(b, pf, w, h, in.Rest(), flags & 1);
  TMemoryStream out;
  TProgress pr;
  if (!Save(*row, out, b, p, pr)) return 0;
  // A second page or frame inserted into the file, where the format takes
  // insertions.
  if ((flags & 2) && row->Pages && (row->Pages->Insert || row->Pages->SaveInserts)) {
    TLKBitmap second;
    MakePicture(second, kFormats[(flags >> 4) % std::size(kFormats)], 1 + (w * 7) % 40, 1 + (h * 5) % 40,
                in.Rest(), flags & 4);
    TProgress pr2;
    out.SetPosition(0);
    p.SetImageIndex(Integer(flags >> 6));
    if (!Save(*row, out, second, p, pr2, true)) return 0;
  }
  ReadBack(T, *row, out, p, b);
  return 0;
}

}  // namespace savefuzz
