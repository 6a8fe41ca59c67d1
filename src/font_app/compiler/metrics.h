// Font-wide metrics, the uniform scale, and the placement of glyph outlines
// in font units. Nothing here knows a font format: outlines go to any
// opentype::OutlineSink.
#pragma once

#include <string>
#include <vector>

#include "font_app/settings/record.h"
#include "font_app/settings/schema.h"
#include "font_app/svg_parser/glyph.h"
#include "opentype/outline_sink.h"

namespace font_builder {

struct FontMetrics {
  int upm = settings::default_int("upm");
  int ascender = settings::default_int("ascender");
  int descender = settings::default_int("descender");
  int line_gap = settings::default_int("line_gap");
  int cap_height = settings::default_int("cap_height");
  int x_height = settings::default_int("x_height");
  int left_bearing = settings::default_int("left_bearing");
  int right_bearing = settings::default_int("right_bearing");
  int tracking = settings::default_int("tracking");
  int space_width = settings::default_int("space_width");
  double scale = 1.0;  // font units per SVG unit, set by the build run
};

// The metrics of the settings (upm, ascender, ...). `scale` stays 1.0.
FontMetrics metrics_of(const settings::FontSettings& s);

// cap_height over the tallest glyph height above its row's baseline; an empty
// collection counts as height 1.0, and a tallest height of 0 or less gives 1.0.
double compute_scale(const svg_parser::GlyphCollection& glyphs, const FontMetrics& metrics);

// What the uniform scale brings to cap_height: the tallest glyph above its
// baseline ("tallest", the default), or the drawn capital height
// ("capitals"; the tallest glyph when no capital is drawn).
using ScaleBasis = settings::ScaleBasis;

// The capital height and x-height as drawn, in SVG units above the glyphs'
// baselines; 0 when the glyphs that show them are missing. The capital
// height is the median over the flat-topped capitals drawn (H I E T Н П Т),
// the x-height that of x, or of the Cyrillic х without an x.
struct DrawnHeights {
  double cap_height = 0.0;
  double x_height = 0.0;
};
DrawnHeights drawn_heights(const svg_parser::GlyphCollection& glyphs);

// The uniform scale for `basis`: cap_height over the drawn capital height,
// or compute_scale.
double compute_scale(const svg_parser::GlyphCollection& glyphs, const FontMetrics& metrics,
                     ScaleBasis basis);

// The glyphs whose drawn height sets the uniform scale for `basis`, in
// collection order: the flat-topped capitals drawn (the median of their
// heights reaches cap_height), or the tallest glyphs above their baselines
// (those within 1e-6 SVG units of the tallest). Empty when no glyph is drawn.
std::vector<std::string> scale_setting_glyphs(const svg_parser::GlyphCollection& glyphs,
                                              ScaleBasis basis);

// The heights the font states (OS/2 sCapHeight and sxHeight): the drawn
// heights in font units at `metrics.scale`, rounded; the configured value
// where a height is not drawn.
struct StatedHeights {
  int cap_height = 0;
  int x_height = 0;
};
StatedHeights stated_heights(const svg_parser::GlyphCollection& glyphs, const FontMetrics& metrics);

// Maps one SVG point of `glyph` into font units:
//   x = ((svg_x - xmin) * scale_mul + x_shift_svg) * scale + lb
//   y = (baseline - svg_y + y_shift_svg) * scale_mul * scale
// each rounded to the nearest integer, ties to even. A coordinate that is
// not finite throws std::domain_error.
opentype::Point tp(double svg_x, double svg_y, const svg_parser::GlyphInfo& glyph, double scale,
                   double lb, double x_shift_svg = 0.0, double y_shift_svg = 0.0,
                   double scale_mul = 1.0);

// The smallest and largest x and y, in font units before rounding, of the
// glyph's segment points (control points included) mapped as tp maps them.
// Infinite when a coordinate overflows; points that are not a number are
// passed over; all zero for a glyph without points.
struct PlacedExtent {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};
PlacedExtent placed_extent(const svg_parser::GlyphInfo& glyph, double scale, double lb,
                           double x_shift_svg = 0.0, double y_shift_svg = 0.0,
                           double scale_mul = 1.0);

// (xmax - xmin) * scale + lb + rb + tracking before rounding.
double exact_advance(const svg_parser::GlyphInfo& glyph, double scale, double lb, double rb,
                     double tracking = 0.0);

// (xmax - xmin) * scale + lb + rb + tracking, rounded, at least 1.
int advance_width(const svg_parser::GlyphInfo& glyph, double scale, double lb, double rb,
                  double tracking = 0.0);

// Feeds the glyph's contours to `pen`. Segments before a move are skipped; a
// contour ends at its first close (closePath) or runs open into the next
// move or the end (endPath). A failure stops the drawing where it happens.
void draw_glyph(const svg_parser::GlyphInfo& glyph, opentype::OutlineSink& pen, double scale,
                double lb, double x_shift_svg = 0.0, double y_shift_svg = 0.0,
                double scale_mul = 1.0);

// The hollow box of .notdef: an outer counter-clockwise rectangle inset by
// width * 0.08 and an inner clockwise one inset by width * 0.15.
void draw_notdef(opentype::OutlineSink& pen, int width, int asc, int desc);

}  // namespace font_builder
