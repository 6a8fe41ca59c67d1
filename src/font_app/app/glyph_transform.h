// GlyphTransform, the adjustment of one glyph stored under the configuration's
// "glyph_transforms" with the glyph's character as key: its stored form and
// the values in effect for a glyph. The values are read by the settings
// record's reader (settings/record.h), the one the font compiler uses.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "font_app/settings/record.h"

namespace app {

using GlyphTransform = settings::GlyphAdjustment;

// All five values within 1e-9 of 0, 0, 1, 0, 0.
bool is_neutral(const GlyphTransform& t);

// The stored form: x_shift, y_shift, scale, lsb_delta, rsb_delta, in this order.
nlohmann::ordered_json to_json(const GlyphTransform& t);

// The five values in effect for the glyph `ch` under `config`: the record's
// values (numbers; true/false as 1/0; texts in decimal notation), its
// y_shift or else the glyph's entry in "glyph_vertical_offsets". A null
// record counts as none. Throws std::invalid_argument when a value, a
// record or either map cannot be read.
GlyphTransform effective_glyph_transform(const nlohmann::ordered_json& config, std::string_view ch);

}  // namespace app
