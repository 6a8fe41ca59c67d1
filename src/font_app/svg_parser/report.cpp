/*
 * Formats a reader message as text for printing, its form chosen by kind first, then by glyph.
 */
#include "font_app/svg_parser/report.h"

#include <fmt/format.h>

#include "util/unicode.h"

namespace svg_parser {

std::string message_line(const SheetMessage& m) {
  // Tested before the glyph, so a failed sheet's line leaves out m.glyph even when set.
  if (m.kind == SheetMessage::kSheetFailed)
    return fmt::format("Warning: could not parse {}: {}", m.sheet, m.text);
  if (m.glyph.empty()) return fmt::format("Warning: {}: {}", m.sheet, m.text);
  return fmt::format("Warning: {}: {}: {}", m.sheet, util::quoted_literal(m.glyph), m.text);
}

}  // namespace svg_parser
