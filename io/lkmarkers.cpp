#include "io/lkmarkers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

void WriteInt32(TStream* S, Integer V) { S->WriteBuffer(&V, 4); }

// Bytes left between the stream's position and its end.
Int64 Remaining(TStream* S) {
  const Int64 left = S->GetSize() - S->GetPosition();
  return left < 0 ? 0 : left;
}

Integer ReadInt32(TStream* S) {
  Integer v = 0;
  if (S->Read(&v, 4) != 4) throw EReadError("Stream read error");
  return v;
}

Byte ReadByte(TStream* S) {
  Byte v = 0;
  if (S->Read(&v, 1) != 1) throw EReadError("Stream read error");
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// TLKMarkerList

std::unique_ptr<TMemoryStream> TLKMarkerList::MakePayload(const void* Data, Integer Length) {
  auto s = std::make_unique<TMemoryStream>();
  if (Length > 0 && Data != nullptr) s->WriteBuffer(Data, Length);
  s->SetPosition(0);
  return s;
}

const TLKMarkerList::Item& TLKMarkerList::At(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

Byte TLKMarkerList::GetMarkerType(Integer Index) const { return At(Index).Code; }

const Byte* TLKMarkerList::GetMarkerData(Integer Index) const {
  return static_cast<const Byte*>(At(Index).Data->GetMemory());
}

Integer TLKMarkerList::GetMarkerLength(Integer Index) const {
  return static_cast<Integer>(At(Index).Data->GetSize());
}

TMemoryStream* TLKMarkerList::GetMarkerStream(Integer Index) {
  TMemoryStream* s = At(Index).Data.get();
  s->SetPosition(0);
  return s;
}

Integer TLKMarkerList::IndexOf(Byte Code) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Code == Code) return static_cast<Integer>(i);
  return -1;
}

Integer TLKMarkerList::AddMarker(Byte Code, const void* Data, Integer Length) {
  if (Length < 0 || Length > LKMaxMarkerPayload) return -1;
  FItems.push_back(Item{Code, MakePayload(Data, Length)});
  return GetCount() - 1;
}

bool TLKMarkerList::InsertMarker(Integer Index, const void* Data, Byte Code, Integer Length) {
  if (Index < 0 || Index > GetCount()) ListIndexError(Index);
  if (Length < 0 || Length > LKMaxMarkerPayload) return false;
  FItems.insert(FItems.begin() + Index, Item{Code, MakePayload(Data, Length)});
  return true;
}

bool TLKMarkerList::SetMarker(Integer Index, Byte Code, const void* Data, Integer Length) {
  At(Index);
  if (Length < 0 || Length > LKMaxMarkerPayload) return false;
  Item& it = FItems[static_cast<std::size_t>(Index)];
  it.Data = MakePayload(Data, Length);
  it.Code = Code;
  return true;
}

void TLKMarkerList::DeleteMarker(Integer Index) {
  At(Index);
  FItems.erase(FItems.begin() + Index);
}

void TLKMarkerList::Assign(const TLKMarkerList* Source) {
  if (Source == nullptr || Source == this) return;
  std::vector<Item> copy;
  copy.reserve(Source->FItems.size());
  for (const Item& it : Source->FItems)
    copy.push_back(Item{it.Code, MakePayload(it.Data->GetMemory(), static_cast<Integer>(it.Data->GetSize()))});
  FItems = std::move(copy);
}

void TLKMarkerList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const Item& a, const Item& b) { return a.Code < b.Code; });
}

void TLKMarkerList::SaveToStream(TStream* Stream) const {
  const Byte version = 0;
  Stream->WriteBuffer(&version, 1);
  WriteInt32(Stream, GetCount());
  for (const Item& it : FItems) {
    Stream->WriteBuffer(&it.Code, 1);
    const Integer n = static_cast<Integer>(it.Data->GetSize());
    WriteInt32(Stream, n);
    if (n > 0) Stream->WriteBuffer(it.Data->GetMemory(), n);
  }
}

void TLKMarkerList::LoadFromStream(TStream* Stream) {
  ReadByte(Stream);  // version
  const Integer count = ReadInt32(Stream);
  // Each marker takes at least its code byte and its length.
  if (count < 0 || count > Remaining(Stream) / 5)
    throw EReadError("Marker count " + std::to_string(count) + " exceeds the stream");
  std::vector<Item> items;
  items.reserve(static_cast<std::size_t>(count));
  for (Integer i = 0; i < count; ++i) {
    const Byte code = ReadByte(Stream);
    const Integer n = ReadInt32(Stream);
    if (n < 0 || n > LKMaxMarkerPayload || n > Remaining(Stream))
      throw EReadError("Marker length " + std::to_string(n) + " is invalid or exceeds the stream");
    auto data = std::make_unique<TMemoryStream>();
    if (n > 0) {
      data->SetSize(n);
      Stream->ReadBuffer(data->GetMemory(), n);
    }
    data->SetPosition(0);
    items.push_back(Item{code, std::move(data)});
  }
  FItems = std::move(items);
}

