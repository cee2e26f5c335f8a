// Modeless scans: the source stays enabled while the hidden control polls
// it from the main thread's event loop; every way of ending one (the
// caller, the callback itself, a vanished source, the parent's
// destruction) closes the source and calls the close callback once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "acquisition/lkproxywin.h"
#include "acquisition/lktwsane.h"
#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/threads.h"
#include "tests/acquisition/pump_kit.h"
#include "tests/acquisition/fake_dsm.h"
#include "views/lumerakview.h"

namespace {

TFakePicture GreyPicture(uint8_t Base) {
  return GreyFakePicture(3, 2, 150, 150,
                         {Base, uint8_t(Base + 1), uint8_t(Base + 2), uint8_t(Base + 3), uint8_t(Base + 4),
                          uint8_t(Base + 5)});
}

struct TRig {
  TFakeDSM D;
  TLKTWainParams Settings{nullptr};
  TIOParamsVals Params;
  TWinControl* Parent = new TWinControl(nullptr);
  int Pages = 0, Closed = 0;
  std::vector<uint8_t> Firsts;
  std::function<void()> InPicture;
  TRig() {
    D.Caps[ICAP_PIXELTYPE] = {TWON_ENUMERATION, TWTY_UINT16, {0, 1, 2}, 1};
    D.Caps[ICAP_XFERMECH] = {TWON_ENUMERATION, TWTY_UINT16, {0, 2}, 0};
    Settings.SetBufferedTransfer(true);
  }
  ~TRig() { delete Parent; }
  TLKTWConnection* Open() {
    return LKTWAINAcquireOpen([this] { ++Closed; },
                              [this](TLKBitmap* B, TObject*&) {
                                ++Pages;
                                Firsts.push_back(*static_cast<uint8_t*>(B->GetScanLine(0)));
                                if (InPicture) InPicture();
                              },
                              Settings, Settings.Shared(), &Params, Parent, true);
  }
};

}  // namespace

TEST(Modeless, PicturesArriveThroughTheEventLoopUntilClosed) {
  TRig R;
  R.D.Pictures = {GreyPicture(10), GreyPicture(50)};
  TLKTWConnection* C = R.Open();
  ASSERT_NE(C, nullptr);
  // Nothing is fetched before the event loop runs.
  EXPECT_EQ(R.Pages, 0);
  ASSERT_TRUE(PumpUntil([&] { return R.Pages == 2; }));
  EXPECT_EQ(R.Firsts, (std::vector<uint8_t>{10, 50}));
  // The source stays enabled for further scans.
  EXPECT_GE(C->State, 5);
  EXPECT_EQ(R.Closed, 0);
  R.D.Calls.clear();
  LKTWAINAcquireClose(C);
  EXPECT_EQ(C, nullptr);
  EXPECT_EQ(R.Closed, 1);
  // The source is disabled and closed, then the manager closed.
  ASSERT_EQ(R.D.Calls.size(), 3u);
  EXPECT_EQ(R.D.Calls[0], "DS 1/0x0009/0x0501");
  EXPECT_EQ(R.D.Calls[1], "DSM 1/0x0003/0x0402");
  EXPECT_EQ(R.D.Calls[2], "DSM 1/0x0004/0x0302");
}

