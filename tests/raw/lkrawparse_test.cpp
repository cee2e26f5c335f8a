#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "raw/kit/rawkit.h"
#include "raw/lkrawbits.h"
#include "raw/lkrawparse.h"

using rawkit::ByteWriter;
using rawkit::Bytes;
using rawkit::CiffBuilder;
using rawkit::TiffBuilder;
using rawkit::TiffIfd;

namespace {

struct Parsed {
  Bytes bytes;
  std::unique_ptr<TRAWMemorySource> src;
  std::unique_ptr<TRAWDecoderState> s = std::make_unique<TRAWDecoderState>();
  explicit Parsed(Bytes b) : bytes(std::move(b)) {
    src = std::make_unique<TRAWMemorySource>(bytes.data(), static_cast<Int64>(bytes.size()));
    set_source(*s, src.get());
    reset_decoder_state(*s);
  }
};

Bytes words(bool little, std::initializer_list<uint32_t> v, bool thirty_two = false) {
  ByteWriter w(little);
  for (uint32_t x : v) thirty_two ? w.u32(x) : w.u16(x);
  return w.bytes();
}

// A Nikon maker note: "Nikon" header, then a TIFF structure of its own whose
// offsets count from the end of the 10-byte header.
Bytes nikon_makernote(bool little) {
  ByteWriter w(little);
  w.text("Nikon", true).u8(2).u8(0x10).u8(0).u8(0);
  TiffBuilder t(little);
  TiffIfd note;
  note.add_data(12, 5, 2, words(little, {3000, 1000, 1500, 1000}, true));
  note.add(140, 7, 10, 500);
  note.add_data(151, 7, 40, Bytes(40, 0));
  t.ifds = {note};
  t.write(w);
  return w.bytes();
}

// A Nikon-like TIFF file: IFD0 with make, model, orientation, a raw
// sub-directory and an EXIF directory holding the maker note.
Bytes nikon_tiff(bool little) {
  TiffBuilder t(little);
  TiffIfd ifd0, raw, exif;
  ifd0.add_text(271, "NIKON CORPORATION").add_text(272, "NIKON D70").add_short(274, 6)
      .add_sub(330, 1).add_sub(34665, 2);
  raw.add_long(256, 3040).add_long(257, 2014).add_short(259, 34713).add_short(262, 32803)
      .add_long(273, 12345).add(291, 3, 4, 0);
  exif.add_data(37500, 7, 0, nikon_makernote(little));
  exif.entries.back().count = static_cast<uint32_t>(exif.entries.back().data.size());
  t.ifds = {ifd0, raw, exif};
  ByteWriter w(little);
  t.write(w);
  return w.bytes();
}

}  // namespace

class RawTiffOrderTest : public testing::TestWithParam<bool> {};

TEST_P(RawTiffOrderTest, TiffWithSubDirectoryExifAndNikonMakerNote) {
  const bool little = GetParam();
  Parsed p(nikon_tiff(little));
  parse_tiff(*p.s, 0);
  EXPECT_STREQ(p.s->make, "NIKON CORPORATION");
  EXPECT_STREQ(p.s->model, "NIKON D70");
  EXPECT_EQ(p.s->order, little ? 0x4949 : 0x4d4d);
  EXPECT_EQ(p.s->flip, 6);
  EXPECT_EQ(p.s->raw_width, 3040);
  EXPECT_EQ(p.s->raw_height, 2014);
  EXPECT_EQ(p.s->compression, 34713);
  EXPECT_EQ(p.s->photometric, 32803);
  EXPECT_EQ(p.s->data_offset, 12345);
  EXPECT_FLOAT_EQ(p.s->camera_red, 3.0f);
  EXPECT_FLOAT_EQ(p.s->camera_blue, 1.5f);
  // Curve offset from tag 140: its value + the note's base (after its
  // 10-byte header) + 2112.
  Int64 note = mem_search(p.bytes.data(), static_cast<Int64>(p.bytes.size()), "Nikon\0", 6);
  ASSERT_GT(note, 0);
  EXPECT_EQ(p.s->curve_offset, 500 + note + 10 + 2112);
}

// Tag 151 of the D70: four 16-bit values 20 bytes into its data.
TEST_P(RawTiffOrderTest, NikonD70WhiteBalanceRecord) {
  const bool little = GetParam();
  ByteWriter w(little);
  w.text("Nikon", true).u8(2).u8(0x10).u8(0).u8(0);
  TiffBuilder t(little);
  TiffIfd note;
  Bytes wb(20, 0);
  Bytes tail = words(little, {600, 300, 500, 250});
  wb.insert(wb.end(), tail.begin(), tail.end());
  note.add_data(151, 7, static_cast<uint32_t>(wb.size()), wb);
  t.ifds = {note};
  t.write(w);
  TiffBuilder main(little);
  TiffIfd ifd0, exif;
  ifd0.add_text(271, "NIKON").add_text(272, "NIKON D70").add_sub(34665, 1);
  exif.add_data(37500, 7, static_cast<uint32_t>(w.size()), w.bytes());
  main.ifds = {ifd0, exif};
  ByteWriter file(little);
  main.write(file);
  Parsed p(file.bytes());
  parse_tiff(*p.s, 0);
  EXPECT_FLOAT_EQ(p.s->camera_red, 2.0f);
  EXPECT_FLOAT_EQ(p.s->camera_blue, 2.0f);
}

// An Olympus maker note: 8-byte header, then a directory whose offsets are
// absolute; tags 4119 and 4120 give the balance in 1/256.
TEST_P(RawTiffOrderTest, OlympusMakerNote) {
  const bool little = GetParam();
  ByteWriter note(little);
  note.text("OLYMP", true).u8(1).u8(0);
  note.u16(2);
  note.u16(4119).u16(3).u32(1).u16(512).u16(0);
  note.u16(4120).u16(4).u32(1).u32(384);
  TiffBuilder t(little);
  TiffIfd ifd0, exif;
  ifd0.add_text(271, "OLYMPUS IMAGING CORP.").add_sub(34665, 1);
  exif.add_data(37500, 7, static_cast<uint32_t>(note.size()), note.bytes());
  t.ifds = {ifd0, exif};
  ByteWriter w(little);
  t.write(w);
  Parsed p(w.bytes());
  parse_tiff(*p.s, 0);
  EXPECT_FLOAT_EQ(p.s->camera_red, 2.0f);
  EXPECT_FLOAT_EQ(p.s->camera_blue, 1.5f);
  EXPECT_EQ(p.s->order, little ? 0x4949 : 0x4d4d);
}

TEST_P(RawTiffOrderTest, OlympusAdobeImaconAndLeafRules) {
  const bool little = GetParam();
  {  // Olympus: make cut to 7 characters, odd height rounded up to even.
    TiffBuilder t(little);
    TiffIfd ifd0;
    ifd0.add_long(256, 2560).add_long(257, 1921).add_text(271, "OLYMPUS OPTICAL CO.,LTD")
        .add_data(273, 4, 2, words(little, {4096, 9000}, true));
    t.ifds = {ifd0};
    ByteWriter w(little);
    t.write(w);
    Parsed p(w.bytes());
    parse_tiff(*p.s, 0);
    EXPECT_STREQ(p.s->make, "OLYMPUS");
    EXPECT_EQ(p.s->raw_width, 2560);
    EXPECT_EQ(p.s->raw_height, 1922);
    EXPECT_EQ(p.s->data_offset, 4096);
  }
  {  // Converted files are rejected: the make is cleared even when a later
     // directory names it again.
    TiffBuilder t(little);
    TiffIfd ifd0, ifd1;
    ifd0.add_text(271, "Canon").add_text(272, "EOS 20D").add_text(305, "Adobe Photoshop");
    ifd1.add_text(271, "Canon");
    t.ifds = {ifd0, ifd1};
    t.chain = {0, 1};
    ByteWriter w(little);
    t.write(w);
    Parsed p(w.bytes());
    parse_tiff(*p.s, 0);
    EXPECT_STREQ(p.s->make, "");
  }
  {  // No make and a 680 × 680 picture: Imacon Ixpress.
    TiffBuilder t(little);
    TiffIfd ifd0;
    ifd0.add_long(256, 680).add_long(257, 680);
    t.ifds = {ifd0};
    ByteWriter w(little);
    t.write(w);
    Parsed p(w.bytes());
    parse_tiff(*p.s, 0);
    EXPECT_STREQ(p.s->make, "Imacon");
    EXPECT_STREQ(p.s->model, "Ixpress");
  }
  // A make, or only one side of 680: not an Imacon.
  for (const auto& [make, width] : {std::pair<const char*, uint32_t>{"Maker", 680}, {"", 679}}) {
    TiffBuilder t(little);
    TiffIfd ifd0;
    ifd0.add_long(256, width).add_long(257, 680);
    if (*make) ifd0.add_text(271, make);
    t.ifds = {ifd0};
    ByteWriter w(little);
    t.write(w);
    Parsed p(w.bytes());
    parse_tiff(*p.s, 0);
    EXPECT_STREQ(p.s->make, make);
  }
  {  // Tag 324: Leaf, sizes remembered so far, a single offset.
    TiffBuilder t(little);
    TiffIfd ifd0;
    ifd0.add_long(256, 4080).add_long(257, 5440).add_long(324, 777);
    t.ifds = {ifd0};
    ByteWriter w(little);
    t.write(w);
    Parsed p(w.bytes());
    parse_tiff(*p.s, 0);
    EXPECT_STREQ(p.s->make, "Leaf");
    EXPECT_EQ(p.s->raw_width, 4080);
    EXPECT_EQ(p.s->raw_height, 5440);
    EXPECT_EQ(p.s->data_offset, 777);
  }
}

