// The measure hint of the vector view on its window: its colours, kept
// inside the client area, taken away again without a trace, its text open to
// the caller, and recomputed when the resolution changes along one axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/graphics.h"
#include "views/vect_fixture.h"

namespace vect_hint_test {

using Vt = TLKMouseInteractVt;

class VectHint : public VectTest {
 protected:
  std::vector<Byte> Shot() {
    TBitmap* s = v_->GetSurface();
    return std::vector<Byte>(s->ScanLine(0), s->ScanLine(0) + s->RowBytes() * s->GetHeight());
  }
};

// The hint is a light yellow box (255, 255, 96) with its text in black.
TEST_F(VectHint, DrawnAsALightYellowBoxWithBlackText) {
  Load(300, 200, TRGB{0, 0, 255});
  v_->SetMouseInteractVt(Vt{miLineLen});
  v_->HintShow(20, 20);
  ASSERT_TRUE(v_->GetHintActive());
  const TPoint at = v_->GetHintPos();
  TBitmap* s = v_->GetSurface();
  Integer yellow = 0, black = 0;
  for (Integer y = at.Y; y < std::min<Integer>(at.Y + 30, s->GetHeight()); ++y)
    for (Integer x = at.X; x < std::min<Integer>(at.X + 60, s->GetWidth()); ++x) {
      const Byte* p = s->ScanLine(y) + x * 3;
      yellow += p[0] == 96 && p[1] == 255 && p[2] == 255;
      black += p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
  EXPECT_GT(yellow, 0);
  EXPECT_GT(black, 0);
  v_->HintRestore();
}

TEST_F(VectHint, ShownInsideTheClientAreaAndTakenAwayWithoutATrace) {
  Load(300, 200);
  v_->Select(0, 0, 100, 50, lkspReplace);
  v_->MarkBackBufferDirty();
  v_->PaintNow();
  v_->SetMouseInteractVt(Vt{miLineLen});
  ASSERT_TRUE(v_->GetHintActive());
  v_->HintRestore();
  const std::vector<Byte> clean = Shot();
  // Asked for at the bottom right corner, the box moves inside; the place it
  // was drawn at is the one remembered, so taking it away restores exactly
  // what it covered.
  const Integer w = v_->GetClientWidth(), h = v_->GetClientHeight();
  v_->HintShow(w - 1, h - 1);
  const TPoint at = v_->GetHintPos();
  EXPECT_LT(at.X, w - 1);
  EXPECT_LT(at.Y, h - 1);
  EXPECT_NE(Shot(), clean);
  v_->HintRestore();
  EXPECT_EQ(Shot(), clean);
  // A second restore draws nothing: the saved background was given up.
  v_->HintRestore();
  EXPECT_EQ(Shot(), clean);
  // Moving the hint (restore, then show) leaves only the new box.
  v_->HintShow(10, 10);
  v_->UpdateHint(200, 150);
  EXPECT_EQ(v_->GetHintPos(), (TPoint{200, 150}));
  v_->HintRestore();
  EXPECT_EQ(Shot(), clean);
}

TEST_F(VectHint, TheCallerMayRewriteTheText) {
  Load(300, 200);
  v_->Select(0, 0, 100, 50, lkspReplace);
  double value = 0;
  v_->OnMeasureHint = [&](TObject*, std::string& Text, double Value) {
    value = Value;
    Text = "about " + Text;
  };
  v_->SetMouseInteractVt(Vt{miLineLen});
  EXPECT_DOUBLE_EQ(value, 300);
  EXPECT_EQ(v_->GetHintText(), "about 300.00 pixels");
}

TEST_F(VectHint, OneAxisResolutionRecomputesAndRedraws) {
  Load(300, 200);
  v_->SetMUnit(lkuINCHES);
  v_->SetDPI(100, 100);
  v_->Select(0, 0, 100, 50, lkspReplace);
  v_->SetMouseInteractVt(Vt{miLineLen});
  EXPECT_EQ(v_->GetHintText(), "3.00 inches");
  const Integer updates = v_->Updates;
  v_->SetDPIX(50);
  EXPECT_DOUBLE_EQ(v_->GetCoefX(), 1.0 / 50);
  EXPECT_DOUBLE_EQ(v_->GetCoefY(), 1.0 / 100);
  EXPECT_EQ(v_->GetHintText(), "5.00 inches");  // 200 / 50 + 100 / 100
  EXPECT_GT(v_->Updates, updates);
  v_->SetDPIY(25);
  EXPECT_DOUBLE_EQ(v_->GetCoefY(), 1.0 / 25);
  EXPECT_EQ(v_->GetHintText(), "8.00 inches");  // 200 / 50 + 100 / 25
  // A resolution of 0 is ignored and the coefficients stay.
  v_->SetDPIX(0);
  EXPECT_DOUBLE_EQ(v_->GetCoefX(), 1.0 / 50);
}

TEST_F(VectHint, NotRedrawnByAPaintRightAfterAScroll) {
  Load(1000, 800);
  v_->Select(0, 0, 100, 50, lkspReplace);
  v_->SetMouseInteractVt(Vt{miLineLen});
  ASSERT_TRUE(v_->GetHintActive());
  // Scrolling starts the countdown during which the outline waits; a paint
  // in that time leaves the hint out, so nothing is saved under it.
  v_->SetViewXY(10, 10);
  v_->MarkBackBufferDirty();
  v_->PaintNow();
  const std::vector<Byte> waiting = Shot();
  v_->HintRestore();
  EXPECT_EQ(Shot(), waiting);
  // Once the countdown has run out, a paint draws the hint again.
  v_->FilterTick();
  v_->FilterTick();
  v_->MarkBackBufferDirty();
  v_->PaintNow();
  const std::vector<Byte> shown = Shot();
  v_->HintRestore();
  EXPECT_NE(Shot(), shown);
}

}  // namespace vect_hint_test
