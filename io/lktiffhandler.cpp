// TIFF tag reader of one directory, and the in-memory TIFF file editor.
#include "io/lktiffhandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <set>

#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "platform/atomicfile.h"

// A mutable global, so the tag code it holds can be changed at run time.
Integer lkgObjectsTIFFTag = 40101;

// ---------------------------------------------------------------------------
// TLKTIFTagsReader

TLKTIFTagsReader::TLKTIFTagsReader(const String& FileName, Integer ImageIndex)
    : FOwned(std::make_unique<TFileStream>(FileName, fmOpenRead)), FStream(FOwned.get()) {
  // The reader owns this file stream and keeps it for its own lifetime.
  Load(ImageIndex);
}

// A borrowed stream: the reader does not own it, and it must outlive the reader.
TLKTIFTagsReader::TLKTIFTagsReader(TStream* Stream, Integer ImageIndex) : FStream(Stream) { Load(ImageIndex); }

// The sub-directory shares the parent's stream and byte order; its position is the value of IFDTag
// in the parent, and a missing tag gives 0, so nothing is loaded.
TLKTIFTagsReader::TLKTIFTagsReader(const TLKTIFTagsReader& Reader, Word IFDTag) : FStream(Reader.FStream) {
  FEnv.Stream = FStream;
  FEnv.LittleEndian = Reader.FEnv.LittleEndian;
  const DWORD at = static_cast<DWORD>(Reader.GetInteger(IFDTag));
  if (FStream && at != 0) TIFFReadIFD(0, at, FEnv, FCount);
}

TLKTIFTagsReader::~TLKTIFTagsReader() = default;

void TLKTIFTagsReader::Load(Integer ImageIndex) {
  FEnv.Stream = FStream;
  if (!FStream) return;
  // Rewinding first means the directories are read from the stream's start whatever position the
  // caller left.
  FStream->SetPosition(0);
  TIFFLoadTags(FStream, FCount, ImageIndex, FEnv);
}


// ---------------------------------------------------------------------------
// TLKTIFFHandler

namespace {

// Directories with more entries than this are taken as damaged. A file with
// more pages than the reader walks is refused: written back, it would lose
// the pages past them.
constexpr Integer kMaxEntries = 4096;
constexpr Integer kMaxPages = TIFFMaxDirectories;

// StripOffsets, TileOffsets and JPEGInterchangeFormat, whose values point at image data rather
// than holding it.
bool IsDataTag(Word Code) { return Code == 273 || Code == 324 || Code == 513; }
// The partner holds the lengths: 279 for 273, 325 for 324, 514 otherwise, which is right only
// because it is asked only about data tags.
Word PartnerOf(Word Code) { return Code == 273 ? 279 : Code == 324 ? 325 : 514; }
// Unknown types count one byte per element, so their values are still read and written as raw
// bytes.
Integer ElementSize(Integer Type) { return Type >= 1 && Type <= 12 ? LKTagSize(static_cast<Word>(Type)) : 1; }

}  // namespace

// Swaps only for a big-endian file (0x1234 becomes 0x3412); it is its own inverse, so the same
// call serves reading and writing.
Word TLKTIFFHandler::X16(Word V) const { return FBigEndian ? Word(V >> 8 | V << 8) : V; }
DWORD TLKTIFFHandler::X32(DWORD V) const {
  return FBigEndian ? (V >> 24) | ((V >> 8) & 0xFF00) | ((V << 8) & 0xFF0000) | (V << 24) : V;
}

const TLKTIFFHandler::TPage& TLKTIFFHandler::PageAt(Integer Page) const {
  // Out-of-range pages raise EListError, which the index-based accessors rely on for their checks.
  if (Page < 0 || Page >= GetPagesCount()) throw EListError("List index out of bounds (" + std::to_string(Page) + ")");
  return FPages[static_cast<size_t>(Page)];
}
TLKTIFFHandler::TPage& TLKTIFFHandler::PageAt(Integer Page) {
  // The non-const version reuses the const one's bounds check.
  return const_cast<TPage&>(static_cast<const TLKTIFFHandler*>(this)->PageAt(Page));
}
TLKTIFFHandler::TTag& TLKTIFFHandler::TagAt(Integer Page, Integer Tag) {
  TPage& p = PageAt(Page);
  if (Tag < 0 || Tag >= static_cast<Integer>(p.size()))
    throw EListError("List index out of bounds (" + std::to_string(Tag) + ")");
  return p[static_cast<size_t>(Tag)];
}

// Element Index of a SHORT or LONG value (file byte order), as a number.
DWORD TLKTIFFHandler::ValueAsLong(const TTag& T, size_t Index) const {
  // A SHORT is read as 2-byte elements and any other type as 4-byte ones; with Value {01 00 02 00}
  // in a little-endian file, index 1 gives 2. An index past the value gives 0.
  if (T.Type == 3 && (Index + 1) * 2 <= T.Value.size()) {
    Word w;
    std::memcpy(&w, &T.Value[Index * 2], 2);
    return X16(w);
  }
  if ((Index + 1) * 4 <= T.Value.size()) {
    DWORD d;
    std::memcpy(&d, &T.Value[Index * 4], 4);
    return X32(d);
  }
  return 0;
}

