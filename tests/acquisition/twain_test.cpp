// The scanner connection against a scripted manager: settings, the order of
// the negotiation, the transfers and what odd sources get.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <ctime>
#include <fstream>
#include <sstream>

#include "acquisition/imscan.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "tests/acquisition/fake_dsm.h"

namespace {

TW_FIX32 Fix(double V) {
  TW_FIX32 F{0, 0};
  DoubleToFIX32(V, F);
  return F;
}

TW_UINT32 FixBits(double V) {
  TW_FIX32 F = Fix(V);
  TW_UINT32 B = 0;
  std::memcpy(&B, &F, sizeof F);
  return B;
}

// A source with the capabilities every negotiation reads.
void BasicCaps(TFakeDSM& D, bool Memory = true) {
  D.Caps[ICAP_UNITS] = {TWON_ONEVALUE, TWTY_UINT16, {0}};
  D.Caps[ICAP_PIXELFLAVOR] = {TWON_ONEVALUE, TWTY_UINT16, {0}};
  D.Caps[ICAP_PIXELTYPE] = {TWON_ENUMERATION, TWTY_UINT16, {0, 1, 2}, 2};
  D.Caps[ICAP_PLANARCHUNKY] = {TWON_ONEVALUE, TWTY_UINT16, {0}};
  D.Caps[ICAP_XFERMECH] = Memory ? TFakeCap{TWON_ENUMERATION, TWTY_UINT16, {0, 2}, 0}
                                 : TFakeCap{TWON_ENUMERATION, TWTY_UINT16, {0}, 0};
  D.Caps[ICAP_XRESOLUTION] = {TWON_ONEVALUE, TWTY_FIX32, {FixBits(300)}};
  D.Caps[CAP_FEEDERENABLED] = {TWON_ONEVALUE, TWTY_BOOL, {0}};
  D.Caps[CAP_INDICATORS] = {TWON_ONEVALUE, TWTY_BOOL, {1}};
  D.Caps[CAP_DUPLEXENABLED] = {TWON_ONEVALUE, TWTY_BOOL, {0}};
}

// A picture of W x H pixels at Bpp bits with row bytes made from the row
// and column (so misplaced rows or swapped channels show).
TFakePicture Picture(Integer W, Integer H, Integer Bpp, Integer PixelType) {
  TFakePicture P;
  P.Info.XResolution = Fix(200);
  P.Info.YResolution = Fix(100);
  P.Info.ImageWidth = W;
  P.Info.ImageLength = H;
  P.Info.SamplesPerPixel = Bpp == 24 ? 3 : 1;
  P.Info.BitsPerSample[0] = static_cast<TW_INT16>(Bpp == 24 ? 8 : Bpp);
  P.Info.BitsPerPixel = static_cast<TW_INT16>(Bpp);
  P.Info.PixelType = static_cast<TW_INT16>(PixelType);
  P.BytesPerRow = static_cast<TW_UINT32>((W * Bpp + 7) / 8);
  P.Rows.resize(size_t(P.BytesPerRow) * H);
  for (Integer y = 0; y < H; ++y)
    for (TW_UINT32 x = 0; x < P.BytesPerRow; ++x) P.Rows[y * P.BytesPerRow + x] = static_cast<uint8_t>(y * 16 + x);
  return P;
}

struct TAcquire {
  TLKTWainParams Settings{nullptr};
  TLKBitmap Bitmap;
  TIOParamsVals Params;
  std::atomic<bool> Abort{false};
  TProgressRec Progress;
  TAcquire() { Progress.AbortFlag = &Abort; }
  bool Run(bool Native = false) {
    return LKTW_Acquire(&Bitmap, false, nullptr, Settings, &Params, &Progress, Settings.Shared(), nullptr, Native);
  }
};

TEST(TWainFix32, RoundsHalfAwayFromZeroAndRefusesOverflow) {
  struct {
    double Value;
    bool Ok;
    TW_INT16 Whole;
    TW_UINT16 Frac;
  } const Cases[] = {
      {1.5, true, 1, 32768},     {-1.5, true, -2, 32768},  {300.0, true, 300, 0},
      {0.25, true, 0, 16384},    {32767.99999, true, 32767, 65535},
      {40000.0, false, 7, 7},    // beyond 16 bits of whole part: the target stays
      {-32768.0, true, -32768, 0},  // the least whole part there is
      {std::nan(""), false, 7, 7},
  };
  for (const auto& C : Cases) {
    TW_FIX32 F{7, 7};
    EXPECT_EQ(DoubleToFIX32(C.Value, F), C.Ok) << C.Value;
    EXPECT_EQ(F.Whole, C.Whole) << C.Value;
    EXPECT_EQ(F.Frac, C.Frac) << C.Value;
  }
}

TEST(TWainParams, SelectsByPrefixWithoutCaseOfPlainLetters) {
  TFakeDSM D;
  D.Sources = {"Alpha Scan", "al", "Beta \xC3\x89", "beta \xC3\xA9", "Zulu"};
  struct {
    const char* Name;
    bool Found;
    Integer Index;
  } const Cases[] = {
      {"", true, 0},             // every name begins with the empty text
      {"AL", true, 0},           // the first prefix wins over the later exact name
      {"alpha scan", true, 0},
      {"BETA \xC3\xA9", true, 3},  // an accented letter must match its case
      {"Gamma", false, 3},         // no match leaves the selection
      {"xULU", false, 3},          // the first letter counts too
      {"zULU", true, 4},           // Z is a plain letter
  };
  TLKTWainParams P(nullptr);
  for (const auto& C : Cases) {
    EXPECT_EQ(P.SelectSourceByName(C.Name), C.Found) << C.Name;
    EXPECT_EQ(P.GetSelectedSource(), C.Index) << C.Name;
  }
  EXPECT_EQ(P.GetSourceName(5), "");
  EXPECT_EQ(P.GetSourceName(-1), "");
  TLKTWainParams Empty(nullptr);
  D.Sources.clear();
  EXPECT_FALSE(Empty.SelectSourceByName(""));
}

TEST(TWainParams, DefaultsCopiesAndTexts) {
  TLKTWainParams Single(nullptr), Multi(nullptr, true);
  EXPECT_FALSE(Single.Caps().FeederEnabled || Single.Caps().DuplexEnabled || Single.Caps().AutoFeed);
  EXPECT_TRUE(Multi.Caps().FeederEnabled && Multi.Caps().DuplexEnabled && Multi.Caps().AutoFeed);
  const std::string Forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  Single.SetAppVersionInfo(Forty);
  Single.SetAppManufacturer(Forty);
  Single.SetAppProductFamily(Forty);
  Single.SetAppProductName(Forty);
  for (const String& Text : {Single.GetAppVersionInfo(), Single.GetAppManufacturer(), Single.GetAppProductFamily(),
                             Single.GetAppProductName()})
    EXPECT_EQ(Text, Forty.substr(0, 32));

  auto Copy = std::make_unique<TLKTWainParams>(nullptr);
  Single.Caps().XResolution.Add(150);
  Single.Caps().XResolution.SetCurrentValue(150);
  Copy->Assign(Single);
  Single.Caps().XResolution.Clear();
  ASSERT_EQ(Copy->Caps().XResolution.GetCount(), 1);
  EXPECT_EQ(Copy->Caps().XResolution.GetCurrentValue(), 150);
  EXPECT_TRUE(Copy->Caps().XResolution.GetChanges().Contains(lklItems));
  EXPECT_EQ(Copy->GetAppProductName().size(), 32u);
}

// Every setting a copy carries, as one text, so a field left out shows by name.
std::string CopiedSettings(TLKTWainParams& P) {
  std::ostringstream S;
  const TLKTWSourceCaps& C = P.Caps();
  S << "dialog=" << P.ShowSourceDialog << " nonego=" << P.NoCapabilityNegotiation
    << " selected=" << P.GetSelectedSource() << " listvalid=" << P.SourceListValid << " sources=";
  for (Integer i = 0; P.SourceListValid && i < P.GetSourceCount(); ++i) S << P.GetSourceName(i) << ",";
  for (TLKList* L : P.Caps().Lists()) S << " list=" << L->GetCount();
  S << " gamma=" << C.Gamma << " height=" << C.PhysicalHeight << " width=" << C.PhysicalWidth
    << " feeder=" << C.FeederEnabled << " autofeed=" << C.AutoFeed << " deskew=" << C.AutoDeskew
    << " border=" << C.AutoBorderDetection << " bright=" << C.AutoBright << " rotate=" << C.AutoRotate
    << " filter=" << int(C.Filter) << " duplex=" << C.DuplexEnabled << " frameon=" << C.AcquireFrameEnabled
    << " indicators=" << C.Indicators << " frame=" << C.AcquireFrame[0] << "," << C.AcquireFrame[1] << ","
    << C.AcquireFrame[2] << "," << C.AcquireFrame[3] << " buffered=" << C.BufferedTransfer
    << " handle=" << C.UseMemoryHandle << " file=" << C.FileTransfer << " undefined=" << C.UndefinedImageSize
    << " texts=" << P.GetAppVersionInfo() << "|" << P.GetAppManufacturer() << "|" << P.GetAppProductFamily()
    << "|" << P.GetAppProductName() << " error=" << P.LastReturnCode << P.LastErrorText;
  return S.str();
}

// Every setting away from its default (the last error too, which a copy
// leaves behind).
void SetEverything(TLKTWainParams& P) {
  P.GetSourceCount();
  P.SelectSourceByName("Second");
  TLKTWSourceCaps& C = P.Caps();
  P.ShowSourceDialog = false;
  P.NoCapabilityNegotiation = true;
  for (TLKList* L : C.Lists()) L->SetCount(2);
  C.Gamma = 1.8;
  C.PhysicalHeight = 11.5;
  C.PhysicalWidth = 8.25;
  C.FeederEnabled = C.AutoFeed = C.AutoDeskew = C.AutoBorderDetection = C.AutoBright = C.AutoRotate = true;
  C.DuplexEnabled = C.AcquireFrameEnabled = C.FileTransfer = C.UndefinedImageSize = true;
  C.Indicators = C.BufferedTransfer = C.UseMemoryHandle = false;
  C.Filter = lktwMagenta;
  for (int i = 0; i < 4; ++i) P.SetAcquireFrame(i, 1.5 + i);
  P.SetAppVersionInfo("v2");
  P.SetAppManufacturer("Maker");
  P.SetAppProductFamily("Family");
  P.SetAppProductName("Product");
  P.LastReturnCode = 7;
  P.LastErrorText = "failed";
}

TEST(TWainParams, CopiesCarryEverySettingAndAResetDropsThem) {
  TFakeDSM D;
  BasicCaps(D);
  D.Sources = {"First", "Second"};
  TLKTWainParams Fresh(nullptr), Set(nullptr), Copy(nullptr);
  const std::string Defaults = CopiedSettings(Fresh);
  EXPECT_NE(Defaults.find(" frame=0,0,0,0 "), std::string::npos);
  SetEverything(Set);
  const std::string All = CopiedSettings(Set);
  ASSERT_NE(All, Defaults);

  // What the source reported stays with the object that read it.
  Set.Caps().FeederLoaded = Set.Caps().DuplexSupported = Set.Caps().PaperDetectable = true;
  Copy.Assign(Set);
  EXPECT_FALSE(Copy.Caps().FeederLoaded || Copy.Caps().DuplexSupported || Copy.Caps().PaperDetectable);
  Copy.LastReturnCode = 7;
  Copy.LastErrorText = "failed";
  EXPECT_EQ(CopiedSettings(Copy), All);
  Set.Assign(Set);
  EXPECT_EQ(CopiedSettings(Set), All);

  Set.SetDefaultParams();
  EXPECT_EQ(CopiedSettings(Set), Defaults);
  EXPECT_EQ(Set.GetSourceCount(), 2);  // read again, not kept twice
  Set.SourceListValid = false;
  EXPECT_EQ(Set.GetSourceCount(), 2);
}

TEST(TWainParams, AcquireFrameIndexesOutsideTheFourAreIgnored) {
  TFakeDSM D;
  BasicCaps(D);
  TLKTWainParams P(nullptr);
  const std::string Before = CopiedSettings(P);
  P.SetAcquireFrame(-1, 9.0);
  P.SetAcquireFrame(4, 9.0);
  EXPECT_EQ(CopiedSettings(P), Before);
  P.SetAcquireFrame(0, 0.5);
  EXPECT_FALSE(P.CapabilitiesValid);
  EXPECT_EQ(P.GetAcquireFrame(0), 0.5);
  EXPECT_TRUE(P.CapabilitiesValid);  // the getter reads the source first
  EXPECT_EQ(P.GetAcquireFrame(-1), 0.0);
}

TEST(TWainParams, PlainReadClearsFlagsUpdateKeepsThem) {
  TFakeDSM D;
  BasicCaps(D);
  TLKTWainParams P(nullptr);
  P.Caps().PixelType.SetCurrentValue(1);
  P.FillCapabilities();
  EXPECT_TRUE(P.Caps().PixelType.GetChanges().Empty());
  EXPECT_EQ(P.Caps().PixelType.GetCurrentValue(), 2);
  // Without the capability, scaling reads as 1.0 and orientation as 0.
  ASSERT_EQ(P.GetXScaling()->GetCount(), 1);
  EXPECT_EQ(P.GetXScaling()->GetItem(0), 1.0);
  EXPECT_EQ(P.GetOrientation()->GetItem(0), 0);

  P.GetPixelType()->SetCurrentValue(1);
  EXPECT_TRUE(P.Update());
  EXPECT_TRUE(P.Caps().PixelType.GetChanges().Contains(lklCurrentValue));
  EXPECT_EQ(D.Caps[ICAP_PIXELTYPE].Current, 1u);
}

TEST(TWainNegotiation, WritesInItsOrderAndFallsBackToNative) {
  TFakeDSM D;
  BasicCaps(D, /*Memory=*/false);
  D.Pictures.push_back(Picture(4, 3, 24, TWPT_RGB));
  D.Pictures.front().Rows.clear();
  TAcquire A;
  A.Settings.CapabilitiesValid = true;
  A.Settings.Caps().PixelType.SetCurrentValue(5);  // above RGB: negotiated as RGB
  A.Settings.Caps().AutoBright = true;
  D.Caps[ICAP_AUTOBRIGHT] = {TWON_ONEVALUE, TWTY_BOOL, {0}};
  A.Run();
  std::vector<std::string> Sets;
  for (const auto& C : D.CallsWith("/0x0006 cap=")) Sets.push_back(C.substr(C.find("cap=")));
  const std::vector<std::string> Expected = {"cap=0x111F", "cap=0x0101", "cap=0x1002", "cap=0x1100",
                                             "cap=0x100B", "cap=0x1013"};
  EXPECT_EQ(Sets, Expected);
  EXPECT_EQ(D.Caps[ICAP_PIXELTYPE].SetValues, std::vector<TW_UINT32>{2});
  // No memory mechanism listed: the picture is asked for natively.
  EXPECT_EQ(D.CallsWith("2/0x0104/0x0001").size(), 1u);
  EXPECT_TRUE(D.CallsWith("2/0x0103/").empty());
}

// The transfer settings pick the mechanism: the negotiation asks for memory
// only when buffered, and the scan takes the picture by file, memory or
// natively. A palette picture stays on the file path; by memory it falls
// back to a native transfer.
TEST(TWainTransfer, TheSettingsPickTheMechanism) {
  struct {
    const char* Name;
    bool File, Buffered;
    Integer PixelType;  // 3: palette
    bool AsksForMemory;
    const char* Transfer;  // the image triplet asked for
  } const Cases[] = {
      {"buffered", false, true, TWPT_GRAY, true, "2/0x0103/"},
      {"native", false, false, TWPT_GRAY, false, "2/0x0104/"},
      {"file", true, false, TWPT_GRAY, false, "2/0x0105/"},
      {"file before buffered", true, true, TWPT_GRAY, false, "2/0x0105/"},
      {"file, palette", true, false, 3, false, "2/0x0105/"},
      {"buffered, palette", false, true, 3, true, "2/0x0104/"},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TFakeDSM D;
    BasicCaps(D);
    D.Pictures.push_back(Picture(2, 2, 8, K.PixelType));
    TAcquire A;
    A.Settings.CapabilitiesValid = true;
    A.Settings.SetFileTransfer(K.File);
    A.Settings.SetBufferedTransfer(K.Buffered);
    ASSERT_TRUE(LKTW_GetCapabilities(A.Settings, A.Settings.Caps(), true, A.Settings.Shared(), nullptr));
    EXPECT_EQ(D.CallsWith("/0x0006 cap=0x0103").size(), K.AsksForMemory ? 1u : 0u);
    D.Calls.clear();
    A.Run();
    for (const char* Triplet : {"2/0x0103/", "2/0x0104/", "2/0x0105/"})
      EXPECT_EQ(D.CallsWith(Triplet).empty(), std::string(Triplet) != K.Transfer) << Triplet;
  }
}

// A resolution the source does not answer is emptied; the one it answers
// is read, whichever of the two it is.
TEST(TWainNegotiation, EachResolutionReadOrEmptiedOnItsOwn) {
  for (const bool XAnswered : {true, false}) {
    SCOPED_TRACE(XAnswered);
    TFakeDSM D;
    BasicCaps(D);
    D.Caps.erase(ICAP_XRESOLUTION);
    D.Caps[XAnswered ? ICAP_XRESOLUTION : ICAP_YRESOLUTION] = {TWON_ONEVALUE, TWTY_FIX32, {FixBits(150)}};
    TLKTWainParams Settings(nullptr);
    TLKTWSourceCaps Caps;
    Caps.XResolution.Add(72);
    Caps.YResolution.Add(72);
    ASSERT_TRUE(LKTW_GetCapabilities(Settings, Caps, false, Settings.Shared(), nullptr));
    TLKDoubleList& Answered = XAnswered ? Caps.XResolution : Caps.YResolution;
    TLKDoubleList& Silent = XAnswered ? Caps.YResolution : Caps.XResolution;
    EXPECT_EQ(Answered.GetCurrentValue(), 150);
    EXPECT_EQ(Silent.GetCount(), 0);
  }
}

TEST(TWainTransfer, BufferedRgbStripsLandSwappedInPlace) {
  TFakeDSM D;
  BasicCaps(D);
  D.Pictures.push_back(Picture(3, 5, 24, TWPT_RGB));
  TAcquire A;
  ASSERT_TRUE(A.Run());
  ASSERT_EQ(A.Bitmap.GetPixelFormat(), lk24RGB);
  ASSERT_EQ(A.Bitmap.GetWidth(), 3);
  ASSERT_EQ(A.Bitmap.GetHeight(), 5);
  for (Integer y = 0; y < 5; ++y) {
    auto* Row = static_cast<uint8_t*>(A.Bitmap.GetScanLine(y));
    for (Integer x = 0; x < 3; ++x) {
      EXPECT_EQ(Row[x * 3 + 2], y * 16 + x * 3 + 0) << x << "," << y;  // red
      EXPECT_EQ(Row[x * 3 + 0], y * 16 + x * 3 + 2) << x << "," << y;  // blue
    }
  }
  EXPECT_EQ(A.Params.DPIX, 200);
  EXPECT_EQ(A.Params.DPIY, 100);
  EXPECT_EQ(A.Params.BITSPERSAMPLE, 8);
  EXPECT_EQ(A.Params.SAMPLESPERPIXEL, 3);
}

TEST(TWainTransfer, GreyDepthsByNativeFlag) {
  struct {
    Integer Bpp;
    bool Native;
    TLKPixelFormat Format;
    uint8_t FirstSample;  // the first pixel's stored byte
  } const Cases[] = {
      {8, false, lk24RGB, 0},  {8, true, lk8g, 0},
      {16, false, lk24RGB, 1},  // the high byte of the first 16-bit value
      {16, true, lk16g, 0},
  };
  for (const auto& C : Cases) {
    TFakeDSM D;
    BasicCaps(D);
    D.Pictures.push_back(Picture(4, 2, C.Bpp, TWPT_GRAY));
    TAcquire A;
    ASSERT_TRUE(A.Run(C.Native)) << C.Bpp;
    EXPECT_EQ(A.Bitmap.GetPixelFormat(), C.Format) << C.Bpp << C.Native;
    EXPECT_EQ(static_cast<uint8_t*>(A.Bitmap.GetScanLine(0))[0], C.FirstSample) << C.Bpp << C.Native;
  }
  // Line art keeps its bits with the flag as without it.
  for (const bool Native : {false, true}) {
    TFakeDSM D;
    BasicCaps(D);
    D.Pictures.push_back(Picture(4, 2, 1, TWPT_GRAY));
    TAcquire A;
    ASSERT_TRUE(A.Run(Native)) << Native;
    EXPECT_EQ(A.Bitmap.GetPixelFormat(), lk1g) << Native;
  }
}

// A buffered scan into a bitmap that holds an older picture of the same
// size shows only what the source sent: the bits past a line-art row's last
// pixel, and the rows and columns the source never sends, read zero (also
// when the length is known only at the end).
TEST(TWainTransfer, BufferedPictureHoldsOnlyWhatTheSourceSent) {
  const struct {
    const char* What;
    Integer W, H, Bpp;
    Integer SentRows;
    TW_UINT32 StripColumns;  // 0: the width
    bool UnknownLength;
    TLKPixelFormat Format;
    std::vector<std::vector<uint8_t>> Rows;  // each row's pixel bytes
  } Cases[] = {
      {"line art, half a byte a row", 4, 2, 1, 2, 0, false, lk1g, {{0x00}, {0x10}}},
      {"line art, 10 pixels a row", 10, 2, 1, 2, 0, false, lk1g, {{0x00, 0x00}, {0x10, 0x00}}},
      {"line art, length known at the end", 10, 2, 1, 2, 0, true, lk1g, {{0x00, 0x00}, {0x10, 0x00}}},
      {"grey, rows never sent", 2, 4, 8, 2, 0, false, lk8g, {{0, 1}, {16, 17}, {0, 0}, {0, 0}}},
      {"grey, columns never sent", 4, 2, 8, 2, 2, false, lk8g, {{0, 1, 0, 0}, {16, 17, 0, 0}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TFakeDSM D;
    BasicCaps(D);
    TFakePicture P = Picture(C.W, C.H, C.Bpp, TWPT_GRAY);
    P.Rows.resize(size_t(P.BytesPerRow) * C.SentRows);
    P.StripColumns = C.StripColumns;
    if (C.UnknownLength) {
      P.Info.ImageLength = -1;
      P.FinalLength = C.H;
    }
    D.Pictures.push_back(P);
    TAcquire A;
    A.Bitmap.Allocate(C.W, C.H, C.Format);
    for (Integer y = 0; y < C.H; ++y) std::memset(A.Bitmap.GetScanLine(y), 0xFF, size_t(A.Bitmap.GetRowLen()));
    ASSERT_TRUE(A.Run(true));
    ASSERT_EQ(A.Bitmap.GetPixelFormat(), C.Format);
    for (Integer y = 0; y < C.H; ++y) {
      const auto* Row = static_cast<const uint8_t*>(A.Bitmap.GetScanLine(y));
      EXPECT_EQ(std::vector<uint8_t>(Row, Row + C.Rows[size_t(y)].size()), C.Rows[size_t(y)]) << "row " << y;
    }
  }
}

TEST(TWainTransfer, UnknownLengthArrivesWholeOrNotAtAll) {
  for (Integer Final : {5, -1}) {
    TFakeDSM D;
    BasicCaps(D);
    TFakePicture P = Picture(2, 5, 8, TWPT_GRAY);
    P.Info.ImageLength = -1;
    P.FinalLength = Final;
    D.Pictures.push_back(P);
    TAcquire A;
    bool Got = A.Run(true);
    if (Final > 0) {
      ASSERT_TRUE(Got);
      ASSERT_EQ(A.Bitmap.GetHeight(), 5);
      EXPECT_EQ(static_cast<uint8_t*>(A.Bitmap.GetScanLine(4))[1], 4 * 16 + 1);
    } else {
      // Without a final length the strips cannot be placed: no picture.
      EXPECT_FALSE(Got);
    }
  }
}

TEST(TWainTransfer, OddSourcesEndCleanly) {
  // A source that answers "more" for ever without rows: the 65th empty
  // strip in a row ends the transfer, for a tall picture long before the
  // strips its height allows, in a memory handle as in a plain block.
  const struct {
    Integer Rows;
    bool Handle;
  } Endless[] = {{3, true}, {300, true}, {300, false}};
  for (const auto& [Rows, Handle] : Endless) {
    SCOPED_TRACE(testing::Message() << Rows << (Handle ? " rows, handle" : " rows, block"));
    TFakeDSM D;
    BasicCaps(D);
    TFakePicture P = Picture(2, Rows, 8, TWPT_GRAY);
    P.EndlessSuccess = true;
    D.Pictures.push_back(P);
    TAcquire A;
    A.Settings.SetUseMemoryHandle(Handle);
    EXPECT_FALSE(A.Run());
    EXPECT_EQ(D.CallsWith("2/0x0103/").size(), 65u);
  }
  // Strips claiming columns past the width and an x offset inside it.
  {
    TFakeDSM D;
    BasicCaps(D);
    TFakePicture P = Picture(4, 3, 8, TWPT_GRAY);
    P.StripColumns = 1000;
    P.StripXOffset = 2;
    D.Pictures.push_back(P);
    TAcquire A;
    EXPECT_TRUE(A.Run(true));
    EXPECT_EQ(static_cast<uint8_t*>(A.Bitmap.GetScanLine(1))[3], 16 + 1);
  }
  // A transfer that fails midway: no picture, the failure recorded.
  {
    TFakeDSM D;
    BasicCaps(D);
    TFakePicture P = Picture(2, 6, 8, TWPT_GRAY);
    P.FailMidway = true;
    D.Pictures.push_back(P);
    TAcquire A;
    EXPECT_FALSE(A.Run());
    EXPECT_EQ(A.Settings.LastReturnCode, TWRC_FAILURE);
    EXPECT_EQ(A.Settings.LastErrorText, LKTW_ConditionText(TWCC_OPERATIONERROR));
  }
}

TEST(TWainTransfer, ASourceThatVanishesEndsTheScan) {
  TFakeDSM D;
  BasicCaps(D);
  D.Pictures.push_back(Picture(2, 2, 8, TWPT_GRAY));
  D.VanishWhenEnabled = true;
  TAcquire A;
  EXPECT_FALSE(A.Run());  // returns instead of waiting for events for ever
  EXPECT_EQ(A.Settings.LastReturnCode, TWRC_FAILURE);
}

TEST(TWainConnection, OtherWindowsTakeNoInputWhileAModalScanRuns) {
  // Every way a modal scan ends: a picture, a transfer that fails, a
  // source that vanishes, a source that cannot start. (The user's cancel is
  // in the source dialog's test.)
  struct TCase {
    const char* What;
    bool Ok;
    std::function<void(TFakeDSM&, TAcquire&)> Script;
  } Cases[] = {
      {"picture", true, [](TFakeDSM& D, TAcquire&) { D.Pictures.push_back(Picture(2, 2, 8, TWPT_GRAY)); }},
      {"failed transfer", false,
       [](TFakeDSM& D, TAcquire&) {
         TFakePicture P = Picture(2, 6, 8, TWPT_GRAY);
         P.FailMidway = true;
         D.Pictures.push_back(P);
       }},
      {"device gone", false,
       [](TFakeDSM& D, TAcquire&) {
         D.Pictures.push_back(Picture(2, 2, 8, TWPT_GRAY));
         D.VanishWhenEnabled = true;
       }},
      {"cannot start", false, [](TFakeDSM& D, TAcquire&) { D.Vanished = true; }},
  };
  QWidget Other;
  Other.resize(120, 80);
  Other.show();
  QWidget Closed;  // shown before the scan, closed by then: left alone
  Closed.show();
  for (const TCase& C : Cases) {
    TFakeDSM D;
    BasicCaps(D);
    TAcquire A;
    C.Script(D, A);
    int Looked = 0;
    bool EnabledMeanwhile = true;
    QTimer Probe;
    QObject::connect(&Probe, &QTimer::timeout, [&] {
      ++Looked;
      EnabledMeanwhile = EnabledMeanwhile && Other.isEnabled();
      Closed.hide();
    });
    Probe.start(0);
    EXPECT_EQ(A.Run(), C.Ok) << C.What;
    Probe.stop();
    if (std::string(C.What) != "cannot start") {
      EXPECT_GT(Looked, 0) << C.What;
      EXPECT_FALSE(EnabledMeanwhile) << C.What;
    }
    EXPECT_TRUE(Other.isEnabled()) << C.What;
    EXPECT_TRUE(Closed.isEnabled()) << C.What;
    Closed.show();
  }
}

// The modal scan's loop runs the program's events while it waits: here the
// source announces its page only once an event posted before the scan ran
// (the source gives up after a few seconds of polls without one).
TEST(TWainConnection, AModalScanRunsTheProgramsEventsWhileItWaits) {
  TFakeDSM D;
  BasicCaps(D);
  D.Pictures.push_back(Picture(2, 2, 8, TWPT_GRAY));
  D.HoldEvents = true;
  D.PollsLeft = 2000;
  TAcquire A;
  QTimer::singleShot(0, [&] { D.XferPending = true; });
  EXPECT_TRUE(A.Run());
  EXPECT_EQ(A.Bitmap.GetWidth(), 2);
}

TEST(TWainTransfer, MultiPlacesEachPageFromItsFirstStrip) {
  TFakeDSM D;
  BasicCaps(D);
  for (int i = 0; i < 3; ++i) D.Pictures.push_back(Picture(2, 3, 8, TWPT_GRAY));
  TLKTWainParams Settings(nullptr);
  TIOParamsVals Params;
  std::vector<uint8_t> LastRows;
  int Pages = 0;
  auto Each = [&](TLKBitmap* B, TObject*&) {
    ++Pages;
    LastRows.assign(static_cast<uint8_t*>(B->GetScanLine(0)), static_cast<uint8_t*>(B->GetScanLine(0)) + 3);
  };
  EXPECT_TRUE(LKTW_Acquire(nullptr, true, Each, Settings, &Params, nullptr, Settings.Shared(), nullptr, false));
  EXPECT_EQ(Pages, 3);
  EXPECT_EQ(LastRows[0], 0);  // the third page's first row is still its row 0
}

// A buffered page the source fails midway, its dialog hidden: with a
// progress record the failure stops the scan before the next page (and says
// so there); without one the scan goes on with the next page.
TEST(TWainTransfer, MultiPageFailedMidwayStopsAScanWithProgress) {
  for (const bool WithProgress : {true, false}) {
    SCOPED_TRACE(WithProgress);
    TFakeDSM D;
    BasicCaps(D);
    TFakePicture Failing = Picture(2, 6, 8, TWPT_GRAY);
    Failing.FailMidway = true;
    D.Pictures.push_back(Failing);
    D.Pictures.push_back(Picture(2, 6, 8, TWPT_GRAY));
    TAcquire A;
    A.Settings.ShowSourceDialog = false;
    int Pages = 0;
    auto Each = [&](TLKBitmap*, TObject*&) { ++Pages; };
    const bool Got = LKTW_Acquire(nullptr, true, Each, A.Settings, &A.Params, WithProgress ? &A.Progress : nullptr,
                                  A.Settings.Shared(), nullptr, false);
    EXPECT_EQ(Got, !WithProgress);
    EXPECT_EQ(Pages, WithProgress ? 0 : 1);
    EXPECT_EQ(LKAborted(A.Progress), WithProgress);
  }
}

// A scan ends by disabling and closing the source and closing the manager,
// whose module stays loaded for the next scan. Without negotiation the
// settings are switched to file transfers.
TEST(TWainConnection, AScanClosesWhatItOpenedAndKeepsTheManager) {
  for (const bool NoNegotiation : {false, true}) {
    SCOPED_TRACE(NoNegotiation);
    TFakeDSM D;
    BasicCaps(D);
    D.Pictures.push_back(Picture(2, 2, 8, TWPT_GRAY));
    TAcquire A;
    A.Settings.NoCapabilityNegotiation = NoNegotiation;
    EXPECT_EQ(A.Run(), !NoNegotiation);  // the scripted source writes no files
    EXPECT_EQ(A.Settings.GetFileTransfer(), NoNegotiation);
    ASSERT_GE(D.Calls.size(), 3u);
    const std::vector<std::string> Last(D.Calls.end() - 3, D.Calls.end());
    char Close[3][40];
    std::snprintf(Close[0], sizeof Close[0], "DS %u/0x%04X/0x%04X", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS);
    std::snprintf(Close[1], sizeof Close[1], "DSM %u/0x%04X/0x%04X", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS);
    std::snprintf(Close[2], sizeof Close[2], "DSM %u/0x%04X/0x%04X", DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM);
    EXPECT_EQ(Last, (std::vector<std::string>{Close[0], Close[1], Close[2]}));
    EXPECT_NE(A.Settings.Shared().Module, nullptr);
    EXPECT_NE(A.Settings.Shared().Entry, nullptr);
  }
}

TEST(TWainConnection, NoManagerGivesEmptyResults) {
  TLKDSMEntry Old = LKTWSetManagerEntry(nullptr);
  TAcquire A;
  EXPECT_FALSE(A.Run());
  EXPECT_NE(A.Settings.Shared().ProxyWindow, nullptr);  // the proxy window is still made and kept
  EXPECT_EQ(A.Settings.GetSourceCount(), 0);
  std::string Name = "x";
  EXPECT_FALSE(LKTW_SelectImageSource(Name, A.Settings.Shared(), nullptr));
  EXPECT_EQ(Name, "");
  LKTWSetManagerEntry(Old);
}

TEST(TWainConnection, ConditionTexts) {
  EXPECT_EQ(LKTW_ConditionText(0), "Operation worked.");
  EXPECT_EQ(LKTW_ConditionText(20), "Transfer failed because of a feeder error");
  EXPECT_EQ(LKTW_ConditionText(21), "Transfer failed because of a feeder error");
  EXPECT_EQ(LKTW_ConditionText(7), "Unknown Condition 7");
  EXPECT_EQ(LKTW_ConditionText(8), "Unknown Condition 8");
  EXPECT_EQ(LKTW_ConditionText(9), "Unrecognized operation triplet.");
  EXPECT_EQ(LKTW_ConditionText(65535), "Unknown Condition 65535");
}

TEST(TWainConnection, LogsItsSteps) {
  TFakeDSM D;
  BasicCaps(D);
  D.Pictures.push_back(Picture(2, 2, 8, TWPT_GRAY));
  std::string Log = testing::TempDir() + "twain_log.txt";
  std::ofstream(Log) << "from an earlier run\n";
  TAcquire A;
  A.Settings.SetLogFile(Log);
  EXPECT_TRUE(lkgTWainLogFile);
  const std::time_t Before = std::time(nullptr);
  A.Run();
  const std::time_t After = std::time(nullptr);
  A.Settings.SetLogFile("");
  EXPECT_FALSE(lkgTWainLogFile);
  std::ifstream In(Log);
  std::string All((std::istreambuf_iterator<char>(In)), {});
  for (const char* Line :
       {" : LKTW_Acquire\n", " : LKTW_GetSourceList\n", " :   LKTW_OpenSourceManager : Ok\n",
        " : GetCapability : $0101\n", " :   LKTW_SetCapabilities : ICAP_PIXELTYPE\n", " : LKTW_AbortAllPendingXfers\n",
        " : LKTW_DisableSource\n", " : LKTW_CloseSource\n",
        " :   LKTW_UnloadSourceManager not Unloaded, for future uses\n", " :   LKTW_Acquire : end\n"})
    EXPECT_NE(All.find(Line), std::string::npos) << Line;
  EXPECT_EQ(All.find("earlier"), std::string::npos);  // a new log starts empty
  // Each line starts with the local date and time of its writing.
  std::istringstream Lines(All);
  for (std::string Line; std::getline(Lines, Line);) {
    std::tm Stamp{};
    const char* Rest = strptime(Line.c_str(), "%Y-%m-%d %H:%M:%S : ", &Stamp);
    ASSERT_NE(Rest, nullptr) << Line;
    Stamp.tm_isdst = -1;
    const std::time_t T = std::mktime(&Stamp);
    EXPECT_GE(T, Before - 1) << Line;
    EXPECT_LE(T, After + 1) << Line;
  }
  std::remove(Log.c_str());
}

}  // namespace
