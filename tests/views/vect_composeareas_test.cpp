// The composing layer's areas: the highlighter copies exactly the picture
// under its box (wherever the box reaches past the picture, whichever way
// round its corners are given), each object reaches the target only within
// its own pixels, opacity is limited to 0..255, and a soft shadow is
// composed as far as it reaches, on the side its offsets give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "views/lkvectdrawing.h"
#include "views/memo_scene.h"
#include "views/vect_fixture.h"

namespace vect_composeareas_test {

constexpr Integer kW = 64, kH = 48, kBlock = 8;

// A picture of 8 x 8 blocks, each of its own colour, so that a copy moved
// by a pixel shows at a block's edge.
TRGB BlockColour(Integer X, Integer Y) {
  const Integer bx = X / kBlock, by = Y / kBlock;
  return TRGB{static_cast<Byte>(200 - 17 * bx - 5 * by), static_cast<Byte>(40 + 30 * by),
              static_cast<Byte>(30 + 25 * bx)};
}

void BlockPicture(TLKBitmap& B) {
  B.Allocate(kW, kH, lk24RGB);
  for (Integer y = 0; y < kH; ++y)
    for (Integer x = 0; x < kW; ++x) B.SetPixels_lk24RGB(x, y, BlockColour(x, y));
}

void WhitePicture(TLKBitmap& B, Integer W, Integer H) {
  B.Allocate(W, H, lk24RGB);
  B.Fill(clWhite);
}

// Inside the box R, whichever way round its corners are given.
bool Inside(Integer X, Integer Y, const TRect& R) {
  return X >= std::min(R.Left, R.Right) && X <= std::max(R.Left, R.Right) && Y >= std::min(R.Top, R.Bottom) &&
         Y <= std::max(R.Top, R.Bottom);
}

TEST(VectComposeAreas, TheHighlighterTintsExactlyThePictureUnderItsBox) {
  // The brush ANDs every pixel: blue, green and red kept in part.
  const TColor mask = RGB(0xF0, 0x3C, 0xAF);
  const TRect boxes[] = {
      {5, 12, 40, 30},      // inside, no two sides alike
      {0, 0, 20, 10},       // from the first pixel
      {30, 25, kW - 1, kH - 1},  // to the last pixel
      {-10, -5, 70, 50},    // past every edge
      {-3, 20, 25, 60},     // past the left and bottom edges
      {40, -7, 90, 17},     // past the top and right edges
      {40, 30, 5, 12},      // corners the other way round
      {70, 50, -10, -5},    // the other way round, past every edge
      {40, 12, 5, 30},      // right before left only
      {5, 30, 40, 12},      // bottom before top only
  };
  for (bool antialias : {false, true})
    for (const TRect& box : boxes) {
      SCOPED_TRACE(testing::Message() << box.Left << "," << box.Top << "," << box.Right << "," << box.Bottom
                                      << (antialias ? " antialiased" : ""));
      TLKVectDrawing d;
      d.SetObjGraphicRender(true);
      const Integer h = d.AddVObject(VectRecord(lkkBOX, box));
      d.SetObjRect(h, box);  // as given: a new object's corners are ordered
      d.SetObjBoxHighLight(h, true);
      d.SetObjBrushColor(h, mask);
      TLKBitmap b;
      BlockPicture(b);
      d.DrawObjectsToBitmap(&b, antialias);
      Integer wrong = 0;
      for (Integer y = 0; y < kH; ++y)
        for (Integer x = 0; x < kW; ++x) {
          // Oversampled edges are averaged with their neighbours: there
          // only pixels whose neighbours up to two away share their block
          // and side of the box have one right value.
          bool one = true;
          for (Integer dy = -2; antialias && dy <= 2; ++dy)
            for (Integer dx = -2; dx <= 2; ++dx) {
              const Integer nx = std::clamp(x + dx, Integer{0}, kW - 1), ny = std::clamp(y + dy, Integer{0}, kH - 1);
              one = one && nx / kBlock == x / kBlock && ny / kBlock == y / kBlock &&
                    Inside(nx, ny, box) == Inside(x, y, box);
            }
          // Oversampled, the tint stops half a pixel short of the box's
          // right and bottom sides, as every box's outline does; the
          // picture's last column and row under a box that reaches them lie
          // between their own colour and the tinted one, never another.
          if (antialias && one && Inside(x, y, box) && (x == kW - 1 || y == kH - 1)) {
            const TRGB own = BlockColour(x, y), got = b.GetPixels_lk24RGB(x, y);
            const Byte tinted[3] = {Byte(own.b & GetBValue(mask)), Byte(own.g & GetGValue(mask)),
                                    Byte(own.r & GetRValue(mask))};
            const Byte o[3] = {own.b, own.g, own.r}, g[3] = {got.b, got.g, got.r};
            for (int k = 0; k < 3; ++k)
              if ((g[k] < std::min(o[k], tinted[k]) || g[k] > std::max(o[k], tinted[k])) && ++wrong <= 5)
                ADD_FAILURE() << "at " << x << "," << y << " channel " << k << ": " << int(g[k]) << " outside "
                              << int(tinted[k]) << ".." << int(o[k]);
            continue;
          }
          if (!one) continue;
          TRGB want = BlockColour(x, y);
          if (Inside(x, y, box)) {
            want.b &= GetBValue(mask);
            want.g &= GetGValue(mask);
            want.r &= GetRValue(mask);
          }
          const TRGB got = b.GetPixels_lk24RGB(x, y);
          if (got != want && ++wrong <= 5)
            ADD_FAILURE() << "at " << x << "," << y << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b)
                          << " for " << int(want.r) << "," << int(want.g) << "," << int(want.b);
        }
      EXPECT_EQ(wrong, 0);
    }
}

