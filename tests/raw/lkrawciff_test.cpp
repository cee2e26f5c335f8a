#include <gtest/gtest.h>

#include "raw/kit/rawkit.h"
#include "raw/lkrawciff.h"

using rawkit::ByteWriter;
using rawkit::Bytes;
using rawkit::CiffBuilder;
using rawkit::CiffRecord;
using rawkit::ciff_hand_file;
using rawkit::ciff_hand_heap;
using rawkit::joined;

namespace {

// Stand-in pictures for the size probe: "JPG", then width and height as
// little-endian 16-bit values.
Bytes fake_jpeg(int w, int h) {
  ByteWriter b(true);
  b.text("JPG", false).u16(static_cast<uint32_t>(w)).u16(static_cast<uint32_t>(h));
  return b.bytes();
}

struct File {
  Bytes bytes;
  TRAWMemorySource src;
  explicit File(Bytes b) : bytes(std::move(b)), src(bytes.data(), static_cast<Int64>(bytes.size())) {}
  TCIFFJpegProbe probe() {
    return [this](Int64 pos, Integer& w, Integer& h) {
      if (pos < 0 || pos + 7 > static_cast<Int64>(bytes.size())) return false;
      if (std::memcmp(&bytes[static_cast<size_t>(pos)], "JPG", 3) != 0) return false;
      const uint8_t* p = &bytes[static_cast<size_t>(pos) + 3];
      w = p[0] | (p[1] << 8);
      h = p[2] | (p[3] << 8);
      return true;
    };
  }
};

Bytes text2(const char* a, const char* b) {
  ByteWriter w;
  w.text(a).text(b);
  return w.bytes();
}

}  // namespace

class RawCiffWalkTest : public testing::TestWithParam<bool> {};

TEST_P(RawCiffWalkTest, MetadataThumbnailAndLargestPicture) {
  const bool little = GetParam();
  ByteWriter size(little);
  size.u32(3072).u32(2048);
  CiffBuilder c(little);
  File f(c.build_file({
      CiffBuilder::heap(0x300a, {
          CiffBuilder::rec(0x080a, text2("Canon", "Canon EOS 10D")),
          CiffBuilder::rec(0x080b, text2("Firmware 2.0", "")),
          CiffBuilder::inrec(0x0805, {'S', 'h', 'o', 't', 0, 'x', 'x', 'x'}),
          CiffBuilder::heap(0x2807, {CiffBuilder::rec(0x1810, size.bytes())}),
      }),
      CiffBuilder::rec(0x2007, fake_jpeg(160, 120)),
      CiffBuilder::heap(0x300b, {CiffBuilder::rec(0x2008, fake_jpeg(2048, 1360))}),
      CiffBuilder::rec(0x2007, fake_jpeg(1536, 1024)),
  }));
  TCIFFExifInfo info;
  ASSERT_TRUE(ciff_walk_for_exif(f.src, f.probe(), info));
  EXPECT_EQ(info.Make, "Canon");
  EXPECT_EQ(info.Model, "Canon EOS 10D");
  EXPECT_EQ(info.Software, "Firmware 2.0");
  EXPECT_EQ(info.ImageDescription, "Shot");
  EXPECT_TRUE(info.HasImageSize);
  EXPECT_EQ(info.ExifImageWidth, 3072);
  EXPECT_EQ(info.ExifImageHeight, 2048);
  ASSERT_GT(info.ThumbPos, 0);
  EXPECT_EQ(info.ThumbWidth, 160);
  EXPECT_EQ(info.ThumbHeight, 120);
  Int64 best = ciff_walk_for_jpeg(f.src, f.probe());
  ASSERT_GT(best, 0);
  Integer w = 0, h = 0;
  ASSERT_TRUE(f.probe()(best, w, h));
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(h, 1360);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, RawCiffWalkTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "II" : "MM"; });

