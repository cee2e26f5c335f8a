// Measurement in the vector view: units, the scale, the measure hint,
// polyline and selection geometry and angle values (rulers, angles and
// labels are drawn by TLKVectDrawing, lkvectdrawing_draw.cpp).
#include <algorithm>
#include <cmath>

#include "core/lkbitmap.h"
#include "core/lkdrawhelpers.h"
#include "core/lkmask.h"
#include "core/lkmath.h"
#include "processing/lkmagicwand.h"
#include "processing/lkredeye.h"
#include "views/lkvectgeom.h"
#include "views/lkviewgeometry.h"
#include "views/lumerakvect.h"
#include "platform/testhooks.h"

namespace {

// HintShow replaces this value with the last hint position, so the setters below refresh the hint
// where it already is.
constexpr Integer kLastPos = -1000000;

}  // namespace

// ---------------------------------------------------------------------------
// Units and scale
// ---------------------------------------------------------------------------

void TLumerakVect::SetMUnit(TLKUnits Value) {
  FMUnit = Value;
  // The template takes the unit as well, so rulers inserted later measure in it. CalcCoef then
  // recomputes FCoefX and FCoefY for the new unit.
  FTemplate.RulerUnit = Value;
  CalcCoef(FCoefX, FCoefY, FMUnit);
  UpdateHint(kLastPos, kLastPos);
}

void TLumerakVect::SetFloatDigits(Integer Value) {
  FFloatDigits = Value;
  UpdateHint(kLastPos, kLastPos);
}

void TLumerakVect::SetFloatPrecision(Integer Value) {
  FFloatPrecision = Value;
  UpdateHint(kLastPos, kLastPos);
}

void TLumerakVect::SetDPIX(Integer Value) {
  TLumerakView::SetDPIX(Value);
  // The measuring coefficients are recomputed after every DPI change, then the hint and the view
  // are refreshed.
  CalcCoef(FCoefX, FCoefY, FMUnit);
  UpdateHint(kLastPos, kLastPos);
  Update();
}

void TLumerakVect::SetDPIY(Integer Value) {
  TLumerakView::SetDPIY(Value);
  CalcCoef(FCoefX, FCoefY, FMUnit);
  UpdateHint(kLastPos, kLastPos);
  Update();
}

void TLumerakVect::SetScale(double Value) {
  // A scale of 0 (or worse) would make every coefficient 0 and the next
  // calibration divide by it.
  if (!(Value > 0) || !std::isfinite(Value)) return;
  FScale = Value;
  CalcCoef(FCoefX, FCoefY, FMUnit);
  UpdateHint(kLastPos, kLastPos);
  Update();
}

void TLumerakVect::SetScaleFromPixels(Integer Pixels, double Length) {
  if (Pixels <= 0 || !(Length > 0)) return;
  // The divisor is FCoefX / FScale, and the new scale is chosen so that Pixels pixels measure
  // Length. For example, Pixels 200, Length 50 and FCoefX / FScale of 0.5 give a scale of 50 / 200
  // / 0.5 = 0.5.
  SetScale(Length / Pixels / (FCoefX / FScale));
}

void TLumerakVect::SetScaleFromSelectionLen(double Length) {
  const double kx = FCoefX, ky = FCoefY;
  // Both coefficients are set to 1 for a moment so that GetSelectionLen returns a raw pixel
  // length. They are restored before SetScaleFromPixels, whose SetScale computes them again.
  FCoefX = FCoefY = 1.0;
  const double pixels = GetSelectionLen();
  FCoefX = kx;
  FCoefY = ky;
  SetScaleFromPixels(LKRoundEven(pixels), Length);
}

// ---------------------------------------------------------------------------
// Selection measures
// ---------------------------------------------------------------------------

double TLumerakVect::GetSelectionLen() {
  const TPoint r = GetRubberPoint();
  // The rubber point is converted from client to bitmap coordinates and passed together with the
  // MeasureToMouse flag.
  return LKOutlineLength(GetPolySelArray(), GetPolySelCount(), GetPolygonDrawing(), MeasureToMouse,
                         TPoint{XScr2Bmp(r.X), YScr2Bmp(r.Y)}, FCoefX, FCoefY);
}

