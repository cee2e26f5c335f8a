// Capture, recording and playback over GStreamer, with test sources in
// place of cameras and media files made at test time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/lkdshow.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "dialogs/lkdevicesettingsdlg.h"
#include "io/lumerakio.h"
#include "platform/comctrls.h"
#include "platform/gstcaps.h"
#include "platform/gstmedia.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"
#include "platform/threads.h"
#include "tests/acquisition/fake_v4l2.h"
#include "tests/acquisition/pump_kit.h"
#include "views/lumerakview.h"
#include "common/scratch_kit.h"

namespace {

// A control that counts the two messages and checks what they name.
class TFrameWindow : public TWinControl {
 public:
  int Frames = 0, Events = 0, Stale = 0, NonZeroFirst = 0;
  Cardinal FrameMessage = 8025, EventMessage = 8026;  // the numbers it counts
  void WndProc(TMessage& M) override {
    if (M.Msg == FrameMessage || M.Msg == EventMessage) {
      if (M.WParam != 0) ++NonZeroFirst;  // both carry 0 as their first parameter
      if (!LKDShowAlive(reinterpret_cast<TObject*>(M.LParam))) ++Stale;
      else (M.Msg == FrameMessage ? Frames : Events)++;
      return;
    }
    TWinControl::WndProc(M);
  }
};

std::array<Byte, 3> Rgb(TLKBitmap& B, int x, int y) {
  const Byte* Row = static_cast<const Byte*>(B.GetScanLine(y));
  return {Row[x * 3 + 2], Row[x * 3 + 1], Row[x * 3]};
}

// The test sources stand in for two cameras of the same name.
std::vector<std::pair<String, String>> TestInputs() {
  return {{"Test camera", "videotestsrc pattern=smpte is-live=true"},
          {"Test camera", "videotestsrc pattern=red is-live=true"},
          {"Gone camera", "v4l2src device=/dev/lumerak-no-such-camera"},
          {"Tuner card", "v4l2src device=/dev/lumerak-fake-video"},
          {"Idle camera", "videotestsrc num-buffers=0"}};
}
const bool kInputs = [] {
  LKDShowSetExtraVideoInputs(TestInputs());
  return true;
}();

Integer IndexOf(TLKDirectShow& D, const char* Name) { return D.GetVideoInputs()->IndexOf(Name); }

// Whether GStreamer has the video encoder of that name, asked of it directly
// (not through the lists under test).
bool HaveVideoEncoder(const char* Name) {
  for (const auto& [Long, Factory] : GstListElements("Encoder/Video"))
    if (Long == Name) return true;
  return false;
}

// Writes an AVI file (a Matroska one where Name ends in ".mkv") Name of
// Frames test frames (Pattern) of 32 x 24 at 25 frames a second, or of the
// size and rate Shape gives; false when that fails.
bool MakeTestClip(const String& Name, const char* Pattern, int Frames,
                  const char* Shape = "width=32,height=24,framerate=25/1") {
  const bool Mkv = Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".mkv") == 0;
  const String Cmd = String("gst-launch-1.0 -q videotestsrc pattern=") + Pattern +
                     " num-buffers=" + std::to_string(Frames) + " ! video/x-raw," + Shape +
                     " ! videoconvert ! video/x-raw,format=BGR ! " + (Mkv ? "matroskamux" : "avimux") +
                     " ! filesink 'location=\"" + Name + "\"'";
  return std::system(Cmd.c_str()) == 0;
}

// Waits until the running device's format is known; false when it never is.
bool AwaitFormat(TLKDirectShow& D, Integer& W, Integer& H) {
  String Sub;
  return PumpUntil([&] {
    D.GetCurrentVideoFormat(W, H, Sub);
    return W > 0;
  });
}

// Connects the Instance-th test camera at Width x Height with a grabber
// that tells Window of its frames, and runs it.
bool RunTestCamera(TLKDirectShow& D, TFrameWindow& Window, Integer Instance, Integer Width, Integer Height) {
  D.SetVideoInput(IndexOf(D, "Test camera"), Instance);
  D.SetCurrentVideoFormat(Width, Height, "");
  D.GrabberEnabled = true;
  D.SetNotifyWindow(Window.GetHandle(), 8025, 8026);
  if (!D.Connect()) return false;
  D.Run();
  return true;
}

// A name in a fresh folder of its own. The folders are removed, with what
// they hold, when the test program ends.
String TempName(const char* Suffix) {
  struct TMadeDirs {
    std::vector<std::filesystem::path> Paths;
    ~TMadeDirs() {
      std::error_code Ignored;
      for (const auto& P : Paths) std::filesystem::remove_all(P, Ignored);
    }
  };
  static TMadeDirs Made;
  const String Dir = scratchkit::NewFolder("lkdshow-");
  if (Dir.empty()) return String("/nonexistent/") + Suffix;
  Made.Paths.emplace_back(Dir);
  return Dir + "/" + Suffix;
}

}  // namespace

TEST(DShowTables, SubtypesAndStandards) {
  EXPECT_EQ(VideoStandardsToText((1u << 0) | (1u << 4)), "NTSC_M PAL_B");
  EXPECT_EQ(VideoStandardsToText(0), "");
  EXPECT_EQ(NameToSubtype("nothing"), "CLPL");
  EXPECT_EQ(NameToSubtype("RGB24"), "RGB24");
  EXPECT_EQ(SubtypeToName("XXXX"), "");
  EXPECT_EQ(SubtypeToName("MJPG"), "MJPG");
}

// What a device's formats are described with: the standards of its input
// in use, and the bytes of a frame behind a format's bit rate.
TEST(DShowTables, DeviceStandardsAndFrameSizes) {
  struct {
    const char* Case;
    UInt64 Standards;
    const char* Text;
  } Rows[] = {{"PAL of western Europe", V4L2_STD_PAL_BG | V4L2_STD_PAL_DK, "PAL_B PAL_D"},
              {"in the table's order", V4L2_STD_PAL_Nc | V4L2_STD_SECAM_LC | V4L2_STD_NTSC_M_JP,
               "NTSC_M_J SECAM_L1 PAL_N_COMBO"},
              {"a camera's", 0, ""},
              {"standards without a name", V4L2_STD_PAL_G | V4L2_STD_PAL_K | V4L2_STD_NTSC_M_KR, ""}};
  for (const auto& R : Rows) EXPECT_EQ(VideoStandardsToText(VideoStandardsOfV4L2(R.Standards)), R.Text) << R.Case;
  // Every standard alone: each device flag names its own standard and no
  // other, and each standard's bit reads back as its name.
  struct {
    UInt64 Standard;
    int Bit;
    const char* Name;
  } Each[] = {{V4L2_STD_NTSC_M, 0, "NTSC_M"},     {V4L2_STD_NTSC_M_JP, 1, "NTSC_M_J"},
              {V4L2_STD_NTSC_443, 2, "NTSC_433"}, {V4L2_STD_PAL_B, 4, "PAL_B"},
              {V4L2_STD_PAL_B1, 4, "PAL_B"},      {V4L2_STD_PAL_D, 5, "PAL_D"},
              {V4L2_STD_PAL_D1, 5, "PAL_D"},      {V4L2_STD_PAL_H, 7, "PAL_H"},
              {V4L2_STD_PAL_I, 8, "PAL_I"},       {V4L2_STD_PAL_M, 9, "PAL_M"},
              {V4L2_STD_PAL_N, 10, "PAL_N"},      {V4L2_STD_PAL_60, 11, "PAL_60"},
              {V4L2_STD_SECAM_B, 12, "SECAM_B"},  {V4L2_STD_SECAM_D, 13, "SECAM_D"},
              {V4L2_STD_SECAM_G, 14, "SECAM_G"},  {V4L2_STD_SECAM_H, 15, "SECAM_H"},
              {V4L2_STD_SECAM_K, 16, "SECAM_K"},  {V4L2_STD_SECAM_K1, 17, "SECAM_K1"},
              {V4L2_STD_SECAM_L, 18, "SECAM_L"},  {V4L2_STD_SECAM_LC, 19, "SECAM_L1"},
              {V4L2_STD_PAL_Nc, 20, "PAL_N_COMBO"}};
  for (const auto& E : Each) {
    EXPECT_EQ(VideoStandardsOfV4L2(E.Standard), Cardinal(1u << E.Bit)) << E.Name;
    EXPECT_EQ(VideoStandardsToText(Cardinal(1u << E.Bit)), E.Name) << E.Bit;
  }
  for (const int Unnamed : {3, 6, 21}) EXPECT_EQ(VideoStandardsToText(Cardinal(1u << Unnamed)), "") << Unnamed;
  struct {
    const char* Format;
    Integer Width, Height;
    Int64 Bytes;
  } Sizes[] = {{"YUY2", 640, 480, 614400}, {"I420", 640, 480, 460800}, {"BGR", 5, 2, 32},
               {"no such format", 640, 480, 0}, {"BGR", 0, 480, 0}};
  for (const auto& S : Sizes) EXPECT_EQ(GstFrameBytes(S.Format, S.Width, S.Height), S.Bytes) << S.Format << " " << S.Width;
}

TEST(DShowCapture, FramesArriveAsMessagesAndComeOutTheRightWayUp) {
  TFrameWindow Window;
  TLKDirectShow D;
  const Integer Cam = IndexOf(D, "Test camera");
  ASSERT_GE(Cam, 0);
  EXPECT_FALSE(D.Connect());  // nothing chosen yet
  EXPECT_NE(D.GetLastError().find("no video input"), std::string::npos) << D.GetLastError();
  struct {
    Integer Instance;
    std::array<Byte, 3> TopLeft, BottomLeft;
  } Rows[] = {{0, {255, 255, 255}, {0, 0, 128}},  // the bars: white above, dark blue below
              {1, {255, 0, 0}, {255, 0, 0}}};     // the second camera of that name
  for (const auto& R : Rows) {
    D.SetVideoInput(Cam, R.Instance);
    D.SetCurrentVideoFormat(64, 48, "");
    D.GrabberEnabled = true;
    D.SetNotifyWindow(Window.GetHandle(), 8025, 8026);
    ASSERT_TRUE(D.Connect()) << D.GetLastError();
    D.Run();
    Window.Frames = 0;
    ASSERT_TRUE(PumpUntil([&] { return Window.Frames >= 3; })) << D.GetLastError();
    EXPECT_EQ(D.State(), gsRunning);
    // Connected already: the running pipeline stays as it is.
    EXPECT_TRUE(D.Connect());
    EXPECT_EQ(D.State(), gsRunning);
    TLKBitmap B;
    D.GetSample(&B);
    ASSERT_EQ(B.GetWidth(), 64);
    ASSERT_EQ(B.GetHeight(), 48);
    EXPECT_EQ(Rgb(B, 2, 2), R.TopLeft);
    EXPECT_EQ(Rgb(B, 2, 45), R.BottomLeft);
    Integer W = 0, H = 0;
    String Sub;
    D.GetCurrentVideoFormat(W, H, Sub);
    EXPECT_EQ(W, 64);
    EXPECT_EQ(H, 48);
    EXPECT_FALSE(Sub.empty());  // whatever the source settled on
    D.Disconnect();
    EXPECT_FALSE(D.GetGraphCreated());
    EXPECT_EQ(D.State(), gsStopped);
  }
  // Messages still queued for a torn-down pipeline name nothing alive.
  PumpUntil([] { return false; }, 50);
  EXPECT_GT(Window.Events, 0);
  EXPECT_EQ(Window.NonZeroFirst, 0);
}

// A notify window set while the pipeline runs gets its frames and events,
// under the message numbers set with it, from then on; the window set
// before gets no more.
TEST(DShowCapture, ANotifyWindowSetWhileRunningGetsTheMessages) {
  TFrameWindow Before, After;
  TLKDirectShow D;
  ASSERT_TRUE(RunTestCamera(D, Before, 0, 16, 12)) << D.GetLastError();
  ASSERT_TRUE(PumpUntil([&] { return Before.Frames >= 1 && Before.Events >= 1; })) << D.GetLastError();
  After.FrameMessage = 8125, After.EventMessage = 8126;
  D.SetNotifyWindow(After.GetHandle(), 8125, 8126);
  PumpUntil([] { return false; }, 50);  // what was posted before arrives
  const int FramesBefore = Before.Frames, EventsBefore = Before.Events;
  ASSERT_TRUE(PumpUntil([&] { return After.Frames >= 3; })) << D.GetLastError();
  D.Pause();
  EXPECT_TRUE(PumpUntil([&] { return After.Events >= 1; }));
  EXPECT_EQ(Before.Frames, FramesBefore);
  EXPECT_EQ(Before.Events, EventsBefore);
  D.Disconnect();
}

