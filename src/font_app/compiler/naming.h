// Glyph names, the case-folding character map, and the texts of the name
// table and the CFF names.
#pragma once

#include "font_app/settings/record.h"
#include <string>
#include <string_view>

#include "font_app/svg_parser/glyph.h"
#include "opentype/font_builder.h"

namespace font_builder {

// a..z as themselves; "period", "comma", "exclam", "question", "space";
// the variants of marks by their names ("acute.cap");
// everything else "uniXXXX" (upper-case hex, at least four digits).
std::string glyph_name(char32_t cp);
// The same for a character given as UTF-8 text of one code point; other
// texts throw std::invalid_argument.
std::string glyph_name(std::string_view ch);

// Code point -> glyph name, folding letter case for A-Z/a-z, А-Я/а-я and Ё/ё:
// every glyph keeps its own code point, and its case partner goes to it when
// the collection has no glyph of its own for the partner. U+0020 always maps
// to "space", and so does U+00A0 (no-break space) unless the collection
// draws it.
opentype::CharacterMap build_cmap(const svg_parser::GlyphCollection& glyphs);

// Family, "-", style, with every blank (U+0020) removed; no other change.
std::string postscript_name_text(const settings::FontSettings& s);

// What a PostScript name may hold: Cyrillic letters transliterated to Latin
// (ICAO 9303), then every character outside '!'..'~' and the ten delimiters
// [](){}<>/% dropped, cut to 63 characters.
std::string sanitize_postscript_name(std::string_view text);

// What a CFF string (FullName, FamilyName, Weight, Notice) may hold: Cyrillic
// transliterated as above, then everything outside printable ASCII (blank to
// '~') dropped. No length limit.
std::string sanitize_cff_string(std::string_view text);

// The CFF Notice: Cyrillic transliterated, printable ASCII kept, the Latin-1
// characters (©, ®, accented letters) kept as their one Latin-1 byte, the
// no-break space as a blank, everything else dropped. A dropped character
// leaves no blank at either end and no doubled blank.
std::string sanitize_cff_notice(std::string_view text);

// Cyrillic letters replaced by their Latin transliteration (ICAO 9303, as in
// Russian passports: Ж -> Zh, Щ -> Shch, Я -> Ia); other characters kept.
std::string transliterate_cyrillic(std::string_view text);

// The nine name strings by name ID (0, 1, 2, 3, 4, 5, 6, 8, 9). ID 6 is the
// PostScript name made safe by sanitize_postscript_name; the others keep
// the settings' Unicode text.
opentype::NameStrings make_name_strings(const settings::FontSettings& s);

// The CFF names: FontName the safe PostScript name; FullName family + " " +
// style (not trimmed), FamilyName and Weight, each made safe by
// sanitize_cff_string, and Notice, the copyright made safe by sanitize_cff_notice.
opentype::CffNames make_cff_names(const settings::FontSettings& s);

}  // namespace font_builder
