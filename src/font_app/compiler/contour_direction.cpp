#include "font_app/compiler/contour_direction.h"

#include <cmath>
#include <vector>

namespace font_builder {

namespace {

using svg_parser::Point;
using svg_parser::Segment;

// One contour: its segments from the move up to (and with) its close.
struct Contour {
  std::vector<Segment> segments;  // segments[0] is the move
  bool closed = false;
};

std::vector<Contour> contours_of(const svg_parser::GlyphInfo& glyph) {
  std::vector<Contour> out;
  const auto& segs = glyph.segments;
  size_t i = 0;
  while (i < segs.size()) {
    if (segs[i].cmd != 'M' || segs[i].points.empty()) {
      ++i;
      continue;
    }
    Contour c;
    c.segments.push_back(segs[i++]);
    while (i < segs.size() && segs[i].cmd != 'M') {
      if (segs[i].cmd == 'Z') {
        c.closed = true;
        ++i;
        break;
      }
      c.segments.push_back(segs[i++]);
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Twice the signed area of the contour's point polygon in SVG coordinates.
double sheet_area(const Contour& c) {
  std::vector<Point> pts;
  for (const Segment& s : c.segments)
    for (const Point& p : s.points) pts.push_back(p);
  double a = 0.0;
  for (size_t k = 0; k < pts.size(); ++k) {
    const Point& p = pts[k];
    const Point& q = pts[(k + 1) % pts.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

Point end_of(const Segment& s) {
  return s.points[s.points.size() - 1];
}

}  // namespace

bool outer_contour_clockwise(const svg_parser::GlyphInfo& glyph) {
  double largest = 0.0, area = 0.0;
  for (const Contour& c : contours_of(glyph)) {
    const double a = sheet_area(c);
    if (std::isfinite(a) && std::fabs(a) > largest) {
      largest = std::fabs(a);
      area = a;
    }
  }
  // The same formula on font coordinates gives the opposite sign (y is
  // mirrored), and positive there means counter-clockwise: a positive area
  // here is a clockwise contour in the font.
  return area > 0.0;
}

svg_parser::GlyphInfo with_contours_reversed(const svg_parser::GlyphInfo& glyph) {
  svg_parser::GlyphInfo out = glyph;
  out.segments.clear();
  for (const Contour& c : contours_of(glyph)) {
    const auto& segs = c.segments;
    const Point start = segs[0].points[0];
    const Point last = end_of(segs.back());
    // A closed contour starts where it started and first runs the closing
    // line backwards; an open one starts at its end.
    out.segments.push_back({'M', {c.closed ? start : last}});
    if (c.closed && !(last == start)) out.segments.push_back({'L', {last}});
    for (size_t k = segs.size() - 1; k >= 1; --k) {
      const Point from = end_of(segs[k - 1]);
      const Segment& s = segs[k];
      if (s.cmd == 'C' && s.points.size() == 3)
        out.segments.push_back({'C', {s.points[1], s.points[0], from}});
      else
        out.segments.push_back({'L', {from}});
    }
    if (c.closed) out.segments.push_back({'Z', {}});
  }
  return out;
}

}  // namespace font_builder
