// Timed runs of the transition engine tick by tick on a view that records
// what the engine does to it: paint locks, frames shown, repaints, partner
// work, the steps of each timing, the sizes that start a run, and two runs
// one after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/timer.h"
#include "processing/lktransitions.h"
#include "processing/lkxtratransitions.h"
#include "testview.h"

namespace transition_run_test {

struct Px {
  Byte b, g, r;
  friend bool operator==(const Px&, const Px&) = default;
};

std::ostream& operator<<(std::ostream& o, const Px& p) {
  return o << "(" << int(p.b) << "," << int(p.g) << "," << int(p.r) << ")";
}

Px At(TBitmap* b, Integer x, Integer y) {
  const Byte* p = b->ScanLine(y) + x * 3;
  return Px{p[0], p[1], p[2]};
}

void FillFlat(TBitmap* b, Px c) {
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x) {
      Byte* p = b->ScanLine(y) + x * 3;
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
}

// A view that counts its paint lock (below zero too), records the first
// pixel of every frame shown, its repaints and its partners' work.
class RecordingView : public TTestView {
 public:
  RecordingView() : TTestView(4, 4, lk24RGB) {}
  void LockPaint() override { ++Locks; }
  Integer NPUnLockPaint() override { return --Locks; }
  void ShowFrame(TBitmap* Frame) override { Shown.push_back(At(Frame, 0, 0)); }
  void FinishPartnerWork(Integer) override { ++PartnerWork; }
  Integer Locks = 0;
  Integer PartnerWork = 0;
  std::vector<Px> Shown;
};

// An engine on the view, sized and painted: from (1, 2, 3), to (201, 102, 53).
struct Engine {
  RecordingView view;
  TLKTransitionEffects e{&view};
  DWORD now = 5000;
  std::vector<Integer> steps;
  TObject* stepSender = nullptr;
  Integer stops = 0;
  TObject* stopSender = nullptr;
  Engine(Integer w = 6, Integer h = 4) {
    e.Clock = [this] { return now; };
    e.OnTransitionStep = [this](TObject* sender, Integer s) { steps.push_back(s), stepSender = sender; };
    e.OnTransitionStop = [this](TObject* sender) { ++stops, stopSender = sender; };
    e.Transition = lkttCrossDissolve;
    Size(w, h);
  }
  void Size(Integer w, Integer h) {
    e.SetSizes(w, h);
    FillFlat(e.FromBitmap.get(), From);
    FillFlat(e.ToBitmap.get(), To);
  }
  void TickAt(DWORD elapsed) {
    now = 5000 + elapsed;
    e.TimerEvent(nullptr);
  }
  static constexpr Px From{1, 2, 3}, To{201, 102, 53};
};

// Channel by channel (F x (1024 - s) + T x s) >> 10.
Px Dissolved(Px f, Px t, Integer s) {
  auto c = [s](Byte a, Byte b) { return static_cast<Byte>((a * (1024 - s) + b * s) >> 10); };
  return Px{c(f.b, t.b), c(f.g, t.g), c(f.r, t.r)};
}

TEST(TransitionRun, EachTickDrawsShowsAndStopsAtTheDuration) {
  for (const bool updateOnStop : {false, true}) {
    SCOPED_TRACE(updateOnStop ? "update on stop" : "no update");
    Engine t;
    t.e.Run(updateOnStop);
    ASSERT_TRUE(t.e.Running);
    EXPECT_EQ(t.view.Locks, 1);
    EXPECT_TRUE(t.e.GetTimer()->GetEnabled());
    t.TickAt(0);  // step 0: the from picture
    t.TickAt(500);
    t.TickAt(600);  // draws the step of the tick before: 512
    EXPECT_TRUE(t.e.Running);
    EXPECT_EQ(t.steps, (std::vector<Integer>{0, 0, 512}));
    EXPECT_EQ(t.view.Shown, (std::vector<Px>{Engine::From, Engine::From, Dissolved(Engine::From, Engine::To, 512)}));
    EXPECT_EQ(t.view.PartnerWork, 0);  // only a pan-zoom lets the partners finish
    EXPECT_EQ(t.stepSender, static_cast<TObject*>(&t.view));
    t.view.Shown.clear();
    t.TickAt(1000);
    EXPECT_FALSE(t.e.Running);
    EXPECT_FALSE(t.e.GetTimer()->GetEnabled());
    EXPECT_EQ(t.view.Locks, 0);
    EXPECT_EQ(t.stops, 1);
    EXPECT_EQ(t.stopSender, static_cast<TObject*>(&t.view));
    // The last frame, then the to picture itself when the view is to repaint.
    std::vector<Px> shown{Dissolved(Engine::From, Engine::To, 614)};
    if (updateOnStop) shown.push_back(Engine::To);
    EXPECT_EQ(t.view.Shown, shown);
    EXPECT_EQ(t.view.Calls, updateOnStop ? std::vector<std::string>{"Update"} : std::vector<std::string>{});
    EXPECT_EQ(t.e.FrameBitmap->GetWidth(), 1);
    // A tick that comes after the stop draws and shows nothing.
    t.TickAt(1100);
    EXPECT_EQ(t.steps.size(), 4u);
    EXPECT_EQ(t.view.Shown.size(), shown.size());
    t.e.Stop();
    EXPECT_EQ(t.stops, 1);
    EXPECT_EQ(t.view.Locks, 0);
  }
}

// The step a tick computes is the next tick's: 0 at the start, then as the
// timing says, within 0..1024.
TEST(TransitionRun, StepsOfEachTiming) {
  struct Case {
    TLKTransitionTiming timing;
    std::vector<DWORD> ticks;
    std::vector<Integer> steps;
    Integer last;  // the step computed by the tick that stops the run
  } cases[] = {
      {lkttLinear, {0, 0, 250, 500, 1000}, {0, 0, 0, 256, 512}, 1024},
      {lkttExponential, {0, 0, 250, 500, 1000}, {0, 6, 6, 23, 82}, 1003},
      {lkttLogarithmic, {0, 0, 250, 500, 990, 995}, {0, 0, 0, 744, 886, 1024}, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "timing " << int(c.timing) << ", " << c.ticks.size() << " ticks");
    Engine t;
    t.e.Timing = c.timing;
    t.e.Run(false);
    for (const DWORD tick : c.ticks) t.TickAt(tick);
    EXPECT_EQ(t.steps, c.steps);
    t.TickAt(c.ticks.back() < 1000 ? 1000 : c.ticks.back());
    EXPECT_FALSE(t.e.Running);
    if (c.ticks.back() <= 1000) EXPECT_EQ(t.e.Step, c.last);
  }
  // A step past the duration is held at 1024.
  Engine late;
  late.e.Run(false);
  late.TickAt(1500);
  EXPECT_EQ(late.e.Step, 1024);
}

// A run starts when either side is at least 2 and the from picture has the
// engine's height; otherwise the engine stays idle, without lock or timer.
TEST(TransitionRun, SizesThatStartARun) {
  struct Case {
    Integer w, h, fromHeight;
    bool runs;
  } cases[] = {
      {2, 1, 1, true}, {1, 2, 2, true}, {1, 1, 1, false}, {3, 1, 1, true}, {1, 3, 3, true}, {6, 4, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", from height " << c.fromHeight);
    Engine t(c.w, c.h);
    t.e.FromBitmap->SetSize(c.w, c.fromHeight);
    t.e.Run(false);
    EXPECT_EQ(t.e.Running, c.runs);
    EXPECT_EQ(t.e.GetTimer()->GetEnabled(), c.runs);
    EXPECT_EQ(t.view.Locks, c.runs ? 1 : 0);
    if (c.runs) {
      t.TickAt(0);
      EXPECT_EQ(At(t.e.FrameBitmap.get(), c.w - 1, c.h - 1), Engine::From);
    }
  }
  // A restart when the from picture no longer fits ends the run in
  // progress: its lock goes and the timer stops.
  Engine restarted;
  restarted.e.Run(false);
  ASSERT_TRUE(restarted.e.GetTimer()->GetEnabled());
  restarted.e.FromBitmap->SetSize(6, 3);
  restarted.e.Run(false);
  EXPECT_FALSE(restarted.e.Running);
  EXPECT_FALSE(restarted.e.GetTimer()->GetEnabled());
  EXPECT_EQ(restarted.view.Locks, 0);
  // No transition: nothing starts.
  Engine none;
  none.e.Transition = lkttNone;
  none.e.Run(true);
  EXPECT_FALSE(none.e.Running);
  EXPECT_FALSE(none.e.GetTimer()->GetEnabled());
  EXPECT_EQ(none.view.Locks, 0);
}

// An engine without a view runs and draws its frames all the same.
TEST(TransitionRun, AnEngineWithoutAViewDrawsItsFrames) {
  TLKTransitionEffects e(nullptr);
  DWORD now = 7000;
  e.Clock = [&] { return now; };
  e.Transition = lkttCrossDissolve;
  e.SetSizes(5, 3);
  const Px from{10, 20, 30}, to{210, 120, 90};
  FillFlat(e.FromBitmap.get(), from);
  FillFlat(e.ToBitmap.get(), to);
  e.Run(false);
  ASSERT_TRUE(e.Running);
  e.TimerEvent(nullptr);
  now = 7500;
  e.TimerEvent(nullptr);
  now = 7600;
  e.TimerEvent(nullptr);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 5; ++x) ASSERT_EQ(At(e.FrameBitmap.get(), x, y), Dissolved(from, to, 512)) << x << "," << y;
  e.Stop();
}

