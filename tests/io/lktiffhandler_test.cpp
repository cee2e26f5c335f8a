// TIFF tag reader and whole-file tag editor: round trips of real pages in
// both byte orders, the old-style JPEG rewrite, typed set and get, the
// typed reads of a page and its EXIF directory, and files whose entries
// point at the same bytes over and over.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <variant>

#include "codecs/tiff/tiffilt.h"
#include "common/file_kit.h"
#include "common/tiff_builder.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "io/lktiffhandler.h"

using filekit::Bytes;

namespace {

Bytes Contents(TMemoryStream& S) {
  const Byte* p = static_cast<const Byte*>(S.GetMemory());
  return Bytes(p, p + S.GetSize());
}

// A TIFF of pages in flat shades written by the codec; Old makes page 1
// old-style JPEG.
Bytes MakeFile(std::initializer_list<Byte> Shades, bool Old = false, bool Exif = false) {
  TMemoryStream s;
  Integer i = 0;
  for (Byte shade : Shades) {
    TLKBitmap b;
    b.Allocate(32, 16, lk24RGB);
    b.Fill(shade);
    TIOParamsVals p(nullptr);
    p.TIFF_IMAGEINDEX = i;
    p.TIFF_COMPRESSION = Old && i == 1 ? ioTIFF_OLDJPEG : ioTIFF_LZW;
    p.EXIF_HASEXIF = Exif;
    p.EXIF_EXPOSURETIME = 0.25;
    std::atomic<bool> abort{false};
    TProgressRec pr;
    pr.AbortFlag = &abort;
    s.SetPosition(i == 0 ? 0 : s.GetSize());
    TIFFWriteStream(&s, i > 0, &b, p, pr);
    ++i;
  }
  return Contents(s);
}

Integer ShadeOf(const Bytes& File, Integer Page) {
  TMemoryStream s;
  s.Write(File.data(), static_cast<Integer>(File.size()));
  s.SetPosition(0);
  TIOParamsVals p(nullptr);
  p.TIFF_IMAGEINDEX = Page;
  TLKBitmap b;
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  Integer pages = 0;
  TIFFReadStream(&b, &s, pages, &p, pr, false, nullptr, false, true, false);
  return abort.load() || b.IsEmpty() ? -1 : b.GetPixels(3, 3).r;
}

// Reads File into H.
bool ReadBytes(TLKTIFFHandler& H, const Bytes& File) {
  TMemoryStream in;
  in.Write(File.data(), static_cast<Integer>(File.size()));
  in.SetPosition(0);
  return H.ReadStream(&in);
}

// Reads a one-page file into H through IN.
bool ReadOnePage(TLKTIFFHandler& h, TMemoryStream& in) {
  const Bytes file = MakeFile({1});
  in.Write(file.data(), static_cast<Integer>(file.size()));
  in.SetPosition(0);
  return h.ReadStream(&in);
}

TEST(TiffHandler, ReadWriteKeepsPagesAndOrdersTheLayout) {
  const Bytes file = MakeFile({40, 90, 140});
  TLKTIFFHandler h;
  TMemoryStream in, out;
  in.Write(file.data(), static_cast<Integer>(file.size()));
  in.SetPosition(0);
  ASSERT_TRUE(h.ReadStream(&in));
  ASSERT_EQ(h.GetPagesCount(), 3);
  h.DeletePage(1);
  // A position before the first page inserts at the front.
  in.SetPosition(0);
  ASSERT_TRUE(h.InsertTIFFStream(&in, -3));
  ASSERT_EQ(h.GetPagesCount(), 5);
  for (Integer p = 0; p < 3; ++p) h.DeletePage(0);
  h.WriteStream(&out);
  const Bytes written = Contents(out);
  EXPECT_EQ(ShadeOf(written, 0), 40);
  EXPECT_EQ(ShadeOf(written, 1), 140);
  // Each directory is sorted; the last links to nothing; page data follows
  // its directory.
  TLKTIFFHandler again;
  out.SetPosition(0);
  ASSERT_TRUE(again.ReadStream(&out));
  for (Integer p = 0; p < again.GetPagesCount(); ++p)
    for (Integer t = 1; t < again.GetTagsCount(p); ++t) EXPECT_LT(again.GetTagCode(p, t - 1), again.GetTagCode(p, t));
  DWORD first, dir2;
  std::memcpy(&first, &written[4], 4);
  const Word n = Word(written[first] | written[first + 1] << 8);
  std::memcpy(&dir2, &written[first + 2 + 12 * n], 4);
  EXPECT_GT(dir2, first);
  const Word n2 = Word(written[dir2] | written[dir2 + 1] << 8);
  DWORD last;
  std::memcpy(&last, &written[dir2 + 2 + 12 * n2], 4);
  EXPECT_EQ(last, 0u);
  if (filekit::HaveTool("tiffinfo")) {
    filekit::TempDir dir("tiffhandler");
    filekit::SaveFile(dir / "h.tif", written);
    EXPECT_EQ(std::system(("tiffinfo -D '" + (dir / "h.tif") + "' >/dev/null 2>&1").c_str()), 0);
  }
}

TEST(TiffHandler, BigEndianFilesStayBigEndian) {
  if (!filekit::HaveTool("tiffcp")) GTEST_SKIP() << "no tiffcp";
  filekit::TempDir dir("tiffhandlerbe");
  filekit::SaveFile(dir / "le.tif", MakeFile({70, 20}));
  ASSERT_TRUE(filekit::RunTool("tiffcp -B '" + (dir / "le.tif") + "' '" + (dir / "be.tif") + "'"));
  TLKTIFFHandler h;
  ASSERT_TRUE(h.ReadFile(dir / "be.tif"));
  EXPECT_TRUE(h.GetBigEndian());
  EXPECT_EQ(h.GetIntegerByCode(0, 256, 0), 32);
  h.WriteFile(dir / "out.tif");
  const Bytes out = filekit::LoadFile(dir / "out.tif");
  EXPECT_EQ(out[0], 'M');
  EXPECT_EQ(ShadeOf(out, 1), 20);
  // Pages of the other byte order are not mixed in.
  EXPECT_FALSE(h.InsertTIFFFile(dir / "le.tif", 0));
  EXPECT_FALSE(h.ReadFile(dir / "missing.tif"));
}

// A TIFF inside a stream counts its offsets from its own header, read and
// written: the codec's file and a libtiff file placed after other bytes are
// read whole, what the editor writes after other bytes is a TIFF once cut
// out, and a header whose directory is not there is no file read.
TEST(TiffHandler, ATIFFAfterOtherBytesCountsFromItsOwnHeader) {
  const Bytes ours = MakeFile({40, 90, 140}, true);
  std::vector<std::pair<const char*, Bytes>> files = {{"the codec's", ours}};
  filekit::TempDir dir("tiffhandlerat");
  if (filekit::HaveTool("tiffcp")) {
    filekit::SaveFile(dir / "ours.tif", MakeFile({40, 90, 140}));
    ASSERT_TRUE(filekit::RunTool("tiffcp -c none '" + (dir / "ours.tif") + "' '" + (dir / "libtiff.tif") + "'"));
    files.emplace_back("libtiff's", filekit::LoadFile(dir / "libtiff.tif"));
  }
  const Bytes before = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    TMemoryStream in, out;
    in.Write(before.data(), 10);
    in.Write(file.data(), static_cast<Integer>(file.size()));
    in.SetPosition(10);
    TLKTIFFHandler h;
    ASSERT_TRUE(h.ReadStream(&in));
    ASSERT_EQ(h.GetPagesCount(), 3);
    out.Write(before.data(), 10);
    h.WriteStream(&out);
    const Bytes all = Contents(out);
    const Bytes written(all.begin() + 10, all.end());
    EXPECT_EQ(ShadeOf(written, 0), 40);
    EXPECT_NEAR(ShadeOf(written, 1), 90, 3);
    EXPECT_EQ(ShadeOf(written, 2), 140);
    TLKTIFFHandler again;
    out.SetPosition(10);
    ASSERT_TRUE(again.ReadStream(&out));
    EXPECT_EQ(again.GetPagesCount(), 3);
    if (filekit::HaveTool("tiffinfo")) {
      filekit::SaveFile(dir / "cut.tif", written);
      EXPECT_TRUE(filekit::RunTool("tiffinfo -D '" + (dir / "cut.tif") + "'"));
    }
  }
  // A header whose first directory lies past the end, or points at
  // nothing that is one, reads no file.
  for (const DWORD first : {DWORD{4000}, DWORD{8}}) {
    SCOPED_TRACE(first);
    TMemoryStream in;
    in.Write(before.data(), 10);
    const Byte head[12] = {'I', 'I', 42, 0, Byte(first), Byte(first >> 8), 0, 0, 0xFF, 0xFF, 0, 0};
    in.Write(head, 12);
    in.SetPosition(10);
    TLKTIFFHandler h;
    EXPECT_FALSE(h.ReadStream(&in));
    EXPECT_EQ(h.GetPagesCount(), 0);
  }
  // An editor of no pages writes a file of no pages, which reads back.
  TLKTIFFHandler none;
  TMemoryStream empty;
  empty.Write(before.data(), 10);
  none.WriteStream(&empty);
  empty.SetPosition(10);
  EXPECT_TRUE(none.ReadStream(&empty));
  EXPECT_EQ(none.GetPagesCount(), 0);
}

