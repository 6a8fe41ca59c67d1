#include "font_app/font_builder/otf_writer.h"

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

void build_otf(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
               const nlohmann::ordered_json& config, const std::string& path) {
  const int space_w = space_advance(m);
  const TransformReader transforms(config);

  const auto sorted = glyphs_by_code_point(glyphs);
  auto order = make_glyph_order(sorted);
  auto cmap = build_cmap(glyphs);

  opentype::FontBuilder fb(opentype::Flavor::CFF, m.upm);
  fb.setupGlyphOrder(order);
  fb.setupCharacterMap(std::move(cmap));

  std::map<std::string, opentype::Charstring> charstrings;
  std::map<std::string, opentype::HorizontalMetric> metrics;

  const int w = notdef_width(m);
  {
    opentype::CharstringEncoder pen(w);
    draw_notdef(pen, w, m.ascender, m.descender);
    charstrings[".notdef"] = pen.charstring();
    metrics[".notdef"] = {w, 0};
  }

  for (const auto* g : sorted) {
    const std::string name = glyph_name(g->unicode_val);
    const GlyphFrame f = glyph_frame(*g, m, transforms);
    opentype::CharstringEncoder pen(f.advance);
    try {
      const double dx = transforms.x_shift(g->char_);
      const double dy = transforms.y_shift(g->char_);
      draw_glyph(*g, pen, m.scale, f.left_bearing, dx, dy, f.glyph_scale);
    } catch (const std::exception& e) {
      log_line(fmt::format("  OTF skip {}: {}", util::quoted_literal(g->char_), e.what()));
    } catch (...) {
      log_line(fmt::format("  OTF skip {}: unknown error", util::quoted_literal(g->char_)));
    }
    charstrings[name] = pen.charstring();
    metrics[name] = {f.advance, f.left_bearing};
  }

  if (!charstrings.count("space")) {
    opentype::CharstringEncoder pen(space_w);
    charstrings["space"] = pen.charstring();
  }
  metrics["space"] = {space_w, 0};

  fb.setupCFF(make_cff_names(config), std::move(charstrings), opentype::CffPrivate{0, 0});
  fb.setupHorizontalMetrics(std::move(metrics));
  fb.setupHorizontalHeader(m.ascender, m.descender);
  fb.setupNameTable(make_name_strings(config));
  fb.setupOS2(opentype::Os2Values{m.ascender, m.descender, m.line_gap, m.ascender,
                                  abs_int(m.descender), m.x_height, m.cap_height, 0});
  fb.setupPost();
  fb.setupHead(m.upm);

  std::filesystem::create_directories(std::filesystem::absolute(path).parent_path());
  fb.save(path);
  log_line(fmt::format("  OTF saved: {}", path));
}

}  // namespace font_builder
