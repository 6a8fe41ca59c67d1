// Reads Type 2 charstrings back: the outline as absolute points, the width
// operand and the exact bounds. Knows what our encoders write (no subrs, no
// arithmetic operators; hints are skipped), and throws std::runtime_error for
// anything else or for a malformed program.
#pragma once

#include <optional>

#include "opentype/font_builder.h"

namespace opentype {

// Receives the outline of a charstring. Every contour begins with moveTo and
// ends with closePath (Type 2 contours are always closed).
class CharstringPathSink {
 public:
  virtual ~CharstringPathSink() = default;
  virtual void moveTo(double x, double y) = 0;
  virtual void lineTo(double x, double y) = 0;
  virtual void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  virtual void closePath() = 0;
};

struct CharstringInfo {
  // The width operand, relative to nominalWidthX; absent when the glyph has
  // the default width.
  std::optional<double> width;
};

CharstringInfo read_charstring(const Charstring& program, CharstringPathSink* sink);

struct OutlineBounds {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The exact bounds of the drawn outline (curve extremes, not control
// points); nullopt when nothing is drawn. A moveto alone draws nothing.
std::optional<OutlineBounds> charstring_bounds(const Charstring& program);

}  // namespace opentype
