#include "font_app/svg_parser/load.h"

#include <exception>

#include "font_app/svg_parser/rows.h"
#include "font_app/svg_parser/sheet.h"

namespace svg_parser {

GlyphCollection load_glyphs(const std::filesystem::path& en_svg,
                            const std::filesystem::path& ru_svg, const SheetReporter& report) {
  GlyphCollection result;
  for (const std::filesystem::path* sheet_path : {&en_svg, &ru_svg}) {
    GlyphCollection sheet;
    try {
      SheetReporter with_path;
      if (report)
        with_path = [&](const SheetMessage& m) {
          SheetMessage named = m;
          named.sheet = sheet_path->string();
          report(named);
        };
      sheet = parse_svg_file(*sheet_path, with_path);
    } catch (const std::exception& e) {
      if (report)
        report(SheetMessage{SheetMessage::kSheetFailed, sheet_path->string(), "", e.what()});
      continue;
    }
    assign_rows(sheet, detect_baselines(sheet));
    if (result.empty()) {
      result = std::move(sheet);
    } else {
      result.reserve(result.size() + sheet.size());
      for (GlyphInfo& glyph : sheet) result.add(std::move(glyph));
    }
  }
  return result;
}

}  // namespace svg_parser
