// Glyph sheets: element ids turned into characters, and the walk over one
// sheet that collects its glyphs in document order.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "font_app/svg_parser/budget.h"
#include "font_app/svg_parser/glyph.h"
#include "font_app/svg_parser/report.h"

namespace svg_parser {

// A sheet that cannot be read: the file, its XML, or its structure. The
// message is the text of the sheet's warning line.
// `code` names the failure (message_codes.h) for a page that words it.
class SheetError : public std::runtime_error {
 public:
  explicit SheetError(const std::string& message, MessageCode code = {})
      : std::runtime_error(message), code(std::move(code)) {}
  MessageCode code;
};

// Elements nested deeper than this below the root make the sheet fail.
inline constexpr int MAX_ELEMENT_DEPTH = 512;

// The character an id names (UTF-8, one code point), or nullopt.
std::optional<std::string> id_to_char(std::string_view glyph_id);

// Reads one sheet. Throws SheetError for an unreadable file, XML that is not
// well-formed or nested too deeply, and PathDataError (from parse_path) for
// the path data of a glyph's own path that fails to parse. What cannot be
// drawn faithfully goes to `report` as warnings (and into the glyphs'
// `warnings`); the sheet field of those messages is left empty. A glyph
// whose work passes a limit of `options` is left out with a warning; when
// the options' stop flag is set, the read ends with ReadStopped.
GlyphCollection parse_svg_file(const std::filesystem::path& svg_path,
                               const SheetReporter& report = {}, const ReadOptions& options = {});

// The same walk over a sheet held in memory.
GlyphCollection parse_svg_text(std::string_view svg_text, const SheetReporter& report = {},
                               const ReadOptions& options = {});

}  // namespace svg_parser
