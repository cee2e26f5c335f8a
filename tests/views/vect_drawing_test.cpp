// Vector objects drawn with no window (TLKVectDrawing): every kind of
// object, and every kind of imaging annotation, burns into a picture pixel
// for pixel as the vector view burns it, on the direct road, the composing
// layer and the antialiased layer; and the drawing creates no view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/lkbitmap.h"
#include "dialogs/lkprintforms.h"
#include "io/lkimagingannot.h"
#include "io/lkparams.h"
#include "platform/controls.h"
#include "views/lkvectdrawing.h"
#include "views/lumerakvect.h"
#include "views/vect_fixture.h"

namespace {

// A 220 x 160 picture whose pixels all differ from their neighbours, so a
// shifted or missed pixel shows.
void Background(TLKBitmap& B) {
  B.Allocate(220, 160, lk24RGB);
  for (Integer y = 0; y < 160; ++y)
    for (Integer x = 0; x < 220; ++x)
      B.SetPixels_lk24RGB(x, y,
                          TRGB{static_cast<Byte>(x * 3 + y), static_cast<Byte>(y * 5 + x), static_cast<Byte>(x ^ y)});
}

TLKVObject Rec(TLKVObjectKind Kind, TRect R, TColor Pen) { return VectRecord(Kind, R, Pen); }

// One object of every kind, through the accessors both the view and the
// drawing offer. Returns the memo's handle.
template <class V>
Integer Scene(V& v) {
  Integer h = v.AddVObject(Rec(lkkLINE, {10, 12, 120, 40}, clRed));
  v.SetObjPenWidth(h, 3);
  v.SetObjBeginShape(h, lksINARROW);
  v.SetObjEndShape(h, lksOUTARROW);
  v.SetObjBrushStyle(h, bsSolid);
  v.SetObjBrushColor(h, clRed);
  v.SetObjTransparency(h, 160);
  h = v.AddVObject(Rec(lkkBOX, {15, 60, 70, 100}, clBlue));
  v.SetObjBrushStyle(h, bsSolid);
  v.SetObjBrushColor(h, RGB(0, 200, 40));
  v.GetObj(h)->SoftShadow->Enabled = true;
  v.GetObj(h)->SoftShadow->OffsetX = 4;
  v.GetObj(h)->SoftShadow->OffsetY = 3;
  h = v.AddVObject(Rec(lkkBOX, {130, 5, 210, 30}, clBlack));
  v.SetObjBoxHighLight(h, true);
  v.SetObjBrushColor(h, clYellow);
  h = v.AddVObject(Rec(lkkELLIPSE, {80, 55, 140, 95}, clFuchsia));
  v.SetObjPenWidth(h, 2);
  v.SetObjBrushStyle(h, bsSolid);
  v.SetObjBrushColor(h, RGB(40, 40, 220));
  v.SetObjTransparency(h, 100);
  h = v.AddVObject(Rec(lkkARC, {150, 40, 210, 90}, clNavy));
  v.SetObjArcStartingAngle(h, 0.3);
  v.SetObjArcEndingAngle(h, 4.0);
  h = v.AddNewObject();
  v.SetObjKind(h, lkkTEXT);
  v.SetObjRect(h, TRect{20, 105, 110, 125});
  v.SetObjText(h, "Velmoran 12");
  v.SetObjFontHeight(h, -14);
  v.SetObjPenColor(h, clMaroon);
  h = v.AddNewObject();
  v.SetObjKind(h, lkkTEXT);
  v.SetObjRect(h, TRect{120, 100, 200, 150});
  v.SetObjText(h, "turned");
  v.SetObjFontHeight(h, -12);
  v.SetObjFontAngle(h, 30);
  v.SetObjPenColor(h, clBlack);
  h = v.AddNewObject();
  v.SetObjKind(h, lkkTEXT);
  v.SetObjRect(h, TRect{5, 5, 60, 50});
  v.SetObjText(h, "curve");
  v.SetObjFontHeight(h, -10);
  v.SetObjPenColor(h, clGreen);
  v.GetObj(h)->CurvePoints = {{0, 1}, {0.5, 0}, {1, 1}};
  const Integer memo = v.AddNewObject();
  v.SetObjKind(memo, lkkMEMO);
  v.SetObjRect(memo, TRect{140, 110, 215, 155});
  v.SetObjText(memo, "a memo\nof two lines");
  v.SetObjFontHeight(memo, -11);
  v.SetObjPenColor(memo, clBlack);
  v.SetObjBrushStyle(memo, bsSolid);
  v.SetObjBrushColor(memo, RGB(250, 240, 200));
  h = v.AddNewObject();
  v.SetObjKind(h, lkkRULER);
  v.SetObjRect(h, TRect{10, 140, 150, 140});
  v.SetObjRulerType(h, lkrtRULER);
  v.SetObjRulerUnit(h, lkuMILLIMETERS);
  v.SetObjPenColor(h, clBlack);
  h = v.AddNewObject();
  v.SetObjKind(h, lkkRULER);
  v.SetObjRect(h, TRect{30, 20, 180, 70});
  v.SetObjRulerType(h, lkrtQUOTECENTER);
  v.SetObjRulerUnit(h, lkuCENTIMETERS);
  v.SetObjPenColor(h, clPurple);
  h = v.AddNewObject();
  v.SetObjKind(h, lkkANGLE);
  v.SetObjAnglePoints(h, TPoint{100, 20}, TPoint{60, 80}, TPoint{160, 70});
  v.SetObjPenColor(h, clTeal);
  TLKBitmap pic(12, 9, lk24RGB);
  for (Integer y = 0; y < 9; ++y)
    for (Integer x = 0; x < 12; ++x)
      pic.SetPixels_lk24RGB(x, y, TRGB{static_cast<Byte>(x * 20), 90, static_cast<Byte>(y * 28)});
  h = v.AddVObject(Rec(lkkBITMAP, {170, 60, 205, 95}, clBlue));
  v.SetObjBitmap(h, &pic);
  v.SetObjBitmapBorder(h, true);
  v.SetObjPenWidth(h, 2);
  v.SetObjTransparency(h, 200);
  h = v.AddVObject(Rec(lkkPOLYLINE, {0, 0, 0, 0}, clOlive));
  v.SetObjPolylinePoints(h, {{40, 30}, {90, 20}, {110, 70}, {60, 90}});
  v.SetObjPolylineClosed(h, true);
  v.SetObjPenWidth(h, 2);
  h = v.AddNewObject();
  v.SetObjKind(h, lkkLINELABEL);
  v.SetObjRect(h, TRect{100, 150, 40, 110});
  v.SetObjText(h, "label");
  v.SetObjFontHeight(h, -10);
  v.SetObjPenColor(h, clBlack);
  v.SetObjLabelBrushColor(h, RGB(200, 230, 255));
  return memo;
}

// Imaging annotations of every mark type the vector objects take.
void Marks(TLKImagingAnnot& A) {
  auto mark = [&](Integer Type, TRect R) -> TLKImagingObject& {
    TLKImagingObject& m = *A.AddObject();
    m.Attributes.MarkType = Type;
    m.Attributes.Left = R.Left;
    m.Attributes.Top = R.Top;
    m.Attributes.Right = R.Right;
    m.Attributes.Bottom = R.Bottom;
    m.Attributes.LineWidth = 2;
    m.Attributes.Color1[2] = 200;  // red
    m.Attributes.Color2[0] = 90;
    return m;
  };
  TLKImagingObject& pic = mark(1, {150, 10, 190, 40});
  pic.Picture = std::make_unique<TLKBitmap>(8, 6, lk24RGB);
  pic.Picture->Fill(77);
  mark(3, {10, 10, 100, 60}).Points = {{0, 0}, {90, 50}};
  TLKImagingObject& hl = mark(3, {10, 70, 100, 75});
  hl.Points = {{0, 0}, {90, 5}};
  hl.Attributes.Highlighting = 1;
  mark(4, {20, 80, 120, 140}).Points = {{0, 0}, {50, 60}, {100, 10}};
  mark(5, {110, 50, 160, 90});
  mark(6, {170, 100, 210, 130}).Attributes.Highlighting = 1;
  mark(6, {120, 120, 150, 150});
  for (Integer type : {7, 8, 9, 10}) {
    TLKImagingObject& t = mark(type, {5 + (type - 7) * 50, 100, 50 + (type - 7) * 50, 150});
    t.Attributes.Font.Height = 10;
    std::strcpy(t.Attributes.Font.FaceName, "Arial");
    t.Attributes.Font.Weight = type == 9 ? 700 : 400;
    t.Text = "note " + std::to_string(type) + "\r\nline two";
  }
}

// Every pixel of A and B, as the first one that differs.
std::string FirstDifference(TLKBitmap& A, TLKBitmap& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight() || A.GetPixelFormat() != B.GetPixelFormat())
    return "sizes or formats differ";
  const std::size_t row = static_cast<std::size_t>(A.GetWidth()) * 3;
  for (Integer y = 0; y < A.GetHeight(); ++y)
    if (std::memcmp(A.GetScanLine(y), B.GetScanLine(y), row) != 0) return "row " + std::to_string(y);
  return "";
}

