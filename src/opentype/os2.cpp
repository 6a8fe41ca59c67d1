#include "opentype/os2.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "opentype/byte_writer.h"

namespace opentype {
namespace {

struct UnicodeBlock {
  uint32_t first, last;
  int bit;
};

// The OS/2 Unicode range bits with their blocks.
constexpr UnicodeBlock kBlocks[] = {
    {0x0000, 0x007F, 0},     {0x0080, 0x00FF, 1},     {0x0100, 0x017F, 2},
    {0x0180, 0x024F, 3},     {0x0250, 0x02AF, 4},     {0x1D00, 0x1D7F, 4},
    {0x1D80, 0x1DBF, 4},     {0x02B0, 0x02FF, 5},     {0xA700, 0xA71F, 5},
    {0x0300, 0x036F, 6},     {0x1DC0, 0x1DFF, 6},     {0x0370, 0x03FF, 7},
    {0x2C80, 0x2CFF, 8},     {0x0400, 0x04FF, 9},     {0x0500, 0x052F, 9},
    {0x2DE0, 0x2DFF, 9},     {0xA640, 0xA69F, 9},     {0x0530, 0x058F, 10},
    {0x0590, 0x05FF, 11},    {0xA500, 0xA63F, 12},    {0x0600, 0x06FF, 13},
    {0x0750, 0x077F, 13},    {0x07C0, 0x07FF, 14},    {0x0900, 0x097F, 15},
    {0x0980, 0x09FF, 16},    {0x0A00, 0x0A7F, 17},    {0x0A80, 0x0AFF, 18},
    {0x0B00, 0x0B7F, 19},    {0x0B80, 0x0BFF, 20},    {0x0C00, 0x0C7F, 21},
    {0x0C80, 0x0CFF, 22},    {0x0D00, 0x0D7F, 23},    {0x0E00, 0x0E7F, 24},
    {0x0E80, 0x0EFF, 25},    {0x10A0, 0x10FF, 26},    {0x2D00, 0x2D2F, 26},
    {0x1B00, 0x1B7F, 27},    {0x1100, 0x11FF, 28},    {0x1E00, 0x1EFF, 29},
    {0x2C60, 0x2C7F, 29},    {0xA720, 0xA7FF, 29},    {0x1F00, 0x1FFF, 30},
    {0x2000, 0x206F, 31},    {0x2E00, 0x2E7F, 31},    {0x2070, 0x209F, 32},
    {0x20A0, 0x20CF, 33},    {0x20D0, 0x20FF, 34},    {0x2100, 0x214F, 35},
    {0x2150, 0x218F, 36},    {0x2190, 0x21FF, 37},    {0x27F0, 0x27FF, 37},
    {0x2900, 0x297F, 37},    {0x2B00, 0x2BFF, 37},    {0x2200, 0x22FF, 38},
    {0x2A00, 0x2AFF, 38},    {0x27C0, 0x27EF, 38},    {0x2980, 0x29FF, 38},
    {0x2300, 0x23FF, 39},    {0x2400, 0x243F, 40},    {0x2440, 0x245F, 41},
    {0x2460, 0x24FF, 42},    {0x2500, 0x257F, 43},    {0x2580, 0x259F, 44},
    {0x25A0, 0x25FF, 45},    {0x2600, 0x26FF, 46},    {0x2700, 0x27BF, 47},
    {0x3000, 0x303F, 48},    {0x3040, 0x309F, 49},    {0x30A0, 0x30FF, 50},
    {0x31F0, 0x31FF, 50},    {0x3100, 0x312F, 51},    {0x31A0, 0x31BF, 51},
    {0x3130, 0x318F, 52},    {0xA840, 0xA87F, 53},    {0x3200, 0x32FF, 54},
    {0x3300, 0x33FF, 55},    {0xAC00, 0xD7AF, 56},    {0x10900, 0x1091F, 58},
    {0x4E00, 0x9FFF, 59},    {0x2E80, 0x2EFF, 59},    {0x2F00, 0x2FDF, 59},
    {0x2FF0, 0x2FFF, 59},    {0x3400, 0x4DBF, 59},    {0x20000, 0x2A6DF, 59},
    {0x3190, 0x319F, 59},    {0xE000, 0xF8FF, 60},    {0x31C0, 0x31EF, 61},
    {0xF900, 0xFAFF, 61},    {0x2F800, 0x2FA1F, 61},  {0xFB00, 0xFB4F, 62},
    {0xFB50, 0xFDFF, 63},    {0xFE20, 0xFE2F, 64},    {0xFE10, 0xFE1F, 65},
    {0xFE30, 0xFE4F, 65},    {0xFE50, 0xFE6F, 66},    {0xFE70, 0xFEFF, 67},
    {0xFF00, 0xFFEF, 68},    {0xFFF0, 0xFFFF, 69},    {0x0F00, 0x0FFF, 70},
    {0x0700, 0x074F, 71},    {0x0780, 0x07BF, 72},    {0x0D80, 0x0DFF, 73},
    {0x1000, 0x109F, 74},    {0x1200, 0x137F, 75},    {0x1380, 0x139F, 75},
    {0x2D80, 0x2DDF, 75},    {0x13A0, 0x13FF, 76},    {0x1400, 0x167F, 77},
    {0x1680, 0x169F, 78},    {0x16A0, 0x16FF, 79},    {0x1780, 0x17FF, 80},
    {0x19E0, 0x19FF, 80},    {0x1800, 0x18AF, 81},    {0x2800, 0x28FF, 82},
    {0xA000, 0xA48F, 83},    {0xA490, 0xA4CF, 83},    {0x1700, 0x177F, 84},
    {0x10300, 0x1032F, 85},  {0x10330, 0x1034F, 86},  {0x10400, 0x1044F, 87},
    {0x1D000, 0x1D24F, 88},  {0x1D400, 0x1D7FF, 89},  {0xF0000, 0x10FFFD, 90},
    {0xFE00, 0xFE0F, 91},    {0xE0100, 0xE01EF, 91},  {0xE0000, 0xE007F, 92},
    {0x1900, 0x194F, 93},    {0x1950, 0x197F, 94},    {0x1980, 0x19DF, 95},
    {0x1A00, 0x1A1F, 96},    {0x2C00, 0x2C5F, 97},    {0x2D30, 0x2D7F, 98},
    {0x4DC0, 0x4DFF, 99},    {0xA800, 0xA82F, 100},   {0x10000, 0x1013F, 101},
    {0x10140, 0x1018F, 102}, {0x10380, 0x1039F, 103}, {0x103A0, 0x103DF, 104},
    {0x10450, 0x1047F, 105}, {0x10480, 0x104AF, 106}, {0x10800, 0x1083F, 107},
    {0x10A00, 0x10A5F, 108}, {0x1D300, 0x1D35F, 109}, {0x12000, 0x1247F, 110},
    {0x1D360, 0x1D37F, 111}, {0x1B80, 0x1BBF, 112},   {0x1C00, 0x1C4F, 113},
    {0x1C50, 0x1C7F, 114},   {0xA880, 0xA8DF, 115},   {0xA900, 0xA92F, 116},
    {0xA930, 0xA95F, 117},   {0xAA00, 0xAA5F, 118},   {0x10190, 0x101CF, 119},
    {0x101D0, 0x101FF, 120}, {0x102A0, 0x102DF, 121}, {0x10280, 0x1029F, 121},
    {0x10920, 0x1093F, 121}, {0x1F000, 0x1F09F, 122},
};

bool covers_any(const std::set<uint32_t>& cps, uint32_t first, uint32_t last) {
  auto it = cps.lower_bound(first);
  return it != cps.end() && *it <= last;
}

bool covers_any_of(const std::set<uint32_t>& cps, std::initializer_list<uint32_t> list) {
  return std::any_of(list.begin(), list.end(), [&](uint32_t c) { return cps.count(c) > 0; });
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::array<uint32_t, 4> unicode_ranges(const std::set<uint32_t>& cps) {
  std::array<uint32_t, 4> r{};
  auto set = [&r](int bit) { r[bit / 32] |= uint32_t{1} << (bit % 32); };
  for (const auto& b : kBlocks)
    if (covers_any(cps, b.first, b.last)) set(b.bit);
  if (covers_any(cps, 0x10000, 0x10FFFF)) set(57);
  return r;
}

std::array<uint32_t, 2> code_page_ranges(const std::set<uint32_t>& cps) {
  std::array<uint32_t, 2> r{};
  auto set = [&r](int bit) { r[bit / 32] |= uint32_t{1} << (bit % 32); };
  const bool latin = covers_any(cps, 'A', 'Z') || covers_any(cps, 'a', 'z');
  const bool cyrillic = covers_any(cps, 0x0410, 0x044F);
  if (latin) set(0);                                                                 // 1252 Latin 1
  if (covers_any_of(cps, {0x0104, 0x010C, 0x0141, 0x0158, 0x0160, 0x0179})) set(1);  // 1250
  if (cyrillic) set(2);                                                              // 1251
  if (covers_any(cps, 0x0391, 0x03C9)) set(3);                                       // 1253 Greek
  if (covers_any_of(cps, {0x011E, 0x011F, 0x0130, 0x0131, 0x015E, 0x015F})) set(4);  // 1254
  if (covers_any(cps, 0x05D0, 0x05EA)) set(5);                                       // 1255 Hebrew
  if (covers_any(cps, 0x0621, 0x064A)) set(6);                                       // 1256 Arabic
  if (covers_any_of(cps, {0x0100, 0x0112, 0x012A, 0x0136, 0x013B, 0x0145, 0x016A})) set(7);
  if (covers_any_of(cps, {0x01A0, 0x01A1, 0x01AF, 0x01B0, 0x20AB})) set(8);  // 1258
  if (covers_any(cps, 0x0E01, 0x0E5B)) set(16);                              // 874 Thai
  if (cyrillic) set(49);                                                     // 866 MS-DOS Russian
  if (latin) set(63);                                                        // 437 US
  return r;
}

StyleFlags style_flags_from_subfamily(const std::string& subfamily) {
  static const std::map<std::string, int> weights = {
      {"thin", 100},      {"hairline", 100},  {"extralight", 200}, {"ultralight", 200},
      {"light", 300},     {"regular", 400},   {"normal", 400},     {"book", 400},
      {"medium", 500},    {"semibold", 600},  {"demibold", 600},   {"bold", 700},
      {"extrabold", 800}, {"ultrabold", 800}, {"black", 900},      {"heavy", 900}};
  StyleFlags f;
  bool bold = false, italic = false;
  std::string word;
  auto take = [&] {
    if (word.empty()) return;
    const std::string w = lower(word);
    word.clear();
    if (w == "italic" || w == "oblique") {
      italic = true;
    } else if (auto it = weights.find(w); it != weights.end()) {
      f.usWeightClass = it->second;
      bold = (w == "bold");
    }
  };
  for (char c : subfamily) {
    if (c == ' ' || c == '-' || c == '_' || c == '\t')
      take();
    else
      word.push_back(c);
  }
  take();
  if (italic) f.fsSelection |= 1 << 0, f.macStyle |= 1 << 1;
  if (bold) f.fsSelection |= 1 << 5, f.macStyle |= 1 << 0;
  if (!italic && !bold) f.fsSelection |= 1 << 6;
  return f;
}

std::vector<uint8_t> serialize_os2(const Os2Table& t) {
  ByteWriter w;
  w.u16(4, "OS/2 version");
  w.i16(t.xAvgCharWidth, "OS/2 xAvgCharWidth");
  w.u16(t.usWeightClass, "OS/2 usWeightClass");
  w.u16(t.usWidthClass, "OS/2 usWidthClass");
  w.u16(t.fsType, "OS/2 fsType");
  w.i16(t.ySubscriptXSize, "OS/2 ySubscriptXSize");
  w.i16(t.ySubscriptYSize, "OS/2 ySubscriptYSize");
  w.i16(t.ySubscriptXOffset, "OS/2 ySubscriptXOffset");
  w.i16(t.ySubscriptYOffset, "OS/2 ySubscriptYOffset");
  w.i16(t.ySuperscriptXSize, "OS/2 ySuperscriptXSize");
  w.i16(t.ySuperscriptYSize, "OS/2 ySuperscriptYSize");
  w.i16(t.ySuperscriptXOffset, "OS/2 ySuperscriptXOffset");
  w.i16(t.ySuperscriptYOffset, "OS/2 ySuperscriptYOffset");
  w.i16(t.yStrikeoutSize, "OS/2 yStrikeoutSize");
  w.i16(t.yStrikeoutPosition, "OS/2 yStrikeoutPosition");
  w.i16(t.sFamilyClass, "OS/2 sFamilyClass");
  w.bytes(t.panose.data(), t.panose.size());
  for (uint32_t r : t.ulUnicodeRange) w.u32(r, "OS/2 ulUnicodeRange");
  std::string vendor = t.achVendID;
  vendor.resize(4, ' ');
  w.tag(vendor);
  w.u16(t.fsSelection, "OS/2 fsSelection");
  w.u16(t.usFirstCharIndex, "OS/2 usFirstCharIndex");
  w.u16(t.usLastCharIndex, "OS/2 usLastCharIndex");
  w.i16(t.sTypoAscender, "OS/2 sTypoAscender");
  w.i16(t.sTypoDescender, "OS/2 sTypoDescender");
  w.i16(t.sTypoLineGap, "OS/2 sTypoLineGap");
  w.u16(t.usWinAscent, "OS/2 usWinAscent");
  w.u16(t.usWinDescent, "OS/2 usWinDescent");
  for (uint32_t r : t.ulCodePageRange) w.u32(r, "OS/2 ulCodePageRange");
  w.i16(t.sxHeight, "OS/2 sxHeight");
  w.i16(t.sCapHeight, "OS/2 sCapHeight");
  w.u16(t.usDefaultChar, "OS/2 usDefaultChar");
  w.u16(t.usBreakChar, "OS/2 usBreakChar");
  w.u16(t.usMaxContext, "OS/2 usMaxContext");
  return w.take();
}

}  // namespace opentype
