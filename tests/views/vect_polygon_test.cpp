// Polygon geometry of the vector view in the cases the first geometry tests
// leave open: angle values off the axes and on them, the simplification's
// radial pass, ties and tolerance bound, triangles, the selection's
// measures with different horizontal and vertical coefficients, a mask by
// the picture's left edge, calibration refusals, and the polygon operations
// on objects that are not polylines or on points outside the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/lkmask.h"
#include "views/lkvectgeom.h"
#include "views/vect_fixture.h"

namespace vect_polygon_test {

TEST(VectPolygonGeom, AngleValuesOffAndOnTheAxes) {
  struct Row {
    TPoint P0, P1, P2;
    double Degrees;
  };
  const Row rows[] = {
      {{7, 22}, {7, 38}, {3, 18}, 11.309932474020195},
      {{0, 0}, {-10, 0}, {10, -10}, 26.565051177077994},
      // The three on one line: the value says on which side the arms lie.
      {{0, 0}, {0, 5}, {0, 10}, 180},
      {{0, 10}, {0, 0}, {0, 5}, 0},
      {{5, 0}, {0, 0}, {10, 0}, 360},
      {{0, 5}, {0, 0}, {0, 10}, 360},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.P0.X << "," << r.P0.Y << " " << r.P1.X << "," << r.P1.Y);
    EXPECT_NEAR(LKAngleDegrees(r.P0, r.P1, r.P2), r.Degrees, 1e-9);
  }
}

TEST(VectPolygonGeom, SimplificationCases) {
  struct Row {
    const char* Name;
    std::vector<TPoint> In;
    double T;
    std::vector<TPoint> Want;
  };
  const Row rows[] = {
      // All within the tolerance: the first and the last point stay.
      {"one place", {{3, 3}, {3, 3}, {3, 3}}, 0.1, {{3, 3}, {3, 3}}},
      // The last point is kept even when it lies within the tolerance.
      {"last near", {{0, 0}, {10, 0}, {10, 1}}, 2, {{0, 0}, {10, 1}}},
      // Two points equally far from the chord: the first of them is taken.
      {"tie", {{0, 0}, {3, 6}, {6, 6}, {9, 0}}, 2.9, {{0, 0}, {3, 6}, {9, 0}}},
      // A point exactly at the tolerance from the chord goes.
      {"at the bound", {{0, 0}, {1, 1}, {2, 0}}, 1, {{0, 0}, {2, 0}}},
  };
  for (const Row& r : rows) EXPECT_EQ(LKSimplifyOnce(r.In, r.T), r.Want) << r.Name;
  // A polygon already within the limit is left as it is.
  const std::vector<TPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(LKSimplify(square, 4), square);
}

TEST(VectPolygonGeom, TrianglesHaveAreaAndCentroid) {
  const TPoint t[] = {{0, 0}, {4, 0}, {0, 3}};
  EXPECT_NEAR(LKOutlineArea(t, 3, 1, 1), 6, 1e-12);
  EXPECT_EQ(LKOutlineCentroid(t, 3), (TPoint{1, 1}));
  // Twice the signed area is exactly 1 here.
  const std::vector<TLKDPoint> small{{10, 10}, {11, 10}, {10, 11}};
  EXPECT_EQ(LKPolygonCentroid(small), (TPoint{10, 10}));
}

class VectPolygon : public VectTest {
 protected:
  void MaskRect(Integer X1, Integer Y1, Integer X2, Integer Y2) {
    v_->DeSelect();
    TLKMask* m = v_->GetSelectionMask();
    for (Integer y = Y1; y <= Y2; ++y)
      for (Integer x = X1; x <= X2; ++x) m->SetPixel(x, y, 1);
    m->SyncRect();
    v_->SelectCustom();
    ASSERT_EQ(v_->GetPolySelCount(), 0);
  }
};

// 0.01 cm a pixel across and 0.02 cm down.
TEST_F(VectPolygon, SelectionMeasuresWithUnequalCoefficients) {
  Load(200, 150);
  v_->SetSelectionBase(lksbBitmap);
  v_->SetDPI(254, 127);
  v_->SetMUnit(lkuCENTIMETERS);
  // A triangle of three points is a polygon.
  for (const TPoint& p : {TPoint{10, 10}, TPoint{40, 10}, TPoint{10, 30}}) v_->AddSelPointEx(p.X, p.Y);
  ASSERT_EQ(v_->GetPolySelCount(), 3);
  EXPECT_NEAR(v_->GetSelectionArea(), 300 * 0.0002, 1e-12);
  EXPECT_EQ(v_->GetSelectionCentroid(), (TPoint{20, 16}));

  // A mask by the left edge, taller than wide: its own box bounds the count.
  MaskRect(2, 30, 4, 39);
  EXPECT_NEAR(v_->GetSelectionArea(), 30 * 0.0002, 1e-12);
  EXPECT_EQ(v_->GetSelectionCentroid(), (TPoint{4, 36}));  // mean (3, 34.5) plus one
  MaskRect(7, 30, 7, 30);
  EXPECT_EQ(v_->GetSelectionCentroid(), (TPoint{8, 31}));

  // A polyline's length and area take each axis's own coefficient.
  const Integer h = Add(lkkPOLYLINE, {0, 0, 0, 0});
  v_->SetObjPolylinePoints(h, {{0, 0}, {10, 0}, {10, 20}});
  EXPECT_NEAR(v_->GetPolylineLen(h), 10 * 0.01 + 20 * 0.02, 1e-12);
  EXPECT_NEAR(v_->GetPolylineArea(h), 100 * 0.0002, 1e-12);
}

