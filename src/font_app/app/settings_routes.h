// The page and the settings endpoints: GET /, GET and POST /api/config,
// POST /api/glyph-transform, /api/reset-glyph-transforms and
// /api/apply-recommended-metrics.
#pragma once

#include <httplib.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

namespace app {

// Keys POST /api/config takes over, in the order it applies them.
inline constexpr std::array<std::string_view, 18> kSettingsKeys = {
    "font_name",    "family_name", "style_name",   "version",       "copyright", "designer",
    "manufacturer", "ttf_hinting", "upm",          "ascender",      "descender", "line_gap",
    "cap_height",   "x_height",    "left_bearing", "right_bearing", "tracking",  "space_width"};

// The recommended metrics, in the order they are set.
inline constexpr std::array<std::pair<std::string_view, int>, 10> kRecommendedMetrics = {{
    {"upm", 1000},
    {"ascender", 780},
    {"descender", -220},
    {"line_gap", 0},
    {"cap_height", 700},
    {"x_height", 500},
    {"left_bearing", 40},
    {"right_bearing", 40},
    {"tracking", 0},
    {"space_width", 300},
}};

// True for the ten keys from "upm" to "space_width".
bool is_integer_setting(std::string_view key);

// The whole-number conversion of the settings endpoint: a number truncated
// toward zero, true/false as 1/0, a text of decimal digits with an optional
// sign and white space around it. Anything else gives no result, and so does
// a value that is not finite or does not fit in 64 bits.
std::optional<std::int64_t> to_whole_number(const nlohmann::ordered_json& value);

void register_settings_routes(httplib::Server& server);

}  // namespace app
