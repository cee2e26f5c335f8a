// What measuring objects write and where: the value and unit of a
// dimension line at each resolution, unit, scale and zoom, placed at the
// first end, the middle or the second end of the line, measured on the
// picture also when it slants; bars and an angle's text at a zoom that
// differs between the axes; an angle's value
// with the degree sign at its vertex, and its arc; calibrating the scale;
// ruler ticks in every direction; where a line label's box goes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/graphics.h"
#include "views/lkvectgeom.h"
#include "views/vect_fixture.h"

namespace vect_dimension_test {

constexpr TPoint kRight{1, 0}, kLeft{-1, 0}, kDown{0, 1};

class VectDimension : public VectTest {
 protected:
  static void Whiten(TBitmap& B) {
    TCanvas* c = B.GetCanvas();
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, B.GetWidth(), B.GetHeight()});
  }
  // B's canvas with the font measures are drawn in: Font's face at its
  // height over the screen scale S (at least 3 pixels), unturned, and a
  // clear brush.
  static TCanvas* MeasureCanvas(TBitmap& B, const TLKLogFont& Font, double S, TFont& F) {
    TCanvas* c = B.GetCanvas();
    LKLogFontToFont(Font, clBlack, F);
    F.SetHeight(-std::max(3, static_cast<Integer>(std::abs(Font.lfHeight) / S)));
    F.SetOrientation(0);
    c->SetFont(&F);
    c->GetBrush()->SetStyle(bsClear);
    return c;
  }
  // Pixels of Region where Drawn differs from Alone (Skip leaves some out),
  // and in Ink those that Alone inks.
  template <typename SkipFn>
  static Integer Differing(TBitmap& Drawn, TBitmap& Alone, TRect Region, SkipFn Skip, Integer& Ink) {
    Integer differ = 0;
    Ink = 0;
    for (Integer y = Region.Top; y < Region.Bottom; ++y)
      for (Integer x = Region.Left; x < Region.Right; ++x) {
        if (Skip(x, y)) continue;
        const TColor b = Alone.GetCanvas()->GetPixel(x, y);
        differ += Drawn.GetCanvas()->GetPixel(x, y) != b;
        Ink += b != clWhite;
      }
    return differ;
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
    // The text alone.
    TFont f;
    TCanvas* c = MeasureCanvas(alone, font, r.S, f);
    const Integer L = std::abs(r.X2 - r.X1), W = c->TextWidth(r.Text);
    const Integer at = r.Type == lkrtQUOTEBEGIN ? 0 : r.Type == lkrtQUOTECENTER ? (L - W) / 2 : L - W;
    const bool left = r.X2 < r.X1;
    f.SetOrientation(left ? 1800 : 0);
    c->SetFont(&f);
    c->TextOut(left ? r.X1 - at : r.X1 + at, 100, r.Text);
    Integer ink = 0;
    const auto lineOrBar = [&](Integer x, Integer y) { return y == 100 || x == r.X1 || x == r.X2; };
    EXPECT_EQ(Differing(drawn, alone, TRect{0, 0, 400, 200}, lineOrBar, ink), 0);
    EXPECT_GT(ink, 20);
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

// A dimension line stands a bar across each of its two ends, nine pixels
// to each side, and none elsewhere along it.
TEST_F(VectDimension, DimensionBarsStandAcrossBothEnds) {
  Load(400, 300);
  struct Row {
    TPoint A, B;
  };
  const Row rows[] = {{{60, 100}, {260, 100}}, {{100, 40}, {100, 240}}, {{260, 100}, {60, 100}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.A.X << "," << r.A.Y << " " << r.B.X << "," << r.B.Y);
    TBitmap b(400, 300, pf24bit);
    Whiten(b);
    TRect rect{2000000000, 2000000000, -2000000000, -2000000000};
    v_->DrawRuler(b.GetCanvas(), r.A.X, r.A.Y, r.B.X, r.B.Y, lkuPIXELS, clBlack, 1, lkrtQUOTECENTER, 1, 1, rect,
                  nullptr);
    // Across: the unit step to the line's side.
    const bool level = r.A.Y == r.B.Y;
    const Integer ax = level ? 0 : 1, ay = level ? 1 : 0;
    const auto inked = [&](TPoint P, Integer Side) {
      return b.GetCanvas()->GetPixel(P.X + Side * ax, P.Y + Side * ay) == clBlack;
    };
    const TPoint mid{(r.A.X + r.B.X) / 2 + (level ? 30 : 0), (r.A.Y + r.B.Y) / 2 + (level ? 0 : 30)};
    for (const Integer side : {-8, -4, 4, 8}) {
      EXPECT_TRUE(inked(r.A, side)) << side;
      EXPECT_TRUE(inked(r.B, side)) << side;
      EXPECT_FALSE(inked(mid, side)) << side;
    }
  }
}

// A ruler ticks every tenth of its unit while those ticks keep a free pixel
// between them, and thins (to 5, 10, 50 ... tenths) below that and where
// its numbers thin, so that a long tick stands at each number. Its numbers
// stand at whole units, every 1, 5, 10, 50 ... units, as densely as they go
// without one touching the next, at every zoom and whichever way the ruler
// runs; the drawing holds those numbers and no other text.
TEST_F(VectDimension, RulerTicksAsDenseAsThePixelsAndNumbersThatNeverTouch) {
  Load(400, 300);
  const TLKLogFont font = *v_->GetObj(LKVTemplate)->LogFont;
  struct Row {
    const char* What;
    TLKUnits Unit;
    Integer Dpi;
    double S;            // screen scale (1 / zoom)
    TPoint Dir;          // rightward, leftward or downward
    Integer Length;      // screen pixels
    Integer FontHeight;  // of the record; 0 keeps the template's
    Integer TicksLo, TicksHi;
    Integer Numbers;     // how many numbers; 0: as many as fit
  };
  const Row rows[] = {
      // A tenth of a millimetre is 1.18 pixels at 300 dpi: ticks that close
      // would touch, every half millimetre has one; in a small font every
      // millimetre has its number.
      {"mm at 300 dpi", lkuMILLIMETERS, 300, 1, kRight, 200, -7, 34, 35, 17},
      {"mm at 300 dpi, template font", lkuMILLIMETERS, 300, 1, kRight, 200, 0, 34, 35, 0},
      {"mm at 300 dpi, template font, leftward", lkuMILLIMETERS, 300, 1, kLeft, 200, 0, 34, 35, 0},
      // 0.1 millimetre is 0.59 pixels at 150 dpi: ticks every half
      // millimetre.
      {"mm at 150 dpi", lkuMILLIMETERS, 150, 1, kRight, 200, 0, 68, 69, 0},
      // Tenths of a pixel share their pixel: ticks every 5 pixels at 100 %
      // (one pixel apart they would fill the ruler) with numbers every 50.
      // Zoomed in, the numbers grow with the zoom and stand as far apart in
      // the picture, and so do the ticks: every 5 pixels of the picture (10
      // and 20 on screen), where every whole or half pixel's tick (2 screen
      // pixels apart) would run together into a band.
      {"pixels at 100 %", lkuPIXELS, 96, 1, kRight, 600, 0, 121, 121, 0},
      {"pixels at 200 %", lkuPIXELS, 96, 0.5, kRight, 600, 0, 61, 61, 0},
      {"pixels at 400 %", lkuPIXELS, 96, 0.25, kRight, 600, 0, 31, 31, 0},
      {"pixels at 200 %, downward", lkuPIXELS, 96, 0.5, kDown, 600, 0, 61, 61, 0},
      // Numbers that keep exactly the free pixels between them (every 10
      // millimetres at 51 and 46 dpi), or whose next finer step would
      // overlap by a pixel (at 300 and 80 dpi) or keep only one free pixel
      // (at 88 dpi), whichever way the ruler runs;
      // downward a number's height counts, not its width. A millimetre is 2
      // pixels at 51 dpi: a tick each; at 46 dpi 1.8: every 5.
      {"mm at 51 dpi", lkuMILLIMETERS, 51, 1, kRight, 300, 0, 149, 150, 0},
      {"mm at 51 dpi, leftward", lkuMILLIMETERS, 51, 1, kLeft, 300, 0, 149, 150, 0},
      {"mm at 46 dpi, downward", lkuMILLIMETERS, 46, 1, kDown, 300, 0, 34, 34, 0},
      {"mm at 80 dpi, downward", lkuMILLIMETERS, 80, 1, kDown, 300, 0, 96, 96, 0},
      {"mm at 88 dpi, downward", lkuMILLIMETERS, 88, 1, kDown, 300, 0, 87, 87, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.What);
    v_->SetDPI(r.Dpi, r.Dpi);
    TLKLogFont record = font;
    if (r.FontHeight != 0) record.lfHeight = r.FontHeight;
    // Numbers stand above a level ruler and right of a downward one.
    const bool down = r.Dir.Y > 0;
    const Integer x1 = r.Dir.X < 0 ? 40 + r.Length : 40, y1 = down ? 40 : 360;
    const Integer x2 = x1 + r.Dir.X * r.Length, y2 = y1 + r.Dir.Y * r.Length;
    TBitmap drawn(720, 720, pf24bit), alone(720, 720, pf24bit);
    Whiten(drawn);
    Whiten(alone);
    TRect rect{2000000000, 2000000000, -2000000000, -2000000000};
    v_->DrawRuler(drawn.GetCanvas(), x1, y1, x2, y2, r.Unit, clBlack, 1, lkrtRULER, r.S, r.S, rect, &record);
    const auto ink = [](TBitmap& B, Integer X, Integer Y) { return B.GetCanvas()->GetPixel(X, Y) != clWhite; };

    // Ticks: the pixels just beside the line (the line's other side from
    // the numbers), one per tick.
    Integer ticks = 0;
    for (Integer i = 0; i <= r.Length; ++i) {
      const Integer x = x1 + r.Dir.X * i, y = y1 + r.Dir.Y * i;
      ticks += down ? ink(drawn, x - 1, y) : ink(drawn, x, y + 1);
    }
    EXPECT_GE(ticks, r.TicksLo);
    EXPECT_LE(ticks, r.TicksHi);

    // Numbers: unit u has its number where the number, written alone at
    // its place, is all ink in the drawing.
    double cx = 1, cy = 1;
    v_->CalcCoef(cx, cy, r.Unit);
    const double perTenth = 1 / (r.S * cx * 10);
    TFont f;
    TCanvas* c = MeasureCanvas(alone, record, r.S, f);
    const Integer H2 = 2 * c->TextHeight("0"), half = static_cast<Integer>(12 / r.S);
    const auto box = [&](Integer U) {
      const std::string text = std::to_string(U);
      const Integer at = static_cast<Integer>(10.0 * U * perTenth), C = c->TextWidth(text) / 2;
      const Integer X = down ? x1 + half + H2 : x1 + r.Dir.X * at - C;
      const Integer Y = down ? y1 + at + C + 20 : y1 - half - H2 + 20;
      return TRect{X, Y, X + c->TextWidth(text), Y + c->TextHeight(text)};
    };
    std::vector<Integer> shown;
    TBitmap one(720, 720, pf24bit);
    TFont g;
    TCanvas* oc = MeasureCanvas(one, record, r.S, g);
    for (Integer u = 0; 10.0 * u * perTenth <= r.Length; ++u) {
      const TRect b = box(u);
      oc->GetBrush()->SetStyle(bsSolid);
      oc->GetBrush()->SetColor(clWhite);
      oc->FillRect(b);
      oc->GetBrush()->SetStyle(bsClear);
      oc->TextOut(b.Left, b.Top, std::to_string(u));
      bool all = true;
      for (Integer y = std::max(b.Top, 0); y < b.Bottom && all; ++y)
        for (Integer x = std::max(b.Left, 0); x < b.Right && all; ++x)
          if (ink(one, x, y) && !ink(drawn, x, y)) all = false;
      if (!all) continue;
      shown.push_back(u);
      c->TextOut(b.Left, b.Top, std::to_string(u));
    }
    ASSERT_GE(shown.size(), 2u);
    if (r.Numbers > 0) EXPECT_EQ(static_cast<Integer>(shown.size()), r.Numbers);
    // Every multiple of one step of 1, 5, 10, 50 ... units.
    const Integer step = shown[1] - shown[0];
    EXPECT_EQ(shown[0], 0);
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i] - shown[i - 1], step) << shown[i];
    // No two touch; with the next finer step two would.
    const auto apart = [&](Integer Step) {
      for (Integer u = Step; 10.0 * u * perTenth <= r.Length; u += Step) {
        const TRect a = box(u - Step), b = box(u);
        // b follows a along the ruler.
        const bool touch = down ? b.Top < a.Bottom + 2 : r.Dir.X > 0 ? b.Left < a.Right + 2 : a.Left < b.Right + 2;
        if (touch) return false;
      }
      return true;
    };
    EXPECT_TRUE(apart(step)) << "every " << step;
    const Integer finer = step == 1 ? 0 : std::to_string(step)[0] == '1' ? step / 2 : step / 5;
    if (finer > 0) EXPECT_FALSE(apart(finer)) << "every " << finer;
    // Away from the line and its ticks the drawing is these numbers alone.
    const auto nearLine = [&](Integer x, Integer y) {
      return down ? std::abs(x - x1) <= half : std::abs(y - y1) <= half;
    };
    Integer inked = 0;
    EXPECT_EQ(Differing(drawn, alone, TRect{0, 0, 720, 720}, nearLine, inked), 0);
  }
}

