#include "font_app/svg_parser/stance.h"

#include <utf8proc.h>

#include <string>
#include <string_view>

#include "font_app/svg_parser/marks.h"

namespace svg_parser {

namespace {

bool listed(std::u32string_view set, char32_t c) {
  return set.find(c) != std::u32string_view::npos;
}

// Lowest points that may reach a little below the baseline: bowls, dots,
// curved feet and pointed vertices, not flat stems.
constexpr std::u32string_view kRound =
    U"CGOSUVWcabdeostuvw0356890.:!?&%\u2030\u20AC\u2116"             // ... ‰ € №
    U"\u0412\u0417\u041E\u0421\u0423\u042A\u042B\u042C\u042D\u042E"  // В З О С У Ъ Ы Ь Э Ю
    U"\u0430\u0431\u0432\u0435\u0437\u043E\u0441\u044A\u044B\u044C\u044D\u044E"  // а б в е з о с ъ
                                                                                 // ы ь э ю
    U"\u0404\u0454\u0405\u0455"                          // Є є Ѕ ѕ
    U"\u00D8\u00F8\u0152\u0153\u00E6\u00DF\u1E9E\u00F0"  // Ø ø Œ œ æ ß ẞ ð
    U"\u04D8\u04D9\u04E8\u04E9\u04D5\u018F\u0259";       // Ә ә Ө ө ӕ Ə ə
constexpr std::u32string_view kDescends =
    U"gjpqyQJ()[]{},;|@$\u00B5\u201A\u201E\u00A7\u00B6\u00A2"
    U"\u0414\u0426\u0429\u0434\u0440\u0443\u0444\u0446\u0449"         // Д Ц Щ д р у ф ц щ
    U"\u045E\u040E\u0458\u0408\u0491\u0490"                           // ў Ў ј Ј ґ Ґ
    U"\u04B2\u04B3\u049A\u049B\u04A2\u04A3\u04B6\u04B7"               // Ҳ ҳ Қ қ Ң ң Ҷ ҷ
    U"\u0496\u0497\u0494\u0495\u040F\u045F\u0452\u04AF\u04B1\u00FE";  // Җ җ Ҕ ҕ Џ џ ђ ү ұ þ
constexpr std::u32string_view kHigh =
    U"'\"^*\u00B0\u2018\u2019\u201B\u201C\u201D\u201F\u2032\u2033\u00AA\u00BA"
    U"\u00B9\u00B2\u00B3\u2122\u02BB\u02BC";
constexpr std::u32string_view kMiddle =
    U"-=+~<>\u00AB\u00BB\u2039\u203A\u2010\u2011\u2012\u2013\u2014\u2015\u2212\u00D7\u00F7"
    U"\u00B7\u2022\u00AC\u00AD";
constexpr std::u32string_view kLow = U"_";

constexpr std::u32string_view kXHeight =
    U"acemnorsuvwxz"
    U"\u0430\u0432\u0433\u0435\u0436\u0438\u043A\u043B\u043C\u043D\u043E\u043F\u0441\u0442"
    U"\u0445\u0447\u0448\u044C\u044D\u044E\u044F";
constexpr std::u32string_view kFlatTopCapitals = U"HIET\u041D\u041F\u0422";

// Canonical combining classes of marks drawn below their base letter.
bool is_below_mark(char32_t c) {
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  switch (p->combining_class) {
    case 202:  // attached below
    case 218:  // below left
    case 220:  // below
    case 222:  // below right
    case 233:  // double below
      return true;
    default:
      return false;
  }
}

// The stance of an accent mark, its spacing or combining character or one
// of its variants; Unknown for anything else.
Stance mark_stance(char32_t c) {
  if (is_mark_variant(c)) {
    const std::string name = mark_variant_name(c);
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".cap") == 0 ? Stance::AboveCap
                                                                            : Stance::High;
  }
  char32_t combining = 0;
  if (auto kind = mark_kind_of(c)) {
    combining = kMarkKinds[*kind].combining;
  } else if (c >= U'\u0300' && c <= U'\u036F') {
    combining = c;
  }
  if (combining == 0) return Stance::Unknown;
  if (is_below_mark(combining)) return Stance::Low;
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(combining));
  return p->combining_class == 230 ? Stance::Above : Stance::Unknown;
}

Stance listed_stance(char32_t c, bool& found) {
  found = true;
  if (Stance m = mark_stance(c); m != Stance::Unknown) return m;
  if (listed(kRound, c)) return Stance::Round;
  if (listed(kDescends, c)) return Stance::Descends;
  if (listed(kHigh, c)) return Stance::High;
  if (listed(kMiddle, c)) return Stance::Middle;
  if (listed(kLow, c)) return Stance::Low;
  found = false;
  return Stance::Unknown;
}

bool is_letter_or_digit(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

}  // namespace

Stance stance_of(char32_t c) {
  bool found = false;
  Stance s = listed_stance(c, found);
  if (found) return s;
  // Signs that stand on the baseline like letters: # £ ¥ ₽.
  if (c == U'#' || c == U'\u00A3' || c == U'\u00A5' || c == U'\u20BD') return Stance::Flat;

  // A precomposed letter: its marks below decide first, then its base letter.
  utf8proc_int32_t parts[8];
  int options = UTF8PROC_DECOMPOSE;
  utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), parts, 8,
                                               static_cast<utf8proc_option_t>(options), nullptr);
  if (n > 1 && n <= 8) {
    for (utf8proc_ssize_t i = 1; i < n; ++i)
      if (is_below_mark(static_cast<char32_t>(parts[i]))) return Stance::Descends;
    const char32_t base = static_cast<char32_t>(parts[0]);
    if (base != c) {
      s = listed_stance(base, found);
      if (found) return s;
      if (is_letter_or_digit(base)) return Stance::Flat;
    }
  }
  return is_letter_or_digit(c) ? Stance::Flat : Stance::Unknown;
}

bool is_x_height_letter(char32_t c) {
  return listed(kXHeight, c);
}

bool is_flat_topped_capital(char32_t c) {
  return listed(kFlatTopCapitals, c);
}

}  // namespace svg_parser
