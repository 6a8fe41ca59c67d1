// An outline sink that also takes TrueType quadratic splines. The curve
// converter writes into one, the contour reversal filter is one, and so is
// the TrueType glyph encoder.
#pragma once

#include <span>

#include "opentype/outline_sink.h"

namespace opentype {

class QuadraticSink : public OutlineSink {
 public:
  // A quadratic spline from the current point: the off-curve points in
  // order, an implied on-curve point halfway between each consecutive pair,
  // and the on-curve `end`. No off-curve points at all is a straight line.
  virtual void qCurveTo(std::span<const Point> offCurves, Point end) = 0;

  // One quadratic segment: an off-curve control point and its on-curve end.
  void qCurveTo(Point control, Point end) { qCurveTo(std::span<const Point>(&control, 1), end); }
};

}  // namespace opentype
