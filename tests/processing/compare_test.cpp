// Picture comparison and hidden data.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics.h"
#include "processing/lkcompare.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

struct Measures {
  double psnrMin, psnrMax, mseMin, mseMax, rmseMin, rmseMax, peakMin, peakMax, meanMin, meanMax;
  bool equal;
};

Measures Diff(TLKBitmap* a, TLKBitmap* b) {
  Measures m{};
  _LKComputeDiff(a, b, m.psnrMin, m.psnrMax, m.mseMin, m.mseMax, m.rmseMin, m.rmseMax, m.peakMin, m.peakMax,
                 m.meanMin, m.meanMax, m.equal);
  return m;
}

TEST(Compare, ErrorMeasuresAndSimilarity) {
  TLKBitmap a(4, 4, lk24RGB), b(4, 4, lk24RGB);
  a.Fill(RGB2TColor(100, 100, 100));
  b.Assign(&a);
  Measures m = Diff(&a, &b);
  EXPECT_TRUE(m.equal);
  EXPECT_EQ(m.psnrMax, 0);  // not infinite
  EXPECT_EQ(m.mseMax, 0);
  // B darker everywhere: the peaks stay 0 but the pictures are not equal.
  b.Fill(RGB2TColor(90, 100, 100));
  m = Diff(&a, &b);
  EXPECT_FALSE(m.equal);
  EXPECT_EQ(m.peakMax, 0);
  EXPECT_EQ(m.mseMax, 100);
  EXPECT_EQ(m.mseMin, 0);
  EXPECT_NEAR(m.psnrMax, 20 * std::log10(25.5), 1e-9);

  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&a);
  double v[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_FALSE(proc.ComputeImageEquality(&b, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
  EXPECT_EQ(v[3], 100);
  TLKBitmap small(2, 2, lk24RGB);
  v[3] = -1;
  EXPECT_FALSE(proc.ComputeImageEquality(&small, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
  EXPECT_EQ(v[3], -1);  // another size: untouched

  // Grey similarity: 1 with itself, 0 black against white; the difference
  // picture holds the grey distance.
  TLKBitmap white(3, 2, lk24RGB), black(5, 5, lk24RGB), diff(1, 1, lk8g);
  white.Fill(RGB2TColor(255, 255, 255));
  black.Fill(0);
  EXPECT_EQ(LKCompareImages(&white, &white, nullptr), 1);
  EXPECT_NEAR(proc.CompareWith(&white, nullptr), 100.0 / 255, 1e-9);  // grey 100 against white
  EXPECT_EQ(LKCompareImages(&white, &black, &diff), 0);
  EXPECT_EQ(diff.GetWidth(), 3);
  EXPECT_EQ(diff.GetPixels_lk8(2, 1), 255);
  TLKBitmap empty;
  EXPECT_EQ(LKCompareImages(&white, &empty, nullptr), 0);
  TLKBitmap emptyColour(0, 0, lk24RGB);
  EXPECT_EQ(LKCompareImages(&white, &emptyColour, nullptr), 0);
  Integer finished = 0;
  proc.OnFinishWork = [&](TObject*) { ++finished; };
  proc.CompareWith(&white, nullptr);
  EXPECT_EQ(finished, 1);
  proc.OnFinishWork = nullptr;
}

TEST(Compare, EachMeasureTakesItsLeastAndGreatestChannel) {
  // Per channel, d = B - A over two pixels: blue 6 and 2, green 3 and -3,
  // red 0 and 0. Blue: MSE 20, peak 6, mean 4; green: MSE 9, peak 3 (the
  // negative difference is no peak), mean 3; red: all 0, PSNR 0.
  TLKBitmap a(2, 1, lk24RGB), b(2, 1, lk24RGB);
  a.SetPixels_lk24RGB(0, 0, TRGB{10, 10, 10});
  a.SetPixels_lk24RGB(1, 0, TRGB{10, 10, 10});
  b.SetPixels_lk24RGB(0, 0, TRGB{16, 13, 10});
  b.SetPixels_lk24RGB(1, 0, TRGB{12, 7, 10});
  const Measures m = Diff(&a, &b);
  EXPECT_FALSE(m.equal);
  EXPECT_EQ(m.mseMin, 0);
  EXPECT_EQ(m.mseMax, 20);
  EXPECT_EQ(m.rmseMin, 0);
  EXPECT_DOUBLE_EQ(m.rmseMax, std::sqrt(20.0));
  EXPECT_EQ(m.psnrMin, 0);
  EXPECT_DOUBLE_EQ(m.psnrMax, 20 * std::log10(255.0 / 3));  // green's, the smaller error
  EXPECT_EQ(m.peakMin, 0);
  EXPECT_EQ(m.peakMax, 6);
  EXPECT_EQ(m.meanMin, 0);
  EXPECT_EQ(m.meanMax, 4);
  // Each channel's mean starts from 0: green alone differing by 2 on one
  // pixel of two has the greatest mean, 1.
  b.SetPixels_lk24RGB(0, 0, TRGB{10, 12, 10});
  b.SetPixels_lk24RGB(1, 0, TRGB{10, 10, 10});
  EXPECT_EQ(Diff(&a, &b).meanMax, 1);
  // Only the blue and green channels differ: the grey distance weighs them
  // 8 and 71 (of 100): pure blue against black is grey 20, pure green 181.
  TLKBitmap blue(1, 1, lk24RGB), green(1, 1, lk24RGB), black(1, 1, lk24RGB), diff(1, 1, lk8g);
  blue.SetPixels_lk24RGB(0, 0, TRGB{255, 0, 0});
  green.SetPixels_lk24RGB(0, 0, TRGB{0, 255, 0});
  black.Fill(0);
  EXPECT_DOUBLE_EQ(LKCompareImages(&blue, &black, &diff), 1 - 20 / 255.0);
  EXPECT_EQ(diff.GetPixels_lk8(0, 0), 20);
  EXPECT_DOUBLE_EQ(LKCompareImages(&black, &green, &diff), 1 - 181 / 255.0);
  EXPECT_EQ(diff.GetPixels_lk8(0, 0), 181);
  // Every column of pictures wider than high counts; a difference picture
  // with no format becomes an 8-bit one of the compared size.
  TLKBitmap row(4, 1, lk24RGB), lit(4, 1, lk24RGB), none;
  row.Fill(0);
  lit.Fill(0);
  lit.SetPixels_lk24RGB(3, 0, TRGB{255, 255, 255});
  EXPECT_DOUBLE_EQ(LKCompareImages(&row, &lit, &none), 0.75);
  ASSERT_EQ(none.GetPixelFormat(), lk8g);
  EXPECT_EQ(none.GetWidth(), 4);
  EXPECT_EQ(none.GetPixels_lk8(3, 0), 255);
  EXPECT_EQ(none.GetPixels_lk8(2, 0), 0);
  // The measures of pictures of different sizes cover their common part.
  TLKBitmap wide(3, 2, lk24RGB), tall(2, 3, lk24RGB);
  wide.Fill(RGB2TColor(10, 10, 10));
  tall.Fill(RGB2TColor(10, 10, 10));
  for (Integer y = 0; y < 2; ++y) wide.SetPixels_lk24RGB(2, y, TRGB{200, 200, 200});
  for (Integer x = 0; x < 2; ++x) tall.SetPixels_lk24RGB(x, 2, TRGB{200, 200, 200});
  const Measures common = Diff(&wide, &tall);
  EXPECT_TRUE(common.equal);
  EXPECT_EQ(common.mseMax, 0);
  EXPECT_EQ(LKCompareImages(&wide, &tall, nullptr), 1);
}

TEST(Compare, ExactEqualityIgnoresPadding) {
  for (TLKPixelFormat f : {lk1g, lk24RGB}) {
    TLKBitmap a(5, 3, f), b(5, 3, f);
    a.Fill(0);
    b.Fill(0);
    // Padding bits and bytes differ; pixels do not.
    static_cast<Byte*>(b.GetScanLine(1))[f == lk1g ? 0 : 15] |= f == lk1g ? 0x01 : 0xFF;
    EXPECT_TRUE(_BitmapCompareXEx(&a, &b));
    b.GetAlphaChannel();
    EXPECT_FALSE(_BitmapCompareXEx(&a, &b));
    a.GetAlphaChannel();
    EXPECT_TRUE(_BitmapCompareXEx(&a, &b));
    a.SetAlpha(4, 2, 7);
    EXPECT_FALSE(_BitmapCompareXEx(&a, &b));
  }
  TBitmap x(5, 2, pf1bit), y(5, 2, pf1bit), z(5, 2, pf24bit);
  std::memset(x.ScanLine(0), 0, 4);
  std::memset(y.ScanLine(0), 0x07, 4);  // only bits past pixel 4 and padding
  std::memset(x.ScanLine(1), 0, 4);
  std::memset(y.ScanLine(1), 0, 4);
  EXPECT_TRUE(_BitmapCompareX(&x, &y));
  y.ScanLine(1)[0] = 0x08;  // pixel 4
  EXPECT_FALSE(_BitmapCompareX(&x, &y));
  EXPECT_FALSE(_BitmapCompareX(&x, &z));
  y.ScanLine(1)[0] = 0;
  y.ScanLine(0)[0] = 0x80;  // pixel 0 of the first row
  EXPECT_FALSE(_BitmapCompareX(&x, &y));
  // Pixels that differ, with no alpha channel on either side.
  TLKBitmap c(3, 2, lk24RGB), d(3, 2, lk24RGB);
  c.Fill(0);
  d.Fill(0);
  d.SetPixels_lk24RGB(2, 1, TRGB{0, 1, 0});
  EXPECT_FALSE(_BitmapCompareXEx(&c, &d));
  d.SetPixels_lk24RGB(2, 1, TRGB{0, 0, 0});
  d.SetPixels_lk24RGB(0, 0, TRGB{1, 0, 0});  // the first row too
  EXPECT_FALSE(_BitmapCompareXEx(&c, &d));
}

TEST(Compare, MissingOrOtherPicturesAreRefused) {
  TLKBitmap rgb(3, 2, lk24RGB), grey(3, 2, lk8g);
  rgb.Fill(0);
  grey.Fill(0);
  TBitmap x(5, 2, pf24bit);
  EXPECT_FALSE(_BitmapCompareX(nullptr, &x));
  EXPECT_FALSE(_BitmapCompareX(&x, nullptr));
  EXPECT_FALSE(_BitmapCompareXEx(nullptr, &rgb));
  EXPECT_FALSE(_BitmapCompareXEx(&rgb, nullptr));
  // The measures keep their starting values.
  for (auto [a, b] : {std::pair{&rgb, &grey}, std::pair{&grey, &rgb}, std::pair{&rgb, (TLKBitmap*)nullptr},
                      std::pair{(TLKBitmap*)nullptr, &rgb}}) {
    const Measures m = Diff(a, b);
    EXPECT_EQ(m.mseMin, 1000000000);
    EXPECT_EQ(m.mseMax, 0);
    EXPECT_TRUE(m.equal);
    EXPECT_EQ(LKCompareImages(a, b, nullptr), 0);
  }
  // Pictures of another size in one direction only are not equal, even
  // where their common part is (the larger one second: only the first's
  // pixels would be read).
  for (const auto& [w, h] : {std::pair{4, 2}, std::pair{3, 3}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    TLKBitmap larger(w, h, lk24RGB);
    larger.Fill(0);
    EXPECT_FALSE(_BitmapCompareXEx(&rgb, &larger));
    TBitmap x3(3, 2, pf24bit), xl(w, h, pf24bit);
    for (Integer y = 0; y < 2; ++y) std::memset(x3.ScanLine(y), 0, 9);
    for (Integer y = 0; y < h; ++y) std::memset(xl.ScanLine(y), 0, static_cast<size_t>(w) * 3);
    EXPECT_FALSE(_BitmapCompareX(&x3, &xl));
  }
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&rgb);
  double v[10];
  EXPECT_FALSE(proc.ComputeImageEquality(nullptr, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
  // Another size in one direction, or the same size in another format:
  // refused, the measures untouched.
  TLKBitmap wider(4, 2, lk24RGB), taller(3, 3, lk24RGB);
  wider.Fill(0);
  taller.Fill(0);
  for (TLKBitmap* other : {&wider, &taller, &grey}) {
    SCOPED_TRACE(testing::Message() << other->GetWidth() << " x " << other->GetHeight());
    std::fill(std::begin(v), std::end(v), -1.0);
    EXPECT_FALSE(proc.ComputeImageEquality(other, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
    EXPECT_EQ(v[3], -1);
  }
  // Equal pictures are reported equal, and the work is finished once.
  TLKBitmap same;
  same.Assign(&rgb);
  Integer finished = 0;
  proc.OnFinishWork = [&](TObject*) { ++finished; };
  EXPECT_TRUE(proc.ComputeImageEquality(&same, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
  EXPECT_EQ(finished, 1);
}

class Hidden : public ::testing::TestWithParam<bool> {};

TEST_P(Hidden, TextRoundTripChangesCarriersByOneAtMost) {
  StorageScope storage(GetParam());
  TLKBitmap b(100, 100, lk24RGB);
  FillDistinct(&b);
  // White carriers for the first ten pixels (255 becomes 254), the picture's
  // own values for the rest of the 88 the header and text take.
  for (Integer x = 0; x < 10; ++x) b.SetPixels_lk24RGB(x, 0, TRGB{255, 255, 255});
  TLKBitmap before;
  before.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  EXPECT_EQ(proc.GetHiddenDataSpace(), 3742);
  EXPECT_EQ(proc.ReadHiddenText(), "");
  EXPECT_EQ(proc.WriteHiddenText("abc"), 3);
  EXPECT_EQ(proc.GetUndoCaptions(0), "WriteHiddenData");
  EXPECT_EQ(proc.ReadHiddenText(), "abc");
  Integer raised = 0, lowered = 0;
  for (Integer y = 0; y < 100; ++y)
    for (Integer x = 0; x < 100; ++x) {
      const TRGB o = before.GetPixels_lk24RGB(x, y), n = b.GetPixels_lk24RGB(x, y);
      for (auto [p, q] : {std::pair{o.b, n.b}, std::pair{o.g, n.g}, std::pair{o.r, n.r}}) {
        ASSERT_TRUE(q == p || q == p + 1 || (p == 255 && q == 254)) << x << "," << y;
        raised += q == p + 1;
        lowered += q + 1 == p;
      }
    }
  EXPECT_GT(raised, 0);
  EXPECT_GT(lowered, 0);
  char buffer[2] = {0, 0};
  EXPECT_EQ(proc.ReadHiddenData(buffer, 2), 3);  // reads only what fits
  EXPECT_EQ(std::string(buffer, 2), "ab");
  proc.ClearHiddenText();
  EXPECT_EQ(proc.ReadHiddenText(), "");
  EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), 0);
  // Size -1 writes a header no reader accepts.
  EXPECT_EQ(proc.WriteHiddenData(nullptr, -1), -1);
  EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), 0);
}

TEST_P(Hidden, LongStreamsAndLengthsBeyondTheCapacity) {
  StorageScope storage(GetParam());
  TLKBitmap b(10, 4, lk8g);  // converted to 24 bits: 15 - 8 = 7 bytes
  b.Fill(0);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  EXPECT_EQ(proc.GetHiddenDataSpace(), 7);
  EXPECT_EQ(b.GetPixelFormat(), lk24RGB);
  // Cut off at the end of the picture, yet the size is returned; the stored
  // length (20) exceeds the capacity, so no stream is found.
  const char text[] = "0123456789abcdefghij";
  EXPECT_EQ(proc.WriteHiddenData(text, 20), 20);
  EXPECT_EQ(proc.ReadHiddenText(), "");
  EXPECT_EQ(proc.WriteHiddenData(text, 7), 7);
  EXPECT_EQ(proc.ReadHiddenText(), "0123456");
  EXPECT_EQ(proc.WriteHiddenText("x"), 1);
  EXPECT_EQ(proc.ReadHiddenText(), "x");
  EXPECT_EQ(proc.WriteHiddenData(nullptr, 3), 0);
  EXPECT_EQ(proc.WriteHiddenData(text, -2), 0);
  // A picture too small for the header holds nothing.
  TLKBitmap tiny(2, 2, lk24RGB);
  proc.SetAttachedLKBitmap(&tiny);
  EXPECT_EQ(proc.GetHiddenDataSpace(), 0);
  EXPECT_EQ(proc.WriteHiddenText("x"), 1);
  EXPECT_EQ(proc.ReadHiddenText(), "");
}

// Sets the lowest bits of the carrier bytes (rows from the top, three bytes
// a pixel) to the bits of Stream, lowest bit of each byte first.
void PlantHiddenStream(TLKBitmap* b, const std::vector<Byte>& stream) {
  const Integer rowBytes = b->GetWidth() * 3;
  for (size_t i = 0; i < stream.size() * 8; ++i) {
    const Integer at = static_cast<Integer>(i);
    Byte* row = static_cast<Byte*>(b->GetScanLine(at / rowBytes));
    Byte& c = row[at % rowBytes];
    c = static_cast<Byte>((c & 0xFE) | ((stream[i / 8] >> (i % 8)) & 1));
  }
}

TEST_P(Hidden, HeadersWithAZeroMarkerAndALengthWithinTheCapacityAreStreams) {
  StorageScope storage(GetParam());
  // A 100 x 100 picture holds 3742 bytes; the length is little-endian.
  const struct {
    std::vector<Byte> header;
    Integer found;
  } cases[] = {
      {{0, 0, 0, 0, 3, 0, 0, 0}, 3},
      {{0, 0, 0, 0, 0x9E, 0x0E, 0, 0}, 3742},
      {{0, 0, 0, 0, 0x9F, 0x0E, 0, 0}, 0},
      {{0, 0, 0, 0, 0, 0, 1, 0}, 0},
      {{0, 0, 0, 0, 3, 0, 0, 0x80}, 0},
      {{1, 0, 0, 0, 3, 0, 0, 0}, 0},
      {{0, 2, 0, 0, 3, 0, 0, 0}, 0},
      {{0, 0, 4, 0, 3, 0, 0, 0}, 0},
      {{0, 0, 0, 8, 3, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    TLKBitmap b(100, 100, lk24RGB);
    FillDistinct(&b);
    std::vector<Byte> stream = c.header;
    for (char ch : std::string("xyz")) stream.push_back(static_cast<Byte>(ch));
    PlantHiddenStream(&b, stream);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    SCOPED_TRACE(::testing::PrintToString(c.header));
    EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), c.found);
    if (c.found == 3) EXPECT_EQ(proc.ReadHiddenText(), "xyz");
  }
}

// The lowest bit of carrier byte i (rows from the top, three bytes a pixel).
Integer CarrierBit(TLKBitmap* b, Integer i) {
  const Integer rowBytes = b->GetWidth() * 3;
  return static_cast<const Byte*>(b->GetScanLine(i / rowBytes))[i % rowBytes] & 1;
}

TEST_P(Hidden, LengthsWriteLittleEndianAndReadsStopAtTheLength) {
  StorageScope storage(GetParam());
  TLKBitmap b(100, 100, lk24RGB);
  FillDistinct(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  std::vector<Byte> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<Byte>(i * 7);
  EXPECT_EQ(proc.WriteHiddenData(data.data(), 300), 300);
  EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), 300);
  std::vector<Byte> back(310, 0xAA);
  EXPECT_EQ(proc.ReadHiddenData(back.data(), 310), 300);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  EXPECT_EQ(back[300], 0xAA);  // nothing past the stream's length
  // Data missing for a length: refused.
  EXPECT_EQ(proc.WriteHiddenData(nullptr, 1), 0);
  EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), 300);
  // The third length byte: 65536 fits a 500 x 500 picture's 93742 bytes.
  TLKBitmap big(500, 500, lk24RGB);
  big.Fill(0);
  std::vector<Byte> header = {0, 0, 0, 0, 0, 0, 1, 0};
  PlantHiddenStream(&big, header);
  proc.SetAttachedLKBitmap(&big);
  EXPECT_EQ(proc.ReadHiddenData(nullptr, 0), 65536);
}

TEST_P(Hidden, TheRefusedHeaderAndClearingWriteWhatTheyShould) {
  StorageScope storage(GetParam());
  TTestView view(30, 10, lk24RGB);
  TLKBitmap* b = view.GetLKBitmap();
  b->Fill(0);
  TLumerakProc proc;
  proc.SetAttachedLumerak(&view);
  Integer finished = 0;
  proc.OnFinishWork = [&](TObject*) { ++finished; };
  // Seven bytes of 255: the first 56 carrier bytes are raised to odd.
  EXPECT_EQ(proc.WriteHiddenData(nullptr, -1), -1);
  for (Integer i = 0; i < 64; ++i) ASSERT_EQ(CarrierBit(b, i), i < 56 ? 1 : 0) << i;
  EXPECT_EQ(finished, 1);
  EXPECT_EQ((std::vector<std::string>{"Update", "ImageChange"}), view.Calls);
  // Clearing zeroes the old data's carriers too, not only the length.
  EXPECT_EQ(proc.WriteHiddenText("abc"), 3);
  finished = 0;
  proc.ClearHiddenText();
  EXPECT_EQ(finished, 3);  // each write, then the clearing itself
  for (Integer i = 0; i < 8 * (8 + 3); ++i) ASSERT_EQ(CarrierBit(b, i), 0) << i;
  EXPECT_EQ(proc.ReadHiddenText(), "");
  finished = 0;
  proc.ReadHiddenData(nullptr, 0);
  EXPECT_EQ(finished, 1);
  // No stream: nothing is read into the buffer.
  b->Fill(0);
  PlantHiddenStream(b, {1, 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z'});
  char buffer[4] = {'-', '-', '-', '-'};
  EXPECT_EQ(proc.ReadHiddenData(buffer, 4), 0);
  EXPECT_EQ(std::string(buffer, 4), "----");
  // No picture: nothing to read, write or clear.
  TLumerakProc none;
  EXPECT_EQ(none.ReadHiddenData(nullptr, 0), 0);
  EXPECT_EQ(none.WriteHiddenData(nullptr, 0), 0);
  none.ClearHiddenText();
}

INSTANTIATE_TEST_SUITE_P(Storage, Hidden, ::testing::Bool());

}  // namespace
