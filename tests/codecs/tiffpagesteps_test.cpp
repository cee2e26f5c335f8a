// The TIFF page reader step by step on pages made in code: how the sample
// size is read, the defaults of absent tags, what the parameters take from
// the page's tags and its EXIF directory, and the maker note copied into
// the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/tiff/tiffilt.h"
#include "codecs/tiff/tifflzw.h"
#include "common/tiff_builder.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "io/lktagshandler.h"

namespace tiffpagesteps {

using Bytes = std::vector<uint8_t>;

// Reads page P.TIFF_IMAGEINDEX of File into B (nil: parameters only).
struct PageRead {
  std::atomic<bool> Abort{false};
  TLKAbortNote Note;
  Integer Pages = 0;
  TLKMask** Mask = nullptr;  // when given, takes the page's alpha (made when nil)
  bool IgnoreAlpha = false;  // of a read with a mask
  void Run(const Bytes& File, TLKBitmap* B, TIOParamsVals& P, bool Thumbnail = false) {
    TMemoryStream s;
    if (!File.empty()) s.Write(File.data(), static_cast<Integer>(File.size()));
    s.SetPosition(0);
    TProgressRec pr;
    pr.AbortFlag = &Abort;
    pr.AbortNote = &Note;
    TIFFReadStream(B, &s, Pages, &P, pr, B == nullptr, Mask, false, Mask ? IgnoreAlpha : true, Thumbnail);
  }
};

// A new page of W x H pixels in T, its other tags left to the caller.
int SizedPage(tiffkit::Builder& T, uint16_t W, uint16_t H) {
  const int d = T.AddIfd();
  T.Short(d, 256, {W});
  T.Short(d, 257, {H});
  return d;
}

// A W x H page of 8-bit grey samples (value x * 16 + y) in one strip; the
// tags 258 and 277 are left to the caller.
int GreyPage(tiffkit::Builder& T, uint16_t W, uint16_t H) {
  const int d = SizedPage(T, W, H);
  Bytes pixels;
  for (uint16_t y = 0; y < H; ++y)
    for (uint16_t x = 0; x < W; ++x) pixels.push_back(static_cast<uint8_t>(x * 16 + y));
  T.Short(d, 262, {1});
  T.BlobOffset(d, 273, T.AddBlob(pixels));
  T.Long(d, 279, {static_cast<uint32_t>(pixels.size())});
  return d;
}

// The sample size: one value, the last of several equal ones, a value of
// another field type read as it stands, and 1 when the tag is absent.
TEST(TiffPageSteps, SampleSizeFromEveryFormOfTheTag) {
  struct Case {
    const char* Name;
    int Form;  // 0 absent, 1 one SHORT, 2 three equal SHORTs, 3 one BYTE, first in the directory
    Integer Bits;
  } cases[] = {{"absent", 0, 1}, {"one value", 1, 8}, {"three values", 2, 8}, {"a byte first", 3, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    tiffkit::Builder t(true);
    const int d = t.AddIfd();
    if (c.Form == 3) t.Bytes(d, 258, 1, {8});
    t.Short(d, 256, {4});
    t.Short(d, 257, {2});
    if (c.Form == 1) t.Short(d, 258, {8});
    if (c.Form == 2) t.Short(d, 258, {8, 8, 8});
    t.Short(d, 262, {1});
    TIOParamsVals p(nullptr);
    PageRead r;
    r.Run(t.Build(), nullptr, p);
    EXPECT_FALSE(r.Abort.load());
    EXPECT_EQ(p.BITSPERSAMPLE, c.Bits);
  }
}

// Only "II" and "MM" open a TIFF; any other pair of bytes is refused, also
// when a readable page follows.
TEST(TiffPageSteps, HeadersOtherThanIIOrMMAreRefused) {
  for (const char* head : {"II", "IM", "MI", "XX"}) {
    SCOPED_TRACE(head);
    tiffkit::Builder t(true);
    const int d = GreyPage(t, 4, 2);
    t.Short(d, 258, {8});
    Bytes file = t.Build();
    file[0] = static_cast<uint8_t>(head[0]);
    file[1] = static_cast<uint8_t>(head[1]);
    TIOParamsVals p(nullptr);
    PageRead r;
    r.Run(file, nullptr, p);
    EXPECT_EQ(r.Abort.load(), std::string(head) != "II");
  }
}

// A parameters read of the page just past the last finds no page and says
// nothing; a file without any page, or a full read past the last, fails.
TEST(TiffPageSteps, ParameterReadsPastTheLastPageEndQuietly) {
  struct Case {
    const char* Name;
    int Pages;
    Integer Index;
    bool ParamsOnly, Aborts;
  } cases[] = {{"one page, index 1", 1, 1, true, false},  {"three pages, index 3", 3, 3, true, false},
               {"three pages, index 9", 3, 9, true, false}, {"no page", 0, 0, true, true},
               {"full read past the last", 1, 1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    tiffkit::Builder t(true);
    for (int i = 0; i < c.Pages; ++i) t.Short(GreyPage(t, 4, 2), 258, {8});
    TIOParamsVals p(nullptr);
    p.SetImageIndex(c.Index);
    p.WIDTH = 77;
    TLKBitmap b;
    PageRead r;
    r.Run(c.Pages ? t.Build() : Bytes{'I', 'I', 42, 0, 0, 0, 0, 0}, c.ParamsOnly ? nullptr : &b, p);
    EXPECT_EQ(r.Abort.load(), c.Aborts);
    EXPECT_EQ(r.Pages, c.Pages);
    EXPECT_EQ(p.WIDTH, 77);
  }
}

// The compression code and, for Group 3, the 2-D bit of the T4 options give
// the compression the parameters name.
TEST(TiffPageSteps, CompressionCodesNameTheirCoding) {
  struct Case {
    uint16_t Code;
    int T4;  // below 0: no T4 options
    TIOTIFFCompression Expected;
  } cases[] = {{1, -1, ioTIFF_UNCOMPRESSED}, {2, -1, ioTIFF_CCITT1D}, {3, -1, ioTIFF_G3FAX1D},
               {3, 1, ioTIFF_G3FAX2D},       {3, 4, ioTIFF_G3FAX1D},  {3, 5, ioTIFF_G3FAX2D},
               {4, -1, ioTIFF_G4FAX},        {5, -1, ioTIFF_LZW},     {6, -1, ioTIFF_OLDJPEG},
               {7, -1, ioTIFF_JPEG},         {32773, -1, ioTIFF_PACKBITS}, {9, -1, ioTIFF_UNKNOWN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Code) + " with T4 options " + std::to_string(c.T4));
    tiffkit::Builder t(true);
    const int d = SizedPage(t, 4, 2);
    t.Short(d, 259, {c.Code});
    if (c.T4 >= 0) t.Long(d, 292, {static_cast<uint32_t>(c.T4)});
    TIOParamsVals p(nullptr);
    PageRead r;
    r.Run(t.Build(), nullptr, p);
    EXPECT_EQ(p.TIFF_COMPRESSION, c.Expected);
  }
}

// A page whose EXIF directory holds the maker note Note (tag 37500 first in
// it when NoteFirst), or no maker note when Note is empty. Offsets of 0x7F00
// and up in the note's entries are made to count from the note's own start
// once its place in the file is known (found by its first eight bytes).
Bytes PageWithNote(bool LittleEndian, Bytes Note, bool NoteFirst = true) {
  tiffkit::Builder t(LittleEndian);
  const int d = SizedPage(t, 4, 2);
  const int exif = t.AddIfd(false);
  if (!Note.empty() && NoteFirst) t.Bytes(exif, 37500, 7, Note);
  t.Short(exif, 37383, {2});
  if (!Note.empty() && !NoteFirst) t.Bytes(exif, 37500, 7, Note);
  t.Pointer(d, 34665, exif);
  Bytes file = t.Build();
  if (Note.empty()) return file;
  const auto found = std::search(file.begin(), file.end(), Note.begin(), Note.begin() + 8);
  const size_t at = static_cast<size_t>(found - file.begin());
  auto get = [&](size_t i, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v |= uint32_t(file[i + k]) << (LittleEndian ? 8 * k : 8 * (n - 1 - k));
    return v;
  };
  const uint32_t entries = get(at, 2);
  for (uint32_t e = 0; e < entries; ++e) {
    const size_t value = at + 2 + 12 * e + 8;
    const uint32_t v = get(value, 4);
    if (v >= 0x7F00 && v < 0x8000) tiffkit::Patch32(file, value, uint32_t(at) + (v - 0x7F00), LittleEndian);
  }
  return file;
}

// A maker note of Entries (tag, type, count, value or note-relative offset
// + 0x7F00) and the data after them, in the file's byte order.
Bytes MakerNote(bool LittleEndian, const std::vector<std::array<uint32_t, 4>>& Entries, const Bytes& Data) {
  tiffkit::Builder order(LittleEndian);
  Bytes note;
  order.Put16(note, static_cast<uint16_t>(Entries.size()));
  for (const auto& e : Entries) {
    order.Put16(note, static_cast<uint16_t>(e[0]));
    order.Put16(note, static_cast<uint16_t>(e[1]));
    order.Put32(note, e[2]);
    if (e[1] == 3 && e[2] == 1) {
      order.Put16(note, static_cast<uint16_t>(e[3]));
      order.Put16(note, 0);
    } else {
      order.Put32(note, e[3]);
    }
  }
  note.insert(note.end(), Data.begin(), Data.end());
  return note;
}

// The maker note reaches the record's tag handler in little-endian order,
// with its values longer than four bytes copied along and entries whose
// data lies outside the file left out; a note with an unknown field type
// is dropped whole, and a page without a note leaves none from an earlier
// read.
TEST(TiffPageSteps, MakerNoteIsCopiedIntoTheRecord) {
  for (const bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    tiffkit::Builder order(le);
    // The data at note offset 2 + 12 * 7 = 86: a text, two LONGs, a DOUBLE
    // and a text of five bytes.
    Bytes data;
    for (char c : std::string("MakerText")) data.push_back(static_cast<uint8_t>(c));
    data.push_back(0);
    order.Put32(data, 70000);
    order.Put32(data, 80000);
    const double half = 0.5;
    uint64_t bits = 0;
    std::memcpy(&bits, &half, 8);
    if (le) order.Put32(data, uint32_t(bits)), order.Put32(data, uint32_t(bits >> 32));
    else order.Put32(data, uint32_t(bits >> 32)), order.Put32(data, uint32_t(bits));
    for (char c : std::string("abcd")) data.push_back(static_cast<uint8_t>(c));
    data.push_back(0);
    const Bytes note = MakerNote(le,
                                 {{{1, 3, 1, 0x1234}, {2, 2, 10, 0x7F00 + 86}, {3, 4, 2, 0x7F00 + 96},
                                   {4, 4, 1, 0x12345678}, {5, 3, 4, 0x7FFFFF00}, {6, 12, 1, 0x7F00 + 104},
                                   {7, 2, 5, 0x7F00 + 112}}},
                                 data);
    for (const bool first : {true, false}) {
      TIOParamsVals p(nullptr);
      PageRead r;
      r.Run(PageWithNote(le, note, first), nullptr, p);
      ASSERT_FALSE(r.Abort.load());
      TLKTagsHandler& h = p.EXIF_MakerNote;
      EXPECT_EQ(h.GetInteger(1), 0x1234);
      EXPECT_EQ(h.GetString(2), "MakerText");
      EXPECT_EQ(h.GetIntegerIndexed(3, 0), 70000);
      EXPECT_EQ(h.GetIntegerIndexed(3, 1), 80000);
      EXPECT_EQ(h.GetInteger(4), 0x12345678);
      EXPECT_FALSE(h.TagExists(5));
      EXPECT_DOUBLE_EQ(h.GetRational(6), 0.5);
      EXPECT_EQ(h.GetString(7), "abcd");
      ASSERT_GE(h.GetStream()->GetSize(), 2);
      const Byte* block = static_cast<const Byte*>(h.GetStream()->GetMemory());
      EXPECT_EQ(block[0], 6);  // six entries kept, the count little-endian
      EXPECT_EQ(block[1], 0);

      r.Run(PageWithNote(le, {}), nullptr, p);
      EXPECT_FALSE(h.TagExists(1));
      EXPECT_EQ(h.GetStream()->GetSize(), 0);
    }
    const Bytes unknownType = MakerNote(le, {{{1, 3, 1, 7}, {2, 13, 1, 0}}}, {});
    TIOParamsVals p(nullptr);
    PageRead r;
    r.Run(PageWithNote(le, unknownType), nullptr, p);
    EXPECT_FALSE(p.EXIF_MakerNote.TagExists(1));
    // A note of entries alone, without data after them, is whole.
    r.Run(PageWithNote(le, MakerNote(le, {{{1, 3, 1, 7}}}, {})), nullptr, p);
    EXPECT_EQ(p.EXIF_MakerNote.GetInteger(1), 7);
    // A note placed past the end of the file is none.
    Bytes outside = PageWithNote(le, MakerNote(le, {{{1, 3, 1, 7}, {2, 3, 1, 8}}}, {}));
    for (size_t e = 8; e + 12 <= outside.size(); ++e) {
      const uint16_t tag = le ? uint16_t(outside[e] | outside[e + 1] << 8) : uint16_t(outside[e] << 8 | outside[e + 1]);
      if (tag == 37500) {
        tiffkit::Patch32(outside, e + 8, 0x7FFFFFF0u, le);
        break;
      }
    }
    r.Run(outside, nullptr, p);
    EXPECT_FALSE(r.Abort.load());
    EXPECT_FALSE(p.EXIF_MakerNote.TagExists(1));
  }
}

// Pages without a size, or with samples of different sizes, are refused
// with a reason; the same pages with a size or equal samples read.
TEST(TiffPageSteps, PagesWithoutASizeOrWithMixedSamplesAreRefused) {
  struct Case {
    const char* Name;
    bool Width, Height;
    std::vector<uint16_t> Bits;
    bool Aborts;
  } cases[] = {{"whole", true, true, {8, 8, 8}, false},
               {"no width", false, true, {8, 8, 8}, true},
               {"no height", true, false, {8, 8, 8}, true},
               {"mixed sample sizes", true, true, {8, 16, 8}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    tiffkit::Builder t(true);
    const int d = t.AddIfd();
    if (c.Width) t.Short(d, 256, {2});
    if (c.Height) t.Short(d, 257, {2});
    t.Short(d, 258, c.Bits);
    t.Short(d, 277, {3});
    t.BlobOffset(d, 273, t.AddBlob(Bytes(2 * 2 * 4, 0x40)));
    t.Long(d, 279, {2 * 2 * 4});
    const Bytes file = t.Build();
    for (const bool paramsOnly : {false, true}) {
      SCOPED_TRACE(paramsOnly ? "parameters only" : "whole page");
      TIOParamsVals p(nullptr);
      TLKBitmap b;
      std::atomic<bool> abort{false};
      TLKAbortNote note;
      TProgressRec pr;
      pr.AbortFlag = &abort;
      pr.AbortNote = &note;
      TMemoryStream s;
      s.Write(file.data(), static_cast<Integer>(file.size()));
      s.SetPosition(0);
      Integer pages = 0;
      TIFFReadStream(&b, &s, pages, &p, pr, paramsOnly, nullptr, false, true, false);
      EXPECT_EQ(abort.load(), c.Aborts);
      EXPECT_EQ(note.Get().empty(), !c.Aborts) << note.Get();
    }
  }
}

// Absent tags take their defaults: a page without a photometric
// interpretation is RGB, and a bilevel one without it reads white for 0.
TEST(TiffPageSteps, PagesWithoutAPhotometricInterpretation) {
  tiffkit::Builder t(true);
  const int rgb = SizedPage(t, 2, 1);
  t.Short(rgb, 258, {8, 8, 8});
  t.Short(rgb, 277, {3});
  t.BlobOffset(rgb, 273, t.AddBlob({200, 100, 50, 10, 20, 30}));
  t.Long(rgb, 279, {6});
  const int bilevel = SizedPage(t, 8, 1);
  t.BlobOffset(bilevel, 273, t.AddBlob({0x0F}));
  t.Long(bilevel, 279, {1});
  const Bytes file = t.Build();

  TIOParamsVals p(nullptr);
  TLKBitmap b;
  PageRead r;
  r.Run(file, &b, p);
  ASSERT_FALSE(r.Abort.load());
  EXPECT_EQ(p.TIFF_PHOTOMETINTEPRET, ioTIFF_RGB);
  EXPECT_EQ(p.IMAGECOUNT, 2);
  ASSERT_EQ(b.GetPixelFormat(), lk24RGB);
  const TRGB first = b.GetPixels(0, 0), second = b.GetPixels(1, 0);
  EXPECT_EQ(first.r, 200);
  EXPECT_EQ(first.g, 100);
  EXPECT_EQ(first.b, 50);
  EXPECT_EQ(second.r, 10);
  EXPECT_EQ(second.b, 30);

  p.SetImageIndex(1);
  r.Run(file, &b, p);
  ASSERT_FALSE(r.Abort.load());
  EXPECT_EQ(p.TIFF_PHOTOMETINTEPRET, ioTIFF_WHITEISZERO);
  ASSERT_EQ(b.GetPixelFormat(), lk1g);
  EXPECT_EQ(b.GetPixels(0, 0).r, 255);  // a 0 bit: white
  EXPECT_EQ(b.GetPixels(7, 0).r, 0);
}

// The EXIF and GPS directories a page points at fill their fields; the user
// comment splits into its eight bytes of character code and the text, and
// the EXIF pixel size comes from the page when its directory has none.
TEST(TiffPageSteps, ExifAndGpsDirectoriesFillTheirFields) {
  for (const std::string& comment : {std::string("ASCII\0\0\0Hello there", 19), std::string("UNICODE")}) {
    SCOPED_TRACE(comment.size());
    const bool ownWidth = comment.size() > 8;  // the EXIF directory gives the width, not the height
    tiffkit::Builder t(false);
    const int d = SizedPage(t, 6, 5);
    const int exif = t.AddIfd(false);
    t.Short(exif, 37383, {2});
    t.Bytes(exif, 37510, 7, Bytes(comment.begin(), comment.end()));
    if (ownWidth) t.Short(exif, 40962, {100});
    const int gps = t.AddIfd(false);
    t.Bytes(gps, 0, 1, {2, 2, 0, 0});
    t.Ascii(gps, 1, "N");
    t.Rational(gps, 2, {{48, 1}, {30, 1}, {15, 2}});
    t.Pointer(d, 34665, exif);
    t.Pointer(d, 34853, gps);
    TIOParamsVals p(nullptr);
    PageRead r;
    r.Run(t.Build(), nullptr, p);
    ASSERT_FALSE(r.Abort.load());
    EXPECT_TRUE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_METERINGMODE, 2);
    EXPECT_EQ(p.EXIF_USERCOMMENTCODE, comment.substr(0, 8));
    EXPECT_EQ(p.EXIF_USERCOMMENT, comment.size() > 8 ? "Hello there" : "");
    EXPECT_EQ(p.EXIF_EXIFIMAGEWIDTH, ownWidth ? 100 : 6);
    EXPECT_EQ(p.EXIF_EXIFIMAGEHEIGHT, 5);
    EXPECT_EQ(p.EXIF_GPSVERSIONID, std::string("\2\2\0\0", 4));
    EXPECT_EQ(p.EXIF_GPSLATITUDEREF, "N");
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLATITUDEDEGREES, 48.0);
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLATITUDESECONDS, 7.5);
  }
}

