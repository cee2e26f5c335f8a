// Scans from SANE's virtual test device through the library's own source
// manager, pixels checked against what scanimage delivers with the same
// options. The device comes from a configuration folder of ours that lists
// only the test back end, so no real scanner is ever touched.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "acquisition/imscan.h"
#include "acquisition/lktwsane.h"
#include "core/lkbitmap.h"
#include "io/lkacquirehooks.h"
#include "io/lkdetect.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/backends/sane_backend.h"
#include "platform/sane.h"

namespace {

const char* const kConfig = LUMERAK_TESTS_DIR "/acquisition/sane";

// SANE reads its configuration folder once, when it starts: set it before
// anything in this program can start it.
const bool kConfigured = [] {
  setenv("SANE_CONFIG_DIR", kConfig, 1);
  return true;
}();

struct TPnm {
  char Kind = 0;
  int Width = 0, Height = 0, MaxVal = 1;
  std::vector<uint8_t> Data;
};

// Runs scanimage on the test device with Options and reads its PNM output.
bool Scanimage(const std::string& Options, TPnm& Out) {
  std::string Cmd = std::string("SANE_CONFIG_DIR='") + kConfig +
                    "' scanimage -d test --test-picture 'Color pattern' --format=pnm " + Options + " 2>/dev/null";
  FILE* P = popen(Cmd.c_str(), "r");
  if (!P) return false;
  std::vector<uint8_t> All;
  uint8_t Buf[65536];
  size_t N;
  while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) All.insert(All.end(), Buf, Buf + N);
  if (pclose(P) != 0 || All.size() < 3 || All[0] != 'P') return false;
  Out.Kind = static_cast<char>(All[1]);
  size_t At = 2;
  int Fields[3] = {0, 0, 1};
  int Need = Out.Kind == '4' ? 2 : 3;
  for (int f = 0; f < Need; ++f) {
    while (At < All.size() && (isspace(All[At]) || All[At] == '#')) {
      if (All[At] == '#')
        while (At < All.size() && All[At] != '\n') ++At;
      else
        ++At;
    }
    while (At < All.size() && isdigit(All[At])) Fields[f] = Fields[f] * 10 + (All[At++] - '0');
  }
  ++At;
  Out.Width = Fields[0];
  Out.Height = Fields[1];
  Out.MaxVal = Fields[2];
  Out.Data.assign(All.begin() + At, All.end());
  return true;
}

struct TScan {
  TLKTWainParams Settings{nullptr};
  TLKBitmap Bitmap;
  TIOParamsVals Params;
  std::atomic<bool> Abort{false};
  TProgressRec Progress;
  TScan() {
    Progress.AbortFlag = &Abort;
    // The test device keeps its options from one opening to the next within
    // a process: every scan starts from the same area, source and mode.
    LKSaneSetExtraOptions({{"test-picture", "Color pattern"},
                           {"hand-scanner", "no"},
                           {"source", "Flatbed"},
                           {"tl-x", "0"},
                           {"tl-y", "0"},
                           {"br-x", "80"},
                           {"br-y", "100"}});
    Settings.SelectSourceByName("test:0");
    Settings.ShowSourceDialog = false;
    if (const char* Log = getenv("LK_TWAIN_LOG")) Settings.SetLogFile(Log);
  }
  ~TScan() { LKSaneSetExtraOptions({}); }
  void Ask(Integer PixelType, Integer Depth, double Dpi) {
    Settings.GetPixelType()->SetCurrentValue(PixelType);
    Settings.GetBitDepth()->SetCurrentValue(Depth);
    Settings.GetXResolution()->SetCurrentValue(Dpi);
  }
  bool Run(bool Native) {
    return LKTW_Acquire(&Bitmap, false, nullptr, Settings, &Params, &Progress, Settings.Shared(), nullptr, Native);
  }
};

