// The font report: what a font validator would say about the written
// files, as a list of checks, plus the languages the font covers.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "font_app/inspect/font_facts.h"
#include "font_app/inspect/languages.h"

namespace font_builder {

struct ReportCheck {
  std::string id;                   // "ots", "notdef", "space", "win_metrics", ...
  std::string status;               // "pass", "warn" or "fail"
  std::string message;              // one plain sentence, in English
  std::vector<std::string> glyphs;  // the characters concerned (a glyph name where none maps)
  // The message's stable name (report_codes.h) and the values it names, for
  // a reader that words it in another language.
  std::string code;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
};

// What the OpenType Sanitizer said about one file.
struct SanitizerVerdict {
  bool ran = false;  // false: the sanitizer is not installed
  bool passed = false;
  std::string detail;  // its message when it refused the file
};
using Sanitizer = std::function<SanitizerVerdict(const std::string& path)>;

struct ReportFile {
  std::string format;  // "otf", "ttf", "woff2"
  std::string path;
};

struct FontReport {
  std::string checked;  // the file name whose outlines and tables were checked
  std::vector<ReportCheck> checks;
  LanguageSupport languages;
};

// The checks that read the font itself, in this order: .notdef drawn; space
// and no-break space; usWinAscent/usWinDescent against the real bounds;
// glyphs beyond the ascender or descender; letters without outline;
// duplicate outlines; contour direction; overlapping contours; stray blanks
// in the names; OS/2 cap and x height against the measured ones.
std::vector<ReportCheck> font_checks(const FontFacts& facts);

// One "ots" check per file (the sanitizer is asked about each), then
// font_checks of the TTF (the OTF when there is no TTF), then the languages
// of its character map. Throws when the font cannot be read at all.
FontReport make_font_report(const std::vector<ReportFile>& files, const Sanitizer& sanitize);

// {"checked": ..., "checks": [{"id", "status", "message", "glyphs", "code", "params"}, ...],
//  "languages": {...}}
nlohmann::ordered_json font_report_json(const FontReport& report);

}  // namespace font_builder
