#include "opentype/table_reader.h"
#include "opentype/table_readers.h"

namespace opentype {
namespace {

bool full_unicode(uint16_t platform, uint16_t encoding) {
  return (platform == 3 && encoding == 10) || (platform == 0 && encoding == 4);
}

bool bmp_unicode(uint16_t platform, uint16_t encoding) {
  return (platform == 3 && encoding == 1) || (platform == 0 && encoding <= 3);
}

void add(std::map<uint32_t, int>& out, uint32_t cp, uint32_t gid, int num_glyphs) {
  if (gid != 0 && gid < static_cast<uint32_t>(num_glyphs))
    out.emplace_hint(out.end(), cp, static_cast<int>(gid));
}

void read_format4(const TableReader& t, int num_glyphs, std::map<uint32_t, int>& out) {
  const size_t seg_count = t.u16(6) / 2;
  const size_t ends = 14, starts = ends + 2 * seg_count + 2, deltas = starts + 2 * seg_count,
               range_offsets = deltas + 2 * seg_count;
  t.bytes(ends, range_offsets + 2 * seg_count - ends);
  long previous_end = -1;
  for (size_t i = 0; i < seg_count; ++i) {
    const uint32_t start = t.u16(starts + 2 * i), end = t.u16(ends + 2 * i);
    if (start > end || static_cast<long>(start) <= previous_end)
      t.fail("format 4 segments out of order");
    previous_end = end;
    const uint16_t delta = t.u16(deltas + 2 * i);
    const size_t range_at = range_offsets + 2 * i;
    const uint16_t range_offset = t.u16(range_at);
    for (uint32_t cp = start; cp <= end && cp != 0xFFFF; ++cp) {
      uint32_t gid;
      if (range_offset == 0) {
        gid = (cp + delta) & 0xFFFF;
      } else {
        gid = t.u16(range_at + range_offset + 2 * (cp - start));
        if (gid != 0) gid = (gid + delta) & 0xFFFF;
      }
      add(out, cp, gid, num_glyphs);
    }
  }
}

void read_format12(const TableReader& t, int num_glyphs, std::map<uint32_t, int>& out) {
  const uint32_t groups = t.u32(12);
  if (groups > (t.size() - 16) / 12) t.fail("format 12 groups past its end");
  int64_t previous_end = -1;
  for (size_t i = 0; i < groups; ++i) {
    const size_t at = 16 + 12 * size_t{i};
    const uint32_t start = t.u32(at), end = t.u32(at + 4), first_gid = t.u32(at + 8);
    if (start > end || end > 0x10FFFF || static_cast<int64_t>(start) <= previous_end)
      t.fail("format 12 groups out of order");
    previous_end = end;
    for (uint32_t cp = start; cp <= end; ++cp) {
      const uint64_t gid = uint64_t{first_gid} + (cp - start);
      if (gid >= static_cast<uint64_t>(num_glyphs)) break;
      add(out, cp, static_cast<uint32_t>(gid), num_glyphs);
    }
  }
}

}  // namespace

std::map<uint32_t, int> read_unicode_cmap(std::span<const uint8_t> cmap, int num_glyphs) {
  const TableReader t(cmap, "cmap");
  const uint16_t count = t.u16(2);
  long full = -1, bmp = -1;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t platform = t.u16(4 + 8 * i), encoding = t.u16(6 + 8 * i);
    if (full_unicode(platform, encoding)) full = static_cast<long>(i);
    if (bmp_unicode(platform, encoding)) bmp = static_cast<long>(i);
  }
  std::map<uint32_t, int> out;
  const long chosen = full >= 0 ? full : bmp;
  if (chosen < 0) return out;
  const TableReader sub = t.from(t.u32(8 + 8 * static_cast<size_t>(chosen)));
  switch (sub.u16(0)) {
    case 4:
      read_format4(sub, num_glyphs, out);
      break;
    case 12:
      read_format12(sub, num_glyphs, out);
      break;
    default:
      t.fail("the Unicode subtable has a format other than 4 or 12");
  }
  return out;
}

}  // namespace opentype
