// Steps of the TIFF tag editor's load and write that a wrong comparison
// gets wrong: the byte-order mark, a directory chain that comes back on
// itself, and the layout of what is written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/tiff_builder.h"
#include "io/lktagshandler.h"
#include "io/lktiffhandler.h"

namespace tiffhandler_steps_test {

using Bytes = std::vector<uint8_t>;

bool ReadInto(TLKTIFFHandler& H, const Bytes& File) {
  TMemoryStream s;
  s.Write(File.data(), static_cast<Integer>(File.size()));
  s.SetPosition(0);
  return H.ReadStream(&s);
}

// Two pages of a few tags each.
Bytes TwoPages(bool Le = true) {
  tiffkit::Builder b(Le);
  const int a = b.AddIfd();
  const int c = b.AddIfd();
  b.Short(a, 256, {4});
  b.Ascii(a, 271, "first page");
  b.Short(c, 256, {8});
  b.Ascii(c, 271, "second page");
  return b.Build();
}

TEST(TiffHandlerSteps, OnlyAWholeByteOrderMarkIsATIFF) {
  struct Case {
    const char* name;
    Byte first, second;
    bool tiff;
  } cases[] = {
      {"II", 'I', 'I', true}, {"MM", 'M', 'M', true},  {"IX", 'I', 'X', false},
      {"XI", 'X', 'I', false}, {"MX", 'M', 'X', false}, {"XM", 'X', 'M', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rest of the file in the byte order the intact mark would give.
    Bytes file = TwoPages(c.first == 'I' || c.second == 'I');
    file[0] = c.first;
    file[1] = c.second;
    TLKTIFFHandler h;
    EXPECT_EQ(ReadInto(h, file), c.tiff);
    if (!c.tiff) EXPECT_EQ(h.GetPagesCount(), 0);
  }
}

// A chain whose second directory leads back to the first is read once,
// however much room the file's data would leave for more directories.
TEST(TiffHandlerSteps, AChainThatComesBackIsReadOnce) {
  tiffkit::Builder b(true);
  const int a = b.AddIfd();
  const int c = b.AddIfd();
  b.AddBlob(Bytes(400, 0x5A));
  b.Short(a, 256, {4});
  b.Short(c, 256, {8});
  Bytes file = b.Build();
  tiffkit::Patch32(file, b.IfdOffset(c) + 2 + 12, b.IfdOffset(a), true);
  TLKTIFFHandler h;
  ASSERT_TRUE(ReadInto(h, file));
  ASSERT_EQ(h.GetPagesCount(), 2);
  EXPECT_EQ(h.GetIntegerByCode(0, 256, 0), 4);
  EXPECT_EQ(h.GetIntegerByCode(1, 256, 0), 8);
}

// A 1 x 1 grey page whose single strip (one byte, in a block of four
// distinct bytes at the end of the file) is given by SHORT entries.
Bytes OneByteStripPage(uint32_t StripCount = 1) {
  tiffkit::Builder b(true);
  const int a = b.AddIfd();
  b.RawEntry(a, 273, 3, 1, 0);  // patched below
  b.Short(a, 256, {1});
  b.Short(a, 257, {1});
  b.Short(a, 258, {8});
  b.Short(a, 259, {1});
  b.Short(a, 262, {1});
  b.Short(a, 278, {1});
  b.RawEntry(a, 279, 3, 1, StripCount);
  b.AddBlob({0xA7, 0xC3, 0x5E, 0x91});
  Bytes file = b.Build();
  tiffkit::Patch32(file, b.IfdOffset(a) + 2 + 8, static_cast<uint32_t>(file.size() - 4), true);
  return file;
}

// Strip offsets are held as LONG, whatever type the file gave them, and a
// strip of one byte is written with its byte.
TEST(TiffHandlerSteps, ShortStripOffsetsBecomeLongAndOneByteStripsAreKept) {
  TLKTIFFHandler h;
  ASSERT_TRUE(ReadInto(h, OneByteStripPage()));
  const Integer strips = h.FindTag(0, 273);
  ASSERT_GE(strips, 0);
  EXPECT_EQ(h.GetTagType(0, strips), 4);
  TMemoryStream out;
  h.WriteStream(&out);
  TLKTIFTagsReader r(&out, 0);
  const Integer at = r.GetInteger(273);
  ASSERT_GT(at, 0);
  ASSERT_LT(at, out.GetSize());
  EXPECT_EQ(static_cast<const Byte*>(out.GetMemory())[at], 0xA7);
}

// Strip offsets without their byte counts give strips of no bytes; written
// back, each still points behind the directory, never at the header.
TEST(TiffHandlerSteps, StripOffsetsWithoutCountsPointPastTheHeader) {
  tiffkit::Builder b(true);
  const int a = b.AddIfd();
  b.Short(a, 256, {1});
  b.Short(a, 257, {1});
  b.BlobOffset(a, 273, b.AddBlob({0xA7, 0xC3, 0x5E, 0x91}));
  TLKTIFFHandler h;
  ASSERT_TRUE(ReadInto(h, b.Build()));
  TMemoryStream out;
  h.WriteStream(&out);
  TLKTIFTagsReader r(&out, 0);
  const Integer at = r.GetInteger(273);
  EXPECT_GT(at, 8 + 2 + 3 * 12 + 4 - 1);
  EXPECT_LE(at, out.GetSize());
}

// What lies past the end of the file: a strip length is cut to the bytes
// left, a strip beyond the end holds nothing, and a value that would pass
// the end drops its entry alone.
TEST(TiffHandlerSteps, WhatPassesTheEndOfTheFile) {
  TLKTIFFHandler cut;
  ASSERT_TRUE(ReadInto(cut, OneByteStripPage(100)));
  EXPECT_EQ(cut.GetIntegerByCode(0, 279, 0), 4);

  Bytes beyond = OneByteStripPage(4);
  tiffkit::Patch32(beyond, 8 + 2 + 8, static_cast<uint32_t>(beyond.size() + 10), true);
  TLKTIFFHandler far;
  ASSERT_TRUE(ReadInto(far, beyond));
  TMemoryStream out;
  far.WriteStream(&out);
  TLKTIFFHandler again;
  out.SetPosition(0);
  EXPECT_TRUE(again.ReadStream(&out));
  EXPECT_EQ(again.GetPagesCount(), 1);

  tiffkit::Builder b(true);
  const int a = b.AddIfd();
  b.Short(a, 256, {4});
  b.Ascii(a, 271, "abcd");  // five bytes with the zero: read from its offset
  b.RawEntry(a, 305, 2, 20, 0);
  Bytes file = b.Build();
  tiffkit::Patch32(file, b.IfdOffset(a) + 2 + 2 * 12 + 8, static_cast<uint32_t>(file.size() - 5), true);
  TLKTIFFHandler h;
  ASSERT_TRUE(ReadInto(h, file));
  EXPECT_EQ(h.FindTag(0, 305), -1);
  EXPECT_EQ(h.GetIntegerByCode(0, 256, 0), 4);
  const Integer make = h.FindTag(0, 271);
  ASSERT_GE(make, 0);
  EXPECT_EQ(h.GetString(0, make).substr(0, 4), "abcd");
  // Written back, the five bytes go behind the directory whole.
  TMemoryStream written;
  h.WriteStream(&written);
  TLKTIFTagsReader r(&written, 0);
  EXPECT_EQ(r.GetString(271), "abcd");
}

// A page that gives its JPEG stream alone, as an EXIF thumbnail does (no
// JPEGProc, no strips): the written directory gains a strip entry, last,
// at the stream's start of scan.
TEST(TiffHandlerSteps, AJpegStreamAloneGetsAStripAtItsScan) {
  // Two scans, as a progressive stream has: the strip starts at the first.
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0, 4, 1, 2, 0xFF, 0xDA, 0, 2, 9, 9, 0xFF, 0xDA, 0, 2, 7, 7, 0xFF, 0xD9};
  tiffkit::Builder b(true);
  const int a = b.AddIfd();
  b.Short(a, 256, {16});
  b.Short(a, 257, {8});
  b.Short(a, 259, {6});
  b.BlobOffset(a, 513, b.AddBlob(jpeg));
  b.Long(a, 514, {static_cast<uint32_t>(jpeg.size())});
  TLKTIFFHandler h;
  ASSERT_TRUE(ReadInto(h, b.Build()));
  TMemoryStream out;
  h.WriteStream(&out);
  EXPECT_EQ(h.FindTag(0, 273), -1);
  const Byte* w = static_cast<const Byte*>(out.GetMemory());
  ASSERT_EQ(w[8] | w[9] << 8, 6);
  EXPECT_EQ(w[8 + 2 + 5 * 12] | w[8 + 2 + 5 * 12 + 1] << 8, 273);
  TLKTIFTagsReader r(&out, 0);
  const Integer stream = r.GetInteger(513), strip = r.GetInteger(273);
  ASSERT_GT(stream, 0);
  ASSERT_LT(strip + 1, out.GetSize());
  EXPECT_EQ(w[stream], 0xFF);
  EXPECT_EQ(w[stream + 1], 0xD8);
  EXPECT_EQ(strip, stream + 8);
  EXPECT_EQ(w[strip + 1], 0xDA);
}

// The maker-note directory holds as many entries as its count says and its
// bytes hold whole, reading the count's high byte too.
TEST(TiffHandlerSteps, TagsHandlerTakesTheEntriesItsBlockHolds) {
  struct Case {
    const char* name;
    int count, room;  // entries announced, whole entries the block holds
    size_t extra;     // bytes after the last whole entry
    size_t expected;
  } cases[] = {
      {"count above 255", 256, 300, 0, 256},
      {"count past the block", 5, 3, 11, 3},
      {"count within the block", 2, 3, 11, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes block = {Byte(c.count), Byte(c.count >> 8)};
    for (int i = 0; i < c.room; ++i)
      block.insert(block.end(), {Byte(i + 1), Byte((i + 1) >> 8), 3, 0, 1, 0, 0, 0, Byte(i), 0, 0, 0});
    block.resize(block.size() + c.extra, 0);
    TLKTagsHandler h;
    h.GetStream()->Write(block.data(), static_cast<Integer>(block.size()));
    h.Update();
    EXPECT_EQ(h.GetEnv().Tags.size(), c.expected);
    EXPECT_TRUE(h.TagExists(Word(c.expected)));
    EXPECT_FALSE(h.TagExists(Word(c.expected + 1)));
  }
}

}  // namespace tiffhandler_steps_test
