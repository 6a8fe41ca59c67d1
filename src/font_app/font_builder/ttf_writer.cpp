#include "font_app/font_builder/ttf_writer.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <map>

#include "font_app/font_builder/glyph_plan.h"
#include "font_app/font_builder/naming.h"
#include "opentype/encoders.h"
#include "opentype/font_builder.h"
#include "util/unicode.h"

namespace font_builder {

namespace {

// TrueType rasterisers put a glyph's origin at xMin - lsb, so a glyph with
// contours records its own xMin; an empty glyph keeps `recorded`.
opentype::HorizontalMetric placed_metric(const opentype::TrueTypeGlyph& glyph, int advance,
                                         int recorded) {
  if (glyph.empty()) return {advance, recorded};
  return {advance, static_cast<int>(glyph.bounds().xMin)};
}

}  // namespace

void build_ttf(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
               const nlohmann::ordered_json& config, const std::string& path) {
  const int space_w = space_advance(m);
  const TransformReader transforms(config);

  const auto sorted = glyphs_by_code_point(glyphs);
  auto order = make_glyph_order(sorted);
  auto cmap = build_cmap(glyphs);

  opentype::FontBuilder fb(opentype::Flavor::TrueType, m.upm);
  fb.setupGlyphOrder(order);
  fb.setupCharacterMap(std::move(cmap));

  std::map<std::string, opentype::TrueTypeGlyph> outlines;
  std::map<std::string, opentype::HorizontalMetric> metrics;

  const int w = notdef_width(m);
  {
    // Drawn straight into the encoder: the box keeps its directions.
    opentype::TrueTypeGlyphEncoder pen;
    draw_notdef(pen, w, m.ascender, m.descender);
    outlines[".notdef"] = pen.glyph();
    metrics[".notdef"] = placed_metric(outlines[".notdef"], w, 0);
  }

  for (const auto* g : sorted) {
    const std::string name = glyph_name(g->unicode_val);
    const GlyphFrame f = glyph_frame(*g, m, transforms);
    metrics[name] = {f.advance, f.left_bearing};
    opentype::TrueTypeGlyph outline;
    try {
      opentype::TrueTypeGlyphEncoder enc;
      opentype::CurveConverter pen(enc, 1.0, true);
      const double dx = transforms.x_shift(g->char_);
      const double dy = transforms.y_shift(g->char_);
      draw_glyph(*g, pen, m.scale, f.left_bearing, dx, dy, f.glyph_scale);
      outline = enc.glyph();
    } catch (const std::exception& e) {
      log_line(fmt::format("  TTF skip {}: {}", util::quoted_literal(g->char_), e.what()));
      outline = {};
    } catch (...) {
      log_line(fmt::format("  TTF skip {}: unknown error", util::quoted_literal(g->char_)));
      outline = {};
    }
    metrics[name] = placed_metric(outline, f.advance, f.left_bearing);
    outlines[name] = std::move(outline);
  }

  outlines["space"] = opentype::TrueTypeGlyph{};
  metrics["space"] = {space_w, 0};

  fb.setupGlyf(std::move(outlines));
  fb.setupHorizontalMetrics(std::move(metrics));
  fb.setupHorizontalHeader(m.ascender, m.descender);
  fb.setupNameTable(make_name_strings(config));
  fb.setupOS2(opentype::Os2Values{m.ascender, m.descender, m.line_gap, m.ascender,
                                  abs_int(m.descender), m.x_height, m.cap_height, 0});
  fb.setupPost();
  fb.setupHead(m.upm);

  std::filesystem::create_directories(std::filesystem::absolute(path).parent_path());
  fb.save(path);
  log_line(fmt::format("  TTF saved: {}", path));
}

}  // namespace font_builder