// A buffer the grabber's way round (24-bit rows padded to 4 bytes, the
// bottom row first) fills a bitmap of the frames' size the right way up.
TEST(DShowCapture, ABufferOfBottomUpPaddedRowsBecomesTheFrame) {
  TLKDirectShow D;
  TLKBitmap B(3, 3, lk8g);
  Byte Buf[5 * 3 * 4 + 4] = {};
  D.BufferToTLKBitmap(Buf, sizeof Buf, &B);  // no pipeline: nothing
  EXPECT_EQ(B.GetPixelFormat(), lk8g);
  TFrameWindow Window;
  ASSERT_TRUE(RunTestCamera(D, Window, 1, 5, 3)) << D.GetLastError();
  ASSERT_TRUE(PumpUntil([&] { return Window.Frames >= 1; })) << D.GetLastError();
  // 5 pixels of 3 bytes are 15 bytes, padded to 16; three rows.
  const Integer Stride = 16;
  for (Integer Row = 0; Row < 3; ++Row)
    for (Integer X = 0; X < 5; ++X) {
      Byte* P = Buf + Row * Stride + X * 3;
      P[0] = Byte(10 * X + 1), P[1] = Byte(50 + Row), P[2] = Byte(200 - X);  // blue, green, red
    }
  struct {
    Integer Size;
    bool Copied;
  } Rows[] = {{Stride * 3 - 1, false}, {Stride * 3, true}, {Integer(sizeof Buf), true}};
  for (const auto& R : Rows) {
    TLKBitmap Out(2, 2, lk8g);
    D.BufferToTLKBitmap(Buf, R.Size, &Out);
    if (!R.Copied) {
      EXPECT_EQ(Out.GetWidth(), 2) << "a buffer too small changes nothing";
      EXPECT_EQ(Out.GetPixelFormat(), lk8g);
      continue;
    }
    ASSERT_EQ(Out.GetPixelFormat(), lk24RGB);
    ASSERT_EQ(Out.GetWidth(), 5);
    ASSERT_EQ(Out.GetHeight(), 3);
    for (Integer Y = 0; Y < 3; ++Y)
      for (Integer X = 0; X < 5; ++X)
        EXPECT_EQ(Rgb(Out, X, Y), (std::array<Byte, 3>{Byte(200 - X), Byte(50 + 2 - Y), Byte(10 * X + 1)}))
            << X << "," << Y;
  }
  // A bitmap that differs from the frame in any of width, height or pixel
  // format is made over before the rows go in; one the allocation gate
  // would refuse at the frame's size is left alone.
  const struct {
    Integer W, H;
    TLKPixelFormat Format;
  } Shapes[] = {{5, 2, lk24RGB}, {2, 3, lk24RGB}, {5, 3, lk8g}};
  for (const auto& R : Shapes) {
    TLKBitmap Out(R.W, R.H, R.Format);
    D.BufferToTLKBitmap(Buf, sizeof Buf, &Out);
    ASSERT_EQ(Out.GetPixelFormat(), lk24RGB) << R.W << "x" << R.H;
    ASSERT_EQ(Out.GetWidth(), 5) << R.W << "x" << R.H;
    ASSERT_EQ(Out.GetHeight(), 3) << R.W << "x" << R.H;
    EXPECT_EQ(Rgb(Out, 4, 0), (std::array<Byte, 3>{196, 52, 41})) << R.W << "x" << R.H;
  }
  {
    // Nothing to copy from, or nothing to copy into.
    TLKBitmap Out(2, 2, lk8g);
    D.BufferToTLKBitmap(nullptr, sizeof Buf, &Out);
    D.BufferToTLKBitmap(Buf, sizeof Buf, nullptr);
    EXPECT_EQ(Out.GetWidth(), 2);
    LKSetAllocationLimit(20);
    D.BufferToTLKBitmap(Buf, sizeof Buf, &Out);
    D.GetSample(&Out);
    LKSetAllocationLimit(0);
    EXPECT_EQ(Out.GetPixelFormat(), lk8g);
    EXPECT_EQ(Out.GetWidth(), 2);
  }
  // A bitmap of the frame's size held in a file takes the frame in memory
  // (as far as its size threshold allows), from a given buffer and from the
  // grabber alike.
  for (bool FromGrabber : {false, true}) {
    SCOPED_TRACE(FromGrabber ? "grabber" : "buffer");
    TLKBitmap Out;
    Out.SetMinFileSize(0);
    Out.SetLocation(lkFile);
    Out.Allocate(5, 3, lk24RGB);
    ASSERT_EQ(Out.GetLocation(), lkFile);
    Out.SetMinFileSize(1 << 20);
    if (FromGrabber)
      D.GetSample(&Out);
    else
      D.BufferToTLKBitmap(Buf, sizeof Buf, &Out);
    EXPECT_EQ(Out.GetLocation(), lkMemory);
    EXPECT_EQ(Out.GetWidth(), 5);
    EXPECT_EQ(Out.GetHeight(), 3);
  }
  D.Disconnect();
}

// With a video codec chosen there is no grabber, however GrabberEnabled
// stands: frames are neither announced nor taken.
TEST(DShowCapture, AVideoCodecLeavesNoGrabber) {
  TFrameWindow Window;
  TLKDirectShow D;
  const char* Name = HaveVideoEncoder("Theora video encoder") ? "Theora video encoder" : "On2 VP8 Encoder";
  if (!HaveVideoEncoder(Name)) GTEST_SKIP() << "neither GStreamer's Theora nor its VP8 encoder is installed";
  const Integer Codec = D.GetVideoCodecs()->IndexOf(Name);
  ASSERT_GE(Codec, 0);
  D.SetVideoCodec(Codec);
  ASSERT_TRUE(RunTestCamera(D, Window, 0, 16, 12)) << D.GetLastError();
  Integer W = 0, H = 0;
  ASSERT_TRUE(AwaitFormat(D, W, H)) << D.GetLastError();
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(D.State(), gsRunning);
  EXPECT_EQ(Window.Frames, 0);
  TLKBitmap B(2, 2, lk8g);
  D.GetSample(&B);
  Byte Buf[16 * 12 * 3] = {};
  D.BufferToTLKBitmap(Buf, sizeof Buf, &B);
  EXPECT_EQ(B.GetPixelFormat(), lk8g);
  EXPECT_EQ(B.GetWidth(), 2);
  D.Disconnect();
}

// A grabber whose format is settled but that has no frame yet makes the
// bitmap a 24-bit one of the frames' size and writes no pixel into it.
// Frames one pixel across or down are sized as well.
TEST(DShowCapture, AGrabberWithoutAFrameYetSizesTheBitmapOnly) {
  const struct {
    Integer W, H;
  } Sizes[] = {{5, 3}, {1, 2}, {2, 1}};
  for (const auto& S : Sizes) {
    SCOPED_TRACE(testing::Message() << S.W << " x " << S.H);
    TLKDirectShow D;
    D.SetVideoInput(IndexOf(D, "Idle camera"), 0);
    D.SetCurrentVideoFormat(S.W, S.H, "");
    D.GrabberEnabled = true;
    ASSERT_TRUE(D.Connect()) << D.GetLastError();
    D.Run();
    Integer W = 0, H = 0;
    ASSERT_TRUE(AwaitFormat(D, W, H)) << D.GetLastError();
    ASSERT_EQ(W, S.W);
    ASSERT_EQ(H, S.H);
    TLKBitmap Other(2, 2, lk8g);
    D.GetSample(&Other);
    EXPECT_EQ(Other.GetPixelFormat(), lk24RGB);
    EXPECT_EQ(Other.GetWidth(), S.W);
    EXPECT_EQ(Other.GetHeight(), S.H);
    TLKBitmap Sized(S.W, S.H, lk24RGB);
    for (Integer Y = 0; Y < S.H; ++Y) std::memset(Sized.GetScanLine(Y), 77, size_t(S.W) * 3);
    D.GetSample(&Sized);
    for (Integer Y = 0; Y < S.H; ++Y)
      for (Integer X = 0; X < S.W; ++X)
        EXPECT_EQ(Rgb(Sized, X, Y), (std::array<Byte, 3>{77, 77, 77})) << X << "," << Y;
    D.Disconnect();
  }
}

// Frames of every row padding (rows of 12, 9 and 3 bytes), one pixel
// across or down, or square: the grabber's frame, and a buffer of such a
// frame's bottom-up rows, each fill a bitmap one pixel too wide or too high.
TEST(DShowCapture, FramesOfEveryShapeArriveWhole) {
  const struct {
    Integer W, H;
  } Sizes[] = {{4, 2}, {3, 2}, {1, 3}, {3, 1}, {2, 2}};
  for (const auto& S : Sizes) {
    SCOPED_TRACE(testing::Message() << S.W << " x " << S.H);
    TFrameWindow Window;
    TLKDirectShow D;
    ASSERT_TRUE(RunTestCamera(D, Window, 1, S.W, S.H)) << D.GetLastError();  // the red one
    ASSERT_TRUE(PumpUntil([&] { return Window.Frames >= 1; })) << D.GetLastError();
    const Integer Stride = (S.W * 3 + 3) / 4 * 4;
    std::vector<Byte> Buf(size_t(Stride * S.H), 0xEE);  // the padding stays 0xEE
    for (Integer Row = 0; Row < S.H; ++Row)
      for (Integer X = 0; X < S.W; ++X) {
        Byte* P = &Buf[size_t(Row * Stride + X * 3)];
        P[0] = Byte(X + 1), P[1] = Byte(Row + 1), P[2] = 9;  // blue, green, red
      }
    const struct {
      Integer W, H;
    } Shapes[] = {{S.W + 1, S.H}, {S.W, S.H + 1}};
    for (const auto& B : Shapes) {
      SCOPED_TRACE(testing::Message() << "into " << B.W << " x " << B.H);
      TLKBitmap Grabbed(B.W, B.H, lk24RGB), Given(B.W, B.H, lk24RGB);
      D.GetSample(&Grabbed);
      D.BufferToTLKBitmap(Buf.data(), Integer(Buf.size()), &Given);
      for (TLKBitmap* Out : {&Grabbed, &Given}) {
        ASSERT_EQ(Out->GetWidth(), S.W);
        ASSERT_EQ(Out->GetHeight(), S.H);
      }
      for (Integer Y = 0; Y < S.H; ++Y)
        for (Integer X = 0; X < S.W; ++X) {
          EXPECT_EQ(Rgb(Grabbed, X, Y), (std::array<Byte, 3>{255, 0, 0})) << X << "," << Y;
          EXPECT_EQ(Rgb(Given, X, Y), (std::array<Byte, 3>{9, Byte(S.H - Y), Byte(X + 1)})) << X << "," << Y;
        }
    }
    D.Disconnect();
  }
  // The allocation gate takes a frame of exactly its limit (32 x 2 pixels
  // of 3 bytes are 192 bytes) and refuses one of a byte more, leaving the
  // bitmap as it was.
  TFrameWindow Window;
  TLKDirectShow D;
  ASSERT_TRUE(RunTestCamera(D, Window, 1, 32, 2)) << D.GetLastError();
  ASSERT_TRUE(PumpUntil([&] { return Window.Frames >= 1; })) << D.GetLastError();
  const struct {
    Int64 Limit;
    bool Taken;
  } Gates[] = {{192, true}, {191, false}};
  for (const auto& G : Gates) {
    TLKBitmap Out(100, 2, lk8g);
    for (Integer Y = 0; Y < 2; ++Y) std::memset(Out.GetScanLine(Y), 77, 100);
    LKSetAllocationLimit(G.Limit);
    D.GetSample(&Out);
    LKSetAllocationLimit(0);
    if (G.Taken) {
      EXPECT_EQ(Out.GetPixelFormat(), lk24RGB);
      EXPECT_EQ(Out.GetWidth(), 32);
      EXPECT_EQ(Rgb(Out, 31, 1), (std::array<Byte, 3>{255, 0, 0}));
      continue;
    }
    ASSERT_EQ(Out.GetPixelFormat(), lk8g);
    ASSERT_EQ(Out.GetWidth(), 100);
    for (Integer Y = 0; Y < 2; ++Y) {
      const Byte* Row = static_cast<const Byte*>(Out.GetScanLine(Y));
      EXPECT_EQ(std::count(Row, Row + 100, Byte(77)), 100) << Y;
    }
  }
  D.Disconnect();
}

