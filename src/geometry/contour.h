// Contours of an outline: splitting segments into subpaths, reversing them,
// flattening them into polygons, and the polygon measures the fill
// operations rest on.
#pragma once

#include <vector>

#include "geometry/segment.h"

namespace geometry {

using Polygon = std::vector<Point>;

// One subpath: its start and its line and cubic segments. `closed` when a
// close segment ended it.
struct Contour {
  Point start;
  std::vector<Segment> segs;  // 'L' and 'C' only
  bool closed = false;

  Point end() const {
    return segs.empty() ? start : segs.back().points[segs.back().points.size() - 1];
  }
};

// The subpaths of `segments`, in order, as SVG path data defines them: a
// move starts one; a drawing segment after a close starts one at the
// closed subpath's start; drawing before any move starts at (0, 0).
// Subpaths without drawing segments are left out.
std::vector<Contour> split_contours(const std::vector<Segment>& segments);

// A move, the contour's segments and a close.
void append_closed(std::vector<Segment>& out, const Contour& c);

// The same closed contour run the other way round, from the same start.
Contour reversed(const Contour& c);

// The contour run the other way round as a path: a closed contour as
// reversed() gives it; an open one from its end back to its start, left
// open.
Contour reversed_path(const Contour& c);

// The signed area of the polygon through every point of the contour, the
// start and control points included, signed as signed_area: positive when
// it runs clockwise on a y-down page, which is counter-clockwise in y-up
// font coordinates. Cheap and good enough to tell which way a contour runs
// and which of a glyph's contours is the largest.
double point_area(const Contour& c);

// The contour as a closed polygon (the closing point not repeated): lines
// as they are, cubics cut into chords no further than `tolerance` from the
// curve and no longer than `max_chord`. Points within a thousandth of
// `tolerance` of the point before them, or at the end within it of the
// start, are left out.
Polygon flatten(const Contour& c, double tolerance, double max_chord);

// The points of an open or closed polyline following the contour, the
// start included and, for a closed contour, the start repeated at the end.
Polygon flatten_polyline(const Contour& c, double tolerance, double max_chord);

// The signed area, positive when the polygon runs clockwise
// on a y-down page (counter-clockwise in y-up coordinates).
double signed_area(const Polygon& poly);

// The winding number of `p` with respect to the closed polygon; +1 inside a
// polygon of positive area.
int winding_number(const Polygon& poly, Point p);

// Whether any two edges of the polygons cross or touch, neighbouring edges
// of one polygon apart.
bool polygons_intersect(const std::vector<Polygon>& polys);

// For each polygon, whether one of its edges crosses or touches an edge of
// another polygon or a non-neighbouring edge of its own.
std::vector<bool> crossing_polygons(const std::vector<Polygon>& polys);

}  // namespace geometry
