// The edges of every sample camera file's develop: each of the four bands
// along the picture's edges must show the picture the file encodes, as the
// middle of the picture does; no column or row is left black or coloured
// by a demosaic that read past the sensor's data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/lkstreams.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "samples/photosamples.h"

namespace {

/// Width of each edge band compared, in pixels.
constexpr int kBand = 16;

/// Develops Bytes at the program's starting settings with the camera's
/// white balance; false when the develop failed.
bool Develop(TLumerakIO& Io, const rawkit::Bytes& Bytes, bool Quick) {
  TIOParamsVals* p = Io.GetIOParams();
  p->SetProperty("RAW_GAMMA", "0.6");
  p->SetProperty("RAW_BRIGHT", "1");
  p->SetProperty("RAW_REDSCALE", "1");
  p->SetProperty("RAW_BLUESCALE", "1");
  p->SetProperty("RAW_QUICKINTERPOLATE", Quick ? "TRUE" : "FALSE");
  p->SetProperty("RAW_AUTOADJUSTCOLORS", "FALSE");
  p->SetProperty("RAW_FOURCOLORRGB", "FALSE");
  p->SetProperty("RAW_USEAUTOWB", "FALSE");
  p->SetProperty("RAW_USECAMERAWB", "TRUE");
  TMemoryStream ms;
  ms.Write(Bytes.data(), Integer(Bytes.size()));
  ms.Seek(0, soBeginning);
  Io.LoadFromStreamRAW(&ms);
  return !Io.GetAborted() && !Io.GetLKBitmap()->IsEmpty();
}

/// Squared differences of one pixel's three samples, added to Sum.
void AddPixel(const TRGB& A, const TRGB& B, double& Sum, Int64& N) {
  for (const double d : {double(A.r) - B.r, double(A.g) - B.g, double(A.b) - B.b}) Sum += d * d;
  N += 3;
}

double PsnrOf(double Sum, Int64 N) {
  const double mse = N ? Sum / double(N) : 0;
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

/// PSNR of the develop D against the picture P (D's pixel (x, y) shows P's
/// (x + Offset, y + Offset)) over each edge band of D: left, right, top,
/// bottom. The seam where the sample's white margin (Margin pixels wide)
/// meets the photograph is left out: a step from white to the photograph
/// within one pixel, which no demosaic of a filter sensor keeps sharp.
std::array<double, 4> EdgePsnr(TLKBitmap& D, TLKBitmap& P, int Offset, int Margin) {
  const int w = D.GetWidth(), h = D.GetHeight(), pw = P.GetWidth(), ph = P.GetHeight();
  auto seam = [&](int v, int size) {
    return (v >= Margin - 3 && v < Margin + 3) || (v >= size - Margin - 3 && v < size - Margin + 3);
  };
  std::array<double, 4> sum{};
  std::array<Int64, 4> n{};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool bands[4] = {x < kBand, x >= w - kBand, y < kBand, y >= h - kBand};
      if (!(bands[0] || bands[1] || bands[2] || bands[3])) continue;
      const int px = x + Offset, py = y + Offset;
      if (seam(px, pw) || seam(py, ph)) continue;
      const TRGB a = D.GetPixels_lk24RGB(x, y), b = P.GetPixels_lk24RGB(px, py);
      for (int k = 0; k < 4; ++k)
        if (bands[k]) AddPixel(a, b, sum[size_t(k)], n[size_t(k)]);
    }
  std::array<double, 4> out{};
  for (int k = 0; k < 4; ++k) out[size_t(k)] = PsnrOf(sum[size_t(k)], n[size_t(k)]);
  return out;
}

/// One sample to a test, each in a process of its own: every sample's two
/// develops in one test took two minutes of the sanitizer run.
class SampleEdgesTest : public testing::TestWithParam<size_t> {};

INSTANTIATE_TEST_SUITE_P(Each, SampleEdgesTest, testing::Range<size_t>(0, samples::PhotoSamples().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return samples::TestName(info.param); });

}  // namespace

// Every camera's sample, developed with the quick and with the full
// demosaic, keeps the picture along its four edges: the Sigma sample's
// rows reach the picture's first and last columns (its coder spread every
// step from white over ten cells), and the Fuji sample's turned layout is
// developed to its edges (no black first column, no coloured columns from
// cells demosaiced against the black round the layout, no black corners,
// no black last row).
TEST_P(SampleEdgesTest, EveryEdgeShowsThePicture) {
  if (!std::filesystem::exists(samples::kPhotoFolder)) GTEST_SKIP() << "the backgrounds package is not installed";
  constexpr double kFloor = 35;
  const std::vector<samples::PhotoSample> all = samples::PhotoSamples();
  const samples::PhotoSample& sample = all[GetParam()];
  TLKBitmap photo, picture;
  ASSERT_TRUE(samples::LoadPhoto(std::string(samples::kPhotoFolder) + "/" + sample.photo, photo));
  samples::Prepare(photo, sample.height, sample.width, picture);
  const rawkit::Bytes bytes = sample.make(picture);
  for (const bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick" : "full");
    TLumerakIO io;
    ASSERT_TRUE(Develop(io, bytes, quick));
    TLKBitmap& developed = *io.GetLKBitmap();
    ASSERT_EQ(developed.GetWidth(), sample.width - 2 * sample.border);
    ASSERT_EQ(developed.GetHeight(), sample.height - 2 * sample.border);
    const std::array<double, 4> psnr =
        EdgePsnr(developed, picture, sample.border, samples::MarginWidth(sample.height, sample.width));
    std::printf("%s (%s): left %.1f, right %.1f, top %.1f, bottom %.1f dB\n", sample.name, quick ? "quick" : "full",
                psnr[0], psnr[1], psnr[2], psnr[3]);
    const char* names[4] = {"left", "right", "top", "bottom"};
    for (int k = 0; k < 4; ++k) EXPECT_GT(psnr[size_t(k)], kFloor) << names[k] << " edge";
  }
}