// The thumbnail must be smaller in both sides: 200 × 100 does not replace
// 160 × 120. Without any picture nothing is chosen.
TEST(RawCiffWalkTest, ThumbnailSmallerInBothSidesAndNoPictures) {
  CiffBuilder c(true);
  File f(c.build_file({CiffBuilder::rec(0x2007, fake_jpeg(160, 120)),
                       CiffBuilder::rec(0x2008, fake_jpeg(200, 100))}));
  TCIFFExifInfo info;
  ASSERT_TRUE(ciff_walk_for_exif(f.src, f.probe(), info));
  EXPECT_EQ(info.ThumbWidth, 160);
  File none(c.build_file({CiffBuilder::rec(0x0805, text2("x", ""))}));
  ASSERT_TRUE(ciff_walk_for_exif(none.src, none.probe(), info));
  EXPECT_EQ(info.ThumbPos, -1);
  EXPECT_EQ(ciff_walk_for_jpeg(none.src, none.probe()), -1);
}

// A TIFF file (byte order but no "HEAPCCDR") is left alone.
TEST(RawCiffWalkTest, NonCiffStreams) {
  rawkit::TiffBuilder t(true);
  t.ifds.resize(1);
  t.ifds[0].add_long(256, 10);
  ByteWriter w;
  t.write(w);
  File f(w.bytes());
  TCIFFExifInfo info;
  info.Make = "unchanged";
  EXPECT_FALSE(ciff_walk_for_exif(f.src, f.probe(), info));
  EXPECT_EQ(info.Make, "unchanged");
  EXPECT_EQ(ciff_walk_for_jpeg(f.src, f.probe()), -1);
  File tiny(Bytes{'I', 'I', 1});
  EXPECT_FALSE(ciff_walk_for_exif(tiny.src, tiny.probe(), info));
  // A whole heap behind a mixed byte order mark ("IM" or "MI") is no CIFF file either.
  for (bool little : {true, false}) {
    Bytes b = CiffBuilder(little).build_file({CiffBuilder::rec(0x080a, text2("Canon", "Canon EOS 10D")),
                                              CiffBuilder::rec(0x2007, fake_jpeg(160, 120))});
    b[0] = little ? 'I' : 'M';
    b[1] = little ? 'M' : 'I';
    File mixed(b);
    EXPECT_FALSE(ciff_walk_for_exif(mixed.src, mixed.probe(), info)) << little;
    EXPECT_EQ(info.Make, "unchanged");
    EXPECT_EQ(ciff_walk_for_jpeg(mixed.src, mixed.probe()), -1) << little;
  }
}

// The metadata walk looks at the first 256 records of a heap only; the
// picture walk at all of them.
TEST(RawCiffWalkTest, AtMost256RecordsForMetadata) {
  std::vector<CiffRecord> recs;
  for (int i = 0; i < 300; ++i) recs.push_back(CiffBuilder::rec(0x0001, {0}));
  recs[10] = CiffBuilder::rec(0x080b, text2("early", ""));
  recs[280] = CiffBuilder::rec(0x0805, text2("late", ""));
  recs[290] = CiffBuilder::rec(0x2007, fake_jpeg(64, 48));
  File f(CiffBuilder(true).build_file(recs));
  TCIFFExifInfo info;
  ASSERT_TRUE(ciff_walk_for_exif(f.src, f.probe(), info));
  EXPECT_EQ(info.Software, "early");
  EXPECT_EQ(info.ImageDescription, "");
  EXPECT_EQ(info.ThumbPos, -1);
  EXPECT_GT(ciff_walk_for_jpeg(f.src, f.probe()), 0);
}

// The maker-note directory, byte for byte: little-endian whatever the file's
// order; the words themselves are copied as stored, those of arrays of up to
// two words inside their entry (a TIFF reader looks for them there).
TEST(RawCiffWalkTest, MakerNoteDirectoryBytes) {
  CiffBuilder c(false);
  File f(c.build_file({CiffBuilder::rec(0x102a, {0x00, 0x01, 0x00, 0x02, 0x00, 0x03}),
                       CiffBuilder::rec(0x102d, {0xaa, 0xbb, 0xcc, 0xdd, 0xee})}));
  TCIFFExifInfo info;
  ASSERT_TRUE(ciff_walk_for_exif(f.src, f.probe(), info));
  const Bytes want = {
      2, 0,                                     // entries
      4, 0, 3, 0, 3, 0, 0, 0, 26, 0, 0, 0,      // tag 4, short, 3 words at 26
      1, 0, 3, 0, 2, 0, 0, 0, 0xaa, 0xbb, 0xcc, 0xdd,  // tag 1, short, 2 words inside (odd byte dropped)
      0x00, 0x01, 0x00, 0x02, 0x00, 0x03};      // words as stored (big-endian)
  EXPECT_EQ(ciff_makernote_directory(info), want);
  EXPECT_EQ(ciff_makernote_directory(TCIFFExifInfo{}), (Bytes{0, 0}));
}

