#include "font_app/compiler/kerning.h"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <stdexcept>

#include "font_app/compiler/naming.h"
#include "font_app/settings/check.h"
#include "util/number_format.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace font_builder {

std::optional<std::string> kerning_entry_error(const std::string& key,
                                               const nlohmann::ordered_json& value) {
  return settings::kerning_entry_problem(key, value);
}

std::optional<std::string> kerning_setting_error(const nlohmann::ordered_json& kerning) {
  return settings::posted_value_problem(settings::setting("kerning"), kerning);
}

std::vector<KerningEntry> read_kerning(const nlohmann::ordered_json& config) {
  std::vector<KerningEntry> out;
  if (!config.is_object()) return out;
  auto it = config.find("kerning");
  if (it == config.end()) return out;
  if (auto e = kerning_setting_error(*it)) throw std::invalid_argument(*e);
  out.reserve(it->size());
  for (const auto& [key, value] : it->items()) {
    const auto cps = *util::decode_utf8(key);
    out.push_back({cps[0], cps[1], static_cast<int>(util::round_to_int(value.get<double>()))});
  }
  return out;
}

opentype::KerningPairs kerning_by_glyph(const std::vector<KerningEntry>& entries,
                                        const opentype::CharacterMap& cmap) {
  struct Chosen {
    int value;
    int own;  // characters drawn as themselves
  };
  std::map<std::pair<std::string, std::string>, Chosen> chosen;
  for (const auto& e : entries) {
    if (e.value == 0) continue;
    auto l = cmap.find(e.left), r = cmap.find(e.right);
    if (l == cmap.end() || r == cmap.end()) continue;
    const int own = (l->second == glyph_name(e.left)) + (r->second == glyph_name(e.right));
    auto [it, added] = chosen.try_emplace({l->second, r->second}, Chosen{e.value, own});
    if (!added && own > it->second.own) it->second = {e.value, own};
  }
  opentype::KerningPairs pairs;
  for (const auto& [names, c] : chosen) pairs.emplace(names, c.value);
  return pairs;
}

std::string pair_key(char32_t left, char32_t right) {
  return util::encode_utf8(left) + util::encode_utf8(right);
}

}  // namespace font_builder
