// The frame both font writers share: the glyph order, the per-glyph values
// read from glyph_transforms and glyph_vertical_offsets, and the log lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "font_app/compiler/diagnostics.h"
#include "font_app/compiler/metrics.h"
#include "font_app/settings/record.h"
#include "font_app/svg_parser/glyph.h"

namespace font_builder {

// The glyphs in ascending code point order.
std::vector<const svg_parser::GlyphInfo*> glyphs_by_code_point(
    const svg_parser::GlyphCollection& glyphs);

// ".notdef", the glyph names in ascending code point order, then "space"
// unless a glyph for U+0020 placed it already.
std::vector<std::string> make_glyph_order(const std::vector<const svg_parser::GlyphInfo*>& sorted);

// space_width, at least 1.
int space_advance(const FontMetrics& m);
// upm * 0.5, rounded (ties to even).
int notdef_width(const FontMetrics& m);

// A glyph's adjustment values as the writers use them: the deltas in whole
// font units within 16 bits (std::out_of_range beyond). Values that cannot
// be read throw std::invalid_argument (settings::GlyphAdjustments).
class TransformReader {
 public:
  explicit TransformReader(const settings::GlyphAdjustments& adjustments)
      : adjustments_(adjustments) {}

  // glyph scale (1.0), lsb and rsb deltas (0, rounded to whole units).
  double glyph_scale(const std::string& ch) const { return adjustments_.scale(ch); }
  int lsb_delta(const std::string& ch) const;
  int rsb_delta(const std::string& ch) const;
  // x shift (0.0); y shift: the record's y_shift, else the glyph's entry in
  // glyph_vertical_offsets, else 0.0.
  double x_shift(const std::string& ch) const { return adjustments_.x_shift(ch); }
  double y_shift(const std::string& ch) const { return adjustments_.y_shift(ch); }

 private:
  const settings::GlyphAdjustments& adjustments_;
};

// The values a glyph gets before any drawing: read in this order so that a
// bad scale, lsb_delta or rsb_delta fails the whole font.
struct GlyphFrame {
  double glyph_scale = 1.0;
  int left_bearing = 0;   // left_bearing + lsb delta
  int right_bearing = 0;  // right_bearing + rsb delta
  int advance = 1;
};
GlyphFrame glyph_frame(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                       const TransformReader& transforms);
// The same without the advance (left at 1): the values whose failure ends
// the whole font.
GlyphFrame glyph_bearings(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                          const TransformReader& transforms);

// Why a font cannot hold the glyph, or an empty text when it can: an
// advance beyond `max_advance` units (hmtx holds 16 bits unsigned, 65535; a
// CFF charstring's width operand 32767), or a point of
// the outline, control points included, beyond -32768 to 32767 units (the
// 16-bit coordinates of glyf, of the font's bounding box and of the CFF
// charstring numbers). Such a glyph is left out of the font.
std::string advance_unfit(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                          const GlyphFrame& f, int max_advance);
// The same for a glyph the composition plans: its advance, and the box of
// its outline as placed (absent for a glyph without ink).
std::string planned_unfit(double advance, int max_advance,
                          const std::optional<PlacedExtent>& extent);
std::string outline_unfit(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                          const GlyphFrame& f, double x_shift, double y_shift);

// |v|, saturated at the int range (|INT_MIN| does not fit).
int abs_int(int v);

}  // namespace font_builder
