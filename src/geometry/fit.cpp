#include "geometry/fit.h"

#include <2geom/bezier-utils.h>
#include <2geom/point.h>

#include <algorithm>
#include <cmath>

namespace geometry {
namespace {

constexpr double kCornerCos = 0.8191520442889918;  // cos 35 degrees
constexpr unsigned kMaxCubicsPerRun = 64;

double distance(Point a, Point b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

// The largest distance of the run's points from the chord of its ends.
double chord_deviation(const std::vector<Point>& run) {
  const Point a = run.front(), b = run.back();
  const double len = distance(a, b);
  double worst = 0;
  for (const Point& p : run) {
    const double d = len > 0
                         ? std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / len
                         : distance(a, p);
    worst = std::max(worst, d);
  }
  return worst;
}

// Appends the run (its first point is the pen) as lines or cubics.
void fit_run(std::vector<Segment>& out, const std::vector<Point>& run, double tolerance,
             double step) {
  if (run.size() == 2 || chord_deviation(run) <= tolerance) {
    out.push_back(Segment{'L', {run.back()}});
    return;
  }
  // Points no further apart than `step`, so that the fit is checked all
  // along the run and not only at the ends of long chords.
  std::vector<Geom::Point> data;
  data.reserve(run.size() * 2);
  data.emplace_back(run[0].x, run[0].y);
  for (size_t i = 1; i < run.size(); ++i) {
    const Point a = run[i - 1], b = run[i];
    const int pieces = std::max(1, static_cast<int>(std::ceil(distance(a, b) / step)));
    for (int k = 1; k <= pieces; ++k) {
      const double t = static_cast<double>(k) / pieces;
      data.emplace_back(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    }
  }
  std::vector<Geom::Point> bezier(4 * kMaxCubicsPerRun);
  const int n = Geom::bezier_fit_cubic_r(bezier.data(), data.data(), static_cast<int>(data.size()),
                                         tolerance * tolerance, kMaxCubicsPerRun);
  if (n <= 0) {
    for (size_t i = 1; i < run.size(); ++i) out.push_back(Segment{'L', {run[i]}});
    return;
  }
  for (int i = 0; i < n; ++i) {
    const Geom::Point* b = &bezier[4 * i];
    const Point end = i + 1 == n ? run.back() : Point{b[3][Geom::X], b[3][Geom::Y]};
    out.push_back(
        Segment{'C', {{b[1][Geom::X], b[1][Geom::Y]}, {b[2][Geom::X], b[2][Geom::Y]}, end}});
  }
}

}  // namespace

Contour fit_polygon(const Polygon& poly, double tolerance, double long_edge) {
  Contour c;
  c.closed = true;
  const size_t n = poly.size();
  if (n == 0) return c;
  c.start = poly[0];
  if (n < 3) {
    for (size_t i = 1; i < n; ++i) c.segs.push_back(Segment{'L', {poly[i]}});
    return c;
  }
  // Break points: corners and both ends of long edges.
  std::vector<bool> brk(n, false);
  for (size_t i = 0; i < n; ++i) {
    const Point prev = poly[(i + n - 1) % n], p = poly[i], next = poly[(i + 1) % n];
    const double l1 = distance(prev, p), l2 = distance(p, next);
    if (l1 > long_edge || l2 > long_edge) {
      brk[i] = true;
      continue;
    }
    if (l1 == 0 || l2 == 0) continue;
    const double cosang =
        ((p.x - prev.x) * (next.x - p.x) + (p.y - prev.y) * (next.y - p.y)) / (l1 * l2);
    if (cosang < kCornerCos) brk[i] = true;
  }
  std::vector<size_t> breaks;
  for (size_t i = 0; i < n; ++i)
    if (brk[i]) breaks.push_back(i);
  if (breaks.empty()) breaks = {0, n / 2};
  if (breaks.size() == 1) breaks.push_back((breaks[0] + n / 2) % n);
  std::sort(breaks.begin(), breaks.end());

  const double step = std::max(tolerance * 4, long_edge / 4);
  c.start = poly[breaks[0]];
  for (size_t k = 0; k < breaks.size(); ++k) {
    const size_t from = breaks[k];
    const size_t to = breaks[(k + 1) % breaks.size()];
    std::vector<Point> run;
    for (size_t i = from;; i = (i + 1) % n) {
      run.push_back(poly[i]);
      if (run.size() > 1 && i == to) break;
    }
    fit_run(c.segs, run, tolerance, step);
  }
  // The last segment ends at the start: the close draws nothing more.
  return c;
}

}  // namespace geometry
