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
#include <vector>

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
    TLKImagingObject& m = AddMark(A, Type, R);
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

// Marks converted into the drawing and back keep what the stored mark holds:
// the type (texts of every kind come back as 7, a note as 10), the colours
// as blue, green, red, the line width and highlighting where the type has
// them, the font, the text with CR LF and the picture. Every mark comes back
// visible and with the same permissions.
TEST(VectDrawing, AnnotationsComeBackWithTheirTypeColoursFontAndText) {
  TLKImagingAnnot annot;
  Marks(annot);
  for (Integer i = 0; i < annot.GetObjectsCount(); ++i) {
    TLKAnnotMarkAttributes& a = annot.GetObject(i)->Attributes;
    a.Color1[0] = 10;  // red 200 and blue 90 from Marks
    a.Color1[1] = 60;
    a.Color2[1] = 30;
    a.Color2[2] = 5;
  }
  annot.GetObject(4)->Attributes.Highlighting = 1;
  annot.GetObject(7)->Attributes.Font.Italic = 1;
  annot.GetObject(8)->Attributes.Font.Underline = 1;
  static constexpr char kLongestFace[] = "Thirty-one characters of a face";  // and its zero
  static_assert(sizeof kLongestFace == sizeof TLKAnnotFont{}.FaceName);
  std::memcpy(annot.GetObject(8)->Attributes.Font.FaceName, kLongestFace, sizeof kLongestFace);
  annot.GetObject(10)->Attributes.Font.StrikeOut = 1;
  annot.GetObject(10)->Attributes.Font.Height = 100;
  TLKVectDrawing drawing;
  LKAnnotToDrawing(annot, drawing);
  TLKImagingAnnot back;
  LKAnnotFromDrawing(back, drawing);
  struct Row {
    Integer Type, LineWidth, Highlighting;
    bool Colour1, Colour2;
  };
  const Row rows[] = {{1, 0, 0, false, false},  {3, 2, 0, true, false}, {3, 2, 1, true, false},
                      {4, 2, 0, true, false},   {5, 2, 1, true, false}, {6, 0, 1, true, false},
                      {6, 0, 0, true, false},   {7, 0, 0, true, false}, {7, 0, 0, true, false},
                      {7, 0, 0, true, false},   {10, 0, 0, true, true}};
  ASSERT_EQ(back.GetObjectsCount(), static_cast<Integer>(std::size(rows)));
  const std::vector<Byte> colour1{10, 60, 200, 0}, colour2{90, 30, 5, 0}, none(4, 0);
  for (Integer i = 0; i < back.GetObjectsCount(); ++i) {
    SCOPED_TRACE(i);
    const Row& r = rows[i];
    const TLKImagingObject& was = *annot.GetObject(i);
    const TLKImagingObject& m = *back.GetObject(i);
    const TLKAnnotMarkAttributes& a = m.Attributes;
    EXPECT_EQ(a.MarkType, r.Type);
    EXPECT_EQ(std::vector<Byte>(a.Color1, a.Color1 + 4), r.Colour1 ? colour1 : none);
    EXPECT_EQ(std::vector<Byte>(a.Color2, a.Color2 + 4), r.Colour2 ? colour2 : none);
    EXPECT_EQ(a.LineWidth, r.LineWidth);
    EXPECT_EQ(a.Highlighting, r.Highlighting);
    EXPECT_EQ(a.Visible, -1);
    EXPECT_EQ(a.Permissions, 0xFF83Fu);
    EXPECT_EQ(m.Text, was.Text);
    if (r.Type >= 7) {
      const TLKAnnotFont &f = a.Font, &g = was.Attributes.Font;
      EXPECT_EQ(f.Height, g.Height);
      EXPECT_STREQ(f.FaceName, g.FaceName);
      EXPECT_EQ((std::vector<Integer>{f.Weight, f.Italic, f.Underline, f.StrikeOut}),
                (std::vector<Integer>{g.Weight, g.Italic, g.Underline, g.StrikeOut}));
    }
    ASSERT_EQ(m.Picture != nullptr, r.Type == 1);
    if (m.Picture) EXPECT_EQ(FirstDifference(*m.Picture, *was.Picture), "");
  }
}