TEST(VectComposeAreas, AnObjectReachesTheTargetOnlyWithinItsOwnPixels) {
  // A half-transparent red box, then a small green box over its corner:
  // the red box's opacity must not come back in the second box's area
  // (its pen margin reaches the picture's first row and column).
  for (bool antialias : {false, true}) {
    SCOPED_TRACE(antialias ? "antialiased" : "plain");
    const TRect second = antialias ? TRect{3, 3, 12, 9} : TRect{1, 1, 12, 9};
    const auto draw = [&](bool Both) {
      TLKVectDrawing d;
      d.SetObjGraphicRender(true);
      const Integer a = d.AddVObject(VectRecord(lkkBOX, {0, 0, 40, 30}, clRed));
      d.SetObjBrushStyle(a, bsSolid);
      d.SetObjBrushColor(a, clRed);
      d.SetObjTransparency(a, 128);
      if (Both) {
        const Integer g = d.AddVObject(VectRecord(lkkBOX, second, clGreen));
        d.SetObjBrushStyle(g, bsSolid);
        d.SetObjBrushColor(g, clGreen);
        d.SetObjPenWidth(g, antialias ? 3 : 1);
      }
      auto b = std::make_unique<TLKBitmap>();
      WhitePicture(*b, 50, 40);
      d.DrawObjectsToBitmap(b.get(), antialias);
      return b;
    };
    const auto alone = draw(false), both = draw(true);
    // The red box shows half opaque.
    const TRGB half = alone->GetPixels_lk24RGB(30, 20);
    EXPECT_EQ(half.r, 255);
    EXPECT_GT(half.g, 100);
    EXPECT_LT(half.g, 155);
    // The oversampled wide pen draws up to a pixel and a half beyond the
    // box, and its edge is averaged one pixel further; the plain one draws
    // on the box's own edge.
    const Integer reach = antialias ? 3 : 0;
    Integer differ = 0;
    for (Integer y = 0; y < 40; ++y)
      for (Integer x = 0; x < 50; ++x) {
        if (x >= second.Left - reach && x <= second.Right + reach && y >= second.Top - reach &&
            y <= second.Bottom + reach)
          continue;
        if (alone->GetPixels_lk24RGB(x, y) != both->GetPixels_lk24RGB(x, y) && ++differ <= 5)
          ADD_FAILURE() << "changed at " << x << "," << y;
      }
    EXPECT_EQ(differ, 0);
    // Just outside the plain box's own pixels, in its area, the picture
    // stays as the red box left it.
    if (!antialias) {
      EXPECT_EQ(both->GetPixels_lk24RGB(0, 5), alone->GetPixels_lk24RGB(0, 5));
      EXPECT_EQ(both->GetPixels_lk24RGB(5, 0), alone->GetPixels_lk24RGB(5, 0));
    }
  }
}

