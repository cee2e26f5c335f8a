// The transition engine and the transition list, frame by frame on small
// pictures made in code.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "platform/timer.h"
#include "core/lkprocutils.h"
#include "processing/lktransitionraster.h"
#include "processing/lktransitions.h"
#include "processing/lkxtratransitions.h"
#include "testview.h"

namespace {

struct TransPx {
  Byte b, g, r;
  friend bool operator==(const TransPx&, const TransPx&) = default;
};

std::ostream& operator<<(std::ostream& o, const TransPx& p) {
  return o << "(b " << int(p.b) << ", g " << int(p.g) << ", r " << int(p.r) << ")";
}

TransPx TransAt(TBitmap* B, Integer X, Integer Y) {
  const Byte* p = B->ScanLine(Y) + X * 3;
  return TransPx{p[0], p[1], p[2]};
}

// A W x H pf24bit picture: pixel (x, y) = (blue 10x, green 10y, red Tag),
// or one flat colour.
std::unique_ptr<TBitmap> Picture(Integer W, Integer H, Byte Tag) {
  auto b = std::make_unique<TBitmap>(W, H, pf24bit);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      Byte* p = b->ScanLine(y) + x * 3;
      p[0] = static_cast<Byte>(10 * x);
      p[1] = static_cast<Byte>(10 * y);
      p[2] = Tag;
    }
  return b;
}

std::unique_ptr<TBitmap> TransFlat(Integer W, Integer H, TransPx C) {
  auto b = std::make_unique<TBitmap>(W, H, pf24bit);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      Byte* p = b->ScanLine(y) + x * 3;
      p[0] = C.b;
      p[1] = C.g;
      p[2] = C.r;
    }
  return b;
}

TransPx Background() {
  const TRGB c = TColor2TRGB(clBtnFace);
  return TransPx{c.b, c.g, c.r};
}

// ---------------------------------------------------------------------------
// The engine's own transitions, exact on a 16 x 8 picture
// ---------------------------------------------------------------------------

// Where the frame pixel (X, Y) at step S comes from: the from picture (F)
// or the to picture (T) at (SX, SY), a red line (R), or an explicit value.
struct OwnCase {
  TLKTransitionType Type;
  Integer S, X, Y;
  char Src;
  Integer SX, SY;
  TransPx Value;
};

TEST(TransitionEngine, OwnTransitionsTakeEachPixelFromTheRightPlace) {
  constexpr Integer W = 16, H = 8;
  const TransPx bg = Background();
  const auto avg = [](TransPx a, TransPx b) {
    return TransPx{Byte((a.b * 512 + b.b * 512) >> 10), Byte((a.g * 512 + b.g * 512) >> 10),
              Byte((a.r * 512 + b.r * 512) >> 10)};
  };
  const OwnCase cases[] = {
      // Hand-checked values: (30, 10, 1) and (30, 10, 2) mixed 768 : 256.
      {lkttCrossDissolve, 256, 3, 1, 'V', 0, 0, {30, 10, 1}},
      {lkttCrossDissolve, 1024, 3, 1, 'T', 3, 1, {}},
      {lkttFadeIn, 0, 5, 5, 'V', 0, 0, bg},
      {lkttFadeOut, 1024, 5, 5, 'V', 0, 0, bg},
      {lkttFadeOut, 512, 5, 3, 'V', 0, 0, avg({50, 30, 1}, bg)},
      // Fade out then in is exactly the background at its middle.
      {lkttFadeOutIn, 512, 7, 2, 'V', 0, 0, bg},
      {lkttFadeOutIn, 256, 5, 3, 'V', 0, 0, avg({50, 30, 1}, bg)},
      // Wipes: 8 columns of T at the half; red lines on their edges.
      {lkttLeftRight1, 512, 7, 0, 'T', 7, 0, {}},
      {lkttLeftRight1, 512, 8, 0, 'F', 8, 0, {}},
      {lkttLeftRight2, 0, 0, 3, 'R', 0, 0, {}},
      {lkttLeftRight2, 512, 8, 3, 'R', 0, 0, {}},
      {lkttLeftRight2, 512, 7, 3, 'T', 7, 3, {}},
      {lkttRightLeft1, 256, 12, 1, 'T', 12, 1, {}},
      {lkttRightLeft1, 256, 11, 1, 'F', 11, 1, {}},
      {lkttRightLeft2, 256, 12, 1, 'R', 0, 0, {}},
      {lkttUpDown1, 512, 0, 3, 'T', 0, 3, {}},
      {lkttUpDown1, 512, 0, 4, 'F', 0, 4, {}},
      {lkttUpDown2, 0, 9, 0, 'R', 0, 0, {}},
      {lkttUpDown2, 512, 9, 4, 'R', 0, 0, {}},
      {lkttDownUp1, 256, 5, 6, 'T', 5, 6, {}},
      {lkttDownUp1, 256, 5, 5, 'F', 5, 5, {}},
      {lkttDownUp2, 256, 5, 6, 'R', 0, 0, {}},
      // Slides: T's corner at (+-8, +-4) at the half.
      {lkttFromUpLeft, 512, 0, 0, 'T', 8, 4, {}},
      {lkttFromUpLeft, 512, 8, 4, 'F', 8, 4, {}},
      {lkttFromUpRight, 512, 8, 0, 'T', 0, 4, {}},
      {lkttFromUpRight, 512, 7, 0, 'F', 7, 0, {}},
      {lkttFromBottomLeft, 512, 0, 4, 'T', 8, 0, {}},
      {lkttFromBottomLeft, 512, 0, 3, 'F', 0, 3, {}},
      {lkttFromBottomRight, 512, 9, 5, 'T', 1, 1, {}},
      {lkttFromBottomRight, 512, 7, 7, 'F', 7, 7, {}},
      // Pushes and slide-outs: c = 4 columns (12 for the right-to-left
      // pair at s = 256), n = 4 rows (6).
      {lkttMoveLeftRight1, 256, 0, 2, 'T', 12, 2, {}},
      {lkttMoveLeftRight1, 256, 4, 1, 'F', 0, 1, {}},
      {lkttMoveLeftRight2, 256, 3, 1, 'T', 3, 1, {}},
      {lkttMoveLeftRight2, 256, 4, 1, 'F', 0, 1, {}},
      {lkttMoveRightLeft1, 256, 0, 2, 'F', 4, 2, {}},
      {lkttMoveRightLeft1, 256, 12, 2, 'T', 0, 2, {}},
      {lkttMoveRightLeft2, 256, 11, 2, 'F', 11, 2, {}},
      {lkttMoveRightLeft2, 256, 12, 2, 'T', 0, 2, {}},
      // A single column from the first picture: c = 1 at s = 64 (960).
      {lkttMoveLeftRight1, 64, 0, 2, 'T', 15, 2, {}},
      {lkttMoveLeftRight1, 64, 1, 2, 'F', 0, 2, {}},
      {lkttMoveRightLeft1, 960, 0, 2, 'F', 15, 2, {}},
      {lkttMoveRightLeft1, 960, 1, 2, 'T', 0, 2, {}},
      {lkttMoveUpDown1, 512, 2, 0, 'T', 2, 4, {}},
      {lkttMoveUpDown1, 512, 2, 4, 'F', 2, 0, {}},
      {lkttMoveUpDown2, 512, 2, 3, 'T', 2, 3, {}},
      {lkttMoveUpDown2, 512, 2, 4, 'F', 2, 0, {}},
      {lkttMoveDownUp1, 256, 1, 0, 'F', 1, 2, {}},
      {lkttMoveDownUp1, 256, 1, 6, 'T', 1, 0, {}},
      {lkttMoveDownUp2, 256, 1, 5, 'F', 1, 7, {}},
      {lkttMoveDownUp2, 256, 1, 6, 'T', 1, 6, {}},
      // Centre wipes: the rectangle (4, 2) - (12, 6) at the half.
      {lkttCenter1, 512, 4, 2, 'T', 4, 2, {}},
      {lkttCenter1, 512, 11, 5, 'T', 11, 5, {}},
      {lkttCenter1, 512, 3, 2, 'F', 3, 2, {}},
      {lkttCenter1, 512, 12, 5, 'F', 12, 5, {}},
      {lkttCenter2, 512, 4, 2, 'F', 4, 2, {}},
      {lkttCenter2, 512, 3, 2, 'T', 3, 2, {}},
      // T halved into that rectangle: 2 x 2 source pixels averaged.
      {lkttCenterZoom1, 512, 4, 2, 'V', 0, 0, {5, 5, 2}},
      {lkttCenterZoom1, 512, 3, 2, 'F', 3, 2, {}},
      {lkttCenterZoom2, 512, 5, 3, 'V', 0, 0, {25, 25, 1}},
      {lkttCenterZoom2, 512, 3, 2, 'T', 3, 2, {}},
  };
  auto from = Picture(W, H, 1), to = Picture(W, H, 2);
  TLKTransitionEffects e(nullptr);
  for (const OwnCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.Type) << " step " << c.S << " at " << c.X << ", " << c.Y);
    e.Transition = c.Type;
    e.PrepareBitmap(from.get(), to.get());
    e.DrawFrame(0);
    e.DrawFrame(c.S);
    TransPx want = c.Value;
    if (c.Src == 'F') want = TransAt(from.get(), c.SX, c.SY);
    if (c.Src == 'T') want = TransAt(to.get(), c.SX, c.SY);
    if (c.Src == 'R') want = TransPx{0, 0, 255};
    EXPECT_EQ(TransAt(e.FrameBitmap.get(), c.X, c.Y), want);
  }
}

