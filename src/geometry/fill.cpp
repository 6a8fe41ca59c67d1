#include "geometry/fill.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>

#include "geometry/fit.h"

namespace geometry {
namespace {

// Flattening: chords within a quarter of the tolerance and not much longer
// than the longest a curve gets, so that anything longer is a line.
double flat_tolerance(double tolerance) {
  return tolerance / 4;
}
double max_chord(double tolerance) {
  return tolerance * 50;
}

struct Piece {
  Contour contour;
  Polygon poly;
  int dir = 0;  // +1 positive, -1 negative
};

void reverse_piece(Piece& p) {
  p.contour = reversed(p.contour);
  std::reverse(p.poly.begin(), p.poly.end());
  p.dir = -p.dir;
}

std::vector<Piece> pieces_of(const std::vector<Segment>& segments, double tolerance) {
  std::vector<Piece> out;
  for (Contour& c : split_contours(segments)) {
    Piece p;
    p.poly = flatten(c, flat_tolerance(tolerance), max_chord(tolerance));
    if (p.poly.size() < 3) continue;
    const double area = signed_area(p.poly);
    if (area == 0 || !std::isfinite(area)) continue;
    p.dir = area > 0 ? 1 : -1;
    p.contour = std::move(c);
    out.push_back(std::move(p));
  }
  return out;
}

// Even-odd contours that do not cross: the nesting depth decides, odd
// depths enclose ink and run positive, even depths are holes.
void orient_even_odd(std::vector<Piece>& pieces) {
  std::vector<int> depth(pieces.size(), 1);
  for (size_t i = 0; i < pieces.size(); ++i)
    for (size_t j = 0; j < pieces.size(); ++j)
      if (i != j && winding_number(pieces[j].poly, pieces[i].poly[0]) != 0) ++depth[i];
  for (size_t i = 0; i < pieces.size(); ++i)
    if ((depth[i] % 2 == 1) != (pieces[i].dir > 0)) reverse_piece(pieces[i]);
}

// Non-zero contours that do not cross: a contour stays when ink lies on one
// side of it only, and then runs positive around the ink.
std::vector<Segment> keep_boundaries(std::vector<Piece>& pieces) {
  std::vector<Segment> out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    int outside = 0;
    for (size_t j = 0; j < pieces.size(); ++j)
      if (i != j) outside += winding_number(pieces[j].poly, pieces[i].poly[0]);
    const int inside = outside + pieces[i].dir;
    if ((inside != 0) == (outside != 0)) continue;
    Piece p = pieces[i];
    if ((inside != 0) != (p.dir > 0)) reverse_piece(p);
    append_closed(out, p.contour);
  }
  return out;
}

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

struct Grid {
  double scale;
  IntPoint to_int(Point p) const {
    return IntPoint(static_cast<cInt>(std::llround(p.x * scale)),
                    static_cast<cInt>(std::llround(p.y * scale)));
  }
  Point to_point(const IntPoint& p) const {
    return {static_cast<double>(p.X) / scale, static_cast<double>(p.Y) / scale};
  }
};

Paths to_paths(const Grid& g, const std::vector<Polygon>& polys) {
  Paths out;
  for (const Polygon& poly : polys) {
    Path path;
    path.reserve(poly.size());
    for (const Point& p : poly) path.push_back(g.to_int(p));
    out.push_back(std::move(path));
  }
  return out;
}

Paths unite(const Paths& in, ClipperLib::PolyFillType rule) {
  ClipperLib::Clipper c;
  c.StrictlySimple(true);
  c.AddPaths(in, ClipperLib::ptSubject, true);
  Paths out;
  c.Execute(ClipperLib::ctUnion, out, rule, rule);
  return out;
}

// The union through polygons, fitted again.
std::vector<Segment> unite_polygons(const std::vector<std::vector<Polygon>>& fills,
                                    const std::vector<FillRule>& rules,
                                    const std::vector<Polygon>& strokes, double tolerance) {
  // Integer grid: 256 steps per tolerance, kept well inside Clipper's fast
  // range for the coordinates at hand.
  double extent = 1;
  for (const auto& polys : fills)
    for (const Polygon& poly : polys)
      for (const Point& p : poly) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
  for (const Polygon& poly : strokes)
    for (const Point& p : poly) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
  Grid g{std::min(256 / tolerance, 1e15 / extent)};

  Paths all;
  for (size_t i = 0; i < fills.size(); ++i) {
    Paths u = unite(to_paths(g, fills[i]), rules[i] == FillRule::EvenOdd ? ClipperLib::pftEvenOdd
                                                                         : ClipperLib::pftNonZero);
    all.insert(all.end(), u.begin(), u.end());
  }
  if (!strokes.empty()) {
    Paths u = unite(to_paths(g, strokes), ClipperLib::pftNonZero);
    all.insert(all.end(), u.begin(), u.end());
  }
  Paths result = unite(all, ClipperLib::pftNonZero);
  ClipperLib::CleanPolygons(result, 1.5);

  std::vector<Segment> out;
  for (const Path& path : result) {
    if (path.size() < 3) continue;
    Polygon poly;
    poly.reserve(path.size());
    for (const IntPoint& p : path) poly.push_back(g.to_point(p));
    Contour c = fit_polygon(poly, tolerance, max_chord(tolerance) * 1.5);
    if (!c.segs.empty()) append_closed(out, c);
  }
  return out;
}

}  // namespace

std::vector<Segment> combine_ink(const std::vector<Ink>& inks, double tolerance) {
  std::vector<std::vector<Piece>> per_ink;
  std::vector<Polygon> all_polys;
  bool any_stroke = false;
  for (const Ink& ink : inks) {
    per_ink.push_back(ink.fill.empty() ? std::vector<Piece>{} : pieces_of(ink.fill, tolerance));
    for (const Piece& p : per_ink.back()) all_polys.push_back(p.poly);
    any_stroke |= !ink.stroke.empty();
  }

  if (!any_stroke && !polygons_intersect(all_polys)) {
    std::vector<Piece> pieces;
    for (size_t i = 0; i < inks.size(); ++i) {
      if (inks[i].rule == FillRule::EvenOdd) orient_even_odd(per_ink[i]);
      for (Piece& p : per_ink[i]) pieces.push_back(std::move(p));
    }
    return keep_boundaries(pieces);
  }

  std::vector<std::vector<Polygon>> fills;
  std::vector<FillRule> rules;
  std::vector<Polygon> strokes;
  for (size_t i = 0; i < inks.size(); ++i) {
    std::vector<Polygon> polys;
    for (const Piece& p : per_ink[i]) polys.push_back(p.poly);
    if (!polys.empty()) {
      fills.push_back(std::move(polys));
      rules.push_back(inks[i].rule);
    }
    strokes.insert(strokes.end(), inks[i].stroke.begin(), inks[i].stroke.end());
  }
  return unite_polygons(fills, rules, strokes, tolerance);
}

}  // namespace geometry
