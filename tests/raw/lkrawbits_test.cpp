#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "raw/kit/rawkit.h"
#include "raw/lkrawbits.h"

namespace {

struct Fixture {
  rawkit::Bytes bytes;
  std::unique_ptr<TRAWMemorySource> src;
  std::unique_ptr<TRAWDecoderState> s = std::make_unique<TRAWDecoderState>();
  explicit Fixture(rawkit::Bytes b) : bytes(std::move(b)) {
    src = std::make_unique<TRAWMemorySource>(bytes.data(), static_cast<Int64>(bytes.size()));
    set_source(*s, src.get());
    reset_decoder_state(*s);
  }
  // Picture geometry with a freshly allocated image.
  void picture(int raw_h, int raw_w, int h, int w, Cardinal filters = 0x94949494u) {
    s->raw_height = raw_h; s->raw_width = raw_w; s->height = h; s->width = w;
    s->iheight = h; s->iwidth = w; s->filters = filters;
    alloc_image(*s);
  }
  Word at(int r, int c) const { return s->image[size_t(r) * size_t(s->iwidth) + size_t(c)][cell_color(*s, r, c)]; }
};

// A Canon file without low bits: the data at 540, coded with table set
// `set`, then one stuffed FF and no other.
rawkit::Bytes canon_file(int rows, int cols, const std::function<int(int, int)>& value, int set) {
  rawkit::ByteWriter w;
  w.pad_to(540);
  w.raw(rawkit::canon_compressed(rows, cols, value, kCanonFirstTree[set], 29, kCanonSecondTree[set], 180));
  w.u8(0xff).u8(0);
  return w.bytes();
}

// Copies the trees of one state's pool into another's, links and all.
void copy_pool(const TRAWDecoderState& from, TRAWDecoderState& to) {
  std::memcpy(to.pool, from.pool, sizeof from.pool);
  for (auto& n : to.pool)
    for (auto& b : n.branch)
      if (b) b = to.pool + (b - from.pool);
}

}  // namespace

TEST(RawBitsTest, GetBitsEdgeCasesAndStuffing) {
  Fixture f({0xff, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9a});
  EXPECT_EQ(get_bits(*f.s, 0), 0u);
  EXPECT_EQ(stream_position(*f.s), 0);  // n = 0 reads nothing
  f.s->zero_after_ff = true;
  EXPECT_EQ(get_bits(*f.s, -1), 0u);
  EXPECT_EQ(f.s->vbits, 32);
  EXPECT_EQ(get_bits(*f.s, 8), 0xffu);   // FF 00 gives one FF
  // The bits taken are made good at once: 32 valid again, one byte further.
  EXPECT_EQ(f.s->vbits, 32);
  EXPECT_EQ(stream_position(*f.s), 6);
  EXPECT_EQ(get_bits(*f.s, 12), 0x123u);
  EXPECT_EQ(get_bits(*f.s, 4), 0x4u);
  EXPECT_EQ(get_bits(*f.s, 16), 0x5678u);
  EXPECT_THROW(get_bits(*f.s, 26), Exception);  // wider than the buffer guarantees
}

// Every code of every built-in table decodes to its value: the encoder's
// canonical codes are computed independently of the tree builder. Two tables
// of our own add what the built-in ones lack: a 1-bit code, and one code of
// every length up to 16.
TEST(RawBitsTest, BuiltInTablesRoundTrip) {
  struct Table { const Byte* t; size_t len; };
  static const Byte kShort[19] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 9, 11};
  static const Byte kEveryLength[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<Table> tables = {{kNikonTree, sizeof kNikonTree}, {kShort, sizeof kShort},
                               {kEveryLength, sizeof kEveryLength}};
  for (int i = 0; i < 3; ++i) {
    tables.push_back({kCanonFirstTree[i], sizeof kCanonFirstTree[i]});
    tables.push_back({kCanonSecondTree[i], sizeof kCanonSecondTree[i]});
  }
  for (const Table& t : tables) {
    int ncodes = 0;
    for (int i = 0; i < 16; ++i) ncodes += t.t[i];
    rawkit::HuffEncoder enc(t.t, t.len - 16);
    rawkit::BitWriter bw;
    std::vector<int> order;
    for (int k = 0; k < ncodes; ++k) {
      int v = t.t[16 + k];
      if (enc.code(v).bits != 0 || k == 0) { enc.put(bw, v); order.push_back(v); }
    }
    Fixture f(bw.finish());
    init_node_pool(*f.s);
    EXPECT_EQ(make_huffman_decoder(*f.s, t.t, static_cast<Integer>(t.len), 0), 16 + ncodes);
    get_bits(*f.s, -1);
    for (int v : order) ASSERT_EQ(huff_decode(*f.s, f.s->pool), v);
  }
}