// ---------------------------------------------------------------------------
// TLKIPTCInfoList

const TLKIPTCInfoList::Item& TLKIPTCInfoList::At(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

TLKIPTCInfoList::Item& TLKIPTCInfoList::At(Integer Index) {
  if (Index < 0 || Index >= GetCount()) ListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

Integer TLKIPTCInfoList::GetRecordNumber(Integer Index) const { return At(Index).Record; }
Integer TLKIPTCInfoList::GetDataSet(Integer Index) const { return At(Index).DataSet; }

String TLKIPTCInfoList::GetStrings(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) return String();
  return FItems[static_cast<std::size_t>(Index)].Bytes;
}

void TLKIPTCInfoList::SetRecordNumber(Integer Index, Integer Value) {
  At(Index).Record = Value;
  FChangedSinceRead = true;
}

void TLKIPTCInfoList::SetDataSet(Integer Index, Integer Value) {
  At(Index).DataSet = Value;
  FChangedSinceRead = true;
}

void TLKIPTCInfoList::SetStrings(Integer Index, const String& Text) {
  At(Index).Bytes = Text;
  FChangedSinceRead = true;
}

Integer TLKIPTCInfoList::AddStringItem(Integer Record, Integer DataSet, const String& Text) {
  FItems.push_back(Item{Record, DataSet, Text});
  FChangedSinceRead = true;
  return GetCount() - 1;
}

Integer TLKIPTCInfoList::AddBufferItem(Integer Record, Integer DataSet, const void* Buffer, Integer Length) {
  String bytes;
  if (Buffer != nullptr && Length > 0) bytes.assign(static_cast<const char*>(Buffer), static_cast<std::size_t>(Length));
  return AddStringItem(Record, DataSet, bytes);
}

void TLKIPTCInfoList::InsertStringItem(Integer Index, Integer Record, Integer DataSet, const String& Text) {
  if (Index < 0 || Index > GetCount()) ListIndexError(Index);
  FItems.insert(FItems.begin() + Index, Item{Record, DataSet, Text});
  FChangedSinceRead = true;
}

Integer TLKIPTCInfoList::IndexOf(Integer Record, Integer DataSet) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Record == Record && FItems[i].DataSet == DataSet) return static_cast<Integer>(i);
  return -1;
}

void TLKIPTCInfoList::DeleteItem(Integer Index) {
  At(Index);
  FItems.erase(FItems.begin() + Index);
  FChangedSinceRead = true;
}

void TLKIPTCInfoList::Assign(const TLKIPTCInfoList* Source) {
  if (Source == nullptr) return;
  if (Source != this) FItems = Source->FItems;
  FChangedSinceRead = true;
}

void TLKIPTCInfoList::SaveToStream(TStream* Stream) const {
  WriteInt32(Stream, 0);
  WriteInt32(Stream, GetCount());
  for (const Item& it : FItems) {
    WriteInt32(Stream, it.Record);
    WriteInt32(Stream, it.DataSet);
    const Integer n = static_cast<Integer>(it.Bytes.size());
    WriteInt32(Stream, n);
    if (n > 0) Stream->WriteBuffer(it.Bytes.data(), n);
  }
}

void TLKIPTCInfoList::LoadFromStream(TStream* Stream) {
  ReadInt32(Stream);  // version
  const Integer count = ReadInt32(Stream);
  // Each item takes at least its three numbers.
  if (count < 0 || count > Remaining(Stream) / 12)
    throw EReadError("IPTC item count " + std::to_string(count) + " exceeds the stream");
  std::vector<Item> items;
  items.reserve(static_cast<std::size_t>(count));
  for (Integer i = 0; i < count; ++i) {
    Item it;
    it.Record = ReadInt32(Stream);
    it.DataSet = ReadInt32(Stream);
    const Integer n = ReadInt32(Stream);
    if (n < 0 || n > Remaining(Stream))
      throw EReadError("IPTC item length " + std::to_string(n) + " is invalid or exceeds the stream");
    it.Bytes.resize(static_cast<std::size_t>(n));
    if (n > 0) Stream->ReadBuffer(it.Bytes.data(), n);
    items.push_back(std::move(it));
  }
  FItems = std::move(items);
  FChangedSinceRead = true;
}

