// AVI files frame by frame: our files read back and pass the peers' probes,
// the peers' files read frame for frame, and cut or hostile files fail
// cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "core/lkbitmap.h"
#include "io/lkavicodec.h"
#include "io/lkavilib.h"
#include "io/lkformatrow.h"
#include "io/lkmultipage.h"
#include "io/lkparams.h"
#include "io/lkvideo.h"
#include "io/lumerakio.h"
#include "codecs/avi/avi_file.h"
#include "platform/avilib.h"
#include "tests/io/io_kit.h"

using namespace iokit;

namespace {

// Frame f of a W x H moving pattern; Colours > 0 keeps it to that many greys.
void AviPaint(TLKBitmap& B, Integer W, Integer H, int F, int Colours = 0) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < W; ++x) {
      Byte* p = row + 3 * x;
      if (Colours) {
        p[0] = p[1] = p[2] = Byte(((x + y + F) % Colours) * (255 / Colours));
      } else {
        p[0] = Byte(x * 9 + F * 40);
        p[1] = Byte(y * 13 + F);
        p[2] = Byte((x ^ y) * 5 + F * 3);
      }
    }
  }
}

// Frame f of a W x H picture of smooth ramps that move, as a camera gives
// (lossy codings of moving video are made for such pictures).
void PaintSmooth(TLKBitmap& B, Integer W, Integer H, int F) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < W; ++x) {
      row[3 * x] = Byte(x * 3 + F * 4);
      row[3 * x + 1] = Byte(y * 4 + F);
      row[3 * x + 2] = Byte(200 - x - y + F * 2);
    }
  }
}

// The largest difference of two pictures' samples, or with Mean the mean
// difference (lossy codings differ most at sharp edges).
int MaxDiff(TLKBitmap& A, TLKBitmap& B, bool Mean = false) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight()) return 1000;
  int d = 0;
  long long sum = 0;
  for (Integer y = 0; y < A.GetHeight(); ++y) {
    auto* a = static_cast<const Byte*>(A.GetScanLine(y));
    auto* b = static_cast<const Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < A.GetWidth() * 3; ++x) {
      d = std::max(d, std::abs(int(a[x]) - int(b[x])));
      sum += std::abs(int(a[x]) - int(b[x]));
    }
  }
  return Mean ? int(sum / (A.GetWidth() * A.GetHeight() * 3)) : d;
}

