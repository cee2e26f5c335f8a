// The packed form of a parameter record: what the multi-image component
// keeps for an entry whose record nobody asked for lately, so that a view
// of a large folder does not hold a whole record per picture.
//
// It holds only the fields that differ from a new record's, plus those a
// new record takes from the clock or from process-wide settings, so the
// record of a plain picture packs into a few hundred bytes. Word lists are
// packed with the plain values; marker and IPTC blocks, maker notes,
// profiles, annotations and the embedded thumbnail are kept as objects.
// Unpacking gives back a record whose every field holds what the packed
// one held.
//
// Kept parts of 1 KiB and more (the EXIF block of a camera JPEG with its
// embedded thumbnail, a profile, a maker note) go to the component's spill
// file when it is given one, and only their place in it stays in memory;
// unpacking reads them back. A part that cannot be read back (the file cut
// or damaged under the component) is left out of the record: the field
// holds a new record's value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/hylkdefs.h"
#include "io/lkparams.h"

class TFileStream;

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
  std::unique_ptr<TFileStream> FFile;
  Int64 FEnd = 0;
  bool FBroken = false;  // could not be made or written: nothing more is tried
  // Parts written, by a hash of their bytes: offset and size.
  std::unordered_multimap<std::uint64_t, TPlace> FWritten;
};

class TLKMPackedParams {
 public:
  /// Packs Params, large parts into Spill when it is not nil. Its owned
  /// objects (profiles, annotations, thumbnail) move into the packed form:
  /// Params is to be thrown away afterwards.
  explicit TLKMPackedParams(TIOParamsVals& Params, TLKMSpillFile* Spill = nullptr);
  ~TLKMPackedParams();
  TLKMPackedParams(const TLKMPackedParams&) = delete;
  TLKMPackedParams& operator=(const TLKMPackedParams&) = delete;

  /// A new record (without owner) holding the packed fields. The objects
  /// move into it, so a packed form is unpacked once. Spill is the file
  /// the form was packed with.
  std::unique_ptr<TIOParamsVals> Unpack(TLKMSpillFile* Spill = nullptr);
  /// Bytes of the packed values (without the kept objects).
  std::size_t GetPackedBytes() const { return FBytes.size(); }

  /// A kept object (lkmiopack.cpp).
  struct TBox {
    virtual ~TBox() = default;
  };

 private:
  std::vector<Byte> FBytes;
  std::vector<std::unique_ptr<TBox>> FObjects;
};