std::vector<Byte> TLKIPTCInfoList::SaveToStandardBuffer(bool WithHeader) const {
  std::vector<Byte> buf;
  if (FItems.empty()) return buf;
  if (WithHeader) {
    static const char kHeader[] = "Photoshop 3.0";  // 13 characters and the zero byte
    buf.insert(buf.end(), kHeader, kHeader + 14);
    const Byte rest[] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 0};
    buf.insert(buf.end(), rest, rest + sizeof rest);
  } else {
    const Byte version[] = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};
    buf.insert(buf.end(), version, version + sizeof version);
  }
  UInt64 total = 0;
  for (const Item& it : FItems) {
    const std::size_t n = it.Bytes.size();
    if ((it.Record == 2 && it.DataSet == 0) || n == 0) continue;
    buf.push_back(0x1C);
    buf.push_back(static_cast<Byte>(it.Record));
    buf.push_back(static_cast<Byte>(it.DataSet));
    if (n < 32768) {
      buf.push_back(static_cast<Byte>(n >> 8));
      buf.push_back(static_cast<Byte>(n));
      total += 5;
    } else {
      const Byte ext[] = {0x80, 0x04, static_cast<Byte>(n >> 24), static_cast<Byte>(n >> 16),
                          static_cast<Byte>(n >> 8), static_cast<Byte>(n)};
      buf.insert(buf.end(), ext, ext + sizeof ext);
      total += 9;
    }
    buf.insert(buf.end(), it.Bytes.begin(), it.Bytes.end());
    total += n;
  }
  if (WithHeader) {
    const auto t = static_cast<DWORD>(total);
    buf[22] = static_cast<Byte>(t >> 24);
    buf[23] = static_cast<Byte>(t >> 16);
    buf[24] = static_cast<Byte>(t >> 8);
    buf[25] = static_cast<Byte>(t);
  }
  if (buf.size() % 2 != 0) buf.push_back(0);
  return buf;
}

namespace {

// The resource block of a JPEG's APP13 marker: "Photoshop 3.0", its zero
// byte, then resources: a 4-byte signature, a 2-byte id, a name (a length
// byte and the characters, padded to an even size), a 4-byte size and the
// data, padded to an even size. The signature is "8BIM" in most files;
// "MeSa", "PHUT", "AgHg" and "DCSR" mark resources of other programs, which
// the walk passes as it passes any other. The IPTC resource has id 0x0404.
// The bytes of the other resources (a resolution of 284 dpi, a digest) and
// the block's own sizes may be 0x1C, so the items are looked for only in it.
constexpr char kResourceHead[] = "Photoshop 3.0";  // and its zero byte
constexpr Int64 kResourceHeadLength = 14;
constexpr unsigned kIptcResourceId = 0x0404;

bool IsResourceSignature(const Byte* At) {
  for (const char* sig : {"8BIM", "MeSa", "PHUT", "AgHg", "DCSR"})
    if (std::memcmp(At, sig, 4) == 0) return true;
  return false;
}

// One resource of a block: where it starts, where its data start, the size
// its header gives and its id.
struct TResource {
  Int64 Start = 0, Data = 0, Size = 0;
  unsigned Id = 0;
};

// Walks the resources of a block from its head on, handing each to Visit
// (which returns false to stop); returns where the walk ended: the block's
// end, or the first byte that does not start a whole resource. A resource
// whose data run past the block is handed over (Size as given) and ends the
// walk at the block's end.
template <typename F>
Int64 WalkResources(const Byte* b, Int64 len, F&& Visit) {
  Int64 p = kResourceHeadLength;
  while (p + 12 <= len && IsResourceSignature(b + p)) {
    TResource r;
    r.Start = p;
    r.Id = (unsigned{b[p + 4]} << 8) | b[p + 5];
    const Int64 name = (Int64{b[p + 6]} + 2) & ~Int64{1};  // length byte and characters, even
    const Int64 q = p + 6 + name;
    if (q + 4 > len) break;
    r.Size = (Int64{b[q]} << 24) | (Int64{b[q + 1]} << 16) | (Int64{b[q + 2]} << 8) | b[q + 3];
    r.Data = q + 4;
    if (!Visit(r)) return p;
    if (r.Size > len - r.Data) return len;
    p = r.Data + r.Size + (r.Size & 1);
  }
  return std::min(p, len);
}

// Finds the IPTC resource and gives where its data start and how long they
// are (a resource cut short keeps the items it holds); false when the block
// holds none.
bool FindIptcResource(const Byte* b, Int64 len, Int64& start, Int64& size) {
  bool found = false;
  WalkResources(b, len, [&](const TResource& r) {
    if (r.Id != kIptcResourceId) return true;
    start = r.Data;
    size = std::min(r.Size, len - r.Data);
    found = true;
    return false;
  });
  return found;
}

void PutBE32(std::vector<Byte>& Out, Int64 V) {
  for (int shift : {24, 16, 8, 0}) Out.push_back(static_cast<Byte>(V >> shift));
}

}  // namespace