TEST(TiffHandler, OldJpegPagesKeepTheirStreamAndPointAtTheScan) {
  const Bytes file = MakeFile({50, 200}, true);
  TLKTIFFHandler h;
  TMemoryStream in, out;
  in.Write(file.data(), static_cast<Integer>(file.size()));
  in.SetPosition(0);
  ASSERT_TRUE(h.ReadStream(&in));
  EXPECT_EQ(h.FindTag(1, 273), -1);
  EXPECT_GE(h.FindTag(1, 513), 0);
  h.WriteStream(&out);
  EXPECT_EQ(h.FindTag(1, 273), -1);
  const Bytes written = Contents(out);
  EXPECT_NEAR(ShadeOf(written, 1), 200, 3);
  TLKTIFTagsReader r(&out, 1);
  const DWORD strip = static_cast<DWORD>(r.GetInteger(273));
  ASSERT_LT(strip + 1, written.size());
  EXPECT_EQ(written[strip], 0xFF);
  EXPECT_EQ(written[strip + 1], 0xDA);
}

TEST(TiffHandler, TypedValues) {
  TLKTIFFHandler h;
  TMemoryStream in;
  ASSERT_TRUE(ReadOnePage(h, in));
  h.SetValue(0, 282, 5, 0.5);
  Integer t = h.FindTag(0, 282);
  EXPECT_EQ(h.GetTagLengthInBytes(0, t), 8);
  EXPECT_DOUBLE_EQ(h.GetFloat(0, t, 0), 0.5);
  DWORD num;
  std::memcpy(&num, h.GetValueRAW(0, t, 0), 4);
  EXPECT_EQ(num, 5000u);
  h.SetValue(0, 305, 2, String("abc"));
  t = h.FindTag(0, 305);
  EXPECT_EQ(h.GetTagLength(0, t), 4);
  EXPECT_EQ(h.GetString(0, t), String("abc\0", 4));
  const Byte ten[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  h.SetValueRAW(0, 50000, 1, 10, ten);
  t = h.FindTag(0, 50000);
  EXPECT_EQ(h.GetTagLengthInBytes(0, t), 10);
  EXPECT_EQ(*h.GetValueRAW(0, t, 0), 9);
  h.SetValue(0, 40000, 8, -1);
  EXPECT_EQ(h.GetInteger(0, h.FindTag(0, 40000), 0), 65535);
  EXPECT_EQ(h.GetTagDescription(0, h.FindTag(0, 256)), "ImageWidth");
  EXPECT_EQ(h.GetTagDescription(0, h.FindTag(0, 50000)), "Unknown");
  EXPECT_EQ(h.GetTagCode(5, 0), -1);
  EXPECT_EQ(h.GetTagsCount(5), 0);
  EXPECT_THROW(h.GetInteger(0, 999, 0), EListError);
  // The changed file reads back with the new values.
  TMemoryStream out;
  h.WriteStream(&out);
  TLKTIFTagsReader r(&out, 0);
  EXPECT_DOUBLE_EQ(r.GetRational(282), 0.5);
  EXPECT_EQ(r.GetString(305), String("abc\0", 4));
  EXPECT_EQ(r.GetRawData(50000), Bytes(ten, ten + 10));
}

// An integer read gives the integer types their value and every other
// type 0; a real read gives the fractions and floating types their value
// and every other type 0; a value read gives a text, a real or an integer
// as the type is, and nothing for a type past the twelve.
TEST(TiffHandler, EachReadTakesOnlyItsOwnTypes) {
  TLKTIFFHandler h;
  TMemoryStream in;
  ASSERT_TRUE(ReadOnePage(h, in));
  const Byte eight[8] = {3, 0, 0, 0, 1, 0, 0, 0};
  struct Row {
    Integer Type;
    TLKTagValue Value;  // set through SetValue; raw bytes when unassigned
    Integer Int;
    double Real;
    TLKTagValue Read;
  } rows[] = {
      {1, 3, 3, 0, 3},
      {2, String("7"), '7', 0, String("7\0", 2)},
      {3, 3, 3, 0, 3},
      {4, 3, 3, 0, 3},
      {5, 2.5, 0, 2.5, 2.5},
      {6, -2, -2, 0, -2},
      {7, {}, 3, 0, 3},
      {8, -2, 65534, 0, 65534},
      {9, -2, -2, 0, -2},
      {10, -2.5, 0, -2.5, -2.5},
      {11, 2.5, 0, 2.5, 2.5},
      {12, 2.5, 0, 2.5, 2.5},
      {13, {}, 0, 0, {}},
  };
  Word code = 41000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Type);
    if (std::holds_alternative<std::monostate>(r.Value))
      h.SetValueRAW(0, code, r.Type, 1, eight);
    else
      h.SetValue(0, code, r.Type, r.Value);
    const Integer t = h.FindTag(0, code++);
    ASSERT_GE(t, 0);
    EXPECT_EQ(h.GetInteger(0, t, 0), r.Int);
    EXPECT_DOUBLE_EQ(h.GetFloat(0, t, 0), r.Real);
    EXPECT_TRUE(h.GetValue(0, t, 0) == r.Read);
  }
}

