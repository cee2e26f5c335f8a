// Headerless pixels, byte for byte: every pixel format's stream rows at
// each row alignment, the sample orders and the plane layouts, written
// from a picture and read back into one, with the header skip, the
// progress of rows and planes, streams that end early and reads and
// writes that are stopped; and the two metafile probes over the headers
// they take and refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/lkcodecutil.h"
#include "codecs/rawpix/rawpixels.h"
#include "core/lkabort.h"
#include "io/lkformatrow.h"
#include "tests/codecs/codec_kit.h"

namespace rawpixsteps_test {
namespace {

using codeckit::Bytes;
using codeckit::Progress;

// Bytes of a row's pixels (bits rounded up to bytes).
size_t PixelBytes(TLKBitmap& B) { return (size_t(B.GetWidth()) * size_t(B.GetBitCount()) + 7) / 8; }

// A picture whose every byte differs from its neighbours.
void Fill(TLKBitmap& B, TLKPixelFormat F, Integer W, Integer H) {
  B.Allocate(W, H, F);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (size_t i = 0; i < PixelBytes(B); ++i) row[i] = Byte(y * 53 + i * 29 + 7);
  }
}

// A picture to read into, every pixel byte 0xEE.
void Blank(TLKBitmap& B, TLKPixelFormat F, Integer W, Integer H) {
  B.Allocate(W, H, F);
  for (Integer y = 0; y < H; ++y) std::memset(B.GetScanLine(y), 0xEE, (size_t(W) * size_t(B.GetBitCount()) + 7) / 8);
}

// The whole stream the writer makes of B.
Bytes Written(TLKBitmap& B, TIOParamsVals& P) {
  Progress pr;
  TMemoryStream ms;
  LKRealRAWWriteStream(&ms, &B, P, pr.rec);
  EXPECT_FALSE(pr.Aborted());
  return codeckit::BytesOf(ms);
}

Bytes RowOf(TLKBitmap& B, Integer Y) {
  const auto* row = static_cast<const Byte*>(B.GetScanLine(Y));
  return Bytes(row, row + PixelBytes(B));
}

struct RawCase {
  const char* Name;
  TLKPixelFormat Format;
  Integer Width;
  TIOBMPRAWPlanes Layout;
  TIOBMPRAWChannelOrder Order;
  Integer Align;
  Integer RowBytes;           // a stream row, or a plane row of planar data
  std::vector<int> Samples;   // samples in stream order (planar: the planes); empty: the row's bytes as they are
  Integer SampleBytes;
  Integer Skip;               // bytes ahead of the pixels when reading
};

// The stream a case's picture gives: rows (or plane rows) of its samples
// in stream order, each padded with zeros to RowBytes; an interleaved
// stream has no padding after its last row.
Bytes Expected(const RawCase& C, TLKBitmap& B) {
  Bytes out;
  const Integer h = B.GetHeight();
  const bool planar = C.Layout == plPlanar && !C.Samples.empty();
  const size_t samples = planar ? C.Samples.size() : size_t(1);
  const Integer pixelSamples = C.Format == lkCMYK ? 4 : 3;
  for (size_t plane = 0; plane < samples; ++plane)
    for (Integer y = 0; y < h; ++y) {
      const size_t start = out.size();
      const Bytes row = RowOf(B, y);
      if (C.Samples.empty()) {
        out.insert(out.end(), row.begin(), row.end());
      } else {
        for (Integer x = 0; x < C.Width; ++x)
          for (size_t k = 0; k < C.Samples.size(); ++k) {
            if (planar && k != plane) continue;
            const size_t at = size_t((x * pixelSamples + C.Samples[k]) * C.SampleBytes);
            out.insert(out.end(), row.begin() + std::ptrdiff_t(at), row.begin() + std::ptrdiff_t(at + C.SampleBytes));
          }
      }
      if (planar || y + 1 < h) out.resize(start + size_t(C.RowBytes), 0);
    }
  return out;
}

TEST(RawPixels, RowsOfEveryLayoutBothWays) {
  // lk24RGB holds blue, green, red; lk48RGB red, green, blue words.
  const RawCase cases[] = {
      {"1-bit, 9 wide, 8-bit rows", lk1g, 9, plInterleaved, coRGB, 8, 2, {}, 1, 0},
      {"1-bit, 9 wide, 32-bit rows", lk1g, 9, plInterleaved, coRGB, 32, 4, {}, 1, 1},
      {"1-bit planar takes rows", lk1g, 9, plPlanar, coBGR, 16, 2, {}, 1, 0},
      {"grey, 16-bit rows", lk8g, 5, plInterleaved, coRGB, 16, 6, {}, 1, 3},
      {"grey, alignment 24 counts as 8", lk8g, 5, plInterleaved, coBGR, 24, 5, {}, 1, 0},
      {"grey planar takes rows", lk8g, 5, plPlanar, coBGR, 32, 8, {}, 1, 0},
      {"16-bit grey, 32-bit rows", lk16g, 3, plInterleaved, coBGR, 32, 8, {}, 1, 0},
      {"RGB red first", lk24RGB, 3, plInterleaved, coRGB, 8, 9, {2, 1, 0}, 1, 1},
      {"RGB blue first, 16-bit rows", lk24RGB, 3, plInterleaved, coBGR, 16, 10, {0, 1, 2}, 1, 0},
      {"RGB red first, 32-bit rows", lk24RGB, 3, plInterleaved, coRGB, 32, 12, {2, 1, 0}, 1, 0},
      {"RGB planar red first, 9 wide", lk24RGB, 9, plPlanar, coRGB, 8, 9, {2, 1, 0}, 1, 1},
      {"RGB planar blue first, 32-bit rows", lk24RGB, 3, plPlanar, coBGR, 32, 4, {0, 1, 2}, 1, 0},
      {"48-bit red first", lk48RGB, 3, plInterleaved, coRGB, 8, 18, {0, 1, 2}, 2, 0},
      {"48-bit blue first, 5 wide, 32-bit rows", lk48RGB, 5, plInterleaved, coBGR, 32, 32, {2, 1, 0}, 2, 3},
      {"48-bit planar blue first", lk48RGB, 3, plPlanar, coBGR, 32, 8, {2, 1, 0}, 2, 0},
      {"48-bit planar red first, 9 wide", lk48RGB, 9, plPlanar, coRGB, 16, 18, {0, 1, 2}, 2, 0},
      {"CMYK, order ignored", lkCMYK, 3, plInterleaved, coBGR, 16, 12, {0, 1, 2, 3}, 1, 0},
      {"CMYK planar, 32-bit rows", lkCMYK, 3, plPlanar, coRGB, 32, 4, {0, 1, 2, 3}, 1, 1},
  };
  const Integer h = 3;
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKBitmap b;
    Fill(b, c.Format, c.Width, h);
    TIOParamsVals p;
    p.BMPRAW_Planes = c.Layout;
    p.BMPRAW_ChannelOrder = c.Order;
    p.BMPRAW_RowAlignBits = c.Align;
    p.BMPRAW_SkipBytes = c.Skip;
    const bool planar = c.Layout == plPlanar && !c.Samples.empty();
    const std::vector<Integer> progress =
        !planar ? std::vector<Integer>{0, 33, 66}
                : c.Samples.size() == 4 ? std::vector<Integer>{0, 25, 50, 75, 100} : std::vector<Integer>{0, 33, 66, 100};
    const Bytes want = Expected(c, b);
    const Bytes before = codeckit::RGBAOf(b);

    Progress wp;
    TMemoryStream ms;
    LKRealRAWWriteStream(&ms, &b, p, wp.rec);
    EXPECT_FALSE(wp.Aborted());
    EXPECT_EQ(codeckit::BytesOf(ms), want);
    EXPECT_EQ(codeckit::RGBAOf(b), before);  // the picture is left as it was
    EXPECT_EQ(wp.reports, progress);

    // Read behind Skip bytes, with more data after the pixels: every row
    // is read and the reader stops after its last row (and its padding).
    Bytes file(size_t(c.Skip), 0x5A);
    file.insert(file.end(), want.begin(), want.end());
    const Int64 end = Int64(file.size()) + (planar ? 0 : c.RowBytes - Int64(PixelBytes(b)));
    file.insert(file.end(), 8, 0xA5);
    auto in = codeckit::StreamOf(file);
    // Into a picture of packed rows: a stream row longer than the
    // picture's own must not run into the next one.
    TLKBitmap back;
    back.SetBitAlignment(8);
    Blank(back, c.Format, c.Width, h);
    Progress rp;
    LKRealRAWReadStream(in.get(), &back, p, rp.rec);
    EXPECT_FALSE(rp.Aborted());
    for (Integer y = 0; y < h; ++y) EXPECT_EQ(RowOf(back, y), RowOf(b, y)) << "row " << y;
    EXPECT_EQ(in->Position(), end);
    EXPECT_EQ(rp.reports, progress);
  }
}

