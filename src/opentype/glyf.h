// 'glyf' and 'loca': simple TrueType glyphs and their offsets. The glyph
// data decides the loca format, so writing glyf yields loca and
// head.indexToLocFormat too.
#pragma once

#include <cstdint>
#include <vector>

#include "opentype/truetype_glyph.h"

namespace opentype {

struct GlyfTable {
  std::vector<const TrueTypeGlyph*> glyphs;  // in glyph order
};

struct GlyfResult {
  std::vector<uint8_t> glyf;
  std::vector<uint8_t> loca;
  int indexToLocFormat = 0;  // 0: uint16 offsets / 2, 1: uint32 offsets
  int maxPoints = 0;
  int maxContours = 0;
};

// One simple glyph as stored in glyf, without padding: header with the
// computed bounds, endPtsOfContours, no instructions, flags (with repeat),
// x and y (short where they fit, omitted where unchanged). An empty glyph
// (no contours, or only empty contours) gives no bytes. Coordinates outside
// the int16 range, deltas that a glyph cannot store, or more than 65535
// points throw std::runtime_error.
std::vector<uint8_t> encode_simple_glyph(const TrueTypeGlyph& glyph);

// One composite glyph as stored in glyf: a header with `bounds`, then one
// record per component with the component's glyph ID (`glyph_ids`, in the
// order of glyph.components), its offsets as words (ARGS_ARE_XY_VALUES) and,
// for a turned component, a scale of -1 (WE_HAVE_AN_X_AND_Y_SCALE); no
// instructions. Offsets outside the int16 range throw std::runtime_error.
std::vector<uint8_t> encode_composite_glyph(const TrueTypeGlyph& glyph,
                                            const std::vector<uint16_t>& glyph_ids,
                                            const GlyphBounds& bounds);

// The bounds of a component placed as `c` says, from the bounds of its glyph.
GlyphBounds component_bounds(const GlyphBounds& glyph_bounds, const GlyphComponent& c);

// Every glyph padded to a multiple of 4 bytes; empty glyphs take no space
// (when all are empty, glyf holds one zero byte, as a zero-length glyf table
// is widely rejected).
// Short loca offsets whenever the table is small enough.
GlyfResult serialize_glyf(const GlyfTable& glyf);

// The same from glyphs already encoded by encode_simple_glyph, in glyph
// order; maxPoints and maxContours are left to the caller.
GlyfResult assemble_glyf(const std::vector<std::vector<uint8_t>>& encoded);

}  // namespace opentype
