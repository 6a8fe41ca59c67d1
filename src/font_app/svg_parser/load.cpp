#include "font_app/svg_parser/load.h"

#include <algorithm>
#include <exception>

#include "font_app/svg_parser/path_data.h"
#include "font_app/svg_parser/sheet.h"
#include "util/utf8.h"

namespace svg_parser {

namespace {

std::u32string sorted_code_points(const std::string& text) {
  std::u32string cps = util::decode_utf8(text).value_or(std::u32string());
  std::sort(cps.begin(), cps.end());
  cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
  return cps;
}

// Moves the rows of `sheet` that a correction names, and marks the
// corrections used.
void apply_corrections(LoadedSheet& sheet, const std::vector<BaselineCorrection>& corrections,
                       std::vector<bool>& used) {
  for (SheetRow& row : sheet.rows) {
    for (size_t k = 0; k < corrections.size(); ++k) {
      if (used[k] || corrections[k].sheet != sheet.sheet) continue;
      if (!correction_matches(corrections[k], row)) continue;
      used[k] = true;
      row.baseline = row.found_baseline + corrections[k].offset;
      row.corrected = true;
      break;
    }
  }
  for (GlyphInfo& g : sheet.glyphs) {
    if (g.row >= 0 && static_cast<size_t>(g.row) < sheet.rows.size())
      g.row_baseline = sheet.rows[static_cast<size_t>(g.row)].baseline;
  }
}

}  // namespace

bool correction_matches(const BaselineCorrection& correction, const SheetRow& row) {
  const std::u32string a = sorted_code_points(correction.chars);
  const std::u32string b = sorted_code_points(row.chars);
  if (a.empty() || b.empty()) return false;
  std::u32string shared;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(shared));
  const size_t together = a.size() + b.size() - shared.size();
  return shared.size() * 2 > together;
}

namespace {

// With `keep_sheets` false the sheets' own glyph lists stay empty and the
// glyphs move into the merged collection.
LoadedSheets load(const std::filesystem::path& en_svg, const std::filesystem::path& ru_svg,
                  const std::vector<BaselineCorrection>& corrections, bool keep_sheets,
                  const SheetReporter& report, const ReadOptions& options) {
  LoadedSheets result;
  std::vector<bool> used(corrections.size(), false);
  const std::filesystem::path* paths[] = {&en_svg, &ru_svg};
  for (int index = 0; index < 2; ++index) {
    LoadedSheet sheet;
    sheet.sheet = SHEET_NAMES[index];
    sheet.path = paths[index]->string();
    std::vector<SheetMessage> warnings;
    try {
      SheetReporter with_path = [&](const SheetMessage& m) {
        SheetMessage named = m;
        named.sheet = sheet.path;
        if (keep_sheets) warnings.push_back(named);
        if (report) report(named);
      };
      sheet.glyphs = parse_svg_file(*paths[index], with_path, options);
      sheet.read = true;
      for (SheetMessage& m : warnings)
        if (m.glyph.empty() || !sheet.glyphs.contains(m.glyph))
          sheet.unattached.push_back(std::move(m));
    } catch (const ReadStopped&) {
      throw;
    } catch (const std::exception& e) {
      sheet.error = e.what();
      if (const auto* s = dynamic_cast<const SheetError*>(&e))
        sheet.error_code = s->code;
      else if (const auto* p = dynamic_cast<const PathDataError*>(&e))
        sheet.error_code = p->code;
      if (report) report(SheetMessage{SheetMessage::kSheetFailed, sheet.path, "", e.what()});
    }
    if (sheet.read) {
      for (GlyphInfo& g : sheet.glyphs) g.sheet = index;
      sheet.rows = find_rows(sheet.glyphs);
      apply_corrections(sheet, corrections, used);
      if (keep_sheets) {
        result.glyphs.reserve(result.glyphs.size() + sheet.glyphs.size());
        for (const GlyphInfo& glyph : sheet.glyphs) result.glyphs.add(glyph);
      } else if (result.glyphs.empty()) {
        result.glyphs = std::move(sheet.glyphs);
        sheet.glyphs = GlyphCollection();
      } else {
        result.glyphs.reserve(result.glyphs.size() + sheet.glyphs.size());
        for (GlyphInfo& glyph : sheet.glyphs) result.glyphs.add(std::move(glyph));
        sheet.glyphs = GlyphCollection();
      }
    } else {
      // Rows unknown: the sheet's corrections wait for it to be readable.
      for (size_t k = 0; k < corrections.size(); ++k)
        if (corrections[k].sheet == sheet.sheet) used[k] = true;
    }
    result.sheets.push_back(std::move(sheet));
  }
  for (size_t k = 0; k < corrections.size(); ++k)
    if (!used[k]) result.dropped.push_back(corrections[k]);
  return result;
}

}  // namespace

LoadedSheets load_sheets(const std::filesystem::path& en_svg, const std::filesystem::path& ru_svg,
                         const std::vector<BaselineCorrection>& corrections,
                         const SheetReporter& report, const ReadOptions& options) {
  return load(en_svg, ru_svg, corrections, true, report, options);
}

GlyphCollection load_glyphs(const std::filesystem::path& en_svg,
                            const std::filesystem::path& ru_svg, const SheetReporter& report,
                            const ReadOptions& options) {
  return std::move(load(en_svg, ru_svg, {}, false, report, options).glyphs);
}

}  // namespace svg_parser
