// Which languages a font's character map covers, from the main exemplar
// characters of the Unicode CLDR (Latin, Greek and Cyrillic languages; the
// table is generated from Debian's unicode-cldr-core at build time).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace font_builder {

struct LanguageNearMiss {
  std::string language;              // English name as CLDR gives it
  std::vector<std::string> missing;  // the characters the font lacks, small letter first
};

struct LanguageSupport {
  std::vector<std::string> full;       // English names, sorted
  std::vector<LanguageNearMiss> near;  // fewest missing first, then by name
};

// A language counts when the font maps every entry of its main exemplar set
// and the capital of every letter that has one; a sequence (Serbian "dž")
// counts when each of its characters is mapped. A near miss lacks at most
// kNearMissEntries entries and covers at least three quarters of the set.
inline constexpr int kNearMissEntries = 5;
LanguageSupport language_support(const std::set<uint32_t>& code_points);

// {"full": [...], "near": [{"language": ..., "missing": [...]}, ...]}
nlohmann::ordered_json language_support_json(const LanguageSupport& support);

// The number of languages in the table (for tests and the notes).
size_t language_table_size();

}  // namespace font_builder
