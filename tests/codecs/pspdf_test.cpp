// The PostScript and PDF writers and their parts: the ASCII85 and
// run-length encoders, the PDF object model, the text forms of both
// documents (with the clock pinned), and every compression checked by
// peers: qpdf and ghostscript accept the files, and pdftoppm and
// ghostscript render them back to the pictures we wrote.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codecs/pdf/lkpdfobjects.h"
#include "codecs/pdf/lkpdfwriter.h"
#include "codecs/ps/lkascii85.h"
#include "codecs/ps/lkpswriter.h"
#include "platform/sysutils.h"
#include "tests/codecs/codec_kit.h"

using namespace codeckit;

namespace {

// Encodes In in one call into a buffer sized by LKASCII85EncodedMax, so the checks below hold the
// encoder to that bound; the returned length must also equal how far dst was advanced. The
// character counter starts at zero and is handed back through Counter only when one is given.
std::string A85(const std::vector<Byte>& In, Integer* Counter = nullptr) {
  std::vector<Byte> out(size_t(LKASCII85EncodedMax(Int64(In.size()))));
  const Byte* src = In.data();
  Byte* dst = out.data();
  Integer counter = 0;
  const Integer n = LKASCII85EncodeBlock(src, Integer(In.size()), dst, counter);
  EXPECT_EQ(dst - out.data(), n);
  EXPECT_LE(size_t(n), out.size());
  if (Counter) *Counter = counter;
  return std::string(out.begin(), out.begin() + n);
}

// The buffer is sized by LKRunLengthEncodedMax and then cut to the returned length, which includes
// the closing 128 byte, so an empty input yields the single byte {128}.
std::vector<Byte> RLE(const std::vector<Byte>& In) {
  std::vector<Byte> out(size_t(LKRunLengthEncodedMax(Int64(In.size()))));
  out.resize(size_t(LKPSRunLengthEncode(In.data(), Integer(In.size()), out.data())));
  return out;
}

TEST(ASCII85, EncodesGroupsZerosLinesAndTheEndMarker) {
  // The counter takes every encoded character ("z" too), not the line
  // ends. A short last group is completed with zero bytes: the cases whose
  // last digit would change if it were completed otherwise.
  struct Case {
    const char* Name;
    std::vector<Byte> In;
    std::string Out;
    Integer Counter;
  } cases[] = {
      {"empty", {}, "~>\r\n", 0},
      {"zero group", {0, 0, 0, 0}, "z~>\r\n", 1},
      {"single zero byte", {0}, "!!~>\r\n", 2},
      {"abc", {'a', 'b', 'c'}, "@:E^~>\r\n", 4},
      {"one byte", {28}, ")u~>\r\n", 2},
      {"two bytes", {0, 14}, "!\"J~>\r\n", 3},
      {"three bytes", {0, 0, 84}, "!!#s~>\r\n", 4},
      {"zero group and a byte", {0, 0, 0, 0, 28}, "z)u~>\r\n", 3},
  };
  // Worked count for "zero group and a byte": the "z" counts as one character and the short group
  // ")u" as two, so the counter ends at 3 even though the text is seven characters long.
  for (const auto& c : cases) {
    Integer counter = 0;
    EXPECT_EQ(A85(c.In, &counter), c.Out) << c.Name;
    EXPECT_EQ(counter, c.Counter) << c.Name;
  }

  // Sixteen full groups: the break follows the fifteenth (75 characters).
  std::vector<Byte> in(64, 0xA5);
  Integer counter = 0;
  // 64 bytes make sixteen full groups of five characters, so 80 characters in all; the CR LF pair
  // is not counted.
  const std::string text = A85(in, &counter);
  EXPECT_EQ(counter, 80);
  const size_t br = text.find("\r\n");
  EXPECT_EQ(br, 75u);
  // All sixteen groups encode the same four bytes 0xA5A5A5A5, so the lone group on the second line
  // repeats the first five characters, and the end marker follows it.
  EXPECT_EQ(text.substr(br + 2), text.substr(0, 5) + "~>\r\n");

  // A line of zero groups: fourteen full groups and four "z" make 74
  // characters, still one line; the fifth "z" makes 75 and breaks it.
  std::vector<Byte> zeros(56, 0xA5);
  // 56 bytes of 0xA5 are fourteen full groups (70 characters), and the 24 zero bytes appended are
  // six zero groups, each written as one "z".
  zeros.resize(56 + 6 * 4, 0);
  const std::string z = A85(zeros);
  EXPECT_EQ(z.find("\r\n"), 75u);
  EXPECT_EQ(z.substr(70, 5), "zzzzz");
  // The sixth "z" opens the second line, because the break comes once 75 characters stand on the
  // line.
  EXPECT_EQ(z.substr(75), "\r\nz~>\r\n");
}

TEST(ASCII85, DecodesWhatItEncodesSkippingOtherCharacters) {
  std::vector<Byte> in;
  // 1003 mixed bytes plus the eight zeros inserted below give 1011 = 252 * 4 + 3, so the encoded
  // text ends with a short three-byte group.
  for (int i = 0; i < 1003; ++i) in.push_back(Byte(i * 37 >> (i % 5)));
  // Offset 100 is a multiple of four, so the eight zeros fill exactly two groups and are encoded
  // as "zz", which the decoder must expand back.
  in.insert(in.begin() + 100, {0, 0, 0, 0, 0, 0, 0, 0});
  std::string text = A85(in);
  text.insert(3, " \t\n");  // blanks are skipped
  text += "trailing";      // nothing after "~>" is read
  // Eight bytes of slack past the expected length; the decoder's return value, not the buffer
  // size, gives the decoded length.
  std::vector<Byte> out(in.size() + 8);
  const Byte* src = reinterpret_cast<const Byte*>(text.data());
  Byte* dst = out.data();
  const Integer n = LKASCII85DecodeBlock(src, Integer(text.size()), dst);
  ASSERT_EQ(n, Integer(in.size()));
  out.resize(size_t(n));
  EXPECT_EQ(out, in);
  // The text ends in "~>\r\n" followed by the eight characters of "trailing", so exactly ten
  // characters remain after the decoder stops right behind ">".
  EXPECT_EQ(reinterpret_cast<const char*>(src), text.data() + text.size() - 10);  // after "~>"
}

// Only characters outside "!".."u", "z", "~" and ">" may stand between
// "~" and ">" of the end marker; "!" and "u" are data, so a "~" before them
// is passed over. The count bounds the scan, also for a marker whose ">"
// lies just past it; without a marker every character is taken.
TEST(ASCII85, EndMarkerSkippedCharactersAndTheCount) {
  // Consumed is how far the decoder moved src, so the cases check where it stops as well as what
  // it yields.
  struct Case {
    const char* Name;
    std::string Text;
    Integer Count;  // characters given; -1 for the whole text
    std::vector<Byte> Out;
    Integer Consumed;
  } cases[] = {
      {"blanks inside the marker", "@:E^~ \r\n>xyz", -1, {'a', 'b', 'c'}, 9},
      {"! after ~", "@:E^~!>", -1, {'a', 'b', 'b', 217}, 7},
      {"u after ~", "@:E^~u>", -1, {'a', 'b', 'c', 45}, 7},
      {"no marker", "@:E^", -1, {'a', 'b', 'c'}, 4},
      {"> past the count", "@:E^~>", 5, {'a', 'b', 'c'}, 5},
      {"last group of two", "z!!~>", -1, {0, 0, 0, 0, 0}, 5},
      {"last group of three", "@:E~>", -1, {'a', 'b'}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A Count of -1 stands for the whole text; the "> past the count" case instead gives 5, which
    // covers "@:E^~" and leaves ">" out.
    const Integer count = c.Count < 0 ? Integer(c.Text.size()) : c.Count;
    // Sixteen bytes hold the largest output among the cases, which is five bytes.
    std::vector<Byte> out(16);
    const Byte* src = reinterpret_cast<const Byte*>(c.Text.data());
    Byte* dst = out.data();
    const Integer n = LKASCII85DecodeBlock(src, count, dst);
    EXPECT_EQ(dst - out.data(), n);
    out.resize(size_t(n));
    // A last group of n characters yields n - 1 bytes: "!!" after "z" gives one zero byte (five in
    // all), and "@:E" gives the two bytes 'a' and 'b'. In "@:E^~!>" the "~" is passed over, so
    // "@:E^!" becomes a full five-character group and gives four bytes instead of three.
    EXPECT_EQ(out, c.Out);
    EXPECT_EQ(src - reinterpret_cast<const Byte*>(c.Text.data()), c.Consumed);
  }
}

TEST(PostScriptLines, EndWithCarriageReturnAndLineFeed) {
  TMemoryStream ms;
  // Every line, the empty one too, ends with CR LF, so the empty line below shows up as a bare
  // "\r\n".
  LKWriteStrLn(&ms, "%!PS-Adobe-3.0");
  LKWriteStrLn(&ms, "");
  LKWriteStrLn(&ms, "showpage");
  const Bytes b = BytesOf(ms);
  EXPECT_EQ(std::string(b.begin(), b.end()), "%!PS-Adobe-3.0\r\n\r\nshowpage\r\n");
}

TEST(RunLength, RunsLiteralsAndTheEndByte) {
  struct Case {
    const char* Name;
    std::vector<Byte> In;
    std::vector<Byte> Out;
  } cases[] = {
      {"three equal", {7, 7, 7}, {254, 7, 128}},
      {"three different", {1, 2, 3}, {2, 1, 2, 3, 128}},
      {"literal then run", {1, 2, 2, 2}, {1, 1, 2, 255, 2, 128}},
      {"empty", {}, {128}},
  };
  // The lengths follow the PostScript RunLengthDecode form: a header n from 0 to 127 copies the
  // next n + 1 bytes, a header from 129 to 255 repeats the next byte 257 - n times, and 128 ends
  // the data. For example, three equal bytes give header 254, since 257 - 3 = 254.
  for (const auto& c : cases) EXPECT_EQ(RLE(c.In), c.Out) << c.Name;
  // 300 equal bytes: runs of 128, 128 and 44.
  // Pairs split by the literal rule: three bytes for every two, still
  // inside the destination size.
  EXPECT_EQ(RLE({1, 2, 2, 3, 3, 4, 4}), (std::vector<Byte>{1, 1, 2, 1, 2, 3, 1, 3, 4, 0, 4, 128}));
  // Worked numbers: runs of 128, 128 and 44 bytes give the headers 257 - 128 = 129 and 257 - 44 =
  // 213.
  EXPECT_EQ(RLE(std::vector<Byte>(300, 9)), (std::vector<Byte>{129, 9, 129, 9, 213, 9, 128}));
  // The count ends a run even where equal bytes follow in memory.
  const std::vector<Byte> fives(4, 5);
  std::vector<Byte> cut(8);
  // Only three of the four fives are given, so the output is a single run of three (header 254),
  // and the fourth byte is never read.
  cut.resize(size_t(LKPSRunLengthEncode(fives.data(), 3, cut.data())));
  EXPECT_EQ(cut, (std::vector<Byte>{254, 5, 128}));
  // 200 different bytes: literals of 128 and 72.
  std::vector<Byte> in;
  for (int i = 0; i < 200; ++i) in.push_back(Byte(i));
  const auto out = RLE(in);
  // The size is 1 + 128 + 1 + 72 + 1 = 203: two literal headers, the 200 data bytes, and the end
  // byte.
  ASSERT_EQ(out.size(), 203u);
  EXPECT_EQ(out[0], 127);
  // The second header sits at index 1 + 128 = 129, and 71 means a literal of 72 bytes.
  EXPECT_EQ(out[129], 71);
  EXPECT_EQ(out.back(), 128);
}

// ---------------------------------------------------------------------------
// PDF objects

std::string TextOf(TLKPDFObject& O) {
  // Writes the object into a fresh memory stream and returns what was written as a string, so
  // expected text can be compared byte for byte.
  TMemoryStream ms;
  O.Write(ms);
  const Bytes b = BytesOf(ms);
  return std::string(b.begin(), b.end());
}

TEST(PDFObjects, WriteTheirTextForms) {
  TLKPDFDictionaryObject d;
  d.Add("Type", new TLKPDFNameObject("Catalog"));
  d.Add("Pages", new TLKPDFRefObject(3, 0));
  // A dictionary writes each key and value on its own line, between "<< " and ">>", in the order
  // the entries were added.
  EXPECT_EQ(TextOf(d), "<< /Type /Catalog\n/Pages 3 0 R\n>>");

  TLKPDFNameObject name("a b#");
  // The space is escaped as #20 in two hexadecimal digits.
  EXPECT_EQ(TextOf(name), "/a#20b#");
  TLKPDFNameObject high("\xC8x");
  // A byte above 127 is written as "#" with two upper-case hexadecimal digits, here 0xC8 as #C8.
  EXPECT_EQ(TextOf(high), "/#C8x");
  TLKPDFStringObject str("a(b)\\\r\n\t\b\f");
  // Parentheses and the backslash are escaped with a backslash, and CR, LF, tab, backspace and
  // form feed are written as \r, \n, \t, \b and \f.
  EXPECT_EQ(TextOf(str), "(a\\(b\\)\\\\\\r\\n\\t\\b\\f)");
  TLKPDFArrayObject arr;
  arr.Add(new TLKPDFNameObject("PDF"));
  arr.Add(new TLKPDFNameObject("ImageB"));
  // Each array element is followed by one space, so the closing bracket comes after a blank.
  EXPECT_EQ(TextOf(arr), "[/PDF /ImageB ]");
  TLKPDFNumericObject n(-421), real(0.25);
  EXPECT_EQ(TextOf(n), "-421");
  EXPECT_EQ(TextOf(real), "0.25");
  // Other numbers: 15 significant digits, never an exponent.
  const std::pair<double, std::string> reals[] = {
      {1.0 / 3, "0.333333333333333"}, {-2.5e-7, "-0.00000025"},          {123456.789012345678, "123456.789012346"},
      {1.23456789012345e-26, "0.0000000000000000000000000123456789012345"}, {-1e-300, "-0." + std::string(299, '0') + "1"},
      {1234567890123456.25, "1234567890123456"},
      {1e22, "10000000000000000000000"}, {0.1 + 0.2, "0.3"}};
  for (const auto& [value, text] : reals) {
    TLKPDFNumericObject number(value);
    // 0.1 + 0.2 prints as 0.3 because its binary error lies past the fifteenth significant digit.
    EXPECT_EQ(TextOf(number), text) << value;
  }
  TLKPDFBooleanObject t(true);
  EXPECT_EQ(TextOf(t), "true");

  TLKPDFStreamObject s("0123456789", 10);
  // The Length entry comes from the count passed in, and the raw bytes stand between "stream\n"
  // and "\nendstream".
  EXPECT_EQ(TextOf(s), "<< /Length 10\n>>\nstream\n0123456789\nendstream");
}

TEST(PDFObjects, SharedObjectsOutliveTheirHolders) {
  auto* shared = new TLKPDFNameObject("kept");
  // Shared marks the object as one its holders must not free; the dictionary and the array both go
  // out of scope in the block below while the object is still in use afterwards.
  shared->Shared = true;
  {
    TLKPDFDictionaryObject d;
    d.Add("K", shared);
    TLKPDFArrayObject a;
    a.Add(shared);
  }
  EXPECT_EQ(TextOf(*shared), "/kept");  // ASan reports a use after free otherwise
  // The test owns the shared object and frees it itself once the holders are gone.
  delete shared;
}

TEST(PDFObjects, NumbersTheCrossReferenceAndTheTrailer) {
  TLKPDFObjectList list;
  TLKPDFDictionaryObject* catalog = lkpdf_AddCatalog(list);
  EXPECT_EQ(catalog->Number, 1);
  TLKPDFDictionaryObject info;
  lkpdf_AddIndirectObject(list, &info);
  EXPECT_EQ(info.Number, 2);
  TMemoryStream ms;
  lkpdf_WriteHeader(ms);
  lkpdf_WriteIndirectObjects(ms, list);
  const Int64 table = ms.Position();
  lkpdf_WriteFooter(ms, list, &info);
  const Bytes b = BytesOf(ms);
  const std::string text(b.begin(), b.end());
  // The header is 15 bytes: "%PDF-1.4\n" takes nine, then "%", four bytes above 127, and "\n".
  // That is why the catalog is recorded at position 15.
  EXPECT_EQ(text.substr(0, 15), "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
  EXPECT_EQ(catalog->Position, 15);
  EXPECT_EQ(text.substr(15, 39), "1 0 obj\n<< /Type /Catalog\n>>\nendobj\n2 0");
  // The catalog object "1 0 obj\n<< /Type /Catalog\n>>\nendobj\n" is 36 bytes long, so the info
  // object starts at 15 + 36 = 51. Each cross-reference entry is 20 bytes, and /Size 3 counts the
  // free entry 0 along with the two objects.
  EXPECT_EQ(text.substr(size_t(table)),
            "xref\n0 3\n0000000000 65535 f \n0000000015 00000 n \n0000000051 00000 n \n"
            "trailer\n<< /Size 3\n/Root 1 0 R\n/Info 2 0 R\n>>\nstartxref\n" +
                std::to_string(table) + "\n%%EOF\n");
  // The catalog returned by lkpdf_AddCatalog is freed here by the caller.
  delete catalog;
}

// Pages refer to their resources and contents, the tree lists them in
// order and counts them, and every page and the catalog point at the tree.
TEST(PDFObjects, PagesHangInTheirTreeUnderTheCatalog) {
  TLKPDFObjectList list;
  std::unique_ptr<TLKPDFDictionaryObject> catalog(lkpdf_AddCatalog(list));
  TLKPDFDictionaryObject resources;
  lkpdf_AddIndirectObject(list, &resources);
  std::vector<TLKPDFDictionaryObject*> pages;
  // Builds a MediaBox array [0 0 W H] of numeric objects, which is handed to lkpdf_AddPage.
  auto box = [](Integer W, Integer H) {
    auto* a = new TLKPDFArrayObject;
    for (Integer v : {Integer(0), Integer(0), W, H}) a->Add(new TLKPDFNumericObject(double(v)));
    return a;
  };
  // lkpdf_AddPage returns the page's index in pages. Object numbers continue from the list:
  // catalog 1 and resources 2, so the pages get 3 and 4. The contents are given only as the number
  // 9, which is written as the reference "9 0 R".
  EXPECT_EQ(lkpdf_AddPage(list, pages, &resources, 9, box(612, 792)), 0);
  EXPECT_EQ(lkpdf_AddPage(list, pages, nullptr, 11, box(100, 50)), 1);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]->Number, 3);
  EXPECT_EQ(pages[1]->Number, 4);
  std::unique_ptr<TLKPDFDictionaryObject> tree(lkpdf_AddPageTree(list, pages));
  EXPECT_EQ(tree->Number, 5);
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(TextOf(*pages[0]),
            "<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 612 792 ]\n/Contents 9 0 R\n/Parent 5 0 R\n>>");
  // A page added with no resources has no /Resources entry at all.
  EXPECT_EQ(TextOf(*pages[1]), "<< /Type /Page\n/MediaBox [0 0 100 50 ]\n/Contents 11 0 R\n/Parent 5 0 R\n>>");
  EXPECT_EQ(TextOf(*tree), "<< /Type /Pages\n/Kids [3 0 R 4 0 R ]\n/Count 2\n>>");
  // The catalog got its /Pages entry when the tree was added, so the tree must be built before the
  // catalog is written.
  EXPECT_EQ(TextOf(*catalog), "<< /Type /Catalog\n/Pages 5 0 R\n>>");
  // The page dictionaries handed back in pages are freed by the caller here.
  for (auto* p : pages) delete p;
  // The text writers: the text as it is, and the text with a line feed.
  TMemoryStream ms;
  // lkpdf_Write adds nothing, while lkpdf_WriteLn appends a single "\n", even for empty text.
  lkpdf_Write(ms, "q 1 0");
  lkpdf_WriteLn(ms, " cm");
  lkpdf_WriteLn(ms, "");
  const Bytes b = BytesOf(ms);
  EXPECT_EQ(std::string(b.begin(), b.end()), "q 1 0 cm\n\n");
}

// ---------------------------------------------------------------------------
// Writers

struct PinnedClock {
  // While an instance lives, the now function returns one fixed moment, so the CreationDate lines
  // in the header and in the info dictionary can be compared exactly. The destructor hands nullptr
  // back to SetNowFunction.
  PinnedClock() { SetNowFunction([] { return EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 0); }); }
  ~PinnedClock() { SetNowFunction(nullptr); }
};

