// TrueType hinting: the automatic hinter.
#pragma once

#include <cstdint>
#include <vector>

#include "font_app/settings/record.h"

namespace font_builder {

using TtfHinting = settings::TtfHinting;

// The TrueType font `ttf` hinted by ttfautohint with its default options
// (scripts detected from the glyphs, Latin and Cyrillic included), with the
// gasp table of a hinted font. The outlines, metrics and other tables are
// kept. Failures throw std::runtime_error with the hinter's message. The
// hinter's library (libttfautohint.so.1) is loaded at the first call; when
// it cannot be, the error names it.
std::vector<uint8_t> autohint_ttf(const std::vector<uint8_t>& ttf);

}  // namespace font_builder
