// The RAW road with the real plug-in: the library's own camera RAW record
// removed and the plug-in registered as the program does, files read
// through the plug-in bridge and the I/O component, and the developed
// picture saved as JPEG.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/lkbitmap.h"
#include "io/lkextio.h"
#include "io/lkfileformats.h"
#include "io/lumerakio.h"
#include "raw/kit/rawkit.h"
#include "raw/lkraw.h"
#include "raw/rawfiles.h"
#include "common/scratch_kit.h"

using rawfiles::Bytes;
using rawfiles::SamePixels;

namespace {

// Registers the plug-in in place of the library's own record, as the main
// window does; the module end afterwards restores the built-in registry.
class RawRoadTest : public testing::Test {
 protected:
  void SetUp() override {
    LKFileFormatRemove(20);
    type = LKAddExtIOPlugin("rawdevlib.dll");
  }
  void TearDown() override { LKIOModuleEnd(); }
  Integer type = 0;
};

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = scratchkit::NewFolder("rawroad");
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST_F(RawRoadTest, PluginRegistersForTheRawExtension) {
  ASSERT_GE(type, kLKFirstExternalFormat);
  EXPECT_EQ(LKExtToFileFormat("RAW"), type);
  EXPECT_EQ(LKExtToFileFormat("nef"), type);
}

// The bridge over the plug-in and the built-in reader give the same
// pictures on every kit file.
TEST_F(RawRoadTest, BridgeGivesTheBuiltInReadersPictures) {
  ASSERT_GE(type, kLKFirstExternalFormat);
  for (const auto& f : rawfiles::Kit()) {
    for (bool wide : {false, true}) {
      SCOPED_TRACE(f.name + (wide ? " 48-bit" : " 24-bit"));
      TIOParamsVals pp, bp;
      for (TIOParamsVals* p : {&pp, &bp}) {
        p->ISNATIVEPIXELFORMAT = wide;
        p->RAW_QUICKINTERPOLATE = false;
      }
      pp.FILETYPE = type;
      TLKBitmap viaBridge, builtIn;
      std::atomic<bool> a1{false}, a2{false};
      TProgressRec r1, r2;
      r1.AbortFlag = &a1;
      r2.AbortFlag = &a2;
      auto s1 = rawfiles::Stream(f.bytes);
      auto s2 = rawfiles::Stream(f.bytes);
      LKExtIOPluginRead(*s1, viaBridge, pp, r1, false);
      LKReadCameraRAWStream(*s2, builtIn, bp, r2, false);
      ASSERT_FALSE(a1.load());
      ASSERT_FALSE(a2.load());
      EXPECT_TRUE(SamePixels(viaBridge, builtIn));
      EXPECT_EQ(pp.RAW_CAMERA, bp.RAW_CAMERA);
    }
  }
}

// A synthetic 24-megapixel file of a camera the identification knows,
// loaded by the RAW road and saved as JPEG.
TEST_F(RawRoadTest, LoadTwentyFourMegapixelsAndSaveAsJpeg) {
  ASSERT_GE(type, kLKFirstExternalFormat);
  TempDir dir;
  const std::string raw = (dir.path / "big.raw").string();
  {
    const Bytes file = rawfiles::Nucore(4000, 6000);
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  TLumerakIO io;
  io.GetIOParams()->RAW_QUICKINTERPOLATE = true;
  std::vector<Integer> progress;
  io.OnProgress = [&](TObject*, Integer p) { progress.push_back(p); };
  io.LoadFromFileRAW(raw);
  ASSERT_FALSE(io.GetAborted());
  TLKBitmap* b = io.GetLKBitmap();
  EXPECT_EQ(b->GetWidth(), 5998);
  EXPECT_EQ(b->GetHeight(), 3998);
  EXPECT_EQ(b->GetPixelFormat(), lk24RGB);
  EXPECT_EQ(io.GetIOParams()->RAW_CAMERA, "Nucore RAW ");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);

  const std::string jpg = (dir.path / "big.jpg").string();
  io.SaveToFile(jpg);
  ASSERT_FALSE(io.GetAborted());
  TLumerakIO back;
  back.LoadFromFileAuto(jpg);
  ASSERT_FALSE(back.GetAborted());
  EXPECT_EQ(back.GetLKBitmap()->GetWidth(), 5998);
  EXPECT_EQ(back.GetLKBitmap()->GetHeight(), 3998);
}

// The thumbnail request on the RAW road: the embedded picture in place of a
// development.
TEST_F(RawRoadTest, ThumbnailRequestThroughTheIOComponent) {
  ASSERT_GE(type, kLKFirstExternalFormat);
  TempDir dir;
  const std::string raw = (dir.path / "shot.crw").string();
  {
    const Bytes file = rawfiles::CanonCiff(48, 64, true);
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  TLumerakIO io;
  io.GetIOParams()->SetRAW_GetExifThumbnail(true);
  io.LoadFromFileRAW(raw);
  ASSERT_FALSE(io.GetAborted());
  EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 40);
  EXPECT_EQ(io.GetLKBitmap()->GetHeight(), 30);
  // Without the request the same file is developed.
  TLumerakIO dev;
  dev.LoadFromFileRAW(raw);
  ASSERT_FALSE(dev.GetAborted());
  EXPECT_EQ(dev.GetLKBitmap()->GetWidth(), 62);
  EXPECT_EQ(dev.GetLKBitmap()->GetHeight(), 46);
}

// A camera file's metadata is parsed once a read, on every road: the
// built-in reader, its thumbnail request that finds none and develops, the
// plug-in bridge (the host reads it, the plug-in's decoder keeps off it) and
// the bridge's thumbnail pass before a full read, which keeps what the pass
// read. Only a thumbnail request through the plug-in that finds none parses
// twice: the host's pass, then the decoder's own look for the thumbnail it
// would show, which the plug-in contract cannot hand it. Each road leaves the
// metadata one parse of the file gives.
TEST_F(RawRoadTest, EachReadParsesTheMetadataOnce) {
  ASSERT_GE(type, kLKFirstExternalFormat);
  struct Road {
    const char* name;
    bool bridge;
    bool thumbnail;
  };
  const Road roads[] = {{"built-in", false, false},
                        {"built-in, thumbnail asked", false, true},
                        {"plug-in bridge", true, false},
                        {"plug-in bridge, thumbnail asked", true, true}};
  struct File {
    const char* name;
    Bytes bytes;
    Integer thumbnailWidth;  // 0: none, a thumbnail request develops
  };
  const File files[] = {{"nikon tiff", rawfiles::NikonTiff(48, 64), 16},
                        {"canon ciff", rawfiles::CanonCiff(48, 64, false), 0},
                        {"nucore", rawfiles::Nucore(48, 64), 0}};
  for (const File& f : files) {
    TIOParamsVals once;
    {
      auto s = rawfiles::Stream(f.bytes);
      LKRAWReadMetadata(*s, once);
    }
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(f.name) + ", " + road.name);
      TIOParamsVals p;
      if (road.thumbnail) {
        if (road.bridge)
          p.SetGetThumbnail(true);
        else
          p.SetRAW_GetExifThumbnail(true);
      }
      if (road.bridge) p.FILETYPE = type;
      TLKBitmap b;
      std::atomic<bool> aborted{false};
      TProgressRec rec;
      rec.AbortFlag = &aborted;
      auto s = rawfiles::Stream(f.bytes);
      const Int64 before = LKRAWMetadataReads();
      if (road.bridge)
        LKExtIOPluginRead(*s, b, p, rec, false);
      else
        LKReadCameraRAWStream(*s, b, p, rec, false);
      EXPECT_EQ(LKRAWMetadataReads() - before, road.bridge && road.thumbnail && f.thumbnailWidth == 0 ? 2 : 1);
      ASSERT_FALSE(aborted.load());
      EXPECT_EQ(b.GetWidth(), road.thumbnail && f.thumbnailWidth != 0 ? f.thumbnailWidth : 62);
      // A file whose metadata names no camera gets the decoder's name.
      if (!once.EXIF_MAKE.empty()) {
        EXPECT_EQ(p.EXIF_MAKE, once.EXIF_MAKE);
        EXPECT_EQ(p.EXIF_MODEL, once.EXIF_MODEL);
      }
      EXPECT_EQ(p.EXIF_SOFTWARE, once.EXIF_SOFTWARE);
      EXPECT_EQ(p.EXIF_IMAGEDESCRIPTION, once.EXIF_IMAGEDESCRIPTION);
      EXPECT_EQ(p.EXIF_ThumbnailImage && !p.EXIF_ThumbnailImage->IsEmpty(),
                once.EXIF_ThumbnailImage && !once.EXIF_ThumbnailImage->IsEmpty());
      EXPECT_EQ(p.EXIF_MakerNote.GetStream()->GetSize(), once.EXIF_MakerNote.GetStream()->GetSize());
    }
  }
}

// The metadata's resolution becomes the picture's dots per inch: values per
// centimetre (unit 3) are turned into inches, others are taken as they are.
TEST(RawMetadataTest, ResolutionUnits) {
  for (auto [unit, dpi] : {std::pair{3u, 254}, std::pair{2u, 100}, std::pair{4u, 100}}) {
    SCOPED_TRACE(unit);
    rawkit::ByteWriter w;
    rawkit::TiffBuilder tiff;
    tiff.ifds.resize(1);
    const Bytes hundred = {100, 0, 0, 0, 1, 0, 0, 0};
    tiff.ifds[0].add_text(271, "NIKON").add_data(282, 5, 1, hundred).add_data(283, 5, 1, hundred).add_short(296, unit);
    tiff.write(w);
    TIOParamsVals p;
    auto s = rawfiles::Stream(w.bytes());
    LKRAWReadMetadata(*s, p);
    EXPECT_EQ(p.DPIX, dpi);
    EXPECT_EQ(p.DPIY, dpi);
  }
}