TEST_F(VectPolygon, CalibrationRefusesWhatMeasuresNothing) {
  Load(200, 150);
  v_->SetDPI(254, 127);
  v_->SetMUnit(lkuCENTIMETERS);
  const double scale = v_->GetScale(), cx = v_->GetCoefX(), cy = v_->GetCoefY();
  ASSERT_NE(cx, cy);
  struct Row {
    Integer Pixels;
    double Length;
  };
  for (const Row& r : {Row{0, 2.5}, Row{-100, 2.5}, Row{-100, -2.5}, Row{100, 0}, Row{100, -1}}) {
    v_->SetScaleFromPixels(r.Pixels, r.Length);
    EXPECT_EQ(v_->GetScale(), scale) << r.Pixels << " " << r.Length;
  }
  // Without a selection there is no length to calibrate by, and the
  // coefficients stay as they were.
  v_->SetScaleFromSelectionLen(5);
  EXPECT_EQ(v_->GetScale(), scale);
  EXPECT_EQ(v_->GetCoefX(), cx);
  EXPECT_EQ(v_->GetCoefY(), cy);
  // One pixel and half a unit are a calibration like any other.
  v_->SetScaleFromPixels(1, 0.5);
  EXPECT_NEAR(v_->GetScale(), 50, 1e-9);
}

TEST_F(VectPolygon, PolygonOperationsOnTheirObjectsOnly) {
  Load(60, 40);
  // Points outside the picture, on each side, make nothing.
  for (const TPoint& p : {TPoint{-1, 5}, TPoint{5, -1}, TPoint{60, 5}, TPoint{5, 40}}) {
    EXPECT_EQ(v_->CreatePolygonFromEdge(p.X, p.Y, false, 10), -1) << p.X << "," << p.Y;
    EXPECT_EQ(v_->GetObjectCount(), 0);
  }
  v_->Updates = 0;
  EXPECT_GE(v_->CreatePolygonFromEdge(50, 5, false, 10), 0);
  EXPECT_GE(v_->Updates, 1);

  // Without a selection nothing is traced.
  v_->RemoveAllObjects();
  EXPECT_EQ(v_->CreatePolygonsFromSelection(), 0);
  EXPECT_EQ(v_->GetObjectCount(), 0);
  // Selections away from the corner along either axis.
  for (const TRect& r : {TRect{50, 5, 58, 12}, TRect{5, 25, 12, 38}}) {
    v_->RemoveAllObjects();
    v_->Select(r.Left, r.Top, r.Right, r.Bottom, lkspReplace);
    EXPECT_EQ(v_->CreatePolygonsFromSelection(), 1) << r.Left;
    EXPECT_EQ(v_->GetObjectCount(), 1);
  }

  // Simplifying a traced circle keeps its first point; other kinds are left.
  v_->RemoveAllObjects();
  std::vector<TPoint> circle;
  for (int i = 0; i < 100; ++i)
    circle.push_back(TPoint{static_cast<Integer>(std::lround(30 + 15 * std::cos(i * 2 * M_PI / 100))),
                            static_cast<Integer>(std::lround(20 + 15 * std::sin(i * 2 * M_PI / 100)))});
  const Integer poly = Add(lkkPOLYLINE, {0, 0, 0, 0});
  v_->SetObjPolylinePoints(poly, circle);
  v_->Updates = 0;
  v_->SimplifyPolygon(poly, 8);
  EXPECT_LE(v_->GetObjPolylinePointsCount(poly), 8);
  EXPECT_GE(v_->GetObjPolylinePointsCount(poly), 3);
  EXPECT_EQ(v_->GetObjPolylinePoints(poly, 0), circle.front());
  EXPECT_GE(v_->Updates, 1);
  const Integer box = Add(lkkBOX, {1, 2, 30, 20});
  v_->SimplifyPolygon(box, 8);
  EXPECT_EQ(v_->GetObjRect(box), (TRect{1, 2, 30, 20}));
  v_->Updates = 0;
  EXPECT_FALSE(v_->RemovePolygonJaggedEdges(box));
  EXPECT_EQ(v_->Updates, 1);
}

class VectPolygonCentred : public VectCentredTest {};

// Each screen axis converts to its own bitmap axis.
TEST_F(VectPolygonCentred, EdgePointConvertsBothAxes) {
  const TLKViewGeometry& g = v_->GetGeometry();
  EXPECT_GE(v_->CreatePolygonFromEdge(g.OffX + 5, g.OffY + 5, false, 10), 0);
}

}  // namespace vect_polygon_test
