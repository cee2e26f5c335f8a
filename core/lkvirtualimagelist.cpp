/*
 * Keeps a list of images outside the heap, each as a block at its own offset in a file-backed
 * store that grows in steps and reuses blocks freed by Delete. A block holds the pixel rows
 * bottom-up, then, for an image with alpha, one flag byte (1 when the alpha was full) and the
 * 8-bit alpha rows, then, for a palette image, 768 palette bytes. At most MappedLimit blocks stay
 * mapped at once: Mapped runs from least to most recently used, and MapImage unmaps from its front
 * to make room. GetBitmap lends one shared, counted TLKBitmap per image (HandOuts) that
 * ReleaseBitmap frees on the last release, optionally writing it back first; while an image is
 * lent, its size, format and bits are answered from that bitmap.
 */
#include "core/lkvirtualimagelist.h"

#include <algorithm>
#include <cstring>

#include "core/lkallocgate.h"
#include "core/lkbitmap.h"

namespace {

// Block lengths are also kept in Integer fields (LastAllocationSize, GrowthStep, free-block
// sizes), so sizes derived from Int64 values are clamped to this before being stored there.
constexpr Int64 kMaxBlock = 0x7FFFFFFF;
constexpr Int64 kPaletteBytes = 256 * 3;  // a palette image's entries


// Every offset inside a block (alpha flag, alpha rows, palette) is derived from this row length,
// so WriteBitmap, ReadInto and GetAlphaBits must all compute it the same way.
Integer RowLen(Integer Width, Integer Bits) { return LKBitmapRowLen(Width, Bits, 32); }

// Copies Height rows between a bottom-up block and Bitmap, Len bytes each.
void CopyBlockRows(TLKBitmap* Bitmap, Byte* Block, Integer Height, Integer BlockRowLen, bool ToBlock) {
  // Block row y holds bitmap row Height-1-y, so the block is bottom-up whatever order the bitmap
  // keeps. Only the shorter of the two row lengths is copied; when writing, the rest of each
  // stored row is zeroed, so a reused block never keeps bytes from an earlier image in its
  // padding.
  const Integer len = std::min(BlockRowLen, Bitmap->GetRowLen());
  for (Integer y = 0; y < Height; ++y) {
    Byte* row = static_cast<Byte*>(Bitmap->GetScanLine(Height - 1 - y));
    Byte* stored = Block + static_cast<Int64>(y) * BlockRowLen;
    if (ToBlock) {
      std::memcpy(stored, row, static_cast<size_t>(len));
      if (BlockRowLen > len) std::memset(stored + len, 0, static_cast<size_t>(BlockRowLen - len));
    } else {
      std::memcpy(row, stored, static_cast<size_t>(len));
    }
  }
}

}  // namespace

TLKVirtualImageList::TLKVirtualImageList(const String& Prefix) : Prefix(Prefix) { ReAllocate(); }

TLKVirtualImageList::~TLKVirtualImageList() { FreeBits(); }

// Example: pixel rows of 12 bytes, alpha rows of 4 bytes, height 2, palette format: 24 + (8 + 1
// flag byte) + 768 = 801. A zero or negative dimension gives 0, which Allocate treats as no block
// at all.
Int64 TLKVirtualImageList::BlockSize(Integer Width, Integer Height, Integer Bits, bool HasAlpha, bool Palette) {
  if (Width <= 0 || Height <= 0) return 0;
  Int64 size = static_cast<Int64>(RowLen(Width, Bits)) * Height;
  if (HasAlpha) size += static_cast<Int64>(RowLen(Width, 8)) * Height + 1;
  if (Palette) size += kPaletteBytes;
  return size;
}

// An existing store is resized in place, but every mapped block is unmapped first so no record
// keeps a pointer into the old mapping; without a store, whatever is held is freed and a new one
// is made with Prefix. The free-block list is forgotten in both cases.
void TLKVirtualImageList::ReAllocate() {
  FreeBlocks.clear();
  if (File.IsAllocated()) {
    while (!Mapped.empty()) DiscardImage(Mapped.front());
    File.ReAllocateFile(FileSize);
  } else {
    FreeBits();
    File.AllocateFile(FileSize, Prefix);
  }
}

