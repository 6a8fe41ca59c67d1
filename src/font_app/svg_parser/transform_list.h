// The transform attribute: a list of matrix, translate, scale, rotate, skewX
// and skewY functions composed into one affine transform.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "geometry/affine.h"

namespace svg_parser {

// The transform the list describes, the first function outermost; the
// identity for an empty or blank text; nullopt when the text is not a
// valid list (an unknown function, a wrong number of arguments, stray text).
std::optional<geometry::Affine> parse_transform(std::string_view text);

// Leading number of a length such as "12", "12.5px" or "-3e2"; `unit`
// receives what follows it, trimmed. Nullopt when no number starts it.
std::optional<double> parse_length(std::string_view text, std::string_view* unit = nullptr);

// The numbers of a list such as the points of a polygon, separated by
// blanks and commas; reading stops at the first text that is no number.
std::vector<double> parse_number_list(std::string_view text);

}  // namespace svg_parser