// A dimension line's value is measured on the picture: the same line reads
// the same at every zoom (on screen its ends move by whole pixels).
TEST_F(VectDimension, DimensionValueIsTheSameAtEveryZoom) {
  Load(400, 300);
  const Integer h = Add(lkkRULER, {20, 100, 219, 100});
  v_->SetObjKind(h, lkkRULER);  // takes the template's font record
  v_->SetObjRulerType(h, lkrtQUOTEBEGIN);
  v_->SetObjRulerUnit(h, lkuPIXELS);
  const TLKLogFont font = *v_->GetObj(h)->LogFont;
  for (const double zoom : {100.0, 33.3, 70.0, 150.0, 400.0}) {
    SCOPED_TRACE(zoom);
    v_->SetZoom(zoom);
    v_->SetViewXY(0, 0);
    TBitmap drawn(1000, 600, pf24bit), alone(1000, 600, pf24bit);
    Whiten(drawn);
    Whiten(alone);
    v_->DrawObject(*v_->GetObj(h), h, &drawn, false, true, nullptr, 1, false);
    // 200 pixels across and the line's one pixel of height.
    const Integer sx1 = v_->XBmp2Scr(20), sx2 = v_->XBmp2Scr(219), sy = v_->YBmp2Scr(100);
    TFont f;
    MeasureCanvas(alone, font, 100 / zoom, f)->TextOut(sx1, sy, " 200.00 pixels");
    Integer ink = 0;
    const auto lineOrBar = [&](Integer x, Integer y) { return std::abs(y - sy) <= 1 || x == sx1 || x >= sx2; };
    EXPECT_EQ(Differing(drawn, alone, TRect{0, 0, 1000, 600}, lineOrBar, ink), 0);
    EXPECT_GT(ink, 20);
  }
  v_->SetZoom(100);
}

