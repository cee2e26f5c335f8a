#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raw/lkrawbits.h"
#include "raw/lkrawstate.h"
#include "raw/kit/rawkit.h"

namespace {

std::unique_ptr<TRAWDecoderState> state_over(TRAWSource& src) {
  auto s = std::make_unique<TRAWDecoderState>();
  set_source(*s, &src);
  reset_decoder_state(*s);
  return s;
}

}  // namespace

// Byte-order reads follow the state's order word; reads past the end give 0
// and are counted, never touching memory outside the source.
TEST(RawStateTest, ReadsInBothOrdersAndPastTheEnd) {
  const rawkit::Bytes b = {0x12, 0x34, 0x56, 0x78, 0x9a};
  TRAWMemorySource src(b.data(), static_cast<Int64>(b.size()));
  auto s = state_over(src);
  s->order = 0x4949;
  EXPECT_EQ(read_u16(*s), 0x3412);
  stream_seek(*s, 0);
  EXPECT_EQ(read_u32(*s), 0x78563412u);
  s->order = 0x4d4d;
  stream_seek(*s, 0);
  EXPECT_EQ(read_u32(*s), 0x12345678u);
  EXPECT_EQ(read_u16(*s), 0x9a00);  // last byte then one past the end
  EXPECT_EQ(s->overrun, 1);
  EXPECT_EQ(stream_position(*s), 6);  // a read past the end moves on as well
  stream_seek(*s, -3);  // before the start: zeros as well
  EXPECT_EQ(read_byte(*s), 0);
  EXPECT_EQ(stream_position(*s), -2);
  // ...and the data is still there afterwards.
  stream_seek(*s, 1);
  EXPECT_EQ(read_byte(*s), 0x34);
  EXPECT_EQ(stream_size(*s), 5);
  EXPECT_FALSE(stream_exhausted(*s));
  stream_seek(*s, 1 << 20);
  uint8_t buf[1000];
  EXPECT_EQ(read_bytes(*s, buf, sizeof buf), 0);
  EXPECT_TRUE(stream_exhausted(*s));
}

// Block reads that straddle the window refill and the end of the data.
TEST(RawStateTest, BlockReadsAcrossWindowAndEnd) {
  rawkit::Bytes b(20000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7);
  TRAWMemorySource src(b.data(), static_cast<Int64>(b.size()));
  auto s = state_over(src);
  stream_seek(*s, 8000);
  std::vector<uint8_t> got(13000, 0xEE);  // what lies past the data must come back as zeros
  EXPECT_EQ(read_bytes(*s, got.data(), static_cast<Int64>(got.size())), 12000);
  for (size_t i = 0; i < 12000; ++i) ASSERT_EQ(got[i], b[8000 + i]);
  for (size_t i = 12000; i < got.size(); ++i) ASSERT_EQ(got[i], 0);
  EXPECT_EQ(stream_position(*s), 21000);
  // A block that starts inside a window already read and runs past its end.
  stream_seek(*s, 0);
  ASSERT_EQ(read_byte(*s), b[0]);
  stream_seek(*s, 100);
  std::vector<uint8_t> mid(9000);
  EXPECT_EQ(read_bytes(*s, mid.data(), 9000), 9000);
  for (size_t i = 0; i < mid.size(); ++i) ASSERT_EQ(mid[i], b[100 + i]) << i;
  // A block of one byte.
  uint8_t one = 0;
  EXPECT_EQ(read_bytes(*s, &one, 1), 1);
  EXPECT_EQ(one, b[9100]);
}

