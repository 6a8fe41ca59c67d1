// A simple TrueType glyph as the glyf table will hold it: contours of on- and
// off-curve points in whole font units. No contours means an empty glyph.
#pragma once

#include <cstdint>
#include <vector>

namespace opentype {

struct GlyphPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool on_curve = true;
  bool operator==(const GlyphPoint&) const = default;
};

struct GlyphBounds {
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct TrueTypeGlyph {
  std::vector<std::vector<GlyphPoint>> contours;

  bool empty() const { return contours.empty(); }
  // Bounds over all points (control points included), as the glyf header
  // records them. All zero for an empty glyph.
  GlyphBounds bounds() const {
    GlyphBounds b;
    bool first = true;
    for (const auto& c : contours)
      for (const auto& p : c) {
        if (first) {
          b = {p.x, p.y, p.x, p.y};
          first = false;
        } else {
          if (p.x < b.xMin) b.xMin = p.x;
          if (p.y < b.yMin) b.yMin = p.y;
          if (p.x > b.xMax) b.xMax = p.x;
          if (p.y > b.yMax) b.yMax = p.y;
        }
      }
    return b;
  }
};

}  // namespace opentype