// A value set is taken to the tag's type from an integer, a real or a text
// alike: an integer type keeps the whole part, a real type the value, an
// ASCII tag the value written out.
TEST(TiffHandler, SetValueTakesEachKindOfValue) {
  TLKTIFFHandler h;
  TMemoryStream in;
  ASSERT_TRUE(ReadOnePage(h, in));
  const struct Row {
    Integer Type;
    TLKTagValue Value, Read;
  } rows[] = {
      {4, 7, 7},          {4, 7.9, 7},        {4, String("12"), 12},
      {12, 3, 3.0},       {12, 2.5, 2.5},     {12, String("1.25"), 1.25},
      {2, String("ab"), String("ab\0", 3)}, {2, 42, String("42\0", 3)}, {2, 1.5, String("1.500000\0", 9)},
      {1, 200, 200},      {6, String("-5"), -5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Type << ", kind " << r.Value.index());
    h.SetValue(0, 42000, r.Type, r.Value);
    const Integer t = h.FindTag(0, 42000);
    ASSERT_GE(t, 0);
    EXPECT_TRUE(h.GetValue(0, t, 0) == r.Read);
    // One value: a text counts its characters and the closing zero.
    const auto* text = std::get_if<String>(&r.Read);
    EXPECT_EQ(h.GetTagLength(0, t), text != nullptr ? static_cast<Integer>(text->size()) : 1);
  }
}

