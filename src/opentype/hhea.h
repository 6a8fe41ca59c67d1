// 'hhea': horizontal header.
#pragma once

#include <cstdint>
#include <vector>

namespace opentype {

struct HheaTable {
  int ascender = 0;
  int descender = 0;
  int lineGap = 0;
  int advanceWidthMax = 0;
  int minLeftSideBearing = 0;
  int minRightSideBearing = 0;
  int xMaxExtent = 0;
  int caretSlopeRise = 1;
  int caretSlopeRun = 0;
  int caretOffset = 0;
  int numberOfHMetrics = 0;
};

// 36 bytes.
std::vector<uint8_t> serialize_hhea(const HheaTable& hhea);

}  // namespace opentype
