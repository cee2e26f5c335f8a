/*
 * Reads, writes and draws GIF images as a list of frames. Load parses the header, the global
 * colour table, extension blocks and image descriptors into one TGIFFrame per image, keeping each
 * frame's LZW data as found in the file. A frame's bitmap is decoded from that data on first need
 * through gifcoder::Decode and Unpack. A frame holding a bitmap but no coded data is coded by
 * Encode when saving. TGIFImage shares its TGIFData (global map, comment, aspect ratio) with
 * images assigned from it. It keeps a 32-bit screen composed up to the current frame, which
 * ComposeTo extends frame by frame under the GIF disposal rules and InvalidateComposite discards.
 * A timer steps the current frame for animation.
 */
#include "app/RxGIF.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/AniFile.h"
#include "app/RxReduce.h"
#include "core/lkbytereader.h"

namespace {

const char* const kReadError = "Stream read error";
// A frame larger than this is refused rather than allocated (the format
// allows 65535 x 65535, 4 GiB at one byte a pixel).
constexpr std::int64_t kMaxFramePixels = std::int64_t(1) << 26;

// Every format error in this file is thrown as EInvalidGraphicOperation.
[[noreturn]] void Fail(const String& Text) { throw EInvalidGraphicOperation(Text); }

/// The most pixels Bytes of coded data can give: each code gives at most one
/// pixel more than the one before it, and at most 4096.
std::int64_t MostPixels(std::size_t Bytes, int MinCodeSize) {
  // Each code is at least MinCodeSize + 1 bits wide. For example, 100 bytes at code size 8 give
  // 800 / 9 = 88 codes, and so at most 88 x 89 / 2 = 3916 pixels.
  const std::int64_t codes = std::int64_t(Bytes) * 8 / (std::clamp(MinCodeSize, 2, 9) + 1);
  if (codes <= 4096) return codes * (codes + 1) / 2;
  // Beyond 4096 codes, each further code adds at most 4096 pixels.
  return std::int64_t(4096) * 4097 / 2 + (codes - 4096) * 4096;
}

/// Bits whose colour count is Count (2 to 256, a power of two).
Integer BitsOfCount(Integer Count) {
  // 16 gives 4; any count that is not a power of two from 2 to 256 throws.
  for (Integer b = 1; b <= 8; ++b)
    if ((1 << b) == Count) return b;
  Fail("Wrong number of colors; must be a power of 2");
}

/// The least bits with 2^bits at least Count (1 for counts up to 2).
Integer BitsFor(Integer Count) {
  // 3 gives 2, 16 gives 4 and 200 gives 8; counts above 256 also give 8.
  Integer b = 1;
  while (b < 8 && (1 << b) < Count) ++b;
  return b;
}

/// A bounded cursor over the loaded bytes.
struct Cursor {
  const Byte* P;
  std::size_t N, Pos = 0;
  bool End() const { return Pos >= N; }
  // Returns -1 once the data is used up, so callers can tell the end from any byte value.
  int Next() { return Pos < N ? P[Pos++] : -1; }
  std::size_t Left() const { return N - Pos; }
  // When fewer than Count bytes remain, nothing is copied, Pos stays put and the result is false.
  bool Take(Byte* Dst, std::size_t Count) {
    if (Left() < Count) return false;
    std::memcpy(Dst, P + Pos, Count);
    Pos += Count;
    return true;
  }
  /// Skips bytes of value 0; the next byte, or 0 at the end.
  int SkipZeros() {
    while (Pos < N && P[Pos] == 0) ++Pos;
    // Returning 0 at the end lets callers treat exhausted input like a zero byte.
    return Pos < N ? P[Pos++] : 0;
  }
  /// Data sub-blocks up to a zero length or the end of the data.
  std::vector<std::string> SubBlocks() {
    std::vector<std::string> blocks;
    for (;;) {
      const int n = Next();
      if (n <= 0) break;
      // A block cut short by the end of the data is kept as far as it goes and ends the list.
      const std::size_t k = std::min<std::size_t>(std::size_t(n), Left());
      blocks.emplace_back(reinterpret_cast<const char*>(P + Pos), k);
      Pos += k;
      if (k < std::size_t(n)) break;
    }
    return blocks;
  }
};

// The table has 2^Bits entries of 3 bytes each; short data throws.
void ReadColorTable(Cursor& C, Integer Bits, TGIFColorTable& Map) {
  Map.Count = 1 << Bits;
  if (!C.Take(Map.Colors.data(), std::size_t(3 * Map.Count))) Fail(kReadError);
}

void Put16(std::vector<Byte>& B, Integer V) {
  Byte b[2];
  LKPutLE16(b, Word(V));
  B.insert(B.end(), b, b + 2);
}

/// Writes Count entries padded to 2^Bits.
void PutColorTable(std::vector<Byte>& B, const TGIFColorTable& Map, Integer Bits) {
  // Entries past Count are written as black, so the table has the 2^Bits entries its packed field
  // declares.
  const Integer n = 1 << Bits;
  for (Integer i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) B.push_back(i < Map.Count ? Map.Colors[3 * i + k] : 0);
}

void PutSubBlocks(std::vector<Byte>& B, const std::vector<std::string>& Strings) {
  for (const std::string& s : Strings) {
    // Empty strings are skipped because a zero length would end the sub-blocks. Of a longer
    // string, only the first 255 bytes are written.
    if (s.empty()) continue;
    const std::size_t n = std::min<std::size_t>(s.size(), 255);
    B.push_back(Byte(n));
    B.insert(B.end(), s.begin(), s.begin() + long(n));
  }
  // A zero length byte ends the sub-blocks.
  B.push_back(0);
}

}  // namespace

Word CF_GIF() {
  // The format is registered on the first call only; later calls return the stored value.
  static const Word format = RegisterClipboardFormat("GIF Image");
  return format;
}

