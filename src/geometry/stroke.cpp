#include "geometry/stroke.h"

#include <agg_basics.h>
#include <agg_vcgen_stroke.h>

#include <algorithm>
#include <cmath>

namespace geometry {
namespace {

double distance_to_chord(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  if (len2 == 0) return std::hypot(p.x - a.x, p.y - a.y);
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Whether the path turns at `p` by more than about 30 degrees.
bool sharp_turn(Point prev, Point p, Point next) {
  const double ax = p.x - prev.x, ay = p.y - prev.y, bx = next.x - p.x, by = next.y - p.y;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la == 0 || lb == 0) return false;
  return (ax * bx + ay * by) / (la * lb) < 0.866;
}

// The polyline with the points left out that lie within `tolerance` of the
// line through the points kept around them (Douglas and Peucker), so that a
// path traced in thousands of tiny steps is stroked as the few segments its
// shape needs; the stroke moves by no more than the tolerance. With
// `keep_sharp` (miter joins, whose tips reach far beyond a vertex) every
// sharp turn is kept as well. Runs are cut at most `kRun` points long, which
// bounds the work on a path that keeps every point.
Polygon simplified(const Polygon& line, double tolerance, bool keep_sharp) {
  constexpr size_t kRun = 512;
  const size_t n = line.size();
  if (n < 3) return line;
  std::vector<bool> keep(n, false);
  keep[0] = keep[n - 1] = true;
  for (size_t i = kRun; i < n; i += kRun) keep[i] = true;
  if (keep_sharp)
    for (size_t i = 1; i + 1 < n; ++i)
      if (sharp_turn(line[i - 1], line[i], line[i + 1])) keep[i] = true;
  std::vector<std::pair<size_t, size_t>> todo;
  for (size_t a = 0; a + 1 < n;) {
    size_t b = a + 1;
    while (!keep[b]) ++b;
    todo.emplace_back(a, b);
    a = b;
  }
  while (!todo.empty()) {
    const auto [a, b] = todo.back();
    todo.pop_back();
    if (b - a < 2) continue;
    double worst = 0;
    size_t at = a;
    for (size_t i = a + 1; i < b; ++i) {
      const double d = distance_to_chord(line[i], line[a], line[b]);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    if (worst <= tolerance) continue;
    keep[at] = true;
    todo.emplace_back(a, at);
    todo.emplace_back(at, b);
  }
  Polygon out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(line[i]);
  return out;
}

}  // namespace

std::vector<Polygon> stroke_outline(const std::vector<Segment>& segments, const StrokeStyle& style,
                                    double tolerance) {
  std::vector<Polygon> out;
  if (!(style.width > 0) || !std::isfinite(style.width)) return out;
  agg::vcgen_stroke stroker;
  stroker.width(style.width);
  stroker.line_cap(style.cap == LineCap::Round    ? agg::round_cap
                   : style.cap == LineCap::Square ? agg::square_cap
                                                  : agg::butt_cap);
  // SVG's miter falls back to a bevel beyond the limit: AGG's "revert".
  stroker.line_join(style.join == LineJoin::Round   ? agg::round_join
                    : style.join == LineJoin::Bevel ? agg::bevel_join
                                                    : agg::miter_join_revert);
  stroker.inner_join(agg::inner_round);
  stroker.miter_limit(std::max(1.0, style.miter_limit));
  // Round joins and caps are cut into chords at most 0.125 / scale away
  // from the arc.
  stroker.approximation_scale(0.125 / tolerance);

  const double max_chord = std::max(tolerance * 50, style.width / 4);
  for (const Contour& c : split_contours(segments)) {
    const Polygon line = simplified(flatten_polyline(c, tolerance / 2, max_chord), tolerance / 2,
                                    style.join == LineJoin::Miter);
    stroker.remove_all();
    size_t added = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if (c.closed && i + 1 == line.size() && line.size() > 1) break;  // the repeated start
      stroker.add_vertex(line[i].x, line[i].y,
                         i == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to);
      ++added;
    }
    if (added == 0) continue;
    if (c.closed)
      stroker.add_vertex(0, 0,
                         static_cast<unsigned>(agg::path_cmd_end_poly) |
                             static_cast<unsigned>(agg::path_flags_close));
    stroker.rewind(0);
    Polygon poly;
    double x = 0, y = 0;
    for (;;) {
      const unsigned cmd = stroker.vertex(&x, &y);
      if (agg::is_stop(cmd)) break;
      if (agg::is_move_to(cmd)) {
        if (poly.size() > 2) out.push_back(std::move(poly));
        poly.clear();
        poly.push_back({x, y});
      } else if (agg::is_vertex(cmd)) {
        poly.push_back({x, y});
      } else if (agg::is_end_poly(cmd)) {
        if (poly.size() > 2) out.push_back(std::move(poly));
        poly.clear();
      }
    }
    if (poly.size() > 2) out.push_back(std::move(poly));
  }
  return out;
}

}  // namespace geometry
