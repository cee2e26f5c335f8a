// The walk over a JPEG 2000 code stream's markers that holds the decoder to
// what the coded bytes can stand for: the tile grid and components of the
// size marker, the precincts, packets and code-blocks the coding styles
// make, the coded bytes of the tile-parts, where the walk stops, and the
// boxes of a JP2 file before its code stream. The streams are built marker
// by marker, with counts worked out by hand from their geometry.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "codecs/jp2/j2k_layout.h"
#include "codecs/jp2/j2kfilt.h"
#include "core/lkabort.h"
#include "core/lkbytereader.h"
#include "platform/byteorder.h"
#include "tests/codecs/codec_kit.h"

namespace j2k_layout_test {

using Bytes = std::vector<Byte>;

Bytes operator+(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

Bytes BE16(Int64 V) { return {Byte(V >> 8), Byte(V)}; }
Bytes BE32(Int64 V) { return {Byte(V >> 24), Byte(V >> 16), Byte(V >> 8), Byte(V)}; }

// A marker segment: the marker, its length (the body's and its own two
// bytes unless given) and the body.
Bytes Segment(Word Marker, const Bytes& Body, Int64 Length = -1) {
  return BE16(Marker) + BE16(Length >= 0 ? Length : Int64(Body.size()) + 2) + Body;
}

// The size marker's fields; tiles of 0 cover the picture from the origin.
struct TSize {
  Cardinal X1 = 64, Y1 = 64, X0 = 0, Y0 = 0, TW = 0, TH = 0, TX0 = 0, TY0 = 0;
  std::vector<std::pair<Byte, Byte>> Steps = {{1, 1}};  // each component's sampling steps
};

Bytes Siz(const TSize& S) {
  Bytes b = BE16(0) + BE32(S.X1) + BE32(S.Y1) + BE32(S.X0) + BE32(S.Y0) + BE32(S.TW ? S.TW : S.X1) +
            BE32(S.TH ? S.TH : S.Y1) + BE32(S.TX0) + BE32(S.TY0) + BE16(Int64(S.Steps.size()));
  for (const auto& [dx, dy] : S.Steps) b = b + Bytes{7, dx, dy};
  return Segment(0xFF51, b);
}

// A coding style: levels, code-block exponents (minus 2) and a precinct
// byte for each resolution (none: the whole level is one precinct).
struct TStyle {
  TStyle(Byte L, Byte X, Byte Y, Bytes P = {}) : Levels(L), Xcb(X), Ycb(Y), Precincts(std::move(P)) {}
  Byte Levels, Xcb, Ycb;
  Bytes Precincts;
  Bytes Body() const {
    return Bytes{Levels, Xcb, Ycb, 0, 1} + Precincts;
  }
  Byte Flag() const { return Precincts.empty() ? 0 : 1; }
};

// COD: style, progression, layers, colour transform, then the coding style.
Bytes Cod(const TStyle& S, Word Layers = 1) { return Segment(0xFF52, Bytes{S.Flag(), 0} + BE16(Layers) + Bytes{0} + S.Body()); }
// COC of component Comp: its index in two bytes when Wide (past 256 components).
Bytes Coc(Word Comp, const TStyle& S, bool Wide = false) {
  return Segment(0xFF53, (Wide ? BE16(Comp) : Bytes{Byte(Comp)}) + Bytes{S.Flag()} + S.Body());
}
// A tile-part: SOT (its length counted when Psot is -1), Header, SOD, Data.
Bytes Part(Word Tile, const Bytes& Header, const Bytes& Data, Int64 Psot = -1) {
  const Bytes tail = Header + BE16(0xFF93) + Data;
  return BE16(0xFF90) + BE16(10) + BE16(Tile) + BE32(Psot >= 0 ? Psot : Int64(12 + tail.size())) + Bytes{0, 1} + tail;
}
const Bytes kEOC = {0xFF, 0xD9};

Bytes Stream(const TSize& S, const Bytes& Rest) { return Bytes{0xFF, 0x4F} + Siz(S) + Rest; }

TJ2KLayout Walk(const Bytes& File, bool JP2 = false) {
  TLKByteReader r(File.data(), File.size());
  return J2KWalkCodeStream(r, JP2);
}

// Every field of a layout, in the order of the tables below.
using TFields = std::array<Int64, 15>;
constexpr const char* kFieldNames[] = {"Found",         "CodedBytes", "TilePartBytes", "Tiles",        "Components",
                                       "TileComponents", "Samples",    "Precincts",     "Packets",      "CodeBlocks",
                                       "TileSamples",   "TilePrecincts", "TileCodeBlocks", "FewestLevels", "PaletteChannels"};
TFields FieldsOf(const TJ2KLayout& L) {
  return {L.Found ? 1 : 0,   L.CodedBytes, L.TilePartBytes, L.Tiles,          L.Components,
          L.TileComponents,  L.Samples,    L.Precincts,     L.Packets,        L.CodeBlocks,
          L.TileSamples,     L.TilePrecincts, L.TileCodeBlocks, L.FewestLevels, L.PaletteChannels};
}

void ExpectFields(const TJ2KLayout& Got, const TFields& Want) {
  const TFields got = FieldsOf(Got);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], Want[i]) << kFieldNames[i];
}