void BitPicture(TLKBitmap& B, Integer W, Integer H) {
  // A pixel is set when (x / 3) xor (y / 2) is not a multiple of 3, or when it lies in the last
  // four columns (x > W - 5). For a width of 595, columns 591 to 594 are always set.
  B.Allocate(W, H, lk1g);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) B.SetPixels_lk1g(x, y, ((x / 3) ^ (y / 2)) % 3 != 0 || x > W - 5);
}

std::string PsText(TMemoryStream& M) {
  const Bytes b = BytesOf(M);
  return std::string(b.begin(), b.end());
}

size_t Count(const std::string& PsText, const std::string& What) {
  size_t n = 0;
  // Each search resumes one character after the last match, so overlapping occurrences are counted
  // too.
  for (size_t p = PsText.find(What); p != std::string::npos; p = PsText.find(What, p + 1)) ++n;
  return n;
}

TEST(PostScriptWriter, WritesTheHeaderAndAOneBitPage) {
  PinnedClock clock;
  TLKBitmap b;
  BitPicture(b, 595, 421);
  TIOParamsVals p;
  Progress pr;
  TMemoryStream ms;
  LKPostScriptSaveOneStep(&ms, &b, p, pr.rec);
  EXPECT_FALSE(pr.Aborted());
  const std::string t = PsText(ms);
  // The default paper is 595 by 842 points: "0 842 translate" together with the negative y scale
  // puts the 421-row picture at the top of the page, drawn downwards.
  EXPECT_EQ(t.substr(0, t.find("%%Page: ")),
            "%!PS-Adobe-3.0\r\n%%Creator: Lumerak by Ostrovane\r\n%%Title: No Title\r\n"
            "%%CreationDate: Tue Mar 05 07:08:09 2024\r\n%%DocumentData: Clean7Bit\r\n%%LanguageLevel: 2\r\n"
            "%%Pages: 1     \r\n%%BoundingBox: 0 0 594 841\r\n%%EndComments\r\n%%BeginProlog\r\n10 dict begin\r\n"
            "%%EndProlog\r\n");
  EXPECT_NE(t.find("%%Page: 1 1\r\n0 842 translate\r\n595 -421 scale\r\n595 421 1\r\n[ 595 0 0 421 0 0 ]\r\n"
                   "currentfile /ASCII85Decode filter << /K -1 /BlackIs1 true /Columns 595 /Rows 421 /EndOfLine false "
                   "/Uncompressed true /EncodedByteAlign false /EndOfBlock false >> /CCITTFaxDecode filter\r\n"
                   "%%BeginData:      "),
            std::string::npos);
  // The count of the data line is the number of ASCII85 characters.
  const size_t at = t.find("%%BeginData:      ") + 18;
  const size_t data = t.find("image\r\n", at) + 7, end = t.find("~>", data);
  std::string chars = t.substr(data, end - data);
  // Line breaks are removed before counting, because the %%BeginData count covers only the ASCII85
  // characters.
  std::erase(chars, '\r');
  std::erase(chars, '\n');
  EXPECT_EQ(std::stoul(t.substr(at)), chars.size());
  EXPECT_EQ(t.substr(end), "~>\r\n%%EndData\r\nshowpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n");
}

