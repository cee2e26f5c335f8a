/*
 * Converts a parameter record to a compact packed form and back. TPacker walks each field of the
 * record beside a newly constructed one. For fields that differ, or that must always be packed, it
 * appends the field's position number and its bytes to FBytes; object-like fields go into FObjects
 * as boxes instead. TUnpacker walks a fresh record's fields in the same order and reads a value
 * only when the next stored number equals the field's position. It takes boxes from FObjects in
 * the order they were pushed, so both walks must visit the fields in the same order.
 */
#include "views/lkmiopack.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

using TBox = TLKMPackedParams::TBox;

// Take casts a box back with static_cast and no check, so the type asked for when unpacking a
// position must be the one boxed there when packing.
template <class T>
struct TObjectBox : TBox {
  std::unique_ptr<T> Object;
};

// The record every comparison is made against. Only fields whose new
// value is a constant are compared: the others are always packed.
const TIOParamsVals& NewRecord() {
  // Built once, on first use, and shared by every packing as the comparison baseline.
  static const TIOParamsVals record;
  return record;
}

// Packed values: per packed field its number (the place in the field
// list), then its bytes; a kept object has only its number here.
class TPacker {
 public:
  TPacker(std::vector<Byte>& Bytes, std::vector<std::unique_ptr<TBox>>& Objects) : FBytes(Bytes), FObjects(Objects) {}

  template <class T>
  void operator()(T& Value, const T& New, const TLKParamFieldInfo& Info) {
    // Numbers are positions in the visiting order: the first field visited is 0, the next 1, and
    // so on.
    const std::uint32_t field = FField++;
    // What a new record takes from the clock, the owner or the process-wide
    // hooks is packed whatever it holds; the arrays reset by code are
    // constants.
    const bool always = Info.Reset == lkrCode && !std::is_array_v<T>;
    if constexpr (std::is_trivially_copyable_v<T>) {
      // For example, an Integer field equal to the new record's is skipped; otherwise it costs
      // four bytes of number plus sizeof(T) bytes of value.
      if (!always && std::memcmp(&Value, &New, sizeof(T)) == 0) return;
      Number(field);
      Raw(&Value, sizeof(T));
    } else {
      Pack(field, Value, New, always);
    }
  }

 private:
  // Bytes go in native layout and byte order; TUnpacker copies them back with memcpy the same way.
  void Raw(const void* Data, std::size_t Size) {
    const Byte* p = static_cast<const Byte*>(Data);
    FBytes.insert(FBytes.end(), p, p + Size);
  }
  void Number(std::uint32_t Value) { Raw(&Value, sizeof(Value)); }
  // A length in elements, then the raw elements. A three-character String gives the number 3, then
  // three character units.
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
    // Equal sizes with both empty count as equal; otherwise the element bytes are compared.
    if (!Always && Value.size() == New.size() &&
        (Value.empty() || std::memcmp(Value.data(), New.data(), Value.size() * sizeof(TRGB)) == 0))
      return;
    Number(Field);
    Text(Value);
  }
  // New is not consulted: any list with entries is packed. The layout is field number, entry
  // count, then each entry as Text.
  void Pack(std::uint32_t Field, TStringList& Value, const TStringList&, bool Always) {
    if (!Always && Value.GetCount() == 0) return;
    Number(Field);
    Number(static_cast<std::uint32_t>(Value.GetCount()));
    for (Integer i = 0; i < Value.GetCount(); ++i) Text(Value.Get(i));
  }
  void Pack(std::uint32_t Field, TLKMarkerList& Value, const TLKMarkerList&, bool Always) {
    if (!Always && Value.GetCount() == 0) return;
    // The box holds a copy, so the record's own list is left as it was.
    Keep(Field, Value, [&](TLKMarkerList& Copy) { Copy.Assign(&Value); });
  }
  void Pack(std::uint32_t Field, TLKIPTCInfoList& Value, const TLKIPTCInfoList&, bool Always) {
    // An empty list is still packed when it is flagged as changed since read, so that flag
    // survives the round trip.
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
    if (!Value) return;
    Number(Field);
    auto box = std::make_unique<TObjectBox<T>>();
    box->Object = std::move(Value);
    FObjects.push_back(std::move(box));
  }
  template <class T, class Fill>
  void Keep(std::uint32_t Field, T&, Fill&& CopyInto) {
    Number(Field);
    auto box = std::make_unique<TObjectBox<T>>();
    box->Object = std::make_unique<T>();
    CopyInto(*box->Object);
    FObjects.push_back(std::move(box));
  }

  std::vector<Byte>& FBytes;
  std::vector<std::unique_ptr<TBox>>& FObjects;
  std::uint32_t FField = 0;
};

class TUnpacker {
 public:
  TUnpacker(TIOParamsVals& Record, const std::vector<Byte>& Bytes, std::vector<std::unique_ptr<TBox>>& Objects)
      : FRecord(Record), FAt(Bytes.data()), FEnd(Bytes.data() + Bytes.size()), FObjects(Objects) {}

  template <class T, class D>
  void operator()(T& Value, const TLKParamFieldInfo&, const D&) {
    const std::uint32_t field = FField++;
    // For example, if the bytes hold numbers 3 and 7, fields 0 to 2 peek 3 and are skipped. Field
    // 3 consumes its number and value. Fields 4 to 6 peek 7 and are skipped.
    if (FAt == FEnd || PeekNumber() != field) return;  // holds the new record's value
    FAt += sizeof(std::uint32_t);
    if constexpr (std::is_trivially_copyable_v<T>)
      Raw(&Value, sizeof(T));
    else
      Unpack(Value);
  }

 private:
  std::uint32_t PeekNumber() const {
    std::uint32_t v = 0;
    // memcpy is used because FAt has no alignment guarantee.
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
    // The stored count sets the size first, then the raw elements fill it.
    Chars.resize(Number());
    Raw(Chars.data(), Chars.size() * sizeof(typename C::value_type));
  }
  template <class T>
  std::unique_ptr<T> Take() {
    // Boxes are consumed strictly in push order, one per kept field met.
    auto* box = static_cast<TObjectBox<T>*>(FObjects[FObject++].get());
    return std::move(box->Object);
  }

  void Unpack(String& Value) { Text(Value); }
  void Unpack(std::u16string& Value) { Text(Value); }
  void Unpack(std::vector<TRGB>& Value) { Text(Value); }
  void Unpack(TStringList& Value) {
    // Cleared first so only the packed entries remain.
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

  TIOParamsVals& FRecord;
  const Byte* FAt;
  const Byte* FEnd;
  std::vector<std::unique_ptr<TBox>>& FObjects;
  std::uint32_t FField = 0;
  std::size_t FObject = 0;
};

}  // namespace

TLKMPackedParams::TLKMPackedParams(TIOParamsVals& Params) {
  TPacker packer(FBytes, FObjects);
  LKForEachParamFieldPair(Params, NewRecord(), packer);
  // Drops spare capacity, since many packed records may be held at once.
  FBytes.shrink_to_fit();
}

TLKMPackedParams::~TLKMPackedParams() = default;

// Fields absent from the bytes keep the fresh record's values. Afterwards both buffers are empty,
// so a second call finds FAt equal to FEnd at once and returns a record holding only new values.
std::unique_ptr<TIOParamsVals> TLKMPackedParams::Unpack() {
  auto record = std::make_unique<TIOParamsVals>();
  TUnpacker unpacker(*record, FBytes, FObjects);
  LKForEachParamField(*record, unpacker);
  FBytes.clear();
  FObjects.clear();
  return record;
}