// 40 sub-heaps sharing the parent's start and record table, each a byte
// shorter: every level finds the same records again, so the number of heaps
// grows combinatorially with the depth. The walks stop after a fixed number
// of record visits.
rawkit::Bytes overlapping_heaps() {
  const int n = 40, len = 500;
  ByteWriter w(true);
  w.u16(0x4949).u32(14).text("HEAPCCDR", false);
  w.u16(n);
  for (int i = 0; i < n; ++i) w.u16(0x300a).u32(static_cast<uint32_t>(len - 1 - i)).u32(0);
  w.pad_to(14 + len);  // zeros: every heap end holds table offset 0
  return w.bytes();
}

TEST(RawCiffWalkTest, OverlappingSubHeapsAreBounded) {
  File f(overlapping_heaps());
  TCIFFExifInfo info;
  EXPECT_TRUE(ciff_walk_for_exif(f.src, f.probe(), info));
  EXPECT_EQ(ciff_walk_for_jpeg(f.src, f.probe()), -1);
}

// Heaps that contain themselves, nest without end, or claim records beyond
// their bounds; every prefix of a valid file.
TEST(RawCiffWalkTest, HostileHeapsEnd) {
  ByteWriter w(true);
  w.u16(0x4949).u32(14).text("HEAPCCDR", false);
  w.u16(1).u16(0x300a).u32(16).u32(0).u32(0);  // a sub-heap equal to its parent
  File self(w.bytes());
  TCIFFExifInfo info;
  EXPECT_TRUE(ciff_walk_for_exif(self.src, self.probe(), info));
  EXPECT_EQ(ciff_walk_for_jpeg(self.src, self.probe()), -1);

  std::vector<CiffRecord> deep = {CiffBuilder::rec(0x2007, fake_jpeg(9, 9))};
  for (int d = 0; d < 50; ++d) deep = {CiffBuilder::heap(0x300a, deep)};
  File nest(CiffBuilder(true).build_file(deep));
  EXPECT_EQ(ciff_walk_for_jpeg(nest.src, nest.probe()), -1);  // below the nesting limit

  Bytes good = CiffBuilder(false).build_file({
      CiffBuilder::heap(0x300a, {CiffBuilder::rec(0x080a, text2("Canon", "M")),
                                 CiffBuilder::rec(0x102a, Bytes(20, 1))}),
      CiffBuilder::rec(0x2007, fake_jpeg(20, 10))});
  for (size_t n = 0; n <= good.size(); ++n) {
    File p(Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    TCIFFExifInfo i;
    ciff_walk_for_exif(p.src, p.probe(), i);
    ciff_walk_for_jpeg(p.src, p.probe());
    EXPECT_LE(ciff_makernote_directory(i).size(), 2 + 12 + n);
  }
}

// Each record keeps to its own bytes: a text without a zero byte ends at
// its record's length; a record kind sets only its own field. The
// thumbnail must be smaller than the best so far in both sides, the
// picture larger in both; the signature is all eight letters.
TEST(RawCiffWalkTest, RecordsKeepToTheirOwnBytesAndChoicesToBothSides) {
  CiffBuilder c(true);
  File texts(c.build_file({CiffBuilder::rec(0x0805, {'a', 'b', 'c', 'd'}), CiffBuilder::rec(0x0001, text2("efg", "")),
                           CiffBuilder::rec(0x080b, {'s', 'w'}), CiffBuilder::rec(0x0001, text2("zz", ""))}));
  TCIFFExifInfo info;
  ASSERT_TRUE(ciff_walk_for_exif(texts.src, texts.probe(), info));
  EXPECT_EQ(info.ImageDescription, "abcd");
  EXPECT_EQ(info.Software, "sw");
  File make(c.build_file({CiffBuilder::rec(0x080a, text2("Canon", "EOS")), CiffBuilder::rec(0x102a, {1, 0, 2, 0})}));
  ASSERT_TRUE(ciff_walk_for_exif(make.src, make.probe(), info));
  EXPECT_EQ(info.Model, "EOS");
  EXPECT_EQ(info.Software, "");
  EXPECT_FALSE(info.HasImageSize);
  EXPECT_EQ(info.NoteWords.size(), 1u);

  struct Pair {
    int W1, H1, W2, H2;
    int Thumb, Picture;  // which of the two each walk takes
  };
  const Pair pairs[] = {
      {160, 120, 160, 100, 1, 1}, {160, 120, 150, 120, 1, 1}, {160, 120, 130, 100, 2, 1},
      {160, 120, 150, 130, 1, 1}, {2048, 1360, 2048, 1400, 1, 1}, {2048, 1360, 2100, 1360, 1, 1},
      {2048, 1360, 1536, 1400, 1, 1}, {1536, 1024, 2048, 1360, 1, 2},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::Message() << p.W1 << "x" << p.H1 << " then " << p.W2 << "x" << p.H2);
    File f(c.build_file({CiffBuilder::rec(0x2007, fake_jpeg(p.W1, p.H1)), CiffBuilder::rec(0x2008, fake_jpeg(p.W2, p.H2))}));
    ASSERT_TRUE(ciff_walk_for_exif(f.src, f.probe(), info));
    EXPECT_EQ(info.ThumbWidth, p.Thumb == 1 ? p.W1 : p.W2);
    EXPECT_EQ(info.ThumbHeight, p.Thumb == 1 ? p.H1 : p.H2);
    Integer w = 0, h = 0;
    ASSERT_TRUE(f.probe()(ciff_walk_for_jpeg(f.src, f.probe()), w, h));
    EXPECT_EQ(w, p.Picture == 1 ? p.W1 : p.W2);
    EXPECT_EQ(h, p.Picture == 1 ? p.H1 : p.H2);
  }

  Bytes other = c.build_file({CiffBuilder::rec(0x080a, text2("Canon", "EOS"))});
  other[13] = 'X';
  File notCiff(other);
  EXPECT_FALSE(ciff_walk_for_exif(notCiff.src, notCiff.probe(), info));
}

