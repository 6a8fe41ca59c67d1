// Filled outlines: what one or several filled and stroked elements cover,
// as contours that do not overlap, ready for a font whose rasteriser fills
// with the non-zero rule. Outer contours run in the positive direction
// (clockwise on a y-down page), holes the other way.
#pragma once

#include <vector>

#include "geometry/contour.h"

namespace geometry {

enum class FillRule { NonZero, EvenOdd };

// The ink of one element: its fill (empty when it is not filled) under its
// fill rule, and its stroke outline (non-zero polygons), all in the same
// coordinates.
struct Ink {
  std::vector<Segment> fill;
  FillRule rule = FillRule::NonZero;
  std::vector<Polygon> stroke;
};

// The union of all the inks. Contours that neither cross nor touch keep
// their exact curves: only their directions change, and contours that
// separate nothing (a hole filled again, a shape inside another) are left
// out. Otherwise the union is computed on polygons that follow the curves
// within a quarter of `tolerance` and fitted again with cubics within
// `tolerance`.
std::vector<Segment> combine_ink(const std::vector<Ink>& inks, double tolerance);

}  // namespace geometry
