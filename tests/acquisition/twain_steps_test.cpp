// The scanner connection step by step against a scripted manager: each
// step's state and request, the settings' source list and lazy reads, the
// transfers called directly, the strip copy, the file transfer's name, the
// image layout and the closing of a modeless connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <tuple>
#include <unistd.h>

#include "acquisition/imscan.h"
#include "core/lkbitmap.h"
#include "core/lkfilebuffer.h"
#include "core/lkioglobals.h"
#include "io/lkparams.h"
#include "tests/acquisition/fake_dsm.h"

namespace twain_steps_test {

// The text the scripted manager records for a request.
std::string Request(bool ToSource, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG) {
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%s %u/0x%04X/0x%04X", ToSource ? "DS" : "DSM", DG, DAT, MSG);
  return Buf;
}

// The capabilities a negotiation reads, buffered transfers allowed.
void StepCaps(TFakeDSM& D) {
  D.Caps[ICAP_UNITS] = {TWON_ONEVALUE, TWTY_UINT16, {0}};
  D.Caps[ICAP_PIXELFLAVOR] = {TWON_ONEVALUE, TWTY_UINT16, {0}};
  D.Caps[ICAP_PIXELTYPE] = {TWON_ENUMERATION, TWTY_UINT16, {0, 1, 2}, 1};
  D.Caps[ICAP_PLANARCHUNKY] = {TWON_ONEVALUE, TWTY_UINT16, {0}};
  D.Caps[ICAP_XFERMECH] = {TWON_ENUMERATION, TWTY_UINT16, {0, 2}, 0};
  D.Caps[ICAP_XRESOLUTION] = {TWON_ONEVALUE, TWTY_FIX32, {LKFix32Bits(300)}};
  D.Caps[CAP_FEEDERENABLED] = {TWON_ONEVALUE, TWTY_BOOL, {0}};
  D.Caps[CAP_INDICATORS] = {TWON_ONEVALUE, TWTY_BOOL, {1}};
  D.Caps[CAP_DUPLEXENABLED] = {TWON_ONEVALUE, TWTY_BOOL, {0}};
}

// A grey page of W x H whose bytes carry the page number, row and column.
TFakePicture Page(Integer W, Integer H, Integer Number) {
  std::vector<uint8_t> Rows(size_t(W) * H);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) Rows[size_t(y) * W + x] = static_cast<uint8_t>(Number * 64 + y * 8 + x);
  return GreyFakePicture(W, H, 100, 100, std::move(Rows));
}

// A connection of Settings brought to state 5 (source enabled) step by step.
struct TOpened {
  TLKTWConnection C;
  explicit TOpened(TLKTWainParams& Settings) {
    C.Settings = &Settings;
    C.Shared = &Settings.Shared();
    C.Params = &Params;
  }
  bool Enable() {
    return LKTW_LoadSourceManager(C) && LKTW_OpenSourceManager(C) && LKTW_OpenSource(C) && LKTW_EnableSource(C);
  }
  TIOParamsVals Params;
};

TEST(TWainSteps, TheFirstFailureStaysRecorded) {
  TFakeDSM D;
  StepCaps(D);
  {
    // No manager: the load fails in state 1, with no codes to ask for; a
    // later failure does not replace it.
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    TLKDSMEntry Old = LKTWSetManagerEntry(nullptr);
    EXPECT_FALSE(LKTW_LoadSourceManager(O.C));
    EXPECT_FALSE(LKTW_OpenSourceManager(O.C));
    LKTWSetManagerEntry(Old);
    EXPECT_EQ(O.C.FailState, 1);
    EXPECT_EQ(O.C.FailReturnCode, 0);
    EXPECT_EQ(O.C.FailConditionCode, 0);
    // Closing clears the code of the last answer, whatever it closed.
    O.C.ReturnCode = TWRC_FAILURE;
    LKTW_CloseSource(O.C);
    EXPECT_EQ(O.C.ReturnCode, TWRC_SUCCESS);
    LKTW_FreeResources(Settings.Shared(), nullptr);
  }
  {
    // A source that fails when enabled: state 5 with the source's codes.
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    D.Vanished = true;
    EXPECT_FALSE(O.Enable());
    D.Vanished = false;
    EXPECT_EQ(O.C.FailState, 5);
    EXPECT_EQ(O.C.FailReturnCode, TWRC_FAILURE);
    EXPECT_EQ(O.C.FailConditionCode, TWCC_BUMMER);
    LKTW_CloseSource(O.C);
    LKTW_CloseSourceManager(O.C);
    LKTW_UnloadSourceManager(O.C, true);
    LKTW_FreeResources(Settings.Shared(), nullptr);
  }
}

// The condition code of a failure comes from the manager while no source is
// open and from the source once it is; before the manager is open there is
// nobody to ask and the code is a sequence error.
TEST(TWainSteps, AFailuresConditionIsAskedOfWhoeverIsOpen) {
  struct {
    const char* What;
    bool RefuseManager, RefuseSource, RefuseEnable;
    Integer FailState;
    TW_UINT16 Condition;
  } const Cases[] = {
      {"the manager refuses to open", true, false, false, 3, TWCC_SEQERROR},
      {"the manager cannot open the source", false, true, false, 4, TWCC_LOWMEMORY},
      {"the source refuses to be enabled", false, false, true, 5, TWCC_BADVALUE},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.What);
    TFakeDSM D;
    D.Condition = TWCC_BADVALUE;
    D.ManagerCondition = TWCC_LOWMEMORY;
    if (K.RefuseManager) D.OpenManagerAnswer = TWRC_FAILURE;
    if (K.RefuseSource) D.OpenSourceAnswer = TWRC_FAILURE;
    if (K.RefuseEnable) D.EnableAnswer = TWRC_FAILURE;
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    EXPECT_FALSE(O.Enable());
    EXPECT_EQ(O.C.State, K.FailState - 1);
    EXPECT_EQ(O.C.FailState, K.FailState);
    EXPECT_EQ(O.C.FailReturnCode, TWRC_FAILURE);
    EXPECT_EQ(O.C.FailConditionCode, K.Condition);
    EXPECT_EQ(Settings.LastReturnCode, TWRC_FAILURE);
    EXPECT_EQ(Settings.LastErrorText, LKTW_ConditionText(K.Condition));
    LKTW_CloseSource(O.C);
    LKTW_CloseSourceManager(O.C);
    LKTW_UnloadSourceManager(O.C, true);
    LKTW_FreeResources(Settings.Shared(), nullptr);
  }
}

TEST(TWainSteps, EachStepMovesTheStateWithItsRequest) {
  TFakeDSM D;
  TLKTWainParams Settings(nullptr);
  TLKTWConnection C;
  C.Settings = &Settings;
  C.Shared = &Settings.Shared();
  ASSERT_EQ(Settings.GetSourceCount(), 2);  // the list is read beforehand, in a connection of its own
  D.Calls.clear();
  struct TStep {
    const char* What;
    std::function<bool()> Run;
    bool Ok;
    Integer State;
    std::vector<std::string> Requests;  // what the step sent, in order
  } const Steps[] = {
      {"load", [&] { return LKTW_LoadSourceManager(C); }, true, 2, {}},
      {"load again", [&] { return LKTW_LoadSourceManager(C); }, true, 2, {}},
      {"open source too early", [&] { return LKTW_OpenSource(C); }, false, 2, {}},
      {"open manager", [&] { return LKTW_OpenSourceManager(C); }, true, 3,
       {Request(false, DG_CONTROL, DAT_PARENT, MSG_OPENDSM)}},
      {"enable too early", [&] { return LKTW_EnableSource(C); }, false, 3, {}},
      {"open source", [&] { return LKTW_OpenSource(C); }, true, 4,
       {Request(false, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST), Request(false, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS)}},
      {"open source again", [&] { return LKTW_OpenSource(C); }, false, 4, {}},
      {"enable", [&] { return LKTW_EnableSource(C); }, true, 5,
       {Request(true, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS)}},
      {"enable again", [&] { return LKTW_EnableSource(C); }, false, 5, {}},
      {"disable", [&] { LKTW_DisableSource(C); return C.Stop; }, true, 4,
       {Request(true, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS)}},
      {"enable once more", [&] { return LKTW_EnableSource(C); }, true, 5,
       {Request(true, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS)}},
      {"close an enabled source", [&] { LKTW_CloseSource(C); return C.Stop; }, true, 3,
       {Request(true, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS),
        Request(false, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS)}},
      {"close manager", [&] { LKTW_CloseSourceManager(C); return true; }, true, 2,
       {Request(false, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM)}},
      {"forget the manager", [&] { LKTW_UnloadSourceManager(C, false); return Settings.Shared().Module != nullptr; },
       true, 1, {}},
      {"take the kept manager", [&] { return LKTW_LoadSourceManager(C); }, true, 2, {}},
      {"unload it", [&] { LKTW_UnloadSourceManager(C, true); return Settings.Shared().Module == nullptr; }, true, 1,
       {}},
  };
  for (const TStep& S : Steps) {
    const size_t Before = D.Calls.size();
    C.Stop = false;
    EXPECT_EQ(S.Run(), S.Ok) << S.What;
    EXPECT_EQ(C.State, S.State) << S.What;
    std::vector<std::string> Sent(D.Calls.begin() + static_cast<std::ptrdiff_t>(Before), D.Calls.end());
    EXPECT_EQ(Sent, S.Requests) << S.What;
  }
}

// The log of a second connection of the same owner: the kept manager is
// taken, not loaded again.
TEST(TWainSteps, ASecondConnectionTakesTheKeptManager) {
  TFakeDSM D;
  TLKTWainParams Settings(nullptr);
  const String Log = testing::TempDir() + "twain_steps_kept.txt";
  auto Lines = [&] {
    std::ifstream In(Log);
    std::vector<std::string> Out;
    for (std::string L; std::getline(In, L);)
      if (L.find("LKTW_LoadSourceManager") != std::string::npos) Out.push_back(L.substr(L.find(" : ") + 3));
    return Out;
  };
  Settings.SetLogFile(Log);
  TLKTWConnection First;
  First.Shared = &Settings.Shared();
  ASSERT_TRUE(LKTW_LoadSourceManager(First));
  LKTW_UnloadSourceManager(First, false);
  TLKTWConnection Second;
  Second.Shared = &Settings.Shared();
  ASSERT_TRUE(LKTW_LoadSourceManager(Second));
  EXPECT_EQ(Second.Entry, First.Shared->Entry);
  Settings.SetLogFile("");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"LKTW_LoadSourceManager", "  LKTW_LoadSourceManager : Ok",
                                               "LKTW_LoadSourceManager", "  LKTW_LoadSourceManager : already loaded"}));
  std::remove(Log.c_str());
}

