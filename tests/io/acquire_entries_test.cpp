// The component's acquisition entry points over a stand-in scanner layer:
// which layer each source reaches and what the component makes of the
// picture, the failures a caller must see with their reasons, the choice of
// a source, and screen copies put into the picture row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "core/lkscreen.h"
#include "io/io_kit.h"
#include "io/lkacquirehooks.h"
#include "io/lumerakio.h"
#include "platform/threads.h"

namespace acquireentries {

// A scanner layer standing in for the real one while it lives. A scan
// through either source reports 50 % and, when it delivers, gives a 6 x 4
// picture at 200 x 100 dpi; what it does otherwise is the test's choice.
struct FakeLayer {
  TLKAcquireHooks Saved = LKAcquireHooks();
  enum TEnd { Deliver, Fail, StopItself, Throw } End = Deliver;
  String LastError;  // the TWAIN settings' last failure
  String WiaWhy;     // the reason a WIA transfer gives
  bool Choose = true;
  std::vector<std::string> Calls;
  TObject* Sender = nullptr;
  int WiaObjects = 0;
  TLumerakIO* WiaOwner = nullptr;  // the device writes what it says of a picture into its owner's parameters
  std::function<bool(Integer)> WiaProgress;

  FakeLayer() {
    TLKAcquireHooks& h = LKAcquireHooks();
    h = TLKAcquireHooks();
    h.CreateTWainParams = [](TComponent*) { return std::make_unique<TObject>(); };
    h.CreateWIAParams = [this](TComponent* Owner) {
      ++WiaObjects;
      WiaOwner = dynamic_cast<TLumerakIO*>(Owner);
      return std::make_unique<TObject>();
    };
    h.WiaSetProgress = [this](TObject*, std::function<bool(Integer)> Progress) { WiaProgress = std::move(Progress); };
    h.TWainAcquire = [this](TObject*, TLKBitmap* B, TIOParamsVals* P, TProgressRec& Pr, bool, TComponent*) {
      return Scan("twain", B, P, Pr);
    };
    h.TWainLastError = [this](TObject*) { return LastError; };
    h.WiaAcquire = [this](TObject*, TLKBitmap* B, TProgressRec& Pr, String& Why) {
      Why = WiaWhy;
      return Scan("wia", B, WiaOwner ? WiaOwner->GetIOParams() : nullptr, Pr);
    };
    h.TWainSelect = [this](TObject*, String& Name) {
      Calls.push_back("choose twain");
      Name = "Flatbed";
      return Choose;
    };
    h.WiaSelect = [this](TObject*) {
      Calls.push_back("choose wia");
      return Choose;
    };
  }
  ~FakeLayer() { LKAcquireHooks() = Saved; }

  bool Scan(const char* Name, TLKBitmap* B, TIOParamsVals* P, TProgressRec& Pr) {
    Calls.push_back(Name);
    Sender = Pr.Sender;
    if (Pr.OnProgress) Pr.OnProgress(Pr.Sender, 50);
    if (LKAborted(Pr)) return false;  // stopped by the caller
    switch (End) {
      case Deliver:
        B->Allocate(6, 4, lk24RGB);
        if (P) {
          P->DPIX = 200;
          P->DPIY = 100;
          P->WIDTH = 6;
          P->HEIGHT = 4;
        }
        return true;
      case Fail:
        return false;
      case StopItself:
        LKAbort(Pr, "stopped at the scanner");
        return false;
      case Throw:
        throw std::runtime_error("the scanner layer broke");
    }
    return false;
  }
};

}  // namespace acquireentries

using acquireentries::FakeLayer;

