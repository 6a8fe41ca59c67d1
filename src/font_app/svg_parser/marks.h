// The accent marks a sheet may draw once so that the compiler can build the
// accented letters from them: each mark by its spacing character (´ for the
// acute), by its word ("acute") or, for the three marks without a spacing
// character, by its combining character (U+0309, U+031B, U+0323).
//
// An id with a dot names a variant of a mark: the part before the first dot
// is read as a mark (its word, its spacing or its combining character; here
// "tilde" names the small tilde ˜, since the plain word names "~"), the part
// after it, compared without regard to case, is "cap" (the form drawn over
// capitals, any mark) or "alt" (the vertical caron of ď ľ ť Ľ, the caron
// only). A variant has no character of its own: it is held under a private
// code point of plane 15 (U+F0000 and up) that never enters a character map.
// Any other id with a dot names no character, as before.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace svg_parser {

struct MarkKind {
  std::string_view word;
  char32_t spacing;    // the spacing character; 0 when there is none
  char32_t combining;  // the combining character U+03xx
};

inline constexpr MarkKind kMarkKinds[] = {
    {"grave", U'\u0060', U'\u0300'},
    {"acute", U'\u00B4', U'\u0301'},
    {"circumflex", U'\u02C6', U'\u0302'},
    {"smalltilde", U'\u02DC', U'\u0303'},
    {"macron", U'\u00AF', U'\u0304'},
    {"breve", U'\u02D8', U'\u0306'},
    {"dotaccent", U'\u02D9', U'\u0307'},
    {"dieresis", U'\u00A8', U'\u0308'},
    {"hookabove", 0, U'\u0309'},
    {"ring", U'\u02DA', U'\u030A'},
    {"hungarumlaut", U'\u02DD', U'\u030B'},
    {"caron", U'\u02C7', U'\u030C'},
    {"horn", 0, U'\u031B'},
    {"dotbelow", 0, U'\u0323'},
    {"cedilla", U'\u00B8', U'\u0327'},
    {"ogonek", U'\u02DB', U'\u0328'},
};
inline constexpr size_t kMarkKindCount = sizeof(kMarkKinds) / sizeof(kMarkKinds[0]);

enum class MarkVariant { Cap = 1, Alt = 2 };

inline constexpr char32_t kMarkVariantBase = 0xF0000;

// The private code point of a variant of kMarkKinds[kind].
constexpr char32_t mark_variant_code_point(size_t kind, MarkVariant v) {
  return kMarkVariantBase + static_cast<char32_t>(kind * 4) + static_cast<char32_t>(v);
}
bool is_mark_variant(char32_t cp);
// "acute.cap", "caron.alt"; empty for any other code point.
std::string mark_variant_name(char32_t cp);

// The mark kind a character draws: its spacing or its combining character.
std::optional<size_t> mark_kind_of(char32_t cp);
// The character a mark word names ("acute" -> U+00B4, "hookabove" ->
// U+0309), compared as given (the caller folds case).
std::optional<char32_t> mark_word(std::string_view lower_word);
// The private code point of a dotted id ("acute.cap", "´.cap",
// "caron.alt"), or nullopt.
std::optional<char32_t> dotted_mark_id(std::string_view text);

}  // namespace svg_parser
