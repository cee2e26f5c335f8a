// Frames pushed through an installed encoder into an AVI file: the quality
// asked for reaches the encoder's own quality property, and a pipeline that
// cannot start or fails on the way says why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/gstmedia.h"
#include "tests/io/io_kit.h"

namespace {

bool HaveElement(const char* Name) {
  return std::system((std::string("gst-inspect-1.0 ") + Name + " >/dev/null 2>&1").c_str()) == 0;
}

// Row y of frame F of a busy pattern, W pixels wide.
void Row(Integer W, Integer y, int F, Byte* Out) {
  for (Integer x = 0; x < W; ++x) {
    Out[3 * x] = Byte(x * 7 + F * 11);
    Out[3 * x + 1] = Byte((x ^ y) * 13);
    Out[3 * x + 2] = Byte(y * 5 + (x * y) % 17);
  }
}

// Writes Frames frames; true when every push and the end succeeded.
bool WriteFrames(TGstAviWriter& W, Integer Width, int Frames) {
  for (int f = 0; f < Frames; ++f)
    if (!W.Push([&](Integer y, Byte* Out) { Row(Width, y, f, Out); })) return false;
  return W.Finish();
}

TEST(GstAviWriter, QualityGoesToTheEncodersQualityProperty) {
  if (!HaveElement("jpegenc") || !HaveElement("avimux")) GTEST_SKIP() << "GStreamer has no jpegenc or avimux";
  iokit::TempDir dir;
  std::uintmax_t sizes[2] = {};
  const double asked[2] = {0.1, 0.9};
  for (int i = 0; i < 2; ++i) {
    const String file = dir.File(i ? "high.avi" : "low.avi");
    TGstAviWriter w(file, "jpegenc", 64, 48, 10, asked[i]);
    ASSERT_TRUE(w.Valid()) << w.Error();
    // jpegenc's quality runs from 0 to 100: a fraction of that range.
    EXPECT_NEAR(w.Quality(), asked[i], 0.011);
    ASSERT_TRUE(WriteFrames(w, 64, 3)) << w.Error();
    sizes[i] = std::filesystem::file_size(file);
  }
  EXPECT_LT(sizes[0] * 2, sizes[1]);
  // No quality asked: the encoder keeps its own.
  TGstAviWriter own(dir.File("own.avi"), "jpegenc", 64, 48, 10, NAN);
  EXPECT_EQ(own.Quality(), -1);
  // An encoder without a quality property keeps its own.
  if (HaveElement("vp8enc")) {
    TGstAviWriter vp8(dir.File("vp8.avi"), "vp8enc", 64, 48, 10, 0.5);
    ASSERT_TRUE(vp8.Valid()) << vp8.Error();
    EXPECT_EQ(vp8.Quality(), -1);
    EXPECT_TRUE(WriteFrames(vp8, 64, 2)) << vp8.Error();
  }
}

TEST(GstAviWriter, FailuresSayWhy) {
  if (!HaveElement("jpegenc") || !HaveElement("avimux")) GTEST_SKIP() << "GStreamer has no jpegenc or avimux";
  iokit::TempDir dir;
  struct Case {
    const char* Name;
    String File, Encoder;
  };
  // Pipelines that cannot be made or started.
  for (const Case& c : {Case{"no such encoder", dir.File("a.avi"), "nosuchencoder"},
                        Case{"a coding the muxer does not carry", dir.File("b.avi"), "theoraenc"},
                        Case{"a folder that is not there", dir.File("none/c.avi"), "jpegenc"}}) {
    SCOPED_TRACE(c.Name);
    TGstAviWriter w(c.File, c.Encoder, 64, 48, 10, 0.5);
    EXPECT_FALSE(w.Valid());
    EXPECT_FALSE(w.Error().empty());
    EXPECT_FALSE(w.Push([](Integer, Byte*) {}));
    EXPECT_FALSE(w.Finish());
  }
  // Frames the muxer refuses once they flow (smaller than it takes): the
  // failure comes back from the push or the end, with the pipeline's reason.
  TGstAviWriter small(dir.File("small.avi"), "jpegenc", 8, 8, 10, 0.5);
  ASSERT_TRUE(small.Valid()) << small.Error();
  EXPECT_FALSE(WriteFrames(small, 8, 4));
  EXPECT_FALSE(small.Error().empty());
  EXPECT_FALSE(small.Push([](Integer, Byte*) {}));
}

}  // namespace