TEST(RawBitsTest, PoolOverflowAndCorruptLengthsRaise) {
  Fixture f({0, 0, 0, 0});
  // 16-bit codes only: 4000 leaves need far more than 2048 nodes.
  rawkit::Bytes big(16, 0);
  big[15] = 255;
  big.resize(16 + 255, 1);
  init_node_pool(*f.s);
  EXPECT_NO_THROW(make_huffman_decoder(*f.s, big.data(), static_cast<Integer>(big.size()), 0));
  rawkit::Bytes huge = big;
  huge[14] = 255; huge[13] = 255; huge[12] = 255;
  huge.resize(16 + 4 * 255, 1);
  init_node_pool(*f.s);
  try {
    make_huffman_decoder(*f.s, huge.data(), static_cast<Integer>(huge.size()), 0);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), ": decoder table overflow");
  }
  // The pool holds 2048 nodes: counts 248, 255, 255, 255 for the lengths 13
  // to 16 take 2047 of them, one more code takes 2049.
  for (int k : {248, 249}) {
    rawkit::Bytes edge(16, 0);
    edge[12] = static_cast<Byte>(k); edge[13] = edge[14] = edge[15] = 255;
    edge.resize(16 + size_t(k) + 3 * 255, 1);
    init_node_pool(*f.s);
    if (k == 248)
      EXPECT_NO_THROW(make_huffman_decoder(*f.s, edge.data(), static_cast<Integer>(edge.size()), 0));
    else
      EXPECT_THROW(make_huffman_decoder(*f.s, edge.data(), static_cast<Integer>(edge.size()), 0), Exception);
  }
  // A state never reset builds its first tree from the first node.
  auto fresh = std::make_unique<TRAWDecoderState>();
  EXPECT_EQ(make_huffman_decoder(*fresh, kNikonTree, sizeof kNikonTree, 0), 16 + 14);
  EXPECT_EQ(fresh->pool[0].branch[0], fresh->pool + 1);
  // A table shorter than its 16 counts has no codes of the missing lengths;
  // the byte after it is not part of it.
  const Byte two_counts[3] = {0, 2, 9};
  init_node_pool(*f.s);
  EXPECT_EQ(make_huffman_decoder(*f.s, two_counts, 2, 0), 18);
  // A difference length above 16 can only come from damaged data.
  EXPECT_THROW(read_difference(*f.s, 17, "x()"), Exception);
  // A table listing fewer values than its counts reads the missing ones as 0.
  const Byte short_table[17] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  init_node_pool(*f.s);
  make_huffman_decoder(*f.s, short_table, 17, 0);
  Fixture g({0x40, 0, 0, 0, 0});  // bits 01...
  copy_pool(*f.s, *g.s);
  get_bits(*g.s, -1);
  EXPECT_EQ(huff_decode(*g.s, g.s->pool), 0);
}

// Nikon's table: counts give 14 codes, the 14th value is 0.
TEST(RawBitsTest, NikonTableHasFourteenValues) {
  int n = 0;
  for (int i = 0; i < 16; ++i) n += kNikonTree[i];
  EXPECT_EQ(n, 14);
  EXPECT_EQ(kNikonTree[16 + 13], 0);
}

TEST(RawBitsTest, FoveonTreeDecodesItsCodeWords) {
  std::vector<Cardinal> codes(1024, 0);
  // Value 5: "0" (1 bit); value 9: "10"; value 700: "110"; value 3: "111".
  codes[5] = (1u << 27) | 0;
  codes[9] = (2u << 27) | 2;
  codes[700] = (3u << 27) | 6;
  codes[3] = (3u << 27) | 7;
  rawkit::BitWriter bw;
  bw.put(0b1100101110, 10);  // 110 0 10 111 0 -> 700 5 9 3 ... 
  Fixture f(bw.finish());
  init_node_pool(*f.s);
  foveon_make_decoder(*f.s, codes.data(), 0);
  get_bits(*f.s, -1);
  EXPECT_EQ(huff_decode(*f.s, f.s->pool), 700);
  EXPECT_EQ(huff_decode(*f.s, f.s->pool), 5);
  EXPECT_EQ(huff_decode(*f.s, f.s->pool), 9);
  EXPECT_EQ(huff_decode(*f.s, f.s->pool), 3);
}

