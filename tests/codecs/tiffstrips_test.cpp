// The TIFF strip reader on pages made in code: fax-coded pages must be
// bilevel, a fax page's size is judged by what its coding can really
// reach, separate-plane LZW pages decode cleanly, and rows the strips do
// not reach end black. Pages in the other codings and sample layouts must
// decode to the same picture as the same samples stored uncompressed, and
// damaged data must stop the page, keeping the rows decoded before. Samples
// between the common widths, YCbCr without subsampling and 16-bit alpha read
// as stored (ImageMagick's 10- and 12-bit pages as it reads them, skipped
// without it); pages no conversion reads are refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/jpeg/jpegfilt.h"
#include "codecs/tiff/tiffilt.h"
#include "codecs/tiff/tifflzw.h"
#include "codecs/tiff/tiffvars.h"
#include "codecs/zlib/lkzlib.h"
#include "common/file_kit.h"
#include "common/tiff_builder.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkconvertcolor.h"
#include "io/lkparams.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Loaded {
  TLKBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  TLKMask* Mask = nullptr;
  std::atomic<bool> Abort{false};
  TLKAbortNote Note;
  Integer Pages = 0;
  ~Loaded() { delete Mask; }
};

void StripsLoad(const Bytes& Data, Loaded& L, bool Native = true, bool IgnoreAlpha = false) {
  TMemoryStream s;
  s.Write(Data.data(), static_cast<Integer>(Data.size()));
  s.SetPosition(0);
  TProgressRec pr;
  pr.AbortFlag = &L.Abort;
  pr.AbortNote = &L.Note;
  L.Params.TIFF_LZWDecompressor = TIFFLZWDecompress;
  L.Params.ISNATIVEPIXELFORMAT = Native;
  TIFFReadStream(&L.Bitmap, &s, L.Pages, &L.Params, pr, false, &L.Mask, false, IgnoreAlpha, false);
}

// The layout of a page; the samples themselves come from Sample().
struct Layout {
  uint32_t W = 9, H = 7;
  uint16_t Bits = 8, Samples = 3, Photometric = 2;
  uint16_t Compression = 1, Predictor = 1, Planar = 1;
  uint32_t RowsPerStrip = 0;  // 0: the whole page in one strip (per plane)
  bool LittleEndian = true;
  uint16_t WidenFrom = 0;  // above 0: the samples of a page of that many bits, widened to 0..255
  uint16_t SampleFormat = 1;
  double Min = 0, Max = 1;  // the range of floating-point samples; written when not 0..1
  uint32_t Tile = 0;        // above 0: square tiles of this side instead of strips
  int Extra = -1;           // ExtraSamples, none when below 0
  std::vector<uint16_t> Subsampling;  // YCbCrSubsampling, none when empty
};

uint32_t StripsSample(const Layout& L, uint32_t X, uint32_t Y, uint32_t C) {
  const uint16_t bits = L.WidenFrom ? L.WidenFrom : L.Bits;
  const uint32_t v = ((X * 37 + Y * 113 + C * 71) * 0x9E3779B1u >> 7) & ((bits >= 32 ? 0u : 1u << bits) - 1);
  return L.WidenFrom ? v * 255 / ((1u << bits) - 1) : v;
}

// The stored value of a sample: 32-bit integers and floating-point samples
// hold the 16-bit sample Sample() gives (in their high half; as a fraction
// of the sample range), so that they read as that 16-bit page does.
uint64_t Stored(const Layout& L, uint32_t X, uint32_t Y, uint32_t C) {
  if (L.SampleFormat != 3 && L.Bits != 32) return StripsSample(L, X, Y, C);
  Layout l16 = L;
  l16.Bits = 16;
  const uint32_t w = StripsSample(l16, X, Y, C);
  if (L.SampleFormat != 3) return (uint64_t{w} << 16 | (X * 7 + C)) ^ (L.SampleFormat == 2 ? 0x80000000u : 0);
  const double f = L.Min + (L.Max - L.Min) * w / 65535.0;
  if (L.Bits == 64) {
    uint64_t u;
    std::memcpy(&u, &f, 8);
    return u;
  }
  const float g = static_cast<float>(f);
  uint32_t u;
  std::memcpy(&u, &g, 4);
  return u;
}

// Row Y of plane P (Planar 2) or of all samples (Planar 1) as the file
// holds it, the predictor applied; Count pixels from X0 (the whole row when
// Count is 0).
Bytes StripsRow(const Layout& L, uint32_t Y, uint16_t P, uint32_t X0 = 0, uint32_t Count = 0) {
  const bool planar = L.Planar == 2;
  const uint32_t spp = planar ? 1 : L.Samples;
  std::vector<uint64_t> s;
  for (uint32_t x = X0; x < X0 + (Count ? Count : L.W); ++x)
    for (uint32_t c = 0; c < spp; ++c) s.push_back(Stored(L, x, Y, planar ? P : c));
  if (L.Predictor == 2) {
    const uint64_t mask = L.Bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << L.Bits) - 1;
    for (size_t i = s.size(); i-- > spp;) s[i] = (s[i] - s[i - spp]) & mask;
  }
  Bytes out((s.size() * L.Bits + 7) / 8, 0);
  const size_t k = L.Bits / 8;
  for (size_t j = 0, bit = 0; j < s.size(); ++j) {
    if (L.Bits % 8 != 0) {  // packed, first bit first, in either byte order
      for (int b = L.Bits - 1; b >= 0; --b, ++bit)
        if ((s[j] >> b) & 1) out[bit / 8] |= uint8_t(0x80 >> (bit % 8));
      continue;
    }
    for (size_t b = 0; b < k; ++b) out[j * k + (L.LittleEndian ? b : k - 1 - b)] = uint8_t(s[j] >> (8 * b));
  }
  if (L.Predictor == 3) {
    // Byte planes, most significant first, each byte the difference to the
    // one a pixel before.
    const size_t n = s.size();
    for (size_t j = 0; j < n; ++j)
      for (size_t b = 0; b < k; ++b) out[b * n + j] = uint8_t(s[j] >> (8 * (k - 1 - b)));
    for (size_t i = out.size(); i-- > spp;) out[i] = uint8_t(out[i] - out[i - spp]);
  }
  return out;
}

Bytes Deflate(const Bytes& Raw) {
  std::vector<Byte> out;
  ZCompress(Raw.data(), static_cast<Integer>(Raw.size()), out, zcMax);
  return out;
}

// The strips (or tiles) of the page in file order, each the rows it holds
// coded by Code (uncompressed when none is given).
std::vector<Bytes> Strips(const Layout& L, Bytes (*Code)(const Bytes&) = nullptr) {
  const uint32_t rps = L.RowsPerStrip ? L.RowsPerStrip : L.H;
  std::vector<Bytes> strips;
  if (L.Tile)
    for (uint32_t y0 = 0; y0 < L.H; y0 += L.Tile)
      for (uint32_t x0 = 0; x0 < L.W; x0 += L.Tile) {
        Bytes raw;
        for (uint32_t y = y0; y < y0 + L.Tile; ++y) {
          const Bytes r = StripsRow(L, y, 0, x0, L.Tile);
          raw.insert(raw.end(), r.begin(), r.end());
        }
        strips.push_back(Code ? Code(raw) : raw);
      }
  if (L.Tile) return strips;
  for (uint16_t p = 0; p < (L.Planar == 2 ? L.Samples : 1); ++p)
    for (uint32_t y0 = 0; y0 < L.H; y0 += rps) {
      Bytes raw;
      for (uint32_t y = y0; y < std::min(L.H, y0 + rps); ++y) {
        const Bytes r = StripsRow(L, y, p);
        raw.insert(raw.end(), r.begin(), r.end());
      }
      strips.push_back(Code ? Code(raw) : raw);
    }
  return strips;
}

// The page in one directory, its strips last in one block; the strip at
// Outside, if any, is pointed past the end of the file.
Bytes Page(const Layout& L, const std::vector<Bytes>& Coded, size_t Outside = SIZE_MAX) {
  Bytes block;
  std::vector<uint32_t> starts, counts;
  for (const Bytes& b : Coded) {
    starts.push_back(static_cast<uint32_t>(block.size()));
    counts.push_back(static_cast<uint32_t>(b.size()));
    block.insert(block.end(), b.begin(), b.end());
  }
  auto build = [&](uint32_t Base) {
    tiffkit::Builder tb(L.LittleEndian);
    const int d = tb.AddIfd();
    tb.Long(d, 256, {L.W});
    tb.Long(d, 257, {L.H});
    tb.Short(d, 258, std::vector<uint16_t>(L.Samples, L.Bits));
    tb.Short(d, 259, {L.Compression});
    tb.Short(d, 262, {L.Photometric});
    tb.Short(d, 277, {L.Samples});
    tb.Short(d, 284, {L.Planar});
    if (L.Tile) tb.Long(d, 322, {L.Tile}), tb.Long(d, 323, {L.Tile});
    else tb.Long(d, 278, {L.RowsPerStrip ? L.RowsPerStrip : L.H});
    if (L.Predictor != 1) tb.Short(d, 317, {L.Predictor});
    if (L.SampleFormat != 1) tb.Short(d, 339, std::vector<uint16_t>(L.Samples, L.SampleFormat));
    if (L.Min != 0 || L.Max != 1) tb.Double(d, 340, L.Min), tb.Double(d, 341, L.Max);
    if (L.Extra >= 0) tb.Short(d, 338, {uint16_t(L.Extra)});
    if (!L.Subsampling.empty()) tb.Short(d, 530, L.Subsampling);
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < starts.size(); ++i) offsets.push_back(i == Outside ? 1u << 30 : Base + starts[i]);
    tb.Long(d, L.Tile ? 324 : 273, offsets);
    tb.Long(d, L.Tile ? 325 : 279, counts);
    tb.AddBlob(block);
    return tb.Build();
  };
  return build(static_cast<uint32_t>(build(0).size() - block.size() - (block.size() & 1)));
}