// Text fields from files need not be terminated: the copy always is.
TEST(RawStateTest, TextFieldsAreAlwaysTerminated) {
  rawkit::Bytes b(100, 'A');
  TRAWMemorySource src(b.data(), 100);
  auto s = state_over(src);
  read_text(*s, s->make, sizeof s->make, 64);
  EXPECT_EQ(std::string(s->make), std::string(63, 'A'));
  EXPECT_EQ(stream_position(*s), 64);
  // A short text takes its own bytes only; a long one is cut to the field
  // and the position still moves past all of it.
  rawkit::Bytes letters(100);
  for (size_t i = 0; i < letters.size(); ++i) letters[i] = uint8_t('a' + i % 26);
  TRAWMemorySource src2(letters.data(), 100);
  s = state_over(src2);
  read_text(*s, s->model, sizeof s->model, 5);
  EXPECT_STREQ(s->model, "abcde");
  EXPECT_EQ(stream_position(*s), 5);
  stream_seek(*s, 0);
  read_text(*s, s->model2, sizeof s->model2, 90);
  EXPECT_EQ(std::string(s->model2).size(), 63u);
  EXPECT_EQ(stream_position(*s), 90);

  // Texts set in a field are cut to 63 characters and replace what was there.
  char field[64];
  std::memset(field, 'Z', sizeof field);
  const std::string longText(70, 'q');
  set_text(field, longText.c_str());
  EXPECT_EQ(std::string(field), std::string(63, 'q'));
  set_text(field, "AB");
  EXPECT_STREQ(field, "AB");
}

// Case-blind comparison of whole texts.
TEST(RawStateTest, TextsEqualIgnoringCase) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {{"Kodak", "KODAK", true}, {"", "", true}, {"KODAX", "KODAK", false},
               {"KODAK", "KODAKS", false}, {"KODAKS", "KODAK", false}, {"", "K", false}};
  for (const auto& c : cases) EXPECT_EQ(text_equal_ci(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(RawStateTest, CellColorFollowsTheTile) {
  // 0x94949494: rows alternate 0 1 / 1 2 (red-green / green-blue tiles).
  EXPECT_EQ(cell_color(0x94949494u, 0, 0), 0);
  EXPECT_EQ(cell_color(0x94949494u, 0, 1), 1);
  EXPECT_EQ(cell_color(0x94949494u, 1, 0), 1);
  EXPECT_EQ(cell_color(0x94949494u, 1, 1), 2);
  // The pattern repeats every 8 rows and every 2 columns.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(cell_color(0xe1e4e1e4u, r, c), cell_color(0xe1e4e1e4u, r + 8, c + 6));
}

// Stores outside the picture or the image array are dropped.
TEST(RawStateTest, StoreCellStaysInsideThePicture) {
  TRAWDecoderState* s = new TRAWDecoderState;
  s->height = 4; s->width = 6; s->iheight = 4; s->iwidth = 6; s->filters = 0x94949494u;
  alloc_image(*s);
  store_cell(*s, 1, 1, 77);
  store_cell(*s, -1, 0, 1);
  store_cell(*s, 4, 0, 1);
  store_cell(*s, 0, 6, 1);
  EXPECT_EQ(s->image[1 * 6 + 1][2], 77);
  size_t nonzero = 0;
  for (auto& c : s->image) for (Word w : c) nonzero += w != 0;
  EXPECT_EQ(nonzero, 1u);
  // An image of no rows or a negative size holds no cells and raises nothing.
  // A single row or column holds its cells.
  for (const auto& hw : {std::pair{0, 6}, std::pair{4, 0}, std::pair{-1, 6}, std::pair{4, -1}, std::pair{1, 6},
                         std::pair{4, 1}}) {
    s->iheight = hw.first;
    s->iwidth = hw.second;
    EXPECT_NO_THROW(alloc_image(*s));
    EXPECT_EQ(s->image.size(), size_t(std::max(0, hw.first) * std::max(0, hw.second)));
  }
  delete s;
}

// A span of rows reports each new percentage once, and the one that stands
// again every 32 rows; a fixed report sets where the next span starts from.
TEST(RawStateTest, ProgressOverASpanOfRows) {
  auto s = std::make_unique<TRAWDecoderState>();
  std::vector<std::pair<int, int>> seen;  // row, percent
  int row = -1;
  s->progress.OnProgress = [&](TObject*, Integer p) { seen.push_back({row, p}); };
  for (row = 0; row <= 200; ++row) raw_progress_span(*s, row, 200, 90, 100);
  // 90 to 100 as the rows pass each twentieth, and the repeats at rows 32,
  // 64, 96, 128 and 192 (160 is a twentieth).
  ASSERT_EQ(seen.size(), 16u);
  EXPECT_EQ(seen.front(), std::make_pair(0, 90));
  EXPECT_EQ(seen[1], std::make_pair(20, 91));
  EXPECT_EQ(seen[2], std::make_pair(32, 91));
  EXPECT_EQ(seen.back(), std::make_pair(200, 100));
  seen.clear();
  row = 1;
  raw_progress(*s, 70);
  raw_progress_span(*s, 1, 100, 70, 75);  // 70 stands: not reported again
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 70}}));
}

