/*
 * Turns the text of SVG attributes into numbers and transforms. The three public parsers share
 * read_number, which takes one number at a cursor and moves the cursor past it only on success, so
 * a caller can stop or fail at that exact spot. parse_transform is strict and rejects the whole
 * text at the first error, while parse_number_list keeps what it has read so far and parse_length
 * hands back the rest as a unit.
 */
#include "font_app/svg_parser/transform_list.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace svg_parser {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

void skip_separators(std::string_view s, size_t& i, bool comma) {
  while (i < s.size() && (is_space(s[i]) || (comma && s[i] == ','))) ++i;
}

// A number in SVG's form at s[i]: sign, digits with an optional point, or a
// point and digits, then an optional exponent.
std::optional<double> read_number(std::string_view s, size_t& i) {
  // Scans with a copy of the cursor, so i stays put on each nullopt return.
  size_t j = i;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
  const size_t digits_from = j;
  while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
  // One digit on either side of the point is enough: "5." and ".5" pass, while "." or a lone sign
  // does not.
  bool any = j > digits_from;
  if (j < s.size() && s[j] == '.') {
    const size_t frac_from = ++j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    any |= j > frac_from;
  }
  if (!any) return std::nullopt;
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    // The exponent counts only when a digit follows it. In "2em" the e is left alone, giving 2 and
    // the unit "em".
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
      while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
      j = k;
    }
  }
  std::string text(s.substr(i, j - i));
  // std::from_chars accepts a minus sign but no plus.
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    v = std::strtod(text.c_str(), nullptr);  // underflow to zero, overflow to infinity
  } else if (res.ec != std::errc()) {
    return std::nullopt;
  }
  i = j;
  return v;
}

}  // namespace

std::optional<geometry::Affine> parse_transform(std::string_view s) {
  using geometry::Affine;
  Affine m;
  size_t i = 0;
  skip_separators(s, i, false);
  while (i < s.size()) {
    const size_t name_from = i;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    const std::string_view name = s.substr(name_from, i - name_from);
    skip_separators(s, i, false);
    if (i >= s.size() || s[i] != '(') return std::nullopt;
    ++i;
    double a[6];
    int n = 0;
    for (;;) {
      skip_separators(s, i, false);
      // Commas between arguments are optional, so "1 2" and "1,2" read alike, but one before the
      // first argument, doubled or right before ')' fails the parse.
      if (n > 0 && i < s.size() && s[i] == ',') {
        ++i;
        skip_separators(s, i, false);
        if (i < s.size() && s[i] == ')') return std::nullopt;
      }
      if (i < s.size() && s[i] == ')') break;
      // Checked before the read, so a seventh argument never lands outside a[6].
      if (n == 6) return std::nullopt;
      auto v = read_number(s, i);
      if (!v) return std::nullopt;
      a[n++] = *v;
    }
    ++i;  // ')'
    Affine t;
    if (name == "matrix" && n == 6) {
      t = Affine{a[0], a[1], a[2], a[3], a[4], a[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      t = Affine::translate(a[0], n == 2 ? a[1] : 0);
    } else if (name == "scale" && (n == 1 || n == 2)) {
      t = Affine::scale(a[0], n == 2 ? a[1] : a[0]);
    } else if (name == "rotate" && (n == 1 || n == 3)) {
      t = n == 3 ? Affine::rotate(a[0], a[1], a[2]) : Affine::rotate(a[0]);
    } else if (name == "skewX" && n == 1) {
      t = Affine::skew_x(a[0]);
    } else if (name == "skewY" && n == 1) {
      t = Affine::skew_y(a[0]);
    } else {
      return std::nullopt;
    }
    // Multiplying on the right applies the last function first: "translate(10) scale(2)" takes x =
    // 3 to 6, then to 16.
    m = m * t;
    skip_separators(s, i, false);
    // A comma between functions must have another function after it.
    if (i < s.size() && s[i] == ',') {
      ++i;
      skip_separators(s, i, false);
      if (i >= s.size()) return std::nullopt;
    }
  }
  return m;
}

// `unit` is written only on success.
std::optional<double> parse_length(std::string_view text, std::string_view* unit) {
  size_t i = 0;
  skip_separators(text, i, false);
  auto v = read_number(text, i);
  if (!v) return std::nullopt;
  if (unit) {
    std::string_view rest = text.substr(i);
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
    *unit = rest;
  }
  return v;
}

std::vector<double> parse_number_list(std::string_view text) {
  std::vector<double> out;
  size_t i = 0;
  for (;;) {
    // Separators may be missing where the next number's start is clear: "10-5" gives 10 and -5.
    skip_separators(text, i, true);
    if (i >= text.size()) break;
    auto v = read_number(text, i);
    if (!v) break;
    out.push_back(*v);
  }
  return out;
}

}  // namespace svg_parser
