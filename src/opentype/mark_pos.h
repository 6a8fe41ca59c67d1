// Mark-to-base attachment (GPOS lookup type 4) as the 'mark' feature writes
// it: every mark glyph is its own mark class with its anchor at its origin,
// and every base glyph has one anchor per mark class, so a mark drawn after
// a base lands where the base's anchor for it says.
#pragma once

#include <cstdint>
#include <vector>

namespace opentype {

struct AnchorPoint {
  int x = 0;
  int y = 0;
  bool operator==(const AnchorPoint&) const = default;
  auto operator<=>(const AnchorPoint&) const = default;
};

struct MarkBaseTable {
  std::vector<uint16_t> marks;  // glyph IDs, sorted, unique; mark i is class i
  std::vector<uint16_t> bases;  // glyph IDs, sorted, unique
  // anchors[b][m]: the anchor of bases[b] for marks[m].
  std::vector<std::vector<AnchorPoint>> anchors;
  bool empty() const { return marks.empty() || bases.empty(); }
};

// One MarkBasePosFormat1 subtable: the mark and base coverages, the
// MarkArray (class i and anchor (0, 0) for mark i) and the BaseArray, equal
// anchors written once. Coordinates outside the int16 range, unsorted glyph
// lists, a short anchor matrix and offsets beyond the 16-bit range throw
// std::runtime_error.
std::vector<uint8_t> serialize_mark_base_pos(const MarkBaseTable& table);

// The subtables of one mark-to-base lookup: the bases split, in coverage
// order, into as few MarkBasePosFormat1 subtables (each with every mark) as
// keep each subtable's offsets within 16 bits; one subtable when it fits.
// A shaper takes the first subtable that covers the base. Throws as
// serialize_mark_base_pos does.
std::vector<std::vector<uint8_t>> serialize_mark_base_subtables(const MarkBaseTable& table);

// The names a mark attachment subtable gives its parts in messages: mark to
// base ("MarkBasePos", "bases", ...) and mark to mark ("MarkMarkPos",
// "marks stacked on", ...) share one layout.
struct MarkAttachmentNames {
  const char* subtable;          // "MarkBasePos"
  const char* marks;             // "marks"
  const char* carriers;          // "bases"
  const char* carrier_row;       // "base": "one row of anchors per base"
  const char* mark_coverage;     // "markCoverageOffset"
  const char* carrier_coverage;  // "baseCoverageOffset"
  const char* mark_array;        // "markArrayOffset"
  const char* carrier_array;     // "baseArrayOffset"
  const char* carrier_count;     // "BaseArray baseCount"
  const char* carrier_anchor;    // "BaseRecord baseAnchorOffset"
  const char* anchor_x;          // "base anchor x"
  const char* anchor_y;
};

// Format 1 of either attachment: the two coverages, the mark array (class i
// and anchor (0, 0) for mark i) and the carriers' array, equal anchors
// written once.
std::vector<uint8_t> serialize_mark_attachment(
    const MarkAttachmentNames& names, const std::vector<uint16_t>& marks,
    const std::vector<uint16_t>& carriers, const std::vector<std::vector<AnchorPoint>>& anchors);

}  // namespace opentype
