#include "font_app/compiler/naming.h"

#include <fmt/format.h>

#include <stdexcept>
#include <unordered_set>

#include "font_app/settings/schema.h"
#include "font_app/svg_parser/marks.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace font_builder {

namespace {

// The case partner of a letter in the folded ranges, or 0.
char32_t case_partner(char32_t u) {
  if (u >= 0x41 && u <= 0x5A) return u + 32;
  if (u >= 0x61 && u <= 0x7A) return u - 32;
  if (u >= 0x410 && u <= 0x42F) return u + 32;
  if (u >= 0x430 && u <= 0x44F) return u - 32;
  if (u == 0x451) return 0x401;
  if (u == 0x401) return 0x451;
  return 0;
}

// Latin for the small Cyrillic letters (ICAO 9303); capitals are looked up
// through their small letter and come out capitalised.
const char* latin_for_small(char32_t s) {
  struct Latin {
    char32_t small;
    const char* latin;
  };
  static constexpr Latin kLatin[] = {
      {U'а', "a"},  {U'б', "b"},  {U'в', "v"},    {U'г', "g"},  {U'д', "d"},  {U'е', "e"},
      {U'ё', "e"},  {U'ж', "zh"}, {U'з', "z"},    {U'и', "i"},  {U'й', "i"},  {U'к', "k"},
      {U'л', "l"},  {U'м', "m"},  {U'н', "n"},    {U'о', "o"},  {U'п', "p"},  {U'р', "r"},
      {U'с', "s"},  {U'т', "t"},  {U'у', "u"},    {U'ф', "f"},  {U'х', "kh"}, {U'ц', "ts"},
      {U'ч', "ch"}, {U'ш', "sh"}, {U'щ', "shch"}, {U'ъ', "ie"}, {U'ы', "y"},  {U'ь', ""},
      {U'э', "e"},  {U'ю', "iu"}, {U'я', "ia"},   {U'є', "ie"}, {U'і', "i"},  {U'ї', "i"},
      {U'ґ', "g"},  {U'ў', "u"}};
  for (const auto& l : kLatin)
    if (l.small == s) return l.latin;
  return nullptr;
}

// The small letter of a Cyrillic capital, or 0 when cp is not one.
char32_t small_of_capital(char32_t cp) {
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  if (cp == 0x490) return 0x491;
  return 0;
}

template <typename Keep>
std::string ascii_filter(std::string_view text, Keep keep) {
  std::string latin = transliterate_cyrillic(text);
  std::string out;
  for (unsigned char c : latin)
    if (c < 0x80 && keep(static_cast<char>(c))) out.push_back(static_cast<char>(c));
  return out;
}

}  // namespace

std::string glyph_name(char32_t cp) {
  if (cp >= U'a' && cp <= U'z') return std::string(1, static_cast<char>(cp));
  if (svg_parser::is_mark_variant(cp)) return svg_parser::mark_variant_name(cp);
  switch (cp) {
    case U'.':
      return "period";
    case U',':
      return "comma";
    case U'!':
      return "exclam";
    case U'?':
      return "question";
    case U' ':
      return "space";
    default:
      return fmt::format("uni{:04X}", static_cast<uint32_t>(cp));
  }
}

std::string glyph_name(std::string_view ch) {
  auto cp = util::single_code_point(ch);
  if (!cp) throw std::invalid_argument("not a single character: " + std::string(ch));
  return glyph_name(*cp);
}

opentype::CharacterMap build_cmap(const svg_parser::GlyphCollection& glyphs) {
  std::unordered_set<char32_t> drawn;
  for (const auto& g : glyphs) drawn.insert(g.unicode_val);
  opentype::CharacterMap cmap;
  for (const auto& g : glyphs) {
    const char32_t u = g.unicode_val;
    if (svg_parser::is_mark_variant(u)) continue;  // no character of its own
    std::string name = glyph_name(u);
    cmap[u] = name;
    // A partner the sheets draw themselves keeps its own glyph.
    if (char32_t p = case_partner(u); p != 0 && !drawn.count(p)) cmap[p] = name;
  }
  cmap[0x20] = "space";
  // The no-break space looks like the space unless the sheets draw it.
  if (!drawn.count(0xA0)) cmap[0xA0] = "space";
  return cmap;
}