void TLKVirtualImageList::SetMappedLimit(Integer Value) {
  // At least one block stays mappable; lowering the limit unmaps the least recently used blocks
  // until the count fits.
  MappedLimit = std::max<Integer>(Value, 1);
  while (MappedCount > MappedLimit && !Mapped.empty()) DiscardImage(Mapped.front());
}

Integer TLKVirtualImageList::GetFreeBlockSize(Integer Index) const {
  return Index >= 0 && Index < GetFreeBlockCount() ? FreeBlocks[static_cast<size_t>(Index)].Size : 0;
}

Int64 TLKVirtualImageList::GetMemoryInUse() const {
  Int64 total = 0;
  for (const TLKVirtualImageInfo* image : Mapped) total += image->MappedLength;
  for (const HandOut& h : HandOuts)
    total += static_cast<Int64>(h.Bitmap->GetRowLen()) * h.Bitmap->GetHeight();
  return total;
}

void TLKVirtualImageList::PrepareSpaceFor(Integer Width, Integer Height, Integer BitsPerPixel, Integer Count) {
  if (Width <= 0 || Height <= 0 || Count <= 0) return;
  // Room ahead of a batch only saves growing image by image: a batch the
  // allocation limit would not let one picture take (a video of many
  // repeated frames says so) gets none, and each image makes its own.
  const Int64 room = LKPictureBytes(Width, Height, BitsPerPixel);
  // Dividing the limit instead of multiplying room by Count keeps the test from overflowing.
  // Example: with a limit of 1000 and Count 4, a room of 300 exceeds 250, so nothing is reserved.
  if (room > LKAllocationLimit() / Count) return;
  FileSize += room * Count;
  ReAllocate();
}

bool TLKVirtualImageList::MapImage(TLKVirtualImageInfo* Image, TLKDataAccess Access) {
  // A block mapped with a different access set is unmapped here and mapped again below with the
  // one asked for.
  if (Image->Data != nullptr && !(Image->Access == Access)) DiscardImage(Image);
  if (Image->Data == nullptr) {
    // A record without a block (zero width or height) or a list without a store cannot be mapped.
    if (Image->MappedLength <= 0 || !File.IsAllocated()) return false;
    while (MappedCount + 1 > MappedLimit && !Mapped.empty()) DiscardImage(Mapped.front());
    Image->Data = File.Map(Image->Offset, Image->MappedLength, Access);
    if (Image->Data == nullptr) return false;
    ++MappedCount;
    Mapped.push_back(Image);
  } else {
    // An image that is already mapped moves to the back of Mapped, so it is the last to be
    // evicted.
    auto it = std::find(Mapped.begin(), Mapped.end(), Image);
    if (it != Mapped.end()) {
      Mapped.erase(it);
      Mapped.push_back(Image);
    }
  }
  Image->Access = Access;
  return true;
}

void TLKVirtualImageList::DiscardImage(TLKVirtualImageInfo* Image) {
  if (Image->Data == nullptr) return;
  auto it = std::find(Mapped.begin(), Mapped.end(), Image);
  if (it != Mapped.end()) Mapped.erase(it);
  // Only reached for a mapped image, so MappedCount stays equal to the number of mapped records;
  // Data is cleared before UnMap so the record no longer points into the mapping once it is given
  // back.
  --MappedCount;
  void* data = Image->Data;
  Image->Data = nullptr;
  File.UnMap(data);
}