// Sets element Index of a SHORT or LONG value, as ValueAsLong reads it.
void TLKTIFFHandler::SetLong(TTag& T, size_t Index, DWORD V) const {
  // The same element sizes as ValueAsLong; an index past the value writes nothing.
  if (T.Type == 3 && (Index + 1) * 2 <= T.Value.size()) {
    const Word w = X16(static_cast<Word>(V));
    std::memcpy(&T.Value[Index * 2], &w, 2);
  } else if ((Index + 1) * 4 <= T.Value.size()) {
    const DWORD d = X32(V);
    std::memcpy(&T.Value[Index * 4], &d, 4);
  }
}

bool TLKTIFFHandler::ReadHeader(TStream* Stream) {
  Byte h[8];
  if (!Stream) return false;
  const Int64 base = Stream->GetPosition();
  // The header is read at the stream's current position, so a TIFF embedded in a larger stream
  // works.
  if (Stream->Read(h, 8) != 8) return false;
  if (!((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) return false;
  FBigEndian = h[0] == 'M';
  FBase = TIFFOffsetBase(*Stream, base);
  DWORD first;
  std::memcpy(&first, h + 4, 4);
  // The stream is left at the first directory, which ReadIFD starts from.
  Stream->SetPosition(FBase + X32(first));
  return true;
}

bool TLKTIFFHandler::ReadIFD(TStream* Stream, Integer Position) {
  const Int64 size = Stream->GetSize();
  // Offsets count from the TIFF's own header, wherever it sits.
  const Int64 base = FBase;
  // First the chain's entries alone, with where each value lies; nothing
  // of the values or the image data is read before all of it is known.
  struct TPending {
    TTag Tag;
    Int64 ValueAt = -1;  // where a value of more than 4 bytes lies
  };
  std::vector<std::vector<TPending>> pages;
  // Positions of the directories visited; reaching one again ends the chain, so a looping chain
  // cannot run forever.
  std::set<Int64> seen;
  Int64 directoryBytes = 0, valueBytes = 0, blockBytes = 0;
  size_t entries = 0;
  // A chain whose first directory is missing or damaged is no TIFF read;
  // one that says at once that it holds no page is an empty file.
  bool empty = false;
  for (;;) {
    const Int64 own = Stream->GetPosition();
    if (!seen.insert(own).second) break;
    Word n16;
    if (own >= size || Stream->Read(&n16, 2) != 2) break;
    const Integer n = X16(n16);
    // True only when the very first directory declares zero entries; later empty directories just
    // end the chain.
    empty = pages.empty() && n == 0;
    if (n <= 0 || n > kMaxEntries || own + 2 + Int64{n} * 12 > size) break;
    // Past the page limit the whole read is refused, not cut short, as the comment above
    // kMaxEntries explains.
    if (FPages.size() + pages.size() >= static_cast<size_t>(kMaxPages)) return false;
    // The directories of a sound file lie apart: together they hold no
    // more than the file. Past that they overlap, and the chain ends.
    directoryBytes += 2 + Int64{n} * 12 + 4;
    if (directoryBytes > size) break;
    std::vector<Byte> raw(static_cast<size_t>(n) * 12);
    Stream->ReadBuffer(raw.data(), static_cast<Int64>(raw.size()));
    DWORD next = 0;
    // A missing next-directory pointer reads as 0 and ends the chain.
    if (Stream->Read(&next, 4) == 4) next = X32(next);
    std::vector<TPending> page;
    for (Integer i = 0; i < n; ++i) {
      const Byte* e = &raw[static_cast<size_t>(i) * 12];
      TPending p;
      TTag& t = p.Tag;
      Word w;
      DWORD d;
      std::memcpy(&w, e, 2), t.Code = X16(w);
      std::memcpy(&w, e + 2, 2), t.Type = X16(w);
      std::memcpy(&d, e + 4, 4), t.Count = X32(d);
      // Value size is count times element size: three SHORTs are 6 bytes, too many for the entry's
      // 4-byte field, so they lie at an offset.
      const Int64 bytes = Int64{t.Count} * ElementSize(t.Type);
      if (bytes <= 4) {
        // Small values keep the entry's whole 4-byte field, padding included, as they stood in the
        // file.
        t.Value.assign(e + 8, e + 12);
      } else {
        // Entries whose values cannot fit the stream are dropped from the page, not kept empty.
        if (bytes >= size) continue;  // more than the whole stream holds
        std::memcpy(&d, e + 8, 4);
        const Int64 off = base + X32(d);
        if (off + bytes > size) continue;
        p.ValueAt = off;
        valueBytes += bytes;
      }
      // A data tag's blocks, and the offsets it is given in their place.
      if (IsDataTag(t.Code)) blockBytes += Int64{t.Count} * static_cast<Int64>(sizeof(TBlock) + 4);
      page.push_back(std::move(p));
    }
    entries += page.size();
    pages.push_back(std::move(page));
    // The chain ends on a zero pointer, a pointer to the directory itself, or one past the end.
    if (next == 0 || base + next == own || base + next >= size) break;
    Stream->SetPosition(base + next);
  }
  if (pages.empty() && !empty) return false;
  // Values lie apart in a sound file too; a few small ones shared by pages
  // are allowed for. Values overlapping far past that would multiply a
  // small file in memory, and every strip or tile they list with them.
  if (valueBytes > 2 * size + 65536) return false;
  // The first memory check counts values, blocks and entries before any value is read, so a
  // refused file costs no large allocation.
  Int64 held = valueBytes + blockBytes + static_cast<Int64>(entries * sizeof(TTag));
  if (held > LKMemoryAllocationLimit()) return false;
  for (auto& page : pages)
    for (TPending& p : page)
      if (p.ValueAt >= 0) {
        // Values are read only now, after every limit above has passed.
        p.Tag.Value.resize(static_cast<size_t>(Int64{p.Tag.Count} * ElementSize(p.Tag.Type)));
        Stream->SetPosition(p.ValueAt);
        Stream->ReadBuffer(p.Tag.Value.data(), static_cast<Int64>(p.Tag.Value.size()));
      }

  // Image data: each element of 273, 324 and 513 refers to a block whose
  // length is the same element of the partner tag. A length past the end
  // of the stream is cut to it, in the partner as well.
  struct TRange {
    Int64 From, Length;
    TBlock* Block;
  };
  std::vector<TRange> ranges;
  for (auto& page : pages)
    for (TPending& p : page) {
      TTag& t = p.Tag;
      if (!IsDataTag(t.Code)) continue;
      TTag* partner = nullptr;
      for (TPending& q : page)
        if (q.Tag.Code == PartnerOf(t.Code)) partner = &q.Tag;
      // One block per element; elements skipped below keep an empty block and are written with no
      // data.
      t.Blocks.resize(t.Count);
      for (DWORD k = 0; k < t.Count; ++k) {
        const Int64 off = base + ValueAsLong(t, k);
        // Without a partner the length is 0, so the element is skipped.
        Int64 len = partner ? ValueAsLong(*partner, k) : 0;
        if (off >= size || len <= 0) continue;
        // A block at size-100 claiming 500 bytes is cut to 100, and the partner is rewritten to
        // 100 so the two agree.
        if (len > size - off) {
          len = size - off;
          SetLong(*partner, k, static_cast<DWORD>(len));
        }
        ranges.push_back({off, len, &t.Blocks[k]});
      }
    }
  // Each stretch of the stream that blocks cover is read once into a store
  // they share.
  std::sort(ranges.begin(), ranges.end(), [](const TRange& a, const TRange& b) { return a.From < b.From; });
  std::vector<std::pair<Int64, Int64>> stretches;  // from, to
  for (const TRange& r : ranges) {
    if (!stretches.empty() && r.From <= stretches.back().second)
      stretches.back().second = std::max(stretches.back().second, r.From + r.Length);
    else
      stretches.emplace_back(r.From, r.From + r.Length);
  }
  for (const auto& [from, to] : stretches) held += to - from;
  // The second check adds the bytes the stretches will hold.
  if (held > LKMemoryAllocationLimit()) return false;
  size_t at = 0;
  for (const auto& [from, to] : stretches) {
    auto store = std::make_shared<std::vector<Byte>>(static_cast<size_t>(to - from));
    Stream->SetPosition(from);
    Stream->ReadBuffer(store->data(), to - from);
    // Ranges and stretches come in the same order, so one pass hands each range its stretch and
    // its offset inside it.
    for (; at < ranges.size() && ranges[at].From < to; ++at)
      *ranges[at].Block = TBlock{store, static_cast<size_t>(ranges[at].From - from),
                                 static_cast<size_t>(ranges[at].Length)};
  }

  std::vector<TPage> done;
  done.reserve(pages.size());
  for (auto& pending : pages) {
    TPage page;
    page.reserve(pending.size());
    for (TPending& p : pending) {
      if (IsDataTag(p.Tag.Code)) {
        // Data tags become LONG with zeroed offsets; the real offsets exist only when WriteStream
        // places the blocks.
        p.Tag.Type = 4;
        p.Tag.Value.assign(std::max<size_t>(4, p.Tag.Count * 4u), 0);
      }
      page.push_back(std::move(p.Tag));
    }
    // Old-style JPEG pages keep the JPEG stream alone.
    auto find = [&](Word c) {
      for (size_t i = 0; i < page.size(); ++i)
        if (page[i].Code == c) return static_cast<Integer>(i);
      return -1;
    };
    const Integer comp = find(259);
    // Compression 6 is old-style JPEG in TIFF 6.0. With a JPEGInterchangeFormat tag present,
    // StripOffsets and tags 519 to 521 are removed; WriteStream recreates the strip entry.
    if (comp >= 0 && ValueAsLong(page[static_cast<size_t>(comp)], 0) == 6 && find(273) >= 0 && find(513) >= 0)
      page.erase(std::remove_if(page.begin(), page.end(),
                                [](const TTag& t) { return t.Code == 273 || t.Code == 519 || t.Code == 520 || t.Code == 521; }),
                 page.end());
    // Stable, so tags with the same code keep their file order.
    std::stable_sort(page.begin(), page.end(), [](const TTag& a, const TTag& b) { return a.Code < b.Code; });
    done.push_back(std::move(page));
  }
  // The insert position is clamped: 99 with three pages appends, and -1 inserts at the front.
  FPages.insert(FPages.begin() + std::clamp<Integer>(Position, 0, GetPagesCount()),
                std::make_move_iterator(done.begin()), std::make_move_iterator(done.end()));
  return true;
}

bool TLKTIFFHandler::InsertFrom(TStream* Stream, Integer Position) {
  if (!Stream) return false;
  // ReadHeader overwrites FBigEndian, so the old order is kept in order to compare against it and
  // restore it.
  const bool before = FBigEndian;
  const bool hadPages = !FPages.empty();
  if (!ReadHeader(Stream)) return false;
  // One byte order for every page: pages of the other order are refused.
  if (hadPages && FBigEndian != before) {
    FBigEndian = before;
    return false;
  }
  return ReadIFD(Stream, Position);
}

bool TLKTIFFHandler::ReadStream(TStream* Stream) {
  // The handler is emptied first, so a failed read leaves it empty rather than holding the old
  // pages.
  FreeData();
  return InsertFrom(Stream, 0);
}

bool TLKTIFFHandler::ReadFile(const String& FileName) {
  // Exceptions from opening or reading become false.
  try {
    TFileStream f(FileName, fmOpenRead);
    return ReadStream(&f);
  } catch (const Exception&) {
    return false;
  }
}

bool TLKTIFFHandler::InsertTIFFStream(TStream* Stream, Integer Position) { return InsertFrom(Stream, Position); }

bool TLKTIFFHandler::InsertTIFFFile(const String& FileName, Integer Position) {
  try {
    TFileStream f(FileName, fmOpenRead);
    return InsertFrom(&f, Position);
  } catch (const Exception&) {
    return false;
  }
}

bool TLKTIFFHandler::InsertPageAsStream(TStream* Stream, Integer Position) {
  if (!Stream) return false;
  TLumerakIO io;
  // The stream may be in any format TLumerakIO loads; it is re-encoded as TIFF by
  // InsertPageAsImage.
  io.LoadFromStream(Stream);
  if (io.GetAborted() || io.GetLKBitmap()->IsEmpty()) return false;
  return InsertPageAsImage(&io, Position);
}

bool TLKTIFFHandler::InsertPageAsFile(const String& FileName, Integer Position) {
  try {
    TFileStream f(FileName, fmOpenRead);
    return InsertPageAsStream(&f, Position);
  } catch (const Exception&) {
    return false;
  }
}

bool TLKTIFFHandler::InsertPageAsImage(TObject* Source, Integer Position) {
  auto* io = dynamic_cast<TLumerakIO*>(Source);
  // A view gives its current picture through its own I/O component.
  if (!io)
    if (auto* view = dynamic_cast<TLKViewLink*>(Source)) io = dynamic_cast<TLumerakIO*>(view->GetViewIO());
  if (!io) return false;
  TMemoryStream tiff;
  tiff.SetSize(3145728);
  tiff.SetSize(0);
  {
    // The stream is this routine's: the save runs here, not on a worker.
    TLKSyncScope sync;
    io->SaveToStreamTIFF(&tiff);
  }
  // An aborted save leaves no half-written TIFF to insert.
  if (io->GetAborted()) return false;
  tiff.SetPosition(0);
  // The TIFF just written is read back as a page, so its byte order must match the pages already
  // held.
  return InsertFrom(&tiff, Position);
}

void TLKTIFFHandler::DeletePage(Integer Page) {
  // Called only for its range check, which throws before the erase can touch a bad index.
  PageAt(Page);
  FPages.erase(FPages.begin() + Page);
}

void TLKTIFFHandler::DeleteTag(Integer Page, Integer Tag) {
  // A negative tag does nothing, so FindTag's -1 can be passed straight in, as SetValueRAW does.
  if (Tag < 0) return;
  TagAt(Page, Tag);
  TPage& p = PageAt(Page);
  p.erase(p.begin() + Tag);
}

void TLKTIFFHandler::SimpleDeleteTag(Integer Page, Integer Tag) { DeleteTag(Page, Tag); }

Integer TLKTIFFHandler::FindTag(Integer Page, Word Code) const {
  const TPage& p = PageAt(Page);
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i].Code == Code) return static_cast<Integer>(i);
  // -1 when the code is absent; with duplicate codes the first one is found.
  return -1;
}