TEST(PostScriptWriter, CountsPagesInTheHeaderAndFollowsTheCompression) {
  TLKBitmap bits, colour;
  BitPicture(bits, 40, 30);
  MakePicture(colour, 21, 5);
  TIOParamsVals p;
  p.PS_COMPRESSION = ioPS_RLE;
  // The page is written as 8-bit colour despite this value, as the "21 5 8" line below shows.
  p.BITSPERSAMPLE = 1;  // a stale value: the page says what the bitmap is
  Progress pr;
  TMemoryStream ms;
  TLKPSDocument* d = LKPostScriptCreate(&ms, p);
  LKPostScriptSave(d, &ms, &colour, p, pr.rec);
  LKPostScriptSave(d, &ms, &bits, p, pr.rec);
  p.PS_COMPRESSION = ioPS_JPEG;
  LKPostScriptSave(d, &ms, &bits, p, pr.rec);
  LKPostScriptClose(d, &ms);
  EXPECT_FALSE(pr.Aborted());
  const std::string t = PsText(ms);
  EXPECT_NE(t.find("%%Pages: 3     \r\n"), std::string::npos);
  for (const char* page : {"%%Page: 1 1\r\n", "%%Page: 2 2\r\n", "%%Page: 3 3\r\n"})
    EXPECT_EQ(Count(t, page), 1u) << page;
  const std::string p1 = t.substr(t.find("%%Page: 1 1"), t.find("%%Page: 2 2") - t.find("%%Page: 1 1"));
  EXPECT_NE(p1.find("21 5 8\r\n[ 21 0 0 5 0 0 ]\r\n/rstr 21 string def\r\n/gstr 21 string def\r\n"
                    "/bstr 21 string def\r\n{currentfile /ASCII85Decode filter /RunLengthDecode filter rstr readstring "
                    "pop}\r\n"),
            std::string::npos);
  // Every colour row is written as three separate encoded blocks, red, green and blue, each ending
  // in "~>"; five rows give 15.
  EXPECT_EQ(Count(p1, "~>"), 15u);  // three blocks per row
  EXPECT_NE(t.find("currentfile /ASCII85Decode filter /RunLengthDecode filter\r\n%%BeginData"), std::string::npos);
  // JPEG cannot hold a 1-bit page: Group 3, and the parameters say so.
  EXPECT_NE(t.find("<< /K 1 /BlackIs1 true /Columns 40 /Rows 30"), std::string::npos);
  // The writer writes the substituted compression back into the parameters, so p no longer holds
  // ioPS_JPEG after the third page.
  EXPECT_EQ(p.PS_COMPRESSION, ioPS_G3FAX2D);
  // The last 33 bytes are "showpage" (10 with CR LF), "%%Trailer" (11), "end" (5) and "%%EOF" (7).
  EXPECT_EQ(t.substr(t.size() - 33), "showpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n");
}