TEST(DShowCapture, AViewShowsTheCaptureAndIgnoresStaleMessages) {
  QWidget Form;
  Form.resize(300, 200);
  auto* View = new TLumerakView();
  View->SetParentWindow(&Form);
  View->SetBounds(0, 0, 280, 180);
  TLumerakIO* IO = View->GetLumerakIO();
  auto* D = dynamic_cast<TLKDirectShow*>(IO->GetDShowParams());
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(IO->GetDShowParams(), D);  // made once
  EXPECT_TRUE(D->GetNotifyWindow() == View->GetHandle());
  int Frames = 0, Events = 0;
  View->OnDShowNewFrame = [&](TObject* Sender) {
    EXPECT_EQ(Sender, View);
    ++Frames;
    D->GetSample(IO->GetLKBitmap());
    IO->Update();
  };
  View->OnDShowEvent = [&](TObject*) { ++Events; };
  D->SetVideoInput(IndexOf(*D, "Test camera"), 0);
  D->SetCurrentVideoFormat(64, 48, "");
  D->GrabberEnabled = true;
  ASSERT_TRUE(D->Connect()) << D->GetLastError();
  D->Run();
  ASSERT_TRUE(PumpUntil([&] { return Frames >= 3; })) << D->GetLastError();
  EXPECT_GT(Events, 0);
  // The bars, the right way up, in the view's picture and on its surface.
  TLKBitmap* B = View->GetLKBitmap();
  ASSERT_EQ(B->GetWidth(), 64);
  EXPECT_EQ(Rgb(*B, 2, 2), (std::array<Byte, 3>{255, 255, 255}));
  EXPECT_EQ(Rgb(*B, 2, 45), (std::array<Byte, 3>{0, 0, 128}));
  const Integer Left = View->XBmp2Scr(0), Top = View->YBmp2Scr(0);
  const Byte* Painted = View->GetSurface()->ScanLine(Top + 2) + (Left + 2) * 3;
  EXPECT_EQ(Painted[0], 255);
  if (const char* Shot = std::getenv("LK_DSHOW_VIEW_SHOT")) {
    Form.show();
    PumpUntil([] { return false; }, 300);
    Form.grab().save(Shot);
  }
  // Messages queued for a torn-down pipeline, with no object, naming
  // something that is no capture object, or naming a capture object freed
  // since, reach no handler (the freed one is not even read).
  D->Disconnect();
  const int Seen = Frames + Events;
  TLKDirectShow Other;
  auto* Gone = new TLKDirectShow();
  for (LPARAM Named : {LPARAM(0), reinterpret_cast<LPARAM>(static_cast<TObject*>(D)),
                       reinterpret_cast<LPARAM>(static_cast<TObject*>(&Other)),
                       reinterpret_cast<LPARAM>(static_cast<TObject*>(IO)),
                       reinterpret_cast<LPARAM>(static_cast<TObject*>(Gone))}) {
    PostMessage(View->GetHandle(), LKM_DSHOWNEWFRAME, 0, Named);
    PostMessage(View->GetHandle(), LKM_DSHOWEVENT, 0, Named);
  }
  delete Gone;
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(Frames + Events, Seen);
  delete View;
}

// A recording lands under the name given, whatever its case and whatever
// characters the pipeline's own syntax gives a meaning (quotes, backslashes).
TEST(DShowCapture, RecordsAnAviNamedInCapitals) {
  for (const char* Suffix : {"CAPTURE.AVI", "say \\\"cheese\\\" or \\ not.avi"}) {
    const String Name = TempName(Suffix);
    {
      TLKDirectShow D;
      D.SetVideoInput(IndexOf(D, "Test camera"), 0);
      D.SetCurrentVideoFormat(32, 24, "RGB24");
      D.OutputFileName = Name;
      D.GrabberEnabled = true;
      ASSERT_TRUE(D.Connect()) << Suffix << ": " << D.GetLastError();
      D.Run();
      // Frames are being written once the file has more than its head.
      EXPECT_TRUE(PumpUntil([&] {
        std::error_code E;
        return std::filesystem::file_size(Name, E) > 4096 && !E;
      })) << Suffix << ": " << D.GetLastError();
      D.Disconnect();  // finishes the file
    }
    TGstMediaFile F;
    ASSERT_TRUE(F.Open(Name)) << Suffix << ": " << F.Error();
    EXPECT_EQ(F.Width(), 32) << Suffix;
    EXPECT_EQ(F.Height(), 24) << Suffix;
    EXPECT_GT(F.FrameCount(), 0) << Suffix;
    std::remove(Name.c_str());
  }
}

