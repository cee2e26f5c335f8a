// EXIF and XMP steps a wrong comparison or bound gets wrong: the block
// prefix checked within the given length, the header search at the edges
// of the stream and with directory offsets on either side of its size, the
// thumbnail page fallback, orientation with an alpha channel, the XMP
// prefix length, the EXIF marker ResetEXIF deletes, and the chain end of a
// written block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/exif/lkexif.h"
#include "common/jpeg_kit.h"
#include "common/tiff_builder.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"

namespace exif_steps_test {

using Bytes = std::vector<uint8_t>;

Bytes WithExifPrefix(const Bytes& Tiff, const char* Prefix = "Exif") {
  Bytes out(Prefix, Prefix + 4);
  out.insert(out.end(), {0, 0});
  out.insert(out.end(), Tiff.begin(), Tiff.end());
  return out;
}

// A TIFF holding only a make: enough for the block reader to take it.
Bytes MakeOnlyTiff(const std::string& Make) {
  tiffkit::Builder b(true);
  const int d = b.AddIfd();
  b.Ascii(d, 271, Make);
  return b.Build();
}

// A camera-like TIFF: page 1 an uncompressed 4 x 3 RGB preview in the given
// colour, page 2 a 24 x 16 JPEG in another. With Cut the preview's strip,
// the last bytes of the file, stops half-way.
Bytes TwoPageTiff(TRGB Preview, TRGB Second, bool Cut = false) {
  tiffkit::Builder b(true);
  const int ifd0 = b.AddIfd();
  const int page2 = b.AddIfd();
  const Bytes jpeg = jpegkit::FlatJpeg(24, 16, Second);
  const int blob = b.AddBlob(jpeg);
  Bytes rgb;
  for (int i = 0; i < 12; ++i) rgb.insert(rgb.end(), {Preview.r, Preview.g, Preview.b});
  tiffkit::PreviewPage(b, ifd0, rgb);
  b.Short(page2, 256, {24});
  b.Short(page2, 257, {16});
  b.Short(page2, 259, {6});
  b.BlobOffset(page2, 513, blob);
  b.Long(page2, 514, {static_cast<uint32_t>(jpeg.size())});
  Bytes out = b.Build();
  if (Cut) out.resize(out.size() - rgb.size() / 2);
  return out;
}

// A stream of a few bytes that gives a larger size: the search compares
// directory offsets with the size, whatever the bytes it reads.
class ClaimedSizeStream : public TMemoryStream {
 public:
  explicit ClaimedSizeStream(Int64 Claimed) : Claimed_(Claimed) {}
  Int64 GetSize() override { return Claimed_; }

