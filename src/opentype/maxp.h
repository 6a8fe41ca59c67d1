// 'maxp': maximum profile. Version 0.5 (numGlyphs only) for CFF outlines,
// 1.0 with the point and contour counts for TrueType outlines.
#pragma once

#include <cstdint>
#include <vector>

namespace opentype {

struct MaxpTable {
  bool version10 = false;
  int numGlyphs = 0;
  // Version 1.0 only.
  int maxPoints = 0;
  int maxContours = 0;
  int maxCompositePoints = 0;
  int maxCompositeContours = 0;
  int maxZones = 2;
  int maxTwilightPoints = 0;
  int maxStorage = 0;
  int maxFunctionDefs = 0;
  int maxInstructionDefs = 0;
  int maxStackElements = 0;
  int maxSizeOfInstructions = 0;
  int maxComponentElements = 0;
  int maxComponentDepth = 0;
};

// 6 bytes for version 0.5, 32 for version 1.0.
std::vector<uint8_t> serialize_maxp(const MaxpTable& maxp);

}  // namespace opentype