// The same samples uncompressed, chunky, in one strip.
Bytes Reference(Layout L) {
  L.Compression = 1;
  L.Predictor = 1;
  L.Planar = 1;
  L.RowsPerStrip = 0;
  L.Tile = 0;
  return Page(L, Strips(L));
}

std::string Name(const Layout& L) {
  return std::to_string(L.Samples) + " x " + std::to_string(L.Bits) + " bits of format " +
         std::to_string(L.SampleFormat) + ", photometric " +
         std::to_string(L.Photometric) + ", compression " + std::to_string(L.Compression) + ", predictor " +
         std::to_string(L.Predictor) + ", planar " + std::to_string(L.Planar) + ", " +
         (L.LittleEndian ? "II" : "MM");
}

// Rows [From, To) of the two pictures hold the same bytes.
void ExpectSameRows(TLKBitmap& Got, TLKBitmap& Want, Integer From, Integer To) {
  ASSERT_EQ(Got.GetWidth(), Want.GetWidth());
  ASSERT_EQ(Got.GetHeight(), Want.GetHeight());
  ASSERT_EQ(Got.GetPixelFormat(), Want.GetPixelFormat());
  for (Integer y = From; y < To; ++y) {
    const Byte* g = static_cast<const Byte*>(Got.GetScanLine(y));
    const Byte* w = static_cast<const Byte*>(Want.GetScanLine(y));
    EXPECT_EQ(Bytes(g, g + Got.GetRowLen()), Bytes(w, w + Want.GetRowLen())) << "row " << y;
  }
}

// File decodes to the same picture (and alpha) as Reference does.
void ExpectLikeReference(const Layout& L, const Bytes& File, const Bytes& Ref) {
  SCOPED_TRACE(Name(L));
  Loaded want, got;
  StripsLoad(Ref, want);
  ASSERT_FALSE(want.Abort.load()) << want.Note.Get();
  StripsLoad(File, got);
  EXPECT_FALSE(got.Abort.load()) << got.Note.Get();
  ExpectSameRows(got.Bitmap, want.Bitmap, 0, Integer(L.H));
  ASSERT_EQ(got.Mask != nullptr, want.Mask != nullptr);
  if (got.Mask)
    for (Integer y = 0; y < Integer(L.H); ++y)
      EXPECT_EQ(Bytes(got.Mask->GetScanLine(y), got.Mask->GetScanLine(y) + L.W),
                Bytes(want.Mask->GetScanLine(y), want.Mask->GetScanLine(y) + L.W))
          << "alpha row " << y;
}

void ExpectLikeReference(const Layout& L, const Bytes& File) { ExpectLikeReference(L, File, Reference(L)); }

TEST(TiffStrips, DeflatePagesDecodeLikeUncompressedOnes) {
  std::vector<Layout> cases;
  for (uint16_t compression : {8, 32946})
    for (uint16_t predictor : {1, 2}) {
      Layout rgb;
      rgb.Compression = compression, rgb.Predictor = predictor, rgb.RowsPerStrip = 3;
      cases.push_back(rgb);
      Layout grey16 = rgb;
      grey16.Bits = 16, grey16.Samples = 1, grey16.Photometric = 1, grey16.LittleEndian = predictor == 1;
      cases.push_back(grey16);
      Layout rgb16 = rgb;
      rgb16.Bits = 16, rgb16.RowsPerStrip = 0, rgb16.LittleEndian = false;
      cases.push_back(rgb16);
    }
  Layout grey4;
  grey4.Bits = 4, grey4.Samples = 1, grey4.Photometric = 1, grey4.Compression = 8;
  cases.push_back(grey4);
  Layout planes;
  planes.Compression = 8, planes.Predictor = 2, planes.Planar = 2, planes.RowsPerStrip = 2;
  cases.push_back(planes);
  Layout tiles;  // edge tiles reach past the picture on both sides
  tiles.W = 21, tiles.H = 18, tiles.Tile = 16, tiles.Compression = 8, tiles.Predictor = 2;
  cases.push_back(tiles);
  for (const Layout& l : cases) ExpectLikeReference(l, Page(l, Strips(l, Deflate)));

  // One pixel checked outright, so the reference road is not merely equal.
  Loaded l;
  StripsLoad(Page(cases[1], Strips(cases[1], Deflate)), l);
  ASSERT_EQ(l.Bitmap.GetPixelFormat(), lk16g);
  EXPECT_EQ(reinterpret_cast<const Word*>(l.Bitmap.GetScanLine(2))[5], StripsSample(cases[1], 5, 2, 0));
}

TEST(TiffStrips, SamplesBelowEightBitsReadAsTheirEightBitTwins) {
  // Pages of several samples of 1, 2 or 4 bits, chunky or in planes, give
  // the picture of the same samples widened to 8 bits.
  struct Kind {
    uint16_t photometric, samples;
  };
  for (uint16_t bits : {1, 2, 4})
    for (Kind k : {Kind{2, 3}, Kind{2, 4}, Kind{1, 2}, Kind{0, 2}, Kind{5, 4}})
      for (uint16_t planar : {1, 2}) {
        Layout l;
        l.Bits = bits, l.Samples = k.samples, l.Photometric = k.photometric, l.Planar = planar;
        l.RowsPerStrip = 3, l.Compression = planar == 2 ? 8 : 1;
        Layout twin;
        twin.Samples = k.samples, twin.Photometric = k.photometric, twin.WidenFrom = bits;
        ExpectLikeReference(l, Page(l, Strips(l, planar == 2 ? Deflate : nullptr)), Page(twin, Strips(twin)));
      }
  // Samples of a 2-bit RGB pixel: 0, 1, 2, 3 are 0, 85, 170, 255.
  Layout l;
  l.Bits = 2, l.Planar = 2;
  Loaded got;
  StripsLoad(Page(l, Strips(l)), got);
  const TRGB c = got.Bitmap.GetPixels(4, 1);
  EXPECT_EQ(c.r, StripsSample(l, 4, 1, 0) * 85);
  EXPECT_EQ(c.g, StripsSample(l, 4, 1, 1) * 85);
  EXPECT_EQ(c.b, StripsSample(l, 4, 1, 2) * 85);
}

TEST(TiffStrips, WideAndFloatingPointSamplesReadAsTheirSixteenBitTwins) {
  // 32-bit integers keep their high half (signed ones moved up by half the
  // range); floats are fractions of 0..1 or of the page's own range.
  struct Case {
    uint16_t bits, format, samples, photometric, compression, predictor, planar;
    bool le;
    double min, max;
  };
  for (const Case& c : {Case{32, 3, 1, 1, 8, 3, 1, true, 0, 1}, Case{32, 3, 3, 2, 8, 3, 1, false, 0, 1},
                        Case{32, 3, 3, 2, 8, 3, 2, true, 0, 1}, Case{64, 3, 3, 2, 1, 1, 1, true, 0, 1},
                        Case{64, 3, 1, 1, 8, 3, 1, false, 0, 1}, Case{32, 3, 1, 1, 1, 1, 1, true, -1, 1},
                        Case{32, 3, 1, 0, 8, 1, 1, true, 0, 1}, Case{32, 1, 1, 1, 8, 2, 1, true, 0, 1},
                        Case{32, 2, 3, 2, 8, 2, 1, false, 0, 1}, Case{32, 1, 3, 2, 32946, 2, 2, true, 0, 1},
                        Case{32, 1, 4, 5, 1, 1, 1, true, 0, 1}}) {
    Layout l;
    l.Bits = c.bits, l.SampleFormat = c.format, l.Samples = c.samples, l.Photometric = c.photometric;
    l.Compression = c.compression, l.Predictor = c.predictor, l.Planar = c.planar, l.LittleEndian = c.le;
    l.Min = c.min, l.Max = c.max, l.RowsPerStrip = 3;
    Layout twin = l;
    twin.Bits = 16, twin.SampleFormat = 1, twin.Min = 0, twin.Max = 1;
    ExpectLikeReference(l, Page(l, Strips(l, l.Compression == 1 ? nullptr : Deflate)), Reference(twin));
  }
}