TEST(PDFWriter, WritesOnePageAsSevenObjects) {
  PinnedClock clock;
  TLKBitmap b;
  BitPicture(b, 595, 421);
  TIOParamsVals p;
  p.PDF_COMPRESSION = ioPDF_UNCOMPRESSED;
  Progress pr;
  TMemoryStream ms;
  LKPDFSaveOneStep(&ms, &b, p, pr.rec);
  EXPECT_FALSE(pr.Aborted());
  const std::string t = PsText(ms);
  EXPECT_NE(t.find("1 0 obj\n<< /Type /Catalog\n/Pages 6 0 R\n>>\nendobj\n"), std::string::npos);
  EXPECT_NE(t.find("2 0 obj\n<< /ProcSet [/PDF /ImageB ]\n/XObject << /lm1 3 0 R\n>>\n>>\nendobj\n"),
            std::string::npos);
  // A 595-pixel 1-bit row needs ceil(595 / 8) = 75 bytes, so the uncompressed image is 75 * 421
  // bytes.
  EXPECT_NE(t.find("3 0 obj\n<< /Type /XObject\n/Subtype /Image\n/Length " + std::to_string(75 * 421) +
                   "\n/ColorSpace /DeviceGray\n/BitsPerComponent 1\n/Width 595\n/Height 421\n>>\nstream\n"),
            std::string::npos);
  // Length 32 counts the content up to "Q"; the "\n" before "endstream" is not part of it. The cm
  // operator places the image at y = 842 - 421 = 421, at the top of the page.
  EXPECT_NE(t.find("4 0 obj\n<< /Length 32\n>>\nstream\nq\n595 0 0 421 0 421 cm\n/lm1 Do\nQ\nendstream\nendobj\n"),
            std::string::npos);
  EXPECT_NE(t.find("5 0 obj\n<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 595 842 ]\n/Contents 4 0 R\n"
                   "/Parent 6 0 R\n>>\nendobj\n"),
            std::string::npos);
  EXPECT_NE(t.find("6 0 obj\n<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>\nendobj\n"), std::string::npos);
  EXPECT_NE(t.find("7 0 obj\n<< /CreationDate (D:20240305070809)\n>>\nendobj\nxref\n0 8\n"), std::string::npos);
  EXPECT_NE(t.find("trailer\n<< /Size 8\n/Root 1 0 R\n/Info 7 0 R\n>>\nstartxref\n"), std::string::npos);
  // Every cross-reference entry points at its object's line.
  const size_t x = t.find("xref\n0 8\n0000000000 65535 f \n") + 29;
  for (int i = 1; i <= 7; ++i) {
    const size_t pos = std::stoul(t.substr(x + size_t(i - 1) * 20, 10));
    EXPECT_EQ(t.substr(pos, 8), std::to_string(i) + " 0 obj\n") << i;
  }
}