// ---------------------------------------------------------------------------
// All 164 transitions: first frame, last frame, growing coverage and
// interior samples at the half, on flat pictures of 96 x 64
// ---------------------------------------------------------------------------

TEST(TransitionEngine, EveryTransitionRunsFromStartToEndPicture) {
  constexpr Integer W = 96, H = 64;
  constexpr TransPx cf{10, 20, 30}, ct{200, 150, 100};
  auto from = TransFlat(W, H, cf), to = TransFlat(W, H, ct);
  TLKBitmap source;  // the pan-zoom shows the to colour over the whole frame
  source.Allocate(W, H, lk24RGB);
  source.Fill(static_cast<double>(ct.r | ct.g << 8 | ct.b << 16));  // 0xBBGGRR

  // Interior samples at position 500 (step 512, 50 %): (type, x, y, shows T).
  struct Sample {
    Integer Type, X, Y;
    bool IsTo;
  };
  const Sample samples[] = {
      {31, 10, 32, true},  {31, 80, 32, false}, {32, 90, 32, true},  {32, 10, 32, false}, {35, 10, 10, true},
      {35, 60, 40, false}, {47, 50, 32, true},  {47, 50, 5, false},  {49, 10, 10, true},  {49, 60, 40, false},
      {53, 50, 20, true},  {53, 50, 60, false}, {54, 5, 30, true},   {54, 48, 30, false}, {54, 90, 30, true},
      {55, 48, 5, true},   {55, 5, 5, false},   {64, 10, 10, true},  {64, 60, 10, false}, {69, 90, 60, true},
      {77, 90, 32, true},  {77, 90, 0, false},  {81, 50, 2, true},   {81, 50, 7, false},  {89, 10, 7, true},
      {89, 10, 2, false},  {89, 60, 2, true},   {91, 5, 30, true},   {91, 90, 30, false}, {115, 48, 32, true},
      {115, 1, 1, false},  {116, 1, 1, true},   {116, 48, 32, false}, {131, 10, 10, true}, {131, 90, 60, false},
      {137, 70, 32, true}, {137, 20, 32, false}, {138, 20, 32, true}, {138, 70, 32, false}, {140, 48, 32, true},
      {140, 5, 5, false},  {142, 10, 30, true}, {142, 80, 30, false}, {154, 5, 10, true},  {154, 5, 40, false},
      {155, 10, 5, true},  {155, 60, 5, false}, {156, 10, 5, true},  {156, 50, 5, true},  {160, 30, 30, true},
  };

  TLKTransitionEffects e(nullptr);
  TBitmap frame;
  LKTransitionRandomSeed(1);
  for (Integer type = 1; type <= lkttPanZoom; ++type) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    e.Transition = static_cast<TLKTransitionType>(type);
    e.SourceImage = &source;
    e.StartRect = e.EndRect = TRect{0, 0, W, H};
    e.PrepareBitmap(from.get(), to.get());
    const bool pushes = type >= 146 && type <= 153;
    Int64 prev = -1;
    for (Integer pos = 0; pos <= 1000; pos += 20) {
      e.CreateBitmapFrame(pos, &frame);
      ASSERT_EQ(frame.GetWidth(), W);
      ASSERT_EQ(frame.GetHeight(), H);
      Int64 covered = 0, other = 0;
      for (Integer y = 0; y < H; ++y)
        for (Integer x = 0; x < W; ++x) {
          const TransPx p = TransAt(&frame, x, y);
          covered += p == ct;
          other += !(p == ct) && !(p == cf);
        }
      if (pos == 0) {
        if (type == lkttFadeIn) {
          EXPECT_EQ(TransAt(&frame, 40, 30), Background());
        } else if (type == lkttPanZoom) {
          EXPECT_EQ(covered, W * H);
        } else if (type == lkttLeftRight2 || type == lkttUpDown2) {
          EXPECT_EQ(other, type == lkttLeftRight2 ? H : W) << "the red line on the first column or row";
          EXPECT_EQ(covered, 0);
        } else {
          EXPECT_EQ(covered, 0);
          EXPECT_EQ(other, 0) << "the first frame is the from picture";
        }
      }
      // Coverage of the to picture only grows; the pushes move the frame's
      // content, which loses at most a few columns or rows at an edge.
      if (type > lkttFadeOutIn && prev >= 0) {
        EXPECT_GE(covered, prev - (pushes ? 4 * W : 0)) << "at " << pos;
      }
      prev = covered;
      if (pos == 500)
        for (const Sample& s : samples) {
          if (s.Type == type) {
            EXPECT_EQ(TransAt(&frame, s.X, s.Y) == ct, s.IsTo) << "at " << s.X << ", " << s.Y;
          }
        }
    }
    if (type == lkttRandomPoints || type == lkttRandomBoxes) {
      EXPECT_GE(prev, W * H * 97 / 100) << "about 0.3 % of the points are still to come";
    } else if (type == lkttFadeOut) {
      EXPECT_EQ(TransAt(&frame, 40, 30), Background());
    } else if (type == lkttRightLeft2 || type == lkttDownUp2) {
      EXPECT_EQ(prev, W * H - (type == lkttRightLeft2 ? H : W)) << "the red line ends on the first column or row";
    } else {
      EXPECT_EQ(prev, W * H) << "the last frame is the to picture";
    }
  }
}

