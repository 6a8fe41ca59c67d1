// Stroke outlines: the area a pen of some width covers along a path, with
// its caps, joins and miter limit, as polygons to fill with the non-zero rule.
#pragma once

#include <vector>

#include "geometry/contour.h"

namespace geometry {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct StrokeStyle {
  double width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miter_limit = 4;  // miter length over stroke width; beyond it a bevel
};

// The stroke of every subpath of `segments`: open subpaths get caps at both
// ends, closed ones a join where they close. Curves are followed within
// `tolerance`, and so are round caps and joins.
std::vector<Polygon> stroke_outline(const std::vector<Segment>& segments, const StrokeStyle& style,
                                    double tolerance);

}  // namespace geometry