// The hook serves only an enabled source, starts no transfer inside a
// running one, and gives a source up after more than 100 failed polls.
TEST(TWainSteps, MessageHookServesAnEnabledSourceOneTransferAtATime) {
  const std::string Poll = Request(true, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT);
  const std::string Info = Request(true, DG_IMAGE, DAT_IMAGEINFO, MSG_GET);
  {
    TFakeDSM D;
    D.Pictures.push_back(Page(2, 2, 0));
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    ASSERT_TRUE(LKTW_LoadSourceManager(O.C) && LKTW_OpenSourceManager(O.C) && LKTW_OpenSource(O.C));
    D.XferPending = true;
    D.Calls.clear();
    EXPECT_FALSE(LKTW_MessageHook(O.C));  // open, not enabled
    EXPECT_TRUE(D.Calls.empty());
    EXPECT_EQ(O.C.State, 4);
  }
  {
    TFakeDSM D;
    D.Pictures.push_back(Page(2, 2, 0));
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    ASSERT_TRUE(O.Enable());
    O.C.InTransfer = true;
    D.Calls.clear();
    EXPECT_TRUE(LKTW_MessageHook(O.C));  // the source's event, taken and dropped
    EXPECT_EQ(D.Calls, std::vector<std::string>{Poll});
    EXPECT_EQ(O.C.State, 5);
    EXPECT_TRUE(O.C.InTransfer);
  }
  {
    TFakeDSM D;
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    ASSERT_TRUE(O.Enable());
    D.Vanished = true;
    for (int i = 0; i < 100; ++i) LKTW_MessageHook(O.C);
    EXPECT_FALSE(O.C.Done);
    EXPECT_FALSE(O.C.Stop);
    LKTW_MessageHook(O.C);
    EXPECT_TRUE(O.C.Done);
    EXPECT_TRUE(O.C.Stop);
    EXPECT_EQ(D.CallsWith(Info).size(), 0u);
  }
  // A transfer that leaves the source enabled lets the next announcement
  // in; the user's close request after a picture came disables the source
  // without cancelling.
  {
    TFakeDSM D;
    D.Pictures.push_back(Page(2, 2, 0));
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    TLKBitmap B;
    O.C.Bitmap = &B;
    ASSERT_TRUE(O.Enable());
    EXPECT_TRUE(LKTW_MessageHook(O.C));
    ASSERT_TRUE(O.C.Transferred);
    ASSERT_FALSE(O.C.Done);
    ASSERT_EQ(O.C.State, 5);
    D.Pictures.push_back(Page(2, 2, 1));
    D.XferPending = true;
    EXPECT_TRUE(LKTW_MessageHook(O.C));
    EXPECT_EQ(D.CallsWith(Info).size(), 2u);
    EXPECT_EQ(static_cast<Byte*>(B.GetScanLine(0))[0], 64);  // the second page's
    D.XferPending = D.AskToClose = true;
    EXPECT_TRUE(LKTW_MessageHook(O.C));
    EXPECT_EQ(O.C.State, 4);
    EXPECT_FALSE(O.C.Cancelled);
  }
}

TEST(TWainSteps, OpenSourceTakesTheSelectedNameOrTheDefault) {
  TFakeDSM D;
  D.Sources = {"Fake Scanner", "Other", "Third"};
  TLKTWainParams Settings(nullptr);
  Settings.SetSelectedSource(1);
  D.Calls.clear();
  {
    TOpened O(Settings);
    ASSERT_TRUE(LKTW_LoadSourceManager(O.C) && LKTW_OpenSourceManager(O.C));
    EXPECT_TRUE(LKTW_OpenSource(O.C));
    EXPECT_EQ(LKTWProductName(O.C.SourceId), "Other");
    EXPECT_EQ(D.CallsWith(Request(false, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT)).size(), 1u);
  }
  // The selected source is gone: the walk ends at the end of the list and
  // the zeroed identity opens the manager's default source.
  D.Sources = {"Fake Scanner"};
  TOpened O(Settings);
  ASSERT_TRUE(LKTW_LoadSourceManager(O.C) && LKTW_OpenSourceManager(O.C));
  EXPECT_TRUE(LKTW_OpenSource(O.C));
  EXPECT_EQ(O.C.State, 4);
  EXPECT_EQ(LKTWProductName(O.C.SourceId), "");  // the manager was asked for no name
}

TEST(TWainSteps, AbortAllPendingXfersEndsTheCurrentAndResetsTheRest) {
  struct {
    const char* What;
    Integer State;
    int Pages;
    std::vector<TW_UINT16> Messages;  // pending-transfer messages sent
    Integer After;
  } const Cases[] = {
      {"transferring, more pending", 7, 3, {MSG_ENDXFER, MSG_RESET}, 5},
      {"transferring the last", 7, 1, {MSG_ENDXFER}, 5},
      {"ready", 6, 2, {MSG_RESET}, 5},
      {"enabled, nothing pending", 5, 0, {}, 5},
  };
  for (const auto& K : Cases) {
    TFakeDSM D;
    for (int i = 0; i < K.Pages; ++i) D.Pictures.push_back(Page(2, 2, i));
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    ASSERT_TRUE(O.Enable()) << K.What;
    O.C.State = K.State;
    D.Calls.clear();
    LKTW_AbortAllPendingXfers(O.C);
    std::vector<std::string> Expected;
    for (TW_UINT16 M : K.Messages) Expected.push_back(Request(true, DG_CONTROL, DAT_PENDINGXFERS, M));
    EXPECT_EQ(D.Calls, Expected) << K.What;
    EXPECT_EQ(O.C.State, K.After) << K.What;
    EXPECT_TRUE(D.Pictures.empty()) << K.What;
  }
}

TEST(TWainSteps, SourceListKeepsNamedSourcesAndFreeResourcesUnloads) {
  TFakeDSM D;
  D.Sources = {"First", "", "Second"};
  TLKTWainShared Shared;
  std::vector<TW_IDENTITY> List(5);
  LKTW_GetSourceList(List, Shared, nullptr);
  // Each identity holds only what the manager wrote into an empty record
  // (nothing of the unnamed source's answer before it).
  ASSERT_EQ(List.size(), 2u);
  for (const auto& [At, Id, Name] : {std::tuple<size_t, TW_UINT32, const char*>{0, 1, "First"}, {1, 3, "Second"}}) {
    TW_IDENTITY Expected{};
    Expected.Id = Id;
    std::strncpy(Expected.ProductName, Name, 33);
    EXPECT_EQ(std::memcmp(&List[At], &Expected, sizeof Expected), 0) << Name;
    EXPECT_EQ(LKTWProductName(List[At]), Name);
  }
  // A connection of its own, asking until the end of the list.
  const auto Identity = [](TW_UINT16 MSG) { return Request(false, DG_CONTROL, DAT_IDENTITY, MSG); };
  EXPECT_EQ(D.Calls, (std::vector<std::string>{Request(false, DG_CONTROL, DAT_PARENT, MSG_OPENDSM),
                                               Identity(MSG_GETFIRST), Identity(MSG_GETNEXT), Identity(MSG_GETNEXT),
                                               Identity(MSG_GETNEXT),
                                               Request(false, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM)}));
  // The manager and the proxy window stay for the next connection ...
  EXPECT_NE(Shared.Module, nullptr);
  EXPECT_NE(Shared.ProxyWindow, nullptr);
  // ... until the resources are freed.
  LKTW_FreeResources(Shared, nullptr);
  EXPECT_EQ(Shared.Module, nullptr);
  EXPECT_EQ(Shared.Entry, nullptr);
  EXPECT_EQ(Shared.ProxyWindow, nullptr);

  // A manager that never ends its list is cut off.
  D.Sources.assign(5000, "Same");
  LKTW_GetSourceList(List, Shared, nullptr);
  EXPECT_EQ(List.size(), 4096u);
  LKTW_FreeResources(Shared, nullptr);

  TLKDSMEntry Old = LKTWSetManagerEntry(nullptr);
  LKTW_GetSourceList(List, Shared, nullptr);
  EXPECT_TRUE(List.empty());
  EXPECT_NE(Shared.ProxyWindow, nullptr);
  LKTW_FreeResources(Shared, nullptr);
  LKTWSetManagerEntry(Old);
}

TEST(TWainParams, SourceListIsReadOnceAndASelectionReadsAtOnce) {
  TFakeDSM D;
  StepCaps(D);
  D.Sources = {"Fake Scanner", "Other"};
  TLKTWainParams P(nullptr);
  const std::string First = Request(false, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST);
  EXPECT_TRUE(D.Calls.empty());
  EXPECT_FALSE(P.SourceListValid);
  P.FillSourceListData();
  EXPECT_TRUE(P.SourceListValid);
  EXPECT_EQ(P.GetSourceCount(), 2);
  EXPECT_EQ(D.CallsWith(First).size(), 1u);  // read once, not per getter

  // Selecting another source reads its capabilities at once ...
  D.Calls.clear();
  P.SetSelectedSource(1);
  EXPECT_TRUE(P.CapabilitiesValid);
  EXPECT_FALSE(D.CallsWith("cap=").empty());
  EXPECT_EQ(P.Caps().PixelType.GetCurrentValue(), 1);
  // ... selecting it again reads nothing.
  D.Calls.clear();
  P.SetSelectedSource(1);
  EXPECT_TRUE(D.Calls.empty());

  // The default source by prefix, without case; 0 when none matches.
  D.DefaultSource = "oth";
  EXPECT_EQ(P.GetDefaultSource(), 1);
  D.DefaultSource = "Nothing";
  EXPECT_EQ(P.GetDefaultSource(), 0);
  // A fresh object lists the sources first; the first match wins.
  D.Sources = {"Scan A", "Scan B"};
  for (auto [Default, Index] : {std::pair<const char*, Integer>{"scan b", 1}, {"SCAN", 0}}) {
    TLKTWainParams Fresh(nullptr);
    D.DefaultSource = Default;
    EXPECT_EQ(Fresh.GetDefaultSource(), Index) << Default;
  }
  D.Sources = {"Fake Scanner", "Other"};

  // A read from the scanner ignores the valid flag ...
  D.Caps[ICAP_PIXELTYPE].Current = 2;
  EXPECT_TRUE(P.GetFromScanner());
  EXPECT_EQ(P.Caps().PixelType.GetCurrentValue(), 2);
  // ... and reports a source it cannot open, keeping the values.
  P.FreeResources();
  EXPECT_EQ(P.Shared().Module, nullptr);
  EXPECT_EQ(P.Shared().ProxyWindow, nullptr);
  TLKDSMEntry Old = LKTWSetManagerEntry(nullptr);
  P.CapabilitiesValid = false;
  EXPECT_FALSE(P.GetFromScanner());
  EXPECT_FALSE(P.Update());
  EXPECT_TRUE(P.CapabilitiesValid);
  EXPECT_EQ(P.Caps().PixelType.GetCurrentValue(), 2);
  P.FreeResources();
  LKTWSetManagerEntry(Old);
}

// The four texts of a caller's identity, as the manager read them.
std::vector<std::string> IdentityTexts(const TW_IDENTITY& Id) {
  auto Text = [](const char (&T)[34]) { return std::string(T, strnlen(T, sizeof T)); };
  return {Text(Id.Version.Info), Text(Id.Manufacturer), Text(Id.ProductFamily), Text(Id.ProductName)};
}