// Counts and offsets of more than 16 bits keep every byte; a one-word array
// sits in its entry padded with zeros; each array past the entries starts
// where the one before it ends.
TEST(RawCiffWalkTest, MakerNoteDirectoryOfLargeArrays) {
  TCIFFExifInfo info;
  info.NoteTags = {4, 1, 4};
  info.NoteWords = {Bytes(70000, 7), Bytes{0x12, 0x34}, Bytes{1, 2, 3, 4, 5, 6}};
  const Bytes dir = ciff_makernote_directory(info);
  const Bytes head = {
      3, 0,                                                // entries
      4, 0, 3, 0, 0xB8, 0x88, 0, 0, 38, 0, 0, 0,           // 35000 words at 38
      1, 0, 3, 0, 1, 0, 0, 0, 0x12, 0x34, 0, 0,            // one word inside
      4, 0, 3, 0, 3, 0, 0, 0, 0x96, 0x11, 0x01, 0x00,      // 3 words at 38 + 70000
  };
  ASSERT_EQ(dir.size(), head.size() + 70000 + 6);
  EXPECT_EQ(Bytes(dir.begin(), dir.begin() + long(head.size())), head);
  EXPECT_EQ(Bytes(dir.end() - 6, dir.end()), (Bytes{1, 2, 3, 4, 5, 6}));
}

