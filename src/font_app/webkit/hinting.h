// TrueType hinting: the ttf_hinting setting and the automatic hinter.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace font_builder {

enum class TtfHinting { None, Auto };

// The configuration's ttf_hinting: "none" (also when absent) or "auto".
// Any other value throws std::invalid_argument naming it.
TtfHinting ttf_hinting_from_config(const nlohmann::ordered_json& config);

// The TrueType font `ttf` hinted by ttfautohint with its default options
// (scripts detected from the glyphs, Latin and Cyrillic included), with the
// gasp table of a hinted font. The outlines, metrics and other tables are
// kept. Failures throw std::runtime_error with the hinter's message.
std::vector<uint8_t> autohint_ttf(const std::vector<uint8_t>& ttf);

}  // namespace font_builder
