// The I/O unit's lossless-transform, quality and injection services on
// files and streams: results, and files left untouched when they fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/file_kit.h"
#include "codecs/jpeg/jpegfilt.h"
#include "core/lkbitmap.h"
#include "io/lkjpegtransform.h"
#include "io/lumerakio.h"

namespace fs = std::filesystem;

namespace {

using filekit::Bytes;
using filekit::LoadFile;
using filekit::SaveFile;
// Each test runs in its own temporary folder, prefixed "lkiox_". Files() counts what is in it, so
// a transform that leaves a stray working file shows up as an extra count.
struct XformTempDir : filekit::TempDir {
  XformTempDir() : filekit::TempDir("lkiox_") {}
};

// Builds a W x H 24-bit RGB gradient and encodes it as JPEG bytes at the given Quality, greyscale
// when Grey is set. For each pixel, red is x*5, green is y*7 and blue is x+y, each wrapping
// through Byte; pixel (10, 3), for example, is {50, 21, 13}.
Bytes XformJpeg(Integer W, Integer H, Integer Quality = 80, bool Grey = false) {
  TLKBitmap bmp(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<TRGB*>(bmp.GetScanLine(y));
    for (Integer x = 0; x < W; ++x) row[x] = TRGB{Byte(x * 5), Byte(y * 7), Byte(x + y)};
  }
  TIOParamsVals params;
  params.JPEG_QUALITY = Quality;
  if (Grey) params.JPEG_COLORSPACE = ioJPEG_GRAYLEV;
  TMemoryStream ms;
  TProgressRec pr;
  WriteJPegStream(&ms, &bmp, params, pr);
  const auto* p = static_cast<const Byte*>(ms.GetMemory());
  return Bytes(p, p + ms.GetSize());
}

// Reads a JPEG file with its metadata.
bool ReadFile(const std::string& name, TLKBitmap& bmp, TIOParamsVals& params) {
  // Failure is reported through the progress record's abort flag rather than a return value, so
  // the result is true exactly when the reader left that flag clear.
  TFileStream fs(name, fmOpenRead);
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  ReadJPegStream(&fs, nullptr, &bmp, params, pr, false, false, true, false, false, false, -1);
  return !abort.load();
}

TEST(JpegTransformFiles, InPlaceTransformReplacesTheFileOnlyOnSuccess) {
  XformTempDir dir;
  const std::string name = dir / "pic.jpg";
  const Bytes original = XformJpeg(48, 32);
  SaveFile(name, original);

  // The file gets an unusual mode before the transform, so a replacement written with default
  // permissions would fail the check that follows.
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Rotating the 48 x 32 picture by 90 degrees swaps its sides, which the read-back checks as 32
  // wide and 48 high.
  ASSERT_TRUE(JpegLosslessTransform2(name, jtRotate90, false, jcCopyAll, TRect{}));
  // The replaced file keeps its permissions.
  EXPECT_EQ(fs::status(name).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  TLKBitmap bmp;
  TIOParamsVals params;
  ASSERT_TRUE(ReadFile(name, bmp, params));
  EXPECT_EQ(bmp.GetWidth(), 32);
  EXPECT_EQ(bmp.GetHeight(), 48);
  // Only the picture remains, so no temporary output of the in-place replace is left behind.
  EXPECT_EQ(dir.Files(), 1u);

  // A crop outside the picture fails, with its cause: the file stays
  // exactly as it was.
  const Bytes rotated = LoadFile(name);
  TLKAbortNote crop;
  // The rectangle starts at 500, far beyond the 32 x 48 rotated picture, so the cut is refused and
  // the reason lands in crop.
  EXPECT_FALSE(JpegLosslessTransform2(name, jtCut, false, jcCopyAll, TRect{500, 500, 600, 600}, &crop));
  EXPECT_NE(crop.Get().find("does not fit"), std::string::npos) << crop.Get();
  EXPECT_TRUE(LoadFile(name) == rotated);
  EXPECT_EQ(dir.Files(), 1u);

  // Not a JPEG at all, cut short, or a file that is not there.
  const std::string text = dir / "text.jpg";
  SaveFile(text, Bytes(200, 'a'));
  TLKAbortNote none;
  EXPECT_FALSE(JpegLosslessTransform2(text, jtRotate180, false, jcCopyNone, TRect{}, &none));
  EXPECT_EQ(none.Get(), "JPEG: the input is no JPEG");
  EXPECT_TRUE(LoadFile(text) == Bytes(200, 'a'));
  EXPECT_EQ(dir.Files(), 2u);
  const std::string cut = dir / "cut.jpg";
  // The first 300 bytes of a valid JPEG make a truncated file. Only the "JPEG: " prefix of its
  // reason is checked, not the wording.
  SaveFile(cut, Bytes(original.begin(), original.begin() + 300));
  TLKAbortNote short_;
  EXPECT_FALSE(JpegLosslessTransform2(cut, jtRotate180, false, jcCopyNone, TRect{}, &short_));
  EXPECT_EQ(short_.Get().rfind("JPEG: ", 0), 0u) << short_.Get();
  TLKAbortNote missing;
  // For a file that is not there, the reason must carry the file's name.
  EXPECT_FALSE(JpegLosslessTransform2(dir / "missing.jpg", jtRotate180, false, jcCopyNone, TRect{}, &missing));
  EXPECT_NE(missing.Get().find("missing.jpg"), std::string::npos) << missing.Get();
}

TEST(JpegTransformFiles, FileToFileAndStreams) {
  XformTempDir dir;
  const std::string in = dir / "in.jpg", out = dir / "out.jpg";
  SaveFile(in, XformJpeg(40, 24));
  // A missing input and an output in a folder that does not exist both fail, and neither creates
  // out.
  EXPECT_FALSE(JpegLosslessTransform(dir / "missing.jpg", out, jtRotate90, false, jcCopyNone, TRect{}));
  EXPECT_FALSE(JpegLosslessTransform(in, dir / "no/such/folder.jpg", jtRotate90, false, jcCopyNone, TRect{}));
  EXPECT_FALSE(fs::exists(out));

  // A failed transform over an existing output keeps that output.
  SaveFile(out, Bytes{1, 2, 3});
  // A rectangle with a negative left edge is refused, and the bytes already at out stay as they
  // were.
  EXPECT_FALSE(JpegLosslessTransform(in, out, jtCut, true, jcCopyNone, TRect{-1, 0, 5, 5}));
  EXPECT_TRUE(LoadFile(out) == (Bytes{1, 2, 3}));
  // With the fourth argument true, the output reads back as greyscale. The cut widens to whole
  // 8-pixel blocks: left 17 goes down to 16 and right 30 goes up to 32, giving 16 wide, while rows
  // 0..7 give 8 high.
  ASSERT_TRUE(JpegLosslessTransform(in, out, jtCut, true, jcCopyNone, TRect{17, 0, 30, 7}));
  const std::string fresh = dir / "fresh.jpg";
  // A newly created output is checked to be readable by others. It is then removed so that the
  // folder holds only in and out.
  ASSERT_TRUE(JpegLosslessTransform(in, fresh, jtNone, false, jcCopyNone, TRect{}));
  EXPECT_TRUE((fs::status(fresh).permissions() & fs::perms::others_read) != fs::perms::none);
  fs::remove(fresh);
  TLKBitmap bmp;
  TIOParamsVals params;
  ASSERT_TRUE(ReadFile(out, bmp, params));
  EXPECT_EQ(params.JPEG_COLORSPACE, ioJPEG_GRAYLEV);
  EXPECT_EQ(bmp.GetWidth(), 16);  // grey MCUs are 8 pixels: x 16 .. 31
  EXPECT_EQ(bmp.GetHeight(), 8);
  EXPECT_EQ(dir.Files(), 2u);

  TMemoryStream src, dst;
  const Bytes jpeg = XformJpeg(16, 16);
  src.Write(jpeg.data(), static_cast<Integer>(jpeg.size()));
  // Writing leaves the stream positioned at its end, so it is rewound before the transform reads
  // it.
  src.SetPosition(0);
  EXPECT_TRUE(JpegLosslessTransformStream(&src, &dst, jtTranspose, false, jcCopyNone, TRect{}));
  TMemoryStream empty, sink;
  // An empty source stream has no JPEG in it, so the stream transform returns false.
  EXPECT_FALSE(JpegLosslessTransformStream(&empty, &sink, jtTranspose, false, jcCopyNone, TRect{}));
}

TEST(JpegQualityFiles, MeanOfTheTables) {
  XformTempDir dir;
  const std::string name = dir / "q.jpg";
  SaveFile(name, XformJpeg(16, 16, 75));
  // For this picture, the estimate averaged over the tables comes back as the quality it was
  // written with.
  EXPECT_EQ(LKCalcJpegFileQuality(name), 75);
  // A grey picture has one table: its own estimate.
  SaveFile(name, XformJpeg(16, 16, 75, true));
  EXPECT_EQ(LKCalcJpegFileQuality(name), 75);
  TMemoryStream none;
  // Fourteen bytes with no quantisation tables make the estimate 0 rather than an error.
  none.Write("no tables here", 14);
  none.SetPosition(0);
  EXPECT_EQ(LKCalcJpegStreamQuality(&none), 0);
  // A missing file throws instead of returning 0, unlike the stream version on bad data.
  EXPECT_THROW(LKCalcJpegFileQuality(dir / "missing.jpg"), EFOpenError);
}

TEST(JpegInjectFiles, IptcRoundTripAndUntouchedFileOnFailure) {
  XformTempDir dir;
  const std::string name = dir / "pic.jpg";
  SaveFile(name, XformJpeg(24, 24));
  TLumerakIO io;
  std::vector<Integer> reports;
  // Every progress percentage is collected; the last one reported must be 100.
  io.OnProgress = [&](TObject*, Integer p) { reports.push_back(p); };
  io.GetIOParams()->IPTC_Records.AddStringItem(2, 120, "A caption");
  ASSERT_TRUE(io.InjectJpegIPTC(name));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), 100);
  EXPECT_EQ(dir.Files(), 1u);
  TLKBitmap bmp;
  TIOParamsVals params;
  ASSERT_TRUE(ReadFile(name, bmp, params));
  ASSERT_EQ(params.IPTC_Records.GetCount(), 1);
  EXPECT_EQ(params.IPTC_Records.GetStrings(0), "A caption");

