// The PDF object model's ownership and editing calls, a document written
// behind other data, the LZW pages decoded by our own LZW decoder, the
// pages without an LZW encoder, a page stopped while it is coded, and what
// a page leaves in the parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codecs/pdf/lkpdfobjects.h"
#include "codecs/pdf/lkpdfwriter.h"
#include "codecs/jpeg/jpegfilt.h"
#include "codecs/ps/lkpagedata.h"
#include "codecs/tiff/ccitt.h"
#include "codecs/tiff/tifflzw.h"
#include "tests/codecs/codec_kit.h"

namespace pdfsteps_test {
namespace {

using codeckit::Bytes;
using codeckit::Progress;

std::string Text(TMemoryStream& M) {
  const Bytes b = codeckit::BytesOf(M);
  return std::string(b.begin(), b.end());
}

std::string TextOf(TLKPDFObject& O) {
  TMemoryStream ms;
  O.Write(ms);
  return Text(ms);
}

// An object that counts its own destruction.
struct Counted : TLKPDFObject {
  explicit Counted(int& Freed) : Freed(Freed) {}
  ~Counted() override { ++Freed; }
  void Write(TStream& Stream) override { lkpdf_Write(Stream, "c"); }
  int& Freed;
};

TEST(PDFObjects, HoldersFreeWhatTheyOwnAndEditInPlace) {
  int freed = 0;
  Counted shared(freed);
  shared.Shared = true;
  {
    TLKPDFArrayObject a;
    a.Add(new Counted(freed));
    a.Add(&shared);
    TLKPDFDictionaryObject d;
    d.Add("A", new Counted(freed));
    d.Add("S", &shared);
    // Replace frees the value it drops and keeps the entry's place; a key
    // not there is appended.
    d.Replace("A", new TLKPDFNumericObject(7));
    EXPECT_EQ(freed, 1);
    d.Replace("New", new TLKPDFBooleanObject(false));
    // Insert counts from the first entry; past the end it appends.
    d.Insert(1, "Second", new TLKPDFNameObject("X"));
    d.Insert(99, "Last", new TLKPDFNameObject("Y"));
    EXPECT_EQ(TextOf(d), "<< /A 7\n/Second /X\n/S c\n/New false\n/Last /Y\n>>");
    EXPECT_EQ(d.Find("New"), d.Items[3].second);
    EXPECT_EQ(d.Find("S"), &shared);
    EXPECT_EQ(d.Find("Missing"), nullptr);
  }
  EXPECT_EQ(freed, 2);  // the array's own item; the shared one lives on

  // Names keep "!" and "~", the ends of the printable range.
  TLKPDFNameObject edges("!~\x7F");
  EXPECT_EQ(TextOf(edges), "/!~#7F");

  // A new stream's dictionary says Length 0 until the stream is written;
  // a stream without data still closes.
  TLKPDFStreamObject s;
  EXPECT_EQ(TextOf(*s.Dictionary), "<< /Length 0\n>>");
  EXPECT_EQ(TextOf(s), "<< /Length 0\n>>\nstream\n\nendstream");
}

// Every offset counts from the header: a document written behind other
// bytes of the stream still finds its objects and its table.
TEST(PDFWriter, OffsetsCountFromTheHeaderBehindOtherData) {
  TLKBitmap b;
  b.Allocate(4, 3, lk24RGB);
  TIOParamsVals p;
  Progress pr;
  TMemoryStream ms;
  const std::string lead = "leading bytes\n";
  ms.Write(lead.data(), Integer(lead.size()));
  LKPDFSaveOneStep(&ms, &b, p, pr.rec);
  ASSERT_FALSE(pr.Aborted());
  const std::string file = Text(ms);
  const std::string t = file.substr(lead.size());
  ASSERT_EQ(t.substr(0, 8), "%PDF-1.4");
  const size_t sx = t.rfind("startxref\n");
  ASSERT_NE(sx, std::string::npos);
  const size_t table = std::stoul(t.substr(sx + 10));
  ASSERT_EQ(t.substr(table, 5), "xref\n");
  const size_t first = table + std::string("xref\n0 8\n0000000000 65535 f \n").size();
  for (int i = 1; i <= 7; ++i) {
    const size_t pos = std::stoul(t.substr(first + size_t(i - 1) * 20, 10));
    EXPECT_EQ(t.substr(pos, 8), std::to_string(i) + " 0 obj\n") << i;
  }
}

// The data of object Number's stream in the document's text.
Bytes StreamData(const std::string& T, int Number) {
  const size_t at = T.find("\n" + std::to_string(Number) + " 0 obj\n");
  if (at == std::string::npos) return {};
  const size_t len = T.find("/Length ", at) + 8;
  const size_t data = T.find(">>\nstream\n", at) + 10;
  const size_t n = std::stoul(T.substr(len));
  return Bytes(T.begin() + std::ptrdiff_t(data), T.begin() + std::ptrdiff_t(data + n));
}

// Rows decoded from LZW data; decoding one row more than Rows shows data
// the page should not hold.
std::vector<Bytes> LzwRows(const Bytes& Data, Integer RowLen, size_t Rows) {
  std::vector<Bytes> out;
  std::intptr_t state = 0;
  for (size_t i = 0; i <= Rows; ++i) {
    const Byte* r = TIFFLZWDecompress(Data.data(), Integer(Data.size()), RowLen, state);
    if (!r) break;
    out.emplace_back(r, r + RowLen);
  }
  TIFFLZWDecompress(nullptr, 0, 0, state);
  return out;
}

void Bits(TLKBitmap& B, Integer W, Integer H) {
  B.Allocate(W, H, lk1g);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) B.SetPixels_lk1g(x, y, (x * 7 + y * 3) % 5 < 2);
}

// The rows a page holds: 1-bit rows of ceil(w / 8) bytes, colour rows in
// red-green-blue order.
std::vector<Bytes> PageRows(TLKBitmap& B) {
  std::vector<Bytes> rows;
  const Integer h = B.GetHeight();
  if (B.GetPixelFormat() == lk1g) {
    Bytes all;
    LKJoinBitRows(B, all);
    const size_t n = all.size() / size_t(h);
    for (Integer y = 0; y < h; ++y) rows.emplace_back(all.begin() + std::ptrdiff_t(n * y), all.begin() + std::ptrdiff_t(n * (y + 1)));
  } else {
    for (Integer y = 0; y < h; ++y) {
      Bytes r;
      for (Integer x = 0; x < B.GetWidth(); ++x) {
        const TRGB c = B.GetPixels(x, y);
        r.insert(r.end(), {c.r, c.g, c.b});
      }
      rows.push_back(r);
    }
  }
  return rows;
}

// A one-page document of B with compression C, with no LZW encoder in the
// parameters when NoEncoder.
std::string PageDocument(TLKBitmap& B, TIOPDFCompression C, bool NoEncoder = false) {
  TIOParamsVals p;
  if (NoEncoder) p.TIFF_LZWCompressor = nullptr;
  p.PDF_COMPRESSION = C;
  Progress pr;
  TMemoryStream ms;
  LKPDFSaveOneStep(&ms, &B, p, pr.rec);
  EXPECT_FALSE(pr.Aborted());
  return Text(ms);
}

// Widths around a byte boundary: a row of 32 pixels is 4 bytes, of 33 five.
TEST(PDFWriter, LzwPagesDecodeToTheirRows) {
  TLKBitmap b32, b33, colour;
  Bits(b32, 32, 6);
  Bits(b33, 33, 5);
  codeckit::MakePicture(colour, 5, 4);
  for (TLKBitmap* b : {&b32, &b33, &colour}) {
    SCOPED_TRACE(b->GetWidth());
    const std::string t = PageDocument(*b, ioPDF_LZW);
    EXPECT_NE(t.find("/Filter /LZWDecode\n"), std::string::npos);
    const std::vector<Bytes> want = PageRows(*b);
    EXPECT_EQ(LzwRows(StreamData(t, 3), Integer(want[0].size()), want.size()), want);
  }
}

// Without an encoder in the parameters or the default hook, LZW pages are
// stored as their plain rows, with no filter.
TEST(PDFWriter, LzwPagesWithoutAnEncoderAreStoredPlain) {
  struct Hook {
    TTIFFLZWCompFunc Old = DefTIFF_LZWCOMPFUNC;
    Hook() { DefTIFF_LZWCOMPFUNC = nullptr; }
    ~Hook() { DefTIFF_LZWCOMPFUNC = Old; }
  } hook;
  TLKBitmap bits, colour;
  Bits(bits, 33, 5);
  codeckit::MakePicture(colour, 5, 4);
  for (TLKBitmap* b : {&bits, &colour}) {
    const std::string t = PageDocument(*b, ioPDF_LZW, true);
    EXPECT_EQ(t.find("/Filter"), std::string::npos);
    Bytes plain;
    for (const Bytes& r : PageRows(*b)) plain.insert(plain.end(), r.begin(), r.end());
    EXPECT_EQ(StreamData(t, 3), plain);
  }
}

// Run-length data as a page reader decodes it: a length byte n below 128
// copies the n + 1 bytes after it, one above 128 repeats the next byte
// 257 - n times, and 128 ends the data (Ended says whether it came).
Bytes RunLengthDecoded(const Bytes& D, bool& Ended) {
  Bytes out;
  Ended = false;
  for (size_t i = 0; i < D.size() && !Ended;) {
    const Byte n = D[i++];
    if (n == 128) {
      Ended = true;
    } else if (n < 128) {
      const size_t end = std::min(D.size(), i + n + 1);
      out.insert(out.end(), D.begin() + std::ptrdiff_t(i), D.begin() + std::ptrdiff_t(end));
      i = end;
    } else if (i < D.size()) {
      out.insert(out.end(), size_t(257 - n), D[i++]);
    }
  }
  return out;
}

// The rows of fax data, each bit flipped back: the rows are coded as they
// are (1 white), which a reader told /BlackIs1 true returns as 0. The bits
// past the width are cleared in the rows and in Rows alike.
std::vector<Bytes> FaxRows(const Bytes& Data, Integer W, size_t H, bool G4, std::vector<Bytes>& Rows) {
  const size_t n = size_t(W + 7) / 8;
  const Byte last = W % 8 ? Byte(0xFF << (8 - W % 8)) : Byte(0xFF);
  Bytes ref(n, 0xFF), row(n);
  std::vector<Bytes> out;
  Int64 pos = 0;
  for (size_t y = 0; y < H; ++y) {
    pos = CCITT3_2D_GetLine(row.data(), Data.data(), Integer(Data.size()), W, ref.data(), pos, 1, !G4);
    Bytes r(n);
    for (size_t i = 0; i < n; ++i) r[i] = Byte(~row[i]);
    r[n - 1] &= last;
    out.push_back(r);
  }
  for (Bytes& r : Rows) r[n - 1] &= last;
  return out;
}

// The image data of 1-bit pages decode to the page's rows, run-length and
// both fax codings; a colour JPEG page holds a whole JPEG of its picture.
TEST(PDFWriter, CodedPagesDecodeToTheirPictures) {
  TLKBitmap bits, colour;
  Bits(bits, 21, 7);
  codeckit::MakePicture(colour, 9, 5);
  for (const TIOPDFCompression c : {ioPDF_RLE, ioPDF_G4FAX, ioPDF_G3FAX2D}) {
    SCOPED_TRACE(int(c));
    const Bytes data = StreamData(PageDocument(bits, c), 3);
    std::vector<Bytes> want = PageRows(bits);
    if (c == ioPDF_RLE) {
      Bytes joined;
      for (const Bytes& r : want) joined.insert(joined.end(), r.begin(), r.end());
      bool ended = false;
      EXPECT_EQ(RunLengthDecoded(data, ended), joined);
      EXPECT_TRUE(ended);
    } else {
      ASSERT_FALSE(data.empty());
      EXPECT_EQ(FaxRows(data, 21, want.size(), c == ioPDF_G4FAX, want), want);
    }
  }
  const auto jpeg = codeckit::StreamOf(StreamData(PageDocument(colour, ioPDF_JPEG), 3));
  TLKBitmap back;
  TIOParamsVals rp;
  Progress rpr;
  ReadJPegStream(jpeg.get(), nullptr, &back, rp, rpr.rec, false, false, false, false, false, false, -1);
  EXPECT_FALSE(rpr.Aborted());
  EXPECT_EQ(back.GetWidth(), 9);
  EXPECT_EQ(back.GetHeight(), 5);
}

// A page stopped while its image is coded is left out of the document;
// the pages before it stay. Each page says what it stores in the
// parameters; a missing document takes no page.
TEST(PDFWriter, StoppedPagesAreLeftOutAndPagesSetTheirSampleShape) {
  TLKBitmap bits, colour;
  Bits(bits, 16, 4);
  codeckit::MakePicture(colour, 6, 4);
  TIOParamsVals p;
  p.PDF_COMPRESSION = ioPDF_UNCOMPRESSED;
  Progress pr;
  TLKPDFDocument* d = LKPDFCreate(p);
  LKPDFSave(d, &colour, p, pr.rec);
  EXPECT_EQ(p.BITSPERSAMPLE, 8);
  EXPECT_EQ(p.SAMPLESPERPIXEL, 3);
  LKPDFSave(d, &bits, p, pr.rec);
  EXPECT_EQ(p.BITSPERSAMPLE, 1);
  EXPECT_EQ(p.SAMPLESPERPIXEL, 1);
  ASSERT_FALSE(pr.Aborted());
  // Stopped at the first row of a page's image, plain or LZW.
  for (const auto& [picture, compression] : {std::pair{&colour, ioPDF_UNCOMPRESSED}, std::pair{&colour, ioPDF_LZW},
                                             std::pair{&bits, ioPDF_LZW}}) {
    Progress stop;
    stop.rec.OnProgress = [&](TObject*, Integer) { stop.abort = true; };
    p.PDF_COMPRESSION = compression;
    LKPDFSave(d, picture, p, stop.rec);
    EXPECT_TRUE(stop.Aborted());
  }
  LKPDFSave(nullptr, &colour, p, pr.rec);
  TMemoryStream ms;
  LKPDFClose(d, &ms, p);
  const std::string t = Text(ms);
  EXPECT_NE(t.find("/Kids [5 0 R 8 0 R ]\n/Count 2\n"), std::string::npos);
  EXPECT_NE(t.find("/XObject << /lm1 3 0 R\n/lm2 6 0 R\n>>"), std::string::npos);
  EXPECT_NE(t.find("trailer\n<< /Size 11\n"), std::string::npos);
}

}  // namespace
}  // namespace pdfsteps_test