// At a zoom that differs between the axes, a measuring object takes each
// axis's own zoom: a dimension line's bars are nine pixels of the picture
// long on screen across (an upright line's) and down (a level line's), and
// an angle writes its value in its font at its height times the zoom down.
TEST_F(VectDimension, MeasuresFollowTheZoomOfTheirOwnAxis) {
  Load(400, 300);
  const Integer level = Add(lkkRULER, {20, 100, 120, 100}), upright = Add(lkkRULER, {60, 120, 60, 220});
  const Integer angle = Add(lkkANGLE, {100, 50, 100, 50});
  // The kinds again: measuring objects take the template's font record.
  v_->SetObjKind(level, lkkRULER);
  v_->SetObjKind(upright, lkkRULER);
  v_->SetObjKind(angle, lkkANGLE);
  for (const Integer h : {level, upright}) {
    v_->SetObjRulerType(h, lkrtQUOTECENTER);
    v_->SetObjRulerUnit(h, lkuPIXELS);
  }
  v_->SetObjAnglePoints(angle, {100, 20}, {100, 50}, {70, 50});  // arms up and left of the vertex
  const TLKLogFont font = *v_->GetObj(angle)->LogFont;
  struct Zoom {
    double X, Y;
  };
  for (const Zoom z : {Zoom{200, 100}, Zoom{100, 200}, Zoom{300, 150}}) {
    SCOPED_TRACE(testing::Message() << z.X << " x " << z.Y);
    v_->SetZoomX(z.X);
    v_->SetZoomY(z.Y);
    v_->SetViewXY(0, 0);
    ASSERT_EQ(v_->GetZoomX(), z.X);
    ASSERT_EQ(v_->GetZoomY(), z.Y);
    TBitmap drawn(1000, 800, pf24bit);
    Whiten(drawn);
    for (const Integer h : {level, upright}) v_->DrawObject(*v_->GetObj(h), h, &drawn, false, true, nullptr, 1, false);
    const auto inked = [&](Integer X, Integer Y) { return drawn.GetCanvas()->GetPixel(X, Y) == clBlack; };
    // The level line's bar at its first end, upward; the upright line's at
    // its first end, to the right (each bar's last pixel is left out at the
    // other side).
    const Integer down = static_cast<Integer>(9 * z.Y / 100), across = static_cast<Integer>(9 * z.X / 100);
    const Integer lx = v_->XBmp2Scr(20), ly = v_->YBmp2Scr(100), ux = v_->XBmp2Scr(60), uy = v_->YBmp2Scr(120);
    EXPECT_TRUE(inked(lx, ly - down));
    EXPECT_FALSE(inked(lx, ly - down - 1));
    EXPECT_TRUE(inked(ux + across, uy));
    EXPECT_FALSE(inked(ux + across + 1, uy));
    // The angle's value right of and below its vertex, as the text alone.
    TBitmap shown(1000, 800, pf24bit), alone(1000, 800, pf24bit);
    Whiten(shown);
    Whiten(alone);
    v_->DrawObject(*v_->GetObj(angle), angle, &shown, false, true, nullptr, 1, false);
    const Integer vx = v_->XBmp2Scr(100), vy = v_->YBmp2Scr(50);
    TFont f;
    MeasureCanvas(alone, font, 100 / z.Y, f)->TextOut(vx, vy, "90.00\xC2\xB0");
    Integer ink = 0;
    EXPECT_EQ(Differing(shown, alone, TRect{vx + 1, vy + 1, 1000, 800}, [](Integer, Integer) { return false; }, ink),
              0);
    EXPECT_GT(ink, 20);
  }
  v_->SetZoom(100);
}