// A frame at the start after one at the end shows the from picture again,
// and the end shows the to picture, each pixel from its own place, on
// pictures taller than wide and wider than tall: every transition covers
// the whole frame on both axes.
TEST(TransitionEngine, EveryTransitionCoversTallAndWidePicturesBothWays) {
  for (const auto& size : {std::pair{24, 70}, std::pair{70, 24}}) {
    const Integer W = size.first, H = size.second;  // the lambdas below take them
    SCOPED_TRACE(testing::Message() << W << " x " << H);
    auto from = Picture(W, H, 1), to = Picture(W, H, 2);
    TLKTransitionEffects e(nullptr);
    TBitmap frame;
    LKTransitionRandomSeed(1);
    // Pixels of the frame equal to the picture's at the same place, or to
    // one colour.
    const auto same = [&](TBitmap* pic) {
      Int64 n = 0;
      for (Integer y = 0; y < H; ++y)
        for (Integer x = 0; x < W; ++x) n += TransAt(&frame, x, y) == TransAt(pic, x, y);
      return n;
    };
    const auto flat = [&](TransPx c) {
      Int64 n = 0;
      for (Integer y = 0; y < H; ++y)
        for (Integer x = 0; x < W; ++x) n += TransAt(&frame, x, y) == c;
      return n;
    };
    // These end on halves or quarters of the to picture stretched by a
    // pixel: the to picture's colour where it is flat, not its pixels.
    const auto stretchedEnd = [](Integer type) {
      return type == lkttExpandInFromSides || type == lkttExpandInFromTopAndBottom ||
             type == lkttQuartersExpandToCenter || type == lkttQuartersSlideInToCenter;
    };
    for (Integer type = 1; type < lkttPanZoom; ++type) {
      SCOPED_TRACE(testing::Message() << "type " << type);
      e.Transition = static_cast<TLKTransitionType>(type);
      e.PrepareBitmap(from.get(), to.get());
      e.CreateBitmapFrame(1000, &frame);
      if (type == lkttFadeOut)
        EXPECT_EQ(flat(Background()), W * H);
      else if (type == lkttRightLeft2 || type == lkttDownUp2)
        EXPECT_EQ(same(to.get()), W * H - (type == lkttRightLeft2 ? H : W)) << "all but the red line";
      else if (type != lkttRandomPoints && type != lkttRandomBoxes && !stretchedEnd(type))
        EXPECT_EQ(same(to.get()), W * H) << "the last frame is the to picture";
      e.CreateBitmapFrame(0, &frame);
      if (type == lkttFadeIn)
        EXPECT_EQ(flat(Background()), W * H);
      else if (type == lkttLeftRight2 || type == lkttUpDown2)
        EXPECT_EQ(same(from.get()), W * H - (type == lkttLeftRight2 ? H : W)) << "all but the red line";
      else
        EXPECT_EQ(same(from.get()), W * H) << "the first frame is the from picture again";
    }
  }
}

