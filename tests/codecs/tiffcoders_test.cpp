// TIFF LZW and CCITT fax coders: round trips through every coding, the code
// width steps and table clears of LZW, the run-length edge cases of the fax
// codes, fill order, and data that runs off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codecs/tiff/ccitt.h"
#include "codecs/tiff/tifflzw.h"

namespace {

using Bytes = std::vector<Byte>;

Bytes LzwEncode(const std::vector<Bytes>& Rows) {
  TMemoryStream out;
  std::intptr_t state = 0;
  for (const Bytes& r : Rows) TIFFLZWCompress(r.data(), static_cast<Integer>(r.size()), &out, state);
  TIFFLZWCompress(nullptr, 0, &out, state);
  EXPECT_EQ(state, 0);
  const Byte* p = static_cast<const Byte*>(out.GetMemory());
  return Bytes(p, p + out.GetSize());
}

std::vector<Bytes> LzwDecode(const Bytes& Data, Integer RowLen, size_t Rows) {
  std::vector<Bytes> out;
  std::intptr_t state = 0;
  for (size_t i = 0; i < Rows; ++i) {
    const Byte* r = TIFFLZWDecompress(Data.data(), static_cast<Integer>(Data.size()), RowLen, state);
    if (!r) break;
    out.emplace_back(r, r + RowLen);
  }
  TIFFLZWDecompress(nullptr, 0, 0, state);
  EXPECT_EQ(state, 0);
  return out;
}

// Reads the codes of an LZW stream back with the width rule, to check
// where the width changes.
std::vector<int> CodeWidths(const Bytes& Data) {
  std::vector<int> widths;
  int width = 9, next = 258;
  size_t bit = 0;
  bool first = true;
  while (bit + width <= Data.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code = (code << 1) | ((Data[bit / 8] >> (7 - bit % 8)) & 1);
    widths.push_back(width);
    if (code == 257) break;
    if (code == 256) {
      width = 9, next = 258, first = true;
      continue;
    }
    if (!first) ++next;
    first = false;
    if (next == 511) width = 10;
    if (next == 1023) width = 11;
    if (next == 2047) width = 12;
  }
  return widths;
}

TEST(TiffLzw, RoundTripsAcrossRowsWidthStepsAndClears) {
  std::mt19937 rng(7);
  struct Case {
    const char* name;
    Integer rowLen;
    size_t rows;
    int alphabet;  // distinct byte values (1 = all equal)
    unsigned run = 1;  // longest run of one value
  };
  const Case cases[] = {{"one row of equal bytes", 256, 1, 1},
                        {"rows of few values", 300, 40, 4},
                        {"noise that fills the table", 1000, 60, 256},
                        {"one-byte rows", 1, 500, 3},
                        // Strings longer than a row, made of the string
                        // before them, and reaching back past rows handed out.
                        {"runs across short rows", 7, 3000, 5, 90}};
  for (const Case& c : cases) {
    std::vector<Bytes> rows(c.rows, Bytes(static_cast<size_t>(c.rowLen)));
    unsigned left = 0;
    Byte value = 0;
    for (Bytes& r : rows)
      for (Byte& b : r) {
        if (left == 0) {
          value = static_cast<Byte>(rng() % static_cast<unsigned>(c.alphabet));
          left = 1 + rng() % c.run;
        }
        b = value;
        --left;
      }
    const Bytes coded = LzwEncode(rows);
    EXPECT_EQ(LzwDecode(coded, c.rowLen, c.rows), rows) << c.name;
    const std::vector<int> w = CodeWidths(coded);
    if (c.alphabet == 1) {
      EXPECT_EQ(*std::max_element(w.begin(), w.end()), 9) << c.name;
    }
    if (c.alphabet == 256) {
      // 60000 bytes of noise pass code 4093 more than once: clears
      // bring the width back to 9 after 12-bit codes.
      auto it = std::find(w.begin(), w.end(), 12);
      ASSERT_NE(it, w.end()) << c.name;
      EXPECT_NE(std::find(it, w.end(), 9), w.end()) << c.name;
    }
  }
}

// The codes a plain dictionary coder gives: the longest known string, a new
// entry per code, the width growing once the next free code reaches the
// largest of the current width, a clear when the table holds code 4093.
// Old: the old form, codes least significant bit first and the width
// growing once the next free code passes the largest of the current width.
// Late: the clear comes so many codes later; the entries past the last
// code, 4095, are counted but not kept.
Bytes PlainLzw(const std::vector<Bytes>& Rows, bool Old = false, int Late = 0) {
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0, width = 9, next = 258;
  auto put = [&](int Code) {
    if (Old) {
      acc |= std::uint32_t(Code) << bits;
      for (bits += width; bits >= 8; bits -= 8, acc >>= 8) out.push_back(Byte(acc));
      return;
    }
    acc |= std::uint32_t(Code) << (32 - bits - width);
    for (bits += width; bits >= 8; bits -= 8, acc <<= 8) out.push_back(Byte(acc >> 24));
  };
  auto grow = [&] {
    if (next >= (1 << width) - (Old ? 0 : 1) && width < 12) ++width;
  };
  std::map<std::pair<int, int>, int> table;
  Bytes all;
  for (const Bytes& r : Rows) all.insert(all.end(), r.begin(), r.end());
  put(256);
  int prefix = all[0];
  for (size_t i = 1; i < all.size(); ++i) {
    const auto it = table.find({prefix, all[i]});
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    put(prefix);
    grow();
    if (next > 4093 + Late) {
      table.clear();
      next = 258;
      put(256);
      width = 9;
    } else {
      if (next < 4096) table[{prefix, all[i]}] = next;
      ++next;
    }
    prefix = all[i];
  }
  put(prefix);
  grow();
  put(257);
  if (bits > 0) out.push_back(Byte(Old ? acc : acc >> 24));
  return out;
}

TEST(TiffLzw, EncoderGivesThePlainDictionaryCodes) {
  // Noise passes the table's clear many times, few values make long
  // strings and every width, and one-byte rows carry strings across calls.
  std::mt19937 rng(11);
  struct Case {
    const char* name;
    size_t rowLen, rows;
    unsigned alphabet;
  };
  for (const Case& c : {Case{"noise", 997, 90, 256}, Case{"few values", 4000, 30, 3},
                        Case{"one-byte rows", 1, 9000, 40}, Case{"one row", 5, 1, 256},
                        Case{"codes ending on a whole byte", 6, 1, 256}}) {
    std::vector<Bytes> rows(c.rows, Bytes(c.rowLen));
    for (Bytes& r : rows)
      for (Byte& b : r) b = static_cast<Byte>(rng() % c.alphabet);
    EXPECT_EQ(LzwEncode(rows), PlainLzw(rows)) << c.name;
  }
}

TEST(TiffLzw, EncoderEdges) {
  // A row of no bytes adds nothing, not even to a new stream.
  const Byte bytes[3] = {7, 8, 9};
  TMemoryStream out;
  std::intptr_t state = 0;
  TIFFLZWCompress(bytes, 0, &out, state);
  EXPECT_EQ(state, 0);
  TIFFLZWCompress(bytes, 3, &out, state);
  TIFFLZWCompress(bytes, 0, &out, state);
  TIFFLZWCompress(nullptr, 0, &out, state);
  const Byte* p = static_cast<const Byte*>(out.GetMemory());
  EXPECT_EQ(Bytes(p, p + out.GetSize()), LzwEncode({Bytes{7, 8, 9}}));
  // Streams around the size of the output buffer keep their last bytes,
  // whichever code fills it.
  std::mt19937 rng(23);
  Bytes noise(13000);
  for (Byte& b : noise) b = static_cast<Byte>(rng());
  for (size_t n = 11000; n < noise.size(); ++n) {
    const Bytes row(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<Bytes> back = LzwDecode(LzwEncode({row}), static_cast<Integer>(n), 1);
    ASSERT_EQ(back.size(), 1u) << n;
    ASSERT_EQ(back[0], row) << n;
  }
  // Where the buffer is flushed depends only on the number of codes: 23982
  // bytes of this noise end with an end code whose write fills the buffer a
  // second time and leaves one byte, the end code's last bits, after it.
  noise.resize(23982);
  for (size_t i = 13000; i < noise.size(); ++i) noise[i] = static_cast<Byte>(rng());
  EXPECT_EQ(LzwEncode({noise}), PlainLzw({noise}));
  // The decoder takes no row length of 0 or less.
  for (Integer rowLen : {0, -5}) {
    std::intptr_t st = 0;
    EXPECT_EQ(TIFFLZWDecompress(bytes, 3, rowLen, st), nullptr) << rowLen;
    EXPECT_EQ(st, 0) << rowLen;
  }
}

TEST(TiffLzw, OldFormStreamsDecode) {
  // The old form, least significant bit first with the later width steps,
  // through every width and past clears; then cut in the middle.
  std::mt19937 rng(5);
  for (unsigned alphabet : {256u, 3u}) {
    std::vector<Bytes> rows(40, Bytes(1500));
    for (Bytes& r : rows)
      for (Byte& b : r) b = static_cast<Byte>(rng() % alphabet);
    const Bytes coded = PlainLzw(rows, true);
    EXPECT_EQ(LzwDecode(coded, 1500, rows.size()), rows) << alphabet << " values";
    const Bytes cut(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(coded.size() / 2));
    const std::vector<Bytes> part = LzwDecode(cut, 1500, rows.size());
    ASSERT_FALSE(part.empty());
    EXPECT_LT(part.size(), rows.size());
    for (size_t i = 0; i + 1 < part.size(); ++i) EXPECT_EQ(part[i], rows[i]) << "row " << i;
  }
}

TEST(TiffLzw, TablesFilledWithoutAClearDecodeAsFarAsTheSpareEntriesGo) {
  // Writers that clear late go on with 12-bit codes over a full table: up to
  // 1024 entries are counted past the last code, in either form; a stream
  // that never clears is refused once they are used up.
  std::mt19937 rng(17);
  std::vector<Bytes> rows(30, Bytes(2000));
  for (Bytes& r : rows)
    for (Byte& b : r) b = static_cast<Byte>(rng() % 256);
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "old form" : "plain form");
    for (int late : {3, 500, 1024}) EXPECT_EQ(LzwDecode(PlainLzw(rows, old, late), 2000, rows.size()), rows) << late;
    const std::vector<Bytes> never = LzwDecode(PlainLzw(rows, old, 1 << 30), 2000, rows.size());
    ASSERT_FALSE(never.empty());
    EXPECT_LT(never.size(), rows.size());
    for (size_t i = 0; i < never.size(); ++i) EXPECT_EQ(never[i], rows[i]) << "row " << i;
  }
}