 private:
  Int64 Claimed_;
};

uint32_t LE32(const Bytes& B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}
uint16_t LE16(const Bytes& B, size_t At) { return uint16_t(B[At] | B[At + 1] << 8); }

TEST(ExifSteps, BlockPrefixIsCheckedWithinTheLength) {
  // "Exif" and its zero byte in memory, but a length that stops before the
  // zero byte: no block.
  const Bytes five = {'E', 'x', 'i', 'f', 0};
  EXPECT_FALSE(CheckEXIFFromStandardBuffer(five.data(), 4));
  // A readable TIFF behind another name is not read.
  const Bytes other = WithExifPrefix(MakeOnlyTiff("Other"), "Exiq");
  TIOParamsVals p(nullptr);
  p.EXIF_MAKE = "kept";
  EXPECT_FALSE(LoadEXIFFromStandardBuffer(other.data(), static_cast<Integer>(other.size()), p));
  EXPECT_EQ(p.EXIF_MAKE, "kept");
  EXPECT_FALSE(p.EXIF_HASEXIF);
  // The same TIFF behind "Exif" is.
  const Bytes block = WithExifPrefix(MakeOnlyTiff("Other"));
  EXPECT_TRUE(LoadEXIFFromStandardBuffer(block.data(), static_cast<Integer>(block.size()), p));
  EXPECT_EQ(p.EXIF_MAKE, "Other");
}

TEST(ExifSteps, CopyOntoItselfChangesNothing) {
  TIOParamsVals p(nullptr);
  p.EXIF_IMAGEDESCRIPTION = "from the EXIF block";
  p.TIFF_IMAGEDESCRIPTION = "from the page";
  p.EXIF_MAKE = "make";
  CopyEXIFFields(p, p);
  EXPECT_EQ(p.EXIF_IMAGEDESCRIPTION, "from the EXIF block");
  EXPECT_EQ(p.EXIF_MAKE, "make");
}

// The header's byte-order mark, magic and first directory offset decide;
// the offset is compared with the stream's size, so each of its bytes is
// tried just inside and just at the size.
TEST(ExifSteps, SearchReadsEveryByteOfTheHeader) {
  auto header = [](bool Le, uint16_t Magic, uint32_t First) {
    Bytes h = Le ? Bytes{'I', 'I', Byte(Magic), Byte(Magic >> 8)} : Bytes{'M', 'M', Byte(Magic >> 8), Byte(Magic)};
    for (int i = 0; i < 4; ++i) h.push_back(Le ? Byte(First >> (8 * i)) : Byte(First >> (8 * (3 - i))));
    return h;
  };
  struct Case {
    std::string name;
    Bytes head;
    size_t at, size;
    Int64 expected;
  };
  std::vector<Case> cases = {
      {"header at the very start", header(true, 42, 8), 0, 64, 0},
      {"header in the last eight bytes", header(true, 42, 8), 56, 64, 56},
      {"big-endian raw-format magic", header(false, 0x4F52, 8), 5, 64, 5},
      {"little-endian other raw-format magic", header(true, 0x5352, 8), 5, 64, 5},
      {"unknown magic", header(true, 43, 8), 5, 64, -1},
      {"half a little-endian mark", {'X', 'I', 42, 0, 8, 0, 0, 0}, 5, 64, -1},
      {"other half of a little-endian mark", {'I', 'X', 42, 0, 8, 0, 0, 0}, 5, 64, -1},
      {"half a big-endian mark", {'X', 'M', 0, 42, 0, 0, 0, 8}, 5, 64, -1},
      {"other half of a big-endian mark", {'M', 'X', 0, 42, 0, 0, 0, 8}, 5, 64, -1},
  };
  for (bool le : {true, false})
    for (int shift : {8, 16, 24}) {
      const uint32_t first = uint32_t{1} << shift;
      const std::string name = std::string(le ? "II" : "MM") + " offset 1 << " + std::to_string(shift);
      cases.push_back({name + " inside", header(le, 42, first), 0, size_t{first} + 1, 0});
      cases.push_back({name + " at the size", header(le, 42, first), 0, size_t{first}, -1});
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data(std::min<size_t>(c.size, 64), 0x55);
    std::copy(c.head.begin(), c.head.end(), data.begin() + static_cast<std::ptrdiff_t>(c.at));
    ClaimedSizeStream m(static_cast<Int64>(c.size));
    m.Write(data.data(), static_cast<Integer>(data.size()));
    m.SetPosition(0);
    EXPECT_EQ(LKSearchEXIFInfo(&m), c.expected);
    EXPECT_EQ(m.GetPosition(), 0);
  }
  // Of two headers the first is the answer; one cut by the end of the
  // window is no header.
  TMemoryStream m;
  m.SetSize(LKEXIF_SEARCHWINDOW + 64);
  std::memset(m.GetMemory(), 0x55, static_cast<size_t>(m.GetSize()));
  const Bytes h = header(true, 42, 8);
  std::memcpy(static_cast<Byte*>(m.GetMemory()) + LKEXIF_SEARCHWINDOW - 7, h.data(), h.size());
  EXPECT_EQ(LKSearchEXIFInfo(&m), -1);
  std::memcpy(static_cast<Byte*>(m.GetMemory()) + 300, h.data(), h.size());
  std::memcpy(static_cast<Byte*>(m.GetMemory()) + 100, h.data(), h.size());
  EXPECT_EQ(LKSearchEXIFInfo(&m), 100);
}

// Page 1 is the thumbnail unless it is black or cannot be read whole;
// page 2 then, unless it is black as well, which leaves no thumbnail.
TEST(ExifSteps, CameraThumbnailFallsBackToThePageAfterABlackOne) {
  const TRGB black{0, 0, 0}, colour{40, 160, 220}, preview{90, 30, 200};
  struct Case {
    const char* name;
    TRGB first, second;
    bool cut;
    Integer width;  // 0: no thumbnail
  } cases[] = {
      {"coloured preview", preview, colour, false, 4},
      {"black preview", black, colour, false, 24},
      {"both black", black, black, false, 0},
      {"cut preview", preview, colour, true, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes tiff = TwoPageTiff(c.first, c.second, c.cut);
    TMemoryStream m;
    m.Write(tiff.data(), static_cast<Integer>(tiff.size()));
    m.SetPosition(0);
    TIOParamsVals p(nullptr);
    ASSERT_TRUE(LKLoadEXIFFromTIFF(&m, p));
    ASSERT_TRUE(p.EXIF_ThumbnailImage);
    if (c.width == 0) {
      EXPECT_TRUE(p.EXIF_ThumbnailImage->IsEmpty());
    } else {
      EXPECT_EQ(p.EXIF_ThumbnailImage->GetWidth(), c.width);
    }
  }
}

// Turning a picture upright turns its alpha channel with it.
TEST(ExifSteps, OrientationTurnsTheAlphaChannelToo) {
  for (Integer orientation : {5, 6, 7, 8}) {
    SCOPED_TRACE(orientation);
    TLKBitmap b(3, 2, lk24RGB);
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 3; ++x) {
        b.SetPixels_lk24RGB(x, y, TRGB{.b = 0, .g = 0, .r = Byte(10 + 3 * x + y)});
        b.SetAlpha(x, y, Byte(10 + 3 * x + y));
      }
    LKAdjustEXIFOrientation(&b, orientation);
    ASSERT_EQ(b.GetWidth(), 2);
    ASSERT_TRUE(b.GetHasAlphaChannel());
    ASSERT_EQ(b.GetAlphaChannel()->GetWidth(), 2);
    for (Integer y = 0; y < 3; ++y)
      for (Integer x = 0; x < 2; ++x) EXPECT_EQ(b.GetAlpha(x, y), b.GetPixels_lk24RGB(x, y).r) << x << "," << y;
  }
}

// The XMP name is told by its first 24 characters: a difference at the
// 24th refuses the payload, one at the 25th does not.
TEST(ExifSteps, XmpNameIsItsFirst24Characters) {
  const std::string ns(LKXMP_NAMESPACE);
  for (size_t changed : {size_t{23}, size_t{24}}) {
    SCOPED_TRACE(changed);
    Bytes b(ns.begin(), ns.end());
    b[changed] = '#';
    b.push_back(0);
    const std::string packet = "<x:xmpmeta/>";
    b.insert(b.end(), packet.begin(), packet.end());
    TIOParamsVals p(nullptr);
    EXPECT_EQ(LKLoadXMPFromJpegTag(b.data(), static_cast<Integer>(b.size()), p), changed >= 24);
    EXPECT_EQ(p.XMP_INFO, changed >= 24 ? packet : "");
  }
}

TEST(ExifSteps, ResetDeletesTheFirstExifMarkerOnly) {
  const Bytes first = WithExifPrefix(MakeOnlyTiff("First"));
  const Bytes second = WithExifPrefix(MakeOnlyTiff("Second"));
  std::vector<Byte> xmp;
  TIOParamsVals src(nullptr);
  src.XMP_INFO = "<x/>";
  LKSaveXMPToJpegTag(src, xmp);
  TIOParamsVals p(nullptr);
  p.JPEG_Markers.AddMarker(0xE1, first.data(), static_cast<Integer>(first.size()));
  p.JPEG_Markers.AddMarker(0xE1, xmp.data(), static_cast<Integer>(xmp.size()));
  p.JPEG_Markers.AddMarker(0xE1, second.data(), static_cast<Integer>(second.size()));
  p.ResetEXIF();
  ASSERT_EQ(p.JPEG_Markers.GetCount(), 2);
  EXPECT_EQ(p.JPEG_Markers.GetMarkerLength(0), static_cast<Integer>(xmp.size()));
  ASSERT_EQ(p.JPEG_Markers.GetMarkerLength(1), static_cast<Integer>(second.size()));
  EXPECT_EQ(std::memcmp(p.JPEG_Markers.GetMarkerData(1), second.data(), second.size()), 0);
}

// A written block is "Exif", two zeros and a little TIFF whose first
// directory links to the thumbnail's, which ends the chain.
TEST(ExifSteps, WrittenBlockEndsItsChainAtTheThumbnail) {
  TIOParamsVals p(nullptr);
  p.EXIF_HASEXIF = true;
  p.EXIF_MAKE = "Velmoran Optics";
  TLKBitmap* thumb = p.GetEXIF_ThumbnailImage();
  thumb->Allocate(16, 12, lk24RGB);
  for (Integer y = 0; y < 12; ++y)
    for (Integer x = 0; x < 16; ++x) thumb->SetPixels_lk24RGB(x, y, TRGB{Byte(10 * x), Byte(20 * y), 99});
  std::vector<Byte> block;
  SaveEXIFToStandardBuffer(p, block);
  ASSERT_GT(block.size(), 14u);
  ASSERT_EQ(std::memcmp(block.data(), "Exif\0\0II", 8), 0);
  const Bytes tiff(block.begin() + 6, block.end());
  const uint32_t first = LE32(tiff, 4);
  ASSERT_LT(first + 2, tiff.size());
  const uint32_t second = LE32(tiff, first + 2 + 12u * LE16(tiff, first));
  ASSERT_NE(second, 0u);
  ASSERT_LT(second + 2, tiff.size());
  EXPECT_EQ(LE32(tiff, second + 2 + 12u * LE16(tiff, second)), 0u);
  TIOParamsVals back(nullptr);
  ASSERT_TRUE(LoadEXIFFromStandardBuffer(block.data(), static_cast<Integer>(block.size()), back));
  ASSERT_TRUE(back.EXIF_ThumbnailImage);
  EXPECT_EQ(back.EXIF_ThumbnailImage->GetWidth(), 16);
}

}  // namespace exif_steps_test
