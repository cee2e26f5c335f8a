// The TIFF row decoder called row by row on blocks made in code (every
// coding it takes, the state it carries between rows, the spreading of small
// samples and the predictor), and the separate-plane block reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "codecs/tiff/ccitt.h"
#include "codecs/tiff/tifflzw.h"
#include "codecs/tiff/tiffvars.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "platform/classes.h"

namespace tiffrowplanes_test {
namespace {

using Bytes = std::vector<Byte>;

Bytes StreamBytes(TMemoryStream& S) {
  Bytes out(static_cast<size_t>(S.GetSize()));
  S.SetPosition(0);
  if (!out.empty()) S.Read(out.data(), static_cast<Integer>(out.size()));
  return out;
}

// Rows coded with the library's LZW encoder, one stream for the block.
Bytes LzwBlock(const std::vector<Bytes>& Rows) {
  TMemoryStream s;
  std::intptr_t state = 0;
  for (const Bytes& r : Rows) TIFFLZWCompress(r.data(), static_cast<Integer>(r.size()), &s, state);
  TIFFLZWCompress(nullptr, 0, &s, state);
  return StreamBytes(s);
}

// Decodes Count rows through TIFFDecodeRow into copies of RowBytes bytes.
std::vector<Bytes> DecodeRows(const Bytes& Data, const TTIFFVars& V, Integer Width, Integer Count, size_t RowBytes,
                              Integer* Decoded = nullptr) {
  TTIFFRowState state;
  std::vector<Bytes> out;
  for (Integer r = 0; r < Count; ++r) {
    const Byte* row = nullptr;
    if (!TIFFDecodeRow(row, Data.data(), static_cast<Integer>(Data.size()), V, Width, state)) break;
    out.emplace_back(row, row + RowBytes);
  }
  if (Decoded) *Decoded = static_cast<Integer>(out.size());
  return out;
}

TTIFFVars Vars(Integer Compression, Integer Bits, Integer Samples, Integer Photometric) {
  TTIFFVars v;
  v.Compression = Compression;
  v.BitsPerSample = Bits;
  v.SamplesPerPixel = Samples;
  v.Photometric = Photometric;
  v.LZW = TIFFLZWDecompress;
  return v;
}

// Every coding the row decoder takes, on a bilevel page of three rows: the
// fax codings carry their bit position and reference row from row to row.
TEST(TiffRowDecode, FaxLzwPackBitsAndRawRowsDecodeRowByRow) {
  constexpr Integer kW = 37;
  constexpr size_t kRowBytes = (kW + 7) / 8;
  // Encoders take 1 as black; decoded rows give 1 for white.
  std::vector<Bytes> black(3, Bytes(kRowBytes, 0));
  for (Integer x = 3; x < 20; ++x) black[0][x / 8] |= Byte(0x80 >> (x % 8));
  for (Integer x = 5; x < 22; ++x) black[1][x / 8] |= Byte(0x80 >> (x % 8));
  for (Integer x = 30; x < kW; ++x) black[2][x / 8] |= Byte(0x80 >> (x % 8));
  std::vector<Bytes> white = black;
  for (Bytes& r : white)
    for (size_t i = 0; i < kRowBytes; ++i) r[i] = Byte(~r[i]);
  auto sameBits = [&](const Bytes& A, const Bytes& B) {
    for (Integer x = 0; x < kW; ++x)
      if (((A[x / 8] >> (7 - x % 8)) & 1) != ((B[x / 8] >> (7 - x % 8)) & 1)) return false;
    return true;
  };

  struct Case {
    const char* name;
    Integer compression, t4;
  } cases[] = {{"modified Huffman", 2, 0}, {"G3 1-D", 3, 0}, {"G3 2-D", 3, 1}, {"G4", 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream s;
    TCCITTEncoder enc;
    for (const Bytes& r : black) {
      if (c.compression == 2) CCITTHuffmanPutLine(r.data(), kW, &s, nullptr, 1);
      else if (c.compression == 4) CCITTHuffmanPutLineG4(r.data(), kW, &s, enc, nullptr, 1);
      else if (c.t4 & 1) CCITTHuffmanPutLineG32D(r.data(), kW, &s, enc, nullptr, 1);
      else CCITTHuffmanPutLineG3(r.data(), kW, &s, enc, nullptr, 1);
    }
    if (c.compression == 4) CCITTHuffmanPutLineG4(nullptr, kW, &s, enc, nullptr, 1);
    else if (c.compression == 3 && (c.t4 & 1)) CCITTHuffmanPutLineG32D(nullptr, kW, &s, enc, nullptr, 1);
    else if (c.compression == 3) CCITTHuffmanPutLineG3(nullptr, kW, &s, enc, nullptr, 1);
    TTIFFVars v = Vars(c.compression, 1, 1, 0);
    v.T4Options = c.t4;
    Integer n = 0;
    const std::vector<Bytes> rows = DecodeRows(StreamBytes(s), v, kW, 3, kRowBytes, &n);
    ASSERT_EQ(n, 3);
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(sameBits(rows[r], white[r])) << "row " << r;
  }

  // LZW and PackBits rows, then uncompressed ones: the decoder stops when
  // the data holds no further row.
  const Bytes lzw = LzwBlock(white);
  Bytes packed;
  for (const Bytes& r : white) {
    packed.push_back(Byte(0x80));  // -128 is passed over
    packed.push_back(Byte(kRowBytes - 1));
    packed.insert(packed.end(), r.begin(), r.end());
  }
  Bytes raw;
  for (const Bytes& r : white) raw.insert(raw.end(), r.begin(), r.end());
  for (const auto& [name, compression, data] :
       {std::tuple<const char*, Integer, Bytes>{"LZW", 5, lzw}, {"PackBits", 32773, packed}, {"raw", 1, raw}}) {
    SCOPED_TRACE(name);
    Integer n = 0;
    const std::vector<Bytes> rows = DecodeRows(data, Vars(compression, 1, 1, 0), kW, 5, kRowBytes, &n);
    EXPECT_EQ(n, 3);
    for (int r = 0; r < std::min<Integer>(n, 3); ++r) EXPECT_EQ(rows[r], white[r]) << "row " << r;
  }

  // Codings that decode whole blocks, no data and no width are refused.
  TTIFFRowState state;
  const Byte* row = reinterpret_cast<const Byte*>(1);
  EXPECT_FALSE(TIFFDecodeRow(row, raw.data(), Integer(raw.size()), Vars(8, 8, 1, 1), 4, state));
  EXPECT_EQ(row, nullptr);
  EXPECT_FALSE(TIFFDecodeRow(row, raw.data(), Integer(raw.size()), Vars(7, 8, 3, 2), 4, state));
  EXPECT_FALSE(TIFFDecodeRow(row, nullptr, 10, Vars(1, 8, 1, 1), 4, state));
  EXPECT_FALSE(TIFFDecodeRow(row, raw.data(), Integer(raw.size()), Vars(1, 8, 1, 1), 0, state));
}

// After decoding, samples below 8 bits are spread to a byte each (4-bit
// grey moved up over the whole range) and the predictor is undone, in 8
// and 16 bits, in the file's byte order.
TEST(TiffRowDecode, SamplesAreSpreadAndThePredictorUndone) {
  // 4-bit grey: nibbles 0, 5, 15 become 0, 85, 255.
  {
    const Bytes data = {0x05, 0xF0};
    const std::vector<Bytes> rows = DecodeRows(data, Vars(1, 4, 1, 1), 3, 1, 3);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Bytes{0, 85, 255}));
  }
  // 2-bit palette indexes stay indexes.
  {
    const Bytes data = {0x1B};  // 0 1 2 3
    const std::vector<Bytes> rows = DecodeRows(data, Vars(1, 2, 1, 3), 4, 1, 4);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Bytes{0, 1, 2, 3}));
  }
  // 8-bit RGB differences through LZW.
  {
    const Bytes want = {10, 20, 30, 11, 22, 33, 200, 100, 50};
    Bytes diff = want;
    for (size_t i = 8; i >= 3; --i) diff[i] = Byte(want[i] - want[i - 3]);
    TTIFFVars v = Vars(5, 8, 3, 2);
    v.Predictor = 2;
    const std::vector<Bytes> rows = DecodeRows(LzwBlock({diff}), v, 3, 1, 9);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], want);
  }
  // 16-bit grey differences in both byte orders.
  for (const bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    const Word want[3] = {1000, 64000, 3};
    Bytes diff(6), expect(6);
    for (int i = 0; i < 3; ++i) {
      const Word d = Word(want[i] - (i ? want[i - 1] : 0));
      diff[2 * i + (le ? 0 : 1)] = Byte(d);
      diff[2 * i + (le ? 1 : 0)] = Byte(d >> 8);
      expect[2 * i + (le ? 0 : 1)] = Byte(want[i]);
      expect[2 * i + (le ? 1 : 0)] = Byte(want[i] >> 8);
    }
    TTIFFVars v = Vars(5, 16, 1, 1);
    v.Predictor = 2;
    v.LittleEndian = le;
    const std::vector<Bytes> rows = DecodeRows(LzwBlock({diff}), v, 3, 1, 6);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], expect);
  }
}

