// The single-image view beside an attached I/O component's worker that is
// held in the middle of its work (it goes on only when the main thread waits
// for it): an update asked meanwhile is made once the worker has ended, and
// a pan-zoom's tick lets the worker finish before it draws from the picture
// being loaded. Each is compared with the same calls made in the
// synchronous order. The thumbnail view's paint beside such a worker waits
// for nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "common/held_worker_kit.h"
#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "platform/threads.h"
#include "processing/lktransitions.h"
#include "views/lumerakmview.h"
#include "views/lumerakview.h"

namespace {

using heldkit::THeldStream;

// Runs what finished workers posted to the main thread and to the views.
void PWRunPosted() {
  while (CheckSynchronize(0)) {
  }
  QApplication::processEvents();
}

// A view in a shown window, 420 x 320, without scroll bars (a bar coming or
// going would stop a running transition), with an I/O component from outside
// attached.
struct TPWWindow {
  QWidget Form;
  TLumerakView View;
  TLumerakIO IO;
  TPWWindow() {
    Form.resize(900, 700);
    View.SetParentWindow(&Form);
    View.SetScrollBars(ssNone);
    View.SetBounds(0, 0, 420, 320);
    Form.show();
    IO.SetAttachedLumerak(&View);
  }
  ~TPWWindow() {
    IO.WaitThreads(false);
    IO.SetAttachedLumerak(nullptr);
  }
};

// The client image's pixels.
std::vector<Byte> PWSurface(TLumerakView& V) {
  TBitmap* s = V.GetSurface();
  std::vector<Byte> out;
  for (Integer y = 0; y < V.GetClientHeight(); ++y)
    out.insert(out.end(), s->ScanLine(y), s->ScanLine(y) + size_t(V.GetClientWidth()) * 3);
  return out;
}

// Starts loading Png into W's view from In: on a worker held in the middle
// of the load, or at once.
void PWStartLoad(TPWWindow& W, THeldStream& In, const std::string& Png, bool Held) {
  In.WriteBuffer(Png.data(), Integer(Png.size()));
  In.SetPosition(0);
  W.IO.SetAsyncEnabled(Held);
  W.IO.LoadFromStream(&In);
  if (Held)
    ASSERT_TRUE(In.WaitHeld());
  else
    PWRunPosted();
}

// Loads Picture through IO's worker from a PNG in memory, waits for the
// worker's end and runs what it posted.
void PWLoadOnAWorker(TLumerakIO& IO, TLKBitmap& Picture) {
  const std::string png = heldkit::Png(Picture);
  TMemoryStream in;
  in.WriteBuffer(png.data(), Integer(png.size()));
  in.SetPosition(0);
  IO.SetAsyncEnabled(true);
  IO.LoadFromStream(&in);
  IO.WaitThreads(false);
  PWRunPosted();
  EXPECT_FALSE(IO.GetAborted()) << IO.GetAbortReason();
}

}  // namespace

// An update asked while the component's worker saves the view's picture (a
// fit switched on, the view resized under a fit) is owed, not made, and is
// made when the save has ended: the view then shows the picture at the zoom
// the same calls give without a worker.
TEST(ViewBesideAWorker, AnUpdateAskedDuringASaveIsMadeWhenItEnds) {
  struct Row {
    const char* Name;
    bool FitBefore;  // the fit is on before the save starts
    std::function<void(TLumerakView&)> Act;
  };
  const Row rows[] = {
      {"fit switched on, then Update", false,
       [](TLumerakView& v) {
         v.SetAutoFit(true);
         v.Update();
       }},
      {"the view resized under a fit", true, [](TLumerakView& v) { v.SetBounds(0, 0, 260, 200); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    double expected = 0;
    for (const bool held : {false, true}) {
      SCOPED_TRACE(held ? "during a held save" : "without a worker");
      TPWWindow w;
      heldkit::Noise(*w.View.GetLKBitmap(), 600, 500, 11);
      w.View.SetAutoFit(r.FitBefore);
      w.View.Update();
      const double before = w.View.GetZoom();
      THeldStream out(4096, THeldStream::hkByMainWait);
      if (held) {
        w.IO.SetAsyncEnabled(true);
        w.IO.SaveToStream(&out, lkftPNG);
        ASSERT_TRUE(out.WaitHeld());
      }
      r.Act(w.View);
      if (held) {
        EXPECT_EQ(w.View.GetZoom(), before) << "the picture was measured under the worker";
        EXPECT_FALSE(out.Released());
        w.IO.WaitThreads(false);
        EXPECT_FALSE(w.IO.GetAborted()) << w.IO.GetAbortReason();
      }
      PWRunPosted();
      if (!held) {
        expected = w.View.GetZoom();
        ASSERT_NE(expected, before) << "the act changes nothing to see";
      } else {
        EXPECT_EQ(w.View.GetZoom(), expected) << "the owed update was not made";
      }
    }
  }
}

// A pan-zoom's tick that meets a load into the view's picture lets the load
// finish first and draws its frame from the loaded picture: the client image
// is the one the same tick draws after the same load made synchronously.
TEST(ViewBesideAWorker, APanZoomTickDrawsTheLoadedPicture) {
  constexpr Integer kSide = 256;
  TLKBitmap loaded;
  heldkit::Noise(loaded, kSide, kSide, 29);
  const std::string png = heldkit::Png(loaded);
  std::vector<Byte> expected;
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "the load held on a worker" : "the load made first");
    TPWWindow w;
    TLKBitmap* pic = w.View.GetLKBitmap();
    pic->Allocate(kSide, kSide, lk24RGB);
    pic->Fill(static_cast<double>(0x00C800));
    w.View.Update();
    TLKTransitionEffects* engine = w.View.GetTransitionEngine();
    DWORD now = 5000;
    engine->Clock = [&now] { return now; };
    w.View.SetTransitionStartRect({0, 0, kSide, kSide});
    w.View.SetTransitionEndRect({64, 48, 192, 144});
    w.View.PrepareTransition();
    w.View.RunTransition(lkttPanZoom, 1000);
    ASSERT_TRUE(w.View.GetTransitionRunning());
    now += 100;
    engine->GetTimer()->Timer();

    THeldStream in(Int64(png.size() / 2), THeldStream::hkByMainWait);
    ASSERT_NO_FATAL_FAILURE(PWStartLoad(w, in, png, held));
    ASSERT_TRUE(w.View.GetTransitionRunning());
    now += 300;
    engine->GetTimer()->Timer();
    if (held) EXPECT_TRUE(in.Released()) << "the tick drew while the worker was loading";
    const std::vector<Byte> shown = PWSurface(w.View);
    w.View.AbortTransition();
    w.IO.WaitThreads(false);
    EXPECT_FALSE(w.IO.GetAborted()) << w.IO.GetAbortReason();
    EXPECT_TRUE(heldkit::Same(*w.View.GetLKBitmap(), loaded));
    if (!held)
      expected = shown;
    else
      EXPECT_TRUE(shown == expected) << "the frame was not drawn from the loaded picture";
  }
}

