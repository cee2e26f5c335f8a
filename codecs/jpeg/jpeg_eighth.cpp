// The eighth-size decode of sequential JPEG pictures from their DC
// coefficients alone.
//
// At one eighth of the size each output sample of a full-resolution
// component is the average of its 8 x 8 block, which the DC coefficient
// gives; the AC coefficients only have to be stepped over. The library
// decodes every coefficient of every block and stores the ones it needs;
// here a lookup on the next bits gives the length of the codes and values
// of several coefficients together, so most cost a fraction of one lookup.
// The result is the library's to the sample: a component sampled more
// coarsely than the largest is repeated over the samples it covers where
// the library repeats it, and where the library scales it up with a 2 x 2
// inverse transform instead (chroma halved both ways), its blocks are
// decoded in full and go through the same transform.
//
// Anything unusual (a code the tables do not hold, a restart marker out of
// place, data that ends early, a coefficient out of range) gives up: the
// caller then decodes the picture with the library from the start of the
// scan, so damaged files come out as they always did.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/jpeg/jpeg_pvt.h"

namespace {

constexpr int kLookBits = 10;   // DC codes found by one lookup
constexpr int kAcLookBits = 12;  // AC codes (and their values) found by one lookup

// A Huffman table: codes of at most kLookBits bits are found by one
// lookup, longer ones by the canonical code ranges of each length. For AC
// tables Steps holds, for every kAcLookBits bits, the coefficients those
// bits step over: as many whole codes with their values as fit, up to and
// including an end of block.
struct THuff {
  // Code length in bits 0-4 and the symbol in bits 8-15; 0 for a longer
  // code.
  std::array<uint16_t, 1 << kLookBits> Fast{};
  // AC: the bits taken in bits 0-5, the coefficients stepped over in bits
  // 6-12, bit 13 when the block ended; 0 when the first code is longer
  // than kAcLookBits bits.
  std::array<uint16_t, 1 << kAcLookBits> Steps{};
  std::array<int32_t, 18> MaxCode{};  // largest code of each length, -1 for none
  std::array<int32_t, 17> Offset{};   // index of a length's first symbol minus its first code
  std::array<uint8_t, 256> Symbols{};
};

constexpr unsigned kEnded = 1u << 13;

// The coefficients an AC symbol steps over: the run and the coefficient, 16
// for a run of sixteen zeros, 0 for an end of block (which every other
// symbol without a value is taken for, as the library does).
unsigned AcStep(unsigned Symbol) {
  const unsigned run = Symbol >> 4, size = Symbol & 15;
  return size != 0 ? run + 1 : run == 15 ? 16 : 0;
}

// The symbol of the code at the top of the Length-bit value Bits, or -1;
// CodeLength receives the code's length.
int SymbolOf(const THuff& H, uint32_t Bits, int Length, int& CodeLength) {
  for (int l = 1; l <= std::min(Length, 16); ++l) {
    const int32_t code = static_cast<int32_t>(Bits >> (Length - l));
    if (code <= H.MaxCode[l]) {
      const int at = H.Offset[l] + code;
      if (at < 0 || at > 255) return -1;
      CodeLength = l;
      return H.Symbols[static_cast<size_t>(at)];
    }
  }
  return -1;
}

// False for a table the library would refuse (too many codes, codes that
// overflow their length, DC sizes above 15).
bool BuildHuff(const JHUFF_TBL& T, bool Dc, THuff& H) {
  int count = 0;
  for (int l = 1; l <= 16; ++l) count += T.bits[l];
  if (count > 256) return false;
  std::memcpy(H.Symbols.data(), T.huffval, 256);
  if (Dc)
    for (int i = 0; i < count; ++i)
      if (T.huffval[i] > 15) return false;
  H.Fast.fill(0);
  int32_t code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    // The codes of a length must leave its all-ones code free; checked
    // before any is placed, since the lookup only has room for codes that
    // fit their length.
    if (code + T.bits[l] >= (1 << l)) return false;
    H.Offset[l] = k - code;
    for (int i = 0; i < T.bits[l]; ++i, ++k, ++code) {
      if (l <= kLookBits) {
        const int shift = kLookBits - l;
        const auto e = static_cast<uint16_t>(l | (T.huffval[k] << 8));
        for (int j = 0; j < (1 << shift); ++j) H.Fast[static_cast<size_t>((code << shift) | j)] = e;
      }
    }
    H.MaxCode[l] = T.bits[l] != 0 ? code - 1 : -1;
    code <<= 1;
  }
  H.MaxCode[17] = 0x7FFFFFFF;
  if (Dc) return true;
  for (uint32_t i = 0; i < (1u << kAcLookBits); ++i) {
    int used = 0;
    unsigned steps = 0, ended = 0, codes = 0;
    while (used < kAcLookBits) {
      int l = 0;
      const int sym = SymbolOf(H, i & ((1u << (kAcLookBits - used)) - 1), kAcLookBits - used, l);
      if (sym < 0) break;
      const int taken = l + (sym & 15);
      const unsigned step = AcStep(static_cast<unsigned>(sym));
      // The first code is taken even when its value runs past the bits
      // looked at: the window always holds it.
      if (codes > 0 && (used + taken > kAcLookBits || steps + step > 63)) break;
      used += taken;
      ++codes;
      if (step == 0) {
        ended = kEnded;
        break;
      }
      steps += step;
      if (used >= kAcLookBits) break;
    }
    H.Steps[i] = codes == 0 ? 0 : static_cast<uint16_t>(used | (steps << 6) | ended);
  }
  return true;
}

