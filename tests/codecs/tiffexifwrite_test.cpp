// The EXIF and GPS directory writer step by step: rationals from reals, the
// value forms of the directory writer, and what the EXIF directory holds of
// the record (fields written only when known, the maker note without its
// large entries, no GPS directory without a GPS version).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "codecs/tiff/tifwrite_exif.h"
#include "io/lkparams.h"
#include "io/lktagshandler.h"

namespace tiffexifwrite {

using Bytes = std::vector<uint8_t>;

uint32_t Le32(const Bytes& B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}
uint16_t Le16(const Bytes& B, size_t At) { return uint16_t(B[At] | B[At + 1] << 8); }

Bytes BytesOf(TMemoryStream& S) {
  const Byte* p = static_cast<const Byte*>(S.GetMemory());
  return Bytes(p, p + S.GetSize());
}

// The directory at At of File, by tag.
std::map<uint16_t, TLKTIFFDirWriter::Entry> DirectoryAt(const Bytes& File, size_t At) {
  std::map<uint16_t, TLKTIFFDirWriter::Entry> out;
  const uint16_t n = Le16(File, At);
  for (uint16_t i = 0; i < n; ++i) {
    const size_t e = At + 2 + 12 * size_t(i);
    out[Le16(File, e)] = {Le16(File, e), Le16(File, e + 2), Le32(File, e + 4), Le32(File, e + 8)};
  }
  return out;
}

// The denominator starts at 1,000,000 and shrinks by tens while the
// numerator would pass 2,147,483,640; values that are no number give 0.
TEST(TiffExifWrite, RationalsFromReals) {
  struct Case {
    double Value;
    Integer Numerator, Denominator;
  } cases[] = {{0.004, 4000, 1000000},       {3000.5, 300050000, 100000},   {-2.5, -2500000, 1000000},
               {214748364, 2147483640, 10},  {214748365, 214748365, 1},    {1e12, 2147483640, 1},
               {0, 0, 1000000},              {std::nan(""), 0, 1000000},
               {std::numeric_limits<double>::infinity(), 0, 1000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    Integer den = 7;
    EXPECT_EQ(TIFFFloatToRational(den, c.Value), c.Numerator);
    EXPECT_EQ(den, c.Denominator);
  }
}

// The writer's value forms: numbers as SHORT when they fit 16 bits; texts
// with their terminating zero (in the entry up to four bytes); nothing for
// empty texts and byte runs; unsigned rationals never negative; values
// written out start on an even position after a zero pad byte.
TEST(TiffExifWrite, ValueFormsOfTheDirectoryWriter) {
  TMemoryStream s;
  const Byte odd = 0xAA;
  s.Write(&odd, 1);
  std::atomic<bool> abort{false};
  TLKTIFFDirWriter w(&s, 0, &abort);
  w.AddShortOrLong(1, 0);
  w.AddShortOrLong(2, 65535);
  w.AddShortOrLong(3, 65536);
  w.AddShortOrLong(4, -1);
  w.AddText(5, "abc");
  w.AddText(6, "abcde");
  w.AddText(7, String("ab\0", 3));
  w.AddText(8, "");
  w.AddBytes(9, twUndefined, "x", 0);
  w.AddRationals(10, {-2.5});
  w.AddRationals(11, {-2.5}, true);
  w.AddWide(12, u"");
  w.AddText(13, "wxyz");  // five bytes written out: the directory follows a pad byte
  const DWORD dir = w.WriteDirectory(0);
  EXPECT_FALSE(abort.load());
  const Bytes file = BytesOf(s);
  EXPECT_EQ(dir % 2, 0u);
  auto e = DirectoryAt(file, dir);
  EXPECT_EQ(e.size(), 10u);
  EXPECT_EQ(file[dir - 1], 0);
  EXPECT_EQ(file[dir - 2], 0);  // the text's own zero
  for (uint16_t tag : {8, 9, 12}) EXPECT_EQ(e.count(tag), 0u) << tag;
  EXPECT_EQ(e[1].Type, twShort);
  EXPECT_EQ(e[2].Type, twShort);
  EXPECT_EQ(e[2].Value, 65535u);
  EXPECT_EQ(e[3].Type, twLong);
  EXPECT_EQ(e[3].Value, 65536u);
  EXPECT_EQ(e[4].Type, twLong);
  EXPECT_EQ(e[5].Count, 4u);
  EXPECT_EQ(e[5].Value, 0x00636261u);
  EXPECT_EQ(e[7].Count, 3u);
  ASSERT_EQ(e[6].Count, 6u);
  // The first value written out follows the odd byte after one zero byte.
  EXPECT_EQ(e[6].Value, 2u);
  EXPECT_EQ(file[1], 0);
  EXPECT_EQ(std::string(file.begin() + 2, file.begin() + 8), std::string("abcde\0", 6));
  ASSERT_EQ(e[10].Type, twRational);
  EXPECT_EQ(Le32(file, e[10].Value), 0u);
  ASSERT_EQ(e[11].Type, twSRational);
  EXPECT_EQ(int32_t(Le32(file, e[11].Value)), -2500000);
  EXPECT_EQ(Le32(file, e[11].Value + 4), 1000000u);
}

// What TIFFWriteEXIF writes for a record, read back from the EXIF
// directory it links.
struct ExifOut {
  Bytes File;
  std::map<uint16_t, TLKTIFFDirWriter::Entry> Main, Exif;
  explicit ExifOut(TIOParamsVals& P, bool ForJpeg = false) {
    TMemoryStream s;
    const Byte header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    s.Write(header, 8);
    std::atomic<bool> abort{false};
    TLKTIFFDirWriter main(&s, 0, &abort);
    TIFFWriteEXIF(main, &s, 0, P, &abort, ForJpeg);
    EXPECT_FALSE(abort.load());
    File = BytesOf(s);
    for (const auto& e : main.GetEntries()) Main[e.Tag] = e;
    if (Main.count(34665)) Exif = DirectoryAt(File, Main[34665].Value);
  }
};

// Fields written only when known: an exposure mode of -1 writes no entry, 0
// writes one; a metering mode of 0 or -1 writes none; an exposure time
// becomes its rational; the speed ratings lose their trailing zeros. Without
// a GPS version no GPS directory is written, whatever the other GPS fields
// hold.
TEST(TiffExifWrite, FieldsWrittenOnlyWhenKnown) {
  struct Case {
    Integer ExposureMode, Metering, Iso0, Iso1;
    bool ModeEntry, MeteringEntry;
    DWORD IsoCount;
  } cases[] = {{-1, -1, 0, 0, false, false, 0}, {0, 0, 100, 0, true, false, 1}, {3, 2, 100, 200, true, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ExposureMode);
    TIOParamsVals p(nullptr);
    p.EXIF_EXPOSUREMODE = c.ExposureMode;
    p.EXIF_METERINGMODE = c.Metering;
    p.SetEXIF_ISOSpeedRatings(0, c.Iso0);
    p.SetEXIF_ISOSpeedRatings(1, c.Iso1);
    p.EXIF_EXPOSURETIME = 0.004;
    p.EXIF_GPSLATITUDEREF = "N";
    p.EXIF_GPSLATITUDEDEGREES = 45;
    ExifOut out(p);
    ASSERT_EQ(out.Main.count(34665), 1u);
    EXPECT_EQ(out.Main.count(34853), 0u);
    EXPECT_EQ(out.Exif.count(41986), c.ModeEntry ? 1u : 0u);
    EXPECT_EQ(out.Exif.count(37383), c.MeteringEntry ? 1u : 0u);
    EXPECT_EQ(out.Exif.count(34855), c.IsoCount ? 1u : 0u);
    if (c.IsoCount) {
      EXPECT_EQ(out.Exif[34855].Count, c.IsoCount);
      EXPECT_EQ(out.Exif[34855].Value, DWORD(c.Iso0) | DWORD(c.Iso1) << 16);
    }
    ASSERT_EQ(out.Exif.count(33434), 1u);
    EXPECT_EQ(Le32(out.File, out.Exif[33434].Value), 4000u);
    EXPECT_EQ(Le32(out.File, out.Exif[33434].Value + 4), 1000000u);
  }
}

// The forms of the EXIF and GPS fields: the EXIF version always (its
// default when the record has none), a GPS version as four BYTEs, the
// altitude reference as one byte, the file source as one UNDEFINED byte,
// the latitude as three rationals, and the user comment as eight bytes of
// character code, zero-padded, then the text.
TEST(TiffExifWrite, VersionsBytesTriplesAndTheUserComment) {
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given);
    TIOParamsVals p(nullptr);
    if (given) {
      p.EXIF_EXIFVERSION = "0221";
      p.EXIF_GPSVERSIONID = String("\2\2\0\0", 4);
      p.EXIF_GPSALTITUDEREF = String("\1", 1);
      p.EXIF_GPSLATITUDEDEGREES = 48;
      p.EXIF_GPSLATITUDEMINUTES = 30;
      p.EXIF_GPSLATITUDESECONDS = 7.5;
      p.EXIF_FILESOURCE = 3;
      p.EXIF_USERCOMMENTCODE = "ASCII";
      p.EXIF_USERCOMMENT = "hi";
    }
    ExifOut out(p);
    ASSERT_EQ(out.Exif.count(36864), 1u);
    EXPECT_EQ(out.Exif[36864].Type, twUndefined);
    EXPECT_EQ(out.Exif[36864].Count, 4u);
    const DWORD version = out.Exif[36864].Value;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&version), 4), given ? "0221" : "0230");
    EXPECT_EQ(out.Exif.count(41728), given ? 1u : 0u);
    EXPECT_EQ(out.Exif.count(37510), given ? 1u : 0u);
    EXPECT_EQ(out.Main.count(34853), given ? 1u : 0u);
    if (!given) continue;
    EXPECT_EQ(out.Exif[41728].Type, twUndefined);
    EXPECT_EQ(out.Exif[41728].Count, 1u);
    EXPECT_EQ(out.Exif[41728].Value, 3u);
    ASSERT_EQ(out.Exif[37510].Count, 10u);
    EXPECT_EQ(std::string(out.File.begin() + out.Exif[37510].Value, out.File.begin() + out.Exif[37510].Value + 10),
              std::string("ASCII\0\0\0hi", 10));
    auto gps = DirectoryAt(out.File, out.Main[34853].Value);
    ASSERT_EQ(gps.count(0), 1u);
    EXPECT_EQ(gps[0].Type, twByte);
    EXPECT_EQ(gps[0].Count, 4u);
    EXPECT_EQ(gps[0].Value, 0x0202u);
    ASSERT_EQ(gps.count(5), 1u);
    EXPECT_EQ(gps[5].Type, twByte);
    EXPECT_EQ(gps[5].Count, 1u);
    EXPECT_EQ(gps[5].Value, 1u);
    ASSERT_EQ(gps.count(2), 1u);
    ASSERT_EQ(gps[2].Count, 3u);
    const size_t at = gps[2].Value;
    EXPECT_EQ(Le32(out.File, at), 48000000u);
    EXPECT_EQ(Le32(out.File, at + 8), 30000000u);
    EXPECT_EQ(Le32(out.File, at + 16), 7500000u);
  }
}

