// Angle objects: a point counts as set by its x alone, and the arc at the
// vertex takes a quarter of the shorter arm as its radius, at least one
// pixel, as the drawn rectangle shows.
#include <gtest/gtest.h>

#include "views/vect_fixture.h"

namespace vect_angle_test {

using VectAngle = VectTest;

TEST_F(VectAngle, UnsetPointIsMarkedByItsX) {
  Load(200, 150);
  const Integer h = Add(lkkANGLE, {0, 0, 150, 150});
  v_->SetObjAnglePoints(h, {10, 10}, {50, 10}, {LKAngleUnset, 7});
  EXPECT_EQ(v_->GetAngleValue(h), 0);
}

// Arms run right and down from the vertex (60, 40); the arc's box is the
// only drawing left of and above the vertex.
TEST_F(VectAngle, ArcRadiusIsAQuarterOfTheShorterArm) {
  Load(200, 150);
  struct Case {
    TPoint P0, P2;
    Integer Radius;
  };
  const Case cases[] = {
      {{110, 40}, {60, 70}, 7},  // arms 50 and 30
      {{90, 40}, {60, 100}, 7},  // arms 30 and 60
      {{66, 40}, {60, 50}, 1},   // arms 6 and 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Radius);
    v_->RemoveAllObjects();
    const Integer h = Add(lkkANGLE, {60, 40, 60, 40});
    v_->SetObjAnglePoints(h, c.P0, {60, 40}, c.P2);
    v_->MarkBackBufferDirty();
    v_->PaintNow();
    const TRect r = v_->GetObj(h)->DrawnRect;
    EXPECT_EQ(r.Left, 60 - c.Radius);
    EXPECT_EQ(r.Top, 40 - c.Radius);
  }
}

}  // namespace vect_angle_test
