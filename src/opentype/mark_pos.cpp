#include "opentype/mark_pos.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "opentype/byte_writer.h"
#include "opentype/gpos.h"

namespace opentype {

namespace {

void check_sorted(const std::vector<uint16_t>& glyphs, const char* what) {
  for (size_t i = 1; i < glyphs.size(); ++i)
    if (glyphs[i - 1] >= glyphs[i])
      throw std::runtime_error(fmt::format("MarkBasePos: the {} are not sorted and unique", what));
}

void patch(ByteWriter& w, size_t at, size_t base, std::string_view field) {
  const size_t offset = w.size() - base;
  check_range(static_cast<int64_t>(offset), 0, 0xFFFF, field);
  w.patch_u16(at, static_cast<uint16_t>(offset));
}

void anchor(ByteWriter& w, const AnchorPoint& a) {
  w.u16(1, "Anchor format");
  w.i16(a.x, "Anchor xCoordinate");
  w.i16(a.y, "Anchor yCoordinate");
}

}  // namespace

std::vector<uint8_t> serialize_mark_base_pos(const MarkBaseTable& t) {
  check_sorted(t.marks, "marks");
  check_sorted(t.bases, "bases");
  if (t.anchors.size() != t.bases.size())
    throw std::runtime_error("MarkBasePos: one row of anchors per base is needed");
  for (const auto& row : t.anchors) {
    if (row.size() != t.marks.size())
      throw std::runtime_error("MarkBasePos: one anchor per mark class is needed");
    for (const auto& a : row) {
      check_range(a.x, -32768, 32767, "base anchor x");
      check_range(a.y, -32768, 32767, "base anchor y");
    }
  }
  ByteWriter w;
  w.u16(1, "MarkBasePos format");
  w.u16(0, "MarkBasePos markCoverageOffset");
  w.u16(0, "MarkBasePos baseCoverageOffset");
  w.u16(static_cast<int64_t>(t.marks.size()), "MarkBasePos markClassCount");
  w.u16(0, "MarkBasePos markArrayOffset");
  w.u16(0, "MarkBasePos baseArrayOffset");
  patch(w, 2, 0, "MarkBasePos markCoverageOffset");
  w.bytes(serialize_coverage(t.marks));
  patch(w, 4, 0, "MarkBasePos baseCoverageOffset");
  w.bytes(serialize_coverage(t.bases));

  // MarkArray: every mark's anchor is (0, 0), written once.
  patch(w, 8, 0, "MarkBasePos markArrayOffset");
  const size_t mark_array = w.size();
  w.u16(static_cast<int64_t>(t.marks.size()), "MarkArray markCount");
  for (size_t m = 0; m < t.marks.size(); ++m) {
    w.u16(static_cast<int64_t>(m), "MarkRecord markClass");
    w.u16(static_cast<int64_t>(2 + 4 * t.marks.size()), "MarkRecord markAnchorOffset");
  }
  anchor(w, {0, 0});
  (void)mark_array;

  // BaseArray: the records, then each distinct anchor once.
  patch(w, 10, 0, "MarkBasePos baseArrayOffset");
  const size_t base_array = w.size();
  w.u16(static_cast<int64_t>(t.bases.size()), "BaseArray baseCount");
  const size_t records = w.size();
  w.zeros(2 * t.bases.size() * t.marks.size());
  std::map<AnchorPoint, size_t> written;  // anchor -> offset from the BaseArray
  size_t slot = 0;
  for (const auto& row : t.anchors)
    for (const auto& a : row) {
      auto it = written.find(a);
      if (it == written.end()) {
        it = written.emplace(a, w.size() - base_array).first;
        anchor(w, a);
      }
      check_range(static_cast<int64_t>(it->second), 0, 0xFFFF, "BaseRecord baseAnchorOffset");
      w.patch_u16(records + 2 * slot++, static_cast<uint16_t>(it->second));
    }
  return w.take();
}

}  // namespace opentype
