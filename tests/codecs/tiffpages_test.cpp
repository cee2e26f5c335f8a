// TIFF page operations: delete, extract and insert pages by copying raw
// directories, checked by reading the pages back and by tiffinfo's page
// count; EXIF directories travel with their page; bad streams are left
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/tiff/tiffilt.h"
#include "codecs/tiff/tiffpages.h"
#include "common/file_kit.h"
#include "common/tiff_builder.h"
#include "core/lkbitmap.h"
#include "core/lktiffdir.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"

using filekit::Bytes;

namespace {

Bytes Contents(TMemoryStream& S) {
  const Byte* p = static_cast<const Byte*>(S.GetMemory());
  return Bytes(p, p + S.GetSize());
}

void Fill(TMemoryStream& S, const Bytes& B) {
  S.SetSize(0);
  S.SetPosition(0);
  if (!B.empty()) S.Write(B.data(), static_cast<Integer>(B.size()));
  S.SetPosition(0);
}

// Page I of the files below: a flat shade, LZW or PackBits by turns, the
// second page with EXIF data.
void ShadePage(Integer I, Byte Shade, TLKBitmap& B, TIOParamsVals& P) {
  B.Allocate(30, 20, lk24RGB);
  B.Fill(Shade);
  P.TIFF_IMAGEINDEX = I;
  P.TIFF_COMPRESSION = I % 2 ? ioTIFF_LZW : ioTIFF_PACKBITS;
  P.TIFF_IMAGEDESCRIPTION = "page " + std::to_string(I) + " of the test file";
  if (I == 1) {
    P.EXIF_HASEXIF = true;
    P.EXIF_EXPOSURETIME = 0.004;
    P.EXIF_MAKE = "Shade Maker";
  }
}

// A file of pages in flat shades, each with a different coding; the
// second also carries EXIF data.
Bytes Pages(std::initializer_list<Byte> Shades) {
  TMemoryStream s;
  Integer i = 0;
  for (Byte shade : Shades) {
    TLKBitmap b;
    TIOParamsVals p(nullptr);
    ShadePage(i, shade, b, p);
    std::atomic<bool> abort{false};
    TProgressRec pr;
    pr.AbortFlag = &abort;
    s.SetPosition(i == 0 ? 0 : s.GetSize());
    TIFFWriteStream(&s, i > 0, &b, p, pr);
    EXPECT_FALSE(abort.load());
    ++i;
  }
  return Contents(s);
}

// Reads page Index of File into B and P; false when the read failed.
bool ReadPage(const Bytes& File, Integer Index, TLKBitmap& B, TIOParamsVals& P, Integer& Pages) {
  TMemoryStream s;
  Fill(s, File);
  P.TIFF_IMAGEINDEX = Index;
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TIFFReadStream(&B, &s, Pages, &P, pr, false, nullptr, false, true, false);
  return !abort.load();
}

// The shade of every page, in order.
std::vector<int> Shades(const Bytes& File, TIOParamsVals* Page1 = nullptr) {
  std::vector<int> out;
  for (Integer i = 0;; ++i) {
    TIOParamsVals p(nullptr);
    TLKBitmap b;
    Integer pages = 0;
    const bool read = ReadPage(File, i, b, p, pages);
    if (i >= pages) break;
    if (!read || b.IsEmpty()) {
      out.push_back(-1);
      continue;
    }
    if (i == 1 && Page1) Page1->Assign(&p);
    out.push_back(b.GetPixels(5, 5).r);
  }
  return out;
}

Integer PeerPages(const Bytes& File) {
  if (!filekit::HaveTool("tiffinfo")) return -2;
  filekit::TempDir dir("tiffops");
  filekit::SaveFile(dir / "f.tif", File);
  if (std::system(("tiffinfo -D '" + (dir / "f.tif") + "' > '" + (dir / "out") + "' 2>/dev/null").c_str()) != 0)
    return -1;
  const Bytes text = filekit::LoadFile(dir / "out");
  const std::string s(text.begin(), text.end());
  Integer n = 0;
  for (size_t at = s.find("=== TIFF directory"); at != std::string::npos; at = s.find("=== TIFF directory", at + 1)) ++n;
  return n;
}

void ExpectPeerPages(const Bytes& File, Integer Expected) {
  const Integer n = PeerPages(File);
  if (n != -2) {
    EXPECT_EQ(n, Expected);
  }
}

TEST(TiffPages, DeleteKeepsTheOtherPagesWithTheirData) {
  const Bytes file = Pages({10, 20, 30, 40});
  ASSERT_EQ(Shades(file), (std::vector<int>{10, 20, 30, 40}));
  TMemoryStream s;
  Fill(s, file);
  const Integer drop[] = {0, 2};
  EXPECT_EQ(_DeleteTIFFImStreamGroup(&s, drop, 2), 2);
  const Bytes after = Contents(s);
  TIOParamsVals page1(nullptr);
  EXPECT_EQ(Shades(after, &page1), (std::vector<int>{20, 40}));
  ExpectPeerPages(after, 2);
  Fill(s, after);
  EXPECT_EQ(_DeleteTIFFImStream(&s, 1), 1);
  EXPECT_EQ(Shades(Contents(s)), (std::vector<int>{20}));
}

TEST(TiffPages, ExtractKeepsByteOrderAndMetadata) {
  Bytes file = Pages({10, 20, 30});
  filekit::TempDir dir("tiffext");
  bool bigEndian = false;
  if (filekit::HaveTool("tiffcp")) {
    filekit::SaveFile(dir / "le.tif", file);
    ASSERT_TRUE(filekit::RunTool("tiffcp -B '" + (dir / "le.tif") + "' '" + (dir / "be.tif") + "'"));
    file = filekit::LoadFile(dir / "be.tif");
    bigEndian = true;
  }
  TMemoryStream in, out;
  Fill(in, file);
  ASSERT_TRUE(_ExtractTIFFImStream(&in, 1, &out));
  const Bytes page = Contents(out);
  ASSERT_GE(page.size(), 8u);
  EXPECT_EQ(page[0], bigEndian ? 'M' : 'I');
  EXPECT_EQ(Shades(page), (std::vector<int>{20}));
  ExpectPeerPages(page, 1);
  // The EXIF directory of our own page came along (tiffcp drops it).
  if (!bigEndian) {
    TMemoryStream s;
    Fill(s, page);
    TIOParamsVals p(nullptr);
    std::atomic<bool> abort{false};
    TProgressRec pr;
    pr.AbortFlag = &abort;
    Integer pages = 0;
    TIFFReadStream(nullptr, &s, pages, &p, pr, true, nullptr, false, true, false);
    EXPECT_EQ(p.EXIF_MAKE, "Shade Maker");
    EXPECT_NEAR(p.EXIF_EXPOSURETIME, 0.004, 1e-9);
  }
  // A refused extract leaves nothing in the output.
  TMemoryStream none;
  EXPECT_FALSE(_ExtractTIFFImStream(&in, 7, &none));
  EXPECT_EQ(none.GetSize(), 0);
  EXPECT_EQ(none.GetPosition(), 0);
}

// Pages whose entries carry no strip byte counts: an extract copies each
// strip from its offset on, and the page reads as it did in the source.
TEST(TiffPages, ExtractCopiesStripsWithoutByteCountsToTheEnd) {
  tiffkit::Builder b;
  std::vector<int> strips;
  for (const uint8_t shade : {40, 90, 160}) {
    const int ifd = b.AddIfd();
    b.Long(ifd, 256, {6});
    b.Long(ifd, 257, {4});
    b.Short(ifd, 258, {8});
    b.Short(ifd, 259, {1});
    b.Short(ifd, 262, {1});
    b.Short(ifd, 277, {1});
    b.Long(ifd, 278, {2});
    // Two strips of two rows; the first page's strips share one offset.
    const int top = b.AddBlob(std::vector<uint8_t>(12, shade));
    const int bottom = shade == 40 ? top : b.AddBlob(std::vector<uint8_t>(12, uint8_t(shade + 1)));
    b.Long(ifd, 273, {0, 0});
    strips.push_back(top);
    strips.push_back(bottom);
  }
  Bytes file = b.Build();
  // The strip offsets, patched in now that the blocks are placed: blocks of
  // 12 bytes close the file in the order they were added.
  const int blocks = *std::max_element(strips.begin(), strips.end()) + 1;
  auto offsetOf = [&](int Blob) { return static_cast<uint32_t>(file.size() - 12 * size_t(blocks - Blob)); };
  for (int page = 0; page < 3; ++page) {
    const uint32_t dir = b.IfdOffset(page);
    const uint32_t entries = dir + 2;
    for (uint32_t e = 0; e < 8; ++e) {
      const size_t at = entries + 12 * e;
      if (file[at] != 0x11 || file[at + 1] != 1) continue;  // tag 273
      const uint32_t values = file[at + 8] | file[at + 9] << 8 | file[at + 10] << 16 | uint32_t(file[at + 11]) << 24;
      tiffkit::Patch32(file, values, offsetOf(strips[size_t(page) * 2]), true);
      tiffkit::Patch32(file, values + 4, offsetOf(strips[size_t(page) * 2 + 1]), true);
    }
  }
  const std::vector<int> rows[] = {{40, 40}, {90, 91}, {160, 161}};
  for (Integer page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    TMemoryStream in, out;
    Fill(in, file);
    ASSERT_TRUE(_ExtractTIFFImStream(&in, page, &out));
    const Bytes one = Contents(out);
    EXPECT_LE(one.size(), file.size() + 64);
    TIOParamsVals p(nullptr);
    TLKBitmap bm;
    Integer pages = 0;
    ASSERT_TRUE(ReadPage(one, 0, bm, p, pages));
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(bm.GetPixels(3, 0).r, rows[page][0]);
    EXPECT_EQ(bm.GetPixels(3, 3).r, rows[page][1]);
  }
}

TEST(TiffPages, InsertPlacesEveryPageAtTheIndex) {
  const Bytes three = Pages({10, 20, 30}), two = Pages({70, 80});
  const std::pair<Integer, std::vector<int>> cases[] = {
      {0, {70, 80, 10, 20, 30}}, {2, {10, 20, 70, 80, 30}}, {3, {10, 20, 30, 70, 80}}, {9, {10, 20, 30}}};
  for (const auto& [index, expected] : cases) {
    SCOPED_TRACE(index);
    TMemoryStream a, b, out;
    Fill(a, three);
    Fill(b, two);
    EXPECT_GT(_InsertTIFFImStream(&a, &b, index, &out), 0);
    EXPECT_EQ(Shades(Contents(out)), expected);
    ExpectPeerPages(Contents(out), static_cast<Integer>(expected.size()));
  }
}

// A stream that counts the reads made of it.
class TReadCountingStream final : public TMemoryStream {
 public:
  Integer Reads = 0;
  Integer Read(void* Buffer, Integer Count) override {
    ++Reads;
    return TMemoryStream::Read(Buffer, Count);
  }
};

TEST(TiffPages, APageSinkAppendsEachPageWithoutReadingTheFileBack) {
  // The same bytes as the first page written and each other one inserted
  // at the end, but no page reads the chain of directories again: a page
  // costs the same whatever number of pages precede it.
  std::initializer_list<Byte> shades = {10, 60, 110, 160, 210, 250, 30, 80};
  TReadCountingStream s;
  auto sink = LKWriteTIFFPages(s, Integer(shades.size()));
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  Integer i = 0;
  for (Byte shade : shades) {
    TLKBitmap b;
    TIOParamsVals p(nullptr);
    ShadePage(i++, shade, b, p);
    TLKFormatJob job(*LKFormatRowOf(lkftTIFF), s, &b, p, pr, false);
    sink->AddPage(job);
  }
  sink->Finish(pr);
  ASSERT_FALSE(abort.load());
  EXPECT_EQ(s.Reads, 0);
  const Bytes file = Contents(s);
  EXPECT_EQ(file, Pages(shades));
  EXPECT_EQ(Shades(file), std::vector<int>(shades.begin(), shades.end()));
  ExpectPeerPages(file, Integer(shades.size()));

  // A sink given no page fails rather than leave a file without pages.
  TMemoryStream none;
  std::atomic<bool> empty{false};
  TProgressRec npr;
  npr.AbortFlag = &empty;
  LKWriteTIFFPages(none, 0)->Finish(npr);
  EXPECT_TRUE(empty.load());
}

TEST(TiffPages, BadStreamsAreLeftAlone) {
  const Bytes junk = {'X', 'Y', 0, 42, 8, 0, 0, 0, 1, 2, 3};
  TMemoryStream s, other, out;
  Fill(s, junk);
  const Integer one = 0;
  EXPECT_EQ(_DeleteTIFFImStreamGroup(&s, &one, 1), 0);
  EXPECT_EQ(Contents(s), junk);
  EXPECT_FALSE(_ExtractTIFFImStream(&s, 0, &out));
  EXPECT_EQ(out.GetSize(), 0);
  Fill(other, Pages({1}));
  EXPECT_EQ(_InsertTIFFImStream(&s, &other, 0, &out), -1);
  EXPECT_EQ(out.GetSize(), 0);
  // A chain that loops back to its first page ends after one round.
  Bytes loop = Pages({5, 6});
  TMemoryStream l;
  Fill(l, loop);
  Integer count = _EnumTIFFImStream(&l);
  EXPECT_EQ(count, 2);
}

// A page's sub-directories are copied with it when they hold entries (one
// is enough); a pointer to a directory of none is dropped. The extracted
// file may start inside the output: its offsets count from its own start.
// Exactly the counted bytes are copied, though other data follows the strip
// in the source.
TEST(TiffPages, ExtractedPagesKeepTheirSubDirectoriesAndData) {
  // Strips and tiles alike.
  for (const auto& [offsetsTag, countsTag] : {std::pair<Word, Word>{273, 279}, std::pair<Word, Word>{324, 325}}) {
    SCOPED_TRACE(offsetsTag);
    tiffkit::Builder b(true);
    const int page = b.AddIfd();
    const int exif = b.AddIfd(false);
    b.AddIfd(false);  // no entries
    // Past a megabyte, so that the strip is copied in more than one piece.
    Bytes pixels((1 << 20) + 300);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = Byte(i % 251);
    const int strip = b.AddBlob(pixels);
    b.AddBlob({9, 9, 9, 9, 9, 9, 9, 9});  // not the page's
    b.Short(page, 256, {100});
    b.Short(page, 257, {3});
    b.BlobOffset(page, offsetsTag, strip);
    b.Long(page, countsTag, {static_cast<uint32_t>(pixels.size())});
    b.Pointer(page, 34665, exif);
    b.Pointer(page, 34853, exif + 1);
    b.Short(exif, 34850, {2});
    b.Long(page, 330, {8});  // SubIFDs: not followed, so dropped
    b.Ascii(page, 305, "abcd");  // five bytes: out of the entry
    TMemoryStream s, out;
    Fill(s, b.Build());
    const Byte before[6] = {1, 2, 3, 4, 5, 6};
    out.Write(before, 6);
    ASSERT_TRUE(_ExtractTIFFImStream(&s, 0, &out));
    const Bytes all = Contents(out);
    ASSERT_GT(all.size(), 6u);
    EXPECT_TRUE(std::equal(before, before + 6, all.begin()));
    const Bytes file(all.begin() + 6, all.end());
    TMemoryStream t;
    Fill(t, file);
    TTIFFEnv env, sub;
    Integer pages = 0;
    ASSERT_TRUE(TIFFLoadTags(&t, pages, 0, env));
    EXPECT_EQ(pages, 1);
    ASSERT_TRUE(TIFFLoadSubIFD(env, 34665, sub));
    EXPECT_EQ(TIFFReadSingleValDef(sub, 34850, 0), 2);
    EXPECT_LT(TIFFFindTAG(34853, env), 0);
    EXPECT_LT(TIFFFindTAG(330, env), 0);
    String software;
    TIFFReadString(env, 305, software);
    EXPECT_EQ(software, "abcd");
    EXPECT_EQ(file[4] % 2, 0);  // the directory starts at an even position
    const Integer at = TIFFReadSingleValDef(env, offsetsTag, 0);
    ASSERT_GT(at, 0);
    ASSERT_LE(size_t(at) + pixels.size(), file.size());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), file.begin() + at));
    // The header, the strip, the EXIF directory of one entry, the text and
    // a byte to an even position, and the page's six entries.
    EXPECT_EQ(file.size(), 8 + pixels.size() + (2 + 12 + 4) + 5 + 1 + (2 + 6 * 12 + 4));
  }
}