// A maker-note block: the entry count, the entries (tag, type, count and
// value or offset, little-endian), then Data.
Bytes MakerNoteBlock(std::initializer_list<std::array<uint32_t, 4>> Entries, const Bytes& Data) {
  Bytes note;
  auto put16 = [&](unsigned v) { note.push_back(Byte(v)), note.push_back(Byte(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  put16(unsigned(Entries.size()));
  for (const auto& e : Entries) put16(e[0]), put16(e[1]), put32(e[2]), put32(e[3]);
  note.insert(note.end(), Data.begin(), Data.end());
  return note;
}

// The EXIF directories written from a record holding the maker note Note,
// and the maker note's entries as written, by tag (none without one).
struct MakerNoteOut {
  ExifOut Out;
  std::map<uint16_t, TLKTIFFDirWriter::Entry> Kept;
  std::vector<uint16_t> Tags;
  explicit MakerNoteOut(TIOParamsVals& P) : Out(P) {
    if (Out.Exif.count(37500)) Kept = DirectoryAt(Out.File, Out.Exif[37500].Value);
    for (const auto& [tag, e] : Kept) Tags.push_back(tag);
  }
  // The Count bytes of entry Tag's data as written.
  Bytes Data(uint16_t Tag, size_t Count) {
    return Bytes(Out.File.begin() + Kept[Tag].Value, Out.File.begin() + Kept[Tag].Value + Count);
  }
};

MakerNoteOut WithMakerNote(const Bytes& Note) {
  TIOParamsVals p(nullptr);
  p.EXIF_MakerNote.GetStream()->Write(Note.data(), Integer(Note.size()));
  p.EXIF_MakerNote.Update();
  return MakerNoteOut(p);
}

// The maker note goes out without its entries of 1024 bytes of data or
// more; the kept entries point at their copied data.
TEST(TiffExifWrite, MakerNoteLeavesOutLargeEntries) {
  const uint32_t data = 2 + 12 * 3;
  Bytes tail(2000, 0x55);
  const std::string hello("hello", 6);
  tail.insert(tail.end(), hello.begin(), hello.end());
  MakerNoteOut m = WithMakerNote(MakerNoteBlock({{1, 3, 1, 7},              // a SHORT in the entry
                                                 {2, 7, 2000, data},        // 2000 bytes: left out
                                                 {3, 2, 6, data + 2000}},   // a text after them
                                                tail));
  ASSERT_EQ(m.Tags, (std::vector<uint16_t>{1, 3}));
  EXPECT_EQ(m.Kept[1].Value, 7u);
  EXPECT_EQ(m.Out.Exif[37500].Count, 2 + 12 * 2 + 6u);
  EXPECT_EQ(m.Data(3, 6), Bytes(hello.begin(), hello.end()));
}

// Maker-note entries whose data lie past the block's end are left out;
// data of up to 4 bytes sit in the entry, whatever its value field holds.
TEST(TiffExifWrite, MakerNoteLeavesOutEntriesWhoseDataLieOutside) {
  const uint32_t data = 2 + 12 * 4, size = data + 8;
  const Bytes inside = {1, 2, 3, 4, 5, 6, 7, 8};
  MakerNoteOut m = WithMakerNote(MakerNoteBlock({{1, 3, 2, 0xFFFFFFFF},  // two SHORTs in the entry
                                                 {2, 7, 5000, data},     // 5000 bytes: left out
                                                 {3, 7, 8, data},        // 8 bytes inside the block
                                                 {4, 7, 5, size - 4}},   // 5 bytes, one past the end
                                                inside));
  ASSERT_EQ(m.Tags, (std::vector<uint16_t>{1, 3}));
  EXPECT_EQ(m.Kept[1].Value, 0xFFFFFFFFu);
  EXPECT_EQ(m.Data(3, 8), inside);
}

// The main directory's entries and the defaults every EXIF directory
// states: resolution only when known, the orientation, the Windows XP
// texts as UTF-16 bytes, no EXIF field in the main directory; the FlashPix
// version and the sRGB colour space where the record has none, the
// components' order only in a JPEG's block, no rational for an unknown
// exposure time.
TEST(TiffExifWrite, MainDirectoryAndTheDefaultsOfTheExifDirectory) {
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given);
    TIOParamsVals p(nullptr);
    if (given) {
      p.EXIF_XRESOLUTION = 300;
      p.EXIF_YRESOLUTION = 150;
      p.SetTIFF_Orientation(6);
      p.EXIF_XPTitle = u"\u00e9";
      p.EXIF_FLASHPIXVERSION = "0101";
      p.EXIF_COLORSPACE = 2;
      p.EXIF_EXPOSURETIME = 0.5;
    }
    ExifOut out(p, given);
    EXPECT_EQ(out.Main.count(282), given ? 1u : 0u);
    EXPECT_EQ(out.Main.count(283), given ? 1u : 0u);
    ASSERT_EQ(out.Main.count(274), 1u);
    EXPECT_EQ(out.Main[274].Value, given ? 6u : 1u);
    ASSERT_EQ(out.Main.count(296), 1u);
    EXPECT_EQ(out.Main.count(33434), 0u);
    EXPECT_EQ(out.Exif.count(33434), given ? 1u : 0u);
    EXPECT_EQ(out.Exif.count(37121), given ? 1u : 0u);
    ASSERT_EQ(out.Exif.count(40960), 1u);
    const DWORD flashPix = out.Exif[40960].Value;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&flashPix), 4), given ? "0101" : "0100");
    ASSERT_EQ(out.Exif.count(40961), 1u);
    EXPECT_EQ(out.Exif[40961].Value, given ? 2u : 1u);
    EXPECT_EQ(out.Main.count(40091), given ? 1u : 0u);
    if (!given) {
      p.EXIF_COLORSPACE = -1;  // also "not known"
      p.SetTIFF_Orientation(0);  // none known: no orientation entry, the unit all the same
      ExifOut unknown(p);
      ASSERT_EQ(unknown.Exif.count(40961), 1u);
      EXPECT_EQ(unknown.Exif[40961].Value, 1u);
      EXPECT_EQ(unknown.Main.count(274), 0u);
      ASSERT_EQ(unknown.Main.count(296), 1u);
      EXPECT_EQ(unknown.Main[296].Value, 2u);
      continue;
    }
    EXPECT_EQ(Le32(out.File, out.Main[282].Value), 300u);
    EXPECT_EQ(Le32(out.File, out.Main[282].Value + 4), 1u);
    EXPECT_EQ(Le32(out.File, out.Main[283].Value), 150u);
    EXPECT_EQ(out.Main[40091].Type, twByte);
    EXPECT_EQ(out.Main[40091].Count, 4u);
    EXPECT_EQ(out.Main[40091].Value, 0xE9u);
  }
}

// A maker-note block shorter than 12 bytes writes no maker note.
TEST(TiffExifWrite, ShortMakerNoteBlocksAreLeftOut) {
  TIOParamsVals p(nullptr);
  const Byte block[11] = {1, 0, 1, 0, 3, 0, 1, 0, 0, 0, 7};
  p.EXIF_MakerNote.GetStream()->Write(block, sizeof block);
  ExifOut out(p);
  EXPECT_EQ(out.Exif.count(37500), 0u);
}

}  // namespace tiffexifwrite