TEST(PDFWriter, ChoosesFiltersAndColourSpacesByPictureAndCompression) {
  TLKBitmap bits, colour;
  BitPicture(bits, 30, 20);
  MakePicture(colour, 30, 20);
  struct Case {
    TIOPDFCompression Compression;
    bool Bits;
    const char* Expect;
  } cases[] = {
      {ioPDF_RLE, true, "/Filter [/RunLengthDecode ]\n/ColorSpace /DeviceGray"},
      {ioPDF_G4FAX, true,
       "/Filter /CCITTFaxDecode\n/DecodeParms << /K -1\n/BlackIs1 true\n/Columns 30\n/Rows 20\n/EndOfLine false\n"
       "/Uncompressed true\n/EncodedByteAlign false\n/EndOfBlock false\n>>\n/ColorSpace /DeviceGray\n"},
      {ioPDF_LZW, true, "/Filter /LZWDecode\n/ColorSpace /DeviceGray\n/BitsPerComponent 1"},
      {ioPDF_RLE, false, "/Length 1800\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8"},
      {ioPDF_G3FAX2D, false, "/Length 1800\n/ColorSpace /DeviceRGB"},
      {ioPDF_JPEG, false, "/Filter /DCTDecode\n/ColorSpace /DeviceRGB\n"},
      {ioPDF_LZW, false, "/Filter /LZWDecode\n/ColorSpace /DeviceRGB\n"},
  };
  for (const auto& c : cases) {
    TIOParamsVals p;
    p.PDF_COMPRESSION = c.Compression;
    Progress pr;
    TMemoryStream ms;
    LKPDFSaveOneStep(&ms, c.Bits ? &bits : &colour, p, pr.rec);
    EXPECT_NE(PsText(ms).find(c.Expect), std::string::npos) << c.Expect;
  }
  // A grey JPEG page says so.
  TIOParamsVals p;
  p.PDF_COMPRESSION = ioPDF_JPEG;
  // JPEG_COLORSPACE alone turns the colour bitmap into a DeviceGray image.
  p.JPEG_COLORSPACE = ioJPEG_GRAYLEV;
  Progress pr;
  TMemoryStream ms;
  LKPDFSaveOneStep(&ms, &colour, p, pr.rec);
  EXPECT_NE(PsText(ms).find("/Filter /DCTDecode\n/ColorSpace /DeviceGray\n"), std::string::npos);
}

