// Metadata injection into JPEG streams, the quality estimate and the EXIF
// and XMP blocks of APP1 markers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codecs/exif/lkexif.h"
#include "codecs/jpeg/jpegfilt.h"
#include "codecs/jpeg/jpegxform.h"
#include "codecs/tiff/tifwrite_exif.h"
#include "core/lkbitmap.h"
#include "common/file_kit.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<Byte>;

// Copies the stream's whole contents from its memory buffer, whatever its current position, so the
// result holds every byte written so far.
Bytes InjectStreamBytes(TMemoryStream& ms) {
  const auto* p = static_cast<const Byte*>(ms.GetMemory());
  return Bytes(p, p + ms.GetSize());
}

// A small colour picture through the JPEG writer, with Markers in the
// parameters (written after the writer's own JFIF header, sorted by code).
Bytes JpegWithMarkers(const std::vector<std::pair<Byte, std::string>>& Markers, Integer Quality = 80,
                      Integer W = 40, Integer H = 30) {
  // Fills a gradient so the scan data is not uniform. With the default 40 by 30 size no channel
  // wraps: x*6 peaks at 234, y*8 at 232 and (x^y)*4 at 252. Larger sizes are cut to the low byte
  // by the Byte cast.
  TLKBitmap bmp(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<TRGB*>(bmp.GetScanLine(y));
    for (Integer x = 0; x < W; ++x) row[x] = TRGB{Byte(x * 6), Byte(y * 8), Byte((x ^ y) * 4)};
  }
  TIOParamsVals params;
  params.JPEG_QUALITY = Quality;
  // Each pair is a marker code and its payload; the size is passed explicitly, so payloads with
  // embedded zero bytes survive.
  for (const auto& m : Markers)
    params.JPEG_Markers.AddMarker(m.first, m.second.data(), static_cast<Integer>(m.second.size()));
  TMemoryStream ms;
  TProgressRec pr;
  // The writer's return value is not checked; a failed write shows up later as missing or broken
  // segments.
  WriteJPegStream(&ms, &bmp, params, pr);
  return InjectStreamBytes(ms);
}

// The code is the byte after FF; the payload leaves out the two length bytes.
struct Segment {
  int code;
  std::string payload;
};

// Header segments before the first scan, in order.
std::vector<Segment> Segments(const Bytes& d) {
  // Walks the header from just after the two-byte start-of-image marker. It stops at the
  // start-of-scan marker, at a byte that is not FF, or when fewer than four bytes remain. The
  // big-endian length counts itself, so a length of 16 gives a 14-byte payload and the next marker
  // 18 bytes on.
  std::vector<Segment> out;
  std::size_t i = 2;
  while (i + 4 <= d.size() && d[i] == 0xFF && d[i + 1] != 0xDA) {
    const std::size_t len = (d[i + 2] << 8) | d[i + 3];
    out.push_back({d[i + 1], std::string(reinterpret_cast<const char*>(&d[i + 4]), len - 2)});
    i += 2 + len;
  }
  return out;
}

// Reduces the segments to their marker codes so the tests can compare segment order as one vector.
std::vector<int> Codes(const std::vector<Segment>& s) {
  std::vector<int> c;
  for (const Segment& x : s) c.push_back(x.code);
  return c;
}

// Everything from the first scan on (the picture data).
Bytes ScanData(const Bytes& d) {
  // Uses the same walk as Segments, but keeps everything from the start-of-scan marker on.
  // Comparing two results checks that the compressed picture and the end marker were left
  // untouched.
  std::size_t i = 2;
  while (i + 4 <= d.size() && d[i] == 0xFF && d[i + 1] != 0xDA) i += 2 + ((d[i + 2] << 8) | d[i + 3]);
  return Bytes(d.begin() + static_cast<long>(i), d.end());
}