// A chain of codes "1", "01", ..., 25 zeros and a 1: the path of 26 zeros
// has no code and ends in empty nodes at 27 bits instead of growing until
// the pool runs out. Only the 1024 words of the table are codes: a word
// after them ("0" here) is not looked at.
TEST(RawBitsTest, FoveonTreeStopsAt27BitsAndReadsOnly1024Words) {
  std::vector<Cardinal> codes(1025, 0);
  for (Cardinal v = 0; v < 26; ++v) codes[v] = ((v + 1) << 27) | 1;
  codes[1024] = (1u << 27) | 0;
  rawkit::BitWriter bw;
  bw.put(0b0101010, 7);  // taken by get_bits: 25 bits stay buffered
  bw.put(1, 26);         // 25 zeros and a 1
  bw.put(0b01, 2);
  bw.put(1, 1);
  Fixture f(bw.finish());
  ASSERT_NO_THROW(foveon_make_decoder(*f.s, codes.data(), 0));
  EXPECT_EQ(f.s->free_decode - f.s->pool, 2 * 26 + 3);
  get_bits(*f.s, -1);
  EXPECT_EQ(get_bits(*f.s, 7), 0b0101010u);
  EXPECT_EQ(huff_decode(*f.s, f.s->pool), 25);
  EXPECT_EQ(huff_decode(*f.s, f.s->pool), 1);
  EXPECT_EQ(huff_decode(*f.s, f.s->pool), 0);
  // The first decode after a reset fills the empty buffer itself; no tree
  // decodes to 0.
  Fixture g({0xc0, 0, 0, 0, 0});
  copy_pool(*f.s, *g.s);
  EXPECT_EQ(huff_decode(*g.s, g.s->pool), 0);
  EXPECT_EQ(huff_decode(*g.s, nullptr), 0);
}

// A 2 × 4 lossless-JPEG stream coded by hand, independent of the kit's
// encoder: lengths 0, 1, 2 have the codes 00, 01, 10 in both classes.
TEST(RawBitsTest, LosslessJpegHandCodedVector) {
  rawkit::ByteWriter w(false);
  w.u16(0xffd8);
  w.u16(0xffc3).u16(8 + 6).u8(12).u16(2).u16(2).u8(2).u8(1).u8(0x11).u8(0).u8(2).u8(0x11).u8(0);
  const uint8_t tbl[] = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
  w.u16(0xffc4).u16(2 + 2 * (1 + sizeof tbl)).u8(0).raw(tbl, sizeof tbl).u8(1).raw(tbl, sizeof tbl);
  w.u16(0xffda).u16(10).u8(2).u8(1).u8(0).u8(2).u8(0x11).u8(1).u8(0).u8(0);
  w.u8(0x69).u8(0xa2).u8(0xea).u8(0x7f).u16(0xffd9);
  Fixture f(w.bytes());
  f.picture(2, 4, 2, 4);
  lossless_jpeg_load_raw(*f.s);
  const int want[2][4] = {{2049, 2047, 2050, 2046}, {2049, 2050, 2051, 2048}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(f.at(r, c), want[r][c] * 4) << r << "," << c;
}

TEST(RawBitsTest, LosslessJpegRoundTripWithMarginsAndBlack) {
  // 6 rows × 10 columns stored; the picture is rows 1..5, columns 0..7;
  // columns 8 and 9 are masked and give the black level.
  auto value = [](int r, int c) { return c >= 8 ? 60 + r : 100 + 37 * r + 11 * c + (c & 1) * 500; };
  Fixture f(rawkit::lossless_jpeg(6, 10, value));
  f.picture(6, 10, 5, 8);
  f.s->top_margin = 1;
  lossless_jpeg_load_raw(*f.s);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 8; ++c) ASSERT_EQ(f.at(r, c), value(r + 1, c) * 4) << r << "," << c;
  // Masked columns of every stored row above the picture's end, the top
  // margin row included, over (2 × 5) cells.
  EXPECT_EQ(f.s->black, (60 + 61 + 62 + 63 + 64 + 65) * 2 * 4 / 10);
}

