// Loading the English and the Russian sheet into one glyph collection.
#pragma once

#include <filesystem>
#include <string>

#include "font_app/svg_parser/glyph.h"
#include "font_app/svg_parser/report.h"

namespace svg_parser {

// Reads both sheets and merges them, English first; a character both hold
// comes from the English sheet. A sheet that fails is reported (kind
// kSheetFailed, its path and the failure's text) and adds nothing; the
// warnings of each sheet are reported with its path. Never throws for a
// bad sheet.
GlyphCollection load_glyphs(const std::filesystem::path& en_svg,
                            const std::filesystem::path& ru_svg, const SheetReporter& report = {});

}  // namespace svg_parser