void TLKVirtualImageList::Allocate(TLKVirtualImageInfo* Image, Integer Width, Integer Height, Integer Bits,
                                   TLKPixelFormat Format, bool HasAlpha) {
  const Int64 size = BlockSize(Width, Height, Bits, HasAlpha, Format == lk8p);
  bool reused = false;
  Int64 offset = EndOfUsedSpace;
  if (size > 0) {
    // First fit: the first free block at least size long is taken, and its whole entry leaves the
    // list.
    for (size_t i = 0; i < FreeBlocks.size(); ++i) {
      if (FreeBlocks[i].Size >= size) {
        offset = FreeBlocks[i].Offset;
        FreeBlocks.erase(FreeBlocks.begin() + static_cast<std::ptrdiff_t>(i));
        reused = true;
        break;
      }
    }
    if (!reused) {
      // The step adapts so that one large picture never needs a growth per row.
      if (GrowthStep < size) GrowthStep = static_cast<Integer>(std::min<Int64>(LastAllocationSize + size, kMaxBlock));
      LastAllocationSize = static_cast<Integer>(std::min<Int64>(size, kMaxBlock));
      if (EndOfUsedSpace + size > FileSize) {
        // The store grows by the step, or to exactly the end plus size when the step is not
        // enough; ReAllocate unmaps every block before resizing.
        FileSize += GrowthStep;
        if (EndOfUsedSpace + size > FileSize) FileSize = EndOfUsedSpace + size;
        ReAllocate();
      }
      offset = EndOfUsedSpace;
    }
  }
  Image->Offset = offset;
  Image->Size = size;
  Image->MappedLength = size;
  Image->Data = nullptr;
  Image->HandedOut = false;
  Image->OriginalWidth = Width;
  Image->OriginalHeight = Height;
  Image->Width = Width;
  Image->Height = Height;
  Image->HasAlpha = HasAlpha;
  Image->BitsPerPixel = Bits;
  Image->PixelFormat = Format;
  Image->Access = TLKDataAccess{lkdWrite};
  // The new block is mapped for writing at once; the used end moves past it only when that mapping
  // succeeded and the space is new, so a reused block never moves it.
  const bool mapped = MapImage(Image, TLKDataAccess{lkdWrite});
  if (!reused && mapped) EndOfUsedSpace = offset + size;
}

TLKVirtualImageInfo* TLKVirtualImageList::AddBlankImage(Integer Width, Integer Height, Integer BitsPerPixel,
                                                        TLKPixelFormat PixelFormat, bool HasAlpha) {
  auto* image = new TLKVirtualImageInfo();
  // The record joins Images only after Allocate succeeds; on a throw it is unmapped and deleted
  // before rethrowing, so no half-made entry remains.
  try {
    Allocate(image, Width, Height, BitsPerPixel, PixelFormat, HasAlpha);
  } catch (...) {
    DiscardImage(image);
    delete image;
    throw;
  }
  Images.push_back(image);
  return image;
}

