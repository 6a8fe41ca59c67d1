// The sheet listing: one line per glyph with its bounds, baseline and row.
#pragma once

#include <string>

#include "font_app/svg_parser/glyph.h"

namespace svg_parser {

// "  {char} U+{code}  bbox=({xmin}, {ymin}, {xmax}, {ymax})  baseline={baseline}  row={row}"
// per glyph in ascending code point order, then an empty line and
// "Total glyphs: {count}"; every line ends with a newline.
std::string sheet_listing(const GlyphCollection& glyphs);

}  // namespace svg_parser
