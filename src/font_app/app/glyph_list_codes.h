// The stable names of the glyph list's own warnings (GET /api/glyphs:
// `warnings`, with one {code, params} per warning in `warning_details`).
// Each names the problem behind it: params problem (its English text),
// problem_code (settings/problem_codes.h) and that code's values.
#pragma once

#include <string_view>

namespace app::glyph_warning_code {

// A stored setting no font can hold, replaced by its default for the list:
// params key, replacement (the default's JSON text).
inline constexpr std::string_view kUsedInstead = "setting_used_instead";
// A glyph's adjustment that cannot be read: the glyph is shown without it.
// params char (quoted), glyph (the character itself).
inline constexpr std::string_view kShownUnadjusted = "glyph_shown_unadjusted";

}  // namespace app::glyph_warning_code
