// What measuring objects write and where: the value and unit of a
// dimension line at each resolution, unit, scale and zoom, placed at the
// first end, the middle or the second end of the line; the angle value by
// its orientation rules; calibrating the scale from a length in pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/graphics.h"
#include "views/lkvectgeom.h"
#include "views/vect_fixture.h"

namespace vect_dimension_test {

class VectDimension : public VectTest {
 protected:
  static void Whiten(TBitmap& B) {
    TCanvas* c = B.GetCanvas();
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, B.GetWidth(), B.GetHeight()});
  }
};

// A dimension line drawn at screen scale S (the inverse of the zoom) shows
// exactly the given text: the same text drawn alone, in the same font, at
// the place its type gives, matches the drawing everywhere but on the
// line's row and the bars' columns.
TEST_F(VectDimension, ValueUnitAndPlaceOfTheText) {
  Load(400, 200);
  struct Row {
    TLKUnits Unit;
    Integer Dpi;
    double Scale;   // units per pixel of the calibration
    double S;       // screen scale (1 / zoom)
    Integer X1, X2; // the line runs along y = 100
    TLKVRulerType Type;
    const char* Text;
  };
  const Row rows[] = {
      // 200 pixels across and the one-pixel height: sqrt(200^2 + 1^2).
      {lkuPIXELS, 96, 1, 1, 20, 219, lkrtQUOTEBEGIN, " 200.00 pixels"},
      {lkuCENTIMETERS, 254, 1, 1, 20, 219, lkrtQUOTEBEGIN, " 2.00 cm"},
      {lkuMILLIMETERS, 254, 1, 1, 20, 219, lkrtQUOTECENTER, "20.00 mm"},
      {lkuINCHES, 100, 1, 1, 20, 219, lkrtQUOTEEND, "2.00 inches "},
      {lkuMETERS, 254, 1, 1, 20, 219, lkrtQUOTEBEGIN, " 0.02 mt"},
      {lkuMICRONS, 254, 1, 1, 20, 219, lkrtQUOTECENTER, "20000.25 microns"},
      // The calibration multiplies: sqrt(500^2 + 2.5^2).
      {lkuPIXELS, 96, 2.5, 1, 20, 219, lkrtQUOTEBEGIN, " 500.01 pixels"},
      // At 50 % zoom 100 screen pixels are 200 picture pixels:
      // sqrt(200^2 + 2^2).
      {lkuPIXELS, 96, 1, 2, 20, 119, lkrtQUOTEEND, "200.01 pixels "},
      // Leftward the same length; the text runs from the first end, turned
      // upside down.
      {lkuPIXELS, 96, 1, 1, 219, 20, lkrtQUOTEBEGIN, " 200.00 pixels"},
  };
  const TLKLogFont font = *v_->GetObj(LKVTemplate)->LogFont;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Text);
    v_->SetDPI(r.Dpi, r.Dpi);
    v_->SetScale(r.Scale);
    TBitmap drawn(400, 200, pf24bit), alone(400, 200, pf24bit);
    Whiten(drawn);
    Whiten(alone);
    TRect rect{2000000000, 2000000000, -2000000000, -2000000000};
    v_->DrawRuler(drawn.GetCanvas(), r.X1, 100, r.X2, 100, r.Unit, clBlack, 1, r.Type, r.S, r.S, rect, &font);
    // The text alone: the record's face at its height over the scale.
    TCanvas* c = alone.GetCanvas();
    TFont f;
    LKLogFontToFont(font, clBlack, f);
    f.SetHeight(-std::max(3, static_cast<Integer>(std::abs(font.lfHeight) / r.S)));
    f.SetOrientation(0);
    c->SetFont(&f);
    c->GetBrush()->SetStyle(bsClear);
    const Integer L = std::abs(r.X2 - r.X1), W = c->TextWidth(r.Text);
    const Integer at = r.Type == lkrtQUOTEBEGIN ? 0 : r.Type == lkrtQUOTECENTER ? (L - W) / 2 : L - W;
    const bool left = r.X2 < r.X1;
    f.SetOrientation(left ? 1800 : 0);
    c->SetFont(&f);
    c->TextOut(left ? r.X1 - at : r.X1 + at, 100, r.Text);
    Integer differ = 0, ink = 0;
    for (Integer y = 0; y < 200; ++y)
      for (Integer x = 0; x < 400; ++x) {
        if (y == 100 || x == r.X1 || x == r.X2) continue;
        const TColor a = drawn.GetCanvas()->GetPixel(x, y), b = c->GetPixel(x, y);
        differ += a != b;
        ink += b != clWhite;
      }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(differ, 0);
  }
}

