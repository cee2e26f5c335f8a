// Geometry and measurement of the vector view (see views/lkvectgeom.h).
#include "views/lkvectgeom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/lkmath.h"
#include "views/lkviewgeometry.h"

namespace {

// An X equal to this value marks a break point between the polygons of an outline; break points
// carry no coordinates and are skipped by the step, area and centroid loops below.
constexpr Integer kOutlineBreak = 1048575;
constexpr double kTwoPi = 6.283185307179586;

bool IsBreak(const TPoint& P) { return P.X == kOutlineBreak; }

// Both differences are taken in double, so subtracting two large Integer coordinates cannot
// overflow before LKStepLen scales them.
double Step(const TPoint& A, const TPoint& B, double CX, double CY) {
  return LKStepLen(static_cast<double>(A.X) - B.X, static_cast<double>(A.Y) - B.Y, CX, CY);
}

// Squared distance from P to the segment A-B (to A when A = B).
double SegDist2(const TPoint& P, const TPoint& A, const TPoint& B) {
  const double dx = static_cast<double>(B.X) - A.X, dy = static_cast<double>(B.Y) - A.Y;
  double px = A.X, py = A.Y;
  if (dx != 0 || dy != 0) {
    // t is the position of P's projection along A-B: 0 at A, 1 at B. Below 0 the nearest point
    // stays A, above 1 it is B, otherwise the foot point. Example: A (0, 0), B (10, 0), P (4, 3)
    // gives t 0.4, foot (4, 0) and a result of 9.
    const double t = ((P.X - A.X) * dx + (P.Y - A.Y) * dy) / (dx * dx + dy * dy);
    if (t > 1) {
      px = B.X;
      py = B.Y;
    } else if (t > 0) {
      px += t * dx;
      py += t * dy;
    }
  }
  const double ex = P.X - px, ey = P.Y - py;
  return ex * ex + ey * ey;
}

}  // namespace

const char* const LKUnitNames[8] = {"pixels", "inches", "km", "mt", "cm", "mm", "microns", "nanometers"};

// Values past lkuNANOMETERS give "" instead of reading beyond the eight names.
const char* LKUnitName(TLKUnits Unit) { return Unit <= lkuNANOMETERS ? LKUnitNames[Unit] : ""; }

void LKVectCalcCoef(TLKUnits Unit, Integer DpiX, Integer DpiY, double Scale, double& CX, double& CY) {
  if (Unit == lkuPIXELS) {
    CX = CY = 1.0;
  } else {
    double f = 1;
    // Inches fall to the default factor 1. Example: centimetres at 96 dpi give 2.54 / 96, about
    // 0.0265 cm per pixel, then times Scale.
    switch (Unit) {
      case lkuKM: f = 2.54 / 100000; break;
      case lkuMETERS: f = 2.54 / 100; break;
      case lkuCENTIMETERS: f = 2.54; break;
      case lkuMILLIMETERS: f = 2.54 * 10; break;
      case lkuMICRONS: f = 2.54 * 10000; break;
      case lkuNANOMETERS: f = 2.54 * 10000000; break;
      default: break;
    }
    CX = f / std::max(DpiX, 1);
    CY = f / std::max(DpiY, 1);
  }
  // The pixel branch is scaled too, so Scale applies to every unit.
  CX *= Scale;
  CY *= Scale;
}

double LKStepLen(double DX, double DY, double CX, double CY) {
  // Example: DX 3 and DY 4 with CX = CY = 1 give 5; with CX 2 they give sqrt(36 + 16).
  const double a = std::abs(DX) * CX, b = std::abs(DY) * CY;
  return std::sqrt(a * a + b * b);
}

void LKPolylineFactors(const TRect& PolyBox, Integer X1, Integer Y1, Integer X2, Integer Y2, double& ZX, double& ZY) {
  // A flat box gives 1 and avoids a division by zero. Example: box Left 0, Right 50 with X1 100
  // and X2 200 gives ZX 2.
  ZX = PolyBox.Right == PolyBox.Left ? 1.0 : static_cast<double>(X2 - X1) / (PolyBox.Right - PolyBox.Left);
  ZY = PolyBox.Bottom == PolyBox.Top ? 1.0 : static_cast<double>(Y2 - Y1) / (PolyBox.Bottom - PolyBox.Top);
}

