/*
 * Derives the scale from drawing units to font units, places points with it, and sends the
 * outlines to a pen. metrics_of starts the scale at 1.0; the result of compute_scale has to be
 * stored in the metrics before stated_heights is called, since that multiplies by it. tp and
 * placed_extent share one placement, so the box checked for fit and the points drawn agree.
 * draw_glyph maps its points through tp, and draw_notdef builds its box directly in font units.
 */
#include "font_app/compiler/metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "font_app/compiler/placement.h"
#include "font_app/svg_parser/rows.h"
#include "font_app/svg_parser/stance.h"
#include "util/number_format.h"

namespace font_builder {

FontMetrics metrics_of(const settings::FontSettings& s) {
  FontMetrics m;
  m.upm = s.upm;
  m.ascender = s.ascender;
  m.descender = s.descender;
  m.line_gap = s.line_gap;
  m.cap_height = s.cap_height;
  m.x_height = s.x_height;
  m.left_bearing = s.left_bearing;
  m.right_bearing = s.right_bearing;
  m.tracking = s.tracking;
  m.space_width = s.space_width;
  m.scale = 1.0;
  return m;
}

double compute_scale(const svg_parser::GlyphCollection& glyphs, const FontMetrics& metrics) {
  // The largest height above the baseline; an empty collection counts as
  // 1.0. A NaN height never wins the comparison.
  double tallest = -std::numeric_limits<double>::infinity();
  // Tells an empty collection from one whose heights are all NaN: the first gives cap_height as
  // the scale, the second leaves `tallest` at minus infinity and gives 1.0.
  bool any = false;
  for (const auto& g : glyphs) {
    // Drawing y grows downward, so bbox[1] is the top edge. A baseline at 500 and a top at 150
    // make a height of 350, and a cap_height of 700 then gives a scale of 2.
    double h = g.row_baseline - g.bbox[1];
    if (h > tallest) tallest = h;
    any = true;
  }
  if (!any) tallest = 1.0;
  // Also keeps out a division by zero when no glyph rises above its baseline.
  if (tallest > 0) return metrics.cap_height / tallest;
  return 1.0;
}

DrawnHeights drawn_heights(const svg_parser::GlyphCollection& glyphs) {
  std::vector<double> caps;
  double latin_x = 0.0, cyrillic_x = 0.0;
  for (const auto& g : glyphs) {
    const double h = g.row_baseline - g.bbox[1];
    // A NaN has no place in an ordering, so it must not reach the percentile below.
    if (!std::isfinite(h)) continue;
    if (svg_parser::is_flat_topped_capital(g.unicode_val)) caps.push_back(h);
    if (g.unicode_val == U'x') latin_x = h;
    if (g.unicode_val == U'\u0445') cyrillic_x = h;
  }
  DrawnHeights d;
  // The median, so one capital drawn too tall does not set the height: 340, 350 and 420 give 350.
  if (!caps.empty()) d.cap_height = svg_parser::_percentile(caps, 50);
  // The Cyrillic letter counts when no Latin x with a height above zero was found.
  d.x_height = latin_x > 0 ? latin_x : cyrillic_x;
  // Negated so that NaN becomes 0.0 as well; callers take 0.0 to mean that no usable height was
  // drawn.
  if (!(d.cap_height > 0)) d.cap_height = 0.0;
  if (!(d.x_height > 0)) d.x_height = 0.0;
  return d;
}

double compute_scale(const svg_parser::GlyphCollection& glyphs, const FontMetrics& metrics,
                     ScaleBasis basis) {
  // Without a usable capital this falls through to the tallest glyph, as the other basis does.
  if (basis == ScaleBasis::Capitals) {
    const double caps = drawn_heights(glyphs).cap_height;
    if (caps > 0) return metrics.cap_height / caps;
  }
  return compute_scale(glyphs, metrics);
}

// Names the characters whose heights decide the scale. It repeats the choices of compute_scale,
// fallback included, so the two must change together.
std::vector<std::string> scale_setting_glyphs(const svg_parser::GlyphCollection& glyphs,
                                              ScaleBasis basis) {
  std::vector<std::string> out;
  if (basis == ScaleBasis::Capitals && drawn_heights(glyphs).cap_height > 0) {
    for (const auto& g : glyphs) {
      const double h = g.row_baseline - g.bbox[1];
      if (std::isfinite(h) && svg_parser::is_flat_topped_capital(g.unicode_val))
        out.push_back(g.char_);
    }
    return out;
  }
  double tallest = -std::numeric_limits<double>::infinity();
  for (const auto& g : glyphs) {
    const double h = g.row_baseline - g.bbox[1];
    if (h > tallest) tallest = h;
  }
  // No glyph rises above its baseline, so the scale is the fixed 1.0 and no glyph set it.
  if (!(tallest > 0)) return out;
  // The tolerance lists glyphs that tie for tallest but differ by floating-point error: beside
  // 350, a height of 349.9999995 counts too.
  for (const auto& g : glyphs)
    if (g.row_baseline - g.bbox[1] >= tallest - 1e-6) out.push_back(g.char_);
  return out;
}

StatedHeights stated_heights(const svg_parser::GlyphCollection& glyphs,
                             const FontMetrics& metrics) {
  const DrawnHeights d = drawn_heights(glyphs);
  // The configured height stands in when nothing was drawn or the scaled one leaves the signed
  // 16-bit range. A drawn 345 at scale 2 is stated as 690 even if 700 was configured.
  auto stated = [&](double drawn, int configured) {
    const double v = util::round_half_even(drawn * metrics.scale);
    if (!(drawn > 0) || !(v >= -32768 && v <= 32767)) return configured;
    return static_cast<int>(v);
  };
  return {stated(d.cap_height, metrics.cap_height), stated(d.x_height, metrics.x_height)};
}

namespace {

struct Placed {
  double x, y;
};

// Leaves the position unrounded, so each caller decides how to round.
Placed place(double svg_x, double svg_y, const svg_parser::GlyphInfo& glyph, double scale,
             double lb, double x_shift_svg, double y_shift_svg, double scale_mul) {
  const Placement p = placement_of(glyph, scale, lb, x_shift_svg, y_shift_svg, scale_mul);
  return {p.x(svg_x), p.y(svg_y)};
}

}  // namespace

opentype::Point tp(double svg_x, double svg_y, const svg_parser::GlyphInfo& glyph, double scale,
                   double lb, double x_shift_svg, double y_shift_svg, double scale_mul) {
  const Placed p = place(svg_x, svg_y, glyph, scale, lb, x_shift_svg, y_shift_svg, scale_mul);
  return {util::round_to_int(p.x), util::round_to_int(p.y)};
}

PlacedExtent placed_extent(const svg_parser::GlyphInfo& glyph, double scale, double lb,
                           double x_shift_svg, double y_shift_svg, double scale_mul) {
  PlacedExtent e;
  bool first = true;
  for (const auto& s : glyph.segments)
    for (const auto& pt : s.points) {
      const Placed p = place(pt.x, pt.y, glyph, scale, lb, x_shift_svg, y_shift_svg, scale_mul);
      // A point that is not a number fails the drawing itself.
      if (std::isnan(p.x) || std::isnan(p.y)) continue;
      // The first usable point sets all four sides; otherwise the box would also take in its
      // initial values. Infinite points are kept, so that extent_beyond can report them.
      if (first) {
        e = {p.x, p.y, p.x, p.y};
        first = false;
        continue;
      }
      e.x_min = std::min(e.x_min, p.x);
      e.y_min = std::min(e.y_min, p.y);
      e.x_max = std::max(e.x_max, p.x);
      e.y_max = std::max(e.y_max, p.y);
    }
  return e;
}

double exact_advance(const svg_parser::GlyphInfo& glyph, double scale, double lb, double rb,
                     double tracking) {
  // Only the drawn width is scaled; bearings and tracking are in font units already. A width of
  // 120 at scale 2 with bearings of 50 and 50 and tracking of 10 gives 350.
  return (glyph.bbox[2] - glyph.bbox[0]) * scale + lb + rb + tracking;
}

int advance_width(const svg_parser::GlyphInfo& glyph, double scale, double lb, double rb,
                  double tracking) {
  double w = exact_advance(glyph, scale, lb, rb, tracking);
  int64_t a = util::round_to_int(w);
  // Tight negative bearings or tracking can bring the sum to zero or below, and the advance is
  // then 1. A width over 65535 that fits an int passes here and is left to advance_unfit.
  if (a < 1) return 1;
  if (a > std::numeric_limits<int>::max())
    throw std::range_error("advance width too large: " + std::to_string(a));
  return static_cast<int>(a);
}

void draw_glyph(const svg_parser::GlyphInfo& glyph, opentype::OutlineSink& pen, double scale,
                double lb, double x_shift_svg, double y_shift_svg, double scale_mul) {
  const auto& segs = glyph.segments;
  auto map = [&](const svg_parser::Point& p) {
    return tp(p.x, p.y, glyph, scale, lb, x_shift_svg, y_shift_svg, scale_mul);
  };
  size_t i = 0;
  const size_t n = segs.size();
  while (i < n) {
    // Drawing starts at a move, so segments before the first one, or between a close and the next
    // move, are skipped.
    if (segs[i].cmd != 'M') {
      ++i;
      continue;
    }
    // Mapped before moveTo, so a move without a point throws before the pen has begun the contour.
    opentype::Point start = map(segs[i].points.at(0));
    // The contour: everything up to the next move, or up to and including
    // the first close.
    size_t j = i + 1;
    bool closed = false;
    while (j < n && segs[j].cmd != 'M') {
      if (segs[j].cmd == 'Z') {
        closed = true;
        break;
      }
      ++j;
    }
    pen.moveTo(start);
    for (size_t k = i + 1; k < j; ++k) {
      const auto& s = segs[k];
      if (s.cmd == 'L') {
        pen.lineTo(map(s.points.at(0)));
      } else if (s.cmd == 'C') {
        // The three points are mapped before the pen is called, so a curve with too few points
        // throws without being half drawn.
        opentype::Point c1 = map(s.points.at(0));
        opentype::Point c2 = map(s.points.at(1));
        opentype::Point end = map(s.points.at(2));
        pen.curveTo(c1, c2, end);
      }
    }
    if (closed) {
      pen.closePath();
      // `j` stands on the close here and must be stepped over; in the open case it stands on the
      // next move or the end, which the outer loop still has to see.
      i = j + 1;
    } else {
      pen.endPath();
      i = j;
    }
  }
}

void draw_notdef(opentype::OutlineSink& pen, int width, int asc, int desc) {
  // 64-bit, as is the subtraction below, so extreme settings do not overflow. With asc 30000 and
  // desc -10000, desc is raised to -2767.
  const int64_t w = width;
  // From the ascender down, at most as tall as one step of an outline may
  // go (16 bits), however far apart the ascender and descender are set.
  desc = static_cast<int>(std::max<int64_t>(desc, int64_t{asc} - 32767));
  const int64_t m = util::round_to_int(w * 0.08);
  pen.moveTo({m, desc});
  pen.lineTo({w - m, desc});
  pen.lineTo({w - m, asc});
  pen.lineTo({m, asc});
  pen.closePath();
  // The inner box runs the opposite way round from the outer one, so a nonzero fill leaves it
  // hollow. For width 500, asc 800 and desc -200, the outer box spans x 40 to 460 and the inner
  // one x 75 to 425 and y -125 to 725.
  const int64_t i = util::round_to_int(w * 0.15);
  pen.moveTo({i, desc + i});
  pen.lineTo({i, asc - i});
  pen.lineTo({w - i, asc - i});
  pen.lineTo({w - i, desc + i});
  pen.closePath();
}

}  // namespace font_builder
