// What a written font file says about itself, read back from its tables:
// the names, the vertical metrics, the character map, the glyph names and
// advances, and (font_outlines.h, with FreeType) every glyph's outline in
// font units. The web kit and the font report work from these facts, so
// they describe the file on disk, not what the compiler meant to write.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace font_builder {

struct FactPoint {
  double x = 0, y = 0;
};

// One closed contour: its points as the file stores them (on and off the
// curve, with their kinds), and the outline flattened to a polygon.
struct FactContour {
  std::vector<FactPoint> points;
  std::vector<char> kinds;  // 'o' on the curve, 'q' quadratic control, 'c' cubic control
  std::vector<FactPoint> polygon;
};

struct FactGlyph {
  std::string name;  // empty when the font names no glyphs
  int advance = 0;
  std::vector<FactContour> contours;  // read by read_font_facts_with_outlines
  bool has_bounds = false;            // false for a glyph without contours
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

struct FontFacts {
  bool cff = false;                  // CFF outlines ('OTTO'), else TrueType
  std::string family;                // name ID 16, else 1
  std::string style;                 // name ID 17, else 2
  std::map<int, std::string> names;  // Windows English records by name ID
  int units_per_em = 0;
  int hhea_ascender = 0, hhea_descender = 0;
  bool has_os2 = false;
  int weight_class = 400;
  bool italic = false;
  int typo_ascender = 0, typo_descender = 0;
  int win_ascent = 0, win_descent = 0;
  int x_height = 0, cap_height = 0;
  std::map<uint32_t, int> cmap;     // code point -> glyph index
  std::vector<FactGlyph> glyphs;    // glyph order
  std::vector<std::string> tables;  // the sfnt's table tags
};

// Reads a whole font file's tables, without the outlines: 'head', 'hhea',
// 'maxp' and 'hmtx' are required; 'name', 'OS/2', 'cmap', 'post' and
// 'CFF ' are read when present (an OS/2 table too short for its version
// counts as missing). Throws std::runtime_error when a table is missing,
// truncated or points outside itself.
FontFacts read_font_facts(const std::vector<uint8_t>& font);
FontFacts read_font_facts_file(const std::string& path);

// The bytes of a file; throws std::runtime_error naming it.
std::vector<uint8_t> read_file_bytes(const std::string& path);

}  // namespace font_builder