std::string postscript_name_text(const settings::FontSettings& s) {
  std::string ps = s.family_name + "-" + s.style_name;
  std::erase(ps, ' ');
  return ps;
}

std::string transliterate_cyrillic(std::string_view text) {
  auto decoded = util::decode_utf8(text);
  if (!decoded) {
    // Not UTF-8: keep the ASCII bytes, which is all a caller keeps anyway.
    std::string out;
    for (unsigned char c : text)
      if (c < 0x80) out.push_back(static_cast<char>(c));
    return out;
  }
  std::string out;
  for (char32_t cp : *decoded) {
    if (const char* small = latin_for_small(cp)) {
      out += small;
    } else if (char32_t s = small_of_capital(cp); s != 0 && latin_for_small(s)) {
      std::string latin = latin_for_small(s);
      if (!latin.empty()) latin[0] = static_cast<char>(latin[0] - 'a' + 'A');
      out += latin;
    } else {
      out += util::encode_utf8(cp);
    }
  }
  return out;
}

std::string sanitize_postscript_name(std::string_view text) {
  std::string out = ascii_filter(text, [](char c) {
    if (c < 33 || c > 126) return false;
    switch (c) {
      case '[':
      case ']':
      case '(':
      case ')':
      case '{':
      case '}':
      case '<':
      case '>':
      case '/':
      case '%':
        return false;
      default:
        return true;
    }
  });
  if (out.size() > 63) out.resize(63);
  return out;
}

std::string sanitize_cff_string(std::string_view text) {
  return ascii_filter(text, [](char c) { return c >= 32 && c <= 126; });
}

std::string sanitize_cff_notice(std::string_view text) {
  const std::string latin = transliterate_cyrillic(text);
  auto decoded = util::decode_utf8(latin);
  if (!decoded) return sanitize_cff_string(text);
  std::string out;
  bool dropped = false;  // a character was dropped since the last one kept
  auto blank = [&] {
    // A dropped character leaves no leading or doubled blank behind.
    if (dropped && (out.empty() || out.back() == ' ')) return;
    out.push_back(' ');
  };
  for (char32_t cp : *decoded) {
    if (cp == U' ' || cp == 0xA0) {
      blank();
      continue;
    }
    if (cp > 0x20 && cp < 0x7F) {
      out.push_back(static_cast<char>(cp));
    } else if (cp > 0xA0 && cp <= 0xFF && cp != 0xAD) {
      out.push_back(static_cast<char>(static_cast<unsigned char>(cp)));  // Latin-1
    } else {
      dropped = true;
      continue;
    }
    dropped = false;
  }
  if (dropped)
    while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

opentype::NameStrings make_name_strings(const settings::FontSettings& s) {
  const std::string& family = s.family_name;
  const std::string& style = s.style_name;
  const std::string& version = s.version;
  const std::string ps = postscript_name_text(s);
  opentype::NameStrings names;
  names[0] = s.copyright;
  names[1] = family;
  names[2] = style;
  names[3] = version + ";" + ps;
  names[4] = util::strip_unicode_whitespace(family + " " + style);
  names[5] = "Version " + version;
  names[6] = sanitize_postscript_name(ps);
  names[8] = s.manufacturer;
  names[9] = s.designer;
  return names;
}

opentype::CffNames make_cff_names(const settings::FontSettings& s) {
  const std::string& family = s.family_name;
  const std::string& style = s.style_name;
  opentype::CffNames n;
  n.fontName = sanitize_postscript_name(postscript_name_text(s));
  n.fullName = sanitize_cff_string(family + " " + style);
  n.familyName = sanitize_cff_string(family);
  n.weight = sanitize_cff_string(style);
  n.notice = sanitize_cff_notice(s.copyright);
  return n;
}

}  // namespace font_builder