Integer ChangedPixels(TLKBitmap& A, TLKBitmap& B) {
  Integer n = 0;
  for (Integer y = 0; y < A.GetHeight(); ++y)
    for (Integer x = 0; x < A.GetWidth(); ++x)
      if (!(A.GetPixels_lk24RGB(x, y) == B.GetPixels_lk24RGB(x, y))) ++n;
  return n;
}

struct TRoad {
  const char* Name;
  bool GraphicRender, Antialias;
};
const TRoad kRoads[] = {{"direct", false, false}, {"composed", true, false}, {"antialiased", true, true}};

// The drawing burns every kind of object as the view's CopyObjectsToBack
// does, on each road through the drawing code.
TEST(VectDrawing, EveryKindBurnsAsTheViewBurnsIt) {
  for (const TRoad& road : kRoads) {
    SCOPED_TRACE(road.Name);
    TLKBitmap back;
    Background(back);

    TLumerakVect view(nullptr);
    view.GetLKBitmap()->Assign(&back);
    view.Update();
    Scene(view);
    view.SetObjGraphicRender(road.GraphicRender);
    view.CopyObjectsToBack(road.Antialias);

    TLKVectDrawing drawing;
    Scene(drawing);
    drawing.SetObjGraphicRender(road.GraphicRender);
    TLKBitmap burnt;
    burnt.Assign(&back);
    drawing.DrawObjectsToBitmap(&burnt, road.Antialias);

    EXPECT_EQ(FirstDifference(*view.GetLKBitmap(), burnt), "");
    EXPECT_GT(ChangedPixels(back, burnt), 5000);  // the objects were drawn
  }
}

