// PCX writer byte by byte (header fields, line layout, run-length packets,
// the palettes it picks, progress and refusals) and the DCX page table:
// what it accepts, the page lengths it gives, and its rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/lkcodecutil.h"
#include "codecs/pcx/pcxfilt.h"
#include "tests/codecs/codec_kit.h"

namespace pcx_write_test {

using codeckit::Bytes;
using codeckit::BytesOf;
using codeckit::Progress;
using codeckit::StreamOf;

Word Le16At(const Bytes& D, size_t At) { return Word(D[At] | D[At + 1] << 8); }

// Writes B as a PCX of Bits x Samples; Aborted tells whether the flag was set.
Bytes WritePcx(TLKBitmap* B, Integer Bits, Integer Samples, TIOPCXCompression Coding, bool* Aborted = nullptr,
               Integer Version = 5) {
  TIOParamsVals p;
  p.BITSPERSAMPLE = Bits;
  p.SAMPLESPERPIXEL = Samples;
  p.PCX_COMPRESSION = Coding;
  p.PCX_VERSION = Version;
  p.DPIX = 300;
  p.DPIY = 150;
  Progress pr;
  TMemoryStream ms;
  WritePcxStream(&ms, B, p, pr.rec);
  if (Aborted) *Aborted = pr.Aborted();
  return BytesOf(ms);
}

// Reads a whole PCX file back.
bool ReadBack(const Bytes& F, TLKBitmap& B) {
  auto s = StreamOf(F);
  TIOParamsVals q;
  Progress pr;
  ReadPcxStream(s.get(), &B, q, s->Size(), pr.rec, false);
  return !pr.Aborted();
}

// Largest difference of one channel between two pictures of the same size.
int MaxError(TLKBitmap& A, TLKBitmap& B) {
  const Bytes a = codeckit::RGBAOf(A), b = codeckit::RGBAOf(B);
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// The header of every kind the writer makes: the fields, the even line
// length, the palette information, the bilevel pair in the header palette,
// zeros where nothing is stored, and (uncoded) the size of the data with
// every line's pad bytes zero.
TEST(PcxWrite, HeaderAndLinesOfEveryKind) {
  struct Case {
    Integer Bits, Samples, Width;
    Integer FileBits, Planes, Bpl, Coded;  // coded: the line's bytes that carry pixels
  };
  const Case cases[] = {
      {1, 1, 16, 1, 1, 2, 2},   {1, 1, 17, 1, 1, 4, 3},   {1, 3, 9, 1, 1, 2, 2},  // one bit wins over the samples
      {4, 1, 16, 4, 1, 8, 8},   {4, 1, 17, 4, 1, 10, 9},  {2, 2, 7, 4, 1, 4, 4},  // a product of 4 is 4 bits too
      {8, 1, 16, 8, 1, 16, 16}, {8, 1, 17, 8, 1, 18, 17},
      {8, 3, 16, 8, 3, 16, 16}, {8, 3, 17, 8, 3, 18, 17},
  };
  const Integer h = 3;
  for (const Case& c : cases) {
    for (TIOPCXCompression coding : {ioPCX_UNCOMPRESSED, ioPCX_RLE}) {
      SCOPED_TRACE(testing::Message() << c.Bits << " x " << c.Samples << ", width " << c.Width
                                      << (coding == ioPCX_RLE ? ", run-length" : ", uncoded"));
      TLKBitmap b;
      codeckit::MakePicture(b, c.Width, h, 7);
      bool aborted = true;
      const Bytes d = WritePcx(&b, c.Bits, c.Samples, coding, &aborted, 3);
      ASSERT_FALSE(aborted);
      ASSERT_GT(d.size(), 128u);
      EXPECT_EQ(d[0], 10);
      EXPECT_EQ(d[1], 3);  // the version asked for
      EXPECT_EQ(d[2], coding == ioPCX_RLE ? 1 : 0);
      EXPECT_EQ(d[3], c.FileBits);
      EXPECT_EQ(Le16At(d, 4), 0);
      EXPECT_EQ(Le16At(d, 6), 0);
      EXPECT_EQ(Le16At(d, 8), c.Width - 1);
      EXPECT_EQ(Le16At(d, 10), h - 1);
      EXPECT_EQ(Le16At(d, 12), 300);
      EXPECT_EQ(Le16At(d, 14), 150);
      if (c.FileBits == 1) {
        EXPECT_EQ(Bytes(d.begin() + 16, d.begin() + 22), (Bytes{0, 0, 0, 255, 255, 255}));
      } else if (c.FileBits == 8) {
        EXPECT_EQ(Bytes(d.begin() + 16, d.begin() + 64), Bytes(48, 0));
      }
      EXPECT_EQ(d[64], 0);
      EXPECT_EQ(d[65], c.Planes);
      EXPECT_EQ(Le16At(d, 66), c.Bpl);
      EXPECT_EQ(Le16At(d, 68), c.Planes == 3 ? 0 : 1);
      EXPECT_EQ(Bytes(d.begin() + 70, d.begin() + 128), Bytes(58, 0));
      const bool tail = c.FileBits == 8 && c.Planes == 1;
      if (tail) {
        ASSERT_GE(d.size(), 128u + 769);
        EXPECT_EQ(d[d.size() - 769], 12);
      }
      if (coding == ioPCX_UNCOMPRESSED) {
        ASSERT_EQ(d.size(), size_t(128 + c.Bpl * c.Planes * h + (tail ? 769 : 0)));
        for (Integer line = 0; line < c.Planes * h; ++line)
          for (Integer i = c.Coded; i < c.Bpl; ++i)
            EXPECT_EQ(d[size_t(128 + line * c.Bpl + i)], 0) << "pad byte " << i << " of line " << line;
      }
      TLKBitmap back;
      ASSERT_TRUE(ReadBack(d, back));
      EXPECT_EQ(back.GetWidth(), c.Width);
      if (c.FileBits != 1) {
        EXPECT_EQ(MaxError(b, back), 0);  // seven colours fit every palette
      }
    }
  }
}

// One 24-bit row of five pixels: each plane line is coded apart, a single
// byte below 192 stands as it is, one of 192 or more and any run take a
// count, and the odd line ends in a literal zero.
TEST(PcxWrite, RunLengthPacketsOfOneLine) {
  TLKBitmap b(5, 1, lk24RGB);
  const Byte red[5] = {191, 192, 7, 7, 200}, green[5] = {0, 0, 0, 0, 0}, blue[5] = {1, 2, 3, 4, 5};
  for (Integer x = 0; x < 5; ++x) b.SetPixels_lk24RGB(x, 0, TRGB{blue[x], green[x], red[x]});
  const Bytes d = WritePcx(&b, 8, 3, ioPCX_RLE);
  ASSERT_GT(d.size(), 128u);
  EXPECT_EQ(Bytes(d.begin() + 128, d.end()), (Bytes{0xBF, 0xC1, 0xC0, 0xC2, 7, 0xC1, 0xC8, 0,  // red
                                                    0xC5, 0, 0,                                  // green
                                                    1, 2, 3, 4, 5, 0}));                         // blue
}

// Pictures of one colour more than the palette holds: the quantiser is asked
// for the palette's entries, so every pixel gets a near colour (an index past
// the palette would show as another entry).
TEST(PcxWrite, OneColourMoreThanThePaletteStaysNear) {
  for (Integer bits : {4, 8}) {
    SCOPED_TRACE(bits);
    const Integer colours = (1 << bits) + 1;
    // Black first, white last, the others apart from each other, each in
    // a run of four pixels; two of the middle ones almost alike.
    TLKBitmap b(colours * 4, 2, lk24RGB);
    for (Integer k = 0; k < colours; ++k) {
      TRGB c;
      if (k == 0) {
        c = TRGB{0, 0, 0};
      } else if (k == colours - 1) {
        c = TRGB{255, 255, 255};
      } else if (k == colours - 2) {
        c = TRGB{Byte(40), Byte(120), Byte(201)};  // next to colour 1 below
      } else {
        c = TRGB{Byte(40 + (k * 67) % 150), Byte(120 + (k * 29) % 90), Byte(200 - (k * 13) % 150)};
      }
      for (Integer x = 0; x < 4; ++x)
        for (Integer y = 0; y < 2; ++y) b.SetPixels_lk24RGB(k * 4 + x, y, c);
    }
    TLKBitmap back;
    ASSERT_TRUE(ReadBack(WritePcx(&b, bits, 1, ioPCX_RLE), back));
    const Bytes px = codeckit::RGBAOf(back);
    const size_t last = size_t(colours * 4 - 1) * 4;
    EXPECT_GE(px[last], 200);  // the white run stays light
    EXPECT_GE(px[last + 1], 200);
    EXPECT_GE(px[last + 2], 200);
  }
}

// Progress: row index x 100 / height before each row; a flag raised at
// the first report stops the rows, and an 8-bit file gets no palette.
TEST(PcxWrite, ProgressPerRowAndAStopAfterTheHeader) {
  TLKBitmap b;
  codeckit::MakePicture(b, 6, 4, 5);
  for (Integer product : {8, 24}) {
    SCOPED_TRACE(product);
    TIOParamsVals p;
    p.BITSPERSAMPLE = 8;
    p.SAMPLESPERPIXEL = product / 8;
    Progress pr;
    TMemoryStream ms;
    WritePcxStream(&ms, &b, p, pr.rec);
    EXPECT_EQ(pr.reports, (std::vector<Integer>{0, 25, 50, 75}));
    Progress stop;
    stop.rec.OnProgress = [&stop](TObject*, Integer) { stop.abort = true; };
    TMemoryStream cut;
    WritePcxStream(&cut, &b, p, stop.rec);
    EXPECT_TRUE(stop.Aborted());
    EXPECT_EQ(cut.Size(), 128);
  }
}

// What the writer refuses, writing nothing: no stream or bitmap, a picture
// without pixels on either side, a side past 65535. The sides at the limit
// and of one pixel are written.
TEST(PcxWrite, RefusesPicturesTheFormatCannotHold) {
  struct Case {
    Integer W, H;
    bool Written;
  };
  const Case cases[] = {{0, 0, false},     {0, 5, false},    {5, 0, false},     {65536, 1, false},
                        {1, 65536, false}, {65535, 1, true}, {1, 65535, true},  {1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    TLKBitmap b(c.W, c.H, lk1g);
    bool aborted = false;
    const Bytes d = WritePcx(&b, 1, 1, ioPCX_RLE, &aborted);
    EXPECT_EQ(aborted, !c.Written);
    if (!c.Written) {
      EXPECT_TRUE(d.empty());
      continue;
    }
    ASSERT_GT(d.size(), 128u);
    EXPECT_EQ(Le16At(d, 8), c.W - 1);
    EXPECT_EQ(Le16At(d, 10), c.H - 1);
  }
  TLKBitmap b(4, 4, lk24RGB);
  TIOParamsVals p;
  Progress noStream, noBitmap;
  WritePcxStream(nullptr, &b, p, noStream.rec);
  EXPECT_TRUE(noStream.Aborted());
  TMemoryStream ms;
  WritePcxStream(&ms, nullptr, p, noBitmap.rec);
  EXPECT_TRUE(noBitmap.Aborted());
  EXPECT_EQ(ms.Size(), 0);
}

// ---------------------------------------------------------------------------
// DCX

// One page: an 8-bit PCX of the width given, in colours of its own (blue
// Shade + x).
Bytes Page(Integer Width, Integer Shade) {
  TLKBitmap b(Width, 3, lk24RGB);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < Width; ++x) b.SetPixels_lk24RGB(x, y, TRGB{Byte(Shade + x), Byte(Shade), Byte(200 - Shade)});
  return WritePcx(&b, 8, 1, ioPCX_RLE);
}

// A DCX made by hand: the magic, the table (ended by a zero unless it is
// full), then the pages.
Bytes Dcx(const std::vector<Bytes>& Pages) {
  Bytes f(4, 0);
  lkcodec::PutLe32(f.data(), 987654321u);
  const size_t entries = Pages.size() + (Pages.size() < size_t(kLKDCXMaxPages) ? 1 : 0);
  size_t at = 4 + 4 * entries;
  for (const Bytes& p : Pages) {
    f.resize(f.size() + 4);
    lkcodec::PutLe32(&f[f.size() - 4], Cardinal(at));
    at += p.size();
  }
  f.resize(4 + 4 * entries, 0);
  for (const Bytes& p : Pages) f.insert(f.end(), p.begin(), p.end());
  return f;
}

struct PageRead {
  TLKBitmap B;
  TIOParamsVals P;
  bool Aborted;
  PageRead(TMemoryStream& S, Integer Index) {
    P.DCX_IMAGEINDEX = Index;
    Progress pr;
    S.SetPosition(0);
    LKDCXReadStream(&S, &B, P, pr.rec, false);
    Aborted = pr.Aborted();
  }
};

// First pixel's blue of a page read from the file: its shade.
Integer PageShade(TMemoryStream& S, Integer Index) {
  PageRead r(S, Index);
  if (r.Aborted || r.B.IsEmpty()) return -1;
  return codeckit::RGBAOf(r.B)[2];
}

// Each page is read with its own length, so an 8-bit page finds its own
// palette at its end, not the last page's; the index read is stored back,
// clamped, with the page count.
TEST(DcxPages, EachPageReadsWithItsOwnLengthAndIndex) {
  auto s = StreamOf(Dcx({Page(5, 10), Page(6, 70), Page(7, 130)}));
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(PageShade(*s, i), 10 + 60 * i) << "page " << i;
  PageRead r(*s, 99);
  EXPECT_FALSE(r.Aborted);
  EXPECT_EQ(r.B.GetWidth(), 7);
  EXPECT_EQ(r.P.DCX_IMAGEINDEX, 2);
  EXPECT_EQ(r.P.IMAGEINDEX, 2);
  EXPECT_EQ(r.P.IMAGECOUNT, 3);
}

// Streams that are no DCX: another format, a wrong magic, nothing: no
// pages, no read, no delete; an insert leaves them as they are.
TEST(DcxPages, OtherDataIsNoDcx) {
  Bytes wrongMagic = Dcx({Page(5, 10)});
  wrongMagic[3] ^= 0x10;
  const Bytes cases[] = {Page(5, 10), wrongMagic, Bytes{7}};
  for (const Bytes& d : cases) {
    SCOPED_TRACE(d.size());
    auto s = StreamOf(d);
    EXPECT_FALSE(LKDCXTryStream(s.get()));
    EXPECT_EQ(LKDCXCountStream(s.get()), 0);
    EXPECT_TRUE(PageRead(*s, 0).Aborted);
    s->SetPosition(0);
    EXPECT_EQ(LKDCXDeleteStream(s.get(), 0), 0);
    TLKBitmap b(4, 4, lk24RGB);
    TIOParamsVals p;
    Progress pr;
    s->SetPosition(0);
    LKDCXInsertStream(s.get(), &b, p, pr.rec);
    EXPECT_TRUE(pr.Aborted());
    EXPECT_EQ(BytesOf(*s), d);
  }
}

// A table of 1024 entries has no room for its zero: all are pages, none
// more is read from the data after it, and no page more can be inserted.
TEST(DcxPages, AFullTableHoldsTheMostPages) {
  std::vector<Bytes> pages(size_t(kLKDCXMaxPages), Bytes{});
  pages.back() = Page(5, 40);
  const Bytes d = Dcx(pages);  // every entry names the one page at the end
  auto s = StreamOf(d);
  EXPECT_TRUE(LKDCXTryStream(s.get()));
  EXPECT_EQ(LKDCXCountStream(s.get()), kLKDCXMaxPages);
  EXPECT_EQ(PageShade(*s, kLKDCXMaxPages - 1), 40);
  TLKBitmap b(4, 4, lk24RGB);
  TIOParamsVals p;
  p.DCX_IMAGEINDEX = 0;
  Progress pr;
  s->SetPosition(0);
  LKDCXInsertStream(s.get(), &b, p, pr.rec);
  EXPECT_TRUE(pr.Aborted());
  EXPECT_EQ(BytesOf(*s), d);
}

// Deleting: the page named goes (an index past the last names the last),
// the others stay in order, the table keeps its size and the file holds
// nothing more than the table and the pages left.
TEST(DcxPages, DeleteKeepsTheOtherPagesInOrder) {
  const std::vector<Bytes> pages = {Page(5, 10), Page(6, 70), Page(7, 130)};
  struct Case {
    Integer Index;
    std::vector<Integer> Left;  // shades of the pages left
  };
  const Case cases[] = {{0, {70, 130}}, {1, {10, 130}}, {2, {10, 70}}, {9, {10, 70}}, {-4, {70, 130}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    auto s = StreamOf(Dcx(pages));
    EXPECT_EQ(LKDCXDeleteStream(s.get(), c.Index), 2);
    const Bytes d = BytesOf(*s);
    ASSERT_GE(d.size(), 16u);
    EXPECT_EQ(lkcodec::Le32(d.data() + 4), 16u);  // a table of three entries, the last zero
    EXPECT_EQ(lkcodec::Le32(d.data() + 12), 0u);
    size_t kept = 16;
    for (Integer shade : c.Left) kept += pages[size_t((shade - 10) / 60)].size();
    EXPECT_EQ(d.size(), kept);
    ASSERT_EQ(LKDCXCountStream(s.get()), 2);
    for (Integer i = 0; i < 2; ++i) EXPECT_EQ(PageShade(*s, i), c.Left[size_t(i)]) << "page " << i;
  }
}

// Inserting: a failed page write leaves the file as it was; a stream whose
// DCX starts after other data (or is empty there) is rebuilt from that
// point on, the data before it kept.
TEST(DcxPages, InsertRebuildsFromTheStreamsPosition) {
  const Bytes two = Dcx({Page(5, 10), Page(6, 70)});
  {
    auto s = StreamOf(two);
    TLKBitmap empty;
    TIOParamsVals p;
    p.DCX_IMAGEINDEX = 1;
    Progress pr;
    LKDCXInsertStream(s.get(), &empty, p, pr.rec);
    EXPECT_TRUE(pr.Aborted());
    EXPECT_EQ(BytesOf(*s), two);
  }
  const Bytes before = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (bool withPages : {false, true}) {
    SCOPED_TRACE(withPages);
    Bytes d = before;
    if (withPages) d.insert(d.end(), two.begin(), two.end());
    auto s = StreamOf(d);
    s->SetPosition(Int64(before.size()));
    TLKBitmap b(9, 2, lk24RGB);
    b.Fill(0);
    TIOParamsVals p;
    p.DCX_IMAGEINDEX = withPages ? 2 : 0;
    Progress pr;
    LKDCXInsertStream(s.get(), &b, p, pr.rec);
    ASSERT_FALSE(pr.Aborted());
    const Bytes out = BytesOf(*s);
    ASSERT_GT(out.size(), before.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), before);
    auto rest = StreamOf(Bytes(out.begin() + 10, out.end()));
    ASSERT_EQ(LKDCXCountStream(rest.get()), withPages ? 3 : 1);
    EXPECT_EQ(PageRead(*rest, withPages ? 2 : 0).B.GetWidth(), 9);
    if (withPages) {
      EXPECT_EQ(PageShade(*rest, 1), 70);
    }
  }
}

}  // namespace pcx_write_test
