#include "font_app/compiler/contour_direction.h"

#include <cmath>
#include <vector>

#include "geometry/contour.h"

namespace font_builder {

namespace {

using svg_parser::Segment;

// The glyph's contours as the font writers draw them: each starts at a
// move and ends at its first close, or runs open into the next move or the
// end; segments before the first move, or between a close and the next
// move, draw nothing and are left out.
std::vector<geometry::Contour> contours_of(const svg_parser::GlyphInfo& glyph) {
  std::vector<geometry::Contour> out;
  const auto& segs = glyph.segments;
  size_t i = 0;
  while (i < segs.size()) {
    if (segs[i].cmd != 'M' || segs[i].points.empty()) {
      ++i;
      continue;
    }
    geometry::Contour c;
    c.start = segs[i++].points[0];
    while (i < segs.size() && segs[i].cmd != 'M') {
      if (segs[i].cmd == 'Z') {
        c.closed = true;
        ++i;
        break;
      }
      const Segment& s = segs[i++];
      c.segs.push_back(
          s.cmd == 'C' && s.points.size() == 3 ? s : Segment{'L', {s.points[s.points.size() - 1]}});
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

bool outer_contour_clockwise(const svg_parser::GlyphInfo& glyph) {
  double largest = 0.0, area = 0.0;
  for (const geometry::Contour& c : contours_of(glyph)) {
    const double a = geometry::point_area(c);
    if (std::isfinite(a) && std::fabs(a) > largest) {
      largest = std::fabs(a);
      area = a;
    }
  }
  // The same measure on font coordinates gives the opposite sign (y is
  // mirrored), and positive there means counter-clockwise: a positive area
  // here is a clockwise contour in the font.
  return area > 0.0;
}

svg_parser::GlyphInfo with_contours_reversed(const svg_parser::GlyphInfo& glyph) {
  svg_parser::GlyphInfo out = glyph;
  out.segments.clear();
  for (const geometry::Contour& c : contours_of(glyph)) {
    const geometry::Contour r = geometry::reversed_path(c);
    out.segments.push_back({'M', {r.start}});
    out.segments.insert(out.segments.end(), r.segs.begin(), r.segs.end());
    if (r.closed) out.segments.push_back({'Z', {}});
  }
  return out;
}

}  // namespace font_builder