double LKPolylineLength(const std::vector<TLKDPoint>& P, double CX, double CY) {
  double sum = 0;
  // Fewer than two points run no iterations and give 0.
  for (std::size_t i = 1; i < P.size(); ++i) sum += LKStepLen(P[i].X - P[i - 1].X, P[i].Y - P[i - 1].Y, CX, CY);
  return sum;
}

double LKPolygonArea(const std::vector<TLKDPoint>& P, double CX, double CY) {
  if (P.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < P.size(); ++i) {
    const TLKDPoint& a = P[i];
    // The modulo wraps the last point onto the first, which adds the closing edge. Example: unit
    // square (0,0) (1,0) (1,1) (0,1) sums 2, which halves to an area of 1 in either winding.
    const TLKDPoint& b = P[(i + 1) % P.size()];
    sum += (a.X - b.X) * (a.Y + b.Y);
  }
  return std::abs(sum * CX * CY) / 2;
}

TPoint LKPolygonCentroid(const std::vector<TLKDPoint>& P) {
  double A = 0, sx = 0, sy = 0;
  // j starts at the last index, so the first pass handles the closing edge. An empty P runs no
  // iterations and ends at (0, 0).
  for (std::size_t i = 0, j = P.size() - 1; i < P.size(); j = i++) {
    const double c = P[j].X * P[i].Y - P[i].X * P[j].Y;
    // A accumulates twice the signed area, so dividing by 3 A equals the usual division by six
    // times the area.
    A += c;
    sx += c * (P[j].X + P[i].X);
    sy += c * (P[j].Y + P[i].Y);
  }
  // Collinear or repeated points give area 0; returning here avoids dividing by it.
  if (A == 0) return TPoint{0, 0};
  return TPoint{LKTruncClamp(sx / (3 * A)), LKTruncClamp(sy / (3 * A))};
}

double LKOutlineLength(const TPoint* P, Integer N, bool Drawing, bool ToMouse, TPoint Mouse, double CX, double CY) {
  double sum = 0;
  Integer start = 0;
  if (P == nullptr || N <= 0) return 0;
  if (N >= 2) {
    Integer i = 0;
    while (i < N - 1) {
      // A break after i ends the current polygon: its closing step from start to i is added, i
      // skips the break, and the next polygon starts after it. Example: A B C break D E adds AB,
      // BC, CA, DE, then the closing step from E to D after the loop.
      if (IsBreak(P[i + 1])) {
        if (start <= i) sum += Step(P[start], P[i], CX, CY);
        ++i;
        start = i + 1;
      } else if (!IsBreak(P[i])) {
        sum += Step(P[i], P[i + 1], CX, CY);
      }
      ++i;
    }
  }
  // An outline that ends with a break has no open polygon left to close.
  if (!Drawing && N > 2 && start < N && !IsBreak(P[N - 1])) sum += Step(P[start], P[N - 1], CX, CY);
  // This step from the last point to the cursor is skipped when the last point is a break, because
  // no new polygon has begun.
  if (ToMouse && Drawing && !IsBreak(P[N - 1])) sum += Step(P[N - 1], Mouse, CX, CY);
  return sum;
}

double LKOutlineArea(const TPoint* P, Integer N, double CX, double CY) {
  if (P == nullptr || N <= 2) return 0;
  double total = 0;
  Integer start = 0;
  while (start < N) {
    Integer end = start;
    while (end < N && !IsBreak(P[end])) ++end;
    for (Integer i = start; i < end; ++i) {
      const TPoint& a = P[i];
      const TPoint& b = P[i + 1 < end ? i + 1 : start];
      total += (static_cast<double>(a.X) - b.X) * (static_cast<double>(b.Y) + a.Y) * CX * CY;
    }
    start = end + 1;
  }
  // The signed sums are added before the absolute value, so a polygon wound opposite to the others
  // subtracts its area.
  return std::abs(total) / 2;
}