  // A block too large for one marker: false, and the file is unchanged.
  const Bytes before = LoadFile(name);
  // 66000 bytes exceeds the 65535 that a JPEG segment's 16-bit length can hold, so the injection
  // fails, and the file must be byte-for-byte unchanged.
  io.GetIOParams()->IPTC_Records.AddStringItem(2, 25, std::string(66000, 'k'));
  EXPECT_FALSE(io.InjectJpegIPTC(name));
  EXPECT_TRUE(LoadFile(name) == before);
  EXPECT_EQ(dir.Files(), 1u);
  // A missing target throws rather than returning false.
  EXPECT_THROW(io.InjectJpegIPTC(dir / "missing.jpg"), EFOpenError);
}

// Segments put right after the start-of-image marker.
Bytes WithSegments(const Bytes& Jpeg, const std::vector<std::pair<Byte, std::string>>& Segments) {
  // Keeps the two start-of-image bytes, then writes each segment as 0xFF, its code, and a
  // big-endian length that counts the two length bytes plus the body. A 29-byte body, for example,
  // gets length 31, written as 0x00 0x1F. Bodies must stay under 65534 bytes.
  Bytes out(Jpeg.begin(), Jpeg.begin() + 2);
  for (const auto& [code, body] : Segments) {
    const size_t len = body.size() + 2;
    out.insert(out.end(), {0xFF, code, Byte(len >> 8), Byte(len)});
    out.insert(out.end(), body.begin(), body.end());
  }
  out.insert(out.end(), Jpeg.begin() + 2, Jpeg.end());
  return out;
}