TEST(PDFWriter, SharesResourcesAndKeepsTheFaxChangeForLaterPages) {
  TLKBitmap bits, colour;
  BitPicture(bits, 16, 8);
  MakePicture(colour, 10, 10);
  TIOParamsVals p;
  p.PDF_COMPRESSION = ioPDF_JPEG;
  p.PDF_TITLE = "T(1)";
  Progress pr;
  TLKPDFDocument* d = LKPDFCreate(p);
  LKPDFSave(d, &bits, p, pr.rec);
  // A 1-bit page cannot be JPEG, so the writer falls back to Group 3 2D and writes that choice
  // back into p, where it stays for the colour page that follows.
  EXPECT_EQ(p.PDF_COMPRESSION, ioPDF_G3FAX2D);
  LKPDFSave(d, &colour, p, pr.rec);
  TMemoryStream ms;
  LKPDFClose(d, &ms, p);
  // LKPDFClose is also called with no document; here it is only required to return without
  // crashing.
  LKPDFClose(nullptr, &ms, p);
  const std::string t = PsText(ms);
  EXPECT_NE(t.find("/K 1\n"), std::string::npos);
  // Both pages share resource object 2. Each page adds its own XObject (3 and 6), and the page
  // dictionaries come out as 5 and 8.
  EXPECT_NE(t.find("2 0 obj\n<< /ProcSet [/PDF /ImageB ]\n/XObject << /lm1 3 0 R\n/lm2 6 0 R\n>>\n>>"),
            std::string::npos);
  EXPECT_EQ(Count(t, "/Resources 2 0 R\n"), 2u);
  EXPECT_NE(t.find("/Kids [5 0 R 8 0 R ]\n/Count 2"), std::string::npos);
  EXPECT_NE(t.find("<< /Title (T\\(1\\))\n/CreationDate (D:"), std::string::npos);
  // 10 * 10 * 3 = 300 raw bytes: the colour page inherits G3, which stores colour unfiltered.
  EXPECT_NE(t.find("/Length 300\n/ColorSpace /DeviceRGB"), std::string::npos);  // the colour page: uncompressed
}

