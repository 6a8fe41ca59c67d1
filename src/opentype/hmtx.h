// 'hmtx': horizontal metrics. Writing it fixes hhea.numberOfHMetrics: the
// trailing run of glyphs that share the last advance keeps only its left
// side bearings.
#pragma once

#include <cstdint>
#include <vector>

#include "opentype/font_builder.h"

namespace opentype {

struct HmtxTable {
  std::vector<HorizontalMetric> metrics;  // one per glyph, in glyph order
};

struct HmtxResult {
  std::vector<uint8_t> data;
  int numberOfHMetrics = 0;
};

// Advances must lie in 0..65535 and bearings in the int16 range.
HmtxResult serialize_hmtx(const HmtxTable& hmtx);

}  // namespace opentype