double TLumerakVect::GetSelectionArea() {
  const Integer n = GetPolySelCount();
  // A polygon selection of more than two points is measured as an outline. Otherwise each set
  // pixel of a 1-bit mask counts as FCoefX * FCoefY, and a missing mask, an empty mask or any
  // other bit depth gives 0.
  if (n > 2) return LKOutlineArea(GetPolySelArray(), n, FCoefX, FCoefY);
  TLKMask* m = GetSelectionMask();
  if (m == nullptr || m->IsEmpty() || m->GetBitsPerPixel() != 1) return 0;
  double count = 0;
  for (Integer y = m->GetY1(); y <= m->GetY2(); ++y)
    for (Integer x = m->GetX1(); x <= m->GetX2(); ++x)
      if (m->GetPixel(x, y)) ++count;
  return FCoefX * FCoefY * count;
}

TPoint TLumerakVect::GetSelectionCentroid() {
  const Integer n = GetPolySelCount();
  if (n > 2) return LKOutlineCentroid(GetPolySelArray(), n);
  TLKMask* m = GetSelectionMask();
  if (m == nullptr || m->IsEmpty() || m->GetBitsPerPixel() != 1) return TPoint{0, 0};
  double sx = 0, sy = 0, count = 0;
  // The loop scans only the mask's own bounds, from X1..Y1 to X2..Y2 inclusive.
  for (Integer y = m->GetY1(); y <= m->GetY2(); ++y)
    for (Integer x = m->GetX1(); x <= m->GetX2(); ++x)
      if (m->GetPixel(x, y)) {
        sx += x;
        sy += y;
        ++count;
      }
  // A mask that is not empty can still have no set pixel in its bounds, and this check keeps the
  // division from running on 0.
  if (count == 0) return TPoint{0, 0};
  // The centroid is the mean of the set pixels plus 1 on each axis. For example, pixels at x 4 and
  // x 7 give 5.5 + 1 = 6.5 before LKRoundEven.
  return TPoint{LKRoundEven(sx / count + 1), LKRoundEven(sy / count + 1)};
}

// ---------------------------------------------------------------------------
// The measure hint
// ---------------------------------------------------------------------------

void TLumerakVect::HintShow(Integer X, Integer Y) {
  if (!FHintActive) return;
  if (X == kLastPos) X = FHintPos.X;
  if (Y == kLastPos) Y = FHintPos.Y;
  // kLastPos keeps the previous position, and negative coordinates are clamped to 0.
  X = std::max(X, 0);
  Y = std::max(Y, 0);
  double v = 0;
  bool area = false, any = true;
  // The value is chosen in priority order: miArea, then miLineLen, then miDragLen. In any other
  // mode the text stays empty, but OnMeasureHint is still called.
  if (FMouseInteractVt.Contains(miArea)) {
    v = GetSelectionArea();
    area = true;
  } else if (FMouseInteractVt.Contains(miLineLen)) {
    v = GetSelectionLen();
  } else if (FMouseInteractVt.Contains(miDragLen)) {
    const TPoint a = GetAnchorPoint();
    const TLKViewGeometry& g = GetGeometry();
    // One pixel is added to the span's size whichever way the drag runs.
    const double dx = (std::abs(X - a.X) + 1) * FCoefX * g.ix, dy = (std::abs(Y - a.Y) + 1) * FCoefY * g.iy;
    v = std::sqrt(dx * dx + dy * dy);
  } else {
    any = false;
  }
  // A measure of 0 shows the last value instead. SetMouseInteractVt sets FLastMeasure back to 0.
  if (v == 0) v = FLastMeasure;
  FLastMeasure = v;
  std::string text;
  if (any) {
    text = LKFormatFixed(v, FFloatPrecision, FFloatDigits) + " " + LKUnitName(FMUnit);
    if (area) text += "\xC2\xB2";
  }
  // The callback runs before the drawing, even when there is no canvas.
  if (OnMeasureHint) OnMeasureHint(this, text, v);
  FHintText = text;
  TCanvas* c = GetCanvas();
  if (c == nullptr) return;
  // HintRestore later draws FHintBack back at FHintPos. FHintPos is updated only after this draw,
  // so a missing canvas leaves the old position in place.
  LKDrawHint(c, X, Y, text, FHintFont.get(), FHintBrush.get(), FHintBack.get(), GetClientWidth(), GetClientHeight(),
             FHintLight, FHintDark);
  FHintPos = TPoint{X, Y};
  SurfaceWritten();
}

void TLumerakVect::HintRestore() {
  // A width below 2 means nothing was saved. This method and Paint both set the width to 1, so a
  // second restore does nothing.
  if (!FHintActive || FHintBack->GetWidth() < 2) return;
  TCanvas* c = GetCanvas();
  if (c != nullptr) {
    c->SetCopyMode(cmSrcCopy);
    c->Draw(FHintPos.X, FHintPos.Y, FHintBack.get());
    SurfaceWritten();
  }
  FHintBack->SetWidth(1);
}