// The bitmap's bytes of row y in the PNM's own layout, for comparison.
std::vector<uint8_t> AsPnmRow(TLKBitmap& B, Integer y) {
  auto* R = static_cast<uint8_t*>(B.GetScanLine(y));
  Integer W = B.GetWidth();
  std::vector<uint8_t> Out;
  switch (B.GetPixelFormat()) {
    case lk1g:
      for (Integer i = 0; i < (W + 7) / 8; ++i) Out.push_back(static_cast<uint8_t>(~R[i]));  // PBM: 1 is black
      if (W % 8) Out.back() &= static_cast<uint8_t>(0xFF << (8 - W % 8));
      break;
    case lk8g: Out.assign(R, R + W); break;
    case lk16g:
      for (Integer x = 0; x < W; ++x) Out.insert(Out.end(), {R[x * 2 + 1], R[x * 2]});
      break;
    case lk24RGB:
      for (Integer x = 0; x < W; ++x) Out.insert(Out.end(), {R[x * 3 + 2], R[x * 3 + 1], R[x * 3]});
      break;
    case lk48RGB:
      for (Integer x = 0; x < W * 3; ++x) Out.insert(Out.end(), {R[x * 2 + 1], R[x * 2]});
      break;
    default: break;
  }
  return Out;
}

void ExpectSamePixels(TLKBitmap& B, const TPnm& P, const std::string& What) {
  ASSERT_EQ(B.GetWidth(), P.Width) << What;
  ASSERT_EQ(B.GetHeight(), P.Height) << What;
  size_t RowBytes = P.Data.size() / std::max(1, P.Height);
  size_t Mismatch = 0;
  for (Integer y = 0; y < P.Height; ++y) {
    std::vector<uint8_t> Row = AsPnmRow(B, y);
    if (P.Kind == '4' && P.Width % 8) {
      // PBM pads the last byte; compare only the pixels.
      std::vector<uint8_t> Want(P.Data.begin() + y * RowBytes, P.Data.begin() + (y + 1) * RowBytes);
      Want.back() &= static_cast<uint8_t>(0xFF << (8 - P.Width % 8));
      Mismatch += Row != Want;
    } else {
      Mismatch += !std::equal(Row.begin(), Row.end(), P.Data.begin() + y * RowBytes);
    }
  }
  EXPECT_EQ(Mismatch, 0u) << What << ": rows that differ";
}

TEST(SaneScan, ListsTheTestDevice) {
  TLKTWainParams P(nullptr);
  ASSERT_GE(P.GetSourceCount(), 1);
  EXPECT_EQ(P.GetSourceName(0), "test:0");
  EXPECT_TRUE(P.SelectSourceByName("TEST:1"));
  EXPECT_EQ(P.GetSelectedSource(), 1);
  // The capabilities read from the device.
  EXPECT_GE(P.GetPixelType()->GetCount(), 3);
  EXPECT_GT(P.GetXResolution()->GetRangeMax(), 0);
  EXPECT_GT(P.GetPhysicalWidth(), 0);
  // The depths it offers, in its order, the one in force current.
  const TLKIntegerList* Depths = P.GetBitDepth();
  std::vector<Integer> Offered;
  for (Integer i = 0; i < Depths->GetCount(); ++i) Offered.push_back(Depths->GetItem(i));
  EXPECT_EQ(Offered, (std::vector<Integer>{1, 8, 16}));
  EXPECT_EQ(Depths->GetCurrentValue(), 8);
}

TEST(SaneScan, PixelsMatchScanimage) {
  struct {
    const char* Name;
    Integer PixelType, Depth;
    bool Native, Buffered;
    TLKPixelFormat Format;
    const char* Options;
  } const Cases[] = {
      {"colour 8 buffered", TWPT_RGB, 8, false, true, lk24RGB, "--mode Color --depth 8 --resolution 50"},
      {"colour 8 native transfer", TWPT_RGB, 8, false, false, lk24RGB, "--mode Color --depth 8 --resolution 50"},
      {"colour 16 kept", TWPT_RGB, 16, true, true, lk48RGB, "--mode Color --depth 16 --resolution 40"},
      {"grey 8 kept", TWPT_GRAY, 8, true, true, lk8g, "--mode Gray --depth 8 --resolution 60"},
      {"grey 16 kept", TWPT_GRAY, 16, true, true, lk16g, "--mode Gray --depth 16 --resolution 50"},
      {"line-art", TWPT_BW, 1, false, true, lk1g, "--mode Gray --depth 1 --resolution 75"},
      {"line-art native transfer", TWPT_BW, 1, false, false, lk1g, "--mode Gray --depth 1 --resolution 75"},
  };
  for (const auto& C : Cases) {
    TScan S;
    double Dpi = std::atof(std::strstr(C.Options, "--resolution ") + 13);
    S.Ask(C.PixelType, C.Depth, Dpi);
    S.Settings.SetBufferedTransfer(C.Buffered);
    ASSERT_TRUE(S.Run(C.Native)) << C.Name << ": " << S.Settings.LastErrorText;
    EXPECT_EQ(S.Bitmap.GetPixelFormat(), C.Format) << C.Name;
    EXPECT_EQ(S.Params.DPIX, static_cast<Integer>(Dpi)) << C.Name;
    TPnm Want;
    ASSERT_TRUE(Scanimage(C.Options, Want)) << C.Name;
    ExpectSamePixels(S.Bitmap, Want, C.Name);
  }
}

