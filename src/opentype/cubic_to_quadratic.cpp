#include "opentype/cubic_to_quadratic.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "util/number_format.h"

namespace opentype {

namespace {

struct V {
  double x = 0, y = 0;
};
V operator+(V a, V b) {
  return {a.x + b.x, a.y + b.y};
}
V operator-(V a, V b) {
  return {a.x - b.x, a.y - b.y};
}
V operator*(double k, V a) {
  return {k * a.x, k * a.y};
}
double cross(V a, V b) {
  return a.x * b.y - a.y * b.x;
}
double dot(V a, V b) {
  return a.x * b.x + a.y * b.y;
}
double norm2(V a) {
  return dot(a, a);
}
V mid(V a, V b) {
  return 0.5 * (a + b);
}

V to_v(Point p) {
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}
Point to_point(V v) {
  return {static_cast<int64_t>(util::round_half_even(v.x)),
          static_cast<int64_t>(util::round_half_even(v.y))};
}
V rounded(V v) {
  return to_v(to_point(v));
}

// Half the diagonal of a unit square: how far rounding can move a point.
constexpr double kRoundingRadius = 0.70710678118654757;

struct Cubic {
  V p0, p1, p2, p3;
};

V point_at(const Cubic& c, double t) {
  double s = 1 - t;
  return (s * s * s) * c.p0 + (3 * s * s * t) * c.p1 + (3 * s * t * t) * c.p2 + (t * t * t) * c.p3;
}

V tangent_at(const Cubic& c, double t) {
  double s = 1 - t;
  return (3 * s * s) * (c.p1 - c.p0) + (6 * s * t) * (c.p2 - c.p1) + (3 * t * t) * (c.p3 - c.p2);
}

// The part of `c` between t0 and t1 as a cubic of its own.
Cubic piece_of(const Cubic& c, double t0, double t1) {
  double h = (t1 - t0) / 3;
  V a0 = t0 == 0 ? c.p0 : point_at(c, t0);
  V a3 = t1 == 1 ? c.p3 : point_at(c, t1);
  return {a0, a0 + h * tangent_at(c, t0), a3 - h * tangent_at(c, t1), a3};
}

// The control point of the quadratic that keeps the cubic's ends and passes
// through its middle point: (3·(c1 + c2) − (p0 + p3)) / 4. Its speed along
// the curve follows the cubic's closely, so the two stay close at equal t.
V middle_control(const Cubic& c) {
  return 0.25 * (3.0 * (c.p1 + c.p2) - (c.p0 + c.p3));
}

// Where the cubic's end tangents meet, when they meet ahead of both ends and
// within twice the chord's length of either: the control point that keeps
// the cubic's end directions.
std::optional<V> tangent_control(const Cubic& c) {
  V start = c.p1 - c.p0;
  if (norm2(start) == 0) start = c.p2 - c.p0;
  V end = c.p2 - c.p3;
  if (norm2(end) == 0) end = c.p1 - c.p3;
  double denom = cross(start, end);
  if (!(std::abs(denom) > 1e-9 * std::sqrt(norm2(start) * norm2(end)))) return std::nullopt;
  V w = c.p3 - c.p0;
  double s = cross(w, end) / denom, u = cross(w, start) / denom;
  double reach = 4 * norm2(w);
  if (s > 0 && u > 0 && norm2(s * start) <= reach && norm2(u * end) <= reach)
    return c.p0 + s * start;
  return std::nullopt;
}

// Whether the cubic difference curve d0..d3 stays within sqrt(tol2) of the
// origin for every t, given that its ends d0 and d3 do: the hull test
// settles it, the middle point can refute it, otherwise both halves decide.
bool difference_within(V d0, V d1, V d2, V d3, double tol2, int depth) {
  if (norm2(d1) <= tol2 && norm2(d2) <= tol2) return true;
  V m = 0.125 * (d0 + 3.0 * (d1 + d2) + d3);
  if (norm2(m) > tol2 || depth == 0) return false;
  V d01 = mid(d0, d1), d12 = mid(d1, d2), d23 = mid(d2, d3);
  V d012 = mid(d01, d12), d123 = mid(d12, d23);
  return difference_within(d0, d01, d012, m, tol2, depth - 1) &&
         difference_within(m, d123, d23, d3, tol2, depth - 1);
}

// Whether the quadratic a, q, b stays within the tolerance of the cubic c at
// every t (both run over the same t from 0 to 1).
bool quadratic_within(V a, V q, V b, const Cubic& c, double tol2) {
  V d0 = a - c.p0, d3 = b - c.p3;
  if (norm2(d0) > tol2 || norm2(d3) > tol2) return false;
  V d1 = a + (2.0 / 3.0) * (q - a) - c.p1;
  V d2 = b + (2.0 / 3.0) * (q - b) - c.p2;
  return difference_within(d0, d1, d2, d3, tol2, 16);
}

double distance_to_segment2(V p, V a, V b) {
  V ab = b - a;
  double len2 = norm2(ab);
  double t = len2 == 0 ? 0 : std::clamp(dot(p - a, ab) / len2, 0.0, 1.0);
  return norm2(p - (a + t * ab));
}

// A cubic whose control points lie within the tolerance of its chord lies
// within it of the chord everywhere, and the chord within it of the cubic.
bool is_flat(const Cubic& c, double tol2) {
  return distance_to_segment2(c.p1, c.p0, c.p3) <= tol2 &&
         distance_to_segment2(c.p2, c.p0, c.p3) <= tol2;
}

struct Approximation {
  double tol2;
  bool check_rounded;
  V check(V v) const { return check_rounded ? rounded(v) : v; }
};

// One spline of n pieces with implied on-curve points, or nothing when a
// piece misses the tolerance. A single piece first tries the control point
// on both end tangents, which keeps the joins to neighbouring segments
// smooth; more pieces use the middle control point, which needs fewer.
bool try_spline(const Cubic& c, int n, const Approximation& a, std::vector<Point>& offs) {
  if (n == 1) {
    for (auto q : {tangent_control(c), std::optional<V>(middle_control(c))}) {
      if (!q) continue;
      V qc = a.check(*q);
      if (quadratic_within(c.p0, qc, c.p3, c, a.tol2)) {
        offs.assign(1, to_point(*q));
        return true;
      }
    }
    return false;
  }
  std::vector<Cubic> pieces(n);
  std::vector<V> qs(n);
  for (int k = 0; k < n; ++k) {
    pieces[k] = piece_of(c, double(k) / n, double(k + 1) / n);
    qs[k] = a.check(middle_control(pieces[k]));
  }
  V start = c.p0;
  for (int k = 0; k < n; ++k) {
    V end = k + 1 == n ? c.p3 : mid(qs[k], qs[k + 1]);
    if (!quadratic_within(start, qs[k], end, pieces[k], a.tol2)) return false;
    start = end;
  }
  offs.clear();
  for (V q : qs) offs.push_back(to_point(q));
  return true;
}

// The fallback: halves the cubic until each half fits one quadratic with
// explicit on-curve ends. `start` is where the output stands.
void halve(const Cubic& c, V start, bool last, const Approximation& a, int depth, Point exact_end,
           std::vector<QuadraticRun>& out) {
  V end = last ? c.p3 : a.check(c.p3);
  Point end_point = last ? exact_end : to_point(c.p3);
  V q = a.check(middle_control(c));
  if (depth == 0 || quadratic_within(start, q, end, c, a.tol2)) {
    out.push_back({{to_point(q)}, end_point});
    return;
  }
  Cubic left = piece_of(c, 0, 0.5), right = piece_of(c, 0.5, 1);
  halve(left, start, false, a, depth - 1, exact_end, out);
  halve(right, a.check(left.p3), last, a, depth - 1, exact_end, out);
}

}  // namespace

std::vector<QuadraticRun> cubic_to_quadratic(Point p0, Point c1, Point c2, Point p3,
                                             double maxError) {
  if (!(maxError > 0) || !std::isfinite(maxError))
    throw std::invalid_argument("the maximum curve error must be a positive number");
  Cubic c{to_v(p0), to_v(c1), to_v(c2), to_v(p3)};
  // Rounding moves a point by up to kRoundingRadius: above it the rounded
  // output can be held to the tolerance, below it only the exact one.
  Approximation a{maxError * maxError, maxError > kRoundingRadius * 1.0001};
  if (is_flat(c, a.tol2)) return {{{}, p3}};
  QuadraticRun run{{}, p3};
  for (int n = 1; n <= kMaxSplinePieces; ++n)
    if (try_spline(c, n, a, run.offCurves)) return {run};
  std::vector<QuadraticRun> out;
  halve(c, c.p0, true, a, 24, p3, out);
  return out;
}

std::vector<QuadraticRun> cubic_to_quadratic_fixed(Point p0, Point c1, Point c2, Point p3, int n) {
  Cubic c{to_v(p0), to_v(c1), to_v(c2), to_v(p3)};
  std::vector<QuadraticRun> out;
  for (int k = 0; k < n; ++k) {
    Cubic piece = piece_of(c, double(k) / n, double(k + 1) / n);
    V q = middle_control(piece);
    out.push_back({{to_point(q)}, k + 1 == n ? p3 : to_point(piece.p3)});
  }
  return out;
}

}  // namespace opentype
