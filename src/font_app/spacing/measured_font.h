// The glyphs of a collection measured as the fonts will set them: ink
// profiles on one set of scan lines, and each glyph's bearings from the
// configuration (global bearings, per-glyph deltas, x shift, tracking).
// The spacing and kerning suggestions work on this.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "font_app/compiler/metrics.h"
#include "font_app/spacing/ink_profile.h"
#include "font_app/svg_parser/glyph.h"
#include "util/unicode.h"

namespace font_builder {

struct MeasuredGlyph {
  const svg_parser::GlyphInfo* glyph = nullptr;
  util::CharGroup group = util::CharGroup::Other;
  InkProfile profile;
  // Where the ink's bounds sit in the font now, font units: the left side
  // bearing (left_bearing + lsb_delta + the x shift) and the room after the
  // bounds up to the next glyph (right_bearing + rsb_delta - the x shift +
  // tracking).
  double lsb = 0.0;
  double rsb = 0.0;
  double x_shift = 0.0;  // font units
};

// The white between the two stems of a letter such as H or n, on lines
// through the lower four fifths of its zone (over the crossbar and under the
// arch), and the stems' ink beside it. Font units; counter 0 when the
// letter is not drawn or does not show two stems there.
struct StemCounter {
  double counter = 0.0;  // median width of the white between the stems
  double stem = 0.0;     // median width of a stem
  double foot = 0.0;     // width of the left stem's ink just above the baseline
  // How far the stems' outer edges lean, units across per unit of height
  // (positive to the right, as in italics); the mean of the two edges'
  // fitted lines.
  double slant = 0.0;
  bool measured() const { return counter > 0.0; }
};

// Slants below this are taken as upright; beyond the largest the "stems"
// are not stems and the face is measured upright.
inline constexpr double kMinSlant = 0.02;  // about 1 degree
inline constexpr double kMaxSlant = 0.6;   // about 31 degrees

struct MeasuredFont {
  FontMetrics metrics;      // with the uniform scale
  double cap_height = 0.0;  // stated heights, font units
  double x_height = 0.0;
  ScanLines lines;
  // Of H (Cyrillic Н when H is not drawn) over the capital height, and of n
  // (п) over the x-height.
  StemCounter capital_counter, small_counter;
  // The slant of the face: of the stems of H and n (the mean when both are
  // measured), 0 when upright or not measured.
  double slant = 0.0;
  std::vector<MeasuredGlyph> glyphs;  // collection order
  // Glyph index by code point, case partners included as the character
  // map sends them.
  std::unordered_map<char32_t, size_t> by_char;

  const MeasuredGlyph* find(char32_t cp) const {
    auto it = by_char.find(cp);
    return it == by_char.end() ? nullptr : &glyphs[it->second];
  }
};

// Measures every glyph. Values of the settings that cannot be read throw
// std::invalid_argument, as they fail a build.
MeasuredFont measure_font(const svg_parser::GlyphCollection& glyphs,
                          const settings::FontSettings& config);

}  // namespace font_builder
