// The dialogs' small controls: palette dialog, histogram, HSV picker, ruler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkcolorconv.h"
#include "dialogs/lkhistogrambox.h"
#include "dialogs/lkhsvbox.h"
#include "dialogs/lkpalettedialog.h"
#include "dialogs/lkrulerbox.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"

namespace {

class Boxes : public ::testing::Test {
 protected:
  void TearDown() override { TestHooks::Reset(); }
};

// ---- palette dialog

TEST_F(Boxes, PaletteDialogLaysOutSwatchesAndReturnsTheHoveredOne) {
  std::vector<TRGB> pal(256);
  for (int i = 0; i < 256; ++i) pal[i] = TRGB{Byte(i), Byte(255 - i), Byte(i / 2)};
  TLumerakPaletteDialog d;
  d.SetPalette(pal.data(), 256);
  EXPECT_EQ(d.GetCaption(), "Palette");
  EXPECT_EQ(d.GetCancelButton()->GetTop(), 136);
  // 8 rows of 32 above the cancel button.
  EXPECT_EQ(TLumerakPaletteDialog::SwatchRect(255).Bottom, 7 * 16 + 16);
  EXPECT_LT(TLumerakPaletteDialog::SwatchRect(255).Bottom, 136);
  EXPECT_EQ(d.SwatchAt(1, 1), 0);
  EXPECT_EQ(d.SwatchAt(16 * 31 + 1, 16 * 7 + 1), 255);
  EXPECT_EQ(d.SwatchAt(5, 16 * 8 + 5), -1) << "below the last row";

  // A click before any swatch was under the mouse chooses nothing and the
  // form stays open; moving off the swatches keeps the last one.
  TestHooks::PushModalStep([&](TCustomForm*) {
    d.FormClick();
    EXPECT_EQ(d.GetModalResult(), mrNone);
    d.FormMouseMove(16 * 3 + 5, 16 * 1 + 5);  // swatch 35
    d.FormMouseMove(400, 180);                // off the swatches
    EXPECT_EQ(d.GetCurrent(), 35);
    d.FormClick();
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.GetSelectedColor(), TRGB2TColor(pal[35]));

  // The current swatch is framed black, the others white.
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(520, 160);
  d.FormPaint(shot.GetCanvas());
  const TRect cur = TLumerakPaletteDialog::SwatchRect(35), other = TLumerakPaletteDialog::SwatchRect(36);
  EXPECT_EQ(shot.GetCanvas()->GetPixel(cur.Left, cur.Top), clBlack);
  EXPECT_EQ(shot.GetCanvas()->GetPixel(other.Left, other.Top), clWhite);
  EXPECT_EQ(shot.GetCanvas()->GetPixel(cur.Left + 5, cur.Top + 5), TRGB2TColor(pal[35]));

  TLumerakPaletteDialog two;
  two.SetPalette(pal.data(), 2);
  EXPECT_EQ(two.SwatchAt(16 + 5, 5), 1);
  EXPECT_EQ(two.SwatchAt(32 + 5, 5), -1);
}

// ---- histogram box

struct TProcFixture {
  TLKBitmap Bitmap;
  TLumerakProc Proc;
  explicit TProcFixture(const std::vector<TRGB>& Pixels) {
    Bitmap.Allocate(static_cast<Integer>(Pixels.size()), 1, lk24RGB);
    for (Integer x = 0; x < Bitmap.GetWidth(); ++x) Bitmap.SetPixels_lk24RGB(x, 0, Pixels[x]);
    Proc.SetAttachedLKBitmap(&Bitmap);
  }
};

TEST_F(Boxes, HistogramBoxDrawsOnlyTheBackgroundWithoutData) {
  THistogramBox box;
  box.SetBackground(clSilver);
  box.Update();
  TCanvas* c = box.GetBitmap()->GetCanvas();
  for (TPoint p : {TPoint{0, 0}, TPoint{128, 50}, TPoint{255, 104}}) EXPECT_EQ(c->GetPixel(p.X, p.Y), clSilver);
}

TEST_F(Boxes, HistogramBoxBarsRampAndLeftEdge) {
  // 1000 black pixels and one white one: the white bar rounds to 0 pixels
  // yet is drawn 1 pixel high.
  std::vector<TRGB> px(1000, TRGB{0, 0, 0});
  px.push_back(TRGB{255, 255, 255});
  TProcFixture f(px);
  TForm form;
  THistogramBox box(&form);
  box.SetParent(&form);
  box.SetLeft(7);
  box.SetLabels({});
  box.SetCompBar(false);
  box.SetAttachedLumerakProc(&f.Proc);
  box.Update();
  EXPECT_EQ(box.GetHistogramLeft(), 7) << "no labels: the graph uses the whole box";
  TCanvas* c = box.GetBitmap()->GetCanvas();
  const Integer H = box.GetBitmap()->GetHeight();
  EXPECT_EQ(c->GetPixel(0, 0), clBlack) << "level 0 bar reaches the top";
  EXPECT_EQ(c->GetPixel(255, H - 1), clBlack) << "level 255: 1-pixel bar";
  EXPECT_EQ(c->GetPixel(255, H - 2), clWhite);
  EXPECT_EQ(c->GetPixel(128, H - 1), clWhite) << "empty level";

  // With the colour ramp: the bottom rows go from black to full grey.
  box.SetCompBar(true);
  EXPECT_EQ(c->GetPixel(0, H - 1), 0x000000);
  EXPECT_EQ(c->GetPixel(128, H - 1), 0x808080);
  EXPECT_EQ(c->GetPixel(255, H - 1), 0xFFFFFF);
  // The ramp is 1.2 font heights high with a gap of two rows above it; the
  // graph ends over the gap, its 1-pixel bar on its own bottom row.
  const Integer ramp = static_cast<Integer>(std::abs(c->GetFont()->GetHeight()) * 1.2);
  const Integer graph = H - ramp - 2;
  EXPECT_EQ(c->GetPixel(128, H - ramp), 0x808080);
  EXPECT_EQ(c->GetPixel(128, H - ramp - 1), clWhite);
  EXPECT_EQ(c->GetPixel(255, graph - 1), clBlack);
  EXPECT_EQ(c->GetPixel(255, graph - 2), clWhite);
  EXPECT_EQ(c->GetPixel(255, graph), clWhite);
  EXPECT_EQ(c->GetPixel(255, graph + 1), clWhite);

  // A box wider than 511 pixels keeps the ramp's right end at 255.
  box.SetLabels({});
  box.SetBounds(7, 0, 600, 105);
  EXPECT_EQ(box.GetBitmap()->GetCanvas()->GetPixel(599, 104), 0xFFFFFF);

  // Labels move the drawing area right of the widest count.
  box.SetBounds(7, 0, 256, 105);
  box.SetLabels({hlVertical, hlHorizontal});
  EXPECT_GT(box.GetHistogramLeft(), 7 + 10);

  // The box forgets a component that goes away.
  {
    auto proc = std::make_unique<TLumerakProc>();
    box.SetAttachedLumerakProc(proc.get());
  }
  EXPECT_EQ(box.GetAttachedLumerakProc(), nullptr);
}

TEST_F(Boxes, HistogramBoxCountsTheTopLevelAndRedrawsOverItsLastGraph) {
  // One white pixel: the only count is at level 255, whose bar (the right
  // end of a 256-wide box) reaches the top.
  TProcFixture white({TRGB{255, 255, 255}});
  THistogramBox box;
  box.SetLabels({});
  box.SetCompBar(false);
  box.SetAttachedLumerakProc(&white.Proc);
  box.SetBounds(0, 0, 256, 105);
  box.Update();
  EXPECT_EQ(box.GetBitmap()->GetCanvas()->GetPixel(255, 0), clBlack);
  EXPECT_EQ(box.GetBitmap()->GetCanvas()->GetPixel(0, 104), clWhite);

  // A box taller than wide, drawn with a black picture and then without
  // one: the graph is gone to the last row.
  TProcFixture black(std::vector<TRGB>(10, TRGB{0, 0, 0}));
  box.SetAttachedLumerakProc(&black.Proc);
  box.SetBounds(0, 0, 100, 150);
  box.Update();
  ASSERT_EQ(box.GetBitmap()->GetCanvas()->GetPixel(0, 140), clBlack);
  box.SetAttachedLumerakProc(nullptr);
  box.Update();
  for (TPoint p : {TPoint{0, 0}, TPoint{0, 140}, TPoint{0, 149}})
    EXPECT_EQ(box.GetBitmap()->GetCanvas()->GetPixel(p.X, p.Y), clWhite) << p.Y;
}

TEST_F(Boxes, HistogramBoxPensLinesAndLabels) {
  // Twenty black pixels in two rows count at level 0 in every channel: each
  // channel's bar has its own pen.
  TLKBitmap picture;
  picture.Allocate(10, 2, lk24RGB);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 10; ++x) picture.SetPixels_lk24RGB(x, y, TRGB{0, 0, 0});
  TLumerakProc proc;
  proc.SetAttachedLKBitmap(&picture);
  THistogramBox box;
  box.SetLabels({});
  box.SetCompBar(false);
  box.SetAttachedLumerakProc(&proc);
  box.SetBounds(0, 0, 256, 105);
  const struct {
    THistogramKindItem Kind;
    TColor Pen;
  } pens[] = {{hkRed, clRed}, {hkGreen, TColor(0x008000)}, {hkBlue, clBlue}};
  for (const auto& p : pens) {
    box.SetHistogramKind({p.Kind});
    box.Update();
    EXPECT_EQ(box.GetBitmap()->GetCanvas()->GetPixel(0, 50), p.Pen) << int(p.Kind);
  }
  // As lines: up from the bottom row to level 0 at the top, then down to
  // the next column's empty level, through a column a bar leaves empty.
  box.SetHistogramKind({hkGray});
  box.SetHistogramStyle(hsLines);
  box.Update();
  EXPECT_EQ(box.GetBitmap()->GetCanvas()->GetPixel(0, 103), clBlack);
  EXPECT_EQ(box.GetBitmap()->GetCanvas()->GetPixel(1, 100), clBlack);
  box.SetHistogramStyle(hsBars);
  box.Update();
  EXPECT_EQ(box.GetBitmap()->GetCanvas()->GetPixel(1, 100), clWhite);
  // The counts' labels take the width of the picture's pixel count and
  // two pixels; the level labels take the text's height and two pixels,
  // with the axis on top of them.
  TCanvas* c = box.GetBitmap()->GetCanvas();
  box.SetLabels({hlVertical});
  EXPECT_EQ(box.GetHistogramLeft(), c->TextWidth("20") + 2);
  box.SetLabels({hlHorizontal});
  EXPECT_EQ(box.GetHistogramLeft(), 0);
  const Integer axis = 105 - c->TextHeight("0") - 2;
  EXPECT_EQ(c->GetPixel(100, axis), clBlack);
  EXPECT_EQ(c->GetPixel(100, axis - 1), clWhite);
}

// ---- HSV box

class TTestHSV : public THSVBox {
 public:
  using THSVBox::MouseDown;
  using THSVBox::MouseMove;
  using THSVBox::MouseUp;
  using THSVBox::THSVBox;
};

TEST_F(Boxes, HSVBoxLimitsValuesAndFiresOnlyForMousePicks) {
  TForm form;
  TTestHSV box(&form);
  box.SetParent(&form);
  int changes = 0;
  box.OnChange = [&](TObject*) { ++changes; };
  box.SetHue(400);
  box.SetSat(-5);
  box.SetVal(150);
  EXPECT_EQ(box.GetHue(), 359);
  EXPECT_EQ(box.GetSat(), 0);
  EXPECT_EQ(box.GetVal(), 99);
  box.SetRGB(255, 0, 0);
  box.SetColor(clBlue);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(box.GetColor(), clBlue);
  EXPECT_EQ(box.GetBlue(), 255);

  // Square 80 wide (105 - 5 - 20): a press at the top right picks full
  // saturation and value; dragging past the square's right edge keeps
  // saturation 99 instead of reaching the hue bar.
  const Integer S = box.SquareWidth();
  ASSERT_EQ(S, 80);
  box.MouseDown(mbLeft, {}, 40, 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(box.GetVal(), 99);
  EXPECT_EQ(box.GetSat(), 50);
  const Integer hue = box.GetHue();
  box.MouseMove({ssLeft}, 95, 104);
  EXPECT_EQ(box.GetSat(), 99);
  EXPECT_EQ(box.GetVal(), 0);
  EXPECT_EQ(box.GetHue(), hue);
  box.MouseUp(mbLeft, {}, 95, 104);
  EXPECT_EQ(changes, 2);

  // The hue bar: its top is hue 359, its bottom 0.
  box.MouseDown(mbLeft, {}, 100, 0);
  EXPECT_EQ(box.GetHue(), 359);
  box.MouseMove({ssLeft}, 100, 500);
  EXPECT_EQ(box.GetHue(), 0);
  box.MouseUp(mbLeft, {}, 100, 500);
  // A press in the gap picks nothing.
  box.MouseDown(mbLeft, {}, 82, 10);
  EXPECT_EQ(changes, 4);
  box.MouseUp(mbLeft, {}, 82, 10);

  // GetColorAt follows the pick formulas.
  box.SetHue(120);
  EXPECT_EQ(box.GetColorAt(S - 1, 0), 0x00FF00);
  EXPECT_EQ(box.GetColorAt(0, 104), 0x000000);
  EXPECT_EQ(box.GetColorAt(S + 2, 0), box.GetColor()) << "outside the square";

  // Dragged inside the square, the pick follows the mouse on each axis.
  box.MouseDown(mbLeft, {}, 70, 104);
  box.MouseMove({ssLeft}, 20, 0);
  EXPECT_EQ(box.GetSat(), 25);
  EXPECT_EQ(box.GetVal(), 99);
  box.MouseUp(mbLeft, {}, 20, 0);
}

TEST_F(Boxes, HSVBoxPaintsTheSquareAndTheHueBarFromTheirFormulas) {
  // Square: saturation grows to the right, value upward from the bottom
  // row, both in whole percent of the square's size; the hue bar's hue
  // grows upward; the gap between them is the background. The points
  // lie off the grips (saturation and value 50, hue 30).
  TForm form;
  TTestHSV box(&form);
  box.SetParent(&form);
  box.SetBackground(clSilver);
  box.SetHue(30);
  box.SetSat(50);
  box.SetVal(50);
  const Integer S = box.SquareWidth(), H = box.GetBitmap()->GetHeight(), W = box.GetBitmap()->GetWidth();
  ASSERT_EQ(S, 80);
  const auto colour = [](Integer Hue, Integer Sat, Integer Val) {
    TRGB px;
    HSV2RGB(px, Hue, Sat, Val);
    return TRGB2TColor(px);
  };
  TCanvas* c = box.GetBitmap()->GetCanvas();
  const struct {
    Integer X, R;  // R: rows from the bottom
  } square[] = {{0, H - 1}, {S - 1, H - 1}, {S - 1, 21}, {20, 70}};
  for (const auto& p : square)
    EXPECT_EQ(c->GetPixel(p.X, H - 1 - p.R), colour(30, p.X * 100 / S, p.R * 100 / H)) << p.X << " " << p.R;
  for (Integer r : {0, 40, H - 1}) {
    EXPECT_EQ(c->GetPixel(W - 1, H - 1 - r), colour(r * 360 / H, 99, 99)) << r;
    EXPECT_EQ(c->GetPixel(S + 1, H - 1 - r), clSilver) << r;
  }
}

TEST_F(Boxes, HSVBoxGripsInvertAndNarrowBoxesIgnorePicks) {
  TForm form;
  TTestHSV box(&form);
  box.SetParent(&form);
  box.SetSat(50);
  box.SetVal(50);
  // The grip is drawn inverted over the square, and erasing it by drawing
  // it again leaves no trace: moving it away and back gives the same
  // picture.
  TCanvas* c = box.GetBitmap()->GetCanvas();
  auto shot = [&] {
    std::vector<TColor> px;
    for (Integer y = 0; y < 105; ++y)
      for (Integer x = 0; x < 105; ++x) px.push_back(c->GetPixel(x, y));
    return px;
  };
  const Integer x = LKRound(50 / 99.0 * 79), y = 104 - LKRound(104 * 50 / 99.0);
  EXPECT_NE(c->GetPixel(x - 3, y), box.GetColorAt(x - 3, y));
  const std::vector<TColor> before = shot();
  box.SetSat(0);
  EXPECT_NE(shot(), before);
  box.SetSat(50);
  EXPECT_EQ(shot(), before);
  // A pick with no change handler set draws the grip where it picked.
  box.SetSat(0);
  box.MouseDown(mbLeft, {}, x, y);
  box.MouseUp(mbLeft, {}, x, y);
  EXPECT_EQ(box.GetSat(), 50);
  EXPECT_EQ(box.GetVal(), 50);
  EXPECT_EQ(shot(), before);

  TTestHSV narrow(&form);
  narrow.SetParent(&form);
  narrow.SetBounds(0, 0, 26, 30);  // square 1 pixel wide
  int changes = 0;
  narrow.OnChange = [&](TObject*) { ++changes; };
  narrow.MouseDown(mbLeft, {}, 0, 5);
  narrow.MouseUp(mbLeft, {}, 0, 5);
  EXPECT_EQ(changes, 0);
}

TEST_F(Boxes, HSVBoxBarWidthGapAndBackgroundRedrawTheBox) {
  TForm form;
  TTestHSV box(&form);
  box.SetParent(&form);
  TCanvas* c = box.GetBitmap()->GetCanvas();
  box.SetHueBarWidth(-3);  // refused
  EXPECT_EQ(box.SquareWidth(), 80);
  box.SetHueBarWidth(30);
  ASSERT_EQ(box.SquareWidth(), 70);
  // The gap (columns 70..74) takes the background; the square ends before
  // it and the bar starts after it.
  box.SetBackground(clRed);
  for (Integer x = 70; x < 75; ++x) EXPECT_EQ(c->GetPixel(x, 50), clRed) << x;
  EXPECT_NE(c->GetPixel(69, 50), clRed);
  EXPECT_NE(c->GetPixel(75, 50), clRed);
  box.SetBarsDistance(-1);  // refused
  box.SetBarsDistance(0);
  ASSERT_EQ(box.SquareWidth(), 75);
  EXPECT_NE(c->GetPixel(72, 50), clRed) << "the square reaches further";
  // A press at the bar's new left edge picks a hue.
  box.MouseDown(mbLeft, {}, 75, 0);
  EXPECT_EQ(box.GetHue(), 359);
  box.MouseUp(mbLeft, {}, 75, 0);
}

// ---- ruler box

class TTestRuler : public TRulerBox {
 public:
  using TRulerBox::MouseDown;
  using TRulerBox::MouseMove;
  using TRulerBox::MouseUp;
  using TRulerBox::TRulerBox;
};

// Each grip's own limits hold all grips to them at once; the view's
// position keeps the ruler inside its range; a grip's colour fills it.
TEST_F(Boxes, RulerGripLimitsViewPositionAndGripColour) {
  TForm form;
  TTestRuler r(&form);
  r.SetParent(&form);  // 300 wide, one unit a pixel
  r.SetGripsCount(2);
  r.SetGripsPos(0, 20);
  r.SetGripsPos(1, 80);
  std::vector<std::pair<Integer, double>> events;
  r.OnRulerPosChange = [&](TObject*, Integer g) { events.push_back({g, r.GetGripsPos(g)}); };
  r.SetGripsMax(0, 10);  // minimum 0 and maximum 10: grip 0 comes down
  EXPECT_EQ(r.GetGripsMax(0), 10);
  EXPECT_EQ(r.GetGripsPos(0), 10);
  EXPECT_EQ(r.GetGripsPos(1), 80) << "a grip without a range of its own is not limited";
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), (std::pair<Integer, double>{0, 10}));
  r.SetGripsMin(1, 50);
  r.SetGripsMax(1, 60);
  EXPECT_EQ(r.GetGripsMin(1), 50);
  EXPECT_EQ(r.GetGripsPos(1), 60);
  r.SetGripsMin(7, 1);  // no such grip: nothing
  EXPECT_EQ(r.GetGripsMin(7), 0);
  r.AdjustGripLimits(7);
  r.AdjustGripLimits(-1);
  // A minimum above the maximum limits nothing until the maximum passes it.
  r.SetGripsMin(0, 40);
  r.AdjustGripLimits(0);
  EXPECT_EQ(r.GetGripsPos(0), 10);
  events.clear();
  r.SetGripsMax(0, 45);
  EXPECT_EQ(r.GetGripsPos(0), 40);
  EXPECT_EQ(events.front(), (std::pair<Integer, double>{0, 40}));
  r.SetGripsMin(0, 0);
  // The view: no limits while ViewMin is not below ViewMax; then within
  // ViewMin .. ViewMax less the width shown (300 units).
  r.SetViewPos(-40);
  EXPECT_EQ(r.GetViewPos(), -40);
  r.SetViewMin(0);
  r.SetViewMax(1000);
  r.SetViewPos(-40);
  EXPECT_EQ(r.GetViewPos(), 0);
  r.SetViewPos(900);
  EXPECT_EQ(r.GetViewPos(), 700);
  r.SetViewPos(0);
  // Grip 1, coloured, drawn filled with its colour at its place.
  r.SetGripsPos(1, 150);
  r.SetGripsCol(1, clRed);
  EXPECT_EQ(r.GetGripsCol(1), clRed);
  const TRect g = r.GetGripRect(1);
  EXPECT_EQ(r.GetBitmap()->GetCanvas()->GetPixel(r.GetXGripPos(1), g.Bottom - 3), clRed);
  r.SetGripsCol(1, clLime);
  EXPECT_EQ(r.GetBitmap()->GetCanvas()->GetPixel(r.GetXGripPos(1), g.Bottom - 3), clLime);
}

