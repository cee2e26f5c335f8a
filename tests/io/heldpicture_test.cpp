// A picture a worker holds is the worker's until the worker ends, whoever
// reaches it: a call from the main thread or from another worker waits at
// the picture itself, and a library call's wait leaves the program's
// handlers to the event loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/held_worker_kit.h"
#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "platform/controls.h"
#include "platform/graphics.h"
#include "platform/threads.h"
#include "views/lumerakview.h"

namespace {

using heldkit::THeldStream;

constexpr Integer kHPSide = 192;

// The picture the workers load, as a PNG, and what a synchronous load of
// it gives.
struct THPFiles {
  std::string Png;
  THPFiles() {
    TLKBitmap b;
    heldkit::Noise(b, kHPSide, kHPSide, 901);
    Png = heldkit::Png(b);
  }
};

const THPFiles& HPFiles() {
  static const THPFiles files;
  return files;
}

// A picture's size, format and pixels in a few characters.
std::string HPPicture(TLKBitmap* B) {
  if (B == nullptr) return "none";
  std::string s = std::to_string(B->GetWidth()) + "x" + std::to_string(B->GetHeight()) + "/" +
                  std::to_string(int(B->GetPixelFormat()));
  if (B->IsEmpty()) return s;
  uint64_t h = 1469598103934665603ull;
  const size_t row = (size_t(B->GetWidth()) * size_t(B->GetBitCount()) + 7) / 8;
  for (Integer y = 0; y < B->GetHeight(); ++y) {
    const auto* p = static_cast<const Byte*>(B->GetScanLine(y));
    for (size_t i = 0; i < row; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  return s + "/" + std::to_string(h);
}

// The PNG in a stream whose worker is held half-way through it until the
// main thread serves the call it then queues (only a wait for it does).
std::unique_ptr<THeldStream> HPHeldSource(THeldStream::TLetGo LetGo = THeldStream::hkByMainWait) {
  const std::string& png = HPFiles().Png;
  auto s = std::make_unique<THeldStream>(Int64(png.size() / 2), LetGo);
  s->WriteBuffer(png.data(), Integer(png.size()));
  s->SetPosition(0);
  return s;
}

void HPDrain() {
  while (CheckSynchronize(0)) {
  }
}

// ---------------------------------------------------------------------------
// The picture itself

// Calls on an outside bitmap, made on the main thread while a worker loads
// into it: each waits for the load and sees the picture a synchronous load
// leaves.
struct THPBitmapRow {
  const char* Name;
  std::function<std::string(TLKBitmap&)> Call;
};

const std::vector<THPBitmapRow>& HPBitmapRows() {
  static const std::vector<THPBitmapRow> rows = {
      {"GetWidth", [](TLKBitmap& b) { return std::to_string(b.GetWidth()); }},
      {"IsEmpty", [](TLKBitmap& b) { return std::to_string(b.IsEmpty()); }},
      {"GetScanLine", [](TLKBitmap& b) { return std::to_string(static_cast<const Byte*>(b.GetScanLine(kHPSide - 1))[5]); }},
      {"GetPixels", [](TLKBitmap& b) { return std::to_string(b.GetPixels(7, kHPSide - 2).r); }},
      {"copied by Assign",
       [](TLKBitmap& b) {
         TLKBitmap copy;
         copy.Assign(&b);
         return HPPicture(&copy);
       }},
      {"Resize",
       [](TLKBitmap& b) {
         b.Resize(kHPSide / 2, kHPSide / 2, 0, 255, lkhLeft, lkvTop);
         return std::string();
       }},
      {"FreeImage", [](TLKBitmap& b) { return b.FreeImage(true), std::string(); }},
      {"saved by a synchronous component",
       [](TLKBitmap& b) {
         TLumerakIO io;
         io.SetAttachedLKBitmap(&b);
         TMemoryStream m;
         io.SaveToStream(&m, lkftPNG);
         return heldkit::Bytes(m);
       }},
  };
  return rows;
}

std::string HPBitmapRun(const THPBitmapRow& R, bool Held, bool Legacy) {
  TLKBitmap picture;
  if (Legacy) picture.SetLocation(lkTBitmap);
  heldkit::Noise(picture, 20, 10, 902);
  TLumerakIO io;
  io.SetAttachedLKBitmap(&picture);
  auto source = HPHeldSource();
  std::string out;
  if (Held) {
    io.SetAsyncEnabled(true);
    io.LoadFromStream(source.get());
    EXPECT_TRUE(source->WaitHeld());
    out = R.Call(picture);
    EXPECT_TRUE(source->Released()) << R.Name << ": the call went on while the worker was loading";
  } else {
    io.LoadFromStream(source.get());
    out = R.Call(picture);
  }
  io.WaitThreads(false);
  HPDrain();
  return out + " picture " + HPPicture(&picture);
}

TEST(HeldPicture, ACallOnAPictureFromTheMainThreadWaitsForTheWorkerLoadingIt) {
  for (const bool legacy : {false, true})
    for (const THPBitmapRow& r : HPBitmapRows())
      EXPECT_EQ(HPBitmapRun(r, true, legacy), HPBitmapRun(r, false, legacy))
          << r.Name << (legacy ? " (class-library storage)" : "");
}

// A second component given the same outside bitmap saves it on a worker of
// its own while the first one's worker loads into it: the save waits its
// turn at the picture and writes the loaded picture, not half of it.
TEST(HeldPicture, AnotherWorkerOnTheSamePictureWaitsItsTurn) {
  TLKBitmap picture;
  heldkit::Noise(picture, 20, 10, 903);
  TLumerakIO loader, saver;
  loader.SetAttachedLKBitmap(&picture);
  saver.SetAttachedLKBitmap(&picture);
  loader.SetAsyncEnabled(true);
  saver.SetAsyncEnabled(true);
  auto source = HPHeldSource(THeldStream::hkByTest);
  loader.LoadFromStream(source.get());
  ASSERT_TRUE(source->WaitHeld());
  TMemoryStream saved;
  saver.SaveToStream(&saved, lkftPNG);
  // The save's worker has started; the load goes on only now.
  source->Release();
  loader.WaitThreads(false);
  saver.WaitThreads(false);
  HPDrain();
  EXPECT_FALSE(saver.GetAborted()) << saver.GetAbortReason();
  TLKBitmap expected, got;
  heldkit::Decode(HPFiles().Png, expected);
  heldkit::Decode(heldkit::Bytes(saved), got);
  EXPECT_TRUE(heldkit::Same(expected, got)) << HPPicture(&got) << " vs " << HPPicture(&expected);
}

// ---------------------------------------------------------------------------
// The view's roads during a load on a worker

struct THPScene {
  TWinControl Form;
  TLumerakView* View;  // owned by Form
  TLumerakIO Loader;
  explicit THPScene(bool Legacy) : View(new TLumerakView) {
    View->SetParent(&Form);
    View->SetBounds(0, 0, 160, 120);
    if (Legacy) View->SetLegacyBitmap(true);
    heldkit::Noise(*View->GetLKBitmap(), 24, 16, 904);
    View->Update();
    Loader.SetAttachedLumerak(View);
  }
  TLumerakView& V() { return *View; }
  std::string State() {
    return "picture " + HPPicture(View->GetLKBitmap()) + " zoom " + std::to_string(View->GetZoom()) + " dpi " +
           std::to_string(View->GetDpiX());
  }
};

struct THPViewRow {
  const char* Name;
  std::function<std::string(THPScene&)> Call;
};

// A 24-bit class-library bitmap of W x H, filled with one grey.
std::unique_ptr<TBitmap> HPScreen(Integer W, Integer H, Byte Grey) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(W, H);
  for (Integer y = 0; y < H; ++y) std::memset(b->ScanLine(y), Grey, size_t(W) * 3);
  return b;
}

std::string HPScreenHash(TBitmap& B) {
  TLKBitmap b;
  b.CopyFromTBitmap(&B);
  return HPPicture(&b);
}

const std::vector<THPViewRow>& HPViewRows() {
  using S = THPScene;
  static const std::vector<THPViewRow> rows = {
      {"Fit", [](S& s) { return s.V().Fit(), std::string(); }},
      {"Stretch", [](S& s) { return s.V().Stretch(), std::string(); }},
      {"FitToWidth", [](S& s) { return s.V().FitToWidth(), std::string(); }},
      {"FitToHeight", [](S& s) { return s.V().FitToHeight(), std::string(); }},
      {"GetRenderRectangles",
       [](S& s) {
         Integer v[8];
         s.V().GetRenderRectangles(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
         std::string out;
         for (Integer x : v) out += std::to_string(x) + ",";
         return out;
       }},
      {"SetLayersSync(true)", [](S& s) { return s.V().SetLayersSync(true), std::string(); }},
      {"SetZoom", [](S& s) { return s.V().SetZoom(250), std::string(); }},
      {"the wheel", [](S& s) { return s.V().DoMouseWheelScroll(120, 10, 10, false), std::string(); }},
      {"a mouse move",
       [](S& s) {
         s.V().Perform(WM_MOUSEMOVE, 0, (LPARAM(15) << 16) | LPARAM(25));
         return std::string();
       }},
      {"PaintToEx",
       [](S& s) {
         TLKBitmap target(160, 120, lk24RGB);
         s.V().PaintToEx(&target, nullptr, nullptr, true, false);
         return HPPicture(&target);
       }},
      {"LayersDrawTo",
       [](S& s) {
         TLKBitmap merged;
         return std::to_string(s.V().LayersDrawTo(&merged)) + " " + HPPicture(&merged);
       }},
      {"a frame-by-frame transition",
       [](S& s) {
         auto start = HPScreen(160, 120, 10), target = HPScreen(160, 120, 200), frame = HPScreen(160, 120, 0);
         s.V().PrepareTransitionBitmap(start.get(), target.get(), lkttCrossDissolve);
         s.V().CreateTransitionBitmapFrame(50, frame.get());
         return HPScreenHash(*frame);
       }},
      {"AssignSelTo another view",
       [](S& s) {
         TLumerakView other;
         s.V().AssignSelTo(&other);
         return HPPicture(other.GetLKBitmap());
       }},
      {"SetSelectedPixelsColor",
       [](S& s) {
         s.V().Select(2, 2, 40, 30, lkspReplace);
         s.V().SetSelectedPixelsColor(TRGB{1, 2, 3});
         return std::string();
       }},
      {"SetAlphaRangePixelsColor",
       [](S& s) {
         s.V().SetAlphaRangePixelsColor(0, 255, TRGB{4, 5, 6});
         return std::string();
       }},
      {"CopyFromPolygon",
       [](S& s) {
         auto source = HPScreen(30, 30, 77);
         const TPoint polygon[] = {{0, 0}, {29, 0}, {29, 29}, {0, 29}};
         s.V().CopyFromPolygon(source.get(), polygon, 4, TPoint{5, 5});
         return std::string();
       }},
  };
  return rows;
}

std::string HPViewRun(const THPViewRow& R, bool Held, bool Legacy) {
  THPScene s(Legacy);
  auto source = HPHeldSource();
  std::string out;
  if (Held) {
    s.Loader.SetAsyncEnabled(true);
    s.Loader.LoadFromStream(source.get());
    EXPECT_TRUE(source->WaitHeld());
    out = R.Call(s);
  } else {
    s.Loader.LoadFromStream(source.get());
    HPDrain();
    out = R.Call(s);
  }
  s.Loader.WaitThreads(false);
  HPDrain();
  return out + " " + s.State();
}

TEST(HeldPicture, TheViewsCallsDuringALoadOnAWorkerActOnTheLoadedPicture) {
  for (const bool legacy : {false, true})
    for (const THPViewRow& r : HPViewRows())
      EXPECT_EQ(HPViewRun(r, true, legacy), HPViewRun(r, false, legacy))
          << r.Name << (legacy ? " (class-library storage)" : "");
}

// ---------------------------------------------------------------------------
// The program's handlers and the library's waits

// A view in a window with a loader whose end-of-work reaches the view's
// handler through the event loop.
struct THPHandlerScene {
  TWinControl Form;
  TLumerakView* View;
  TLumerakIO Loader;
  std::vector<std::unique_ptr<TMemoryStream>> Sources;
  THPHandlerScene() : View(new TLumerakView) {
    View->SetParent(&Form);
    View->SetBounds(0, 0, 160, 120);
    heldkit::Noise(*View->GetLKBitmap(), 24, 16, 905);
    Loader.SetAttachedLumerak(View);
    Loader.SetAsyncEnabled(true);
    Loader.OnFinishWork = [](TObject*) {};
  }
  void Load(const std::string& Png) {
    Sources.push_back(std::make_unique<TMemoryStream>());
    Sources.back()->WriteBuffer(Png.data(), Integer(Png.size()));
    Sources.back()->SetPosition(0);
    Loader.LoadFromStream(Sources.back().get());
  }
  void Settle() {
    for (int i = 0; i < 8; ++i) {
      Loader.WaitThreads(false);
      HPDrain();
    }
  }
};

// A slide show: the handler of each load's end starts the next one. A call
// that frees or replaces the current picture while a load's end is still
// queued does not run the handler inside its wait (which would start the
// next load into the picture the call then frees); the handler runs after
// it, from the event loop, and loads into the view's picture as it is then.
TEST(HeldPictureHandlers, AFinishHandlerThatStartsTheNextLoadRunsAfterTheCall) {
  TLKBitmap next;
  heldkit::Noise(next, 33, 21, 906);
  const std::string nextPng = heldkit::Png(next);
  TLKBitmap outside;
  heldkit::Noise(outside, 9, 5, 907);
  const std::vector<std::pair<const char*, std::function<void(TLumerakView&)>>> calls = {
      {"LayersRemove of the current layer", [](TLumerakView& v) { v.LayersRemove(v.GetLayersCurrent()); }},
      {"LayersClear", [](TLumerakView& v) { v.LayersClear(); }},
      {"SetExternalBitmap", [&outside](TLumerakView& v) { v.SetExternalBitmap(&outside); }},
      {"SetLegacyBitmap", [](TLumerakView& v) { v.SetLegacyBitmap(true); }},
  };
  for (const auto& [name, call] : calls) {
    THPHandlerScene s;
    s.View->LayersAdd();
    heldkit::Noise(*s.View->GetLKBitmap(), 12, 12, 908);
    int shows = 0;
    s.View->SetOnFinishWork([&](TObject*) {
      if (++shows == 1) s.Load(nextPng);
    });
    s.Load(HPFiles().Png);
    call(*s.View);
    EXPECT_EQ(shows, 0) << name << ": the handler ran inside the call";
    s.Settle();
    EXPECT_EQ(shows, 2) << name;
    EXPECT_EQ(HPPicture(s.View->GetLKBitmap()), HPPicture(&next)) << name;
    if (std::string(name) == "SetExternalBitmap") {
      EXPECT_EQ(s.View->GetLKBitmap(), &outside);
      s.View->SetExternalBitmap(nullptr);
    }
  }
}

// A handler that clears the layers runs after a call that removes the
// current one, not inside its wait with the call then going on with a
// layer index the handler made stale.
TEST(HeldPictureHandlers, AFinishHandlerThatClearsTheLayersRunsAfterTheCall) {
  THPHandlerScene s;
  s.View->LayersAdd();
  s.View->LayersAdd();
  bool cleared = false;
  s.View->SetOnFinishWork([&](TObject*) {
    s.View->LayersClear();
    cleared = true;
  });
  s.Load(HPFiles().Png);
  s.View->LayersRemove(2);
  EXPECT_FALSE(cleared);
  EXPECT_EQ(s.View->GetLayersCount(), 2);
  s.Settle();
  EXPECT_TRUE(cleared);
  EXPECT_EQ(s.View->GetLayersCount(), 1);
}

// A wait made inside the event loop's call of a handler runs what the
// workers it waited for posted to the view: ChangeResolution in a finish
// handler that has just started another load resamples the picture that
// load gives, at the resolution it gives.
TEST(HeldPictureHandlers, ChangeResolutionInAFinishHandlerActsOnTheLoadItWaitedFor) {
  TLKBitmap second;
  heldkit::Noise(second, 300, 200, 909);
  TLumerakIO saver;
  saver.SetAttachedLKBitmap(&second);
  saver.GetIOParams()->SetDpiX(300);
  saver.GetIOParams()->SetDpiY(300);
  TMemoryStream m;
  saver.SaveToStream(&m, lkftPNG);
  const std::string secondPng = heldkit::Bytes(m);
  TLKBitmap first;
  heldkit::Noise(first, 40, 30, 910);
  saver.SetAttachedLKBitmap(&first);
  saver.GetIOParams()->SetDpiX(100);
  saver.GetIOParams()->SetDpiY(100);
  m.Clear();
  saver.SaveToStream(&m, lkftPNG);
  const std::string firstPng = heldkit::Bytes(m);

  THPHandlerScene s;
  int finishes = 0;
  s.View->SetOnFinishWork([&](TObject*) {
    if (++finishes != 1) return;
    s.Load(secondPng);
    s.View->ChangeResolution(150, rfNone);
  });
  s.Load(firstPng);
  s.Settle();
  EXPECT_EQ(s.View->GetLKBitmap()->GetWidth(), 150);
  EXPECT_EQ(s.View->GetLKBitmap()->GetHeight(), 100);
  EXPECT_EQ(s.View->GetDpiX(), 150);
  EXPECT_EQ(s.View->GetDpiY(), 150);
}

}  // namespace
