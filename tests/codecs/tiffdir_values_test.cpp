// TIFF tag readers on the entries the byte-order test does not hold: LONG
// and foreign types asked by index, values of exactly 4 and 5 bytes, zero
// denominators and types the readers do not know; and the TIFF probe on
// headers that load but are no picture, unsorted entries and a TIFF that
// starts inside a stream.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/tiff_builder.h"
#include "core/lktiffdir.h"

namespace tiffdir_values_test {

void Load(TMemoryStream& M, const std::vector<uint8_t>& Bytes, Int64 At = 0) {
  M.Clear();
  M.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
  M.SetPosition(At);
}

class TiffDirValues : public ::testing::TestWithParam<bool> {};

TEST_P(TiffDirValues, IndexArrayRawAndRationalReadsFollowTheEntryType) {
  tiffkit::Builder b(GetParam());
  const int d = b.AddIfd();
  b.Long(d, 273, {70000, 5, 123456789});          // LONGs at an offset
  b.Long(d, 279, {99999});                         // one LONG held in the entry
  b.Short(d, 258, {8, 16});                        // two SHORTs: exactly 4 bytes
  b.Bytes(d, 41729, 7, {9, 8, 7, 6});              // four bytes held
  b.Bytes(d, 700, 1, {1, 2, 3, 4, 5});             // five bytes: just past the entry
  b.Rational(d, 282, {{7, 0}});                    // zero denominator
  b.Rational(d, 37377, {{0xFFFFFFF9u, 0}}, true);  // -7 / 0
  b.Bytes(d, 50000, 13, {1, 2, 3, 4, 5, 6});      // a type no reader knows
  TMemoryStream m;
  Load(m, b.Build());
  TTIFFEnv env;
  Integer pages = 0;
  ASSERT_TRUE(TIFFLoadTags(&m, pages, 0, env));

  struct Index {
    Word tag;
    Integer n, want;
  } indexes[] = {
      {273, 0, 70000}, {273, 2, 123456789}, {273, 3, 0},  // past the count
      {279, 0, 99999},   {258, 1, 16},
      {700, 0, 0},       {282, 0, 0},        // BYTE and RATIONAL are not read by index
      {9999, 0, 0},                          // absent
  };
  for (const Index& c : indexes)
    EXPECT_EQ(TIFFReadIndexValN(env, c.tag, c.n), c.want) << "tag " << c.tag << " value " << c.n;

  // A single value of a 4-byte entry is its first element, not the field.
  EXPECT_EQ(TIFFReadSingleValDef(env, 258, -1), 8);
  EXPECT_EQ(TIFFReadSingleValDef(env, 41729, -1), 9);
  EXPECT_EQ(TIFFFindTAG(9999, env), -1);

  std::vector<Integer> values = {42, 43};
  EXPECT_EQ(TIFFReadArrayIntegers(env, values, 273), 3);
  EXPECT_EQ(values, (std::vector<Integer>{70000, 5, 123456789}));
  values = {42};
  EXPECT_EQ(TIFFReadArrayIntegers(env, values, 9999), 0);
  EXPECT_TRUE(values.empty()) << "an absent tag leaves no array";
  values = {42};
  EXPECT_EQ(TIFFReadArrayIntegers(env, values, 700), 0);
  EXPECT_TRUE(values.empty()) << "bytes are no integer array";

  EXPECT_EQ(TIFFReadArrayIntegers(env, values, 258), 2);
  EXPECT_EQ(values, (std::vector<Integer>{8, 16}));

  std::vector<Byte> raw;
  ASSERT_TRUE(TIFFReadRawData(env, 41729, raw));
  EXPECT_EQ(raw, (std::vector<Byte>{9, 8, 7, 6}));
  ASSERT_TRUE(TIFFReadRawData(env, 700, raw));
  EXPECT_EQ(raw, (std::vector<Byte>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(TIFFReadRawData(env, 50000, raw));
  EXPECT_EQ(raw, (std::vector<Byte>{1, 2, 3, 4, 5, 6})) << "an unknown type counts bytes";
  EXPECT_DOUBLE_EQ(TIFFReadRationalIndex(env, 700, 4), 5.0);
  EXPECT_DOUBLE_EQ(TIFFReadRationalIndex(env, 700, 1), 2.0);

  // A zero denominator reads as 1.
  EXPECT_DOUBLE_EQ(TIFFReadSingleRational(env, 282), 7.0);
  EXPECT_DOUBLE_EQ(TIFFReadSingleRational(env, 37377), -7.0);
}

INSTANTIATE_TEST_SUITE_P(Orders, TiffDirValues, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "II" : "MM"; });

// A hand-made TIFF: header with the first-directory offset First, byte 8
// and 9 as given, then (at First) the entries in the order given, each a
// SHORT held in the entry.
std::vector<uint8_t> HandMade(bool Le, uint32_t First, std::pair<uint8_t, uint8_t> Pad,
                              std::vector<uint16_t> Tags) {
  tiffkit::Builder put(Le);
  std::vector<uint8_t> o;
  o.push_back(Le ? 'I' : 'M'), o.push_back(Le ? 'I' : 'M');
  put.Put16(o, 42);
  put.Put32(o, First);
  o.push_back(Pad.first), o.push_back(Pad.second);
  o.resize(First, 0);
  put.Put16(o, static_cast<uint16_t>(Tags.size()));
  for (uint16_t t : Tags) {
    put.Put16(o, t);
    put.Put16(o, 3);
    put.Put32(o, 1);
    put.Put16(o, 50);
    put.Put16(o, 0);
  }
  put.Put32(o, 0);
  return o;
}

TEST(TiffDirProbe, TiffPicturesNeedBothSizesAndAnMMHeaderNoBAByte) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Int64 at;
    bool tiff;
  } cases[] = {
      {"sizes in order", HandMade(true, 10, {0, 0}, {256, 257}), 0, true},
      {"sizes in reverse order", HandMade(true, 10, {0, 0}, {257, 256}), 0, true},
      {"width only", HandMade(true, 10, {0, 0}, {256, 258}), 0, false},
      {"length only", HandMade(true, 10, {0, 0}, {257, 258}), 0, false},
      {"MM", HandMade(false, 10, {0, 0}, {256, 257}), 0, true},
      {"MM with 0xBA at byte 8", HandMade(false, 10, {0xBA, 0}, {256, 257}), 0, false},
      {"II with 0xBA at byte 8", HandMade(true, 10, {0xBA, 0}, {256, 257}), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream m;
    Load(m, c.bytes);
    EXPECT_EQ(IsTIFFStream(&m), c.tiff);
    EXPECT_EQ(m.GetPosition(), 0);
  }
  // A TIFF that starts 37 bytes into the stream (after bytes that are no
  // TIFF) is probed where it starts, its offsets counted from there.
  std::vector<uint8_t> inside(37, 'x');
  const std::vector<uint8_t> tiff = HandMade(false, 10, {0, 0}, {256, 257});
  inside.insert(inside.end(), tiff.begin(), tiff.end());
  TMemoryStream m;
  Load(m, inside, 37);
  EXPECT_TRUE(IsTIFFStream(&m));
  EXPECT_EQ(m.GetPosition(), 37);
  m.SetPosition(0);
  EXPECT_FALSE(IsTIFFStream(&m));
  EXPECT_EQ(m.GetPosition(), 0);
}


// Where a TIFF behind a stream header ("TIFF", four zero bytes, the
// length) counts its offsets from: from its own start when its first
// directory reads so, from the stream's start when only that reads, and
// from where it starts when there is no such header before it. The stream
// is left where it was.
TEST(TiffDirProbe, ATiffBehindAStreamHeaderCountsFromWhereItsDirectoryReads) {
  // The TIFF's directory lies 20 bytes into it; Shift is added to its
  // first-directory offset.
  auto tiff = [](bool Le, uint32_t Shift) {
    std::vector<uint8_t> t = HandMade(Le, 20, {0, 0}, {256, 257});
    tiffkit::Patch32(t, 4, 20 + Shift, Le);
    return t;
  };
  auto behind = [](std::vector<uint8_t> Before, bool Header, const std::vector<uint8_t>& Tiff) {
    if (Header) {
      const uint8_t h[12] = {'T', 'I', 'F', 'F', 0, 0, 0, 0, uint8_t(Tiff.size()), 0, 0, 0};
      Before.insert(Before.end(), h, h + 12);
    }
    Before.insert(Before.end(), Tiff.begin(), Tiff.end());
    return Before;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Int64 start, base;
  } cases[] = {
      {"at 12, from itself", behind({}, true, tiff(true, 0)), 12, 12},
      {"at 12, from the stream's start", behind({}, true, tiff(true, 12)), 12, 0},
      {"at 12, MM, from the stream's start", behind({}, true, tiff(false, 12)), 12, 0},
      {"at 30, from itself", behind(std::vector<uint8_t>(18, 'x'), true, tiff(true, 0)), 30, 30},
      {"at 30, from the stream's start", behind(std::vector<uint8_t>(18, 'x'), true, tiff(false, 30)), 30, 0},
      {"at 12, no header", behind(std::vector<uint8_t>(12, 'x'), false, tiff(true, 12)), 12, 12},
      {"at 12, a header whose eighth byte is not zero",
       [&] {
         std::vector<uint8_t> b = behind({}, true, tiff(true, 12));
         b[7] = 1;
         return b;
       }(),
       12, 12},
      {"at 11", behind(std::vector<uint8_t>(11, 'x'), false, tiff(true, 0)), 11, 11},
      {"at 12, reads neither way", behind({}, true, tiff(true, 5)), 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream m;
    Load(m, c.bytes, 3);
    EXPECT_EQ(TIFFOffsetBase(m, c.start), c.base);
    EXPECT_EQ(m.GetPosition(), 3);
  }
}

}  // namespace tiffdir_values_test

namespace tiffdir_values_test {

// The DNG probe takes a first directory with a version of four bytes, a
// colour-filter or linear-raw photometric stored as one SHORT, or sub
// directories with a colour-filter pattern beside a small preview; each
// rule alone, and each held back by one field.
TEST(TiffDirProbe, DngIsToldByItsVersionItsPhotometricOrItsRawLayout) {
  using Fill = std::function<void(tiffkit::Builder&, int)>;
  const Fill layout = [](tiffkit::Builder& b, int d) {
    b.Short(d, 256, {199});
    b.Short(d, 257, {199});
    b.Long(d, 330, {8});
    b.Bytes(d, 37398, 1, {1, 0, 0, 0});
  };
  const auto without = [](uint16_t Tag, uint16_t Width, uint16_t Length) -> Fill {
    return [=](tiffkit::Builder& b, int d) {
      if (Tag != 256) b.Short(d, 256, {Width});
      if (Tag != 257) b.Short(d, 257, {Length});
      if (Tag != 330) b.Long(d, 330, {8});
      if (Tag != 37398) b.Bytes(d, 37398, 1, {1, 0, 0, 0});
    };
  };
  struct Case {
    const char* name;
    Fill fill;
    bool dng;
  } cases[] = {
      {"version, four bytes", [](tiffkit::Builder& b, int d) { b.Bytes(d, 50706, 1, {1, 4, 0, 0}); }, true},
      {"version, three bytes", [](tiffkit::Builder& b, int d) { b.Bytes(d, 50706, 1, {1, 4, 0}); }, false},
      {"version, five bytes", [](tiffkit::Builder& b, int d) { b.Bytes(d, 50706, 1, {1, 4, 0, 0, 0}); }, false},
      {"version, four undefined", [](tiffkit::Builder& b, int d) { b.Bytes(d, 50706, 7, {1, 4, 0, 0}); }, false},
      {"version, two shorts", [](tiffkit::Builder& b, int d) { b.Short(d, 50706, {0x0104, 0}); }, false},
      {"colour filter", [](tiffkit::Builder& b, int d) { b.Short(d, 262, {32803}); }, true},
      {"linear raw", [](tiffkit::Builder& b, int d) { b.Short(d, 262, {34892}); }, true},
      {"photometric 32802", [](tiffkit::Builder& b, int d) { b.Short(d, 262, {32802}); }, false},
      {"photometric 32804", [](tiffkit::Builder& b, int d) { b.Short(d, 262, {32804}); }, false},
      {"photometric 34891", [](tiffkit::Builder& b, int d) { b.Short(d, 262, {34891}); }, false},
      {"photometric 34893", [](tiffkit::Builder& b, int d) { b.Short(d, 262, {34893}); }, false},
      {"colour filter as a LONG", [](tiffkit::Builder& b, int d) { b.Long(d, 262, {32803}); }, false},
      {"colour filter, two SHORTs", [](tiffkit::Builder& b, int d) { b.Short(d, 262, {32803, 32803}); }, false},
      {"raw layout, 199 x 199", layout, true},
      {"raw layout, 200 wide", without(0, 200, 199), false},
      {"raw layout, 200 long", without(0, 199, 200), false},
      {"raw layout, no sub directories", without(330, 199, 199), false},
      {"raw layout, no filter pattern", without(37398, 199, 199), false},
      {"raw layout, no width", without(256, 199, 199), false},
      {"raw layout, no length", without(257, 199, 199), false},
  };
  for (bool le : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (le ? " II" : " MM"));
      tiffkit::Builder b(le);
      const int d = b.AddIfd();
      c.fill(b, d);
      TMemoryStream m;
      Load(m, b.Build());
      EXPECT_EQ(IsDNGStream(&m), c.dng);
      EXPECT_EQ(m.GetPosition(), 0);
    }
  // The DNG probe asks nothing of the header beyond its byte order: a
  // big-endian one with 0xBA at byte 8, which the TIFF probe would refuse,
  // is read.
  std::vector<uint8_t> ba = HandMade(false, 10, {0xBA, 0}, {262});
  ba[20] = 0x80, ba[21] = 0x23;  // photometric 32803
  TMemoryStream m;
  Load(m, ba);
  EXPECT_TRUE(IsDNGStream(&m));
  // The raw layout's fields are found wherever they stand in the directory,
  // the first entry too (each value 50).
  for (const std::vector<uint16_t>& order : {std::vector<uint16_t>{330, 37398, 256, 257},
                                             std::vector<uint16_t>{37398, 330, 257, 256},
                                             std::vector<uint16_t>{257, 256, 37398, 330}}) {
    SCOPED_TRACE(order[0]);
    Load(m, HandMade(true, 8, {0, 0}, order));
    EXPECT_TRUE(IsDNGStream(&m));
  }
}

}  // namespace tiffdir_values_test
