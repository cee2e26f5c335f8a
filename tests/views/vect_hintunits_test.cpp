// The measure hint against its settings and places: a change of unit,
// digits, precision or vertical resolution redraws it at once; the stand-in
// position means the last place on that axis alone; a polygon still being
// drawn measures to the mouse; a drag counts one pixel more on each axis;
// taking the hint away restores exactly what it covered and nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/graphics.h"
#include "views/vect_fixture.h"

namespace vect_hintunits_test {

using Vt = TLKMouseInteractVt;
constexpr Integer kLastPos = -1000000;

class VectHintUnits : public VectTest {
 protected:
  std::vector<Byte> Shot() {
    TBitmap* s = v_->GetSurface();
    return std::vector<Byte>(s->ScanLine(0), s->ScanLine(0) + s->RowBytes() * s->GetHeight());
  }
};

TEST_F(VectHintUnits, EachSettingRedrawsTheHintAtOnce) {
  Load(300, 200);
  v_->SetDPI(100, 100);
  v_->Select(0, 0, 100, 50, lkspReplace);
  v_->SetMouseInteractVt(Vt{miLineLen});
  EXPECT_EQ(v_->GetHintText(), "300.00 pixels");
  v_->SetMUnit(lkuINCHES);
  EXPECT_EQ(v_->GetHintText(), "3.00 inches");
  v_->SetFloatDigits(1);
  EXPECT_EQ(v_->GetHintText(), "3.0 inches");
  v_->SetMUnit(lkuPIXELS);
  v_->SetFloatPrecision(2);  // 300 has three digits before the point
  EXPECT_EQ(v_->GetHintText(), "3.0e+02 pixels");
  v_->SetFloatPrecision(15);
  v_->SetMUnit(lkuINCHES);
  const Integer updates = v_->Updates;
  v_->SetDPIY(50);
  EXPECT_EQ(v_->GetHintText(), "4.0 inches");  // 200 / 100 + 100 / 50
  EXPECT_GT(v_->Updates, updates);
}

TEST_F(VectHintUnits, TheStandInPositionKeepsTheLastPlaceOnItsAxisOnly) {
  Load(300, 200);
  v_->Select(0, 0, 100, 50, lkspReplace);
  v_->SetMouseInteractVt(Vt{miLineLen});
  v_->HintShow(50, 60);
  ASSERT_EQ(v_->GetHintPos(), (TPoint{50, 60}));
  v_->HintShow(kLastPos, 20);
  EXPECT_EQ(v_->GetHintPos(), (TPoint{50, 20}));
  v_->HintShow(70, kLastPos);
  EXPECT_EQ(v_->GetHintPos(), (TPoint{70, 20}));
  v_->HintShow(-5, -7);
  EXPECT_EQ(v_->GetHintPos(), (TPoint{0, 0}));
}

TEST_F(VectHintUnits, APolygonBeingDrawnMeasuresToTheMouse) {
  Load(300, 200);
  v_->SetMouseInteract({miSelectPolygon});
  for (TPoint p : {TPoint{20, 20}, TPoint{120, 20}, TPoint{120, 80}}) Click(p.X, p.Y);
  v_->MouseMove({}, 20, 60);
  // 100 across, 60 down, then to the mouse; the polygon is not closed yet.
  const double toMouse = std::sqrt(100.0 * 100 + 20 * 20);
  EXPECT_NEAR(v_->GetSelectionLen(), 100 + 60 + toMouse, 1e-9);
  v_->MeasureToMouse = false;
  EXPECT_NEAR(v_->GetSelectionLen(), 160, 1e-9);
}

TEST_F(VectHintUnits, ADragCountsOnePixelMoreOnEachAxis) {
  Load(300, 200);
  double ended = -1;
  v_->OnDragLenEnd = [&](TObject*, double V) { ended = V; };
  v_->SetMouseInteractVt(Vt{miDragLen});
  Drag({{10, 10}, {10, 59}});
  EXPECT_NEAR(ended, std::sqrt(1 + 50.0 * 50), 1e-9);
  Drag({{40, 70}, {10, 30}});
  EXPECT_NEAR(ended, std::sqrt(31.0 * 31 + 41.0 * 41), 1e-9);
  // In inches at 100 x 50 DPI and 200 %: each axis in its own resolution,
  // the zoom taken out.
  v_->SetDPI(100, 50);
  v_->SetMUnit(lkuINCHES);
  v_->SetZoom(200);
  Drag({{10, 10}, {109, 59}});
  EXPECT_NEAR(ended, std::sqrt(0.5 * 0.5 + 0.5 * 0.5), 1e-9);
}

TEST_F(VectHintUnits, TakingTheHintAwayRestoresWhatItCoveredAndNothingMore) {
  Load(300, 200);
  v_->Select(0, 0, 100, 50, lkspReplace);
  v_->MarkBackBufferDirty();
  v_->PaintNow();
  v_->SetMouseInteractVt(Vt{miLineLen});
  v_->HintRestore();
  const std::vector<Byte> clean = Shot();
  // Whatever copy mode the window's canvas was left in, the covered pixels
  // come back as they were.
  v_->HintShow(40, 40);
  ASSERT_NE(Shot(), clean);
  v_->GetCanvas()->SetCopyMode(cmSrcInvert);
  v_->HintRestore();
  EXPECT_EQ(Shot(), clean);
  v_->GetCanvas()->SetCopyMode(cmSrcCopy);
  // Moving it takes the old box away before the new one is drawn.
  v_->HintShow(40, 40);
  v_->UpdateHint(200, 150);
  v_->HintRestore();
  EXPECT_EQ(Shot(), clean);
  // With nothing saved, a restore leaves the window as it is now, also
  // where the hint was.
  TBitmap* s = v_->GetSurface();
  const TPoint at = v_->GetHintPos();
  for (Integer y = at.Y; y < at.Y + 10; ++y)
    for (Integer x = at.X; x < at.X + 10; ++x) s->ScanLine(y)[x * 3 + 1] ^= 0x5A;
  const std::vector<Byte> marked = Shot();
  v_->HintRestore();
  EXPECT_EQ(Shot(), marked);
}

}  // namespace vect_hintunits_test
