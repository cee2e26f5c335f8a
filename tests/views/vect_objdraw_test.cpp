// Drawing single vector objects and the composing layer, checked by the
// pixels they touch: wide pens, memos with pictures on the composing
// layer, what one object leaves behind for the next, arcs, and the screen
// points of a polyline drawn oversampled.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics.h"
#include "views/vect_fixture.h"

namespace vect_objdraw_test {

class VectObjDraw : public VectTest {
 protected:
  // A white 24-bit picture of W x H.
  static std::unique_ptr<TLKBitmap> WhitePicture(Integer W, Integer H) {
    auto b = std::make_unique<TLKBitmap>(W, H, lk24RGB);
    b->Fill(RGB(255, 255, 255));
    return b;
  }
  static TRGB At(TLKBitmap& B, Integer X, Integer Y) { return B.GetPixels_lk24RGB(X, Y); }
};

const TRGB kWhite{255, 255, 255};

TEST_F(VectObjDraw, WideLinePenIsSolidWhateverItsStyle) {
  Load(100, 80);
  for (const TPenStyle style : {psSolid, psDash, psClear}) {
    SCOPED_TRACE(int(style));
    TLKVectDrawing d;
    TLKVObject o = VectRecord(lkkLINE, {10, 40, 90, 40});
    o.PenStyle = style;
    o.PenWidth = 3;
    d.AddVObject(o);
    auto pic = WhitePicture(100, 80);
    d.DrawObjectsToBitmap(pic.get(), false);
    for (Integer x = 12; x < 88; ++x) ASSERT_EQ(At(*pic, x, 40), (TRGB{0, 0, 0})) << x;
    EXPECT_EQ(At(*pic, 50, 39), (TRGB{0, 0, 0}));  // three pixels wide
    EXPECT_EQ(At(*pic, 50, 41), (TRGB{0, 0, 0}));
  }
}


// On the composing layer a memo's picture shows through a clear brush as it
// does when drawn directly.
TEST_F(VectObjDraw, MemoPictureShowsOnTheComposingLayer) {
  for (const bool render : {false, true}) {
    SCOPED_TRACE(render);
    TLKVectDrawing d;
    TLKVObject o = VectRecord(lkkNONE, {20, 20, 59, 49});
    const Integer h = d.AddVObject(o);
    d.SetObjKind(h, lkkMEMO);
    TLKBitmap blue(4, 4, lk24RGB);
    blue.Fill(RGB(0, 0, 255));
    d.SetObjBitmap(h, &blue);
    d.SetObjMemoHasBitmap(h, true);
    d.SetObjBrushStyle(h, bsClear);
    d.SetObjGraphicRender(render);
    auto pic = WhitePicture(100, 80);
    d.DrawObjectsToBitmap(pic.get(), false);
    EXPECT_EQ(At(*pic, 40, 35), (TRGB{255, 0, 0}));
    EXPECT_EQ(At(*pic, 70, 35), kWhite);
  }
}

// What one object draws outside the area it reports must not reach the
// target with a later object: a ruler's big numbers reach past their
// reported place, and a hollow box drawn over that place afterwards leaves
// its inside as the ruler alone left it.
TEST_F(VectObjDraw, LaterObjectBringsBackNothingOfAnEarlierOne) {
  auto draw = [](bool WithBox) {
    TLKVectDrawing d;
    TLKVObject o = VectRecord(lkkNONE, {20, 100, 220, 100});
    const Integer ruler = d.AddVObject(o);
    d.SetObjKind(ruler, lkkRULER);
    d.SetObjRulerUnit(ruler, lkuPIXELS);
    d.SetObjRulerType(ruler, lkrtRULER);
    d.SetObjFontHeight(ruler, -40);
    if (WithBox) {
      o = VectRecord(lkkBOX, {160, 0, 300, 90});
      o.BrushStyle = bsClear;
      d.AddVObject(o);
    }
    d.SetObjGraphicRender(true);
    auto pic = WhitePicture(320, 160);
    d.DrawObjectsToBitmap(pic.get(), false);
    return pic;
  };
  auto alone = draw(false), both = draw(true);
  Integer differ = 0;
  for (Integer y = 1; y < 90; ++y)
    for (Integer x = 161; x < 300; ++x) differ += !(At(*alone, x, y) == At(*both, x, y));
  EXPECT_EQ(differ, 0);
}

// A hidden highlight box still has the picture under it copied into the
// layer; with antialiasing the layer is then filled with the next object's
// pen colour, which must not show where that object drew nothing.
TEST_F(VectObjDraw, HiddenHighlightLeavesNoOpacityBehind) {
  struct Case {
    TLKVObjectKind Kind;
    TRect Box;
    TPoint Untouched;  // a pixel of the next object's area that it leaves alone
  };
  const Case cases[] = {
      {lkkBOX, {10, 10, 70, 70}, {55, 20}},     // hollow: its inside
      {lkkBITMAP, {10, 10, 60, 60}, {62, 20}},  // beside the picture, within the pen margin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    TLKVectDrawing d;
    TLKVObject o = VectRecord(lkkBOX, {50, 10, 70, 30});
    o.BoxHighLight = true;
    o.BrushColor = clYellow;
    o.Style = TLKVStyle{lkvsSelectable};  // not visible
    d.AddVObject(o);
    o = VectRecord(c.Kind, c.Box);
    o.PenColor = clRed;
    o.PenWidth = 3;
    o.BrushStyle = bsClear;
    const Integer h = d.AddVObject(o);
    if (c.Kind == lkkBITMAP) {
      TLKBitmap blue(4, 4, lk24RGB);
      blue.Fill(RGB(0, 0, 255));
      d.SetObjBitmap(h, &blue);
    }
    auto pic = WhitePicture(100, 80);
    d.DrawObjectsToBitmap(pic.get(), true);
    EXPECT_EQ(At(*pic, c.Untouched.X, c.Untouched.Y), kWhite);
  }
}

}  // namespace vect_objdraw_test
