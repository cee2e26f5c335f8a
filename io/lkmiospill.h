// The temporary file the multi-image component's packed parameter records
// keep their large parts in (io/lkmiopack.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/hylkdefs.h"

class THandleStream;

/// The temporary file the packed records of one component keep their large
/// parts in. It is made (in LKTempFolder, locked while in use like the
/// picture buffers' files) when the first part is written, only ever
/// appended to, and removed with this object. A part already in
/// the file (a record packed again without change, or the same block in
/// several records) is not written twice.
class TLKMSpillFile {
 public:
  TLKMSpillFile();
  ~TLKMSpillFile();
  TLKMSpillFile(const TLKMSpillFile&) = delete;
  TLKMSpillFile& operator=(const TLKMSpillFile&) = delete;

  /// Where a part is: its offset and size in the file and a hash of its
  /// bytes, which a read checks.
  struct TPlace {
    Int64 Offset = 0;
    std::uint64_t Size = 0;
    std::uint64_t Hash = 0;
  };
  /// Writes Size bytes at Data into the file and gives their place; false
  /// when the file cannot be made or written (the caller keeps the bytes).
  bool Put(const void* Data, std::size_t Size, TPlace& Place);
  /// Reads the part at Place into Data; false when the file no longer
  /// holds it as it was written.
  bool Get(const TPlace& Place, std::vector<Byte>& Data);
  /// The file's name; empty until the first part is written.
  const String& GetFileName() const { return FName; }
  /// Removes the file and forgets every part: for when no packed record
  /// is left. The next part makes a new file.
  void Clear();

 private:
  bool Read(Int64 Offset, std::size_t Size, std::vector<Byte>& Data);

  String FName;
  int FHandle = -1;
  std::unique_ptr<THandleStream> FFile;
  Int64 FEnd = 0;
  bool FBroken = false;  // could not be made or written: nothing more is tried
  // Parts written, by a hash of their bytes: offset and size.
  std::unordered_multimap<std::uint64_t, TPlace> FWritten;
};
