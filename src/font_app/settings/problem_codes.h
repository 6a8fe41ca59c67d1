// The stable names of the problems a stored setting can have that stop a
// build (check.h: SettingProblem::code), with the values each names in
// SettingProblem::params. A page words the problem in its own language from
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

}  // namespace settings::problem_code
