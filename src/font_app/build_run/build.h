// The build run: metrics and uniform scale from the configuration, then the
// OTF, the TTF and the WOFF2 made from the TTF on disk.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "font_app/compiler/diagnostics.h"
#include "font_app/compiler/file_names.h"
#include "font_app/settings/record.h"
#include "font_app/svg_parser/glyph.h"
#include "util/coded_error.h"

namespace font_builder {

// One failed step: "OTF", "TTF", "WOFF2", "Web kit" or "TTF hinting", and
// what it failed with: the English text and, where the failure has one, its
// stable name and values (util::failure_code).
struct BuildFailure {
  std::string step;
  std::string detail;
  util::FailureCode detail_code;
};

struct BuildResult {
  // One text per failed format, "{FORMAT}: {error}", in the order OTF, TTF, WOFF2.
  std::vector<std::string> errors;
  // The same failures, one per text of `errors` and in its order.
  std::vector<BuildFailure> failures;
  // Format ("otf", "ttf", "woff2") and the path written, in that order.
  std::vector<std::pair<std::string, std::string>> files;
  // The uniform scale rounded to five decimals.
  double scale = 0.0;

  bool has_file(std::string_view format) const;
  // {"errors": [...], "files": {...}, "scale": ...}
  nlohmann::ordered_json to_json() const;
};

// Where a build's lines go. `line`: the progress lines ("  Scale: ...",
// "  OTF saved: ...", "  TTF skip 'x': ..."), each format's lines together
// and in the order OTF, TTF, WOFF2, web kit, hinting (the command-line
// compiler prints them on standard output). `failure`: for each failed
// step, "{STEP} build failed: {exception type}: {error}" (standard error).
struct BuildSink {
  LineSink line;
  LineSink failure;
};

// Builds the three fonts into `output_dir`. A failing format becomes an
// error text and the others still run (no WOFF2 without a TTF); a failure
// before the first format is thrown: settings::SettingsError for settings
// no font can hold (settings::require_buildable), others for values of the
// wrong kind.
BuildResult build_fonts(const svg_parser::GlyphCollection& glyphs,
                        const settings::FontSettings& config, const std::string& output_dir,
                        const BuildSink& sink = {});

// Reads the TrueType file at `ttf_path` and writes it as WOFF2 to
// `woff2_path` (its folder is created when missing); reports
// "  WOFF2 saved: {path}". Failures are thrown.
void build_woff2_from_ttf(const std::string& ttf_path, const std::string& woff2_path,
                          const LineSink& log = {});

}  // namespace font_builder