// What exiftool reads of a file, one "[group] name : value" line a tag.
std::string ExifToolTags(const std::string& File) {
  const std::string out = File + ".tags";
  // Any nonzero exit status yields an empty string, which makes the callers' find checks fail with
  // the dump printed.
  if (std::system(("exiftool -a -u -s -G1 '" + File + "' > '" + out + "' 2>/dev/null").c_str()) != 0) return "";
  const Bytes b = LoadFile(out);
  fs::remove(out);
  return std::string(b.begin(), b.end());
}

// An injection replaces only what it is about: the IPTC resource of the
// resource block (its resolution and clipping path stay), or the EXIF
// block (the XMP packet stays), as exiftool reads the files.
TEST(JpegInjectFiles, InjectionsKeepTheBlocksTheyAreNotAbout) {
  // The comparison relies on exiftool's reading of the file, so the test is skipped where the tool
  // is absent.
  if (!filekit::HaveTool("exiftool")) GTEST_SKIP() << "no exiftool";
  // Builds one Photoshop image resource: "8BIM", a 16-bit id, and a Pascal name (a length byte
  // plus the name) padded to an even size. Then comes a 32-bit big-endian data size and the data,
  // padded to even. An empty name takes two bytes: the zero length and one pad.
  auto resource = [](int Id, const std::string& Data, const std::string& Name) {
    std::string r = "8BIM";
    r += char(Id >> 8), r += char(Id & 0xFF), r += char(Name.size()), r += Name;
    if (Name.size() % 2 == 0) r += '\0';
    for (int shift : {24, 16, 8, 0}) r += char(Data.size() >> shift);
    r += Data;
    if (Data.size() % 2) r += '\0';
    return r;
  };
  TLKIPTCInfoList old;
  old.AddStringItem(2, 120, "old caption");
  const Bytes items = old.SaveToStandardBuffer(false);
  // The resource block starts with its "Photoshop 3.0" signature and its terminating zero, 14
  // bytes in all. It then holds four resources, so the test can see whether the IPTC one is
  // replaced alone.
  const std::string block = std::string("Photoshop 3.0\0", 14) +
                            resource(0x03ED, std::string("\0\x60\0\0\0\1\0\1\0\x60\0\0\0\1\0\1", 16), "") +
                            resource(0x0404, std::string(items.begin(), items.end()), "") +
                            resource(0x07D0, std::string(26 * 3, '\0'), "Path 1") +
                            resource(0x0BB7, "\x06Path 1", "");
  // The XMP namespace header and its terminating zero are 29 bytes; the packet that follows
  // carries a title for the check afterwards.
  const std::string xmp =
      std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
      "<rdf:li xml:lang=\"x-default\">Xmp title</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF>"
      "</x:xmpmeta>";
  XformTempDir dir;
  const std::string name = dir / "pic.jpg";
  // The APP1 segment with XMP comes first and then the APP13 segment with the resources, both
  // placed directly after the start-of-image marker.
  SaveFile(name, WithSegments(XformJpeg(24, 16), {{0xE1, xmp}, {0xED, block}}));
  const std::string before = ExifToolTags(name);
  // Both blocks are confirmed readable before any injection, so their presence afterwards shows
  // they were kept rather than never being seen.
  ASSERT_NE(before.find("Xmp title"), std::string::npos) << before;
  ASSERT_NE(before.find("ClippingPathName"), std::string::npos) << before;

  TLumerakIO io;
  io.GetIOParams()->IPTC_Records.AddStringItem(2, 120, "new caption");
  ASSERT_TRUE(io.InjectJpegIPTC(name));
  io.GetIOParams()->EXIF_HASEXIF = true;
  io.GetIOParams()->EXIF_MAKE = "Injected make";
  ASSERT_TRUE(io.InjectJpegEXIF(name));
  const std::string after = ExifToolTags(name);
  // Each expected line includes exiftool's column padding, so these strings depend on the exact -s
  // -G1 output layout.
  for (const char* kept : {"[XMP-dc]        Title                           : Xmp title",
                           "[Photoshop]     XResolution                     : 96",
                           "[Photoshop]     Photoshop_0x07d0", "[Photoshop]     ClippingPathName                : Path 1",
                           "[IPTC]          Caption-Abstract                : new caption",
                           "[IFD0]          Make                            : Injected make"})
    EXPECT_NE(after.find(kept), std::string::npos) << kept << "\n" << after;
  // The earlier caption is gone, which shows the IPTC resource was replaced and not added
  // alongside the old one.
  EXPECT_EQ(after.find("old caption"), std::string::npos) << after;
}