void TLKVirtualImageList::WriteBitmap(TLKVirtualImageInfo* Image, TLKBitmap* Bitmap) {
  // Nothing is written when the block is not mapped, as for a zero-size image.
  if (Image->Data == nullptr) return;
  Byte* block = static_cast<Byte*>(Image->Data);
  const Integer h = Image->Height;
  const Integer rowLen = RowLen(Image->Width, Image->BitsPerPixel);
  CopyBlockRows(Bitmap, block, h, rowLen, true);
  if (Image->HasAlpha && Bitmap->GetHasAlphaChannel()) {
    TLKBitmap* alpha = Bitmap->GetAlphaChannel();
    Byte* flag = block + static_cast<Int64>(rowLen) * h;
    *flag = alpha->GetFull() ? 1 : 0;
    CopyBlockRows(alpha, flag + 1, h, RowLen(Image->Width, 8), true);
  }
  if (Image->PixelFormat == lk8p) {
    Byte* p = PaletteOf(Image);
    // All 256 entries are always written; entries past the bitmap's palette length are zeroed.
    for (Integer i = 0; i < 256; ++i, p += 3) {
      const TRGB c = i < Bitmap->GetPaletteLen() ? Bitmap->GetPalette(i) : TRGB{0, 0, 0};
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  }
}

Byte* TLKVirtualImageList::PaletteOf(TLKVirtualImageInfo* Image) {
  // The palette is the last 768 bytes of the block, after any alpha rows, so its position follows
  // from Size alone.
  return static_cast<Byte*>(Image->Data) + Image->Size - kPaletteBytes;
}

void TLKVirtualImageList::ReadInto(TLKVirtualImageInfo* Image, TLKBitmap* Bitmap) {
  if (Image->Data == nullptr) return;
  Byte* block = static_cast<Byte*>(Image->Data);
  const Integer h = Image->Height;
  const Integer rowLen = RowLen(Image->Width, Image->BitsPerPixel);
  CopyBlockRows(Bitmap, block, h, rowLen, false);
  if (Image->PixelFormat == lk8p && Bitmap->GetPixelFormat() == lk8p) {
    const Byte* p = PaletteOf(Image);
    for (Integer i = 0; i < 256; ++i, p += 3) Bitmap->SetPalette(i, TRGB{p[2], p[1], p[0]});
  }
  Byte* flag = block + static_cast<Int64>(rowLen) * h;
  // The flag byte is read only when HasAlpha, since only then is it part of the block; no alpha,
  // or a flag marking full alpha, leaves the bitmap without an alpha channel.
  if (!Image->HasAlpha || *flag != 0) {
    Bitmap->RemoveAlphaChannel();
    return;
  }
  TLKBitmap* alpha = Bitmap->GetAlphaChannel();
  alpha->SetFull(false);
  CopyBlockRows(alpha, flag + 1, h, RowLen(Image->Width, 8), false);
}

TLKVirtualImageInfo* TLKVirtualImageList::AddLKBitmap(TLKBitmap* Bitmap) {
  TLKVirtualImageInfo* image = AddBlankImage(Bitmap->GetWidth(), Bitmap->GetHeight(), Bitmap->GetBitCount(),
                                             Bitmap->GetPixelFormat(), Bitmap->GetHasAlphaChannel());
  WriteBitmap(image, Bitmap);
  return image;
}

TLKVirtualImageInfo* TLKVirtualImageList::AddBitmap(TBitmap* Bitmap) {
  TLKBitmap wrap;
  wrap.EncapsulateTBitmap(Bitmap, true);
  return AddLKBitmap(&wrap);
}

TLKVirtualImageInfo* TLKVirtualImageList::AddBitmapRect(TBitmap* Bitmap, Integer X, Integer Y, Integer Width,
                                                        Integer Height) {
  TLKBitmap wrap;
  wrap.EncapsulateTBitmap(Bitmap, true);
  // The part is at least 1x1, but the record keeps the asked Width and Height: with a zero one,
  // BlockSize gives 0, nothing is mapped and WriteBitmap writes nothing. The palette is copied so
  // a palette part keeps its colours; alpha is never stored.
  TLKBitmap part(std::max<Integer>(Width, 1), std::max<Integer>(Height, 1), wrap.GetPixelFormat());
  for (Integer i = 0; i < wrap.GetPaletteLen(); ++i) part.SetPalette(i, wrap.GetPalette(i));
  wrap.CopyRectTo(&part, X, Y, 0, 0, Width, Height);
  TLKVirtualImageInfo* image = AddBlankImage(Width, Height, part.GetBitCount(), part.GetPixelFormat(), false);
  WriteBitmap(image, &part);
  return image;
}

TLKVirtualImageList::HandOut* TLKVirtualImageList::FindHandOut(TLKVirtualImageInfo* Image) {
  for (HandOut& h : HandOuts)
    if (h.Image == Image) return &h;
  return nullptr;
}

TLKVirtualImageInfo* TLKVirtualImageList::GetImage(Integer Index) const {
  return Index >= 0 && Index < GetImageCount() ? Images[static_cast<size_t>(Index)] : nullptr;
}

TLKBitmap* TLKVirtualImageList::GetBitmap(TLKVirtualImageInfo* Image) {
  // An image without a mappable block gives nil and nothing is lent. The first request makes and
  // fills the shared bitmap; later ones only raise its count, so every caller gets the same object
  // and sees the others' edits.
  if (!MapImage(Image, TLKDataAccess{lkdRead})) return nullptr;
  HandOut* h = FindHandOut(Image);
  if (h == nullptr) {
    auto* bitmap = new TLKBitmap();
    HandOuts.push_back({Image, bitmap, 1, {}, {}});
    DirectCopyToBitmap(Image, bitmap);
    h = &HandOuts.back();
  } else {
    ++h->Count;
  }
  Image->HandedOut = true;
  return h->Bitmap;
}

void TLKVirtualImageList::ReleaseBitmap(TLKBitmap* Bitmap, bool CopyBack) {
  if (Bitmap == nullptr) return;
  auto it = std::find_if(HandOuts.begin(), HandOuts.end(), [&](const HandOut& h) { return h.Bitmap == Bitmap; });
  if (it == HandOuts.end()) return;
  // A bitmap kept as a class-library bitmap is synced into its own storage first, so a copy-back
  // writes its current state.
  if (Bitmap->GetLocation() == lkTBitmap) Bitmap->UpdateFromTBitmap();
  --it->Count;
  TLKVirtualImageInfo* image = it->Image;
  if (CopyBack) CopyFromLKBitmap(image, Bitmap);
  it = std::find_if(HandOuts.begin(), HandOuts.end(), [&](const HandOut& h) { return h.Bitmap == Bitmap; });
  // The bitmap is freed and HandedOut cleared only when the count reaches zero, after any
  // copy-back has read it.
  if (it != HandOuts.end() && it->Count <= 0) {
    image->HandedOut = false;
    delete it->Bitmap;
    HandOuts.erase(it);
  }
}

void TLKVirtualImageList::ReleaseBitmapByImage(TLKVirtualImageInfo* Image, bool CopyBack) {
  if (HandOut* h = FindHandOut(Image)) ReleaseBitmap(h->Bitmap, CopyBack);
}

void TLKVirtualImageList::DirectCopyToBitmap(TLKVirtualImageInfo* Image, TLKBitmap* Bitmap) {
  if (!MapImage(Image, TLKDataAccess{lkdRead})) return;
  // The record's own format: a 24-bit picture only when the image is one,
  // so grey and palette images come back with their rows intact.
  if (Bitmap->GetPixelFormat() != Image->PixelFormat || Bitmap->GetWidth() != Image->Width ||
      Bitmap->GetHeight() != Image->Height)
    Bitmap->Allocate(Image->Width, Image->Height, Image->PixelFormat);
  ReadInto(Image, Bitmap);
}

void TLKVirtualImageList::CopyToLKBitmap(TLKVirtualImageInfo* Image, TLKBitmap* Bitmap) {
  if (!MapImage(Image, TLKDataAccess{lkdRead})) return;
  // A lent bitmap may hold edits not yet written back, so its contents are given instead of the
  // stored rows.
  if (HandOut* h = FindHandOut(Image)) {
    Bitmap->Assign(h->Bitmap);
    return;
  }
  DirectCopyToBitmap(Image, Bitmap);
}

void TLKVirtualImageList::CopyFromLKBitmap(TLKVirtualImageInfo* Image, TLKBitmap* Bitmap) {
  MapImage(Image, TLKDataAccess{lkdRead, lkdWrite});
  // A bitmap whose size, bit count, alpha or palette use differs no longer fits the block, so the
  // record is unmapped and given a new block through Allocate.
  if (Bitmap->GetWidth() != Image->Width || Bitmap->GetHeight() != Image->Height ||
      Bitmap->GetBitCount() != Image->BitsPerPixel || Bitmap->GetHasAlphaChannel() != Image->HasAlpha ||
      (Bitmap->GetPixelFormat() == lk8p) != (Image->PixelFormat == lk8p)) {
    DiscardImage(Image);
    Allocate(Image, Bitmap->GetWidth(), Bitmap->GetHeight(), Bitmap->GetBitCount(), Bitmap->GetPixelFormat(),
             Bitmap->GetHasAlphaChannel());
  }
  // Formats with the same bit count and palette use share a block layout, so only the record's
  // format is updated for them.
  Image->PixelFormat = Bitmap->GetPixelFormat();
  WriteBitmap(Image, Bitmap);
}

Integer TLKVirtualImageList::GetImageWidth(TLKVirtualImageInfo* Image) {
  // While lent, the bitmap may have been resized or converted, so its values are answered instead
  // of the record's.
  HandOut* h = FindHandOut(Image);
  return h != nullptr ? h->Bitmap->GetWidth() : Image->Width;
}

Integer TLKVirtualImageList::GetImageHeight(TLKVirtualImageInfo* Image) {
  HandOut* h = FindHandOut(Image);
  return h != nullptr ? h->Bitmap->GetHeight() : Image->Height;
}

Integer TLKVirtualImageList::GetImageBitCount(TLKVirtualImageInfo* Image) {
  HandOut* h = FindHandOut(Image);
  return h != nullptr ? h->Bitmap->GetBitCount() : Image->BitsPerPixel;
}

TLKPixelFormat TLKVirtualImageList::GetImagePixelFormat(TLKVirtualImageInfo* Image) {
  HandOut* h = FindHandOut(Image);
  return h != nullptr ? h->Bitmap->GetPixelFormat() : Image->PixelFormat;
}

namespace {
// The rows of a lent bitmap from its last to its first, one after another:
// the block itself in memory storage, else a copy gathered into `copy` (a
// file keeps one row mapped at a time, a class-library bitmap keeps its rows
// in its own order).
void* LentRowsInOrder(TLKBitmap* Bitmap, std::vector<Byte>& copy) {
  const Integer h = Bitmap->GetHeight();
  // An empty bitmap gives nil, like an image with nothing to read.
  if (h <= 0) return nullptr;
  if (Bitmap->GetLocation() == lkMemory) return Bitmap->GetScanLine(h - 1);
  const auto rowLen = static_cast<size_t>(Bitmap->GetRowLen());
  copy.resize(rowLen * static_cast<size_t>(h));
  for (Integer y = 0; y < h; ++y)
    std::memcpy(copy.data() + rowLen * static_cast<size_t>(h - 1 - y), Bitmap->GetScanLine(y), rowLen);
  return copy.data();
}
}  // namespace

void* TLKVirtualImageList::GetImageBits(TLKVirtualImageInfo* Image) {
  // A lent image's rows are gathered in stored order into its hand-out's buffer; otherwise the
  // pointer goes into the mapping and stays valid only until the block is unmapped, which a later
  // mapping past MappedLimit or a resize of the store may do.
  if (Image->HandedOut) {
    HandOut* h = FindHandOut(Image);
    return h != nullptr ? LentRowsInOrder(h->Bitmap, h->Bits) : nullptr;
  }
  return MapImage(Image, TLKDataAccess{lkdRead}) ? Image->Data : nullptr;
}

void* TLKVirtualImageList::GetAlphaBits(TLKVirtualImageInfo* Image) {
  if (!Image->HasAlpha) return nullptr;
  if (Image->HandedOut) {
    HandOut* h = FindHandOut(Image);
    if (h == nullptr || !h->Bitmap->GetHasAlphaChannel()) return nullptr;
    return LentRowsInOrder(h->Bitmap->GetAlphaChannel(), h->AlphaBits);
  }
  if (!MapImage(Image, TLKDataAccess{lkdRead})) return nullptr;
  Byte* flag = static_cast<Byte*>(Image->Data) + static_cast<Int64>(RowLen(Image->Width, Image->BitsPerPixel)) *
                                                     Image->Height;
  // A flag of 1 (full alpha) gives nil, as for an image without alpha.
  return *flag == 0 ? flag + 1 : nullptr;
}

void TLKVirtualImageList::RemoveImage(TLKVirtualImageInfo* Image) {
  // A lent bitmap is deleted whatever its count; the block is not listed as free here, which
  // Delete does.
  auto h = std::find_if(HandOuts.begin(), HandOuts.end(), [&](const HandOut& r) { return r.Image == Image; });
  if (h != HandOuts.end()) {
    delete h->Bitmap;
    HandOuts.erase(h);
  }
  DiscardImage(Image);
  auto it = std::find(Images.begin(), Images.end(), Image);
  if (it != Images.end()) Images.erase(it);
  delete Image;
}

void TLKVirtualImageList::Delete(TLKVirtualImageInfo* Image) {
  // Records without a block add no entry; the entry's size is clamped because free-block sizes are
  // Integer.
  if (Image->MappedLength > 0)
    FreeBlocks.push_back({Image->Offset, static_cast<Integer>(std::min<Int64>(Image->MappedLength, kMaxBlock))});
  RemoveImage(Image);
  // With the last image gone, the store shrinks back to one growth step and allocation restarts at
  // offset 0; ReAllocate also forgets the free block just listed.
  if (Images.empty()) {
    FileSize = GrowthStep;
    EndOfUsedSpace = 0;
    ReAllocate();
  }
}

void TLKVirtualImageList::FreeBits() noexcept {
  // The file goes first, its mapped blocks and gathered write-backs dropped
  // unwritten: nothing of it is read again, so nothing here can fail (a
  // full disk must not end the process from a destructor).
  File.DeAllocate();
  // Clearing every Data after the store is gone makes RemoveImage's DiscardImage treat each record
  // as unmapped, so UnMap is never called on the dropped store.
  for (TLKVirtualImageInfo* image : Images) image->Data = nullptr;
  Mapped.clear();
  MappedCount = 0;
  while (!Images.empty()) RemoveImage(Images.back());
  FreeBlocks.clear();
  // Any hand-out left whose image was not in Images is freed here.
  for (HandOut& h : HandOuts) delete h.Bitmap;
  HandOuts.clear();
  File.DeAllocate();
  EndOfUsedSpace = 0;
}