// The engine hands a list transition the frame's whole rectangle, a strip
// factor of 1 and the progress in percent: its frame is the one the list's
// procedure draws on the from picture itself. The longer side of 150 makes
// the strip count 2, and position 700 is 70 % (a scale of 101 would say 71).
TEST(TransitionEngine, ListTransitionsGetTheFrameTheFactorAndThePercent) {
  for (const auto& [W, H] : {std::pair{60, 150}, std::pair{150, 60}}) {
    SCOPED_TRACE(testing::Message() << W << " x " << H);
    auto from = Picture(W, H, 1), to = Picture(W, H, 2);
    TLKTransitionEffects e(nullptr);
    TBitmap frame, direct;
    for (Integer type = lkttExpandFromLeft; type <= LKTransitionListCount; ++type) {
      SCOPED_TRACE(testing::Message() << "type " << type);
      ASSERT_NE(LKTransitionList[type - 1].Proc, nullptr);
      e.Transition = static_cast<TLKTransitionType>(type);
      e.PrepareBitmap(from.get(), to.get());
      LKTransitionRandomSeed(7);
      e.CreateBitmapFrame(700, &frame);
      direct.Assign(from.get());
      LKTransitionRandomSeed(7);
      LKTransitionList[type - 1].Proc(direct.GetCanvas(), from.get(), to.get(), TRect{0, 0, W, H}, 1, 70);
      Integer wrong = 0;
      for (Integer y = 0; y < H; ++y)
        for (Integer x = 0; x < W; ++x) wrong += !(TransAt(&frame, x, y) == TransAt(&direct, x, y));
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(TransitionEngine, ListNamesAndProceduresCoverTheTypes) {
  EXPECT_STREQ(LKTransitionList[lkttCrossDissolve - 1].Name, "Cross Fade");
  EXPECT_STREQ(LKTransitionList[lkttExpandFromLeft - 1].Name, "Expand from Left");
  EXPECT_STREQ(LKTransitionList[lkttRectanglesFromTheBottom - 1].Name, "Rectangles from the Bottom");
  for (Integer i = 1; i <= LKTransitionListCount; ++i)
    EXPECT_EQ(LKTransitionList[i - 1].Proc != nullptr, i >= 31) << "type " << i;
}

TEST(TransitionEngine, FramePositionsAndRefusedPictures) {
  TLKTransitionEffects e(nullptr);
  auto from = Picture(8, 4, 1), to = Picture(8, 4, 2), other = Picture(6, 4, 2);
  TBitmap frame;
  // lkttNone prepares nothing.
  e.PrepareBitmap(from.get(), to.get());
  EXPECT_EQ(e.Width, 0);
  e.Transition = lkttCrossDissolve;
  e.PrepareBitmap(from.get(), to.get());
  e.CreateBitmapFrame(500, &frame);
  EXPECT_EQ(e.Step, 512);
  e.CreateBitmapFrame(5000, &frame);
  EXPECT_EQ(e.Step, 1024);
  e.CreateBitmapFrame(std::numeric_limits<Integer>::max(), &frame);  // no overflow on the way
  EXPECT_EQ(e.Step, 1024);
  EXPECT_EQ(TransAt(&frame, 7, 3), TransAt(to.get(), 7, 3));
  e.CreateBitmapFrame(-3, &frame);
  EXPECT_EQ(e.Step, 0);
  // A to picture of another size would be read past its end: it is refused
  // and every frame stays the from picture.
  e.PrepareBitmap(from.get(), other.get());
  e.CreateBitmapFrame(1000, &frame);
  EXPECT_EQ(TransAt(&frame, 7, 3), TransAt(from.get(), 7, 3));
  EXPECT_FALSE(e.Running);
}

// Sizing ends a run in progress and sizes the frame, from and to bitmaps;
// while idle it only sizes them.
TEST(TransitionEngine, SetSizesStopsARunAndSizesTheBitmaps) {
  TLKTransitionEffects e(nullptr);
  e.Clock = [] { return DWORD{100}; };
  Integer stops = 0;
  e.OnTransitionStop = [&](TObject*) { ++stops; };
  e.SetSizes(6, 4);
  EXPECT_EQ(stops, 0);
  for (TBitmap* b : {e.FrameBitmap.get(), e.FromBitmap.get(), e.ToBitmap.get()}) {
    EXPECT_EQ(b->GetWidth(), 6);
    EXPECT_EQ(b->GetHeight(), 4);
    EXPECT_EQ(b->GetPixelFormat(), pf24bit);
  }
  e.Transition = lkttCrossDissolve;
  e.Run(false);
  ASSERT_TRUE(e.Running);
  ASSERT_TRUE(e.GetTimer()->GetEnabled());
  e.SetSizes(3, 2);
  EXPECT_FALSE(e.Running);
  EXPECT_FALSE(e.GetTimer()->GetEnabled());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ((std::vector<Integer>{e.Width, e.Height}), (std::vector<Integer>{3, 2}));
  for (TBitmap* b : {e.FrameBitmap.get(), e.FromBitmap.get(), e.ToBitmap.get()}) {
    EXPECT_EQ(b->GetWidth(), 3);
    EXPECT_EQ(b->GetHeight(), 2);
  }
  // A run started at the new size ends at the duration.
  e.Run(false);
  ASSERT_TRUE(e.Running);
  e.Clock = [] { return DWORD{100 + 1000}; };
  e.TimerEvent(nullptr);  // draws step 0, then stops at the duration
  EXPECT_FALSE(e.Running);
  EXPECT_EQ(stops, 2);
}

// The list's helpers on their own: points turned about a centre, a
// mirrored copy, and one list procedure (Expand from Right, Effect001)
// drawing exactly its growing strip.
TEST(TransitionList, RotatedPointsMirroredCopyAndExpandingStrip) {
  const struct {
    TPoint in;
    long double angle;
    TPoint out;
  } turns[] = {
      {{11, 10}, 1.5707963267948966L, {10, 11}},  // a quarter turn, y downward
      {{12, 10}, 0.7853981633974483L, {11, 11}},  // 1.414 each way, rounded
      {{13, 10}, 3.1415926535897932L, {7, 10}},   // half a turn
      {{10, 10}, 2.0L, {10, 10}},                 // the centre stays
      {{4, 7}, 0.0L, {4, 7}},
  };
  for (const auto& t : turns) {
    TPoint p = t.in;
    RotatePoints(&p, 1, 10, 10, t.angle);
    EXPECT_EQ(p.X, t.out.X) << t.in.X << "," << t.in.Y;
    EXPECT_EQ(p.Y, t.out.Y) << t.in.X << "," << t.in.Y;
  }
  TPoint untouched{3, 3};
  RotatePoints(&untouched, 0, 0, 0, 1.0L);
  EXPECT_EQ(untouched.X, 3);

  // Mirrored copy at the same size: column x takes column 3 - x (the source
  // is first cut to the picture, so a rectangle reaching left of it is the
  // same); turned over vertically too, row y takes row 1 - y.
  auto source = Picture(4, 2, 7);
  for (const TRect& src : {TRect{0, 0, 4, 2}, TRect{-2, 0, 4, 2}}) {
    TBitmap frame(4, 2, pf24bit);
    MirrorCopyRect(frame.GetCanvas(), TRect{0, 0, 4, 2}, source.get(), src, true, false);
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 4; ++x) EXPECT_EQ(TransAt(&frame, x, y), TransAt(source.get(), 3 - x, y)) << x << "," << y;
    MirrorCopyRect(frame.GetCanvas(), TRect{0, 0, 4, 2}, source.get(), src, true, true);
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 4; ++x) EXPECT_EQ(TransAt(&frame, x, y), TransAt(source.get(), 3 - x, 1 - y)) << x << "," << y;
  }

  // Expand from Right at 25 % of a 40-pixel width: the to picture fills
  // columns 30..39 (dx = 10), the rest of the frame keeps what it held.
  constexpr TransPx ct{200, 150, 100}, cf{1, 2, 3};
  auto to = TransFlat(40, 10, ct);
  auto frame = TransFlat(40, 10, cf);
  const TEffectProc expand = LKTransitionList[lkttExpandFromRight - 1].Proc;
  ASSERT_NE(expand, nullptr);
  expand(frame->GetCanvas(), nullptr, to.get(), TRect{0, 0, 40, 10}, 1, 25);
  for (Integer y = 0; y < 10; ++y)
    for (Integer x = 0; x < 40; ++x) EXPECT_EQ(TransAt(frame.get(), x, y), x >= 30 ? ct : cf) << x << "," << y;
  expand(frame->GetCanvas(), nullptr, to.get(), TRect{0, 0, 40, 10}, 1, 100);
  EXPECT_EQ(TransAt(frame.get(), 0, 0), ct);
}

// Every list procedure given a rectangle past the frame (up to sides that do
// not fit an integer) draws what it draws with the frame's own rectangle,
// and a Fixed far above 1 neither overflows nor asks for billions of cells.
TEST(TransitionList, OversizedRectanglesAndFixedStayWithinTheFrame) {
  constexpr Integer kMax = std::numeric_limits<Integer>::max(), kMin = std::numeric_limits<Integer>::min();
  auto to = Picture(40, 30, 9);
  const auto draw = [&](TEffectProc proc, const TRect& rect, Integer fixed) {
    auto frame = TransFlat(40, 30, TransPx{1, 2, 3});
    LKTransitionRandomSeed(77);
    proc(frame->GetCanvas(), nullptr, to.get(), rect, fixed, 37);
    return frame;
  };
  for (Integer type = 31; type <= 163; ++type) {
    const TEffectProc proc = LKTransitionList[type - 1].Proc;
    ASSERT_NE(proc, nullptr) << type;
    auto want = draw(proc, TRect{0, 0, 40, 30}, 1);
    for (const TRect& rect : {TRect{0, 0, kMax, kMax}, TRect{kMin, kMin, kMax, kMax}, TRect{0, 0, 40, kMax}}) {
      auto got = draw(proc, rect, 1);
      for (Integer y = 0; y < 30; ++y)
        for (Integer x = 0; x < 40; ++x)
          ASSERT_EQ(TransAt(got.get(), x, y), TransAt(want.get(), x, y)) << "type " << type << " at " << x << "," << y;
    }
    draw(proc, TRect{0, 0, 40, 30}, kMax);
    draw(proc, TRect{0, 0, 40, 30}, 1000000);
  }
}

// Rectangles anywhere in the integer range clip without overflowing: only
// the part inside the frame is drawn, and sides past the range draw nothing.
TEST(TransitionList, MirroredCopiesClipRectanglesAnywhereInTheIntegerRange) {
  constexpr Integer kMax = std::numeric_limits<Integer>::max(), kMin = std::numeric_limits<Integer>::min();
  auto source = Picture(4, 2, 7);
  const TransPx blank{1, 2, 3};
  struct Case {
    TRect dest, src;
    bool mirror;
    Integer shift;  // frame column x shows source column x + shift; 99: nothing drawn
  };
  const Case cases[] = {
      {{-2, 0, 2, 2}, {0, 0, 4, 2}, false, 2},
      {{kMin, 0, kMin + 4, 2}, {0, 0, 4, 2}, false, 99},
      {{kMax - 4, 0, kMax, 2}, {0, 0, 4, 2}, false, 99},
      {{kMin, 0, kMax, 2}, {0, 0, 4, 2}, true, 99},
      {{kMin, kMin, -1, -1}, {0, 0, 4, 2}, true, 99},
      {{kMin, 0, kMax - 10, 2}, {0, 0, 4, 2}, false, 99},
      {{0, 0, 4, 2}, {5, 0, kMin, 2}, false, 99},
      {{0, 0, 4, 2}, {kMin, kMin, kMax, kMax}, false, 0},
  };
  for (const Case& c : cases) {
    auto frame = TransFlat(4, 2, blank);
    MirrorCopyRect(frame->GetCanvas(), c.dest, source.get(), c.src, c.mirror, false);
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 4; ++x) {
        const bool drawn = c.shift != 99 && x + c.shift < 4;
        EXPECT_EQ(TransAt(frame.get(), x, y), drawn ? TransAt(source.get(), x + c.shift, y) : blank)
            << c.dest.Left << ".." << c.dest.Right << " at " << x << "," << y;
      }
  }
}

