// The tag-32932 annotation layout: an 8-byte header (a zero and the
// integer-size word), then blocks that each start with an int32 type and an
// int32 length word. Type 5 starts a new mark (164 attribute bytes); types 2
// and 6 are named data blocks of the default set and of the current mark.
// Everything read is checked against the bytes that remain, so a damaged
// or hostile tag never reads past its end or allocates more than it holds.
#include "io/lkimagingannot.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/lkbitmap.h"
#include "core/lkdibcopy.h"
#include "io/lkparams.h"
#include "platform/sysutils.h"
#include "core/lkscreen.h"

namespace {

constexpr Integer kBlockDefaultNamed = 2;
constexpr Integer kBlockMark = 5;
constexpr Integer kBlockMarkNamed = 6;
constexpr Integer kNamedLengthWord = 12;
constexpr std::size_t kAttrSize = sizeof(TLKAnnotMarkAttributes);
constexpr std::size_t kResolutionRecordSize = 14 * 4;
constexpr std::size_t kTextHeaderSize = 4 * 4;

Integer ReadInt(const Byte* p) {
  Integer v;
  std::memcpy(&v, p, 4);
  return v;
}

// What the named blocks of one set (the defaults, or the current mark)
// delivered. The resolution record and the file-name, group and index texts
// are not kept: saving writes fixed values for them.
struct TNamedStore {
  bool HasPoints = false;
  std::vector<TPoint> Points;
  bool HasPicture = false;
  std::vector<Byte> Picture;
  bool HasText = false;
  Integer CreationScale = 0;
  String Text;

  void Clear() { *this = TNamedStore(); }
};

// Reads the data of one named block into Store. Data holds exactly the
// block's Size bytes. Returns false when the contents do not fit the size
// the block gives (the block is then dropped).
bool ReadNamedData(const String& Name, const Byte* Data, std::size_t Size, Integer PendingType, TNamedStore& Store) {
  if (Name == "OiAnoDat") {
    if (PendingType == lkmtLine || PendingType == lkmtFreehand) {
      if (Size < 8) return false;
      const Integer count = ReadInt(Data + 4);
      if (count < 0 || static_cast<std::size_t>(count) > (Size - 8) / 8) return false;
      Store.Points.resize(static_cast<std::size_t>(count));
      for (std::size_t i = 0; i < Store.Points.size(); ++i) {
        Store.Points[i].X = ReadInt(Data + 8 + 8 * i);
        Store.Points[i].Y = ReadInt(Data + 12 + 8 * i);
      }
      Store.HasPoints = true;
    } else if (PendingType == lkmtImage || PendingType == 2 || PendingType == 12) {
      // Rotation, scale and resolutions: checked for size, then dropped.
      if (Size < kResolutionRecordSize) return false;
    }
  } else if (Name == "OiDIB") {
    Store.Picture.assign(Data, Data + Size);
    Store.HasPicture = true;
  } else if (Name == "OiAnText") {
    if (Size < kTextHeaderSize) return false;
    const Integer length = ReadInt(Data + 12);
    const std::size_t avail = Size - kTextHeaderSize;
    if (length < 0 || static_cast<std::size_t>(length) > avail) return false;
    const Byte* text = Data + kTextHeaderSize;
    const std::size_t n = std::find(text, text + length, Byte{0}) - text;
    Store.CreationScale = ReadInt(Data + 8);
    Store.Text.assign(reinterpret_cast<const char*>(text), n);
    Store.HasText = true;
  }
  // "OiFilNam", "OiGroup", "OiIndex" and unknown names: read and dropped.
  return true;
}

// ---- writing

class TTagWriter {
 public:
  explicit TTagWriter(std::vector<Byte>& Out) : Out_(Out) {}
  void Int(Integer v) {
    const Byte* p = reinterpret_cast<const Byte*>(&v);
    Out_.insert(Out_.end(), p, p + 4);
  }
  void Bytes(const void* p, std::size_t n) {
    const Byte* b = static_cast<const Byte*>(p);
    Out_.insert(Out_.end(), b, b + n);
  }
  void Text(const String& s) {
    Bytes(s.data(), s.size());
    Out_.push_back(0);
  }
  /// A named block: type, length word 12, the name in 8 bytes, the data
  /// size (patched in once Data has written the data), the data.
  template <typename F>
  void Named(Integer BlockType, const char* Name, F&& Data) {
    Int(BlockType);
    Int(kNamedLengthWord);
    char name[8] = {};
    std::memcpy(name, Name, std::min<std::size_t>(std::strlen(Name), 8));
    Bytes(name, 8);
    const std::size_t sizeAt = Out_.size();
    Int(0);
    Data();
    const std::size_t size = Out_.size() - sizeAt - 4;
    if (size > static_cast<std::size_t>(std::numeric_limits<Integer>::max()))
      throw EInvalidGraphic("Annotation block too large");
    const Integer s = static_cast<Integer>(size);
    std::memcpy(Out_.data() + sizeAt, &s, 4);
  }
  void NamedText(Integer BlockType, const char* Name, const String& Value) {
    Named(BlockType, Name, [&] { Text(Value); });
  }

