// Vector view operations called directly: unit coefficients, digits of the
// measure hint, calibrating from the selection, area, polyline boxes,
// angle points, lookups and drawing order, hiding, drawing all objects
// onto a picture, copying objects to another view, the change events, and
// the grips, point markers, line ends and bitmap objects on a canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/graphics.h"
#include "views/vect_fixture.h"

namespace vect_calls_test {

using Vt = TLKMouseInteractVt;

class VectCalls : public VectTest {
 protected:
  // Colour of (X, Y) of a TBitmap.
  static TColor At(TBitmap& B, Integer X, Integer Y) { return B.GetCanvas()->GetPixel(X, Y); }
  static void White(TBitmap& B) {
    B.GetCanvas()->GetBrush()->SetStyle(bsSolid);
    B.GetCanvas()->GetBrush()->SetColor(clWhite);
    B.GetCanvas()->FillRect(TRect{0, 0, B.GetWidth(), B.GetHeight()});
  }
  Integer Filled(TRect R, TColor C) {
    const Integer h = Add(lkkBOX, R);
    v_->SetObjBrushStyle(h, bsSolid);
    v_->SetObjBrushColor(h, C);
    v_->SetObjPenColor(h, C);
    return h;
  }
};

TEST_F(VectCalls, UnitCoefficientsAndHintDigits) {
  Load(300, 200);
  v_->SetDPI(200, 100);
  struct Case {
    TLKUnits Unit;
    double CX, CY;
  };
  const Case cases[] = {
      {lkuPIXELS, 1.0, 1.0},
      {lkuINCHES, 1.0 / 200, 1.0 / 100},
      {lkuCENTIMETERS, 2.54 / 200, 2.54 / 100},
      {lkuMILLIMETERS, 25.4 / 200, 25.4 / 100},
  };
  for (const Case& c : cases) {
    double cx = 0, cy = 0;
    v_->CalcCoef(cx, cy, c.Unit);
    EXPECT_NEAR(cx, c.CX, 1e-12) << int(c.Unit);
    EXPECT_NEAR(cy, c.CY, 1e-12) << int(c.Unit);
  }
  // The scale multiplies every unit but pixels' own factor.
  v_->SetScale(2);
  double cx = 0, cy = 0;
  v_->CalcCoef(cx, cy, lkuINCHES);
  EXPECT_NEAR(cx, 2.0 / 200, 1e-12);
  v_->SetScale(1);
  // The digits show at once in an active hint.
  v_->SetDPI(300, 300);
  v_->SetMUnit(lkuCENTIMETERS);
  v_->Select(0, 0, 100, 50, lkspReplace);
  v_->SetMouseInteractVt(Vt{miLineLen});
  ASSERT_TRUE(v_->GetHintActive());
  EXPECT_EQ(v_->GetHintText(), "2.54 cm");
  v_->SetFloatDigits(4);
  EXPECT_EQ(v_->GetFloatDigits(), 4);
  EXPECT_EQ(v_->GetHintText(), "2.5400 cm");
  v_->SetFloatDigits(0);
  EXPECT_EQ(v_->GetHintText(), "3 cm");
  // The hint moves where it is shown; negative places become 0.
  v_->HintShow(40, 30);
  EXPECT_EQ(v_->GetHintPos(), (TPoint{40, 30}));
  v_->HintRestore();
  v_->HintShow(-5, -7);
  EXPECT_EQ(v_->GetHintPos(), (TPoint{0, 0}));
  // An inactive hint shows nothing.
  v_->SetMouseInteractVt(Vt{});
  EXPECT_FALSE(v_->GetHintActive());
  v_->HintShow(60, 60);
  EXPECT_EQ(v_->GetHintPos(), (TPoint{0, 0}));
}

TEST_F(VectCalls, CalibrationFromTheSelectionAndItsArea) {
  Load(300, 200);
  v_->SetDPI(300, 300);
  v_->SetMUnit(lkuCENTIMETERS);
  v_->Select(0, 0, 100, 50, lkspReplace);  // 300 pixels round
  v_->SetScaleFromSelectionLen(6.0);
  EXPECT_NEAR(v_->GetCoefX() * 300, 6.0, 1e-9);
  EXPECT_NEAR(v_->GetSelectionLen(), 6.0, 1e-9);
  // The area in the square of the unit: 5000 square pixels.
  EXPECT_NEAR(v_->GetSelectionArea(), 5000 * v_->GetCoefX() * v_->GetCoefY(), 1e-9);
  v_->SetMUnit(lkuPIXELS);
  v_->SetScale(1);
  EXPECT_NEAR(v_->GetSelectionArea(), 5000, 1e-9);
  // Without a selection nothing changes.
  v_->DeSelect();
  v_->SetMUnit(lkuCENTIMETERS);
  const double before = v_->GetCoefX();
  v_->SetScaleFromSelectionLen(3.0);
  EXPECT_EQ(v_->GetCoefX(), before);
  EXPECT_EQ(v_->GetSelectionArea(), 0);
}

TEST_F(VectCalls, PolylineBoxAndAnglePoints) {
  Load(300, 200);
  const Integer h = Add(lkkPOLYLINE, {1000000, 1000000, -1000000, -1000000});
  v_->SetObjPolylinePoints(h, {{10, 10}, {50, 30}, {30, 60}});
  // Stretched twice as wide: the points follow the rectangle.
  v_->SetObjRect(h, TRect{10, 10, 90, 60});
  TLKVObject& o = *v_->GetObj(h);
  // Points moved in their own space: the box fits them again.
  o.PolyPoints[1] = TPoint{60, 30};
  v_->RecalcPolylineBox(o);
  EXPECT_EQ(o.PolyBox, (TRect{10, 10, 60, 60}));
  EXPECT_EQ(v_->GetObjRect(h), (TRect{10, 10, 110, 60}));
  EXPECT_EQ(v_->GetObjPolylinePoints(h, 1), (TPoint{110, 30}));
  const TPoint unset{LKAngleUnset, LKAngleUnset};
  struct Case {
    TPoint P[3];
    Integer N;
  };
  const Case cases[] = {
      {{unset, unset, unset}, 0},
      {{{1, 1}, unset, unset}, 1},
      {{{1, 1}, {5, 5}, unset}, 2},
      {{{1, 1}, {5, 5}, {9, 1}}, 3},
      {{{1, 1}, unset, {9, 1}}, 1},  // counting stops at the first unset one
  };
  for (const Case& c : cases) EXPECT_EQ(TLumerakVect::CountAnglePoints(c.P), c.N);
}

TEST_F(VectCalls, LookupOrderHidingAndDrawingAll) {
  Load(200, 100);
  const Integer red = Filled({10, 10, 49, 49}, clRed), blue = Filled({30, 30, 69, 69}, clBlue);
  double d = -1;
  EXPECT_EQ(v_->FindObjectAt(60, 60, d), blue);
  EXPECT_EQ(d, 0);
  v_->SelectDistanceLimit = 5;
  EXPECT_EQ(v_->FindObjectAt(180, 90, d), LKVAll);  // nothing near enough
  // The drawing order decides what lies on top.
  TBitmap pic(200, 100, pf24bit);
  White(pic);
  v_->DrawObjectAll(&pic, true, false, -1);
  EXPECT_EQ(At(pic, 40, 40), clBlue);
  EXPECT_EQ(At(pic, 15, 15), clRed);
  EXPECT_EQ(At(pic, 100, 80), clWhite);
  v_->RemoveVObject(red);
  v_->ReInsertVObject(red, 5);  // past the end: on top
  EXPECT_EQ(v_->GetObjectAt(1), red);
  White(pic);
  v_->DrawObjectAll(&pic, true, false, -1);
  EXPECT_EQ(At(pic, 40, 40), clRed);
  v_->RemoveVObject(red);
  v_->ReInsertVObject(red, 0);
  EXPECT_EQ(v_->GetObjectAt(0), red);
  // One object alone.
  White(pic);
  v_->DrawObjectAll(&pic, true, false, red);
  EXPECT_EQ(At(pic, 60, 60), clWhite);
  EXPECT_EQ(At(pic, 40, 40), clRed);
  // Hidden: nothing is drawn, on a picture or on the screen.
  const Integer updates = v_->Updates;
  v_->SetAllObjectsHidden(true);
  EXPECT_GT(v_->Updates, updates);
  White(pic);
  v_->DrawObjectAll(&pic, true, false, -1);
  EXPECT_EQ(At(pic, 40, 40), clWhite);
  const TRGB s = Pixel(40, 40);
  EXPECT_EQ(s.r + s.g + s.b, 3 * 255);
  const Integer again = v_->Updates;
  v_->SetAllObjectsHidden(true);  // no change: no repaint
  EXPECT_EQ(v_->Updates, again);
  v_->SetAllObjectsHidden(false);
  // Into a picture of another format, through a 24-bit copy.
  TLKBitmap grey(200, 100, lk8g);
  grey.Fill(255);
  v_->DrawObjectsToBitmapEx(&grey, false, blue);
  EXPECT_LT(grey.GetPixels_lk8(60, 60), 100);
  EXPECT_EQ(grey.GetPixels_lk8(15, 15), 255);
  EXPECT_EQ(grey.GetPixelFormat(), lk8g);
  // The resampling filter of bitmap objects repaints on every call.
  const Integer u = v_->Updates;
  v_->SetBitmapResampleFilter(v_->GetBitmapResampleFilter());
  EXPECT_GT(v_->Updates, u);
}

TEST_F(VectCalls, CopyingObjectsToAnotherView) {
  Load(200, 100);
  const Integer a = Filled({10, 10, 49, 49}, clRed);
  const Integer b = Add(lkkBITMAP, {60, 10, 79, 29});
  TLKBitmap p(6, 4, lk24RGB);
  p.Fill(RGB(0, 200, 0));
  v_->SetObjBitmapNU(b, &p);
  v_->SetObjName(a, "label");
  TTestVect dest;
  const Integer n = v_->CopyObjectTo(b, &dest);
  ASSERT_EQ(dest.GetObjectCount(), 1);
  EXPECT_EQ(dest.GetObjRect(n), v_->GetObjRect(b));
  ASSERT_NE(dest.GetObjBitmap(n), nullptr);
  EXPECT_NE(dest.GetObjBitmap(n), v_->GetObjBitmap(b));  // a picture of its own
  EXPECT_EQ(dest.GetObjBitmap(n)->GetPixels_lk24RGB(2, 2).g, 200);
  const Integer updates = dest.Updates;
  v_->CopyAllObjectsTo(&dest);
  EXPECT_EQ(dest.GetObjectCount(), 3);
  EXPECT_GT(dest.Updates, updates);
  EXPECT_EQ(dest.GetObjName(dest.GetObjectAt(1)), "label");
  EXPECT_EQ(dest.GetObjBrushColor(dest.GetObjectAt(1)), clRed);
  // The source keeps its objects.
  EXPECT_EQ(v_->GetObjectCount(), 2);
}

TEST_F(VectCalls, ChangeEventsComeOncePerChange) {
  Load(200, 100);
  Integer before = 0, after = 0;
  v_->OnBeforeVectorialChanged = [&](TObject*) { ++before; };
  v_->OnVectorialChanged = [&](TObject*) { ++after; };
  v_->DoBeforeVectorialChange();
  v_->DoBeforeVectorialChange();
  EXPECT_EQ(before, 1);
  v_->DoVectorialChanged();
  EXPECT_EQ(after, 1);
  v_->DoBeforeVectorialChange();
  EXPECT_EQ(before, 2);
  // The move/resize event may change the offsets.
  Integer seenGrip = -1;
  v_->OnObjectMoveResize = [&](TObject*, Integer, Integer Grip, Integer& DX, Integer& DY) {
    seenGrip = Grip;
    DX = 0;
    DY *= 2;
  };
  Integer dx = 5, dy = 3;
  v_->DoObjectMoveResize(0, 7, dx, dy);
  EXPECT_EQ(seenGrip, 7);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 6);
  v_->OnObjectMoveResize = nullptr;
  v_->DoObjectMoveResize(0, 7, dx, dy);  // no handler: offsets stay
  EXPECT_EQ(dy, 6);
}

