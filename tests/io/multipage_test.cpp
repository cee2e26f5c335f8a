// Pages of TIFF, GIF and DCX files through the one set of page operations:
// counting, inserting, replacing, deleting and extracting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/lkbitmap.h"
#include "codecs/pcx/pcxfilt.h"
#include "io/lkmultipage.h"
#include "io/lumerakio.h"
#include "tests/io/io_kit.h"

using namespace iokit;

namespace {

void Plain(TLumerakIO& IO, Integer W, Integer H, Byte Grey) {
  IO.GetLKBitmap()->Allocate(W, H, lk24RGB);
  IO.GetLKBitmap()->Fill(Grey);
}

// Width of page Index as the format's loader reads it.
Integer PageWidth(const String& File, Integer Type, Integer Index) {
  TLumerakIO io;
  io.GetIOParams()->SetImageIndex(Index);
  io.LoadFromFileFormat(File, Type);
  return io.GetAborted() ? -1 : io.GetLKBitmap()->GetWidth();
}

// Red of the top-left pixel of page Index (Plain fills with a red as dark as its grey byte).
Integer PageRed(const String& File, Integer Type, Integer Index) {
  TLumerakIO io;
  io.GetIOParams()->SetImageIndex(Index);
  io.LoadFromFileFormat(File, Type);
  if (io.GetAborted()) return -1;
  io.GetLKBitmap()->ConvertToPixelFormat(lk24RGB);
  return io.GetLKBitmap()->GetPixels_lk24RGB(0, 0).r;
}

TEST(MultiPage, TiffInsertReplaceDeleteAndExtract) {
  TempDir dir;
  const String file = dir.File("pages.tif");
  TLumerakIO io;
  Plain(io, 10, 4, 0);
  io.SaveToFileTIFF(file);
  for (Integer i = 1; i < 5; ++i) {
    Plain(io, 10 + i, 4, Byte(i * 40));
    io.GetIOParams()->TIFF_IMAGEINDEX = i;
    EXPECT_EQ(io.InsertToFileTIFF(file), i + 1);
  }
  EXPECT_EQ(EnumTIFFIm(file), 5);
  // Replacing page 2 keeps five pages with the new picture third.
  Plain(io, 30, 4, 99);
  io.GetIOParams()->TIFF_IMAGEINDEX = 2;
  EXPECT_EQ(io.ReplaceFileTIFF(file), 5);
  EXPECT_EQ(PageWidth(file, lkftTIFF, 2), 30);
  EXPECT_EQ(PageWidth(file, lkftTIFF, 3), 13);
  EXPECT_EQ(LKGetFileFramesCount(file), 5);
  // Extract page 3 as a file of its own; delete two pages in one go.
  const String one = dir.File("one.tif");
  EXPECT_TRUE(ExtractTIFFImageFile(file, one, 3));
  EXPECT_EQ(EnumTIFFIm(one), 1);
  EXPECT_EQ(PageWidth(one, lkftTIFF, 0), 13);
  EXPECT_EQ(DeleteTIFFImGroup(file, {0, 4}), 3);
  EXPECT_EQ(PageWidth(file, lkftTIFF, 0), 11);
  EXPECT_EQ(DeleteTIFFIm(file, 0), 2);
  // A file that is no TIFF is left alone and the insert fails.
  const String text = dir.File("note.tif");
  WriteAll(text, "not a picture at all");
  EXPECT_EQ(io.InsertToFileTIFF(text), 0);
  EXPECT_TRUE(io.GetAborted());
  EXPECT_EQ(ReadAll(text), "not a picture at all");
}

TEST(MultiPage, GifInsertGrowsTheScreenAndLoops) {
  TempDir dir;
  const String file = dir.File("anim.gif");
  TLumerakIO io;
  Plain(io, 320, 240, 200);
  io.SaveToFileGIF(file);
  EXPECT_FALSE(CheckAniGIF(file));
  Plain(io, 300, 200, 50);
  TIOParamsVals& p = *io.GetIOParams();
  p.GIF_XPOS = 50;
  p.GIF_YPOS = 0;
  p.GIF_WINWIDTH = p.GIF_WINHEIGHT = 0;
  p.GIF_IMAGEINDEX = 1;
  EXPECT_EQ(io.InsertToFileGIF(file), 2);
  EXPECT_EQ(p.GIF_WINWIDTH, 350);
  EXPECT_EQ(p.GIF_WINHEIGHT, 200);
  EXPECT_TRUE(CheckAniGIF(file));
  EXPECT_EQ(EnumGIFIm(file), 2);
  EXPECT_EQ(LKGetFileFramesCount(file), 2);
  TLumerakIO in;
  in.GetIOParams()->SetImageIndex(0);
  in.LoadFromFileGIF(file);
  EXPECT_EQ(in.GetIOParams()->GIF_WINWIDTH, 350);
  EXPECT_EQ(in.GetIOParams()->GIF_WINHEIGHT, 240);
  EXPECT_EQ(DeleteGIFIm(file, 0), 1);
  EXPECT_EQ(EnumGIFIm(file), 1);
  // A frame lower down grows the screen by its place too.
  p.GIF_XPOS = 0;
  p.GIF_YPOS = 30;
  EXPECT_EQ(io.InsertToFileGIF(file), 2);
  EXPECT_EQ(p.GIF_WINWIDTH, 350);
  EXPECT_EQ(p.GIF_WINHEIGHT, 230);
  EXPECT_EQ(EnumGIFIm(dir.File("missing.gif")), 0);
  EXPECT_FALSE(CheckAniGIF(dir.File("missing.gif")));
}

TEST(MultiPage, DcxPagesAndFrameCounts) {
  TempDir dir;
  const String file = dir.File("pages.dcx");
  TLumerakIO io;
  Plain(io, 8, 3, 10);
  io.SaveToFileDCX(file);
  for (Integer i = 1; i < 3; ++i) {
    Plain(io, 8 + i, 3, 10);
    io.GetIOParams()->DCX_IMAGEINDEX = 0;  // each new page goes first
    io.InsertToFileDCX(file);
    EXPECT_FALSE(io.GetAborted());
  }
  EXPECT_EQ(EnumDCXIm(file), 3);
  EXPECT_EQ(LKGetFileFramesCount(file), 3);
  EXPECT_EQ(PageWidth(file, lkftDCX, 0), 10);
  EXPECT_EQ(PageWidth(file, lkftDCX, 2), 8);
  EXPECT_EQ(DeleteDCXIm(file, 1), 2);
  EXPECT_EQ(PageWidth(file, lkftDCX, 1), 8);
  // Frame counts of formats of one picture and of unregistered names.
  const String jpg = dir.File("one.jpg");
  io.SaveToFileJpeg(jpg);
  EXPECT_EQ(LKGetFileFramesCount(jpg), 1);
  // No media-file layer here: video names and unregistered extensions
  // count no frames, whether or not the file exists.
  for (const char* name : {"clip.zzq", "clip.avi", "clip.mpg"}) EXPECT_EQ(LKGetFileFramesCount(dir.File(name)), 0) << name;
  WriteAll(dir.File("real.avi"), "RIFF\x10\0\0\0AVI LIST");
  EXPECT_EQ(LKGetFileFramesCount(dir.File("real.avi")), 0);
}

// The page counts answer 0 for a file that cannot be opened or read, as
// for one of another format: none of them raises.
TEST(MultiPage, CountsOfFilesThatCannotBeReadAreZero) {
  TempDir dir;
  const String folder = dir.File("folder.tif");
  std::filesystem::create_directory(folder);
  const String empty = dir.File("empty.tif");
  std::ofstream(empty).close();
  const String text = dir.File("text.ico");
  std::ofstream(text) << "not a picture at all";
  const struct {
    const char* Name;
    Integer (*Count)(const String&);
  } counters[] = {{"TIFF", EnumTIFFIm}, {"ICO", EnumICOIm}, {"DCX", EnumDCXIm}, {"GIF", EnumGIFIm}};
  for (const auto& c : counters)
    for (const String& file : {dir.File("missing"), folder, empty, text}) {
      SCOPED_TRACE(String(c.Name) + ": " + file);
      Integer n = -1;
      EXPECT_NO_THROW(n = c.Count(file));
      EXPECT_EQ(n, 0);
    }
}

// An insert at a position outside the file (below 0, past the last page)
// puts the picture last in TIFF and GIF files; a DCX insert refuses it with
// a reason and leaves the file alone. Neither succeeds by doing nothing.
TEST(MultiPage, AnInsertOutsideTheFileAppendsOrRefuses) {
  struct Case {
    const char* Ext;
    Integer Type;
    Integer TIOParamsVals::*Index;
    bool Appends;
  } cases[] = {
      {".tif", lkftTIFF, &TIOParamsVals::TIFF_IMAGEINDEX, true},
      {".gif", lkftGIF, &TIOParamsVals::GIF_IMAGEINDEX, true},
      {".dcx", lkftDCX, &TIOParamsVals::DCX_IMAGEINDEX, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    for (Integer index : {-1, 2, 7}) {
      SCOPED_TRACE(std::string(c.Ext) + " at " + std::to_string(index));
      const String file = dir.File(String("two") + c.Ext);
      TLumerakIO io;
      Plain(io, 6, 4, 10);
      io.SaveToFile(file);
      Plain(io, 7, 4, 90);
      io.GetIOParams()->*c.Index = 1;
      io.InsertToFileFormat(file, c.Type);
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      ASSERT_EQ(LKGetFileFramesCount(file), 2);
      const std::string before = ReadAll(file);
      Plain(io, 9, 4, 200);
      io.GetIOParams()->*c.Index = index;
      const Integer count = io.InsertToFileFormat(file, c.Type);
      if (index == 2 || c.Appends) {
        EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
        EXPECT_EQ(count, 3);
        EXPECT_EQ(LKGetFileFramesCount(file), 3);
        // The new picture is the last page, the ones before stay in order.
        EXPECT_EQ(PageRed(file, c.Type, 2), 200);
        EXPECT_EQ(PageRed(file, c.Type, 1), 90);
        EXPECT_EQ(PageRed(file, c.Type, 0), 10);
      } else {
        EXPECT_TRUE(io.GetAborted());
        EXPECT_FALSE(io.GetAbortReason().empty());
        EXPECT_EQ(ReadAll(file), before);
      }
    }
  }
}

// A picture loaded from a page other than the first saves as a one-page
// file of a paged format, by file and by stream (which the save empties
// first): the page index of its parameters has no pages to count in there.
TEST(MultiPage, APictureFromALaterPageSavesAsAOnePageFile) {
  TempDir dir;
  const String tiff = dir.File("three.tif");
  {
    TLumerakIO io;
    Plain(io, 5, 3, 0);
    io.SaveToFileTIFF(tiff);
    for (Integer i = 1; i < 3; ++i) {
      Plain(io, 5 + i, 3, Byte(i * 70));
      io.GetIOParams()->TIFF_IMAGEINDEX = i;
      io.InsertToFileTIFF(tiff);
    }
  }
  for (Integer page : {1, 2}) {
    SCOPED_TRACE(page);
    TLumerakIO io;
    io.GetIOParams()->SetImageIndex(page);
    io.LoadFromFileTIFF(tiff);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    ASSERT_EQ(io.GetLKBitmap()->GetWidth(), 5 + page);
    for (const char* ext : {".dcx", ".gif"}) {
      const String out = dir.File(String("page") + ext);
      io.SaveToFile(out);
      EXPECT_FALSE(io.GetAborted()) << ext << ": " << io.GetAbortReason();
      EXPECT_EQ(LKGetFileFramesCount(out), 1) << ext;
      EXPECT_EQ(PageWidth(out, ext == std::string(".dcx") ? lkftDCX : lkftGIF, 0), 5 + page) << ext;
    }
    TMemoryStream stream;
    stream.WriteBuffer("old bytes", 9);
    io.SaveToStreamDCX(&stream);
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    stream.SetPosition(0);
    EXPECT_EQ(LKDCXCountStream(&stream), 1);
  }
}

}  // namespace

// The stream forms of the TIFF page routines, the insert of a page from
// another file, the icon count and the frame replacement of a GIF.
TEST(MultiPage, StreamFormsInsertFromAnotherFileIconsAndGifReplace) {
  TempDir dir;
  TLumerakIO io;
  TMemoryStream pages;
  for (Integer i = 0; i < 3; ++i) {
    Plain(io, 10 + i, 4, Byte(i * 60));
    io.GetIOParams()->TIFF_IMAGEINDEX = i;
    EXPECT_EQ(io.InsertToStreamTIFF(&pages), i + 1);
  }
  pages.SetPosition(0);
  EXPECT_EQ(EnumTIFFStream(&pages), 3);
  TMemoryStream one;
  pages.SetPosition(0);
  ASSERT_TRUE(ExtractTIFFImageStream(&pages, &one, 2));
  one.SetPosition(0);
  EXPECT_EQ(EnumTIFFStream(&one), 1);
  one.SetPosition(0);
  TLumerakIO reader;
  reader.LoadFromStreamTIFF(&one);
  EXPECT_EQ(reader.GetLKBitmap()->GetWidth(), 12);

  // Page 0 of another file goes in at index 1.
  TMemoryStream other, out;
  Plain(io, 40, 4, 7);
  io.SaveToStreamTIFF(&other);
  pages.SetPosition(0);
  other.SetPosition(0);
  ASSERT_TRUE(InsertTIFFImageStream(&pages, &other, &out, 1));
  out.SetPosition(0);
  EXPECT_EQ(EnumTIFFStream(&out), 4);
  const String src = dir.File("src.tif"), ins = dir.File("ins.tif"), res = dir.File("res.tif");
  WriteAll(src, std::string(static_cast<const char*>(pages.Memory()), size_t(pages.Size())));
  WriteAll(ins, std::string(static_cast<const char*>(other.Memory()), size_t(other.Size())));
  ASSERT_TRUE(InsertTIFFImageFile(src, ins, res, 1));
  EXPECT_EQ(EnumTIFFIm(res), 4);
  EXPECT_EQ(PageWidth(res, lkftTIFF, 1), 40);
  EXPECT_EQ(PageWidth(res, lkftTIFF, 2), 11);
  // A source that cannot be opened raises the stream's error.
  EXPECT_THROW(InsertTIFFImageFile(dir.File("none.tif"), ins, dir.File("x.tif"), 0), EFOpenError);

  // An icon of two sizes counts two images.
  const String ico = dir.File("a.ico");
  Plain(io, 16, 16, 90);
  io.GetIOParams()->ICO_PageSizes[0] = TSize{16, 16};
  io.GetIOParams()->ICO_PageSizes[1] = TSize{32, 32};
  io.GetIOParams()->ICO_PageBitCounts[0] = 24;
  io.GetIOParams()->ICO_PageBitCounts[1] = 24;
  io.SaveToFileICO(ico);
  ASSERT_FALSE(io.GetAborted());
  EXPECT_EQ(EnumICOIm(ico), 2);

  // Replacing frame 1 of a three-frame GIF keeps three frames, the new one
  // second.
  const String gif = dir.File("a.gif");
  Plain(io, 6, 4, 0);
  io.SaveToFileGIF(gif);
  for (Integer i = 1; i < 3; ++i) {
    Plain(io, 6, 4, Byte(i * 80));
    io.GetIOParams()->GIF_IMAGEINDEX = i;
    io.InsertToFileGIF(gif);
  }
  ASSERT_EQ(EnumGIFIm(gif), 3);
  Plain(io, 6, 4, 255);
  io.GetIOParams()->GIF_IMAGEINDEX = 1;
  EXPECT_EQ(io.ReplaceFileGIF(gif), 3);
  TLumerakIO frames;
  frames.GetIOParams()->GIF_IMAGEINDEX = 1;
  frames.LoadFromFileGIF(gif);
  ASSERT_FALSE(frames.GetAborted());
  EXPECT_EQ(frames.GetLKBitmap()->GetPixels(2, 2).r, 255);
}
