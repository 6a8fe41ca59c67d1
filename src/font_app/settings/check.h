// Checks of setting values against the schema: the values a request posts,
// and the values a configuration file holds (a file edited by hand can hold
// anything). Each check gives the message that names what is wrong, or
// nothing when the value can be stored.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "font_app/settings/schema.h"

namespace settings {

// The whole-number conversion of the settings endpoint: a number truncated
// toward zero, true/false as 1/0, a text of decimal digits with an optional
// sign and white space around it. Anything else gives no result, and so does
// a value that is not finite or does not fit in 64 bits.
std::optional<std::int64_t> to_whole_number(const nlohmann::ordered_json& value);

// "{key} must be a whole number from {min} to {max}, not {value}".
std::string whole_range_message(const SettingSpec& spec, std::string_view value_text);
// "{key} must be a text, not {value}".
std::string text_message(std::string_view key, const nlohmann::ordered_json& value);

// Why `value` cannot be stored under `spec`, or nothing. Whole numbers are
// judged as whole numbers (the posted value after to_whole_number); texts by
// kind and length in characters; choices exactly; maps by entry count, keys
// and values.
std::optional<std::string> posted_value_problem(const SettingSpec& spec,
                                                const nlohmann::ordered_json& value);

// A problem's message with its stable name (problem_codes.h) and the values
// it names, from which a page words it in its own language.
struct Problem {
  std::string message;
  std::string code;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
};

// posted_value_problem with its code.
std::optional<Problem> posted_value_check(const SettingSpec& spec,
                                          const nlohmann::ordered_json& value);
std::optional<std::string> whole_number_problem(const SettingSpec& spec, std::int64_t value);

// One field of a per-glyph adjustment record: "{field} must be a number from
// {min} to {max}" when out of range (scale: above 0), else nothing.
std::optional<std::string> transform_field_problem(std::string_view field, double value);
// The same with its code and values (the field of `ch`'s glyph_transforms
// entry), for a page that words it in its own language.
std::optional<Problem> transform_field_check(std::string_view field, double value,
                                             std::string_view ch);

// One kerning entry: the key must be two code points, the value a number
// within the kerning range.
std::optional<std::string> kerning_entry_problem(const std::string& key,
                                                 const nlohmann::ordered_json& value);
std::optional<Problem> kerning_entry_check(const std::string& key,
                                           const nlohmann::ordered_json& value);

// A text of exactly one code point (valid UTF-8).
bool is_single_character(std::string_view text);

// One stored setting that the build run cannot use, and what a reader that
// carries on uses in its place (the setting's default).
struct SettingProblem {
  std::string key;
  std::string message;
  nlohmann::ordered_json replacement;
  // The message's stable name (problem_codes.h) and the values it names.
  std::string code;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
};

// The stored settings of `config` that no font can hold, in schema order:
// family_name or style_name that is not a text; a text beyond its length; a
// whole-number setting that is not a finite number, or whose whole value (as
// the build run rounds it; space_width truncated) lies outside its range; a
// choice that is not one of its names; a map or list beyond its entry count,
// or one of whose entries breaks its limits. Absent keys are fine.
std::vector<SettingProblem> stored_setting_problems(const nlohmann::ordered_json& config);

// Whether a problem of this setting stops a build before any format starts:
// the metrics and the names, which every format needs. Problems of the other
// settings are met where they are read, as the failure of one glyph or one
// format (a per-glyph value that is not a number skips that glyph), or as
// the reader's own error.
bool blocks_build(const SettingSpec& spec);

// The stored_setting_problems that block_build.
std::vector<SettingProblem> build_blocking_problems(const nlohmann::ordered_json& config);

// Thrown by the build run for a configuration with such settings; what() is
// the problems' messages joined by "; ".
struct SettingsError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Throws SettingsError when build_blocking_problems(config) finds any.
void check_stored_settings(const nlohmann::ordered_json& config);

}  // namespace settings
