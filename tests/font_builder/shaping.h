// Text set with HarfBuzz (its default features, kerning included) over a
// face that FreeType opened, so WOFF2 files shape like the others.
#pragma once

#include <hb-ft.h>
#include <hb.h>

#include <string>
#include <vector>

#include "font_reader.h"

namespace fontread {

struct ShapedGlyph {
  std::string name;
  int x_advance;  // font units
  int x_offset;
  int y_offset = 0;
};

inline std::vector<ShapedGlyph> shape(const Font& font, const std::string& utf8_text) {
  hb_face_t* face = hb_ft_face_create_referenced(font.face());
  hb_font_t* hb = hb_font_create(face);  // OpenType functions, scale = units per em
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, utf8_text.c_str(), -1, 0, -1);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(hb, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  std::vector<ShapedGlyph> out;
  for (unsigned i = 0; i < n; ++i)
    out.push_back(
        {font.glyph_name(info[i].codepoint), pos[i].x_advance, pos[i].x_offset, pos[i].y_offset});
  hb_buffer_destroy(buf);
  hb_font_destroy(hb);
  hb_face_destroy(face);
  return out;
}

}  // namespace fontread