TEST(TiffStrips, FloatingPointSamplesOfEverySize) {
  // One grey row of known bit patterns: half, 24-bit and single precision
  // (1, 0.5, 0, -1, 2, infinity, NaN, the smallest subnormal); out of range
  // values are clamped.
  const std::vector<Word> want = {65535, 32768, 0, 0, 65535, 65535, 0, 0};
  struct Size {
    uint16_t bits;
    std::vector<uint32_t> patterns;
  };
  for (const Size& z :
       {Size{16, {0x3C00, 0x3800, 0, 0xBC00, 0x4000, 0x7C00, 0x7E00, 1}},
        Size{24, {0x3F0000, 0x3E0000, 0, 0xBF0000, 0x400000, 0x7F0000, 0x7F8000, 1}},
        Size{32, {0x3F800000, 0x3F000000, 0, 0xBF800000, 0x40000000, 0x7F800000, 0x7FC00000, 1}}}) {
    SCOPED_TRACE(std::to_string(z.bits) + " bits");
    Bytes strip;
    for (uint32_t p : z.patterns)
      for (int b = 0; b < z.bits / 8; ++b) strip.push_back(uint8_t(p >> (8 * b)));
    Layout l;
    l.W = 8, l.H = 1, l.Bits = z.bits, l.Samples = 1, l.Photometric = 1, l.SampleFormat = 3;
    Loaded got;
    StripsLoad(Page(l, {strip}), got);
    ASSERT_FALSE(got.Abort.load()) << got.Note.Get();
    ASSERT_EQ(got.Bitmap.GetPixelFormat(), lk16g);
    const Word* row = reinterpret_cast<const Word*>(got.Bitmap.GetScanLine(0));
    EXPECT_EQ(std::vector<Word>(row, row + 8), want);
  }
  // The floating-point predictor on two samples, 1 and 0.5: byte planes
  // 3F 3F | 80 00 | 00 00 | 00 00, each byte less the one before.
  Layout l;
  l.W = 2, l.H = 1, l.Bits = 32, l.Samples = 1, l.Photometric = 1, l.SampleFormat = 3;
  l.Compression = 8, l.Predictor = 3;
  Loaded got;
  StripsLoad(Page(l, {Deflate({0x3F, 0x00, 0x41, 0x80, 0, 0, 0, 0})}), got);
  ASSERT_FALSE(got.Abort.load()) << got.Note.Get();
  const Word* row = reinterpret_cast<const Word*>(got.Bitmap.GetScanLine(0));
  EXPECT_EQ(row[0], 65535);
  EXPECT_EQ(row[1], 32768);
}

TEST(TiffStrips, DamagedDeflateStripsStopThePageAfterTheRowsTheyHold) {
  // 8-bit RGB, strips of three rows; the second strip (rows 3..5) damaged.
  Layout l;
  l.Compression = 8, l.RowsPerStrip = 3;
  Loaded ref;
  StripsLoad(Reference(l), ref);
  const std::vector<Bytes> whole = Strips(l, Deflate);
  // Every row of the page in one stream: more than a strip holds.
  Bytes all;
  for (uint32_t y = 0; y < l.H; ++y) {
    const Bytes r = StripsRow(l, y, 0);
    all.insert(all.end(), r.begin(), r.end());
  }
  const size_t rowLen = StripsRow(l, 0, 0).size();
  auto rows = [&](size_t From, size_t To) {
    return Deflate(Bytes(all.begin() + static_cast<std::ptrdiff_t>(From),
                         all.begin() + static_cast<std::ptrdiff_t>(To)));
  };

  struct Case {
    const char* name;
    Bytes second;
    bool aborted;
    Integer rowsKept;  // rows that must equal the reference
  };
  Bytes cut = whole[1];
  cut.resize(cut.size() / 2);
  Bytes garbage = whole[1];
  for (size_t i = 2; i < garbage.size(); ++i) garbage[i] = uint8_t(0xFF - i);
  for (const Case& c : {Case{"stream longer than the strip", rows(3 * rowLen, all.size()), false, 7},
                        Case{"stream cut in the middle", cut, true, 3},
                        Case{"stream one row short", rows(3 * rowLen, 5 * rowLen), true, 5},
                        Case{"stream ends inside the first row", rows(3 * rowLen, 3 * rowLen + rowLen / 2), true, 3},
                        Case{"not a zlib stream", Bytes(40, 0x5A), true, 3},
                        Case{"damaged after its header", garbage, true, 3}}) {
    SCOPED_TRACE(c.name);
    Loaded got;
    StripsLoad(Page(l, {whole[0], c.second, whole[2]}), got);
    EXPECT_EQ(got.Abort.load(), c.aborted);
    ExpectSameRows(got.Bitmap, ref.Bitmap, 0, c.rowsKept);
  }
  {
    // A last strip cut inside its last row still fails the page.
    Loaded last;
    StripsLoad(Page(l, {whole[0], whole[1], rows(6 * rowLen, 6 * rowLen + rowLen / 2)}), last);
    EXPECT_TRUE(last.Abort.load());
    ExpectSameRows(last.Bitmap, ref.Bitmap, 0, 6);
  }
  // What a cut row holds is kept, the rest of it is black.
  Loaded got;
  StripsLoad(Page(l, {whole[0], rows(3 * rowLen, 3 * rowLen + rowLen / 2), whole[2]}), got);
  const TRGB kept = got.Bitmap.GetPixels(0, 3), black = got.Bitmap.GetPixels(Integer(l.W) - 1, 3);
  EXPECT_EQ(kept.r, StripsSample(l, 0, 3, 0));
  EXPECT_EQ(kept.b, StripsSample(l, 0, 3, 2));
  EXPECT_EQ(black.r + black.g + black.b, 0);
}

TEST(TiffStrips, DeflatePageIsSizedByWhatItsCodingCanReach) {
  // A black page at the coding's best ratio is taken; the same stream
  // claimed for a page twice as tall cannot hold it and is refused before
  // anything is allocated.
  Layout l;
  l.W = 4000, l.H = 4000, l.Compression = 8;
  const Bytes black = Deflate(Bytes(size_t{l.W} * l.H * 3, 0));
  Loaded got;
  StripsLoad(Page(l, {black}), got);
  EXPECT_FALSE(got.Abort.load()) << got.Note.Get();
  EXPECT_EQ(got.Bitmap.GetHeight(), Integer(l.H));
  l.H *= 2;
  Loaded tall;
  StripsLoad(Page(l, {black}), tall);
  EXPECT_TRUE(tall.Abort.load());
  EXPECT_TRUE(tall.Bitmap.IsEmpty());
}

Bytes FaxPage(uint32_t Width, uint32_t Height, uint16_t Bits, uint16_t Compression, const Bytes& Coded) {
  tiffkit::Builder tb;
  const int d = tb.AddIfd();
  tb.Long(d, 256, {Width});
  tb.Long(d, 257, {Height});
  tb.Short(d, 258, {Bits});
  tb.Short(d, 259, {Compression});
  tb.Short(d, 262, {0});
  const int blob = tb.AddBlob(Coded);
  tb.BlobOffset(d, 273, blob);
  tb.Long(d, 279, {static_cast<uint32_t>(Coded.size())});
  return tb.Build();
}

TEST(TiffStrips, FaxPagesOfMoreThanOneBitAreRefused) {
  // The fax decoders give one bit per pixel; a page claiming more bits per
  // sample used to be read a byte per pixel, past the decoded row.
  struct Size {
    uint32_t w, h;
  };
  for (uint16_t compression : {2, 3, 4})
    for (uint16_t bits : {2, 3, 4, 5, 6, 7, 8})
      for (Size size : {Size{100, 1}, Size{1000000, 8}}) {
        SCOPED_TRACE("compression " + std::to_string(compression) + ", " + std::to_string(bits) + " bits, width " +
                     std::to_string(size.w));
        const Bytes file = FaxPage(size.w, size.h, bits, compression, Bytes(16, 0xFF));
        if (size.w == 100) EXPECT_LE(file.size(), 200u);
        Loaded l;
        StripsLoad(file, l);
        EXPECT_TRUE(l.Abort.load());
        EXPECT_NE(l.Note.Get().find("bilevel"), std::string::npos) << l.Note.Get();
        EXPECT_TRUE(l.Bitmap.IsEmpty());
      }
}

TEST(TiffStrips, LargeWhiteG4PageIsNotRefusedForItsSize) {
  // Under an all-white reference row an all-white row codes as one vertical
  // code of one bit: 20000 such rows take 2500 bytes.
  const uint32_t side = 20000;
  const Bytes file = FaxPage(side, side, 1, 4, Bytes(side / 8, 0xFF));
  EXPECT_LT(file.size(), 2700u);
  Loaded l;
  StripsLoad(file, l);
  ASSERT_FALSE(l.Abort.load()) << l.Note.Get();
  ASSERT_EQ(l.Bitmap.GetWidth(), Integer(side));
  ASSERT_EQ(l.Bitmap.GetHeight(), Integer(side));
  for (Integer y : {0, 9999, 19999})
    for (Integer x : {0, 12345, 19999}) EXPECT_EQ(l.Bitmap.GetPixels(x, y).r, 255) << x << "," << y;

  // The bound is still a bound: fewer bytes than one bit per row is refused.
  Loaded shortPage;
  StripsLoad(FaxPage(side, side, 1, 4, Bytes(side / 8 / 2, 0xFF)), shortPage);
  EXPECT_TRUE(shortPage.Abort.load());
}