// Directory chains that loop or point past the end stop; entry counts larger
// than the data are bounded by it.
TEST_P(RawTiffOrderTest, HostileChainsEnd) {
  const bool little = GetParam();
  ByteWriter w(little);
  w.u16(little ? 0x4949 : 0x4d4d).u16(42).u32(8);
  w.u16(1).u16(271).u16(2).u32(4).u32(0x41414141);  // make "AAAA" (not terminated)
  w.u32(8);                                          // next: itself
  Parsed loop(w.bytes());
  parse_tiff(*loop.s, 0);
  EXPECT_STREQ(loop.s->make, "");  // 64 bytes at offset 0x41414141: nothing there

  ByteWriter v(little);
  v.u16(little ? 0x4949 : 0x4d4d).u16(42).u32(8);
  v.u16(60000).u16(256).u16(4).u32(1).u32(1000);  // claims 60000 entries
  v.u32(0x7ffffff0);
  Parsed big(v.bytes());
  parse_tiff(*big.s, 0);
  EXPECT_EQ(big.s->raw_width, 0);
}

// Directory entries: a short with a count below 3 sits in the first half of
// the value field, any other value takes the whole field; a directory that
// claims more entries than its data holds reads only the whole ones.
TEST_P(RawTiffOrderTest, EntryValuesAndEntriesTheDataHolds) {
  const bool little = GetParam();
  const Word order = little ? 0x4949 : 0x4d4d;
  struct Case {
    uint16_t type;
    uint32_t count;
    Int64 curve;
  };
  // The value field holds the 16-bit words 0x1234, 0x5678 for a short of one
  // or two, and the 32-bit value 0x12345 otherwise.
  for (const Case& k : {Case{3, 1, 0x1234}, Case{3, 2, 0x1234}, Case{3, 3, 0x12345}, Case{3, 9, 0x12345},
                        Case{4, 1, 0x12345}, Case{4, 2, 0x12345}}) {
    ByteWriter w(little);
    w.u16(order).u16(42).u32(8).u16(1).u16(291).u16(k.type).u32(k.count);
    if (k.type == 3 && k.count < 3) w.u16(0x1234).u16(0x5678);
    else w.u32(0x12345);
    w.u32(0);
    Parsed p(w.bytes());
    parse_tiff(*p.s, 0);
    EXPECT_EQ(p.s->curve_offset, k.curve) << "type " << k.type << " count " << k.count;
    EXPECT_EQ(p.s->curve_length, static_cast<Integer>(k.count)) << "type " << k.type << " count " << k.count;
  }
  // Two entries claimed, one whole entry there, and the tag of a second one
  // (the make) where the file ends: the make is not taken from the header.
  ByteWriter w(little);
  w.u16(order).u16(42).u32(8).u16(2).u16(17).u16(4).u32(1).u32(512).u16(271);
  Parsed p(w.bytes());
  parse_tiff(*p.s, 0);
  EXPECT_FLOAT_EQ(p.s->camera_red, 2.0f);
  EXPECT_STREQ(p.s->make, "");
  // The same with 11 bytes of the second entry there: it is not read either.
  ByteWriter v(little);
  v.u16(order).u16(42).u32(8).u16(2).u16(17).u16(4).u32(1).u32(512);
  v.u16(17).u16(4).u32(1).u8(0).u8(3).u8(0);
  Parsed q(v.bytes());
  parse_tiff(*q.s, 0);
  EXPECT_FLOAT_EQ(q.s->camera_red, 2.0f);
  // Five whole entries and the next offset end the file: all five are read.
  ByteWriter u(little);
  u.u16(order).u16(42).u32(8).u16(5);
  for (int k = 0; k < 4; ++k) u.u16(18).u16(4).u32(1).u32(256);
  u.u16(17).u16(4).u32(1).u32(768).u32(0);
  Parsed r(u.bytes());
  parse_tiff(*r.s, 0);
  EXPECT_FLOAT_EQ(r.s->camera_red, 3.0f);
}

// A TIFF structure inside a file: it is read from its base whatever the
// stream's position, and its offsets count from there.
TEST_P(RawTiffOrderTest, StructureAtABase) {
  const bool little = GetParam();
  ByteWriter w(little);
  w.raw(Bytes(60, 0x20));
  TiffBuilder t(little);
  TiffIfd ifd0;
  ifd0.add_text(271, "Canon").add_text(272, "EOS 20D").add_long(273, 4321);
  t.ifds = {ifd0};
  t.write(w);
  Parsed p(w.bytes());
  stream_seek(*p.s, 7);
  p.s->order = little ? 0x4d4d : 0x4949;
  parse_tiff(*p.s, 60);
  EXPECT_STREQ(p.s->make, "Canon");
  EXPECT_STREQ(p.s->model, "EOS 20D");
  EXPECT_EQ(p.s->data_offset, 4321);
}

// Each tag changes only what it names: a tag alone leaves the fields of the
// tags after it in the table as they were.
TEST_P(RawTiffOrderTest, EachTagChangesOnlyItsFields) {
  const bool little = GetParam();
  struct Case {
    uint16_t tag;
    const char* text;  // out-of-line text, or a long value 6
  };
  for (const Case& k : {Case{17, nullptr}, Case{18, nullptr}, Case{273, nullptr}, Case{274, nullptr}, Case{291, "Adobe"},
                        Case{305, "Capture"}, Case{324, nullptr}}) {
    TiffBuilder t(little);
    TiffIfd ifd0;
    // Compression is a raw directory's tag: the main chain does not read it.
    ifd0.add_short(259, 7).add_text(271, "Maker");
    if (k.text) ifd0.add_text(k.tag, k.text);
    else ifd0.add_long(k.tag, 8);  // the directory's own position
    t.ifds = {ifd0};
    ByteWriter w(little);
    t.write(w);
    Parsed p(w.bytes());
    parse_tiff(*p.s, 0);
    EXPECT_STREQ(p.s->make, k.tag == 324 ? "Leaf" : "Maker") << k.tag;
    EXPECT_EQ(p.s->flip, k.tag == 274 ? 5 : 0) << k.tag;
    EXPECT_EQ(p.s->curve_length, k.tag == 291 ? 6 : 0) << k.tag;
    EXPECT_EQ(p.s->raw_height, 0) << k.tag;
    EXPECT_EQ(p.s->compression, 0) << k.tag;
    EXPECT_EQ(p.s->data_offset, k.tag == 324 ? 8 : 0) << k.tag;
    EXPECT_FLOAT_EQ(p.s->camera_red, k.tag == 17 ? 8 / 256.0f : 0.0f) << k.tag;
    EXPECT_FLOAT_EQ(p.s->camera_blue, k.tag == 18 ? 8 / 256.0f : 0.0f) << k.tag;
  }
}

