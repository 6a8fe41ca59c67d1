#include "util/unicode.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include "util/utf8.h"

namespace util {

bool is_unicode_whitespace(char32_t cp) {
  if (cp > 0x10FFFF) return false;
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
  if (p->category == UTF8PROC_CATEGORY_ZS || p->category == UTF8PROC_CATEGORY_ZL ||
      p->category == UTF8PROC_CATEGORY_ZP)
    return true;
  return p->bidi_class == UTF8PROC_BIDI_CLASS_B || p->bidi_class == UTF8PROC_BIDI_CLASS_S ||
         p->bidi_class == UTF8PROC_BIDI_CLASS_WS;
}

std::string strip_unicode_whitespace(std::string_view text) {
  auto decoded = decode_utf8(text);
  if (!decoded) {
    // Not valid UTF-8: trim ASCII white space only.
    size_t b = 0, e = text.size();
    auto ws = [](char c) {
      return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F);
    };
    while (b < e && ws(text[b])) ++b;
    while (e > b && ws(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
  }
  const std::u32string& s = *decoded;
  size_t b = 0, e = s.size();
  while (b < e && is_unicode_whitespace(s[b])) ++b;
  while (e > b && is_unicode_whitespace(s[e - 1])) --e;
  return encode_utf8(std::u32string_view(s).substr(b, e - b));
}

bool is_printable(char32_t cp) {
  if (cp == U' ') return true;
  if (cp > 0x10FFFF) return false;
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
  switch (p->category) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_ZS:
      return false;
    default:
      return true;
  }
}

std::string quoted_literal(std::string_view utf8_text) {
  auto decoded = decode_utf8(utf8_text);
  std::u32string s = decoded ? *decoded : std::u32string();
  if (!decoded) {
    for (unsigned char c : utf8_text) s.push_back(c);
  }
  char quote = '\'';
  if (s.find(U'\'') != std::u32string::npos && s.find(U'"') == std::u32string::npos) quote = '"';
  std::string out(1, quote);
  for (char32_t cp : s) {
    if (cp == static_cast<char32_t>(quote) || cp == U'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (cp == U'\t') {
      out += "\\t";
    } else if (cp == U'\n') {
      out += "\\n";
    } else if (cp == U'\r') {
      out += "\\r";
    } else if (cp < 0x20 || cp == 0x7F) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
    } else if (cp < 0x7F) {
      out.push_back(static_cast<char>(cp));
    } else if (!is_printable(cp)) {
      if (cp <= 0xFF)
        out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
      else if (cp <= 0xFFFF)
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
      else
        out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
    } else {
      out += encode_utf8(cp);
    }
  }
  out.push_back(quote);
  return out;
}

CharGroup char_group(char32_t cp) {
  if (cp > 0x10FFFF) return CharGroup::Other;
  switch (utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->category) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LT:
      return CharGroup::Capital;
    case UTF8PROC_CATEGORY_LL:
      return CharGroup::Small;
    case UTF8PROC_CATEGORY_ND:
      return CharGroup::Digit;
    default:
      return CharGroup::Other;
  }
}

}  // namespace util