TEST_F(VectCalls, GripsPointMarkersLineEndsAndBitmapObjects) {
  Load(200, 100);
  TBitmap pic(200, 100, pf24bit);
  White(pic);
  const Integer g = v_->GripSize;
  v_->DrawGrip(pic.GetCanvas(), 50, 50, 0);
  EXPECT_NE(At(pic, 50, 50), clWhite);
  EXPECT_EQ(At(pic, 50 + g + 2, 50), clWhite);
  // Kind 1: a diamond's outline, its middle left as it was; others: nothing.
  v_->DrawGrip(pic.GetCanvas(), 150, 50, 1);
  EXPECT_NE(At(pic, 150, 50 - g), clWhite);
  EXPECT_NE(At(pic, 150 + g, 50), clWhite);
  EXPECT_EQ(At(pic, 150, 50), clWhite);
  White(pic);
  v_->DrawGrip(pic.GetCanvas(), 50, 50, 2);
  for (Integer y = 40; y < 60; ++y)
    for (Integer x = 40; x < 60; ++x) ASSERT_EQ(At(pic, x, y), clWhite);
  // Point markers: red circles on the selected polyline's points only.
  const Integer h = Add(lkkPOLYLINE, {1000000, 1000000, -1000000, -1000000});
  v_->SetObjPolylinePoints(h, {{20, 20}, {120, 70}});
  v_->PaintNow();  // fills the screen point cache
  White(pic);
  v_->DrawPolylinePoints(pic.GetCanvas());
  EXPECT_EQ(At(pic, 20, 20), clWhite);  // not selected
  v_->AddSelObject(h);
  v_->PaintNow();
  v_->DrawPolylinePoints(pic.GetCanvas());
  EXPECT_EQ(At(pic, v_->XBmp2Scr(20), v_->YBmp2Scr(20)), clRed);
  EXPECT_EQ(At(pic, v_->XBmp2Scr(120), v_->YBmp2Scr(70)), clRed);
  // A solid arrow head at the end of a line.
  White(pic);
  TLKVObject& line = *v_->GetObj(Add(lkkLINE, {10, 50, 150, 50}));
  pic.GetCanvas()->GetPen()->SetColor(clBlack);
  pic.GetCanvas()->GetBrush()->SetStyle(bsSolid);
  pic.GetCanvas()->GetBrush()->SetColor(clBlack);
  TRect drawn{};
  v_->DrawLineShape(line, pic.GetCanvas(), 150, 50, 10, 50, lksOUTARROW, 20, 10, drawn);
  Integer head = 0, elsewhere = 0;
  for (Integer y = 30; y < 70; ++y)
    for (Integer x = 0; x < 200; ++x)
      if (At(pic, x, y) == clBlack) (x >= 125 && x <= 175 ? head : elsewhere) += 1;
  EXPECT_GT(head, 20);  // the head near the end point only, not the line
  EXPECT_EQ(elsewhere, 0);
  EXPECT_FALSE(drawn.Left == 0 && drawn.Right == 0);
  // Coordinates with a multiplier: picture coordinates times it.
  EXPECT_EQ(v_->VXBmp2Scr(30, false, 2), 60);
  EXPECT_EQ(v_->VYBmp2Scr(30, false, 1), 30);
  // A bitmap object stretched into its box.
  TLKVObject& bo = *v_->GetObj(Add(lkkBITMAP, {40, 20, 79, 39}));
  TLKBitmap src(4, 2, lk24RGB);
  src.Fill(RGB(0, 0, 255));
  v_->SetObjBitmapNU(v_->GetObjFromIndex(v_->GetObjectCount() - 1), &src);
  White(pic);
  v_->DrawBitmapObject(&pic, bo, 1, nullptr, 40, 20, 80, 40);
  EXPECT_EQ(At(pic, 42, 22), clBlue);
  EXPECT_EQ(At(pic, 77, 37), clBlue);
  EXPECT_EQ(At(pic, 85, 30), clWhite);
  // Without a picture: a crossed box in the current pen.
  TLKVObject& empty = *v_->GetObj(Add(lkkBITMAP, {100, 60, 140, 90}));
  White(pic);
  pic.GetCanvas()->GetPen()->SetColor(clBlack);
  v_->DrawBitmapObject(&pic, empty, 1, nullptr, 100, 60, 140, 90);
  EXPECT_EQ(At(pic, 120, 75), clBlack);
  EXPECT_EQ(At(pic, 100, 80), clBlack);
  EXPECT_EQ(At(pic, 120, 65), clWhite);
}

