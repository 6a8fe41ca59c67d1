#include "geometry/contour.h"

#include <algorithm>
#include <cmath>

namespace geometry {

std::vector<Contour> split_contours(const std::vector<Segment>& segments) {
  std::vector<Contour> out;
  Contour cur;
  bool open = false;  // `cur` is under way
  Point subpath_start{0, 0};
  Point pen{0, 0};
  auto finish = [&](bool closed) {
    if (open && !cur.segs.empty()) {
      cur.closed = closed;
      out.push_back(std::move(cur));
    }
    cur = Contour{};
    open = false;
  };
  for (const Segment& s : segments) {
    switch (s.cmd) {
      case 'M':
        finish(false);
        pen = subpath_start = s.points[0];
        break;
      case 'L':
      case 'C':
        if (!open) {
          cur.start = pen;
          subpath_start = pen;
          open = true;
        }
        cur.segs.push_back(s);
        pen = s.points[s.points.size() - 1];
        break;
      case 'Z':
        finish(true);
        pen = subpath_start;
        break;
      default:
        break;
    }
  }
  finish(false);
  return out;
}

void append_closed(std::vector<Segment>& out, const Contour& c) {
  out.push_back(Segment{'M', {c.start}});
  out.insert(out.end(), c.segs.begin(), c.segs.end());
  out.push_back(Segment{'Z', {}});
}

Contour reversed(const Contour& c) {
  // Make the closing line explicit, then walk back.
  std::vector<Segment> segs = c.segs;
  if (!(c.end() == c.start)) segs.push_back(Segment{'L', {c.start}});
  Contour r;
  r.start = c.start;
  r.closed = true;
  for (size_t i = segs.size(); i-- > 0;) {
    const Point before = i == 0 ? c.start : segs[i - 1].points[segs[i - 1].points.size() - 1];
    if (segs[i].cmd == 'C')
      r.segs.push_back(Segment{'C', {segs[i].points[1], segs[i].points[0], before}});
    else
      r.segs.push_back(Segment{'L', {before}});
  }
  return r;
}

Contour reversed_path(const Contour& c) {
  if (c.closed) return reversed(c);
  Contour r;
  r.start = c.end();
  r.closed = false;
  for (size_t i = c.segs.size(); i-- > 0;) {
    const Point before = i == 0 ? c.start : c.segs[i - 1].points[c.segs[i - 1].points.size() - 1];
    if (c.segs[i].cmd == 'C')
      r.segs.push_back(Segment{'C', {c.segs[i].points[1], c.segs[i].points[0], before}});
    else
      r.segs.push_back(Segment{'L', {before}});
  }
  return r;
}

double point_area(const Contour& c) {
  Polygon pts{c.start};
  for (const Segment& s : c.segs)
    for (const Point& p : s.points) pts.push_back(p);
  return signed_area(pts);
}

namespace {

void flatten_cubic(Polygon& out, Point p0, const Segment& s, double tolerance, double max_chord) {
  const Point p1 = s.points[0], p2 = s.points[1], p3 = s.points[2];
  // Wang's bound: n chords keep within the tolerance when
  // n >= sqrt(3/4 * max |second difference| / tolerance).
  const double ddx = std::max(std::fabs(p0.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
  const double ddy = std::max(std::fabs(p0.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
  const double dd = std::hypot(ddx, ddy);
  double n = std::ceil(std::sqrt(0.75 * dd / tolerance));
  // The control polygon's length bounds the curve's length.
  const double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                     std::hypot(p3.x - p2.x, p3.y - p2.y);
  n = std::max(n, std::ceil(len / max_chord));
  if (!(n >= 1)) n = 1;
  n = std::min(n, 4096.0);
  const int steps = static_cast<int>(n);
  for (int i = 1; i < steps; ++i) {
    const double t = static_cast<double>(i) / steps, mt = 1 - t;
    const double a = mt * mt * mt, b = 3 * t * mt * mt, c = 3 * t * t * mt, d = t * t * t;
    out.push_back(
        {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  out.push_back(p3);
}

void flatten_into(Polygon& out, const Contour& c, double tolerance, double max_chord) {
  out.push_back(c.start);
  Point pen = c.start;
  for (const Segment& s : c.segs) {
    if (s.cmd == 'C')
      flatten_cubic(out, pen, s, tolerance, max_chord);
    else
      out.push_back(s.points[0]);
    pen = s.points[s.points.size() - 1];
  }
}

}  // namespace

Polygon flatten(const Contour& c, double tolerance, double max_chord) {
  Polygon out;
  flatten_into(out, c, tolerance, max_chord);
  // Points closer together than a thousandth of the tolerance are one
  // point: floating-point noise (a relative subpath under a transform that
  // misses its start by 1e-14) draws no edge, and such a contour counts as
  // closed where it began. The closing point is not repeated.
  const double eps = tolerance * 1e-3;
  auto near = [eps](Point a, Point b) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
  };
  Polygon clean;
  clean.reserve(out.size());
  for (const Point& p : out)
    if (clean.empty() || !near(clean.back(), p)) clean.push_back(p);
  while (clean.size() > 1 && near(clean.back(), clean.front())) clean.pop_back();
  return clean;
}

Polygon flatten_polyline(const Contour& c, double tolerance, double max_chord) {
  Polygon out;
  flatten_into(out, c, tolerance, max_chord);
  if (c.closed && !(out.back() == c.start)) out.push_back(c.start);
  return out;
}

double signed_area(const Polygon& poly) {
  double sum = 0;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % n];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

int winding_number(const Polygon& poly, Point p) {
  int wn = 0;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % n];
    const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    if (a.y <= p.y) {
      if (b.y > p.y && side > 0) ++wn;
    } else if (b.y <= p.y && side < 0) {
      --wn;
    }
  }
  return wn;
}

namespace {

struct Edge {
  Point a, b;
  double xmin, xmax, ymin, ymax;
  size_t poly, index, count;
};

double orient(Point a, Point b, Point c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool on_segment(Point a, Point b, Point p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Whether segments ab and cd share any point.
bool segments_meet(Point a, Point b, Point c, Point d) {
  const double d1 = orient(c, d, a), d2 = orient(c, d, b);
  const double d3 = orient(a, b, c), d4 = orient(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  if (d1 == 0 && on_segment(c, d, a)) return true;
  if (d2 == 0 && on_segment(c, d, b)) return true;
  if (d3 == 0 && on_segment(a, b, c)) return true;
  if (d4 == 0 && on_segment(a, b, d)) return true;
  return false;
}

}  // namespace

namespace {

// Sweeps the edges from left to right and reports each pair of edges of
// `polys` that share a point, neighbouring edges of one polygon apart,
// to `meet(poly_a, poly_b)`; a pair is skipped when `wanted(poly_a,
// poly_b)` says its answer is known. `meet` returns true to stop.
template <typename Wanted, typename Meet>
void sweep_meetings(const std::vector<Polygon>& polys, Wanted wanted, Meet meet) {
  std::vector<Edge> edges;
  for (size_t p = 0; p < polys.size(); ++p) {
    const Polygon& poly = polys[p];
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
      const Point a = poly[i], b = poly[(i + 1) % n];
      edges.push_back(Edge{a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y),
                           std::max(a.y, b.y), p, i, n});
    }
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& l, const Edge& r) { return l.xmin < r.xmin; });
  // The active edges, kept as a heap on their right end so that those left
  // behind leave cheaply.
  auto later_end = [](const Edge* l, const Edge* r) { return l->xmax > r->xmax; };
  std::vector<const Edge*> active;
  for (const Edge& e : edges) {
    while (!active.empty() && active.front()->xmax < e.xmin) {
      std::pop_heap(active.begin(), active.end(), later_end);
      active.pop_back();
    }
    for (const Edge* o : active) {
      if (o->ymax < e.ymin || o->ymin > e.ymax) continue;
      if (!wanted(o->poly, e.poly)) continue;
      if (o->poly == e.poly) {
        // Neighbouring edges share a point by construction: they meet only
        // if they overlap beyond it (a spike doubling back).
        const size_t n = e.count;
        const bool next = (o->index + 1) % n == e.index;
        const bool prev = (e.index + 1) % n == o->index;
        if (next || prev) {
          if (n <= 2) continue;
          const Edge& first = next ? *o : e;
          const Edge& second = next ? e : *o;
          if (orient(first.a, first.b, second.b) == 0 &&
              ((second.b.x - first.b.x) * (first.a.x - first.b.x) +
               (second.b.y - first.b.y) * (first.a.y - first.b.y)) > 0) {
            if (meet(o->poly, e.poly)) return;
          }
          continue;
        }
      }
      if (segments_meet(o->a, o->b, e.a, e.b) && meet(o->poly, e.poly)) return;
    }
    active.push_back(&e);
    std::push_heap(active.begin(), active.end(), later_end);
  }
}

}  // namespace

bool polygons_intersect(const std::vector<Polygon>& polys) {
  bool found = false;
  sweep_meetings(
      polys, [](size_t, size_t) { return true; }, [&](size_t, size_t) { return found = true; });
  return found;
}

std::vector<bool> crossing_polygons(const std::vector<Polygon>& polys) {
  std::vector<bool> crossing(polys.size(), false);
  sweep_meetings(
      polys, [&](size_t a, size_t b) { return !crossing[a] || !crossing[b]; },
      [&](size_t a, size_t b) {
        crossing[a] = crossing[b] = true;
        return false;
      });
  return crossing;
}

}  // namespace geometry
