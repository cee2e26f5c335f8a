// What a JPEG 2000 code stream holds, read from its markers before any
// decoder sees it: the coded bytes of its tiles, and the number of tiles,
// components, precincts and code-blocks a decoder sets up for it. The
// reader holds the picture and the decoder's structures to what those
// coded bytes can stand for; comments, other marker segments, padding and
// bytes after the end of the stream count for nothing.
#pragma once

#include "core/hylkdefs.h"

class TLKByteReader;

struct TJ2KLayout {
  /// A code stream starting with its size marker (SIZ) was found.
  bool Found = false;
  /// Bytes of packet data: after each tile-part's start of data (SOD) up
  /// to the tile-part's end, and the packed packet headers of PPM and PPT
  /// segments. Zero bytes at the end of a tile's parts count as empty
  /// packets, a byte each, up to the tile's packets (once they are
  /// counted, see Packets); the rest of them is padding.
  Int64 CodedBytes = 0;
  /// Bytes of the tile-parts present, headers included.
  Int64 TilePartBytes = 0;
  /// From the size marker: the tile grid and the components.
  Int64 Tiles = 0;
  Int64 Components = 0;
  /// Tiles x components: the decoder keeps coding parameters for each.
  Int64 TileComponents = 0;
  /// Summed over tiles, components and resolution levels, as the coding
  /// style segments (COD, COC, main and tile-part headers) set them. -1
  /// when not counted (more tile-components than the coded bytes allow,
  /// see J2KMostTileComponents).
  Int64 Samples = -1;     ///< samples of every component at full resolution
  Int64 Precincts = -1;   ///< precincts of every resolution level
  Int64 Packets = -1;     ///< precincts x the tile's quality layers: at least a byte each
  Int64 CodeBlocks = -1;  ///< code-blocks of every sub-band
  /// The largest share of one tile: the decoder sets up one tile at a time.
  Int64 TileSamples = -1, TilePrecincts = -1, TileCodeBlocks = -1;
  /// The fewest decomposition levels of any coding style read (COD or COC,
  /// main or tile-part header): the halvings a reduced decode of every
  /// tile can make. -1 when none was read.
  Int64 FewestLevels = -1;
  /// In a JP2 file, the channels a palette applied through a component
  /// mapping makes (pclr and cmap boxes): the decoder holds a plane of
  /// 32-bit samples for each. 0 without such a palette.
  Int64 PaletteChannels = 0;
};

/// The most tile-components a stream of CodedBytes stands for: each takes
/// a packet of at least a byte per resolution level, beside a few thousand
/// that any stream may declare.
Int64 J2KMostTileComponents(Int64 CodedBytes);

/// Walks the markers of the code stream at the reader's start (in a JP2
/// file, the content of its "jp2c" box): the main header's marker segments,
/// then every tile-part (SOT) to its end (to the end of the stream when its
/// length is 0). Stops quietly at anything it cannot follow; what was
/// counted until then stands. The reader's position is left anywhere.
TJ2KLayout J2KWalkCodeStream(TLKByteReader& R, bool JP2);
