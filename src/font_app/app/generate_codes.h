// The stable names of the errors of a generation (POST /api/generate). The
// reply's `errors` are English texts; `details` holds, for each of them and
// in the same order, {code, params}: one of the names below, or for a
// stored setting no font can hold the setting's problem
// (settings/problem_codes.h; the text begins "Settings: "). A page words the
// error in its own language from these.
#pragma once

#include <string_view>

namespace app::generate_code {

// "{FORMAT}: {detail}" for OTF, TTF and WOFF2: params format, detail.
inline constexpr std::string_view kFormatFailed = "build_format_failed";
// "Web kit: {detail}" and "TTF hinting: {detail}": params detail.
inline constexpr std::string_view kKitFailed = "build_kit_failed";
inline constexpr std::string_view kHintingFailed = "build_hinting_failed";
// "Server error: {detail}": a failure outside the formats.
inline constexpr std::string_view kServerError = "build_server_error";

}  // namespace app::generate_code
