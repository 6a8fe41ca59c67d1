// The glyph list: GET /api/glyphs with one entry per glyph, and the two
// preview drawings of a glyph as SVG path data texts (the thumbnail fitted
// into a 100 by 100 view, and the outline placed as the font places it).
#pragma once

#include <httplib.h>

#include <memory>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "font_app/settings/record.h"
#include "font_app/settings/schema.h"
#include "font_app/svg_parser/glyph.h"

namespace app {

class EditorSession;

// The thumbnail frame of a glyph, from its bounds alone: the factor s that
// fits the longer side of the bounds into 90 units, and the offsets that
// centre it in the 100 by 100 view. Bounds without width or height give
// s = 1 and offsets 5, 5.
struct ThumbnailFrame {
  double factor = 1.0;
  double ox = 5.0;
  double oy = 5.0;
};
ThumbnailFrame thumbnail_frame(const svg_parser::BBox& bbox);

// The thumbnail path: every point (x, y) maps to
//   X = ((x - xmin) * glyph_scale + x_shift) * s + ox
//   Y = ((y - ymin) * glyph_scale - y_shift) * s + oy
std::string transform_path_for_preview(const svg_parser::GlyphInfo& glyph, double s, double ox,
                                       double oy, double x_shift, double y_shift,
                                       double glyph_scale);

// The in-font preview path: every point (x, y) maps to (fx, ascender - fy) with
//   fx = ((x - xmin) * glyph_scale + x_shift) * scale + left_bearing_total
//   fy = (row_baseline - y + y_shift) * glyph_scale * scale
// nothing rounded, so the baseline lies at y = ascender.
std::string transform_path_for_font_preview(const svg_parser::GlyphInfo& glyph, double scale,
                                            double x_shift, double y_shift, double glyph_scale,
                                            double left_bearing_total, double ascender);

// The values of one glyph list entry, in reply order. Numbers are already
// rounded for the reply where the entry rounds them.
struct GlyphEntry {
  std::string char_;
  std::string unicode;  // "U+0041"
  std::uint32_t unicode_val = 0;
  std::string preview_d;
  std::string font_preview_d;
  std::array<double, 4> bbox{};  // one decimal
  std::int64_t font_height = 0;
  std::int64_t font_width = 0;
  double advance = 0.0;  // not rounded
  int row = 0;
  std::string sheet;         // "en" or "ru"
  double baseline = 0.0;     // one decimal
  double x_shift_svg = 0.0;  // two decimals
  double y_shift_svg = 0.0;  // two decimals
  double scale_mul = 1.0;    // four decimals
  double lsb_delta = 0.0;    // two decimals
  double rsb_delta = 0.0;    // two decimals
  // What the sheet draws for the glyph that the outline does not show
  // faithfully ("{element}: {what}"); empty for most glyphs.
  std::vector<std::string> warnings;
  // One per warning: its stable name and values (svg_parser/message_codes.h).
  std::vector<svg_parser::MessageCode> warning_codes;
};

GlyphEntry glyph_entry(const svg_parser::GlyphInfo& glyph, double scale, double left_bearing,
                       double right_bearing, double tracking, double x_shift, double y_shift,
                       double glyph_scale, double lsb_delta, double rsb_delta, double ascender);

// The entry as a JSON object, members in reply order.
nlohmann::ordered_json to_json(const GlyphEntry& entry);

// The entry's JSON text, exactly as to_json(entry).dump() writes it,
// appended to `out` without building the object.
void append_json(std::string& out, const GlyphEntry& entry);

// The glyph list entry of one glyph (char, unicode, unicode_val, preview_d,
// font_preview_d, bbox, font_height, font_width, advance, row, sheet, baseline,
// x_shift_svg, y_shift_svg, scale_mul, lsb_delta, rsb_delta).
nlohmann::ordered_json glyph_to_dict(const svg_parser::GlyphInfo& glyph, double scale,
                                     double left_bearing, double right_bearing, double tracking,
                                     double x_shift = 0.0, double y_shift = 0.0,
                                     double glyph_scale = 1.0, double lsb_delta = 0.0,
                                     double rsb_delta = 0.0,
                                     double ascender = settings::default_int("ascender"));

// The letters the drawn code points give by composition, as a JSON array
// text of {char, unicode, recipe ("e + ´"), mark_offset {x, y}} in code point
// order: the stored offset of the letter, 0, 0 without one (or when the
// stored map cannot be read). A drawn letter is never listed. Outlines play
// no part, so the list costs little beside the glyph entries.
std::string composed_list(const std::vector<char32_t>& drawn, const settings::FontSettings& fs);

// The whole glyph list reply for `config` (glyphs, total, scale, metrics,
// sheet_warnings when the sheets have some no glyph carries, warnings when a
// stored metric no font can hold was replaced by its default: "{problem};
// {default} used instead", one text per metric, and last the composed
// letters) as JSON text, taking the glyphs through the cache.
std::string glyph_list(EditorSession& session, const nlohmann::ordered_json& config);

void register_glyph_routes(httplib::Server& server, std::shared_ptr<EditorSession> session);

}  // namespace app
