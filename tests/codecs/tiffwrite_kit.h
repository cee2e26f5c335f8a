// Helpers of the TIFF writer tests: little-endian fields of a file in
// memory, a page saved into a new file, and a page of a file read back.
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "codecs/tiff/tiffilt.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"

namespace tiffwritekit {

using Bytes = std::vector<Byte>;

inline DWORD Le32(const Bytes& B, size_t At) {
  return DWORD(B[At]) | DWORD(B[At + 1]) << 8 | DWORD(B[At + 2]) << 16 | DWORD(B[At + 3]) << 24;
}
inline Word Le16(const Bytes& B, size_t At) { return Word(B[At] | B[At + 1] << 8); }

// One entry of a file's first directory: its type, its count, where its
// value field sits in the file and what that field holds (the value itself
// or the value's offset).
struct Entry {
  Word Type = 0;
  DWORD Count = 0;
  size_t ValueAt = 0;
  DWORD Value = 0;
};

// The first directory's entries by tag.
inline std::map<Word, Entry> Entries(const Bytes& File) {
  std::map<Word, Entry> out;
  const size_t dir = Le32(File, 4);
  const Word n = Le16(File, dir);
  for (Word i = 0; i < n; ++i) {
    const size_t e = dir + 2 + 12 * size_t(i);
    out[Le16(File, e)] = Entry{Le16(File, e + 2), Le32(File, e + 4), e + 8, Le32(File, e + 8)};
  }
  return out;
}

// Saves B as a new file; Aborted tells whether the writer raised the flag.
inline Bytes SaveTiff(TLKBitmap& B, TIOParamsVals& P, bool& Aborted) {
  TMemoryStream s;
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TIFFWriteStream(&s, false, &B, P, pr);
  Aborted = abort.load();
  const Byte* p = static_cast<const Byte*>(s.GetMemory());
  return Bytes(p, p + s.GetSize());
}

// Saves the 8-bit grey row Row as a one-row PackBits page.
inline Bytes SavePackBitsRow(const Bytes& Row, bool& Aborted) {
  TLKBitmap b;
  b.Allocate(static_cast<Integer>(Row.size()), 1, lk8g);
  std::copy(Row.begin(), Row.end(), static_cast<Byte*>(b.GetScanLine(0)));
  TIOParamsVals p(nullptr);
  p.TIFF_COMPRESSION = ioTIFF_PACKBITS;
  return SaveTiff(b, p, Aborted);
}

// Reads page P.TIFF_IMAGEINDEX with the parameters P gives and gets, and
// the number of pages the file holds; false when the read failed. Mask,
// when given, takes the page's alpha mask (nil for none), which the caller
// then owns.
inline bool LoadTiff(const Bytes& File, TLKBitmap& B, TIOParamsVals& P, Integer& Pages, TLKMask** Mask = nullptr) {
  TMemoryStream s;
  s.Write(File.data(), static_cast<Integer>(File.size()));
  s.SetPosition(0);
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TLKMask* mask = nullptr;
  TIFFReadStream(&B, &s, Pages, &P, pr, false, &mask, false, false, false);
  if (Mask) *Mask = mask;
  else delete mask;
  return !abort.load();
}

}  // namespace tiffwritekit