// A slanted dimension line reads its value from the picture's ends across
// and down: at 100 % it writes what its ends on the screen give.
TEST_F(VectDimension, SlantedDimensionValueFromThePictureEnds) {
  Load(400, 300);
  const TRect lines[] = {{20, 20, 119, 69}, {30, 200, 90, 40}, {300, 50, 150, 250}};
  for (const TRect& l : lines) {
    SCOPED_TRACE(testing::Message() << l.Left << "," << l.Top << " " << l.Right << "," << l.Bottom);
    v_->RemoveAllObjects();
    const Integer h = Add(lkkRULER, l);
    v_->SetObjKind(h, lkkRULER);
    v_->SetObjRulerType(h, lkrtQUOTEBEGIN);
    v_->SetObjRulerUnit(h, lkuPIXELS);
    v_->SetObjRect(h, l);  // as given, ends in this order
    const TLKVObject& o = *v_->GetObj(h);
    ASSERT_EQ((TRect{o.X1, o.Y1, o.X2, o.Y2}), l);
    TBitmap drawn(400, 300, pf24bit), screen(400, 300, pf24bit);
    Whiten(drawn);
    Whiten(screen);
    v_->DrawObject(*v_->GetObj(h), h, &drawn, false, true, nullptr, 1, false);
    TRect rect{2000000000, 2000000000, -2000000000, -2000000000};
    v_->DrawRuler(screen.GetCanvas(), l.Left, l.Top, l.Right, l.Bottom, lkuPIXELS, o.PenColor, o.PenWidth, lkrtQUOTEBEGIN,
                  1, 1, rect, &*o.LogFont);
    Integer ink = 0;
    EXPECT_EQ(Differing(drawn, screen, TRect{0, 0, 400, 300}, [](Integer, Integer) { return false; }, ink), 0);
    EXPECT_GT(ink, 40);
  }
}

