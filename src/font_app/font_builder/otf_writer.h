// The OpenType font with CFF outlines (.otf).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "font_app/font_builder/metrics.h"
#include "font_app/svg_parser/glyph.h"

namespace font_builder {

// Writes the .otf to `path` (its folder is created when missing) and prints
// "  OTF saved: {path}". A glyph that fails to draw is logged as
// "  OTF skip {char}: {error}" and keeps what was drawn; every other failure
// is thrown. `m.scale` must hold the uniform scale.
void build_otf(const svg_parser::GlyphCollection& glyphs, const FontMetrics& m,
               const nlohmann::ordered_json& config, const std::string& path);

}  // namespace font_builder
