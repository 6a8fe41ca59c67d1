// Rows and baselines of one sheet.
//
// Rows come from the glyphs' whole vertical extent: the glyphs that stand on
// a baseline (flat or round bottoms, known from their characters) are
// grouped by where they stand, and every other glyph (descenders, quotes,
// hyphens, marks) joins the row in which its shape sits where its kind
// normally sits. There is no limit on the number of rows.
//
// A row's baseline is the level where most flat-bottomed glyphs end; round
// bottoms (which overshoot) and descenders do not pull it down. Rows without
// such glyphs fall back on what they have and are marked uncertain: glyphs
// that fit no row (descenders, or accent marks drawn in a row of their own)
// each guess a baseline from their shape (a mark above sits a little over
// the x-height, a cedilla hangs from the baseline), and those whose guesses
// agree form a row.
#pragma once

#include <string>
#include <vector>

#include "font_app/svg_parser/glyph.h"

namespace svg_parser {

// One row of a sheet, in SVG units (y grows downwards).
struct SheetRow {
  int row = 0;                  // 0 for the top row of the sheet
  double top = 0.0;             // highest point of the row's glyphs
  double bottom = 0.0;          // lowest point of the row's glyphs
  double found_baseline = 0.0;  // the baseline as found on the sheet
  double baseline = 0.0;        // the baseline in use (found, or corrected)
  bool uncertain = false;       // too few glyphs that stand on the baseline to judge
  bool corrected = false;       // `baseline` comes from a correction
  std::string chars;            // the row's characters in sheet order
};

// Finds the rows of one sheet, top row first, and sets `row` and
// `row_baseline` of every glyph. An empty sheet has no rows.
std::vector<SheetRow> find_rows(GlyphCollection& sheet);

// The p-th percentile (0 to 100) with linear interpolation between the
// closest ranks; 0.0 for no values.
double _percentile(std::vector<double> values, double p);

}  // namespace svg_parser