// RGB packed five bits a channel in one 16-bit sample: each channel
// spreads over the whole range, so 31 is 255 (white stays white).
TEST(TiffRowDecode, FiveBitChannelsReachTheWholeRange) {
  const Word words[4] = {0x7FFF, 0x0000, 0x0001 | (16 << 5) | (30 << 10), 0x001F};
  Bytes data;
  for (const Word w : words) {
    data.push_back(Byte(w));
    data.push_back(Byte(w >> 8));
  }
  TTIFFVars v = Vars(1, 16, 1, 2);
  v.ImageWidth = 4;
  v.ImageLength = 1;
  TLKBitmap b;
  b.Allocate(4, 1, lk24RGB);
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TIFFReadBlock(v, &b, 0, 0, data.data(), Integer(data.size()), 4, 1, pr);
  ASSERT_FALSE(abort.load());
  auto widen = [](int V5) { return Byte(V5 * 255 / 31); };
  const TRGB want[4] = {{255, 255, 255}, {0, 0, 0}, {widen(1), widen(16), widen(30)}, {widen(31), 0, 0}};
  for (Integer x = 0; x < 4; ++x) {
    const TRGB px = b.GetPixels_lk24RGB(x, 0);
    EXPECT_EQ(px.b, want[x].b) << x;
    EXPECT_EQ(px.g, want[x].g) << x;
    EXPECT_EQ(px.r, want[x].r) << x;
  }
}

