// The web kit written beside the fonts: a style sheet with the @font-face
// rule, and a specimen page that carries the font inside it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "font_app/inspect/font_facts.h"
#include "font_app/settings/record.h"
#include "font_app/inspect/languages.h"

namespace font_builder {

// The extra download kinds and their file names: "css" gives
// "{base}.css", "specimen" "{base}-specimen.html", "zip" "{base}.zip"
// (base as font_file_base). Empty for any other kind.
std::string kit_file_name(const settings::FontSettings& s, std::string_view kind);
std::string kit_file_name_for_base(const std::string& base, std::string_view kind);

// "U+0020-007E, U+00A0, U+0410-044F": ascending, runs joined into ranges.
std::string unicode_range(const std::map<uint32_t, int>& cmap);

// A CSS string literal: double quotes, with the quote, the backslash,
// controls and < > & written as hex escapes (safe inside a <style> element).
std::string css_string(std::string_view text);

// A CSS url() of a file beside the style sheet, its name percent-encoded
// (all but A-Z a-z 0-9 - . _ ~), so that ':' '#' '?' '%' and blanks stay
// part of the name: url("Vantor%3A2-Regular.woff2").
std::string css_url(std::string_view file_name);

// Text safe in HTML content and in quoted attribute values.
std::string html_escape(std::string_view text);

// Which font files the rule names (each by its file name, no folder).
struct KitSources {
  std::string woff2;  // empty when there is none
  std::string ttf;
};

// The style sheet: one @font-face rule with the family, weight and style
// the font states, WOFF2 first and TTF as fallback, font-display: swap and
// the unicode-range of its character map.
std::string kit_css(const FontFacts& facts, const KitSources& sources);

// The specimen page: alphabet, pangrams, a size waterfall, a glyph table
// with code points (letters in alphabet order, Ё after Е), the metric lines
// and the language support. With `embedded` (a TrueType font) the page
// carries that font as a data: URL and works as one file; without, it uses
// the local WOFF2 (or TTF) named in `sources` and says on the page that
// those files must sit beside it. Nothing else loads from anywhere.
std::string kit_specimen(const FontFacts& facts, const KitSources& sources,
                         const LanguageSupport& languages,
                         const std::vector<uint8_t>& embedded = {});

// Writes "{base}.css" and "{base}-specimen.html" (carrying `ttf`) into `output_dir` (each
// to a temporary file renamed into place) from the facts of the TrueType
// font `ttf`. Returns the two paths, CSS first; prints nothing (it may run
// on a thread of its own). Failures throw.
std::vector<std::string> write_web_kit(const std::vector<uint8_t>& ttf,
                                       const std::string& output_dir, const std::string& base,
                                       const KitSources& sources);

// The short text file that goes into the zip, listing `files`.
std::string kit_readme(const FontFacts& facts, const std::vector<std::string>& files);

// The sample sentences of the specimen.
inline constexpr std::string_view kPangramLatin = "The quick brown fox jumps over the lazy dog.";
inline constexpr std::string_view kPangramCyrillic =
    "Съешь же ещё этих мягких французских булок, да выпей чаю.";

}  // namespace font_builder