bool Have(const char* Tool) { return std::system((String("command -v ") + Tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string AviOutput(const String& Cmd) {
  std::string out;
  if (FILE* f = ::popen(Cmd.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

// The listed compressors an installed encoder of the media framework writes.
std::vector<TLKAVICompressor> InstalledEncoders() {
  std::vector<TLKAVICompressor> out;
  for (const TLKAVICompressor& c : LKAVICompressors())
    if (!c.Encoder.Factory.empty()) out.push_back(c);
  return out;
}

struct Avi : ::testing::Test {
  TempDir dir;
  TLumerakIO io;

  // Writes Frames frames of the pattern at Rate with Codec.
  String Write(const String& Name, const String& Codec, int Frames, Integer Rate, int Colours = 0) {
    const String file = dir.File(Name);
    io.CreateAVIFile(file, Rate, Codec);
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    for (int f = 0; f < Frames; ++f) {
      AviPaint(*io.GetLKBitmap(), 23, 17, f, Colours);
      io.SaveToAVI();
      EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    }
    io.CloseAVIFile();
    return file;
  }
};

// Plain 24-bit, 256-colour and Motion-JPEG files read back frame by frame.
TEST_F(Avi, OurFilesReadBack) {
  struct Row {
    const char* Codec;
    int Colours;
    int Tolerance;
  };
  // Motion-JPEG frames: a mean difference (the frames differ by far more).
  for (const Row& r : {Row{"", 0, 0}, Row{"", 4, 0}, Row{"MJPG", 0, 10}, Row{"MPNG", 0, 0}}) {
    SCOPED_TRACE(r.Codec + std::to_string(r.Colours));
    if (r.Colours) io.GetIOParams()->BITSPERSAMPLE = 8, io.GetIOParams()->SAMPLESPERPIXEL = 1;
    const String file = Write("a.avi", r.Codec, 3, 25, r.Colours);
    io.GetIOParams()->BITSPERSAMPLE = 8;
    io.GetIOParams()->SAMPLESPERPIXEL = 3;
    ASSERT_EQ(io.OpenAVIFile(file), 3) << io.GetAbortReason();
    EXPECT_TRUE(io.IsOpenAVI());
    for (int f = 0; f < 3; ++f) {
      io.LoadFromAVI(f);
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      TLKBitmap want;
      AviPaint(want, 23, 17, f, r.Colours);
      io.GetLKBitmap()->ConvertToPixelFormat(lk24RGB);
      EXPECT_LE(MaxDiff(*io.GetLKBitmap(), want, *r.Codec != 0), r.Tolerance) << f;
    }
    EXPECT_EQ(io.GetIOParams()->AVI_FrameDelayTime, 40);
    EXPECT_EQ(io.GetIOParams()->AVI_FrameCount, 3);
    EXPECT_EQ(io.GetIOParams()->BITSPERSAMPLE, 8);
    EXPECT_EQ(io.GetIOParams()->SAMPLESPERPIXEL, r.Colours ? 1 : 3);
    // An index past the end loads nothing, says why and still finishes.
    Recorder rec(io);
    io.LoadFromAVI(3);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_FALSE(io.GetAbortReason().empty());
    EXPECT_EQ(rec.Finishes, 1);
    io.OnProgress = nullptr;
    io.OnFinishWork = nullptr;
    io.CloseAVIFile();
    EXPECT_FALSE(io.IsOpenAVI());
    EXPECT_EQ(LKGetFileFramesCount(file), 3);
  }
}

// A loaded frame gives the parameters a frame has: the default resolution,
// its size, no colour map; on a bitmap the caller owns, with asynchronous
// work on, the frame is read by a worker and the finish still arrives.
TEST_F(Avi, LoadedFrameSetsItsParametersAlsoOnAWorker) {
  const String file = Write("params.avi", "", 2, 25);
  TIOParamsVals& p = *io.GetIOParams();
  ASSERT_EQ(io.OpenAVIFile(file), 2) << io.GetAbortReason();
  p.DPIX = gDefaultDPIX + 228;
  p.DPIY = gDefaultDPIY + 78;
  p.SetColorMapCount(4);
  p.WIDTH = p.HEIGHT = 1;
  io.LoadFromAVI(1);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(p.DPIX, gDefaultDPIX);
  EXPECT_EQ(p.DPIY, gDefaultDPIY);
  EXPECT_EQ(p.COLORMAPCOUNT, 0);
  EXPECT_TRUE(p.ColorMap.empty());
  EXPECT_EQ(p.WIDTH, 23);
  EXPECT_EQ(p.HEIGHT, 17);
  io.CloseAVIFile();

  TLKBitmap picture(4, 4, lk24RGB);
  TLumerakIO async;
  Recorder rec(async);
  async.SetAttachedLKBitmap(&picture);
  async.SetAsyncEnabled(true);
  ASSERT_EQ(async.OpenAVIFile(file), 2) << async.GetAbortReason();
  async.LoadFromAVI(1);
  async.WaitThreads(false);
  EXPECT_FALSE(async.GetAborted()) << async.GetAbortReason();
  EXPECT_EQ(rec.Finishes, 1);
  TLKBitmap want;
  AviPaint(want, 23, 17, 1);
  EXPECT_EQ(MaxDiff(picture, want), 0);
  async.OnFinishWork = nullptr;
  async.OnProgress = nullptr;
  async.CloseAVIFile();
}

// The file road loads frame IMAGEINDEX and names the type.
TEST_F(Avi, FileRoadLoadsTheIndexedFrame) {
  const String file = Write("clip.avi", "", 3, 10);
  io.GetIOParams()->IMAGEINDEX = 2;
  io.LoadFromFile(file);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  TLKBitmap want;
  AviPaint(want, 23, 17, 2);
  EXPECT_EQ(MaxDiff(*io.GetLKBitmap(), want), 0);
  EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftAVI);
  EXPECT_FALSE(io.IsOpenAVI());
}

TEST_F(Avi, WritingRefusesWhatItCannotWrite) {
  io.CreateAVIFile(dir.File("x.avi"), 25, "XVID");
  EXPECT_TRUE(io.GetAborted());
  io.CreateAVIFile(dir.File("x.avi"), 0, "");
  EXPECT_TRUE(io.GetAborted());
  EXPECT_THROW(io.CreateAVIFile(dir.File("no/such/x.avi"), 25, ""), EInvalidGraphic);
  io.CreateAVIFile(dir.File("x.avi"), 25, "");
  AviPaint(*io.GetLKBitmap(), 8, 8, 0);
  io.SaveToAVI();
  AviPaint(*io.GetLKBitmap(), 9, 8, 0);  // every frame the size of the first
  io.SaveToAVI();
  EXPECT_TRUE(io.GetAborted());
  io.CloseAVIFile();
  EXPECT_EQ(io.OpenAVIFile(dir.File("x.avi")), 1);
}

// A component that goes while it writes a file finishes it: the frames
// given are in it.
TEST_F(Avi, TheDestructorFinishesAFileBeingWritten) {
  const String file = dir.File("open.avi");
  {
    TLumerakIO writer;
    writer.CreateAVIFile(file, 25, "");
    for (int f = 0; f < 2; ++f) {
      AviPaint(*writer.GetLKBitmap(), 12, 9, f);
      writer.SaveToAVI();
    }
    ASSERT_FALSE(writer.GetAborted()) << writer.GetAbortReason();
  }
  ASSERT_EQ(io.OpenAVIFile(file), 2) << io.GetAbortReason();
  io.LoadFromAVI(1);
  TLKBitmap want;
  AviPaint(want, 12, 9, 1);
  EXPECT_EQ(MaxDiff(*io.GetLKBitmap(), want), 0);
  io.CloseAVIFile();
}

// A new file without a named compressor is the user's choice: the chooser
// is asked once, a cancelled choice opens nothing and leaves the file that
// was there, a choice is what gets written; a program without a chooser
// writes plain rows; a named compressor is never asked for.
TEST_F(Avi, AnUnnamedCompressorIsTheUsersChoice) {
  struct Scope {
    ~Scope() { LKSetAVICodecChooser(nullptr); }
  } scope;
  struct Row {
    const char* Name;
    bool Installed, Chooses;
    String Code;
  };
  const String file = dir.File("u.avi");
  WriteAll(file, "old");
  for (const Row& r : {Row{"cancelled", true, false, ""}, Row{"nobody to ask", false, false, ""},
                       Row{"motion jpeg", true, true, "MJPG"}, Row{"full frames", true, true, "DIB "}}) {
    SCOPED_TRACE(r.Name);
    int asked = 0;
    LKSetAVICodecChooser(nullptr);
    if (r.Installed)
      LKSetAVICodecChooser([&](const std::vector<TLKAVICompressor>& List, String& Code) {
        ++asked;
        EXPECT_EQ(List.size(), LKAVICompressors().size());
        Code = r.Code;
        return r.Chooses;
      });
    io.CreateAVIFile(file, 10, "");
    EXPECT_EQ(asked, r.Installed ? 1 : 0);
    AviPaint(*io.GetLKBitmap(), 23, 17, 0);
    io.SaveToAVI();
    io.CloseAVIFile();
    if (r.Installed && !r.Chooses) {
      EXPECT_TRUE(io.GetAborted());
      EXPECT_FALSE(io.GetAbortReason().empty());
      EXPECT_EQ(ReadAll(file), "old");
      continue;
    }
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_EQ(io.OpenAVIFile(file), 1) << io.GetAbortReason();
    io.CloseAVIFile();
    EXPECT_EQ(ReadAll(file).find("MJPG") != std::string::npos, r.Code == "MJPG");
  }
  int asked = 0;
  LKSetAVICodecChooser([&](const std::vector<TLKAVICompressor>&, String&) { return ++asked, false; });
  io.CreateAVIFile(file, 10, "MJPG");
  EXPECT_FALSE(io.GetAborted());
  io.CloseAVIFile();
  EXPECT_EQ(asked, 0);
}

// The AVI file library is started once for the process, by whichever
// component first opens or creates a file, and its starts never go below
// zero.
TEST_F(Avi, TheLibraryIsStartedOnce) {
  const Integer before = AVIFileStarts();
  const bool started = gAVIFILEinit;
  const String file = Write("clip.avi", "", 2, 10);
  EXPECT_EQ(io.OpenAVIFile(file), 2);
  TLumerakIO other;
  other.OpenAVIFile(dir.File("missing.avi"));
  other.CreateAVIFile(dir.File("y.avi"), 25, "");
  EXPECT_TRUE(gAVIFILEinit);
  EXPECT_EQ(AVIFileStarts(), started ? before : before + 1);
  for (Integer i = 0; i <= AVIFileStarts() + 1; ++i) AVIFileExit();
  EXPECT_EQ(AVIFileStarts(), 0);
  AVIFileInit();
  EXPECT_EQ(AVIFileStarts(), 1);
}

// Frame durations from the stream's rate and scale; a rate of 0 gives 0.
TEST_F(Avi, FrameDelays) {
  const String file = Write("d.avi", "", 1, 25);
  const std::string bytes = ReadAll(file);
  struct Row {
    Cardinal Rate, Scale;
    Integer Delay;
  };
  for (const Row& r : {Row{25, 1, 40}, Row{30000, 1001, 33}, Row{0, 1, 0}}) {
    std::string b = bytes;
    // The stream header's data starts at 108: RIFF (12), the header list
    // (12), the main header (8 + 56), the stream list (12), its chunk head.
    std::memcpy(&b[108 + 20], &r.Scale, 4);
    std::memcpy(&b[108 + 24], &r.Rate, 4);
    WriteAll(dir.File("r.avi"), b);
    ASSERT_EQ(io.OpenAVIFile(dir.File("r.avi")), 1);
    io.LoadFromAVI(0);
    EXPECT_EQ(io.GetIOParams()->AVI_FrameDelayTime, r.Delay) << r.Rate;
  }
}

// Cut and hostile files: no crash, the frames that are whole still read.
TEST_F(Avi, CutAndHostileFiles) {
  const std::string good = ReadAll(Write("g.avi", "", 3, 25));
  const size_t frame = size_t(((23 * 3 + 3) & ~3) * 17);
  struct Row {
    const char* Fault;
    std::function<std::string()> Make;
    Integer Frames;  // -1: refused
  };
  auto put32 = [](std::string b, size_t at, Cardinal v) {
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  const size_t movi = good.find("movi");
  const std::vector<Row> rows = {
      {"not RIFF", [&] { return "RIFX" + good.substr(4); }, -1},
      {"no more than a header", [&] { return good.substr(0, 12); }, -1},
      {"cut inside the second frame", [&] { return good.substr(0, movi + 4 + 2 * (8 + frame) - 10); }, 1},
      {"a frame size past the file", [&] { return put32(good, movi + 8, 0xFFFFFFF0u); }, 0},
      {"a huge list size", [&] { return put32(good, movi - 4, 0xFFFFFFFFu); }, 3},
      {"no video stream", [&] { return put32(good, 108, 0x73647561u /* "auds" */); }, -1},
      {"a width of 0", [&] { return put32(good, good.find("strf") + 12, 0); }, -1},
      {"an unknown coding", [&] { return put32(good, good.find("strf") + 24, 0x34363248u); }, -1},
  };
  for (const Row& r : rows) {
    WriteAll(dir.File("h.avi"), r.Make());
    const Integer n = io.OpenAVIFile(dir.File("h.avi"));
    EXPECT_EQ(r.Frames < 0, io.GetAborted()) << r.Fault << ": " << io.GetAbortReason();
    EXPECT_EQ(n, r.Frames < 0 ? 0 : r.Frames) << r.Fault;
    for (Integer i = 0; i < n; ++i) {
      io.LoadFromAVI(i);
      EXPECT_FALSE(io.GetAborted()) << r.Fault << " " << i << ": " << io.GetAbortReason();
    }
  }
}

// Our files as the peers see them: the frame count, the rate, the coding.
TEST_F(Avi, PeersProbeOurFiles) {
  if (!Have("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  const std::map<std::string, std::string> peerName = {{"", "rawvideo"}, {"MJPG", "mjpeg"}, {"MPNG", "png"}};
  for (const auto& [codec, name] : peerName) {
    const String file = Write("p.avi", codec, 4, 15);
    const std::string out = AviOutput("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                "stream=codec_name,r_frame_rate,nb_read_frames,width,height -of csv=p=0 '" +
                                file + "'");
    EXPECT_EQ(out, name + ",23,17,15/1,4\n") << codec;
    if (!Have("gst-discoverer-1.0")) continue;
    const std::string seen = AviOutput("gst-discoverer-1.0 -v '" + file + "' 2>&1");
    EXPECT_NE(seen.find("Frame rate: 15/1"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Duration: 0:00:00.266666666"), std::string::npos) << seen;
  }
}

// Frames in codings the AVI reader does not decode come through the media
// framework on the file road too, where its plug-ins decode them; where none
// does, the load fails.
TEST_F(Avi, OtherCodingsLoadThroughTheMediaFramework) {
  if (!Have("ffmpeg") || !Have("gst-inspect-1.0")) GTEST_SKIP() << "ffmpeg or GStreamer's tools are not installed";
  if (std::system("gst-inspect-1.0 vp8dec >/dev/null 2>&1") != 0) GTEST_SKIP() << "GStreamer has no VP8 decoder";
  const String src = "ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 -frames:v 5 ";
  const String avi = dir.File("vp8.avi"), raw = dir.File("vp8.rgb");
  ASSERT_EQ(std::system((src + "-c:v libvpx -b:v 2M '" + avi + "'").c_str()), 0);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + avi + "' -f rawvideo -pix_fmt bgr24 '" + raw + "'").c_str()), 0);
  const std::string frames = ReadAll(raw);
  ASSERT_EQ(frames.size(), size_t(5 * 32 * 24 * 3));
  EXPECT_EQ(LKGetFileFramesCount(avi), 5);
  io.GetIOParams()->IMAGEINDEX = 3;
  io.LoadFromFile(avi);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftAVI);
  TLKBitmap want;
  want.Allocate(32, 24, lk24RGB);
  for (Integer y = 0; y < 24; ++y) std::memcpy(want.GetScanLine(y), frames.data() + (3 * 24 + y) * 32 * 3, 32 * 3);
  io.GetLKBitmap()->ConvertToPixelFormat(lk24RGB);
  // The two decoders' colour conversions differ by a few levels.
  EXPECT_LE(MaxDiff(*io.GetLKBitmap(), want, true), 3);
  // A coding no plug-in here decodes fails with a reason.
  if (std::system("gst-inspect-1.0 avdec_ffv1 >/dev/null 2>&1") != 0) {
    const String ffv1 = dir.File("ffv1.avi");
    ASSERT_EQ(std::system((src + "-c:v ffv1 '" + ffv1 + "'").c_str()), 0);
    io.GetIOParams()->IMAGEINDEX = 0;
    io.LoadFromFile(ffv1);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_FALSE(io.GetAbortReason().empty());
  }
}

// Files the peers write read frame for frame like the frames ffmpeg
// decodes from them.
TEST_F(Avi, PeerFilesReadFrameForFrame) {
  if (!Have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const String src = "ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 -frames:v 5 ";
  const String gst = "gst-launch-1.0 -q videotestsrc num-buffers=5 ! video/x-raw,width=32,height=24,framerate=10/1";
  struct Row {
    String Make;  // writes the file named last
    int Tolerance;
    bool NeedsGst;
  };
  const std::vector<Row> rows = {
      {src + "-c:v rawvideo -pix_fmt bgr24", 0, false},
      {src + "-c:v rawvideo -pix_fmt pal8", 0, false},
      {src + "-c:v mjpeg -q:v 3", 12, false},
      {gst + ",format=BGR ! avimux ! filesink location=", 0, true},
      {gst + " ! jpegenc ! avimux ! filesink location=", 12, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Make);
    if (r.NeedsGst && !Have("gst-launch-1.0")) continue;
    const String avi = dir.File("peer.avi");
    const String raw = dir.File("peer.rgb");
    ASSERT_EQ(std::system((r.Make + (r.NeedsGst ? "" : " ") + "'" + avi + "'").c_str()), 0);
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + avi + "' -f rawvideo -pix_fmt bgr24 '" + raw + "'").c_str()),
              0);
    const std::string frames = ReadAll(raw);
    ASSERT_EQ(io.OpenAVIFile(avi), 5) << io.GetAbortReason();
    ASSERT_EQ(frames.size(), size_t(5 * 32 * 24 * 3));
    for (int f = 0; f < 5; ++f) {
      io.LoadFromAVI(f);
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      TLKBitmap want;
      want.Allocate(32, 24, lk24RGB);
      for (Integer y = 0; y < 24; ++y)
        std::memcpy(want.GetScanLine(y), frames.data() + (f * 24 + y) * 32 * 3, 32 * 3);
      io.GetLKBitmap()->ConvertToPixelFormat(lk24RGB);
      EXPECT_LE(MaxDiff(*io.GetLKBitmap(), want), r.Tolerance) << f;
    }
  }
}

// Frames coded by the installed encoders an AVI file carries: written
// through the muxer, read back frame for frame (through the media framework,
// where the AVI reader does not decode the coding), and seen by a peer as an
// AVI file of that coding, size, rate and frame count.
TEST_F(Avi, InstalledEncodersWriteFilesThatReadBack) {
  const std::vector<TLKAVICompressor> encoders = InstalledEncoders();
  if (encoders.empty()) GTEST_SKIP() << "no installed encoder writes AVI frames here " << LKAVIEncodersMissing();
  const std::map<String, std::string> peerName = {{"VP80", "vp8"}, {"H264", "h264"}, {"MJ2C", "jpeg2000"}};
  for (const TLKAVICompressor& c : encoders) {
    SCOPED_TRACE(c.Name + " " + c.Code);
    const String file = dir.File("e.avi");
    WriteAll(file, "old");
    // The code in either letter case.
    io.CreateAVIFile(file, 10, LowerCase(c.Code));
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    for (int f = 0; f < 6; ++f) {
      PaintSmooth(*io.GetLKBitmap(), 64, 48, f);
      io.SaveToAVI();
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    }
    io.CloseAVIFile();
    const std::string bytes = ReadAll(file);
    ASSERT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_NE(bytes.find(c.Code), std::string::npos);
    EXPECT_EQ(dir.Names().size(), 1u) << "a new file was left beside the target";

    ASSERT_EQ(io.OpenAVIFile(file), 6) << io.GetAbortReason();
    for (int f = 0; f < 6; ++f) {
      io.LoadFromAVI(f);
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      TLKBitmap want;
      PaintSmooth(want, 64, 48, f);
      io.GetLKBitmap()->ConvertToPixelFormat(lk24RGB);
      EXPECT_LE(MaxDiff(*io.GetLKBitmap(), want, true), 3) << f;
    }
    io.CloseAVIFile();
    EXPECT_EQ(LKGetFileFramesCount(file), 6);
    io.GetIOParams()->IMAGEINDEX = 4;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftAVI);
    TLKBitmap want;
    PaintSmooth(want, 64, 48, 4);
    io.GetLKBitmap()->ConvertToPixelFormat(lk24RGB);
    EXPECT_LE(MaxDiff(*io.GetLKBitmap(), want, true), 3);
    io.GetIOParams()->IMAGEINDEX = 0;

    if (!Have("ffprobe")) continue;
    const std::string out = AviOutput("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                   "stream=codec_name,codec_tag_string,width,height,r_frame_rate,nb_read_frames "
                                   "-of csv=p=0 '" + file + "'");
    const std::string tail = "," + c.Code + ",64,48,10/1,6\n";
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    if (peerName.count(c.Code)) EXPECT_EQ(out.substr(0, out.find(',')), peerName.at(c.Code)) << out;
    // The frame the file road gave is the peer's decode of it, but for
    // the two decoders' colour conversions.
    const String raw = dir.File("e.rgb");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + file + "' -f rawvideo -pix_fmt bgr24 '" + raw + "'").c_str()), 0);
    const std::string frames = ReadAll(raw);
    ASSERT_EQ(frames.size(), size_t(6 * 64 * 48 * 3));
    TLKBitmap peer;
    peer.Allocate(64, 48, lk24RGB);
    for (Integer y = 0; y < 48; ++y) std::memcpy(peer.GetScanLine(y), frames.data() + (4 * 48 + y) * 64 * 3, 64 * 3);
    EXPECT_LE(MaxDiff(*io.GetLKBitmap(), peer, true), 2);
  }
}