TPoint LKOutlineCentroid(const TPoint* P, Integer N) {
  if (P == nullptr || N <= 2) return TPoint{0, 0};
  std::vector<TLKDPoint> first;
  // Only points before the first break are copied; a leading break leaves the vector empty.
  for (Integer i = 0; i < N && !IsBreak(P[i]); ++i)
    first.push_back(TLKDPoint{static_cast<double>(P[i].X), static_cast<double>(P[i].Y)});
  if (first.empty()) return TPoint{0, 0};
  return LKPolygonCentroid(first);
}

std::vector<TPoint> LKSimplifyOnce(const std::vector<TPoint>& P, double T) {
  if (P.size() <= 2) return P;
  const double t2 = T * T;
  // Radial pass.
  std::vector<TPoint> kept{P.front()};
  for (std::size_t i = 1; i < P.size(); ++i) {
    const double dx = static_cast<double>(P[i].X) - kept.back().X, dy = static_cast<double>(P[i].Y) - kept.back().Y;
    // Squared distances are compared, so no square root is needed.
    if (dx * dx + dy * dy >= t2) kept.push_back(P[i]);
  }
  // The last point is always kept. With only the first point left, it is pushed again, so the span
  // below has two distinct indices even when the outline ends on its first point.
  if (!(kept.back() == P.back()) || kept.size() == 1) kept.push_back(P.back());
  // Douglas-Peucker over the kept points, with an explicit stack.
  std::vector<bool> mark(kept.size(), false);
  mark.front() = mark.back() = true;
  // The stack of index spans replaces recursion, so long polylines cannot exhaust the call stack.
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, kept.size() - 1}};
  while (!spans.empty()) {
    const auto [a, b] = spans.back();
    spans.pop_back();
    double best = -1;
    std::size_t at = 0;
    // Adjacent ends leave no interior point; best stays -1 and the span is dropped.
    for (std::size_t i = a + 1; i < b; ++i) {
      const double d = SegDist2(kept[i], kept[a], kept[b]);
      if (d > best) {
        best = d;
        at = i;
      }
    }
    // Example: (0,0) (5,1) (10,0) with T 0.1: (5,1) lies 1 from the chord, and 1 > 0.01, so it is
    // kept and both halves are examined.
    if (best > t2) {
      mark[at] = true;
      spans.emplace_back(a, at);
      spans.emplace_back(at, b);
    }
  }
  std::vector<TPoint> out;
  // The marks are indexed like kept, so the output keeps the original order.
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (mark[i]) out.push_back(kept[i]);
  return out;
}

std::vector<TPoint> LKSimplify(const std::vector<TPoint>& P, Integer MaxPoints) {
  // Fewer than two points can never be reached: the loop would not end.
  const std::size_t limit = static_cast<std::size_t>(std::max(MaxPoints, 2));
  double t = 0.1;
  std::vector<TPoint> r = LKSimplifyOnce(P, t);
  // Each pass runs on the previous result with a tolerance 0.1 larger, so points are only ever
  // removed.
  while (r.size() > limit) {
    t += 0.1;
    r = LKSimplifyOnce(r, t);
  }
  return r;
}

