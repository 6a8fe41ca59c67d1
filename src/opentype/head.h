// 'head': font header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace opentype {

struct HeadTable {
  int32_t fontRevision = 0x00010000;  // Fixed 16.16
  uint16_t flags = 0x0003;  // bit 0: baseline at y=0; bit 1: left sidebearing point at x=0
  int unitsPerEm = 1000;
  int64_t created = 0;   // LONGDATETIME, seconds since 1904-01-01
  int64_t modified = 0;  // LONGDATETIME
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t macStyle = 0;  // bit 0 bold, bit 1 italic
  int lowestRecPPEM = 8;
  int fontDirectionHint = 2;
  int indexToLocFormat = 0;  // 0 short loca offsets, 1 long
  int glyphDataFormat = 0;
};

// 54 bytes; checkSumAdjustment is written as zero (the sfnt assembly sets it).
std::vector<uint8_t> serialize_head(const HeadTable& head);

// Seconds since 1904-01-01 for a Unix time.
int64_t longdatetime_from_unix(int64_t unixSeconds);

// The font revision as 16.16 Fixed from a version string such as
// "Version 1.002" (or "1.002"): the leading decimal number, rounded to the
// nearest 1/65536; 1.0 when the text holds no number.
int32_t font_revision_from_version(const std::string& version);

}  // namespace opentype