// A page that gives only its size, its samples and a resolution: the tags it
// leaves out take their defaults (one plane, upright, uncompressed, inches,
// fill order 1, one strip).
TEST(TiffPageSteps, AbsentTagsTakeTheirDefaults) {
  tiffkit::Builder t(true);
  const int d = SizedPage(t, 3, 2);
  t.Short(d, 258, {8});
  t.Short(d, 262, {1});
  t.Rational(d, 282, {{300, 1}});
  t.Rational(d, 283, {{150, 1}});
  t.BlobOffset(d, 273, t.AddBlob({1, 2, 3, 4, 5, 6}));
  TIOParamsVals p(nullptr);
  p.TIFF_ENABLEADJUSTORIENTATION = true;
  p.TIFF_PLANARCONF = 5;  // none of them left from before the read
  p.TIFF_FILLORDER = 5;
  p.EXIF_RESOLUTIONUNIT = 5;
  p.SAMPLESPERPIXEL = 5;
  p.BITSPERSAMPLE = 5;
  TLKBitmap b;
  PageRead r;
  r.Run(t.Build(), &b, p);
  ASSERT_FALSE(r.Abort.load());
  EXPECT_EQ(p.TIFF_PLANARCONF, 1);
  EXPECT_EQ(p.TIFF_ORIENTATION, 1);
  EXPECT_EQ(p.EXIF_ORIENTATION, 1);
  EXPECT_EQ(p.TIFF_COMPRESSION, ioTIFF_UNCOMPRESSED);
  EXPECT_EQ(p.EXIF_RESOLUTIONUNIT, 2);
  EXPECT_EQ(p.DPIX, 300);
  EXPECT_EQ(p.DPIY, 150);
  EXPECT_EQ(p.TIFF_FILLORDER, 1);
  EXPECT_EQ(p.SAMPLESPERPIXEL, 1);
  EXPECT_EQ(p.BITSPERSAMPLE, 8);
  ASSERT_EQ(b.GetWidth(), 3);
  ASSERT_EQ(b.GetHeight(), 2);
  EXPECT_EQ(b.GetPixels(0, 0).r, 1);
  EXPECT_EQ(b.GetPixels(2, 0).r, 3);
  EXPECT_EQ(b.GetPixels(0, 1).r, 4);
}

