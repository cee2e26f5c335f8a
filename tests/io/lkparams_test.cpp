/*
 * Checks the parameter record's defaults, how its setters keep related fields in step and report
 * resolution changes to an owner, what the two reset methods clear and keep, how the two assign
 * methods copy, and how the file-type text is built with and without a registered name lookup. A
 * fake owner supplies a bitmap size and records each resolution it is told, so a test can check
 * both the fields and the notifications. One test forks a child process so that the text is the
 * first thing that process asks of the I/O component.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "io/lkfileformats.h"
#include "io/lkparams.h"

namespace {

// A stand-in for the I/O component: a bitmap size and a view that records
// the resolutions it is told.
class FakeOwner : public TIOParamsOwner {
 public:
  // When false, GetParamsBitmapSize returns false and leaves the width and height arguments
  // untouched, which the no-bitmap case relies on.
  bool HasBitmap = true;
  Integer W = 640, H = 480;
  // Every resolution the record reports, in order, so a test can check both how many notifications
  // came and the last value.
  std::vector<Integer> ViewDPIX, ViewDPIY;
  bool GetParamsBitmapSize(Integer& Width, Integer& Height) override {
    if (!HasBitmap) return false;
    Width = W;
    Height = H;
    return true;
  }
  void ParamsDPIXChanged(Integer V) override { ViewDPIX.push_back(V); }
  void ParamsDPIYChanged(Integer V) override { ViewDPIY.push_back(V); }
};

// A record built without an owner has no bitmap to ask, so size and resolution stay zero, while
// the per-format options start at their defaults; the second icon page is empty.
TEST(TIOParamsValsTest, RecordWithoutOwnerHasNoSizeOrResolution) {
  TIOParamsVals p;
  EXPECT_EQ(p.OwnerIO, nullptr);
  EXPECT_EQ(p.DPIX, 0);
  EXPECT_EQ(p.DPIY, 0);
  EXPECT_EQ(p.WIDTH, 0);
  EXPECT_EQ(p.HEIGHT, 0);
  EXPECT_EQ(p.EXIF_XRESOLUTION, 0.0);
  EXPECT_EQ(p.TIFF_ORIENTATION, 1);
  EXPECT_EQ(p.EXIF_ORIENTATION, 0);
  EXPECT_EQ(p.GIF_Disposal, ioGIF_DrawBackground);
  EXPECT_EQ(p.ICO_PageSizes[0].cx, 64);
  EXPECT_EQ(p.ICO_PageSizes[0].cy, 64);
  EXPECT_EQ(p.ICO_PageBitCounts[0], 8);
  EXPECT_EQ(p.ICO_PageSizes[1].cx, 0);
  EXPECT_EQ(p.BMPRAW_RowAlignBits, 8);
  EXPECT_EQ(p.EXIF_EXPOSUREMODE, -1);
  EXPECT_EQ(p.EXIF_DIGITALZOOMRATIO, -1.0);
  EXPECT_FALSE(p.InputICC);
  EXPECT_FALSE(p.OutputICC);
  p.SetDpiX(72);  // no owner: nobody to tell
  // Even with no owner to notify, the setter still copies the value into the EXIF resolution
  // field.
  EXPECT_EQ(p.EXIF_XRESOLUTION, 72.0);
}

// With an owner, the constructor copies the bitmap size and applies a 300 DPI default through the
// setters, so the owner hears about each axis.
TEST(TIOParamsValsTest, OwnerGivesBitmapSizeAndDefaultResolution) {
  FakeOwner owner;
  TIOParamsVals p(&owner);
  EXPECT_EQ(p.WIDTH, 640);
  EXPECT_EQ(p.HEIGHT, 480);
  EXPECT_EQ(p.DPIX, 300);
  EXPECT_EQ(p.DPIY, 300);
  // The EXIF reset comes after the resolution, so the EXIF values are 0.
  EXPECT_EQ(p.EXIF_XRESOLUTION, 0.0);
  EXPECT_EQ(p.EXIF_YRESOLUTION, 0.0);
  // The owner was told about each axis exactly once during construction.
  EXPECT_EQ(owner.ViewDPIX, std::vector<Integer>{300});
  EXPECT_EQ(owner.ViewDPIY, std::vector<Integer>{300});

  // Without a bitmap the size stays zero, but the resolution default still applies.
  FakeOwner noBitmap;
  noBitmap.HasBitmap = false;
  TIOParamsVals q(&noBitmap);
  EXPECT_EQ(q.WIDTH, 0);
  EXPECT_EQ(q.DPIX, 300);
}

TEST(TIOParamsValsTest, SettersKeepFieldsInStep) {
  FakeOwner owner;
  TIOParamsVals p(&owner);
  // 299.9 is cut toward zero to 299, and the EXIF field is then rewritten from that integer, so it
  // does not keep 299.9.
  p.SetEXIF_XResolution(299.9);
  EXPECT_EQ(p.DPIX, 299);
  EXPECT_EQ(p.EXIF_XRESOLUTION, 299.0);
  EXPECT_EQ(owner.ViewDPIX.back(), 299);
  p.SetEXIF_YResolution(1e300);  // clamped, never undefined
  // 2147483647 is the largest 32-bit Integer, the value an out-of-range double is clamped to.
  EXPECT_EQ(p.DPIY, 2147483647);
  p.SetDpi(96);
  EXPECT_EQ(p.DPIX, 96);
  EXPECT_EQ(p.DPIY, 96);

  // One call sets the generic index and every per-format index listed in the loop.
  p.SetImageIndex(4);
  for (Integer v : {p.IMAGEINDEX, p.TIFF_IMAGEINDEX, p.DCX_IMAGEINDEX, p.GIF_IMAGEINDEX, p.ICO_IMAGEINDEX,
                    p.CUR_IMAGEINDEX})
    EXPECT_EQ(v, 4);
  // Likewise, one count call fills the generic, TIFF, AVI, GIF and media frame counts.
  p.SetImageCount(9);
  for (Integer v : {p.IMAGECOUNT, p.TIFF_IMAGECOUNT, p.AVI_FrameCount, p.GIF_IMAGECOUNT, p.MEDIAFILE_FRAMECOUNT})
    EXPECT_EQ(v, 9);

  // Setting the RAW thumbnail flag alone does not raise the generic flag, but setting the JPEG
  // flag does; clearing the generic flag then clears both format flags.
  p.SetRAW_GetExifThumbnail(true);
  EXPECT_FALSE(p.GETTHUMBNAIL);
  p.SetJPEG_GetExifThumbnail(true);
  EXPECT_TRUE(p.GETTHUMBNAIL);
  p.SetGetThumbnail(false);
  EXPECT_FALSE(p.JPEG_GETEXIFTHUMBNAIL);
  EXPECT_FALSE(p.RAW_GETEXIFTHUMBNAIL);

  // TIFF and EXIF orientation mirror each other in both directions.
  p.SetTIFF_Orientation(6);
  EXPECT_EQ(p.EXIF_ORIENTATION, 6);
  p.SetEXIF_Orientation(3);
  EXPECT_EQ(p.TIFF_ORIENTATION, 3);
}

// Calling SetDefaultParams again resets the cursor hotspots, the JPEG markers and the palette, but
// keeps the media frame values and the JPEG warning total.
TEST(TIOParamsValsTest, SetDefaultParamsAgainKeepsWarningsAndMediaCounts) {
  TIOParamsVals p;
  p.CUR_XHOTSPOT = 5;
  p.CUR_YHOTSPOT = 6;
  p.MEDIAFILE_FRAMECOUNT = 12;
  p.MEDIAFILE_FRAMEDELAYTIME = 40;
  p.JPEG_WARNINGTOT = 3;
  p.JPEG_Markers.AddMarker(0xE0, "x", 1);
  // A non-empty palette, so the test can see the reset empty both the count and the vector.
  p.SetColorMapCount(4);
  p.SetDefaultParams();
  EXPECT_EQ(p.CUR_XHOTSPOT, 0);
  EXPECT_EQ(p.CUR_YHOTSPOT, 0);
  EXPECT_EQ(p.MEDIAFILE_FRAMECOUNT, 12);
  EXPECT_EQ(p.MEDIAFILE_FRAMEDELAYTIME, 40);
  EXPECT_EQ(p.JPEG_WARNINGTOT, 3);
  EXPECT_EQ(p.JPEG_Markers.GetCount(), 0);
  EXPECT_EQ(p.COLORMAPCOUNT, 0);
  EXPECT_TRUE(p.ColorMap.empty());
}

// ResetInfo clears text metadata, marker and IPTC lists, EXIF data and the input profile, while
// encoding options such as JPEG quality survive; the output profile is left as an sRGB one rather
// than freed.
TEST(TIOParamsValsTest, ResetInfoForgetsMetadataAndKeepsOptions) {
  TIOParamsVals p;
  p.JPEG_QUALITY = 55;
  p.IPTC_Records.AddStringItem(2, 5, "t");
  p.JPEG_Markers.AddMarker(0xE0, "j", 1);
  p.GIF_CommentLines.Add("c");
  p.PNG_TextKeywords.Add("k");
  p.PNG_TextStrings.Add("s");
  p.PXM_CommentLines.Add("p");
  p.TIFF_DOCUMENTNAME = p.TIFF_IMAGEDESCRIPTION = p.TIFF_PAGENAME = "tiff";
  p.TGA_DESCRIPTOR = p.TGA_AUTHOR = p.TGA_IMAGENAME = "tga";
  p.XMP_INFO = "<x/>";
  p.EXIF_MAKE = "Maker";
  p.EXIF_HASEXIF = true;
  // Both profiles are created first so that the test can see one freed and the other kept.
  p.GetInputICC()->LoadFromBuffer("icc", 3);
  p.GetOutputICC();
  p.ResetInfo();
  EXPECT_EQ(p.JPEG_QUALITY, 55);
  EXPECT_EQ(p.IPTC_Records.GetCount(), 0);
  EXPECT_EQ(p.JPEG_Markers.GetCount(), 0);
  EXPECT_EQ(p.GIF_CommentLines.GetCount() + p.PNG_TextKeywords.GetCount() + p.PNG_TextStrings.GetCount() +
                p.PXM_CommentLines.GetCount(),
            0);
  EXPECT_EQ(p.TIFF_DOCUMENTNAME + p.TIFF_IMAGEDESCRIPTION + p.TIFF_PAGENAME, "");
  EXPECT_EQ(p.TGA_DESCRIPTOR + p.TGA_AUTHOR + p.TGA_IMAGENAME, "");
  EXPECT_EQ(p.XMP_INFO, "");
  EXPECT_EQ(p.EXIF_MAKE, "");
  EXPECT_FALSE(p.EXIF_HASEXIF);
  EXPECT_FALSE(p.InputICC);
  ASSERT_TRUE(p.OutputICC);
  EXPECT_TRUE(p.OutputICC->IsSRGB());
}

// Of several APP1 markers, ResetEXIF removes only the first EXIF one, keeps the non-EXIF one in
// front of it and the later EXIF copy, and frees the EXIF thumbnail.
TEST(TIOParamsValsTest, ResetEXIFDropsOnlyTheFirstExifApp1) {
  TIOParamsVals p;
  const char exif[] = "Exif\0\0II*";
  const char xmp[] = "http://ns.example/xap/1.0/";
  p.JPEG_Markers.AddMarker(0xE1, xmp, sizeof xmp);
  p.JPEG_Markers.AddMarker(0xE1, exif, sizeof exif);
  p.JPEG_Markers.AddMarker(0xE1, exif, sizeof exif);
  p.GetEXIF_ThumbnailImage()->Allocate(4, 4, lk24RGB);
  p.ResetEXIF();
  ASSERT_EQ(p.JPEG_Markers.GetCount(), 2);
  EXPECT_EQ(std::memcmp(p.JPEG_Markers.GetMarkerData(0), xmp, sizeof xmp), 0);
  // Only the leading 5 bytes are compared, which is enough to tell the EXIF payload apart from the
  // other one.
  EXPECT_EQ(std::memcmp(p.JPEG_Markers.GetMarkerData(1), exif, 5), 0);
  EXPECT_FALSE(p.EXIF_ThumbnailImage);
}

// Assign goes through the setters, so the owner hears the new resolutions. Image indexes come out
// as zero even though the source set some, the warning total is cleared, and the target keeps its
// own media frame count. Lists, palette and profiles are copied deeply.
TEST(TIOParamsValsTest, AssignCopiesDeeplyThroughTheSetters) {
  FakeOwner owner;
  TIOParamsVals src;
  src.TIFF_IMAGEINDEX = 3;
  src.GIF_IMAGEINDEX = 2;
  src.CUR_IMAGEINDEX = 0;
  src.DPIX = 150;
  src.DPIY = 75;
  src.JPEG_QUALITY = 33;
  src.JPEG_WARNINGTOT = 7;
  src.MEDIAFILE_FRAMECOUNT = 8;
  src.TIFF_ORIENTATION = 6;
  src.EXIF_MAKE = "Maker";
  src.EXIF_XPTitle = u"Title";
  src.JPEG_Markers.AddMarker(0xE0, "jfif", 4);
  src.IPTC_Records.AddStringItem(2, 5, "t");
  src.PNG_TextKeywords.Add("k");
  src.SetColorMapCount(2);
  src.ColorMap[1] = TRGB{1, 2, 3};
  src.GetInputICC()->LoadFromBuffer("abc", 3);
  src.ICO_PageSizes[1] = TSize{32, 32};

  // The target starts with its own thumbnail and output profile, so the test can tell which of
  // them Assign replaces, frees or keeps.
  TIOParamsVals dst(&owner);
  dst.GetEXIF_ThumbnailImage()->Allocate(8, 8, lk24RGB);
  dst.GetOutputICC();
  dst.MEDIAFILE_FRAMECOUNT = 1;
  dst.Assign(&src);

  EXPECT_EQ(dst.OwnerIO, &owner);
  for (Integer v : {dst.IMAGEINDEX, dst.TIFF_IMAGEINDEX, dst.DCX_IMAGEINDEX, dst.GIF_IMAGEINDEX, dst.ICO_IMAGEINDEX,
                    dst.CUR_IMAGEINDEX})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(dst.DPIX, 150);
  EXPECT_EQ(owner.ViewDPIX.back(), 150);
  EXPECT_EQ(owner.ViewDPIY.back(), 75);
  EXPECT_EQ(dst.JPEG_QUALITY, 33);
  EXPECT_EQ(dst.JPEG_WARNINGTOT, 0);
  // The target's frame count of 1 survives Assign.
  EXPECT_EQ(dst.MEDIAFILE_FRAMECOUNT, 1);
  EXPECT_EQ(dst.TIFF_ORIENTATION, 6);
  EXPECT_EQ(dst.EXIF_MAKE, "Maker");
  EXPECT_EQ(dst.EXIF_XPTitle, u"Title");
  EXPECT_EQ(dst.ICO_PageSizes[1].cx, 32);
  ASSERT_EQ(dst.COLORMAPCOUNT, 2);
  EXPECT_EQ(dst.ColorMap[1], (TRGB{1, 2, 3}));
  // Deep copies: changing the source afterwards leaves the target.
  src.JPEG_Markers.Clear();
  src.IPTC_Records.Clear();
  src.PNG_TextKeywords.Clear();
  EXPECT_EQ(dst.JPEG_Markers.GetCount(), 1);
  EXPECT_EQ(dst.IPTC_Records.GetStrings(0), "t");
  EXPECT_EQ(dst.PNG_TextKeywords.GetCount(), 1);
  ASSERT_TRUE(dst.InputICC);
  EXPECT_EQ(dst.InputICC->GetRaw().size(), 3u);
  EXPECT_NE(dst.InputICC.get(), src.InputICC.get());
  // A source without output profile frees the target's; a source without
  // thumbnail leaves the target's own.
  EXPECT_FALSE(dst.OutputICC);
  ASSERT_TRUE(dst.EXIF_ThumbnailImage);
  EXPECT_EQ(dst.EXIF_ThumbnailImage->GetWidth(), 8);

  // Once the source has a thumbnail, it replaces the target's.
  src.GetEXIF_ThumbnailImage()->Allocate(3, 2, lk24RGB);
  dst.Assign(&src);
  EXPECT_EQ(dst.EXIF_ThumbnailImage->GetWidth(), 3);
  // A null source and self-assignment both leave the record as it was.
  dst.Assign(nullptr);
  dst.Assign(&dst);
  EXPECT_EQ(dst.JPEG_QUALITY, 33);
}

// AssignCompressionInfo copies quality, TIFF compression and orientation, keeping both orientation
// fields in step. It leaves the PostScript and PDF compression and the file name as the target had
// them.
TEST(TIOParamsValsTest, AssignCompressionInfoLeavesDocumentOptions) {
  TIOParamsVals src, dst;
  src.JPEG_QUALITY = 20;
  src.TIFF_COMPRESSION = ioTIFF_LZW;
  src.PS_COMPRESSION = ioPS_JPEG;
  src.PDF_COMPRESSION = ioPDF_LZW;
  src.TIFF_ORIENTATION = 8;
  src.FILENAME = "a.jpg";
  dst.AssignCompressionInfo(&src);
  EXPECT_EQ(dst.JPEG_QUALITY, 20);
  EXPECT_EQ(dst.TIFF_COMPRESSION, ioTIFF_LZW);
  EXPECT_EQ(dst.TIFF_ORIENTATION, 8);
  EXPECT_EQ(dst.EXIF_ORIENTATION, 8);
  // These are still the values of a freshly built record, not the source's.
  EXPECT_EQ(dst.PS_COMPRESSION, ioPS_G4FAX);
  EXPECT_EQ(dst.PDF_COMPRESSION, ioPDF_G4FAX);
  EXPECT_EQ(dst.FILENAME, "");
}

// Takes the file-type lookup away for one test and puts back whatever was
// installed before (the format registry's, when it is running).
struct FileTypeLookupSwap {
  // Started first, so that the text does not start the registry itself.
  bool Started = (LKIOModuleStart(), true);
  // std::exchange saves the installed lookup and clears the global in one step; the destructor
  // moves it back, so later tests see the registry's lookup again.
  TLKFileTypeLookup Saved = std::exchange(LKFileTypeLookup, nullptr);
  ~FileTypeLookupSwap() { LKFileTypeLookup = std::move(Saved); }
};

// With no lookup installed, the text holds only the per-format detail suffix. A hand-made lookup
// then shows how the name and the upper-cased extension are joined, and how long names are cut.
TEST(TIOParamsValsTest, FileTypeText) {
  FileTypeLookupSwap lookup;
  TIOParamsVals p;
  struct Case {
    Integer type;
    std::function<void(TIOParamsVals&)> set;
    const char* unregistered;
  };
  // Each case sets one format option and gives the suffix expected when no name is registered; the
  // values made by casting expect an empty suffix.
  const Case cases[] = {
      {1, [](TIOParamsVals& x) { x.TIFF_COMPRESSION = ioTIFF_LZW; }, " LZW"},
      {1, [](TIOParamsVals& x) { x.TIFF_COMPRESSION = ioTIFF_PACKBITS; }, " PackBits RLE"},
      {1, [](TIOParamsVals& x) { x.TIFF_COMPRESSION = ioTIFF_UNKNOWN; }, ""},
      {2, [](TIOParamsVals& x) { x.GIF_INTERLACED = true; }, " Interlaced"},
      {3, [](TIOParamsVals& x) { x.JPEG_COLORSPACE = ioJPEG_RGB; }, ""},
      {3, [](TIOParamsVals& x) { x.JPEG_COLORSPACE = ioJPEG_CMYK; }, " CMYK"},
      {3, [](TIOParamsVals& x) { x.JPEG_COLORSPACE = ioJPEG_YCbCrK; }, " YCbCrK"},
      {3, [](TIOParamsVals& x) { x.JPEG_COLORSPACE = static_cast<TIOJPEGColorspace>(5); }, ""},
      {4, [](TIOParamsVals& x) { x.PCX_COMPRESSION = ioPCX_UNCOMPRESSED; }, " Uncompressed"},
      {5, [](TIOParamsVals& x) { x.BMP_VERSION = ioBMP_BMOS2V2; }, " OS/2 v.2"},
      {5, [](TIOParamsVals& x) { x.BMP_VERSION = static_cast<TIOBMPVersion>(4); }, ""},
      {8, [](TIOParamsVals& x) { x.PNG_INTERLACED = false; }, ""},
      {11, [](TIOParamsVals& x) { x.TGA_COMPRESSED = false; }, " Uncompressed"},
      {14, [](TIOParamsVals& x) { x.J2000_COLORSPACE = ioJ2000_YCbCr; }, " YCbCr"},
      {13, [](TIOParamsVals& x) { x.J2000_COLORSPACE = static_cast<TIOJ2000ColorSpace>(3); }, ""},
      {20, [](TIOParamsVals& x) { x.RAW_CAMERA = "Cam X"; }, " (Cam X)"},
      {3, [](TIOParamsVals& x) { x.JPEG_COLORSPACE = static_cast<TIOJPEGColorspace>(200); }, ""},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, so one case's option cannot carry over into the next.
    TIOParamsVals q;
    q.FILETYPE = c.type;
    c.set(q);
    EXPECT_EQ(q.GetFileTypeStr(), c.unregistered) << c.type;
  }

  // Type 3 gets an ordinary name. Types 80 and up get a name made of that many 'n' characters (99
  // gives 100), to probe the length limit.
  LKFileTypeLookup = [](Integer type, String& name, String& ext) {
    if (type == 3) {
      name = "JPEG Bitmap";
      ext = "jpg";
      return true;
    }
    if (type >= 80) {
      name = String(type == 99 ? 100 : type, 'n');
      ext = "x";
      return true;
    }
    return false;
  };
  p.FILETYPE = 3;
  // A fresh record's JPEG colour space gives the YCbCr suffix; the extension appears upper-cased
  // inside parentheses.
  EXPECT_EQ(p.GetFileTypeStr(), "JPEG Bitmap (JPG) YCbCr");
  p.FILETYPE = 99;
  // The 100-character name is cut to 82 'n's, so none of the " (" separator fits and only "X)"
  // follows.
  EXPECT_EQ(p.GetFileTypeStr(), String(82, 'n') + "X)");
  // The name and " (" are held to 82 characters, no fewer.
  p.FILETYPE = 80;
  // 80 characters plus " (" is exactly 82, so nothing is cut.
  EXPECT_EQ(p.GetFileTypeStr(), String(80, 'n') + " (X)");
  p.FILETYPE = 81;
  // 81 characters leave room only for the separator's space, so the opening parenthesis is
  // dropped.
  EXPECT_EQ(p.GetFileTypeStr(), String(81, 'n') + " X)");
}

// The format's name is there also when the text is the first thing a
// process asks of the I/O component: the registry starts for it. Run in a
// child process, the only way to be first.
TEST(TIOParamsValsTest, FileTypeTextAsTheFirstCallOfAProcess) {
  // fork gives a fresh process image; once the child ends the module, nothing in it has used the
  // I/O component, and the child reports its result through its exit status.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Undoes any module start the parent's earlier tests made, which the child inherited.
    LKIOModuleEnd();
    TIOParamsVals p;
    p.FILETYPE = 8;
    p.PNG_INTERLACED = false;
    // _exit skips the child's copy of the test framework's teardown and static destructors; rfind
    // from position 0 checks that the text starts with the name.
    _exit(p.GetFileTypeStr().rfind("Portable Network Graphics (PNG)", 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An abnormal end such as a crash fails here rather than being read as a wrong status.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