void TLumerakVect::UpdateHint(Integer X, Integer Y) {
  TestHooks::WidgetCall("TLumerakVect::UpdateHint");
  // The old hint is removed before the new one is drawn, so two hints never remain at once.
  HintRestore();
  HintShow(X, Y);
}

// ---------------------------------------------------------------------------
// Polylines
// ---------------------------------------------------------------------------

std::vector<TLKDPoint> TLumerakVect::PolylineBitmapPoints(TLKVObject& O) {
  double zx, zy;
  // Stored polyline points live in their own space and are mapped as (p - PolyBox top-left) *
  // factor + (X1, Y1). For example, PolyBox.Left 0, X1 100, zx 2 and p.X 5 give 110.
  CalcZxZyPolyline(O, zx, zy);
  std::vector<TLKDPoint> r;
  r.reserve(O.PolyPoints.size());
  for (const TPoint& p : O.PolyPoints)
    r.push_back(TLKDPoint{(p.X - O.PolyBox.Left) * zx + O.X1, (p.Y - O.PolyBox.Top) * zy + O.Y1});
  return r;
}

void TLumerakVect::RecalcPolylineBox(TLKVObject& O) {
  double zx, zy;
  CalcZxZyPolyline(O, zx, zy);
  // The factors are taken before X1..Y2 and PolyBox change. The inverted starting boxes mean that
  // a polyline with no points ends with X1 1000000 and X2 -1000000.
  TRect r{1000000, 1000000, -1000000, -1000000}, box{1000000, 1000000, -1000000, -1000000};
  for (const TPoint& p : O.PolyPoints) {
    const Integer x = LKRoundEven((p.X - O.PolyBox.Left) * zx + O.X1);
    const Integer y = LKRoundEven((p.Y - O.PolyBox.Top) * zy + O.Y1);
    r = TRect{std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x), std::max(r.Bottom, y)};
    box = TRect{std::min(box.Left, p.X), std::min(box.Top, p.Y), std::max(box.Right, p.X), std::max(box.Bottom, p.Y)};
  }
  O.X1 = r.Left;
  O.Y1 = r.Top;
  O.X2 = r.Right;
  O.Y2 = r.Bottom;
  O.PolyBox = box;
}

double TLumerakVect::GetPolylineLen(Integer hobj) {
  TLKVObject& o = Obj(hobj);
  return o.Kind == lkkPOLYLINE ? LKPolylineLength(PolylineBitmapPoints(o), FCoefX, FCoefY) : 0;
}

double TLumerakVect::GetPolylineArea(Integer hobj) {
  TLKVObject& o = Obj(hobj);
  return o.Kind == lkkPOLYLINE ? LKPolygonArea(PolylineBitmapPoints(o), FCoefX, FCoefY) : 0;
}

TPoint TLumerakVect::GetPolylineCentroid(Integer hobj) {
  TLKVObject& o = Obj(hobj);
  if (o.Kind != lkkPOLYLINE || o.PolyPoints.empty()) return TPoint{0, 0};
  return LKPolygonCentroid(PolylineBitmapPoints(o));
}

double TLumerakVect::GetObjDiagLen(Integer hobj) {
  const TLKVObject& o = Obj(hobj);
  // One pixel is added to each span whichever way the object runs.
  return LKStepLen(std::abs(static_cast<double>(o.X2) - o.X1) + 1, std::abs(static_cast<double>(o.Y2) - o.Y1) + 1,
                   FCoefX, FCoefY);
}

Integer TLumerakVect::CreatePolygonFromEdge(Integer X, Integer Y, bool WandOption, Integer Tolerance) {
  const Integer bx = XScr2Bmp(X), by = YScr2Bmp(Y);
  TLKBitmap* b = GetLKBitmap();
  // A click outside the bitmap creates nothing and returns -1.
  if (b == nullptr || bx < 0 || by < 0 || bx >= b->GetWidth() || by >= b->GetHeight()) return -1;
  std::vector<TPoint> pts = _MakeMagicWandPoints(b, bx, by, WandOption, Tolerance);
  if (pts.empty()) return -1;
  // The new object starts as a copy of the template and becomes a polyline. Its first point is
  // appended again at the end, which closes the outline.
  const Integer h = AddVObject(FTemplate);
  TLKVObject& o = Obj(h);
  o.Kind = lkkPOLYLINE;
  SetObjPolylinePoints(h, pts);
  AddPolyLinePoint(h, pts.front().X, pts.front().Y);
  Update();
  return h;
}