// Inserted pages and the pages they join are marked as pages of a
// multi-page document (bit 1 of NewSubfileType, SHORT or LONG); an
// extract leaves the value as it was.
TEST(TiffPages, InsertMarksEveryPageAsPartOfADocument) {
  // One page of 2 x 2 pixels with the given NewSubfileType; big-endian,
  // where a SHORT and a LONG held in the entry differ.
  auto page = [](bool LittleEndian, bool Short, uint32_t Kind, bool Counts = true) {
    tiffkit::Builder b(LittleEndian);
    const int d = b.AddIfd();
    const int strip = b.AddBlob({1, 2, 3, 4});
    if (Short) b.Short(d, 254, {static_cast<uint16_t>(Kind)});
    else b.Long(d, 254, {Kind});
    b.Short(d, 256, {2});
    b.Short(d, 257, {2});
    b.BlobOffset(d, 273, strip);
    if (Counts) b.Short(d, 279, {4});  // byte counts may be SHORTs
    return b.Build();
  };
  TMemoryStream a, b, out;
  Fill(a, page(false, true, 4));
  Fill(b, page(false, false, 4));
  ASSERT_GE(_InsertTIFFImStream(&a, &b, 0, &out), 0);
  const Bytes joined = Contents(out);
  TMemoryStream j;
  Fill(j, joined);
  for (Integer index = 0; index < 2; ++index) {
    TTIFFEnv env;
    Integer pages = 0;
    j.SetPosition(0);
    ASSERT_TRUE(TIFFLoadTags(&j, pages, index, env));
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(TIFFReadSingleValDef(env, 254, -1), 6) << index;
  }
  // One file holds one byte order; a page that cannot be copied (strips
  // without byte counts) stops the insert.
  for (const bool otherOrder : {true, false}) {
    TMemoryStream other, none;
    Fill(other, page(otherOrder, false, 0, otherOrder));
    EXPECT_EQ(_InsertTIFFImStream(&a, &other, 0, &none), -1);
    if (otherOrder) EXPECT_EQ(none.GetSize(), 0);
    else EXPECT_EQ(_InsertTIFFImStream(&other, &b, 1, &none), -1);  // the page inserted into
  }

  TMemoryStream one;
  EXPECT_FALSE(_ExtractTIFFImStream(&b, 1, &one));  // past the last page
  EXPECT_FALSE(_ExtractTIFFImStream(&b, -1, &one));
  EXPECT_EQ(one.GetSize(), 0);
  ASSERT_TRUE(_ExtractTIFFImStream(&b, 0, &one));
  one.SetPosition(0);
  TTIFFEnv env;
  Integer pages = 0;
  ASSERT_TRUE(TIFFLoadTags(&one, pages, 0, env));
  EXPECT_EQ(TIFFReadSingleValDef(env, 254, -1), 4);
}

