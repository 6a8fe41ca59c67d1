// Every glyph's outline, read back with FreeType for the font report's
// checks: the contours as the file stores them, flattened, and their bounds.
#pragma once

#include <cstdint>
#include <vector>

#include "font_app/inspect/font_facts.h"

namespace font_builder {

// read_font_facts, then each glyph's contours and bounds. Throws
// std::runtime_error when the tables cannot be read, FreeType cannot open
// the font, or a glyph cannot be loaded.
FontFacts read_font_facts_with_outlines(const std::vector<uint8_t>& font);

}  // namespace font_builder