namespace {

// What an ASF file's header says of its video stream: the picture size and
// the codec's four characters; Packets is the size of the data object that
// follows the header (0 when there is none).
struct TDShowAsfVideo {
  bool Header = false;
  uint32_t Width = 0, Height = 0;
  std::string Codec;
  uint64_t Data = 0;
};

TDShowAsfVideo DShowReadAsf(const String& Name) {
  std::ifstream In(Name, std::ios::binary);
  const std::string B((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  auto Guid = [](const char* Hex) {
    // Written as the file stores it: the first three fields little-endian.
    std::string G;
    for (int i = 0; i < 16; ++i) G += char(std::stoi(std::string(Hex + 2 * i, 2), nullptr, 16));
    return G;
  };
  const std::string HeaderId = Guid("3026B2758E66CF11A6D900AA0062CE6C");
  const std::string StreamId = Guid("9107DCB7B7A9CF118EE600C00C205365");
  const std::string VideoId = Guid("C0EF19BC4D5BCF11A8FD00805F5C442B");
  const std::string DataId = Guid("3626B2758E66CF11A6D900AA0062CE6C");
  auto U32 = [&](size_t At) { return At + 4 <= B.size() ? uint32_t(Byte(B[At]) | Byte(B[At + 1]) << 8 | Byte(B[At + 2]) << 16 | uint32_t(Byte(B[At + 3])) << 24) : 0u; };
  auto U64 = [&](size_t At) { return uint64_t(U32(At)) | uint64_t(U32(At + 4)) << 32; };
  TDShowAsfVideo V;
  if (B.size() < 30 || B.compare(0, 16, HeaderId) != 0) return V;
  V.Header = true;
  const uint64_t HeaderSize = std::min<uint64_t>(U64(16), B.size());
  for (uint64_t At = 30; At + 24 <= HeaderSize;) {
    const uint64_t Size = U64(At + 16);
    if (Size < 24) break;
    if (B.compare(At, 16, StreamId) == 0 && B.compare(At + 24, 16, VideoId) == 0) {
      // Type-specific data after 78 bytes: width, height, a flag byte, a
      // size word, then the picture header (its compression at 16).
      const size_t T = size_t(At) + 78;
      V.Width = U32(T);
      V.Height = U32(T + 4);
      if (T + 11 + 20 <= B.size()) V.Codec = B.substr(T + 11 + 16, 4);
    }
    At += Size;
  }
  if (HeaderSize + 24 <= B.size() && B.compare(HeaderSize, 16, DataId) == 0) V.Data = U64(HeaderSize + 16);
  return V;
}

}  // namespace

// A capture into a ".asf" file (in any case) writes an ASF file of WMV
// video; a name with another extension writes nothing and runs as without
// one.
TEST(DShowCapture, AnAsfRecordingWritesWmvVideoIntoAnAsfFile) {
  const struct {
    const char* Name;
    bool Written;
  } Rows[] = {{"capture.asf", true}, {"CAPTURE.ASF", true}, {"capture.mpg", false}};
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    const String Out = TempName(R.Name);
    {
      TLKDirectShow D;
      D.SetVideoInput(IndexOf(D, "Test camera"), 0);
      D.SetCurrentVideoFormat(32, 24, "RGB24");
      D.OutputFileName = Out;
      ASSERT_TRUE(D.Connect()) << D.GetLastError();
      D.Run();
      ASSERT_TRUE(PumpUntil([&] { return D.State() == gsRunning; }, 20000)) << D.GetLastError();
      // Half a second of frames (the position counts 100-ns units).
      EXPECT_TRUE(PumpUntil([&] { return D.GetPosition() > 5000000; }, 20000)) << D.GetLastError();
      D.Disconnect();  // finishes the file
    }
    EXPECT_EQ(std::filesystem::exists(Out), R.Written);
    if (R.Written) {
      const TDShowAsfVideo V = DShowReadAsf(Out);
      EXPECT_TRUE(V.Header);
      EXPECT_EQ(V.Width, 32u);
      EXPECT_EQ(V.Height, 24u);
      EXPECT_EQ(V.Codec, "WMV2");
      EXPECT_GT(V.Data, 50u) << "the data object holds packets";
    }
    std::filesystem::remove_all(std::filesystem::path(Out).parent_path());
  }
}

namespace {

// The format tag of an AVI file's audio stream (1 plain samples, 6 A-law),
// -1 when the file has no audio stream.
int DShowAviAudioTag(const String& Name) {
  std::ifstream In(Name, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // The stream headers come before the data: the first "auds" is the
  // audio stream's type, its format chunk the next "strf".
  const size_t Auds = Bytes.find("auds");
  if (Auds == std::string::npos) return -1;
  const size_t Strf = Bytes.find("strf", Auds);
  if (Strf == std::string::npos || Strf + 10 > Bytes.size()) return -1;
  return Byte(Bytes[Strf + 8]) | Byte(Bytes[Strf + 9]) << 8;
}

}  // namespace

// A media file's audio goes through the chosen audio codec into the file
// written; a file without audio still writes its video, and playing the
// audio of a file that has none does not hold the pipeline back.
TEST(DShowPlayback, AFilesAudioGoesThroughTheAudioCodecIntoTheRecording) {
  const String Dir = TempName("");
  const String Video = "videotestsrc num-buffers=10 ! video/x-raw,width=32,height=24,framerate=25/1 ! videoconvert ! "
                       "video/x-raw,format=BGR ! m. ";
  const String Audio = "audiotestsrc num-buffers=10 samplesperbuffer=441 ! audio/x-raw,rate=11025,channels=1,"
                       "format=S16LE ! m. ";
  struct {
    const char* Case;
    const char* File;
    bool HasAudio;
  } Rows[] = {{"a file with sound", "sound.avi", true}, {"a silent file", "silent.avi", false}};
  TLKDirectShow Codecs;
  const Integer ALaw = Codecs.GetAudioCodecs()->IndexOf("A Law audio encoder");
  ASSERT_GE(ALaw, 0);
  for (const auto& R : Rows) {
    const String In = Dir + R.File, Out = Dir + "out-" + R.File;
    const String Cmd = "gst-launch-1.0 -q avimux name=m ! filesink location=" + In + " " + Video +
                       (R.HasAudio ? Audio : String());
    ASSERT_EQ(std::system(Cmd.c_str()), 0) << R.Case;
    ASSERT_EQ(DShowAviAudioTag(In), R.HasAudio ? 1 : -1) << R.Case;
    TLKDirectShow D;
    D.InputFileName = In;
    D.OutputFileName = Out;
    D.SetAudioCodec(ALaw);
    ASSERT_TRUE(D.Connect()) << R.Case << ": " << D.GetLastError();
    D.Run();
    EXPECT_TRUE(PumpUntil([&] { return D.GetEndOfStream(); }, 5000)) << R.Case << ": " << D.GetLastError();
    D.Disconnect();
    EXPECT_EQ(DShowAviAudioTag(Out), R.HasAudio ? 6 : -1) << R.Case;
    TGstMediaFile F;
    ASSERT_TRUE(F.Open(Out)) << R.Case << ": " << F.Error();
    EXPECT_EQ(F.Width(), 32) << R.Case;
    EXPECT_GT(F.FrameCount(), 0) << R.Case;
    // Played aloud, alone or through the audio codec as well, a file cues
    // (one without sound as at once as without), and its sound, if any,
    // goes to the speakers, and through the codec when one is chosen.
    for (const bool ThroughCodec : {false, true}) {
      TLKDirectShow P;
      P.InputFileName = In;
      P.PlayAudio = true;
      P.GrabberEnabled = true;
      if (ThroughCodec) P.SetAudioCodec(ALaw);
      ASSERT_TRUE(P.Connect()) << R.Case << ": " << P.GetLastError();
      const auto Start = std::chrono::steady_clock::now();
      P.Pause();
      EXPECT_EQ(P.State(), gsPaused) << R.Case << ": " << P.GetLastError();
      if (!R.HasAudio) EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
      const String Graph = Dir + "graph.txt";
      ASSERT_TRUE(P.SaveGraph(Graph)) << R.Case;
      std::ifstream G(Graph);
      const std::string Line((std::istreambuf_iterator<char>(G)), std::istreambuf_iterator<char>());
      EXPECT_EQ(Line.find("autoaudiosink") != std::string::npos, R.HasAudio) << R.Case << ": " << Line;
      EXPECT_EQ(Line.find("name=acodec") != std::string::npos, R.HasAudio && ThroughCodec) << R.Case << ": " << Line;
    }
  }
  std::filesystem::remove_all(Dir);
}

TEST(DShowCapture, TheFormatsAreTheDevicesOwn) {
  TLKDirectShow D;
  D.SetVideoInput(IndexOf(D, "Test camera"), 0);
  EXPECT_EQ(D.GetVideoFormatsCount(), 0);  // not connected
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  ASSERT_GT(D.GetVideoFormatsCount(), 0);
  // The test source offers every size of the raw formats it knows.
  bool Bgr = false, Yuy2 = false;
  for (Integer i = 0; i < D.GetVideoFormatsCount(); ++i) {
    const TLKVideoFormat* F = D.GetVideoFormats(i);
    ASSERT_NE(F, nullptr);
    EXPECT_FALSE(F->SubtypeName.empty());
    EXPECT_GE(F->MinOutputWidth, 1);
    EXPECT_GE(F->MaxOutputWidth, F->MinOutputWidth);
    EXPECT_GE(F->MaxOutputHeight, F->MinOutputHeight);
    // Sizes and rates in ranges give no one bit rate; a test source has no
    // analog standards.
    EXPECT_EQ(F->BitRate, 0);
    EXPECT_EQ(F->Standards, "");
    Bgr = Bgr || F->SubtypeName == "RGB24";
    Yuy2 = Yuy2 || F->SubtypeName == "YUY2";
  }
  EXPECT_TRUE(Bgr);
  EXPECT_TRUE(Yuy2);
  EXPECT_EQ(D.GetVideoFormats(D.GetVideoFormatsCount()), nullptr);
  D.Disconnect();
  EXPECT_EQ(D.GetVideoFormatsCount(), 0);
  // A source whose device is gone offers nothing.
  TLKDirectShow Gone;
  Gone.SetVideoInput(IndexOf(Gone, "Gone camera"), 0);
  Gone.Connect();
  EXPECT_EQ(Gone.GetVideoFormatsCount(), 0);
}

// A device offering some fixed sizes and some ranges: each format keeps its
// own widths, heights and steps, and only a fixed size at a known rate has
// a bit rate.
TEST(DShowCapture, EachFormatKeepsItsOwnSizesStepsAndBitRate) {
  auto Inputs = TestInputs();
  Inputs.emplace_back("Fixed camera",
                      "udpsrc port=0 address=127.0.0.1 caps=\"video/x-raw,format=YUY2,width=64,height=48,framerate=30/1; "
                      "video/x-raw,format=BGR,width=[16,640,4],height=[8,480,2],framerate=[1/1,30/1]; "
                      "video/x-raw,format=UYVY,width=32,height=[8,480],framerate=1/1; "
                      "video/x-raw,format=I420,width=32,height=24,framerate=1/1\"");
  LKDShowSetExtraVideoInputs(Inputs);
  struct TRestore {
    ~TRestore() { LKDShowSetExtraVideoInputs(TestInputs()); }
  } Restore;
  TLKDirectShow D;
  D.SetVideoInput(IndexOf(D, "Fixed camera"), 0);
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  const struct {
    const char* Subtype;
    Integer MinW, MaxW, MinH, MaxH, StepX, StepY, BitRate;
  } Want[] = {{"YUY2", 64, 64, 48, 48, 1, 1, 64 * 48 * 2 * 8 * 30},
              {"RGB24", 16, 640, 8, 480, 4, 2, 0},
              {"UYVY", 32, 32, 8, 480, 1, 1, 0},
              {"IYUV", 32, 32, 24, 24, 1, 1, 32 * 24 * 3 / 2 * 8}};
  ASSERT_EQ(D.GetVideoFormatsCount(), Integer(std::size(Want)));
  for (Integer i = 0; i < D.GetVideoFormatsCount(); ++i) {
    const TLKVideoFormat& F = *D.GetVideoFormats(i);
    const auto& W = Want[i];
    EXPECT_EQ(F.SubtypeName, W.Subtype);
    EXPECT_EQ(F.MinOutputWidth, W.MinW) << W.Subtype;
    EXPECT_EQ(F.MaxOutputWidth, W.MaxW) << W.Subtype;
    EXPECT_EQ(F.MinOutputHeight, W.MinH) << W.Subtype;
    EXPECT_EQ(F.MaxOutputHeight, W.MaxH) << W.Subtype;
    EXPECT_EQ(F.OutputGranularityX, W.StepX) << W.Subtype;
    EXPECT_EQ(F.OutputGranularityY, W.StepY) << W.Subtype;
    EXPECT_EQ(F.BitRate, W.BitRate) << W.Subtype;
  }
  D.Disconnect();
}

TEST(DShowCapture, TheCurrentFormatIsTheOneTheDeviceDelivers) {
  TLKDirectShow D;
  const Integer Cam = IndexOf(D, "Test camera");
  ASSERT_GE(Cam, 0);
  Integer W = 1, H = 1;
  String Sub = "x";
  D.GetCurrentVideoFormat(W, H, Sub);  // no pipeline yet
  EXPECT_EQ(W, 0);
  EXPECT_EQ(H, 0);
  EXPECT_EQ(Sub, "");
  // The format asked of the device, with and without a grabber (which
  // converts every frame to 24-bit RGB: not what the device delivers).
  const struct {
    const char* Asked;
    bool Grabber;
  } Rows[] = {{"YUY2", true}, {"RGB24", true}, {"IYUV", false}, {"RGB32", false}};
  for (const auto& R : Rows) {
    D.SetVideoInput(Cam, 0);
    D.SetCurrentVideoFormat(40, 30, R.Asked);
    D.GrabberEnabled = R.Grabber;
    ASSERT_TRUE(D.Connect()) << D.GetLastError();
    D.Run();
    // A live source settles its format once it runs.
    ASSERT_TRUE(PumpUntil([&] {
      D.GetCurrentVideoFormat(W, H, Sub);
      return W > 0;
    })) << R.Asked;
    EXPECT_EQ(W, 40) << R.Asked;
    EXPECT_EQ(H, 30) << R.Asked;
    EXPECT_EQ(Sub, R.Asked);
    EXPECT_EQ(D.GetAverageTimePerFrame(), 333333) << R.Asked;  // the source's 30 frames a second
    D.Disconnect();
  }
}

// A size is asked of the device only when both its sides are given: half a
// size leaves the device at the size it takes with none asked.
TEST(DShowCapture, OnlyAWholeSizeIsAskedOfTheDevice) {
  TLKDirectShow D;
  const Integer Cam = IndexOf(D, "Test camera");
  ASSERT_GE(Cam, 0);
  const struct {
    Integer Width, Height;  // asked
    bool Own;               // the device's own size delivered
  } Rows[] = {{0, 0, true}, {32, 0, true}, {0, 24, true}, {1, 1, false}, {1, 3, false}, {3, 1, false}};
  Integer OwnW = 0, OwnH = 0;
  for (const auto& R : Rows) {
    D.SetVideoInput(Cam, 0);
    D.SetCurrentVideoFormat(R.Width, R.Height, "RGB24");
    D.GrabberEnabled = true;
    ASSERT_TRUE(D.Connect()) << R.Width << " x " << R.Height << ": " << D.GetLastError();
    D.Run();
    Integer W = 0, H = 0;
    String Sub;
    EXPECT_TRUE(PumpUntil([&] {
      D.GetCurrentVideoFormat(W, H, Sub);
      return W > 0;
    })) << R.Width << " x " << R.Height << ": " << D.GetLastError();
    if (OwnW == 0) OwnW = W, OwnH = H;
    EXPECT_EQ(W, R.Own ? OwnW : R.Width) << R.Width << " x " << R.Height;
    EXPECT_EQ(H, R.Own ? OwnH : R.Height) << R.Width << " x " << R.Height;
    D.Disconnect();
  }
  EXPECT_GT(OwnW, 3);
  EXPECT_GT(OwnH, 3);
}

// A size set on a running device takes effect at once, in the subtype
// asked before unless another is named; the pipeline keeps running.
TEST(DShowCapture, AFormatSetOnARunningDeviceTakesEffectAtOnce) {
  TFrameWindow Window;
  TLKDirectShow D;
  D.SetCurrentVideoFormat(16, 12, "YUY2");
  ASSERT_TRUE(RunTestCamera(D, Window, 0, 16, 12)) << D.GetLastError();
  const struct {
    Integer Width, Height;
    const char* Asked;
    const char* Delivered;
  } Rows[] = {{24, 18, "", "YUY2"}, {20, 10, "RGB24", "RGB24"}};
  for (const auto& R : Rows) {
    D.SetCurrentVideoFormat(R.Width, R.Height, R.Asked);
    EXPECT_TRUE(D.GetGraphCreated());
    Integer W = 0, H = 0;
    String Sub;
    ASSERT_TRUE(PumpUntil([&] {
      D.GetCurrentVideoFormat(W, H, Sub);
      return W == R.Width && H == R.Height;
    })) << R.Width << ": " << W << " x " << H << " " << D.GetLastError();
    EXPECT_EQ(Sub, R.Delivered);
    // The pipeline is back to running once it has taken the new format; a
    // busy machine takes its time to get there.
    EXPECT_TRUE(PumpUntil([&] { return D.State() == gsRunning; })) << int(D.State());
    TLKBitmap B;
    ASSERT_TRUE(PumpUntil([&] {
      D.GetSample(&B);
      return B.GetWidth() == R.Width;
    })) << R.Width;
    EXPECT_EQ(B.GetHeight(), R.Height);
  }
  D.Disconnect();
}

TEST(DShowCapture, TheSavedGraphBuildsTheSamePipelineAgain) {
  const String Name = TempName("graph.txt");
  TLKDirectShow D;
  EXPECT_FALSE(D.SaveGraph(Name));  // nothing connected
  D.SetVideoInput(IndexOf(D, "Test camera"), 1);
  D.SetCurrentVideoFormat(16, 8, "RGB24");
  D.GrabberEnabled = true;
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  ASSERT_TRUE(D.SaveGraph(Name));
  std::ifstream In(Name);
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_NE(Text.find("videotestsrc pattern=red"), std::string::npos) << Text;
  EXPECT_EQ(Text.back(), '\n');
  D.Disconnect();
  EXPECT_FALSE(D.SaveGraph(Name));
  // Built again from the file, it delivers the same red frames.
  Text.pop_back();
  TGstPipeline Again(Text);
  ASSERT_TRUE(Again.Valid()) << Again.Error();
  bool Red = false;
  std::atomic<int> Frames{0};
  Again.OnNewFrame("grab", [&] { ++Frames; });
  ASSERT_TRUE(Again.Play(5000)) << Again.Error();
  for (int i = 0; i < 3000 && Frames == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TGstFrame F;
  if (Again.LatestFrame("grab", F) && F.Width == 16 && F.Height == 8 && F.Pixels.size() >= 3)
    Red = F.Pixels[2] > 200 && F.Pixels[0] < 50;  // blue, green, red
  Again.Stop();
  EXPECT_GT(Frames.load(), 0);
  EXPECT_TRUE(Red);
  // A file that cannot be written leaves nothing and says so.
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  EXPECT_FALSE(D.SaveGraph("/proc/lumerak-no-such/graph.txt"));
  std::remove(Name.c_str());
}

TEST(DShowPlayback, DurationsSeeksAndFrames) {
  const String Name = TempName("clip.avi");
  ASSERT_TRUE(MakeTestClip(Name, "smpte", 250));
  TLKDirectShow D;
  D.InputFileName = Name;
  D.GrabberEnabled = true;
  ASSERT_TRUE(D.Connect());
  D.Pause();
  EXPECT_EQ(D.State(), gsPaused);
  EXPECT_EQ(D.GetDuration(), 100000000);  // 10 s in 100-ns units
  EXPECT_EQ(D.GetAverageTimePerFrame(), 400000);
  EXPECT_EQ(D.ConvertTimeFormat(40000000, tfTime, tfFrame), 100);
  EXPECT_EQ(D.ConvertTimeFormat(100, tfFrame, tfTime), 40000000);
  EXPECT_EQ(D.ConvertTimeFormat(7, tfTime, tfTime), 7);
  EXPECT_EQ(D.ConvertTimeFormat(7, tfTime, tfSample), 0);  // no such conversion
  EXPECT_EQ(D.ConvertTimeFormat(40000000, tfTime, tfSample), 0);
  EXPECT_EQ(D.ConvertTimeFormat(100, tfFrame, tfSample), 0);
  EXPECT_EQ(D.ConvertTimeFormat(100, tfSample, tfFrame), 0);
  EXPECT_FALSE(D.SetXTimeFormat(tfSample));
  // Frame 100 at 4 s, by time or by frame where the file can count them.
  D.SetPosition(40000000);
  EXPECT_EQ(D.GetPosition(), 40000000) << D.GetLastError();
  if (D.SetXTimeFormat(tfFrame)) {
    EXPECT_EQ(D.GetDuration(), 250);
    D.SetPosition(100);
    EXPECT_EQ(D.GetPosition(), 100);
    // A time between two frames reads as the nearer one.
    ASSERT_TRUE(D.SetXTimeFormat(tfTime));
    D.SetPosition(40240000);
    ASSERT_TRUE(D.SetXTimeFormat(tfFrame));
    EXPECT_EQ(D.GetPosition(), 101);
  }
  TLKBitmap B;
  D.GetSample(&B);
  ASSERT_EQ(B.GetWidth(), 32);
  EXPECT_EQ(Rgb(B, 1, 1), (std::array<Byte, 3>{255, 255, 255}));
  // A file has no device format: the grabbed frames' size alone.
  Integer W = 0, H = 0;
  String Sub = "x";
  D.GetCurrentVideoFormat(W, H, Sub);
  EXPECT_EQ(W, 32);
  EXPECT_EQ(H, 24);
  EXPECT_EQ(Sub, "");
  // Played to its end at four times the speed.
  EXPECT_TRUE(D.SetXTimeFormat(tfTime));
  D.SetPosition(90000000);
  D.Run();
  D.SetRate(4);
  EXPECT_EQ(D.GetRate(), 4);
  // The new rate plays on from where the file stood.
  ASSERT_TRUE(PumpUntil([&] { return D.GetPosition() > 0 || D.GetEndOfStream(); }));
  EXPECT_GE(D.GetPosition(), 90000000);
  ASSERT_TRUE(PumpUntil([&] { return D.GetEndOfStream(); }));
  Integer Code = 0;
  bool SawEnd = false;
  while (D.GetEventCode(Code)) SawEnd = SawEnd || Code == 1;
  EXPECT_TRUE(SawEnd);
  // A negative position is refused: the file stays at its end.
  D.SetPosition(-1);
  EXPECT_TRUE(D.GetEndOfStream());
  // Sought back from its end, the file is no longer at its end.
  D.SetPosition(0);
  EXPECT_FALSE(D.GetEndOfStream());
  // A new connection starts at the file's start, not at its end.
  D.Disconnect();
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  EXPECT_FALSE(D.GetEndOfStream());
  D.Disconnect();
  std::remove(Name.c_str());
}

// A frame's length in 100-ns units: a device's from the rate it delivers, a
// file's from that of the frames the grabber takes, 0 where there is none;
// times convert to frames by it.
TEST(DShowPlayback, AFramesLengthIsThatOfTheRateItComesAt) {
  const String Clip = TempName("slow.mkv");  // (AVI takes no frame this narrow)
  ASSERT_TRUE(MakeTestClip(Clip, "smpte", 2, "width=1,height=4,framerate=1/2"));
  auto Inputs = TestInputs();
  Inputs.emplace_back("Slow camera", "videotestsrc is-live=true ! capsfilter caps=video/x-raw,framerate=1/2");
  Inputs.emplace_back("Still camera", "videotestsrc is-live=true ! capsfilter caps=video/x-raw,framerate=0/1");
  LKDShowSetExtraVideoInputs(Inputs);
  struct TRestore {
    ~TRestore() { LKDShowSetExtraVideoInputs(TestInputs()); }
  } Restore;
  const struct {
    const char* Case;
    const char* Input;  // else the clip, a frame each 2 s, 1 x 4
    bool Grabber;
    Int64 Length;
  } Rows[] = {{"a device at a frame each 2 s", "Slow camera", false, 20000000},
              {"a device of no set rate", "Still camera", false, 0},
              {"a file", nullptr, true, 20000000},
              {"a file without the grabber", nullptr, false, 0}};
  for (const auto& R : Rows) {
    TLKDirectShow D;
    if (R.Input)
      D.SetVideoInput(IndexOf(D, R.Input), 0);
    else
      D.InputFileName = Clip;
    D.GrabberEnabled = R.Grabber;
    ASSERT_TRUE(D.Connect()) << R.Case << ": " << D.GetLastError();
    Integer W = 0, H = 0;
    String Sub;
    if (R.Input) {
      D.Run();
      ASSERT_TRUE(AwaitFormat(D, W, H)) << R.Case << ": " << D.GetLastError();
    } else {
      EXPECT_EQ(D.GetPosition(), 0) << R.Case;  // not cued yet
      D.Pause();
      ASSERT_EQ(D.State(), gsPaused) << R.Case << ": " << D.GetLastError();
      D.GetCurrentVideoFormat(W, H, Sub);
      EXPECT_EQ(W, R.Grabber ? 1 : 0) << R.Case;
      EXPECT_EQ(H, R.Grabber ? 4 : 0) << R.Case;
      // In frames: at the first by the frame length, and where no length is
      // known, the pipeline's own count, within the file's two.
      if (D.SetXTimeFormat(tfFrame)) {
        const Int64 At = D.GetPosition();
        EXPECT_GE(At, 0) << R.Case;
        EXPECT_LE(At, R.Length ? 0 : 2) << R.Case;
      }
    }
    EXPECT_EQ(D.GetAverageTimePerFrame(), R.Length) << R.Case;
    // Times and frames convert by that length; without one, to nothing.
    EXPECT_EQ(D.ConvertTimeFormat(3 * R.Length, tfTime, tfFrame), R.Length ? 3 : 0) << R.Case;
    EXPECT_EQ(D.ConvertTimeFormat(3, tfFrame, tfTime), 3 * R.Length) << R.Case;
    D.Disconnect();
  }
}

// Paused, a file moves on by single frames; stopped, it is cued again by
// a pause. Without a pipeline nothing moves, there is no time format and
// nothing to convert times with.
TEST(DShowPlayback, FramesStepWhilePausedAndStopStops) {
  const String Name = TempName("ball.avi");
  ASSERT_TRUE(MakeTestClip(Name, "ball", 10));
  TLKDirectShow D;
  EXPECT_FALSE(D.Step(1));
  EXPECT_EQ(D.GetXTimeFormat(), tfNone);
  EXPECT_EQ(D.ConvertTimeFormat(40000000, tfTime, tfTime), 0);
  EXPECT_EQ(D.GetAverageTimePerFrame(), 0);
  D.InputFileName = Name;
  D.GrabberEnabled = true;
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  EXPECT_EQ(D.GetXTimeFormat(), tfTime);
  D.Pause();
  ASSERT_EQ(D.State(), gsPaused) << D.GetLastError();
  auto Frame = [&] {
    TLKBitmap B;
    D.GetSample(&B);
    std::vector<Byte> Pixels;
    for (Integer Y = 0; Y < B.GetHeight(); ++Y) {
      const Byte* Row = static_cast<const Byte*>(B.GetScanLine(Y));
      Pixels.insert(Pixels.end(), Row, Row + B.GetWidth() * 3);
    }
    return Pixels;
  };
  const std::vector<Byte> First = Frame();
  ASSERT_EQ(First.size(), 32u * 24 * 3);
  ASSERT_TRUE(D.Step(2));
  std::vector<Byte> Stepped;
  EXPECT_TRUE(PumpUntil([&] { return (Stepped = Frame()) != First; }, 3000));
  EXPECT_EQ(D.GetPosition(), 800000);  // two frames of 40 ms on
  EXPECT_EQ(D.State(), gsPaused);
  const TLKTimeFormat Format = D.SetXTimeFormat(tfFrame) ? tfFrame : tfTime;
  D.Stop();
  EXPECT_EQ(D.State(), gsStopped);
  EXPECT_EQ(D.GetXTimeFormat(), Format);
  EXPECT_EQ(D.GetPosition(), 0);  // not cued yet
  EXPECT_EQ(D.GetDuration(), 0);
  D.Pause();
  EXPECT_EQ(D.State(), gsPaused) << D.GetLastError();
  EXPECT_EQ(D.GetPosition(), 0);
  EXPECT_EQ(Frame(), First);
  // Played from there to its end.
  D.Run();
  EXPECT_TRUE(PumpUntil([&] { return D.GetEndOfStream(); }, 3000)) << D.GetLastError();
  D.Disconnect();
  EXPECT_FALSE(D.Step(1));
  EXPECT_FALSE(D.SetXTimeFormat(tfTime));
  EXPECT_EQ(D.GetDuration(), 0);
  EXPECT_EQ(D.GetPosition(), 0);
  std::filesystem::remove_all(std::filesystem::path(Name).parent_path());
}

// Media files play whatever their names hold, and by a name relative to
// the working folder.
TEST(DShowPlayback, FilesWithAnyNamePlay) {
  const std::filesystem::path Dir = std::filesystem::path(TempName("")).parent_path();
  struct TBack {  // the working folder comes back however the test ends
    std::filesystem::path Was = std::filesystem::current_path();
    ~TBack() { std::filesystem::current_path(Was); }
  } Back;
  std::filesystem::current_path(Dir);
  struct {
    const char* Name;
    bool Relative;
  } Rows[] = {{"take #1.avi", false}, {"50% done.avi", false}, {"what?.avi", false}, {"clip.avi", true}};
  for (const auto& R : Rows) {
    ASSERT_TRUE(MakeTestClip((Dir / R.Name).string(), "smpte", 2)) << R.Name;
    TLKDirectShow D;
    D.InputFileName = R.Relative ? String(R.Name) : (Dir / R.Name).string();
    D.GrabberEnabled = true;
    ASSERT_TRUE(D.Connect()) << R.Name;
    D.Pause();
    EXPECT_EQ(D.State(), gsPaused) << R.Name << ": " << D.GetLastError();
    // The frames' size is known once the file is cued, before any is taken.
    Integer W = 0, H = 0;
    String Sub;
    D.GetCurrentVideoFormat(W, H, Sub);
    EXPECT_EQ(W, 32) << R.Name;
    EXPECT_EQ(H, 24) << R.Name;
    TLKBitmap B;
    D.GetSample(&B);
    EXPECT_EQ(B.GetWidth(), 32) << R.Name;
  }
  std::filesystem::remove_all(Dir);
}

TEST(DShowFaults, BrokenFilesAndVanishedDevicesGiveAClearError) {
  const String Junk = TempName("junk.avi");
  {
    FILE* F = std::fopen(Junk.c_str(), "wb");
    const char Bytes[] = "RIFF\x10\0\0\0AVI LIST garbage garbage garbage";
    std::fwrite(Bytes, 1, sizeof Bytes, F);
    std::fclose(F);
  }
  struct {
    const char* Case;
    String File;
    const char* Input;
  } Rows[] = {{"a file that is no video", Junk, nullptr}, {"a camera that is gone", "", "Gone camera"}};
  for (const auto& R : Rows) {
    TLKDirectShow D;
    D.InputFileName = R.File;
    if (R.Input) D.SetVideoInput(IndexOf(D, R.Input), 0);
    D.GrabberEnabled = true;
    ASSERT_TRUE(D.Connect()) << R.Case;
    D.Run();
    Integer Code = 0;
    bool Error = false;
    std::string Seen;
    ASSERT_TRUE(PumpUntil([&] {
      while (D.GetEventCode(Code)) Error = Error || Code == 2, Seen += std::to_string(Code);
      // A file nobody can decode may also just fall back to stopped.
      return Error || (R.File.size() && Seen.size() > 3 && D.State() == gsStopped);
    })) << R.Case << " events " << Seen << " state " << int(D.State());
    if (R.Input) EXPECT_FALSE(D.GetLastError().empty()) << R.Case;
    EXPECT_NE(D.State(), gsRunning) << R.Case;
    TLKBitmap B;
    D.GetSample(&B);
    EXPECT_EQ(B.GetWidth(), 0) << R.Case;
  }
  std::remove(Junk.c_str());
  // A device whose pipeline cannot be made does not connect, and says why.
  auto Inputs = TestInputs();
  Inputs.emplace_back("Broken camera", "lumerak-no-such-element");
  LKDShowSetExtraVideoInputs(Inputs);
  TLKDirectShow Broken;
  Broken.SetVideoInput(IndexOf(Broken, "Broken camera"), 0);
  EXPECT_FALSE(Broken.Connect());
  EXPECT_FALSE(Broken.GetGraphCreated());
  EXPECT_NE(Broken.GetLastError().find("the pipeline cannot be made"), std::string::npos) << Broken.GetLastError();
  LKDShowSetExtraVideoInputs(TestInputs());
}

// A pipeline whose sinks never get a frame and whose elements say nothing
// (as when a demuxer's failure is swallowed while it is being plugged) is
// given up at its bound with an error on the bus, and stands stopped.
// Each connection starts afresh: the error, events, rate, time format and
// last frame of the one before are gone with it.
TEST(DShowFaults, ANewConnectionForgetsTheLastOnesStateAndFrame) {
  const String Name = TempName("fresh.avi");
  ASSERT_TRUE(MakeTestClip(Name, "white", 5));
  TLKDirectShow D;
  D.SetVideoInput(IndexOf(D, "Gone camera"), 0);
  D.GrabberEnabled = true;
  ASSERT_TRUE(D.Connect());
  D.Run();
  ASSERT_TRUE(PumpUntil([&] { return !D.GetLastError().empty(); }));
  D.Disconnect();
  D.SetVideoInput(-1, 0);
  D.InputFileName = Name;
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  EXPECT_EQ(D.GetLastError(), "");
  Integer Code = 0;
  while (D.GetEventCode(Code)) EXPECT_NE(Code, 2) << "an error event of the last connection";
  D.Pause();
  ASSERT_EQ(D.State(), gsPaused) << D.GetLastError();
  TLKBitmap Frame;
  D.GetSample(&Frame);
  ASSERT_EQ(Frame.GetWidth(), 32);
  ASSERT_TRUE(D.SetXTimeFormat(tfFrame));
  D.SetRate(2);
  ASSERT_EQ(D.GetRate(), 2);
  D.Disconnect();
  D.InputFileName.clear();
  D.SetVideoInput(IndexOf(D, "Idle camera"), 0);
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  EXPECT_EQ(D.GetXTimeFormat(), tfTime);
  EXPECT_EQ(D.GetRate(), 1);
  TLKBitmap None(2, 2, lk8g);
  D.GetSample(&None);  // no frame of this connection yet
  EXPECT_EQ(None.GetWidth(), 2);
  // Nor a size to take a buffer by, or nothing to copy from or into.
  Byte Buf[64] = {};
  D.BufferToTLKBitmap(Buf, sizeof Buf, &None);
  D.BufferToTLKBitmap(nullptr, sizeof Buf, &None);
  D.BufferToTLKBitmap(Buf, sizeof Buf, nullptr);
  EXPECT_EQ(None.GetWidth(), 2);
  EXPECT_EQ(None.GetPixelFormat(), lk8g);
  D.Disconnect();
  // A name too short to end in an extension records nothing.
  D.OutputFileName = "a.b";
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  D.Disconnect();
}

// A grabber connected without a notify window announces no frame, even
// once a window is set; the window still gets the pipeline's events.
TEST(DShowCapture, FramesAreAnnouncedOnlyWithAWindowAtTheConnection) {
  TFrameWindow Window;
  TLKDirectShow D;
  D.SetVideoInput(IndexOf(D, "Test camera"), 0);
  D.SetCurrentVideoFormat(16, 12, "");
  D.GrabberEnabled = true;
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  D.SetNotifyWindow(Window.GetHandle(), 8025, 8026);
  D.Run();
  TLKBitmap B;
  ASSERT_TRUE(PumpUntil([&] {
    D.GetSample(&B);
    return B.GetWidth() == 16 && Window.Events >= 1;
  })) << D.GetLastError();
  PumpUntil([] { return false; }, 200);  // frames would have been posted by now
  EXPECT_EQ(Window.Frames, 0);
  D.Disconnect();
}

TEST(DShowFaults, APlayThatNeverPrerollsEndsWithAnErrorAtItsBound) {
  TGstPipeline P("appsrc name=src caps=video/x-raw,format=BGR,width=8,height=8,framerate=1/1 ! appsink name=grab");
  ASSERT_TRUE(P.Valid()) << P.Error();
  ASSERT_TRUE(P.PlayAsync(100));
  TGstMessage M;
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (M.Kind != TGstMessage::Error && std::chrono::steady_clock::now() < End) M = P.PopMessage(100);
  ASSERT_EQ(M.Kind, TGstMessage::Error);
  EXPECT_NE(M.Text.find("nothing came to play"), String::npos) << M.Text;
  EXPECT_EQ(P.State(0), 0);
}

// ---------------------------------------------------------------------------
// The device's inputs and tuner, the encoder's quality, property pages

namespace {

// A capture card: a television input and two others, the second in use;
// the tuner counts in 62.5 kHz steps from 44 to 958 MHz and stands at
// 471.25 MHz.
void ScriptCard(TFakeV4L2& F) {
  F.Inputs = {{"Television", true, V4L2_STD_PAL_BG | V4L2_STD_SECAM_L}, {"Composite1", false, V4L2_STD_PAL_BG}, {"S-Video", false, 0}};
  F.Input = 1;
  F.RangeLow = 704, F.RangeHigh = 15328, F.Frequency = 7540;
  F.Controls = {
      {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 0, {}},
      {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 127, 1, 64, V4L2_CTRL_FLAG_READ_ONLY, {}},
      {V4L2_CID_AUTOGAIN, V4L2_CTRL_TYPE_BOOLEAN, "Gain, Automatic", 0, 1, 1, 1, 0, {}},
      {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 2, 0,
       {"Disabled", "", "60 Hz"}},
  };
}

String ControlKey(Cardinal Id) { return "control:" + std::to_string(Id); }

// The value of one setting a page shows (NaN when it shows none such).
double SettingOf(TLKDirectShow& D, TLKPropertyPages Pages, TLKPropertyPagesType Type, const String& Key) {
  for (const TDeviceSetting& S : D.PropertySettings(Pages, Type))
    if (S.Key == Key) return S.Value;
  return std::nan("");
}

// The test camera at Width x Height, with the grabber.
void UseTestCamera(TLKDirectShow& D, Integer Width, Integer Height) {
  D.SetVideoInput(IndexOf(D, "Test camera"), 0);
  D.SetCurrentVideoFormat(Width, Height, "");
  D.GrabberEnabled = true;
}

// What the user does in the next settings dialog, closing it with Result.
void InNextSettings(std::function<void(TLKDeviceSettingsDialog&)> Edit, TModalResult Result = mrOk) {
  TestHooks::PushModalStep([Edit, Result](TCustomForm* Form) {
    auto* Dlg = dynamic_cast<TLKDeviceSettingsDialog*>(Form);
    ASSERT_NE(Dlg, nullptr);
    Edit(*Dlg);
    Form->SetModalResult(Result);
  });
}

Integer ItemStarting(TComboBox* Combo, const String& Start) {
  for (Integer i = 0; i < Combo->GetItems()->Count(); ++i)
    if (Combo->GetItems()->Strings(i).rfind(Start, 0) == 0) return i;
  return -1;
}

}  // namespace

TEST(DShowDevice, InputsAndTheTunerAreTheDevicesOwn) {
  TFakeV4L2 Card;
  ScriptCard(Card);
  TLKDirectShow D;
  D.SetVideoInput(IndexOf(D, "Tuner card"), 0);
  D.SetInputSource(0);  // nothing connected: nothing to switch
  EXPECT_EQ(Card.Input, 1);
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  ASSERT_EQ(D.VideoInputSources.GetCount(), 3);
  EXPECT_EQ(D.VideoInputSources.Strings(0), "Television");
  EXPECT_EQ(D.VideoInputSources.Strings(2), "S-Video");
  EXPECT_EQ(D.GetInputSource(), 1);
  // The composite input has no tuner.
  EXPECT_EQ(D.GetVideoTunerChannel(), 0);
  EXPECT_FALSE(D.TunerFindSignal());
  D.SetVideoTunerChannel(503250);
  EXPECT_EQ(Card.Frequency, 7540u);
  EXPECT_FALSE(D.ShowPropertyPages(lkpTuner, lktFilter, true));
  EXPECT_TRUE(D.ShowPropertyPages(lkpVideoInputSource, lktFilter, true));
  // The television input has.
  D.SetInputSource(0);
  EXPECT_EQ(D.GetInputSource(), 0);
  EXPECT_EQ(D.GetVideoTunerChannel(), 471250);
  EXPECT_TRUE(D.ShowPropertyPages(lkpTuner, lktFilter, true));
  D.SetVideoTunerChannel(503250);
  EXPECT_EQ(Card.Frequency, 8052u);
  EXPECT_EQ(D.GetVideoTunerChannel(), 503250);
  D.SetVideoTunerChannel(2000000);  // beyond the tuner: its top
  EXPECT_EQ(D.GetVideoTunerChannel(), 958000);
  EXPECT_FALSE(D.TunerFindSignal());
  Card.SignalStrength = 30000;
  EXPECT_TRUE(D.TunerFindSignal());
  // What the device refuses, and inputs it does not have, change nothing.
  Card.Busy = true;
  D.SetInputSource(2);
  EXPECT_EQ(D.GetInputSource(), 0);
  Card.Busy = false;
  D.SetInputSource(3);
  D.SetInputSource(-1);
  EXPECT_EQ(Card.Input, 0);
  D.Disconnect();
  EXPECT_EQ(D.VideoInputSources.GetCount(), 0);
  EXPECT_EQ(D.GetInputSource(), 0);
  EXPECT_EQ(D.GetVideoTunerChannel(), 0);
  EXPECT_EQ(Card.Opens, Card.Closes);
}

// The device's pages take only an input, a frequency and a control the
// device has; a control number past 32 bits is not taken for a smaller one.
TEST(DShowDevice, TheDevicePagesTakeOnlyWhatTheDeviceHas) {
  TFakeV4L2 Card;
  ScriptCard(Card);
  TLKDirectShow D;
  D.SetVideoInput(IndexOf(D, "Tuner card"), 0);
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  const String Brightness = ControlKey(V4L2_CID_BRIGHTNESS);
  const String Wrapped = "control:" + std::to_string(0x100000000ULL + V4L2_CID_BRIGHTNESS);
  struct {
    TLKPropertyPages Pages;
    String Key;
    double Value;
    bool Taken;
  } const Cases[] = {
      {lkpVideoInputSource, "input", 3, false},     {lkpVideoInputSource, "input", -1, false},
      {lkpVideoInputSource, "frequency", 0, false}, {lkpVideoInputSource, "input", 0, true},
      {lkpTuner, "frequency", -1, false},           {lkpTuner, "frequency", 2e12, false},
      {lkpTuner, "input", 503250, false},           {lkpTuner, "frequency", 0, true},
      {lkpTuner, "frequency", 503250, true},
      {lkpVideoInput, Wrapped, 10, false},          {lkpVideoInput, "control:x", 10, false},
      {lkpVideoInput, Brightness, 1e19, false},     {lkpVideoInput, Brightness, 200, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Key + " " + std::to_string(C.Value));
    TDeviceSetting S;
    S.Key = C.Key, S.Value = C.Value;
    EXPECT_EQ(D.ApplyPropertySetting(C.Pages, lktFilter, S), C.Taken);
  }
  EXPECT_EQ(Card.Input, 0);
  EXPECT_EQ(Card.Frequency, 8052u);
  EXPECT_EQ(Card.Find(V4L2_CID_BRIGHTNESS)->Value, 200);
}

TEST(DShowDevice, TunerFrequenciesInEachUnitTheDeviceCounts) {
  struct {
    const char* Unit;
    Cardinal Caps, Low, High, Raw, RawUp;
    Integer Khz;
  } Rows[] = {{"62.5 kHz", 0, 704, 15328, 7540, 7556, 471250},
              {"62.5 Hz", V4L2_TUNER_CAP_LOW, 1400000, 1728000, 1600000, 1616000, 100000},
              {"1 Hz", V4L2_TUNER_CAP_1HZ, 87500000, 108000000, 100000000, 101000000, 100000}};
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Unit);
    TFakeV4L2 Card;
    Card.Inputs = {{"Tuner", true, 0}};
    Card.TunerCaps = R.Caps, Card.RangeLow = R.Low, Card.RangeHigh = R.High, Card.Frequency = R.Raw;
    TLKDirectShow D;
    D.SetVideoInput(IndexOf(D, "Tuner card"), 0);
    ASSERT_TRUE(D.Connect()) << D.GetLastError();
    EXPECT_EQ(D.GetVideoTunerChannel(), R.Khz);
    D.SetVideoTunerChannel(R.Khz + 1000);
    EXPECT_EQ(Card.Frequency, R.RawUp);
    EXPECT_EQ(D.GetVideoTunerChannel(), R.Khz + 1000);
  }
}

namespace {

// A driver that, asked for the control after its last, answers one it has
// given already: the last again, or the first.
struct TLoopingV4L2 : TFakeV4L2 {
  bool Again = true;
  int Ioctl(int Handle, unsigned long Request, void* Arg) override {
    if (Request == VIDIOC_QUERYCTRL) {
      auto* Q = static_cast<v4l2_queryctrl*>(Arg);
      const Cardinal Last = Controls.back().Id;
      if ((Q->id & V4L2_CTRL_FLAG_NEXT_CTRL) && (Q->id & ~V4L2_CTRL_FLAG_NEXT_CTRL) >= Last)
        Q->id = Again ? Last : Controls.front().Id;  // asked without the flag: that very control
    }
    return TFakeV4L2::Ioctl(Handle, Request, Arg);
  }
};

}  // namespace

TEST(DShowDevice, AControlListThatComesRoundAgainEnds) {
  for (const bool Again : {true, false}) {
    SCOPED_TRACE(Again ? "the last again" : "the first again");
    TLoopingV4L2 Card;
    ScriptCard(Card);
    Card.Again = Again;
    TV4L2Device Dev(Card.Path);
    ASSERT_TRUE(Dev.IsOpen());
    std::vector<String> Keys;
    for (const TDeviceSetting& C : Dev.Controls()) Keys.push_back(C.Key);
    // Each settable control once (contrast is read only).
    EXPECT_EQ(Keys, (std::vector<String>{std::to_string(V4L2_CID_BRIGHTNESS), std::to_string(V4L2_CID_AUTOGAIN),
                                         std::to_string(V4L2_CID_POWER_LINE_FREQUENCY)}));
  }
}

TEST(DShowDevice, SourcesWithoutInputsOrTunerAnswerAsSuch) {
  TFakeV4L2 Card;
  ScriptCard(Card);
  Card.Capture = false;  // the path is a video device, but one that captures nothing
  for (const char* Input : {"Test camera", "Gone camera", "Tuner card"}) {
    SCOPED_TRACE(Input);
    TLKDirectShow D;
    D.SetVideoInput(IndexOf(D, Input), 0);
    ASSERT_TRUE(D.Connect()) << D.GetLastError();
    EXPECT_EQ(D.VideoInputSources.GetCount(), 0);
    EXPECT_EQ(D.GetInputSource(), 0);
    EXPECT_EQ(D.GetVideoTunerChannel(), 0);
    EXPECT_FALSE(D.TunerFindSignal());
    D.SetInputSource(0);
    D.SetVideoTunerChannel(503250);
    EXPECT_EQ(Card.Input, 1);
    EXPECT_EQ(Card.Frequency, 7540u);
    EXPECT_FALSE(D.ShowPropertyPages(lkpVideoInputSource, lktFilter, true));
    EXPECT_FALSE(D.ShowPropertyPages(lkpTuner, lktFilter, true));
    EXPECT_FALSE(D.ShowPropertyPages(lkpVideoCodec, lktFilter, true));  // none chosen
    EXPECT_FALSE(D.ShowPropertyPages(lkpVideoInput, lktInput, true));   // pins have no settings
    EXPECT_TRUE(D.ShowPropertyPages(lkpVideoInput, lktFilter, true));
  }
  EXPECT_EQ(Card.Opens, Card.Closes);
  // The pages connect first; with nothing to connect there are none.
  TLKDirectShow None;
  EXPECT_FALSE(None.ShowPropertyPages(lkpVideoInput, lktFilter, true));
  EXPECT_FALSE(None.GetGraphCreated());
}

TEST(DShowDevice, CodecQualityIsTheEncodersOwn) {
  TLKDirectShow D;
  D.SetVideoInput(IndexOf(D, "Test camera"), 0);
  if (!HaveVideoEncoder("Theora video encoder")) GTEST_SKIP() << "GStreamer's Theora encoder is not installed";
  const Integer Theora = D.GetVideoCodecs()->IndexOf("Theora video encoder");
  ASSERT_GE(Theora, 0);
  // No encoder, or not connected: nothing to ask or set.
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  D.SetVideoCodecQuality(0.5);
  EXPECT_EQ(D.GetVideoCodecQuality(), 0);
  D.Disconnect();
  D.SetVideoCodec(Theora);
  D.SetVideoCodecQuality(0.5);
  EXPECT_EQ(D.GetVideoCodecQuality(), 0);
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  EXPECT_NEAR(D.GetVideoCodecQuality(), 48.0 / 63, 1e-9);  // the encoder's default, 48 of 0 to 63
  struct {
    double Set, Want, Property;
  } Rows[] = {{1, 1, 63}, {0, 0, 0}, {0.5, 32.0 / 63, 32}, {7, 1, 63}, {-3, 0, 0}, {std::nan(""), 0, 0}};
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Set);
    D.SetVideoCodecQuality(R.Set);
    EXPECT_NEAR(D.GetVideoCodecQuality(), R.Want, 1e-9);
    EXPECT_EQ(SettingOf(D, lkpVideoCodec, lktFilter, "quality"), R.Property);
  }
  // The quality stays with the chosen encoder when the pipeline is built
  // again, and an encoder chosen anew starts at its own default.
  D.SetVideoCodecQuality(0.5);
  D.Disconnect();
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  EXPECT_NEAR(D.GetVideoCodecQuality(), 32.0 / 63, 1e-9);
  D.Disconnect();
  D.SetVideoCodec(Theora);
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  EXPECT_NEAR(D.GetVideoCodecQuality(), 48.0 / 63, 1e-9);
  // An encoder without a quality of its own has none to give.
  const Integer Vp8 = D.GetVideoCodecs()->IndexOf("On2 VP8 Encoder");
  if (Vp8 >= 0) {
    D.Disconnect();
    D.SetVideoCodec(Vp8);
    ASSERT_TRUE(D.Connect()) << D.GetLastError();
    D.SetVideoCodecQuality(0.7);
    EXPECT_EQ(D.GetVideoCodecQuality(), 0);
    EXPECT_TRUE(D.ShowPropertyPages(lkpVideoCodec, lktFilter, true));
  }
}