// Make rules after the chain: the Olympus size and strip, Canon's strip
// value and the unnamed 680 x 680 back, with the tags they need missing;
// and a directory later in the chain read where its offset points.
TEST_P(RawTiffOrderTest, MakeRulesWithTagsMissing) {
  const bool little = GetParam();
  struct Case {
    const char* what;
    std::vector<TiffIfd> ifds;
    const char *make, *model;
    Integer width, height, flip;
    Int64 data_offset;
  };
  auto ifd = [] { return TiffIfd(); };
  const Case cases[] = {
      {"olympus even", {ifd().add_text(271, "OLYMPUS").add_long(256, 640).add_long(257, 4)}, "OLYMPUS", "", 640, 4,
       0, 0},
      {"olympus odd", {ifd().add_text(271, "OLYMPUS").add_long(257, 5)}, "OLYMPUS", "", 0, 6, 0, 0},
      {"canon", {ifd().add_text(271, "Canon").add_text(272, "EOS 10D")}, "Canon", "EOS 10D", 0, 0, 0, 0},
      {"one letter", {ifd().add_text(271, "X").add_long(256, 680).add_long(257, 680)}, "X", "", 0, 0, 0, 0},
      {"no make", {ifd().add_long(256, 680).add_long(257, 680)}, "Imacon", "Ixpress", 0, 0, 0, 0},
      {"second", {ifd().add_text(271, "Maker"), ifd().add_short(274, 3)}, "Maker", "", 0, 0, 3, 0},
      {"orientation 9", {ifd().add_text(271, "Maker").add_short(274, 9)}, "Maker", "", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TiffBuilder t(little);
    t.ifds = c.ifds;
    t.chain.clear();
    for (size_t i = 0; i < c.ifds.size(); ++i) t.chain.push_back(static_cast<int>(i));
    ByteWriter w(little);
    t.write(w);
    Parsed p(w.bytes());
    parse_tiff(*p.s, 0);
    EXPECT_STREQ(p.s->make, c.make) << c.what;
    EXPECT_STREQ(p.s->model, c.model) << c.what;
    EXPECT_EQ(p.s->raw_width, c.width) << c.what;
    EXPECT_EQ(p.s->raw_height, c.height) << c.what;
    EXPECT_EQ(p.s->flip, c.flip) << c.what;
    EXPECT_EQ(p.s->data_offset, c.data_offset) << c.what;
  }
}

// A raw-image directory reads the entries its count gives, no more, and no
// more than the data holds whole.
TEST(RawTiffIfdTest, EntriesByCountAndData) {
  auto entry = [](ByteWriter& w, uint16_t tag, uint32_t v) { w.u16(tag).u16(4).u32(1).u32(v); };
  struct Case {
    const char* what;
    uint16_t count;
    int whole;          // whole entries written: widths 100, heights 200, compression 300
    bool partial;       // then the first 9 bytes of an entry for photometric 7
    Integer width, height, compression, photometric;
  };
  const Case cases[] = {
      {"count 1 of 2", 1, 2, false, 100, 0, 0, 0},
      {"all three", 3, 3, false, 100, 200, 300, 0},
      {"two and a part", 3, 2, true, 100, 200, 0, 0},
  };
  for (const Case& c : cases) {
    ByteWriter w(true);
    w.u16(c.count);
    const uint16_t tags[3] = {256, 257, 259};
    const uint32_t values[3] = {100, 200, 300};
    for (int k = 0; k < c.whole; ++k) entry(w, tags[k], values[k]);
    if (c.partial) w.u16(262).u16(4).u32(1).u8(7);
    Parsed p(w.bytes());
    p.s->order = 0x4949;
    parse_tiff_ifd(*p.s, 0);
    EXPECT_EQ(p.s->raw_width, c.width) << c.what;
    EXPECT_EQ(p.s->raw_height, c.height) << c.what;
    EXPECT_EQ(p.s->compression, c.compression) << c.what;
    EXPECT_EQ(p.s->photometric, c.photometric) << c.what;
  }
}

// The EXIF directory likewise: a maker note listed past its count, or in
// an entry the data does not hold whole, is not read.
TEST(RawTiffIfdTest, ExifEntriesByCountAndData) {
  struct Case {
    const char* what;
    uint16_t count;
    int whole;     // whole entries: two others, then the maker note's
    bool partial;  // two whole, then the first 9 bytes of the maker note's
    float blue;
  };
  const Case cases[] = {
      {"count 2 of 3", 2, 3, false, 0.0f},
      {"all three", 3, 3, false, 1.5f},
      {"two and a part", 3, 2, true, 0.0f},
  };
  for (const Case& c : cases) {
    ByteWriter w(true);
    w.u16(1).u16(4120).u16(4).u32(1).u32(384).u32(0);  // a note without header at 0
    const size_t dir = w.size();
    w.u16(c.count);
    for (int k = 0; k < c.whole; ++k) w.u16(k < 2 ? 36867 + k : 37500).u16(4).u32(1).u32(0);
    if (c.partial) w.u16(37500).u16(4).u32(1).u8(0);
    Parsed p(w.bytes());
    p.s->order = 0x4949;
    set_text(p.s->make, "NIKON");
    stream_seek(*p.s, static_cast<Int64>(dir));
    parse_exif_ifd(*p.s, 0);
    EXPECT_FLOAT_EQ(p.s->camera_blue, c.blue) << c.what;
  }
}

// Tags of the main chain: every orientation, Leaf's data offset listed out
// of line, the second model name, sub-directory lists (Kodak's cut to two),
// and Canon's data offset from the strip value except for the EOS D2000C.
TEST_P(RawTiffOrderTest, DirectoryTagsAndMakeRules) {
  const bool little = GetParam();
  auto parse = [&](TiffBuilder& t) {
    ByteWriter w(little);
    t.write(w);
    auto p = std::make_unique<Parsed>(w.bytes());
    parse_tiff(*p->s, 0);
    return p;
  };
  const Integer flips[] = {0, 0, 1, 3, 2, 4, 6, 7, 5, 0, 1};  // orientations 0..10: the list repeats from 9
  for (uint32_t v = 0; v < 11; ++v) {
    TiffBuilder t(little);
    TiffIfd ifd0;
    ifd0.add_short(274, v);
    t.ifds = {ifd0};
    const auto p = parse(t);
    EXPECT_EQ(p->s->flip, flips[v]) << "orientation " << v;
    EXPECT_EQ(p->s->curve_length, 0) << "orientation " << v;  // no other tag's field
  }
  {
    TiffBuilder t(little);
    TiffIfd ifd0;
    ifd0.add_text(33405, "PB645C-1").add_data(324, 4, 2, words(little, {8888, 9999}, true));
    t.ifds = {ifd0};
    auto p = parse(t);
    EXPECT_STREQ(p->s->model2, "PB645C-1");
    EXPECT_EQ(p->s->data_offset, 8888);
  }
  // Three raw sub-directories listed by one entry; each sets its own width.
  // Their offsets count from the structure's base.
  for (const size_t base : {size_t{0}, size_t{60}})
  for (const auto& [make, width] : {std::pair<const char*, Integer>{"Kodak", 200}, {"KODAK", 300}, {"NIKON", 300}}) {
    TiffBuilder t(little);
    TiffIfd ifd0, sub[3];
    for (int k = 0; k < 3; ++k) sub[k].add_long(256, 100 * (k + 1));
    sub[0].add_long(257, 77);  // only the first sets the height
    ifd0.add_text(271, make).add_data(330, 4, 3, Bytes(12, 0));
    t.ifds = {ifd0, sub[0], sub[1], sub[2]};
    ByteWriter probe(little);
    const std::vector<uint32_t> at = t.write(probe);
    t.ifds[0].entries.back().data = words(little, {at[1], at[2], at[3]}, true);
    ByteWriter w(little);
    w.raw(Bytes(base, 0x20));
    t.write(w);
    // A sub-directory's next offset is not followed, nor read as anything.
    for (int k = 1; k <= 3; ++k)
      w.put_at(base + at[k] + 2 + 12 * t.ifds[k].entries.size(), Bytes{'A', 'A', 'A', 'A'});
    auto p = std::make_unique<Parsed>(w.bytes());
    parse_tiff(*p->s, static_cast<Int64>(base));
    EXPECT_STREQ(p->s->model2, "") << make << " " << base;
    EXPECT_EQ(p->s->raw_width, width) << make << " " << base;
    EXPECT_EQ(p->s->raw_height, 77) << make << " " << base;
  }
  {  // A list whose count runs past the end of the file: only the offsets
     // there are followed.
    TiffBuilder t(little);
    TiffIfd ifd0, sub;
    sub.add_long(256, 100);
    ifd0.add_text(271, "NIKON").add(330, 4, 5, 0);
    t.ifds = {ifd0, sub};
    ByteWriter w(little);
    const std::vector<uint32_t> at = t.write(w);
    w.put32_at(at[0] + 2 + 12 + 8, static_cast<uint32_t>(w.size()));
    w.u32(at[1]).u8(at[1] & 0xff).u8(0);  // one offset and two bytes of another
    auto p = std::make_unique<Parsed>(w.bytes());
    parse_tiff(*p->s, 0);
    EXPECT_EQ(p->s->raw_width, 100);
    EXPECT_EQ(p->s->raw_height, 0);
    EXPECT_EQ(p->s->compression, 0);
    EXPECT_EQ(p->s->data_offset, 0);
  }
  for (const auto& [model, offset] : {std::pair<const char*, Int64>{"EOS 20D", 5000}, {"EOS D2000C", 0}}) {
    TiffBuilder t(little);
    TiffIfd ifd0;
    ifd0.add_text(271, "Canon").add_text(272, model).add_long(273, 5000);
    t.ifds = {ifd0};
    EXPECT_EQ(parse(t)->s->data_offset, offset) << model;
  }
}

// A sub-directory list is followed as far as the data holds whole offsets
// and for at most 64 entries. The k-th sub-directory sets the width to
// 100 + k, so the width tells the last one followed; a height of 4242
// would mean an offset was read past the file's end (as 0) and the header
// taken for a directory.
TEST_P(RawTiffOrderTest, SubDirectoryListsEndWithTheDataOrAt64) {
  struct Case {
    uint32_t listed, held;
    size_t tail;
    Integer width;
  };
  const Case cases[] = {
      {5, 3, 2, 102},    // two bytes of a fourth offset: three followed
      {5, 3, 0, 102},    // the list ends with the file
      {4, 4, 3, 103},    // all it claims
      {2, 3, 0, 101},    // fewer claimed than the data holds
      {65, 65, 0, 163},  // 64 of 65 followed
      {64, 64, 0, 163},
      {70, 63, 2, 162},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.listed << " listed, " << c.held << " held, " << c.tail << " more bytes");
    Parsed p(rawkit::tiff_hand_sub_list(GetParam(), c.listed, c.held, c.tail));
    parse_tiff(*p.s, 0);
    EXPECT_EQ(p.s->raw_width, c.width);
    EXPECT_EQ(p.s->raw_height, 0);
  }
}

// A chain of directories is read up to a directory it has already read, and
// at most 256 directories long; each directory here sets camera red to its
// place in the chain (1, 2, ...), so the value left shows where it stopped.
TEST_P(RawTiffOrderTest, ChainEndsAtARevisitOrAfter256Directories) {
  const bool little = GetParam();
  auto chain = [&](int n, int last_to) {
    ByteWriter w(little);
    w.u16(little ? 0x4949 : 0x4d4d).u16(42).u32(8);
    for (int k = 0; k < n; ++k) {
      const uint32_t next = k + 1 < n ? 8 + 18 * (k + 1) : last_to < 0 ? 0 : 8 + 18 * last_to;
      w.u16(1).u16(17).u16(4).u32(1).u32(256 * (k + 1)).u32(next);
    }
    Parsed p(w.bytes());
    parse_tiff(*p.s, 0);
    return p.s->camera_red;
  };
  EXPECT_FLOAT_EQ(chain(3, 0), 3.0f);     // back to the first: ends at the third
  EXPECT_FLOAT_EQ(chain(4, 2), 4.0f);     // back to the third
  EXPECT_FLOAT_EQ(chain(256, -1), 256.0f);
  EXPECT_FLOAT_EQ(chain(300, -1), 256.0f);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, RawTiffOrderTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "II" : "MM"; });

