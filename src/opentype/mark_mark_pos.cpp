#include "opentype/mark_mark_pos.h"

#include <fmt/format.h>

#include <map>
#include <stdexcept>

#include "opentype/byte_writer.h"
#include "opentype/gpos.h"

namespace opentype {

namespace {

void check_sorted(const std::vector<uint16_t>& glyphs, const char* what) {
  for (size_t i = 1; i < glyphs.size(); ++i)
    if (glyphs[i - 1] >= glyphs[i])
      throw std::runtime_error(fmt::format("MarkMarkPos: the {} are not sorted and unique", what));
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

std::vector<uint8_t> serialize_mark_mark_pos(const MarkMarkTable& t) {
  check_sorted(t.marks, "attaching marks");
  check_sorted(t.carriers, "marks stacked on");
  if (t.anchors.size() != t.carriers.size())
    throw std::runtime_error("MarkMarkPos: one row of anchors per mark stacked on is needed");
  for (const auto& row : t.anchors) {
    if (row.size() != t.marks.size())
      throw std::runtime_error("MarkMarkPos: one anchor per mark class is needed");
    for (const auto& a : row) {
      check_range(a.x, -32768, 32767, "mark2 anchor x");
      check_range(a.y, -32768, 32767, "mark2 anchor y");
    }
  }
  ByteWriter w;
  w.u16(1, "MarkMarkPos format");
  w.u16(0, "MarkMarkPos mark1CoverageOffset");
  w.u16(0, "MarkMarkPos mark2CoverageOffset");
  w.u16(static_cast<int64_t>(t.marks.size()), "MarkMarkPos markClassCount");
  w.u16(0, "MarkMarkPos mark1ArrayOffset");
  w.u16(0, "MarkMarkPos mark2ArrayOffset");
  patch(w, 2, 0, "MarkMarkPos mark1CoverageOffset");
  w.bytes(serialize_coverage(t.marks));
  patch(w, 4, 0, "MarkMarkPos mark2CoverageOffset");
  w.bytes(serialize_coverage(t.carriers));

  // Mark1Array: every attaching mark's anchor is (0, 0), written once.
  patch(w, 8, 0, "MarkMarkPos mark1ArrayOffset");
  w.u16(static_cast<int64_t>(t.marks.size()), "MarkArray markCount");
  for (size_t m = 0; m < t.marks.size(); ++m) {
    w.u16(static_cast<int64_t>(m), "MarkRecord markClass");
    w.u16(static_cast<int64_t>(2 + 4 * t.marks.size()), "MarkRecord markAnchorOffset");
  }
  anchor(w, {0, 0});

  // Mark2Array: the records, then each distinct anchor once.
  patch(w, 10, 0, "MarkMarkPos mark2ArrayOffset");
  const size_t mark2_array = w.size();
  w.u16(static_cast<int64_t>(t.carriers.size()), "Mark2Array mark2Count");
  const size_t records = w.size();
  w.zeros(2 * t.carriers.size() * t.marks.size());
  std::map<AnchorPoint, size_t> written;  // anchor -> offset from the Mark2Array
  size_t slot = 0;
  for (const auto& row : t.anchors)
    for (const auto& a : row) {
      auto it = written.find(a);
      if (it == written.end()) {
        it = written.emplace(a, w.size() - mark2_array).first;
        anchor(w, a);
      }
      check_range(static_cast<int64_t>(it->second), 0, 0xFFFF, "Mark2Record mark2AnchorOffset");
      w.patch_u16(records + 2 * slot++, static_cast<uint16_t>(it->second));
    }
  return w.take();
}

}  // namespace opentype