// An angle writes its value with the view's digits and a degree sign at
// its vertex, in its font at its height over the scale; its arc runs
// counter-clockwise from the first arm to the second, here away from the
// text.
TEST_F(VectDimension, AngleValueTextAtTheVertex) {
  Load(400, 300);
  struct Row {
    TPoint P0, P2;  // the vertex is (200, 200)
    Integer Digits;
    double S;
    const char* Text;
  };
  const Row rows[] = {
      {{200, 100}, {100, 200}, 2, 1, "90.00\xC2\xB0"},
      {{100, 100}, {100, 200}, 2, 1, "45.00\xC2\xB0"},
      {{100, 142}, {100, 200}, 3, 1, "30.114\xC2\xB0"},
      {{100, 142}, {100, 200}, 1, 0.5, "30.1\xC2\xB0"},  // at 200 %: twice the height
  };
  TLKLogFont font = *v_->GetObj(LKVTemplate)->LogFont;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Text);
    v_->SetFloatDigits(r.Digits);
    TBitmap drawn(400, 300, pf24bit), alone(400, 300, pf24bit);
    Whiten(drawn);
    Whiten(alone);
    const TPoint pts[3] = {r.P0, {200, 200}, r.P2};
    TRect rect{2000000000, 2000000000, -2000000000, -2000000000};
    v_->DrawAngle(drawn.GetCanvas(), pts, clBlack, 1, rect, false, 1, r.S, r.S, &font);
    TFont f;
    MeasureCanvas(alone, font, r.S, f)->TextOut(200, 200, r.Text);
    Integer ink = 0;
    EXPECT_EQ(Differing(drawn, alone, TRect{201, 201, 400, 300}, [](Integer, Integer) { return false; }, ink), 0);
    EXPECT_GT(ink, 20);
    // The arc: radius a quarter of the shorter arm, between the arms.
    const Integer rad = static_cast<Integer>(std::min(std::hypot(r.P0.X - 200, r.P0.Y - 200), 100.0)) / 4;
    const double mid = (std::atan2(200 - r.P0.Y, r.P0.X - 200.0) + M_PI) / 2;  // halfway to the left arm
    const Integer ax = 200 + static_cast<Integer>(std::lround(rad * std::cos(mid))),
                  ay = 200 - static_cast<Integer>(std::lround(rad * std::sin(mid)));
    Integer arc = 0;
    for (Integer y = ay - 1; y <= ay + 1; ++y)
      for (Integer x = ax - 1; x <= ax + 1; ++x) arc += drawn.GetCanvas()->GetPixel(x, y) == clBlack;
    EXPECT_GT(arc, 0);
  }
  v_->SetFloatDigits(2);
}

