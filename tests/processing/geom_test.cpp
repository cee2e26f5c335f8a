// Mirrors, quarter turns and canvas resize, exact on a 3 x 2 picture in
// every pixel format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

constexpr TLKPixelFormat kGeomFormats[] = {lk1g, lk8p, lk8g, lk16g, lk24RGB, lk32f, lkCMYK, lk48RGB, lkCIELab};

// Where pixel (x, y) of a 3 x 2 source lands for each transform.
struct Transform {
  const char* name;
  Integer w, h;  // result size
  TPoint (*map)(Integer x, Integer y);
  void (*apply)(TLKBitmap* source, TLKBitmap* result);
};

void FlipInPlace(TLKBitmap* s, TLKBitmap* r, TFlipDir d) {
  r->Assign(s);
  _FlipEx(r, d);
}

const Transform kTransforms[] = {
    {"FlipHorizontal", 3, 2, [](Integer x, Integer y) { return TPoint{2 - x, y}; },
     [](TLKBitmap* s, TLKBitmap* r) { FlipInPlace(s, r, fdHorizontal); }},
    {"FlipVertical", 3, 2, [](Integer x, Integer y) { return TPoint{x, 1 - y}; },
     [](TLKBitmap* s, TLKBitmap* r) { FlipInPlace(s, r, fdVertical); }},
    // a b c / d e f turned clockwise is d a / e b / f c.
    {"Rot90o", 2, 3, [](Integer x, Integer y) { return TPoint{1 - y, x}; }, _Rot90oEx},
    // ... and counter-clockwise c f / b e / a d.
    {"Rot90", 2, 3, [](Integer x, Integer y) { return TPoint{y, 2 - x}; }, _Rot90Ex},
    {"Rot90o8", 2, 3, [](Integer x, Integer y) { return TPoint{1 - y, x}; }, _Rot90oEx8},
    {"Rot90_8", 2, 3, [](Integer x, Integer y) { return TPoint{y, 2 - x}; }, _Rot90Ex8},
};

TEST(Geometry, EveryFormatEveryTransformExact) {
  for (bool file : {false, true}) {
    StorageScope storage(file);
    for (TLKPixelFormat f : kGeomFormats)
      for (const Transform& t : kTransforms) {
        SCOPED_TRACE(std::string(t.name) + " format " + std::to_string(f) + (file ? " file" : " memory"));
        TLKBitmap source(3, 2, f);
        FillDistinct(&source);
        if (f == lk8p) source.SetPalette(5, TRGB{1, 2, 3});
        TLKBitmap result;
        t.apply(&source, &result);
        ASSERT_EQ(result.GetPixelFormat(), f);
        ASSERT_EQ(result.GetWidth(), t.w);
        ASSERT_EQ(result.GetHeight(), t.h);
        for (Integer y = 0; y < 2; ++y)
          for (Integer x = 0; x < 3; ++x) {
            const TPoint p = t.map(x, y);
            EXPECT_EQ(PixelBytes(&result, p.X, p.Y), PixelBytes(&source, x, y)) << x << "," << y;
          }
        if (f == lk8p) EXPECT_EQ(result.GetPalette(5), (TRGB{1, 2, 3}));
      }
  }
}

TEST(Geometry, ClassLibraryQuarterTurns) {
  TBitmap source(3, 2, pf24bit);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 3; ++x) source.ScanLine(y)[x * 3] = static_cast<Byte>('a' + y * 3 + x);
  auto text = [](TBitmap& b) {
    std::string t;
    for (Integer y = 0; y < b.GetHeight(); ++y) {
      for (Integer x = 0; x < b.GetWidth(); ++x) t += static_cast<char>(b.ScanLine(y)[x * 3]);
      t += '/';
    }
    return t;
  };
  TBitmap cw, ccw;
  _Rot90o(&source, &cw);
  _Rot90(&source, &ccw);
  EXPECT_EQ(text(cw), "da/eb/fc/");
  EXPECT_EQ(text(ccw), "cf/be/ad/");
  TBitmap grey(3, 2, pf8bit), untouched(1, 1, pf24bit);
  _Rot90o(&grey, &untouched);
  EXPECT_EQ(untouched.GetWidth(), 1);
}