// A pan-zoom's tick lets the view's partners finish before it reads the
// view's picture: what a partner's worker leaves there is what the frame
// shows. A transition stopped while they finished draws nothing more.
TEST(TransitionEngine, PanZoomTickLetsTheViewsPartnersFinishFirst) {
  for (const bool stopMeanwhile : {false, true}) {
    SCOPED_TRACE(stopMeanwhile ? "stopped while the partners finish" : "running");
    TTestView view(40, 20, lk24RGB);
    TLKBitmap* pic = view.GetLKBitmap();
    pic->Fill(static_cast<double>(0xFF0000));  // blue in 0xBBGGRR
    TLKTransitionEffects e(&view);
    Integer finished = 0;
    const Integer handle = view.RegisterBitmapChangeEvent([](TObject*, bool) {});
    view.SetBitmapWorkers(handle, TLKViewWorkers{[] { return false; }, [&] {
                                                   ++finished;
                                                   pic->Fill(static_cast<double>(0x0000FF));  // the load's red
                                                   if (stopMeanwhile) e.Running = false;
                                                 }});
    DWORD now = 100;
    e.Clock = [&now] { return now; };
    e.Transition = lkttPanZoom;
    e.SourceImage = pic;
    e.StartRect = e.EndRect = TRect{0, 0, 40, 20};
    auto from = TransFlat(40, 20, {1, 2, 3}), to = TransFlat(40, 20, {4, 5, 6});
    e.PrepareBitmap(from.get(), to.get());
    e.Run(false);
    ASSERT_TRUE(e.Running);
    std::memset(e.FrameBitmap->ScanLine(10), 9, 40 * 3);
    now += 10;
    e.TimerEvent(nullptr);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(TransAt(e.FrameBitmap.get(), 20, 10), stopMeanwhile ? (TransPx{9, 9, 9}) : (TransPx{0, 0, 255}));
    e.Stop();
    view.RemoveBitmapChangeEvent(handle);
  }
}