 private:
  std::vector<Byte>& Out_;
};

// Creation scale written with a text: the screen's points-to-pixels factor
// in thousandths (750 at 96 dpi).
Integer ScreenCreationScale() { return gSystemDPIY > 0 ? 72000 / gSystemDPIY : 1000; }

}  // namespace

// ---------------------------------------------------------------------------

TLKImagingObject::TLKImagingObject() = default;
TLKImagingObject::~TLKImagingObject() = default;

void TLKImagingObject::Assign(TLKImagingObject* Source) {
  if (!Source || Source == this) return;
  Attributes = Source->Attributes;
  Points = Source->Points;
  Text = Source->Text;
  if (Source->Picture) {
    auto copy = std::make_unique<TLKBitmap>();
    copy->Assign(Source->Picture.get());
    Picture = std::move(copy);
  } else {
    Picture.reset();
  }
}

// ---------------------------------------------------------------------------

TLKImagingAnnot::TLKImagingAnnot(TIOParamsVals* Parent) : FParent(Parent) {}

TLKImagingAnnot::~TLKImagingAnnot() = default;

void TLKImagingAnnot::Clear() { FObjects.clear(); }

TLKImagingObject* TLKImagingAnnot::GetObject(Integer Index) const {
  if (Index < 0 || Index >= GetObjectsCount())
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return FObjects[static_cast<std::size_t>(Index)].get();
}

void TLKImagingAnnot::Assign(TLKImagingAnnot* Source) {
  if (!Source || Source == this) return;
  std::vector<std::unique_ptr<TLKImagingObject>> copies;
  copies.reserve(Source->FObjects.size());
  for (const auto& o : Source->FObjects) {
    auto c = std::make_unique<TLKImagingObject>();
    c->Assign(o.get());
    copies.push_back(std::move(c));
  }
  FObjects = std::move(copies);
}

bool TLKImagingAnnot::LoadFromStandardBuffer(const void* Buffer, Integer Length) {
  if (!Buffer || Length == 0) return true;
  if (Length < 8) return false;
  const Byte* buf = static_cast<const Byte*>(Buffer);
  const std::size_t len = static_cast<std::size_t>(Length);
  const bool sizeWordIsLong = ReadInt(buf + 4) == 0;  // data sizes then take 8 bytes

  TLKAnnotMarkAttributes pending{};
  TNamedStore defaults, current;
  bool intact = true;

  auto finish = [&] {
    if (pending.MarkType < 1) return;
    auto obj = std::make_unique<TLKImagingObject>();
    obj->Attributes = pending;
    const Integer type = pending.MarkType;
    if (type == lkmtImage && current.HasPicture) {
      // The shared DIB reader: every DIB form it knows (run-length coded
      // ones and light-first 1-bit tables included), refused when the block
      // cannot hold what its header claims.
      auto picture = std::make_unique<TLKBitmap>();
      if (_CopyDIB2BitmapEx(current.Picture, picture.get()) != 0) obj->Picture = std::move(picture);
    }
    if ((type == lkmtLine || type == lkmtFreehand) && current.HasPoints) obj->Points = current.Points;
    if (type >= lkmtTextFirst && type <= lkmtNote && current.HasText) {
      obj->Text = current.Text;
      // Heights are stored for the screen the text was made on; a scale of
      // 0 (or an unknown screen) keeps the height as it is.
      if (current.CreationScale != 0 && gSystemDPIY != 0) {
        const double h = 72000.0 / current.CreationScale * obj->Attributes.Font.Height / gSystemDPIY;
        obj->Attributes.Font.Height = LKRound(h);
      }
    }
    FObjects.push_back(std::move(obj));
  };

  std::size_t pos = 8;
  while (pos < len) {
    if (len - pos < 8) {
      intact = false;
      break;
    }
    const Integer type = ReadInt(buf + pos);
    pos += 8;
    if (type == kBlockDefaultNamed || type == kBlockMarkNamed) {
      const std::size_t head = sizeWordIsLong ? 16 : 12;
      if (len - pos < head) {
        intact = false;
        break;
      }
      const char* rawName = reinterpret_cast<const char*>(buf + pos);
      const String name(rawName, std::find(rawName, rawName + 8, '\0'));
      const Integer size = ReadInt(buf + pos + 8);
      pos += head;
      if (size < 0 || static_cast<std::size_t>(size) > len - pos) {
        intact = false;
        break;
      }
      TNamedStore& store = type == kBlockDefaultNamed ? defaults : current;
      if (!ReadNamedData(name, buf + pos, static_cast<std::size_t>(size), pending.MarkType, store)) intact = false;
      pos += static_cast<std::size_t>(size);
    } else if (type == kBlockMark) {
      finish();
      current.Clear();
      pending = TLKAnnotMarkAttributes{};
      if (len - pos < kAttrSize) {
        intact = false;
        break;
      }
      std::memcpy(&pending, buf + pos, kAttrSize);
      pos += kAttrSize;
    }
    // Blocks of any other type pass over their type and length word only.
  }
  finish();
  return intact;
}