void TLKTIFFHandler::ChangeTagCode(Integer Page, Integer Tag, Word Code) { TagAt(Page, Tag).Code = Code; }

Integer TLKTIFFHandler::GetTagsCount(Integer Page) const {
  // Out-of-range pages give 0 here instead of throwing.
  return Page >= 0 && Page < GetPagesCount() ? static_cast<Integer>(FPages[static_cast<size_t>(Page)].size()) : 0;
}

Integer TLKTIFFHandler::GetTagCode(Integer Page, Integer Tag) const {
  // A bad page gives -1, but a bad tag on a valid page still throws through TagAt.
  if (Page < 0 || Page >= GetPagesCount()) return -1;
  return const_cast<TLKTIFFHandler*>(this)->TagAt(Page, Tag).Code;
}
Integer TLKTIFFHandler::GetTagType(Integer Page, Integer Tag) const {
  if (Page < 0 || Page >= GetPagesCount()) return 0;
  return const_cast<TLKTIFFHandler*>(this)->TagAt(Page, Tag).Type;
}
Integer TLKTIFFHandler::GetTagLength(Integer Page, Integer Tag) const {
  if (Page < 0 || Page >= GetPagesCount()) return 0;
  return static_cast<Integer>(const_cast<TLKTIFFHandler*>(this)->TagAt(Page, Tag).Count);
}
Integer TLKTIFFHandler::GetTagLengthInBytes(Integer Page, Integer Tag) const {
  if (Page < 0 || Page >= GetPagesCount()) return 0;
  const TTag& t = const_cast<TLKTIFFHandler*>(this)->TagAt(Page, Tag);
  // Count times element size; types outside 1 to 12 count one byte each.
  return static_cast<Integer>(t.Count * static_cast<DWORD>(ElementSize(t.Type)));
}