// Lines one pixel thick turn like any other picture.
TEST(Geometry, QuarterTurnsOfOnePixelLines) {
  for (auto [w, h] : {std::pair{1, 3}, std::pair{3, 1}, std::pair{1, 1}})
    for (const Transform& t : kTransforms) {
      if (t.w == 3) continue;  // the mirrors
      SCOPED_TRACE(std::string(t.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      TLKBitmap source(w, h, lk24RGB), result;
      FillDistinct(&source);
      t.apply(&source, &result);
      ASSERT_EQ(result.GetWidth(), h);
      ASSERT_EQ(result.GetHeight(), w);
      for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x) {
          // The 3 x 2 maps, written for any size.
          const bool clockwise = t.map(0, 0).X == 1;
          const Integer dx = clockwise ? h - 1 - y : y, dy = clockwise ? x : w - 1 - x;
          EXPECT_EQ(PixelBytes(&result, dx, dy), PixelBytes(&source, x, y)) << x << "," << y;
        }
    }
}

// A turn whose result is bigger than the band of rows kept in memory at
// once (16 MB) is made band by band; every pixel lands where one band
// would put it. Each source pixel holds its own coordinates.
TEST(Geometry, QuarterTurnsPastOneBand) {
  constexpr Integer kW = 1700, kH = 1700;  // 6-byte pixels: 17.3 MB turned
  TLKBitmap source(kW, kH, lk48RGB);
  for (Integer y = 0; y < kH; ++y) {
    auto* row = static_cast<Word*>(source.GetScanLine(y));
    for (Integer x = 0; x < kW; ++x) {
      row[x * 3] = static_cast<Word>(x);
      row[x * 3 + 1] = static_cast<Word>(y);
      row[x * 3 + 2] = 0;
    }
  }
  // Counter-clockwise: (x, y) lands at (y, W - 1 - x).
  TLKBitmap result;
  _Rot90Ex(&source, &result);
  ASSERT_EQ(result.GetWidth(), kH);
  ASSERT_EQ(result.GetHeight(), kW);
  Integer wrong = 0;
  for (Integer r = 0; r < kW; ++r) {
    const auto* row = static_cast<const Word*>(result.GetScanLine(r));
    for (Integer c = 0; c < kH; ++c) wrong += row[c * 3] != kW - 1 - r || row[c * 3 + 1] != c;
  }
  EXPECT_EQ(wrong, 0);
}

// A turn into the bitmap itself, or with a bitmap missing, changes nothing;
// the turned picture keeps the whole palette and the flag that says every
// sample is at its maximum.
TEST(Geometry, QuarterTurnGuardsPaletteAndFullFlag) {
  TLKBitmap b(3, 2, lk24RGB);
  FillDistinct(&b);
  TLKBitmap before;
  before.Assign(&b);
  for (auto turn : {_Rot90oEx, _Rot90Ex}) {
    turn(&b, &b);
    turn(nullptr, &b);
    turn(&b, nullptr);
  }
  ASSERT_EQ(b.GetWidth(), 3);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 3; ++x) EXPECT_EQ(PixelBytes(&b, x, y), PixelBytes(&before, x, y));
  TBitmap vcl(3, 2, pf24bit), other(1, 1, pf24bit);
  vcl.ScanLine(0)[0] = 77;
  for (auto turn : {_Rot90o, _Rot90}) {
    turn(&vcl, &vcl);
    turn(nullptr, &other);
    turn(&vcl, nullptr);
  }
  EXPECT_EQ(vcl.GetWidth(), 3);
  EXPECT_EQ(vcl.ScanLine(0)[0], 77);
  EXPECT_EQ(other.GetWidth(), 1);
  TBitmap grey(1, 1, pf8bit);
  _Rot90o(&vcl, &grey);  // takes the source's format and the turned size
  EXPECT_EQ(grey.GetPixelFormat(), pf24bit);
  EXPECT_EQ(grey.GetWidth(), 2);
  EXPECT_EQ(grey.GetHeight(), 3);
  _FlipEx(nullptr, fdHorizontal);
  _FlipEx(nullptr, fdVertical);

  TLKBitmap pal(3, 2, lk8p);
  FillDistinct(&pal);
  for (Integer i = 0; i < 256; ++i) pal.SetPalette(i, TRGB{static_cast<Byte>(i), 7, static_cast<Byte>(255 - i)});
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full);
    pal.SetFull(full);
    TLKBitmap turned;
    turned.SetFull(!full);
    _Rot90oEx8(&pal, &turned);
    EXPECT_EQ(turned.GetFull(), full);
    for (Integer i : {0, 1, 128, 255}) EXPECT_EQ(turned.GetPalette(i), pal.GetPalette(i)) << i;
  }
}

