#include "io/lkmiopack.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/lkbitmap.h"
#include "core/lkicc.h"

namespace {

using TBox = TLKMPackedParams::TBox;
using TPlace = TLKMSpillFile::TPlace;

// Kept parts from this size on go to the spill file.
constexpr std::size_t kSpillBytes = 1024;
// Marks a field number whose part is in the spill file: its place follows.
constexpr std::uint32_t kSpilled = 0x80000000u;

// The byte form a kept part is spilled in; false for the parts that stay
// objects (annotations belong to their record; a profile that is the
// built-in one, or holds a transform or its applied mark, has more than
// its bytes).
bool Save(TLKMarkerList& Value, TMemoryStream& Out) {
  Value.SaveToStream(&Out);
  return true;
}
bool Save(TLKIPTCInfoList& Value, TMemoryStream& Out) {
  const Byte changed = Value.GetChangedSinceRead() ? 1 : 0;
  Out.WriteBuffer(&changed, 1);
  Value.SaveToStream(&Out);
  return true;
}
bool Save(TLKTagsHandler& Value, TMemoryStream& Out) {
  TMemoryStream* block = Value.GetStream();
  Out.WriteBuffer(block->GetMemory(), block->GetSize());
  return true;
}
bool Save(TLKBitmap& Value, TMemoryStream& Out) { return Value.SaveRAWToBufferOrStream(nullptr, &Out); }
bool Save(TLKICC& Value, TMemoryStream& Out) {
  if (Value.IsSRGB() || Value.IsApplied() || Value.IsTransforming()) return false;
  Value.SaveToStream(&Out, true);
  return true;
}
template <class T>
bool Save(T&, TMemoryStream&) {
  return false;
}

// Gives a field the part read back; raises (the field keeps a new record's
// value) for bytes that do not make one.
void Load(TLKMarkerList& Value, TMemoryStream& In) { Value.LoadFromStream(&In); }
void Load(TLKIPTCInfoList& Value, TMemoryStream& In) {
  Byte changed = 0;
  In.ReadBuffer(&changed, 1);
  Value.LoadFromStream(&In);
  Value.SetChangedSinceRead(changed != 0);
}
void Load(TLKTagsHandler& Value, TMemoryStream& In) {
  Value.GetStream()->LoadFromStream(&In);
  Value.Update();
}
void Load(std::unique_ptr<TLKBitmap>& Value, TMemoryStream& In) {
  auto bitmap = std::make_unique<TLKBitmap>();
  if (!bitmap->LoadRAWFromBufferOrStream(In.GetMemory(), nullptr, In.GetSize()))
    throw EReadError("damaged picture");
  Value = std::move(bitmap);
}
void Load(std::unique_ptr<TLKICC>& Value, TMemoryStream& In) {
  auto profile = std::make_unique<TLKICC>();
  profile->LoadFromBuffer(In.GetMemory(), static_cast<Integer>(In.GetSize()));
  Value = std::move(profile);
}
template <class T>
void Load(T&, TMemoryStream&) {}

template <class T>
struct TObjectBox : TBox {
  std::unique_ptr<T> Object;
};

// The record every comparison is made against. Only fields whose new
// value is a constant are compared: the others are always packed.
const TIOParamsVals& NewRecord() {
  static const TIOParamsVals record;
  return record;
}

// Packed values: per packed field its number (the place in the field
// list), then its bytes; a kept object has only its number here.
class TPacker {
 public:
  TPacker(std::vector<Byte>& Bytes, std::vector<std::unique_ptr<TBox>>& Objects, TLKMSpillFile* Spill)
      : FBytes(Bytes), FObjects(Objects), FSpill(Spill) {}

  template <class T>
  void operator()(T& Value, const T& New, const TLKParamFieldInfo& Info) {
    const std::uint32_t field = FField++;
    // What a new record takes from the clock, the owner or the process-wide
    // hooks is packed whatever it holds; the arrays reset by code are
    // constants.
    const bool always = Info.Reset == lkrCode && !std::is_array_v<T>;
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (!always && std::memcmp(&Value, &New, sizeof(T)) == 0) return;
      Number(field);
      Raw(&Value, sizeof(T));
    } else {
      Pack(field, Value, New, always);
    }
  }

