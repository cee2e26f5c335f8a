// Old-style JPEG pages of several strips where only the first strip opens
// with the scan's header: the directory points at the tables and the frame
// header, the first strip holds the scan header and its scan data, and each
// later strip holds scan data alone. Every strip must decode to its own
// rows, as the same strip would as a JPEG of its own; a stop keeps the
// strips decoded before it and clears the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/jpeg/jpegfilt.h"
#include "codecs/tiff/tiffilt.h"
#include "common/tiff_builder.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"

namespace tiffoldjpeg {
namespace {

using Bytes = std::vector<uint8_t>;

// A JPEG of its own in its parts: the segments before the scan header
// (start of image, tables, frame header; the Huffman tables apart, merged
// into one segment), the scan header, and the scan data with the end of
// image.
struct SplitJpeg {
  Bytes Whole, Head, Tables, ScanHeader, Scan;
};

SplitJpeg Split(Bytes Whole) {
  SplitJpeg j;
  j.Head.assign(Whole.begin(), Whole.begin() + 2);  // the start of image
  Bytes tables;
  size_t at = 2;
  auto length = [&](size_t At) { return 2 + size_t(Whole[At + 2] << 8 | Whole[At + 3]); };
  for (; at + 4 <= Whole.size() && Whole[at] == 0xFF && Whole[at + 1] != 0xDA; at += length(at)) {
    const auto from = Whole.begin() + std::ptrdiff_t(at), to = from + std::ptrdiff_t(length(at));
    if (Whole[at + 1] == 0xC4) tables.insert(tables.end(), from + 4, to);
    else j.Head.insert(j.Head.end(), from, to);
  }
  EXPECT_TRUE(at + 4 <= Whole.size() && Whole[at + 1] == 0xDA) << "no scan header found";
  EXPECT_FALSE(tables.empty()) << "no Huffman tables found";
  j.Tables = {0xFF, 0xC4, Byte((tables.size() + 2) >> 8), Byte(tables.size() + 2)};
  j.Tables.insert(j.Tables.end(), tables.begin(), tables.end());
  const size_t scan = at + length(at);
  j.ScanHeader.assign(Whole.begin() + std::ptrdiff_t(at), Whole.begin() + std::ptrdiff_t(scan));
  j.Scan.assign(Whole.begin() + std::ptrdiff_t(scan), Whole.end());
  j.Whole = std::move(Whole);
  return j;
}

// Strip S of a page W pixels wide, Rows rows high, as a JPEG of its own:
// with the writer's standard tables, so every strip's head is the same, or
// with tables made for its picture (Optimal).
SplitJpeg BandJpeg(Integer W, Integer Rows, Integer S, bool Optimal) {
  TLKBitmap band;
  band.Allocate(W, Rows, lk24RGB);
  for (Integer y = 0; y < Rows; ++y) {
    auto* px = static_cast<TRGB*>(band.GetScanLine(y));
    for (Integer x = 0; x < W; ++x)
      if (Optimal) {
        const Byte edge = (x / 5 + y / 3) % 2 ? 200 : 30;
        px[x] = TRGB{edge, Byte(x * 4), Byte((x * y) % 97)};
      } else {
        px[x] = TRGB{Byte(50 * S + 20), Byte(x * 255 / W), Byte(y * 255 / Rows)};
      }
  }
  TMemoryStream m;
  TIOParamsVals p(nullptr);
  p.JPEG_OPTIMALHUFFMAN = Optimal;
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  WriteJPegStream(&m, &band, p, pr);
  EXPECT_FALSE(abort.load());
  const Byte* b = static_cast<const Byte*>(m.GetMemory());
  return Split(Bytes(b, b + m.GetSize()));
}

// The JPEG decoded on its own: the rows each strip must give.
void DecodeAlone(const Bytes& Jpeg, TLKBitmap& Out) {
  TMemoryStream m;
  m.Write(Jpeg.data(), static_cast<Integer>(Jpeg.size()));
  m.SetPosition(0);
  TIOParamsVals p(nullptr);
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  ReadJPegStream(&m, nullptr, &Out, p, pr, false, false, false, false, false, false, -1);
  EXPECT_FALSE(abort.load());
}

using tiffkit::OldJpegPage;

// What a page's strips open with: the scan header, later strips holding
// scan data alone; or the Huffman tables (the standard ones, or ones made
// for the page), later strips holding their own scan header and data.
enum class Opening { ScanHeader, Tables, OwnTables };

struct PagePieces {
  Bytes Interchange;  // the data tag 513 points at
  std::vector<Bytes> Strips;
};

PagePieces Pieces(const std::vector<SplitJpeg>& Bands, Opening O) {
  PagePieces p;
  p.Interchange = Bands[0].Head;
  if (O == Opening::ScanHeader) p.Interchange.insert(p.Interchange.end(), Bands[0].Tables.begin(), Bands[0].Tables.end());
  for (const SplitJpeg& b : Bands) {
    // The fixture's ground: every strip's JPEG has the same head, tables
    // and scan header.
    EXPECT_EQ(b.Head, Bands[0].Head);
    EXPECT_EQ(b.Tables, Bands[0].Tables);
    EXPECT_EQ(b.ScanHeader, Bands[0].ScanHeader);
    Bytes strip = O != Opening::ScanHeader ? b.ScanHeader : Bytes();
    strip.insert(strip.end(), b.Scan.begin(), b.Scan.end());
    p.Strips.push_back(std::move(strip));
  }
  const Bytes& first = O != Opening::ScanHeader ? Bands[0].Tables : Bands[0].ScanHeader;
  p.Strips[0].insert(p.Strips[0].begin(), first.begin(), first.end());
  return p;
}

// The strips' JPEGs; with tables of their own (Optimal), every strip holds
// the first strip's picture, so that they share the first strip's tables.
std::vector<SplitJpeg> Bands(Integer W, Integer Rows, Integer Strips, bool Optimal = false) {
  std::vector<SplitJpeg> bands;
  for (Integer s = 0; s < Strips; ++s) bands.push_back(BandJpeg(W, Rows, Optimal ? 0 : s, Optimal));
  return bands;
}

struct OldJpegRead {
  TLKBitmap Bitmap;
  std::atomic<bool> Abort{false};
  TLKAbortNote Note;
  std::vector<Integer> Reports;
  // Asks for a stop at the first report of at least this percentage.
  Integer StopAt = 101;