TEST(DShowDevice, PropertyPagesWriteWhatTheUserChanged) {
  TestHooks::Reset();
  TLKDirectShow D;
  UseTestCamera(D, 32, 24);
  // The page connects first, shows the source's settings and writes back
  // only what changed (a number beyond its range held to its end).
  InNextSettings([](TLKDeviceSettingsDialog& Dlg) {
    EXPECT_EQ(Dlg.GetCaption(), lkmsg(LKMSG_PROPERTIES, msSystem));
    EXPECT_EQ(Dlg.EditOf("name"), nullptr);  // its place in the pipeline is no setting
    TComboBox* Pattern = Dlg.ComboOf("pattern");
    ASSERT_NE(Pattern, nullptr);
    ASSERT_GE(ItemStarting(Pattern, "Red"), 0);
    Pattern->SetItemIndex(ItemStarting(Pattern, "Red"));
    ASSERT_NE(Dlg.EditOf("foreground-color"), nullptr);
    Dlg.EditOf("foreground-color")->SetText("99999999999");
    ASSERT_NE(Dlg.CheckBoxOf("flip"), nullptr);
    Dlg.CheckBoxOf("flip")->SetChecked(true);
  });
  ASSERT_TRUE(D.ShowPropertyPages(lkpVideoInput, lktFilter, false));
  EXPECT_TRUE(D.GetGraphCreated());
  EXPECT_EQ(SettingOf(D, lkpVideoInput, lktFilter, "pattern"), 4);
  EXPECT_EQ(SettingOf(D, lkpVideoInput, lktFilter, "foreground-color"), 4294967295.0);
  EXPECT_EQ(SettingOf(D, lkpVideoInput, lktFilter, "flip"), 1);
  // A cancelled page writes nothing.
  InNextSettings(
      [](TLKDeviceSettingsDialog& Dlg) { Dlg.ComboOf("pattern")->SetItemIndex(ItemStarting(Dlg.ComboOf("pattern"), "Blue")); },
      mrCancel);
  EXPECT_FALSE(D.ShowPropertyPages(lkpVideoInput, lktFilter, false));
  EXPECT_EQ(SettingOf(D, lkpVideoInput, lktFilter, "pattern"), 4);
  // The saved pipeline builds the source as it is set.
  const String Graph = TempName("set.txt");
  ASSERT_TRUE(D.SaveGraph(Graph));
  std::ifstream In(Graph);
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  TGstPipeline Again(Text.substr(0, Text.size() - 1));
  ASSERT_TRUE(Again.Valid()) << Again.Error() << " " << Text;
  int Seen = 0;
  for (const TDeviceSetting& S : Again.Settings("src"))
    if (S.Key == "pattern" || S.Key == "foreground-color" || S.Key == "flip") {
      ++Seen;
      EXPECT_EQ(S.Value, S.Key == "pattern" ? 4 : S.Key == "flip" ? 1 : 4294967295.0) << Text;
    }
  EXPECT_EQ(Seen, 3);
  std::remove(Graph.c_str());
  D.Run();
  // Before the first frame the bitmap takes the frame size alone: wait for
  // the red frames themselves.
  TLKBitmap B;
  const std::array<Byte, 3> Red{255, 0, 0};
  ASSERT_TRUE(PumpUntil([&] {
    D.GetSample(&B);
    return B.GetWidth() == 32 && Rgb(B, 2, 2) == Red;
  })) << D.GetLastError();
  // The chosen source keeps what was set on it when the pipeline is built
  // again; a source chosen anew starts as the device has it.
  D.Disconnect();
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  EXPECT_EQ(SettingOf(D, lkpVideoInput, lktFilter, "pattern"), 4);
  D.Disconnect();
  D.SetVideoInput(IndexOf(D, "Test camera"), 0);
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  EXPECT_EQ(SettingOf(D, lkpVideoInput, lktFilter, "pattern"), 0);
}

