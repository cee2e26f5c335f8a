// What a worker of the I/O component works on lives until it has finished:
// a stream a routine saves into, a view destroyed or a thumbnail view whose
// selection changes under it, another component's load on the same
// picture, a repaint, a synchronous call, a new attachment. Each worker is
// held inside its read or write by the stream it works on, so the call
// under test meets it in the middle of its work every time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <QApplication>
#include <QWidget>

#include "common/held_worker_kit.h"
#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lkacquirehooks.h"
#include "io/lkformatrow.h"
#include "io/lktiffhandler.h"
#include "io/lumerakio.h"
#include "platform/imagecontrol.h"
#include "platform/threads.h"
#include "views/lumerakmview.h"
#include "views/lumerakview.h"

using namespace iokit;

namespace {

// The held-worker kit under this file's names.
using TWLHeldStream = heldkit::THeldStream;
constexpr auto WLNoise = &heldkit::Noise;
constexpr auto WLPng = &heldkit::Png;
constexpr auto WLDecode = &heldkit::Decode;
constexpr auto WLBytes = &heldkit::Bytes;
constexpr auto WLSame = &heldkit::Same;
constexpr auto WLHeldSource = &heldkit::HeldSource;
constexpr auto WLReleaseOnViewNews = &heldkit::ReleaseOnViewNews;
constexpr auto WLColours = &heldkit::Colours;

constexpr Integer kWLSide = 256;

}  // namespace