TEST(RawStateTest, ProgressCoversHalfAndAllocFailureNamesTheStage) {
  auto s = std::make_unique<TRAWDecoderState>();
  std::vector<int> seen;
  s->progress.OnProgress = [&](TObject*, Integer p) { seen.push_back(p); };
  raw_progress_row(*s, 0, 10);
  raw_progress_row(*s, 9, 10);
  EXPECT_EQ(seen, (std::vector<int>{0, 45}));
  raw_progress_row(*s, 0, 1);  // a single row reports too
  EXPECT_EQ(seen, (std::vector<int>{0, 45, 0}));
  try {
    check_alloc(nullptr, "unpacked_load_raw()");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), ": Out of memory in unpacked_load_raw()");
  }
  EXPECT_THROW(raw_alloc<Word>(-1, "x"), Exception);
}

// The stream source reads a platform stream at absolute positions.
TEST(RawStateTest, StreamSourceOverPlatformStream) {
  TMemoryStream ms;
  const char text[] = "0123456789";
  ms.Write(text, 10);
  TRAWStreamSource src(&ms);
  auto s = state_over(src);
  EXPECT_EQ(stream_size(*s), 10);
  stream_seek(*s, 8);
  s->order = 0x4d4d;
  EXPECT_EQ(read_u16(*s), ('8' << 8) | '9');
  EXPECT_EQ(read_byte(*s), 0);
  stream_seek(*s, 2);
  EXPECT_EQ(read_byte(*s), '2');
}

namespace {

// A stream that hands out one byte per read, as a pipe or a slow device may.
class TrickleStream : public TMemoryStream {
 public:
  Integer Read(void* buffer, Integer count) override { return TMemoryStream::Read(buffer, std::min<Integer>(count, 1)); }
};

}  // namespace

// Reads that the stream answers piecemeal are put together in order; the
// last byte of a source read on its own is data, not the end.
TEST(RawStateTest, PiecemealStreamsAndTheLastByteAlone) {
  const char text[] = "0123456789";
  TrickleStream trickle;
  trickle.Write(text, 10);
  TRAWStreamSource slow(&trickle);
  auto s = state_over(slow);
  char got[10] = {};
  EXPECT_EQ(read_bytes(*s, got, 10), 10);
  EXPECT_EQ(std::string(got, 10), "0123456789");
  EXPECT_EQ(s->overrun, 0);

  TMemoryStream ms;
  ms.Write(text, 10);
  TRAWStreamSource whole(&ms);
  TRAWMemorySource memory(text, 10);
  for (TRAWSource* src : {static_cast<TRAWSource*>(&slow), static_cast<TRAWSource*>(&whole),
                          static_cast<TRAWSource*>(&memory)}) {
    auto t = state_over(*src);
    stream_seek(*t, 9);
    EXPECT_EQ(read_byte(*t), '9');
    EXPECT_EQ(t->overrun, 0);
    EXPECT_EQ(stream_size(*t), 10);
  }
}

