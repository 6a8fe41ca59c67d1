/*
 * Puts the glyphs in order and works out, before anything is drawn, the numbers each one is placed
 * with, then tells whether the result fits a font. The sorted list from glyphs_by_code_point feeds
 * make_glyph_order, which relies on equal code points lying side by side. glyph_bearings starts a
 * GlyphFrame, glyph_frame adds the advance, and the frame then goes to advance_unfit and
 * outline_unfit. Those checks return a reason as text, while a delta outside 16 bits throws.
 */
#include "font_app/compiler/glyph_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "font_app/compiler/naming.h"
#include "util/number_format.h"
#include "util/number_reading.h"
#include "util/unicode.h"

namespace font_builder {

std::vector<const svg_parser::GlyphInfo*> glyphs_by_code_point(
    const svg_parser::GlyphCollection& glyphs) {
  std::vector<const svg_parser::GlyphInfo*> sorted;
  // The result points into `glyphs`, so the collection must outlive it and keep its elements in
  // place.
  sorted.reserve(glyphs.size());
  for (const auto& g : glyphs) sorted.push_back(&g);
  // Stable, so glyphs sharing a code point keep their order in the collection.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](auto* a, auto* b) { return a->unicode_val < b->unicode_val; });
  return sorted;
}

std::vector<std::string> make_glyph_order(const std::vector<const svg_parser::GlyphInfo*>& sorted) {
  std::vector<std::string> order;
  order.reserve(sorted.size() + 2);
  order.push_back(".notdef");
  bool has_space = false;
  char32_t last = 0;
  // `last` starts at 0, so without this flag a glyph for U+0000 would pass for a repeat and lose
  // its name.
  bool first = true;
  for (auto* g : sorted) {
    if (!first && g->unicode_val == last) continue;  // each name once
    first = false;
    last = g->unicode_val;
    order.push_back(glyph_name(g->unicode_val));
    if (g->unicode_val == U' ') has_space = true;
  }
  if (!has_space) order.push_back("space");
  return order;
}

int space_advance(const FontMetrics& m) {
  return std::max(1, m.space_width);
}

int notdef_width(const FontMetrics& m) {
  return static_cast<int>(util::round_to_int(m.upm * 0.5));
}

// Rounds first and checks afterwards: 32767.4 is accepted as 32767, while 32768 throws. `what`
// names the value in the message.
static int whole_delta(double d, const char* what) {
  int64_t v = util::round_to_int(d);
  if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
    throw std::out_of_range(fmt::format("{} out of range: {}", what, v));
  return static_cast<int>(v);
}

int TransformReader::lsb_delta(const std::string& ch) const {
  return whole_delta(adjustments_.lsb_delta(ch), "lsb_delta");
}

int TransformReader::rsb_delta(const std::string& ch) const {
  return whole_delta(adjustments_.rsb_delta(ch), "rsb_delta");
}

GlyphFrame glyph_bearings(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                          const TransformReader& transforms) {
  GlyphFrame f;
  f.glyph_scale = transforms.glyph_scale(glyph.char_);
  // The sum is not clamped: a bearing of 50 with a delta of -60 gives -10.
  f.left_bearing = m.left_bearing + transforms.lsb_delta(glyph.char_);
  f.right_bearing = m.right_bearing + transforms.rsb_delta(glyph.char_);
  return f;
}

GlyphFrame glyph_frame(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                       const TransformReader& transforms) {
  GlyphFrame f = glyph_bearings(glyph, m, transforms);
  // The glyph's own scale multiplies the uniform one, so m.scale must be final by now. The
  // bearings already include their deltas and are not scaled.
  f.advance =
      advance_width(glyph, m.scale * f.glyph_scale, f.left_bearing, f.right_bearing, m.tracking);
  return f;
}

namespace {

constexpr double kMinCoordinate = -32768;
constexpr double kMaxCoordinate = 32767;

// A value for a message: whole units, or "an unbounded value" past what a
// double shows sensibly.
std::string units(double v) {
  if (!std::isfinite(v) || std::fabs(v) >= 1e15) return "an unbounded value";
  return fmt::format("{:.0f}", v);
}

}  // namespace

namespace {

std::string advance_beyond(double w, int max_advance) {
  // An infinite or NaN width counts as too large. With a limit of 65535, 65535.4 still fits
  // because it is rounded before the comparison.
  if (std::isfinite(w) && util::round_half_even(w) <= max_advance) return {};
  return fmt::format("advance width {} is more than a font holds (at most {} units)", units(w),
                     max_advance);
}

std::string extent_beyond(const PlacedExtent& e) {
  auto outside = [](double v) {
    const double r = util::round_half_even(v);
    // Written as a negated range test so that NaN, which fails both comparisons, counts as
    // outside.
    return !(r >= kMinCoordinate && r <= kMaxCoordinate);
  };
  // The first side found outside is the one reported: a box from -40000 to 40000 in x gives "x =
  // -40000".
  const char* axis = nullptr;
  double v = 0;
  if (outside(e.x_min))
    axis = "x", v = e.x_min;
  else if (outside(e.x_max))
    axis = "x", v = e.x_max;
  else if (outside(e.y_min))
    axis = "y", v = e.y_min;
  else if (outside(e.y_max))
    axis = "y", v = e.y_max;
  if (!axis) return {};
  return fmt::format(
      "the outline reaches {} = {}, beyond what a font holds (-32768 to 32767 units)", axis,
      units(v));
}

}  // namespace

std::string advance_unfit(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                          const GlyphFrame& f, int max_advance) {
  // Works from the exact width and not from f.advance, which is raised to at least 1 and stays at
  // 1 in a frame from glyph_bearings.
  return advance_beyond(
      exact_advance(glyph, m.scale * f.glyph_scale, f.left_bearing, f.right_bearing, m.tracking),
      max_advance);
}

std::string planned_unfit(double advance, int max_advance,
                          const std::optional<PlacedExtent>& extent) {
  // One reason is enough to leave a glyph out, so the box is looked at after the advance has
  // passed.
  std::string why = advance_beyond(advance, max_advance);
  if (why.empty() && extent) why = extent_beyond(*extent);
  return why;
}

std::string outline_unfit(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                          const GlyphFrame& f, double x_shift, double y_shift) {
  return extent_beyond(
      placed_extent(glyph, m.scale, f.left_bearing, x_shift, y_shift, f.glyph_scale));
}

int abs_int(int v) {
  // std::abs of the smallest int is undefined, so that value gives the largest int, one less than
  // its true size.
  return v == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(v);
}

}  // namespace font_builder
