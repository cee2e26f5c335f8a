#include "codecs/jp2/j2k_layout.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/lkbytereader.h"

namespace {

// Marker codes.
constexpr Word kSOC = 0xFF4F, kSIZ = 0xFF51, kCOD = 0xFF52, kCOC = 0xFF53, kPPM = 0xFF60, kPPT = 0xFF61,
               kSOT = 0xFF90, kSOD = 0xFF93, kEOC = 0xFFD9;

// The coding style of a tile-component: decomposition levels, code-block
// size (exponents) and the precinct size (exponents) of each resolution.
struct TJ2KCoding {
  bool Set = false;
  Integer Levels = 0;
  Integer CbW = 6, CbH = 6;
  Byte PPx[33] = {}, PPy[33] = {};
};

// Coding styles as one header sets them: the default (COD) and each
// component's own (COC), and the quality layers (COD; 0 when it has none).
struct TJ2KCodingSet {
  TJ2KCoding Default;
  std::map<Int64, TJ2KCoding> Own;
  Int64 Layers = 0;
  const TJ2KCoding* For(Int64 Comp) const {
    const auto it = Own.find(Comp);
    if (it != Own.end()) return &it->second;
    return Default.Set ? &Default : nullptr;
  }
};

// SPcod / SPcoc at At: levels, code-block width and height, style,
// transform, then a precinct byte per resolution when Precincts is set.
// Returns false when the segment is too short for them.
bool J2KReadCoding(TLKByteReader& R, Int64 At, Int64 End, bool Precincts, TJ2KCoding& C) {
  if (At + 5 > End) return false;
  C.Levels = std::min<Integer>(R.U8At(At), 32);
  C.CbW = (R.U8At(At + 1) & 0x0F) + 2;
  C.CbH = (R.U8At(At + 2) & 0x0F) + 2;
  for (Integer r = 0; r <= C.Levels; ++r) {
    Byte pp = 0xFF;  // 2^15 each way: one precinct for the whole level
    if (Precincts) {
      if (At + 5 + r >= End) return false;
      pp = R.U8At(At + 5 + r);
    }
    C.PPx[r] = Byte(std::min(pp & 0x0F, 15));
    C.PPy[r] = Byte(std::min(pp >> 4, 15));
  }
  C.Set = R.Ok();
  return C.Set;
}

// a / 2^k rounded down and up, for any sign of a.
inline Int64 J2KFloorShift(Int64 A, Integer K) { return A >> K; }
inline Int64 J2KCeilShift(Int64 A, Integer K) { return -((-A) >> K); }

// Cells of 2^KX x 2^KY meeting [x0, x1) x [y0, y1); 0 when it is empty.
Int64 J2KCells(Int64 X0, Int64 Y0, Int64 X1, Int64 Y1, Integer KX, Integer KY) {
  if (X1 <= X0 || Y1 <= Y0) return 0;
  const Int64 across = J2KCeilShift(X1, KX) - J2KFloorShift(X0, KX);
  const Int64 down = J2KCeilShift(Y1, KY) - J2KFloorShift(Y0, KY);
  // Each is at most 2^32: the product is capped, not wrapped.
  return across > (Int64{1} << 62) / down ? Int64{1} << 62 : across * down;
}

inline Int64 J2KSatAdd(Int64 A, Int64 B) { return A > (Int64{1} << 62) - B ? Int64{1} << 62 : A + B; }

// The size marker's fields.
struct TJ2KSize {
  Int64 X1 = 0, Y1 = 0, X0 = 0, Y0 = 0, TW = 0, TH = 0, TX0 = 0, TY0 = 0;
  std::vector<Byte> DX, DY;  // each component's sampling step
};

}  // namespace

Int64 J2KMostTileComponents(Int64 CodedBytes) { return 4096 + std::max<Int64>(CodedBytes, 0); }