// A source that delivers less than the size it claims: the reads where it
// gives nothing are zeros past the end, and the data it does give stays.
TEST(RawStateTest, SourceShorterThanItClaims) {
  struct Short : TRAWSource {
    rawkit::Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Int64 ReadAt(Int64 pos, void* buf, Int64 count) override {
      if (pos < 0 || pos >= Int64(data.size())) return 0;
      const Int64 n = std::min<Int64>(count, Int64(data.size()) - pos);
      std::memcpy(buf, data.data() + pos, size_t(n));
      return n;
    }
    Int64 Size() override { return 100; }
  } src;
  auto s = state_over(src);
  stream_seek(*s, 50);
  EXPECT_EQ(read_byte(*s), 0);
  EXPECT_EQ(s->overrun, 1);
  EXPECT_EQ(stream_size(*s), 50);
  stream_seek(*s, 40);
  EXPECT_EQ(read_byte(*s), 0);
  stream_seek(*s, 5);
  EXPECT_EQ(read_byte(*s), 6);
  EXPECT_EQ(read_byte(*s), 7);
}

// A state given another source reads that source from its start: nothing of
// the previous source's window, position or overrun count is left.
TEST(RawStateTest, AnotherSourceStartsAfresh) {
  const rawkit::Bytes a = {1, 2, 3, 4, 5, 6, 7, 8};
  const rawkit::Bytes b = {9, 10, 11, 12};
  TRAWMemorySource first(a.data(), static_cast<Int64>(a.size()));
  TRAWMemorySource second(b.data(), static_cast<Int64>(b.size()));
  auto s = state_over(first);
  stream_seek(*s, 2);
  EXPECT_EQ(read_byte(*s), 3);
  stream_seek(*s, 20);
  read_byte(*s);
  ASSERT_EQ(s->overrun, 1);
  set_source(*s, &second);
  EXPECT_EQ(stream_position(*s), 0);
  EXPECT_EQ(s->overrun, 0);
  EXPECT_EQ(stream_size(*s), 4);
  uint8_t got[4] = {};
  EXPECT_EQ(read_bytes(*s, got, 4), 4);
  EXPECT_EQ(rawkit::Bytes(got, got + 4), b);
  stream_seek(*s, 2);
  EXPECT_EQ(read_byte(*s), 11);
}

// The reset before a decode forgets the bit reader's buffer and the
// tree-building cursors a previous decode left, and nothing else.
TEST(RawStateTest, ResetForgetsTheBitReaderAndTreeCursors) {
  const rawkit::Bytes a(64, 0xA5);
  const rawkit::Bytes b = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
  TRAWMemorySource first(a.data(), static_cast<Int64>(a.size()));
  TRAWMemorySource second(b.data(), static_cast<Int64>(b.size()));
  auto s = state_over(first);
  ASSERT_EQ(get_bits(*s, 8), 0xA5u);  // leaves bits of the first source buffered
  s->leaf = 5;
  s->radc_cursor = 7;
  s->radc_root[17] = s->radc_node = s->second_decode = &s->pool[3];
  s->free_decode = &s->pool[40];
  static const signed char terms[] = {1};
  s->vng_cursor = terms;
  set_text(s->make, "KODAK");
  s->filters = 0x94949494u;
  set_source(*s, &second);
  reset_decoder_state(*s);
  EXPECT_EQ(get_bits(*s, 12), 0x123u);
  EXPECT_EQ(s->leaf, 0);
  EXPECT_EQ(s->radc_cursor, 0);
  for (TRAWHuffNode* root : s->radc_root) EXPECT_EQ(root, nullptr);
  EXPECT_EQ(s->radc_node, nullptr);
  EXPECT_EQ(s->second_decode, nullptr);
  EXPECT_EQ(s->free_decode, s->pool);
  EXPECT_EQ(s->vng_cursor, nullptr);
  EXPECT_STREQ(s->make, "KODAK");
  EXPECT_EQ(s->filters, 0x94949494u);
}