// A second run while one is in progress restarts it with one lock; a run
// after a stop, at another size and with other pictures, draws those.
TEST(TransitionRun, RestartsAndRunsOneAfterAnother) {
  Engine t;
  t.e.Run(false);
  t.TickAt(0);
  t.TickAt(400);
  t.now = 5000 + 400;
  t.e.Run(true);  // restarted at 400
  EXPECT_EQ(t.view.Locks, 1);
  EXPECT_EQ(t.e.Step, 0);
  t.TickAt(400);
  EXPECT_TRUE(t.e.Running);
  EXPECT_EQ(t.steps.back(), 0);
  t.TickAt(1400);
  EXPECT_FALSE(t.e.Running);
  EXPECT_EQ(t.view.Locks, 0);
  EXPECT_EQ(t.view.Calls, std::vector<std::string>{"Update"});

  t.Size(9, 5);
  const Px from2{40, 50, 60}, to2{140, 150, 160};
  FillFlat(t.e.FromBitmap.get(), from2);
  FillFlat(t.e.ToBitmap.get(), to2);
  t.now = 9000;
  t.e.Run(false);
  t.now = 9000;
  t.e.TimerEvent(nullptr);
  t.now = 9500;
  t.e.TimerEvent(nullptr);
  t.now = 9600;
  t.e.TimerEvent(nullptr);
  for (Integer y = 0; y < 5; ++y)
    for (Integer x = 0; x < 9; ++x) ASSERT_EQ(At(t.e.FrameBitmap.get(), x, y), Dissolved(from2, to2, 512)) << x << "," << y;
  t.e.Stop();
}