namespace {

// White table: 10-bit cells, each value (i × 8 + j) × 7, packed most
// significant first into 16-bit words masked alternately.
Bytes white_table(bool little, const Word mask[2], int cell_bits = 10, int step = 7) {
  ByteWriter w(little);
  w.u16(0).u32(0x80008).u32(1).u16(static_cast<uint32_t>(cell_bits));
  rawkit::BitWriter bw;
  for (int k = 0; k < 64; ++k) bw.put(static_cast<uint32_t>(k * step), cell_bits);
  Bytes packed = bw.finish(0, 0);
  for (size_t i = 0; i < packed.size(); i += 2)
    w.u16(((packed[i] << 8) | packed[i + 1]) ^ mask[(i / 2) & 1]);
  return w.bytes();
}

Bytes canon_ciff(bool little, int wbi, uint32_t at100) {
  CiffBuilder c(little);
  ByteWriter mm(little);
  mm.text("Canon").text("Canon PowerShot S45");
  Bytes r102a(16, 0);
  Bytes wbw = words(little, {static_cast<uint32_t>(wbi)});
  r102a[14] = wbw[0]; r102a[15] = wbw[1];
  Bytes r102c(140, 0);
  ByteWriter x(little);
  x.u32(at100);
  std::memcpy(&r102c[100], x.bytes().data(), 4);
  // Only the four bytes at +100 decide; their neighbours are not 0.
  r102c[99] = 0x11;
  r102c[104] = 0x22;
  if (at100) {
    Bytes m = words(little, {100, 200, 300, 150});
    std::memcpy(&r102c[100], m.data(), m.size());
  }
  return c.build_file({
      CiffBuilder::heap(0x300a, {
          CiffBuilder::rec(0x080a, mm.bytes()),
          CiffBuilder::rec(0x1031, words(little, {0, 2672, 1968})),
          CiffBuilder::rec(0x1835, words(little, {1}, true)),
          CiffBuilder::rec(0x1810, words(little, {0, 0, 0, 270}, true)),
          CiffBuilder::rec(0x180e, words(little, {1234567}, true)),
          CiffBuilder::inrec(0x180e, words(little, {99, 0}, true)),
      }),
      CiffBuilder::heap(0x300b, {
          CiffBuilder::rec(0x102a, r102a),
          CiffBuilder::rec(0x0001, Bytes(100, 0x33)),  // a record of no interest
          CiffBuilder::rec(0x102c, r102c),
          CiffBuilder::rec(0x1030, white_table(little, kCanonWhiteMask)),
      }),
  });
}

void run_ciff(Parsed& p) {
  Int64 hl;
  p.s->order = p.bytes[0] == 'I' ? 0x4949 : 0x4d4d;
  hl = read_u32_at(*p.s, 2);
  parse_ciff(*p.s, hl, static_cast<Int64>(p.bytes.size()) - hl);
}

}  // namespace

class RawCiffOrderTest : public testing::TestWithParam<bool> {};

TEST_P(RawCiffOrderTest, HeapRecordsAndSubHeaps) {
  const bool little = GetParam();
  Parsed p(canon_ciff(little, 3, 7));
  run_ciff(p);
  EXPECT_STREQ(p.s->make, "Canon");
  EXPECT_STREQ(p.s->model, "Canon PowerShot S45");
  EXPECT_EQ(p.s->raw_width, 2672);
  EXPECT_EQ(p.s->raw_height, 1968);
  EXPECT_EQ(p.s->flip, 5);
  // The in-record timestamp comes last and wins: its length field.
  EXPECT_EQ(p.s->timestamp, 99);
  // Table set 1 built: the second tree starts after the first one's nodes.
  EXPECT_NE(p.s->second_decode, nullptr);
  // Camera multipliers at +100: red = 200 / 100, blue = 300 / 150.
  EXPECT_FLOAT_EQ(p.s->camera_red, 2.0f);
  EXPECT_FLOAT_EQ(p.s->camera_blue, 2.0f);
  // wbi 3: no white table.
  EXPECT_EQ(p.s->white[0][1], 0);
}

// wbi 6 with a zero word at +100 turns to wbi 15, and the white table of
// record 0x1030 is read.
TEST_P(RawCiffOrderTest, Wbi6BecomesFifteenAndReadsTheWhiteTable) {
  const bool little = GetParam();
  Parsed p(canon_ciff(little, 6, 0));
  run_ciff(p);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) ASSERT_EQ(p.s->white[i][j], ((i * 8 + j) * 7) << 4) << i << "," << j;
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, RawCiffOrderTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "II" : "MM"; });

TEST(RawCiffTest, WhiteTableMasksAlternate) {
  const Word mask[2] = {0x1234, 0xfedc};
  Parsed p(white_table(true, mask));
  p.s->order = 0x4949;
  parse_ciff_white_table(*p.s, mask);
  for (int k = 0; k < 64; ++k) ASSERT_EQ(p.s->white[k / 8][k % 8], (k * 7) << 4);
  Parsed bad(white_table(true, mask));
  bad.bytes[2] = 9;  // not 0x80008: nothing is read
  bad.s->order = 0x4949;
  parse_ciff_white_table(*bad.s, mask);
  EXPECT_EQ(bad.s->white[0][1], 0);
}

// Cells of 10 and 12 bits are read and scaled to 14 bits; any other cell
// width leaves the table as it was.
TEST(RawCiffTest, WhiteTableCellWidths) {
  const Word mask[2] = {0x1234, 0xfedc};
  struct Case {
    int bits, step;
    bool read;
  };
  for (const Case& c : {Case{10, 7, true}, Case{12, 61, true}, Case{11, 7, false}, Case{13, 7, false},
                        Case{16, 7, false}}) {
    Parsed p(white_table(true, mask, c.bits, c.step));
    p.s->order = 0x4949;
    parse_ciff_white_table(*p.s, mask);
    for (int k = 0; k < 64; ++k)
      ASSERT_EQ(p.s->white[k / 8][k % 8], c.read ? (k * c.step) << (14 - c.bits) : 0) << c.bits << " " << k;
  }
}

// Camera multipliers of record 0x102C at +100 replace what an earlier record
// gave: red is w1 / w0, or 0 when w0 is 0; blue is w2 / w3, or w2 when w3 is 0.
TEST(RawCiffTest, CameraMultipliersReplaceEarlierOnes) {
  struct Case {
    std::initializer_list<uint32_t> w;
    float red, blue;
  };
  for (const Case& k : {Case{{100, 200, 300, 150}, 2.0f, 2.0f}, Case{{0, 200, 300, 150}, 0.0f, 2.0f},
                        Case{{0, 0, 300, 150}, 0.0f, 2.0f}, Case{{100, 200, 300, 0}, 2.0f, 300.0f}}) {
    CiffBuilder c(true);
    ByteWriter mm(true);
    mm.text("Canon").text("Canon PowerShot S45");
    Bytes r102a(16, 0);  // wbi 0
    Bytes r10a9 = words(true, {0, 600, 300, 250, 1000});  // red 2, blue 4 at wbi 0
    Bytes r102c(140, 0);
    Bytes m = words(true, k.w);
    std::memcpy(&r102c[100], m.data(), m.size());
    Parsed p(c.build_file({CiffBuilder::rec(0x080a, mm.bytes()), CiffBuilder::rec(0x102a, r102a),
                           CiffBuilder::rec(0x10a9, r10a9), CiffBuilder::rec(0x102c, r102c)}));
    run_ciff(p);
    EXPECT_FLOAT_EQ(p.s->camera_red, k.red) << k.w.begin()[0] << " " << k.w.begin()[3];
    EXPECT_FLOAT_EQ(p.s->camera_blue, k.blue) << k.w.begin()[0] << " " << k.w.begin()[3];
  }
}

// The G1 and Pro90 IS keep a 2 x 2 white block at 120 in record 0x102c:
// four words, 12 bits each, in the order (0, 1), (0, 0), (1, 0), (1, 1).
// Other models read their multipliers at 100 instead.
TEST(RawCiffTest, WhiteBlockOfG1AndPro90) {
  for (const char* model : {"Canon PowerShot G1", "Canon PowerShot Pro90 IS", "Canon PowerShot G2"}) {
    SCOPED_TRACE(model);
    CiffBuilder c(true);
    ByteWriter mm(true);
    mm.text("Canon").text(model);
    ByteWriter wb(true);
    wb.pad_to(120, 0);
    wb.u16(0x123).u16(0x0F7).u16(0x9AB).u16(0x045);
    Parsed p(c.build_file({CiffBuilder::rec(0x080a, mm.bytes()), CiffBuilder::rec(0x102c, wb.bytes())}));
    run_ciff(p);
    const bool block = std::strcmp(model, "Canon PowerShot G2") != 0;
    EXPECT_EQ(p.s->white[0][1], block ? 0x1230 : 0);
    EXPECT_EQ(p.s->white[0][0], block ? 0x0F70 : 0);
    EXPECT_EQ(p.s->white[1][0], block ? 0x9AB0 - 0x10000 : 0);
    EXPECT_EQ(p.s->white[1][1], block ? 0x0450 : 0);
  }
}

