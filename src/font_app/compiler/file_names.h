// Font file names made from the configuration's family and style. The
// build run writes under these names and the download endpoint finds the
// files again by them.
#pragma once

#include <string>
#include <string_view>

#include "font_app/settings/record.h"

namespace font_builder {

// One component of a file name made from user text: path separators ('/'
// and '\\'), NUL and the other control characters become '_', and so does a
// leading '.', so the name always stays inside its folder.
std::string safe_file_name(std::string_view name);

// "{family}-{style}": family_name (default "Vantor") and style_name
// (default "Regular") with every blank removed, made safe by
// safe_file_name.
std::string font_file_base(const settings::FontSettings& s);

// `name` joined to `folder` with '/', none added when the folder ends with one.
std::string join_path(const std::string& folder, const std::string& name);

// font_file_base(s) + "." + format ("otf", "ttf", "woff2").
std::string font_file_name(const settings::FontSettings& s, std::string_view format);

}  // namespace font_builder
