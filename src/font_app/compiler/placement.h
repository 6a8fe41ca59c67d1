// The placement rule: the one affine map that takes a point of the sheet to
// the font. The font writers, the spacing measurements and the editor's
// in-font preview all place glyphs through it, so the preview shows what
// the font will hold.
//
//   x = ((svg_x - xmin) * glyph_scale + x_shift) * scale + left
//   y = (baseline - svg_y + y_shift) * glyph_scale * scale
//
// xmin is the glyph's left ink edge and baseline its row's baseline (SVG
// units, y down); x_shift and y_shift the glyph's own shifts (SVG units,
// right and up); glyph_scale its own factor on top of the uniform scale
// (font units per SVG unit); left its left bearing in font units. Nothing
// is rounded here.
#pragma once

#include "font_app/svg_parser/glyph.h"

namespace font_builder {

struct Placement {
  double xmin = 0.0;
  double baseline = 0.0;
  double scale = 1.0;
  double left = 0.0;
  double x_shift = 0.0;
  double y_shift = 0.0;
  double glyph_scale = 1.0;

  double x(double svg_x) const { return ((svg_x - xmin) * glyph_scale + x_shift) * scale + left; }
  double y(double svg_y) const { return (baseline - svg_y + y_shift) * glyph_scale * scale; }
};

inline Placement placement_of(const svg_parser::GlyphInfo& glyph, double scale, double left,
                              double x_shift = 0.0, double y_shift = 0.0,
                              double glyph_scale = 1.0) {
  return {glyph.bbox[0], glyph.row_baseline, scale, left, x_shift, y_shift, glyph_scale};
}

}  // namespace font_builder