TEST(DShowDevice, PropertyPagesShowTheDevicesControlsAndInputs) {
  TestHooks::Reset();
  TFakeV4L2 Card;
  ScriptCard(Card);
  TLKDirectShow D;
  D.SetVideoInput(IndexOf(D, "Tuner card"), 0);
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  InNextSettings([](TLKDeviceSettingsDialog& Dlg) {
    // The device's page after the element's.
    bool Named = false;
    for (Integer i = 0; i < Dlg.GetPages()->GetPageCount(); ++i)
      Named = Named || Dlg.GetPages()->GetPage(i)->GetCaption() == "Fake TV card";
    EXPECT_TRUE(Named);
    EXPECT_EQ(Dlg.EditOf(ControlKey(V4L2_CID_CONTRAST)), nullptr);  // read only
    ASSERT_NE(Dlg.EditOf(ControlKey(V4L2_CID_BRIGHTNESS)), nullptr);
    Dlg.EditOf(ControlKey(V4L2_CID_BRIGHTNESS))->SetText("300");
    ASSERT_NE(Dlg.CheckBoxOf(ControlKey(V4L2_CID_AUTOGAIN)), nullptr);
    EXPECT_TRUE(Dlg.CheckBoxOf(ControlKey(V4L2_CID_AUTOGAIN))->GetChecked());
    Dlg.CheckBoxOf(ControlKey(V4L2_CID_AUTOGAIN))->SetChecked(false);
    TComboBox* Power = Dlg.ComboOf(ControlKey(V4L2_CID_POWER_LINE_FREQUENCY));
    ASSERT_NE(Power, nullptr);
    ASSERT_EQ(Power->GetItems()->Count(), 2);  // the entry the device lacks is left out
    EXPECT_EQ(Power->GetItems()->Strings(Power->GetItemIndex()), "60 Hz");
    Power->SetItemIndex(0);
  });
  const int Opens = Card.Opens;
  ASSERT_TRUE(D.ShowPropertyPages(lkpVideoInput, lktFilter, false));
  EXPECT_EQ(Card.Opens, Opens);  // no new format: the pipeline is not built again
  EXPECT_EQ(Card.Find(V4L2_CID_BRIGHTNESS)->Value, 255);
  EXPECT_EQ(Card.Find(V4L2_CID_AUTOGAIN)->Value, 0);
  EXPECT_EQ(Card.Find(V4L2_CID_POWER_LINE_FREQUENCY)->Value, 0);
  EXPECT_EQ(Card.Find(V4L2_CID_CONTRAST)->Value, 64);
  // The input page chooses among the device's inputs.
  InNextSettings([](TLKDeviceSettingsDialog& Dlg) {
    ASSERT_EQ(Dlg.Keys().size(), 1u);
    TComboBox* Input = Dlg.ComboOf(Dlg.Keys()[0]);
    ASSERT_NE(Input, nullptr);
    ASSERT_EQ(Input->GetItems()->Count(), 3);
    EXPECT_EQ(Input->GetItemIndex(), 1);
    Input->SetItemIndex(2);
  });
  ASSERT_TRUE(D.ShowPropertyPages(lkpVideoInputSource, lktFilter, false));
  EXPECT_EQ(Card.Input, 2);
}