// Written over a stream that already holds bytes, the padding of a row is
// stepped over where the stream has bytes and written as zeros where it
// grows; the last row has none.
TEST(RawPixels, WritingOverAStreamStepsOverThePadding) {
  TLKBitmap b;
  Fill(b, lk24RGB, 3, 3);
  TIOParamsVals p;
  p.BMPRAW_RowAlignBits = 32;
  p.BMPRAW_ChannelOrder = coBGR;
  auto row = [&](Integer Y) { return RowOf(b, Y); };
  struct Case {
    size_t Held;  // bytes of 0x77 the stream holds
    Bytes Pads;   // the three padding bytes of rows 0 and 1
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0}},
      {10, {0x77, 0, 0, 0, 0, 0}},
      {23, {0x77, 0x77, 0x77, 0x77, 0x77, 0}},
      {40, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Held);
    auto s = codeckit::StreamOf(Bytes(c.Held, 0x77));
    Progress pr;
    LKRealRAWWriteStream(s.get(), &b, p, pr.rec);
    EXPECT_EQ(s->Position(), 33);
    Bytes want = row(0);
    want.insert(want.end(), c.Pads.begin(), c.Pads.begin() + 3);
    const Bytes r1 = row(1), r2 = row(2);
    want.insert(want.end(), r1.begin(), r1.end());
    want.insert(want.end(), c.Pads.begin() + 3, c.Pads.end());
    want.insert(want.end(), r2.begin(), r2.end());
    if (c.Held > want.size()) want.resize(c.Held, 0x77);
    EXPECT_EQ(codeckit::BytesOf(*s), want);
  }
}