TEST(TWainParams, TheApplicationIdentityReachesTheManagerCut) {
  TFakeDSM D;
  StepCaps(D);
  D.Pictures.push_back(Page(2, 2, 0));
  TLKTWainParams P(nullptr);
  P.CapabilitiesValid = true;
  P.SetAppVersionInfo("1.2.3 " + std::string(40, 'v'));
  P.SetAppManufacturer("Maker");
  P.SetAppProductFamily("Family");
  P.SetAppProductName("Product");
  EXPECT_EQ(P.GetAppVersionInfo(), ("1.2.3 " + std::string(40, 'v')).substr(0, 32));
  TLKBitmap B;
  TIOParamsVals Params;
  ASSERT_TRUE(LKTW_Acquire(&B, false, nullptr, P, &Params, nullptr, P.Shared(), nullptr, false));
  EXPECT_EQ(D.LastAppInfo, P.GetAppVersionInfo());
  EXPECT_EQ(IdentityTexts(D.LastOrigin),
            (std::vector<std::string>{P.GetAppVersionInfo(), "Maker", "Family", "Product"}));

  // A short connection presents the fixed identity: version 1.0, US English,
  // protocol 1.9, control and image groups, and one blank for each text.
  std::vector<TW_IDENTITY> List;
  LKTW_GetSourceList(List, P.Shared(), nullptr);
  const TW_IDENTITY& Id = D.LastOrigin;
  EXPECT_EQ(Id.Version.MajorNum, 1);
  EXPECT_EQ(Id.Version.MinorNum, 0);
  EXPECT_EQ(Id.Version.Language, TWLG_USA);
  EXPECT_EQ(Id.Version.Country, TWCY_USA);
  EXPECT_EQ(Id.ProtocolMajor, 1);
  EXPECT_EQ(Id.ProtocolMinor, 9);
  EXPECT_EQ(Id.SupportedGroups, TW_UINT32(DG_CONTROL | DG_IMAGE));
  EXPECT_EQ(IdentityTexts(Id), (std::vector<std::string>(4, " ")));
}

TEST(TWainTransfer, XferReadyTakesThePageAndResetsTheFeeder) {
  TFakeDSM D;
  StepCaps(D);
  TLKTWainParams Settings(nullptr);
  {
    // No image information: nothing transferred, the done flag disables.
    TOpened Bare(Settings);
    ASSERT_TRUE(Bare.Enable());
    Bare.C.State = 6;
    const String Log = testing::TempDir() + "twain_steps_imageinfo.txt";
    Settings.SetLogFile(Log);
    LKTW_XferReady(Bare.C);
    Settings.SetLogFile("");
    EXPECT_FALSE(Bare.C.Transferred);
    EXPECT_TRUE(Bare.C.Done);
    std::ifstream In(Log);
    const std::string All((std::istreambuf_iterator<char>(In)), {});
    // The image-information step of LKTW_XferReady says why it failed.
    EXPECT_NE(All.find(" : LKTW_XferReady.ImageInfo : not available!\n"), std::string::npos);
    EXPECT_NE(All.find(" : LKTW_XferReady : ABORTED, image info not available!\n"), std::string::npos);
    std::remove(Log.c_str());
  }
  for (const bool Multi : {false, true}) {
    // Pages whose information the source withholds are all reset.
    D.Pictures = {Page(3, 2, 0), Page(3, 2, 1)};
    D.RefuseInfo = true;
    TOpened O(Settings);
    O.C.Multi = Multi;
    ASSERT_TRUE(O.Enable());
    O.C.State = 6;
    if (Multi) LKTW_XferReadyMulti(O.C);
    else LKTW_XferReady(O.C);
    D.RefuseInfo = false;
    EXPECT_TRUE(O.C.Done) << Multi;
    EXPECT_EQ(O.C.State, 5) << Multi;
    EXPECT_TRUE(D.Pictures.empty()) << Multi;
  }
  for (int i = 0; i < 5; ++i) D.Pictures.push_back(Page(3, 2, i));
  TOpened O(Settings);
  TLKBitmap B;
  O.C.Bitmap = &B;
  O.C.NativePixelFormat = true;
  O.C.TransferMode = 1;
  ASSERT_TRUE(O.Enable());
  O.C.State = 6;
  LKTW_XferReady(O.C);
  EXPECT_TRUE(O.C.Transferred);
  EXPECT_TRUE(O.C.Stop);
  EXPECT_EQ(O.C.State, 5);
  EXPECT_TRUE(D.Pictures.empty());  // the other four pages are reset
  ASSERT_EQ(B.GetPixelFormat(), lk8g);
  ASSERT_EQ(B.GetWidth(), 3);
  EXPECT_EQ(static_cast<Byte*>(B.GetScanLine(1))[2], 0 * 64 + 8 + 2);
  EXPECT_EQ(O.Params.WIDTH, 3);
  EXPECT_EQ(O.Params.DPIX, 100);
}

// The image information of a page, single and multi: the parameters'
// samples, the bitmap's pixel format, the switch to a native transfer of
// what a strip copy cannot place, and sizes of 0 that abort the page.
TEST(TWainTransfer, ImageInformationSetsSamplesFormatAndMode) {
  const std::string Memory = Request(true, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET);
  const std::string Native = Request(true, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET);
  const std::string File = Request(true, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET);
  struct TRow {
    const char* What;
    TW_INT16 Bpp, BitsPerSample, Samples, PixelType, Planar, Compression;
    Integer W, H, Mode;
    bool NativeFlag, Multi;
    std::string Sent;            // the transfer request sent ("" for none)
    Integer OutBits, OutSamples;  // the parameters' samples (99: left as they were)
    TLKPixelFormat Format;
  } const Rows[] = {
      {"1 bit", 1, 1, 1, TWPT_BW, 0, 0, 8, 2, 1, false, false, Memory, 1, 1, lk1g},
      {"4-bit grey", 4, 4, 1, TWPT_GRAY, 0, 0, 2, 2, 1, false, false, Memory, 4, 1, lk24RGB},
      {"8-bit grey", 8, 8, 1, TWPT_GRAY, 0, 0, 2, 2, 1, false, false, Memory, 8, 1, lk24RGB},
      {"8-bit grey kept", 8, 8, 1, TWPT_GRAY, 0, 0, 2, 2, 1, true, false, Memory, 8, 1, lk8g},
      {"16-bit grey", 16, 16, 1, TWPT_GRAY, 0, 0, 2, 2, 1, false, false, Memory, 99, 99, lk24RGB},
      {"RGB", 24, 8, 3, TWPT_RGB, 0, 0, 2, 2, 1, false, false, Memory, 8, 3, lk24RGB},
      {"48-bit RGB", 48, 16, 3, TWPT_RGB, 0, 0, 2, 2, 1, false, false, Memory, 8, 3, lk24RGB},
      {"48-bit RGB kept", 48, 16, 3, TWPT_RGB, 0, 0, 2, 2, 1, true, false, Memory, 16, 3, lk48RGB},
      {"planar RGB goes native", 24, 8, 3, TWPT_RGB, 1, 0, 2, 2, 1, false, false, Native, 8, 3, lk24RGB},
      {"compressed goes native", 8, 8, 1, TWPT_GRAY, 0, 1, 2, 2, 1, false, false, Native, 8, 1, lk24RGB},
      {"palette goes native", 8, 8, 1, 3, 0, 0, 2, 2, 1, false, false, Native, 8, 1, lk24RGB},
      {"a file stays a file", 24, 8, 3, 3, 1, 1, 2, 2, 2, false, false, File, 8, 3, lk24RGB},
      {"no width", 8, 8, 1, TWPT_GRAY, 0, 0, 0, 2, 1, false, false, "", 8, 1, lk24RGB},
      {"no length", 8, 8, 1, TWPT_GRAY, 0, 0, 2, 0, 1, false, false, "", 8, 1, lk24RGB},
      {"1 bit of unnamed samples", 1, 0, 0, TWPT_BW, 0, 0, 8, 2, 1, false, false, Memory, 1, 1, lk24RGB},
      {"multi, 1 bit of unnamed samples", 1, 0, 0, TWPT_BW, 0, 0, 8, 2, 1, false, true, Memory, 1, 1, lk1g},
      {"multi, 8-bit grey", 8, 8, 1, TWPT_GRAY, 0, 0, 2, 2, 1, false, true, Memory, 8, 1, lk24RGB},
      {"multi, planar goes native", 24, 8, 3, TWPT_RGB, 1, 0, 2, 2, 1, false, true, Native, 8, 3, lk24RGB},
      {"multi, no width", 8, 8, 1, TWPT_GRAY, 0, 0, 0, 2, 1, false, true, "", 99, 99, lk24RGB},
      {"multi, no length", 8, 8, 1, TWPT_GRAY, 0, 0, 2, 0, 1, false, true, "", 99, 99, lk24RGB},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.What);
    TFakeDSM D;
    TFakePicture P = GreyFakePicture(R.W, R.H, 0, 0, std::vector<uint8_t>(size_t(R.W) * R.H * 6 + 6, 0x55));
    P.Info.XResolution = {150, 0x8000};  // 150.5: halves go to the even neighbour
    P.Info.YResolution = {99, 0x8000};
    P.Info.BitsPerPixel = R.Bpp;
    P.Info.BitsPerSample[0] = R.BitsPerSample;
    P.Info.SamplesPerPixel = R.Samples;
    P.Info.PixelType = R.PixelType;
    P.Info.Planar = R.Planar;
    P.Info.Compression = R.Compression;
    P.BytesPerRow = static_cast<TW_UINT32>(std::max<Integer>(1, (R.W * R.Bpp + 7) / 8));
    D.Pictures.push_back(P);
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    O.Params.BITSPERSAMPLE = 99;
    O.Params.SAMPLESPERPIXEL = 99;
    TLKBitmap B;
    O.C.Bitmap = &B;
    O.C.TransferMode = R.Mode;
    O.C.NativePixelFormat = R.NativeFlag;
    O.C.Multi = R.Multi;
    TLKPixelFormat Seen = lknull;
    O.C.MultiCallBack = [&](TLKBitmap* Page, TObject*&) { Seen = Page->GetPixelFormat(); };
    ASSERT_TRUE(O.Enable());
    O.C.State = 6;
    D.Calls.clear();
    if (R.Multi) LKTW_XferReadyMulti(O.C);
    else LKTW_XferReady(O.C);
    std::vector<std::string> Sent;
    for (const std::string* T : {&Memory, &Native, &File})
      if (!D.CallsWith(*T).empty()) Sent.push_back(*T);
    EXPECT_EQ(Sent, R.Sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{R.Sent});
    EXPECT_EQ(O.Params.BITSPERSAMPLE, R.OutBits);
    EXPECT_EQ(O.Params.SAMPLESPERPIXEL, R.OutSamples);
    if (R.Sent.empty()) {
      EXPECT_TRUE(O.C.Done);
      EXPECT_FALSE(O.C.Transferred);
      EXPECT_TRUE(D.Pictures.empty());  // the page is dropped
      continue;
    }
    EXPECT_EQ(O.Params.DPIX, 150);
    EXPECT_EQ(O.Params.DPIY, 100);
    EXPECT_EQ(O.Params.WIDTH, R.W);
    EXPECT_EQ(O.Params.HEIGHT, R.H);
    if (R.Sent == Memory) EXPECT_EQ(R.Multi ? Seen : B.GetPixelFormat(), R.Format);
  }
}