// One 1-bit sample stated as RGB is taken as white-is-zero for the
// uncompressed and fax codings only; other pages keep what they state.
TEST(TiffPageSteps, BilevelPagesStatedAsRgbAreWhiteIsZero) {
  struct Case {
    uint16_t Samples, Bits, Compression, Photometric;
    TIOTIFFPhotometInterpret Expected;
  } cases[] = {{1, 1, 1, 2, ioTIFF_WHITEISZERO}, {1, 1, 2, 2, ioTIFF_WHITEISZERO},
               {1, 1, 4, 2, ioTIFF_WHITEISZERO}, {1, 1, 0, 2, ioTIFF_RGB},
               {1, 1, 5, 2, ioTIFF_RGB},         {1, 1, 32773, 2, ioTIFF_RGB},
               {2, 1, 1, 2, ioTIFF_RGB},         {1, 8, 1, 2, ioTIFF_RGB},
               {1, 2, 1, 2, ioTIFF_RGB},         {1, 1, 1, 3, ioTIFF_RGBPALETTE},
               {1, 1, 1, 1, ioTIFF_BLACKISZERO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Samples) + " x " + std::to_string(c.Bits) + " bits, compression " +
                 std::to_string(c.Compression) + ", photometric " + std::to_string(c.Photometric));
    tiffkit::Builder t(true);
    const int d = SizedPage(t, 8, 2);
    t.Short(d, 258, std::vector<uint16_t>(c.Samples, c.Bits));
    t.Short(d, 259, {c.Compression});
    t.Short(d, 262, {c.Photometric});
    t.Short(d, 277, {c.Samples});
    TIOParamsVals p(nullptr);
    PageRead r;
    r.Run(t.Build(), nullptr, p);
    EXPECT_EQ(p.TIFF_PHOTOMETINTEPRET, c.Expected);
  }
}