TEST(Writers, RefuseAPictureWithoutPixels) {
  TLKBitmap empty;
  TIOParamsVals p;
  for (int k = 0; k < 2; ++k) {
    Progress pr;
    TMemoryStream ms;
    if (k == 0) LKPDFSaveOneStep(&ms, &empty, p, pr.rec);
    else LKPostScriptSaveOneStep(&ms, &empty, p, pr.rec);
    // A bitmap with no pixels must abort the progress record for both writers, k = 0 for PDF and k
    // = 1 for PostScript.
    EXPECT_TRUE(pr.Aborted()) << k;
  }
}

// A paper with a side not above 0 (the smallest number among them) takes no
// page.
TEST(Writers, RefuseAPaperWithoutSize) {
  TLKBitmap b;
  b.Allocate(4, 4, lk24RGB);
  for (const auto& [w, h] : {std::pair<Integer, Integer>{0, 842}, {595, -5}, {INT_MIN, INT_MIN}}) {
    for (int k = 0; k < 2; ++k) {
      TIOParamsVals p;
      // Both writers' paper fields are set, so the same parameters serve whichever writer k picks.
      p.PDF_PAPERWIDTH = p.PS_PAPERWIDTH = w;
      p.PDF_PAPERHEIGHT = p.PS_PAPERHEIGHT = h;
      Progress pr;
      TMemoryStream ms;
      if (k == 0) LKPDFSaveOneStep(&ms, &b, p, pr.rec);
      else LKPostScriptSaveOneStep(&ms, &b, p, pr.rec);
      EXPECT_TRUE(pr.Aborted()) << k << " " << w << " x " << h;
    }
  }
}

// ---------------------------------------------------------------------------
// Peers: every compression accepted and rendered back to our picture. The
// paper is the picture's size, so 72 dpi renders one pixel per sample.

struct PeerCase {
  const char* Name;
  bool Bits;
  // Holds either writer's compression enumeration, and is cast back at the call site.
  Integer Compression;  // TIOPDFCompression or TIOPSCompression
  // The largest difference per channel that Differences allows between the expected and rendered
  // pixels; only the JPEG cases allow any.
  Integer Tolerance;
};

Bytes Expected(TLKBitmap& B) { return RGBAOf(B); }

// A smooth colour picture (JPEG keeps it within a few levels).
void SmoothPicture(TLKBitmap& B, Integer W, Integer H) {
  // For 64 by 48, red runs from 128 - 47 = 81 to 128 + 63 = 191, green up to 47 * 5 = 235, and
  // blue up to 63 * 4 = 252, so no channel wraps around.
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < W; ++x) {
      row[3 * x] = Byte(128 + x - y);
      row[3 * x + 1] = Byte(y * 5);
      row[3 * x + 2] = Byte(x * 4);
    }
  }
}

// pdftoppm blends neighbouring samples at one pixel per sample, so it
// renders four pixels per sample and the centre of each block is taken.
Bytes BlockCentres(const Bytes& RGBA, Integer W, Integer H, Integer Factor) {
  Bytes out;
  for (Integer y = 0; y < H / Factor; ++y)
    for (Integer x = 0; x < W / Factor; ++x) {
      // Picks the rendered pixel (x * Factor + Factor / 2, y * Factor + Factor / 2); with Factor
      // 4, sample (0, 0) comes from pixel (2, 2). The factor of 4 is the multiplier on RGBA
      // offsets.
      const size_t at = (size_t(y * Factor + Factor / 2) * size_t(W) + size_t(x * Factor + Factor / 2)) * 4;
      out.insert(out.end(), RGBA.begin() + std::ptrdiff_t(at), RGBA.begin() + std::ptrdiff_t(at + 4));
    }
  return out;
}