// A buffered transfer: the source's caption becomes the file name of a
// single page (emptied when the source has none; a multi-image scan writes
// it after the callback, also with no parameters object), progress in
// percent of the known length after each strip but the last (none for an
// unknown length), and the strips' memory as a handle or a pointer as the
// settings say.
TEST(TWainTransfer, BufferedTransferCaptionProgressAndMemory) {
  struct {
    const char* What;
    bool Caption, Multi, NoParams, UseHandle, UnknownLength;
    String FileName;
    std::vector<Integer> Progress;
    TW_UINT32 Flags;
  } const Cases[] = {
      {"caption", true, false, false, true, false, "abc", {33, 66}, TWMF_APPOWNS | TWMF_HANDLE},
      {"no caption", false, false, false, false, false, "", {33, 66}, TWMF_APPOWNS | TWMF_POINTER},
      {"multi", true, true, false, true, false, "abc", {}, TWMF_APPOWNS | TWMF_HANDLE},
      {"multi, no parameters", true, true, true, true, false, "old", {}, TWMF_APPOWNS | TWMF_HANDLE},
      {"unknown length", true, false, false, true, true, "abc", {}, TWMF_APPOWNS | TWMF_HANDLE},
      {"multi, unknown length", true, true, false, true, true, "abc", {}, TWMF_APPOWNS | TWMF_HANDLE},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.What);
    TFakeDSM D;
    if (K.Caption) D.Caps[CAP_CAPTION] = {TWON_ONEVALUE, TWTY_STR255, {0x00636261}};
    TFakePicture P = Page(2, 6, 0);
    if (K.UnknownLength) {
      P.Info.ImageLength = -1;
      P.FinalLength = 6;
    }
    D.Pictures.push_back(P);
    TLKTWainParams Settings(nullptr);
    Settings.SetUseMemoryHandle(K.UseHandle);
    TOpened O(Settings);
    O.Params.FILENAME = "old";
    TLKBitmap B;
    O.C.Bitmap = &B;
    O.C.TransferMode = 1;
    O.C.Multi = K.Multi;
    std::vector<Integer> Progress;
    TProgressRec Rec;
    Rec.OnProgress = [&](TObject*, Integer Percent) { Progress.push_back(Percent); };
    O.C.Progress = &Rec;
    String FileNameInCallback = "none";
    O.C.MultiCallBack = [&](TLKBitmap*, TObject*& Params) {
      FileNameInCallback = O.Params.FILENAME;
      if (K.NoParams) Params = nullptr;
    };
    ASSERT_TRUE(O.Enable());
    O.C.State = 6;
    if (K.Multi) LKTW_XferReadyMulti(O.C);
    else LKTW_XferReady(O.C);
    EXPECT_TRUE(O.C.Transferred);
    EXPECT_EQ(O.Params.FILENAME, K.FileName);
    if (!K.NoParams) EXPECT_EQ(O.Params.HEIGHT, 6);  // the final length, once known
    if (K.UnknownLength) {
      // The final length is asked for before the transfer is ended: after
      // its end a source with more pages describes the next one.
      const auto At = [&](TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG) {
        return std::find(D.Calls.begin(), D.Calls.end(), Request(true, DG, DAT, MSG)) - D.Calls.begin();
      };
      const auto LastInfo =
          D.Calls.rend() - std::find(D.Calls.rbegin(), D.Calls.rend(), Request(true, DG_IMAGE, DAT_IMAGEINFO, MSG_GET));
      EXPECT_GT(At(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER), LastInfo - 1);
    }
    if (K.Multi) EXPECT_EQ(FileNameInCallback, "old");
    if (!K.Multi) EXPECT_EQ(Progress, K.Progress);
    EXPECT_EQ(D.MemoryFlags, K.Flags);
  }
}

// A multi-image scan of pages whose length is known only at their end: the
// buffered transfer ends each page's transfer itself, once, so no page is
// ended a second time and every page arrives, in order.
TEST(TWainTransfer, MultiImagePagesOfUnknownLengthAllArrive) {
  TFakeDSM D;
  for (Integer k = 0; k < 3; ++k) {
    TFakePicture P = Page(2, 6, k);
    P.Info.ImageLength = -1;
    P.FinalLength = 6;
    D.Pictures.push_back(P);
  }
  TLKTWainParams Settings(nullptr);
  TOpened O(Settings);
  TLKBitmap B;
  O.C.Bitmap = &B;
  O.C.TransferMode = 1;
  O.C.Multi = true;
  std::vector<Integer> FirstPixels;
  O.C.MultiCallBack = [&](TLKBitmap* Page, TObject*&) {
    FirstPixels.push_back(*static_cast<const Byte*>(Page->GetScanLine(0)));
  };
  ASSERT_TRUE(O.Enable());
  O.C.State = 6;
  LKTW_XferReadyMulti(O.C);
  EXPECT_EQ(FirstPixels, (std::vector<Integer>{0, 64, 128}));
  EXPECT_TRUE(D.Pictures.empty());
}

// Native and file transfers by the source's answer: a finished transfer
// fills the bitmap (the file's type read from its content, whatever its
// name), a failure leaves the transfer ready (a single scan resets the
// rest; a multi-image scan ends the failed page and goes on with the next
// rather than asking for it again for ever), a cancel stops; with the
// dialog hidden a failure or cancel also disables.
TEST(TWainTransfer, NativeAndFileTransfersByTheSourcesAnswer) {
  const std::string End = Request(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER);
  const std::string Reset = Request(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET);
  struct {
    Integer Mode;
    TW_UINT16 Answer;
    bool Transferred, Cancelled;
    std::vector<std::string> Pending;  // the pending-transfer requests that end it
  } const Cases[] = {
      {0, TWRC_XFERDONE, true, false, {End, Reset}}, {0, TWRC_FAILURE, false, false, {Reset}},
      {0, TWRC_CANCEL, false, true, {End, Reset}},   {0, TWRC_SUCCESS, false, false, {Reset}},
      {2, TWRC_XFERDONE, true, false, {End, Reset}}, {2, TWRC_FAILURE, false, false, {Reset}},
      {2, TWRC_CANCEL, false, true, {End, Reset}},   {2, TWRC_SUCCESS, false, false, {Reset}},
  };
  for (const bool Multi : {false, true})
  for (const auto& K : Cases) {
    SCOPED_TRACE(std::to_string(K.Mode) + " " + std::to_string(K.Answer) + (Multi ? " multi" : ""));
    TFakeDSM D;
    D.Pictures.push_back(Page(3, 2, 1));
    D.Pictures.push_back(Page(3, 2, 2));
    D.XferAnswer = K.Answer;
    D.FileBytes = {'P', '5', ' ', '3', ' ', '2', ' ', '2', '5', '5', '\n', 1, 2, 3, 4, 5, 6};
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    TLKBitmap B;
    O.C.Bitmap = &B;
    O.C.TransferMode = K.Mode;
    O.C.HideDialog = true;
    O.C.Multi = Multi;
    int Pages = 0;
    O.C.MultiCallBack = [&](TLKBitmap* Page, TObject*&) {
      ++Pages;
      B.Assign(Page);
    };
    ASSERT_TRUE(O.Enable());
    O.C.State = 6;
    D.Calls.clear();
    if (Multi) LKTW_XferReadyMulti(O.C);
    else LKTW_XferReady(O.C);
    EXPECT_EQ(O.C.Transferred, K.Transferred);
    EXPECT_EQ(O.C.Cancelled, K.Cancelled);
    EXPECT_EQ(O.C.Done, !K.Transferred);
    EXPECT_TRUE(O.C.Stop);
    EXPECT_EQ(O.C.State, 5);
    EXPECT_EQ(Pages, Multi && K.Transferred ? 2 : 0);
    std::vector<std::string> Pending = D.CallsWith(Request(true, DG_CONTROL, DAT_PENDINGXFERS, 0).substr(0, 12));
    const std::vector<std::string> BothEnded = {End, End};
    EXPECT_EQ(Pending, Multi ? BothEnded : K.Pending);
    if (K.Transferred) {
      ASSERT_EQ(B.GetWidth(), 3);
      ASSERT_EQ(B.GetHeight(), 2);
      // The (last) page's byte, or the file's.
      const Byte Expected = K.Mode == 0 ? Byte((Multi ? 2 : 1) * 64 + 8 + 2) : Byte(6);
      EXPECT_EQ(static_cast<Byte*>(B.GetScanLine(1))[B.GetPixelFormat() == lk8g ? 2 : 6], Expected);
    }
    if (K.Mode == 2) {
      const std::string Name = D.FileSetup.FileName;
      EXPECT_EQ(Name.substr(Name.size() - 4), ".bmp");
      EXPECT_EQ(D.FileSetup.VRefNum, 0);
      EXPECT_NE(access(Name.c_str(), F_OK), 0);  // the file is gone
    }
  }
  // The format the source proposes stays when the readers know it.
  for (const auto& [Proposed, Used] : std::vector<std::pair<TW_UINT16, TW_UINT16>>{
           {TWFF_TIFF, TWFF_TIFF}, {TWFF_BMP, TWFF_BMP}, {TWFF_JFIF, TWFF_JFIF}, {TWFF_PNG, TWFF_PNG}, {1, TWFF_BMP},
           {3, TWFF_BMP}, {5, TWFF_BMP}, {6, TWFF_BMP}, {8, TWFF_BMP}}) {
    TFakeDSM D;
    D.Pictures.push_back(Page(3, 2, 1));
    D.FileFormat = Proposed;
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    O.C.TransferMode = 2;
    ASSERT_TRUE(O.Enable());
    O.C.State = 6;
    LKTW_XferReady(O.C);
    EXPECT_EQ(D.FileSetup.Format, Used) << Proposed;
  }
}

TEST(TWainTransfer, XferReadyMultiHandsEachPageAndWritesWhereTheCallbackSays) {
  TFakeDSM D;
  StepCaps(D);
  for (int i = 0; i < 3; ++i) D.Pictures.push_back(Page(2 + i, 2, i));
  TLKTWainParams Settings(nullptr);
  TOpened O(Settings);
  O.C.Multi = true;
  O.C.TransferMode = 1;
  std::vector<Integer> WidthSeen;  // the parameters' width when each page arrives
  std::vector<Byte> FirstBytes;
  O.C.MultiCallBack = [&](TLKBitmap* B, TObject*& Params) {
    WidthSeen.push_back(O.Params.WIDTH);
    FirstBytes.push_back(static_cast<Byte*>(B->GetScanLine(0))[0]);
    if (WidthSeen.size() == 2) Params = nullptr;  // the second page writes no parameters
  };
  ASSERT_TRUE(O.Enable());
  O.C.State = 6;
  LKTW_XferReadyMulti(O.C);
  EXPECT_EQ(WidthSeen, (std::vector<Integer>{0, 2, 2}));
  EXPECT_EQ(O.Params.WIDTH, 4);
  EXPECT_EQ(FirstBytes, (std::vector<Byte>{0, 64, 128}));  // grey triplets of each page's first byte
  EXPECT_EQ(O.C.State, 5);
  EXPECT_TRUE(O.C.Stop);
}

// A page of unknown length fetched natively or as a file still arrives:
// the transfer gets a bitmap of its own to fill.
TEST(TWainTransfer, XferReadyMultiTakesPagesOfUnknownLengthNativeOrByFile) {
  for (const Integer Mode : {0, 2}) {
    SCOPED_TRACE(Mode);
    TFakeDSM D;
    TFakePicture P = Page(3, 2, 1);
    P.Info.ImageLength = -1;
    P.FinalLength = 2;
    D.Pictures.push_back(P);
    D.FileBytes = {'P', '5', ' ', '3', ' ', '2', ' ', '2', '5', '5', '\n', 1, 2, 3, 4, 5, 6};
    TLKTWainParams Settings(nullptr);
    TOpened O(Settings);
    O.C.Multi = true;
    O.C.TransferMode = Mode;
    std::vector<Integer> Sizes;
    O.C.MultiCallBack = [&](TLKBitmap* B, TObject*&) {
      Sizes.push_back(B->GetWidth());
      Sizes.push_back(B->GetHeight());
    };
    ASSERT_TRUE(O.Enable());
    O.C.State = 6;
    LKTW_XferReadyMulti(O.C);
    EXPECT_TRUE(O.C.Transferred);
    EXPECT_EQ(Sizes, (std::vector<Integer>{3, 2}));
  }
}

