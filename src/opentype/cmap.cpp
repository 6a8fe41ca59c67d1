#include "opentype/cmap.h"

#include <fmt/format.h>

#include <stdexcept>

#include "opentype/byte_writer.h"

namespace opentype {
namespace {

struct Segment {
  uint32_t start, end;
  bool useDelta;  // all glyph ids follow the code points at one distance
};

std::vector<uint8_t> format4(const std::map<uint32_t, uint16_t>& m) {
  // Runs of consecutive code points; each becomes an idDelta segment when its
  // glyph ids are consecutive too, otherwise a glyphIdArray segment.
  std::vector<Segment> segments;
  for (auto it = m.begin(); it != m.end() && it->first <= 0xFFFF; ++it) {
    const uint32_t cp = it->first;
    const int delta = static_cast<int>(it->second) - static_cast<int>(cp);
    if (!segments.empty() && segments.back().end + 1 == cp) {
      Segment& s = segments.back();
      if (s.useDelta && delta != static_cast<int>(m.at(s.start)) - static_cast<int>(s.start))
        s.useDelta = false;
      s.end = cp;
    } else {
      segments.push_back({cp, cp, true});
    }
  }
  if (segments.empty() || segments.back().end != 0xFFFF) segments.push_back({0xFFFF, 0xFFFF, true});

  const size_t segCount = segments.size();
  size_t glyphIdCount = 0;
  for (const auto& s : segments)
    if (!s.useDelta) glyphIdCount += s.end - s.start + 1;
  const size_t length = 16 + 8 * segCount + 2 * glyphIdCount;
  if (length > 0xFFFF)
    throw std::runtime_error(
        fmt::format("cmap format 4 subtable would take {} bytes, more than 65535", length));

  int entrySelector = 0;
  while ((size_t{2} << entrySelector) <= segCount) ++entrySelector;
  const int64_t searchRange = int64_t{2} << entrySelector;

  ByteWriter w;
  w.reserve(length);
  w.u16(4, "cmap format");
  w.u16(static_cast<int64_t>(length), "cmap length");
  w.u16(0, "cmap language");
  w.u16(static_cast<int64_t>(segCount * 2), "segCountX2");
  w.u16(searchRange, "searchRange");
  w.u16(entrySelector, "entrySelector");
  w.u16(static_cast<int64_t>(segCount * 2) - searchRange, "rangeShift");
  for (const auto& s : segments) w.u16(s.end, "endCode");
  w.u16(0, "reservedPad");
  for (const auto& s : segments) w.u16(s.start, "startCode");
  for (const auto& s : segments) {
    if (!s.useDelta) {
      w.u16(0, "idDelta");
    } else if (s.start == 0xFFFF && !m.count(0xFFFF)) {
      w.u16(1, "idDelta");  // the closing segment maps U+FFFF to glyph 0
    } else {
      const int delta = static_cast<int>(m.at(s.start)) - static_cast<int>(s.start);
      w.u16(static_cast<uint16_t>(delta), "idDelta");  // modulo 65536 by definition
    }
  }
  // idRangeOffset points from its own position into glyphIdArray.
  size_t arrayIndex = 0;
  for (size_t i = 0; i < segCount; ++i) {
    const auto& s = segments[i];
    if (s.useDelta) {
      w.u16(0, "idRangeOffset");
    } else {
      w.u16(static_cast<int64_t>(2 * (segCount - i + arrayIndex)), "idRangeOffset");
      arrayIndex += s.end - s.start + 1;
    }
  }
  for (const auto& s : segments)
    if (!s.useDelta)
      for (uint32_t cp = s.start; cp <= s.end; ++cp) w.u16(m.at(cp), "glyphIdArray");
  return w.take();
}

std::vector<uint8_t> format12(const std::map<uint32_t, uint16_t>& m) {
  struct Group {
    uint32_t start, end, glyph;
  };
  std::vector<Group> groups;
  for (const auto& [cp, gid] : m) {
    if (!groups.empty()) {
      Group& g = groups.back();
      if (g.end + 1 == cp && g.glyph + (cp - g.start) == gid) {
        g.end = cp;
        continue;
      }
    }
    groups.push_back({cp, cp, gid});
  }
  ByteWriter w;
  w.u16(12, "cmap format");
  w.u16(0, "reserved");
  w.u32(static_cast<int64_t>(16 + 12 * groups.size()), "cmap length");
  w.u32(0, "cmap language");
  w.u32(static_cast<int64_t>(groups.size()), "numGroups");
  for (const auto& g : groups) {
    w.u32(g.start, "startCharCode");
    w.u32(g.end, "endCharCode");
    w.u32(g.glyph, "startGlyphID");
  }
  return w.take();
}

}  // namespace

std::vector<uint8_t> serialize_cmap(const CmapTable& cmap) {
  bool beyondBmp = false;
  for (const auto& [cp, gid] : cmap.glyphIds) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      throw std::runtime_error(fmt::format("U+{:04X} is not a Unicode scalar value", cp));
    if (cp > 0xFFFF) beyondBmp = true;
  }
  const auto bmp = format4(cmap.glyphIds);
  ByteWriter w;
  w.u16(0, "cmap version");
  if (!beyondBmp) {
    const size_t offset = 4 + 2 * 8;
    w.u16(2, "numTables");
    w.u16(0, "platformID");
    w.u16(3, "encodingID");
    w.u32(offset, "subtable offset");
    w.u16(3, "platformID");
    w.u16(1, "encodingID");
    w.u32(offset, "subtable offset");
    w.bytes(bmp);
    return w.take();
  }
  const auto full = format12(cmap.glyphIds);
  const size_t offset4 = 4 + 4 * 8;
  const size_t offset12 = offset4 + bmp.size();
  w.u16(4, "numTables");
  const struct {
    int platform, encoding;
    size_t offset;
  } records[] = {{0, 3, offset4}, {0, 4, offset12}, {3, 1, offset4}, {3, 10, offset12}};
  for (const auto& r : records) {
    w.u16(r.platform, "platformID");
    w.u16(r.encoding, "encodingID");
    w.u32(static_cast<int64_t>(r.offset), "subtable offset");
  }
  w.bytes(bmp);
  w.bytes(full);
  return w.take();
}

}  // namespace opentype