TEST(RawBitsTest, LosslessJpegBadStreamsLeaveTheImageEmpty) {
  rawkit::Bytes good = rawkit::lossless_jpeg(2, 4, [](int, int) { return 3000; });
  std::vector<std::pair<const char*, rawkit::Bytes>> cases;
  rawkit::Bytes no_soi = good; no_soi[1] = 0xd9;
  cases.push_back({"no SOI", no_soi});
  rawkit::Bytes short_len = good; short_len[4] = 0; short_len[5] = 1;  // SOF length 1
  cases.push_back({"segment length below 2", short_len});
  for (auto& c : cases) {
    Fixture f(c.second);
    f.picture(2, 4, 2, 4);
    lossless_jpeg_load_raw(*f.s);
    for (auto& cell : f.s->image) ASSERT_EQ(cell[0] | cell[1] | cell[2] | cell[3], 0) << c.first;
  }
  // Every prefix of a valid stream loads without fault.
  for (size_t n = 0; n <= good.size(); ++n) {
    Fixture f(rawkit::Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    f.picture(2, 4, 2, 4);
    EXPECT_NO_THROW(lossless_jpeg_load_raw(*f.s));
  }
}

TEST(RawBitsTest, CanonCompressedRoundTrip) {
  auto value = [](int r, int c) { return (r * 53 + c * 29 + (c & 1) * 300) & 1023; };
  for (int set = 0; set < 3; ++set) {
    SCOPED_TRACE(set);
    Fixture f(canon_file(16, 24, value, set));
    f.picture(16, 24, 14, 20);
    f.s->top_margin = 2;
    f.s->left_margin = 4;
    // A state without tables decodes with set 0.
    if (set) canon_init_tables(*f.s, static_cast<Cardinal>(set));
    canon_compressed_load_raw(*f.s);
    for (int r = 0; r < 14; ++r)
      for (int c = 0; c < 20; ++c) ASSERT_EQ(f.at(r, c), value(r + 2, c + 4) << 4) << r << "," << c;
    Int64 sum = 0;
    for (int r = 2; r < 16; ++r)
      for (int c : {0, 1, 2, 3}) sum += value(r, c);
    EXPECT_EQ(f.s->black, static_cast<Integer>((sum << 4) / (4 * 14)));
  }
}

// A picture of long flat runs: blocks of zero differences coded as runs,
// runs longer than 15 and blocks that end early; masked columns on the
// right give the black level.
TEST(RawBitsTest, CanonCompressedRunsOfZeros) {
  auto value = [](int r, int c) { return 400 + (c & 1) * 200 + (c % 37 == 5 ? 3 * r + 1 : 0); };
  for (int set = 0; set < 3; ++set) {
    SCOPED_TRACE(set);
    Fixture f(canon_file(16, 48, value, set));
    f.picture(16, 48, 16, 44);  // the last four columns are masked
    canon_init_tables(*f.s, static_cast<Cardinal>(set));
    canon_compressed_load_raw(*f.s);
    Int64 sum = 0;
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 44; ++c) ASSERT_EQ(f.at(r, c), value(r, c) << 4) << r << "," << c;
      for (int c = 44; c < 48; ++c) sum += value(r, c);
    }
    EXPECT_EQ(f.s->black, static_cast<Integer>((sum << 4) / (4 * 16)));
  }
}

TEST(RawBitsTest, CanonLowBitsAndWidth2672) {
  // Low bits all 3: every low-bit byte is 0xFF, which also marks the file as
  // one with low bits. Width 2672 raises results below 512 by 2.
  const int rows = 8, cols = 2672;
  auto hi = [](int r, int c) { return (c % 200) + r; };
  rawkit::Bytes coded = rawkit::canon_compressed(rows, cols, hi, kCanonFirstTree[0], 29,
                                                 kCanonSecondTree[0], 180);
  rawkit::ByteWriter w;
  w.pad_to(26);
  w.raw(rawkit::Bytes(size_t(rows) * cols / 4, 0xff));
  w.pad_to(540 + size_t(rows) * cols / 4);
  w.raw(coded);
  Fixture f(w.bytes());
  f.picture(rows, cols, rows, cols);
  canon_init_tables(*f.s, 0);
  EXPECT_TRUE(canon_has_lowbits(*f.s));
  canon_compressed_load_raw(*f.s);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      int v = hi(r, c) * 4 + 3;
      if (v < 512) v += 2;
      ASSERT_EQ(f.at(r, c), v << 2) << r << "," << c;
    }
}