// A row coded in one dimension takes at least a 12-bit make-up code for
// every 2560 pixels of its width: a page a million pixels wide whose strip
// holds 700 bytes cannot be such a page, and is refused before its picture
// is made (its time is bounded by what the file holds). Two-dimensional
// rows may take a bit each, and wide pages our writer codes in one
// dimension still read back.
TEST(TiffStrips, OneDimensionalFaxRowsAreSizedByTheirWidth) {
  struct Case {
    const char* name;
    uint16_t compression;
    uint32_t t4;
    bool refused;
  } cases[] = {{"modified huffman", 2, 0, true}, {"group 3 one-dimensional", 3, 0, true},
               {"group 3 two-dimensional", 3, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    tb.Long(d, 256, {1000000});
    tb.Long(d, 257, {12});
    tb.Short(d, 258, {1});
    tb.Short(d, 259, {c.compression});
    tb.Short(d, 262, {0});
    tb.Long(d, 292, {c.t4});
    const Bytes coded(700, 0);
    tb.BlobOffset(d, 273, tb.AddBlob(coded));
    tb.Long(d, 279, {static_cast<uint32_t>(coded.size())});
    Loaded l;
    StripsLoad(tb.Build(), l);
    EXPECT_EQ(l.Bitmap.IsEmpty(), c.refused) << l.Note.Get();
    if (c.refused) EXPECT_TRUE(l.Abort.load());
  }
  for (const TIOTIFFCompression coding : {ioTIFF_CCITT1D, ioTIFF_G3FAX1D}) {
    SCOPED_TRACE(static_cast<int>(coding));
    TLKBitmap src;
    src.Allocate(9000, 6, lk1g);
    src.Fill(1);
    for (Integer x = 0; x < 9000; x += 7) src.SetPixels_lk1g(x, x % 6, false);
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = coding;
    p.BITSPERSAMPLE = p.SAMPLESPERPIXEL = 1;
    TMemoryStream m;
    std::atomic<bool> abort{false};
    TProgressRec pr;
    pr.AbortFlag = &abort;
    TIFFWriteStream(&m, false, &src, p, pr);
    ASSERT_FALSE(abort.load());
    const Byte* at = static_cast<const Byte*>(m.GetMemory());
    Loaded l;
    StripsLoad(Bytes(at, at + m.GetSize()), l);
    ASSERT_FALSE(l.Abort.load()) << l.Note.Get();
    for (Integer y = 0; y < 6; ++y)
      for (Integer x = 0; x < 9000; ++x) ASSERT_EQ(l.Bitmap.GetPixels_lk1g(x, y), src.GetPixels_lk1g(x, y)) << x;
  }
}

// LZW codes one byte repeated at best at about 1361 : 1, so a grey page of
// 2,000,000 bytes in a file of 800 (2500 : 1) is refused before its
// picture is made, while the writer's own coding of a blank page (the best
// case) reads back.
TEST(TiffStrips, LzwPagesAreSizedByTheCodingsBestRatio) {
  tiffkit::Builder tb;
  const int d = tb.AddIfd();
  tb.Long(d, 256, {1000000});
  tb.Long(d, 257, {2});
  tb.Short(d, 258, {8});
  tb.Short(d, 259, {5});
  tb.Short(d, 262, {1});
  const Bytes coded(700, 0);
  tb.BlobOffset(d, 273, tb.AddBlob(coded));
  tb.Long(d, 279, {static_cast<uint32_t>(coded.size())});
  Loaded cut;
  StripsLoad(tb.Build(), cut);
  EXPECT_TRUE(cut.Abort.load());
  EXPECT_NE(cut.Note.Get().find("such a picture needs 1428"), String::npos) << cut.Note.Get();

  TLKBitmap blank;
  blank.Allocate(4000, 1000, lk24RGB);
  blank.Fill(0);
  TIOParamsVals p(nullptr);
  p.TIFF_COMPRESSION = ioTIFF_LZW;
  p.BITSPERSAMPLE = 8;
  p.SAMPLESPERPIXEL = 1;
  TMemoryStream m;
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TIFFWriteStream(&m, false, &blank, p, pr);
  ASSERT_FALSE(abort.load());
  const Byte* at = static_cast<const Byte*>(m.GetMemory());
  Loaded back;
  StripsLoad(Bytes(at, at + m.GetSize()), back);
  ASSERT_FALSE(back.Abort.load()) << back.Note.Get() << " (" << m.GetSize() << " bytes)";
  EXPECT_EQ(back.Bitmap.GetWidth(), 4000);
}

Bytes LzwStrip(const std::vector<Bytes>& Rows) {
  TMemoryStream out;
  std::intptr_t state = 0;
  for (const Bytes& r : Rows) TIFFLZWCompress(r.data(), static_cast<Integer>(r.size()), &out, state);
  TIFFLZWCompress(nullptr, 0, &out, state);
  const Byte* p = static_cast<const Byte*>(out.GetMemory());
  return Bytes(p, p + out.GetSize());
}

// An 8-bit RGB page of LZW strips (Planar 2: one plane after the other).
Bytes LzwRgbPage(uint32_t W, uint32_t H, uint16_t Planar, uint32_t RowsPerStrip, const std::vector<Bytes>& Coded,
                 size_t Outside = SIZE_MAX) {
  Layout l;
  l.W = W, l.H = H, l.Compression = 5, l.Planar = Planar, l.RowsPerStrip = RowsPerStrip;
  return Page(l, Coded, Outside);
}

TEST(TiffStrips, SeparatePlaneLzwPageDecodes) {
  // Three planes of 7 x 5, each one LZW strip: red rises along x, green
  // along y, blue is constant.
  const uint32_t w = 7, h = 5;
  std::vector<Bytes> planes[3];
  for (uint32_t y = 0; y < h; ++y) {
    Bytes r(w), g(w), b(w, 200);
    for (uint32_t x = 0; x < w; ++x) r[x] = uint8_t(x * 30), g[x] = uint8_t(y * 40);
    planes[0].push_back(r);
    planes[1].push_back(g);
    planes[2].push_back(b);
  }
  Loaded l;
  StripsLoad(LzwRgbPage(w, h, 2, h, {LzwStrip(planes[0]), LzwStrip(planes[1]), LzwStrip(planes[2])}), l);
  ASSERT_FALSE(l.Abort.load()) << l.Note.Get();
  ASSERT_EQ(l.Bitmap.GetWidth(), Integer(w));
  for (Integer y = 0; y < Integer(h); ++y)
    for (Integer x = 0; x < Integer(w); ++x) {
      const TRGB c = l.Bitmap.GetPixels(x, y);
      EXPECT_EQ(c.r, x * 30);
      EXPECT_EQ(c.g, y * 40);
      EXPECT_EQ(c.b, 200);
    }
}

TEST(TiffStrips, RowsTheStripsDoNotReachEndBlack) {
  // A 5 x 5 RGB page in strips of two rows (rows of 15 bytes, 16 in the
  // bitmap). The bitmap is the page's size already and full of other bytes,
  // so every byte the reader leaves unset shows.
  const uint32_t w = 5, h = 5;
  auto pixel = [](uint32_t x, uint32_t y) { return Bytes{uint8_t(10 * x + y), uint8_t(50 + y), 7}; };
  std::vector<Bytes> rows;
  for (uint32_t y = 0; y < h; ++y) {
    Bytes r;
    for (uint32_t x = 0; x < w; ++x) {
      const Bytes p = pixel(x, y);
      r.insert(r.end(), p.begin(), p.end());
    }
    rows.push_back(r);
  }
  struct Case {
    const char* name;
    uint32_t secondStripRows;  // rows the second strip's data holds
    bool thirdStripOutside;    // the third strip's offset is past the end
    uint32_t rowsDecoded;
  };
  for (const Case& c : {Case{"whole page", 2, false, 5}, Case{"second strip ends early", 1, false, 3},
                        Case{"third strip outside the file", 2, true, 4}}) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> coded = {LzwStrip({rows[0], rows[1]}),
                                      LzwStrip(c.secondStripRows == 2 ? std::vector<Bytes>{rows[2], rows[3]}
                                                                      : std::vector<Bytes>{rows[2]}),
                                      LzwStrip({rows[4]})};
    Loaded l;
    l.Bitmap.Allocate(w, h, lk24RGB);
    for (Integer y = 0; y < Integer(h); ++y) std::memset(l.Bitmap.GetScanLine(y), 0xAB, l.Bitmap.GetRowLen());
    l.Bitmap.SetFull(true);
    const Int64 filledBefore = TIFFFilledBytes();
    StripsLoad(LzwRgbPage(w, h, 1, 2, coded, c.thirdStripOutside ? 2 : SIZE_MAX), l);
    EXPECT_EQ(l.Abort.load(), c.rowsDecoded < h);
    // Each byte is written once: of a decoded row only its padding byte is
    // filled, the rows not reached whole.
    EXPECT_EQ(TIFFFilledBytes() - filledBefore, Int64(c.rowsDecoded) + Int64(h - c.rowsDecoded) * 16);
    ASSERT_EQ(l.Bitmap.GetHeight(), Integer(h));
    ASSERT_EQ(l.Bitmap.GetRowLen(), 16);
    EXPECT_FALSE(l.Bitmap.GetFull());
    for (uint32_t y = 0; y < h; ++y) {
      Bytes want(16, 0);
      if (y < c.rowsDecoded)
        for (uint32_t x = 0; x < w; ++x) {
          const Bytes p = pixel(x, y);
          want[3 * x] = p[2], want[3 * x + 1] = p[1], want[3 * x + 2] = p[0];
        }
      const Byte* got = static_cast<const Byte*>(l.Bitmap.GetScanLine(Integer(y)));
      EXPECT_EQ(Bytes(got, got + 16), want) << "row " << y;
    }
  }
}

// A grey page of W x H whose TW x TL tiles all point at one block.
Bytes SharedTilePage(uint32_t W, uint32_t H, uint32_t TW, uint32_t TL, uint16_t Compression, const Bytes& Block) {
  const uint32_t tiles = ((W + TW - 1) / TW) * ((H + TL - 1) / TL);
  auto build = [&](uint32_t At) {
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    tb.Long(d, 256, {W});
    tb.Long(d, 257, {H});
    tb.Short(d, 258, {8});
    tb.Short(d, 259, {Compression});
    tb.Short(d, 262, {1});
    tb.Long(d, 322, {TW});
    tb.Long(d, 323, {TL});
    tb.Long(d, 324, std::vector<uint32_t>(tiles, At));
    tb.Long(d, 325, std::vector<uint32_t>(tiles, static_cast<uint32_t>(Block.size())));
    tb.AddBlob(Block);
    return tb.Build();
  };
  return build(static_cast<uint32_t>(build(0).size() - Block.size() - (Block.size() & 1)));
}