TEST(TWainTransfer, CopyBufferPlacesAndClipsEveryDepth) {
  // A 2 x 2 bitmap; each case copies one strip and gives both rows as the
  // bitmap then holds them (bytes of the pixels only).
  struct TCase {
    const char* What;
    TW_INT16 Bpp;
    TLKPixelFormat Format;
    TW_UINT32 BytesPerRow, Columns, Rows, XOffset, BytesWritten;
    Integer YOffset;
    std::vector<Byte> Data;
    std::vector<Byte> Row0, Row1;
  } const Cases[] = {
      {"rgb swapped", 24, lk24RGB, 6, 2, 1, 0, 6, 0, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}, {0, 0, 0, 0, 0, 0}},
      {"grey as triplets", 8, lk24RGB, 2, 2, 1, 0, 2, 1, {10, 20}, {0, 0, 0, 0, 0, 0}, {10, 10, 10, 20, 20, 20}},
      {"grey kept", 8, lk8g, 2, 2, 2, 0, 4, 0, {10, 20, 30, 40}, {10, 20}, {30, 40}},
      {"16-bit grey by high bytes", 16, lk24RGB, 4, 2, 1, 0, 4, 0, {0x01, 0xAA, 0x02, 0xBB},
       {0xAA, 0xAA, 0xAA, 0xBB, 0xBB, 0xBB}, {0, 0, 0, 0, 0, 0}},
      {"16-bit grey kept", 16, lk16g, 4, 2, 1, 0, 4, 0, {0x01, 0xAA, 0x02, 0xBB}, {0x01, 0xAA, 0x02, 0xBB},
       {0, 0, 0, 0}},
      {"48-bit by high bytes", 48, lk24RGB, 6, 1, 1, 1, 6, 0, {0, 0x10, 0, 0x20, 0, 0x30},
       {0, 0, 0, 0x30, 0x20, 0x10}, {0, 0, 0, 0, 0, 0}},
      {"48-bit kept", 48, lk48RGB, 6, 1, 1, 0, 6, 1, {1, 2, 3, 4, 5, 6}, std::vector<Byte>(12, 0),
       {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}},
      {"1-bit from column 1", 1, lk1g, 1, 1, 1, 1, 1, 0, {0x80}, {0x40}, {0}},
      {"columns, rows and the top clipped", 24, lk24RGB, 9, 3, 3, 0, 27, -1,
       {9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 7, 7, 11, 12, 13, 14, 15, 16, 7, 7, 7},
       {3, 2, 1, 6, 5, 4}, {13, 12, 11, 16, 15, 14}},
      {"rows the source did not write", 8, lk8g, 2, 2, 2, 0, 2, 0, {10, 20, 30, 40}, {10, 20}, {0, 0}},
      {"past the right edge", 8, lk8g, 2, 2, 1, 2, 2, 0, {10, 20}, {0, 0}, {0, 0}},
      {"unknown depth", 4, lk8g, 1, 2, 1, 0, 1, 0, {0x12}, {0, 0}, {0, 0}},
      {"no depth", 0, lk8g, 1, 2, 1, 0, 1, 0, {0x12}, {0, 0}, {0, 0}},
      {"16-bit grey kept from column 1", 16, lk16g, 2, 1, 1, 1, 2, 0, {0x01, 0xAA}, {0, 0, 0x01, 0xAA},
       {0, 0, 0, 0}},
      {"48-bit kept from column 1", 48, lk48RGB, 6, 1, 1, 1, 6, 0, {1, 2, 3, 4, 5, 6},
       {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, std::vector<Byte>(12, 0)},
      {"48-bit by high bytes, two columns", 48, lk24RGB, 12, 2, 1, 0, 12, 0, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6},
       {3, 2, 1, 6, 5, 4}, {0, 0, 0, 0, 0, 0}},
      {"columns past the row's bytes", 8, lk8g, 1, 2, 2, 0, 2, 0, {10, 20, 30}, {10, 0}, {20, 0}},
      {"rows past the strip's count", 8, lk8g, 2, 2, 1, 0, 4, 0, {10, 20, 30, 40}, {10, 20}, {0, 0}},
      {"rows past the bottom", 8, lk8g, 2, 2, 3, 0, 6, 0, {1, 2, 3, 4, 5, 6}, {1, 2}, {3, 4}},
  };
  for (const TCase& K : Cases) {
    TLKBitmap B;
    B.Allocate(2, 2, K.Format);
    for (Integer y = 0; y < 2; ++y) std::memset(B.GetScanLine(y), 0, K.Row0.size());
    TW_IMAGEINFO Info{};
    Info.BitsPerPixel = K.Bpp;
    TW_IMAGEMEMXFER M{};
    M.BytesPerRow = K.BytesPerRow;
    M.Columns = K.Columns;
    M.Rows = K.Rows;
    M.XOffset = K.XOffset;
    M.YOffset = static_cast<TW_UINT32>(K.YOffset);
    M.BytesWritten = K.BytesWritten;
    TLKTWConnection C;
    CopyBuffer(C, &B, Info, K.Data.data(), K.Data.size(), M, K.YOffset);
    auto Row = [&](Integer y) {
      auto* P = static_cast<Byte*>(B.GetScanLine(y));
      return std::vector<Byte>(P, P + K.Row0.size());
    };
    EXPECT_EQ(Row(0), K.Row0) << K.What;
    EXPECT_EQ(Row(1), K.Row1) << K.What;
  }
  // A strip placed above the top of a wider picture: its first row has no
  // place in the bitmap (writing it would run past the pixel block by a
  // whole row), the second is the bitmap's first.
  TLKBitmap B;
  B.Allocate(16, 1, lk24RGB);
  std::memset(B.GetScanLine(0), 0, 48);
  std::vector<Byte> Data(96);
  for (size_t i = 0; i < Data.size(); ++i) Data[i] = static_cast<Byte>(i);
  TW_IMAGEINFO Info{};
  Info.BitsPerPixel = 24;
  TW_IMAGEMEMXFER M{};
  M.BytesPerRow = 48;
  M.Columns = 16;
  M.Rows = 2;
  M.BytesWritten = 96;
  TLKTWConnection C;
  CopyBuffer(C, &B, Info, Data.data(), Data.size(), M, -1);
  const Byte* Row0 = static_cast<const Byte*>(B.GetScanLine(0));
  EXPECT_EQ(Row0[0], 50);  // the second strip row's first pixel, red and blue swapped
  EXPECT_EQ(Row0[2], 48);
  // A 1-bit row of one byte holds 8 columns, whatever the strip claims.
  TLKBitmap Bits;
  Bits.Allocate(16, 1, lk1g);
  std::memset(Bits.GetScanLine(0), 0, 2);
  Info.BitsPerPixel = 1;
  M.BytesPerRow = 1;
  M.Rows = 1;
  M.BytesWritten = 2;
  const Byte Ones[] = {0xFF, 0xFF};
  CopyBuffer(C, &Bits, Info, Ones, 2, M, 0);
  const Byte* BitRow = static_cast<const Byte*>(Bits.GetScanLine(0));
  EXPECT_EQ(BitRow[0], 0xFF);
  EXPECT_EQ(BitRow[1], 0x00);
}

TEST(TWainTransfer, TransferFileNameFallsBackWhenTheTemporaryPathIsTooLong) {
  const String Saved = DefTEMPPATH;
  DefTEMPPATH = "/tmp/";
  const size_t Own = LKGetTempFileName2().size() - DefTEMPPATH.size();  // the temporary name itself
  ASSERT_GT(Own + 4, std::strlen("lumeraktwain03.bmp"));
  struct {
    const char* What;
    String Folder;
    bool Temporary;   // a fresh temporary name in the folder
    String Expected;  // otherwise this name
  } const Cases[] = {
      {"short folder", "/tmp/", true, ""},
      {"folder too long for a temporary name", "/" + String(234, 'd') + "/", false,
       "/" + String(234, 'd') + "/lumeraktwain03.bmp"},
      {"folder too long for any name", "/" + String(250, 'd') + "/", false, "lumeraktwain03.bmp"},
  };
  for (const auto& K : Cases) {
    DefTEMPPATH = K.Folder;
    char Buffer[256];
    std::memset(Buffer, 'x', sizeof Buffer);
    LKTW_GetTransferFileName(Buffer);
    const String Name(Buffer);
    EXPECT_LE(Name.size(), 254u) << K.What;
    EXPECT_EQ(Buffer[255], 0) << K.What;  // the rest of the field is cleared
    if (K.Temporary) {
      EXPECT_EQ(Name.rfind(K.Folder, 0), 0u) << K.What;
      EXPECT_EQ(Name.substr(Name.size() - 4), ".bmp") << K.What;
      EXPECT_NE(Name, K.Folder + "lumeraktwain03.bmp") << K.What;
    } else {
      EXPECT_EQ(Name, K.Expected) << K.What;
    }
  }
  DefTEMPPATH = Saved;
}

TEST(TWainNegotiation, BooleanWriterAndTheAcquireFrame) {
  TFakeDSM D;
  StepCaps(D);
  D.Caps[CAP_AUTOFEED] = {TWON_ONEVALUE, TWTY_BOOL, {0}};
  D.Caps[ICAP_AUTOBRIGHT] = {TWON_ONEVALUE, TWTY_BOOL, {0}, 0, /*RefuseSet=*/true};
  TLKTWainParams Settings(nullptr);
  TOpened O(Settings);
  ASSERT_TRUE(LKTW_LoadSourceManager(O.C) && LKTW_OpenSourceManager(O.C) && LKTW_OpenSource(O.C));
  EXPECT_TRUE(SetOnBoolCapability(O.C, CAP_AUTOFEED, true));
  EXPECT_EQ(D.Caps[CAP_AUTOFEED].SetValues, std::vector<TW_UINT32>{1});
  EXPECT_FALSE(SetOnBoolCapability(O.C, ICAP_AUTOBRIGHT, true));  // refused
  D.Calls.clear();
  EXPECT_FALSE(SetOnBoolCapability(O.C, ICAP_AUTOMATICDESKEW, true));  // not readable: not written
  EXPECT_TRUE(D.CallsWith("/0x0006 cap=").empty());

  // A source without image layouts leaves the frame as it was.
  double Frame[4] = {9, 9, 9, 9};
  EXPECT_FALSE(GetAcquireFrame(O.C, Frame));
  EXPECT_EQ(Frame[0], 9);
  D.HaveLayout = true;
  EXPECT_TRUE(SetAcquireFrame(O.C, 1, 0.5, 8.5, 11));
  EXPECT_EQ(D.LayoutNumbers, (std::vector<TW_UINT32>{0, 0, 0}));
  EXPECT_TRUE(GetAcquireFrame(O.C, Frame));
  EXPECT_EQ(Frame[0], 1);
  EXPECT_EQ(Frame[1], 0.5);
  EXPECT_EQ(Frame[2], 8.5);
  EXPECT_EQ(Frame[3], 11);
  LKTW_CloseSource(O.C);
  LKTW_CloseSourceManager(O.C);
  LKTW_UnloadSourceManager(O.C, false);

  // Through the settings: an enabled frame is written at the negotiation
  // and read back with the other values.
  Settings.SetAcquireFrameEnabled(true);
  for (int i = 0; i < 4; ++i) Settings.SetAcquireFrame(i, 2.0 + i);
  EXPECT_TRUE(Settings.Update());
  EXPECT_EQ(D.Layout.Right.Whole, 4);
  D.Layout.Bottom = {7, 32768};
  EXPECT_TRUE(Settings.GetFromScanner());
  EXPECT_EQ(Settings.GetAcquireFrame(3), 7.5);
  EXPECT_EQ(Settings.GetAcquireFrame(4), 0.0);
}

