#include "font_app/spacing/kerning_suggestion.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <utf8proc.h>

#include "util/number_format.h"
#include "util/unicode.h"

namespace font_builder {

namespace {

bool tall(util::CharGroup g) {
  return g != util::CharGroup::Small;
}

// The top of a pair's zone: the capital height when a capital, digit or
// other glyph takes part, else the x-height.
double pair_top(const MeasuredFont& font, const MeasuredGlyph& left, const MeasuredGlyph& right) {
  return tall(left.group) || tall(right.group) ? font.cap_height : font.x_height;
}

// On lines [first, last): how far one side of `g` stands back from the
// side's extreme over those lines; no more than the nearer lines allow at 45
// degrees (where the glyph has no ink, and just beside an arm). Infinite on
// every line when the glyph has no ink there at all.
std::vector<double> side_white(const MeasuredFont& font, const MeasuredGlyph& g, bool right_side,
                               int first, int last) {
  const int n = std::max(0, last - first);
  std::vector<double> w(n, INFINITY);
  const InkProfile& p = g.profile;
  // Along the face's slant: an italic stem's side stands back nowhere.
  const auto side = [&](int i) {
    return (right_side ? p.right[i] : p.left[i]) - font.slant * font.lines.y(i);
  };
  double extreme = right_side ? -INFINITY : INFINITY;
  for (int i = first; i < last; ++i)
    if (p.has_ink(i))
      extreme = right_side ? std::max(extreme, side(i)) : std::min(extreme, side(i));
  if (!std::isfinite(extreme)) return w;
  for (int i = first; i < last; ++i)
    if (p.has_ink(i)) w[i - first] = right_side ? extreme - side(i) : side(i) - extreme;
  const double step = font.lines.step;
  for (int i = 1; i < n; ++i) w[i] = std::min(w[i], w[i - 1] + step);
  for (int i = n - 2; i >= 0; --i) w[i] = std::min(w[i], w[i + 1] + step);
  return w;
}

// The mean optical gap of the reference pairs built from `straight` and
// `round` (the first pair of letters the font has).
double reference_gap(const MeasuredFont& font, const KerningParams& params,
                     std::initializer_list<std::pair<char32_t, char32_t>> candidates) {
  for (auto [straight, round] : candidates) {
    const MeasuredGlyph* s = font.find(straight);
    const MeasuredGlyph* r = font.find(round);
    if (!s || !r || s->profile.empty() || r->profile.empty()) continue;
    double sum = 0.0;
    for (auto [a, b] : {std::pair{s, s}, {s, r}, {r, s}, {r, r}})
      sum += optical_gap(font, *a, *b, 0.0, params);
    return sum / 4;
  }
  return NAN;
}

bool is_punctuation(char32_t c) {
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat >= UTF8PROC_CATEGORY_PC && cat <= UTF8PROC_CATEGORY_PO;
}

// How far a letter may come towards a punctuation mark beside it: by what
// its side stands back, over the mark's height, from the side's extreme in
// the letter's zone, less what a round side stands back anyway (a round
// bowl is spaced for that already). T, V, Y, P, r, v, y, Г, У stand back
// far at the foot and take a period under them; o, g, ю, L do not.
double punctuation_limit(const MeasuredFont& font, const MeasuredGlyph& letter,
                         const MeasuredGlyph& mark, bool letter_first,
                         const KerningParams& params) {
  const double top = tall(letter.group) ? font.cap_height : font.x_height;
  auto [zf, zl] = font.lines.between(0.0, top);
  const InkProfile& p = letter.profile;
  // Measured along the face's slant, as the closing room is.
  const auto shear = [&](int i) { return font.slant * font.lines.y(i); };
  double extreme = letter_first ? -INFINITY : INFINITY;
  double lo = INFINITY, hi = -INFINITY;
  for (int i = zf; i < zl; ++i) {
    if (!p.has_ink(i)) continue;
    const double l = p.left[i] - shear(i), r = p.right[i] - shear(i);
    extreme = letter_first ? std::max(extreme, r) : std::min(extreme, l);
    lo = std::min(lo, l);
    hi = std::max(hi, r);
  }
  if (!std::isfinite(extreme)) return INFINITY;
  const double width = hi - lo;
  double sum = 0.0;
  int n = 0;
  // Over the mark's lines within the letter's zone (a comma's tail below
  // the baseline meets a descender, not the letter's side).
  for (int i = std::max(mark.profile.first, zf); i < std::min(mark.profile.last, zl); ++i) {
    if (!mark.profile.has_ink(i)) continue;
    double recess = width;  // no ink on this line: open
    if (i >= 0 && i < static_cast<int>(p.left.size()) && p.has_ink(i))
      recess = letter_first ? extreme - (p.right[i] - shear(i)) : (p.left[i] - shear(i)) - extreme;
    sum += std::clamp(recess, 0.0, width);
    ++n;
  }
  if (n == 0) return INFINITY;
  return std::max(0.0, sum / n - params.round_recess * std::min(width, top));
}

}  // namespace

double closing_room(const MeasuredFont& font, const MeasuredGlyph& left, const MeasuredGlyph& right,
                    const KerningParams& params) {
  auto [first, last] = font.lines.between(0.0, pair_top(font, left, right));
  const std::vector<double> a = side_white(font, left, true, first, last);
  const std::vector<double> b = side_white(font, right, false, first, last);
  // A small letter beside a taller glyph tucks its top under the other's
  // arm (y under T, у under Г): the lines of its topmost band (`tuck` of
  // the x-height) do not count, so a serif or a sharp corner at the
  // x-height does not hold the pair open.
  int counted = last - first;
  if (tall(left.group) != tall(right.group)) {
    const int below = font.lines.between(0.0, (1.0 - params.tuck) * font.x_height).second - first;
    if (below > 0) counted = std::min(counted, below);
  }
  double room = params.reach * font.cap_height;
  for (int i = 0; i < counted; ++i) room = std::min(room, a[i] + b[i]);
  return room;
}

const std::vector<std::u32string>& critical_pairs() {
  static const std::vector<std::u32string> pairs = [] {
    std::vector<std::u32string> out;
    for (const char32_t* text :
         {// Latin capitals
          U"AC AG AO AQ AT AU AV AW AY Av Aw Ay Au At FA Fa Fe Fo Fr F. F, "
          U"KO Ko LT LV LW LY Ly LO OA OT OV OW OX OY PA Pa Pe Po P. P, "
          U"RT RV RW RY Ro TA Ta Tc Te To Tr Tu Tw Ty Ts T. T, T- UA "
          U"VA Va Ve Vo Vu Vy V. V, WA Wa We Wo Wy W. W, XO YA Ya Ye Yo Yu Y. Y, "
          U"DA DV DW DY Da",
          // Latin small letters and punctuation
          U"av aw ay ev ew ey ov ow oy ox xo ka ke ko r. r, v. v, w. w, y. y, "
          U"f. f, fo ta te to tt",
          // Cyrillic
          U"АТ АУ АЧ АВ АО АС ГА Га Ге Го Гу Гл Гд Г. Г, ДТ ДУ КО Ко ЛТ ЛУ "
          U"ОА ОД ОЛ ОУ ОХ ПА РА Ра Ре Ро Р. Р, СТ ТА Та Те То Ту Тл Тд Т. Т, "
          U"УА Уа Уе Уо Ул Уд У. У, ФА ХО ЬТ ЪТ ЬУ ЪУ "
          U"гл го г. г, ку ко ту тл т. у. у, уа уо ул уд ая ья ьт"}) {
      std::u32string t(text);
      size_t i = 0;
      while (i < t.size()) {
        size_t j = t.find(U' ', i);
        if (j == std::u32string::npos) j = t.size();
        if (j - i == 2) out.push_back(t.substr(i, 2));
        i = j + 1;
      }
    }
    return out;
  }();
  return pairs;
}

std::vector<std::u32string> pairs_of_text(const std::u32string& text) {
  std::vector<std::u32string> out;
  std::set<std::u32string> seen;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const char32_t a = text[i], b = text[i + 1];
    if (util::is_unicode_whitespace(a) || util::is_unicode_whitespace(b)) continue;
    std::u32string p{a, b};
    if (seen.insert(p).second) out.push_back(p);
  }
  return out;
}