TEST(TiffLzw, EndCodeMidRowAndDamagedStreams) {
  // Two rows of 100 coded, read as rows of 150: the second is short, then
  // nothing more.
  const Bytes coded = LzwEncode({Bytes(100, 5), Bytes(100, 6)});
  std::intptr_t state = 0;
  const Byte* r1 = TIFFLZWDecompress(coded.data(), static_cast<Integer>(coded.size()), 150, state);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(r1[0], 5);
  EXPECT_EQ(r1[149], 6);
  const Byte* r2 = TIFFLZWDecompress(coded.data(), static_cast<Integer>(coded.size()), 150, state);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2[0], 6);
  EXPECT_EQ(TIFFLZWDecompress(coded.data(), static_cast<Integer>(coded.size()), 150, state), nullptr);
  TIFFLZWDecompress(nullptr, 0, 0, state);

  // A code beyond the table, and data cut after the clear code.
  const Bytes bad = {0x80, 0x3F, 0xFF, 0xFF, 0xFF};  // clear, then 511 with width 9
  EXPECT_TRUE(LzwDecode(bad, 4, 1).empty());
  EXPECT_TRUE(LzwDecode(Bytes{0x80}, 4, 1).empty());
  EXPECT_TRUE(LzwDecode(Bytes{}, 4, 1).empty());
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    Bytes junk(64);
    for (Byte& b : junk) b = static_cast<Byte>(rng());
    LzwDecode(junk, 16, 20);  // must not read past the data (checked under ASan)
  }
}

