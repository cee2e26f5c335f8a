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
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/hylkdefs.h"
#include "io/lkparams.h"

class TLKMPackedParams {
 public:
  /// Packs Params. Its owned objects (profiles, annotations, thumbnail)
  /// move into the packed form: Params is to be thrown away afterwards.
  explicit TLKMPackedParams(TIOParamsVals& Params);
  ~TLKMPackedParams();
  TLKMPackedParams(const TLKMPackedParams&) = delete;
  TLKMPackedParams& operator=(const TLKMPackedParams&) = delete;

  /// A new record (without owner) holding the packed fields. The objects
  /// move into it, so a packed form is unpacked once.
  std::unique_ptr<TIOParamsVals> Unpack();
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
