#include "util/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace util {

double round_half_even(double x) {
  // nearbyint uses the current rounding mode, which is round-to-nearest-even
  // unless someone changed it; compute explicitly to be independent of it.
  double r = std::round(x);  // ties away from zero
  if (std::fabs(x - std::trunc(x)) == 0.5) {
    r = 2.0 * std::round(x / 2.0);
  }
  return r;
}

int64_t round_to_int(double x) {
  if (std::isnan(x)) throw std::domain_error("cannot convert float NaN to integer");
  if (std::isinf(x)) throw std::domain_error("cannot convert float infinity to integer");
  double r = round_half_even(x);
  if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
    throw std::range_error("number too large to convert to integer");
  return static_cast<int64_t>(r);
}

double round_to_decimals(double x, int decimals) {
  if (!std::isfinite(x)) return x;
  // glibc prints the exact binary value and rounds ties to even, which is
  // the correctly rounded decimal.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  double r = std::strtod(buf, nullptr);
  if (r == 0.0) return std::copysign(0.0, x);
  return r;
}

void append_fixed(std::string& out, double x, int decimals) {
  // to_chars rounds the exact binary value like printf does, but never looks
  // at the locale: a process whose GUI toolkit set LC_NUMERIC to a comma
  // locale still writes a full stop.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  if (res.ec == std::errc()) {
    out.append(buf, res.ptr);
    return;
  }
  std::vector<char> big(static_cast<size_t>(decimals) + 400);
  res = std::to_chars(big.data(), big.data() + big.size(), x, std::chars_format::fixed, decimals);
  out.append(big.data(), res.ptr);
}

std::string format_fixed(double x, int decimals) {
  std::string out;
  append_fixed(out, x, decimals);
  return out;
}

std::string format_shortest(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);  // e.g. "-1.2345e+02"
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  size_t epos = sci.find('e');
  std::string mant = sci.substr(0, epos);
  int exp10 = std::atoi(sci.c_str() + epos + 1);
  std::string digits;
  for (char c : mant)
    if (c != '.') digits.push_back(c);
  std::string out;
  if (exp10 >= -4 && exp10 < 16) {
    if (exp10 >= 0) {
      if (static_cast<int>(digits.size()) <= exp10 + 1) {
        out = digits + std::string(exp10 + 1 - digits.size(), '0') + ".0";
      } else {
        out = digits.substr(0, exp10 + 1) + "." + digits.substr(exp10 + 1);
      }
    } else {
      out = "0." + std::string(-exp10 - 1, '0') + digits;
    }
  } else {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char eb[16];
    std::snprintf(eb, sizeof eb, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    out += eb;
  }
  return neg ? "-" + out : out;
}

}  // namespace util