// Colours are compared as RGB values, with system colours resolved first. The first matching index
// is returned, or -1 if there is none.
Integer TGIFColorTable::Find(TColor Color) const {
  const TColor c = ColorToRGB(Color);
  for (Integer i = 0; i < Count; ++i)
    if (Entry(i) == c) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// LZW
// ---------------------------------------------------------------------------

namespace {

/// The rows of a Height-row frame in the order its pixels arrive: top to
/// bottom, or the four interlace passes (a pass without rows is skipped).
std::vector<Integer> RowOrder(Integer Height, bool Interlaced) {
  // With Height 10 and interlacing, the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  std::vector<Integer> rows;
  rows.reserve(std::size_t(std::max<Integer>(Height, 0)));
  if (!Interlaced) {
    for (Integer y = 0; y < Height; ++y) rows.push_back(y);
    return rows;
  }
  static const Integer start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (Integer y = start[pass]; y < Height; y += step[pass]) rows.push_back(y);
  return rows;
}

// A total of 0 counts as done; 30 of 200 gives 15.
Byte Percent(std::size_t Done, std::size_t Total) {
  return Total ? Byte(std::min<std::size_t>(100, Done * 100 / Total)) : Byte(100);
}

}  // namespace

namespace gifcoder {

// Decodes the LZW data (a code size byte, then sub-blocks) into one index per pixel, filling rows
// in RowOrder. Returns false when the data is damaged or ends early. Indices always holds Width x
// Height entries, with 0 wherever nothing was decoded.
bool Decode(const std::vector<Byte>& Zip, Integer Width, Integer Height, Integer Bits, bool Interlaced,
            std::vector<Byte>& Indices, const TCodeProgress& OnCode) {
  // Sizing Indices first gives callers a full frame even when decoding fails.
  Indices.assign(std::size_t(std::max<Integer>(Width, 0)) * std::size_t(std::max<Integer>(Height, 0)), 0);
  if (Zip.empty() || Width <= 0 || Height <= 0) return false;
  bool ok = true;
  int minSize = Zip[0];
  // A code size out of range: the frame is damaged and decoding stops at
  // the first code that is not a clear code.
  const bool damagedSize = minSize < 2 || minSize > 9;
  if (damagedSize) {
    ok = false;
    minSize = std::clamp(minSize, 2, 9);
  }
  // Sub-blocks read as they come.
  std::size_t pos = 1, blockEnd = 1;
  bool dataEnded = false;
  auto nextByte = [&]() -> int {
    while (pos >= blockEnd) {
      if (dataEnded || pos >= Zip.size()) {
        dataEnded = true;
        return -1;
      }
      const Byte n = Zip[pos++];
      if (n == 0) {
        dataEnded = true;
        return -1;
      }
      // A length reaching past the data is shortened to what is there.
      blockEnd = std::min(Zip.size(), pos + n);
    }
    return Zip[pos++];
  };
  // acc gathers input bits least significant bit first, and have counts how many it holds.
  std::uint32_t acc = 0;
  int have = 0;
  auto readCode = [&](int size) -> int {
    while (have < size) {
      const int b = nextByte();
      if (b < 0) return -1;
      acc |= std::uint32_t(b) << have;
      have += 8;
    }
    // With 12 bits held and size 9, the low 9 bits are the code and 3 bits stay for the next one.
    const int code = int(acc & ((1u << size) - 1));
    acc >>= size;
    have -= size;
    return code;
  };

  // minSize 8 gives clear code 256, end code 257, first table code 258 and codes 9 bits wide.
  const int clear = 1 << minSize, endCode = clear + 1;
  // The mask keeps each index within the frame's bit depth; Bits 4 gives 15.
  const Byte mask = Byte((1 << std::clamp<Integer>(Bits, 1, 8)) - 1);
  int size = minSize + 1, next = clear + 2;
  // The table holds 4096 entries. The stack fits the longest chain plus the extra first value of
  // the not-yet-defined case.
  std::vector<std::uint16_t> prefix(4096);
  std::vector<Byte> suffix(4096), stack(4097);
  const std::vector<Integer> rows = RowOrder(Height, Interlaced);
  std::size_t row = 0;
  Integer x = 0;
  // Pixels fill the current row and wrap to the next row in order; pixels past the last row are
  // dropped.
  auto put = [&](Byte v) {
    if (row >= rows.size()) return;
    Indices[std::size_t(rows[row]) * std::size_t(Width) + std::size_t(x)] = v & mask;
    if (++x == Width) x = 0, ++row;
  };
  int old = -1, first = 0;
  while (row < rows.size()) {
    int code = readCode(size);
    if (code < 0) return false;  // the data broke off
    // Progress follows how far pos has read into Zip.
    if (OnCode) OnCode(Percent(pos, Zip.size()));
    if (code == clear) {
      size = minSize + 1;
      next = clear + 2;
      old = -1;
      continue;
    }
    if (code == endCode || damagedSize) break;
    if (old < 0) {
      // The first code after a clear is a pixel; a table code here refers
      // to nothing.
      if (code >= clear) return false;
      put(Byte(code));
      old = first = code;
      continue;
    }
    const int in = code;
    int sp = 0;
    if (code > next) return false;  // beyond the table
    if (code == next) {
      // Not in the table yet: the previous string and its first value.
      stack[sp++] = Byte(first);
      code = old;
    }
    // Codes above endCode are table strings; walking the prefixes pushes suffixes in reverse until
    // a root pixel is left.
    while (code > endCode) {
      if (sp >= 4096) return false;  // a chain no table can hold
      stack[sp++] = suffix[std::size_t(code)];
      code = prefix[std::size_t(code)];
    }
    // first is the string's first pixel, used for the next table entry and for the not-yet-defined
    // case.
    first = code;
    stack[sp++] = Byte(code);
    while (sp > 0) put(stack[std::size_t(--sp)]);
    // Past 12 bits the table stays as it is until the next clear code.
    if (next < 4096) {
      // The new entry is the previous string plus the first pixel of this one.
      prefix[std::size_t(next)] = std::uint16_t(old);
      suffix[std::size_t(next)] = Byte(first);
      ++next;
      // With minSize 8, codes grow to 10 bits when next reaches 512.
      if (next == (1 << size) && size < 12) ++size;
    }
    // The code as read becomes old, not the code left after the walk.
    old = in;
  }
  // ok is false only after a damaged code size; every other failure has already returned false.
  return ok;
}

// Codes Width x Height indices, each below 2^Bits, into a code size byte, 255-byte sub-blocks and
// a zero terminator, reading rows in RowOrder. The code size is at least 2, so 1-bit frames use
// clear code 4.
std::vector<Byte> Encode(const std::vector<Byte>& Indices, Integer Width, Integer Height, Integer Bits,
                         bool Interlaced, const TRowProgress& OnRow) {
  const int minSize = std::max<int>(2, Bits);
  const int clear = 1 << minSize, endCode = clear + 1;
  std::vector<Byte> zip{Byte(minSize)};
  std::vector<Byte> block;
  std::uint32_t acc = 0;
  int have = 0, width = minSize + 1;
  // A sub-block is written as its length byte followed by its bytes.
  auto flush = [&] {
    if (block.empty()) return;
    zip.push_back(Byte(block.size()));
    zip.insert(zip.end(), block.begin(), block.end());
    block.clear();
  };
  // Codes least significant bit first, in 255-byte sub-blocks.
  auto emit = [&](int code) {
    // width is the current code width, kept in step with the width the decoder will use.
    acc |= std::uint32_t(code) << have;
    have += width;
    while (have >= 8) {
      block.push_back(Byte(acc));
      acc >>= 8;
      have -= 8;
      if (block.size() == 255) flush();
    }
  };
  // Strings by hash: a one-pixel string p hashes to (p + 3) x 301, and
  // appending p as the j-th pixel gives ((p + j + 4) x previous) mod 17777;
  // a taken slot passes the search on to the next one.
  constexpr long kSlots = 17777;
  // An entry links the code of the string it extends (Prefix) and the appended pixel (Suffix) to
  // the code it was given.
  struct Entry {
    int Prefix, Code;
    Byte Suffix;
  };
  // Each slot holds an index into entries, or -1 when empty.
  std::vector<int> slots(kSlots, -1);
  std::vector<Entry> entries;
  entries.reserve(4096);
  int next = clear + 2;
  // Resets the table and the code width after a clear code, as the decoder does.
  auto empty = [&] {
    std::fill(slots.begin(), slots.end(), -1);
    entries.clear();
    next = clear + 2;
    width = minSize + 1;
  };
  // The data always starts with a clear code.
  emit(clear);
  const std::vector<Integer> rows = RowOrder(Height, Interlaced);
  bool started = false;
  int cur = 0;
  long len = 0, hash = 0;
  // Starts a new one-pixel string, whose code is the pixel itself.
  auto begin = [&](int P) {
    started = true;
    cur = P, len = 1, hash = long(P + 3) * 301 % kSlots;
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Byte* line = Indices.data() + std::size_t(rows[r]) * std::size_t(Width);
    for (Integer x = 0; x < Width; ++x) {
      const int p = line[x];
      if (!started) {
        begin(p);
        continue;
      }
      // Here j is len + 1, the pixel's place in the string it would extend.
      const long h = (p + len + 1 + 4) * hash % kSlots;
      long slot = h;
      bool found = false;
      // Slots are probed from h; prefix and suffix are compared, so strings whose hashes collide
      // are still told apart.
      while (slots[std::size_t(slot)] >= 0) {
        const Entry& e = entries[std::size_t(slots[std::size_t(slot)])];
        if (e.Prefix == cur && e.Suffix == p) {
          // The string grows by p, and the search goes on from its entry.
          cur = e.Code, ++len, hash = h;
          found = true;
          break;
        }
        slot = slot == kSlots - 1 ? 0 : slot + 1;
      }
      if (found) continue;
      // The string plus p is not in the table: the string's code goes out, and the new string
      // takes the empty slot the probe stopped at.
      emit(cur);
      const int given = next++;
      slots[std::size_t(slot)] = int(entries.size());
      entries.push_back(Entry{cur, given, Byte(p)});
      // With minSize 8, giving code 512 while codes are 9 bits wide makes all later codes 10 bits.
      if (given == (1 << width)) {
        ++width;
      } else if (given > 4093) {
        // The table is full: the pixel goes out on its own, then a clear
        // code, and the next pixel starts a new string.
        emit(p);
        emit(clear);
        empty();
        started = false;
        continue;
      }
      begin(p);
    }
    if (OnRow) OnRow(Percent(r + 1, rows.size()));
  }
  if (started) {
    emit(cur);
    // The decoder adds an entry for this code too and widens its codes
    // when that fills the width.
    if (next == (1 << width) && width < 12) ++width;
  }
  emit(endCode);
  // Bits left over are padded into one last byte.
  if (have > 0) block.push_back(Byte(acc));
  flush();
  // A zero length byte ends the coded data.
  zip.push_back(0);
  return zip;
}

}  // namespace gifcoder

// ---------------------------------------------------------------------------
// TGIFFrame
// ---------------------------------------------------------------------------

TGIFFrame::TGIFFrame(TGIFImage* AOwner) : FOwner(AOwner), FItem(std::make_shared<TGIFItem>()) {}
TGIFFrame::~TGIFFrame() = default;

// These setters drop the composed screen, because it depends on each frame's origin, transparency
// and disposal.
void TGIFFrame::SetOrigin(TPoint Value) {
  FTopLeft = Value;
  if (FOwner) FOwner->InvalidateComposite();
}

void TGIFFrame::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  if (FOwner) FOwner->InvalidateComposite();
}