// Bits of the entropy-coded data through the library's source manager: a
// 64-bit window whose top Bits bits are the next ones. After a marker the
// window is fed zero bytes (counted in Zeros); a decode that takes them has
// run past its data.
struct TBits {
  j_decompress_ptr Info;
  const Byte* P = nullptr;
  const Byte* End = nullptr;
  uint64_t Buf = 0;
  int Bits = 0;
  int Zeros = 0;
  int Marker = 0;

  explicit TBits(j_decompress_ptr I) : Info(I) { Take(); }

  void Take() {
    P = Info->src->next_input_byte;
    End = P + Info->src->bytes_in_buffer;
  }
  void Give() {
    Info->src->next_input_byte = P;
    Info->src->bytes_in_buffer = static_cast<std::size_t>(End - P);
  }
  // The next byte of the source, or -1 when it has none (the stream source
  // hands an end-of-image marker at the end of its data instead).
  int Next() {
    if (P == End) {
      Give();
      (*Info->src->fill_input_buffer)(Info);
      Take();
      if (P == End) return -1;
    }
    return *P++;
  }

  // Fills the window to at least 57 bits: the decoders keep it in
  // registers (Window, Count) and give it to the slow part, which reads
  // byte by byte, through Buf and Bits.
  void Refill(uint64_t& Window, int& Count) {
    if (Marker == 0 && End - P >= 8) {
      uint64_t w;
      std::memcpy(&w, P, 8);
      w = __builtin_bswap64(w);
      const uint64_t v = ~w;
      // No FF byte among the eight: stuffing and markers cannot be there.
      if (((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) == 0) {
        Window |= w >> Count;
        P += (63 - Count) >> 3;
        Count |= 56;
        return;
      }
    }
    Buf = Window;
    Bits = Count;
    RefillSlow();
    Window = Buf;
    Count = Bits;
  }
  void Refill() { Refill(Buf, Bits); }

  [[gnu::noinline]] void RefillSlow() {
    Buf = Bits > 0 ? Buf & (~0ull << (64 - Bits)) : 0;
    while (Bits <= 56) {
      int b = 0;
      if (Marker != 0) {
        Zeros += 8;
      } else {
        b = Next();
        if (b == 0xFF) {
          // Fill bytes, then a stuffed zero (an FF of data) or a marker.
          int c;
          do c = Next();
          while (c == 0xFF);
          if (c != 0) {
            Marker = c < 0 ? JPEG_EOI : c;
            b = 0;
            Zeros += 8;
          }
        } else if (b < 0) {
          Marker = JPEG_EOI;
          b = 0;
          Zeros += 8;
        }
      }
      Buf |= static_cast<uint64_t>(b) << (56 - Bits);
      Bits += 8;
    }
  }
  void Drop(int N) {
    Buf <<= N;
    Bits -= N;
  }
  // Whether more bits were taken than the data held.
  bool Overrun() const { return Marker != 0 && Bits < Zeros; }
};

// The symbol of a code too long for the lookups at the top of the window,
// with its length; -1 for bits that are no code.
int SlowSymbol(const THuff& H, uint64_t Buf, int& Length) {
  return SymbolOf(H, static_cast<uint32_t>(Buf >> 48), 16, Length);
}

// The DC difference of one block added to Pred; false on a bad code. The
// window of B is in (buf, bits).
[[gnu::always_inline]] inline bool DecodeDc(TBits& B, uint64_t& buf, int& bits, const THuff& Dc, int& Pred) {
  if (bits < 32) B.Refill(buf, bits);
  const unsigned e = Dc.Fast[buf >> (64 - kLookBits)];
  int length, size;
  if (e != 0) {
    length = static_cast<int>(e & 31);
    size = static_cast<int>(e >> 8);
  } else {
    size = SlowSymbol(Dc, buf, length);
    if (size < 0 || size > 15) return false;
  }
  buf <<= length;
  if (size != 0) {
    const int v = static_cast<int>(buf >> (64 - size));
    buf <<= size;
    Pred += v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
  }
  bits -= length + size;
  return true;
}

// One block: its DC difference added to Pred, its AC coefficients stepped
// over; false on a bad code. The window of B is in (buf, bits).
[[gnu::always_inline]] inline bool DecodeBlock(TBits& B, uint64_t& buf, int& bits, const THuff& Dc, const THuff& Ac,
                                               int& Pred) {
  if (!DecodeDc(B, buf, bits, Dc, Pred)) return false;
  for (unsigned k = 1; k < 64;) {
    if (bits < 32) B.Refill(buf, bits);
    const unsigned a = Ac.Steps[buf >> (64 - kAcLookBits)];
    const unsigned step = (a >> 6) & 127;
    // The codes must not run past the block's last coefficient: an end of
    // block only comes before it.
    if (a != 0 && k + step + (a >> 13) <= 64) {
      buf <<= a & 63;
      bits -= static_cast<int>(a & 63);
      if (a & kEnded) break;
      k += step;
      continue;
    }
    // A code too long for the lookup, or codes that run past the block's
    // last coefficient: one code at a time.
    int l = 0;
    const int sym = SlowSymbol(Ac, buf, l);
    if (sym < 0) return false;
    const int taken = l + (sym & 15);
    buf <<= taken;
    bits -= taken;
    const unsigned one = AcStep(static_cast<unsigned>(sym));
    if (one == 0) break;
    k += one;
  }
  return true;
}

// The position in the block of each coefficient in coded order, with room
// for runs that overshoot the last one (they land on it, as in the
// library).
constexpr std::array<uint8_t, 80> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// The positions the 2 x 2 transform reads: rows and columns 0, 1, 3, 5, 7.
constexpr uint64_t kTransformed = [] {
  uint64_t m = 0;
  for (int r : {0, 1, 3, 5, 7})
    for (int c : {0, 1, 3, 5, 7}) m |= uint64_t{1} << (r * 8 + c);
  return m;
}();

// One block with every coefficient decoded: Block (zeroed by the caller)
// receives those the 2 x 2 transform reads, in natural order, the DC one
// with Pred added; Ac is set when one of its AC ones is not zero. False on
// a bad code. The window of B is in (buf, bits).
[[gnu::always_inline]] inline bool DecodeBlockFull(TBits& B, uint64_t& buf, int& bits, const THuff& Dc,
                                                   const THuff& Ac, int& Pred, int16_t* Block, bool& AnyAc) {
  if (!DecodeDc(B, buf, bits, Dc, Pred)) return false;
  if (Pred < -32768 || Pred > 32767) return false;
  Block[0] = static_cast<int16_t>(Pred);
  for (unsigned k = 1; k < 64; ++k) {
    if (bits < 32) B.Refill(buf, bits);
    int length, sym;
    const unsigned e = Ac.Fast[buf >> (64 - kLookBits)];
    if (e != 0) {
      length = static_cast<int>(e & 31);
      sym = static_cast<int>(e >> 8);
    } else {
      sym = SlowSymbol(Ac, buf, length);
      if (sym < 0) return false;
    }
    buf <<= length;
    bits -= length;
    const int run = sym >> 4;
    const int size = sym & 15;
    if (size == 0) {
      if (run != 15) break;
      k += 15;
      continue;
    }
    k += static_cast<unsigned>(run);
    const int v = static_cast<int>(buf >> (64 - size));
    buf <<= size;
    bits -= size;
    const unsigned at = kNatural[std::min(k, 79u)];
    if ((kTransformed >> at) & 1) {
      Block[at] = static_cast<int16_t>(v < (1 << (size - 1)) ? v - (1 << size) + 1 : v);
      AnyAc = true;
    }
  }
  return true;
}

// The sample of a value out of an inverse transform, with the library's
// wrap of values far out of range.
inline Byte Limit(int V) {
  const int v = V & 1023;
  if (v < 128) return static_cast<Byte>(v + 128);
  if (v < 512) return 255;
  if (v < 896) return 0;
  return static_cast<Byte>(v - 896);
}

// The 2 x 2 inverse transform of a block the library scales by a quarter:
// the same integer arithmetic, so the same samples. Out receives the top
// row at Out[0..1] and the bottom one at Out[Stride..Stride+1].
void Idct2x2(const int16_t* Block, const uint16_t* Quant, Byte* Out, size_t Stride) {
  constexpr int kConstBits = 13, kPass1Bits = 2;
  constexpr int64_t k0720959822 = 5906, k0850430095 = 6967, k1272758580 = 10426, k3624509785 = 29692;
  auto descale = [](int64_t X, int N) { return (X + (int64_t{1} << (N - 1))) >> N; };
  int ws[2][8] = {};
  for (int col : {0, 1, 3, 5, 7}) {
    auto q = [&](int row) { return int64_t{Block[row * 8 + col]} * Quant[row * 8 + col]; };
    const int64_t even = q(0) * (int64_t{1} << (kConstBits + 2));
    const int64_t odd = q(7) * -k0720959822 + q(5) * k0850430095 + q(3) * -k1272758580 + q(1) * k3624509785;
    ws[0][col] = static_cast<int>(descale(even + odd, kConstBits - kPass1Bits + 2));
    ws[1][col] = static_cast<int>(descale(even - odd, kConstBits - kPass1Bits + 2));
  }
  for (int row = 0; row < 2; ++row) {
    const int* w = ws[row];
    const int64_t even = int64_t{w[0]} * (int64_t{1} << (kConstBits + 2));
    const int64_t odd = int64_t{w[7]} * -k0720959822 + int64_t{w[5]} * k0850430095 + int64_t{w[3]} * -k1272758580 +
                        int64_t{w[1]} * k3624509785;
    Out[row * Stride] = Limit(static_cast<int>(descale(even + odd, kConstBits + kPass1Bits + 3 + 2)));
    Out[row * Stride + 1] = Limit(static_cast<int>(descale(even - odd, kConstBits + kPass1Bits + 3 + 2)));
  }
}

// The sample of a block whose dequantised DC coefficient is Dc, with the
// library's rounding and its wrap of values far out of range.
inline Byte Sample(int Dc) { return Limit((Dc + 4) >> 3); }

// Count blocks of one component in a row, from the DC coefficients: their
// samples go to Row. False on a bad code or a DC value out of range.
[[gnu::noinline]] bool DecodeDcBlocks(TBits& B, const THuff& Dc, const THuff& Ac, int& Pred, int Quant, Byte* Row,
                                      int Count) {
  uint64_t buf = B.Buf;
  int bits = B.Bits;
  int pred = Pred;
  for (int i = 0; i < Count; ++i) {
    if (!DecodeBlock(B, buf, bits, Dc, Ac, pred)) return false;
    if (pred < -32768 || pred > 32767) return false;
    Row[i] = Sample(pred * Quant);
  }
  Pred = pred;
  B.Buf = buf;
  B.Bits = bits;
  return true;
}

// A block of an MCU decoded from its DC coefficient: its component's tables,
// prediction and DC factor, and where its sample goes (Out for the row's
// first MCU, Step samples further for each next one).
struct TDcBlock {
  const THuff* Dc;
  const THuff* Ac;
  int Comp;
  int Quant;
  Byte* Out;
  int Step;
};

// MCUs From .. From + Count - 1 of a row whose blocks are all decoded from
// their DC coefficients, with no restart among them. False on a bad code
// or a DC value out of range.
[[gnu::noinline]] bool DecodeDcMcus(TBits& B, const TDcBlock* Blocks, int BlockCount, int* Preds, int From,
                                    int Count) {
  uint64_t buf = B.Buf;
  int bits = B.Bits;
  int pred[4] = {Preds[0], Preds[1], Preds[2], Preds[3]};
  for (int m = From; m < From + Count; ++m) {
    for (int j = 0; j < BlockCount; ++j) {
      const TDcBlock& k = Blocks[j];
      int p = pred[k.Comp];
      if (!DecodeBlock(B, buf, bits, *k.Dc, *k.Ac, p)) return false;
      if (p < -32768 || p > 32767) return false;
      pred[k.Comp] = p;
      k.Out[m * k.Step] = Sample(p * k.Quant);
    }
  }
  for (int c = 0; c < 4; ++c) Preds[c] = pred[c];
  B.Buf = buf;
  B.Bits = bits;
  return true;
}

struct TYccTables {
  int Cr_R[256], Cb_B[256], Cr_G[256], Cb_G[256];
  TYccTables() {
    constexpr int kScale = 16;
    constexpr int32_t kHalf = 1 << (kScale - 1);
    auto fix = [](double x) { return static_cast<int32_t>(x * (1 << kScale) + 0.5); };
    for (int i = 0; i < 256; ++i) {
      const int32_t x = i - 128;
      Cr_R[i] = static_cast<int>((fix(1.40200) * x + kHalf) >> kScale);
      Cb_B[i] = static_cast<int>((fix(1.77200) * x + kHalf) >> kScale);
      Cr_G[i] = -fix(0.71414) * x;
      Cb_G[i] = -fix(0.34414) * x + kHalf;
    }
  }
};

inline Byte Clamp(int V) { return static_cast<Byte>(V < 0 ? 0 : V > 255 ? 255 : V); }

}  // namespace

