#include "font_app/svg_parser/bounds.h"

#include <cmath>
#include <limits>

namespace svg_parser {

CubicCandidates cubic_extremes(double p0, double p1, double p2, double p3) {
  CubicCandidates out;
  out.values[out.count++] = p0;
  out.values[out.count++] = p3;

  // A third of the derivative: d2 t^2 + d1 t + d0.
  const double d2 = -p0 + 3 * p1 - 3 * p2 + p3;
  const double d1 = 2 * p0 - 4 * p1 + 2 * p2;
  const double d0 = p1 - p0;

  double roots[2];
  int n = 0;
  if (std::fabs(d2) < 1e-10) {
    if (std::fabs(d1) > 1e-10) roots[n++] = -d0 / d1;
  } else {
    const double disc = d1 * d1 - 4 * d2 * d0;
    if (disc >= 0) {
      const double sq = std::sqrt(disc);
      roots[n++] = (-d1 + sq) / (2 * d2);
      roots[n++] = (-d1 - sq) / (2 * d2);
    }
  }
  for (int i = 0; i < n; ++i) {
    const double t = roots[i];
    if (t > 0 && t < 1) {
      const double mt = 1 - t;
      out.values[out.count++] = std::pow(mt, 3) * p0 + 3 * t * std::pow(mt, 2) * p1 +
                                3 * std::pow(t, 2) * mt * p2 + std::pow(t, 3) * p3;
    }
  }
  return out;
}

BBox bbox_of_segments(const std::vector<Segment>& segments) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double xmin = inf, ymin = inf, xmax = -inf, ymax = -inf;
  bool any = false;
  auto take_x = [&](double x) {
    if (x < xmin) xmin = x;
    if (x > xmax) xmax = x;
  };
  auto take_y = [&](double y) {
    if (y < ymin) ymin = y;
    if (y > ymax) ymax = y;
  };
  Point run{0.0, 0.0};  // a close does not move it back to the contour's start
  for (const Segment& seg : segments) {
    switch (seg.cmd) {
      case 'M':
      case 'L':
        if (seg.points.empty()) break;
        run = seg.points[0];
        take_x(run.x);
        take_y(run.y);
        any = true;
        break;
      case 'C': {
        if (seg.points.size() < 3) break;
        const Point& a = seg.points[0];
        const Point& b = seg.points[1];
        const Point& c = seg.points[2];
        for (double x : cubic_extremes(run.x, a.x, b.x, c.x)) take_x(x);
        for (double y : cubic_extremes(run.y, a.y, b.y, c.y)) take_y(y);
        run = c;
        any = true;
        break;
      }
      default:
        break;
    }
  }
  if (!any) return {0.0, 0.0, 0.0, 0.0};
  return {xmin, ymin, xmax, ymax};
}

}  // namespace svg_parser
