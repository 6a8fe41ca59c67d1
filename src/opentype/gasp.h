// 'gasp': grid-fitting and scan-conversion procedure. Tells a TrueType
// rasteriser, per range of sizes, whether to run the font's instructions
// (grid-fit) and whether to smooth.
#pragma once

#include <cstdint>
#include <vector>

namespace opentype {

// rangeGaspBehavior flags (version 1).
inline constexpr int kGaspGridfit = 0x0001;
inline constexpr int kGaspDoGray = 0x0002;
inline constexpr int kGaspSymmetricGridfit = 0x0004;
inline constexpr int kGaspSymmetricSmoothing = 0x0008;

struct GaspRange {
  int rangeMaxPPEM = 0xFFFF;
  int rangeGaspBehavior = 0;
};

// Version 1. The ranges go in increasing rangeMaxPPEM order and the last one
// must end at 0xFFFF, so that every size is covered.
struct GaspTable {
  std::vector<GaspRange> ranges;
};

// The table of a font without instructions: smoothing at every size, no
// grid-fitting (there is nothing to run).
GaspTable unhinted_gasp();
// The table of a hinted font: instructions and smoothing at every size,
// symmetric (ClearType) variants included.
GaspTable hinted_gasp();

// 4 + 4 * ranges bytes. Throws std::runtime_error for an empty table,
// ranges out of order, a last range below 0xFFFF or flags beyond 0x000F.
std::vector<uint8_t> serialize_gasp(const GaspTable& gasp);

}  // namespace opentype