void TLKImagingAnnot::SaveToStandardBuffer(std::vector<Byte>& Buffer, Integer& Length) {
  Buffer.clear();
  Length = 0;
  if (FObjects.empty()) return;
  std::vector<Byte> out;
  TTagWriter w(out);
  w.Int(0);
  w.Int(1);
  w.NamedText(kBlockDefaultNamed, "OiGroup", "0");
  w.NamedText(kBlockDefaultNamed, "OiIndex", "1");
  for (std::size_t i = 0; i < FObjects.size(); ++i) {
    TLKImagingObject& o = *FObjects[i];
    const Integer type = o.Attributes.MarkType;
    w.Int(kBlockMark);
    w.Int(static_cast<Integer>(kAttrSize));
    w.Bytes(&o.Attributes, kAttrSize);
    if (type == lkmtImage) {
      w.Named(kBlockMarkNamed, "OiAnoDat", [&] {
        const Integer record[14] = {1, 1000, gSystemDPIX, gSystemDPIY, gSystemDPIX, gSystemDPIY};
        w.Bytes(record, sizeof record);
      });
      // A mark that never had a picture gets no picture block.
      if (o.Picture && !o.Picture->IsEmpty()) {
        const std::vector<Byte> dib = _CopyBitmaptoDIBEx(o.Picture.get(), 0, 0, 0, 0);
        w.Named(kBlockMarkNamed, "OiDIB", [&] { w.Bytes(dib.data(), dib.size()); });
      }
    } else if (type == lkmtLine || type == lkmtFreehand) {
      w.Named(kBlockMarkNamed, "OiAnoDat", [&] {
        if (o.Points.size() > static_cast<std::size_t>(std::numeric_limits<Integer>::max() / 8))
          throw EInvalidGraphic("Annotation block too large");
        const Integer n = static_cast<Integer>(o.Points.size());
        w.Int(n);
        w.Int(n);
        for (const TPoint& p : o.Points) {
          w.Int(p.X);
          w.Int(p.Y);
        }
      });
    } else if (type >= lkmtTextFirst && type <= lkmtNote) {
      w.Named(kBlockMarkNamed, "OiAnText", [&] {
        if (o.Text.size() >= static_cast<std::size_t>(std::numeric_limits<Integer>::max()))
          throw EInvalidGraphic("Annotation block too large");
        w.Int(0);
        w.Int(1000);
        w.Int(ScreenCreationScale());
        w.Int(static_cast<Integer>(o.Text.size()));
        w.Text(o.Text);
      });
    }
    w.NamedText(kBlockMarkNamed, "OiGroup", "0");
    w.NamedText(kBlockMarkNamed, "OiIndex", IntToStr(static_cast<Integer>(i)));
  }
  if (out.size() > static_cast<std::size_t>(std::numeric_limits<Integer>::max()))
    throw EInvalidGraphic("Annotation block too large");
  Length = static_cast<Integer>(out.size());
  Buffer = std::move(out);
}

void TLKImagingAnnot::SaveToStream(TStream*) {}

void TLKImagingAnnot::LoadFromStream(TStream*) {}

// ---------------------------------------------------------------------------
// Conversions through the vector view
// ---------------------------------------------------------------------------

TLKImagingObject* TLKImagingAnnot::AddObject() {
  FObjects.push_back(std::make_unique<TLKImagingObject>());
  return FObjects.back().get();
}

TLKAnnotVectHooks& LKAnnotVectHooks() {
  static TLKAnnotVectHooks hooks;
  return hooks;
}

// No view named: the one attached to the I/O component of the parent record.
TObject* TLKImagingAnnot::ViewOrAttached(TObject* View) const {
  if (View == nullptr && FParent != nullptr && FParent->OwnerIO != nullptr) View = FParent->OwnerIO->GetParamsView();
  return View;
}

void TLKImagingAnnot::CopyToTLumerakVect(TObject* View) {
  if (!LKAnnotVectHooks().ToVect) throw EInvalidOperation("No vector view is available for imaging annotations");
  LKAnnotVectHooks().ToVect(*this, ViewOrAttached(View));
}

void TLKImagingAnnot::CopyFromTLumerakVect(TObject* View) {
  if (!LKAnnotVectHooks().FromVect) throw EInvalidOperation("No vector view is available for imaging annotations");
  LKAnnotVectHooks().FromVect(*this, ViewOrAttached(View));
}

void TLKImagingAnnot::DrawToBitmap(TLKBitmap* Bitmap, bool Antialias) {
  if (!LKAnnotVectHooks().Draw) throw EInvalidOperation("No vector view is available for imaging annotations");
  LKAnnotVectHooks().Draw(*this, Bitmap, Antialias);
}