// The colour map holds 2^bits entries, all reds, then all greens, then all
// blues; when every value is below 256 they are taken as they are,
// otherwise their high bytes. The record gets a copy and the pixels take
// their entries; a map shorter than three times the entries is no map.
TEST(TiffPageSteps, ColourMapsOfNarrowAndWideValues) {
  struct Case {
    const char* Name;
    uint16_t Scale, Last;  // value of entry i of channel c: (10 + 60 i + c) x Scale; the last blue: Last
    size_t Values;
    bool Wide;
  } cases[] = {{"8-bit values up to 255", 1, 255, 12, false},
               {"16-bit values", 256, 200 * 256, 12, true},
               {"a last blue of 256", 1, 256, 12, true},
               {"a short map", 1, 255, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint16_t> map;
    for (uint16_t channel = 0; channel < 3; ++channel)
      for (uint16_t i = 0; i < 4; ++i) map.push_back(static_cast<uint16_t>((10 + 60 * i + channel) * c.Scale));
    map.back() = c.Last;
    map.resize(c.Values);
    tiffkit::Builder t(true);
    const int d = SizedPage(t, 4, 1);
    t.Short(d, 258, {2});
    t.Short(d, 262, {3});
    t.BlobOffset(d, 273, t.AddBlob({0x1B}));  // indices 0, 1, 2, 3
    t.Long(d, 279, {1});
    t.Short(d, 320, map);
    TIOParamsVals p(nullptr);
    TLKBitmap b;
    PageRead r;
    r.Run(t.Build(), &b, p);
    if (c.Values < 12) {
      EXPECT_EQ(p.COLORMAPCOUNT, 0);
      EXPECT_TRUE(p.ColorMap.empty());
      continue;
    }
    ASSERT_FALSE(r.Abort.load());
    ASSERT_EQ(p.COLORMAPCOUNT, 4);
    ASSERT_EQ(p.ColorMap.size(), 4u);
    auto entry = [&](size_t Channel, size_t I) {
      const uint16_t v = map[Channel * 4 + I];
      return c.Wide ? v >> 8 : v & 0xFF;
    };
    for (Integer i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const TRGB m = p.ColorMap[size_t(i)], px = b.GetPixels(i, 0);
      EXPECT_EQ(m.r, entry(0, size_t(i)));
      EXPECT_EQ(m.g, entry(1, size_t(i)));
      EXPECT_EQ(m.b, entry(2, size_t(i)));
      EXPECT_EQ(px.r, m.r);
      EXPECT_EQ(px.g, m.g);
      EXPECT_EQ(px.b, m.b);
    }
  }
}

// The page's texts, page number, position and resolution in centimetres
// reach the parameters; XMP is read from BYTE or UNDEFINED entries only, and
// a page without it leaves none from an earlier read.
TEST(TiffPageSteps, TextsNumbersAndXmpOfThePage) {
  auto page = [](uint16_t XmpType) {
    tiffkit::Builder t(true);
    const int d = SizedPage(t, 4, 2);
    t.Ascii(d, 269, "the document");
    t.Ascii(d, 270, "a description");
    t.Ascii(d, 285, "page two");
    t.Rational(d, 282, {{100, 1}});
    t.Rational(d, 283, {{40, 1}});
    t.Rational(d, 286, {{3, 1}});
    t.Rational(d, 287, {{5, 2}});
    t.Short(d, 296, {3});
    t.Short(d, 297, {2, 5});
    const std::string xmp = "<x:xmpmeta/>";
    if (XmpType) t.Bytes(d, 700, XmpType, Bytes(xmp.begin(), xmp.end()));
    return t.Build();
  };
  TIOParamsVals p(nullptr);
  PageRead r;
  r.Run(page(7), nullptr, p);
  ASSERT_FALSE(r.Abort.load());
  EXPECT_EQ(p.TIFF_DOCUMENTNAME, "the document");
  EXPECT_EQ(p.TIFF_IMAGEDESCRIPTION, "a description");
  EXPECT_EQ(p.TIFF_PAGENAME, "page two");
  EXPECT_EQ(p.TIFF_PAGENUMBER, 2);
  EXPECT_EQ(p.TIFF_PAGECOUNT, 5);
  EXPECT_EQ(p.EXIF_RESOLUTIONUNIT, 3);
  EXPECT_EQ(p.DPIX, 254);
  EXPECT_EQ(p.DPIY, 102);  // 101.6
  EXPECT_EQ(p.TIFF_XPOS, 7);  // 7.62
  EXPECT_EQ(p.TIFF_YPOS, 6);  // 6.35
  EXPECT_EQ(String(p.XMP_INFO.begin(), p.XMP_INFO.end()), "<x:xmpmeta/>");
  for (const uint16_t other : {uint16_t(0), uint16_t(2)}) {
    SCOPED_TRACE(other);
    r.Run(page(7), nullptr, p);
    r.Run(page(other), nullptr, p);
    EXPECT_TRUE(p.XMP_INFO.empty());
  }
  r.Run(page(1), nullptr, p);
  EXPECT_FALSE(p.XMP_INFO.empty());
  // XMP as the directory's first entry.
  tiffkit::Builder t(true);
  const int d = t.AddIfd();
  t.Bytes(d, 700, 7, {'<', 'f', '/', '>'});
  t.Short(d, 256, {4});
  t.Short(d, 257, {2});
  r.Run(t.Build(), nullptr, p);
  EXPECT_EQ(String(p.XMP_INFO.begin(), p.XMP_INFO.end()), "<f/>");
}

// Photometric codes 0 to 6 name the interpretation of the same number and
// 8 CIELab; other codes leave the parameter as it was.
TEST(TiffPageSteps, PhotometricCodesNameTheirInterpretation) {
  for (uint16_t code = 0; code <= 9; ++code) {
    SCOPED_TRACE(code);
    tiffkit::Builder t(true);
    const int d = SizedPage(t, 4, 2);
    t.Short(d, 258, {8, 8, 8});
    t.Short(d, 262, {code});
    t.Short(d, 277, {3});
    const TIOTIFFPhotometInterpret before = code == 8 ? ioTIFF_RGB : code <= 6 ? ioTIFF_CIELAB : ioTIFF_YCBCR;
    TIOParamsVals p(nullptr);
    p.TIFF_PHOTOMETINTEPRET = before;
    PageRead r;
    r.Run(t.Build(), nullptr, p);
    const TIOTIFFPhotometInterpret expected =
        code <= 6 ? static_cast<TIOTIFFPhotometInterpret>(code) : code == 8 ? ioTIFF_CIELAB : before;
    EXPECT_EQ(p.TIFF_PHOTOMETINTEPRET, expected);
  }
}

// LZW pages need a decoder, the record's or the installed one; without
// either they are refused, and pages of other codings never need one.
TEST(TiffPageSteps, LzwPagesNeedADecoder) {
  const TTIFFLZWDecompFunc installed = DefTIFF_LZWDECOMPFUNC;
  struct Case {
    uint16_t Compression;
    bool Own, Installed, Aborts;
  } cases[] = {{5, false, false, true}, {5, true, false, false}, {5, false, true, false},
               {5, true, true, false},  {1, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Compression) + (c.Own ? " own" : "") + (c.Installed ? " installed" : ""));
    tiffkit::Builder t(true);
    const int d = SizedPage(t, 4, 2);
    t.Short(d, 258, {8});
    t.Short(d, 259, {c.Compression});
    t.Short(d, 262, {1});
    TIOParamsVals p(nullptr);
    p.TIFF_LZWDecompressor = c.Own ? TIFFLZWDecompress : nullptr;
    DefTIFF_LZWDECOMPFUNC = c.Installed ? TIFFLZWDecompress : nullptr;
    PageRead r;
    r.Run(t.Build(), nullptr, p);
    DefTIFF_LZWDECOMPFUNC = installed;
    EXPECT_EQ(r.Abort.load(), c.Aborts);
  }
}