// The capabilities GET requests of the scripted manager, in order.
std::vector<TW_UINT16> CapsRead(const TFakeDSM& D) {
  std::vector<TW_UINT16> Out;
  for (const auto& C : D.CallsWith(Request(true, DG_CONTROL, DAT_CAPABILITY, MSG_GET) + " cap="))
    Out.push_back(static_cast<TW_UINT16>(std::stoul(C.substr(C.find("cap=") + 4), nullptr, 16)));
  return Out;
}

TEST(TWainNegotiation, GetCapabilitiesReadsInItsOrderAndKeepsOrClearsTheFlags) {
  TFakeDSM D;
  StepCaps(D);
  D.Caps[ICAP_UNITS] = {TWON_ONEVALUE, TWTY_UINT16, {1}};  // centimetres: set to inches first
  TLKTWainParams Settings(nullptr);
  Settings.CapabilitiesValid = true;
  TLKTWSourceCaps Caps;
  Caps.Contrast.Add(10);  // an edit the caller made
  ASSERT_TRUE(LKTW_GetCapabilities(Settings, Caps, false, Settings.Shared(), nullptr));
  const std::vector<TW_UINT16> Order = {
      ICAP_UNITS, ICAP_UNITS,  // read, then read again by the writer that sets inches
      ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_XSCALING, ICAP_YSCALING, ICAP_CONTRAST, ICAP_BRIGHTNESS,
      ICAP_THRESHOLD, ICAP_ROTATION, ICAP_PIXELTYPE, ICAP_BITDEPTH, ICAP_GAMMA, ICAP_PHYSICALHEIGHT,
      ICAP_PHYSICALWIDTH, CAP_FEEDERENABLED, CAP_AUTOFEED, ICAP_AUTOMATICDESKEW, ICAP_AUTOMATICBORDERDETECTION,
      ICAP_AUTOBRIGHT, ICAP_AUTOMATICROTATE, ICAP_FILTER, CAP_FEEDERLOADED, CAP_PAPERDETECTABLE,
      CAP_DUPLEXENABLED, CAP_DUPLEX, ICAP_ORIENTATION, ICAP_SUPPORTEDSIZES, CAP_INDICATORS};
  EXPECT_EQ(CapsRead(D), Order);
  EXPECT_EQ(D.Caps[ICAP_UNITS].Items, std::vector<TW_UINT32>{TWUN_INCHES});
  EXPECT_EQ(Caps.XResolution.GetCurrentValue(), 300);
  EXPECT_EQ(Caps.Contrast.GetCount(), 0);  // the source has none: emptied
  for (TLKList* L : Caps.Lists()) EXPECT_TRUE(L->GetChanges().Empty());  // a plain read clears the flags

  // Negotiating first writes the settings' edits and keeps their flags.
  D.Calls.clear();
  TLKTWSourceCaps& Own = Settings.Caps();
  Own.PixelType.SetCurrentValue(0);
  ASSERT_TRUE(LKTW_GetCapabilities(Settings, Own, true, Settings.Shared(), nullptr));
  EXPECT_EQ(D.Caps[ICAP_PIXELTYPE].Current, 0u);
  EXPECT_EQ(Own.PixelType.GetCurrentValue(), 0);
  EXPECT_TRUE(Own.PixelType.GetChanges().Contains(lklCurrentValue));

  // Without negotiation only the resolutions are read, and nothing is set.
  D.Calls.clear();
  Settings.NoCapabilityNegotiation = true;
  ASSERT_TRUE(LKTW_GetCapabilities(Settings, Caps, false, Settings.Shared(), nullptr));
  EXPECT_EQ(CapsRead(D), (std::vector<TW_UINT16>{ICAP_XRESOLUTION, ICAP_YRESOLUTION}));
  EXPECT_TRUE(D.CallsWith(Request(true, DG_CONTROL, DAT_CAPABILITY, MSG_SET)).empty());
  EXPECT_TRUE(Settings.GetFileTransfer());

  // A manager that cannot be had: false.
  TLKDSMEntry Old = LKTWSetManagerEntry(nullptr);
  Settings.FreeResources();
  EXPECT_FALSE(LKTW_GetCapabilities(Settings, Caps, false, Settings.Shared(), nullptr));
  Settings.FreeResources();
  LKTWSetManagerEntry(Old);
}

// The settings whose TWAIN values are not their own: a filter is written as
// its ordinal - 1 and read as the value + 1; any non-zero duplex value is
// duplex; a source without indicators leaves them on. An RGB picture from a
// planar source is asked for chunky samples, and when the source refuses,
// the buffered transfer is not used.
TEST(TWainNegotiation, FilterDuplexIndicatorsAndChunkySamplesTakeTheirTwainValues) {
  // TWAIN's planar samples, blue filter and two-pass duplex.
  constexpr TW_UINT32 TWPC_PLANAR = 1, TWFT_BLUE = 2, TWDX_2PASSDUPLEX = 2;
  TFakeDSM D;
  StepCaps(D);
  D.Caps[ICAP_FILTER] = {TWON_ONEVALUE, TWTY_UINT16, {0}};
  struct TRow {
    const char* What;
    Integer PixelType;
    bool RefuseChunky;
    TW_UINT32 Planar;
    Integer TransferMode;
  } const Rows[] = {
      {"RGB from a planar source", TWPT_RGB, false, TWPC_CHUNKY, 1},
      {"RGB, chunky refused", TWPT_RGB, true, TWPC_PLANAR, 0},
      {"grey stays planar", TWPT_GRAY, false, TWPC_PLANAR, 1},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.What);
    D.Caps[ICAP_PLANARCHUNKY] = {TWON_ONEVALUE, TWTY_UINT16, {TWPC_PLANAR}, 0, R.RefuseChunky};
    TLKTWainParams Settings(nullptr);
    Settings.Caps().PixelType.SetCurrentValue(R.PixelType);
    Settings.Caps().Filter = lktwBlue;
    TOpened O(Settings);
    ASSERT_TRUE(LKTW_LoadSourceManager(O.C) && LKTW_OpenSourceManager(O.C) && LKTW_OpenSource(O.C));
    O.C.TransferMode = 1;
    LKTW_SetCapabilities(O.C);
    EXPECT_EQ(D.Caps[ICAP_PLANARCHUNKY].Items, std::vector<TW_UINT32>{R.Planar});
    EXPECT_EQ(O.C.TransferMode, R.TransferMode);
    ASSERT_FALSE(D.Caps[ICAP_FILTER].SetValues.empty());
    EXPECT_EQ(D.Caps[ICAP_FILTER].SetValues.back(), TWFT_BLUE);
    LKTW_CloseSource(O.C);
    LKTW_CloseSourceManager(O.C);
    LKTW_UnloadSourceManager(O.C, false);
  }

  D.Caps[ICAP_FILTER] = {TWON_ONEVALUE, TWTY_UINT16, {TWFT_BLUE}};
  D.Caps[CAP_DUPLEX] = {TWON_ONEVALUE, TWTY_UINT16, {TWDX_2PASSDUPLEX}};
  D.Caps.erase(CAP_INDICATORS);
  TLKTWainParams Settings(nullptr);
  Settings.CapabilitiesValid = true;
  TLKTWSourceCaps Caps;
  Caps.Indicators = false;
  ASSERT_TRUE(LKTW_GetCapabilities(Settings, Caps, false, Settings.Shared(), nullptr));
  EXPECT_EQ(Caps.Filter, lktwBlue);
  EXPECT_TRUE(Caps.DuplexSupported);
  EXPECT_TRUE(Caps.Indicators);
}

// The bytes of a record, for blocks a source hands over as they are.
template <typename T>
std::vector<uint8_t> BytesOf(const T& Record, size_t Size = sizeof(T)) {
  std::vector<uint8_t> B(Size, 0);
  std::memcpy(B.data(), &Record, std::min(Size, sizeof(T)));
  return B;
}

// A source opened (state 4) on the scripted manager, for the readers and
// writers called one by one.
struct TOpenSource {
  TLKTWainParams Settings{nullptr};
  TOpened O{Settings};
  bool Open() { return LKTW_LoadSourceManager(O.C) && LKTW_OpenSourceManager(O.C) && LKTW_OpenSource(O.C); }
  ~TOpenSource() {
    LKTW_CloseSource(O.C);
    LKTW_CloseSourceManager(O.C);
    LKTW_UnloadSourceManager(O.C, false);
  }
};