// Removes the first segment with Code.
Bytes WithoutSegment(Bytes d, int Code) {
  // Works on its own copy. It stops at the first byte that is not FF and returns the input
  // unchanged when no segment has that code.
  std::size_t i = 2;
  while (i + 4 <= d.size() && d[i] == 0xFF) {
    const std::size_t len = (d[i + 2] << 8) | d[i + 3];
    if (d[i + 1] == Code) {
      d.erase(d.begin() + static_cast<long>(i), d.begin() + static_cast<long>(i + 2 + len));
      return d;
    }
    i += 2 + len;
  }
  return d;
}

// The ok field holds the injector's return value. The out field holds whatever reached the
// destination, even on failure. The reports field collects each progress percentage in order.
struct InjectResult {
  bool ok = false;
  Bytes out;
  std::vector<Integer> reports;
};

// The source is rewound after writing, so the injector reads the stream from its first byte.
InjectResult InjectIPTC(const Bytes& in, const TLKIPTCInfoList& list) {
  TMemoryStream src, dst;
  src.Write(in.data(), static_cast<Integer>(in.size()));
  src.SetPosition(0);
  InjectResult r;
  TProgressRec pr;
  // The callback captures r by reference, and r outlives the injection call, so every report lands
  // in the result.
  pr.OnProgress = [&](TObject*, Integer p) { r.reports.push_back(p); };
  r.ok = LKJpegInjectIPTC(&src, &dst, list, pr);
  r.out = InjectStreamBytes(dst);
  return r;
}

// No progress callback is set here, so reports stays empty for EXIF injection.
InjectResult InjectEXIF(const Bytes& in, TIOParamsVals& params) {
  TMemoryStream src, dst;
  src.Write(in.data(), static_cast<Integer>(in.size()));
  src.SetPosition(0);
  InjectResult r;
  TProgressRec pr;
  r.ok = LKJpegInjectEXIF(&src, &dst, params, pr);
  r.out = InjectStreamBytes(dst);
  return r;
}