TEST(TransitionEngine, PanZoomLetterboxesAClippedStartRectangle) {
  constexpr Integer W = 40, H = 20;
  TLKBitmap source;
  source.Allocate(100, 100, lk24RGB);
  source.Fill(static_cast<double>(0x0000FF));  // red in 0xBBGGRR
  auto from = TransFlat(W, H, {1, 2, 3}), to = TransFlat(W, H, {4, 5, 6});
  TLKTransitionEffects e(nullptr);
  e.Transition = lkttPanZoom;
  e.SourceImage = &source;
  // Half of the start rectangle lies left of the picture: the 20 x 20 part
  // inside is fitted to the frame's height and centred on the background.
  e.StartRect = TRect{-20, 0, 20, 20};
  e.EndRect = TRect{0, 0, 40, 20};
  e.PrepareBitmap(from.get(), to.get());
  TBitmap frame;
  e.CreateBitmapFrame(0, &frame);
  EXPECT_EQ(TransAt(&frame, 20, 10), (TransPx{0, 0, 255}));
  EXPECT_EQ(TransAt(&frame, 11, 10), (TransPx{0, 0, 255}));
  EXPECT_EQ(TransAt(&frame, 2, 10), (TransPx{0, 0, 0}));
  EXPECT_EQ(TransAt(&frame, 37, 10), (TransPx{0, 0, 0}));
  // Unclipped, the rectangle fills the frame.
  e.CreateBitmapFrame(1000, &frame);
  EXPECT_EQ(TransAt(&frame, 2, 10), (TransPx{0, 0, 255}));
  EXPECT_EQ(TransAt(&frame, 37, 10), (TransPx{0, 0, 255}));
}

// Every edge clips alike: a rectangle reaching past the right or bottom
// edge shows its part inside letterboxed on the background, never the
// previous frame's pixels where the picture ends.
TEST(TransitionEngine, PanZoomClipsEveryEdgeAlike) {
  constexpr Integer W = 40, H = 20;
  const TransPx green{0, 255, 0}, red{0, 0, 255}, none{0, 0, 0};
  TLKBitmap source;
  source.Allocate(100, 50, lk24RGB);
  for (Integer y = 0; y < 50; ++y)
    for (Integer x = 0; x < 100; ++x)
      source.SetPixels_lk24RGB(x, y, x >= 60 || y >= 30 ? TRGB{0, 0, 255} : TRGB{0, 255, 0});
  auto from = TransFlat(W, H, {1, 2, 3}), to = TransFlat(W, H, {4, 5, 6});
  TLKTransitionEffects e(nullptr);
  e.Transition = lkttPanZoom;
  e.SourceImage = &source;
  e.PrepareBitmap(from.get(), to.get());
  struct Case {
    TRect rect;
    Integer x, y;
    TransPx expected;
  } cases[] = {
      // 40 x 50 inside, fitted to 16 x 20 at column 12.
      {{60, 0, 160, 50}, 20, 10, red}, {{60, 0, 160, 50}, 5, 10, none}, {{60, 0, 160, 50}, 35, 10, none},
      // 40 x 20 inside fills the frame.
      {{0, 30, 40, 80}, 20, 2, red}, {{0, 30, 40, 80}, 20, 15, red},
      // Wholly past the right edge: only the background.
      {{100, 0, 150, 50}, 20, 10, none}, {{100, 0, 150, 50}, 1, 1, none},
      // The left edge, as before: 20 x 20 inside, fitted to 20 x 20 at 10.
      {{-20, 0, 20, 20}, 20, 10, green}, {{-20, 0, 20, 20}, 5, 10, none},
  };
  TBitmap frame;
  for (const Case& c : cases) {
    // A green frame first, so that left-over pixels show.
    e.StartRect = e.EndRect = TRect{0, 0, 50, 25};
    e.CreateBitmapFrame(0, &frame);
    ASSERT_EQ(TransAt(&frame, 39, 19), green);
    e.StartRect = e.EndRect = c.rect;
    e.CreateBitmapFrame(0, &frame);
    EXPECT_EQ(TransAt(&frame, c.x, c.y), c.expected)
        << "(" << c.rect.Left << ", " << c.rect.Top << ", " << c.rect.Right << ", " << c.rect.Bottom << ") at "
        << c.x << ", " << c.y;
  }
}

// ---------------------------------------------------------------------------
// Row plumbing
// ---------------------------------------------------------------------------