TEST_F(Boxes, RulerLimitsGripsFitsTheRangeAndLabels) {
  TForm form;
  TTestRuler r(&form);
  r.SetParent(&form);
  std::vector<std::pair<Integer, double>> events;
  r.OnRulerPosChange = [&](TObject*, Integer g) { events.push_back({g, r.GetGripsPos(g)}); };
  // No range: never limited.
  r.SetGripsPos(0, -50);
  EXPECT_EQ(r.GetGripsPos(0), -50);
  EXPECT_EQ(events.size(), 1u);
  r.SetViewMin(0);
  r.SetViewMax(255);
  events.clear();
  r.SetGripsPos(0, 300);
  EXPECT_EQ(r.GetGripsPos(0), 255);
  EXPECT_EQ(events, (std::vector<std::pair<Integer, double>>{{0, 255}, {0, 255}})) << "reported twice";
  EXPECT_EQ(r.GetGripsPos(7), 0) << "index out of range";
  r.SetGripsPos(7, 1);

  r.SetBounds(0, 0, 289, 40);
  r.SetFitInView(true);
  EXPECT_DOUBLE_EQ(r.GetDotPerUnit(), 289.0 / 255.0);
  // A range of no width keeps the pixels per unit.
  r.SetViewMax(0);
  EXPECT_DOUBLE_EQ(r.GetDotPerUnit(), 289.0 / 255.0);
  // A range longer than the ruler: below a pixel a unit, and the view goes
  // back to where the whole range shows. A ruler of no width keeps a scale.
  r.SetFitInView(false);
  r.SetViewMax(1100);
  r.SetViewMin(100);
  r.SetBounds(0, 0, 100, 40);
  r.SetDPU(1);
  r.SetViewPos(600);
  ASSERT_EQ(r.GetViewPos(), 600);
  r.SetFitInView(true);
  EXPECT_DOUBLE_EQ(r.GetDotPerUnit(), 0.1);
  EXPECT_EQ(r.GetViewPos(), 100);
  r.SetBounds(0, 0, 0, 40);
  EXPECT_EQ(r.GetDotPerUnit(), 1);
  r.SetFitInView(false);

  r.SetHexLabels(true);
  EXPECT_EQ(r.LabelText(255), "FF");
  EXPECT_EQ(r.LabelText(-16), "-10");
  EXPECT_EQ(r.LabelText(0), "0");
  r.SetHexLabels(false);
  EXPECT_EQ(r.LabelText(32), "32");
  EXPECT_EQ(r.LabelText(1.5), "1.5");
}