// A value of each type set on a page reads back as itself, before and after
// the file is written and read again: unsigned and signed bytes, shorts and
// longs, both rationals, both floats and text.
TEST(TiffHandler, EachTypeKeepsItsValue) {
  struct Case {
    Integer Type;
    TLKTagValue Set, Read;
  };
  const Case cases[] = {
      {1, Integer{200}, Integer{200}},     {6, Integer{-5}, Integer{-5}},
      {7, Integer{9}, Integer{0}},         {3, Integer{60000}, Integer{60000}},
      {8, Integer{-2}, Integer{65534}},    {4, Integer{70000}, Integer{70000}},
      {9, Integer{-7}, Integer{-7}},       {5, 0.25, 0.25},
      {10, -0.5, -0.5},                    {11, 1.5, 1.5},
      {12, 2.125, 2.125},                  {2, String("xy"), String("xy\0", 3)},
  };
  TLKTIFFHandler h;
  TMemoryStream in;
  ASSERT_TRUE(ReadOnePage(h, in));
  Word code = 60001;
  for (const Case& c : cases) h.SetValue(0, code++, c.Type, c.Set);
  TMemoryStream out;
  h.WriteStream(&out);
  out.SetPosition(0);
  TLKTIFFHandler back;
  ASSERT_TRUE(back.ReadStream(&out));
  code = 60001;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.Type);
    EXPECT_EQ(h.GetValue(0, h.FindTag(0, code), 0), c.Read);
    EXPECT_EQ(back.GetValue(0, back.FindTag(0, code), 0), c.Read);
    ++code;
  }
}

