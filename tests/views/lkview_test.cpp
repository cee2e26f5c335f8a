// The view base: border and 3-D edge, window re-creation only on a change,
// mouse enter and leave events, the bitmap-change registry, resolution, and
// the messages workers post to a view.
#include "views/lkview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/env_kit.h"
#include "common/stub_view.h"
#include "platform/threads.h"
#include "views/lumerakview.h"

namespace {

class TProbeView : public TStubView {
 public:
  explicit TProbeView(TComponent* Owner = nullptr) : TStubView(Owner) {}
  int Updates = 0, Idles = 0;
  std::vector<bool> Palettes;  // each PaletteChanged's Foreground
  bool PaletteTaken = true;
  void PartnersIdle() override { ++Idles; }
  bool PaletteChanged(bool Foreground) override {
    Palettes.push_back(Foreground);
    return TStubView::PaletteChanged(Foreground) && PaletteTaken;
  }
  // Called inside Update, and inside a message of the program's own.
  std::function<void()> InUpdate, InProgramMessage;
  static constexpr Cardinal ProgramMessage = WM_USER + 141;
  void Update() override {
    ++Updates;
    TLKView::Update();
    if (InUpdate) InUpdate();
  }
  // Reached through the view's own WndProc, as any message it does not
  // handle itself.
  void DefaultHandler(TMessage& Message) override {
    if (Message.Msg == ProgramMessage && InProgramMessage) return InProgramMessage();
    TStubView::DefaultHandler(Message);
  }
};

}  // namespace

TEST(LKView, BorderStyleAndCtl3DChooseTheFrame) {
  struct Case {
    TBorderStyle border;
    bool ctl3d;
    bool clientEdge, plainBorder;
    Integer inset;
  };
  const Case cases[] = {
      {bsSingle, true, true, false, 2},
      {bsSingle, false, false, true, 1},
      {bsNone, true, false, false, 0},
      {bsNone, false, false, false, 0},
  };
  for (const Case& c : cases) {
    TProbeView v;
    v.SetBorderStyle(c.border);
    v.SetCtl3D(c.ctl3d);
    v.SetBounds(0, 0, 100, 60);
    v.HandleNeeded();
    const TCreateParams& p = v.GetWindowParams();
    const std::string what = std::to_string(c.border) + (c.ctl3d ? " 3d" : " flat");
    EXPECT_EQ((p.ExStyle & WS_EX_CLIENTEDGE) != 0, c.clientEdge) << what;
    EXPECT_EQ((p.Style & WS_BORDER) != 0, c.plainBorder) << what;
    EXPECT_EQ(p.WindowClassStyle & (CS_HREDRAW | CS_VREDRAW), 0u) << what;
    EXPECT_EQ(v.GetClientRect(), (TRect{0, 0, 100 - 2 * c.inset, 60 - 2 * c.inset})) << what;
  }
}

TEST(LKView, StartsWithTheDefaults) {
  TProbeView v;
  EXPECT_EQ(v.GetBorderStyle(), bsSingle);
  EXPECT_TRUE(v.GetCtl3D());
  EXPECT_TRUE(v.GetParentCtl3D());
  EXPECT_EQ(v.GetBackground(), clBtnFace);
  EXPECT_EQ(static_cast<Cardinal>(clBtnFace), 0x8000000Fu);
  EXPECT_EQ(v.GetDpiX(), 0);
  EXPECT_EQ(v.GetDpiY(), 0);
  const TControlStyle style = v.GetControlStyle();
  EXPECT_TRUE(style.Contains(csAcceptsControls) && style.Contains(csOpaque) && style.Contains(csReplicatable));
  EXPECT_FALSE(style.Contains(csFramed));
  EXPECT_EQ(v.GetFBitmap(), nullptr);
  EXPECT_EQ(v.GetLKBitmap(), nullptr);
  EXPECT_EQ(gDefaultDPIX, 300);
  EXPECT_EQ(gDefaultDPIY, 300);
}

