// Elliptical arcs of SVG path data turned into cubic segments.
#pragma once

#include <vector>

#include "geometry/segment.h"

namespace geometry {

// The arc's centre form, as the SVG implementation notes derive it from the
// end points: radii after scaling up, centre, start angle and sweep (radians).
struct ArcCentre {
  double rx = 0, ry = 0;
  double cx = 0, cy = 0;
  double theta1 = 0, delta = 0;
};

// The centre form of the arc from `from` to `to`; radii are taken as
// absolute values and scaled up when too small to reach. Only meaningful
// when both radii are non-zero and the end points differ.
ArcCentre arc_centre(Point from, double rx, double ry, double x_axis_rotation_deg, bool large_arc,
                     bool sweep, Point to);

// Appends the arc from `from` to `to` as segments: nothing when the end
// points are equal, a line when a radius is zero, otherwise one cubic per
// quarter turn or less. The last segment ends exactly at `to`.
void append_arc(std::vector<Segment>& out, Point from, double rx, double ry,
                double x_axis_rotation_deg, bool large_arc, bool sweep, Point to);

}  // namespace geometry