// Every prefix of a small Canon file (with low bits) loads without fault.
TEST(RawBitsTest, CanonCompressedEveryPrefix) {
  auto value = [](int r, int c) { return (r * 91 + c * 13) & 1023; };
  rawkit::ByteWriter w;
  w.pad_to(26);
  w.raw(rawkit::Bytes(8 * 16 / 4, 0x1b));
  w.pad_to(540);
  w.u8(0xff).u8(0x01);
  w.pad_to(540 + 8 * 16 / 4);
  w.raw(rawkit::canon_compressed(8, 16, value, kCanonFirstTree[2], 29, kCanonSecondTree[2], 180));
  const rawkit::Bytes good = w.bytes();
  for (size_t n = 0; n <= good.size(); ++n) {
    Fixture f(rawkit::Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    f.picture(8, 16, 8, 16);
    canon_init_tables(*f.s, 2);
    ASSERT_NO_THROW(canon_compressed_load_raw(*f.s)) << n;
  }
}

// Truncated Canon data stops at the end of the data instead of decoding
// gigabytes of zeros for a header that claims a huge sensor.
TEST(RawBitsTest, CanonCompressedStopsOnExhaustedData) {
  rawkit::ByteWriter w;
  w.pad_to(600);
  w.put_at(540, {0xff, 0x00});
  Fixture f(w.bytes());
  f.s->raw_height = 60000; f.s->raw_width = 60000; f.s->height = 0; f.s->width = 0;
  canon_init_tables(*f.s, 0);
  EXPECT_NO_THROW(canon_compressed_load_raw(*f.s));
  EXPECT_TRUE(stream_exhausted(*f.s));
}

// The bit reader serves 0 to 25 bits; a difference is 0 to 16 bits long; a
// Canon table set above 2 is set 2; emptying the pool forgets the second tree.
TEST(RawBitsTest, ReaderLimitsTableSetsAndPoolReset) {
  Fixture f({0xab, 0xcd, 0xef, 0x12, 0x34, 0x56, 0x78, 0x9a});
  get_bits(*f.s, -1);
  EXPECT_EQ(get_bits(*f.s, 25), 0xabcdef12u >> 7);
  EXPECT_THROW(get_bits(*f.s, -2), Exception);
  Fixture g({0x80, 0x01, 0xff, 0xff, 0, 0});
  get_bits(*g.s, -1);
  EXPECT_EQ(read_difference(*g.s, 16, "x()"), 0x8001);
  EXPECT_EQ(read_difference(*g.s, 16, "x()"), 0xffff);

  TRAWDecoderState two, three;
  canon_init_tables(two, 2);
  // Trees already built are replaced, by a set in range as by one above it.
  for (const Cardinal later : {2u, 3u}) {
    SCOPED_TRACE(later);
    canon_init_tables(three, 0);
    canon_init_tables(three, later);
    ASSERT_EQ(three.second_decode - three.pool, two.second_decode - two.pool);
    ASSERT_EQ(three.free_decode - three.pool, two.free_decode - two.pool);
    for (int n = 0; n < two.free_decode - two.pool; ++n) {
      EXPECT_EQ(three.pool[n].leaf, two.pool[n].leaf) << n;
      for (int b : {0, 1})
        EXPECT_EQ(three.pool[n].branch[b] ? three.pool[n].branch[b] - three.pool : -1,
                  two.pool[n].branch[b] ? two.pool[n].branch[b] - two.pool : -1) << n;
    }
  }
  init_node_pool(three);
  EXPECT_EQ(three.second_decode, nullptr);
  EXPECT_EQ(three.free_decode, three.pool);
}

// Low bits are present unless every 0xFF from offset 540 to the second last
// byte of the first 16384 is followed by 0; with no 0xFF at all they are.
TEST(RawBitsTest, CanonHasLowBitsScansFrom540) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> ff;  // positions of 0xFF and the byte after
    bool lowbits;
  };
  const Case cases[] = {
      {"no FF", {}, true},
      {"FF 00 only", {{1000, 0}}, false},
      {"FF 01 at 540", {{540, 1}, {1000, 0}}, true},
      {"FF 01 before 540", {{539, 1}, {1000, 0}}, false},
      {"FF 01 at the second last byte", {{1000, 0}, {16382, 1}}, true},
      {"FF 01 beyond the first 16384 bytes", {{1000, 0}, {16384, 1}}, false},
      {"FF at the last byte of the first 16384", {{1000, 0}, {16383, 1}}, false},
  };
  for (const Case& k : cases) {
    rawkit::Bytes b(20000, 0);
    for (auto [at, next] : k.ff) {
      b[static_cast<size_t>(at)] = 0xff;
      b[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(next);
    }
    Fixture f(b);
    stream_seek(*f.s, 3000);  // the scan starts from the file's start wherever the stream is
    EXPECT_EQ(canon_has_lowbits(*f.s), k.lowbits) << k.name;
  }
}