// The rubber bands of a line and an ellipse being inserted invert the
// window: drawn again they leave it as it was.
TEST_F(VectCalls, RubberBandsDrawnTwiceLeaveTheWindow) {
  Load(200, 150);
  for (const TLKMouseInteractVtItem interact : {miPutLine, miPutEllipse}) {
    SCOPED_TRACE(int(interact));
    const auto band = [&] {
      if (interact == miPutLine)
        v_->DrawLineInserting();
      else
        v_->DrawEllipseInserting();
    };
    v_->SetMouseInteractVt(Vt{interact});
    v_->MarkBackBufferDirty();
    v_->PaintNow();
    TBitmap* s = v_->GetSurface();
    const auto shot = [&] { return std::vector<Byte>(s->ScanLine(0), s->ScanLine(0) + s->RowBytes() * 150); };
    const std::vector<Byte> before = shot();
    const TShiftState held{ssLeft};
    v_->MouseDown(mbLeft, held, 20, 20);
    v_->MouseMove(held, 90, 70);
    const std::vector<Byte> shown = shot();
    EXPECT_NE(shown, before);
    band();
    EXPECT_EQ(shot(), before);
    band();
    EXPECT_EQ(shot(), shown);
    v_->CancelInteracts();
  }
}

TEST_F(VectCalls, RotationCentresAndFactors) {
  Load(200, 100);
  const Integer h = Add(lkkBOX, {10, 21, 31, 40});
  TLKVObject& o = *v_->GetObj(h);
  struct Case {
    double Angle;
    TLumerakVect::TLKRotateCenter Center;
    double CX, CY;
  };
  const Case cases[] = {
      {30, TLumerakVect::lkrObject, 20, 30},  // (10 + 31) div 2, (21 + 40) div 2
      {90, TLumerakVect::lkrImage, 100, 100},  // W div 2 twice
      {180, TLumerakVect::lkrImage, 100, 50},
      {270, TLumerakVect::lkrImage, 50, 50},  // H div 2 twice
  };
  for (const Case& c : cases) {
    double cx = 0, cy = 0, cosA = 0, sinA = 0;
    v_->CalcRotateValues(o, c.Angle, c.Center, cx, cy, cosA, sinA);
    EXPECT_EQ(cx, c.CX) << c.Angle;
    EXPECT_EQ(cy, c.CY) << c.Angle;
    EXPECT_NEAR(cosA, std::cos(c.Angle * M_PI / 180), 1e-12);
    EXPECT_NEAR(sinA, std::sin(c.Angle * M_PI / 180), 1e-12);
  }
}

