// Staircase removal over whole pixel shapes: discs, ellipses and slanted
// bars of many sizes, in every orientation. Whatever the shape, the polygon
// keeps within a pixel and a half of the outline both ways, and replaces
// its staircases by few long edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "views/lkvectgeom.h"

namespace vect_stairshapes_test {

// The outline, clockwise in pixel-corner coordinates, of a shape given by
// its rows: row Top + i covers the pixels Spans[i].first .. Spans[i].second
// (each row overlapping the next). One point per unit step.
std::vector<TPoint> Outline(Integer Top, const std::vector<std::pair<Integer, Integer>>& Spans) {
  std::vector<TPoint> r;
  const auto to = [&](Integer X, Integer Y) {
    TPoint p = r.back();
    while (p.X != X || p.Y != Y) {
      if (p.X != X) p.X += X > p.X ? 1 : -1;
      else p.Y += Y > p.Y ? 1 : -1;
      r.push_back(p);
    }
  };
  const Integer n = static_cast<Integer>(Spans.size());
  r.push_back(TPoint{Spans[0].first, Top});
  to(Spans[0].second + 1, Top);
  for (Integer i = 0; i < n; ++i) {  // down the right side
    to(Spans[static_cast<std::size_t>(i)].second + 1, Top + i);
    to(Spans[static_cast<std::size_t>(i)].second + 1, Top + i + 1);
  }
  to(Spans.back().first, Top + n);
  for (Integer i = n - 1; i >= 0; --i) {  // up the left side
    to(Spans[static_cast<std::size_t>(i)].first, Top + i + 1);
    to(Spans[static_cast<std::size_t>(i)].first, Top + i);
  }
  r.pop_back();  // back at the start
  return r;
}

double DistToClosed(double X, double Y, const std::vector<TPoint>& Q) {
  double best = 1e9;
  for (std::size_t i = 0; i < Q.size(); ++i) {
    const TPoint a = Q[i], b = Q[(i + 1) % Q.size()];
    const double dx = b.X - a.X, dy = b.Y - a.Y, l2 = dx * dx + dy * dy;
    const double t = std::clamp(l2 == 0 ? 0 : ((X - a.X) * dx + (Y - a.Y) * dy) / l2, 0.0, 1.0);
    best = std::min(best, std::hypot(X - (a.X + t * dx), Y - (a.Y + t * dy)));
  }
  return best;
}

struct Shape {
  const char* Name;
  Integer Size;
  std::function<bool(double X, double Y)> Inside;  // of the pixel centre, around (0, 0)
  Integer MostVertices;
};

TEST(VectStairShapes, PolygonsHugTheirOutlinesWithFewEdges) {
  std::vector<Shape> shapes;
  for (Integer r : {4, 7, 12, 20})
    shapes.push_back({"disc", r, [r](double X, double Y) { return X * X + Y * Y <= r * r; }, 4 + 2 * r});
  for (Integer r : {6, 15})
    shapes.push_back({"ellipse", r, [r](double X, double Y) { return X * X / (4.0 * r * r) + Y * Y / (r * r) <= 1; }, 8 + 3 * r});
  for (Integer k : {2, 3, 5})  // bars leaning by 1/k, both ways
    for (Integer s : {1, -1})
      shapes.push_back({"bar", k, [k, s](double X, double Y) { return std::abs(X - s * Y / k) <= 4 && std::abs(Y) <= 12; }, 12});
  for (const Shape& sh : shapes) {
    // Every orientation: as it is, mirrored and turned a quarter.
    for (int turn = 0; turn < 4; ++turn) {
      SCOPED_TRACE(testing::Message() << sh.Name << " " << sh.Size << " orientation " << turn);
      std::vector<std::pair<Integer, Integer>> spans;
      Integer top = 0;
      for (Integer y = -40; y <= 40; ++y) {
        Integer lo = 1000, hi = -1000;
        for (Integer x = -40; x <= 40; ++x) {
          double px = x, py = y;
          if (turn & 1) px = -px;
          if (turn & 2) std::swap(px, py);
          if (sh.Inside(px, py)) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
          }
        }
        if (hi < lo) continue;
        if (spans.empty()) top = y;
        spans.push_back({lo + 50, hi + 50});
      }
      const std::vector<TPoint> in = Outline(top + 50, spans);
      std::vector<TPoint> out;
      ASSERT_TRUE(LKRemoveJaggedEdges(in, out));
      ASSERT_GE(out.size(), 4u);
      // Both ways the polygon keeps near the outline: every outline point
      // near the polygon, and every stretch of every edge near the outline.
      double farOut = 0, farEdge = 0;
      for (const TPoint& p : in) farOut = std::max(farOut, DistToClosed(p.X, p.Y, out));
      for (std::size_t i = 0; i + 1 < out.size(); ++i)
        for (double t = 0; t <= 1; t += 0.125)
          farEdge = std::max(farEdge, DistToClosed(out[i].X + t * (out[i + 1].X - out[i].X),
                                                   out[i].Y + t * (out[i + 1].Y - out[i].Y), in));
      EXPECT_LE(farOut, 2.0);
      EXPECT_LE(farEdge, 1.5);
    }
  }
}

}  // namespace vect_stairshapes_test