// Each way of setting the scale shows at once in the measure hint at its
// place and repaints: the 300-pixel outline of a selection at 254 dpi.
TEST_F(VectDimension, ScaleSettersRedrawTheHintAndUpdate) {
  Load(300, 200);
  v_->SetDPI(254, 254);
  v_->SetMUnit(lkuCENTIMETERS);
  v_->Select(0, 0, 100, 50, lkspReplace);
  v_->SetMouseInteractVt(TLKMouseInteractVt{miLineLen});
  ASSERT_EQ(v_->GetHintText(), "3.00 cm");
  struct Step {
    const char* What;
    std::function<void()> Set;
    const char* Hint;
  };
  const Step steps[] = {
      {"SetScale", [&] { v_->SetScale(2); }, "6.00 cm"},
      // 300 pixels measure 1.5 cm.
      {"SetScaleFromPixels", [&] { v_->SetScaleFromPixels(300, 1.5); }, "1.50 cm"},
      // The selection's outline, whatever the scale was, measures 4.5 cm.
      {"SetScaleFromSelectionLen", [&] { v_->SetScaleFromSelectionLen(4.5); }, "4.50 cm"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.What);
    const Integer updates = v_->Updates;
    s.Set();
    EXPECT_EQ(v_->GetHintText(), s.Hint);
    EXPECT_EQ(v_->Updates, updates + 1);
  }
  EXPECT_NEAR(v_->GetScale(), 1.5, 1e-12);  // 4.5 cm over 3 cm of the unscaled outline
}

// A ruler's ticks stand across it every tenth of its unit (here thinned to
// every 5 pixels), long ones every 50 pixels, in whichever of the eight
// directions it runs; none stand beyond its first end.
TEST_F(VectDimension, RulerTicksAlongEveryDirection) {
  Load(400, 300);
  const TPoint dirs[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
  for (const TPoint d : dirs) {
    SCOPED_TRACE(testing::Message() << d.X << "," << d.Y);
    TBitmap b(400, 300, pf24bit);
    Whiten(b);
    const Integer x1 = 200, y1 = 150, x2 = x1 + 100 * d.X, y2 = y1 + 100 * d.Y;
    TRect rect{2000000000, 2000000000, -2000000000, -2000000000};
    v_->DrawRuler(b.GetCanvas(), x1, y1, x2, y2, lkuPIXELS, clBlack, 1, lkrtRULER, 1, 1, rect, nullptr);
    const double len = std::hypot(d.X, d.Y), ux = d.X / len, uy = d.Y / len;
    // Ink within a pixel of the point at Along pixels along the line and
    // Across pixels to its side.
    const auto ink = [&](double Along, double Across) {
      const Integer x = x1 + static_cast<Integer>(Along * ux - Across * uy);
      const Integer y = y1 + static_cast<Integer>(Along * uy + Across * ux);
      for (Integer j = y - 1; j <= y + 1; ++j)
        for (Integer i = x - 1; i <= x + 1; ++i)
          if (b.GetCanvas()->GetPixel(i, j) == clBlack) return true;
      return false;
    };
    for (const double side : {-10.0, 10.0}) {
      EXPECT_TRUE(ink(0, side));      // long tick at the first end
      EXPECT_TRUE(ink(50, side));     // and 50 pixels on
      EXPECT_FALSE(ink(25, side));    // a medium tick is 8 long
      EXPECT_FALSE(ink(-50, side));   // nothing beyond the first end
    }
    EXPECT_TRUE(ink(25, 7));
    EXPECT_FALSE(ink(27.5, 6.5));     // between ticks: 5 pixels apart
  }
}

}  // namespace vect_dimension_test