TEST_F(Boxes, RulerGripShapesAndHitTest) {
  TForm form;
  TTestRuler r(&form);
  r.SetParent(&form);
  r.SetGripsCount(2);
  r.SetGripsPos(0, 50);
  r.SetGripsPos(1, 52);
  const Integer R = r.GetRulerHeight();
  std::vector<TPoint> pts;
  r.GetGripPoly(0, pts);
  EXPECT_EQ(pts, (std::vector<TPoint>{{44, 39}, {56, 39}, {50, R}}));
  // Half triangles: the left or the right half of the plain one.
  r.SetGripsKind(0, gkLeftTriangle);
  r.GetGripPoly(0, pts);
  EXPECT_EQ(pts, (std::vector<TPoint>{{44, 39}, {50, 39}, {50, R}}));
  r.SetGripsKind(0, gkRightTriangle);
  r.GetGripPoly(0, pts);
  EXPECT_EQ(pts, (std::vector<TPoint>{{50, 39}, {56, 39}, {50, R}}));
  r.SetGripsKind(0, gkArrow2);
  r.GetGripPoly(0, pts);
  const Integer M2 = R + (39 - R) / 2;
  EXPECT_EQ(pts, (std::vector<TPoint>{{44, 39}, {56, 39}, {56, M2}, {50, R}, {44, M2}}));
  EXPECT_EQ(r.GetGripRect(0), (TRect{44, R, 57, 40}));
  EXPECT_EQ(r.GetClickedGrip(51, 38), 1) << "the higher grip wins";
  EXPECT_EQ(r.GetClickedGrip(200, 38), -1);
  r.SetGripsDir(gdDown);
  r.SetGripsKind(1, gkTriangle);
  r.GetGripPoly(1, pts);
  EXPECT_EQ(pts, (std::vector<TPoint>{{46, 0}, {58, 0}, {52, 39 - R}}));
  r.SetRulerDir(rdVertical);
  r.SetBounds(0, 0, 40, 300);
  r.GetGripPoly(1, pts);
  EXPECT_EQ(pts, (std::vector<TPoint>{{0, 46}, {0, 58}, {39 - R, 52}}));
}

