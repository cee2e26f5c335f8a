// Embedded colour profiles against LittleCMS's own tools: pictures put into a
// CMYK press profile, a grey profile and Adobe RGB by jpgicc and tificc (the
// profile embedded) are read with colour management on, and must come out
// within one level of what tificc makes of the same samples. ImageMagick
// hands tificc the JPEG's decoded samples, so only the colour conversion is
// compared. Skips when the tools or the profiles are absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/file_kit.h"
#include "core/lkbitmap.h"
#include "core/lkicc.h"
#include "io/lkconvertcolor.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"

using filekit::HaveTool;
using filekit::RunTool;

namespace {

const std::string kIcc = "/usr/share/color/icc/";

bool HaveFile(const std::string& Name) { return !filekit::LoadFile(Name).empty(); }

// A picture with every hue across, light to black down, and a band of dark
// near-neutrals at the bottom, where black-point handling and the steep
// start of gamma curves show.
void MakePicture(TLKBitmap& B) {
  const Integer w = 96, h = 64;
  B.Allocate(w, h, lk24RGB);
  for (Integer y = 0; y < h; ++y) {
    Byte* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < w; ++x) {
      int r, g, b;
      if (y >= 56) {
        r = g = b = x / 3;
        r += (y & 1) * 3;
      } else {
        const int light = 255 - y * 255 / 55;
        const int phase = x * 6 * 256 / w, sector = phase / 256, f = phase % 256;
        const int up = f, down = 255 - f;
        const int rgb[6][3] = {{255, up, 0}, {down, 255, 0}, {0, 255, up}, {0, down, 255}, {up, 0, 255}, {255, 0, down}};
        r = rgb[sector][0] * light / 255, g = rgb[sector][1] * light / 255, b = rgb[sector][2] * light / 255;
      }
      row[3 * x] = Byte(b), row[3 * x + 1] = Byte(g), row[3 * x + 2] = Byte(r);
    }
  }
}

bool PeerSave(TLKBitmap& B, const std::string& Name) {
  TLumerakIO io;
  io.SetAttachedLKBitmap(&B);
  io.GetIOParams()->JPEG_QUALITY = 95;
  io.SaveToFile(Name);
  return !io.GetAborted();
}

// Loads Name; with Managed, converts it from its embedded profile to sRGB, or
// to the profile file Output when one is given.
bool PeerLoad(TLKBitmap& B, const std::string& Name, bool Managed, const std::string& Output = "") {
  TLumerakIO io;
  io.SetAttachedLKBitmap(&B);
  if (!Output.empty()) {
    const filekit::Bytes p = filekit::LoadFile(Output);
    io.GetIOParams()->GetOutputICC()->LoadFromBuffer(p.data(), Integer(p.size()));
  }
  lkgEnableCMS = Managed;
  io.LoadFromFile(Name);
  lkgEnableCMS = false;
  return !io.GetAborted() && B.GetPixelFormat() == lk24RGB;
}

}  // namespace

TEST(ICCPeers, EmbeddedProfilesConvertAsLittleCMSToolsDo) {
  for (const char* tool : {"jpgicc", "tificc"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  if (!filekit::HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  const std::string cmyk = kIcc + "ghostscript/default_cmyk.icc", grey = kIcc + "Gray.icc",
                    adobe = kIcc + "compatibleWithAdobeRGB1998.icc", v2sRGB = kIcc + "sRGB.icc";
  for (const std::string& f : {cmyk, grey, adobe, v2sRGB})
    if (!HaveFile(f)) GTEST_SKIP() << f << " not installed";

  filekit::TempDir dir("iccpeer");
  TLKBitmap picture;
  MakePicture(picture);
  ASSERT_TRUE(PeerSave(picture, dir / "in.jpg"));
  ASSERT_TRUE(PeerSave(picture, dir / "in.tif"));

  // Mode is tificc's precalculation: the hi-res grid is the best-quality
  // mode, which ours uses; grey has no grid at all (the exact conversion of
  // each grey level). Output empty: sRGB as both sides build it in; a file:
  // that profile instead (a version 2 sRGB, under which the press profile's
  // black is not mapped onto sRGB black).
  struct Case {
    const char* Name;
    const char* Ext;
    std::string Profile;
    int Mode;
    std::string Output;
  } const cases[] = {
      {"CMYK JPEG", "jpg", cmyk, 2, ""},
      {"CMYK JPEG, version 2 sRGB", "jpg", cmyk, 2, v2sRGB},
      {"CMYK TIFF", "tif", cmyk, 2, ""},
      {"CMYK TIFF, version 2 sRGB", "tif", cmyk, 2, v2sRGB},
      {"grey JPEG", "jpg", grey, 0, ""},
      {"grey JPEG, version 2 sRGB", "jpg", grey, 0, v2sRGB},
      {"Adobe RGB JPEG", "jpg", adobe, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string ext = c.Ext, file = dir / ("f." + ext), samples = dir / "samples.tif",
                      peer = dir / "peer.tif";
    const std::string make = ext == "jpg" ? "jpgicc -q 95 -e -o '" + c.Profile + "' '" + (dir / "in.jpg") + "' '" + file + "'"
                                          : "tificc -e -o '" + c.Profile + "' '" + (dir / "in.tif") + "' '" + file + "'";
    ASSERT_TRUE(RunTool(make)) << make;
    // tificc reads the samples and the profile ImageMagick carried over.
    const std::string decode = ext == "jpg" ? filekit::ImageMagick() + " '" + file + "' -compress none '" + samples + "'"
                                            : "cp '" + file + "' '" + samples + "'";
    ASSERT_TRUE(RunTool(decode)) << decode;
    const std::string convert = "tificc -c " + std::to_string(c.Mode) +
                                (c.Output.empty() ? "" : " -o '" + c.Output + "'") + " '" + samples + "' '" + peer + "'";
    ASSERT_TRUE(RunTool(convert)) << convert;

    TLKBitmap ours, theirs;
    ASSERT_TRUE(PeerLoad(ours, file, true, c.Output));
    ASSERT_TRUE(PeerLoad(theirs, peer, false));
    ASSERT_EQ(ours.GetWidth(), theirs.GetWidth());
    ASSERT_EQ(ours.GetHeight(), theirs.GetHeight());
    int worst = 0;
    Integer at = -1;
    for (Integer y = 0; y < ours.GetHeight(); ++y) {
      const Byte* a = static_cast<const Byte*>(ours.GetScanLine(y));
      const Byte* b = static_cast<const Byte*>(theirs.GetScanLine(y));
      for (Integer i = 0; i < 3 * ours.GetWidth(); ++i)
        if (std::abs(int(a[i]) - int(b[i])) > worst) worst = std::abs(int(a[i]) - int(b[i])), at = y;
    }
    EXPECT_LE(worst, 1) << "at row " << at;
  }
}