// A view in no window follows a picture an attached component's worker
// loaded at another size once the worker has ended: its selection mask takes
// the new size, whichever side changed, also when the old or the new picture
// is square.
TEST(ViewBesideAWorker, AViewInNoWindowFollowsTheSizeALoadGaveItsPicture) {
  struct Row {
    const char* Name;
    Integer FromW, FromH, W, H;
  };
  const Row rows[] = {{"wider, from square", 50, 50, 60, 50},
                      {"higher, from square", 50, 50, 50, 60},
                      {"wider, to square", 40, 60, 60, 60},
                      {"higher, to square", 60, 40, 60, 60}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TLumerakView view;
    TLumerakIO io;
    io.SetAttachedLumerak(&view);
    heldkit::Noise(*view.GetLKBitmap(), r.FromW, r.FromH, 5);
    view.Update();
    ASSERT_EQ(view.GetSelectionMask()->GetWidth(), r.FromW);
    TLKBitmap loaded;
    heldkit::Noise(loaded, r.W, r.H, 6);
    PWLoadOnAWorker(io, loaded);
    ASSERT_TRUE(heldkit::Same(*view.GetLKBitmap(), loaded));
    EXPECT_EQ(view.GetSelectionMask()->GetWidth(), r.W);
    EXPECT_EQ(view.GetSelectionMask()->GetHeight(), r.H);
    io.SetAttachedLumerak(nullptr);
  }
}

// A paint that finds the picture marked for a render while the
// component's worker saves it copies the buffer as it is and leaves the
// picture alone; the render is owed and made once the save has ended: the
// buffer is then rendered again, as the same paint without a worker
// renders it at once.
TEST(ViewBesideAWorker, ARenderAPaintPutOffDuringASaveIsMadeWhenItEnds) {
  TPWWindow w;
  heldkit::Noise(*w.View.GetLKBitmap(), 300, 200, 17);
  w.View.Update();
  w.View.PaintNow();
  const TRect whole{0, 0, w.View.GetClientWidth(), w.View.GetClientHeight()};
  const Integer renders = w.View.GetRenderCount();
  THeldStream out(4096, THeldStream::hkByMainWait);
  w.IO.SetAsyncEnabled(true);
  w.IO.SaveToStream(&out, lkftPNG);
  ASSERT_TRUE(out.WaitHeld());
  w.View.UpdateRect(whole);
  w.View.TLKView::Update();
  EXPECT_EQ(w.View.GetRenderCount(), renders) << "the paint rendered under the worker";
  EXPECT_FALSE(out.Released());
  w.IO.WaitThreads(false);
  EXPECT_FALSE(w.IO.GetAborted()) << w.IO.GetAbortReason();
  PWRunPosted();
  w.View.TLKView::Update();
  EXPECT_EQ(w.View.GetRenderCount(), renders + 1) << "the render owed was not made";
  EXPECT_FALSE(w.View.GetBackBufferDirty());
}