TEST(DShowDevice, TheFormatPageChoosesAmongTheDevicesFormats) {
  TestHooks::Reset();
  TLKDirectShow D;
  UseTestCamera(D, 64, 48);
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  D.Run();
  ASSERT_TRUE(PumpUntil([&] { return D.State() == gsRunning; }));
  Integer W = 0, H = 0;
  String Delivered;
  ASSERT_TRUE(PumpUntil([&] {
    D.GetCurrentVideoFormat(W, H, Delivered);
    return !Delivered.empty();
  }));
  InNextSettings([&](TLKDeviceSettingsDialog& Dlg) {
    TComboBox* Format = Dlg.ComboOf("format");
    ASSERT_NE(Format, nullptr);
    EXPECT_GT(Format->GetItems()->Count(), 1);
    // The format in use is the one chosen; a format of no size limit says
    // so, not "1 x 1 - 2147483647 x 2147483647".
    ASSERT_GE(Format->GetItemIndex(), 0);
    EXPECT_EQ(Format->GetItems()->Strings(Format->GetItemIndex()), Delivered + "  " + lkmsg(LKMSG_ANYSIZE, msSystem));
    for (Integer i = 0; i < Format->GetItems()->Count(); ++i)
      EXPECT_EQ(Format->GetItems()->Strings(i).find("2147483647"), String::npos) << Format->GetItems()->Strings(i);
    ASSERT_GE(ItemStarting(Format, "RGB24"), 0);
    Format->SetItemIndex(ItemStarting(Format, "RGB24"));
    ASSERT_NE(Dlg.EditOf("width"), nullptr);
    EXPECT_EQ(Dlg.EditOf("width")->GetText(), "64");
    Dlg.EditOf("width")->SetText("40");
    Dlg.EditOf("height")->SetText("30");
  });
  ASSERT_TRUE(D.ShowPropertyPages(lkpVideoInput, lktOutput, false));
  // Built again at the new size, and running as it was.
  ASSERT_TRUE(PumpUntil([&] { return D.State() == gsRunning; }));
  TLKBitmap B;
  ASSERT_TRUE(PumpUntil([&] {
    D.GetSample(&B);
    return B.GetWidth() == 40;
  })) << D.GetLastError();
  EXPECT_EQ(B.GetHeight(), 30);
  EXPECT_EQ(SettingOf(D, lkpVideoInput, lktOutput, "width"), 40);
}

