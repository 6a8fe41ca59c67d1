#include "font_app/svg_parser/budget.h"

#include <algorithm>
#include <cmath>

namespace svg_parser {
namespace {

struct Edge {
  geometry::Point a, b;
  double xmin, xmax, ymin, ymax;
  size_t poly, index, count;
};

double orient(geometry::Point a, geometry::Point b, geometry::Point c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool within(geometry::Point a, geometry::Point b, geometry::Point p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool meet(const Edge& e, const Edge& f) {
  const double d1 = orient(f.a, f.b, e.a), d2 = orient(f.a, f.b, e.b);
  const double d3 = orient(e.a, e.b, f.a), d4 = orient(e.a, e.b, f.b);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  return (d1 == 0 && within(f.a, f.b, e.a)) || (d2 == 0 && within(f.a, f.b, e.b)) ||
         (d3 == 0 && within(e.a, e.b, f.a)) || (d4 == 0 && within(e.a, e.b, f.b));
}

}  // namespace

CrossingCount count_crossings(const std::vector<geometry::Polygon>& polygons, size_t limit,
                              size_t max_pairs) {
  std::vector<Edge> edges;
  for (size_t p = 0; p < polygons.size(); ++p) {
    const geometry::Polygon& poly = polygons[p];
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
      const geometry::Point a = poly[i], b = poly[(i + 1) % n];
      edges.push_back(Edge{a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y),
                           std::max(a.y, b.y), p, i, n});
    }
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& l, const Edge& r) { return l.xmin < r.xmin; });
  // A sweep from left to right over the edges whose x ranges overlap.
  CrossingCount out;
  size_t pairs = 0;
  std::vector<const Edge*> active;
  for (const Edge& e : edges) {
    pairs += active.size();
    if (pairs > max_pairs) {
      out.too_dense = true;
      return out;
    }
    std::erase_if(active, [&](const Edge* o) { return o->xmax < e.xmin; });
    for (const Edge* o : active) {
      if (o->ymax < e.ymin || o->ymin > e.ymax) continue;
      if (o->poly == e.poly && e.count > 2 &&
          ((o->index + 1) % e.count == e.index || (e.index + 1) % e.count == o->index))
        continue;
      if (meet(*o, e) && ++out.crossings > limit) return out;
    }
    active.push_back(&e);
  }
  return out;
}

size_t chords_bound(const geometry::Contour& contour, double tolerance, double max_chord) {
  size_t total = 1;
  geometry::Point p0 = contour.start;
  for (const geometry::Segment& s : contour.segs) {
    if (s.cmd == 'C') {
      const geometry::Point p1 = s.points[0], p2 = s.points[1], p3 = s.points[2];
      const double ddx =
          std::max(std::fabs(p0.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
      const double ddy =
          std::max(std::fabs(p0.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
      double n = std::ceil(std::sqrt(0.75 * std::hypot(ddx, ddy) / tolerance));
      const double len = std::hypot(p1.x - p0.x, p1.y - p0.y) +
                         std::hypot(p2.x - p1.x, p2.y - p1.y) +
                         std::hypot(p3.x - p2.x, p3.y - p2.y);
      n = std::max(n, std::ceil(len / max_chord));
      // Cutting stops at 4096 chords a curve.
      total += !(n >= 1) ? 1 : static_cast<size_t>(std::min(n, 4096.0));
    } else {
      total += 1;
    }
    p0 = s.points[s.points.size() - 1];
  }
  return total;
}

}  // namespace svg_parser