bool LKJpegEighthFits(const jpeg_decompress_struct& Ci) {
  if (Ci.progressive_mode || Ci.arith_code || Ci.data_precision != 8 || Ci.comps_in_scan != Ci.num_components)
    return false;
  if (Ci.Ss != 0 || Ci.Se != 63 || Ci.Ah != 0 || Ci.Al != 0) return false;
  const bool ycc = Ci.jpeg_color_space == JCS_YCbCr && Ci.num_components == 3 && Ci.out_color_space == JCS_EXT_BGR;
  const bool grey = Ci.jpeg_color_space == JCS_GRAYSCALE && Ci.num_components == 1 &&
                    Ci.out_color_space == JCS_GRAYSCALE;
  if (!ycc && !grey) return false;
  if (Ci.output_width != (Ci.image_width + 7) / 8 || Ci.output_height != (Ci.image_height + 7) / 8) return false;
  int blocks = 0;
  for (int c = 0; c < Ci.num_components; ++c) {
    const jpeg_component_info* comp = Ci.cur_comp_info[c];
    if (comp != &Ci.comp_info[c]) return false;
    const int h = comp->h_samp_factor, v = comp->v_samp_factor, scaled = comp->DCT_scaled_size;
    if (h < 1 || h > 4 || v < 1 || v > 4 || (scaled != 1 && scaled != 2)) return false;
    // The library repeats samples of components it decodes at one sample a
    // block; those it scales up by the transform it smooths when they still
    // need more: those are left to it.
    const int across = h * scaled, down = v * scaled;
    if (Ci.max_h_samp_factor % across != 0 || Ci.max_v_samp_factor % down != 0) return false;
    if (scaled == 2 && (across != Ci.max_h_samp_factor || down != Ci.max_v_samp_factor)) return false;
    // A scan of one component has a block a unit, whatever its factors.
    blocks += Ci.comps_in_scan == 1 ? 1 : h * v;
    if (comp->quant_tbl_no < 0 || comp->quant_tbl_no >= NUM_QUANT_TBLS || !Ci.quant_tbl_ptrs[comp->quant_tbl_no])
      return false;
    if (comp->dc_tbl_no < 0 || comp->dc_tbl_no >= NUM_HUFF_TBLS || !Ci.dc_huff_tbl_ptrs[comp->dc_tbl_no]) return false;
    if (comp->ac_tbl_no < 0 || comp->ac_tbl_no >= NUM_HUFF_TBLS || !Ci.ac_huff_tbl_ptrs[comp->ac_tbl_no]) return false;
  }
  return blocks <= D_MAX_BLOCKS_IN_MCU;
}