// The chain of pages ends where it loops back; a page of a single entry is
// a page like any other.
TEST(TiffPages, TheChainEndsAtALoopAndKeepsPagesOfOneEntry) {
  tiffkit::Builder b(true);
  const int strip = b.AddBlob({1, 2, 3, 4});
  for (uint16_t i = 1; i <= 2; ++i) {
    const int d = b.AddIfd();
    b.Short(d, 256, {i});
    b.Short(d, 257, {2});
    b.BlobOffset(d, 273, strip);
    b.Long(d, 279, {4});
  }
  b.Short(b.AddIfd(), 256, {3});
  Bytes file = b.Build();
  tiffkit::Patch32(file, b.IfdOffset(2) + 2 + 12, b.IfdOffset(0), true);  // back to the first page
  TMemoryStream s, out;
  Fill(s, file);
  ASSERT_TRUE(_ExtractTIFFImStream(&s, 2, &out));
  auto widths = [](TMemoryStream& S) {
    std::vector<Integer> w;
    for (Integer i = 0;; ++i) {
      TTIFFEnv env;
      Integer pages = 0;
      S.SetPosition(0);
      if (!TIFFLoadTags(&S, pages, i, env)) break;
      w.push_back(TIFFReadSingleValDef(env, 256, 0));
    }
    return w;
  };
  EXPECT_EQ(widths(out), std::vector<Integer>{3});
  EXPECT_EQ(_DeleteTIFFImStream(&s, 0), 2);
  EXPECT_EQ(widths(s), (std::vector<Integer>{2, 3}));
}

