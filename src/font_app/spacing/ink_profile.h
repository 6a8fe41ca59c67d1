// Ink profiles: where a glyph's outline has ink on horizontal scan lines,
// in font units. The spacing and kerning suggestions measure glyphs by them.
#pragma once

#include <vector>

#include "font_app/svg_parser/glyph.h"

namespace font_builder {

// Equally spaced horizontal lines; line i lies at y(i), font units, y up.
struct ScanLines {
  double bottom = 0.0;  // lower edge of line 0's band
  double step = 5.0;
  int count = 0;
  double y(int i) const { return bottom + (i + 0.5) * step; }
  // The lines whose y lies in [lo, hi), clamped to the grid: [first, last).
  std::pair<int, int> between(double lo, double hi) const;
};

// For each scan line, the leftmost and rightmost point of the outline on it;
// the outline placed as the fonts place it (uniform scale, glyph scale, y
// shift) with its bounds' left edge at x = 0. A line that meets no outline
// has left > right (left = +inf, right = -inf).
struct InkProfile {
  std::vector<double> left, right;
  double width = 0.0;       // the bounds' width: ink lies within [0, width]
  int first = 0, last = 0;  // lines with ink lie in [first, last)
  bool has_ink(int i) const { return left[i] <= right[i]; }
  bool empty() const { return first >= last; }
};

// The profile of `glyph` on `lines`. Curves are flattened to within a
// quarter of a font unit. A glyph whose drawing fails gives what was drawn
// before the failure.
InkProfile ink_profile(const svg_parser::GlyphInfo& glyph, const ScanLines& lines, double scale,
                       double y_shift_svg, double scale_mul);

// Where a horizontal line crosses ink: the spans [left, right] of the filled
// area (non-zero winding) in order, left to right.
struct InkSpan {
  double left, right;
};
// A line that meets more than this many edges is left unmeasured (no spans).
inline constexpr int kMaxLineCrossings = 64;

// The ink spans of `glyph`, placed as for ink_profile, on each horizontal
// line y = ys[k], font units. Spans touching within a hundredth of a unit
// join. A drawing that fails gives what was drawn before the failure.
std::vector<std::vector<InkSpan>> ink_spans(const svg_parser::GlyphInfo& glyph,
                                            const std::vector<double>& ys, double scale,
                                            double y_shift_svg, double scale_mul);

}  // namespace font_builder
