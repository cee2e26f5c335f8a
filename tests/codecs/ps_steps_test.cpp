// The PostScript writer's steps: the page count read back from the header
// (and kept by the handle when the stream cannot be read), the date line,
// the parameters and progress a page leaves, the data of every page kind
// decoded back to the picture, a cancelled page and the nil handle.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "codecs/ps/lkascii85.h"
#include "codecs/ps/lkpswriter.h"
#include "codecs/tiff/ccitt.h"
#include "platform/sysutils.h"
#include "tests/codecs/codec_kit.h"

namespace ps_steps_test {

using namespace codeckit;

std::string Text(TMemoryStream& M) {
  const Bytes b = BytesOf(M);
  return std::string(b.begin(), b.end());
}

// The ASCII85 blocks of a page's data, each decoded and run-length decoded
// when Rle; Chars gets the characters, line breaks and markers not counted.
std::vector<Bytes> Blocks(const std::string& Page, bool Rle, size_t& Chars) {
  const size_t data = Page.find("image\r\n") + 7, end = Page.find("%%EndData", data);
  std::vector<Bytes> out;
  Chars = 0;
  for (size_t at = data; at < end;) {
    const size_t mark = Page.find("~>", at);
    if (mark == std::string::npos || mark >= end) break;
    for (size_t i = at; i < mark; ++i) Chars += Page[i] != '\r' && Page[i] != '\n';
    Bytes dec((mark + 2 - at) * 4 / 5 + 8);
    const Byte* src = reinterpret_cast<const Byte*>(Page.data()) + at;
    Byte* dst = dec.data();
    dec.resize(size_t(LKASCII85DecodeBlock(src, Integer(mark + 2 - at), dst)));
    if (Rle) {
      Bytes plain;
      for (size_t i = 0; i < dec.size() && dec[i] != 128;) {
        const Byte n = dec[i++];
        if (n < 128) {
          plain.insert(plain.end(), dec.begin() + std::ptrdiff_t(i), dec.begin() + std::ptrdiff_t(i + n + 1));
          i += n + 1;
        } else {
          plain.insert(plain.end(), size_t(257 - n), dec[i++]);
        }
      }
      dec = plain;
    }
    out.push_back(dec);
    at = mark + 2;
  }
  return out;
}

size_t DeclaredChars(const std::string& Page) {
  return std::stoul(Page.substr(Page.find("%%BeginData:      ") + 18));
}

// A one-page document of B in P's compression, its text in Doc, and its
// data's blocks, checked against the count on the data line.
std::vector<Bytes> SavedBlocks(TLKBitmap& B, TIOParamsVals& P, bool Rle, size_t Count, std::string& Doc) {
  Progress pr;
  TMemoryStream ms;
  LKPostScriptSaveOneStep(&ms, &B, P, pr.rec);
  EXPECT_FALSE(pr.Aborted());
  Doc = Text(ms);
  size_t chars = 0;
  auto blocks = Blocks(Doc, Rle, chars);
  EXPECT_EQ(chars, DeclaredChars(Doc));
  if (blocks.size() != Count) {
    ADD_FAILURE() << blocks.size() << " blocks";
    blocks.resize(Count);
  }
  return blocks;
}

// The figure the header states, written over the blanks of a fresh
// document, and the page the next save adds.
TEST(PsSteps, PageCountIsReadBackFromTheHeader) {
  const struct {
    const char* Field;  // six characters
    Integer Next;
    const char* Line;
  } cases[] = {
      {"12345 ", 12346, "%%Pages: 12346 \r\n"}, {"123456", 12346, "%%Pages: 12346 \r\n"},
      {"  42  ", 43, "%%Pages: 43    \r\n"}, {" 42   ", 43, "%%Pages: 43    \r\n"},   {"9999  ", 10000, "%%Pages: 10000 \r\n"},
      {"99999 ", 100000, "%%Pages: 100000\r\n"}, {"19    ", 20, "%%Pages: 20    \r\n"},
      {"abc   ", 2, "%%Pages: 2     \r\n"},    {"1a    ", 2, "%%Pages: 2     \r\n"},
      {"      ", 2, "%%Pages: 2     \r\n"},
  };
  TLKBitmap b;
  b.Allocate(9, 3, lk1g);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field);
    TIOParamsVals p;
    Progress pr;
    TMemoryStream ms;
    TLKPSDocument* d = LKPostScriptCreate(&ms, p);
    const Int64 at = Int64(Text(ms).find("%%Pages: ")) + 9;
    ms.Seek(at, soBeginning);
    ms.Write(c.Field, 6);
    LKPostScriptSave(d, &ms, &b, p, pr.rec);
    LKPostScriptClose(d, &ms);
    EXPECT_FALSE(pr.Aborted());
    const std::string t = Text(ms);
    EXPECT_NE(t.find(c.Line), std::string::npos);
    const std::string page = "%%Page: " + std::to_string(c.Next) + " " + std::to_string(c.Next) + "\r\n";
    EXPECT_NE(t.find(page), std::string::npos);
  }
}

