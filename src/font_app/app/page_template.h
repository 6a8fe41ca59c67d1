// Rendering of the page templates (mustache; values are escaped for HTML).
#pragma once

#include <filesystem>
#include <kainjow/mustache.hpp>
#include <nlohmann/json.hpp>
#include <string>

namespace app {

// A JSON value as template data: maps and arrays nest, texts stay texts,
// numbers are written the way the configuration file writes them, true and
// false work as sections, null is empty.
kainjow::mustache::data to_template_data(const nlohmann::ordered_json& value);

// Renders the template file at `path` with `data`. Throws std::runtime_error
// when the file cannot be read or is not a valid template.
std::string render_template_file(const std::filesystem::path& path,
                                 const kainjow::mustache::data& data);

}  // namespace app
