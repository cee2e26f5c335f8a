// JPEG 2000 code streams built byte by byte for the tests: headers whose
// counts (size, tiles, components, levels, precincts, layers) are chosen
// freely, with empty packets for data.
#pragma once

#include <vector>

#include "platform/byteorder.h"

namespace j2kkit {

// A grey code stream built byte by byte: Side x Side in tiles of Tile
// (0: one tile), Comps components, Levels decomposition levels, code-blocks
// of 2^(CbExp + 2), a precinct byte for every level when Precinct is 0 or
// more (0x11: 2 x 2), and Packets zero bytes (empty packets) in each tile.
// Each tile-part's header may hold a coding style of its own: a COD of
// TileLayers layers and TileLevels levels (-1: Levels), or a COC of
// component 0 with TileLevels levels when TileCoc is set.
struct J2KBoundsShape {
  Cardinal Side = 64, Tile = 0;
  Word Comps = 1;
  Byte Levels = 5, CbExp = 4;
  Integer Precinct = -1;
  size_t Packets = 8;
  Word TileLayers = 0;
  Integer TileLevels = -1;
  bool TileCoc = false;
};

inline std::vector<Byte> J2KBoundsStream(const J2KBoundsShape& S) {
  std::vector<Byte> out = {0xFF, 0x4F};
  const auto segment = [&](Word Marker, const std::vector<Byte>& Body) {
    const size_t at = out.size();
    out.resize(at + 4);
    LKPutBE16(&out[at], Marker);
    LKPutBE16(&out[at + 2], Word(Body.size() + 2));
    out.insert(out.end(), Body.begin(), Body.end());
  };
  const Cardinal tile = S.Tile ? S.Tile : S.Side;
  // SPcod / SPcoc: the levels, the code-block size, reversible filter, the
  // precincts.
  const auto coding = [&](Byte Levels) {
    std::vector<Byte> c = {Levels, S.CbExp, S.CbExp, 0, 1};
    if (S.Precinct >= 0) c.insert(c.end(), size_t(Levels) + 1, Byte(S.Precinct));
    return c;
  };
  std::vector<Byte> siz(36 + 3 * size_t(S.Comps));
  for (size_t at : {2, 6, 18, 22}) LKPutBE32(&siz[at], at < 18 ? S.Side : tile);
  LKPutBE16(&siz[34], S.Comps);
  for (size_t c = 0; c < S.Comps; ++c) siz[36 + 3 * c] = 7, siz[37 + 3 * c] = siz[38 + 3 * c] = 1;
  segment(0xFF51, siz);
  // COD: style, LRCP, the layers, no colour transform, SPcod.
  const auto cod = [&](Word Layers, Byte Levels) {
    std::vector<Byte> c = {Byte(S.Precinct >= 0 ? 1 : 0), 0, Byte(Layers >> 8), Byte(Layers), 0};
    const std::vector<Byte> sp = coding(Levels);
    c.insert(c.end(), sp.begin(), sp.end());
    return c;
  };
  segment(0xFF52, cod(1, S.Levels));
  std::vector<Byte> qcd(1 + 3 * size_t(S.Levels) + 1, 8 << 3);
  qcd[0] = 0x40;  // no quantisation, two guard bits
  segment(0xFF5C, qcd);
  const Cardinal across = (S.Side + tile - 1) / tile;
  const Byte tileLevels = S.TileLevels >= 0 ? Byte(S.TileLevels) : S.Levels;
  for (Cardinal t = 0; t < across * across; ++t) {
    const size_t at = out.size();
    out.resize(at + 12);
    LKPutBE16(&out[at], 0xFF90);
    LKPutBE16(&out[at + 2], 10);
    LKPutBE16(&out[at + 4], Word(t));
    out[at + 11] = 1;
    if (S.TileCoc) {
      std::vector<Byte> coc = {0, Byte(S.Precinct >= 0 ? 1 : 0)};  // component 0 (one byte below 257 components)
      if (S.Comps > 256) coc.insert(coc.begin(), 0);
      const std::vector<Byte> sp = coding(tileLevels);
      coc.insert(coc.end(), sp.begin(), sp.end());
      segment(0xFF53, coc);
    } else if (S.TileLayers > 0 || S.TileLevels >= 0) {
      segment(0xFF52, cod(S.TileLayers > 0 ? S.TileLayers : 1, tileLevels));
    }
    out.push_back(0xFF);
    out.push_back(0x93);
    out.resize(out.size() + S.Packets, 0);
    LKPutBE32(&out[at + 6], Cardinal(out.size() - at));
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace j2kkit