// A navigator shows the picture of its view: once a worker of the view's
// component has loaded the picture at another size, the navigator lays it
// out at that size too, also when the view is in no window.
TEST(ViewBesideAWorker, ANavigatorFollowsTheSizeALoadGaveItsViewsPicture) {
  TLumerakView view, nav;
  TLumerakIO io;
  io.SetAttachedLumerak(&view);
  heldkit::Noise(*view.GetLKBitmap(), 50, 40, 5);
  view.Update();
  view.SetNavigator(&nav);
  ASSERT_EQ(nav.GetSelectionMask()->GetWidth(), 50);
  TLKBitmap loaded;
  heldkit::Noise(loaded, 70, 30, 6);
  PWLoadOnAWorker(io, loaded);
  ASSERT_TRUE(heldkit::Same(*view.GetLKBitmap(), loaded));
  EXPECT_EQ(nav.GetLKBitmap(), view.GetLKBitmap());
  EXPECT_EQ(nav.GetSelectionMask()->GetWidth(), 70);
  EXPECT_EQ(nav.GetSelectionMask()->GetHeight(), 30);
  view.SetNavigator(nullptr);
  io.SetAttachedLumerak(nullptr);
}

// Merging the layers while the component's worker loads the picture waits
// for the load first: the loaded picture is merged with the layer above it,
// as when the load is made before the merge.
TEST(ViewBesideAWorker, MergingTheLayersDuringALoadMergesTheLoadedPicture) {
  constexpr Integer kSide = 64;
  TLKBitmap loaded;
  heldkit::Noise(loaded, kSide, kSide, 23);
  const std::string png = heldkit::Png(loaded);
  TLKBitmap expected;
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "the load held on a worker" : "the load made first");
    TPWWindow w;
    heldkit::Noise(*w.View.GetLKBitmap(), kSide, kSide, 24);
    w.View.Update();
    TLKLayer* l = w.View.GetLayer(w.View.LayersAdd());
    l->Bitmap->Allocate(8, 8, lk24RGB);
    l->Bitmap->Fill(RGB(255, 255, 255));
    l->PosX = 10;
    l->PosY = 20;
    w.View.SetLayersCurrent(0);
    THeldStream in(Int64(png.size() / 2), THeldStream::hkByMainWait);
    ASSERT_NO_FATAL_FAILURE(PWStartLoad(w, in, png, held));
    w.View.LayersMergeAll();
    if (held) EXPECT_TRUE(in.Released()) << "the merge went on while the worker was loading";
    w.IO.WaitThreads(false);
    EXPECT_FALSE(w.IO.GetAborted()) << w.IO.GetAbortReason();
    PWRunPosted();
    EXPECT_EQ(w.View.GetLayersCount(), 1);
    if (!held) {
      expected.Assign(w.View.GetLKBitmap());
      ASSERT_EQ(expected.GetPixels_lk24RGB(12, 22), (TRGB{255, 255, 255}));
      ASSERT_EQ(expected.GetPixels_lk24RGB(0, 0), loaded.GetPixels_lk24RGB(0, 0));
    } else {
      EXPECT_TRUE(heldkit::Same(*w.View.GetLKBitmap(), expected)) << "the merged picture is not the loaded one";
    }
  }
}

// A thumbnail view's paint while an attached component's worker loads into
// the selected entry waits for nothing: an entry it finds unreadable, which
// the view removes, stays while the worker holds the entry list, and goes
// at the paint after the worker's end.
TEST(ThumbnailsBesideAWorker, APaintLeavesTheListAWorkerHoldsAsItIs) {
  QWidget form;
  form.resize(400, 300);
  TLumerakMView view;
  view.SetParentWindow(&form);
  view.SetBounds(0, 0, 380, 280);
  form.show();
  view.SetThreadPoolSize(0);
  view.RemoveCorrupted = true;
  TLKBitmap picture;
  heldkit::Noise(picture, 40, 30, 5);
  view.SetLKBitmap(view.AppendImage(), &picture);
  view.SetImageFileName(view.AppendImage(), "/nonexistent/unreadable.png");
  view.SetSelectedItem(0);
  const std::string png = heldkit::Png(picture);
  THeldStream in(Int64(png.size() / 2), THeldStream::hkByMainWait);
  in.WriteBuffer(png.data(), Integer(png.size()));
  in.SetPosition(0);
  TLumerakIO loader;
  loader.SetAttachedLumerak(&view.GetViewLink());
  loader.SetAsyncEnabled(true);
  loader.LoadFromStream(&in);
  ASSERT_TRUE(in.WaitHeld());
  TBitmap screen(380, 280, pf24bit);
  view.PaintTo(&screen);
  EXPECT_FALSE(in.Released()) << "the paint waited for the worker";
  EXPECT_EQ(view.GetImageCount(), 2);
  loader.WaitThreads(false);
  EXPECT_FALSE(loader.GetAborted()) << loader.GetAbortReason();
  PWRunPosted();
  view.PaintTo(&screen);
  EXPECT_EQ(view.GetImageCount(), 1) << "the unreadable entry stays after the worker's end";
  loader.SetAttachedLumerak(nullptr);
}
