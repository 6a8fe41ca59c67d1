// Loading the English and the Russian sheet into one glyph collection.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "font_app/svg_parser/budget.h"
#include "font_app/svg_parser/glyph.h"
#include "font_app/svg_parser/report.h"
#include "font_app/svg_parser/rows.h"

namespace svg_parser {

// The sheets' names, by the `sheet` number of their glyphs.
inline constexpr const char* SHEET_NAMES[] = {"en", "ru"};

// A baseline moved by the user: `offset` SVG units below the found one
// (negative: above), for the row of `sheet` ("en" or "ru") that held `chars`
// when the correction was made. `row` is that row's number then; it is kept
// for the user's sake and plays no part in finding the row again.
struct BaselineCorrection {
  std::string sheet;
  int row = 0;
  std::string chars;
  double offset = 0.0;
};

// A correction applies to the row whose characters are mostly the ones it
// was made for: more than half of the two sets together are shared. Rows of
// one sheet hold different characters, so at most one row can qualify, and
// a correction never moves to another row after a re-export.
bool correction_matches(const BaselineCorrection& correction, const SheetRow& row);

// One sheet as read: its rows and all its glyphs (also those the merge
// leaves out). `read` is false when the sheet could not be read.
struct LoadedSheet {
  std::string sheet;  // "en" or "ru"
  std::string path;
  bool read = false;
  std::string error;
  MessageCode error_code;  // its stable name and values (message_codes.h); may be empty
  std::vector<SheetRow> rows;
  GlyphCollection glyphs;
  // The sheet's warnings that no glyph of `glyphs` carries: those of the
  // sheet as a whole and those of glyphs left out (over a limit, or drawn
  // through a transform that cannot be inverted).
  std::vector<SheetMessage> unattached;
};

struct LoadedSheets {
  GlyphCollection glyphs;                   // both sheets merged, English first
  std::vector<LoadedSheet> sheets;          // English, then Russian
  std::vector<BaselineCorrection> dropped;  // corrections whose row is gone
};

// Reads both sheets, finds their rows, applies the baseline corrections and
// merges them, English first; a character both hold comes from the English
// sheet. A sheet that fails is reported (kind kSheetFailed, its path and the
// failure's text: the caller prints "Warning: could not parse {path}:
// {error}") and adds nothing; its corrections are kept (not dropped), since
// its rows are unknown. The warnings of each sheet are reported with its
// path. Never throws for a bad sheet; throws ReadStopped when the stop flag
// of `options` is set while it reads.
LoadedSheets load_sheets(const std::filesystem::path& en_svg, const std::filesystem::path& ru_svg,
                         const std::vector<BaselineCorrection>& corrections = {},
                         const SheetReporter& report = {}, const ReadOptions& options = {});

// The merged collection of load_sheets without corrections.
GlyphCollection load_glyphs(const std::filesystem::path& en_svg,
                            const std::filesystem::path& ru_svg, const SheetReporter& report = {},
                            const ReadOptions& options = {});

}  // namespace svg_parser
