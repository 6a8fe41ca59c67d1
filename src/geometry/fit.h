// Curve fitting: a closed polygon that follows curves densely turned back
// into a few lines and cubics.
#pragma once

#include <vector>

#include "geometry/contour.h"

namespace geometry {

// The closed polygon as one contour of lines and cubics that stays within
// `tolerance` of every point of it. Corners (a turn sharper than 35
// degrees) and edges longer than `long_edge` are kept as they are: the
// edges become lines, the runs between them cubics.
Contour fit_polygon(const Polygon& poly, double tolerance, double long_edge);

}  // namespace geometry