// An LZW stream of the given (code, width) pairs, most significant bit first.
Bytes LzwCodes(const std::vector<std::pair<int, int>>& Codes) {
  Bytes out;
  size_t bit = 0;
  for (auto [code, width] : Codes)
    for (int i = width - 1; i >= 0; --i, ++bit) {
      if (bit % 8 == 0) out.push_back(0);
      if ((code >> i) & 1) out.back() |= Byte(0x80 >> (bit % 8));
    }
  return out;
}

TEST(TiffLzw, HandMadeCodeSequencesDecode) {
  // 254 single bytes after the clear code make entries up to 510: the next
  // free code is 511, so the code after them is 10 bits wide.
  std::vector<std::pair<int, int>> early = {{256, 9}};
  Bytes earlyOut;
  for (int i = 0; i < 254; ++i) {
    early.push_back({i % 2 ? 'x' : 'y', 9});
    earlyOut.push_back(i % 2 ? 'x' : 'y');
  }
  // 'y','x' is entry 258, 'x','y' 259.
  early.push_back({259, 10});
  early.push_back({257, 10});
  earlyOut.push_back('x');
  earlyOut.push_back('y');
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> codes;
    std::string out;  // empty: no row
  };
  const Case cases[] = {
      {"a string from the table", {{256, 9}, {'A', 9}, {'B', 9}, {258, 9}, {257, 9}}, "ABAB"},
      {"the code being defined", {{256, 9}, {'A', 9}, {258, 9}, {257, 9}}, "AAA"},
      {"no clear code first", {{'A', 9}, {'B', 9}, {258, 9}, {257, 9}}, "ABAB"},
      {"no end code, the last code ending in the last byte", {{256, 9}, {'A', 9}, {'B', 9}}, "AB"},
      {"no end code, the last code ending with the data",
       {{256, 9}, {'A', 9}, {'B', 9}, {'C', 9}, {'D', 9}, {'E', 9}, {'F', 9}, {'G', 9}},
       "ABCDEFG"},
      {"a clear inside the stream", {{256, 9}, {'A', 9}, {'B', 9}, {256, 9}, {'C', 9}, {258, 9}, {257, 9}}, "ABCCC"},  // 258 is new again
      {"a code past the next free one", {{256, 9}, {'A', 9}, {259, 9}, {257, 9}}, ""},
      {"a clear followed by a code not in the table", {{256, 9}, {300, 9}, {257, 9}}, ""},
      {"a clear followed by the end code", {{256, 9}, {257, 9}}, ""},
      {"the width grows one code early", early, std::string(earlyOut.begin(), earlyOut.end())},
  };
  for (const Case& c : cases) {
    const Bytes data = LzwCodes(c.codes);
    const Integer rowLen = c.out.empty() ? 3 : static_cast<Integer>(c.out.size());
    std::intptr_t state = 0;
    const Byte* row = TIFFLZWDecompress(data.data(), static_cast<Integer>(data.size()), rowLen, state);
    if (c.out.empty()) {
      EXPECT_EQ(row, nullptr) << c.name;
    } else {
      ASSERT_NE(row, nullptr) << c.name;
      EXPECT_EQ(std::string(row, row + rowLen), c.out) << c.name;
      EXPECT_EQ(TIFFLZWDecompress(data.data(), static_cast<Integer>(data.size()), rowLen, state), nullptr) << c.name;
    }
    TIFFLZWDecompress(nullptr, 0, 0, state);
    EXPECT_EQ(state, 0);
  }
}

