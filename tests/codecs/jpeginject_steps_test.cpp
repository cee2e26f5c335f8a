// The marker-by-marker copy behind the IPTC and EXIF injections, and the
// quality estimate, over streams put together byte by byte: what each
// marker code does, where the new block goes, where the copy stops, what
// the progress events say and how a table gives its quality.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "codecs/exif/lkexif.h"
#include "codecs/jpeg/jpegxform.h"
#include "tests/codecs/codec_kit.h"

namespace jpeginject_steps {

using Bytes = std::vector<Byte>;

Bytes operator+(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

Bytes Raw(std::initializer_list<int> Values) {
  Bytes b;
  for (int v : Values) b.push_back(static_cast<Byte>(v));
  return b;
}

Bytes Seg(int Code, const std::string& Payload) {
  const std::size_t len = Payload.size() + 2;
  return Raw({0xFF, Code, static_cast<int>(len >> 8), static_cast<int>(len & 0xFF)}) +
         Bytes(Payload.begin(), Payload.end());
}

Bytes Seg(int Code, const Bytes& Payload) { return Seg(Code, std::string(Payload.begin(), Payload.end())); }

const Bytes kSoi = Raw({0xFF, 0xD8});
const Bytes kApp0 = Seg(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
// A scan header, entropy-coded bytes with zero bytes, stuffed FF 00 pairs
// and restart markers, and the end of the image.
const Bytes kScan = Seg(0xDA, std::string("\1\1\0\0\x3F\0", 6)) +
                    Raw({0x12, 0x00, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78, 0xFF, 0xD7, 0x9A});
const Bytes kEoi = Raw({0xFF, 0xD9});
const Bytes kTail = kScan + kEoi;
const Bytes kOldExif = Seg(0xE1, std::string("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20));
const Bytes kXmp = Seg(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
const std::string kResourceHead("Photoshop 3.0\0", 14);

using codeckit::TCappedStream;

struct Copy {
  bool ok = false;
  bool aborted = false;
  Bytes out;
  std::vector<Integer> reports;
};

// Injects into In read from position Start; Iptc null injects Params' EXIF.
Copy Inject(const Bytes& In, const TLKIPTCInfoList* Iptc, TIOParamsVals* Params, Integer Start = 0,
            Integer Limit = 1 << 22) {
  TMemoryStream src;
  TCappedStream dst(Limit);
  src.Write(In.data(), static_cast<Integer>(In.size()));
  src.SetPosition(Start);
  Copy c;
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  pr.OnProgress = [&](TObject*, Integer p) { c.reports.push_back(p); };
  c.ok = Iptc ? LKJpegInjectIPTC(&src, &dst, *Iptc, pr) : LKJpegInjectEXIF(&src, &dst, *Params, pr);
  c.aborted = abort.load();
  const auto* p = static_cast<const Byte*>(dst.GetMemory());
  c.out.assign(p, p + dst.GetSize());
  return c;
}

void SetExif(TIOParamsVals& Params) {
  Params.EXIF_HASEXIF = true;
  Params.EXIF_MAKE = "Velmoran";
}

Bytes ExifSegment(TIOParamsVals& Params) {
  Bytes block;
  SaveEXIFToStandardBuffer(Params, block);
  return Seg(0xE1, block);
}

TEST(JpegInjectCopy, EveryMarkerCodeAndTheExifPlace) {
  TIOParamsVals params;
  SetExif(params);
  const Bytes fresh = ExifSegment(params);
  const Bytes stray = Raw({0x00, 0xFF, 0x00, 0xFF, 0xD0, 0xFF, 0xD7});
  const Bytes com = Seg(0xFE, "abcdefgh");
  const Bytes com256 = Seg(0xFE, std::string(254, 'c'));  // length 0x0100
  const Bytes comLong = Seg(0xFE, std::string(1000, 'l'));
  const Bytes comEmpty = Seg(0xFE, "");
  const Bytes trailer = Raw({0x00, 0x01, 't'});
  const Bytes sof = Seg(0xC0, Raw({8, 0x00, 0x10, 0xFF, 0xDA, 1, 1, 0x11, 0}));
  // APP1s that only start like an EXIF block, after a comment that leaves
  // a zero where the short one's sixth byte would be.
  const Bytes almost = Seg(0xFE, std::string("abcde\0", 6)) + Seg(0xE1, std::string("Exif\0", 5)) +
                       Seg(0xE1, std::string("Exif\0X", 6));
  const struct {
    const char* name;
    Bytes in, out;
  } cases[] = {
      {"stray bytes and restart codes between segments", kSoi + kApp0 + stray + com + kOldExif + kXmp + kTail,
       kSoi + kApp0 + stray + com + fresh + kXmp + kTail},
      {"segments of 256 bytes, of 1002 and empty ones", kSoi + kApp0 + com256 + comLong + comEmpty + kOldExif + kTail,
       kSoi + kApp0 + com256 + comLong + comEmpty + fresh + kTail},
      {"a frame header 65498 pixels wide (FF DA in its body)", kSoi + kApp0 + sof + kOldExif + kTail,
       kSoi + kApp0 + sof + fresh + kTail},
      {"an APP1 after the first scan is no place", kSoi + kApp0 + kScan + kOldExif + kEoi,
       kSoi + kApp0 + fresh + kScan + kEoi},
      {"a comment holding an EXIF signature, then XMP", kSoi + kApp0 + Seg(0xFE, std::string("Exif\0\0note", 10)) +
           kXmp + kTail + trailer,
       kSoi + kApp0 + fresh + Seg(0xFE, std::string("Exif\0\0note", 10)) + kXmp + kTail + trailer},
      {"only a whole signature counts", kSoi + kApp0 + almost + Seg(0xE1, std::string("Exif\0\0", 6)) + kTail,
       kSoi + kApp0 + almost + fresh + kTail},
      {"no end of image", kSoi + kApp0 + kOldExif + kScan, kSoi + kApp0 + fresh + kScan},
      {"the input ends after FF", kSoi + kApp0 + kOldExif + kScan + Raw({0xFF}),
       kSoi + kApp0 + fresh + kScan + Raw({0xFF})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Copy r = Inject(c.in, nullptr, &params);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.aborted);
    EXPECT_TRUE(r.out == c.out);
  }
}

TEST(JpegInjectCopy, StopsWhereTheInputIsNoJpeg) {
  TIOParamsVals params;
  SetExif(params);
  const Bytes fresh = ExifSegment(params);
  // Each stops after the block was placed; the output holds what was
  // copied up to there.
  const struct {
    const char* name;
    Bytes in;
  } cases[] = {
      {"a code that starts no marker, with a length after it", Raw({0xFF, 0x05, 0x00, 0x04, 0xAB, 0xCD}) + kTail},
      {"FF after FF", Raw({0xFF, 0xFF, 0x00, 0x04, 0xAB, 0xCD}) + kTail},
      {"a segment length of 1", Raw({0xFF, 0xFE, 0x00, 0x01}) + kTail},
      {"a segment cut by the end", Raw({0xFF, 0xFE, 0x00, 0x09, 'a', 'b'})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Copy r = Inject(kSoi + kApp0 + c.in, nullptr, &params);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.aborted);
    EXPECT_TRUE(r.out == kSoi + kApp0 + fresh);
  }
}

// IPTC items holding one caption of Length characters (none for 0).
std::unique_ptr<TLKIPTCInfoList> Caption(std::size_t Length) {
  auto list = std::make_unique<TLKIPTCInfoList>();
  if (Length > 0) list->AddStringItem(2, 120, std::string(Length, 'x'));
  return list;
}

Bytes IptcSegment(const TLKIPTCInfoList& List) { return Seg(0xED, List.SaveToStandardBuffer(true)); }

TEST(JpegInjectCopy, WhereTheIptcBlockGoes) {
  const Bytes fresh = IptcSegment(*Caption(600));
  const Bytes com = Seg(0xFE, "note");
  const Bytes adobe = Seg(0xED, std::string("Adobe_CM\0\1", 10));  // an APP13 that holds no resources
  const Bytes oneByte = Seg(0xED, kResourceHead + "x");
  const struct {
    const char* name;
    std::size_t caption;
    Bytes in, out;
  } cases[] = {
      {"after the first APP1 when another segment comes first", 600, kSoi + com + kOldExif + kXmp + kTail,
       kSoi + com + kOldExif + fresh + kXmp + kTail},
      {"an APP13 of another kind stays", 600, kSoi + kApp0 + adobe + kTail, kSoi + kApp0 + fresh + adobe + kTail},
      {"a long block replacing the old one", 600, kSoi + kApp0 + IptcSegment(*Caption(3)) + kTail,
       kSoi + kApp0 + fresh + kTail},
      {"an empty list adds nothing", 0, kSoi + kApp0 + kOldExif + kTail,
       kSoi + kApp0 + kOldExif + kTail},
      {"an empty list keeps bytes after the resource head", 0, kSoi + kApp0 + oneByte + kTail,
       kSoi + kApp0 + oneByte + kTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Copy r = Inject(c.in, Caption(c.caption).get(), nullptr);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.out == c.out);
  }
}

TEST(JpegInjectCopy, BlocksUpToTheLargestMarker) {
  // The largest new EXIF block that fits (the block's length is even) is
  // written with its length in both bytes; the next larger is refused.
  TIOParamsVals params;
  SetExif(params);
  Bytes block, larger;
  params.EXIF_USERCOMMENT = std::string(1000, 'c');
  SaveEXIFToStandardBuffer(params, larger);
  std::size_t comment = 1000 + static_cast<std::size_t>(LKMaxMarkerPayload) - larger.size() - 8;
  for (;; ++comment) {
    params.EXIF_USERCOMMENT = std::string(comment + 1, 'c');
    SaveEXIFToStandardBuffer(params, larger);
    if (larger.size() > static_cast<std::size_t>(LKMaxMarkerPayload)) break;
    block = larger;
  }
  ASSERT_EQ(block.size(), static_cast<std::size_t>(LKMaxMarkerPayload) - 1);
  EXPECT_FALSE(Inject(kSoi + kApp0 + kTail, nullptr, &params).ok);
  params.EXIF_USERCOMMENT = std::string(comment, 'c');
  Copy r = Inject(kSoi + kApp0 + kTail, nullptr, &params);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.out == kSoi + kApp0 + Raw({0xFF, 0xE1, 0xFF, 0xFE}) + block + kTail);

  // The same for a resource block whose IPTC resource is replaced: the
  // stray byte after its resources makes every length reachable.
  const std::string old = kResourceHead + std::string("8BIM\x04\x04\0\0\0\0\0\0", 12) + "z";
  std::vector<Byte> replaced =
      LKReplaceIptcResource(reinterpret_cast<const Byte*>(old.data()), static_cast<Integer>(old.size()), *Caption(40000));
  std::size_t caption = 40000 + static_cast<std::size_t>(LKMaxMarkerPayload) - replaced.size() - 8;
  for (;; ++caption) {
    replaced = LKReplaceIptcResource(reinterpret_cast<const Byte*>(old.data()), static_cast<Integer>(old.size()),
                                     *Caption(caption));
    if (replaced.size() >= static_cast<std::size_t>(LKMaxMarkerPayload)) break;
  }
  ASSERT_EQ(replaced.size(), static_cast<std::size_t>(LKMaxMarkerPayload));
  const Bytes in = kSoi + kApp0 + Seg(0xED, old) + kTail;
  r = Inject(in, Caption(caption).get(), nullptr);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.out == kSoi + kApp0 + Raw({0xFF, 0xED, 0xFF, 0xFF}) + replaced + kTail);
  EXPECT_FALSE(Inject(in, Caption(caption + 2).get(), nullptr).ok);
  // Items that fit on their own but not beside the block's other resources.
  const std::string withPath = old + std::string("8BIM\x07\xD0\0\0\0\0\0\x64", 12) + std::string(100, 'p');
  const Copy tooLong = Inject(kSoi + kApp0 + Seg(0xED, withPath) + kTail, Caption(caption).get(), nullptr);
  EXPECT_FALSE(tooLong.ok);
  EXPECT_TRUE(tooLong.out == kSoi + kApp0 + kTail);
}

TEST(JpegInjectCopy, ProgressAbortFlagAndMissingStreams) {
  // Progress runs from 0 to 100 of the bytes from the input's position on,
  // each value once, also when the JPEG starts further in.
  TIOParamsVals params;
  SetExif(params);
  const Bytes jpeg = kSoi + kApp0 + Seg(0xFE, "a") + Seg(0xFE, "b") + kScan + Bytes(3000, 0x11) + kTail;
  for (Integer start : {0, 5000}) {
    SCOPED_TRACE(start);
    const Copy r = Inject(Bytes(static_cast<std::size_t>(start), 0x22) + jpeg, nullptr, &params, start);
    EXPECT_TRUE(r.ok);
    ASSERT_GE(r.reports.size(), 2u);
    EXPECT_EQ(r.reports.front(), 0);
    EXPECT_EQ(r.reports.back(), 100);
    EXPECT_TRUE(std::adjacent_find(r.reports.begin(), r.reports.end(),
                                   [](Integer a, Integer b) { return a >= b; }) == r.reports.end());
    EXPECT_EQ(r.out.size(), jpeg.size() + ExifSegment(params).size());
  }

  // A short write fails and raises the abort flag; a full one leaves it.
  const Copy whole = Inject(jpeg, nullptr, &params);
  EXPECT_FALSE(whole.aborted);
  const Copy shortWrite = Inject(jpeg, nullptr, &params, 0, 100);
  EXPECT_FALSE(shortWrite.ok);
  EXPECT_TRUE(shortWrite.aborted);

  TMemoryStream s;
  TProgressRec pr;
  EXPECT_FALSE(LKJpegInjectIPTC(nullptr, &s, *Caption(4), pr));
  EXPECT_FALSE(LKJpegInjectIPTC(&s, nullptr, *Caption(4), pr));
  EXPECT_FALSE(LKJpegInjectEXIF(nullptr, &s, params, pr));
  EXPECT_FALSE(LKJpegInjectEXIF(&s, nullptr, params, pr));
}

// ---- quality estimate

const int kLuminance[64] = {16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40,
                            26, 24, 22, 22, 24, 49, 35, 37, 29, 40, 58, 51, 61, 60, 57, 51,
                            56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56, 80, 109, 81, 87,
                            95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};

struct Table {
  int pq;  // precision (high four bits) and number
  std::vector<int> entries;
};

// The luminance example times Scale (at most 255 in 8 bits), one entry
// moved by Delta.
Table Scaled(int Number, int Scale, int At = 0, int Delta = 0, bool Wide = false) {
  Table t{(Wide ? 0x10 : 0) | Number, {}};
  for (int r : kLuminance) t.entries.push_back(Wide ? r * Scale : std::min(255, r * Scale));
  t.entries[static_cast<std::size_t>(At)] += Delta;
  return t;
}

// The table bytes of a DQT segment, without its marker and length.
Bytes TableBytes(const std::vector<Table>& Tables) {
  Bytes b;
  for (const Table& t : Tables) {
    b.push_back(static_cast<Byte>(t.pq));
    for (int e : t.entries) {
      if (t.pq >> 4) b.push_back(static_cast<Byte>(e >> 8));
      b.push_back(static_cast<Byte>(e & 0xFF));
    }
  }
  return b;
}

Bytes Dqt(const std::vector<Table>& Tables) { return Seg(0xDB, TableBytes(Tables)); }

std::vector<Integer> QualityOf(const Bytes& Data) {
  TMemoryStream ms;
  ms.Write(Data.data(), static_cast<Integer>(Data.size()));
  ms.SetPosition(0);
  std::vector<Integer> q;
  const Integer n = LKGetJpegQuality(&ms, q);
  EXPECT_EQ(q.size(), static_cast<std::size_t>(LKJpegQualityMax));
  q.resize(static_cast<std::size_t>(std::max<Integer>(n, 0)));
  return q;
}

TEST(JpegQualitySteps, TablesAndTheSegmentsAroundThem) {
  using Q = std::vector<Integer>;
  // Means whose quality lies within a fraction of a half: 5000 / m from
  // 24.4971, 25.4980 and (200 - m) / 2 from 17.5018 in this order.
  const Table t24 = Scaled(0, 2, 1, 29), t25 = Scaled(0, 2, 5, 26), t18 = Scaled(0, 3, 11, -8);
  const Bytes dqt = Dqt({t24});
  // An end of image inside the segment, and FF as its last byte.
  const Bytes marks = Raw({'a', 0xFF, 0xD9, 'b', 0xFF});
  Bytes sixteen;
  for (int i = 0; i < 16; ++i) sixteen = sixteen + TableBytes({Scaled(0, 2, 1, 29)});
  const Bytes wide = Dqt({Scaled(0, 16, 0, 0, true)});  // its first entry 256: low byte 0
  Bytes stray = TableBytes({t24});
  stray.push_back(0x01);
  const Bytes shortTable = TableBytes({t24});
  const struct {
    const char* name;
    Bytes data;
    Q want;
  } cases[] = {
      {"rounding near the halves", kSoi + Dqt({t24, t25, t18}), {24, 25, 18}},
      {"16-bit entries", kSoi + wide, {3}},
      // A mean of 99.0057: (200 - m) / 2 gives 50.497, where 5000 / m would
      // give 50.502.
      {"a mean just under 100 takes (200 - m) / 2", kSoi + Dqt({Scaled(0, 1, 1, -7)}), {50}},
      {"bytes before the JPEG", Raw({0x00, 0xFF, 0x00}) + kSoi + kApp0 + dqt, {24}},
      {"SOF0 skipped by its length", kSoi + Seg(0xC0, marks) + dqt, {24}},
      {"SOF15 skipped", kSoi + Seg(0xCF, marks) + dqt, {24}},
      {"DNL skipped", kSoi + Seg(0xDC, marks) + dqt, {24}},
      {"COM skipped", kSoi + Seg(0xFE, marks) + dqt, {24}},
      {"a segment of 256 bytes skipped", kSoi + Seg(0xFE, std::string(254, 'c')) + dqt, {24}},
      {"a segment length of 0 skips nothing", kSoi + Raw({0xFF, 0xFE, 0x00, 0x00}) + dqt, {24}},
      {"an empty DQT, then the tables", kSoi + Raw({0xFF, 0xDB, 0x00, 0x02}) + dqt, {24}},
      {"a DQT length of 1 ends the estimate", kSoi + Raw({0xFF, 0xDB, 0x00, 0x01}) + dqt, {}},
      {"a byte after the table starts one past the segment", kSoi + Seg(0xDB, stray) + Dqt({t25}), {24}},
      {"a table longer than its segment", kSoi + Seg(0xDB, Bytes(shortTable.begin(), shortTable.end() - 10)) + dqt,
       {}},
      {"tables 2 and 3 are read, not counted", kSoi + Dqt({Scaled(2, 1), t24, Scaled(3, 1), t25}), {24, 25}},
      {"fifteen values at most", kSoi + Seg(0xDB, sixteen) + Dqt({t25}), Q(15, 24)},
      {"tables after the first scan", kSoi + dqt + kScan + Dqt({t25}) + kEoi, {24}},
      {"tables after the end of an image", kSoi + kEoi + kSoi + dqt, {}},
      {"cut inside a 16-bit table", kSoi + dqt + Bytes(wide.begin(), wide.begin() + 40), {24}},
  };
  for (const auto& c : cases) EXPECT_EQ(QualityOf(c.data), c.want) << c.name;
}

// The example tables of the JPEG standard in the order they are printed,
// row by row.
const int kPrintedLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                   14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                   18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                   49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int kPrintedChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                     24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The printed positions in the order a DQT segment stores them: the
// anti-diagonals of the 8 x 8 block in turn, odd ones downwards.
std::vector<int> ZigzagOrder() {
  std::vector<int> order;
  for (int d = 0; d < 15; ++d)
    for (int i = 0; i < 8; ++i) {
      const int row = d % 2 ? i : d - i, col = d - row;
      if (row >= 0 && row < 8 && col >= 0 && col < 8) order.push_back(row * 8 + col);
    }
  return order;
}

// The estimate of a table (stored order) against a reference, before it is
// rounded: the mean ratio m in percent, 5000 / m above 100, else
// (200 - m) / 2.
double Estimate(const std::vector<int>& Entries, const std::vector<int>& Reference) {
  double sum = 0;
  for (size_t i = 0; i < 64; ++i) sum += Entries[i] * 100.0 / Reference[i];
  const double m = sum / 64;
  return m > 100 ? 5000 / m : (200 - m) / 2;
}

// Whether an estimate lies clear of a half, so rounding can only go one way.
bool ClearOfHalf(double Q) {
  const double f = Q - std::floor(Q);
  return std::abs(f - 0.5) > 0.05;
}

// Every entry of both reference tables weighs in the estimate: for each
// entry and for a reference one more and one less there, a table of ones
// with a single 16-bit entry is found whose rounded estimate would differ,
// and the estimates of all those tables are checked.
TEST(JpegQualitySteps, EveryReferenceEntryWeighs) {
  const std::vector<int> zigzag = ZigzagOrder();
  ASSERT_EQ(zigzag.size(), 64u);
  std::vector<int> ref[2];
  for (int z : zigzag) {
    ref[0].push_back(kPrintedLuminance[z]);
    ref[1].push_back(kPrintedChrominance[z]);
  }
  std::vector<Table> tables;
  std::vector<Integer> want;
  for (int number : {0, 1})
    for (size_t at = 0; at < 64; ++at)
      for (int moved : {-1, 1}) {
        std::vector<int> other = ref[number];
        other[at] += moved;
        std::vector<int> entries(64, 1);
        bool found = false;
        for (int e = 2; e < 65536 && !found; ++e) {
          entries[at] = e;
          const double right = Estimate(entries, ref[number]), wrong = Estimate(entries, other);
          found = ClearOfHalf(right) && ClearOfHalf(wrong) && std::lround(right) != std::lround(wrong);
        }
        ASSERT_TRUE(found) << "table " << number << " entry " << at << " moved " << moved;
        tables.push_back({0x10 | number, entries});
        want.push_back(static_cast<Integer>(std::lround(Estimate(entries, ref[number]))));
      }
  // Fifteen tables a segment, the most one estimate gives.
  for (size_t from = 0; from < tables.size(); from += 15) {
    const size_t to = std::min(tables.size(), from + 15);
    const std::vector<Table> some(tables.begin() + static_cast<std::ptrdiff_t>(from),
                                  tables.begin() + static_cast<std::ptrdiff_t>(to));
    EXPECT_EQ(QualityOf(kSoi + Dqt(some)),
              std::vector<Integer>(want.begin() + static_cast<std::ptrdiff_t>(from),
                                   want.begin() + static_cast<std::ptrdiff_t>(to)))
        << "tables " << from << " to " << to - 1;
  }
}

}  // namespace jpeginject_steps