TEST(VectComposeAreas, OpacityIsLimitedToTheByte) {
  struct Case {
    Integer Transparency;
    TRGB Expected;  // a red box on white
  } cases[] = {
      {-5, {255, 255, 255}},
      {0, {255, 255, 255}},
      {255, {0, 0, 255}},
      {300, {0, 0, 255}},
      {100000, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Transparency);
    TLKVectDrawing d;
    d.SetObjGraphicRender(true);
    const Integer h = d.AddVObject(VectRecord(lkkBOX, {5, 5, 20, 20}, clRed));
    d.SetObjBrushStyle(h, bsSolid);
    d.SetObjBrushColor(h, clRed);
    d.SetObjTransparency(h, c.Transparency);
    TLKBitmap b;
    WhitePicture(b, 30, 30);
    d.DrawObjectsToBitmap(&b, false);
    EXPECT_EQ(b.GetPixels_lk24RGB(12, 12), c.Expected);
    EXPECT_EQ(b.GetPixels_lk24RGB(5, 5), c.Expected);
  }
}

TEST(VectComposeAreas, ASoftShadowFallsWhereItsOffsetsSayAsFarAsItReaches) {
  struct Case {
    TRect Box;
    Integer OffsetX, OffsetY;
    TPoint Shadowed, Clear;
  } cases[] = {
      {{20, 20, 30, 30}, 12, 0, {41, 25}, {25, 41}},
      {{20, 20, 30, 30}, 0, 12, {25, 41}, {41, 25}},
      {{20, 20, 30, 30}, -12, -12, {10, 10}, {41, 41}},
      // Up to the picture's edges.
      {{3, 30, 13, 40}, -10, 0, {0, 35}, {20, 35}},
      {{30, 3, 40, 13}, 0, -10, {35, 0}, {35, 20}},
      {{55, 30, 75, 40}, 10, 0, {79, 35}, {50, 35}},
      // Far from the edges the composed area grows by the shadow's whole
      // reach on both sides.
      {{40, 20, 44, 30}, 8, 0, {50, 25}, {30, 25}},
      {{20, 40, 30, 44}, 0, 8, {25, 50}, {25, 30}},
  };
  for (bool antialias : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.OffsetX << "," << c.OffsetY << " box at " << c.Box.Left << ","
                                      << c.Box.Top << (antialias ? " antialiased" : ""));
      TLKVectDrawing d;
      d.SetObjGraphicRender(true);
      const Integer h = d.AddVObject(VectRecord(lkkBOX, c.Box, clRed));
      d.SetObjBrushStyle(h, bsSolid);
      d.SetObjBrushColor(h, clRed);
      TLKVSoftShadow* s = d.GetObjSoftShadow(h);
      s->Enabled = true;
      s->Radius = 2;
      s->OffsetX = c.OffsetX;
      s->OffsetY = c.OffsetY;
      TLKBitmap b;
      WhitePicture(b, 80, 60);
      d.DrawObjectsToBitmap(&b, antialias);
      const TRGB dark = b.GetPixels_lk24RGB(c.Shadowed.X, c.Shadowed.Y);
      EXPECT_LT(dark.r, 250);
      EXPECT_EQ(dark.r, dark.g);  // grey: a shadow, not the box
      EXPECT_EQ(b.GetPixels_lk24RGB(c.Clear.X, c.Clear.Y), (TRGB{255, 255, 255}));
    }
}

