// The `kerning` setting: a map from a pair of characters, written as a text
// of two code points ("AV"), to font units added between them (negative
// values tighten). Pairs go to the fonts by glyph: a character the
// character map sends to its case partner's glyph kerns as that glyph.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "font_app/settings/record.h"
#include "opentype/font_builder.h"

namespace font_builder {

// One pair of the setting, read with the rest of the settings.
using KerningEntry = settings::KerningEntry;

// The pairs by glyph name through the character map. Pairs with a character
// the map lacks, and pairs of value 0, are left out. When several entries
// reach the same two glyphs (AV and av with only A and V drawn), the one
// with more characters drawn as themselves wins, then the earlier one.
opentype::KerningPairs kerning_by_glyph(const std::vector<KerningEntry>& entries,
                                        const opentype::CharacterMap& cmap);

// Glyphs that kern as another glyph (a composed letter as its base): every
// pair of a base gains the same pair for the glyphs that kern as it, unless
// the pair is set already.
opentype::KerningPairs kern_like_bases(opentype::KerningPairs pairs,
                                       const std::map<std::string, std::string>& kerns_as);

// "AV" from 'A' and 'V'.
std::string pair_key(char32_t left, char32_t right);

}  // namespace font_builder
