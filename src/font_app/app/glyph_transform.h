// GlyphTransform, the adjustment of one glyph stored under the configuration's
// "glyph_transforms" with the glyph's character as key, and the reading of the
// values in effect for a glyph. Shared by the service and the font compiler;
// it knows nothing of HTTP.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace app {

struct GlyphTransform {
  double x_shift = 0.0;    // SVG units, to the right
  double y_shift = 0.0;    // SVG units, upwards
  double scale = 1.0;      // the glyph's own factor on top of the uniform scale
  double lsb_delta = 0.0;  // font units added to the left bearing
  double rsb_delta = 0.0;  // font units added to the right bearing
};

// All five values within 1e-9 of 0, 0, 1, 0, 0.
bool is_neutral(const GlyphTransform& t);

// The stored form: x_shift, y_shift, scale, lsb_delta, rsb_delta, in this order.
nlohmann::ordered_json to_json(const GlyphTransform& t);

// The record of `ch` in config["glyph_transforms"], or an empty object when
// the glyph has none (a null record counts as none). Throws
// std::runtime_error when "glyph_transforms" or the record is present but not
// a map.
const nlohmann::ordered_json& glyph_transform_record(const nlohmann::ordered_json& config,
                                                     std::string_view ch);

// One field of a record, by the number reading (numbers; true/false as 1/0;
// texts in decimal notation), or its default when absent. Each throws
// std::invalid_argument when the value is present but cannot be read. The
// font writers read scale and the deltas before drawing and the shifts while
// drawing, so the fields can be read one by one.
double transform_x_shift(const nlohmann::ordered_json& record);
double transform_scale(const nlohmann::ordered_json& record);
double transform_lsb_delta(const nlohmann::ordered_json& record);
double transform_rsb_delta(const nlohmann::ordered_json& record);

// The record's y_shift when it has one (even 0); otherwise the glyph's entry
// in config["glyph_vertical_offsets"]; otherwise 0.
double transform_y_shift(const nlohmann::ordered_json& record, const nlohmann::ordered_json& config,
                         std::string_view ch);

// The five values in effect for the glyph `ch` under `config`.
GlyphTransform effective_glyph_transform(const nlohmann::ordered_json& config, std::string_view ch);

}  // namespace app
