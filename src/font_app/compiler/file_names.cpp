/*
 * Builds font file names as a chain: family and style lose their spaces, are joined by a hyphen,
 * pass through one sanitising step, and then gain the extension.
 */
#include "font_app/compiler/file_names.h"

#include <fmt/format.h>

#include <stdexcept>

#include "font_app/settings/schema.h"
#include "util/utf8.h"

namespace font_builder {

namespace {

std::string blanks_removed(std::string s) {
  // Removes U+0020 only; a tab stays and later becomes '_'.
  std::erase(s, ' ');
  return s;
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
    // Undecodable text is handled bytewise; bytes 0x80 to 0x9F stay, since they also occur inside
    // multibyte characters.
    for (unsigned char c : name) out.push_back(c == '/' || c == '\\' || c < 0x20 ? '_' : c);
  }
  // Replacing the first dot is enough: ".." becomes "_.".
  if (!out.empty() && out[0] == '.') out[0] = '_';
  if (out.empty()) out = "_";
  return out;
}

std::string font_file_base(const settings::FontSettings& s) {
  std::string family = blanks_removed(s.family_name);
  std::string style = blanks_removed(s.style_name);
  return safe_file_name(family + "-" + style);
}

std::string join_path(const std::string& folder, const std::string& name) {
  // Without this, an empty folder would give "/name", a path at the root.
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string font_file_name(const settings::FontSettings& s, std::string_view format) {
  return font_file_base(s) + "." + std::string(format);
}

}  // namespace font_builder
