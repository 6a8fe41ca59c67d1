#include "util/number_reading.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "util/unicode.h"

namespace util {

namespace {

bool is_decimal_notation(std::string_view s) {
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t int_digits = 0, frac_digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == n;
}

}  // namespace

std::optional<double> parse_decimal_text(std::string_view text) {
  std::string s = strip_unicode_whitespace(text);
  if (!is_decimal_notation(s)) return std::nullopt;
  errno = 0;
  double v =
      std::strtod(s.c_str(), nullptr);  // correctly rounded; underflow gives 0 or a subnormal
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> read_number(const nlohmann::ordered_json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) {
    double v = value.get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  if (value.is_string()) return parse_decimal_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

double require_number(const nlohmann::ordered_json& value, std::string_view what) {
  if (auto v = read_number(value)) return *v;
  throw std::invalid_argument("could not convert " + std::string(what) +
                              " to a number: " + value.dump());
}

}  // namespace util