// White-balance index 6 reads entry 7 of the 0x10a9 table on the Digital
// Rebel / 300D, and entry 15 when a 0x102c record has 0 at 100.
TEST(RawCiffTest, WbiSixTakesOtherEntries) {
  struct Case {
    const char* model;
    bool zero102c;
    int entry;
  };
  for (const Case& k : {Case{"Canon EOS 300D DIGITAL", false, 7}, Case{"Canon EOS DIGITAL REBEL", false, 7},
                        Case{"Canon EOS D60", true, 15}, Case{"Canon EOS D60", false, 6}}) {
    SCOPED_TRACE(testing::Message() << k.model << " " << k.zero102c);
    CiffBuilder c(true);
    ByteWriter mm(true);
    mm.text("Canon").text(k.model);
    Bytes wbi(16, 0);
    wbi[14] = 6;
    std::vector<rawkit::CiffRecord> recs = {CiffBuilder::rec(0x080a, mm.bytes()), CiffBuilder::rec(0x102a, wbi)};
    if (k.zero102c) recs.push_back(CiffBuilder::rec(0x102c, Bytes(128, 0)));
    ByteWriter table(true);
    table.u16(0);
    for (int i = 0; i < 16; ++i) table.u16(uint32_t(100 + i)).u16(100).u16(100).u16(uint32_t(200 + i));
    recs.push_back(CiffBuilder::rec(0x10a9, table.bytes()));
    Parsed p(c.build_file(recs));
    run_ciff(p);
    EXPECT_FLOAT_EQ(p.s->camera_red, (100 + k.entry) / 100.0f);
    EXPECT_FLOAT_EQ(p.s->camera_blue, (200 + k.entry) / 100.0f);
  }
}

TEST(RawCiffTest, WbiMapOf10DSkipsIndexesOutsideIt) {
  for (int wbi : {-1, 12}) {
    CiffBuilder c(true);
    ByteWriter mm(true);
    mm.text("Canon").text("Canon EOS 10D");
    std::vector<rawkit::CiffRecord> recs = {CiffBuilder::rec(0x080a, mm.bytes())};
    if (wbi >= 0) {
      Bytes r(16, 0);
      r[14] = static_cast<uint8_t>(wbi);
      recs.push_back(CiffBuilder::rec(0x102a, r));
    }
    recs.push_back(CiffBuilder::rec(0x10a9, Bytes(200, 1)));
    Parsed p(c.build_file(recs));
    run_ciff(p);
    EXPECT_FLOAT_EQ(p.s->camera_red, 0.0f) << wbi;
  }
}

// A heap that lists itself as a sub-heap, and nesting deeper than any camera
// writes, end instead of recursing without bound; the heap's other records
// are still read.
TEST(RawCiffTest, SelfContainingAndDeepHeapsEnd) {
  for (const bool sizeFirst : {true, false}) {
    SCOPED_TRACE(sizeFirst ? "size record first" : "size record last");
    ByteWriter w(true);
    w.u16(0x4949).u32(14).text("HEAPCCDR", false);
    // Heap at 14, 32 bytes: the size record's data (0, 640, 480) at offset
    // 0, then the table of two records: the size and a 0x300a sub-heap at
    // offset 0 as long as the heap itself; the table's offset ends it.
    w.u16(0).u16(640).u16(480);
    w.u16(2);
    const auto size = [&] { w.u16(0x1031).u32(6).u32(0); };
    const auto self = [&] { w.u16(0x300a).u32(32).u32(0); };
    if (sizeFirst) size(), self();
    else self(), size();
    w.u32(6);
    Parsed p(w.bytes());
    ASSERT_EQ(p.bytes.size(), 14u + 32u);
    run_ciff(p);
    EXPECT_EQ(p.s->raw_width, 640);
    EXPECT_EQ(p.s->raw_height, 480);
  }

  std::vector<rawkit::CiffRecord> inner = {CiffBuilder::rec(0x1031, words(true, {0, 640, 480}))};
  for (int d = 0; d < 40; ++d) inner = {CiffBuilder::heap(0x300a, inner)};
  Parsed deep(CiffBuilder(true).build_file(inner));
  run_ciff(deep);
  EXPECT_EQ(deep.s->raw_width, 0);  // beyond the nesting limit
  std::vector<rawkit::CiffRecord> shallow = {CiffBuilder::rec(0x1031, words(true, {0, 640, 480}))};
  for (int d = 0; d < 3; ++d) shallow = {CiffBuilder::heap(0x300a, shallow)};
  Parsed ok(CiffBuilder(true).build_file(shallow));
  run_ciff(ok);
  EXPECT_EQ(ok.s->raw_width, 640);
}

// Sub-heaps that overlap each other, each level finding the same records:
// the parse stops after a fixed number of record visits, soon, and what it
// read on the way is kept.
TEST(RawCiffTest, OverlappingSubHeapsAreBounded) {
  const int n = 40, len = 500;
  ByteWriter w(true);
  w.u16(0x4949).u32(14).text("HEAPCCDR", false);
  // The table opens the heap, so every sub-heap (at offset 0, its last word
  // 0) finds the same table again: first a size record whose data lies
  // after the table, then n sub-heaps.
  const int sizeAt = 420;
  w.u16(n + 1);
  w.u16(0x1031).u32(6).u32(sizeAt);
  for (int i = 0; i < n; ++i) w.u16(0x300a).u32(static_cast<uint32_t>(len - 1 - i)).u32(0);
  w.pad_to(14 + sizeAt);
  w.u16(0).u16(640).u16(480);
  w.pad_to(14 + len);
  Parsed p(w.bytes());
  const auto start = std::chrono::steady_clock::now();
  run_ciff(p);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(p.s->raw_width, 640);
  EXPECT_EQ(p.s->raw_height, 480);
}

// Header numbers: blanks around them are allowed; anything else, an empty
// value, a line without "=" or a number beyond 32 bits gives 0.
TEST(RawRolleiTest, HeaderNumbers) {
  const std::pair<const char*, Int64> cases[] = {
      {"HDR=512", 512},          {"HDR= 512  ", 512},       {"HDR=\t512\r\n", 512},
      {"HDR=-512", -512},        {"HDR=2147483647", 2147483647}, {"HDR=-2147483648", -2147483648LL},
      {"HDR=2147483648", 0},     {"HDR=-2147483649", 0},    {"HDR=3000000000", 0},
      {"HDR=99999999999999999999", 0}, {"HDR=512x", 0},     {"HDR=5 12", 0},
      {"HDR=", 0},               {"HDR=   ", 0},            {"HDR", 0},
  };
  for (const auto& [line, offset] : cases) {
    ByteWriter w;
    w.text("HDR=77", false).pad_to(128);  // a value before: the case's line replaces it
    w.text(line, false).pad_to(256);
    w.text("EOHD", false).pad_to(384);
    Parsed p(w.bytes());
    parse_rollei(*p.s);
    EXPECT_EQ(p.s->data_offset, offset) << line;
  }
}

TEST(RawRolleiTest, TextHeader) {
  ByteWriter w;
  auto line = [&](const std::string& t) {
    size_t at = w.size();
    w.text(t, false);
    w.pad_to(at + 128);
  };
  line("DAT=12.10.2004");
  line("HDR=512");
  line("X  =2568");
  line("Y  =1960");
  line("TX =16");
  line("TY =x");  // unreadable: 0
  line("EOHD");
  Parsed p(w.bytes());
  parse_rollei(*p.s);
  EXPECT_EQ(p.s->data_offset, 512);
  EXPECT_EQ(p.s->raw_width, 2568);
  EXPECT_EQ(p.s->raw_height, 1960);
  EXPECT_STREQ(p.s->make, "Rollei");
  EXPECT_STREQ(p.s->model, "d530flex");
  // Without "EOHD" the header ends with the file.
  Parsed q(Bytes(w.bytes().begin(), w.bytes().begin() + 3 * 128 + 7));
  parse_rollei(*q.s);
  EXPECT_EQ(q.s->raw_width, 2568);
}

