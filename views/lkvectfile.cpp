// The vector view's object stream ("LKV"): objects, shared pictures and the
// measurement scale as one block, little-endian.
//
// Block: "LKV", the record version byte, int32 length of the whole block,
// float64 scale (int32 in version 49), int32 count of the picture table,
// the table's entries (int32 reference count; when positive the picture as
// PNG, BMP before version 51, and in versions 55..60 a zlib block of alpha
// rows bottom row first), then one zlib stream holding int32 N and N object
// records (see ReadRecord for the rows each version carries).
//
// Reading is all or nothing: the whole block is parsed and checked first
// (every count and length against the bytes that are there, every
// enumeration, picture index and memo style index, the nesting of groups),
// and only a block read without fault replaces the view's objects.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <stdexcept>

#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lkbytereader.h"
#include "core/lkzinflate.h"
#include "io/lkparams.h"
#include "io/lktiffhandler.h"
#include "io/lumerakio.h"
#include "platform/atomicfile.h"
#include "views/lumerakvect.h"

/// One record read: the object, its user data and, for a group, the count
/// of records that follow.
struct TLumerakVect::TReadRecord {
  TLKVObject O;
  std::vector<Byte> UserData;
  Integer GroupCount = 0;
};

namespace {

using TReadRecord = TLumerakVect::TReadRecord;
// Records read before any is added: a deque, because a vector growing to
// thousands of records moves them all at each step into fresh pages, which
// cost a load of many objects more than the reading itself.
using TReadRecords = std::deque<TReadRecord>;
constexpr Integer kMinVersion = 49;
// The fewest bytes any record takes (version 49, no name): for bounding
// counts by what is left.
constexpr Int64 kMinRecordLen = 34;
// Groups inside groups deeper than this are refused.
constexpr Integer kMaxGroupDepth = 32;
// zlib cannot expand data by more than about 1032 to 1; the object section
// is refused beyond that and beyond 1 GiB.
constexpr Int64 kMaxInflateRatio = 1032;
constexpr Int64 kMaxSection = Int64{1} << 30;
// Records the object section may hold: a few thousand whatever its size,
// then one for each byte of its coded size. A record of an honest drawing
// takes more than a coded byte (its coordinates at least differ), while a
// run of copies of one record codes to almost nothing and would become
// objects of a kilobyte each.
constexpr Int64 kFreeRecords = 4096;

/// A fault of the block: its message says what is wrong.
struct LKVError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Writing helpers
// ---------------------------------------------------------------------------

template <typename T>
void Put(TStream* S, T V) {
  Byte b[sizeof(T)];
  std::make_unsigned_t<T> u;
  std::memcpy(&u, &V, sizeof(T));
  for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<Byte>(u >> (8 * i));
  S->WriteBuffer(b, sizeof(T));
}
void PutI32(TStream* S, Integer V) { Put<int32_t>(S, V); }
void PutU8(TStream* S, Integer V) { Put<uint8_t>(S, static_cast<uint8_t>(V)); }
void PutF64(TStream* S, double V) {
  uint64_t u;
  std::memcpy(&u, &V, sizeof u);
  Put<uint64_t>(S, u);
}
void PutStr(TStream* S, const std::optional<std::string>& V) {
  const std::string& s = V ? *V : std::string();
  PutI32(S, static_cast<Integer>(s.size()));
  if (!s.empty()) S->WriteBuffer(s.data(), static_cast<Int64>(s.size()));
}
void PutLogFont(TStream* S, const TLKLogFont& F) {
  PutI32(S, F.lfHeight);
  PutI32(S, F.lfWidth);
  PutI32(S, F.lfEscapement);
  PutI32(S, F.lfOrientation);
  PutI32(S, F.lfWeight);
  for (Byte b : {F.lfItalic, F.lfUnderline, F.lfStrikeOut, F.lfCharSet, F.lfOutPrecision, F.lfClipPrecision,
                 F.lfQuality, F.lfPitchAndFamily})
    PutU8(S, b);
  S->WriteBuffer(F.lfFaceName, 32);
}
void PutFont(TStream* S, const std::optional<TLKLogFont>& F) {
  PutU8(S, F ? 1 : 0);
  if (F) PutLogFont(S, *F);
}

Byte StyleBits(TLKVStyle S) {
  Byte b = 0;
  for (Integer i = 0; i < 4; ++i)
    if (S.Contains(static_cast<TLKVStyleItem>(i))) b |= static_cast<Byte>(1 << i);
  return b;
}

void BitsForFormat(TLKBitmap* B, TIOParamsVals* P) {
  const TLKPixelFormat f = B->GetPixelFormat();
  P->BITSPERSAMPLE = f == lk1g ? 1 : 8;
  P->SAMPLESPERPIXEL = f == lk1g || f == lk8g ? 1 : 3;
}

// One picture of the table: PNG (with its alpha), BMP before version 51,
// and in 55..60 a PNG without alpha followed by the alpha rows.
void WritePicture(TStream* S, TLKBitmap* B, Integer V) {
  TLKBitmap copy;
  TLKBitmap* src = B;
  const bool separateAlpha = V >= 55 && V <= 60;
  if (separateAlpha || V <= 50) {
    copy.Assign(B);
    copy.RemoveAlphaChannel();
    src = &copy;
  }
  TLumerakIO io(nullptr);
  io.SetAttachedLKBitmap(src);
  BitsForFormat(src, io.GetIOParams());
  if (V <= 50)
    io.SaveToStreamBMP(S);
  else
    io.SaveToStreamPNG(S);
  if (io.GetAborted()) throw EWriteError("A picture of the vector objects could not be stored");
  if (!separateAlpha) return;
  // A picture without alpha carries an opaque block, since the reader
  // demands one of the picture's size.
  std::unique_ptr<TLKBitmap> opaque;
  TLKBitmap* a = B->GetHasAlphaChannel() ? B->GetAlphaChannel() : nullptr;
  if (!a) {
    opaque = std::make_unique<TLKBitmap>(B->GetWidth(), B->GetHeight(), lkMemory);
    a = opaque.get();
  }
  std::vector<Byte> rows;
  const Integer len = a->GetRowLen();
  for (Integer y = a->GetHeight() - 1; y >= 0; --y) {
    const Byte* r = static_cast<const Byte*>(a->GetScanLine(y));
    rows.insert(rows.end(), r, r + len);
  }
  uLongf packedLen = compressBound(static_cast<uLong>(rows.size()));
  std::vector<Byte> packed(packedLen);
  if (compress2(packed.data(), &packedLen, rows.data(), static_cast<uLong>(rows.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw EWriteError("The alpha channel of a vector picture could not be compressed");
  PutI32(S, static_cast<Integer>(packedLen));
  S->WriteBuffer(packed.data(), static_cast<Int64>(packedLen));
}

// ---------------------------------------------------------------------------
// Reading helpers
// ---------------------------------------------------------------------------

void Need(TLKByteReader& R, const char* What) {
  if (!R.Ok()) throw LKVError(std::string("The vector object stream ends inside ") + What);
}

Integer GetI32(TLKByteReader& R) { return static_cast<Integer>(R.U32LE()); }
double GetF64(TLKByteReader& R) {
  const uint64_t lo = R.U32LE(), hi = R.U32LE();
  const uint64_t u = lo | (hi << 32);
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}
bool GetBool(TLKByteReader& R) { return R.U8() != 0; }

template <typename E>
E GetEnum(TLKByteReader& R, Integer Last, const char* What) {
  const Integer v = R.U8();
  if (v > Last && R.Ok())
    throw LKVError(std::string("The vector object stream holds an unknown ") + What + " " + std::to_string(v));
  return static_cast<E>(v);
}

// A count of items of ItemLen bytes each that must be there.
Integer GetCount(TLKByteReader& R, Int64 ItemLen, const char* What) {
  const Integer n = GetI32(R);
  Need(R, What);
  if (n < 0 || (ItemLen > 0 && n > R.Remaining() / ItemLen))
    throw LKVError(std::string("The vector object stream gives ") + What + " a count of " + std::to_string(n) +
                   " that it does not hold");
  return n;
}

std::string GetStr(TLKByteReader& R, const char* What) {
  const Integer n = GetCount(R, 1, What);
  std::string s(static_cast<std::size_t>(n), '\0');
  R.Read(s.data(), s.size());
  Need(R, What);
  return s;
}

std::optional<TLKLogFont> GetFont(TLKByteReader& R) {
  if (!GetBool(R)) return std::nullopt;
  TLKLogFont f;
  f.lfHeight = GetI32(R);
  f.lfWidth = GetI32(R);
  f.lfEscapement = GetI32(R);
  f.lfOrientation = GetI32(R);
  f.lfWeight = GetI32(R);
  for (Byte* b : {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet, &f.lfOutPrecision, &f.lfClipPrecision,
                  &f.lfQuality, &f.lfPitchAndFamily})
    *b = R.U8();
  R.Read(f.lfFaceName, 32);
  Need(R, "a font record");
  return f;
}

// ---------------------------------------------------------------------------
// One record's rows
// ---------------------------------------------------------------------------

// RecordRows below names every row of a record once, in its stored order and
// with the versions that carry it; a writer and a reader walk it alike. Each
// gives the walk the same small set of row forms: I32, Bool, Enum (one
// byte), F64, Str, Font, Count (an int32 count of the items of a vector),
// Raw bytes, Need (a check of the reader's bounds) and the few rows whose
// value lives outside the object (the handle, the user data, a group's
// count, a memo's character index).

/// Writes the rows of a record; the object is only read.
class TRecordWriter {
 public:
  static constexpr bool Reading = false;
  TRecordWriter(TStream* S, Integer Handle) : FS(S), FHandle(Handle) {}
  void Handle() { PutI32(FS, FHandle); }
  template <typename T>
  void I32(T& V) {
    PutI32(FS, static_cast<Integer>(V));
  }
  void Bool(bool& V) { PutU8(FS, V ? 1 : 0); }
  void Byte8(Byte& V) { PutU8(FS, V); }
  template <typename E>
  void Enum(E& V, Integer /*Last*/, const char* /*What*/) {
    PutU8(FS, static_cast<Integer>(V));
  }
  void F64(double& V) { PutF64(FS, V); }
  void Str(std::optional<std::string>& V, const char* /*What*/) { PutStr(FS, V); }
  void Font(std::optional<TLKLogFont>& F) { PutFont(FS, F); }
  template <typename C>
  void Count(C& Items, Int64 /*ItemLen*/, const char* /*What*/) {
    PutI32(FS, static_cast<Integer>(Items.size()));
  }
  void Raw(void* P, std::size_t N) { FS->WriteBuffer(P, static_cast<Int64>(N)); }
  void Need(const char* /*What*/) {}
  void UserData(TLKVObject& O) {
    const Integer len = O.UserData != nullptr && O.UserDataLength > 0 ? O.UserDataLength : 0;
    PutI32(FS, len);
    if (len > 0) FS->WriteBuffer(O.UserData, len);
  }
  // A kind-0 object reads back as a group: it gets an empty one.
  void GroupCount() { PutI32(FS, 0); }
  // One int32 style index per character of the text; characters past the
  // index (an object without one, in versions that always store it) get 0.
  void MemoCharIndex(TLKVObject& O) {
    const std::size_t t = O.Text ? O.Text->size() : 0;
    for (std::size_t i = 0; i < t; ++i) PutI32(FS, i < O.MemoCharIndex.size() ? O.MemoCharIndex[i] : 0);
  }

 private:
  TStream* FS;
  Integer FHandle;
};

/// Reads the rows of a record into Out, failing with LKVError on a row that
/// is not there or cannot be.
class TRecordReader {
 public:
  static constexpr bool Reading = true;
  TRecordReader(TLKByteReader& R, TReadRecord& Out) : FR(R), FOut(Out) {}
  void Handle() { FR.U32LE(); }  // the handle at saving time
  template <typename T>
  void I32(T& V) {
    V = static_cast<T>(GetI32(FR));
  }
  void Bool(bool& V) { V = GetBool(FR); }
  void Byte8(Byte& V) { V = FR.U8(); }
  template <typename E>
  void Enum(E& V, Integer Last, const char* What) {
    V = GetEnum<E>(FR, Last, What);
  }
  void F64(double& V) { V = GetF64(FR); }
  void Str(std::optional<std::string>& V, const char* What) { V = GetStr(FR, What); }
  void Font(std::optional<TLKLogFont>& F) { F = GetFont(FR); }
  template <typename C>
  void Count(C& Items, Int64 ItemLen, const char* What) {
    Items.resize(static_cast<std::size_t>(GetCount(FR, ItemLen, What)));
  }
  void Raw(void* P, std::size_t N) { FR.Read(P, N); }
  void Need(const char* What) { ::Need(FR, What); }
  void UserData(TLKVObject&) {
    const Integer len = GetI32(FR);
    ::Need(FR, "an object's user data");
    if (len > 0) {
      if (len > FR.Remaining()) throw LKVError("The vector object stream gives a user data length it does not hold");
      FOut.UserData.resize(static_cast<std::size_t>(len));
      FR.Read(FOut.UserData.data(), FOut.UserData.size());
    }
  }
  void GroupCount() { FOut.GroupCount = GetCount(FR, kMinRecordLen, "a group"); }
  void MemoCharIndex(TLKVObject& O) {
    const Int64 t = static_cast<Int64>(O.Text->size());
    if (t > FR.Remaining() / 4) throw LKVError("The vector object stream ends inside a memo's character index");
    O.MemoCharIndex.resize(static_cast<std::size_t>(t));
    for (Integer& i : O.MemoCharIndex) i = GetI32(FR);
  }

 private:
  TLKByteReader& FR;
  TReadRecord& FOut;
};

void FailUnlessFinite(std::initializer_list<double> Values, const char* What) {
  for (double v : Values)
    if (!std::isfinite(v)) throw LKVError(std::string("The vector object stream gives ") + What + " that is not a number");
}

// A record of a version before the kind stored its font: the view's
// default font at the height the kind draws with.
void OldFont(TLKVObject& O, const TLKVObject& Base, Integer Height) {
  if (!Base.LogFont) return;
  O.LogFont = Base.LogFont;
  O.LogFont->lfHeight = Height;
  std::memset(O.LogFont->lfFaceName, 0, 32);
  std::strcpy(O.LogFont->lfFaceName, "Arial");
}

// The rows of one record that version V carries (V = 75: all of them), for
// writing (F = TRecordWriter) or reading (F = TRecordReader, O holding the
// values of the rows an older version lacks, Base the view's template).
template <typename F>
void RecordRows(F& f, TLKVObject& o, const TLKVObject& Base, Integer V) {
  constexpr bool reading = F::Reading;
  if (V >= 60) f.Handle();
  f.I32(o.X1);
  f.I32(o.Y1);
  f.I32(o.X2);
  f.I32(o.Y2);
  f.Enum(o.Kind, lkkLINELABEL, "object kind");
  const TLKVObjectKind k = o.Kind;
  if (V >= 61) {
    TLKVSoftShadow none{};
    TLKVSoftShadow& sh = o.SoftShadow ? *o.SoftShadow : none;
    f.Bool(sh.Enabled);
    f.F64(sh.Radius);
    f.I32(sh.OffsetX);
    f.I32(sh.OffsetY);
    if constexpr (reading)
      if (!std::isfinite(sh.Radius) || sh.Radius < 0) sh.Radius = 0;
  }
  f.Need("an object record");
  f.Str(o.Name, "an object name");
  f.I32(o.ID);
  f.I32(o.PenColor);
  f.Enum(o.PenStyle, psInsideFrame, "pen style");
  f.I32(o.PenWidth);
  f.I32(o.BrushColor);
  f.Enum(o.BrushStyle, bsDiagCross, "brush style");
  Byte style = StyleBits(o.Style);
  f.Byte8(style);
  if constexpr (reading) {
    o.Style = TLKVStyle{};
    for (Integer i = 0; i < 4; ++i)
      if (style & (1 << i)) o.Style.Include(static_cast<TLKVStyleItem>(i));
  }
  if (V >= 61) f.I32(o.Transparency);
  if (V >= 64) f.Bool(o.BoxHighLight);
  f.Need("an object record");
  if (V >= 73) f.UserData(o);
  if (k == lkkNONE) f.GroupCount();
  if (k == lkkLINELABEL) {
    f.I32(o.LabelBrushColor);
    f.Enum(o.LabelBrushStyle, bsDiagCross, "label brush style");
    f.Enum(o.LabelPos, lklEnd, "label position");
  }
  if (k == lkkLINE || k == lkkLINELABEL) {
    f.Enum(o.BeginShape, lksOUTARROW, "line end shape");
    f.Enum(o.EndShape, lksOUTARROW, "line end shape");
    f.I32(o.ShapeWidth);
    f.I32(o.ShapeHeight);
  }
  if (k == lkkARC) {
    f.F64(o.ArcStartingAngle);
    f.F64(o.ArcEndingAngle);
    if constexpr (reading) FailUnlessFinite({o.ArcStartingAngle, o.ArcEndingAngle}, "an arc an angle");
  }
  if (k == lkkBITMAP) {
    f.I32(o.BitmapIdx);
    if (V >= 66) f.Bool(o.BitmapBorder);
    if (V >= 70) {
      f.Str(o.Text, "a picture object's text");
      if constexpr (reading) o.Text.reset();  // not kept
    }
  }
  if (k == lkkTEXT || k == lkkLINELABEL) {
    if (V >= 52) f.Enum(o.TextAlign, lkjJustify, "text alignment");
    if (V >= 57) f.Bool(o.TextAutoSize);
    f.Str(o.Text, "a text");
    f.Font(o.LogFont);
    if (V >= 63) {
      f.Count(o.CurvePoints, 16, "a text curve");
      for (TLKDPoint& p : o.CurvePoints) {
        f.F64(p.X);
        f.F64(p.Y);
        if constexpr (reading) FailUnlessFinite({p.X, p.Y}, "a text curve a point");
      }
      if (!o.CurvePoints.empty()) f.I32(o.CurveCharRot);
    }
  }
  if (k == lkkMEMO) {
    f.Str(o.Text, "a memo text");
    f.Font(o.LogFont);
    // Versions before 67 always store the index.
    bool index = !o.MemoCharIndex.empty();
    if (V >= 67)
      f.Bool(index);
    else
      index = true;
    f.Need("a memo");
    if (index) f.MemoCharIndex(o);
    f.Count(o.MemoCharInfos, 280, "a memo's character styles");
    for (TLKCharInfo& ci : o.MemoCharInfos) f.Raw(ci.data(), ci.size());
    if constexpr (reading) {
      o.HasMemoCharInfos = !o.MemoCharInfos.empty();
      // A character naming a style the memo does not have takes the first.
      const Integer styles = static_cast<Integer>(o.MemoCharInfos.size());
      for (Integer& i : o.MemoCharIndex)
        if (i < 0 || i >= styles) i = 0;
    }
    f.Bool(o.FontLocked);
    f.Bool(o.TextAutoSize);
    f.I32(o.MemoLineSpace);
    f.I32(o.MemoBorderColor);
    f.Enum(o.MemoBorderStyle, psInsideFrame, "memo border style");
    f.Enum(o.TextAlign, lkjJustify, "text alignment");
    f.I32(o.MemoFixedHeight);
    if (V >= 73) {
      f.Bool(o.MemoHasBitmap);
      if (o.MemoHasBitmap) {
        f.I32(o.BitmapIdx);
        f.Bool(o.BitmapBorder);
      }
    }
    if (V >= 72) {
      f.F64(o.MemoMarginLeft);
      f.F64(o.MemoMarginTop);
      f.F64(o.MemoMarginRight);
      f.F64(o.MemoMarginBottom);
      if constexpr (reading)
        FailUnlessFinite({o.MemoMarginLeft, o.MemoMarginTop, o.MemoMarginRight, o.MemoMarginBottom},
                         "a memo a margin");
    }
  }
  if (V >= 74) f.Bool(o.TextEditable);
  if (k == lkkRULER) {
    if (V >= 53) {
      f.Enum(o.RulerUnit, lkuNANOMETERS, "ruler unit");
      f.Enum(o.RulerType, lkrtQUOTEEND, "ruler type");
    }
    if (V >= 65)
      f.Font(o.LogFont);
    else if constexpr (reading)
      OldFont(o, Base, 12);
  }
  if (k == lkkPOLYLINE && V >= 56) {
    f.Count(o.PolyPoints, 8, "a polyline");
    for (TPoint& p : o.PolyPoints) {
      f.I32(p.X);
      f.I32(p.Y);
    }
    f.I32(o.PolyBox.Left);
    f.I32(o.PolyBox.Top);
    f.I32(o.PolyBox.Right);
    f.I32(o.PolyBox.Bottom);
    if (V >= 59) f.Bool(o.PolylineClosed);
  }
  if (k == lkkANGLE) {
    if (V >= 58)
      for (TPoint& p : o.AnglePoints) {
        f.I32(p.X);
        f.I32(p.Y);
      }
    if (V >= 75)
      f.Font(o.LogFont);
    else if constexpr (reading)
      OldFont(o, Base, 10);
  }
  f.Need("an object record");
}

// Writes the rows of one record that version V carries.
void WriteRecord(TStream* S, const TLKVObject& O, Integer Handle, Integer V) {
  TRecordWriter writer(S, Handle);
  // The writer only reads the object's rows.
  RecordRows(writer, const_cast<TLKVObject&>(O), O, V);
}

// Reads the rows version V carries for the record's kind; Base gives the
// values of the rows an older version lacks.
void ReadRecord(TLKByteReader& R, Integer V, const TLKVObject& Base, TReadRecord& Out) {
  TLKVObject& o = Out.O;
  o = Base;
  o.UserData = nullptr;
  o.UserDataLength = 0;
  o.BitmapIdx = -1;
  o.Text.reset();
  o.LogFont.reset();
  o.Name.reset();
  o.MemoCharIndex.clear();
  o.MemoCharInfos.clear();
  o.HasMemoCharInfos = false;
  o.CurvePoints.clear();
  o.CurveCharRot = -10;
  o.ScreenPoints.clear();
  o.PolyPoints.clear();
  o.PolyBox = TRect{0, 0, 0, 0};
  o.PolylineClosed = false;
  o.FontLocked = true;
  o.BitmapBorder = o.BoxHighLight = o.MemoHasBitmap = false;
  o.TextEditable = true;
  o.MemoMarginLeft = o.MemoMarginTop = o.MemoMarginRight = o.MemoMarginBottom = 0;
  *o.SoftShadow = TLKVSoftShadow{};
  o.SoftShadow->OffsetX = o.SoftShadow->OffsetY = 2;
  o.Transparency = 255;

  TRecordReader reader(R, Out);
  RecordRows(reader, o, Base, V);
}

// Takes Count records out of Budget (when given: how many more records,
// groups too, the section may still state), refusing a count it does not
// cover before any of those records is read.
void Reserve(Int64* Budget, Integer Count) {
  if (!Budget) return;
  if (Count > *Budget) throw LKVError("The vector object section holds more records than its coded size can");
  *Budget -= Count;
}

// Reads Count records, the members of groups in their place; a group
// creates no object. KeepIndex false drops every picture index. Budget is
// as for Reserve; the Count records are already taken out of it.
void ReadRecords(TLKByteReader& R, Integer V, const TLKVObject& Base, Integer Count, bool KeepIndex, Integer Depth,
                 TReadRecords& Out, Int64* Budget = nullptr) {
  if (Depth > kMaxGroupDepth) throw LKVError("The vector object stream nests groups too deeply");
  for (Integer i = 0; i < Count; ++i) {
    TReadRecord rec;
    ReadRecord(R, V, Base, rec);
    if (!KeepIndex) rec.O.BitmapIdx = -1;
    if (rec.O.Kind == lkkNONE) {
      Reserve(Budget, rec.GroupCount);
      ReadRecords(R, V, Base, rec.GroupCount, KeepIndex, Depth + 1, Out, Budget);
      continue;
    }
    Out.push_back(std::move(rec));
  }
}

// Reads one top-level record into Out: a group brings its members (the
// group itself makes no object), anything else itself. Returns whether it
// was a group.
bool ReadTopRecord(TLKByteReader& R, Integer V, const TLKVObject& Base, bool KeepIndex, TReadRecords& Out) {
  TReadRecord top;
  ReadRecord(R, V, Base, top);
  if (top.O.Kind == lkkNONE) {
    ReadRecords(R, V, Base, top.GroupCount, KeepIndex, 1, Out);
    return true;
  }
  if (!KeepIndex) top.O.BitmapIdx = -1;
  Out.push_back(std::move(top));
  return false;
}

// The record count at the start of the zlib stream at the stream's
// position, from its first bytes, the stream left where it was; -1 when
// they do not give it.
Int64 PeekRecordCount(TStream* S) {
  const Int64 at = S->GetPosition();
  Byte in[4096];
  const Integer got = S->Read(in, sizeof in);
  S->SetPosition(at);
  z_stream z{};
  if (got <= 0 || inflateInit(&z) != Z_OK) return -1;
  Byte out[4];
  z.next_in = in;
  z.avail_in = static_cast<uInt>(got);
  z.next_out = out;
  z.avail_out = sizeof out;
  int rc = Z_OK;
  while (z.avail_out > 0 && rc == Z_OK) rc = inflate(&z, Z_NO_FLUSH);
  const bool whole = z.avail_out == 0;
  inflateEnd(&z);
  return whole ? static_cast<int32_t>(LKGetLE32(out)) : -1;
}

// Inflates the zlib stream at the stream's position; the stream is left
// just after it. The output is bounded by what the input can give.
std::vector<Byte> InflateAt(TStream* S) {
  std::vector<Byte> in(1 << 16), out;
  Integer left = 0;
  const auto feed = [&](const Byte*& at) {
    at = in.data();
    return S->Read(in.data(), static_cast<Integer>(in.size()));
  };
  switch (ZInflateBounded(feed, kMaxSection, kMaxInflateRatio, out, left)) {
    case TZInflateEnd::StreamEnd: break;
    case TZInflateEnd::OutputFull: throw LKVError("The vector object section inflates beyond what its size allows");
    case TZInflateEnd::InputEnded: throw LKVError("The vector object stream ends inside its object section");
    case TZInflateEnd::Damaged: throw LKVError("The vector object section is not a valid zlib stream");
  }
  // Give back what was read past the end of the zlib stream.
  if (left > 0) S->Seek(-static_cast<Int64>(left), soCurrent);
  return out;
}

// The sides a picture of the table states in its header (a BMP file before
// version 51, a PNG file after), read without moving the stream; 0, 0 when
// the header is not there.
std::pair<Int64, Int64> StatedSides(TStream* S, Integer V) {
  Byte head[26] = {};
  const Int64 at = S->GetPosition();
  const Integer got = S->Read(head, sizeof head);
  S->SetPosition(at);
  if (V <= 50) {
    if (got < 26 || head[0] != 'B' || head[1] != 'M') return {0, 0};
    const Int64 w = static_cast<int32_t>(LKGetLE32(head + 18)), h = static_cast<int32_t>(LKGetLE32(head + 22));
    return {w, h < 0 ? -h : h};
  }
  if (got < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) return {0, 0};
  return {LKGetBE32(head + 16), LKGetBE32(head + 20)};
}

std::unique_ptr<TLKBitmap> ReadPicture(TStream* S, Integer V) {
  auto b = std::make_unique<TLKBitmap>();
  b->SetLocation(lkMemory);
  TLumerakIO io(nullptr);
  io.SetAttachedLKBitmap(b.get());
  if (V <= 50) {
    // A BMP file says its own length: read exactly that much.
    Byte head[6];
    if (S->Read(head, 6) != 6) throw LKVError("The vector object stream ends inside a picture");
    const Int64 size = LKGetLE32(head + 2);
    const Int64 left = S->GetSize() - S->GetPosition();
    if (head[0] != 'B' || head[1] != 'M' || size < 26 || size - 6 > left)
      throw LKVError("A picture of the vector object stream is not a BMP file of the size it gives");
    TMemoryStream ms;
    ms.WriteBuffer(head, 6);
    ms.CopyFrom(S, size - 6);
    ms.SetPosition(0);
    io.LoadFromStreamBMP(&ms);
  } else {
    io.LoadFromStreamPNG(S);
  }
  if (io.GetAborted() || b->GetWidth() <= 0 || b->GetHeight() <= 0)
    throw LKVError("A picture of the vector object stream could not be read");
  if (V >= 55 && V <= 60) {
    Byte lenBytes[4];
    if (S->Read(lenBytes, 4) != 4) throw LKVError("The vector object stream ends inside an alpha channel");
    const Int64 len = static_cast<int32_t>(LKGetLE32(lenBytes));
    if (len < 0 || len > S->GetSize() - S->GetPosition())
      throw LKVError("The vector object stream gives an alpha channel length it does not hold");
    std::vector<Byte> packed(static_cast<std::size_t>(len));
    S->ReadBuffer(packed.data(), len);
    TLKBitmap* a = b->GetAlphaChannel();
    const Int64 rowLen = a->GetRowLen();
    const Int64 want = rowLen * a->GetHeight();
    std::vector<Byte> rows(static_cast<std::size_t>(want));
    uLongf got = static_cast<uLongf>(want);
    const int rc = uncompress(rows.data(), &got, packed.data(), static_cast<uLong>(len));
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || static_cast<Int64>(got) != want)
      throw LKVError("The alpha channel of a vector picture is damaged");
    for (Integer y = 0; y < a->GetHeight(); ++y)
      std::memcpy(a->GetScanLine(a->GetHeight() - 1 - y), rows.data() + y * rowLen, static_cast<std::size_t>(rowLen));
  }
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

void TLumerakVect::SaveObj(TStream* Stream, Integer hobj) {
  if (hobj == LKVAll) {
    for (Integer h : FOrder)
      if (TLKVObject* o = GetObj(h)) WriteRecord(Stream, *o, h, LKVVER);
    return;
  }
  if (hobj == LKVTemplate || hobj == LKVLast) return;
  WriteRecord(Stream, Obj(hobj), hobj, LKVVER);
}

void TLumerakVect::SaveToStreamLKV(TStream* Stream) { SaveToStreamLKVVersion(Stream, LKVVER); }

void TLumerakVect::SaveToStreamLKVVersion(TStream* Stream, Integer Version) {
  if (Version < kMinVersion || Version > LKVVER)
    throw EWriteError("No vector object stream of version " + std::to_string(Version));
  PackBMP();
  const Int64 start = Stream->GetPosition();
  Stream->WriteBuffer("LKV", 3);
  PutU8(Stream, Version);
  PutI32(Stream, 0);
  if (Version == kMinVersion)
    PutI32(Stream, static_cast<Integer>(std::lround(FScale)));
  else
    PutF64(Stream, FScale);
  PutI32(Stream, static_cast<Integer>(FBitmaps.size()));
  for (std::size_t i = 0; i < FBitmaps.size(); ++i) {
    Integer r = FBitmaps[i].RefCount;
    if (static_cast<Integer>(i) == FTemplate.BitmapIdx) --r;
    PutI32(Stream, r);
    if (r > 0) WritePicture(Stream, FBitmaps[i].Bitmap.get(), Version);
  }
  TMemoryStream records;
  PutI32(&records, GetObjectCount());
  for (Integer h : FOrder)
    if (TLKVObject* o = GetObj(h)) WriteRecord(&records, *o, h, Version);
  uLongf packedLen = compressBound(static_cast<uLong>(records.GetSize()));
  std::vector<Byte> packed(packedLen);
  if (compress2(packed.data(), &packedLen, static_cast<const Byte*>(records.GetMemory()),
                static_cast<uLong>(records.GetSize()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw EWriteError("The vector objects could not be compressed");
  Stream->WriteBuffer(packed.data(), static_cast<Int64>(packedLen));
  const Int64 end = Stream->GetPosition();
  Stream->SetPosition(start + 4);
  PutI32(Stream, static_cast<Integer>(end - start));
  Stream->SetPosition(end);
}

void TLumerakVect::SaveToFileLKV(const String& FileName) {
  WriteFileAtomically(FileName, [&](TStream* Stream) { SaveToStreamLKV(Stream); });
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

Integer TLumerakVect::AddRead(TReadRecord& Rec) {
  const Integer h = AddVObject(Rec.O);
  if (!Rec.UserData.empty()) {
    TLKVObject& o = Obj(h);
    o.UserData = std::malloc(Rec.UserData.size());
    if (o.UserData == nullptr) throw std::bad_alloc();
    std::memcpy(o.UserData, Rec.UserData.data(), Rec.UserData.size());
    o.UserDataLength = static_cast<Integer>(Rec.UserData.size());
  }
  return h;
}

bool TLumerakVect::LoadFromStreamLKV(TStream* Stream) {
  FLastLKVError.clear();
  Byte head[4] = {};
  const Integer got = Stream->Read(head, 4);
  const Integer version = head[3];
  if (got != 4 || std::memcmp(head, "LKV", 3) != 0 || version < kMinVersion || version > LKVVER) {
    FLastLKVError = got != 4 || std::memcmp(head, "LKV", 3) != 0
                        ? "Not a vector object stream (no \"LKV\" header)"
                        : "The vector object stream has version " + std::to_string(version) + ", not 49 to 75";
    return false;
  }

  // Everything is read and checked before the view is touched.
  double scale = 1;
  std::vector<std::unique_ptr<TLKBitmap>> pictures;
  TReadRecords records;
  try {
    Byte fixed[16];
    const Integer fixedLen = version == kMinVersion ? 12 : 16;
    if (Stream->Read(fixed, fixedLen) != fixedLen) throw LKVError("The vector object stream ends inside its header");
    if (version == kMinVersion) {
      scale = static_cast<int32_t>(LKGetLE32(fixed + 4));
    } else {
      const uint64_t u = LKGetLE32(fixed + 4) | (uint64_t{LKGetLE32(fixed + 8)} << 32);
      std::memcpy(&scale, &u, sizeof scale);
    }
    const Int64 count = static_cast<int32_t>(LKGetLE32(fixed + fixedLen - 4));
    if (count < 0 || count > (Stream->GetSize() - Stream->GetPosition()) / 4)
      throw LKVError("The vector object stream gives a picture count of " + std::to_string(count) +
                     " that it cannot hold");
    pictures.resize(static_cast<std::size_t>(count));
    // The pictures are held together until the objects take them: each is
    // asked of the gate with those read before it.
    Int64 held = 0;
    for (auto& p : pictures) {
      Byte r[4];
      if (Stream->Read(r, 4) != 4) throw LKVError("The vector object stream ends inside its picture table");
      if (static_cast<int32_t>(LKGetLE32(r)) <= 0) continue;
      const auto [w, h] = StatedSides(Stream, version);
      if (w > 0 && h > 0) {
        TLKPictureRequest request;
        request.Width = w;
        request.Height = h;
        request.BitsPerPixel = 32;  // the picture and its alpha channel
        request.MemoryOnly = true;
        request.WorkBytes = held;
        std::atomic<bool> refused{false};
        TProgressRec progress;
        progress.AbortFlag = &refused;
        TLKAbortNote note;
        progress.AbortNote = &note;
        if (!LKAllowPicture(request, progress, "A picture of the vector object stream"))
          throw LKVError(note.Get());
      }
      p = ReadPicture(Stream, version);
      held += LKPictureBytes(p->GetWidth(), p->GetHeight(), 32);
    }
    const Int64 sectionAt = Stream->GetPosition();
    // A count that even every byte left could not pay for is refused before
    // the section is inflated.
    if (PeekRecordCount(Stream) > kFreeRecords + (Stream->GetSize() - sectionAt))
      throw LKVError("The vector object section holds more records than its coded size can");
    const std::vector<Byte> section = InflateAt(Stream);
    Int64 budget = kFreeRecords + (Stream->GetPosition() - sectionAt);
    TLKByteReader reader(section.data(), section.size());
    const Integer n = GetCount(reader, kMinRecordLen, "the object list");
    Reserve(&budget, n);
    ReadRecords(reader, version, FTemplate, n, true, 0, records, &budget);
  } catch (const LKVError& e) {
    FLastLKVError = e.what();
    return false;
  } catch (const std::bad_alloc&) {
    FLastLKVError = "The vector object stream asks for more memory than is available";
    return false;
  } catch (const Exception& e) {
    // A picture whose reader raised.
    FLastLKVError = std::string("A picture of the vector object stream could not be read: ") + e.what();
    return false;
  }

  // Replace the objects. The template keeps its picture.
  const bool share = FShareBitmaps;
  FShareBitmaps = true;
  std::unique_ptr<TLKBitmap> templatePicture;
  if (TLKBitmap* b = GetBitmap(FTemplate.BitmapIdx)) {
    templatePicture = std::make_unique<TLKBitmap>();
    templatePicture->Assign(b);
    SetObjBitmapNU(LKVTemplate, nullptr);
  }
  {
    TUndoHold hold(*this);  // a load (an undo too) keeps no snapshot
    RemoveAllObjects();
  }
  SetScale(scale);
  FBitmaps.clear();
  FBitmaps.resize(pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) FBitmaps[i].Bitmap = std::move(pictures[i]);
  for (TReadRecord& rec : records) AddRead(rec);
  // The template's picture comes back under the view's own setting: with
  // sharing off it keeps an entry of its own.
  FShareBitmaps = share;
  if (templatePicture) SetObjBitmapNU(LKVTemplate, templatePicture.get());
  Update();
  return true;
}

bool TLumerakVect::LoadFromFileLKV(const String& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  return LoadFromStreamLKV(&f);
}

Integer TLumerakVect::ReadObj(TStream* Stream, Integer Version, bool KeepBitmapIndex) {
  if (Version < kMinVersion || Version > LKVVER)
    throw EReadError("No vector object record of version " + std::to_string(Version));
  TReadRecords records;
  bool group = false;
  try {
    TLKByteReader reader(*Stream);
    group = ReadTopRecord(reader, Version, FTemplate, KeepBitmapIndex, records);
  } catch (const LKVError& e) {
    throw EReadError(e.what());
  }
  Integer h = LKVNone;
  for (TReadRecord& rec : records) h = AddRead(rec);
  return group ? LKVNone : h;
}

// ---------------------------------------------------------------------------
// The clipboard block: int32 N, then N records, each picture-carrying one
// followed by its picture as PNG.
// ---------------------------------------------------------------------------

std::vector<Byte> TLumerakVect::SelectedObjectsBlock() {
  std::vector<Integer> handles;
  for (Integer h : FSel)
    if (GetObj(h) != nullptr && std::find(handles.begin(), handles.end(), h) == handles.end()) handles.push_back(h);
  TMemoryStream s;
  PutI32(&s, static_cast<Integer>(handles.size()));
  for (Integer h : handles) {
    TLKVObject& o = Obj(h);
    WriteRecord(&s, o, h, LKVVER);
    if (o.Kind != lkkBITMAP && !(o.Kind == lkkMEMO && o.MemoHasBitmap)) continue;
    // The reader expects a picture here: an object without one sends the
    // template's.
    TLKBitmap* b = GetBitmap(o.BitmapIdx);
    if (b == nullptr) b = GetBitmap(FTemplate.BitmapIdx);
    TLKBitmap dot(1, 1, lk24RGB);
    if (b == nullptr) b = &dot;
    WritePicture(&s, b, LKVVER);
  }
  const Byte* p = static_cast<const Byte*>(s.GetMemory());
  return std::vector<Byte>(p, p + s.GetSize());
}

bool TLumerakVect::PasteObjectsBlock(const std::vector<Byte>& Block, Integer OffsetX, Integer OffsetY) {
  struct TPasted {
    TReadRecord Rec;
    std::unique_ptr<TLKBitmap> Picture;
  };
  std::vector<TPasted> pasted;
  try {
    TMemoryStream ms;
    ms.WriteBuffer(Block.data(), static_cast<Int64>(Block.size()));
    ms.SetPosition(0);
    Integer n;
    {
      TLKByteReader r(ms);
      n = GetCount(r, kMinRecordLen, "the clipboard's objects");
    }
    for (Integer i = 0; i < n; ++i) {
      TReadRecords records;
      bool group;
      {
        TLKByteReader r(ms);
        group = ReadTopRecord(r, LKVVER, FTemplate, false, records);
      }
      for (TReadRecord& rec : records) {
        TPasted p{std::move(rec), nullptr};
        const TLKVObject& o = p.Rec.O;
        if (!group && (o.Kind == lkkBITMAP || (o.Kind == lkkMEMO && o.MemoHasBitmap)))
          p.Picture = ReadPicture(&ms, LKVVER);
        pasted.push_back(std::move(p));
      }
    }
  } catch (const LKVError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const Exception&) {
    return false;
  }
  // The pasted objects take the place of the selection; one snapshot for
  // the whole paste.
  if (!pasted.empty() || !FSel.empty()) SaveAutoUndo();
  TUndoHold hold(*this);
  while (!FSel.empty()) RemoveObject(FSel.front());
  const auto shift = [](Integer& V, Integer D) {
    V = static_cast<Integer>(std::clamp<Int64>(Int64{V} + D, INT32_MIN, INT32_MAX));
  };
  for (TPasted& p : pasted) {
    const Integer h = AddRead(p.Rec);
    TLKVObject& o = Obj(h);
    shift(o.X1, OffsetX);
    shift(o.X2, OffsetX);
    shift(o.Y1, OffsetY);
    shift(o.Y2, OffsetY);
    if (o.Kind == lkkANGLE)
      for (TPoint& pt : o.AnglePoints)
        if (pt.X != LKAngleUnset) {
          shift(pt.X, OffsetX);
          shift(pt.Y, OffsetY);
        }
    if (p.Picture) SetObjBitmap(h, p.Picture.get());
    AddSelObjectNS(h);
  }
  Update();
  return true;
}

// ---------------------------------------------------------------------------
// Layers and objects in one stream; objects in a TIFF page
// ---------------------------------------------------------------------------

void TLumerakVect::SaveToStreamAll(TStream* Stream, Integer LayersCompression) {
  const Int64 start = Stream->GetPosition();
  PutI32(Stream, 0);
  LayersSaveToStream(Stream, LayersCompression);
  const Int64 objects = Stream->GetPosition();
  if (objects > INT32_MAX) throw EWriteError("The layers are too large for a combined stream");
  Stream->SetPosition(start);
  PutI32(Stream, static_cast<Integer>(objects));
  Stream->SetPosition(objects);
  SaveToStreamLKV(Stream);
}

bool TLumerakVect::LoadFromStreamAll(TStream* Stream) {
  Byte at[4];
  if (Stream->Read(at, 4) != 4) return false;
  const Int64 objects = static_cast<int32_t>(LKGetLE32(at));
  if (!LayersLoadFromStream(Stream)) return false;
  if (objects < 0 || objects > Stream->GetSize()) {
    FLastLKVError = "The combined stream places its objects outside the stream";
    return false;
  }
  Stream->SetPosition(objects);
  return LoadFromStreamLKV(Stream);
}

void TLumerakVect::SaveToFileAll(const String& FileName, Integer LayersCompression) {
  WriteFileAtomically(FileName, [&](TStream* Stream) { SaveToStreamAll(Stream, LayersCompression); });
}

bool TLumerakVect::LoadFromFileAll(const String& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  return LoadFromStreamAll(&f);
}

void TLumerakVect::SaveObjectsToTIFF(const String& FileName, Integer Page) {
  TMemoryStream block;
  SaveToStreamLKV(&block);
  TLKTIFFHandler tiff;
  // Writing back a file that was not read would replace it with nothing.
  if (!tiff.ReadFile(FileName))
    throw EReadError("\"" + FileName + "\" is not a TIFF file: the vector objects were not stored");
  if (Page < 0 || Page >= tiff.GetPagesCount())
    throw EReadError("\"" + FileName + "\" has no page " + std::to_string(Page));
  tiff.SetValueRAW(Page, static_cast<Word>(lkgObjectsTIFFTag), 1, static_cast<Integer>(block.GetSize()),
                   block.GetMemory());
  tiff.WriteFile(FileName);
}

bool TLumerakVect::LoadObjectsFromTIFF(const String& FileName, Integer Page) {
  TLKTIFFHandler tiff;
  if (!tiff.ReadFile(FileName) || Page < 0 || Page >= tiff.GetPagesCount()) return false;
  const Integer tag = tiff.FindTag(Page, static_cast<Word>(lkgObjectsTIFFTag));
  if (tag < 0) return false;
  const Integer len = tiff.GetTagLengthInBytes(Page, tag);
  const Byte* data = tiff.GetValueRAW(Page, tag, 0);
  if (len <= 0 || data == nullptr) return false;
  TMemoryStream s;
  s.WriteBuffer(data, len);
  s.SetPosition(0);
  return LoadFromStreamLKV(&s);
}
