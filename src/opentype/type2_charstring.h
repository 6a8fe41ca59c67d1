// Building blocks of Type 2 charstring programs: operator codes and the
// operand number encoding.
#pragma once

#include <cstdint>
#include <vector>

namespace opentype::type2 {

// The one-byte operators the outline encoder writes.
enum Operator : uint8_t {
  kVMoveTo = 4,
  kRLineTo = 5,
  kHLineTo = 6,
  kVLineTo = 7,
  kRRCurveTo = 8,
  kEndChar = 14,
  kRMoveTo = 21,
  kHMoveTo = 22,
  kRCurveLine = 24,
  kRLineCurve = 25,
  kVVCurveTo = 26,
  kHHCurveTo = 27,
  kVHCurveTo = 30,
  kHVCurveTo = 31,
};

// The largest number of operands an operator may take (the argument stack).
inline constexpr int kMaxOperands = 48;

// Whole numbers in -32768..32767 take the shortest integer form: one byte
// for -107..107, two for -1131..1131, three (28 hi lo) otherwise.
inline constexpr int32_t kMinInteger = -32768;
inline constexpr int32_t kMaxInteger = 32767;

// Encoded length of a whole number in -32768..32767.
inline int integer_size(int32_t v) {
  if (v >= -107 && v <= 107) return 1;
  if (v >= -1131 && v <= 1131) return 2;
  return 3;
}

// Appends a whole number in -32768..32767 in its shortest form; anything else
// throws std::runtime_error.
void append_integer(std::vector<uint8_t>& out, int64_t v);

// Appends any number: a whole number as append_integer does, any other as a
// 16.16 fixed number (255 and four bytes, rounded to the nearest 1/65536).
// A value the 16.16 form cannot hold (below -32768 or from 32768 on) or that
// is not finite throws std::runtime_error.
void append_number(std::vector<uint8_t>& out, double v);

}  // namespace opentype::type2