// Segments before the frame that the loader skips: marker 0xFF01 and up, an
// empty one, and data up to 255 bytes; 256 bytes of data end the loader.
// Kodak files take the black level from the smallest curve value instead.
TEST(RawBitsTest, LosslessJpegSegmentsAndKodakBlack) {
  auto value = [](int r, int c) { return c >= 8 ? 60 + r : 100 + 37 * r + 11 * c; };
  const rawkit::Bytes good = rawkit::lossless_jpeg(6, 10, value);
  auto with = [&](uint16_t marker, int data) {
    rawkit::ByteWriter seg(false);
    seg.u16(marker).u16(static_cast<uint32_t>(data + 2)).raw(rawkit::Bytes(static_cast<size_t>(data), 7));
    rawkit::Bytes b(good.begin(), good.begin() + 2);
    b.insert(b.end(), seg.bytes().begin(), seg.bytes().end());
    b.insert(b.end(), good.begin() + 2, good.end());
    return b;
  };
  struct Case {
    const char* name;
    rawkit::Bytes file;
    bool decoded;
  };
  const Case cases[] = {
      {"marker FF01, empty", with(0xff01, 0), true},
      {"255 bytes", with(0xffe1, 255), true},
      {"256 bytes", with(0xffe1, 256), false},
      {"marker FF00", with(0xff00, 0), false},
  };
  for (const Case& k : cases) {
    Fixture f(k.file);
    f.picture(6, 10, 5, 8);
    lossless_jpeg_load_raw(*f.s);
    EXPECT_EQ(f.at(2, 3), k.decoded ? value(2, 3) * 4 : 0) << k.name;
  }
  Fixture kodak(good);
  kodak.picture(6, 10, 5, 8);
  set_text(kodak.s->make, "Kodak");
  lossless_jpeg_load_raw(*kodak.s);
  EXPECT_EQ(kodak.s->black, value(0, 0) * 4);
}

// Bands with low bits that differ from cell to cell: each band reads its own
// 2 × raw width bytes, four cells a byte. Width 2672 raises results below
// 512 (not 512 itself) by 2.
TEST(RawBitsTest, CanonLowBitsPerCell) {
  struct Case { int rows, cols; };
  // At width 12 only the first 64 cells of a band are decoded: the others
  // hold their low bits only, in every band.
  for (const Case k : {Case{16, 16}, Case{8, 2672}, Case{24, 12}}) {
    SCOPED_TRACE(k.cols);
    auto value = [](int r, int c) { return (c * 7 + r * 3) % 300; };
    const size_t low = size_t(k.rows) * size_t(k.cols) / 4;
    rawkit::ByteWriter w;
    w.pad_to(26);
    for (size_t i = 0; i < low; ++i) w.u8(static_cast<uint8_t>((i * 37 + 11) % 251));
    w.pad_to(540 + low);
    w.raw(rawkit::canon_compressed(k.rows, k.cols, value, kCanonFirstTree[1], 29, kCanonSecondTree[1], 180));
    rawkit::Bytes file = w.bytes();
    file[540] = 0xff;  // marks the file as one with low bits
    file[541] = 0x01;
    Fixture f(file);
    f.picture(k.rows, k.cols, k.rows, k.cols);
    canon_init_tables(*f.s, 1);
    canon_compressed_load_raw(*f.s);
    for (int r = 0; r < k.rows; ++r)
      for (int c = 0; c < k.cols; ++c) {
        const int j = (r % 8) * k.cols + c;
        const int bits = (file[26 + size_t(r / 8) * size_t(k.cols) * 2 + size_t(j / 4)] >> (j % 4 * 2)) & 3;
        int v = ((r % 8) * k.cols + c < k.cols / 8 * 64 ? value(r, c) : 0) * 4 + bits;
        if (k.cols == 2672 && v < 512) v += 2;
        ASSERT_EQ(f.at(r, c), v << 2) << r << "," << c;
      }
  }
}

