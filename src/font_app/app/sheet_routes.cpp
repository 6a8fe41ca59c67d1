/*
 * Serves the drawn sheets as JSON and lets one row's baseline be moved or reset. Both routes load
 * the sheets through the session's glyph cache for a given set of settings and turn them into JSON
 * with the same function, so the page sees one shape either way. A correction is checked against a
 * snapshot of the sheets first, then merged into the settings inside a transaction, and the reply
 * is built from the sheets loaded with the saved settings. A baseline is stored as an offset from
 * the found one, not as an absolute position.
 */
#include "font_app/app/sheet_routes.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

#include "font_app/app/config_store.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/http_support.h"
#include "font_app/app/session.h"
#include "font_app/settings/baseline_corrections.h"
#include "font_app/settings/check.h"
#include "font_app/settings/schema.h"
#include "util/number_format.h"
#include "util/number_reading.h"

namespace app {

using json = nlohmann::ordered_json;

namespace {

double rounded(double v, int decimals = 2) {
  return util::round_to_decimals(v, decimals);
}

// The outline as path data with two decimals, as drawn on the sheet.
std::string sheet_path_data(const svg_parser::GlyphInfo& glyph) {
  // Each segment becomes its command letter followed by its points, each as a space and "x,y". A
  // segment without points adds the letter alone.
  std::string out;
  out.reserve(glyph.segments.size() * 24);
  for (const auto& seg : glyph.segments) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(seg.cmd);
    for (size_t i = 0; i < seg.points.size(); ++i) {
      out.push_back(' ');
      util::append_fixed(out, seg.points[i].x, 2);
      out.push_back(',');
      util::append_fixed(out, seg.points[i].y, 2);
    }
  }
  return out;
}

// Rounding affects the reply only; a correction's offset is worked out from the unrounded
// found_baseline of the loaded row.
json row_to_json(const svg_parser::SheetRow& row) {
  json j = json::object();
  j["row"] = row.row;
  j["top"] = rounded(row.top);
  j["bottom"] = rounded(row.bottom);
  j["found_baseline"] = rounded(row.found_baseline);
  j["baseline"] = rounded(row.baseline);
  j["uncertain"] = row.uncertain;
  j["corrected"] = row.corrected;
  j["chars"] = row.chars;
  return j;
}

// `index` is the sheet's position in LoadedSheets::sheets. It must be that position, since it is
// compared with the sheet number kept on the merged glyphs.
json sheet_to_json(const svg_parser::LoadedSheet& sheet, const svg_parser::GlyphCollection& merged,
                   int index) {
  json j = json::object();
  j["sheet"] = sheet.sheet;
  j["path"] = sheet.path;
  j["read"] = sheet.read;
  j["error"] = sheet.error;
  // The failure's name and values, from which the page words it.
  j["error_code"] = sheet.error_code.code;
  json error_params = json::object();
  for (const auto& [name, value] : sheet.error_code.params) error_params[name] = value;
  j["error_params"] = std::move(error_params);
  // Starting from inverted infinities lets the first glyph set all four bounds without a special
  // case.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  json glyphs = json::array();
  for (const auto& g : sheet.glyphs) {
    x0 = std::min(x0, g.bbox[0]);
    y0 = std::min(y0, g.bbox[1]);
    x1 = std::max(x1, g.bbox[2]);
    y1 = std::max(y1, g.bbox[3]);
    const svg_parser::GlyphInfo* in_font = merged.find(g.char_);
    json e = json::object();
    e["char"] = g.char_;
    e["row"] = g.row;
    e["bbox"] = json::array(
        {rounded(g.bbox[0]), rounded(g.bbox[1]), rounded(g.bbox[2]), rounded(g.bbox[3])});
    e["d"] = sheet_path_data(g);
    // When both sheets draw the same character, `merged` yields one glyph for it, so only the
    // sheet that glyph came from reports true. A character missing from `merged` gives false.
    e["in_font"] = in_font != nullptr && in_font->sheet == index;
    glyphs.push_back(std::move(e));
  }
  // Without glyphs the bounds are still infinite, which JSON cannot express, so an empty sheet
  // reports a zero extent.
  j["extent"] = sheet.glyphs.empty()
                    ? json::array({0, 0, 0, 0})
                    : json::array({rounded(x0), rounded(y0), rounded(x1), rounded(y1)});
  json rows = json::array();
  for (const auto& r : sheet.rows) rows.push_back(row_to_json(r));
  j["rows"] = std::move(rows);
  j["glyphs"] = std::move(glyphs);
  return j;
}

void get_sheets_route(EditorSession& s, const httplib::Request&, httplib::Response& res) {
  const Config config = s.store().load();
  reply_json(res, sheets_to_json(*s.glyphs().sheets(config)));
}

// {"sheet": "en"|"ru", "row": n, "baseline": y} moves the row's baseline to
// y (SVG units); {"sheet", "row", "reset": true} returns it to the found one.
// Corrections whose row is gone are dropped from the settings on the way.
void post_baseline_correction(EditorSession& s, const json& body, httplib::Response& res) {
  auto sheet_it = body.find("sheet");
  // The type is tested before the comparison with the known names, so the string read below cannot
  // throw on another JSON type.
  if (sheet_it == body.end() || !sheet_it->is_string() ||
      (*sheet_it != svg_parser::SHEET_NAMES[0] && *sheet_it != svg_parser::SHEET_NAMES[1]))
    throw RequestError(400, "sheet must be \"en\" or \"ru\"").with_code(error_code::kSheetUnknown);
  const std::string sheet_name = sheet_it->get<std::string>();
  auto row_it = body.find("row");
  if (row_it == body.end() || !row_it->is_number_integer())
    throw RequestError(400, "row must be a row number").with_code(error_code::kRowNotNumber);
  // A number beyond 64 bits is no row; it is named as given.
  if (row_it->is_number_unsigned() &&
      row_it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    throw RequestError(
        400, json{{"row", fmt::format("The {} sheet has no row {}", sheet_name, row_it->dump())}})
        .with_code(error_code::kRowNotFound, json{{"sheet", sheet_name}, {"row", row_it->dump()}});
  // The value fits, as larger unsigned numbers were refused above. Negative ones pass here and are
  // refused by the range check once the sheet is known.
  const auto row_number = row_it->get<std::int64_t>();
  // With a truthy "reset" any "baseline" in the body is ignored, and the 0.0 below is never used
  // as a position.
  const bool reset = body.contains("reset") && !is_falsy(body["reset"]);
  double baseline = 0.0;
  if (!reset) {
    auto b = body.find("baseline");
    std::optional<double> v;
    if (b != body.end()) v = util::read_number(*b);
    if (!v)
      throw RequestError(400, "baseline must be a number (SVG units)")
          .with_code(error_code::kBaselineNotNumber);
    baseline = *v;
  }

  // The sheets as they are now, read outside the settings lock; the
  // correction is then applied to the settings as they are then.
  const SharedSheets sheets = s.glyphs().sheets(s.store().load());
  // `sheet`, and `row` further down, refer into the snapshot held by `sheets`, which must
  // therefore outlive their use.
  const svg_parser::LoadedSheet* sheet = nullptr;
  for (const auto& one : sheets->sheets)
    if (one.sheet == sheet_name) sheet = &one;
  if (!sheet || !sheet->read)
    throw RequestError(400, fmt::format("The {} sheet could not be read", sheet_name))
        .with_code(error_code::kSheetUnreadable, json{{"sheet", sheet_name}});
  // Rows are addressed by zero-based index: a sheet with 5 rows accepts 0 to 4.
  if (row_number < 0 || row_number >= static_cast<std::int64_t>(sheet->rows.size()))
    throw RequestError(
        400, json{{"row", fmt::format("The {} sheet has no row {}", sheet_name, row_number)}})
        .with_code(error_code::kRowNotFound, json{{"sheet", sheet_name}, {"row", row_number}});
  const svg_parser::SheetRow& row = sheet->rows[static_cast<size_t>(row_number)];
  if (!reset) {
    // Within the extent of the sheet's glyphs, widened by a margin.
    double y0 = row.found_baseline, y1 = row.found_baseline;
    // Starting from the found baseline keeps it inside the range even if it lies beyond every
    // glyph box.
    for (const auto& g : sheet->glyphs) {
      y0 = std::min(y0, g.bbox[1]);
      y1 = std::max(y1, g.bbox[3]);
    }
    // For glyphs from y 100 to 900 the margin is the larger of the fixed minimum and 800 times the
    // share, so a sheet of small height still leaves room to move.
    const double margin =
        std::max(settings::kBaselineMarginMin, (y1 - y0) * settings::kBaselineMarginShare);
    // Written as a negated "within" test so that a NaN is refused too.
    if (!(baseline >= y0 - margin && baseline <= y1 + margin))
      throw RequestError(
          400, json{{"baseline", fmt::format("baseline must lie within {} to {} on the {} sheet",
                                             util::format_shortest(y0 - margin),
                                             util::format_shortest(y1 + margin), sheet_name)}})
          .with_code(error_code::kBaselineOutOfRange,
                     json{{"sheet", sheet_name},
                          {"min", util::format_shortest(y0 - margin)},
                          {"max", util::format_shortest(y1 + margin)}});
  }

  // Carries the saved settings out of the block, so that the sheets are loaded for the reply after
  // the transaction has ended.
  Config saved;
  {
    SettingsStore::Transaction tx(s.store());
    Config& cfg = tx.config();

    // Keep the corrections that still apply, except this row's own.
    json kept = json::array();
    for (const auto& c : settings::baseline_corrections_from_config(cfg)) {
      bool dropped = false;
      // `dropped` comes from the snapshot, while the corrections are read from the current
      // settings. Matching sheet, characters and exact offset removes just those found stale then;
      // one with another offset stored since is kept.
      for (const auto& d : sheets->dropped)
        if (d.sheet == c.sheet && d.chars == c.chars && d.offset == c.offset) dropped = true;
      if (dropped) continue;
      // The row's old correction goes in both cases: a reset ends here, and a move adds its
      // replacement below, so corrections do not pile up for one row.
      if (c.sheet == sheet_name && svg_parser::correction_matches(c, row)) continue;
      kept.push_back(settings::to_json(c));
    }
    // A found baseline of 700 moved to 712.5 stores 12.5, which is downwards in SVG units. Moving
    // it to exactly 700 gives 0 and stores nothing, the same result as a reset.
    const double offset = baseline - row.found_baseline;
    if (!reset && offset != 0.0) {
      svg_parser::BaselineCorrection c{sheet_name, row.row, row.chars, offset};
      kept.push_back(settings::to_json(c));
    }
    cfg["baseline_corrections"] = std::move(kept);
    // The complete new list is checked before saving; a refusal throws past tx.save().
    if (auto p = settings::posted_value_check(settings::setting("baseline_corrections"),
                                              cfg["baseline_corrections"]))
      throw value_refused("baseline_corrections", *p);
    tx.save();
    saved = cfg;
  }

  json reply = json::object();
  reply["ok"] = true;
  // Only the "sheets" member is passed on; the list of dropped corrections is left to GET
  // /api/sheets.
  reply["sheets"] = sheets_to_json(*s.glyphs().sheets(saved))["sheets"];
  reply_json(res, reply);
}

}  // namespace

json sheets_to_json(const svg_parser::LoadedSheets& sheets) {
  json j = json::object();
  json list = json::array();
  for (size_t i = 0; i < sheets.sheets.size(); ++i)
    list.push_back(sheet_to_json(sheets.sheets[i], sheets.glyphs, static_cast<int>(i)));
  j["sheets"] = std::move(list);
  json dropped = json::array();
  for (const auto& c : sheets.dropped) dropped.push_back(settings::to_json(c));
  j["dropped"] = std::move(dropped);
  return j;
}

// Each handler captures the shared pointer by value, so the session lives as long as the server
// keeps the handlers.
void register_sheet_routes(httplib::Server& server, std::shared_ptr<EditorSession> session) {
  server.Get("/api/sheets", [session](const httplib::Request& req, httplib::Response& res) {
    get_sheets_route(*session, req, res);
  });
  post_json(server, "/api/baseline-correction",
            [session](const json& body, httplib::Response& res) {
              post_baseline_correction(*session, body, res);
            });
}

}  // namespace app
