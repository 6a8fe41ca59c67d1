// 'cmap': character to glyph index mapping. A format 4 subtable for the
// Basic Multilingual Plane, referenced by (0,3) and (3,1); when any code
// point lies beyond U+FFFF also a format 12 subtable with every mapping,
// referenced by (0,4) and (3,10).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace opentype {

struct CmapTable {
  std::map<uint32_t, uint16_t> glyphIds;  // code point -> glyph index
};

// Throws std::runtime_error for a surrogate or a code point above U+10FFFF,
// or when the format 4 subtable would exceed its 64 KiB limit.
std::vector<uint8_t> serialize_cmap(const CmapTable& cmap);

}  // namespace opentype