TEST(TiffStrips, TilesFarLargerThanTheirPageAreRefused) {
  // Every row of a tile is decoded whole: a page one pixel wide in tiles a
  // million pixels wide (each the same block) would decode a megabyte a row
  // for the one pixel it shows. Such tiles are refused before the picture
  // is allocated, with the reason; tiles a small page can justify load, and
  // so do tall ones, whose rows past the page are not decoded.
  const uint32_t wide = 1u << 20;
  struct Case {
    const char* name;
    Bytes file;
    bool refused;
  };
  for (const Case& c :
       {Case{"uncompressed", SharedTilePage(1, 128, wide, 1, 1, Bytes(16, 9)), true},
        Case{"Deflate", SharedTilePage(1, 128, wide, 1, 8, Deflate(Bytes(wide, 9))), true},
        // Rows past the page are not decoded.
        Case{"tiles far taller than the page", SharedTilePage(128, 1, 1, wide, 8, Deflate(Bytes(wide, 9))), false},
        Case{"one tile of a small page", SharedTilePage(3, 2, 512, 512, 8, Deflate(Bytes(512 * 512, 9))), false},
        Case{"tiles past a page's corner", SharedTilePage(300, 300, 256, 256, 8, Deflate(Bytes(256 * 256, 9))),
             false}}) {
    SCOPED_TRACE(c.name);
    Loaded l;
    StripsLoad(c.file, l);
    EXPECT_EQ(l.Abort.load(), c.refused) << l.Note.Get();
    EXPECT_EQ(l.Bitmap.IsEmpty(), c.refused);
    if (c.refused) EXPECT_NE(l.Note.Get().find("tiles of"), std::string::npos) << l.Note.Get();
    else EXPECT_EQ(l.Bitmap.GetPixels(l.Bitmap.GetWidth() - 1, l.Bitmap.GetHeight() - 1).r, 9);
  }
}

TEST(TiffStrips, YCbCrRowsSubsampledTwoByOneHoldWholeGroups) {
  // Each two pixels of a row are coded as Y0 Y1 Cb Cr, and a row of odd
  // width ends in a whole group too. Pages of every width, uncompressed,
  // Deflate and of 4-bit samples decode each pixel from its group.
  struct Group {
    uint32_t y0, y1, cb, cr;
  };
  auto group = [](uint32_t G, uint32_t Y, uint32_t Max) {
    return Group{(G * 5 + Y * 3 + 1) % Max, (G * 7 + Y + 4) % Max, (G * 11 + 2) % Max, (Y * 13 + 9) % Max};
  };
  for (uint16_t bits : {8, 4})
    for (uint16_t compression : {1, 8})
      for (uint32_t w : {1u, 2u, 3u, 6u}) {
        SCOPED_TRACE(std::to_string(w) + " wide, " + std::to_string(bits) + " bits, compression " +
                     std::to_string(compression));
        const uint32_t h = 3, max = 1u << bits, groups = (w + 1) / 2;
        Bytes raw;
        for (uint32_t y = 0; y < h; ++y) {
          Bytes row((groups * 4 * bits + 7) / 8, 0);
          for (uint32_t g = 0; g < groups; ++g) {
            const Group v = group(g, y, max);
            const uint32_t s[4] = {v.y0, v.y1, v.cb, v.cr};
            for (uint32_t k = 0; k < 4; ++k) {
              const uint32_t bit = (g * 4 + k) * bits;
              row[bit / 8] |= static_cast<uint8_t>(s[k] << (8 - bits - bit % 8));
            }
          }
          raw.insert(raw.end(), row.begin(), row.end());
        }
        const Bytes coded = compression == 8 ? Deflate(raw) : raw;
        tiffkit::Builder tb;
        const int d = tb.AddIfd();
        tb.Long(d, 256, {w});
        tb.Long(d, 257, {h});
        tb.Short(d, 258, {bits, bits, bits});
        tb.Short(d, 259, {compression});
        tb.Short(d, 262, {6});
        tb.Short(d, 277, {3});
        tb.Short(d, 530, {2, 1});
        tb.BlobOffset(d, 273, tb.AddBlob(coded));
        tb.Long(d, 279, {static_cast<uint32_t>(coded.size())});
        Loaded l;
        StripsLoad(tb.Build(), l);
        ASSERT_FALSE(l.Abort.load()) << l.Note.Get();
        ASSERT_EQ(l.Bitmap.GetWidth(), Integer(w));
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x) {
            const Group v = group(x / 2, y, max);
            const uint32_t widen = bits == 8 ? 1 : 255 / (max - 1);
            Byte ycc[3] = {Byte((x % 2 ? v.y1 : v.y0) * widen), Byte(v.cb * widen), Byte(v.cr * widen)}, bgr[3];
            LKConvertColorFunction(ycc, lkcmsYCBCR, bgr, lkcmsBGR, 1, nullptr);
            const TRGB got = l.Bitmap.GetPixels(Integer(x), Integer(y));
            EXPECT_EQ((Bytes{got.b, got.g, got.r}), (Bytes{bgr[0], bgr[1], bgr[2]})) << x << ", " << y;
          }
      }
}


// The abort flag and its reason for the decoders called directly.
struct BlockProgress {
  std::atomic<bool> abort{false};
  TLKAbortNote note;
  TProgressRec rec;
  BlockProgress() {
    rec.AbortFlag = &abort;
    rec.AbortNote = &note;
  }
};

// The strip and tile decoders called on a page's record as the page reader
// fills it: an 8-bit grey page of 10 x 6 held as two strips of 4 rows and as
// four tiles of 8 x 4 (the edge tiles cut to the page), then with its
// second block outside the file, which stops the page after the rows the
// first gave.
TEST(TiffStrips, StripsAndTilesOfARecordFillTheBitmap) {
  constexpr Integer kW = 10, kH = 6;
  auto sample = [](Integer X, Integer Y) { return Byte(X * 20 + Y * 3 + 1); };
  for (const bool tiled : {false, true}) {
    for (const bool outside : {false, true}) {
      SCOPED_TRACE(std::string(tiled ? "tiles" : "strips") + (outside ? ", second block outside" : ""));
      std::vector<Byte> file(8, 0);
      TTIFFVars v;
      v.ImageWidth = kW;
      v.ImageLength = kH;
      v.BitsPerSample = 8;
      v.Photometric = 1;
      std::vector<Integer>& offsets = tiled ? v.TileOffsets : v.StripOffsets;
      std::vector<Integer>& counts = tiled ? v.TileByteCounts : v.StripByteCounts;
      const Integer bw = tiled ? 8 : kW, bl = 4;
      for (Integer by = 0; by < kH; by += bl)
        for (Integer bx = 0; bx < kW; bx += bw) {
          offsets.push_back(static_cast<Integer>(file.size()));
          for (Integer y = by; y < by + bl && (tiled || y < kH); ++y)
            for (Integer x = bx; x < bx + bw; ++x) file.push_back(x < kW && y < kH ? sample(x, y) : Byte(0));
          counts.push_back(static_cast<Integer>(file.size()) - offsets.back());
        }
      if (tiled) v.TileWidth = bw, v.TileLength = bl;
      else v.RowsPerStrip = bl;
      if (outside) offsets[1] = 1 << 30;
      TMemoryStream m;
      m.Write(file.data(), static_cast<Integer>(file.size()));
      TTIFFEnv env;
      env.Stream = &m;
      TLKBitmap b;
      b.Allocate(kW, kH, TIFFPixelFormat(v, true));
      ASSERT_EQ(b.GetPixelFormat(), lk8g);
      b.Fill(0);
      BlockProgress pr;
      std::vector<Integer> reports;
      pr.rec.OnProgress = [&](TObject*, Integer p) { reports.push_back(p); };
      if (tiled) TIFFReadTiles(env, v, &b, pr.rec);
      else TIFFReadStrips(env, v, &b, pr.rec);
      EXPECT_EQ(pr.abort.load(), outside) << pr.note.Get();
      if (outside) EXPECT_NE(pr.note.Get().find("outside the file"), std::string::npos) << pr.note.Get();
      else EXPECT_FALSE(reports.empty());
      for (Integer y = 0; y < kH; ++y)
        for (Integer x = 0; x < kW; ++x) {
          // Strips: the second block holds rows 4 and 5; tiles: the right
          // part of rows 0 to 3.
          const bool lost = outside && (tiled ? (y < 4 && x >= 8) || y >= 4 : y >= 4);
          ASSERT_EQ(b.GetPixels_lk8(x, y), lost ? 0 : sample(x, y)) << x << "," << y;
        }
    }
  }
}