// A routine that saves into a stream of its own runs that save on the
// caller's thread: the same bytes as in the synchronous mode, the flag
// clear, and no worker left behind.
TEST(WorkerLifetimes, InnerSavesOfARoutineRunOnItsThreadInAsyncMode) {
  TempDir dir;
  TLKBitmap picture;
  WLNoise(picture, 64, 48, 7);
  struct Row {
    const char* Name;
    std::function<std::string(TLumerakIO&, const String&)> Run;
  };
  const Row rows[] = {
      {"SaveToText, Base64",
       [](TLumerakIO& io, const String& f) {
         io.SaveToText(f, lkftPNG, lktfBase64);
         return ReadAll(f);
       }},
      {"SaveToText, Pascal",
       [](TLumerakIO& io, const String& f) {
         io.SaveToText(f, lkftBMP, lktfPascal);
         return ReadAll(f);
       }},
      {"InsertPageAsImage",
       [](TLumerakIO& io, const String&) {
         TLKTIFFHandler handler;
         if (!handler.InsertPageAsImage(&io, 0)) return std::string("refused");
         TMemoryStream s;
         handler.WriteStream(&s);
         return std::to_string(handler.GetPagesCount()) + ":" + WLBytes(s);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    std::string bytes[2];
    for (int async = 0; async < 2; ++async) {
      TLumerakIO io;
      io.SetAttachedLKBitmap(&picture);
      io.SetAsyncEnabled(async == 1);
      bytes[async] = r.Run(io, dir.File("pic.txt"));
      EXPECT_EQ(io.GetAsyncRunning(), 0) << "no worker outlives the routine";
      EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    }
    EXPECT_GT(bytes[0].size(), 1000u);
    EXPECT_EQ(bytes[1], bytes[0]);
  }
}

// A view destroyed while an attached component's worker loads into its
// picture or saves from it: the worker finishes first, on a whole picture,
// and the component is left with a bitmap of its own.
TEST(WorkerLifetimes, AViewDestroyedUnderAWorkerLetsItFinishFirst) {
  TLKBitmap big;
  WLNoise(big, kWLSide, kWLSide, 11);
  const std::string png = WLPng(big);
  for (const bool save : {false, true}) {
    for (const bool thumbnails : {false, true}) {
      SCOPED_TRACE(std::string(save ? "save" : "load") + (thumbnails ? ", thumbnail view" : ", view"));
      TLKView* view;
      if (thumbnails) {
        auto* m = new TLumerakMView();
        m->AppendImage();
        m->SetLKBitmap(0, &big);
        m->SetSelectedItem(0);
        view = m;
      } else {
        auto* v = new TLumerakView();
        v->GetLKBitmap()->Assign(&big);
        view = v;
      }
      auto held = save ? std::make_unique<TWLHeldStream>(Int64(png.size() / 4)) : WLHeldSource(png);
      WLReleaseOnViewNews(*view, *held);
      TLumerakIO io;
      io.SetAttachedLumerak(view);
      io.SetAsyncEnabled(true);
      if (save)
        io.SaveToStream(held.get(), lkftPNG);
      else
        io.LoadFromStream(held.get());
      ASSERT_TRUE(held->WaitHeld());
      delete view;
      held->Release();
      io.WaitThreads(false);
      EXPECT_EQ(io.GetAttachedLumerak(), nullptr);
      EXPECT_TRUE(io.GetOwnsBitmap());
      EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
      if (save) {
        TLKBitmap back;
        WLDecode(WLBytes(*held), back);
        EXPECT_TRUE(WLSame(back, big)) << "the whole picture was saved";
      }
    }
  }
}

// A component attached to a thumbnail view works on the selected entry's
// picture. Whatever takes that picture back (another selection, a delete,
// a sort, a deselection, emptying the view) first lets a running save
// finish on it, and then the component follows the selection.
TEST(WorkerLifetimes, AThumbnailViewKeepsTheSelectionsPictureForTheWorker) {
  TLKBitmap first, second;
  WLNoise(first, kWLSide, kWLSide, 21);
  WLNoise(second, 40, 30, 22);
  struct Row {
    const char* Name;
    std::function<void(TLumerakMView&)> Act;
    Integer Selected;  // the entry selected afterwards (-1: none)
  };
  const Row rows[] = {
      {"select another", [](TLumerakMView& v) { v.SetSelectedItem(1); }, 1},
      {"delete the selected", [](TLumerakMView& v) { v.DeleteImage(0); }, 0},
      {"sort", [](TLumerakMView& v) { v.Sort([](Integer a, Integer b) { return b - a; }); }, 0},
      {"deselect", [](TLumerakMView& v) { v.Deselect(); }, -1},
      {"clear", [](TLumerakMView& v) { v.Clear(); }, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TWLHeldStream held(Int64(kWLSide) * kWLSide / 2);
    TLumerakMView view;
    view.AppendImage();
    view.SetLKBitmap(0, &first);
    view.AppendImage();
    view.SetLKBitmap(1, &second);
    view.SetSelectedItem(0);
    WLReleaseOnViewNews(view, held);
    TLumerakIO io;
    io.SetAttachedLumerak(&view);
    io.SetAsyncEnabled(true);
    io.SaveToStream(&held, lkftPNG);
    ASSERT_TRUE(held.WaitHeld());
    r.Act(view);
    held.Release();
    io.WaitThreads(false);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    TLKBitmap back;
    WLDecode(WLBytes(held), back);
    EXPECT_TRUE(WLSame(back, first)) << "the save read the whole of the entry it started on";
    EXPECT_EQ(view.GetSelectedImage(), r.Selected);
    if (r.Selected < 0) {
      EXPECT_TRUE(io.GetLKBitmap()->IsEmpty()) << "nothing selected: nothing to work on";
    } else {
      EXPECT_EQ(io.GetLKBitmap(), view.GetLKBitmap()) << "the component follows the selection";
      EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 40);
    }
  }
}

// Attached with or without a selection, the component hears of a
// deselection, also one that repaints nothing: its next save has nothing
// to save instead of reading the picture the view gave back.
TEST(WorkerLifetimes, ADeselectionReachesAComponentOnAThumbnailView) {
  TLKBitmap picture;
  WLNoise(picture, 30, 20, 31);
  const std::pair<const char*, std::function<void(TLumerakMView&)>> ways[] = {
      {"Deselect with painting locked",
       [](TLumerakMView& v) {
         v.LockPaint();
         v.Deselect();
       }},
      {"DeselectNU", [](TLumerakMView& v) { v.DeselectNU(); }},
  };
  for (const auto& [name, deselect] : ways) {
    for (const bool attachFirst : {false, true}) {
      SCOPED_TRACE(std::string(name) + (attachFirst ? ", attached before the selection" : ", attached to it"));
      TLumerakMView view;
      view.AppendImage();
      view.SetLKBitmap(0, &picture);
      TLumerakIO io;
      if (attachFirst) io.SetAttachedLumerak(&view);
      view.SetSelectedItem(0);
      if (!attachFirst) io.SetAttachedLumerak(&view);
      EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 30);
      deselect(view);
      EXPECT_TRUE(io.GetLKBitmap()->IsEmpty());
      TMemoryStream out;
      io.SaveToStream(&out, lkftPNG);
      EXPECT_TRUE(io.GetAborted());
      view.NPUnLockPaint();
      view.SetSelectedItem(0);
      EXPECT_EQ(io.GetLKBitmap()->GetWidth(), 30);
    }
  }
}

// Two components on one view's picture: a synchronous load through one
// waits until the other's worker has finished saving the picture it
// replaces.
TEST(WorkerLifetimes, ALoadWaitsForAnotherComponentsWorkerOnThePicture) {
  TLKBitmap big, small;
  WLNoise(big, kWLSide, kWLSide, 41);
  WLNoise(small, 9, 7, 42);
  const std::string smallPng = WLPng(small);
  TWLHeldStream held(Int64(kWLSide) * kWLSide / 2);
  TLumerakView view;
  view.GetLKBitmap()->Assign(&big);
  WLReleaseOnViewNews(view, held);
  TLumerakIO saver, loader;
  saver.SetAttachedLumerak(&view);
  loader.SetAttachedLumerak(&view);
  saver.SetAsyncEnabled(true);
  saver.SaveToStream(&held, lkftPNG);
  ASSERT_TRUE(held.WaitHeld());
  TMemoryStream source;
  source.WriteBuffer(smallPng.data(), Integer(smallPng.size()));
  source.SetPosition(0);
  loader.LoadFromStream(&source);
  held.Release();
  saver.WaitThreads(false);
  EXPECT_TRUE(WLSame(*view.GetLKBitmap(), small));
  TLKBitmap back;
  WLDecode(WLBytes(held), back);
  EXPECT_TRUE(WLSame(back, big));
}

// A view repaints while its own component loads into its picture on a
// worker: the paint leaves the picture alone, and the worker's update
// renders the loaded picture.
TEST(WorkerLifetimes, AViewPaintsNoPictureItsComponentIsLoading) {
  TLKBitmap big;
  WLNoise(big, kWLSide, kWLSide, 51);
  auto held = WLHeldSource(WLPng(big));
  QWidget form;
  form.resize(400, 300);
  auto* view = new TLumerakView();
  view->SetParentWindow(&form);
  view->SetBounds(0, 0, 300, 200);
  form.show();
  view->GetLKBitmap()->Allocate(20, 20, lk24RGB);
  view->Update();
  TLumerakIO* io = view->GetLumerakIO();
  io->SetAsyncEnabled(true);
  io->LoadFromStream(held.get());
  ASSERT_TRUE(held->WaitHeld());
  const Integer renders = view->GetRenderCount();
  view->PaintNow();
  EXPECT_EQ(view->GetRenderCount(), renders) << "no render from a picture being loaded";
  held->Release();
  io->WaitThreads(false);
  // The update the worker posted renders the new picture.
  for (int i = 0; i < 6000 && view->GetRenderCount() == renders; ++i) {
    CheckSynchronize(10);
    QApplication::processEvents();
  }
  EXPECT_GT(view->GetRenderCount(), renders);
  EXPECT_TRUE(WLSame(*view->GetLKBitmap(), big));
  delete view;
}

// A view asked to recompute (a repaint, a resize) while an attached
// component's worker loads into its picture or saves from it leaves the
// picture alone: even its size is read only once the worker has finished
// (a class-library picture rebuilds its row table when asked its size, under
// the worker writing it). The update put off is made when the worker is
// done, without the program asking again: by the load's own update, and
// after a save by the word that the workers are idle. A zoom set meanwhile
// waits for the worker at the picture and lays out what it left (here the
// automatic fit takes over from it).
TEST(WorkerLifetimes, AViewLaysOutNoPictureAWorkerUses) {
  TLKBitmap big;
  WLNoise(big, kWLSide, kWLSide, 81);
  const std::string png = WLPng(big);
  for (const int road : {0, 1, 2}) {
    const bool save = road > 0, zoom = road == 2;
    SCOPED_TRACE(zoom ? "zoomed while another component saves"
                      : save ? "another component saves" : "its own component loads");
    QWidget form;
    form.resize(400, 300);
    auto* view = new TLumerakView();
    view->SetParentWindow(&form);
    view->SetBounds(0, 0, 300, 200);
    form.show();
    // The zoom follows the picture's size: only a layout sets it.
    view->SetAutoFit(true);
    view->GetLKBitmap()->Allocate(20, 20, lk24RGB);
    view->Update();
    const double before = view->GetZoom();
    TLumerakIO other;
    TLumerakIO* io = save ? &other : view->GetLumerakIO();
    io->SetAsyncEnabled(true);
    std::unique_ptr<TWLHeldStream> held;
    if (save) {
      // The program changed the picture and has not yet asked the view.
      view->GetLKBitmap()->Assign(&big);
      other.SetAttachedLumerak(view);
      held = std::make_unique<TWLHeldStream>(Int64(png.size() / 4));
      other.SaveToStream(held.get(), lkftPNG);
    } else {
      held = WLHeldSource(png);
      io->LoadFromStream(held.get());
    }
    // The worker is inside the picture (a load has made it 256 x 256).
    ASSERT_TRUE(held->WaitHeld());
    if (zoom) {
      // A zoom asked for meanwhile is a call on the picture: it waits there
      // for the worker (the stream lets the worker go once the main thread
      // waits) and lays out the picture the worker left.
      std::atomic<bool> returned{false};
      std::thread releaser([&] {
        while (!TLKHeld::MainThreadWaits() && !returned.load()) std::this_thread::yield();
        held->Release();
      });
      view->SetZoom(300);
      returned.store(true);
      releaser.join();
      EXPECT_EQ(io->GetAsyncRunning(), 0) << "the zoom waited for the worker using the picture";
      EXPECT_LT(view->GetZoom(), before) << "and laid out the picture as the worker left it";
    } else {
      // A paint never waits: it leaves the picture alone and owes itself.
      view->Repaint();
      EXPECT_EQ(view->GetZoom(), before) << "the view laid out a picture a worker uses";
      held->Release();
    }
    io->WaitThreads(false);
    for (int i = 0; i < 6000 && view->GetZoom() == before; ++i) {
      CheckSynchronize(10);
      QApplication::processEvents();
    }
    const double made = view->GetZoom();
    EXPECT_LT(made, before) << "the update put off was made";
    view->Update();
    EXPECT_EQ(made, view->GetZoom()) << "and laid out the picture as it is now";
    EXPECT_TRUE(WLSame(*view->GetLKBitmap(), big));
    other.SetAttachedLumerak(nullptr);
    delete view;
  }
}

// A thumbnail view painted while an attached component's worker loads into
// the selected entry's picture leaves that picture alone (it is being
// allocated and written on the worker), and shows what was loaded once the
// worker is done.
TEST(WorkerLifetimes, AThumbnailPaintLeavesThePictureAWorkerLoads) {
  TLKBitmap big, green;
  WLNoise(big, kWLSide, kWLSide, 91);
  green.Allocate(8, 8, lk24RGB);
  green.Fill(0x00C800);  // green
  auto held = WLHeldSource(WLPng(big));
  TLumerakMView view;
  view.SetBounds(0, 0, 200, 150);
  view.SetThumbWidth(64);
  view.SetThumbHeight(64);
  view.SetThreadPoolSize(0);
  view.AppendImage();
  view.SetLKBitmap(0, &green);
  view.SetSelectedItem(0);
  TLumerakIO io;
  io.SetAttachedLumerak(&view.GetViewLink());
  io.SetAsyncEnabled(true);
  io.LoadFromStream(held.get());
  ASSERT_TRUE(held->WaitHeld());
  TBitmap screen(200, 150, pf24bit);
  view.PaintTo(&screen);
  EXPECT_LT(WLColours(screen), 40u) << "the cell showed a picture the worker is writing";
  held->Release();
  io.WaitThreads(false);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  CheckSynchronize(10);
  QApplication::processEvents();
  view.PaintTo(&screen);
  EXPECT_GT(WLColours(screen), 200u) << "the loaded picture is shown";
  io.SetAttachedLumerak(nullptr);
}

// Turning the asynchronous mode off while a worker loads: the next
// synchronous call waits for the worker, so its own result is what stays.
TEST(WorkerLifetimes, ASynchronousCallWaitsForTheRunningWorker) {
  TLKBitmap big, small, target;
  WLNoise(big, kWLSide, kWLSide, 61);
  WLNoise(small, 5, 4, 62);
  auto held = WLHeldSource(WLPng(big));
  TLumerakIO io;
  io.SetAttachedLKBitmap(&target);
  io.SetAsyncEnabled(true);
  io.LoadFromStream(held.get());
  ASSERT_TRUE(held->WaitHeld());
  io.SetAsyncEnabled(false);
  held->Release();
  const std::string smallPng = WLPng(small);
  TMemoryStream source;
  source.WriteBuffer(smallPng.data(), Integer(smallPng.size()));
  source.SetPosition(0);
  io.LoadFromStream(&source);
  EXPECT_EQ(io.GetAsyncRunning(), 0);
  io.WaitThreads(false);
  EXPECT_TRUE(WLSame(target, small));
}

// A synchronous call while a worker loads waits for that load to end whole:
// the worker is not told to stop.
TEST(WorkerLifetimes, ASynchronousCallLetsTheRunningWorkerEndWhole) {
  TLKBitmap big, small, target;
  WLNoise(big, kWLSide, kWLSide, 63);
  WLNoise(small, 5, 4, 64);
  const std::string bigPng = WLPng(big);
  heldkit::THeldStream held(Int64(bigPng.size() / 2), heldkit::THeldStream::hkByMainWait);
  held.WriteBuffer(bigPng.data(), Integer(bigPng.size()));
  held.SetPosition(0);
  TLumerakIO io;
  io.SetAttachedLKBitmap(&target);
  std::mutex lock;
  std::vector<bool> abortedAtFinish;
  io.OnFinishWork = [&](TObject*) {
    std::lock_guard<std::mutex> lk(lock);
    abortedAtFinish.push_back(io.GetAborted());
  };
  io.SetAsyncEnabled(true);
  io.LoadFromStream(&held);
  ASSERT_TRUE(held.WaitHeld());
  io.SetAsyncEnabled(false);
  const std::string smallPng = WLPng(small);
  TMemoryStream source;
  source.WriteBuffer(smallPng.data(), Integer(smallPng.size()));
  source.SetPosition(0);
  io.LoadFromStream(&source);
  EXPECT_EQ(abortedAtFinish, (std::vector<bool>{false, false}));
  EXPECT_TRUE(WLSame(target, small));
}

// Re-attaching while a worker loads: the attachment waits for the worker,
// whose load goes whole into the picture it started on; neither the new
// view's picture nor a bitmap of the component's own is touched meanwhile.
TEST(WorkerLifetimes, ReattachingWaitsForTheWorkersLoad) {
  TLKBitmap big;
  WLNoise(big, kWLSide, kWLSide, 71);
  auto held = WLHeldSource(WLPng(big));
  StubView first(8, 8), second(6, 5);
  TLumerakIO io;
  io.SetAttachedLumerak(&first);
  io.SetAsyncEnabled(true);
  io.LoadFromStream(held.get());
  ASSERT_TRUE(held->WaitHeld());
  held->Release();
  io.SetAttachedLumerak(nullptr);
  EXPECT_EQ(io.GetAsyncRunning(), 0);
  io.SetAttachedLumerak(&second);
  io.WaitThreads(false);
  EXPECT_TRUE(WLSame(first.Picture, big));
  EXPECT_EQ(second.Picture.GetWidth(), 6);
  EXPECT_EQ(io.GetLKBitmap(), &second.Picture);
}

// Letting go of an image control that is not there changes nothing: the
// view's, the caller's or the component's own picture stays, and so does
// the attachment.
TEST(WorkerLifetimes, NoImageControlToLetGoLeavesEveryPictureAlone) {
  TLKBitmap outside(12, 10, lk24RGB);
  StubView view(7, 6);
  enum { kOwn, kOutside, kView };
  for (int k : {kOwn, kOutside, kView}) {
    SCOPED_TRACE(k);
    TLumerakIO io;
    if (k == kOwn) io.GetLKBitmap()->Allocate(3, 2, lk24RGB);
    if (k == kOutside) io.SetAttachedLKBitmap(&outside);
    if (k == kView) io.SetAttachedLumerak(&view);
    TLKBitmap* before = io.GetLKBitmap();
    const Integer width = before->GetWidth();
    io.SetTImage(nullptr);
    EXPECT_EQ(io.GetLKBitmap(), before);
    EXPECT_EQ(io.GetLKBitmap()->GetWidth(), width);
    EXPECT_EQ(io.GetAttachedLumerak() != nullptr, k == kView);
    EXPECT_EQ(io.GetAttachedLKBitmap() != nullptr, k == kOutside);
  }
  EXPECT_EQ(outside.GetWidth(), 12);
  EXPECT_EQ(view.Picture.GetWidth(), 7);
}

// A worker that needs the main thread before it can finish (an asynchronous
// scan whose settings form shows there, through Synchronize) is served while
// the main thread waits for it: waiting for the workers, and a synchronous
// call that waits for them first, both come back with the scan done.
TEST(WorkerLifetimes, AMainThreadWaitServesAWorkerThatCallsTheMainThread) {
  TLKAcquireHooks saved = LKAcquireHooks();
  struct TRestore {
    TLKAcquireHooks& Hooks;
    TLKAcquireHooks Saved;
    ~TRestore() { Hooks = Saved; }
  } restore{LKAcquireHooks(), saved};
  LKAcquireHooks().CreateTWainParams = [](TComponent*) { return std::make_unique<TObject>(); };
  std::atomic<int> formsShown{0};
  LKAcquireHooks().TWainAcquire = [&](TObject*, TLKBitmap* B, TIOParamsVals*, TProgressRec&, bool, TComponent*) {
    bool onMain = false;
    TThread::Synchronize(nullptr, [&] { onMain = IsMainThread(); });
    if (onMain) ++formsShown;
    B->Allocate(5, 4, lk24RGB);
    return onMain;
  };
  // A hang is reported as such (after a generous limit) rather than left to
  // the test runner.
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lk(lock);
    if (!changed.wait_for(lk, std::chrono::minutes(2), [&] { return done; })) {
      std::fprintf(stderr, "the main thread waits for a worker that waits for the main thread\n");
      std::_Exit(1);
    }
  });
  TLKBitmap picture(3, 2, lk24RGB);
  TLumerakIO io;
  io.SetAttachedLKBitmap(&picture);
  io.SetAsyncEnabled(true);
  io.Acquire(lkaTWain);
  // The scan is on a worker, which cannot end before the main thread has
  // shown its form.
  EXPECT_EQ(io.GetAsyncRunning(), 1);
  io.WaitThreads(false);
  EXPECT_EQ(formsShown.load(), 1);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(picture.GetWidth(), 5);
  // A synchronous call waits for the running workers first.
  io.Acquire(lkaTWain);
  io.SetAsyncEnabled(false);
  TMemoryStream out;
  io.SaveToStreamBMP(&out);
  EXPECT_EQ(formsShown.load(), 2);
  EXPECT_GT(out.Size(), 0);
  {
    std::lock_guard<std::mutex> lk(lock);
    done = true;
    changed.notify_all();
  }
  watchdog.join();
}
