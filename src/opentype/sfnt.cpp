#include "opentype/sfnt.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "opentype/byte_writer.h"

namespace opentype {

uint32_t table_checksum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= length; i += 4)
    sum += (uint32_t{data[i]} << 24) | (uint32_t{data[i + 1]} << 16) |
           (uint32_t{data[i + 2]} << 8) | uint32_t{data[i + 3]};
  if (i < length) {
    uint32_t last = 0;
    for (size_t k = 0; k < 4; ++k) last = (last << 8) | (i + k < length ? data[i + k] : 0);
    sum += last;
  }
  return sum;
}

std::vector<uint8_t> assemble_sfnt(uint32_t sfntVersion, std::vector<SfntTable> tables) {
  std::sort(tables.begin(), tables.end(),
            [](const SfntTable& a, const SfntTable& b) { return a.tag < b.tag; });
  for (size_t i = 1; i < tables.size(); ++i)
    if (tables[i].tag == tables[i - 1].tag)
      throw std::runtime_error(fmt::format("table '{}' appears twice", tables[i].tag));
  const size_t numTables = tables.size();
  check_range(static_cast<int64_t>(numTables), 1, 0xFFFF, "number of tables");

  // searchRange is 16 x the largest power of two not above numTables.
  int entrySelector = 0;
  while ((size_t{2} << entrySelector) <= numTables) ++entrySelector;
  const int64_t searchRange = int64_t{16} << entrySelector;
  const int64_t rangeShift = static_cast<int64_t>(numTables) * 16 - searchRange;

  size_t total = 12 + 16 * numTables;
  for (const auto& t : tables) total += (t.data.size() + 3) & ~size_t{3};
  if (total > 0xFFFFFFFFu) throw std::runtime_error("font is larger than 4 GiB");

  ByteWriter w;
  w.reserve(total);
  w.u32(sfntVersion, "sfntVersion");
  w.u16(static_cast<int64_t>(numTables), "numTables");
  w.u16(searchRange, "searchRange");
  w.u16(entrySelector, "entrySelector");
  w.u16(rangeShift, "rangeShift");

  size_t offset = 12 + 16 * numTables;
  size_t headOffset = 0;
  bool hasHead = false;
  for (auto& t : tables) {
    if (t.tag == "head") {
      if (t.data.size() < 12) throw std::runtime_error("head table is too short");
      // checkSumAdjustment counts as zero while the checksums are taken.
      std::fill(t.data.begin() + 8, t.data.begin() + 12, uint8_t{0});
      headOffset = offset;
      hasHead = true;
    }
    w.tag(t.tag);
    w.u32(table_checksum(t.data.data(), t.data.size()), "checksum");
    w.u32(static_cast<int64_t>(offset), "table offset");
    w.u32(static_cast<int64_t>(t.data.size()), "table length");
    offset += (t.data.size() + 3) & ~size_t{3};
  }
  for (const auto& t : tables) {
    w.bytes(t.data);
    w.pad_to(4);
  }
  if (hasHead) {
    const auto& d = w.data();
    const uint32_t adjustment = 0xB1B0AFBAu - table_checksum(d.data(), d.size());
    w.patch_u32(headOffset + 8, adjustment);
  }
  return w.take();
}

namespace {

uint32_t read_u32(const std::vector<uint8_t>& d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) |
         uint32_t{d[at + 3]};
}

}  // namespace

SfntFont read_sfnt(const std::vector<uint8_t>& font) {
  if (font.size() < 12) throw std::runtime_error("font file is too short for an sfnt header");
  SfntFont out;
  out.sfntVersion = read_u32(font, 0);
  const size_t numTables = (size_t{font[4]} << 8) | font[5];
  if (12 + 16 * numTables > font.size())
    throw std::runtime_error("sfnt table directory runs past the end of the file");
  for (size_t i = 0; i < numTables; ++i) {
    const size_t entry = 12 + 16 * i;
    const size_t offset = read_u32(font, entry + 8);
    const size_t length = read_u32(font, entry + 12);
    std::string tag(font.begin() + static_cast<std::ptrdiff_t>(entry),
                    font.begin() + static_cast<std::ptrdiff_t>(entry + 4));
    if (offset > font.size() || length > font.size() - offset)
      throw std::runtime_error(fmt::format("sfnt table '{}' runs past the end of the file", tag));
    out.tables.push_back(
        {std::move(tag),
         std::vector<uint8_t>(font.begin() + static_cast<std::ptrdiff_t>(offset),
                              font.begin() + static_cast<std::ptrdiff_t>(offset + length))});
  }
  return out;
}

std::vector<uint8_t> with_sfnt_table(const std::vector<uint8_t>& font, const std::string& tag,
                                     std::vector<uint8_t> data) {
  SfntFont parsed = read_sfnt(font);
  bool replaced = false;
  for (auto& t : parsed.tables)
    if (t.tag == tag) t.data = std::move(data), replaced = true;
  if (!replaced) parsed.tables.push_back({tag, std::move(data)});
  return assemble_sfnt(parsed.sfntVersion, std::move(parsed.tables));
}

}  // namespace opentype
