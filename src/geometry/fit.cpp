#include "geometry/fit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace geometry {
namespace {

constexpr double kCornerCos = 0.8191520442889918;  // cos 35 degrees
constexpr unsigned kMaxCubicsPerRun = 64;
// Newton steps on the parameters before a piece is split, tried only when
// the first fit misses by less than four times the allowed (squared) error.
constexpr int kMaxIterations = 4;
constexpr double kIterationFactor = 4.0;

Point operator+(Point a, Point b) {
  return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
  return {a.x - b.x, a.y - b.y};
}
Point operator*(double k, Point a) {
  return {k * a.x, k * a.y};
}
double dot(Point a, Point b) {
  return a.x * b.x + a.y * b.y;
}
double length(Point a) {
  return std::hypot(a.x, a.y);
}
Point unit(Point a) {
  const double l = length(a);
  return l > 0 ? Point{a.x / l, a.y / l} : Point{0, 0};
}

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

// --- Least-squares cubic fitting -------------------------------------------
// P. J. Schneider, "An Algorithm for Automatically Fitting Digitized Curves",
// Graphics Gems (1990): a cubic through the ends of a run of points with
// given end tangents, its two tangent lengths found by least squares over a
// chord-length parameterisation, the parameters improved by Newton steps,
// and the run split at its worst point when the fit stays too far off.

using Cubic = std::array<Point, 4>;

Point bezier_at(const Cubic& b, double t) {
  const double mt = 1 - t;
  const double a0 = mt * mt * mt, a1 = 3 * t * mt * mt, a2 = 3 * t * t * mt, a3 = t * t * t;
  return {a0 * b[0].x + a1 * b[1].x + a2 * b[2].x + a3 * b[3].x,
          a0 * b[0].y + a1 * b[1].y + a2 * b[2].y + a3 * b[3].y};
}

class Fitter {
 public:
  Fitter(const std::vector<Point>& d, double tolerance)
      : d_(d), error_(tolerance * tolerance), tolerance_(tolerance) {}

  // False when the run needs more than kMaxCubicsPerRun cubics.
  bool fit(std::vector<Cubic>& out) {
    const size_t last = d_.size() - 1;
    return fit_cubic(0, last, left_tangent(), right_tangent(), out);
  }

 private:
  // The tangent at the start, toward the first point clearly away from it,
  // so that noise in the points next to an end does not tilt it.
  Point left_tangent() const {
    for (size_t i = 1; i < d_.size(); ++i)
      if (distance(d_[0], d_[i]) > tolerance_) return unit(d_[i] - d_[0]);
    return unit(d_.back() - d_[0]);
  }
  Point right_tangent() const {
    const size_t n = d_.size();
    for (size_t i = n - 1; i-- > 0;)
      if (distance(d_[n - 1], d_[i]) > tolerance_) return unit(d_[i] - d_[n - 1]);
    return unit(d_[0] - d_[n - 1]);
  }
  Point center_tangent(size_t c) const {
    Point t = unit(d_[c - 1] - d_[c + 1]);
    if (t.x == 0 && t.y == 0) {
      const Point e = d_[c] - d_[c - 1];
      t = unit(Point{-e.y, e.x});
    }
    return t;
  }

  std::vector<double> chord_length_parameters(size_t first, size_t last) const {
    std::vector<double> u(last - first + 1, 0.0);
    for (size_t i = first + 1; i <= last; ++i)
      u[i - first] = u[i - first - 1] + distance(d_[i], d_[i - 1]);
    const double total = u.back();
    for (size_t i = 1; i < u.size(); ++i)
      u[i] = total > 0 ? u[i] / total : static_cast<double>(i) / (u.size() - 1);
    return u;
  }

  Cubic generate(size_t first, size_t last, const std::vector<double>& u, Point t1,
                 Point t2) const {
    const Point p0 = d_[first], p3 = d_[last];
    double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    for (size_t i = 0; i < u.size(); ++i) {
      const double t = u[i], mt = 1 - t;
      const double b0 = mt * mt * mt, b1 = 3 * t * mt * mt, b2 = 3 * t * t * mt, b3 = t * t * t;
      const Point a1 = b1 * t1, a2 = b2 * t2;
      c00 += dot(a1, a1);
      c01 += dot(a1, a2);
      c11 += dot(a2, a2);
      const Point tmp = d_[first + i] - ((b0 + b1) * p0 + (b2 + b3) * p3);
      x0 += dot(a1, tmp);
      x1 += dot(a2, tmp);
    }
    const double det = c00 * c11 - c01 * c01;
    double alpha_l = 0, alpha_r = 0;
    if (det != 0) {
      alpha_l = (x0 * c11 - x1 * c01) / det;
      alpha_r = (c00 * x1 - c01 * x0) / det;
    }
    // Tangent lengths that are negative or next to nothing: Wu and Barsky's
    // third of the chord instead.
    const double seg = distance(p0, p3);
    const double eps = 1.0e-6 * seg;
    if (!(alpha_l >= eps) || !(alpha_r >= eps) || !std::isfinite(alpha_l) ||
        !std::isfinite(alpha_r))
      alpha_l = alpha_r = seg / 3.0;
    return {p0, p0 + alpha_l * t1, p3 + alpha_r * t2, p3};
  }