// The connection a modeless start returns carries the caller's settings and
// parameters; a start that fails undoes its steps, keeps the manager loaded
// and still calls the close callback once.
TEST(Modeless, AStartTakesTheSettingsAndUndoesItsStepsWhenItFails) {
  {
    TRig R;
    R.Settings.ShowSourceDialog = false;
    R.Settings.SetAppProductName("Product");
    const String Log = testing::TempDir() + "modeless_log.txt";
    R.Settings.SetLogFile(Log);
    TLKTWConnection* C = R.Open();
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->Params, &R.Params);
    EXPECT_TRUE(C->NativePixelFormat);
    EXPECT_EQ(C->UI.ShowUI, 0);
    EXPECT_EQ(C->UI.ModalUI, 0);
    EXPECT_EQ(C->UI.hParent, static_cast<void*>(C->Proxy));
    EXPECT_STREQ(R.D.LastOrigin.ProductName, "Product");
    LKTWAINAcquireClose(C);
    EXPECT_EQ(C, nullptr);
    EXPECT_EQ(R.Closed, 1);
    LKTWAINAcquireClose(C);  // nothing left to close
    R.Settings.SetLogFile("");
    std::ifstream In(Log);
    const std::string All((std::istreambuf_iterator<char>(In)), {});
    for (const char* Line : {" : LKTWAINAcquireClose : begin\n", " : _LKTWAINAcquireClose : begin\n",
                             " : _LKTWAINAcquireClose : end\n", " : LKTWAINAcquireClose : end\n"})
      EXPECT_NE(All.find(Line), std::string::npos) << Line;
    std::remove(Log.c_str());
  }
  TRig R;
  R.D.EnableAnswer = TWRC_FAILURE;
  EXPECT_EQ(R.Open(), nullptr);
  EXPECT_EQ(R.Closed, 1);
  char Close[2][40];
  std::snprintf(Close[0], sizeof Close[0], "DSM %u/0x%04X/0x%04X", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS);
  std::snprintf(Close[1], sizeof Close[1], "DSM %u/0x%04X/0x%04X", DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM);
  ASSERT_GE(R.D.Calls.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(R.D.Calls.end() - 2, R.D.Calls.end()),
            (std::vector<std::string>{Close[0], Close[1]}));
  EXPECT_NE(R.Settings.Shared().Module, nullptr);  // kept for the next start
}

TEST(Modeless, EveryOtherEndClosesOnce) {
  {  // no manager: nothing opens and the close callback runs once
    TRig R;
    TLKDSMEntry Old = LKTWSetManagerEntry(nullptr);
    EXPECT_EQ(R.Open(), nullptr);
    EXPECT_EQ(R.Closed, 1);
    LKTWSetManagerEntry(Old);
  }
  {  // the picture callback ends the acquisition from inside the transfer
    TRig R;
    R.D.Pictures = {GreyPicture(10)};
    TLKTWConnection* C = R.Open();
    ASSERT_NE(C, nullptr);
    R.InPicture = [&] { LKTWAINAcquireClose(C); };
    ASSERT_TRUE(PumpUntil([&] { return R.Closed == 1; }));
    EXPECT_EQ(R.Pages, 1);
    EXPECT_EQ(C, nullptr);
  }
  {  // a source that stops answering ends it without the caller
    TRig R;
    R.D.Pictures = {GreyPicture(10)};
    R.D.VanishWhenEnabled = true;
    ASSERT_NE(R.Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return R.Closed == 1; }));
    EXPECT_EQ(R.Pages, 0);
  }
  {  // the user closes the source's dialog
    TRig R;
    R.D.Pictures = {GreyPicture(10)};
    R.D.AskToClose = true;
    ASSERT_NE(R.Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return R.Closed == 1; }));
    EXPECT_EQ(R.Pages, 0);
  }
  {  // a picture callback that fails ends it: the pages still pending are
     // ended, the source disabled and closed
    TRig R;
    R.D.Pictures = {GreyPicture(10), GreyPicture(50)};
    R.InPicture = [] { throw std::runtime_error("no room for the picture"); };
    ASSERT_NE(R.Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return R.Closed == 1; }));
    EXPECT_EQ(R.Pages, 1);
    EXPECT_TRUE(R.D.Pictures.empty());
    EXPECT_EQ(R.D.CallsWith("0x0009/0x0501").size(), 1u);  // disabled
    EXPECT_EQ(R.D.CallsWith("0x0003/0x0402").size(), 1u);  // closed
  }
  {  // the parent control goes away and takes the acquisition with it
    TRig R;
    R.D.Pictures = {GreyPicture(10)};
    ASSERT_NE(R.Open(), nullptr);
    delete R.Parent;
    R.Parent = nullptr;
    EXPECT_EQ(R.Closed, 1);
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(R.Closed, 1);
  }
}

