/*
 * Turns a glyph collection and its settings into one table of ink profiles, bearings and stem
 * measurements. It fixes the uniform scale first, since the heights and each placement depend on
 * it. One pass over the glyphs then finds the vertical range for the shared scan lines, and a
 * second samples each glyph on them. The character map is joined to the results by glyph name, and
 * the stem counters and slant come last because they look letters up through it. Glyph indices
 * follow collection order throughout, so the per-glyph arrays can be read side by side.
 */
#include "font_app/spacing/measured_font.h"

#include <algorithm>
#include <cmath>

#include "font_app/compiler/glyph_plan.h"
#include "font_app/compiler/naming.h"
#include "font_app/compiler/placement.h"

namespace font_builder {

namespace {

// The least-squares slope dx/dy of the points (x[k], y[k]); 0 when the y
// do not vary.
double slope_of(const std::vector<double>& y, const std::vector<double>& x) {
  const size_t n = y.size();
  double my = 0, mx = 0;
  for (size_t k = 0; k < n; ++k) my += y[k] / n, mx += x[k] / n;
  double syy = 0, sxy = 0;
  // x is fitted on y because stems run nearly upright. Edge points x 100 at y 100 and x 140 at y
  // 300 give 4000 / 20000 = 0.2.
  for (size_t k = 0; k < n; ++k) syy += (y[k] - my) * (y[k] - my), sxy += (y[k] - my) * (x[k] - mx);
  return syy > 0 ? sxy / syy : 0.0;
}

// The two-stemmed letter's counter on lines at 15%, 25%, ... 85% of
// `height`: lines with exactly two spans of ink count, and at least three
// must.
StemCounter stem_counter(const svg_parser::GlyphInfo& g, double height, double scale,
                         double y_shift, double scale_mul) {
  std::vector<double> ys;
  for (int k = 0; k < 8; ++k) ys.push_back(height * (0.15 + 0.1 * k));
  ys.push_back(height * 0.02);  // the foot
  const auto spans = ink_spans(g, ys, scale, y_shift, scale_mul);
  std::vector<double> counters, stems, at, outer_left, outer_right;
  // Stops before the last entry, the foot line, which must not enter the medians or the slope.
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    // A crossbar or arch joins the stems into one span, so its line drops out here.
    if (spans[k].size() != 2) continue;
    counters.push_back(spans[k][1].left - spans[k][0].right);
    stems.push_back(spans[k][0].right - spans[k][0].left);
    stems.push_back(spans[k][1].right - spans[k][1].left);
    at.push_back(ys[k]);
    outer_left.push_back(spans[k][0].left);
    outer_right.push_back(spans[k][1].right);
  }
  StemCounter c;
  if (counters.size() < 3) return c;
  // Sorts in place, so it must not be given `at` or the outer edges, whose entries pair up by
  // index.
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  c.counter = median(counters);
  c.stem = median(stems);
  if (!spans.back().empty()) c.foot = spans.back().front().right - spans.back().front().left;
  c.slant = (slope_of(at, outer_left) + slope_of(at, outer_right)) / 2;
  return c;
}

}  // namespace