 private:
  void Raw(const void* Data, std::size_t Size) {
    const Byte* p = static_cast<const Byte*>(Data);
    FBytes.insert(FBytes.end(), p, p + Size);
  }
  void Number(std::uint32_t Value) { Raw(&Value, sizeof(Value)); }
  template <class C>
  void Text(const C& Chars) {
    Number(static_cast<std::uint32_t>(Chars.size()));
    Raw(Chars.data(), Chars.size() * sizeof(typename C::value_type));
  }

  void Pack(std::uint32_t Field, String& Value, const String& New, bool Always) {
    if (!Always && Value == New) return;
    Number(Field);
    Text(Value);
  }
  void Pack(std::uint32_t Field, std::u16string& Value, const std::u16string& New, bool Always) {
    if (!Always && Value == New) return;
    Number(Field);
    Text(Value);
  }
  void Pack(std::uint32_t Field, std::vector<TRGB>& Value, const std::vector<TRGB>& New, bool Always) {
    if (!Always && Value.size() == New.size() &&
        (Value.empty() || std::memcmp(Value.data(), New.data(), Value.size() * sizeof(TRGB)) == 0))
      return;
    Number(Field);
    Text(Value);
  }
  void Pack(std::uint32_t Field, TStringList& Value, const TStringList&, bool Always) {
    if (!Always && Value.GetCount() == 0) return;
    Number(Field);
    Number(static_cast<std::uint32_t>(Value.GetCount()));
    for (Integer i = 0; i < Value.GetCount(); ++i) Text(Value.Get(i));
  }
  void Pack(std::uint32_t Field, TLKMarkerList& Value, const TLKMarkerList&, bool Always) {
    if (!Always && Value.GetCount() == 0) return;
    Keep(Field, Value, [&](TLKMarkerList& Copy) { Copy.Assign(&Value); });
  }
  void Pack(std::uint32_t Field, TLKIPTCInfoList& Value, const TLKIPTCInfoList&, bool Always) {
    if (!Always && Value.GetCount() == 0 && !Value.GetChangedSinceRead()) return;
    Keep(Field, Value, [&](TLKIPTCInfoList& Copy) {
      Copy.Assign(&Value);
      Copy.SetChangedSinceRead(Value.GetChangedSinceRead());
    });
  }
  void Pack(std::uint32_t Field, TLKTagsHandler& Value, const TLKTagsHandler&, bool Always) {
    if (!Always && Value.GetStream()->GetSize() == 0) return;
    Keep(Field, Value, [&](TLKTagsHandler& Copy) { Copy.Assign(Value); });
  }
  template <class T>
  void Pack(std::uint32_t Field, std::unique_ptr<T>& Value, const std::unique_ptr<T>&, bool) {
    // Null and an existing empty object differ (the getters make one), so
    // the pointer moves as it is.
    if (!Value || Spill(Field, *Value)) return;
    Number(Field);
    auto box = std::make_unique<TObjectBox<T>>();
    box->Object = std::move(Value);
    FObjects.push_back(std::move(box));
  }
  template <class T, class Fill>
  void Keep(std::uint32_t Field, T& Value, Fill&& CopyInto) {
    if (Spill(Field, Value)) return;
    Number(Field);
    auto box = std::make_unique<TObjectBox<T>>();
    box->Object = std::make_unique<T>();
    CopyInto(*box->Object);
    FObjects.push_back(std::move(box));
  }

  // Writes a large part to the spill file: the field's number, marked, and
  // the part's place. False when it stays an object.
  template <class T>
  bool Spill(std::uint32_t Field, T& Value) {
    if (FSpill == nullptr) return false;
    TMemoryStream form;
    if (!Save(Value, form) || static_cast<std::size_t>(form.GetSize()) < kSpillBytes) return false;
    TPlace place;
    if (!FSpill->Put(form.GetMemory(), static_cast<std::size_t>(form.GetSize()), place)) return false;
    Number(Field | kSpilled);
    Raw(&place, sizeof(place));
    return true;
  }

  std::vector<Byte>& FBytes;
  std::vector<std::unique_ptr<TBox>>& FObjects;
  TLKMSpillFile* FSpill;
  std::uint32_t FField = 0;
};

class TUnpacker {
 public:
  TUnpacker(TIOParamsVals& Record, const std::vector<Byte>& Bytes, std::vector<std::unique_ptr<TBox>>& Objects,
            TLKMSpillFile* Spill)
      : FRecord(Record), FAt(Bytes.data()), FEnd(Bytes.data() + Bytes.size()), FObjects(Objects), FSpill(Spill) {}