// A run whose row tables do not describe the three bitmaps (one of them
// resized behind the engine's back, every read still inside it) draws
// nothing: each tick shows the frame bitmap as it was.
TEST(TransitionRun, BitmapsResizedBehindTheEngineAreNotDrawn) {
  const Px marker{7, 77, 177};
  struct Case {
    const char* name;
    std::unique_ptr<TBitmap> TLKTransitionEffects::*bitmap;
    Integer w, h;
  } cases[] = {
      {"from wider", &TLKTransitionEffects::FromBitmap, 7, 4},
      {"to wider", &TLKTransitionEffects::ToBitmap, 7, 4},
      {"to taller", &TLKTransitionEffects::ToBitmap, 6, 5},
      {"frame wider", &TLKTransitionEffects::FrameBitmap, 7, 4},
      {"frame taller", &TLKTransitionEffects::FrameBitmap, 6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine t;
    TBitmap* b = (t.e.*c.bitmap).get();
    b->SetSize(c.w, c.h);
    FillFlat(t.e.FromBitmap.get(), Engine::From);
    FillFlat(t.e.ToBitmap.get(), Engine::To);
    FillFlat(t.e.FrameBitmap.get(), marker);
    t.e.Run(false);
    ASSERT_TRUE(t.e.Running);
    t.TickAt(0);
    t.TickAt(500);
    EXPECT_EQ(t.view.Shown, (std::vector<Px>{marker, marker}));
    t.e.Stop();
  }
}

// Frame by frame: pictures of another pixel format are taken as 24-bit;
// missing pictures or bitmaps change nothing; pictures below 2 x 2 give
// the from picture at every position.
TEST(TransitionRun, FramesOfOtherFormatsAndMissingPictures) {
  TLKTransitionEffects e(nullptr);
  e.Transition = lkttCrossDissolve;
  TBitmap from(5, 3, pf32bit), to(5, 3, pf32bit);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 5; ++x) {
      Byte* f = from.ScanLine(y) + x * 4;
      Byte* t = to.ScanLine(y) + x * 4;
      f[0] = 0x30, f[1] = 0x20, f[2] = 0x10, f[3] = 0xFF;
      t[0] = 0x40, t[1] = 0x50, t[2] = 0x60, t[3] = 0xFF;
    }
  e.PrepareBitmap(&from, &to);
  EXPECT_EQ(e.FromBitmap->GetPixelFormat(), pf24bit);
  EXPECT_EQ(e.ToBitmap->GetPixelFormat(), pf24bit);
  TBitmap frame;
  e.CreateBitmapFrame(1000, &frame);
  EXPECT_EQ(At(&frame, 4, 2), At(e.ToBitmap.get(), 4, 2));
  EXPECT_NE(At(&frame, 4, 2), At(e.FromBitmap.get(), 4, 2));
  e.CreateBitmapFrame(500, nullptr);
  EXPECT_EQ(e.Step, 1024);
  // A destination of another format is made 24-bit before the frame goes in.
  TBitmap frame32(2, 2, pf32bit);
  e.CreateBitmapFrame(1000, &frame32);
  ASSERT_EQ(frame32.GetPixelFormat(), pf24bit);
  EXPECT_EQ(At(&frame32, 4, 2), At(e.ToBitmap.get(), 4, 2));

  TBitmap small(1, 1, pf24bit), other(1, 1, pf24bit);
  FillFlat(&small, Px{10, 11, 12});
  FillFlat(&other, Px{160, 170, 180});
  e.PrepareBitmap(&small, nullptr);
  e.PrepareBitmap(nullptr, &other);
  EXPECT_EQ(e.Width, 5);
  e.PrepareBitmap(&small, &other);
  e.CreateBitmapFrame(1000, &frame);
  EXPECT_EQ(At(&frame, 0, 0), At(&small, 0, 0));
  // The same on an engine that never had rows to draw into.
  TLKTransitionEffects fresh(nullptr);
  fresh.Transition = lkttCrossDissolve;
  fresh.PrepareBitmap(&small, &other);
  fresh.CreateBitmapFrame(1000, &frame);
  EXPECT_EQ(At(&frame, 0, 0), At(&small, 0, 0));
  // Pictures of 2 x 1 and 1 x 2 and up give their frames (a 1 x 1 picture,
  // above, only the from picture).
  for (const auto& [w, h] : {std::pair{2, 1}, std::pair{1, 2}, std::pair{3, 1}, std::pair{1, 3}}) {
    TBitmap a(w, h, pf24bit), b(w, h, pf24bit);
    FillFlat(&a, Px{10, 11, 12});
    FillFlat(&b, Px{160, 170, 180});
    e.PrepareBitmap(&a, &b);
    e.CreateBitmapFrame(1000, &frame);
    EXPECT_EQ(At(&frame, w - 1, h - 1), (Px{160, 170, 180})) << w << " x " << h;
  }
}

