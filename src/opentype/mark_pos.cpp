#include "opentype/mark_pos.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "opentype/byte_writer.h"
#include "opentype/gpos.h"

namespace opentype {

namespace {

void check_sorted(const std::string& table, const std::vector<uint16_t>& glyphs, const char* what) {
  for (size_t i = 1; i < glyphs.size(); ++i)
    if (glyphs[i - 1] >= glyphs[i])
      throw std::runtime_error(fmt::format("{}: the {} are not sorted and unique", table, what));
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

std::vector<uint8_t> serialize_mark_attachment(
    const MarkAttachmentNames& n, const std::vector<uint16_t>& marks,
    const std::vector<uint16_t>& carriers, const std::vector<std::vector<AnchorPoint>>& anchors) {
  const std::string table = n.subtable;
  check_sorted(table, marks, n.marks);
  check_sorted(table, carriers, n.carriers);
  if (anchors.size() != carriers.size())
    throw std::runtime_error(
        fmt::format("{}: one row of anchors per {} is needed", table, n.carrier_row));
  for (const auto& row : anchors) {
    if (row.size() != marks.size())
      throw std::runtime_error(table + ": one anchor per mark class is needed");
    for (const auto& a : row) {
      check_range(a.x, -32768, 32767, n.anchor_x);
      check_range(a.y, -32768, 32767, n.anchor_y);
    }
  }
  auto field = [&](const char* name) { return table + " " + name; };
  ByteWriter w;
  w.u16(1, field("format"));
  w.u16(0, field(n.mark_coverage));
  w.u16(0, field(n.carrier_coverage));
  w.u16(static_cast<int64_t>(marks.size()), field("markClassCount"));
  w.u16(0, field(n.mark_array));
  w.u16(0, field(n.carrier_array));
  patch(w, 2, 0, field(n.mark_coverage));
  w.bytes(serialize_coverage(marks));
  patch(w, 4, 0, field(n.carrier_coverage));
  w.bytes(serialize_coverage(carriers));

  // The mark array: every mark's anchor is (0, 0), written once.
  patch(w, 8, 0, field(n.mark_array));
  w.u16(static_cast<int64_t>(marks.size()), "MarkArray markCount");
  for (size_t m = 0; m < marks.size(); ++m) {
    w.u16(static_cast<int64_t>(m), "MarkRecord markClass");
    w.u16(static_cast<int64_t>(2 + 4 * marks.size()), "MarkRecord markAnchorOffset");
  }
  anchor(w, {0, 0});

  // The carriers' array: the records, then each distinct anchor once.
  patch(w, 10, 0, field(n.carrier_array));
  const size_t carrier_array = w.size();
  w.u16(static_cast<int64_t>(carriers.size()), n.carrier_count);
  const size_t records = w.size();
  w.zeros(2 * carriers.size() * marks.size());
  std::map<AnchorPoint, size_t> written;  // anchor -> offset from the carriers' array
  size_t slot = 0;
  for (const auto& row : anchors)
    for (const auto& a : row) {
      auto it = written.find(a);
      if (it == written.end()) {
        it = written.emplace(a, w.size() - carrier_array).first;
        anchor(w, a);
      }
      check_range(static_cast<int64_t>(it->second), 0, 0xFFFF, n.carrier_anchor);
      w.patch_u16(records + 2 * slot++, static_cast<uint16_t>(it->second));
    }
  return w.take();
}

std::vector<uint8_t> serialize_mark_base_pos(const MarkBaseTable& t) {
  static const MarkAttachmentNames names{"MarkBasePos",
                                         "marks",
                                         "bases",
                                         "base",
                                         "markCoverageOffset",
                                         "baseCoverageOffset",
                                         "markArrayOffset",
                                         "baseArrayOffset",
                                         "BaseArray baseCount",
                                         "BaseRecord baseAnchorOffset",
                                         "base anchor x",
                                         "base anchor y"};
  return serialize_mark_attachment(names, t.marks, t.bases, t.anchors);
}

std::vector<std::vector<uint8_t>> serialize_mark_base_subtables(const MarkBaseTable& t) {
  if (t.anchors.size() != t.bases.size()) return {serialize_mark_base_pos(t)};  // it throws
  // An upper bound of a subtable's size, which bounds every offset in it:
  // the header, both coverages as lists, the mark array with its one
  // anchor, and the base array with each distinct anchor once.
  const size_t m = t.marks.size();
  const size_t fixed = 12 + (4 + 2 * m) + (2 + 4 * m + 6) + 2;
  auto bound = [&](size_t bases, size_t distinct) {
    return fixed + (4 + 2 * bases) + 2 * m * bases + 6 * distinct;
  };
  std::vector<std::vector<uint8_t>> out;
  MarkBaseTable part{t.marks, {}, {}};
  std::set<AnchorPoint> distinct;
  auto flush = [&] {
    out.push_back(serialize_mark_base_pos(part));
    part.bases.clear();
    part.anchors.clear();
    distinct.clear();
  };
  for (size_t b = 0; b < t.bases.size(); ++b) {
    const std::set<AnchorPoint> row(t.anchors[b].begin(), t.anchors[b].end());
    size_t added = 0;
    for (const auto& a : row) added += distinct.count(a) == 0;
    if (!part.bases.empty() && bound(part.bases.size() + 1, distinct.size() + added) > 0xFFFF)
      flush();
    part.bases.push_back(t.bases[b]);
    part.anchors.push_back(t.anchors[b]);
    distinct.insert(row.begin(), row.end());
  }
  if (!part.bases.empty() || out.empty()) flush();
  return out;
}

}  // namespace opentype