// A thumbnail read takes pages of up to 400 pixels a side.
TEST(TiffPageSteps, ThumbnailReadsTakePagesOfUpTo400PixelsASide) {
  struct Case {
    uint16_t W, H;
    bool Aborts;
  } cases[] = {{400, 2, false}, {2, 400, false}, {401, 2, true}, {2, 401, true}, {401, 401, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
    tiffkit::Builder t(true);
    const int d = SizedPage(t, c.W, c.H);
    t.Short(d, 258, {8});
    t.Short(d, 262, {1});
    t.BlobOffset(d, 273, t.AddBlob(Bytes(size_t(c.W) * c.H, 0x80)));
    t.Long(d, 279, {uint32_t(c.W) * c.H});
    TIOParamsVals p(nullptr);
    TLKBitmap b;
    PageRead r;
    r.Run(t.Build(), &b, p, true);
    EXPECT_EQ(r.Abort.load(), c.Aborts);
    if (!c.Aborts) EXPECT_EQ(b.GetWidth(), c.W);
  }
}

// The alpha mask: made for four samples with an associated-alpha extra
// sample or stated as RGB, and for grey with alpha; it holds the last
// sample (CMYK pages keep theirs opaque). Pages without alpha, and reads
// that ignore it, make none.
TEST(TiffPageSteps, AlphaSamplesGoToAMask) {
  struct Case {
    const char* Name;
    uint16_t Samples, Photometric;
    int Extra;  // below 0: no ExtraSamples
    bool Ignore, Mask;
    uint16_t Bits = 8;
  } cases[] = {{"RGB", 3, 2, -1, false, false},         {"RGBA", 4, 2, 2, false, true},
               {"RGBA, unassociated", 4, 2, 1, false, true}, {"CMYK", 4, 5, -1, false, false},
               {"CMYK with alpha", 4, 5, 2, false, true}, {"grey and alpha", 2, 1, 2, false, true},
               {"RGBA ignored", 4, 2, 2, true, false},    {"12-bit grey and alpha", 2, 1, 2, false, true, 12},
               {"16-bit grey and alpha", 2, 1, 2, false, true, 16},
               {"32-bit grey and alpha", 2, 1, 2, false, true, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    tiffkit::Builder t(true);
    const int d = SizedPage(t, 2, 1);
    t.Short(d, 258, std::vector<uint16_t>(c.Samples, c.Bits));
    t.Short(d, 262, {c.Photometric});
    t.Short(d, 277, {c.Samples});
    if (c.Extra >= 0) t.Short(d, 338, {uint16_t(c.Extra)});
    // Each sample's value in its high byte: whole bytes in the file's byte
    // order, 12 bits packed first bit first.
    Bytes pixels;
    uint32_t bits = 0, held = 0;
    for (int x = 0; x < 2; ++x)
      for (int k = 0; k < c.Samples; ++k) {
        const uint8_t v = k + 1 == c.Samples ? uint8_t(40 + 100 * x) : uint8_t(90);
        if (c.Bits % 8 == 0) {
          pixels.insert(pixels.end(), c.Bits / 8, v);
          continue;
        }
        bits = bits << c.Bits | uint32_t(v) << (c.Bits - 8);
        for (held += c.Bits; held >= 8; held -= 8) pixels.push_back(uint8_t(bits >> (held - 8)));
      }
    t.BlobOffset(d, 273, t.AddBlob(pixels));
    t.Long(d, 279, {uint32_t(pixels.size())});
    TLKMask* mask = nullptr;
    TIOParamsVals p(nullptr);
    TLKBitmap b;
    PageRead r;
    r.Mask = &mask;
    r.IgnoreAlpha = c.Ignore;
    r.Run(t.Build(), &b, p);
    EXPECT_FALSE(r.Abort.load());
    EXPECT_EQ(mask != nullptr, c.Mask);
    if (mask && c.Mask) {
      const bool cmyk = c.Photometric == 5;
      EXPECT_EQ(mask->GetPixel(0, 0), cmyk ? 255 : 40);
      EXPECT_EQ(mask->GetPixel(1, 0), cmyk ? 255 : 140);
      EXPECT_EQ(mask->GetFull(), cmyk);
    }
    delete mask;
  }
}

// 16-bit grey samples read into 8 bits keep their high byte; a scanner's
// 12-bit samples (named by its software) keep their upper 8 of 12 bits.
TEST(TiffPageSteps, SixteenBitGreyOfTwelveBitScans) {
  for (const bool scanner : {false, true}) {
    SCOPED_TRACE(scanner ? "12-bit scanner" : "16-bit");
    tiffkit::Builder t(true);
    const int d = SizedPage(t, 1, 1);
    t.Short(d, 258, {16});
    t.Short(d, 262, {1});
    if (scanner) t.Ascii(d, 305, "Look@Molli v1.1");
    t.BlobOffset(d, 273, t.AddBlob({0xBC, 0x0A}));
    t.Long(d, 279, {2});
    TIOParamsVals p(nullptr);
    TLKBitmap b;
    PageRead r;
    r.Run(t.Build(), &b, p);
    ASSERT_FALSE(r.Abort.load());
    EXPECT_EQ(b.GetPixels(0, 0).g, scanner ? 0xAB : 0x0A);
  }
}

// A YCbCr subsampling factor stored as 0 means 2: a page stating 0 x 1
// reads as 2 x 1, one stating 2 x 0 as 2 x 2.
TEST(TiffPageSteps, YCbCrSubsamplingOfZeroMeansTwo) {
  auto read = [](uint16_t X, uint16_t Y, String* Reason = nullptr) {
    tiffkit::Builder t(true);
    const int d = SizedPage(t, 2, 1);
    t.Short(d, 258, {8, 8, 8});
    t.Short(d, 262, {6});
    t.Short(d, 277, {3});
    t.Short(d, 530, {X, Y});
    t.BlobOffset(d, 273, t.AddBlob({60, 200, 90, 170, 0, 0}));
    t.Long(d, 279, {6});
    TIOParamsVals p(nullptr);
    TLKBitmap b;
    PageRead r;
    r.Run(t.Build(), &b, p);
    if (Reason) *Reason = r.Note.Get();
    std::vector<Integer> out;
    if (r.Abort.load()) return out;
    for (Integer x = 0; x < b.GetWidth(); ++x) {
      const TRGB c = b.GetPixels(x, 0);
      out.insert(out.end(), {c.r, c.g, c.b});
    }
    return out;
  };
  const std::vector<Integer> twoByOne = read(2, 1), twoByTwo = read(2, 2);
  ASSERT_EQ(twoByOne.size(), 6u);
  EXPECT_NE(twoByOne, twoByTwo);
  EXPECT_EQ(read(0, 1), twoByOne);
  String reason;
  EXPECT_EQ(read(2, 0, &reason), twoByTwo);
  EXPECT_NE(reason.find("subsampled 2 x 2"), String::npos) << reason;
}

// IPTC items of tag 33723 reach the record; a page without them leaves
// none from an earlier read.
TEST(TiffPageSteps, IptcItemsOfThePageReplaceEarlierOnes) {
  auto page = [](bool Iptc) {
    tiffkit::Builder t(true);
    const int d = SizedPage(t, 4, 2);
    if (Iptc) t.Bytes(d, 33723, 7, {0x1C, 2, 120, 0, 5, 'h', 'e', 'l', 'l', 'o'});
    return t.Build();
  };
  TIOParamsVals p(nullptr);
  PageRead r;
  r.Run(page(true), nullptr, p);
  ASSERT_EQ(p.IPTC_Records.GetCount(), 1);
  EXPECT_EQ(p.IPTC_Records.GetStrings(0), "hello");
  r.Run(page(false), nullptr, p);
  EXPECT_EQ(p.IPTC_Records.GetCount(), 0);
}

// With the orientation adjustment on, a page stored upside down (3) is
// turned upright; with it off it stays as stored.
TEST(TiffPageSteps, OrientationIsAdjustedWhenAsked) {
  tiffkit::Builder t(true);
  const int d = GreyPage(t, 3, 1);  // 0, 16, 32
  t.Short(d, 258, {8});
  t.Short(d, 274, {3});
  const Bytes file = t.Build();
  for (const bool adjust : {false, true}) {
    SCOPED_TRACE(adjust);
    TIOParamsVals p(nullptr);
    p.TIFF_ENABLEADJUSTORIENTATION = adjust;
    TLKBitmap b;
    PageRead r;
    r.Run(file, &b, p);
    ASSERT_FALSE(r.Abort.load());
    EXPECT_EQ(p.TIFF_ORIENTATION, 3);
    EXPECT_EQ(b.GetPixels(0, 0).g, adjust ? 32 : 0);
    EXPECT_EQ(b.GetPixels(2, 0).g, adjust ? 0 : 32);
  }
}

// Rows of a bilevel page that its data does not reach stay white, black on
// a thumbnail read.
TEST(TiffPageSteps, BilevelRowsTheDataDoesNotReach) {
  tiffkit::Builder t(true);
  const int d = SizedPage(t, 8, 3);
  t.Short(d, 262, {1});
  t.Short(d, 278, {1});
  t.BlobOffset(d, 273, t.AddBlob({0x0F}));  // only the first row
  t.Long(d, 279, {1});
  const Bytes file = t.Build();
  for (const bool thumbnail : {false, true}) {
    SCOPED_TRACE(thumbnail);
    TIOParamsVals p(nullptr);
    TLKBitmap b;
    PageRead r;
    r.Run(file, &b, p, thumbnail);
    ASSERT_EQ(b.GetPixelFormat(), lk1g);
    EXPECT_EQ(b.GetPixels(7, 0).r, 255);
    EXPECT_EQ(b.GetPixels(0, 0).r, 0);
    for (const Integer y : {1, 2}) EXPECT_EQ(b.GetPixels(3, y).r, thumbnail ? 0 : 255) << y;
  }
}

// White-is-zero grey reads as the inverse of the same samples black-is-zero,
// into every format a grey page takes: 2, 4 and 8 bits into 24-bit pixels,
// 8 bits into 8-bit grey, 16 bits into 16-bit grey (word for word) and into
// 24-bit pixels.
TEST(TiffPageSteps, WhiteIsZeroGreyIsTheInverseOfBlackIsZero) {
  struct Case {
    const char* Name;
    uint16_t Bits;
    bool Native;
    TLKPixelFormat Format;
    Bytes Samples;  // two pixels
  } cases[] = {
      {"2-bit", 2, false, lk24RGB, {0x60}},
      {"4-bit", 4, false, lk24RGB, {0x3C}},
      {"8-bit", 8, false, lk24RGB, {10, 200}},
      {"8-bit native", 8, true, lk8g, {10, 200}},
      {"16-bit native", 16, true, lk16g, {0x34, 0x12, 0xCD, 0xAB}},
      {"16-bit", 16, false, lk24RGB, {0x34, 0x12, 0xCD, 0xAB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<Integer> values[2];  // of white-is-zero, then of black-is-zero
    for (const uint16_t photometric : {uint16_t(0), uint16_t(1)}) {
      tiffkit::Builder t(true);
      const int d = SizedPage(t, 2, 1);
      t.Short(d, 258, {c.Bits});
      t.Short(d, 262, {photometric});
      t.BlobOffset(d, 273, t.AddBlob(c.Samples));
      t.Long(d, 279, {uint32_t(c.Samples.size())});
      TIOParamsVals p(nullptr);
      p.ISNATIVEPIXELFORMAT = c.Native;
      TLKBitmap b;
      PageRead r;
      r.Run(t.Build(), &b, p);
      ASSERT_FALSE(r.Abort.load());
      ASSERT_EQ(b.GetPixelFormat(), c.Format);
      const auto* words = static_cast<const uint16_t*>(b.GetScanLine(0));
      for (Integer x = 0; x < 2; ++x)
        values[photometric].push_back(c.Format == lk16g ? words[x] : b.GetPixels(x, 0).g);
    }
    const Integer white = c.Format == lk16g ? 65535 : 255;
    EXPECT_NE(values[1][0], values[1][1]);
    for (size_t x = 0; x < 2; ++x) EXPECT_EQ(values[0][x], white - values[1][x]) << x;
  }
}

// A mask kept from an earlier read takes the next page's alpha, resized to
// the page, and turns opaque for a page without alpha.
TEST(TiffPageSteps, AMaskOfAnEarlierReadTakesTheNextPage) {
  struct Case {
    const char* Name;
    uint16_t Samples;
    std::vector<uint8_t> Alpha;  // one a pixel; empty: the page has none
  } cases[] = {{"RGBA", 4, {40, 140}}, {"RGBA, three pixels", 4, {200, 10, 77}}, {"RGB", 3, {}},
               {"grey and alpha", 2, {5, 250}}};
  TLKMask* mask = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint16_t w = c.Alpha.empty() ? 2 : uint16_t(c.Alpha.size());
    tiffkit::Builder t(true);
    const int d = SizedPage(t, w, 1);
    t.Short(d, 258, std::vector<uint16_t>(c.Samples, 8));
    t.Short(d, 262, {uint16_t(c.Samples == 2 ? 1 : 2)});
    t.Short(d, 277, {c.Samples});
    if (!c.Alpha.empty()) t.Short(d, 338, {2});
    Bytes pixels;
    for (uint16_t x = 0; x < w; ++x)
      for (uint16_t k = 0; k < c.Samples; ++k)
        pixels.push_back(c.Alpha.empty() || k + 1 < c.Samples ? uint8_t(90) : c.Alpha[x]);
    t.BlobOffset(d, 273, t.AddBlob(pixels));
    t.Long(d, 279, {uint32_t(pixels.size())});
    TIOParamsVals p(nullptr);
    TLKBitmap b;
    PageRead r;
    r.Mask = &mask;
    r.Run(t.Build(), &b, p);
    ASSERT_FALSE(r.Abort.load()) << r.Note.Get();
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->GetWidth(), w);
    ASSERT_EQ(mask->GetHeight(), 1);
    for (uint16_t x = 0; x < w; ++x) EXPECT_EQ(mask->GetPixel(x, 0), c.Alpha.empty() ? 255 : c.Alpha[x]) << x;
  }
  delete mask;
}

// Maker-note entries at the edges of the file: data ending at the file's
// last byte is kept; an entry counting as many values as the file has
// bytes is left out even where they would fit (from the file's start).
TEST(TiffPageSteps, MakerNoteEntriesAtTheEndOfTheFile) {
  for (const bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    // Entry 2's 8 bytes at note offset 26 are the note's last, and the
    // note is the file's last block.
    const Bytes note = MakerNote(le, {{{1, 3, 1, 7}, {2, 7, 8, 0x7F00 + 26}}}, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    Bytes file = PageWithNote(le, note);
    const size_t at = size_t(std::search(file.begin(), file.end(), note.begin(), note.begin() + 8) - file.begin());
    ASSERT_EQ(at + note.size(), file.size());
    TIOParamsVals p(nullptr);
    PageRead r;
    r.Run(file, nullptr, p);
    ASSERT_FALSE(r.Abort.load());
    EXPECT_EQ(p.EXIF_MakerNote.GetInteger(1), 7);
    EXPECT_TRUE(p.EXIF_MakerNote.TagExists(2));
    // The same entry counting the file's size of bytes from offset 0.
    tiffkit::Patch32(file, at + 14 + 4, uint32_t(file.size()), le);
    tiffkit::Patch32(file, at + 14 + 8, 0, le);
    r.Run(file, nullptr, p);
    ASSERT_FALSE(r.Abort.load());
    EXPECT_EQ(p.EXIF_MakerNote.GetInteger(1), 7);
    EXPECT_FALSE(p.EXIF_MakerNote.TagExists(2));
  }
}

}  // namespace tiffpagesteps