TEST_F(VectCalls, AnglesAndTextsOnACanvas) {
  Load(200, 150);
  TBitmap pic(200, 150, pf24bit);
  const TPoint unset{LKAngleUnset, LKAngleUnset};
  // Nothing while the first point is unset.
  White(pic);
  TRect drawn{0, 0, 0, 0};
  const TPoint none[3] = {unset, unset, unset};
  v_->DrawAngle(pic.GetCanvas(), none, clBlack, 1, drawn, false, 1, 1, 1, nullptr);
  for (Integer x = 0; x < 200; x += 7) ASSERT_EQ(At(pic, x, 100), clWhite);
  // Two points: one arm, no value.
  const TPoint two[3] = {{20, 100}, {120, 100}, unset};
  v_->DrawAngle(pic.GetCanvas(), two, clBlack, 1, drawn, false, 1, 1, 1, nullptr);
  EXPECT_EQ(At(pic, 70, 100), clBlack);
  EXPECT_EQ(At(pic, 120, 60), clWhite);
  // Three: both arms, the arc and the value at the vertex.
  White(pic);
  drawn = TRect{0, 0, 0, 0};
  const TPoint three[3] = {{20, 100}, {120, 100}, {120, 20}};
  v_->DrawAngle(pic.GetCanvas(), three, clBlack, 1, drawn, false, 1, 1, 1, nullptr);
  EXPECT_EQ(At(pic, 70, 100), clBlack);
  EXPECT_EQ(At(pic, 120, 60), clBlack);
  EXPECT_LE(drawn.Left, 20);
  EXPECT_LE(drawn.Top, 20);
  EXPECT_GE(drawn.Right, 120);
  // A text object's box takes its brush; the text is drawn inside it.
  const Integer t = Add(lkkTEXT, {30, 30, 150, 70});
  v_->SetObjText(t, "WWW");
  TLKVObject& o = *v_->GetObj(t);
  White(pic);
  pic.GetCanvas()->GetPen()->SetColor(clBlue);
  pic.GetCanvas()->GetBrush()->SetStyle(bsSolid);
  pic.GetCanvas()->GetBrush()->SetColor(clYellow);
  TRect textRect{};
  v_->DrawObjectText(pic.GetCanvas(), 30, 30, 150, 70, o, t, 1.0, 1.0, false, textRect);
  EXPECT_EQ(At(pic, 32, 32), clYellow);
  EXPECT_EQ(At(pic, 30, 50), clBlue);
  EXPECT_EQ(At(pic, 160, 50), clWhite);
  Integer ink = 0;
  for (Integer y = 31; y < 70; ++y)
    for (Integer x = 31; x < 150; ++x) ink += At(pic, x, y) != clYellow;
  EXPECT_GT(ink, 20);
  // Without a text nothing is drawn.
  o.Text.reset();
  White(pic);
  v_->DrawObjectText(pic.GetCanvas(), 30, 30, 150, 70, o, t, 1.0, 1.0, false, textRect);
  EXPECT_EQ(At(pic, 32, 32), clWhite);
}