  template <class T, class D>
  void operator()(T& Value, const TLKParamFieldInfo&, const D&) {
    const std::uint32_t field = FField++;
    if (FAt == FEnd || (PeekNumber() & ~kSpilled) != field) return;  // holds the new record's value
    const bool spilled = (Number() & kSpilled) != 0;
    if constexpr (std::is_trivially_copyable_v<T>)
      Raw(&Value, sizeof(T));
    else if (spilled)
      Restore(Value);
    else
      Unpack(Value);
  }

 private:
  std::uint32_t PeekNumber() const {
    std::uint32_t v = 0;
    std::memcpy(&v, FAt, sizeof(v));
    return v;
  }
  void Raw(void* Data, std::size_t Size) {
    if (Size > 0) std::memcpy(Data, FAt, Size);
    FAt += Size;
  }
  std::uint32_t Number() {
    std::uint32_t v = 0;
    Raw(&v, sizeof(v));
    return v;
  }
  template <class C>
  void Text(C& Chars) {
    Chars.resize(Number());
    Raw(Chars.data(), Chars.size() * sizeof(typename C::value_type));
  }
  template <class T>
  std::unique_ptr<T> Take() {
    auto* box = static_cast<TObjectBox<T>*>(FObjects[FObject++].get());
    return std::move(box->Object);
  }

  void Unpack(String& Value) { Text(Value); }
  void Unpack(std::u16string& Value) { Text(Value); }
  void Unpack(std::vector<TRGB>& Value) { Text(Value); }
  void Unpack(TStringList& Value) {
    Value.Clear();
    const std::uint32_t n = Number();
    String s;
    for (std::uint32_t i = 0; i < n; ++i) {
      Text(s);
      Value.Add(s);
    }
  }
  void Unpack(TLKMarkerList& Value) { Value.Assign(Take<TLKMarkerList>().get()); }
  void Unpack(TLKIPTCInfoList& Value) {
    const std::unique_ptr<TLKIPTCInfoList> kept = Take<TLKIPTCInfoList>();
    Value.Assign(kept.get());
    Value.SetChangedSinceRead(kept->GetChangedSinceRead());
  }
  void Unpack(TLKTagsHandler& Value) { Value.Assign(*Take<TLKTagsHandler>()); }
  void Unpack(std::unique_ptr<TLKImagingAnnot>& Value) {
    // Annotations know the record they belong to: a copy made for this one.
    Value = std::make_unique<TLKImagingAnnot>(&FRecord);
    Value->Assign(Take<TLKImagingAnnot>().get());
  }
  template <class T>
  void Unpack(std::unique_ptr<T>& Value) {
    Value = Take<T>();
  }
  // A part from the spill file; one that cannot be read back, or reads
  // back damaged, leaves the field as a new record has it.
  template <class T>
  void Restore(T& Value) {
    TPlace place;
    Raw(&place, sizeof(place));
    std::vector<Byte> bytes;
    if (FSpill == nullptr || !FSpill->Get(place, bytes)) return;
    TMemoryStream in;
    try {
      in.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
      in.SetPosition(0);
      Load(Value, in);
    } catch (const std::exception&) {
    }
  }

  TIOParamsVals& FRecord;
  const Byte* FAt;
  const Byte* FEnd;
  std::vector<std::unique_ptr<TBox>>& FObjects;
  TLKMSpillFile* FSpill;
  std::uint32_t FField = 0;
  std::size_t FObject = 0;
};

}  // namespace

TLKMPackedParams::TLKMPackedParams(TIOParamsVals& Params, TLKMSpillFile* Spill) {
  TPacker packer(FBytes, FObjects, Spill);
  LKForEachParamFieldPair(Params, NewRecord(), packer);
  FBytes.shrink_to_fit();
}

TLKMPackedParams::~TLKMPackedParams() = default;

std::unique_ptr<TIOParamsVals> TLKMPackedParams::Unpack(TLKMSpillFile* Spill) {
  auto record = std::make_unique<TIOParamsVals>();
  TUnpacker unpacker(*record, FBytes, FObjects, Spill);
  LKForEachParamField(*record, unpacker);
  FBytes.clear();
  FObjects.clear();
  return record;
}
