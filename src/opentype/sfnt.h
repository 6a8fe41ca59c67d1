// sfnt assembly: the table directory and the tables behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace opentype {

inline constexpr uint32_t kSfntVersionTrueType = 0x00010000;
inline constexpr uint32_t kSfntVersionCFF = 0x4F54544F;  // 'OTTO'

struct SfntTable {
  std::string tag;  // four characters, e.g. "head", "OS/2", "CFF "
  std::vector<uint8_t> data;
};

// The OpenType checksum: the sum of the big-endian uint32 words of `data`,
// zero-padded to a multiple of four.
uint32_t table_checksum(const uint8_t* data, size_t length);

// The whole font file: table directory (searchRange, entrySelector,
// rangeShift), then the tables in increasing tag order, each 4-byte aligned
// with nothing between them. Sets head.checkSumAdjustment when a "head"
// table is present (its field is overwritten, whatever it held).
std::vector<uint8_t> assemble_sfnt(uint32_t sfntVersion, std::vector<SfntTable> tables);

// The tables of a whole font file, in directory order, with its
// sfntVersion. Throws std::runtime_error when the directory or a table lies
// outside the data.
struct SfntFont {
  uint32_t sfntVersion = 0;
  std::vector<SfntTable> tables;
};
SfntFont read_sfnt(const std::vector<uint8_t>& font);

// `font` with the table `tag` set to `data` (added when missing), assembled
// again by assemble_sfnt.
std::vector<uint8_t> with_sfnt_table(const std::vector<uint8_t>& font, const std::string& tag,
                                     std::vector<uint8_t> data);

}  // namespace opentype
