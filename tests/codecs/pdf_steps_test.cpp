// The PDF object model's ownership and editing calls, a document written
// behind other data, the LZW pages decoded by our own LZW decoder, the
// pages without an LZW encoder, a page stopped while it is coded, and what
// a page leaves in the parameters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codecs/pdf/lkpdfobjects.h"
#include "codecs/pdf/lkpdfwriter.h"
#include "codecs/ps/lkpagedata.h"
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

  // A new stream's dictionary says Length 0 until the stream is written.
  TLKPDFStreamObject s;
  EXPECT_EQ(TextOf(*s.Dictionary), "<< /Length 0\n>>");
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

// A one-page LZW document of B, with no encoder in the parameters when
// NoEncoder.
std::string LzwDocument(TLKBitmap& B, bool NoEncoder) {
  TIOParamsVals p;
  if (NoEncoder) p.TIFF_LZWCompressor = nullptr;
  p.PDF_COMPRESSION = ioPDF_LZW;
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
    const std::string t = LzwDocument(*b, false);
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
    const std::string t = LzwDocument(*b, true);
    EXPECT_EQ(t.find("/Filter"), std::string::npos);
    Bytes plain;
    for (const Bytes& r : PageRows(*b)) plain.insert(plain.end(), r.begin(), r.end());
    EXPECT_EQ(StreamData(t, 3), plain);
  }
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
