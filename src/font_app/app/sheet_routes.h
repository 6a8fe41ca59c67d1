// The sheets as drawn, for the sheet view: GET /api/sheets gives each
// sheet's rows, found and applied baselines and the glyph outlines in sheet
// coordinates; POST /api/baseline-correction moves one row's baseline or
// resets it.
#pragma once

#include <httplib.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "font_app/svg_parser/load.h"

namespace app {

// The reply of GET /api/sheets for loaded sheets:
// {"sheets": [{"sheet", "path", "read", "error", "extent", "rows": [...],
//   "glyphs": [...]}, ...], "dropped": [...]}. A row is {"row", "top",
// "bottom", "found_baseline", "baseline", "uncertain", "corrected",
// "chars"}; a glyph {"char", "row", "bbox", "d", "in_font"}, `d` its outline
// as path data in sheet coordinates and `in_font` false for a glyph the
// other sheet's glyph replaced.
nlohmann::ordered_json sheets_to_json(const svg_parser::LoadedSheets& sheets);

class EditorSession;
void register_sheet_routes(httplib::Server& server, std::shared_ptr<EditorSession> session);

}  // namespace app