Byte* TLKTIFFHandler::GetValueRAWEx(Integer Page, Integer Tag, Integer Index, Integer& Type) {
  TTag& t = TagAt(Page, Tag);
  Type = t.Type;
  // The offset is index times element size: a RATIONAL at index 2 starts at byte 16. Type is set
  // even when null is returned.
  const size_t at = static_cast<size_t>(std::max(Index, 0)) * static_cast<size_t>(ElementSize(t.Type));
  if (Index < 0 || at >= t.Value.size()) return nullptr;
  return t.Value.data() + at;
}

Byte* TLKTIFFHandler::GetValueRAW(Integer Page, Integer Tag, Integer Index) {
  Integer type = 0;
  return GetValueRAWEx(Page, Tag, Index, type);
}

Integer TLKTIFFHandler::GetIntegerByCode(Integer Page, Word Code, Integer Index) {
  const Integer t = FindTag(Page, Code);
  return t < 0 ? 0 : GetInteger(Page, t, Index);
}

Integer TLKTIFFHandler::GetInteger(Integer Page, Integer Tag, Integer Index) {
  Integer type = 0;
  const Byte* p = GetValueRAWEx(Page, Tag, Index, type);
  if (!p) return 0;
  Word w;
  DWORD d;
  switch (type) {
    // Types 1, 2 and 7 read unsigned; type 6 is sign-extended, so the byte 0xFF gives 255 as type
    // 1 and -1 as type 6.
    case 1: case 2: case 7: return p[0];
    case 6: return static_cast<signed char>(p[0]);
    case 3: case 8: std::memcpy(&w, p, 2); return X16(w);
    case 4: case 9: std::memcpy(&d, p, 4); return static_cast<Integer>(X32(d));
    default: return 0;
  }
}

