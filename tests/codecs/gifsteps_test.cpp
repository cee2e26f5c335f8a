// GIF coder and editor behaviour at the edges: the decoder's clear-code
// rules, the encoders' sub-block sizes and table clearing, and the frame
// insert and loop block on streams that hold more than a plain GIF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/gif/giffilter.h"
#include "codecs/gif/giflzw.h"
#include "common/file_kit.h"
#include "io/lkparams.h"

namespace gifsteps_test {

using codeckit::Bytes;
using codeckit::Progress;

// Packs fixed-width codes into one sub-block after the code size byte.
Bytes PackCodes(Byte MinSize, Integer Width, std::initializer_list<Integer> Codes) {
  Bytes data;
  DWORD acc = 0;
  Integer bits = 0;
  for (Integer c : Codes) {
    acc |= DWORD(c) << bits;
    for (bits += Width; bits >= 8; bits -= 8, acc >>= 8) data.push_back(Byte(acc));
  }
  if (bits) data.push_back(Byte(acc));
  Bytes out = {MinSize, Byte(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(0);
  return out;
}

// The sub-block lengths of coded data (after the code size byte), the
// terminating zero not included.
std::vector<Integer> BlockLengths(const Bytes& Coded) {
  std::vector<Integer> lengths;
  for (size_t at = 1; at < Coded.size() && Coded[at] != 0; at += Coded[at] + 1u) lengths.push_back(Coded[at]);
  return lengths;
}

// Each code of coded data with the count of entries the decoder's table
// holds when the code is read (the next free code), read at the widths a
// decoder reads them.
std::vector<std::pair<Integer, Integer>> CodesWithNextFree(const Bytes& Coded) {
  Bytes data;
  for (size_t at = 1; at < Coded.size() && Coded[at] != 0; at += Coded[at] + 1u)
    data.insert(data.end(), Coded.begin() + long(at) + 1, Coded.begin() + long(at) + 1 + Coded[at]);
  const Integer m = Coded[0], clear = 1 << m;
  Integer w = m + 1, next = clear + 2;
  bool first = true;
  DWORD acc = 0;
  Integer have = 0;
  std::vector<std::pair<Integer, Integer>> codes;
  for (size_t i = 0;;) {
    while (have < w && i < data.size()) acc |= DWORD(data[i++]) << have, have += 8;
    if (have < w) break;
    const Integer code = Integer(acc & ((1u << w) - 1));
    acc >>= w;
    have -= w;
    codes.push_back({code, next});
    if (code == clear + 1) break;
    if (code == clear) {
      w = m + 1, next = clear + 2, first = true;
      continue;
    }
    if (!first && next < 4096 && ++next >= (1 << w) && w < 12) ++w;
    first = false;
  }
  return codes;
}

bool DecodeInto(const Bytes& Coded, Integer W, Integer H, Bytes& Out, Int64& Position) {
  auto s = codeckit::StreamOf(Coded);
  Out.assign(size_t(W) * size_t(H), 0xEE);
  GIFLZWDecompress(s.get(), H, W, false, Out.data());
  Position = s->Position();
  return Position != 0;
}

// The clear-code rules of the decoder at minimum code size 2 (clear 4, end
// 5, first free code 6): what decodes, what fails with the position back at
// the code size byte, and where a success leaves the stream.
TEST(GifStepsDecoder, ClearCodeRules) {
  struct Case {
    const char* Name;
    Bytes Coded;
    bool Ok;
    Bytes Pixels;  // the first pixels after decoding (0xEE: untouched)
  } cases[] = {
      {"a first code past the table after a clear is taken as 0", PackCodes(2, 3, {4, 7, 1, 5}), true, {0, 1, 0xEE}},
      {"so is a first code naming the next free entry", PackCodes(2, 3, {4, 6, 1, 5}), true, {0, 1, 0xEE}},
      {"with no clear code, a first code naming the next free entry is damage", PackCodes(2, 3, {6, 1, 5}), false,
       {}},
      {"a clear and the end code close the data", PackCodes(2, 3, {4, 5}), true, {0xEE}},
      {"a clear and the end code with data left are damage", PackCodes(2, 3, {4, 5, 1, 2, 3, 1, 2}), false, {}},
      {"clear codes only, then the data runs out", PackCodes(2, 3, {4, 4}), true, {0xEE}},
      {"no data bytes at all", Bytes{2, 0}, true, {0xEE}},
      {"a code past the next free one is damage", PackCodes(2, 3, {4, 1, 7, 5}), false, {}},
      // Clear codes keep the codes 3 bits wide: the last code below ends
      // with the data, which holds exactly its bits.
      {"a last code that ends with the data", PackCodes(2, 3, {4, 1, 4, 1, 4, 4, 4, 2}), true, {1, 1, 2}},
      {"clear codes, the end code and one byte more are damage",
       [] {
         Bytes c = PackCodes(2, 3, {4, 4, 4, 4, 4, 4, 4, 5});
         c[1] += 1;
         c.insert(c.end() - 1, 0xFF);
         return c;
       }(),
       false, {}},
      {"codes past the last pixel are dropped", PackCodes(2, 3, {4, 1, 2, 4, 3, 4, 3, 3, 5}), true, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes out;
    Int64 at = 0;
    EXPECT_EQ(DecodeInto(c.Coded, 3, 1, out, at), c.Ok);
    if (!c.Ok) continue;
    EXPECT_EQ(at, Int64(c.Coded.size()));  // just past the zero-length sub-block
    EXPECT_TRUE(std::equal(c.Pixels.begin(), c.Pixels.end(), out.begin()));
  }
}

// A decode leaves the stream just past the data's zero-length sub-block,
// whatever follows it and however far the codes reached: sub-blocks after
// the end code are passed over, data longer than one piece of reading is
// counted whole, and data the stream cuts short (in a sub-block, or with no
// zero-length one) ends the decode at the stream's end with the pixels it
// gave. A frame of no pixels reads nothing.
TEST(GifStepsDecoder, TheStreamIsLeftJustPastTheData) {
  std::mt19937 rng(5);
  const Integer W = 200, H = 150;
  Bytes noise(size_t(W) * H);
  for (Byte& p : noise) p = Byte(rng() % 256);
  TMemoryStream big;
  GIFLZWCompress(&big, H, W, false, noise.data(), 8);
  const Bytes bigData = codeckit::BytesOf(big);
  ASSERT_GT(bigData.size(), 3u * 4096);
  const Bytes small = PackCodes(2, 3, {4, 1, 2, 3, 5});
  Bytes extra = PackCodes(2, 3, {4, 1, 2, 3, 5});
  extra.pop_back();  // the end code, then a sub-block more before the zero one
  extra.insert(extra.end(), {3, 9, 9, 9, 0});
  const Bytes after = {0x3B, 0x21, 0xFE, 2, 'x', 'y', 0};
  // At 3 bits 1, 2, 3; then codes are 4 bits wide, and the zero bits left
  // over give a code 0.
  const Bytes noEnd = PackCodes(2, 3, {4, 1, 2, 3});
  Bytes longExtra(small.begin(), small.end() - 1);
  for (int i = 0; i < 20; ++i) {
    longExtra.push_back(255);
    longExtra.insert(longExtra.end(), 255, 0);
  }
  longExtra.push_back(0);
  struct Case {
    const char* Name;
    Bytes Data;
    Integer W, H;
    bool Follows;   // the bytes after are there
    Int64 Stop;     // where the stream is left
    Bytes Pixels;   // the first pixels
  } cases[] = {
      {"small data", small, 3, 1, true, Int64(small.size()), {1, 2, 3}},
      {"a sub-block after the end code", extra, 3, 1, true, Int64(extra.size()), {1, 2, 3}},
      {"long sub-blocks after the end code", longExtra, 3, 1, true, Int64(longExtra.size()), {1, 2, 3}},
      {"no end code", noEnd, 5, 1, true, Int64(noEnd.size()), {1, 2, 3, 0, 0xEE}},
      {"data longer than a piece", bigData, W, H, true, Int64(bigData.size()), Bytes(noise.begin(), noise.begin() + 9)},
      {"no zero-length sub-block", Bytes(small.begin(), small.end() - 1), 3, 1, false, Int64(small.size()) - 1, {1, 2, 3}},
      {"long data with no zero-length sub-block", Bytes(bigData.begin(), bigData.end() - 1), W, H, false,
       Int64(bigData.size()) - 1, Bytes(noise.begin(), noise.begin() + 9)},
      {"a sub-block cut short", Bytes(bigData.begin(), bigData.begin() + 3000), W, H, false, 3000,
       Bytes(noise.begin(), noise.begin() + 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes data = c.Data;
    if (c.Follows) data.insert(data.end(), after.begin(), after.end());
    auto s = codeckit::StreamOf(data);
    Bytes out(size_t(c.W) * size_t(c.H), 0xEE);
    GIFLZWDecompress(s.get(), c.H, c.W, false, out.data());
    EXPECT_EQ(s->Position(), c.Stop);
    EXPECT_TRUE(std::equal(c.Pixels.begin(), c.Pixels.end(), out.begin()));
    if (c.Data == bigData) {
      EXPECT_EQ(out, noise);
    }
    if (c.Stop == 3000) {
      // The pixels the data reached, then none.
      const size_t reached = size_t(std::mismatch(out.begin(), out.end(), noise.begin()).first - out.begin());
      EXPECT_GT(reached, 0u);
      EXPECT_EQ(size_t(std::count(out.begin() + long(reached), out.end(), 0xEE)), out.size() - reached);
    }
  }
  // A frame of no pixels reads nothing (the reader takes that as refused).
  for (const auto& [w, h] : {std::pair{0, 1}, std::pair{3, 0}}) {
    auto s = codeckit::StreamOf(small);
    Byte out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    GIFLZWDecompress(s.get(), h, w, false, out);
    EXPECT_EQ(s->Position(), 0);
    EXPECT_EQ(out[0], 0xEE);
  }
  Byte out[3] = {};
  GIFLZWDecompress(nullptr, 1, 3, false, out);
}

// Data that does not begin with a clear code starts from the table a clear
// code gives: the first free code is the end code + 1, and the code width
// grows once that code reaches 2^(m + 1).
TEST(GifStepsDecoder, DataWithoutALeadingClearCode) {
  // At 3 bits: 1, 2 (adds 6 = "1 2"), 6 (adds 7 = "2 1"; the next free
  // code is 8, so codes are 4 bits wide from here); the 3 bits of a last 1
  // and a zero bit of padding give the 4-bit code 1.
  const Bytes coded = PackCodes(2, 3, {1, 2, 6, 1});
  Bytes out;
  Int64 at = 0;
  ASSERT_TRUE(DecodeInto(coded, 7, 1, out, at));
  EXPECT_EQ(out, (Bytes{1, 2, 1, 2, 1, 0xEE, 0xEE}));
  // A first code whose bits run past the data takes zero bits there: at
  // code size 8 a single byte 0 is the literal 0, not the clear code 256.
  ASSERT_TRUE(DecodeInto(Bytes{8, 1, 0, 0}, 2, 1, out, at));
  EXPECT_EQ(out, (Bytes{0, 0xEE}));
}

// Whatever the length of the data, both encoders end it with one
// zero-length sub-block straight after the last full or partial one, and
// lose no bit of the last code: pictures of every length from 1 to 1500
// pixels decode as they were.
TEST(GifStepsEncoders, DataOfEveryLengthEndsWhole) {
  Bytes px(1500);
  for (size_t i = 0; i < px.size(); ++i) px[i] = Byte((i * 7 + i / 11) % 13);
  for (TGIFLZWCompFunc coder : {&GIFLZWCompress, &GIFNONLZWCompress})
    for (Integer n = 1; n <= Integer(px.size()); ++n) {
      TMemoryStream m;
      coder(&m, 1, n, false, px.data(), 4);
      const Bytes coded = codeckit::BytesOf(m);
      size_t at = 1;
      while (at < coded.size() && coded[at] != 0) at += coded[at] + 1u;
      ASSERT_EQ(at + 1, coded.size()) << n;
      Bytes out;
      Int64 stop = 0;
      ASSERT_TRUE(DecodeInto(coded, n, 1, out, stop)) << n;
      ASSERT_TRUE(std::equal(out.begin(), out.end(), px.begin())) << n;
    }
}

// Sub-blocks are as long as each encoder allows (254 and 255 bytes) up to
// the last, and the LZW encoder sends its clear code as the very next code
// once the decoder's table is full, never before: the decoder never meets
// a full table followed by another code.
TEST(GifStepsEncoders, SubBlockSizesAndTheClearAfterAFullTable) {
  std::mt19937 rng(3);
  const Integer W = 300, H = 120;
  Bytes px(size_t(W) * H);
  for (Byte& p : px) p = Byte(rng() % 200);
  struct Case {
    TGIFLZWCompFunc Coder;
    Integer Block;
  } cases[] = {{&GIFLZWCompress, 254}, {&GIFNONLZWCompress, 255}};
  for (const Case& c : cases) {
    TMemoryStream m;
    c.Coder(&m, H, W, false, px.data(), 8);
    const Bytes coded = codeckit::BytesOf(m);
    ASSERT_EQ(coded.back(), 0);
    const std::vector<Integer> lengths = BlockLengths(coded);
    ASSERT_GT(lengths.size(), 2u);
    for (size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], c.Block) << i;
    EXPECT_LE(lengths.back(), c.Block);
    Bytes out;
    Int64 at = 0;
    ASSERT_TRUE(DecodeInto(coded, W, H, out, at));
    EXPECT_EQ(out, px);
    if (c.Coder != &GIFLZWCompress) continue;
    const auto codes = CodesWithNextFree(coded);
    Integer clears = 0;
    for (size_t i = 1; i < codes.size(); ++i) {
      const bool full = codes[i].second == 4096;
      EXPECT_EQ(codes[i].first == 256, full) << "code " << i;
      clears += codes[i].first == 256;
    }
    EXPECT_GE(clears, 2);  // 36000 noisy pixels fill the table more than once
  }
}

// The codes one row of pixels is sent as, read at the decoder's widths.
std::vector<Integer> CodesSent(TGIFLZWCompFunc Coder, const Bytes& Px, Integer Bits) {
  TMemoryStream m;
  Coder(&m, 1, Integer(Px.size()), false, Px.data(), Bits);
  std::vector<Integer> codes;
  for (const auto& [code, next] : CodesWithNextFree(codeckit::BytesOf(m))) codes.push_back(code);
  return codes;
}

// Strings whose keys meet in one of the LZW encoder's 5003 hash slots at 8
// bits (clear 256, end 257, first string 258). A string is found again
// whether it sits in its own slot or further along the probe, and a probe
// stops at a slot holding the key 0 (pixel 0 after the string "0"), which
// the string being stored then takes over.
TEST(GifStepsEncoders, LzwStringsMeetingInOneSlot) {
  struct Case {
    const char* Name;
    Bytes Px;
    std::vector<Integer> Codes;
  } cases[] = {
      // "16 1" (slot 0) finds the slot taken by "0 0" and is stored one
      // probe on; both are found again.
      {"own slot and one probe on", {0, 0, 16, 1, 0, 0, 16, 1}, {256, 0, 0, 16, 1, 258, 260, 257}},
      // "155 after 117" meets "156 after 5" in slot 2501 and probes to slot
      // 5002, where "0 0" went on meeting "16 1" in slot 0: the probe stops
      // there and takes the slot, so "0 0" is not found again.
      {"a probe stops at the key 0", {16, 1, 0, 0, 5, 156, 117, 155, 0, 0}, {256, 16, 1, 0, 0, 5, 156, 117, 155, 0, 0, 257}},
      // "155 after 118" meets "156 after 6" in slot 2502 and probes past
      // slot 1, which holds "1 0" (key 1), to a free slot: "1 0" stays.
      {"a probe passes the key 1", {1, 0, 6, 156, 118, 155, 1, 0}, {256, 1, 0, 6, 156, 118, 155, 258, 257}},
  };
  for (const Case& c : cases) EXPECT_EQ(CodesSent(&GIFLZWCompress, c.Px, 8), c.Codes) << c.Name;
}

// Textbook LZW of the same rules: the longest known string is sent, every
// string sent grows the table by one entry until code 4095, and the string
// that finds the table full is followed by a clear code.
std::vector<Integer> PlainLzwCodes(const Bytes& Px, Integer Bits) {
  const Integer clear = 1 << Bits;
  std::map<std::pair<Integer, Integer>, Integer> table;
  Integer next = clear + 2, string = Px[0];
  std::vector<Integer> codes = {clear};
  for (size_t i = 1; i < Px.size(); ++i) {
    if (const auto it = table.find({string, Px[i]}); it != table.end()) {
      string = it->second;
      continue;
    }
    codes.push_back(string);
    if (next < 4096) {
      table[{string, Px[i]}] = next++;
    } else {
      table.clear();
      next = clear + 2;
      codes.push_back(clear);
    }
    string = Px[i];
  }
  codes.push_back(string);
  codes.push_back(clear + 1);
  return codes;
}

// On pictures long enough to fill the table more than once, with no pixel
// 0 (so no key 0 ends a probe early), the hashed table loses no string: the
// encoder sends what the textbook coder sends. A table cleared is empty
// again, whatever key a string has.
TEST(GifStepsEncoders, LzwHashFindsEveryStringItStored) {
  std::mt19937 rng(11);
  for (const Integer bits : {8, 2}) {
    // Short runs and repeats beside noise: many strings, many meetings; at 2
    // bits enough to fill the table many times over, so that strings of long
    // codes meet those of the next pixel value too.
    Bytes px(bits == 2 ? 400000 : 60000);
    for (size_t i = 0; i < px.size(); ++i)
      px[i] = (rng() % 4 == 0 && i > 7) ? px[i - 1 - rng() % 7] : Byte(1 + rng() % ((1u << bits) - 1));
    const std::vector<Integer> codes = CodesSent(&GIFLZWCompress, px, bits);
    EXPECT_GE(std::count(codes.begin(), codes.end(), 1 << bits), 3) << bits;
    EXPECT_EQ(codes, PlainLzwCodes(px, bits)) << bits;
  }
  // With pixel 0 as well (the string "0 0" among them after every clear),
  // the picture decodes as it was.
  Bytes px(60000);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (rng() % 4 == 0 && i > 7) ? px[i - 1 - rng() % 7] : Byte(rng() % 256);
  TMemoryStream m;
  GIFLZWCompress(&m, 1, Integer(px.size()), false, px.data(), 8);
  Bytes out;
  Int64 at = 0;
  ASSERT_TRUE(DecodeInto(codeckit::BytesOf(m), Integer(px.size()), 1, out, at));
  EXPECT_EQ(out, px);
}

// A picture with no pixels (no width, no height or no buffer) is sent by
// both coders as a clear code and the end code; with no stream neither
// does anything.
TEST(GifStepsEncoders, AnEmptyPictureIsAClearAndTheEnd) {
  const Bytes one = {7};
  struct Case {
    Integer W, H;
    const Byte* Px;
    Integer Bits;
  } cases[] = {{0, 5, one.data(), 8}, {5, 0, one.data(), 8}, {-1, 1, one.data(), 8}, {1, -1, one.data(), 8},
               {1, 1, nullptr, 8},    {0, 0, one.data(), 1}};
  for (TGIFLZWCompFunc coder : {&GIFLZWCompress, &GIFNONLZWCompress})
    for (const Case& c : cases) {
      TMemoryStream m;
      coder(&m, c.H, c.W, false, c.Px, c.Bits);
      const Byte size = Byte(std::max<Integer>(c.Bits, 2));
      EXPECT_EQ(codeckit::BytesOf(m), PackCodes(size, size + 1, {1 << size, (1 << size) + 1})) << c.W << "x" << c.H;
    }
  // With no stream there is nothing to write to.
  for (TGIFLZWCompFunc coder : {&GIFLZWCompress, &GIFNONLZWCompress}) coder(nullptr, 1, 1, false, one.data(), 8);
}

// How the run coder sends each run, at 8 bits unless said (clear 256, end
// 257; after a clear, 258, 259, ... come to stand for runs of 2, 3, ...):
// a lone pixel plainly, a run just after a clear from the fresh table, a
// run of the pixel whose runs the table holds with those codes, and any
// other run plainly or after a clear from a fresh table, whichever takes
// fewer codes (a run of n from a fresh table costs the clear and the least
// k with k(k + 1) >= 2n).
TEST(GifStepsEncoders, RunCoderSendsEachRunTheCheapestWay) {
  const auto run = [](Bytes Px, Byte P, size_t N) {
    Px.insert(Px.end(), N, P);
    return Px;
  };
  const auto from = [](Integer First, Integer Last) {
    std::vector<Integer> codes;
    for (Integer c = First; c <= Last; ++c) codes.push_back(c);
    return codes;
  };
  const auto join = [](std::initializer_list<std::vector<Integer>> Parts) {
    std::vector<Integer> codes;
    for (const auto& part : Parts) codes.insert(codes.end(), part.begin(), part.end());
    return codes;
  };
  struct Case {
    const char* Name;
    Integer Bits;
    Bytes Px;
    std::vector<Integer> Codes;
  } cases[] = {
      {"lone pixels", 8, {3, 1, 2}, {256, 3, 1, 2, 257}},
      {"from the clear", 8, run({}, 0, 10), {256, 0, 258, 259, 260, 257}},
      {"from the clear, cut short", 8, run({}, 0, 8), {256, 0, 258, 259, 258, 257}},
      {"four after another pixel go plainly", 8, run({1}, 0, 4), {256, 1, 0, 0, 0, 0, 257}},
      {"five after another pixel go from a fresh table", 8, run({1}, 0, 5), {256, 1, 256, 0, 258, 258, 257}},
      {"eleven after another pixel", 8, run({1}, 0, 11), {256, 1, 256, 0, 258, 259, 260, 0, 257}},
      {"with the table's longest run", 8, run(run(run({}, 0, 10), 1, 1), 0, 10),
       {256, 0, 258, 259, 260, 1, 260, 260, 258, 257}},
      {"with the table's longest run, a remainder of one", 8, run(run(run({}, 0, 10), 1, 1), 0, 9),
       {256, 0, 258, 259, 260, 1, 260, 260, 0, 257}},
      {"with the table's runs, exactly", 8, run(run(run({}, 0, 6), 1, 1), 0, 9), {256, 0, 258, 259, 1, 259, 259, 259, 257}},
      {"the table's runs cost more than a fresh table", 8, run(run(run({}, 0, 3), 1, 1), 0, 30),
       {256, 0, 258, 1, 256, 0, 258, 259, 260, 261, 262, 263, 258, 257}},
      {"the table's runs of another pixel", 8, run(run(run({}, 0, 10), 1, 1), 2, 4), {256, 0, 258, 259, 260, 1, 2, 2, 2, 2, 257}},
      {"with runs of two", 8, run(run(run({}, 0, 3), 1, 1), 0, 4), {256, 0, 258, 1, 258, 258, 257}},
      // Where the table's runs cost as much as a fresh table, they are used.
      {"as dear as a fresh table", 8, run(run(run({}, 0, 3), 1, 1), 0, 10), {256, 0, 258, 1, 258, 258, 258, 258, 258, 257}},
      {"as dear as a fresh table, a remainder of one", 8, run(run(run({}, 0, 3), 1, 1), 0, 9),
       {256, 0, 258, 1, 258, 258, 258, 258, 0, 257}},
      {"one code dearer than a fresh table", 8, run(run(run({}, 0, 3), 1, 1), 0, 13),
       {256, 0, 258, 1, 256, 0, 258, 259, 260, 259, 257}},
      // Twenty codes of the run of 20 pixels for a run of 400: the repeats
      // need only fit in the table beside what it already holds.
      {"with a long run of the table", 8, run(run(run({}, 0, 210), 1, 1), 0, 400),
       join({{256, 0}, from(258, 276), {1}, std::vector<Integer>(20, 276), {257}})},
      {"two bits", 2, run(run({}, 3, 6), 1, 7), {4, 3, 6, 7, 4, 1, 6, 7, 1, 5}},
      // Code size 2 clears after 9 codes: within a plain run, and after a
      // fresh run that reaches 9 codes.
      {"a plain run across the clear", 2, {1, 2, 1, 2, 1, 2, 1, 2, 0, 0, 0}, {4, 1, 2, 1, 2, 1, 2, 1, 2, 0, 4, 0, 0, 5}},
      {"a fresh run up to the clear", 2, run(run({}, 0, 45), 1, 1), join({{4, 0}, from(6, 13), {4, 1, 5}})},
  };
  for (const Case& c : cases) EXPECT_EQ(CodesSent(&GIFNONLZWCompress, c.Px, c.Bits), c.Codes) << c.Name;
  // Pairs between lone pixels: a run of two from a fresh table leaves no
  // run of the table to send the runs of three with.
  Bytes px(700);
  for (size_t i = 0; i < px.size(); ++i) px[i] = Byte(i % 7 == 2 || i % 7 == 6);
  TMemoryStream m;
  GIFNONLZWCompress(&m, 7, 100, false, px.data(), 8);
  Bytes out;
  Int64 at = 0;
  ASSERT_TRUE(DecodeInto(codeckit::BytesOf(m), 100, 7, out, at));
  EXPECT_EQ(out, px);
}

// Plain codes go in sets of at most 9 (code size 2) or 2^m - 2 (code size
// m above 2) between clears; a run longer than one table's worth fills the
// table with the 4096 - (2^m + 3) codes it takes before it is cleared.
TEST(GifStepsEncoders, RunCoderClearsBeforeTheTableOrTheWidthGrows) {
  struct Plain {
    Integer Bits, Limit;
  } plains[] = {{1, 9}, {2, 9}, {3, 6}, {4, 14}, {8, 254}};
  for (const Plain& c : plains) {
    const Integer clear = 1 << std::max<Integer>(c.Bits, 2);
    Bytes px(size_t(3 * c.Limit + 2));
    std::vector<Integer> codes = {clear};
    for (size_t i = 0; i < px.size(); ++i) {
      px[i] = Byte(i % 2);
      codes.push_back(px[i]);
      if (Integer(i + 1) % c.Limit == 0) codes.push_back(clear);
    }
    codes.push_back(clear + 1);
    EXPECT_EQ(CodesSent(&GIFNONLZWCompress, px, c.Bits), codes) << c.Bits;
  }
  for (const Integer bits : {2, 8}) {
    const Integer clear = 1 << bits, full = 4096 - (clear + 3);
    // One table's run of pixel 1 and two more: 1, clear + 2 .. clear + full
    // cover full(full + 1)/2 pixels; the two go as 1, 1 from a fresh table.
    const Bytes px(size_t(full) * size_t(full + 1) / 2 + 2, 1);
    std::vector<Integer> codes = {clear, 1};
    for (Integer k = 2; k <= full; ++k) codes.push_back(clear + k);
    codes.insert(codes.end(), {clear, 1, 1, clear + 1});
    EXPECT_EQ(CodesSent(&GIFNONLZWCompress, px, bits), codes) << bits;
  }
}

// A frame of a two-entry table: black and white (in that order) gives a
// 1-bit picture that keeps every pixel of a row 9 pixels wide; any other
// two colours give a colour picture (or a palette one when the caller keeps
// native formats).
TEST(GifStepsReader, TwoEntryTablesGiveBitOrColourPictures) {
  const Integer W = 9, H = 2;
  Bytes px(size_t(W) * H);
  for (size_t i = 0; i < px.size(); ++i) px[i] = Byte((i * 5 + i / 3) & 1);
  TMemoryStream coded;
  GIFLZWCompress(&coded, H, W, false, px.data(), 1);
  const Bytes data = codeckit::BytesOf(coded);
  struct Case {
    const char* Name;
    TRGB First, Second;  // table entries 0 and 1
    bool Native;
    TLKPixelFormat Format;
  } cases[] = {{"black and white", {0, 0, 0}, {255, 255, 255}, false, lk1g},
               {"white and black", {255, 255, 255}, {0, 0, 0}, false, lk24RGB},
               {"red and blue", {0, 0, 255}, {255, 0, 0}, false, lk24RGB},
               {"red and blue, native", {0, 0, 255}, {255, 0, 0}, true, lk8p}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', W, 0, H, 0, 0x80, 0, 0,
                 c.First.r, c.First.g, c.First.b, c.Second.r, c.Second.g, c.Second.b,
                 0x2C, 0, 0, 0, 0, W, 0, H, 0, 0};
    gif.insert(gif.end(), data.begin(), data.end());
    gif.push_back(0x3B);
    auto s = codeckit::StreamOf(gif);
    TLKBitmap b;
    TIOParamsVals p;
    p.ISNATIVEPIXELFORMAT = c.Native;
    TLKMask* mask = nullptr;
    Integer frames = 0;
    Progress pr;
    ReadGIFStream(s.get(), &b, frames, p, pr.rec, false, mask, false);
    ASSERT_FALSE(pr.Aborted());
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(p.BITSPERSAMPLE, 1);
    ASSERT_EQ(b.GetPixelFormat(), c.Format);
    ASSERT_EQ(b.GetWidth(), W);
    Integer wrong = 0;
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) {
        const Byte index = px[size_t(y) * W + size_t(x)];
        const TRGB want = index ? c.Second : c.First;
        wrong += !(b.GetPixels(x, y) == want);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// ---- frame insert and loop block

Bytes SmallFourColourGif() {
  TLKBitmap b;
  codeckit::MakePicture(b, 5, 3, 4);
  TMemoryStream m;
  TIOParamsVals p;
  Progress pr;
  WriteGIFStream(&m, &b, p, pr.rec);
  return codeckit::BytesOf(m);
}

Integer FramesAt(TMemoryStream& M, Int64 At) {
  M.SetPosition(At);
  TLKBitmap b;
  TIOParamsVals p;
  p.GIF_IMAGEINDEX = 0;
  TLKMask* mask = nullptr;
  Integer frames = 0;
  Progress pr;
  ReadGIFStream(&M, &b, frames, p, pr.rec, true, mask, true);
  return pr.Aborted() ? -1 : frames;
}

// A GIF in the middle of a stream: the bytes before it stay, the stream
// ends right after the rewritten GIF (what followed the old one is gone).
TEST(GifStepsInsert, KeepsWhatComesBeforeTheGifAndEndsTheStreamAfterIt) {
  const Bytes gif = SmallFourColourGif();
  Bytes whole = {'h', 'e', 'a', 'd'};
  whole.insert(whole.end(), gif.begin(), gif.end());
  // A tail longer than the frame the insert adds.
  for (int i = 0; i < 500; ++i) whole.insert(whole.end(), {'t', 'a', 'i', 'l', '!'});
  auto s = codeckit::StreamOf(whole);
  s->SetPosition(4);
  TLKBitmap b;
  codeckit::MakePicture(b, 4, 4, 3);
  TIOParamsVals p;
  p.GIF_IMAGEINDEX = 1;
  Progress pr;
  ASSERT_EQ(_InsertGIFImStream(s.get(), &b, p, pr.rec), 2);
  EXPECT_FALSE(pr.Aborted());
  const Bytes after = codeckit::BytesOf(*s);
  EXPECT_EQ(std::string(after.begin(), after.begin() + 4), "head");
  EXPECT_EQ(after.back(), 0x3B);
  EXPECT_LT(after.size(), whole.size());
  EXPECT_EQ(FramesAt(*s, 4), 2);
}

// Inserts that write nothing leave the stream byte for byte as it was, and
// at its start: refused before the copy (not a GIF, no encoder, no picture,
// a picture wider than a GIF holds, stopped before the call, cancelled at
// 30 or at 70).
TEST(GifStepsInsert, InsertsThatWriteNothingLeaveTheStreamAlone) {
  const Bytes gif = SmallFourColourGif();
  struct Case {
    const char* Name;
    bool NotGif;
    Integer Index;
    bool NoEncoder;
    Integer CancelAt;  // progress value whose report cancels; -1 none, -2 before the call
    Integer Result;
    bool Aborted;
    Integer PictureWidth = 4;  // 0: no picture
  } cases[] = {
      {"not a GIF", true, 0, false, -1, 0, false},
      {"no encoder", false, 1, true, -1, 0, true},
      {"no picture", false, 1, false, -1, 0, false, 0},
      {"a picture wider than 65535", false, 1, false, -1, 0, true, 65536},
      {"stopped before the call", false, 1, false, -2, 0, true},
      {"cancelled at 30", false, 1, false, 30, 0, true},
      {"cancelled at 70", false, 1, false, 70, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes before = gif;
    if (c.NotGif) before[1] = 'X';
    auto s = codeckit::StreamOf(before);
    TLKBitmap b;
    codeckit::MakePicture(b, std::max<Integer>(c.PictureWidth, 1), 4, 3);
    TIOParamsVals p;
    p.GIF_IMAGEINDEX = c.Index;
    const TGIFLZWCompFunc saved = DefGIF_LZWCOMPFUNC;
    if (c.NoEncoder) {
      p.GIF_LZWCompressor = nullptr;
      DefGIF_LZWCOMPFUNC = nullptr;
    }
    Progress pr;
    const Integer cancelAt = c.CancelAt;
    pr.abort = cancelAt == -2;
    pr.rec.OnProgress = [&pr, cancelAt](TObject*, Integer v) {
      pr.reports.push_back(v);
      if (v == cancelAt) pr.abort = true;
    };
    const Integer result = _InsertGIFImStream(s.get(), c.PictureWidth ? &b : nullptr, p, pr.rec);
    DefGIF_LZWCOMPFUNC = saved;
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(pr.Aborted(), c.Aborted);
    EXPECT_EQ(s->Position(), 0);
    std::vector<Integer> reports = {0};
    for (Integer at : {30, 70})
      if (c.CancelAt >= at) reports.push_back(at);
    EXPECT_EQ(pr.reports, reports);
    // An insert that found no place still rewrites the version as GIF89a,
    // which the writer already wrote; the screen stays as it was, as no
    // frame came to need more of it.
    EXPECT_EQ(codeckit::BytesOf(*s), before);
  }
  TLKBitmap b;
  codeckit::MakePicture(b, 4, 4, 3);
  TIOParamsVals p;
  Progress pr;
  EXPECT_EQ(_InsertGIFImStream(nullptr, &b, p, pr.rec), 0);
}

// A frame index outside the file (below 0, past the count) puts the frame
// after the last one, as a page insert into a multi-page file does: the
// insert never reports success for a frame it did not write.
TEST(GifStepsInsert, AnIndexOutsideTheFileAppendsTheFrame) {
  for (Integer index : {-1, 2, 9}) {
    SCOPED_TRACE(index);
    auto s = codeckit::StreamOf(SmallFourColourGif());
    TLKBitmap b;
    codeckit::MakePicture(b, 4, 4, 3);
    TIOParamsVals p;
    p.GIF_IMAGEINDEX = index;
    Progress pr;
    EXPECT_EQ(_InsertGIFImStream(s.get(), &b, p, pr.rec), 2);
    EXPECT_FALSE(pr.Aborted());
    for (Integer frame : {0, 1}) {
      s->SetPosition(0);
      TLKBitmap got;
      TIOParamsVals q;
      q.GIF_IMAGEINDEX = frame;
      TLKMask* mask = nullptr;
      Integer frames = 0;
      Progress rp;
      ReadGIFStream(s.get(), &got, frames, q, rp.rec, false, mask, true);
      delete mask;
      EXPECT_FALSE(rp.Aborted());
      EXPECT_EQ(frames, 2);
      EXPECT_EQ(q.WIDTH, frame == 0 ? 5 : 4) << frame;
    }
  }
}

// The loop block goes first after the head even when another application
// block is there, which stays (one whose name differs from the loop
// block's in its last character too); a second loop block replaces the
// first.
TEST(GifStepsLoopBlock, GoesBeforeOtherApplicationBlocksAndIsReplaced) {
  const Bytes gif = SmallFourColourGif();
  ASSERT_TRUE(gif[10] & 0x80);
  const Bytes head(gif.begin(), gif.begin() + 13 + 3 * (2 << (gif[10] & 7)));  // header and global table
  for (const char* name : {"OTHERAPP1.0", "NETSCAPE2.1"}) {
    SCOPED_TRACE(name);
    Bytes other = {0x21, 0xFF, 11};
    other.insert(other.end(), name, name + 11);
    other.insert(other.end(), {2, 7, 8, 0});
    Bytes file = head;
    file.insert(file.end(), other.begin(), other.end());
    file.insert(file.end(), gif.begin() + long(head.size()), gif.end());
    filekit::TempDir dir{"lkgifsteps_"};
    const std::string path = dir / "loop.gif";
    filekit::SaveFile(path, file);
    EXPECT_FALSE(_CheckGIFAnimate(path));
    _GIFMakeAnimate(path, 3, 0, 0);
    EXPECT_TRUE(_CheckGIFAnimate(path));
    _GIFMakeAnimate(path, 9, 0, 0);
    const Bytes after = filekit::LoadFile(path);
    Bytes expect = head;
    expect.insert(expect.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 9, 0, 0});
    expect.insert(expect.end(), other.begin(), other.end());
    expect.insert(expect.end(), gif.begin() + long(head.size()), gif.end());
    EXPECT_EQ(after, expect);
  }
}

}  // namespace gifsteps_test