TEST(JpegInjectFiles, ExifFileAndStreams) {
  XformTempDir dir;
  const std::string name = dir / "pic.jpg";
  const Bytes jpeg = XformJpeg(24, 16);
  SaveFile(name, jpeg);
  TLumerakIO io;
  TIOParamsVals* p = io.GetIOParams();
  p->EXIF_HASEXIF = true;
  p->EXIF_MAKE = "Abcdef";
  ASSERT_TRUE(io.InjectJpegEXIF(name));
  const Bytes injected = LoadFile(name);
  const std::string exif = "Exif";
  // The EXIF identifier must appear in the injected file.
  EXPECT_NE(std::search(injected.begin(), injected.end(), exif.begin(), exif.end()), injected.end());
  TLKBitmap bmp;
  TIOParamsVals read;
  EXPECT_TRUE(ReadFile(name, bmp, read));

  TMemoryStream src, dst;
  src.Write(jpeg.data(), static_cast<Integer>(jpeg.size()));
  src.SetPosition(0);
  EXPECT_TRUE(io.InjectJpegEXIFStream(&src, &dst));
  // Injecting into a stream from the same original must give exactly as many bytes as the file
  // injection did.
  EXPECT_EQ(dst.GetSize(), static_cast<Int64>(injected.size()));
  // The source is rewound so that the IPTC injection also reads the JPEG from its start.
  src.SetPosition(0);
  TMemoryStream dst2;
  p->IPTC_Records.AddStringItem(2, 5, "title");
  EXPECT_TRUE(io.InjectJpegIPTCStream(&src, &dst2));
}

}  // namespace