TEST(LKView, WindowIsRecreatedOnlyWhenBorderOrCtl3DChanges) {
  TProbeView v;
  v.SetBounds(0, 0, 50, 50);
  v.SetBorderStyle(bsNone);  // before the window exists: read at creation
  v.HandleNeeded();
  EXPECT_EQ(v.GetHandleGeneration(), 1);
  EXPECT_EQ(v.GetClientWidth(), 50);

  v.SetBorderStyle(bsNone);
  v.SetCtl3D(true);
  EXPECT_EQ(v.GetHandleGeneration(), 1) << "same values re-create nothing";
  v.SetBorderStyle(bsSingle);
  EXPECT_EQ(v.GetHandleGeneration(), 2);
  EXPECT_EQ(v.GetClientWidth(), 46);
  v.SetCtl3D(false);
  EXPECT_EQ(v.GetHandleGeneration(), 3);
  EXPECT_EQ(v.GetClientWidth(), 48);
  v.SetCtl3D(false);
  EXPECT_EQ(v.GetHandleGeneration(), 3);

  // A parent's change reaches a view that follows it, and re-creates it.
  TWinControl form;
  TProbeView* child = new TProbeView;
  child->SetParent(&form);
  child->HandleNeeded();
  form.SetCtl3D(false);
  EXPECT_FALSE(child->GetCtl3D());
  EXPECT_EQ(child->GetHandleGeneration(), 2);
}

TEST(LKView, MouseEnterAndLeaveFireTheEventsWithTheView) {
  TProbeView v;
  std::vector<std::string> seen;
  v.OnMouseEnter = [&](TObject* s) { seen.push_back(s == &v ? "enter" : "enter?"); };
  v.OnMouseLeave = [&](TObject* s) { seen.push_back(s == &v ? "leave" : "leave?"); };
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(v.GetPeer(), &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(v.GetPeer(), &leave);
  v.Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"enter", "leave", "enter"}));
  v.OnMouseEnter = nullptr;
  v.Perform(CM_MOUSEENTER, 0, 0);  // unassigned: nothing
  EXPECT_EQ(seen.size(), 3u);
}

TEST(LKView, DestructionTellsEveryRegistrationInOrder) {
  std::vector<std::string> calls;
  auto* v = new TProbeView;
  auto record = [&](const char* name) {
    return [&calls, name, v](TObject* s, bool destroying) {
      calls.push_back(std::string(name) + (destroying ? ":destroying" : ":changed") + (s == v ? "" : ":?"));
    };
  };
  const Integer a = v->RegisterBitmapChangeEvent(record("a"));
  const Integer b = v->RegisterBitmapChangeEvent(record("b"));
  const Integer c = v->RegisterBitmapChangeEvent(record("c"));
  EXPECT_TRUE(a >= 0 && b >= 0 && c >= 0);
  EXPECT_TRUE(a != b && b != c && a != c);

  v->RemoveBitmapChangeEvent(-1);
  v->RemoveBitmapChangeEvent(c + 100);
  EXPECT_EQ(v->GetBitmapChangeEventCount(), 3) << "negative and unknown handles are ignored";
  v->RemoveBitmapChangeEvent(b);
  v->RemoveBitmapChangeEvent(b);
  EXPECT_EQ(v->GetBitmapChangeEventCount(), 2);
  const Integer d = v->RegisterBitmapChangeEvent(record("a"));  // the same callback twice
  EXPECT_NE(d, a);

  v->CallBitmapChangeEvents();
  EXPECT_EQ(calls, (std::vector<std::string>{"a:changed", "c:changed", "a:changed"}));
  calls.clear();
  delete v;
  EXPECT_EQ(calls, (std::vector<std::string>{"a:destroying", "c:destroying", "a:destroying"}));
}