// One block decoded on its own, as the strip and tile readers decode each
// of theirs: an 8-bit grey block of 8 x 4 at column 8 of a 10-pixel page
// (cut to the page), raw or PackBits; blocks that do not fit the page or
// carry no data are refused with the picture untouched.
TEST(TiffStrips, OneBlockDecodesIntoItsPlace) {
  auto value = [](Integer X, Integer Y) { return Byte(100 + X * 7 + Y); };
  Bytes raw;
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 8; ++x) raw.push_back(value(x, y));
  Bytes packed;
  for (Integer y = 0; y < 4; ++y) {
    packed.push_back(7);  // a literal of eight bytes per row
    packed.insert(packed.end(), raw.begin() + y * 8, raw.begin() + y * 8 + 8);
  }
  struct Case {
    const char* name;
    uint16_t compression;
    TLKPixelFormat pf;
    Integer column, length;
    bool refused;
  } cases[] = {{"raw", 1, lk8g, 8, 32, false},        {"packbits", 32773, lk8g, 8, 36, false},
               {"column before the page", 1, lk8g, -1, 32, true}, {"column past the page", 1, lk8g, 10, 32, true},
               {"another pixel format", 1, lk1g, 0, 32, true}, {"no data", 1, lk8g, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTIFFVars v;
    v.ImageWidth = 10;
    v.ImageLength = 6;
    v.BitsPerSample = 8;
    v.Photometric = 1;
    v.Compression = c.compression;
    TLKBitmap b;
    b.Allocate(10, 6, c.pf);
    b.Fill(0);
    BlockProgress pr;
    const Bytes& data = c.compression == 1 ? raw : packed;
    TIFFReadBlock(v, &b, 1, c.column, data.data(), c.length, 8, 4, pr.rec);
    EXPECT_EQ(pr.abort.load(), c.refused) << pr.note.Get();
    if (c.pf != lk8g) continue;
    for (Integer y = 0; y < 6; ++y)
      for (Integer x = 0; x < 10; ++x) {
        const bool inside = !c.refused && y >= 1 && y < 5 && x >= 8;
        ASSERT_EQ(b.GetPixels_lk8(x, y), inside ? value(x - 8, y - 1) : 0) << x << "," << y;
      }
  }
}

// A palette page with an alpha sample: the sample is the pixel's alpha as
// stored, 255 opaque (as on grey pages with alpha), beside the map's colour.
TEST(TiffStrips, PaletteAlphaSampleIsTheAlphaAsStored) {
  tiffkit::Builder tb;
  const int d = tb.AddIfd();
  tb.Long(d, 256, {4});
  tb.Long(d, 257, {1});
  tb.Short(d, 258, {8, 8});
  tb.Short(d, 259, {1});
  tb.Short(d, 262, {3});
  tb.Short(d, 277, {2});
  tb.Long(d, 278, {1});
  tb.Short(d, 338, {2});
  std::vector<uint16_t> map(768, 0);
  map[0] = 0xFFFF;        // entry 0 red
  map[256 + 1] = 0xFFFF;  // entry 1 green
  map[512 + 2] = 0xFFFF;  // entry 2 blue
  tb.Short(d, 320, map);
  tb.BlobOffset(d, 273, tb.AddBlob({0, 255, 1, 0, 2, 128, 1, 255}));  // index, alpha
  tb.Long(d, 279, {8});
  Loaded l;
  StripsLoad(tb.Build(), l);
  ASSERT_FALSE(l.Abort.load()) << l.Note.Get();
  ASSERT_NE(l.Mask, nullptr);
  EXPECT_FALSE(l.Mask->GetFull());
  const Integer alpha[] = {255, 0, 128, 255};
  const Byte red[] = {255, 0, 0, 0}, green[] = {0, 255, 0, 255}, blue[] = {0, 0, 255, 0};
  for (Integer x = 0; x < 4; ++x) {
    EXPECT_EQ(l.Mask->GetPixel(x, 0), alpha[x]) << x;
    const TRGB c = l.Bitmap.GetPixels(x, 0);
    EXPECT_TRUE(c.r == red[x] && c.g == green[x] && c.b == blue[x])
        << x << ": " << Integer(c.r) << "," << Integer(c.g) << "," << Integer(c.b);
  }
}

// Below 8 bits too: the alpha sample of a palette page at 4, 2 and 1 bits
// is spread over 0..255 as stored (the largest sample is opaque), beside
// the map's colour of the index; in one plane and in separate planes.
TEST(TiffStrips, PaletteAlphaSampleBelowEightBitsIsTheAlphaAsStored) {
  for (const bool planar : {false, true})
  for (const uint16_t bits : {4, 2, 1}) {
    SCOPED_TRACE(testing::Message() << bits << " bits" << (planar ? ", separate planes" : ""));
    const uint32_t top = (1u << bits) - 1, entries = 1u << bits;
    // Index and alpha of each of five pixels: the row's bits do not fill
    // whole bytes at 1 and 2 bits.
    const uint32_t index[5] = {0, 1, 2 % entries, 1, 0};
    const uint32_t alpha[5] = {top, 0, top / 2 + (top > 1 ? 1 : 0), top, 0};
    // Samples of Bits bits, first bit first, into a row padded to bytes.
    auto pack = [&](const std::vector<uint32_t>& Samples) {
      Bytes row((Samples.size() * bits + 7) / 8, 0);
      uint32_t bit = 0;
      for (const uint32_t v : Samples)
        for (Integer b = bits - 1; b >= 0; --b, ++bit)
          if ((v >> b) & 1) row[bit / 8] |= Byte(0x80 >> (bit % 8));
      return row;
    };
    std::vector<uint32_t> both;
    for (Integer x = 0; x < 5; ++x) both.insert(both.end(), {index[x], alpha[x]});
    const Bytes chunky = pack(both), indices = pack({index, index + 5}), alphas = pack({alpha, alpha + 5});
    // The data block goes behind a mark, so its place in the file is found
    // and given as the strip offsets (one strip, or one strip a plane).
    Bytes block = {'P', 'I', 'X', 'E', 'L', 'S', '!', '!'};
    if (planar) {
      block.insert(block.end(), indices.begin(), indices.end());
      block.insert(block.end(), alphas.begin(), alphas.end());
    } else {
      block.insert(block.end(), chunky.begin(), chunky.end());
    }
    auto build = [&](uint32_t At) {
      tiffkit::Builder tb;
      const int d = tb.AddIfd();
      tb.Long(d, 256, {5});
      tb.Long(d, 257, {1});
      tb.Short(d, 258, {bits, bits});
      tb.Short(d, 259, {1});
      tb.Short(d, 262, {3});
      tb.Short(d, 277, {2});
      tb.Long(d, 278, {1});
      tb.Short(d, 284, {uint16_t(planar ? 2 : 1)});
      tb.Short(d, 338, {2});
      std::vector<uint16_t> map(3 * entries, 0);
      map[0] = 0xFFFF;                                 // entry 0 red
      map[entries + 1] = 0xFFFF;                       // entry 1 green
      if (entries > 2) map[2 * entries + 2] = 0xFFFF;  // entry 2 blue
      tb.Short(d, 320, map);
      if (planar) {
        tb.Long(d, 273, {At, At + uint32_t(indices.size())});
        tb.Long(d, 279, {uint32_t(indices.size()), uint32_t(alphas.size())});
      } else {
        tb.Long(d, 273, {At});
        tb.Long(d, 279, {uint32_t(chunky.size())});
      }
      tb.AddBlob(block);
      return tb.Build();
    };
    const Bytes first = build(0);
    const uint32_t at = uint32_t(std::search(first.begin(), first.end(), block.begin(), block.begin() + 8) - first.begin()) + 8;
    Loaded l;
    StripsLoad(build(at), l);
    ASSERT_FALSE(l.Abort.load()) << l.Note.Get();
    ASSERT_NE(l.Mask, nullptr);
    EXPECT_FALSE(l.Mask->GetFull());
    for (Integer x = 0; x < 5; ++x) {
      EXPECT_EQ(l.Mask->GetPixel(x, 0), Integer(alpha[x] * 255 / top)) << x;
      const TRGB c = l.Bitmap.GetPixels(x, 0);
      const TRGB want{Byte(index[x] == 2 ? 255 : 0), Byte(index[x] == 1 ? 255 : 0), Byte(index[x] == 0 ? 255 : 0)};
      EXPECT_TRUE(c == want) << x << ": " << Integer(c.r) << "," << Integer(c.g) << "," << Integer(c.b);
    }
  }
}