struct PlanesProgress {
  std::atomic<bool> abort{false};
  TLKAbortNote note;
  TProgressRec rec;
  std::vector<Integer> reports;
  PlanesProgress() {
    rec.AbortFlag = &abort;
    rec.AbortNote = &note;
    rec.OnProgress = [this](TObject*, Integer P) { reports.push_back(P); };
  }
};

// Three planes of 8-bit RGB decoded side by side into blue-green-red
// pixels, uncompressed and LZW (one decoder state per plane); a plane
// without data, a damaged plane and planes the reader does not combine set
// the abort flag, keeping the rows decoded before.
TEST(TiffPlanarBlock, ThreePlanesCombineIntoPixels) {
  constexpr Integer kW = 5, kH = 4;
  auto sample = [](int Plane, Integer X, Integer Y) { return Byte(40 * Plane + 9 * X + 3 * Y + 1); };
  std::vector<std::vector<Bytes>> planeRows(3, std::vector<Bytes>(kH, Bytes(kW)));
  for (int p = 0; p < 3; ++p)
    for (Integer y = 0; y < kH; ++y)
      for (Integer x = 0; x < kW; ++x) planeRows[p][y][x] = sample(p, x, y);

  for (const Integer compression : {1, 5}) {
    SCOPED_TRACE(compression);
    std::vector<Bytes> blocks(3);
    for (int p = 0; p < 3; ++p) {
      if (compression == 5) blocks[p] = LzwBlock(planeRows[p]);
      else
        for (const Bytes& r : planeRows[p]) blocks[p].insert(blocks[p].end(), r.begin(), r.end());
    }
    TTIFFVars v = Vars(compression, 8, 3, 2);
    v.ImageWidth = kW;
    v.ImageLength = kH + 2;
    v.PlanarConfig = 2;
    TLKBitmap b;
    b.Allocate(kW, kH + 2, lk24RGB);
    b.Fill(0);
    const Byte* data[3] = {blocks[0].data(), blocks[1].data(), blocks[2].data()};
    const Integer lengths[3] = {Integer(blocks[0].size()), Integer(blocks[1].size()), Integer(blocks[2].size())};
    PlanesProgress pr;
    pr.rec.Step = 100.0 / kH;
    TIFFReadPlanarBlock(v, &b, 1, data, lengths, kW, kH, pr.rec);
    ASSERT_FALSE(pr.abort.load()) << pr.note.Get();
    EXPECT_EQ(pr.reports, (std::vector<Integer>{25, 50, 75, 100}));
    for (Integer y = 0; y < kH + 2; ++y)
      for (Integer x = 0; x < kW; ++x) {
        const TRGB px = b.GetPixels_lk24RGB(x, y);
        const bool inside = y >= 1 && y <= kH;
        ASSERT_EQ(px.r, inside ? sample(0, x, y - 1) : 0) << x << "," << y;
        ASSERT_EQ(px.g, inside ? sample(1, x, y - 1) : 0);
        ASSERT_EQ(px.b, inside ? sample(2, x, y - 1) : 0);
      }

    // A blue plane holding two rows only stops the block after them.
    TLKBitmap cut;
    cut.Allocate(kW, kH, lk24RGB);
    cut.Fill(0);
    Integer cutLengths[3] = {lengths[0], lengths[1], compression == 1 ? 2 * kW : 0};
    if (compression == 5) {
      blocks[2] = LzwBlock({planeRows[2][0], planeRows[2][1]});
      data[2] = blocks[2].data();
      cutLengths[2] = Integer(blocks[2].size());
    }
    PlanesProgress pr2;
    TIFFReadPlanarBlock(v, &cut, 0, data, cutLengths, kW, kH, pr2.rec);
    EXPECT_TRUE(pr2.abort.load());
    EXPECT_NE(pr2.note.Get().find("plane 2"), std::string::npos) << pr2.note.Get();
    for (Integer x = 0; x < kW; ++x) EXPECT_EQ(cut.GetPixels_lk24RGB(x, 1).b, sample(2, x, 1));
    for (Integer x = 0; x < kW; ++x) EXPECT_EQ(cut.GetPixels_lk24RGB(x, 3).r, 0);
  }

  // Refused: a plane without data, a bitmap of another format, a first row
  // past the picture, and JPEG planes.
  const Bytes some(kW * kH, 7);
  const Byte* data[3] = {some.data(), some.data(), nullptr};
  const Integer lengths[3] = {Integer(some.size()), Integer(some.size()), Integer(some.size())};
  TTIFFVars v = Vars(1, 8, 3, 2);
  v.PlanarConfig = 2;
  TLKBitmap b;
  b.Allocate(kW, kH, lk24RGB);
  {
    PlanesProgress pr;
    TIFFReadPlanarBlock(v, &b, 0, data, lengths, kW, kH, pr.rec);
    EXPECT_TRUE(pr.abort.load());
  }
  data[2] = some.data();
  TLKBitmap grey;
  grey.Allocate(kW, kH, lk8g);
  TTIFFVars jpeg = v;
  jpeg.Compression = 7;
  struct Refusal {
    const char* name;
    TTIFFVars* vars;
    TLKBitmap* bitmap;
    Integer first;
  } refusals[] = {{"grey bitmap", &v, &grey, 0}, {"row past the picture", &v, &b, kH}, {"JPEG", &jpeg, &b, 0}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    PlanesProgress pr;
    TIFFReadPlanarBlock(*r.vars, r.bitmap, r.first, data, lengths, kW, kH, pr.rec);
    EXPECT_TRUE(pr.abort.load());
  }
  PlanesProgress ok;
  TIFFReadPlanarBlock(v, &b, 0, data, lengths, kW, kH, ok.rec);
  EXPECT_FALSE(ok.abort.load()) << ok.note.Get();
  EXPECT_EQ(b.GetPixels_lk24RGB(kW - 1, kH - 1).g, 7);
}

