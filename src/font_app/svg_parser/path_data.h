// Path data: the text of an SVG `d` attribute turned into absolute move,
// line, cubic and close segments.
#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

#include "font_app/svg_parser/glyph.h"

namespace svg_parser {

// The one way a parse fails: a move or line command that finds exactly one
// number, or a number or coordinate that overflows to infinity.
// `code` names the failure (message_codes.h: the kPath* names).
class PathDataError : public std::runtime_error {
 public:
  explicit PathDataError(const std::string& message, MessageCode code = {})
      : std::runtime_error(message), code(std::move(code)) {}
  MessageCode code;
};

// The command letters and numbers of `d` in text order; everything between
// them is skipped. The views point into `d`.
std::vector<std::string_view> _tokenize(std::string_view d);

// The segments of `d`, all absolute and of the kinds M, L, C and Z; empty when
// `d` holds no usable command. Throws PathDataError.
std::vector<Segment> parse_path(std::string_view d);

}  // namespace svg_parser