TEST_F(Boxes, RulerClickDragAndScrollPastTheEnd) {
  TestHooks::SetManualTimers(true);
  TForm form;
  TTestRuler r(&form);
  r.SetParent(&form);
  r.SetBounds(0, 0, 100, 40);
  r.SetViewMin(0);
  r.SetViewMax(255);
  r.SetGripsPos(0, 20);
  int clicks = 0, moves = 0;
  std::vector<double> rulerClicks;
  r.OnRulerGripClick = [&](TObject*, Integer) { ++clicks; };
  r.OnRulerPosChange = [&](TObject*, Integer) { ++moves; };
  r.OnRulerClick = [&](TObject*, double v) { rulerClicks.push_back(v); };
  // Press and release on the grip without moving: a click.
  r.MouseDown(mbLeft, {}, 20, 38);
  r.MouseUp(mbLeft, {}, 20, 38);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(moves, 0);
  r.MouseUp(mbLeft, {}, 20, 38);
  EXPECT_EQ(clicks, 1) << "a release after no press is no click";
  // Moving in between: position changes instead.
  r.MouseDown(mbLeft, {}, 21, 38);
  r.MouseMove({ssLeft}, 31, 38);
  r.MouseUp(mbLeft, {}, 31, 38);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(moves, 1);
  r.MouseUp(mbLeft, {}, 21, 38);
  EXPECT_EQ(clicks, 1) << "nor one after a drag";
  EXPECT_DOUBLE_EQ(r.GetGripsPos(0), 30);
  // Outside the grips: the value under the press.
  r.MouseDown(mbLeft, {}, 70, 38);
  r.MouseUp(mbLeft, {}, 70, 38);
  EXPECT_EQ(rulerClicks, std::vector<double>{70});

  // Past the right end the ruler scrolls on a timer, one unit per tick,
  // until the button is released; the UI is not blocked meanwhile.
  r.MouseDown(mbLeft, {}, 30, 38);
  r.MouseMove({ssLeft}, 150, 38);
  EXPECT_DOUBLE_EQ(r.GetViewPos(), 1);
  TestHooks::AdvanceTimers(90);
  EXPECT_DOUBLE_EQ(r.GetViewPos(), 4);
  EXPECT_DOUBLE_EQ(r.GetGripsPos(0), 99 + 4);
  r.MouseUp(mbLeft, {}, 150, 38);
  TestHooks::AdvanceTimers(300);
  EXPECT_DOUBLE_EQ(r.GetViewPos(), 4);
  // The view stops at its range: 255 - 100 units.
  r.MouseDown(mbLeft, {}, LKRound((r.GetGripsPos(0) - 4)), 38);
  r.MouseMove({ssLeft}, 150, 38);
  TestHooks::AdvanceTimers(30 * 400);
  r.MouseUp(mbLeft, {}, 150, 38);
  EXPECT_DOUBLE_EQ(r.GetViewPos(), 155);
  EXPECT_DOUBLE_EQ(r.GetGripsPos(0), 255);
}

}  // namespace