double optical_gap(const MeasuredFont& font, const MeasuredGlyph& left, const MeasuredGlyph& right,
                   double kern, const KerningParams& params) {
  auto [first, last] = font.lines.between(0.0, pair_top(font, left, right));
  const int n = last - first;
  if (n <= 0) return 0.0;
  const double reach = params.reach * font.cap_height;
  // The right glyph's bounds start at this x, the left glyph's at 0.
  const double origin = left.profile.width + left.rsb + right.lsb + kern;
  std::vector<double> gap(n);
  for (int i = first; i < last; ++i)
    gap[i - first] = left.profile.has_ink(i) && right.profile.has_ink(i)
                         ? origin + right.profile.left[i] - left.profile.right[i]
                         : INFINITY;
  // No deeper than the narrower lines above and below allow at 45 degrees.
  const double step = font.lines.step;
  for (int i = 1; i < n; ++i) gap[i] = std::min(gap[i], gap[i - 1] + step);
  for (int i = n - 2; i >= 0; --i) gap[i] = std::min(gap[i], gap[i + 1] + step);
  double inverse = 0.0;
  for (double g : gap) inverse += 1.0 / std::clamp(g, 1.0, reach);
  return n / inverse;
}

std::vector<KerningEntry> suggest_kerning(const MeasuredFont& font,
                                          const std::vector<std::u32string>& pairs,
                                          const KerningParams& params) {
  const double caps = reference_gap(font, params, {{U'H', U'O'}, {U'Н', U'О'}});
  const double smalls = reference_gap(font, params, {{U'n', U'o'}, {U'п', U'о'}});
  const double min_value = params.min_value * font.cap_height;
  const double max_value = params.max_value * font.cap_height;

  std::vector<KerningEntry> out;
  // Character pairs that reach the same two glyphs (AV and Av when only
  // capitals are drawn) are measured once, under the first.
  std::set<std::pair<const MeasuredGlyph*, const MeasuredGlyph*>> done;
  for (const auto& pair : pairs) {
    if (pair.size() != 2) continue;
    const MeasuredGlyph* l = font.find(pair[0]);
    const MeasuredGlyph* r = font.find(pair[1]);
    if (!l || !r || l->profile.empty() || r->profile.empty()) continue;
    if (!done.insert({l, r}).second) continue;
    const bool small_pair = !tall(l->group) && !tall(r->group);
    double target = small_pair ? smalls : caps;
    if (!small_pair && (l->group == util::CharGroup::Small || r->group == util::CharGroup::Small))
      target = std::isnan(smalls) ? caps : std::isnan(caps) ? smalls : (caps + smalls) / 2;
    if (std::isnan(target)) target = std::isnan(caps) ? smalls : caps;
    if (std::isnan(target)) continue;
    target *= params.openness;

    // Only tightening: a pair that looks too close is a matter for the
    // spacing. The gap grows with the kern: find where it meets the target
    // (no further out than the share `strength` of it can reach max_value).
    const double strength = std::clamp(params.strength, 0.05, 1.0);
    double lo = -max_value / strength, hi = 0.0;
    if (optical_gap(font, *l, *r, lo, params) >= target) {
      hi = lo;
    } else if (optical_gap(font, *l, *r, hi, params) <= target) {
      lo = hi;
    } else {
      for (int it = 0; it < 30 && hi - lo > 0.25; ++it) {
        const double mid = (lo + hi) / 2;
        (optical_gap(font, *l, *r, mid, params) < target ? lo : hi) = mid;
      }
    }
    double kern = std::max(-max_value, strength * (lo + hi) / 2);
    // Never more than a share of what the shapes leave to close: a pair
    // whose extremes face each other on some line (a round beside a
    // straight side, T before h) is spaced, not kerned.
    kern = std::max(kern, -params.room_share * closing_room(font, *l, *r, params));
    if (is_punctuation(pair[1]) && !is_punctuation(pair[0]))
      kern = std::max(kern, -punctuation_limit(font, *l, *r, true, params));
    else if (is_punctuation(pair[0]) && !is_punctuation(pair[1]))
      kern = std::max(kern, -punctuation_limit(font, *r, *l, false, params));
    const int value = static_cast<int>(util::round_to_int(kern));
    if (std::abs(value) < min_value) continue;
    out.push_back({pair[0], pair[1], value});
  }
  return out;
}

}  // namespace font_builder
