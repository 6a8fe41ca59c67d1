// 'CFF ': a one-font Compact Font Format table (CFF version 1) holding
// Type 2 charstrings: header, Name INDEX, Top DICT INDEX, String INDEX, an
// empty Global Subr INDEX, charset, CharStrings INDEX and Private DICT.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "opentype/font_builder.h"

namespace opentype {

struct CffTable {
  CffNames names;
  CffPrivate privateDict;
  std::vector<std::string> glyphNames;         // glyph order; glyph 0 is ".notdef"
  std::vector<const Charstring*> charstrings;  // one per glyph, in glyph order
  std::array<int, 4> fontBBox{};               // xMin, yMin, xMax, yMax
  int unitsPerEm = 1000;                       // FontMatrix is written when not 1000
};

std::vector<uint8_t> serialize_cff(const CffTable& cff);

// DICT operand encodings. Integers take 1, 2, 3 or 5 bytes; a real is
// written as nibbles of its shortest decimal form (integral values in the
// int32 range as integers).
std::vector<uint8_t> encode_dict_integer(int64_t value);
std::vector<uint8_t> encode_dict_real(double value);

// An INDEX of the given objects with the smallest offset size that holds
// its offsets; an empty INDEX is its two count bytes alone.
std::vector<uint8_t> encode_index(const std::vector<std::vector<uint8_t>>& objects);
std::vector<uint8_t> encode_index_of(const std::vector<const std::vector<uint8_t>*>& objects);

// The SID of a standard string, or -1.
int cff_standard_sid(const std::string& s);

// The standard string of a SID below kCffStandardStringCount.
inline constexpr int kCffStandardStringCount = 391;
const char* cff_standard_string(int sid);

}  // namespace opentype
