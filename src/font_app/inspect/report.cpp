#include "font_app/inspect/report.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
// Boost 1.74's rescale policy trips GCC 12's -Wmaybe-uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>
#pragma GCC diagnostic pop
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "font_app/inspect/font_outlines.h"
#include "font_app/inspect/report_codes.h"
#include "util/utf8.h"

namespace font_builder {

namespace bg = boost::geometry;

namespace {

using BgPoint = bg::model::d2::point_xy<double>;
// Counter-clockwise, closed rings: every ring is put into this orientation
// before the set operations, whatever its direction in the font.
using BgRing = bg::model::ring<BgPoint, false, true>;
using json = nlohmann::ordered_json;
namespace code = report_code;

ReportCheck check(std::string id, std::string status, std::string_view code, json params,
                  std::string message, std::vector<std::string> glyphs = {}) {
  return ReportCheck{std::move(id),     std::move(status), std::move(message),
                     std::move(glyphs), std::string(code), std::move(params)};
}

// A message that names no values.
ReportCheck check(std::string id, std::string status, std::string_view code, const char* message,
                  std::vector<std::string> glyphs = {}) {
  return check(std::move(id), std::move(status), code, json::object(), std::move(message),
               std::move(glyphs));
}

// The characters of each glyph, from the character map.
std::map<int, std::vector<uint32_t>> characters_by_glyph(const FontFacts& f) {
  std::map<int, std::vector<uint32_t>> out;
  for (const auto& [cp, gid] : f.cmap) out[gid].push_back(cp);
  return out;
}

// How a glyph is named in a check: its characters, or its glyph name when
// no character maps to it.
std::vector<std::string> labels(const FontFacts& f,
                                const std::map<int, std::vector<uint32_t>>& chars,
                                const std::vector<int>& gids) {
  std::vector<std::string> out;
  for (int gid : gids) {
    auto it = chars.find(gid);
    if (it == chars.end()) {
      out.push_back(f.glyphs[static_cast<size_t>(gid)].name.empty()
                        ? fmt::format("glyph {}", gid)
                        : f.glyphs[static_cast<size_t>(gid)].name);
      continue;
    }
    for (uint32_t cp : it->second) out.push_back(util::encode_utf8(static_cast<char32_t>(cp)));
  }
  return out;
}

std::string joined(const std::vector<std::string>& items, std::string_view sep = " ") {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : std::string(sep)) + s;
  return out;
}

std::string count_text(size_t n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

int num(double v) {
  return static_cast<int>(std::lround(v));
}

ReportCheck check_notdef(const FontFacts& f) {
  if (!f.glyphs.empty() && !f.glyphs[0].contours.empty())
    return check("notdef", "pass", code::kNotdefDrawn,
                 ".notdef is drawn, so missing characters show as a box.");
  return check("notdef", "fail", code::kNotdefEmpty,
               ".notdef is empty, so characters missing from the font show as nothing.",
               {".notdef"});
}

ReportCheck check_space(const FontFacts& f) {
  auto sp = f.cmap.find(0x20), nb = f.cmap.find(0xA0);
  if (sp == f.cmap.end())
    return check("space", "fail", code::kSpaceMissing, "The font has no space (U+0020).", {" "});
  const FactGlyph& space = f.glyphs[static_cast<size_t>(sp->second)];
  if (!space.contours.empty())
    return check("space", "fail", code::kSpaceNotBlank, "The space (U+0020) is not blank.", {" "});
  if (nb == f.cmap.end())
    return check("space", "warn", code::kNbspMissing,
                 "The no-break space (U+00A0) is missing, so text that uses it falls back to "
                 "another font.",
                 {"\u00A0"});
  const FactGlyph& nbsp = f.glyphs[static_cast<size_t>(nb->second)];
  if (!nbsp.contours.empty())
    return check("space", "fail", code::kNbspNotBlank, "The no-break space (U+00A0) is not blank.",
                 {"\u00A0"});
  if (nbsp.advance != space.advance)
    return check("space", "fail", code::kSpaceWidthsDiffer,
                 json{{"space", space.advance}, {"nbsp", nbsp.advance}},
                 fmt::format("The space and the no-break space differ in width ({} and {} units).",
                             space.advance, nbsp.advance),
                 {" ", "\u00A0"});
  return check("space", "pass", code::kSpaceOk, json{{"space", space.advance}},
               fmt::format("The space and the no-break space are blank and equal ({} units).",
                           space.advance));
}

ReportCheck check_win_metrics(const FontFacts& f,
                              const std::map<int, std::vector<uint32_t>>& chars) {
  if (!f.has_os2) return check("win_metrics", "fail", code::kNoOs2, "The font has no OS/2 table.");
  double top = 0, bottom = 0;
  std::vector<int> beyond;
  for (size_t i = 0; i < f.glyphs.size(); ++i) {
    const auto& g = f.glyphs[i];
    if (!g.has_bounds) continue;
    top = std::max(top, g.y_max);
    bottom = std::min(bottom, g.y_min);
    if (g.y_max > f.win_ascent || -g.y_min > f.win_descent) beyond.push_back(static_cast<int>(i));
  }
  json params{{"ascent", f.win_ascent},
              {"descent", f.win_descent},
              {"bottom", num(bottom)},
              {"top", num(top)}};
  if (beyond.empty())
    return check(
        "win_metrics", "pass", code::kWinMetricsOk, std::move(params),
        fmt::format("usWinAscent {} and usWinDescent {} cover every glyph (from {} to {}).",
                    f.win_ascent, f.win_descent, num(bottom), num(top)));
  params["n"] = beyond.size();
  return check("win_metrics", "fail", code::kWinMetricsClip, std::move(params),
               fmt::format("usWinAscent {} and usWinDescent {} do not cover the glyphs (from {} to "
                           "{}), so Windows clips {}.",
                           f.win_ascent, f.win_descent, num(bottom), num(top),
                           count_text(beyond.size(), "glyph", "glyphs")),
               labels(f, chars, beyond));
}

ReportCheck check_vertical_extent(const FontFacts& f,
                                  const std::map<int, std::vector<uint32_t>>& chars) {
  std::vector<int> beyond;
  for (size_t i = 1; i < f.glyphs.size(); ++i) {
    const auto& g = f.glyphs[i];
    if (g.has_bounds && (g.y_max > f.hhea_ascender || g.y_min < f.hhea_descender))
      beyond.push_back(static_cast<int>(i));
  }
  json params{{"descender", f.hhea_descender}, {"ascender", f.hhea_ascender}};
  if (beyond.empty())
    return check("vertical_extent", "pass", code::kExtentOk, std::move(params),
                 fmt::format("Every glyph stays between the descender ({}) and the ascender ({}).",
                             f.hhea_descender, f.hhea_ascender));
  params["n"] = beyond.size();
  return check(
      "vertical_extent", "warn", code::kExtentBeyond, std::move(params),
      fmt::format("{} reach above the ascender ({}) or below the descender ({}), so they "
                  "may touch the lines above and below.",
                  count_text(beyond.size(), "glyph", "glyphs"), f.hhea_ascender, f.hhea_descender),
      labels(f, chars, beyond));
}

ReportCheck check_empty_letters(const FontFacts& f) {
  std::vector<std::string> empty;
  for (const auto& [cp, gid] : f.cmap) {
    const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    const bool letter = cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO;
    if (letter && f.glyphs[static_cast<size_t>(gid)].contours.empty())
      empty.push_back(util::encode_utf8(static_cast<char32_t>(cp)));
  }
  if (empty.empty())
    return check("empty_letters", "pass", code::kLettersDrawn, "Every letter has an outline.");
  return check("empty_letters", "fail", code::kLettersEmpty, json{{"n", empty.size()}},
               fmt::format("{} no outline and show as blanks.",
                           count_text(empty.size(), "letter has", "letters have")),
               empty);
}

// Cyrillic and Greek letters that are drawn like a Latin one by design.
char32_t look_alike_class(char32_t cp) {
  static const std::map<char32_t, char32_t> classes = {
      {U'А', U'A'}, {U'В', U'B'}, {U'Е', U'E'}, {U'К', U'K'}, {U'М', U'M'}, {U'Н', U'H'},
      {U'О', U'O'}, {U'Р', U'P'}, {U'С', U'C'}, {U'Т', U'T'}, {U'Х', U'X'}, {U'а', U'a'},
      {U'е', U'e'}, {U'о', U'o'}, {U'р', U'p'}, {U'с', U'c'}, {U'х', U'x'}, {U'у', U'y'},
      {U'І', U'I'}, {U'і', U'i'}, {U'Ј', U'J'}, {U'ј', U'j'}, {U'Ѕ', U'S'}, {U'ѕ', U's'},
      {U'Ԛ', U'Q'}, {U'ԛ', U'q'}, {U'Ԝ', U'W'}, {U'ԝ', U'w'}, {U'Ү', U'Y'}, {U'Ё', U'Ë'},
      {U'ё', U'ë'}, {U'Ї', U'Ï'}, {U'ї', U'ï'}, {U'һ', U'h'}, {U'Ӏ', U'I'}, {U'ӏ', U'l'},
      {U'Α', U'A'}, {U'Β', U'B'}, {U'Ε', U'E'}, {U'Ζ', U'Z'}, {U'Η', U'H'}, {U'Ι', U'I'},
      {U'Κ', U'K'}, {U'Μ', U'M'}, {U'Ν', U'N'}, {U'Ο', U'O'}, {U'Ρ', U'P'}, {U'Τ', U'T'},
      {U'Υ', U'Y'}, {U'Χ', U'X'}, {U'ο', U'o'}};
  auto it = classes.find(cp);
  return it == classes.end() ? cp : it->second;
}

ReportCheck check_duplicates(const FontFacts& f,
                             const std::map<int, std::vector<uint32_t>>& chars) {
  // The outline as text, moved so that its left edge is at x = 0 (the same
  // drawing with other side bearings is still the same drawing).
  std::map<std::string, std::vector<int>> by_outline;
  for (size_t i = 1; i < f.glyphs.size(); ++i) {
    const auto& g = f.glyphs[i];
    if (g.contours.empty() || !chars.count(static_cast<int>(i))) continue;
    std::string key;
    for (const auto& c : g.contours) {
      for (size_t k = 0; k < c.points.size(); ++k)
        key +=
            fmt::format("{}{},{} ", c.kinds[k], num(c.points[k].x - g.x_min), num(c.points[k].y));
      key += "|";
    }
    by_outline[key].push_back(static_cast<int>(i));
  }
  std::vector<std::string> groups, glyphs;
  for (const auto& [key, gids] : by_outline) {
    if (gids.size() < 2) continue;
    std::set<char32_t> classes;
    for (int gid : gids)
      for (uint32_t cp : chars.at(gid)) classes.insert(look_alike_class(static_cast<char32_t>(cp)));
    // Case partners share a glyph already, so a group of one look-alike
    // class per case is expected: A and Cyrillic А drawn the same.
    std::set<char32_t> folded;
    for (char32_t c : classes)
      folded.insert(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    if (folded.size() == 1) continue;
    const auto names = labels(f, chars, gids);
    groups.push_back(joined(names, "/"));
    glyphs.insert(glyphs.end(), names.begin(), names.end());
  }
  if (groups.empty())
    return check("duplicates", "pass", code::kNoDuplicates,
                 "No two characters share an outline, apart from Latin, Cyrillic and Greek "
                 "look-alikes.");
  return check(
      "duplicates", "warn", code::kDuplicates,
      json{{"n", groups.size()}, {"groups", joined(groups, ", ")}},
      fmt::format("{} drawn the same under different characters: {}.",
                  count_text(groups.size(), "outline is", "outlines are"), joined(groups, ", ")),
      glyphs);
}

BgRing ring_of(const FactContour& c) {
  BgRing r;
  for (const auto& p : c.polygon) r.push_back(BgPoint(p.x, p.y));
  if (!r.empty()) r.push_back(r.front());
  return r;
}

// Positive for counter-clockwise (y up).
double signed_area(const FactContour& c) {
  double a = 0;
  const auto& p = c.polygon;
  for (size_t i = 0, n = p.size(); i < n; ++i) {
    const auto& q = p[i];
    const auto& r = p[(i + 1) % n];
    a += q.x * r.y - r.x * q.y;
  }
  return a / 2;
}

struct ContourFindings {
  std::vector<int> wrong_direction;
  std::vector<int> overlapping;
};

ContourFindings contour_findings(const FontFacts& f) {
  ContourFindings out;
  for (size_t gi = 0; gi < f.glyphs.size(); ++gi) {
    const auto& g = f.glyphs[gi];
    std::vector<BgRing> rings;
    std::vector<double> areas;
    for (const auto& c : g.contours) {
      if (c.polygon.size() < 3) continue;
      const double a = signed_area(c);
      if (a == 0) continue;
      BgRing r = ring_of(c);
      bg::correct(r);
      rings.push_back(std::move(r));
      areas.push_back(a);
    }
    if (rings.empty()) continue;
    bool wrong = false, overlap = false;
    for (size_t i = 0; i < rings.size(); ++i) {
      // Nesting depth: how many other contours hold this one. Outer
      // contours (even depth) run clockwise in TrueType and
      // counter-clockwise in CFF; holes run the other way.
      int depth = 0;
      for (size_t j = 0; j < rings.size(); ++j) {
        if (i == j) continue;
        if (bg::within(rings[i], rings[j]))
          ++depth;
        else if (!overlap && (bg::overlaps(rings[i], rings[j]) || bg::crosses(rings[i], rings[j])))
          overlap = true;
      }
      const bool outer = depth % 2 == 0;
      const bool ccw = areas[i] > 0;
      const bool expected_ccw = f.cff ? outer : !outer;
      if (ccw != expected_ccw) wrong = true;
      if (!overlap && bg::intersects(rings[i])) overlap = true;  // crosses itself
    }
    if (wrong) out.wrong_direction.push_back(static_cast<int>(gi));
    if (overlap) out.overlapping.push_back(static_cast<int>(gi));
  }
  return out;
}

std::vector<ReportCheck> check_contours(const FontFacts& f,
                                        const std::map<int, std::vector<uint32_t>>& chars) {
  const ContourFindings found = contour_findings(f);
  std::vector<ReportCheck> out;
  const char* rule = f.cff ? "outer contours counter-clockwise, holes clockwise"
                           : "outer contours clockwise, holes counter-clockwise";
  if (found.wrong_direction.empty())
    out.push_back(check("direction", "pass", f.cff ? code::kDirectionOkCff : code::kDirectionOkTtf,
                        json::object(),
                        fmt::format("Every contour runs in the usual direction ({}).", rule)));
  else
    out.push_back(check(
        "direction", "warn", f.cff ? code::kDirectionWrongCff : code::kDirectionWrongTtf,
        json{{"n", found.wrong_direction.size()}},
        fmt::format("{} contours in the wrong direction (the rule is {}); "
                    "counters may fill in or render poorly.",
                    count_text(found.wrong_direction.size(), "glyph has", "glyphs have"), rule),
        labels(f, chars, found.wrong_direction)));
  if (found.overlapping.empty())
    out.push_back(check("overlap", "pass", code::kNoOverlap, "No glyph has overlapping contours."));
  else
    out.push_back(
        check("overlap", "warn", code::kOverlap, json{{"n", found.overlapping.size()}},
              fmt::format("{} overlapping contours, which some renderers show with "
                          "seams or holes.",
                          count_text(found.overlapping.size(), "glyph has", "glyphs have")),
              labels(f, chars, found.overlapping)));
  return out;
}

ReportCheck check_names(const FontFacts& f) {
  static const std::pair<int, const char*> ids[] = {{1, "family name"},
                                                    {2, "style name"},
                                                    {4, "full name"},
                                                    {16, "typographic family name"},
                                                    {17, "typographic style name"}};
  std::vector<std::string> problems, values;
  for (const auto& [id, what] : ids) {
    auto it = f.names.find(id);
    if (it == f.names.end()) continue;
    const auto decoded = util::decode_utf8(it->second);
    if (!decoded || decoded->empty()) continue;
    const std::u32string& t = *decoded;
    auto blank = [](char32_t c) {
      const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
      return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_CC ||
             cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
    };
    bool stray = blank(t.front()) || blank(t.back());
    for (size_t i = 0; i < t.size() && !stray; ++i) {
      if (blank(t[i]) && t[i] != U' ') stray = true;
      if (i > 0 && blank(t[i]) && blank(t[i - 1])) stray = true;
    }
    if (stray) {
      problems.push_back(fmt::format("{} \"{}\"", what, it->second));
      values.push_back(fmt::format("\"{}\"", it->second));
    }
  }
  if (problems.empty())
    return check("names", "pass", code::kNamesClean,
                 "The family and style names have no stray blanks.");
  return check("names", "fail", code::kNamesStray, json{{"names", joined(values, ", ")}},
               fmt::format("Stray blanks (at an end, doubled, or not a plain blank) in the {}.",
                           joined(problems, ", ")));
}

// The median of the tops of the glyphs for `cps` that the font draws.
std::optional<std::pair<double, std::vector<int>>> measured_top(
    const FontFacts& f, std::initializer_list<uint32_t> cps) {
  std::vector<double> tops;
  std::vector<int> gids;
  for (uint32_t cp : cps) {
    auto it = f.cmap.find(cp);
    if (it == f.cmap.end()) continue;
    const auto& g = f.glyphs[static_cast<size_t>(it->second)];
    if (!g.has_bounds) continue;
    tops.push_back(g.y_max);
    gids.push_back(it->second);
  }
  if (tops.empty()) return std::nullopt;
  std::sort(tops.begin(), tops.end());
  const size_t n = tops.size();
  const double median = n % 2 ? tops[n / 2] : (tops[n / 2 - 1] + tops[n / 2]) / 2;
  return std::make_pair(median, gids);
}

ReportCheck check_heights(const FontFacts& f, const std::map<int, std::vector<uint32_t>>& chars) {
  // H alone when it is there; otherwise the median of the flat-topped capitals.
  auto cap = measured_top(f, {U'H'});
  if (!cap) cap = measured_top(f, {U'I', U'E', U'T', U'Н', U'П', U'Т'});
  auto x = measured_top(f, {U'x'});
  if (!x) x = measured_top(f, {U'х'});
  const double tolerance = std::max(2.0, f.units_per_em / 100.0);
  std::vector<std::string> off, ok;
  std::vector<int> gids;
  bool cap_off = false, x_off = false;
  json params = json::object();
  auto compare = [&](const char* field, int stated, const auto& measured, const char* what,
                     const char* param, bool& is_off) {
    if (!measured) return;
    const int m = num(measured->first);
    params[fmt::format("{}_stated", param)] = stated;
    params[fmt::format("{}_measured", param)] = m;
    if (std::abs(stated - measured->first) > tolerance) {
      is_off = true;
      off.push_back(fmt::format("{} is {} but the {} measure {}", field, stated, what, m));
      gids.insert(gids.end(), measured->second.begin(), measured->second.end());
    } else {
      ok.push_back(fmt::format("{} {}", field, stated));
    }
  };
  compare("sCapHeight", f.cap_height, cap, "capitals", "cap", cap_off);
  compare("sxHeight", f.x_height, x, "small letters", "x", x_off);
  if (!off.empty())
    return check("heights", "warn",
                 cap_off && x_off ? code::kHeightsOff
                 : cap_off        ? code::kCapHeightOff
                                  : code::kXHeightOff,
                 std::move(params), fmt::format("OS/2 {}.", joined(off, "; ")),
                 labels(f, chars, gids));
  if (ok.empty())
    return check("heights", "pass", code::kHeightsUnmeasured,
                 "The font has no H, I, E, T, Н, П, Т or x, х to measure its heights from.");
  return check("heights", "pass",
               cap && x ? code::kHeightsMatch
               : cap    ? code::kCapHeightMatches
                        : code::kXHeightMatches,
               std::move(params),
               fmt::format("OS/2 {} match the measured glyphs.", joined(ok, " and ")));
}

}  // namespace

std::vector<ReportCheck> font_checks(const FontFacts& f) {
  const auto chars = characters_by_glyph(f);
  std::vector<ReportCheck> out;
  out.push_back(check_notdef(f));
  out.push_back(check_space(f));
  out.push_back(check_win_metrics(f, chars));
  out.push_back(check_vertical_extent(f, chars));
  out.push_back(check_empty_letters(f));
  out.push_back(check_duplicates(f, chars));
  for (auto& c : check_contours(f, chars)) out.push_back(std::move(c));
  out.push_back(check_names(f));
  out.push_back(check_heights(f, chars));
  return out;
}

FontReport make_font_report(const std::vector<ReportFile>& files, const Sanitizer& sanitize) {
  FontReport report;
  for (const auto& file : files) {
    const std::string name = std::filesystem::path(file.path).filename().string();
    const SanitizerVerdict v = sanitize(file.path);
    const json file_param{{"file", name}};
    if (!v.ran)
      report.checks.push_back(check("ots", "warn", code::kOtsNotRun, file_param,
                                    fmt::format("{} was not checked by the OpenType Sanitizer "
                                                "(ots-sanitize is not installed).",
                                                name)));
    else if (v.passed)
      report.checks.push_back(check("ots", "pass", code::kOtsPass, file_param,
                                    fmt::format("{} passes the OpenType Sanitizer.", name)));
    else
      report.checks.push_back(check(
          "ots", "fail", v.detail.empty() ? code::kOtsFail : code::kOtsFailDetail,
          v.detail.empty() ? file_param : json{{"file", name}, {"detail", v.detail}},
          fmt::format("{} is rejected by the OpenType Sanitizer, so browsers will not load it{}",
                      name, v.detail.empty() ? "." : ": " + v.detail)));
  }
  const ReportFile* source = nullptr;
  for (const char* format : {"ttf", "otf"})
    for (const auto& file : files)
      if (!source && file.format == format) source = &file;
  if (!source) return report;
  const FontFacts facts = read_font_facts_with_outlines(read_file_bytes(source->path));
  report.checked = std::filesystem::path(source->path).filename().string();
  for (auto& c : font_checks(facts)) report.checks.push_back(std::move(c));
  std::set<uint32_t> cps;
  for (const auto& [cp, gid] : facts.cmap) cps.insert(cp);
  report.languages = language_support(cps);
  return report;
}

nlohmann::ordered_json font_report_json(const FontReport& report) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["checked"] = report.checked;
  j["checks"] = nlohmann::ordered_json::array();
  for (const auto& c : report.checks) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["id"] = c.id;
    item["status"] = c.status;
    item["message"] = c.message;
    item["glyphs"] = c.glyphs;
    item["code"] = c.code;
    item["params"] = c.params;
    j["checks"].push_back(std::move(item));
  }
  j["languages"] = language_support_json(report.languages);
  return j;
}

}  // namespace font_builder
