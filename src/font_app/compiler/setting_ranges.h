// The values of the font settings that a font can hold: the ten whole-number
// metrics, each with the range of the table fields it ends up in, and the
// name settings, which must be texts. The settings endpoint refuses other
// values; the glyph list and the build run check what is stored, since a
// file edited by hand can hold anything.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace font_builder {

struct IntegerSetting {
  std::string_view key;
  std::int64_t min;
  std::int64_t max;
  int fallback;  // the value a reader uses when the key is absent
};

// In the order of the settings.
//   upm: head.unitsPerEm, 16 to 16384;
//   ascender above 0, descender at most 0, cap and x height above 0, line
//   gap, bearings and tracking: the signed 16-bit fields of hhea, OS/2 and
//   hmtx; space_width: an advance width, unsigned 16-bit.
inline constexpr std::array<IntegerSetting, 10> kIntegerSettings = {{
    {"upm", 16, 16384, 1000},
    {"ascender", 1, 32767, 780},
    {"descender", -32768, 0, -220},
    {"line_gap", -32768, 32767, 0},
    {"cap_height", 1, 32767, 700},
    {"x_height", 1, 32767, 500},
    {"left_bearing", -32768, 32767, 40},
    {"right_bearing", -32768, 32767, 40},
    {"tracking", -32768, 32767, 0},
    {"space_width", 0, 65535, 300},
}};

struct TextSetting {
  std::string_view key;
  std::string_view fallback;
  // The font file names are made of these, so the build run cannot do
  // without a text; the other name strings take any stored value's JSON text.
  bool text_required_by_build;
};

inline constexpr std::array<TextSetting, 7> kTextSettings = {{
    {"font_name", "", false},
    {"family_name", "Vantor", true},
    {"style_name", "Regular", true},
    {"version", "1.000", false},
    {"copyright", "", false},
    {"designer", "", false},
    {"manufacturer", "", false},
}};

const IntegerSetting* find_integer_setting(std::string_view key);
const TextSetting* find_text_setting(std::string_view key);

// "{key} must be a whole number from {min} to {max}, not {value}".
std::string integer_range_message(const IntegerSetting& setting, std::string_view value_text);
// "{key} must be a text, not {value}".
std::string text_message(std::string_view key, const nlohmann::ordered_json& value);

// What is wrong with a whole number given for an integer setting; nothing
// when it lies in the setting's range.
std::optional<std::string> whole_number_problem(const IntegerSetting& setting, std::int64_t value);

// One stored setting that the build run cannot use, and what a reader that
// carries on uses in its place (the setting's default).
struct SettingProblem {
  std::string key;
  std::string message;
  nlohmann::ordered_json replacement;
};

// The stored settings of `config` that no font can hold, in settings order:
// family_name or style_name that is not a text; an integer setting that is
// not a finite number, or whose whole value (as the build run rounds it;
// space_width truncated) lies outside its range. Absent keys are fine.
std::vector<SettingProblem> stored_setting_problems(const nlohmann::ordered_json& config);

// Thrown by the build run for a configuration with such settings; what() is
// the problems' messages joined by "; ".
struct SettingsError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Throws SettingsError when stored_setting_problems(config) finds any.
void check_stored_settings(const nlohmann::ordered_json& config);

}  // namespace font_builder
