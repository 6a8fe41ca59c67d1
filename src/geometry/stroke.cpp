#include "geometry/stroke.h"

#include <agg_basics.h>
#include <agg_vcgen_stroke.h>

#include <algorithm>
#include <cmath>

namespace geometry {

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
    const Polygon line = flatten_polyline(c, tolerance, max_chord);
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
