#include "font_app/compiler/glyph_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
  sorted.reserve(glyphs.size());
  for (const auto& g : glyphs) sorted.push_back(&g);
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

TransformReader::TransformReader(const nlohmann::ordered_json& config) {
  if (!config.is_object()) return;
  if (auto it = config.find("glyph_transforms"); it != config.end()) transforms_ = &*it;
  if (auto it = config.find("glyph_vertical_offsets"); it != config.end()) offsets_ = &*it;
}

const nlohmann::ordered_json* TransformReader::record(const std::string& ch) const {
  if (!transforms_) return nullptr;
  if (!transforms_->is_object())
    throw std::invalid_argument("glyph_transforms is not a JSON object: " + transforms_->dump());
  auto it = transforms_->find(ch);
  if (it == transforms_->end()) return nullptr;
  if (!it->is_object())
    throw std::invalid_argument(fmt::format("the glyph transform of {} is not a JSON object: {}",
                                            util::quoted_literal(ch), it->dump()));
  return &*it;
}

double TransformReader::field(const std::string& ch, const char* key, double fallback) const {
  const auto* t = record(ch);
  if (!t) return fallback;
  auto it = t->find(key);
  if (it == t->end()) return fallback;
  return util::require_number(*it, fmt::format("{} of {}", key, util::quoted_literal(ch)));
}

double TransformReader::glyph_scale(const std::string& ch) const {
  return field(ch, "scale", 1.0);
}

static int whole_delta(double d, const char* what) {
  int64_t v = util::round_to_int(d);
  if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
    throw std::out_of_range(fmt::format("{} out of range: {}", what, v));
  return static_cast<int>(v);
}

int TransformReader::lsb_delta(const std::string& ch) const {
  return whole_delta(field(ch, "lsb_delta", 0.0), "lsb_delta");
}

int TransformReader::rsb_delta(const std::string& ch) const {
  return whole_delta(field(ch, "rsb_delta", 0.0), "rsb_delta");
}

double TransformReader::x_shift(const std::string& ch) const {
  return field(ch, "x_shift", 0.0);
}

double TransformReader::y_shift(const std::string& ch) const {
  if (const auto* t = record(ch); t && t->contains("y_shift")) return field(ch, "y_shift", 0.0);
  if (!offsets_) return 0.0;
  if (!offsets_->is_object())
    throw std::invalid_argument("glyph_vertical_offsets is not a JSON object: " + offsets_->dump());
  auto it = offsets_->find(ch);
  if (it == offsets_->end()) return 0.0;
  return util::require_number(*it,
                              fmt::format("the vertical offset of {}", util::quoted_literal(ch)));
}

GlyphFrame glyph_bearings(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                          const TransformReader& transforms) {
  GlyphFrame f;
  f.glyph_scale = transforms.glyph_scale(glyph.char_);
  f.left_bearing = m.left_bearing + transforms.lsb_delta(glyph.char_);
  f.right_bearing = m.right_bearing + transforms.rsb_delta(glyph.char_);
  return f;
}

GlyphFrame glyph_frame(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                       const TransformReader& transforms) {
  GlyphFrame f = glyph_bearings(glyph, m, transforms);
  f.advance =
      advance_width(glyph, m.scale * f.glyph_scale, f.left_bearing, f.right_bearing, m.tracking);
  return f;
}

namespace {

constexpr double kMaxAdvance = 65535;
constexpr double kMinCoordinate = -32768;
constexpr double kMaxCoordinate = 32767;

// A value for a message: whole units, or "an unbounded value" past what a
// double shows sensibly.
std::string units(double v) {
  if (!std::isfinite(v) || std::fabs(v) >= 1e15) return "an unbounded value";
  return fmt::format("{:.0f}", v);
}

}  // namespace

std::string advance_unfit(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                          const GlyphFrame& f) {
  const double w =
      exact_advance(glyph, m.scale * f.glyph_scale, f.left_bearing, f.right_bearing, m.tracking);
  if (std::isfinite(w) && util::round_half_even(w) <= kMaxAdvance) return {};
  return fmt::format("advance width {} is more than a font holds (at most 65535 units)", units(w));
}

std::string outline_unfit(const svg_parser::GlyphInfo& glyph, const FontMetrics& m,
                          const GlyphFrame& f, double x_shift, double y_shift) {
  const PlacedExtent e =
      placed_extent(glyph, m.scale, f.left_bearing, x_shift, y_shift, f.glyph_scale);
  auto outside = [](double v) {
    const double r = util::round_half_even(v);
    return !(r >= kMinCoordinate && r <= kMaxCoordinate);
  };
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

int abs_int(int v) {
  return v == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(v);
}

namespace {
thread_local std::string* t_log_capture = nullptr;
}

LogCapture::LogCapture(std::string& into) : previous_(t_log_capture) {
  t_log_capture = &into;
}

LogCapture::~LogCapture() {
  t_log_capture = previous_;
}

void log_line(std::string_view line) {
  if (t_log_capture) {
    t_log_capture->append(line);
    t_log_capture->push_back('\n');
    return;
  }
  fmt::print(stdout, "{}\n", line);
  std::fflush(stdout);
}

}  // namespace font_builder