// A stream that ends inside the pixel data keeps the rows it held, leaves
// the others as they were, and says it ended early. A stream that lacks
// only the padding after its last row is whole.
TEST(RawPixels, StreamsThatEndEarlyKeepTheirRowsAndSaySo) {
  struct Case {
    const char* Name;
    TIOBMPRAWPlanes Layout;
    Integer Align;
    size_t Cut;     // bytes of the stream
    Integer Whole;  // rows read whole (interleaved)
    size_t Part;    // bytes read of the next row
    bool Aborts;
  } cases[] = {
      {"interleaved, cut in row 1", plInterleaved, 8, 9 + 4, 1, 4, true},
      {"interleaved, rows of 12, cut in the padding of row 1", plInterleaved, 32, 12 + 10, 2, 0, true},
      {"interleaved, no padding after the last row", plInterleaved, 32, 12 + 12 + 9, 3, 0, false},
      {"planar, cut in the second plane", plPlanar, 8, 9 + 4, 0, 0, true},
      {"planar, no padding after the last plane row", plPlanar, 32, 3 * 12 - 1, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKBitmap b;
    Fill(b, lk24RGB, 3, 3);
    TIOParamsVals p;
    p.BMPRAW_Planes = c.Layout;
    p.BMPRAW_RowAlignBits = c.Align;
    p.BMPRAW_ChannelOrder = coBGR;
    Bytes data = Written(b, p);
    ASSERT_GE(data.size(), c.Cut);
    data.resize(c.Cut);
    auto in = codeckit::StreamOf(data);
    TLKBitmap back;
    Blank(back, lk24RGB, 3, 3);
    Progress rp;
    TLKAbortNote note;
    rp.rec.AbortNote = &note;
    LKRealRAWReadStream(in.get(), &back, p, rp.rec);
    EXPECT_EQ(rp.Aborted(), c.Aborts);
    if (c.Aborts) EXPECT_EQ(note.Get(), "Raw pixels: the stream ends before the last row");
    if (c.Layout == plInterleaved) {
      for (Integer y = 0; y < 3; ++y) {
        const Bytes row = RowOf(back, y);
        if (y < c.Whole) EXPECT_EQ(row, RowOf(b, y)) << y;
        if (y > c.Whole) EXPECT_EQ(row, Bytes(9, 0xEE)) << y;
      }
      if (c.Whole < 3) {
        Bytes part = RowOf(b, c.Whole);
        for (size_t i = c.Part; i < 9; ++i) part[i] = 0xEE;
        EXPECT_EQ(RowOf(back, c.Whole), part);
      }
    } else {
      // Blue first: the first plane fills sample 0 of every pixel; the
      // second, cut after a row and a byte, sample 1 of those.
      for (Integer y = 0; y < 3; ++y)
        for (Integer x = 0; x < 3; ++x) {
          const Bytes want = RowOf(b, y), got = RowOf(back, y);
          EXPECT_EQ(got[size_t(3 * x)], want[size_t(3 * x)]) << x << "," << y;
          const bool second = !c.Aborts || y == 0 || (y == 1 && x == 0);
          EXPECT_EQ(got[size_t(3 * x + 1)], second ? want[size_t(3 * x + 1)] : 0xEE) << x << "," << y;
          EXPECT_EQ(got[size_t(3 * x + 2)], c.Aborts ? 0xEE : want[size_t(3 * x + 2)]) << x << "," << y;
        }
    }
  }
  // Planes of 16-bit samples cut one byte into the second sample of the
  // last row: only its first sample is whole.
  TLKBitmap w48;
  Fill(w48, lk48RGB, 3, 2);
  TIOParamsVals p;
  p.BMPRAW_Planes = plPlanar;
  Bytes data = Written(w48, p);
  data.resize(6 * 5 + 3);
  auto in = codeckit::StreamOf(data);
  TLKBitmap back;
  Blank(back, lk48RGB, 3, 2);
  Progress rp;
  LKRealRAWReadStream(in.get(), &back, p, rp.rec);
  EXPECT_TRUE(rp.Aborted());
  for (Integer x = 0; x < 3; ++x) {
    EXPECT_EQ(back.GetPixels_lk48RGB(x, 1).g, w48.GetPixels_lk48RGB(x, 1).g) << x;
    EXPECT_EQ(back.GetPixels_lk48RGB(x, 0).b, w48.GetPixels_lk48RGB(x, 0).b) << x;
    EXPECT_EQ(back.GetPixels_lk48RGB(x, 1).b, x == 0 ? w48.GetPixels_lk48RGB(0, 1).b : Word(0xEEEE)) << x;
  }
}

// Stopped part way (the flag raised at the first report): a write ends
// where it was, an interleaved read zeroes the rows it never reached and a
// planar read, whose pixels all lack samples then, the whole picture.
TEST(RawPixels, StoppedReadsAndWrites) {
  for (const TIOBMPRAWPlanes layout : {plInterleaved, plPlanar}) {
    SCOPED_TRACE(layout == plPlanar ? "planar" : "interleaved");
    TLKBitmap b;
    Fill(b, lk24RGB, 3, 3);
    TIOParamsVals p;
    p.BMPRAW_Planes = layout;
    auto all = codeckit::StreamOf(Written(b, p));
    Progress stopW;
    stopW.rec.OnProgress = [&](TObject*, Integer) { stopW.abort = true; };
    TMemoryStream cut;
    LKRealRAWWriteStream(&cut, &b, p, stopW.rec);
    EXPECT_TRUE(stopW.Aborted());
    EXPECT_EQ(cut.Size(), layout == plPlanar ? 0 : 9);

    TLKBitmap back;
    Blank(back, lk24RGB, 3, 3);
    Progress stopR;
    stopR.rec.OnProgress = [&](TObject*, Integer) { stopR.abort = true; };
    LKRealRAWReadStream(all.get(), &back, p, stopR.rec);
    EXPECT_TRUE(stopR.Aborted());
    for (Integer y = 0; y < 3; ++y)
      EXPECT_EQ(RowOf(back, y), layout == plInterleaved && y == 0 ? RowOf(b, 0) : Bytes(9, 0)) << y;
  }
}

// Lab pictures and pictures without rows or columns are neither read nor
// written, and say so; the stream and the picture are left as they were.
TEST(RawPixels, LabAndEmptyPicturesAreRefused) {
  TLKBitmap lab;
  Fill(lab, lkCIELab, 2, 2);
  TLKBitmap empty, noRows, noColumns;
  noRows.Allocate(3, 0, lk24RGB);
  noColumns.Allocate(0, 3, lk24RGB);
  for (TLKBitmap* b : {&lab, &empty, &noRows, &noColumns, static_cast<TLKBitmap*>(nullptr)}) {
    const Bytes before = b && b->GetWidth() > 0 && b->GetHeight() > 1 ? RowOf(*b, 1) : Bytes();
    TIOParamsVals p;
    auto in = codeckit::StreamOf(Bytes(64, 0x33));
    Progress rp;
    LKRealRAWReadStream(in.get(), b, p, rp.rec);
    EXPECT_TRUE(rp.Aborted());
    EXPECT_EQ(in->Position(), 0);
    if (!before.empty()) EXPECT_EQ(RowOf(*b, 1), before);
    Progress wp;
    TMemoryStream out;
    LKRealRAWWriteStream(&out, b, p, wp.rec);
    EXPECT_TRUE(wp.Aborted());
    EXPECT_EQ(out.Size(), 0);
  }
}

// The format row reads the pixels into the picture as the caller sized it,
// and leaves picture and stream alone when only the parameters are asked
// for; it writes the rows as the writer does.
TEST(RawPixels, TheFormatRowReadsPixelsButNotForParametersAlone) {
  const TLKFormatRow* row = LKFormatRowOf(lkftBMPRAW);
  ASSERT_NE(row, nullptr);
  TLKBitmap src;
  Fill(src, lk8g, 5, 3);
  TIOParamsVals p;
  Progress wp;
  TMemoryStream data;
  TLKFormatJob write(*row, data, &src, p, wp.rec, false);
  row->Write(write);
  ASSERT_FALSE(wp.Aborted());
  EXPECT_EQ(codeckit::BytesOf(data), Written(src, p));
  for (const bool paramsOnly : {false, true}) {
    SCOPED_TRACE(paramsOnly);
    TLKBitmap back;
    Blank(back, lk8g, 5, 3);
    data.SetPosition(0);
    Progress rp;
    TLKFormatJob read(*row, data, &back, p, rp.rec, paramsOnly);
    row->Read(read);
    EXPECT_FALSE(rp.Aborted());
    EXPECT_EQ(data.Position(), paramsOnly ? 0 : 15);
    for (Integer y = 0; y < 3; ++y) EXPECT_EQ(RowOf(back, y), paramsOnly ? Bytes(5, 0xEE) : RowOf(src, y));
  }
}

// The metafile probes: an enhanced metafile's header record and " EMF"
// signature; a Windows metafile's header (type 1, 9 words, no parameters),
// at the start or after the 22 bytes of a placeable header, in at least 20
// bytes.
TEST(MetafileProbes, TakeTheirHeadersOnly) {
  // A plain header: type, header words, version, size, objects, largest
  // record (whose top byte is not zero), parameters.
  auto wmf = [](Word Type, Word Header, Word Params, size_t Size) {
    Bytes b;
    auto w16 = [&](Word v) { b.insert(b.end(), {Byte(v), Byte(v >> 8)}); };
    for (Word v : {Type, Header, Word(0x300), Word(0x1234), Word(0), Word(2), Word(0x0040), Word(0x0100), Params})
      w16(v);
    b.resize(Size, 0);
    return b;
  };
  auto placeable = [&](const Bytes& Header) {
    Bytes b(22, 0);
    lkcodec::PutLe32(b.data(), 0x9AC6CDD7u);
    b[10] = 100, b[12] = 50;  // the box
    b.insert(b.end(), Header.begin(), Header.end());
    return b;
  };
  auto emf = [](Cardinal Type, const char* Signature, size_t Size) {
    Bytes b(Size, 0);
    if (Size >= 4) lkcodec::PutLe32(b.data(), Type);
    if (Size >= 44) std::memcpy(&b[40], Signature, 4);
    return b;
  };
  struct Case {
    const char* Name;
    bool (*Probe)(TStream*);
    Bytes Data;
    bool Expected;
  } cases[] = {
      {"wmf at the start", LKWMFTryStream, wmf(1, 9, 0, 20), true},
      {"wmf of 19 bytes", LKWMFTryStream, wmf(1, 9, 0, 19), false},
      {"wmf of type 2", LKWMFTryStream, wmf(2, 9, 0, 20), false},
      {"wmf with parameters", LKWMFTryStream, wmf(1, 9, 1, 20), false},
      {"wmf header of 10 words", LKWMFTryStream, wmf(1, 10, 0, 20), false},
      {"placeable wmf", LKWMFTryStream, placeable(wmf(1, 9, 0, 18)), true},
      {"placeable wmf with parameters", LKWMFTryStream, placeable(wmf(1, 9, 3, 18)), false},
      {"placeable wmf cut in its header", LKWMFTryStream, placeable(wmf(1, 9, 0, 17)), false},
      {"emf", LKEMFTryStream, emf(1, " EMF", 100), true},
      {"emf of 99 bytes", LKEMFTryStream, emf(1, " EMF", 99), false},
      {"emf record 2 first", LKEMFTryStream, emf(2, " EMF", 100), false},
      {"emf with another signature", LKEMFTryStream, emf(1, " EMG", 100), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Behind other bytes, as in a stream of several files.
    TMemoryStream s;
    const Bytes lead = {1, 0, 0, 0};
    s.Write(lead.data(), 4);
    s.Write(c.Data.data(), Integer(c.Data.size()));
    s.SetPosition(4);
    EXPECT_EQ(c.Probe(&s), c.Expected);
    EXPECT_EQ(s.Position(), 4);
  }
}

}  // namespace
}  // namespace rawpixsteps_test