double TLKTIFFHandler::GetFloat(Integer Page, Integer Tag, Integer Index) {
  Integer type = 0;
  const Byte* p = GetValueRAWEx(Page, Tag, Index, type);
  if (!p) return 0;
  DWORD n, d;
  switch (type) {
    case 5:
    case 10: {
      std::memcpy(&n, p, 4);
      std::memcpy(&d, p + 4, 4);
      n = X32(n), d = X32(d);
      // Rationals divide numerator by denominator, 72/1 giving 72.0; a zero denominator counts as
      // 1. Type 10 reads both halves signed.
      if (type == 5) return double(n) / (d ? d : 1);
      return double(static_cast<Integer>(n)) / (d ? static_cast<Integer>(d) : 1);
    }
    case 11: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case 12: {
      double v;
      std::memcpy(&v, p, 8);
      return v;
    }
    default: return 0;
  }
}

String TLKTIFFHandler::GetString(Integer Page, Integer Tag) {
  if (Tag < 0) return String();
  const TTag& t = TagAt(Page, Tag);
  // The length is capped by the bytes held and keeps any terminating zero: "Hello" with count 6
  // gives six characters.
  const size_t n = std::min<size_t>(t.Count * static_cast<size_t>(ElementSize(t.Type)), t.Value.size());
  return String(reinterpret_cast<const char*>(t.Value.data()), n);
}

TLKTagValue TLKTIFFHandler::GetValue(Integer Page, Integer Tag, Integer Index) {
  // Types outside 1 to 12 give std::monostate.
  switch (TagAt(Page, Tag).Type) {
    case 2: return GetString(Page, Tag);
    case 5: case 10: case 11: case 12: return GetFloat(Page, Tag, Index);
    case 1: case 3: case 4: case 6: case 7: case 8: case 9: return GetInteger(Page, Tag, Index);
    default: return std::monostate{};
  }
}

void TLKTIFFHandler::SetValueRAW(Integer Page, Word Code, Integer Type, Integer Count, const void* Data) {
  // An existing tag with the same code is removed first, so a code appears once. The new tag is
  // appended unsorted; WriteStream sorts before writing.
  DeleteTag(Page, FindTag(Page, Code));
  TTag t;
  t.Code = Code;
  t.Type = static_cast<Word>(Type);
  t.Count = static_cast<DWORD>(std::max(Count, 0));
  const size_t bytes = t.Count * static_cast<size_t>(ElementSize(Type));
  // At least 4 zeroed bytes, so the entry's value field always has something to copy.
  t.Value.assign(std::max<size_t>(bytes, 4), 0);
  if (Data && bytes) std::memcpy(t.Value.data(), Data, bytes);
  // Data tags get one empty block per element, which WriteStream writes as no data.
  if (IsDataTag(Code)) t.Blocks.resize(t.Count);
  PageAt(Page).push_back(std::move(t));
}

