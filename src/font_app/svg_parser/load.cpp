#include "font_app/svg_parser/load.h"

#include <algorithm>
#include <exception>

#include "font_app/svg_parser/path_data.h"
#include "font_app/svg_parser/sheet.h"
#include "util/side_task.h"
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

// One sheet as parsed, before its rows are found: its glyphs or its error,
// and the messages it reported, held back so that the messages of both
// sheets (read at the same time) reach the reporter in the sheets' order.
struct ParsedSheet {
  GlyphCollection glyphs;
  bool read = false;
  std::string error;
  MessageCode error_code;
  std::vector<SheetMessage> messages;
  // ReadStopped, or a failure that is no std::exception: passed on.
  std::exception_ptr passed_on;
};

ParsedSheet parse_sheet(const std::filesystem::path& path, const ReadOptions& options) {
  ParsedSheet parsed;
  const std::string name = path.string();
  try {
    parsed.glyphs = parse_svg_file(
        path,
        [&](const SheetMessage& m) {
          SheetMessage named = m;
          named.sheet = name;
          parsed.messages.push_back(std::move(named));
        },
        options);
    parsed.read = true;
  } catch (const ReadStopped&) {
    parsed.passed_on = std::current_exception();
  } catch (const std::exception& e) {
    parsed.error = e.what();
    if (const auto* s = dynamic_cast<const SheetError*>(&e))
      parsed.error_code = s->code;
    else if (const auto* p = dynamic_cast<const PathDataError*>(&e))
      parsed.error_code = p->code;
  } catch (...) {
    parsed.passed_on = std::current_exception();
  }
  return parsed;
}

// With `keep_sheets` false the sheets' own glyph lists stay empty and the
// glyphs move into the merged collection. The Russian sheet is parsed on a
// second thread while this one parses the English sheet (unless that thread
// has not begun by then: util::SideTask); what follows
// (messages, rows, merge) happens here, in the sheets' order, as if they
// had been read one after the other.
LoadedSheets load(const std::filesystem::path& en_svg, const std::filesystem::path& ru_svg,
                  const std::vector<BaselineCorrection>& corrections, bool keep_sheets,
                  const SheetReporter& report, const ReadOptions& options) {
  LoadedSheets result;
  std::vector<bool> used(corrections.size(), false);
  const std::filesystem::path* paths[] = {&en_svg, &ru_svg};
  util::SideTask<ParsedSheet> ru_parsed([&] { return parse_sheet(ru_svg, options); });
  for (int index = 0; index < 2; ++index) {
    LoadedSheet sheet;
    sheet.sheet = SHEET_NAMES[index];
    sheet.path = paths[index]->string();
    ParsedSheet parsed = index == 0 ? parse_sheet(en_svg, options) : std::move(ru_parsed.get());
    if (report)
      for (const SheetMessage& m : parsed.messages) report(m);
    if (parsed.passed_on) std::rethrow_exception(parsed.passed_on);
    if (parsed.read) {
      sheet.glyphs = std::move(parsed.glyphs);
      sheet.read = true;
      if (keep_sheets)
        for (SheetMessage& m : parsed.messages)
          if (m.glyph.empty() || !sheet.glyphs.contains(m.glyph))
            sheet.unattached.push_back(std::move(m));
    } else {
      sheet.error = std::move(parsed.error);
      sheet.error_code = std::move(parsed.error_code);
      if (report) report(SheetMessage{SheetMessage::kSheetFailed, sheet.path, "", sheet.error, {}});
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