// Header lines by case: the tile size adds two bytes a cell to the data
// offset, "EOHD" ends the header by its first four letters, a key is what
// comes before the first "=", and sizes no sensor has are unknown (0).
TEST(RawRolleiTest, HeaderLinesByCase) {
  struct Case {
    std::vector<const char*> lines;
    Int64 offset;
    Integer width, height;
  };
  const Case cases[] = {
      {{"HDR=512", "TX =16", "TY =8"}, 512 + 16 * 8 * 2, 0, 0},
      {{"HDR=512", "TY =8"}, 512, 0, 0},
      {{"HDR=512", "TX =8"}, 512, 0, 0},
      {{"HDR=1", "EOHDX", "HDR=2"}, 1, 0, 0},
      {{"HDR=1", "EOHX", "HDR=2"}, 2, 0, 0},
      {{"HDR=77", "HDR=5=6"}, 0, 0, 0},
      {{"X  =65535", "Y  =65535"}, 0, 65535, 65535},
      {{"X  =65536", "Y  =65536"}, 0, 0, 0},
      {{"X  =-5", "Y  =-5"}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    for (const char* l : c.lines) {
      const size_t at = w.size();
      w.text(l, false).pad_to(at + 128);
    }
    w.text("EOHD", false).pad_to(w.size() + 124);
    Parsed p(w.bytes());
    parse_rollei(*p.s);
    const std::string name = c.lines.front() + std::string(" ..") + c.lines.back();
    EXPECT_EQ(p.s->data_offset, c.offset) << name;
    EXPECT_EQ(p.s->raw_width, c.width) << name;
    EXPECT_EQ(p.s->raw_height, c.height) << name;
  }
}

namespace {

const std::vector<std::string> kFoveonProps = {"CAMMANUF", "SIGMA", "CAMMODEL", "SIGMA SD10", "TIME",
                                               "1100000000"};

// `n` is the property count the section gives; the strings start at the
// same place whatever it is, so a count other than 2 moves where they are
// looked for. Without `terminate_last` the last string runs up to the
// directory.
Bytes foveon_file(uint32_t n_override = 0xffffffff, const std::vector<std::string>& props = kFoveonProps,
                  bool terminate_last = true) {
  ByteWriter w(true);
  w.text("FOVb", false);
  w.pad_to(8);
  w.u32(0x7fffffff);  // a count that would put strings read from offset 0 past the end
  w.pad_to(248);
  w.u32(2268).u32(1512);
  w.pad_to(300);
  // Camera property section at 300: 8 bytes, a count of 2 entries, their
  // 8-byte records (ignored), then UTF-16 strings.
  size_t p = w.size();
  w.u32(0).u32(0).u32(n_override == 0xffffffff ? 2 : n_override);
  w.u8(0xff);  // the records' first byte: the count is the word at p + 8 only
  w.pad_to(p + 8 + 8 * 2 + 24);
  for (size_t k = 0; k < props.size(); ++k) {
    for (char c : props[k]) w.u16(static_cast<uint8_t>(c));
    if (terminate_last || k + 1 < props.size()) w.u16(0);
  }
  size_t dir = w.size();
  w.text("SECd", false).u32(0).u32(0x464d4143).u32(static_cast<uint32_t>(p));
  w.u32(static_cast<uint32_t>(dir));
  return w.bytes();
}

}  // namespace

TEST(RawFoveonTest, SectionDirectory) {
  Parsed p(foveon_file());
  parse_foveon(*p.s);
  EXPECT_STREQ(p.s->make, "SIGMA");
  EXPECT_STREQ(p.s->model, "SIGMA SD10");
  EXPECT_EQ(p.s->timestamp, 1100000000);
  EXPECT_EQ(p.s->raw_width, 2268);
  EXPECT_EQ(p.s->raw_height, 1512);
  // A property count that puts the strings past the directory: nothing is
  // allocated from the bogus size.
  Parsed bad(foveon_file(0x10000000));
  parse_foveon(*bad.s);
  EXPECT_STREQ(bad.s->make, "");
  // The section directory is read little-endian whatever the state held.
  Parsed mm(foveon_file());
  mm.s->order = 0x4d4d;
  parse_foveon(*mm.s);
  EXPECT_STREQ(mm.s->make, "SIGMA");
  EXPECT_EQ(mm.s->raw_width, 2268);
  // Without "CAMF" in the directory nothing is set.
  Bytes none = foveon_file();
  const Int64 camf = mem_search(none.data(), static_cast<Int64>(none.size()), "CAMF", 4);
  ASSERT_GT(camf, 0);
  none[static_cast<size_t>(camf)] = 'X';
  std::fill(none.begin() + 8, none.begin() + 12, 0);  // strings read from offset 0 would be found
  Parsed nf(none);
  parse_foveon(*nf.s);
  EXPECT_STREQ(nf.s->make, "");
  EXPECT_EQ(nf.s->raw_width, 0);
}

// The property strings end at the directory: the last one needs no
// terminator of its own, a name there without its value gives an empty
// value, and strings that begin at the directory (none) still leave the
// sizes read.
TEST(RawFoveonTest, PropertyStringsEndAtTheDirectory) {
  Parsed open_end(foveon_file(0xffffffff, kFoveonProps, false));
  parse_foveon(*open_end.s);
  EXPECT_EQ(open_end.s->timestamp, 1100000000);
  EXPECT_STREQ(open_end.s->model, "SIGMA SD10");

  Parsed bare_name(foveon_file(0xffffffff, {"CAMMANUF", "SIGMA", "TIME", "7", "CAMMANUF"}));
  parse_foveon(*bare_name.s);
  EXPECT_EQ(bare_name.s->timestamp, 7);
  EXPECT_STREQ(bare_name.s->make, "");

  // A count of 3 puts the first string exactly at the directory.
  Parsed none(foveon_file(3, {}));
  parse_foveon(*none.s);
  EXPECT_STREQ(none.s->make, "");
  EXPECT_EQ(none.s->raw_width, 2268);
  EXPECT_EQ(none.s->raw_height, 1512);
}

// Every prefix of each fixture parses without fault (the sanitizers watch
// the reads).
TEST(RawParseTest, EveryPrefixParses) {
  std::vector<std::pair<const char*, Bytes>> files = {
      {"tiff II", nikon_tiff(true)}, {"tiff MM", nikon_tiff(false)},
      {"ciff II", canon_ciff(true, 6, 0)}, {"ciff MM", canon_ciff(false, 3, 7)},
      {"foveon", foveon_file()}};
  for (auto& f : files) {
    for (size_t n = 0; n <= f.second.size(); ++n) {
      Parsed p(Bytes(f.second.begin(), f.second.begin() + static_cast<long>(n)));
      std::string kind = f.first;
      if (kind.rfind("tiff", 0) == 0) parse_tiff(*p.s, 0);
      else if (kind.rfind("ciff", 0) == 0) { if (n >= 6) run_ciff(p); }
      else parse_foveon(*p.s);
      ASSERT_LT(std::strlen(p.s->make), sizeof p.s->make) << f.first << " " << n;
    }
  }
}

// One raw-image directory read where it stands: sizes, compression,
// photometric, tone curve, and the data offset either as the value itself
// (one strip) or as the first of a list at the value + base.
TEST_P(RawTiffOrderTest, ParseTiffIfdReadsOneDirectoryWhereItStands) {
  const bool little = GetParam();
  ByteWriter w(little);
  w.raw(Bytes(100, 0xee));  // the structure's base is not the file's start
  TiffBuilder t(little);
  TiffIfd listed, single;
  listed.add_long(256, 4000).add_short(257, 3000).add_short(259, 7).add_short(262, 32803)
      .add_data(273, 4, 2, words(little, {5000, 6000}, true)).add(291, 3, 4096, 1234);
  single.add_long(273, 777);
  t.ifds = {listed, single};
  const std::vector<uint32_t> at = t.write(w);
  Parsed p(w.bytes());
  p.s->order = little ? 0x4949 : 0x4d4d;
  stream_seek(*p.s, 100 + at[0]);
  parse_tiff_ifd(*p.s, 100);
  EXPECT_EQ(p.s->raw_width, 4000);
  EXPECT_EQ(p.s->raw_height, 3000);
  EXPECT_EQ(p.s->compression, 7);
  EXPECT_EQ(p.s->photometric, 32803);
  EXPECT_EQ(p.s->data_offset, 5000);
  EXPECT_EQ(p.s->curve_offset, 1234);
  EXPECT_EQ(p.s->curve_length, 4096);
  stream_seek(*p.s, 100 + at[1]);
  parse_tiff_ifd(*p.s, 100);
  EXPECT_EQ(p.s->data_offset, 777);
  EXPECT_EQ(p.s->raw_width, 4000);  // what the directory does not name stays
  EXPECT_EQ(p.s->curve_offset, 1234);
  EXPECT_EQ(p.s->curve_length, 4096);
}

// The EXIF directory hands its maker note to the maker-note parser only for
// the makes whose notes it knows; other tags change nothing.
TEST_P(RawTiffOrderTest, ParseExifIfdReadsMakerNotesOfKnownMakes) {
  const bool little = GetParam();
  ByteWriter note(little);
  note.text("OLYMP", true).u8(1).u8(0);
  note.u16(1);
  note.u16(4119).u16(3).u32(1).u16(512).u16(0);
  for (const auto& [make, red] : {std::pair<const char*, float>{"OLYMPUS OPTICAL CO.,LTD", 2.0f},
                                  {"NIKON CORPORATION", 2.0f}, {"Canon", 0.0f}, {"", 0.0f}}) {
    ByteWriter w(little);
    w.raw(Bytes(40, 0));
    TiffBuilder t(little);
    TiffIfd exif;
    exif.add_text(36867, "2004:05:06 07:08:09").add_data(37500, 7, static_cast<uint32_t>(note.size()), note.bytes());
    exif.add_text(36868, "2004:05:06 07:08:09");
    t.ifds = {exif};
    const std::vector<uint32_t> at = t.write(w);
    Parsed p(w.bytes());
    p.s->order = little ? 0x4949 : 0x4d4d;
    set_text(p.s->make, make);
    stream_seek(*p.s, 40 + at[0]);
    parse_exif_ifd(*p.s, 40);
    EXPECT_FLOAT_EQ(p.s->camera_red, red) << make;
    EXPECT_EQ(p.s->timestamp, 0) << make;
  }
}

// Maker notes read where they stand: Nikon notes with a TIFF structure of
// their own (in either byte order, restored afterwards) and their model
// rules, and notes without a header whose directory starts at once.
TEST_P(RawTiffOrderTest, ParseMakernoteByHeaderAndModel) {
  const bool little = GetParam();
  struct Case {
    const char* name;
    const char* model;
    bool nikon_header;
    bool inner_little;
    uint16_t tag;
    Bytes data;       // the tag's data (out of line), or empty for a value
    uint32_t value;   // the value when there is no data
    float red, blue;
    bool curve;       // curve offset = value + the note's base + 2
  };
  auto shorts = [](bool l, std::initializer_list<uint32_t> v, size_t skip) {
    Bytes b(skip, 0);
    Bytes t = words(l, v);
    b.insert(b.end(), t.begin(), t.end());
    return b;
  };
  const Case cases[] = {
      {"D100 at +72, own order", "NIKON D100 ", true, !little, 151, shorts(!little, {512, 768}, 72), 0, 2.0f, 3.0f,
       false},
      {"D2H at +10", "NIKON D2H", true, little, 151, shorts(little, {600, 200, 250, 1000}, 10), 0, 3.0f, 4.0f, false},
      {"other model ignores 151", "NIKON D1", true, little, 151, shorts(little, {600, 200, 250, 1000}, 10), 0, 0.0f,
       0.0f, false},
      {"curve position of 150", "NIKON D1", true, !little, 150, {}, 300, 0.0f, 0.0f, true},
      {"note without header", "E-1", false, little, 4120, {}, 384, 0.0f, 1.5f, false},
      {"D2H third word 0", "NIKON D2H", true, little, 151, shorts(little, {600, 200, 0, 1000}, 10), 0, 0.0f, 0.0f,
       false},
      {"D70 second word 0", "NIKON D70", true, little, 151, shorts(little, {600, 0, 250, 1000}, 20), 0, 0.0f, 0.0f,
       false},
  };
  for (const Case& k : cases) {
    ByteWriter w(little);
    w.raw(Bytes(16, 0));
    const Int64 note_at = static_cast<Int64>(w.size());
    if (k.nikon_header) {
      w.text("Nikon", true).u8(2).u8(0x10).u8(0).u8(0);
      TiffBuilder t(k.inner_little);
      TiffIfd ifd;
      if (k.data.empty()) ifd.add_long(k.tag, k.value);
      else ifd.add_data(k.tag, 7, static_cast<uint32_t>(k.data.size()), k.data);
      t.ifds = {ifd};
      t.write(w);
    } else {
      w.u16(1).u16(k.tag).u16(4).u32(1).u32(k.value).u32(0);
    }
    Parsed p(w.bytes());
    const Word order = little ? 0x4949 : 0x4d4d;
    p.s->order = order;
    set_text(p.s->model, k.model);
    stream_seek(*p.s, note_at);
    parse_makernote(*p.s);
    EXPECT_FLOAT_EQ(p.s->camera_red, k.red) << k.name;
    EXPECT_FLOAT_EQ(p.s->camera_blue, k.blue) << k.name;
    if (k.curve) EXPECT_EQ(p.s->curve_offset, k.value + note_at + 10 + 2) << k.name;
    EXPECT_EQ(p.s->order, order) << k.name;
  }
}

// A maker note's header is told by its whole first letters: "Nikon" with
// its zero, "OLYMP"; any other start is a note without header whose entries
// begin at its first byte.
TEST(RawMakernoteTest, HeaderNeedsAllItsLetters) {
  struct Case {
    const char* start;  // the note's first bytes (padded to 8 or 10)
    bool nikon;         // an inner TIFF header follows at 10, else a count at 8
    float blue;
  };
  for (const Case& c : {Case{"Nikon", true, 1.5f}, Case{"NikonX", true, 0.0f}, Case{"OLYMP", false, 1.5f},
                        Case{"OLYMX", false, 0.0f}}) {
    ByteWriter w(true);
    w.text(c.start, false);
    if (c.nikon) {
      w.pad_to(10);
      w.text("II", false).u16(42).u32(8);
    } else {
      w.pad_to(8);
    }
    w.u16(1).u16(4120).u16(4).u32(1).u32(384).u32(0);
    Parsed p(w.bytes());
    p.s->order = 0x4949;
    parse_makernote(*p.s);
    EXPECT_FLOAT_EQ(p.s->camera_blue, c.blue) << c.start;
  }
}

// Maker notes without a TIFF header of their own: their offsets count from
// the file's start. Balance records whose divisors are 0 leave the balance
// alone; the directory holds as many entries as it says.
TEST_P(RawTiffOrderTest, MakernoteOffsetsDivisorsAndEntryCount) {
  const bool little = GetParam();
  struct Entry {
    uint16_t tag;
    uint32_t value;  // the value, or with `data` set, its data's position
    Bytes data;
  };
  struct Case {
    const char* name;
    const char* model;
    const char* header;  // text before the directory (with its zero), or ""
    int counted;         // entries the directory's count names
    std::vector<Entry> entries;
    float red, blue;
    Int64 curve;
  };
  const Case cases[] = {
      {"curve of 150 from the file's start", "E-1", "", 1, {{150, 300, {}}}, 0.0f, 0.0f, 302},
      {"OLYMPUS header of 8 bytes", "E-1", "OLYMPUS", 1, {{4120, 384, {}}}, 0.0f, 1.5f, 0},
      {"an entry after the counted ones", "E-1", "", 1, {{4119, 512, {}}, {4120, 384, {}}}, 2.0f, 0.0f, 0},
      {"12 with divisors of 1", "E-1", "", 1, {{12, 0, words(little, {3000, 1, 1500, 1}, true)}}, 3000.0f, 1500.0f, 0},
      {"12 with a zero divisor", "E-1", "", 1, {{12, 0, words(little, {3000, 0, 1500, 1000}, true)}}, 0.0f, 0.0f, 0},
      {"12 with the other divisor 0", "E-1", "", 1, {{12, 0, words(little, {3000, 1000, 1500, 0}, true)}}, 0.0f, 0.0f,
       0},
      {"D2H with a zero divisor", "NIKON D2H", "", 1,
       {{151, 0, [&] { Bytes b(10, 0); Bytes t = words(little, {600, 0, 250, 1000}); b.insert(b.end(), t.begin(), t.end()); return b; }()}},
       0.0f, 0.0f, 0},
      {"D70 with a zero divisor", "NIKON D70", "", 1,
       {{151, 0, [&] { Bytes b(20, 0); Bytes t = words(little, {600, 300, 500, 0}); b.insert(b.end(), t.begin(), t.end()); return b; }()}},
       0.0f, 0.0f, 0},
  };
  for (const Case& k : cases) {
    ByteWriter w(little);
    w.raw(Bytes(16, 0));
    const size_t note_at = w.size();
    if (*k.header) w.text(k.header, true);
    const size_t dir = w.size();
    const size_t data_at = dir + 2 + 12 * k.entries.size() + 4;
    w.u16(static_cast<uint32_t>(k.counted));
    size_t next = data_at;
    for (const Entry& e : k.entries) {
      w.u16(e.tag).u16(e.data.empty() ? 4 : 7).u32(e.data.empty() ? 1 : static_cast<uint32_t>(e.data.size()));
      w.u32(e.data.empty() ? e.value : static_cast<uint32_t>(next));
      next += e.data.size();
    }
    w.u32(0);
    for (const Entry& e : k.entries) w.raw(e.data);
    Parsed p(w.bytes());
    p.s->order = little ? 0x4949 : 0x4d4d;
    set_text(p.s->model, k.model);
    stream_seek(*p.s, static_cast<Int64>(note_at));
    parse_makernote(*p.s);
    EXPECT_FLOAT_EQ(p.s->camera_red, k.red) << k.name;
    EXPECT_FLOAT_EQ(p.s->camera_blue, k.blue) << k.name;
    EXPECT_EQ(p.s->curve_offset, k.curve) << k.name;
  }
  // Two entries counted, the file ends 11 bytes into the second: only the
  // first is read.
  ByteWriter w(little);
  w.u16(2).u16(4119).u16(4).u32(1).u32(512).u16(4120).u16(4).u32(1).u8(0).u8(1).u8(0);
  Parsed p(w.bytes());
  p.s->order = little ? 0x4949 : 0x4d4d;
  parse_makernote(*p.s);
  EXPECT_FLOAT_EQ(p.s->camera_red, 2.0f);
  EXPECT_FLOAT_EQ(p.s->camera_blue, 0.0f);
}

namespace {

// A little-endian CIFF file of one heap: the make and model record, then
// the records given.
Bytes canon_heap(const char* model, std::vector<rawkit::CiffRecord> recs) {
  ByteWriter mm(true);
  mm.text("Canon").text(model);
  recs.insert(recs.begin(), CiffBuilder::rec(0x080a, mm.bytes()));
  return CiffBuilder(true).build_file(recs);
}

// The white-balance record with index `wbi`.
rawkit::CiffRecord wbi_record(int wbi) {
  Bytes r(16, 0);
  r[14] = static_cast<uint8_t>(wbi);
  return CiffBuilder::rec(0x102a, r);
}

// `size` bytes of 1 with the 16-bit words `w` at `at`.
Bytes ones_with(size_t size, size_t at, std::initializer_list<uint32_t> w) {
  Bytes b(size, 1);
  Bytes t = words(true, w);
  std::memcpy(&b[at], t.data(), t.size());
  return b;
}

}  // namespace

// Camera balance records by model and white-balance index: the EOS D30's at
// +72 (and no camera balance at index 0), others' 0x0032 at +80 + 8 × step
// only while red is 0, 0x10A9 at +2 + 8 × index (the 10D's index mapped
// first, and kept for the records after it), zero divisors ignored.
TEST(RawCiffTest, BalanceRecordsByModelAndIndex) {
  struct Case {
    std::string name;
    const char* model;
    std::vector<rawkit::CiffRecord> recs;
    float red, blue;
  };
  std::vector<Case> cases = {
      {"D30 at +72", "Canon EOS D30", {wbi_record(1), CiffBuilder::rec(0x0032, ones_with(120, 72, {100, 300, 200, 100}))},
       3.0f, 2.0f},
      {"D30 at index 0", "Canon EOS D30", {wbi_record(0), CiffBuilder::rec(0x0032, ones_with(120, 72, {100, 300, 200, 100}))},
       -1.0f, 2.0f},
      {"0x0032 at index 2", "Canon PowerShot S45",
       {wbi_record(2), CiffBuilder::rec(0x0032, ones_with(140, 104, {100, 200, 300, 150}))}, 2.0f, 2.0f},
      {"0x0032 once red is set", "Canon PowerShot S45",
       {wbi_record(2), CiffBuilder::rec(0x0032, ones_with(140, 104, {100, 200, 300, 150})),
        CiffBuilder::rec(0x0032, ones_with(140, 104, {100, 500, 300, 100}))},
       2.0f, 2.0f},
      {"10D index 2 is 3 for 0x0032 too", "Canon EOS 10D",
       {wbi_record(2), CiffBuilder::rec(0x10a9, Bytes(100, 0)),
        CiffBuilder::rec(0x0032, ones_with(140, 112, {100, 300, 200, 100}))},
       3.0f, 2.0f},
      {"0x10A9 at index 0", "Canon PowerShot S45", {wbi_record(0), CiffBuilder::rec(0x10a9, ones_with(40, 2, {600, 300, 250, 1000}))},
       2.0f, 4.0f},
      {"0x10A9 with a zero divisor", "Canon PowerShot S45",
       {wbi_record(0), CiffBuilder::rec(0x10a9, ones_with(40, 2, {600, 0, 250, 1000}))}, 0.0f, 0.0f},
      {"0x10A9 with the other divisor 0", "Canon PowerShot S45",
       {wbi_record(0), CiffBuilder::rec(0x10a9, ones_with(40, 2, {600, 300, 0, 1000}))}, 0.0f, 0.0f},
      {"0x10A9 at index 3", "Canon PowerShot S45",
       {wbi_record(3), CiffBuilder::rec(0x10a9, ones_with(60, 26, {600, 300, 250, 1000}))}, 2.0f, 4.0f},
      {"0x0032 at index 0", "Canon PowerShot S45",
       {wbi_record(0), CiffBuilder::rec(0x0032, ones_with(140, 88, {100, 200, 300, 150}))}, 2.0f, 2.0f},
      {"0x0032 at index 5", "Canon PowerShot S45",
       {wbi_record(5), CiffBuilder::rec(0x0032, ones_with(140, 88, {100, 200, 300, 150}))}, 2.0f, 2.0f},
      {"0x0032 at index 6 takes no step", "Canon PowerShot S45",
       {wbi_record(6), CiffBuilder::rec(0x0032, ones_with(140, 80, {100, 200, 300, 150}))}, 2.0f, 2.0f},
      {"0x0032 without an index", "Canon PowerShot S45",
       {CiffBuilder::rec(0x0032, ones_with(140, 80, {100, 200, 300, 150}))}, 2.0f, 2.0f},
      {"10D index 0", "Canon EOS 10D", {wbi_record(0), CiffBuilder::rec(0x10a9, ones_with(40, 2, {600, 300, 250, 1000}))},
       2.0f, 4.0f},
      {"10D index 9 is 8", "Canon EOS 10D",
       {wbi_record(9), CiffBuilder::rec(0x10a9, ones_with(100, 66, {600, 300, 250, 1000}))}, 2.0f, 4.0f},
      {"10D index 10 has no entry", "Canon EOS 10D",
       {wbi_record(10), CiffBuilder::rec(0x10a9, ones_with(200, 2, {600, 300, 250, 1000}))}, 0.0f, 0.0f},
  };
  // 0x0032 steps 8 bytes a step past 80: indexes 1..4 take 2..5 steps.
  for (int wbi = 1; wbi <= 4; ++wbi)
    cases.push_back({"0x0032 at index " + std::to_string(wbi), "Canon PowerShot S45",
                     {wbi_record(wbi), CiffBuilder::rec(0x0032, ones_with(140, 80 + 8 * (wbi + 1), {100, 200, 300, 150}))},
                     2.0f, 2.0f});
  // The 10D's indexes 1..8 read entries 1, 3, 4, 5, 6, 0, 0, 2 of 0x10A9.
  const int entry10D[] = {1, 3, 4, 5, 6, 0, 0, 2};
  for (int wbi = 1; wbi <= 8; ++wbi)
    cases.push_back({"10D index " + std::to_string(wbi), "Canon EOS 10D",
                     {wbi_record(wbi), CiffBuilder::rec(0x10a9, ones_with(100, 2 + 8 * entry10D[wbi - 1], {600, 300, 250, 1000}))},
                     2.0f, 4.0f});
  for (const Case& k : cases) {
    Parsed p(canon_heap(k.model, k.recs));
    run_ciff(p);
    EXPECT_FLOAT_EQ(p.s->camera_red, k.red) << k.name;
    EXPECT_FLOAT_EQ(p.s->camera_blue, k.blue) << k.name;
  }
}

// The white table is read from index 15 on; records change only their own
// fields; sub-heaps are the record types 0x28xx and 0x30xx, nested up to
// eight levels.
TEST(RawCiffTest, RecordsChangeOnlyTheirFields) {
  for (int wbi : {-1, 14, 15}) {
    std::vector<rawkit::CiffRecord> recs;
    if (wbi >= 0) recs.push_back(wbi_record(wbi));
    recs.push_back(CiffBuilder::rec(0x1030, white_table(true, kCanonWhiteMask)));
    Parsed p(canon_heap("Canon PowerShot S45", recs));
    run_ciff(p);
    EXPECT_EQ(p.s->white[0][1], wbi == 15 ? 7 << 4 : 0) << wbi;
  }
  Parsed sizes(CiffBuilder(true).build_file({CiffBuilder::rec(0x1031, words(true, {0, 640, 480, 0xffff, 0xffff}))}));
  run_ciff(sizes);
  EXPECT_EQ(sizes.s->raw_width, 640);
  EXPECT_EQ(sizes.s->timestamp, 0);
  Parsed turn(CiffBuilder(true).build_file({CiffBuilder::rec(0x1810, words(true, {0, 0, 0, 90, 1}, true))}));
  run_ciff(turn);
  EXPECT_EQ(turn.s->flip, 6);
  EXPECT_EQ(turn.s->second_decode, nullptr);

  Parsed heaps(CiffBuilder(true).build_file(
      {CiffBuilder::heap(0x2807, {CiffBuilder::rec(0x1031, words(true, {0, 640, 480}))}),
       CiffBuilder::heap(0x2007, {CiffBuilder::rec(0x1810, words(true, {0, 0, 0, 90}, true))})}));
  run_ciff(heaps);
  EXPECT_EQ(heaps.s->raw_width, 640);
  EXPECT_EQ(heaps.s->flip, 0);

  for (int depth : {8, 9}) {
    std::vector<rawkit::CiffRecord> inner = {CiffBuilder::rec(0x1031, words(true, {0, 640, 480}))};
    for (int d = 0; d < depth; ++d) inner = {CiffBuilder::heap(0x300a, inner)};
    Parsed nested(CiffBuilder(true).build_file(inner));
    run_ciff(nested);
    EXPECT_EQ(nested.s->raw_width, depth == 8 ? 640 : 0) << depth;
  }
}

// The rotation record's quarter turns. A sub-heap may end where its parent
// ends but not pass it; a parse visits 65536 records in all (a sub-heap's
// records, the sub-heap itself, then the sizes: the 65536th visit or the
// 65537th).
TEST(RawCiffTest, RotationsAndHeapBounds) {
  for (const auto& [degrees, flip] : {std::pair{90u, 6}, std::pair{180u, 3}, std::pair{270u, 5}, std::pair{45u, 0}}) {
    Parsed p(CiffBuilder(true).build_file({CiffBuilder::rec(0x1810, words(true, {0, 0, 0, degrees}, true))}));
    run_ciff(p);
    EXPECT_EQ(p.s->flip, flip) << degrees;
  }
  const Bytes sizes = words(true, {0, 640, 480});
  ByteWriter subTable(true);  // 12 bytes after the root's table, under the root's last word
  subTable.u16(1).u16(0x1031).u32(6).u32(0);
  Parsed sharing(rawkit::ciff_hand_file(
      rawkit::ciff_hand_heap(rawkit::joined(Bytes(12, 0), sizes), 1, {{0x300a, 34, 12}}, subTable.bytes())));
  run_ciff(sharing);
  EXPECT_EQ(sharing.s->raw_width, 640);
  // A heap of 26 bytes whose sub-heap record points to the 22 bytes after it.
  const Bytes outside = rawkit::ciff_hand_heap(sizes, 1, {{0x1031, 6, 0}});
  Parsed past(rawkit::ciff_hand_file(rawkit::ciff_hand_heap(
      rawkit::joined(rawkit::ciff_hand_heap(Bytes(10, 0), 1, {{0x300b, 22, 26}}), outside), 2,
      {{0x300a, 26, 0}, {0x0001, 22, 26}})));
  run_ciff(past);
  EXPECT_EQ(past.s->raw_width, 0);
  for (int filler : {65534, 65535}) {
    Parsed p(CiffBuilder(true).build_file(
        {CiffBuilder::heap(0x300a, std::vector<rawkit::CiffRecord>(size_t(filler), CiffBuilder::rec(0x0001, {}))),
         CiffBuilder::rec(0x1031, sizes)}));
    run_ciff(p);
    EXPECT_EQ(p.s->raw_width, filler == 65534 ? 640 : 0) << filler;
  }
}

// A record table holds the records that fit between the count and the
// heap's last word, and no more than its count.
TEST(RawCiffTest, RecordTableHoldsWhatFitsAndItsCount) {
  ByteWriter w(true);
  w.u16(0x4949).u32(14).text("HEAPCCDR", false);
  w.u16(0).u16(640).u16(480);
  w.u16(2).u16(0x1031).u32(6).u32(0);
  w.u16(0x580e).u32(77).u8(0).u8(0).u8(0);  // 9 of the second record's 10 bytes
  w.u32(6);
  Parsed cut(w.bytes());
  run_ciff(cut);
  EXPECT_EQ(cut.s->raw_width, 640);
  EXPECT_EQ(cut.s->timestamp, 0);

  // No records: the table's offset word (0x1031 in its low half) is not
  // taken for a record.
  ByteWriter v(true);
  v.u16(0x4949).u32(14).text("HEAPCCDR", false);
  v.u16(0).u16(640).u16(480);
  v.pad_to(14 + 0x1031);
  v.u16(0).u32(0x1031);
  Parsed none(v.bytes());
  run_ciff(none);
  EXPECT_EQ(none.s->raw_width, 0);
}