  // The largest squared distance of a point from the cubic at its
  // parameter, and where.
  double max_error(size_t first, size_t last, const Cubic& b, const std::vector<double>& u,
                   size_t& split) const {
    split = (first + last + 1) / 2;
    double worst = 0;
    for (size_t i = first + 1; i < last; ++i) {
      const Point p = bezier_at(b, u[i - first]) - d_[i];
      const double e = dot(p, p);
      if (e >= worst) {
        worst = e;
        split = i;
      }
    }
    return worst;
  }

  // One Newton step toward the parameter of the cubic's nearest point.
  static double newton(const Cubic& q, Point p, double u) {
    const Cubic q1{3.0 * (q[1] - q[0]), 3.0 * (q[2] - q[1]), 3.0 * (q[3] - q[2]), Point{}};
    const Point q2a = 2.0 * (q1[1] - q1[0]), q2b = 2.0 * (q1[2] - q1[1]);
    const double mt = 1 - u;
    const Point qu = bezier_at(q, u);
    const Point q1u = (mt * mt) * q1[0] + (2 * u * mt) * q1[1] + (u * u) * q1[2];
    const Point q2u = mt * q2a + u * q2b;
    const Point diff = qu - p;
    const double num = dot(diff, q1u);
    const double den = dot(q1u, q1u) + dot(diff, q2u);
    if (den == 0 || !std::isfinite(den)) return u;
    const double v = u - num / den;
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : u;
  }

  bool fit_cubic(size_t first, size_t last, Point t1, Point t2, std::vector<Cubic>& out) {
    if (out.size() >= kMaxCubicsPerRun) return false;
    const Point p0 = d_[first], p3 = d_[last];
    if (last - first == 1) {
      const double dist = distance(p0, p3) / 3.0;
      out.push_back({p0, p0 + dist * t1, p3 + dist * t2, p3});
      return true;
    }
    std::vector<double> u = chord_length_parameters(first, last);
    Cubic b = generate(first, last, u, t1, t2);
    size_t split = 0;
    double err = max_error(first, last, b, u, split);
    if (err < error_) {
      out.push_back(b);
      return true;
    }
    if (err < error_ * kIterationFactor) {
      for (int it = 0; it < kMaxIterations; ++it) {
        for (size_t i = 1; i + 1 < u.size(); ++i) u[i] = newton(b, d_[first + i], u[i]);
        b = generate(first, last, u, t1, t2);
        err = max_error(first, last, b, u, split);
        if (err < error_) {
          out.push_back(b);
          return true;
        }
      }
    }
    const Point tc = center_tangent(split);
    return fit_cubic(first, split, t1, tc, out) && fit_cubic(split, last, -1.0 * tc, t2, out);
  }

  const std::vector<Point>& d_;
  double error_;
  double tolerance_;
};

// Appends the run (its first point is the pen) as lines or cubics.
void fit_run(std::vector<Segment>& out, const std::vector<Point>& run, double tolerance,
             double step) {
  if (run.size() == 2 || chord_deviation(run) <= tolerance) {
    out.push_back(Segment{'L', {run.back()}});
    return;
  }
  // Points no further apart than `step`, so that the fit is checked all
  // along the run and not only at the ends of long chords; repeated points
  // are left out.
  std::vector<Point> data;
  data.reserve(run.size() * 2);
  data.push_back(run[0]);
  for (size_t i = 1; i < run.size(); ++i) {
    const Point a = run[i - 1], b = run[i];
    const int pieces = std::max(1, static_cast<int>(std::ceil(distance(a, b) / step)));
    for (int k = 1; k <= pieces; ++k) {
      const double t = static_cast<double>(k) / pieces;
      const Point p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      if (!(p == data.back())) data.push_back(p);
    }
  }
  std::vector<Cubic> cubics;
  if (data.size() < 2 || !Fitter(data, tolerance).fit(cubics)) {
    for (size_t i = 1; i < run.size(); ++i) out.push_back(Segment{'L', {run[i]}});
    return;
  }
  for (size_t i = 0; i < cubics.size(); ++i) {
    const Cubic& b = cubics[i];
    const Point end = i + 1 == cubics.size() ? run.back() : b[3];
    out.push_back(Segment{'C', {b[1], b[2], end}});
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