Integer TLumerakVect::CreatePolygonsFromSelection() {
  TLKMask* m = GetSelectionMask();
  if (!GetSelected() || m == nullptr || m->IsEmpty()) return 0;
  // In LKVectorize's output, a point whose X is the largest Integer value starts a new outline.
  // Points that come before the first marker are ignored, because cur is still -1.
  const std::vector<TPoint> pts = LKVectorize(m, m->GetX1(), m->GetY1(), m->GetX2(), m->GetY2());
  Integer count = 0, cur = -1;
  auto dropShort = [&] {
    // An outline with fewer than 3 points is removed again. Its store slot is cleared, the slot is
    // popped only when it is the last one, and the object is no longer counted.
    if (cur >= 0 && Obj(cur).PolyPoints.size() < 3) {
      RemoveVObjData(Obj(cur));
      RemoveVObject(cur);
      FStore[static_cast<std::size_t>(cur)].reset();
      if (cur == static_cast<Integer>(FStore.size()) - 1) FStore.pop_back();
      --count;
    }
  };
  for (const TPoint& p : pts) {
    if (p.X == 2147483647) {
      dropShort();
      cur = AddVObject(FTemplate);
      TLKVObject& o = Obj(cur);
      o.Kind = lkkPOLYLINE;
      o.PolyPoints.clear();
      // The box starts inverted, as MouseDown also does for a new polyline on the template.
      o.X1 = o.Y1 = 1000000;
      o.X2 = o.Y2 = -1000000;
      ++count;
    } else if (cur >= 0) {
      AddPolyLinePoint(cur, p.X, p.Y);
    }
  }
  dropShort();
  return count;
}

void TLumerakVect::SimplifyPolygon(Integer hobj, Integer MaxPoints) {
  TLKVObject& o = Obj(hobj);
  if (o.Kind != lkkPOLYLINE) return;
  std::vector<TPoint> pts;
  // The points are gathered one index at a time through GetObjPolylinePoints before LKSimplify
  // replaces them.
  for (std::size_t i = 0; i < o.PolyPoints.size(); ++i) pts.push_back(GetObjPolylinePoints(hobj, static_cast<Integer>(i)));
  SetObjPolylinePoints(hobj, LKSimplify(pts, MaxPoints));
  Update();
}

bool TLumerakVect::RemovePolygonJaggedEdges(Integer hobj) {
  std::vector<TPoint> out;
  TLKVObject& o = Obj(hobj);
  if (o.Kind == lkkPOLYLINE) {
    std::vector<TPoint> pts;
    for (std::size_t i = 0; i < o.PolyPoints.size(); ++i) pts.push_back(GetObjPolylinePoints(hobj, static_cast<Integer>(i)));
    // The points are replaced only when LKRemoveJaggedEdges reports success. Update runs in every
    // case, and a non-polyline returns false.
    if (LKRemoveJaggedEdges(pts, out)) SetObjPolylinePoints(hobj, out);
  }
  Update();
  return !out.empty();
}

// ---------------------------------------------------------------------------
// Angles
// ---------------------------------------------------------------------------

double TLumerakVect::GetAngleValue(Integer hobj) {
  const TLKVObject& o = Obj(hobj);
  // With fewer than three set points there is no angle, and 0 is returned.
  if (CountAnglePoints(o.AnglePoints) < 3) return 0;
  return LKAngleDegrees(o.AnglePoints[0], o.AnglePoints[1], o.AnglePoints[2]);
}

void TLumerakVect::FontToCanvas(TCanvas* C, const TLKLogFont* Font, double Scale, TColor Color) {
  TFont f;
  if (Font != nullptr) {
    LKLogFontToFont(*Font, Color, f);
    // Only a positive scale other than 1 changes the height. The sign of lfHeight is kept and the
    // size is never below 1. For example, -12 at scale 1.5 gives -18.
    if (Scale != 1 && Scale > 0) {
      const Integer h = LKTruncClamp(std::abs(Font->lfHeight) * Scale);
      f.SetHeight(Font->lfHeight < 0 ? -std::max(h, 1) : std::max(h, 1));
    }
  } else {
    // Without a log font, only the colour is set on a default font.
    f.SetColor(Color);
  }
  C->SetFont(&f);
}