// Sensors narrower than one block decode nothing; one block a band from
// width 8 on. One masked column over the picture's 8 rows gives the black
// level exactly.
// A sensor without rows or columns is data missing.
TEST(RawBitsTest, CanonNarrowSensorsAndMissingData) {
  auto value = [](int r, int c) { return 300 + 11 * r + 5 * c; };
  {
    Fixture f(canon_file(8, 4, value, 0));
    f.picture(8, 4, 8, 4);
    canon_init_tables(*f.s, 0);
    canon_compressed_load_raw(*f.s);
    for (auto& cell : f.s->image) ASSERT_EQ(cell[0] | cell[1] | cell[2] | cell[3], 0);
    EXPECT_FALSE(f.s->data_missing);
  }
  {
    Fixture f(canon_file(16, 8, value, 0));
    f.picture(16, 8, 8, 7);  // the stored rows below the picture add nothing
    canon_init_tables(*f.s, 0);
    // Bits left in the reader and reads past the end before the loader
    // starts do not count.
    get_bits(*f.s, -1);
    f.s->overrun = 1 << 20;
    canon_compressed_load_raw(*f.s);
    Int64 sum = 0;
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 7; ++c) ASSERT_EQ(f.at(r, c), value(r, c) << 4) << r << "," << c;
      sum += value(r, 7);
    }
    EXPECT_EQ(f.s->black, static_cast<Integer>((sum << 4) / 8));
  }
  for (auto [rows, cols] : {std::pair{8, 0}, std::pair{0, 8}, std::pair{8, -8}}) {
    Fixture f(canon_file(8, 8, value, 0));
    f.s->raw_height = rows; f.s->raw_width = cols;
    canon_init_tables(*f.s, 0);
    canon_compressed_load_raw(*f.s);
    EXPECT_TRUE(f.s->data_missing) << rows << " x " << cols;
  }
}

// A raw width that is no multiple of 8 decodes whole blocks only, fewer
// cells than the band holds; the row predictors still start afresh at the
// first column of every stored row of every band, and the cells past the
// decoded ones stay empty.
TEST(RawBitsTest, CanonWidthNotAMultipleOfEight) {
  auto value = [](int r, int c) { return 200 + 17 * r + 9 * c + (c & 1) * 40; };
  for (const int cols : {12, 20}) {
    SCOPED_TRACE(cols);
    const int rows = 24, decoded = cols / 8 * 64;
    Fixture f(canon_file(rows, cols, value, 0));
    f.picture(rows, cols, rows, cols);
    canon_init_tables(*f.s, 0);
    canon_compressed_load_raw(*f.s);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        ASSERT_EQ(f.at(r, c), (r % 8) * cols + c < decoded ? value(r, c) << 4 : 0) << r << "," << c;
  }
}

// A block coded by hand: 0xFF from the first tree moves on one position
// without a difference; then run 0 with a 1-bit difference of +1 at
// position 1, and 0 ends the block.
TEST(RawBitsTest, CanonLeafFFSkipsOnePosition) {
  rawkit::HuffEncoder first(kCanonFirstTree[0], 13), second(kCanonSecondTree[0], 164);
  rawkit::BitWriter bw(true);
  first.put(bw, 0xff);
  second.put(bw, 0x01);
  bw.put(1, 1);
  second.put(bw, 0x00);
  rawkit::ByteWriter w;
  w.pad_to(540);
  w.raw(bw.finish(0, 8));
  w.u8(0xff).u8(0);
  Fixture f(w.bytes());
  f.picture(8, 8, 8, 8);
  canon_init_tables(*f.s, 0);
  canon_compressed_load_raw(*f.s);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(f.at(r, c), (r == 0 && (c & 1) ? 513 : 512) << 4) << r << "," << c;
}

// The two table classes with different trees; curve indexes limited to
// 0..4095; a frame of fewer rows than the picture leaves the rest empty;
// stored rows below the picture add nothing to the black level.
TEST(RawBitsTest, LosslessJpegTwoTreesClampsAndFrameRows) {
  rawkit::Bytes other = rawkit::lossless_length_table();
  std::reverse(other.begin() + 16, other.end());  // same lengths, values reversed
  const int odd[6] = {4095, 4096, 9000, -3, 0, 1};
  auto value = [&](int r, int c) { return c >= 8 ? 60 + r : r == 1 && c < 6 ? odd[c] : 100 + 37 * r + 11 * c; };
  Fixture f(rawkit::lossless_jpeg(6, 10, value, rawkit::lossless_length_table(), other));
  f.picture(6, 10, 4, 8);
  f.s->top_margin = 1;
  f.s->bitbuf = 0x12345678;  // bits left in the reader and reads past the end before do not count
  f.s->vbits = 32;
  f.s->overrun = 1 << 20;
  lossless_jpeg_load_raw(*f.s);
  EXPECT_FALSE(f.s->data_missing);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c)
      ASSERT_EQ(f.at(r, c), std::clamp(value(r + 1, c), 0, 4095) * 4) << r << "," << c;
  EXPECT_EQ(f.s->black, (60 + 61 + 62 + 63 + 64) * 2 * 4 / 8);

  Fixture g(rawkit::lossless_jpeg(2, 4, value));
  g.picture(4, 4, 4, 4);
  lossless_jpeg_load_raw(*g.s);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) ASSERT_EQ(g.at(r, c), r < 2 ? std::clamp(value(r, c), 0, 4095) * 4 : 0) << r << "," << c;
}