void TGIFFrame::SetDisposalMethod(Integer Value) {
  // Only the three bits the format has room for are kept.
  FDisposal = Value & 7;
  if (FOwner) FOwner->InvalidateComposite();
}

Integer TGIFFrame::TransparentIndex() const {
  if (FTransparentColor == clNone || !FBitmap) return -1;
  const TPixelFormat f = FBitmap->GetPixelFormat();
  if (f != pf1bit && f != pf4bit && f != pf8bit) return -1;
  // The graphic control block names the index; it holds only while the
  // bitmap's table still gives it the transparent colour (a colour set
  // later, or a table with that colour twice, is matched by colour).
  const std::vector<TRGBQuad> table = FBitmap->GetColorTable();
  for (const TExtension& e : FExtensions) {
    // Only a graphic control block with at least 5 fixed bytes and bit 0 of its packed byte set
    // names an index.
    if (e.ExtType != etGraphic || e.Fixed.size() < 5 || !(e.Fixed[1] & 1)) continue;
    const Integer index = e.Fixed[4];
    if (index < Integer(table.size()) && RGBQuadToColor(table[std::size_t(index)]) == FTransparentColor)
      return index;
  }
  return -1;
}

// The bitmap is decoded on first use; it stays null when there is no data. Decode may throw.
TBitmap* TGIFFrame::GetBitmap() {
  if (!FBitmap) Decode();
  return FBitmap.get();
}

void TGIFFrame::Decode() {
  // Decoding happens once per frame; a frame without data gets no bitmap.
  if (FBitmap || !HasData()) return;
  const Integer bits = FItem->BitsPerPixel;
  TPixelFormat format;
  Integer depth;
  // 2 to 4 bits use a 4-bit bitmap and 5 to 8 bits an 8-bit one.
  if (bits == 1) format = pf1bit, depth = 1;
  else if (bits >= 2 && bits <= 4) format = pf4bit, depth = 4;
  else if (bits >= 5 && bits <= 8) format = pf8bit, depth = 8;
  else Fail("Wrong number of colors; must be a power of 2");
  const Integer w = FItem->Width, h = FItem->Height;
  // A frame larger than its data could ever fill is refused before its
  // pixels are allocated.
  const std::int64_t area = std::int64_t(w) * h;
  if (area > kMaxFramePixels || area > MostPixels(FItem->ZipData.size(), FItem->ZipData[0]))
    Fail("GIF image is too large");
  std::unique_ptr<TBitmap> bmp;
  // The owner hears psStarting, psRunning per code and psEnding. psEnding also comes, with the
  // message, when decoding throws, and the exception then passes on.
  if (FOwner) FOwner->Tell(*this, psStarting, 0);
  try {
    std::vector<Byte> indices;
    gifcoder::TCodeProgress onCode;
    if (FOwner && FOwner->OnProgress) onCode = [this](Byte Percent) { FOwner->Tell(*this, psRunning, Percent); };
    // A failed decode marks the frame corrupted but still makes a bitmap from whatever was
    // decoded.
    if (!gifcoder::Decode(FItem->ZipData, w, h, bits, FInterlaced, indices, onCode)) FCorrupted = true;
    bmp = Unpack(indices, w, h, format, depth);
  } catch (const std::exception& e) {
    if (FOwner) FOwner->Tell(*this, psEnding, 100, e.what());
    throw;
  }
  if (FOwner) FOwner->Tell(*this, psEnding, 100);
  // The bitmap is stored only on success, so after a throw FBitmap stays null and the next
  // GetBitmap tries again.
  FBitmap = std::move(bmp);
}

// Builds a bitmap from indices. The map's red, green and blue bytes go into TRGBQuad's blue-first
// field order. Entries the map lacks are grey 128.
std::unique_ptr<TBitmap> TGIFFrame::Unpack(const std::vector<Byte>& Indices, Integer W, Integer H,
                                           TPixelFormat Format, Integer Depth) const {
  auto bmp = std::make_unique<TBitmap>(W, H, Format);
  std::vector<TRGBQuad> table(std::size_t(1) << Depth, TRGBQuad{128, 128, 128, 0});
  for (Integer i = 0; i < FItem->ColorMap.Count && i < Integer(table.size()); ++i)
    table[std::size_t(i)] = TRGBQuad{FItem->ColorMap.Colors[3 * i + 2], FItem->ColorMap.Colors[3 * i + 1],
                                     FItem->ColorMap.Colors[3 * i], 0};
  bmp->SetColorTable(table);
  // A frame without width or height has no rows to fill.
  for (Integer y = 0; W > 0 && y < H; ++y) {
    Byte* row = bmp->ScanLine(y);
    // Rows are zeroed first because 1-bit and 4-bit pixels are OR-ed into their bytes.
    std::memset(row, 0, std::size_t(bmp->RowBytes()));
    const Byte* src = Indices.data() + std::size_t(y) * std::size_t(W);
    for (Integer x = 0; x < W; ++x) {
      // With 4 bits, pixels 3 and 10 at x 0 and 1 make the byte 0x3A: an even x takes the high
      // nibble.
      if (Depth == 8) row[x] = src[x];
      else if (Depth == 4) row[x / 2] |= Byte((src[x] & 15) << (x % 2 ? 0 : 4));
      else row[x / 8] |= Byte((src[x] & 1) << (7 - x % 8));
    }
  }
  return bmp;
}