MeasuredFont measure_font(const svg_parser::GlyphCollection& glyphs,
                          const settings::FontSettings& config) {
  MeasuredFont f;
  f.metrics = metrics_of(config);
  f.metrics.scale = compute_scale(glyphs, f.metrics, config.scale_basis_used());
  const StatedHeights h = stated_heights(glyphs, f.metrics);
  f.cap_height = h.cap_height;
  f.x_height = h.x_height;
  const FontMetrics& m = f.metrics;
  const TransformReader transforms(config.adjustments);

  // One set of lines over every glyph's height, 200 to the em.
  struct Placed {
    double scale_mul, y_shift;
  };
  std::vector<Placed> placed;
  placed.reserve(glyphs.size());
  // Starting from the baseline and three quarters of the em gives a usable range even for an empty
  // collection.
  double lo = 0.0, hi = m.upm * 0.75;
  for (const auto& g : glyphs) {
    const double mul = transforms.glyph_scale(g.char_);
    double dy = 0.0;
    try {
      dy = transforms.y_shift(g.char_);
    } catch (const std::invalid_argument&) {
      // The build skips such a glyph; measure it unshifted.
    }
    placed.push_back({mul, dy});
    const Placement place = placement_of(g, m.scale, 0.0, 0.0, dy, mul);
    const double top = place.y(g.bbox[1]);
    const double bottom = place.y(g.bbox[3]);
    // A bound that is not finite would spoil the line count shared by all glyphs.
    if (std::isfinite(top) && std::isfinite(bottom)) {
      lo = std::min(lo, bottom);
      hi = std::max(hi, top);
    }
  }
  f.lines.step = std::max(1.0, m.upm / 200.0);
  f.lines.bottom = std::floor(lo) - f.lines.step;
  // With step 5, lo -200 and hi 750, bottom is -205 and the count is 955 / 5 + 1 = 192.
  f.lines.count = static_cast<int>(std::ceil((hi - f.lines.bottom) / f.lines.step)) + 1;
  f.lines.count = std::min(f.lines.count, 4000);

  const auto cmap = build_cmap(glyphs);
  std::unordered_map<std::string, size_t> by_name;
  f.glyphs.reserve(glyphs.size());
  size_t k = 0;
  for (const auto& g : glyphs) {
    MeasuredGlyph mg;
    // Points into the caller's collection, which must outlive the returned font.
    mg.glyph = &g;
    mg.group = util::char_group(g.unicode_val);
    const GlyphFrame frame = glyph_frame(g, m, transforms);
    double dx = 0.0;
    try {
      dx = transforms.x_shift(g.char_) * m.scale;
    } catch (const std::invalid_argument&) {
    }
    mg.x_shift = dx;
    mg.lsb = frame.left_bearing + dx;
    mg.profile = ink_profile(g, f.lines, m.scale, placed[k].y_shift, placed[k].scale_mul);
    // The shift moves room from one side to the other: advance 600, left bearing 50, width 480 and
    // shift 10 give 60 on both sides, still adding up to 600.
    mg.rsb = frame.advance - frame.left_bearing - mg.profile.width - dx;
    // Taken before the push, the size is this glyph's index; on a repeated name the first glyph
    // stays.
    by_name.emplace(glyph_name(g.unicode_val), f.glyphs.size());
    f.glyphs.push_back(std::move(mg));
    ++k;
  }
  for (const auto& [cp, name] : cmap)
    if (auto it = by_name.find(name); it != by_name.end()) f.by_char.emplace(cp, it->second);

  auto counter_of = [&](std::initializer_list<char32_t> letters, double height) {
    for (char32_t c : letters) {
      auto it = f.by_char.find(c);
      // The letter itself, not a case partner standing in for it.
      if (it == f.by_char.end() || height <= 0 ||
          static_cast<char32_t>(f.glyphs[it->second].glyph->unicode_val) != c)
        continue;
      const Placed& pl = placed[it->second];
      const StemCounter sc =
          stem_counter(*f.glyphs[it->second].glyph, height, m.scale, pl.y_shift, pl.scale_mul);
      // A letter drawn without two clear stems passes the turn to the next candidate.
      if (sc.measured()) return sc;
    }
    return StemCounter{};
  };
  f.capital_counter = counter_of({U'H', U'\u041D'}, f.cap_height);
  f.small_counter = counter_of({U'n', U'\u043F'}, f.x_height);
  double slant = 0.0;
  int slants = 0;
  for (const StemCounter* c : {&f.capital_counter, &f.small_counter})
    if (c->measured()) slant += c->slant, ++slants;
  if (slants) slant /= slants;
  // The size is tested without its sign, so a backward lean counts too; a mean of 0.01 leaves the
  // slant at 0.
  if (std::fabs(slant) >= kMinSlant && std::fabs(slant) <= kMaxSlant) f.slant = slant;
  return f;
}

}  // namespace font_builder