// A stream that cannot be read back: the handle counts the pages.
struct WriteOnlyStream : TMemoryStream {
  Integer Read(void*, Integer) override { return 0; }
};

TEST(PsSteps, HandleCountsPagesWhenTheHeaderCannotBeRead) {
  TLKBitmap b;
  b.Allocate(5, 2, lk1g);
  TIOParamsVals p;
  Progress pr;
  WriteOnlyStream ms;
  TLKPSDocument* d = LKPostScriptCreate(&ms, p);
  for (int i = 0; i < 3; ++i) LKPostScriptSave(d, &ms, &b, p, pr.rec);
  LKPostScriptClose(d, &ms);
  const std::string t = Text(ms);
  EXPECT_NE(t.find("%%Pages: 3     \r\n"), std::string::npos);
  for (const char* page : {"%%Page: 1 1\r\n", "%%Page: 2 2\r\n", "%%Page: 3 3\r\n"})
    EXPECT_NE(t.find(page), std::string::npos) << page;
}

// December and Saturday are the last of their tables.
TEST(PsSteps, DateParametersAndProgressOfAPage) {
  SetNowFunction([] { return EncodeDate(2023, 12, 30) + EncodeTime(23, 59, 58, 0); });
  TLKBitmap bits, colour;
  bits.Allocate(8, 4, lk1g);
  MakePicture(colour, 3, 5);
  TIOParamsVals p;
  p.PS_COMPRESSION = ioPS_RLE;
  p.BITSPERSAMPLE = 5;
  p.SAMPLESPERPIXEL = 7;
  Progress pr;
  TMemoryStream ms;
  TLKPSDocument* d = LKPostScriptCreate(&ms, p);
  SetNowFunction(nullptr);
  LKPostScriptSave(d, &ms, &bits, p, pr.rec);
  EXPECT_EQ(p.BITSPERSAMPLE, 1);
  EXPECT_EQ(p.SAMPLESPERPIXEL, 1);
  EXPECT_EQ(pr.reports, (std::vector<Integer>{0, 25, 50, 75}));
  pr.reports.clear();
  LKPostScriptSave(d, &ms, &colour, p, pr.rec);
  EXPECT_EQ(p.BITSPERSAMPLE, 8);
  EXPECT_EQ(p.SAMPLESPERPIXEL, 3);
  EXPECT_EQ(pr.reports, (std::vector<Integer>{0, 20, 40, 60, 80}));
  LKPostScriptClose(d, &ms);
  EXPECT_NE(Text(ms).find("%%CreationDate: Sat Dec 30 23:59:58 2023\r\n"), std::string::npos);
}

