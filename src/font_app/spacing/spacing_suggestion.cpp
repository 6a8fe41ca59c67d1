#include "font_app/spacing/spacing_suggestion.h"

#include <algorithm>
#include <cmath>

#include "util/number_format.h"

namespace font_builder {

namespace {

struct Zone {
  int first = 0, last = 0;  // scan lines [first, last)
};

Zone zone_of(const MeasuredFont& font, const MeasuredGlyph& g) {
  double top = 0.0;
  switch (g.group) {
    case util::CharGroup::Capital:
    case util::CharGroup::Digit:
      top = font.cap_height;
      break;
    case util::CharGroup::Small:
      top = font.x_height;
      break;
    case util::CharGroup::Other:
      return {g.profile.first, g.profile.last};
  }
  auto [first, last] = font.lines.between(0.0, top);
  // A glyph without ink in its zone (a small letter drawn above the
  // x-height, say) is measured over its own height.
  bool ink = false;
  for (int i = first; i < last && !ink; ++i) ink = g.profile.has_ink(i);
  if (!ink) return {g.profile.first, g.profile.last};
  return {first, last};
}

double reference(const MeasuredFont& font, const SpacingParams& p, util::CharGroup group) {
  double ratio = p.others, of_counter = p.others_of_counter;
  const StemCounter* counter = &font.capital_counter;
  switch (group) {
    case util::CharGroup::Capital:
      ratio = p.capitals, of_counter = p.capitals_of_counter;
      break;
    case util::CharGroup::Small:
      ratio = p.small_letters, of_counter = p.small_of_counter;
      counter = &font.small_counter;
      break;
    case util::CharGroup::Digit:
      ratio = p.digits, of_counter = p.digits_of_counter;
      break;
    case util::CharGroup::Other:
      break;
  }
  if (counter->measured() && of_counter > 0)
    return of_counter * p.spacing * (counter->counter + p.stem_share * counter->stem);
  return ratio * p.spacing * font.cap_height;
}

}  // namespace

std::vector<SpacingSuggestion> suggest_spacing(const MeasuredFont& font,
                                               const SpacingParams& params) {
  std::vector<SpacingSuggestion> out;
  const double depth = std::max(0.0, params.depth * font.x_height);
  for (const auto& g : font.glyphs) {
    if (g.profile.empty()) continue;
    if (params.only && params.only->find(g.glyph->unicode_val) == std::u32string::npos) continue;
    const Zone z = zone_of(font, g);
    const InkProfile& p = g.profile;
    // A slanted face is measured along its slant: each line's ink moved
    // back by the slant at its height, so an italic stem stands upright.
    // Moving every line of both neighbours alike keeps the gaps between
    // them, so bearings found on the sheared lines hold for the drawing.
    const int n = std::max(1, z.last - z.first);
    std::vector<double> left(n, INFINITY), right(n, -INFINITY);
    double left_edge = INFINITY, right_edge = -INFINITY;
    for (int i = z.first; i < z.last; ++i)
      if (p.has_ink(i)) {
        const double back = font.slant * font.lines.y(i);
        left[i - z.first] = p.left[i] - back;
        right[i - z.first] = p.right[i] - back;
        left_edge = std::min(left_edge, left[i - z.first]);
        right_edge = std::max(right_edge, right[i - z.first]);
      }
    // The white beside the zone's extreme on each line: no deeper than
    // `slope` from the ink above or below allows (an opening between two
    // arms, as in E, counts less than one open to the outside, as under T),
    // and at most `depth`.
    std::vector<double> wl(n), wr(n);
    for (int i = 0; i < n; ++i) {
      wl[i] = left[i] - left_edge;  // +inf on a line without ink
      wr[i] = right_edge - right[i];
    }
    const double step = font.lines.step * params.slope;
    for (auto* w : {&wl, &wr}) {
      auto& v = *w;
      for (int i = 1; i < n; ++i) v[i] = std::min(v[i], v[i - 1] + step);
      for (int i = n - 2; i >= 0; --i) v[i] = std::min(v[i], v[i + 1] + step);
    }
    double white_left = 0.0, white_right = 0.0;
    for (int i = 0; i < n; ++i) {
      white_left += std::min(wl[i], depth);
      white_right += std::min(wr[i], depth);
    }
    const double ref = reference(font, params, g.group);
    SpacingSuggestion s;
    s.ch = g.glyph->char_;
    // From the zone's extreme the bearing plus the mean white is the
    // reference; the bounds may reach further out than the zone (the hook
    // of j, the arm of f).
    s.lsb = ref - white_left / n - left_edge;
    s.rsb = ref - white_right / n - (p.width - right_edge);
    const FontMetrics& m = font.metrics;
    s.lsb_delta = static_cast<int>(util::round_to_int(s.lsb - g.x_shift - m.left_bearing));
    s.rsb_delta = static_cast<int>(util::round_to_int(s.rsb + g.x_shift - m.right_bearing));
    out.push_back(std::move(s));
  }
  return out;
}

int suggest_word_space(const MeasuredFont& font, const std::vector<SpacingSuggestion>& spacing) {
  double space = 0.40 * font.cap_height;
  for (char32_t c : {U'n', U'\u043F', U'o', U'\u043E'}) {
    const MeasuredGlyph* g = font.find(c);
    if (!g || g->profile.empty()) continue;
    // The bearings the suggestion gives it, else the ones it has now.
    double lsb = g->lsb, rsb = g->rsb - font.metrics.tracking;
    for (const auto& s : spacing)
      if (s.ch == g->glyph->char_) lsb = s.lsb, rsb = s.rsb;
    space = kWordSpaceOfN * (lsb + g->profile.width + rsb);
    break;
  }
  const double v = util::round_to_int(space);
  return static_cast<int>(std::clamp(v, 1.0, 10000.0));
}

}  // namespace font_builder
