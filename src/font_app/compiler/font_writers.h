// The two font writers: OpenType with CFF outlines (.otf) and with TrueType
// outlines (.ttf). Both run one glyph loop; only the outline encoding
// differs (font_writers.cpp lists the differences).
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "font_app/compiler/diagnostics.h"
#include "font_app/compiler/metrics.h"
#include "font_app/settings/record.h"
#include "font_app/svg_parser/glyph.h"

namespace font_builder {

struct CompositionPlan;

// The composition plan (composed letters and marks, composition.h) made once
// for both writers of a build, which would otherwise each make the same
// one. A failure to make it is kept, and thrown by each writer given it as
// that writer would have thrown it making the plan itself.
struct SharedCompositionPlan {
  std::shared_ptr<const CompositionPlan> plan;
  std::exception_ptr failure;
};
SharedCompositionPlan share_composition_plan(const svg_parser::GlyphCollection& glyphs,
                                             const FontMetrics& m,
                                             const settings::FontSettings& config);

// Writes the .otf to `path` (its folder is created when missing) and reports
// "  OTF saved: {path}". A glyph that fails to draw is reported as
// "  OTF skip {char}: {error}" and keeps what was drawn; every other failure
// is thrown. A glyph the font cannot hold (an advance beyond 65535 units, a
// point beyond the 16-bit coordinate range) is reported the same way and left
// out of the font, with its characters out of the character map.
// `m.scale` must hold the uniform scale. With `plan` given, its plan is
// followed instead of one made here.
void build_otf(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
               const settings::FontSettings& config, const std::string& path,
               const LineSink& log = {}, const SharedCompositionPlan* plan = nullptr);

// Writes the .ttf to `path` (its folder is created when missing) and reports
// "  TTF saved: {path}". Cubic segments become quadratic ones within 1 font
// unit and every drawn contour is reversed. A glyph that fails to draw is
// reported as "  TTF skip {char}: {error}" and left empty; every other
// failure is thrown. Each glyph with contours records its own xMin as its
// left side bearing, so rasterisers that place a glyph by its bearing put
// the outline where the drawing put it; empty glyphs keep the bearing
// computed for them. A glyph the font cannot hold is left out as in
// build_otf. `m.scale` must hold the uniform scale.
void build_ttf(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
               const settings::FontSettings& config, const std::string& path,
               const LineSink& log = {});

// The TrueType font build_ttf would write, as bytes. Its skip lines go to
// `log`; without one (previews) a glyph that fails to draw is left empty
// silently.
std::vector<uint8_t> ttf_in_memory(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
                                   const settings::FontSettings& config, const LineSink& log = {},
                                   const SharedCompositionPlan* plan = nullptr);

// Saves a font's bytes to `path` as the writers do (its folder created when
// missing, the file replaced atomically and durably) and reports
// "  {format} saved: {path}". build_ttf is ttf_in_memory and then this.
void save_font(const std::vector<uint8_t>& bytes, std::string_view format, const std::string& path,
               const LineSink& log = {});

}  // namespace font_builder