// The plane reader takes two planes or more, into either pixel format of
// the page (16-bit RGB into 48-bit pixels or into 24-bit ones), and a
// block of one column or one row; it refuses a single plane, old-style
// JPEG planes and a block of no columns or no rows.
TEST(TiffPlanarBlock, PlanesAndBlocksItTakes) {
  struct Case {
    const char* Name;
    Integer Samples, Bits, Compression;
    TLKPixelFormat Format;
    Integer Width, Rows;
    bool Refused;
  } cases[] = {
      {"grey and alpha", 2, 8, 1, lk24RGB, 2, 2, false},   {"RGB into 48-bit pixels", 3, 16, 1, lk48RGB, 2, 2, false},
      {"RGB into 24-bit pixels", 3, 16, 1, lk24RGB, 2, 2, false}, {"one column", 3, 8, 1, lk24RGB, 1, 2, false},
      {"one row", 3, 8, 1, lk24RGB, 2, 1, false},          {"one plane", 1, 8, 1, lk24RGB, 2, 2, true},
      {"old-style JPEG", 3, 8, 6, lk24RGB, 2, 2, true},    {"no columns", 3, 8, 1, lk24RGB, 0, 2, true},
      {"no rows", 3, 8, 1, lk24RGB, 2, 0, true},
  };
  const Bytes plane(16, 0x70);
  const Byte* data[3] = {plane.data(), plane.data(), plane.data()};
  const Integer lengths[3] = {16, 16, 16};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTIFFVars v = Vars(c.Compression, c.Bits, c.Samples, c.Samples == 3 ? 2 : 1);
    v.ImageWidth = 2;
    v.ImageLength = 2;
    v.PlanarConfig = 2;
    TLKBitmap b;
    b.Allocate(2, 2, c.Format);
    b.Fill(0);
    PlanesProgress pr;
    TIFFReadPlanarBlock(v, &b, 0, data, lengths, c.Width, c.Rows, pr.rec);
    EXPECT_EQ(pr.abort.load(), c.Refused) << pr.note.Get();
    EXPECT_EQ(b.GetPixels(0, 0).g, c.Refused ? 0 : 0x70);
  }
}

}  // namespace
}  // namespace tiffrowplanes_test