struct TCase {
  const char* Name;
  Bytes File;
  TFields Want;
};

void Check(std::initializer_list<TCase> Cases, bool JP2 = false) {
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    ExpectFields(Walk(c.File, JP2), c.Want);
  }
}


// The size marker's grid and sampling steps, and the coding styles of the
// main header, make the tile-components, samples, precincts, packets and
// code-blocks; the coded bytes are the tile-parts' data.
TEST(J2KLayout, TheSizeMarkerAndTheCodingStyleMakeTheDecodersStructures) {
  TSize grid;  // 100 x 40 from (10, 5), tiles of 40 x 16 from (3, 2): 3 x 3, the edge ones cut
  grid.X0 = 10, grid.Y0 = 5, grid.X1 = 110, grid.Y1 = 45, grid.TW = 40, grid.TH = 16, grid.TX0 = 3, grid.TY0 = 2;
  grid.Steps = {{1, 1}, {2, 3}};
  TSize odd;  // 18 x 39 from (3, 1): the lowest resolutions hold no samples across
  odd.X0 = 3, odd.Y0 = 1, odd.X1 = 21, odd.Y1 = 40;
  TSize wide = {200, 60};
  Check({
      {"200 x 60, two levels, code-blocks of 32 x 16",
       Stream(wide, Cod({2, 3, 2}) + Part(0, {}, {1, 2, 3, 4, 5}) + kEOC),
       {1, 5, 19, 1, 1, 1, 12000, 3, 3, 32, 12000, 3, 32, 2, 0}},
      {"a tile grid off the origin, a component sampled 2 x 3, precincts, two layers",
       Stream(grid, Cod({1, 0, 1, {0x21, 0x32}}, 2) + Part(0, {}, {7, 7, 7}) + Part(4, {}, {1}) + kEOC),
       {1, 4, 32, 9, 2, 18, 4650, 552, 1104, 1104, 760, 87, 174, 1, 0}},
      {"five levels over 18 x 39 from (3, 1), code-blocks of 4 x 4",
       Stream(odd, Cod({5, 0, 0}) + Part(0, {}, {9, 9}) + kEOC),
       {1, 2, 16, 1, 1, 1, 702, 5, 5, 74, 702, 5, 74, 5, 0}},
      // Precincts of 1 x 2 below, 2 x 1 above: code-blocks of 1 x 2 and of a sample.
      {"12 x 10, one level, the smallest precincts",
       Stream({12, 10}, Cod({1, 4, 4, {0x10, 0x01}}) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 1, 1, 120, 78, 78, 108, 120, 78, 108, 1, 0}},
  });
}

