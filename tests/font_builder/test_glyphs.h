// Small glyph records for the font compiler's tests, written as compact
// absolute path text ("M 0 0 L 10 0 C 1 2 3 4 5 6 Z").
#pragma once

#include <algorithm>
#include <sstream>
#include <string>

#include "font_app/svg_parser/glyph.h"
#include "util/utf8.h"

namespace testglyphs {

inline std::vector<svg_parser::Segment> segments(const std::string& text) {
  std::istringstream in(text);
  std::vector<svg_parser::Segment> out;
  std::string cmd;
  while (in >> cmd) {
    svg_parser::Segment s;
    s.cmd = cmd[0];
    int n = s.cmd == 'C' ? 3 : s.cmd == 'Z' ? 0 : 1;
    for (int i = 0; i < n; ++i) {
      svg_parser::Point p;
      in >> p.x >> p.y;
      s.points.push_back(p);
    }
    out.push_back(s);
  }
  return out;
}

// A glyph whose bbox spans its points (control points included, which is
// exact for the outlines used here) on the baseline `baseline`.
inline svg_parser::GlyphInfo glyph(const std::string& ch, const std::string& path,
                                   double baseline) {
  svg_parser::GlyphInfo g;
  g.char_ = ch;
  g.unicode_val = *util::single_code_point(ch);
  g.path_data = path;
  g.segments = segments(path);
  bool first = true;
  for (const auto& s : g.segments)
    for (const auto& p : s.points) {
      if (first) {
        g.bbox = {p.x, p.y, p.x, p.y};
        first = false;
      }
      g.bbox[0] = std::min(g.bbox[0], p.x);
      g.bbox[1] = std::min(g.bbox[1], p.y);
      g.bbox[2] = std::max(g.bbox[2], p.x);
      g.bbox[3] = std::max(g.bbox[3], p.y);
    }
  g.row_baseline = baseline;
  return g;
}

// A rectangle glyph from (x0, top) to (x1, bottom), drawn clockwise on the
// sheet (counter-clockwise once y points up).
inline svg_parser::GlyphInfo box(const std::string& ch, double x0, double top, double x1,
                                 double bottom, double baseline) {
  std::ostringstream p;
  p << "M " << x0 << ' ' << bottom << " L " << x1 << ' ' << bottom << " L " << x1 << ' ' << top
    << " L " << x0 << ' ' << top << " Z";
  return glyph(ch, p.str(), baseline);
}

inline svg_parser::GlyphCollection collection(std::initializer_list<svg_parser::GlyphInfo> gs) {
  svg_parser::GlyphCollection c;
  for (const auto& g : gs) c.add(g);
  return c;
}

}  // namespace testglyphs
