// What the font's own tables say, read without a font engine: the name
// records, the Unicode character map, the glyph names and the advance
// widths. Each reader takes one table's bytes and throws std::runtime_error
// when the table is truncated or its offsets point outside it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace opentype {

struct NameRecord {
  uint16_t platform = 0, encoding = 0, language = 0, name_id = 0;
  std::span<const uint8_t> text;  // into the table's bytes
};

// The records of a 'name' table (format 0 or 1), in table order; records
// with an empty string are left out.
std::vector<NameRecord> read_name_records(std::span<const uint8_t> name);

// The Unicode character map of a 'cmap' table: the last subtable for the
// whole of Unicode (3,10 or 0,4) when there is one, else the last for the
// Basic Multilingual Plane (3,1 or 0,0-3). Formats 4 and 12. Mappings to
// glyph 0 or to a glyph at or past `num_glyphs` are left out. The segments
// (groups) must be in increasing order without overlap, which bounds the
// work by the Unicode range (0x110000 code points) whatever the table
// claims. A font without such a subtable has an empty map.
std::map<uint32_t, int> read_unicode_cmap(std::span<const uint8_t> cmap, int num_glyphs);

// Glyph names of a 'post' table by glyph index (`num_glyphs` of them):
// format 1.0 (the standard Macintosh order) and 2.0; a glyph the table
// does not name is ".notdef". Empty for other formats (3.0 has no names).
std::vector<std::string> read_post_glyph_names(std::span<const uint8_t> post, int num_glyphs);

// Glyph names of a 'CFF ' table's charset by glyph index, one for each
// charstring; empty for a CID-keyed font and for the predefined Expert
// charsets.
std::vector<std::string> read_cff_glyph_names(std::span<const uint8_t> cff);

// Advance widths by glyph index from 'hhea' (numberOfHMetrics) and 'hmtx':
// glyphs past the long metrics take the last one's advance.
std::vector<int> read_advance_widths(std::span<const uint8_t> hhea, std::span<const uint8_t> hmtx,
                                     int num_glyphs);

}  // namespace opentype