TEST(Geometry, OneBitRowMirrorIgnoresSpareBits) {
  TLKBitmap b(10, 1, lk1g);
  Byte* row = static_cast<Byte*>(b.GetScanLine(0));
  std::memset(row, 0, static_cast<size_t>(b.GetRowLen()));
  row[0] = 0xC0;  // pixels 0 and 1
  row[1] = 0x40;  // pixel 9
  _FlipEx(&b, fdHorizontal);
  for (Integer x = 0; x < 10; ++x) EXPECT_EQ(b.GetPixels_lk1g(x, 0), x == 0 || x == 8 || x == 9) << x;
}

TEST(Geometry, FlipTwiceRestoresPictureAndAlpha) {
  for (TFlipDir d : {fdHorizontal, fdVertical}) {
    TLKBitmap b(5, 4, lk48RGB);
    FillDistinct(&b);
    b.SetAlpha(1, 0, 17);
    TLKBitmap before;
    before.Assign(&b);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.Flip(d);
    EXPECT_EQ(d == fdHorizontal ? b.GetAlpha(3, 0) : b.GetAlpha(1, 3), 17);
    proc.Flip(d);
    for (Integer y = 0; y < 4; ++y)
      for (Integer x = 0; x < 5; ++x) {
        EXPECT_EQ(PixelBytes(&b, x, y), PixelBytes(&before, x, y));
        EXPECT_EQ(b.GetAlpha(x, y), before.GetAlpha(x, y));
      }
    EXPECT_EQ(proc.GetUndoCaptions(0), "Flip");
  }
}

TEST(Geometry, ImageResize) {
  TLKBitmap b(4, 3, lk24RGB);
  FillDistinct(&b);
  TLKBitmap before;
  before.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  proc.SetReBackground(0x00FF00);
  for (auto s : {std::pair{0, 100}, std::pair{100, 0}, std::pair{-5, 10}, std::pair{10, -5}})
    proc.ImageResize(s.first, s.second, lkhLeft, lkvTop);
  EXPECT_EQ(b.GetWidth(), 4);
  EXPECT_EQ(proc.GetUndoCount(), 0);

  proc.ImageResize(6, 5, lkhLeft, lkvTop);
  ASSERT_EQ(b.GetWidth(), 6);
  ASSERT_EQ(b.GetHeight(), 5);
  EXPECT_EQ(PixelBytes(&b, 3, 2), PixelBytes(&before, 3, 2));
  EXPECT_EQ(b.GetPixels_lk24RGB(5, 4), (TRGB{0, 255, 0}));
  EXPECT_EQ(proc.GetUndoCaptions(0), "ImageResize 6,5");

  // A single pixel is cleared to the background first.
  TLKBitmap dot(1, 1, lk24RGB);
  dot.Fill(0);
  proc.SetAttachedLKBitmap(&dot);
  proc.ImageResize(10, 10, lkhCenter, lkvCenter);
  ASSERT_EQ(dot.GetWidth(), 10);
  for (Integer y = 0; y < 10; ++y)
    for (Integer x = 0; x < 10; ++x) ASSERT_EQ(dot.GetPixels_lk24RGB(x, y), (TRGB{0, 255, 0}));
}