// Pages of 16-bit samples with a map or an alpha sample: a palette page
// indexes a map of 65,536 entries, an alpha sample and a grey sample give
// their high byte; in both byte orders, on two rows. (Such pages read
// black, opaque, and reported success.) Read without their alpha, they
// give the same colours and no mask.
TEST(TiffStrips, SixteenBitPaletteAndGreyPagesWithAlpha) {
  const struct {
    const char* Name;
    uint16_t Photometric, Samples;
    std::vector<uint16_t> Pixels;  // the samples of three pixels
    Byte Red[3], Green[3], Blue[3];
    Integer Alpha[3];  // -1: no mask
  } cases[] = {
      {"palette", 3, 1, {0, 1, 2}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {-1, -1, -1}},
      {"palette and alpha", 3, 2, {0, 0xFFFF, 1, 0, 2, 0x80FF}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 128}},
      {"grey and alpha", 1, 2, {0, 0xFFFF, 0xFFFF, 0, 0x8000, 0x80FF}, {0, 255, 128}, {0, 255, 128}, {0, 255, 128},
       {255, 0, 128}},
      {"inverted grey and alpha", 0, 2, {0, 0xFFFF, 0xFFFF, 0, 0x8000, 0x80FF}, {255, 0, 127}, {255, 0, 127},
       {255, 0, 127}, {255, 0, 128}},
  };
  for (const auto& c : cases)
    for (const bool le : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.Name << (le ? ", little-endian" : ", big-endian"));
      tiffkit::Builder tb(le);
      const int d = tb.AddIfd();
      tb.Long(d, 256, {3});
      tb.Long(d, 257, {2});
      tb.Short(d, 258, std::vector<uint16_t>(c.Samples, 16));
      tb.Short(d, 259, {1});
      tb.Short(d, 262, {c.Photometric});
      tb.Short(d, 277, {c.Samples});
      tb.Long(d, 278, {2});
      if (c.Samples == 2) tb.Short(d, 338, {2});
      if (c.Photometric == 3) {
        std::vector<uint16_t> map(3 * 65536, 0);
        map[0] = 0xFFFF;              // entry 0 red
        map[65536 + 1] = 0xFFFF;      // entry 1 green
        map[2 * 65536 + 2] = 0xFFFF;  // entry 2 blue
        tb.Short(d, 320, map);
      }
      Bytes data;
      for (int row = 0; row < 2; ++row)
        for (const uint16_t v : c.Pixels) {
          const Byte lo = Byte(v & 0xFF), hi = Byte(v >> 8);
          data.push_back(le ? lo : hi);
          data.push_back(le ? hi : lo);
        }
      tb.BlobOffset(d, 273, tb.AddBlob(data));
      tb.Long(d, 279, {uint32_t(data.size())});
      const Bytes file = tb.Build();
      for (const bool ignoreAlpha : {false, true}) {
        SCOPED_TRACE(ignoreAlpha ? "alpha ignored" : "alpha read");
        Loaded l;
        StripsLoad(file, l, true, ignoreAlpha);
        ASSERT_FALSE(l.Abort.load()) << l.Note.Get();
        ASSERT_EQ(l.Bitmap.GetWidth(), 3);
        ASSERT_EQ(l.Bitmap.GetHeight(), 2);
        const bool alpha = c.Alpha[0] >= 0 && !ignoreAlpha;
        ASSERT_EQ(l.Mask != nullptr, alpha);
        if (alpha) EXPECT_FALSE(l.Mask->GetFull());
        for (Integer y = 0; y < 2; ++y)
          for (Integer x = 0; x < 3; ++x) {
            const TRGB got = l.Bitmap.GetPixels(x, y);
            EXPECT_TRUE(got == (TRGB{c.Blue[x], c.Green[x], c.Red[x]}))
                << x << "," << y << ": " << Integer(got.r) << "," << Integer(got.g) << "," << Integer(got.b);
            if (alpha) EXPECT_EQ(l.Mask->GetPixel(x, y), c.Alpha[x]) << x << "," << y;
          }
      }
    }
}

// Picture as a JPEG file of its own.
Bytes JpegOf(TLKBitmap& Picture) {
  TMemoryStream m;
  TIOParamsVals jp(nullptr);
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  WriteJPegStream(&m, &Picture, jp, pr);
  const Byte* b = static_cast<const Byte*>(m.GetMemory());
  return Bytes(b, b + m.GetSize());
}

// A stop asked at the first report of a JPEG-coded page ends its decoding
// there, as it ends a JPEG file's: no report comes after it and the flag
// stays set. Pages in one JPEG strip (new and old style, as the writer makes
// them) and an old-style page of four strips, each a JPEG of its own that
// fills its own rows.
TEST(TiffStrips, JpegPagesStopWhenTheCallerAsks) {
  TLKBitmap picture;
  picture.Allocate(64, 480, lk24RGB);
  for (Integer y = 0; y < 480; ++y) {
    auto* px = static_cast<TRGB*>(picture.GetScanLine(y));
    for (Integer x = 0; x < 64; ++x) px[x] = TRGB{Byte(x * 4), Byte(y / 2), Byte(x ^ y)};
  }
  auto written = [&](TIOTIFFCompression Compression) {
    TMemoryStream m;
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = Compression;
    std::atomic<bool> abort{false};
    TProgressRec pr;
    pr.AbortFlag = &abort;
    TIFFWriteStream(&m, false, &picture, p, pr);
    EXPECT_FALSE(abort.load());
    const Byte* b = static_cast<const Byte*>(m.GetMemory());
    return Bytes(b, b + m.GetSize());
  };
  // Old style, four strips of 8 rows, each a whole JPEG.
  std::vector<Bytes> jpegs;
  for (int s = 0; s < 4; ++s) {
    TLKBitmap band;
    band.Allocate(16, 8, lk24RGB);
    for (Integer y = 0; y < 8; ++y) {
      auto* px = static_cast<TRGB*>(band.GetScanLine(y));
      for (Integer x = 0; x < 16; ++x) px[x] = TRGB{Byte(40 * s), Byte(x * 16), Byte(y * 30)};
    }
    jpegs.push_back(JpegOf(band));
  }
  const Bytes strips = tiffkit::OldJpegPage(16, 32, 8, {}, jpegs);
  const struct {
    const char* Name;
    Bytes File;
  } cases[] = {{"one JPEG strip", written(ioTIFF_JPEG)},
               {"old style, one stream", written(ioTIFF_OLDJPEG)},
               {"old style, four strips", strips}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool stop : {false, true}) {
      TMemoryStream s;
      s.Write(c.File.data(), static_cast<Integer>(c.File.size()));
      s.SetPosition(0);
      std::atomic<bool> abort{false};
      TLKAbortNote note;
      TProgressRec pr;
      pr.AbortFlag = &abort;
      pr.AbortNote = &note;
      Integer reports = 0, afterStop = 0;
      pr.OnProgress = [&](TObject*, Integer) {
        if (abort.load()) ++afterStop;
        ++reports;
        if (stop) abort = true;
      };
      TLKBitmap b;
      TIOParamsVals p(nullptr);
      Integer pages = 0;
      TIFFReadStream(&b, &s, pages, &p, pr, false, nullptr, false, false, false);
      EXPECT_GT(reports, 0);
      if (stop) {
        EXPECT_TRUE(abort.load());
        EXPECT_EQ(afterStop, 0) << "of " << reports << " reports";
      } else {
        EXPECT_FALSE(abort.load()) << note.Get();
        // Each strip of its own JPEG fills its own rows (blue 40 a strip).
        if (c.File == strips)
          for (Integer y = 0; y < 32; ++y) EXPECT_NEAR(b.GetPixels(5, y).b, 40 * (y / 8), 8) << y;
      }
    }
  }
}

// The record a JPEG block is decoded with: the decoder fails on its own
// flag, reporting or not; its reports and its reason reach the caller only
// when it reports; a stop the caller asked sets the decoder's flag at its
// next report either way.
TEST(TiffStrips, JpegBlocksDecodeOnTheirOwnFlag) {
  for (const bool reports : {false, true}) {
    SCOPED_TRACE(reports ? "reporting" : "silent");
    std::atomic<bool> stop{false}, own{false};
    TLKAbortNote note;
    Integer heard = 0;
    TProgressRec caller;
    caller.AbortFlag = &stop;
    caller.AbortNote = &note;
    caller.OnProgress = [&](TObject*, Integer) { ++heard; };
    TProgressRec p = TIFFJpegProgress(caller, own, reports);
    EXPECT_EQ(p.AbortFlag, &own);
    LKAbort(p, "JPEG: damaged");
    EXPECT_TRUE(own.load());
    EXPECT_FALSE(stop.load());
    EXPECT_EQ(note.Get(), reports ? "JPEG: damaged" : "");
    own = false;
    ASSERT_TRUE(p.OnProgress);
    p.OnProgress(nullptr, 50);
    EXPECT_EQ(heard, reports ? 1 : 0);
    EXPECT_FALSE(own.load());
    stop = true;
    p.OnProgress(nullptr, 60);
    EXPECT_TRUE(own.load());
  }
}