// A page that cannot be copied (strips without byte counts) stops a
// delete before anything is written.
TEST(TiffPages, DeleteLeavesTheFileWhenAPageCannotBeCopied) {
  tiffkit::Builder b(true);
  const int strip = b.AddBlob({1, 2, 3, 4});
  for (int i = 0; i < 2; ++i) {
    const int d = b.AddIfd();
    b.Short(d, 256, {2});
    b.Short(d, 257, {2});
    b.BlobOffset(d, 273, strip);
    if (i == 0) b.Long(d, 279, {4});
  }
  const Bytes file = b.Build();
  TMemoryStream s;
  Fill(s, file);
  EXPECT_EQ(_DeleteTIFFImStream(&s, 0), 0);
  EXPECT_EQ(Contents(s), file);

  // Headers that mix the two byte orders are no TIFF.
  for (const char* mixed : {"IM", "MI"}) {
    Bytes bad = file;
    bad[0] = Byte(mixed[0]), bad[1] = Byte(mixed[1]);
    Fill(s, bad);
    EXPECT_EQ(_DeleteTIFFImStream(&s, 1), 0) << mixed;
    EXPECT_EQ(Contents(s), bad) << mixed;
  }

  // Strip offsets that lie outside the source: no page to extract.
  tiffkit::Builder lost(true);
  const int d = lost.AddIfd();
  lost.Short(d, 256, {2});
  lost.Short(d, 257, {2});
  lost.RawEntry(d, 273, 4, 2, 0xFFFFFF00u);
  lost.Long(d, 279, {4, 4});
  TMemoryStream l, out;
  Fill(l, lost.Build());
  EXPECT_FALSE(_ExtractTIFFImStream(&l, 0, &out));
  EXPECT_EQ(out.GetSize(), 0);
}

}  // namespace