// Each string is built with an explicit length; a plain literal would end at its first zero byte
// and lose the rest of the payload.
const std::string kExifApp1 = std::string("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20);
const std::string kXmpApp1 = std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
const std::string kOldIptc = std::string("Photoshop 3.0\0old", 17);

// ---- IPTC injection

// A resource of a resource block: signature, id, empty name, size, data
// and its padding byte.
std::string Resource(int Id, const std::string& Data) {
  // Layout: signature, two-byte big-endian id, two zero bytes for the empty name, four-byte
  // big-endian size, data, and one pad byte when the size is odd. For example, "path points" is 11
  // bytes, so the size field reads 00 00 00 0B and the resource takes 4+2+2+4+11+1 = 24 bytes. The
  // size field does not count the pad.
  std::string r = "8BIM";
  r += char(Id >> 8), r += char(Id & 0xFF), r += std::string(2, '\0');
  for (int shift : {24, 16, 8, 0}) r += char(Data.size() >> shift);
  r += Data;
  if (Data.size() & 1) r += '\0';
  return r;
}
// Sixteen bytes of data need no pad, so this resource is 28 bytes. The block head is 14 bytes,
// counting its terminating zero.
const std::string kResolution = Resource(0x03ED, std::string("\0\x48\0\0\0\1\0\1\0\x48\0\0\0\1\0\1", 16));
const std::string kClipping = Resource(0x07D0, "path points");
const std::string kResourceHead = std::string("Photoshop 3.0\0", 14);

// An IPTC resource holding one title.
std::string IptcResource(const std::string& Title) {
  // The unheaded buffer is wrapped in an 0x0404 resource by hand. The test compares the headed
  // form, SaveToStandardBuffer(true), with a whole APP13 payload.
  TLKIPTCInfoList items;
  items.AddStringItem(2, 5, Title);
  const Bytes b = items.SaveToStandardBuffer(false);
  return Resource(0x0404, std::string(b.begin(), b.end()));
}

// The texts of the IPTC items of a resource block, read back.
std::vector<std::string> IptcOf(const std::string& Block) {
  // Loads a whole APP13 payload, head included, and returns the text of every item in order.
  TLKIPTCInfoList l;
  l.LoadFromStandardBuffer(Block.data(), static_cast<Integer>(Block.size()));
  std::vector<std::string> texts;
  for (Integer i = 0; i < l.GetCount(); ++i) texts.push_back(l.GetStrings(i));
  return texts;
}

TEST(JpegInjectIPTC, ReplacesOnlyTheIptcResourceOrPlacesOneBlock) {
  TLKIPTCInfoList list;
  list.AddStringItem(2, 120, "caption");
  // This is the exact APP13 payload expected when the injector has to create a new block rather
  // than edit an existing one.
  const std::string block = [&] {
    const Bytes b = list.SaveToStandardBuffer(true);
    return std::string(b.begin(), b.end());
  }();
  const std::string oldIptc = IptcResource("old title");
  // A resource block with a resolution, the IPTC items and a clipping path.
  const std::string resources = kResourceHead + kResolution + oldIptc + kClipping;
  // The writer puts its own APP0 first, then these markers by code: E1, ED, FE.
  const Bytes withApp0 = JpegWithMarkers({{0xE1, kExifApp1}, {0xED, resources}, {0xFE, "note"}});
  const Bytes noApp13 = JpegWithMarkers({{0xE1, kExifApp1}, {0xFE, "note"}});
  // The expected codes cover only the leading header segments; segments after them are not
  // compared.
  const struct {
    const char* name;
    Bytes in;
    std::vector<int> codes;  // header segments before the tables
    bool kept;               // the other resources are there
  } cases[] = {
      // The block keeps its place and its other resources.
      {"in place", withApp0, {0xE0, 0xE1, 0xED, 0xFE}, true},
      {"in place without APP0", WithoutSegment(withApp0, 0xE0), {0xE1, 0xED, 0xFE}, true},
      // A file without one gets it right after the APP0, or the first APP1.
      {"after APP0", noApp13, {0xE0, 0xED, 0xE1, 0xFE}, false},
      {"after APP1", WithoutSegment(noApp13, 0xE0), {0xE1, 0xED, 0xFE}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InjectResult r = InjectIPTC(c.in, list);
    EXPECT_TRUE(r.ok);
    std::vector<Segment> segs = Segments(r.out);
    std::vector<int> codes = Codes(segs);
    // Cuts the actual list to the expected length so later segments are ignored; a shorter actual
    // list still fails the comparison.
    codes.resize(std::min(codes.size(), c.codes.size()));
    EXPECT_EQ(codes, c.codes);
    int iptcCount = 0;
    // Each APP13 must now hold only the caption. A preserved block must also keep the resolution
    // resource first and the clipping path last, and the count below rules out a second block.
    for (const Segment& s : segs)
      if (s.code == 0xED) {
        ++iptcCount;
        EXPECT_EQ(IptcOf(s.payload), std::vector<std::string>{"caption"});
        if (!c.kept) {
          EXPECT_EQ(s.payload, block);
          continue;
        }
        // The first 14 + 28 = 42 bytes must be the head followed by the resolution resource.
        EXPECT_EQ(s.payload.substr(0, 14 + kResolution.size()), kResourceHead + kResolution);
        EXPECT_EQ(s.payload.substr(s.payload.size() - kClipping.size()), kClipping);
      }
    EXPECT_EQ(iptcCount, 1);
    // The picture itself is copied byte for byte.
    EXPECT_TRUE(ScanData(r.out) == ScanData(c.in));
    // Progress must be reported at least once, never go backwards, and end at or below 100.
    ASSERT_FALSE(r.reports.empty());
    EXPECT_TRUE(std::is_sorted(r.reports.begin(), r.reports.end()));
    EXPECT_LE(r.reports.back(), 100);
  }

  // An empty list takes the IPTC resource out and keeps the others; a
  // block of nothing else goes, and a later block loses its stale items.
  const InjectResult cleared = InjectIPTC(withApp0, TLKIPTCInfoList());
  EXPECT_TRUE(cleared.ok);
  for (const Segment& s : Segments(cleared.out))
    if (s.code == 0xED) EXPECT_EQ(s.payload, kResourceHead + kResolution + kClipping);
  // Two APP13 segments: the first holds only the old IPTC resource, the second holds it plus a
  // clipping path.
  const Bytes twice =
      JpegWithMarkers({{0xED, kResourceHead + oldIptc}, {0xED, kResourceHead + oldIptc + kClipping}});
  const InjectResult second = InjectIPTC(twice, list);
  EXPECT_TRUE(second.ok);
  std::vector<std::string> blocks;
  for (const Segment& s : Segments(second.out))
    if (s.code == 0xED) blocks.push_back(s.payload);
  // Asserted, not expected, so the indexing below never runs past the vector.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(IptcOf(blocks[0]), std::vector<std::string>{"caption"});
  EXPECT_EQ(blocks[1], kResourceHead + kClipping);
}

TEST(JpegInjectIPTC, RefusalsAndEmptyList) {
  // The only APP13 here holds nothing but the IPTC resource, so clearing it leaves no resource to
  // keep.
  const Bytes in = JpegWithMarkers({{0xED, kResourceHead + IptcResource("old")}});
  // An empty list removes the old block and still counts as placed.
  TLKIPTCInfoList empty;
  const InjectResult cleared = InjectIPTC(in, empty);
  EXPECT_TRUE(cleared.ok);
  // The APP0 is still first and no APP13 remains: the whole segment goes, not just its resource.
  EXPECT_EQ(Codes(Segments(cleared.out)).front(), 0xE0);
  for (const Segment& s : Segments(cleared.out)) EXPECT_NE(s.code, 0xED);

  // A block longer than one marker can hold is refused, not wrapped.
  TLKIPTCInfoList big;
  // 70000 bytes cannot fit in a segment whose length field is 16 bits. The two calls cover both
  // replacing an existing block and adding a new one.
  big.AddStringItem(2, 120, std::string(70000, 'x'));
  EXPECT_FALSE(InjectIPTC(in, big).ok);
  EXPECT_FALSE(InjectIPTC(WithoutSegment(in, 0xED), big).ok);

  // A byte after FF that starts no marker stops the copy.
  TLKIPTCInfoList list;
  list.AddStringItem(2, 5, "t");
  Bytes bad = in;
  // The two bytes go right after the start-of-image marker, where the header walk meets them
  // first.
  bad.insert(bad.begin() + 2, {0xFF, 0x05});
  EXPECT_FALSE(InjectIPTC(bad, list).ok);
  // A segment cut short by the end of the input.
  EXPECT_FALSE(InjectIPTC(Bytes(in.begin(), in.begin() + 30), list).ok);
  // Nowhere to place the block.
  EXPECT_FALSE(InjectIPTC(WithoutSegment(WithoutSegment(in, 0xE0), 0xED), list).ok);
}

// ---- EXIF injection

TEST(JpegInjectEXIF, ReplacesTheExifBlockAndKeepsXmp) {
  // The expected APP1 payload is the serializer's own output, so the injector must copy it byte
  // for byte.
  TIOParamsVals params;
  params.EXIF_HASEXIF = true;
  params.EXIF_MAKE = "Velmoran Test";
  std::vector<Byte> block;
  SaveEXIFToStandardBuffer(params, block);
  const std::string want(block.begin(), block.end());

  // The cases expect the EXIF APP1 ahead of the XMP one in this input.
  const Bytes withApp0 = JpegWithMarkers({{0xE1, kExifApp1}, {0xE1, kXmpApp1}, {0xED, kOldIptc}});
  const Bytes xmpOnly = JpegWithMarkers({{0xE1, kXmpApp1}, {0xED, kOldIptc}});
  const struct {
    const char* name;
    Bytes in;
    std::vector<int> codes;
  } cases[] = {
      {"in place", withApp0, {0xE0, 0xE1, 0xE1, 0xED}},
      {"in place without APP0", WithoutSegment(withApp0, 0xE0), {0xE1, 0xE1, 0xED}},
      {"after APP0", xmpOnly, {0xE0, 0xE1, 0xE1, 0xED}},
      {"before the XMP", WithoutSegment(xmpOnly, 0xE0), {0xE1, 0xE1, 0xED}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InjectResult r = InjectEXIF(c.in, params);
    EXPECT_TRUE(r.ok);
    const std::vector<Segment> segs = Segments(r.out);
    std::vector<int> codes = Codes(segs);
    codes.resize(std::min(codes.size(), c.codes.size()));
    EXPECT_EQ(codes, c.codes);
    std::vector<std::string> app1;
    for (const Segment& s : segs)
      if (s.code == 0xE1) app1.push_back(s.payload);
    // Exactly two APP1 segments means the old EXIF block was replaced, not joined by a new one,
    // and the XMP payload must be unchanged.
    ASSERT_EQ(app1.size(), 2u);
    EXPECT_EQ(app1[0], want);
    EXPECT_EQ(app1[1], kXmpApp1);
    EXPECT_TRUE(ScanData(r.out) == ScanData(c.in));
  }
}

TEST(JpegInjectEXIF, OversizeBlockIsRefused) {
  TIOParamsVals params;
  params.EXIF_HASEXIF = true;
  // A 70000-byte comment pushes the block past what one segment length can describe.
  params.EXIF_USERCOMMENT = std::string(70000, 'c');
  EXPECT_FALSE(InjectEXIF(JpegWithMarkers({}), params).ok);
}

// ---- quality estimate

std::vector<Integer> Quality(const Bytes& d, Integer* count) {
  TMemoryStream ms;
  // Nothing is written for empty input, so data() of an empty vector is never passed on.
  if (!d.empty()) ms.Write(d.data(), static_cast<Integer>(d.size()));
  ms.SetPosition(0);
  std::vector<Integer> q;
  *count = LKGetJpegQuality(&ms, q);
  // The result vector must have full size even when no table was read; count says how many entries
  // are valid.
  EXPECT_EQ(q.size(), static_cast<std::size_t>(LKJpegQualityMax));
  return q;
}

TEST(JpegQuality, EstimatesTheWriterQuality) {
  // A colour picture gets two quantization tables, and each estimate must equal the quality given
  // to the writer.
  for (Integer quality : {100, 95, 75, 50, 25}) {
    Integer n = 0;
    const std::vector<Integer> q = Quality(JpegWithMarkers({}, quality), &n);
    ASSERT_EQ(n, 2) << quality;
    EXPECT_EQ(q[0], quality);
    EXPECT_EQ(q[1], quality);
  }
}

TEST(JpegQuality, FilesOfTheCommandLineEncoder) {
  // The system cjpeg encoder must be on the path; the test is skipped otherwise.
  if (std::system("command -v cjpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "cjpeg missing";
  // The process id keeps the temporary directory apart from other concurrent runs.
  const fs::path dir = fs::temp_directory_path() / ("lkquality_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string ppm = (dir / "q.ppm").string(), jpg = (dir / "q.jpg").string();
  {
    std::ofstream f(ppm, std::ios::binary);
    // A 16 by 16 binary PPM of uniform mid-grey pixels serves as encoder input.
    f << "P6\n16 16\n255\n" << std::string(16 * 16 * 3, '\x80');
  }
  const struct {
    const char* args;
    Integer count, quality;
  } cases[] = {{"-quality 90", 2, 90}, {"-quality 60", 2, 60}, {"-quality 10", 2, 10},
               {"-grayscale -quality 80", 1, 80}};
  for (const auto& c : cases) {
    ASSERT_EQ(std::system(("cjpeg " + std::string(c.args) + " -outfile " + jpg + " " + ppm).c_str()), 0);
    const auto d = filekit::ReadWhole<Bytes>(jpg);
    Integer n = 0;
    const std::vector<Integer> q = Quality(d, &n);
    EXPECT_EQ(n, c.count) << c.args;
    for (Integer i = 0; i < n; ++i) EXPECT_EQ(q[static_cast<std::size_t>(i)], c.quality) << c.args;
  }
  fs::remove_all(dir);
}

TEST(JpegQuality, StreamsWithoutUsableTables) {
  const Bytes jpeg = JpegWithMarkers({});
  std::size_t dqt = 0;
  while (!(jpeg[dqt] == 0xFF && jpeg[dqt + 1] == 0xDB)) ++dqt;
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"no JPEG", Bytes(500, 0x11)},
      {"cut inside the first table", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(dqt) + 30)},
      {"end of image before any table", {0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xDB, 0x00, 0x43, 0x00}},
  };
  for (const auto& c : cases) {
    // Starts at -1 so the test proves the count was actually set to zero.
    Integer n = -1;
    Quality(c.data, &n);
    EXPECT_EQ(n, 0) << c.name;
  }
}

// ---- EXIF block

// One parsed directory entry.
struct Entry {
  // The value is the raw four-byte field: an inline value for small data, otherwise an offset into
  // the TIFF.
  int type;
  uint32_t count, value;
};

// Holds the TIFF in little-endian order, as the header check in ExifTiff requires. Reads past the
// end return 0, so a bad offset fails an expectation instead of reading outside the buffer. For
// example, bytes 08 00 00 00 read as 8.
struct Tiff {
  Bytes d;  // the TIFF, without the "Exif" prefix
  uint32_t U32(std::size_t at) const {
    return at + 4 <= d.size() ? d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24 : 0;
  }
  unsigned U16(std::size_t at) const { return at + 2 <= d.size() ? d[at] | d[at + 1] << 8 : 0; }
  // An entry count is followed by 12-byte entries: tag, type, count and value. With three entries
  // at offset 8, they sit at 10, 22 and 34, and the next-directory offset at 46. A repeated tag
  // would overwrite its map slot, which is why ascending order is checked.
  std::map<int, Entry> Dir(uint32_t at, uint32_t* next = nullptr) const {
    std::map<int, Entry> m;
    const unsigned n = U16(at);
    int lastTag = -1;
    for (unsigned i = 0; i < n; ++i) {
      const std::size_t e = at + 2 + 12 * i;
      const int tag = static_cast<int>(U16(e));
      EXPECT_GT(tag, lastTag) << "entries sorted by tag";
      lastTag = tag;
      m[tag] = {static_cast<int>(U16(e + 2)), U32(e + 4), U32(e + 8)};
    }
    if (next) *next = U32(at + 2 + 12 * n);
    return m;
  }
  std::string Text(const Entry& e) const {
    // Short values are taken from the bytes of the value field itself, keeping all count bytes,
    // terminating zero included. Longer ones are read at the offset without their last byte.
    if (e.count <= 4) return std::string(reinterpret_cast<const char*>(&e.value), e.count);
    return std::string(reinterpret_cast<const char*>(&d[e.value]), e.count - 1);
  }
};

Tiff ExifTiff(TIOParamsVals& params) {
  std::vector<Byte> block;
  SaveEXIFToStandardBuffer(params, block);
  // At least the six-byte prefix plus the eight-byte TIFF header.
  EXPECT_GE(block.size(), 14u);
  EXPECT_EQ(std::memcmp(block.data(), "Exif\0\0II*\0", 10), 0);
  Tiff t;
  // Drops the six-byte prefix so directory offsets index straight into d.
  t.d.assign(block.begin() + 6, block.end());
  return t;
}

TEST(ExifBlock, DirectoriesCarryTheRecord) {
  TIOParamsVals params;
  params.EXIF_HASEXIF = true;
  params.EXIF_MAKE = "Abcd";
  params.EXIF_MODEL = "Model with a long name";
  params.TIFF_ORIENTATION = 6;
  params.EXIF_XRESOLUTION = 72.9;
  params.EXIF_EXPOSURETIME = 0.004;
  params.EXIF_EXPOSUREBIASVALUE = -0.5;
  params.EXIF_EXPOSUREMODE = 0;
  params.EXIF_EXIFIMAGEWIDTH = 70000;
  params.EXIF_EXIFVERSION = "0230";
  params.EXIF_USERCOMMENT = "hello";
  params.EXIF_XPTitle = u"T\u00e9";
  const Tiff t = ExifTiff(params);
  ASSERT_EQ(t.U16(2), 42u);
  uint32_t next = 1;
  auto main = t.Dir(t.U32(4), &next);
  EXPECT_EQ(next, 0u);  // no thumbnail: one page
  // The first directory must start on an even offset.
  EXPECT_EQ(t.U32(4) % 2, 0u);
  EXPECT_EQ(t.Text(main.at(271)), "Abcd");
  EXPECT_EQ(t.Text(main.at(271)).size(), 4u);
  EXPECT_EQ(t.Text(main.at(272)), "Model with a long name");
  EXPECT_EQ(main.at(274).value, 6u);
  // A resolution of 72.9 is written as 72 over 1.
  EXPECT_EQ(t.U32(main.at(282).value), 72u);  // truncated
  EXPECT_EQ(t.U32(main.at(282).value + 4), 1u);
  EXPECT_EQ(main.at(40091).count, 6u);  // two characters and a zero one, UTF-16
  EXPECT_EQ(main.at(40091).type, 1);
  EXPECT_EQ(main.count(34853), 0u);  // no GPS version: no GPS directory

  auto exif = t.Dir(main.at(34665).value);
  // The rational follows the scaling shown in RationalsFromReals: 0.004 becomes 4000 over 1000000.
  EXPECT_EQ(t.U32(exif.at(33434).value), 4000u);
  EXPECT_EQ(t.U32(exif.at(33434).value + 4), 1000000u);
  EXPECT_EQ(exif.at(37380).type, 10);  // signed rational
  EXPECT_EQ(static_cast<int32_t>(t.U32(exif.at(37380).value)), -500000);
  EXPECT_EQ(exif.at(41986).value, 0u);  // exposure mode 0 is written
  EXPECT_EQ(exif.count(41987), 0u);     // white balance -1 is absent
  // The image width tag type changes with the value, from SHORT to LONG.
  EXPECT_EQ(exif.at(40962).type, 4);    // a width above 65535 needs a LONG
  EXPECT_EQ(exif.at(40962).value, 70000u);
  EXPECT_EQ(exif.at(36864).type, 7);
  EXPECT_EQ(t.Text(exif.at(36864)), "0230");
  const Entry& uc = exif.at(37510);
  // The text starts eight bytes after the value offset, after the character-code field.
  EXPECT_EQ(uc.count, 13u);  // eight bytes of character code, then the text
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t.d[uc.value + 8]), 5), "hello");
}