TEST(PDFWriter, PeersAcceptAndRenderEveryCompression) {
  if (!filekit::HaveTool("qpdf") || !filekit::HaveTool("pdftoppm") || !filekit::HaveTool("gs"))
    GTEST_SKIP() << "qpdf, pdftoppm or gs missing";
  filekit::TempDir dir("lkpdf");
  TLKBitmap bits, colour;
  BitPicture(bits, 64, 48);
  SmoothPicture(colour, 64, 48);
  const PeerCase cases[] = {
      {"1-bit none", true, ioPDF_UNCOMPRESSED, 0}, {"1-bit RLE", true, ioPDF_RLE, 0},
      {"1-bit G4", true, ioPDF_G4FAX, 0},          {"1-bit G3", true, ioPDF_G3FAX2D, 0},
      {"1-bit LZW", true, ioPDF_LZW, 0},           {"colour none", false, ioPDF_UNCOMPRESSED, 0},
      {"colour JPEG", false, ioPDF_JPEG, 12},      {"colour LZW", false, ioPDF_LZW, 0},
  };
  // One page per case in one document, so each peer runs once.
  const std::string file = dir / "p.pdf";
  {
    TIOParamsVals p;
    p.PDF_PAPERWIDTH = 64;
    p.PDF_PAPERHEIGHT = 48;
    Progress pr;
    // The PDF document is held in memory until LKPDFClose writes it to the stream, so every page
    // is added before the file stream is opened.
    TLKPDFDocument* d = LKPDFCreate(p);
    for (const auto& c : cases) {
      p.PDF_COMPRESSION = TIOPDFCompression(c.Compression);
      LKPDFSave(d, c.Bits ? &bits : &colour, p, pr.rec);
    }
    TFileStream fs(file, fmCreate);
    LKPDFClose(d, &fs, p);
    EXPECT_FALSE(pr.Aborted());
  }
  EXPECT_TRUE(codeckit::Run("qpdf --check '" + file + "'"));
  EXPECT_TRUE(codeckit::Run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + file + "'"));
  // 288 dpi is four times 72, so the 64 by 48 point paper renders at 256 by 192 pixels, one 4 by 4
  // block per sample.
  ASSERT_TRUE(codeckit::Run("pdftoppm -r 288 '" + file + "' '" + (dir / "r") + "'"));
  ASSERT_TRUE(codeckit::Run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -o '" + (dir / "g-%d.ppm") + "' '" +
                            file + "'"));
  Integer page = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ++page;
    const Bytes want = Expected(c.Bits ? bits : colour);
    Integer w = 0, h = 0;
    // Pages are read in case order, and page numbers start at 1 to match the names the renderers
    // give their files.
    Bytes got = ParsePNM(filekit::LoadFile(dir / ("r-" + std::to_string(page) + ".ppm")), w, h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 192);
    EXPECT_EQ(Differences(want, BlockCentres(got, w, h, 4), c.Tolerance, false), 0) << "pdftoppm";
    got = ParsePNM(filekit::LoadFile(dir / ("g-" + std::to_string(page) + ".ppm")), w, h);
    ASSERT_EQ(w, 64);
    EXPECT_EQ(Differences(want, got, c.Tolerance, false), 0) << "gs";
  }
}

TEST(PostScriptWriter, GhostscriptRendersEveryCompression) {
  if (!filekit::HaveTool("gs")) GTEST_SKIP() << "gs missing";
  filekit::TempDir dir("lkps");
  TLKBitmap bits, colour;
  BitPicture(bits, 64, 48);
  SmoothPicture(colour, 64, 48);
  const PeerCase cases[] = {
      {"1-bit RLE", true, ioPS_RLE, 0},       {"1-bit G4", true, ioPS_G4FAX, 0},
      {"1-bit G3", true, ioPS_G3FAX2D, 0},    {"colour RLE", false, ioPS_RLE, 0},
      {"colour JPEG", false, ioPS_JPEG, 12},
  };
  const std::string file = dir / "p.ps";
  {
    TIOParamsVals p;
    p.PS_PAPERWIDTH = 64;
    p.PS_PAPERHEIGHT = 48;
    Progress pr;
    TFileStream fs(file, fmCreate);
    // Unlike the PDF writer, the PostScript document writes to the stream from the start, so the
    // file stream must be open before LKPostScriptCreate and stay open until LKPostScriptClose.
    TLKPSDocument* d = LKPostScriptCreate(&fs, p);
    for (const auto& c : cases) {
      p.PS_COMPRESSION = TIOPSCompression(c.Compression);
      LKPostScriptSave(d, &fs, c.Bits ? &bits : &colour, p, pr.rec);
    }
    LKPostScriptClose(d, &fs);
    EXPECT_FALSE(pr.Aborted());
  }
  EXPECT_TRUE(codeckit::Run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + file + "'"));
  // -g64x48 fixes the output at 64 by 48 pixels, so each sample maps to one pixel at 72 dpi.
  ASSERT_TRUE(codeckit::Run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -g64x48 -o '" + (dir / "g-%d.ppm") +
                            "' '" + file + "'"));
  Integer page = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ++page;
    Integer w = 0, h = 0;
    const Bytes got = ParsePNM(filekit::LoadFile(dir / ("g-" + std::to_string(page) + ".ppm")), w, h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    EXPECT_EQ(Differences(Expected(c.Bits ? bits : colour), got, c.Tolerance, false), 0);
  }
}

}  // namespace