TEST(TransitionRaster, StretchAveragesAreaAndMirrors) {
  auto src = std::make_unique<TBitmap>(4, 1, pf24bit);
  const Byte v[4] = {0, 100, 200, 40};
  for (Integer x = 0; x < 4; ++x) src->ScanLine(0)[x * 3] = src->ScanLine(0)[x * 3 + 1] = src->ScanLine(0)[x * 3 + 2] = v[x];
  auto dst = std::make_unique<TBitmap>(8, 1, pf24bit);
  std::vector<Byte*> sr, dr;
  const TLKRows s = LKRowsOf(src.get(), sr), d = LKRowsOf(dst.get(), dr);
  const auto row = [&](Integer n) {
    std::vector<int> out;
    for (Integer x = 0; x < n; ++x) out.push_back(dst->ScanLine(0)[x * 3]);
    return out;
  };
  LKRowsStretch(d, {0, 0, 2, 1}, s, {0, 0, 4, 1});
  EXPECT_EQ(row(2), (std::vector<int>{50, 120}));
  LKRowsStretch(d, {0, 0, 2, 1}, s, {0, 0, 4, 1}, true);
  EXPECT_EQ(row(2), (std::vector<int>{120, 50}));
  LKRowsStretch(d, {0, 0, 8, 1}, s, {0, 0, 4, 1});
  EXPECT_EQ(row(8), (std::vector<int>{0, 0, 100, 100, 200, 200, 40, 40}));
  // Three pixels onto two: each takes one and a half.
  LKRowsStretch(d, {0, 0, 2, 1}, s, {1, 0, 4, 1});
  EXPECT_EQ(row(2), (std::vector<int>{133, 93}));
  // A source partly outside the picture is limited to it; a destination
  // partly outside the frame is clipped.
  LKRowsStretch(d, {-2, 0, 2, 1}, s, {0, 0, 9, 1});
  EXPECT_EQ(row(2), (std::vector<int>{200, 40}));
}

// Twelve rows onto two and four columns onto eight: the rows are summed
// first, then each sum row is widened like a single row.
TEST(TransitionRaster, StretchReducesRowsAndWidensColumns) {
  auto src = std::make_unique<TBitmap>(4, 12, pf24bit);
  for (Integer y = 0; y < 12; ++y)
    for (Integer x = 0; x < 4; ++x)
      for (Integer c = 0; c < 3; ++c) src->ScanLine(y)[x * 3 + c] = static_cast<Byte>((y < 6 ? 60 : 180) + x * 10);
  auto dst = std::make_unique<TBitmap>(8, 2, pf24bit);
  std::vector<Byte*> sr, dr;
  const TLKRows s = LKRowsOf(src.get(), sr), d = LKRowsOf(dst.get(), dr);
  LKRowsStretch(d, {0, 0, 8, 2}, s, {0, 0, 4, 12});
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 8; ++x) EXPECT_EQ(dst->ScanLine(y)[x * 3 + 1], (y == 0 ? 60 : 180) + x / 2 * 10) << x << "," << y;
}

// Rows too wide for running sums of bytes to stay whole numbers in a float
// take another summing path; both must give the footprint averages.
TEST(TransitionRaster, StretchAveragesNarrowAndVeryWideRows) {
  for (const Integer w : {1000, 70000}) {
    SCOPED_TRACE(w);
    auto src = std::make_unique<TBitmap>(w, 1, pf24bit);
    Byte* s = src->ScanLine(0);
    for (Integer x = 0; x < w; ++x) {
      s[x * 3] = static_cast<Byte>(x * 37 % 256);
      s[x * 3 + 1] = static_cast<Byte>(Int64{x} * 255 / (w - 1));
      s[x * 3 + 2] = 255;
    }
    auto dst = std::make_unique<TBitmap>(7, 1, pf24bit);
    std::vector<Byte*> sr, dr;
    LKRowsStretch(LKRowsOf(dst.get(), dr), {0, 0, 7, 1}, LKRowsOf(src.get(), sr), {0, 0, w, 1});
    for (Integer k = 0; k < 7; ++k) {
      const double a = static_cast<double>(w) * k / 7, b = static_cast<double>(w) * (k + 1) / 7;
      for (Integer c = 0; c < 3; ++c) {
        double sum = 0;
        for (Integer x = static_cast<Integer>(a); x < w && x < b; ++x)
          sum += s[x * 3 + c] * (std::min<double>(b, x + 1) - std::max<double>(a, x));
        EXPECT_NEAR(dst->ScanLine(0)[k * 3 + c], sum / (b - a), 1.0) << "pixel " << k << " channel " << c;
      }
      EXPECT_EQ(dst->ScanLine(0)[k * 3 + 2], 255);
    }
  }
}

// A white row too long for its running sums to stay exact in a float,
// narrowed by one pixel: each footprint's sum is the difference of two
// sums near 2^24, and every pixel still comes out within a level of white.
TEST(TransitionRaster, StretchBarelyNarrowingAVeryWideRowStaysWithinALevel) {
  constexpr Integer w = 70000;
  auto src = std::make_unique<TBitmap>(w, 1, pf24bit);
  std::memset(src->ScanLine(0), 255, static_cast<std::size_t>(w) * 3);
  auto dst = std::make_unique<TBitmap>(w - 1, 1, pf24bit);
  std::vector<Byte*> sr, dr;
  LKRowsStretch(LKRowsOf(dst.get(), dr), {0, 0, w - 1, 1}, LKRowsOf(src.get(), sr), {0, 0, w, 1});
  Integer below = 0;
  for (Integer i = 0; i < (w - 1) * 3; ++i) below += dst->ScanLine(0)[i] < 254;
  EXPECT_EQ(below, 0);
}