TEST(SaneScan, FrameAndUnknownLength) {
  {
    TScan S;
    S.Ask(TWPT_RGB, 8, 50);
    S.Settings.SetAcquireFrameEnabled(true);
    const double Mm[4] = {10, 20, 60, 50};
    for (int i = 0; i < 4; ++i) S.Settings.SetAcquireFrame(i, Mm[i] / 25.4);
    ASSERT_TRUE(S.Run(false));
    TPnm Want;
    ASSERT_TRUE(Scanimage("--mode Color --depth 8 --resolution 50 -l 10 -t 20 -x 50 -y 30", Want));
    ExpectSamePixels(S.Bitmap, Want, "frame");
  }
  {
    // The hand-scanner mode tells no length until the last strip.
    TScan S;
    S.Ask(TWPT_GRAY, 8, 50);
    S.Settings.SetUndefinedImageSize(true);
    ASSERT_TRUE(S.Run(true)) << S.Settings.LastErrorText;
    TPnm Want;
    ASSERT_TRUE(Scanimage("--mode Gray --depth 8 --resolution 50 --hand-scanner=yes", Want));
    ExpectSamePixels(S.Bitmap, Want, "unknown length");
  }
}

TEST(SaneScan, FileTransferWritesTheAskedFormatAndReadsItBack) {
  TPnm Want;
  ASSERT_TRUE(Scanimage("--mode Color --depth 8 --resolution 50", Want));
  // Through the connection: the scan goes through a file and arrives as the
  // device delivered it.
  {
    TScan S;
    S.Ask(TWPT_RGB, 8, 50);
    S.Settings.SetFileTransfer(true);
    ASSERT_TRUE(S.Run(true)) << S.Settings.LastErrorText;
    ExpectSamePixels(S.Bitmap, Want, "file transfer");
  }
  // The source writes the file the caller names in the format it asks.
  TScan Options;  // puts the extra options back when it goes
  LKSaneSetExtraOptions({{"test-picture", "Color pattern"}, {"hand-scanner", "no"}, {"source", "Flatbed"},
                         {"tl-x", "0"}, {"tl-y", "0"}, {"br-x", "80"}, {"br-y", "100"}, {"mode", "Color"},
                         {"depth", "8"}, {"resolution", "50"}});
  TW_IDENTITY App{}, Src{};
  void* Parent = nullptr;
  ASSERT_EQ(LKSaneDSMEntry(&App, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &Parent), TWRC_SUCCESS);
  std::strcpy(Src.ProductName, "test:0");
  ASSERT_EQ(LKSaneDSMEntry(&App, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &Src), TWRC_SUCCESS);
  const std::string Dir = testing::TempDir();
  struct {
    TW_UINT16 Format;
    Integer Type;
    bool Exact;
  } Formats[] = {{TWFF_BMP, lkftBMP, true}, {TWFF_TIFF, lkftTIFF, true}, {TWFF_PNG, lkftPNG, true},
                 {TWFF_JFIF, lkftJPEG, false}};
  for (const auto& F : Formats) {
    TW_SETUPFILEXFER Setup{};
    ASSERT_EQ(LKSaneDSMEntry(&App, &Src, DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &Setup), TWRC_SUCCESS);
    // Named without the format's extension: the reader goes by the content.
    const std::string Name = Dir + "/lk_filexfer_" + std::to_string(F.Format) + ".scan";
    std::strcpy(Setup.FileName, Name.c_str());
    Setup.Format = F.Format;
    ASSERT_EQ(LKSaneDSMEntry(&App, &Src, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &Setup), TWRC_SUCCESS);
    TW_SETUPFILEXFER Back{};
    LKSaneDSMEntry(&App, &Src, DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &Back);
    EXPECT_EQ(std::string(Back.FileName), Name);
    EXPECT_EQ(Back.Format, F.Format);
    ASSERT_EQ(LKSaneDSMEntry(&App, &Src, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    TW_PENDINGXFERS Pending{};
    LKSaneDSMEntry(&App, &Src, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &Pending);
    EXPECT_EQ(FindFileFormat(Name, false), F.Type) << F.Format;
    TLKBitmap Read;
    TLumerakIO IO;
    IO.SetAttachedLKBitmap(&Read);
    IO.LoadFromFileFormat(Name, F.Type);
    IO.SetAttachedLKBitmap(nullptr);
    if (F.Exact) ExpectSamePixels(Read, Want, "format " + std::to_string(F.Format));
    else {
      EXPECT_EQ(Read.GetWidth(), Want.Width);
      EXPECT_EQ(Read.GetHeight(), Want.Height);
    }
    std::remove(Name.c_str());
  }
  // A format the source does not write is refused.
  TW_SETUPFILEXFER Odd{};
  std::strcpy(Odd.FileName, (Dir + "/lk_filexfer_odd").c_str());
  Odd.Format = 13;
  EXPECT_EQ(LKSaneDSMEntry(&App, &Src, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &Odd), TWRC_FAILURE);
  EXPECT_EQ(LKSaneDSMEntry(&App, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &Src), TWRC_SUCCESS);
  // Closed already: a second close names no open source.
  EXPECT_EQ(LKSaneDSMEntry(&App, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &Src), TWRC_FAILURE);
  LKSaneDSMEntry(&App, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &Parent);
}

TEST(SaneScan, FeederPagesAndCancel) {
  // The test device's feeder holds ten pages.
  {
    TScan S;
    S.Ask(TWPT_GRAY, 8, 25);
    S.Settings.SetFeederEnabled(true);
    int Pages = 0;
    auto Each = [&](TLKBitmap* B, TObject*&) { Pages += B->GetHeight() > 0; };
    EXPECT_TRUE(LKTW_Acquire(nullptr, true, Each, S.Settings, &S.Params, nullptr, S.Settings.Shared(), nullptr, true));
    EXPECT_EQ(Pages, 10);
  }
  // A single acquisition from the feeder takes one page and ends.
  {
    TScan S;
    S.Ask(TWPT_GRAY, 8, 25);
    S.Settings.SetFeederEnabled(true);
    EXPECT_TRUE(S.Run(true));
  }
  // The caller's abort flag stops a buffered scan after the current strip;
  // the settings then say the scan was cancelled, not what a capability
  // the device refused while the scan was set up left there.
  {
    TScan S;
    S.Ask(TWPT_RGB, 8, 300);
    int Reports = 0;
    S.Progress.OnProgress = [&](TObject*, Integer) {
      ++Reports;
      S.Abort = true;
    };
    EXPECT_FALSE(S.Run(false));
    EXPECT_EQ(Reports, 1);
    EXPECT_EQ(S.Settings.LastReturnCode, TWRC_CANCEL);
    EXPECT_EQ(S.Settings.LastErrorText, kLKScanCancelled);
  }
}

// A back end's reader thread is cancelled only once it has ended or sleeps
// in an input/output call: one cancelled while it runs may be inside the
// allocator, and one waiting on a lock may hold another.
TEST(SaneReaders, AtRestOnlyWhenEndedOrInInputOutput) {
  const std::vector<long> All = SaneProcessThreads();
  EXPECT_TRUE(std::find(All.begin(), All.end(), static_cast<long>(syscall(SYS_gettid))) != All.end());
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  std::atomic<bool> Stop{false};
  std::mutex M;
  std::condition_variable Cv;
  auto Wake = [&] {
    {
      std::lock_guard<std::mutex> L(M);
      Stop = true;
    }
    Cv.notify_all();
  };
  struct TCase {
    const char* Name;
    std::function<void()> Body, Release;
    bool AtRest;
  } const Cases[] = {
      {"reading an empty pipe", [&] { char C; (void)!read(Pipe[0], &C, 1); }, [&] { (void)!write(Pipe[1], "x", 1); },
       true},
      {"ended", [] {}, [] {}, true},
      {"running", [&] { while (!Stop) {} }, Wake, false},
      {"waiting on a lock", [&] { std::unique_lock<std::mutex> L(M); Cv.wait(L, [&] { return Stop.load(); }); }, Wake,
       false},
  };
  for (const TCase& C : Cases) {
    Stop = false;
    std::atomic<long> Tid{0};
    std::thread T([&] {
      Tid = syscall(SYS_gettid);
      C.Body();
    });
    while (!Tid) std::this_thread::yield();
    EXPECT_EQ(SaneWaitThreadsAtRest({Tid}, C.AtRest ? 5000 : 100), C.AtRest) << C.Name;
    C.Release();
    T.join();
  }
  close(Pipe[0]);
  close(Pipe[1]);
}

// A device whose reader thread works on after a read failed: it computes
// for a while, then sleeps reading its device (here a pipe) until the
// cancel wakes it. Its cancel notes whether the reader was at rest.
class TBusyReaderHandle final : public ILKSaneHandle {
 public:
  bool Cancelled = false, CancelledAtRest = false;

  ~TBusyReaderHandle() override { Stop(); }
  std::vector<TSaneOption> Options() override { return {}; }
  bool HasOption(const String&) override { return false; }
  bool GetConstraint(const String&, TSaneConstraint&) override { return false; }
  bool GetNumber(const String&, double&) override { return false; }
  bool GetString(const String&, String&) override { return false; }
  bool SetNumber(const String&, double) override { return false; }
  bool SetString(const String&, const String&) override { return false; }
  bool SetBool(const String&, bool) override { return false; }
  bool GetNumbers(const String&, std::vector<double>&) override { return false; }
  bool SetNumbers(const String&, const std::vector<double>&) override { return false; }
  bool Press(const String&) override { return false; }
  bool TakeOptionsChanged() override { return false; }
  bool GetParameters(TSaneParameters&) override { return false; }

  TSaneRead Start(String&, Int64& FrameBytes) override {
    if (pipe(FPipe) != 0) return TSaneRead::Failed;
    FReader = std::thread([this] {
      FTid = syscall(SYS_gettid);
      const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
      while (std::chrono::steady_clock::now() < Until) {
      }
      char C;
      (void)!read(FPipe[0], &C, 1);
    });
    while (!FTid) std::this_thread::yield();
    FrameBytes = 1 << 20;
    return TSaneRead::Data;
  }
  TSaneRead Read(Byte*, Integer, Integer& Got, String& Error) override {
    Got = 0;
    Error = "Error during device I/O";
    return TSaneRead::Failed;
  }
  void Cancel() override {
    if (!FReader.joinable()) return;
    Cancelled = true;
    CancelledAtRest = SaneWaitThreadsAtRest({FTid.load()}, 0);
    Stop();
  }

 private:
  void Stop() {
    if (!FReader.joinable()) return;
    (void)!write(FPipe[1], "x", 1);
    FReader.join();
    close(FPipe[0]);
    close(FPipe[1]);
  }

  int FPipe[2] = {-1, -1};
  std::thread FReader;
  std::atomic<long> FTid{0};
};

TEST(SaneReaders, ACancelAfterAFailedReadWaitsForTheReaderToRest) {
  auto Owned = std::make_unique<TBusyReaderHandle>();
  TBusyReaderHandle& H = *Owned;
  auto Device = TSaneDevice::Over(std::move(Owned));
  ASSERT_TRUE(Device);
  String Error;
  ASSERT_EQ(Device->Start(Error), TSaneRead::Data);
  Byte Buffer[64];
  Integer Got = 1;
  EXPECT_EQ(Device->Read(Buffer, sizeof Buffer, Got, Error), TSaneRead::Failed);
  EXPECT_EQ(Got, 0);
  Device->Cancel();
  EXPECT_TRUE(H.Cancelled);
  EXPECT_TRUE(H.CancelledAtRest);
}

// A source of the test device opened straight through the manager's entry,
// its capabilities set and read back the way a caller negotiates them.
class TSaneCaps {
 public:
  explicit TSaneCaps(String HandScanner = "no") {
    LKSaneSetExtraOptions({{"hand-scanner", HandScanner}, {"source", "Flatbed"}});
    std::strcpy(FApp.ProductName, "caps");
    Entry(nullptr, DAT_PARENT, MSG_OPENDSM, &FParent);
    std::strcpy(FSource.ProductName, "test:0");
    Opened = Entry(nullptr, DAT_IDENTITY, MSG_OPENDS, &FSource) == TWRC_SUCCESS;
  }
  ~TSaneCaps() {
    if (Opened) Close();
    Entry(nullptr, DAT_PARENT, MSG_CLOSEDSM, &FParent);
    LKSaneSetExtraOptions({});
  }
  bool Opened = false;

  // The manager's answer to closing the source, and its condition after.
  std::pair<TW_UINT16, TW_UINT16> Close() {
    Opened = false;
    TW_UINT16 Rc = Entry(nullptr, DAT_IDENTITY, MSG_CLOSEDS, &FSource);
    TW_STATUS St{};
    Entry(nullptr, DAT_STATUS, MSG_GET, &St);
    return {Rc, St.ConditionCode};
  }

  // The container read, as text: "enum u16 1 8 16 @2", "range 1..1200/1 50 =300",
  // "one bool 1", or "fails CONDITION".
  std::string Get(TW_UINT16 Cap) {
    TW_CAPABILITY C{Cap, 0xFFFF, nullptr};
    if (Entry(&FSource, DAT_CAPABILITY, MSG_GET, &C) != TWRC_SUCCESS) return "fails " + std::to_string(Condition());
    const auto* P = static_cast<const Byte*>(LKGlobalLock(C.hContainer));
    size_t Size = LKGlobalSize(C.hContainer);
    std::string Out;
    auto Type = [&](TW_UINT16 T) { return T == TWTY_FIX32 ? "fix32" : T == TWTY_BOOL ? "bool" : T == TWTY_UINT16 ? "u16" : "?"; };
    auto Value = [&](TW_UINT16 T, TW_UINT32 Bits) {
      char B[32];
      if (T == TWTY_FIX32)
        std::snprintf(B, sizeof B, "%g", std::round(LKBitsFix32(Bits) * 1000) / 1000);
      else
        std::snprintf(B, sizeof B, "%u", static_cast<unsigned>(Bits));
      return std::string(B);
    };
    if (C.ConType == TWON_ONEVALUE && Size == sizeof(TW_ONEVALUE)) {
      TW_ONEVALUE O;
      std::memcpy(&O, P, sizeof O);
      Out = std::string("one ") + Type(O.ItemType) + " " + Value(O.ItemType, O.Item);
    } else if (C.ConType == TWON_RANGE && Size == sizeof(TW_RANGE)) {
      TW_RANGE R;
      std::memcpy(&R, P, sizeof R);
      Out = std::string("range ") + Type(R.ItemType) + " " + Value(R.ItemType, R.MinValue) + ".." +
            Value(R.ItemType, R.MaxValue) + "/" + Value(R.ItemType, R.StepSize) + " " +
            Value(R.ItemType, R.DefaultValue) + " =" + Value(R.ItemType, R.CurrentValue);
    } else if (C.ConType == TWON_ENUMERATION) {
      TW_ENUMERATION E;
      size_t Head = offsetof(TW_ENUMERATION, ItemList);
      std::memcpy(&E, P, Head);
      size_t ItemSize = E.ItemType == TWTY_FIX32 ? 4 : 2;
      if (Size != Head + ItemSize * E.NumItems) {
        Out = "enum of " + std::to_string(Size) + " bytes";
      } else {
        Out = std::string("enum ") + Type(E.ItemType);
        for (size_t i = 0; i < E.NumItems; ++i) {
          TW_UINT32 Bits = 0;
          std::memcpy(&Bits, P + Head + i * ItemSize, ItemSize);
          Out += " " + Value(E.ItemType, Bits);
        }
        Out += " @" + std::to_string(E.CurrentIndex);
      }
    } else {
      Out = "container " + std::to_string(C.ConType);
    }
    LKGlobalUnlock(C.hContainer);
    LKGlobalFree(C.hContainer);
    return Out;
  }

  // "ok", or "fails CONDITION"; a success that leaves a condition shows it too.
  std::string Set(TW_UINT16 Cap, TW_UINT16 Type, double Value, TW_UINT16 ConType = TWON_ONEVALUE) {
    TW_ONEVALUE O{Type, Type == TWTY_FIX32 ? LKFix32Bits(Value) : static_cast<TW_UINT32>(Value)};
    TW_CAPABILITY C{Cap, ConType, LKGlobalAlloc(sizeof O)};
    std::memcpy(LKGlobalLock(C.hContainer), &O, sizeof O);
    LKGlobalUnlock(C.hContainer);
    TW_UINT16 Rc = Entry(&FSource, DAT_CAPABILITY, MSG_SET, &C);
    LKGlobalFree(C.hContainer);
    TW_UINT16 Cond = Condition();
    std::string Out = Rc == TWRC_SUCCESS ? "ok" : "fails";
    if (Cond != TWCC_SUCCESS) Out += " " + std::to_string(Cond);
    return Out;
  }

 private:
  TW_UINT16 Entry(TW_IDENTITY* Dest, TW_UINT16 DAT, TW_UINT16 MSG, void* Data) {
    return LKSaneDSMEntry(&FApp, Dest, DG_CONTROL, DAT, MSG, Data);
  }
  TW_UINT16 Condition() {
    TW_STATUS St{};
    Entry(&FSource, DAT_STATUS, MSG_GET, &St);
    return St.ConditionCode;
  }

  TW_IDENTITY FApp{}, FSource{};
  int FParent = 0;
};

TEST(SaneCaps, EachCapabilitySetIsReadBackFromTheDevice) {
  TSaneCaps S;
  ASSERT_TRUE(S.Opened);
  const std::string Resolution = S.Get(ICAP_XRESOLUTION);
  constexpr TW_UINT16 kUnknownCap = 0x1234, kCentimetres = 1, kVanilla = 1, kPlanar = 1;
  constexpr double kRead = -1;  // a step that only reads
  struct {
    TW_UINT16 Cap, Type;
    double Value;
    const char* SetGives;
    const char* ReadGives;
  } Steps[] = {
      {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY, "ok", "enum u16 0 1 2 @1"},
      {ICAP_XFERMECH, TWTY_UINT16, kRead, "", "enum u16 0 1 2 @0"},
      {ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE, "ok", "enum u16 0 1 2 @1"},
      {ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY, "ok", "enum u16 0 1 2 @2"},
      {ICAP_XFERMECH, TWTY_UINT16, TWSX_NATIVE, "ok", "enum u16 0 1 2 @0"},
      {ICAP_XFERMECH, TWTY_UINT16, 3, "fails 10", "enum u16 0 1 2 @0"},
      {ICAP_PIXELTYPE, TWTY_UINT16, kRead, "", "enum u16 0 1 2 @1"},  // untouched by the above
      // The test device offers grey and colour; grey at one bit is line-art.
      {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB, "ok", "enum u16 0 1 2 @2"},
      {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW, "ok", "enum u16 0 1 2 @0"},
      {ICAP_BITDEPTH, TWTY_UINT16, kRead, "", "enum u16 1 8 16 @0"},
      {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY, "ok", "enum u16 0 1 2 @1"},
      {ICAP_PIXELTYPE, TWTY_UINT16, 7, "fails 10", "enum u16 0 1 2 @1"},
      {ICAP_BITDEPTH, TWTY_UINT16, kRead, "", "enum u16 1 8 16 @1"},
      {ICAP_XRESOLUTION, TWTY_FIX32, 300, "ok", "range fix32 1..1200/1 300 =300"},
      {ICAP_YRESOLUTION, TWTY_FIX32, 150, "ok", "range fix32 1..1200/1 150 =150"},
      {ICAP_BITDEPTH, TWTY_UINT16, 16, "ok", "enum u16 1 8 16 @2"},
      {ICAP_XRESOLUTION, TWTY_FIX32, kRead, "", "range fix32 1..1200/1 150 =150"},  // untouched by the depth
      {ICAP_UNITS, TWTY_UINT16, TWUN_INCHES, "ok", "one u16 0"},
      {ICAP_UNITS, TWTY_UINT16, kCentimetres, "fails 10", "one u16 0"},
      {ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_CHOCOLATE, "ok", "one u16 0"},
      {ICAP_PIXELFLAVOR, TWTY_UINT16, kVanilla, "fails 10", "one u16 0"},
      {ICAP_PLANARCHUNKY, TWTY_UINT16, TWPC_CHUNKY, "ok", "one u16 0"},
      {ICAP_PLANARCHUNKY, TWTY_UINT16, kPlanar, "fails 10", "one u16 0"},
      // The scan area's largest corner, in inches.
      {ICAP_PHYSICALWIDTH, TWTY_FIX32, kRead, "", "one fix32 7.874"},
      {ICAP_PHYSICALHEIGHT, TWTY_FIX32, kRead, "", "one fix32 7.874"},
      // The feeder is enabled by the device's source; it reads as loaded.
      {CAP_FEEDERENABLED, TWTY_BOOL, kRead, "", "one bool 0"},
      {CAP_FEEDERLOADED, TWTY_BOOL, kRead, "", "one bool 1"},
      {CAP_FEEDERENABLED, TWTY_BOOL, 1, "ok", "one bool 1"},
      {CAP_FEEDERENABLED, TWTY_BOOL, 0, "ok", "one bool 0"},
      {CAP_INDICATORS, TWTY_BOOL, kRead, "", "one bool 1"},
      {CAP_INDICATORS, TWTY_BOOL, 0, "ok", "one bool 0"},
      {CAP_INDICATORS, TWTY_BOOL, 1, "ok", "one bool 1"},
      {ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, kRead, "", "one bool 0"},
      {ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, 1, "ok", "one bool 1"},
      {ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, 0, "ok", "one bool 0"},
      {kUnknownCap, TWTY_UINT16, 0, "fails 13", "fails 13"},
  };
  for (const auto& St : Steps) {
    SCOPED_TRACE(testing::Message() << "capability 0x" << std::hex << St.Cap << std::dec << " value " << St.Value);
    if (St.Value != kRead) EXPECT_EQ(S.Set(St.Cap, St.Type, St.Value), St.SetGives);
    EXPECT_EQ(S.Get(St.Cap), St.ReadGives);
  }
  // A container a setting cannot be read from is refused.
  EXPECT_EQ(S.Set(CAP_INDICATORS, TWTY_BOOL, 0, TWON_RANGE), "fails 10");
  EXPECT_EQ(S.Get(CAP_INDICATORS), "one bool 1");
  // The device keeps its options from one opening to the next: leave them as found.
  EXPECT_EQ(S.Set(ICAP_BITDEPTH, TWTY_UINT16, 8), "ok");
  ASSERT_NE(Resolution.find('='), std::string::npos) << Resolution;
  EXPECT_EQ(S.Set(ICAP_XRESOLUTION, TWTY_FIX32, std::stod(Resolution.substr(Resolution.find('=') + 1))), "ok");
}

// An option set on every opening takes a number, or a word for a switch:
// "yes" sets it, any other word clears it.
TEST(SaneCaps, ExtraOptionsTakeNumbersAndYesForASwitch) {
  const struct {
    const char* Value;
    const char* Read;
  } Cases[] = {{"yes", "one bool 1"}, {"off", "one bool 0"}, {"1", "one bool 1"}, {"0", "one bool 0"},
               {"no", "one bool 0"}};  // the device keeps the last one: left as the other tests want it
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Value);
    TSaneCaps S(C.Value);
    ASSERT_TRUE(S.Opened);
    EXPECT_EQ(S.Get(ICAP_UNDEFINEDIMAGESIZE), C.Read);
  }
}

TEST(SaneCaps, OnlyAnOpenSourceCloses) {
  TSaneCaps S;
  ASSERT_TRUE(S.Opened);
  EXPECT_EQ(S.Close(), std::make_pair(TWRC_SUCCESS, TWCC_SUCCESS));
  EXPECT_EQ(S.Close(), std::make_pair(TWRC_FAILURE, TWCC_BADDEST));  // closed already
}

}  // namespace