// ---------------------------------------------------------------------------
// CCITT

// A bilevel row (encoder convention: 1 = black).
Bytes FaxRow(Integer Width, std::initializer_list<std::pair<int, int>> BlackRuns) {
  Bytes r(static_cast<size_t>((Width + 7) / 8), 0);
  for (auto [from, to] : BlackRuns)
    for (int x = from; x < to; ++x) r[static_cast<size_t>(x / 8)] |= Byte(0x80 >> (x % 8));
  return r;
}

Bytes Invert(Bytes R, Integer Width) {
  for (Byte& b : R) b = Byte(~b);
  if (Width % 8) R.back() &= Byte(0xFF << (8 - Width % 8));
  return R;
}

Bytes Mask(Bytes R, Integer Width) {
  if (Width % 8) R.back() &= Byte(0xFF << (8 - Width % 8));
  return R;
}

Bytes Collect(TMemoryStream& S) {
  const Byte* p = static_cast<const Byte*>(S.GetMemory());
  return Bytes(p, p + S.GetSize());
}

enum FaxCoding { MH, G31D, G32D, G4 };

Bytes EncodeFax(FaxCoding C, const std::vector<Bytes>& Rows, Integer Width, Integer FillOrder) {
  TMemoryStream out;
  std::atomic<bool> abort{false};
  TCCITTEncoder st;
  for (const Bytes& r : Rows) {
    switch (C) {
      case MH: CCITTHuffmanPutLine(r.data(), Width, &out, &abort, FillOrder); break;
      case G31D: CCITTHuffmanPutLineG3(r.data(), Width, &out, st, &abort, FillOrder); break;
      case G32D: CCITTHuffmanPutLineG32D(r.data(), Width, &out, st, &abort, FillOrder); break;
      case G4: CCITTHuffmanPutLineG4(r.data(), Width, &out, st, &abort, FillOrder); break;
    }
  }
  if (C == G31D) CCITTHuffmanPutLineG3(nullptr, Width, &out, st, &abort, FillOrder);
  if (C == G32D) CCITTHuffmanPutLineG32D(nullptr, Width, &out, st, &abort, FillOrder);
  if (C == G4) CCITTHuffmanPutLineG4(nullptr, Width, &out, st, &abort, FillOrder);
  EXPECT_FALSE(abort.load());
  return Collect(out);
}

// Decoded rows (decoder convention: 1 = white), from the first Length
// bytes of Data (all of them when Length is negative).
std::vector<Bytes> DecodeFax(FaxCoding C, const Bytes& Data, Integer Width, size_t Rows, Integer FillOrder,
                             Integer Length = -1) {
  std::vector<Bytes> out;
  const size_t bytes = static_cast<size_t>((Width + 7) / 8);
  Bytes ref(bytes, 0xFF), row(bytes);
  Int64 pos = 0;
  const Integer len = Length >= 0 ? Length : static_cast<Integer>(Data.size());
  for (size_t i = 0; i < Rows; ++i) {
    switch (C) {
      case MH: pos += CCITTHuffmanGetLine(row.data(), Data.data() + pos, len - static_cast<Integer>(pos), Width, FillOrder); break;
      case G31D: pos = _CCITTHuffmanGetLine(row.data(), Data.data(), len, Width, pos, FillOrder); break;
      case G32D: pos = CCITT3_2D_GetLine(row.data(), Data.data(), len, Width, ref.data(), pos, FillOrder, true); break;
      case G4: pos = CCITT3_2D_GetLine(row.data(), Data.data(), len, Width, ref.data(), pos, FillOrder, false); break;
    }
    out.push_back(Mask(row, Width));
  }
  return out;
}

