#include "font_app/svg_parser/marks.h"

#include "util/utf8.h"

namespace svg_parser {

bool is_mark_variant(char32_t cp) {
  if (cp < kMarkVariantBase) return false;
  const char32_t off = cp - kMarkVariantBase;
  const size_t kind = off / 4;
  const char32_t v = off % 4;
  if (kind >= kMarkKindCount) return false;
  return v == 1 || (v == 2 && kMarkKinds[kind].word == "caron");
}

std::string mark_variant_name(char32_t cp) {
  if (!is_mark_variant(cp)) return {};
  const char32_t off = cp - kMarkVariantBase;
  return std::string(kMarkKinds[off / 4].word) + (off % 4 == 1 ? ".cap" : ".alt");
}

std::optional<size_t> mark_kind_of(char32_t cp) {
  for (size_t i = 0; i < kMarkKindCount; ++i)
    if (cp != 0 && (kMarkKinds[i].spacing == cp || kMarkKinds[i].combining == cp)) return i;
  return std::nullopt;
}

std::optional<char32_t> mark_word(std::string_view lower_word) {
  for (const auto& k : kMarkKinds)
    if (k.word == lower_word) return k.spacing ? k.spacing : k.combining;
  return std::nullopt;
}

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::optional<char32_t> dotted_mark_id(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string head = ascii_lower(text.substr(0, dot));
  const std::string tail = ascii_lower(text.substr(dot + 1));
  std::optional<size_t> kind;
  if (head == "tilde") {
    kind = 3;
  } else if (auto cp = mark_word(head)) {
    kind = mark_kind_of(*cp);
  } else if (auto single = util::single_code_point(text.substr(0, dot))) {
    kind = mark_kind_of(*single);
  }
  if (!kind) return std::nullopt;
  if (tail == "cap") return mark_variant_code_point(*kind, MarkVariant::Cap);
  if (tail == "alt" && kMarkKinds[*kind].word == "caron")
    return mark_variant_code_point(*kind, MarkVariant::Alt);
  return std::nullopt;
}

}  // namespace svg_parser