TJ2KLayout J2KWalkCodeStream(TLKByteReader& R, bool JP2) {
  TJ2KLayout out;
  // The code stream: all of the input, or the content of the jp2c box.
  Int64 cs = 0, end = R.Size();
  if (JP2) {
    Int64 at = 0;
    cs = -1;
    // Every box takes at least its eight header bytes, so the walk ends
    // within the file however many boxes come before the code stream.
    while (at + 8 <= R.Size()) {
      Int64 len = R.U32BEAt(at);
      const Cardinal type = R.U32BEAt(at + 4);
      Int64 head = 8;
      if (len == 1) {
        len = Int64((UInt64(R.U32BEAt(at + 8)) << 32) | R.U32BEAt(at + 12));
        head = 16;
      } else if (len == 0) {
        len = R.Size() - at;
      }
      if (len < head || !R.Ok()) return out;
      if (type == 0x6A703263u) {  // "jp2c"
        cs = at + head;
        end = std::min(R.Size(), at + len);
        break;
      }
      if (type == 0x6A703268u) {  // "jp2h": a palette (pclr) applied through a component mapping (cmap)
        Int64 columns = 0;
        bool mapped = false;
        const Int64 boxEnd = std::min(R.Size(), at + len);
        for (Int64 in = at + head; in + 8 <= boxEnd;) {
          const Int64 inLen = R.U32BEAt(in);
          const Cardinal inType = R.U32BEAt(in + 4);
          if (inLen < 8 || !R.Ok()) break;
          if (inType == 0x70636C72u && in + 11 <= boxEnd) columns = R.U8At(in + 10);  // NE (2 bytes), NPC
          if (inType == 0x636D6170u) mapped = true;
          in += inLen;
        }
        if (mapped && R.Ok()) out.PaletteChannels = columns;
      }
      at += len;
    }
    if (cs < 0) return out;
  }
  if (R.U16BEAt(cs) != kSOC || R.U16BEAt(cs + 2) != kSIZ || !R.Ok()) return out;

  // SIZ: length, capabilities, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz,
  // XTOsiz, YTOsiz, Csiz, then depth and sampling steps per component.
  TJ2KSize siz;
  const Int64 s = cs + 4;
  const Int64 lsiz = R.U16BEAt(s);
  siz.X1 = R.U32BEAt(s + 4);
  siz.Y1 = R.U32BEAt(s + 8);
  siz.X0 = R.U32BEAt(s + 12);
  siz.Y0 = R.U32BEAt(s + 16);
  siz.TW = R.U32BEAt(s + 20);
  siz.TH = R.U32BEAt(s + 24);
  siz.TX0 = R.U32BEAt(s + 28);
  siz.TY0 = R.U32BEAt(s + 32);
  const Int64 comps = R.U16BEAt(s + 36);
  if (!R.Ok() || comps == 0 || lsiz < 38 + 3 * comps || siz.TW == 0 || siz.TH == 0 || siz.X1 <= siz.X0 ||
      siz.Y1 <= siz.Y0 || siz.X1 <= siz.TX0 || siz.Y1 <= siz.TY0)
    return out;
  siz.DX.resize(size_t(comps));
  siz.DY.resize(size_t(comps));
  for (Int64 c = 0; c < comps; ++c) {
    siz.DX[size_t(c)] = std::max<Byte>(R.U8At(s + 39 + 3 * c), 1);
    siz.DY[size_t(c)] = std::max<Byte>(R.U8At(s + 40 + 3 * c), 1);
  }
  if (!R.Ok()) return out;
  const Int64 across = (siz.X1 - siz.TX0 + siz.TW - 1) / siz.TW, down = (siz.Y1 - siz.TY0 + siz.TH - 1) / siz.TH;
  out.Found = true;
  out.Components = comps;
  // Each is below 2^32: the products are capped rather than overflowing.
  out.Tiles = across > (Int64{1} << 62) / down ? Int64{1} << 62 : across * down;
  out.TileComponents = out.Tiles > (Int64{1} << 62) / comps ? Int64{1} << 62 : out.Tiles * comps;

  // The marker segments of a header from At up to the tile-parts (main
  // header) or the start of data (tile-part header): coding styles go into
  // Set, packed packet headers count as coded. Returns where the header
  // ended (at SOT or after SOD), -1 when it cannot be followed.
  // Every coding style read counts for the fewest levels.
  const auto coding = [&](TJ2KCoding& C) {
    out.FewestLevels = out.FewestLevels < 0 ? C.Levels : std::min<Int64>(out.FewestLevels, C.Levels);
  };
  const auto header = [&](Int64 At, Int64 Limit, Word Stop, TJ2KCodingSet& Set) -> Int64 {
    while (At + 2 <= Limit) {
      const Word m = R.U16BEAt(At);
      if (!R.Ok() || (m >> 8) != 0xFF) return -1;
      if (m == Stop) return Stop == kSOD ? At + 2 : At;
      if (m == kEOC || m == kSOD || m == kSOT) return -1;
      if (m >= 0xFF30 && m <= 0xFF3F) {  // markers without a segment
        At += 2;
        continue;
      }
      const Int64 len = R.U16BEAt(At + 2);
      const Int64 seg = At + 4, segEnd = At + 2 + len;
      if (!R.Ok() || len < 2 || segEnd > Limit) return -1;
      if (m == kCOD && len >= 12) {
        // Scod, progression, layers, colour transform, SPcod.
        const Byte scod = R.U8At(seg);
        TJ2KCoding c;
        if (J2KReadCoding(R, seg + 5, segEnd, scod & 1, c)) {
          Set.Default = c;
          coding(c);
        }
        Set.Layers = std::max<Int64>({Set.Layers, R.U16BEAt(seg + 2), 1});
      } else if (m == kCOC) {
        // Ccoc (two bytes past 256 components), Scoc, SPcoc.
        const Int64 cb = comps > 256 ? 2 : 1;
        const Int64 comp = cb == 2 ? R.U16BEAt(seg) : R.U8At(seg);
        const Byte scoc = R.U8At(seg + cb);
        TJ2KCoding c;
        if (comp < comps && J2KReadCoding(R, seg + cb + 1, segEnd, scoc & 1, c)) {
          Set.Own[comp] = c;
          coding(c);
        }
      } else if (m == kPPM || m == kPPT) {
        out.CodedBytes += len - 3;  // after the segment's index byte
      }
      At = segEnd;
    }
    return -1;
  };

  TJ2KCodingSet main;
  Int64 at = header(s + lsiz, end, kSOT, main);
  std::map<Int64, TJ2KCodingSet> tileOwn;
  // Zero bytes at the end of each tile's parts: empty packets, a byte
  // each, as far as the tile has packets; past them, padding.
  std::map<Int64, Int64> tileZeros;
  const auto zeroTail = [&](Int64 From, Int64 To) {
    Byte chunk[4096];
    Int64 zeros = 0;
    while (To - zeros > From) {
      const Int64 n = std::min<Int64>(To - zeros - From, sizeof chunk);
      if (!R.PeekAt(To - zeros - n, chunk, size_t(n))) break;
      for (Int64 i = n - 1; i >= 0; --i, ++zeros)
        if (chunk[i] != 0) return zeros;
    }
    return zeros;
  };
  // The tile-parts: SOT, Lsot, Isot, Psot, TPsot, TNsot, the tile-part's
  // header, SOD and its data to the tile-part's end.
  while (at >= 0 && at + 14 <= end && R.U16BEAt(at) == kSOT && R.Ok()) {
    const Int64 tile = R.U16BEAt(at + 4);
    Int64 psot = R.U32BEAt(at + 6);
    if (!R.Ok() || R.U16BEAt(at + 2) != 10) break;
    Int64 partEnd = at + psot;
    if (psot == 0) {
      // To the end of the code stream: its EOC, where the last bytes hold one.
      partEnd = end;
      Byte tail[4096];
      const Int64 n = std::min<Int64>(end - at, sizeof tail);
      if (R.PeekAt(end - n, tail, size_t(n)))
        for (Int64 i = n - 2; i >= 0; --i)
          if (tail[i] == 0xFF && tail[i + 1] == 0xD9) {
            partEnd = end - n + i;
            break;
          }
    } else if (psot < 14) {
      break;
    }
    partEnd = std::min(partEnd, end);
    if (tile >= out.Tiles) break;  // no such tile: the decoder stops there
    TJ2KCodingSet& own = tileOwn[tile];
    const Int64 data = header(at + 12, partEnd, kSOD, own);
    if (data < 0) break;
    out.CodedBytes += partEnd - data;
    tileZeros[tile] += zeroTail(data, partEnd);
    out.TilePartBytes += partEnd - at;
    at = partEnd;
  }
  // Whatever cannot be followed stands only for what was counted.
  if (out.TileComponents > J2KMostTileComponents(out.CodedBytes)) return out;

  // What the decoder sets up for each tile, component and resolution level.
  out.Samples = out.Precincts = out.Packets = out.CodeBlocks = 0;
  out.TileSamples = out.TilePrecincts = out.TileCodeBlocks = 0;
  for (Int64 t = 0; t < out.Tiles; ++t) {
    const Int64 p = t % across, q = t / across;
    const Int64 tx0 = std::max(siz.TX0 + p * siz.TW, siz.X0), tx1 = std::min(siz.TX0 + (p + 1) * siz.TW, siz.X1);
    const Int64 ty0 = std::max(siz.TY0 + q * siz.TH, siz.Y0), ty1 = std::min(siz.TY0 + (q + 1) * siz.TH, siz.Y1);
    const auto own = tileOwn.find(t);
    Int64 samples = 0, precincts = 0, blocks = 0;
    for (Int64 c = 0; c < comps; ++c) {
      const Int64 dx = siz.DX[size_t(c)], dy = siz.DY[size_t(c)];
      const Int64 cx0 = (tx0 + dx - 1) / dx, cx1 = (tx1 + dx - 1) / dx;
      const Int64 cy0 = (ty0 + dy - 1) / dy, cy1 = (ty1 + dy - 1) / dy;
      samples = J2KSatAdd(samples, J2KCells(cx0, cy0, cx1, cy1, 0, 0));
      const TJ2KCoding* k = own != tileOwn.end() ? own->second.For(c) : nullptr;
      if (!k) k = main.For(c);
      if (!k) continue;  // no coding style: the decoder refuses the stream
      for (Integer r = 0; r <= k->Levels; ++r) {
        const Integer down = k->Levels - r;
        const Int64 rx0 = J2KCeilShift(cx0, down), rx1 = J2KCeilShift(cx1, down);
        const Int64 ry0 = J2KCeilShift(cy0, down), ry1 = J2KCeilShift(cy1, down);
        precincts = J2KSatAdd(precincts, J2KCells(rx0, ry0, rx1, ry1, k->PPx[r], k->PPy[r]));
        // The sub-bands: LL at the lowest level, HL, LH and HH above it,
        // in code-blocks no larger than the precinct's share of the band.
        const Integer bx = r == 0 ? k->PPx[r] : std::max(k->PPx[r] - 1, 0);
        const Integer by = r == 0 ? k->PPy[r] : std::max(k->PPy[r] - 1, 0);
        const Integer cw = std::min(k->CbW, bx), ch = std::min(k->CbH, by);
        for (Integer band = r == 0 ? 0 : 1; band < (r == 0 ? 1 : 4); ++band) {
          const Integer n = r == 0 ? down : down + 1;
          const Int64 ox = band & 1, oy = band >> 1;
          const Int64 half = n > 0 ? Int64{1} << (n - 1) : 0;
          blocks = J2KSatAdd(blocks, J2KCells(J2KCeilShift(cx0 - half * ox, n), J2KCeilShift(cy0 - half * oy, n),
                                              J2KCeilShift(cx1 - half * ox, n), J2KCeilShift(cy1 - half * oy, n),
                                              cw, ch));
        }
      }
    }
    // Each precinct has a packet in every layer of the tile: its own COD's
    // layers, else the main header's.
    const Int64 layers = own != tileOwn.end() && own->second.Layers > 0 ? own->second.Layers : std::max<Int64>(main.Layers, 1);
    const Int64 packets = precincts > (Int64{1} << 62) / layers ? Int64{1} << 62 : precincts * layers;
    out.Packets = J2KSatAdd(out.Packets, packets);
    // Zeros at the end of the tile's parts past one a packet hold nothing.
    const auto zeros = tileZeros.find(t);
    if (zeros != tileZeros.end()) out.CodedBytes -= std::max<Int64>(zeros->second - packets, 0);
    out.Samples = J2KSatAdd(out.Samples, samples);
    out.Precincts = J2KSatAdd(out.Precincts, precincts);
    out.CodeBlocks = J2KSatAdd(out.CodeBlocks, blocks);
    out.TileSamples = std::max(out.TileSamples, samples);
    out.TilePrecincts = std::max(out.TilePrecincts, precincts);
    out.TileCodeBlocks = std::max(out.TileCodeBlocks, blocks);
  }
  return out;
}
