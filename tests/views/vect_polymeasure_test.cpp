// Measures of polylines and of the selection taken through the vector view:
// length, area and centroid of a polyline mapped onto its rectangle, the
// diagonal of any object, and the area and centroid of a polygon selection
// or of a selection mask.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/lkmask.h"
#include "views/vect_fixture.h"

namespace vect_polymeasure_test {

class VectPolyMeasure : public VectTest {
 protected:
  Integer Poly(const std::vector<TPoint>& P) {
    const Integer h = Add(lkkPOLYLINE, {1000000, 1000000, -1000000, -1000000});
    v_->SetObjPolylinePoints(h, P);
    return h;
  }
};

TEST_F(VectPolyMeasure, PolylineLengthAreaCentroidFollowTheRectangle) {
  Load(200, 150);
  struct Case {
    const char* Name;
    std::vector<TPoint> Points;
    TRect Rect;  // the rectangle the points are shown in
    double Len, Area;
    TPoint Centroid;
  };
  const std::vector<TPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<TPoint> closed{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const Case cases[] = {
      // No closing segment in the length; the area and centroid close it.
      {"square", square, {0, 0, 10, 10}, 30, 100, {5, 5}},
      {"closed square", closed, {0, 0, 10, 10}, 40, 100, {5, 5}},
      // Twice as wide: the points stretch with the rectangle.
      {"stretched", square, {0, 0, 20, 10}, 50, 200, {10, 5}},
      // Moved: the centroid moves, length and area stay.
      {"moved", square, {30, 40, 40, 50}, 30, 100, {35, 45}},
      // Unrounded mapping: a third of a pixel per step still counts.
      {"shrunk", square, {0, 0, 5, 10}, 20, 50, {2, 5}},
      // A line has no area and hence the centroid (0, 0).
      {"line", {{0, 0}, {30, 40}}, {0, 0, 30, 40}, 50, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    const Integer h = Poly(c.Points);
    v_->SetObjRect(h, c.Rect);
    EXPECT_NEAR(v_->GetPolylineLen(h), c.Len, 1e-9) << c.Name;
    EXPECT_NEAR(v_->GetPolylineArea(h), c.Area, 1e-9) << c.Name;
    EXPECT_EQ(v_->GetPolylineCentroid(h), c.Centroid) << c.Name;
  }
  // In a unit of measure: centimetres at 254 dots per inch make 0.01 cm a
  // pixel, and the area is in square centimetres.
  v_->SetDPI(254, 254);
  v_->SetMUnit(lkuCENTIMETERS);
  const Integer h = Poly(square);
  EXPECT_NEAR(v_->GetPolylineLen(h), 0.30, 1e-12);
  EXPECT_NEAR(v_->GetPolylineArea(h), 0.01, 1e-12);
  EXPECT_EQ(v_->GetPolylineCentroid(h), (TPoint{5, 5}));
  // Any other kind of object measures 0.
  const Integer box = Add(lkkBOX, {0, 0, 10, 10});
  EXPECT_EQ(v_->GetPolylineLen(box), 0);
  EXPECT_EQ(v_->GetPolylineArea(box), 0);
  EXPECT_EQ(v_->GetPolylineCentroid(box), (TPoint{0, 0}));
}

TEST_F(VectPolyMeasure, FlatPointBoxStillMovesWithItsRectangle) {
  Load(200, 150);
  // A vertical line: its point box has no width, so the horizontal factor
  // is 1 and moving the rectangle moves the line.
  const Integer h = Poly({{5, 0}, {5, 10}});
  v_->SetObjRect(h, TRect{25, 20, 25, 40});
  EXPECT_EQ(v_->GetObjPolylinePoints(h, 0), (TPoint{25, 20}));
  EXPECT_EQ(v_->GetObjPolylinePoints(h, 1), (TPoint{25, 40}));
  EXPECT_NEAR(v_->GetPolylineLen(h), 20, 1e-9);
}

TEST_F(VectPolyMeasure, DiagonalOfAnyObjectCountsBothEndPixels) {
  Load(200, 150);
  struct Case {
    TLKVObjectKind Kind;
    TRect R;
    double Len;
  };
  const Case cases[] = {
      {lkkBOX, {0, 0, 9, 19}, std::sqrt(10.0 * 10 + 20 * 20)},
      {lkkLINE, {0, 0, 9, 0}, std::sqrt(10.0 * 10 + 1)},
      // A line drawn leftwards and upwards measures as one drawn the other way.
      {lkkLINE, {9, 19, 0, 0}, std::sqrt(10.0 * 10 + 20 * 20)},
      {lkkELLIPSE, {5, 5, 5, 5}, std::sqrt(2.0)},
  };
  for (const Case& c : cases) EXPECT_NEAR(v_->GetObjDiagLen(Add(c.Kind, c.R)), c.Len, 1e-9) << c.R.Left;
  v_->SetDPI(254, 127);
  v_->SetMUnit(lkuCENTIMETERS);
  // 0.01 cm a pixel across, 0.02 cm down.
  EXPECT_NEAR(v_->GetObjDiagLen(Add(lkkBOX, {0, 0, 29, 19})), std::sqrt(0.3 * 0.3 + 0.4 * 0.4), 1e-12);
}

TEST_F(VectPolyMeasure, SelectionAreaAndCentroidFromPolygonsOrTheMask) {
  Load(200, 150);
  v_->SetSelectionBase(lksbBitmap);
  // Two squares of the same orientation: the areas add up, the centroid is
  // that of the first square.
  for (const TPoint& p : {TPoint{10, 10}, TPoint{30, 10}, TPoint{30, 30}, TPoint{10, 30}}) v_->AddSelPointEx(p.X, p.Y);
  v_->AddSelBreakEx();
  for (const TPoint& p : {TPoint{100, 100}, TPoint{110, 100}, TPoint{110, 110}, TPoint{100, 110}})
    v_->AddSelPointEx(p.X, p.Y);
  ASSERT_EQ(v_->GetPolySelCount(), 9);
  EXPECT_NEAR(v_->GetSelectionArea(), 400 + 100, 1e-9);
  EXPECT_EQ(v_->GetSelectionCentroid(), (TPoint{20, 20}));
  // A first polygon of no area gives the centroid (0, 0).
  v_->DeSelect();
  for (const TPoint& p : {TPoint{10, 10}, TPoint{20, 10}, TPoint{30, 10}}) v_->AddSelPointEx(p.X, p.Y);
  EXPECT_EQ(v_->GetSelectionArea(), 0);
  EXPECT_EQ(v_->GetSelectionCentroid(), (TPoint{0, 0}));

  // Without an outline the set pixels of a 1-bit mask count; the centroid
  // is their mean plus one, rounded.
  v_->DeSelect();
  ASSERT_EQ(v_->GetPolySelCount(), 0);
  TLKMask* m = v_->GetSelectionMask();
  for (Integer y = 40; y < 50; ++y)
    for (Integer x = 60; x < 65; ++x) m->SetPixel(x, y, 1);
  m->SetPixel(80, 40, 1);
  m->SyncRect();
  v_->SelectCustom();
  ASSERT_TRUE(v_->GetSelected());
  ASSERT_EQ(v_->GetPolySelCount(), 0);
  EXPECT_NEAR(v_->GetSelectionArea(), 51, 1e-9);
  // Mean x = (10 * (60 + ... + 64) + 80) / 51, mean y = (5 * (40 + ... + 49) + 40) / 51.
  const double mx = (10.0 * 310 + 80) / 51, my = (5.0 * 445 + 40) / 51;
  EXPECT_EQ(v_->GetSelectionCentroid(), (TPoint{Integer(std::lround(mx + 1)), Integer(std::lround(my + 1))}));
  v_->SetDPI(254, 254);
  v_->SetMUnit(lkuCENTIMETERS);
  EXPECT_NEAR(v_->GetSelectionArea(), 51 * 0.0001, 1e-12);
  // An 8-bit mask measures 0.
  v_->DeSelect();
  v_->SetSelectionMaskDepth(8);
  m = v_->GetSelectionMask();
  m->SetPixel(10, 10, 255);
  m->SyncRect();
  v_->SelectCustom();
  ASSERT_TRUE(v_->GetSelected());
  EXPECT_EQ(v_->GetSelectionArea(), 0);
  EXPECT_EQ(v_->GetSelectionCentroid(), (TPoint{0, 0}));
}

}  // namespace vect_polymeasure_test