TEST(LKView, ZeroResolutionLeavesTheOldValue) {
  TProbeView v;
  v.SetDPI(72, 96);
  v.SetDPI(0, 150);
  EXPECT_EQ(v.GetDpiX(), 72);
  EXPECT_EQ(v.GetDpiY(), 150);
  v.SetDPI(200, 0);
  EXPECT_EQ(v.GetDpiX(), 200);
  EXPECT_EQ(v.GetDpiY(), 150);
}

TEST(LKView, PostedWorkMessagesUpdateAndFireTheViewsEvents) {
  TProbeView v;
  std::vector<std::string> seen;
  v.SetOnProgress([&](TObject* s, Integer per) { seen.push_back((s == &v ? "progress " : "? ") + std::to_string(per)); });
  v.SetOnFinishWork([&](TObject* s) { seen.push_back(s == &v ? "finish" : "?"); });
  PostMessage(v.GetHandle(), LKM_PROGRESS, 40, 0);
  PostMessage(v.GetHandle(), LKM_UPDATE, 0, 0);
  PostMessage(v.GetHandle(), LKM_FINISHWORK, 0, 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(v.Updates, 0);
  CheckSynchronize();
  EXPECT_EQ(seen, (std::vector<std::string>{"progress 40", "finish"}));
  EXPECT_EQ(v.Updates, 1);
  EXPECT_EQ(v.Idles, 0);

  v.SetOnProgress(nullptr);
  v.Perform(LKM_PROGRESS, 50, 0);  // no handler: nothing
  EXPECT_EQ(seen.size(), 2u);
  // The workers' end makes what the view put off; an end of work, with a
  // handler or without, is no such end.
  v.GetPost()->PostWorkersIdle();
  CheckSynchronize();
  EXPECT_EQ(v.Idles, 1);
  v.SetOnFinishWork(nullptr);
  v.Perform(LKM_FINISHWORK, 0, 0);
  EXPECT_EQ(v.Idles, 1);
  EXPECT_EQ(v.Updates, 1);
  EXPECT_EQ(v.Perform(LKM_WORKERSIDLE, 0, 0), 0);
  EXPECT_TRUE(v.Palettes.empty());
  // The palette messages: the foreground one answers whether the view took
  // its palette.
  EXPECT_EQ(v.Perform(WM_QUERYNEWPALETTE, 0, 0), 1);
  EXPECT_EQ(v.Perform(WM_PALETTECHANGED, 0, 0), 0);
  v.PaletteTaken = false;
  EXPECT_EQ(v.Perform(WM_QUERYNEWPALETTE, 0, 0), 0);
  EXPECT_EQ(v.Palettes, (std::vector<bool>{true, false, true}));
}

// A wait for the partners' workers makes what they posted to the view, in
// the order posted and each once, before the caller goes on: a worker's last
// resolution or update never lands after a call the program made later.
// What was queued for others keeps its turn, and a wait made inside one of
// the view's posted calls leaves the calls after it to their turn.
TEST(LKView, AWaitForThePartnersMakesWhatTheirWorkersPostedOnceInOrder) {
  TProbeView v;
  std::vector<std::string> seen;
  v.SetOnFinishWork([&](TObject*) { seen.push_back("finish"); });
  const std::shared_ptr<TLKViewPost> post = v.GetPost();
  ASSERT_NE(post, nullptr);
  std::thread worker([&] {
    post->PostCall([&](TLKViewLink& View) {
      View.SetDPIX(150);
      seen.push_back("dpi");
    });
    PostToMainThread([&] { seen.push_back("not the view's"); });
    post->PostUpdate();
    post->PostCall([&](TLKViewLink&) {
      // A wait inside a posted call: the calls after it are not made here.
      v.FinishPartnerWork();
      seen.push_back("nested wait saw " + std::to_string(seen.size()));
    });
    post->PostCall([&](TLKViewLink&) { seen.push_back("last call"); });
    post->PostFinishWork();
  });
  const Integer h = v.RegisterBitmapChangeEvent([](TObject*, bool) {});
  v.SetBitmapWorkers(h, TLKViewWorkers{nullptr, [&] {
                                         if (worker.joinable()) worker.join();
                                       }});
  v.FinishPartnerWork();
  // The program's end-of-work handler is no part of the view's state: it
  // stays for the event loop.
  EXPECT_EQ(seen, (std::vector<std::string>{"dpi", "nested wait saw 1", "last call"}));
  EXPECT_EQ(v.GetDpiX(), 150);
  EXPECT_EQ(v.Updates, 1);
  // The event loop then runs the other calls in their order; nothing runs
  // twice.
  while (CheckSynchronize()) {
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"dpi", "nested wait saw 1", "last call", "not the view's", "finish"}));
  EXPECT_EQ(v.Updates, 1);
}