// Random points and boxes, frame by frame with a fixed seed: the points
// added at each step are drawn from the same generator in the same order
// (row by row for points; x then y for boxes), only as many as the total
// for the step has grown, and position 0 starts again from the from picture;
// boxes reach the lowest rows of a picture taller than wide too.
TEST(TransitionRun, RandomPointsAndBoxesAddWhatTheTotalGrew) {
  struct Case {
    TLKTransitionType type;
    Integer w, h;
  } cases[] = {{lkttRandomPoints, 56, 6}, {lkttRandomBoxes, 48, 21}, {lkttRandomBoxes, 24, 50},
               {lkttRandomBoxes, 32, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    TBitmap from(c.w, c.h, pf24bit), to(c.w, c.h, pf24bit);
    FillFlat(&from, Px{1, 2, 3});
    for (Integer y = 0; y < c.h; ++y)
      for (Integer x = 0; x < c.w; ++x) {
        Byte* p = to.ScanLine(y) + x * 3;
        p[0] = static_cast<Byte>(100 + x), p[1] = static_cast<Byte>(100 + y), p[2] = 200;
      }
    TLKTransitionEffects e(nullptr);
    e.Transition = c.type;
    e.PrepareBitmap(&from, &to);
    TBitmap frame;
    std::vector<bool> taken(static_cast<size_t>(c.w * c.h));
    Integer before = 0;
    for (const Integer round : {0, 1}) {
      // The from picture again; the count drawn so far stays (only a start
      // resets it), so the second round's first step adds nothing.
      e.CreateBitmapFrame(0, &frame);
      std::fill(taken.begin(), taken.end(), false);
      // Totals near a half (21.497 and 34.504 points a row), so that their
      // rounding shows; 48 x 21 is 15 boxes a unit, 16 by a divisor of 63;
      // 32 x 20 is 10, 9 by a divisor of 65.
      for (const Integer position : {260, 330, 600}) {
        LKTransitionRandomSeed(static_cast<std::uint64_t>(position + round));
        e.CreateBitmapFrame(position, &frame);
        const Integer s = position * 1024 / 1000;
        const double unit = c.type == lkttRandomPoints ? c.w : (c.w * c.h) / 64;
        const Integer total = static_cast<Integer>(std::nearbyint(unit * s * (s / 180.0) / 1024));
        const Integer k = total - before;  // none when not positive
        before = total;
        LKTransitionRandomSeed(static_cast<std::uint64_t>(position + round));
        if (c.type == lkttRandomPoints) {
          for (Integer y = 0; y < c.h; ++y)
            for (Integer i = 0; i < k; ++i) taken[static_cast<size_t>(y * c.w + LKTransitionRandom(c.w))] = true;
        } else {
          for (Integer i = 0; i < k; ++i) {
            const Integer x = LKTransitionRandom(c.w) & ~7;
            const Integer y = LKTransitionRandom(c.h) & ~7;
            for (Integer b = y; b < std::min(y + 8, c.h); ++b)
              for (Integer a = x; a < std::min(x + 8, c.w); ++a) taken[static_cast<size_t>(b * c.w + a)] = true;
          }
        }
        for (Integer y = 0; y < c.h; ++y)
          for (Integer x = 0; x < c.w; ++x)
            ASSERT_EQ(At(&frame, x, y), (taken[static_cast<size_t>(y * c.w + x)] ? At(&to, x, y) : Px{1, 2, 3}))
                << "position " << position << ", pixel " << x << "," << y;
      }
    }
  }
}

// Pan-zoom frames, frame by frame without a view: rectangles inside, on
// and past each edge of a 100 x 50 source (green, red from column 60 and
// from row 30, blue in the first column and row), one pixel wide or high,
// the end rectangle reached exactly at the last position, and sources too
// small to show.
TEST(TransitionRun, PanZoomFitsWhatIsInsideThePicture) {
  constexpr Integer W = 40, H = 20;
  const Px green{0, 255, 0}, red{0, 0, 255}, none{0, 0, 0};
  TLKBitmap source;
  source.Allocate(100, 50, lk24RGB);
  for (Integer y = 0; y < 50; ++y)
    for (Integer x = 0; x < 100; ++x)
      source.SetPixels_lk24RGB(x, y, x >= 60 || y >= 30 ? TRGB{0, 0, 255} : TRGB{0, 255, 0});
  for (Integer x = 0; x < 60; ++x) source.SetPixels_lk24RGB(x, 0, TRGB{255, 0, 0});
  for (Integer y = 0; y < 30; ++y) source.SetPixels_lk24RGB(0, y, TRGB{255, 0, 0});
  const Px blue{255, 0, 0};
  TBitmap from(W, H, pf24bit), to(W, H, pf24bit);
  FillFlat(&from, Px{1, 2, 3});
  FillFlat(&to, Px{4, 5, 6});
  TLKTransitionEffects e(nullptr);
  e.Transition = lkttPanZoom;
  e.SourceImage = &source;
  e.PrepareBitmap(&from, &to);
  struct Probe {
    Integer x, y;
    Px want;
  };
  struct Case {
    const char* name;
    TRect start, end;
    Integer position;
    std::vector<Probe> probes;
  } cases[] = {
      // Inside, touching the left and top edges: stretched over the frame.
      {"at the top left corner", {0, 0, 50, 50}, {0, 0, 50, 50}, 0, {{2, 10, green}, {37, 18, red}}},
      {"as wide as the picture", {0, 0, 100, 25}, {0, 0, 100, 25}, 0, {{20, 1, green}, {20, 18, green}}},
      {"as high as the picture", {0, 0, 40, 50}, {0, 0, 40, 50}, 0, {{2, 10, green}, {37, 18, red}}},
      {"wider than high, inside", {0, 0, 60, 20}, {0, 0, 60, 20}, 0, {{37, 10, green}, {20, 2, green}}},
      // Left of the picture: the 20 x 20 inside at column 10, its first
      // column the picture's; above it: 40 x 10 fitted to 40 x 10 at row 5.
      {"left of the picture", {-20, 0, 20, 20}, {-20, 0, 20, 20}, 0, {{10, 10, blue}, {12, 10, green}}},
      {"above the picture", {0, -10, 40, 10}, {0, -10, 40, 10}, 0,
       {{20, 5, blue}, {20, 7, green}, {20, 2, none}, {20, 0, none}}},
      // Above the picture: the 40 x 25 inside fitted to 32 x 20 at column 4.
      {"above the top", {10, -25, 50, 25}, {10, -25, 50, 25}, 0, {{1, 10, none}, {0, 10, none}, {20, 10, green}}},
      // One column (the last) or one row (the last) inside, fitted.
      {"one column", {99, 0, 101, 10}, {99, 0, 101, 10}, 0, {{19, 10, red}, {10, 10, none}}},
      {"one row", {0, 49, 10, 51}, {0, 49, 10, 51}, 0, {{20, 9, red}, {20, 2, none}}},
      // The end rectangle exactly at position 1000: its corner is red.
      {"end reached", {0, 0, 40, 20}, {60, 30, 100, 50}, 1000, {{0, 0, red}, {39, 19, red}}},
      {"end reached from the right", {90, 45, 130, 65}, {60, 30, 100, 50}, 1000, {{0, 0, red}}},
  };
  TBitmap frame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.SourceImage = &source;
    e.StartRect = e.EndRect = TRect{0, 0, 50, 25};  // a green frame first
    e.CreateBitmapFrame(0, &frame);
    ASSERT_EQ(At(&frame, 39, 19), green);
    e.StartRect = c.start;
    e.EndRect = c.end;
    e.CreateBitmapFrame(c.position, &frame);
    for (const Probe& p : c.probes) EXPECT_EQ(At(&frame, p.x, p.y), p.want) << p.x << "," << p.y;
  }
  // An empty source draws nothing: the frame stays as it was. A source one
  // pixel wide or high is shown.
  TLKBitmap empty, noColumns(0, 50, lk24RGB), noRows(50, 0, lk24RGB), column, row;
  column.Allocate(1, 50, lk24RGB);
  column.Fill(static_cast<double>(0x0000FF));
  row.Allocate(100, 1, lk24RGB);
  row.Fill(static_cast<double>(0x0000FF));
  struct Small {
    TLKBitmap* image;
    TRect rect;
    Px want;
  } smalls[] = {{nullptr, {0, 0, 10, 10}, green},   {&empty, {0, 0, 10, 10}, green},
                {&noColumns, {0, 0, 10, 10}, green}, {&noRows, {0, 0, 10, 10}, green},
                {&column, {0, 0, 1, 50}, red},        {&row, {0, 0, 100, 1}, red}};
  for (const Small& s : smalls) {
    e.SourceImage = &source;
    e.StartRect = e.EndRect = TRect{0, 0, 50, 25};
    e.CreateBitmapFrame(0, &frame);
    e.SourceImage = s.image;
    e.StartRect = e.EndRect = s.rect;
    e.CreateBitmapFrame(0, &frame);
    EXPECT_EQ(At(&frame, 20, 10), s.want) << (s.image ? s.image->GetWidth() : -1) << " x "
                                          << (s.image ? s.image->GetHeight() : -1);
  }
}

}  // namespace transition_run_test
