/*
 * Turns kerning entries given by character into pairs given by glyph name, and spreads them to
 * related glyphs. kerning_by_glyph looks both characters up in the character map and settles on
 * one value per glyph pair. kern_like_bases then copies pairs from a base to the glyphs that kern
 * as it, without replacing a value already there.
 */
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

opentype::KerningPairs kerning_by_glyph(const std::vector<KerningEntry>& entries,
                                        const opentype::CharacterMap& cmap) {
  struct Chosen {
    int value;
    int own;  // characters drawn as themselves
  };
  std::map<std::pair<std::string, std::string>, Chosen> chosen;
  for (const auto& e : entries) {
    // Dropped before any choice is made, so a zero for AV does not displace -50 for av when both
    // reach the same glyphs.
    if (e.value == 0) continue;
    auto l = cmap.find(e.left), r = cmap.find(e.right);
    if (l == cmap.end() || r == cmap.end()) continue;
    // Counts 0 to 2. With only A and V drawn, AV scores 2, Av 1 and av 0.
    const int own = (l->second == glyph_name(e.left)) + (r->second == glyph_name(e.right));
    auto [it, added] = chosen.try_emplace({l->second, r->second}, Chosen{e.value, own});
    // Strictly greater, so on a tie the earlier entry stays.
    if (!added && own > it->second.own) it->second = {e.value, own};
  }
  opentype::KerningPairs pairs;
  for (const auto& [names, c] : chosen) pairs.emplace(names, c.value);
  return pairs;
}

opentype::KerningPairs kern_like_bases(opentype::KerningPairs pairs,
                                       const std::map<std::string, std::string>& kerns_as) {
  if (kerns_as.empty()) return pairs;
  std::map<std::string, std::vector<std::string>> members;
  for (const auto& [glyph, base] : kerns_as) members[base].push_back(glyph);
  // The loop reads this copy because it inserts into `pairs`; pairs it adds are not spread again.
  const opentype::KerningPairs given = pairs;
  for (const auto& [names, value] : given) {
    std::vector<std::string> lefts{names.first}, rights{names.second};
    if (auto it = members.find(names.first); it != members.end())
      lefts.insert(lefts.end(), it->second.begin(), it->second.end());
    if (auto it = members.find(names.second); it != members.end())
      rights.insert(rights.end(), it->second.begin(), it->second.end());
    // With Aacute kerning as A, the pair (A, V) at -40 adds (Aacute, V) at -40. emplace leaves an
    // existing pair alone.
    for (const auto& l : lefts)
      for (const auto& r : rights) pairs.emplace(std::make_pair(l, r), value);
  }
  return pairs;
}

std::string pair_key(char32_t left, char32_t right) {
  return util::encode_utf8(left) + util::encode_utf8(right);
}

}  // namespace font_builder
