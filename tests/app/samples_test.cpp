// The sample files shipped beside the program: each, developed through the
// camera RAW plug-in at the program's default settings with the camera's
// white balance, gives back the photograph it was made from; at the
// program's settings as they start it comes out as exposed as the
// photograph; "Auto Adjust Colors" matches it to its thumbnail without
// posterising it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "samples/photosamples.h"
#include "io/lkextio.h"
#include "io/lkfileformats.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "tests/app/mainwindow_kit.h"

namespace {

/// Peak signal-to-noise ratio of A against B (from Left, Top) over every
/// sample at least Inset pixels inside A's edges, in dB.
double Psnr(TLKBitmap& A, TLKBitmap& B, Integer Left, Integer Top, Integer Inset) {
  double sum = 0;
  Int64 n = 0;
  for (Integer y = Inset; y < A.GetHeight() - Inset; ++y)
    for (Integer x = Inset; x < A.GetWidth() - Inset; ++x) {
      const TRGB p = A.GetPixels_lk24RGB(x, y), q = B.GetPixels_lk24RGB(x + Left, y + Top);
      for (const double d : {double(p.r) - q.r, double(p.g) - q.g, double(p.b) - q.b}) sum += d * d;
      n += 3;
    }
  const double mse = sum / double(n);
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

/// Share of the pixels (in %) with a channel at full strength.
double ClippedShare(TLKBitmap& B, Integer Left = 0, Integer Top = 0, Integer Width = -1, Integer Height = -1) {
  if (Width < 0) Width = B.GetWidth() - Left;
  if (Height < 0) Height = B.GetHeight() - Top;
  Int64 clipped = 0;
  for (Integer y = Top; y < Top + Height; ++y)
    for (Integer x = Left; x < Left + Width; ++x) {
      const TRGB p = B.GetPixels_lk24RGB(x, y);
      clipped += p.r == 255 || p.g == 255 || p.b == 255;
    }
  return 100.0 * double(clipped) / (double(Width) * Height);
}

/// The fewest distinct levels any of the three channels uses.
size_t FewestLevels(TLKBitmap& B) {
  std::array<std::set<Byte>, 3> used;
  for (Integer y = 0; y < B.GetHeight(); ++y)
    for (Integer x = 0; x < B.GetWidth(); ++x) {
      const TRGB p = B.GetPixels_lk24RGB(x, y);
      used[0].insert(p.r);
      used[1].insert(p.g);
      used[2].insert(p.b);
    }
  return std::min({used[0].size(), used[1].size(), used[2].size()});
}

/// Develops Path at the program's starting settings, with the camera's
/// white balance or "Auto Adjust Colors" when asked; false when it failed.
bool Develop(TLumerakIO& Io, const std::string& Path, bool CameraWB, bool AutoAdjust) {
  TIOParamsVals* p = Io.GetIOParams();
  p->SetProperty("RAW_GAMMA", "0.6");
  p->SetProperty("RAW_BRIGHT", "1");
  p->SetProperty("RAW_REDSCALE", "1");
  p->SetProperty("RAW_BLUESCALE", "1");
  p->SetProperty("RAW_QUICKINTERPOLATE", "TRUE");
  p->SetProperty("RAW_AUTOADJUSTCOLORS", AutoAdjust ? "TRUE" : "FALSE");
  p->SetProperty("RAW_FOURCOLORRGB", "FALSE");
  p->SetProperty("RAW_USEAUTOWB", "FALSE");
  p->SetProperty("RAW_USECAMERAWB", CameraWB ? "TRUE" : "FALSE");
  Io.LoadFromFileRAW(Path);
  return !Io.GetAborted() && !Io.GetLKBitmap()->IsEmpty();
}

/// What a command prints (standard output and error), with its exit status.
std::string RunCommand(const std::string& Command, int& Status) {
  std::string out;
  FILE* f = popen((Command + " 2>&1").c_str(), "r");
  if (f == nullptr) {
    Status = -1;
    return out;
  }
  char buf[512];
  while (std::fgets(buf, sizeof buf, f) != nullptr) out += buf;
  Status = pclose(f);
  return out;
}

bool HaveTool(const char* Name) {
  int status = 0;
  RunCommand(std::string("command -v ") + Name, status);
  return status == 0;
}

/// The samples developed through the camera RAW plug-in, as the program
/// reads them; each test makes its sample's file afresh from its
/// photograph. A test and a sample to a process: the three tests over every
/// sample took minutes each under the sanitizers, one of them past CTest's
/// time-out on a loaded machine.
class PhotoSamples : public testing::TestWithParam<size_t> {
 protected:
  const samples::PhotoSample& Sample() const {
    static const std::vector<samples::PhotoSample> all = samples::PhotoSamples();
    return all[GetParam()];
  }
  void SetUp() override {
    if (!std::filesystem::exists(samples::kPhotoFolder)) GTEST_SKIP() << "the backgrounds package is not installed";
    constexpr Integer kBuiltInRawFormat = 20;
    LKFileFormatRemove(kBuiltInRawFormat);
    LKAddExtIOPlugin("rawdevlib.dll");
    ASSERT_GE(LKExtToFileFormat("CRW"), kLKFirstExternalFormat) << "rawdevlib.so not registered";
  }
  void TearDown() override { LKIOModuleEnd(); }

  /// Writes Sample's file made from its photograph (Photo) as the picture
  /// it holds (Picture); its path, empty when the photograph is unreadable.
  std::string Make(const samples::PhotoSample& Sample, TLKBitmap& Photo, TLKBitmap& Picture) {
    if (!samples::LoadPhoto(std::string(samples::kPhotoFolder) + "/" + Sample.photo, Photo)) return "";
    samples::Prepare(Photo, Sample.height, Sample.width, Picture);
    const std::string path = dir_.str() + "/" + Sample.name;
    mainwin::WriteFile(path, Sample.make(Picture));
    return path;
  }

  mainwin::TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Each, PhotoSamples, testing::Range<size_t>(0, samples::PhotoSamples().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return samples::TestName(info.param); });

}  // namespace

TEST_P(PhotoSamples, DevelopIntoTheirPhotographs) {
  const samples::PhotoSample& sample = Sample();
  TLKBitmap photo, picture;
  const std::string path = Make(sample, photo, picture);
  ASSERT_FALSE(path.empty());
  // The program's settings at start, with the camera's white balance.
  TLumerakIO io;
  ASSERT_TRUE(Develop(io, path, true, false));
  TLKBitmap* developed = io.GetLKBitmap();
  // The develop leaves out the border of a colour-filter sensor.
  ASSERT_EQ(developed->GetWidth(), sample.width - 2 * sample.border);
  ASSERT_EQ(developed->GetHeight(), sample.height - 2 * sample.border);
  ASSERT_EQ(developed->GetPixelFormat(), lk24RGB);
  // The photograph inside its white margin.
  const Integer inset = std::max(sample.inset, samples::MarginWidth(sample.height, sample.width) + 8);
  const double psnr = Psnr(*developed, picture, sample.border, sample.border, inset);
  std::printf("%s: %.1f dB\n", sample.name, psnr);
  RecordProperty(sample.name, std::to_string(psnr));
  EXPECT_GT(psnr, 30);
}

// At the settings the program starts with (no white-balance box checked)
// every sample is exposed as its photograph is; "Auto Adjust Colors"
// matches a sample with an embedded thumbnail to it without posterising it
// and leaves one without a thumbnail as the plain develop. The Canon and
// Nikon samples carry their camera's rendering.
TEST_P(PhotoSamples, DevelopAndMatchAtTheProgramsSettings) {
  const samples::PhotoSample& sample = Sample();
  TLKBitmap photo, picture;
  const std::string path = Make(sample, photo, picture);
  ASSERT_FALSE(path.empty());

  // Exposure: the share of clipped pixels is the photograph's, within a
  // few points.
  TLumerakIO plain;
  ASSERT_TRUE(Develop(plain, path, false, false));
  TLKBitmap* developed = plain.GetLKBitmap();
  const Integer inset = sample.inset;
  const double got = ClippedShare(*developed, inset, inset, developed->GetWidth() - 2 * inset,
                                  developed->GetHeight() - 2 * inset);
  TLKBitmap unframed;
  samples::Prepare(photo, sample.height, sample.width, unframed, false);
  const double want = ClippedShare(unframed, sample.border + inset, sample.border + inset,
                                   developed->GetWidth() - 2 * inset, developed->GetHeight() - 2 * inset);
  std::printf("%s: %.1f %% clipped (photograph %.1f %%)\n", sample.name, got, want);
  EXPECT_NEAR(got, want, 4.0);

  // "Auto Adjust Colors".
  TLumerakIO matched;
  ASSERT_TRUE(Develop(matched, path, false, true));
  TLKBitmap* thumb = matched.GetIOParams()->EXIF_ThumbnailImage.get();
  const std::string name = sample.name;
  if (name.rfind("canon", 0) == 0 || name.rfind("nikon", 0) == 0)
    EXPECT_TRUE(thumb != nullptr && !thumb->IsEmpty()) << "no thumbnail";
  if (thumb != nullptr && !thumb->IsEmpty()) {
    const size_t levels = FewestLevels(*matched.GetLKBitmap());
    const double psnr = Psnr(*matched.GetLKBitmap(), picture, sample.border, sample.border, sample.inset);
    std::printf("%s: matched to its thumbnail: %zu levels, %.1f dB\n", sample.name, levels, psnr);
    EXPECT_GE(levels, 80u) << "posterised";
    EXPECT_GT(psnr, 22);
  } else {
    ASSERT_EQ(matched.GetLKBitmap()->GetWidth(), developed->GetWidth());
    bool same = true;
    for (Integer y = 0; y < developed->GetHeight() && same; ++y)
      same = std::memcmp(matched.GetLKBitmap()->GetScanLine(y), developed->GetScanLine(y),
                         size_t(developed->GetWidth()) * 3) == 0;
    EXPECT_TRUE(same) << "without a thumbnail there is nothing to match";
  }
}

// JPEG and TIFF files saved from every sample, as the program saves them,
// name the camera that took it, and the usual metadata checkers (when they
// are installed) find nothing to warn about in them.
TEST_P(PhotoSamples, SavedFilesNameTheirCameraAndReadClean) {
  const bool exiftool = HaveTool("exiftool"), tiffinfo = HaveTool("tiffinfo");
  const samples::PhotoSample& sample = Sample();
  TLKBitmap photo, picture;
  const std::string path = Make(sample, photo, picture);
  ASSERT_FALSE(path.empty());
  TLumerakIO io;
  ASSERT_TRUE(Develop(io, path, false, false));
  // The TIFF file first: the JPEG road fills in fields of the record.
  for (const char* ext : {".tif", ".jpg"}) {
    SCOPED_TRACE(ext);
    const std::string out = path + ext;
    io.SaveToFile(out);
    ASSERT_FALSE(io.GetAborted());
    TLumerakIO back;
    back.LoadFromFile(out);
    ASSERT_FALSE(back.GetAborted());
    // The make, and the model where the camera is known by one (the
    // Leaf and Phase One backs of these sizes are known by make alone).
    EXPECT_TRUE(back.GetIOParams()->EXIF_HASEXIF);
    EXPECT_FALSE(back.GetIOParams()->EXIF_MAKE.empty()) << "no camera make";
    EXPECT_EQ(back.GetIOParams()->EXIF_MAKE, io.GetIOParams()->EXIF_MAKE);
    EXPECT_EQ(back.GetIOParams()->EXIF_MODEL, io.GetIOParams()->EXIF_MODEL);
    const std::string name = sample.name;
    if (name.rfind("leaf", 0) != 0 && name.rfind("phaseone", 0) != 0)
      EXPECT_FALSE(back.GetIOParams()->EXIF_MODEL.empty()) << "no camera model";
    int status = 0;
    if (exiftool) {
      const std::string said = RunCommand("exiftool -validate -warning -a '" + out + "'", status);
      EXPECT_EQ(said.find("Warning"), std::string::npos) << said;
      EXPECT_EQ(said.find("Error"), std::string::npos) << said;
    }
    if (tiffinfo && std::string(ext) == ".tif") {
      const std::string said = RunCommand("tiffinfo '" + out + "'", status);
      EXPECT_EQ(status, 0) << said;
      EXPECT_EQ(said.find("Warning"), std::string::npos) << said;
      EXPECT_EQ(said.find("Error"), std::string::npos) << said;
    }
  }
}
