// Suggested side bearings, by equal white area: beside every glyph the
// white between the glyph and its neighbour's boundary, counted on scan
// lines through the glyph's zone (capitals and digits up to the capital
// height, small letters up to the x-height, other glyphs over their own
// height) and at most `depth` deep on each line, comes to the same amount
// for every glyph of a group. A straight stem (H, n, Н, п) has no white
// within its zone, so it gets the group's reference bearing; a round side
// (O, o) holds white and gets less, in proportion. The references follow the
// white inside H and n, so narrow letters are spaced tighter than wide ones.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "font_app/spacing/measured_font.h"

namespace font_builder {

struct SpacingParams {
  // Multiplies every reference bearing: 1 is the default spacing, 0.8
  // tighter, 1.2 looser.
  double spacing = 1.0;
  // How deep white counts, as a fraction of the x-height.
  double depth = 0.20;
  // How fast white may deepen away from the ink above or below it, in
  // units across per unit of height.
  double slope = 0.4;
  // The reference bearing of each group, as a fraction of the capital
  // height: the bearing beside a straight stem.
  double capitals = 0.12;
  double small_letters = 0.10;
  double digits = 0.13;
  double others = 0.12;
  // When H (Н) and n (п) are drawn with two stems, the references follow
  // the letters' own rhythm instead: fractions of the white between the
  // stems plus `stem_share` of a stem, of H for capitals, digits and other
  // glyphs, of n for small letters. A face with narrow counters is spaced
  // tighter, one with wide counters looser. 0 uses the fraction of the
  // capital height above.
  double stem_share = 0.5;
  double capitals_of_counter = 0.225;
  double small_of_counter = 0.26;
  double digits_of_counter = 0.25;
  double others_of_counter = 0.22;
  // Only these characters; all glyphs when absent.
  std::optional<std::u32string> only;
};

struct SpacingSuggestion {
  std::string ch;
  double lsb = 0.0;  // suggested bearings from the ink's bounds, font units
  double rsb = 0.0;
  // The stored form: relative to left_bearing / right_bearing, with the x
  // shift taken out, rounded to whole units.
  int lsb_delta = 0;
  int rsb_delta = 0;
};

// One suggestion per glyph with ink (of `params.only` when given), in
// collection order.
std::vector<SpacingSuggestion> suggest_spacing(const MeasuredFont& font,
                                               const SpacingParams& params);

// The word space for the suggested bearings, font units: 0.48 of the
// advance the n gets from them (of the Cyrillic п without an n, then of o
// or о), as in the text faces of Debian (DejaVu, Liberation, PT, Linux
// Libertine: 0.41 to 0.50, most near 0.48). Without those letters 0.40 of
// the capital height (tracking not counted); never below 1.
inline constexpr double kWordSpaceOfN = 0.48;
int suggest_word_space(const MeasuredFont& font, const std::vector<SpacingSuggestion>& spacing);

}  // namespace font_builder