// A write through an encoder that fails, writes no frame or is abandoned
// leaves the file that was there, and nothing beside it; codes no compressor
// is listed under (encoders an AVI file cannot carry among them) are refused
// with the reason before anything is touched.
TEST_F(Avi, EncoderFailuresKeepTheOldFile) {
  const String file = dir.File("keep.avi");
  WriteAll(file, "old");
  for (const char* code : {"XVID", "VP90", "THEO", "vp8enc"}) {
    SCOPED_TRACE(code);
    io.CreateAVIFile(file, 10, code);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_NE(io.GetAbortReason().find("no AVI compressor"), String::npos) << io.GetAbortReason();
    io.CloseAVIFile();
  }
  EXPECT_EQ(ReadAll(file), "old");

  const TLKAVICompressor* vp8 = LKAVICompressorOf("VP80");
  if (!vp8 || vp8->Encoder.Factory.empty()) GTEST_SKIP() << "GStreamer's VP8 encoder is not installed";
  const TLKAVICompressor& c = *vp8;
  // A frame the encoder refuses once it flows (VP8 codes at most 16383
  // pixels across): the pipeline's reason sets the abort flag, and the close
  // raises instead of putting a broken file in place.
  io.CreateAVIFile(file, 10, c.Code);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  AviPaint(*io.GetLKBitmap(), 16384, 2, 0);
  // (The pipeline reports it on its own thread: to a later frame or to the
  // close.)
  for (int f = 0; f < 20 && !io.GetAborted(); ++f) io.SaveToAVI();
  String why = io.GetAbortReason();
  try {
    io.CloseAVIFile();
    ADD_FAILURE() << "the close did not raise";
  } catch (const EWriteError& e) {
    why += e.what();
  }
  EXPECT_NE(why.find("VP80"), String::npos) << why;
  EXPECT_EQ(ReadAll(file), "old");
  // No frame at all.
  io.CreateAVIFile(file, 10, c.Code);
  EXPECT_THROW(io.CloseAVIFile(), EWriteError);
  EXPECT_EQ(ReadAll(file), "old");
  // A recording given up before it is completed.
  {
    const TLKVideoOps* ops = LKFormatRowOf(lkftAVI)->VideoOps;
    std::unique_ptr<TLKVideoSink> sink = ops->Create(file, 10, c.Code);
    TLKBitmap frame;
    AviPaint(frame, 64, 48, 0);
    TIOParamsVals params;
    std::atomic<bool> failed{false};
    TProgressRec progress;
    progress.AbortFlag = &failed;
    for (int f = 0; f < 3; ++f) sink->AddFrame(frame, params, progress);
    EXPECT_FALSE(failed);
    EXPECT_EQ(dir.Names().size(), 2u) << "the frames go to a new file beside the target";
  }
  EXPECT_EQ(ReadAll(file), "old");
  EXPECT_EQ(dir.Names(), std::vector<String>{"keep.avi"});
}

}  // namespace