TEST(ExifBlock, GpsDirectoryAndThumbnailPage) {
  TIOParamsVals params;
  params.EXIF_HASEXIF = true;
  params.EXIF_GPSVERSIONID = std::string("\x02\x02\x00\x00", 4);
  params.EXIF_GPSLATITUDEREF = "N";
  params.EXIF_GPSLATITUDEDEGREES = 45;
  params.EXIF_GPSLATITUDEMINUTES = 30;
  params.EXIF_GPSLATITUDESECONDS = 12.25;
  TLKBitmap* thumb = params.GetEXIF_ThumbnailImage();
  thumb->Allocate(32, 24, lk24RGB);
  const Tiff t = ExifTiff(params);
  uint32_t next = 0;
  auto main = t.Dir(t.U32(4), &next);
  // A GPS version is set, so the main directory must point to a GPS directory.
  auto gps = t.Dir(main.at(34853).value);
  EXPECT_EQ(gps.at(0).type, 1);
  EXPECT_EQ(gps.at(0).count, 4u);
  // The four bytes sit inline and read as little-endian 0x0202 from 02 02 00 00.
  EXPECT_EQ(gps.at(0).value, 0x0202u);
  EXPECT_EQ(t.Text(gps.at(1)), String("N\0", 2));  // ASCII values end with their zero
  EXPECT_EQ(gps.count(3), 0u);  // an empty reference is left out
  const uint32_t lat = gps.at(2).value;
  // Latitude holds three rationals of eight bytes each. The seconds pair begins at byte 16, and
  // its quotient must come out as exactly 12.25.
  EXPECT_EQ(t.U32(lat + 16) / static_cast<double>(t.U32(lat + 20)), 12.25);

  // The second directory: the thumbnail as a JPEG found through its
  // interchange-format tags, without the layout tags of a picture page,
  // which a JPEG file's thumbnail directory may not hold.
  ASSERT_NE(next, 0u);
  // The thumbnail directory must also start on an even offset.
  EXPECT_EQ(next % 2, 0u);
  uint32_t last = 1;
  auto page = t.Dir(next, &last);
  EXPECT_EQ(last, 0u);
  // A compression value of 6 marks the thumbnail as JPEG data, located through tags 513 and 514.
  EXPECT_EQ(page.at(259).value, 6u);
  for (const uint16_t layout : {256, 257, 258, 262, 273, 277, 278, 279, 284, 530})
    EXPECT_EQ(page.count(layout), 0u) << layout;
  // The offset and length must stay inside the TIFF before the thumbnail bytes are copied out.
  const uint32_t at = page.at(513).value, len = page.at(514).value;
  ASSERT_LE(at + len, t.d.size());
  TMemoryStream ms;
  ms.Write(&t.d[at], static_cast<Integer>(len));
  ms.SetPosition(0);
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TLKBitmap back;
  TIOParamsVals rp;
  ReadJPegStream(&ms, nullptr, &back, rp, pr, false, false, false, false, false, false, -1);
  // The abort flag must still be false after reading, and the decoded thumbnail must keep its 32
  // by 24 size.
  EXPECT_FALSE(abort.load());
  EXPECT_EQ(back.GetWidth(), 32);
  EXPECT_EQ(back.GetHeight(), 24);
}