// A worker that started inside a program's handler and ended before the
// handler's wait still owes the view what it posted: the wait makes it (its
// end is queued, not made), as it would have had it found the worker busy.
TEST(LKView, AWaitInsideAHandlerMakesWhatAWorkerThatAlreadyEndedPosted) {
  TProbeView v;
  const std::shared_ptr<TLKViewPost> post = v.GetPost();
  ASSERT_NE(post, nullptr);
  // Twice: the first worker's end, once made, leaves the count right for
  // the next.
  for (const Integer dpi : {150, 200}) {
    Integer dpiSeen = -1;
    v.SetOnFinishWork([&](TObject*) {
      std::thread worker([&] {
        post->PostCall([dpi](TLKViewLink& View) { View.SetDPIX(dpi); });
        post->PostUpdate();
        post->PostWorkersIdle();
      });
      worker.join();
      v.FinishPartnerWork();
      dpiSeen = v.GetDpiX();
    });
    post->PostFinishWork();
    while (CheckSynchronize()) {
    }
    EXPECT_EQ(dpiSeen, dpi);
  }
  EXPECT_EQ(v.Updates, 2);
  // Once made, the worker's end owes nothing: a later wait inside a handler
  // leaves what others queue after it to their turn.
  std::vector<std::string> seen;
  v.SetOnFinishWork([&](TObject*) {
    post->PostCall([&](TLKViewLink&) { seen.push_back("queued after"); });
    v.FinishPartnerWork();
    seen.push_back("handler");
  });
  post->PostFinishWork();
  while (CheckSynchronize()) {
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"handler", "queued after"}));
}

// Each of the messages that carry the workers' posts (an update, a
// progress or end-of-work report) is one of the view's posted calls: a wait
// made inside it leaves what was queued after it to its turn. A message of
// the program's own is not: a wait made there makes the queued calls first,
// as one the program makes outside any message does.
TEST(LKView, OnlyTheWorkersMessagesKeepTheQueuedCallsTurnThroughAWait) {
  TProbeView v;
  const std::shared_ptr<TLKViewPost> post = v.GetPost();
  ASSERT_NE(post, nullptr);
  std::vector<std::string> seen;
  const auto waitInside = [&] {
    post->PostCall([&](TLKViewLink&) { seen.push_back("queued after"); });
    v.FinishPartnerWork();
    seen.push_back("handler");
  };
  const std::vector<std::string> kept{"handler", "queued after"}, madeFirst{"queued after", "handler"};
  struct Case {
    const char* Message;
    std::function<void()> Arm, Post;
    std::vector<std::string> Want;
  } cases[] = {
      {"update", [&] { v.InUpdate = waitInside; }, [&] { post->PostUpdate(); }, kept},
      {"progress", [&] { v.SetOnProgress([&](TObject*, Integer) { waitInside(); }); },
       [&] { PostMessage(v.GetHandle(), LKM_PROGRESS, 10, 0); }, kept},
      {"finish", [&] { v.SetOnFinishWork([&](TObject*) { waitInside(); }); }, [&] { post->PostFinishWork(); },
       kept},
      {"program's", [&] { v.InProgramMessage = waitInside; },
       [&] { PostMessage(v.GetHandle(), TProbeView::ProgramMessage, 0, 0); }, madeFirst},
  };
  for (const Case& c : cases) {
    seen.clear();
    c.Arm();
    c.Post();
    while (CheckSynchronize()) {
    }
    EXPECT_EQ(seen, c.Want) << c.Message;
    v.InUpdate = v.InProgramMessage = nullptr;
    v.SetOnProgress(nullptr);
    v.SetOnFinishWork(nullptr);
  }
}

