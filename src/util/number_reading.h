// The number reading of configuration values: a JSON number gives its value,
// true and false give 1 and 0, and a text holding a number in decimal notation
// (sign, fraction and exponent allowed, white space around it allowed) gives
// that number. Everything else, and anything that is not finite, gives none.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace util {

std::optional<double> read_number(const nlohmann::ordered_json& value);

// A text in decimal notation, surrounding white space allowed; nullopt for
// anything else, including texts whose value overflows to infinity.
std::optional<double> parse_decimal_text(std::string_view text);

// As read_number, but throws std::invalid_argument with a message naming
// `what` and the offending value when the value cannot be read.
double require_number(const nlohmann::ordered_json& value, std::string_view what);

}  // namespace util
