// The stable names of the hinting step's failures (hinting.cpp), with the
// values each names. A page words them in its own language; the English
// messages may change, the names do not.
#pragma once

#include <string_view>

namespace font_builder::hinting_code {

// The hinter's library cannot be loaded, or lacks its function: params
// library, reason (the loader's English text).
inline constexpr std::string_view kNotLoaded = "hinter_not_loaded";
inline constexpr std::string_view kIncomplete = "hinter_incomplete";
// The hinter gave up: params error (its number), message (its own English
// text, possibly empty).
inline constexpr std::string_view kFailed = "hinter_failed";
// It gave up for want of the letter it measures a script on (o, Cyrillic о).
inline constexpr std::string_view kNeedsLetterO = "hinter_needs_letter_o";
inline constexpr std::string_view kNoFont = "hinter_no_font";

}  // namespace font_builder::hinting_code
