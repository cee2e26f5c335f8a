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
#include <memory>
#include <vector>

#include "core/hylkdefs.h"
#include "io/lkparams.h"
#include "io/lkmiospill.h"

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