  void Run(const Bytes& File) {
    TMemoryStream s;
    s.Write(File.data(), static_cast<Integer>(File.size()));
    s.SetPosition(0);
    TProgressRec pr;
    pr.AbortFlag = &Abort;
    pr.AbortNote = &Note;
    pr.OnProgress = [&](TObject*, Integer Percent) {
      Reports.push_back(Percent);
      if (Percent >= StopAt) Abort = true;
    };
    TIOParamsVals p(nullptr);
    Integer pages = 0;
    TIFFReadStream(&Bitmap, &s, pages, &p, pr, false, nullptr, false, false, false);
  }
};

// Rows [0, Rows) of strip S of the page read in R are the rows of Band's
// JPEG decoded on its own.
void ExpectStripRows(OldJpegRead& R, const SplitJpeg& Band, Integer S, Integer Rows) {
  TLKBitmap alone;
  DecodeAlone(Band.Whole, alone);
  const Integer w = R.Bitmap.GetWidth();
  ASSERT_EQ(alone.GetWidth(), w);
  for (Integer y = 0; y < Rows && S * Rows + y < R.Bitmap.GetHeight(); ++y)
    EXPECT_EQ(std::memcmp(R.Bitmap.GetScanLine(S * Rows + y), alone.GetScanLine(y), size_t(w) * 3), 0)
        << "strip " << S << " row " << y;
}

// Page sizes and openings: rows of a strip in whole blocks, a last strip
// holding fewer rows of the page than its JPEG codes, two strips of a page
// wider than they are high, strips higher than they are wide, a page one
// pixel wide, strips of one row, and a first strip opening with the
// Huffman tables (the standard ones, one segment of more than 256 bytes;
// ones made for the page). Each strip reports its share of the strips
// before it.
TEST(TiffOldJpeg, LaterStripsTakeTheFirstStripsOpeningSegment) {
  struct Case {
    const char* Name;
    Integer W, H, Rows;
    Opening Open;
    std::vector<Integer> Reports;
  } cases[] = {{"four strips of 8 rows", 8, 32, 8, Opening::ScanHeader, {0, 25, 50, 75}},
               {"last strip of 4 rows", 24, 20, 8, Opening::ScanHeader, {0, 33, 66}},
               {"two wide strips", 40, 32, 16, Opening::ScanHeader, {0, 50}},
               {"strips higher than wide", 8, 32, 16, Opening::ScanHeader, {0, 50}},
               {"one pixel wide", 1, 16, 8, Opening::ScanHeader, {0, 50}},
               {"one row a strip", 8, 4, 1, Opening::ScanHeader, {0, 25, 50, 75}},
               {"the first strip opens with the tables", 16, 24, 8, Opening::Tables, {0, 33, 66}},
               {"the first strip opens with tables made for the page", 64, 32, 16, Opening::OwnTables, {0, 50}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Integer strips = (c.H + c.Rows - 1) / c.Rows;
    // (The decoder takes the standard tables where none are given: only
    // tables made for the page tell whether later strips take the first
    // strip's.)
    const std::vector<SplitJpeg> bands = Bands(c.W, c.Rows, strips, c.Open == Opening::OwnTables);
    const PagePieces p = Pieces(bands, c.Open);
    if (c.Open == Opening::Tables) ASSERT_GT(p.Strips[0][2], 0) << "a segment of 256 bytes or more";
    OldJpegRead r;
    r.Run(OldJpegPage(uint32_t(c.W), uint32_t(c.H), uint32_t(c.Rows), p.Interchange, p.Strips));
    ASSERT_FALSE(r.Abort.load()) << r.Note.Get();
    ASSERT_EQ(r.Bitmap.GetWidth(), c.W);
    ASSERT_EQ(r.Bitmap.GetHeight(), c.H);
    for (Integer s = 0; s < strips; ++s) ExpectStripRows(r, bands[size_t(s)], s, c.Rows);
    EXPECT_EQ(r.Reports, c.Reports);
  }
}

// A first strip that opens with a marker of no length (a restart marker, a
// temporary marker; the decoder passes over them) hands no segment to the
// strips after it: each strip here holds its own scan header, and one given
// the first strip's opening as well would show the first strip's rows.
TEST(TiffOldJpeg, AMarkerOfNoLengthIsNoOpeningSegment) {
  const Integer w = 16, h = 24, rows = 8;
  const std::vector<SplitJpeg> bands = Bands(w, rows, h / rows);
  for (const Byte marker : {Byte(0xD0), Byte(0xD7), Byte(0x01)}) {
    SCOPED_TRACE(int(marker));
    PagePieces p;
    p.Interchange = bands[0].Head;
    p.Interchange.insert(p.Interchange.end(), bands[0].Tables.begin(), bands[0].Tables.end());
    for (const SplitJpeg& b : bands) {
      Bytes strip = b.ScanHeader;
      strip.insert(strip.end(), b.Scan.begin(), b.Scan.end());
      p.Strips.push_back(std::move(strip));
    }
    p.Strips[0].insert(p.Strips[0].begin(), {0xFF, marker});
    OldJpegRead r;
    r.Run(OldJpegPage(uint32_t(w), uint32_t(h), uint32_t(rows), p.Interchange, p.Strips));
    ASSERT_FALSE(r.Abort.load()) << r.Note.Get();
    ASSERT_EQ(r.Bitmap.GetHeight(), h);
    for (Integer s = 0; s < h / rows; ++s) ExpectStripRows(r, bands[size_t(s)], s, rows);
  }
}

// Pages whose strips cannot be read are refused, not shown with rows left
// black: strips whose JPEG is wider than the page by more than its padding
// to whole blocks (on a page much taller than wide), a strip whose count
// runs past the end of the file, and one placed where it does.
TEST(TiffOldJpeg, PagesWhoseStripsCannotBeReadAreRefused) {
  struct Case {
    const char* Name;
    Integer PageW, JpegW;
    uint32_t Count;  // the second strip's count; 0: its size
    bool Offset;     // the second strip placed 8 bytes before the file's end
    bool Read;
  } cases[] = {{"strips 16 wider", 8, 24, 0, false, true},
               {"strips 17 wider", 8, 25, 0, false, false},
               {"a count past the file", 8, 8, 6000, false, false},
               {"a strip running past the file's end", 8, 8, 0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Integer h = 64, rows = 16;
    const PagePieces p = Pieces(Bands(c.JpegW, rows, h / rows), Opening::ScanHeader);
    Bytes file = OldJpegPage(uint32_t(c.PageW), uint32_t(h), uint32_t(rows), p.Interchange, p.Strips);
    // The offsets and the counts, the last of the directory's values, end
    // where the interchange data begins.
    const auto at = std::search(file.begin(), file.end(), p.Interchange.begin(), p.Interchange.end());
    ASSERT_NE(at, file.end());
    const size_t counts = size_t(at - file.begin()) - 4 * p.Strips.size();
    const size_t offsets = counts - 4 * p.Strips.size();
    ASSERT_EQ(file[counts + 4], Byte(p.Strips[1].size()));
    if (c.Count) {
      tiffkit::Patch32(file, counts + 4, c.Count, true);
      ASSERT_GT(c.Count, file.size());
    }
    if (c.Offset) tiffkit::Patch32(file, offsets + 4, uint32_t(file.size() - 8), true);
    OldJpegRead r;
    r.Run(file);
    EXPECT_EQ(r.Abort.load(), !c.Read) << r.Note.Get();
    EXPECT_EQ(r.Note.Get().empty(), c.Read) << r.Note.Get();
  }
}

// A stop asked after the third of four strips keeps the rows of the three
// decoded and clears the fourth strip's, on a page taller than it is wide
// read into a bitmap that held another picture of its size.
TEST(TiffOldJpeg, AStopKeepsTheStripsDecodedBeforeIt) {
  const Integer w = 8, h = 32, rows = 8;
  const std::vector<SplitJpeg> bands = Bands(w, rows, 4);
  const PagePieces p = Pieces(bands, Opening::ScanHeader);
  OldJpegRead r;
  r.Bitmap.Allocate(w, h, lk24RGB);
  r.Bitmap.Fill(0x55);
  r.StopAt = 50;  // the third strip reports 50 (two of four before it)
  r.Run(OldJpegPage(uint32_t(w), uint32_t(h), uint32_t(rows), p.Interchange, p.Strips));
  EXPECT_TRUE(r.Abort.load());
  ASSERT_EQ(r.Bitmap.GetHeight(), h);
  for (Integer s = 0; s < 3; ++s) ExpectStripRows(r, bands[size_t(s)], s, rows);
  const Bytes zero(size_t(w) * 3, 0);
  for (Integer y = 3 * rows; y < h; ++y) EXPECT_EQ(std::memcmp(r.Bitmap.GetScanLine(y), zero.data(), zero.size()), 0) << y;
}

// What the strips do not reach is black, not what the bitmap held before
// (a picture of the page's size): columns past strips whose JPEG is
// narrower than the page, and rows past the last strip of a page given
// fewer strips than its rows need.
TEST(TiffOldJpeg, WhatTheStripsDoNotReachIsBlack) {
  struct Case {
    const char* Name;
    Integer PageW, PageH, JpegW, Strips;
  } cases[] = {{"narrower strips", 24, 16, 16, 2}, {"two strips of the four the page needs", 16, 32, 16, 2}};
  const Integer rows = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<SplitJpeg> bands = Bands(c.JpegW, rows, c.Strips);
    const PagePieces p = Pieces(bands, Opening::ScanHeader);
    OldJpegRead r;
    r.Bitmap.Allocate(c.PageW, c.PageH, lk24RGB);
    r.Bitmap.Fill(0x55);
    r.Run(OldJpegPage(uint32_t(c.PageW), uint32_t(c.PageH), uint32_t(rows), p.Interchange, p.Strips));
    ASSERT_FALSE(r.Abort.load()) << r.Note.Get();
    ASSERT_EQ(r.Bitmap.GetWidth(), c.PageW);
    for (Integer s = 0; s < c.Strips; ++s) {
      TLKBitmap alone;
      DecodeAlone(bands[size_t(s)].Whole, alone);
      for (Integer y = 0; y < rows; ++y) {
        const Byte* row = static_cast<const Byte*>(r.Bitmap.GetScanLine(s * rows + y));
        EXPECT_EQ(std::memcmp(row, alone.GetScanLine(y), size_t(c.JpegW) * 3), 0) << "strip " << s << " row " << y;
        for (Integer x = c.JpegW * 3; x < c.PageW * 3; ++x) EXPECT_EQ(row[x], 0) << "row " << s * rows + y;
      }
    }
    for (Integer y = c.Strips * rows; y < c.PageH; ++y) {
      const Byte* row = static_cast<const Byte*>(r.Bitmap.GetScanLine(y));
      EXPECT_EQ(std::count(row, row + c.PageW * 3, Byte(0)), c.PageW * 3) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace tiffoldjpeg
