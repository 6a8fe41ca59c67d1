// The baseline corrections of the configuration: "baseline_corrections", a
// list of {"sheet": "en"|"ru", "row": n, "chars": "...", "offset": y}, each
// moving the found baseline of one row by `offset` SVG units (down when
// positive, as SVG y grows downwards). They are read before the sheets are,
// as the sheet reader's own records, so they live apart from the settings
// record (settings_baselines target: the settings and the sheet reader).
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "font_app/svg_parser/load.h"

namespace settings {

// The corrections as stored. Entries that are not well-formed (not an
// object, an unknown sheet, no characters, an offset that is not a finite
// number) are left out: a hand-edited file never stops a build.
std::vector<svg_parser::BaselineCorrection> baseline_corrections_from_config(
    const nlohmann::ordered_json& config);

nlohmann::ordered_json to_json(const svg_parser::BaselineCorrection& correction);

}  // namespace settings
