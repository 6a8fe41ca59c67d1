// The direction of a glyph's contours. Fonts want outer contours
// counter-clockwise in CFF and clockwise in TrueType (y up); sheets come in
// either direction, depending on the editor or the font they were drawn
// from. Reversing every contour of a glyph never changes what a non-zero
// fill covers, so a glyph can be turned round as a whole.
#pragma once

#include "font_app/svg_parser/glyph.h"

namespace font_builder {

// Whether the glyph's largest contour (by the area of its points' polygon)
// runs clockwise in font coordinates (y up). A glyph without a contour of
// any area is not.
bool outer_contour_clockwise(const svg_parser::GlyphInfo& glyph);

// The glyph with every contour reversed: a closed contour keeps its start
// point and runs backwards; an open one runs from its end to its start.
// Segments that draw nothing (before the first move, or between a close and
// the next move) are left out.
svg_parser::GlyphInfo with_contours_reversed(const svg_parser::GlyphInfo& glyph);

}  // namespace font_builder
