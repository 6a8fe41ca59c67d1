// 'OS/2': OS/2 and Windows metrics, version 4.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace opentype {

struct Os2Table {
  int xAvgCharWidth = 0;
  int usWeightClass = 400;
  int usWidthClass = 5;
  int fsType = 0;
  int ySubscriptXSize = 0, ySubscriptYSize = 0, ySubscriptXOffset = 0, ySubscriptYOffset = 0;
  int ySuperscriptXSize = 0, ySuperscriptYSize = 0, ySuperscriptXOffset = 0,
      ySuperscriptYOffset = 0;
  int yStrikeoutSize = 0, yStrikeoutPosition = 0;
  int sFamilyClass = 0;
  std::array<uint8_t, 10> panose{};
  std::array<uint32_t, 4> ulUnicodeRange{};
  std::string achVendID = "NONE";
  int fsSelection = 0;
  int usFirstCharIndex = 0, usLastCharIndex = 0;
  int sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
  int usWinAscent = 0, usWinDescent = 0;
  std::array<uint32_t, 2> ulCodePageRange{};
  int sxHeight = 0, sCapHeight = 0;
  int usDefaultChar = 0, usBreakChar = 32, usMaxContext = 0;
};

// 96 bytes.
std::vector<uint8_t> serialize_os2(const Os2Table& os2);

// ulUnicodeRange1..4: the bit of every Unicode block that holds at least one
// of the code points; bit 57 when one lies beyond the BMP.
std::array<uint32_t, 4> unicode_ranges(const std::set<uint32_t>& codePoints);

// ulCodePageRange1..2: a code page counts as supported when the font maps
// the letters that set it apart (for 1252 Latin 1 the basic Latin letters,
// for 1251 Cyrillic the basic Cyrillic alphabet, ...).
std::array<uint32_t, 2> code_page_ranges(const std::set<uint32_t>& codePoints);

struct StyleFlags {
  int usWeightClass = 400;
  int fsSelection = 0;  // bit 0 ITALIC, bit 5 BOLD, bit 6 REGULAR
  int macStyle = 0;     // bit 0 bold, bit 1 italic
};

// From the subfamily name (name ID 2), word by word, ignoring case:
// "Regular", "Bold", "Italic", "Bold Italic"; also the usual weight words
// (Thin 100 ... Black 900) and "Oblique".
StyleFlags style_flags_from_subfamily(const std::string& subfamily);

}  // namespace opentype
