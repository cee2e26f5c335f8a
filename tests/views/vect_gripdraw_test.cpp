// Grips as drawn on a centred picture, where client x and y part ways: the
// square and the diamond, the places of a box's grips and of an angle's,
// and no grips for an object wholly beside the picture.
#include <gtest/gtest.h>

#include <memory>

#include "platform/graphics.h"
#include "views/vect_fixture.h"

namespace vect_gripdraw_test {

// Draws grips onto an off-screen bitmap the size of the view, with a blue pen and a red brush, so
// a test can tell outline from fill by colour and index pixels by client coordinates.
class VectGripDraw : public VectCentredTest {
 protected:
  void SetUp() override {
    VectCentredTest::SetUp();
    // If the centring asserts of the base fixture failed, stop here; gtest then skips the test
    // body.
    if (HasFatalFailure()) return;
    v_->GetGripPen()->SetColor(clBlue);
    v_->GetGripBrush()->SetColor(clRed);
    pic_ = std::make_unique<TBitmap>(420, 320, pf24bit);
    Clear();
  }
  // Resets to white, which Marked treats as untouched.
  void Clear() {
    pic_->GetCanvas()->GetBrush()->SetStyle(bsSolid);
    pic_->GetCanvas()->GetBrush()->SetColor(clWhite);
    pic_->GetCanvas()->FillRect(TRect{0, 0, 420, 320});
  }
  TColor At(Integer X, Integer Y) { return pic_->GetCanvas()->GetPixel(X, Y); }
  // Counts every non-white pixel of the whole bitmap, so any stray drawing shows.
  Integer Marked() {
    Integer n = 0;
    for (Integer y = 0; y < 320; ++y)
      for (Integer x = 0; x < 420; ++x) n += At(x, y) != clWhite;
    return n;
  }
  std::unique_ptr<TBitmap> pic_;
};

TEST_F(VectGripDraw, SquareDiamondAndNothing) {
  const Integer g = v_->GripSize;
  v_->DrawGrip(pic_->GetCanvas(), 50, 60, 0);
  EXPECT_EQ(At(50, 60), clRed);  // filled
  EXPECT_EQ(At(50 - g, 60), clBlue);
  // The square spans g pixels each way but its right and bottom edges stay unpainted.
  EXPECT_EQ(At(50 + g, 60), clWhite);  // right and bottom edges excluded
  EXPECT_EQ(At(50, 60 + g), clWhite);
  Clear();
  v_->DrawGrip(pic_->GetCanvas(), 50, 60, 1);
  EXPECT_EQ(At(50, 60), clWhite);  // an outline only
  EXPECT_EQ(At(50, 60 - g), clBlue);
  EXPECT_EQ(At(50 + g, 60), clBlue);
  Clear();
  v_->DrawGrip(pic_->GetCanvas(), 50, 60, 2);
  // Grip type 2 draws nothing at all.
  EXPECT_EQ(Marked(), 0);
}

TEST_F(VectGripDraw, PlacesOfABoxAndOfAnAngle) {
  const Integer box = Add(lkkBOX, {10, 5, 60, 45});
  Integer sx1, sy1, sx2, sy2;
  v_->ObjectClientRect(*v_->GetObj(box), sx1, sy1, sx2, sy2);
  v_->DrawObjectGrips(pic_->GetCanvas(), *v_->GetObj(box));
  // Midpoints are truncated, the same way the side grips are placed.
  const Integer mx = (sx1 + sx2) / 2, my = (sy1 + sy2) / 2;
  for (const TPoint& p : {TPoint{sx1, sy1}, TPoint{sx2, sy2}, TPoint{sx2, sy1}, TPoint{sx1, sy2}, TPoint{sx1, my},
                          TPoint{sx2, my}, TPoint{mx, sy1}, TPoint{mx, sy2}})
    EXPECT_EQ(At(p.X, p.Y), clRed) << p.X - sx1 << "," << p.Y - sy1;
  EXPECT_EQ(At(mx, my), clWhite);
  // An angle's squares sit on its set points.
  Clear();
  const Integer angle = Add(lkkANGLE, {0, 0, 90, 40});
  TLKVObject& a = *v_->GetObj(angle);
  a.AnglePoints[0] = {10, 40};
  a.AnglePoints[1] = {70, 40};
  a.AnglePoints[2] = {70, 5};
  v_->DrawObjectGrips(pic_->GetCanvas(), a);
  for (const TPoint& p : a.AnglePoints) EXPECT_EQ(At(v_->XBmp2Scr(p.X), v_->YBmp2Scr(p.Y)), clRed) << p.X << "," << p.Y;
  // Three non-overlapping filled squares, each 2g by 2g: with a GripSize of 4 that is 3 × 4 × 16 =
  // 192 pixels.
  EXPECT_EQ(Marked(), 3 * 4 * v_->GripSize * v_->GripSize);
}

TEST_F(VectGripDraw, NoGripsBesideThePicture) {
  const TLKViewGeometry& g = v_->GetGeometry();
  // The extra room left of the picture beyond the room above it; SetUp proved it exceeds 20.
  const Integer gap = g.OffX - g.OffY;
  struct Case {
    TRect R;
    bool Grips;
  };
  // Lines wholly left of or below the picture get no grips; those reaching into it in x or y get
  // them.
  const Case cases[] = {
      {{-gap + 5, 10, -5, 20}, false},
      {{10, -gap + 5, 30, 20}, true},
      {{g.VW - gap + 5, 10, g.VW - 5, 20}, true},
      {{10, g.VH + 5, 30, g.VH + gap - 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.R.Left << "," << c.R.Top << "," << c.R.Right << "," << c.R.Bottom);
    Clear();
    const Integer h = Add(lkkLINE, c.R);
    v_->DrawObjectGrips(pic_->GetCanvas(), *v_->GetObj(h));
    EXPECT_EQ(Marked() > 0, c.Grips);
  }
}

}  // namespace vect_gripdraw_test