void TLKTIFFHandler::SetValue(Integer Page, Word Code, Integer Type, const TLKTagValue& Value) {
  auto asInt = [&]() -> Int64 {
    if (auto* i = std::get_if<Integer>(&Value)) return *i;
    if (auto* d = std::get_if<double>(&Value)) return static_cast<Int64>(*d);
    // Text goes through atoll, so text that is no number gives 0.
    if (auto* s = std::get_if<String>(&Value)) return std::atoll(s->c_str());
    return 0;
  };
  auto asReal = [&]() -> double {
    if (auto* i = std::get_if<Integer>(&Value)) return *i;
    if (auto* d = std::get_if<double>(&Value)) return *d;
    if (auto* s = std::get_if<String>(&Value)) return std::atof(s->c_str());
    return 0;
  };
  Byte buf[8] = {};
  switch (Type) {
    case 1:
    case 6:
      // Only the low 8 bits are kept: 300 becomes 44.
      buf[0] = Byte(asInt());
      return SetValueRAW(Page, Code, Type, 1, buf);
    case 2: {
      String s;
      if (auto* p = std::get_if<String>(&Value)) s = *p;
      else if (auto* i = std::get_if<Integer>(&Value)) s = std::to_string(*i);
      else if (auto* d = std::get_if<double>(&Value)) s = std::to_string(*d);
      std::vector<Byte> text(s.begin(), s.end());
      // ASCII is stored with its terminating zero, which counts: "abc" has Count 4.
      text.push_back(0);
      return SetValueRAW(Page, Code, 2, static_cast<Integer>(text.size()), text.data());
    }
    case 3:
    case 8: {
      const Word w = X16(Word(asInt()));
      std::memcpy(buf, &w, 2);
      return SetValueRAW(Page, Code, Type, 1, buf);
    }
    case 4:
    case 9: {
      const DWORD d = X32(DWORD(asInt()));
      std::memcpy(buf, &d, 4);
      return SetValueRAW(Page, Code, Type, 1, buf);
    }
    case 5:
    case 10: {
      // The denominator is fixed at 10000 and the numerator truncated: 0.5 is 5000/10000, and
      // 1.23456 is 12345/10000.
      const DWORD n = X32(static_cast<DWORD>(static_cast<Integer>(std::trunc(asReal() * 10000)))), d = X32(10000);
      std::memcpy(buf, &n, 4);
      std::memcpy(buf + 4, &d, 4);
      return SetValueRAW(Page, Code, Type, 1, buf);
    }
    case 11: {
      const float f = static_cast<float>(asReal());
      std::memcpy(buf, &f, 4);
      return SetValueRAW(Page, Code, 11, 1, buf);
    }
    case 12: {
      const double v = asReal();
      std::memcpy(buf, &v, 8);
      return SetValueRAW(Page, Code, 12, 1, buf);
    }
    default:
      // Types without a single-value form get an entry without values.
      return SetValueRAW(Page, Code, Type, 0, nullptr);
  }
}

void TLKTIFFHandler::SortTags(Integer Page) {
  TPage& p = PageAt(Page);
  // Stable, so duplicate codes keep their order.
  std::stable_sort(p.begin(), p.end(), [](const TTag& a, const TTag& b) { return a.Code < b.Code; });
}

void TLKTIFFHandler::WriteFile(const String& FileName) {
  WriteFileAtomically(FileName, [this](TStream* Stream) { WriteStream(Stream); });
}