double LKAngleDegrees(TPoint P0, TPoint P1, TPoint P2) {
  auto len = [](TPoint A, TPoint B) {
    const double d = _DistPoint2Point(A.X, A.Y, B.X, B.Y);
    // A zero-length arm counts as 1, which keeps the division below finite.
    return d == 0 ? 1.0 : d;
  };
  const double a = len(P1, P2), b = len(P0, P2), c = len(P0, P1);
  // Law of cosines for the angle between sides a and c, which meet at P1. Example: (10,0) (0,0)
  // (0,10) gives q 0 and theta pi / 2.
  const double q = (a * a + c * c - b * b) / (2 * a * c);
  // A straight angle is pi; the library's arc cosine gives 0 at exactly -1.
  double theta = q <= -1 ? M_PI : static_cast<double>(LKArcCos(q));
  const double d1x = static_cast<double>(P1.X) - P0.X, d1y = static_cast<double>(P1.Y) - P0.Y;
  const double d2x = static_cast<double>(P2.X) - P0.X, d2y = static_cast<double>(P2.Y) - P0.Y;
  Integer orient;
  // The sign of the cross product of P1 - P0 and P2 - P0 gives the winding, and a negative winding
  // turns theta into 2 pi - theta. The example above has cross product -100 and ends at 270
  // degrees. For collinear points, P0 (0,0), P1 (5,0), P2 (10,0) give orient 1 and 180.
  if (d1x * d2y > d1y * d2x)
    orient = 1;
  else if (d1x * d2y < d1y * d2x)
    orient = -1;
  else if (d1x * d2x < 0 || d1y * d2y < 0)
    orient = -1;
  else
    orient = std::hypot(d1x, d1y) < std::hypot(d2x, d2y) ? 1 : 0;
  if (orient == -1) theta = kTwoPi - theta;
  return theta * 180 / M_PI;
}

double LKSegmentDirection(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  if (X1 == X2 && Y1 == Y2) return 0;
  // Screen y grows downward, so dy is negated; atan2's range of -pi .. pi is shifted to 0 .. 2 pi.
  // Example: (0,0) to (0,-10) gives pi / 2.
  double a = std::atan2(-(static_cast<double>(Y2) - Y1), static_cast<double>(X2) - X1);
  if (a < 0) a += kTwoPi;
  return a;
}

bool LKLineShapeTriangle(Integer EX, Integer EY, Integer OX, Integer OY, TLKShape Shape, Integer W, Integer H,
                         TPoint (&Out)[3]) {
  if (Shape != lksINARROW && Shape != lksOUTARROW) return false;
  // u is the unit vector from E toward the other end; a zero-length segment uses (0, -1), up on
  // the screen.
  double ux = static_cast<double>(OX) - EX, uy = static_cast<double>(OY) - EY;
  const double l = std::hypot(ux, uy);
  if (l == 0) {
    ux = 0;
    uy = -1;
  } else {
    ux /= l;
    uy /= l;
  }
  const double nx = uy, ny = -ux;
  const TPoint t{LKTruncClamp(H * ux), LKTruncClamp(H * uy)};
  const TPoint b{LKTruncClamp(nx * (W / 2.0)), LKTruncClamp(ny * (W / 2.0))};
  // Example: E (0,0), O (10,0), W 4, H 6 give t (6,0) and b (0,-2). The inward arrow is (0,-2)
  // (0,2) (6,0), with its base at E; the outward arrow is (6,-2) (6,2) (0,0), with its tip at E.
  if (Shape == lksINARROW) {
    Out[0] = TPoint{EX + b.X, EY + b.Y};
    Out[1] = TPoint{EX - b.X, EY - b.Y};
    Out[2] = TPoint{EX + t.X, EY + t.Y};
  } else {
    const TPoint c{EX + t.X, EY + t.Y};
    Out[0] = TPoint{c.X + b.X, c.Y + b.Y};
    Out[1] = TPoint{c.X - b.X, c.Y - b.Y};
    Out[2] = TPoint{EX, EY};
  }
  return true;
}