// A soft shadow is composed once: its opacity, also where it reaches past
// its object's own area, is cleared after the object, so a hollow box drawn
// over the shadow afterwards leaves the shadow as the first object alone
// left it (but on the box's own outline).
TEST(VectComposeAreas, AShadowIsComposedOnceWhateverIsDrawnOverItLater) {
  const TRect hollow{15, 15, 60, 50};
  for (bool antialias : {false, true}) {
    SCOPED_TRACE(antialias ? "antialiased" : "plain");
    const auto draw = [&](bool Both) {
      TLKVectDrawing d;
      d.SetObjGraphicRender(true);
      const Integer h = d.AddVObject(VectRecord(lkkBOX, {20, 20, 30, 30}, clRed));
      d.SetObjBrushStyle(h, bsSolid);
      d.SetObjBrushColor(h, clRed);
      TLKVSoftShadow* s = d.GetObjSoftShadow(h);
      s->Enabled = true;
      s->Radius = 2;
      s->OffsetX = 8;
      s->OffsetY = 8;
      if (Both) d.SetObjBrushStyle(d.AddVObject(VectRecord(lkkBOX, hollow, clBlack)), bsClear);
      auto b = std::make_unique<TLKBitmap>();
      WhitePicture(*b, 80, 60);
      d.DrawObjectsToBitmap(b.get(), antialias);
      return b;
    };
    const auto alone = draw(false), both = draw(true);
    ASSERT_LT(alone->GetPixels_lk24RGB(36, 36).r, 200);  // in the shadow
    const Integer reach = antialias ? 3 : 1;
    const auto onOutline = [&](Integer X, Integer Y) {
      const bool nearX = std::abs(X - hollow.Left) <= reach || std::abs(X - hollow.Right) <= reach;
      const bool nearY = std::abs(Y - hollow.Top) <= reach || std::abs(Y - hollow.Bottom) <= reach;
      return (nearX && Y >= hollow.Top - reach && Y <= hollow.Bottom + reach) ||
             (nearY && X >= hollow.Left - reach && X <= hollow.Right + reach);
    };
    Integer differ = 0;
    for (Integer y = 0; y < 60; ++y)
      for (Integer x = 0; x < 80; ++x)
        if (!onOutline(x, y) && alone->GetPixels_lk24RGB(x, y) != both->GetPixels_lk24RGB(x, y) && ++differ <= 5)
          ADD_FAILURE() << "changed at " << x << "," << y;
    EXPECT_EQ(differ, 0);
  }
}

// Oversampled edges blend an object's own colour with the picture, never
// the colour an earlier object left on the layer: two objects drawn
// together give what the second drawn over the first one's result gives.
// The later ones reach the picture's first row and column.
TEST(VectComposeAreas, OversampledEdgesShowNothingOfAnEarlierObject) {
  const auto addBlue = [](TLKVectDrawing& D) {
    const Integer h = D.AddVObject(VectRecord(lkkBOX, {0, 0, 40, 30}, clBlue));
    D.SetObjBrushStyle(h, bsSolid);
    D.SetObjBrushColor(h, clBlue);
  };
  const auto addRed = [](TLKVectDrawing& D) {
    D.SetObjBrushStyle(D.AddVObject(VectRecord(lkkELLIPSE, {0, 0, 25, 25}, clRed)), bsClear);
    D.AddVObject(VectRecord(lkkLINE, {0, 3, 37, 0}, clRed));
    D.AddVObject(VectRecord(lkkLINE, {1, 29, 0, 5}, clRed));
  };
  TLKBitmap together, apart;
  WhitePicture(together, 50, 40);
  WhitePicture(apart, 50, 40);
  {
    TLKVectDrawing d;
    addBlue(d);
    addRed(d);
    d.DrawObjectsToBitmap(&together, true);
  }
  {
    TLKVectDrawing first, second;
    addBlue(first);
    addRed(second);
    first.DrawObjectsToBitmap(&apart, true);
    second.DrawObjectsToBitmap(&apart, true);
  }
  Integer differ = 0;
  for (Integer y = 0; y < 40; ++y)
    for (Integer x = 0; x < 50; ++x)
      if (together.GetPixels_lk24RGB(x, y) != apart.GetPixels_lk24RGB(x, y) && ++differ <= 5)
        ADD_FAILURE() << "differs at " << x << "," << y;
  EXPECT_EQ(differ, 0);
}