void TLKTIFFHandler::WriteStream(TStream* Stream) {
  // Every offset written is counted from this position, so the TIFF can be written into the middle
  // of a stream.
  const Int64 start = Stream->GetPosition();
  auto put16 = [&](Word v) {
    v = X16(v);
    Stream->WriteBuffer(&v, 2);
  };
  auto put32 = [&](DWORD v) {
    v = X32(v);
    Stream->WriteBuffer(&v, 4);
  };
  Stream->WriteBuffer(FBigEndian ? "MM" : "II", 2);
  put16(42);
  // Offsets count from the header just written, wherever it sits.
  auto offset = [&](Int64 At) { return static_cast<DWORD>(At - start); };
  // The first directory follows the 8-byte header directly.
  put32(8);
  // Without pages the first directory is at once the end of the chain.
  if (FPages.empty()) put32(0);
  // The data tags to write of a page (StripOffsets gives way to the JPEG
  // stream of an old-style JPEG page), each with its partner.
  auto dataTags = [&](const TPage& Page) {
    const bool jif = std::any_of(Page.begin(), Page.end(), [](const TTag& t) { return t.Code == 513; });
    std::vector<std::pair<const TTag*, const TTag*>> tags;
    for (const TTag& t : Page) {
      if (!IsDataTag(t.Code) || (jif && t.Code == 273)) continue;
      const TTag* partner = nullptr;
      for (const TTag& p : Page)
        if (p.Code == PartnerOf(t.Code)) partner = &p;
      tags.emplace_back(&t, partner);
    }
    return tags;
  };
  auto blockLength = [&](const TTag& T, const TTag* Partner, size_t K) -> size_t {
    // The smaller of the partner's length and the bytes the block holds, so a block that was never
    // loaded (length 0) writes nothing.
    return std::min<size_t>(Partner ? ValueAsLong(*Partner, K) : 0, T.Blocks[K].Length);
  };
  // Blocks over the same bytes are written once: the stretches of each
  // store that blocks use, overlapping ones joined, go out whole where the
  // first block in them is written, and every block points into its
  // stretch.
  struct TStretch {
    size_t From, To;
    Int64 At;
  };
  // Stretches are kept per shared store, since blocks from different loads never share bytes.
  std::map<const std::vector<Byte>*, std::vector<TStretch>> stretches;
  for (const TPage& page : FPages)
    for (const auto& [t, partner] : dataTags(page))
      for (size_t k = 0; k < t->Blocks.size() && k < t->Count; ++k) {
        const TBlock& b = t->Blocks[k];
        if (const size_t len = blockLength(*t, partner, k))
          stretches[b.Store.get()].push_back({b.From, b.From + len, -1});
      }
  for (auto& [store, list] : stretches) {
    std::sort(list.begin(), list.end(), [](const TStretch& a, const TStretch& b) { return a.From < b.From; });
    std::vector<TStretch> joined;
    for (const TStretch& r : list) {
      // Only strictly overlapping stretches join here; touching ones stay apart, each written when
      // first needed.
      if (!joined.empty() && r.From < joined.back().To) joined.back().To = std::max(joined.back().To, r.To);
      else joined.push_back(r);
    }
    list = std::move(joined);
  }
  // Where block B of Length bytes is in the target, its stretch written at
  // the stream's position when it is not there yet.
  auto place = [&](const TBlock& B, size_t Length) -> DWORD {
    const Int64 here = Stream->GetPosition();
    if (!Length) return offset(here);
    auto& list = stretches[B.Store.get()];
    // upper_bound finds the first stretch starting after B.From; the one before it is the only one
    // that can hold the block.
    auto it = std::upper_bound(list.begin(), list.end(), B.From,
                               [](size_t From, const TStretch& r) { return From < r.From; });
    if (it == list.begin() || B.From + Length > (it - 1)->To) {  // not gathered: written as it is
      Stream->WriteBuffer(B.Data(), static_cast<Int64>(Length));
      return offset(here);
    }
    TStretch& r = *(it - 1);
    // A stretch goes out the first time any block in it is placed; later blocks point inside it.
    // Stretch [100,300) written at 5000 puts a block from 150 at 5050, less the start.
    if (r.At < 0) {
      r.At = here;
      Stream->WriteBuffer(B.Store->data() + r.From, static_cast<Int64>(r.To - r.From));
    }
    return offset(r.At + static_cast<Int64>(B.From - r.From));
  };
  for (size_t pi = 0; pi < FPages.size(); ++pi) {
    TPage& page = FPages[pi];
    // The page itself is sorted, so the handler's pages stay sorted after a write.
    SortTags(static_cast<Integer>(pi));
    const bool jif = std::any_of(page.begin(), page.end(), [](const TTag& t) { return t.Code == 513; });
    std::vector<const TTag*> entries;
    for (const TTag& t : page)
      if (!(jif && t.Code == 273)) entries.push_back(&t);
    // One extra entry for the StripOffsets recreated for an old-style JPEG page.
    const Integer n = static_cast<Integer>(entries.size()) + (jif ? 1 : 0);
    put16(static_cast<Word>(n));
    const Int64 slots = Stream->GetPosition();
    // Values start after n 12-byte entries and the 4-byte next pointer: n=10 leaves 124 bytes.
    Int64 data = slots + 12 * Int64{n} + 4;
    DWORD stripAt = 0;
    const auto partners = dataTags(page);
    auto writeEntry = [&](Int64 slot, Word code, Word type, DWORD count, const Byte value[4]) {
      Stream->SetPosition(slot);
      put16(code);
      put16(type);
      put32(count);
      Stream->WriteBuffer(value, 4);
    };
    for (size_t i = 0; i < entries.size(); ++i) {
      const TTag& t = *entries[i];
      // Each tag's data goes out first at the data position; only then is its entry written back
      // into its slot.
      Stream->SetPosition(data);
      std::vector<Byte> value(t.Value);
      if (IsDataTag(t.Code)) {
        const TTag* partner = nullptr;
        for (const auto& [d, p] : partners)
          if (d == &t) partner = p;
        // A data tag's offsets are rebuilt from where its blocks land.
        value.assign(std::max<size_t>(4, t.Count * 4u), 0);
        for (size_t k = 0; k < t.Blocks.size() && k < t.Count; ++k) {
          const TBlock& b = t.Blocks[k];
          const DWORD at = place(b, blockLength(t, partner, k));
          const DWORD x = X32(at);
          std::memcpy(&value[k * 4], &x, 4);
          // The first JPEG block is searched for the FF DA marker; the strip offset points there,
          // or just past the block when it has none.
          if (t.Code == 513 && k == 0) {
            const Byte* p = b.Data();
            DWORD sos = static_cast<DWORD>(b.Length);
            for (size_t j = 0; j + 1 < b.Length; ++j)
              if (p[j] == 0xFF && p[j + 1] == 0xDA) {
                sos = static_cast<DWORD>(j);
                break;
              }
            stripAt = at + sos;
          }
        }
      }
      Byte field[4] = {};
      const size_t bytes = t.Count * static_cast<size_t>(ElementSize(t.Type));
      // Values over 4 bytes go to the data area and the field holds their offset; smaller ones sit
      // in the field itself.
      if (bytes > 4) {
        const DWORD at = X32(offset(Stream->GetPosition()));
        Stream->WriteBuffer(value.data(), static_cast<Int64>(bytes));
        std::memcpy(field, &at, 4);
      } else {
        std::memcpy(field, value.data(), std::min<size_t>(4, value.size()));
      }
      // The next value starts where this one ended.
      data = Stream->GetPosition();
      writeEntry(slots + 12 * static_cast<Int64>(i), t.Code, t.Type, t.Count, field);
    }
    if (jif) {
      // The strip of an old-style JPEG page starts at the scan inside the
      // stream just written; the entry goes last.
      const DWORD v = X32(stripAt);
      Byte field[4];
      std::memcpy(field, &v, 4);
      writeEntry(slots + 12 * static_cast<Int64>(entries.size()), 273, 4, 1, field);
    }
    Stream->SetPosition(slots + 12 * Int64{n});
    // The next directory starts where this page's data ended; 0 marks the last page.
    put32(pi + 1 < FPages.size() ? offset(data) : 0);
    Stream->SetPosition(data);
  }
}

