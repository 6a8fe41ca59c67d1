// 'post': PostScript information. Format 3.0 (no glyph names) for CFF
// outlines, whose names live in the CFF charset; format 2.0 with the glyph
// names for TrueType outlines, standard Macintosh names by their index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace opentype {

struct PostTable {
  bool format2 = false;
  int32_t italicAngle = 0;  // Fixed 16.16
  int underlinePosition = 0;
  int underlineThickness = 0;
  uint32_t isFixedPitch = 0;
  std::vector<std::string> glyphNames;  // format 2.0 only: the glyph order
};

// Throws std::runtime_error for a name longer than 255 bytes or too many
// distinct names.
std::vector<uint8_t> serialize_post(const PostTable& post);

// The 258 glyph names of the standard Macintosh glyph order.
const std::array<const char*, 258>& standard_mac_glyph_names();

}  // namespace opentype
