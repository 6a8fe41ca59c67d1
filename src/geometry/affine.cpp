/*
 * Builds, combines and checks 2D affine transforms and applies them to outline points. Angles come
 * in degrees and share one conversion to radians. In a product the right-hand factor acts first,
 * which turning about a centre relies on.
 */
#include "geometry/affine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geometry {
namespace {

double radians(double degrees) {
  // Whole turns go first, keeping the sign: 450 becomes 90, -450 becomes -90.
  return std::fmod(degrees, 360.0) * std::numbers::pi / 180.0;
}

}  // namespace

Affine Affine::rotate(double degrees) {
  const double r = radians(degrees);
  const double cs = std::cos(r), sn = std::sin(r);
  return {cs, sn, -sn, cs, 0, 0};
}

Affine Affine::rotate(double degrees, double cx, double cy) {
  return translate(cx, cy) * rotate(degrees) * translate(-cx, -cy);
}

Affine Affine::skew_x(double degrees) {
  return {1, 0, std::tan(radians(degrees)), 1, 0, 0};
}

Affine Affine::skew_y(double degrees) {
  return {1, std::tan(radians(degrees)), 0, 1, 0, 0};
}

Affine Affine::operator*(const Affine& m) const {
  return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
          b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
}

bool Affine::is_finite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
         std::isfinite(e) && std::isfinite(f);
}

bool Affine::is_invertible() const {
  const double det = determinant();
  // Finite entries can still overflow in the product: a = d = 1e200 gives an infinite determinant.
  return is_finite() && std::isfinite(det) && det != 0;
}

double Affine::max_scale() const {
  // The largest singular value of the 2x2 part.
  const double s1 = a * a + b * b + c * c + d * d;
  const double det = determinant();
  // Rounding can push the difference below zero when both singular values are equal, hence the
  // clamp. For scale(3, 2): s1 = 13, det = 6, disc = 5, result 3.
  const double disc = std::sqrt(std::max(0.0, s1 * s1 - 4 * det * det));
  return std::sqrt((s1 + disc) / 2);
}

void transform_segments(std::vector<Segment>& segments, const Affine& m) {
  if (m.is_identity()) return;
  for (Segment& s : segments)
    for (Point& p : s.points) p = m.apply(p);
}

}  // namespace geometry