// Each source reaches its own layer; a picture lands with its resolution
// (equalised when asked) and the view is told; a scan that brings nothing
// fails with the layer's reason, or one of the component's own, or the one
// the layer gave with the abort flag. Every road finishes once.
TEST(AcquireEntries, EachSourceScansOrFailsWithItsReason) {
  struct Row {
    const char* Name;
    TLKAcquireApi Api;
    FakeLayer::TEnd End;
    String LastError, WiaWhy;
    bool Adjust;
    std::vector<std::string> Calls;
    String Reason;  // "" when the scan succeeds
    Integer Height, ViewDpiY;
  };
  const String noPicture = "the scanner delivered no picture";
  const std::vector<Row> rows = {
      {"twain", lkaTWain, FakeLayer::Deliver, "", "", false, {"twain"}, "", 4, 100},
      {"twain, adjusted", lkaTWain, FakeLayer::Deliver, "", "", true, {"twain"}, "", 8, 200},
      {"wia", lkaWIA, FakeLayer::Deliver, "", "", false, {"wia"}, "", 4, 100},
      {"wia, adjusted", lkaWIA, FakeLayer::Deliver, "", "", true, {"wia"}, "", 8, 200},
      {"twain fails", lkaTWain, FakeLayer::Fail, "paper jam", "", false, {"twain"}, "the scanner failed: paper jam", 2,
       72},
      {"twain cancelled", lkaTWain, FakeLayer::Fail, kLKScanCancelled, "", false, {"twain"}, kLKScanCancelled, 2, 72},
      {"twain gives nothing", lkaTWain, FakeLayer::Fail, "", "", false, {"twain"}, noPicture, 2, 72},
      {"twain stops itself", lkaTWain, FakeLayer::StopItself, "", "", false, {"twain"}, "stopped at the scanner", 2,
       72},
      {"wia fails", lkaWIA, FakeLayer::Fail, "", "lid open", false, {"wia"}, "lid open", 2, 72},
      {"wia gives nothing", lkaWIA, FakeLayer::Fail, "", "", false, {"wia"}, "the device delivered no picture", 2, 72},
      {"wia stops itself", lkaWIA, FakeLayer::StopItself, "", "jammed", false, {"wia"}, "stopped at the scanner", 2,
       72},
      {"no such source", TLKAcquireApi(7), FakeLayer::Deliver, "", "", false, {},
       "no acquisition source of that kind is available", 2, 72},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    FakeLayer layer;
    layer.End = r.End;
    layer.LastError = r.LastError;
    layer.WiaWhy = r.WiaWhy;
    iokit::StubView view(3, 2);
    TLumerakIO io;
    io.SetAttachedLumerak(&view);
    io.SetAutoAdjustDPI(r.Adjust);
    io.SetAbortedWith("left from before");
    iokit::Recorder rec(io);
    const bool ok = r.Reason.empty();
    EXPECT_EQ(io.Acquire(r.Api), ok);
    EXPECT_EQ(layer.Calls, r.Calls);
    EXPECT_EQ(io.GetAborted(), !ok);
    EXPECT_EQ(io.GetAbortReason(), r.Reason);
    EXPECT_EQ(rec.Finishes, 1);
    EXPECT_EQ(view.Picture.GetWidth(), ok ? 6 : 3);
    EXPECT_EQ(view.Picture.GetHeight(), r.Height);
    EXPECT_EQ(view.DpiX, ok ? 200 : 72);
    EXPECT_EQ(view.DpiY, r.ViewDpiY);
    if (!r.Calls.empty()) {
      EXPECT_EQ(layer.Sender, &io);
      EXPECT_EQ(rec.Events.front(), "p50") << "the scan reports through the component";
    }
    EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "Update"), 1) << "the view is updated once";
    io.SetAttachedLumerak(nullptr);
  }
}

// A scan that cannot start, or whose layer breaks, still finishes once; an
// open modeless scan makes a modal one a success that does nothing.
TEST(AcquireEntries, ScansThatCannotRunStillFinish) {
  {
    FakeLayer layer;
    TLumerakIO io;
    iokit::Recorder rec(io);
    io.SetLKBitmap(nullptr);
    EXPECT_FALSE(io.Acquire(lkaTWain));
    EXPECT_TRUE(io.GetAborted());
    EXPECT_TRUE(layer.Calls.empty());
    EXPECT_EQ(rec.Finishes, 1);
  }
  {
    // The caller stops the scan from the progress event: the layer sees it.
    FakeLayer layer;
    TLumerakIO io;
    io.GetLKBitmap()->Allocate(2, 2, lk24RGB);
    io.OnProgress = [&io](TObject*, Integer) { io.SetAborted(true); };
    EXPECT_FALSE(io.Acquire(lkaTWain));
    EXPECT_TRUE(io.GetAborted());
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 2);
  }
  {
    FakeLayer layer;
    layer.End = FakeLayer::Throw;
    TLumerakIO io;
    iokit::Recorder rec(io);
    EXPECT_THROW(io.Acquire(lkaWIA), std::runtime_error);
    EXPECT_EQ(rec.Finishes, 1);
  }
  {
    FakeLayer layer;
    LKAcquireHooks().TWainAcquireOpen = [](TObject*, TIOParamsVals*, TComponent*, bool, auto, auto) -> void* {
      static int session;
      return &session;
    };
    LKAcquireHooks().TWainAcquireClose = [](void*) {};
    iokit::StubView view(3, 2);
    TLumerakIO io;
    io.SetAttachedLumerak(&view);
    ASSERT_TRUE(io.AcquireOpen());
    iokit::Recorder rec(io);
    EXPECT_TRUE(io.Acquire(lkaTWain));
    EXPECT_TRUE(layer.Calls.empty());
    EXPECT_EQ(view.Picture.GetWidth(), 3);
    io.AcquireClose();
  }
  // No layer at all.
  TLKAcquireHooks saved = LKAcquireHooks();
  LKAcquireHooks() = TLKAcquireHooks();
  TLumerakIO io;
  for (TLKAcquireApi api : {lkaTWain, lkaWIA}) {
    io.SetAborted(false);
    EXPECT_FALSE(io.Acquire(api));
    EXPECT_TRUE(io.GetAborted());
  }
  LKAcquireHooks() = saved;
}