TEST(CcittFax, EveryCodingRoundTripsBothFillOrders) {
  std::mt19937 rng(11);
  for (Integer width : {1, 13, 1728, 3001}) {
    std::vector<Bytes> rows;
    rows.push_back(FaxRow(width, {}));
    rows.push_back(FaxRow(width, {{0, width}}));
    for (int i = 0; i < 12; ++i) {
      // Runs of every length class, some following the row above.
      Bytes r = i % 3 == 0 && !rows.empty() ? rows.back() : Bytes(static_cast<size_t>((width + 7) / 8), 0);
      for (int k = 0; k < 6; ++k) {
        const int from = static_cast<int>(rng() % static_cast<unsigned>(width));
        const int len = static_cast<int>(rng() % (k < 3 ? 9u : 2800u));
        for (int x = from; x < std::min(width, from + len); ++x) r[static_cast<size_t>(x / 8)] ^= Byte(0x80 >> (x % 8));
      }
      rows.push_back(Mask(r, width));
    }
    for (FaxCoding c : {MH, G31D, G32D, G4})
      for (Integer fo : {1, 2}) {
        const Bytes data = EncodeFax(c, rows, width, fo);
        const std::vector<Bytes> back = DecodeFax(c, data, width, rows.size(), fo);
        for (size_t i = 0; i < rows.size(); ++i)
          ASSERT_EQ(back[i], Invert(rows[i], width)) << "coding " << c << " fill " << fo << " width " << width
                                                     << " row " << i;
      }
  }
}

TEST(CcittFax, EncoderStateCarriesOverStripsAndWidths) {
  // One encoder state through strips of three widths, two strips of the
  // same width in a row, codes each strip as a fresh state does: the
  // reference row and what is kept of it start over.
  std::mt19937 rng(17);
  auto rows = [&](Integer Width) {
    std::vector<Bytes> out;
    for (int i = 0; i < 6; ++i) {
      Bytes r(static_cast<size_t>((Width + 7) / 8));
      for (Byte& b : r) b = static_cast<Byte>(rng() & rng());
      out.push_back(Mask(r, Width));
    }
    return out;
  };
  const std::vector<Bytes> a = rows(70), b = rows(75), b2 = rows(75), c = rows(700);
  for (FaxCoding coding : {G32D, G4}) {
    TMemoryStream out;
    std::atomic<bool> abort{false};
    TCCITTEncoder st;
    Bytes together;
    for (const auto* strip : {&a, &b, &b2, &c}) {
      const Integer width = strip == &a ? 70 : strip == &c ? 700 : 75;
      for (const Bytes& r : *strip) {
        if (coding == G4) CCITTHuffmanPutLineG4(r.data(), width, &out, st, &abort, 1);
        else CCITTHuffmanPutLineG32D(r.data(), width, &out, st, &abort, 1);
      }
      if (coding == G4) CCITTHuffmanPutLineG4(nullptr, width, &out, st, &abort, 1);
      else CCITTHuffmanPutLineG32D(nullptr, width, &out, st, &abort, 1);
      const Bytes fresh = EncodeFax(coding, *strip, width, 1);
      together.insert(together.end(), fresh.begin(), fresh.end());
    }
    EXPECT_EQ(Collect(out), together) << "coding " << coding;
  }
}

TEST(CcittFax, CodeLayoutOfKnownRows) {
  // An all-white row of 1728: make-up 1728 (010011011) and terminating 0
  // (00110101), padded to a byte.
  const Bytes white = EncodeFax(MH, {FaxRow(1728, {})}, 1728, 1);
  EXPECT_EQ(white, (Bytes{0x4D, 0x9A, 0x80}));
  Bytes row(216);
  EXPECT_EQ(CCITTHuffmanGetLine(row.data(), white.data(), 3, 1728, 1), 3);
  EXPECT_EQ(row, Bytes(216, 0xFF));
  // White 0, then 3000 black: 2560 extended, make-up 384, terminating 56.
  const Bytes black = EncodeFax(MH, {FaxRow(3000, {{0, 3000}})}, 3000, 1);
  EXPECT_EQ(black[0] >> 0, 0x35);  // white run 0: 00110101
  // Group 3 2-D: EOL + tag 1 first, EOL + tag 0 later, one EOL at the end.
  const Bytes g32d = EncodeFax(G32D, {FaxRow(8, {}), FaxRow(8, {})}, 8, 1);
  // 000000000001 1 | 10011 (white 8)... starts with eleven zeros and a one.
  EXPECT_EQ(g32d[0], 0x00);
  EXPECT_EQ(g32d[1] >> 4, 0x1);
  EXPECT_EQ((g32d[1] >> 3) & 1, 1);  // the tag bit of the first row
  // Fill order 2 is fill order 1 with every byte bit-reversed, and reads
  // back; a row like the one above is all vertical-0 codes, one bits, so
  // bytes of all ones are among them.
  const std::vector<Bytes> rows = {FaxRow(1728, {{3, 17}}), FaxRow(1728, {{5, 30}}), Bytes(216, 0xCC),
                                   Bytes(216, 0xCC)};
  const Bytes msb = EncodeFax(G4, rows, 1728, 1);
  const Bytes lsb = EncodeFax(G4, rows, 1728, 2);
  EXPECT_GT(std::count(msb.begin(), msb.end(), Byte(0xFF)), 0);
  ASSERT_EQ(msb.size(), lsb.size());
  for (size_t i = 0; i < msb.size(); ++i) {
    Byte r = 0;
    for (int b = 0; b < 8; ++b) r |= Byte(((msb[i] >> b) & 1) << (7 - b));
    EXPECT_EQ(lsb[i], r);
  }
  const std::vector<Bytes> back = DecodeFax(G4, lsb, 1728, rows.size(), 2);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(back[i], Invert(rows[i], 1728)) << "row " << i;
}