TLKJpegEighthResult LKJpegDecodeEighth(jpeg_decompress_struct& Ci, TLKBitmap* Bitmap, bool Grey24,
                                        std::atomic<bool>* Abort, const std::function<void(Integer)>& RowsDone) {
  const int n = Ci.num_components;
  struct TComp {
    THuff Dc, Ac;
    const uint16_t* Quant = nullptr;
    int H = 1, V = 1;
    int Scaled = 1;  // samples a block gives across and down
    int Pred = 0;
    std::vector<Byte> Plane;  // the MCU row's V * Scaled rows, Width samples each
    int Width = 0;
  };
  std::vector<TComp> comps(static_cast<size_t>(n));
  // A scan of one component is never interleaved, whatever the frame's
  // sampling factors say: its MCU is one block, and each block gives one
  // sample of the eighth-size picture.
  const bool single = n == 1;
  const int hMax = single ? 1 : Ci.max_h_samp_factor, vMax = single ? 1 : Ci.max_v_samp_factor;
  const int mcuCols = static_cast<int>((Ci.image_width + 8 * hMax - 1) / (8 * hMax));
  const int mcuRows = static_cast<int>((Ci.image_height + 8 * vMax - 1) / (8 * vMax));
  for (int c = 0; c < n; ++c) {
    const jpeg_component_info& info = Ci.comp_info[c];
    TComp& k = comps[static_cast<size_t>(c)];
    if (!BuildHuff(*Ci.dc_huff_tbl_ptrs[info.dc_tbl_no], true, k.Dc) ||
        !BuildHuff(*Ci.ac_huff_tbl_ptrs[info.ac_tbl_no], false, k.Ac))
      return TLKJpegEighthResult::GaveUp;
    k.Quant = Ci.quant_tbl_ptrs[info.quant_tbl_no]->quantval;
    // The library keeps the factors in 16-bit signed integers.
    for (int i = 0; i < DCTSIZE2; ++i)
      if (k.Quant[i] > 32767) return TLKJpegEighthResult::GaveUp;
    k.H = single ? 1 : info.h_samp_factor;
    k.V = single ? 1 : info.v_samp_factor;
    k.Scaled = info.DCT_scaled_size;
    k.Width = mcuCols * k.H * k.Scaled;
    k.Plane.assign(static_cast<size_t>(k.Width) * static_cast<size_t>(k.V * k.Scaled), 0);
  }
  static const TYccTables ycc;
  const int width = static_cast<int>(Ci.output_width), height = static_cast<int>(Ci.output_height);
  // Which sample of each component's band lies under each column.
  std::vector<int> column[3];
  for (int c = 0; c < n; ++c) {
    const int every = hMax / (comps[c].H * comps[c].Scaled);
    column[c].resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) column[c][static_cast<size_t>(x)] = x / every;
  }
  TBits bits(&Ci);
  const unsigned interval = Ci.restart_interval;
  unsigned toGo = interval;
  int nextRestart = 0;
  // Checks the restart marker that ends an interval and starts the next.
  auto restart = [&] {
    // Whatever is left of the interval's last byte is padding; its
    // restart marker must come next.
    const int left = bits.Bits - bits.Zeros;
    if (left < 0 || (bits.Marker == 0 && left >= 8)) return false;
    if (bits.Marker == 0) {
      // The window stopped short of the marker: read it.
      if (bits.Next() != 0xFF) return false;
      int c;
      do c = bits.Next();
      while (c == 0xFF);
      bits.Marker = c;
    }
    if (bits.Marker != JPEG_RST0 + nextRestart) return false;
    nextRestart = (nextRestart + 1) & 7;
    bits.Marker = 0;
    bits.Zeros = 0;
    bits.Bits = 0;
    bits.Buf = 0;
    for (TComp& k : comps) k.Pred = 0;
    toGo = interval;
    return true;
  };
  // Pictures without components scaled by the transform go block list by
  // block list through a loop of their own.
  const bool dcOnly = std::none_of(comps.begin(), comps.end(), [](const TComp& k) { return k.Scaled != 1; });
  std::vector<TDcBlock> dcBlocks;
  for (int c = 0; c < n && dcOnly; ++c) {
    TComp& k = comps[static_cast<size_t>(c)];
    for (int by = 0; by < k.V; ++by)
      for (int bx = 0; bx < k.H; ++bx)
        dcBlocks.push_back({&k.Dc, &k.Ac, c, k.Quant[0],
                            k.Plane.data() + static_cast<size_t>(by) * static_cast<size_t>(k.Width) + static_cast<size_t>(bx),
                            k.H});
  }
  for (int my = 0; my < mcuRows; ++my) {
    if (Abort->load()) {
      bits.Give();
      return TLKJpegEighthResult::Stopped;
    }
    if (dcOnly) {
      int preds[4] = {};
      for (int c = 0; c < n; ++c) preds[c] = comps[static_cast<size_t>(c)].Pred;
      for (int mx = 0; mx < mcuCols;) {
        int count = mcuCols - mx;
        if (interval != 0) {
          if (toGo == 0) {
            if (!restart()) return TLKJpegEighthResult::GaveUp;
            std::fill(std::begin(preds), std::end(preds), 0);
          }
          count = static_cast<int>(std::min<unsigned>(static_cast<unsigned>(count), toGo));
          toGo -= static_cast<unsigned>(count);
        }
        if (!DecodeDcMcus(bits, dcBlocks.data(), static_cast<int>(dcBlocks.size()), preds, mx, count))
          return TLKJpegEighthResult::GaveUp;
        mx += count;
      }
      for (int c = 0; c < n; ++c) comps[static_cast<size_t>(c)].Pred = preds[c];
    }
    for (int mx = 0; mx < mcuCols && !dcOnly; ++mx) {
      if (interval != 0) {
        if (toGo == 0 && !restart()) return TLKJpegEighthResult::GaveUp;
        --toGo;
      }
      for (TComp& k : comps) {
        const size_t stride = static_cast<size_t>(k.Width);
        for (int by = 0; by < k.V; ++by) {
          if (k.Scaled == 2) {
            Byte* out = k.Plane.data() + static_cast<size_t>(2 * by) * stride + static_cast<size_t>(2 * mx * k.H);
            uint64_t buf = bits.Buf;
            int count = bits.Bits;
            for (int bx = 0; bx < k.H; ++bx) {
              int16_t block[DCTSIZE2] = {};
              bool anyAc = false;
              if (!DecodeBlockFull(bits, buf, count, k.Dc, k.Ac, k.Pred, block, anyAc))
                return TLKJpegEighthResult::GaveUp;
              Byte* at = out + 2 * bx;
              if (anyAc) {
                Idct2x2(block, k.Quant, at, stride);
              } else {
                // A flat block: the transform gives its average four times.
                at[0] = at[1] = at[stride] = at[stride + 1] = Sample(block[0] * k.Quant[0]);
              }
            }
            bits.Buf = buf;
            bits.Bits = count;
            continue;
          }
          Byte* row = k.Plane.data() + static_cast<size_t>(by) * stride + static_cast<size_t>(mx * k.H);
          if (!DecodeDcBlocks(bits, k.Dc, k.Ac, k.Pred, k.Quant[0], row, k.H)) return TLKJpegEighthResult::GaveUp;
        }
      }
    }
    if (bits.Overrun()) return TLKJpegEighthResult::GaveUp;
    // The MCU row's samples become vMax rows of the picture.
    const int y0 = my * vMax;
    const int rows = std::min(vMax, height - y0);
    for (int r = 0; r < rows; ++r) {
      Byte* line = static_cast<Byte*>(Bitmap->GetScanLine(y0 + r));
      // A component's sample under the picture's (x, r) of the band.
      auto rowOf = [&](const TComp& k) {
        return k.Plane.data() + static_cast<size_t>(r * k.V * k.Scaled / vMax) * static_cast<size_t>(k.Width);
      };
      const TComp& y = comps[0];
      const Byte* ys = rowOf(y);
      const int yh = hMax / (y.H * y.Scaled);
      if (n == 1) {
        if (Grey24) {
          for (int x = 0; x < width; ++x) line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = ys[x / yh];
        } else if (yh == 1) {
          std::memcpy(line, ys, static_cast<size_t>(width));
        } else {
          for (int x = 0; x < width; ++x) line[x] = ys[x / yh];
        }
        continue;
      }
      const Byte* bs = rowOf(comps[1]);
      const Byte* rs = rowOf(comps[2]);
      for (int x = 0; x < width; ++x) {
        const int Y = ys[column[0][x]], B = bs[column[1][x]], R = rs[column[2][x]];
        line[3 * x] = Clamp(Y + ycc.Cb_B[B]);
        line[3 * x + 1] = Clamp(Y + ((ycc.Cb_G[B] + ycc.Cr_G[R]) >> 16));
        line[3 * x + 2] = Clamp(Y + ycc.Cr_R[R]);
      }
    }
    if (RowsDone) RowsDone(y0 + rows);
  }
  if (bits.Bits < bits.Zeros) return TLKJpegEighthResult::GaveUp;
  bits.Give();
  return TLKJpegEighthResult::Done;
}