// Every page's data read back: 1-bit rows of widths off a whole byte, with
// white padding; colour rows as red, green and blue blocks; a colour JPEG
// page always of three components, even when grey is asked for. The
// character count on the data line is that of the text.
TEST(PsSteps, PageDataDecodesToThePicture) {
  for (const Integer w : {9, 15, 17}) {
    SCOPED_TRACE(w);
    TLKBitmap b;
    b.Allocate(w, 3, lk1g);
    for (Integer y = 0; y < 3; ++y)
      for (Integer x = 0; x < w; ++x) b.SetPixels_lk1g(x, y, (x + y) % 3 == 0);
    TIOParamsVals p;
    p.PS_COMPRESSION = ioPS_RLE;
    std::string t;
    const auto blocks = SavedBlocks(b, p, true, 1, t);
    const size_t rb = size_t(w + 7) / 8;
    Bytes want;
    for (Integer y = 0; y < 3; ++y) {
      const auto* row = static_cast<const Byte*>(b.GetScanLine(y));
      Bytes r(row, row + rb);
      r.back() |= Byte(0xFF >> (w % 8));
      want.insert(want.end(), r.begin(), r.end());
    }
    EXPECT_EQ(blocks[0], want);
  }
  for (const bool g4 : {true, false}) {
    SCOPED_TRACE(g4 ? "Group 4" : "Group 3");
    TLKBitmap b;
    b.Allocate(19, 5, lk1g);
    for (Integer y = 0; y < 5; ++y)
      for (Integer x = 0; x < 19; ++x) b.SetPixels_lk1g(x, y, (x * y) % 4 != 1);
    TIOParamsVals p;
    p.PS_COMPRESSION = g4 ? ioPS_G4FAX : ioPS_G3FAX2D;
    std::string t;
    const auto blocks = SavedBlocks(b, p, false, 1, t);
    // Every row once, then the closing call.
    TMemoryStream codes;
    TCCITTEncoder state;
    std::atomic<bool> stop{false};
    for (Integer y = 0; y <= 5; ++y) {
      const auto* row = y < 5 ? static_cast<const Byte*>(b.GetScanLine(y)) : nullptr;
      if (g4) CCITTHuffmanPutLineG4(row, 19, &codes, state, &stop, 1);
      else CCITTHuffmanPutLineG32D(row, 19, &codes, state, &stop, 1);
    }
    EXPECT_EQ(blocks[0], BytesOf(codes));
  }
  {
    SCOPED_TRACE("colour run-length");
    TLKBitmap b;
    MakePicture(b, 6, 4);
    TIOParamsVals p;
    p.PS_COMPRESSION = ioPS_RLE;
    std::string t;
    const auto blocks = SavedBlocks(b, p, true, 12, t);
    for (Integer y = 0; y < 4; ++y) {
      const auto* row = static_cast<const Byte*>(b.GetScanLine(y));
      for (Integer c = 0; c < 3; ++c) {
        Bytes plane;
        for (Integer x = 0; x < 6; ++x) plane.push_back(row[3 * x + 2 - c]);  // stored blue first
        EXPECT_EQ(blocks[size_t(3 * y + c)], plane) << y << " " << c;
      }
    }
  }
  {
    SCOPED_TRACE("colour JPEG");
    TLKBitmap b;
    MakePicture(b, 16, 8);
    TIOParamsVals p;
    p.PS_COMPRESSION = ioPS_JPEG;
    p.JPEG_COLORSPACE = ioJPEG_GRAYLEV;
    std::string t;
    const auto blocks = SavedBlocks(b, p, false, 1, t);
    EXPECT_NE(t.find("currentfile /ASCII85Decode filter << >> /DCTDecode filter\r\nfalse 3\r\n%%BeginData"),
              std::string::npos);
    EXPECT_EQ(p.JPEG_COLORSPACE, ioJPEG_GRAYLEV);
    const Bytes& j = blocks[0];
    ASSERT_GE(j.size(), 4u);
    EXPECT_EQ(j[0], 0xFF);
    EXPECT_EQ(j[1], 0xD8);
    size_t sof = 2;
    while (sof + 9 < j.size() && !(j[sof] == 0xFF && (j[sof + 1] == 0xC0 || j[sof + 1] == 0xC1))) ++sof;
    ASSERT_LT(sof + 9, j.size());
    EXPECT_EQ(j[sof + 9], 3);  // components
  }
}

// A page cancelled from the progress event leaves the document as it was,
// and the next page takes its number; a nil handle writes nothing.
TEST(PsSteps, CancelledPageAndNilHandleLeaveTheDocument) {
  TLKBitmap b;
  b.Allocate(8, 4, lk1g);
  TIOParamsVals p;
  p.PS_COMPRESSION = ioPS_RLE;
  TMemoryStream ms;
  TLKPSDocument* d = LKPostScriptCreate(&ms, p);
  const std::string before = Text(ms);
  {
    Progress pr;
    pr.rec.OnProgress = [&](TObject*, Integer) { pr.abort = true; };
    LKPostScriptSave(d, &ms, &b, p, pr.rec);
    EXPECT_TRUE(pr.Aborted());
    EXPECT_EQ(Text(ms), before);
  }
  Progress pr;
  LKPostScriptSave(d, &ms, &b, p, pr.rec);
  LKPostScriptClose(d, &ms);
  const std::string t = Text(ms);
  EXPECT_NE(t.find("%%Pages: 1     \r\n"), std::string::npos);
  EXPECT_NE(t.find("%%EndProlog\r\n%%Page: 1 1\r\n"), std::string::npos);

  TMemoryStream none;
  LKPostScriptSave(nullptr, &none, &b, p, pr.rec);
  LKPostScriptClose(nullptr, &none);
  EXPECT_EQ(none.Size(), 0);
}

}  // namespace ps_steps_test