// Bytes of a code sequence written as '0'/'1' characters (spaces ignored),
// most significant bit first, the last byte padded with zeros.
Bytes FaxBits(const char* Text, Int64& Count) {
  Bytes out;
  Count = 0;
  for (const char* c = Text; *c; ++c) {
    if (*c == ' ') continue;
    if (Count % 8 == 0) out.push_back(0);
    if (*c == '1') out.back() |= Byte(0x80 >> (Count % 8));
    ++Count;
  }
  return out;
}

TEST(CcittFax, HandMadeCodeSequencesDecode) {
  // Each case: the coding, the width, the reference row's black runs (2-D),
  // the codes, the black runs decoded and the bit position after the row.
  enum Kind { OneD, TwoDG3, TwoDG4 };
  struct Case {
    const char* name;
    Kind kind;
    Integer width;
    std::initializer_list<std::pair<int, int>> ref;
    const char* codes;
    std::initializer_list<std::pair<int, int>> black;
    Int64 end;  // -1: every bit of the codes
  };
  const Case cases[] = {
      // One-dimensional rows.
      {"end-of-line before the row is passed over", OneD, 8, {}, "000000000001 10011", {}, -1},
      {"end-of-line with fill bits", OneD, 8, {}, "0000000000000000001 10011", {}, -1},
      {"a code of zeros ending in a one is ignored", OneD, 8, {}, "000000001 0111 10 1000", {{2, 5}}, -1},
      {"end-of-line inside a row fills it with the black run", OneD, 8, {}, "0111 000000000001", {{2, 8}}, -1},
      {"end-of-line after a white run of 0 fills the row black", OneD, 8, {}, "00110101 000000000001", {{0, 8}}, -1},
      {"a make-up code at the width still takes its terminating code", OneD, 64, {}, "11011 00110101", {}, -1},
      {"black make-up and terminating codes", OneD, 80, {}, "0111 0000001111 010 000011", {{2, 67}}, -1},
      {"extended make-up shared by both colours", OneD, 1800, {}, "00000001000 10011", {}, -1},
      // Two-dimensional rows against a reference with black 4..8: every
      // vertical offset, twice.
      {"vertical 0", TwoDG4, 16, {{4, 8}}, "1 1 1", {{4, 8}}, -1},
      {"vertical right 1", TwoDG4, 16, {{4, 8}}, "011 011 1", {{5, 9}}, -1},
      {"vertical right 2", TwoDG4, 16, {{4, 8}}, "000011 000011 1", {{6, 10}}, -1},
      {"vertical right 3", TwoDG4, 16, {{4, 8}}, "0000011 0000011 1", {{7, 11}}, -1},
      {"vertical left 1", TwoDG4, 16, {{4, 8}}, "010 010 1", {{3, 7}}, -1},
      {"vertical left 2", TwoDG4, 16, {{4, 8}}, "000010 000010 1", {{2, 6}}, -1},
      {"vertical left 3", TwoDG4, 16, {{4, 8}}, "0000010 0000010 1", {{1, 5}}, -1},
      {"pass over a white stretch", TwoDG4, 16, {{4, 8}}, "0001 1", {}, -1},
      {"pass from a black a0 fills to b2", TwoDG4, 16, {{4, 8}, {12, 14}}, "000010 0001 1 1", {{2, 14}}, -1},
      {"horizontal: white 3, black 2", TwoDG4, 16, {}, "001 1000 11 1", {{3, 5}}, -1},
      {"horizontal runs with make-up codes", TwoDG4, 200, {}, "001 10010 0111 0011 1", {{130, 135}}, -1},
      // Uncompressed mode: white runs of 5 and 2, an exit code of 8 bits
      // (one more) whose next bit makes a0 black.
      {"uncompressed mode", TwoDG4, 16, {}, "0000001111 00001 01 00000001 1 1", {{8, 16}}, -1},
      // Group 3 two-dimensional: the tag after the end-of-line.
      {"tag 1: the row is one-dimensional", TwoDG3, 8, {{0, 8}}, "000000000001 1 1000 11 1000", {{3, 5}}, -1},
      {"tag 0: the row is two-dimensional", TwoDG3, 16, {{4, 8}}, "000000000001 0 011 011 1", {{5, 9}}, -1},
      {"an end-of-line code ending the data takes no tag", TwoDG3, 16, {}, "0000 000000000001", {}, -1},
      {"an end-of-line code before a Group 4 row is passed over", TwoDG4, 16, {{4, 8}}, "000000000001 1 1 1", {{4, 8}}, -1},
      // An end-of-line inside the row: the rest takes a0's colour and the
      // code is left for the next row.
      {"end-of-line inside a two-dimensional row", TwoDG3, 16, {{4, 8}}, "1 000000000001", {{4, 16}}, 1},
      {"end-of-line inside a two-dimensional row, a0 white", TwoDG3, 16, {{4, 8}}, "1 1 000000000001", {{4, 8}}, 2},
  };
  for (const Case& c : cases) {
    Int64 bits = 0;
    const Bytes data = FaxBits(c.codes, bits);
    const size_t bytes = static_cast<size_t>((c.width + 7) / 8);
    Bytes row(bytes, 0x55);
    Bytes ref = Invert(FaxRow(c.width, c.ref), c.width);
    Int64 end = 0;
    const Integer len = static_cast<Integer>(data.size());
    if (c.kind == OneD) end = _CCITTHuffmanGetLine(row.data(), data.data(), len, c.width, 0, 1);
    else end = CCITT3_2D_GetLine(row.data(), data.data(), len, c.width, ref.data(), 0, 1, c.kind == TwoDG3);
    const Bytes want = Invert(FaxRow(c.width, c.black), c.width);
    EXPECT_EQ(Mask(row, c.width), want) << c.name;
    EXPECT_EQ(end, c.end < 0 ? bits : c.end) << c.name;
    if (c.kind != OneD) EXPECT_EQ(Mask(ref, c.width), want) << c.name << ": the row becomes the reference";
  }
}