// The list readers take each container kind their way; the resolutions'
// negative "unknown" reads as 300; a container of a kind they do not read,
// or a block too short for what it claims, fails and leaves the list empty.
TEST(TWainNegotiation, ListReadersTakeEveryContainerKind) {
  auto F = [](double V) { return LKFix32Bits(V); };
  TW_ENUMERATION Five{TWTY_UINT16, 5, 0, 0, {0}};
  std::vector<uint8_t> FiveClaimed = BytesOf(Five, offsetof(TW_ENUMERATION, ItemList) + 2 * 2);
  struct TRow {
    const char* What;
    TW_UINT16 Cap;
    TFakeCap Answer;
    bool Ok;
    std::vector<double> Items;
    double Current, Min, Max, Step;
  } const Rows[] = {
      {"16-bit array", ICAP_BITDEPTH, {TWON_ARRAY, TWTY_UINT16, {8, 1, 24}}, true, {8, 1, 24}, 0, 0, 0, 0},
      {"16-bit enumeration", ICAP_PIXELTYPE, {TWON_ENUMERATION, TWTY_UINT16, {0, 1, 2}, 2}, true, {0, 1, 2}, 2, 0, 0, 0},
      {"16-bit one value", ICAP_ORIENTATION, {TWON_ONEVALUE, TWTY_UINT16, {7}}, true, {7}, 7, 0, 0, 0},
      {"fixed-point enumeration", ICAP_XSCALING, {TWON_ENUMERATION, TWTY_FIX32, {F(75), F(150), F(300.5)}, 1}, true,
       {75, 150, 300.5}, 150, 0, 0, 0},
      {"fixed-point range", ICAP_CONTRAST, {TWON_RANGE, TWTY_FIX32, {F(-100), F(100), F(0.5), F(0), F(25)}}, true, {},
       25, -100, 100, 0.5},
      {"X resolution of -1", ICAP_XRESOLUTION, {TWON_ONEVALUE, TWTY_FIX32, {F(-1)}}, true, {300}, 300, 0, 0, 0},
      {"Y resolution of -1", ICAP_YRESOLUTION, {TWON_ONEVALUE, TWTY_FIX32, {F(-1)}}, true, {300}, 300, 0, 0, 0},
      {"contrast of -1", ICAP_CONTRAST, {TWON_ONEVALUE, TWTY_FIX32, {F(-1)}}, true, {-1}, -1, 0, 0, 0},
      {"a kind not read", ICAP_BITDEPTH, {9, TWTY_UINT16, {1, 2}}, false, {}, 0, 0, 0, 0},
      {"five items claimed, two sent", ICAP_BITDEPTH, {TWON_ENUMERATION, TWTY_UINT16, {}, 0, false, {}, FiveClaimed},
       false, {}, 0, 0, 0, 0},
      {"a one value cut short", ICAP_BITDEPTH, {TWON_ONEVALUE, TWTY_UINT16, {}, 0, false, {}, {4, 0, 1}}, false, {}, 0,
       0, 0, 0},
      {"an array cut short", ICAP_BITDEPTH, {TWON_ARRAY, TWTY_UINT16, {}, 0, false, {}, {4, 0, 1, 0}}, false, {}, 0, 0,
       0, 0},
      {"an enumeration cut short", ICAP_BITDEPTH,
       {TWON_ENUMERATION, TWTY_UINT16, {}, 0, false, {}, {4, 0, 1, 0, 0, 0, 0, 0}}, false, {}, 0, 0, 0, 0},
      {"a range cut short", ICAP_CONTRAST,
       {TWON_RANGE, TWTY_FIX32, {}, 0, false, {}, std::vector<uint8_t>(sizeof(TW_RANGE) - 4, 1)}, false, {}, 0, 0, 0, 0},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.What);
    TFakeDSM D;
    StepCaps(D);
    D.Caps[R.Cap] = R.Answer;
    TOpenSource S;
    ASSERT_TRUE(S.Open());
    const bool Fix32 = R.Answer.ItemType == TWTY_FIX32;
    TLKDoubleList Doubles;
    TLKIntegerList Integers;
    Doubles.Add(99);
    Integers.Add(99);
    std::vector<double> Items;
    double Current = 0, Min = 0, Max = 0, Step = 0;
    if (Fix32) {
      EXPECT_EQ(GetFix32asDouble(S.O.C, R.Cap, Doubles), R.Ok);
      for (Integer i = 0; i < Doubles.GetCount(); ++i) Items.push_back(Doubles.GetItem(i));
      Current = Doubles.GetCurrentValue(), Min = Doubles.GetRangeMin(), Max = Doubles.GetRangeMax();
      Step = Doubles.GetRangeStep();
    } else {
      EXPECT_EQ(GetUINT16asInteger(S.O.C, R.Cap, Integers), R.Ok);
      for (Integer i = 0; i < Integers.GetCount(); ++i) Items.push_back(Integers.GetItem(i));
      Current = Integers.GetCurrentValue(), Min = Integers.GetRangeMin(), Max = Integers.GetRangeMax();
      Step = Integers.GetRangeStep();
    }
    EXPECT_EQ(Items, R.Items);
    EXPECT_EQ(Current, R.Current);
    EXPECT_EQ(Min, R.Min);
    EXPECT_EQ(Max, R.Max);
    EXPECT_EQ(Step, R.Step);
  }
}

// The one-value readers take only a one value; a Boolean is any non-zero
// 16-bit item. The text reader takes what follows the item type up to its
// NUL or the block's end, whatever the container.
TEST(TWainNegotiation, OneValueAndTextReaders) {
  TFakeDSM D;
  StepCaps(D);
  D.Caps[ICAP_GAMMA] = {TWON_ONEVALUE, TWTY_FIX32, {LKFix32Bits(1.5)}};
  D.Caps[ICAP_BITDEPTH] = {TWON_ENUMERATION, TWTY_UINT16, {1, 8}, 1};
  D.Caps[ICAP_ROTATION] = {TWON_RANGE, TWTY_FIX32, {0, LKFix32Bits(90), LKFix32Bits(90), 0, 0}};
  TOpenSource S;
  ASSERT_TRUE(S.Open());
  double Fix = 9;
  EXPECT_TRUE(GetOneFIX32asDouble(S.O.C, ICAP_GAMMA, Fix));
  EXPECT_EQ(Fix, 1.5);
  Fix = 9;
  EXPECT_FALSE(GetOneFIX32asDouble(S.O.C, ICAP_ROTATION, Fix));
  EXPECT_EQ(Fix, 9);
  Integer Value = 9;
  EXPECT_FALSE(GetOneUINT16Capability(S.O.C, ICAP_BITDEPTH, Value));
  EXPECT_EQ(Value, 9);
  for (const auto& [Item, Want] : std::vector<std::pair<TW_UINT32, bool>>{{1, true}, {2, true}, {0, false}, {0x10000, false}}) {
    D.Caps[CAP_FEEDERLOADED] = {TWON_ONEVALUE, TWTY_BOOL, {Item}};
    bool B = !Want;
    EXPECT_TRUE(GetOneBoolCapability(S.O.C, CAP_FEEDERLOADED, B)) << Item;
    EXPECT_EQ(B, Want) << Item;
  }

  const TW_UINT16 Text = 0x8001;  // a source's own capability
  struct {
    std::vector<uint8_t> Block;
    bool Ok;
    const char* Want;
  } const Texts[] = {
      {{0x0C, 0, 'F', 'l', 'a', 't', 0, 'x', 'y'}, true, "Flat"},
      {{0x0C, 0, 'A', 'B', 'C'}, true, "ABC"},
      {{0x0C, 0}, true, ""},
      {{0x0C}, false, ""},
  };
  for (const auto& T : Texts) {
    D.Caps[Text] = {TWON_ENUMERATION, TWTY_UINT16, {}, 0, false, {}, T.Block};
    String Got = "before";
    EXPECT_EQ(LKTW_GetStringCapability(S.O.C, Text, Got), T.Ok) << T.Block.size();
    if (T.Ok) EXPECT_EQ(Got, T.Want);
  }
  String Got;
  EXPECT_FALSE(LKTW_GetStringCapability(S.O.C, 0x8002, Got));  // not readable
}

// The list writers: an edited item list goes as an enumeration of every
// item (the current one's index, or -1 when it is not among them), an edited
// current value as a one value, an edited range as a range; nothing edited
// writes nothing and succeeds; a capability that cannot be read is not
// written; the result is that of the last write.
TEST(TWainNegotiation, ListWritersSendWhatWasEdited) {
  auto Enumeration = [](TW_UINT16 ItemType, const std::vector<TW_UINT32>& Items, size_t ItemSize, TW_UINT32 Current) {
    TW_ENUMERATION E{ItemType, TW_UINT32(Items.size()), Current, 0, {0}};
    const size_t Head = offsetof(TW_ENUMERATION, ItemList);
    std::vector<uint8_t> B = BytesOf(E, Head + ItemSize * Items.size());
    for (size_t i = 0; i < Items.size(); ++i) std::memcpy(B.data() + Head + i * ItemSize, &Items[i], ItemSize);
    return B;
  };
  TFakeDSM D;
  StepCaps(D);
  D.Caps[ICAP_BITDEPTH] = {TWON_ENUMERATION, TWTY_UINT16, {1, 8}, 1};
  D.Caps[ICAP_CONTRAST] = {TWON_ONEVALUE, TWTY_FIX32, {0}};
  TOpenSource S;
  ASSERT_TRUE(S.Open());
  using TWritten = std::vector<std::pair<TW_UINT16, std::vector<uint8_t>>>;

  TLKIntegerList Depths;
  Depths.Add(1);
  Depths.Add(8);
  Depths.Add(24);
  Depths.SetCurrentValue(16);  // not among the items
  EXPECT_TRUE(SetIntegerAsUINT16Capability(S.O.C, ICAP_BITDEPTH, Depths));
  EXPECT_EQ(D.Caps[ICAP_BITDEPTH].Written,
            (TWritten{{TWON_ENUMERATION, Enumeration(TWTY_UINT16, {1, 8, 24}, 2, 0xFFFFFFFF)},
                      {TWON_ONEVALUE, BytesOf(TW_ONEVALUE{TWTY_UINT16, 16})}}));
  D.Caps[ICAP_BITDEPTH].Written.clear();
  Depths.SetChanges(TLKListChanges{lklItems});
  Depths.SetCurrentValue(8);
  Depths.SetChanges(TLKListChanges{lklItems});
  EXPECT_TRUE(SetIntegerAsUINT16Capability(S.O.C, ICAP_BITDEPTH, Depths));
  EXPECT_EQ(D.Caps[ICAP_BITDEPTH].Written, (TWritten{{TWON_ENUMERATION, Enumeration(TWTY_UINT16, {1, 8, 24}, 2, 1)}}));
  D.Caps[ICAP_BITDEPTH].Written.clear();
  Depths.SetChanges(TLKListChanges());
  EXPECT_TRUE(SetIntegerAsUINT16Capability(S.O.C, ICAP_BITDEPTH, Depths));
  EXPECT_TRUE(D.Caps[ICAP_BITDEPTH].Written.empty());

  TLKDoubleList Contrast;
  Contrast.Add(-1.5);
  Contrast.Add(2.5);
  Contrast.SetCurrentValue(2.5);
  Contrast.SetRangeMin(-1);
  Contrast.SetRangeMax(1);
  Contrast.SetRangeStep(0.25);
  EXPECT_TRUE(SetDoubleAsFIX32Capability(S.O.C, ICAP_CONTRAST, Contrast));
  auto Fx = [](double V) { return LKFix32Bits(V); };
  EXPECT_EQ(D.Caps[ICAP_CONTRAST].Written,
            (TWritten{{TWON_ENUMERATION, Enumeration(TWTY_FIX32, {Fx(-1.5), Fx(2.5)}, 4, 1)},
                      {TWON_ONEVALUE, BytesOf(TW_ONEVALUE{TWTY_FIX32, Fx(2.5)})},
                      {TWON_RANGE, BytesOf(TW_RANGE{TWTY_FIX32, Fx(-1), Fx(1), Fx(0.25), 0, Fx(2.5)})}}));
  D.Caps[ICAP_CONTRAST].Written.clear();
  D.Caps[ICAP_CONTRAST].RefuseSet = true;
  EXPECT_FALSE(SetDoubleAsFIX32Capability(S.O.C, ICAP_CONTRAST, Contrast));
  D.Caps[ICAP_BITDEPTH].RefuseSet = true;
  Depths.SetChanges(TLKListChanges{lklCurrentValue});
  EXPECT_FALSE(SetIntegerAsUINT16Capability(S.O.C, ICAP_BITDEPTH, Depths));
  Contrast.SetChanges(TLKListChanges());
  EXPECT_TRUE(SetDoubleAsFIX32Capability(S.O.C, ICAP_CONTRAST, Contrast));  // nothing to write

  // Not readable: not written, and false.
  D.Calls.clear();
  Contrast.SetChanges(TLKListChanges{lklCurrentValue});
  Depths.SetChanges(TLKListChanges{lklCurrentValue});
  EXPECT_FALSE(SetDoubleAsFIX32Capability(S.O.C, ICAP_BRIGHTNESS, Contrast));
  EXPECT_FALSE(SetIntegerAsUINT16Capability(S.O.C, ICAP_SUPPORTEDSIZES, Depths));
  EXPECT_FALSE(SetOneUINT16Capability(S.O.C, ICAP_FILTER, 1));
  EXPECT_TRUE(D.CallsWith(Request(true, DG_CONTROL, DAT_CAPABILITY, MSG_SET)).empty());
  EXPECT_FALSE(SetAcquireFrame(S.O.C, 0, 0, 1, 1));  // a source without image layouts
}

