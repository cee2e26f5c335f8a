// Text objects of the vector view: the curves a text can follow (the text
// is drawn by TLKVectDrawing, lkvectdrawing_draw.cpp).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "views/lkvectgeom.h"
#include "views/lumerakvect.h"

// ---------------------------------------------------------------------------
// Curves
// ---------------------------------------------------------------------------

void TLumerakVect::SetObjTextCurve(Integer hobj, double X, double Y) { Obj(hobj).CurvePoints.push_back({X, Y}); }

// Replaces the curve with points in a unit square centred on (0.5, 0.5), turning Phase from
// degrees into radians; lkcNone leaves the curve empty.
void TLumerakVect::SetObjTextCurveShape(Integer hobj, TLKCurve Shape, Integer Phase, bool Reverse) {
  std::vector<TLKDPoint>& pts = Obj(hobj).CurvePoints;
  pts.clear();
  const double phi = Phase * std::numbers::pi / 180;
  constexpr Integer kDegrees = 360;
  // One point a degree over Span degrees from Start, both ends included.
  const auto round = [&](double Start, Integer Span) {
    for (Integer k = 0; k <= Span; ++k) {
      // Reverse only reverses the order of the indices, so the same points come out; Span 180
      // gives 181 points either way.
      const Integer i = Reverse ? Span - k : k;
      const double t = Start + i * std::numbers::pi / 180;
      // Sine drives x and cosine drives y, so t = 0 gives (0.5, 1) and t = pi/2 gives (1, 0.5).
      pts.push_back({0.5 + std::sin(t) / 2, 0.5 + std::cos(t) / 2});
    }
  };
  switch (Shape) {
    case lkcNone:
      break;
    case lkcEllipse:
      round(phi, kDegrees);
      break;
    case lkcArc:
      // Starting a quarter turn back, phase 0 runs 181 points from (0, 0.5) through (0.5, 1) to
      // (1, 0.5).
      round(phi - std::numbers::pi / 2, kDegrees / 2);
      break;
    case lkcCosine:
      // Reverse is not read here: 361 points, with x rising by 1/360 while t falls by one degree
      // each step.
      for (Integer k = 1; k <= kDegrees + 1; ++k) {
        const double t = phi + 2 * std::numbers::pi - (k - 1) * std::numbers::pi / 180;
        pts.push_back({k / 360.0, 0.5 + std::cos(t) / 2});
      }
      break;
    case lkcVertical:
      // Without Reverse the line runs from y = 1 down to y = 0.
      pts = Reverse ? std::vector<TLKDPoint>{{0.5, 0}, {0.5, 1}} : std::vector<TLKDPoint>{{0.5, 1}, {0.5, 0}};
      break;
    case lkcHorizontal:
      pts = Reverse ? std::vector<TLKDPoint>{{0, 0.5}, {1, 0.5}} : std::vector<TLKDPoint>{{1, 0.5}, {0, 0.5}};
      break;
  }
  // Update runs after every shape, lkcNone included.
  Update();
}

void TLumerakVect::SetObjTextCurveFromPolyline(Integer hobj, Integer hPolyline) {
  TLKVObject& text = Obj(hobj);
  const TLKVObject& poly = Obj(hPolyline);
  text.CurvePoints.clear();
  const double w = std::abs(static_cast<double>(poly.PolyBox.Right) - poly.PolyBox.Left);
  const double h = std::abs(static_cast<double>(poly.PolyBox.Bottom) - poly.PolyBox.Top);
  // The smaller edge is the origin, so a box with Left 10 and Right 30 maps X 15 to (15 - 10) / 20
  // = 0.25.
  const double minX = std::min(poly.PolyBox.Left, poly.PolyBox.Right);
  const double minY = std::min(poly.PolyBox.Top, poly.PolyBox.Bottom);
  // A straight polyline has a flat box: that axis takes the middle.
  for (const TPoint& p : poly.PolyPoints)
    text.CurvePoints.push_back({w > 0 ? (p.X - minX) / w : 0.5, h > 0 ? (p.Y - minY) / h : 0.5});
}