// In a process of its own (a child running only this test), the first view
// made reads the screen's metrics, without anyone calling the start-up
// routine; a later view does not read them again.
TEST(LKView, TheFirstViewReadsTheScreenOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto makeViews = [] {
    SetSystemMetricsOverride(SM_CXEDGE, 5);
    SetSystemMetricsOverride(SM_CYBORDER, 3);
    const bool builtIn = gEdgeX == 2 && gBorderY == 1;
    Integer firstEdge = 0, firstBorder = 0;
    bool screen = false;
    {
      TLumerakView first;
      firstEdge = gEdgeX;
      firstBorder = gBorderY;
      screen = gSystemColors == GetScreenDeviceCaps(BITSPIXEL) && gSystemDPIX == GetScreenDeviceCaps(LOGPIXELSX) &&
               gSystemDPIY == GetScreenDeviceCaps(LOGPIXELSY);
    }
    SetSystemMetricsOverride(SM_CXEDGE, 7);
    TLumerakView second;
    std::fprintf(stderr, "built-in %d, first view: edge %d border %d screen %d, second view: edge %d\n", builtIn,
                 firstEdge, firstBorder, screen, gEdgeX);
    std::_Exit(builtIn && firstEdge == 5 && firstBorder == 3 && screen && gEdgeX == 5 ? 0 : 1);
  };
  EXPECT_EXIT(makeViews(), ::testing::ExitedWithCode(0), "");
}

TEST(LKView, GlobalsComeFromTheScreen) {
  envkit::LocalSession local;  // the remote-session flag reads the session
  LKViewInitGlobals();
  EXPECT_GE(gSystemColors, 24);
  EXPECT_FALSE(gIsRemoteSession);
  EXPECT_GT(gSystemDPIX, 0);
  EXPECT_GT(gSystemDPIY, 0);
  EXPECT_EQ(gEdgeX, 2);
  EXPECT_EQ(gEdgeY, 2);
  EXPECT_EQ(gBorderX, 1);
  EXPECT_EQ(gBorderY, 1);
}

// The start-up routine writes every screen global itself, each from its own
// metric: none keeps what it held before, and no axis takes the other's.
TEST(LKView, StartUpWritesEachScreenGlobalFromItsOwnMetric) {
  envkit::LocalSession local;
  SetSystemMetricsOverride(SM_CXEDGE, 3);
  SetSystemMetricsOverride(SM_CYEDGE, 4);
  SetSystemMetricsOverride(SM_CXBORDER, 5);
  SetSystemMetricsOverride(SM_CYBORDER, 6);
  gSystemColors = gSystemDPIX = gSystemDPIY = gEdgeX = gEdgeY = gBorderX = gBorderY = -1;
  gIsRemoteSession = true;
  LKViewInitGlobals();
  const std::vector<Integer> read{gSystemColors, gSystemDPIX, gSystemDPIY, gEdgeX, gEdgeY, gBorderX, gBorderY};
  const bool remote = gIsRemoteSession;
  ClearSystemMetricsOverrides();
  LKViewInitGlobals();
  EXPECT_EQ(read, (std::vector<Integer>{GetScreenDeviceCaps(BITSPIXEL), GetScreenDeviceCaps(LOGPIXELSX),
                                        GetScreenDeviceCaps(LOGPIXELSY), 3, 4, 5, 6}));
  EXPECT_FALSE(remote);
}