bool LKIsResourceBlock(const Byte* Block, Integer Length) {
  return Block != nullptr && Length >= kResourceHeadLength &&
         std::memcmp(Block, kResourceHead, kResourceHeadLength) == 0;
}

std::vector<Byte> LKReplaceIptcResource(const Byte* Block, Integer Length, const TLKIPTCInfoList& Iptc) {
  std::vector<Byte> out;
  if (!LKIsResourceBlock(Block, Length)) return out;
  // The items as the list writes them after its own resource header, whose
  // size field gives their length without the padding.
  const std::vector<Byte> standard = Iptc.SaveToStandardBuffer(true);
  constexpr Int64 kHeader = 26;
  const Byte* items = standard.size() > size_t(kHeader) ? standard.data() + kHeader : nullptr;
  const Int64 itemsLength =
      items ? (Int64{standard[22]} << 24) | (Int64{standard[23]} << 16) | (Int64{standard[24]} << 8) | standard[25] : 0;
  const Int64 len = Length;
  out.assign(Block, Block + kResourceHeadLength);
  bool placed = false;
  auto putItems = [&](const Byte* Head, Int64 HeadLength) {
    placed = true;
    if (itemsLength == 0) return;
    out.insert(out.end(), Head, Head + HeadLength);
    PutBE32(out, itemsLength);
    out.insert(out.end(), items, items + itemsLength);
    if (itemsLength & 1) out.push_back(0);
  };
  const Int64 end = WalkResources(Block, len, [&](const TResource& r) {
    if (r.Id == kIptcResourceId && !placed) {
      // The first IPTC resource keeps its signature, id and name; later
      // ones are dropped, as a reader takes only the first.
      putItems(Block + r.Start, r.Data - 4 - r.Start);
    } else if (r.Id != kIptcResourceId) {
      // Copied as it is, its padding byte included (made up when the block
      // ends without it).
      const Int64 stop = std::min(len, r.Data + r.Size + (r.Size & 1));
      out.insert(out.end(), Block + r.Start, Block + stop);
      if (r.Data + r.Size > len) {
        // Cut short by the block's end: the size says what is there.
        const Int64 held = len - r.Data;
        for (int i = 0; i < 4; ++i)
          out[out.size() - size_t(held) - 4 + size_t(i)] = static_cast<Byte>(held >> (24 - 8 * i));
        if (held & 1) out.push_back(0);
      } else if ((r.Size & 1) && r.Data + r.Size == len) {
        out.push_back(0);
      }
    }
    return true;
  });
  if (!placed) {
    const Byte head[] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
    putItems(head, sizeof head);
  }
  // Bytes the walk could not read as resources stay as they were, after the
  // resources.
  out.insert(out.end(), Block + end, Block + len);
  return out;
}

void TLKIPTCInfoList::LoadFromStandardBuffer(const void* Buffer, Integer Length) {
  Clear();
  if (Buffer == nullptr || Length <= 0) return;
  const auto* b = static_cast<const Byte*>(Buffer);
  Int64 len = Length;
  Int64 p = 0;
  if (len >= kResourceHeadLength && std::memcmp(b, kResourceHead, kResourceHeadLength) == 0) {
    // A resource block: its items start exactly where the IPTC resource's
    // data do (the first may well have record number 0x1C).
    Int64 size = 0;
    if (!FindIptcResource(b, len, p, size)) {
      FChangedSinceRead = false;
      return;
    }
    len = p + size;
  } else {
    // Bare items, or items after a prefix of unknown kind: start at the
    // first 0x1C, entering a run of them at its last byte.
    while (p < len && b[p] != 0x1C) ++p;
    while (p + 1 < len && b[p + 1] == 0x1C) ++p;
  }
  // Every item must lie inside the buffer. An extended length is a signed
  // number: a negative one counts as its absolute value.
  while (p < len && b[p] == 0x1C && p + 5 < len) {
    const Byte record = b[p + 1];
    const Byte dataset = b[p + 2];
    UInt64 n = 0;
    Int64 data = 0;
    if ((b[p + 3] & 0x80) != 0) {
      if (p + 9 > len) break;
      const Int64 v = static_cast<int32_t>((Cardinal{b[p + 5]} << 24) | (Cardinal{b[p + 6]} << 16) |
                                           (Cardinal{b[p + 7]} << 8) | b[p + 8]);
      n = static_cast<UInt64>(v < 0 ? -v : v);
      data = p + 9;
    } else {
      n = (UInt64{b[p + 3]} << 8) | b[p + 4];
      data = p + 5;
    }
    if (n > static_cast<UInt64>(len - data)) break;
    AddBufferItem(record, dataset, b + data, static_cast<Integer>(n));
    p = data + static_cast<Int64>(n);
  }
  FChangedSinceRead = false;
}
