// The stable names of the problems a stored or posted setting can have
// (check.h: Problem::code, SettingProblem::code), with the values each names
// in their params. A page words the problem in its own language from
// these; the English message may change, the names do not.
#pragma once

#include <string_view>

namespace settings::problem_code {

inline constexpr std::string_view kNotWhole = "setting_not_whole";  // key, min, max, value
inline constexpr std::string_view kNotText = "setting_not_text";    // key, value
inline constexpr std::string_view kNotUtf8 = "setting_not_utf8";    // key
inline constexpr std::string_view kTooManyCharacters =
    "setting_too_many_characters";                                           // key, max, length
inline constexpr std::string_view kTooManyBytes = "setting_too_many_bytes";  // key, max, length

// A choice that is none of its names: choices (the names, quoted, comma
// separated).
inline constexpr std::string_view kNotChoice = "setting_not_choice";  // key, choices, value
// Maps and lists.
inline constexpr std::string_view kNotMap = "setting_not_map";                   // key, value
inline constexpr std::string_view kNotList = "setting_not_list";                 // key, value
inline constexpr std::string_view kTooManyEntries = "setting_too_many_entries";  // key, max, count
inline constexpr std::string_view kKeyNotCharacter = "setting_key_not_character";  // key, char
inline constexpr std::string_view kEntryNotMap = "setting_entry_not_map";          // key, char
// A field of a character's entry (an adjustment's x_shift..., a mark
// offset's x or y): key, field, char, value / min, max.
inline constexpr std::string_view kFieldNotNumber = "setting_field_not_number";
inline constexpr std::string_view kFieldOutOfRange = "setting_field_out_of_range";
inline constexpr std::string_view kScaleOutOfRange =
    "setting_scale_out_of_range";  // key, char, max
// A character's number (glyph_vertical_offsets): key, char, min, max.
inline constexpr std::string_view kEntryOutOfRange = "setting_entry_out_of_range";
// Kerning pairs: key, pair; value or min, max.
inline constexpr std::string_view kPairNotTwo = "setting_pair_not_two";
inline constexpr std::string_view kKerningNotNumber = "setting_kerning_not_number";
inline constexpr std::string_view kKerningOutOfRange = "setting_kerning_out_of_range";
// Baseline corrections: key, max, value / key, value.
inline constexpr std::string_view kBaselineOffsetOutOfRange =
    "setting_baseline_offset_out_of_range";
inline constexpr std::string_view kRowNotNumber = "setting_row_not_number";
// The settings file holds no map at all.
inline constexpr std::string_view kConfigNotMap = "settings_not_map";
// A glyph's adjustment as the readers meet it: char, value; char, field, value.
inline constexpr std::string_view kAdjustmentNotMap = "adjustment_not_map";
inline constexpr std::string_view kAdjustmentNotNumber = "adjustment_not_number";

}  // namespace settings::problem_code