// Runs from 1728 on: the shared make-up codes of 1792 to 2560 and runs
// longer than 2560, which take the 2560 code as often as they need, in
// either colour and in every coding.
TEST(CcittFax, LongRunsTakeTheSharedMakeUpCodes) {
  for (int run : {1727, 1728, 1791, 1792, 1855, 1856, 2559, 2560, 2561, 2623, 5200}) {
    const Integer width = 2 * run + 5;
    const std::vector<Bytes> rows = {FaxRow(width, {{run, 2 * run}}), FaxRow(width, {{0, run}}),
                                     FaxRow(width, {{3, 2 * run}})};
    for (FaxCoding c : {MH, G31D, G32D, G4}) {
      const Bytes data = EncodeFax(c, rows, width, 1);
      const std::vector<Bytes> back = DecodeFax(c, data, width, rows.size(), 1);
      ASSERT_EQ(back.size(), rows.size());
      for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(back[i], Invert(rows[i], width)) << "run " << run << " coding " << c << " row " << i;
    }
  }
  // White 1792, then black 2561: the 1792 code and white 0; the 2560 code
  // and black 1; the row ends there.
  Int64 bits = 0;
  const Bytes want = FaxBits("00000001000 00110101 000000011111 010", bits);
  EXPECT_EQ(EncodeFax(MH, {FaxRow(1792 + 2561, {{1792, 1792 + 2561}})}, 1792 + 2561, 1), want);
}

// The run codes of the fax coding, every one written out.
// White runs 0 to 63.
const char* const kWhiteTerminating[] = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111", "01000",
    "001000", "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000", "0010111",
    "0000011", "0000100", "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000", "00101001",
    "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010", "00001011", "01010010",
    "01010011", "01010100", "01010101", "00100100", "00100101", "01011000", "01011001", "01011010", "01011011",
    "01001010", "01001011", "00110010", "00110011", "00110100",};
// White make-up runs 64 to 1728.
const char* const kWhiteMakeUp[] = {
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101", "01101000", "01100111",
    "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110", "011010111",
    "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", "010011010", "011000", "010011011",};
// Black runs 0 to 63.
const char* const kBlackTerminating[] = {
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100", "0000101",
    "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000", "0000001000", "00001100111",
    "00001101000", "00001101100", "00000110111", "00000101000", "00000010111", "00000011000", "000011001010",
    "000011001011", "000011001100", "000011001101", "000001101000", "000001101001", "000001101010", "000001101011",
    "000011010010", "000011010011", "000011010100", "000011010101", "000011010110", "000011010111", "000001101100",
    "000001101101", "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
    "000000100111", "000000101000", "000001011000", "000001011001", "000000101011", "000000101100", "000001011010",
    "000001100110", "000001100111",};
// Black make-up runs 64 to 1728.
const char* const kBlackMakeUp[] = {
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100", "000000110101",
    "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100", "0000001001101",
    "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110", "0000001110111",
    "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",};