// The control that polls is a hidden child of the parent control. Messages
// other than its polls reach its own handlers and are logged with the
// connection and its state; the polls, many a second, stay out of the log.
TEST(Modeless, TheProxyIsAHiddenChildThatLogsItsMessagesButNotItsPolls) {
  TRig R;
  R.D.Pictures = {GreyPicture(10)};
  const String Log = testing::TempDir() + "modeless_proxy_log.txt";
  R.Settings.SetLogFile(Log);
  TLKTWConnection* C = R.Open();
  ASSERT_NE(C, nullptr);
  TLKProxyWin* Proxy = C->Proxy;
  EXPECT_EQ(Proxy->GetParent(), R.Parent);
  EXPECT_FALSE(Proxy->GetVisible());
  ASSERT_TRUE(PumpUntil([&] { return R.Pages == 1; }));
  int Resized = 0;
  Proxy->OnResize = [&](TObject*) { ++Resized; };
  Proxy->Perform(WM_SIZE, 0, 0);
  EXPECT_GT(Resized, 0);
  const std::string Grec = std::to_string(reinterpret_cast<std::uintptr_t>(C));
  LKTWAINAcquireClose(C);
  R.Settings.SetLogFile("");
  std::ifstream In(Log);
  const std::string All((std::istreambuf_iterator<char>(In)), {});
  EXPECT_NE(All.find("TLKProxyWin.WndProc. Msg=" + std::to_string(WM_SIZE) + " grec=" + Grec + " state=5\n"),
            std::string::npos);
  EXPECT_EQ(All.find("TLKProxyWin.WndProc. Msg=" + std::to_string(LKTW_POLL) + " "), std::string::npos);
  std::remove(Log.c_str());
}

TEST(Modeless, TheComponentScansIntoItsViewWithoutBlocking) {
  setenv("SANE_CONFIG_DIR", LUMERAK_TESTS_DIR "/acquisition/sane", 0);
  LKSaneSetExtraOptions({{"test-picture", "Color pattern"}, {"hand-scanner", "no"}, {"source", "Flatbed"},
                         {"tl-x", "0"}, {"tl-y", "0"}, {"br-x", "60"}, {"br-y", "40"}});
  QWidget Form;
  Form.resize(500, 400);
  auto* View = new TLumerakView();
  View->SetParentWindow(&Form);
  View->SetBounds(0, 0, 480, 380);
  Form.show();
  {
    TLumerakIO IO;
    EXPECT_FALSE(IO.AcquireOpen());  // no view yet
    IO.SetAttachedLumerak(View);
    auto* Settings = dynamic_cast<TLKTWainParams*>(IO.GetTWainParams());
    ASSERT_TRUE(Settings->SelectSourceByName("test:0"));
    Settings->ShowSourceDialog = false;
    Settings->GetPixelType()->SetCurrentValue(TWPT_RGB);
    Settings->GetXResolution()->SetCurrentValue(75);
    int Pictures = 0;
    IO.OnAcquireBitmap = [&](TObject*, TLKBitmap*, bool&) { ++Pictures; };
    ASSERT_TRUE(IO.AcquireOpen()) << IO.GetAbortReason();
    EXPECT_TRUE(IO.IsAcquireOpen());
    EXPECT_FALSE(IO.AcquireOpen());      // one at a time
    EXPECT_TRUE(IO.Acquire(lkaTWain));   // a modal scan beside it does nothing
    EXPECT_FALSE(IO.GetAborted());
    ASSERT_TRUE(PumpUntil([&] { return Pictures == 1; }));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    TLKBitmap* B = View->GetLKBitmap();
    ASSERT_EQ(B->GetWidth(), 177);  // 60 mm at 75 dpi
    ASSERT_EQ(B->GetHeight(), 118);
    const Integer Left = View->XBmp2Scr(0), Top = View->YBmp2Scr(0);
    for (Integer y = 0; y < 118; y += 9)
      ASSERT_EQ(std::memcmp(View->GetSurface()->ScanLine(Top + y) + Left * 3, B->GetScanLine(y), 177 * 3), 0);
    if (const char* Shot = std::getenv("LK_MODELESS_SHOT")) Form.grab().save(Shot);
    IO.AcquireClose();
    EXPECT_FALSE(IO.IsAcquireOpen());
    // Still open when the component goes: its destructor ends the scan.
    ASSERT_TRUE(IO.AcquireOpen());
    IO.SetAttachedLumerak(nullptr);
  }
  PumpUntil([] { return false; }, 50);
  delete View;
  LKSaneSetExtraOptions({});
}
