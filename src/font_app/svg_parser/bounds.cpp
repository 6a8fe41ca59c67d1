#include "font_app/svg_parser/bounds.h"

#include <algorithm>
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

namespace {

// Whether the curve values that cubic_extremes computes for p0..p3 all lie
// strictly between lo and hi. At any t in [0, 1] the curve is a convex
// combination of p0..p3; the formula's rounding moves it by far less than
// 1e-12 of the largest magnitude (the last term covers underflow). Such
// values cannot become a minimum or maximum, so they need not be computed.
bool extremes_strictly_inside(double p0, double p1, double p2, double p3, double lo, double hi) {
  const double low = std::min(std::min(p0, p1), std::min(p2, p3));
  const double high = std::max(std::max(p0, p1), std::max(p2, p3));
  const double margin = std::max(std::fabs(low), std::fabs(high)) * 1e-12 + 1e-300;
  return low - margin > lo && high + margin < hi;
}

}  // namespace

BBox bbox_of_segments(const std::vector<Segment>& segments) {
  constexpr double inf = std::numeric_limits<double>::infinity();

  // First the box of the values that count in any case: move and line
  // points, and the start and end of each cubic. A cubic's extremes are
  // then worked out only where they might reach beyond it; leaving out
  // values that lie strictly inside changes neither the bounds nor which of
  // two equal candidates (0 and -0) comes first.
  double inner[4] = {inf, inf, -inf, -inf};
  {
    Point run{0.0, 0.0};
    auto take = [&](const Point& p) {
      inner[0] = std::min(inner[0], p.x);
      inner[1] = std::min(inner[1], p.y);
      inner[2] = std::max(inner[2], p.x);
      inner[3] = std::max(inner[3], p.y);
    };
    for (const Segment& seg : segments) {
      if ((seg.cmd == 'M' || seg.cmd == 'L') && !seg.points.empty()) {
        run = seg.points[0];
        take(run);
      } else if (seg.cmd == 'C' && seg.points.size() >= 3) {
        take(run);
        run = seg.points[2];
        take(run);
      }
    }
  }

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
        if (extremes_strictly_inside(run.x, a.x, b.x, c.x, inner[0], inner[2])) {
          take_x(run.x);
          take_x(c.x);
        } else {
          for (double x : cubic_extremes(run.x, a.x, b.x, c.x)) take_x(x);
        }
        if (extremes_strictly_inside(run.y, a.y, b.y, c.y, inner[1], inner[3])) {
          take_y(run.y);
          take_y(c.y);
        } else {
          for (double y : cubic_extremes(run.y, a.y, b.y, c.y)) take_y(y);
        }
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