// A record's own eight bytes are its whole data even without a zero byte;
// the table's record count is obeyed when more records follow it; the
// picture walk looks only at picture kinds, and a one-pixel picture is
// still one.
TEST(RawCiffWalkTest, RecordDataCountsAndPictureKinds) {
  CiffBuilder c(true);
  File own(c.build_file({CiffBuilder::inrec(0x0805, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}),
                         CiffBuilder::rec(0x0001, text2("next", ""))}));
  TCIFFExifInfo info;
  ASSERT_TRUE(ciff_walk_for_exif(own.src, own.probe(), info));
  EXPECT_EQ(info.ImageDescription, "ABCDEFGH");

  Bytes counted = c.build_file({CiffBuilder::rec(0x0805, text2("first", "")), CiffBuilder::rec(0x080b, text2("second", ""))});
  const size_t n = counted.size();
  const size_t table = 26 + (counted[n - 4] | (counted[n - 3] << 8) | (counted[n - 2] << 16) | (size_t(counted[n - 1]) << 24));
  ASSERT_EQ(counted[table], 2);
  counted[table] = 1;  // the second record is written but not counted
  File one(counted);
  ASSERT_TRUE(ciff_walk_for_exif(one.src, one.probe(), info));
  EXPECT_EQ(info.ImageDescription, "first");
  EXPECT_EQ(info.Software, "");

  File kinds(c.build_file({CiffBuilder::rec(0x0001, fake_jpeg(4000, 3000)), CiffBuilder::rec(0x2007, fake_jpeg(1, 1))}));
  ASSERT_TRUE(ciff_walk_for_exif(kinds.src, kinds.probe(), info));
  EXPECT_EQ(info.ThumbWidth, 1);
  Integer w = 0, h = 0;
  ASSERT_TRUE(kinds.probe()(ciff_walk_for_jpeg(kinds.src, kinds.probe()), w, h));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