// The name of every tag code the editor knows, and of the codes either side
// of each (a code it does not know is "Unknown").
TEST(TiffHandler, EveryKnownTagHasItsName) {
  const struct {
    Word code;
    const char* name;
  } known[] = {
      {254, "NewSubfileType"}, {255, "SubfileType"}, {256, "ImageWidth"}, {257, "ImageLength"},
      {258, "BitsPerSample"}, {259, "Compression"}, {262, "PhotometricInterpretation"}, {263, "Thresholding"},
      {264, "CellWidth"}, {265, "CellHeight"}, {266, "FillOrder"}, {269, "DocumentName"}, {270, "ImageDescription"},
      {271, "Make"}, {272, "Model"}, {273, "StripOffsets"}, {274, "Orientation"}, {277, "SamplesPerPixel"},
      {278, "RowsPerStrip"}, {279, "StripByteCounts"}, {280, "MinSampleValue"}, {281, "MaxSampleValue"},
      {282, "XResolution"}, {283, "YResolution"}, {284, "PlanarConfiguration"}, {285, "PageName"},
      {286, "XPosition"}, {287, "YPosition"}, {288, "FreeOffsets"}, {289, "FreeByteCounts"},
      {290, "GratResponseUnit"}, {291, "GrayResponseCurve"}, {292, "T4Options"}, {293, "T6Options"},
      {296, "ResolutionUnit"}, {297, "PageNumber"}, {301, "TransferFunction"}, {305, "Software"}, {306, "DateTime"},
      {315, "Artist"}, {316, "HostComputer"}, {317, "Predictor"}, {318, "WhitePoint"},
      {319, "PrimaryChromaticities"}, {320, "ColorMap"}, {321, "HalftoneHints"}, {322, "TileWidth"},
      {323, "TileLength"}, {324, "TileOffsets"}, {325, "TileByteCounts"}, {326, "BadFaxLines"},
      {327, "CleanFaxData"}, {328, "ConsecutiveBadFaxLines"}, {330, "SubIFDs"}, {332, "InkSet"}, {333, "InkNames"},
      {334, "NumberOfInks"}, {336, "DotRange"}, {337, "TargetPrinter"}, {338, "ExtraSamples"}, {339, "SampleFormat"},
      {340, "SMinSampleValue"}, {341, "SMaxSampleValue"}, {342, "TransferRange"}, {347, "JPEGTables"},
      {512, "JPEGProc"}, {513, "JPEGInterchangeFormat"}, {514, "JPEGInterchangeFormatLength"},
      {515, "JPEGRestartInterval"}, {517, "JPEGLosslessPredictors"}, {518, "JPEGPointTransforms"},
      {519, "JPEGQTables"}, {520, "JPEGDCTables"}, {521, "JPEGACTables"}, {529, "YCbCrCoefficients"},
      {530, "YCbCrSubSampling"}, {531, "YCbCrPositioning"}, {532, "ReferenceBlackWhite"}, {700, "XMP"},
      {32932, "Imaging Wang annot."}, {33432, "Copyright"}, {33723, "IPTC info"}, {34377, "PhotoshopTags"},
      {34665, "Sub EXIF"}, {34675, "ICC Color Profile"}, {34853, "GPS IFD"}, {37398, "EP Standard"},
      {40965, "Interoperability IFD"}, {50706, "DNGVersion"}
  };
  TLKTIFFHandler h;
  TMemoryStream in;
  ASSERT_TRUE(ReadOnePage(h, in));
  auto nameOf = [&](Word Code) {
    const Byte one = 1;
    h.SetValueRAW(0, Code, 1, 1, &one);
    return h.GetTagDescription(0, h.FindTag(0, Code));
  };
  auto isKnown = [&](int Code) {
    return std::any_of(std::begin(known), std::end(known), [&](const auto& k) { return k.code == Code; });
  };
  for (const auto& k : known) {
    EXPECT_EQ(nameOf(k.code), k.name) << k.code;
    for (int side : {k.code - 1, k.code + 1})
      if (!isKnown(side)) EXPECT_EQ(nameOf(static_cast<Word>(side)), "Unknown") << side;
  }
}

