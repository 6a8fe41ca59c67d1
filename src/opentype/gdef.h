// 'GDEF': glyph definitions. Only the glyph class definition is written
// (version 1.0, no attachment points, ligature carets or mark attachment
// classes): it tells a shaper which glyphs are base glyphs and which are
// marks, so mark positioning finds its bases.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace opentype {

enum class GlyphClass : uint16_t { Base = 1, Ligature = 2, Mark = 3, Component = 4 };

struct GdefTable {
  std::map<uint16_t, GlyphClass> classes;  // glyph ID -> class; unlisted glyphs have none
};

std::vector<uint8_t> serialize_gdef(const GdefTable& gdef);

}  // namespace opentype