// Burning annotations for printing goes through the drawing, and gives the
// picture the vector view gave: every mark type, a 24-bit result.
TEST(VectDrawing, AnnotationsBurnAsThroughTheView) {
  TIOParamsVals params;
  Marks(*params.GetImagingAnnot());
  for (const TLKPixelFormat format : {lk24RGB, lk8g}) {
    SCOPED_TRACE(static_cast<int>(format));
    TLKBitmap back;
    Background(back);
    back.ConvertToPixelFormat(format);

    TLumerakVect view(nullptr);
    view.GetLKBitmap()->Assign(&back);
    view.Update();
    params.GetImagingAnnot()->CopyToTLumerakVect(&view);
    view.GetLKBitmap()->SetPixelFormat(lk24RGB);
    view.CopyObjectsToBack(false);

    TLKBitmap burnt;
    burnt.Assign(&back);
    ASSERT_TRUE(lkprintformui::BurnAnnotations(&burnt, &params));
    EXPECT_EQ(burnt.GetPixelFormat(), lk24RGB);
    EXPECT_EQ(FirstDifference(*view.GetLKBitmap(), burnt), "");
    TLKBitmap plain;
    plain.Assign(&back);
    plain.ConvertToPixelFormat(lk24RGB);
    EXPECT_GT(ChangedPixels(plain, burnt), 3000);
  }
  // No marks: nothing to burn, the picture untouched.
  TIOParamsVals none;
  TLKBitmap back;
  Background(back);
  EXPECT_FALSE(lkprintformui::BurnAnnotations(&back, &none));
  EXPECT_FALSE(lkprintformui::BurnAnnotations(nullptr, &params));
}

// The annotations' own conversions reach the drawing: marks become objects
// of it and come back as the same marks, and DrawToBitmap draws them.
TEST(VectDrawing, AnnotationsConvertIntoTheDrawing) {
  TLKImagingAnnot annot;
  Marks(annot);
  TLKVectDrawing drawing;
  LKAnnotToDrawing(annot, drawing);
  EXPECT_EQ(drawing.GetObjectCount(), annot.GetObjectsCount());
  TLKImagingAnnot back;
  LKAnnotFromDrawing(back, drawing);
  ASSERT_EQ(back.GetObjectsCount(), annot.GetObjectsCount());
  for (Integer i = 0; i < annot.GetObjectsCount(); ++i) {
    SCOPED_TRACE(i);
    const TLKAnnotMarkAttributes &a = annot.GetObject(i)->Attributes, &b = back.GetObject(i)->Attributes;
    EXPECT_EQ((TRect{a.Left, a.Top, a.Right, a.Bottom}), (TRect{b.Left, b.Top, b.Right, b.Bottom}));
    EXPECT_EQ(back.GetObject(i)->Points, annot.GetObject(i)->Points);
  }
  TLKBitmap a, b;
  Background(a);
  Background(b);
  annot.DrawToBitmap(&a, true);
  drawing.SetObjGraphicRender(true);
  drawing.DrawObjectsToBitmap(&b, true);
  EXPECT_EQ(FirstDifference(a, b), "");
}

// The drawing is no control, and drawing with it opens no window: the
// widgets alive after each object is drawn are those alive before. (That a
// memo makes none on the way, tests/views/memo_draw_test.cpp shows.)
TEST(VectDrawing, DrawsWithNoWidget) {
  static_assert(!std::is_base_of_v<TControl, TLKVectDrawing>);
  const qsizetype widgets = QApplication::allWidgets().size();
  TLKVectDrawing drawing;
  Scene(drawing);
  Integer seen = 0;
  drawing.OnAfterDrawObject = [&](TObject*, Integer hobj, TBitmap*, TRect, bool, bool&) {
    ++seen;
    EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "object " << hobj;
  };
  EXPECT_EQ(QApplication::allWidgets().size(), widgets);
  TLKBitmap back, burnt;
  Background(back);
  burnt.Assign(&back);
  drawing.DrawObjectsToBitmap(&burnt, false);
  EXPECT_EQ(seen, drawing.GetObjectCount());
  EXPECT_GT(ChangedPixels(back, burnt), 5000);
  EXPECT_EQ(QApplication::allWidgets().size(), widgets);
}

}  // namespace