// The negotiation writes only what the settings changed, in its order:
// units to inches when they are not, the four picture values, a pixel type
// above RGB as RGB, the resolutions and scalings, the standard size and
// orientation; with negotiation off it only asks for a file transfer.
TEST(TWainNegotiation, NegotiationWritesTheEditedSettings) {
  const TW_UINT16 Doubles[] = {ICAP_CONTRAST,    ICAP_BRIGHTNESS,  ICAP_THRESHOLD, ICAP_ROTATION,
                               ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_XSCALING,  ICAP_YSCALING};
  auto Source = [&](TFakeDSM& D) {
    StepCaps(D);
    D.Caps[ICAP_UNITS] = {TWON_ONEVALUE, TWTY_UINT16, {1}};  // centimetres
    for (TW_UINT16 Cap : Doubles) D.Caps[Cap] = {TWON_ONEVALUE, TWTY_FIX32, {0}};
    D.Caps[ICAP_SUPPORTEDSIZES] = {TWON_ENUMERATION, TWTY_UINT16, {0, 1, 2}, 0};
    D.Caps[ICAP_ORIENTATION] = {TWON_ENUMERATION, TWTY_UINT16, {0, 1}, 0};
    D.Caps[ICAP_XFERMECH] = {TWON_ENUMERATION, TWTY_UINT16, {TWSX_MEMORY, 0}, 0};  // memory listed first
  };
  {
    TFakeDSM D;
    Source(D);
    TOpenSource S;
    ASSERT_TRUE(S.Open());
    TLKTWSourceCaps& Caps = S.Settings.Caps();
    for (TLKList* L : Caps.Lists()) L->SetChanges(TLKListChanges());
    TLKDoubleList* Lists[] = {&Caps.Contrast,    &Caps.Brightness,  &Caps.Threshold, &Caps.Rotation,
                              &Caps.XResolution, &Caps.YResolution, &Caps.XScaling,  &Caps.YScaling};
    for (size_t i = 0; i < std::size(Lists); ++i) Lists[i]->SetCurrentValue(10.5 + double(i));
    Caps.StandardSize.SetCurrentValue(2);
    Caps.Orientation.SetCurrentValue(1);
    Caps.PixelType.SetCurrentValue(3);  // above RGB
    S.O.C.TransferMode = 1;
    EXPECT_TRUE(LKTW_SetCapabilities(S.O.C));
    EXPECT_EQ(D.Caps[ICAP_UNITS].SetValues, std::vector<TW_UINT32>{TWUN_INCHES});
    for (size_t i = 0; i < std::size(Doubles); ++i)
      EXPECT_EQ(D.Caps[Doubles[i]].SetValues, std::vector<TW_UINT32>{LKFix32Bits(10.5 + double(i))}) << i;
    EXPECT_EQ(D.Caps[ICAP_PIXELTYPE].SetValues, std::vector<TW_UINT32>{TWPT_RGB});
    EXPECT_EQ(D.Caps[ICAP_SUPPORTEDSIZES].SetValues, std::vector<TW_UINT32>{2});
    EXPECT_EQ(D.Caps[ICAP_ORIENTATION].SetValues, std::vector<TW_UINT32>{1});
    EXPECT_EQ(S.O.C.TransferMode, 1);
  }
  {
    // Nothing edited, units in inches, pixel type RGB already: none of
    // these is written.
    TFakeDSM D;
    Source(D);
    D.Caps[ICAP_UNITS] = {TWON_ONEVALUE, TWTY_UINT16, {TWUN_INCHES}};
    TOpenSource S;
    ASSERT_TRUE(S.Open());
    TLKTWSourceCaps& Caps = S.Settings.Caps();
    Caps.PixelType.SetCurrentValue(TWPT_RGB);
    for (TLKList* L : Caps.Lists()) L->SetChanges(TLKListChanges());
    EXPECT_TRUE(LKTW_SetCapabilities(S.O.C));
    EXPECT_TRUE(D.Caps[ICAP_UNITS].SetValues.empty());
    EXPECT_TRUE(D.Caps[ICAP_PIXELTYPE].SetValues.empty());
    for (TW_UINT16 Cap : Doubles) EXPECT_TRUE(D.Caps[Cap].SetValues.empty()) << Cap;
    EXPECT_TRUE(D.Caps[ICAP_SUPPORTEDSIZES].SetValues.empty());
    EXPECT_TRUE(D.Caps[ICAP_ORIENTATION].SetValues.empty());
  }
  {
    TFakeDSM D;
    Source(D);
    TOpenSource S;
    ASSERT_TRUE(S.Open());
    S.Settings.NoCapabilityNegotiation = true;
    S.Settings.Caps().Contrast.SetCurrentValue(3);
    D.Calls.clear();
    S.O.C.TransferMode = 1;
    EXPECT_TRUE(LKTW_SetCapabilities(S.O.C));
    EXPECT_EQ(S.O.C.TransferMode, 2);
    EXPECT_TRUE(D.CallsWith(" cap=").empty());
  }
}

// A source without gamma reads as 2.2; one that answers its own values
// gives them.
TEST(TWainNegotiation, GammaAndFeederLoadedAsTheSourceAnswers) {
  TFakeDSM D;
  StepCaps(D);
  TLKTWainParams Settings(nullptr);
  Settings.CapabilitiesValid = true;
  TLKTWSourceCaps Caps;
  ASSERT_TRUE(LKTW_GetCapabilities(Settings, Caps, false, Settings.Shared(), nullptr));
  EXPECT_EQ(Caps.Gamma, 2.2);
  EXPECT_FALSE(Caps.FeederLoaded);
  D.Caps[ICAP_GAMMA] = {TWON_ONEVALUE, TWTY_FIX32, {LKFix32Bits(1.8)}};
  D.Caps[CAP_FEEDERLOADED] = {TWON_ONEVALUE, TWTY_BOOL, {1}};
  ASSERT_TRUE(LKTW_GetCapabilities(Settings, Caps, false, Settings.Shared(), nullptr));
  EXPECT_NEAR(Caps.Gamma, 1.8, 1.0 / 65536);
  EXPECT_TRUE(Caps.FeederLoaded);
}


// A source that keeps its vanilla pixel flavour (0 is white) delivers
// 1-bit pictures inverted after the transfer; one that takes chocolate
// (0 is black) delivers them as they are. Closing the source's dialog
// instead of scanning cancels.
TEST(TWainConnection, PixelFlavourAndTheUsersClose) {
  for (const bool Multi : {false, true})
  for (const bool Vanilla : {false, true}) {
    TFakeDSM D;
    StepCaps(D);
    D.Caps[ICAP_PIXELFLAVOR] = {TWON_ONEVALUE, TWTY_UINT16, {Vanilla ? 1u : 0u}, 0, /*RefuseSet=*/Vanilla};
    TFakePicture P = GreyFakePicture(8, 2, 100, 100, {0xF0, 0x0F});
    P.Info.BitsPerSample[0] = 1;
    P.Info.BitsPerPixel = 1;
    P.Info.PixelType = TWPT_BW;
    P.BytesPerRow = 1;
    D.Pictures.push_back(P);
    TLKTWainParams Settings(nullptr);
    Settings.CapabilitiesValid = true;
    TLKBitmap B;
    TIOParamsVals Params;
    auto Page = [&](TLKBitmap* Got, TObject*&) { B.Assign(Got); };
    ASSERT_TRUE(LKTW_Acquire(Multi ? nullptr : &B, Multi, Page, Settings, &Params, nullptr, Settings.Shared(),
                             nullptr, false));
    ASSERT_EQ(B.GetPixelFormat(), lk1g);
    const Byte Row0 = static_cast<Byte*>(B.GetScanLine(0))[0], Row1 = static_cast<Byte*>(B.GetScanLine(1))[0];
    EXPECT_EQ(Row0, Vanilla ? 0x0F : 0xF0) << Vanilla << Multi;
    EXPECT_EQ(Row1, Vanilla ? 0xF0 : 0x0F) << Vanilla << Multi;
  }
  // A source that cancels when asked to enable cancels the scan as well; one
  // that fails it fails the scan.
  struct {
    const char* What;
    bool AskToClose;
    TW_UINT16 EnableAnswer, LastReturnCode;
    size_t Disables;
  } const Ends[] = {
      {"the user closes the dialog", true, TWRC_SUCCESS, TWRC_CANCEL, 1},
      {"the source cancels its enable", false, TWRC_CANCEL, TWRC_CANCEL, 0},
      {"the source fails its enable", false, TWRC_FAILURE, TWRC_FAILURE, 0},
  };
  for (const auto& K : Ends) {
    SCOPED_TRACE(K.What);
    TFakeDSM D;
    StepCaps(D);
    D.Pictures.push_back(Page(2, 2, 0));
    D.AskToClose = K.AskToClose;
    D.EnableAnswer = K.EnableAnswer;
    TLKTWainParams Settings(nullptr);
    Settings.CapabilitiesValid = true;
    TLKBitmap B;
    EXPECT_FALSE(LKTW_Acquire(&B, false, nullptr, Settings, nullptr, nullptr, Settings.Shared(), nullptr, false));
    EXPECT_EQ(Settings.LastReturnCode, K.LastReturnCode);
    EXPECT_EQ(Settings.LastErrorText == kLKScanCancelled, K.LastReturnCode == TWRC_CANCEL);
    EXPECT_EQ(D.CallsWith(Request(true, DG_IMAGE, DAT_IMAGEINFO, MSG_GET)).size(), 0u);  // nothing fetched
    EXPECT_EQ(D.CallsWith(Request(true, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS)).size(), K.Disables);
  }
}

TEST(TWainModeless, ClosingDisablesClosesUnloadsAndCallsBackOnce) {
  TFakeDSM D;
  StepCaps(D);
  TLKTWainParams Settings(nullptr);
  auto* C = new TLKTWConnection;
  C->Settings = &Settings;
  C->Shared = &Settings.Shared();
  C->Modal = false;
  int Closed = 0;
  C->CloseCallBack = [&] { ++Closed; };
  ASSERT_TRUE(LKTW_LoadSourceManager(*C) && LKTW_OpenSourceManager(*C) && LKTW_OpenSource(*C) &&
              LKTW_EnableSource(*C));
  D.Calls.clear();
  TLKTWConnection* Ref = C;
  _LKTWAINAcquireClose(Ref);
  EXPECT_EQ(Ref, nullptr);
  EXPECT_EQ(Closed, 1);
  const std::vector<std::string> Expected = {Request(true, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS),
                                             Request(false, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS),
                                             Request(false, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM)};
  EXPECT_EQ(D.Calls, Expected);
  EXPECT_EQ(Settings.Shared().Module, nullptr);  // the modeless end unloads the manager
  _LKTWAINAcquireClose(Ref);                     // nothing left to close
  EXPECT_EQ(Closed, 1);
}

}  // namespace twain_steps_test