// A copy whose source or destination offset lies left of or above its
// picture copies only the part inside both pictures, each pixel to its own
// place: pixel by pixel against a 6 x 5 source of distinct pixels.
TEST(TransitionRaster, RowsCopyClipsOffsetsLeftOfAndAboveEitherPicture) {
  struct Case {
    Integer DX, DY, SX, SY, W, H;
  };
  for (const Case& c : {Case{1, 1, -2, 0, 4, 3}, Case{1, 1, 0, -2, 4, 3}, Case{-2, 1, 0, 1, 4, 3},
                        Case{1, -2, 1, 0, 4, 3}}) {
    SCOPED_TRACE(testing::Message() << "to " << c.DX << "," << c.DY << " from " << c.SX << "," << c.SY);
    auto src = std::make_unique<TBitmap>(6, 5, pf24bit), dst = std::make_unique<TBitmap>(8, 7, pf24bit);
    for (Integer y = 0; y < 5; ++y)
      for (Integer x = 0; x < 6; ++x) {
        Byte* p = src->ScanLine(y) + x * 3;
        p[0] = static_cast<Byte>(10 * y + x + 1), p[1] = 100, p[2] = 200;
      }
    for (Integer y = 0; y < 7; ++y) std::memset(dst->ScanLine(y), 0, 8 * 3);
    std::vector<Byte*> sr, dr;
    LKRowsCopy(LKRowsOf(dst.get(), dr), c.DX, c.DY, LKRowsOf(src.get(), sr), c.SX, c.SY, c.W, c.H);
    for (Integer y = 0; y < 7; ++y)
      for (Integer x = 0; x < 8; ++x) {
        const Integer sx = x - c.DX + c.SX, sy = y - c.DY + c.SY;
        const bool copied = x >= c.DX && x < c.DX + c.W && y >= c.DY && y < c.DY + c.H && sx >= 0 && sx < 6 &&
                            sy >= 0 && sy < 5;
        const Byte* p = dst->ScanLine(y) + x * 3;
        EXPECT_EQ(p[0], copied ? 10 * sy + sx + 1 : 0) << "pixel " << x << "," << y;
        EXPECT_EQ(p[2], copied ? 200 : 0) << "pixel " << x << "," << y;
      }
  }
}

// A stretch along the rows may work on the picture itself (the row
// squeezes do): the result is the one a separate copy gives.
TEST(TransitionRaster, StretchAlongRowsInPlaceMatchesACopy) {
  struct Case {
    TRect Dest;
    bool Mirror;
  };
  for (const Case& c : {Case{{0, 0, 23, 5}, false}, Case{{14, 0, 37, 5}, false}, Case{{-9, 0, 60, 5}, false},
                        Case{{3, 0, 30, 5}, true}}) {
    auto frame = std::make_unique<TBitmap>(37, 5, pf24bit);
    for (Integer y = 0; y < 5; ++y)
      for (Integer i = 0; i < 37 * 3; ++i) frame->ScanLine(y)[i] = static_cast<Byte>(i * 53 + y * 29);
    auto copy = std::make_unique<TBitmap>(37, 5, pf24bit), expected = std::make_unique<TBitmap>(37, 5, pf24bit);
    std::vector<Byte*> fr, cr, er;
    const TLKRows f = LKRowsOf(frame.get(), fr), cp = LKRowsOf(copy.get(), cr), ex = LKRowsOf(expected.get(), er);
    LKRowsCopyAll(cp, f);
    LKRowsCopyAll(ex, f);
    LKRowsStretch(ex, c.Dest, cp, {0, 0, 37, 5}, c.Mirror);
    LKRowsStretch(f, c.Dest, f, {0, 0, 37, 5}, c.Mirror);
    for (Integer y = 0; y < 5; ++y)
      EXPECT_EQ(std::memcmp(frame->ScanLine(y), expected->ScanLine(y), 37 * 3), 0)
          << "row " << y << " of " << c.Dest.Left << ".." << c.Dest.Right;
  }
}

// A region blit onto or from a picture smaller than the mask copies only
// within both pictures: rows of a 6 x 5 store taken as a smaller picture
// keep every byte outside it.
TEST(TransitionRaster, RegionBlitStaysWithinTheSmallerPicture) {
  struct Sizes {
    Integer DW, DH, SW, SH;
  };
  for (const Sizes& z : {Sizes{6, 5, 3, 2}, Sizes{3, 2, 6, 5}}) {
    SCOPED_TRACE(testing::Message() << "onto " << z.DW << "x" << z.DH << " from " << z.SW << "x" << z.SH);
    std::vector<Byte> dst(6 * 5 * 3, 0), src(6 * 5 * 3, 7);
    std::vector<Byte*> dr, sr;
    for (Integer y = 0; y < 5; ++y) {
      dr.push_back(dst.data() + y * 6 * 3);
      sr.push_back(src.data() + y * 6 * 3);
    }
    TLKRegionMask m;
    m.Reset(6, 5);
    m.AddRect(0, 0, 6, 5);
    m.Blit(TLKRows{dr.data(), z.DW, z.DH}, TLKRows{sr.data(), z.SW, z.SH});
    for (Integer y = 0; y < 5; ++y)
      for (Integer x = 0; x < 6; ++x)
        EXPECT_EQ(dst[static_cast<std::size_t>((y * 6 + x) * 3)], x < 3 && y < 2 ? 7 : 0)
            << "pixel " << x << "," << y;
  }
}

TEST(TransitionRaster, RegionShapes) {
  TLKRegionMask m;
  m.Reset(10, 10);
  const TPoint tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  m.AddPolygon(tri, 3);
  EXPECT_EQ(m.CoveredCount(), 45);  // centres left of the diagonal; on it they are out
  EXPECT_TRUE(m.Covered(0, 8));
  EXPECT_FALSE(m.Covered(0, 9));
  EXPECT_FALSE(m.Covered(9, 1));
  m.Reset(10, 10);
  m.AddRect(-5, -5, 20, 20);
  m.XorRoundRect(0, 0, 10, 10, 10, 10);
  EXPECT_TRUE(m.Covered(0, 0));  // the corners outside the circle
  EXPECT_FALSE(m.Covered(5, 5));
  // A rectangle turned over keeps its right and bottom edges out.
  m.Reset(10, 10);
  m.AddRect(0, 0, 10, 10);
  m.XorRect(2, 2, 5, 5);
  EXPECT_EQ(m.CoveredCount(), 91);
  EXPECT_FALSE(m.Covered(4, 4));
  EXPECT_TRUE(m.Covered(5, 3));
  m.Reset(10, 10);
  m.AddRect(2, 2, 6, 6);
  TLKRegionMask n;
  n.Reset(10, 10);
  n.AddRect(4, 4, 8, 8);
  m.Intersect(n);
  EXPECT_EQ(m.CoveredCount(), 4);
  EXPECT_EQ(LKMulDiv(7, 1, 2), 4);
  EXPECT_EQ(LKMulDiv(-7, 1, 2), -4);
  EXPECT_EQ(LKMulDiv(5, 5, 0), -1);
  EXPECT_EQ(LKMulDiv(2147483647, 2, 1), -1);  // past the integer range
  EXPECT_EQ(LKMulDiv(2147483647, 90, 91), 2123884926);
}

}  // namespace