// Codes the frame's bitmap into new LZW data. A bitmap that is not 1, 4 or 8 bits is first reduced
// to 8 bits, in grayscale when the frame asks for it. GlobalTaken carries over the frames of one
// save: the first coded frame, while the image has no global map, gives its map to the image.
void TGIFFrame::Encode(bool& GlobalTaken) {
  if (!FBitmap || FBitmap->GetEmpty()) Fail("No GIF Data to write");
  TBitmap reduced;
  TBitmap* src = FBitmap.get();
  const TPixelFormat f = src->GetPixelFormat();
  if (f != pf1bit && f != pf4bit && f != pf8bit) {
    const TReductionMethod method = FGrayScale ? rdGrayscale : gDefaultReductionMethod;
    auto stream = ReduceBitmapToStream(src, pf8bit, method);
    if (method == rdGrayscale) FGrayScale = true;
    reduced.LoadFromStream(stream.get());
    src = &reduced;
  }
  auto item = std::make_shared<TGIFItem>();
  const std::vector<TRGBQuad> table = src->GetColorTable();
  // A table of any size other than 2, 16 or 256 throws.
  if (table.size() != 2 && table.size() != 16 && table.size() != 256) Fail("GIF image encoding error");
  item->ColorMap.Count = Integer(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    item->ColorMap.Colors[3 * i] = table[i].rgbRed;
    item->ColorMap.Colors[3 * i + 1] = table[i].rgbGreen;
    item->ColorMap.Colors[3 * i + 2] = table[i].rgbBlue;
  }
  // 16 entries give 4 bits.
  item->BitsPerPixel = BitsFor(item->ColorMap.Count);
  item->Width = src->GetWidth();
  item->Height = src->GetHeight();
  const Integer depth = PixelFormatBits(src->GetPixelFormat());
  std::vector<Byte> indices(std::size_t(item->Width) * std::size_t(item->Height));
  for (Integer y = 0; y < item->Height; ++y) {
    const Byte* row = src->ScanLine(y);
    Byte* dst = indices.data() + std::size_t(y) * std::size_t(item->Width);
    for (Integer x = 0; x < item->Width; ++x) {
      // This is the reverse of Unpack's packing.
      if (depth == 8) dst[x] = row[x];
      else if (depth == 4) dst[x] = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
      else dst[x] = (row[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  FOwner->Tell(*this, psStarting, 0);
  try {
    gifcoder::TRowProgress onRow;
    if (FOwner->OnProgress) onRow = [this](Byte Percent) { FOwner->Tell(*this, psRunning, Percent); };
    item->ZipData = gifcoder::Encode(indices, item->Width, item->Height, item->BitsPerPixel, FInterlaced, onRow);
  } catch (const std::exception& e) {
    // Work given up half-way leaves the frame with nothing coded.
    FItem = std::make_shared<TGIFItem>();
    FOwner->Tell(*this, psEnding, 100, e.what());
    throw;
  }
  FOwner->Tell(*this, psEnding, 100);
  TGIFData& data = *FOwner->FData;
  // Frames after the one that supplied the global map keep their own maps.
  if (!GlobalTaken && data.ColorMap.Count == 0) {
    data.ColorMap = item->ColorMap;
    data.BitsPerPixel = item->BitsPerPixel;
    FOwnColors = false;
    GlobalTaken = true;
  } else {
    FOwnColors = true;
  }
  FItem = std::move(item);
  // The screen grows to hold the frame at its origin.
  FOwner->FScreenWidth = std::max(FOwner->FScreenWidth, FItem->Width + FTopLeft.X);
  FOwner->FScreenHeight = std::max(FOwner->FScreenHeight, FItem->Height + FTopLeft.Y);
}

// Drops every graphic control block and every comment holding only empty strings. A new graphic
// block is built from the frame's settings and placed first.
void TGIFFrame::RebuildExtensions() {
  std::erase_if(FExtensions, [](const TExtension& e) {
    if (e.ExtType == etGraphic) return true;
    if (e.ExtType != etComment) return false;
    return std::all_of(e.Data.begin(), e.Data.end(), [](const std::string& s) { return s.empty(); });
  });
  // A block is built only when there is a delay, transparency or disposal.
  if (FAnimateInterval > 0 || FTransparentColor != clNone || FDisposal != 0) {
    const TGIFColorTable& map = FOwnColors ? FItem->ColorMap : FOwner->FData->ColorMap;
    const Integer index = FTransparentColor != clNone ? map.Find(FTransparentColor) : -1;
    // The interval is in milliseconds and the block stores hundredths: 250 gives 25, written low
    // byte first.
    const Integer delay = FAnimateInterval / 10;
    TExtension g;
    g.ExtType = etGraphic;
    // The fixed bytes are block size 4; packed (disposal in bits 2 to 4, transparency in bit 0);
    // delay; index; terminator. A transparent colour missing from the map leaves the flag off and
    // the index 0.
    g.Fixed = {4, Byte((FDisposal & 7) << 2 | (index >= 0 ? 1 : 0)), Byte(delay), Byte(delay >> 8),
               Byte(index >= 0 ? index : 0), 0};
    FExtensions.insert(FExtensions.begin(), std::move(g));
  }
}

// Lines of all comment blocks, in block order.
std::vector<String> TGIFFrame::GetComment() const {
  std::vector<String> lines;
  for (const TExtension& e : FExtensions)
    if (e.ExtType == etComment) lines.insert(lines.end(), e.Data.begin(), e.Data.end());
  return lines;
}

// All comment blocks are replaced by one; an empty list leaves none.
void TGIFFrame::SetComment(const std::vector<String>& Lines) {
  std::erase_if(FExtensions, [](const TExtension& e) { return e.ExtType == etComment; });
  if (Lines.empty()) return;
  TExtension c;
  c.ExtType = etComment;
  c.Data = Lines;
  FExtensions.push_back(std::move(c));
}

// Null empties the frame. Another frame shares its coded item and copies its bitmap. An image
// gives its current frame, or frame 0 when its index is -1. A bitmap becomes an uncoded frame. Any
// other graphic is drawn onto a fuchsia 24-bit bitmap.
void TGIFFrame::Assign(TPersistent* Source) {
  if (!Source) {
    FItem = std::make_shared<TGIFItem>();
    FBitmap.reset();
  } else if (auto* f = dynamic_cast<TGIFFrame*>(Source)) {
    if (f == this) return;
    // Both frames point at one coded item; Encode replaces FItem rather than changing it in place.
    FItem = f->FItem;
    FTopLeft = f->FTopLeft;
    FInterlaced = f->FInterlaced;
    FBitmap = f->FBitmap ? std::make_unique<TBitmap>() : nullptr;
    if (FBitmap) FBitmap->Assign(f->FBitmap.get());
    FTransparentColor = f->FTransparentColor;
    FAnimateInterval = f->FAnimateInterval;
    FDisposal = f->FDisposal;
    FGrayScale = f->FGrayScale;
    FCorrupted = f->FCorrupted;
    FExtensions = f->FExtensions;
    // A frame from another image cannot use this image's global map, so it writes its own.
    if (f->FOwner != FOwner) FOwnColors = true;
  } else if (auto* g = dynamic_cast<TGIFImage*>(Source)) {
    if (g->GetCount() == 0) {
      Assign(nullptr);
      return;
    }
    Assign(g->GetFrame(std::max<Integer>(g->GetFrameIndex(), 0)));
    return;
  } else if (auto* b = dynamic_cast<TBitmap*>(Source)) {
    FItem = std::make_shared<TGIFItem>();
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->Assign(b);
    if (b->GetTransparent()) FTransparentColor = ColorToRGB(b->GetTransparentColor());
  } else if (auto* gr = dynamic_cast<TGraphic*>(Source)) {
    FItem = std::make_shared<TGIFItem>();
    FBitmap = std::make_unique<TBitmap>(gr->GetWidth(), gr->GetHeight(), pf24bit);
    TCanvas* c = FBitmap->GetCanvas();
    // Fuchsia shows where the graphic draws nothing, and becomes the transparent colour when the
    // graphic is transparent.
    c->GetBrush()->SetColor(clFuchsia);
    c->FillRect(TRect{0, 0, gr->GetWidth(), gr->GetHeight()});
    c->StretchDraw(TRect{0, 0, gr->GetWidth(), gr->GetHeight()}, gr);
    if (gr->GetTransparent()) FTransparentColor = clFuchsia;
  } else {
    TPersistent::Assign(Source);
    return;
  }
  // The owner's screen may need to grow for the new frame.
  if (FOwner) FOwner->UpdateScreenSize();
}

void TGIFFrame::AssignTo(TPersistent* Dest) {
  if (dynamic_cast<TGIFFrame*>(Dest) || dynamic_cast<TGIFImage*>(Dest)) {
    Dest->Assign(this);
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
    TBitmap* mine = GetBitmap();
    if (!mine) {
      b->SetSize(0, 0);
      return;
    }
    b->Assign(mine);
    // Transparency goes along only when the frame has a transparent colour.
    if (FTransparentColor != clNone) {
      b->SetTransparentColor(FTransparentColor);
      b->SetTransparent(true);
    }
    return;
  }
  TPersistent::AssignTo(Dest);
}

// ---------------------------------------------------------------------------
// TGIFImage
// ---------------------------------------------------------------------------

TGIFImage::TGIFImage() {
  // Images start transparent and unmodified.
  Reset();
  SetTransparent(true);
  SetModified(false);
}

TGIFImage::~TGIFImage() = default;

void TGIFImage::Reset() {
  InvalidateComposite();
  // A fresh TGIFData, so images sharing the old one through Assign keep theirs unchanged.
  FData = std::make_shared<TGIFData>();
  FFrames.clear();
  FCorrupted = false;
  FFrameIndex = -1;
  FBackgroundColor = clNone;
  FRepeatCount = 1;
  FLooping = false;
  FVersion = 0;
  FScreenWidth = FScreenHeight = 0;
}

// Reports progress with the frame's rectangle on the screen, using the bitmap's size once decoded
// and the descriptor's size before.
void TGIFImage::Tell(const TGIFFrame& Frame, TProgressStage Stage, Byte Percent, const String& Msg) {
  if (!OnProgress) return;
  const Integer w = Frame.FBitmap ? Frame.FBitmap->GetWidth() : Frame.FItem->Width;
  const Integer h = Frame.FBitmap ? Frame.FBitmap->GetHeight() : Frame.FItem->Height;
  const TRect r{Frame.FTopLeft.X, Frame.FTopLeft.Y, Frame.FTopLeft.X + w, Frame.FTopLeft.Y + h};
  Progress(this, Stage, Percent, false, r, Msg);
}

// A temporary image loading for this one reports through this image's handler, with this image as
// sender.
void TGIFImage::ForwardProgress(TGIFImage& Fresh) {
  if (!OnProgress) return;
  Fresh.OnProgress = [this](TObject*, TProgressStage Stage, Byte Percent, bool RedrawNow, const TRect& R,
                            const String& Msg) { Progress(this, Stage, Percent, RedrawNow, R, Msg); };
}

void TGIFImage::Clear() {
  Reset();
  Changed();
}

// Parses a whole GIF held in memory. Extensions are gathered in pending and attached to the next
// image. A trailer, a zero byte or the end of the data ends the parse. With DecodeFirst, frame 0
// is decoded at once and removed again if that throws.
void TGIFImage::Load(const Byte* Data, std::size_t Size, bool DecodeFirst) {
  Reset();
  if (Size == 0) return;
  Cursor c{Data, Size};
  char sig[6];
  // The signature is compared without regard to case.
  if (!c.Take(reinterpret_cast<Byte*>(sig), 6) || strncasecmp(sig, "GIF", 3) != 0) Fail("Unknown GIF version");
  if (strncasecmp(sig + 3, "87a", 3) == 0) FVersion = 1;
  else if (strncasecmp(sig + 3, "89a", 3) == 0) FVersion = 2;
  else Fail("Unknown GIF version");
  Byte screen[7];
  if (!c.Take(screen, 7)) Fail(kReadError);
  FScreenWidth = LKGetLE16(screen);
  FScreenHeight = LKGetLE16(screen + 2);
  const Byte packed = screen[4];
  // Bits 0 to 2 give the table's bits less one, bits 4 to 6 the colour resolution less one, and
  // bit 7 marks a global table; 0xF7 gives 256 entries and resolution 8.
  FData->BitsPerPixel = (packed & 7) + 1;
  FData->ColorResBits = ((packed >> 4) & 7) + 1;
  FData->AspectRatio = screen[6];
  if (packed & 0x80) {
    ReadColorTable(c, FData->BitsPerPixel, FData->ColorMap);
    // A background index past the table leaves clNone.
    if (screen[5] < FData->ColorMap.Count) FBackgroundColor = FData->ColorMap.Entry(screen[5]);
  }

  std::vector<TExtension> pending;
  // Zero bytes between blocks are skipped.
  int b = c.SkipZeros();
  while (b != 0 && b != ';') {
    while (b == '!') {
      const int label = c.Next();
      TExtension e;
      e.ExtType = TGIFExtensionType(label);
      // The fixed part includes the block's size byte.
      auto fixed = [&](std::size_t n) {
        e.Fixed.resize(n);
        if (!c.Take(e.Fixed.data(), n)) Fail(kReadError);
      };
      switch (label) {
        // Six bytes: size, packed, two delay bytes, index and terminator.
        case etGraphic:
          fixed(6);
          pending.push_back(std::move(e));
          break;
        case etComment:
          e.Data = c.SubBlocks();
          pending.push_back(std::move(e));
          break;
        // A plain-text block is dropped together with the extensions gathered before it.
        case etPlainText:
          fixed(13);
          c.SubBlocks();
          pending.clear();
          break;
        case etApplication: {
          fixed(12);
          e.Data = c.SubBlocks();
          // The 11-byte identifier follows the size byte.
          const std::string id(e.Fixed.begin() + 1, e.Fixed.end());
          // The loop sub-block starts with 1 and holds the repeat count low byte first; the count
          // is capped at 30000.
          if ((id == "NETSCAPE2.0" || id == "ANIMEXTS1.0") && !e.Data.empty() && e.Data[0].size() >= 3 &&
              e.Data[0][0] == 1) {
            FLooping = true;
            FRepeatCount = std::min(30000, Byte(e.Data[0][1]) | Byte(e.Data[0][2]) << 8);
          }
          break;
        }
        default: {
          // A label of -1 means the data ended after the introducer.
          if (label < 0) Fail(kReadError);
          char text[48];
          std::snprintf(text, sizeof text, "Unrecognized extension block: %.2x", label);
          Fail(text);
        }
      }
      b = c.SkipZeros();
    }
    if (b != ',') {
      // Extensions that no image follows: comments for the picture.
      if (FData->Comment.empty()) {
        for (const TExtension& e : pending) {
          if (e.ExtType != etComment) continue;
          // Comment blocks are joined with a blank-line separator.
          if (!FData->Comment.empty()) FData->Comment.push_back("\r\n\r\n");
          FData->Comment.insert(FData->Comment.end(), e.Data.begin(), e.Data.end());
        }
      } else if (b != 0 && b != ';') {
        Fail(kReadError);
      }
      break;
    }
    auto frame = std::make_unique<TGIFFrame>(this);
    TGIFItem& item = *frame->FItem;
    Byte d[9];
    if (!c.Take(d, 9)) {
      // The file ends inside an image descriptor.
      FCorrupted = true;
      break;
    }
    // The descriptor holds left, top, width and height, little-endian, then the packed byte.
    frame->FTopLeft = TPoint{LKGetLE16(d), LKGetLE16(d + 2)};
    item.Width = LKGetLE16(d + 4);
    item.Height = LKGetLE16(d + 6);
    item.PackedFields = d[8];
    frame->FInterlaced = (d[8] & 0x40) != 0;
    // Bit 7 marks a local table and bits 0 to 2 give its bits less one.
    if (d[8] & 0x80) {
      item.BitsPerPixel = (d[8] & 7) + 1;
      ReadColorTable(c, item.BitsPerPixel, item.ColorMap);
      frame->FOwnColors = true;
    } else {
      // Without a local map the global one serves; a file with neither is
      // decoded with 8 bits rather than refused.
      item.ColorMap = FData->ColorMap;
      item.BitsPerPixel = FData->ColorMap.Count ? BitsOfCount(FData->ColorMap.Count) : 8;
      frame->FOwnColors = false;
    }
    // The coded data, kept as it stands in the file.
    const int minCode = c.Next();
    if (minCode < 0) {
      frame->FCorrupted = true;
    } else {
      item.ZipData.push_back(Byte(minCode));
      for (;;) {
        const int n = c.Next();
        if (n < 0) {
          frame->FCorrupted = true;
          break;
        }
        item.ZipData.push_back(Byte(n));
        if (n == 0) break;
        // The length bytes are kept too, so SaveToStream writes the data back unchanged. A block
        // cut off by the end of the data marks the frame corrupted.
        const std::size_t k = std::min<std::size_t>(std::size_t(n), c.Left());
        item.ZipData.insert(item.ZipData.end(), Data + c.Pos, Data + c.Pos + k);
        c.Pos += k;
        if (k < std::size_t(n)) {
          frame->FCorrupted = true;
          break;
        }
      }
    }
    // A zero width or height takes the screen's.
    if (item.Width == 0) item.Width = FScreenWidth;
    if (item.Height == 0) item.Height = FScreenHeight;
    for (const TExtension& e : pending) {
      if (e.ExtType != etGraphic) continue;
      const Byte flags = e.Fixed[1];
      const Integer index = e.Fixed[4];
      // When several graphic blocks come before one image, the last sets transparency and disposal
      // and the largest delay is kept.
      frame->FTransparentColor = (flags & 1) && index < item.ColorMap.Count ? item.ColorMap.Entry(index) : clNone;
      // Hundredths become milliseconds: 25 gives 250.
      frame->FAnimateInterval = std::max<Integer>(frame->FAnimateInterval, 10 * (e.Fixed[2] | e.Fixed[3] << 8));
      frame->FDisposal = (flags >> 2) & 7;
    }
    frame->FExtensions = std::move(pending);
    pending.clear();
    if (frame->FCorrupted) FCorrupted = true;
    FFrames.push_back(std::move(frame));
    if (c.End()) break;
    b = c.SkipZeros();
    // Any other byte after an image ends the parse without an error.
    if (b != '!' && b != ',' && b != ';') break;
  }

  if (!FFrames.empty()) {
    FFrameIndex = 0;
    if (DecodeFirst) {
      try {
        FFrames[0]->Decode();
      } catch (...) {
        // The failing frame is removed and the exception passes on without Changed.
        FFrames.erase(FFrames.begin());
        FFrameIndex = FFrames.empty() ? -1 : 0;
        throw;
      }
    }
  }
  Changed();
}

// Loads the rest of the stream into a temporary image and assigns it, so a throw leaves this image
// as it was.
void TGIFImage::LoadFromStream(TStream* Stream) {
  const Int64 left = Stream->GetSize() - Stream->GetPosition();
  std::vector<Byte> bytes(std::size_t(std::max<Int64>(left, 0)));
  if (!bytes.empty()) Stream->ReadBuffer(bytes.data(), Int64(bytes.size()));
  TGIFImage fresh;
  ForwardProgress(fresh);
  fresh.Load(bytes.data(), bytes.size(), true);
  Assign(&fresh);
}

// The data carries a 4-byte little-endian length prefix, the one WriteData writes.
void TGIFImage::ReadData(TStream* Stream) {
  Byte le[4];
  Stream->ReadBuffer(le, 4);
  const std::uint32_t n = LKGetLE32(le);
  const Int64 left = Stream->GetSize() - Stream->GetPosition();
  // A length beyond the stream throws before anything is allocated.
  if (Int64(n) > left) Fail(kReadError);
  std::vector<Byte> bytes(n);
  if (n) Stream->ReadBuffer(bytes.data(), n);
  TGIFImage fresh;
  ForwardProgress(fresh);
  fresh.Load(bytes.data(), bytes.size(), true);
  Assign(&fresh);
}

// The screen size only grows here; it never shrinks.
void TGIFImage::UpdateScreenSize() {
  InvalidateComposite();
  for (const auto& f : FFrames) {
    const Integer w = f->FBitmap ? f->FBitmap->GetWidth() : f->FItem->Width;
    const Integer h = f->FBitmap ? f->FBitmap->GetHeight() : f->FItem->Height;
    FScreenWidth = std::max(FScreenWidth, w + f->FTopLeft.X);
    FScreenHeight = std::max(FScreenHeight, h + f->FTopLeft.Y);
  }
}

// Codes frames that lack data and rebuilds their extensions. GIF89a is written when any frame has
// extensions or the image has a comment. The output is header, global table, an optional loop
// block, then each frame's extensions, descriptor, local map and data, the image comment, and the
// trailer.
void TGIFImage::SaveToStream(TStream* Stream) {
  if (FFrames.empty()) Fail("No GIF Data to write");
  bool globalTaken = false;
  for (auto& f : FFrames)
    if (!f->HasData()) f->Encode(globalTaken);
  for (auto& f : FFrames) {
    f->RebuildExtensions();
    if (!f->FExtensions.empty()) FVersion = 2;
  }
  if (!FData->Comment.empty()) FVersion = 2;
  if (FVersion == 0) FVersion = 1;

  std::vector<Byte> out;
  const char* sig = FVersion == 2 ? "GIF89a" : "GIF87a";
  out.insert(out.end(), sig, sig + 6);
  // The screen size is recomputed from the coded sizes and origins alone.
  Integer sw = 0, sh = 0;
  for (const auto& f : FFrames) {
    sw = std::max(sw, f->FItem->Width + f->FTopLeft.X);
    sh = std::max(sh, f->FItem->Height + f->FTopLeft.Y);
  }
  FScreenWidth = sw, FScreenHeight = sh;
  Put16(out, sw);
  Put16(out, sh);
  const TGIFColorTable& global = FData->ColorMap;
  const Integer gbits = global.Count ? BitsFor(global.Count) : 0;
  if (gbits) {
    // A background colour missing from the map is written as index 0.
    const Integer bg = FBackgroundColor != clNone ? std::max<Integer>(global.Find(FBackgroundColor), 0) : 0;
    // Table present, with resolution and size both at gbits - 1; 256 entries give 0xF7.
    out.push_back(Byte(0x80 | (gbits - 1) << 4 | (gbits - 1)));
    out.push_back(Byte(bg));
  } else {
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(FData->AspectRatio);
  if (gbits) PutColorTable(out, global, gbits);
  // The NETSCAPE2.0 block is written only for a looping image with more than one frame.
  if (FLooping && FFrames.size() > 1) {
    const Byte loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1,
                         Byte(FRepeatCount), Byte(FRepeatCount >> 8), 0};
    out.insert(out.end(), loop, loop + sizeof loop);
  }
  for (const auto& f : FFrames) {
    for (const TExtension& e : f->FExtensions) {
      out.push_back(0x21);
      out.push_back(e.ExtType);
      out.insert(out.end(), e.Fixed.begin(), e.Fixed.end());
      // A graphic block's fixed bytes already end with its terminator; other blocks are followed
      // by their sub-blocks.
      if (e.ExtType != etGraphic) PutSubBlocks(out, e.Data);
    }
    const TGIFItem& item = *f->FItem;
    out.push_back(',');
    Put16(out, f->FTopLeft.X);
    Put16(out, f->FTopLeft.Y);
    Put16(out, item.Width);
    Put16(out, item.Height);
    // A local map is written only for a frame that owns its colours and has any.
    const bool ownMap = f->FOwnColors && item.ColorMap.Count > 0;
    const Integer lbits = ownMap ? BitsFor(item.ColorMap.Count) : 0;
    // Bit 7 marks the local map, bit 6 interlacing, and bits 0 to 2 the map's bits less one.
    out.push_back(Byte((ownMap ? 0x80 | (lbits - 1) : 0) | (f->FInterlaced ? 0x40 : 0)));
    if (ownMap) PutColorTable(out, item.ColorMap, lbits);
    // The stored data already holds the code size byte, the sub-blocks and the terminator.
    out.insert(out.end(), item.ZipData.begin(), item.ZipData.end());
  }
  if (!FData->Comment.empty()) {
    out.push_back(0x21);
    out.push_back(etComment);
    PutSubBlocks(out, FData->Comment);
  }
  out.push_back(';');
  Stream->WriteBuffer(out.data(), Int64(out.size()));
}

// The saved image is prefixed with its 4-byte little-endian length, as ReadData expects.
void TGIFImage::WriteData(TStream* Stream) {
  TMemoryStream m;
  SaveToStream(&m);
  const std::uint32_t n = std::uint32_t(m.GetSize());
  Byte le[4];
  LKPutLE32(le, n);
  Stream->WriteBuffer(le, 4);
  Stream->WriteBuffer(m.GetMemory(), n);
}

// Frame 0's bitmap always goes on the clipboard.
void TGIFImage::SaveToClipboardFormat(TClipboard& Clip) {
  if (FFrames.empty()) return;
  Clip.Open();
  if (TBitmap* b = FFrames[0]->GetBitmap()) Clip.SetBitmap(*b);
  // GIF data is added only when every frame has coded data, so WriteData codes nothing here.
  if (std::all_of(FFrames.begin(), FFrames.end(), [](const auto& f) { return f->HasData(); })) {
    TMemoryStream m;
    WriteData(&m);
    const Byte* p = static_cast<const Byte*>(m.GetMemory());
    Clip.SetAsData(CF_GIF(), std::vector<Byte>(p, p + m.GetSize()));
  }
  Clip.Close();
}

// The GIF format is preferred and loaded without decoding; otherwise a clipboard bitmap becomes a
// one-frame image.
bool TGIFImage::LoadFromClipboardFormat(const TClipboard& Clip, Word) {
  if (Clip.HasFormat(CF_GIF())) {
    const std::vector<Byte> data = Clip.GetAsData(CF_GIF());
    if (data.size() < 4) Fail(kReadError);
    // The length prefix is capped at the bytes actually present.
    const std::size_t n = std::min<std::size_t>(data.size() - 4, LKGetLE32(data.data()));
    TGIFImage fresh;
    fresh.Load(data.data() + 4, n, false);
    if (!fresh.FFrames.empty()) {
      TBitmap b;
      // The clipboard's bitmap stands in for frame 0's decoded bitmap.
      if (Clip.GetBitmap(b)) {
        fresh.FFrames[0]->FBitmap = std::make_unique<TBitmap>();
        fresh.FFrames[0]->FBitmap->Assign(&b);
      }
    }
    Assign(&fresh);
    return true;
  }
  TBitmap b;
  if (!Clip.GetBitmap(b)) return false;
  Assign(&b);
  return true;
}

// Adds the graphic as a new last frame and makes it current.
Integer TGIFImage::AppendFrame(TGraphic* Graphic) {
  auto f = std::make_unique<TGIFFrame>(this);
  f->Assign(Graphic);
  FFrames.push_back(std::move(f));
  FFrameIndex = Integer(FFrames.size()) - 1;
  // One frame gives version 1 and several give version 2.
  if (FVersion == 0) FVersion = 1;
  if (FFrames.size() > 1) FVersion = 2;
  UpdateScreenSize();
  Changed();
  return FFrameIndex;
}

void TGIFImage::DeleteFrame(Integer Index) {
  if (Index < 0 || Index >= GetCount()) return;
  FFrames.erase(FFrames.begin() + Index);
  InvalidateComposite();
  // The current index moves to the last frame, and becomes -1 when no frames are left.
  if (FFrameIndex >= GetCount()) FFrameIndex = GetCount() - 1;
  Changed();
}

// Frames are decoded in order; the first one that throws stops the rest.
void TGIFImage::DecodeAllFrames() {
  for (auto& f : FFrames) f->Decode();
}

void TGIFImage::SetFrameIndex(Integer Value) {
  // The index is kept within the frames, and is -1 only when there are none.
  Value = std::clamp<Integer>(Value, FFrames.empty() ? -1 : 0, GetCount() - 1);
  if (Value == FFrameIndex) return;
  FFrameIndex = Value;
  Changed();
}

void TGIFImage::Assign(TPersistent* Source) {
  if (!Source) {
    Reset();
    Changed();
    return;
  }
  if (auto* g = dynamic_cast<TGIFImage*>(Source)) {
    if (g == this) return;
    // The copy shares the source's TGIFData, so Equals holds between them.
    FData = g->FData;
    FVersion = g->FVersion;
    FBackgroundColor = g->FBackgroundColor;
    FRepeatCount = g->FRepeatCount;
    FLooping = g->FLooping;
    FCorrupted = g->FCorrupted;
    FFrames.clear();
    for (const auto& src : g->FFrames) {
      auto f = std::make_unique<TGIFFrame>(this);
      f->Assign(src.get());
      // Frame Assign marks frames from another owner as owning their colours; the flag is restored
      // because the global map is shared too.
      f->FOwnColors = src->FOwnColors;
      FFrames.push_back(std::move(f));
    }
    FScreenWidth = g->FScreenWidth;
    FScreenHeight = g->FScreenHeight;
    FFrameIndex = g->FFrameIndex;
    InvalidateComposite();
    Changed();
    return;
  }
  if (auto* f = dynamic_cast<TGIFFrame*>(Source)) {
    Reset();
    // A frame brings its owner's global settings and map, but not its comment.
    if (f->FOwner) {
      FData->AspectRatio = f->FOwner->FData->AspectRatio;
      FData->BitsPerPixel = f->FOwner->FData->BitsPerPixel;
      FData->ColorResBits = f->FOwner->FData->ColorResBits;
      FData->ColorMap = f->FOwner->FData->ColorMap;
    }
    auto copy = std::make_unique<TGIFFrame>(this);
    copy->Assign(f);
    copy->FOwnColors = f->FOwnColors;
    FFrames.push_back(std::move(copy));
    FFrameIndex = 0;
    if (FVersion == 0) FVersion = 1;
    UpdateScreenSize();
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(Source)) {
    Reset();
    AppendFrame(b);
    return;
  }
  if (auto* a = dynamic_cast<TAnimatedCursorImage*>(Source)) {
    // Each frame shows for its rate in sixtieths of a second.
    Reset();
    FBackgroundColor = clWindow;
    for (Integer i = 0; i < a->GetFrameCount(); ++i) {
      const TIconFrame* f = a->GetFrame(i);
      const Integer at = AppendFrame(f->GetIcon());
      // 6 sixtieths give 100 ms; the product is capped at the largest Integer.
      FFrames[size_t(at)]->SetAnimateInterval(Integer(std::min<Int64>(Int64(f->GetJiffRate()) * 100 / 6, 0x7FFFFFFF)));
    }
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TGIFImage::AssignTo(TPersistent* Dest) {
  if (auto* g = dynamic_cast<TGIFImage*>(Dest)) {
    g->Assign(this);
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
    // The current frame, or frame 0 when the index is -1, is assigned.
    if (GetEmpty()) b->SetSize(0, 0);
    else FFrames[std::size_t(std::max<Integer>(FFrameIndex, 0))]->AssignTo(b);
    return;
  }
  TGraphic::AssignTo(Dest);
}

// Composes the screen up to the current frame and copies it into Rect. Pixels of the FKey colour
// are left out, so they keep what is behind them.
void TGIFImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (!ACanvas || FFrameIndex < 0 || FFrameIndex >= GetCount()) return;
  TBitmap* screen = nullptr;
  try {
    screen = ComposeTo(FFrameIndex);
  } catch (const EInvalidGraphic&) {
    return;  // a screen too large to compose is drawn as nothing
  }
  if (!screen) return;
  // The background is filled only when the image is drawn opaque and has a background colour; the
  // brush is restored afterwards.
  if (!TGraphic::GetTransparent() && FBackgroundColor != clNone) {
    TBrush* brush = ACanvas->GetBrush();
    const TColor color = brush->GetColor();
    const TBrushStyle style = brush->GetStyle();
    brush->SetStyle(bsSolid);
    brush->SetColor(FBackgroundColor);
    ACanvas->FillRect(Rect);
    brush->SetColor(color);
    brush->SetStyle(style);
  }
  ACanvas->CopyFromSurface(Rect, screen, TRect{0, 0, screen->GetWidth(), screen->GetHeight()}, FKey);
}

// Images are equal only when they share one TGIFData, that is, after one was assigned from the
// other and neither has been reset since.
bool TGIFImage::Equals(const TGraphic* Graphic) const {
  auto* g = dynamic_cast<const TGIFImage*>(Graphic);
  return g && g->FData == FData;
}

// Empty when the current frame, or frame 0, has neither a bitmap nor data.
bool TGIFImage::GetEmpty() const {
  if (FFrames.empty()) return true;
  const TGIFFrame* f = FFrames[std::size_t(std::max<Integer>(FFrameIndex, 0))].get();
  if (f->FBitmap) return false;
  return !f->HasData();
}

// Width and height are the composed screen, which holds every frame at its origin.
Integer TGIFImage::GetWidth() const {
  if (FFrameIndex < 0 || FFrameIndex >= GetCount()) return 0;
  return ComposedSize().X;
}

Integer TGIFImage::GetHeight() const {
  if (FFrameIndex < 0 || FFrameIndex >= GetCount()) return 0;
  return ComposedSize().Y;
}

void TGIFImage::SetWidth(Integer) { Fail("Cannot change the Size of a GIF image"); }
void TGIFImage::SetHeight(Integer) { Fail("Cannot change the Size of a GIF image"); }

// Transparent only when the flag is set and at least one frame has a transparent colour.
bool TGIFImage::GetTransparent() const {
  return TGraphic::GetTransparent() &&
         std::any_of(FFrames.begin(), FFrames.end(), [](const auto& f) { return f->FTransparentColor != clNone; });
}

// The clone's frames share coded items with this image but hold their own bitmaps.
std::unique_ptr<TGraphic> TGIFImage::Clone() const {
  auto g = std::make_unique<TGIFImage>();
  g->Assign(const_cast<TGIFImage*>(this));
  g->SetModified(false);
  return g;
}

// ---- composition

TPoint TGIFImage::ComposedSize() const {
  // The header's screen size, grown to hold each frame at its origin.
  TPoint size{FScreenWidth, FScreenHeight};
  for (const auto& f : FFrames) {
    const Integer w = f->FBitmap ? f->FBitmap->GetWidth() : f->FItem->Width;
    const Integer h = f->FBitmap ? f->FBitmap->GetHeight() : f->FItem->Height;
    size.X = std::max(size.X, w + f->FTopLeft.X);
    size.Y = std::max(size.Y, h + f->FTopLeft.Y);
  }
  return size;
}

// Drops the composed screen and the saved area, and makes the key colour be chosen again.
void TGIFImage::InvalidateComposite() {
  FComposite.reset();
  FSaved.reset();
  FComposedIndex = -1;
  FKeyChosen = false;
}

namespace {

/// Colour of pixel X of a row of B (any format but pf15bit/pf16bit/pfCustom,
/// which the caller reads through the canvas), as 0x00RRGGBB.
std::uint32_t RowColor(const TBitmap& B, const Byte* Row, Integer X, const std::vector<TRGBQuad>& Table,
                       Integer& Index) {
  // Index is set for palette formats and is -1 for direct colour. 24-bit and 32-bit rows store
  // blue, green, red. An index past the table reads as black.
  switch (B.GetPixelFormat()) {
    case pf1bit: Index = (Row[X / 8] >> (7 - X % 8)) & 1; break;
    case pf4bit: Index = (Row[X / 2] >> (X % 2 ? 0 : 4)) & 15; break;
    case pf8bit: Index = Row[X]; break;
    case pf24bit: Index = -1; return std::uint32_t(Row[3 * X + 2]) << 16 | Row[3 * X + 1] << 8 | Row[3 * X];
    default: Index = -1; return std::uint32_t(Row[4 * X + 2]) << 16 | Row[4 * X + 1] << 8 | Row[4 * X];
  }
  if (std::size_t(Index) >= Table.size()) return 0;
  const TRGBQuad& q = Table[std::size_t(Index)];
  return std::uint32_t(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue;
}

// Packs a colour as 0x00RRGGBB, the layout RowColor returns.
std::uint32_t ToRGB(TColor C) { return std::uint32_t(GetRValue(C)) << 16 | GetGValue(C) << 8 | GetBValue(C); }

// Formats whose rows can be read straight from ScanLine.
bool PlainRows(TPixelFormat F) { return F == pf1bit || F == pf4bit || F == pf8bit || F == pf24bit || F == pf32bit; }

/// Fills R of the 32-bit bitmap B with the colour 0x00RRGGBB.
void FillArea(TBitmap& B, const TRect& R, std::uint32_t Rgb) {
  for (Integer y = R.Top; y < R.Bottom; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(B.ScanLine(y));
    std::fill(row + R.Left, row + R.Right, Rgb);
  }
}

}  // namespace

// Returns the screen after frames 0 to Index. The cached screen is continued when it shows an
// earlier frame, and rebuilt when its size differs or it already shows a later frame. Before frame
// n + 1 is drawn, frame n is disposed of: 2 refills its rectangle with the key, 3 restores the
// area saved before it was drawn, and other values leave it.
TBitmap* TGIFImage::ComposeTo(Integer Index) {
  if (Index < 0 || Index >= GetCount()) return nullptr;
  const TPoint size = ComposedSize();
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  // A screen larger than the frame cap is refused.
  if (std::int64_t(size.X) * size.Y > kMaxFramePixels) Fail("GIF image is too large");
  for (Integer i = 0; i <= Index; ++i) {
    TGIFFrame* f = FFrames[std::size_t(i)].get();
    try {
      // A frame that fails to decode keeps no bitmap and is marked corrupted.
      f->GetBitmap();
    } catch (const EInvalidGraphic&) {
      f->FCorrupted = true;  // composed as nothing
    }
  }
  if (!FKeyChosen) {
    // Uncovered pixels hold a colour that no frame can draw, so the drawing
    // can leave them out by colour.
    std::vector<std::uint64_t> used(std::size_t(1) << 18);
    // Each colour is one bit: word rgb >> 6, bit rgb & 63.
    auto mark = [&](std::uint32_t Rgb) { used[Rgb >> 6] |= std::uint64_t(1) << (Rgb & 63); };
    // Frames not decoded yet draw from their maps (entries past a map read
    // as grey).
    mark(0x808080);
    for (const auto& f : FFrames)
      for (Integer i = 0; i < f->FItem->ColorMap.Count; ++i) mark(ToRGB(f->FItem->ColorMap.Entry(i)));
    for (const auto& f : FFrames) {
      if (!f->FBitmap) continue;
      TBitmap& b = *f->FBitmap;
      const std::vector<TRGBQuad> table = b.GetColorTable();
      for (const TRGBQuad& q : table) mark(std::uint32_t(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue);
      // Palette bitmaps are covered by their tables; direct-colour bitmaps are scanned pixel by
      // pixel.
      if (!table.empty()) continue;
      for (Integer y = 0; y < b.GetHeight(); ++y) {
        const Byte* row = PlainRows(b.GetPixelFormat()) ? b.ScanLine(y) : nullptr;
        for (Integer x = 0; x < b.GetWidth(); ++x) {
          Integer index;
          mark(row ? RowColor(b, row, x, table, index) : ToRGB(b.GetCanvas()->GetPixel(x, y)));
        }
      }
    }
    FKey = clNone;
    // Candidates start at 0xFF00FF and step by 0x010101 modulo 2^24. The step is odd, so the 2^24
    // candidates visit every colour once, and a key is found whenever any colour is unused.
    for (std::uint32_t k = 0; k < (1u << 24); ++k) {
      const std::uint32_t rgb = (0xFF00FF + k * 0x010101u) & 0xFFFFFF;
      if (!(used[rgb >> 6] >> (rgb & 63) & 1)) {
        FKey = RGB(Byte(rgb >> 16), Byte(rgb >> 8), Byte(rgb));
        break;
      }
    }
    FKeyChosen = true;
  }
  // Without a free colour, black fills uncovered pixels.
  const std::uint32_t key = FKey == clNone ? 0 : ToRGB(FKey);
  if (!FComposite || FComposite->GetWidth() != size.X || FComposite->GetHeight() != size.Y ||
      FComposedIndex > Index) {
    FComposite = std::make_unique<TBitmap>(size.X, size.Y, pf32bit);
    FillArea(*FComposite, TRect{0, 0, size.X, size.Y}, key);
    FSaved.reset();
    FComposedIndex = -1;
  }
  while (FComposedIndex < Index) {
    if (FComposedIndex >= 0) {
      // Dispose of the frame shown last.
      const Integer disposal = FFrames[std::size_t(FComposedIndex)]->FDisposal;
      const TRect& r = FComposedRect;
      // Disposal 2 gives the rectangle back to the key colour, which drawing leaves out.
      if (disposal == 2) {
        FillArea(*FComposite, r, key);
      } else if (disposal == 3 && FSaved) {
        for (Integer y = r.Top; y < r.Bottom; ++y)
          std::memcpy(FComposite->ScanLine(y) + 4 * std::size_t(r.Left), FSaved->ScanLine(y - r.Top),
                      4 * std::size_t(r.Right - r.Left));
      }
    }
    ++FComposedIndex;
    TGIFFrame* f = FFrames[std::size_t(FComposedIndex)].get();
    TBitmap* b = f->FBitmap.get();
    const Integer w = b ? b->GetWidth() : 0, h = b ? b->GetHeight() : 0;
    // The frame's rectangle is clipped to the screen, so only its visible part is drawn.
    const TRect r{std::clamp(f->FTopLeft.X, 0, size.X), std::clamp(f->FTopLeft.Y, 0, size.Y),
                  std::clamp(f->FTopLeft.X + w, 0, size.X), std::clamp(f->FTopLeft.Y + h, 0, size.Y)};
    FComposedRect = r;
    FSaved.reset();
    // The area is saved before the frame is drawn, so disposal 3 can restore it afterwards.
    if (f->FDisposal == 3 && r.Right > r.Left && r.Bottom > r.Top) {
      FSaved = std::make_unique<TBitmap>(r.Right - r.Left, r.Bottom - r.Top, pf32bit);
      for (Integer y = r.Top; y < r.Bottom; ++y)
        std::memcpy(FSaved->ScanLine(y - r.Top), FComposite->ScanLine(y) + 4 * std::size_t(r.Left),
                    4 * std::size_t(r.Right - r.Left));
    }
    // A frame without a bitmap draws nothing, but its rectangle and disposal still count.
    if (!b) continue;
    const std::vector<TRGBQuad> table = b->GetColorTable();
    const Integer tIndex = f->TransparentIndex();
    const bool keyed = f->FTransparentColor != clNone;
    const std::uint32_t tRgb = keyed ? ToRGB(f->FTransparentColor) : 0;
    const bool plain = PlainRows(b->GetPixelFormat());
    for (Integer y = r.Top; y < r.Bottom; ++y) {
      const Integer sy = y - f->FTopLeft.Y;
      const Byte* src = plain ? b->ScanLine(sy) : nullptr;
      auto* dst = reinterpret_cast<std::uint32_t*>(FComposite->ScanLine(y));
      for (Integer x = r.Left; x < r.Right; ++x) {
        const Integer sx = x - f->FTopLeft.X;
        Integer index = -1;
        const std::uint32_t rgb = src ? RowColor(*b, src, sx, table, index) : ToRGB(b->GetCanvas()->GetPixel(sx, sy));
        // Transparency goes by index when the index is known, and by colour otherwise.
        if (keyed && (tIndex >= 0 ? index == tIndex : rgb == tRgb)) continue;
        dst[x] = rgb;
      }
    }
  }
  return FComposite.get();
}

// ---- animation

void TGIFImage::SetAnimate(bool Value) {
  // Starting resets the count of finished plays and makes frame 0 current if no frame is.
  FAnimate = Value;
  if (!Value) {
    if (FTimer) FTimer->SetEnabled(false);
    return;
  }
  if (!FTimer) {
    FTimer = std::make_unique<TTimer>();
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer([this](TObject* Sender) { Step(Sender); });
  }
  FPlaysDone = 0;
  if (FFrameIndex < 0 && !FFrames.empty()) SetFrameIndex(0);
  ArmTimer();
}

// The timer waits for the current frame's delay, or 100 ms when it has none.
void TGIFImage::ArmTimer() {
  if (!FTimer) return;
  if (!FAnimate || FFrames.size() < 2) {
    FTimer->SetEnabled(false);
    return;
  }
  const Integer delay = FFrames[std::size_t(std::max<Integer>(FFrameIndex, 0))]->FAnimateInterval;
  FTimer->SetInterval(Cardinal(delay > 0 ? delay : 100));
  FTimer->SetEnabled(true);
}

// Moves to the next frame, wrapping at the end. FRepeatCount 0 loops without end, a count of 2
// stops at the end of the third play, and an image that does not loop stops after one play.
void TGIFImage::Step(TObject*) {
  if (!FAnimate || FFrames.size() < 2) return;
  Integer next = FFrameIndex + 1;
  if (next >= GetCount()) {
    ++FPlaysDone;
    if (!FLooping || (FRepeatCount != 0 && FPlaysDone > FRepeatCount)) {
      FAnimate = false;
      FTimer->SetEnabled(false);
      return;
    }
    next = 0;
  }
  SetFrameIndex(next);
  ArmTimer();
}

// ---- registration with the picture objects

void RegisterGIFGraphic() {
  // Streams name the two classes: a frame is only ever made for its image.
  RegisterClass(typeid(TGIFFrame), [](TPersistent* Owner) -> std::unique_ptr<TPersistent> {
    // A frame can only be made for an owning GIF image; any other owner throws.
    auto* image = dynamic_cast<TGIFImage*>(Owner);
    if (image == nullptr) throw EInvalidGraphicOperation("A GIF frame is made only for a GIF image");
    return std::make_unique<TGIFFrame>(image);
  });
  RegisterClass<TGIFImage>();
  TPicture::RegisterFileFormat<TGIFImage>("gif", "CompuServe GIF Image");
  TPicture::RegisterClipboardFormat<TGIFImage>(CF_GIF());
}

void UnregisterGIFGraphic() { TPicture::UnregisterGraphicClass<TGIFImage>(); }
