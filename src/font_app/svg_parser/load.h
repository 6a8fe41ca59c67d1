// Loading the English and the Russian sheet into one glyph collection.
#pragma once

#include <filesystem>
#include <string>

#include "font_app/svg_parser/glyph.h"

namespace svg_parser {

// Reads both sheets and merges them, English first; a character both hold
// comes from the English sheet. A sheet that fails prints
// "Warning: could not parse {path}: {error}" on standard output and adds
// nothing. Never throws for a bad sheet.
GlyphCollection load_glyphs(const std::filesystem::path& en_svg,
                            const std::filesystem::path& ru_svg);

}  // namespace svg_parser