// The choice of a source goes to the layer of the source asked for, and
// says what the layer says; a source without its layer is no choice.
TEST(AcquireEntries, ChoosingASourceAsksItsOwnLayer) {
  struct Row {
    const char* Name;
    TLKAcquireApi Api;
    bool Choose;
    bool WithSettings;  // the layer makes its settings object
    std::vector<std::string> Calls;
    bool Result;
  };
  const std::vector<Row> rows = {
      {"twain chosen", lkaTWain, true, true, {"choose twain"}, true},
      {"twain left", lkaTWain, false, true, {"choose twain"}, false},
      {"wia chosen", lkaWIA, true, true, {"choose wia"}, true},
      {"wia left", lkaWIA, false, true, {"choose wia"}, false},
      {"twain without settings", lkaTWain, true, false, {}, false},
      {"wia without its object", lkaWIA, true, false, {}, false},
      {"no such source", TLKAcquireApi(7), true, true, {}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    FakeLayer layer;
    layer.Choose = r.Choose;
    if (!r.WithSettings) {
      LKAcquireHooks().CreateTWainParams = nullptr;
      LKAcquireHooks().CreateWIAParams = nullptr;
    }
    TLumerakIO io;
    EXPECT_EQ(io.SelectAcquireSource(r.Api), r.Result);
    EXPECT_EQ(layer.Calls, r.Calls);
  }
}

// The WIA object is made once; transfers a program starts on it report
// through the component and stop on its abort flag.
TEST(AcquireEntries, TheWiaObjectReportsThroughTheComponent) {
  FakeLayer layer;
  TLumerakIO io;
  iokit::Recorder rec(io);
  TObject* wia = io.GetWIAParams();
  ASSERT_NE(wia, nullptr);
  EXPECT_EQ(io.GetWIAParams(), wia);
  EXPECT_EQ(layer.WiaObjects, 1);
  ASSERT_TRUE(layer.WiaProgress);
  EXPECT_TRUE(layer.WiaProgress(40));
  EXPECT_EQ(rec.Events, (std::vector<std::string>{"p40"}));
  io.SetAborted(true);
  EXPECT_FALSE(layer.WiaProgress(60));
  // A layer that takes no progress callback still makes the object.
  LKAcquireHooks().WiaSetProgress = nullptr;
  TLumerakIO other;
  EXPECT_NE(other.GetWIAParams(), nullptr);
}

namespace acquireentries {

// Puts the screen copy hook back and the system resolution as it was.
struct FakeScreen {
  TLKAcquireHooks Saved = LKAcquireHooks();
  Integer DpiX = gSystemDPIX, DpiY = gSystemDPIY;
  bool Grabbed = true;
  Integer W = 3, H = 2;
  size_t Bytes = 18;
  TLKScreenArea Area = lksaScreen;
  bool WithCursor = false;
  FakeScreen() {
    gSystemDPIX = 101;
    gSystemDPIY = 99;
    LKAcquireHooks().GrabScreen = [this](TLKScreenArea A, bool Cursor, Integer& OutW, Integer& OutH,
                                         std::vector<Byte>& Px) {
      Area = A;
      WithCursor = Cursor;
      OutW = W;
      OutH = H;
      Px.resize(Bytes);
      for (size_t i = 0; i < Bytes; ++i) Px[i] = Byte(7 * i + 1);
      return Grabbed;
    };
  }
  ~FakeScreen() {
    LKAcquireHooks() = Saved;
    gSystemDPIX = DpiX;
    gSystemDPIY = DpiY;
  }
};

}  // namespace acquireentries

using acquireentries::FakeScreen;

// Each source asks for its own area, the cursor drawn in for every cursor
// but -1; the copy's rows land in order as a 24-bit picture at the screen's
// resolution.
TEST(AcquireEntries, ScreenCopiesLandRowByRow) {
  struct Row {
    TLKCSSource Source;
    Integer Cursor;
    TLKScreenArea Area;
    bool WithCursor;
  };
  for (const Row& r : {Row{lkcsScreen, -1, lksaScreen, false}, Row{lkcsForegroundWindow, 0, lksaActiveWindow, true},
                       Row{lkcsForegroundWindowClient, -2, lksaActiveWindowClient, true},
                       Row{lkcsScreen, 1, lksaScreen, true}}) {
    SCOPED_TRACE(std::to_string(r.Source) + ", cursor " + std::to_string(r.Cursor));
    FakeScreen screen;
    iokit::StubView view(5, 5);
    TLumerakIO io;
    io.SetAttachedLumerak(&view);
    io.GetIOParams()->SetDpiX(300);
    io.GetIOParams()->SetDpiY(300);
    io.SetAbortedWith("left from before");
    iokit::Recorder rec(io);
    io.CaptureFromScreen(r.Source, r.Cursor);
    EXPECT_EQ(screen.Area, r.Area);
    EXPECT_EQ(screen.WithCursor, r.WithCursor);
    EXPECT_FALSE(io.GetAborted());
    EXPECT_EQ(rec.Finishes, 1);
    EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "Update"), 1) << "the view is updated";
    TLKBitmap& b = view.Picture;
    ASSERT_EQ(b.GetPixelFormat(), lk24RGB);
    ASSERT_EQ(b.GetWidth(), 3);
    ASSERT_EQ(b.GetHeight(), 2);
    for (Integer y = 0; y < 2; ++y)
      for (Integer i = 0; i < 9; ++i)
        EXPECT_EQ(static_cast<Byte*>(b.GetScanLine(y))[i], Byte(7 * (9 * y + i) + 1)) << y << "," << i;
    EXPECT_EQ(io.GetIOParams()->DPIX, 101);
    EXPECT_EQ(io.GetIOParams()->DPIY, 99);
    EXPECT_EQ(io.GetIOParams()->WIDTH, 3);
    EXPECT_EQ(io.GetIOParams()->HEIGHT, 2);
    io.SetAttachedLumerak(nullptr);
  }
}