TEST(TiffHandler, WhatItHoldsAndWritesIsBoundedByTheFile) {
  auto page = [](tiffkit::Builder& tb, int d, uint32_t Rows) {
    tb.Long(d, 256, {8});
    tb.Long(d, 257, {Rows});
    tb.Short(d, 258, {8});
    tb.Short(d, 259, {1});
    tb.Short(d, 262, {1});
    tb.Long(d, 278, {1});
  };
  struct Case {
    const char* name;
    Bytes file;
    bool taken;
  };
  std::vector<Case> cases;
  {
    // Strips 8 bytes apart through the whole file, each claiming more than
    // the file holds: each is the rest of the file.
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    page(tb, d, 2000);
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < 2000; ++i) offsets.push_back(8 * i);
    tb.Long(d, 273, offsets);
    tb.Long(d, 279, std::vector<uint32_t>(2000, 0x7FFFFFF0));
    cases.push_back({"strips through the whole file", tb.Build(), true});
  }
  {
    // Directories 12 bytes apart, each made of the ones after it: cell k
    // holds the entry count of the directory at 8 + 12 k, and the link of
    // the directory 100 cells before it to the one after that.
    Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
    for (uint32_t k = 0; k < 400; ++k) {
      const uint32_t next = k >= 100 ? 8 + 12 * (k - 99) : 0;
      const Byte cell[12] = {100, 0, Byte(next), Byte(next >> 8), 0, 0, 0, 0, 0, 0, 0, 0};
      f.insert(f.end(), cell, cell + 12);
    }
    cases.push_back({"directories over each other", f, true});
  }
  {
    // A thousand values over the same 8000 bytes.
    tiffkit::Builder tb;
    const int d = tb.AddIfd();
    page(tb, d, 1);
    for (uint16_t k = 0; k < 1000; ++k) tb.RawEntry(d, static_cast<uint16_t>(40000 + k), 1, 8000, 8);
    cases.push_back({"values over the same bytes", tb.Build(), false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream in, out;
    in.Write(c.file.data(), static_cast<Integer>(c.file.size()));
    in.SetPosition(0);
    TLKTIFFHandler h;
    ASSERT_EQ(h.ReadStream(&in), c.taken);
    if (!c.taken) continue;
    h.WriteStream(&out);
    EXPECT_LE(out.GetSize(), 2 * in.GetSize() + 4096);
    // The counts are written back cut: every strip lies in the new file and
    // holds the bytes it held.
    TLKTIFTagsReader r(&out, 0);
    std::vector<Integer> offsets, counts;
    r.GetIntegerArray(273, offsets);
    r.GetIntegerArray(279, counts);
    ASSERT_EQ(offsets.size(), counts.size());
    const Bytes written = Contents(out);
    for (size_t i = 0; i < offsets.size(); ++i) {
      ASSERT_LE(Int64{DWORD(offsets[i])} + DWORD(counts[i]), out.GetSize()) << "strip " << i;
      ASSERT_EQ(DWORD(counts[i]), c.file.size() - 8 * i) << "strip " << i;
      EXPECT_TRUE(std::equal(written.begin() + DWORD(offsets[i]), written.begin() + DWORD(offsets[i]) + 8,
                             c.file.begin() + static_cast<std::ptrdiff_t>(8 * i)))
          << "strip " << i;
    }
  }

  // The allocation limit is asked before anything is held.
  const Bytes file = MakeFile({30});
  TMemoryStream in;
  in.Write(file.data(), static_cast<Integer>(file.size()));
  in.SetPosition(0);
  LKSetAllocationLimit(512);
  TLKTIFFHandler h;
  EXPECT_FALSE(h.ReadStream(&in));
  EXPECT_EQ(h.GetPagesCount(), 0);
  LKSetAllocationLimit(0);
  in.SetPosition(0);
  EXPECT_TRUE(h.ReadStream(&in));
}

// A directory is read only when all its entries lie in the file (the link
// to the next one may be missing at the very end) and it holds no more
// than 4096 of them.
TEST(TiffHandler, ADirectoryIsReadOnlyWhenItsEntriesLieInTheFile) {
  // A little-endian file whose one directory, at 8, holds N entries of
  // tags 1, 2, ... (one short each) and no link after them.
  auto file = [](int N) {
    Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0, Byte(N), Byte(N >> 8)};
    for (int k = 1; k <= N; ++k) {
      const Byte e[12] = {Byte(k), Byte(k >> 8), 3, 0, 1, 0, 0, 0, 7, 0, 0, 0};
      f.insert(f.end(), e, e + 12);
    }
    return f;
  };
  Bytes cut = file(2);
  cut.pop_back();
  struct {
    const char* Case;
    Bytes File;
    bool Taken;
  } Rows[] = {
      {"two entries ending the file", file(2), true},
      {"two entries, the last a byte short", cut, false},
      {"4096 entries", file(4096), true},
      {"4097 entries", file(4097), false},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Case);
    TLKTIFFHandler h;
    EXPECT_EQ(ReadBytes(h, R.File), R.Taken);
    EXPECT_EQ(h.GetPagesCount(), R.Taken ? 1 : 0);
  }
}