// A highlighter's copy of the picture leaves the layer's opacity to the
// objects after it: a half-transparent box drawn after a highlighter
// elsewhere shows as it does alone.
TEST(VectComposeAreas, AnObjectAfterAHighlighterKeepsItsOwnOpacity) {
  for (bool antialias : {false, true}) {
    SCOPED_TRACE(antialias ? "antialiased" : "plain");
    const auto draw = [&](bool Highlighter) {
      TLKVectDrawing d;
      d.SetObjGraphicRender(true);
      if (Highlighter) {
        const Integer h = d.AddVObject(VectRecord(lkkBOX, {2, 2, 20, 12}));
        d.SetObjBoxHighLight(h, true);
        d.SetObjBrushStyle(h, bsSolid);
        d.SetObjBrushColor(h, RGB(0xF0, 0x3C, 0xAF));
      }
      const Integer b = d.AddVObject(VectRecord(lkkBOX, {30, 20, 50, 35}, clRed));
      d.SetObjBrushStyle(b, bsSolid);
      d.SetObjBrushColor(b, clRed);
      d.SetObjTransparency(b, 128);
      auto pic = std::make_unique<TLKBitmap>();
      BlockPicture(*pic);
      d.DrawObjectsToBitmap(pic.get(), antialias);
      return pic;
    };
    const auto alone = draw(false), both = draw(true);
    Integer differ = 0;
    for (Integer y = 16; y < kH; ++y)
      for (Integer x = 26; x < kW; ++x)
        if (alone->GetPixels_lk24RGB(x, y) != both->GetPixels_lk24RGB(x, y) && ++differ <= 5)
          ADD_FAILURE() << "differs at " << x << "," << y;
    EXPECT_EQ(differ, 0);
  }
}

// A memo's text shows on the composing layer as it does drawn straight on
// the picture, in the pen's colour or in its characters' own colours: its
// opacity is drawn with every character in the memo's one grey.
TEST(VectComposeAreas, AMemosTextShowsOnTheComposingLayerAsDrawnStraight) {
  for (const bool styled : {false, true}) {
    SCOPED_TRACE(styled ? "characters in red" : "in the pen's black");
    const auto draw = [&](bool Render) {
      TLKVectDrawing d;
      d.SetObjGraphicRender(Render);
      const Integer h = d.AddNewObject();
      d.SetObjKind(h, lkkMEMO);
      d.SetObjRect(h, TRect{4, 4, 150, 60});
      d.SetObjText(h, "MMMM");
      d.SetObjFontHeight(h, -40);
      d.SetObjPenColor(h, clBlack);
      d.SetObjBrushStyle(h, bsClear);
      if (styled)
        memoscene::Styled(*d.GetObj(h), [](TLKRichText& r) {
          r.SelStart = 0;
          r.SelEnd = 4;
          TFont red;
          red.SetName("DejaVu Sans");
          red.SetHeight(-40);
          red.SetColor(clRed);
          r.SetXFont(red);
        });
      auto b = std::make_unique<TLKBitmap>();
      WhitePicture(*b, 160, 70);
      d.DrawObjectsToBitmap(b.get(), false);
      return b;
    };
    const auto straight = draw(false), composed = draw(true);
    const TRGB ink = styled ? TRGB{0, 0, 255} : TRGB{0, 0, 0};
    Integer inked = 0, differ = 0;
    for (Integer y = 0; y < 70; ++y)
      for (Integer x = 0; x < 160; ++x) {
        if (straight->GetPixels_lk24RGB(x, y) == ink) ++inked;
        if (straight->GetPixels_lk24RGB(x, y) != composed->GetPixels_lk24RGB(x, y) && ++differ <= 5)
          ADD_FAILURE() << "differs at " << x << "," << y;
      }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(differ, 0);
  }
}

}  // namespace vect_composeareas_test