// A copy that got nothing, or fewer bytes than its size needs, leaves the
// picture as it was and fails; the smallest whole copies land.
TEST(AcquireEntries, ScreenCopiesThatGotNothingFail) {
  struct Row {
    const char* Name;
    bool Grabbed;
    Integer W, H;
    size_t Bytes;
    bool Lands;
  };
  const std::vector<Row> rows = {
      {"not grabbed", false, 3, 2, 18, false}, {"no width", true, 0, 2, 0, false},
      {"no height", true, 3, 0, 0, false},     {"a byte short", true, 3, 2, 17, false},
      {"one pixel", true, 1, 1, 3, true},      {"one row", true, 4, 1, 12, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    FakeScreen screen;
    screen.Grabbed = r.Grabbed;
    screen.W = r.W;
    screen.H = r.H;
    screen.Bytes = r.Bytes;
    TLumerakIO io;
    io.GetLKBitmap()->Allocate(5, 5, lk8g);
    iokit::Recorder rec(io);
    io.CaptureFromScreen(lkcsScreen, -1);
    EXPECT_EQ(io.GetAborted(), !r.Lands);
    EXPECT_EQ(rec.Finishes, 1);
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), r.Lands ? r.W : 5);
    EXPECT_EQ(io.GetLKBitmap()->GetHeight(), r.Lands ? r.H : 5);
  }
  // No copy hook: nothing lands, the work still finishes.
  FakeScreen screen;
  LKAcquireHooks().GrabScreen = nullptr;
  TLumerakIO io;
  iokit::Recorder rec(io);
  io.CaptureFromScreen(lkcsScreen, 0);
  EXPECT_TRUE(io.GetAborted());
  EXPECT_EQ(rec.Finishes, 1);
  // No bitmap to copy into: nothing is copied.
  FakeScreen working;
  io.SetLKBitmap(nullptr);
  io.CaptureFromScreen(lkcsScreen, 0);
  EXPECT_EQ(io.GetLKBitmap(), nullptr);
}

// In asynchronous mode the calls return at once; a worker scans, or puts
// the screen copy taken at the call into the picture, and finishes.
TEST(AcquireEntries, AsynchronousScansAndCopiesRunOnAWorker) {
  FakeLayer layer;
  TLKBitmap target;
  TLumerakIO io;
  io.SetAttachedLKBitmap(&target);
  io.SetAsyncEnabled(true);
  std::atomic<TThreadID> finishedOn{0};
  io.OnFinishWork = [&](TObject*) { finishedOn = GetCurrentThreadId(); };
  EXPECT_TRUE(io.Acquire(lkaWIA));
  io.WaitThreads(false);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(target.GetWidth(), 6);
  EXPECT_NE(finishedOn.load(), 0u);
  EXPECT_NE(finishedOn.load(), MainThreadID);
  finishedOn = 0;
  FakeScreen screen;
  io.CaptureFromScreen(lkcsForegroundWindow, -1);
  io.WaitThreads(false);
  EXPECT_EQ(screen.Area, lksaActiveWindow);
  EXPECT_EQ(target.GetWidth(), 3);
  EXPECT_NE(finishedOn.load(), 0u);
  EXPECT_NE(finishedOn.load(), MainThreadID);
  io.SetAttachedLKBitmap(nullptr);
}