// Marks become objects with the settings their type asks for, whatever the
// drawing's template holds; a line keeps the direction of its two points.
// Objects become marks that replace the marks held, a line or polyline
// highlighted when its transparency is below 200.
TEST(VectDrawing, MarksOverrideTheTemplateAndObjectsReplaceTheMarksHeld) {
  TLKVectDrawing drawing;
  TLKVObject& t = *drawing.GetObj(LKVTemplate);
  t.Kind = lkkLINE;
  t.Transparency = 60;
  t.BeginShape = t.EndShape = lksOUTARROW;
  t.PenStyle = psDash;
  t.BrushColor = clBlack;
  t.BrushStyle = bsSolid;
  t.TextAlign = lkjCenter;
  t.FontLocked = false;
  t.MemoBorderStyle = psSolid;
  TLKImagingAnnot annot;
  const std::vector<TPoint> points{{90, 0}, {0, 50}};  // top right to bottom left
  AddMark(annot, 3, {10, 10, 100, 60}).Points = points;
  AddMark(annot, 4, {0, 0, 9, 9}).Attributes.Highlighting = 1;
  AddMark(annot, 8, {0, 0, 40, 20});
  AddMark(annot, 5, {0, 0, 30, 30});
  AddMark(annot, 6, {0, 0, 30, 30});
  LKAnnotToDrawing(annot, drawing);
  ASSERT_EQ(drawing.GetObjectCount(), 5);
  const TLKVObject& l = *drawing.GetObj(drawing.GetObjFromIndex(0));
  EXPECT_EQ((TRect{l.X1, l.Y1, l.X2, l.Y2}), (TRect{100, 10, 10, 60}));
  EXPECT_EQ((std::vector<Integer>{l.Transparency, l.BeginShape, l.EndShape, l.PenStyle}),
            (std::vector<Integer>{255, lksNONE, lksNONE, psSolid}));
  const TLKVObject& p = *drawing.GetObj(drawing.GetObjFromIndex(1));
  EXPECT_EQ((std::vector<Integer>{p.Transparency, p.PenStyle}), (std::vector<Integer>{127, psSolid}));
  const TLKVObject& m = *drawing.GetObj(drawing.GetObjFromIndex(2));
  EXPECT_EQ((std::vector<Integer>{static_cast<Integer>(m.BrushColor), m.BrushStyle, m.TextAlign, m.FontLocked,
                                  m.MemoBorderStyle}),
            (std::vector<Integer>{static_cast<Integer>(clWhite), bsClear, lkjLeft, true, psClear}));
  const TLKVObject& hollow = *drawing.GetObj(drawing.GetObjFromIndex(3));
  const TLKVObject& filled = *drawing.GetObj(drawing.GetObjFromIndex(4));
  EXPECT_EQ((std::vector<Integer>{hollow.PenStyle, hollow.BrushStyle, filled.PenStyle, filled.BrushStyle}),
            (std::vector<Integer>{psSolid, bsClear, psClear, bsSolid}));

  // Back: the five marks held give way to one mark per object.
  for (Integer transparency : {199, 200}) {
    const Integer h = drawing.AddNewObject();
    drawing.SetObjKind(h, lkkLINE);
    drawing.GetObj(h)->Transparency = transparency;
  }
  LKAnnotFromDrawing(annot, drawing);
  ASSERT_EQ(annot.GetObjectsCount(), 7);
  EXPECT_EQ(annot.GetObject(0)->Points, points);
  EXPECT_EQ(annot.GetObject(5)->Attributes.Highlighting, 1);
  EXPECT_EQ(annot.GetObject(6)->Attributes.Highlighting, 0);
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
