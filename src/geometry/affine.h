// Affine transforms of outlines: the six numbers of an SVG matrix.
#pragma once

#include <vector>

#include "geometry/segment.h"

namespace geometry {

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Affine translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
  static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine rotate(double degrees);
  static Affine rotate(double degrees, double cx, double cy);
  static Affine skew_x(double degrees);
  static Affine skew_y(double degrees);

  // This transform applied after `inner`: (*this * inner)(p) = this(inner(p)).
  Affine operator*(const Affine& inner) const;
  bool operator==(const Affine&) const = default;

  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  double determinant() const { return a * d - b * c; }
  bool is_identity() const { return *this == Affine{}; }
  bool is_finite() const;
  // Finite and with a determinant that is not zero.
  bool is_invertible() const;
  // The largest factor by which the transform stretches a length.
  double max_scale() const;
};

// Every point of every segment, transformed; curves stay exact.
void transform_segments(std::vector<Segment>& segments, const Affine& m);

}  // namespace geometry