// The format page shows the size asked for within the formats' bounds, and
// takes only a format it lists and a size a format can have.
TEST(DShowDevice, TheFormatPageTakesOnlyWhatTheFormatsAllow) {
  TestHooks::Reset();
  TLKDirectShow D;
  UseTestCamera(D, 64, 48);
  ASSERT_TRUE(D.Connect()) << D.GetLastError();
  const std::vector<TDeviceSetting> Shown = D.PropertySettings(lkpVideoInput, lktOutput);
  ASSERT_EQ(Shown.size(), 3u);
  ASSERT_EQ(Shown[0].Key, "format");
  const double Formats = double(Shown[0].Choices.size());
  ASSERT_GT(Formats, 1);
  for (const TDeviceSetting& S : {Shown[1], Shown[2]}) {
    SCOPED_TRACE(S.Key);
    EXPECT_EQ(S.Min, 1);
    EXPECT_EQ(S.Max, double(INT32_MAX));
  }
  EXPECT_EQ(Shown[1].Value, 64);
  EXPECT_EQ(Shown[2].Value, 48);

  struct {
    const char* Key;
    double Value;
    bool Taken;
  } const Cases[] = {
      {"format", -1, false},      {"format", Formats, false}, {"format", Formats - 1, true},
      {"width", 0, false},        {"width", 2147483648.0, false}, {"width", 1, true},
      {"height", 0.5, false},     {"height", 33.4, true},     {"height", std::nan(""), false},
      {"control:1", 1, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Key) + " " + std::to_string(C.Value));
    TDeviceSetting S;
    S.Key = C.Key, S.Value = C.Value;
    EXPECT_EQ(D.ApplyPropertySetting(lkpVideoInput, lktOutput, S), C.Taken);
  }
  EXPECT_EQ(SettingOf(D, lkpVideoInput, lktOutput, "format"), Formats - 1);
  EXPECT_EQ(SettingOf(D, lkpVideoInput, lktOutput, "width"), 1);
  EXPECT_EQ(SettingOf(D, lkpVideoInput, lktOutput, "height"), 33);
}

// A real video device, where the machine has one (a camera, a capture card
// or a loopback device): what it answers holds together.
TEST(DShowDevice, ARealDeviceAnswersWithinItsOwnBounds) {
  std::vector<String> Paths;
  for (int i = 0; i < 64; ++i)
    if (std::filesystem::exists("/dev/video" + std::to_string(i))) Paths.push_back("/dev/video" + std::to_string(i));
  if (Paths.empty()) GTEST_SKIP() << "this machine has no /dev/video device";
  int Captures = 0;
  for (const String& Path : Paths) {
    SCOPED_TRACE(Path);
    TV4L2Device Dev(Path);
    if (!Dev.IsOpen()) continue;  // an output or metadata node
    ++Captures;
    const std::vector<String> Inputs = Dev.Inputs();
    ASSERT_FALSE(Inputs.empty());  // a capture device has at least one input
    EXPECT_GE(Dev.Input(), 0);
    EXPECT_LT(Dev.Input(), Integer(Inputs.size()));
    for (const TDeviceSetting& C : Dev.Controls()) {
      EXPECT_LE(C.Min, C.Max) << C.Label;
      if (C.Kind != TDeviceSetting::kChoice) {
        EXPECT_GE(C.Value, C.Min) << C.Label;
        EXPECT_LE(C.Value, C.Max) << C.Label;
      }
    }
    Int64 Low = 0, High = 0;
    if (Dev.FrequencyRangeKHz(Low, High)) {
      EXPECT_LE(Low, Dev.FrequencyKHz());
      EXPECT_GE(High, Dev.FrequencyKHz());
    }
  }
  if (Captures == 0) GTEST_SKIP() << "no /dev/video device here captures video";
}

// The audio input list holds the names of the audio sources the device
// listing gives (here a made-up listing, never the machine's devices), each
// name once, filled on the first request only; a choice among same-named
// sources takes the instance asked for into the pipeline.
TEST(DShowDevice, AudioInputsAreTheAudioSourcesByName) {
  std::vector<String> Asked;
  GstSetDeviceLister([&Asked](const String& Class) {
    Asked.push_back(Class);
    if (Class != "Audio/Source") return std::vector<TGstDevice>();
    return std::vector<TGstDevice>{{"Desk microphone", "audiotestsrc wave=sine is-live=true"},
                                   {"Desk microphone", "audiotestsrc wave=square is-live=true"},
                                   {"Line in", "audiotestsrc wave=silence is-live=true"}};
  });
  struct TRestore {
    ~TRestore() { GstSetDeviceLister(nullptr); }
  } Restore;

  TLKDirectShow D;
  TStringList* Inputs = D.GetAudioInputs();
  ASSERT_NE(Inputs, nullptr);
  ASSERT_EQ(Inputs->Count(), 2);
  EXPECT_EQ(Inputs->Strings(0), "Desk microphone");
  EXPECT_EQ(Inputs->Strings(1), "Line in");
  EXPECT_EQ(Asked, std::vector<String>{"Audio/Source"});
  EXPECT_EQ(D.GetAudioInputs(), Inputs);
  EXPECT_EQ(Asked.size(), 1u);  // kept, not listed again
  EXPECT_LT(D.GetVideoInputs()->IndexOf("Line in"), 0);

  const String Name = TempName("audio-graph.txt");
  auto GraphOf = [&](TLKDirectShow& G) -> std::string {
    if (!G.Connect()) return "not connected: " + G.GetLastError();
    if (!G.SaveGraph(Name)) return "not saved";
    std::ifstream In(Name);
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    G.Disconnect();
    return Text;
  };
  auto Graph = [&] { return GraphOf(D); };
  D.SetVideoInput(IndexOf(D, "Test camera"), 0);
  D.SetAudioInput(Inputs->IndexOf("Desk microphone"), 1);
  std::string Text = Graph();
  EXPECT_NE(Text.find("wave=square is-live=true name=asrc"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("wave=sine"), std::string::npos) << Text;
  for (const Integer Beyond : {Integer(7), Inputs->Count()}) {
    D.SetAudioInput(Beyond);  // beyond the list: the choice stays
    Text = Graph();
    EXPECT_NE(Text.find("wave=square"), std::string::npos) << Beyond << ": " << Text;
  }
  // A chosen audio codec takes the input's sound, also with no file to
  // write, and its settings have a page.
  D.SetAudioCodec(D.GetAudioCodecs()->IndexOf("A Law audio encoder"));
  Text = Graph();
  EXPECT_NE(Text.find("audioconvert ! alawenc name=acodec ! fakesink"), std::string::npos) << Text;
  ASSERT_TRUE(D.Connect());
  EXPECT_TRUE(D.ShowPropertyPages(lkpAudioCodec, lktFilter, true));
  D.Disconnect();
  // Recorded, the input's sound goes through the chosen codec into the
  // file, or straight in without one.
  D.OutputFileName = TempName("sound.avi");
  Text = Graph();
  EXPECT_NE(Text.find("name=asrc ! queue ! audioconvert ! alawenc name=acodec ! mux."), std::string::npos) << Text;
  D.SetAudioCodec(-1);
  Text = Graph();
  EXPECT_NE(Text.find("name=asrc ! queue ! audioconvert ! mux."), std::string::npos) << Text;
  D.OutputFileName.clear();
  D.SetAudioInput(-1);  // cleared
  Text = Graph();
  EXPECT_EQ(Text.find("name=asrc"), std::string::npos) << Text;
  EXPECT_NE(Text.find("videotestsrc"), std::string::npos) << Text;
  // Choices made before any list was asked for pick from the lists all the
  // same.
  {
    TLKDirectShow Fresh;
    Fresh.SetVideoInput(IndexOf(D, "Test camera"), 1);
    Fresh.SetAudioInput(Inputs->IndexOf("Line in"), 0);
    Fresh.SetAudioCodec(D.GetAudioCodecs()->IndexOf("A Law audio encoder"));
    const bool Theora = HaveVideoEncoder("Theora video encoder");
    if (Theora) Fresh.SetVideoCodec(D.GetVideoCodecs()->IndexOf("Theora video encoder"));
    Text = GraphOf(Fresh);
    EXPECT_NE(Text.find("pattern=red is-live=true name=src"), std::string::npos) << Text;
    EXPECT_NE(Text.find("wave=silence is-live=true name=asrc"), std::string::npos) << Text;
    EXPECT_NE(Text.find("alawenc name=acodec"), std::string::npos) << Text;
    if (Theora) EXPECT_NE(Text.find("theoraenc name=vcodec"), std::string::npos) << Text;
  }
  std::remove(Name.c_str());
}