double LKEllipseDistance(Integer RX, Integer RY, Integer PX, Integer PY, bool Filled) {
  if (Filled && RX > 0 && RY > 0) {
    const double u = static_cast<double>(PX) / RX, v = static_cast<double>(PY) / RY;
    if (u * u + v * v <= 1) return 0;
  }
  // A flat ellipse is a segment; its spokes would all have length 0.
  if (RX <= 0 || RY <= 0) return _DistPoint2Seg(PX, PY, -RX, -RY, RX, RY);
  // Chord count follows the circumference of the smaller radius; an outline uses an eighth as
  // many. Example: RX = RY = 10 gives 62 spokes filled, 7 chords unfilled.
  Integer n = LKTruncClamp(std::min(RX, RY) * kTwoPi);
  if (!Filled) n /= 8;
  n = std::clamp(n, 2, 100000);
  double best = 2147483647.0;
  TPoint prev{RX, 0};
  for (Integer i = 1; i <= n; ++i) {
    // The final point is set exactly to the start, so the ring closes without a rounding gap.
    const TPoint p = i == n ? TPoint{RX, 0}
                            : TPoint{LKTruncClamp(RX * std::cos(kTwoPi * i / n)),
                                     LKTruncClamp(RY * std::sin(kTwoPi * i / n))};
    // A filled ellipse measures to spokes from the centre, an outline to chords between
    // neighbouring samples.
    const double d = Filled ? std::trunc(_DistPoint2Seg(PX, PY, 0, 0, p.X, p.Y))
                            : _DistPoint2Seg(PX, PY, prev.X, prev.Y, p.X, p.Y);
    best = std::min(best, d);
    prev = p;
  }
  return best;
}

Int64 LKNextRulerStep(Int64 Step) {
  Int64 lead = Step;
  while (lead > 0 && lead % 10 == 0) lead /= 10;
  // Trailing zeros are stripped to find the leading digit: 50 leads with 5 and doubles to 100; 100
  // leads with 1 and becomes 500.
  return lead == 1 ? Step * 5 : Step * 2;
}

TLKRulerSteps LKRulerSteps(double Spacing, Integer PenWidth, const std::function<bool(Int64 Numbers)>& NumbersApart) {
  if (!(Spacing > 0) || !std::isfinite(Spacing)) return {};
  // Neighbouring ticks a pen's width and one free pixel apart at least;
  // truncated positions make closer ones touch.
  const double minSpacing = std::max<Integer>(1, PenWidth) + 1;
  Int64 ticks = 1;
  while (Spacing * ticks < minSpacing && ticks < 1000000000) ticks = LKNextRulerStep(ticks);
  if (Spacing * ticks < minSpacing) return {};
  // Numbers start at a whole unit, or at ticks if that is larger, and grow until the callback
  // accepts them.
  Int64 numbers = std::max<Int64>(10, ticks);
  while (numbers < (Int64{1} << 50) && !NumbersApart(numbers)) numbers = LKNextRulerStep(numbers);
  // The steps are multiples of one another: the ticks' step divides the
  // numbers', and a long tick stands at each number unless the pixels keep
  // the ticks sparser still.
  return {std::max(ticks, numbers / 10), numbers};
}

std::string LKFormatFixed(double V, Integer Precision, Integer Digits) {
  if (!std::isfinite(V)) return std::isnan(V) ? "NAN" : (V > 0 ? "INF" : "-INF");
  Digits = std::clamp(Digits, 0, 18);
  Precision = std::clamp(Precision, 1, 18);
  char buf[512];
  // Limit to Precision significant digits first.
  auto r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::scientific, Precision - 1);
  double limited = V;
  std::from_chars(buf, r.ptr, limited);
  // Fixed text would show more than Precision significant digits here, so the scientific text is
  // returned. Example: 123456 with Precision 3 gives "1.23e+05".
  if (std::abs(limited) >= std::pow(10.0, Precision)) {
    r = std::to_chars(buf, buf + sizeof buf, limited, std::chars_format::scientific, Precision - 1);
    return std::string(buf, r.ptr);
  }
  r = std::to_chars(buf, buf + sizeof buf, limited, std::chars_format::fixed, Digits);
  return std::string(buf, r.ptr);
}

std::string LKAnsiToUtf8(const std::string& Bytes) {
  // The 0x80..0x9F block of Windows-1252; 0 marks the five unused codes.
  static const char16_t k80[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                   0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  std::string out;
  out.reserve(Bytes.size());
  for (unsigned char b : Bytes) {
    char32_t c = b;
    // Every other byte keeps its value as the code point, and unused codes in the block become
    // '?'.
    if (b >= 0x80 && b < 0xA0) c = k80[b - 0x80] ? k80[b - 0x80] : U'?';
    // Code points below 0x800 take one or two bytes, all others three. Example: byte 0xE9 encodes
    // as C3 A9.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}