// What a read holds is asked of the allocation limit first: the blocks a
// long strip list is given and the bytes its strips cover count, each
// stretch of the file once.
TEST(TiffHandler, StripListsAndTheBytesTheyCoverCountAgainstTheLimit) {
  auto page = [](tiffkit::Builder& tb, int d) {
    tb.Long(d, 256, {8});
    tb.Long(d, 257, {1});
    tb.Short(d, 258, {8});
  };
  // A thousand strips of no bytes.
  tiffkit::Builder many;
  page(many, many.AddIfd());
  many.Long(0, 273, std::vector<uint32_t>(1000, 8));
  many.Long(0, 279, std::vector<uint32_t>(1000, 0));
  const Bytes manyFile = many.Build();
  // One strip of 100000 bytes from byte 100000 of the file.
  tiffkit::Builder one;
  page(one, one.AddIfd());
  one.Long(0, 273, {100000});
  one.Long(0, 279, {100000});
  Bytes oneFile = one.Build();
  ASSERT_LT(oneFile.size(), 100000u);
  oneFile.resize(200000, 0x5A);
  struct {
    const char* Case;
    const Bytes& File;
    Int64 Limit;
    bool Taken;
  } Rows[] = {
      {"a thousand strips, no limit", manyFile, 0, true},
      {"a thousand strips, 20000 bytes", manyFile, 20000, false},
      {"a strip of 100000, 150000 bytes", oneFile, 150000, true},
      {"a strip of 100000, 50000 bytes", oneFile, 50000, false},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Case);
    TLKTIFFHandler h;
    LKSetAllocationLimit(R.Limit);
    const bool taken = ReadBytes(h, R.File);
    LKSetAllocationLimit(0);
    EXPECT_EQ(taken, R.Taken);
  }
}

TEST(TiffTagsReader, PageAndExifDirectory) {
  const Bytes file = MakeFile({1, 2}, false, true);
  TMemoryStream s;
  s.Write(file.data(), static_cast<Integer>(file.size()));
  TLKTIFTagsReader page(&s, 1);
  EXPECT_EQ(page.GetDirectoryCount(), 2);
  EXPECT_EQ(page.GetInteger(256), 32);
  EXPECT_TRUE(page.TagExists(34665));
  TLKTIFTagsReader exif(page, 34665);
  EXPECT_DOUBLE_EQ(exif.GetRational(33434), 0.25);
  TLKTIFTagsReader missing(&s, 9);
  EXPECT_FALSE(missing.TagExists(256));
  EXPECT_EQ(missing.GetInteger(256), 0);
}

}  // namespace
