// A filter that reverses the direction of every contour it receives and
// passes it on. A closed contour keeps its first point and runs through the
// rest backwards; its closing line (explicit or implied) becomes the first
// segment, and a last line back to the start is left to closePath. An open
// contour is simply drawn from its last point back to its first.
#pragma once

#include <memory>

#include "opentype/quadratic_sink.h"

namespace opentype {

class ContourReverser : public QuadraticSink {
 public:
  explicit ContourReverser(QuadraticSink& out);
  void moveTo(Point p) override;
  void lineTo(Point p) override;
  void curveTo(Point c1, Point c2, Point end) override;
  using QuadraticSink::qCurveTo;
  void qCurveTo(std::span<const Point> offCurves, Point end) override;
  // Both send the whole reversed contour on. A moveTo while a contour is
  // under way ends that one as endPath would.
  void closePath() override;
  void endPath() override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace opentype