// A line label's box sits beside the label end, away from the line, in
// each of the four quarters the line can run to; with the label at the
// end, beside the second point.
TEST_F(VectDimension, LineLabelBoxAwayFromTheLine) {
  Load(400, 300);
  const Integer h = Add(lkkLINELABEL, {0, 0, 1, 1});
  v_->SetObjKind(h, lkkLINELABEL);
  v_->SetObjText(h, "Tag");
  TLKVObject& o = *v_->GetObj(h);
  const TPoint ends[] = {{300, 250}, {100, 250}, {300, 50}, {100, 50}};
  for (const TLKLabelPos pos : {lklBegin, lklEnd})
    for (const TPoint e : ends) {
      SCOPED_TRACE(testing::Message() << e.X << "," << e.Y << " end " << int(pos));
      o.LabelPos = pos;
      const TPoint first{200, 150}, second = e;
      // a: the label end; b: the line's other end.
      const TPoint a = pos == lklBegin ? first : second, b = pos == lklBegin ? second : first;
      TBitmap t(400, 300, pf24bit);
      TRect r{2000000000, 2000000000, -2000000000, -2000000000};
      v_->DrawObjectLineLabel(t.GetCanvas(), first.X, first.Y, second.X, second.Y, o, 1.0, r);
      if (a.X < b.X)
        EXPECT_EQ(r.Right, a.X + 1);
      else
        EXPECT_EQ(r.Left, a.X);
      if (a.Y < b.Y)
        EXPECT_EQ(r.Bottom, a.Y + 1);
      else
        EXPECT_EQ(r.Top, a.Y);
      EXPECT_GT(r.Right - r.Left, 10);
    }
}