// The text drawing takes memo objects too, laid out from the box's top
// left a line per paragraph (not as one line of text); an object whose
// editor is open gets only a frame around the editor; the canvas keeps the
// font it had.
TEST_F(VectCalls, MemosAndOpenEditorsThroughTheTextDrawing) {
  Load(200, 150);
  TBitmap pic(200, 150, pf24bit);
  TCanvas* c = pic.GetCanvas();
  const auto ink = [&](TRect R) {
    Integer n = 0;
    for (Integer y = R.Top; y < R.Bottom; ++y)
      for (Integer x = R.Left; x < R.Right; ++x) n += At(pic, x, y) != clWhite;
    return n;
  };
  c->GetFont()->SetName("DejaVu Serif");
  c->GetFont()->SetHeight(-23);
  const Integer t = Add(lkkTEXT, {30, 30, 150, 70});
  v_->SetObjText(t, "WWW");
  v_->SetObjFontHeight(t, -12);
  TRect drawn{};
  White(pic);
  v_->DrawObjectText(c, 30, 30, 150, 70, *v_->GetObj(t), t, 1.0, 1.0, false, drawn);
  EXPECT_GT(ink({31, 31, 150, 70}), 20);
  EXPECT_EQ(c->GetFont()->GetName(), "DejaVu Serif");
  EXPECT_EQ(c->GetFont()->GetHeight(), -23);

  const Integer m = Add(lkkMEMO, {20, 20, 180, 120});
  v_->SetObjKind(m, lkkMEMO);
  v_->SetObjText(m, "top\nnext");
  v_->SetObjFontHeight(m, -14);
  v_->SetObjPenColor(m, clBlack);
  v_->SetObjBrushStyle(m, bsClear);
  v_->SetObjMemoBorderStyle(m, psClear);
  White(pic);
  v_->DrawObjectText(c, 20, 20, 180, 120, *v_->GetObj(m), m, 1.0, 1.0, false, drawn);
  // Lines of a 14-pixel font are 16 or 17 pixels high.
  EXPECT_GT(ink({21, 21, 80, 37}), 10);  // "top" at the top
  EXPECT_GT(ink({21, 40, 80, 56}), 10);  // "next" under it
  EXPECT_EQ(ink({21, 60, 180, 120}), 0);

  v_->SetObjTextEditMode(m);
  ASSERT_EQ(v_->GetObjTextEditMode(), m);
  White(pic);
  c->GetPen()->SetColor(clBlack);
  c->GetPen()->SetStyle(psSolid);
  v_->DrawObjectText(c, 20, 20, 180, 120, *v_->GetObj(m), m, 1.0, 1.0, false, drawn);
  EXPECT_EQ(ink({20, 20, 181, 121}), 0);
  EXPECT_EQ(At(pic, 19, 70), clBlack);
  v_->CancelInteracts();
}

}  // namespace vect_calls_test
