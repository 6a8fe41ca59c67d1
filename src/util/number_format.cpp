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
  // to_chars writes the exact binary value correctly rounded, ties to even,
  // and from_chars reads the nearest double back; neither looks at the
  // locale, and both are much quicker than printf and strtod.
  char buf[400];
  auto printed = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  double r = x;
  if (printed.ec != std::errc() ||
      std::from_chars(buf, printed.ptr, r, std::chars_format::fixed).ec != std::errc()) {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    r = std::strtod(buf, nullptr);
  }
  if (r == 0.0) return std::copysign(0.0, x);
  return r;
}

namespace {

// append_fixed for the common case, without a general decimal conversion:
// x * 10^decimals is formed exactly as hi + lo (hi the rounded product, lo
// its error, by a fused multiply-add), rounded to an integer with ties to
// even on that exact value, and written with the decimal point inserted.
// False, writing nothing, where the fast path does not apply.
bool append_fixed_fast(std::string& out, double x, int decimals) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (decimals < 0 || decimals > 8 || !std::isfinite(x)) return false;
  const double scale = kPowers[decimals];
  const double hi = x * scale;
  if (!(std::fabs(hi) < 4503599627370496.0)) return false;  // 2^52
  const double lo = std::fma(x, scale, -hi);
  double r = round_half_even(hi);
  const double diff = hi - r;  // exact
  if (diff == 0.5) {
    if (lo > 0) r += 1;
  } else if (diff == -0.5) {
    if (lo < 0) r -= 1;
  }
  // Near zero the product may underflow in lo, where the digits would be
  // wrong; such values only ever print as zero, which the rule above gives.
  uint64_t n = static_cast<uint64_t>(std::fabs(r));
  // Written backwards from the end of the buffer: digits, point, sign.
  char buf[32];
  char* p = buf + sizeof buf;
  int written = 0;
  do {
    if (written == decimals && decimals > 0) *--p = '.';
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
    ++written;
  } while (n || written <= decimals);
  if (std::signbit(x)) *--p = '-';
  out.append(p, buf + sizeof buf);
  return true;
}

}  // namespace

void append_fixed(std::string& out, double x, int decimals) {
  if (append_fixed_fast(out, x, decimals)) return;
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
