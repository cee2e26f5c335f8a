// Drawing every object through the composing layer: the layer follows the
// target's size, antialiased edges blend the object's own colour only, the
// arrow heads widen the drawn rectangle, a target of another depth becomes
// colour, and a missing target draws nothing.
#include <gtest/gtest.h>

#include "core/lkbitmap.h"
#include "platform/graphics.h"
#include "views/lkvectdrawing.h"
#include "views/vect_fixture.h"

namespace vect_compose_test {

void WhitePicture(TLKBitmap& B, Integer W, Integer H) {
  B.Allocate(W, H, lk24RGB);
  B.Fill(clWhite);
}

Integer RedBox(TLKVectDrawing& D) {
  const Integer h = D.AddVObject(VectRecord(lkkBOX, {0, 0, 5, 5}, clRed));
  D.SetObjBrushStyle(h, bsSolid);
  D.SetObjBrushColor(h, clRed);
  return h;
}

TEST(VectCompose, TheLayerFollowsEveryChangeOfTheTargetsSize) {
  // Sizes that change the width only, the height only, both, to a square
  // of the old width, and to a square of the old height.
  struct Size {
    Integer W, H;
  };
  const Size sizes[] = {{60, 40}, {60, 60}, {60, 70}, {90, 70}, {90, 30}, {30, 30}, {20, 30}, {30, 30}};
  for (bool antialias : {false, true}) {
    TLKVectDrawing d;
    d.SetObjGraphicRender(true);
    const Integer h = RedBox(d);
    for (const Size& s : sizes) {
      SCOPED_TRACE(testing::Message() << s.W << " x " << s.H << (antialias ? " antialiased" : ""));
      TLKBitmap b;
      WhitePicture(b, s.W, s.H);
      // A box in the target's bottom right corner.
      d.SetObjRect(h, TRect{s.W - 12, s.H - 12, s.W - 1, s.H - 1});
      d.DrawObjectsToBitmap(&b, antialias);
      const TRGB in = b.GetPixels_lk24RGB(s.W - 6, s.H - 6), out = b.GetPixels_lk24RGB(s.W - 20, s.H - 20);
      EXPECT_EQ(in, (TRGB{0, 0, 255}));
      EXPECT_EQ(out, (TRGB{255, 255, 255}));
    }
  }
}

TEST(VectCompose, AntialiasedEdgesBlendOnlyTheObjectsColour) {
  // A red line on white: averaged edges are red over white in some
  // proportion, so their red never falls; nothing else shows through.
  TLKVectDrawing d;
  d.SetObjGraphicRender(true);
  const Integer h = d.AddVObject(VectRecord(lkkLINE, {0, 0, 60, 40}, clRed));
  d.SetObjPenWidth(h, 3);
  TLKBitmap b;
  WhitePicture(b, 64, 48);
  d.DrawObjectsToBitmap(&b, true);
  Integer changed = 0, darkened = 0;
  for (Integer y = 0; y < 48; ++y)
    for (Integer x = 0; x < 64; ++x) {
      const TRGB p = b.GetPixels_lk24RGB(x, y);
      if (p == TRGB{255, 255, 255}) continue;
      ++changed;
      if (p.r != 255) ++darkened;
    }
  EXPECT_GT(changed, 60);
  EXPECT_EQ(darkened, 0);
}

TEST(VectCompose, DrawingTwiceGivesThePictureTwice) {
  // The opacity drawing lends the object grey colours; they must go back,
  // or the second drawing shows them.
  TLKVectDrawing d;
  d.SetObjGraphicRender(true);
  const Integer h = RedBox(d);
  d.SetObjRect(h, TRect{5, 5, 30, 20});
  d.SetObjTransparency(h, 160);
  d.SetObjLabelBrushColor(h, clGreen);
  TLKBitmap first, second;
  WhitePicture(first, 40, 30);
  WhitePicture(second, 40, 30);
  d.DrawObjectsToBitmap(&first, false);
  d.DrawObjectsToBitmap(&second, false);
  EXPECT_EQ(d.GetObjPenColor(h), clRed);
  EXPECT_EQ(d.GetObjBrushColor(h), clRed);
  EXPECT_EQ(d.GetObjLabelBrushColor(h), clGreen);
  EXPECT_EQ(second.GetPixels_lk24RGB(15, 12), first.GetPixels_lk24RGB(15, 12));
  EXPECT_NE(first.GetPixels_lk24RGB(15, 12), (TRGB{255, 255, 255}));
}

TEST(VectCompose, ArrowHeadsWidenTheDrawnRectangleAcrossTheLine) {
  // A vertical line: the heads' bases reach 5 pixels to either side.
  TLKVectDrawing d;
  const Integer h = d.AddVObject(VectRecord(lkkLINE, {50, 20, 50, 120}, clBlack));
  d.SetObjBeginShape(h, lksINARROW);
  d.SetObjEndShape(h, lksOUTARROW);
  TLKBitmap b;
  WhitePicture(b, 100, 140);
  d.DrawObjectsToBitmap(&b, false);
  EXPECT_EQ(d.GetObj(h)->DrawnRect, (TRect{45, 20, 55, 120}));
}

TEST(VectCompose, ATargetOfAnotherDepthBecomesColourAndTakesTheObject) {
  for (TPixelFormat format : {pf8bit, pf32bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    TLKVectDrawing d;
    d.SetObjGraphicRender(true);
    d.SetObjRect(RedBox(d), TRect{5, 5, 20, 15});
    TBitmap t(40, 30, format);
    t.GetCanvas()->GetBrush()->SetColor(clWhite);
    t.GetCanvas()->FillRect(TRect{0, 0, 40, 30});
    d.DrawObjectAll(&t, true, false, -1);
    EXPECT_EQ(t.GetPixelFormat(), pf24bit);
    EXPECT_EQ(t.GetCanvas()->GetPixel(10, 10), clRed);
    EXPECT_EQ(t.GetCanvas()->GetPixel(30, 25), clWhite);
  }
}

TEST(VectCompose, NoTargetOrAnEmptyOneDrawsNothing) {
  for (bool render : {false, true}) {
    TLKVectDrawing d;
    d.SetObjGraphicRender(render);
    RedBox(d);
    d.DrawObjectAll(nullptr, true, false, -1);
    TBitmap empty;
    d.DrawObjectAll(&empty, true, false, -1);
    EXPECT_TRUE(empty.GetEmpty());
  }
}

// The composed target tells its watchers that its pixels changed, whether
// the object was drawn plain or oversampled.
TEST(VectCompose, TheTargetIsMarkedChangedAfterComposing) {
  for (bool antialias : {false, true}) {
    SCOPED_TRACE(antialias ? "antialiased" : "plain");
    TLKVectDrawing d;
    d.SetObjGraphicRender(true);
    d.SetObjRect(RedBox(d), TRect{5, 5, 20, 15});
    TBitmap t(40, 30, pf24bit);
    t.SetModified(false);
    Integer changes = 0;
    t.OnChange = [&](TObject*) { ++changes; };
    d.DrawObjectAll(&t, true, antialias, -1);
    t.OnChange = nullptr;
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(t.GetModified());
    EXPECT_EQ(t.GetCanvas()->GetPixel(10, 10), clRed);
  }
}

}  // namespace vect_compose_test