void TLKTIFFHandler::SaveTagToFile(Integer Page, Integer Tag, const String& FileName) {
  if (Tag < 0) return;
  const TTag& t = TagAt(Page, Tag);
  WriteFileAtomically(FileName, [&](TStream* f) {
    // A data tag saves its blocks' bytes one after another, not the offsets; other tags save their
    // value bytes.
    if (IsDataTag(t.Code)) {
      for (const TBlock& b : t.Blocks)
        if (b.Length) f->WriteBuffer(b.Data(), static_cast<Int64>(b.Length));
      return;
    }
    const size_t bytes = std::min<size_t>(t.Count * static_cast<size_t>(ElementSize(t.Type)), t.Value.size());
    if (bytes) f->WriteBuffer(t.Value.data(), static_cast<Int64>(bytes));
  });
}

String TLKTIFFHandler::GetTagDescription(Integer Page, Integer Tag) const {
  static const std::pair<Word, const char*> kNames[] = {
      {254, "NewSubfileType"}, {255, "SubfileType"}, {256, "ImageWidth"}, {257, "ImageLength"},
      {258, "BitsPerSample"}, {259, "Compression"}, {262, "PhotometricInterpretation"}, {263, "Thresholding"},
      {264, "CellWidth"}, {265, "CellHeight"}, {266, "FillOrder"}, {269, "DocumentName"},
      {270, "ImageDescription"}, {271, "Make"}, {272, "Model"}, {273, "StripOffsets"}, {274, "Orientation"},
      {277, "SamplesPerPixel"}, {278, "RowsPerStrip"}, {279, "StripByteCounts"}, {280, "MinSampleValue"},
      {281, "MaxSampleValue"}, {282, "XResolution"}, {283, "YResolution"}, {284, "PlanarConfiguration"},
      {285, "PageName"}, {286, "XPosition"}, {287, "YPosition"}, {288, "FreeOffsets"}, {289, "FreeByteCounts"},
      {290, "GratResponseUnit"}, {291, "GrayResponseCurve"}, {292, "T4Options"}, {293, "T6Options"},
      {296, "ResolutionUnit"}, {297, "PageNumber"}, {301, "TransferFunction"}, {305, "Software"},
      {306, "DateTime"}, {315, "Artist"}, {316, "HostComputer"}, {317, "Predictor"}, {318, "WhitePoint"},
      {319, "PrimaryChromaticities"}, {320, "ColorMap"}, {321, "HalftoneHints"}, {322, "TileWidth"},
      {323, "TileLength"}, {324, "TileOffsets"}, {325, "TileByteCounts"}, {326, "BadFaxLines"},
      {327, "CleanFaxData"}, {328, "ConsecutiveBadFaxLines"}, {330, "SubIFDs"}, {332, "InkSet"},
      {333, "InkNames"}, {334, "NumberOfInks"}, {336, "DotRange"}, {337, "TargetPrinter"},
      {338, "ExtraSamples"}, {339, "SampleFormat"}, {340, "SMinSampleValue"}, {341, "SMaxSampleValue"},
      {342, "TransferRange"}, {347, "JPEGTables"}, {512, "JPEGProc"}, {513, "JPEGInterchangeFormat"},
      {514, "JPEGInterchangeFormatLength"}, {515, "JPEGRestartInterval"}, {517, "JPEGLosslessPredictors"},
      {518, "JPEGPointTransforms"}, {519, "JPEGQTables"}, {520, "JPEGDCTables"}, {521, "JPEGACTables"},
      {529, "YCbCrCoefficients"}, {530, "YCbCrSubSampling"}, {531, "YCbCrPositioning"},
      {532, "ReferenceBlackWhite"}, {700, "XMP"}, {32932, "Imaging Wang annot."}, {33432, "Copyright"},
      {33723, "IPTC info"}, {34377, "PhotoshopTags"}, {34665, "Sub EXIF"}, {34675, "ICC Color Profile"},
      {34853, "GPS IFD"}, {37398, "EP Standard"}, {40965, "Interoperability IFD"}, {50706, "DNGVersion"}};
  // An invalid page gives code -1 and so "Unknown", while a bad tag index on a valid page throws
  // through TagAt.
  const Integer code = GetTagCode(Page, Tag);
  for (const auto& [c, name] : kNames)
    if (c == code) return name;
  return "Unknown";
}
