// Mark-to-mark attachment (GPOS lookup type 6) as the 'mkmk' feature writes
// it: every attaching mark glyph is its own mark class with its anchor at
// its origin, and every mark it may stack on has one anchor per class, so a
// mark drawn after another mark of the same base lands where that mark's
// anchor for it says.
#pragma once

#include <cstdint>
#include <vector>

#include "opentype/mark_pos.h"

namespace opentype {

struct MarkMarkTable {
  std::vector<uint16_t> marks;     // attaching marks (mark1), sorted, unique; mark i is class i
  std::vector<uint16_t> carriers;  // marks stacked on (mark2), sorted, unique
  // anchors[c][m]: the anchor of carriers[c] for marks[m].
  std::vector<std::vector<AnchorPoint>> anchors;
  bool empty() const { return marks.empty() || carriers.empty(); }
};

// One MarkMarkPosFormat1 subtable: the two coverages, the Mark1Array (class
// i and anchor (0, 0) for mark i) and the Mark2Array, equal anchors written
// once. Coordinates outside the int16 range, unsorted glyph lists, a short
// anchor matrix and offsets beyond the 16-bit range throw
// std::runtime_error.
std::vector<uint8_t> serialize_mark_mark_pos(const MarkMarkTable& table);

}  // namespace opentype
