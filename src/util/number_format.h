// Rounding and number texts. Every rounding to an integer goes to the
// nearest integer with ties to even; rounding to n decimals rounds the exact
// binary value of the double, so 2.675 to two places is 2.67.
#pragma once

#include <cstdint>
#include <string>

namespace util {

// Nearest integer as a double, ties to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double round_half_even(double x);

// Nearest integer, ties to even. Throws std::domain_error for NaN or
// infinity and std::range_error when the result does not fit in 64 bits.
int64_t round_to_int(double x);

// The double nearest to x correctly rounded to `decimals` places, ties to
// even on the exact value. NaN and infinities come back unchanged.
double round_to_decimals(double x, int decimals);

// Fixed notation with exactly `decimals` places; a value that rounds to zero
// from below keeps its minus sign ("-0.00").
std::string format_fixed(double x, int decimals);

// format_fixed appended to `out`, without a text of its own (for writers of
// many numbers). Neither depends on the process's locale.
void append_fixed(std::string& out, double x, int decimals);

// The shortest text that reads back as the same double, written with at least
// one decimal in fixed notation ("12.0", "7.5", "0.0001") and in scientific
// notation for very large or small magnitudes ("1e+16", "1e-05"), the way a
// float's repr is usually written.
std::string format_shortest(double x);

}  // namespace util