// Without EXIF_HASEXIF the make is dropped; only description, both resolutions and the unit are
// written.
TEST(ExifBlock, WithoutExifOnlyDescriptionAndResolution) {
  TIOParamsVals params;
  params.TIFF_IMAGEDESCRIPTION = "desc";
  params.DPIX = 150;
  params.DPIY = 75;
  params.EXIF_MAKE = "ignored";
  const Tiff t = ExifTiff(params);
  auto main = t.Dir(t.U32(4));
  EXPECT_EQ(main.size(), 4u);
  EXPECT_EQ(t.Text(main.at(270)), "desc");
  EXPECT_EQ(t.U32(main.at(283).value), 75u);
  // Value 2 is the TIFF code for inches.
  EXPECT_EQ(main.at(296).value, 2u);
}

TEST(ExifBlock, RationalsFromReals) {
  const struct {
    double value;
    Integer num, den;
  } cases[] = {{0.004, 4000, 1000000}, {3000.5, 300050000, 100000}, {-2.5, -2500000, 1000000},
               {0, 0, 1000000}, {5e12, 2147483640, 1}};
  for (const auto& c : cases) {
    Integer den = 0;
    EXPECT_EQ(TIFFFloatToRational(den, c.value), c.num) << c.value;
    EXPECT_EQ(den, c.den) << c.value;
  }
}

TEST(XmpBlock, IdentifierZeroAndPacket) {
  TIOParamsVals params;
  std::vector<Byte> b;
  LKSaveXMPToJpegTag(params, b);
  // With no packet, the tag is just the 28-character namespace identifier and its terminating
  // zero.
  ASSERT_EQ(b.size(), 29u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 28), "http://ns.adobe.com/xap/1.0/");
  EXPECT_EQ(b[28], 0);
  params.XMP_INFO = "<x/>";
  LKSaveXMPToJpegTag(params, b);
  // The packet follows the zero byte, so the buffer holds identifier, zero, then the packet.
  EXPECT_EQ(std::string(b.begin() + 29, b.end()), "<x/>");
}

}  // namespace
