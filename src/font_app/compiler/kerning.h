// The `kerning` setting: a map from a pair of characters, written as a text
// of two code points ("AV"), to font units added between them (negative
// values tighten). Pairs go to the fonts by glyph: a character the
// character map sends to its case partner's glyph kerns as that glyph.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "opentype/font_builder.h"

namespace font_builder {

struct KerningEntry {
  char32_t left = 0;
  char32_t right = 0;
  int value = 0;  // font units, rounded to a whole unit
};

// What is wrong with one entry, or nullopt: the key must be exactly two
// code points and the value a JSON number within the setting's range.
std::optional<std::string> kerning_entry_error(const std::string& key,
                                               const nlohmann::ordered_json& value);
// The first fault of a whole setting (it must be a JSON object), or nullopt.
std::optional<std::string> kerning_setting_error(const nlohmann::ordered_json& kerning);

// The entries of the configuration's `kerning` (none when absent), in its
// order. A fault throws std::invalid_argument with kerning_setting_error's text.
std::vector<KerningEntry> read_kerning(const nlohmann::ordered_json& config);

// The pairs by glyph name through the character map. Pairs with a character
// the map lacks, and pairs of value 0, are left out. When several entries
// reach the same two glyphs (AV and av with only A and V drawn), the one
// with more characters drawn as themselves wins, then the earlier one.
opentype::KerningPairs kerning_by_glyph(const std::vector<KerningEntry>& entries,
                                        const opentype::CharacterMap& cmap);

// "AV" from 'A' and 'V'.
std::string pair_key(char32_t left, char32_t right);

}  // namespace font_builder
