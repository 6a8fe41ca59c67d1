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

constexpr size_t kChunkSegments = 64;

// The cap at the start (or with `at_end` the end) of an open polyline, as a
// polygon of its own: a round cap as the whole disc and a square cap as
// the whole square around the end point, whose half inside the stroke adds
// nothing.
void add_cap(std::vector<Polygon>& out, const Polygon& line, bool at_end, const StrokeStyle& style,
             double tolerance) {
  const Point end = at_end ? line.back() : line.front();
  Point toward = end;
  for (size_t k = 1; k < line.size() && toward == end; ++k)
    toward = at_end ? line[line.size() - 1 - k] : line[k];
  if (toward == end) return;
  const double h = style.width / 2;
  const double len = std::hypot(end.x - toward.x, end.y - toward.y);
  const Point d{(end.x - toward.x) / len, (end.y - toward.y) / len};  // outward
  const Point n{-d.y, d.x};
  Polygon poly;
  if (style.cap == LineCap::Square) {
    poly = {{end.x - n.x * h, end.y - n.y * h},
            {end.x + n.x * h, end.y + n.y * h},
            {end.x + n.x * h + d.x * h, end.y + n.y * h + d.y * h},
            {end.x - n.x * h + d.x * h, end.y - n.y * h + d.y * h}};
  } else {
    const double step = 2 * std::acos(std::max(0.0, 1 - std::min(tolerance, h) / h));
    const int count = std::clamp(static_cast<int>(std::ceil(2 * M_PI / step)), 8, 1024);
    for (int k = 0; k < count; ++k) {
      const double a = 2 * M_PI * k / count;
      poly.push_back({end.x + h * std::cos(a), end.y + h * std::sin(a)});
    }
  }
  out.push_back(std::move(poly));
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
  // Strokes the points [from, to] of `line` as one open or closed polyline.
  auto stroke_points = [&](const Polygon& line, size_t from, size_t to, bool closed) {
    stroker.remove_all();
    for (size_t i = from; i <= to; ++i)
      stroker.add_vertex(line[i].x, line[i].y,
                         i == from ? agg::path_cmd_move_to : agg::path_cmd_line_to);
    if (closed)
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
  };

  for (const Contour& c : split_contours(segments)) {
    Polygon line = simplified(flatten_polyline(c, tolerance / 2, max_chord), tolerance / 2,
                              style.join == LineJoin::Miter);
    if (c.closed && line.size() > 1) line.pop_back();  // the repeated start
    if (line.empty()) continue;
    if (line.size() <= kChunkSegments + 1) {
      stroke_points(line, 0, line.size() - 1, c.closed);
      continue;
    }
    // A long path is stroked in pieces of kChunkSegments segments, each
    // overlapping the one before by a segment so that every join lies
    // inside one piece, with butt ends; the caps are added on their own.
    // The union then meets the pieces as neighbours rather than as one
    // outline crossing itself everywhere.
    if (c.closed) {
      line.push_back(line[0]);
      line.push_back(line[1]);
    }
    const LineCap cap = style.cap;
    stroker.line_cap(agg::butt_cap);
    for (size_t from = 0; from + 1 < line.size(); from += kChunkSegments - 1)
      stroke_points(line, from, std::min(from + kChunkSegments, line.size() - 1), false);
    stroker.line_cap(cap == LineCap::Round    ? agg::round_cap
                     : cap == LineCap::Square ? agg::square_cap
                                              : agg::butt_cap);
    if (!c.closed && cap != LineCap::Butt) {
      add_cap(out, line, false, style, tolerance);
      add_cap(out, line, true, style, tolerance);
    }
  }
  return out;
}

}  // namespace geometry
