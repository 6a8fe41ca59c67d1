// A TrueType glyph as the glyf table will hold it: either a simple glyph,
// contours of on- and off-curve points in whole font units, or a composite
// glyph, other glyphs placed with offsets (and optionally turned half round).
// Neither contours nor components means an empty glyph.
#pragma once

#include <cstdint>
#include <string>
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

// One part of a composite glyph: the glyph named `glyph`, moved by (dx, dy)
// font units; `turned` turns it half round about the origin first (x and y
// negated), as the comma above of ģ is the comma below turned.
struct GlyphComponent {
  std::string glyph;
  int32_t dx = 0;
  int32_t dy = 0;
  bool turned = false;
  bool operator==(const GlyphComponent&) const = default;
};

struct TrueTypeGlyph {
  std::vector<std::vector<GlyphPoint>> contours;
  std::vector<GlyphComponent> components;  // a composite glyph when not empty

  bool empty() const { return contours.empty() && components.empty(); }
  bool composite() const { return !components.empty(); }
  // Bounds over all points (control points included), as the glyf header
  // records them. All zero for an empty glyph and for a composite glyph
  // (whose bounds come from its components).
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
