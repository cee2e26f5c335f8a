// A TIFF written into a stream after other bytes is a TIFF on its own: its
// offsets count from its own header, so it reads back from that position
// (offsets relative to it), and the bytes cut out pass libtiff's tools.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "codecs/codec_kit.h"
#include "codecs/tiff/tiffilt.h"
#include "codecs/tiff/tiffpages.h"
#include "common/file_kit.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"

namespace tiffembedded_test {
namespace {

using codeckit::Bytes;

// Reads page Page of the TIFF at position At of Data, offsets counted from
// there.
bool EmbeddedLoad(const Bytes& Data, Int64 At, Integer Page, TLKBitmap& B) {
  TMemoryStream s;
  s.Write(Data.data(), static_cast<Integer>(Data.size()));
  s.SetPosition(At);
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  TIOParamsVals p(nullptr);
  p.TIFF_IMAGEINDEX = Page;
  Integer pages = 0;
  TIFFReadStream(&B, &s, pages, &p, pr, false, nullptr, true, true, false);
  return !abort.load();
}

TEST(TiffEmbedded, PagesWrittenAfterOtherBytesCountFromTheirOwnHeader) {
  const Bytes before(37, 0xAB);  // odd, so an offset from the stream's start is never even by chance
  // A smooth picture: JPEG decoders agree on it.
  TLKBitmap picture;
  picture.Allocate(32, 24, lk24RGB);
  for (Integer y = 0; y < 24; ++y)
    for (Integer x = 0; x < 32; ++x) static_cast<TRGB*>(picture.GetScanLine(y))[x] = TRGB{128, Byte(y * 10), Byte(x * 8)};
  struct Case {
    const char* Name;
    TIOTIFFCompression Compression;
    bool Exif;
  };
  filekit::TempDir dir("tiffembedded");
  for (const Case& c : {Case{"uncompressed", ioTIFF_UNCOMPRESSED, false}, Case{"LZW", ioTIFF_LZW, false},
                        Case{"old-style JPEG with EXIF", ioTIFF_OLDJPEG, true}, Case{"JPEG", ioTIFF_JPEG, false}}) {
    SCOPED_TRACE(c.Name);
    TMemoryStream s;
    s.Write(before.data(), Integer(before.size()));
    TIOParamsVals p(nullptr);
    p.TIFF_COMPRESSION = c.Compression;
    p.TIFF_JPEGQUALITY = 90;
    if (c.Exif) {
      p.EXIF_HASEXIF = true;
      p.EXIF_SOFTWARE = "embedded";
    }
    std::atomic<bool> abort{false};
    TProgressRec pr;
    pr.AbortFlag = &abort;
    TIFFWriteStream(&s, false, &picture, p, pr);
    ASSERT_FALSE(abort.load());
    const Bytes all = codeckit::BytesOf(s);
    TLKBitmap back;
    ASSERT_TRUE(EmbeddedLoad(all, Int64(before.size()), 0, back));
    ASSERT_EQ(back.GetWidth(), 32);
    // Lossless codings give the picture back (JPEG ones are compared with
    // the same bytes read alone below).
    if (c.Compression == ioTIFF_UNCOMPRESSED || c.Compression == ioTIFF_LZW)
      EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(back), codeckit::RGBAOf(picture), 0, false), 0);
    // The bytes from the header on are the same file wherever they sat.
    const Bytes own(all.begin() + ptrdiff_t(before.size()), all.end());
    TLKBitmap alone;
    ASSERT_TRUE(EmbeddedLoad(own, 0, 0, alone));
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(alone), codeckit::RGBAOf(back), 0, false), 0);
    if (filekit::HaveTool("tiffinfo") && filekit::HaveTool("tiffcp") && filekit::HaveTool("tiff2rgba")) {
      // tiffinfo reads every strip; tiff2rgba decodes the page, tiffcp copies
      // the lossless ones.
      const std::string f = dir / "own.tif", rgba = dir / "rgba.tif", copy = dir / "copy.tif";
      filekit::SaveFile(f, own);
      EXPECT_TRUE(filekit::RunTool("tiffinfo -D '" + f + "'"));
      ASSERT_TRUE(filekit::RunTool("tiff2rgba -c none '" + f + "' '" + rgba + "'"));
      TLKBitmap peer;
      ASSERT_TRUE(EmbeddedLoad(filekit::LoadFile(rgba), 0, 0, peer));
      const bool lossless = c.Compression == ioTIFF_UNCOMPRESSED || c.Compression == ioTIFF_LZW;
      EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(peer), codeckit::RGBAOf(back), lossless ? 0 : 16, false), 0);
      if (lossless) {
        ASSERT_TRUE(filekit::RunTool("tiffcp -c none '" + f + "' '" + copy + "'"));
        TLKBitmap copied;
        ASSERT_TRUE(EmbeddedLoad(filekit::LoadFile(copy), 0, 0, copied));
        EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(copied), codeckit::RGBAOf(back), 0, false), 0);
      }
    }
  }
}

TEST(TiffEmbedded, APageSinkAfterOtherBytesChainsItsPagesFromItsHeader) {
  const Bytes before(21, 0x5C);
  TMemoryStream s;
  s.Write(before.data(), Integer(before.size()));
  auto sink = LKWriteTIFFPages(s, 3);
  std::atomic<bool> abort{false};
  TProgressRec pr;
  pr.AbortFlag = &abort;
  std::vector<TLKBitmap> pictures(3);
  for (Integer i = 0; i < 3; ++i) {
    codeckit::MakePicture(pictures[size_t(i)], 9 + i, 6, i + 2);
    TIOParamsVals p(nullptr);
    TLKFormatJob job(*LKFormatRowOf(lkftTIFF), s, &pictures[size_t(i)], p, pr, false);
    sink->AddPage(job);
  }
  sink->Finish(pr);
  ASSERT_FALSE(abort.load());
  const Bytes all = codeckit::BytesOf(s);
  for (Integer i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TLKBitmap back;
    ASSERT_TRUE(EmbeddedLoad(all, Int64(before.size()), i, back));
    EXPECT_EQ(codeckit::Differences(codeckit::RGBAOf(back), codeckit::RGBAOf(pictures[size_t(i)]), 0, false), 0);
  }
}

}  // namespace
}  // namespace tiffembedded_test