// A component's own style (COC) goes over the default one (COD), a
// tile-part's styles over the main header's, and a tile-part's COD brings
// its own layers; the fewest levels of any style read are kept.
TEST(J2KLayout, ComponentAndTileStylesGoOverTheMainHeaders) {
  TSize two;  // 40 x 80, two components
  two.X1 = 40, two.Y1 = 80;
  two.Steps = {{1, 1}, {1, 1}};
  TSize tiles = two;  // 64 x 32 in two tiles of 32 x 32
  tiles.X1 = 64;
  tiles.Y1 = 32, tiles.TW = 32, tiles.TH = 32;
  TSize many;  // 8 x 8, 257 components: a COC names its component in two bytes
  many.X1 = many.Y1 = 8;
  many.Steps.assign(257, {1, 1});
  many.Steps[256] = {2, 1};  // the last one sampled 2 x 1
  TSize many256 = many;  // and 256 of 8 x 8, whose COC names its component in one
  many256.Steps.resize(256);
  const TSize square;  // 64 x 64, one component
  const TStyle precinctsOf16x32 = {1, 2, 3, {0x54, 0x65}};
  Check({
      {"component 1 by its own style",
       Stream(two, Cod({3, 4, 4}) + Coc(1, precinctsOf16x32) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 2, 2, 6400, 12, 12, 26, 6400, 12, 26, 1, 0}},
      {"the styles given after the default still stand",
       Stream(two, Coc(1, precinctsOf16x32) + Cod({3, 4, 4}) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 2, 2, 6400, 12, 12, 26, 6400, 12, 26, 1, 0}},
      {"tile 0 by its tile-part's COD of five layers and COC, tile 1 by the main header's three layers",
       Stream(tiles, Cod({2, 4, 4}, 3) + Part(0, Cod({1, 4, 4}, 5) + Coc(1, {0, 4, 4}), {1}) + Part(1, {}, {1}) + kEOC),
       {1, 2, 55, 2, 2, 4, 4096, 9, 33, 19, 2048, 6, 14, 0, 0}},
      {"257 components, component 256 by its own style of precincts of 2 x 2",
       Stream(many, Cod({0, 4, 4}) + Coc(256, {1, 0, 0, {0x11, 0x11}}, true) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 257, 257, 16416, 266, 266, 282, 16416, 266, 282, 0, 0}},
      {"a COC of a component the stream does not have",
       Stream(two, Cod({2, 4, 4}) + Coc(2, {0, 4, 4}) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 2, 2, 6400, 6, 6, 14, 6400, 6, 14, 2, 0}},
      {"a COC too short for its style",
       Stream(two, Cod({2, 4, 4}) + Segment(0xFF53, {1, 0, 0, 4, 4, 0}) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 2, 2, 6400, 6, 6, 14, 6400, 6, 14, 2, 0}},
      {"COCs alone, one layer",
       Stream(two, Coc(0, {3, 4, 4}) + Coc(1, precinctsOf16x32) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 2, 2, 6400, 12, 12, 26, 6400, 12, 26, 1, 0}},
      {"no coding style: samples alone",
       Stream(two, Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 2, 2, 6400, 0, 0, 0, 6400, 0, 0, -1, 0}},
      // A COD of two levels with two of its three precinct bytes (the
      // next marker's would make the third) is not read; its four layers are.
      {"a COD too short for its style: neither style nor layers",
       Stream(square, Segment(0xFF52, {0, 0, 0, 4, 0, 2, 4, 4, 0}) + Coc(0, {1, 4, 4}) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"a tile-part's COD of no layers counts one",
       Stream(square, Cod({1, 4, 4}, 3) + Part(0, Cod({1, 4, 4}, 0), {1}) + kEOC),
       {1, 1, 29, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"a COD short of a precinct byte",
       Stream(square, Segment(0xFF52, {1, 0, 0, 4, 0, 2, 4, 4, 0, 1, 0xFF, 0xFF}) + Coc(0, {3, 4, 4}) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 1, 1, 4096, 4, 16, 10, 4096, 4, 10, 3, 0}},
      {"levels past 32 are 32",
       Stream(square, Cod({40, 4, 4}) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 1, 1, 4096, 33, 33, 19, 4096, 33, 19, 32, 0}},
      {"256 components, component 255 by its own style",
       Stream(many256, Cod({0, 4, 4}) + Coc(255, {2, 4, 4}) + Part(0, {}, {1}) + kEOC),
       {1, 1, 15, 1, 256, 256, 16384, 258, 258, 262, 16384, 258, 262, 0, 0}},
  });
}

// The coded bytes: each tile-part's data to its end, and the packed packet
// headers of PPM and PPT segments. Zero bytes at the end of a tile's parts
// count as empty packets, one a packet; the rest of them is padding.
TEST(J2KLayout, CodedBytesAreTheTilePartsDataAndPackedHeaders) {
  const TSize square;  // 64 x 64, one component
  const Bytes style = Cod({1, 4, 4});  // two resolutions of a precinct each: two packets
  Bytes longData(5001, 0);
  longData[0] = 1;
  Check({
      {"packed headers in the main header and a tile-part, two parts of a tile",
       Stream(square, style + Segment(0xFF60, {0, 1, 2, 3, 4, 5, 6}) +
                          Part(0, Segment(0xFF61, {0, 1, 2, 3, 4}), {1, 2, 3}) + Part(0, {}, {4, 5, 6, 7}) + kEOC),
       {1, 17, 44, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"zeros at the end of each part, six of them for two packets",
       Stream(square, style + Part(0, {}, {7, 0, 0}) + Part(0, {}, {0, 0, 0, 0}) + kEOC),
       {1, 3, 35, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"5000 zeros after a byte",
       Stream(square, style + Part(0, {}, longData) + kEOC),
       {1, 3, 5015, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"a part of five zeros",
       Stream(square, style + Part(0, {}, Bytes(5, 0)) + kEOC),
       {1, 2, 19, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"a zero for two packets",
       Stream(square, style + Part(0, {}, {7, 0}) + kEOC),
       {1, 2, 16, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"a last part of length 0 ends at the last end marker",
       Stream(square, style + Part(0, {}, {0xFF, 0xD9, 1, 2}, 0) + kEOC + Bytes{3, 3, 3}),
       {1, 4, 18, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"a last part of length 0 past 4096 bytes",
       Stream(square, style + Part(0, {}, Bytes(5000, 1), 0) + kEOC),
       {1, 5000, 5014, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"a last part of length 0 whose end marker is 4096 bytes before the end",
       Stream(square, style + Part(0, {}, Bytes(5000, 1), 0) + kEOC + Bytes(4094, 3)),
       {1, 5000, 5014, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"a last part of length 0 without an end marker",
       Stream(square, style + Part(0, {}, {1, 2, 3}, 0)),
       {1, 3, 17, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"a part longer than the stream",
       Stream(square, style + Part(0, {}, {1, 2, 3}, 1000) + kEOC),
       {1, 5, 19, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
      {"a part of 15 bytes, then one of 14 at the very end",
       Stream(square, style + Part(0, {}, {1}) + Part(0, {}, {})),
       {1, 1, 29, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0}},
  });
}

// Bytes in place of a field of the size marker (at its offset from the
// stream's start).
Bytes Patched(Bytes File, size_t At, const Bytes& Field) {
  std::copy(Field.begin(), Field.end(), File.begin() + std::ptrdiff_t(At));
  return File;
}

// A stream that is not one, or whose size marker is cut or describes no
// picture, is not found; a walk that meets what it cannot follow keeps
// what it counted until then.
TEST(J2KLayout, TheWalkStopsAtWhatItCannotFollow) {
  const TSize square;
  const Bytes style = Cod({1, 4, 4});
  const Bytes good = Stream(square, style + Part(0, {}, {1}) + kEOC);
  const TFields none = {0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, 0};
  // The first tile-part walked (one coded byte in 15), or none.
  const TFields walked = {1, 1, 15, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0};
  TFields unwalked = walked;
  unwalked[1] = unwalked[2] = 0;
  // SIZ at 2: its length at 4, then Rsiz, Xsiz (8), Ysiz, XOsiz (16),
  // YOsiz, XTsiz (24), YTsiz, XTOsiz (32), YTOsiz, Csiz (40); the COD at
  // 45 and the tile-part at 59.
  constexpr size_t kPart = 59;
  TSize noComponents;
  noComponents.Steps.clear();
  const Bytes empty = Part(0, {}, {});  // 14 bytes
  Check({
      {"no start of code stream", Patched(good, 1, {0x4E}), none},
      {"no size marker", Bytes{0xFF, 0x4F} + style + Part(0, {}, {1}) + kEOC, none},
      {"a size marker under another code", Patched(good, 3, {0x50}), none},
      {"no components", Stream(noComponents, style + Part(0, {}, {1}) + kEOC), none},
      {"a size marker shorter than its component", Patched(good, 4, BE16(40)), none},
      {"tiles of no width", Patched(good, 24, BE32(0)), none},
      {"tiles of no height", Patched(good, 28, BE32(0)), none},
      {"a picture of no width", Patched(good, 16, BE32(64)), none},
      {"a picture of no height", Patched(good, 20, BE32(64)), none},
      {"tiles starting at the picture's right edge", Patched(good, 32, BE32(64)), none},
      {"tiles starting at its bottom edge", Patched(good, 36, BE32(64)), none},
      {"cut inside the size marker", Bytes(good.begin(), good.begin() + 44), none},
      {"a stream ending with its size marker", Bytes(good.begin(), good.begin() + 45),
       {1, 0, 0, 1, 1, 1, 4096, 0, 0, 0, 4096, 0, 0, -1, 0}},
  });
  Check({
      {"one pixel across from 63 and tiles from 63",
       Patched(Patched(good, 16, BE32(63)), 32, BE32(63)),
       {1, 1, 15, 1, 1, 1, 64, 1, 1, 2, 64, 1, 2, 1, 0}},
      {"one pixel down from 63 and tiles from 63", Patched(Patched(good, 20, BE32(63)), 36, BE32(63)),
       {1, 1, 15, 1, 1, 1, 64, 1, 1, 2, 64, 1, 2, 1, 0}},
      {"sampling steps of 0 taken as 1", Patched(good, 43, {0, 0}), walked},
      {"a part of a tile the grid does not have ends the walk",
       Stream(square, style + Part(0, {}, {1}) + Part(1, {}, {2, 2}) + Part(0, {}, {3}) + kEOC),
       walked},
      {"a part whose SOT length is not 10",
       Patched(good, kPart + 2, BE16(11)),
       unwalked},
      {"a part of 13 bytes",
       Patched(good, kPart + 6, BE32(13)),
       unwalked},
      {"13 bytes left for a part",
       Stream(square, style + Part(0, {}, {1}) + Bytes(empty.begin(), empty.end() - 1)),
       walked},
      // Laid out as a tile-part, but under another marker.
      {"a tile-part's layout after another marker",
       Stream(square, style + Part(0, {}, {1}) + Bytes{0xFF, 0x91, 0, 10, 0, 0, 0, 0, 0, 15, 0, 1, 0xFF, 0x93, 7}),
       walked},
      {"markers without a segment in the main header",
       Stream(square, Bytes{0xFF, 0x30, 0xFF, 0x3F} + style + Part(0, {}, {1}) + kEOC),
       walked},
      {"a main header broken off by a byte that is no marker",
       Stream(square, style + Bytes{0x12, 0x34, 0, 4, 0, 0} + Part(0, {}, {1}) + kEOC),
       unwalked},
      {"a segment of length 1 in the main header",
       Stream(square, style + Segment(0xFF64, {}, 1) + Part(0, {}, {1}) + kEOC),
       unwalked},
      {"an empty segment, then the end marker in the main header",
       Stream(square, Segment(0xFF64, {}) + style + kEOC + Bytes{0, 2} + Part(0, {}, {1}) + kEOC),
       unwalked},
      {"a start of data in the main header",
       Stream(square, style + Bytes{0xFF, 0x93, 0, 2} + Part(0, {}, {1}) + kEOC),
       unwalked},
      {"a packed header past the end of its tile-part",
       Stream(square, style + Part(0, {}, {1}) + Part(0, Segment(0xFF61, {1, 1}, 40), {2}) + kEOC),
       walked},
      {"a tile-part header broken off by a byte that is no marker",
       Stream(square, style + Part(0, {}, {1}) + Part(0, Bytes{0x12, 0x34}, {2}) + kEOC),
       walked},
      {"a tile-part ending before its start of data",
       Stream(square, style + Part(0, {}, {1}) + Part(0, Segment(0xFF64, {}), {}, 16) + kEOC),
       walked},
      {"a tile-part ending inside its start of data marker",
       Stream(square, style + Part(0, Segment(0xFF64, {}), {}, 17) + kEOC),
       unwalked},
      {"a tile-part header meeting a part's start before its start of data",
       Stream(square, style + Part(0, {}, {1}) + Part(0, Bytes{0xFF, 0x90, 0, 2}, {2}) + kEOC),
       walked},
  });
}

// A box of a JP2 file: its length, type and content.
Bytes Box(const char* Type, const Bytes& Content) {
  return BE32(Int64(Content.size()) + 8) + Bytes(Type, Type + 4) + Content;
}

// In a JP2 file the code stream is the content of its "jp2c" box, found
// among the first 64 boxes; a palette applied through a component mapping
// in the header box makes a plane for each of its columns.
TEST(J2KLayout, AJP2FilesBoxesLeadToItsCodeStreamAndPalette) {
  const TSize square;
  const Bytes stream = Stream(square, Cod({1, 4, 4}) + Part(0, {}, {1, 2}) + kEOC);
  const Bytes start = Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}) + Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0});
  const Bytes ihdr = Box("ihdr", Bytes(14, 1));
  // Two entries of three columns, and the mapping of the three.
  const Bytes pclr = Box("pclr", Bytes{0, 2, 3, 7, 7, 7} + Bytes(6, 9)), cmap = Box("cmap", Bytes(12, 0));
  const Bytes jp2c = Box("jp2c", stream);
  TSize three = square;
  three.Steps.assign(3, {1, 1});
  const Bytes other = Stream(three, Cod({1, 4, 4}) + Part(0, {}, {1, 2}) + kEOC);
  // An extended length: 1, the type, then the length in eight bytes.
  const Bytes xl = BE32(1) + Bytes{'x', 'm', 'l', ' '} + BE32(0) + BE32(20) + Bytes{'<', 'a', '/', '>'};
  Bytes free63, free300;  // boxes before the code stream's, with the two first
  for (int i = 0; i < 61; ++i) free63 = free63 + Box("free", {});
  for (int i = 0; i < 298; ++i) free300 = free300 + Box("free", {});
  const TFields read = {1, 2, 16, 1, 1, 1, 4096, 2, 2, 4, 4096, 2, 4, 1, 0};
  TFields palette = read;
  palette[14] = 3;
  TFields cut = read;  // the box ends after the part's first data byte
  cut[1] = 1, cut[2] = 15;
  const TFields none = {0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, 0};
  Check(
      {
          {"signature, file type, code stream", start + jp2c, read},
          {"a palette and its mapping", start + Box("jp2h", ihdr + pclr + cmap) + jp2c, palette},
          {"the mapping before the palette", start + Box("jp2h", ihdr + cmap + pclr) + jp2c, palette},
          {"a palette without a mapping", start + Box("jp2h", ihdr + pclr) + jp2c, read},
          {"a palette box ending after its column count",
           start + Box("jp2h", ihdr + cmap + Box("pclr", {0, 2, 3})) + jp2c, palette},
          {"a palette box ending before its column count",
           start + Box("jp2h", ihdr + cmap + Box("pclr", {0, 2})) + jp2c, read},
          {"an empty mapping box ending the header box", start + Box("jp2h", ihdr + pclr + Box("cmap", {})) + jp2c,
           palette},
          // The walk stops at an inner box shorter than its header, where
          // the palette and its mapping would start.
          {"a header box with an inner box shorter than its header",
           start + Box("jp2h", BE32(7) + Bytes{'a', 'b', 'c'} + pclr + cmap) + jp2c, read},
          {"a palette and a mapping after the header box",
           start + Box("jp2h", ihdr + pclr) + cmap + jp2c, read},
          {"a box of extended length before the code stream", start + xl + jp2c, read},
          {"a code stream box of extended length",
           start + BE32(1) + Bytes{'j', 'p', '2', 'c'} + BE32(0) + BE32(Int64(stream.size()) + 16) + stream, read},
          {"two code stream boxes: the first is read", start + jp2c + Box("jp2c", other), read},
          {"a code stream box of length 0 runs to the end", start + BE32(0) + Bytes{'j', 'p', '2', 'c'} + stream, read},
          {"a code stream box ending inside the stream",
           start + Patched(jp2c, 0, BE32(Int64(jp2c.size()) - 3)) + Bytes{0xFF, 0xD9}, cut},
          {"the code stream in the 64th box", start + free63 + jp2c, read},
          {"the code stream in the 300th box", start + free300 + jp2c, read},
          {"no code stream box", start + Box("jp2h", ihdr), none},
          // Taken on after its four bytes, the box would be followed by the code stream's.
          {"a box shorter than its header", start + BE32(4) + jp2c, none},
          // The palette's column count would be the byte after the header box.
          {"a header box ending inside its palette box, no code stream",
           start + Box("jp2h", ihdr + cmap + Box("pclr", {0, 2})) + Bytes{3}, none},
          {"an extended length shorter than its header",
           start + BE32(1) + Bytes{'f', 'r', 'e', 'e'} + BE32(0) + BE32(15) + jp2c, none},
          {"a bare code stream", stream, none},
      },
      true);
}

// Each edge of the size marker is held to the offsets of its own axis: a
// picture lying right of or below the other axis's extent is walked, and a
// size marker of several components is held to all their bytes.
TEST(J2KLayout, TheSizeMarkersEdgesAreHeldToTheirOwnAxis) {
  const Bytes style = Cod({1, 4, 4}) + Part(0, {}, {1}) + kEOC;
  TSize right;  // 40 x 50 from (60, 0), tiles from (60, 0)
  right.X0 = right.TX0 = 60, right.X1 = 100, right.Y1 = 50;
  TSize below;  // 50 x 40 from (0, 60), tiles from (0, 60)
  below.Y0 = below.TY0 = 60, below.Y1 = 100, below.X1 = 50;
  TSize two;
  two.Steps = {{1, 1}, {1, 1}};
  const Bytes twoFile = Stream(two, style);
  const struct {
    const char* What;
    Bytes File;
    bool Found;
  } cases[] = {
      {"a picture right of its height", Stream(right, style), true},
      {"a picture below its width", Stream(below, style), true},
      {"two components in a size marker of 44 bytes", twoFile, true},
      {"two components in a size marker of 41 bytes", Patched(twoFile, 4, BE16(41)), false},
  };
  for (const auto& c : cases) {
    const TJ2KLayout l = Walk(c.File);
    EXPECT_EQ(l.Found, c.Found) << c.What;
    if (c.Found) EXPECT_EQ(l.Tiles, 1) << c.What;
  }
}

// Past the tile-components a stream's coded bytes stand for, the walk
// counts nothing more; products and sums too large for 64 bits are capped
// at 2^62.
TEST(J2KLayout, CountsStopAtTheTileComponentsTheBytesStandForAndAreCapped) {
  EXPECT_EQ(J2KMostTileComponents(-3), 4096);
  EXPECT_EQ(J2KMostTileComponents(0), 4096);
  EXPECT_EQ(J2KMostTileComponents(10), 4106);
  TSize pixels;  // 4097 tiles of a pixel
  pixels.X1 = 4097, pixels.Y1 = 1, pixels.TW = pixels.TH = 1;
  TSize grid;  // (2^32 - 1)^2 tiles of three components
  grid.X1 = grid.Y1 = 0xFFFFFFFF, grid.TW = grid.TH = 1;
  grid.Steps.assign(3, {1, 1});
  TSize tall = grid;  // 2^31 x (2^30 + 1) tiles of three components
  tall.X1 = 0x80000000, tall.Y1 = 0x40000001;
  TSize square30 = grid;  // 2^30 x 2^30 of them
  square30.X1 = square30.Y1 = 0x40000000;
  // Tile counts just below the cap: (2^31 + 1) x (2^31 - 1) of one
  // component, and (2^31 + 1) / 3 x (2^31 - 1) of three.
  TSize justBelow = grid;
  justBelow.X1 = 0x80000001, justBelow.Y1 = 0x7FFFFFFF;
  justBelow.Steps.resize(1);
  TSize thirdBelow = grid;
  thirdBelow.X1 = 715827883, thirdBelow.Y1 = 0x7FFFFFFF;
  TSize huge;  // one tile of (2^32 - 1)^2, two components
  huge.X1 = huge.Y1 = 0xFFFFFFFF;
  huge.Steps.assign(2, {1, 1});
  const Int64 cap = Int64{1} << 62;
  Check({
      {"4097 tiles and no coded byte", Stream(pixels, Cod({0, 4, 4})), {1, 0, 0, 4097, 1, 4097, -1, -1, -1, -1, -1, -1, -1, 0, 0}},
      {"4097 tiles and a coded byte",
       Stream(pixels, Cod({0, 4, 4}) + Part(0, {}, {1})),
       {1, 1, 15, 4097, 1, 4097, 4097, 4097, 4097, 4097, 1, 1, 1, 0, 0}},
      {"a grid past 2^62 tiles",
       Stream(grid, Cod({0, 4, 4}) + Part(0, {}, {1})),
       {1, 1, 15, cap, 3, cap, -1, -1, -1, -1, -1, -1, -1, 0, 0}},
      {"2^61 + 2^31 tiles of three components",
       Stream(tall, Cod({0, 4, 4}) + Part(0, {}, {1})),
       {1, 1, 15, (Int64{1} << 61) + (Int64{1} << 31), 3, cap, -1, -1, -1, -1, -1, -1, -1, 0, 0}},
      {"2^62 - 1 tiles", Stream(justBelow, Cod({0, 4, 4}) + Part(0, {}, {1})),
       {1, 1, 15, cap - 1, 1, cap - 1, -1, -1, -1, -1, -1, -1, -1, 0, 0}},
      {"(2^62 - 1) / 3 tiles of three components", Stream(thirdBelow, Cod({0, 4, 4}) + Part(0, {}, {1})),
       {1, 1, 15, (cap - 1) / 3, 3, cap - 1, -1, -1, -1, -1, -1, -1, -1, 0, 0}},
      {"2^60 tiles of three components",
       Stream(square30, Cod({0, 4, 4}) + Part(0, {}, {1})),
       {1, 1, 15, Int64{1} << 60, 3, 3 * (Int64{1} << 60), -1, -1, -1, -1, -1, -1, -1, 0, 0}},
      // Precincts of 2^15 (2^34 a component), code-blocks of 64 x 64 (2^52).
      {"a tile past 2^62 samples",
       Stream(huge, Cod({0, 4, 4}, 2) + Part(0, {}, {1})),
       {1, 1, 15, 1, 2, 2, cap, Int64{1} << 35, Int64{1} << 36, Int64{1} << 53, cap, Int64{1} << 35, Int64{1} << 53, 0, 0}},
      {"a tile past 2^62 precincts of a sample",
       Stream(huge, Cod({0, 4, 4, {0}}, 2) + Part(0, {}, {1})),
       {1, 1, 15, 1, 2, 2, cap, cap, cap, cap, cap, cap, cap, 0, 0}},
  });
}

// Why a read of File was refused for a count of its walk ("tiles",
// "tile-components", "packets" or "code-blocks"); empty when it was not
// (read, or refused by the decoder for what it holds).
String RefusedFor(const Bytes& File) {
  TLKBitmap b;
  TIOParamsVals p;
  codeckit::Progress pr;
  TLKAbortNote note;
  pr.rec.AbortNote = &note;
  auto s = codeckit::StreamOf(File);
  J2KReadStream(s.get(), &b, p, pr.rec, false);
  const String why = pr.Aborted() ? note.Get() : String();
  for (const char* what : {"tiles", "tile-components", "packets", "code-blocks"})
    if (why.find(String(" ") + what + " claimed by ") != String::npos) return what;
  return String();
}

// A read is refused when its stream declares one tile, tile-component,
// packet or code-block more than its bytes stand for, and only then: a
// tile takes 14 bytes of tile-parts, and past 4096 tile-components and
// packets, and 65,536 code-blocks, each coded byte stands for one more
// tile-component and packet and 4096 more code-blocks.
TEST(J2KLayout, AReadIsRefusedOnlyPastEachBound) {
  const TSize two = {2, 1, 0, 0, 1, 1};  // two tiles of a pixel
  const TSize three = {3, 1, 0, 0, 1, 1};
  const TSize one = {1, 1};
  const TSize pixels = {4097, 1, 0, 0, 1, 1};
  const Bytes none = Cod({0, 4, 4});
  Bytes everyTile, everyTileAndAByte;
  for (Word t = 0; t < 4097; ++t) {
    everyTile = everyTile + Part(t, {}, {});
    everyTileAndAByte = everyTileAndAByte + Part(t, {}, t == 0 ? Bytes{0} : Bytes{});
  }
  // 4096 precincts of a sample in two layers: 8192 packets.
  const Bytes samplePrecincts = Cod({0, 4, 4, {0}}, 2);
  // 1024 x 1088 in code-blocks of 4 x 4: 69,632 of them, in eight layers.
  const TSize blocks = {1024, 1088};
  const Bytes smallBlocks = Cod({0, 0, 0}, 8);
  struct Case {
    const char* Name;
    Bytes File;
    const char* Refused;
  };
  const Case cases[] = {
      {"two tiles, one tile-part of 14 bytes", Stream(two, none + Part(0, {}, {}) + kEOC), "tiles"},
      {"two tiles in 28 bytes", Stream(two, none + Part(0, {}, {}) + Part(1, {}, {}) + kEOC), ""},
      {"three tiles in 39 bytes", Stream(three, none + Part(0, {}, {}) + Part(1, {}, Bytes(11, 0)) + kEOC), "tiles"},
      {"a tile without a tile-part", Stream(one, none + kEOC), ""},
      {"4097 tile-components and no coded byte", Stream(pixels, none + everyTile + kEOC), "tile-components"},
      {"4097 tile-components and a coded byte", Stream(pixels, none + everyTileAndAByte + kEOC), ""},
      {"8192 packets in 4095 bytes", Stream({64, 64}, samplePrecincts + Part(0, {}, Bytes(4095, 0)) + kEOC), "packets"},
      {"8192 packets in 4096 bytes", Stream({64, 64}, samplePrecincts + Part(0, {}, Bytes(4096, 0)) + kEOC), ""},
      {"69,632 code-blocks and no coded byte", Stream(blocks, smallBlocks + Part(0, {}, {}) + kEOC), "code-blocks"},
      {"69,632 code-blocks and a coded byte", Stream(blocks, smallBlocks + Part(0, {}, {0}) + kEOC), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RefusedFor(c.File), c.Refused) << c.Name;
}

}  // namespace j2k_layout_test