// An old-style JPEG page of one stream reads a JPEG of up to its stated
// size and 16 pixels more either way (the padding to whole blocks), down to
// a single pixel; a JPEG larger than that is refused.
TEST(TiffStrips, OldStyleJpegStreamsMayExceedTheirPageByTheirPadding) {
  struct Case {
    const char* Name;
    uint32_t PageW, PageH;
    Integer JpegW, JpegH;
    bool Read;
  } cases[] = {
      {"as stated", 64, 8, 64, 8, true},        {"a pixel", 1, 1, 1, 1, true},
      {"16 wider", 16, 16, 32, 16, true},       {"16 taller", 16, 16, 16, 32, true},
      {"17 wider", 16, 16, 33, 16, false},      {"17 taller", 16, 16, 16, 33, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKBitmap picture;
    picture.Allocate(c.JpegW, c.JpegH, lk24RGB);
    picture.Fill(0x80);
    const Bytes jpeg = JpegOf(picture);
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    tb.Long(d, 256, {c.PageW});
    tb.Long(d, 257, {c.PageH});
    tb.Short(d, 258, {8, 8, 8});
    tb.Short(d, 259, {6});
    tb.Short(d, 262, {6});
    tb.Short(d, 277, {3});
    tb.BlobOffset(d, 513, tb.AddBlob(jpeg));
    tb.Long(d, 514, {uint32_t(jpeg.size())});
    Loaded l;
    StripsLoad(tb.Build(), l, false);
    EXPECT_EQ(l.Abort.load(), !c.Read) << l.Note.Get();
    if (c.Read) EXPECT_EQ(l.Bitmap.GetWidth(), c.JpegW);
  }
}

// Samples of 9 to 15 bits, grey and RGB, in either byte order: into 24 bits
// the top 8 bits of each, as 16-bit samples give; in the page's own format
// 16-bit samples with the bits repeated below.
TEST(TiffStrips, SamplesOfNineToFifteenBitsKeepTheirTopBits) {
  for (uint16_t bits : {9, 10, 12, 14, 15})
    for (uint16_t samples : {1, 3})
      for (bool le : {true, false}) {
        Layout l;
        l.Bits = bits, l.Samples = samples, l.Photometric = samples == 1 ? 1 : 2, l.LittleEndian = le;
        SCOPED_TRACE(Name(l));
        const Bytes file = Page(l, Strips(l));
        Loaded wide;
        StripsLoad(file, wide, false);
        ASSERT_FALSE(wide.Abort.load()) << wide.Note.Get();
        ASSERT_EQ(wide.Bitmap.GetPixelFormat(), lk24RGB);
        Loaded own;
        StripsLoad(file, own);
        ASSERT_FALSE(own.Abort.load()) << own.Note.Get();
        ASSERT_EQ(own.Bitmap.GetPixelFormat(), samples == 1 ? lk16g : lk48RGB);
        for (uint32_t y = 0; y < l.H; ++y) {
          const auto* words = static_cast<const uint16_t*>(own.Bitmap.GetScanLine(Integer(y)));
          for (uint32_t x = 0; x < l.W; ++x) {
            auto sample = [&](uint32_t c) { return StripsSample(l, x, y, samples == 1 ? 0 : c); };
            const TRGB c = wide.Bitmap.GetPixels(Integer(x), Integer(y));
            EXPECT_EQ((Bytes{c.r, c.g, c.b}),
                      (Bytes{Byte(sample(0) >> (bits - 8)), Byte(sample(1) >> (bits - 8)), Byte(sample(2) >> (bits - 8))}))
                << x << ", " << y;
            for (uint32_t k = 0; k < samples; ++k)
              EXPECT_EQ(words[x * samples + k], uint16_t(sample(k) << (16 - bits) | sample(k) >> (2 * bits - 16)))
                  << x << ", " << y;
          }
        }
      }
}

TEST(TiffStrips, ImageMagicksTenAndTwelveBitPagesReadAsItReadsThem) {
  if (!filekit::HaveImageMagick()) GTEST_SKIP() << "no ImageMagick";
  filekit::TempDir dir("tiffdepths");
  const std::string png = dir / "src.png";
  ASSERT_TRUE(filekit::RunTool(filekit::ImageMagick() + " -size 13x7 gradient:'#FF3080'-'#10C0E0' '" + png + "'"));
  for (const char* depth : {"10", "12"})
    for (const char* endian : {"LSB", "MSB"})
      for (const char* colours : {"", "-colorspace Gray"}) {
        SCOPED_TRACE(std::string(depth) + " bits, " + endian + " " + colours);
        const std::string tif = dir / "t.tif";
        ASSERT_TRUE(filekit::RunTool(filekit::ImageMagick() + " '" + png + "' " + colours + " -depth " + depth +
                                     " -endian " + endian + " -compress none '" + tif + "'"));
        Integer w = 0, h = 0;
        const Bytes peer = codeckit::PeerRGBA(tif, w, h);
        ASSERT_FALSE(peer.empty());
        Loaded l;
        StripsLoad(filekit::LoadFile(tif), l, false);
        ASSERT_FALSE(l.Abort.load()) << l.Note.Get();
        ASSERT_EQ(l.Bitmap.GetWidth(), w);
        EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(l.Bitmap, l.Mask), peer, 1, false), 0);
      }
}

// A light grey of luma 235 reads 235, as the peers read it; other samples
// convert as those of subsampled pages do. Chunky and in planes.
TEST(TiffStrips, YCbCrPagesWithoutSubsamplingReadAsStored) {
  for (uint16_t planar : {1, 2}) {
    SCOPED_TRACE(planar);
    Layout l;
    l.Photometric = 6, l.Subsampling = {1, 1}, l.Planar = planar;
    Loaded got;
    StripsLoad(Page(l, Strips(l)), got, false);
    ASSERT_FALSE(got.Abort.load()) << got.Note.Get();
    for (uint32_t y = 0; y < l.H; ++y)
      for (uint32_t x = 0; x < l.W; ++x) {
        Byte ycc[3] = {Byte(StripsSample(l, x, y, 0)), Byte(StripsSample(l, x, y, 1)), Byte(StripsSample(l, x, y, 2))};
        Byte bgr[3];
        LKConvertColorFunction(ycc, lkcmsYCBCR, bgr, lkcmsBGR, 1, nullptr);
        const TRGB c = got.Bitmap.GetPixels(Integer(x), Integer(y));
        EXPECT_EQ((Bytes{c.b, c.g, c.r}), (Bytes{bgr[0], bgr[1], bgr[2]})) << x << ", " << y;
      }
  }
  tiffkit::Builder tb;
  const int d = tb.AddIfd();
  tb.Long(d, 256, {2});
  tb.Long(d, 257, {1});
  tb.Short(d, 258, {8, 8, 8});
  tb.Short(d, 259, {1});
  tb.Short(d, 262, {6});
  tb.Short(d, 277, {3});
  tb.Short(d, 530, {1, 1});
  tb.BlobOffset(d, 273, tb.AddBlob({235, 128, 128, 16, 128, 128}));
  tb.Long(d, 279, {6});
  Loaded grey;
  StripsLoad(tb.Build(), grey, false);
  ASSERT_FALSE(grey.Abort.load()) << grey.Note.Get();
  EXPECT_TRUE(grey.Bitmap.GetPixels(0, 0) == (TRGB{235, 235, 235}));
  EXPECT_TRUE(grey.Bitmap.GetPixels(1, 0) == (TRGB{16, 16, 16}));
}

// Whatever ExtraSamples says of the fourth sample of a 16-bit RGB page, in
// either byte order and either planar layout, it is the alpha (its high
// byte), as it is at 8 bits.
TEST(TiffStrips, SixteenBitRgbaPagesKeepTheirAlpha) {
  for (int extra : {0, 1, 2})
    for (bool le : {true, false})
      for (uint16_t planar : {1, 2}) {
        Layout l;
        l.Bits = 16, l.Samples = 4, l.Extra = extra, l.LittleEndian = le, l.Planar = planar;
        SCOPED_TRACE(Name(l) + ", extra samples " + std::to_string(extra));
        Loaded got;
        StripsLoad(Page(l, Strips(l)), got);
        ASSERT_FALSE(got.Abort.load()) << got.Note.Get();
        ASSERT_NE(got.Mask, nullptr);
        for (uint32_t y = 0; y < l.H; ++y)
          for (uint32_t x = 0; x < l.W; ++x) {
            auto top = [&](uint32_t k) { return Byte(StripsSample(l, x, y, k) >> 8); };
            const TRGB c = got.Bitmap.GetPixels(Integer(x), Integer(y));
            EXPECT_EQ((Bytes{c.r, c.g, c.b}), (Bytes{top(0), top(1), top(2)})) << x << ", " << y;
            EXPECT_EQ(got.Mask->GetPixel(Integer(x), Integer(y)), top(3)) << x << ", " << y;
          }
      }
}

// Pages no conversion reads are refused with a reason, in either road, not
// read black with the abort flag clear.
TEST(TiffStrips, PagesNoConversionReadsAreRefusedWithAReason) {
  std::vector<std::pair<const char*, Layout>> cases;
  Layout ycc22;
  ycc22.Photometric = 6, ycc22.Subsampling = {2, 2};
  cases.push_back({"YCbCr subsampled 2 x 2, uncompressed", ycc22});
  Layout ycc44 = ycc22;
  ycc44.Subsampling = {4, 4};
  cases.push_back({"YCbCr subsampled 4 x 4, uncompressed", ycc44});
  Layout rgb2;
  rgb2.Samples = 2;
  cases.push_back({"RGB of two samples", rgb2});
  Layout cmy;
  cmy.Photometric = 5;
  cases.push_back({"separated, three inks", cmy});
  Layout mask;
  mask.Samples = 1, mask.Photometric = 4;
  cases.push_back({"transparency mask of 8 bits", mask});
  Layout logl;
  logl.Bits = 16, logl.Samples = 1, logl.Photometric = 32844;
  cases.push_back({"LogL", logl});
  Layout planes12;
  planes12.Bits = 12, planes12.Planar = 2;
  cases.push_back({"12-bit RGB in planes", planes12});
  Layout palette12;
  palette12.Bits = 12, palette12.Samples = 1, palette12.Photometric = 3;
  cases.push_back({"12-bit palette indexes", palette12});
  Layout predicted12;
  predicted12.Bits = 12, predicted12.Samples = 1, predicted12.Photometric = 1, predicted12.Compression = 8;
  predicted12.Predictor = 2;
  cases.push_back({"12-bit grey with the horizontal predictor", predicted12});
  for (const auto& [name, l] : cases)
    for (bool native : {false, true}) {
      SCOPED_TRACE(std::string(name) + (native ? ", native" : ""));
      Loaded got;
      // Other bytes in the picture first: whatever the reader leaves shows.
      got.Bitmap.Allocate(Integer(l.W), Integer(l.H), lk24RGB);
      for (Integer y = 0; y < Integer(l.H); ++y) std::memset(got.Bitmap.GetScanLine(y), 0xAB, got.Bitmap.GetRowLen());
      StripsLoad(Page(l, Strips(l, l.Compression == 8 ? Deflate : nullptr)), got, native);
      EXPECT_TRUE(got.Abort.load());
      EXPECT_NE(got.Note.Get(), "");
      // A page refused by its header leaves the picture alone; one whose rows
      // are refused leaves none of the older bytes.
      Int64 older = 0, pixels = 0;
      for (Integer y = 0; y < got.Bitmap.GetHeight(); ++y) {
        const Byte* row = static_cast<const Byte*>(got.Bitmap.GetScanLine(y));
        const Integer n = got.Bitmap.GetWidth() * got.Bitmap.GetBitCount() / 8;
        older += std::count(row, row + n, Byte{0xAB});
        pixels += n;
      }
      EXPECT_TRUE(older == 0 || older == pixels) << older << " of " << pixels << " bytes are older ones";
    }
}

}  // namespace
