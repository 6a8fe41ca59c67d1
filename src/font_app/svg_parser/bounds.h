// Exact axis-aligned bounds of an outline: cubic segments contribute their
// true extremes, never their control points.
#pragma once

#include <array>
#include <vector>

#include "font_app/svg_parser/glyph.h"

namespace svg_parser {

// The candidate values of one coordinate of a cubic: p0, p3 and the curve's
// value at each extreme strictly inside it, in the order found.
struct CubicCandidates {
  std::array<double, 4> values{};
  int count = 0;
  const double* begin() const { return values.data(); }
  const double* end() const { return values.data() + count; }
};

CubicCandidates cubic_extremes(double p0, double p1, double p2, double p3);

// xmin, ymin, xmax, ymax; 0, 0, 0, 0 when no segment yields a point.
BBox bbox_of_segments(const std::vector<Segment>& segments);

}  // namespace svg_parser
