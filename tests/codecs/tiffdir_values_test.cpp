// TIFF tag readers on the entries the byte-order test does not hold: LONG
// and foreign types asked by index, values of exactly 4 and 5 bytes, zero
// denominators and types the readers do not know; and the TIFF probe on
// headers that load but are no picture, unsorted entries and a TIFF that
// starts inside a stream.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace tiffdir_values_test