// A ruler writes the whole units at its long ticks: the number's top-left
// corner lies twice the text height beyond the tick's end on the tick's
// side, moved by half the text width, and 20 pixels down; a line running
// down-right takes the text's width the other way.
TEST_F(VectDimension, RulerNumbersBesideTheLongTicks) {
  Load(400, 300);
  const TLKLogFont font = *v_->GetObj(LKVTemplate)->LogFont;
  struct Row {
    Integer DX, DY;  // the line runs from (100, 100) by 150 times this
    double Q;        // the side ticks and numbers stand out to
  };
  const Row rows[] = {{1, 0, 3 * M_PI / 2}, {0, 1, 0}, {1, 1, 7 * M_PI / 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.DX << "," << r.DY);
    TBitmap drawn(400, 300, pf24bit), alone(400, 300, pf24bit);
    Whiten(drawn);
    Whiten(alone);
    const Integer x1 = 100, y1 = 100, x2 = x1 + 150 * r.DX, y2 = y1 + 150 * r.DY;
    TRect rect{2000000000, 2000000000, -2000000000, -2000000000};
    v_->DrawRuler(drawn.GetCanvas(), x1, y1, x2, y2, lkuPIXELS, clBlack, 1, lkrtRULER, 1, 1, rect, &font);
    TFont f;
    TCanvas* c = MeasureCanvas(alone, font, 1, f);
    const double len = std::hypot(r.DX, r.DY), ux = r.DX / len, uy = r.DY / len;
    const double cq = std::cos(r.Q), sq = std::sin(r.Q);
    const Integer H2 = 2 * c->TextHeight("0");
    const bool downRight = r.DX > 0 && r.DY > 0;
    // Pixel units: a long tick every 50 pixels along the line.
    for (Integer units = 0; units <= 150 * len; units += 50) {
      const std::string text = std::to_string(units);
      const Integer C = c->TextWidth(text) / 2;
      const Integer bx = x1 + static_cast<Integer>(units * ux), by = y1 + static_cast<Integer>(units * uy);
      const Integer tx = bx + static_cast<Integer>(12 * cq), ty = by + static_cast<Integer>(12 * sq);
      const Integer X = downRight ? static_cast<Integer>(H2 * cq + tx - 2 * C * cq + C * sq)
                                  : static_cast<Integer>(H2 * cq + tx + C * sq);
      const Integer Y = (downRight ? static_cast<Integer>(H2 * sq + ty - C * cq)
                                   : static_cast<Integer>(H2 * sq + ty + C * cq)) + 20;
      c->TextOut(X, Y, text);
    }
    // Away from the line and its ticks.
    const auto nearLine = [&](Integer x, Integer y) { return std::abs((x - x1) * uy - (y - y1) * ux) <= 13; };
    Integer ink = 0;
    EXPECT_EQ(Differing(drawn, alone, TRect{0, 0, 400, 300}, nearLine, ink), 0);
    EXPECT_GT(ink, 40);
  }
}

}  // namespace vect_dimension_test