// A frame without rows or columns, a class whose table holds no code, or a
// sensor of no width is data missing.
TEST(RawBitsTest, LosslessJpegMissingData) {
  auto value = [](int r, int c) { return 500 + r + c; };
  const rawkit::Bytes good = rawkit::lossless_jpeg(2, 4, value);
  const size_t table1 = 23 + rawkit::lossless_length_table().size() + 1;  // counts of the class 1 table
  struct Case { const char* name; size_t at, n; int raw_width; bool missing; };
  const Case cases[] = {
      {"good", 0, 0, 4, false},
      {"no rows", 7, 2, 4, true},
      {"no columns", 9, 2, 4, true},
      {"empty class 0 table", 23, 16, 4, true},
      {"empty class 1 table", table1, 16, 4, true},
      {"no raw width", 0, 0, 0, true},
  };
  for (const Case& k : cases) {
    rawkit::Bytes b = good;
    std::fill(b.begin() + long(k.at), b.begin() + long(k.at + k.n), 0);
    Fixture f(b);
    f.picture(2, 4, 2, 4);
    f.s->raw_width = k.raw_width;
    lossless_jpeg_load_raw(*f.s);
    EXPECT_EQ(f.s->data_missing, k.missing) << k.name;
  }
}

// Frame sizes of 256 rows or more and 512 columns or more (high bytes in
// use); cells outside the frame stay empty. One masked column over two rows
// gives the black level exactly.
TEST(RawBitsTest, LosslessJpegLargeFrameSizes) {
  auto value = [](int r, int c) { return 200 + (r * 7 + c * 3) % 3000; };
  struct Case { int rows, cols, pic_rows, pic_cols; };
  for (const Case k : {Case{1, 512, 2, 511}, Case{256, 2, 512, 2}}) {
    SCOPED_TRACE(k.cols);
    Fixture f(rawkit::lossless_jpeg(k.rows, k.cols, value));
    f.picture(k.pic_rows, k.cols, k.pic_rows, k.pic_cols);
    lossless_jpeg_load_raw(*f.s);
    EXPECT_FALSE(f.s->data_missing);
    for (int r = 0; r < k.pic_rows; ++r)
      for (int c = 0; c < k.pic_cols; ++c) ASSERT_EQ(f.at(r, c), r < k.rows ? value(r, c) * 4 : 0) << r << "," << c;
    if (k.pic_cols < k.cols) EXPECT_EQ(f.s->black, value(0, 511) * 4 / 2);
  }
}

// A second table segment that defines only class 0 gives class 1 that tree
// too.
TEST(RawBitsTest, LosslessJpegLaterTableSegment) {
  auto value = [](int r, int c) { return 900 + 13 * r + 5 * c; };
  const rawkit::Bytes table = rawkit::lossless_length_table();
  rawkit::Bytes b = rawkit::lossless_jpeg(2, 4, value);
  const size_t sos = 18 + 2 + (size_t(b[20]) << 8 | b[21]);  // after SOI, SOF and the first DHT
  rawkit::ByteWriter seg(false);
  seg.u16(0xffc4).u16(static_cast<uint32_t>(2 + 1 + table.size())).u8(0).raw(table);
  b.insert(b.begin() + long(sos), seg.bytes().begin(), seg.bytes().end());
  Fixture f(b);
  f.picture(2, 4, 2, 4);
  lossless_jpeg_load_raw(*f.s);
  EXPECT_FALSE(f.s->data_missing);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) ASSERT_EQ(f.at(r, c), value(r, c) * 4) << r << "," << c;
}

// Raw width 5108 stores the picture in three slices, each row by row:
// columns 0..1679 of every row, then 1680..3359, then 3360..5107.
TEST(RawBitsTest, LosslessJpegSlicesOfWidth5108) {
  const int rows = 2, cols = 5108;
  auto pic = [](int r, int c) { return 100 + (r * 1237 + c * 7) % 3900; };
  std::vector<int> stream;
  for (auto [first, last] : {std::pair{0, 1680}, std::pair{1680, 3360}, std::pair{3360, 5108}})
    for (int r = 0; r < rows; ++r)
      for (int c = first; c < last; ++c) stream.push_back(pic(r, c));
  Fixture f(rawkit::lossless_jpeg(rows, cols, [&](int r, int c) { return stream[size_t(r * cols + c)]; }));
  f.picture(rows, cols, rows, cols);
  lossless_jpeg_load_raw(*f.s);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) ASSERT_EQ(f.at(r, c), pic(r, c) * 4) << r << "," << c;
}