// Texts at their limits: one character without a zero byte; a make without
// its zero byte, the model starting right after it; texts without a zero
// byte longer than 4096 characters, cut there (the make's cut leaves the
// rest of its record to the model, which is cut there too).
TEST(RawCiffWalkTest, TextsAtTheirLimits) {
  struct Case {
    std::vector<CiffRecord> recs;
    std::string description, make, model, software;
  };
  Bytes longMake(5000, 'm'), longModel{'a', 0};
  longMake.push_back(0);
  longModel.insert(longModel.end(), 5000, 'b');
  longModel.push_back(0);
  const Case cases[] = {
      {{CiffBuilder::rec(0x0805, {'A'})}, "A", "", "", ""},
      {{CiffBuilder::rec(0x080a, {'C', 'a', 'n', 'o', 'n'}), CiffBuilder::rec(0x0001, text2("EOS", ""))}, "", "Canon", "EOS", ""},
      {{CiffBuilder::rec(0x0805, Bytes(5000, 'd')), CiffBuilder::rec(0x080b, Bytes(5000, 's'))},
       std::string(4096, 'd'), "", "", std::string(4096, 's')},
      {{CiffBuilder::rec(0x080a, longMake)}, "", std::string(4096, 'm'), std::string(904, 'm'), ""},
      {{CiffBuilder::rec(0x080a, longModel)}, "", "a", std::string(4096, 'b'), ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    File f(CiffBuilder(true).build_file(cases[i].recs));
    TCIFFExifInfo info;
    ASSERT_TRUE(ciff_walk_for_exif(f.src, f.probe(), info));
    EXPECT_EQ(info.ImageDescription, cases[i].description);
    EXPECT_EQ(info.Make, cases[i].make);
    EXPECT_EQ(info.Model, cases[i].model);
    EXPECT_EQ(info.Software, cases[i].software);
  }
}


// Heaps at the edges of what the walk takes, laid out by hand.
TEST(RawCiffWalkTest, HeapEdgesByHand) {
  struct Case {
    const char* what;
    Bytes file;
    std::string description, software;
    size_t notes;
  };
  ByteWriter zero(true);  // the root heap starts at 0 and takes in the header
  zero.u16(0x4949).u32(0).text("HEAPCCDR", false).text("Zero");
  zero.u16(1).u16(0x0805).u32(5).u32(14).u32(19);
  // The sub-heap at 12 ends where the root does: its last word is the
  // root's, so its table lies 12 bytes after the root's.
  const Bytes sharing = joined(Bytes(12, 0), {'S', 'u', 'b', 0}), out = {'O', 'u', 't', 0};
  ByteWriter subTable(true);
  subTable.u16(1).u16(0x0805).u32(4).u32(0);
  // A heap of 26 bytes whose one record points to the 20 bytes after it.
  const Bytes outside = ciff_hand_heap(out, 1, {{0x0805, 4, 0}});
  const Case cases[] = {
      {"header length 0", zero.bytes(), "Zero", "", 0},
      {"table at the heap's start", CiffBuilder(true).build_file({CiffBuilder::inrec(0x0805, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 0})}),
       "ABCDEFG", "", 0},
      // The count says 2 where one record fits: the 9 bytes after it would
      // read as a record holding "ABCDEFG" in itself.
      {"count beyond the room",
       ciff_hand_file(ciff_hand_heap(text2("sw", ""), 2, {{0x080b, 3, 0}}, {0x05, 0x48, 'A', 'B', 'C', 'D', 'E', 'F', 'G'})), "", "sw",
       0},
      {"sub-heap equal to its parent", ciff_hand_file(ciff_hand_heap({1, 0, 2, 0}, 2, {{0x300a, 30, 0}, {0x102a, 4, 0}})), "", "", 1},
      {"sub-heap ending with its parent", ciff_hand_file(ciff_hand_heap(sharing, 1, {{0x300a, 32, 12}}, subTable.bytes())), "Sub", "",
       0},
      {"sub-heap past its parent's end",
       ciff_hand_file(ciff_hand_heap(joined(ciff_hand_heap(Bytes(10, 0), 1, {{0x300b, 20, 26}}), outside), 2,
                           {{0x300a, 26, 0}, {0x0001, 20, 26}})),
       "", "", 0},
      {"text past its heap's end",
       ciff_hand_file(ciff_hand_heap(joined(ciff_hand_heap(Bytes(10, 0), 1, {{0x0805, 4, 26}}), out), 2,
                           {{0x300a, 26, 0}, {0x0001, 4, 26}})),
       "", "", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    File f(k.file);
    TCIFFExifInfo info;
    ASSERT_TRUE(ciff_walk_for_exif(f.src, f.probe(), info));
    EXPECT_EQ(info.ImageDescription, k.description);
    EXPECT_EQ(info.Software, k.software);
    EXPECT_EQ(info.NoteWords.size(), k.notes);
  }
}

// Eight levels of sub-heaps below the root are walked, a ninth is not; a
// walk visits 65536 records in all.
TEST(RawCiffWalkTest, NestingAndVisitLimits) {
  for (int levels : {8, 9}) {
    SCOPED_TRACE(levels);
    std::vector<CiffRecord> deep = {CiffBuilder::rec(0x2007, fake_jpeg(9, 9))};
    for (int d = 0; d < levels; ++d) deep = {CiffBuilder::heap(0x300a, deep)};
    File f(CiffBuilder(true).build_file(deep));
    TCIFFExifInfo info;
    ASSERT_TRUE(ciff_walk_for_exif(f.src, f.probe(), info));
    EXPECT_EQ(info.ThumbPos > 0, levels == 8);
    EXPECT_EQ(ciff_walk_for_jpeg(f.src, f.probe()) > 0, levels == 8);
  }
  // The sub-heap's records and the sub-heap itself, then the picture: the
  // 65536th visit or the 65537th.
  for (int filler : {65534, 65535}) {
    SCOPED_TRACE(filler);
    File f(CiffBuilder(true).build_file({CiffBuilder::heap(0x300a, std::vector<CiffRecord>(size_t(filler), CiffBuilder::rec(0x0001, {}))),
                                         CiffBuilder::rec(0x2007, fake_jpeg(9, 9))}));
    EXPECT_EQ(ciff_walk_for_jpeg(f.src, f.probe()) > 0, filler == 65534);
  }
}

// Maker-note arrays keep 1 MB in all: the first array what it holds, the
// second the rest of the 1 MB, one after them nothing (its entry stays).
TEST(RawCiffWalkTest, MakerNoteArraysKeepOneMegabyteInAll) {
  File f(CiffBuilder(true).build_file({CiffBuilder::rec(0x102a, Bytes(1048476, 7)), CiffBuilder::rec(0x102d, Bytes(200, 8)),
                                       CiffBuilder::rec(0x102a, {1, 0, 2, 0})}));
  TCIFFExifInfo info;
  ASSERT_TRUE(ciff_walk_for_exif(f.src, f.probe(), info));
  ASSERT_EQ(info.NoteWords.size(), 3u);
  EXPECT_EQ(info.NoteTags, (std::vector<Word>{4, 1, 4}));
  EXPECT_EQ(info.NoteWords[0].size(), 1048476u);
  EXPECT_EQ(info.NoteWords[1], Bytes(100, 8));
  EXPECT_TRUE(info.NoteWords[2].empty());
}
