#include "geometry/arc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geometry {
namespace {

// Signed angle from u to v.
double angle_between(double ux, double uy, double vx, double vy) {
  return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

}  // namespace

ArcCentre arc_centre(Point from, double rx, double ry, double x_axis_rotation_deg, bool large_arc,
                     bool sweep, Point to) {
  ArcCentre a;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  const double phi = std::fmod(x_axis_rotation_deg, 360.0) * std::numbers::pi / 180.0;
  const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);

  // Step 1: the start point in the ellipse's own axes, origin at the midpoint.
  const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
  const double x1 = cos_phi * dx + sin_phi * dy;
  const double y1 = -sin_phi * dx + cos_phi * dy;

  // Radii too small to reach: scale them up uniformly.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }

  // Step 2: the centre in the same frame.
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double num = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
  const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
  if (large_arc == sweep) coef = -coef;
  const double cxp = coef * rx * y1 / ry;
  const double cyp = -coef * ry * x1 / rx;

  // Step 3: back to user space.
  a.cx = cos_phi * cxp - sin_phi * cyp + (from.x + to.x) / 2;
  a.cy = sin_phi * cxp + cos_phi * cyp + (from.y + to.y) / 2;

  // Step 4: start angle and sweep.
  const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
  const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
  a.theta1 = angle_between(1, 0, ux, uy);
  double delta = angle_between(ux, uy, vx, vy);
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  a.delta = delta;
  a.rx = rx;
  a.ry = ry;
  return a;
}

void append_arc(std::vector<Segment>& out, Point from, double rx, double ry,
                double x_axis_rotation_deg, bool large_arc, bool sweep, Point to) {
  if (from == to) return;
  if (rx == 0 || ry == 0) {
    out.push_back(Segment{'L', {to}});
    return;
  }
  const ArcCentre a = arc_centre(from, rx, ry, x_axis_rotation_deg, large_arc, sweep, to);
  if (!std::isfinite(a.cx) || !std::isfinite(a.cy) || !std::isfinite(a.rx) ||
      !std::isfinite(a.ry) || !std::isfinite(a.theta1) || !std::isfinite(a.delta)) {
    // Beyond the range of doubles (radii or points near 1e308): the chord.
    out.push_back(Segment{'L', {to}});
    return;
  }
  const double phi = std::fmod(x_axis_rotation_deg, 360.0) * std::numbers::pi / 180.0;
  const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
  auto map = [&](double ux, double uy) {
    return Point{a.cx + a.rx * cos_phi * ux - a.ry * sin_phi * uy,
                 a.cy + a.rx * sin_phi * ux + a.ry * cos_phi * uy};
  };

  // A quarter turn or less per cubic; the control arms follow from the
  // tangents, with length 4/3 tan(angle / 4) on the unit circle.
  const int pieces = std::clamp(
      static_cast<int>(std::ceil(std::fabs(a.delta) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
  const double step = a.delta / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double t0 = a.theta1;
  for (int i = 0; i < pieces; ++i) {
    const double t1 = (i + 1 == pieces) ? a.theta1 + a.delta : t0 + step;
    const double c0 = std::cos(t0), s0 = std::sin(t0);
    const double c1 = std::cos(t1), s1 = std::sin(t1);
    const Point p1 = map(c0 - k * s0, s0 + k * c0);
    const Point p2 = map(c1 + k * s1, s1 - k * c1);
    const Point p3 = (i + 1 == pieces) ? to : map(c1, s1);
    out.push_back(Segment{'C', {p1, p2, p3}});
    t0 = t1;
  }
}

}  // namespace geometry