// Make-up runs 1792 to 2560 of either colour.
const char* const kSharedMakeUp[] = {
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111",};

// Every run of either colour takes its own code in an encoded row, and the
// decoder reads those codes back to the run: white r then one black pixel
// (white 0, "00110101", for r = 0), and white 0 then black r. A make-up run
// is followed by the terminating code of 0.
TEST(CcittFax, EveryRunTakesItsOwnCode) {
  auto codeOf = [](int Run, bool Black) {
    std::string c = Run < 64 ? (Black ? kBlackTerminating : kWhiteTerminating)[Run]
                    : Run <= 1728 ? (Black ? kBlackMakeUp : kWhiteMakeUp)[Run / 64 - 1]
                                  : kSharedMakeUp[Run / 64 - 28];
    if (Run >= 64) c += " " + std::string(Black ? kBlackTerminating[0] : kWhiteTerminating[0]);
    return c;
  };
  std::vector<int> runs;
  for (int r = 0; r < 64; ++r) runs.push_back(r);
  for (int r = 64; r <= 2560; r += 64) runs.push_back(r);
  for (int run : runs)
    for (bool black : {false, true}) {
      if (black && run == 0) continue;  // a row starts white
      const Integer width = black ? run : run + 1;
      const Bytes row = black ? FaxRow(width, {{0, run}}) : FaxRow(width, {{run, run + 1}});
      const std::string codes = black ? codeOf(0, false) + " " + codeOf(run, true) : codeOf(run, false) + " 010";
      Int64 bits = 0;
      const Bytes want = FaxBits(codes.c_str(), bits);
      EXPECT_EQ(EncodeFax(MH, {row}, width, 1), want) << (black ? "black " : "white ") << run;
      Bytes back(static_cast<size_t>((width + 7) / 8), 0x55);
      EXPECT_EQ(_CCITTHuffmanGetLine(back.data(), want.data(), static_cast<Integer>(want.size()), width, 0, 1), bits)
          << (black ? "black " : "white ") << run;
      EXPECT_EQ(Mask(back, width), Invert(row, width)) << (black ? "black " : "white ") << run;
    }
}

// Two-dimensional modes, bit by bit: Group 4 rows of 16 pixels, the first
// (one black run) coded against white, the second against it. Pass mode
// wherever b2 lies left of a1, vertical up to 3 either way, else
// horizontal; b1 is searched again left of where the last search stopped.
TEST(CcittFax, TwoDimensionalModesFollowTheCodingProcedure) {
  struct Case {
    const char* name;
    std::pair<int, int> ref, cur;
    const char* bits;
  } cases[] = {
      {"pass, then V0", {2, 4}, {0, 0}, "001 0111 11 1  0001 1"},
      {"three V0", {2, 4}, {2, 4}, "001 0111 11 1  1 1 1"},
      {"VR3", {2, 10}, {5, 10}, "001 0111 000101 1  0000011 1 1"},
      {"VL3", {5, 10}, {2, 10}, "001 1100 0011 1  0000010 1 1"},
      {"VR1 and VL2", {4, 10}, {5, 8}, "001 1011 0010 1  011 000010 1"},
      {"4 to the right is horizontal", {2, 10}, {6, 10}, "001 0111 000101 1  001 1110 011 1"},
      {"horizontal, then pass", {10, 12}, {2, 4}, "001 00111 11 1  001 0111 11 0001 1"},
      {"b1 found again left of the last search", {10, 12}, {7, 9}, "001 00111 11 1  0000010 0000010 0001 1"},
  };
  for (const Case& c : cases) {
    std::string all = std::string(c.bits) + " 000000000001 000000000001";
    Int64 count = 0;
    const Bytes want = FaxBits(all.c_str(), count);
    const Bytes got = EncodeFax(G4, {FaxRow(16, {c.ref}), FaxRow(16, {c.cur})}, 16, 1);
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(CcittFax, DataThatEndsEarlyOrIsNoise) {
  // A modified-Huffman row cut after its first run fills nothing more.
  const Bytes data = EncodeFax(MH, {FaxRow(64, {{10, 20}})}, 64, 1);
  Bytes row(8);
  const Integer used = CCITTHuffmanGetLine(row.data(), data.data(), 1, 64, 1);
  EXPECT_LE(used, 1);
  // Data cut short inside a buffer that goes on: the bytes past the length
  // are never read, whatever they hold (here the rest of the coded rows, or
  // their complement). Rows of short runs, so that a row's codes take far
  // more than eight bytes.
  const std::vector<Bytes> rows = {Bytes(216, 0xCC), Bytes(216, 0xF0), FaxRow(1728, {{3, 9}, {40, 41}, {90, 1500}}),
                                   Bytes(216, 0x66)};
  for (FaxCoding c : {MH, G31D, G32D, G4})
    for (Integer fo : {1, 2}) {
      const Bytes whole = EncodeFax(c, rows, 1728, fo);
      for (Integer cut = 1; cut < static_cast<Integer>(whole.size()); cut += 3) {
        Bytes other = whole;
        for (size_t i = size_t(cut); i < other.size(); ++i) other[i] = Byte(~other[i]);
        ASSERT_EQ(DecodeFax(c, whole, 1728, rows.size(), fo, cut), DecodeFax(c, other, 1728, rows.size(), fo, cut))
            << "coding " << c << " fill " << fo << " cut after " << cut << " bytes";
      }
    }
  std::mt19937 rng(5);
  for (int i = 0; i < 300; ++i) {
    Bytes junk(static_cast<size_t>(rng() % 40));
    for (Byte& b : junk) b = static_cast<Byte>(rng());
    for (FaxCoding c : {MH, G31D, G32D, G4}) DecodeFax(c, junk, 50, 4, 1 + i % 2);  // bounded, under ASan
  }
}

}  // namespace
