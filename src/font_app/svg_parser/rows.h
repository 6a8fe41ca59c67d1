// Rows and baselines of one sheet, found from the bottoms of its glyphs.
#pragma once

#include <vector>

#include "font_app/svg_parser/glyph.h"

namespace svg_parser {

// A gap between neighbouring bottoms separates rows when it is more than
// this share of the range of all bottoms.
inline constexpr double THRESHOLD = 0.08;

// The baselines of the sheet's rows in ascending SVG y (top row first); never
// empty.
std::vector<double> detect_baselines(const GlyphCollection& glyphs, int max_rows = 6);

// The p-th percentile (0 to 100) with linear interpolation between the
// closest ranks; 0.0 for no values.
double _percentile(std::vector<double> values, double p);

// Files every glyph under the nearest baseline (the lowest index on a tie);
// `baselines` ascends and is not empty.
void assign_rows(GlyphCollection& glyphs, const std::vector<double>& baselines);

}  // namespace svg_parser