// A side of one pixel is a canvas like any other; the new area of a grown
// alpha channel is opaque.
TEST(Geometry, ImageResizeToOnePixelSidesWithOpaqueNewAlpha) {
  for (auto [w, h] : {std::pair{1, 3}, std::pair{3, 1}, std::pair{4, 3}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    TLKBitmap b(2, 2, lk24RGB);
    FillDistinct(&b);
    b.GetAlphaChannel()->Fill(7);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.ImageResize(w, h, lkhLeft, lkvTop);
    ASSERT_EQ(b.GetWidth(), w);
    ASSERT_EQ(b.GetHeight(), h);
    ASSERT_TRUE(b.GetHasAlphaChannel());
    EXPECT_EQ(b.GetAlpha(0, 0), 7);
    EXPECT_EQ(b.GetAlpha(w - 1, h - 1), 255);  // a new row or column
    EXPECT_EQ(proc.GetUndoCount(), 1);
  }
}

// Only a single pixel is cleared before the canvas grows: lines one pixel
// thick keep their pixels. Each resize updates the view and finishes once.
TEST(Geometry, ImageResizeKeepsThinLinesAndFinishesOnce) {
  for (auto [w, h] : {std::pair{2, 1}, std::pair{1, 2}, std::pair{5, 1}, std::pair{1, 5}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    TTestView view(w, h, lk24RGB);
    FillDistinct(view.GetLKBitmap());
    TLKBitmap before;
    before.Assign(view.GetLKBitmap());
    TLumerakProc proc;
    proc.SetAttachedLumerak(&view);
    Integer finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    proc.ImageResize(6, 6, lkhLeft, lkvTop);
    TLKBitmap* b = view.GetLKBitmap();
    ASSERT_EQ(b->GetWidth(), 6);
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) EXPECT_EQ(PixelBytes(b, x, y), PixelBytes(&before, x, y)) << x << "," << y;
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(std::count(view.Calls.begin(), view.Calls.end(), "Update"), 1);
  }
}

// The gate weighs the new canvas by its own width and height and every bit
// of a pixel, alpha included: 1 MB holds 512 x 512 of 32 bits (24 + 8) but
// not 512 x 513, and 512 x 682 of 24 bits.
TEST(Geometry, ImageResizeGateWeighsTheCanvasExactly) {
  const AllocationLimitScope limit(1 << 20);
  struct Case {
    Integer w, h;
    bool alpha, grows;
  } cases[] = {
      {512, 512, true, true},   {512, 513, true, false},    {512, 682, false, true},
      {2, 100000, true, true},  {100000, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (c.alpha ? " with alpha" : ""));
    TLKBitmap b(4, 3, lk24RGB);
    if (c.alpha) b.GetAlphaChannel()->Fill(255);
    TLumerakProc proc;
    proc.SetAttachedLKBitmap(&b);
    proc.ImageResize(c.w, c.h, lkhLeft, lkvTop);
    EXPECT_EQ(b.GetWidth(), c.grows ? c.w : 4);
    EXPECT_EQ(b.GetHeight(), c.grows ? c.h : 3);
  }
}

// A canvas past the allocation limit is refused like one of no size: the
// picture, its alpha channel and the undo list stay as they were.
TEST(Geometry, ImageResizePastTheAllocationLimit) {
  const AllocationLimitScope limit(1 << 20);
  TLKBitmap b(4, 3, lk24RGB);
  FillDistinct(&b);
  b.GetAlphaChannel()->Fill(7);
  TLKBitmap before;
  before.Assign(&b);
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&b);
  struct Size {
    Integer w, h;
  };
  for (const Size s : {Size{600, 600}, Size{2000, 2000}, Size{1 << 30, 1 << 30}, Size{1, 0x7fffffff}}) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    proc.ImageResize(s.w, s.h, lkhCenter, lkvCenter);
    ASSERT_EQ(b.GetWidth(), 4);
    ASSERT_EQ(b.GetHeight(), 3);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    ASSERT_TRUE(b.GetHasAlphaChannel());
    EXPECT_EQ(b.GetAlphaChannel()->GetWidth(), 4);
  }
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 4; ++x) EXPECT_EQ(PixelBytes(&b, x, y), PixelBytes(&before, x, y));
  // Within the limit the canvas grows as before.
  proc.ImageResize(300, 300, lkhCenter, lkvCenter);
  EXPECT_EQ(b.GetWidth(), 300);
  EXPECT_EQ(b.GetAlphaChannel()->GetWidth(), 300);
}

}  // namespace
