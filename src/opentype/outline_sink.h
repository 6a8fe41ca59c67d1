// The receiver of glyph outlines: five verbs on integer points in font units
// (y grows upwards). Encoders and filters (curve conversion, contour
// reversal) all implement it, so they compose.
#pragma once

#include <cstdint>

namespace opentype {

struct Point {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const Point&) const = default;
};

class OutlineSink {
 public:
  virtual ~OutlineSink() = default;
  virtual void moveTo(Point p) = 0;
  virtual void lineTo(Point p) = 0;
  virtual void curveTo(Point c1, Point c2, Point end) = 0;
  virtual void closePath() = 0;
  virtual void endPath() = 0;
};

}  // namespace opentype