namespace {

bool SameBitmap(TBitmap* A, TBitmap* B) {
  if (A->GetWidth() != B->GetWidth() || A->GetHeight() != B->GetHeight()) return false;
  for (Integer y = 0; y < A->GetHeight(); ++y)
    for (Integer x = 0; x < A->GetWidth(); ++x)
      if (A->GetCanvas()->GetPixel(x, y) != B->GetCanvas()->GetPixel(x, y)) return false;
  return true;
}

}  // namespace

// A grip dragged past either end scrolls the ruler by one pixel a tick, on
// either axis and at any scale, and the ruler is drawn as one set to the
// final position; back inside, the scrolling stops and the grip follows the
// pointer again, at the ends included. Only the left button drags, and a
// double click on a grip is reported with the grip.
TEST_F(Boxes, RulerScrollsPastEitherEndOnBothAxes) {
  TestHooks::SetManualTimers(true);
  struct TRow {
    TRulerDir Dir;
    double Dpu;
    Integer Way;     // -1 past the start, 1 past the end
    double GripMax;  // the grip's own range is 0 to this; 0: none
  };
  const TRow rows[] = {
      {rdHorizontal, 1, 1, 120}, {rdHorizontal, 2, -1, 0}, {rdVertical, 2, 1, 255}, {rdVertical, 1, -1, 255}};
  const Integer len = 100;
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.Dir == rdVertical ? "vertical" : "horizontal") << " dpu " << row.Dpu
                                    << " way " << row.Way);
    TForm form;
    auto setup = [&](TTestRuler& r) {
      r.SetParent(&form);
      r.SetRulerDir(row.Dir);
      if (row.Dir == rdVertical)
        r.SetBounds(0, 0, 40, len);
      else
        r.SetBounds(0, 0, len, 40);
      r.SetViewMin(0);
      r.SetViewMax(255);
      r.SetDPU(row.Dpu);
      r.SetViewPos(50);
      r.SetGripsMax(0, row.GripMax);
    };
    TTestRuler r(&form);
    setup(r);
    r.SetGripsPos(0, 50 + 60 / row.Dpu);  // 60 pixels in
    std::vector<Integer> dbl;
    r.OnRulerGripDblClick = [&](TObject*, Integer g) { dbl.push_back(g); };
    const TRect g = r.GetGripRect(0);
    const TPoint press{(g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2};
    const bool vert = row.Dir == rdVertical;
    const Integer along = vert ? press.Y : press.X, across = vert ? press.X : press.Y;
    ASSERT_NE(along, across);
    auto at = [&](Integer p) { return vert ? TPoint{across, p} : TPoint{p, across}; };
    const double grip0 = r.GetGripsPos(0), step = 1 / row.Dpu;
    auto limited = [&](double v) { return row.GripMax > 0 ? std::min(v, row.GripMax) : v; };

    // The right button drags nothing.
    r.MouseDown(mbRight, {}, press.X, press.Y);
    r.MouseMove({ssRight}, at(along + 10).X, at(along + 10).Y);
    r.MouseUp(mbRight, {}, at(along + 10).X, at(along + 10).Y);
    EXPECT_DOUBLE_EQ(r.GetGripsPos(0), grip0);

    r.MouseDown(mbLeft, {ssDouble}, press.X, press.Y);
    EXPECT_EQ(dbl, std::vector<Integer>{0});
    const TPoint out = at(row.Way < 0 ? -5 : len + 5);
    r.MouseMove({ssLeft}, out.X, out.Y);  // one step at once
    TestHooks::AdvanceTimers(60);         // two more
    const double view = 50 + row.Way * 3 * step;
    EXPECT_DOUBLE_EQ(r.GetViewPos(), view);
    const double expected = limited(row.Way < 0 ? (60 - along) / row.Dpu + view
                                                 : (len + 60 - along - 1) / row.Dpu + view);
    EXPECT_DOUBLE_EQ(r.GetGripsPos(0), expected);
    TTestRuler fresh(&form);
    setup(fresh);
    fresh.SetViewPos(view);
    fresh.SetGripsPos(0, expected);
    EXPECT_TRUE(SameBitmap(r.GetBitmap(), fresh.GetBitmap()));

    // Back inside, at the very end the pointer reached: no more scrolling.
    const Integer edge = row.Way < 0 ? 0 : len;
    r.MouseMove({ssLeft}, at(edge).X, at(edge).Y);
    TestHooks::AdvanceTimers(300);
    EXPECT_DOUBLE_EQ(r.GetViewPos(), view);
    EXPECT_DOUBLE_EQ(r.GetGripsPos(0), limited((edge + 60 - along) / row.Dpu + view));
    r.MouseUp(mbLeft, {}, at(edge).X, at(edge).Y);
    const TRect now = r.GetGripRect(0);
    r.MouseDown(mbLeft, {}, (now.Left + now.Right) / 2, (now.Top + now.Bottom) / 2);
    r.MouseUp(mbLeft, {}, (now.Left + now.Right) / 2, (now.Top + now.Bottom) / 2);
    EXPECT_EQ(dbl.size(), 1u) << "a single click is no double click";
  }
}
