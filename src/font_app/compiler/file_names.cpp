#include "font_app/compiler/file_names.h"

#include <fmt/format.h>

#include <stdexcept>

#include "font_app/settings/schema.h"
#include "util/utf8.h"

namespace font_builder {

namespace {

std::string blanks_removed(std::string s) {
  std::erase(s, ' ');
  return s;
}

std::string required_text(const nlohmann::ordered_json& config, const char* key) {
  auto it = config.find(key);
  if (it == config.end()) return settings::default_text(key);
  if (!it->is_string())
    throw std::invalid_argument(fmt::format("{} must be a text, not {}", key, it->dump()));
  return it->get<std::string>();
}

}  // namespace

std::string safe_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  auto decoded = util::decode_utf8(name);
  if (decoded) {
    for (char32_t cp : *decoded) {
      bool bad = cp == U'/' || cp == U'\\' || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
      out += bad ? std::string("_") : util::encode_utf8(cp);
    }
  } else {
    for (unsigned char c : name) out.push_back(c == '/' || c == '\\' || c < 0x20 ? '_' : c);
  }
  if (!out.empty() && out[0] == '.') out[0] = '_';
  if (out.empty()) out = "_";
  return out;
}

std::string font_file_base(const nlohmann::ordered_json& config) {
  std::string family = blanks_removed(required_text(config, "family_name"));
  std::string style = blanks_removed(required_text(config, "style_name"));
  return safe_file_name(family + "-" + style);
}

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string font_file_name(const nlohmann::ordered_json& config, std::string_view format) {
  return font_file_base(config) + "." + std::string(format);
}

}  // namespace font_builder