// The tone curve of a Kodak file comes from tag 2317 of the directory at 12
// (its value as a long, or as a short for a short count); other makes take
// the position and length the headers gave. Entries past the last are
// repeated and the white level follows the last entry.
TEST(RawStateTest, ToneCurveFromTheKodakDirectoryOrTheHeaders) {
  const struct {
    const char* name;
    const char* make;
    int type, count;       // of the 2317 entry
    Int64 headerOffset;    // curve offset the headers gave (0: none)
    Integer headerLength;
    int words;             // curve entries expected from the file
  } cases[] = {
      {"long value", "KODAK", 4, 3, 1, 0, 3},
      {"short value", "Kodak", 3, 2, 1, 0, 2},
      {"three shorts: long value", "KODAK", 3, 3, 1, 0, 3},
      {"longs, count 2: long value", "KODAK", 4, 2, 1, 0, 2},
      {"one entry", "KODAK", 4, 1, 1, 0, 1},
      {"other make", "Canon", 4, 3, 100, 2, 2},
      {"no curve", "KODAK", 4, 3, 0, 5, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    rawkit::ByteWriter w(false);
    w.pad_to(12);
    w.u16(2);
    w.u16(1).u16(3).u32(1).u16(7).u16(0);  // a short entry before the curve's
    w.u16(2317).u16(uint32_t(k.type)).u32(uint32_t(k.count));
    if (k.type == 3 && k.count < 3) {
      w.u16(100).u16(0);  // fits in the entry
    } else {
      w.u32(100);
    }
    // Past the entries the count gives: a curve entry that does not count.
    w.u16(2317).u16(4).u32(1).u32(106);
    w.pad_to(100);
    w.u16(10).u16(20).u16(30);
    w.pad_to(300);
    const rawkit::Bytes b = w.bytes();
    TRAWMemorySource src(b.data(), static_cast<Int64>(b.size()));
    auto s = state_over(src);
    s->order = 0x4d4d;
    set_text(s->make, k.make);
    s->curve_offset = k.headerOffset;
    s->curve_length = k.headerLength;
    s->data_offset = 200;
    s->maximum = 0x4000;
    std::vector<Word> curve(kRAWCurveSize, 0xFFFF);
    kodak_read_curve(*s, curve.data());
    const Word want[3] = {10, 20, 30};
    for (int i = 0; i < kRAWCurveSize; ++i) {
      const Word expected = k.words == 0 ? Word(i) : want[std::min(i, k.words - 1)];
      ASSERT_EQ(curve[size_t(i)], expected) << i;
    }
    EXPECT_EQ(s->maximum, k.words == 0 ? 0x4000 : want[k.words - 1] * 4);
    EXPECT_EQ(stream_position(*s), 200);
  }
}

// Block comparison gives the difference of the first unequal bytes taken
// as unsigned values; the search finds the first place a pattern fits
// wholly inside the block.
TEST(RawStateTest, BlockCompareAndSearch) {
  const Byte a[] = {'F', 'O', 'V', 'b', 0x80, 1};
  const Byte b[] = {'F', 'O', 'V', 'a', 0x01, 1};
  EXPECT_EQ(mem_compare(a, b, 3), 0);
  EXPECT_EQ(mem_compare(a, b, 4), 1);
  EXPECT_EQ(mem_compare(b, a, 6), -1);
  EXPECT_EQ(mem_compare(a + 4, b + 4, 2), 0x80 - 0x01);
  EXPECT_EQ(mem_compare(a, b, 0), 0);

  const char text[] = "xxMMMMRawTMMMMRawT";
  EXPECT_EQ(mem_search(text, 18, "MMMMRawT", 8), 2);
  EXPECT_EQ(mem_search(text, 9, "MMMMRawT", 8), -1);  // the pattern would run past the block
  EXPECT_EQ(mem_search(text, 18, "RawX", 4), -1);
  EXPECT_EQ(mem_search(text, 18, "x", 0), -1);
  EXPECT_EQ(mem_search(text + 2, 8, "MMMMRawT", 8), 0);  // the whole block
  EXPECT_EQ(mem_search(text, 18, "T", 1), 9);
  EXPECT_EQ(mem_search(text, 9, "T", 1), -1);
  EXPECT_EQ(mem_search(text, 10, "T", 1), 9);  // at the very end
}
